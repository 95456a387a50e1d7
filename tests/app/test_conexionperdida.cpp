// The program's main menu while its server is gone: a list opened then comes back with its rows
// once Reintentar has attached again.
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformselplantilla.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibquery.h"
#include "firebirdserver.h"
#include "framework/unitdlgmsg.h"
#include "framework/vetrautilswin.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

#include <QScopeGuard>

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

TEST_F(ConexionPerdidaProgramaTest, VerFormulariosOpenedWhileTheServerIsGoneComesBackWithItsRows) {
  const TExceptionEvent recorder = dm_->OnException();
  dm_->SetOnException(nullptr);
  const auto restaurar = qScopeGuard([&] {
    dm_->SetOnException(recorder);
    if (!servidor->Running()) servidor->Start();
  });
  servidor->Kill();
  bool preguntado = false;
  testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntado = true;
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    servidor->Start();
    dlg.BtnAceptar->click();
  });
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(QStringLiteral("Verformularios1"))));
  ASSERT_TRUE(entrada);
  // As the message loop runs a menu entry: its error goes to the program's handler.
  try {
    entrada->Click();
  } catch (...) {
    Application()->HandleException(principal_, std::current_exception());
  }
  testing::ProcessPosted();
  EXPECT_TRUE(preguntado);

  auto* sel = qobject_cast<TFormSelPlantilla*>(BuscarFormPorClase(&TFormSelPlantilla::staticMetaObject));
  ASSERT_TRUE(sel);
  TDataSet* documentos = sel->DS->DataSet();
  ASSERT_EQ(documentos, sel->IBQSelDocumento);
  ASSERT_TRUE(documentos->Active());
  EXPECT_FALSE(documentos->IsEmpty());
  EXPECT_TRUE(documentos->FindField(QStringLiteral("S_NRO_DOC")));
  // One chooser: the one whose making met the loss is gone.
  delete sel;
  EXPECT_FALSE(BuscarFormPorClase(&TFormSelPlantilla::staticMetaObject));
}

}  // namespace ov::test
