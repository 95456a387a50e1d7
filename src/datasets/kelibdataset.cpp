/*
 * Runs the steps of the dictionary-driven dataset. TKelDicDataSet keeps the settings and runs the
 * dictionary, protection, numbering and commit steps against the dataset it was built with.
 * TKelIBDataSet overrides the buffered dataset's hooks and wraps each inherited call in the
 * matching step. An open reads the default values once, runs the inherited open, reads and applies
 * the dictionary, and keeps the first ordering. Moves, inserts and deletes commit-retaining unless
 * DelayCommit is set, and a post takes any waiting key, may skip its refresh and may reopen after
 * an insert. Free helpers handle labels, default filters, event copying and assignment errors.
 */
#include "datasets/kelibdataset.h"

#include <QScopedValueRollback>

#include <utility>

#include "datasets/sqlclauses.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldbparse.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/trace.h"
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Whether the protection holds for the current record: a condition that fails or gives no
// Boolean protects the field.
bool Protegido(const TIBCustomDataSet* dataSet, const QString& condicion) {
  try {
    QVariant result;
    EvaluateCondition(dataSet, condicion, result);
    return result.typeId() == QMetaType::Bool ? result.toBool() : true;
  } catch (const Exception& e) {
    Log(tlError, QStringLiteral("Error al proteger un campo: ") + e.Message());
  } catch (const std::exception& e) {
    Log(tlError, QStringLiteral("Error al proteger un campo: ") + QString::fromUtf8(e.what()));
  }
  return true;
}

}  // namespace

void AplicarEtiquetas(TIBCustomDataSet* dataSet, bool& comprobarEtiqueta) {
  // The flag is cleared before the loop, so the labels are set once for each time
  // ComprobarEtiqueta is true. Without a dictionary, or at Eof, the flag is kept for the next
  // call.
  if (!dataSet->Dictionary() || !comprobarEtiqueta || dataSet->Eof()) return;
  comprobarEtiqueta = false;
  for (TField* field : dataSet->Fields().List()) {
    const TCampo* campo = CampoDiccionario(dataSet, field->FieldName());
    // Fields with no dictionary entry or no label name keep their label, and so do fields whose
    // label field is not in the dataset.
    if (!campo || campo->CampoEtiqueta().isEmpty()) continue;
    const TField* etiqueta = dataSet->FindField(campo->CampoEtiqueta());
    if (!etiqueta) continue;
    QString texto;
    // A label value that cannot be read as text counts as empty, and an empty text leaves the
    // current label unchanged.
    try {
      texto = etiqueta->AsString();
    } catch (const Exception&) {
      texto.clear();
    }
    if (!texto.isEmpty()) field->SetDisplayLabel(texto);
  }
}

QString FiltroPorDefecto(const TIBCustomDataSet* DataSet, const QString& FieldName) {
  const TCampo* campo = CampoDiccionario(DataSet, FieldName);
  return campo ? campo->FiltroPorDefecto() : QString();
}

void LiberaDiccionario(TIBCustomDataSet* dataSet) {
  TDicInterno* dictionary = dataSet->Dictionary();
  // The dataset's pointer is cleared before the delete, so the dataset never keeps a pointer to
  // the freed dictionary.
  dataSet->SetDictionary(nullptr);
  delete dictionary;
}

void CopyDataSetEvents(TIBCustomDataSet& to, const TIBCustomDataSet& from) {
  // Member pointers let one assignment copy all twenty notify events. The four error and filter
  // events and the six link events have other types, so they are copied separately.
  for (TDataSetNotifyEvent TDataSet::*event :
       {&TDataSet::BeforeOpen,    &TDataSet::AfterOpen,    &TDataSet::BeforeClose,  &TDataSet::AfterClose,
        &TDataSet::BeforeInsert,  &TDataSet::AfterInsert,  &TDataSet::BeforeEdit,   &TDataSet::AfterEdit,
        &TDataSet::BeforePost,    &TDataSet::AfterPost,    &TDataSet::BeforeCancel, &TDataSet::AfterCancel,
        &TDataSet::BeforeDelete,  &TDataSet::AfterDelete,  &TDataSet::BeforeScroll, &TDataSet::AfterScroll,
        &TDataSet::BeforeRefresh, &TDataSet::AfterRefresh, &TDataSet::OnCalcFields, &TDataSet::OnNewRecord}) {
    to.*event = from.*event;
  }
  to.OnPostError = from.OnPostError;
  to.OnEditError = from.OnEditError;
  to.OnDeleteError = from.OnDeleteError;
  to.OnFilterRecord = from.OnFilterRecord;
  for (TIBLinkEvent TIBCustomDataSet::*event :
       {&TIBCustomDataSet::BeforeDatabaseDisconnect, &TIBCustomDataSet::AfterDatabaseDisconnect,
        &TIBCustomDataSet::DatabaseFree, &TIBCustomDataSet::BeforeTransactionEnd,
        &TIBCustomDataSet::AfterTransactionEnd, &TIBCustomDataSet::TransactionFree}) {
    to.*event = from.*event;
  }
}

