// Lookup key columns and description statements, read from a real catalogue and run.
#include "dbservices/keldblookup.h"

#include "../firebird/fbtestfixture.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldbparse.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "firebird/ibtable.h"
#include "platform/fields.h"
#include "test_trace_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::test {
namespace {

// FACTURAS has three foreign keys: two start at COD_EMPRESA and one points back to FACTURAS.
// "Mixta" has a mixed-case name and key. CLAVE_DE_CAMBIANTE drops CAMBIANTE and recreates it,
// keyed on the column passed, through execute statement. CLAVE_DE_CAMBIANTE_SEL calls it from a
// selectable procedure. NADA does nothing. "Pedido Mixto" refers to CLIENTES's primary key through
// a quoted column.
const char* const kLookupSchema = R"(
create table EMPRESAS (COD_EMPRESA integer not null primary key, NOMBRE varchar(40));
create table CLIENTES (
  COD_EMPRESA integer not null, CODIGO varchar(10) not null, NOMBRE varchar(60), COD_ALT varchar(10),
  constraint PK_CLIENTES primary key (COD_EMPRESA, CODIGO));
create table FACTURAS (
  ID integer not null primary key, COD_EMPRESA integer, COD_CLIENTE varchar(10), ID_ORIGEN integer,
  constraint FK_FACTURAS_CLIENTES foreign key (COD_EMPRESA, COD_CLIENTE) references CLIENTES (COD_EMPRESA, CODIGO),
  constraint FK_FACTURAS_EMPRESAS foreign key (COD_EMPRESA) references EMPRESAS,
  constraint FK_FACTURAS_ORIGEN foreign key (ID_ORIGEN) references FACTURAS (ID));
create table "Mixta" ("Clave" integer not null primary key);
create table CAMBIANTE (ID integer not null primary key, OTRA integer not null);
set term ^;
create procedure CLAVE_DE_CAMBIANTE (P_CLAVE varchar(10)) as begin
  execute statement 'drop table CAMBIANTE';
  execute statement 'create table CAMBIANTE (ID integer not null, OTRA integer not null, primary key (' || P_CLAVE || '))';
end^
create procedure CLAVE_DE_CAMBIANTE_SEL (P_CLAVE varchar(10)) returns (HECHO integer) as begin
  execute procedure CLAVE_DE_CAMBIANTE :P_CLAVE;
  HECHO = 1;
  suspend;
end^
create procedure NADA as begin end^
set term ;^
create table "Pedido Mixto" (COD_EMPRESA integer, "Cliente" varchar(10),
  constraint FK_MIXTO foreign key (COD_EMPRESA, "Cliente") references CLIENTES);
commit;
insert into "Mixta" values (4);
insert into EMPRESAS values (1, 'Primera');
insert into EMPRESAS values (2, 'Segunda');
insert into CLIENTES values (1, 'C1', 'Ana', 'X1');
insert into CLIENTES values (2, 'C1', 'Berta', 'X2');
insert into FACTURAS values (10, 2, 'C1', null);
insert into FACTURAS values (11, 2, 'C1', 10);
commit;
)";

// trace gathers the logged text that the tests search for messages.
class Lookups : public DatabaseFixture {
 protected:
  static void SetUpTestSuite() { CreateDatabase("keldblookup", kLookupSchema); }
  void SetUp() override { Attach(false); }

  struct Sel {
    QString result, tabla, datos, excluir;
  };
  // PrimerCampoSel changes its tabla, datos and excluir arguments; for example, CLIENTES:1 becomes
  // tabla CLIENTES with datos 1. The helper therefore hands back all three beside the result.
  Sel PrimerCampo(QString tabla, const QString& sql, QString datos = {}, QString excluir = {}) {
    const QString result = PrimerCampoSel(&tr, tabla, sql, datos, excluir);
    return {result, tabla, datos, excluir};
  }

  // Runs a description statement with its parameters set by name.
  QString Describe(const QString& sql, const QVariantMap& params) {
    TIBQuery query;
    query.SetDatabase(&db);
    query.SetTransaction(&tr);
    query.SetSQL({sql});
    for (auto it = params.begin(); it != params.end(); ++it) query.ParamByName(it.key())->SetValue(it.value());
    query.Open();
    // The description is the first column of the first row.
    return query.Fields()[0]->AsString();
  }

