/*
 * Maps Qt's key numbers to the toolkit's key codes and back, builds shortcuts from a key code and
 * modifier bits, converts shortcuts to and from their text, and runs the application's key filter.
 * Letters and digits keep the same numbers on both sides, F keys are offsets from F1, and the rest
 * come from the two tables; namedKeys also gives the names that ShortCutToText writes and
 * TextToShortCut reads. FilterKeyPress lets the focused form preview each key and re-sends a
 * changed key as a new event, marked in resent so that the filter lets it through.
 */
#include "platform/gui/keyboard.h"

#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>

namespace ov {

namespace {

struct KeyName {
  int code;
  int qtKey;
  const char* name;
};

// The named keys beside letters, digits and F1-F12.
const KeyName namedKeys[] = {
    {vk::Back, Qt::Key_Backspace, "BkSp"}, {vk::Tab, Qt::Key_Tab, "Tab"},       {vk::Return, Qt::Key_Return, "Enter"},
    {vk::Escape, Qt::Key_Escape, "Esc"},   {vk::Space, Qt::Key_Space, "Space"}, {vk::Prior, Qt::Key_PageUp, "PgUp"},
    {vk::Next, Qt::Key_PageDown, "PgDn"},  {vk::End, Qt::Key_End, "End"},       {vk::Home, Qt::Key_Home, "Home"},
    {vk::Left, Qt::Key_Left, "Left"},      {vk::Up, Qt::Key_Up, "Up"},          {vk::Right, Qt::Key_Right, "Right"},
    {vk::Down, Qt::Key_Down, "Down"},      {vk::Insert, Qt::Key_Insert, "Ins"}, {vk::Delete, Qt::Key_Delete, "Del"},
};

// Keys without a name in shortcut texts.
const int unnamedKeys[][2] = {
    {vk::Return, Qt::Key_Enter},    {vk::Tab, Qt::Key_Backtab},    {vk::Shift, Qt::Key_Shift},
    {vk::Control, Qt::Key_Control}, {vk::Menu, Qt::Key_Alt},       {vk::Pause, Qt::Key_Pause},
    {vk::Add, Qt::Key_Plus},        {vk::Subtract, Qt::Key_Minus}, {vk::Multiply, Qt::Key_Asterisk},
    {vk::Divide, Qt::Key_Slash},
};

}  // namespace

int KeyCodeOf(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return qtKey;  // 65-90 on both sides
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return qtKey;  // 48-57
  // Offsets reach F24: Key_F13 gives vk::F1 + 12 = 124, although only F1-F12 have names in
  // shortcut texts.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vk::F1 + (qtKey - Qt::Key_F1);
  for (const KeyName& k : namedKeys)
    if (k.qtKey == qtKey) return k.code;
  for (const auto& k : unnamedKeys)
    if (k[1] == qtKey) return k[0];
  return 0;
}

int QtKeyOf(int keyCode) {
  if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) return keyCode;
  // For 13 namedKeys answers Key_Return and for vk::Tab it answers Key_Tab, so the unnamed
  // Key_Enter and Key_Backtab are never produced; unnamedKeys only answers codes namedKeys lacks,
  // such as vk::Shift.
  if (keyCode >= vk::F1 && keyCode < vk::F1 + 24) return Qt::Key_F1 + (keyCode - vk::F1);
  for (const KeyName& k : namedKeys)
    if (k.code == keyCode) return k.qtKey;
  for (const auto& k : unnamedKeys)
    if (k[0] == keyCode) return k[1];
  return 0;
}

int KeyCodeOf(const QKeyEvent& event) { return KeyCodeOf(event.key()); }

TShiftState ShiftStateOfModifiers(int modifiers) {
  // Only Shift, Ctrl and Alt are carried; any other modifier is dropped.
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  return shift;
}

TShiftState ShiftStateOf(const QKeyEvent& event) { return ShiftStateOfModifiers(int(event.modifiers())); }

int QtModifiersOf(TShiftState shift) {
  int modifiers = 0;
  if (shift & ssShift) modifiers |= Qt::ShiftModifier;
  if (shift & ssCtrl) modifiers |= Qt::ControlModifier;
  if (shift & ssAlt) modifiers |= Qt::AltModifier;
  return modifiers;
}

TShortCut ShortCut(int keyCode, TShiftState shift) {
  // No key gives no shortcut, whatever the modifiers: ShortCut(0, ssCtrl) is 0.
  if (keyCode == 0) return 0;
  // Only the low byte of the code is kept; F7 (118) with ssShift | ssCtrl gives 0x76 | 0x2000 |
  // 0x4000 = 0x6076.
  TShortCut result = keyCode & 0xFF;
  if (shift & ssShift) result |= scShift;
  if (shift & ssCtrl) result |= scCtrl;
  if (shift & ssAlt) result |= scAlt;
  return result;
}

TShortCut ShortCutOf(const QKeyEvent& event) { return ShortCut(KeyCodeOf(event), ShiftStateOf(event)); }

namespace {

QString KeyNameOf(int code) {
  if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return QString(QChar(code));
  if (code >= vk::F1 && code <= vk::F12) return QStringLiteral("F%1").arg(code - vk::F1 + 1);
  for (const KeyName& k : namedKeys)
    if (k.code == code) return QString::fromLatin1(k.name);
  return QString();
}

const QHash<QString, int>& KeyCodesByName() {
  // Built once, on first use: each code from 0 to 255 that KeyNameOf names, under its upper-case
  // name, so "BKSP" maps to 8 and "F7" to 118.
  static const QHash<QString, int> codes = [] {
    QHash<QString, int> map;
    for (int code = 0; code < 256; ++code) {
      const QString name = KeyNameOf(code);
      if (!name.isEmpty()) map.insert(name.toUpper(), code);
    }
    return map;
  }();
  return codes;
}

// The modifier parts in the order of the text.
const struct {
  TShortCut flag;
  const char* name;
} modifierNames[] = {{scShift, "Shift"}, {scCtrl, "Ctrl"}, {scAlt, "Alt"}};

}  // namespace

