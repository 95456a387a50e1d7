// Field definitions and field classes of the buffered dataset, blob and memo streams, the master
// link of a dataset, database keys and the application's dataset extensions, on a real database.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "firebird/ibcustomdataset.h"
#include "firebird/ibintf.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::ErrorOf;

// The database is built once for the whole suite, and SetUp refills only DOCS, LINES and MASTERS
// before each test. KINDS and DEFS are never cleared here, so rows that earlier tests post to them
// stay.
class IBFieldsTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    // KINDS has one column for each type mapping checked below. It also has a computed column CM,
    // a column default in COLDEF, a default taken from domain D_COUNT in DOMDEF, and PLAIN, which
    // is not null with no default. DOC_LINES is a join view over two tables, used for the wider
    // key.
    CreateDatabase("ibfields", R"(
create domain D_COUNT integer default 0 not null;
create table KINDS (C char(5), V varchar(10), D double precision, F float, S smallint, S2 numeric(4,2),
  I integer, I2 numeric(9,2), I6 numeric(9,6), B bigint, B2 numeric(18,2), B6 numeric(18,6),
  TS timestamp, T time, DT date, M blob sub_type 1, BL blob, CM computed by (I * 2),
  COLDEF integer default 3 not null, DOMDEF D_COUNT, PLAIN integer not null);
create table DEFS (ID integer default 0 not null, N varchar(10) default 'x');
create table DOCS (ID integer not null primary key, NOTE blob sub_type 1, DATA blob, RATE numeric(9,6),
  TITLE varchar(10));
create table MASTERS (ID bigint not null primary key, NAME varchar(20));
create table LINES (ID integer not null primary key, MASTER_ID bigint);
create view DOC_LINES (ID, TITLE) as select D.ID, D.TITLE from DOCS D join LINES L on L.ID = D.ID;
commit;
)");
  }

  void SetUp() override {
    test::IBDataSetFixture::SetUp();
    // Clearing first keeps the fixed IDs inserted below from clashing with rows an earlier test
    // committed.
    for (const char* table : {"DOCS", "LINES", "MASTERS"}) Execute(QString("delete from ") + table);
    // NOTE holds non-ASCII text, so the memo round trip is checked on multi-byte characters. RATE
    // uses all six decimals of numeric(9,6).
    Execute("insert into DOCS (ID, NOTE, RATE) values (1, 'Camión ñandú', 123.456789)");
    Execute("insert into DOCS (ID, RATE) values (2, -0.000001)");
    // The master IDs are above 2147483647, so a 32-bit parameter could not carry them to the
    // detail query.
    Execute("insert into MASTERS values (3000000001, 'Uno')");
    Execute("insert into MASTERS values (3000000002, 'Dos')");
    Execute("insert into LINES values (1, 3000000001)");
    Execute("insert into LINES values (2, 3000000002)");
    Execute("insert into LINES values (3, 3000000002)");
    CommitAndRestart();
  }

  // Only the select is set; each test adds the insert, modify or refresh statements it needs.
  TIBDataSet* DataSet(const QString& select) {
    TIBDataSet* ds = Attached<TIBDataSet>();
    ds->SetSelectSQL({select});
    return ds;
  }
  TIBDataSet* Docs() {
    // The key is aliased IB_INTERNAL_DBKEY, and that is the field GetDBKeyHex and Locate use in
    // DatabaseKeysIdentifyRecords.
    TIBDataSet* ds =
        DataSet("select ID, NOTE, DATA, RATE, TITLE, RDB$DB_KEY as IB_INTERNAL_DBKEY from DOCS order by ID");
    ds->SetInsertSQL({"insert into DOCS (ID, NOTE, DATA, RATE, TITLE) values (:ID, :NOTE, :DATA, :RATE, :TITLE)"});
    // The where clause uses :OLD_ID so it still matches the row if ID is changed in the record.
    ds->SetModifySQL({"update DOCS set NOTE = :NOTE, DATA = :DATA, RATE = :RATE, TITLE = :TITLE where ID = :OLD_ID"});
    return ds;
  }
};

