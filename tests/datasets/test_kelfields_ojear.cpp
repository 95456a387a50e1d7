// The lookups of the fields on a real database: the code list, the query with its parameters,
// the restricted table, and the description of a field's value.

#include "dictestdataset.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelibtable.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"

namespace ov::test {
namespace {

// Walks the dataset from First to Eof and collects the named field's text, so rows hidden by a
// filter are not collected.
QStringList Column(TDataSet& ds, const QString& name) {
  QStringList values;
  for (ds.First(); !ds.Eof(); ds.Next()) values << ds.FieldByName(name)->AsString();
  return values;
}

// Suite fixture creating the kelojear database. OJ_PROV has a composite key that OJ_CLI
// references. OJ_ESCRIBE inserts into OJ_LOG, so any write a lookup makes shows in the log's row
// count.
class KelOjearTest : public DictionarySuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("kelojear"), FixtureSQL() + QStringLiteral(R"(
create table OJ_PAIS (COD_PAIS varchar(4) not null primary key, NOMBRE varchar(40));
create table OJ_PROV (COD_PAIS varchar(4) not null, COD_PROV varchar(4) not null, NOMBRE varchar(40),
  primary key (COD_PAIS, COD_PROV));
create table OJ_TIPOS (TIPO integer not null primary key, NOMBRE varchar(40), COD_EMPRESA integer);
create table OJ_CLI (ID integer not null primary key, COD_EMPRESA integer, ESTADO varchar(4),
  COD_PAIS varchar(4) references OJ_PAIS, COD_PROV varchar(4), TIPO integer references OJ_TIPOS,
  foreign key (COD_PAIS, COD_PROV) references OJ_PROV);
insert into OJ_PAIS values ('ES', 'España');
insert into OJ_PAIS values ('FR', 'Francia');
insert into OJ_PROV values ('ES', 'M', 'Madrid');
insert into OJ_PROV values ('ES', 'B', 'Barcelona');
insert into OJ_PROV values ('FR', 'P', 'París');
insert into OJ_TIPOS values (1, 'Uno', 10);
insert into OJ_TIPOS values (2, 'Dos', 10);
insert into OJ_TIPOS values (3, 'Tres', 20);
insert into OJ_CLI values (1, 10, 'A', 'ES', 'M', 1);
insert into OJ_CLI values (2, 20, 'B', 'FR', 'P', 3);
create table OJ_LOG (N integer);
set term ^;
create procedure OJ_ESCRIBE returns (TIPO integer, NOMBRE varchar(40)) as
begin
  insert into OJ_LOG values (1);
  TIPO = 9;
  NOMBRE = 'Nueve';
  suspend;
end^
set term ;^
commit;
)"),
                   {.contents = DatabaseContents::Schema});
  }

  // The customers, in ID order, on a query of the system.
  std::unique_ptr<TKelIBQuery> Clientes() {
    auto query = std::make_unique<TKelIBQuery>();
    query->SetDatabase(&db);
    query->SetTransaction(&tr);
    // Ordered by ID, so the first record is ES/M, type 1, company 10, and Next reaches FR/P, type
    // 3, company 20.
    query->SetSQL({"select ID, COD_EMPRESA, ESTADO, COD_PAIS, COD_PROV, TIPO from OJ_CLI order by ID"});
    query->Open();
    return query;
  }

  template <class T>
  static T* Field(TDataSet& ds, const char* name) {
    // Fails the test if the dataset did not create the named field as the Kel class T.
    auto* field = dynamic_cast<T*>(ds.FieldByName(QString::fromLatin1(name)));
    EXPECT_NE(field, nullptr) << name;
    return field;
  }
};

