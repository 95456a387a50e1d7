// The handover of the keyboard from a window that opened another: what the window system sends
// to the old one meanwhile reaches the new one, in order, once that has the keyboard.
#include "guitestsupport.h"

#include "framework/relevoteclado.h"
#include "platform/apphooks.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

struct Ventana {
  explicit Ventana(const QString& nombre) : form(CreateDesigned<TForm>(nullptr)) {
    form->SetName(nombre);
    edit = Make<TEdit>(form.get(), form.get(), nombre + QStringLiteral("Edit"));
    form->SetActiveControl(edit);
  }
  std::unique_ptr<TForm> form;
  TEdit* edit = nullptr;
};

// nueva shows without the keyboard: the window system still gives it to vieja.
void MostrarSinTeclado(TForm* vieja, TForm* nueva) {
  nueva->Show();
  ProcessPosted();
  vieja->windowHandle()->requestActivate();
  ProcessPosted();
}

void Teclear(QWindow* ventana, const QByteArray& texto) {
  for (const char tecla : texto) QTest::keyClick(ventana, tecla);
}

// The messages of the handover, and nothing else shown.
struct Avisos {
  Avisos() {
    AppHooks().ShowMessage = [this](const QString& msg) { textos << msg; };
  }
  ~Avisos() { AppHooks().ShowMessage = anterior; }
  const std::function<void(const QString&)> anterior = AppHooks().ShowMessage;
  QStringList textos;
};

const QString kPerdidas = QString::fromUtf8(
    "Lo que escribió mientras se abría la ventana no ha llegado a ninguna: la ventana se cerró o se eligió otra antes. "
    "Escríbalo de nuevo.");

TEST(RelevoTecladoTest, KeysTypedToTheOldWindowReachTheNewOneWhenItGetsTheKeyboard) {
  const struct {
    const char* caso;
    bool activar;  // else a third window takes the keyboard: the keys had no window, and the user is told
    const char* tecleado;
  } casos[] = {{"activated", true, "ab12"}, {"another window chosen", false, ""}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Avisos avisos;
    Ventana vieja(QStringLiteral("Vieja")), nueva(QStringLiteral("Nueva")), otra(QStringLiteral("Otra"));
    ASSERT_TRUE(ShowAndActivate(vieja.form.get()));
    MostrarSinTeclado(vieja.form.get(), nueva.form.get());
    ASSERT_EQ(QGuiApplication::focusWindow(), vieja.form->windowHandle());
    int cerrada = 0;
    RelevarTeclado(vieja.form.get(), nueva.form.get(), [&] { ++cerrada; });
    EXPECT_TRUE(RelevandoTeclado(vieja.form.get()));
    Teclear(vieja.form->windowHandle(), "ab12");
    ProcessPosted();
    EXPECT_EQ(vieja.edit->Text(), "");
    EXPECT_EQ(nueva.edit->Text(), "");
    EXPECT_EQ(cerrada, 0);
    if (c.activar) {
      nueva.form->windowHandle()->requestActivate();
    } else {
      otra.form->Show();
      otra.form->windowHandle()->requestActivate();
    }
    ProcessPosted();
    EXPECT_EQ(nueva.edit->Text(), c.tecleado);
    EXPECT_EQ(cerrada, 1);
    EXPECT_EQ(avisos.textos, c.activar ? QStringList() : QStringList{kPerdidas});
    EXPECT_FALSE(RelevandoTeclado(vieja.form.get()));
    // Over: the old window has its keys again.
    vieja.form->windowHandle()->requestActivate();
    ProcessPosted();
    Teclear(vieja.form->windowHandle(), "z");
    EXPECT_EQ(vieja.edit->Text(), "z");
  }
}

// A new window closed before it got the keyboard: the old one closes, the kept keys go nowhere.
TEST(RelevoTecladoTest, ANewWindowClosedMeanwhileEndsTheHandover) {
  Ventana vieja(QStringLiteral("Vieja"));
  auto nueva = std::make_unique<Ventana>(QStringLiteral("Nueva"));
  ASSERT_TRUE(ShowAndActivate(vieja.form.get()));
  MostrarSinTeclado(vieja.form.get(), nueva->form.get());
  Avisos avisos;
  int cerrada = 0;
  RelevarTeclado(vieja.form.get(), nueva->form.get(), [&] { ++cerrada; });
  Teclear(vieja.form->windowHandle(), "ab");
  nueva.reset();
  ProcessPosted();
  EXPECT_EQ(cerrada, 1);
  EXPECT_EQ(vieja.edit->Text(), "");
  EXPECT_EQ(avisos.textos, QStringList{kPerdidas});
}

// A click on the old window while it waits ends the wait: the user wants no other window.
TEST(RelevoTecladoTest, AClickOnTheOldWindowEndsTheHandover) {
  Avisos avisos;
  Ventana vieja(QStringLiteral("Vieja")), nueva(QStringLiteral("Nueva"));
  ASSERT_TRUE(ShowAndActivate(vieja.form.get()));
  MostrarSinTeclado(vieja.form.get(), nueva.form.get());
  int cerrada = 0;
  RelevarTeclado(vieja.form.get(), nueva.form.get(), [&] { ++cerrada; });
  Teclear(vieja.form->windowHandle(), "ab");
  ProcessPosted();
  EXPECT_EQ(cerrada, 0);
  EXPECT_TRUE(RelevandoTeclado(vieja.form.get()));
  QTest::mouseClick(vieja.form->windowHandle(), Qt::LeftButton, {}, vieja.edit->geometry().center());
  ProcessPosted();
  EXPECT_EQ(cerrada, 1);
  EXPECT_EQ(nueva.edit->Text(), "");
  EXPECT_EQ(avisos.textos, QStringList{kPerdidas});
}

}  // namespace
}  // namespace ov::test
