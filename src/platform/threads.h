// Threads and the hand-over to the main thread.
#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace ov {

// True on the thread that created the application object (the first thread to call this when
// there is none yet).
bool IsMainThread();
// Identifier of the calling thread (the system's thread id).
quint64 CurrentThreadId();

// Runs fn on the main thread and blocks until it has run; an exception raised by fn is carried
// back and raised again in the calling thread. On the main thread fn runs at once. The main
// thread runs queued hand-overs from its event loop or from CheckSynchronize.
void Synchronize(const std::function<void()>& fn);
// Main thread: runs the hand-overs queued so far, waiting up to timeoutMs for the first one.
// Answers whether any ran. Elsewhere it does nothing.
bool CheckSynchronize(int timeoutMs = 0);
// Main thread: serves hand-overs until done() is true (checked after each wake-up; call
// WakeMainThread when the condition changes) or timeoutMs passed (-1: no limit). Answers done().
bool ServeHandOversUntil(const std::function<bool()>& done, int timeoutMs = -1);
// Wakes a main thread waiting in CheckSynchronize or ServeHandOversUntil.
void WakeMainThread();
// Queues fn to run on the main thread without waiting for it (as a hand-over that nobody waits
// for); an exception of fn goes to the application's exception handler.
void Queue(const std::function<void()>& fn);

class ThreadRunner;

// A thread with terminate request and a fatal-exception slot. Derive and implement Execute.
// Created suspended, Start() runs it (call it once the object is fully constructed); with
// createSuspended false it starts from the creating thread's event loop, after the constructors
// have finished. A derived class whose Execute uses its own members ends the thread in its
// destructor (Terminate and WaitFor) unless it frees itself.
class TThread {
 public:
  explicit TThread(bool createSuspended = true);
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  // Requests termination and waits for the thread (serving hand-overs on the main thread).
  virtual ~TThread();

  void Start();
  // Sets Terminated; Execute is expected to poll it.
  void Terminate();
  bool Terminated() const;
  // Blocks until Execute has returned; on the main thread keeps serving hand-overs meanwhile.
  // Answers ReturnValue. Raises EThread "Cannot call WaitFor on a thread that frees itself"
  // with FreeOnTerminate, or when called from the thread itself.
  int WaitFor();
  bool Finished() const;
  bool Started() const;

  // With FreeOnTerminate the object deletes itself on the main thread (from its event loop or
  // while it serves hand-overs) after Execute returned and OnTerminate ran.
  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool value) { freeOnTerminate_ = value; }
  // Runs on the main thread after Execute returned.
  std::function<void(TThread* sender)> OnTerminate;
  // The exception that ended Execute (null when it returned normally) and its message.
  std::exception_ptr FatalException() const { return fatalException_; }
  QString FatalExceptionMessage() const;
  int ReturnValue() const { return returnValue_; }
  quint64 ThreadID() const { return threadId_; }

 protected:
  virtual void Execute() = 0;
  void SetReturnValue(int value) { returnValue_ = value; }
  // Synchronize of the thread (the same hand-over as the free function).
  void Synchronize(const std::function<void()>& fn) { ov::Synchronize(fn); }

 private:
  friend class ThreadRunner;
  void Run();
  void AfterRun();

  std::unique_ptr<ThreadRunner> runner_;
  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  bool freeOnTerminate_ = false;
  std::exception_ptr fatalException_;
  int returnValue_ = 0;
  std::atomic<quint64> threadId_{0};
};

// A lock for short critical sections (recursive, as the original critical sections).
class TCriticalSection {
 public:
  void Acquire() { mutex_.lock(); }
  void Release() { mutex_.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  bool TryEnter() { return mutex_.tryLock(); }

 private:
  QRecursiveMutex mutex_;
};

}  // namespace ov
