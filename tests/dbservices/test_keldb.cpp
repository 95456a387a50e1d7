// The connection object on real databases: connection-string rewrites, the pools, wrapping
// existing components, the caches, server facts and foreign-key messages.
#include "dbservices/keldb.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>

#include <gtest/gtest.h>

#include "dbservices/keldbutils.h"
#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "platform/fields.h"
#include "platform/params.h"
#include "test_keldb_support.h"

namespace ov::test {
namespace {

// Z_DIC_TABLAS is created only when RDB$RELATIONS lacks it, so running the script on a database
// that already has the table does not fail. DDL inside an execute block must go through execute
// statement. The 'Clientes' description it later holds is what foreign-key messages show.
const char* kDictionaryDDL = R"(
set term ^;
execute block as begin
  if (not exists(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'Z_DIC_TABLAS')) then
    execute statement 'create table Z_DIC_TABLAS (NOMBRE varchar(63) not null primary key, DESCRIPCION varchar(250))';
end^
set term ;^
commit;
)";

// The protocol of the query's own attachment: empty when embedded.
QString Protocol(TIBQuery* query) {
  // Filtering on CURRENT_CONNECTION keeps only the row of this query's own attachment.
  query->SetSQL({"select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION"});
  query->Open();
  const QString protocol = query->Fields()[0]->AsString().trimmed();
  // Only the query is closed. Its transaction stays active, which the embedded test checks right
  // after.
  query->Close();
  return protocol;
}

class KelDBConnection : public KelDBSuite {
 protected:
  static void SetUpTestSuite() {
    // Versions are inserted out of order, so an expected revision of 102 shows the highest number
    // is taken, not the last row. The TPV_DATOS_EMPRESA row sets the sync-client, sync-server and
    // TPV flags to S, N and S.
    CreateDatabase("keldb_conn", QString(kDictionaryDDL) + R"(
create table CLIENTES (COD varchar(10) not null primary key);
create table PROVEEDORES (COD varchar(10) not null primary key);
create table FACTURAS (NUM integer not null primary key, CLI varchar(10), PROV varchar(10),
  constraint FK_FACT_CLI foreign key (CLI) references CLIENTES (COD),
  constraint FK_FACT_PROV foreign key (PROV) references PROVEEDORES (COD));
create index IDX_FACT_NUM_CLI on FACTURAS (NUM, CLI);
set term ^;
create trigger TRG_FACT for FACTURAS before insert as begin end^
set term ;^
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('CLIENTES', 'Clientes');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0041_inicial');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0102_pedidos');
insert into Z_CONTROL_VERSION (NOMBRE) values ('0099_otros');
insert into EMPRESA (CODIGO, CLAVE_INSTALACION) values ('1', 'INST-A');
insert into EMPRESA (CODIGO, CLAVE_INSTALACION) values ('2', 'INST-B');
insert into TPV_DATOS_EMPRESA (CODIGO, SINC_CLIENTE, SINC_SERVIDOR, ES_TPV) values ('1', 'S', 'N', 'S');
commit;
)");
  }
  void SetUp() override {
    // Each test gets a fresh TKelDB on the suite database.
    kelDB = std::make_unique<TKelDB>(database_->Path(), database_->User(), "", database_->Password());
  }
  // The message of the database error an insert raises.
  QString InsertError(const QString& sql) {
    // This uses the shared default read-write query, whose transaction is neither committed nor
    // rolled back here. Tests that insert through it roll back themselves. It returns an empty
    // string when the statement succeeds, which is how setup inserts use it.
    TIBQuery* query = kelDB->DefaultRWQuery();
    query->SetSQL({sql});
    try {
      query->ExecSQL();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }

  // The mode object holds embedded mode for the fixture's lifetime.
  EmbeddedMode mode{true};
  std::unique_ptr<TKelDB> kelDB;
};

// A local path opens with no remote protocol. Both transactions start inactive, and the first open
// on the default read-only query starts the read-only one.
TEST_F(KelDBConnection, LocalNameOpensEmbeddedWithSharedTransactions) {
  EXPECT_EQ(kelDB->DBFullName(), database_->Path());
  EXPECT_TRUE(kelDB->ProtocolPreferLocal());
  EXPECT_TRUE(kelDB->ProtocolUseLocal());
  EXPECT_TRUE(kelDB->DBIsLocal());
  EXPECT_EQ(kelDB->ServerName(), "localhost");
  EXPECT_EQ(kelDB->DBFile(), QFileInfo(database_->Path()).fileName());
  EXPECT_TRUE(kelDB->IsConnected());
  EXPECT_EQ(kelDB->Connection()->DefaultTransaction(), kelDB->ROTransaction());
  // The read-only transaction adds "read" ahead of the same three parameters the read-write one
  // uses.
  EXPECT_EQ(kelDB->ROTransaction()->Params().ToQStringList(),
            (QStringList{"read", "nowait", "rec_version", "read_committed"}));
  EXPECT_EQ(kelDB->RWTransaction()->Params().ToQStringList(), (QStringList{"nowait", "rec_version", "read_committed"}));
  EXPECT_FALSE(kelDB->ROTransaction()->Active());
  EXPECT_FALSE(kelDB->RWTransaction()->Active());
  EXPECT_EQ(kelDB->Connection()->Params().Values("lc_ctype"), "WIN1252");
  EXPECT_EQ(Protocol(kelDB->DefaultROQuery()), "");
  EXPECT_TRUE(kelDB->ROTransaction()->Active());
}

TEST_F(KelDBConnection, SharedPoolsBorrowFreeAndReuse) {
  // Taking a pooled query starts the pool's shared transaction. Index 1 succeeds and leaves two
  // read-write slots, while 2 was out of range.
  EXPECT_EQ(ErrorOf([&] { kelDB->GetRWQuery(2); }), "Index out of bounds in TKelDB.GetRWQuery");
  EXPECT_EQ(ErrorOf([&] { kelDB->GetROQuery(-1); }), "Index out of bounds in TKelDB.GetROQuery");
  TIBQuery* rw = kelDB->GetRWQuery(1);
  EXPECT_EQ(rw->Transaction(), kelDB->RWTransaction());
  EXPECT_TRUE(kelDB->RWTransaction()->Active());
  EXPECT_EQ(kelDB->RWQueryCount(), 2);

  // Three free requests fill slots 1 to 3, so the count is 4. Freeing q2 deletes it and empties
  // slot 2. The next free request reuses that slot rather than appending, so the count stays 4 and
  // q3 keeps slot 3.
  TIBQuery* q1 = kelDB->GetFreeROQuery();
  TIBQuery* q2 = kelDB->GetFreeROQuery();
  TIBQuery* q3 = kelDB->GetFreeROQuery();
  EXPECT_EQ(kelDB->ROQueryCount(), 4);
  EXPECT_EQ(kelDB->GetROQuery(2), q2);
  EXPECT_EQ(q1->Transaction(), kelDB->ROTransaction());
  QPointer<TIBQuery> freed(q2);
  kelDB->FreeROQuery(q2);
  EXPECT_TRUE(freed.isNull());
  TIBQuery* reused = kelDB->GetFreeROQuery();
  EXPECT_EQ(kelDB->GetROQuery(2), reused);
  EXPECT_EQ(kelDB->ROQueryCount(), 4);
  EXPECT_EQ(kelDB->GetROQuery(3), q3);

  // FreeROQuery searches the pool and raises for a query not in it. SetROQuery refuses slot 0 and
  // a null query, and replacing slot 1 deletes the query that held it.
  TIBQuery stranger;
  EXPECT_EQ(ErrorOf([&] { kelDB->FreeROQuery(&stranger); }), "FreeROQuery: The query seems not to belong to the array");
  EXPECT_EQ(ErrorOf([&] { kelDB->SetROQuery(0, &stranger); }), "Index out of bounds in TKelDB.SetROQuery");
  EXPECT_EQ(ErrorOf([&] { kelDB->SetROQuery(4, nullptr); }), "Cannot add an empty query");
  QPointer<TIBQuery> replaced(q1);
  kelDB->SetROQuery(1, new TIBQuery());
  EXPECT_TRUE(replaced.isNull());
}

TEST_F(KelDBConnection, DefaultQueriesCannotBeFreedWhileTheObjectLives) {
  TIBQuery* ro = kelDB->DefaultROQuery();
  TIBQuery* rw = kelDB->DefaultRWQuery();
  // The default query sits in slot 0, so freeing it fails inside SetROQuery. FreeIBObject refuses
  // both defaults; they go only when the TKelDB itself is destroyed.
  EXPECT_EQ(ErrorOf([&] { kelDB->FreeROQuery(ro); }), "Index out of bounds in TKelDB.SetROQuery");
  TIBQuery* variable = ro;
  EXPECT_EQ(ErrorOf([&] { FreeIBObject(variable); }), "You are not allowed to free the default ro query");
  variable = rw;
  EXPECT_EQ(ErrorOf([&] { FreeIBObject(variable); }), "You are not allowed to free the default rw query");
  EXPECT_EQ(kelDB->DefaultROQuery(), ro);
  EXPECT_EQ(kelDB->DefaultRWQuery(), rw);
  QPointer<TIBQuery> roAlive(ro), rwAlive(rw);
  kelDB.reset();
  EXPECT_TRUE(roAlive.isNull());
  EXPECT_TRUE(rwAlive.isNull());
}

TEST_F(KelDBConnection, QueryObjectsWithTheirOwnTransactions) {
  TIBTransaction* created = nullptr;
  // With a null transaction, the object creates an active read transaction and owns it. Freeing
  // the query deletes that transaction, and a second free fails because the query is no longer
  // tracked.
  TIBQuery* query = kelDB->GetROQueryTr(created);
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->Active());
  EXPECT_EQ(query->Transaction(), created);
  EXPECT_EQ(created->Params().Strings(0), "read");
  QPointer<TIBTransaction> ownedByObject(created);
  kelDB->FreeROQueryTr(query);
  EXPECT_TRUE(ownedByObject.isNull());
  EXPECT_EQ(ErrorOf([&] { kelDB->FreeROQueryTr(query); }), "FreeROQueryTr: The query seems not to belong to the array");

