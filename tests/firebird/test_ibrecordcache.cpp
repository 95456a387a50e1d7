// The record cache of the buffered dataset: rows of every column kind, VARCHARs of every length
// from the empty string to the maximum, filled across many chunks, scrolled, edited and posted
// (a row growing and shrinking in the cache), reverted with cached updates and refreshed, blob
// streams kept with their rows.
#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <vector>

#include "firebird/ibcustomdataset.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

constexpr int kCachedRows = 3000;
constexpr int kNameSize = 30;

// The name of row i: every length from empty to the maximum, with a letter outside ASCII.
QString NameOf(int i) {
  const int length = i % (kNameSize + 1);
  return length == 0 ? QString() : (QString("ñ") + QString(length - 1, QChar('a' + i % 26)));
}

class IBRecordCacheTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibrecordcache", QString(R"(
create table CACHED (ID integer not null primary key, NAME varchar(%2) not null, NOTE char(3), AMOUNT numeric(9,2),
  RATE numeric(18,6), SMALL smallint, ON_DAY date, AT_HOUR time, STAMP timestamp, RATIO float, FLAG boolean,
  DATA blob sub_type 0);
commit;
set term ^;
execute block as
declare i integer = 0;
declare len integer;
begin
  while (i < %1) do begin
    len = mod(i, %2 + 1);
    insert into CACHED values (:i,
      iif(:len = 0, '', 'ñ' || rpad('', :len - 1, ascii_char(97 + mod(:i, 26)))),
      iif(mod(:i, 3) = 0, null, 'n' || mod(:i, 10)), :i * 1.25, :i * 0.000125, mod(:i, 300) - 150,
      dateadd(:i day to date '2000-01-01'), dateadd(:i second to time '08:00:00'),
      dateadd(:i minute to timestamp '2024-01-01 00:00:00'), :i * 0.25, mod(:i, 2) = 0,
      iif(mod(:i, 5) = 0, 'contenido ' || :i, null));
    i = i + 1;
  end
end^
set term ;^
commit;
)")
                                        .arg(kCachedRows)
                                        .arg(kNameSize));
  }

  TIBDataSet* Rows() {
    TIBDataSet* ds = Attached<TIBDataSet>();
    ds->SetBufferChunks(4);  // the smallest chunks: the rows spread over many of them
    ds->SetSelectSQL({"select * from CACHED order by ID"});
    ds->SetModifySQL({"update CACHED set NAME = :NAME, DATA = :DATA where ID = :OLD_ID"});
    ds->SetRefreshSQL({"select * from CACHED where ID = :ID"});
    return ds;
  }

  // The row the dataset shows is row i as the table was filled.
  static void ExpectRow(TDataSet* ds, int i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), i);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), NameOf(i));
    EXPECT_FALSE(ds->FieldByName("NAME")->IsNull());
    EXPECT_EQ(ds->FieldByName("NOTE")->IsNull(), i % 3 == 0);
    if (i % 3 != 0) {
      EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), QString("n%1 ").arg(i % 10).left(3));
    }
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsCurrency(), Currency(i) * 12500);
    EXPECT_DOUBLE_EQ(ds->FieldByName("RATE")->AsFloat(), double(i * 125) / 1e6);
    EXPECT_EQ(ds->FieldByName("SMALL")->AsInteger(), i % 300 - 150);
    EXPECT_EQ(ds->FieldByName("ON_DAY")->AsDateTime(), EncodeDate(2000, 1, 1) + i);
    EXPECT_NEAR(ds->FieldByName("AT_HOUR")->AsDateTime(), (8 * 3600.0 + i) / 86400.0, 1e-9);
    EXPECT_NEAR(ds->FieldByName("STAMP")->AsDateTime(), EncodeDate(2024, 1, 1) + i / 1440.0, 1e-9);
    EXPECT_DOUBLE_EQ(ds->FieldByName("RATIO")->AsFloat(), i / 4.0);
    EXPECT_EQ(ds->FieldByName("FLAG")->AsBoolean(), i % 2 == 0);
    EXPECT_EQ(ds->FieldByName("DATA")->AsString(), i % 5 == 0 ? QString("contenido %1").arg(i) : QString());
  }
};

TEST_F(IBRecordCacheTest, EveryRowReadsBackTheSameForwardBackwardAndByRecordNumber) {
  TIBDataSet* ds = Rows();
  ds->Open();
  int i = 0;
  for (; !ds->Eof(); ds->Next(), ++i) {
    if (i % 7 == 0 || i % (kNameSize + 1) == 0 || i % (kNameSize + 1) == kNameSize) ExpectRow(ds, i);
  }
  EXPECT_EQ(i, kCachedRows);
  for (ds->Last(), i = kCachedRows - 1; !ds->Bof(); ds->Prior(), --i) {
    if (i % 11 == 0 || i % (kNameSize + 1) == kNameSize) ExpectRow(ds, i);
  }
  EXPECT_EQ(i, -1);
  for (const int n : {1, kCachedRows, kNameSize + 1, kCachedRows / 2}) {
    ds->SetRecNo(n);
    ExpectRow(ds, n - 1);
  }
}