TEST_F(IBFieldsTest, FieldDefinitionsFollowTheColumns) {
  struct Expected {
    const char* name;
    TFieldType type;
    int size;
    int precision;
    bool required;
    unsigned attributes;
    const char* fieldClass;
  };
  // Numeric columns with scale 2 become ftBCD, with Size as the scale and Precision as the digit
  // count: numeric(9,2) gives 2 and 9. Scale 6 columns become ftFloat at both storage widths. Only
  // the not-null columns are required, and only CM is read-only.
  const Expected expected[] = {
      {"C", ftString, 5, 0, false, 0, "ov::TIBStringField"},
      {"V", ftString, 10, 0, false, 0, "ov::TIBStringField"},
      {"D", ftFloat, 0, 0, false, 0, "ov::TFloatField"},
      {"F", ftFloat, 0, 0, false, 0, "ov::TFloatField"},
      {"S", ftSmallint, 0, 0, false, 0, "ov::TSmallintField"},
      {"S2", ftBCD, 2, 4, false, 0, "ov::TIBBCDField"},
      {"I", ftInteger, 0, 0, false, 0, "ov::TIntegerField"},
      {"I2", ftBCD, 2, 9, false, 0, "ov::TIBBCDField"},
      {"I6", ftFloat, 0, 0, false, 0, "ov::TFloatField"},
      {"B", ftLargeint, 0, 0, false, 0, "ov::TLargeintField"},
      {"B2", ftBCD, 2, 18, false, 0, "ov::TIBBCDField"},
      {"B6", ftFloat, 0, 0, false, 0, "ov::TFloatField"},
      {"TS", ftDateTime, 0, 0, false, 0, "ov::TDateTimeField"},
      {"T", ftTime, 0, 0, false, 0, "ov::TTimeField"},
      {"DT", ftDate, 0, 0, false, 0, "ov::TDateField"},
      {"M", ftMemo, 8, 0, false, 0, "ov::TIBMemoField"},
      {"BL", ftBlob, 8, 0, false, 0, "ov::TBlobField"},
      {"CM", ftLargeint, 0, 0, false, faReadonly, "ov::TLargeintField"},
      {"COLDEF", ftInteger, 0, 0, true, faRequired, "ov::TIntegerField"},
      {"DOMDEF", ftInteger, 0, 0, true, faRequired, "ov::TIntegerField"},
      {"PLAIN", ftInteger, 0, 0, true, faRequired, "ov::TIntegerField"},
      {"ID", ftInteger, 0, 0, false, 0, "ov::TIntegerField"},
      {"ID1", ftInteger, 0, 0, false, 0, "ov::TIntegerField"},
      {"ID2", ftString, 10, 0, false, 0, "ov::TIBStringField"},
      {"F_1", ftInteger, 0, 0, false, 0, "ov::TIntegerField"},  // the server gives a negation no name
  };
  // K.* comes first, so the definitions follow KINDS' column order before the aliases. Repeated
  // aliases are numbered ID1 and ID2, and the unnamed negation becomes F_1.
  TIBDataSet* ds = DataSet("select K.*, I as ID, I as ID, V as ID, -I from KINDS K");
  ds->Open();
  // This is an ASSERT so the loop never indexes past the end of expected.
  ASSERT_EQ(ds->FieldDefs().Count(), int(std::size(expected)));
  for (int i = 0; i < ds->FieldDefs().Count(); ++i) {
    const TFieldDef* def = ds->FieldDefs()[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(def->Name(), e.name);
    EXPECT_EQ(def->DataType(), e.type);
    EXPECT_EQ(def->Size(), e.size);
    EXPECT_EQ(def->Precision(), e.precision);
    EXPECT_EQ(def->Required(), e.required);
    EXPECT_EQ(def->Attributes(), e.attributes);
    // InternalCalcField must be true exactly where the attributes are faReadonly, which here means
    // only CM.
    EXPECT_EQ(def->InternalCalcField(), e.attributes == faReadonly);
    EXPECT_STREQ(ds->Fields()[i]->metaObject()->className(), e.fieldClass);
  }
}

// A table's computed and defaulted columns are read when a dataset first selects from it, those
// of every table of a join: a table another connection creates after this one read those of
// another table is read as well.
TEST_F(IBFieldsTest, ComputedColumnsOfATableCreatedLaterAreReadAtItsFirstUse) {
  TIBDataSet* kinds = DataSet("select I, CM from KINDS");
  kinds->Open();
  // Opening on KINDS has already read this connection's computed and defaulted columns before
  // LATER exists.
  EXPECT_EQ(kinds->FieldDefs().Find("CM")->Attributes(), faReadonly);
  {
    // Another workstation creates it.
    const auto otra = test::OpenDatabase(*database_);
    TIBTransaction suya;
    suya.SetDefaultDatabase(otra.get());
    suya.StartTransaction();
    test::ExecSQL(suya, "create table LATER (I integer, CM computed by (I * 3), DEF integer default 1 not null)");
    suya.Commit();
  }
  // Restarting the fixture's transaction lets it see the table the other connection committed.
  tr.Commit();
  tr.StartTransaction();
  // The cross join makes the dataset read the columns of both LATER and DEFS.
  TIBDataSet* later = DataSet("select L.I, L.CM, L.DEF, D.ID as DID, D.N from LATER L cross join DEFS D");
  later->Open();
  EXPECT_EQ(later->FieldDefs().Find("CM")->Attributes(), faReadonly);
  EXPECT_TRUE(later->FieldDefs().Find("CM")->InternalCalcField());
  EXPECT_EQ(later->FieldDefs().Find("DEF")->Attributes(), faRequired);
  EXPECT_EQ(later->FieldDefs().Find("I")->Attributes(), 0);
  // DID is an alias of DEFS.ID, which is not null, and it stays required. N has a default but
  // allows null, so it gets no attribute.
  EXPECT_EQ(later->FieldDefs().Find("DID")->Attributes(), faRequired);
  EXPECT_EQ(later->FieldDefs().Find("N")->Attributes(), 0);
}

// A dataset on a transaction that only reads runs its select alone: it never posts, so the computed
// and defaulted columns are not read for it. Given a transaction that writes, it reads them.
TEST_F(IBFieldsTest, ADatasetThatOnlyReadsLeavesTheComputedColumnsUnread) {
  TIBTransaction lectura;
  lectura.SetDefaultDatabase(&db);
  // These parameters give a transaction that only reads.
  lectura.Params().Assign(QStringList{"isc_tpb_read", "read_committed", "rec_version", "nowait"});
  lectura.StartTransaction();
  TIBDataSet* ds = DataSet("select I, CM, COLDEF from KINDS");
  ds->SetTransaction(&lectura);
  // The statement counter shows Open ran exactly one statement: the select, with no metadata
  // query.
  const quint64 antes = IBStatementCounts().Executed;
  ds->Open();
  EXPECT_EQ(IBStatementCounts().Executed - antes, 1u);
  // CM still reads as 0 here, even though KINDS is a computed-column table.
  EXPECT_EQ(ds->FieldDefs().Find("CM")->Attributes(), 0u);
  ds->Close();
  // On the writing fixture transaction, the next Open reads the computed and defaulted columns.
  ds->SetTransaction(&tr);
  ds->Open();
  EXPECT_EQ(ds->FieldDefs().Find("CM")->Attributes(), faReadonly);
  EXPECT_TRUE(ds->FieldDefs().Find("CM")->InternalCalcField());
  EXPECT_EQ(ds->FieldDefs().Find("COLDEF")->Attributes(), faRequired);
  ds->Close();
  lectura.Commit();
}

// Rows whose columns all have defaults (kept by the columns themselves) are not re-read after
// posting; the refresh statement tells whether it ran.
TEST_F(IBFieldsTest, ColumnDefaultsSpareTheRefreshAfterPosting) {
  TIBDataSet* ds = DataSet("select ID, N from DEFS");
  ds->SetInsertSQL({"insert into DEFS (ID, N) values (:ID, :N)"});
  // The refresh returns the constant 'refreshed' for N, so N's value shows whether the refresh
  // ran.
  ds->SetRefreshSQL({"select ID, cast('refreshed' as varchar(10)) as N from DEFS where ID = :ID"});
  ds->Open();
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(1);
  ds->FieldByName("N")->SetAsString("posted");
  ds->Post();
  // N keeps the posted value, so no refresh took place.
  EXPECT_EQ(ds->FieldByName("N")->AsString(), "posted");
  // Forced refresh makes each post re-read the row through the refresh statement.
  ds->SetForcedRefresh(true);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(2);
  ds->Post();
  EXPECT_EQ(ds->FieldByName("N")->AsString(), "refreshed");
}

// TITLE is varchar(10). "Camión ñandú" has 12 characters and is cut to 10, "Camión ñan", counting
// characters rather than UTF-8 bytes.
TEST_F(IBFieldsTest, StringFieldCutsConvertedTextToItsSize) {
  TIBDataSet* ds = Docs();
  ds->Open();
  TField* title = ds->FieldByName("TITLE");
  // A null varchar reads as an empty string while its Value stays null.
  EXPECT_EQ(title->AsString(), "");
  EXPECT_TRUE(title->Value().isNull());
  ds->Edit();
  title->SetAsString("Camión ñandú");
  ds->Post();
  EXPECT_EQ(title->AsString(), "Camión ñan");
  // The server holds the cut text too, not only the record buffer.
  EXPECT_EQ(Value("select TITLE from DOCS where ID = 1")->AsString(), "Camión ñan");
}

// The cursor is read in key order and still open when the new row is posted: the row must not
// come back from it a second time.
TEST_F(IBFieldsTest, NewRowBeyondTheUnreadRowsAppearsOnce) {
  TIBDataSet* ds = DataSet("select ID, MASTER_ID from LINES order by ID");
  ds->SetInsertSQL({"insert into LINES (ID, MASTER_ID) values (:ID, :MASTER_ID)"});
  ds->Open();
  // Only the first rows have been fetched. Rows 7 and 8 sort after every unread row, so the open
  // cursor would reach them.
  ds->Insert();
  ds->FieldByName("ID")->SetAsInteger(7);
  ds->Post();
  // MASTER_ID is given as a null QVariant.
  ds->InsertRecord({8, QVariant()});
  EXPECT_EQ(Ids(ds), QList<int>({1, 2, 3, 7, 8}));
  // A count of 5 confirms that no duplicate record was buffered.
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(IBFieldsTest, SixDecimalsReadAndWriteExactly) {
  TIBDataSet* ds = Docs();
  ds->Open();
  // RATE is numeric(9,6), a float field according to the definitions above, and it still prints
  // all six decimals.
  EXPECT_EQ(ds->FieldByName("RATE")->AsString(), "123.456789");
  ds->Edit();
  ds->FieldByName("RATE")->SetAsString("987.654321");
  ds->Post();
  ds->Next();
  // The exact comparison requires the scaled value -1 with scale 6 to convert to the nearest
  // double of -0.000001.
  EXPECT_EQ(ds->FieldByName("RATE")->AsFloat(), -0.000001);
  ds->Edit();
  // The float must scale to -1000001 without rounding to a neighbouring step.
  ds->FieldByName("RATE")->SetAsFloat(-1.000001);
  ds->Post();
  // The cast is done in the server, so the stored scaled value is compared rather than a
  // client-side double.
  EXPECT_EQ(Value("select cast(RATE as varchar(20)) from DOCS where ID = 1")->AsString(), "987.654321");
  EXPECT_EQ(Value("select cast(RATE as varchar(20)) from DOCS where ID = 2")->AsString(), "-1.000001");
}

TEST_F(IBFieldsTest, BlobAndMemoFieldsGoThroughStreams) {
  TIBDataSet* ds = Docs();
  ds->Open();
  EXPECT_EQ(ds->FieldByName("NOTE")->AsString(), "Camión ñandú");
  // A memo's Value is a QString, not bytes.
  EXPECT_EQ(ds->FieldByName("NOTE")->Value(), QVariant(QString("Camión ñandú")));
  EXPECT_EQ(ds->FieldByName("NOTE")->DisplayText(), "Camión ñandú");
  EXPECT_TRUE(ds->FieldByName("DATA")->IsNull());
  // The explicit length 9 is needed because the data starts with a zero byte; it also holds a 0xff
  // byte, which is not text.
  const QByteArray bytes("\x00\x01\xff bytes", 9);
  {
    std::unique_ptr<TStream> stream = ds->CreateBlobStream(ds->FieldByName("DATA"), bmWrite);
    // In browse state, writing through a blob stream raises.
    EXPECT_EQ(ErrorOf([&] { stream->WriteBuffer(bytes); }), "Not in edit mode");
  }
  ds->Edit();
  ds->FieldByName("NOTE")->SetAsString("Pingüino");
  {
    // The stream ends with the block, before Modified is checked and before Post.
    std::unique_ptr<TStream> stream = ds->CreateBlobStream(ds->FieldByName("DATA"), bmWrite);
    stream->WriteBuffer(bytes);
  }
  EXPECT_TRUE(ds->Modified());
  // Writing through the stream marks both the dataset and the field as modified, and that is what
  // makes Post send DATA.
  EXPECT_TRUE(ds->FieldByName("DATA")->Modified());
  ds->Post();
  EXPECT_EQ(Value("select NOTE from DOCS where ID = 1")->AsString(), "Pingüino");
  // AsRawString compares the bytes with no text conversion.
  EXPECT_EQ(Value("select DATA from DOCS where ID = 1")->AsRawString(), bytes);
  ds->Close();
  // Reopening makes DATA come back from the server, not from the record buffer.
  ds->Open();
  EXPECT_EQ(ds->FieldByName("DATA")->AsBytes(), bytes);

  // A separate dataset in cached updates reads the memo that ds posted.
  TIBDataSet* cached = Docs();
  cached->SetCachedUpdates(true);
  cached->Open();
  EXPECT_EQ(cached->FieldByName("NOTE")->AsString(), "Pingüino");
  cached->Close();

  // DATA is never assigned on this row, and it must reach the server as null.
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(3);
  ds->FieldByName("NOTE")->SetAsString("Nuevo año");
  ds->Post();
  EXPECT_EQ(Value("select NOTE from DOCS where ID = 3")->AsString(), "Nuevo año");
  EXPECT_TRUE(Value("select DATA from DOCS where ID = 3")->IsNull());
}

TEST_F(IBFieldsTest, DatabaseKeysIdentifyRecords) {
  const std::uint8_t key[8] = {0x81, 0, 0, 0, 2, 0, 0, 0};
  EXPECT_EQ(DBKeyToHex(key), "8100000002000000");
  const std::uint8_t none[8] = {};
  EXPECT_EQ(DBKeyToHex(none), "");

  TIBDataSet* ds = Docs();
  // A closed dataset gives a null QString for its key.
  EXPECT_EQ(ds->GetDBKeyHex(), QVariant(QString()));
  ds->Open();
  const QString first = ds->GetDBKeyHex().toString();
  ds->Next();
  const QString second = ds->GetDBKeyHex().toString();
  // An 8-byte key prints as 16 hex digits.
  EXPECT_EQ(second.size(), 16);
  EXPECT_NE(first, second);
  ds->Close();
  // After reopening, Locate must find the record by comparing the IB_INTERNAL_DBKEY field with the
  // hex string.
  ds->Open();
  EXPECT_TRUE(ds->Locate("IB_INTERNAL_DBKEY", second, 0));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 2);
  ds->First();
  // When the key is not found, the cursor stays on the record it was on, ID 1.
  EXPECT_FALSE(ds->Locate("IB_INTERNAL_DBKEY", "0123456789ABCDEF", 0));
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);

  // Without an RDB$DB_KEY column there is no key to report.
  TIBDataSet* keyless = DataSet("select ID from DOCS");
  keyless->Open();
  EXPECT_EQ(keyless->GetDBKeyHex(), QVariant(QString()));
}

