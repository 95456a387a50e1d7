// The privilege matrix of db/README.md against the demo database: every table, view, procedure and
// function is named there, and ANA (OVANTA_USUARIO) and LUIS (OVANTA_ADMIN) can do what it allows
// and nothing else. Then the ways around it that must stay closed.
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <tuple>

#include "test_db_support.h"

namespace ov::test {
namespace {

// Tests that the privilege matrix in db/README.md matches the demo database. The matrix is read
// again in each test by Matriz and turned into a Derechos row per object name. Each test then
// works through Sessions on the fixture's database_. The checks are: the schema catalog and the
// matrix name the same objects, each routine and table behaves as the matrix allows for ANA and
// for LUIS, only LUIS runs schema statements, the listed bypasses are refused with their messages,
// the program's own writes succeed for ANA, and no foreign key lets a writable master act on a
// read-only detail.
struct Derechos {
  QString kind, user, admin;
};

// The rows of the matrix by object name.
QMap<QString, Derechos> Matriz() {
  // The path comes from the OV_DB_README macro. If the file cannot be opened the map is empty, and
  // the tests that assert a non-empty matrix then fail at once.
  QFile file(QStringLiteral(OV_DB_README));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Matches a markdown table row whose first cell is a backticked name (letters, digits, _, <, >
  // or $), followed by a one-word kind, then the user cell and the admin cell. Any other line is
  // skipped, and a name that appears twice keeps its last row.
  static const QRegularExpression kRow(
      QStringLiteral("^\\| `([A-Za-z0-9_<>$]+)` \\| (\\w+) \\| ([^|]+) \\| ([^|]+) \\|"));
  QMap<QString, Derechos> rows;
  for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
    const auto m = kRow.match(line);
    // The cells are trimmed because [^|]+ keeps any spaces beyond the single one the pattern
    // consumes on each side.
    if (m.hasMatch()) rows.insert(m.captured(1), {m.captured(2), m.captured(3).trimmed(), m.captured(4).trimmed()});
  }
  return rows;
}

// The matrix name of a schema object: a template's print procedure goes by its pattern.
QString NombreEnMatriz(const QString& name) {
  // All OV_IMPRES_ procedures share one matrix row. For example, OV_IMPRES_PRUEBA, which the
  // schema test creates, is looked up as OV_IMPRES_<template>.
  return name.startsWith(QLatin1String("OV_IMPRES_")) ? QStringLiteral("OV_IMPRES_<template>") : name;
}

// A view that is not updatable refuses writes before privileges are looked at.
bool Denegado(const QString& error) {
  // An empty error (success) is never a denial, and any error without these two phrases is not one
  // either.
  return error.contains(QLatin1String("no permission for")) || error.contains(QLatin1String("read-only view"));
}

class Privilegios : public DemoDatabase {};

TEST_F(Privilegios, TheMatrixNamesEveryObjectOfTheSchema) {
  const QMap<QString, Derechos> matriz = Matriz();
  ASSERT_FALSE(matriz.isEmpty());
  Session sysdba(*database_);
  QSet<QString> enEsquema;
  // Lists every non-system relation as table or view (a view has view BLR), every non-system
  // procedure and every non-system function, each with the kind the matrix must state.
  for (const Row& row : sysdba.Query(
           "select trim(RDB$RELATION_NAME), iif(RDB$VIEW_BLR is null, 'table', 'view') from RDB$RELATIONS "
           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 union all "
           "select trim(RDB$PROCEDURE_NAME), 'procedure' from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
           "union all select trim(RDB$FUNCTION_NAME), 'function' from RDB$FUNCTIONS "
           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0")) {
    const QString name = NombreEnMatriz(row[0]);
    enEsquema << name;
    EXPECT_TRUE(matriz.contains(name)) << "db/README.md does not name " << row[0].toStdString();
    if (matriz.contains(name)) {
      // Only compared when the name exists, so a missing row gives one failure, not two.
      EXPECT_EQ(matriz[name].kind, row[1]) << name.toStdString();
    }
  }
  // Reverse direction: a matrix row with no schema object fails. The template row passes as long
  // as at least one OV_IMPRES_ procedure exists.
  for (auto it = matriz.begin(); it != matriz.end(); ++it)
    EXPECT_TRUE(enEsquema.contains(it.key())) << "db/README.md names " << it.key().toStdString() << ", which is gone";
}

// Each right of the matrix tried as each demo user, in a transaction rolled back at the end.
TEST_F(Privilegios, EachRoleHasTheRightsOfTheMatrixAndNoOther) {
  const QMap<QString, Derechos> matriz = Matriz();
  ASSERT_FALSE(matriz.isEmpty());
  Session sysdba(*database_);
  // A column each table can be written with (not computed), and the inputs of each routine.
  QMap<QString, QString> columna;
  // Picks the alphabetically first non-computed field of every non-system relation, views
  // included, as the column for the insert and update attempts.
  for (const Row& row :
       sysdba.Query("select trim(rf.RDB$RELATION_NAME), min(trim(rf.RDB$FIELD_NAME)) from RDB$RELATION_FIELDS rf "
                    "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE join RDB$RELATIONS r on "
                    "r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and "
                    "f.RDB$COMPUTED_BLR is null group by 1"))
    columna.insert(row[0], row[1]);
  // Encodes a routine as inputs × 2 + 1 if it has any output parameter. For example, three inputs
  // with outputs give 7: 7 / 2 = 3 nulls, and the odd bit makes it a selectable call.
  QMap<QString, int> entradas;
  for (const Row& row : sysdba.Query(
           "select trim(p.RDB$PROCEDURE_NAME), (select count(*) from RDB$PROCEDURE_PARAMETERS a where "
           "a.RDB$PROCEDURE_NAME = p.RDB$PROCEDURE_NAME and a.RDB$PARAMETER_TYPE = 0), iif(exists (select 1 from "
           "RDB$PROCEDURE_PARAMETERS a where a.RDB$PROCEDURE_NAME = p.RDB$PROCEDURE_NAME and a.RDB$PARAMETER_TYPE = "
           "1), "
           "1, 0) from RDB$PROCEDURES p where coalesce(p.RDB$SYSTEM_FLAG, 0) = 0"))
    entradas.insert(row[0], row[1].toInt() * 2 + row[2].toInt());
  // Argument position 0 is the return value, so only positions above 0 are counted. Doubling
  // leaves the odd bit at 0; whether the call is a function is read from the matrix kind instead.
  for (const Row& row :
       sysdba.Query("select trim(f.RDB$FUNCTION_NAME), (select count(*) from RDB$FUNCTION_ARGUMENTS a where "
                    "a.RDB$FUNCTION_NAME = f.RDB$FUNCTION_NAME and a.RDB$ARGUMENT_POSITION > 0) from RDB$FUNCTIONS f "
                    "where coalesce(f.RDB$SYSTEM_FLAG, 0) = 0"))
    entradas.insert(row[0], row[1].toInt() * 2);

  // The pointer to member picks the matrix cell (user or admin) that applies to each demo user.
  const struct {
    QString user, role;
    QString Derechos::*rights;
  } usuarios[] = {{"ANA", "OVANTA_USUARIO", &Derechos::user}, {"LUIS", "OVANTA_ADMIN", &Derechos::admin}};
  for (const auto& u : usuarios) {
    Session session(*database_, u.user, u.role);
    // Returns the error text of the statement, which is empty when it succeeds.
    const auto intento = [&](const QString& sql) { return ErrorOf([&] { session.ExecText(sql); }); };
    for (auto it = entradas.begin(); it != entradas.end(); ++it) {
      const QString name = it.key();
      // A name without a matrix row yields an empty default Derechos, so the call is expected to
      // be denied.
      const QString rights = matriz.value(NombreEnMatriz(name)).*u.rights;
      const bool isFunction = matriz.value(NombreEnMatriz(name)).kind == QLatin1String("function");
      const QString args = QStringList(it.value() / 2, QStringLiteral("null")).join(", ");
      const QString sql = isFunction       ? "select " + name + "(" + args + ") from RDB$DATABASE"
                          : it.value() % 2 ? "select * from " + name + (args.isEmpty() ? "" : "(" + args + ")")
                                           : "execute procedure " + name + (args.isEmpty() ? "" : " " + args);
      SCOPED_TRACE((u.user + ": " + sql).toStdString());
      // Only the exact cell "execute" allows a call. The null arguments may make an allowed call
      // fail in other ways, which Denegado does not count as a denial.
      EXPECT_EQ(Denegado(intento(sql)), rights != QLatin1String("execute")) << intento(sql).toStdString();
    }
    for (auto it = columna.begin(); it != columna.end(); ++it) {
      const QString table = it.key(), column = it.value();
      const QString rights = matriz.value(table).*u.rights;
      // Substring tests, so a cell naming both read and write grants both.
      const bool read = rights.contains(QLatin1String("read")), write = rights.contains(QLatin1String("write"));
      // Every statement has a false condition (or inserts from an empty select), so no row changes
      // and only the privilege check decides the outcome.
      const struct {
        QString sql;
        bool allowed;
      } intentos[] = {
          {"select count(*) from " + table + " where 1 = 0", read},
          {"insert into " + table + " (" + column + ") select null from RDB$DATABASE where 1 = 0", write},
          {"update " + table + " set " + column + " = null where 1 = 0", write},
          {"delete from " + table + " where 1 = 0", write},
      };
      for (const auto& i : intentos) {
        SCOPED_TRACE((u.user + ": " + i.sql).toStdString());
        const QString error = intento(i.sql);
        EXPECT_EQ(Denegado(error), !i.allowed) << error.toStdString();
      }
    }
  }
}

// Schema statements: the user role makes and changes nothing; the administrator role does what
// confirming a template needs.
TEST_F(Privilegios, OnlyTheAdministratorChangesTheSchema) {
  // Covers altering a procedure, adding a trigger, adding a column and creating a print template
  // procedure.
  const QString ddl[] = {
      "alter procedure OV_PERMISO_CLAVES (P_NOMBRE_TABLA COD_IDENT) returns (S_CODIGO COD_MEDIO) as begin end",
      "create trigger TERCERO_PRUEBA for TERCERO before update as begin end",
      "alter table OV_TABLA_DATOS add PRUEBA_COLUMNA integer",
      "create procedure OV_IMPRES_PRUEBA as begin end",
  };
  for (const auto& [user, role, allowed] :
       {std::tuple{"ANA", "OVANTA_USUARIO", false}, {"LUIS", "OVANTA_ADMIN", true}}) {
    for (const QString& sql : ddl) {
      // A new session for each statement, so one statement's outcome is not carried into the next.
      Session session(*database_, user, role);
      SCOPED_TRACE((QString(user) + ": " + sql).toStdString());
      const QString error = ErrorOf([&] { session.ExecText(sql); });
      // Any error counts against LUIS, and any error at all satisfies the check for ANA.
      EXPECT_EQ(error.isEmpty(), allowed) << error.toStdString();
    }
  }
}

// The ways around the matrix found by trying the demo as ANA: each is refused.
TEST_F(Privilegios, TheWaysAroundTheMatrixAreClosed) {
  const struct {
    QString what, sql, refusal;
  } cases[] = {
      {"codes of two users swapped",
       "update USUARIO set CODIGO = iif(CODIGO = 'ANA', 'LUIS', 'ANA') "
       "where CODIGO in ('ANA', 'LUIS')",
       "no permission for UPDATE"},
      {"a group given by an execute block",
       "execute block as begin insert into OV_USUARIO_PRIV (COD_USUARIO, COD_GRUPO_PRIV) values ('ANA', 'SUPERV'); end",
       "no permission for INSERT"},
      {"a lookup statement stored in the dictionary",
       "update Z_DIC_CAMPOS set OJEAR_SQL_SELECT = 'select 1 from RDB$DATABASE' where 1 = 1",
       "no permission for UPDATE"},
      {"a control flag of an item", "update OV_DIC_DATO set CTRL_ESCRITURA = 'N' where CODIGO = 'REQUIERE_PARADA'",
       "no permission for UPDATE"},
      {"the documents read past the item privileges", "select REQUIERE_PARADA from OV_TABLA_DATOS",
       "no permission for SELECT"},
      {"an item written without its privilege",
       "update VW_OV_TABLA_DATOS set REQUIERE_PARADA = 'N' where SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1",
       "No tiene permiso para escribir el dato REQUIERE_PARADA."},
      {"a document holding such an item deleted",
       "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 3 and SYS_NRO_GRID = -1",
       "No tiene permiso para escribir el dato Requiere parada."},
      {"a setting of another user",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_CUR_USER', 'LUIS', null, 'PRUEBA', 'VALOR', 1, null, null, null, "
       "null)",
       "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación."},
      {"a workstation's setting",
       "execute procedure Z_REG_SET_VALOR ('HDBKEY_LOCAL_MACH', null, 'PUESTO-LUIS', 'RUZOVIVIVIR\\OPCIONES\\EXPORT', "
       "'EXCEL_PATH', null, null, null, '/bin/sh', null)",
       "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación."},
      {"another user's setting written directly", "update Z_REGISTRO set VAL_STRING = 'x' where USUARIO = 'LUIS'",
       "Solo un administrador puede cambiar los ajustes de otro usuario, de un puesto o de la instalación."},
      {"a shift's agenda after the context variable",
       "execute block as begin rdb$set_context('USER_TRANSACTION', 'OV_GENERANDO_AGENDA', 'S'); "
       "update OV_AGENDA set C1 = 'KEL$NULO' where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = 'NOC'; end",
       "No tiene permiso para modificar la agenda del turno NOC."},
      {"a shift's plan", "delete from OV_TURNO_LIN where COD_TURNO = 'NOC'",
       "No tiene permiso para modificar el turno NOC."},
      {"a shift's header", "update OV_TURNO_CAB set NOMBRE = 'x' where CODIGO = 'NOC'",
       "No tiene permiso para modificar el turno NOC."},
      {"a form definition through the recording procedure",
       "execute procedure Z_FORM_REGISTRA ('OVANTA', 'FORM_RECURSOS', 'x', 'CABLINDET', 'TFormPrincipal')",
       "no permission for EXECUTE access to PROCEDURE Z_FORM_REGISTRA"},
      {"a form recorded directly", "update Z_FORM set NOMBRE_CLASE = 'TFormPrincipal' where 1 = 1",
       "no permission for UPDATE"},
  };
  // LUIS first commits one setting of his own, so the cases on LUIS's settings have a row to
  // reach.
  Session luis(*database_, "LUIS", "OVANTA_ADMIN");
  luis.Exec(
      "update or insert into Z_REGISTRO (CLAVE_ROOT, USUARIO, ESTACION, CLAVE, NOMBRE_VALOR, VAL_STRING) "
      "values ('HDBKEY_CUR_USER', 'LUIS', '', 'PRUEBA', 'VALOR', 'a') matching (CLAVE_ROOT, USUARIO, ESTACION, "
      "CLAVE, NOMBRE_VALOR)");
  luis.Commit();
  // The count is taken before the cases, so the final check can show the delete of shift NOC's
  // plan left every line.
  const QString planNoc = luis.Value("select count(*) from OV_TURNO_LIN where COD_TURNO = 'NOC'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    // Each case gets a fresh ANA session, so an earlier failure cannot affect a later case.
    Session ana(*database_, "ANA", "OVANTA_USUARIO");
    const QString error = ErrorOf([&] { ana.ExecText(c.sql); });
    // Matched as a substring, so the refusal text must appear somewhere in the error, not be the
    // whole error.
    EXPECT_TRUE(error.contains(c.refusal)) << error.toStdString();
    // Whatever a refused statement may have left is committed, so the final count would see any
    // lines it removed.
    ana.Commit();
  }
  // The shift's plan is whole.
  EXPECT_EQ(luis.Value("select count(*) from OV_TURNO_LIN where COD_TURNO = 'NOC'"), planNoc);
}

// What the program itself writes as ANA keeps working: its settings, its connection and the agenda
// of the shifts she sees (the recording of forms is an administrator's).
TEST_F(Privilegios, TheProgramsOwnWritesWorkForTheUserRole) {
  // Each statement must succeed with an empty error. Their order matters: the agenda row for TAR
  // is updated after OV_GEN_AGENDA in the same session, and the connection row is updated after
  // Z_SET_CONEXION.
  const QString cases[] = {
      "execute procedure Z_REG_SET_VALOR ('HDBKEY_CUR_USER', '', null, 'OVANTA\\FORMULARIOS', 'ARBOL', null, null, "
      "null, 'S', null)",
      "execute procedure Z_REG_DEL_VALOR ('HDBKEY_CUR_USER', '', null, 'OVANTA\\FORMULARIOS', 'ARBOL')",
      "execute procedure Z_SET_CONEXION ('OVANTA', null, 0, 'PUESTO-ANA', 'ana', 1)",
      "update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = '30M' where ID_CONEXION = current_connection",
      "execute procedure Z_REGISTRA_DEPURACION ('Prueba', 'Texto')",
      "select count(*) from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', '60M', 'N')",
      "update OV_AGENDA set C1 = 'TAR' where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = 'TAR' and "
      "VISTA_GRANULARIDAD = '60M'",
  };
  Session ana(*database_, "ANA", "OVANTA_USUARIO");
  for (const QString& sql : cases) {
    SCOPED_TRACE(sql.toStdString());
    EXPECT_EQ(ErrorOf([&] { ana.ExecText(sql); }), "");
  }
  // The workstation setting is read back only after the writes are committed.
  ana.Commit();
  // The workstation's agenda scale went to its setting through the connection's trigger.
  EXPECT_EQ(ana.Value("select VAL_STRING from Z_REGISTRO where CLAVE_ROOT = 'HDBKEY_LOCAL_MACH' and "
                      "CLAVE = 'OVANTA\\TURNOS' and NOMBRE_VALOR = 'VISTA_GRANULARIDAD'"),
            "30M");
}

// No table the user role writes cascades into one it only reads: a change of a code there would
// change rights or code that the user may not write.
TEST_F(Privilegios, NoWritableTableCascadesIntoAReadOnlyOne) {
  const QMap<QString, Derechos> matriz = Matriz();
  Session sysdba(*database_);
  // Joins each foreign key to its constraint to get the detail table and to the referenced unique
  // key to get the master table, with the update and delete rules trimmed.
  for (const Row& row :
       sysdba.Query("select trim(d.RDB$RELATION_NAME), trim(m.RDB$RELATION_NAME), trim(c.RDB$CONSTRAINT_NAME), "
                    "trim(r.RDB$UPDATE_RULE), trim(r.RDB$DELETE_RULE) from RDB$REF_CONSTRAINTS r "
                    "join RDB$RELATION_CONSTRAINTS c on c.RDB$CONSTRAINT_NAME = r.RDB$CONSTRAINT_NAME "
                    "join RDB$RELATION_CONSTRAINTS m on m.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ "
                    "join RDB$RELATION_CONSTRAINTS d on d.RDB$CONSTRAINT_NAME = r.RDB$CONSTRAINT_NAME")) {
    // Write access is a substring test, while read-only means the user cell is exactly "read".
    const bool masterWritable = matriz.value(row[1]).user.contains(QLatin1String("write"));
    const bool detailReadOnly = matriz.value(row[0]).user == QLatin1String("read");
    // Any rule other than RESTRICT, such as CASCADE or SET NULL, on either update or delete counts
    // as acting on the detail.
    const bool acts = row[3] != QLatin1String("RESTRICT") || row[4] != QLatin1String("RESTRICT");
    // A failure reports the constraint name.
    EXPECT_FALSE(masterWritable && detailReadOnly && acts) << row[2].toStdString();
  }
}

}  // namespace
}  // namespace ov::test
