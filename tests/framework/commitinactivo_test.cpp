// An idle form ends its transaction with a hard commit: it keeps its row and position, reads what
// another workstation committed meanwhile, and waits while a record is being edited. So does a busy
// form whose transaction is past the age.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/unitdlgmsg.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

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
  // The first column of the first row of a query, read by another workstation.
  static qint64 LeerEnOtra(const QString& sql) {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText(sql);
    query->Open();
    const qint64 valor = query->Fields().Fields(0)->AsVariant().toLongLong();
    query->Close();
    return valor;
  }
  // Seen by another workstation: where the oldest read-write transaction of the form's connection
  // began (a retaining end keeps it), and the database's oldest snapshot.
  static qint64 TransaccionMasAntigua(qint64 conexion) {
    return LeerEnOtra(QStringLiteral("select min(MON$TOP_TRANSACTION) from MON$TRANSACTIONS "
                                     "where MON$ATTACHMENT_ID = %1 and MON$READ_ONLY = 0")
                          .arg(conexion));
  }
  static qint64 SnapshotMasAntiguo() {
    return LeerEnOtra(QStringLiteral("select MON$OLDEST_SNAPSHOT from MON$DATABASE"));
  }
  // Runs the program's event loop (the form's timers) until the condition holds, for at most a
  // minute; answers the condition.
  static bool EsperarA(const std::function<bool()>& condicion) {
    QElapsedTimer reloj;
    reloj.start();
    while (!condicion() && reloj.elapsed() < 60000) QTest::qWait(50);
    return condicion();
  }
  // A number the form's transaction reads.
  qint64 SQLDelForm(const QString& sql) const {
    TIBQuery query(nullptr);
    query.SetDatabase(form_->IBT()->DefaultDatabase());
    query.SetTransaction(form_->IBT());
    query.SQL()->SetText(sql);
    query.Open();
    const qint64 id = query.Fields().Fields(0)->AsVariant().toLongLong();
    query.Close();
    return id;
  }
  // The server's number of the form's transaction.
  qint64 TransaccionDelForm() const {
    return SQLDelForm(QStringLiteral("select CURRENT_TRANSACTION from RDB$DATABASE"));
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

// The commit, of either rule, meets a server that went away: the program's question, and after
// Reintentar the form is back at its record on a new transaction.
TEST_F(CommitInactivoTest, ALostConnectionAsksAndTheFormComesBackAtItsRecord) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  struct Caso {
    const char* regla;
    std::function<void()> preparar;
    std::function<bool()> commit;
  };
  const Caso casos[] = {
      {"idle", [this] { EXPECT_FALSE(form_->CommitInactivo()); }, [this] { return form_->CommitInactivo(); }},
      {"age",
       [this] {
         while (form_->IBT()->ServerAge() < 1000) QThread::msleep(50);
       },
       [this] { return form_->CommitPorEdad(); }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.regla);
    caso.preparar();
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
    Guard(form_, [&] { caso.commit(); });
    ASSERT_TRUE(ProcessPosted());

    EXPECT_TRUE(preguntado);
    EXPECT_FALSE(dm->ConexionPerdida());
    ExpectEnGrua1();
    EXPECT_TRUE(form_->IBT()->Active());
  }
}

// A new record nothing was typed into, at the end or placed in the middle, is made again where it
// stood by the age commit, also when that commit meets a lost server and Reintentar attaches again.
// What is typed next is a new record there; the records around it stay as they were.
TEST_F(CommitInactivoTest, TheAgeCommitKeepsAnUntouchedNewRecordWhereItStood) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  const struct {
    const char* caso;
    bool alFinal;
    bool servidorPerdido;
  } casos[] = {{"at the end", true, false},
               {"in the middle", false, false},
               {"at the end, the server lost", true, true},
               {"in the middle, the server lost", false, true}};
  TKelIBDataSet* query = form_->Query;
  const qint64 recursos = LeerEnOtra(QStringLiteral("select count(*) from OV_RECURSO"));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ASSERT_TRUE(query->Locate("CODIGO", c.alFinal ? "GRUA1" : "FURG1", {}));
    if (c.alFinal)
      query->Append();
    else
      query->Insert();
    const qint64 antes = TransaccionDelForm();
    while (form_->IBT()->ServerAge() < 1000) QThread::msleep(50);
    bool preguntado = false;
    if (c.servidorPerdido) {
      server_->Kill();
      ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
        preguntado = true;
        server_->Start();
        dlg.BtnAceptar->click();
      });
    }
    Guard(form_, [&] { form_->CommitPorEdad(); });
    ASSERT_TRUE(ProcessPosted());

    EXPECT_EQ(preguntado, c.servidorPerdido);
    EXPECT_GT(TransaccionDelForm(), antes);
    ASSERT_EQ(query->State(), dsInsert);
    EXPECT_EQ(query->AppendingRecord(), c.alFinal);
    query->FieldByName("CODIGO")->SetAsString(QStringLiteral("ZNUEVO"));
    query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Nuevo"));
    query->Post();
    EXPECT_EQ(LeerEnOtra(QStringLiteral("select count(*) from OV_RECURSO")), recursos + 1);
    // Stored once, as a new record: no record it stood beside took its name.
    EXPECT_EQ(LeerEnOtra(QStringLiteral("select count(*) from OV_RECURSO where NOMBRE = 'Nuevo'")), 1);
    EjecutarEnOtra(QStringLiteral("delete from OV_RECURSO where CODIGO = 'ZNUEVO'"));
  }
}

