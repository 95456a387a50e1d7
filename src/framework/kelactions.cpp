/*
 * Builds the shared actions of the main data module and the helpers behind them. Each Definicion
 * entry holds an action's name, category, caption, hint, shortcut and handler, and CrearKelActions
 * turns every entry of Definiciones into a TAction in the module's action list whose OnExecute
 * calls that handler with the module. Handlers find what they act on through Activo, built fresh
 * on each run from the module's active form, focused data control, data source and field, and set
 * dm.Handled only when they acted. The exported helpers filter a field, total numeric columns,
 * name and write spreadsheet exports and move files, and every file write goes through
 * GuardarEntero.
 */
#include "framework/kelactions.h"

#include "framework/keldbtreeview.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/keldbsylk.h"
#include "firebird/ibcustomdataset.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/keldbgrid.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdlgexportresultado.h"
#include "framework/unitdlgfiltro.h"
#include "framework/unitdlgfiltros.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdlgzoom.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "framework/unitformcablindet.h"
#include "framework/unitformchild.h"
#include "framework/unitformseltab.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/actions.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/controls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/graphics.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/messages.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ov {

namespace {

// Fallback file name, used when no title is found or the cleaned title is empty or only dots.
const char* const kDatosExportados = "Datos exportados";

// Writes the bytes to the file through a temporary file that replaces it once complete; the file
// is the user's alone (mode 0600, whatever the umask).
bool GuardarEntero(const QString& fichero, const QByteArray& datos) {
  // QSaveFile writes to a temporary file and only commit() puts it in place, so an existing file
  // stays untouched if any step fails. The && chain stops at the first failure, and the
  // permissions are set before any byte is written.
  QSaveFile salida(fichero);
  return salida.open(QIODevice::WriteOnly) && salida.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
         salida.write(datos) == datos.size() && salida.commit();
}

// Only floating and decimal types count, so integer fields get no total in Totales.
bool EsTotalizable(TFieldType tipo) {
  return tipo == ftFloat || tipo == ftCurrency || tipo == ftBCD || tipo == ftFMTBcd;
}

// The printing callback lives in a function-local static, so it exists on first use. Imprimir
// tests it before calling it, so printing does nothing until RegistrarImprimirInforme stores one.
TImprimirInforme& ImprimirInforme() {
  static TImprimirInforme imprimir;
  return imprimir;
}

// What the shared actions work on: the active form, its focused data control, the control's
// data source and field.
struct Activo {
  TDMPrincipal& dm;
  TForm* form = nullptr;
  QWidget* control = nullptr;
  TDataSource* fuente = nullptr;
  TField* campo = nullptr;

  // A snapshot taken at construction: control is the ControlCore's widget or null, and fuente is
  // null when the active data source is not a TDataSource. Build a new Activo on each run, because
  // the focus moves between runs.
  explicit Activo(TDMPrincipal& principal)
      : dm(principal),
        form(principal.GetActiveForm()),
        fuente(qobject_cast<TDataSource*>(principal.GetDataSourceActivo())),
        campo(principal.GetCampoActivo()) {
    ControlCore* core = principal.GetControlDatosActivo();
    control = core ? core->Widget() : nullptr;
  }
  // The data source's dataset when it is active (the data source is usable).
  TDataSet* DataSet() const {
    // Null when there is no source, no dataset, or an inactive dataset; callers use a non-null
    // result as the test that the source is usable.
    TDataSet* dataSet = fuente ? fuente->DataSet() : nullptr;
    return dataSet && dataSet->Active() ? dataSet : nullptr;
  }
  // Non-null only when the dataset is active and the source is a TKelDataSource.
  TKelDataSource* KelFuente() const { return DataSet() ? qobject_cast<TKelDataSource*>(fuente) : nullptr; }
  // A control without a published ReadOnly property counts as writable.
  bool SoloLectura() const {
    return control && IsPublishedProp(control, QStringLiteral("ReadOnly")) &&
           GetPropValue(control, QStringLiteral("ReadOnly")).toBool();
  }
  // Marks the key as handled; the handlers call it only after doing something.
  void Hecho() const { dm.Handled = true; }
};

// mover is a TDataSet member such as &TDataSet::Next; with no active dataset nothing moves and the
// key stays unhandled.
void Navegar(TDMPrincipal& dm, void (TDataSet::*mover)()) {
  Activo a(dm);
  if (TDataSet* dataSet = a.DataSet()) {
    (dataSet->*mover)();
    a.Hecho();
  }
}

void CambiarPagina(TDMPrincipal& dm, bool siguiente) {
  Activo a(dm);
  // The control's parent is taken as the page and the page's parent as the page control. A control
  // nested deeper, for example inside a panel on the page, finds no page control, and the key
  // stays unhandled.
  QWidget* pagina = a.control ? a.control->parentWidget() : nullptr;
  auto* paginas = pagina ? qobject_cast<TPageControl*>(pagina->parentWidget()) : nullptr;
  if (!paginas) return;
  paginas->SelectNextPage(siguiente);
  EnfocarPrimerControl(paginas->ActivePage());
  a.Hecho();
}

// A focus move from the windowed control in use; handled when there was somewhere to go.
void MoverFoco(TDMPrincipal& dm, bool (*mover)(ControlCore*)) {
  // mover reports whether the focus went anywhere; only then is the key handled.
  ControlCore* control = dm.GetControlDatosActivo();
  if (control && mover(control)) dm.Handled = true;
}

void Intro(TDMPrincipal& dm) {
  ControlCore* control = dm.GetControlDatosActivo();
  if (!control) return;
  // A button control (a QAbstractButton that also inherits TButtonControl) is clicked instead of
  // passing the focus on. Any other control moves the focus to the next one, and the key stays
  // unhandled when there is none.
  if (auto* boton = qobject_cast<QAbstractButton*>(control->Widget()); boton && InheritsFrom(boton, "TButtonControl")) {
    control->Click();
    dm.Handled = true;
    return;
  }
  if (MoverFocoSiguiente(control)) dm.Handled = true;
}

// A new node beside (or under) the selected node of a data tree view.
bool InsertarNodo(const Activo& a, bool hijo) {
  // Returns false for anything but a TKelDBTreeView, so Insertar goes on to insert a record.
  auto* tree = qobject_cast<TKelDBTreeView*>(a.control);
  if (!tree) return false;
  tree->InsertNode(-2, 0, QString(), QVariant(), hijo);
  a.Hecho();
  return true;
}

// A change the dataset would refuse (read-only, or without the statement for it) is refused at
// once, with the dataset's own refusal: before any question or change of view.
void RechazarSiNoPuede(TDataSet* dataSet, void (TDataSet::*cambio)()) {
  // The member pointer passed in decides which test applies: delete or insert.
  const bool borrar = cambio == &TDataSet::Delete;
  const auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet);
  // Only what refuses before changing anything: a delete is refused without its statement, an
  // insert also on a read-only dataset.
  const bool rechaza = borrar ? ib && !ib->CanDelete() : !dataSet->CanModify() || (ib && !ib->CanInsert());
  // Calling the change itself lets the dataset raise its own refusal. When the dataset would
  // accept the change, this function does nothing.
  if (rechaza) (dataSet->*cambio)();
}