// A view over two tables has a 16-byte key: refreshing through it must not overrun the 8-byte
// key of the record (it overwrote the first column) but leave the record without a key.
TEST_F(IBFieldsTest, AWiderKeyFromTheRefreshLeavesTheRecordWithoutKey) {
  TIBDataSet* ds = DataSet("select ID, TITLE, RDB$DB_KEY as IB_INTERNAL_DBKEY from DOCS where ID = 1");
  ds->SetRefreshSQL({"select ID, TITLE, RDB$DB_KEY as IB_INTERNAL_DBKEY from DOC_LINES where ID = :ID"});
  ds->Open();
  // The table's own key is 8 bytes, which prints as 16 digits.
  EXPECT_EQ(ds->GetDBKeyHex().toString().size(), 16);
  ds->Refresh();
  // ID is still 1, so the first column came through the refresh intact.
  EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
  EXPECT_EQ(ds->GetDBKeyHex(), QVariant(QString()));

  // As a control, a refresh from the same table keeps the same key.
  TIBDataSet* same = DataSet("select ID, TITLE, RDB$DB_KEY as IB_INTERNAL_DBKEY from DOCS where ID = 2");
  same->SetRefreshSQL({"select ID, TITLE, RDB$DB_KEY as IB_INTERNAL_DBKEY from DOCS where ID = :ID"});
  same->Open();
  const QVariant key = same->GetDBKeyHex();
  same->Refresh();
  EXPECT_EQ(same->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(same->GetDBKeyHex(), key);
}

// A dataset that reads its statement's current row into a record once more.
class RowReader : public TIBDataSet {
 public:
  // It allocates a fresh record buffer, decodes the statement's current row into it with
  // FetchRowToBuffer, and frees the buffer when the function returns.
  void ReadCurrentRow() {
    const std::unique_ptr<char[]> buffer(AllocRecordBuffer());
    FetchRowToBuffer(QSelect(), 0, buffer.get());
  }
};

TEST_F(IBFieldsTest, AVaryingLengthOutsideTheColumnIsABadReply) {
  RowReader* ds = Attached<RowReader>();
  ds->SetSelectSQL({"select cast('abc' as varchar(5)) as T from DOCS order by ID"});
  ds->Open();
  ds->ReadCurrentRow();
  EXPECT_EQ(ds->FieldByName("T")->AsString(), "abc");
  // This is the raw descriptor of the first output column; for a varchar, sqldata begins with a
  // 16-bit length prefix.
  XSQLVAR* column = ds->QSelect()->Current()->Vars(0)->Data();
  // Valid lengths for varchar(5) are 0 to 5. Here -1 and -32768 are negative, and 6 is one past
  // the declared size.
  for (const std::int16_t prefix : {std::int16_t(-1), std::int16_t(-32768), std::int16_t(6)}) {
    SCOPED_TRACE(prefix);
    // The prefix is overwritten in place; memcpy makes no assumption about the alignment of
    // sqldata.
    std::memcpy(column->sqldata, &prefix, sizeof prefix);
    EXPECT_EQ(test::IBErrorOf([&] { ds->ReadCurrentRow(); }), "Unexpected Output buffer value");
  }
}

TEST_F(IBFieldsTest, ExtensionsStartEmptyAndSurviveReopening) {
  TIBDataSet* ds = Docs();
  // These are the defaults before anything is set.
  EXPECT_EQ(ds->Dictionary(), nullptr);
  EXPECT_TRUE(ds->PrimaryKeyFields().isEmpty());
  EXPECT_EQ(ds->Level(), -1);
  EXPECT_EQ(ds->Zone(), -1);
  EXPECT_TRUE(ds->IBTransliterate());
  alignas(std::max_align_t) char storage[64];  // the dataset only carries the reference
  TDicInterno* dictionary = reinterpret_cast<TDicInterno*>(storage);
  ds->SetDictionary(dictionary);
  ds->PrimaryKeyFields() << "ID";
  // QObject::setProperty returns true only for declared properties, so the ASSERT checks that
  // Level and Zone are declared.
  ASSERT_TRUE(ds->setProperty("Level", 1));
  ASSERT_TRUE(ds->setProperty("Zone", 2));
  ds->Open();
  ds->Close();
  // A new select and a reopen must leave every extension as set.
  ds->SetSelectSQL({"select ID from DOCS"});
  ds->Open();
  EXPECT_EQ(ds->Dictionary(), dictionary);
  EXPECT_EQ(ds->PrimaryKeyFields(), QStringList({"ID"}));
  EXPECT_EQ(ds->property("Level").toInt(), 1);
  EXPECT_EQ(ds->Zone(), 2);
}

TEST_F(IBFieldsTest, DetailReopensWhenItsBigintMasterMoves) {
  TIBDataSet* master = DataSet("select ID, NAME from MASTERS order by ID");
  master->SetModifySQL({"update MASTERS set NAME = :NAME where ID = :OLD_ID"});
  // :ID takes its value from the master's ID field.
  TIBDataSet* detail = DataSet("select ID from LINES where MASTER_ID = :ID order by ID");
  int opens = 0;
  detail->AfterOpen = [&](TDataSet*) { ++opens; };
  // This returns true only if DataSource is a declared property.
  ASSERT_TRUE(detail->setProperty("DataSource", QVariant::fromValue(Source(master))));  // set by name
  master->Open();
  detail->Open();
  EXPECT_EQ(Ids(detail), QList<int>({1}));
  master->Next();
  // The count of 2 is the first open plus exactly one reopen for the move.
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(Ids(detail), QList<int>({2, 3}));
  master->Edit();
  // The counter is reset after Edit, so only the field change below is counted.
  opens = 0;
  master->FieldByName("NAME")->SetAsString("Dos bis");
  EXPECT_EQ(opens, 0);  // a field change is no move
  master->Cancel();
  // Making the master follow its own detail would close a loop, and it is rejected.
  EXPECT_EQ(ErrorOf([&] { master->SetDataSource(Source(detail)); }), "Circular references not permitted");
}

}  // namespace
}  // namespace ov
