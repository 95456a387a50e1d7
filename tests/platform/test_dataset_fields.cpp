// Field classes and their buffer formats, calculated and lookup fields, blobs, definitions,
// index definitions and parameters.
#include "test_dataset_support.h"
#include "testscopes.h"

#include "platform/dateutils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ov::testing {
namespace {

// Fixture with one field per listed type, each named by the short code that F() looks up. The
// table is opened and left in append state, so each test starts by writing into a fresh, empty
// record buffer.
class FieldTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::pair<const char*, TFieldType> defs[] = {
        {"S", ftString},   {"W", ftWideString}, {"SI", ftSmallint}, {"I", ftInteger},  {"WO", ftWord},
        {"L", ftLargeint}, {"B", ftBoolean},    {"F", ftFloat},     {"C", ftCurrency}, {"BCD", ftBCD},
        {"D", ftDate},     {"T", ftTime},       {"DT", ftDateTime}, {"BY", ftBytes},   {"VB", ftVarBytes},
        {"V", ftVariant},  {"G", ftGuid},       {"M", ftMemo},      {"BL", ftBlob},    {"AI", ftAutoInc},
    };
    for (const auto& [name, type] : defs) {
      // Only the string, wide string, bytes and varbytes types get a size of 4; the others pass 0.
      // That size is what cuts "abcdef" to "abcd" and pads the two-byte BY value to
      // "\x01\x02\x00\x00".
      const bool sized = type == ftString || type == ftWideString || type == ftBytes || type == ftVarBytes;
      table.FieldDefs().Add(QString::fromLatin1(name), type, sized ? 4 : 0);
    }
    // Open comes before Append: fields can be written only while the open dataset is in an insert
    // or edit state.
    table.Open();
    table.Append();
  }
  // FieldByName throws EDatabaseError for an unknown name, so a mistyped code fails loudly rather
  // than giving a null pointer.
  TField* F(const char* name) { return table.FieldByName(QString::fromLatin1(name)); }
  // Declared before table, so the invariant settings are in force while the table is built and are
  // still in force when it is destroyed. The expected texts (dd/mm/yyyy, '.' decimals) rely on
  // them.
  test::FormatSettingsScope settings_{TFormatSettings::Invariant()};
  TMemoryData table;
};

// Each case is written, read back as Value and AsString, cleared to null, then written again. That
// last write is what Post stores, and the second loop checks the stored values after posting.
TEST_F(FieldTypesTest, ValuesRoundTripThroughTheRecordBuffer) {
  const TDateTime date = EncodeDate(2026, 12, 14);
  const TDateTime time = EncodeTime(13, 45, 30, 250);
  struct Case {
    const char* field;
    QVariant in;
    // What Value() must return once the field's size rules apply, e.g. truncated strings and
    // zero-padded fixed bytes.
    QVariant out;
    const char* text;
  };
  const Case cases[] = {
      {"S", QStringLiteral("añobc"), QStringLiteral("añob"), "añob"},  // 4 characters, ñ one of them
      {"W", QStringLiteral("abcdef"), QStringLiteral("abcd"), "abcd"},
      {"SI", -32768, -32768, "-32768"},
      {"I", 2147483647, 2147483647, "2147483647"},
      {"WO", 65535, 65535, "65535"},
      {"L", Q_INT64_C(9000000000), Q_INT64_C(9000000000), "9000000000"},
      {"B", true, true, "True"},
      {"F", 2.5, 2.5, "2.5"},
      {"C", 3.25, 3.25, "3.25"},
      {"BCD", 12.3456, 12.3456, "12.3456"},
      {"D", date, date, "14/12/2026"},
      {"T", time, time, "13:45:30"},
      {"DT", date + time, date + time, "14/12/2026 13:45:30"},
      {"BY", QByteArray("\x01\x02", 2), QByteArray("\x01\x02\x00\x00", 4), "01020000"},
      {"VB", QByteArray("xyz"), QByteArray("xyz"), "78797a"},
      {"V", QStringLiteral("any"), QStringLiteral("any"), "any"},
      {"G", QStringLiteral("{12345678-1234-1234-1234-123456789012}"),
       QStringLiteral("{12345678-1234-1234-1234-123456789012}"), "{12345678-1234-1234-1234-123456789012}"},
      {"M", QStringLiteral("long text"), QStringLiteral("long text"), "long text"},
      {"BL", QByteArray("\x00\x01", 2), QByteArray("\x00\x01", 2), "\x00\x01"},
      {"AI", 7, 7, "7"},
  };
  for (const Case& c : cases) {
    TField* field = F(c.field);
    field->SetValue(c.in);
    EXPECT_FALSE(field->IsNull()) << c.field;
    EXPECT_EQ(field->Value(), c.out) << c.field;
    // std::string(c.text) stops at the first NUL byte, so the blob's expected text can't be built
    // this way and its AsString check is skipped.
    if (field->DataType() != ftBlob) {
      EXPECT_EQ(field->AsString().toStdString(), std::string(c.text)) << c.field;
    }
    // Clear must null both IsNull() and Value(). The SetValue after it restores the value for the
    // Post below.
    field->Clear();
    EXPECT_TRUE(field->IsNull()) << c.field;
    EXPECT_TRUE(field->Value().isNull()) << c.field;
    field->SetValue(c.in);
  }
  // Post stores the record buffer and leaves the append state; the loop then reads each field from
  // the stored record.
  table.Post();
  for (const Case& c : cases) EXPECT_EQ(F(c.field)->Value(), c.out) << c.field << " after post";
}

