// The buffered dataset on a real database: opening, the record cache and navigation, bookmarks,
// locate, filters, editing and posting, cached updates, generators and the transaction life cycle.
#include <gtest/gtest.h>

#include <QSet>

#include <cstring>
#include <functional>
#include <memory>

#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

// Rows in NUMS from the setup block. Row i has name 'Nombre ' + i padded to five digits + '
// ñandú', amount i * 1.5 and stamp 10:00 plus i minutes, so row 42 is "Nombre 00042 ñandú" with
// amount 63.
constexpr int kRows = 10000;

using test::ErrorOf;

// Reaches the protected parts a test needs.
class TestDataSet : public TIBDataSet {
 public:
  using TIBDataSet::SetInternalSQLParams;
  using TIBDataSet::TIBDataSet;
  int CachedRows() const { return GetRecordCount(); }
};

class IBDataSetTest : public test::IBDataSetFixture {
 protected:
  // ITEMS.TOTAL is computed on the server as PRICE * 2, and DEFAULTED's trigger uppercases NAME on
  // insert. GEN_BIG starts at 3000000000, beyond the 2147483647 limit of a 32-bit integer. The set
  // term lines are needed because the trigger and the block contain semicolons.
  static void SetUpTestSuite() {
    CreateDatabase("ibdataset", QString(R"(
create table NUMS (ID integer not null primary key, NAME varchar(40), AMOUNT numeric(18,4), STAMP timestamp);
create table ITEMS (ID integer not null primary key, NAME varchar(20), PRICE numeric(18,4),
  TOTAL computed by (PRICE * 2));
create domain D_KEY integer default 0 not null;
create domain D_TEXT varchar(20) default 'x';
create table DEFAULTED (ID D_KEY, NAME D_TEXT);
create table BIGKEYS (ID bigint not null primary key, NAME varchar(20));
create table BULK (ID integer not null primary key, NAME varchar(40));
create table DOCS (ID integer not null primary key, DATA blob sub_type 0);
create table FINE (ID integer not null primary key, RATE numeric(9,6), SMALL numeric(4,2), ON_DAY date, AT_HOUR time);
insert into FINE values (1, 1.234567, 12.34, '2024-02-29', '13:45:10');
create generator GEN_BIG;
set generator GEN_BIG to 3000000000;
commit;
set term ^;
create trigger DEFAULTED_BI for DEFAULTED before insert as begin new.NAME = upper(new.NAME); end^
execute block as
declare i integer = 1;
begin
  while (i <= %1) do begin
    insert into NUMS values (:i, 'Nombre ' || lpad(:i, 5, '0') || ' ñandú', :i * 1.5,
      dateadd(:i minute to timestamp '2024-03-01 10:00:00'));
    i = i + 1;
  end
end^
set term ;^
commit;
)")
                                    .arg(kRows));
  }

  // ITEMS is reset to two rows (1 Camión 10, 2 Árbol 20) and DEFAULTED and BIGKEYS are emptied.
  // This is committed before each test. BULK and DOCS are cleared by the tests that use them.
  void SetUp() override {
    test::IBDataSetFixture::SetUp();
    Execute("delete from ITEMS");
    Execute("insert into ITEMS (ID, NAME, PRICE) values (1, 'Camión', 10)");
    Execute("insert into ITEMS (ID, NAME, PRICE) values (2, 'Árbol', 20)");
    Execute("delete from DEFAULTED");
    Execute("delete from BIGKEYS");
    CommitAndRestart();
  }

  // Only the select is set, so the update statements stay empty, which the error cases rely on.
  TestDataSet* DataSet(const QString& select) {
    TestDataSet* ds = Attached<TestDataSet>();
    ds->SetSelectSQL({select});
    return ds;
  }
  // The items table with every update statement.
  TestDataSet* Items() {
    // The modify and delete statements find the row by :OLD_ID, so an edit can change the key
    // itself. The refresh statement reads TOTAL, which is how a post brings back the value
    // computed on the server.
    TestDataSet* ds = DataSet("select ID, NAME, PRICE, TOTAL from ITEMS order by ID");
    ds->SetInsertSQL({"insert into ITEMS (ID, NAME, PRICE) values (:ID, :NAME, :PRICE)"});
    ds->SetModifySQL({"update ITEMS set ID = :ID, NAME = :NAME, PRICE = :PRICE where ID = :OLD_ID"});
    ds->SetDeleteSQL({"delete from ITEMS where ID = :OLD_ID"});
    ds->SetRefreshSQL({"select ID, NAME, PRICE, TOTAL from ITEMS where ID = :ID"});
    return ds;
  }
  int Id(TDataSet* ds) { return ds->FieldByName("ID")->AsInteger(); }
  QString Text(const QString& sql) { return Value(sql)->AsString(); }
};

