// The metadata model of tables, views and procedures read from a real catalogue with declared,
// self-referencing, dependent and virtual foreign keys.
#include "dbservices/ibfbtable.h"

#include "../firebird/fbtestfixture.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "platform/exceptions.h"
#include "test_trace_support.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// The fixture's tables: CLIENTES has a two-column key; FACTURAS references it and itself; LINEAS
// references FACTURAS and, virtually, ARTICULOS.
const char* const kMetadataSchema = R"(
create domain D_IMPORTE as numeric(15,2) check (value > 0 and VALUE < 1000000 /* values */);
create domain D_MATRIZ as integer[1:3, 0:1];
create domain D_STOCK as integer default 0 not null;
create table EMPRESAS (COD_EMPRESA integer not null primary key, NOMBRE varchar(40));
create table CLIENTES (
  COD_EMPRESA integer not null references EMPRESAS,
  CODIGO varchar(10) character set ISO8859_1 not null collate ISO8859_1,
  NOMBRE varchar(60) character set ISO8859_1 collate ES_ES,
  IMPORTE D_IMPORTE,
  TOTAL computed by (IMPORTE * 2),
  MATRIZ D_MATRIZ,
  NOTAS blob sub_type 1 segment size 80,
  ESTADO char(1) default 'A' not null,
  constraint PK_CLIENTES primary key (COD_EMPRESA, CODIGO));
create table FACTURAS (
  ID integer not null primary key,
  COD_EMPRESA integer,
  COD_CLIENTE varchar(10) character set ISO8859_1 collate ISO8859_1,
  ID_ORIGEN integer,
  constraint FK_FACTURAS_CLIENTES foreign key (COD_EMPRESA, COD_CLIENTE) references CLIENTES (COD_EMPRESA, CODIGO),
  constraint FK_FACTURAS_ORIGEN foreign key (ID_ORIGEN) references FACTURAS (ID));
create table ARTICULOS (CODIGO varchar(10) not null primary key, TIPO char(1), STOCK D_STOCK);
create table LINEAS (
  ID_FACTURA integer not null, LINEA integer not null, COD_ARTICULO varchar(10), CANTIDAD integer,
  constraint PK_LINEAS primary key (ID_FACTURA, LINEA),
  constraint FK_LINEAS_FACTURAS foreign key (ID_FACTURA) references FACTURAS (ID));
create view VW_CLIENTES as select COD_EMPRESA, CODIGO, NOMBRE from CLIENTES;
create table DEFECTOS (
  NINGUNO integer, NUMERO integer default 5, TEXTO varchar(10) default 'abc', NULO varchar(10) default null,
  MOMENTO timestamp default current_timestamp, QUIEN varchar(63) default user, DOMINIO D_STOCK,
  PROPIO D_STOCK default 7);
commit;
insert into Z_FKS_VIRTUALES values (1, 1, 'LINEAS', 'COD_ARTICULO', 'ARTICULOS', 'CODIGO', 'CANTIDAD > 0');
insert into Z_FKS_VIRTUALES values (2, 1, 'LINEAS', 'COD_ARTICULO', 'ARTICULOS', 'CODIGO', null);
insert into Z_FKS_VIRTUALES values (2, 2, 'LINEAS', 'NO_EXISTE', 'ARTICULOS', 'TIPO', null);
insert into Z_FKS_VIRTUALES values (3, 1, 'LINEAS', null, 'ARTICULOS', 'CODIGO', 'CANTIDAD > 0');
commit;
set term ^;
create procedure P_SELECCION (A integer, B varchar(10)) returns (X integer, Y varchar(10))
as begin x = a; y = b; suspend   ; end^
create procedure P_COMENTADO returns (X integer)
as begin x = 1; /* suspend; */ end^
create procedure P_DEFECTO (A integer, B varchar(10) = 'x')
as begin end^
create procedure P_EJECUTAR (A integer)
as begin -- suspend;
end^
set term ;^
commit;
)";