  TIBTransaction mine;
  mine.SetDefaultDatabase(kelDB->Connection());
  TIBTransaction* given = &mine;
  // A caller's transaction is used as given and started. The free commits it but does not delete
  // it, since the caller owns it.
  query = kelDB->GetRWQueryTr(given);
  EXPECT_EQ(given, &mine);
  EXPECT_TRUE(mine.Active());
  query->SetSQL({"insert into CLIENTES (COD) values ('QOBJ')"});
  query->ExecSQL();
  kelDB->FreeRWQueryTr(query);
  EXPECT_FALSE(mine.Active());  // started by the object: committed
  EXPECT_EQ(ErrorOf([&] { kelDB->FreeRWQueryTr(nullptr); }),
            "FreeRWQueryTr: The query seems not to belong to the array");

  TIBTransaction* none = nullptr;
  // A null connection makes TKelQueryObj raise at construction.
  EXPECT_EQ(ErrorOf([&] { TKelQueryObj object(nullptr, none, true); }), "TKelQueryObj.Create: aCon not assigned");
}

TEST_F(KelDBConnection, CachedValuesAndInstallationFlags) {
  TIBQuery* open = kelDB->GetROQuery(1);
  open->SetSQL({"select COD from CLIENTES"});
  open->Open();
  // The revision is the highest numeric prefix in Z_CONTROL_VERSION: of 0041, 0102 and 0099, the
  // result is 102.
  EXPECT_EQ(kelDB->DatabaseRevision(), 102);
  EXPECT_EQ(kelDB->InstalationName(), "INST-B");
  EXPECT_TRUE(kelDB->DBIsSyncClient());
  EXPECT_FALSE(kelDB->DBIsSyncServer());
  EXPECT_TRUE(kelDB->DBIsTPV());
  EXPECT_TRUE(open->Active());  // the shared transaction was not committed under it
  open->Close();

  kelDB->CloseDB();
  kelDB->OpenDB();
  EXPECT_EQ(kelDB->DatabaseRevision(), 102);  // cached: no query needed
  EXPECT_FALSE(kelDB->ROTransaction()->Active());
}

