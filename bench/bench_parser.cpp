// Parsing a corpus of SELECT statements with the SELECT parser, against preparing the same
// statements with isc_dsql_prepare on the embedded engine, in the same run.
#include "benchcost.h"
#include "dbservices/parserselect.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

using namespace ov;

// Tables, a view and two procedures whose bodies only suspend, enough for every shape in kShapes
// to prepare against them; main runs it through Isql on a database created with no contents,
// before connecting.
const char* kSchema = R"(
create table ZONAS (ZONA integer not null primary key, NOMBRE varchar(40));
create table FAMILIAS (FAMILIA varchar(10) not null primary key, NOMBRE varchar(40));
create table CLIENTES (CODIGO varchar(10) not null primary key, NOMBRE varchar(60), CIF varchar(15),
  ZONA integer references ZONAS, ALTA date, SALDO numeric(15,2), ACTIVO char(1));
create table ARTICULOS (CODIGO varchar(20) not null primary key, DESCRIPCION varchar(80),
  PRECIO numeric(15,4), FAMILIA varchar(10) references FAMILIAS, STOCK integer);
create table FACTURAS (SERIE varchar(3) not null, NUMERO integer not null, FECHA date,
  CLIENTE varchar(10) references CLIENTES, TOTAL numeric(15,2), ESTADO char(1), primary key (SERIE, NUMERO));
create table LINEAS (SERIE varchar(3) not null, NUMERO integer not null, LINEA integer not null,
  ARTICULO varchar(20) references ARTICULOS, CANTIDAD numeric(15,3), PRECIO numeric(15,4),
  primary key (SERIE, NUMERO, LINEA));
create view V_FACTURAS (SERIE, NUMERO, FECHA, NOMBRE, TOTAL) as
  select f.SERIE, f.NUMERO, f.FECHA, c.NOMBRE, f.TOTAL from FACTURAS f join CLIENTES c on c.CODIGO = f.CLIENTE;
set term ^;
create procedure P_VENTAS (DESDE date, HASTA date, CLIENTE varchar(10))
  returns (ARTICULO varchar(20), CANTIDAD numeric(15,3), IMPORTE numeric(15,2)) as begin suspend; end^
create procedure P_SALDO (CLIENTE varchar(10)) returns (SALDO numeric(15,2), VENCIDO numeric(15,2))
  as begin suspend; end^
set term ;^
commit;
)";

