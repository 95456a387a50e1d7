// The shifts and their agenda: the cell rules as tables, then the form on the demo database as
// Ana (a technician, who does not see the night shift): the agenda of the shifts she may see, a
// new shift with its row, cells toggled by mouse and Space and written back to the plan, the
// time scale rebuilding the columns, a stored scale the form does not offer giving way to the
// default, a forbidden shift refused by the database, a failed post keeping the form open, and a
// picture of the agenda.
#include "errorof.h"
#include "filastest.h"
#include "guitestsupport.h"
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformprincipal.h"
#include "app/unitformturno.h"
#include "app/unitprograma.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "foundation/trace.h"
#include "framework/unitdlgmsg.h"
#include "framework/vetrautilswin.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/timers.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

// ---- the rules of the cells ----------------------------------------------------------------------

TEST(AgendaRules, SlotColumnsAreCFollowedByANumber) {
  const struct {
    const char* nombre;
    bool slot;
  } casos[] = {{"C1", true},  {"C288", true},   {"C", false},           {"CX", false}, {"C12A", false},
               {"c1", false}, {"COLOR", false}, {"VALOR_CLAVE", false}, {"", false}};
  for (const auto& c : casos) EXPECT_EQ(EsColumnaAgenda(c.nombre), c.slot) << c.nombre;
}

TEST(AgendaRules, AClickMarksAFreeOrSharedCellAndClearsTheShiftsOwn) {
  const struct {
    QVariant celda;
    QVariant despues;  // null: unchanged
  } casos[] = {
      {"KEL$NULO", "MAN"}, {"KEL$VARIOS", "MAN"}, {"MAN", "KEL$NULO"}, {"TAR", QVariant()}, {QVariant(), QVariant()}};
  for (const auto& c : casos) EXPECT_EQ(ValorTrasClic(c.celda, "MAN"), c.despues) << c.celda.toString().toStdString();
}

TEST(AgendaRules, CellColoursComeFromTheCellAndTheStateOfTheRowsShift) {
  const struct {
    QVariant celda, color;
    TColor fondo;
  } casos[] = {
      {"KEL$NULO", "80FF80", clWhite},
      {"KEL$VARIOS", "80FF80", clGray},
      {"MAN", "80FF80", 0x80FF80},
      {QVariant(), "C0C0C0", 0xC0C0C0},
      {"MAN", "verde", 255},
      {"MAN", QVariant(), 255},
      {"MAN", "", 255},
      {"MAN", "1000000", 255},
  };
  for (const auto& c : casos) {
    const TColoresCelda colores = ColoresDeCelda(c.celda, c.color);
    EXPECT_EQ(colores.Fondo, c.fondo) << c.celda.toString().toStdString() << " " << c.color.toString().toStdString();
    EXPECT_EQ(colores.Texto, c.fondo) << "the text is not seen";
  }
  // Red in the lowest byte.
  EXPECT_EQ(ToQColor(ColorDeEstado("0000FF")), QColor(255, 0, 0));
  EXPECT_EQ(ToQColor(ColorDeEstado("FF0000")), QColor(0, 0, 255));
}

TEST(AgendaRules, TimeScalesOfMoreThanADayAreRefused) {
  EXPECT_EQ(ErrorOf([] { ComprobarGranularidad(1440); }), "(no error)");
  EXPECT_EQ(ErrorOf([] { ComprobarGranularidad(1441); }), "No se permiten granularidades de más de un día.");
}

// ---- the form ------------------------------------------------------------------------------------

template <class DM>
class FormTurnoSuite : public DemoProgramaSuite<DM> {
 protected:
  void SetUp() override {
    // Every test starts at the hourly scale (a posted scale stays with the connection).
    DemoAppSuite::Exec({"update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = '60M'"});
    turnosAntes_ = DemoAppSuite::Consultar("select CODIGO from OV_TURNO_CAB");
    planAntes_ = Plan();
    auto* turnos = qobject_cast<TMenuItem*>(ObjectOf(DemoProgramaSuite<DM>::principal_->FindComponent("Turnos1")));
    ASSERT_TRUE(turnos);
    turnos->Click();
    ProcessPosted();
    form_ = qobject_cast<TFormTurno*>(BuscarFormPorClase(&TFormTurno::staticMetaObject));
    ASSERT_TRUE(form_);
    AbrirAgenda();
  }
  void TearDown() override {
    if (form_) {
      if (form_->Lin->Active() && form_->Lin->State() == dsEdit) form_->Lin->Cancel();
      form_->IBT()->Rollback();
    }
    delete form_.data();
    ProcessPosted();
    // A shift a test made goes, with its plan and agenda, and a plan a test posted comes back (the
    // agenda is made again from the plans when the form opens).
    DemoAppSuite::Exec({"delete from OV_TURNO_CAB where CODIGO not in ('" + turnosAntes_.join("', '") + "')"});
    const QSet<QString> plan = Plan();
    QStringList deshacer;
    for (const QString& periodo : planAntes_ - plan)
      deshacer << "insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('" + periodo.section(u'|', 0, 0) + "', " +
                      periodo.section(u'|', 1) + ")";
    for (const QString& periodo : plan - planAntes_)
      deshacer << "delete from OV_TURNO_LIN where COD_TURNO = '" + periodo.section(u'|', 0, 0) +
                      "' and NRO_PERIODO = " + periodo.section(u'|', 1);
    if (!deshacer.isEmpty()) DemoAppSuite::Exec(deshacer);
  }
  // Every shift's periods, as "CODE|PERIOD".
  static QSet<QString> Plan() {
    const QStringList filas = DemoAppSuite::Consultar("select COD_TURNO, NRO_PERIODO from OV_TURNO_LIN");
    return {filas.begin(), filas.end()};
  }

