// The application: the Qt application it drives, its forms, the loop, idle handling, posted
// exception reports and the backstop; Guard for every place where Qt calls our code.
#pragma once

#include "platform/component.h"
#include "platform/datamodule.h"

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

class QApplication;

namespace ov {

class TForm;
class TScreen;
struct TAppHooks;

using TExceptionEvent = std::function<void(QObject* sender, const std::exception_ptr& error)>;
using TIdleEvent = std::function<void(QObject* sender, bool& done)>;

class TApplication : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Creates the Qt application (argc must outlive the object) and installs the application
  // hooks; one per process.
  TApplication(int& argc, char** argv);
  // Frees the owned components (forms, data modules) last created first, then the Qt
  // application; the previous hooks come back.
  ~TApplication() override;

  // Makes a form or data module through its phases, owned by the application; the first form
  // becomes the main form.
  template <typename T>
  T* CreateForm() {
    T* made = CreateDesigned<T>(this);
    Created(made);
    return made;
  }
  TForm* MainForm() const;
  TScreen* Screen() const { return screen_; }

  // Shows the main form (when hidden) and runs the loop until Terminate; then frees the owned
  // components.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Sends the posted events and the deferred deletes, then processes what is pending.
  void ProcessMessages();
  // Runs the idle handler (the loop runs it when it is about to wait).
  void RunIdle();

  QString Title() const;
  void SetTitle(const QString& title);

  // Posts the report of an exception: OnException(sender, error) runs after the event in
  // progress (default: an error message; EAbort is silent).
  void HandleException(QObject* sender, const std::exception_ptr& error);
  // Shows an exception now (what the posted report runs).
  void ShowException(QObject* sender, const std::exception_ptr& error);
  TExceptionEvent OnException;
  TIdleEvent OnIdle;

  // Exceptions caught by the backstop (the Qt application's notify) so far.
  static int BackstopCount();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Created(QObject* made);
  void InstallHooks();
  void FocusChanged(QWidget* old, QWidget* now);

  std::unique_ptr<QApplication> qt_;
  TScreen* screen_ = nullptr;
  QPointer<QObject> mainForm_;
  bool terminated_ = false;
  bool idleRunning_ = false;
  std::unique_ptr<TAppHooks> savedHooks_;
};

// The application object (null before it exists).
TApplication* Application();

// Runs fn and posts the report of any exception to the application (sender: the object whose
// entry point ran). Wraps every place where Qt calls into our code.
void Guard(QObject* sender, const std::function<void()>& fn);
// Posts the report of the exception in flight (call inside a catch block).
void ReportCurrentException(QObject* sender);

namespace detail {

// The slot of ConnectGuarded for a signal with the arguments Args: its parameters are the
// signal's own types, so its body is made once, for them.
template <typename Fn, typename... Args>
auto GuardedSlot(QObject* context, Fn fn, QtPrivate::List<Args...>) {
  return [context, fn = std::move(fn)](Args... args) {
    Guard(context, [&] {
      if constexpr (std::is_invocable_v<const Fn&, Args...>)
        fn(args...);
      else
        fn();
    });
  };
}

}  // namespace detail

// Connects a Qt signal to fn run inside Guard with the context as sender, so that an exception
// goes to the application's handler and never into Qt. fn takes the signal's arguments or none.
template <typename Sender, typename Signal, typename Fn>
QMetaObject::Connection ConnectGuarded(const Sender* sender, Signal signal, QObject* context, Fn fn) {
  using Arguments = typename QtPrivate::FunctionPointer<Signal>::Arguments;
  return QObject::connect(sender, signal, context, detail::GuardedSlot(context, std::move(fn), Arguments()));
}

}  // namespace ov
