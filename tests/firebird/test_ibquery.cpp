// The query dataset on a real database: named parameters, changes of the statement, execution
// without a cursor, master values and the transaction a call starts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "firebird/ibquery.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::ErrorOf;

// Counts the calls of QueryChanged.
class CountingQuery : public TIBQuery {
 public:
  using TIBQuery::TIBQuery;
  // Counts each call, then runs the base version so the query still reacts to the change.
  void QueryChanged(TStringList* sender) override {
    ++changes;
    TIBQuery::QueryChanged(sender);
  }
  int changes = 0;
};

class IBQueryTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibquery", R"(
create table MASTERS (ID bigint not null primary key, NAME varchar(20));
create table DETAILS (ID integer not null primary key, MASTER_ID bigint, NAME varchar(20), AT_DAY date);
commit;
)");
  }

  // Every test starts from the same two masters and three details, committed. The master IDs, such
  // as 3000000001, are above the 32-bit integer limit of 2147483647, so they need the bigint path.
  void SetUp() override {
    test::IBDataSetFixture::SetUp();
    Execute("delete from DETAILS");
    Execute("delete from MASTERS");
    Execute("insert into MASTERS values (3000000001, 'Uno')");
    Execute("insert into MASTERS values (3000000002, 'Dos')");
    Execute("insert into DETAILS values (1, 3000000001, 'a', '2024-01-01')");
    Execute("insert into DETAILS values (2, 3000000001, 'b', '2024-01-02')");
    Execute("insert into DETAILS values (3, 3000000002, 'c', '2024-01-03')");
    CommitAndRestart();
  }

  // An empty sql leaves the statement unset, which ErrorsCarryTheirMessages relies on.
  CountingQuery* Query(const QString& sql) {
    CountingQuery* query = Attached<CountingQuery>();
    if (!sql.isEmpty()) query->SetSQL({sql});
    return query;
  }
};

TEST_F(IBQueryTest, ParametersByNameReachEveryMarkerAndReExecute) {
  CountingQuery* query = Query("select ID from DETAILS where (ID = :X or ID = :X + 1) and MASTER_ID = :Y order by ID");
  // There are three markers but two names, so X, used twice, counts once.
  ASSERT_EQ(query->ParamCount(), 2);
  query->ParamByName("X")->SetAsInteger(1);
  // Parameter names match regardless of case, so "y" finds :Y.
  query->ParamByName("y")->SetAsLargeInt(3000000001);
  query->Open();
  // X = 1 selects IDs 1 or 2, and both belong to master 3000000001.
  EXPECT_EQ(Ids(query), QList<int>({1, 2}));
  query->Close();
  query->ParamByName("X")->SetAsInteger(2);
  query->Open();
  // X = 2 selects IDs 2 or 3, but ID 3 belongs to master 3000000002, so only 2 is left.
  EXPECT_EQ(Ids(query), QList<int>({2}));
  query->Close();
  query->ParamByName("Y")->Clear();  // a null parameter is copied as null
  query->Open();
  // A comparison with null matches no row, so the result set is empty.
  EXPECT_TRUE(query->IsEmpty());
}

TEST_F(IBQueryTest, ChangedStatementKeepsTheValuesOfSurvivingNames) {
  CountingQuery* query = Query("select ID from DETAILS where ID = :A");
  query->ParamByName("A")->SetAsInteger(3);
  query->Open();
  const int changes = query->changes;
  // Setting the same text again is not a change: the query stays open and QueryChanged is not
  // called.
  query->SetSQL({"select ID from DETAILS where ID = :A"});
  EXPECT_TRUE(query->Active());
  EXPECT_EQ(query->changes, changes);

  // New text closes and unprepares the query and calls QueryChanged once. A keeps its value of 3,
  // and B is created unbound.
  query->SetSQL({"select ID from DETAILS where ID = :A or ID = :B"});
  EXPECT_FALSE(query->Active());
  EXPECT_FALSE(query->Prepared());
  EXPECT_EQ(query->changes, changes + 1);
  EXPECT_EQ(query->ParamByName("A")->AsInteger(), 3);
  EXPECT_FALSE(query->ParamByName("B")->Bound());
  EXPECT_EQ(query->SelectSQL(), QStringList({"select ID from DETAILS where ID = :A or ID = :B"}));
  EXPECT_EQ(query->ParsedText().trimmed(), "select ID from DETAILS where ID = ? or ID = ?");
  query->Open();
  EXPECT_EQ(Ids(query), QList<int>({3}));
}