TEST_F(KelOjearTest, ACodeListIsShownAndEditedBackIntoTheStatement) {
  auto clientes = Clientes();
  auto* estado = Field<TKelIBStringField>(*clientes, "ESTADO");
  // A line of code=description gives both columns, and a bare code, as in "C", gives an empty
  // description.
  estado->SetOjearSQL({"A=Alta", "B=Baja", "C"});
  TDataSet* ds = nullptr;
  TKelDataSource* source = nullptr;
  ASSERT_TRUE(estado->Ojear(ds, source));
  ASSERT_EQ(ds, estado->OjearLista());
  EXPECT_EQ(source, estado->OjearDataSource());
  EXPECT_EQ(source->DataSet(), ds);
  EXPECT_EQ(Column(*ds, "CODIGO"), (QStringList{"A", "B", "C"}));
  EXPECT_EQ(Column(*ds, "DESCRIPCION"), (QStringList{"Alta", "Baja", ""}));
  // The widths are the longest code (1) and the longest description (4, from "Alta" and "Baja").
  EXPECT_EQ(ds->FieldByName("CODIGO")->DisplayWidth(), 1);
  EXPECT_EQ(ds->FieldByName("DESCRIPCION")->DisplayWidth(), 4);
  EXPECT_EQ(S(ds->FieldByName("CODIGO")->DisplayLabel()), "Código");
  EXPECT_EQ(S(ds->FieldByName("DESCRIPCION")->DisplayLabel()), "Descripción");

  // A row appended to the list is written back into the field's lines as "D=Dudosa".
  ds->Append();
  ds->FieldByName("CODIGO")->SetAsString("D");
  ds->FieldByName("DESCRIPCION")->SetAsString("Dudosa");
  ds->Post();
  EXPECT_EQ(estado->OjearSQL(), (QStringList{"A=Alta", "B=Baja", "C", "D=Dudosa"}));

  // Rows a filter of the selection form hides are kept.
  source->AddFiltro("CODIGO", "D");
  // The filter hides A, B and C, yet the edit and delete below keep them in the lines.
  EXPECT_EQ(Column(*ds, "CODIGO"), QStringList{"D"});
  ds->First();
  ds->Edit();
  ds->FieldByName("DESCRIPCION")->SetAsString("Dudosa 2");
  ds->Post();
  EXPECT_EQ(estado->OjearSQL(), (QStringList{"A=Alta", "B=Baja", "C", "D=Dudosa 2"}));
  ds->Delete();
  EXPECT_EQ(estado->OjearSQL(), (QStringList{"A=Alta", "B=Baja", "C"}));

  // The next lookup refills the list and keeps the data source's filters.
  ASSERT_TRUE(estado->Ojear(ds, source));
  EXPECT_EQ(source->GetFiltro("CODIGO"), "D");
  source->BorrarFiltros();
  EXPECT_EQ(Column(*ds, "CODIGO"), (QStringList{"A", "B", "C"}));
}

TEST_F(KelOjearTest, AnIntegerFieldRunsItsLinesAsAQuery) {
  auto clientes = Clientes();
  auto* tipo = Field<TKelIntegerField>(*clientes, "TIPO");
  // Emptied so the statement runs instead of the table lookup the dictionary set from the foreign
  // key to OJ_TIPOS.
  tipo->SetOjearTabla(QString());
  tipo->SetOjearSQL({"select TIPO, NOMBRE from OJ_TIPOS", "order by TIPO"});
  TDataSet* ds = nullptr;
  TKelDataSource* source = nullptr;
  ASSERT_TRUE(tipo->Ojear(ds, source));
  EXPECT_EQ(ds, tipo->OjearQuery());
  EXPECT_EQ(Column(*ds, "NOMBRE"), (QStringList{"Uno", "Dos", "Tres"}));
  // The filter keeps Uno and Dos and hides Tres.
  source->AddFiltro("NOMBRE", "?o");
  EXPECT_EQ(Column(*ds, "NOMBRE"), (QStringList{"Uno", "Dos"}));
  ASSERT_TRUE(tipo->Ojear(ds, source));
  EXPECT_EQ(Column(*ds, "NOMBRE"), (QStringList{"Uno", "Dos"})) << "the filters survive the next lookup";
  // The new statement has no NOMBRE column, so the filter on it is removed.
  tipo->SetOjearSQL({"select 7 as TIPO from RDB$DATABASE"});
  ASSERT_TRUE(tipo->Ojear(ds, source));
  EXPECT_TRUE(source->Filtros().IsEmpty()) << "a filter the new statement cannot take is removed";
  EXPECT_EQ(Column(*ds, "TIPO"), QStringList{"7"});
}

