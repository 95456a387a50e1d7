/*
 * Shows the shifts (Cab), the workstation's connection row with its time scale (CabConexion) and
 * the agenda rows (Lin), whose slot fields are C1 to C288. The form opens Lin itself through
 * FormAbrirDataset: when recrearColumnas_ is set, it reads the slot columns again from
 * OV_GEN_AGENDA and reassigns Lin's parameters, then opens Lin and moves to the header's shift.
 * Inserting or deleting a shift, typing a new state or posting a new time scale sets that flag; a
 * cancel or a fresh read clears it. LinAfterOpen labels, sizes and hides fields, then posts a
 * message so AccionDiferida can select the first slot column. Clicks and Space change cells
 * through ValorTrasClic, and scrolling the agenda moves the header to the row's shift.
 */
#include "app/unitformturno.h"

#include "app/unitformficha.h"
#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/trace.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>

namespace ov {

// ---- the rules of the cells ----------------------------------------------------------------------

bool EsColumnaAgenda(const QString& NombreCampo) {
  // Only a "C" followed by an integer counts: "C12" is a slot, while "CODIGO" fails toInt. A lone
  // "C" leaves an empty string, which also fails.
  if (!NombreCampo.startsWith(u'C')) return false;
  bool numero = false;
  NombreCampo.mid(1).toInt(&numero);
  return numero;
}

// A null answer means "leave the cell": the click handler then sets nothing. For Turno "T1", a
// cell "T1" becomes kCeldaLibre, a free or shared cell becomes "T1", and a cell holding "T2" stays
// as it is.
QVariant ValorTrasClic(const QVariant& Celda, const QString& Turno) {
  if (Celda.isNull()) return {};
  const QString texto = Celda.toString();
  if (texto == QLatin1String(kCeldaLibre) || texto == QLatin1String(kCeldaVarios)) return Turno;
  if (texto == Turno) return QString::fromLatin1(kCeldaLibre);
  return {};
}

TColor ColorDeEstado(const QVariant& Color) {
  bool ok = false;
  // The text is read as hexadecimal after a "0x" prefix, so "0000FF" gives 255. A null or non-hex
  // value (which leaves just "0x") and anything above 0xFFFFFF fall back to 255.
  const uint valor = (QStringLiteral("0x") + Color.toString()).toUInt(&ok, 16);
  return ok && valor <= 0xFFFFFF ? TColor(valor) : TColor(255);
}

TColoresCelda ColoresDeCelda(const QVariant& Celda, const QVariant& ColorFila) {
  const QString texto = Celda.toString();
  // Each case gives text and background the same colour, so a cell shows only its colour. Free
  // cells are white, shared ones gray, and all others take the colour of the row's shift state.
  if (!Celda.isNull() && texto == QLatin1String(kCeldaLibre)) return {clWhite, clWhite};
  if (!Celda.isNull() && texto == QLatin1String(kCeldaVarios)) return {clGray, clGray};
  const TColor fondo = ColorDeEstado(ColorFila);
  return {fondo, fondo};
}

QString TextoDeCelda(const QVariant& Celda) {
  const QString texto = Celda.toString();
  // The markers are tested before null, and a null QVariant reads as an empty string, so only a
  // real null becomes "<nulo>".
  if (texto == QLatin1String(kCeldaLibre)) return QStringLiteral("libre");
  if (texto == QLatin1String(kCeldaVarios)) return QStringLiteral("varios turnos");
  return Celda.isNull() ? QStringLiteral("<nulo>") : texto;
}

QString TextoVisibleDeCelda(const QVariant& Celda) {
  // Used by the slot fields' OnGetText, so free and null cells show blank in the grid while the
  // status bar still names them.
  if (Celda.isNull() || Celda.toString() == QLatin1String(kCeldaLibre)) return {};
  return TextoDeCelda(Celda);
}

void ComprobarGranularidad(int MinutosTotal) {
  // 1440 minutes is one day; a scale of exactly one day is allowed.
  if (MinutosTotal > 1440) throw Exception(QStringLiteral("No se permiten granularidades de más de un día."));
}

// ---- the form ------------------------------------------------------------------------------------

namespace {

// Target width in pixels of a slot column; LinAfterOpen turns it into a width in characters.
constexpr int kAnchoCelda = 32;
// The slot columns of OV_AGENDA.
constexpr int kCeldas = 288;

// The shifts the user may see.
const QString kTurnos = QStringLiteral(
    "select c.CODIGO, c.NOMBRE, c.ESTADO, c.FECHA_MODIF from OV_TURNO_CAB c "
    "join OV_PERMISO_CLAVES('OV_TURNO_CAB') p on p.S_CODIGO = c.CODIGO ");

// The left join keeps the connection row even when its scale code has no OV_VISTA_GRANULARIDAD
// row; MINUTOS_TOTAL is then null, and UsarEscalaPorDefecto replaces the scale.
const QString kSelectConexion = QStringLiteral(
    "select t.ID_CONEXION, t.VISTA_GRANULARIDAD, g.MINUTOS_PERIODO, g.MINUTOS_TOTAL from TPV_DATOS_CONEXION t "
    "left join OV_VISTA_GRANULARIDAD g on g.CODIGO = t.VISTA_GRANULARIDAD ");

// The agenda rows of the shifts the user may see, with the colour of each shift's state.
const QString kAgenda = QStringLiteral(
    "select a.*, e.COLOR from OV_AGENDA a "
    "join OV_PERMISO_CLAVES('OV_TURNO_CAB') p on p.S_CODIGO = a.VALOR_CLAVE "
    "left join OV_TURNO_CAB t on t.CODIGO = a.VALOR_CLAVE "
    "left join OV_RECURSO_ESTADO e on e.CODIGO = t.ESTADO ");

// Asks the database for the slot columns of the reference day 2000-01-01 at the chosen scale, the
// same date Lin's select filters on.
const QString kSelectColumnas = QStringLiteral(
    "select S_NOMBRE_CAMPO, S_ETIQUETA, S_VISIBLE from OV_GEN_AGENDA('2000-01-01', 'OV_TURNO_LIN', "
    ":P_VISTA_GRANULARIDAD, 'N') ");

// The lookup offers only scales of one day or less, the same limit ComprobarGranularidad enforces.
const QString kOjearGranularidad =
    QStringLiteral("select CODIGO, NOMBRE from OV_VISTA_GRANULARIDAD where MINUTOS_TOTAL <= 1440 ");

// A stored time scale the form does not offer (none, unknown or of more than a day) gives way to
// the default one, and the trace says so.
void UsarEscalaPorDefecto(TDataSet* Conexion) {
  // The code written in place of a stored scale that cannot be used.
  const QString porDefecto = QStringLiteral("60M");
  TField* minutos = Conexion->FieldByName(QStringLiteral("MINUTOS_TOTAL"));
  // Nothing changes when there is no row, or when the minutes are known and at most 1440. Null
  // minutes (no scale, or an unknown code through the left join) go on to the replacement.
  if (Conexion->IsEmpty() || (!minutos->IsNull() && minutos->AsInteger() <= 1440)) return;
  TField* escala = Conexion->FieldByName(QStringLiteral("VISTA_GRANULARIDAD"));
  Log(tlWarning, QStringLiteral("La escala de la agenda guardada (%1) no se puede usar: se usa %2.")
                     .arg(escala->IsNull() ? QStringLiteral("ninguna") : escala->AsString(), porDefecto));
  // Writing through the dataset uses CabConexion's modify and refresh statements, so the new
  // scale's minutes come back with the row. Its AfterPost also marks the columns to be read again.
  try {
    Conexion->Edit();
    escala->SetAsString(porDefecto);
    Conexion->Post();
  } catch (const std::exception& e) {
    // A failed write is undone and only logged, so opening goes on with the stored scale.
    Conexion->Cancel();
    Log(tlWarning, QString::fromUtf8(e.what()));
  }
}

}  // namespace

TFormTurno::TFormTurno(ComponentCore* owner) : TFormCabLinDet(owner) {}

void TFormTurno::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormTurno"));
  SetCaption(QStringLiteral("Turnos"));
  SetWidth(900);
  // The shifts above their agenda, not the list of shifts (F5 still shows it).
  SetListaInicial(false);

