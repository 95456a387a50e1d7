// The table dataset on a real database: catalogue columns and indexes, generated statements,
// ordering, the server filter, the master link, refreshing and editing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "firebird/ibintf.h"
#include "firebird/ibtable.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::ErrorOf;

// The schema covers the cases the table dataset handles: a computed column, a descending index, a
// two-column key, a keyless table whose first column is a blob, a bigint master key, columns that
// all have defaults, and single-table and joined views.
class IBTableTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibtable", R"(
create table ITEMS (ID integer not null primary key, NAME varchar(20), NOTE blob sub_type 1,
  PRICE numeric(18,2), TOTAL computed by (PRICE * 2), MASTER_ID bigint);
create index IDX_ITEMS_NAME on ITEMS (NAME);
create descending index IDX_ITEMS_PRICE on ITEMS (PRICE);
create index IDX_ITEMS_MASTER on ITEMS (MASTER_ID);
create table PAIRS (A integer not null, B integer not null, N varchar(10), primary key (A, B));
create table LOOSE (PIC blob, ID integer, NAME varchar(10));
create table MASTERS (ID bigint not null primary key, NAME varchar(20));
create table TAGS (ID integer default 0 not null, N varchar(10) default 'x');
create view ITEM_NAMES as select ID, NAME from ITEMS;
create view ITEM_MASTERS as select I.ID, M.NAME from ITEMS I join MASTERS M on M.ID = I.MASTER_ID;
commit;
)");
  }

  void SetUp() override {
    test::IBDataSetFixture::SetUp();
    // Every table is emptied and refilled, so that no test sees another's rows. The MASTERS keys
    // are above 2147483647, so a link that carried them as 32-bit integers would fail.
    for (const char* table : {"ITEMS", "PAIRS", "LOOSE", "MASTERS", "TAGS"}) Execute(QString("delete from ") + table);
    Execute("insert into MASTERS values (3000000001, 'Uno')");
    Execute("insert into MASTERS values (3000000002, 'Dos')");
    Execute("insert into ITEMS (ID, NAME, PRICE, MASTER_ID) values (1, 'Pera', 30, 3000000001)");
    Execute("insert into ITEMS (ID, NAME, PRICE, MASTER_ID) values (2, 'Manzana', 10, 3000000001)");
    Execute("insert into ITEMS (ID, NAME, PRICE, MASTER_ID) values (3, 'Kiwi', 20, 3000000002)");
    // PAIRS rows go in against key order, so a sorted read shows up as 1, 2 rather than 2, 1.
    Execute("insert into PAIRS values (2, 1, 'b')");
    Execute("insert into PAIRS values (1, 2, 'a')");
    CommitAndRestart();
  }

  TIBTable* Table(const QString& name) {
    TIBTable* table = Attached<TIBTable>();
    table->SetTableName(name);
    return table;
  }
};

TEST_F(IBTableTest, GeneratesStatementsKeyedByTheDatabaseKey) {
  TIBTable* items = Table("ITEMS");
  items->Open();
  // The select adds RDB$DB_KEY under the alias IB_INTERNAL_DBKEY. Refresh, modify and delete all
  // find their row through that parameter.
  const QString all = R"(select "ITEMS".*, RDB$DB_KEY as IB_INTERNAL_DBKEY from "ITEMS")";
  // The second part of the select is the ordering, taken from the primary key ID.
  EXPECT_EQ(items->SelectSQL(), QStringList({all, R"( order by "ID")"}));
  EXPECT_EQ(items->RefreshSQL(), QStringList({all + " where RDB$DB_KEY = :IB_INTERNAL_DBKEY"}));
  // The insert and the update list five columns. The computed TOTAL is left out because the server
  // fills it.
  EXPECT_EQ(items->InsertSQL(),
            QStringList({R"(insert into "ITEMS" ("ID", "NAME", "NOTE", "PRICE", "MASTER_ID") values )"
                         R"((:"ID", :"NAME", :"NOTE", :"PRICE", :"MASTER_ID"))"}));
  EXPECT_EQ(items->ModifySQL(),
            QStringList({R"(update "ITEMS" set "ID" = :"ID", "NAME" = :"NAME", "NOTE" = :"NOTE", "PRICE" = :"PRICE", )"
                         R"("MASTER_ID" = :"MASTER_ID" where RDB$DB_KEY = :IB_INTERNAL_DBKEY)"}));
  EXPECT_EQ(items->DeleteSQL(), QStringList({R"(delete from "ITEMS" where RDB$DB_KEY = :IB_INTERNAL_DBKEY)"}));
  EXPECT_EQ(items->PrimaryIndexFields(), "ID");
  EXPECT_FALSE(items->StatementsStale());
  EXPECT_EQ(Ids(items), QList<int>({1, 2, 3}));
  EXPECT_FALSE(items->GetDBKeyHex().toString().isEmpty());
  items->Close();
  // Once the table closes, its generated statements count as stale and are built again at the next
  // Open.
  EXPECT_TRUE(items->StatementsStale());
}