// A lookup statement is stored where other users may write it: it must be one SELECT, and it
// runs in a transaction that cannot write.
TEST_F(KelOjearTest, ALookupStatementOnlyReads) {
  const QString refused = QStringLiteral("La consulta de búsqueda del campo TIPO no es una SELECT.");
  const struct {
    // Case outcomes: comments, a trailing semicolon and a WITH clause are accepted. EXECUTE BLOCK,
    // EXECUTE PROCEDURE, UPDATE and any second statement are refused, even an empty one after a
    // comment. A SELECT from the writing procedure passes the check and is refused by the server.
    QString sql, error;  // error: the message, or "*" for the server's refusal of a write
  } cases[] = {
      {"select TIPO, NOMBRE from OJ_TIPOS order by TIPO", ""},
      {"/* lista */ select TIPO, NOMBRE from OJ_TIPOS -- todas\n;", ""},
      {"with T as (select TIPO, NOMBRE from OJ_TIPOS) select * from T", ""},
      {"execute block returns (TIPO integer) as begin insert into OJ_LOG values (1); TIPO = 1; suspend; end", refused},
      {"execute procedure OJ_ESCRIBE", refused},
      {"update OJ_TIPOS set NOMBRE = 'x'", refused},
      {"select TIPO from OJ_TIPOS; delete from OJ_LOG", refused},
      {"select TIPO from OJ_TIPOS; /* fin */ ;", refused},
      {"select TIPO, NOMBRE from OJ_ESCRIBE", "*"},
  };
  auto clientes = Clientes();
  auto* tipo = Field<TKelIntegerField>(*clientes, "TIPO");
  tipo->SetOjearTabla(QString());
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.sql));
    tipo->SetOjearSQL({c.sql});
    TDataSet* ds = nullptr;
    TKelDataSource* source = nullptr;
    QString error;
    try {
      tipo->Ojear(ds, source);
      // Fetches every row, so the selectable procedure's body runs and meets the read-only
      // transaction.
      ds->Last();
    } catch (const std::exception& e) {
      error = QString::fromUtf8(e.what());
    }
    if (c.error == "*") {
      EXPECT_TRUE(error.contains("read-only transaction")) << S(error);
    } else {
      EXPECT_EQ(S(error), S(c.error));
      if (c.error.isEmpty()) {
        EXPECT_EQ(Column(*ds, "NOMBRE"), (QStringList{"Uno", "Dos", "Tres"}));
      }
    }
    TIBSQL cuenta;
    cuenta.SetDatabase(&db);
    cuenta.SetTransaction(&tr);
    // After every case the log must still be empty and the type names unchanged, whatever the
    // case's outcome.
    cuenta.SetSQL("select (select count(*) from OJ_LOG) || (select list(NOMBRE) from OJ_TIPOS) from RDB$DATABASE");
    cuenta.ExecQuery();
    EXPECT_EQ(S(cuenta.Fields(0)->AsString()), "0Uno,Dos,Tres");
  }
}

TEST_F(KelOjearTest, ParametersComeFromTheRecordTheFieldTheSimulationAndTheUser) {
  ov::test::AppHooksScope hooks;
  QStringList asked;
  // Records each prompt, then answers with a text holding a quote, which must reach the query
  // intact.
  AppHooks().InputQuery = [&](const QString& caption, const QString& prompt, QString& value) {
    asked << caption + u'/' + prompt + u'/' + value;
    value = QStringLiteral("o'x");
    return true;
  };
  SetVariable("SIMULACION", "");
  auto clientes = Clientes();
  auto* tipo = Field<TKelIntegerField>(*clientes, "TIPO");
  // Parameter sources: NOMBRE_CAMPO is the field's name, COD_EMPRESA comes from the current
  // record, SIMULACION comes from the variable, and X is asked of the user.
  tipo->SetOjearSQL({"select TIPO, cast(:NOMBRE_CAMPO as varchar(31)) as CAMPO, cast(:SIMULACION as integer) as SIM,",
                     "cast(:X as varchar(20)) as X from OJ_TIPOS where COD_EMPRESA = :COD_EMPRESA order by TIPO"});
  TDataSet* ds = nullptr;
  TKelDataSource* source = nullptr;
  ASSERT_TRUE(tipo->Ojear(ds, source));
  // Only X is asked: the other parameters are filled without the dialog.
  EXPECT_EQ(asked, QStringList{QString::fromUtf8("Introduzca parámetro/X/")});
  // Company 10 of the first record gives types 1 and 2, and empty SIMULACION gives 1.
  EXPECT_EQ(Column(*ds, "TIPO"), (QStringList{"1", "2"}));
  ds->First();
  EXPECT_EQ(ds->FieldByName("CAMPO")->AsString(), "TIPO");
  EXPECT_EQ(ds->FieldByName("SIM")->AsInteger(), 1);
  EXPECT_EQ(ds->FieldByName("X")->AsString(), "o'x");

  SetVariable("SIMULACION", "0");
  // The second record has company 20, giving type 3. SIMULACION "0" gives 0, and a cancelled
  // dialog gives an empty X.
  clientes->Next();
  AppHooks().InputQuery = [](const QString&, const QString&, QString&) { return false; };
  ASSERT_TRUE(tipo->Ojear(ds, source));
  EXPECT_EQ(Column(*ds, "TIPO"), QStringList{"3"});
  EXPECT_EQ(ds->FieldByName("SIM")->AsInteger(), 0);
  EXPECT_EQ(ds->FieldByName("X")->AsString(), "") << "a cancelled dialog gives the empty text";
  SetVariable("SIMULACION", "");
}