  // The agenda follows the shifts after its pause.
  void AbrirAgenda() {
    if (TTimer* timer = form_->Temporizador(0)) timer->FireNow();
    ProcessPosted();
  }
  QStringList Codigos(TDataSet* ds, const char* campo) const {
    QStringList codigos;
    for (ds->First(); !ds->Eof(); ds->Next()) codigos << ds->FieldByName(campo)->AsString();
    return codigos;
  }
  // F4 with its question answered Sí: the texts of the boxes shown.
  QStringList BorrarConSi() {
    QStringList cajas;
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      cajas << dlg.LblMsg->Caption();
      dlg.BtnAceptar->click();
    });
    ov::testing::KeyTo(form_, Qt::Key_F4);
    ProcessPosted();
    return cajas;
  }
  // The agenda's row of a shift, or false.
  bool Fila(const QString& turno) { return form_->Lin->Locate("VALOR_CLAVE", turno, 0); }
  QString Celda(int slot) const { return form_->Lin->FieldByName(QStringLiteral("C%1").arg(slot))->AsString(); }
  // The plan's periods of a shift in the form's transaction.
  int Periodos(const QString& turno, int desde, int hasta) {
    TIBQuery query;
    query.SetDatabase(form_->IBT()->DefaultDatabase());
    query.SetTransaction(form_->IBT());
    query.SQL()->SetText(QStringLiteral("select count(*) from OV_TURNO_LIN where COD_TURNO = '%1' and NRO_PERIODO "
                                        "between %2 and %3")
                             .arg(turno)
                             .arg(desde)
                             .arg(hasta));
    query.Open();
    const int n = query.Fields().Fields(0)->AsInteger();
    query.Close();
    return n;
  }
  // The shift's column comes first, then the slots.
  void SeleccionarSlot(int slot) { form_->GridLinGeneral->SetSelectedIndex(slot); }

  QPointer<TFormTurno> form_;
  QStringList turnosAntes_;
  QSet<QString> planAntes_;
};

// As Ana, a technician, who does not see the night shift.
class FormTurnoTest : public FormTurnoSuite<TDMAna> {};

// As the administrator, who sees every shift; the night shift is the only one in state PROV.
class FormTurnoTodosTest : public FormTurnoSuite<TDMPrincipalPrueba> {
 protected:
  // The shift shown in a row of the agenda grid.
  QString TurnoDeFila(int fila) const {
    const QAbstractItemModel* modelo = form_->GridLinGeneral->model();
    return modelo->index(fila, form_->GridLinGeneral->GridColOf(0)).data().toString();
  }
  // The form after the user's move: its pause run out, its idle work done.
  void TrasMover() {
    AbrirAgenda();
    ov::testing::RunIdle();
  }
  // The agenda and the header stand on the shift, and the status bar names no marker.
  void ComprobarEn(const QString& turno) {
    EXPECT_EQ(form_->Lin->FieldByName("VALOR_CLAVE")->AsString(), turno);
    EXPECT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), turno);
    EXPECT_EQ(TurnoDeFila(form_->GridLinGeneral->Row()), turno);
    const QString estado = form_->StatusBar->Panels(0).Text();
    EXPECT_FALSE(estado.contains("KEL$")) << estado.toStdString();
  }
};

