/*
 * A data-aware line edit bound to one field through a field data link, and the labels that sit
 * beside it showing captions taken from the field or its dictionary description. Data link
 * callbacks refresh the text, mask, length, read-only state and labels. Focus changes either read
 * the field again or write the text back, and DoExit posts the record through PostCampo. Keys go
 * first through TeclaDeControlDeDatos for navigation, then through paste and write checks. The
 * lookup button asks the main form by message whether a lookup exists and caches the answer in
 * respuestaOjear_, where -1 means not yet asked. Each label registers itself in its edit's
 * KelLabels list and keeps its offsets from the edit.
 */
#include "framework/keldbedit.h"

#include "datasets/kelfields.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldbmeta.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/messages.h"
#include "platform/gui/pagecontrol.h"

#include <QApplication>
#include <QPainter>
#include <QRegularExpression>

#include <utility>

namespace ov {

namespace {

// The key in labelCaptions_ whose value ActualizarLabelCaptions keeps as the field's caption;
// CrearLabelPropio points its label at this key.
const QString kFieldName = QStringLiteral("FieldName");
// The dotted leader appended to an own label's caption; TextoSinPuntos strips it by matching
// exactly this text, so both depend on it.
const QString kPuntos = QStringLiteral(".  .  .  .  .  .  .  .  .  .  .  .  .  .  .");
// Between a caption ending in a full stop and the leader, so that the two dots keep the leader's step.
const QString kBlancos = QStringLiteral("  ");

// The dataset's notify event of that name, when it publishes one and it is assigned.
TNotifyEvent EventoDelDataSet(TDataSet* dataSet, const QString& name) {
  // Empty when there is no dataset or the name is not a published event, so callers can test the
  // result as a bool.
  if (!dataSet || !IsPublishedEvent(dataSet, name)) return {};
  return GetNotifyEvent(dataSet, name);
}

QStringList Lineas(const QString& text) {
  // CRLF is the first alternative, so it counts as one break, not two; dropping a trailing empty
  // piece makes "a\nb\n" give two lines, not three.
  QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

// The message is sent synchronously to the main form. Without an application or main form it
// returns false and leaves Respuesta untouched, so callers keep their previous value.
bool EnviarFormPrincipal(int Msg, const TMessageParam& WParam, const TMessageParam& LParam, qint64* Respuesta) {
  TForm* main = Application() ? Application()->MainForm() : nullptr;
  if (!main) return false;
  const qint64 answer = SendMessage(main, Msg, WParam, LParam);
  if (Respuesta) *Respuesta = answer;
  return true;
}

// The answer is discarded; the button sends 0, and a space in KeyPress sends 1.
void EnviarOjear(QObject* Control, int Valor) { EnviarFormPrincipal(WM_OJEAR, Control, qint64(Valor)); }

// ---- labels of an edit -----------------------------------------------------------------------

TKelLabel* TKelLabelItem::KelLabel() const { return qobject_cast<TKelLabel*>(kelLabel_.data()); }

void TKelLabelItem::SetKelLabel(TKelLabel* label) {
  if (KelLabel() != label) kelLabel_ = label;
}

TKelLabelItem* TKelLabelItems::Add() {
  items_.push_back(std::make_unique<TKelLabelItem>());
  return items_.back().get();
}

TKelLabelItem* TKelLabelItems::Items(int index) const {
  // Raises for an index outside 0 .. Count()-1 before the vector is touched.
  CheckListIndex(index, Count());
  return items_[size_t(index)].get();
}

// Copies only the label reference of item into the existing slot, so item must not be null.
void TKelLabelItems::SetItems(int index, const TKelLabelItem* item) { Items(index)->SetKelLabel(item->KelLabel()); }

void TKelLabelItems::Delete(int index) {
  CheckListIndex(index, Count());
  items_.erase(items_.begin() + index);
}

int TKelLabelItems::IndexOf(const TKelLabel* label) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)]->KelLabel() == label) return i;
  return -1;
}

// ---- edit --------------------------------------------------------------------------------------

TKelDBEdit::TKelDBEdit(ComponentCore* owner, QWidget* parent)
    : TEditButton(owner, parent), dataLink_(std::make_unique<TFieldDataLink>()), kelLabels_(this) {
  // Every data link notification is routed to a member handler, and any change to the label
  // captions repositions and refills the labels.
  dataLink_->SetControl(this);
  dataLink_->OnDataChange = [this](QObject*) { DataChange(); };
  dataLink_->OnEditingChange = [this](QObject*) { EditingChange(); };
  dataLink_->OnUpdateData = [this](QObject*) { UpdateData(); };
  dataLink_->OnActiveChange = [this](QObject*) { ActiveChange(); };
  labelCaptions_.OnChange = [this](TStringList*) { ActualizarLabels(); };
  // Marking the link modified makes UpdateRecord write the text back, and it also stops FocusIn
  // from re-reading the field.
  ConnectGuarded(this, &QLineEdit::textEdited, this, [this] { dataLink_->Modified(); });
  SetHeight(20);
  // The link is not editing yet, so the native edit starts read-only.
  ApplyReadOnly();
}