TEST_F(KelOjearTest, AnOptionsTextBecomesItsListOfParts) {
  auto clientes = Clientes();
  auto* estado = Field<TKelIBStringField>(*clientes, "ESTADO");
  estado->SetOjearTabla(QStringLiteral("OJ$OPCIONES"));
  estado->SetOjearTitulo(QStringLiteral("Estados"));
  // The one column's text is split at semicolons and line ends, and blanks around parts and empty
  // parts are dropped. The quotes and comment marks come back as data.
  estado->SetOjearSQL(
      {"select 'uno; dos''s' || ascii_char(10) || 'x'')) or 1=1 --;;tres' as OPCIONES_F6 from RDB$DATABASE"});
  TDataSet* ds = nullptr;
  TKelDataSource* source = nullptr;
  ASSERT_TRUE(estado->Ojear(ds, source));
  EXPECT_EQ(Column(*ds, "Opciones"), (QStringList{"uno", "dos's", "x')) or 1=1 --", "tres"}));
  source->AddFiltro("Opciones", "?s");
  EXPECT_EQ(Column(*ds, "Opciones"), (QStringList{"dos's", "tres"})) << "a filter on the aliased column";
  source->BorrarFiltros();
  auto* query = estado->OjearQuery();
  EXPECT_EQ(query->Titulo(), "Estados");
  // The $ of the table name becomes _ in the query's name, while ReadTableName keeps it.
  EXPECT_EQ(query->Name(), "OJ_OPCIONES");
  EXPECT_EQ(query->ReadTableName(), "OJ$OPCIONES");

  // The table lookup of the same field gets a name of its own; a table that does not exist
  // gives no lookup.
  estado->SetOjearSQL({});
  EXPECT_FALSE(estado->Ojear(ds, source));
  EXPECT_EQ(estado->OjearTable()->Name(), "OJ_OPCIONES_1");
  estado->SetOjearTabla(QStringLiteral("\"Mi tabla\""));
  EXPECT_FALSE(estado->Ojear(ds, source));
  // Quotes and the blank become underscores, giving _Mi_tabla_.
  EXPECT_EQ(estado->OjearTable()->Name(), "_Mi_tabla_");
}

TEST_F(KelOjearTest, ATableLookupIsRestrictedByTheCompositeKey) {
  auto clientes = Clientes();
  auto* prov = Field<TKelIBStringField>(*clientes, "COD_PROV");
  // Set by the dictionary from the foreign key (COD_PAIS, COD_PROV).
  EXPECT_EQ(prov->OjearTabla(), "OJ_PROV");
  EXPECT_EQ(prov->OjearExcluir(), "COD_PAIS");
  EXPECT_EQ(prov->OjearDatos(), "COD_PAIS");
  TDataSet* ds = nullptr;
  TKelDataSource* source = nullptr;
  // The table is restricted by the record's COD_PAIS, ES here, giving Barcelona and Madrid in key
  // order B, M.
  ASSERT_TRUE(prov->Ojear(ds, source));
  auto* table = prov->OjearTable();
  EXPECT_EQ(ds, table);
  EXPECT_EQ(table->NroExcluir(), 1);
  EXPECT_EQ(table->ExcluirCampos(), "COD_PAIS");
  EXPECT_EQ(table->ExcluirValores(), "ES");
  EXPECT_EQ(Column(*ds, "COD_PROV"), (QStringList{"B", "M"}));
  clientes->Next();
  // On the second record the country is FR, so only P remains.
  ASSERT_TRUE(prov->Ojear(ds, source));
  EXPECT_EQ(Column(*ds, "COD_PROV"), QStringList{"P"});
}

