// Dataset helpers: identifier quoting, record captions, reopening on the same record, tree
// fields and dictionary entries of fields, over buffered datasets on a real database.
#include "dbservices/keldbdataset.h"

#include "../firebird/fbtestfixture.h"
#include "dbservices/ibcache.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "platform/exceptions.h"
#include "platform/fields.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// Cases show that CLIENTES, A1 and _$X9 come back unchanged. A leading digit (1A) or a blank
// inside the name forces quotes. Mixed case is quoted only when case-sensitive and is upper-cased
// otherwise. Outer blanks are trimmed, a name already in well-formed quotes stays as given, and an
// empty name gives an empty string.
TEST(QuoteIdentifier, PlainNamesStayOthersAreQuoted) {
  struct Case {
    const char* name;
    bool caseSensitive;
    const char* expected;
  };
  const Case cases[] = {
      {"CLIENTES", true, "CLIENTES"},
      {"Clientes", true, "\"Clientes\""},
      {"Clientes", false, "CLIENTES"},
      {"1A", true, "\"1A\""},
      {"A1", true, "A1"},
      {"_$X9", true, "_$X9"},
      {"NOMBRE CLIENTE", true, "\"NOMBRE CLIENTE\""},
      {"\"Ya citado\"", true, "\"Ya citado\""},
      {"  CLIENTES  ", true, "CLIENTES"},
      {"A\"B", true, "\"A\"\"B\""},  // embedded double quotes doubled
      {"\"", true, "\"\"\"\""},
      {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteIdentifier(c.name, c.caseSensitive), c.expected) << c.name;
  // Worked: the two quotes of "X" are each doubled to ""X"", and the whole is wrapped in quotes,
  // giving """X""".
  EXPECT_EQ(QuoteName("\"X\""), "\"\"\"X\"\"\"");  // a stored name is never taken as already quoted
  EXPECT_EQ(QuoteName("CLIENTES"), "CLIENTES");
}

// A name in double quotes is taken as quoted only when every double quote inside is doubled;
// otherwise it is quoted as a whole and cannot close the identifier early.
TEST(QuoteIdentifier, AQuotedLookingNameCannotEndTheIdentifier) {
  // Worked: in "a"b" the inner quote is not doubled, so the whole text is quoted. Each of its
  // three quotes becomes two and outer quotes are added, giving """a""b""". The lone """ likewise
  // grows from three quotes to eight.
  const std::pair<const char*, const char*> cases[] = {
      {"\"A\"\"B\"", "\"A\"\"B\""},
      {"\"A\"\"\"\"B\"\"\"", "\"A\"\"\"\"B\"\"\""},
      {"\"\"", "\"\""},
      {"\"X\" union select 1 from RDB$DATABASE \"", "\"\"\"X\"\" union select 1 from RDB$DATABASE \"\"\""},
      {"\"X\"\"\" or 1=1 --\"", "\"\"\"X\"\"\"\"\"\" or 1=1 --\"\"\""},
      {"\"a\"b\"", "\"\"\"a\"\"b\"\"\""},
      {"\"\"\"", "\"\"\"\"\"\"\"\""},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(QuoteIdentifier(name, true), expected) << name;
}

// A marker of a name with a double quote would not read back: refused.
TEST(ParamMarker, NamesWithDoubleQuotesAreRefused) {
  // A plain upper-case name gets a bare colon marker. A name with an accent and a blank is quoted
  // after the colon.
  EXPECT_EQ(ParamMarker("CODIGO"), ":CODIGO");
  EXPECT_EQ(ParamMarker("Código cliente"), ":\"Código cliente\"");
  // Each of these names holds a double quote, so each must raise EDatabaseError instead of giving
  // a marker.
  for (const char* name : {"A\"B", "\"", "\"X\""}) EXPECT_THROW(ParamMarker(name), EDatabaseError) << name;
}

// A bracketed spec splits into the bracket's contents and what follows a backslash after it, with
// plain false. [X]Y gives X and nothing, since no backslash follows. An unbracketed spec splits at
// a backslash only when text comes before it, with plain true. \NOMBRE and the unclosed [COD_PADRE
// come back whole in first.
TEST(SplitTreeViewSpec, BracketedAndPlainForms) {
  struct Case {
    const char* text;
    const char *first, *second;
    bool plain;
  };
  const Case cases[] = {
      {"[COD_PADRE]\\NOMBRE", "COD_PADRE", "NOMBRE", false},
      {"COD_PADRE\\NOMBRE", "COD_PADRE", "NOMBRE", true},
      {"[X]Y", "X", "", false},
      {"[]X", "", "", false},
      {"\\NOMBRE", "\\NOMBRE", "", true},
      {"COD_PADRE", "COD_PADRE", "", true},
      {"[COD_PADRE", "[COD_PADRE", "", true},
      {".\\NOMBRE", ".", "NOMBRE", true},
  };
  for (const Case& c : cases) {
    QString first, second;
    // plain starts false, so each case expecting true shows that the call set it.
    bool plain = false;
    SplitTreeViewSpec(c.text, first, second, plain);
    EXPECT_EQ(first, c.first) << c.text;
    EXPECT_EQ(second, c.second) << c.text;
    EXPECT_EQ(plain, c.plain) << c.text;
  }
}

// dic is attached to ds only by the tests that need a dictionary; until then ds has none.
class DataSetHelpers : public DataSetFixture {
 protected:
  static void SetUpTestSuite() {
    // CLIENTES has three rows with different mixes of null and set DESCRIPCION, NOMBRE and
    // CONFIRMADO. ARBOL has a two-column key for the tree tests.
    CreateDatabase("keldbdataset", R"(
create table CLIENTES (ID integer not null primary key, DESCRIPCION varchar(20), NOMBRE varchar(20), CONFIRMADO char(1));
create table ARBOL (ID integer not null, SUB integer not null, COD_PADRE integer, NOMBRE varchar(20),
  constraint PK_ARBOL primary key (ID, SUB));
commit;
insert into CLIENTES values (7, null, 'Ana', 'S');
insert into CLIENTES values (8, 'Cliente ocho', null, 'N');
insert into CLIENTES values (9, null, 'Eva', null);
commit;
)");
  }
  // Closing first lets a test swap the statement of a dataset that is already open.
  void OpenOn(const QString& sql) {
    ds.Close();
    ds.SetSelectSQL({sql});
    ds.Open();
  }
  // The statement runs on the same transaction as ds, so a reopen of ds sees the change without a
  // commit.
  void Exec(const QString& sql) {
    TIBDataSet statement;
    statement.SetDatabase(&db);
    statement.SetTransaction(&tr);
    statement.SetSelectSQL({sql});
    statement.ExecSQL();
  }

  TDicInterno dic;
};

TEST_F(DataSetHelpers, RecordCaption) {
  OpenOn("select ID, NOMBRE, DESCRIPCION, CONFIRMADO from CLIENTES order by ID");
  EXPECT_EQ(GetRecordCaption(&ds), "");  // no dictionary
  ds.SetDictionary(&dic);
  // NO_ES_CAMPO names no field of the statement, and the caption still shows ID alone, so an
  // unknown key name is passed over.
  ds.PrimaryKeyFields() << "ID"
                        << "NO_ES_CAMPO";
  // Key value and first name field are joined by a dash. Only row 7, whose CONFIRMADO is S,
  // carries the (CONFIRMADO) suffix; row 8 (N) and row 9 (null) get none.
  EXPECT_EQ(GetRecordCaption(&ds), "7-Ana (CONFIRMADO)");
  dic.SetTitulo("Clientes");
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes - 7-Ana (CONFIRMADO)");
  ds.Next();  // NOMBRE is the first of the name fields, even when empty
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes - 8");
  ds.Next();
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes - 9-Eva");

  // With DESCRIPCION selected before NOMBRE, DESCRIPCION becomes the name field, so row 8 now
  // shows its description.
  OpenOn("select ID, DESCRIPCION, NOMBRE from CLIENTES where ID = 8");
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes - 8-Cliente ocho");
  // An empty result leaves only the title; with no title either, the caption is empty.
  OpenOn("select ID, NOMBRE, CONFIRMADO from CLIENTES where ID = 0");
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes");
  dic.SetTitulo("");
  EXPECT_EQ(GetRecordCaption(&ds), "");
  // A closed dataset also gives just the title.
  ds.Close();
  dic.SetTitulo("Clientes");
  EXPECT_EQ(GetRecordCaption(&ds), "Clientes");
}

// Ordered by NOMBRE with nulls first, the rows are 8, 7 (Ana), 9 (Eva), so Last lands on 9. The
// cases find it again by the db key column, by the ID key, and by all fields.
TEST_F(DataSetHelpers, ReopenFindsTheRecordAgain) {
  struct Case {
    const char* sql;
    bool primaryKey;
  };
  const Case cases[] = {
      {"select RDB$DB_KEY as IB_INTERNAL_DBKEY, ID, NOMBRE from CLIENTES order by NOMBRE nulls first", false},
      {"select ID, NOMBRE from CLIENTES order by NOMBRE nulls first", true},
      {"select ID, NOMBRE from CLIENTES order by NOMBRE nulls first", false},  // by all fields
  };
  for (const Case& c : cases) {
    // Key fields are cleared first so one case's key does not carry into the next.
    ds.PrimaryKeyFields().clear();
    if (c.primaryKey) ds.PrimaryKeyFields() << "ID";
    OpenOn(c.sql);
    ds.Last();
    ASSERT_EQ(ds.FieldByName("ID")->AsInteger(), 9) << c.sql;
    Exec("insert into CLIENTES values (10, null, 'Zoe', null)");  // a row after it
    ReopenDataSet(&ds, true);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 9) << c.sql;
    EXPECT_FALSE(ds.ControlsDisabled());
    // With false the record is not sought, and the cursor stays on the first row after opening: 8,
    // whose NOMBRE is null.
    ReopenDataSet(&ds, false);
    EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 8) << c.sql;
    // Removing row 10 makes each case start from the same three rows.
    Exec("delete from CLIENTES where ID = 10");
  }
}

