/*
 * Implements the framework's base form and its helpers for child forms. After construction, a form
 * starts its transaction when the database is connected, opens its datasets unless OnAbrirDatasets
 * stops it, sets its title and posts WM_FORM_ABIERTO to itself; a failure there posts
 * WM_CERRAR_FORM before rethrowing. Accept, cancel, modal hide, close and destruction end the
 * datasets of the form's data sources through EndDatasets, and with AutoCommit they end or commit
 * the transaction. Child forms are made by class name and given Id, Code and their creator. When a
 * child closes, its creator is enabled and shown again.
 */
#include "framework/unitkelformbase.h"

#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/gridbase.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"

#include <QWindow>
#include <cmath>
#include <memory>

namespace ov {

namespace {

// Null when there is no application or when its main form is not a framework form.
TKelFormBase* MainKelForm() { return Application() ? qobject_cast<TKelFormBase*>(Application()->MainForm()) : nullptr; }

}  // namespace

bool MuestraModal(const TForm* form) { return form->IsModal() || form->BorderStyle() == bsNone; }

TKelFormBase::TKelFormBase(ComponentCore* owner) : TForm(owner) {
  // A form whose owner is not a framework form takes the main form's data module. When neither
  // exists, it keeps none.
  if (auto* ownerForm = qobject_cast<TKelFormBase*>(ObjectOf(owner)))
    dataModule_ = ownerForm->DataModule();
  else if (TKelFormBase* main = MainKelForm())
    dataModule_ = main->DataModule();
}

void TKelFormBase::CreateComponents() {
  TForm::CreateComponents();
  SetCaption(QStringLiteral("KelFormBase"));
  SetBounds(Left(), Top(), 938, 607);
  SetWidgetColor(this, clBtnFace);
}

TKelFormBase::~TKelFormBase() { BeforeDestruction(); }

void TKelFormBase::BeforeDestroy() {
  // Each step runs in its own GuardedCall, so a failure while ending the datasets does not stop
  // the transaction from ending.
  GuardedCall([this] { EndDatasets(TFinDatasets::Cerrar); });
  if (autoCommit_) GuardedCall([this] { EndTransaction(); });
  TForm::BeforeDestroy();
}

void TKelFormBase::ParsearCode(const QString& Value) {
  if (Value == code_) return;
  code_ = Value;
  StrToParamList(Value, &parametros_);
}

void TKelFormBase::SetCode(const QString& Value) { ParsearCode(Value); }

void TKelFormBase::SetId(int Value) { id_ = Value; }

void TKelFormBase::Nombrar(const QString& base) { SetName(Owner() ? Owner()->UniqueName(base) : base); }

bool TKelFormBase::EndDatasets(TFinDatasets fin) {
  bool any = false;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* source = qobject_cast<TDataSource*>(ObjectOf(Components(i)));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    // Only datasets in edit or insert state count. Browsing or closed ones are skipped and do not
    // make the result true.
    if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) continue;
    if (fin == TFinDatasets::Cancelar)
      dataSet->Cancel();
    else if (fin == TFinDatasets::Cerrar && dataSet->State() == dsInsert)
      dataSet->CheckBrowseMode();  // a new record nothing was typed in goes, as when its row is left
    else
      dataSet->Post();
    // any becomes true even when CheckBrowseMode dropped the record instead of posting it.
    any = true;
  }
  return any;
}

bool TKelFormBase::PostDatasets() { return EndDatasets(TFinDatasets::Post); }
bool TKelFormBase::CancelDatasets() { return EndDatasets(TFinDatasets::Cancelar); }

QObject* DataSourceDe(QObject* Control) {
  if (!Control || !IsPublishedProp(Control, "DataSource")) return nullptr;
  return GetPropValue(Control, "DataSource").value<QObject*>();
}

QObject* TKelFormBase::GetDataSourceActivo() const {
  ControlCore* control = ActiveControl();
  return DataSourceDe(control ? control->Widget() : nullptr);
}

TDataSet* TKelFormBase::GetDataSetActivo() const {
  auto* source = qobject_cast<TDataSource*>(GetDataSourceActivo());
  return source ? source->DataSet() : nullptr;
}