TEST_F(IBTableTest, ReadsColumnsAndIndexesFromTheCatalogue) {
  TIBTable* items = Table("ITEMS");
  items->InitFieldDefs();
  const TFieldDefs& defs = items->FieldDefs();
  // The six definitions include the computed TOTAL, in catalogue order.
  ASSERT_EQ(defs.Count(), 6);
  EXPECT_EQ(defs[0]->DataType(), ftInteger);
  EXPECT_TRUE(defs[0]->Required());
  EXPECT_EQ(defs[1]->DataType(), ftString);
  EXPECT_EQ(defs[1]->Size(), 20);
  EXPECT_EQ(defs[2]->DataType(), ftMemo);
  EXPECT_EQ(defs[3]->DataType(), ftBCD);
  EXPECT_EQ(defs[3]->Precision(), 18);
  // The computed column is marked read-only and internally calculated, which matches its absence
  // from the insert and update.
  EXPECT_EQ(defs[4]->Attributes(), unsigned(faReadonly));
  EXPECT_TRUE(defs[4]->InternalCalcField());
  EXPECT_EQ(defs[5]->DataType(), ftLargeint);

  TIBTable* pairs = Table("PAIRS");
  pairs->UpdateIndexDefs();
  ASSERT_EQ(pairs->IndexDefs().Count(), 1);  // the key's second segment is no index of its own
  EXPECT_EQ(pairs->IndexDefs()[0]->Fields(), "A;B");
  EXPECT_EQ(pairs->IndexDefs()[0]->Options(), unsigned(ixPrimary | ixUnique));
  EXPECT_EQ(pairs->PrimaryIndexFields(), "A;B");
  pairs->Open();
  EXPECT_EQ(pairs->SelectSQL().last(), R"( order by "A", "B")");
  // The generated "order by A, B" puts row (1, 2) ahead of (2, 1), though the rows went in the
  // other way round.
  EXPECT_EQ(Ids(pairs, "A"), QList<int>({1, 2}));

  items->UpdateIndexDefs();
  TIndexDef* descending = items->IndexDefs().Find("IDX_ITEMS_PRICE");
  // Only ixDescending is set, and DescFields names PRICE.
  EXPECT_EQ(descending->Options(), unsigned(ixDescending));
  EXPECT_EQ(descending->DescFields(), "PRICE");
}

// The catalogue of a table is read once per connection: another dataset on the table runs its
// select only, until the connection's cache is emptied.
TEST_F(IBTableTest, TheCatalogueOfATableIsReadOncePerConnection) {
  // The lambda opens a fresh PAIRS table and answers how many statements the connection executed
  // meanwhile: the catalogue reads plus the select.
  const auto executed = [this] {
    const quint64 before = IBStatementCounts().Executed;
    TIBTable* pairs = Table("PAIRS");
    pairs->Open();
    EXPECT_EQ(pairs->PrimaryIndexFields(), "A;B");
    EXPECT_EQ(Ids(pairs, "A"), QList<int>({1, 2}));
    EXPECT_TRUE(pairs->CanModify());
    return IBStatementCounts().Executed - before;
  };
  const quint64 first = executed();
  EXPECT_GT(first, 1u);
  EXPECT_EQ(executed(), 1u);
  // Emptying the cache makes the next open read the catalogue again, so it costs as many
  // statements as the first.
  db.Cache().Vaciar();
  EXPECT_EQ(executed(), first);
}