// A new record whose key comes from a generator takes none while it stays untouched, through
// several age commits that make it again: another workstation sees the generator stand still. The
// first value typed takes the key, once, and the record is stored under it.
TEST_F(CommitInactivoTest, AnUntouchedNewRecordTakesNoGeneratedKeyThroughTheAgeCommits) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  const QString generador = QStringLiteral("select gen_id(GEN_OV_RECURSO, 0) from RDB$DATABASE");
  TKelIBDataSet* query = form_->Query;
  EjecutarEnOtra(QStringLiteral("create sequence GEN_OV_RECURSO"));
  TEndGuard sinGenerador("sinGenerador", [query] {
    query->Cancel();
    query->SetCampoInc(QString());
    query->SetIncGenerador(false);
    query->SetNombreGenerador(QStringLiteral("-"));
    EjecutarEnOtra(QStringLiteral("drop sequence GEN_OV_RECURSO"));
  });
  query->SetCampoInc(QStringLiteral("CODIGO"));
  query->SetIncGenerador(true);
  query->Append();
  EXPECT_TRUE(query->FieldByName("CODIGO")->IsNull());
  EXPECT_EQ(LeerEnOtra(generador), 0);
  for (int commit = 1; commit <= 2; ++commit) {
    SCOPED_TRACE(commit);
    const qint64 antes = TransaccionDelForm();
    while (form_->IBT()->ServerAge() < 1000) QThread::msleep(50);
    EXPECT_TRUE(form_->CommitPorEdad());
    ASSERT_TRUE(ProcessPosted());
    EXPECT_GT(TransaccionDelForm(), antes);
    ASSERT_EQ(query->State(), dsInsert);
    EXPECT_TRUE(query->FieldByName("CODIGO")->IsNull());
    EXPECT_EQ(LeerEnOtra(generador), 0);
  }
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Nuevo"));
  EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), QStringLiteral("1"));
  EXPECT_EQ(LeerEnOtra(generador), 1);
  query->Post();
  EXPECT_EQ(LeerEnOtra(QStringLiteral("select count(*) from OV_RECURSO where CODIGO = '1' and NOMBRE = 'Nuevo'")), 1);
  EjecutarEnOtra(QStringLiteral("delete from OV_RECURSO where CODIGO = '1'"));
  sinGenerador.End();
}

// A form busy saving: each post commits retaining, which keeps the transaction and the snapshot it
// began with, so the idle commit never comes. Past the age the form's timer ends it between two
// posts: another workstation sees the form's oldest transaction and the database's oldest snapshot
// move on, and the form stays at its record with what it saved.
TEST_F(CommitInactivoTest, TheAgeEndsABusyFormsTransactionBetweenTwoPosts) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  const qint64 conexion = SQLDelForm("select CURRENT_CONNECTION from RDB$DATABASE");
  const qint64 primera = TransaccionMasAntigua(conexion);
  ASSERT_GT(primera, 0);
  EXPECT_LE(SnapshotMasAntiguo(), primera);

  QString nombre;
  QElapsedTimer reloj;
  reloj.start();
  for (int n = 1; TransaccionMasAntigua(conexion) == primera && reloj.elapsed() < 60000; ++n) {
    nombre = QStringLiteral("Grúa %1").arg(n);
    form_->Query->Edit();
    form_->Query->FieldByName("NOMBRE")->SetAsString(nombre);
    form_->Query->Post();
    QTest::qWait(100);  // the user's pause; the program's event loop runs
  }

  EXPECT_GT(TransaccionMasAntigua(conexion), primera);
  EXPECT_GT(SnapshotMasAntiguo(), primera);
  ExpectEnGrua1();
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), nombre);
  EjecutarEnOtra(QStringLiteral("update OV_RECURSO set NOMBRE = 'Grúa móvil 25 t' where CODIGO = 'GRUA1'"));
}

// Past the age, a record being typed is not cut off: the commit comes once it is saved.
TEST_F(CommitInactivoTest, PastTheAgeTheCommitWaitsForTheRecordBeingTyped) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  form_->Query->Edit();
  form_->Query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa a medias"));
  ASSERT_TRUE(EsperarA([this] { return form_->IBT()->ServerAge() >= 1500; }));
  EXPECT_EQ(form_->Query->State(), dsEdit);
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa a medias"));

  form_->Query->Post();
  EXPECT_TRUE(EsperarA([this] { return form_->IBT()->ServerAge() < 1000; }));
  ExpectEnGrua1();
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa a medias"));
  EjecutarEnOtra(QStringLiteral("update OV_RECURSO set NOMBRE = 'Grúa móvil 25 t' where CODIGO = 'GRUA1'"));
}

// Nor while another window of the program waits for an answer: the transaction outlives the
// dialog, whose wait the form's timer sees go by.
TEST_F(CommitInactivoTest, PastTheAgeNoCommitWhileADialogWaits) {
  const QScopedValueRollback edad(principal_->SegundosMaxTransaccion, 1);
  const qint64 antes = TransaccionDelForm();
  while (form_->IBT()->ServerAge() < 1000) QThread::msleep(50);
  bool preguntado = false;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntado = true;
    QTest::qWait(1500);
    EXPECT_FALSE(form_->CommitPorEdad());
    dlg.BtnAceptar->click();
  });
  MostrarMensaje(QStringLiteral("Un aviso"));
  EXPECT_TRUE(preguntado);
  EXPECT_EQ(TransaccionDelForm(), antes);
  EXPECT_TRUE(form_->CommitPorEdad());
  ExpectEnGrua1();
}

}  // namespace ov::test