TEST_F(DataSetHelpers, ReopenWithoutTheRecordOrWithAFailingOpen) {
  OpenOn("select ID, NOMBRE from CLIENTES order by ID");
  ds.Last();
  Exec("delete from CLIENTES where ID = 9");
  ReopenDataSet(&ds, true);  // the record is gone: the cursor stays where opening put it
  // Only 7 and 8 remain, and opening puts the cursor on 7, the first by ID.
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 7);

  // An empty result still reopens and leaves the dataset active.
  OpenOn("select ID, NOMBRE from CLIENTES where ID = 0");
  ReopenDataSet(&ds, true);
  EXPECT_TRUE(ds.Active());

  ds.Close();
  ReopenDataSet(&ds, true);  // nothing for a closed dataset
  EXPECT_FALSE(ds.Active());

  OpenOn("select ID, NOMBRE from CLIENTES order by ID");
  // The failing BeforeOpen makes the reopen throw to the caller, and controls must come back
  // enabled even so.
  ds.BeforeOpen = [](TDataSet*) { throw Exception("no se abre"); };
  EXPECT_THROW(ReopenDataSet(&ds, true), Exception);
  EXPECT_FALSE(ds.ControlsDisabled());
  // Cleared so the fixture's later opens are not affected.
  ds.BeforeOpen = nullptr;
}

