/*
 * Tests the in-memory table on data built in the test itself. It covers the Filtros list, which
 * hides records that fail per-column conditions, and the number a new record gets in its CampoInc
 * column. It also covers string field sizes, the transaction reference that clears itself, and the
 * mapping of catalogue column types. Most tests build a table with MakeTable, then collect the IDs
 * the cursor can reach. FormatScope fixes the date and decimal formats, so filter operands written
 * as text parse the same way on any machine.
 */
#include "datasets/kelmemorytable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "firebird/ibdatabase.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace ov {
namespace {

// Day/month/year dates and a decimal point while a test runs.
class FormatScope {
 public:
  // The whole settings object is saved before any change, and the destructor restores it. A test
  // therefore cannot leave its formats behind for the next one.
  FormatScope() : saved_(FormatSettings()) {
    FormatSettings().ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    FormatSettings().DateSeparator = u'/';
    FormatSettings().DecimalSeparator = u'.';
  }
  ~FormatScope() { FormatSettings() = saved_; }

 private:
  TFormatSettings saved_;
};

// name and fecha are QVariant so that a row can hold a null value in them.
struct Row {
  int id;
  QVariant name;
  double importe;
  QVariant fecha;
};

// ID, NAME string(20), IMPORTE float, FECHA date-time.
std::unique_ptr<TKelMemoryTable> MakeTable(const std::vector<Row>& rows) {
  auto table = std::make_unique<TKelMemoryTable>();
  table->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  table->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
  table->FieldDefs().Add(QStringLiteral("IMPORTE"), ftFloat);
  table->FieldDefs().Add(QStringLiteral("FECHA"), ftDateTime);
  table->Open();
  // Values go in field-definition order: ID, NAME, IMPORTE, FECHA.
  for (const Row& row : rows) table->AppendRecord({row.id, row.name, row.importe, row.fecha});
  return table;
}

QVariant Date(int y, int m, int d) { return EncodeDate(y, m, d); }

// Records hidden by an active filter are skipped. The cursor is left at Eof.
std::vector<int> VisibleIds(TKelMemoryTable& table) {
  std::vector<int> ids;
  for (table.First(); !table.Eof(); table.Next()) ids.push_back(table.FieldByName("ID")->AsInteger());
  return ids;
}

struct FilterCase {
  const char* name;
  // The bool attaches FiltroIgnorarMayus as the line's object, which marks the line as ignoring
  // case.
  std::vector<std::pair<const char*, bool>> entries;  // line, ignoring case
  std::vector<int> expected;
};

class FiltrosTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FiltrosTest, AcceptsTheRecordsItsEntriesAllow) {
  FormatScope format;
  auto table = MakeTable({{1, "Mariana", 100, Date(2024, 1, 10)},
                          {2, "ANABEL", 150, Date(2024, 2, 15)},
                          {3, "anastasia", 99.5, Date(2024, 3, 1)},
                          {4, "Pedro", 100.5, QVariant()},
                          {5, QVariant(), 0, QVariant()},
                          {6, "   ", 20, QVariant()},
                          {7, QString::fromUtf8("españa álvarez"), 30, QVariant()}});
  TStringList filtros;
  for (const auto& [line, ignoring] : GetParam().entries) {
    filtros.AddObject(QString::fromUtf8(line), ignoring ? FiltroIgnorarMayus() : nullptr);
  }
  // The new Filtros list only takes effect once Filtered is switched on.
  table->SetFiltros(filtros);
  table->SetFiltered(true);
  EXPECT_EQ(VisibleIds(*table), GetParam().expected);
  // Switching the filter off shows all seven records again, so filtering hides records and never
  // deletes them.
  table->SetFiltered(false);
  EXPECT_EQ(VisibleIds(*table).size(), 7u);
}

