// The data source's filters, ordering and automatic post on a real database.

#include "dictestdataset.h"

#include <QSet>

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelibtable.h"
#include "datasets/kelmemorytable.h"
#include "errorof.h"
#include "firebird/ib.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"

namespace ov::test {
namespace {

// Walks every row from First to Eof and collects the IDs. A set ignores row order, and the cursor
// ends at Eof.
QSet<int> Ids(TDataSet& ds) {
  QSet<int> ids;
  for (ds.First(); !ds.Eof(); ds.Next()) ids << ds.FieldByName("ID")->AsInteger();
  return ids;
}

class KelDataSourceTest : public DictionarySuite {
 protected:
  // Day/month/year dates, as the users write them.
  static TFormatSettings Fechas() {
    TFormatSettings settings;
    settings.DateSeparator = QLatin1Char('/');
    settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    return settings;
  }
  // Lives as long as each test, so filters such as 13/12/2026 are read as day/month/year while the
  // test runs.
  ov::test::FormatSettingsScope settings_{Fechas()};

  // Group 1 is IDs 1 to 6 and group 2 is IDs 7 to 9. Row 2 holds a quote, row 3 a name that reads
  // like SQL, row 4 a null name, row 5 the % and _ characters, and row 6 a date written as text.
  // CODIGOS holds code '7' for the duplicate key test.
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("keldatasource"), FixtureSQL() + QStringLiteral(R"(
create table FILTRADA (ID ENTERO not null primary key, GRUPO ENTERO not null, NOMBRE NOMBRE, IMPORTE IMPORTE,
  FECHA FECHA, CODIGO COD_CORTO);
create index IX_FILTRADA_IMPORTE on FILTRADA (IMPORTE);
create table FILTRADA_DET (ID ENTERO not null primary key, REF ENTERO, NOTA NOMBRE);
insert into FILTRADA values (1, 1, 'ABC', 5, '2026-12-13', 'A1');
insert into FILTRADA values (2, 1, 'O''BRIEN', 10, '2026-01-01', 'B1');
insert into FILTRADA values (3, 1, 'x'') or (''1''=''1', 20, null, 'C1');
insert into FILTRADA values (4, 1, null, 100, '2025-05-05', '4');
insert into FILTRADA values (5, 1, '50% a_b', 7, '2026-12-13', 'D1');
insert into FILTRADA values (6, 1, '13/12/2026', 15, '2026-06-01', 'E1');
insert into FILTRADA values (7, 2, 'ABC', 5, '2026-12-13', 'A1');
insert into FILTRADA values (8, 2, 'O''BRIEN', 10, '2026-01-01', 'B1');
insert into FILTRADA values (9, 2, null, 20, null, null);
insert into FILTRADA_DET values (1, 1, 'nota uno');
insert into FILTRADA_DET values (2, 2, 'nota dos');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('FILTRADA', 'Filtrada');
create table CODIGOS (CODIGO COD_CORTO not null primary key, NOMBRE NOMBRE);
insert into CODIGOS values ('7', 'siete');
insert into Z_DIC_TABLAS (NOMBRE, DESCRIPCION) values ('CODIGOS', 'Codigos');
commit;
)"),
                   {.contents = DatabaseContents::Schema});
  }

  // A query bound to the fixture's database and transaction and not yet open, so the caller can
  // attach a data source before opening it.
  std::unique_ptr<TKelIBQuery> Query(const QString& sql) {
    auto query = std::make_unique<TKelIBQuery>();
    query->SetDatabase(&db);
    query->SetTransaction(&tr);
    query->SetSQL({sql});
    return query;
  }

  // A table bound to the fixture's connection and not yet open, like Query, so restrictions and an
  // index can be set first.
  std::unique_ptr<TKelIBTable> Table(const QString& name) {
    auto table = std::make_unique<TKelIBTable>();
    table->SetDatabase(&db);
    table->SetTransaction(&tr);
    table->SetTableName(name);
    return table;
  }

  // The query's current text, including any filter condition the data source has written into it.
  static QString Statement(TKelIBQuery& query) { return query.SQL()->Text(); }

  // Commits while keeping the transaction open, so the dictionary rows it writes are seen when
  // datasets open later in the test.
  void Exec(const QString& sql) {
    DictionarySuite::Exec(sql);
    tr.CommitRetaining();
  }
};

// Hostile filters on the query, the dataset with a master parameter and the table: only rows of
// group 1, meeting the filter as the language reads it, or "Filtro incorrecto".
struct Hostil {
  const char* campo;
  QString filtro;
  QSet<int> ids;  // the rows of group 1 it selects; {-1}: any rows, or rejected
};

