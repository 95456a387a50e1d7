#pragma once
// SQL monitor: the process-wide trace hook through which databases, transactions, statements
// and services report their events, and the inter-process channel that carries the messages to
// monitors in any process of the same user.
//
// The hook is disabled at creation and nothing in the program enables it. Components ask
// ActiveMonitorHook(), which answers null (one atomic read, nothing created) unless a hook exists
// and is enabled; an enabled hook publishes an event when its kind is in both the hook's and the
// component's trace flags.
//
// Channel (fixed for monitors in other processes): POSIX shared memory objects, created owner-only
// (mode 0600) and refused when they belong to another user or are open to others:
//   "/FB.SQL.MONITOR.SharedMem1_0"           1024-byte record (layout in TGlobalInterface)
//   "/FB.SQL.MONITOR.Mutex1_0"               a robust process-shared mutex, one writer per message
//   "/FB.SQL.MONITOR.WriteEvent1_0"          data available (manual-reset event)
//   "/FB.SQL.MONITOR.WriteFinishedEvent1_0"  writer idle
// An event is a 32-bit word (1 set, 0 reset) waited on with a shared futex. The read-ready and
// read-finished gates are their lock counts in the record (offsets 0 and 4), open at 0 and waited
// on with a futex on the count itself: a separate event beside a count lets one reader's unlock
// open the gate over another reader's fresh lock, and that reader then misses chunks.
// Opening and closing are serialised by an open-file-description lock on byte 0 of the record
// object; every process that has the channel open holds a shared lock on byte 1, and the last one
// to close unlinks the names. Text travels as UTF-8.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "platform/component.h"
#include "platform/dateutils.h"
#include "platform/threads.h"

namespace ov {

class TIBSQL;
class TIBCustomService;
class TIBSQLMonitor;

// The ordinal of a trace kind (0 for tfQPrepare ... 9 for tfMisc), as carried in messages.
int TraceFlagOrdinal(TTraceFlag flag);

// ---- Inter-process layer --------------------------------------------------------------------

// The channel's object names are this prefix followed by "SharedMem1_0", "Mutex1_0",
// "WriteEvent1_0" and "WriteFinishedEvent1_0"; by default DefaultMonitorChannelPrefix. Tests that
// run side by side keep their channels apart with prefixes of their own; set it before the
// channel opens.
void SetMonitorChannelPrefix(const QByteArray& prefix);
// "/FB.SQL.MONITOR.<user id>.<word>.": each user's channel is their own, and the word is a random
// one kept in the user's private folder (UserRuntimeFolder), so another local user can neither
// guess the names nor create the objects first and block it.
QByteArray DefaultMonitorChannelPrefix();

// One named shared object mapped read/write. Raises code 58 "Cannot create shared resource.
// (Windows error %d)" with the system's error number when it can be neither created nor opened,
// cannot be mapped, or belongs to another user or is readable by others.
class TIpcCommon {
 public:
  TIpcCommon(const TIpcCommon&) = delete;
  TIpcCommon& operator=(const TIpcCommon&) = delete;
  virtual ~TIpcCommon();
  // The object did not exist and was made by this process.
  bool Created() const { return created_; }

 protected:
  // lockOpen: takes the open lock (byte 0) before looking at the object, and keeps it.
  TIpcCommon(const char* name, std::size_t size, bool lockOpen = false);
  void* View() const { return view_; }
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
  void* view_ = nullptr;
  std::size_t size_;
  bool created_ = false;
};

// The 1024-byte shared record, handed out in pieces in order.
class TSharedMemory : public TIpcCommon {
 public:
  static constexpr int kSize = 1024;
  TSharedMemory();
  ~TSharedMemory() override;
  // The next n bytes (n = 0: all the rest).
  char* Allocate(int n);
  // Under the open lock (byte 0): a process that found the record unlinked by its last user
  // opens it again.
  bool Unlinked() const;
  void LockOpen();
  void UnlockOpen();
  // Holds the shared use lock; answers whether this process is the only user left.
  void HoldUse();
  bool LastUser();