TEST_F(IBTableTest, OrderingSwitchesKeepTheCurrentRecord) {
  TIBTable* items = Table("ITEMS");
  items->Open();
  // The record is placed on ID 3 first, so the assertion after the switch shows that re-ordering
  // kept it.
  items->Locate("ID", 3, 0);
  items->SetIndexFieldNames("NAME");
  EXPECT_EQ(items->IndexFieldNames(), "NAME");
  EXPECT_EQ(items->SelectSQL().last(), R"( order by "NAME")");
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 3);
  // By NAME: Kiwi (3), Manzana (2), Pera (1).
  EXPECT_EQ(Ids(items), QList<int>({3, 2, 1}));

  // Choosing an index by name clears IndexFieldNames. The rows then come as 2, 3, 1, the ones with
  // prices 10, 20 and 30.
  items->SetIndexName("IDX_ITEMS_PRICE");
  EXPECT_EQ(items->IndexFieldNames(), "");
  EXPECT_EQ(Ids(items), QList<int>({2, 3, 1}));

  // Clearing the field names also clears the index name, and the order falls back to the primary
  // key.
  items->SetIndexFieldNames("");
  EXPECT_EQ(items->IndexName(), "");
  EXPECT_EQ(items->IndexFieldNames(), "");
  EXPECT_EQ(Ids(items), QList<int>({1, 2, 3}));
  items->Close();
  // Without a default index, the select is built with no ordering part.
  items->SetDefaultIndex(false);
  items->Open();
  EXPECT_EQ(items->SelectSQL().size(), 1);
}

TEST_F(IBTableTest, FilterGoesToTheServerWithTheMasterLines) {
  TIBTable* items = Table("ITEMS");
  items->SetFilter("PRICE > 15");
  items->Open();
  EXPECT_EQ(items->SelectSQL().size(), 2);  // not filtered: the text is only stored
  items->Locate("ID", 3, 0);
  // Turning filtering on moves the stored text into the select as a where clause and re-reads the
  // rows.
  items->SetFiltered(true);
  EXPECT_EQ(items->SelectSQL()[1], " where PRICE > 15");
  // PRICE > 15 keeps rows 1 (30) and 3 (20).
  EXPECT_EQ(Ids(items), QList<int>({1, 3}));
  items->SetFilter("PRICE < 15");
  // While filtered, a new filter text is applied at once: only row 2 (10) is below 15.
  EXPECT_EQ(Ids(items), QList<int>({2}));
  items->Close();

  TIBTable* masters = Table("MASTERS");
  masters->Open();
  items->SetMasterSource(Source(masters));
  items->SetMasterFields("ID");
  items->SetIndexFieldNames("MASTER_ID");
  items->SetFilter("PRICE > 5");
  items->Open();
  // With a master link, the filter comes first, then " AND ", then the link condition with the
  // master's ID as a parameter, then the ordering.
  EXPECT_EQ(items->SelectSQL().mid(1),
            QStringList({" where PRICE > 5", " AND ", R"("MASTER_ID" = :"ID")", R"( order by "MASTER_ID")"}));
  // Case-insensitive filtering raises instead of being applied.
  EXPECT_EQ(ErrorOf([&] { items->SetFilterOptions(foCaseInsensitive); }), "Unsupported feature");
}

TEST_F(IBTableTest, DetailFollowsABigintMasterAndTakesItsKeyOnInsert) {
  TIBTable* masters = Table("MASTERS");
  TIBTable* items = Table("ITEMS");
  items->SetMasterSource(Source(masters));
  items->SetMasterFields("ID");
  // The index field MASTER_ID is the detail field that pairs with the master field ID.
  items->SetIndexFieldNames("MASTER_ID");
  masters->Open();
  items->Open();
  QList<TField*> masterFields, detailFields;
  items->GetDetailLinkFields(masterFields, detailFields);
  EXPECT_EQ(masterFields, QList<TField*>({masters->FieldByName("ID")}));
  EXPECT_EQ(detailFields, QList<TField*>({items->FieldByName("MASTER_ID")}));
  // Rows 1 and 2 share a MASTER_ID, so "order by MASTER_ID" leaves their order open. The test
  // sorts before comparing.
  QList<int> first = Ids(items);
  std::sort(first.begin(), first.end());
  EXPECT_EQ(first, QList<int>({1, 2}));
  masters->Next();
  // The second master, 3000000002, has only item 3.
  EXPECT_EQ(Ids(items), QList<int>({3}));
  items->Insert();
  items->FieldByName("ID")->SetAsInteger(4);
  // Insert copies the current master's key into MASTER_ID before Post. A value above the 32-bit
  // range shows the copy keeps the full bigint.
  EXPECT_EQ(items->FieldByName("MASTER_ID")->AsLargeInt(), 3000000002);
  items->Post();
  EXPECT_EQ(Value("select MASTER_ID from ITEMS where ID = 4")->AsInt64(), 3000000002);
  EXPECT_EQ(Ids(items), QList<int>({3, 4}));
  masters->Prior();
  // Back on the first master, its two original items show again.
  EXPECT_EQ(Ids(items).size(), 2);
  // Making the master depend on its own detail would close a loop, so it raises.
  EXPECT_EQ(ErrorOf([&] { masters->SetMasterSource(Source(items)); }), "Circular DataLink Reference");
}