// Checks the raw GetData layouts. A date is a 32-bit day count where 0001-01-01 is day 1. A time
// is milliseconds since midnight: 1 h 0 min 0 s 5 ms gives 3600 × 1000 + 5 = 3600005. A date-time
// is a double of milliseconds: day 2 plus one second gives 2 × MSecsPerDay + 1000. BCD is read as
// a Currency holding the value times 10000: 1.5 gives 15000.
TEST_F(FieldTypesTest, NativeDateAndTimeFormats) {
  F("D")->SetAsDateTime(EncodeDate(1, 1, 1));
  qint32 day = 0;
  ASSERT_TRUE(F("D")->GetData(&day));
  EXPECT_EQ(day, 1);
  F("D")->SetAsDateTime(EncodeDate(2026, 12, 14));
  ASSERT_TRUE(F("D")->GetData(&day));
  // Later dates keep the same day count, which equals DateDelta plus the TDateTime day number.
  EXPECT_EQ(day, DateDelta + int(EncodeDate(2026, 12, 14)));

  F("T")->SetAsDateTime(EncodeTime(1, 0, 0, 5));
  qint32 ms = 0;
  ASSERT_TRUE(F("T")->GetData(&ms));
  EXPECT_EQ(ms, 3600005);

  F("DT")->SetAsDateTime(ComposeDateTime(EncodeDate(1, 1, 2), EncodeTime(0, 0, 1, 0)));
  double stamp = 0;
  ASSERT_TRUE(F("DT")->GetData(&stamp));
  EXPECT_EQ(stamp, 2.0 * MSecsPerDay + 1000);

  F("BCD")->SetAsString(QStringLiteral("1.5"));
  Currency money = 0;
  ASSERT_TRUE(F("BCD")->GetData(&money));
  EXPECT_EQ(money, 15000);
}

// OnValidate runs during the set, and seen proves that AsDateTime inside the handler already
// returns the date being written.
TEST_F(FieldTypesTest, ValidationSeesTheNewDateValue) {
  const TDateTime date = EncodeDate(2026, 12, 14);
  TDateTime seen = 0;
  F("D")->OnValidate = [&seen](TField* field) { seen = field->AsDateTime(); };
  F("D")->SetAsDateTime(date);
  EXPECT_EQ(seen, date);
}

