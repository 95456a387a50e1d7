#include "framework/unitformbase.h"

#include "datasets/kelibdataset.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/kelappmenus.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/gui/actions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"
#include "platform/timers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <vector>

namespace ov {

TFormBase::TFormBase(ComponentCore* owner) : TKelFormBase(owner) {
  if (auto* main = Application() ? qobject_cast<TFormBase*>(Application()->MainForm()) : nullptr)
    dmPrincipal_ = main->DMPrincipal();
}

void TFormBase::CreateComponents() {
  TKelFormBase::CreateComponents();
  SetKeyPreview(true);
  OnCreate = [this](QObject* sender) { FormCreate(sender); };
  OnKeyDown = [this](QObject* sender, int& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
  ibt_ = Make<TIBTransaction>(this, "IBT");
  ibt_->Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
  SetIBTransaction(ibt_);
  xmlPropStorage_ = Make<TXMLPropStorage>(this, "XMLPropStorage");
  xmlPropStorage_->SetSessionProperties("WindowState;Top;Width;Height;Left");
  xmlPropStorage_->OnRestoreProperties = [this](QObject* sender) { XMLPropStorageRestoreProperties(sender); };
  xmlPropStorage_->OnSaveProperties = [this](QObject* sender) { XMLPropStorageSaveProperties(sender); };
}

TRegistroActual::TRegistroActual(TDataSet* DataSet) {
  auto* buffered = qobject_cast<TIBCustomDataSet*>(DataSet);
  const bool conRegistro = DataSet->Active() && !DataSet->IsEmpty();
  if (buffered && conRegistro) {
    for (const QString& clave : buffered->PrimaryKeyFields())
      if (const TField* field = DataSet->FindField(clave)) valores_ << field->Value();
    if (valores_.size() == buffered->PrimaryKeyFields().size() && !valores_.isEmpty())
      claves_ = buffered->PrimaryKeyFields();
    else
      valores_.clear();
  }
  if (conRegistro && claves_.isEmpty()) recNo_ = DataSet->RecNo();
}

void TRegistroActual::Volver(TDataSet* DataSet) const {
  if (!claves_.isEmpty())
    DataSet->Locate(claves_.join(u';'), valores_.size() == 1 ? valores_[0] : QVariant(valores_), TLocateOptions());
  else if (recNo_ > 1)
    DataSet->SetRecNo(recNo_);
}

TDM* TFormBase::GetDM() const { return qobject_cast<TDM*>(DataModule()); }

bool TFormBase::CommitInactivo() {
  // A transaction that has not begun on the server holds nothing there.
  if (ibt_->ServerAge() < 0 || !ibt_->MarkIdle()) return false;
  return CommitDuro();
}

bool TFormBase::CommitPorEdad() {
  const int segundos = dmPrincipal_ ? dmPrincipal_->SegundosMaxTransaccion : 0;
  if (segundos <= 0 || ibt_->ServerAge() < qint64(segundos) * 1000) return false;
  return CommitDuro();
}

bool NuevoIntacto(TDataSet* DataSet) {
  if (DataSet->State() != dsInsert) return false;
  try {
    DataSet->UpdateRecord();
  } catch (const std::exception&) {
    return false;  // a value the field refuses is being typed
  }
  return !DataSet->Modified();
}

bool TFormBase::CommitDuro() {
  // Another window waiting for an answer: the program is in the middle of something.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window()) return false;
  std::vector<TIBCustomDataSet*> datasets;
  // The new records nothing was typed into are made again where they stood.
  std::vector<TNuevoIntacto> nuevos;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TIBCustomDataSet*>(ObjectOf(Components(i)));
    if (!dataSet || dataSet->Transaction() != ibt_ || !dataSet->Active()) continue;
    if (NuevoIntacto(dataSet))
      nuevos.push_back({dataSet, dataSet->AppendingRecord(), dataSet->property("InsercionManual").toBool()});
    else if (dataSet->State() == dsEdit || dataSet->State() == dsInsert || dataSet->UpdatesPending())
      return false;
    datasets.push_back(dataSet);
  }
  // Opened again from the level above down: a level reads its parameters from those above it.
  std::stable_sort(datasets.begin(), datasets.end(),
                   [](const TIBCustomDataSet* a, const TIBCustomDataSet* b) { return a->Level() < b->Level(); });
  // Set aside until they are made again: the commit of a cancel may meet a lost connection too.
  nuevos_ = nuevos;
  // An untouched record took no key yet (it takes one once something is typed into it).
  for (const TNuevoIntacto& nuevo : nuevos) nuevo.dataSet->Cancel();
  std::vector<TRegistroDataSet> abiertos;
  for (TIBCustomDataSet* dataSet : datasets) abiertos.emplace_back(dataSet, TRegistroActual(dataSet));
  std::list<TControlsGuard> controles;
  for (const auto& [dataSet, registro] : abiertos) controles.emplace_back(dataSet);
  const QScopedValueRollback automatico(commitAutomatico_, true);
  try {
    ibt_->Commit();
    ibt_->StartTransaction();
    Reabrir(abiertos);
  } catch (...) {
    // The datasets closed with the transaction; after a lost connection those not open again
    // return once the connection is back, and then the new records.
    cerrados_ = std::move(abiertos);
    throw;
  }
  nuevos_.clear();
  RehacerNuevos(nuevos);
  for (TControlsGuard& guard : controles) guard.Enable();
  // The title and status bar show the records read again, whichever window is active.
  PonerTitulo();
  return true;
}

void TFormBase::ReabrirCerrados() {
  Reabrir(std::exchange(cerrados_, {}));
  PonerTitulo();
}

void TFormBase::RehacerNuevos() { RehacerNuevos(std::exchange(nuevos_, {})); }

void TFormBase::RehacerNuevos(const std::vector<TNuevoIntacto>& Nuevos) {
  for (const TNuevoIntacto& nuevo : Nuevos) {
    TIBCustomDataSet* dataSet = nuevo.dataSet;
    if (!dataSet || !dataSet->Active() || dataSet->State() != dsBrowse) continue;
    // Made again untouched: nothing is stored until something is typed into it.
    AnadirSinPostar(dataSet, [&] {
      if (nuevo.alFinal) {
        dataSet->Append();
      } else {
        SetPropIfPublished(dataSet, QStringLiteral("InsercionManual"), nuevo.insercionManual);
        dataSet->Insert();
      }
    });
  }
}

void TFormBase::Reabrir(const std::vector<TRegistroDataSet>& DataSets) {
  for (const auto& [dataSet, registro] : DataSets) {
    if (!dataSet || dataSet->Active()) continue;
    AbrirTrasCommit(dataSet);
    registro.Volver(dataSet);
  }
}

void TFormBase::AbrirTrasCommit(TDataSet* DataSet) { DataSet->Open(); }

QStringList TFormBase::ClavesDelRegistro(TIBCustomDataSet* DataSet) const { return DataSet->PrimaryKeyFields(); }

void TFormBase::FormCreate(QObject*) {
  formMenu_ = nullptr;
  // A form made without a name takes its class's (its layout and its record need one).
  if (Name().isEmpty()) Nombrar(ClassName().mid(1));
  xmlPropStorage_->SetFileName(DatoArranque("XMLFileName"));
  xmlPropStorage_->SetRootNodePath(Name());
  if (TDM* dm = GetDM()) {
    if (UsaBaseDeDatos()) {
      dm->ProtocolizarFormulario(this);
      if (dm->Menus()) formMenu_ = dm->Menus()->AplicarMenus(this);
    }
    SetDataModule(DataModule());
  } else if (NecesitaDataModule() && Application() && Application()->MainForm() && Application()->MainForm() != this) {
    throw Exception("TFormBase.FormCreate error interno: No se ha asignado el DataModule.");
  }
  if (TScreen* screen = Screen()) {
    // Centred on the work area; the window's first show keeps it inside.
    const QRect area = screen->WorkAreaRect();
    SetTop(area.top() + int(std::nearbyint((area.height() - Height()) / 2.0)));
    SetLeft(area.left() + int(std::nearbyint((area.width() - Width()) / 2.0)));
  }
}

TDMPrincipal* TFormBase::DMPrincipal() const { return dmPrincipal_.data(); }

void TFormBase::SetDMPrincipal(TDMPrincipal* dm) {
  dmPrincipal_ = dm;
  ArmarTemporizadores();
}

// Once the form knows its connection and the main data module (the main window learns both after
// it was made).
void TFormBase::ArmarTemporizadores() {
  if (timerEdad_ || !dmPrincipal_ || !GetDM()) return;
  // A form left idle ends its transaction, so that the server can clean up old row versions.
  if (const int segundos = dmPrincipal_->SegundosInactividad; segundos > 0) {
    timerInactividad_ = Make<TTimer>(this, "TimerInactividad");
    timerInactividad_->SetInterval(std::min(segundos, std::numeric_limits<int>::max() / 1000) * 1000);
    timerInactividad_->OnTimer = [this](QObject*) { CommitInactivo(); };
  }
  // Nor does a busy one keep its transaction past the age, looked at four times a second.
  timerEdad_ = Make<TTimer>(this, "TimerEdad");
  timerEdad_->SetInterval(250);
  timerEdad_->OnTimer = [this](QObject*) { CommitPorEdad(); };
}

void TFormBase::SetDataModule(QObject* Value) {
  TKelFormBase::SetDataModule(Value);
  TDM* dm = GetDM();
  if (!dm) throw Exception("TFormBase.SetDataModule error interno: El DataModule no es de tipo TDM (o es nulo).");
  TIBDatabase* database = dm->IBDBProd();
  ibt_->SetDefaultDatabase(database);
  for (int i = 0; i < ComponentCount(); ++i) {
    QObject* object = ObjectOf(Components(i));
    if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(object); dataSet && dataSet->Transaction() == ibt_)
      dataSet->SetDatabase(database);
    else if (auto* sql = qobject_cast<TIBSQL*>(object); sql && sql->Transaction() == ibt_)
      sql->SetDatabase(database);
  }
  ArmarTemporizadores();
}