// Statement shapes of the program; %1 is replaced to make each text distinct.
const char* kShapes[] = {
    "SELECT * FROM CLIENTES WHERE ZONA = %1",
    "SELECT C.CODIGO, C.NOMBRE, Z.NOMBRE AS ZONA_NOMBRE FROM CLIENTES C LEFT JOIN ZONAS Z ON Z.ZONA = C.ZONA "
    "WHERE C.SALDO > %1 ORDER BY C.NOMBRE",
    "SELECT F.SERIE, F.NUMERO, F.FECHA, F.TOTAL, C.NOMBRE FROM FACTURAS F JOIN CLIENTES C ON C.CODIGO = F.CLIENTE "
    "WHERE F.FECHA >= :DESDE AND F.TOTAL > %1 ORDER BY F.FECHA DESC, F.NUMERO",
    "SELECT L.*, A.DESCRIPCION, A.FAMILIA FROM LINEAS L JOIN ARTICULOS A ON A.CODIGO = L.ARTICULO "
    "WHERE L.SERIE = :SERIE AND L.NUMERO = %1 ORDER BY L.LINEA",
    "SELECT A.CODIGO, A.DESCRIPCION, (SELECT SUM(L.CANTIDAD) FROM LINEAS L WHERE L.ARTICULO = A.CODIGO) AS VENDIDO "
    "FROM ARTICULOS A WHERE A.STOCK < %1",
    "SELECT * FROM CLIENTES C WHERE EXISTS (SELECT 1 FROM FACTURAS F WHERE F.CLIENTE = C.CODIGO AND F.ESTADO = 'P' "
    "AND F.TOTAL > %1)",
    "WITH VENTAS AS (SELECT F.CLIENTE, SUM(F.TOTAL) AS TOTAL FROM FACTURAS F GROUP BY F.CLIENTE) "
    "SELECT C.CODIGO, C.NOMBRE, V.TOTAL FROM CLIENTES C JOIN VENTAS V ON V.CLIENTE = C.CODIGO WHERE V.TOTAL > %1",
    "WITH RECURSIVE N (I) AS (SELECT 1 FROM RDB$DATABASE UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
    "SELECT I FROM N",
    "SELECT D.FAMILIA, D.TOTAL FROM (SELECT A.FAMILIA, SUM(L.CANTIDAD * L.PRECIO) AS TOTAL FROM LINEAS L "
    "JOIN ARTICULOS A ON A.CODIGO = L.ARTICULO GROUP BY A.FAMILIA) D WHERE D.TOTAL > %1",
    "SELECT * FROM P_VENTAS(:DESDE, :HASTA, :CLIENTE) WHERE IMPORTE > %1",
    "SELECT P.ARTICULO, P.CANTIDAD, A.DESCRIPCION FROM P_VENTAS('2024-01-01', CURRENT_DATE, :CLIENTE) P "
    "JOIN ARTICULOS A ON A.CODIGO = P.ARTICULO WHERE P.CANTIDAD > %1",
    "SELECT C.CODIGO, S.SALDO, S.VENCIDO FROM CLIENTES C CROSS JOIN P_SALDO(C.CODIGO) S WHERE S.VENCIDO > %1",
    "SELECT FIRST %1 SKIP 10 CODIGO, UPPER(NOMBRE) AS NOMBRE, COALESCE(CIF, '') AS CIF FROM CLIENTES "
    "ORDER BY 2",
    "SELECT CODIGO, CASE WHEN SALDO > %1 THEN 'ALTO' WHEN SALDO > 0 THEN 'BAJO' ELSE 'NULO' END AS NIVEL, "
    "IIF(ACTIVO = 'S', 1, 0) AS ACTIVO FROM CLIENTES",
    "SELECT EXTRACT(YEAR FROM FECHA) AS ANYO, EXTRACT(MONTH FROM FECHA) AS MES, COUNT(*), SUM(TOTAL) "
    "FROM FACTURAS WHERE TOTAL > %1 GROUP BY 1, 2 HAVING COUNT(*) > 1 ORDER BY 1, 2",
    "SELECT SERIE, NUMERO, FECHA, NOMBRE, TOTAL FROM V_FACTURAS WHERE NOMBRE CONTAINING 'SA' AND TOTAL "
    "BETWEEN %1 AND 1000000",
    "SELECT A.CODIGO, A.DESCRIPCION, F.NOMBRE FROM ARTICULOS A INNER JOIN FAMILIAS F ON F.FAMILIA = A.FAMILIA "
    "WHERE A.DESCRIPCION STARTING WITH 'TOR' AND A.PRECIO <> %1",
    "SELECT CODIGO FROM CLIENTES WHERE ZONA IN (1, 2, %1) UNION SELECT CODIGO FROM CLIENTES WHERE SALDO IS NULL",
    "SELECT CAST(TOTAL AS NUMERIC(18, 2)) AS T, CAST(FECHA AS VARCHAR(10)) AS F, SERIE || '-' || NUMERO AS DOC "
    "FROM FACTURAS WHERE NUMERO > %1",
    "SELECT C.NOMBRE, (SELECT COUNT(*) FROM FACTURAS F WHERE F.CLIENTE = C.CODIGO) AS N FROM CLIENTES C "
    "WHERE C.ZONA = (SELECT MIN(Z.ZONA) FROM ZONAS Z) AND C.SALDO > %1",
    "SELECT F.*, L.LINEA, L.ARTICULO FROM FACTURAS F LEFT OUTER JOIN LINEAS L ON L.SERIE = F.SERIE AND "
    "L.NUMERO = F.NUMERO WHERE F.NUMERO = %1 AND F.ESTADO NOT IN ('A', 'X')",
    "SELECT Z.ZONA, Z.NOMBRE, COUNT(C.CODIGO) AS CLIENTES FROM ZONAS Z LEFT JOIN CLIENTES C ON C.ZONA = Z.ZONA "
    "GROUP BY Z.ZONA, Z.NOMBRE HAVING COUNT(C.CODIGO) >= %1",
    "SELECT * FROM (SELECT CODIGO, NOMBRE FROM CLIENTES WHERE ZONA = %1) D (COD, NOM) ORDER BY NOM",
    "SELECT A.CODIGO, DATEDIFF(DAY FROM C.ALTA TO CURRENT_DATE) AS DIAS, SUBSTRING(A.DESCRIPCION FROM 1 FOR 20) "
    "FROM ARTICULOS A, CLIENTES C WHERE C.CODIGO = :CLIENTE AND A.STOCK > %1",
    "SELECT F.SERIE, F.NUMERO FROM FACTURAS F WHERE F.TOTAL >= ALL (SELECT T.TOTAL FROM FACTURAS T WHERE "
    "T.CLIENTE = F.CLIENTE) AND F.NUMERO > %1",
};