TEST_F(IBTableTest, InsertsEditsAndDeletesReachTheDatabase) {
  TIBTable* items = Table("ITEMS");
  items->Open();
  items->Insert();
  items->FieldByName("ID")->SetAsInteger(7);
  items->FieldByName("NAME")->SetAsString("Limón");
  items->FieldByName("PRICE")->SetAsFloat(2.5);
  items->Post();
  EXPECT_EQ(items->FieldByName("TOTAL")->AsFloat(), 5.0);  // re-read through the primary key
  // The posted row has a database key, so the Edit that follows can find it on the server.
  EXPECT_FALSE(items->GetDBKeyHex().toString().isEmpty());
  items->Edit();
  items->FieldByName("NAME")->SetAsString("Lima");
  items->Post();
  EXPECT_EQ(Value("select NAME from ITEMS where ID = 7")->AsString(), "Lima");
  items->Locate("ID", 2, 0);
  items->Delete();
  // Four rows less the deleted ID 2 leaves three.
  EXPECT_EQ(Value("select count(*) from ITEMS")->AsLong(), 3);
  EXPECT_EQ(Ids(items), QList<int>({1, 3, 7}));
}

TEST_F(IBTableTest, RowsWithoutKeysRefreshThroughAllFields) {
  TIBTable* loose = Table("LOOSE");
  loose->Open();
  loose->Insert();
  loose->FieldByName("ID")->SetAsInteger(1);
  loose->FieldByName("NAME")->SetAsString("uno");
  loose->Post();  // plain columns: the row is re-read by its values, blob column first
  // Even without a key or primary index, the new row gets its database key.
  EXPECT_FALSE(loose->GetDBKeyHex().toString().isEmpty());
  loose->Edit();
  loose->FieldByName("NAME")->SetAsString("one");
  loose->Post();
  EXPECT_EQ(Value("select NAME from LOOSE")->AsString(), "one");
}

// Every column has a default, so posting re-reads nothing by itself: the new row must still get
// its database key, or its later edit and delete would reach no row.
TEST_F(IBTableTest, NewRowOfDefaultedColumnsIsEditedAndDeletedOnTheServer) {
  TIBTable* tags = Table("TAGS");
  tags->Open();
  tags->Append();
  tags->FieldByName("ID")->SetAsInteger(5);
  tags->FieldByName("N")->SetAsString("cinco");
  tags->Post();
  tags->Edit();
  tags->FieldByName("N")->SetAsString("five");
  tags->Post();
  // The edit reached the server row, which shows that Post gave the new row its key.
  EXPECT_EQ(Value("select N from TAGS where ID = 5")->AsString(), "five");
  tags->Delete();
  EXPECT_EQ(Value("select count(*) from TAGS")->AsLong(), 0);
}

// A table opened again still holds the rows its statement fetched before: a new row takes no
// database key from them, and its post re-reads the row inserted, not one of those.
TEST_F(IBTableTest, ANewRowInATableOpenedAgainIsReadBackAsPosted) {
  TIBTable* items = Table("ITEMS");
  items->Open();
  items->Last();
  items->Close();
  items->Open();
  items->Append();
  items->FieldByName("ID")->SetAsInteger(8);
  items->FieldByName("NAME")->SetAsString("Limón");
  items->Post();
  // After Post, the current record shows the row just inserted, ID 8.
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 8);
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "Limón");
  items->Edit();
  items->FieldByName("NAME")->SetAsString("Lima");
  items->Post();
  EXPECT_EQ(Value("select NAME from ITEMS where ID = 8")->AsString(), "Lima");
  // Only one row was renamed, so the edit hit the new row and none of the earlier fetched ones.
  EXPECT_EQ(Value("select count(*) from ITEMS where NAME = 'Lima'")->AsLong(), 1);
}

