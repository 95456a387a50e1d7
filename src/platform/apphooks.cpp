/*
 * Routes each application service through the process-wide TAppHooks table. Every routine checks
 * whether the matching std::function is set and calls it; otherwise it falls back to a headless
 * default, such as a stored cursor, a qInfo or qWarning line, or a QCoreApplication call.
 * TBusyCursor and TCursorScope build on ScreenCursor and SetScreenCursor, and GuardedCall sends
 * exceptions on to HandleException. The table is read again at every call, so a hook installed
 * later takes effect on the next call.
 */
#include "platform/apphooks.h"

#include "platform/exceptions.h"
#include "platform/threads.h"

#include <QCoreApplication>
#include <QVariant>
#include <QtDebug>

#include <atomic>

namespace ov {

namespace {

// Backs the default cursor when no GetCursor or SetCursor hook is set; the atomic lets the default
// get and set run on any thread without a data race.
std::atomic<TCursor> storedCursor{crDefault};

}  // namespace

TAppHooks& AppHooks() {
  // A function-local static is built on the first call, and C++ makes that initialisation
  // thread-safe.
  static TAppHooks hooks;
  return hooks;
}

TCursor ScreenCursor() {
  const TAppHooks& hooks = AppHooks();
  return hooks.GetCursor ? hooks.GetCursor() : storedCursor.load();
}

void SetScreenCursor(TCursor cursor) {
  const TAppHooks& hooks = AppHooks();
  if (hooks.SetCursor)
    hooks.SetCursor(cursor);
  else
    storedCursor = cursor;
}

TBusyCursor::TBusyCursor() {
  // A cursor that someone else already set, such as crSQLWait, is left alone; set_ records that
  // this object made the change.
  if (IsMainThread() && ScreenCursor() == crDefault) {
    SetScreenCursor(crHourGlass);
    set_ = true;
  }
}

TBusyCursor::~TBusyCursor() {
  // Nested busy cursors: the inner one finds crHourGlass already set and leaves set_ false, so
  // only the outermost one restores crDefault.
  if (set_ && ScreenCursor() == crHourGlass) SetScreenCursor(crDefault);
}

// The previous cursor is read before the new one is set, so nested scopes unwind in reverse order
// back to the cursor that was there first.
TCursorScope::TCursorScope(TCursor cursor) : previous_(ScreenCursor()) { SetScreenCursor(cursor); }

TCursorScope::~TCursorScope() { SetScreenCursor(previous_); }

void HandleException(const std::exception_ptr& error) {
  // A null pointer, or an error that ExceptionAs matches as EAbort, returns without any output.
  if (!error || ExceptionAs<EAbort>(error)) return;
  const TAppHooks& hooks = AppHooks();
  if (hooks.HandleException) {
    try {
      hooks.HandleException(error);
      return;
    } catch (...) {
      // a failing handler falls back to the log
    }
  }
  qWarning().noquote() << ExceptionMessage(error);
}

void GuardedCall(const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    // std::current_exception inside the catch block captures the exception in flight, as
    // HandleException requires.
    HandleException(std::current_exception());
  }
}

TModalResult MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                        TMsgDlgButtons defaultButton) {
  const TAppHooks& hooks = AppHooks();
  if (hooks.MessageDlg) return hooks.MessageDlg(msg, type, buttons, helpContext, defaultButton);
  qInfo().noquote() << msg;
  // With no hook: mbYesNoCancel or mbOKCancel gives mrCancel, mbYesNo gives mrNo, and mbOK alone
  // gives mrOk.
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrOk;
}

void ShowMessage(const QString& msg) {
  const TAppHooks& hooks = AppHooks();
  if (hooks.ShowMessage)
    hooks.ShowMessage(msg);
  else
    qInfo().noquote() << msg;
}

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  const TAppHooks& hooks = AppHooks();
  return hooks.InputQuery ? hooks.InputQuery(caption, prompt, value) : false;
}

QString InputBox(const QString& caption, const QString& prompt, const QString& def) {
  QString value = def;
  // value starts as def, and def is returned whenever InputQuery answers false, even if a hook
  // changed value before cancelling.
  return InputQuery(caption, prompt, value) ? value : def;
}

bool IsCtrlPressed() {
  const TAppHooks& hooks = AppHooks();
  return hooks.IsCtrlPressed ? hooks.IsCtrlPressed() : false;
}

QObject* ActiveForm() {
  const TAppHooks& hooks = AppHooks();
  return hooks.ActiveForm ? hooks.ActiveForm() : nullptr;
}

QObject* MainForm() {
  const TAppHooks& hooks = AppHooks();
  return hooks.MainForm ? hooks.MainForm() : nullptr;
}

QObject* ActiveControl() {
  const TAppHooks& hooks = AppHooks();
  return hooks.ActiveControl ? hooks.ActiveControl() : nullptr;
}

QString ControlField(QObject* control) {
  const TAppHooks& hooks = AppHooks();
  if (hooks.ControlField) return hooks.ControlField(control);
  // A control without a DataField property yields an invalid QVariant, whose toString is empty.
  return control ? control->property("DataField").toString() : QString();
}

void ProcessMessages() {
  const TAppHooks& hooks = AppHooks();
  // The default calls processEvents only when a QCoreApplication exists; CheckSynchronize below
  // runs on every path.
  if (hooks.ProcessMessages)
    hooks.ProcessMessages();
  else if (QCoreApplication::instance())
    QCoreApplication::processEvents();
  CheckSynchronize();
}

QString ApplicationTitle() {
  const TAppHooks& hooks = AppHooks();
  return hooks.GetTitle ? hooks.GetTitle() : QCoreApplication::applicationName();
}

void SetApplicationTitle(const QString& title) {
  const TAppHooks& hooks = AppHooks();
  if (hooks.SetTitle)
    hooks.SetTitle(title);
  else
    QCoreApplication::setApplicationName(title);
}

}  // namespace ov
