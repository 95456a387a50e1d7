// Connection strings, creating and freeing the data-access components, procedure calls and the
// debug log, on real databases.
#include "dbservices/keldbutils.h"

#include <gtest/gtest.h>

#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "test_keldb_support.h"

namespace ov::test {
namespace {

// One expected split of a database name: ParseDBName's answer on locality and the five parts it
// writes back.
struct NameCase {
  QString name;
  bool local;
  QString server, service, folder, file, path;
};

// "x:y" stays local while "ab:c" names host ab; a "/port" after the host becomes the service, else
// "gds_db"; a name without a folder gets "."; in "srv:C:\a/b\c.fdb" the folder ends at the forward
// slash, leaving "b\c.fdb" as the file.
TEST(KelDBParseName, SplitsHostServiceFolderAndFile) {
  const NameCase cases[] = {
      {"x:y", true, "localhost", "gds_db", ".", "x:y", "x:y"},
      {"ab:c", false, "ab", "gds_db", ".", "c", "c"},
      {"srv/3051:/d/x.fdb", false, "srv", "3051", "/d", "x.fdb", "/d/x.fdb"},
      {"x.fdb", true, "localhost", "gds_db", ".", "x.fdb", "x.fdb"},
      {"C:\\data\\x.fdb", true, "localhost", "gds_db", "C:\\data", "x.fdb", "C:\\data\\x.fdb"},
      {"srv:C:\\a/b\\c.fdb", false, "srv", "gds_db", "C:\\a", "b\\c.fdb", "C:\\a/b\\c.fdb"},
  };
  for (const NameCase& c : cases) {
    QString server, service, folder, file, path;
    // The name goes into each failure so a broken case can be told from the others.
    EXPECT_EQ(ParseDBName(c.name, server, service, folder, file, path), c.local) << c.name.toStdString();
    EXPECT_EQ(QStringList({server, service, folder, file, path}),
              QStringList({c.server, c.service, c.folder, c.file, c.path}))
        << c.name.toStdString();
  }
}

// Embedded, a local name passes unchanged and a remote one gets the default service; otherwise a
// local name goes to localhost/gds_db and an explicit port is kept.
TEST(KelDBParseName, AttachNameByClientMode) {
  {
    // The inner block ends before the second setting is made, so that one saves and later restores
    // the test's starting mode.
    EmbeddedMode mode(true);
    EXPECT_EQ(IBAttachName("/data/x.fdb"), "/data/x.fdb");
    EXPECT_EQ(IBAttachName("srv:/db/x.fdb"), "srv/gds_db:/db/x.fdb");
  }
  EmbeddedMode mode(false);
  EXPECT_EQ(IBAttachName("C:\\data\\x.fdb"), "localhost/gds_db:C:\\data\\x.fdb");
  EXPECT_EQ(IBAttachName("srv/3051:/db/x.fdb"), "srv/3051:/db/x.fdb");
}

// The protocol of the statement's own attachment: empty when embedded.
QString AttachmentProtocol(TIBTransaction* transaction) {
  TIBSQL sql;
  sql.SetTransaction(transaction);
  // CURRENT_CONNECTION picks the row of the attachment the transaction runs on.
  sql.SetSQL("select MON$REMOTE_PROTOCOL from MON$ATTACHMENTS where MON$ATTACHMENT_ID = CURRENT_CONNECTION");
  sql.ExecQuery();
  return sql.Fields(0)->AsString();
}

class KelDBUtils : public KelDBSuite {
 protected:
  static void SetUpTestSuite() {
    // P_SUMA lets B default to 10 and returns a text blob, a null varchar and a bigint above 32
    // bits; P_DEFECTO has no outputs and logs its defaulted A; "Proc Mixta" needs quoting.
    CreateDatabase("keldb_utils", R"(
create table T_LOG (N integer, TXT varchar(40));
set term ^;
create procedure P_SUMA (A integer, B integer = 10)
  returns (R integer, T blob sub_type text, N varchar(10), G bigint) as
begin
  R = A + B; T = 'texto largo'; N = null; G = 5000000000; suspend;
end^
create procedure P_DEFECTO (A integer = 7) as begin insert into T_LOG (N) values (:A); end^
create procedure "Proc Mixta" (A integer) returns (R integer) as begin R = -A; suspend; end^
set term ;^
commit;
)");
  }
  // Query and transaction go before the database they were made on; null pointers, as after a
  // failed Create, are accepted.
  void TearDown() override {
    FreeIBObject(query);
    FreeIBObject(tr);
    FreeIBObject(db);
  }
  // Components created on the suite database.
  void Create(bool start, bool readWrite = true) {
    // The last argument picks the isolation: false gives the read-committed words, true the
    // concurrency ones.
    CreateIBObjects(database_->Path(), database_->User(), "", database_->Password(), db, tr, query, start, readWrite,
                    false);
  }
  QVariant Call(const QString& name, const QVariant& in, bool retaining = false) {
    QVariant out;
    ExecuteProcedure(tr, name, in, retaining, out);
    return out;
  }