TEST_F(KelOjearTest, NoLookupOnADataSetOfAnotherClass) {
  // NewDataSet gives a dataset that is not a Kel query, so Ojear builds no list and leaves lookup
  // null.
  auto ds = NewDataSet(QStringLiteral("select ESTADO from OJ_CLI"));
  ds->Open();
  auto* estado = Field<TKelIBStringField>(*ds, "ESTADO");
  estado->SetOjearSQL({"A=Alta"});
  TDataSet* lookup = nullptr;
  TKelDataSource* source = nullptr;
  EXPECT_FALSE(estado->Ojear(lookup, source));
  EXPECT_EQ(lookup, nullptr);
  EXPECT_EQ(estado->OjearLista(), nullptr);
}

TEST_F(KelOjearTest, TheDescriptionStatementsValidity) {
  TKelIBStringField field;
  // Sequence: with no description column the statement counts as valid even after
  // SetDescSqlValida(false). Naming NOMBRE makes it invalid until a statement is set. Changing
  // OjearSQL or OjearTabla invalidates it again. Emptying the column makes it valid.
  EXPECT_TRUE(field.DescSqlValida());
  field.SetDescSqlValida(false);
  EXPECT_TRUE(field.DescSqlValida()) << "no description column named";
  field.SetOjearDescCampo("NOMBRE");
  EXPECT_FALSE(field.DescSqlValida());
  field.SetOjearDescSql({"select 1 from RDB$DATABASE"});
  EXPECT_TRUE(field.DescSqlValida());
  field.SetOjearSQL({"select X from T"});
  EXPECT_FALSE(field.DescSqlValida());
  // With no transaction, GetOjearDescSql builds nothing, so the statement stays invalid.
  EXPECT_TRUE(field.GetOjearDescSql().isEmpty()) << "no transaction: nothing is built";
  EXPECT_FALSE(field.DescSqlValida());
  field.SetOjearDescSql({"select 1 from RDB$DATABASE"});
  field.SetOjearTabla("T");
  EXPECT_FALSE(field.DescSqlValida());
  field.SetOjearDescCampo("");
  EXPECT_TRUE(field.DescSqlValida());
}

TEST_F(KelOjearTest, TheDescriptionIsBuiltFromTheCatalogueAndCachedPerValue) {
  auto clientes = Clientes();
  auto* pais = Field<TKelIBStringField>(*clientes, "COD_PAIS");
  pais->SetOjearTabla("OJ_PAIS");
  pais->SetOjearDescCampo("NOMBRE");
  // Built from the table, the description column and the key, as max(NOMBRE) over the row matching
  // the field's value.
  EXPECT_EQ(pais->GetOjearDescSql(), QStringList{"select max(NOMBRE) from OJ_PAIS where COD_PAIS = :COD_PAIS"});
  EXPECT_EQ(S(pais->GetDescripcion()), "España");
  Exec("update OJ_PAIS set NOMBRE = 'Reino de España' where COD_PAIS = 'ES'");
  // The update is not seen while the value stays ES. Moving to FR and back reads ES again, so ES
  // is no longer cached once FR was read.
  EXPECT_EQ(S(pais->GetDescripcion()), "España") << "the same value is not read again";
  clientes->Next();
  EXPECT_EQ(S(pais->GetDescripcion()), "Francia");
  clientes->First();
  EXPECT_EQ(S(pais->GetDescripcion()), "Reino de España");

  auto* tipo = Field<TKelIntegerField>(*clientes, "TIPO");
  tipo->SetOjearDescCampo("NOMBRE");
  // TIPO was given no OjearTabla here, yet the statement reads OJ_TIPOS, the table the dictionary
  // took from the foreign key.
  EXPECT_EQ(tipo->GetOjearDescSql(), QStringList{"select max(NOMBRE) from OJ_TIPOS where TIPO = :TIPO"});
}

}  // namespace
}  // namespace ov::test