 private:
  int next_ = 0;
};

// The mutex held by one writer for a whole message; a holder that died passes it on.
class TMutex : public TIpcCommon {
 public:
  TMutex();
  void Lock();
  void Unlock();
};

// A manual-reset event in shared memory.
class TSharedEvent : public TIpcCommon {
 public:
  explicit TSharedEvent(const char* name);
  void Set();
  void Reset();
  bool IsSet() const;
  // Waits until set; timeoutMs < 0: no limit. Answers whether it is set.
  bool Wait(int timeoutMs) const;

 private:
  std::int32_t* word_;
};

// Lock = reset, Unlock = set, Pass = wait until set. A stop condition, when given, is checked
// once a second while waiting; Pass then answers false.
class TSingleLockGate {
 public:
  explicit TSingleLockGate(const char* name) : event_(name) {}
  void Lock() { event_.Reset(); }
  void Unlock() { event_.Set(); }
  bool Pass(const std::function<bool()>& stop = {});

 private:
  TSharedEvent event_;
};

// A gate that stays closed while any holder holds a lock; the lock count lives in the record.
// Pass waits in steps of 1000 ms; after a step that timed out with the count still above 0 it
// unlocks once and calls OnTimeout (a holder that did not move within a second is taken for
// gone).
class TMultilockGate {
 public:
  explicit TMultilockGate(TSharedMemory& memory);
  void Lock();
  void Unlock();
  void Pass();
  std::int32_t LockCount() const;
  std::function<void()> OnTimeout;

 private:
  // Waits up to timeoutMs for the count to reach 0; answers whether it did.
  bool WaitOpen(int timeoutMs) const;

  std::int32_t* count_;
};

// The channel: record, mutex and gates. Record layout (little-endian): 0 read-ready lock count,
// 4 read-finished lock count, 8 number of readers, 12 kind of the chunk (trace ordinal),
// 16 timestamp (double, days since 1899-12-30, local time), 24 number of text bytes, 28 text
// (996 bytes, the largest chunk).
class TGlobalInterface {
 public:
  static constexpr int kMaxChunk = 996;

  // Opens the named objects, creating them when this process is the first.
  TGlobalInterface();
  ~TGlobalInterface();
  TGlobalInterface(const TGlobalInterface&) = delete;
  TGlobalInterface& operator=(const TGlobalInterface&) = delete;

  int MonitorCount() const;
  void IncMonitorCount();
  void DecMonitorCount();
  void SendChunk(int kind, TDateTime timestamp, const QByteArray& bytes);
  void ReceiveChunk(int& kind, TDateTime& timestamp, QByteArray& bytes) const;

  TMutex& Mutex() { return *mutex_; }
  TSingleLockGate& DataAvailable() { return *dataAvailable_; }
  TSingleLockGate& WriterIdle() { return *writerIdle_; }
  TMultilockGate& ReadReady() { return *readReady_; }
  TMultilockGate& ReadFinished() { return *readFinished_; }

 private:
  void Open();
  void InitializeRecord();

  std::unique_ptr<TSharedMemory> memory_;
  std::unique_ptr<TMutex> mutex_;
  std::unique_ptr<TSingleLockGate> dataAvailable_;
  std::unique_ptr<TSingleLockGate> writerIdle_;
  std::unique_ptr<TMultilockGate> readReady_;
  std::unique_ptr<TMultilockGate> readFinished_;
  std::int32_t* monitorCount_ = nullptr;
  std::int32_t* kind_ = nullptr;
  char* timestamp_ = nullptr;
  std::int32_t* size_ = nullptr;
  char* text_ = nullptr;
};

// ---- Messages and threads --------------------------------------------------------------------

// A message or a chunk of one: kind (trace ordinal), UTF-8 text, local time of queueing.
struct TTraceObject {
  int kind = 0;
  QByteArray text;
  TDateTime timestamp = 0;
};

// Writes queued messages to the readers of every process; one per process.
class TWriterThread final : public TThread {
 public:
  // Starts at once.
  explicit TWriterThread(TGlobalInterface& channel);
  ~TWriterThread() override;
  void QueueMessage(const QByteArray& text, int kind);
  // Terminates and wakes the thread; it still writes what is queued.
  void Stop();
  // The monitor is freed on the main thread once the entries queued before it are written.
  void QueueRelease(std::unique_ptr<TIBSQLMonitor> monitor);

