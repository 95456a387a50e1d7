// The program on a server of its own, its main window shown and a document being saved: seen from
// another connection, none of its transactions keeps a snapshot longer than the age.
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformform.h"
#include "dbservices/keldb.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "firebirdserver.h"
#include "framework/unitkelformbase.h"
#include "platform/fields.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

StoppableServer* servidorEdad = nullptr;

constexpr int kEdad = 2;

// The main data module on the suite database through that server, with a short age.
class TDMEdadCorta : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;

 protected:
  void ReadConfig() override {
    Conexion = servidorEdad->ConnectionString(DemoAppSuite::database_->Path());
    Usuario = QStringLiteral("SYSDBA");
    Clave = servidorEdad->Password();
    SegundosMaxTransaccion = kEdad;
  }
};

class EdadTransaccionTest : public DemoProgramaSuite<TDMEdadCorta> {
 protected:
  static void SetUpTestSuite() {
    servidorEdad = new StoppableServer;
    Preparar({});
  }
  static void TearDownTestSuite() {
    DemoProgramaSuite::TearDownTestSuite();
    delete servidorEdad;
    servidorEdad = nullptr;
  }

  // Seen from another connection: the age in milliseconds of the oldest transaction of the
  // program's connections that holds a snapshot (a read-committed read holds none).
  static qint64 EdadMasAntigua() {
    TKelDB otra(servidorEdad->ConnectionString(database_->Path()), "SYSDBA", QString(), servidorEdad->Password());
    TIBQuery* query = otra.DefaultROQuery();
    query->SQL()->SetText(
        "select coalesce(max(datediff(millisecond from t.MON$TIMESTAMP to current_timestamp)), 0) "
        "from MON$TRANSACTIONS t join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
        "where a.MON$SYSTEM_FLAG = 0 and a.MON$ATTACHMENT_ID <> current_connection "
        "and not (t.MON$READ_ONLY = 1 and t.MON$ISOLATION_MODE in (2, 3))");
    query->Open();
    const qint64 edad = query->Fields().Fields(0)->AsVariant().toLongLong();
    query->Close();
    return edad;
  }
};

}  // namespace

TEST_F(EdadTransaccionTest, NoTransactionOfTheProgramOutlivesTheAge) {
  ASSERT_TRUE(testing::ShowAndActivate(principal_));
  QPointer<TFormForm> form = qobject_cast<TFormForm*>(
      CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S"));
  ASSERT_TRUE(form);
  testing::ProcessPosted();
  TDataSet* cab = form->Arbol()->DataSet;
  cab->Insert();
  // The user keeps saving the document for a few ages; the program's event loop runs between.
  QElapsedTimer reloj;
  reloj.start();
  for (int n = 0; reloj.elapsed() < 4 * kEdad * 1000; ++n) {
    cab->Edit();
    cab->FieldByName("DESCRIP_INCIDENCIA")->SetAsString(QStringLiteral("Revisión %1").arg(n));
    cab->Post();
    QTest::qWait(250);
  }

  EXPECT_LE(EdadMasAntigua(), (kEdad + 2) * 1000);
  delete form.data();
  testing::ProcessPosted();
}

// The main window follows the age once it knows its connection, as every form does: its own
// transaction, begun on the server by a read, ends there within the age.
TEST_F(EdadTransaccionTest, TheMainWindowsOwnTransactionEndsWithinTheAge) {
  ASSERT_TRUE(testing::ShowAndActivate(principal_));
  TIBTransaction* propia = principal_->IBT();
  if (!propia->Active()) propia->StartTransaction();
  TIBSQL lectura;
  lectura.SetDatabase(propia->DefaultDatabase());
  lectura.SetTransaction(propia);
  lectura.SetSQL(QStringLiteral("select 1 from RDB$DATABASE"));
  lectura.ExecQuery();
  lectura.Close();
  ASSERT_GE(propia->ServerAge(), 0) << "the read began it on the server";
  QTest::qWait(3 * kEdad * 1000);
  EXPECT_LE(EdadMasAntigua(), (kEdad + 2) * 1000);
}

}  // namespace ov::test