class MetadataModel : public DatabaseFixture {
 protected:
  // The schema is created once per suite with its contents only, and trace captures what the
  // metadata model reports.
  static void SetUpTestSuite() { CreateDatabase("ibfbtable", kMetadataSchema, {.contents = DatabaseContents::Schema}); }
  // Not connected: the tests connect it, or the metadata model does.
  void SetUp() override { SetLogin(db, *database_); }
  // Each pair reads local column=other column, for example COD_CLIENTE=CODIGO.
  static QStringList Pairs(const TIBFBFK* key) { return key->Pairs().ToQStringList(); }
  static QStringList FieldNames(const TIBFBTable& table) {
    QStringList names;
    // Field names come in catalogue order.
    for (int i = 0; i < table.FieldCount(); ++i) names << table.GetField(i)->Name;
    return names;
  }

  TraceFile trace;
};

TEST_F(MetadataModel, TableColumnsCarryTheirCatalogueDescription) {
  TIBFBTable table(&db, "CLIENTES");  // connects the database itself
  EXPECT_TRUE(db.Connected());
  // Kind is 1 for tables and views, 2 for procedures and 0 for a name that is not found, as the
  // tests below show.
  EXPECT_EQ(table.Kind(), 1);
  EXPECT_EQ(FieldNames(table),
            QStringList({"COD_EMPRESA", "CODIGO", "NOMBRE", "IMPORTE", "TOTAL", "MATRIZ", "NOTAS", "ESTADO"}));
  // Key columns come in their order in the key.
  EXPECT_EQ(table.PKFields().ToQStringList(), QStringList({"COD_EMPRESA", "CODIGO"}));
  EXPECT_EQ(table.ParamCount(), 0);

  // The description is owned by the table and points back to it.
  const TIBFBField* codigo = table.FieldByName("CODIGO");
  EXPECT_EQ(codigo->Table(), &table);
  EXPECT_EQ(codigo->FieldType, 37);
  EXPECT_EQ(codigo->FieldLength, 10);
  EXPECT_EQ(codigo->CharacterSet, "ISO8859_1");
  EXPECT_EQ(codigo->Collation, "ISO8859_1");
  EXPECT_TRUE(codigo->NotNull);
  // The column's own collation wins over its character set's.
  EXPECT_EQ(table.FieldByName("NOMBRE")->Collation, "ES_ES");  // the column's own collation

  const TIBFBField* importe = table.FieldByName("IMPORTE");
  EXPECT_EQ(importe->FieldSource, "D_IMPORTE");
  EXPECT_EQ(importe->FieldScale, -2);
  EXPECT_EQ(importe->FieldPrecision, 15);
  // The domain's check is given with each VALUE replaced by the column name, whatever its case and
  // even inside the comment, so values becomes IMPORTEs.
  EXPECT_EQ(importe->ValidationSource, "check (IMPORTE > 0 and IMPORTE < 1000000 /* IMPORTEs */)");
  EXPECT_FALSE(importe->NotNull);

  EXPECT_TRUE(table.FieldByName("TOTAL")->IsComputed());
  EXPECT_FALSE(importe->IsComputed());
  // Array bounds come as lower and upper per dimension, so [1:3, 0:1] gives 1, 3, 0, 1. A column
  // that is not an array has an empty vector.
  EXPECT_EQ(table.FieldByName("MATRIZ")->Dimensions, QVector<int>({1, 3, 0, 1}));
  EXPECT_TRUE(importe->Dimensions.isEmpty());
  EXPECT_EQ(table.FieldByName("NOTAS")->SegmentLength, 80);
  EXPECT_EQ(table.FieldByName("NOTAS")->FieldSubType, 1);
  EXPECT_EQ(table.FieldByName("ESTADO")->DefaultSource, "default 'A'");
  // Names are matched exactly, so lower case finds nothing.
  EXPECT_EQ(table.FieldByName("codigo"), nullptr);

  // Not null and default of the domain.
  TIBFBTable articulos(&db, "ARTICULOS");
  // STOCK takes its not null and its default from D_STOCK, though the column declares neither.
  EXPECT_TRUE(articulos.FieldByName("STOCK")->NotNull);
  EXPECT_EQ(articulos.FieldByName("STOCK")->DefaultSource, "default 0");
  EXPECT_FALSE(articulos.FieldByName("TIPO")->NotNull);
}

