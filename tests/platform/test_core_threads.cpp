// Threads, the hand-over to the main thread and the critical section.
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/threads.h"
#include "test_core_print.h"
#include "testscopes.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace ov;

namespace {

// Runs a function as its body.
class TFnThread : public TThread {
 public:
  // The body receives the thread itself, so it can call Synchronize, poll IsTerminated and set the
  // return value.
  explicit TFnThread(std::function<void(TFnThread*)> body) : body_(std::move(body)) {}
  // Requests termination and, if started, waits, so the thread stops before the captured test
  // locals go out of scope. A FreeOnTerminate thread is not waited on here.
  ~TFnThread() override {
    Terminate();
    if (!FreeOnTerminate() && Started()) WaitFor();
  }
  using TThread::SetReturnValue;
  using TThread::Synchronize;
  bool IsTerminated() const { return Terminated(); }

 protected:
  void Execute() override { body_(this); }

 private:
  std::function<void(TFnThread*)> body_;
};

TEST(ThreadsTest, MainThreadCheck) {
  // The test thread counts as the main thread, the body does not, and the worker's ThreadID
  // differs from the caller's id.
  EXPECT_TRUE(IsMainThread());
  bool inThread = true;
  TFnThread t([&](TFnThread*) { inThread = IsMainThread(); });
  t.Start();
  t.WaitFor();
  EXPECT_FALSE(inThread);
  EXPECT_NE(t.ThreadID(), CurrentThreadId());
}

TEST(ThreadsTest, SynchronizeRunsOnTheMainThreadAndWaits) {
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> afterHandOver{false};
  int value = 0;
  TFnThread t([&](TFnThread* self) {
    // Synchronize blocks the worker until the main thread has run the closure.
    self->Synchronize([&] {
      ranOnMain = IsMainThread();
      value = 41;
    });
    afterHandOver = value == 41;  // the hand-over has run when Synchronize returns
    self->SetReturnValue(7);
  });
  t.Start();
  // WaitFor returns the value passed to SetReturnValue.
  EXPECT_EQ(t.WaitFor(), 7);  // serves the hand-over while waiting
  EXPECT_TRUE(ranOnMain);
  EXPECT_TRUE(afterHandOver);
  EXPECT_TRUE(t.Finished());
}

TEST(ThreadsTest, HandOverCarriesTheExceptionBack) {
  QString caught;
  TFnThread t([&](TFnThread* self) {
    try {
      // An exception thrown in the hand-over on the main thread is rethrown at Synchronize in the
      // worker with its type intact. Because the body catches it, no FatalException is recorded.
      self->Synchronize([] { throw EDatabaseError(QStringLiteral("falla en el hilo principal")); });
    } catch (const EDatabaseError& e) {
      caught = e.Message();
    }
  });
  t.Start();
  t.WaitFor();
  EXPECT_EQ(caught, QStringLiteral("falla en el hilo principal"));
  EXPECT_FALSE(t.FatalException());
}

TEST(ThreadsTest, HandOversServedByTheEventLoop) {
  std::atomic<int> count{0};
  TFnThread t([&](TFnThread* self) {
    // The main thread does not call WaitFor until the loop exits, so the five hand-overs are
    // served by exec.
    for (int i = 0; i < 5; ++i) self->Synchronize([&] { ++count; });
  });
  t.Start();
  // The event loop of the main thread serves them as well.
  QTimer poll;
  poll.start(5);
  // The timer checks every 5 ms and leaves the loop once the worker has finished.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (t.Finished()) QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  t.WaitFor();
  EXPECT_EQ(count, 5);
}

TEST(ThreadsTest, TerminateAndFatalException) {
  // Terminate only sets a flag that the body must poll. An exception that escapes the body becomes
  // the FatalException, and starting a finished thread again throws EThread.
  TFnThread looping([](TFnThread* self) {
    while (!self->IsTerminated()) QThread::msleep(1);
  });
  looping.Start();
  looping.Terminate();
  looping.WaitFor();
  EXPECT_TRUE(looping.Finished());

  TFnThread failing([](TFnThread*) { throw Exception(QStringLiteral("roto")); });
  failing.Start();
  failing.WaitFor();
  ASSERT_TRUE(failing.FatalException());
  EXPECT_EQ(failing.FatalExceptionMessage(), QStringLiteral("roto"));
  EXPECT_THROW(failing.Start(), EThread);
}

TEST(ThreadsTest, FreeOnTerminateRunsOnTerminateThenDeletes) {
  std::atomic<bool> destroyed{false};
  struct Flagged : TFnThread {
    std::atomic<bool>* flag;
    Flagged(std::atomic<bool>* f) : TFnThread([](TFnThread*) {}), flag(f) {}
    ~Flagged() override { *flag = true; }
  };
  auto* t = new Flagged(&destroyed);
  bool terminatedOnMain = false;
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TThread*) { terminatedOnMain = IsMainThread(); };
  // WaitFor on a FreeOnTerminate thread throws EThread. After the run, OnTerminate runs on the
  // main thread while hand-overs are served, and then the object is deleted, which the Flagged
  // destructor's flag shows.
  EXPECT_THROW(t->WaitFor(), EThread);
  t->Start();
  EXPECT_TRUE(ServeHandOversUntil([&] { return destroyed.load(); }, 5000));
  EXPECT_TRUE(terminatedOnMain);
}