// Smallint refuses 40000 and Word refuses -1 with EDatabaseError. Unparsable integer and GUID text
// gives EConvertError, while unparsable boolean text gives EDatabaseError.
TEST_F(FieldTypesTest, RangesAndConversionsAreChecked) {
  EXPECT_THROW(F("SI")->SetAsInteger(40000), EDatabaseError);
  EXPECT_THROW(F("WO")->SetAsInteger(-1), EDatabaseError);
  EXPECT_THROW(F("I")->SetAsString(QStringLiteral("12x")), EConvertError);
  EXPECT_THROW(F("B")->SetAsString(QStringLiteral("maybe")), EDatabaseError);
  EXPECT_THROW(F("G")->SetAsString(QStringLiteral("not a guid")), EConvertError);
  auto* integer = qobject_cast<TIntegerField*>(F("I"));
  // The bounds are inclusive: 11 throws, 10 is stored.
  integer->SetMinValue(1);
  integer->SetMaxValue(10);
  EXPECT_THROW(integer->SetAsInteger(11), EDatabaseError);
  integer->SetAsInteger(10);
  EXPECT_EQ(integer->AsInteger(), 10);
  // An empty string clears the integer field to null instead of failing the conversion.
  F("I")->SetAsString(QString());
  EXPECT_TRUE(F("I")->IsNull());
}

// The texts of values through formats parsed once per field: each case under the invariant
// settings, then under settings changed in place (a copy of the old ones still around), which the
// fields must see.
struct TextCase {
  const char* field;
  // Set only on numeric and date-time fields; an empty string leaves the default formatting.
  const char* displayFormat;
  QVariant value;  // null: the field is cleared
  // The two texts expected under the invariant settings; the two after them are expected once the
  // settings are changed in place.
  const char* asString;
  const char* displayText;
  const char* asStringChanged;
  const char* displayTextChanged;
};

// Reuses the FieldTypesTest fixture, so each parameter gets its own freshly appended record and
// invariant settings.
class FieldTexts : public FieldTypesTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FieldTexts, FollowTheFormatAndTheSettings) {
  const TextCase& c = GetParam();
  TField* field = F(c.field);
  // qobject_cast gives null for a field of the other kind, so at most one of these two calls
  // applies.
  if (auto* numeric = qobject_cast<TNumericField*>(field))
    numeric->SetDisplayFormat(QString::fromUtf8(c.displayFormat));
  if (auto* date = qobject_cast<TDateTimeField*>(field)) date->SetDisplayFormat(QString::fromUtf8(c.displayFormat));
  if (c.value.isNull()) {
    field->Clear();
  } else {
    field->SetValue(c.value);
  }
  EXPECT_EQ(field->AsString().toStdString(), c.asString);
  EXPECT_EQ(field->DisplayText().toStdString(), c.displayText);
  // fs is the settings object in force, edited field by field rather than replaced. Fields that
  // already parsed their format must still pick up the change.
  TFormatSettings& fs = FormatSettings();
  fs.DecimalSeparator = QLatin1Char(',');
  fs.ThousandSeparator = QLatin1Char('.');
  fs.DateSeparator = QLatin1Char('-');
  // With '-' as the date separator, 14 December 2026 becomes month 12, day 14, then "-12-2026",
  // i.e. "1214-12-2026".
  fs.ShortDateFormat[0] = QLatin1Char('m');  // "md/mm/yyyy", changed in place
  // Seconds drop out of the long time, so 13:45:30 shows as "13.45". The short time used by the
  // "t" token is left unchanged and still gives "09:05".
  fs.LongTimeFormat = QStringLiteral("hh.nn");
  // The PM string, month and day names show only where a format asks for them ("ampm", "mmmm",
  // "dddd"). The literal "am/pm" token keeps printing "pm", and short names such as "Wed" stay as
  // they are.
  fs.TimePMString = QStringLiteral("p. m.");
  fs.LongMonthNames[11] = QStringLiteral("diciembre");
  fs.LongDayNames[1] = QStringLiteral("lunes");
  EXPECT_EQ(field->AsString().toStdString(), c.asStringChanged);
  EXPECT_EQ(field->DisplayText().toStdString(), c.displayTextChanged);
}

// 14 December 2026 at 13:45:30.250, the moment the cases expect to print as "Monday".
const QVariant kMonday = EncodeDate(2026, 12, 14) + EncodeTime(13, 45, 30, 250);