// The new record the grid in use, or else a data control of the form, stored when it was left and
// still shows: asks whether it stays stored (true).
bool PreguntarRegistroNuevo(const Activo& a) {
  // A TKelDBGrid answers for itself. Otherwise a TKelFormBase asks through RegistroNuevo about the
  // active dataset, and the result is false when neither applies.
  if (auto* grid = qobject_cast<TKelDBGrid*>(a.control)) return grid->PreguntarFilaNueva();
  auto* form = qobject_cast<TKelFormBase*>(a.form);
  return form && form->RegistroNuevo().Preguntar(a.DataSet());
}

// Order matters: tree nodes first, then the refusal check before anything changes, then the detail
// is hidden, the pending edit is posted, the focus is placed, and only then is the record
// inserted.
void Insertar(TDMPrincipal& dm) {
  Activo a(dm);
  if (InsertarNodo(a, false)) return;
  TDataSet* dataSet = a.DataSet();
  if (dataSet && a.campo) RechazarSiNoPuede(dataSet, &TDataSet::Insert);
  if (auto* cabLinDet = qobject_cast<TFormCabLinDet*>(a.form)) cabLinDet->SetDetalleVisible(false);
  // A read-only grid stops here, after the detail has already been hidden, without inserting.
  if (a.control && InheritsFrom(a.control, "TKelDBGrid") && a.SoloLectura()) return;
  if (!dataSet || !a.campo) return;
  // Set only on datasets that publish InsercionManual.
  SetPropIfPublished(dataSet, QStringLiteral("InsercionManual"), true);
  // A record still in edit is posted field by field before the new one. If that post is refused,
  // the exception goes on to the caller and no record is inserted.
  if (IsEditState(dataSet->State())) {
    try {
      TKelDataSource::AutoPostCampo(a.campo);
    } catch (...) {
      // The user corrects the value that was refused.
      auto* edit = qobject_cast<TEdit*>(a.control);
      if (edit && IsPublishedProp(edit, QStringLiteral("DataField"))) edit->SelectAll();
      throw;
    }
  }
  // The focus goes to the first editable column of a TKelDBGrid, to column 0 of another TDBGrid,
  // or else to the first control of the form.
  if (auto* kel = qobject_cast<TKelDBGrid*>(a.control))
    kel->SetSelectedIndex(kel->PrimeraColumnaEditable());
  else if (auto* grid = qobject_cast<TDBGrid*>(a.control))
    grid->SetSelectedIndex(0);
  else if (a.control)
    EnfocarPrimeroForm(dm.GetControlDatosActivo());
  auto* kelFuente = qobject_cast<TKelDataSource*>(a.fuente);
  const bool autoPost = kelFuente && kelFuente->AutoPost();
  // AutoPost is switched off only for the Insert call and restored on both the normal and the
  // exception path. For example, true becomes false during the insert and true again after it.
  if (kelFuente) kelFuente->SetAutoPost(false);
  // Even where a new record is posted at once for its key, it waits for what is typed into it.
  try {
    AnadirSinPostar(dataSet, [dataSet] { dataSet->Insert(); });
  } catch (...) {
    if (kelFuente) kelFuente->SetAutoPost(autoPost);
    throw;
  }
  if (kelFuente) kelFuente->SetAutoPost(autoPost);
  a.Hecho();
}

