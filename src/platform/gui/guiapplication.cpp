/*
 * Runs the process's one application object over a Qt application whose notify catches any
 * exception that escapes a handler, logs it, counts it and reports it. Exceptions are not shown
 * inside the event that raised them: Guard and ReportCurrentException hand them to
 * HandleException, which posts an ExceptionEvent that event() later turns into OnException or an
 * error message. The constructor sets the global pointer before it installs the hooks that read
 * through it, and the destructor frees the components and puts the saved hooks back before
 * clearing that pointer. The idle handler runs each time the event dispatcher is about to wait.
 */
#include "platform/gui/guiapplication.h"

#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/keystate.h"
#include "platform/gui/screen.h"
#include "platform/make.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QtDebug>

#include <atomic>

namespace ov {

namespace {

// The application the hooks and ReportCurrentException go through; set first in the constructor
// and cleared last in the destructor.
TApplication* theApplication = nullptr;
// Counts the exceptions caught by notify; read by BackstopCount.
std::atomic<int> backstopCount{0};

// The Qt application: its notify is the backstop for exceptions that slipped past the guards.
class GuiApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    // Read before dispatch, so that the log can still name the event type after a handler threw.
    const int type = event->type();
    try {
      return QApplication::notify(receiver, event);
    } catch (...) {
      ++backstopCount;
      qCritical().noquote() << QStringLiteral("excepción no controlada (evento %1): %2")
                                   .arg(type)
                                   .arg(ExceptionMessage(std::current_exception()));
      ReportCurrentException(receiver);
      // Answers Qt that the event was not handled.
      return false;
    }
  }
};

// The posted report of an exception.
class ExceptionEvent : public QEvent {
 public:
  ExceptionEvent(QObject* sender, std::exception_ptr error)
      : QEvent(TypeId()), sender_(sender), error_(std::move(error)) {}
  static QEvent::Type TypeId() {
    // A function-local static: the type is registered on the first call only, and every report
    // shares it, which event() compares against.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
  }
  // The sender, or null when it was deleted before the report ran.
  QObject* Sender() const { return sender_.data(); }
  const std::exception_ptr& Error() const { return error_; }

 private:
  // The sender may be deleted while its report waits in the queue; the QPointer then reads null.
  QPointer<QObject> sender_;
  std::exception_ptr error_;
};

}  // namespace

TApplication* Application() { return theApplication; }

void Guard(QObject* sender, const std::function<void()>& fn) {
  try {
    fn();
  } catch (...) {
    ReportCurrentException(sender);
  }
}

void ReportCurrentException(QObject* sender) {
  // Before the application exists, or after it is gone, the exception goes to the free
  // HandleException instead of being posted.
  if (theApplication)
    theApplication->HandleException(sender, std::current_exception());
  else
    HandleException(std::current_exception());
}