// In the numeric cases, ';' sections choose the positive, negative and zero forms, so -0.5 shows
// "(0.50)" and 0 shows "cero". "000" pads -7 to "-007". AsString ignores the display format in
// every case here and follows only the decimal separator, e.g. "1234.5" becomes "1234,5".
INSTANTIATE_TEST_SUITE_P(
    Formats, FieldTexts,
    ::testing::Values(
        TextCase{"DT", "", kMonday, "14/12/2026 13:45:30", "14/12/2026 13:45:30", "1214-12-2026 13.45",
                 "1214-12-2026 13.45"},
        TextCase{"DT", "", EncodeDate(2026, 12, 14), "14/12/2026", "14/12/2026", "1214-12-2026", "1214-12-2026"},
        TextCase{"DT", "dddd d 'de' mmmm yyyy, hh:nn am/pm ampm", kMonday, "14/12/2026 13:45:30",
                 "Monday 14 de December 2026, 01:45 pm PM", "1214-12-2026 13.45",
                 "lunes 14 de diciembre 2026, 01:45 pm p. m."},
        TextCase{"DT", "c|ddddd|tt|t|yy/m/d h:n:s.z zzz a/p \"x\"", EncodeDate(2026, 1, 5) + EncodeTime(9, 5, 7, 42),
                 "05/01/2026 09:05:07", "05/01/2026 09:05:07|05/01/2026|09:05:07|09:05|26/1/5 9:5:7.42 042 a x",
                 "15-01-2026 09.05", "15-01-2026 09.05|15-01-2026|09.05|09:05|26-1-5 9:5:7.42 042 a x"},
        TextCase{"D", "", EncodeDate(1999, 2, 3), "03/02/1999", "03/02/1999", "23-02-1999", "23-02-1999"},
        TextCase{"D", "ddd dd-mmm-yy", EncodeDate(1999, 2, 3), "03/02/1999", "Wed 03-Feb-99", "23-02-1999",
                 "Wed 03-Feb-99"},
        TextCase{"T", "", EncodeTime(0, 0, 1, 0), "00:00:01", "00:00:01", "00.00", "00.00"},
        TextCase{"DT", "", QVariant(), "", "", "", ""},
        TextCase{"F", "#,##0.00", 1234.5, "1234.5", "1,234.50", "1234,5", "1.234,50"},
        TextCase{"F", "0.00;(0.00);'cero'", -0.5, "-0.5", "(0.50)", "-0,5", "(0,50)"},
        TextCase{"F", "0.00;(0.00);'cero'", 0.0, "0", "cero", "0", "cero"},
        TextCase{"F", "", -1.0 / 3, "-0.333333333333333", "-0.333333333333333", "-0,333333333333333",
                 "-0,333333333333333"},
        TextCase{"I", "000", -7, "-7", "-007", "-7", "-007"},
        TextCase{"BCD", "", -12.3456, "-12.3456", "-12.3456", "-12,3456", "-12,3456"},
        TextCase{"C", "", 1234.5, "1234.5", "1,234.50 $", "1234,5", "1.234,50 $"}));

// The display format drives DisplayText and the edit format drives Text: 1234.5 gives "1,234.50"
// and "1234.5". OnGetText then replaces both texts, telling them apart by its display flag.
TEST_F(FieldTypesTest, DisplayAndEditFormats) {
  auto* amount = qobject_cast<TFloatField*>(F("F"));
  amount->SetDisplayFormat(QStringLiteral("#,##0.00"));
  amount->SetEditFormat(QStringLiteral("0.0"));
  amount->SetAsFloat(1234.5);
  EXPECT_EQ(amount->DisplayText().toStdString(), "1,234.50");
  EXPECT_EQ(amount->Text().toStdString(), "1234.5");
  amount->OnGetText = [](TField*, QString& text, bool display) {
    text = display ? QStringLiteral("shown") : QStringLiteral("edited");
  };
  EXPECT_EQ(amount->DisplayText().toStdString(), "shown");
  EXPECT_EQ(amount->Text().toStdString(), "edited");
  QString received;
  // Once OnSetText is set, SetEditText hands it the text instead of storing it, so the value stays
  // 1234.5 because the handler assigns nothing.
  amount->OnSetText = [&received](TField*, const QString& text) { received = text; };
  amount->SetEditText(QStringLiteral("9"));
  EXPECT_EQ(received.toStdString(), "9");
  EXPECT_EQ(amount->AsFloat(), 1234.5);
}

