// The domains do what the program reads from their names, the columns of the forms' tables take
// inserts of their keys, and the demo database holds what a newcomer opens.

#include <QFile>

#include "foundation/kelutils.h"
#include "test_db_support.h"

namespace ov::test {
namespace {

// The tables the program's forms and grids insert into with their key columns only.
const QStringList kFormTables{"ALMACEN",
                              "CAB_ALBARAN_VENTA",
                              "LIN_ALBARAN_VENTA",
                              "OV_ACTIVO",
                              "OV_AGENDA",
                              "OV_CENTRO_ACTIVIDAD",
                              "OV_DIC_DATO",
                              "OV_DIC_DATO_PRIV",
                              "OV_DIC_DATO_VAL_PERM",
                              "OV_FORM_PLANTILLA_CAB",
                              "OV_FORM_PLANTILLA_DET",
                              "OV_FORM_PLANTILLA_LIN",
                              "OV_GRUPO_ESTAD_DIC_DATO",
                              "OV_GRUPO_PRIV",
                              "OV_PROC",
                              "OV_RECURSO",
                              "OV_RECURSO_ESTADO",
                              "OV_TABLA_DATOS",
                              "OV_TIPO_DATO",
                              "OV_TURNO_CAB",
                              "OV_USUARIO_PRIV",
                              "OV_VISTA_GRANULARIDAD",
                              "PRODUCTO",
                              "TERCERO",
                              "TPV_DATOS_CONEXION",
                              "TPV_INFORME_FR",
                              "USUARIO",
                              "Z_COMANDO",
                              "Z_DIC_CAMPOS",
                              "Z_DIC_TABLAS",
                              "Z_FORM_COMPONENT"};

// Flattens query results to one text per row, with the cells joined by '.'. For example, a row
// {"Z_COMANDO", "ID"} becomes "Z_COMANDO.ID". An empty result gives an empty list, which is what
// the checks against QStringList{} mean by "no offending row".
QStringList Column(const Rows& rows) {
  QStringList values;
  for (const Row& row : rows) values << row.join('.');
  return values;
}

// All tests of the suite read the one demo copy made by SetUpTestSuite. The dictionary test
// reloads a script on it, so the other tests depend on that reload changing nothing.
class Demo : public DemoDatabase {};

TEST_F(Demo, DomainsThatSetInputFlags) {
  // SYSDBA with no role, so the system tables show every user object. The engine's default
  // transaction is rolled back when the test ends.
  Session session(*database_);
  // Only the domains meant for it start with the letters that set input flags.
  EXPECT_EQ(Column(session.Query(
                "select trim(RDB$FIELD_NAME) from RDB$FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and ("
                "RDB$FIELD_NAME starting with 'CIF' or RDB$FIELD_NAME starting with 'CLA' or RDB$FIELD_NAME starting "
                "with 'COD' or RDB$FIELD_NAME starting with 'DOC' or RDB$FIELD_NAME starting with 'NOS' or "
                "RDB$FIELD_NAME starting with 'SIN' or RDB$FIELD_NAME starting with 'NUM' or RDB$FIELD_NAME starting "
                "with 'GEN') order by 1")),
            (QStringList{"CIF_NIF", "COD_COMP", "COD_CORTO", "COD_IDENT", "COD_MEDIO", "COD_TIPO", "GEN_CLAVE",
                         "NUM_LINEA", "SINO", "SINO_NULO", "SINO_S"}));
  // A NUM domain only on the last column of its table's primary key.
  EXPECT_EQ(Column(session.Query(
                "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf "
                "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and r.RDB$VIEW_BLR is null "
                "where rf.RDB$FIELD_SOURCE starting with 'NUM' and coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0 and "
                "(select max(s.RDB$FIELD_POSITION) from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and "
                "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY') is distinct from "
                "(select s.RDB$FIELD_POSITION from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and "
                "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME)")),
            QStringList{});
  // A GEN domain only on a key whose generator the program finds (GEN_<T>_<F>, <T>_<F>, GEN_<T>, <T>).
  const Rows generated = session.Query(
      "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), (select count(*) from RDB$GENERATORS g where "
      "trim(g.RDB$GENERATOR_NAME) in ('GEN_' || trim(rf.RDB$RELATION_NAME) || '_' || trim(rf.RDB$FIELD_NAME), "
      "trim(rf.RDB$RELATION_NAME) || '_' || trim(rf.RDB$FIELD_NAME), 'GEN_' || trim(rf.RDB$RELATION_NAME), "
      "trim(rf.RDB$RELATION_NAME))), (select count(*) from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
      "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and "
      "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf "
      "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and r.RDB$VIEW_BLR is null "
      "where rf.RDB$FIELD_SOURCE starting with 'GEN' order by 1");
  // Each row holds the table, the column, how many generators carry one of the four names, and how
  // many primary-key segments name the column. "1", "1" means exactly one generator was found and
  // the column is part of the key. Only these two columns use a GEN domain.
  EXPECT_EQ(generated, (Rows{{"CAB_ALBARAN_VENTA", "NRO_ALBARAN", "1", "1"}, {"Z_COMANDO", "ID", "1", "1"}}));
}

// The query lists columns that are NOT NULL at the column or domain level, have no default at
// either level, are not computed and are not in the primary key. An insert of the key alone would
// fail on any such column, so each form table must list none.
TEST_F(Demo, ColumnsTheFormsDoNotInsertAreNullableOrDefaulted) {
  Session session(*database_);
  // The table goes in through the :T marker. A failing table is printed after the mismatch.
  for (const QString& table : kFormTables) {
    // The header insert of a document writes its template too.
    EXPECT_EQ(Column(session.Query(
                  "select trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf join RDB$FIELDS f on "
                  "f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = :T and "
                  "(rf.RDB$NULL_FLAG = 1 or f.RDB$NULL_FLAG = 1) and rf.RDB$DEFAULT_SOURCE is null and "
                  "f.RDB$DEFAULT_SOURCE is null and f.RDB$COMPUTED_BLR is null and "
                  "not (rf.RDB$RELATION_NAME = 'OV_TABLA_DATOS' and rf.RDB$FIELD_NAME = 'SYS_COD_PLANTILLA') and "
                  "not exists (select 1 from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                  "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$RELATION_NAME = rf.RDB$RELATION_NAME and "
                  "c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and s.RDB$FIELD_NAME = rf.RDB$FIELD_NAME)",
                  {{"T", table}})),
              QStringList{})
        << table.toStdString();
  }
  // No BOOLEAN, no identity column, and BIGINT only on the debug log's key (read by datasets) and on
  // the transaction numbers of the keys counted (read by no dataset).
  EXPECT_EQ(Column(session.Query(
                "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf join "
                "RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE where coalesce(rf.RDB$SYSTEM_FLAG, 0) = 0 and "
                "(f.RDB$FIELD_TYPE = 23 or (f.RDB$FIELD_TYPE = 16 and f.RDB$FIELD_SCALE = 0) or "
                "rf.RDB$IDENTITY_TYPE is not null)")),
            (QStringList{"Z_DEPURACION.ID", "Z_CLAVES_CONEXION.TRANSACCION"}));
}

TEST_F(Demo, CommandsOpenDescribedObjectsAndRegisteredForms) {
  Session session(*database_);
  // AND binds tighter than OR. A command is reported when its NOMBRE_TABLA is neither a table or
  // view nor a procedure, or when Z_DIC_TABLAS has no row for it with DESCRIPCION > ''. That
  // condition rejects both null and empty descriptions.
  EXPECT_EQ(Column(session.Query(
                "select a.ID, a.NOMBRE_TABLA from Z_COMANDO a where a.NOMBRE_TABLA is not null and ("
                "not exists (select 1 from RDB$RELATIONS where RDB$RELATION_NAME = a.NOMBRE_TABLA) and "
                "not exists (select 1 from RDB$PROCEDURES where RDB$PROCEDURE_NAME = a.NOMBRE_TABLA) or "
                "not exists (select 1 from Z_DIC_TABLAS t where t.NOMBRE = a.NOMBRE_TABLA and t.DESCRIPCION > ''))")),
            QStringList{});
  // A form is looked up under the command's own application, or under 'OVANTA' when COD_APLICACION
  // is null. A form registered only for another application counts as missing.
  EXPECT_EQ(
      Column(session.Query(
          "select a.ID, a.COD_FORM from Z_COMANDO a where a.COD_FORM is not null and not exists (select 1 "
          "from Z_FORM f where f.CODIGO = a.COD_FORM and f.COD_APLICACION = coalesce(a.COD_APLICACION, 'OVANTA'))")),
      QStringList{});
  // The statement of a command names described tables too.
  EXPECT_EQ(session.Value("select DESCRIPCION from Z_DIC_TABLAS where NOMBRE = 'CAB_ALBARAN_VENTA'"),
            "Albaranes de venta");
}

TEST_F(Demo, LoadingTheDictionaryScriptAgainChangesNothing) {
  // Both dictionary tables are flattened into six text columns. Fields are keyed as TABLE.FIELD,
  // so they sort among the tables. Ordering by the key makes two snapshots compare row for row.
  const char* const snapshot =
      "select NOMBRE, coalesce(DESCRIPCION, ''), coalesce(TREE_VIEW, ''), coalesce(CAMPO_FILTRAR, ''), "
      "coalesce(GRAN_TABLA, ''), coalesce(ES_TABLA, '') from Z_DIC_TABLAS union all "
      "select NOMBRE_TABLA || '.' || NOMBRE_CAMPO, coalesce(ETIQUETA, ''), coalesce(OJEAR_TABLA, '') || "
      "coalesce(OJEAR_SQL_SELECT, ''), coalesce(OJEAR_DESC, '') || coalesce(AYUDA, ''), coalesce(VISIBLE, '') || "
      "coalesce(SOLO_LECTURA, ''), coalesce(FIELD_POSITION, '') from Z_DIC_CAMPOS order by 1";
  // The first session lives in its own block, so its transaction is rolled back and its connection
  // closed before the script runs.
  Rows before;
  {
    Session session(*database_);
    before = session.Query(snapshot);
  }
  // The same dictionary script the demo database was built from, read from the scripts folder.
  QFile script(TestDatabase::ScriptDir() + "/demo/08-dictionary.sql");
  ASSERT_TRUE(script.open(QIODevice::ReadOnly));
  // The whole script runs again on the suite database. A new session then reads what it left.
  database_->Isql(QString::fromUtf8(script.readAll()));
  Session session(*database_);
  // Equal snapshots mean the reload added, dropped and changed no dictionary row.
  EXPECT_EQ(session.Query(snapshot), before);
  // More than a thousand rows keeps an empty or nearly empty dictionary from passing the
  // comparison by default.
  EXPECT_GT(before.size(), 1000);
}

TEST_F(Demo, HoldsTheDemoSet) {
  // One check on the demo data: a label printed on failure, a query returning one value, and that
  // value as text.
  struct Case {
    const char* what;
    QString sql;
    QString expected;
  } cases[] = {
      {"company", "select count(*) from EMPRESA a join EMPRESA_COMUNICACION b on a.CODIGO = b.CODIGO", "1"},
      {"installation row", "select SINC_CLIENTE || SINC_SERVIDOR || ES_TPV from TPV_DATOS_EMPRESA", "NNN"},
      {"schema revision", "select NOMBRE from Z_CONTROL_VERSION", "0001_ESQUEMA_INICIAL"},
      {"users", "select list(CODIGO, ' ') from (select CODIGO from USUARIO order by CODIGO)", "ANA LUIS SYSDBA"},
      {"roles",
       "select list(trim(RDB$USER) || '=' || trim(RDB$RELATION_NAME), ' ') from (select RDB$USER, "
       "RDB$RELATION_NAME from RDB$USER_PRIVILEGES where RDB$OBJECT_TYPE = 13 and RDB$USER_TYPE = 8 "
       "and RDB$USER in ('ANA', 'LUIS') order by RDB$USER)",
       "ANA=OVANTA_USUARIO LUIS=OVANTA_ADMIN"},
      {"activity centres", "select count(*) from OV_CENTRO_ACTIVIDAD", "3"},
      {"assets", "select count(*) from OV_ACTIVO", "6"},
      {"shifts with their agenda", "select count(*) from OV_AGENDA a join OV_TURNO_CAB t on t.CODIGO = a.VALOR_CLAVE",
       "28"},
      {"delivery notes", "select count(*) from CAB_ALBARAN_VENTA", "3"},
      {"delivery note lines", "select count(*) from LIN_ALBARAN_VENTA where IMPORTE > 0", "6"},
      {"templates",
       "select list(CODIGO || '=' || CONFIRMADO, ' ') from (select * from OV_FORM_PLANTILLA_CAB order by CODIGO)",
       "CHKSEG=N INCID=S REVDIA=S"},
      {"template lines", "select count(*) from OV_FORM_PLANTILLA_LIN", "20"},
      {"template values", "select count(*) from OV_FORM_PLANTILLA_DET", "10"},
      {"documents", "select count(*) from OV_TABLA_DATOS where SYS_NRO_GRID = -1", "3"},
      {"document grid rows", "select count(*) from OV_TABLA_DATOS where SYS_NRO_GRID <> -1", "4"},
      {"generated print procedures",
       "select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME starting with 'OV_IMPRES_'", "2"},
      {"commands", "select count(*) from Z_COMANDO", "19"},
      {"menu entries", "select count(*) from Z_FORM_COMPONENT where ES_FIJO = 'N'", "22"},
      {"reports", "select list(CODIGO, ' ') from (select CODIGO from VW_TPV_INFORME_FR order by CODIGO)",
       "INCID INF000001 INF000002 REVDIA"},
      {"dates in March 2025",
       "select count(*) from CAB_ALBARAN_VENTA where FECHA_DEVENGO not between '2025-03-01' and '2025-03-31'", "0"},
      {"note numbers", "select gen_id(GEN_CAB_ALBARAN_VENTA, 0) - max(NRO_ALBARAN) from CAB_ALBARAN_VENTA", "0"},
      {"command numbers", "select gen_id(GEN_Z_COMANDO, 0) - max(ID) from Z_COMANDO", "0"},
      {"document numbers", "select gen_id(GEN_OV_TABLA_DATOS, 0) - max(SYS_NRO_DOC) from OV_TABLA_DATOS", "0"},
      {"tables the menus open are described",
       "select count(*) from Z_COMANDO a left join Z_DIC_TABLAS t on t.NOMBRE = a.NOMBRE_TABLA "
       "where a.NOMBRE_TABLA is not null and t.DESCRIPCION is null",
       "0"},
  };
  // One session reads every case. Value returns an empty text when a query returns no rows, and no
  // case expects that.
  Session session(*database_);
  // In the number cases, gen_id(G, 0) reads the generator without moving it. A difference of 0
  // means the generator stands at the highest stored number, so the next number a form takes is
  // not used yet.
  for (const Case& c : cases) EXPECT_EQ(session.Value(c.sql), c.expected) << c.what;

  // Every tax code, of the company and of each third party, is checked.
  for (const Row& row : session.Query("select CIF_NIF from EMPRESA union all select CIF_NIF from TERCERO")) {
    // code is a copy handed to ValidarNIF. normalized receives its other output.
    QString code = row.first(), normalized;
    EXPECT_TRUE(ValidarNIF(code, normalized)) << row.first().toStdString();
    // code must come back from the call equal to the stored text, so the demo holds each code
    // exactly as the check leaves it.
    EXPECT_EQ(code, row.first());
  }
}

}  // namespace
}  // namespace ov::test
