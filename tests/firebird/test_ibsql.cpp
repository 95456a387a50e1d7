// Statements on a real database: typed values both ways, named parameters, statement types,
// plans, row counts, cursors and the errors of the statement layer.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

#include "fbtesthelpers.h"
#include "firebird/ib.h"
#include "platform/dateutils.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::Bytes;
using test::IBErrorOf;
using test::IBSQLFixture;

class IBSQLTest : public IBSQLFixture {
 protected:
  // The database is created once for the whole suite, so every test shares the rows of V and T; a
  // test that changes a row of T restores it.
  static void SetUpTestSuite() {
    CreateDatabase("ibsql", R"(
create table V (
  ID integer not null primary key,
  SI smallint, I integer, BI bigint,
  N92 numeric(9,2), N154 numeric(15,4), N155 numeric(15,5), D183 decimal(18,3), N41 numeric(4,1),
  F float, DP double precision,
  DT date, TM time, TS timestamp,
  C5 char(5), VC varchar(20), BT blob sub_type 1, BB blob sub_type 0,
  BU blob sub_type 1 character set UTF8);
create table T (A integer, B integer, C varchar(10));
insert into T values (1, 10, 'uno');
insert into T values (2, 20, 'dos');
insert into T values (3, 30, 'tres');
create exception E_PRIMERO 'primero';
create generator G;
set term ^;
create procedure P_DOBLE (X integer) returns (Y integer) as
begin
  if (X < 0) then exception E_PRIMERO;
  Y = X * 2;
end^
set term ;^
commit;
)");
  }

  // Inserts a row with the value written by write into column, then reads it back.
  TIBSQLVAR* RoundTrip(const char* column, const std::function<void(TIBSQLVAR*)>& write) {
    // Each round trip takes a new ID, so rows written by earlier cases and tests in the suite
    // never collide.
    const int id = ++lastId_;
    TIBSQL* insert = Statement(QString("insert into V (ID, %1) values (:ID, :VAL)").arg(column));
    insert->ParamByName("ID")->SetAsLong(id);
    write(insert->ParamByName("VAL"));
    insert->ExecQuery();
    TIBSQL* select = Statement(QString("select %1 from V where ID = :ID").arg(column));
    // The lower-case "id" still finds the ID parameter, because parameter lookup ignores case.
    select->ParamByName("id")->SetAsLong(id);
    select->ExecQuery();
    // The select is still executed with its first row fetched, so the returned field holds the
    // value just written.
    return select->Fields(0);
  }

  static inline int lastId_ = 0;
};

TEST_F(IBSQLTest, EveryTypeRoundTrips) {
  QByteArray bytes;
  // Every byte value from 0 to 255, so the binary blob must keep bytes that text handling would
  // alter.
  for (int i = 0; i < 256; ++i) bytes.append(char(i));
  const TDateTime before1899 = EncodeDateTime(1850, 1, 1, 6, 0, 0, 0);
  const struct {
    const char* column;
    std::function<void(TIBSQLVAR*)> write;
    std::function<void(TIBSQLVAR*)> check;
  } cases[] = {
      {"SI", [](TIBSQLVAR* p) { p->SetAsShort(-1234); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsShort(), -1234);
         EXPECT_EQ(v->AsString(), "-1234");
       }},
      {"I", [](TIBSQLVAR* p) { p->SetAsLong(2147483647); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsLong(), 2147483647);
         EXPECT_EQ(v->AsVariant(), QVariant(2147483647));
       }},
      {"BI", [](TIBSQLVAR* p) { p->SetAsInt64(9007199254740993LL); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsInt64(), 9007199254740993LL);
         EXPECT_EQ(v->AsString(), "9007199254740993");
       }},
      {"N92", [](TIBSQLVAR* p) { p->SetAsCurrency(12300); },
       [](TIBSQLVAR* v) {
         // A currency value carries four implied decimals: 12300 is 1.23; AsLong drops the
         // fraction and gives 1.
         EXPECT_EQ(v->AsCurrency(), 12300);
         EXPECT_EQ(v->AsString(), "1.23");
         EXPECT_DOUBLE_EQ(v->AsDouble(), 1.23);
         EXPECT_EQ(v->AsLong(), 1);
       }},
      {"N154", [](TIBSQLVAR* p) { p->SetAsCurrency(-987654321); },
       [](TIBSQLVAR* v) {
         // Again four implied decimals: -987654321 is -98765.4321, which fits numeric(15,4)
         // exactly.
         EXPECT_EQ(v->AsCurrency(), -987654321);
         EXPECT_EQ(v->AsString(), "-98765.4321");
       }},
      {"N155", [](TIBSQLVAR* p) { p->SetAsDouble(0.0025); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsString(), "0.0025");
         EXPECT_DOUBLE_EQ(v->AsDouble(), 0.0025);
       }},
      {"D183", [](TIBSQLVAR* p) { p->SetAsString("123456789012345.678"); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsString(), "123456789012345.678");
         // AsInt64 of a scaled value drops the fraction: 123456789012345.678 reads as
         // 123456789012345.
         EXPECT_EQ(v->AsInt64(), 123456789012345);
       }},
      {"N41", [](TIBSQLVAR* p) { p->SetAsDouble(-12.3); },
       [](TIBSQLVAR* v) {
         EXPECT_DOUBLE_EQ(v->AsDouble(), -12.3);
         EXPECT_EQ(v->AsString(), "-12.3");
       }},
      {"F", [](TIBSQLVAR* p) { p->SetAsDouble(1.5); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsDouble(), 1.5);
         EXPECT_EQ(v->AsVariant(), QVariant(1.5));
       }},
      {"DP", [](TIBSQLVAR* p) { p->SetAsDouble(3.14159265358979); },
       [](TIBSQLVAR* v) { EXPECT_EQ(v->AsDouble(), 3.14159265358979); }},
      {"DT", [](TIBSQLVAR* p) { p->SetAsDate(EncodeDateTime(2024, 2, 29, 18, 30, 0, 0)); },
       [](TIBSQLVAR* v) {
         // The DATE column keeps only the day; the 18:30 written with it is lost.
         EXPECT_EQ(v->AsDateTime(), EncodeDate(2024, 2, 29));
         EXPECT_EQ(v->AsString(), "29/02/2024");
         EXPECT_EQ(v->AsVariant(), QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0))));
       }},
      {"TM", [](TIBSQLVAR* p) { p->SetAsTime(EncodeTime(13, 45, 30, 250)); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsDateTime(), EncodeTime(13, 45, 30, 250));
         EXPECT_EQ(v->AsString(), "13:45:30");
       }},
      {"TS", [&](TIBSQLVAR* p) { p->SetAsDateTime(before1899); },
       [&](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsDateTime(), before1899);
         EXPECT_LT(v->AsDateTime(), -17896.0);
       }},
      {"C5", [](TIBSQLVAR* p) { p->SetAsString("ab"); },
       [](TIBSQLVAR* v) {
         // The stored value is padded to the declared length of 5, but AsString gives back only
         // "ab".
         EXPECT_EQ(v->AsString(), "ab");
         EXPECT_EQ(v->Data()->sqllen, 5);
       }},
      {"VC", [](TIBSQLVAR* p) { p->SetAsString("año "); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsString(), "año ");
         // AsRawString yields the column's stored bytes, with one byte for ñ, while AsString
         // converts them; the trailing space of a VARCHAR is kept.
         EXPECT_EQ(v->AsRawString(), "a\xF1o ");
       }},
      {"BT", [](TIBSQLVAR* p) { p->SetAsString("texto con eñe"); },
       [](TIBSQLVAR* v) {
         EXPECT_EQ(v->AsString(), "texto con eñe");
         // The variant of a blob is a placeholder text, not its contents.
         EXPECT_EQ(v->AsVariant(), QVariant("(Blob)"));
       }},
      {"BU", [](TIBSQLVAR* p) { p->SetAsString("año €"); }, [](TIBSQLVAR* v) { EXPECT_EQ(v->AsString(), "año €"); }},
      {"BB", [&](TIBSQLVAR* p) { p->SetAsRawString(bytes); },
       [&](TIBSQLVAR* v) { EXPECT_EQ(v->AsRawString(), bytes); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    TIBSQLVAR* value = RoundTrip(c.column, c.write);
    EXPECT_FALSE(value->IsNull());
    c.check(value);
  }
}