// A memo can be written only while the dataset is being edited or inserted. After Post,
// SetAsString throws until Edit is called. An empty string stores null and marks the record
// modified, and Cancel brings back the posted "first".
TEST_F(FieldTypesTest, BlobStreamsWriteOnlyWhileEditing) {
  auto* memo = qobject_cast<TBlobField*>(F("M"));
  memo->SetAsString(QStringLiteral("first"));
  table.Post();
  EXPECT_EQ(memo->AsString().toStdString(), "first");
  EXPECT_THROW(memo->SetAsString(QStringLiteral("no")), EDatabaseError);
  table.Edit();
  memo->SetAsString(QString());
  EXPECT_TRUE(memo->IsNull());
  EXPECT_TRUE(table.Modified());
  table.Cancel();
  EXPECT_EQ(memo->AsString().toStdString(), "first");
}

// A date-time field class used for date columns, as derived field classes do.
class DateTimeAsDate : public TDateTimeField {
 public:
  // SetDataType(ftDate) gives this date-time field class the 4-byte day layout instead of the
  // 8-byte date-time one.
  explicit DateTimeAsDate(ComponentCore* owner) : TDateTimeField(owner) { SetDataType(ftDate); }
};

TEST(DataSetFields, DateTimeFieldClassOfTypeDateUsesTheDateFormat) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("D"), ftDate);
  // Created, named and attached before Open, so the table reads column D through this object.
  auto* field = new DateTimeAsDate(&table);
  field->SetFieldName(QStringLiteral("D"));
  field->SetDataSet(&table);
  table.Open();
  table.Append();
  const TDateTime date = EncodeDate(2026, 12, 14);
  field->SetAsDateTime(date);
  // Four bytes, the ftDate size, confirming that the class follows the declared data type.
  EXPECT_EQ(field->DataSize(), 4);
  qint32 day = 0;
  ASSERT_TRUE(field->GetData(&day));
  EXPECT_EQ(day, DateDelta + int(date));
  table.Post();
  EXPECT_EQ(field->AsDateTime(), date);
}

// Builds persistent fields before Open: two data fields backed by defs, one calculated field and
// one lookup into names. MakeTable(3) gives the IDs 1 to 3 with the names N1 to N3.
TEST(DataSetFields, CalculatedAndLookupFields) {
  auto names = MakeTable(3);
  TMemoryData lines;
  lines.FieldDefs().Add(QStringLiteral("NAME_ID"), ftInteger);
  lines.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
  auto* nameId = new TIntegerField(&lines);
  nameId->SetFieldName(QStringLiteral("NAME_ID"));
  nameId->SetDataSet(&lines);
  auto* qty = new TIntegerField(&lines);
  qty->SetFieldName(QStringLiteral("QTY"));
  qty->SetDataSet(&lines);
  auto* doubled = new TIntegerField(&lines);
  doubled->SetFieldName(QStringLiteral("DOUBLED"));
  // A calculated field has no def; its value comes only from OnCalcFields.
  doubled->SetFieldKind(fkCalculated);
  doubled->SetDataSet(&lines);
  auto* name = new TStringField(&lines);
  name->SetFieldName(QStringLiteral("NAME"));
  name->SetFieldKind(fkLookup);
  // Matches this row's NAME_ID against ID in names and returns that record's NAME.
  name->SetLookupDataSet(names.get());
  name->SetKeyFields(QStringLiteral("NAME_ID"));
  name->SetLookupKeyFields(QStringLiteral("ID"));
  name->SetLookupResultField(QStringLiteral("NAME"));
  name->SetDataSet(&lines);
  // Called for the current record whenever calculated values are needed: QTY 5 gives DOUBLED 10,
  // and after the change QTY 7 gives 14.
  lines.OnCalcFields = [](TDataSet* ds) {
    ds->FieldByName(QStringLiteral("DOUBLED"))->SetAsInteger(ds->FieldByName(QStringLiteral("QTY"))->AsInteger() * 2);
  };
  lines.Open();
  // The values fill the data fields in def order (NAME_ID 2, QTY 5); the calculated and lookup
  // fields take no slot.
  lines.AppendRecord({2, 5});
  EXPECT_EQ(doubled->AsInteger(), 10);
  EXPECT_EQ(name->AsString().toStdString(), "N2");
  lines.Edit();
  qty->SetAsInteger(7);
  EXPECT_EQ(doubled->AsInteger(), 14);      // recomputed on the field change
  name->SetEditText(QStringLiteral("N3"));  // writes the key through the lookup
  // Setting the text "N3" located the name in names and wrote its ID, 3, into the key field.
  EXPECT_EQ(nameId->AsInteger(), 3);
  lines.Post();
  EXPECT_EQ(name->AsString().toStdString(), "N3");
  // Only the two data fields have defs. FieldNo counts defs from 1 (QTY is 2), and the calculated
  // field gets -1.
  EXPECT_EQ(lines.FieldDefs().Count(), 2);
  EXPECT_EQ(doubled->FieldNo(), -1);
  EXPECT_EQ(qty->FieldNo(), 2);
  names.reset();  // the lookup dataset goes away: the field lets go of it
  EXPECT_EQ(name->LookupDataSet(), nullptr);
}