  TraceFile trace;
};

TEST_F(Lookups, KeyColumnOfALookupTable) {
  struct Case {
    const char *tabla, *sql, *datos, *excluir;
    Sel expected;
  };
  // With no statement, the result is the first primary key column not in excluir. Excluding
  // COD_EMPRESA gives CODIGO, while a lower-case cod_empresa excludes nothing. CLIENTES:1 splits
  // into CLIENTES and datos 1, and COD_EMPRESA, the column that value fills, is put in excluir.
  // With two values, 1;C1, the result and excluir stay empty. A quoted key comes back quoted, and
  // an unknown table gives nothing.
  const Case cases[] = {
      {"CLIENTES", "", "", "COD_EMPRESA", {"CODIGO", "CLIENTES", "", "COD_EMPRESA"}},
      {"CLIENTES", "", "", "", {"COD_EMPRESA", "CLIENTES", "", ""}},
      {"CLIENTES", "", "", "cod_empresa", {"COD_EMPRESA", "CLIENTES", "", "cod_empresa"}},
      {"CLIENTES:1", "", "", "", {"CODIGO", "CLIENTES", "1", "COD_EMPRESA"}},
      {"CLIENTES:1;C1", "", "", "", {"", "CLIENTES", "1;C1", ""}},
      {"Mixta", "", "", "", {"\"Clave\"", "Mixta", "", ""}},
      {"NO_EXISTE", "", "", "", {"", "NO_EXISTE", "", ""}},
      {"CLIENTES", "select nombre, codigo from clientes", "", "", {"NOMBRE", "CLIENTES", "", ""}},
      {"", "select codigo, nombre from t", "", "", {"CODIGO", "", "", ""}},
      {"", "select codigo from t", "", "", {"CODIGO", "", "", ""}},
      {"", "select * from t", "", "", {"", "", "", ""}},
      {"", "select codigo as c from t", "", "", {"", "", "", ""}},
      {"", "select \"Codigo\", nombre from t", "", "", {"\"Codigo\"", "", "", ""}},
      {"", "update t set a = 1", "", "", {"", "", "", ""}},
  };
  // With a statement, its first selected column is taken upper-cased, even over CLIENTES's key.
  // select *, an aliased column and a non-select statement give nothing, and a quoted column keeps
  // its quotes.
  for (const Case& c : cases) {
    const Sel got = PrimerCampo(c.tabla, c.sql, c.datos, c.excluir);
    EXPECT_EQ(got.result, c.expected.result) << c.tabla << " " << c.sql;
    EXPECT_EQ(got.tabla, c.expected.tabla) << c.tabla;
    EXPECT_EQ(got.datos, c.expected.datos) << c.tabla;
    EXPECT_EQ(got.excluir, c.expected.excluir) << c.tabla;
  }
  EXPECT_FALSE(tr.Active());  // started for the reads and made inactive again
}

TEST_F(Lookups, FixedValuesTogetherWithDatosAreRefused) {
  // A fixed value in CLIENTES:1 together with datos 2 is refused. The result stays empty, tabla is
  // left unsplit, and the conflict is logged.
  const Sel got = PrimerCampo("CLIENTES:1", "select codigo, nombre from clientes", "2");
  EXPECT_EQ(got.result, "");
  EXPECT_EQ(got.tabla, "CLIENTES:1");
  EXPECT_TRUE(
      trace.Text().contains("OjearTabla (CLIENTES:1) tiene campos añadidos y al mismo tiempo está rellenado "
                            "ojearDatos (2) o ojearExcluir ()."));
}

TEST_F(Lookups, ErrorsAreLoggedAndKeepTheResult) {
  // Started by the test beforehand, to check that the call leaves it active.
  tr.StartTransaction();
  // The unclosed quote makes tokenizing the statement throw. The error is logged, and the result
  // is still CODIGO, as for the table alone with COD_EMPRESA excluded.
  const Sel got = PrimerCampo("CLIENTES", "select \"codigo, nombre from clientes", "", "COD_EMPRESA");
  EXPECT_EQ(got.result, "CODIGO");
  EXPECT_TRUE(trace.Text().contains("Excepción en PrimerCampoSel: TokenizeStr exception: "));
  EXPECT_TRUE(tr.Active());  // a transaction active before stays active
}