TEST_F(MetadataModel, DefaultsOfEveryKind) {
  TIBFBTable table(&db, "DEFECTOS");
  const std::pair<const char*, const char*> cases[] = {
      {"NINGUNO", ""},
      {"NUMERO", "default 5"},
      {"TEXTO", "default 'abc'"},
      {"NULO", "default null"},
      {"MOMENTO", "default current_timestamp"},
      {"QUIEN", "default user"},
      {"DOMINIO", "default 0"},  // the domain's
      {"PROPIO", "default 7"},   // the column's own, over the domain's
  };
  // No default gives an empty text. A column without its own default takes the domain's, and its
  // own default overrides the domain's.
  for (const auto& [field, source] : cases) EXPECT_EQ(table.FieldByName(field)->DefaultSource, source) << field;
  TIBFBTable procedure(&db, "P_DEFECTO");
  EXPECT_EQ(procedure.ParamByName("A")->DefaultSource, "");
  // A procedure parameter's default keeps its = form.
  EXPECT_EQ(procedure.ParamByName("B")->DefaultSource, "= 'x'");
}

TEST_F(MetadataModel, DeclaredKeysAreGroupedPerConstraint) {
  TIBFBTable facturas(&db, "FACTURAS");
  // The declared keys are grouped per constraint, with both columns of FK_FACTURAS_CLIENTES in one
  // key.
  ASSERT_EQ(facturas.FKCount(), 2);
  const TIBFBFK* clientes = facturas.GetFK(0);
  EXPECT_EQ(clientes->Name(), "FK_FACTURAS_CLIENTES");
  EXPECT_EQ(clientes->OtherTable(), "CLIENTES");
  EXPECT_EQ(Pairs(clientes), QStringList({"COD_EMPRESA=COD_EMPRESA", "COD_CLIENTE=CODIGO"}));
  EXPECT_FALSE(clientes->IsDependent());
  // The description gives the name, then detail->master table, then each pair as local->other,
  // separated by commas.
  EXPECT_EQ(clientes->GetDescription(),
            "FK_FACTURAS_CLIENTES(FACTURAS->CLIENTES:COD_EMPRESA->COD_EMPRESA,COD_CLIENTE->CODIGO");

  // A key to the table itself is also one of its dependent keys.
  const TIBFBFK* origen = facturas.GetFK(1);
  EXPECT_EQ(origen->OtherTable(), "FACTURAS");
  EXPECT_EQ(Pairs(origen), QStringList({"ID_ORIGEN=ID"}));
  EXPECT_TRUE(origen->IsDependent());
  // Dependent keys are the keys of any table, this one included, that point at FACTURAS. For a
  // dependent key, OtherTable names the referencing table.
  ASSERT_EQ(facturas.DepFKCount(), 2);
  QStringList dependent;
  for (int i = 0; i < facturas.AllDepFKCount(); ++i)
    dependent << facturas.GetAllDepFK(i)->Name() + ":" + facturas.GetAllDepFK(i)->OtherTable() + ":" +
                     Pairs(facturas.GetAllDepFK(i)).join(',');
  EXPECT_EQ(dependent,
            QStringList({"FK_FACTURAS_ORIGEN:FACTURAS:ID_ORIGEN=ID", "FK_LINEAS_FACTURAS:LINEAS:ID_FACTURA=ID"}));
  // No Z_FKS_VIRTUALES row names FACTURAS.
  EXPECT_EQ(facturas.VirtualFKCount(), 0);

  TIBFBTable clientesTable(&db, "CLIENTES");
  ASSERT_EQ(clientesTable.DepFKCount(), 1);
  // CLIENTES sees the FACTURAS key from the other side, with the same pairs and description.
  EXPECT_EQ(clientesTable.GetDepFK(0)->OtherTable(), "FACTURAS");
  EXPECT_EQ(Pairs(clientesTable.GetDepFK(0)), QStringList({"COD_EMPRESA=COD_EMPRESA", "COD_CLIENTE=CODIGO"}));
  EXPECT_EQ(clientesTable.GetDepFK(0)->GetDescription(),
            "FK_FACTURAS_CLIENTES(FACTURAS->CLIENTES:COD_EMPRESA->COD_EMPRESA,COD_CLIENTE->CODIGO");
}