// Traced examples: "''" selects only row 4, whose name is null; "10..20" is an inclusive range on
// IMPORTE 10, 20 and 15, which gives {2, 3, 6}; "10.." adds row 4's 100; "13/12/2026" on FECHA
// matches the two rows dated 2026-12-13, {1, 5}; and "50%" matches the % literally, {5}.
const QList<Hostil>& Hostiles() {
  static const QList<Hostil> hostiles{
      {"NOMBRE", "'", {}},
      {"NOMBRE", "' or 1=1 --", {}},
      {"NOMBRE", "x') or ('1'='1", {3}},
      {"NOMBRE", "O'BRIEN", {2}},
      {"NOMBRE", "?BRI", {2}},
      {"NOMBRE", "''", {4}},
      {"NOMBRE", "<>''", {1, 2, 3, 5, 6}},
      {"NOMBRE", "50%", {5}},
      {"NOMBRE", "?a_b", {5}},
      {"NOMBRE", "=13/12/2026", {6}},
      {"NOMBRE", "a)))", {}},
      {"NOMBRE", "(((a", {}},
      {"NOMBRE", "a--b", {}},
      {"NOMBRE", "/*", {}},
      {"NOMBRE", "a;b", {}},
      {"NOMBRE", "WHERE 1=1", {}},
      {"NOMBRE", "ORDER BY 1", {}},
      {"NOMBRE", "=<>=A", {-1}},
      {"NOMBRE", QString(10000, QLatin1Char('x')) + "'", {}},
      {"IMPORTE", "?x' or 1=1 or '", {}},
      {"IMPORTE", QString::fromUtf8("¿x'"), {1, 2, 3, 4, 5, 6}},
      {"IMPORTE", "1 or 1=1", {-1}},
      {"IMPORTE", "5;", {-1}},
      {"IMPORTE", "10..20", {2, 3, 6}},
      {"IMPORTE", "10..", {2, 3, 4, 6}},
      {"IMPORTE", "' or 1=1 --", {-1}},
      {"FECHA", "13/12/2026", {1, 5}},
      {"FECHA", "' or 1=1 --", {-1}},
      {"FECHA", "x') or ('1'='1", {-1}},
      {"CODIGO", "=4", {4}},
  };
  return hostiles;
}

// Each case runs with and without ignoring case. Every row shown must still be in group 1. A shown
// message must be the only one, must begin "Filtro incorrecto para ", must leave no filters, and
// is allowed only for cases marked {-1}. Otherwise the selected IDs must match the case. Filters
// are cleared after each run, so no case sees another's filter.
void CheckHostiles(TKelDataSource& source, TDataSet& ds, const char* kind) {
  for (const Hostil& h : Hostiles()) {
    for (bool mayus : {false, true}) {
      MessageRecorder shown;
      source.AddFiltro(QString::fromLatin1(h.campo), h.filtro, mayus);
      // Cut to 30 characters, so the 10000-character case gives a readable trace.
      const QString what = QStringLiteral("%1 %2 %3 %4").arg(kind, h.campo, h.filtro.left(30)).arg(mayus);
      ASSERT_TRUE(ds.Active()) << S(what);
      for (ds.First(); !ds.Eof(); ds.Next()) EXPECT_EQ(ds.FieldByName("GRUPO")->AsInteger(), 1) << S(what);
      if (!shown.messages.isEmpty()) {
        ASSERT_EQ(shown.messages.size(), 1) << S(what);
        EXPECT_TRUE(shown.messages[0].startsWith("Filtro incorrecto para ")) << S(shown.messages[0]);
        EXPECT_TRUE(source.Filtros().IsEmpty()) << S(what);
        EXPECT_TRUE(h.ids == QSet<int>{-1}) << "rejected: " << S(what);
      } else if (h.ids != QSet<int>{-1}) {
        EXPECT_EQ(Ids(ds), h.ids) << S(what);
      }
      source.BorrarFiltros();
    }
  }
}

// If the filter were added after "GRUPO = 1 or GRUPO = 3" without parentheses, AND would bind only
// to GRUPO = 3. Every group 1 row would then pass unfiltered and the ID checks would fail.
TEST_F(KelDataSourceTest, HostileFiltersOnAQuery) {
  // The restriction's own OR stays apart from the filter's AND.
  const QString sql =
      QStringLiteral("select ID, GRUPO, NOMBRE, IMPORTE, FECHA, CODIGO from FILTRADA where GRUPO = 1 or GRUPO = 3");
  auto query = Query(sql);
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  CheckHostiles(source, *query, "query");
  // Once every filter is removed, the statement is back to its own text.
  EXPECT_EQ(S(Statement(*query).trimmed()), S(sql));
}

// GRUPO comes from a one-row master whose GRUPO is 1, so the restriction lives in a parameter, not
// in the text.
TEST_F(KelDataSourceTest, HostileFiltersOnADataSetWithAMasterParameter) {
  auto master = Query(QStringLiteral("select 1 as GRUPO from RDB$DATABASE"));
  TDataSource masterSource;
  masterSource.SetDataSet(master.get());
  master->Open();
  TKelIBDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select ID, GRUPO, NOMBRE, IMPORTE, FECHA, CODIGO from FILTRADA where GRUPO = :GRUPO"});
  ds.SetDataSource(&masterSource);
  TKelDataSource source;
  source.SetDataSet(&ds);
  ds.Open();
  CheckHostiles(source, ds, "dataset");
}