// The dataset is opened twice to check that Close followed by Open rebuilds fields and data. NAME
// keeps its size 40, AMOUNT its precision 18, and ID is required because of not null. AsCurrency
// is scaled by 10000, so an amount of 1.5 reads as 15000.
TEST_F(IBDataSetTest, OpensClosesAndReopensWithFieldsFromTheSelect) {
  TestDataSet* ds = DataSet("select ID, NAME, AMOUNT, STAMP from NUMS order by ID");
  for (int round = 0; round < 2; ++round) {
    ds->Open();
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->FieldCount(), 4);
    EXPECT_EQ(ds->FieldDefs().Find("NAME")->DataType(), ftString);
    EXPECT_EQ(ds->FieldDefs().Find("NAME")->Size(), 40);
    EXPECT_EQ(ds->FieldDefs().Find("AMOUNT")->DataType(), ftBCD);
    EXPECT_EQ(ds->FieldDefs().Find("AMOUNT")->Precision(), 18);
    EXPECT_TRUE(ds->FieldDefs().Find("ID")->Required());
    EXPECT_EQ(Id(ds), 1);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Nombre 00001 ñandú"));
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsCurrency(), 15000);
    EXPECT_EQ(ds->FieldByName("STAMP")->AsDateTime(), EncodeDateTime(2024, 3, 1, 10, 1, 0, 0));
    ds->Close();
    EXPECT_FALSE(ds->Active());
  }
}

// RATE, with six decimals, comes in as ftFloat, while SMALL reads as currency: 12.34 gives 123400.
// The server concatenates the stored values, so the comparison sees exactly what the post wrote,
// such as -56700 becoming -5.67.
TEST_F(IBDataSetTest, ScaledDateAndTimeColumnsReadAndPostTheirValues) {
  TestDataSet* ds = DataSet("select ID, RATE, SMALL, ON_DAY, AT_HOUR from FINE");
  ds->SetModifySQL(
      {"update FINE set RATE = :RATE, SMALL = :SMALL, ON_DAY = :ON_DAY, AT_HOUR = :AT_HOUR where ID = :OLD_ID"});
  ds->Open();
  EXPECT_EQ(ds->FieldByName("RATE")->DataType(), ftFloat);
  EXPECT_DOUBLE_EQ(ds->FieldByName("RATE")->AsFloat(), 1.234567);
  EXPECT_EQ(ds->FieldByName("SMALL")->AsCurrency(), 123400);
  EXPECT_EQ(ds->FieldByName("ON_DAY")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_EQ(ds->FieldByName("AT_HOUR")->AsDateTime(), EncodeTime(13, 45, 10, 0));
  ds->Edit();
  ds->FieldByName("RATE")->SetAsFloat(7.654321);
  ds->FieldByName("SMALL")->SetAsCurrency(-56700);
  ds->FieldByName("ON_DAY")->SetAsDateTime(EncodeDate(1999, 12, 31));
  ds->FieldByName("AT_HOUR")->SetAsDateTime(EncodeTime(8, 5, 0, 0));
  ds->Post();
  EXPECT_EQ(Text("select RATE || ' ' || SMALL || ' ' || ON_DAY || ' ' || AT_HOUR from FINE"),
            QString("7.654321 -5.67 1999-12-31 08:05:00.0000"));
}

// With chunks of seven rows, reaching the last row fetches everything. Scrolling back with MoveBy,
// SetRecNo and First is served from the cache, since the rows fetched by QSelect stay at the count
// taken after Last. MoveBy returns the distance actually moved.
TEST_F(IBDataSetTest, NavigatesTenThousandRowsInSmallChunksAndScrollsBackFromTheCache) {
  TestDataSet* ds = DataSet("select ID, NAME from NUMS order by ID");
  ds->SetBufferChunks(7);
  ds->Open();
  ds->Next();
  ds->Next();
  EXPECT_EQ(Id(ds), 3);
  ds->Prior();
  EXPECT_EQ(Id(ds), 2);
  ds->Last();
  EXPECT_EQ(Id(ds), kRows);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), kRows);
  EXPECT_EQ(ds->RecNo(), kRows);
  const int fetched = ds->QSelect()->RecordCount();
  EXPECT_EQ(ds->MoveBy(-(kRows - 1)), -(kRows - 1));
  EXPECT_EQ(Id(ds), 1);
  ds->Prior();
  EXPECT_TRUE(ds->Bof());
  EXPECT_EQ(ds->MoveBy(4999), 4999);
  EXPECT_EQ(Id(ds), 5000);
  ds->SetRecNo(1234);
  EXPECT_EQ(Id(ds), 1234);
  ds->First();
  EXPECT_EQ(Id(ds), 1);
  EXPECT_EQ(ds->QSelect()->RecordCount(), fetched);
}

// Moving 99 rows forward fetches fewer than 200 of the 10000. IsSequenced becomes true only once
// Last has fetched everything.
TEST_F(IBDataSetTest, FetchesOnlyWhatNavigationReaches) {
  TestDataSet* ds = DataSet("select ID from NUMS order by ID");
  ds->Open();
  ds->MoveBy(99);
  EXPECT_LT(ds->QSelect()->RecordCount(), 200);
  EXPECT_FALSE(ds->IsSequenced());
  ds->Last();
  EXPECT_TRUE(ds->IsSequenced());
}

// An empty result reports RecNo 0 and RecordCount 0 alongside Eof.
TEST_F(IBDataSetTest, EmptyResult) {
  TestDataSet* ds = DataSet("select ID from NUMS where ID < 0");
  ds->Open();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_EQ(ds->RecNo(), 0);
}