TEST_F(IBTableTest, RefreshAndReopenKeepTheRecord) {
  TIBTable* items = Table("ITEMS");
  items->Open();
  items->Locate("ID", 2, 0);
  // The change is made through another statement, so Refresh must re-read the row. The record
  // stays on ID 2.
  Execute("update ITEMS set NAME = 'Fresa' where ID = 2");
  items->Refresh();
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "Fresa");
  Execute("update ITEMS set NAME = 'Mora' where ID = 2");
  items->ReopenKeepingRecord();
  EXPECT_EQ(items->FieldByName("NAME")->AsString(), "Mora");
  // The key lets GotoDBKey return to ID 2 from the first record.
  const TIBDBKey key = items->CurrentDBKey();
  items->First();
  EXPECT_TRUE(items->GotoDBKey(key));
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 2);
  // A key no row has returns false and leaves the cursor where First put it, on ID 1.
  EXPECT_FALSE(items->GotoDBKey(TIBDBKey{1, 2, 3}));
  EXPECT_EQ(items->FieldByName("ID")->AsInteger(), 1);
}

TEST_F(IBTableTest, MultiTableViewsAndSystemTablesOpenReadOnly) {
  TIBTable* joined = Table("ITEM_MASTERS");
  joined->Open();
  // A view over a join opens read-only and refuses modification, but its three rows still read.
  EXPECT_TRUE(joined->ReadOnly());
  EXPECT_FALSE(joined->CanModify());
  EXPECT_EQ(Ids(joined).size(), 3);
  joined->Close();
  joined->SetTableName("RDB$DATABASE");
  joined->Open();
  EXPECT_TRUE(joined->ReadOnly());  // stays on across names

  TIBTable* names = Table("ITEM_NAMES");
  names->Open();
  // A view over one table stays writable, and its edit lands in ITEMS.
  EXPECT_FALSE(names->ReadOnly());
  names->Locate("ID", 1, 0);
  names->Edit();
  names->FieldByName("NAME")->SetAsString("Higo");
  names->Post();
  EXPECT_EQ(Value("select NAME from ITEMS where ID = 1")->AsString(), "Higo");
}

TEST_F(IBTableTest, ErrorsCarryTheirMessages) {
  // An empty table name raises both at Open and at InitFieldDefs. An unknown index name raises at
  // Open.
  TIBTable* table = Table("");
  EXPECT_EQ(ErrorOf([&] { table->Open(); }), "No Table Name assigned");
  EXPECT_EQ(ErrorOf([&] { table->InitFieldDefs(); }), "No Table Name assigned");
  table->SetTableName("ITEMS");
  table->SetIndexName("NOPE");
  EXPECT_EQ(ErrorOf([&] { table->Open(); }), "Index 'NOPE' not found");
}

// This fixture provides only a database and a transaction. The test builds its table on the stack
// and attaches it itself.
class IBTableDialect1Test : public test::IBSQLFixture {
 protected:
  static void SetUpTestSuite() {
    // The last argument creates the database in dialect 1.
    CreateDatabase("ibtable1",
                   "create table WARES (ID integer not null primary key, NAME varchar(10), RATE numeric(9,6));\n"
                   "commit;\n",
                   1);
  }
};

TEST_F(IBTableDialect1Test, NamesAreUpperCasedAndStatementsWork) {
  TIBTable wares;
  wares.SetDatabase(&db);
  wares.SetTransaction(&tr);
  // The lower-case name is upper-cased. In dialect 1 the generated statements quote no names.
  wares.SetTableName("wares");
  wares.Open();
  EXPECT_EQ(wares.SelectSQL(),
            QStringList({"select WARES.*, RDB$DB_KEY as IB_INTERNAL_DBKEY from WARES", " order by ID"}));
  // In dialect 1, numeric(9,6) is read as a float field.
  EXPECT_EQ(wares.FieldDefs().Find("RATE")->DataType(), ftFloat);
  wares.Append();
  wares.FieldByName("ID")->SetAsInteger(1);
  wares.FieldByName("NAME")->SetAsString("Año");
  wares.FieldByName("RATE")->SetAsFloat(1.234567);
  wares.Post();
  wares.Edit();
  wares.FieldByName("NAME")->SetAsString("Mes");
  wares.Post();
  // Finding the row by the exact RATE shows the float value was stored intact and the edit reached
  // it.
  EXPECT_EQ(Value("select NAME from WARES where RATE = 1.234567")->AsString(), "Mes");
}

}  // namespace
}  // namespace ov