void Borrar(TDMPrincipal& dm) {
  Activo a(dm);
  TDataSet* dataSet = a.DataSet();
  // A read-only grid leaves the key unhandled, with no question asked.
  if (!dataSet || (a.control && InheritsFrom(a.control, "TCustomDBGrid") && a.SoloLectura())) return;
  // The refusal check is skipped for a record being inserted.
  if (dataSet->State() != dsInsert) RechazarSiNoPuede(dataSet, &TDataSet::Delete);
  if (MessageDlg(QStringLiteral("¿Eliminar registro?"), mtConfirmation, mbYesNo) == mrYes) {
    dataSet->Delete();
    if (a.control && a.control->isVisible()) a.control->setFocus();
  }
  // Handled even when the user answers no, so declining still uses up the key.
  a.Hecho();
}

// accion runs only with a TKelDataSource over an active dataset, and it decides for itself whether
// to call Hecho.
void ConFuente(TDMPrincipal& dm, const std::function<void(Activo&, TKelDataSource&)>& accion) {
  Activo a(dm);
  if (TKelDataSource* fuente = a.KelFuente()) accion(a, *fuente);
}

// Orders the data source by the field in use, ascending or descending.
void Ordenar(TDMPrincipal& dm, bool ascendente) {
  ConFuente(dm, [ascendente](Activo& a, TKelDataSource& f) {
    if (!a.campo) return;
    f.CambiarOrden(a.campo->FieldName(), ascendente);
    a.Hecho();
  });
}

// Forms that are not TFormBase leave the key unhandled; accion receives the action's sender.
void Formulario(TDMPrincipal& dm, void (TKelFormBase::*accion)(QObject*), QObject* sender) {
  Activo a(dm);
  if (auto* form = qobject_cast<TFormBase*>(a.form)) {
    (form->*accion)(sender);
    a.Hecho();
  }
}

void Imprimir(TDMPrincipal& dm, bool preliminar) {
  Activo a(dm);
  // Only TFormConsulta forms print, and only after a printing callback has been registered.
  if (a.form && InheritsFrom(a.form, "TFormConsulta") && ImprimirInforme()) {
    ImprimirInforme()(a.form, preliminar);
    a.Hecho();
  }
}

void Filtrar(TDMPrincipal& dm) {
  ConFuente(dm, [&dm](Activo& a, TKelDataSource& fuente) {
    // FiltrarCampo returns true whenever a field and an active dataset exist, even when the user
    // cancels its dialog.
    if (a.campo && FiltrarCampo(dm, fuente, a.campo)) a.Hecho();
  });
}

// The data of the control written as a spreadsheet file in the export folder, then the result.
void ExportarExcel(TDMPrincipal& dm) {
  Activo a(dm);
  TDataSet* dataSet = a.DataSet();
  if (!dataSet) return;
  // The name comes from NombreFicheroExportar in the export folder, with the .slk extension added
  // here.
  const QString fichero =
      NombreFicheroExportar(dataSet, dm.CarpetaExport, a.form ? a.form->Caption() : QString()) + QStringLiteral(".slk");
  int filas = 0;
  {
    // The busy cursor is scoped to the export alone and is restored before the result dialog
    // opens.
    TBusyCursor reloj;
    filas = ExportarSYLK(*dataSet, fichero);
  }
  // The result dialog appears only for TFormBase forms; the key is handled either way.
  if (auto* form = qobject_cast<TFormBase*>(a.form)) {
    auto* dlg = qobject_cast<TDlgExportResultado*>(
        CrearFormHijoBloqueando(form, &TDlgExportResultado::staticMetaObject, 0, QString()));
    dlg->Fichero = fichero;
    dlg->LblMsg->SetCaption(QString::number(filas) + QStringLiteral(" registros exportados al fichero ") + fichero);
  }
  a.Hecho();
}

// The lookup of the focused control's field.
void Ojear(TDMPrincipal& dm, bool filtrar) {
  Activo a(dm);
  // Handled only when AbrirOjear reports that it opened the lookup.
  if (a.campo && AbrirOjear(a.form, a.campo, filtrar)) a.Hecho();
}

// Raised for import from a spreadsheet, and by Importar for controls it cannot load into.
[[noreturn]] void NoSoportada() {
  throw Exception(QStringLiteral("Función TDMPrincipal.DBImportarExcelExecuteno no soportada."));
}

// A focused memo: its own copy, paste or cut; a data memo edits and posts its record.
bool EnMemo(TDMPrincipal& dm, void (TMemo::*accion)(), void (TDBMemo::*enDatos)() = nullptr) {
  // When enDatos is given, a TDBMemo uses it. Without it, the control is handled only through the
  // TMemo branch, and false means no memo acted, so the caller goes on.
  ControlCore* control = dm.GetControlDatosActivo();
  QWidget* widget = control ? control->Widget() : nullptr;
  auto* datos = qobject_cast<TDBMemo*>(widget);
  if (datos && enDatos)
    (datos->*enDatos)();
  else if (auto* memo = qobject_cast<TMemo*>(widget))
    (memo->*accion)();
  else
    return false;
  dm.Handled = true;
  return true;
}