  Cab->WriteTableName(QStringLiteral("OV_TURNO_CAB"));
  Cab->SetDelayCommit(true);
  // kTurnos ends in a space, so the order and where clauses can be appended directly.
  Cab->SetSelectSQL({kTurnos + QStringLiteral("order by c.CODIGO")});
  // A shift read again (Recargar after another workstation changed it) shows what is stored.
  Cab->SetRefreshSQL({kTurnos + QStringLiteral("where c.CODIGO = :CODIGO")});
  // A new shift keeps what was typed into it before its first post.
  Cab->SetInsertSQL(
      {QStringLiteral("insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values (:CODIGO, :NOMBRE, :ESTADO)")});
  // The row is found by its old code, and the code itself is not in the SET list, so a shift's
  // code is never changed by an update.
  Cab->SetModifySQL(
      {QStringLiteral("update OV_TURNO_CAB set NOMBRE = :NOMBRE, ESTADO = :ESTADO where CODIGO = :OLD_CODIGO")});
  Cab->SetDeleteSQL({QStringLiteral("delete from OV_TURNO_CAB where CODIGO = :OLD_CODIGO")});

  // CabConexion shares the form's transaction IBT(), so its scale change is committed or undone
  // together with the shifts.
  CabConexion = Make<TKelIBDataSet>(this, QStringLiteral("CabConexion"));
  CabConexion->SetLevel(0);
  CabConexion->SetTransaction(IBT());
  CabConexion->SetDelayCommit(true);
  CabConexion->WriteTableName(QStringLiteral("TPV_DATOS_CONEXION"));
  // current_connection limits the select to this attachment's own row.
  CabConexion->SetSelectSQL({kSelectConexion + QStringLiteral("where t.ID_CONEXION = current_connection")});
  CabConexion->SetModifySQL({QStringLiteral(
      "update TPV_DATOS_CONEXION set VISTA_GRANULARIDAD = :VISTA_GRANULARIDAD where ID_CONEXION = :OLD_ID_CONEXION")});
  // A new time scale brings its minutes along.
  CabConexion->SetRefreshSQL({kSelectConexion + QStringLiteral("where t.ID_CONEXION = :ID_CONEXION")});
  CabConexion->SetForcedRefresh(true);
  DSCabConexion = Make<TKelDataSource>(this, QStringLiteral("DSCabConexion"));
  DSCabConexion->SetDataSet(CabConexion);