void AssignError(const QObject* source, const QObject* dest) {
  // A null source is named nil. Both class names lose their namespace prefix, so ov::TIBQuery
  // shows as TIBQuery.
  const QString sourceName = source ? QString::fromLatin1(source->metaObject()->className()) : QStringLiteral("nil");
  throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2.")
                          .arg(sourceName.section(QStringLiteral("::"), -1),
                               QString::fromLatin1(dest->metaObject()->className()).section(QStringLiteral("::"), -1)));
}

// ---- TKelDicDataSet ----

TKelDicDataSet::~TKelDicDataSet() { LiberaDiccionario(self_); }

QString TKelDicDataSet::GetFiltroPorDefecto(const QString& FieldName) const {
  return FiltroPorDefecto(self_, FieldName);
}

// Copies events and flags, but not OnGetGenerador, ClavesMaestro, PProtegerNoNulo,
// ComprobarEtiqueta, CampoCausante or CampoIncValor.
void TKelDicDataSet::CopyDicSettings(const TKelDicDataSet& source) {
  OnSiguiente = source.OnSiguiente;
  OnAnterior = source.OnAnterior;
  OnInicRegistro = source.OnInicRegistro;
  granTabla_ = source.granTabla_;
  insercionManual_ = source.insercionManual_;
  titulo_ = source.titulo_;
  delayCommit_ = source.delayCommit_;
  delayPost_ = source.delayPost_;
  postSoloAlCambiar_ = source.postSoloAlCambiar_;
  claveAuto_ = source.claveAuto_;
  campoInc_ = source.campoInc_;
  recargaDic_ = source.recargaDic_;
  commitOnPost_ = source.commitOnPost_;
}

void TKelDicDataSet::HoldingCommit(const std::function<void()>& step) {
  // QScopedValueRollback restores the previous DelayCommit on exit, so nested holds and a
  // DelayCommit set by the user survive the step.
  const QScopedValueRollback hold(delayCommit_, true);
  step();
}

void TKelDicDataSet::CommitRetaining() {
  TIBTransaction* transaction = self_->Transaction();
  // With no transaction, or an inactive one, nothing is committed.
  if (transaction && transaction->Active()) transaction->CommitRetaining();
}

// A move commits what ran since the last end; after nothing, there is nothing to send.
void TKelDicDataSet::CommitUnlessDelayed() {
  TIBTransaction* transaction = self_->Transaction();
  // Moves made inside HoldingCommit reach here with DelayCommit true and commit nothing.
  if (!delayCommit_ && transaction && transaction->HasWork()) CommitRetaining();
}

void TKelDicDataSet::ReadDictionary() {
  if (diccionarioLeido_ && !recargaDic_) return;
  SetNombreGenerador(QStringLiteral("-"));
  LeeDiccionario(self_);
  diccionarioLeido_ = true;
}

void TKelDicDataSet::ApplyDictionary() {
  // Runs on every open, even when the dictionary was not read again, and then puts the fields in
  // order.
  AplicarDiccionario(self_);
  OrdenarCampos(self_);
}

void TKelDicDataSet::EvaluateProtections(bool skipReadOnly) {
  for (const TProteccion& proteccion : Protecciones()) {
    TField* field = proteccion.Campo;
    // Protections whose field is gone or has no dictionary entry are skipped. Master-key fields
    // are never touched, so no condition lowers the read-only flag that ProtegerClavesMaestro set.
    if (!field || !CampoDiccionario(self_, field->FieldName())) continue;
    // After an open (skipReadOnly true), fields that are already read-only stay so. After a move,
    // every condition is evaluated again, which may make a field editable again.
    if (skipReadOnly && field->ReadOnly()) continue;
    if (clavesMaestro_.contains(field->FieldName(), Qt::CaseInsensitive)) continue;
    field->SetReadOnly(Protegido(self_, proteccion.Condicion));
  }
}

