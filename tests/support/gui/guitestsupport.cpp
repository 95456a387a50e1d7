/*
 * Drives Qt widgets for the GUI suites and checks what each test leaves behind. Input helpers send
 * synthetic key and mouse events to the focused widget or to the child under a point, and
 * ProcessPosted drains the queue until a whole round delivers nothing. ModalDriver is a heap
 * singleton whose 5 ms timer looks for new modal windows and runs armed steps in them, each from a
 * single-shot event of its own, under a watchdog. Exception reports collect in a process-wide
 * vector. CheckAfterTest first drains the queue, then checks the modal steps, the untaken reports
 * and the backstop count.
 */
#include "guitestsupport.h"

#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

// Lets gtest print a QRect in a failure as position and size, e.g. QRect(10, 20, 30, 40), instead
// of as raw bytes.
void PrintTo(const QRect& rect, std::ostream* os) {
  *os << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}

void PrintTo(const QPoint& point, std::ostream* os) { *os << "QPoint(" << point.x() << ", " << point.y() << ")"; }

namespace ov::testing {

// A TForm is shown through its own Show rather than QWidget::show. Activation is requested on the
// window and on the application before a wait of up to 2 s. Posted events are processed even when
// that wait timed out, and the answer is the wait's.
bool ShowAndActivate(QWidget* window, QPoint pos) {
  if (auto* form = qobject_cast<TForm*>(window))
    form->Show();
  else
    window->show();
  window->move(pos);
  window->activateWindow();
  QApplication::setActiveWindow(window);
  const bool active = QTest::qWaitForWindowActive(window, 2000);
  ProcessPosted();
  return active;
}

// Focus in another window, such as a popup, does not count, and keys then go to the window itself.
// Comparing window() on both sides also accepts a child widget passed as window.
QWidget* KeyTarget(QWidget* window) {
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == window->window() ? focus : window;
}

// The click position is mapped from widget's coordinates into the child's: pos (50, 30) over a
// child placed at (40, 20) becomes (10, 10).
void ClickAt(QWidget* widget, QPoint pos) {
  QWidget* target = widget->childAt(pos);
  if (!target) target = widget;
  QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(widget, pos));
}

// Events go straight to widget with sendEvent. The global position is fixed once, from widget's
// origin before the press. Moves carry NoButton as the event's button but LeftButton in buttons,
// as a held drag does. The midpoint move, e.g. (15, 25) between (10, 20) and (20, 30), gives
// handlers a step between press and end.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
  const auto send = [=](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, origin + at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

void KeyTo(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(KeyTarget(window), key, modifiers);
}

// The target is looked up again for each character, since a typed key may move the focus. ASCII
// goes through keyClick's char overload. Any other character is sent as a press and a release,
// with its upper-cased code as the key and the character itself as the text.
void KeysTo(QWidget* window, const QString& text) {
  for (const QChar c : text) {
    QWidget* target = KeyTarget(window);
    if (c.unicode() < 128) {
      QTest::keyClick(target, char(c.unicode()));
    } else {
      const auto key = Qt::Key(c.toUpper().unicode());
      QTest::sendKeyEvent(QTest::Press, target, key, QString(c), Qt::NoModifier);
      QTest::sendKeyEvent(QTest::Release, target, key, QString(c), Qt::NoModifier);
    }
  }
}

// ---- posted events --------------------------------------------------------------------------

namespace {

// Counts the events delivered (timers and paints aside) while it exists.
class EventCounter : public QObject {
 public:
  EventCounter() { qApp->installEventFilter(this); }
  ~EventCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  // Timers, paints and update requests are left out because they recur on their own. The modal
  // driver's 5 ms timer alone would otherwise keep every round from counting zero. Returning false
  // lets each event through.
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Timer && type != QEvent::Paint && type != QEvent::UpdateRequest) ++count;
    return false;
  }
};

}  // namespace

// A fresh counter per round counts only that round's deliveries, and a round with none ends the
// loop. With maxRounds 50, a handler that posts a new event on every delivery keeps each round
// non-zero, and the test fails after the 50th. Deferred deletes are requested by type so that
// deleteLater objects go within the round.
bool ProcessPosted(int maxRounds) {
  for (int round = 0; round < maxRounds; ++round) {
    EventCounter counter;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    if (counter.count == 0) return true;
  }
  ADD_FAILURE() << "ProcessPosted: events are still posted after " << maxRounds << " rounds";
  return false;
}

void RunIdle() { Application()->RunIdle(); }

// ---- exception reports ----------------------------------------------------------------------