  Lin->WriteTableName(QStringLiteral("OV_AGENDA"));
  Lin->SetDelayPost(true);
  // The shifts' rows at the workstation's time scale.
  Lin->SetSelectSQL({kAgenda + QStringLiteral("where a.FECHA_DESDE = '2000-01-01' and a.NOMBRE_TABLA = 'OV_TURNO_LIN' "
                                              "and a.VISTA_GRANULARIDAD = :\"CabConexion.VISTA_GRANULARIDAD\"")});
  // A row read again (Recargar after another workstation changed it) shows what is stored.
  Lin->SetRefreshSQL({kAgenda + QStringLiteral("where a.FECHA_DESDE = :FECHA_DESDE and a.NOMBRE_TABLA = :NOMBRE_TABLA "
                                               "and a.VISTA_GRANULARIDAD = :VISTA_GRANULARIDAD "
                                               "and a.VALOR_CLAVE = :VALOR_CLAVE")});
  // Builds the SET list for all kCeldas slots: "C1 = :C1, C2 = :C2, …, C288 = :C288".
  QStringList celdas;
  for (int i = 1; i <= kCeldas; ++i) celdas << QStringLiteral("C%1 = :C%1").arg(i);
  // The four key columns, by their old values, identify one agenda row; the same clause serves the
  // update and the delete. No insert statement is set, so agenda rows are not inserted from here.
  const QString clave = QStringLiteral(
      " where FECHA_DESDE = :OLD_FECHA_DESDE and NOMBRE_TABLA = :OLD_NOMBRE_TABLA"
      " and VISTA_GRANULARIDAD = :OLD_VISTA_GRANULARIDAD and VALOR_CLAVE = :OLD_VALOR_CLAVE");
  Lin->SetModifySQL({"update OV_AGENDA set " + celdas.join(QStringLiteral(", ")) + clave});
  Lin->SetDeleteSQL({"delete from OV_AGENDA" + clave});