TEST_F(IBRecordCacheTest, UniDirectionalReusesItsTwoRowsForRowsOfAnyLength) {
  TIBDataSet* ds = Rows();
  ds->SetUniDirectional(true);
  ds->Open();
  int i = 0;
  for (; !ds->Eof(); ds->Next(), ++i) {
    if (i % 5 == 0 || i % (kNameSize + 1) <= 1) ExpectRow(ds, i);
  }
  EXPECT_EQ(i, kCachedRows);
}

TEST_F(IBRecordCacheTest, EditedRowsGrowAndShrinkAndRevertWithCachedUpdates) {
  TIBDataSet* ds = Rows();
  ds->SetCachedUpdates(true);
  ds->Open();
  const QString longest = QString("Ú") + QString(kNameSize - 1, QChar('z'));
  struct Case {
    int row;
    QString name;  // the new name
    QString data;  // the new blob content
  };
  // Row 0 grows from the empty string to the maximum, row 30 shrinks from the maximum to one
  // letter, row 35 gets new blob content (its stream stays with the row), row 62 a name.
  const Case cases[] = {
      {0, longest, QString()}, {kNameSize, "x", QString()}, {35, "y", "nuevo 35"}, {62, "medio", QString()}};
  for (const Case& c : cases) {
    ds->SetRecNo(c.row + 1);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString(c.name);
    if (!c.data.isEmpty()) ds->FieldByName("DATA")->SetAsString(c.data);
    ds->Post();
  }
  ds->Last();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ds->SetRecNo(c.row + 1);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), c.name);
    EXPECT_EQ(ds->FieldByName("DATA")->AsString(),
              c.data.isEmpty() && c.row % 5 == 0 ? QString("contenido %1").arg(c.row) : c.data);
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsCurrency(), Currency(c.row) * 12500);
    EXPECT_EQ(ds->UpdateStatus(), usModified);
  }
  ds->SetRecNo(cases[0].row + 1);
  ds->RevertRecord();
  ExpectRow(ds, cases[0].row);
  ds->CancelUpdates();
  for (const Case& c : cases) {
    ds->SetRecNo(c.row + 1);
    ExpectRow(ds, c.row);
    EXPECT_EQ(ds->UpdateStatus(), usUnmodified);
  }
  EXPECT_EQ(ds->RecordCount(), kCachedRows);
}

TEST_F(IBRecordCacheTest, RefreshedRowsKeepTheirNewLengthInTheCache) {
  TIBDataSet* ds = Rows();
  ds->Open();
  const QString longest(kNameSize, QChar('R'));
  const struct {
    int row;
    QString name;
  } cases[] = {{31, longest}, {kNameSize, ""}, {40, "ñ"}};
  for (const auto& c : cases) {
    Execute(QString("update CACHED set NAME = '%1' where ID = %2").arg(c.name).arg(c.row));
    ds->SetRecNo(c.row + 1);
    ds->Refresh();
  }
  ds->First();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    ds->SetRecNo(c.row + 1);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), c.name);
    EXPECT_FALSE(ds->FieldByName("NAME")->IsNull());
    EXPECT_EQ(ds->FieldByName("SMALL")->AsInteger(), c.row % 300 - 150);
  }
  ds->SetRecNo(cases[0].row + 2);
  ExpectRow(ds, cases[0].row + 1);
}

// Rows filling growing chunks up to the large ones (mapped on their own), each row filled to its
// last byte: every row keeps its bytes and its place, and a cleared cache refills the same chunks.
TEST(RecordCacheChunks, RowsKeepTheirBytesAndPlaceAcrossGrowingChunks) {
  constexpr std::size_t kRowSize = 1000;
  constexpr int kCount = 20000;  // about 19 MB
  TRecordCache cache;
  cache.SetChunkSize(64 * 1024);
  auto fill = [&] {
    for (int n = 0; n < kCount; ++n) {
      char* row = cache.Reserve(kRowSize);
      std::memset(row, n % 251, kRowSize);
      cache.Commit(row + kRowSize);
      cache.SetRow(n, row, ~std::size_t(0));
    }
  };
  auto expectRows = [&] {
    ASSERT_EQ(cache.Count(), kCount);
    for (int n = 0; n < kCount; ++n) {
      const char* row = cache.Row(n);
      ASSERT_EQ(row[0], char(n % 251)) << n;
      ASSERT_EQ(row[kRowSize - 1], char(n % 251)) << n;
    }
  };
  fill();
  expectRows();
  std::vector<const char*> places;
  for (int n = 0; n < kCount; ++n) places.push_back(cache.Row(n));
  cache.Clear(SIZE_MAX);
  EXPECT_EQ(cache.Count(), 0);
  fill();
  expectRows();
  for (int n = 0; n < kCount; ++n) ASSERT_EQ(cache.Row(n), places[std::size_t(n)]) << n;
  cache.Clear(2);
  fill();
  expectRows();
}

}  // namespace
}  // namespace ov