TEST_F(Lookups, DescriptionThroughAForeignKey) {
  // COD_CLIENTE lies in FK_FACTURAS_CLIENTES, so the statement reads CLIENTES. It matches every
  // column of that key, each bound to a parameter named after the FACTURAS column in the same
  // position.
  const QString clientes = BuildOjearDescSQL(&tr, "FACTURAS", "COD_CLIENTE", "", "", "NOMBRE");
  EXPECT_EQ(clientes, "select max(NOMBRE) from CLIENTES where COD_EMPRESA = :COD_EMPRESA and CODIGO = :COD_CLIENTE");
  EXPECT_FALSE(tr.Active());
  // Company 2's C1 is Berta, not company 1's Ana.
  EXPECT_EQ(Describe(clientes, {{"COD_EMPRESA", 2}, {"COD_CLIENTE", "C1"}}), "Berta");

  // Of the two keys through COD_EMPRESA, the one that ends in it.
  const QString empresas = BuildOjearDescSQL(&tr, "FACTURAS", "COD_EMPRESA", "", "", "NOMBRE");
  EXPECT_EQ(empresas, "select max(NOMBRE) from EMPRESAS where COD_EMPRESA = :COD_EMPRESA");
  EXPECT_EQ(Describe(empresas, {{"COD_EMPRESA", 1}}), "Primera");

  // The self reference gives a statement on FACTURAS itself. The description may be any expression
  // and is placed whole inside max(); row 10 gives C1/10.
  const QString origen = BuildOjearDescSQL(&tr, "FACTURAS", "ID_ORIGEN", "", "", "COD_CLIENTE || '/' || ID");
  EXPECT_EQ(origen, "select max(COD_CLIENTE || '/' || ID) from FACTURAS where ID = :ID_ORIGEN");
  EXPECT_EQ(Describe(origen, {{"ID_ORIGEN", 10}}), "C1/10");

  // ID is in no foreign key of FACTURAS and no lookup table is named, so there is no statement.
  EXPECT_EQ(BuildOjearDescSQL(&tr, "FACTURAS", "ID", "", "", "NOMBRE"), "");
}

TEST_F(Lookups, DescriptionStatementsQuoteNamesThatNeedIt) {
  // Only the mixed-case "Cliente" is quoted in its marker. FK_MIXTO names no referenced columns,
  // so CLIENTES's primary key columns are matched.
  const QString mixto = BuildOjearDescSQL(&tr, "Pedido Mixto", "Cliente", "", "", "NOMBRE");
  EXPECT_EQ(mixto, "select max(NOMBRE) from CLIENTES where COD_EMPRESA = :COD_EMPRESA and CODIGO = :\"Cliente\"");
  EXPECT_EQ(Describe(mixto, {{"COD_EMPRESA", 1}, {"Cliente", "C1"}}), "Ana");

  // Naming the lookup table "Mixta" makes both it and its key quoted. F becomes the marker, and
  // the quoted description is used as given.
  const QString mixta = BuildOjearDescSQL(&tr, "X", "F", "Mixta", "", "\"Clave\"");
  EXPECT_EQ(mixta, "select max(\"Clave\") from \"Mixta\" where \"Clave\" = :F");
  EXPECT_EQ(Describe(mixta, {{"F", 4}}), "4");
}