TEST_F(IBSQLTest, TextTheColumnsCharacterSetLacksIsRefused) {
  for (const char* column : {"VC", "BT"}) {
    SCOPED_TRACE(column);
    // The euro sign has no place in these columns' character set, so the server's transliteration
    // error comes back through RoundTrip.
    const std::string message = IBErrorOf([&] { RoundTrip(column, [](TIBSQLVAR* p) { p->SetAsString("5 €"); }); });
    EXPECT_NE(message.find("Cannot transliterate character between character sets"), std::string::npos) << message;
  }
}

TEST_F(IBSQLTest, NullsReadAsZeroOfEveryReader) {
  for (const char* column : {"SI", "I", "BI", "N92", "N155", "F", "DP", "DT", "TM", "TS", "C5", "VC", "BT", "BB"}) {
    SCOPED_TRACE(column);
    // Clear() writes NULL, and every reader then gives its zero or empty value instead of raising.
    TIBSQLVAR* value = RoundTrip(column, [](TIBSQLVAR* p) { p->Clear(); });
    EXPECT_TRUE(value->IsNull());
    EXPECT_TRUE(value->IsNullable());
    EXPECT_EQ(value->AsString(), "");
    EXPECT_FALSE(value->AsVariant().isValid());
    EXPECT_EQ(value->AsDouble(), 0.0);
  }
  // An invalid QVariant is written as NULL too, and the date and integer readers then give zero.
  TIBSQLVAR* date = RoundTrip("DT", [](TIBSQLVAR* p) { p->SetAsVariant(QVariant()); });
  EXPECT_EQ(date->AsDateTime(), 0.0);
  EXPECT_EQ(date->AsLong(), 0);
}

TEST_F(IBSQLTest, ReadersConvertOrRefuse) {
  Execute("insert into V (ID, BI, N92, C5, VC, DT) values (-1, 7, 123.45, '12', '3.5', '2012-03-17')");
  TIBSQL* select = Statement("select BI, N92, C5, VC, DT from V where ID = -1");
  select->ExecQuery();
  // A BIGINT has no variant conversion and raises, while the scaled N92 gives a double.
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("BI")->AsVariant(); }), "Invalid data conversion");
  EXPECT_EQ(select->FieldByName("N92")->AsVariant(), QVariant(123.45));
  // Text is converted by parsing: the padded "12" of the CHAR column reads as 12, and "3.5" reads
  // as a double but not as an integer.
  EXPECT_EQ(select->FieldByName("C5")->AsLong(), 12);
  EXPECT_EQ(select->FieldByName("VC")->AsDouble(), 3.5);
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("VC")->AsLong(); }), "Invalid data conversion");
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("DT")->AsDouble(); }), "Invalid data conversion");
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("N92")->AsDateTime(); }), "Invalid data conversion");
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("DT")->AsQuad(); }), "Invalid data conversion");
}

TEST_F(IBSQLTest, TextWritersFollowTheParameterType) {
  TIBSQL* insert = Statement("insert into V (ID, I, VC, DT) values (:ID, :I, :VC, :DT)");
  insert->ParamByName("ID")->SetAsLong(-2);
  // An empty string sets an integer parameter to NULL, but a VARCHAR parameter to an empty,
  // non-null string.
  insert->ParamByName("I")->SetAsString("");
  insert->ParamByName("VC")->SetAsString("");
  insert->ParamByName("DT")->SetAsString("17/03/2012");
  // A text written to a date parameter is parsed as a date and time, so the parameter is sent as a
  // timestamp.
  EXPECT_EQ(insert->ParamByName("DT")->SQLType(), SQL_TIMESTAMP);
  EXPECT_TRUE(insert->ParamByName("I")->IsNull());
  insert->ExecQuery();
  TIBSQL* select = Statement("select I, VC, DT from V where ID = -2");
  select->ExecQuery();
  EXPECT_TRUE(select->FieldByName("I")->IsNull());
  EXPECT_FALSE(select->FieldByName("VC")->IsNull());
  EXPECT_EQ(select->FieldByName("VC")->AsString(), "");
  EXPECT_EQ(select->FieldByName("DT")->AsDateTime(), EncodeDate(2012, 3, 17));
}