void TFormBase::Notificacion(bool, int) {}

QObject* TFormBase::GetDataSourceEdicion() const {
  ControlCore* control = ActiveControl();
  QWidget* widget = control ? control->Widget() : nullptr;
  if (!widget || InheritsFrom(widget, "TCustomGrid") || InheritsFrom(widget, "TKelDBTreeView")) return nullptr;
  return DataSourceDe(widget);
}

void TFormBase::XMLPropStorageRestoreProperties(QObject*) {
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
}

void TFormBase::XMLPropStorageSaveProperties(QObject*) {}

namespace {

// Makes the storage active for one read or write and puts its state back.
class StorageActivo {
 public:
  explicit StorageActivo(TXMLPropStorage* storage) : storage_(storage), activo_(storage->Active()) {
    storage_->SetActive(true);
  }
  ~StorageActivo() { storage_->SetActive(activo_); }
  StorageActivo(const StorageActivo&) = delete;
  StorageActivo& operator=(const StorageActivo&) = delete;

 private:
  TXMLPropStorage* storage_;
  bool activo_;
};

}  // namespace

int TFormBase::LeerDisposicion(const QString& Clave, int Def) const {
  if (xmlPropStorage_->FileName().isEmpty()) return Def;
  StorageActivo activo(xmlPropStorage_);
  return xmlPropStorage_->ReadInteger(Clave, Def);
}