TEST_F(FormTurnoTest, TheShiftsAndTheirAgendaShowOnlyWhatTheUserMaySee) {
  EXPECT_TRUE(form_->Caption().contains("Turnos")) << form_->Caption().toStdString();
  EXPECT_EQ(Codigos(form_->Cab, "CODIGO"), QStringList({"MAN", "PAR", "TAR"}));
  ASSERT_TRUE(form_->Lin->Active());
  QStringList filas = Codigos(form_->Lin, "VALOR_CLAVE");
  filas.sort();
  EXPECT_EQ(filas, QStringList({"MAN", "PAR", "TAR"})) << "the night shift is the supervisors'";
  EXPECT_EQ(form_->CabConexion->FieldByName("VISTA_GRANULARIDAD")->AsString(), "60M");
  ASSERT_EQ(form_->ColumnasAgenda().size(), 24);
  EXPECT_EQ(form_->ColumnasAgenda().first().Etiqueta, "00:00");
  EXPECT_EQ(form_->ColumnasAgenda().last().Etiqueta, "23:00");
  // The shift, then only the slots of the layout under their hours, 32 pixels wide.
  QStringList visibles;
  for (TField* campo : form_->Lin->Fields().List())
    if (campo->Visible()) visibles << campo->FieldName() + "=" + campo->DisplayLabel();
  EXPECT_EQ(visibles.size(), 25);
  EXPECT_EQ(visibles.first(), "VALOR_CLAVE=Turno");
  EXPECT_EQ(visibles.at(1), "C1=00:00");
  EXPECT_EQ(visibles.last(), "C24=23:00");
  EXPECT_FALSE(form_->Lin->FieldByName("C200")->Visible());
  EXPECT_EQ(form_->GridLinGeneral->Columns().Count(), 25);
  const int ancho = form_->GridLinGeneral->ColWidths(form_->GridLinGeneral->GridColOf(1));
  EXPECT_GE(ancho, 32);
  EXPECT_GE(ancho, form_->GridLinGeneral->fontMetrics().horizontalAdvance("00:00"));
  // Partido: 09:00-13:30 and 16:00-19:30; the hour 13 is half covered.
  ASSERT_TRUE(Fila("PAR"));
  const struct {
    int slot;
    const char* celda;
  } celdas[] = {{9, "KEL$NULO"},  {10, "PAR"}, {13, "PAR"},        {14, "KEL$VARIOS"},
                {15, "KEL$NULO"}, {17, "PAR"}, {20, "KEL$VARIOS"}, {21, "KEL$NULO"}};
  for (const auto& c : celdas) EXPECT_EQ(Celda(c.slot), c.celda) << c.slot;
}

// Ctrl+C on a cell copies what it shows: nothing for a free one, the shift for its own.
TEST_F(FormTurnoTest, CtrlCCopiesWhatACellShows) {
  ov::testing::ShowAndActivate(form_);
  ProcessPosted();
  ASSERT_TRUE(Fila("PAR"));
  const struct {
    int slot;
    const char* copiado;
  } casos[] = {{9, ""}, {10, "PAR"}, {14, "varios turnos"}};
  for (const auto& c : casos) {
    SeleccionarSlot(c.slot);
    form_->GridLinGeneral->setFocus();
    Clipboard().SetAsText("antes");
    ov::testing::KeyTo(form_, Qt::Key_C, Qt::ControlModifier);
    ProcessPosted();
    EXPECT_EQ(Clipboard().AsText(), c.copiado) << c.slot;
  }
}

// The form opens as the shifts above their agenda, not as the list of shifts; each agenda row
// shows its shift before its slots, and the first slot is the selected cell.
TEST_F(FormTurnoTest, OpensWithTheAgendaInViewAndEachRowLabelledByItsShift) {
  EXPECT_FALSE(form_->GetDetalleVisible());
  ov::testing::ShowAndActivate(form_);
  ProcessPosted();
  TDBGrid* agenda = form_->GridLinGeneral;
  ASSERT_TRUE(agenda->isVisible());
  EXPECT_LT(form_->PanelCab->mapTo(form_, QPoint()).y(), agenda->mapTo(form_, QPoint()).y());
  EXPECT_GE(agenda->VisibleRowCount(), 3) << "the three shifts' rows show";
  TColumn* turno = agenda->Columns().Items(0);
  ASSERT_TRUE(turno && turno->Field());
  EXPECT_EQ(turno->Field()->FieldName(), "VALOR_CLAVE");
  EXPECT_EQ(turno->Title(), "Turno");
  ASSERT_TRUE(Fila("TAR"));
  EXPECT_EQ(turno->Field()->DisplayText(), "TAR");
  EXPECT_EQ(agenda->SelectedField()->FieldName(), "C1");
  // F5 still shows the list of shifts.
  form_->SetDetalleVisible(true);
  EXPECT_TRUE(form_->GetDetalleVisible());
  form_->SetDetalleVisible(false);
}