namespace {

// A function-local static, so the vector exists at its first use from a test or from the
// OnException handler.
std::vector<ExceptionReport>& Reports() {
  static std::vector<ExceptionReport> reports;
  return reports;
}

// The backstop count seen at the end of the previous test, so that each test fails only for
// backstops reached during its own run.
int backstopSeen = 0;

}  // namespace

// The sender's name is copied now because the QPointer in the report becomes null if the sender is
// deleted before the test takes the reports.
void RecordException(QObject* sender, const QString& message) {
  Reports().push_back({sender, sender ? sender->objectName() : QString(), message});
}

// The swap leaves the recorded list empty, so each report is taken once. CheckAfterTest fails the
// test on whatever is left.
std::vector<ExceptionReport> TakeExceptionReports() {
  std::vector<ExceptionReport> taken;
  taken.swap(Reports());
  return taken;
}

// ---- modal windows --------------------------------------------------------------------------

ModalDriver& ModalDriver::Instance() {
  static ModalDriver* driver = new ModalDriver;  // lives as long as the application
  return *driver;
}

// The timer's parent is Application() and it lives in the GUI thread, so its timeout also fires
// inside nested modal event loops, every 5 ms.
ModalDriver::ModalDriver() : timer_(new QTimer(Application())) {
  timer_->setInterval(5);
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start();
}

// Steps queue in arming order, and each new modal window takes the front one.
void ModalDriver::Next(Step step) { steps_.push_back(std::move(step)); }

// Only visible labels, buttons and line edits contribute, and empty texts are dropped. A message
// box titled Error with the label "Disk full" and an OK button reads "QMessageBox [Error | Disk
// full | OK]".
QString ModalDriver::Describe(QWidget& window) {
  QStringList texts;
  if (!window.windowTitle().isEmpty()) texts << window.windowTitle();
  for (QWidget* child : window.findChildren<QWidget*>()) {
    if (!child->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(child))
      texts << label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(child))
      texts << button->text();
    else if (auto* edit = qobject_cast<QLineEdit*>(child))
      texts << edit->text();
  }
  texts.removeAll(QString());
  return QString::fromLatin1(window.metaObject()->className()) + QStringLiteral(" [") +
         texts.join(QStringLiteral(" | ")) + QLatin1Char(']');
}

// A TForm gets mrCancel and a QDialog is rejected, so the modal loop that shows it ends. Any other
// widget is just closed.
void ModalDriver::Cancel(QWidget& window) {
  if (auto* form = qobject_cast<TForm*>(&window))
    form->SetModalResult(mrCancel);
  else if (auto* dialog = qobject_cast<QDialog*>(&window))
    dialog->reject();
  else
    window.close();
}

void ModalDriver::WrongWindow(QWidget& window, const char* expected) {
  ADD_FAILURE() << "modal window " << Describe(window).toStdString() << " is not a " << expected;
  Cancel(window);
}

// Each tick forgets windows that were deleted or hidden, then fails and cancels those open too
// long. It then handles the active modal widget once, using seen_ to skip windows already handled.
void ModalDriver::Poll() {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  std::erase_if(seen_, [](const Seen& s) { return !s.window || !s.window->isVisible(); });
  for (const Seen& s : seen_) {
    // since stays at the moment the window was first seen until its step ends, so a step still
    // running also counts against the limit. With the 60000 ms limit, a window first seen at 1000
    // fails at any tick from 61000 on, unless its step has ended since.
    if (now - s.since < timeoutMs_) continue;
    ADD_FAILURE() << "modal window still open " << timeoutMs_
                  << " ms after its step: " << Describe(*s.window).toStdString();
    Cancel(*s.window);
  }
  // Only the top modal widget is examined. A nested window opened by a step becomes the active one
  // and is picked up on a later tick, while the outer step waits in its loop.
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  for (const Seen& s : seen_)
    if (s.window == modal) return;
  seen_.push_back({modal, now});
  // With no armed step and no fallback, the window fails the test and is cancelled at once, so an
  // unexpected dialog cannot block the run.
  if (steps_.empty() && !otherWindows_) {
    ADD_FAILURE() << "unexpected modal window: " << Describe(*modal).toStdString();
    Cancel(*modal);
    return;
  }
  // The step runs from an event of its own: a timer does not fire again while its slot runs,
  // and the step may open a nested modal window that the timer must still see.
  std::shared_ptr<Step> step;
  // Armed steps go first. The fallback from SetOtherWindows is copied, not consumed, so it serves
  // every later window.
  if (steps_.empty()) {
    step = std::make_shared<Step>(otherWindows_);
  } else {
    step = std::make_shared<Step>(std::move(steps_.front()));
    steps_.pop_front();
  }
  // The call's context is modal, so Qt drops it if the window is destroyed before it fires.
  QTimer::singleShot(0, modal, [this, step, window = QPointer<QWidget>(modal)] {
    try {
      (*step)(*window);
    } catch (const std::exception& e) {
      // A throwing step becomes a test failure here instead of leaving through the event loop. Its
      // window, if it still exists, is cancelled so that it does not stay open.
      ADD_FAILURE() << "modal step raised: " << e.what();
      if (window) Cancel(*window);
    }
    // The time a window has to close counts from the end of its step, however long the step took
    // (a server starting on a loaded machine).
    for (Seen& s : seen_)
      if (s.window == window) s.since = QDateTime::currentMSecsSinceEpoch();
  });
}