// MoveBy(1233) from row 1 lands on ID 1234. An empty bookmark compares greater than any valid one:
// (empty, mark) gives 1 and (mark, empty) gives -1.
TEST_F(IBDataSetTest, BookmarksReturnToTheirRecordAndCompareByPosition) {
  TestDataSet* ds = DataSet("select ID from NUMS order by ID");
  ds->Open();
  ds->MoveBy(1233);
  const TBookmark mark = ds->GetBookmark();
  ds->Last();
  const TBookmark last = ds->GetBookmark();
  ds->GotoBookmark(mark);
  EXPECT_EQ(Id(ds), 1234);
  EXPECT_TRUE(ds->BookmarkValid(mark));
  EXPECT_LT(ds->CompareBookmarks(mark, last), 0);
  EXPECT_GT(ds->CompareBookmarks(last, mark), 0);
  EXPECT_EQ(ds->CompareBookmarks(mark, mark), 0);
  EXPECT_EQ(ds->CompareBookmarks(TBookmark(), mark), 1);
  EXPECT_EQ(ds->CompareBookmarks(mark, TBookmark()), -1);
}

// The search starts on row 11. A failed Locate leaves the cursor there, and a successful one is
// moved back. A partial key matches only from the start, so "Nombre 0004" finds ID 40 first and
// "ombre" finds nothing. ID 300 pairs with amount 450, which is 300 * 1.5. Lookup returns null
// when nothing matches and never moves the cursor.
TEST_F(IBDataSetTest, LocateAndLookup) {
  TestDataSet* ds = DataSet("select ID, NAME, AMOUNT from NUMS order by ID");
  ds->Open();
  ds->MoveBy(10);
  struct Case {
    QVariant key;
    TLocateOptions options;
    int found;  // 0: not found
  } cases[] = {
      {"Nombre 00042 ñandú", 0, 42},
      {"nombre 00042 ñandú", 0, 0},
      {"NOMBRE 00042 ñandú", loCaseInsensitive, 42},
      {"Nombre 0004", loPartialKey, 40},
      {"nombre 0005", loCaseInsensitive | loPartialKey, 50},
      {"ombre", loPartialKey, 0},
  };
  for (const Case& c : cases) {
    const bool found = ds->Locate("NAME", c.key, c.options);
    EXPECT_EQ(found, c.found != 0) << c.key.toString().toStdString();
    EXPECT_EQ(Id(ds), c.found ? c.found : 11) << c.key.toString().toStdString();
    if (found) ds->SetRecNo(11);
  }
  EXPECT_TRUE(ds->Locate("ID;AMOUNT", QVariantList{300, 450}, 0));
  EXPECT_EQ(Id(ds), 300);
  EXPECT_EQ(ds->Lookup("ID", 77, "NAME").toString(), QString("Nombre 00077 ñandú"));
  EXPECT_TRUE(ds->Lookup("ID", -1, "NAME").isNull());
  EXPECT_EQ(Id(ds), 300);
}

TEST_F(IBDataSetTest, RecordFilterShowsOnlyAcceptedRows) {
  TestDataSet* ds = DataSet("select ID from NUMS order by ID");
  // The handler is set before opening but only applies from SetFiltered(true), which is why the
  // first row is still ID 1. A handler replaced later takes effect at the next open, where it
  // rejects every row.
  ds->OnFilterRecord = [](TDataSet* d, bool& accept) { accept = d->FieldByName("ID")->AsInteger() % 1000 == 0; };
  ds->Open();
  EXPECT_EQ(Id(ds), 1);
  ds->SetFiltered(true);  // reopens
  QList<int> ids;
  for (; !ds->Eof(); ds->Next()) ids << Id(ds);
  EXPECT_EQ(ids, (QList<int>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}));
  ds->OnFilterRecord = [](TDataSet*, bool& accept) { accept = false; };
  ds->Close();
  ds->Open();
  EXPECT_TRUE(ds->Eof());
}

// The post re-reads the row through the refresh statement, so TOTAL is 12.5 * 2 = 25, read as
// 250000. The edit moves key 1 to 10 through :OLD_ID. After the delete, the cache keeps 10 where 1
// stood and the appended 3 at the end.
TEST_F(IBDataSetTest, InsertEditAndDeleteReachTheServer) {
  TestDataSet* ds = Items();
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->FieldByName("NAME")->SetAsString("Pingüino");
  ds->FieldByName("PRICE")->SetAsCurrency(125000);
  ds->Post();
  EXPECT_EQ(Text("select NAME from ITEMS where ID = 3"), QString("Pingüino"));
  EXPECT_EQ(ds->FieldByName("TOTAL")->AsCurrency(), 250000);  // re-read after the post
  EXPECT_EQ(ds->RecordCount(), 3);

  ASSERT_TRUE(ds->Locate("ID", 1, 0));
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(10);
  ds->FieldByName("NAME")->SetAsString("Camión grande");
  ds->Post();
  EXPECT_EQ(Text("select NAME from ITEMS where ID = 10"), QString("Camión grande"));
  EXPECT_EQ(Text("select count(*) from ITEMS where ID = 1"), QString("0"));

  ASSERT_TRUE(ds->Locate("ID", 2, 0));
  ds->Delete();
  EXPECT_EQ(Text("select count(*) from ITEMS where ID = 2"), QString("0"));
  EXPECT_EQ(ds->RecordCount(), 2);
  QList<int> ids;
  for (ds->First(); !ds->Eof(); ds->Next()) ids << Id(ds);
  EXPECT_EQ(ids, (QList<int>{10, 3}));
}