// Examples: "?ANA" ignoring case accepts Mariana, ANABEL and anastasia; exact, it accepts only
// ANABEL. "¿" negates, so the null name 5 passes. Without an operator the condition is a prefix.
// "<Pedro" compares by code: the upper-case initials of 1 and 2 sort before P and the lower-case
// "anastasia" after it. "==''" accepts both null and blanks. A missing field rejects every record
// only when it comes in the first line.
INSTANTIATE_TEST_SUITE_P(
    Entries, FiltrosTest,
    ::testing::Values(FilterCase{"ContainsIgnoringCase", {{"NAME=?ANA", true}}, {1, 2, 3}},
                      FilterCase{"ContainsExact", {{"NAME=?ANA", false}}, {2}},
                      FilterCase{"IgnoringCaseUpperCasesAccents", {{"NAME=?ÑA Á", true}}, {7}},
                      FilterCase{"NotContains", {{"NAME=¿ANA", false}}, {1, 3, 4, 5, 6, 7}},
                      FilterCase{"StartsWith", {{"NAME=ANA", false}}, {2}},
                      FilterCase{"OrdinalLess", {{"NAME=<Pedro", false}}, {1, 2, 5, 6}},
                      FilterCase{"GreaterOrEqualNumber", {{"IMPORTE=>=100", false}}, {1, 2, 4}},
                      FilterCase{"LessOrEqualNumber", {{"IMPORTE=<=100", false}}, {1, 3, 5, 6, 7}},
                      FilterCase{"IntegerWithoutOperator", {{"ID=5", false}}, {5}},
                      FilterCase{"NotEqualNumber", {{"ID=<>5", false}}, {1, 2, 3, 4, 6, 7}},
                      FilterCase{"ContainsOnNumberRejectsAsFirst", {{"ID=?5", false}}, {}},
                      FilterCase{"DateFrom", {{"FECHA=>=01/02/2024", false}}, {2, 3}},
                      FilterCase{"DateEqual", {{"FECHA=15/02/2024", false}}, {2}},
                      FilterCase{"EmptyOrNull", {{"NAME==''", false}}, {5, 6}},
                      FilterCase{"NotNull", {{"NAME=<>''", false}}, {1, 2, 3, 4, 6, 7}},
                      FilterCase{"EmptyWithoutOperatorRejects", {{"NAME=''", false}}, {}},
                      FilterCase{"EmptyConditionRejects", {{"NAME=", false}}, {}},
                      FilterCase{"NoEntriesReject", {}, {}},
                      FilterCase{"MissingFieldFirstRejects", {{"NOEXISTE=x", false}, {"ID=>3", false}}, {}},
                      FilterCase{"MissingFieldLaterIgnored", {{"ID=>3", false}, {"NOEXISTE=x", false}}, {4, 5, 6, 7}},
                      FilterCase{"AllEntriesMustPass", {{"NAME=?a", true}, {"IMPORTE=<100", false}}, {3, 7}}),
    [](const auto& info) { return std::string(info.param.name); });

// "abc" does not convert for a float column, so switching on the filter raises EConvertError. The
// expected single 2 shows two things: Close dropped the old rows, and the filter is applied again
// after the reopen.
TEST(KelMemoryTableTest, AnOperandThatDoesNotConvertRaisesAndLeavesTheTableUsable) {
  FormatScope format;
  auto table = MakeTable({{1, "A", 1, QVariant()}, {2, "B", 2, QVariant()}});
  table->SetFiltrosLines({QStringLiteral("IMPORTE=>=abc")});
  EXPECT_THROW(table->SetFiltered(true), EConvertError);
  table->Close();
  table->SetFiltrosLines({QStringLiteral("ID=2")});
  table->Open();
  table->AppendRecord({2, "C", 3, QVariant()});
  table->AppendRecord({5, "D", 4, QVariant()});
  table->Refresh();
  EXPECT_EQ(VisibleIds(*table), std::vector<int>{2});
  // Changing Filtros while filtered applies the new list at once, without a Refresh.
  table->SetFiltrosLines({QStringLiteral("ID=<>2")});
  EXPECT_EQ(VisibleIds(*table), std::vector<int>{5});
}

TEST(KelMemoryTableTest, ChangingFiltrosOfAFilteredTableFiltersAgain) {
  FormatScope format;
  auto table = MakeTable({{1, "A", 1, QVariant()}, {2, "B", 2, QVariant()}});
  table->SetFiltrosLines({QStringLiteral("NAME=A")});
  table->SetFiltered(true);
  EXPECT_EQ(VisibleIds(*table), std::vector<int>{1});
  table->SetFiltrosLines({QStringLiteral("NAME=B")});
  EXPECT_EQ(VisibleIds(*table), std::vector<int>{2});
}

struct NumberingCase {
  // Values of ORDEN appended in this order; the table keeps them in that order.
  std::vector<int> lines;  // ORDEN of the rows, in order
  int current;             // index of the current row (-1: empty table)
  bool manual;
  int expected;
};