  QWidget* pagina = PCCab->Pages(0);
  EditCodigo = EditDeFicha(this, pagina, DSCab, QStringLiteral("CODIGO"), 0);
  EditDeFicha(this, pagina, DSCab, QStringLiteral("NOMBRE"), 1);
  // Another state typed brings another colour (moving to a shift of another state does not).
  TKelDBEdit* estado = EditDeFicha(this, pagina, DSCab, QStringLiteral("ESTADO"), 2);
  // Moving to a shift with another state also fires OnChange, but Cab is not in an edit state
  // then, so only a typed change marks the columns to be rebuilt.
  estado->OnChange = [this](QObject*) {
    if (IsEditState(Cab->State())) recrearColumnas_ = true;
  };
  // The scale edit is bound to the connection row, not to the shift.
  EditGranularidad = EditDeFicha(this, pagina, DSCabConexion, QStringLiteral("VISTA_GRANULARIDAD"), 3);

  // Grid editing is turned off, so slot cells change only through the click and Space handlers
  // below.
  GridLinGeneral->SetOptions((GridLinGeneral->Options() & ~dgEditing) | dgRowHighlight | dgColumnHighlight);
  GridLinGeneral->OnCellClick = [this](TColumn* column) { GridLinGeneralCellClick(column); };
  GridLinGeneral->OnPrepareCanvas = [this](QObject* sender, int dataCol, TColumn* column, TGridDrawState state) {
    GridLinGeneralPrepareCanvas(sender, dataCol, column, state);
  };