// Clears both the queue and the fallback between tests, so one test's steps never serve the next
// test's windows.
void ModalDriver::CheckDone() {
  if (!steps_.empty()) ADD_FAILURE() << steps_.size() << " modal step(s) armed but never used";
  steps_.clear();
  otherWindows_ = nullptr;
}

// ---- screenshots ----------------------------------------------------------------------------

QImage SaveScreenshot(QWidget* window, const QString& name) { return SaveScreenshot(window->grab().toImage(), name); }

// suite is the executable's file name without a leading tests_, then without a leading platform_,
// so tests_platform_grid becomes grid. Without OV_TEST_ARTIFACTS the files go under test-artifacts
// in the current folder. A failed save fails the test through EXPECT, but the image is still
// returned.
QImage SaveScreenshot(const QImage& image, const QString& name) {
  QString suite = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  for (const char* prefix : {"tests_", "platform_"})
    if (suite.startsWith(QLatin1String(prefix))) suite.remove(0, int(qstrlen(prefix)));
  QString root = qEnvironmentVariable("OV_TEST_ARTIFACTS");
  if (root.isEmpty()) root = QDir::current().filePath(QStringLiteral("test-artifacts"));
  const QString dir = QDir(root).filePath(suite);
  QDir().mkpath(dir);
  EXPECT_TRUE(image.save(QDir(dir).filePath(name + QStringLiteral(".png")), "PNG"))
      << "cannot write the screenshot " << name.toStdString();
  return image;
}

// Compares every pixel with the top-left one and stops at the first difference. A null image
// answers false before pixel(0, 0) is read.
bool HasSeveralColours(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != first) return true;
  return false;
}

// The bounds include right() and bottom() as QRect defines them, so a 10x10 rect at (0, 0) checks
// 100 pixels. Each channel is compared on its own and alpha is ignored: colour (200, 0, 0) with
// tolerance 10 counts (195, 8, 0) but not (195, 12, 0).
int CountNear(const QImage& image, const QRect& area, QColor colour, int tolerance) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor p = image.pixelColor(x, y);
      count += std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance &&
               std::abs(p.blue() - colour.blue()) <= tolerance;
    }
  return count;
}

// While the scope lasts, failures raised on this thread are collected instead of being reported to
// the current test. The scope closes before the messages are read, so later failures are reported
// normally.
QStringList CaptureFailures(const std::function<void()>& fn) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    fn();
  }
  QStringList messages;
  for (int i = 0; i < results.size(); ++i) messages << QString::fromStdString(results.GetTestPartResult(i).message());
  return messages;
}

// ---- after each test ------------------------------------------------------------------------

void CheckAfterTest() {
  // Posted events run first so that reports and modal windows that arrive late are counted by the
  // checks below.
  ProcessPosted();
  ModalDriver::Instance().CheckDone();
  for (const ExceptionReport& report : TakeExceptionReports())
    ADD_FAILURE() << "exception reported and not expected by the test: " << report.message.toStdString();
  // backstopSeen is updated even after a failure, so one backstop fails only the test in which it
  // happened.
  const int backstop = TApplication::BackstopCount();
  if (backstop != backstopSeen) ADD_FAILURE() << "an exception reached the backstop (excepción no controlada)";
  backstopSeen = backstop;
}

// 07777 keeps the rwx, setuid, setgid and sticky bits and drops the file-type bits of st_mode. A
// failing stat, such as on a missing path, answers 0.
unsigned PermissionBits(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

// umask returns the previous mask, which is kept here and restored by the destructor.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(previous_); }

FocusInBound::FocusInBound(QWidget* window, int bound) : window_(window), bound_(bound) {
  QApplication::instance()->installEventFilter(this);
}

FocusInBound::~FocusInBound() { QApplication::instance()->removeEventFilter(this); }

// Every focus-in in the application counts, not only the window's. With bound 100 the 101st
// disables the window, and isEnabled keeps this from repeating. The event itself is always passed
// on.
bool FocusInBound::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && ++focusIns_ > bound_ && window_ && window_->isEnabled())
    window_->setEnabled(false);
  return QObject::eventFilter(watched, event);
}

}  // namespace ov::testing
