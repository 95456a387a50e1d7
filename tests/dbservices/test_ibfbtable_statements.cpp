// Statements generated from table and procedure metadata: their texts, and each of them run
// against the database.
#include "dbservices/ibfbtable.h"

#include "../firebird/fbtestfixture.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "platform/exceptions.h"
#include "platform/fields.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// The schema covers a composite key with a computed column, a table without a key, a key-only
// table, domain and column defaults, mixed-case and spaced names, embedded quotes, and one
// selectable and one executable procedure. set term changes the terminator so each procedure body,
// with its inner semicolons, runs as one statement.
const char* const kStatementSchema = R"(
create table CLIENTES (
  COD_EMPRESA integer not null, CODIGO varchar(10) not null, NOMBRE varchar(60), IMPORTE numeric(15,2),
  TOTAL computed by (IMPORTE * 2),
  constraint PK_CLIENTES primary key (COD_EMPRESA, CODIGO));
create table SIN_CLAVE (A integer, B varchar(10));
create table SOLO_CLAVE (ID integer not null primary key);
create domain D_ESTADO as char(1) default 'N';
create table CON_DEFECTO (ID integer not null primary key, ESTADO D_ESTADO not null,
  NOTA varchar(40) default 'sin nota', CANTIDAD integer default 7, LIBRE varchar(10));
create table "Mixta" ("Id" integer not null primary key, "Nombre Libre" varchar(20), COMPUTADO computed by ("Id" + 1));
create table "Cita""s" (ID integer not null primary key, "Tex""to" varchar(20));
commit;
set term ^;
create procedure P_SELECCION (A integer, B varchar(10)) returns (X integer, Y varchar(10))
as begin x = a; y = b; suspend; end^
create procedure P_EJECUTAR (A integer, B varchar(10))
as begin insert into SIN_CLAVE values (:A, :B); end^
set term ;^
commit;
)";

// Modify and refresh texts break their lines with CRLF, so their expected strings are built from
// this.
const QString CRLF = QStringLiteral("\r\n");

class GeneratedStatements : public DatabaseFixture {
 protected:
  // The database is created once for the suite with schema only, so rows written by one test can
  // be seen by later ones in the same suite.
  static void SetUpTestSuite() {
    CreateDatabase("ibfbtable_statements", kStatementSchema, {.contents = DatabaseContents::Schema});
  }
  void SetUp() override { Attach(); }

  // The rows of a query, each as its column texts joined by "|".
  QStringList Rows(const QString& sql) {
    TIBQuery query;
    query.SetDatabase(&db);
    query.SetTransaction(&tr);
    query.SetSQL({sql});
    QStringList rows;
    // Null fields are written as "null" so they stay apart from empty strings in the compared
    // rows.
    for (query.Open(); !query.Eof(); query.Next()) {
      QStringList values;
      for (const TField* field : query.Fields().List()) values << (field->IsNull() ? "null" : field->AsString());
      rows << values.join('|');
    }
    return rows;
  }
  // Runs a statement with its parameters set from values, in order.
  void Exec(const QString& sql, const QVariantList& values) {
    TIBQuery query;
    query.SetDatabase(&db);
    query.SetTransaction(&tr);
    query.SetSQL({sql});
    // Checking the parameter count first makes a mismatch between placeholders and supplied values
    // fail with the SQL text, rather than binding shifted values.
    ASSERT_EQ(query.ParamCount(), values.size()) << sql.toStdString();
    // Parameters are set by position, so values must follow the order in which the placeholders
    // appear in the statement.
    for (int i = 0; i < values.size(); ++i) query.Params()[i]->SetValue(values[i]);
    query.ExecSQL();
  }
  // A data-entry dataset on the table with the object's statements.
  void Bind(TIBDataSet& ds, const TIBFBTable& table, const QString& orderBy) {
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    // The order by gives a known row order, which First and Edit rely on.
    ds.SetSelectSQL({table.GenSelectSQL() + " order by " + orderBy});
    // The insert leaves computed columns out; the refresh statement reads them back after each
    // post.
    ds.SetInsertSQL({table.GenInsertOnlySQL()});
    ds.SetModifySQL({table.GetModifySQL()});
    ds.SetDeleteSQL({table.GetDeleteSQL()});
    ds.SetRefreshSQL({table.GetRefreshSQL()});
  }
};