TEST_F(FormTurnoTest, ANewShiftGetsItsRowInTheAgenda) {
  form_->Cab->Insert();
  form_->Cab->FieldByName("CODIGO")->SetAsString("GUA");
  form_->Cab->Post();
  form_->Cab->Edit();
  form_->Cab->FieldByName("NOMBRE")->SetAsString("Guardia de mañana");
  form_->Cab->FieldByName("ESTADO")->SetAsString("PROV");
  form_->Cab->Post();
  EXPECT_TRUE(form_->RecrearColumnas());
  AbrirAgenda();
  EXPECT_FALSE(form_->RecrearColumnas());
  EXPECT_EQ(form_->Lin->FieldByName("VALOR_CLAVE")->AsString(), "GUA") << "the agenda stands on the new shift";
  for (int slot = 1; slot <= 24; ++slot) EXPECT_EQ(Celda(slot), "KEL$NULO") << slot;
  EXPECT_EQ(form_->Lin->FieldByName("COLOR")->AsString(), "80FFFF");
}

// What is typed into a new shift before its first post is stored with it.
TEST_F(FormTurnoTest, ANewShiftKeepsWhatWasTypedBeforeItsFirstPost) {
  form_->Cab->Insert();
  form_->Cab->FieldByName("CODIGO")->SetAsString("VEL");
  form_->Cab->FieldByName("NOMBRE")->SetAsString("Velada de mañana");
  form_->Cab->FieldByName("ESTADO")->SetAsString("PROV");
  form_->Cab->Post();
  form_->Cab->Close();
  form_->Cab->Open();
  ASSERT_TRUE(form_->Cab->Locate("CODIGO", "VEL", {}));
  EXPECT_EQ(form_->Cab->FieldByName("NOMBRE")->AsString(), "Velada de mañana");
  EXPECT_EQ(form_->Cab->FieldByName("ESTADO")->AsString(), "PROV");
}

// Another workstation renames the shift this one is renaming: after the changed-record box,
// Recargar shows the name stored now, and the next rename is stored without a box.
TEST_F(FormTurnoTest, RecargarShowsTheNameAnotherWorkstationStored) {
  const auto restaurar = qScopeGuard([] { Exec({"update OV_TURNO_CAB set NOMBRE = 'Mañana' where CODIGO = 'MAN'"}); });
  ASSERT_TRUE(form_->Cab->Locate("CODIGO", "MAN", {}));
  TField* nombre = form_->Cab->FieldByName("NOMBRE");
  form_->Cab->Edit();
  nombre->SetText("Mañana (este puesto)");
  Exec({"update OV_TURNO_CAB set NOMBRE = 'Mañana (otro puesto)' where CODIGO = 'MAN'"});
  QString mensaje;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();  // Recargar
  });
  try {
    form_->Cab->Post();
  } catch (...) {
    Application()->HandleException(form_, std::current_exception());
  }
  ProcessPosted();
  EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro")) << mensaje.toStdString();
  EXPECT_EQ(form_->Cab->State(), dsBrowse);
  EXPECT_EQ(nombre->AsString(), "Mañana (otro puesto)");
  // No box is armed: one would fail the test.
  form_->Cab->Edit();
  nombre->SetText("Mañana (de nuevo)");
  form_->Cab->Post();
  form_->IBT()->CommitRetaining();
  EXPECT_EQ(Consultar("select NOMBRE from OV_TURNO_CAB where CODIGO = 'MAN'"), QStringList{"Mañana (de nuevo)"});
}

// The same for a row of the agenda: while this workstation marks 05:00 of Mañana, another one plans
// Mañana for the first five minutes of that hour, and the agenda made again there shows the slot
// partly covered. Recargar drops this mark and shows the slot as stored; the next mark is stored
// with no box.
TEST_F(FormTurnoTest, RecargarOnAnAgendaRowShowsTheSlotAsAnotherWorkstationLeftIt) {
  ASSERT_TRUE(Fila("MAN"));
  ASSERT_EQ(Celda(6), "KEL$NULO");
  SeleccionarSlot(6);
  form_->GridLinGeneralCellClick(form_->GridLinGeneral->SelectedColumn());
  ASSERT_EQ(form_->Lin->State(), dsEdit);
  Exec({"insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('MAN', 61)",
        "update OV_AGENDA set C6 = 'KEL$VARIOS' where FECHA_DESDE = '2000-01-01' and NOMBRE_TABLA = 'OV_TURNO_LIN' "
        "and VISTA_GRANULARIDAD = '60M' and VALOR_CLAVE = 'MAN'"});
  QString mensaje;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();  // Recargar
  });
  try {
    form_->Lin->Post();
  } catch (...) {
    Application()->HandleException(form_, std::current_exception());
  }
  ProcessPosted();
  EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro")) << mensaje.toStdString();
  EXPECT_EQ(form_->Lin->State(), dsBrowse);
  EXPECT_EQ(form_->Lin->FieldByName("VALOR_CLAVE")->AsString(), "MAN");
  EXPECT_EQ(Celda(6), "KEL$VARIOS");
  // No box is armed: one would fail the test.
  SeleccionarSlot(6);
  form_->GridLinGeneralCellClick(form_->GridLinGeneral->SelectedColumn());
  EXPECT_EQ(Celda(6), "MAN");
  form_->Lin->Post();
  EXPECT_EQ(Periodos("MAN", 61, 72), 12);
}