// Restricted through GRUPO and the value 1; CheckHostiles expects only group 1 rows.
TEST_F(KelDataSourceTest, HostileFiltersOnARestrictedTable) {
  auto table = Table(QStringLiteral("FILTRADA"));
  table->SetExcluirCampos(QStringLiteral("GRUPO"));
  table->SetValoresExcluidos({1});
  TKelDataSource source;
  source.SetDataSet(table.get());
  table->Open();
  CheckHostiles(source, *table, "table");
}

TEST_F(KelDataSourceTest, FiltersKeepTheirPlaceAndTheStatementItsOrder) {
  auto query =
      Query(QStringLiteral("select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA where GRUPO = 1\norder by ID desc"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  source.AddFiltro("NOMBRE", "A|O");
  source.AddFiltro("IMPORTE", "5..10");
  source.AddFiltro("NOMBRE", "ABC|O");
  EXPECT_EQ(S(Statement(*query)),
            "select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA where GRUPO = 1 AND /*filtros*/(((NOMBRE LIKE 'ABC%' or "
            "NOMBRE LIKE 'O%') "
            "AND (IMPORTE>=5 and IMPORTE<=10))) \norder by ID desc\n");
  query->First();
  EXPECT_EQ(query->FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(Ids(*query), (QSet<int>{1, 2}));
  EXPECT_EQ(source.GetFiltro("nombre"), "ABC|O");
  source.AddFiltro("NOMBRE", "");
  EXPECT_EQ(source.Filtros().Count(), 1);
  source.BorrarFiltros();
  EXPECT_EQ(S(Statement(*query)),
            "select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA where GRUPO = 1\norder by ID desc\n");
}

// The statement's own condition already uses the same triple parenthesis. Adding, replacing and
// removing filters must still keep GRUPO = 1 and restore the statement exactly. "O" gives {2},
// "?B" (containing B) gives {1, 2}, and "ABC" gives {1}.
TEST_F(KelDataSourceTest, AStatementsOwnConditionInThreeParenthesesKeepsRestricting) {
  for (const QString& restriccion : {QStringLiteral("(((GRUPO = 1)))"), QStringLiteral("(((GRUPO = 1) AND (ID > 0)))"),
                                     QStringLiteral("(((GRUPO = 1) OR GRUPO = 3) AND ID > 0)")}) {
    const QString sql = QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where ") + restriccion;
    auto query = Query(sql);
    TKelDataSource source;
    source.SetDataSet(query.get());
    query->Open();
    source.AddFiltro("NOMBRE", "O");
    EXPECT_EQ(Ids(*query), (QSet<int>{2})) << S(Statement(*query));
    source.AddFiltro("NOMBRE", "?B");
    EXPECT_EQ(Ids(*query), (QSet<int>{1, 2})) << S(Statement(*query));
    source.BorrarFiltros();
    EXPECT_EQ(Ids(*query), (QSet<int>{1, 2, 3, 4, 5, 6})) << S(Statement(*query));
    EXPECT_EQ(S(Statement(*query).trimmed()), S(sql));
    source.AddFiltro("NOMBRE", "ABC");
    EXPECT_EQ(Ids(*query), (QSet<int>{1})) << S(Statement(*query));
  }
}

// Twins share one filter per field, so b's "A" replaces a's "O" and selects ABC, {1}. The
// condition is written into the shared dataset once. After the statement is replaced while closed,
// AplicarFiltros writes the filters into the new text, and group 2 with "A" gives {7}.
TEST_F(KelDataSourceTest, FiltersGoIntoAStatementWrittenAnewAndOnceIntoADataSetSharedByTwins) {
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  TKelDataSource a, b;
  a.SetDataSet(query.get());
  b.SetDataSet(query.get());
  query->Open();
  a.SetDataSourceGemelo(&b);
  a.AddFiltro("NOMBRE", "O");
  b.AddFiltro("NOMBRE", "A");
  EXPECT_EQ(Ids(*query), (QSet<int>{1}));
  EXPECT_EQ(Statement(*query).count(QStringLiteral("(((")), 1) << S(Statement(*query));
  query->Close();
  query->SetSQL({"select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 2"});
  a.AplicarFiltros();
  EXPECT_EQ(Ids(*query), (QSet<int>{7}));
  b.BorrarFiltros();
  EXPECT_EQ(S(Statement(*query).trimmed()), "select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 2");
}

// A link that raises when its dataset opens or changes on a filtered statement, as a detail that
// fails to follow its master does.
class RaisingWhenFiltered : public TDataLink {
 public:
  // Takes the statement through a function, because a query and a dataset expose their text in
  // different ways.
  RaisingWhenFiltered(TDataSource* source, std::function<QString()> statement) : statement_(std::move(statement)) {
    SetDataSource(source);
  }
  int raised = 0;

 protected:
  void ActiveChanged() override { Raise(); }
  void DataSetChanged() override { Raise(); }

 private:
  // Raises only while the dataset is active and its statement holds the filters' triple
  // parenthesis. Each raise is counted.
  void Raise() {
    if (!Active() || !statement_().contains(QStringLiteral("((("))) return;
    ++raised;
    throw EDatabaseError(QStringLiteral("detail failed"));
  }
  std::function<QString()> statement_;
};

// A statement filtered anew with a linked detail that raises on it: the error reaches the caller
// once, the controls end enabled and the dataset stays open.
TEST_F(KelDataSourceTest, AFilterWithARaisingLinkRaisesToTheCallerAndEnablesTheControls) {
  // For each kind, the filter is added and the dataset closed before the link is attached, so only
  // the AplicarFiltros under test meets the raising link. It must raise to the caller exactly once
  // and leave the controls enabled and the dataset open.
  const QString sql = QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1");
  auto query = Query(sql);
  TKelIBDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({sql});
  const struct {
    TDataSet* dataSet;
    std::function<QString()> statement;
  } cases[] = {
      {query.get(), [&] { return Statement(*query); }},
      {&ds, [&] { return ds.SelectSQL().join(u'\n'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(S(c.dataSet->metaObject()->className()));
    TKelDataSource source;
    source.SetDataSet(c.dataSet);
    c.dataSet->Open();
    source.AddFiltro("NOMBRE", "O");
    c.dataSet->Close();
    RaisingWhenFiltered link(&source, c.statement);
    EXPECT_EQ(ErrorOf([&] { source.AplicarFiltros(); }), "detail failed");
    EXPECT_EQ(link.raised, 1);
    EXPECT_FALSE(c.dataSet->ControlsDisabled());
    EXPECT_TRUE(c.dataSet->Active());
  }
}

// "@FILTRO_PRUEBA" is expanded each time the filters are applied. "O'B" selects {2}. An empty
// value keeps the filter stored but puts no condition in the statement and shows no message, so
// all six rows return. "ABC" then selects {1}.
TEST_F(KelDataSourceTest, AFilterWhoseVariablesExpandToNothingStaysStoredButOutOfTheCondition) {
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  SetVariable("FILTRO_PRUEBA", "O'B");
  source.AddFiltro("NOMBRE", "@FILTRO_PRUEBA");
  EXPECT_EQ(Ids(*query), (QSet<int>{2}));
  SetVariable("FILTRO_PRUEBA", "");
  MessageRecorder shown;
  source.AplicarFiltros();
  EXPECT_TRUE(shown.messages.isEmpty());
  EXPECT_EQ(source.GetFiltro("NOMBRE"), "@FILTRO_PRUEBA");
  EXPECT_EQ(Ids(*query), (QSet<int>{1, 2, 3, 4, 5, 6}));
  SetVariable("FILTRO_PRUEBA", "ABC");
  source.AplicarFiltros();
  EXPECT_EQ(Ids(*query), (QSet<int>{1}));
}

// With case ignored, the column is cast to ISO8859_1 and compared under a case- and
// accent-insensitive collation. "?brí" becomes LIKE '%brí%' and finds O'BRIEN. ConstruirFiltro(0)
// gives the first filter's condition.
TEST_F(KelDataSourceTest, CaseAndAccentsIgnoredThroughACast) {
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  EXPECT_EQ(S(source.NombreInterno("NOMBRE")), "NOMBRE");
  source.AddFiltro("NOMBRE", "?brí", true);
  EXPECT_EQ(S(source.ConstruirFiltro(0)),
            "CAST(NOMBRE AS VARCHAR(60) CHARACTER SET ISO8859_1) COLLATE ES_ES_CI_AI LIKE '%brí%'");
  EXPECT_EQ(Ids(*query), (QSet<int>{2}));
}

// The cast used when case is ignored is to ISO8859_1, which has no euro sign. The filter is
// refused with a single message offering only an OK button; no filter is kept and all six rows
// stay.
TEST_F(KelDataSourceTest, AnEuroSignIgnoringCaseIsAnIncorrectFilter) {
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  MessageRecorder shown;
  source.AddFiltro("NOMBRE", QString::fromUtf8("?5€"), true);
  // What was wrong, then how a filter is written.
  EXPECT_EQ(shown.messages,
            QStringList{QString::fromUtf8("Filtro incorrecto para NOMBRE: «?5€».\n") + SintaxisFiltro()});
  EXPECT_TRUE(shown.oneOkButton);
  EXPECT_TRUE(source.Filtros().IsEmpty());
  EXPECT_EQ(Ids(*query), (QSet<int>{1, 2, 3, 4, 5, 6}));
}

// NombreInterno maps an output name to its source column with the table's alias, or with the
// table's name when the statement has none. Filters and ordering on TITULO then address F.NOMBRE.
// "O'" selects {2} in group 1 and {8} in group 2.
TEST_F(KelDataSourceTest, JoinedAndAliasedColumnsAreAddressedByTheirSource) {
  auto query = Query(QStringLiteral(
      "select F.ID, F.GRUPO, F.NOMBRE as TITULO, D.NOTA from FILTRADA F join FILTRADA_DET D on D.REF = F.ID"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  EXPECT_EQ(S(source.NombreInterno("TITULO")), "F.NOMBRE");
  EXPECT_EQ(S(source.NombreInterno("NOTA")), "D.NOTA");
  source.AddFiltro("TITULO", "O'");
  EXPECT_EQ(Ids(*query), (QSet<int>{2}));
  source.CambiarOrden("TITULO", false);
  EXPECT_TRUE(Statement(*query).endsWith("order by F.NOMBRE DESC\n"));

  auto aliased = Query(QStringLiteral("select ID, GRUPO, NOMBRE as TITULO from FILTRADA where GRUPO = 2"));
  source.SetDataSet(aliased.get());
  aliased->Open();
  EXPECT_EQ(S(source.NombreInterno("TITULO")), "FILTRADA.NOMBRE");
  source.AddFiltro("TITULO", "O'");
  EXPECT_EQ(Ids(*aliased), (QSet<int>{8}));
}

// Linking twins works both ways, and the new twin takes sb's filters onto its own dataset, which
// gives {2}. A later filter on sb is shared with sa but does not filter a again. Linking sb to
// another source unlinks sa, and destroying that source clears sb's link.
TEST_F(KelDataSourceTest, TwinsShareTheirFilters) {
  auto a = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  auto b = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 2"));
  TKelDataSource sa, sb;
  sa.SetDataSet(a.get());
  sb.SetDataSet(b.get());
  a->Open();
  b->Open();
  sb.AddFiltro("NOMBRE", "O");
  sa.SetDataSourceGemelo(&sb);
  EXPECT_EQ(sb.DataSourceGemelo(), &sa);
  EXPECT_EQ(sa.GetFiltro("NOMBRE"), "O");
  EXPECT_EQ(Ids(*a), (QSet<int>{2}));
  sb.AddFiltro("NOMBRE", "A");
  EXPECT_EQ(sa.GetFiltro("NOMBRE"), "A");
  EXPECT_EQ(Ids(*b), (QSet<int>{7}));
  EXPECT_EQ(Ids(*a), (QSet<int>{2})) << "the twin's dataset is not filtered again";
  sa.BorrarFiltros();
  EXPECT_TRUE(sb.Filtros().IsEmpty());
  {
    TKelDataSource other;
    sb.SetDataSourceGemelo(&other);
    EXPECT_EQ(sa.DataSourceGemelo(), nullptr);
    EXPECT_EQ(other.DataSourceGemelo(), &sb);
  }
  EXPECT_EQ(sb.DataSourceGemelo(), nullptr) << "a destroyed twin drops the link";
}

// Only a single exact value becomes the default of new records. Ranges, lists, contains, not-equal
// and empty filters give none, and so does removing every filter. The field is looked up again
// after each filter instead of reusing the pointer.
TEST_F(KelDataSourceTest, ASingleValueFilterIsTheDefaultOfNewRecords) {
  auto query = Query(QStringLiteral("select ID, GRUPO, CODIGO from FILTRADA where GRUPO = 1"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  auto* codigo = dynamic_cast<TKelIBStringField*>(query->FieldByName("CODIGO"));
  ASSERT_NE(codigo, nullptr);
  struct Case {
    QString filtro;
    QString defecto;
  };
  for (const Case& c : {Case{"=4", "4"}, Case{"E1", "E1"}, Case{"1..9", ""}, Case{"A,B", ""}, Case{"?A", ""},
                        Case{"<>A", ""}, Case{"''", ""}}) {
    source.AddFiltro("CODIGO", c.filtro);
    codigo = dynamic_cast<TKelIBStringField*>(query->FieldByName("CODIGO"));
    EXPECT_EQ(codigo->ValorPorDefecto(), c.defecto) << S(c.filtro);
  }
  source.BorrarFiltros();
  codigo = dynamic_cast<TKelIBStringField*>(query->FieldByName("CODIGO"));
  EXPECT_EQ(codigo->ValorPorDefecto(), "");
}

// A memory table gets each filter as "FIELD=text", with its variables left unexpanded, and is set
// to filtered.
TEST_F(KelDataSourceTest, AMemoryTableGetsTheFilterTextsUnexpanded) {
  TKelMemoryTable memory;
  memory.FieldDefs().Add("NOMBRE", ftString, 20);
  memory.Open();
  for (const char* nombre : {"ABC", "ABD", "X"}) {
    memory.Append();
    memory.FieldByName("NOMBRE")->SetAsString(nombre);
    memory.Post();
  }
  TKelDataSource source;
  source.SetDataSet(&memory);
  SetVariable("FILTRO_MEMORIA", "AB");
  source.AddFiltro("NOMBRE", "@FILTRO_MEMORIA");
  EXPECT_EQ(memory.Filtros().Count(), 1);
  EXPECT_EQ(memory.Filtros()[0], "NOMBRE=@FILTRO_MEMORIA");
  EXPECT_TRUE(memory.Filtered());
}

// Ordering

TEST_F(KelDataSourceTest, OrderingAMemoryTable) {
  // NOMBRE ascending and then N descending: A (2) first, then the two b rows by N descending, 3
  // then 1.
  TKelMemoryTable memory;
  memory.FieldDefs().Add("NOMBRE", ftString, 20);
  memory.FieldDefs().Add("N", ftInteger);
  memory.Open();
  for (const auto& [nombre, n] : {std::pair{"b", 1}, std::pair{"A", 2}, std::pair{"b", 3}}) {
    memory.Append();
    memory.FieldByName("NOMBRE")->SetAsString(nombre);
    memory.FieldByName("N")->SetAsInteger(n);
    memory.Post();
  }
  TKelDataSource source;
  source.SetDataSet(&memory);
  source.CambiarOrden("NOMBRE", true);
  source.CambiarOrden("N", false);
  QList<int> order;
  for (memory.First(); !memory.Eof(); memory.Next()) order << memory.FieldByName("N")->AsInteger();
  EXPECT_EQ(order, (QList<int>{2, 3, 1}));
}

// The ordering of a dataset whose statement orders by ID, and of one whose statement has no
// order; Lineas gives a dataset's statement.
void CheckOrdering(TDataSet& ordenado, TDataSet& libre, const std::function<QStringList(TDataSet&)>& Lineas) {
  TKelDataSource source;
  source.SetDataSet(&ordenado);
  ordenado.Open();
  source.CambiarOrden("NOMBRE", false);
  source.CambiarOrden("FECHA", true);
  EXPECT_EQ(Lineas(ordenado).last(), "order by NOMBRE DESC,FECHA");
  ordenado.First();
  EXPECT_EQ(ordenado.FieldByName("ID")->AsInteger(), 3) << "the lower-case name first";
  source.CambiarOrden("nombre", true);
  EXPECT_EQ(Lineas(ordenado).last(), "order by FECHA") << "choosing it again, either direction, takes it out";
  source.CambiarOrden("FECHA", true);
  EXPECT_EQ(Lineas(ordenado).last(), "order by ID") << "the same direction takes it out too";
  source.CambiarOrden("FECHA", true);
  source.AddFiltro("NOMBRE", "?B");
  EXPECT_EQ(Lineas(ordenado).last(), "order by FECHA") << "the filters keep the ordering";
  source.OrdenarPor("NOMBRE", false);
  EXPECT_EQ(Lineas(ordenado).last(), "order by NOMBRE DESC") << "the title click's order replaces the list";
  source.BorrarOrden();
  EXPECT_EQ(Lineas(ordenado).last(), "order by ID");
  EXPECT_EQ(Lineas(ordenado).join(u'\n').count(QStringLiteral("order by")), 1);

  source.SetDataSet(&libre);
  libre.Open();
  source.CambiarOrden("NOMBRE", true);
  source.BorrarOrden();
  EXPECT_FALSE(Lineas(libre).join(u'\n').contains("order by", Qt::CaseInsensitive));
}

TEST_F(KelDataSourceTest, OrderingAQuery) {
  auto ordenada = Query(QStringLiteral("select ID, GRUPO, NOMBRE, FECHA from FILTRADA where GRUPO = 1 order by ID"));
  auto libre = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  // A query's lines come from its SQL, so the last line is the order by line.
  CheckOrdering(*ordenada, *libre, [](TDataSet& ds) { return static_cast<TKelIBQuery&>(ds).SQL()->ToQStringList(); });
}

TEST_F(KelDataSourceTest, OrderingADataSet) {
  TKelIBDataSet ordenado, libre;
  for (TKelIBDataSet* ds : {&ordenado, &libre}) {
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
  }
  ordenado.SetSelectSQL({"select ID, GRUPO, NOMBRE, FECHA from FILTRADA where GRUPO = 1", "order by ID"});
  libre.SetSelectSQL({"select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"});
  // The ordered dataset keeps its order by as a line of its own, which is the one the ordering
  // replaces.
  CheckOrdering(ordenado, libre, [](TDataSet& ds) { return static_cast<TKelIBDataSet&>(ds).SelectSQL(); });
}

// On a table, ordering becomes IndexFieldNames after the restricting GRUPO and carries no
// directions. With IMPORTE alone, group 1's lowest amount, 5, makes ID 1 first. BorrarOrden
// empties the field names and brings back the index that was set.
TEST_F(KelDataSourceTest, OrderingATableRestoresItsIndex) {
  auto table = Table(QStringLiteral("FILTRADA"));
  table->SetExcluirCampos(QStringLiteral("GRUPO"));
  table->SetValoresExcluidos({1});
  table->SetIndexName(QStringLiteral("IX_FILTRADA_IMPORTE"));
  TKelDataSource source;
  source.SetDataSet(table.get());
  table->Open();
  source.CambiarOrden("NOMBRE", true);
  source.CambiarOrden("IMPORTE", false);
  EXPECT_EQ(table->IndexFieldNames(), "GRUPO;NOMBRE;IMPORTE");
  EXPECT_EQ(table->DescFieldNames(), "") << "a table's ordering takes no directions";
  source.CambiarOrden("NOMBRE", false);
  EXPECT_EQ(table->IndexFieldNames(), "GRUPO;IMPORTE");
  table->First();
  EXPECT_EQ(table->FieldByName("ID")->AsInteger(), 1) << "ascending amounts";
  source.BorrarOrden();
  EXPECT_EQ(table->IndexFieldNames(), "");
  EXPECT_EQ(table->IndexName(), "IX_FILTRADA_IMPORTE");
}

// An incremented field together with an insert statement makes the order fixed, so CambiarOrden
// raises. Once the insert statement is emptied and the dataset reopened, ordering is allowed.
TEST_F(KelDataSourceTest, AFixedOrderRefusesOrderingOnlyWithAnInsertStatement) {
  TKelIBDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"});
  ds.SetCampoInc(QStringLiteral("ID"));
  ds.SetInsertSQL({"insert into FILTRADA (ID, GRUPO) values (:ID, :GRUPO)"});
  TKelDataSource source;
  source.SetDataSet(&ds);
  ds.Open();
  try {
    source.CambiarOrden("NOMBRE", true);
    ADD_FAILURE() << "ordered";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8("Esta rejilla tiene una ordenación fija, no se puede cambiar."));
  }
  ds.Close();
  ds.SetInsertSQL({});
  ds.Open();
  source.CambiarOrden("NOMBRE", false);
  EXPECT_TRUE(ds.SelectSQL().last().startsWith("order by NOMBRE DESC"));
}

// Ordering by a column that does not exist shows one message with only an OK button. The query
// stays open with its own order by ID.
TEST_F(KelDataSourceTest, AFailedOrderingFallsBackToTheStatementsOwn) {
  auto query = Query(QStringLiteral("select ID, GRUPO from FILTRADA order by ID"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  MessageRecorder shown;
  source.CambiarOrden("NO_EXISTE", true);
  EXPECT_EQ(shown.messages, QStringList{QString::fromUtf8("No se puede establecer la ordenación")});
  EXPECT_TRUE(shown.oneOkButton);
  EXPECT_TRUE(query->Active());
  EXPECT_TRUE(Statement(*query).endsWith("order by ID\n"));
}

// Automatic post and events

class FakeControl : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString DataField MEMBER dataField)
  Q_PROPERTY(ov::TDataSource* DataSource MEMBER dataSource)

 public:
  // Compared with the field's name, so AutoPostCampo can tell whether the active control edits
  // that field.
  QString dataField;
  TDataSource* dataSource = nullptr;
};

// The form is the active form and the control the active control. A control bound to the same
// field does not post, DelayPost holds the post back, and otherwise the record is posted. A new
// record holding only OnNewRecord's value or a null field is not posted. ForzarPostAlInsertar
// posts anyway: first without a key, then with code '7', which already exists in CODIGOS. Both
// fail, the record stays in insert, and it is cancelled at the end.
TEST_F(KelDataSourceTest, AutoPostCampo) {
  TComponent form;
  FakeControl control;
  ov::test::AppHooksScope hooks;
  AppHooks().ActiveForm = [&] { return &form; };
  AppHooks().ActiveControl = [&] { return &control; };
  TKelIBDataSet ds(&form);
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select CODIGO, NOMBRE from CODIGOS"});
  ds.SetInsertSQL({"insert into CODIGOS (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)"});
  ds.SetModifySQL({"update CODIGOS set NOMBRE = :NOMBRE where CODIGO = :OLD_CODIGO"});
  TKelDataSource source;
  source.SetDataSet(&ds);
  control.dataSource = &source;
  ds.Open();
  TField* nombre = ds.FieldByName("NOMBRE");
  TField* codigo = ds.FieldByName("CODIGO");

  ds.Edit();
  nombre->SetAsString("cambiado");
  control.dataField = "NOMBRE";
  TKelDataSource::AutoPostCampo(nombre);
  EXPECT_EQ(ds.State(), dsEdit) << "the control that edits the field itself";
  control.dataField = "CODIGO";
  ds.SetDelayPost(true);
  TKelDataSource::AutoPostCampo(nombre);
  EXPECT_EQ(ds.State(), dsEdit) << "delayed while the control is bound to the dataset";
  ds.SetDelayPost(false);
  TKelDataSource::AutoPostCampo(nombre);
  EXPECT_EQ(ds.State(), dsBrowse);

  ds.OnNewRecord = [&](TDataSet*) { nombre->SetAsString("de partida"); };
  ds.Insert();
  TKelDataSource::AutoPostCampo(nombre);
  EXPECT_EQ(ds.State(), dsInsert) << "a new record nothing was typed into";
  ds.OnNewRecord = nullptr;
  nombre->Clear();
  TKelDataSource::AutoPostCampo(nombre);
  EXPECT_EQ(ds.State(), dsInsert) << "a new record with the field still null";
  nombre->setProperty("ForzarPostAlInsertar", true);
  EXPECT_THROW(TKelDataSource::AutoPostCampo(nombre), EIBError) << "forced: posted without its key";
  EXPECT_EQ(ds.State(), dsInsert);
  codigo->SetAsString("7");
  control.dataField = "NOMBRE";
  try {
    TKelDataSource::AutoPostCampo(codigo);
    ADD_FAILURE() << "posted a duplicate key";
  } catch (const EIBError& e) {
    // The two parts of the message are separated by a carriage return.
    EXPECT_EQ(S(e.Message()), "Clave no válida\rProbablemente CODIGO: 7 ya exista");
  }
  EXPECT_EQ(ds.State(), dsInsert);
  ds.Cancel();
}

// The dictionary's FILTRO_POR_DEFECTO is applied when the dataset first opens, and the
// OnStateChange handler assigned beforehand still runs. It is taken once per dataset, so it does
// not come back after the filters are cleared and the dataset reopened. The row is deleted at the
// end because the database is shared by the whole suite.
TEST_F(KelDataSourceTest, DefaultFiltersRunWhateverHandlerTheFormAssigns) {
  Exec(QStringLiteral(
      "insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, FILTRO_POR_DEFECTO) values ('FILTRADA', 'NOMBRE', 'O')"));
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE from FILTRADA where GRUPO = 1"));
  TKelDataSource source;
  int changes = 0;
  source.OnStateChange = [&](QObject*) { ++changes; };
  source.SetDataSet(query.get());
  query->Open();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(source.GetFiltro("NOMBRE"), "O");
  EXPECT_EQ(Ids(*query), (QSet<int>{2}));
  source.BorrarFiltros();
  query->Close();
  query->Open();
  EXPECT_TRUE(source.Filtros().IsEmpty()) << "taken once per dataset";
  Exec(QStringLiteral("delete from Z_DIC_CAMPOS where NOMBRE_TABLA = 'FILTRADA'"));
}

// Only a filter the user set counts as his own: not a default of the dictionary as it was taken,
// nor a classification's exact value.
TEST_F(KelDataSourceTest, OnlyTheUsersOwnFiltersCountAsHis) {
  // Only the default as taken, a classification's exact value and no filters at all leave
  // FiltroDelUsuario false. Changing the default, or filtering another field, makes it true.
  // Setting the default value again makes it false once more.
  Exec(QStringLiteral(
      "insert into Z_DIC_CAMPOS (NOMBRE_TABLA, NOMBRE_CAMPO, FILTRO_POR_DEFECTO) values ('FILTRADA', 'NOMBRE', 'O')"));
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA"));
  TKelDataSource source;
  source.SetDataSet(query.get());
  query->Open();
  ASSERT_EQ(source.GetFiltro("NOMBRE"), "O");
  struct Step {
    const char* what;
    std::function<void()> action;
    bool own;
  };
  const Step steps[] = {
      {"the default as taken", [] {}, false},
      {"a classification's value", [&] { source.AddFiltroValor("GRUPO", "1"); }, false},
      {"the default changed", [&] { source.AddFiltro("NOMBRE", "A"); }, true},
      {"the default again", [&] { source.AddFiltro("NOMBRE", "O"); }, false},
      {"another field", [&] { source.AddFiltro("IMPORTE", "10"); }, true},
      {"every filter removed", [&] { source.BorrarFiltros(); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    EXPECT_EQ(source.FiltroDelUsuario(), step.own);
  }
  Exec(QStringLiteral("delete from Z_DIC_CAMPOS where NOMBRE_TABLA = 'FILTRADA'"));
}

// A refused filter removes every filter and leaves the user on the record he was on.
TEST_F(KelDataSourceTest, ARefusedFilterKeepsTheCurrentRecord) {
  // For a query, a dataset and a table: the record on ID 5 within group 1 must stay current when
  // "12AB" on IMPORTE is refused. The refusal removes every filter, GRUPO included, and leaves the
  // dataset open. The source is detached before the close, so the next kind starts with no source
  // bound.
  auto query = Query(QStringLiteral("select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA order by ID"));
  auto dataSet = std::make_unique<TKelIBDataSet>();
  dataSet->SetDatabase(&db);
  dataSet->SetTransaction(&tr);
  dataSet->SetSelectSQL({QStringLiteral("select ID, GRUPO, NOMBRE, IMPORTE from FILTRADA order by ID")});
  auto table = Table(QStringLiteral("FILTRADA"));
  for (TDataSet* ds : std::initializer_list<TDataSet*>{query.get(), dataSet.get(), table.get()}) {
    SCOPED_TRACE(ds->metaObject()->className());
    TKelDataSource source;
    source.SetDataSet(ds);
    ds->Open();
    source.AddFiltro("GRUPO", "1");
    ASSERT_TRUE(ds->Locate("ID", 5, TLocateOptions()));
    MessageRecorder shown;
    source.AddFiltro("IMPORTE", "12AB");
    ASSERT_EQ(shown.messages.size(), 1);
    EXPECT_TRUE(source.Filtros().IsEmpty());
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 5);
    source.SetDataSet(nullptr);
    ds->Close();
  }
}

}  // namespace
}  // namespace ov::test

#include "test_keldatasource.moc"