// TOTAL is computed, so it appears in select and refresh but in no insert or update list. Key
// columns stay out of the set list and appear in where clauses: with the OLD_ prefix for modify
// and delete, and plain for refresh.
TEST_F(GeneratedStatements, TextsOfATableWithACompositeKeyAndAComputedColumn) {
  TIBFBTable table(&db, "CLIENTES");
  EXPECT_EQ(table.GenSelectSQL(), "select COD_EMPRESA, CODIGO, NOMBRE, IMPORTE, TOTAL from CLIENTES");
  EXPECT_EQ(
      table.GenInsertOnlySQL(),
      "insert into CLIENTES (COD_EMPRESA, CODIGO, NOMBRE, IMPORTE) values (:COD_EMPRESA, :CODIGO, :NOMBRE, :IMPORTE)");
  EXPECT_EQ(table.GenUpdateOrInsertSQL(),
            "update or insert into CLIENTES (COD_EMPRESA, CODIGO, NOMBRE, IMPORTE) "
            "values (:COD_EMPRESA, :CODIGO, :NOMBRE, :IMPORTE)");
  // a new record keeps every value the update would write
  EXPECT_EQ(table.GetInsertSQL(),
            "insert into CLIENTES (COD_EMPRESA, CODIGO, NOMBRE, IMPORTE) "
            "values (:COD_EMPRESA, :CODIGO, :NOMBRE, :IMPORTE)");
  EXPECT_EQ(table.GetModifySQL(), "update CLIENTES set " + CRLF + CRLF + "NOMBRE = :NOMBRE, " + CRLF +
                                      "IMPORTE = :IMPORTE" + CRLF +
                                      " where COD_EMPRESA = :OLD_COD_EMPRESA and CODIGO = :OLD_CODIGO");
  EXPECT_EQ(table.GetDeleteSQL(), "delete from CLIENTES where COD_EMPRESA = :OLD_COD_EMPRESA and CODIGO = :OLD_CODIGO");
  EXPECT_EQ(table.GetRefreshSQL(), "select " + CRLF + "COD_EMPRESA, " + CRLF + "CODIGO, " + CRLF + "NOMBRE, " + CRLF +
                                       "IMPORTE, " + CRLF + "TOTAL" + CRLF + " from CLIENTES" + CRLF +
                                       " where COD_EMPRESA = :COD_EMPRESA and CODIGO = :CODIGO");
}

// An only-list narrows modify and refresh to the named columns. Insert still writes the key
// columns ahead of the named ones.
TEST_F(GeneratedStatements, OnlyFieldsAndExcludedNames) {
  TIBFBTable table(&db, "CLIENTES");
  TStringList only;
  only.Add("nombre");  // compared ignoring case
  EXPECT_EQ(table.GetModifySQL(&only), "update CLIENTES set " + CRLF + CRLF + "NOMBRE = :NOMBRE" + CRLF +
                                           " where COD_EMPRESA = :OLD_COD_EMPRESA and CODIGO = :OLD_CODIGO");
  EXPECT_EQ(table.GetRefreshSQL(&only), "select " + CRLF + "NOMBRE" + CRLF + " from CLIENTES" + CRLF +
                                            " where COD_EMPRESA = :COD_EMPRESA and CODIGO = :CODIGO");
  EXPECT_EQ(table.GetInsertSQL(&only),
            "insert into CLIENTES (COD_EMPRESA, CODIGO, NOMBRE) values (:COD_EMPRESA, :CODIGO, :NOMBRE)");
  // With no columns to write or read, the generator returns an empty string rather than a
  // statement with an empty list.
  TStringList none;
  EXPECT_EQ(table.GetModifySQL(&none), "");
  EXPECT_EQ(table.GetRefreshSQL(&none), "");

  // Excluded ignores case when it meets a duplicate, so the two COD_EMPRESA spellings count once
  // and Count is 2. An excluded key column also leaves every where clause.
  table.Excluded().Add("cod_empresa");
  table.Excluded().Add("COD_EMPRESA");
  table.Excluded().Add("IMPORTE");
  EXPECT_EQ(table.Excluded().Count(), 2);
  EXPECT_EQ(table.GenSelectSQL(), "select CODIGO, NOMBRE, TOTAL from CLIENTES");
  EXPECT_EQ(table.GenInsertOnlySQL(), "insert into CLIENTES (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)");
  EXPECT_EQ(table.GetInsertSQL(), "insert into CLIENTES (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)");
  EXPECT_EQ(table.GetModifySQL(),
            "update CLIENTES set " + CRLF + CRLF + "NOMBRE = :NOMBRE" + CRLF + " where CODIGO = :OLD_CODIGO");
  EXPECT_EQ(table.GetDeleteSQL(), "delete from CLIENTES where CODIGO = :OLD_CODIGO");
  EXPECT_TRUE(table.GetRefreshSQL().endsWith(" where CODIGO = :CODIGO"));
}

