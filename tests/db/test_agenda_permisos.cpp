// The agenda of a shift kept for some privilege groups: only their members (and SYSDBA) change or
// delete its rows; making the agenda again remakes the rows of the shifts the user sees.
#include "test_db_support.h"

namespace ov::test {
namespace {

class AgendaPermisos : public DemoDatabase {};

TEST_F(AgendaPermisos, OnlyTheUsersWhoSeeAShiftWriteItsAgenda) {
  struct Case {
    QString user, role, shift;
    bool allowed;
  } cases[] = {
      {"SYSDBA", "", "NOC", true},
      {"LUIS", "OVANTA_ADMIN", "NOC", true},
      {"ANA", "OVANTA_USUARIO", "NOC", false},
      {"ANA", "OVANTA_USUARIO", "TAR", true},
  };
  const QString refused = QStringLiteral("No tiene permiso para modificar la agenda del turno ");
  for (const Case& c : cases) {
    SCOPED_TRACE((c.user + " " + c.shift).toStdString());
    Session session(*database_, c.user, c.role);
    const Values key{{"T", c.shift}};
    const QString update = ErrorOf([&] {
      session.Exec("update OV_AGENDA set C1 = C1 where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = :T", key);
    });
    const QString remove = ErrorOf(
        [&] { session.Exec("delete from OV_AGENDA where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = :T", key); });
    if (c.allowed) {
      EXPECT_EQ(update, QString());
      EXPECT_EQ(remove, QString());
    } else {
      EXPECT_TRUE(update.contains(refused + c.shift + ".")) << update.toStdString();
      EXPECT_TRUE(remove.contains(refused + c.shift + ".")) << remove.toStdString();
    }
  }
}

TEST_F(AgendaPermisos, MakingTheAgendaAgainRemakesTheShiftsTheUserSees) {
  Session session(*database_, "ANA", "OVANTA_USUARIO", kWindowTransaction);
  session.Exec("delete from OV_TURNO_LIN where COD_TURNO = 'MAN' and NRO_PERIODO between 73 and 84");
  EXPECT_EQ(session.Query("select S_NOMBRE_CAMPO from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', '60M', 'N')").size(),
            24);
  EXPECT_EQ(session.Value("select C7 || ' ' || C8 from OV_AGENDA where VISTA_GRANULARIDAD = '60M' and "
                          "NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = 'MAN'"),
            "KEL$NULO MAN");
  // The agenda of a shift she does not see stays as it was.
  EXPECT_EQ(session.Value("select C1 from OV_AGENDA where VISTA_GRANULARIDAD = '60M' and NOMBRE_TABLA = 'OV_TURNO_LIN' "
                          "and VALOR_CLAVE = 'NOC'"),
            "NOC");
}

// Two windows, of one workstation or two, make the agenda at once: the first, still open and
// untouched, holds no row the second must write, also at a scale no window showed before.
TEST_F(AgendaPermisos, TwoWindowsMakeTheAgendaAtOnce) {
  const QString agenda = "select count(*) from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', :G, 'N')";
  const QString rows = "select count(*) from OV_AGENDA where NOMBRE_TABLA = 'OV_TURNO_LIN' and VISTA_GRANULARIDAD = :G";
  for (const QString scale : {"60M", "30M"}) {
    SCOPED_TRACE(scale.toStdString());
    Session first(*database_, "LUIS", "OVANTA_ADMIN", kWindowTransaction);
    Session second(*database_, "ANA", "OVANTA_USUARIO", kWindowTransaction);
    first.Value(agenda, {{"G", scale}});
    EXPECT_EQ(ErrorOf([&] { second.Value(agenda, {{"G", scale}}); }), QString());
    EXPECT_EQ(second.Value(rows, {{"G", scale}}), first.Value(rows, {{"G", scale}}));
    EXPECT_NE(second.Value(rows, {{"G", scale}}), "0");
  }
}

}  // namespace
}  // namespace ov::test