void TFormBase::GuardarDisposicion(const QString& Clave, int Valor) {
  if (xmlPropStorage_->FileName().isEmpty()) return;
  StorageActivo activo(xmlPropStorage_);
  xmlPropStorage_->WriteInteger(Clave, Valor);
}

// ---- keyboard ---------------------------------------------------------------------------------

bool EsMemo(const QWidget* widget) {
  return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

namespace {

constexpr TShiftState kShiftKeys = ssShift | ssCtrl | ssAlt;
constexpr int kF2 = vk::F1 + 1;

bool IsNavigationKey(int key) {
  switch (key) {
    case vk::Back:
    case vk::Tab:
    case vk::Return:
    case vk::Prior:
    case vk::Next:
    case vk::End:
    case vk::Home:
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down:
    case vk::Insert:
    case vk::Delete: return true;
    default: return false;
  }
}

// Selection start, selection length and text length of an edit box; false for other widgets.
bool EditSelection(QWidget* widget, int& start, int& length, int& textLength) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    length = int(line->selectedText().size());
    textLength = int(line->text().size());
    return true;
  }
  QTextCursor cursor;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    cursor = plain->textCursor();
  else if (auto* rich = qobject_cast<QTextEdit*>(widget))
    cursor = rich->textCursor();
  else
    return false;
  start = cursor.selectionStart();
  length = cursor.selectionEnd() - cursor.selectionStart();
  textLength = cursor.document()->characterCount() - 1;
  return true;
}

// Whether the form keeps its hands off the key for this kind of control.
bool TeclaDelControl(QWidget* widget, int key, TShiftState shift) {
  const TShiftState s = shift & kShiftKeys;
  const bool plain = s == 0 || s == ssShift || s == (ssShift | ssCtrl);
  if (InheritsFrom(widget, "TKelDBEdit") || InheritsFrom(widget, "TKelDBMemo"))
    return plain && (IsNavigationKey(key) || key == kF2);
  if (InheritsFrom(widget, "TKelDBGrid")) return (plain && IsNavigationKey(key)) || (s == ssCtrl && key == vk::Return);
  if (EsMemo(widget)) return plain && IsNavigationKey(key);
  if (InheritsFrom(widget, "TKelDBTreeView"))
    return s == 0 && IsNavigationKey(key) && key != vk::Back && key != vk::Insert && key != vk::Delete;
  return false;
}

