// A server that goes away under an open form: the message says so without touching the database,
// and Reintentar attaches again, puts the form back at its record and posts the edit it held.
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

class ConexionPerdidaTest : public ServidorParableSuite<TFormRecursos> {
 protected:
  static void SetUpTestSuite() { PrepararServidor("conexionperdida"); }

  // A value read through a connection of its own.
  static QVariant Leer(const QString& sql) {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText(sql);
    query->Open();
    const QVariant value = query->Eof() ? QVariant() : query->Fields().Fields(0)->AsVariant();
    query->Close();
    return value;
  }
};

}  // namespace

TEST_F(ConexionPerdidaTest, ReintentarPostsTheEditAtTheSameRecord) {
  Crear();
  Mostrar(nullptr);
  TKelIBDataSet* query = form_->Query;
  ASSERT_TRUE(query->Locate("CODIGO", "GRUA1", {}));
  const int fila = query->RecNo();
  query->Edit();
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa revisada"));
  server_->Kill();

  TDM* dm = principal_->GetConexionActual();
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    EXPECT_EQ(dlg.BtnAceptar->Caption(), QStringLiteral("&Reintentar"));
    EXPECT_TRUE(dlg.BtnCancelar->Visible());
    EXPECT_EQ(dlg.BtnCancelar->Caption(), QStringLiteral("&Salir"));
    EXPECT_TRUE(dm->ConexionPerdida());
    SaveScreenshot(&dlg, "conexion_perdida");
    // Reintentar while the server is still gone: the question comes back.
    dlg.BtnAceptar->click();
  });
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    server_->Start();
    dlg.BtnAceptar->click();
  });
  // Leaving the row posts it.
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());

  EXPECT_FALSE(dm->ConexionPerdida());
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(query->State(), dsBrowse);
  EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), "GRUA1");
  EXPECT_EQ(query->RecNo(), fila);
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa revisada"));
  form_->IBT()->Commit();
  EXPECT_EQ(Leer("select NOMBRE from OV_RECURSO where CODIGO = 'GRUA1'").toString(), QStringLiteral("Grúa revisada"));
  // The connection is registered again, on its new attachment.
  EXPECT_EQ(Leer(QStringLiteral("select count(*) from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
                .toInt(),
            1);
}

// Opening another form on the lost connection: one message; after Reintentar no other one, and
// the form opens and saves.
TEST_F(ConexionPerdidaTest, ReintentarAfterOpeningAnotherFormSaysItOnce) {
  Crear();
  Mostrar(nullptr);
  server_->Kill();

  TDM* dm = principal_->GetConexionActual();
  QPointer<TFormRecursos> otro;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    server_->Start();
    dlg.BtnAceptar->click();
  });
  Guard(dueno_,
        [&] { otro = qobject_cast<TFormRecursos*>(CrearFormHijo(dueno_, &TFormRecursos::staticMetaObject, 0, {})); });
  // A second message would be a modal window without a step.
  ASSERT_TRUE(ProcessPosted());
  RunIdle();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_FALSE(dm->ConexionPerdida());

  // The form that failed is gone; it opens again and saves.
  EXPECT_TRUE(otro.isNull());
  if (!otro)
    Guard(dueno_,
          [&] { otro = qobject_cast<TFormRecursos*>(CrearFormHijo(dueno_, &TFormRecursos::staticMetaObject, 0, {})); });
  ASSERT_TRUE(otro);
  ASSERT_TRUE(otro->Query->Active());
  ASSERT_TRUE(otro->Query->Locate("CODIGO", "GRUA1", {}));
  Guard(otro, [&] {
    otro->Query->Edit();
    otro->Query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa de la nave"));
    otro->Query->Post();
    otro->IBT()->Commit();
  });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Leer("select NOMBRE from OV_RECURSO where CODIGO = 'GRUA1'").toString(), QStringLiteral("Grúa de la nave"));
  // The form that was open reads on its new transaction what the other one saved.
  Guard(form_, [&] {
    form_->Query->Close();
    form_->Query->Open();
  });
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_->Query->Locate("CODIGO", "GRUA1", {}));
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa de la nave"));
  delete otro.data();
}

}  // namespace ov::test
