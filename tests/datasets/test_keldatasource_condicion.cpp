// The condition of a filter and its splice into a statement, without a database.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "datasets/keldatasource.h"
#include "datasets/sqlclauses.h"
#include "dictestdataset.h"
#include "platform/exceptions.h"
#include "testscopes.h"

namespace ov::test {
namespace {

// Builds a filter column from its expression, its class and the servidor flag, which defaults to
// true. The tables pass false only with bracketed expressions, and there a date filter is kept as
// typed, '13/12/2026', instead of being turned into '2026-12-13'.
TColumnaFiltro Columna(const QString& expresion, TClaseFiltro clase, bool servidor = true) {
  return {expresion, clase, servidor};
}

// These are the three server columns most rows use. A Numero column compares bare numbers without
// quotes, as in IMPORTE=5, while Texto and Fecha compare quoted literals.
const TColumnaFiltro kNombre = Columna(QStringLiteral("NOMBRE"), TClaseFiltro::Texto);
const TColumnaFiltro kImporte = Columna(QStringLiteral("IMPORTE"), TClaseFiltro::Numero);
const TColumnaFiltro kFecha = Columna(QStringLiteral("FECHA"), TClaseFiltro::Fecha);

// Each row holds a column, the text a user typed as the filter and the condition expected from it.
struct CondicionCase {
  TColumnaFiltro columna;
  QString filtro;
  QString condicion;  // empty: rejected with "Filtro incorrecto"
};

// Day/month/year dates, as the users write them.
TFormatSettings Fechas() {
  TFormatSettings settings;
  settings.DateSeparator = QLatin1Char('/');
  // With this format, "13/12/2026" on a Fecha column becomes '2026-12-13'. The two-digit year in
  // "<13/12/26" also gives 2026, as the range row below expects.
  settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  return settings;
}

class ConstruirCondicionTest : public ::testing::TestWithParam<CondicionCase> {
  // The fixture builds this member before each row's body runs, so every row reads its dates with
  // Fechas() and not with whatever settings were in force before.
  ov::test::FormatSettingsScope settings_{Fechas()};
};

TEST_P(ConstruirCondicionTest, BuildsTheCondition) {
  const CondicionCase& c = GetParam();
  // An empty expected condition means the row must be rejected. If the call returns, the row
  // fails, and an exception of any other type escapes this catch and fails the test too.
  if (c.condicion.isEmpty()) {
    try {
      ConstruirCondicion(c.columna, c.filtro);
      ADD_FAILURE() << "accepted " << c.filtro.toStdString();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Filtro incorrecto");
    }
    return;
  }
  // The filter text is streamed with the failure so that a broken row can be told apart in the
  // table.
  EXPECT_EQ(S(ConstruirCondicion(c.columna, c.filtro)), S(c.condicion)) << c.filtro.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConstruirCondicionTest,
    ::testing::Values(
        CondicionCase{kNombre, "ABC", "NOMBRE LIKE 'ABC%'"}, CondicionCase{kNombre, "?ABC", "NOMBRE LIKE '%ABC%'"},
        CondicionCase{kNombre, " ABC", "NOMBRE LIKE '%ABC%'"},
        CondicionCase{kNombre, QString::fromUtf8("¿ABC"), "NOMBRE NOT LIKE '%ABC%'"},
        CondicionCase{kNombre, "=ABC", "NOMBRE='ABC'"}, CondicionCase{kNombre, "<>ABC", "NOMBRE<>'ABC'"},
        CondicionCase{kNombre, "A..M", "NOMBRE>='A' and NOMBRE<='M'"},
        CondicionCase{kNombre, "A,B", "NOMBRE LIKE 'A%' or NOMBRE LIKE 'B%'"},
        CondicionCase{kNombre, "A|B", "NOMBRE LIKE 'A%' or NOMBRE LIKE 'B%'"},
        CondicionCase{kNombre, "A*B", "NOMBRE LIKE 'A%' and NOMBRE LIKE 'B%'"},
        CondicionCase{kNombre, "A&B", "NOMBRE LIKE 'A%' and NOMBRE LIKE 'B%'"},
        CondicionCase{kNombre, "''", "NOMBRE IS NULL"}, CondicionCase{kNombre, "=''", "NOMBRE IS NULL"},
        CondicionCase{kNombre, "<>''", "NOMBRE IS NOT NULL"}, CondicionCase{kImporte, "''", "IMPORTE IS NULL"},
        CondicionCase{kNombre, "''|A", "NOMBRE LIKE '''''%' or NOMBRE LIKE 'A%'"},
        CondicionCase{kNombre, "O'BRIEN", "NOMBRE LIKE 'O''BRIEN%'"},
        CondicionCase{kNombre, "?AB|=CD", "NOMBRE LIKE '%AB%' or NOMBRE='CD'"},
        CondicionCase{kNombre, "= AB", "NOMBRE=' AB'"}, CondicionCase{kNombre, "??A", "NOMBRE LIKE '%?A%'"},
        CondicionCase{kNombre, "..M", "NOMBRE<='M'"}, CondicionCase{kNombre, "A..", "NOMBRE>='A'"},
        CondicionCase{kNombre, "A..|Z", "NOMBRE>='A' or NOMBRE LIKE 'Z%'"},
        CondicionCase{kNombre, "13/12/2026", "NOMBRE LIKE '13/12/2026%'"},
        CondicionCase{kNombre, "=13/12/2026", "NOMBRE='13/12/2026'"}, CondicionCase{kImporte, "5", "IMPORTE=5"},
        CondicionCase{kImporte, "-2.5", "IMPORTE=-2.5"},
        CondicionCase{kImporte, "10..20", "IMPORTE>=10 and IMPORTE<=20"},
        CondicionCase{kImporte, "10..", "IMPORTE>=10"}, CondicionCase{kImporte, ">100", "IMPORTE>100"},
        CondicionCase{kImporte, "?5|7", "IMPORTE LIKE '%5%' or IMPORTE=7"}, CondicionCase{kImporte, "12AB", ""},
        CondicionCase{kImporte, "1.2.3", ""}, CondicionCase{kImporte, ">", ""},
        CondicionCase{kFecha, "13/12/2026", "FECHA='2026-12-13'"},
        CondicionCase{kFecha, ">=1/2/2026&<13/12/26", "FECHA>='2026-02-01' and FECHA<'2026-12-13'"},
        CondicionCase{kFecha, "1/2/2026..13/12/2026", "FECHA>='2026-02-01' and FECHA<='2026-12-13'"},
        CondicionCase{kNombre, "=<>=A", ""}, CondicionCase{kNombre, "=>A", ""}, CondicionCase{kNombre, ",A", ""},
        CondicionCase{kNombre, "|A", ""}, CondicionCase{kNombre, "*A", ""}, CondicionCase{kNombre, "&A", ""},
        CondicionCase{kNombre, ",", ""}, CondicionCase{kImporte, "&", ""},
        CondicionCase{kNombre, "..,A", "NOMBRE<='' or NOMBRE LIKE 'A%'"},
        CondicionCase{kNombre, QString("A|").repeated(1000), ""},
        CondicionCase{kNombre, QString("A..B&").repeated(600), ""},
        CondicionCase{kNombre, QString("..").repeated(5000), ""},
        CondicionCase{Columna("[NOMBRE]", TClaseFiltro::Texto, false), "ABC|''",
                      "[NOMBRE] LIKE 'ABC%' or [NOMBRE] LIKE '''''%'"},
        CondicionCase{Columna("[FECHA]", TClaseFiltro::Fecha, false), "13/12/2026", "[FECHA]='13/12/2026'"}));

// The condition holds user text only in literals or as numbers: with the literals and numbers
// taken out, only the column, the operators and the joining words remain.
bool SoloLiteralesYNumeros(const QString& condicion, const QString& columna) {
  // Each quoted literal, doubled quotes included, becomes L before the column is touched. For
  // example, "NOMBRE LIKE 'O''BRIEN%'" becomes "NOMBRE LIKE L", so a column name or an apostrophe
  // inside user text cannot be mistaken for structure.
  QString resto = condicion;
  resto.replace(QRegularExpression(QStringLiteral("'(?:[^']|'')*'")), QStringLiteral("L"));
  // The whole column expression, even the cast with its spaces and parentheses, collapses to the
  // single token K.
  resto.replace(columna, QStringLiteral("K"));
  // A term is K followed by IS NULL or IS NOT NULL, or by a comparison against L or a plain
  // decimal number with an optional sign. For example, "K>=10" and "K LIKE L" match, but "K=1e5"
  // and "K=0x10" do not.
  static const QRegularExpression termino(QStringLiteral(
      R"(K(?: IS NULL| IS NOT NULL|(?: LIKE | NOT LIKE |<>|<=|>=|<|=|>)(?:L|[+-]?(?:\d+\.?\d*|\.\d+))))"));
  // The anchors make the whole remainder consist of terms joined by single-spaced and or or. For
  // example, "K>=L and K<=L" passes, while any leftover text such as "; drop" or "--" fails.
  static const QRegularExpression seguro(QStringLiteral("^%1(?: (?:and|or) %1)*$").arg(termino.pattern()));
  return seguro.match(resto).hasMatch();
}

// Every hostile filter is tried on every column. Each one must either throw "Filtro incorrecto" or
// yield a condition in which the user text survives only inside literals or as numbers.
TEST(ConstruirCondicionHostil, UserTextStaysInsideLiteralsOrNumbers) {
  const QStringList hostiles{"'",
                             "''''",
                             "' or 1=1 --",
                             "x') or ('1'='1",
                             "?x'",
                             QString::fromUtf8("¿x'"),
                             "?x' or 1=1 or '",
                             "=x'; drop table T; --",
                             "a)))",
                             "(((a",
                             "a--b",
                             "/*",
                             "a;b",
                             "WHERE 1=1",
                             "ORDER BY 1",
                             "50%",
                             "a_b",
                             "13/12/2026",
                             "=<>=1",
                             "<'",
                             ">=1 or 1=1",
                             "a@b",
                             "1e5",
                             "0x10",
                             "1 or 1=1",
                             "=1;",
                             QString(10000, QLatin1Char('x')) + "'",
                             "'..'",
                             "'|'&'"};
  // The cast expression checks that a column with parentheses, spaces and keywords of its own is
  // still spliced whole and recognised by the K replacement.
  const QString cast = QStringLiteral("CAST(NOMBRE AS VARCHAR(40) CHARACTER SET ISO8859_1) COLLATE ES_ES_CI_AI");
  const QList<TColumnaFiltro> columnas{kNombre,
                                       kImporte,
                                       kFecha,
                                       Columna(cast, TClaseFiltro::Texto),
                                       Columna("[NOMBRE]", TClaseFiltro::Texto, false),
                                       Columna("[IMPORTE]", TClaseFiltro::Numero, false)};
  for (const TColumnaFiltro& columna : columnas) {
    for (const QString& filtro : hostiles) {
      try {
        const QString condicion = ConstruirCondicion(columna, filtro);
        EXPECT_TRUE(SoloLiteralesYNumeros(condicion, columna.Expresion))
            << columna.Expresion.toStdString() << " / " << filtro.left(40).toStdString() << " -> "
            << condicion.left(200).toStdString();
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Filtro incorrecto");
      }
    }
  }
}

TEST(ConstruirCondicionHostil, ApostrophesOnANumericColumnAreComparedAsText) {
  // A contains or not-contains prefix turns a numeric column into a LIKE against a quoted literal,
  // and each apostrophe is doubled. Here "?x' or 1=1 or '" stays one literal, '%x'' or 1=1 or
  // ''%'.
  EXPECT_EQ(S(ConstruirCondicion(kImporte, "?x' or 1=1 or '")), "IMPORTE LIKE '%x'' or 1=1 or ''%'");
  EXPECT_EQ(S(ConstruirCondicion(kImporte, QString::fromUtf8("¿x'"))), "IMPORTE NOT LIKE '%x''%'");
  EXPECT_EQ(S(ConstruirCondicion(kNombre, "x') or ('1'='1")), "NOMBRE LIKE 'x'') or (''1''=''1%'");
}

// The splice of a condition into statements.
struct WhereCase {
  QString sentencia;
  QString esperada;
};

class ReemplazarWhereTest : public ::testing::TestWithParam<WhereCase> {};

const QString kCondicion = QStringLiteral("(NOMBRE LIKE 'A%')");

TEST_P(ReemplazarWhereTest, SplicesReplacesAndRemovesTheBlock) {
  const WhereCase& c = GetParam();
  // Each row makes four checks. The first splice must match the row. Filtering an already filtered
  // statement must equal filtering the original, so the block is replaced rather than appended. An
  // empty condition must remove the block and restore the original exactly, and it must leave an
  // unfiltered statement untouched.
  const QString filtrada = TKelDataSource::ReemplazarWhere(c.sentencia, kCondicion);
  EXPECT_EQ(S(filtrada), S(c.esperada));
  // This condition holds unbalanced parentheses and the word WHERE inside literals, so finding the
  // end of the block must skip literals.
  const QString otra = QStringLiteral("(NOMBRE=')))(((' or NOMBRE=' WHERE ') AND (IMPORTE=5)");
  EXPECT_EQ(S(TKelDataSource::ReemplazarWhere(filtrada, otra)), S(TKelDataSource::ReemplazarWhere(c.sentencia, otra)))
      << "a second filter replaces the block";
  EXPECT_EQ(S(TKelDataSource::ReemplazarWhere(TKelDataSource::ReemplazarWhere(filtrada, otra), QString())),
            S(c.sentencia));
  EXPECT_EQ(S(TKelDataSource::ReemplazarWhere(c.sentencia, QString())), S(c.sentencia));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReemplazarWhereTest,
    ::testing::Values(
        WhereCase{"SELECT * FROM CLIENTES\n", "SELECT * FROM CLIENTES\n WHERE /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM CLIENTES WHERE ACTIVO='S' ORDER BY NOMBRE",
                  "SELECT * FROM CLIENTES WHERE ACTIVO='S'  AND /*filtros*/(((NOMBRE LIKE 'A%'))) ORDER BY NOMBRE"},
        WhereCase{"SELECT FAMILIA, COUNT(*) FROM ARTICULOS GROUP BY FAMILIA",
                  "SELECT FAMILIA, COUNT(*) FROM ARTICULOS  WHERE /*filtros*/(((NOMBRE LIKE 'A%'))) GROUP BY FAMILIA"},
        WhereCase{"SELECT ORDERNO, GROUP_ID, WHERE_X FROM T",
                  "SELECT ORDERNO, GROUP_ID, WHERE_X FROM T WHERE /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT A, (SELECT MAX(X) FROM U WHERE U.A = T.A GROUP BY U.B) M FROM T ORDER BY A",
                  "SELECT A, (SELECT MAX(X) FROM U WHERE U.A = T.A GROUP BY U.B) M FROM T  WHERE /*filtros*/(((NOMBRE "
                  "LIKE 'A%'))) ORDER BY A"},
        WhereCase{"SELECT 'WHERE (((x))) ORDER' AS W, \"GROUP\" FROM T /* WHERE */ ORDER BY W",
                  "SELECT 'WHERE (((x))) ORDER' AS W, \"GROUP\" FROM T /* WHERE */  WHERE /*filtros*/(((NOMBRE LIKE "
                  "'A%'))) ORDER BY W"},
        WhereCase{"SELECT A, ROW_NUMBER() OVER (PARTITION BY B ORDER BY C) FROM T WHERE A > 0",
                  "SELECT A, ROW_NUMBER() OVER (PARTITION BY B ORDER BY C) FROM T WHERE A > 0 AND /*filtros*/(((NOMBRE "
                  "LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = '(((') AND D = 1",
                  "SELECT * FROM T WHERE A IN (SELECT B FROM U WHERE C = '(((') AND D = 1 AND /*filtros*/(((NOMBRE "
                  "LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE A = 1 OR B IN (1, 2)\nORDER BY A",
                  "SELECT * FROM T WHERE (/*filtros*/A = 1 OR B IN (1, 2))\n AND /*filtros*/(((NOMBRE LIKE 'A%'))) "
                  "ORDER BY A"},
        WhereCase{"SELECT * FROM T WHERE (A = 1 OR B = 2) AND C = 3",
                  "SELECT * FROM T WHERE (A = 1 OR B = 2) AND C = 3 AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE (((A = 1) OR B = 2) AND C = 3)",
                  "SELECT * FROM T WHERE (((A = 1) OR B = 2) AND C = 3) AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE (((A = 1) OR (B = 2))) ORDER BY A",
                  "SELECT * FROM T WHERE (((A = 1) OR (B = 2)))  AND /*filtros*/(((NOMBRE LIKE 'A%'))) ORDER BY A"},
        WhereCase{"SELECT * FROM T WHERE (((A = 1))) AND B = 2",
                  "SELECT * FROM T WHERE (((A = 1))) AND B = 2 AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE (((A = 1)) OR ((B = 2)))",
                  "SELECT * FROM T WHERE (((A = 1)) OR ((B = 2))) AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE ((A = 1)) OR (((B = 2)))",
                  "SELECT * FROM T WHERE (/*filtros*/((A = 1)) OR (((B = 2)))) AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM CLIENTES WHERE (((ACTIVO = 'S'))) order by 1",
                  "SELECT * FROM CLIENTES WHERE (((ACTIVO = 'S')))  AND /*filtros*/(((NOMBRE LIKE 'A%'))) order by 1"},
        WhereCase{"SELECT * FROM CLIENTES WHERE (((ACTIVO = 'S')))",
                  "SELECT * FROM CLIENTES WHERE (((ACTIVO = 'S'))) AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"SELECT * FROM T WHERE /*filtros*/ A = 1",
                  "SELECT * FROM T WHERE /*filtros*/ A = 1 AND /*filtros*/(((NOMBRE LIKE 'A%'))) "},
        WhereCase{"select *\nfrom T\nwhere A = 1\ngroup by A\norder by A",
                  "select *\nfrom T\nwhere A = 1\n AND /*filtros*/(((NOMBRE LIKE 'A%'))) group by A\norder by A"}));

// A block written by another hand, without the blanks around it: the parts it joined stay apart.
TEST(ReemplazarWhereSinBlancos, TheBlockGoesAndOneBlankJoinsTheRest) {
  const struct {
    QString sentencia;
    QString esperada;
  } casos[] = {
      {"SELECT * FROM T WHERE A <> '(((' AND /*filtros*/(((B = 1)))ORDER BY A",
       "SELECT * FROM T WHERE A <> '(((' ORDER BY A"},
      {"SELECT * FROM T WHERE /*filtros*/(((B = 1)))ORDER BY A", "SELECT * FROM T ORDER BY A"},
      {"SELECT * FROM T\nWHERE /*filtros*/(((B = 1))) ORDER BY A", "SELECT * FROM T\nORDER BY A"},
      {"SELECT * FROM T WHERE /*filtros*/(((B = 1)))", "SELECT * FROM T"},
  };
  for (const auto& c : casos) {
    // In the newline case, the newline before WHERE is kept as the single separator, so the result
    // is "T\nORDER BY A". A block at the very end leaves no trailing blank.
    EXPECT_EQ(S(TKelDataSource::ReemplazarWhere(c.sentencia, QString())), S(c.esperada));
  }
}

}  // namespace
}  // namespace ov::test
