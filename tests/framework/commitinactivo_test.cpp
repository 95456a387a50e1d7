// An idle form ends its transaction with a hard commit: it keeps its row and position, reads what
// another workstation committed meanwhile, and waits while a record is being edited.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/unitdlgmsg.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"

#include <gtest/gtest.h>

namespace ov::test {

using namespace ov::testing;

namespace {

class CommitInactivoTest : public ServidorParableSuite<TFormRecursos> {
 protected:
  static void SetUpTestSuite() { PrepararServidor("commitinactivo"); }
  void SetUp() override {
    ServidorParableSuite::SetUp();
    Crear();
    Mostrar(nullptr);
    ASSERT_TRUE(form_->Query->Locate("CODIGO", "GRUA1", {}));
    fila_ = form_->Query->RecNo();
    ASSERT_GT(fila_, 1);
  }

  // A statement committed by another workstation.
  static void EjecutarEnOtra(const QString& sql) {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultRWQuery();
    query->SQL()->SetText(sql);
    query->ExecSQL();
    query->Transaction()->Commit();
  }
  // The server's number of the form's transaction.
  qint64 TransaccionDelForm() const {
    TIBQuery query(nullptr);
    query.SetDatabase(form_->IBT()->DefaultDatabase());
    query.SetTransaction(form_->IBT());
    query.SQL()->SetText("select CURRENT_TRANSACTION from RDB$DATABASE");
    query.Open();
    const qint64 id = query.Fields().Fields(0)->AsVariant().toLongLong();
    query.Close();
    return id;
  }
  void ExpectEnGrua1() const {
    ASSERT_TRUE(form_->Query->Active());
    EXPECT_EQ(form_->Query->State(), dsBrowse);
    EXPECT_EQ(form_->Query->FieldByName("CODIGO")->AsString(), "GRUA1");
    EXPECT_EQ(form_->Query->RecNo(), fila_);
  }

  int fila_ = 0;
};

}  // namespace

TEST_F(CommitInactivoTest, CommitsOnlyAfterAQuietPeriodKeepingTheRowAndSeeingOthers) {
  const qint64 antes = TransaccionDelForm();
  EjecutarEnOtra(QStringLiteral("update OV_RECURSO set NOMBRE = 'Grúa de la nave' where CODIGO = 'GRUA1'"));
  // A server call ran within the period: the form keeps its transaction.
  EXPECT_FALSE(form_->CommitInactivo());
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa móvil 25 t"));
  EXPECT_TRUE(form_->CommitInactivo());
  ASSERT_TRUE(ProcessPosted());

  ExpectEnGrua1();
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa de la nave"));
  ASSERT_TRUE(form_->IBT()->Active());
  EXPECT_GT(TransaccionDelForm(), antes);
}

TEST_F(CommitInactivoTest, WaitsWhileARecordIsEdited) {
  const qint64 antes = TransaccionDelForm();
  form_->Query->Edit();
  form_->Query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa a medias"));
  EXPECT_FALSE(form_->CommitInactivo());
  EXPECT_FALSE(form_->CommitInactivo());

  EXPECT_EQ(form_->Query->State(), dsEdit);
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa a medias"));
  EXPECT_EQ(TransaccionDelForm(), antes);
  form_->Query->Cancel();
}

// The commit meets a server that went away: the program's question, and after Reintentar the form
// is back at its record on a new transaction.
TEST_F(CommitInactivoTest, ALostConnectionAsksAndTheFormComesBackAtItsRecord) {
  EXPECT_FALSE(form_->CommitInactivo());
  server_->Kill();
  TDM* dm = principal_->GetConexionActual();
  bool preguntado = false;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntado = true;
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    EXPECT_TRUE(dm->ConexionPerdida());
    server_->Start();
    dlg.BtnAceptar->click();
  });
  // As the form's timer runs it: the error goes to the program's handler.
  Guard(form_, [&] { form_->CommitInactivo(); });
  ASSERT_TRUE(ProcessPosted());

  EXPECT_TRUE(preguntado);
  EXPECT_FALSE(dm->ConexionPerdida());
  ExpectEnGrua1();
  EXPECT_TRUE(form_->IBT()->Active());
}

}  // namespace ov::test
