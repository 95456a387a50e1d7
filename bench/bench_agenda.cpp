// The shifts' agenda at 5-minute slots (288 slot columns) for 50 shifts, offscreen: opening it in
// the shifts form (the rows made again by the database, the slot columns laid out and the grid
// painted) against opening the same rows through a plain query into the platform's data grid and
// painting it, in the same run. Both print, with their ratio; then the time to set every
// column's width one by one.
#include "app/unitdmprincipalov.h"
#include "app/unitformturno.h"
#include "benchprincipal.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "framework/unitformbase.h"
#include "platform/classregistry.h"
#include "platform/datamodule.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace ov;

constexpr int kTurnos = 50;
// What an open of the form reads as its data: the shifts, the connection's row, the agenda's
// columns (which also make its rows) and the agenda.
constexpr int kSentenciasDeDatos = 4;
constexpr int kVeces = 10;

// 50 shifts, each working a different stretch of the day, all seen at 5-minute slots.
const char* const kDatos = R"(
set term ^;
execute block as
  declare t integer = 1;
  declare k integer;
begin
  while (t <= %1) do begin
    insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('B' || lpad(:t, 2, '0'), 'Turno ' || :t, 'ACT');
    k = 1 + mod(:t * 5, 200);
    while (k <= 1 + mod(:t * 5, 200) + 87) do begin
      insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('B' || lpad(:t, 2, '0'), :k);
      k = k + 1;
    end
    t = t + 1;
  end
end^
set term ;^
commit;
)";

const QString kFilas = QStringLiteral(
    "select a.*, e.COLOR from OV_AGENDA a left join OV_TURNO_CAB t on t.CODIGO = a.VALOR_CLAVE "
    "left join OV_RECURSO_ESTADO e on e.CODIGO = t.ESTADO where a.FECHA_DESDE = '2000-01-01' "
    "and a.NOMBRE_TABLA = 'OV_TURNO_LIN' and a.VISTA_GRANULARIDAD = '5M'");

// The statements sent since the counts given.
TIBStatementCounts Desde(const TIBStatementCounts& antes) {
  return {IBStatementCounts().Prepared - antes.Prepared, IBStatementCounts().Executed - antes.Executed};
}

// A paint of the whole grid.
void Pintar(QWidget* widget) { widget->grab(); }

// Seconds per open of the rows in the data grid, with its paint.
double AbrirEnRejilla(TIBTransaction* transaction) {
  TKelIBQuery filas;
  filas.SetDatabase(transaction->DefaultDatabase());
  filas.SetTransaction(transaction);
  filas.SQL()->SetText(kFilas);
  TDataSource source;
  source.SetDataSet(&filas);
  TDBGrid grid(nullptr);
  grid.resize(1000, 420);
  grid.SetDataSource(&source);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kVeces; ++i) {
    filas.Close();
    filas.Open();
    Pintar(&grid);
  }
  return double(timer.nsecsElapsed()) / 1e9 / kVeces;
}

// The agenda at 5-minute slots on this connection, the list view hidden.
void PonerEscala(TFormTurno* form) {
  form->SetDetalleVisible(false);
  form->resize(1000, 600);
  form->CabConexion->Edit();
  form->CabConexion->FieldByName(QStringLiteral("VISTA_GRANULARIDAD"))->SetAsString(QStringLiteral("5M"));
  form->CabConexion->Post();
}