TEST_F(Lookups, DescriptionThroughALookupTable) {
  const QString sql = "select codigo, nombre from clientes where cod_empresa=:empresa";
  // The column matched is the statement's first column, upper-cased, and the statement's
  // cod_empresa=:empresa condition follows with its parameter kept.
  const QString plain = BuildOjearDescSQL(&tr, "FACTURAS", "CLI", "CLIENTES", sql, "NOMBRE");
  EXPECT_EQ(plain, "select max(NOMBRE) from CLIENTES where CODIGO = :CLI and cod_empresa=:empresa");
  EXPECT_EQ(Describe(plain, {{"CLI", "C1"}, {"empresa", 1}}), "Ana");

  // In NOMBRE|COD_ALT, NOMBRE is the description and COD_ALT is the column matched instead of
  // CODIGO; X2 is Berta's.
  const QString alternative = BuildOjearDescSQL(&tr, "FACTURAS", "CLI", "CLIENTES", sql, "NOMBRE|COD_ALT");
  EXPECT_EQ(alternative, "select max(NOMBRE) from CLIENTES where COD_ALT = :CLI and cod_empresa=:empresa");
  EXPECT_EQ(Describe(alternative, {{"CLI", "X2"}, {"empresa", 2}}), "Berta");

  struct Case {
    const char *ojearSQL, *expected;
  };
  // Only a cod_empresa= condition with no blank before the equal sign is carried over, and only up
  // to the next and. cod_empresa = 3 and a bare cod_empresa are dropped, as is everything when the
  // statement is empty or has no where.
  const Case cases[] = {
      {"", "select max(NOMBRE) from CLIENTES where CODIGO = :CLI"},
      {"select codigo from clientes", "select max(NOMBRE) from CLIENTES where CODIGO = :CLI"},
      {"select codigo from clientes where activo = 'S' and cod_empresa = 3",  // "=" not next to the name
       "select max(NOMBRE) from CLIENTES where CODIGO = :CLI"},
      {"select codigo from clientes where cod_empresa=1 and codigo <> ''",
       "select max(NOMBRE) from CLIENTES where CODIGO = :CLI and cod_empresa=1"},
      {"select codigo from clientes where x=1 and cod_empresa", "select max(NOMBRE) from CLIENTES where CODIGO = :CLI"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BuildOjearDescSQL(&tr, "FACTURAS", "CLI", "CLIENTES", c.ojearSQL, "NOMBRE"), c.expected) << c.ojearSQL;
  // Only CLI is bound, since the fixed company value is written in the text.
  EXPECT_EQ(Describe("select max(NOMBRE) from CLIENTES where CODIGO = :CLI and cod_empresa=1", {{"CLI", "C1"}}), "Ana");

  // Without a lookup table, and with no foreign key on CLI, nothing is built; an unknown lookup
  // table likewise gives nothing.
  EXPECT_EQ(BuildOjearDescSQL(&tr, "FACTURAS", "CLI", "", sql, "NOMBRE"), "");  // no table
  EXPECT_EQ(BuildOjearDescSQL(&tr, "FACTURAS", "CLI", "NO_EXISTE", "", "NOMBRE"), "");
}

// ---- The keys of every table, read at once ----

// The rows of a statement on the transaction, each row's columns trimmed.
std::vector<QStringList> Rows(TIBTransaction& tr, const QString& sql, const QString& table = {}) {
  TIBSQL statement;
  statement.SetDatabase(tr.DefaultDatabase());
  statement.SetTransaction(&tr);
  statement.SetSQL(sql);
  // A null table runs the statement unbound, as for the list of relations; otherwise the table
  // fills the first parameter.
  if (!table.isNull()) statement.Params()->Vars(0)->SetAsString(table);
  std::vector<QStringList> rows;
  for (statement.ExecQuery(); !statement.Eof(); statement.Next()) {
    QStringList row;
    // Trimmed because Firebird stores catalogue names padded with blanks.
    for (int i = 0; i < statement.Current()->Count(); ++i) row << statement.Fields(i)->AsString().trimmed();
    rows.push_back(row);
  }
  return rows;
}

// A table's keys as statements of that table alone read them.
const char* const kTablePrimaryKey =
    "select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = "
    "b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :TABLA order by "
    "a.RDB$FIELD_POSITION";
// %1 picks the side filtered on the table: relc gives the keys the table holds and relc2 the keys
// referring to it. The seven columns are constraint, index, column, position, referenced table,
// referenced column and owning table, in index and position order.
const char* const kTableForeignKeys =
    "select relc.rdb$constraint_name, relc.rdb$index_name, ise.rdb$field_name, ise.rdb$field_position, "
    "relc2.rdb$relation_name, ise2.rdb$field_name, relc.rdb$relation_name from rdb$index_segments ise join "
    "rdb$relation_constraints relc on relc.rdb$index_name = ise.rdb$index_name join rdb$ref_constraints rec on "
    "rec.rdb$constraint_name = relc.rdb$constraint_name join rdb$relation_constraints relc2 on "
    "relc2.rdb$constraint_name = rec.rdb$const_name_uq join rdb$index_segments ise2 on relc2.rdb$index_name = "
    "ise2.rdb$index_name and ise2.rdb$field_position = ise.rdb$field_position where %1.rdb$relation_name = :TABLA "
    "order by relc.rdb$index_name, ise.rdb$field_position";

QStringList Columns(const std::vector<QStringList>& rows) {
  QStringList columns;
  for (const QStringList& row : rows) columns << row[0];
  return columns;
}

// Lays each segment out in the column order of kTableForeignKeys, position as a number, so both
// lists compare directly.
std::vector<QStringList> Segments(const std::vector<TSegmentoClaveAjena>& segments) {
  std::vector<QStringList> rows;
  for (const TSegmentoClaveAjena& s : segments)
    rows.push_back({s.Restriccion, s.Indice, s.Campo, QString::number(s.Posicion), s.TablaRef, s.CampoRef, s.Tabla});
  return rows;
}

// Every table and view of the demo database, the catalogue's own included: the keys read at once
// for all of them are those each table's own statements read.
TEST(CatalogueKeys, EveryDemoTableAsItsOwnStatementsReadIt) {
  auto database = TestDatabase::Create("catalogue_keys", {.contents = DatabaseContents::Demo});
  const auto db = OpenDatabase(*database);
  TIBTransaction tr;
  tr.SetDefaultDatabase(db.get());
  tr.StartTransaction();
  const QStringList tables = Columns(Rows(tr, "select RDB$RELATION_NAME from RDB$RELATIONS"));
  // More than 100 relations shows that the catalogue's own tables are in the list.
  ASSERT_GT(tables.size(), 100);
  int keys = 0;
  for (const QString& table : tables) {
    SCOPED_TRACE(table.toStdString());
    EXPECT_EQ(ClavePrimaria(&tr, table), Columns(Rows(tr, kTablePrimaryKey, table)));
    // The keys the table holds; the true call below is compared with the keys referring to it.
    const auto own = Rows(tr, QString::fromLatin1(kTableForeignKeys).arg("relc"), table);
    EXPECT_EQ(Segments(ClavesAjenasDe(&tr, table, false)), own);
    EXPECT_EQ(Segments(ClavesAjenasDe(&tr, table, true)),
              Rows(tr, QString::fromLatin1(kTableForeignKeys).arg("relc2"), table));
    keys += int(own.size());
  }
  // Over 40 held foreign key segments across all tables shows that the comparison covered real
  // keys.
  EXPECT_GT(keys, 40);
}

// Another workstation creates a table after this connection read every key: its keys and computed
// columns are read for it alone.
TEST_F(Lookups, ATableCreatedSinceIsReadAlone) {
  ASSERT_EQ(ClavePrimaria(&tr, "CLIENTES"), QStringList({"COD_EMPRESA", "CODIGO"}));
  // FACTURAS holds four segments: two for FK_FACTURAS_CLIENTES and one each for the other two
  // keys.
  ASSERT_EQ(ClavesAjenasDe(&tr, "FACTURAS", false).size(), 4u);
  {
    TIBQuery clientes;
    clientes.SetDatabase(&db);
    clientes.SetTransaction(&tr);
    clientes.SetSQL({"select * from CLIENTES"});
    clientes.Open();
  }
  // A second attachment stands for the other workstation. It commits NUEVA retaining the
  // transaction, then creates NUEVA_HIJA, which refers to NUEVA.
  const auto other = OpenDatabase(*database_);
  TIBTransaction ddl;
  ddl.SetDefaultDatabase(other.get());
  ddl.StartTransaction();
  ExecSQL(ddl,
          "create table NUEVA (ID integer not null primary key, COD_EMPRESA integer references EMPRESAS, "
          "DOBLE computed by (ID * 2), LIBRE integer)");
  ddl.CommitRetaining();
  ExecSQL(ddl, "create table NUEVA_HIJA (ID integer references NUEVA)");
  ddl.Commit();

  // Read on this connection after the other one committed, NUEVA's key and its foreign key to
  // EMPRESAS are found.
  EXPECT_EQ(ClavePrimaria(&tr, "NUEVA"), QStringList({"ID"}));
  const std::vector<TSegmentoClaveAjena> keys = ClavesAjenasDe(&tr, "NUEVA", false);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Campo, "COD_EMPRESA");
  EXPECT_EQ(keys[0].TablaRef, "EMPRESAS");
  // NUEVA_HIJA, made after the retaining commit, is found too.
  EXPECT_EQ(ClavesAjenasDe(&tr, "NUEVA_HIJA", false).size(), 1u);
  EXPECT_EQ(BuildOjearDescSQL(&tr, "NUEVA", "COD_EMPRESA", "", "", "NOMBRE"),
            "select max(NOMBRE) from EMPRESAS where COD_EMPRESA = :COD_EMPRESA");

  TIBQuery nueva;
  nueva.SetDatabase(&db);
  nueva.SetTransaction(&tr);
  nueva.SetSQL({"select ID, DOBLE, LIBRE from NUEVA"});
  nueva.Open();
  // DOBLE, defined by computed by, is flagged as an internal calculated field; LIBRE is not.
  EXPECT_TRUE(nueva.FieldDefs().Find("DOBLE")->InternalCalcField());
  EXPECT_FALSE(nueva.FieldDefs().Find("LIBRE")->InternalCalcField());
}