TEST_F(KelDBConnection, CatalogueListsReadOnFirstUse) {
  // Reading while disconnected opens the database, reads the catalogue and closes it again.
  // TableList holds the four sub-lists together. Constraints are listed as TABLE:NAME, and
  // TriggerTables maps each trigger to its table as name=value.
  kelDB->CloseDB();
  TStringList* tables = kelDB->TableList();
  EXPECT_FALSE(kelDB->IsConnected());  // opened for the read and closed again
  EXPECT_EQ(tables->Count(), kelDB->SysTableList()->Count() + kelDB->UserTableList()->Count() +
                                 kelDB->SysViewList()->Count() + kelDB->UserViewList()->Count());
  EXPECT_GE(kelDB->UserTableList()->IndexOf("FACTURAS"), 0);
  EXPECT_GE(kelDB->SysTableList()->IndexOf("RDB$RELATIONS"), 0);
  EXPECT_GE(kelDB->ProcedureList()->IndexOf("Z_REG_SET_VALOR"), 0);
  EXPECT_GE(kelDB->TriggerList()->IndexOf("TRG_FACT"), 0);
  EXPECT_EQ(kelDB->TriggerTables()->Values("TRG_FACT"), "FACTURAS");
  EXPECT_GE(kelDB->IndexList()->IndexOf("IDX_FACT_NUM_CLI"), 0);
  EXPECT_GE(kelDB->ConstraintList()->IndexOf("FACTURAS:FK_FACT_CLI"), 0);
  EXPECT_FALSE(kelDB->IsConnected());
}