TEST_F(FormTurnoTest, ClickingACellTogglesTheSlotAndItsPostChangesThePlan) {
  ASSERT_TRUE(Fila("MAN"));
  ov::testing::ShowAndActivate(form_);
  form_->GridLinGeneral->setFocus();
  SeleccionarSlot(6);
  EXPECT_EQ(Celda(6), "KEL$NULO");
  // A real click on the cell of 05:00 in Mañana's row.
  const int fila = form_->GridLinGeneral->Row();
  const QRect rect = form_->GridLinGeneral->CellRect(form_->GridLinGeneral->GridColOf(6), fila);
  QTest::mouseClick(form_->GridLinGeneral->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(Celda(6), "MAN");
  EXPECT_EQ(form_->Lin->State(), dsEdit) << "posted later";
  EXPECT_EQ(Periodos("MAN", 61, 72), 0);
  form_->Lin->Post();
  EXPECT_EQ(Periodos("MAN", 61, 72), 12);

  form_->GridLinGeneralCellClick(form_->GridLinGeneral->SelectedColumn());
  EXPECT_EQ(Celda(6), "KEL$NULO");
  form_->Lin->Post();
  EXPECT_EQ(Periodos("MAN", 61, 72), 0);
  EXPECT_EQ(Periodos("MAN", 73, 168), 96) << "the rest of the plan stays";
}

TEST_F(FormTurnoTest, MovingInTheAgendaMovesTheShiftAboveIt) {
  ASSERT_TRUE(form_->Cab->Locate("CODIGO", "MAN", 0));
  ASSERT_TRUE(Fila("MAN"));
  ov::testing::ShowAndActivate(form_);
  form_->GridLinGeneral->setFocus();
  for (Qt::Key tecla : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Down}) {
    ov::testing::KeyTo(form_, tecla);
    EXPECT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), form_->Lin->FieldByName("VALOR_CLAVE")->AsString());
  }
  EXPECT_NE(form_->Cab->FieldByName("CODIGO")->AsString(), "MAN");
}

TEST_F(FormTurnoTest, SpaceInTheAgendaIsAClickAndReachesNothingElse) {
  ASSERT_TRUE(Fila("PAR"));
  ov::testing::ShowAndActivate(form_);
  form_->GridLinGeneral->setFocus();
  SeleccionarSlot(14);
  ASSERT_EQ(Celda(14), "KEL$VARIOS");
  ov::testing::KeyTo(form_, Qt::Key_Space);
  EXPECT_EQ(Celda(14), "PAR");
  ov::testing::KeyTo(form_, Qt::Key_Space);
  EXPECT_EQ(Celda(14), "KEL$NULO");
  EXPECT_EQ(form_->GridLinGeneral->SelectedIndex(), 14);
  form_->Lin->Post();
  EXPECT_EQ(Periodos("PAR", 157, 168), 0);
}

// The agenda and the time scale take no new rows: F3 there makes a new shift, typed from its
// code, and no box.
TEST_F(FormTurnoTest, InsertarFromTheAgendaOrTheTimeScaleMakesANewShift) {
  ov::testing::ShowAndActivate(form_);
  for (QWidget* desde : std::initializer_list<QWidget*>{form_->GridLinGeneral, form_->EditGranularidad}) {
    SCOPED_TRACE(desde->objectName().toStdString());
    desde->setFocus();
    ProcessPosted();
    ov::testing::KeyTo(form_, Qt::Key_F3);
    ProcessPosted();
    EXPECT_EQ(form_->Cab->State(), dsInsert);
    QWidget* foco = QApplication::focusWidget();
    EXPECT_TRUE(foco == form_->EditCodigo || form_->EditCodigo->isAncestorOf(foco));
    ov::testing::KeysTo(form_, "F3T");
    EXPECT_EQ(form_->EditCodigo->Text(), "F3T");
    form_->Cab->Cancel();
  }
}