QString ShortCutToText(TShortCut shortCut) {
  const QString key = KeyNameOf(shortCut & 0xFF);
  // A key without a name, such as vk::Shift, gives empty text whatever its modifiers.
  if (key.isEmpty()) return QString();
  QString text;
  // The modifiers follow the table's order, not the caller's: 0x6076 gives "Shift+Ctrl+F7".
  for (const auto& m : modifierNames)
    if (shortCut & m.flag) text += QLatin1String(m.name) + QLatin1Char('+');
  return text + key;
}

TShortCut TextToShortCut(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('+'));
  TShortCut modifiers = 0;
  int key = 0;
  for (const QString& raw : parts) {
    const QString part = raw.trimmed();
    bool isModifier = false;
    // A part matches a modifier name in any letter case; a repeated modifier just sets its bit
    // again.
    for (const auto& m : modifierNames)
      if (part.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
        modifiers |= m.flag;
        isModifier = true;
      }
    if (isModifier) continue;
    if (key != 0) return 0;  // two keys
    // An unknown name, or an empty part as in "Ctrl+", makes the whole text give 0.
    key = KeyCodesByName().value(part.toUpper(), 0);
    if (key == 0) return 0;
  }
  // Modifiers without a key, as in "Ctrl", give 0.
  return key == 0 ? 0 : key | modifiers;
}

QString ShortCutToQtText(TShortCut shortCut) {
  // The modifier bits go through a shift state into Qt's modifiers; a key with no Qt key gives
  // empty text.
  const int qtKey = QtKeyOf(shortCut & 0xFF);
  if (qtKey == 0) return QString();
  TShiftState shift = 0;
  if (shortCut & scShift) shift |= ssShift;
  if (shortCut & scCtrl) shift |= ssCtrl;
  if (shortCut & scAlt) shift |= ssAlt;
  return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(QtModifiersOf(shift)), Qt::Key(qtKey)))
      .toString(QKeySequence::PortableText);
}

// ---- the key filter -------------------------------------------------------------------------

namespace {

// The event that a changed key re-sends: it skips the preview.
const QEvent* resent = nullptr;

// The text a key types when the preview changed it (letters and digits only).
QString TextOfKey(int key, Qt::KeyboardModifiers modifiers) {
  // Only letters and digits get text; any other key the preview changed carries empty text.
  if (!((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))) return QString();
  const QChar c(key);
  // Shift picks the upper case: 'A' without Shift types "a".
  return QString(modifiers & Qt::ShiftModifier ? c : c.toLower());
}

// Alt held without Ctrl (Ctrl+Alt is AltGr on some keyboards) with a character: a chord that
// no menu took, which types nothing.
bool AltChord(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  const QString text = event.text();
  // Ctrl together with Alt is let through, since on some keyboards it is AltGr typing a character.
  return (modifiers & Qt::AltModifier) && !(modifiers & Qt::ControlModifier) && !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace

bool FilterKeyPress(QObject* receiver, QEvent* event) {
  // The filter's own re-sent event passes untouched.
  if (event == resent) return false;
  QWidget* focus = QApplication::focusWidget();
  auto* widget = qobject_cast<QWidget*>(receiver);
  // First delivery only: the focus widget, or the window when nothing has the focus.
  if (!widget || (focus ? widget != focus : !widget->isWindow())) return false;
  TForm* form = FormOf(widget);
  if (!form) return false;
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  const int code = KeyCodeOf(*keyEvent);
  // The tab chain is rebuilt before the Tab is delivered, so that the focus moves along the
  // current order.
  if (code == vk::Tab) form->RebuildTabChain();
  // Without key preview, or for a key with no code, the only key consumed is an Alt chord.
  if (!form->KeyPreview() || code == 0) return AltChord(*keyEvent);
  int key = code;
  // raised is cleared only when PreviewKeyDown returns; a handler that throws consumes the key,
  // and Guard posts its report.
  bool raised = true;
  Guard(form, [&] {
    form->PreviewKeyDown(key, ShiftStateOf(*keyEvent));
    raised = false;
  });
  if (raised || key == 0) return true;
  // An unchanged key goes on to Qt as it came, unless it is an Alt chord.
  if (key == code) return AltChord(*keyEvent);
  // The changed key goes to the same widget (Enter turned into Tab moves along the TabOrder).
  if (key == vk::Tab) form->RebuildTabChain();
  const Qt::KeyboardModifiers modifiers = keyEvent->modifiers();
  // The new event keeps the original modifiers; Enter turned into Tab sends Key_Tab with empty
  // text.
  QKeyEvent changed(QEvent::KeyPress, QtKeyOf(key), modifiers, TextOfKey(key, modifiers));
  // The previous mark is kept and restored, so that a re-send nested inside this one leaves the
  // outer mark in place.
  const QEvent* previous = resent;
  resent = &changed;
  QApplication::sendEvent(widget, &changed);
  resent = previous;
  // The original event is consumed, since its replacement has already been delivered.
  return true;
}

}  // namespace ov
