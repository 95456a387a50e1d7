// Navigation over the record window, bookmarks, filters, locate and sorting.
#include "test_dataset_support.h"

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

// The memory table keeps the contract every dataset class keeps, and edits in place: an
// inserted record lands in front of the current one.
struct MemoryDataFactory {
  // Each Open replaces table, destroying the previous one, so a reference returned by an earlier
  // Open no longer refers to a live table.
  static constexpr bool kEditsInPlace = true;
  TDataSet& Open(int rows) {
    table = MakeTable(rows);
    return *table;
  }
  std::unique_ptr<TMemoryData> table;
};

// With no records the cursor is at both ends, RecNo is 0, fields read null and Delete throws.
TEST(DataSetEmpty, EmptyDataSetIsAtBothEnds) {
  auto table = MakeTable(0);
  EXPECT_TRUE(table->IsEmpty());
  EXPECT_TRUE(table->Bof());
  EXPECT_TRUE(table->Eof());
  EXPECT_EQ(table->RecordCount(), 0);
  EXPECT_EQ(table->RecNo(), 0);
  EXPECT_TRUE(table->FieldByName(QStringLiteral("ID"))->IsNull());
  EXPECT_THROW(table->Delete(), EDatabaseError);
}

// The bookmark on ID 5 must outlive an insert at the front, deleting record 4 (ID 3 once 100 is in
// front), an edit and a descending sort by AMOUNT.
TEST(DataSetBookmarks, BookmarkSurvivesInsertsDeletesEditsAndSorting) {
  auto table = MakeTable(8);
  table->SetRecNo(5);
  const TBookmark mark = table->Bookmark();
  ASSERT_FALSE(mark.isEmpty());

  table->First();
  table->InsertRecord({100, QStringLiteral("before"), 1.0});  // in front of record 1
  table->SetRecNo(4);
  table->Delete();
  table->Last();
  table->Edit();
  table->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("edited"));
  table->Post();
  table->SortOnFields(QStringLiteral("AMOUNT"), true, {false});

  EXPECT_TRUE(table->BookmarkValid(mark));
  table->GotoBookmark(mark);
  EXPECT_EQ(Id(*table), 5);

  // Deleting the bookmarked record itself makes the bookmark invalid, and GotoBookmark then
  // throws.
  table->Locate(QStringLiteral("ID"), 5, 0);
  table->Delete();
  EXPECT_FALSE(table->BookmarkValid(mark));
  EXPECT_THROW(table->GotoBookmark(mark), EDatabaseError);
}

// An empty bookmark sorts after any real one, and two empty ones compare equal.
TEST(DataSetBookmarks, CompareBookmarksFollowsRecordOrderAndPutsMissingLast) {
  auto table = MakeTable(3);
  const TBookmark first = table->Bookmark();
  table->Last();
  const TBookmark last = table->Bookmark();
  EXPECT_LT(table->CompareBookmarks(first, last), 0);
  EXPECT_GT(table->CompareBookmarks(last, first), 0);
  EXPECT_EQ(table->CompareBookmarks(last, last), 0);
  EXPECT_GT(table->CompareBookmarks(TBookmark(), first), 0);
  EXPECT_LT(table->CompareBookmarks(first, TBookmark()), 0);
  EXPECT_EQ(table->CompareBookmarks(TBookmark(), TBookmark()), 0);
}

