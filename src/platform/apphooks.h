// Application hooks: what the lower layers need from the application and its windows (busy
// cursor, exception handler, dialogs, Ctrl key, active form and control, pending events, title).
// Each hook has a harmless headless default; the GUI layer installs the real ones in AppHooks().
// Lower layers call these routines, never Qt Widgets.
#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace ov {

// Cursor identifiers (negative: the system's shapes).
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crSQLWait = -17;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
  mbYes = 0x001,
  mbNo = 0x002,
  mbOK = 0x004,
  mbCancel = 0x008,
  mbAbort = 0x010,
  mbRetry = 0x020,
  mbIgnore = 0x040,
  mbAll = 0x080,
  mbNoToAll = 0x100,
  mbYesToAll = 0x200,
  mbHelp = 0x400,
  mbClose = 0x800,
};
using TMsgDlgButtons = unsigned;  // an or-combination of TMsgDlgBtn
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                       mrAll = 8, mrNoToAll = 9, mrYesToAll = 10, mrClose = 11;

struct TAppHooks {
  std::function<TCursor()> GetCursor;
  std::function<void(TCursor)> SetCursor;
  // Shows an exception that reached the event loop (the message of the exception).
  std::function<void(const std::exception_ptr&)> HandleException;
  // defaultButton: the button Return and Space answer; 0 leaves the box's own (OK or Yes).
  std::function<TModalResult(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                             TMsgDlgButtons defaultButton)>
      MessageDlg;
  std::function<void(const QString& msg)> ShowMessage;
  // Answers false when cancelled; value holds the default on entry and the answer on return.
  std::function<bool(const QString& caption, const QString& prompt, QString& value)> InputQuery;
  std::function<bool()> IsCtrlPressed;
  std::function<QObject*()> ActiveForm;
  std::function<QObject*()> ActiveControl;
  // The name of the field a data control edits (a grid: its selected field); empty for none.
  std::function<QString(QObject* control)> ControlField;
  std::function<QObject*()> MainForm;
  std::function<void()> ProcessMessages;
  std::function<QString()> GetTitle;
  std::function<void(const QString&)> SetTitle;
};

// The installed hooks; an empty member means the default behaviour.
TAppHooks& AppHooks();

// Screen cursor. Default: a stored value, crDefault at start.
TCursor ScreenCursor();
void SetScreenCursor(TCursor cursor);

// Busy cursor for the scope of the object: on the main thread, when the cursor is crDefault, it
// becomes crHourGlass; at the end it is put back to crDefault only while it is still crHourGlass.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;

 private:
  bool set_ = false;
};

// Sets the cursor for the scope of the object and puts the previous one back at its end.
class TCursorScope {
 public:
  explicit TCursorScope(TCursor cursor = crHourGlass);
  ~TCursorScope();
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TCursor previous_;
};

// The application's exception handler; default: writes the message with qWarning. An EAbort is
// silent. Call inside a catch block with std::current_exception().
void HandleException(const std::exception_ptr& error);
// Runs fn and hands any exception to HandleException (for entry points that Qt calls).
void GuardedCall(const std::function<void()>& fn);

// Dialogs. Default: the message goes to the log (qInfo); MessageDlg answers mrCancel when
// Cancel is offered, else mrNo when No is offered, else mrOk; InputQuery answers false.
TModalResult MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0,
                        TMsgDlgButtons defaultButton = 0);
void ShowMessage(const QString& msg);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
// The answer of InputQuery, or def when cancelled.
QString InputBox(const QString& caption, const QString& prompt, const QString& def);

// Default: false.
bool IsCtrlPressed();
// Default: null.
QObject* ActiveForm();
QObject* ActiveControl();
// Default: the control's published DataField; empty for a null control or one without it.
QString ControlField(QObject* control);
// The application's main form. Default: null.
QObject* MainForm();
// Default: QCoreApplication::processEvents().
void ProcessMessages();
// Default: the application name of QCoreApplication.
QString ApplicationTitle();
void SetApplicationTitle(const QString& title);

}  // namespace ov
