// The program's main menu while its server is gone: a list opened then comes back with its rows
// once Reintentar has attached again.
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformselplantilla.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibquery.h"
#include "firebirdserver.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

#include <QScopeGuard>

#include <utility>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// The suite's server, which the test stops and starts again.
StoppableServer* servidor = nullptr;

// The main data module on the suite database through that server.
class TDMTrasServidor : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;

 protected:
  void ReadConfig() override {
    Conexion = servidor->ConnectionString(DemoAppSuite::database_->Path());
    Usuario = QStringLiteral("SYSDBA");
    Clave = servidor->Password();
  }
};

// The chooser of "Ver formularios"; when asked, the server goes just before the menu's own step
// reads its rows.
class TFormSelPlantillaSinServidor : public TFormSelPlantilla {
  Q_OBJECT
 public:
  using TFormSelPlantilla::TFormSelPlantilla;
  static inline bool detener = false;
  Q_INVOKABLE void ModoLeer() {
    if (std::exchange(detener, false)) servidor->Kill();
    TFormSelPlantilla::ModoLeer();
  }
};

class ConexionPerdidaProgramaTest : public DemoProgramaSuite<TDMTrasServidor> {
 protected:
  static void SetUpTestSuite() {
    servidor = new StoppableServer;
    Preparar({});
  }
  static void TearDownTestSuite() {
    DemoProgramaSuite::TearDownTestSuite();
    delete servidor;
    servidor = nullptr;
  }
};

}  // namespace

// The chooser of "Ver formularios" read at each step of its opening while the server is gone: one
// question, and after Reintentar one chooser with its rows. The server goes before the menu is
// chosen, or once the chooser is made (the menu's own step, reading its rows, meets it). Making the
// chooser reads nothing (its transaction begins at its first statement), so the menu's own retry is
// what brings the rows back.
TEST_F(ConexionPerdidaProgramaTest, VerFormulariosOpenedWhileTheServerIsGoneComesBackWithItsRows) {
  const TExceptionEvent recorder = dm_->OnException();
  dm_->SetOnException(nullptr);
  RegisterFormClass<TFormSelPlantillaSinServidor>();
  RegisterClass(QStringLiteral("TFormSelPlantilla"), &TFormSelPlantillaSinServidor::staticMetaObject,
                [](ComponentCore* owner) -> QObject* { return CreateDesigned<TFormSelPlantillaSinServidor>(owner); });
  const auto restaurar = qScopeGuard([&] {
    RegisterFormClass<TFormSelPlantilla>();
    TFormSelPlantillaSinServidor::detener = false;
    dm_->SetOnException(recorder);
    if (!servidor->Running()) servidor->Start();
  });
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(QStringLiteral("Verformularios1"))));
  ASSERT_TRUE(entrada);
  enum Momento { AlElegirElMenu, TrasHacerlo };
  const struct {
    const char* nombre;
    Momento momento;
  } casos[] = {{"before the menu", AlElegirElMenu}, {"the menu's own step", TrasHacerlo}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (c.momento == TrasHacerlo)
      TFormSelPlantillaSinServidor::detener = true;
    else
      servidor->Kill();
    bool preguntado = false;
    testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      preguntado = true;
      EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
      servidor->Start();
      dlg.BtnAceptar->click();
    });
    // As the message loop runs a menu entry: its error goes to the program's handler.
    try {
      entrada->Click();
    } catch (...) {
      Application()->HandleException(principal_, std::current_exception());
    }
    testing::ProcessPosted();
    EXPECT_TRUE(preguntado);

    auto* sel = qobject_cast<TFormSelPlantilla*>(BuscarFormPorClase(&TFormSelPlantillaSinServidor::staticMetaObject));
    ASSERT_TRUE(sel);
    TDataSet* documentos = sel->DS->DataSet();
    ASSERT_EQ(documentos, sel->IBQSelDocumento);
    ASSERT_TRUE(documentos->Active());
    EXPECT_FALSE(documentos->IsEmpty());
    EXPECT_TRUE(documentos->FindField(QStringLiteral("S_NRO_DOC")));
    // One chooser: the one whose making met the loss is gone.
    delete sel;
    EXPECT_FALSE(BuscarFormPorClase(&TFormSelPlantillaSinServidor::staticMetaObject));
  }
}

}  // namespace ov::test

#include "test_conexionperdida.moc"