TKelDBEdit::~TKelDBEdit() {
  BeforeDestruction();
  // The callbacks are cleared so that notifications raised while the link is destroyed no longer
  // reach this edit's handlers.
  dataLink_->OnDataChange = dataLink_->OnEditingChange = dataLink_->OnUpdateData = dataLink_->OnActiveChange = nullptr;
  labelCaptions_.OnChange = nullptr;
}

TDataSource* TKelDBEdit::DataSource() const { return dataLink_->DataSource(); }

void TKelDBEdit::SetDataSource(TDataSource* source) { dataLink_->SetDataSource(source); }

QString TKelDBEdit::DataField() const { return dataLink_->FieldName(); }

void TKelDBEdit::SetDataField(const QString& name) {
  // Runs before the name changes, so ResetMaxLength compares the length with the old field's size;
  // DataChange then takes the length from the new field.
  ResetMaxLength();
  dataLink_->SetFieldName(name);
  LabelsFromDictionary();
  ActualizarLabelCaptions();
}

TField* TKelDBEdit::GetField() const { return dataLink_->Field(); }

bool TKelDBEdit::ReadOnly() const { return dataLink_->ReadOnly(); }

void TKelDBEdit::SetReadOnly(bool on) {
  dataLink_->SetReadOnly(on);
  ApplyReadOnly();
}

// The native edit takes typing only while the link edits (typing first puts it into edit mode).
void TKelDBEdit::ApplyReadOnly() { setReadOnly(dataLink_->ReadOnly() || !dataLink_->Editing()); }

void TKelDBEdit::SetColumna(int columna) {
  columna_ = columna;
  // Moves the edit only at design time; at run time the column is just stored.
  if (IsDesigning()) SetLeft(LeftDeColumna(columna, Left()));
}

void TKelDBEdit::SetAnchoEstandar(int code) {
  if (!IsDesigning()) return;
  // Codes 1 to 5 map to these widths, for example code 3 gives 240; any other code is ignored.
  static const int anchos[] = {60, 90, 240, 23, 120};
  if (code >= 1 && code <= 5) SetWidth(anchos[code - 1]);
}

void TKelDBEdit::SetLabelCaptions(const TStringList& captions) { labelCaptions_.Assign(captions); }

void TKelDBEdit::Loaded() {
  TEditButton::Loaded();
  // A length that equals the loaded field's size is cleared, so DataChange takes it again from the
  // field.
  ResetMaxLength();
}

// ---- data link events ----