// What the catalogue showed inside a transaction whose definitions were then undone is not kept:
// the table it created is gone, and so is its key; also when a block made it.
TEST_F(Lookups, WhatARolledBackDefinitionShowedIsNotKept) {
  // The same table is created directly, through an execute block, and through an execute block
  // written after a comment, in upper case and across a line break.
  for (const char* sql :
       {"create table DESHECHA (ID integer not null primary key)",
        "execute block as begin execute statement 'create table DESHECHA (ID integer not null primary key)'; end",
        "/* hecha por un bloque */ EXECUTE\nBLOCK as begin execute statement "
        "'create table DESHECHA (ID integer not null primary key)'; end"}) {
    SCOPED_TRACE(sql);
    ASSERT_FALSE(ExisteTabla(&tr, "DESHECHA"));
    tr.StartTransaction();
    Exec(QString::fromUtf8(sql));
    // Inside the transaction the new table and its key are both seen before the rollback.
    ASSERT_TRUE(ExisteTabla(&tr, "DESHECHA"));
    ASSERT_EQ(ClavePrimaria(&tr, "DESHECHA"), QStringList({"ID"}));
    tr.Rollback();
    EXPECT_FALSE(ExisteTabla(&tr, "DESHECHA"));
    EXPECT_TRUE(ClavePrimaria(&tr, "DESHECHA").isEmpty());
  }
}