namespace {

// A machine without a language of its own (C/POSIX) shows Qt's own dates, as in the file
// dialog's list, in Spanish; set before Qt reads the environment.
std::unique_ptr<GuiApplication> MakeQtApplication(int& argc, char** argv) {
  // A variable names a locale when it is set and is not C, POSIX or a C.* variant; LANG=C.UTF-8
  // therefore counts as unnamed.
  const auto named = [](const char* variable) {
    const QByteArray value = qgetenv(variable);
    return !value.isEmpty() && value != "C" && value != "POSIX" && !value.startsWith("C.");
  };
  // Only when all three are unnamed is LC_TIME set; LANG=de_DE.UTF-8 alone leaves the environment
  // as it is.
  if (!named("LC_ALL") && !named("LC_TIME") && !named("LANG")) qputenv("LC_TIME", "es_ES.UTF-8");
  return std::make_unique<GuiApplication>(argc, argv);
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : TComponent(nullptr), qt_(MakeQtApplication(argc, argv)) {
  // Set before the screen, the connections and the hooks, so that anything reaching the
  // application during construction finds it.
  theApplication = this;
  SetName(QStringLiteral("Application"));
  screen_ = Make<TScreen>(this, QStringLiteral("Screen"));
  qt_->installEventFilter(this);
  connect(qt_.get(), &QApplication::focusChanged, this,
          [this](QWidget* old, QWidget* now) { Guard(this, [&] { FocusChanged(old, now); }); });
  // RunIdle runs each time the dispatcher is about to block waiting for events.
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, &TApplication::RunIdle);
  InstallHooks();
  RegisterFormEvents();
}

TApplication::~TApplication() {
  // Components are freed while the installed hooks still point at this application; only then do
  // the previous hooks come back.
  DestroyComponents();
  AppHooks() = *savedHooks_;
  if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  BeforeDestruction();
  theApplication = nullptr;
}

void TApplication::InstallHooks() {
  // The previous hooks are copied here for the destructor to restore.
  savedHooks_ = std::make_unique<TAppHooks>(AppHooks());
  TAppHooks& hooks = AppHooks();
  hooks.GetCursor = [] { return theApplication->Screen()->Cursor(); };
  hooks.SetCursor = [](TCursor cursor) { theApplication->Screen()->SetCursor(cursor); };
  hooks.HandleException = [](const std::exception_ptr& error) { theApplication->HandleException(nullptr, error); };
  hooks.ActiveForm = []() -> QObject* { return theApplication->Screen()->ActiveForm(); };
  hooks.MainForm = []() -> QObject* { return theApplication->MainForm(); };
  hooks.ActiveControl = []() -> QObject* {
    ControlCore* control = theApplication->Screen()->ActiveControl();
    return control ? control->Widget() : nullptr;
  };
  hooks.ProcessMessages = [] { theApplication->ProcessMessages(); };
  hooks.IsCtrlPressed = QueryCtrlPressed;
  hooks.GetTitle = [] { return theApplication->Title(); };
  hooks.SetTitle = [](const QString& title) { theApplication->SetTitle(title); };
  InstallDialogHooks(hooks);
}

void TApplication::Created(QObject* made) {
  // Only the first form created becomes the main form; data modules and later forms leave it as it
  // is.
  if (!mainForm_ && qobject_cast<TForm*>(made)) mainForm_ = made;
}

TForm* TApplication::MainForm() const { return qobject_cast<TForm*>(mainForm_.data()); }

void TApplication::Run() {
  if (TForm* form = MainForm(); form && !form->isVisible()) form->Show();
  // A Terminate called before Run skips the loop altogether.
  if (!terminated_) QApplication::exec();
  DestroyComponents();
}

void TApplication::Terminate() {
  terminated_ = true;
  // exit ends a running exec; terminated_ covers the case where no loop is running yet.
  QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() {
  QCoreApplication::sendPostedEvents();
  // Deferred deletes are asked for by their own type, so that objects pending deletion are gone
  // before processEvents runs.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

void TApplication::RunIdle() {
  // idleRunning_ keeps a handler that processes messages itself from entering again.
  if (idleRunning_ || !OnIdle) return;
  idleRunning_ = true;
  // A handler that leaves done true, or throws, lets the loop wait for the next event.
  bool done = true;
  Guard(this, [&] { OnIdle(this, done); });
  idleRunning_ = false;
  // A handler that is not done asks to run again without waiting for an event.
  if (!done) QAbstractEventDispatcher::instance()->wakeUp();
}

QString TApplication::Title() const { return QCoreApplication::applicationName(); }

void TApplication::SetTitle(const QString& title) { QCoreApplication::setApplicationName(title); }

void TApplication::HandleException(QObject* sender, const std::exception_ptr& error) {
  // A null exception_ptr posts nothing.
  if (!error) return;
  QCoreApplication::postEvent(this, new ExceptionEvent(sender, error));
}

void TApplication::ShowException(QObject* sender, const std::exception_ptr& error) {
  // EAbort stays silent even when OnException is set.
  if (ExceptionAs<EAbort>(error)) return;
  if (OnException) {
    OnException(sender, error);
    return;
  }
  MessageDlg(ExceptionMessage(error), mtError, mbOK);
}

bool TApplication::event(QEvent* event) {
  if (event->type() != ExceptionEvent::TypeId()) return TComponent::event(event);
  auto* report = static_cast<ExceptionEvent*>(event);
  try {
    ShowException(report->Sender(), report->Error());
  } catch (...) {
    // a failing handler must not loop through the reports: the log has it
    qCritical().noquote() << ExceptionMessage(std::current_exception());
  }
  // The report is consumed even when showing it threw.
  return true;
}

bool TApplication::eventFilter(QObject* watched, QEvent* event) {
  // Every key press in the application passes FilterKeyPress first; one it consumes goes no
  // further.
  if (event->type() == QEvent::KeyPress && FilterKeyPress(watched, event)) return true;
  return TComponent::eventFilter(watched, event);
}

void TApplication::FocusChanged(QWidget*, QWidget* now) {
  // Nothing happens when the new focus widget belongs to no form, as when the focus leaves the
  // application.
  if (TForm* form = FormOf(now)) form->FocusMovedTo(now);
}

int TApplication::BackstopCount() { return backstopCount; }

}  // namespace ov
