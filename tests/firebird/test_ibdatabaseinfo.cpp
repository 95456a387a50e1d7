// Database information on real databases: dialect, page size, allocation and attached users.
#include "fbtestfixture.h"
#include "firebird/ibdatabaseinfo.h"

namespace ov {
namespace {

using test::ClientError;
using test::OpenDatabase;
using test::TestDatabase;

// A second login created by the suite's script and dropped at teardown. The name comes from
// ProcessUserName and is used both in the SQL and in the expected user list.
const QString kOtherUser = TestDatabase::ProcessUserName("OVINFO");

class IBDatabaseInfoTest : public test::SuiteDatabase {
 protected:
  // The database runs behind a server so that the second user can log in.
  static void SetUpTestSuite() {
    CreateDatabase("ibinfo", "create or alter user " + kOtherUser + " password 'ovinfo-pw';\ncommit;\n",
                   {.contents = test::DatabaseContents::Nothing, .server = true});
  }
  // The user is dropped before the base teardown runs.
  static void TearDownTestSuite() {
    database_->DropUser(kOtherUser);
    SuiteDatabase::TearDownTestSuite();
  }
};

// The same info object pointed at a dialect-1 database reports 1, so each value is read from
// whichever database is currently set.
TEST_F(IBDatabaseInfoTest, PageSizeAllocationAndDialect) {
  auto database = OpenDatabase(*database_);
  TIBDatabaseInfo info;
  info.SetDatabase(database.get());
  EXPECT_EQ(info.PageSize(), 8192);
  EXPECT_GT(info.Allocation(), 0);
  EXPECT_EQ(info.DBSQLDialect(), 3);

  auto dialect1 = TestDatabase::Create("ibinfo1", {.contents = test::DatabaseContents::Nothing, .dialect = 1});
  auto database1 = OpenDatabase(*dialect1);
  info.SetDatabase(database1.get());
  EXPECT_EQ(info.DBSQLDialect(), 1);
}

// There are three attachments: two as SYSDBA and one as the second user. UserNames lists one name
// per attachment and is sorted before comparing. Each call refills and returns the same list, so
// after the other user detaches, names already shows only the two SYSDBA entries.
TEST_F(IBDatabaseInfoTest, UserNamesListsEveryAttachment) {
  auto first = OpenDatabase(*database_);
  auto second = OpenDatabase(*database_);
  TIBDatabase other;
  other.SetDatabaseName(database_->ConnectionString());
  other.Params().Assign({"user_name=" + kOtherUser, "password=ovinfo-pw"});
  other.SetLoginPrompt(false);
  other.SetConnected(true);
  TIBDatabaseInfo info;
  info.SetDatabase(first.get());
  TStringList& names = info.UserNames();
  QStringList sorted = names.ToQStringList();
  sorted.sort();
  EXPECT_EQ(sorted, QStringList({kOtherUser, "SYSDBA", "SYSDBA"}));
  other.SetConnected(false);
  TStringList& again = info.UserNames();
  EXPECT_EQ(&again, &names);
  EXPECT_EQ(again.ToQStringList(), QStringList({"SYSDBA", "SYSDBA"}));
}

// With no database, calls fail with code 24. With a closed one, PageSize throws an
// EIBInterBaseError. When closed is destroyed, info's Database() is cleared and the code 24 error
// comes back.
TEST_F(IBDatabaseInfoTest, WithoutAnAttachedDatabase) {
  TIBDatabaseInfo info;
  EXPECT_EQ(ClientError([&] { info.PageSize(); }), std::make_pair(24, QString("Database not assigned")));
  {
    TIBDatabase closed;
    info.SetDatabase(&closed);
    EXPECT_THROW(info.PageSize(), EIBInterBaseError);
  }
  EXPECT_EQ(info.Database(), nullptr);  // cleared when the database was freed
  EXPECT_EQ(ClientError([&] { info.UserNames(); }).first, 24);
}

}  // namespace
}  // namespace ov
