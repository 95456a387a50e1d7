// A header/lines/detail form over a copy of the demo database with 10,000 delivery notes of 20
// lines, each line with 5 details: moving through 1,000 header rows, each move followed by the
// timer ticks of the levels below, against one parameterised open of the lines dataset alone,
// in the same run. It also counts the opens of the lines in a burst of moves and one tick.
#include "benchprincipal.h"
#include "datasets/kelibquery.h"
#include "firebird/ibdatabase.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformcablindet.h"
#include "platform/classregistry.h"
#include "platform/gui/guiapplication.h"
#include "platform/timers.h"
#include "testdatabase.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using namespace ov;

// Fills the demo copy through one isql script, builds the BENCH form from the three Z_FORM_TABLA
// rows that script inserts, and wraps the lines dataset's AfterOpen so its opens are counted. Each
// timed header move is followed by tick, so the move's cost includes whatever the level timers
// open below it. AbrirLineasSolas gives the baseline on the form's own transaction. A first tick
// must settle the new form before the counter is reset and the loops run.
constexpr int kCabeceras = 10000;
constexpr int kLineas = 20;
constexpr int kDetalles = 5;
constexpr int kMovimientos = 1000;

// QString::arg in main fills %1, %2 and %3 with the header, line and detail counts. Headers are
// numbered from 100000, lines from 10000 in steps of 10000, and details from 1. LINEAS and
// DETALLES take the keys of the row above as :NRO_ALBARAN and :NRO_LINEA.
const char* const kDatos = R"(
create table DET_ALBARAN_BENCH (NRO_ALBARAN integer not null, NRO_LINEA integer not null, NRO_DET integer not null,
  TEXTO varchar(40), primary key (NRO_ALBARAN, NRO_LINEA, NRO_DET));
commit;
set term ^;
execute block as
  declare a integer = 100000;
  declare l integer;
  declare d integer;
begin
  while (a < 100000 + %1) do begin
    insert into CAB_ALBARAN_VENTA (NRO_ALBARAN, RAZON_SOCIAL, TIPO_TERCERO, COD_TERCERO)
      values (:a, 'Cliente de prueba ' || :a, null, null);
    l = 1;
    while (l <= %2) do begin
      insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION, CANTIDAD)
        values (:a, :l * 10000, 'Línea ' || :l, :l);
      d = 1;
      while (d <= %3) do begin
        insert into DET_ALBARAN_BENCH values (:a, :l * 10000, :d, 'Detalle ' || :d);
        d = d + 1;
      end
      l = l + 1;
    end
    a = a + 1;
  end
end^
set term ;^
insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, COD_FORM_TABLA_TIPO, NIVEL)
  values ('BENCH', 'CABECERA', 'select NRO_ALBARAN, RAZON_SOCIAL from CAB_ALBARAN_VENTA where NRO_ALBARAN >= 100000 order by NRO_ALBARAN',
          'CAB_ALBARAN_VENTA', 'N', 'CAB', 'REJILLA', 0);
insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, COD_FORM_TABLA_TIPO, NIVEL)
  values ('BENCH', 'LINEAS', 'select * from LIN_ALBARAN_VENTA where NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA',
          'LIN_ALBARAN_VENTA', 'N', 'LIN', 'REJILLA', 1);
insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, COD_FORM_TABLA_TIPO, NIVEL)
  values ('BENCH', 'DETALLES', 'select * from DET_ALBARAN_BENCH where NRO_ALBARAN = :NRO_ALBARAN and NRO_LINEA = :NRO_LINEA',
          'DET_ALBARAN_BENCH', 'S', 'DET', 'REJILLA', 2);
commit;
)";

// Seconds per open of the lines of one header, with its parameter set, over kMovimientos headers.
double AbrirLineasSolas(TIBTransaction* transaction) {
  TKelIBQuery lineas;
  lineas.SetDatabase(transaction->DefaultDatabase());
  lineas.SetTransaction(transaction);
  lineas.SQL()->SetText(
      QStringLiteral("select * from LIN_ALBARAN_VENTA where NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA"));
  QElapsedTimer timer;
  timer.start();
  // Each pass closes the dataset, sets the parameter to header 100000 + i and reopens it. Last
  // then fetches the 20 lines, so each open is measured with its rows read.
  for (int i = 0; i < kMovimientos; ++i) {
    lineas.Close();
    lineas.ParamByName(QStringLiteral("NRO_ALBARAN"))->SetValue(100000 + i);
    lineas.Open();
    lineas.Last();
  }
  // Converts total nanoseconds to seconds per open: 2.4e9 ns over 1,000 opens gives 0.0024 s.
  return double(timer.nsecsElapsed()) / 1e9 / kMovimientos;
}

}  // namespace

int main(int argc, char** argv) {
  // When no platform is set, the offscreen one is used, so the benchmark needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  auto database =
      test::TestDatabase::Create(QStringLiteral("bench_formcablindet"), {.contents = test::DatabaseContents::Demo});
  std::printf("Generating %d headers x %d lines x %d details...\n", kCabeceras, kLineas, kDetalles);
  database->Isql(QString::fromUtf8(kDatos).arg(kCabeceras).arg(kLineas).arg(kDetalles));
  RegisterFormClass<TFormCabLinDet>();
  const bench::Principal<TDMPrincipal> principal(*database);

  auto* form = qobject_cast<TFormCabLinDet*>(
      CrearFormHijo(principal.Form(), &TFormCabLinDet::staticMetaObject, 0, QStringLiteral("FORM=BENCH")));
  form->SetDetalleVisible(false);
  auto* cab = qobject_cast<TDataSet*>(ObjectOf(form->FindComponent(QStringLiteral("CABECERA"))));
  auto* lineas = qobject_cast<TDataSet*>(ObjectOf(form->FindComponent(QStringLiteral("LINEAS"))));
  int aperturas = 0;
  // The previous handler is kept and called after the count, so the form's own reaction to an open
  // still runs. aperturas is captured by reference, and the form is deleted before main returns.
  const auto afterOpen = lineas->AfterOpen;
  lineas->AfterOpen = [&](TDataSet* d) {
    ++aperturas;
    if (afterOpen) afterOpen(d);
  };
  // Fires the timers of levels 0 and 1 at once and skips any level that has no timer.
  auto tick = [form] {
    for (int nivel = 0; nivel < 2; ++nivel)
      if (TTimer* timer = form->Temporizador(nivel)) timer->FireNow();
  };
  // Settles what the form's creation left pending, so those opens are not counted below.
  tick();

  // A burst of moves opens the lines once, at the tick.
  aperturas = 0;
  for (int i = 0; i < 5; ++i) cab->Next();
  tick();
  std::printf("Opens of the lines after 5 moves and one tick: %d (goal: 1)\n", aperturas);

  // Runs on the form's transaction before the timed loop, and cab->First then moves the header
  // back to its first row.
  const double solas = AbrirLineasSolas(form->IBT());
  cab->First();
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < kMovimientos; ++i) {
    cab->Next();
    tick();
  }
  const double porMovimiento = double(timer.nsecsElapsed()) / 1e9 / kMovimientos;
  std::printf("One parameterised open of the lines alone: %.3f ms\n", solas * 1e3);
  std::printf("One header move with its levels following: %.3f ms\n", porMovimiento * 1e3);
  // For example, a move of 0.9 ms against an open of 0.4 ms prints 2.25, which is within the goal.
  std::printf("Ratio: %.2f (goal: at most 3)\n", porMovimiento / solas);
  delete form;
  return 0;
}
