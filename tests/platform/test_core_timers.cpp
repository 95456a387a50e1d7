// Timer component: restarts, FireNow, the guarded handler and the wiring to real time.
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/timers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The TTimer's QTimer child is looked up to read whether it is active and how much time remains.
QTimer* QtTimerOf(TTimer& timer) { return timer.findChild<QTimer*>(); }

// Runs the event loop until done() or the time is up; answers done().
bool Wait(
    int ms, const std::function<bool()>& done = [] { return false; }) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) {
    // Processes events for up to 10 ms per pass and then sleeps briefly, so timer events are
    // delivered.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return done();
}

// Remaining time of the count; -1 when stopped.
int Remaining(TTimer& timer) { return QtTimerOf(timer)->remainingTime(); }

// After 120 ms a 5000 ms count has about 4880 ms left. A restart brings the remaining time back
// near the interval, so it must rise by more than 60 ms. The new interval 4990 still clears that
// margin, while enabling a running timer or setting the same interval keeps the current count.
TEST(TimerTest, RestartRules) {
  struct Case {
    const char* what;
    std::function<void(TTimer&)> change;
    bool restarted;
  } cases[] = {
      {"off and on",
       [](TTimer& t) {
         t.SetEnabled(false);
         t.SetEnabled(true);
       },
       true},
      {"new interval while enabled", [](TTimer& t) { t.SetInterval(4990); }, true},
      {"enabled again while running", [](TTimer& t) { t.SetEnabled(true); }, false},
      {"same interval", [](TTimer& t) { t.SetInterval(t.Interval()); }, false},
  };
  for (const Case& c : cases) {
    TTimer timer;
    // A new timer is enabled by default, so setting the interval starts the count.
    timer.SetInterval(5000);
    EXPECT_TRUE(QtTimerOf(timer)->isActive()) << c.what;
    QThread::msleep(120);
    const int before = Remaining(timer);
    c.change(timer);
    const int after = Remaining(timer);
    EXPECT_EQ(after > before + 60, c.restarted) << c.what << ": " << before << " -> " << after;
  }
}

TEST(TimerTest, StoppedWhenDisabledOrWithoutInterval) {
  TTimer timer;
  timer.SetEnabled(false);
  EXPECT_FALSE(QtTimerOf(timer)->isActive());
  timer.SetInterval(300);  // a new interval does not start a disabled timer
  EXPECT_FALSE(QtTimerOf(timer)->isActive());
  timer.SetEnabled(true);
  EXPECT_TRUE(QtTimerOf(timer)->isActive());
  // An interval of 0 stops the QTimer while Enabled stays true.
  timer.SetInterval(0);
  EXPECT_FALSE(QtTimerOf(timer)->isActive());
  EXPECT_TRUE(timer.Enabled());
}

TEST(TimerTest, FireNowRunsTheHandlerOnlyWhileEnabled) {
  TTimer timer;
  QObject* sender = nullptr;
  int fired = 0;
  // FireNow calls OnTimer synchronously with the timer as the sender, and it does nothing while
  // the timer is disabled.
  timer.OnTimer = [&](QObject* s) {
    sender = s;
    ++fired;
  };
  timer.FireNow();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(sender, &timer);
  timer.SetEnabled(false);
  timer.FireNow();
  EXPECT_EQ(fired, 1);
}

TEST(TimerTest, ARaisingHandlerGivesOneReport) {
  QStringList reports;
  // The handler's exception is caught inside FireNow and reported once through HandleException.
  // The hooks are reset before the checks so no later code reaches the lambda that captures
  // reports.
  AppHooks().HandleException = [&](const std::exception_ptr& e) { reports << ExceptionMessage(e); };
  TTimer timer;
  timer.OnTimer = [](QObject*) { throw Exception(QStringLiteral("Fallo al filtrar")); };
  EXPECT_NO_THROW(timer.FireNow());
  AppHooks() = TAppHooks();
  EXPECT_EQ(reports, QStringList{QStringLiteral("Fallo al filtrar")});
  EXPECT_TRUE(timer.Enabled());
}

TEST(TimerTest, CoalescesBurstsInRealTime) {
  // Each disable/enable pair restarts the 300 ms count. The last restart is at about 100 ms, so
  // the first fire comes at about 400 ms or later. The handler disables the timer, so it fires
  // only once.
  TTimer timer;
  timer.SetEnabled(false);
  timer.SetInterval(300);
  int fired = 0;
  timer.OnTimer = [&](QObject* s) {
    ++fired;
    static_cast<TTimer*>(s)->SetEnabled(false);
  };
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < 3; ++i) {  // each move postpones the work
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    Wait(50);
  }
  EXPECT_EQ(fired, 0);
  EXPECT_TRUE(Wait(2000, [&] { return fired == 1; }));
  EXPECT_GE(clock.elapsed(), 400);
  Wait(400);
  EXPECT_EQ(fired, 1);
}

}  // namespace