// The blob field of the control: a data grid's selected one, a data control's own.
TBlobField* CampoBlob(const Activo& a) { return qobject_cast<TBlobField*>(a.campo); }

// Puts the record into edit, runs the change and posts it.
void EnEdicion(TDataSet* dataSet, const std::function<void()>& cambio) {
  // Edit is called only outside edit states, so a record being inserted stays in insert. With a
  // null dataset the change runs alone. If cambio throws, Post is skipped and the record stays in
  // edit.
  if (dataSet && !IsEditState(dataSet->State())) dataSet->Edit();
  cambio();
  if (dataSet) dataSet->Post();
}

// A blob of a data control may go out as hexadecimal; any other memo copies its selection.
void Copiar(TDMPrincipal& dm) {
  Activo a(dm);
  auto* grid = qobject_cast<TKelDBGrid*>(a.control);
  auto* memo = qobject_cast<TDBMemo*>(a.control);
  auto* imagen = qobject_cast<TDBImage*>(a.control);
  TBlobField* blob = CampoBlob(a);
  // With no active dataset, or with a control that is neither a grid over a blob field, a data
  // memo nor a data picture, the copy falls back to a plain memo's own copy.
  if (!a.DataSet() || !((grid && blob) || memo || imagen)) {
    EnMemo(dm, &TMemo::CopyToClipboard);
    return;
  }
  // The hex question comes first for any blob field. The grid branch below always has a blob,
  // because the test above requires one for grids.
  if (blob && PreguntaSiNo(QStringLiteral("¿Copiar en formato HEX?")))
    Clipboard().SetAsText(StrToHexDump(blob->AsBytes(), 80));
  else if (grid)
    Clipboard().SetAsText(blob->AsString());
  else if (memo)
    memo->CopyToClipboard();
  else
    imagen->CopyToClipboard();
  a.Hecho();
}

void Pegar(TDMPrincipal& dm) {
  // Memos paste by themselves; a data picture pastes inside EnEdicion, so the record is put in
  // edit and posted.
  if (EnMemo(dm, &TMemo::PasteFromClipboard, &TDBMemo::PasteFromClipboard)) return;
  Activo a(dm);
  auto* imagen = qobject_cast<TDBImage*>(a.control);
  if (!imagen || !a.DataSet()) return;
  EnEdicion(a.DataSet(), [imagen] { imagen->PasteFromClipboard(); });
  a.Hecho();
}

// Cutting from a grid or a picture copies and removes nothing.
void Cortar(TDMPrincipal& dm) {
  // A memo cuts by itself. The grid and picture branches below work on the record of an active
  // dataset.
  if (EnMemo(dm, &TMemo::CutToClipboard, &TDBMemo::CutToClipboard)) return;
  Activo a(dm);
  if (!a.DataSet()) return;
  if (auto* grid = qobject_cast<TKelDBGrid*>(a.control))
    grid->CopiarAlPortapapeles();
  else if (auto* imagen = qobject_cast<TDBImage*>(a.control))
    EnEdicion(a.DataSet(), [imagen] { imagen->CopyToClipboard(); });
  else
    return;
  a.Hecho();
}

// Each filter is a series of description|pattern pairs separated by '|', with patterns joined by
// ';'.
const char* const kFiltroTexto = "Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*";
const char* const kFiltroImagen = "Ficheros gráficos|*.bmp;*.jpg;*.emf|Todos los ficheros|*.*";
const char* const kFiltroBlob =
    "Ficheros gráficos|*.bmp;*.jpg;*.emf|Ficheros de texto|*.txt;*.log;*.dat|Todos los ficheros|*.*";

// The extension and filter of a picture's kind; false for none.
bool FormatoImagen(TGraphicKind tipo, QString& extension, QString& filtro) {
  // On false, extension and filtro keep the values they had before the call.
  switch (tipo) {
    case gkBitmap: extension = ".bmp", filtro = "Mapas de bits|*.bmp"; return true;
    case gkPNG: extension = ".png", filtro = "Imágenes PNG|*.png"; return true;
    case gkIcon: extension = ".ico", filtro = "Iconos|*.ico"; return true;
    case gkJPEG: extension = ".jpg", filtro = "Imágenes JPEG|*.jpg;*.jpeg"; return true;
    case gkNone: return false;
  }
  return false;
}

// Loads a file into a memo, a data picture or the blob field of the control.
void Importar(TDMPrincipal& dm) {
  Activo a(dm);
  if (!a.control) return;
  auto* memo = qobject_cast<TMemo*>(a.control);
  auto* imagen = qobject_cast<TDBImage*>(a.control);
  const bool memoDatos = qobject_cast<TDBMemo*>(a.control) != nullptr;
  TBlobField* blob = CampoBlob(a);
  // Only a memo that is not a data memo may work without an active dataset; any other case with no
  // loadable target raises NoSoportada.
  if ((!memo && !imagen && !blob) || ((!memo || memoDatos) && !a.DataSet())) NoSoportada();
  // Marked as handled before the dialog, so cancelling the dialog still uses up the key.
  a.Hecho();
  TOpenDialog dialogo;
  dialogo.DefaultExt = memo ? QStringLiteral(".txt") : QStringLiteral(".bmp");
  dialogo.Filter = QString::fromUtf8(memo ? kFiltroTexto : imagen ? kFiltroImagen : kFiltroBlob);
  if (!dialogo.Execute()) return;
  const QString fichero = dialogo.FileName;
  // A plain memo without a data source gets a null dataset, so only its text is set and no record
  // is edited. The memo reads the file as UTF-8.
  EnEdicion(a.fuente ? a.fuente->DataSet() : nullptr, [&] {
    if (memo) {
      TFileStream entrada(fichero, fmOpenRead);
      memo->SetText(QString::fromUtf8(entrada.ReadAll()));
    } else if (imagen) {
      imagen->LoadFromFile(fichero);
    } else {
      blob->LoadFromFile(fichero);
    }
  });
}

