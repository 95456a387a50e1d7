// The buffered dataset's failure paths: linked controls that raise while controls are enabled
// again, writes and reverts without a record, and fetch errors under a filter.
#include <gtest/gtest.h>

#include "firebird/ibcustomdataset.h"
#include "firebird/ibtable.h"
#include "platform/fields.h"
#include "raisinglink.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::ErrorOf;
using test::RaisingLink;

// ITEMS is filled once for the suite and no SetUp resets it, so each test either only reads it or
// keeps its changes in the cache.
class IBGuardedTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibguarded", R"(
create table ITEMS (ID integer not null primary key, NAME varchar(20));
insert into ITEMS values (1, 'uno');
insert into ITEMS values (2, 'dos');
insert into ITEMS values (3, 'tres');
insert into ITEMS values (4, 'cuatro');
commit;
)");
  }
  TIBDataSet* DataSet(const QString& select) {
    auto* ds = Attached<TIBDataSet>();
    ds->SetSelectSQL({select});
    return ds;
  }
  // A dataset in cached updates whose changes stay in the cache.
  TIBDataSet* Cached(const QString& select) {
    TIBDataSet* ds = DataSet(select);
    ds->SetInsertSQL({"insert into ITEMS (ID, NAME) values (:ID, :NAME)"});
    ds->SetDeleteSQL({"delete from ITEMS where ID = :OLD_ID"});
    ds->SetCachedUpdates(true);
    // Any update that reaches the applying step is answered with uaApplied by this handler.
    ds->OnUpdateRecord = [](TDataSet*, TUpdateKind, TIBUpdateAction& action) { action = uaApplied; };
    return ds;
  }
  // Runs fn; the error it raises must reach here once, and the controls end enabled.
  void ExpectRaisedOnceAndEnabled(TDataSet* ds, const std::function<void()>& fn) {
    // The link exists only while fn runs. ErrorOf must return the link's error, and
    // ControlsDisabled being false shows the controls were enabled again despite the raise. The
    // link may raise more than once.
    RaisingLink link(Source(ds));
    EXPECT_EQ(ErrorOf(fn), "detail failed");
    EXPECT_GE(link.raised, 1);
    EXPECT_FALSE(ds->ControlsDisabled());
  }
};

TEST_F(IBGuardedTest, CancelUpdatesWithALinkThatRaises) {
  TIBDataSet* ds = Cached("select ID, NAME from ITEMS order by ID");
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(9);
  // The posted append leaves a pending insert, so CancelUpdates has something to undo while the
  // link raises.
  ds->Post();
  ExpectRaisedOnceAndEnabled(ds, [&] { ds->CancelUpdates(); });
}

TEST_F(IBGuardedTest, TableRefreshAndLocateWithALinkThatRaises) {
  auto* table = Attached<TIBTable>();
  table->SetTableName("ITEMS");
  table->Open();
  // Moving off the first record gives Refresh and Locate a position to restore.
  table->Next();
  ExpectRaisedOnceAndEnabled(table, [&] { table->Refresh(); });
  ExpectRaisedOnceAndEnabled(table, [&] { table->Locate("ID", 3, {}); });
  // Locate is checked both when the value is found and when it is not, and Lookup is checked as
  // well.
  ExpectRaisedOnceAndEnabled(table, [&] { table->Locate("ID", 99, {}); });
  ExpectRaisedOnceAndEnabled(table, [&] { table->Lookup("ID", 4, "NAME"); });
}

TEST_F(IBGuardedTest, CalculatedFieldWithoutARecordRaises) {
  // The condition matches no row, so once the dataset is open it is empty.
  TIBDataSet* ds = DataSet("select ID from ITEMS where ID < 0");
  // The persistent fields are declared before Open: ID as a data field and CALC as a calculated
  // one.
  auto* id = new TIntegerField(ds);
  id->SetFieldName("ID");
  id->SetDataSet(ds);
  auto* calc = new TIntegerField(ds);
  calc->SetFieldName("CALC");
  calc->SetFieldKind(fkCalculated);
  calc->SetDataSet(ds);
  EXPECT_EQ(ErrorOf([&] { calc->SetAsInteger(1); }), "Cannot perform this operation on a closed dataset");
  ds->Open();
  // Being open is not enough; a calculated value needs a current record.
  EXPECT_EQ(ErrorOf([&] { calc->SetAsInteger(1); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(IBGuardedTest, RevertRecordOnAnEmptyDataSetWithPendingUpdatesRaises) {
  TIBDataSet* ds = Cached("select ID, NAME from ITEMS where ID < 0");
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  // Deleting the cached insert leaves the dataset empty while updates are still pending.
  ds->Delete();
  ASSERT_TRUE(ds->IsEmpty());
  ASSERT_TRUE(ds->UpdatesPending());
  EXPECT_EQ(ErrorOf([&] { ds->RevertRecord(); }), "Cannot perform this operation on an empty dataset");
}

TEST_F(IBGuardedTest, FetchErrorUnderAFilterLeavesTheDataSetBrowsing) {
  // 1/(ID-3) divides by zero on the row with ID 3, the third row in ID order.
  TIBDataSet* ds = DataSet("select ID, 1/(ID-3) as Q from ITEMS order by ID");
  // A filter that accepts every row makes each fetch go through the filtered path.
  ds->OnFilterRecord = [](TDataSet*, bool& accept) { accept = true; };
  ds->SetFiltered(true);
  ds->Open();
  QString error = "(no error)";
  // At most four Next calls are made, stopping at the first error: rows 1 and 2 fetch, and
  // fetching row 3 raises.
  for (int i = 0; i < 4 && error == "(no error)"; ++i) error = ErrorOf([&] { ds->Next(); });
  EXPECT_TRUE(error.contains("divide by zero")) << qPrintable(error);
  EXPECT_EQ(ds->State(), dsBrowse);
  // The dataset stays on the last row that fetched, ID 2.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
}

}  // namespace
}  // namespace ov