TDataSet* TKelFormBase::GetCab() const {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TDataSet*>(ObjectOf(Components(i)));
    // The first dataset component named CAB in any letter case is returned; for example, "Cab"
    // matches.
    if (dataSet && Components(i)->Name().toUpper() == QLatin1String("CAB")) return dataSet;
  }
  return nullptr;
}

void TKelFormBase::AccionDiferida(TMessage&) {}
void TKelFormBase::FormAbierto() {}
void TKelFormBase::DataControlExit(QObject*) {}

namespace {

// A larger scale shows the captions of the tool buttons; a smaller one hides them and lets the
// buttons take the size they need. Each row of the bar is its tool bar's height and a margin.
void EscalarBarra(TControlBar* bar, double factor) {
  for (TToolBar* toolBar : bar->findChildren<TToolBar*>(Qt::FindDirectChildrenOnly)) {
    if (factor > 1) {
      toolBar->SetShowCaptions(true);
    } else {
      toolBar->SetShowCaptions(false);
      toolBar->SetButtonHeight(0);
      toolBar->SetButtonWidth(0);
    }
    toolBar->Arrange();
    // Each tool bar is 4 pixels taller than its button row, and the bar's row is 4 pixels taller
    // again.
    toolBar->SetHeight(toolBar->ButtonRowHeight() + 4);
    bar->SetRowSize(toolBar->Height() + 4);
  }
  // AutoSize is switched off and on again so the bar works out its size anew from the changed
  // rows.
  bar->SetAutoSize(false);
  bar->SetAutoSize(true);
}

}  // namespace

void TKelFormBase::SetEscala(double NuevaEscala) {
  // A zero or negative scale, or the current one, changes nothing. The factor is relative to the
  // old scale: going from 1.0 to 1.25 turns a grid font of 8 into 10.
  if (NuevaEscala <= 0 || NuevaEscala == escala_) return;
  TCursorScope cursor(crHourGlass);
  const double factor = NuevaEscala / escala_;
  escala_ = NuevaEscala;
  for (int i = 0; i < ComponentCount(); ++i) {
    QObject* object = ObjectOf(Components(i));
    if (auto* grid = qobject_cast<TCustomGrid*>(object)) {
      TFont font(grid->font());
      font.SetSize(int(std::nearbyint(font.Size() * factor)));
      grid->setFont(font.ToQFont());
    } else if (auto* bar = qobject_cast<TControlBar*>(object)) {
      EscalarBarra(bar, factor);
    }
  }
}

void TKelFormBase::SetIBTransaction(TIBTransaction* Value) {
  if (Value == ibTransaction_) return;
  // While loading, only the field changes. Only components on the current transaction follow to
  // Value, so those on another transaction keep it.
  if (!IsLoading()) {
    for (int i = 0; i < ComponentCount(); ++i) {
      QObject* object = ObjectOf(Components(i));
      if (object && IsPublishedProp(object, "Transaction") &&
          GetPropValue(object, "Transaction").value<QObject*>() == ibTransaction_)
        SetPropValue(object, "Transaction", QVariant::fromValue(Value));
    }
  }
  ibTransaction_ = Value;
}

void TKelFormBase::SetDataModule(QObject* Value) {
  if (Value != dataModule_) dataModule_ = Value;
}

void TKelFormBase::DoAbrirDatasets() {}
void TKelFormBase::DoAbrirDataset(TDataSet*) {}

void TKelFormBase::PonerTitulo() {
  if (OnPonerTitulo) OnPonerTitulo(this);
}

void TKelFormBase::Aceptar(QObject*) {
  PostDatasets();
  // The commit comes only after the posts succeed; a post that throws leaves the transaction and
  // the form as they were.
  if (ibTransaction_ && ibTransaction_->Active() && autoCommit_) ibTransaction_->Commit();
  SetModalResult(mrOk);
  if (!IsModal()) Close();
}

void TKelFormBase::Cancelar(QObject*) {
  // With pending edits, Cancelar only drops them and the form stays open. A second Cancelar then
  // rolls back and ends the form.
  if (CancelDatasets()) return;
  if (ibTransaction_ && ibTransaction_->Active() && autoCommit_) ibTransaction_->Rollback();
  SetModalResult(mrCancel);
  if (!IsModal()) Close();
}

