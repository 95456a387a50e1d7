/*
 * Keeps a speed button beside a data memo, parented to the memo's own parent widget so that it
 * sits outside the memo, and updates its place, visibility and enabled state from the memo's
 * events. Whether the button shows depends on an answer asked of the main form once per focus and
 * cached in respuestaOjear_: -1 means not asked yet, and FocusOut sets 0. The platform memo's
 * read-only state is the ReadOnly and DirectInput flags combined, applied again after each
 * data-link change. The keys go first to the framework's data keys, and a space can become a
 * lookup request.
 */
#include "framework/keldbmemo.h"

#include "framework/keldbedit.h"
#include "framework/unitkelformbase.h"
#include "platform/classregistry.h"
#include "platform/gui/stdctrls.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTextCursor>

namespace ov {

namespace {
// Registers the OnButtonClick event name once, at static initialisation, through the immediately
// called lambda.
const bool registrado = [] {
  RegisterEvent("OnButtonClick", &TKelDBMemo::OnButtonClick);
  return true;
}();
}  // namespace

TKelDBMemo::TKelDBMemo(ComponentCore* owner, QWidget* parent) : TDBMemo(owner, parent) {
  // The button's parent is the memo's parent, not the memo, so it can sit beside the memo; the
  // width of 23 and the memo's height are only a start, since ColocarBoton moves it.
  auto* button = new TSpeedButton(this, parent);
  button->SetCaption(QStringLiteral("..."));
  button->SetBounds(0, 0, 23, Height());
  button->OnClick = [this](QObject*) { PulsarBoton(); };
  button_ = button;
  // The platform memo follows the editing state; the memo's own flags come on top.
  for (TNotifyEvent* event : {&link_.OnDataChange, &link_.OnEditingChange, &link_.OnActiveChange}) {
    *event = [this, base = *event](QObject* sender) {
      base(sender);
      // This can only force read-only on. When neither flag asks for it, the state that base just
      // set from the data link stays.
      if (readOnly_ || !directInput_) setReadOnly(true);
    };
  }
  ActualizarBotonVisible();
}

// The button is deleted here because the memo is not its Qt parent. If the button is already gone,
// the QPointer makes Button() null and deleting null does nothing.
TKelDBMemo::~TKelDBMemo() { delete Button(); }

TSpeedButton* TKelDBMemo::Button() const { return qobject_cast<TSpeedButton*>(button_.data()); }

void TKelDBMemo::SetButtonOnlyWhenFocused(bool on) {
  buttonOnlyWhenFocused_ = on;
  ActualizarBotonVisible();
}

void TKelDBMemo::SetDirectInput(bool on) {
  directInput_ = on;
  AplicarSoloLectura();
}

void TKelDBMemo::SetReadOnly(bool on) {
  readOnly_ = on;
  // The enabled state is computed after readOnly_ changes, because CalcularBotonHabilitado reads
  // it.
  if (TSpeedButton* button = Button()) button->SetEnabled(CalcularBotonHabilitado());
  AplicarSoloLectura();
}

// With DirectInput false and ReadOnly false, the memo refuses typing while the button stays
// enabled.
void TKelDBMemo::AplicarSoloLectura() { TMemo::SetReadOnly(readOnly_ || !directInput_); }

bool TKelDBMemo::Flat() const { return Button() && Button()->Flat(); }

void TKelDBMemo::SetFlat(bool on) {
  if (TSpeedButton* button = Button()) button->SetFlat(on);
}

int TKelDBMemo::ButtonWidth() const { return Button() ? Button()->Width() : 0; }

void TKelDBMemo::SetButtonWidth(int width) {
  if (TSpeedButton* button = Button()) button->SetWidth(width);
  ColocarBoton();
}

QString TKelDBMemo::ButtonHint() const { return Button() ? Button()->Hint() : QString(); }

void TKelDBMemo::SetButtonHint(const QString& hint) {
  if (TSpeedButton* button = Button()) button->SetHint(hint);
}

void TKelDBMemo::SetGlyph(const TPicture& glyph) {
  glyph_ = glyph;
  MostrarGlyph();
}

void TKelDBMemo::SetGlyphImagen(const QImage& imagen) {
  TPicture glyph;
  glyph.SetImage(imagen);
  SetGlyph(glyph);
}

void TKelDBMemo::SetNumGlyphs(int value) {
  // Held at 1 or more, so that the division in MostrarGlyph never divides by zero.
  numGlyphs_ = std::max(1, value);
  MostrarGlyph();
}

void TKelDBMemo::MostrarGlyph() {
  TSpeedButton* button = Button();
  if (!button) return;
  TPicture primero;
  // Takes only the leftmost state: a picture 64 wide with 4 glyphs gives a 16-wide slice at full
  // height. An empty glyph leaves the picture empty.
  if (!glyph_.Empty()) primero.SetImage(glyph_.Image().copy(0, 0, glyph_.Width() / numGlyphs_, glyph_.Height()));
  button->SetGlyph(primero);
}

bool TKelDBMemo::CalcularBotonVisible() {
  // A negative value means the form has not been asked. If the send fails, the value stays -1 and
  // the form is asked again on the next call.
  if (respuestaOjear_ < 0) {
    qint64 answer = 0;
    if (EnviarFormPrincipal(WM_TIENE_OJEAR, this, qint64(0), &answer)) respuestaOjear_ = int(answer);
  }
  // At design time the button always shows.
  if (IsDesigning()) return true;
  // Only a positive answer from the form shows the button.
  return !isHidden() && (hasFocus() || !buttonOnlyWhenFocused_) && respuestaOjear_ > 0;
}

bool TKelDBMemo::CalcularBotonHabilitado() { return !readOnly_ && isEnabled(); }

void TKelDBMemo::ColocarBoton() {
  TSpeedButton* button = Button();
  if (!button) return;
  // Reparenting follows the memo to a new parent; ParentChange events lead here through
  // ActualizarBotonVisible.
  if (button->parentWidget() != parentWidget()) button->setParent(parentWidget());
  const int width = button->Width();
  // Example: a memo at x 100 and 200 wide with a 23-wide button gives left 300, or 77 when reading
  // right to left.
  const int left = layoutDirection() == Qt::RightToLeft ? x() - width : x() + this->width();
  button->SetBounds(left, y(), width, height());
}

void TKelDBMemo::ActualizarBotonVisible() {
  TSpeedButton* button = Button();
  if (!button) return;
  ColocarBoton();
  const bool visible = CalcularBotonVisible();
  // A memo with no parent widget keeps the button hidden.
  button->setVisible(visible && parentWidget());
  button->SetEnabled(CalcularBotonHabilitado());
  // Raising it keeps sibling widgets from covering the button.
  if (visible) button->raise();
}

void TKelDBMemo::PulsarBoton() {
  // When read-only, the button does nothing; otherwise an assigned OnButtonClick takes the place
  // of EnviarOjear.
  if (readOnly_) return;
  if (OnButtonClick)
    OnButtonClick(this);
  else
    EnviarOjear(this, 0);
}

void TKelDBMemo::Loaded() {
  TDBMemo::Loaded();
  ActualizarBotonVisible();
}

bool TKelDBMemo::event(QEvent* event) {
  const QEvent::Type type = event->type();
  // Cleared before the base handles focus-in, so that the ActualizarBotonVisible below asks the
  // form again.
  if (type == QEvent::FocusIn) respuestaOjear_ = -1;
  // A selection dragged out of the memo scrolls it at each tick of its timer until the memo sees
  // the button released; a release that went to a box shown meanwhile ends the drag here.
  if (type == QEvent::Timer && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
    const QPoint global = QCursor::pos();
    // The release is made at the cursor's current place, mapped into the viewport, with no buttons
    // still held.
    QMouseEvent soltar(QEvent::MouseButtonRelease, viewport()->mapFromGlobal(global), global, Qt::LeftButton,
                       Qt::NoButton, QGuiApplication::keyboardModifiers());
    mouseReleaseEvent(&soltar);
  }
  // The reactions below run after the base has handled the event, so they see its resulting state.
  const bool result = TDBMemo::event(event);
  Guarded([&] {
    switch (type) {
      case QEvent::FocusIn:
        ActualizarBotonVisible();
        // The form's read-only answer is applied again at each focus-in.
        if (soloLecturaForm_) SetReadOnly(true);
        break;
      case QEvent::FocusOut:
        // Zero rather than -1: CalcularBotonVisible does not ask again and returns false until the
        // next focus-in.
        respuestaOjear_ = 0;
        ActualizarBotonVisible();
        break;
      case QEvent::Show:
        // The form is asked only on the first show; an answer below zero marks the form as
        // read-only.
        if (!windowCreated_) {
          windowCreated_ = true;
          qint64 answer = 0;
          if (EnviarFormPrincipal(WM_SOLO_LECTURA, qint64(0), qint64(0), &answer)) soloLecturaForm_ = answer < 0;
        }
        ActualizarBotonVisible();
        break;
      case QEvent::Hide:
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::ParentChange:
      case QEvent::EnabledChange:
      case QEvent::LayoutDirectionChange: ActualizarBotonVisible(); break;
      default: break;
    }
  });
  return result;
}

void TKelDBMemo::KeyDown(int& key, TShiftState shift) {
  // Only a focused memo that is bound to a field handles these keys.
  if (!hasFocus() || !Field()) return;
  const QTextCursor cursor = textCursor();
  // Gives the text length, the selection's start and length, and the caret position.
  const TEstadoTexto texto{int(Text().size()), cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                           cursor.position()};
  // When TeclaDeControlDeDatos takes the key, the base never sees it; the two callbacks let it
  // select all or move the caret.
  if (TeclaDeControlDeDatos(
          this, Field()->DataSet(), key, shift, texto, [this] { selectAll(); },
          [this](int pos) {
            QTextCursor c = textCursor();
            c.setPosition(pos);
            setTextCursor(c);
          }))
    return;
  TDBMemo::KeyDown(key, shift);
  // Delete and Shift+Insert put the record in edit mode once the base has handled the key.
  if (key == vk::Delete || (key == vk::Insert && (shift & ssShift))) link_.Edit();
}

void TKelDBMemo::KeyPress(QChar& key) {
  TDBMemo::KeyPress(key);
  // A space acts only when the form's answer was 2.
  if (key != u' ' || respuestaOjear_ != 2) return;
  // The memo must be empty or have all its text selected: text "abc" with "abc" selected goes on,
  // while "ab" selected returns.
  if (!Text().isEmpty() && SelText().size() != Text().size()) return;
  // The key is cleared so the space is not typed.
  key = QChar();
  selectAll();
  EnviarOjear(this, 1);
}

}  // namespace ov