void TKelDBEdit::DataChange() {
  if (TField* field = GetField()) {
    // A mask set by hand (customEditMask_) is kept; otherwise the field's mask is used.
    if (!customEditMask_) SetEditMask(field->EditMask());
    // Only the horizontal part of the field's alignment is used; the text is always centred
    // vertically.
    setAlignment((field->Alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    // The length first: setting it puts the caret at the end of the text.
    if (EsCampoTexto(field) && MaxLength() == 0) SetMaxLength(field->Size());
    ShowFieldText();
  } else {
    if (!customEditMask_) SetEditMask(QString());
    // Without a field the edit is emptied and its length limit removed.
    setText(QString());
    SetMaxLength(0);
  }
  ActualizarLabels();
  MostrarColor();
}

void TKelDBEdit::MostrarColor() {
  TField* field = GetField();
  // Only colour fields show a swatch. muestra stays empty when the colour cannot be read, which
  // clears the glyph.
  if (!field || !EsCampoColor(*field)) return;
  TColor color = 0;
  TPicture muestra;
  if (ColorDeCampo(*field, color)) {
    // A 14x14 swatch filled with the colour and bordered in the window text colour; the -1
    // adjustment keeps the border inside the image.
    QImage imagen(14, 14, QImage::Format_ARGB32);
    imagen.fill(ToQColor(color));
    QPainter pintor(&imagen);
    pintor.setPen(palette().color(QPalette::WindowText));
    pintor.drawRect(imagen.rect().adjusted(0, 0, -1, -1));
    pintor.end();
    muestra.SetImage(imagen);
  }
  SetGlyph(muestra);
}

// With the focus and a field that can be written, the editing text under the mask; else the
// display text without it.
void TKelDBEdit::ShowFieldText() {
  TField* field = GetField();
  if (!field) return;
  // The editing form of the text is shown only while focused and the link can modify.
  const bool editing = hasFocus() && dataLink_->CanModify();
  const QString mask = editing ? QtInputMask(EditMask()) : QString();
  const QString shown = editing ? field->Text() : field->DisplayText();
  // The same text again keeps the user's selection (entering edit mode shows the record anew).
  if (inputMask() != mask) setInputMask(mask);
  if (text() == shown) return;
  setText(shown);
  // Without the focus a long text shows from its start.
  if (!hasFocus()) setCursorPosition(0);
}

void TKelDBEdit::EditingChange() { ApplyReadOnly(); }

void TKelDBEdit::UpdateData() {
  TField* field = GetField();
  // The text goes through the field's edit-text conversion rather than being stored as is.
  field->SetEditText(text());
  // A code its lookup accepted.
  codigoAceptado_ = !field->IsNull() && !field->property("OjearTabla").toString().isEmpty();
  ActualizarLabels();
}

void TKelDBEdit::ActiveChange() {
  ResetMaxLength();
  LabelsFromDictionary();
  ActualizarLabelCaptions();
}

// A length taken from the previous field is taken again from the next one.
void TKelDBEdit::ResetMaxLength() {
  // Nothing to clear when no length is set or there is no dataset to look the field up in.
  if (MaxLength() <= 0 || !DataSource() || !DataSource()->DataSet()) return;
  const TField* field = DataSource()->DataSet()->FindField(DataField());
  // Clears only a length equal to the field's size: a 30 taken from a 30-character field is
  // cleared, while a hand-set 10 stays.
  if (field && EsCampoTexto(field) && field->Size() == MaxLength()) SetMaxLength(0);
}

void TKelDBEdit::LabelsFromDictionary() {
  // A bare line DESC<n> with no '=' becomes DESC<n>=, so it reads as an entry with an empty value
  // before the dictionary refills it.
  static const QRegularExpression desc(QStringLiteral("^DESC\\d+$"));
  for (int i = 0; i < labelCaptions_.Count(); ++i)
    if (desc.match(labelCaptions_[i]).hasMatch()) labelCaptions_.SetStrings(i, labelCaptions_[i] + u'=');
  if (!dataLink_->Active() || DataField().isEmpty()) return;
  const auto* dataSet = qobject_cast<TIBCustomDataSet*>(dataLink_->DataSet());
  const TCampo* campo = dataSet && dataSet->Dictionary() ? dataSet->Dictionary()->FindCampo(DataField()) : nullptr;
  if (!campo) return;
  static const QRegularExpression blank(QStringLiteral("\\s"));
  const QStringList lines = Lineas(campo->Descripcion());
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    const int eq = int(line.indexOf(u'='));
    const QString name = line.left(eq);
    if (eq > 0 && !name.contains(blank))
      labelCaptions_.SetValues(name, line.mid(eq + 1));
    else
      labelCaptions_.SetValues(QStringLiteral("DESC") + QString::number(i + 1), line);
  }
}

void TKelDBEdit::ActualizarLabels() {
  for (int i = 0; i < kelLabels_.Count(); ++i) {
    // Slots whose label has gone return null and are skipped.
    if (TKelLabel* label = kelLabels_.Items(i)->KelLabel()) {
      label->Posicionar();
      label->RellenarPuntos();
    }
  }
}

void TKelDBEdit::ActualizarLabelCaptions() {
  const TField* field = GetField();
  QString caption = DataField();
  // Uses the display label, falling back to the field name; with no field at all, the DataField
  // name is used.
  if (field) caption = field->DisplayLabel().isEmpty() ? field->FieldName() : field->DisplayLabel();
  // Compared first because setting the value fires OnChange, which repositions every label.
  if (labelCaptions_.Values(kFieldName) != caption) labelCaptions_.SetValues(kFieldName, caption);
}

// ---- focus ----

bool TKelDBEdit::event(QEvent* event) {
  // The base class handles the event first, and these hooks run after it.
  const bool result = TEditButton::event(event);
  switch (event->type()) {
    case QEvent::FocusIn: Guarded([this] { FocusIn(); }); break;
    case QEvent::FocusOut: Guarded([this] { FocusOut(); }); break;
    case QEvent::Move: Guarded([this] { ActualizarLabels(); }); break;
    case QEvent::Show:
      // Only the first Show asks the main form, so the read-only answer is fetched once.
      if (!windowCreated_) {
        windowCreated_ = true;
        Guarded([this] { WindowCreated(); });
      }
      break;
    default: break;
  }
  return result;
}

void TKelDBEdit::WindowCreated() {
  qint64 answer = 0;
  // A negative answer marks the form read-only; DoEnter applies this on each entry.
  if (EnviarFormPrincipal(WM_SOLO_LECTURA, qint64(0), qint64(0), &answer)) soloLecturaForm_ = answer < 0;
}

// The field is read again, unless the edit holds a value that could not be written.
void TKelDBEdit::FocusIn() {
  if (!dataLink_->IsModified()) dataLink_->Reset();
}

void TKelDBEdit::FocusOut() {
  if (IsDestroying()) return;
  // Outside edit mode there is nothing to write, so the field's value is shown again.
  if (!dataLink_->Editing()) {
    dataLink_->Reset();
    return;
  }
  errorCampo_ = nullptr;
  try {
    // The error is kept and rethrown by DoExit, not raised inside the focus event.
    dataLink_->UpdateRecord();
  } catch (...) {
    errorCampo_ = std::current_exception();
  }
  // A value the field refused stays on screen until the error has been shown.
  if (!hasFocus() && !errorCampo_) dataLink_->Reset();
}

void TKelDBEdit::DoEnter() {
  TEditButton::DoEnter();
  // The accepted-code flag applies only to the visit during which the lookup accepted it.
  codigoAceptado_ = false;
  TField* field = GetField();
  if (!field) return;
  // -1 means the lookup answer is unknown, so CalcButtonVisible asks the main form again.
  respuestaOjear_ = -1;
  UpdateButton();
  TDataSet* dataSet = field->DataSet();
  // In a PProtegerNoNulo dataset, a non-null, non-key, writable field becomes read-only and greyed
  // while focused; DoExit undoes this only when protegidoNoNulo_ is set.
  if (dataSet && dataSet->property("PProtegerNoNulo").toBool() && !field->IsNull() && !IsPKField(field) &&
      !ReadOnly()) {
    SetReadOnly(true);
    protegidoNoNulo_ = true;
    SetColor(clInactiveBorder);
  } else {
    protegidoNoNulo_ = false;
  }
  // The form-wide read-only setting is applied on entry and is not undone in DoExit.
  if (soloLecturaForm_) SetReadOnly(true);
  update();
}

void TKelDBEdit::DoExit() {
  try {
    if (dataLink_->Active() && dataLink_->Editing()) {
      // std::exchange clears the stored error, so the same error is raised only once.
      if (errorCampo_) std::rethrow_exception(std::exchange(errorCampo_, nullptr));
      PostCampo();
    }
  } catch (...) {
    // On any failure the text is selected and the focus kept, then the exception propagates to the
    // caller.
    selectAll();
    setFocus(Qt::OtherFocusReason);
    throw;
  }
  if (protegidoNoNulo_) {
    protegidoNoNulo_ = false;
    SetColor(clWindow);
    SetReadOnly(false);
  }
  TEditButton::DoExit();
  // 0 keeps CalcButtonVisible from asking and hides the button until the next DoEnter resets it to
  // -1.
  respuestaOjear_ = 0;
  UpdateButton();
}

// ---- posting ----

void TKelDBEdit::PostCampo() {
  if (!dataLink_->Active()) return;
  TDataSet* dataSet = dataLink_->DataSet();
  // With DelayPost, posting waits while the focus moves to another control of the same form whose
  // DataSource shows the same dataset.
  if (dataSet->property("DelayPost").toBool()) {
    // The focus stays among the controls of the same record: no post yet.
    auto* form = qobject_cast<TForm*>(ObjectOf(Owner()));
    ControlCore* next = ControlOf(QApplication::focusWidget());
    if (form && next && FormOf(next->Widget()) == form) {
      const auto* source = qobject_cast<TDataSource*>(next->Widget()->property("DataSource").value<QObject*>());
      if (source && source->DataSet() == dataSet) return;
    }
  }
  // Only a dataset in an edit state has anything to post.
  if (!IsEditState(dataSet->State())) return;
  // A new record nothing was typed into waits: leaving one of its fields stores nothing.
  if (dataSet->State() == dsInsert && !dataSet->Modified() && !dataLink_->IsModified()) return;
  TField* field = GetField();
  // A code accepted is read again with its record, as one picked from its chooser is: what follows
  // it (a name the server gives) shows at once.
  if (field && !std::exchange(codigoAceptado_, false))
    SetPropIfPublished(dataSet, QStringLiteral("CampoCausante"), field->FieldName());
  // Read before Post, since Post changes the state.
  const bool nuevo = dataSet->State() == dsInsert;
  try {
    dataSet->Post();
  } catch (Exception& error) {
    const auto* ib = dynamic_cast<const EIBError*>(&error);
    // A key violation, recognised by its message or by SQL code -803, is reworded to name the
    // field and its value; the same exception is then rethrown.
    if (field && (error.Message() == QLatin1String("Key violation.") || (ib && ib->SQLCode() == -803))) {
      error.SetMessage(QStringLiteral("Clave no válida\rProbablemente ") + field->FieldName() + QStringLiteral(": ") +
                       field->AsString() + QStringLiteral(" ya exista"));
    }
    throw;
  }
  auto* form = qobject_cast<TKelFormBase*>(ObjectOf(Owner()));
  // Only a record that was inserted is noted on the owning form.
  if (nuevo && form) form->RegistroNuevo().Anotar(dataSet);
}

// ---- keys ----

void TKelDBEdit::KeyDown(int& key, TShiftState shift) {
  if (!Focused()) return;
  TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  // A snapshot of text length, selection start, selection length and caret for the navigation
  // rules.
  const TEstadoTexto texto{int(text().size()), SelStart(), SelLength(), cursorPosition()};
  // Navigation keys are handled entirely there and never reach the base class.
  if (TeclaDeControlDeDatos(
          this, dataSet, key, shift, texto, [this] { selectAll(); }, [this](int pos) { setCursorPosition(pos); }))
    return;
  TEditButton::KeyDown(key, shift);
  // Ctrl+V and Ctrl+X, plus Shift+Insert (paste) and Shift+Delete (cut).
  const bool cortaPega = ((shift & ssCtrl) && (key == 'V' || key == 'X')) ||
                         ((shift & ssShift) && (key == vk::Insert || key == vk::Delete));
  if (cortaPega) {
    // The key is swallowed when the field cannot change.
    if (!dataLink_->CanModify()) {
      key = 0;
      return;
    }
    if (key == 'V' || key == vk::Insert) {
      const TField* field = GetField();
      // Raises before the paste when the result would exceed MaxLength.
      ComprobarPegado(*this, MaxLength(), field ? field->DisplayName() : Name());
    }
    dataLink_->Edit();
    dataLink_->Modified();
  } else if (key == vk::Delete && !dataLink_->Edit()) {
    key = 0;
    ComprobarEscritura(GetField(), dataLink_->ReadOnly());
  }
}

void TKelDBEdit::KeyPress(QChar& key) {
  TEditButton::KeyPress(key);
  if (key.isNull()) return;
  TField* field = GetField();
  const ushort c = key.unicode();
  // Characters from 32 to 255 that the field rejects are dropped.
  if (c >= 32 && c <= 255 && field && !field->IsValidChar(key)) {
    key = QChar();
    return;
  }
  // Escape restores the field's value and selects it.
  if (c == 27) {
    dataLink_->Reset();
    selectAll();
    key = QChar();
    return;
  }
  // Enter is swallowed here; KeyDown already moved the focus.
  if (c == 13) {
    key = QChar();
    return;
  }
  // Backspace (8), Ctrl+V (22), Ctrl+X (24) and printable characters count as writing; Edit()
  // tries to enter edit mode.
  const bool escribe = c == 8 || c == 22 || c == 24 || (c >= 32 && c <= 255);
  const bool editando = escribe && dataLink_->Edit();
  // A space on empty or fully selected text, when the main form answered 2, opens the lookup with
  // value 1 instead of typing.
  if (key == u' ' && respuestaOjear_ == 2 && (text().isEmpty() || SelLength() == text().size())) {
    key = QChar();
    dataLink_->Reset();
    selectAll();
    EnviarOjear(this, 1);
    return;
  }
  if (escribe && !editando) {
    // Typing that would vanish says why.
    key = QChar();
    ComprobarEscritura(GetField(), dataLink_->ReadOnly());
    return;
  }
  // A printable character is checked once more against the field's kind.
  if (key.unicode() >= 32 && !UTF8KeyAccepted(key)) key = QChar();
}

// A typed character reaches the field only when the field can take it.
bool TKelDBEdit::UTF8KeyAccepted(QChar key) {
  const TField* field = GetField();
  // Any character from 128 up is tested as character 255.
  const QChar tested = key.unicode() < 128 ? key : QChar(255);
  // Calculated, lookup and autoincrement fields refuse typing; Edit() is tried last, so edit mode
  // starts only when the other tests pass.
  return field && !field->Calculated() && !field->Lookup() && field->DataType() != ftAutoInc &&
         field->IsValidChar(tested) && dataLink_->Edit();
}

// ---- lookup button ----

bool TKelDBEdit::CalcButtonVisible() {
  if (IsDesigning()) return true;
  // The main form is asked once per focus entry, and the answer is cached.
  if (respuestaOjear_ < 0) {
    qint64 answer = 0;
    if (EnviarFormPrincipal(WM_TIENE_OJEAR, this, qint64(0), &answer)) respuestaOjear_ = int(answer);
  }
  // Needs both a visible edit and a positive answer.
  return !isHidden() && respuestaOjear_ > 0;
}

void TKelDBEdit::DoButtonClick() {
  // An assigned OnButtonClick replaces opening the lookup.
  if (OnButtonClick)
    OnButtonClick(this);
  else
    EnviarOjear(this, 0);
}

bool TeclaDeControlDeDatos(ControlCore* control, TDataSet* dataSet, int& key, TShiftState shift,
                           const TEstadoTexto& texto, const std::function<void()>& seleccionarTodo,
                           const std::function<void(int)>& ponerCursor) {
  // The whole text counts as selected when the selection length equals the length. Empty text with
  // no selection therefore gives 0 == 0, so the arrow keys move the focus.
  const bool todo = texto.selLength == texto.longitud;
  switch (key) {
    case vk::Prior:
    case vk::Next: {
      const bool next = key == vk::Next;
      // Ctrl+PgUp or Ctrl+PgDn switches the page of the page control that is the grandparent; the
      // key is consumed even when there is none.
      if (shift & ssCtrl) {
        QWidget* parent = control->Widget()->parentWidget();
        if (auto* pages = qobject_cast<TPageControl*>(parent ? parent->parentWidget() : nullptr))
          pages->SelectNextPage(next);
        return true;
      }
      // A published OnSiguiente or OnAnterior event on the dataset replaces moving the record.
      if (TNotifyEvent event = EventoDelDataSet(dataSet, next ? "OnSiguiente" : "OnAnterior")) {
        event(dataSet);
        return true;
      }
      if (dataSet) next ? dataSet->Next() : dataSet->Prior();
      seleccionarTodo();
      control->SetFocus();
      return true;
    }
    case vk::Down:
      key = 0;
      MoverFocoAbajo(control);
      return true;
    case vk::Up:
      key = 0;
      MoverFocoArriba(control);
      return true;
    case vk::Escape:
      // Escape cancels a pending edit; otherwise it closes the owning form.
      if (dataSet && IsEditState(dataSet->State()))
        dataSet->Cancel();
      else if (auto* form = qobject_cast<TForm*>(ObjectOf(dynamic_cast<ComponentCore*>(control)->Owner())))
        form->Close();
      return true;
    case vk::Return:
      key = 0;
      MoverFocoSiguiente(control);
      return true;
    case vk::Right:
      // Right moves the focus only when all is selected or the caret is at the end; the key is
      // always consumed.
      if (todo || texto.cursor >= texto.longitud) MoverFocoDerecha(control);
      return true;
    case vk::Left:
      // Left moves the focus only when all is selected or the selection starts at 0.
      if (todo || texto.selStart == 0) MoverFocoIzquierda(control);
      return true;
    // F3 is consumed with no action here.
    case vk::F1 + 2:  // F3: the form's
      return true;
    case vk::F1 + 1:  // F2
      // F2 first moves the caret to the end; pressed again at the end, it selects everything.
      if (texto.cursor < texto.longitud)
        ponerCursor(texto.longitud);
      else
        seleccionarTodo();
      return true;
    default: return false;
  }
}

// ---- label ---------------------------------------------------------------------------------

TKelLabel::TKelLabel(ComponentCore* owner, QWidget* parent) : TLabel(owner, parent) {
  // The size is fixed by hand; at design time a new label is 120x20.
  SetAutoSize(false);
  if (IsDesigning()) SetBounds(Left(), Top(), 120, 20);
}

TKelLabel::~TKelLabel() {
  // Leaves the edit's list unless the edit itself is being destroyed.
  if (edit_ && !edit_->IsDestroying()) {
    const int index = edit_->KelLabels().IndexOf(this);
    if (index >= 0) edit_->KelLabels().Delete(index);
  }
}

void TKelLabel::SetKelDBEdit(TKelDBEdit* edit) {
  // While loading, only the reference is stored; Loaded registers the label later.
  if (IsLoading()) {
    edit_ = edit;
    return;
  }
  // Moving to another edit removes this label from the old edit's list.
  if (edit_ && edit_ != edit) {
    const int index = edit_->KelLabels().IndexOf(this);
    if (index >= 0) edit_->KelLabels().Delete(index);
  }
  edit_ = edit;
  if (!edit) return;
  if (edit->KelLabels().IndexOf(this) < 0) edit->KelLabels().Add()->SetKelLabel(this);
  // A label with the same parent is treated as its own label and gets the standard geometry.
  if (edit->parentWidget() == parentWidget()) {
    esLabelMio_ = true;
    Geometria();
  }
  Posicionar();
  RellenarPuntos();
}

// The standard label: 123 px left of the edit, 6 px lower, 120 wide, the edit's font size.
void TKelLabel::Geometria() {
  // posicionando_ stops TomarOffsets from taking these changes as a move made by hand.
  posicionando_ = true;
  offsetX_ = -123;
  offsetY_ = 6;
  // Height is the edit's minus 6, but only when the edit is taller than 6; width is 123 - 3 = 120.
  if (edit_->Height() > 6) SetHeight(edit_->Height() - 6);
  SetWidth(-offsetX_ - 3);
  TFont font = Font();
  font.SetSize(edit_->Font().Size());
  SetFont(font);
  posicionando_ = false;
}

void TKelLabel::SetOffsetX(int offset) {
  offsetX_ = offset;
  Posicionar();
}

void TKelLabel::SetOffsetY(int offset) {
  offsetY_ = offset;
  Posicionar();
}

void TKelLabel::SetDBEditCaption(const QString& key) {
  dbEditCaption_ = key;
  RellenarPuntos();
}

void TKelLabel::SetEsLabelMio(bool on) {
  esLabelMio_ = on;
  if (on && !IsLoading() && edit_) {
    Geometria();
    Posicionar();
  }
  RellenarPuntos();
}

void TKelLabel::Posicionar() {
  if (!edit_ || edit_->parentWidget() != parentWidget()) return;
  const QPoint place(edit_->Left() + offsetX_, edit_->Top() + offsetY_);
  // An unchanged place returns early, so no move event is raised.
  if (place == QPoint(Left(), Top())) return;
  posicionando_ = true;
  SetBounds(place.x(), place.y(), Width(), Height());
  posicionando_ = false;
}

void TKelLabel::RellenarPuntos() {
  if (!edit_ || dbEditCaption_.isEmpty()) return;
  // A literal "\n" in the caption becomes a line break.
  QString caption =
      edit_->LabelCaptions().Values(dbEditCaption_).replace(QStringLiteral("\\n"), QStringLiteral("\r\n"));
  // For example, "Cliente" gets kPuntos appended, while "Cód." gets two blanks and then kPuntos.
  if (esLabelMio_ && !caption.isEmpty()) caption += caption.endsWith(u'.') ? kBlancos + kPuntos : kPuntos;
  // At design time an empty caption shows the label's name.
  if (caption.isEmpty() && IsDesigning()) caption = Name();
  if (Caption() != caption) SetCaption(caption);
}

QString TKelLabel::TextoSinPuntos() const {
  QString texto = Caption();
  // Reverses RellenarPuntos: it removes the leader, then the two blanks when a full stop precedes
  // them.
  if (!texto.endsWith(kPuntos)) return texto;
  texto.chop(kPuntos.size());
  if (texto.endsWith(u'.' + kBlancos)) texto.chop(kBlancos.size());
  return texto;
}

int TKelLabel::AnchoTexto() const {
  int ancho = 0;
  // The widest trimmed line is used; trimming also drops the \r left by splitting CRLF on \n.
  for (const QString& linea : TextoSinPuntos().split(QLatin1Char('\n')))
    ancho = std::max(ancho, fontMetrics().horizontalAdvance(linea.trimmed()));
  return ancho + 2 * margin();
}

void TKelLabel::Loaded() {
  TLabel::Loaded();
  // Completes the registration that SetKelDBEdit skipped during loading.
  if (edit_ && edit_->KelLabels().IndexOf(this) < 0) edit_->KelLabels().Add()->SetKelLabel(this);
}

// A label moved by hand keeps its new place relative to the edit.
void TKelLabel::TomarOffsets() {
  // Ignores positioning done by this code, changes while loading, and labels with no edit.
  if (posicionando_ || !edit_ || IsLoading()) return;
  offsetX_ = Left() - edit_->Left();
  offsetY_ = Top() - edit_->Top();
}

void TKelLabel::Resize() {
  TomarOffsets();
  TLabel::Resize();
}

bool TKelLabel::event(QEvent* event) {
  const bool result = TLabel::event(event);
  if (event->type() == QEvent::Move) Guarded([this] { TomarOffsets(); });
  return result;
}

// ---- routines ------------------------------------------------------------------------------

int LeftDeColumna(int Columna, int Left) { return Columna >= 0 ? 137 * Columna + 129 : Left; }

TKelLabel* CrearLabelPropio(ComponentCore* Owner, TKelDBEdit* Edit) {
  constexpr int kAncho = 120, kSeparacion = 3, kBajada = 6;
  auto* label = new TKelLabel(Owner, Edit->parentWidget());
  label->SetWidth(kAncho);
  label->SetOffsetX(-kAncho - kSeparacion);
  label->SetOffsetY(kBajada);
  // At least 1 px high, even for an edit 6 px high or less.
  label->SetHeight(std::max(1, Edit->Height() - kBajada));
  label->SetEsLabelMio(true);
  // SetEsLabelMio runs before the edit is set, so its Geometria is skipped; SetKelDBEdit then
  // applies it when the parents match.
  label->SetKelDBEdit(Edit);
  label->SetDBEditCaption(QStringLiteral("FieldName"));
  return label;
}

void EditarCampoEnCuadroTexto(TKelDBEdit* Edit) {
  TField* field = Edit ? Edit->GetField() : nullptr;
  // Only text and blob fields can be edited in the box.
  if (!field || !(EsCampoTexto(field) || field->IsBlob())) return;
  const QPoint origin = Edit->mapToGlobal(QPoint(0, 0));
  const bool texto = EsCampoTexto(field);
  QString text = texto ? Edit->text() : field->AsString();
  int selStart = texto ? Edit->cursorPosition() : 0;
  const QString before = text;
  // A cancelled dialog or unchanged text changes nothing.
  if (MostrarCuadroTexto(origin.x(), origin.y(), text, texto ? field->Size() : 0, selStart, Edit->ReadOnly()) != mrOk ||
      text == before)
    return;
  TDataSet* dataSet = field->DataSet();
  // The dataset is put into edit mode before writing.
  if (!IsEditState(dataSet->State())) dataSet->Edit();
  // Text goes through the edit and the modified link, so the normal write-back stores it; blobs
  // are assigned directly.
  if (texto) {
    Edit->setText(text);
    Edit->setCursorPosition(selStart);
    Edit->DataLink()->Modified();
    return;
  }
  AsignarTextoLargo(field, text);
}

void ComprobarEscritura(TField* Campo, bool ControlSoloLectura) {
  TDataSet* dataSet = Campo ? Campo->DataSet() : nullptr;
  if (!dataSet || !dataSet->Active()) return;
  // The dataset's own refusal of a change.
  if (!IsEditState(dataSet->State()) && !dataSet->CanModify()) dataSet->Edit();
  const QString campo = Campo->DisplayName();
  // Messages are checked in order: protection without a condition, protection with a condition,
  // then plain read-only.
  if (Campo->ReadOnly()) {
    const TCampo* entrada = GetCampoOfField(Campo);
    if (entrada && entrada->ProtegerEscritura() && entrada->CondProteger().isEmpty())
      throw Exception(QStringLiteral("No tiene permiso para modificar el campo '%1'.").arg(campo));
    if (entrada && entrada->ProtegerEscritura())
      throw Exception(QStringLiteral("No tiene permiso para modificar el campo '%1' en este registro.").arg(campo));
    throw Exception(QStringLiteral("El campo '%1' es de solo lectura.").arg(campo));
  }
  // A writable field in a read-only control gets its own message.
  if (ControlSoloLectura)
    throw Exception(QStringLiteral("En esta ventana no se puede modificar el campo '%1'.").arg(campo));
}

void ComprobarPegado(const QLineEdit& Edit, int Limite, const QString& Nombre) {
  // A limit of 0 or less means no check.
  if (Limite <= 0) return;
  QString pegado = Clipboard().AsText();
  while (pegado.endsWith(u'\n') || pegado.endsWith(u'\r')) pegado.chop(1);
  // The paste replaces the selection. For example, a text of 8 with 3 selected and 6 pasted gives
  // 11, which raises when the limit is 10.
  const int longitud = int(Edit.text().size()) - int(Edit.selectedText().size()) + int(pegado.size());
  if (longitud <= Limite) return;
  throw Exception(QString::fromUtf8("El texto pegado no cabe en %1: admite como mucho %2 caracteres y quedaría con "
                                    "%3. Acórtelo antes de pegarlo.")
                      .arg(Nombre)
                      .arg(Limite)
                      .arg(longitud));
}

bool EsCampoTexto(const TField* Field) {
  switch (Field->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar: return true;
    default: return false;
  }
}

void AsignarTextoLargo(TField* Field, const QString& Texto) {
  // Empty text makes the field null rather than an empty string.
  if (Texto.isEmpty())
    Field->Clear();
  else
    Field->SetAsString(Texto);
  // Both flags are set so the record counts as changed.
  Field->SetModified(true);
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(Field->DataSet())) ib->RecordModified(true);
}

}  // namespace ov