  TIBDatabase* db = nullptr;
  TIBTransaction* tr = nullptr;
  TIBQuery* query = nullptr;
};

TEST_F(KelDBUtils, CreatesConnectedComponentsWithTheProgramsParameters) {
  EmbeddedMode mode(true);
  Create(false, false);
  ASSERT_TRUE(db && tr && query);
  EXPECT_TRUE(db->Connected());
  EXPECT_EQ(db->DatabaseName(), database_->Path());
  EXPECT_EQ(db->Params().Values("lc_ctype"), "WIN1252");
  EXPECT_EQ(db->DefaultTransaction(), tr);
  EXPECT_EQ(tr->Params().ToQStringList(), (QStringList{"read", "nowait", "rec_version", "read_committed"}));
  EXPECT_FALSE(tr->Active());
  EXPECT_EQ(query->Database(), db);
  EXPECT_EQ(query->Transaction(), tr);
  // No connection data and the three existing objects are reused; identical arguments give false
  // then true, so the result depends on what the first call leaves behind.
  EXPECT_FALSE(CreateIBObjects({}, {}, {}, {}, db, tr, query, true, false, false));
  EXPECT_TRUE(CreateIBObjects({}, {}, {}, {}, db, tr, query, true, false, false));
  EXPECT_EQ(AttachmentProtocol(tr), "");
}

TEST_F(KelDBUtils, ConcurrencyTransactionWords) {
  EmbeddedMode mode(true);
  CreateIBObjects(database_->Path(), database_->User(), "", database_->Password(), db, tr, true, true, true);
  // Read-write drops "read", and the last true gives concurrency instead of read_committed and
  // rec_version.
  EXPECT_EQ(tr->Params().ToQStringList(), (QStringList{"nowait", "concurrency"}));
  EXPECT_TRUE(tr->Active());
}

TEST_F(KelDBUtils, FailedCreationFreesOnlyWhatItCreated) {
  EmbeddedMode mode(true);
  EXPECT_THROW(CreateIBObjects(database_->Path() + ".none", database_->User(), "", database_->Password(), db, tr, query,
                               true, true, false),
               Exception);
  // A failed connection leaves all three pointers null, so TearDown frees nothing.
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(tr, nullptr);
  EXPECT_EQ(query, nullptr);

  db = new TIBDatabase();
  db->SetDatabaseName(database_->Path() + ".none");
  db->SetLoginPrompt(false);
  TIBDatabase* given = db;
  EXPECT_THROW(CreateIBObjects({}, {}, {}, {}, db, tr, query, true, true, false), Exception);
  // A database the caller made survives its failed connection; only the transaction the call would
  // add stays null.
  EXPECT_EQ(db, given);
  EXPECT_EQ(tr, nullptr);
}

TEST_F(KelDBUtils, FreeIBObjectRollsBackAndNulls) {
  EmbeddedMode mode(true);
  Create(true);
  TIBTransaction* other = nullptr;
  CreateIBObjects({}, {}, {}, {}, db, other, true, true, false);
  TIBSQL insert;
  insert.SetTransaction(other);
  insert.SetSQL("insert into T_LOG (N) values (99)");
  insert.ExecQuery();
  // Detached first, so the statement's destruction at the end of the test does not touch the freed
  // transaction.
  insert.SetTransaction(nullptr);
  FreeIBObject(other);
  EXPECT_EQ(other, nullptr);
  TIBQuery* none = nullptr;
  FreeIBObject(none);

  query->SetSQL({"select count(*) from T_LOG where N = 99"});
  query->Open();
  // Zero shows the uncommitted insert was rolled back when its transaction was freed.
  EXPECT_EQ(query->Fields()[0]->AsInteger(), 0);
  FreeIBObject(query);
  EXPECT_EQ(query, nullptr);
}

TEST_F(KelDBUtils, ProcedureDefaultsOutputsAndCounts) {
  EmbeddedMode mode(true);
  Create(false);
  // One input: B takes its default, so R = 5 + 10 = 15.
  const QVariantList out = Call("P_SUMA", QVariantList{5}).toList();
  ASSERT_EQ(out.size(), 4);
  EXPECT_EQ(out[0].toInt(), 15);
  EXPECT_EQ(out[1], QVariant(QString("texto largo")));
  EXPECT_FALSE(out[2].isValid());
  EXPECT_EQ(out[3].toLongLong(), 5000000000LL);
  // Lower case finds the unquoted name; with B = 1, R = 5 + 1 = 6.
  EXPECT_EQ(Call("p_suma", QVariantList{5, 1}).toList()[0].toInt(), 6);
  EXPECT_EQ(Call("\"Proc Mixta\"", QVariantList{3}).toList()[0].toInt(), -3);
  EXPECT_FALSE(tr->Active());

  const QString countError = "Número de parámetros de entrada está mal";
  // Rejected: no input, a bare value outside a list, a list holding one nested list, three values
  // for two parameters.
  for (const QVariant& in :
       {QVariant(), QVariant(5), QVariant(QVariantList{QVariantList{1, 2}}), QVariant(QVariantList{1, 2, 3})})
    EXPECT_EQ(ErrorOf([&] { Call("P_SUMA", in); }), countError);
  EXPECT_FALSE(tr->Active());
}

TEST_F(KelDBUtils, ProcedureWithoutValuesAndRetainingCommit) {
  EmbeddedMode mode(true);
  Create(true);
  // No inputs and no outputs give an invalid result; retaining keeps the transaction active.
  EXPECT_FALSE(Call("P_DEFECTO", QVariant(), true).isValid());
  EXPECT_TRUE(tr->Active());
  tr->Rollback();  // the commit retaining already kept the row

  query->SetSQL({"select count(*) from T_LOG where N = 7"});
  query->Open();
  EXPECT_EQ(query->Fields()[0]->AsInteger(), 1);
}

TEST_F(KelDBUtils, DebugRowsAreTruncatedAndCommitted) {
  EmbeddedMode mode(true);
  Create(false);
  RegistrarDepuracion("O", "T", nullptr);
  // 70 and 300 characters, cut below to 60 and 255.
  RegistrarDepuracion(QString(70, 'o'), QString(300, 't'), tr);
  EXPECT_FALSE(tr->Active());
  query->SetSQL({"select OBJETO, TEXTO, USUARIO from Z_DEPURACION"});
  query->Open();
  ASSERT_FALSE(query->Eof());
  EXPECT_EQ(query->FieldByName("OBJETO")->AsString(), QString(60, 'o'));
  EXPECT_EQ(query->FieldByName("TEXTO")->AsString(), QString(255, 't'));
  EXPECT_EQ(query->FieldByName("USUARIO")->AsString(), "SYSDBA");
}

}  // namespace
}  // namespace ov::test