// A cell editor of a tree: a control owned by a tree view.
bool IsCellEditorOfTree(ControlCore* control) {
  auto* core = dynamic_cast<ComponentCore*>(control);
  QObject* owner = core ? ObjectOf(core->Owner()) : nullptr;
  return owner && InheritsFrom(owner, "TCustomTreeView");
}

}  // namespace

void TFormBase::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                              bool& ProcesarMenuBD, bool&) {
  QWidget* widget = Control ? Control->Widget() : nullptr;
  if (widget) {
    int start = 0, length = 0, textLength = 0;
    if (TeclaDelControl(widget, Key, Shift))
      ProcesarForm = false;
    else if (Key == vk::Left && EditSelection(widget, start, length, textLength))
      ProcesarForm = length >= textLength && start == 0;
    else if (Key == vk::Right && EditSelection(widget, start, length, textLength))
      ProcesarForm = length >= textLength && start >= textLength;
  }
  ProcesarMenuBD = ProcesarForm;
}

bool TFormBase::Ejecutar(const QString& Accion) {
  TAction* action = dmPrincipal_ ? dmPrincipal_->Accion(Accion) : nullptr;
  return action && dmPrincipal_->EjecutarAccion(action);
}

bool TFormBase::TeclaFija(ControlCore* Control, int& Key, TShiftState Shift) {
  const TShiftState s = Shift & kShiftKeys;
  switch (Key) {
    case vk::Return:
      if (s == ssCtrl) return Ejecutar("DBOjear");
      if (s == 0 && Control && !InheritsFrom(Control->Widget(), "TButtonControl") && !IsCellEditorOfTree(Control))
        Key = vk::Tab;
      return false;
    case vk::Escape: return Ejecutar("DBEscape");
    case vk::Prior:
      if (s & ssCtrl) return Ejecutar("NavCtrlPgUp");
      return s == 0 && Ejecutar("DBAnterior");
    case vk::Next:
      if (s & ssCtrl) return Ejecutar("NavCtrlPgDown");
      return s == 0 && Ejecutar("DBSiguiente");
    case vk::Left: return Ejecutar("NavIzquierda");
    case vk::Up: return Ejecutar("NavArriba");
    case vk::Right: return Ejecutar("NavDerecha");
    case vk::Down: return Ejecutar("NavAbajo");
    default: return false;
  }
}

// The component of the database menu that carries the shortcut: a button that publishes Down is
// toggled, and the click handler runs (the key is then handled).
bool TFormBase::PulsarMenuBD(TShortCut ShortCut, bool DelControl) {
  QObject* componente = formMenu_ ? formMenu_->GetControlByShortCut(ShortCut, DelControl) : nullptr;
  if (!componente) return false;
  if (IsPublishedProp(componente, QStringLiteral("Down")))
    SetPropValue(componente, QStringLiteral("Down"), !GetPropValue(componente, QStringLiteral("Down")).toBool());
  const TNotifyEvent click = EventoClick(componente);
  if (click) click(componente);
  return bool(click);
}

void TFormBase::FormKeyDown(QObject*, int& Key, TShiftState Shift) {
  ControlCore* control = ActiveControl();
  bool handled = false, procesarForm = true, procesarMenuBD = true, anularTecla = false;
  try {
    ProcesarTecla(control, Key, Shift, procesarForm, procesarMenuBD, anularTecla);
    const TShortCut pressed = ShortCut(Key, Shift & kShiftKeys);
    if (procesarForm) handled = PulsarMenuBD(pressed, true);
    if (!handled && procesarMenuBD) handled = PulsarMenuBD(pressed, false);
    if (!handled && procesarForm && !Menu() && dmPrincipal_) {
      TActionList* actions = dmPrincipal_->KelActions();
      for (int i = 0; i < actions->ActionCount() && !handled; ++i) {
        if (actions->Actions(i)->ShortCut() == pressed) {
          handled = dmPrincipal_->EjecutarAccion(actions->Actions(i));
          break;
        }
      }
    }
    if (!handled && procesarForm) handled = TeclaFija(control, Key, Shift);
  } catch (...) {
    Key = 0;
    throw;
  }
  if (handled || anularTecla) Key = 0;
}

void TFormBase::HandleMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_FORM_NOTIFICACION: Notificacion(Message.WParam.Int() != 0, int(Message.LParam.Int())); break;
    case WM_POST_DATASET:
      if (auto* dataSet = qobject_cast<TDataSet*>(Message.LParam.Object());
          dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert))
        dataSet->Post();
      break;
    default: TKelFormBase::HandleMessage(Message);
  }
}

}  // namespace ov