// F4 on an agenda row deletes that row's shift, asked as everywhere; the row is made from the
// shift, so deleting the row alone would come back at the next opening.
TEST_F(FormTurnoTest, BorrarFromTheAgendaDeletesTheRowsShift) {
  Exec({"insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('T1', 'Turno prueba', 'PROV')"});
  const auto borrar = qScopeGuard([] { Exec({"delete from OV_TURNO_CAB where CODIGO = 'T1'"}); });
  delete form_.data();
  SetUp();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  form_->GridLinGeneral->setFocus();
  ProcessPosted();
  ASSERT_TRUE(Fila("T1"));
  ASSERT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), "T1");
  EXPECT_EQ(BorrarConSi(), QStringList{QString::fromUtf8("¿Eliminar registro?")});
  EXPECT_EQ(Consultar("select count(*) from OV_TURNO_CAB where CODIGO = 'T1'"), QStringList{"0"});
  EXPECT_NE(form_->Cab->FieldByName("CODIGO")->AsString(), "T1");
}

// An idle commit while the window waits behind others: the agenda comes back whole (it reads the
// time scale of the level above it), on the same shift.
TEST_F(FormTurnoTest, AnIdleCommitKeepsTheAgenda) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  const QStringList turnos = Codigos(form_->Lin, "VALOR_CLAVE");
  ASSERT_FALSE(turnos.isEmpty());
  const QString turno = form_->Cab->FieldByName("CODIGO")->AsString();
  form_->CommitInactivo();
  ASSERT_TRUE(form_->CommitInactivo());
  ProcessPosted();
  AbrirAgenda();
  EXPECT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), turno);
  ASSERT_TRUE(form_->Lin->Active());
  EXPECT_EQ(Codigos(form_->Lin, "VALOR_CLAVE"), turnos);
}

TEST_F(FormTurnoTest, TheTimeScaleRebuildsTheColumnsWhenPostedNotWhenAnEditIsCancelled) {
  auto* campo = dynamic_cast<TKelIBStringField*>(form_->CabConexion->FieldByName("VISTA_GRANULARIDAD"));
  ASSERT_TRUE(campo);
  EXPECT_EQ(campo->OjearSQL(),
            QStringList{"select CODIGO, NOMBRE from OV_VISTA_GRANULARIDAD where MINUTOS_TOTAL <= 1440 "});
  form_->CabConexion->Edit();
  campo->SetAsString("30M");
  form_->CabConexion->Post();
  EXPECT_TRUE(form_->RecrearColumnas());
  form_->Cab->Edit();
  form_->Cab->Cancel();
  EXPECT_FALSE(form_->RecrearColumnas()) << "a cancelled edit of the shift clears it";
  form_->CabConexion->Edit();
  form_->CabConexion->Post();
  AbrirAgenda();
  ASSERT_EQ(form_->ColumnasAgenda().size(), 48);
  EXPECT_EQ(form_->ColumnasAgenda().last().Etiqueta, "23:30");
  EXPECT_TRUE(form_->Lin->FieldByName("C48")->Visible());
  EXPECT_EQ(form_->Lin->FieldByName("VISTA_GRANULARIDAD")->AsString(), "30M");

  // A scale of more than a day is the database's to refuse too.
  form_->CabConexion->Edit();
  campo->SetAsString("SEMANA");
  EXPECT_TRUE(ErrorOf([this] { form_->CabConexion->Post(); })
                  .contains("La escala de la agenda SEMANA pasa de un día: no se permiten granularidades de más de un "
                            "día."));
  form_->CabConexion->Cancel();
  EXPECT_EQ(form_->CabConexion->FieldByName("VISTA_GRANULARIDAD")->AsString(), "30M");
}

// A scale stored on the connection that the form does not offer (stored before the check, or one
// changed since) gives way to the default when the form reads it, and the trace says so.
TEST_F(FormTurnoTest, AStoredScaleTheFormDoesNotOfferGivesWayToTheDefault) {
  Exec({"alter trigger Z_REGISTRO_BIU_GRANULARIDAD inactive"});
  Exec({"update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = 'SEMANA'"});
  Exec({"alter trigger Z_REGISTRO_BIU_GRANULARIDAD active"});
  QTemporaryDir dir;
  const QString traza = dir.filePath("traza.log");
  InitTrace(tlAll, traza, QString(), -1, false, false);
  form_->CabConexion->Close();
  form_->IBT()->Rollback();
  form_->IBT()->StartTransaction();
  form_->CabConexion->Open();
  InitTrace(tlNone, QString(), QString(), -1, false, false);
  EXPECT_EQ(form_->CabConexion->FieldByName("VISTA_GRANULARIDAD")->AsString(), "60M");
  EXPECT_EQ(form_->CabConexion->FieldByName("MINUTOS_TOTAL")->AsInteger(), 1440);
  AbrirAgenda();
  EXPECT_EQ(form_->ColumnasAgenda().size(), 24);
  QFile fichero(traza);
  ASSERT_TRUE(fichero.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(fichero.readAll())
                  .contains("La escala de la agenda guardada (SEMANA) no se puede usar: se usa 60M."));
}