TEST(ThreadsTest, QueueRunsWithoutWaitingAndReportsErrors) {
  QStringList shown;
  ov::test::AppHooksScope hooks;
  AppHooks().HandleException = [&](const std::exception_ptr& e) { shown << ExceptionMessage(e); };
  std::atomic<bool> queued{false};
  TFnThread t([&](TFnThread*) {
    // Queue returns without waiting. The closure runs later in CheckSynchronize on the main
    // thread, and its exception goes to the HandleException hook instead of propagating.
    Queue([] { throw Exception(QStringLiteral("en cola")); });
    queued = true;
  });
  t.Start();
  t.WaitFor();
  EXPECT_TRUE(queued);
  CheckSynchronize();
  EXPECT_EQ(shown, QStringList{"en cola"});
}

TEST(ThreadsTest, CheckSynchronizeWaitsForAHandOver) {
  // With nothing pending, CheckSynchronize(0) returns false. With a timeout it waits up to that
  // many ms for a hand-over. ServeHandOversUntil returns false when its condition never holds
  // within the time.
  EXPECT_FALSE(CheckSynchronize(0));
  std::atomic<bool> ran{false};
  TFnThread t([&](TFnThread* self) {
    QThread::msleep(20);
    self->Synchronize([&] { ran = true; });
  });
  t.Start();
  while (!ran) CheckSynchronize(1000);
  t.WaitFor();
  EXPECT_FALSE(ServeHandOversUntil([] { return false; }, 10));
}

TEST(ThreadsTest, CriticalSectionSerialises) {
  TCriticalSection lock;
  int counter = 0;
  // The same thread enters twice before leaving twice. The total of 20000 holds only if the
  // increments from the two threads never interleave.
  auto body = [&](TFnThread*) {
    for (int i = 0; i < 10000; ++i) {
      lock.Enter();
      lock.Enter();  // recursive
      ++counter;
      lock.Leave();
      lock.Leave();
    }
  };
  TFnThread a(body), b(body);
  a.Start();
  b.Start();
  a.WaitFor();
  b.WaitFor();
  EXPECT_EQ(counter, 20000);
}

}  // namespace

namespace {

class TAutoThread : public TThread {
 public:
  // Passing false creates the thread not suspended, and the test expects it to start only once the
  // event loop runs.
  explicit TAutoThread(std::atomic<bool>* ran) : TThread(false), ran_(ran) {}
  ~TAutoThread() override {
    if (Started()) WaitFor();
  }

 protected:
  void Execute() override { *ran_ = true; }

 private:
  std::atomic<bool>* ran_;
};

TEST(ThreadsTest, NotSuspendedStartsFromTheEventLoop) {
  std::atomic<bool> ran{false};
  TAutoThread t(&ran);
  EXPECT_FALSE(t.Started());  // not before the constructors have finished
  QCoreApplication::processEvents();
  EXPECT_TRUE(t.Started());
  t.WaitFor();
  EXPECT_TRUE(ran);
}

}  // namespace