TEST_F(IBQueryTest, ExecSQLRunsWithParametersAndEndsTheTransactionItStarted) {
  // The fixture's transaction is ended first, so ExecSQL has to start one of its own.
  tr.Commit();
  CountingQuery* query = Query("insert into DETAILS (ID, NAME, AT_DAY, MASTER_ID) values (:ID, :NAME, :DAY, :M)");
  query->ParamByName("ID")->SetAsInteger(10);
  query->ParamByName("NAME")->SetAsString("ñandú");
  query->ParamByName("DAY")->SetAsDate(EncodeDate(2024, 5, 6));
  query->ParamByName("M")->SetAsLargeInt(3000000002);
  query->ExecSQL();
  EXPECT_FALSE(tr.Active());
  EXPECT_EQ(query->RowsAffected(), -1);                         // the transaction's end unprepared it
  // The second insert fails, and the transaction it started still ends after the failure.
  EXPECT_NE(ErrorOf([&] { query->ExecSQL(); }), "(no error)");  // the key exists already
  EXPECT_FALSE(tr.Active());

  tr.StartTransaction();
  EXPECT_EQ(Value("select count(*) from DETAILS where ID = 10 and NAME = 'ñandú' and AT_DAY = '2024-05-06' "
                  "and MASTER_ID = 3000000002")
                ->AsLong(),
            1);
  CountingQuery* update = Query("update DETAILS set NAME = 'z' where MASTER_ID = :M");
  update->ParamByName("M")->SetAsLargeInt(3000000001);
  update->ExecSQL();
  // Details 1 and 2 belong to master 3000000001, so two rows change.
  EXPECT_EQ(update->RowsAffected(), 2);
}

TEST_F(IBQueryTest, DetailTakesUnboundParametersFromABigintMaster) {
  CountingQuery* master = Query("select ID, NAME from MASTERS order by ID");
  CountingQuery* detail = Query("select ID from DETAILS where MASTER_ID = :ID and NAME <> :SKIP order by ID");
  detail->ParamByName("SKIP")->SetAsString("b");  // no master field of that name: kept
  detail->SetDataSource(Source(master));
  master->Open();
  detail->Open();
  // The first master is 3000000001, with details 1 and 2. Leaving out NAME 'b' leaves {1}.
  EXPECT_EQ(Ids(detail), QList<int>({1}));
  // ID takes the master's value at execution, but the parameter itself stays unbound.
  EXPECT_FALSE(detail->ParamByName("ID")->Bound());
  master->Next();
  // Moving the master to 3000000002 reopens the detail with ID 3.
  EXPECT_EQ(Ids(detail), QList<int>({3}));
  EXPECT_EQ(detail->ParamByName("SKIP")->AsString(), "b");
  // The detail already takes its values from the master, so linking them the other way would make
  // a cycle.
  EXPECT_EQ(ErrorOf([&] { master->SetDataSource(Source(detail)); }), "Circular references not permitted");
}

TEST_F(IBQueryTest, FilteredReopensOnlyWhenItChanges) {
  CountingQuery* query = Query("select ID from DETAILS order by ID");
  int opens = 0;
  query->AfterOpen = [&](TDataSet*) { ++opens; };
  query->Open();
  // The dataset is already unfiltered, so setting false again does not reopen it.
  query->SetFiltered(false);
  EXPECT_EQ(opens, 1);
  query->OnFilterRecord = [](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->AsInteger() != 2; };
  // Turning the filter on reopens the dataset, and the handler then leaves out ID 2.
  query->SetFiltered(true);
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(Ids(query), QList<int>({1, 3}));
}

TEST_F(IBQueryTest, ErrorsCarryTheirMessages) {
  CountingQuery* query = Query(QString());
  EXPECT_EQ(ErrorOf([&] { query->Prepare(); }), "Empty SQL Statement");
  EXPECT_EQ(ErrorOf([&] { query->ExecSQL(); }), "Empty SQL Statement");
  query->SetSQL({"select ID from DETAILS where ID = :ID"});
  query->Open();
  // A query cannot be unprepared while it is open, so Close has to come first.
  EXPECT_EQ(ErrorOf([&] { query->Unprepare(); }), "Dataset open");
  query->Close();
  query->ParamByName("ID")->SetDataType(ftFixedChar);
  query->ParamByName("ID")->SetValue("1");
  // A parameter of type ftFixedChar makes Open fail.
  EXPECT_EQ(ErrorOf([&] { query->Open(); }), "Unsupported feature");
  TDataSource empty;
  CountingQuery* detail = Query("select ID from DETAILS where ID = :ID");
  // A data source with no dataset cannot supply ID, so the parameter is reported as unset.
  detail->SetDataSource(&empty);
  EXPECT_EQ(ErrorOf([&] { detail->Open(); }), "Required Param value not set");
  detail->SetDataSource(nullptr);
}

}  // namespace
}  // namespace ov