TEST_F(FormTurnoTest, TheDatabaseRefusesToWriteTheAgendaOfAShiftTheUserMayNotSee) {
  EXPECT_FALSE(Fila("NOC"));
  TIBQuery query;
  query.SetDatabase(form_->IBT()->DefaultDatabase());
  query.SetTransaction(form_->IBT());
  const auto escribir = [&](const QString& turno) {
    return ErrorOf([&] {
      query.SQL()->SetText(
          "update OV_AGENDA set C1 = 'KEL$NULO' where NOMBRE_TABLA = 'OV_TURNO_LIN' and VALOR_CLAVE = '" + turno + "'");
      query.ExecSQL();
    });
  };
  EXPECT_TRUE(escribir("NOC").contains("No tiene permiso para modificar la agenda del turno NOC."))
      << escribir("NOC").toStdString();
  EXPECT_EQ(escribir("TAR"), "(no error)");
  EXPECT_EQ(Filas(*database_, "select count(*) from OV_TURNO_LIN where COD_TURNO = 'NOC'"), QStringList{"96"});
}

TEST_F(FormTurnoTest, AnAgendaPostThatFailsOnClosingIsShownAndKeepsTheFormOpen) {
  ASSERT_TRUE(Fila("TAR"));
  SeleccionarSlot(1);
  form_->GridLinGeneralCellClick(form_->GridLinGeneral->SelectedColumn());
  ASSERT_EQ(form_->Lin->State(), dsEdit);
  // Meanwhile the afternoon shift is kept for the supervisors.
  Exec(
      {"insert into OV_PERMISO_CLAVE (NOMBRE_TABLA, VALOR_CLAVE, COD_GRUPO_PRIV) values ('OV_TURNO_CAB', 'TAR', "
       "'SUPERV')"});
  QString mensaje;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&mensaje](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();
  });
  EXPECT_FALSE(form_->CloseQuery());
  EXPECT_TRUE(mensaje.contains("No tiene permiso para modificar la agenda del turno TAR.")) << mensaje.toStdString();
  EXPECT_FALSE(form_->GetDetalleVisible());
  EXPECT_TRUE(form_);
  form_->Lin->Cancel();
  Exec({"delete from OV_PERMISO_CLAVE where VALOR_CLAVE = 'TAR'"});
  EXPECT_TRUE(form_->CloseQuery());
}

// Her new shift typed by keys and deleted in the list (F5, F4, Sí) is gone at once for another
// workstation and stays gone when the window closes. The agenda below shows every shift's row
// whatever shift is current, so a slot another workstation marked meanwhile does not refuse the
// delete as a change to the shift.
TEST_F(FormTurnoTest, HerNewShiftDeletedInTheListIsGoneForEveryoneAndStaysGone) {
  const struct {
    const char* nombre;
    const char* otroPuesto;  // run by another workstation before F5; null: nothing
  } casos[] = {
      {"nothing else changed", nullptr},
      {"a slot of Mañana marked meanwhile",
       "update OV_AGENDA set C6 = 'MAN' where NOMBRE_TABLA = 'OV_TURNO_LIN' and VISTA_GRANULARIDAD = '60M' and "
       "VALOR_CLAVE = 'MAN'"},
  };
  const QString oto = QStringLiteral("select count(*) from OV_TURNO_CAB where CODIGO = 'OTO'");
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (!form_) SetUp();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
    for (const char* texto : {"OTO", "Otono", "ACT"}) {
      if (QString(texto) == "OTO") ov::testing::KeyTo(form_, Qt::Key_F3);
      ProcessPosted();
      ov::testing::KeysTo(form_, texto);
      ov::testing::KeyTo(form_, Qt::Key_Tab);
      ProcessPosted();
      AbrirAgenda();
    }
    ASSERT_EQ(Consultar("select NOMBRE, ESTADO from OV_TURNO_CAB where CODIGO = 'OTO'"), QStringList{"Otono|ACT"});
    if (c.otroPuesto) Exec({c.otroPuesto});
    ov::testing::KeyTo(form_, Qt::Key_F5);
    ProcessPosted();
    ASSERT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), "OTO");
    EXPECT_EQ(BorrarConSi(), QStringList{QString::fromUtf8("¿Eliminar registro?")});
    EXPECT_FALSE(form_->Cab->Locate("CODIGO", "OTO", {}));
    EXPECT_EQ(Consultar(oto), QStringList{"0"}) << "another workstation sees it gone";
    form_->Close();
    ProcessPosted();
    EXPECT_FALSE(form_);
    EXPECT_EQ(Consultar(oto), QStringList{"0"}) << "closing the window does not bring it back";
    TearDown();
  }
}