// The row inserted with ID 0 goes into a cache that holds only the first chunks of 3000 rows.
// Walking to the end then gives 3001 distinct IDs, so rows fetched later neither replace nor
// duplicate the inserted one.
TEST_F(IBDataSetTest, RowsFetchedAfterAnInsertKeepTheirPlaces) {
  Execute("delete from BULK");
  Execute("insert into BULK select ID, NAME from NUMS where ID <= 3000");
  TestDataSet* ds = DataSet("select ID, NAME from BULK order by ID");
  ds->SetInsertSQL({"insert into BULK (ID, NAME) values (:ID, :NAME)"});
  ds->SetBufferChunks(100);
  ds->Open();
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(0);
  ds->FieldByName("NAME")->SetAsString("Cero");
  ds->Post();
  QSet<int> ids;
  int rows = 0;
  for (ds->First(); !ds->Eof(); ds->Next(), ++rows) ids.insert(Id(ds));
  EXPECT_EQ(rows, 3001);
  EXPECT_EQ(ids.size(), 3001);
  EXPECT_TRUE(ids.contains(0));
  EXPECT_EQ(ds->RecordCount(), 3001);
}

TEST_F(IBDataSetTest, AppendRecordPostsAtOnce) {
  TestDataSet* ds = Items();
  ds->Open();
  // The values follow the field order ID, NAME, PRICE. The record is posted at once and the cursor
  // stays on it.
  ds->AppendRecord({4, "Niño", 5});
  EXPECT_EQ(Text("select NAME from ITEMS where ID = 4"), QString("Niño"));
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(Id(ds), 4);
}

// Records what the dataset hands to its update object and runs nothing.
class RecordingUpdateObject : public TIBDataSetUpdateObject {
 public:
  TDataSet* GetDataSet() const override { return dataSet; }
  void SetDataSet(TDataSet* value) override { dataSet = value; }
  // The kind and the first column's value are recorded for each row statement, and nothing reaches
  // the server.
  void Apply(TUpdateKind kind, const char* buffer) override {
    kinds << kind;
    ids << ColumnValue(buffer);
  }
  // Returns the same text for every kind.
  QStringList GetSQL(TUpdateKind) const override { return {"-- applied here"}; }
  // The first column of the record buffer (an INTEGER key).
  static int ColumnValue(const char* buffer) {
    // The descriptor gives the offset of column 1 in the record buffer. memcpy reads the integer
    // without assuming the offset is aligned.
    const TColumnDescriptor* column = ColumnDescriptor(buffer, 1);
    int value;
    std::memcpy(&value, buffer + column->DataOffset, sizeof value);
    return value;
  }
  TDataSet* dataSet = nullptr;
  QList<TUpdateKind> kinds;
  QList<int> ids;
};

// The first row is edited to ID 11, then ID 12 is appended, then the first row (now 11) is
// deleted. The object sees modify, insert and delete with these keys, while the server still holds
// the two original rows. Once the update object is destroyed, the dataset's UpdateObject reads
// null.
TEST_F(IBDataSetTest, UpdateObjectTakesEveryRowStatement) {
  TestDataSet* ds = DataSet("select ID, NAME from ITEMS order by ID");
  RecordingUpdateObject updates;
  ds->SetUpdateObject(&updates);
  ds->Open();
  ds->Edit();
  ds->FieldByName("ID")->SetAsInteger(11);
  ds->Post();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(12);
  ds->Post();
  ds->First();
  ds->Delete();
  EXPECT_EQ(updates.kinds, (QList<TUpdateKind>{ukModify, ukInsert, ukDelete}));
  EXPECT_EQ(updates.ids, (QList<int>{11, 12, 11}));
  EXPECT_EQ(Text("select count(*) from ITEMS"), QString("2"));
  EXPECT_EQ(Text("select min(ID) from ITEMS"), QString("1"));
  {
    RecordingUpdateObject freed;
    ds->SetUpdateObject(&freed);
  }
  EXPECT_EQ(ds->UpdateObject(), nullptr);
}

TEST_F(IBDataSetTest, DatabaseDisconnectClosesAndUnprepares) {
  TestDataSet* ds = DataSet("select ID from ITEMS");
  int before = 0, after = 0;
  // Each handler counts only calls whose sender is this dataset's Base. Closing the database
  // closes and unprepares the dataset and fires each event once. The handlers are cleared before
  // the reopen, which connects again.
  ds->BeforeDatabaseDisconnect = [&](TIBBase* sender) { before += sender == ds->Base(); };
  ds->AfterDatabaseDisconnect = [&](TIBBase* sender) { after += sender == ds->Base(); };
  ds->Open();
  db.Close();
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->Prepared());
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  ds->BeforeDatabaseDisconnect = nullptr;
  ds->AfterDatabaseDisconnect = nullptr;
  ds->Open();  // connects and starts the transaction again
  EXPECT_EQ(Id(ds), 1);
}