// Saves a memo's text, a data picture or a blob field's content to a file; the spreadsheet
// export for any other control.
void Exportar(TDMPrincipal& dm) {
  Activo a(dm);
  if (!a.control) return;
  auto* memo = qobject_cast<TMemo*>(a.control);
  auto* imagen = qobject_cast<TDBImage*>(a.control);
  TBlobField* blob = CampoBlob(a);
  // Controls without text, picture or blob, and data with no active dataset, fall back to the
  // spreadsheet export.
  if ((!memo && !imagen && !blob) || !a.DataSet()) return ExportarExcel(dm);
  a.Hecho();
  TSaveDialog dialogo;
  QString extension = QStringLiteral(".txt"), filtro = QString::fromUtf8(kFiltroTexto);
  // A picture uses its own kind, or bitmap when the kind is unknown. A blob is recognised by its
  // content's signature, and an unrecognised blob keeps .txt with the combined filter. A memo
  // keeps the text settings.
  if (imagen) {
    if (!FormatoImagen(imagen->Picture().Kind(), extension, filtro)) FormatoImagen(gkBitmap, extension, filtro);
  } else if (!memo) {
    TMemoryStream contenido(blob->AsBytes());
    if (!FormatoImagen(TipoImagenPorFirma(contenido), extension, filtro)) filtro = QString::fromUtf8(kFiltroBlob);
  }
  dialogo.DefaultExt = extension;
  dialogo.Filter = filtro;
  if (!dialogo.Execute()) return;
  // A file of that name is replaced only once the new one is complete.
  const QString fichero = dialogo.FileName;
  // A memo's text is written as UTF-8; a blob's bytes are written as they are.
  const QByteArray datos = imagen ? imagen->Picture().SaveToBytes() : memo ? memo->Text().toUtf8() : blob->AsBytes();
  if (!GuardarEntero(fichero, datos)) throw Exception(QStringLiteral("No se puede escribir el fichero ") + fichero);
}

using TManejador = std::function<void(TDMPrincipal& dm, QObject* sender)>;

// Plain C strings, converted when the actions are built. The name and shortcut are read as Latin-1
// and the caption and hint as UTF-8, which keeps the accents. An empty manejador leaves the action
// with no OnExecute.
struct Definicion {
  const char* nombre;
  const char* categoria;
  const char* caption;
  const char* hint;
  const char* atajo;
  TManejador manejador;
};