TEST_F(FormTurnoTest, ScreenshotAgenda) {
  ASSERT_TRUE(form_->Cab->Locate("CODIGO", "MAN", 0));
  ASSERT_TRUE(Fila("MAN"));
  form_->SetWidth(1000);
  form_->SetHeight(420);
  ov::testing::ShowAndActivate(form_);
  ProcessPosted();
  const QImage imagen = ov::testing::SaveScreenshot(form_, "turnos");
  EXPECT_TRUE(ov::testing::HasSeveralColours(imagen));
}

// Every shift row is reached by a click and by Down with the header following the agenda's row;
// the status bar shows the slot.
TEST_F(FormTurnoTodosTest, EveryShiftIsReachedFromTheAgendaByClickAndByKeys) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  TDBGrid* agenda = form_->GridLinGeneral;
  agenda->setFocus();
  ProcessPosted();
  const int primera = agenda->FixedRows();
  ASSERT_EQ(agenda->RowCount() - primera, 4);
  QStringList alcanzados;
  for (int fila = agenda->RowCount() - 1; fila >= primera; --fila) {
    const QString turno = TurnoDeFila(fila);
    SCOPED_TRACE("click on " + turno.toStdString());
    QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, agenda->CellRect(agenda->GridColOf(0), fila).center());
    TrasMover();
    ComprobarEn(turno);
    alcanzados << turno;
  }
  alcanzados.sort();
  EXPECT_EQ(alcanzados, QStringList({"MAN", "NOC", "PAR", "TAR"}));

  SeleccionarSlot(6);
  for (int fila = agenda->Row() + 1; fila < agenda->RowCount(); ++fila) {
    const QString turno = TurnoDeFila(fila);
    SCOPED_TRACE("Down to " + turno.toStdString());
    ov::testing::KeyTo(form_, Qt::Key_Down);
    TrasMover();
    EXPECT_EQ(agenda->Row(), fila);
    ComprobarEn(turno);
    const QString estado = form_->StatusBar->Panels(0).Text();
    EXPECT_TRUE(estado.startsWith(agenda->SelectedField()->DisplayLabel() + ": ")) << estado.toStdString();
    EXPECT_TRUE(EsColumnaAgenda(agenda->SelectedField()->FieldName()));
  }
}

// Counts the paints of a widget while it exists.
struct PinturasDe : QObject {
  explicit PinturasDe(QWidget* w) : widget(w) { widget->installEventFilter(this); }
  ~PinturasDe() override { widget->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++n;
    return false;
  }
  QWidget* widget;
  int n = 0;
};

// A status bar's text is set once: an idle pass over an unchanged agenda repaints nothing (each
// pass that sets it sets it again, and the program never rests).
TEST_F(FormTurnoTodosTest, AnIdlePassOverTheUnchangedAgendaRepaintsNothing) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  form_->GridLinGeneral->setFocus();
  ASSERT_TRUE(Fila("MAN"));
  SeleccionarSlot(6);
  ASSERT_EQ(Celda(6), "KEL$NULO");
  TrasMover();
  ASSERT_EQ(form_->StatusBar->Panels(0).Text(), form_->GridLinGeneral->SelectedField()->DisplayLabel() + ": libre");
  ProcessPosted();
  PinturasDe pinturas(form_->StatusBar);
  for (int i = 0; i < 3; ++i) {
    form_->PonerTitulo();
    ProcessPosted();
  }
  EXPECT_EQ(pinturas.n, 0);
}

// A click on a slot of another shift marks that slot; the agenda that follows its header does not
// open again under the click (nor take the column away).
TEST_F(FormTurnoTodosTest, AClickOnAnotherShiftsSlotMarksIt) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  TDBGrid* agenda = form_->GridLinGeneral;
  agenda->setFocus();
  ASSERT_TRUE(Fila("NOC"));
  const QVariant antes = form_->Lin->FieldByName("C6")->AsVariant();
  ASSERT_TRUE(Fila("MAN"));
  TrasMover();
  ASSERT_EQ(form_->Cab->FieldByName("CODIGO")->AsString(), "MAN");
  int fila = -1;
  for (int f = agenda->FixedRows(); f < agenda->RowCount(); ++f)
    if (TurnoDeFila(f) == "NOC") fila = f;
  ASSERT_GE(fila, 0);
  const int columna = agenda->GridColOf(6);
  QTest::mouseClick(agenda->viewport(), Qt::LeftButton, {}, agenda->CellRect(columna, fila).center());
  TrasMover();
  ComprobarEn("NOC");
  EXPECT_EQ(agenda->SelectedIndex(), 6);
  EXPECT_EQ(form_->Lin->FieldByName("C6")->AsVariant(), ValorTrasClic(antes, "NOC"));
}

}  // namespace
}  // namespace ov::test