// Each of the ten variants runs through every shape in order, replacing %1 with variant * 7, so
// the 25 shapes give 250 distinct texts; variant 3, for example, turns "WHERE ZONA = %1" into
// "WHERE ZONA = 21".
QStringList Corpus() {
  QStringList corpus;
  for (int variant = 1; variant <= 10; ++variant)
    for (const char* shape : kShapes) corpus << QString::fromLatin1(shape).arg(variant * 7);
  return corpus;
}

// A catalogue the parse never reads: only the parse itself is measured.
class NoCatalog : public TParserCatalog {
 public:
  QStringList SelectableFields(const QString&) override { return {}; }
  QStringList ProcedureInputs(const QString&) override { return {}; }
};

// Parses the whole corpus once with one lexer and parser, as ParseSelect does.
class CorpusParser {
 public:
  // The NoCatalog is wrapped in userData_, and the parser is handed the addresses of userData_ and
  // lexer_ once, for every statement and round.
  CorpusParser()
      : userData_(std::make_unique<NoCatalog>()), parser_(&userData_, SelectKeywords(), &lexer_, nullptr, nullptr) {}
  // One measured pass over the corpus; Reset gives the reused parser and lexer the next text, so
  // building them stays outside the measurement.
  bench::TCost Round(const QList<QByteArray>& corpus) {
    return bench::Measure("parse", [&] {
      for (const QByteArray& sql : corpus) {
        parser_.Reset(&userData_, &lexer_, sql);
        parser_.Execute();
      }
    });
  }

 private:
  // Kept in this order: members are built in declaration order, so userData_ and lexer_ exist
  // before parser_ takes their addresses in the constructor.
  TSelectParserUserData userData_;
  TSelectLexer lexer_;
  TSelectParser parser_;
};

// An error leaves 1 in status[0] and a nonzero code in status[1]; the code and the statement are
// printed and the process exits with 2, a value main never returns, so a failed prepare can't be
// read as a missed goal.
void Check(const ISC_STATUS* status, const QByteArray& sql) {
  if (status[0] == 1 && status[1] != 0) {
    std::fprintf(stderr, "prepare failed (%ld): %s\n", long(status[1]), sql.constData());
    std::exit(2);
  }
}

