// Key codes, shift states and shortcuts as the toolkit knows them, mapped to Qt's keys; the
// application key filter that gives a form's key preview the first look at every key.
#pragma once

#include <QString>

class QKeyEvent;
class QObject;
class QEvent;

namespace ov {

// Shift state: keys and mouse buttons held.
enum TShiftStateFlag : unsigned {
  ssShift = 0x01,
  ssAlt = 0x02,
  ssCtrl = 0x04,
  ssLeft = 0x08,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40,
};
using TShiftState = unsigned;  // an or-combination of TShiftStateFlag

// The toolkit's key codes.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Pause = 19, Escape = 27, Space = 32,
              Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45,
              Delete = 46, F1 = 112, F12 = 123, Add = 107, Subtract = 109, Multiply = 106, Divide = 111;
}

// Qt key -> key code (0 when the key has none); Key_Enter and Key_Return are both 13.
int KeyCodeOf(int qtKey);
// Key code -> Qt key (0 when none).
int QtKeyOf(int keyCode);
// The key code and shift state of a key event (Shift, Ctrl and Alt only).
int KeyCodeOf(const QKeyEvent& event);
TShiftState ShiftStateOf(const QKeyEvent& event);
// Shift state -> Qt's modifiers, and back.
int QtModifiersOf(TShiftState shift);
TShiftState ShiftStateOfModifiers(int modifiers);

// A key code with Shift 0x2000, Ctrl 0x4000 and Alt 0x8000.
using TShortCut = int;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

TShortCut ShortCut(int keyCode, TShiftState shift);
TShortCut ShortCutOf(const QKeyEvent& event);
// "Shift+Ctrl+F7": Shift, Ctrl and Alt in that order, then the key name; empty for 0.
QString ShortCutToText(TShortCut shortCut);
// Any order and letter case of the parts; unknown text gives 0.
TShortCut TextToShortCut(const QString& text);
// The Qt key sequence of a shortcut, as a portable string for QKeySequence ("Ctrl+Shift+F7").
QString ShortCutToQtText(TShortCut shortCut);

// The key filter of the application: on the first delivery of a key press (to the focus
// widget, or to the window when nothing has the focus) the form's key preview runs; a key set
// to 0 is consumed, a changed key goes on to the same widget as a new event. Answers whether
// the event was consumed.
bool FilterKeyPress(QObject* receiver, QEvent* event);

}  // namespace ov