// A new record's empty columns take their defaults (the domain's or the column's); typed values
// are stored whole.
TEST_F(GeneratedStatements, ANewRecordsEmptyColumnsTakeTheirDefaults) {
  // In the first case, an empty ESTADO takes the domain default 'N', NOTA and CANTIDAD take their
  // column defaults, and LIBRE has none, so it stays null. In the second, a value of 0 for
  // CANTIDAD is kept, so zero is not taken as empty, and NOTA fills all 40 characters.
  TIBFBTable table(&db, "CON_DEFECTO");
  const QString insert = table.GetInsertSQL();
  const QString nota40 = QString(40, QLatin1Char('x'));
  struct Case {
    QVariantList values;  // ID, ESTADO, NOTA, CANTIDAD, LIBRE
    QString row;
  } cases[] = {
      {{1, QVariant(), QVariant(), QVariant(), QVariant()}, "1|N|sin nota|7|null"},
      {{2, "S", nota40, 0, "libre"}, "2|S|" + nota40 + "|0|libre"},
  };
  for (const Case& c : cases) Exec(insert, c.values);
  EXPECT_EQ(Rows("select ID, ESTADO, NOTA, CANTIDAD, LIBRE from CON_DEFECTO order by ID"),
            QStringList({cases[0].row, cases[1].row}));
}

// SIN_CLAVE has no primary key. Update-or-insert falls back to a plain insert, and all four
// key-based statements come out empty.
TEST_F(GeneratedStatements, TablesWithoutKeyOrWithOnlyKeyColumns) {
  TIBFBTable sinClave(&db, "SIN_CLAVE");
  EXPECT_EQ(sinClave.GenUpdateOrInsertSQL(), "insert into SIN_CLAVE (A, B) values (:A, :B)");
  EXPECT_EQ(sinClave.GetInsertSQL() + sinClave.GetModifySQL() + sinClave.GetDeleteSQL() + sinClave.GetRefreshSQL(), "");
  Exec(sinClave.GenUpdateOrInsertSQL(), {1, "uno"});
  EXPECT_EQ(Rows(sinClave.GenSelectSQL()), QStringList({"1|uno"}));

  // SOLO_CLAVE has nothing outside its key, so modify is empty while insert, refresh and delete
  // still work. Rows sets no parameters, so :ID in the refresh text is replaced by the literal 5.
  TIBFBTable soloClave(&db, "SOLO_CLAVE");
  EXPECT_EQ(soloClave.GetModifySQL(), "");
  Exec(soloClave.GetInsertSQL(), {5});
  EXPECT_EQ(Rows(soloClave.GetRefreshSQL().replace(":ID", "5")), QStringList({"5"}));
  Exec(soloClave.GetDeleteSQL(), {5});
  EXPECT_TRUE(Rows(soloClave.GenSelectSQL()).isEmpty());

  // An unknown name yields no columns. Select keeps its frame around an empty column list; insert
  // comes out empty.
  TIBFBTable none(&db, "NO_EXISTE");
  EXPECT_EQ(none.GenSelectSQL(), "select  from NO_EXISTE");
  EXPECT_EQ(none.GenInsertOnlySQL(), "");
}

// For a procedure, the columns come from its outputs and the placeholders from its inputs, in
// declared order. P_EJECUTAR has no outputs, so only its execute form is usable.
TEST_F(GeneratedStatements, ProcedureStatementsRun) {
  TIBFBTable seleccion(&db, "P_SELECCION");
  EXPECT_EQ(seleccion.GenSelectSQL(), "select X, Y from P_SELECCION(:A, :B)");
  EXPECT_EQ(seleccion.GenExecProcSQL(), "execute procedure P_SELECCION :A, :B");
  TIBQuery query;
  query.SetDatabase(&db);
  query.SetTransaction(&tr);
  query.SetSQL({seleccion.GenSelectSQL()});
  query.ParamByName("A")->SetAsInteger(7);
  query.ParamByName("B")->SetAsString("siete");
  query.Open();
  EXPECT_EQ(query.FieldByName("X")->AsInteger(), 7);
  EXPECT_EQ(query.FieldByName("Y")->AsString(), "siete");

  TIBFBTable ejecutar(&db, "P_EJECUTAR");
  EXPECT_EQ(ejecutar.GenSelectSQL(), "select  from P_EJECUTAR(:A, :B)");
  Exec(ejecutar.GenExecProcSQL(), {8, "ocho"});
  EXPECT_EQ(Rows("select A, B from SIN_CLAVE where A = 8"), QStringList({"8|ocho"}));
}