// A blob of 100000 bytes is stored on post. Setting empty bytes posts NULL, and the field reads
// null afterwards too.
TEST_F(IBDataSetTest, BlobContentIsStoredWhenPosting) {
  Execute("delete from DOCS");
  Execute("insert into DOCS (ID, DATA) values (1, 'antes')");
  TestDataSet* ds = DataSet("select ID, DATA from DOCS order by ID");
  ds->SetInsertSQL({"insert into DOCS (ID, DATA) values (:ID, :DATA)"});
  ds->SetModifySQL({"update DOCS set DATA = :DATA where ID = :OLD_ID"});
  ds->Open();
  EXPECT_EQ(ds->FieldByName("DATA")->AsBytes(), QByteArray("antes"));
  ds->Edit();
  ds->FieldByName("DATA")->SetAsBytes(QByteArray(100000, 'x'));
  ds->Post();
  EXPECT_EQ(Text("select octet_length(DATA) from DOCS where ID = 1"), QString("100000"));
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(2);
  ds->FieldByName("DATA")->SetAsBytes("segundo");
  ds->Post();
  EXPECT_EQ(Text("select cast(DATA as varchar(20)) from DOCS where ID = 2"), QString("segundo"));
  ds->First();
  ds->Edit();
  ds->FieldByName("DATA")->SetAsBytes(QByteArray());
  ds->Post();
  EXPECT_TRUE(Value("select DATA from DOCS where ID = 1")->IsNull());
  EXPECT_TRUE(ds->FieldByName("DATA")->IsNull());
}

// What is written into a blob field reads back at once, before the record is posted.
TEST_F(IBDataSetTest, BlobWrittenInEditOrInsertReadsBackBeforePosting) {
  // After SetAsBytes, the field reads the written content before any post, both in edit and in
  // insert mode. Empty content reads as null through IsNull and Value alike, both before and after
  // the post.
  struct Case {
    const char* stored;  // content of row 1 on the server, null for none
    bool insert;
    QByteArray written;
  };
  for (const Case& c : {Case{nullptr, false, "escrito"}, Case{"antes", false, "nuevo"}, Case{"antes", false, ""},
                        Case{nullptr, true, "escrito"}, Case{nullptr, true, ""}}) {
    SCOPED_TRACE(QString("%1 %2 %3").arg(c.stored).arg(c.insert).arg(c.written).toStdString());
    Execute("delete from DOCS");
    Execute(c.stored ? QString("insert into DOCS (ID, DATA) values (1, '%1')").arg(c.stored)
                     : QString("insert into DOCS (ID, DATA) values (1, null)"));
    TestDataSet* ds = DataSet("select ID, DATA from DOCS order by ID");
    ds->SetInsertSQL({"insert into DOCS (ID, DATA) values (:ID, :DATA)"});
    ds->SetModifySQL({"update DOCS set DATA = :DATA where ID = :OLD_ID"});
    ds->Open();
    TField* data = ds->FieldByName("DATA");
    (void)data->AsBytes();  // the stored content is read before editing
    if (c.insert) {
      ds->Append();
      ds->FieldByName("ID")->SetAsInteger(2);
    } else {
      ds->Edit();
    }
    data->SetAsBytes(c.written);
    EXPECT_EQ(data->IsNull(), c.written.isEmpty());
    EXPECT_EQ(data->AsBytes(), c.written);
    EXPECT_EQ(data->Value().isNull(), c.written.isEmpty());
    ds->Post();
    EXPECT_EQ(data->IsNull(), c.written.isEmpty());
    EXPECT_EQ(data->AsBytes(), c.written);
    ds->Close();
  }
}

// Cancelling an edit gives back the blob as it was at Edit, also when it had been read (and,
// with cached updates, changed by an earlier post) before; a later post still keeps its content.
TEST_F(IBDataSetTest, CancelledEditGivesBackTheBlobReadBefore) {
  struct Case {
    bool cached;
    const char* earlierPost;  // content posted before the cancelled edit, null for none
  };
  // Cancel restores the blob as it was at Edit, also after moving away and back. With cached
  // updates, CancelUpdates returns to the row as first read and the server keeps "antes". Without
  // them, the final post reaches the server.
  for (const Case& c : {Case{false, nullptr}, Case{false, "primero"}, Case{true, nullptr}, Case{true, "primero"}}) {
    SCOPED_TRACE(QString("cached %1, earlier post %2").arg(c.cached).arg(c.earlierPost).toStdString());
    Execute("delete from DOCS");
    Execute("insert into DOCS (ID, DATA) values (1, 'antes')");
    TestDataSet* ds = DataSet("select ID, DATA from DOCS order by ID");
    ds->SetModifySQL({"update DOCS set DATA = :DATA where ID = :OLD_ID"});
    ds->SetCachedUpdates(c.cached);
    ds->Open();
    TField* data = ds->FieldByName("DATA");
    QByteArray expected = "antes";
    if (c.earlierPost) {
      ds->Edit();
      data->SetAsBytes(c.earlierPost);
      ds->Post();
      expected = c.earlierPost;
    }
    EXPECT_EQ(data->AsBytes(), expected);
    ds->Edit();
    data->SetAsBytes("descartado");
    ds->Cancel();
    EXPECT_EQ(data->AsBytes(), expected);
    ds->Next();
    ds->First();
    EXPECT_EQ(data->AsBytes(), expected);
    ds->Edit();
    data->SetAsBytes("final");
    ds->Post();
    EXPECT_EQ(data->AsBytes(), QByteArray("final"));
    if (c.cached) {
      ds->CancelUpdates();  // back to the row as read, the server untouched
      EXPECT_EQ(data->AsBytes(), QByteArray("antes"));
    }
    EXPECT_EQ(Text("select cast(DATA as varchar(20)) from DOCS where ID = 1"), QString(c.cached ? "antes" : "final"));
    ds->Close();
  }
}