class NumberingTest : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(NumberingTest, NumbersTheNewRecord) {
  const NumberingCase& c = GetParam();
  TKelMemoryTable table;
  table.FieldDefs().Add(QStringLiteral("ORDEN"), ftInteger);
  table.Open();
  for (int line : c.lines) table.AppendRecord({line});
  table.First();
  // MoveBy counts from the first record; on an empty table a move of 0 leaves the cursor where it
  // is.
  table.MoveBy(c.current);
  table.SetCampoInc(QStringLiteral("ORDEN"));
  table.SetInsercionManual(c.manual);
  table.Insert();
  // CampoIncValor must report the same number that Insert wrote into the field.
  EXPECT_EQ(table.CampoIncValor().toInt(), c.expected);
  EXPECT_EQ(table.FieldByName("ORDEN")->AsInteger(), c.expected);
  table.Post();
  EXPECT_EQ(table.RecordCount(), int(c.lines.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NumberingTest,
    ::testing::Values(NumberingCase{{20000, 30000}, 1, true, 25000}, NumberingCase{{10000, 20000}, 0, true, 5000},
                      NumberingCase{{10001, 10002}, 1, true, 10002}, NumberingCase{{10003, 10004}, 1, true, 10004},
                      NumberingCase{{0}, 0, true, 10000}, NumberingCase{{10000, 20000}, 1, false, 30000},
                      NumberingCase{{}, 0, true, 10000}, NumberingCase{{}, 0, false, 10000}));

// A new line follows the highest line of the table wherever the cursor stands, and finding it
// scrolls through no record: the insert fires as many scroll events over 2,000 lines as over 2.
struct MemoryHighestLineCase {
  const char* name;
  // Runs after the lines are added and CampoInc is set, and before the cursor moves to First.
  std::function<void(TKelMemoryTable&)> prepare;
  int expected;  // with lines 10000, 20000, ... and the cursor on the first record at the insert
};

class HighestLineTest : public ::testing::TestWithParam<MemoryHighestLineCase> {};

// The same insert runs on 2 lines and on 2000 lines, counting AfterScroll only during Insert.
// Equal counts of at most one mean that finding the highest line walks no records. Only the
// 2000-line number is compared: 2000 × 10000 + 10000 = 20010000.
TEST_P(HighestLineTest, NumbersWithoutScrollingTheRecords) {
  const MemoryHighestLineCase& c = GetParam();
  const auto insertScrolls = [&c](int lines, int& number) {
    TKelMemoryTable table;
    table.FieldDefs().Add(QStringLiteral("ORDEN"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("PAR"), ftInteger);
    table.Open();
    for (int line = 1; line <= lines; ++line) table.AppendRecord({line * 10000, line % 2});
    table.SetCampoInc(QStringLiteral("ORDEN"));
    c.prepare(table);
    table.First();
    int scrolls = 0;
    // The handler is attached after First, so only the scrolling done by Insert is counted.
    table.AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    table.Insert();
    const int inserting = scrolls;
    number = table.FieldByName(QStringLiteral("ORDEN"))->AsInteger();
    // Cancel discards the new record, so nothing of the insert stays behind.
    table.Cancel();
    return inserting;
  };
  int few = 0, many = 0;
  const int fewScrolls = insertScrolls(2, few);
  EXPECT_EQ(insertScrolls(2000, many), fewScrolls);
  EXPECT_LE(fewScrolls, 1);
  EXPECT_EQ(many, c.expected);
}

// Deleting the last line, 20000000, leaves 19990000 as the highest, which gives 20000000. When the
// filter hides the highest line, the expected number is still 20010000, so hidden records still
// count. Sorting by ORDEN doesn't change the number either.
INSTANTIATE_TEST_SUITE_P(Lines, HighestLineTest,
                         ::testing::Values(MemoryHighestLineCase{"plain", [](TKelMemoryTable&) {}, 20010000},
                                           MemoryHighestLineCase{"last line deleted",
                                                                 [](TKelMemoryTable& t) {
                                                                   t.Last();
                                                                   t.Delete();
                                                                 },
                                                                 20000000},
                                           MemoryHighestLineCase{"highest line filtered out",
                                                                 [](TKelMemoryTable& t) {
                                                                   // PAR is the line number modulo 2, so PAR=1 hides
                                                                   // every even line, the last one of 2000 included.
                                                                   t.SetFiltrosLines({QStringLiteral("PAR=1")});
                                                                   t.SetFiltered(true);
                                                                 },
                                                                 20010000},
                                           MemoryHighestLineCase{"ordered by line, descending",
                                                                 [](TKelMemoryTable& t) {
                                                                   t.SortOnFields(QStringLiteral("ORDEN"), true,
                                                                                  {false});
                                                                 },
                                                                 20010000}),
                         [](const ::testing::TestParamInfo<MemoryHighestLineCase>& info) {
                           // Parameter names allow only letters, digits and underscores: "ordered
                           // by line, descending" becomes "ordered_by_line_descending".
                           QString name = QString::fromUtf8(info.param.name);
                           name.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char(','), QString());
                           return name.toStdString();
                         });

TEST(KelMemoryTableTest, ACampoIncNamingNoFieldFailsTheInsert) {
  auto table = MakeTable({{1, "A", 1, QVariant()}});
  table->SetCampoInc(QStringLiteral("NOEXISTE"));
  // The insert fails before it starts, so the table is still in browse mode with no half-made
  // record.
  EXPECT_THROW(table->Insert(), EDatabaseError);
  EXPECT_EQ(table->State(), dsBrowse);
}

// Size counts characters, not bytes. Ten accented letters fit whole, while the eleventh and
// twelfth characters of the second value, "€x", are cut off.
TEST(KelMemoryTableTest, AStringFieldHoldsSizeCharacters) {
  TKelMemoryTable table;
  table.FieldDefs().Add(QStringLiteral("T"), ftString, 10);
  table.Open();
  table.AppendRecord({QString::fromUtf8("ÁÉÍÓÚáéíóú")});
  table.AppendRecord({QString::fromUtf8("ñÑñÑñÑñÑñÑ€x")});
  table.First();
  EXPECT_EQ(table.FieldByName("T")->AsString(), QString::fromUtf8("ÁÉÍÓÚáéíóú"));
  table.Next();
  EXPECT_EQ(table.FieldByName("T")->AsString(), QString::fromUtf8("ñÑñÑñÑñÑñÑ"));
}

TEST(KelMemoryTableTest, TheTransactionReferenceClearsItself) {
  TKelMemoryTable table;
  // A table that was never given a transaction reports level -1.
  EXPECT_EQ(table.Level(), -1);
  auto transaction = std::make_unique<TIBTransaction>();
  table.SetIBTransaction(transaction.get());
  EXPECT_EQ(table.IBTransaction(), transaction.get());
  // Destroying the transaction clears the table's reference to it, with no call from the test.
  transaction.reset();
  EXPECT_EQ(table.IBTransaction(), nullptr);
}

struct RdbCase {
  qint16 type, subType, length, scale;
  TFieldType expected;
  qint16 size, precision;
};

class RdbTypeTest : public ::testing::TestWithParam<RdbCase> {};

// size and precision start at -1, so each case proves that the function writes both of them, even
// when it writes 0.
TEST_P(RdbTypeTest, MapsTheCatalogueType) {
  const RdbCase& c = GetParam();
  qint16 size = -1;
  qint16 precision = -1;
  EXPECT_EQ(RDBTypeToFieldType(c.type, c.subType, c.length, 0, c.scale, size, precision), c.expected);
  EXPECT_EQ(size, c.size);
  EXPECT_EQ(precision, c.precision);
}

// A negative scale on the integer types gives ftBCD, with size equal to the scale's magnitude and
// precision 4, 9 or 18 by length. A scale of -3 on length 4 and of -2 on length 8 give ftFloat
// instead. For type 261 the sub-type decides: 1 gives memo, 7 graphic and 0 blob. The type 23 case
// expects ftUnknown with size and precision 0.
INSTANTIATE_TEST_SUITE_P(Types, RdbTypeTest,
                         ::testing::Values(RdbCase{7, 0, 2, 0, ftSmallint, 0, 0}, RdbCase{7, 0, 2, -2, ftBCD, 2, 4},
                                           RdbCase{8, 0, 4, 0, ftInteger, 0, 0}, RdbCase{8, 0, 4, -3, ftFloat, 0, 0},
                                           RdbCase{8, 0, 4, -4, ftBCD, 4, 9}, RdbCase{16, 0, 8, 0, ftLargeint, 0, 0},
                                           RdbCase{16, 0, 8, -2, ftFloat, 0, 0}, RdbCase{16, 0, 8, -6, ftBCD, 6, 18},
                                           RdbCase{10, 0, 4, 0, ftFloat, 0, 0}, RdbCase{27, 0, 8, 0, ftFloat, 0, 0},
                                           RdbCase{12, 0, 4, 0, ftDate, 0, 0}, RdbCase{13, 0, 4, 0, ftTime, 0, 0},
                                           RdbCase{35, 0, 8, 0, ftDateTime, 0, 0}, RdbCase{14, 0, 3, 0, ftString, 3, 0},
                                           RdbCase{37, 0, 40, 0, ftString, 40, 0},
                                           RdbCase{40, 0, 12, 0, ftString, 12, 0}, RdbCase{261, 1, 8, 0, ftMemo, 8, 0},
                                           RdbCase{261, 7, 8, 0, ftGraphic, 8, 0}, RdbCase{261, 0, 8, 0, ftBlob, 8, 0},
                                           RdbCase{23, 0, 1, 0, ftUnknown, 0, 0}));

}  // namespace
}  // namespace ov