// CopyStructure copies each def with its type, size and Required flag. LoadFromDataSet appends
// every source row and returns how many it copied.
TEST(DataSetFields, FieldOrderCanChangeAndDefsComeFromAnotherDataSet) {
  auto source = MakeTable(2);
  TMemoryData copy;
  copy.CopyStructure(source.get());
  ASSERT_EQ(copy.FieldDefs().Count(), 3);
  EXPECT_EQ(copy.FieldDefs()[1]->DataType(), ftString);
  EXPECT_EQ(copy.FieldDefs()[1]->Size(), 20);
  EXPECT_TRUE(copy.FieldDefs()[0]->Required());
  copy.Open();
  EXPECT_EQ(copy.LoadFromDataSet(source.get()), 2);
  copy.Last();
  EXPECT_EQ(copy.FieldByName(QStringLiteral("NAME"))->AsString().toStdString(), "N2");
  TField* amount = copy.FieldByName(QStringLiteral("AMOUNT"));
  // SetIndex reorders the fields, here moving AMOUNT first. Values still come from the right
  // column: the last record, N2, reads 20.0.
  amount->SetIndex(0);
  QStringList names;
  copy.GetFieldNames(names);
  EXPECT_EQ(Joined(names), "AMOUNT,ID,NAME");
  EXPECT_EQ(amount->AsFloat(), 20.0);
  EXPECT_THROW(copy.FieldByName(QStringLiteral("NOPE")), EDatabaseError);
  // FindField matches names case-insensitively.
  EXPECT_EQ(copy.FindField(QStringLiteral("name")), copy.FieldByName(QStringLiteral("NAME")));
}

// Each def creates a field of the class for its type, carrying over size, precision and
// attributes. A second name that differs only in case is refused.
TEST(DataSetFields, FieldClassesPerTypeAndDefinitionsCreateThem) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("A"), ftBCD, 2);
  table.FieldDefs()[0]->SetPrecision(9);
  table.FieldDefs().Add(QStringLiteral("B"), ftString, 5, true);
  // faReadonly makes the field ReadOnly and leaves CanModify false; faRequired sets Required.
  table.FieldDefs()[1]->SetAttributes(faRequired | faReadonly);
  EXPECT_THROW(table.FieldDefs().Add(QStringLiteral("a"), ftInteger), EDatabaseError);
  table.Open();
  auto* bcd = qobject_cast<TBCDField*>(table.FieldByName(QStringLiteral("A")));
  ASSERT_NE(bcd, nullptr);
  EXPECT_EQ(bcd->Size(), 2);
  EXPECT_EQ(bcd->Precision(), 9);
  TField* text = table.FieldByName(QStringLiteral("B"));
  EXPECT_TRUE(qobject_cast<TStringField*>(text));
  EXPECT_TRUE(text->Required());
  EXPECT_TRUE(text->ReadOnly());
  EXPECT_FALSE(text->CanModify());
  // Field settings are also Qt properties: "Size" can be read, and writing "DisplayLabel" changes
  // what DisplayName returns.
  EXPECT_EQ(text->property("Size").toInt(), 5);
  EXPECT_TRUE(text->setProperty("DisplayLabel", QStringLiteral("Label")));
  EXPECT_EQ(text->DisplayName().toStdString(), "Label");
}

