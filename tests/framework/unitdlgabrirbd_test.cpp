// The credentials dialog through the loopback server: no dialog for good values, the dialog for
// Ctrl, missing data and a refused attach, corrected values that attach, and cancelling.
#include "guitestsupport.h"
#include "testdatabase.h"
#include "testscopes.h"

#include "framework/keldbedit.h"
#include "framework/unitdlgabrirbd.h"
#include "platform/apphooks.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

class AbrirBDTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = TestDatabase::Create("abrirbd", {.contents = DatabaseContents::Nothing, .server = true}).release();
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }
  void SetUp() override {
    conexion = database_->ConnectionString();
    usuario = database_->User();
    clave = database_->Password();
    AppHooks().IsCtrlPressed = [this] { return ctrl > 0 && ctrl--; };
  }
  bool Abrir() { return AbrirBaseDeDatos(conexion, usuario, grupo, clave); }
  // Arms the dialog: records its message and the user name shown, runs step, then Enter.
  void Dialogo(const std::function<void(TDlgAbrirBD&)>& step, bool aceptar = true) {
    ModalDriver::Instance().NextForm<TDlgAbrirBD>([this, step, aceptar](TDlgAbrirBD& dlg) {
      mensajes << dlg.MemoMsg->Text();
      usuarioMostrado = dlg.KelDBEdit2->text();
      claveMostrada = dlg.KelDBEdit4->displayText();
      EXPECT_EQ(QApplication::focusWidget(), dlg.KelDBEdit1);
      step(dlg);
      KeyTo(&dlg, aceptar ? Qt::Key_Return : Qt::Key_Escape);
    });
  }
  static void Escribir(TDlgAbrirBD& dlg, TKelDBEdit* edit, const QString& text) {
    edit->SetFocus();
    edit->selectAll();
    KeysTo(&dlg, text);
  }

  static inline TestDatabase* database_ = nullptr;
  AppHooksScope hooks_;
  int ctrl = 0;
  QString conexion, usuario, grupo, clave;
  QStringList mensajes;
  QString usuarioMostrado, claveMostrada;
};

TEST_F(AbrirBDTest, GoodValuesAttachWithoutTheDialog) {
  EXPECT_TRUE(Abrir());
  grupo = QStringLiteral("NINGUNO");  // a role is not required
  EXPECT_TRUE(Abrir());
}

TEST_F(AbrirBDTest, CtrlShowsTheDialogEvenWithGoodValues) {
  ctrl = 1;
  // The window says what it is for, in Spanish.
  Dialogo([](TDlgAbrirBD& dlg) { EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Abrir base de datos")); });
  EXPECT_TRUE(Abrir());
  EXPECT_EQ(mensajes, QStringList{"Se ha presionado la tecla <Ctrl>. Mostrar dialogo para meter los credenciales."});
  EXPECT_EQ(claveMostrada.size(), clave.size());  // hidden behind one mark a character
  EXPECT_FALSE(claveMostrada.contains(clave.left(3)));
}

TEST_F(AbrirBDTest, MissingPasswordIsAskedFor) {
  const QString buena = clave;
  clave.clear();
  Dialogo([buena](TDlgAbrirBD& dlg) { Escribir(dlg, dlg.KelDBEdit4, buena); });
  EXPECT_TRUE(Abrir());
  EXPECT_EQ(mensajes, QStringList{"Faltan datos obligatorios para acceder a la base de datos."});
  EXPECT_EQ(clave, buena);
}

TEST_F(AbrirBDTest, AWrongPasswordSaysWhyAndCanBeCorrected) {
  const QString buena = clave;
  clave = QStringLiteral("mala");
  Dialogo([buena](TDlgAbrirBD& dlg) {
    // Each edit's label stands 123 pixels to its left, with the field's name and a dot leader.
    const struct {
      const char* label;
      TKelDBEdit* edit;
      const char* caption;
    } etiquetas[] = {{"KelLabel1", dlg.KelDBEdit1, "Conexión"}, {"KelLabel4", dlg.KelDBEdit4, "Clave"}};
    for (const auto& e : etiquetas) {
      auto* label = qobject_cast<TKelLabel*>(ObjectOf(dlg.FindComponent(e.label)));
      ASSERT_TRUE(label);
      EXPECT_EQ(label->Caption(), QStringLiteral("%1.  .  .  .  .  .  .  .  .  .  .  .  .  .  .").arg(e.caption));
      EXPECT_EQ(label->BoundsRect(), QRect(e.edit->Left() - 123, e.edit->Top() + 6, 120, 15));
    }
    EXPECT_TRUE(HasSeveralColours(SaveScreenshot(&dlg, QStringLiteral("abrir-bd"))));
    Escribir(dlg, dlg.KelDBEdit4, buena);
  });
  EXPECT_TRUE(Abrir());
  ASSERT_EQ(mensajes.size(), 1);
  const QStringList lineas = mensajes[0].split(u'\n');
  EXPECT_EQ(lineas.value(0).trimmed(), "Error al abrir la base de datos.");
  // What to do in Spanish first; the server's own words only under Detalles.
  EXPECT_EQ(lineas.value(1).trimmed(),
            "El usuario o la contraseña no son correctos: escríbalos de nuevo (la contraseña distingue mayúsculas de "
            "minúsculas).");
  EXPECT_EQ(lineas.value(3).trimmed(), "Detalles:");
  EXPECT_TRUE(lineas.value(4).startsWith("Your user name and password are not defined")) << mensajes[0].toStdString();
  EXPECT_FALSE(mensajes[0].contains("mala"));
  EXPECT_EQ(usuarioMostrado, database_->User());
  EXPECT_EQ(clave, buena);
}

TEST_F(AbrirBDTest, CancelGivesUpWithTheLastValues) {
  usuario.clear();
  Dialogo([](TDlgAbrirBD& dlg) { Escribir(dlg, dlg.KelDBEdit2, "OTRO"); }, false);
  EXPECT_FALSE(Abrir());
  EXPECT_EQ(usuario, "");
}

}  // namespace
}  // namespace ov::test