  Cab->AfterScroll = [this](TDataSet* dataSet) { DataSetScrolled(dataSet); };
  // A new shift needs the agenda read again, so the next open re-reads the columns and reassigns
  // Lin's parameters.
  Cab->AfterInsert = [this](TDataSet*) { recrearColumnas_ = true; };
  // Moving through the shifts commits nothing, but a delete is committed at once, as in every
  // other list: the window's close would undo it.
  Cab->AfterDelete = [this](TDataSet* dataSet) {
    // CommitRetaining commits but keeps the transaction open for the datasets still using it.
    IBT()->CommitRetaining();
    recrearColumnas_ = true;
    IniciarSinc(dataSet);
  };
  // On both datasets, a cancel drops any pending rebuild. Every post goes through CabAfterPost,
  // which starts the sync and, for the connection row, marks the rebuild.
  for (TKelIBDataSet* dataSet : {Cab, CabConexion}) {
    dataSet->AfterCancel = [this](TDataSet*) { recrearColumnas_ = false; };
    dataSet->AfterPost = [this](TDataSet* d) { CabAfterPost(d); };
  }
  CabConexion->AfterOpen = [this](TDataSet* dataSet) { CabConexionAfterOpen(dataSet); };
  Lin->AfterOpen = [this](TDataSet* dataSet) { LinAfterOpen(dataSet); };
  Lin->AfterScroll = [this](TDataSet* dataSet) { LinAfterScroll(dataSet); };
  // Before each agenda post, only a trace line is written.
  Lin->BeforePost = [](TDataSet*) { Log(tlTrace, QStringLiteral("test")); };
  // Lets FormAbrirDataset take over the opening of Lin.
  OnAbrirDataset = [this](TDataSet* dataSet, bool& continuar) { FormAbrirDataset(dataSet, continuar); };
  OnCloseQuery = [this](QObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

QObject* TFormTurno::GetDataSourceEdicion() const { return DSCab; }

void TFormTurno::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                               bool& ProcesarMenuBD, bool& AnularTecla) {
  // Space on the agenda grid acts on its selected column as a click does. It also stops the form,
  // the database menu and the control from handling the key.
  if (Key == vk::Space && Control && Control->Widget() == GridLinGeneral) {
    GridLinGeneralCellClick(GridLinGeneral->SelectedColumn());
    ProcesarForm = false;
    ProcesarMenuBD = false;
    AnularTecla = true;
    return;
  }
  // The agenda (made from the shifts) and the time scale take no new rows and lose none: Insertar
  // makes a new shift, from its code, and Borrar deletes the shift of the agenda's row.
  const bool deTurno = (Key == vk::F1 + 2 || Key == vk::F1 + 3) && Shift == 0;
  // F3 and F4 (F1+2, F1+3) with no modifier keys, pressed outside the shift edits, first move
  // focus to the code edit. The base handler then applies them to DSCab.
  if (deTurno && Control && DataSourceDe(Control->Widget()) != DSCab && EditCodigo->isVisible()) EditCodigo->setFocus();
  TFormCabLinDet::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
}

void TFormTurno::CabAfterPost(TDataSet* DataSet) {
  // Only a new time scale changes the columns; a posted shift just starts the sync.
  if (DataSet == CabConexion) recrearColumnas_ = true;
  IniciarSinc(DataSet);
}

void TFormTurno::CabConexionAfterOpen(TDataSet*) {
  // The lookup SQL is attached only when the field is a string field of that class.
  if (auto* campo = dynamic_cast<TKelIBStringField*>(CabConexion->FindField(QStringLiteral("VISTA_GRANULARIDAD"))))
    campo->SetOjearSQL({kOjearGranularidad});
  // Runs on every open, so a stored scale that became unusable is replaced before the columns are
  // read.
  UsarEscalaPorDefecto(CabConexion);
}

void TFormTurno::FormAbrirDataset(TDataSet* DataSet, bool& ContinuarAbrir) {
  // Other datasets, and Lin before the connection row is open, keep the base's normal opening,
  // because ContinuarAbrir is left untouched.
  if (DataSet != Lin || !CabConexion->Active()) return;
  TCursorScope cursor(crHourGlass);
  TControlsGuard controles(Lin);
  // Opening stands on the first row for a moment: the header stays on its shift.
  const QScopedValueRollback abriendo(abriendoAgenda_, true);
  Lin->Prepare();
  // Lin is closed first so the new column list and parameters apply. If LeerColumnas throws, the
  // flag stays set, and the next open tries again.
  if (recrearColumnas_) {
    Lin->Close();
    LeerColumnas();
    recrearColumnas_ = false;
    AsignarParametros(Lin);
  }
  Lin->Open();
  // Positions the agenda on the header's shift, calling Locate only when the first row is not
  // already that shift.
  const QVariant turno = Cab->Active() ? Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant() : QVariant();
  if (!turno.isNull() && Lin->FieldByName(QStringLiteral("VALOR_CLAVE"))->AsVariant() != turno)
    Lin->Locate(QStringLiteral("VALOR_CLAVE"), turno, 0);
  // Tells the caller that Lin has already been opened here.
  ContinuarAbrir = false;
}

void TFormTurno::LeerColumnas() {
  // The list is cleared first, so a scale that is refused leaves no stale columns.
  columnasAgenda_.clear();
  // Focus goes to the scale edit before the exception, so the user lands on the field to change.
  if (CabConexion->FieldByName(QStringLiteral("MINUTOS_TOTAL"))->AsInteger() > 1440) {
    if (EditGranularidad->isVisible()) EditGranularidad->setFocus();
    ComprobarGranularidad(CabConexion->FieldByName(QStringLiteral("MINUTOS_TOTAL"))->AsInteger());
  }
  TIBSQL consulta;
  consulta.SetDatabase(IBT()->DefaultDatabase());
  consulta.SetTransaction(IBT());
  // The shared transaction is started if needed, since the query runs in it.
  if (!IBT()->Active()) IBT()->StartTransaction();
  consulta.SetSQL(kSelectColumnas);
  consulta.ParamByName(QStringLiteral("P_VISTA_GRANULARIDAD"))
      ->SetAsVariant(CabConexion->FieldByName(QStringLiteral("VISTA_GRANULARIDAD"))->AsVariant());
  for (consulta.ExecQuery(); !consulta.Eof(); consulta.Next()) {
    // The values are trimmed before use; S_VISIBLE is compared with "S" to decide whether the
    // column shows.
    auto texto = [&](const char* columna) { return consulta.FieldByName(columna)->AsVariant().toString().trimmed(); };
    columnasAgenda_.append({texto("S_NOMBRE_CAMPO"), texto("S_ETIQUETA"), texto("S_VISIBLE") == QLatin1String("S")});
  }
  consulta.Close();
}

void TFormTurno::LinAfterOpen(TDataSet*) {
  // May be null when the select has no COLOR field; the QPointer also becomes null if the field is
  // destroyed.
  campoColor_ = Lin->FindField(QStringLiteral("COLOR"));
  // A slot column is 32 pixels wide, or as wide as its hour: the grid sizes it from the field's
  // width in characters (one layout for all of them, not one per column).
  const int digito = std::max(1, GridLinGeneral->fontMetrics().horizontalAdvance(QLatin1Char('0')));
  // Ceiling of (32 − 4) / digit: with 7-pixel digits, (28 + 6) / 7 = 4 characters.
  const int caracteres = (kAnchoCelda - 4 + digito - 1) / digito;
  {
    TControlsGuard controles(Lin);
    // Slot fields take their label, width and visibility from columnasAgenda_, and VALOR_CLAVE is
    // shown. Every other field is hidden, including COLOR, the key columns and any slot the
    // procedure did not list.
    for (TField* campo : Lin->Fields().List()) {
      const auto columna = std::find_if(columnasAgenda_.begin(), columnasAgenda_.end(),
                                        [campo](const TColumnaAgenda& c) { return c.Campo == campo->FieldName(); });
      if (columna != columnasAgenda_.end()) {
        campo->SetDisplayWidth(caracteres);
        campo->SetDisplayLabel(columna->Etiqueta);
        campo->SetVisible(columna->Visible);
        campo->OnGetText = [](TField* sender, QString& texto, bool) {
          texto = TextoVisibleDeCelda(sender->AsVariant());
        };
      } else if (campo->FieldName() == QLatin1String("VALOR_CLAVE")) {
        // Each row is labelled by its shift, before its slots.
        campo->SetDisplayLabel(QStringLiteral("Turno"));
        campo->SetVisible(true);
      } else {
        campo->SetVisible(false);
      }
    }
  }
  // Selecting the first slot column is left to a posted message with WParam 0, handled later by
  // AccionDiferida.
  PostMessage(this, WM_ACCION_DIFERIDA, qint64(0), qint64(0));
}

void TFormTurno::AccionDiferida(TMessage& Message) {
  TFormCabLinDet::AccionDiferida(Message);
  // The base always handles the message first; only WParam 0 with an open agenda is this form's.
  if (Message.WParam.Int() != 0 || !Lin->Active()) return;
  GridLinGeneral->setUpdatesEnabled(false);
  // The guard turns grid updates back on even if selecting throws.
  auto restaurar = qScopeGuard([this] { GridLinGeneral->setUpdatesEnabled(true); });
  // Selects the first grid column bound to a slot field, so the cursor starts on a cell rather
  // than on the shift.
  for (int i = 0; i < GridLinGeneral->Columns().Count(); ++i) {
    TField* campo = GridLinGeneral->Columns().Items(i)->Field();
    if (campo && EsColumnaAgenda(campo->FieldName())) {
      GridLinGeneral->SetSelectedIndex(i);
      break;
    }
  }
}

void TFormTurno::LinAfterScroll(TDataSet*) {
  // Ignores moves made while opening, moves while the grid lacks focus (not made by the user), and
  // moves while the header is closed.
  if (abriendoAgenda_ || !GridLinGeneral->hasFocus() || !Cab->Active()) return;
  const QVariant turno = Lin->FieldByName(QStringLiteral("VALOR_CLAVE"))->AsVariant();
  // A null key, or a row already of the header's shift, moves nothing.
  if (turno.isNull() || turno == Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant()) return;
  TControlsGuard controles(Cab);
  // The header follows the agenda row's shift, so the shift edits show the row being marked.
  Cab->Locate(QStringLiteral("CODIGO"), turno, 0);
}

QString TFormTurno::TextoEstado(TField* Campo) const {
  // Slot cells of the agenda read as their shift, "libre" or "varios turnos"; everything else goes
  // to the base.
  if (Campo->DataSet() == Lin && EsColumnaAgenda(Campo->FieldName())) return TextoDeCelda(Campo->AsVariant());
  return TFormCabLinDet::TextoEstado(Campo);
}

void TFormTurno::GridLinGeneralCellClick(TColumn* Column) {
  // Column can be null, for example when Space is pressed with no selected column.
  TField* campo = Column ? Column->Field() : nullptr;
  if (!campo || !EsColumnaAgenda(campo->FieldName())) return;
  // The row goes into edit before the cell is read and set. It stays there until something posts
  // it, such as FormCloseQuery.
  if (!IsEditState(Lin->State())) Lin->Edit();
  // The row's VALOR_CLAVE is the shift the click marks or clears.
  const QVariant nuevo = ValorTrasClic(campo->AsVariant(), Lin->FieldByName(QStringLiteral("VALOR_CLAVE"))->AsString());
  if (!nuevo.isNull()) campo->SetValue(nuevo);
}

void TFormTurno::GridLinGeneralPrepareCanvas(QObject*, int, TColumn* Column, TGridDrawState State) {
  TField* campo = Column ? Column->Field() : nullptr;
  // Fixed cells and non-slot columns keep the grid's default painting.
  if ((State & gdFixed) || !campo || !EsColumnaAgenda(campo->FieldName())) return;
  // With no COLOR field, the row colour is null, so ColorDeEstado gives 255.
  const TColoresCelda colores = ColoresDeCelda(campo->AsVariant(), campoColor_ ? campoColor_->AsVariant() : QVariant());
  TCanvas& canvas = GridLinGeneral->Canvas();
  canvas.SetBrushColor(colores.Fondo);
  canvas.Font().SetColor(colores.Texto);
}

void TFormTurno::FormCloseQuery(QObject*, bool& CanClose) {
  // Only a pending edit of an open agenda is posted on close.
  if (!Lin->Active() || !IsEditState(Lin->State())) return;
  try {
    Lin->Post();
  } catch (...) {
    // If the post fails, the window stays open, the error is shown, and focus moves to the agenda
    // grid so the row can be corrected.
    CanClose = false;
    Application()->ShowException(this, std::current_exception());
    SetDetalleVisible(false);
    if (GridLinGeneral->isVisible()) GridLinGeneral->setFocus();
  }
}

}  // namespace ov