TEST_F(KelDBConnection, RealForeignKeyViolationTranslated) {
  // The referenced table is named by its Z_DIC_TABLAS description when one exists ('Clientes'),
  // and by its bare name otherwise (PROVEEDORES). A duplicate-key error is not a foreign-key one,
  // so it comes back unchanged.
  const QString client = InsertError("insert into FACTURAS (NUM, CLI) values (1, 'NADIE')");
  EXPECT_EQ(kelDB->TranslateFKViolation(client), "No existe el código en la tabla 'Clientes'") << client.toStdString();
  const QString supplier = InsertError("insert into FACTURAS (NUM, PROV) values (2, 'NADIE')");
  EXPECT_EQ(kelDB->TranslateFKViolation(supplier), "No existe el código en la tabla 'PROVEEDORES'");
  InsertError("insert into CLIENTES (COD) values ('DOBLE')");
  const QString duplicate = InsertError("insert into CLIENTES (COD) values ('DOBLE')");
  EXPECT_FALSE(duplicate.isEmpty());
  EXPECT_EQ(kelDB->TranslateFKViolation(duplicate), duplicate);
  EXPECT_FALSE(kelDB->ROTransaction()->Active());  // started for the lookup: committed
  // The inserts are still pending on the shared read-write transaction, and this rollback discards
  // them.
  kelDB->RWTransaction()->Rollback();
}

// Deleting a code that other rows use, or changing it, names the table that uses it.
TEST_F(KelDBConnection, ACodeInUseNamesTheTableThatUsesIt) {
  // Both setup inserts succeed, so a FACTURAS row refers to 'USADO'. Deleting or re-keying that
  // code violates the key from the referencing side. FACTURAS has no description in Z_DIC_TABLAS,
  // so its bare name is shown.
  InsertError("insert into CLIENTES (COD) values ('USADO')");
  InsertError("insert into FACTURAS (NUM, CLI) values (10, 'USADO')");
  for (const char* sql :
       {"delete from CLIENTES where COD = 'USADO'", "update CLIENTES set COD = 'OTRO' where COD = 'USADO'"}) {
    const QString error = InsertError(sql);
    EXPECT_EQ(kelDB->TranslateFKViolation(error), "El código se usa en la tabla 'FACTURAS'") << error.toStdString();
  }
  kelDB->RWTransaction()->Rollback();
}