// A statement the user typed may call a procedure that defines through execute statement, itself
// or through what it calls: what the catalogue showed before and meanwhile is read again after it,
// whether the change is then undone or committed.
TEST_F(Lookups, WhatATypedProcedureCallDefinedIsReadAgain) {
  // One form executes the procedure and the other selects from a procedure that calls it, so the
  // definition happens one call further away.
  for (const char* llamada :
       {"execute procedure CLAVE_DE_CAMBIANTE '%1'", "select HECHO from CLAVE_DE_CAMBIANTE_SEL('%1')"}) {
    SCOPED_TRACE(llamada);
    ASSERT_EQ(ClavePrimaria(&tr, "CAMBIANTE"), QStringList({"ID"}));
    tr.StartTransaction();
    Exec(QString::fromLatin1(llamada).arg("OTRA"), true);
    // Inside the transaction the key already shows the column the call set.
    EXPECT_EQ(ClavePrimaria(&tr, "CAMBIANTE"), QStringList({"OTRA"}));
    tr.Rollback();
    EXPECT_EQ(ClavePrimaria(&tr, "CAMBIANTE"), QStringList({"ID"}));

    tr.StartTransaction();
    Exec(QString::fromLatin1(llamada).arg("OTRA"), true);
    tr.Commit();
    EXPECT_EQ(ClavePrimaria(&tr, "CAMBIANTE"), QStringList({"OTRA"}));
    tr.StartTransaction();
    Exec(QString::fromLatin1(llamada).arg("ID"), true);
    tr.Commit();
  }
}

