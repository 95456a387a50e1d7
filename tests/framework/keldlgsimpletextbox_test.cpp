// The text box: where it opens on the desktop, and its keys and double click ending the edit.
#include "guitestsupport.h"

#include "framework/unitkeldlgsimpletextbox.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"

#include <QTest>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace ov::testing;

class CuadroTextoTest : public ::testing::Test {
 protected:
  // A single 1920x1080 monitor gives the placement cases a known desktop, and TearDown clears it
  // so later tests see the real screens.
  void SetUp() override { Screen()->SetTestMonitors({QRect(0, 0, 1920, 1080)}); }
  void TearDown() override { Screen()->SetTestMonitors({}); }

  // Opens the box and runs step in it; answers the result.
  int Mostrar(int x, int y, const std::function<void(TKelDlgSimpleTextBox&)>& step, int maxLength = 0,
              bool readOnly = false) {
    // The handler runs once the next TKelDlgSimpleTextBox is shown modally. It records the place,
    // the size and the read-only state before step runs, because step may close the box.
    ModalDriver::Instance().NextForm<TKelDlgSimpleTextBox>([&](TKelDlgSimpleTextBox& dlg) {
      lugar = QPoint(dlg.Left(), dlg.Top());
      tamano = QSize(dlg.Width(), dlg.Height());
      soloLectura = dlg.TextBox->ReadOnly();
      step(dlg);
    });
    // The tests read texto and selStart back after this call, so they hold the edited text and the
    // caret afterwards; a caller that loops has to reset them.
    return MostrarCuadroTexto(x, y, texto, maxLength, selStart, readOnly);
  }

  QString texto = QStringLiteral("uno");
  int selStart = 1;
  QPoint lugar;
  QSize tamano;
  bool soloLectura = false;
};

TEST_F(CuadroTextoTest, OpensInsideTheDesktop) {
  struct Caso {
    int x, y;
    QPoint esperado;
  };
  // The box is 257x47, so on a 1920x1080 desktop its left edge can reach at most 1920-257-1 = 1662
  // and its top at most 1080-47-1 = 1032. (1663,1033) is pulled back to (1662,1032), (1662,1032)
  // stays where it is, and negative coordinates are clamped to 0.
  const Caso casos[] = {
      {1900, 1050, {1920 - 257 - 1, 1080 - 47 - 1}},
      {-30, -5, {0, 0}},
      {100, 200, {100, 200}},
      {1663, 1033, {1920 - 257 - 1, 1080 - 47 - 1}},  // the right edge just reaches the desktop's
      {1662, 1032, {1662, 1032}},
  };
  for (const Caso& c : casos) {
    Mostrar(c.x, c.y, [](TKelDlgSimpleTextBox& dlg) { KeyTo(&dlg, Qt::Key_Escape); });
    EXPECT_EQ(lugar, c.esperado) << c.x << "," << c.y;
    EXPECT_EQ(tamano, QSize(257, 47));
  }
}

TEST_F(CuadroTextoTest, KeysAndDoubleClickEndTheEdit) {
  struct Caso {
    const char* nombre;
    std::function<void(TKelDlgSimpleTextBox&)> paso;
    int resultado;
    QString texto;
  };
  // The caret starts at selStart 1, so typed text lands after "u". Accepting answers 1 and Esc
  // answers 2, and in both cases the typed text stays in texto. Shift+Return and Ctrl+Return
  // insert a line break, after which the keypad Enter still accepts.
  const Caso casos[] = {
      {"Enter accepts",
       [](TKelDlgSimpleTextBox& d) {
         KeysTo(&d, "ñá");
         KeyTo(&d, Qt::Key_Return);
       },
       1, "uñáno"},
      {"Esc cancels, the text comes back",
       [](TKelDlgSimpleTextBox& d) {
         KeysTo(&d, "x");
         KeyTo(&d, Qt::Key_Escape);
       },
       2, "uxno"},
      {"Shift+Enter breaks the line",
       [](TKelDlgSimpleTextBox& d) {
         KeyTo(&d, Qt::Key_Return, Qt::ShiftModifier);
         KeyTo(&d, Qt::Key_Enter);
       },
       1, "u\nno"},
      {"Ctrl+Enter breaks the line",
       [](TKelDlgSimpleTextBox& d) {
         KeyTo(&d, Qt::Key_Return, Qt::ControlModifier);
         KeyTo(&d, Qt::Key_Escape);
       },
       2, "u\nno"},
      {"a double click in the memo accepts",
       [](TKelDlgSimpleTextBox& d) { QTest::mouseDClick(d.TextBox->viewport(), Qt::LeftButton); }, 1, "uno"},
  };
  for (const Caso& c : casos) {
    // Mostrar writes back into texto and selStart, so each case starts again from "uno" with the
    // caret after "u".
    texto = QStringLiteral("uno");
    selStart = 1;
    EXPECT_EQ(Mostrar(10, 10, c.paso), c.resultado) << c.nombre;
    EXPECT_EQ(texto, c.texto) << c.nombre;
  }
}

// With maxLength 5, typing "defg" after "abc" keeps only "de", so the caret ends at 5. The second,
// read-only call ignores the typed "x" and leaves the text as it was.
TEST_F(CuadroTextoTest, KeepsTheCaretTheLimitAndTheReadOnlyState) {
  texto = QStringLiteral("abc");
  selStart = 3;
  EXPECT_EQ(Mostrar(
                0, 0,
                [](TKelDlgSimpleTextBox& d) {
                  KeysTo(&d, "defg");
                  KeyTo(&d, Qt::Key_Return);
                },
                5),
            1);
  EXPECT_EQ(texto, "abcde");
  EXPECT_EQ(selStart, 5);
  EXPECT_FALSE(soloLectura);

  Mostrar(
      0, 0,
      [](TKelDlgSimpleTextBox& d) {
        KeysTo(&d, "x");
        KeyTo(&d, Qt::Key_Return);
      },
      0, true);
  EXPECT_TRUE(soloLectura);
  EXPECT_EQ(texto, "abcde");
}

}  // namespace
}  // namespace ov::test