TEST_F(KelDBConnection, PasswordDescriptionAndReconnect) {
  // SetUserPwd changes the connection's password parameter only while disconnected.
  kelDB->SetUserPwd("otra");
  EXPECT_EQ(kelDB->Connection()->Params().Values("password"), database_->Password());  // connected: kept
  kelDB->CloseDB();
  kelDB->SetUserPwd(database_->Password() + "x");
  EXPECT_EQ(kelDB->Connection()->Params().Values("password"), database_->Password() + "x");
  kelDB->SetUserPwd(database_->Password());
  QElapsedTimer timer;
  timer.start();
  // Reconnect is expected to take at least a second, as measured by the timer.
  kelDB->Reconnect();
  EXPECT_GE(timer.elapsed(), 1000);
  EXPECT_TRUE(kelDB->IsConnected());

  // The pooled query is cast to TKelQuery to reach Description. Description lists the parameters
  // as NAME=value under a CRLF-ended header and ends with the SQL text and a "\n".
  auto* query = static_cast<TKelQuery*>(kelDB->GetROQuery(1));
  query->SetSQL({"select COD from CLIENTES where COD = :COD"});
  query->Prepare();
  query->ParamByName("COD")->SetValue(QString("QOBJ"));
  EXPECT_TRUE(query->Description().startsWith("Parameters:\r\n  COD=")) << query->Description().toStdString();
  EXPECT_TRUE(query->Description().endsWith("select COD from CLIENTES where COD = :COD\n"));
}

TEST_F(KelDBConnection, WrapsExistingComponentsWithoutOwningThem) {
  TIBDatabase db;
  db.SetDatabaseName(database_->Path());
  db.Params().Assign(QStringList{"user_name=SYSDBA", "password=" + database_->Password(), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  TIBTransaction ro;
  ro.SetDefaultDatabase(&db);
  // CreateFromConnection connects the given database and uses the given read-only transaction.
  // With no read-write transaction given, it creates one, owns it and frees it. On destruction it
  // disconnects the database but leaves it alive, so it can connect again.
  auto wrapped = TKelDB::CreateFromConnection(&db, &ro, nullptr);
  EXPECT_EQ(wrapped->DBFullName(), database_->Path());
  EXPECT_EQ(wrapped->UserName(), "SYSDBA");
  EXPECT_TRUE(db.Connected());
  EXPECT_EQ(wrapped->ROTransaction(), &ro);
  QPointer<TIBTransaction> rw(wrapped->RWTransaction());
  ASSERT_FALSE(rw.isNull());
  EXPECT_EQ(wrapped->DefaultROQuery()->Transaction(), &ro);
  wrapped.reset();
  EXPECT_TRUE(rw.isNull());      // created, so owned and freed
  EXPECT_FALSE(db.Connected());  // closed, but still ours
  db.SetConnected(true);
  EXPECT_TRUE(db.Connected());
}

TEST_F(KelDBConnection, FailedOpenRaisesAndFreesWhatItCreated) {
  // A missing file raises EIBError from either constructor, and the wrapped database is left
  // disconnected.
  EXPECT_THROW(TKelDB(database_->Path() + ".none", database_->User(), "", database_->Password()), EIBError);
  TIBDatabase db;
  db.SetDatabaseName(database_->Path() + ".none");
  db.SetLoginPrompt(false);
  EXPECT_THROW(TKelDB::CreateFromConnection(&db, nullptr, nullptr), EIBError);
  EXPECT_FALSE(db.Connected());
}

// A database without the installation's schema.
class KelDBBare : public KelDBSuite {
 protected:
  // The bare database lacks the dictionary and installation tables the other suites fill.
  static void SetUpTestSuite() { SuiteDatabase::CreateDatabase("keldb_bare"); }
  EmbeddedMode mode{true};
};

TEST_F(KelDBBare, MissingTablesGiveDefaultsAndErrors) {
  TKelDB kelDB(database_->Path(), database_->User(), "", database_->Password());
  // Without Z_CONTROL_VERSION, the revision falls back to -2 and the installation name to empty.
  // Each flag query raises instead, and it raises again on a second call, so no value was cached
  // from the first failure.
  EXPECT_EQ(kelDB.DatabaseRevision(), -2);
  EXPECT_EQ(kelDB.InstalationName(), "");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(ErrorOf([&] { kelDB.DBIsTPV(); }), "No se puede averiguar si se trata de una instalación de TPV.");
  EXPECT_EQ(ErrorOf([&] { kelDB.DBIsSyncClient(); }),
            "No se puede averiguar si se trata de una instalación de cliente de sincronización.");
  EXPECT_EQ(ErrorOf([&] { kelDB.DBIsSyncServer(); }),
            "No se puede averiguar si se trata de una instalación de servidor de sincronización.");
  EXPECT_TRUE(kelDB.UserTableList()->IsEmpty());
}

// Through the loopback server.
class KelDBServer : public KelDBSuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("keldb_srv", "insert into Z_CONTROL_VERSION (NOMBRE) values ('0007_x');\ncommit;\n", true);
  }
};