// A cancelled insert leaves the cursor on the record it was inserted before (at the end: the
// last), whether or not a value was set meanwhile.
TEST_F(IBDataSetTest, ACancelledInsertLeavesTheCursorWhereTheNewRecordStood) {
  const struct {
    int antesDe;  // 0: appended
    bool valor;
    int queda;
  } casos[] = {{1, false, 1}, {1, true, 1}, {2, true, 2}, {0, true, 2}};
  TestDataSet* ds = Items();
  ds->Open();
  for (const auto& c : casos) {
    SCOPED_TRACE(QString("before %1, value %2").arg(c.antesDe).arg(c.valor).toStdString());
    if (c.antesDe == 0) {
      ds->Append();
    } else {
      ASSERT_TRUE(ds->Locate("ID", c.antesDe, {}));
      ds->Insert();
    }
    if (c.valor) ds->FieldByName("ID")->SetAsInteger(7);
    ds->Cancel();
    EXPECT_EQ(Id(ds), c.queda);
    EXPECT_EQ(ds->RecNo(), c.queda);
    ds->Next();
    EXPECT_EQ(ds->Eof(), c.queda == 2);
  }
}

TEST_F(IBDataSetTest, CancelledInsertAndEditLeaveCacheAndServerAsTheyWere) {
  TestDataSet* ds = Items();
  ds->Open();
  // The cancelled insert must leave RecordCount at this value and the rows in their order. The
  // cancelled edit brings back the old name, also after Next and Prior. The server still holds two
  // rows.
  const int leidos = ds->RecordCount();  // the rows fetched so far
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Cancel();
  EXPECT_EQ(ds->RecordCount(), leidos);
  QList<int> ids;
  for (ds->First(); !ds->Eof(); ds->Next()) ids << Id(ds);
  EXPECT_EQ(ids, (QList<int>{1, 2}));
  ds->First();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("Otro");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Camión"));
  ds->Next();
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Camión"));
  EXPECT_EQ(Text("select count(*) from ITEMS"), QString("2"));
}

// An empty string is posted as NULL and the field reads null after the post.
TEST_F(IBDataSetTest, EmptyTextPostsNull) {
  TestDataSet* ds = Items();
  ds->Open();
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("");
  ds->Post();
  EXPECT_TRUE(Value("select NAME from ITEMS where ID = 1")->IsNull());
  EXPECT_TRUE(ds->FieldByName("NAME")->IsNull());
}

TEST_F(IBDataSetTest, RowWithDefaultsOnlyIsReReadOnlyWithForcedRefresh) {
  // The trigger uppercases NAME on the server. Without ForcedRefresh the field keeps the text that
  // was sent. With it, the row is read again through the refresh statement and shows the trigger's
  // result.
  for (bool forced : {false, true}) {
    Execute("delete from DEFAULTED");
    TestDataSet* ds = DataSet("select ID, NAME from DEFAULTED");
    ds->SetInsertSQL({"insert into DEFAULTED (ID, NAME) values (:ID, :NAME)"});
    ds->SetRefreshSQL({"select ID, NAME from DEFAULTED where ID = :ID"});
    ds->SetForcedRefresh(forced);
    ds->Open();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(5);
    ds->FieldByName("NAME")->SetAsString("minúsculas");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), forced ? QString("MINÚSCULAS") : QString("minúsculas"));
  }
}

// A refresh statement that reads fewer columns than the select: the columns after its last read
// null, on the record and after moving away and back, until the row is fetched again; a later
// edit still sends their values.
TEST_F(IBDataSetTest, AShorterRefreshLeavesTheLaterColumnsNullUntilFetchedAgain) {
  TestDataSet* ds = Items();
  // The refresh reads only ID and NAME, so PRICE is null on row 1 even after Next and Prior, while
  // row 2 shows 20 (200000). The edit still sends row 1's price, since the server keeps 10.
  // Reopening fetches the full row again.
  ds->SetRefreshSQL({"select ID, NAME from ITEMS where ID = :ID"});
  ds->Open();
  ds->RefreshCurrentRow();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Camión"));
  EXPECT_TRUE(ds->FieldByName("PRICE")->IsNull());
  ds->Next();
  EXPECT_EQ(ds->FieldByName("PRICE")->AsCurrency(), 200000);
  ds->Prior();
  EXPECT_TRUE(ds->FieldByName("PRICE")->IsNull()) << "the cache keeps the short row";
  ds->Edit();
  ds->FieldByName("NAME")->SetAsString("Camión rojo");
  ds->Post();
  EXPECT_EQ(Text("select PRICE from ITEMS where ID = 1"), QString("10"));
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("NAME")->AsString(), QString("Camión rojo"));
  EXPECT_EQ(ds->FieldByName("PRICE")->AsCurrency(), 100000);
}