std::vector<Definicion> Definiciones() {
  // Wraps a TDataSet movement into a handler that ignores the sender.
  const auto sinFuente = [](void (TDataSet::*mover)()) {
    return [mover](TDMPrincipal& dm, QObject*) { Navegar(dm, mover); };
  };
  return {
      {"DBInsertar", "DBEdit", "Insertar", "", "F3", [](TDMPrincipal& dm, QObject*) { Insertar(dm); }},
      {"DBInsertarHijo", "DBEdit", "Insertar hijo", "", "Shift+F3",
       [](TDMPrincipal& dm, QObject*) { InsertarNodo(Activo(dm), true); }},
      {"DBBorrar", "DBEdit", "Borrar", "", "F4", [](TDMPrincipal& dm, QObject*) { Borrar(dm); }},
      {"DBPrimero", "DBEdit", "Primero", "Ir al primer registro", "", sinFuente(&TDataSet::First)},
      {"DBAnterior", "DBEdit", "Anterior", "Ir al registro anterior", "", sinFuente(&TDataSet::Prior)},
      {"DBSiguiente", "DBEdit", "Siguiente", "Ir al siguiente registro", "", sinFuente(&TDataSet::Next)},
      {"DBUltimo", "DBEdit", "Ultimo", "Ir al último registro", "", sinFuente(&TDataSet::Last)},
      {"DBFiltrar", "DBEdit", "Filtrar", "Filtrar", "F7", [](TDMPrincipal& dm, QObject*) { Filtrar(dm); }},
      {"DBMostrarTodo", "DBEdit", "Mostrar todo", "Restablecer filtros", "Shift+Ctrl+F7",
       [](TDMPrincipal& dm, QObject*) {
         ConFuente(dm, [](Activo& a, TKelDataSource& f) {
           // A filter panel only chooses the rows of its list: the filters taken away are the list's.
           TKelDataSource* lista = TFormChild::ListaDelPanel(&f);
           (lista ? *lista : f).BorrarFiltros();
           a.Hecho();
         });
       }},
      {"DBLista", "DBEdit", "Lista", "Lista", "F5",
       [](TDMPrincipal& dm, QObject*) {
         // Forms with a header and lines toggle the detail. Other TFormBase forms are handled only
         // when MostrarLista reports success.
         TForm* form = dm.GetActiveForm();
         if (auto* cabLinDet = qobject_cast<TFormCabLinDet*>(form)) {
           cabLinDet->SetDetalleVisible(!cabLinDet->GetDetalleVisible());
           dm.Handled = true;
         } else if (qobject_cast<TFormBase*>(form) && MostrarLista(form)) {
           dm.Handled = true;
         }
       }},
      {"DBOjear", "DBEdit", "Ojear", "Ojear", "F6", [](TDMPrincipal& dm, QObject*) { Ojear(dm, false); }},
      {"DBOjearFiltrar", "DBEdit", "Ojear y filtrar", "Ojear y filtrar", "",
       [](TDMPrincipal& dm, QObject*) { Ojear(dm, true); }},
      {"DBOrdenarASC", "DBEdit", "Ordenar asc.", "Ordenar asc.", "Shift+F8",
       [](TDMPrincipal& dm, QObject*) { Ordenar(dm, true); }},
      {"DBOrdenarDESC", "DBEdit", "Ordenar desc.", "Ordenar desc.", "Shift+Ctrl+F8",
       [](TDMPrincipal& dm, QObject*) { Ordenar(dm, false); }},
      {"DBOrdenarCLEAR", "DBEdit", "Restablecer orden", "Restablecer orden", "",
       [](TDMPrincipal& dm, QObject*) {
         ConFuente(dm, [](Activo& a, TKelDataSource& f) {
           f.BorrarOrden();
           a.Hecho();
         });
       }},
      {"DBEscape", "DBEdit", "Cancelar", "Cancelar edición", "",
       [](TDMPrincipal& dm, QObject* sender) {
         Activo a(dm);
         TDataSet* dataSet = a.DataSet();
         const bool editando = dataSet && IsEditState(dataSet->State());
         // Read before Cancel, because Cancel changes the state this depends on.
         const bool otroNuevo = editando && dataSet->State() == dsInsert;
         if (editando) dataSet->Cancel();
         // What was typed is cancelled; a new record already stored by leaving a field is asked
         // about in the same key, unless the key dropped another new record made after it. Only a
         // key that did neither goes on to the form.
         if ((!otroNuevo && PreguntarRegistroNuevo(a)) || editando)
           a.Hecho();
         else
           Formulario(dm, &TKelFormBase::Cancelar, sender);
       }},
      {"DBExportarExcel", "DBEdit", "Exportar a hoja de cálculo", "Exportar a hoja de cálculo", "",
       [](TDMPrincipal& dm, QObject*) { ExportarExcel(dm); }},
      {"DBImportarExcel", "DBEdit", "Importar de hoja de cálculo", "Importar desde hoja de cálculo", "",
       [](TDMPrincipal&, QObject*) { NoSoportada(); }},
      {"DBInformacionFiltro", "DBEdit", "Informacion filtro", "Información filtro", "Ctrl+F7",
       [](TDMPrincipal& dm, QObject*) {
         ConFuente(dm, [](Activo& a, TKelDataSource& f) {
           EditarFiltros(&f);
           a.Hecho();
         });
       }},
      {"DBInfoRegistro", "DBEdit", "Info. registro", "Información del registro", "Ctrl+F8",
       [](TDMPrincipal& dm, QObject*) {
         Activo a(dm);
         if (TDataSet* dataSet = a.DataSet()) {
           MostrarZoom(dataSet);
           a.Hecho();
         }
       }},
      {"DBTotales", "DBEdit", "Totales", "Totales", "",
       [](TDMPrincipal& dm, QObject*) {
         // The totals are shown, but the key is not marked as handled.
         Activo a(dm);
         if (TDataSet* dataSet = a.DataSet())
           MessageDlg(Totales(*dataSet).join(QLatin1Char('\n')), mtInformation, mbOK);
       }},
      {"DBFicha", "DBEdit", "Ficha", "Ficha", "Shift+F6",
       [](TDMPrincipal& dm, QObject*) {
         // The main window is only posted a message to open the record card. The key counts as
         // handled even when there is no main form.
         PostMessage(Application() ? Application()->MainForm() : nullptr, WM_ABRIR_FICHA);
         dm.Handled = true;
       }},
      {"Salir", "General", "Salir", "Salir", "",
       [](TDMPrincipal& dm, QObject*) {
         // As closing the main window: every form is asked first.
         if (TForm* principal = Application() ? Application()->MainForm() : nullptr)
           principal->Close();
         else if (Application())
           Application()->Terminate();
         dm.Handled = true;
       }},
      {"Copiar", "General", "Copiar", "Copiar", "Ctrl+C", [](TDMPrincipal& dm, QObject*) { Copiar(dm); }},
      {"Pegar", "General", "Pegar", "Pegar", "Ctrl+V", [](TDMPrincipal& dm, QObject*) { Pegar(dm); }},
      {"Cortar", "General", "Cortar", "Cortar", "Ctrl+X", [](TDMPrincipal& dm, QObject*) { Cortar(dm); }},
      {"Aceptar", "General", "&Aceptar", "Aceptar", "",
       [](TDMPrincipal& dm, QObject* sender) { Formulario(dm, &TKelFormBase::Aceptar, sender); }},
      {"Cancelar", "General", "&Cancelar", "Cancelar", "",
       [](TDMPrincipal& dm, QObject* sender) { Formulario(dm, &TKelFormBase::Cancelar, sender); }},
      {"Imprimir", "General", "&Imprimir", "Imprimir", "", [](TDMPrincipal& dm, QObject*) { Imprimir(dm, false); }},
      {"Preliminar", "General", "&Preliminar", "Preliminar", "",
       [](TDMPrincipal& dm, QObject*) { Imprimir(dm, true); }},
      {"Importar", "General", "Importar", "Importar", "", [](TDMPrincipal& dm, QObject*) { Importar(dm); }},
      {"Exportar", "General", "Exportar", "Exportar", "", [](TDMPrincipal& dm, QObject*) { Exportar(dm); }},
      {"NavCtrlPgDown", "Navigation", "Siguiente pestaña", "Siguiente pestaña", "",
       [](TDMPrincipal& dm, QObject*) { CambiarPagina(dm, true); }},
      {"NavCtrlPgUp", "Navigation", "Pestaña anterior", "Pestaña anterior", "",
       [](TDMPrincipal& dm, QObject*) { CambiarPagina(dm, false); }},
      {"NavAbajo", "Navigation", "Abajo", "Abajo", "",
       [](TDMPrincipal& dm, QObject*) { MoverFoco(dm, &MoverFocoAbajo); }},
      {"NavArriba", "Navigation", "Arriba", "Arriba", "",
       [](TDMPrincipal& dm, QObject*) { MoverFoco(dm, &MoverFocoArriba); }},
      {"NavIzquierda", "Navigation", "Izquierda", "Izquierda", "",
       [](TDMPrincipal& dm, QObject*) { MoverFoco(dm, &MoverFocoIzquierda); }},
      {"NavDerecha", "Navigation", "Derecha", "Derecha", "",
       [](TDMPrincipal& dm, QObject*) { MoverFoco(dm, &MoverFocoDerecha); }},
      {"NavIntro", "Navigation", "Intro", "", "", [](TDMPrincipal& dm, QObject*) { Intro(dm); }},
      {"DBCopiarAnterior", "DBEdit", "Copiar anterior", "", "F8",
       [](TDMPrincipal& dm, QObject*) {
         // Only a TKelDBGrid repeats the previous value; other controls leave the key unhandled.
         if (auto* grid = qobject_cast<TKelDBGrid*>(Activo(dm).control)) {
           grid->RepetirValorAnterior();
           dm.Handled = true;
         }
       }},
  };
}

}  // namespace