// Each QVariant numeric kind is written through SetAsVariant and read back as text;
// 9007199254740993 is 2^53 + 1, which a trip through double would not keep.
TEST_F(IBSQLTest, VariantWriterConvertsEveryNumericKind) {
  const struct {
    const char* column;
    QVariant value;
    QString text;
  } cases[] = {
      {"SI", QVariant::fromValue<short>(-7), "-7"},
      {"I", QVariant::fromValue<uchar>(200), "200"},
      {"I", QVariant::fromValue<ushort>(65535), "65535"},
      {"BI", QVariant::fromValue<qint64>(-9007199254740993LL), "-9007199254740993"},
      {"BI", QVariant::fromValue<uint>(4294967295u), "4294967295"},
      {"BI", QVariant::fromValue<quint64>(9007199254740993ULL), "9007199254740993"},
      {"I", QVariant(true), "1"},
      {"DP", QVariant(2.5), "2.5"},
      {"N92", QVariant(12.34), "12.34"},
      {"VC", QVariant("texto"), "texto"},
      {"TS", QVariant(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9))), "06/05/2020 07:08:09"},
      {"DT", QVariant(QDate(2020, 5, 6)), "06/05/2020"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(RoundTrip(c.column, [&](TIBSQLVAR* p) { p->SetAsVariant(c.value); })->AsString(), c.text);
  }
  TIBSQLVAR* param = Statement("select 1 from RDB$DATABASE where 1 = :X")->ParamByName("X");
  // Lists, object pointers and a quint64 above the qint64 range are each refused with a different
  // error.
  EXPECT_EQ(IBErrorOf([&] { param->SetAsVariant(QVariantList{1, 2}); }), "Unsupported feature");
  EXPECT_EQ(IBErrorOf([&] { param->SetAsVariant(QVariant::fromValue<QObject*>(&db)); }), "Not permitted");
  EXPECT_EQ(IBErrorOf([&] { param->SetAsVariant(QVariant::fromValue<quint64>(~0ULL)); }), "Invalid data conversion");
}

TEST_F(IBSQLTest, TransliterationConvertsTextExactlyOnce) {
  TIBSQL* insert = Statement("insert into T (A, C) values (100, :C)");
  insert->ParamByName("C")->SetAsString("año");
  // The parameter already holds the converted single-byte text before it is sent, so "año" takes 3
  // octets.
  EXPECT_EQ(insert->ParamByName("C")->AsRawString(), "a\xF1o");
  insert->ExecQuery();
  TIBSQLVAR* stored = Value("select C, octet_length(C) from T where A = 100");
  EXPECT_EQ(stored->AsString(), "año");
  EXPECT_EQ(stored->Statement()->Fields(1)->AsLong(), 3);

  TIBSQL* raw = Statement("insert into T (A, C) values (101, :C)");
  // With transliteration off, the UTF-8 bytes of "año" are stored unconverted, 4 octets, and are
  // converted back only when transliteration is also off for reading.
  raw->SetIBTransliterate(false);
  raw->ParamByName("C")->SetAsString("año");
  raw->ExecQuery();
  TIBSQL* rawRead = Statement("select C, octet_length(C) from T where A = 101");
  rawRead->SetIBTransliterate(false);
  rawRead->ExecQuery();
  EXPECT_EQ(rawRead->Fields(0)->AsString(), "año");
  EXPECT_EQ(rawRead->Fields(1)->AsLong(), 4);
  // Read with transliteration on, the unconverted bytes come back as their single-byte characters.
  EXPECT_EQ(Value("select C from T where A = 101")->AsString(), "aÃ±o");
}

TEST_F(IBSQLTest, NamedParameterUsedTwiceTakesOneValue) {
  TIBSQL* select = Statement("select A from T where A = :A and B = :B or C = :A");
  TIBSQLDA* params = select->Params();
  // Each marker gets its own slot, so the repeated name takes two of the three.
  ASSERT_EQ(params->Count(), 3);
  EXPECT_EQ(params->Names(), QStringList({"A", "B", "A"}));
  // Setting the name once writes to both of its slots; the B slot is left unmodified.
  select->ParamByName("a")->SetAsLong(2);
  EXPECT_EQ((*params)[2]->AsLong(), 2);
  EXPECT_FALSE((*params)[1]->Modified());
  select->ParamByName("B")->SetAsLong(20);
  select->ExecQuery();
  EXPECT_EQ(select->Fields(0)->AsLong(), 2);

  // ":V" and ":v" are the same name, since names ignore case, so B is set to 3 where A is 3.
  TIBSQL* update = Statement("update T set B = :V where A = :v");
  update->ParamByName("v")->SetAsLong(3);
  update->ExecQuery();
  EXPECT_EQ(update->RowsAffected(), 1);
  EXPECT_EQ(Value("select B from T where A = 3")->AsLong(), 3);

  // Clearing the name clears both of its slots.
  update->ParamByName("V")->Clear();
  EXPECT_TRUE((*update->Params())[0]->IsNull());
  EXPECT_TRUE((*update->Params())[1]->IsNull());
}