// Find matches names case-insensitively and throws on a miss. GetIndexForFields picks BY_NAME_ONLY
// for "name" even though BY_NAME, added first, also starts with NAME. It matches "NAME; DATE" to
// "NAME;DATE" despite the space, and returns null when no index fits, where FindIndexForFields
// throws instead.
TEST(DataSetIndexDefs, FindAndCoverFieldLists) {
  TIndexDefs defs;
  defs.Add(QStringLiteral("PK"), QStringLiteral("ID"), ixPrimary | ixUnique);
  defs.Add(QStringLiteral("BY_NAME"), QStringLiteral("NAME;DATE"), ixDescending);
  defs.Add(QStringLiteral("BY_NAME_ONLY"), QStringLiteral("NAME"), 0);
  EXPECT_EQ(defs.Find(QStringLiteral("pk"))->Options(), unsigned(ixPrimary | ixUnique));
  EXPECT_THROW(defs.Find(QStringLiteral("NONE")), EDatabaseError);
  EXPECT_EQ(defs.GetIndexForFields(QStringLiteral("name"))->Name().toStdString(), "BY_NAME_ONLY");
  EXPECT_EQ(defs.GetIndexForFields(QStringLiteral("NAME; DATE"))->Name().toStdString(), "BY_NAME");
  EXPECT_EQ(defs.GetIndexForFields(QStringLiteral("DATE")), nullptr);
  EXPECT_THROW(defs.FindIndexForFields(QStringLiteral("DATE")), EDatabaseError);
}

// Each marker becomes '?', and each name becomes one parameter in order of first appearance, so
// ":A" twice gives the single parameter A. Markers in quotes or comments, "::" casts and variables
// in PSQL bodies are left alone. A quoted marker keeps its spaces as the name "d e".
TEST(DataSetParams, ParseSqlMarkers) {
  struct Case {
    const char* sql;
    const char* parsed;
    const char* names;
  };
  const Case cases[] = {
      {"select * from T where A = :A and B = :B or A2 = :A", "select * from T where A = ? and B = ? or A2 = ?", "A,B"},
      {"select ':X', \":Y\" from T where C = :C", "select ':X', \":Y\" from T where C = ?", "C"},
      {"select 1 -- :X\nfrom T /* :Y */ where D = :\"d e\"", "select 1 -- :X\nfrom T /* :Y */ where D = ?", "d e"},
      {"select a::int from T where E=:E_1", "select a::int from T where E=?", "E_1"},
      // In a PSQL body ":V" is the body's own variable; an execute block's inputs take markers.
      {"execute block (X integer = :X) returns (V integer) as begin select 1 from T into :V; end",
       "execute block (X integer = ?) returns (V integer) as begin select 1 from T into :V; end", "X"},
      {"create or alter trigger T_BI for T before insert as begin new.A = :A; end",
       "create or alter trigger T_BI for T before insert as begin new.A = :A; end", ""},
      {"select A as B from T where C = :C", "select A as B from T where C = ?", "C"},
  };
  for (const Case& c : cases) {
    TParams params;
    // With true, the returned text has '?' in place of every marker that was turned into a
    // parameter.
    const QString parsed = params.ParseSQL(QString::fromLatin1(c.sql), true);
    EXPECT_EQ(parsed.toStdString(), c.parsed) << c.sql;
    QStringList names;
    for (int i = 0; i < params.Count(); ++i) names << params[i]->Name();
    EXPECT_EQ(Joined(names), c.names) << c.sql;
  }
}