TEST(DataSetFilter, FilterTextAndFilterEventHideRecords) {
  auto table = MakeTable(10);
  table->AppendRecord({11, QStringLiteral("abc"), 55.0});
  struct Case {
    QString filter;
    TFilterOptions options;
    bool useEvent;
    QList<int> ids;
  };
  // AMOUNT is ten times ID, so 50 to 79 keeps IDs 5 to 7 plus the added 55. A '*' matches any
  // characters, so 'N1*' finds N1 and N10. foNoPartialCompare stops that match, so the case finds
  // nothing. The event and the filter text apply together: even IDs above 5 give 6, 8, 10.
  const Case cases[] = {
      {QStringLiteral("AMOUNT >= 50 AND AMOUNT < 80"), 0, false, {5, 6, 7, 11}},
      {QStringLiteral("NAME = 'N1*'"), 0, false, {1, 10}},
      {QStringLiteral("NAME = 'N1*'"), foNoPartialCompare, false, {}},
      {QStringLiteral("NAME = '*b*'"), 0, false, {11}},
      {QStringLiteral("NAME <> 'N*0' AND ID > 8"), 0, false, {9, 11}},
      {QStringLiteral("NAME = 'ABC'"), foCaseInsensitive, false, {11}},
      {QStringLiteral("NOT (ID <= 9) OR NAME IS NULL"), 0, false, {10, 11}},
      {QStringLiteral("[AMOUNT] = 20.0 OR NAME = 'it''s'"), 0, false, {2}},
      {QStringLiteral(""), 0, true, {2, 4, 6, 8, 10}},
      {QStringLiteral("ID > 5"), 0, true, {6, 8, 10}},
  };
  for (const Case& c : cases) {
    // Filtering is switched off before the options, text and event change, and switched back on
    // afterwards.
    table->SetFiltered(false);
    table->SetFilterOptions(c.options);
    table->SetFilter(c.filter);
    table->OnFilterRecord = nullptr;
    if (c.useEvent) {
      table->OnFilterRecord = [](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("ID"))->AsInteger() % 2 == 0;
      };
    }
    table->SetFiltered(true);
    QList<int> ids;
    for (table->First(); !table->Eof(); table->Next()) ids << Id(*table);
    EXPECT_EQ(ids, c.ids) << c.filter.toStdString();
    // RecordCount counts only the records the filter lets through.
    EXPECT_EQ(table->RecordCount(), c.ids.size()) << c.filter.toStdString();
  }
  table->SetFiltered(false);
  EXPECT_EQ(table->RecordCount(), 11);
}

// Raising ID 2's AMOUNT to 500 drops it from the view, so the count goes from 3 to 2 and the
// cursor moves to ID 3. Each refused filter text throws and leaves the previous text in place.
TEST(DataSetFilter, PostedRecordLeavesAFilteredViewAndBadFilterTextIsRefused) {
  auto table = MakeTable(4);
  table->SetFilter(QStringLiteral("AMOUNT < 35"));
  table->SetFiltered(true);
  EXPECT_EQ(table->RecordCount(), 3);
  table->SetRecNo(2);
  table->Edit();
  table->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(500);
  table->Post();
  EXPECT_EQ(table->RecordCount(), 2);
  EXPECT_EQ(Id(*table), 3);  // the next visible record
  EXPECT_THROW(table->SetFilter(QStringLiteral("AMOUNT <")), EDatabaseError);
  EXPECT_THROW(table->SetFilter(QStringLiteral("MISSING = 1")), EDatabaseError);
  EXPECT_THROW(table->SetFilter(QStringLiteral("NAME = 'N1")), EDatabaseError);
  EXPECT_THROW(table->SetFilter(QStringLiteral("[NAME = 'N1'")), EDatabaseError);
  EXPECT_THROW(table->SetFilter(QStringLiteral("NAME ! 'N1'")), EDatabaseError);
  EXPECT_EQ(table->Filter().toStdString(), "AMOUNT < 35");
}

// NOT and parentheses nest up to 256 deep, deeper is a syntax error instead of a stack overflow;
// chains of OR and AND of any length work.
TEST(DataSetFilter, NestingIsLimitedAndChainsAreUnlimited) {
  auto table = MakeTable(5);
  const auto nested = [](int depth) {
    return QStringLiteral("(").repeated(depth) + QStringLiteral("ID = 3") + QStringLiteral(")").repeated(depth);
  };
  const auto negated = [](int count) { return QStringLiteral("NOT ").repeated(count) + QStringLiteral("ID = 3"); };
  // 256 NOTs cancel out and match ID 3 only; 255 leave one NOT and match the other four rows.
  const std::pair<QString, int> accepted[] = {{nested(256), 1},
                                              {negated(256), 1},
                                              {negated(255), 4},
                                              {QStringLiteral("ID = 9 OR ").repeated(100000) + "ID = 3", 1},
                                              {QStringLiteral("ID > 1 AND ").repeated(100000) + "ID < 4", 2}};
  for (const auto& [filter, count] : accepted) {
    SCOPED_TRACE(filter.left(40).toStdString());
    table->SetFiltered(false);
    table->SetFilter(filter);
    table->SetFiltered(true);
    EXPECT_EQ(table->RecordCount(), count);
  }
  table->SetFiltered(false);
  // Past 256, and even at 20000 levels, nesting must throw EDatabaseError.
  for (const QString& filter : {nested(257), negated(257), nested(20000), negated(20000),
                                QStringLiteral("(NOT ").repeated(20000) + QStringLiteral("ID = 3")}) {
    SCOPED_TRACE(filter.left(40).toStdString());
    EXPECT_THROW(table->SetFilter(filter), EDatabaseError);
  }
}