// Null when the control's data source is not a TDataSource.
TDataSource* FuenteDeControl(QObject* Control) { return qobject_cast<TDataSource*>(DataSourceDe(Control)); }

// Null when there is no source or dataset; otherwise the dataset's field named by the control, or
// null from FindField when none matches.
TField* CampoDeControl(QObject* Control) {
  TDataSource* fuente = FuenteDeControl(Control);
  TDataSet* dataSet = fuente ? fuente->DataSet() : nullptr;
  return dataSet ? dataSet->FindField(ControlField(Control)) : nullptr;
}

// An answer of mrOk adds the edited filter for the field, mrYes clears every filter of the source,
// and any other answer changes nothing. The result is false only when there is no field or no
// active dataset.
bool FiltrarCampo(TDMPrincipal& DMPrincipal, TKelDataSource& Fuente, TField* Campo) {
  if (!Campo || !Fuente.DataSet() || !Fuente.DataSet()->Active()) return false;
  const QString nombre = Campo->FieldName();
  QString filtro = Fuente.GetFiltro(nombre);
  const int respuesta = EditarFiltro(Fuente.DataSet(), nombre, filtro, DMPrincipal.IgnorarMayusMinus);
  if (respuesta == mrOk) {
    auto* texto = qobject_cast<TKelIBStringField*>(Campo);
    // Code string fields and case-insensitive filtering store the filter upper-cased, so "abc" is
    // stored as "ABC".
    if ((texto && texto->Codigo()) || DMPrincipal.IgnorarMayusMinus) filtro = filtro.toUpper();
    Fuente.AddFiltro(nombre, filtro, DMPrincipal.IgnorarMayusMinus, false);
  } else if (respuesta == mrYes) {
    Fuente.BorrarFiltros();
  }
  return true;
}

// Replaces any callback registered before.
void RegistrarImprimirInforme(TImprimirInforme Imprimir) { ImprimirInforme() = std::move(Imprimir); }

// Each call builds a whole new set of actions from Definiciones. Every handler captures the
// DMPrincipal pointer, so the module must outlive its actions.
void CrearKelActions(TDMPrincipal* DMPrincipal) {
  RegisterFormClass<TDlgExportResultado>();
  TActionList* lista = DMPrincipal->KelActions();
  for (Definicion& d : Definiciones()) {
    auto* accion = Make<TAction>(DMPrincipal, QString::fromLatin1(d.nombre));
    accion->SetCategory(QString::fromLatin1(d.categoria));
    accion->SetCaption(QString::fromUtf8(d.caption));
    accion->SetHint(QString::fromUtf8(d.hint));
    accion->SetShortCut(TextToShortCut(QString::fromLatin1(d.atajo)));
    accion->SetActionList(lista);
    if (d.manejador)
      accion->OnExecute = [DMPrincipal, manejador = std::move(d.manejador)](QObject* sender) {
        manejador(*DMPrincipal, sender);
      };
  }
}