// Prepares and frees every statement of the corpus once.
bench::TCost PrepareRound(TIBDatabase& db, TIBTransaction& tr, const QList<QByteArray>& corpus) {
  // One status vector serves every call of the round, and each Check reads it right after its
  // call.
  ISC_STATUS_ARRAY status;
  return bench::Measure("prepare", [&] {
    for (const QByteArray& sql : corpus) {
      // The handle starts at zero because the allocation call fills in a new one.
      isc_stmt_handle statement = 0;
      IBClient.isc_dsql_alloc_statement2(status, db.HandleAddress(), &statement);
      Check(status, sql);
      // Length 0 makes the server read the text up to its terminating null, which QByteArray
      // keeps; 3 is the SQL dialect, and no output descriptor is passed, so nothing is described
      // back.
      IBClient.isc_dsql_prepare(status, tr.HandleAddress(), &statement, 0, sql.constData(), 3, nullptr);
      Check(status, sql);
      // DSQL_drop releases the statement entirely, so handles don't pile up across the 250
      // statements and the rounds.
      IBClient.isc_dsql_free_statement(status, &statement, DSQL_drop);
      Check(status, sql);
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  bench::StartCounting(argc, argv);
  // Created empty; the schema comes from kSchema on the next line.
  auto database = test::TestDatabase::Create("bench_parser", {.contents = test::DatabaseContents::Nothing});
  database->Isql(kSchema);
  TIBDatabase db;
  db.SetDatabaseName(database->ConnectionString());
  db.Params().AddStrings(
      QStringList{"user_name=" + database->User(), "password=" + database->Password(), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  TIBTransaction tr;
  tr.SetDefaultDatabase(&db);
  // A started transaction is needed because isc_dsql_prepare takes its handle; nothing is written
  // in it, and it is rolled back at the end.
  tr.StartTransaction();

  // The server receives the statements with their :name markers replaced by '?', as the data
  // layer sends them.
  QList<QByteArray> corpus, sent;
  for (const QString& sql : Corpus()) {
    corpus << sql.toUtf8();
    // The copy is needed because replace works in place on a const reference; ":DESDE AND" becomes
    // "? AND", while the parser's copy on the line above keeps the markers.
    sent << QString(sql).replace(QRegularExpression(":[A-Z_]+"), "?").toUtf8();
  }
  // Rounds of both alternate, and each side reports its fastest round: the machine's other load
  // only ever adds time, and it falls on both sides alike.
  // Instructions count the calling thread: the embedded engine prepares on it.
  CorpusParser parser;
  bench::TCost parse, prepare;
  // Each block runs 20 parse rounds and then one prepare round, with 12 and 20 passed through
  // bench::Rounds.
  for (int block = 0; block < bench::Rounds(12); ++block) {
    for (int round = 0; round < bench::Rounds(20); ++round) parse.Keep(parser.Round(corpus));
    prepare.Keep(PrepareRound(db, tr, sent));
  }
  std::printf("statements: %lld\n", (long long)corpus.size());
  // Per statement is the corpus time over its size: 0.025 s for 250 statements gives 25,000 us /
  // 250 = 100 us.
  std::printf("SELECT parser:    %10.3f ms for the corpus (%.1f us per statement)%s\n", parse.seconds * 1e3,
              parse.seconds * 1e6 / corpus.size(), bench::Instructions(parse).c_str());
  std::printf("isc_dsql_prepare: %10.3f ms for the corpus (%.1f us per statement)%s\n", prepare.seconds * 1e3,
              prepare.seconds * 1e6 / corpus.size(), bench::Instructions(prepare).c_str());
  bench::PrintBasis();
  // The ratio is the peer over the framework here, prepare over parse, judged against 40 with the
  // extra false argument; the label reads it as how many times faster the parser is.
  const bool met = bench::CheckRatio("prepare / parse (times faster)", prepare, parse, 40, false);
  tr.Rollback();
  // 0 when the goal is met and 1 when it is missed; a failed prepare has already exited with 2.
  return met ? 0 : 1;
}