TEST_F(IBDataSetTest, CachedUpdatesStayInTheCacheUntilReverted) {
  TestDataSet* ds = DataSet("select ID, NAME from ITEMS order by ID");
  ds->SetInsertSQL({"insert into ITEMS (ID, NAME) values (:ID, :NAME)"});
  ds->SetDeleteSQL({"delete from ITEMS where ID = :OLD_ID"});
  ds->SetCachedUpdates(true);
  int calls = 0;
  // With cached updates, the edit, the delete of row 2 and the append of 9 stay in the cache: the
  // dataset shows two rows while the server is unchanged. CancelUpdates drops all three, and the
  // handler is never called because nothing is applied.
  ds->OnUpdateRecord = [&](TDataSet*, TUpdateKind, TIBUpdateAction& action) {
    ++calls;
    action = uaApplied;
  };
  ds->Open();
  ds->Edit();  // no modify statement: allowed because of OnUpdateRecord
  ds->FieldByName("NAME")->SetAsString("Cambiado");
  ds->Post();
  EXPECT_TRUE(ds->UpdatesPending());
  EXPECT_EQ(ds->UpdateStatus(), usModified);
  ds->Next();
  ds->Delete();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(9);
  ds->Post();
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Text("select NAME from ITEMS where ID = 1"), QString("Camión"));
  EXPECT_EQ(Text("select count(*) from ITEMS"), QString("2"));

  ds->CancelUpdates();
  EXPECT_FALSE(ds->UpdatesPending());
  QStringList names;
  for (ds->First(); !ds->Eof(); ds->Next()) names << ds->FieldByName("NAME")->AsString();
  EXPECT_EQ(names, (QStringList{"Camión", "Árbol"}));
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(calls, 0);
}

TEST_F(IBDataSetTest, GeneratorGivesKeysBeyond32Bits) {
  TestDataSet* ds = DataSet("select ID, NAME from BIGKEYS order by ID");
  ds->SetInsertSQL({"insert into BIGKEYS (ID, NAME) values (:ID, :NAME)"});
  // On Append the generator fills ID at once with a value past 3000000000, read through
  // AsLargeInt. With gaeOnPostRecord the field stays null at Append. A value set by hand (5) is
  // kept and uses no generator value, so the next generated key is key + 1.
  ds->GeneratorField()->SetGenerator("GEN_BIG");
  ds->GeneratorField()->SetField("ID");
  ds->Open();
  ds->Append();
  const qint64 key = ds->FieldByName("ID")->AsLargeInt();
  EXPECT_GT(key, qint64(3000000000));
  ds->Post();
  EXPECT_EQ(Value("select max(ID) from BIGKEYS")->AsInt64(), key);

  ds->GeneratorField()->SetApplyOnEvent(gaeOnPostRecord);
  ds->Append();
  EXPECT_TRUE(ds->FieldByName("ID")->IsNull());
  ds->FieldByName("ID")->SetAsLargeInt(5);
  ds->Post();
  ds->Append();
  ds->Post();
  EXPECT_EQ(ds->FieldByName("ID")->AsLargeInt(), key + 1);
  EXPECT_EQ(Text("select count(*) from BIGKEYS"), QString("3"));
}

TEST_F(IBDataSetTest, EndOfTheTransactionClosesEveryDataSetOnIt) {
  TestDataSet* a = DataSet("select ID from NUMS");
  TestDataSet* b = DataSet("select ID from ITEMS");
  QList<TIBBase*> senders;
  // Committing tr closes both datasets, but only a's handlers record anything, with a's Base as
  // sender. Reopening a starts tr, and closing a commits it because a started it. That fires a
  // second pair of events, four in all.
  a->BeforeTransactionEnd = [&](TIBBase* sender) { senders << sender; };
  a->AfterTransactionEnd = [&](TIBBase* sender) { senders << sender; };
  a->Open();
  b->Open();
  tr.Commit();
  EXPECT_FALSE(a->Active());
  EXPECT_FALSE(b->Active());
  EXPECT_EQ(senders, (QList<TIBBase*>{a->Base(), a->Base()}));
  a->Open();  // opens again, starting the transaction
  EXPECT_TRUE(tr.Active());
  EXPECT_EQ(Id(a), 1);
  a->Close();  // commits the transaction it started
  EXPECT_FALSE(tr.Active());
  EXPECT_EQ(senders.size(), 4);
}

// a starts tr, and closing a leaves it running while b is still open. b did not start it, so b's
// close leaves it running as well. After the commit, a starts tr again and, being the only open
// dataset, ends it on close.
TEST_F(IBDataSetTest, DataSetEndsTheTransactionItStartedWhenTheLastOneCloses) {
  tr.Commit();
  TestDataSet* a = DataSet("select ID from NUMS");
  TestDataSet* b = DataSet("select ID from ITEMS");
  a->Open();
  EXPECT_TRUE(tr.Active());
  b->Open();
  a->Close();
  EXPECT_TRUE(tr.Active());
  b->Close();
  EXPECT_TRUE(tr.Active());  // b did not start it
  a->Open();
  tr.Commit();
  a->Open();
  a->Close();
  EXPECT_FALSE(tr.Active());
}

