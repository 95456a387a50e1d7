/*
 * Lets worker threads hand functions to the main thread, and runs TThread objects on QThreads.
 * Hand-overs wait in one shared Hub queue, guarded by its mutex. Synchronize blocks until the
 * function has run, while Queue returns at once. The main thread drains the queue from
 * CheckSynchronize or ServeHandOversUntil, which sleep on mainWake, or through a call posted to
 * the application event loop. TThread::Run calls Execute and keeps any exception. AfterRun then
 * calls OnTerminate on the main thread, marks the thread finished and wakes the main thread.
 */
#include "platform/threads.h"

#include "platform/apphooks.h"
#include "platform/exceptions.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QWaitCondition>

#include <deque>

#include <sys/syscall.h>
#include <unistd.h>

namespace ov {

// A QThread whose run calls TThread::Run on the new thread. It does not own thread_; the TThread
// owns this object through runner_.
class ThreadRunner : public QThread {
 public:
  explicit ThreadRunner(TThread* thread) : thread_(thread) {}

 protected:
  void run() override { thread_->Run(); }

 private:
  TThread* thread_;
};

namespace {

struct HandOver {
  std::function<void()> fn;
  std::exception_ptr error;
  // Waited items live on Synchronize's stack until done is set. Unwaited items are heap-allocated
  // and deleted by RunPending.
  bool waited = true;  // false: queued without a waiter
  bool done = false;
};

struct Hub {
  QMutex mutex;
  QWaitCondition mainWake;  // a hand-over arrived or a waited condition changed
  QWaitCondition doneCond;  // a hand-over finished
  std::deque<HandOver*> queue;
  // Records a wake that arrived while the main thread was not waiting, so WaitForWake does not
  // sleep past it.
  bool wakeFlag = false;
};

Hub& TheHub() {
  static Hub hub;
  return hub;
}

QThread* MainThread() {
  // Without a QCoreApplication, the main thread is the first thread that ever calls MainThread.
  static QThread* first = QThread::currentThread();
  if (QCoreApplication* app = QCoreApplication::instance()) return app->thread();
  return first;
}

// Runs the queued hand-overs on the main thread; answers whether any ran.
bool RunPending() {
  Hub& hub = TheHub();
  std::deque<HandOver*> batch;
  {
    QMutexLocker lock(&hub.mutex);
    // The swap lets each fn run without holding the mutex. Items queued during the batch wait for
    // the next call.
    batch.swap(hub.queue);
  }
  for (HandOver* item : batch) {
    try {
      item->fn();
    } catch (...) {
      item->error = std::current_exception();
    }
    if (!item->waited) {
      // A queued item has no waiter to rethrow its error, so the error goes to HandleException.
      if (item->error) HandleException(item->error);
      delete item;
      continue;
    }
    QMutexLocker lock(&hub.mutex);
    // done is set under the mutex, so Synchronize cannot miss the wakeAll between its check and
    // its wait.
    item->done = true;
    hub.doneCond.wakeAll();
  }
  return !batch.empty();
}

void Enqueue(HandOver* item) {
  Hub& hub = TheHub();
  {
    QMutexLocker lock(&hub.mutex);
    hub.queue.push_back(item);
    hub.wakeFlag = true;
    hub.mainWake.wakeAll();
  }
  // Also reach a main thread that is running its event loop.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app, [] { RunPending(); }, Qt::QueuedConnection);
}

// Waits on the main thread until something arrives or the deadline passes.
void WaitForWake(const QDeadlineTimer& deadline) {
  Hub& hub = TheHub();
  QMutexLocker lock(&hub.mutex);
  // The thread sleeps only when nothing is pending, and clearing wakeFlag consumes the wake.
  if (hub.queue.empty() && !hub.wakeFlag) hub.mainWake.wait(&hub.mutex, deadline);
  hub.wakeFlag = false;
}

}  // namespace

bool IsMainThread() { return QThread::currentThread() == MainThread(); }

quint64 CurrentThreadId() { return quint64(::syscall(SYS_gettid)); }

void Synchronize(const std::function<void()>& fn) {
  // Only the main thread drains the queue, so queueing here and waiting would never return.
  if (IsMainThread()) {
    fn();
    return;
  }
  HandOver item;
  item.fn = fn;
  Enqueue(&item);
  Hub& hub = TheHub();
  {
    QMutexLocker lock(&hub.mutex);
    while (!item.done) hub.doneCond.wait(&hub.mutex);
  }
  // An exception thrown by fn on the main thread resurfaces in the calling thread.
  if (item.error) std::rethrow_exception(item.error);
}

void Queue(const std::function<void()>& fn) {
  auto* item = new HandOver;
  item->fn = fn;
  item->waited = false;
  Enqueue(item);
}

bool CheckSynchronize(int timeoutMs) {
  if (!IsMainThread()) return false;
  // It sleeps up to timeoutMs only if the queue is empty, and returns whether any hand-over ran.
  if (timeoutMs > 0) {
    bool empty;
    {
      QMutexLocker lock(&TheHub().mutex);
      empty = TheHub().queue.empty();
    }
    if (empty) WaitForWake(QDeadlineTimer(timeoutMs));
  }
  return RunPending();
}

bool ServeHandOversUntil(const std::function<bool()>& done, int timeoutMs) {
  // A negative timeout waits forever; 0 makes a single pass.
  const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
  for (;;) {
    if (IsMainThread()) RunPending();
    if (done()) return true;
    if (deadline.hasExpired()) return false;
    WaitForWake(deadline);
  }
}

void WakeMainThread() {
  Hub& hub = TheHub();
  QMutexLocker lock(&hub.mutex);
  hub.wakeFlag = true;
  hub.mainWake.wakeAll();
}

// ---- TThread --------------------------------------------------------------------------------

TThread::TThread(bool createSuspended) : runner_(std::make_unique<ThreadRunner>(this)) {
  // Start is posted to the creating thread's event loop, so it runs after construction ends. The
  // Started check skips it when Start was already called.
  if (!createSuspended)
    QMetaObject::invokeMethod(
        runner_.get(),
        [this] {
          if (!Started()) Start();
        },
        Qt::QueuedConnection);
}

TThread::~TThread() {
  if (Started() && !Finished()) {
    Terminate();
    // Serving hand-overs lets a worker blocked in Synchronize, such as in OnTerminate, reach
    // Finished.
    if (IsMainThread()) ServeHandOversUntil([this] { return Finished(); });
  }
  runner_->wait();
}

void TThread::Start() {
  if (Started()) throw EThread(QStringLiteral("Thread already started"));
  started_ = true;
  runner_->start();
}

void TThread::Terminate() { terminated_ = true; }

bool TThread::Terminated() const { return terminated_; }

bool TThread::Finished() const { return finished_; }

bool TThread::Started() const { return started_; }

QString TThread::FatalExceptionMessage() const {
  return fatalException_ ? ExceptionMessage(fatalException_) : QString();
}

int TThread::WaitFor() {
  if (freeOnTerminate_) throw EThread(QStringLiteral("Cannot call WaitFor on a thread that frees itself"));
  if (runner_.get() == QThread::currentThread())
    throw EThread(QStringLiteral("Cannot call WaitFor on the thread itself"));
  if (!Started()) return returnValue_;
  // Without serving hand-overs here, a worker calling Synchronize would block forever while the
  // main thread waits.
  if (IsMainThread()) ServeHandOversUntil([this] { return Finished(); });
  runner_->wait();
  return returnValue_;
}

void TThread::Run() {
  threadId_ = CurrentThreadId();
  try {
    Execute();
  } catch (...) {
    fatalException_ = std::current_exception();
  }
  AfterRun();
}

void TThread::AfterRun() {
  if (OnTerminate) {
    try {
      ov::Synchronize([this] { OnTerminate(this); });
    } catch (...) {
      // An exception from OnTerminate reaches HandleException on the main thread.
      Queue([error = std::current_exception()] { HandleException(error); });
    }
  }
  // The flag is read before finished_ is set, since a waiter may destroy the object once it sees
  // Finished.
  const bool freeSelf = freeOnTerminate_;
  finished_ = true;
  // Wakes ServeHandOversUntil so it re-checks Finished.
  WakeMainThread();
  if (freeSelf) Queue([this] { delete this; });
}

}  // namespace ov