// Both runs hit key (1, "A"), so one row remains, holding "Ana Belén" and 12.5.
TEST_F(GeneratedStatements, DataEntryDatasetPostsThroughTheStatements) {
  TIBFBTable table(&db, "CLIENTES");
  Exec(table.GenUpdateOrInsertSQL(), {1, "A", "Ana", 10});
  Exec(table.GenUpdateOrInsertSQL(), {1, "A", "Ana Belén", 12.5});  // updates the same key

  TIBDataSet ds;
  Bind(ds, table, "COD_EMPRESA, CODIGO");
  ds.Open();
  ds.Append();
  ds.FieldByName("COD_EMPRESA")->SetAsInteger(1);
  ds.FieldByName("CODIGO")->SetAsString("B");
  ds.FieldByName("NOMBRE")->SetAsString("Bea");
  ds.FieldByName("IMPORTE")->SetAsString("3");
  ds.Post();
  // TOTAL is IMPORTE * 2 on the server: 3 * 2 = 6, present only because the refresh statement ran
  // after the insert.
  EXPECT_EQ(ds.FieldByName("TOTAL")->AsInteger(), 6);  // read back by the refresh statement
  ds.First();
  // First lands on "A" because of the order by; the post sends the modify statement keyed on the
  // old values, and TOTAL becomes 4 * 2 = 8.
  ds.Edit();
  ds.FieldByName("NOMBRE")->SetAsString("Carla");
  ds.FieldByName("IMPORTE")->SetAsString("4");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("TOTAL")->AsInteger(), 8);
  EXPECT_EQ(Rows("select COD_EMPRESA, CODIGO, NOMBRE, IMPORTE from CLIENTES order by CODIGO"),
            QStringList({"1|A|Carla|4", "1|B|Bea|3"}));
  // Delete removes the current row, "A", leaving "B".
  ds.Delete();
  EXPECT_EQ(Rows("select CODIGO from CLIENTES"), QStringList({"B"}));

  // The data-entry insert writes every value of the new record at once.
  Exec(table.GetInsertSQL(), {2, "K", "Kiko", 5});
  // The insert takes the key plus NOMBRE and IMPORTE; the server computes TOTAL as 5 * 2 = 10.
  EXPECT_EQ(Rows("select NOMBRE, TOTAL from CLIENTES where COD_EMPRESA = 2"), QStringList({"Kiko|10"}));
}

// Names that are not plain upper-case identifiers are double-quoted, while COMPUTADO stays bare.
// For a quoted old key, the OLD_ prefix goes inside the quotes.
TEST_F(GeneratedStatements, NamesThatNeedQuotes) {
  TIBFBTable mixta(&db, "Mixta");
  EXPECT_EQ(mixta.GenSelectSQL(), "select \"Id\", \"Nombre Libre\", COMPUTADO from \"Mixta\"");
  EXPECT_EQ(mixta.GetModifySQL(), "update \"Mixta\" set " + CRLF + CRLF + "\"Nombre Libre\" = :\"Nombre Libre\"" +
                                      CRLF + " where \"Id\" = :\"OLD_Id\"");
  TIBDataSet ds;
  Bind(ds, mixta, "\"Id\"");
  ds.Open();
  ds.Append();
  ds.FieldByName("Id")->SetAsInteger(1);
  ds.FieldByName("Nombre Libre")->SetAsString("uno");
  ds.Post();
  // COMPUTADO is "Id" + 1 = 2, read back after the post.
  EXPECT_EQ(ds.FieldByName("COMPUTADO")->AsInteger(), 2);
  ds.Edit();
  ds.FieldByName("Nombre Libre")->SetAsString("otro");
  ds.Post();
  EXPECT_EQ(Rows("select \"Id\", \"Nombre Libre\" from \"Mixta\""), QStringList({"1|otro"}));
  ds.Delete();
  EXPECT_TRUE(Rows("select * from \"Mixta\"").isEmpty());

  // Embedded double quotes are doubled.
  TIBFBTable citas(&db, "Cita\"s");
  EXPECT_EQ(citas.GenSelectSQL(), "select ID, \"Tex\"\"to\" from \"Cita\"\"s\"");
  // An empty only-list leaves just the key ID in the insert, so it takes one value and "Tex""to"
  // stays null.
  TStringList soloClave;
  Exec(citas.GetInsertSQL(&soloClave), {3});
  EXPECT_EQ(Rows(citas.GenSelectSQL()), QStringList({"3|null"}));
  Exec(citas.GetDeleteSQL(), {3});
  EXPECT_TRUE(Rows(citas.GenSelectSQL()).isEmpty());
}

}  // namespace
}  // namespace ov::test