void TKelFormBase::Loaded() {
  TForm::Loaded();
  auto* ownerForm = qobject_cast<TForm*>(ObjectOf(Owner()));
  // A form owned by one shown modally or without border cannot be an MDI child; it becomes a
  // normal window, hidden at design. Otherwise EsMDIChild turns it into a sizeable MDI child.
  if (ownerForm && MuestraModal(ownerForm)) {
    esMDIChild_ = false;
    if (FormStyle() == fsMDIChild) SetFormStyle(fsNormal);
    SetDesignVisible(false);
  } else if (FormStyle() != fsMDIChild && esMDIChild_) {
    SetFormStyle(fsMDIChild);
    SetBorderStyle(bsSizeable);
  }
  EnlazarSalidasDeDatos();
  // Every framework form except the main one takes the main form's current scale once it is
  // loaded.
  if (TKelFormBase* main = MainKelForm(); main && main != this) SetEscala(main->Escala());
}

void TKelFormBase::EnlazarSalidasDeDatos() {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* control = dynamic_cast<ControlCore*>(Components(i));
    if (control && !control->OnExit && IsPublishedProp(control->Widget(), "DataSource"))
      control->OnExit = [this](QObject* sender) { DataControlExit(sender); };
  }
}

void TKelFormBase::StartTransactionIfConnected() {
  // Nothing happens without a transaction, with an active one, or when the form does not use the
  // database. The transaction also waits for a connected default database.
  if (!ibTransaction_ || ibTransaction_->Active() || !UsaBaseDeDatos()) return;
  TIBDatabase* database = ibTransaction_->DefaultDatabase();
  if (database && database->Connected()) ibTransaction_->SetActive(true);
}

void TKelFormBase::EndTransaction() {
  if (ibTransaction_) ibTransaction_->SetActive(false);
}

void TKelFormBase::AfterConstruction() {
  TForm::AfterConstruction();
  if (abrirDatasets_) {
    TCursorScope cursor(crHourGlass);
    try {
      StartTransactionIfConnected();
      // OnAbrirDatasets can set continuarAbrir to false to skip DoAbrirDatasets; the title is set
      // either way.
      bool continuarAbrir = true;
      if (OnAbrirDatasets) OnAbrirDatasets(this, continuarAbrir);
      if (continuarAbrir) DoAbrirDatasets();
      PonerTitulo();
    } catch (...) {
      // The form closes itself later through the posted message, while the exception still reaches
      // whoever made it.
      PostMessage(this, WM_CERRAR_FORM);
      throw;
    }
  }
  // FormAbierto runs from this message after construction is over, whether or not datasets were
  // opened.
  PostMessage(this, WM_FORM_ABIERTO);
}

void TKelFormBase::DoShow() {
  StartTransactionIfConnected();
  TForm::DoShow();
}

void TKelFormBase::DoHide() {
  // Only a modal form ends its datasets and transaction on hide. A modal form hidden without a
  // result answers mrCancel.
  if (IsModal()) {
    EndDatasets(TFinDatasets::Cerrar);
    if (ibTransaction_ && ibTransaction_->Active() && autoCommit_) EndTransaction();
    if (ModalResult() == mrNone) SetModalResult(mrCancel);
  }
  TForm::DoHide();
}

void TKelFormBase::DoClose(TCloseAction& Action) {
  Log(tlTrace, "Closing form " + Name() + " [" + ClassName() + "]");
  // Framework forms are freed on close unless the inherited DoClose leaves caNone, in which case
  // nothing more happens.
  Action = caFree;
  TForm::DoClose(Action);
  if (Action == caNone) return;
  // A close that meets a lost connection goes on once the user has attached again (the edits are
  // posted again then); the program's end closes every form this way.
  const auto guardar = [this] {
    EndDatasets(TFinDatasets::Cerrar);
    if (autoCommit_) EndTransaction();
  };
  try {
    auto* dm = qobject_cast<TDM*>(DataModule());
    if (dm && dm->DMPrincipal())
      dm->DMPrincipal()->ReintentarSiSePierde(guardar);
    else
      guardar();
  } catch (...) {
    // A failed save keeps the form open and the error goes on to the caller.
    Action = caNone;
    throw;
  }
  // This re-enables the creator that MostrarBloqueando disabled. Clearing formLlamador_ makes this
  // run only once.
  if (TForm* llamador = FormLlamador()) {
    llamador->SetEnabled(true);
    // Gone first: the window manager gives the focus of a window that goes to the main one.
    Hide();
    llamador->Show();
    formLlamador_ = nullptr;
  }
  if (OnBeforeClose) OnBeforeClose(this);
}