void TKelDicDataSet::SetClavesMaestro(const QStringList& value) {
  clavesMaestro_ = value;
  // While the dataset is closed, the list waits for the next open, where OpenedStep applies it.
  if (self_->Active()) ProtegerClavesMaestro();
}

// Names that match no field are ignored. This only ever sets read-only, never clears it.
void TKelDicDataSet::ProtegerClavesMaestro() {
  for (const QString& nombre : clavesMaestro_)
    if (TField* field = self_->FindField(nombre)) field->SetReadOnly(true);
}

bool EsClaveMaestro(const TField* field) {
  // Only fields of a TKelDicDataSet can be master keys. A null field, or a field of another
  // dataset class, answers false.
  const auto* dataSet = field ? dynamic_cast<const TKelDicDataSet*>(field->DataSet()) : nullptr;
  return dataSet && dataSet->ClavesMaestro().contains(field->FieldName(), Qt::CaseInsensitive);
}

void TKelDicDataSet::OpenedStep(const std::function<void()>& inherited) {
  // The master keys go first, so the protection pass, which skips read-only fields, leaves them
  // alone. The labels are set after the inherited step.
  ProtegerClavesMaestro();
  EvaluateProtections(true);
  inherited();
  AplicarEtiquetas(self_, comprobarEtiqueta_);
}

void TKelDicDataSet::ScrolledStep(const std::function<void()>& inherited) {
  // The commit precedes both the protections and the inherited step.
  CommitUnlessDelayed();
  EvaluateProtections(false);
  inherited();
}

void TKelDicDataSet::NumberingStep() {
  // With a deferred key, the prepared number is cleared and the key procedure's values are taken
  // now, from the record stood on at the insert. Otherwise the number is prepared at once.
  claveDiferida_ = ClaveDeContador(self_);
  if (claveDiferida_) {
    campoIncValor_.clear();
    valoresClave_ = ValoresProcedimientoClave(self_);
  } else {
    PrepararCampoIncValor(self_);
  }
}

void TKelDicDataSet::NewRecordStep(const std::function<void()>& inherited) {
  {
    // haciendoNuevo_ is true only while the inherited step and the defaults run, so DataEventStep
    // ignores the field changes they cause and does not take the key for them.
    const QScopedValueRollback haciendo(haciendoNuevo_, true);
    inherited();
    InicValoresDefecto(self_);
  }
  // The immediate post comes after the rollback, outside the new-record phase. With
  // PostSoloAlCambiar, no post is made here.
  if (claveAuto_ && !postSoloAlCambiar_) self_->Post();
}

void TKelDicDataSet::DataEventStep(TDataEvent event) {
  // Only a field change in an insert that has modified the record, outside the initial values,
  // takes the waiting key.
  if (event == deFieldChange && claveDiferida_ && !haciendoNuevo_ && self_->State() == dsInsert && self_->Modified())
    TomarClaveDiferida();
}

void TKelDicDataSet::TomarClaveDiferida() {
  // std::exchange clears the flag first, so the key is taken at most once per insert, even when
  // the record is no longer inserting or the field was typed.
  if (!std::exchange(claveDiferida_, false) || self_->State() != dsInsert) return;
  TField* field = self_->FindField(campoInc_);
  // A value typed into CampoInc wins over the waiting key.
  if (!field || !field->IsNull()) return;
  PrepararCampoIncValor(self_, valoresClave_);
  // The text prepared into CampoIncValor is stored as a 64-bit integer; for example, "12" becomes
  // 12.
  field->SetAsLargeInt(StrToInt64(campoIncValor_));
  self_->KeepInsertValue(field);
}