 protected:
  void Execute() override;

 private:
  struct Entry {
    TTraceObject message;
    std::unique_ptr<TIBSQLMonitor> release;
  };
  bool QueueEmpty();
  void WaitForEntries();
  void ServeHead();
  void WriteMessage(const TTraceObject& message);
  void WriteChunk(const TTraceObject& message, const QByteArray& bytes);

  TGlobalInterface& channel_;
  std::mutex queueLock_;
  std::condition_variable queueEvent_;
  bool queueSignalled_ = false;
  std::deque<Entry> queue_;
};

// Reads the channel for this process's monitors; one per process.
class TReaderThread final : public TThread {
 public:
  // Counts itself among the readers and starts at once.
  explicit TReaderThread(TGlobalInterface& channel);
  ~TReaderThread() override;
  void AddMonitor(TIBSQLMonitor* monitor);
  // Answers false when the monitor was listed and none remain.
  bool RemoveMonitor(TIBSQLMonitor* monitor);

 protected:
  void Execute() override;

 private:
  bool Stopping() const;
  bool ReadChunk(TTraceObject& chunk);
  void Deliver(const TTraceObject& chunk);

  TGlobalInterface& channel_;
  TCriticalSection listLock_;
  std::vector<TIBSQLMonitor*> monitors_;
  bool holdsReadReady_ = false;
  bool holdsReadFinished_ = false;
};

// ---- Hook -----------------------------------------------------------------------------------

class IMonitorHook {
 public:
  virtual ~IMonitorHook() = default;
  virtual void AttachMonitor(TIBSQLMonitor* monitor) = 0;
  virtual void DetachMonitor(TIBSQLMonitor* monitor) = 0;
  virtual void QueueMonitorRelease(std::unique_ptr<TIBSQLMonitor> monitor) = 0;
  virtual void TracePrepare(TIBSQL* sql) = 0;
  virtual void TraceExecute(TIBSQL* sql) = 0;
  virtual void TraceFetch(TIBSQL* sql) = 0;
  virtual void TraceConnect(TIBDatabase* database) = 0;
  virtual void TraceDisconnect(TIBDatabase* database) = 0;
  virtual void TraceStartTransaction(TIBTransaction* transaction) = 0;
  virtual void TraceCommit(TIBTransaction* transaction) = 0;
  virtual void TraceCommitRetaining(TIBTransaction* transaction) = 0;
  virtual void TraceRollback(TIBTransaction* transaction) = 0;
  virtual void TraceRollbackRetaining(TIBTransaction* transaction) = 0;
  virtual void TraceServiceAttach(TIBCustomService* service) = 0;
  virtual void TraceServiceDetach(TIBCustomService* service) = 0;
  virtual void TraceServiceQuery(TIBCustomService* service) = 0;
  virtual void TraceServiceStart(TIBCustomService* service) = 0;
  virtual void TraceMisc(const QString& text) = 0;
  virtual TTraceFlags TraceFlags() const = 0;
  virtual int MonitorCount() const = 0;
  virtual void SetTraceFlags(TTraceFlags flags) = 0;
  virtual bool Enabled() const = 0;
  virtual void SetEnabled(bool value) = 0;
};

// The process-wide hook: disabled and with every trace kind at creation.
class TIBSQLMonitorHook : public IMonitorHook {
 public:
  TIBSQLMonitorHook();
  ~TIBSQLMonitorHook() override;