// The shifts form made, its agenda opened and painted.
TFormTurno* AbrirAgenda(const bench::Principal<TDMPrincipalOV>& principal) {
  auto* form = qobject_cast<TFormTurno*>(CrearFormHijo(principal.Form(), &TFormTurno::staticMetaObject, 0, QString()));
  PonerEscala(form);
  form->AbrirDatasetsNivel(1);
  QCoreApplication::sendPostedEvents(form);
  Pintar(form->GridLinGeneral);
  return form;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  auto database =
      test::TestDatabase::Create(QStringLiteral("bench_agenda"), {.contents = test::DatabaseContents::Demo});
  std::printf("Generating %d shifts...\n", kTurnos);
  database->Isql(QString::fromUtf8(kDatos).arg(kTurnos));
  RegisterFormClass<TFormTurno>();
  {
    // The first start of this version on the database records its forms: not what a user meets.
    const bench::Principal<TDMPrincipalOV> instalacion(*database);
    const TIBStatementCounts antes = IBStatementCounts();
    delete AbrirAgenda(instalacion);
    const TIBStatementCounts registro = Desde(antes);
    std::printf(
        "Statements executed (prepared) by the first open of this version on the database, which records "
        "the form (not judged): %llu (%llu)\n",
        (unsigned long long)registro.Executed, (unsigned long long)registro.Prepared);
  }
  // A new start: a connection that has read nothing yet.
  const bench::Principal<TDMPrincipalOV> principal(*database);

  const TIBStatementCounts antesForm = IBStatementCounts();
  auto* form = qobject_cast<TFormTurno*>(CrearFormHijo(principal.Form(), &TFormTurno::staticMetaObject, 0, QString()));
  const TIBStatementCounts enForm = Desde(antesForm);
  PonerEscala(form);
  QElapsedTimer primera;
  primera.start();
  const TIBStatementCounts antesAgenda = IBStatementCounts();
  form->AbrirDatasetsNivel(1);
  QCoreApplication::sendPostedEvents(form);
  Pintar(form->GridLinGeneral);
  const TIBStatementCounts enAgenda = Desde(antesAgenda);
  const double primeraVez = double(primera.nsecsElapsed()) / 1e9;
  form->Lin->Last();
  std::printf("Agenda rows: %d, slot columns: %d\n", form->Lin->RecordCount(), int(form->ColumnasAgenda().size()));

  const double rejilla = AbrirEnRejilla(form->IBT());
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kVeces; ++i) {
    // A new time scale: the rows are made again and the columns read again.
    form->CabConexion->Edit();
    form->CabConexion->Post();
    form->AbrirDatasetsNivel(1);
    QCoreApplication::sendPostedEvents(form);
    Pintar(form->GridLinGeneral);
  }
  const double agenda = double(timer.nsecsElapsed()) / 1e9 / kVeces;
  timer.restart();
  for (int i = 0; i < kVeces; ++i) {
    // The same rows again, without making them anew.
    form->Lin->Close();
    form->AbrirDatasetsNivel(1);
    QCoreApplication::sendPostedEvents(form);
    Pintar(form->GridLinGeneral);
  }
  const double reabrir = double(timer.nsecsElapsed()) / 1e9 / kVeces;
  // Every column's width set by hand, one after the other, as a user's saved layout does.
  TDBGridColumns& columnas = form->GridLinGeneral->Columns();
  timer.restart();
  for (int i = 0; i < columnas.Count(); ++i) columnas[i]->SetWidth(30 + i % 5);
  const double anchos = double(timer.nsecsElapsed()) / 1e9;
  std::printf("Rows opened and painted in the data grid: %.1f ms\n", rejilla * 1e3);
  std::printf("Agenda made, opened, laid out (288 column widths) and painted the first time: %.1f ms\n",
              primeraVez * 1e3);
  std::printf("Agenda made, opened and painted: %.1f ms (ratio %.2f)\n", agenda * 1e3, agenda / rejilla);
  std::printf("Agenda opened again and painted: %.1f ms (ratio %.2f, goal: at most 2)\n", reabrir * 1e3,
              reabrir / rejilla);
  std::printf("Widths of the %d columns set one by one: %.1f ms\n", columnas.Count(), anchos * 1e3);
  delete form;
  // The form made and opened again: what its second open sends.
  const TIBStatementCounts antesSegunda = IBStatementCounts();
  form = qobject_cast<TFormTurno*>(CrearFormHijo(principal.Form(), &TFormTurno::staticMetaObject, 0, QString()));
  form->AbrirDatasetsNivel(1);
  QCoreApplication::sendPostedEvents(form);
  Pintar(form->GridLinGeneral);
  const TIBStatementCounts segunda = Desde(antesSegunda);
  delete form;
  const quint64 primeraEnTodo = enForm.Executed + enAgenda.Executed;
  const bool metPrimera = primeraEnTodo <= 40, metSegunda = segunda.Executed <= kSentenciasDeDatos + 5;
  std::printf(
      "Statements executed (prepared): form made %llu (%llu), agenda first opened %llu (%llu); first open in "
      "all %llu (goal: at most 40)  %s\n",
      (unsigned long long)enForm.Executed, (unsigned long long)enForm.Prepared, (unsigned long long)enAgenda.Executed,
      (unsigned long long)enAgenda.Prepared, (unsigned long long)primeraEnTodo, metPrimera ? "met" : "MISSED");
  std::printf(
      "Statements executed (prepared) by the form made and opened again: %llu (%llu), %d of them its data "
      "(goal: at most 5 beyond them)  %s\n",
      (unsigned long long)segunda.Executed, (unsigned long long)segunda.Prepared, kSentenciasDeDatos,
      metSegunda ? "met" : "MISSED");
  return metPrimera && metSegunda ? 0 : 2;
}