// The program's own procedure calls run no definitions: the catalogue it read stays kept after them.
TEST_F(Lookups, TheProgramsOwnProcedureCallsKeepWhatWasRead) {
  for (const bool tecleada : {false, true}) {
    SCOPED_TRACE(tecleada);
    ASSERT_EQ(ClavePrimaria(&tr, "CLIENTES"), QStringList({"COD_EMPRESA", "CODIGO"}));
    tr.StartTransaction();
    Exec("execute procedure NADA", tecleada);
    tr.Commit();
    // Counts executed statements just before the key is read again.
    const quint64 antes = IBStatementCounts().Executed;
    EXPECT_EQ(ClavePrimaria(&tr, "CLIENTES"), QStringList({"COD_EMPRESA", "CODIGO"}));
    // Only after the typed call does reading the key run a statement; after the program's own call
    // it is answered from what was read before.
    EXPECT_EQ(IBStatementCounts().Executed > antes, tecleada);
  }
}

// What this workstation asked for before another one created it is asked again at the next use:
// each reader of the catalogue finds it then.
class CreatedLater : public DatabaseFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("keldblookup_later", kLookupSchema, {.contents = DatabaseContents::Nothing, .server = true});
  }
  void SetUp() override { Attach(false); }
};

// Each reader asks about TARDIA or TARDIA_DOBLE in its own way. All must miss before the other
// attachment creates them and find them afterwards, on the same connection.
TEST_F(CreatedLater, WhatWasNotFoundIsAskedAgain) {
  const struct {
    const char* name;
    std::function<bool()> found;
  } readers[] = {
      {"table description", [this] { return TIBFBTable(&db, "TARDIA").Kind() == 1; }},
      {"primary key", [this] { return ClavePrimaria(&tr, "TARDIA") == QStringList({"ID"}); }},
      {"table dataset's catalogue",
       [this] {
         TIBTable tabla;
         tabla.SetDatabase(&db);
         tabla.SetTransaction(&tr);
         tabla.SetTableName("TARDIA");
         tabla.InitFieldDefs();
         tabla.UpdateIndexDefs();
         // Found means both columns, ID and COD_EMPRESA, are present and the primary index is on
         // ID.
         return tabla.FieldDefs().Count() == 2 && tabla.PrimaryIndexFields() == "ID";
       }},
      {"foreign keys", [this] { return ClavesAjenasDe(&tr, "TARDIA", false).size() == 1; }},
      {"the parser's columns",
       [this] {
         // The parser's catalogue is read inside its own started and committed transaction.
         tr.StartTransaction();
         const bool found = TIBParserCatalog(&tr).SelectableFields("TARDIA").contains("COD_EMPRESA");
         tr.Commit();
         return found;
       }},
      {"procedure parameters",
       [this] {
         QVariant out;
         try {
           ExecuteProcedure(&tr, "TARDIA_DOBLE", QVariantList{7}, false, out);
         } catch (const std::exception&) {  // no such procedure yet
           return false;
         }
         // B = A * 2 in TARDIA_DOBLE, so 7 must come back as 14.
         return out.toList().value(0).toInt() == 14;
       }},
  };
  for (const auto& r : readers) EXPECT_FALSE(r.found()) << r.name;
  const auto other = OpenDatabase(*database_);
  TIBTransaction ddl;
  ddl.SetDefaultDatabase(other.get());
  ddl.StartTransaction();
  ExecSQL(ddl, "create table TARDIA (ID integer not null primary key, COD_EMPRESA integer references EMPRESAS)");
  ExecSQL(ddl, "create procedure TARDIA_DOBLE (A integer) returns (B integer) as begin B = A * 2; end");
  ddl.Commit();
  // The same readers, asked again after the commit, must each find what they missed before.
  for (const auto& r : readers) EXPECT_TRUE(r.found()) << r.name;
}

}  // namespace
}  // namespace ov::test