// Each Locate starts on record 5, and a miss leaves the cursor there. loPartialKey matches a
// prefix only, so "bcd" inside "Abcde" is not found. The text "20" matches AMOUNT 20.
TEST(DataSetLocate, LocateAndLookupOptions) {
  auto table = MakeTable(5);
  table->AppendRecord({6, QStringLiteral("Abcde"), QVariant()});
  struct Case {
    QString fields;
    QVariant values;
    TLocateOptions options;
    int found;  // ID found, 0 for none
  };
  const Case cases[] = {
      {QStringLiteral("ID"), 3, 0, 3},
      {QStringLiteral("NAME"), QStringLiteral("abcde"), 0, 0},
      {QStringLiteral("NAME"), QStringLiteral("abcde"), loCaseInsensitive, 6},
      {QStringLiteral("NAME"), QStringLiteral("Abc"), 0, 0},
      {QStringLiteral("NAME"), QStringLiteral("Abc"), loPartialKey, 6},
      {QStringLiteral("NAME"), QStringLiteral("bcd"), loPartialKey, 0},
      {QStringLiteral("NAME;AMOUNT"), QVariantList{QStringLiteral("N4"), 40}, 0, 4},
      {QStringLiteral("NAME;AMOUNT"), QStringLiteral("Abcde"), 0, 6},  // AMOUNT matched as null
      {QStringLiteral("NAME;AMOUNT"), QStringLiteral("N4"), 0, 0},
      {QStringLiteral("AMOUNT"), QStringLiteral("20"), 0, 2},
  };
  for (const Case& c : cases) {
    table->SetRecNo(5);
    const bool found = table->Locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.found != 0) << c.fields.toStdString();
    EXPECT_EQ(Id(*table), c.found ? c.found : 5) << c.fields.toStdString();
  }
  // Lookup doesn't move the cursor. Several result fields come back as a list, and a miss returns
  // null.
  table->SetRecNo(2);
  EXPECT_EQ(table->Lookup(QStringLiteral("ID"), 4, QStringLiteral("NAME")).toString().toStdString(), "N4");
  EXPECT_EQ(table->Lookup(QStringLiteral("ID"), 4, QStringLiteral("NAME;AMOUNT")).toList(),
            (QVariantList{QStringLiteral("N4"), 40.0}));
  EXPECT_TRUE(table->Lookup(QStringLiteral("ID"), 99, QStringLiteral("NAME")).isNull());
  EXPECT_EQ(Id(*table), 2);
}

// A null NAME sorts first ascending and last descending, and case-insensitive order puts "A"
// before "b". An empty direction list sorts ascending. Ties fall to the next field: AMOUNT
// descending then NAME ascending gives 4 (3.0), then 2 before 1 (both 2.0), then 3.
TEST(DataSetSort, SortOnFieldsOrdersByEachFieldAndDirection) {
  auto table = MakeTable(0);
  const QVariantList rows[] = {{1, QStringLiteral("b"), 2.0},
                               {2, QStringLiteral("A"), 2.0},
                               {3, QStringLiteral("c"), 1.0},
                               {4, QVariant(), 3.0}};
  for (const QVariantList& row : rows) table->AppendRecord(row);
  struct Case {
    QString fields;
    bool caseInsensitive;
    QList<bool> ascending;
    QList<int> ids;
  };
  const Case cases[] = {
      {QStringLiteral("NAME"), true, {}, {4, 2, 1, 3}},
      {QStringLiteral("NAME"), true, {false}, {3, 1, 2, 4}},
      {QStringLiteral("AMOUNT;NAME"), true, {false, true}, {4, 2, 1, 3}},
      {QStringLiteral("AMOUNT;ID"), true, {true, false}, {3, 2, 1, 4}},
  };
  for (const Case& c : cases) {
    table->SortOnFields(c.fields, c.caseInsensitive, c.ascending);
    QList<int> ids;
    for (table->First(); !table->Eof(); table->Next()) ids << Id(*table);
    EXPECT_EQ(ids, c.ids) << c.fields.toStdString();
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::test {
// Runs the shared typed DataSetContract suite against the memory table through MemoryDataFactory.
INSTANTIATE_TYPED_TEST_SUITE_P(MemoryData, DataSetContract, ov::testing::MemoryDataFactory);
}  // namespace ov::test