  // Opens the channel when needed, starts the reader when there is none, lists the monitor.
  void AttachMonitor(TIBSQLMonitor* monitor) override;
  // Unlists the monitor; the last one stops the reader (woken by a blank tfMisc message). A
  // thread that ended with an exception raises code 117 "%s Thread failed with Exception: %s".
  void DetachMonitor(TIBSQLMonitor* monitor) override;
  // Frees the monitor on the main thread after the messages queued so far.
  void QueueMonitorRelease(std::unique_ptr<TIBSQLMonitor> monitor) override;
  void TracePrepare(TIBSQL* sql) override;
  void TraceExecute(TIBSQL* sql) override;
  void TraceFetch(TIBSQL* sql) override;
  void TraceConnect(TIBDatabase* database) override;
  void TraceDisconnect(TIBDatabase* database) override;
  void TraceStartTransaction(TIBTransaction* transaction) override;
  void TraceCommit(TIBTransaction* transaction) override;
  void TraceCommitRetaining(TIBTransaction* transaction) override;
  void TraceRollback(TIBTransaction* transaction) override;
  void TraceRollbackRetaining(TIBTransaction* transaction) override;
  void TraceServiceAttach(TIBCustomService* service) override;
  void TraceServiceDetach(TIBCustomService* service) override;
  void TraceServiceQuery(TIBCustomService* service) override;
  void TraceServiceStart(TIBCustomService* service) override;
  void TraceMisc(const QString& text) override;
  TTraceFlags TraceFlags() const override { return traceFlags_; }
  void SetTraceFlags(TTraceFlags flags) override { traceFlags_ = flags; }
  // The shared number of readers; 0 while the channel is not open in this process.
  int MonitorCount() const override;
  bool Enabled() const override { return enabled_; }
  // Switching off stops the writer thread.
  void SetEnabled(bool value) override;

  // The channel is open in this process; a writer thread exists.
  bool ChannelOpen() const { return channel_ != nullptr; }
  bool WriterRunning() const { return writer_ != nullptr; }
  // Process shutdown: stops the reader (waking it) and the writer.
  void Shutdown();

 private:
  void WriteTrace(const QString& text, TTraceFlag kind);
  void TraceTransaction(TIBTransaction* transaction, const char* what);
  void TraceService(TIBCustomService* service, const char* what);
  bool InBothFlags(TTraceFlags componentFlags, TTraceFlags kinds) const;
  TGlobalInterface& Channel();
  TWriterThread& Writer();
  void StopWriter();
  void WakeReader();

  std::unique_ptr<TGlobalInterface> channel_;
  std::unique_ptr<TWriterThread> writer_;
  std::unique_ptr<TReaderThread> reader_;
  TTraceFlags traceFlags_;
  bool enabled_ = false;
};

// The process-wide hook, created on the first call; null once shutdown has begun.
IMonitorHook* MonitorHook();
// The hook when it exists and is enabled, else null; creates nothing. Components call this.
IMonitorHook* ActiveMonitorHook();
// Switch the process-wide hook on or off.
void EnableMonitoring();
void DisableMonitoring();
// The module's final clean-up (also run when the application object goes, or at exit).
void ShutdownMonitoring();

// Tells the hook of the end of a transaction by its action.
void TraceTransactionEnd(IMonitorHook& hook, TIBTransaction* transaction, TTransactionAction action);

// ---- Monitor --------------------------------------------------------------------------------

using TSQLEvent = std::function<void(const QString& text, TDateTime timestamp)>;

// A monitor of this process. Attached to the hook (AttachMonitor), it receives on the main thread
// every message published on the channel by any process, and calls OnSQL for those whose kind is
// in its TraceFlags. A monitor detaches itself when freed.
class TIBSQLMonitor : public TComponent {
  Q_OBJECT

 public:
  explicit TIBSQLMonitor(ComponentCore* owner = nullptr);
  ~TIBSQLMonitor() override;

  TTraceFlags TraceFlags() const { return traceFlags_; }
  void SetTraceFlags(TTraceFlags flags) { traceFlags_ = flags; }
  // Main thread: hands one message to OnSQL when its kind is wanted.
  void ReceiveMessage(const TTraceObject& message);

  TSQLEvent OnSQL;

 private:
  TTraceFlags traceFlags_;
};

// A statement text with the literal after each PASSWORD keyword replaced by '***'.
QString MaskPasswords(const QString& sql);

}  // namespace ov
