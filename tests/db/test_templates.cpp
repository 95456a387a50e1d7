// Confirming a template end to end as the template editor does it: the DDL of the schema's
// procedures collected line by line and run in one transaction by a user with the application's
// role, then documents of the template written and printed by another user.

#include "test_db_support.h"

namespace ov::test {
namespace {

// The statements of rows (S_ORDEN, S_MANDATO): only 'S' rows count; a line ending with the
// terminator ends a statement, SET TERM changes the terminator, a blank line ends the statement.
QStringList CollectStatements(const Rows& rows) {
  // Statements finished so far, each joined from its lines with CR LF. The statement still being
  // built is kept in statement until its last line arrives.
  QStringList statements;
  QString statement;
  // The terminator starts as a semicolon and stays in force across rows until a SET TERM line
  // replaces it.
  QChar terminator = ';';
  for (const Row& row : rows) {
    // Rows whose first column is not S are skipped without ending the statement being built.
    if (row[0] != "S") continue;
    // The query gives a null as the text <null>, so a null line becomes empty and, like a blank
    // line, ends the statement.
    const QString line = row[1] == "<null>" ? QString() : row[1];
    QString upper = line.toUpper().trimmed();
    // The new terminator is the last character before the line's own ending one. SET TERM ^ ;
    // chops and trims to SET TERM ^, which gives ^, and SET TERM ; ^ gives a semicolon. The SET
    // TERM line itself joins no statement.
    if (upper.startsWith("SET TERM")) {
      upper.chop(1);
      terminator = upper.trimmed().back();
      continue;
    }
    // end is the line with trailing spaces, tabs, CR, LF and other codes below 33 removed, so a
    // terminator followed by whitespace still counts as the last character.
    QString end = line;
    while (!end.isEmpty() && end.back().unicode() < 33) end.chop(1);
    // A statement ends on an empty line, or when the first terminator in the trimmed line is also
    // its last character. A terminator met earlier in the line keeps the statement open.
    if (end.isEmpty() || end.indexOf(terminator) == end.size() - 1) {
      // The terminator is dropped from the last line. For an empty end, left(-1) gives the empty
      // string.
      const QString last = end.left(end.size() - 1);
      statement = statement.isEmpty() ? last : statement + "\r\n" + last;
      // A statement made only of blank lines is not returned, so runs of blank or null lines add
      // nothing. A statement still open when the rows run out is not returned either.
      if (!statement.trimmed().isEmpty()) statements << statement;
      statement.clear();
    } else {
      // Lines inside a statement are kept as they are, trailing whitespace included.
      statement = statement.isEmpty() ? line : statement + "\r\n" + line;
    }
  }
  return statements;
}

// Runs the table statements from OV_ALTER_TABLA_DATOS, then the print procedure statements from
// OV_GEN_PROC_IMPRES, then the dictionary procedure, the label updates and the CONFIRMADO flag,
// each through ExecText, and commits once. Any statement that raises skips the commit.
void Confirm(Session& session, const QString& code, const QString& name) {
  const Values template_{{"P_COD_PLANTILLA", code}};
  // The subquery is cut down to S_ORDEN and S_MANDATO, the two columns CollectStatements reads.
  QStringList statements =
      CollectStatements(session.Query("select S_ORDEN, S_MANDATO from (select S_ORDEN, S_COD_DIC_DATO, S_NOMBRE, "
                                      "S_DESCRIPCION, S_TIPO, S_FIELD_SOURCE, "
                                      "S_MANDATO from OV_ALTER_TABLA_DATOS(:P_COD_PLANTILLA)) ",
                                      template_));
  statements += CollectStatements(
      session.Query("select S_ORDEN, S_MANDATO from OV_GEN_PROC_IMPRES(:P_COD_PLANTILLA) ", template_));
  // After the dictionary procedure, the ETIQUETA update copies each template line's NOMBRE onto
  // the OV_TABLA_DATOS field named by its COD_DIC_DATO. The table label is built from the
  // template's name.
  statements << "execute procedure Z_GEN_DICCIONARIO"
             << QString(
                    "update Z_DIC_CAMPOS a set a.ETIQUETA = (select b.NOMBRE from OV_FORM_PLANTILLA_LIN b where "
                    "b.COD_FORM_PLANTILLA = '%1' and b.COD_DIC_DATO = a.NOMBRE_CAMPO) where a.NOMBRE_TABLA = "
                    "'OV_TABLA_DATOS' and a.NOMBRE_CAMPO in (select c.COD_DIC_DATO from OV_FORM_PLANTILLA_LIN c "
                    "where c.COD_FORM_PLANTILLA = '%1') ")
                    .arg(code)
             << "EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA 'OV_IMPRES_" + code + "', 'Impresión " + name + "'"
             << "EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO 'OV_IMPRES_" + code + "', 'P_NRO_DOC', 'Nº documento'"
             << "update OV_FORM_PLANTILLA_CAB set CONFIRMADO = 'S' where CODIGO = '" + code + "'";
  for (const QString& statement : statements) session.ExecText(statement);
  session.Commit();
}

class TemplateConfirmation : public DemoDatabase {};

TEST_F(TemplateConfirmation, ByOneUserWithTheRoleAndPrintedByAnother) {
  {
    // A session without a role: confirming must fail with a permission error.
    Session withoutRole(*database_, "ANA");
    EXPECT_TRUE(ErrorOf([&] {
                  Confirm(withoutRole, "CHKSEG", "Lista de comprobación de seguridad");
                }).contains("no permission", Qt::CaseInsensitive));
  }
  {
    // With the admin role the same confirmation must raise nothing. ASSERT stops the test
    // otherwise, since every later step needs the confirmed template.
    Session luis(*database_, "LUIS", "OVANTA_ADMIN");
    ASSERT_EQ(ErrorOf([&] { Confirm(luis, "CHKSEG", "Lista de comprobación de seguridad"); }), "");
    // Once confirmed, CHKSEG is listed by OV_SEL_FORM_CREAR next to INCID and REVDIA.
    EXPECT_EQ(luis.Query("select S_COD_PLANTILLA from OV_SEL_FORM_CREAR"), (Rows{{"CHKSEG"}, {"INCID"}, {"REVDIA"}}));
    // The ETIQUETA update in Confirm gave ZONA_SENALIZADA the name of its template line.
    EXPECT_EQ(luis.Value("select ETIQUETA from Z_DIC_CAMPOS where NOMBRE_TABLA = 'OV_TABLA_DATOS' "
                         "and NOMBRE_CAMPO = 'ZONA_SENALIZADA'"),
              "Zona señalizada");
    // Z_ACTU_ETIQ_TABLA stored the label built from the template's name.
    EXPECT_EQ(luis.Value("select DESCRIPCION from Z_DIC_TABLAS where NOMBRE = 'OV_IMPRES_CHKSEG'"),
              "Impresión Lista de comprobación de seguridad");
    // Confirming again finds every column there and only remakes the print procedure.
    EXPECT_EQ(luis.Query("select S_ORDEN from OV_ALTER_TABLA_DATOS('CHKSEG')"), (Rows{{"N"}, {"N"}}));
    // With only N rows, CollectStatements keeps nothing from the table procedure. The second
    // confirmation therefore reruns only the print procedure DDL and the dictionary statements,
    // and must not raise.
    EXPECT_EQ(ErrorOf([&] { Confirm(luis, "CHKSEG", "Lista de comprobación de seguridad"); }), "");
  }
  // A second user with the user role, not the admin one, writes and prints a document of the
  // confirmed template.
  Session ana(*database_, "ANA", "OVANTA_USUARIO");
  // OV_GEN_TABLA_DATOS_COD hands out the document number for the template; 4 is the number
  // expected in the demo data.
  const QString number = ana.Value("execute procedure OV_GEN_TABLA_DATOS_COD :P", {{"P", "CHKSEG"}});
  EXPECT_EQ(number, "4");
  // The header row of a document has SYS_NRO_GRID and SYS_NRO_LINEA both -1. It is inserted with
  // only its keys, then filled by the update below, which finds it by the old document number.
  ana.Exec(
      "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA) "
      "values (:SYS_NRO_DOC,-1,-1,'CHKSEG') ",
      {{"SYS_NRO_DOC", number}});
  ana.Exec(
      "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA=:SYS_COD_PLANTILLA,SYS_COD_ACTIVO=:SYS_COD_ACTIVO,"
      "SYS_COD_CENTRO_ACTIVIDAD=:SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO=:SYS_COD_RECURSO,"
      "SYS_CONFIRMADO=:SYS_CONFIRMADO,SYS_REGISTRADO=:SYS_REGISTRADO,EPI_CORRECTO=:EPI_CORRECTO "
      "where SYS_NRO_DOC=:OLD_SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 ",
      {{"SYS_COD_PLANTILLA", "CHKSEG"},
       {"SYS_COD_ACTIVO", "GEN01"},
       {"SYS_COD_CENTRO_ACTIVIDAD", "OBRA1"},
       {"SYS_COD_RECURSO", QString()},
       {"SYS_CONFIRMADO", "S"},
       {"SYS_REGISTRADO", "N"},
       {"EPI_CORRECTO", "S"},
       {"OLD_SYS_NRO_DOC", number}});
  ana.Commit();
  // The print procedure resolves SYS_NOM_ACTIVO from SYS_COD_ACTIVO GEN01 and returns the header
  // row with grid -1. ZONA_SENALIZADA, which the update leaves out, comes back as N.
  EXPECT_EQ(ana.Query("select SYS_NRO_DOC, SYS_NOM_ACTIVO, SYS_NRO_GRID, EPI_CORRECTO, ZONA_SENALIZADA "
                      "from OV_IMPRES_CHKSEG(:N)",
                      {{"N", number}}),
            (Rows{{number, "Grupo electrógeno 100 kVA", "-1", "S", "N"}}));
  // The structure of a confirmed template with documents stays as it is.
  EXPECT_NE(ErrorOf([&] { ana.Exec("delete from OV_FORM_PLANTILLA_LIN where COD_FORM_PLANTILLA = 'CHKSEG'"); }), "");
  // The header must refuse deletion too, and so must the lines, which are still there after the
  // refused delete above.
  EXPECT_NE(ErrorOf([&] { ana.Exec("delete from OV_FORM_PLANTILLA_CAB where CODIGO = 'CHKSEG'"); }), "");
}

// Lines numbered below 1 or under themselves would make a template's tree endless.
TEST_F(TemplateConfirmation, LinesBelowOneAndLinesUnderThemselvesAreRefused) {
  Session luis(*database_, "LUIS", "OVANTA_ADMIN");
  luis.Exec("insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE) values ('ARBOL', 'Árbol')");
  for (const char* line : {"1, null", "2, 1", "3, 2"}) {
    luis.Exec(
        QString("insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, PERTENECE_A) values ('ARBOL', ") +
        line + ")");
  }
  const struct {
    const char* sql;
    const char* error;  // a part of the error
  } cases[] = {
      {"insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA) values ('ARBOL', -1)",
       "CK_OV_FORM_PLANTILLA_LIN_NRO"},
      {"insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA) values ('ARBOL', 0)",
       "CK_OV_FORM_PLANTILLA_LIN_NRO"},
      {"update OV_FORM_PLANTILLA_LIN set NRO_LINEA = -1 where COD_FORM_PLANTILLA = 'ARBOL' and NRO_LINEA = 3",
       "CK_OV_FORM_PLANTILLA_LIN_NRO"},
      {"update OV_FORM_PLANTILLA_LIN set PERTENECE_A = 2 where COD_FORM_PLANTILLA = 'ARBOL' and NRO_LINEA = 2",
       "La línea 2 de la plantilla ARBOL no puede pertenecer a sí misma ni a una de sus líneas."},
      {"update OV_FORM_PLANTILLA_LIN set PERTENECE_A = 3 where COD_FORM_PLANTILLA = 'ARBOL' and NRO_LINEA = 1",
       "La línea 1 de la plantilla ARBOL no puede pertenecer a sí misma ni a una de sus líneas."},
      {"update OV_FORM_PLANTILLA_LIN set PERTENECE_A = 3 where COD_FORM_PLANTILLA = 'ARBOL' and NRO_LINEA = 2",
       "La línea 2 de la plantilla ARBOL no puede pertenecer a sí misma ni a una de sus líneas."},
      {"update OV_FORM_PLANTILLA_LIN set NRO_LINEA = 4, PERTENECE_A = 3 where COD_FORM_PLANTILLA = 'ARBOL' and "
       "NRO_LINEA = 1",
       "no puede pertenecer a sí misma"},
      {"insert into OV_FORM_PLANTILLA_CAB (CODIGO) values ('X' || ascii_char(10))", "CK_OV_FORM_PLANTILLA_CAB_CODIGO"},
      {"insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO) values ('X' || ascii_char(10), 'x', 'TEXTO')",
       "CK_OV_DIC_DATO_CODIGO"},
  };
  // The error texts carry accented letters, hence fromUtf8. The SQL is printed when a case fails.
  for (const auto& c : cases) {
    EXPECT_TRUE(ErrorOf([&] { luis.Exec(c.sql); }).contains(QString::fromUtf8(c.error))) << c.sql;
  }
  // Moving a line under another branch is still allowed.
  luis.Exec("insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA) values ('ARBOL', 10)");
  EXPECT_EQ(ErrorOf([&] {
              luis.Exec(
                  "update OV_FORM_PLANTILLA_LIN set PERTENECE_A = 10 where COD_FORM_PLANTILLA = 'ARBOL' and "
                  "NRO_LINEA = 2");
            }),
            "");
  // The final tree: 1 and 10 are roots, 2 is under 10, and 3 is still under 2.
  EXPECT_EQ(luis.Query("select NRO_LINEA, PERTENECE_A from OV_FORM_PLANTILLA_LIN where COD_FORM_PLANTILLA = 'ARBOL' "
                       "order by 1"),
            (Rows{{"1", "<null>"}, {"2", "10"}, {"3", "2"}, {"10", "<null>"}}));
}

}  // namespace
}  // namespace ov::test