// The failed prepare leaves the dataset closed and ends the transaction the open had started. A
// corrected select then opens normally.
TEST_F(IBDataSetTest, FailedOpenEndsTheTransactionItStarted) {
  tr.Commit();
  TestDataSet* ds = DataSet("select NO_SUCH_COLUMN from ITEMS");
  EXPECT_THROW(ds->Open(), EIBInterBaseError);
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(tr.Active());
  ds->SetSelectSQL({"select ID from ITEMS order by ID"});
  ds->Open();
  EXPECT_EQ(Id(ds), 1);
}

// With no transaction running, ExecSQL starts and ends one itself. The update is committed, as a
// new transaction reads it, and tr is left inactive.
TEST_F(IBDataSetTest, ExecSQLRunsInItsOwnTransaction) {
  tr.Commit();
  TestDataSet* ds = DataSet("update ITEMS set NAME = 'Ejecutado' where ID = 1");
  ds->ExecSQL();
  EXPECT_FALSE(tr.Active());
  tr.StartTransaction();
  EXPECT_EQ(Text("select NAME from ITEMS where ID = 1"), QString("Ejecutado"));
}

// Every one of the 10000 rows is reached in one forward pass. UniDirectional cannot be changed
// while the dataset is open.
TEST_F(IBDataSetTest, UniDirectionalKeepsTwoSlots) {
  TestDataSet* ds = DataSet("select ID from NUMS order by ID");
  ds->SetUniDirectional(true);
  ds->Open();
  int rows = 0;
  for (; !ds->Eof(); ds->Next()) ++rows;
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(ErrorOf([&] { ds->SetUniDirectional(false); }), QString("Dataset open"));
}

// Requery reruns the select without closing and puts the cursor on the first row. The row inserted
// meanwhile appears, giving three rows.
TEST_F(IBDataSetTest, RequeryStartsTheCacheOverWhileOpen) {
  TestDataSet* ds = DataSet("select ID from ITEMS order by ID");
  ds->Open();
  ds->Last();
  EXPECT_EQ(ds->RecordCount(), 2);
  Execute("insert into ITEMS (ID, NAME) values (3, 'Uva')");
  ds->Requery();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(Id(ds), 1);
  ds->Last();
  EXPECT_EQ(ds->RecordCount(), 3);
  EXPECT_EQ(Id(ds), 3);
}

// Setting the same select text keeps the dataset open. A different text closes and unprepares it.
TEST_F(IBDataSetTest, SameSelectTextKeepsTheDataSetOpen) {
  TestDataSet* ds = DataSet("select ID from NUMS order by ID");
  ds->Open();
  ds->SetSelectSQL({"select ID from NUMS order by ID"});
  EXPECT_TRUE(ds->Active());
  ds->SetSelectSQL({"select ID from NUMS order by ID desc"});
  EXPECT_FALSE(ds->Active());
  EXPECT_FALSE(ds->Prepared());
}

TEST_F(IBDataSetTest, ErrorsCarryTheirMessages) {
  // deleting has only a delete statement and inserting only an insert statement; empty has an
  // empty select. unassigned has neither database nor transaction, and alone has a database but no
  // transaction. Each action runs in turn and its message is compared through ErrorOf.
  TestDataSet* deleting = DataSet("select ID, NAME from ITEMS");
  deleting->SetDeleteSQL({"delete from ITEMS where ID = :ID"});
  TestDataSet* inserting = DataSet("select ID, NAME from ITEMS");
  inserting->SetInsertSQL({"insert into ITEMS (ID) values (:ID)"});
  TestDataSet* empty = DataSet("");
  empty->SetSelectSQL({});
  TestDataSet* unassigned = DataSet("select ID from ITEMS");
  unassigned->SetTransaction(nullptr);
  unassigned->SetDatabase(nullptr);
  TIBDatabase lone;
  TestDataSet* alone = DataSet("select ID from ITEMS");
  alone->SetTransaction(nullptr);
  alone->SetDatabase(&lone);
  TIBGenerator generator(deleting);
  generator.SetGenerator("GEN_BIG");
  deleting->Open();
  inserting->Open();
  struct Case {
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {[&] { deleting->Edit(); }, "Cannot update. (No update query)"},
      {[&] { deleting->Insert(); }, "Cannot insert into dataset. (No insert query)"},
      {[&] { inserting->Delete(); }, "Cannot delete from dataset. (No delete query)"},
      {[&] { deleting->RefreshCurrentRow(); }, "Cannot refresh row. (No refresh query)"},
      {[&] { deleting->FieldByName("NAME")->SetAsString("x"); }, "Not in edit mode"},
      {[&] { deleting->SetDatabase(nullptr); }, "Dataset open"},
      {[&] { deleting->SetInternalSQLParams(deleting->QDelete(), nullptr); }, "Buffer not set"},
      {[&] { empty->Open(); }, "Empty query"},
      {[&] { unassigned->Open(); }, "Database not assigned"},
      {[&] { alone->Open(); }, "Transaction not assigned"},
      {[&] { deleting->ExecSQL(); }, "use Open for a Select Statement"},
      {[&] { generator.GetNextValue(nullptr, &tr); }, "Cannot set database"},
      {[&] { generator.GetNextValue(&db, nullptr); }, "Cannot set transaction"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.action), QString(c.message)) << c.message;
  // alone is detached here so it no longer refers to lone when that local is destroyed at the end
  // of the test.
  alone->SetDatabase(nullptr);
}

}  // namespace
}  // namespace ov