TEST_F(MetadataModel, VirtualKeysOfTheDetailTable) {
  TIBFBTable lineas(&db, "LINEAS");
  ASSERT_EQ(lineas.FKCount(), 1);
  // Z_FKS_VIRTUALES rows are grouped by their first column. Key 1 is kept, key 2 is dropped
  // because its column NO_EXISTE is not in LINEAS, and key 3 is kept.
  ASSERT_EQ(lineas.VirtualFKCount(), 2);
  const TIBFBFK* first = lineas.GetVirtualFK(0);
  // A virtual key is named by its number.
  EXPECT_EQ(first->Name(), "1");
  EXPECT_EQ(first->OtherTable(), "ARTICULOS");
  EXPECT_EQ(Pairs(first), QStringList({"COD_ARTICULO=CODIGO"}));
  EXPECT_EQ(first->Conditions().ToQStringList(), QStringList({"CANTIDAD > 0"}));
  const TIBFBFK* condition = lineas.GetVirtualFK(1);
  EXPECT_EQ(condition->Name(), "3");
  // Key 3's row has no detail column, so its condition text takes that place in the pair and no
  // conditions are left.
  EXPECT_EQ(Pairs(condition), QStringList({"CANTIDAD > 0=CODIGO"}));
  EXPECT_EQ(condition->Conditions().Count(), 0);
  // Key 2 is dropped with a trace line, not an error.
  EXPECT_TRUE(trace.Text().contains("Ignorar FK virtual nº 2"));

  // AllFK lists the declared key first and then the virtual ones, so index 2 is key 3 and index 3
  // is past the end.
  EXPECT_EQ(lineas.AllFKCount(), 3);
  EXPECT_EQ(lineas.GetAllFK(0)->Name(), "FK_LINEAS_FACTURAS");
  EXPECT_EQ(lineas.GetAllFK(2), condition);
  try {
    lineas.GetAllFK(3);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "GetAllFK: Index out of bounds.");
  }
}

TEST_F(MetadataModel, VirtualKeysOfTheHeaderTable) {
  TIBFBTable articulos(&db, "ARTICULOS");
  EXPECT_EQ(articulos.DepFKCount(), 0);
  // No declared key points at ARTICULOS, but both kept virtual keys of LINEAS count as its
  // dependent ones, in number order.
  ASSERT_EQ(articulos.VirtualDepFKCount(), 2);
  EXPECT_EQ(articulos.GetVirtualDepFK(0)->Name(), "1");
  EXPECT_EQ(articulos.GetVirtualDepFK(0)->OtherTable(), "LINEAS");
  EXPECT_EQ(articulos.GetAllDepFK(1)->Name(), "3");
  EXPECT_TRUE(articulos.GetVirtualDepFK(0)->IsDependent());
  // A virtual key's description follows the declared key's format.
  EXPECT_EQ(articulos.GetVirtualDepFK(0)->GetDescription(), "1(LINEAS->ARTICULOS:COD_ARTICULO->CODIGO");
}