QString NombreFicheroSeguro(const QString& Titulo) {
  QString nombre = StringToASCII(Titulo, QString(), true);
  // Characters below 32 and the characters that file systems reserve become '_'. After that step,
  // "Ventas 1/2" reads "Ventas 1_2".
  for (QChar& c : nombre)
    if (c.unicode() < 32 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = QLatin1Char('_');
  nombre = nombre.trimmed();
  // all_of is also true for an empty name, so both "" and "..." become kDatosExportados.
  const bool soloPuntos = std::all_of(nombre.begin(), nombre.end(), [](QChar c) { return c == QLatin1Char('.'); });
  return soloPuntos ? QString::fromLatin1(kDatosExportados) : nombre;
}

// The title is chosen in this order: the dataset dictionary's title, then the table name, then the
// form's caption, then the fixed name. No extension is added here.
QString NombreFicheroExportar(TDataSet* DataSet, const QString& Carpeta, const QString& TituloForm) {
  QString titulo;
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(DataSet); ib && ib->Dictionary()) titulo = ib->Dictionary()->Titulo();
  if (titulo.isEmpty() && DataSet) titulo = GetTableName(DataSet);
  if (titulo.isEmpty()) titulo = TituloForm;
  return QDir(Carpeta).filePath(NombreFicheroSeguro(titulo.isEmpty() ? QString::fromLatin1(kDatosExportados) : titulo));
}

// The export runs into memory first and the file is written in one piece afterwards, so a failed
// export leaves no partial file. The walk guard is ended after a successful export.
int ExportarSYLK(TDataSet& DataSet, const QString& Fichero) {
  TMemoryStream datos;
  int filas = 0;
  {
    TWalkGuard recorrido(&DataSet);
    filas = ExportToSYLK(DataSet, datos);
    recorrido.End();
  }
  if (!GuardarEntero(Fichero, datos.Bytes()))
    throw Exception(QStringLiteral("No se puede escribir el fichero ") + Fichero);
  return filas;
}

QString MoverFichero(const QString& Fichero, const QString& Carpeta) {
  const QFileInfo origen(Fichero);
  const QString destino = QDir(Carpeta).filePath(origen.fileName());
  // A file already in that folder is returned as it is, without being copied.
  if (QFileInfo(Carpeta).canonicalFilePath() == origen.canonicalPath()) return Fichero;
  QFile entrada(Fichero);
  // The source is copied to the new path through GuardarEntero. The source is removed only after a
  // complete copy; a failed removal is only logged, so the file may remain in both places while
  // the new path is still returned.
  if (!entrada.open(QIODevice::ReadOnly) || !GuardarEntero(destino, entrada.readAll()))
    throw Exception(QStringLiteral("No se puede mover el fichero ") + origen.fileName() +
                    QStringLiteral(" a la carpeta ") + Carpeta);
  entrada.close();
  if (!QFile::remove(Fichero)) Log(tlWarning, QStringLiteral("No se puede borrar el fichero movido ") + Fichero);
  return destino;
}

namespace {

// A total written as its column shows values: in the column's display format when it has one.
QString TextoTotal(const TField& campo, double total) {
  // The total is rounded to 4 decimals before formatting: 10.123456 becomes 10.1235, shown in the
  // column's DisplayFormat when the column has one.
  const double redondeado = RoundDecimals(4, total);
  const auto* numerico = qobject_cast<const TNumericField*>(&campo);
  if (numerico && !numerico->DisplayFormat().isEmpty()) return FormatFloat(numerico->DisplayFormat(), redondeado);
  return FloatToStr(redondeado);
}

}  // namespace

// The totalled fields are chosen once, before the walk. Null values add nothing, but their records
// are still counted. For two rows with Importe 5.5 and null, the result is "Importe = 5.5" and "Nº
// de registros = 2".
QStringList Totales(TDataSet& DataSet) {
  std::vector<TField*> campos;
  for (int i = 0; i < DataSet.Fields().Count(); ++i)
    if (EsTotalizable(DataSet.Fields().Fields(i)->DataType())) campos.push_back(DataSet.Fields().Fields(i));
  std::vector<double> totales(campos.size(), 0.0);
  int registros = 0;
  {
    TWalkGuard recorrido(&DataSet);
    // The walk starts at the first record whatever the current one is; the guard wraps the walk
    // and is ended after it.
    for (DataSet.First(); !DataSet.Eof(); DataSet.Next()) {
      ++registros;
      for (size_t i = 0; i < campos.size(); ++i)
        if (!campos[i]->IsNull()) totales[i] += campos[i]->AsFloat();
    }
    recorrido.End();
  }
  QStringList lineas;
  for (size_t i = 0; i < campos.size(); ++i)
    lineas << campos[i]->DisplayName() + QStringLiteral(" = ") + TextoTotal(*campos[i], totales[i]);
  lineas << QStringLiteral("Nº de registros = ") + QString::number(registros);
  return lineas;
}

}  // namespace ov