TEST_F(IBSQLTest, ColumnsAreNamedUniquely) {
  TIBSQL* select = Statement(
      "select A, A, A + 1, B + 1, B as ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE, A as ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE from T");
  select->Prepare();
  // Duplicate names get a number suffix, expressions are named ADD, and a 31-character name has
  // its last character replaced by the suffix so it keeps the same length.
  EXPECT_EQ(select->Current()->Names(), QStringList({"A", "A1", "ADD", "ADD1", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE",
                                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD1"}));
  EXPECT_EQ(select->Current()->UniqueRelationName(), "T");
  TIBSQL* expressions = Statement("select 1 + 1, 2 + 2 from T cross join RDB$DATABASE");
  expressions->Prepare();
  EXPECT_EQ(expressions->Current()->Names(), QStringList({"ADD", "ADD1"}));
  // The expressions come from no single table, so there is no unique relation name.
  EXPECT_EQ(expressions->Current()->UniqueRelationName(), "");
  EXPECT_EQ(QByteArray(expressions->Fields(1)->Data()->aliasname), "ADD1");
  TIBSQL* accented = Statement("select A as \"Año\", B as \"Año\" from T");
  accented->ExecQuery();
  // Quoted aliases are upper-cased too, Ñ included, and FieldByName matches "año1" whatever its
  // case.
  EXPECT_EQ(accented->Current()->Names(), QStringList({"AÑO", "AÑO1"}));
  EXPECT_EQ(accented->FieldByName("año1")->AsLong(), 10);
}

TEST_F(IBSQLTest, MarkersAreFoundOutsideStringsAndBlockComments) {
  const struct {
    QString sql;
    bool generate;
    QString processed;
    QStringList names;
  } cases[] = {
      {"a = :A and b = :B_1$ or c = :A", false, "a = ? and b = ? or c = ?\n", {"A", "B_1$", "A"}},
      {"x = ':no' and \"q:\" = 1 /* :no */ and y = :SI",
       false,
       "x = ':no' and \"q:\" = 1 /* :no */ and y = ?\n",
       {"SI"}},
      {"x = 'it''s :no' -- :line", false, "x = 'it''s :no' -- ?\n", {"line"}},
      {"x = :\"my name\"+1", false, "x = ?+1\n", {"my name"}},
      {"x = :END", false, "x = ?\n", {"END"}},
      {"x = ? and y = ?", true, "x = ? and y = ?\n", {"IBParam0", "IBParam1"}},
      // In a PSQL body ":V" is the body's own variable; only an execute block's inputs take markers.
      {"execute block (X integer = :X) returns (V bigint) as begin execute procedure P returning_values :V; end",
       false,
       "execute block (X integer = ?) returns (V bigint) as begin execute procedure P returning_values :V; end\n",
       {"X"}},
      {"Execute /* as :no */ Block as declare I integer = 0; begin I = :I; end",
       false,
       "Execute /* as :no */ Block as declare I integer = 0; begin I = :I; end\n",
       {}},
      {"create or alter procedure P (A varchar(10)) returns (V integer) as begin select 1 from T where A = :A into "
       ":V; end",
       false,
       "create or alter procedure P (A varchar(10)) returns (V integer) as begin select 1 from T where A = :A into "
       ":V; end\n",
       {}},
      {"select a as b from T where c = :C", false, "select a as b from T where c = ?\n", {"C"}},
      {"execute procedure P :A", false, "execute procedure P ?\n", {"A"}},
  };
  for (const auto& c : cases) {
    QStringList names;
    // Markers are replaced by "?", and the names are collected in order of appearance, one per
    // marker.
    EXPECT_EQ(PreprocessSQL(c.sql + "\n", c.generate, names), c.processed);
    EXPECT_EQ(names, c.names);
  }
  const struct {
    QString sql;
    QString detail;
  } errors[] = {
      {"x = 'open", "EOF in string detected"},
      {"x /* open", "EOF in comment detected"},
      {"x = ?", "Parameter name expected"},
      {"x = : y", "Parameter name expected"},
  };
  for (const auto& e : errors) {
    QStringList names;
    // Each scanning error is raised with the same "SQL Parse Error" prefix followed by the detail.
    EXPECT_EQ(IBErrorOf([&] { PreprocessSQL(e.sql + "\n", false, names); }),
              ("SQL Parse Error:\r\n\r\n" + e.detail).toStdString());
  }
  TIBSQL* quoted = Statement("select A from T where A = :\"my name\"");
  // A quoted name is looked up with its quotes and is upper-cased in Name().
  EXPECT_EQ(quoted->ParamByName("\"MY NAME\"")->Name(), "MY NAME");
  TIBSQL* unchecked = Statement("select A from T where A = ?");
  unchecked->SetParamCheck(false);
  unchecked->Prepare();
  // With checking off, the text is sent as written, and "?" makes no parameter variable.
  EXPECT_EQ(unchecked->ProcessedSQL(), "select A from T where A = ?\n");
  EXPECT_EQ(unchecked->Params()->Count(), 0);
}

// Unchecked positional markers have no parameter variables: the server neither describes nor
// reads the buffers left from an earlier preparation.
TEST_F(IBSQLTest, UncheckedMarkersLeaveNoStaleParameters) {
  TIBSQL* select = Statement("select A from T where A = :X");
  select->ParamByName("X")->SetAsLong(1);
  select->ExecQuery();
  select->Close();
  select->SetParamCheck(false);
  select->SetSQL("select A from T where C = ?");
  const std::string missing = "Dynamic SQL Error\r\nSQLDA error\r\nData type unknown\r\nat SQLVAR index 0";
  // A reused statement and a fresh one fail alike: neither keeps the parameter buffer of ":X".
  EXPECT_EQ(IBErrorOf([&] { select->ExecQuery(); }), missing);
  TIBSQL* fresh = Statement("select A from T where C = ?");
  fresh->SetParamCheck(false);
  EXPECT_EQ(IBErrorOf([&] { fresh->ExecQuery(); }), missing);
}

TEST_F(IBSQLTest, StatementTypesAndPlans) {
  const struct {
    QString sql;
    TIBSQLTypes type;
    bool hasPlan;
  } cases[] = {
      {"select A from T", SQLSelect, true},
      {"select A from T where A = 1 for update", SQLSelectForUpdate, true},
      {"insert into T (A) values (9)", SQLInsert, false},
      {"update T set B = B where A = 0", SQLUpdate, true},
      {"delete from T where A = 0", SQLDelete, true},
      {"create table NEW_T (X integer)", SQLDDL, false},
      {"execute procedure P_DOBLE 1", SQLExecProcedure, false},
      {"set generator G to 5", SQLSetGenerator, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql.toStdString());
    TIBSQL* statement = Statement(c.sql);
    // The type and the plan are only known after Prepare.
    statement->Prepare();
    EXPECT_EQ(statement->SQLType(), c.type);
    EXPECT_EQ(!statement->Plan().isEmpty(), c.hasPlan);
  }
  // Plan() asks nothing before Prepare, so an unprepared statement has an empty plan.
  EXPECT_EQ(Statement("select A from T")->Plan(), "");
  TIBSQL* select = Statement("select A from T");
  select->Prepare();
  EXPECT_EQ(select->Plan(), "PLAN (T NATURAL)");
  // Transaction control statements are refused in the statement layer rather than sent to the
  // server.
  EXPECT_EQ(IBErrorOf([&] { Statement("set transaction")->Prepare(); }), "Not permitted");
}

TEST_F(IBSQLTest, RowsAffectedCountsByStatementType) {
  TIBSQL* insert = Statement("insert into T (A, B) values (50, 1)");
  // -1 means no count: before execution, and for a select.
  EXPECT_EQ(insert->RowsAffected(), -1);
  insert->ExecQuery();
  EXPECT_EQ(insert->RowsAffected(), 1);
  TIBSQL* update = Statement("update T set B = B + 1 where A < 3");
  update->ExecQuery();
  EXPECT_EQ(update->RowsAffected(), 2);
  TIBSQL* del = Statement("delete from T where A >= 50");
  del->ExecQuery();
  EXPECT_EQ(del->RowsAffected(), 1);
  TIBSQL* select = Statement("select A from T");
  select->ExecQuery();
  EXPECT_EQ(select->RowsAffected(), -1);
}

TEST_F(IBSQLTest, CursorWalksRowsAndEnds) {
  TIBSQL* select = Statement("select A, C from T where A <= :MAX order by A");
  select->ParamByName("MAX")->SetAsLong(2);
  select->ExecQuery();
  // ExecQuery fetches the first row by default, so the cursor is already on row one and the count
  // is 1.
  EXPECT_FALSE(select->Bof());
  EXPECT_EQ(select->RecordCount(), 1);
  EXPECT_EQ(select->FieldByName("C")->AsString(), "uno");
  EXPECT_EQ(select->Next(), select->Current());
  EXPECT_EQ(select->FieldByName("c")->AsString(), "dos");
  // Past the last row, Next returns null on each call, and the count stays at 2.
  EXPECT_EQ(select->Next(), nullptr);
  EXPECT_TRUE(select->Eof());
  EXPECT_EQ(select->RecordCount(), 2);
  EXPECT_EQ(select->Next(), nullptr);
  // Executing again while the cursor is open is refused; the caller must Close first.
  EXPECT_EQ(IBErrorOf([&] { select->ExecQuery(); }), "IBSQL Open");
  EXPECT_EQ(IBErrorOf([&] { select->Fields(2); }), "Field \"2\" not found");
  EXPECT_EQ(IBErrorOf([&] { select->FieldByName("NONE"); }), "Field \"NONE\" not found");
  select->Close();
  EXPECT_EQ(IBErrorOf([&] { select->Next(); }), "IBSQL Closed");

  // Without the fetch on execute, the cursor sits before the first row (Bof) until Next, even
  // when, as with MAX = 0, no row matches.
  select->SetGoToFirstRecordOnExecute(false);
  select->ParamByName("MAX")->SetAsLong(0);
  select->ExecQuery();
  EXPECT_TRUE(select->Eof() == false && select->Bof());
  EXPECT_EQ(select->Next(), nullptr);
  EXPECT_TRUE(select->Eof());
  EXPECT_TRUE(select->Bof());
  EXPECT_EQ(select->RecordCount(), 0);
}

TEST_F(IBSQLTest, SelectForUpdateOpensACursor) {
  TIBSQL* select = Statement("select A from T where A = 1 for update");
  select->ExecQuery();
  // A select for update keeps a cursor open just like a plain select.
  EXPECT_TRUE(select->Open());
  EXPECT_EQ(select->Fields(0)->AsLong(), 1);
  EXPECT_EQ(select->Next(), nullptr);
  select->Close();
  EXPECT_FALSE(select->Open());
}

// The server learns the cursor's name only when it is asked for: before the cursor opens or
// while it is open, a positioned update through it changes the current row.
TEST_F(IBSQLTest, PositionedUpdateThroughTheCursorName) {
  for (const bool askedBeforeOpening : {false, true}) {
    SCOPED_TRACE(askedBeforeOpening ? "asked before opening" : "asked while open");
    TIBSQL* select = Statement("select A, B from T where A = 2 for update");
    QString name;
    if (askedBeforeOpening) name = select->CursorName();
    select->ExecQuery();
    if (!askedBeforeOpening) name = select->CursorName();
    TIBSQL* update = Statement("update T set B = B + 1 where current of \"" + name + '"');
    update->ExecQuery();
    EXPECT_EQ(update->RowsAffected(), 1);
    select->Close();
  }
  TIBSQL* check = Statement("select B from T where A = 2");
  check->ExecQuery();
  // Both passes of the loop added one to 20, which gives 22; the update below restores row 2 for
  // later tests.
  EXPECT_EQ(check->Fields(0)->AsLong(), 22);
  Execute("update T set B = 20 where A = 2");
}

// The client sends a select's execution with its first fetch: an execution the server refuses is
// still raised by ExecQuery, with the statement's text, or by the first Next when ExecQuery does
// not fetch.
TEST_F(IBSQLTest, RefusedSelectIsRaisedWithItsText) {
  for (const bool fetchOnExecute : {true, false}) {
    SCOPED_TRACE(fetchOnExecute ? "ExecQuery fetches" : "Next fetches");
    TIBSQL* select = Statement("select A from T where A = cast(:X as integer)");
    select->SetGoToFirstRecordOnExecute(fetchOnExecute);
    select->ParamByName("X")->SetAsString("uno");
    try {
      select->ExecQuery();
      select->Next();
      ADD_FAILURE() << "the refused select ran";
    } catch (const EIBInterBaseError& e) {
      EXPECT_TRUE(QString(e.what()).contains("conversion error")) << e.what();
      EXPECT_EQ(e.StatementText(), "select A from T where A = cast(:X as integer)");
    }
    // After the refused execution the cursor is closed and the statement can run again with a
    // valid value.
    EXPECT_FALSE(select->Open());
    select->ParamByName("X")->SetAsLong(3);
    select->ExecQuery();
    if (!fetchOnExecute) select->Next();
    EXPECT_EQ(select->Fields(0)->AsLong(), 3);
  }
}

TEST_F(IBSQLTest, TransactionEndClosesTheCursorOnly) {
  TIBSQL* select = Statement("select A from T order by A");
  select->ExecQuery();
  // A retaining commit keeps the cursor open and still fetching.
  tr.CommitRetaining();
  EXPECT_TRUE(select->Open());
  EXPECT_NE(select->Next(), nullptr);
  // A full commit closes the cursor but keeps the statement prepared; a new transaction must start
  // before it runs again.
  tr.Commit();
  EXPECT_TRUE(select->Eof());
  EXPECT_FALSE(select->Open());
  EXPECT_TRUE(select->Prepared());
  tr.StartTransaction();
  select->ExecQuery();
  EXPECT_EQ(select->Fields(0)->AsLong(), 1);
}

TEST_F(IBSQLTest, ChangingTheTextDropsThePreparedStatement) {
  TIBSQL* select = Statement("select A from T");
  int changes = 0;
  select->OnSQLChanging = [&](QObject* sender) {
    EXPECT_EQ(sender, select);
    ++changes;
  };
  select->Prepare();
  // The same text neither unprepares the statement nor raises the change event.
  select->SetSQL("select A from T");
  EXPECT_TRUE(select->Prepared());
  EXPECT_EQ(changes, 0);
  select->SetSQL("select B from T");
  EXPECT_FALSE(select->Prepared());
  EXPECT_EQ(changes, 1);
  // Appending to the SQL list counts as a change too.
  select->SQL()->Add("where A = 2");
  EXPECT_EQ(changes, 2);
  select->ExecQuery();
  // The final text selects B of row 2, which is 20.
  EXPECT_EQ(select->Fields(0)->AsLong(), 20);
}

TEST_F(IBSQLTest, OwnerDatabaseOrTransactionLinksTheStatement) {
  auto* onDatabase = new TIBSQL(&db);
  EXPECT_EQ(onDatabase->Database(), &db);
  // A statement owned by a database uses that database's default transaction.
  EXPECT_EQ(onDatabase->Transaction(), &tr);  // the database's default one
  auto* onTransaction = new TIBSQL(&tr);
  EXPECT_EQ(onTransaction->Transaction(), &tr);
  EXPECT_EQ(onTransaction->Database(), &db);
  onTransaction->SetSQL("select A from T");
  onTransaction->ExecQuery();
  EXPECT_EQ(onTransaction->Fields(0)->AsLong(), 1);
  // A cursor name is generated for the statement; it is eight characters long.
  EXPECT_EQ(onTransaction->CursorName().size(), 8);
}

TEST_F(IBSQLTest, ProcedureReturnsItsOutputs) {
  TIBSQL* call = Statement("execute procedure P_DOBLE :X");
  call->ParamByName("X")->SetAsLong(21);
  call->ExecQuery();
  EXPECT_EQ(call->FieldByName("Y")->AsLong(), 42);
}

// The failing call is retried prepared in dialect 1, where the bigint cast does not even
// prepare; the first error is the one raised, and the statement works again in dialect 3.
TEST_F(IBSQLTest, FailedProcedureRetryRaisesTheFirstError) {
  TIBSQL* call = Statement("execute procedure P_DOBLE cast(:X as bigint)");
  call->ParamByName("X")->SetAsLong(-1);
  const QString message = QString::fromStdString(IBErrorOf([&] { call->ExecQuery(); }));
  // The first error is raised: the procedure's own exception, not the failure of the retry.
  EXPECT_TRUE(message.startsWith("exception 1\r\nE_PRIMERO\r\nprimero")) << qPrintable(message);
  call->ParamByName("X")->SetAsLong(4);
  call->ExecQuery();
  EXPECT_EQ(call->FieldByName("Y")->AsLong(), 8);
}

TEST_F(IBSQLTest, DatabaseKeyParameterTakesTheRawKey) {
  TIBSQL* key = Statement("select RDB$DB_KEY from T where A = 2");
  key->ExecQuery();
  // The key is copied as the raw bytes of the field, sqllen long.
  const QByteArray raw(static_cast<const char*>(key->Fields(0)->AsPointer()), key->Fields(0)->Data()->sqllen);
  TIBSQL* select = Statement("select C from T where RDB$DB_KEY = :K");
  select->ParamByName("K")->SetAsRawString(raw);
  // A raw string makes the parameter TEXT, which the server compares byte for byte against the
  // key.
  EXPECT_EQ(select->ParamByName("K")->SQLType(), SQL_TEXT);
  select->ExecQuery();
  EXPECT_EQ(select->Fields(0)->AsString(), "dos");
}

struct ListInput : TIBBatchInput {
  QList<int> values;
  bool ReadParameters() override {
    // Returning false ends the batch; every true return has set A for one more execution.
    if (values.isEmpty()) return false;
    Columns->ByName("A")->SetAsLong(values.takeFirst());
    return true;
  }
};

struct ListOutput : TIBBatchOutput {
  int limit = 0;
  QList<int> rows;
  bool WriteColumns() override {
    rows.append(Columns->Vars(0)->AsLong());
    // Returning false stops the batch once limit rows are taken.
    return rows.size() < limit;
  }
};

TEST_F(IBSQLTest, BatchesFeedParametersAndTakeRows) {
  ListInput input;
  input.values = {70, 71, 72};
  // The insert runs once for each value the input supplies: 70, 71 and 72.
  Statement("insert into T (A) values (:A)")->BatchInput(input);
  ListOutput all;
  all.limit = 10;
  TIBSQL* select = Statement("select A from T where A >= 70 order by A");
  select->BatchOutput(all);
  EXPECT_EQ(all.rows, QList<int>({70, 71, 72}));
  // The batch closes the cursor when it ends, whether the rows ran out or the output stopped.
  EXPECT_FALSE(select->Open());
  ListOutput two;
  two.limit = 2;
  // Even without the fetch on execute, the batch still delivers the first row, 70.
  select->SetGoToFirstRecordOnExecute(false);
  select->BatchOutput(two);
  EXPECT_EQ(two.rows, QList<int>({70, 71}));
}

TEST_F(IBSQLTest, ErrorsOfTheStatementLayer) {
  EXPECT_EQ(IBErrorOf([&] { Statement("")->Prepare(); }), "Empty query");
  // A statement with no owner, kept in the fixture's list so that the fixture destroys it.
  TIBSQL* lone = statements.emplace_back(std::make_unique<TIBSQL>()).get();
  lone->SetSQL("select A from T");
  EXPECT_EQ(IBErrorOf([&] { lone->Prepare(); }), "Database not assigned");
  lone->SetDatabase(&db);
  // Cleared explicitly so that the check for a missing transaction is the one reached.
  lone->SetTransaction(nullptr);
  EXPECT_EQ(IBErrorOf([&] { lone->Prepare(); }), "Transaction not assigned");
  auto idle = std::make_unique<TIBTransaction>();
  idle->SetDefaultDatabase(&db);
  lone->SetTransaction(idle.get());
  EXPECT_EQ(IBErrorOf([&] { lone->Prepare(); }), "Transaction is not active");
  // Points the statement back at the fixture's transaction before idle is destroyed at the end of
  // the test.
  lone->SetTransaction(&tr);
  EXPECT_EQ(IBErrorOf([&] { Statement("select 'open from T")->Prepare(); }),
            "SQL Parse Error:\r\n\r\nEOF in string detected");
  EXPECT_EQ(IBErrorOf([&] { Statement("select A from T")->Params()->Vars(1); }), "XSQLDA index out of range");
  EXPECT_EQ(IBErrorOf([&] { Statement("select A from T")->ParamByName("P"); }), "Field \"P\" not found");
  const QString server = QString::fromStdString(IBErrorOf([&] { Statement("select X from T")->Prepare(); }));
  EXPECT_TRUE(server.startsWith("Dynamic SQL Error\r\nSQL error code = -206\r\nColumn unknown\r\nX"))
      << qPrintable(server);
  // Checking an unprepared statement finds no handle.
  EXPECT_EQ(IBErrorOf([&] { Statement("select A from T")->CheckValidStatement(); }), "Invalid statement handle");
  TIBSQL* select = Statement("select A from T");
  // Disconnecting makes any later Prepare fail before anything reaches the server.
  db.SetConnected(false);
  EXPECT_EQ(IBErrorOf([&] { select->Prepare(); }), "Cannot perform operation -- DB is not open");
}

// Scaled integers of any scale convert exactly or raise; none overflows.
TEST(ScaleHelpers, LargeValuesAndScalesConvertOrRaise) {
  // Invariant settings keep number formatting independent of the machine's locale.
  FormatSettings() = TFormatSettings::Invariant();
  const qint64 max = std::numeric_limits<qint64>::max();
  const qint64 min = std::numeric_limits<qint64>::min();
  const std::string bad = "Invalid data conversion";
  struct Case {
    qint64 value;
    int scale;
    std::optional<Currency> currency;  // nothing: raises
  };
  // A currency is the value times 10^(scale+4): 12345 at scale -2 is 1234500 and -5 at scale 1 is
  // -500000; min at -18 is -92233.72, which gives -92234, so the result is rounded rather than
  // truncated.
  const Case cases[] = {{12345, -2, 1234500},
                        {-5, 1, -500000},
                        {max / 10000, 0, max / 10000 * 10000},
                        {max / 10000 + 1, 0, {}},
                        {max, 0, {}},
                        {min, 0, {}},
                        {1, 14, 1000000000000000000},
                        {1, 15, {}},
                        {-1, 19, {}},
                        {0, 40, 0},
                        {max, -4, max},
                        {max, -19, 9223},
                        {min, -18, -92234},
                        {1, -25, 0},
                        {max, -32768, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " scale " << c.scale);
    if (c.currency)
      EXPECT_EQ(AdjustScaleToCurrency(c.value, c.scale), *c.currency);
    else
      EXPECT_EQ(IBErrorOf([&] { AdjustScaleToCurrency(c.value, c.scale); }), bad);
  }
  // The int64 form multiplies by 10^scale: 7 at 18 gives 7e18, while 1 at 19 overflows; -12345 at
  // -2 is -123.45, which gives -123.
  EXPECT_EQ(AdjustScaleToInt64(7, 18), 7000000000000000000);
  EXPECT_EQ(IBErrorOf([&] { AdjustScaleToInt64(1, 19); }), bad);
  EXPECT_EQ(IBErrorOf([&] { AdjustScaleToInt64(max, 1); }), bad);
  EXPECT_EQ(AdjustScaleToInt64(0, 25), 0);
  EXPECT_EQ(AdjustScaleToInt64(max, -19), 0);
  EXPECT_EQ(AdjustScaleToInt64(-12345, -2), -123);
  EXPECT_DOUBLE_EQ(AdjustScale(5, -20), 5e-20);
  EXPECT_DOUBLE_EQ(AdjustScale(5, 20), 5e20);
  EXPECT_DOUBLE_EQ(AdjustScale(-12345, -2), -123.45);
}

constexpr const char* kBadReply = "Unexpected Output buffer value";

// Replies of the server are checked before they are read: a malformed one is a bad reply.
TEST_F(IBSQLTest, MalformedStatementTypeRepliesAreRefused) {
  const int type = isc_info_sql_stmt_type;
  // Both a four-byte and a one-byte type value are read.
  EXPECT_EQ(StatementTypeOfReply(Bytes({type, 4, 0, 1, 0, 0, 0, isc_info_end})), SQLSelect);
  EXPECT_EQ(StatementTypeOfReply(Bytes({type, 1, 0, 2})), SQLInsert);
  // Each of these replies is empty, names another item, is cut short, or declares a length that
  // does not match the bytes that follow.
  const QByteArray hostile[] = {QByteArray(),
                                Bytes({isc_info_sql_records, 4, 0, 1, 0, 0, 0}),
                                Bytes({type}),
                                Bytes({type, 4}),
                                Bytes({type, 8, 0, 1, 0, 0, 0}),
                                Bytes({type, 0xFF, 0xFF, 1, 0, 0, 0}),
                                Bytes({type, 0, 0, 1}),
                                Bytes({type, 5, 0, 1, 0, 0, 0, 0})};
  for (const QByteArray& reply : hostile) {
    SCOPED_TRACE(reply.toHex().toStdString());
    EXPECT_EQ(IBErrorOf([&] { StatementTypeOfReply(reply); }), kBadReply);
  }
}

TEST_F(IBSQLTest, MalformedRowCountRepliesAreRefused) {
  const int records = isc_info_sql_records;
  const int update = isc_info_req_update_count;
  const QByteArray counts = Bytes({records,
                                   29,
                                   0,
                                   isc_info_req_select_count,
                                   4,
                                   0,
                                   9,
                                   0,
                                   0,
                                   0,
                                   isc_info_req_insert_count,
                                   4,
                                   0,
                                   1,
                                   0,
                                   0,
                                   0,
                                   update,
                                   4,
                                   0,
                                   7,
                                   0,
                                   0,
                                   0,
                                   isc_info_req_delete_count,
                                   4,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   isc_info_end});
  // The count of the requested item is returned: 7 for update and 1 for insert.
  EXPECT_EQ(RowCountOfReply(counts, char(update)), 7);
  EXPECT_EQ(RowCountOfReply(counts, char(isc_info_req_insert_count)), 1);
  // A reply without the requested item gives -1 rather than an error.
  EXPECT_EQ(RowCountOfReply(Bytes({isc_info_end}), char(update)), -1);
  EXPECT_EQ(
      RowCountOfReply(Bytes({records, 8, 0, isc_info_req_select_count, 4, 0, 5, 0, 0, 0, isc_info_end}), char(update)),
      -1);
  const QByteArray hostile[] = {Bytes({records}),
                                Bytes({records, 5}),
                                Bytes({records, 100, 0, update, 4, 0, 7, 0, 0, 0}),
                                Bytes({records, 0xFF, 0xFF, update, 4, 0, 7, 0, 0, 0}),
                                Bytes({records, 7, 0, update, 40, 0, 7, 0, 0, 0}),
                                Bytes({records, 7, 0, isc_info_req_select_count, 0xFC, 0xFF, 7, 0, 0, 0}),
                                Bytes({records, 9, 0, isc_info_req_select_count, 4, 0, 7, 0, 0, 0, update, 4}),
                                Bytes({records, 3, 0, update, 4, 0, 7, 0, 0, 0})};
  for (const QByteArray& reply : hostile) {
    SCOPED_TRACE(reply.toHex().toStdString());
    EXPECT_EQ(IBErrorOf([&] { RowCountOfReply(reply, char(update)); }), kBadReply);
  }
}

// A VARCHAR's length prefix outside 0 to the column's length is not read as a length.
TEST_F(IBSQLTest, AVaryingLengthOutsideTheColumnIsABadReply) {
  TIBSQLVAR* text = Value("select cast('abc' as varchar(5)) from RDB$DATABASE");
  EXPECT_EQ(text->AsString(), "abc");
  for (const std::int16_t prefix : {std::int16_t(-1), std::int16_t(6), std::int16_t(32767)}) {
    SCOPED_TRACE(prefix);
    // Overwrites the length prefix in the fetched buffer directly, as a malformed reply would.
    std::memcpy(text->Data()->sqldata, &prefix, sizeof prefix);
    EXPECT_EQ(IBErrorOf([&] { text->AsString(); }), kBadReply);
  }
}

// A parameter the marker scanner cannot see (here in a string it mistakes a comment's quote
// for) is described by the server beyond the parameter area: refused, never sent.
TEST_F(IBSQLTest, MoreParametersThanMarkersAreRefused) {
  TIBSQL* hidden =
      Statement("select cast(:P as integer) as A -- '\n, cast(? as integer) as B from RDB$DATABASE -- '\n");
  EXPECT_EQ(IBErrorOf([&] { hidden->Prepare(); }), kBadReply);
  // A failed Prepare leaves no statement handle behind.
  EXPECT_FALSE(hidden->Prepared());
  EXPECT_EQ(hidden->Handle(), isc_stmt_handle(0));
}

TEST_F(IBSQLTest, ClosingTheDatabaseUnpreparesTheStatement) {
  TIBSQL* select = Statement("select A from T");
  select->ExecQuery();
  db.SetConnected(false);
  // Disconnecting frees the statement: it is neither prepared nor open, and its handle is zero.
  EXPECT_FALSE(select->Prepared());
  EXPECT_FALSE(select->Open());
  EXPECT_EQ(select->Handle(), isc_stmt_handle(0));
}

// A dialect 1 database: the connection lowers its dialect, DATE holds a timestamp and scaled
// numbers are doubles, so the date and currency writers fall back to timestamps and doubles.
class IBSQLDialect1Test : public IBSQLFixture {
 protected:
  static void SetUpTestSuite() {
    // The last argument creates the database in dialect 1.
    CreateDatabase("ibsqldialect1", "create table D (ID integer, DT date, N numeric(15,2));\ncommit;\n", 1);
  }
};

TEST_F(IBSQLDialect1Test, DateAndCurrencyWritersFallBack) {
  EXPECT_EQ(db.SQLDialect(), 1);
  const TDateTime stamp = EncodeDateTime(2021, 7, 8, 9, 10, 11, 0);
  TIBSQL* insert = Statement("insert into D (ID, DT, N) values (1, :DT, :N)");
  insert->ParamByName("DT")->SetAsDate(stamp);
  insert->ParamByName("N")->SetAsCurrency(123456);
  // The date writer sends a timestamp and the currency writer a double, since those are what the
  // columns hold in this dialect.
  EXPECT_EQ(insert->ParamByName("DT")->SQLType(), SQL_TIMESTAMP);
  EXPECT_EQ(insert->ParamByName("N")->SQLType(), SQL_DOUBLE);
  insert->ExecQuery();
  TIBSQL* select = Statement("select DT, N from D where ID = 1");
  select->ExecQuery();
  EXPECT_EQ(select->FieldByName("DT")->AsDateTime(), stamp);
  EXPECT_EQ(select->FieldByName("DT")->AsString(), "08/07/2021 09:10:11");
  // 123456 is 12.3456; stored at scale 2 it becomes 12.35, which reads back as 123500.
  EXPECT_EQ(select->FieldByName("N")->AsCurrency(), 123500);  // read rounded to the scale
  EXPECT_EQ(select->FieldByName("N")->AsString(), "12.35");
}

}  // namespace
}  // namespace ov
