// Helpers of the GUI suites: shown and active windows, keys to the focused widget, modal windows
// driven by armed steps under a watchdog, posted events and idle, screenshots for review.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

class QTimer;

// Readable rectangles and points in test failures.
void PrintTo(const QRect& rect, std::ostream* os);
void PrintTo(const QPoint& point, std::ostream* os);

namespace ov::testing {

// Shows the window at pos, activates it and processes events until it is the active window
// (offscreen focus and mapToGlobal are real only then). Answers whether it became active.
bool ShowAndActivate(QWidget* window, QPoint pos = QPoint(40, 40));

// Presses and releases a key at the widget that has the focus (the window itself when nothing
// in it has the focus).
void KeyTo(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text at the focused widget; non-ASCII letters (ñ, á) go as key events carrying their text.
void KeysTo(QWidget* window, const QString& text);
// The widget that receives the keys of the window.
QWidget* KeyTarget(QWidget* window);
// A click with the left button at pos of widget where the user's click goes: to the child shown
// there (a grid's cell editor over its cell), else to the widget.
void ClickAt(QWidget* widget, QPoint pos);
// Press, move and release with the left button; the screen positions are those of the start (the
// widget itself may move under the mouse).
void Drag(QWidget* widget, QPoint from, QPoint to);

// Sends the posted events, the deferred deletes and what is pending until nothing is left;
// a test fails when events are still being posted after maxRounds rounds.
bool ProcessPosted(int maxRounds = 50);
// Runs the application's idle handler (the loop's own trigger does not fire in tests).
void RunIdle();

// The exceptions reported to the application's OnException (recorded by the test main).
struct ExceptionReport {
  QPointer<QObject> sender;
  QString senderName;
  QString message;
};
// Takes the reports recorded so far (after ProcessPosted, so that posted reports have run).
// A test that leaves reports untaken fails.
std::vector<ExceptionReport> TakeExceptionReports();
void RecordException(QObject* sender, const QString& message);

// Drives modal windows. A test arms a step before the action that opens a modal window; the
// driver polls for a new modal window (also inside nested modal loops) and runs the next step in
// it. A modal window with no step armed, or one still open a minute after its step ended (a bound
// for a busy machine), fails the test and is cancelled. Steps left unused fail the test at its end.
class ModalDriver {
 public:
  using Step = std::function<void(QWidget& window)>;
  static ModalDriver& Instance();

  void Next(Step step);
  template <typename T>
  void NextForm(std::function<void(T& form)> step) {
    Next([step](QWidget& window) {
      T* form = qobject_cast<T*>(&window);
      if (!form) return WrongWindow(window, T::staticMetaObject.className());
      step(*form);
    });
  }
  // The step for every modal window that finds no armed step, until CheckDone (for a test that
  // opens windows it does not know in advance).
  void SetOtherWindows(Step step) { otherWindows_ = std::move(step); }
  // The watchdog's limit for a window to close after its step (a minute).
  int TimeoutMs() const { return timeoutMs_; }
  void SetTimeoutMs(int ms) { timeoutMs_ = ms; }
  // Fails on unused steps and forgets them and the step for other windows (the test main calls
  // it after each test).
  void CheckDone();
  // The class and visible texts of a window, as a failure names it.
  static QString Describe(QWidget& window);

 private:
  ModalDriver();
  void Poll();
  static void Cancel(QWidget& window);
  static void WrongWindow(QWidget& window, const char* expected);

  struct Seen {
    QPointer<QWidget> window;
    qint64 since;
  };
  std::deque<Step> steps_;
  Step otherWindows_;
  std::vector<Seen> seen_;
  QTimer* timer_;
  int timeoutMs_ = 60000;
};

// Writes window->grab() as PNG to $OV_TEST_ARTIFACTS/<suite>/<name>.png (<suite>: the test
// executable's name without "tests_" and "platform_"), and answers the picture.
QImage SaveScreenshot(QWidget* window, const QString& name);
// The same for a picture composed by the test (a window with its popup, say).
QImage SaveScreenshot(const QImage& image, const QString& name);
// More than one colour in the picture.
bool HasSeveralColours(const QImage& image);
// The pixels of a part of the picture whose red, green and blue each lie within tolerance of the
// colour's.
int CountNear(const QImage& image, const QRect& area, QColor colour, int tolerance);

// Runs fn and answers the messages of the non-fatal failures it raised (which then do not fail
// the test): for tests of the drivers' own failures.
QStringList CaptureFailures(const std::function<void()>& fn);

// The permission bits of a file or folder; 0 when it cannot be read.
unsigned PermissionBits(const QString& path);
// The process's umask set for a scope: the previous one comes back at its end.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned previous_;
};

// Stops a loop of focus moves for a scope: past a bound of focus-in events the window is disabled,
// where a form's focus moves fire nothing, so that a cycle fails the test instead of overflowing
// the stack.
class FocusInBound : public QObject {
 public:
  FocusInBound(QWidget* window, int bound);
  ~FocusInBound() override;
  int FocusIns() const { return focusIns_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  int bound_;
  int focusIns_ = 0;
};

// The test main's checks after each test: backstop, untaken reports, unused modal steps.
void CheckAfterTest();

}  // namespace ov::testing