bool TKelDicDataSet::PostRecord(const std::function<void()>& inherited) {
  // An edit posted by a field that needs no re-reading skips it for this post only; an insert is
  // always re-read, as the server fills the defaults of the columns left empty.
  const bool inserting = self_->State() == dsInsert;
  bool skipRefresh = false;
  // With no causing field, or one without a dictionary entry, the refresh runs as usual.
  if (const TCampo* campo = campoCausante_.isEmpty() ? nullptr : CampoDiccionario(self_, campoCausante_)) {
    // Skipping requires an edit, a field not marked Refrescar and a pending refresh, so a refresh
    // that was already off is never turned on afterwards.
    skipRefresh = !inserting && !campo->Refrescar() && self_->NeedsRefresh();
  }
  // Cleared before the post, so a failing post does not pass it on to the next one.
  campoCausante_.clear();
  // The waiting key is taken before OnInicRegistro and the post, so both see the numbered record.
  TomarClaveDiferida();
  if (inserting && OnInicRegistro) OnInicRegistro(self_);
  {
    // The destructor turns the refresh back on when the inherited post returns or throws, so the
    // skip lasts for this post only.
    struct RefreshScope {
      TIBCustomDataSet* dataSet;
      bool active;
      ~RefreshScope() {
        if (active) dataSet->SetNeedsRefresh(true);
      }
    } refresh{self_, skipRefresh};
    if (skipRefresh) self_->SetNeedsRefresh(false);
    inherited();
  }
  // Reached only after a post that did not throw.
  if (commitOnPost_) CommitRetaining();
  return inserting;
}

// ---- TKelIBDataSet ----

TKelIBDataSet::TKelIBDataSet(ComponentCore* owner) : TIBDataSet(owner), TKelDicDataSet(this) {
  // The function-local static registers the class's events by name once, at the first
  // construction.
  static const bool registered = (RegisterKelEvents<TKelIBDataSet>(), true);
  (void)registered;
}