// A new parameter is unbound and null. The first typed set binds it and fixes its DataType: an
// integer gives ftInteger, a string gives ftString, and two bytes give a data size of 2.
TEST(DataSetParams, ValuesTypesAndAssignByName) {
  TParams params;
  params.ParseSQL(QStringLiteral("select :A, :B, :C from T"), true);
  TParam* a = params.ParamByName(QStringLiteral("a"));
  EXPECT_FALSE(a->Bound());
  EXPECT_TRUE(a->IsNull());
  a->SetAsInteger(5);
  EXPECT_TRUE(a->Bound());
  EXPECT_EQ(a->DataType(), ftInteger);
  EXPECT_EQ(a->AsString().toStdString(), "5");
  params.ParamByName(QStringLiteral("B"))->SetValue(QStringLiteral("x"));
  EXPECT_EQ(params.ParamByName(QStringLiteral("B"))->DataType(), ftString);
  params.ParamByName(QStringLiteral("C"))->SetAsBytes(QByteArray("\x01\x02", 2));
  EXPECT_EQ(params.ParamByName(QStringLiteral("C"))->GetDataSize(), 2);
  EXPECT_THROW(params.ParamByName(QStringLiteral("D")), EDatabaseError);

  TParams other;
  other.ParseSQL(QStringLiteral("select :B, :D"), true);
  // AssignValues copies by name: B receives "x", while D, which params lacks, stays unbound.
  other.AssignValues(params);
  EXPECT_EQ(other.ParamByName(QStringLiteral("B"))->AsString().toStdString(), "x");
  EXPECT_FALSE(other.ParamByName(QStringLiteral("D"))->Bound());
  // A ';' list of names returns the values as a list in the same order.
  EXPECT_EQ(params.ParamValues(QStringLiteral("A;B")).toList(), (QVariantList{5, QStringLiteral("x")}));

  auto table = MakeTable(1);
  // AssignField takes the field's name, type and current value; the table sits on its first
  // record, N1.
  TParam* fromField = params.CreateParam(ftUnknown, QString(), ptInput);
  fromField->AssignField(table->FieldByName(QStringLiteral("NAME")));
  EXPECT_EQ(fromField->Name().toStdString(), "NAME");
  EXPECT_EQ(fromField->DataType(), ftString);
  EXPECT_EQ(fromField->AsString().toStdString(), "N1");
}

// GetData writes exactly GetDataSize bytes, in the field buffer format of the type.
TEST(DataSetParams, RawDataKeepsToItsSizeAndTheFieldBufferFormat) {
  const TDateTime moment = EncodeDateTime(2026, 12, 14, 13, 45, 30, 250);
  struct Case {
    TFieldType type;
    QVariant value;
    int size;
  };
  // Sizes to note: "abc" takes 4, one more than its length; a boolean takes 2; BCD takes 8 like
  // currency. Blob and variant report 0, so nothing may be written for them.
  const Case cases[] = {
      {ftString, QStringLiteral("abc"), 4},
      {ftSmallint, 7, 2},
      {ftBoolean, true, 2},
      {ftInteger, 7, 4},
      {ftLargeint, qint64(7), 8},
      {ftFloat, 1.5, 8},
      {ftCurrency, 1.5, 8},
      {ftBCD, 1.5, 8},
      {ftDate, moment, 4},
      {ftTime, moment, 4},
      {ftDateTime, moment, 8},
      {ftTimeStamp, moment, 8},
      {ftBytes, QByteArray("\x01\x02", 2), 2},
      {ftBlob, QByteArray("blob"), 0},
      {ftVariant, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type).toStdString());
    TParam param(nullptr, QStringLiteral("P"), c.type);
    param.SetValue(c.value);
    ASSERT_EQ(param.GetDataSize(), c.size);
    // 8 sentinel bytes past the reported size must come back unchanged, which shows GetData wrote
    // no further than GetDataSize.
    QByteArray buffer(c.size + 8, '\x5a');
    param.GetData(buffer.data());
    EXPECT_EQ(buffer.mid(c.size), QByteArray(8, '\x5a'));
    // Date-like types are decoded back from the buffer. ftDate keeps only the date part and ftTime
    // only the time part. The tolerance of 1e-8 days is about 0.864 ms.
    if (IsDateTimeType(c.type)) {
      TDateTime expected = moment;
      if (c.type == ftDate) expected = DateOf(moment);
      if (c.type == ftTime) expected = TimeOf(moment);
      EXPECT_NEAR(NativeToDateTime(c.type, buffer.constData()), expected, 1e-8);
    }
  }
}

}  // namespace
}  // namespace ov::testing