TEST_F(DataSetHelpers, TreeViewFields) {
  OpenOn("select ID, SUB, COD_PADRE, NOMBRE from ARBOL");
  QString key, ref, label;
  bool plain = true, keyVisible = false;
  EXPECT_FALSE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible));  // no dictionary
  ds.SetDictionary(&dic);
  EXPECT_FALSE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible));  // no tree definition
  dic.SetTreeView("[COD_PADRE]\\NOMBRE");
  ds.PrimaryKeyFields() << "ID"
                        << "SUB";
  // Two visible key fields.
  EXPECT_FALSE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible));
  // The call fails, but key is already set to the first key field, ID.
  EXPECT_EQ(key, "ID");

  ds.FieldByName("ID")->SetVisible(false);
  // With ID hidden, SUB is the only visible key field and becomes the key, reported as visible.
  EXPECT_TRUE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible));
  EXPECT_EQ(key, "SUB");
  EXPECT_TRUE(keyVisible);
  EXPECT_EQ(ref, "COD_PADRE");
  EXPECT_EQ(label, "NOMBRE");
  EXPECT_FALSE(plain);

  ds.FieldByName("SUB")->SetVisible(false);  // the last key field, hidden
  // "." holds no backslash, so it goes whole into ref with an empty label and plain true. The
  // hidden SUB is still the key, now with keyVisible false.
  dic.SetTreeView(".");
  EXPECT_TRUE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible));
  EXPECT_EQ(key, "SUB");
  EXPECT_FALSE(keyVisible);
  EXPECT_EQ(ref, ".");
  EXPECT_EQ(label, "");
  EXPECT_TRUE(plain);

  // Each spec names a field ds lacks, first as the reference and then as the label; either one
  // makes the call fail.
  for (const char* text : {"NO_CAMPO\\NOMBRE", "COD_PADRE\\NO_CAMPO"}) {
    dic.SetTreeView(text);
    EXPECT_FALSE(GetTreeViewFields(&ds, key, ref, label, plain, keyVisible)) << text;
  }
}

TEST_F(DataSetHelpers, DictionaryEntryOfAField) {
  OpenOn("select ID, NOMBRE from CLIENTES");
  // Without a dictionary on ds no entry is found.
  EXPECT_EQ(GetCampoOfField(ds.FieldByName("NOMBRE")), nullptr);
  ds.SetDictionary(&dic);
  TCampo* nombre = dic.AddCampo();
  nombre->SetCampo("NOMBRE");
  EXPECT_EQ(DicInternoOf(&ds), &dic);
  // The entry is matched by field name, so NOMBRE finds it and ID, which has no entry, does not; a
  // null field gives null too.
  EXPECT_EQ(GetCampoOfField(ds.FieldByName("NOMBRE")), nombre);
  EXPECT_EQ(GetCampoOfField(ds.FieldByName("ID")), nullptr);
  EXPECT_EQ(GetCampoOfField(nullptr), nullptr);
}

}  // namespace
}  // namespace ov::test