TKelIBDataSet::~TKelIBDataSet() {
  try {
    // Close may raise, for example on a lost connection; the exception goes to HandleException
    // instead of leaving the destructor.
    Close();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TKelIBDataSet::SetCondicionCampo(const QString& value) {
  StoreCondicionCampo(value);
  // The qualified call runs this class's after-open step rather than a later override, and it runs
  // even while the dataset is closed.
  TKelIBDataSet::DoAfterOpen();
}

void TKelIBDataSet::Assign(QObject* Source) {
  auto* source = qobject_cast<TIBDataSet*>(Source);
  // AssignError always throws, so source is non-null below.
  if (!source) AssignError(Source, this);
  SetForcedRefresh(source->ForcedRefresh());
  SetAutoCalcFields(source->AutoCalcFields());
  CopyDataSetEvents(*this, *source);
  SetBufferChunks(source->BufferChunks());
  SetCachedUpdates(source->CachedUpdates());
  SetDeleteSQL(source->DeleteSQL());
  SetInsertSQL(source->InsertSQL());
  SetRefreshSQL(source->RefreshSQL());
  SetSelectSQL(source->SelectSQL());
  SetModifySQL(source->ModifySQL());
  SetParamCheck(source->ParamCheck());
  SetUniDirectional(source->UniDirectional());
  SetFiltered(source->Filtered());
  // Only another TKelIBDataSet gives its dictionary settings. The condition goes last, through
  // SetCondicionCampo, which runs the after-open step again.
  if (auto* kel = qobject_cast<TKelIBDataSet*>(source)) {
    CopyDicSettings(*kel);
    WriteTableName(kel->ReadTableName());
    SetOrdenActual(kel->OrdenActual());
    SetCondicionCampo(kel->CondicionCampo());
  }
}

void TKelIBDataSet::GuardarParametros() {
  parametrosGuardados_.clear();
  TIBSQLDA* params = Params();
  for (int i = 0; i < params->Count(); ++i) {
    const TIBSQLVAR* param = params->Vars(i);
    // A null parameter is saved as an invalid QVariant, which RestaurarParametros turns back into
    // a null.
    parametrosGuardados_.append(param->IsNull() ? QVariant() : param->AsVariant());
  }
}

void TKelIBDataSet::RestaurarParametros() {
  TIBSQLDA* params = Params();
  // Only positions present in both lists are restored; for example, 3 saved values over 5
  // parameters set the first 3 and leave the other 2 as they are.
  for (int i = 0; i < parametrosGuardados_.size() && i < params->Count(); ++i) {
    const QVariant& value = parametrosGuardados_[i];
    if (value.isNull()) {
      params->Vars(i)->SetIsNull(true);
    } else {
      params->Vars(i)->SetAsVariant(value);
    }
  }
}

void TKelIBDataSet::SetActive(bool active) {
  // Opening and closing run under HoldingCommit, so the moves they cause commit nothing.
  HoldingCommit([this, active] { TIBDataSet::SetActive(active); });
}

void TKelIBDataSet::InternalOpen() {
  // The default values and the original ordering are each read only at the first open of the
  // object. The ordering comes from the select lines joined with newlines.
  if (!defectosLeidos_) {
    LeeValoresDefecto(this);
    defectosLeidos_ = true;
  }
  TIBDataSet::InternalOpen();
  ReadDictionary();
  if (!ordenLeido_) {
    ordenOriginal_ = OrderByText(SelectSQL().join(QLatin1Char('\n')));
    ordenLeido_ = true;
  }
  ApplyDictionary();
}

void TKelIBDataSet::InternalClose() {
  // The protection list is emptied before the inherited close, so no protection outlives the open
  // that made it.
  Protecciones().clear();
  TIBDataSet::InternalClose();
}

void TKelIBDataSet::DoAfterOpen() {
  OpenedStep([this] { TIBDataSet::DoAfterOpen(); });
}

void TKelIBDataSet::DoAfterScroll() {
  ScrolledStep([this] { TIBDataSet::DoAfterScroll(); });
}

// A refresh is a move: AfterRefresh never fires.
void TKelIBDataSet::DoAfterRefresh() { TKelIBDataSet::DoAfterScroll(); }

void TKelIBDataSet::DoBeforeInsert() {
  // The numbering follows the inherited before-insert, so a before-insert step that raises leaves
  // no key waiting.
  TIBDataSet::DoBeforeInsert();
  NumberingStep();
}

void TKelIBDataSet::DoOnNewRecord() {
  NewRecordStep([this] { TIBDataSet::DoOnNewRecord(); });
}

void TKelIBDataSet::DataEvent(TDataEvent event, TDataEventInfo info) {
  TIBDataSet::DataEvent(event, info);
  DataEventStep(event);
}

void TKelIBDataSet::DoAfterInsert() {
  CommitUnlessDelayed();
  TIBDataSet::DoAfterInsert();
}

void TKelIBDataSet::DoAfterDelete() {
  CommitUnlessDelayed();
  TIBDataSet::DoAfterDelete();
}

void TKelIBDataSet::DoAfterPost() {
  TIBDataSet::DoAfterPost();
  // Manual insertion lasts for one insert: post, cancel and close each turn it off after the
  // inherited step.
  SetInsercionManual(false);
}

void TKelIBDataSet::DoAfterCancel() {
  TIBDataSet::DoAfterCancel();
  SetInsercionManual(false);
}

void TKelIBDataSet::DoAfterClose() {
  TIBDataSet::DoAfterClose();
  SetInsercionManual(false);
}

// A new line is posted, then the dataset reopens on it so that it stands in its numbered place.
void TKelIBDataSet::Post() {
  const bool inserted = PostRecord([this] { TIBDataSet::Post(); });
  // The reopen happens only for an insert with CampoInc set and IncGenerador off. An edit, or a
  // key numbered by a generator, keeps the position as posted.
  if (inserted && !CampoInc().isEmpty() && !IncGenerador()) ReopenDataSet(this, true);
}

TFieldClass TKelIBDataSet::GetFieldClass(TFieldType type) const {
  const TFieldClass fieldClass = ov::GetFieldClass(type);
  // The subsystem's field classes come first, and a null answer falls back to the inherited class.
  return fieldClass ? fieldClass : TIBDataSet::GetFieldClass(type);
}

void AnadirSinPostar(TDataSet* DataSet, const std::function<void()>& Anadir) {
  // A dataset without a ClaveAuto property reads false and runs Anadir unchanged. Otherwise the
  // flag is off during the add and set back by the guard, so NewRecordStep does not post the new
  // record.
  if (!DataSet->property("ClaveAuto").toBool()) {
    Anadir();
    return;
  }
  DataSet->setProperty("ClaveAuto", false);
  TEndGuard claveAuto("ClaveAuto", [DataSet] { DataSet->setProperty("ClaveAuto", true); });
  Anadir();
  claveAuto.End();
}

}  // namespace ov