TEST_F(MetadataModel, AccessorsRaiseOutsideTheirLists) {
  TIBFBTable table(&db, "EMPRESAS");
  // EMPRESAS has two columns, no parameters, no keys of its own, one virtual-free dependent key
  // from CLIENTES and a one-column primary key. Every index outside those ranges is refused with
  // the accessor's name.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { table.GetField(2); }, "GetField: Index out of bounds."},
      {[&] { table.GetParam(0); }, "GetParam: Index out of bounds."},
      {[&] { table.GetFK(0); }, "GetFK: Index out of bounds."},
      {[&] { table.GetVirtualFK(-1); }, "GetVirtualFK: Index out of bounds."},
      {[&] { table.GetDepFK(1); }, "GetDepFK: Index out of bounds."},
      {[&] { table.GetVirtualDepFK(0); }, "GetVirtualDepFK: Index out of bounds."},
      {[&] { table.GetAllDepFK(1); }, "GetAllDepFK: Index out of bounds."},
      {[&] { table.GetPKField(1); }, "GetPKField: Index out of bounds."},
  };
  for (const auto& [call, message] : cases) {
    try {
      call();
      ADD_FAILURE() << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  // Index 0 of the dependent keys is valid: it is the CLIENTES key on COD_EMPRESA.
  EXPECT_EQ(table.GetAllDepFK(0)->OtherTable(), "CLIENTES");
}

TEST_F(MetadataModel, ViewsUnknownNamesAndMissingDatabase) {
  TIBFBTable view(&db, "VW_CLIENTES");
  EXPECT_EQ(view.Kind(), 1);
  EXPECT_EQ(FieldNames(view), QStringList({"COD_EMPRESA", "CODIGO", "NOMBRE"}));
  // A view has no key columns and no keys in either direction.
  EXPECT_EQ(view.AllFKCount() + view.AllDepFKCount() + view.PKFieldCount(), 0);

  // An unknown name gives Kind 0 and no columns, and is reported in the trace instead of raised.
  TIBFBTable unknown(&db, "clientes");  // names are not upper-cased
  EXPECT_EQ(unknown.Kind(), 0);
  EXPECT_EQ(unknown.Name(), "clientes");
  EXPECT_EQ(unknown.FieldCount(), 0);
  EXPECT_TRUE(trace.Text().contains("clientes no existe."));

  try {
    // A table with no database raises from its constructor.
    TIBFBTable none(nullptr, "CLIENTES");
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TIBFBTable.ReadInfo: error en los parámetros");
  }
}

TEST_F(MetadataModel, ProceduresAndTheirSuspend) {
  TIBFBTable seleccion(&db, "P_SELECCION");
  EXPECT_EQ(seleccion.Kind(), 2);
  ASSERT_EQ(seleccion.ParamCount(), 2);
  EXPECT_EQ(seleccion.GetParam(0)->Name, "A");
  EXPECT_EQ(seleccion.ParamByName("B")->FieldLength, 10);
  // A procedure's output parameters are its fields, and its input ones are its parameters.
  EXPECT_EQ(FieldNames(seleccion), QStringList({"X", "Y"}));
  EXPECT_TRUE(seleccion.Source().contains("suspend"));
  // Selectable because suspend appears as code in the source.
  EXPECT_TRUE(seleccion.Selectable());
  EXPECT_EQ(seleccion.PKFieldCount(), 0);

  // P_COMENTADO has suspend only inside a block comment.
  EXPECT_FALSE(TIBFBTable(&db, "P_COMENTADO").Selectable());
  // P_EJECUTAR mentions suspend only in a line comment.
  TIBFBTable ejecutar(&db, "P_EJECUTAR");
  EXPECT_EQ(ejecutar.Kind(), 2);
  EXPECT_EQ(ejecutar.ParamCount(), 1);
  EXPECT_FALSE(ejecutar.Selectable());  // no output parameters
}

// A description is read on the connection's own reading transaction: a read of the program's
// that is going on there when a description is needed keeps its rows; none is left running.
TEST_F(MetadataModel, ADescriptionLeavesTheConnectionsReadAsItFoundIt) {
  db.SetConnected(true);
  // The internal reading transaction is shared between the metadata model and the test's own
  // query.
  TIBTransaction* lectura = db.InternalTransaction();
  TIBQuery rows;
  rows.SetDatabase(&db);
  rows.SetTransaction(lectura);
  rows.SetSQL({"select RDB$RELATION_NAME from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 order by 1"});
  for (const bool enCurso : {false, true}) {
    SCOPED_TRACE(enCurso ? "a read going on" : "none");
    // Emptying the cache makes each round read the descriptions from the catalogue again.
    db.Cache().Vaciar();
    if (enCurso) {
      lectura->StartTransaction();
      rows.Open();
    }
    TIBFBTable lineas(&db, "LINEAS");
    EXPECT_EQ(lineas.PKFields().ToQStringList(), QStringList({"ID_FACTURA", "LINEA"}));
    EXPECT_EQ(lineas.VirtualFKCount(), 2);
    // With no read going on, the transaction is left inactive. With one going on, it stays active.
    EXPECT_EQ(lectura->Active(), enCurso);
    if (!enCurso) continue;
    ASSERT_TRUE(rows.Active());
    QStringList nombres;
    // The open query still yields its rows after the description was read on its transaction.
    for (; !rows.Eof(); rows.Next()) nombres << rows.FieldByName("RDB$RELATION_NAME")->AsString().trimmed();
    EXPECT_TRUE(nombres.contains("LINEAS")) << nombres.join(u' ').toStdString();
    rows.Close();
    // Ends the read, so the next round starts with no read going on.
    lectura->Commit();
  }
}

TEST(SuspendScan, FindsSuspendOnlyAsCode) {
  const std::pair<const char*, bool> cases[] = {
      {"begin suspend; end", true},         {"begin SusPend \n\t ; end", true},  {"begin /* suspend; */ end", false},
      {"begin /*/ suspend; */ end", false},                                       // "/*/" opens without closing
      {"begin /**/ suspend; end", true},    {"begin x = 'suspend;'; end", true},  // quoted texts are scanned like code
      {"begin unsuspend; end", false},      {"begin suspend x; end", false},     {"begin suspend", false},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(SourceHasSuspend(source), expected) << source;
}

// A database whose Z_FKS_VIRTUALES lacks columns, then fails while its rows are read.
TEST(MetadataModelVirtualKeys, MissingOrFailingTableLeavesTheOtherKeys) {
  // Nothing is installed, so the script below builds only what this test needs.
  auto database = TestDatabase::Create("ibfbtable_virtual", {.contents = DatabaseContents::Nothing});
  // T references itself, so its one key is both declared and dependent. This Z_FKS_VIRTUALES lacks
  // the columns that virtual keys are read from.
  database->Isql(R"(
set term ^;
create function F_LRTRIM (S varchar(255) character set UTF8) returns varchar(255) character set UTF8
as begin return trim(S); end^
set term ;^
create table T (ID integer not null primary key, PADRE integer references T);
create table Z_FKS_VIRTUALES (ID integer, POSICION integer);
commit;
)");
  TIBDatabase db;
  db.SetDatabaseName(database->ConnectionString());
  // This database has no fixture, so the login is set here by hand.
  db.Params().AddStrings(
      QStringList{"user_name=" + database->User(), "password=" + database->Password(), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  auto check = [&db] {
    TIBFBTable table(&db, "T");
    EXPECT_EQ(table.FKCount(), 1);
    EXPECT_EQ(table.DepFKCount(), 1);
    EXPECT_EQ(table.VirtualFKCount(), 0);
    EXPECT_EQ(table.VirtualDepFKCount(), 0);
    EXPECT_EQ(table.PKFields().ToQStringList(), QStringList({"ID"}));
  };
  // Without those columns the model finds no virtual keys, yet the declared keys and the primary
  // key are still there.
  check();
  db.SetConnected(false);  // the embedded engine lets one process at a time open the file
  // The view has the columns, but POSICION divides by count(*) - 1 over the one row of
  // RDB$DATABASE, which is 1 / 0, so reading its rows fails.
  database->Isql(R"(
drop table Z_FKS_VIRTUALES;
create view Z_FKS_VIRTUALES (ID, POSICION, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, NOMBRE_CAMPO_CAB, CONDICION,
  NOMBRE_TABLA_DET) as select 1, 1 / (select count(*) - 1 from RDB$DATABASE), 'PADRE', 'T', 'ID',
  cast(null as varchar(10)), 'T' from RDB$DATABASE;
commit;
)");
  // The failing read again leaves no virtual keys and keeps the declared ones.
  check();
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  TIBQuery rows;
  rows.SetDatabase(&db);
  rows.SetTransaction(&tr);
  rows.SetSQL({"select * from Z_FKS_VIRTUALES order by POSICION"});
  // Reading the view directly raises, which shows the check above met a real failure.
  EXPECT_THROW(rows.Open(), Exception);  // the rows the reader met
}

}  // namespace
}  // namespace ov::test