TEST_F(KelDBServer, RemoteNamesCarryTheirService) {
  // Through a connection string, the attachment uses TCPv4 and local access is not preferred. The
  // host/port:path form is also accepted and kept as the full name.
  TKelDB kelDB(database_->ConnectionString(), database_->User(), "", database_->Password());
  EXPECT_EQ(kelDB.DBFullName(), database_->ConnectionString());
  EXPECT_FALSE(kelDB.ProtocolPreferLocal());
  EXPECT_EQ(Protocol(kelDB.DefaultROQuery()), "TCPv4");
  EXPECT_EQ(kelDB.DatabaseRevision(), 11);

  const QString byPortName = "127.0.0.1/" + QString::number(test::FirebirdServer::Port()) + ":" + database_->Path();
  TKelDB byPort(byPortName, database_->User(), "", database_->Password());
  EXPECT_EQ(byPort.DBFullName(), byPortName);
  EXPECT_TRUE(byPort.IsConnected());
}

// A local name goes through the server on the default service (gds_db) when the client does not
// open local files: the tests' private server listens elsewhere, so only the name is checked here.
TEST_F(KelDBServer, LocalNameThroughTheServerWhenConfigured) {
  EmbeddedMode mode(false);
  // With embedded mode off, a bare local path gets the "localhost/gds_db:" prefix.
  EXPECT_EQ(IBAttachName(database_->Path()), "localhost/gds_db:" + database_->Path());
}

TEST_F(KelDBServer, ServerFactsCachedOnTheObject) {
  // The expected facts are those of a Firebird 3 server on Linux. DBSize equals the file's size on
  // disk. The single connected user is this attachment, listed as NAME=address.
  TKelDB kelDB(database_->ConnectionString(), database_->User(), "", database_->Password());
  EXPECT_EQ(kelDB.DBType(), DBTYPE_FB);
  EXPECT_EQ(kelDB.DBMayorVer(), 3);
  EXPECT_EQ(kelDB.DBSO(), "Linux");
  EXPECT_TRUE(kelDB.DBVersion().startsWith("LI-V3."));
  EXPECT_FALSE(kelDB.DBLocation().isEmpty());
  EXPECT_TRUE(kelDB.SecurityDB().endsWith("/security3.fdb"));
  EXPECT_EQ(kelDB.VetraSecDB(), "");
  EXPECT_EQ(kelDB.DBSize(), QFileInfo(database_->Path()).size());

  ASSERT_EQ(kelDB.DBConnectedUsers()->Count(), 1);
  EXPECT_TRUE(kelDB.DBConnectedUsers()->Strings(0).startsWith("SYSDBA=127.0.0.1"));
  const bool initial = kelDB.DBForcedWrites();
  // Forced writes are toggled and then restored, so the database file ends in its starting
  // setting.
  kelDB.SetDBForcedWrites(!initial);
  EXPECT_EQ(kelDB.DBForcedWrites(), !initial);
  kelDB.SetDBForcedWrites(initial);
  EXPECT_EQ(kelDB.DBForcedWrites(), initial);
}

}  // namespace
}  // namespace ov::test