void TKelFormBase::HandleMessage(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACCION_DIFERIDA: AccionDiferida(Message); break;
    case WM_CERRAR_FORM: Close(); break;
    case WM_FORM_ABIERTO: FormAbierto(); break;
    default: TForm::HandleMessage(Message);
  }
}

QString GetCadenaClases(const TForm* Form) {
  QString text = Form->Name();
  // Example: a form named Cli of class TFormCli derived from TKelFormBase gives
  // "Cli;[TFormCli];[TKelFormBase];[TForm]".
  for (const QString& name : ClassNameChain(Form)) {
    text += ";[" + name + "]";
    if (name == QLatin1String("TForm")) break;
  }
  return text;
}

namespace {

TForm* HacerHijo(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo, bool bloquear) {
  const bool desdePrincipal = Application() && Creador == Application()->MainForm();
  // Children of the main form are owned by the application rather than by the main form.
  ComponentCore* owner = desdePrincipal ? static_cast<ComponentCore*>(Application()) : Creador;
  // The unique_ptr frees the form if setting Id or Code, or showing it, throws.
  std::unique_ptr<TForm> form(qobject_cast<TForm*>(CreateComponent(ClassNameOf(Clase), owner)));
  if (!form) throw Exception("CrearFormHijo error interno: " + ClassNameOf(Clase) + " no es un formulario.");
  if (auto* kel = qobject_cast<TKelFormBase*>(form.get())) {
    if (Id != 0) kel->SetId(Id);
    if (!Codigo.isEmpty()) kel->SetCode(Codigo);
    kel->SetFormLlamador(Creador);
  }
  // A modal creator (or one without border) shows the new form itself; MDI children show
  // themselves (here as normal windows).
  const bool mdi = form->FormStyle() == fsMDIChild;
  // A bordered creator that is not modal shows any child. A borderless one shows only borderless
  // children. A modal creator shows only MDI children and leaves the rest for itself to show.
  if (mdi || (!Creador->IsModal() && (Creador->BorderStyle() != bsNone || form->BorderStyle() == bsNone))) {
    if (bloquear)
      MostrarBloqueando(form.get(), Creador);
    else
      form->Show();
  }
  return form.release();
}

// A form whose making meets a lost connection is made again once the user has attached again.
TForm* CrearHijo(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo, bool bloquear) {
  const auto* kel = qobject_cast<TKelFormBase*>(Creador);
  auto* dm = kel ? qobject_cast<TDM*>(kel->DataModule()) : nullptr;
  // Without a framework creator with a main data module, the form is made directly. Otherwise
  // ReintentarSiSePierde wraps the making.
  if (!dm || !dm->DMPrincipal()) return HacerHijo(Creador, Clase, Id, Codigo, bloquear);
  TForm* form = nullptr;
  dm->DMPrincipal()->ReintentarSiSePierde([&] { form = HacerHijo(Creador, Clase, Id, Codigo, bloquear); });
  return form;
}

}  // namespace

void MostrarBloqueando(TForm* Form, TForm* Creador) {
  // Disabled first: the new form then belongs to its creator (it stays in front of it).
  Creador->SetEnabled(false);
  try {
    Form->Show();
  } catch (...) {
    // If showing fails, the creator is enabled again before the error goes on.
    Creador->SetEnabled(true);
    throw;
  }
}

TForm* FormDeLaEleccion(TForm* Propietario) {
  TScreen* screen = Screen();
  auto* activa = qobject_cast<TKelFormBase*>(screen ? screen->ActiveForm() : nullptr);
  const bool principal = Application() && Propietario == Application()->MainForm();
  // Only for the main form, and only when a different, visible framework form is active, is that
  // active form returned.
  return principal && activa && activa != Propietario && activa->isVisible() ? activa : Propietario;
}

TForm* CrearFormHijo(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo) {
  return CrearHijo(Creador, Clase, Id, Codigo, false);
}

TForm* CrearFormHijoBloqueando(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo) {
  return CrearHijo(Creador, Clase, Id, Codigo, true);
}

}  // namespace ov
