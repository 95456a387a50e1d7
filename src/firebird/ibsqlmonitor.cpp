/*
 * Carries SQL trace messages between the processes of one user through named shared-memory
 * objects: a record holding gate counters, a monitor count and one text chunk, a process-shared
 * robust mutex and two named events. Statements, transactions, connections and services report to
 * the process-wide TIBSQLMonitorHook, which formats each message and queues it to a TWriterThread.
 * While any reader is counted, that thread splits the UTF-8 text into chunks and passes each one
 * through a handshake of gates with every TReaderThread. A reader hands each chunk, on the main
 * thread, to the TIBSQLMonitor components attached in its process; they filter it by their trace
 * flags and raise OnSQL. TGlobalInterface creates or joins the record under a byte lock, and the
 * last process to leave unlinks all four names.
 */
#include "firebird/ibsqlmonitor.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "firebird/ibservices.h"
#include "firebird/ibsql.h"
#include "platform/apphooks.h"
#include "platform/folders.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Object names below the channel prefix. kAllNames lists every one of them so that the channel's
// last user can unlink them all.
constexpr const char* kSharedMemName = "SharedMem1_0";
constexpr const char* kMutexName = "Mutex1_0";
constexpr const char* kWriteEventName = "WriteEvent1_0";
constexpr const char* kWriteFinishedEventName = "WriteFinishedEvent1_0";
constexpr const char* kAllNames[] = {kSharedMemName, kMutexName, kWriteEventName, kWriteFinishedEventName};

// Formed on first use and replaceable by SetMonitorChannelPrefix. ChannelName reads it each time
// an object is opened or unlinked.
QByteArray& ChannelPrefix() {
  static QByteArray prefix = DefaultMonitorChannelPrefix();
  return prefix;
}

QByteArray ChannelName(const char* name) { return ChannelPrefix() + name; }

// Polling step of the gates and of the writer's queue wait, in milliseconds. Stop requests and
// readers that no longer answer are noticed within about this time.
constexpr int kStepMs = 1000;
const QString kLineBreak = QStringLiteral("\r\n");
const TTraceFlags kAllTraceFlags = TTraceFlags::fromInt(0x3FF);

// Set once by ShutdownMonitoring. From then on no hook is created or made active, and both threads
// stop waiting for more.
std::atomic<bool> shuttingDown{false};
// processHook is the hook that MonitorHook created. activeHook is that same hook while it is
// enabled, else nullptr. hookLock guards the creation and deletion of processHook.
std::atomic<TIBSQLMonitorHook*> processHook{nullptr};
std::atomic<IMonitorHook*> activeHook{nullptr};
std::mutex hookLock;

[[noreturn]] void SharedResourceError(int error) { IBError(ibceCannotCreateSharedResource, {error}); }

// Open-file-description lock on one byte of the object; F_RDLCK, F_WRLCK or F_UNLCK.
bool LockByte(int fd, short type, off_t byte, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  for (;;) {
    // OFD locks belong to the open file description, not to the process. Two descriptors in one
    // process conflict just as two processes would, and closing a descriptor releases its locks. A
    // wait cut short by a signal is retried; without wait, a byte that is already locked returns
    // false.
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Atomic access to a 32-bit word in mapped memory that other processes share.
std::atomic_ref<std::int32_t> Shared(std::int32_t* value) { return std::atomic_ref<std::int32_t>(*value); }

// Uses plain (not private) futex operations, so waits and wakes work across every process that
// maps the same object.
long Futex(std::int32_t* word, int op, int value, const timespec* timeout) {
  return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

// The end of the chunk that starts at start: at most kMaxChunk bytes, not splitting a UTF-8
// sequence.
int ChunkEnd(const QByteArray& text, int start) {
  // Example, if kMaxChunk were 8: a 3-byte character starting at offset 7 puts continuation bytes
  // at 8 and 9. cut backs up from 8 to 7, so the chunk is bytes 0..6. If every byte after start
  // were a continuation byte, the hard limit end is used instead.
  const int end = std::min<int>(start + TGlobalInterface::kMaxChunk, int(text.size()));
  if (end == text.size()) return end;
  int cut = end;
  while (cut > start && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut > start ? cut : end;
}

QString ThreadFailure(const char* which, const std::exception_ptr& error) {
  return Format(IBClientErrorMessage(ibceThreadFailed), {QString::fromLatin1(which), ExceptionMessage(error)});
}

// Post routines run when the QCoreApplication is destroyed. Without an application instance, the
// process exit runs the routine instead.
void RegisterShutdown() {
  if (QCoreApplication::instance())
    qAddPostRoutine(ShutdownMonitoring);
  else
    std::atexit(ShutdownMonitoring);
}

}  // namespace

// The bit position of a single flag; for example, 0x8 gives 3. Messages carry this number as their
// kind, and ReceiveMessage turns it back into the flag with 1 << kind.
int TraceFlagOrdinal(TTraceFlag flag) { return std::countr_zero(unsigned(flag)); }

namespace {

constexpr int kTokenSize = 16;

// 64 random bits as lower-case hex, zero-padded to 16 digits; for example, 0xABC becomes
// 0000000000000abc.
QByteArray FreshToken() {
  return QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(kTokenSize, '0');
}

// The word kept in the file: a regular file of this user holding kTokenSize hex digits.
std::optional<QByteArray> ReadToken(const QByteArray& path) {
  // Returns nullopt when open fails, for instance when the file is absent or is a symbolic link
  // refused by O_NOFOLLOW. Returns an empty word when the file opens but is not acceptable;
  // ChannelToken then removes it.
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const auto closeFile = qScopeGuard([fd] { ::close(fd); });
  struct stat info {};
  // The buffer is one byte longer than a word. A file longer than kTokenSize digits therefore
  // reads more than kTokenSize bytes and is refused, as is a shorter one.
  char buffer[kTokenSize + 1];
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      ::read(fd, buffer, sizeof buffer) != kTokenSize)
    return QByteArray();
  const QByteArray token(buffer, kTokenSize);
  const bool hex = std::all_of(token.cbegin(), token.cend(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
  return hex ? token : QByteArray();
}

// A random word that this user's processes share through a file in their private folder, so
// another local user can neither guess the channel's names nor take them first. It is made once,
// by whoever comes first; without a private folder the process keeps a word of its own.
QByteArray ChannelToken() {
  const QString folder = UserRuntimeFolder();
  if (folder.isEmpty()) return FreshToken();
  const QByteArray path = QFile::encodeName(folder + QStringLiteral("sqlmonitor.id"));
  // After three rounds without a usable shared file, the process uses a word of its own, and no
  // other process joins its channel.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (const std::optional<QByteArray> token = ReadToken(path)) {
      if (!token->isEmpty()) return *token;
      ::unlink(path.constData());  // not a word of ours
    }
    // Written whole under a name of this process, then linked in place unless another came first.
    const QByteArray temp = path + '.' + QByteArray::number(::getpid());
    const QByteArray token = FreshToken();
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    // No file can be made in the folder, so the process keeps a word of its own.
    if (fd < 0) break;
    const bool written = ::write(fd, token.constData(), kTokenSize) == kTokenSize;
    ::close(fd);
    // link fails when the file appeared in the meantime, and the next round reads the other
    // process's word. The temporary name is removed either way.
    const bool linked = written && ::link(temp.constData(), path.constData()) == 0;
    ::unlink(temp.constData());
    if (linked) return token;
  }
  return FreshToken();
}

}  // namespace

// For example, euid 1000 gives "/FB.SQL.MONITOR.1000.<16 hex digits>.", to which ChannelName
// appends names such as Mutex1_0.
QByteArray DefaultMonitorChannelPrefix() {
  return "/FB.SQL.MONITOR." + QByteArray::number(::geteuid()) + '.' + ChannelToken() + '.';
}

void SetMonitorChannelPrefix(const QByteArray& prefix) { ChannelPrefix() = prefix; }

// ---- TIpcCommon ----------------------------------------------------------------------------

TIpcCommon::TIpcCommon(const char* name, std::size_t size, bool lockOpen) : size_(size) {
  // Created readable and writable by the owner only. An existing object of the same name is opened
  // as it is, and the checks below decide whether it may be used.
  fd_ = ::shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd_ < 0) SharedResourceError(errno);
  // Closes the descriptor before raising, because a constructor that throws runs no destructor.
  auto fail = [this](int error) {
    ::close(fd_);
    fd_ = -1;
    SharedResourceError(error);
  };
  // With lockOpen, the write lock on byte 0 is taken before the size is read. Only one process at
  // a time can then find the object empty, size it and fill it.
  if (lockOpen && !LockByte(fd_, F_WRLCK, 0, true)) fail(errno);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) fail(errno);
  // Statement texts and values travel here: only this user's own, private objects will do.
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) fail(EACCES);
  // Size 0 means this call made the object, and Created() tells the caller to initialize its
  // contents. A larger existing object is accepted; a smaller one fails with EINVAL.
  if (info.st_size == 0) {
    created_ = true;
    if (::ftruncate(fd_, off_t(size)) != 0) fail(errno);
  } else if (std::size_t(info.st_size) < size) {
    fail(EINVAL);
  }
  view_ = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (view_ == MAP_FAILED) {
    view_ = nullptr;
    fail(errno);
  }
}

TIpcCommon::~TIpcCommon() {
  if (view_) ::munmap(view_, size_);
  if (fd_ >= 0) ::close(fd_);
}

// ---- TSharedMemory -------------------------------------------------------------------------

TSharedMemory::TSharedMemory() : TIpcCommon(ChannelName(kSharedMemName).constData(), kSize, true) {}

TSharedMemory::~TSharedMemory() = default;

// Bump allocation from the start of the view: pieces follow one another in call order, so every
// process must request the same sizes in the same order to see the same layout. n = 0 takes the
// whole rest; a request past the end raises ENOMEM.
char* TSharedMemory::Allocate(int n) {
  const int rest = kSize - next_;
  if (n == 0) n = rest;
  if (n > rest) SharedResourceError(ENOMEM);
  char* piece = static_cast<char*>(View()) + next_;
  next_ += n;
  return piece;
}

// True when the name was unlinked after this descriptor was opened (no link left), or when the
// object cannot be examined.
bool TSharedMemory::Unlinked() const {
  struct stat info {};
  return ::fstat(Descriptor(), &info) != 0 || info.st_nlink == 0;
}

void TSharedMemory::LockOpen() {
  if (!LockByte(Descriptor(), F_WRLCK, 0, true)) SharedResourceError(errno);
}

void TSharedMemory::UnlockOpen() { LockByte(Descriptor(), F_UNLCK, 0, false); }

// Each user keeps a shared read lock on byte 1 for as long as it holds the descriptor. LastUser's
// write lock on that byte converts this descriptor's own read lock, and it succeeds only while no
// other descriptor holds one.
void TSharedMemory::HoldUse() {
  if (!LockByte(Descriptor(), F_RDLCK, 1, true)) SharedResourceError(errno);
}

bool TSharedMemory::LastUser() { return LockByte(Descriptor(), F_WRLCK, 1, false); }

// ---- TMutex --------------------------------------------------------------------------------

TMutex::TMutex() : TIpcCommon(ChannelName(kMutexName).constData(), sizeof(pthread_mutex_t)) {
  // Only the process that created the object initializes the mutex; later users map it as it is.
  // The mutex is robust, so a holder's death is reported to the next locker instead of blocking it
  // forever.
  if (!Created()) return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  const int result = pthread_mutex_init(static_cast<pthread_mutex_t*>(View()), &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (result != 0) SharedResourceError(result);
}

void TMutex::Lock() {
  auto* mutex = static_cast<pthread_mutex_t*>(View());
  const int result = pthread_mutex_lock(mutex);
  // A holder that died released it; its message was cut short, the mutex itself is sound.
  if (result == EOWNERDEAD)
    pthread_mutex_consistent(mutex);
  else if (result != 0)
    SharedResourceError(result);
}

void TMutex::Unlock() { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(View())); }

// ---- TSharedEvent --------------------------------------------------------------------------

TSharedEvent::TSharedEvent(const char* name)
    : TIpcCommon(name, sizeof(std::int32_t)), word_(static_cast<std::int32_t*>(View())) {
  // A new event starts set.
  if (Created()) Shared(word_).store(1);
}

void TSharedEvent::Set() {
  // Stores before waking, so a waiter that is woken or arrives late sees 1 and stops waiting.
  Shared(word_).store(1);
  Futex(word_, FUTEX_WAKE, INT_MAX, nullptr);
}

void TSharedEvent::Reset() { Shared(word_).store(0); }

bool TSharedEvent::IsSet() const { return Shared(word_).load() != 0; }

// A negative timeoutMs waits without limit. FUTEX_WAIT sleeps only while the word is still 0, so a
// Set between the check and the call is not lost. Early wakes loop and sleep for the time left:
// with 1000 ms and a wake after 300 ms, the next sleep is about 700 ms.
bool TSharedEvent::Wait(int timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!IsSet()) {
    if (timeoutMs < 0) {
      Futex(word_, FUTEX_WAIT, 0, nullptr);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
    Futex(word_, FUTEX_WAIT, 0, &timeout);
  }
  return true;
}

// ---- Gates ---------------------------------------------------------------------------------

bool TSingleLockGate::Pass(const std::function<bool()>& stop) {
  // Without a stop test, the event is awaited without limit. Otherwise the stop test runs once per
  // kStepMs, and a stop returns false.
  if (!stop) return event_.Wait(-1);
  while (!event_.Wait(kStepMs))
    if (stop()) return false;
  return true;
}

// The gate's counter is the next 4 bytes of the record. It counts the locks held on the gate
// across all processes, and the gate is open at 0.
TMultilockGate::TMultilockGate(TSharedMemory& memory)
    : count_(reinterpret_cast<std::int32_t*>(memory.Allocate(sizeof(std::int32_t)))) {}

void TMultilockGate::Lock() { Shared(count_).fetch_add(1); }

// A count driven below zero by more unlocks than locks is set back to 0. Whenever it reaches 0 or
// less, every waiter is woken; for example, both 1 -> 0 and 0 -> -1 -> 0 wake.
void TMultilockGate::Unlock() {
  std::int32_t count = Shared(count_).fetch_sub(1) - 1;
  if (count > 0) return;
  while (count < 0 && !Shared(count_).compare_exchange_weak(count, 0)) {
  }
  Futex(count_, FUTEX_WAKE, INT_MAX, nullptr);
}

// True once the count is 0 or less; false when timeoutMs elapses first. The futex sleeps only
// while the count still has the value just read, so a change in between ends the sleep at once.
bool TMultilockGate::WaitOpen(int timeoutMs) const {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (std::int32_t count = LockCount(); count > 0; count = LockCount()) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
    Futex(count_, FUTEX_WAIT, count, &timeout);
  }
  return true;
}

// Ends only when the gate opens. Each step that ends with the gate still locked drops one lock and
// calls OnTimeout, which the channel points at DecMonitorCount. A reader that stops answering then
// holds the writer for about kStepMs per lock instead of forever.
void TMultilockGate::Pass() {
  while (!WaitOpen(kStepMs)) {
    if (LockCount() > 0) {
      Unlock();
      if (OnTimeout) OnTimeout();
    }
  }
}

std::int32_t TMultilockGate::LockCount() const { return Shared(count_).load(); }

// ---- TGlobalInterface ----------------------------------------------------------------------

TGlobalInterface::TGlobalInterface() {
  // A record unlinked by its last user while this process waited for the open lock is left for
  // the one that replaces it.
  do {
    // Each TSharedMemory waits for the open lock. A replaced one is closed by this assignment,
    // which also drops its locks.
    memory_ = std::make_unique<TSharedMemory>();
  } while (memory_->Unlinked());
  // Everything up to UnlockOpen runs under the open lock, so a creator's InitializeRecord is done
  // before another process can use the record. HoldUse marks this process as a user before the
  // lock is given up, so a leaving process cannot take itself for the last one.
  Open();
  memory_->HoldUse();
  memory_->UnlockOpen();
}

void TGlobalInterface::Open() {
  // The allocation order fixes the layout: gate counters at offsets 0 and 4, monitor count at 8,
  // kind at 12, an 8-byte timestamp at 16, size at 24, and text from 28 to the end.
  readReady_ = std::make_unique<TMultilockGate>(*memory_);
  readFinished_ = std::make_unique<TMultilockGate>(*memory_);
  monitorCount_ = reinterpret_cast<std::int32_t*>(memory_->Allocate(4));
  kind_ = reinterpret_cast<std::int32_t*>(memory_->Allocate(4));
  timestamp_ = memory_->Allocate(8);
  size_ = reinterpret_cast<std::int32_t*>(memory_->Allocate(4));
  text_ = memory_->Allocate(0);
  // The mutex and both events are objects of their own, each initialized by whichever process
  // creates it, independently of the record.
  mutex_ = std::make_unique<TMutex>();
  dataAvailable_ = std::make_unique<TSingleLockGate>(ChannelName(kWriteEventName).constData());
  writerIdle_ = std::make_unique<TSingleLockGate>(ChannelName(kWriteFinishedEventName).constData());
  if (memory_->Created()) InitializeRecord();
  // A reader that lets a gate time out is taken off the monitor count, so writers stop sending
  // once no reader remains counted.
  readReady_->OnTimeout = [this] { DecMonitorCount(); };
  readFinished_->OnTimeout = [this] { DecMonitorCount(); };
}

// A new record: counts and size are zero; the writer-idle event left behind by earlier users
// starts over open, and no data is available.
void TGlobalInterface::InitializeRecord() {
  writerIdle_->Unlock();
  Shared(monitorCount_).store(0);
  Shared(size_).store(0);
  dataAvailable_->Lock();
}

// Runs before memory_ closes. Under the open lock no process can join between the last-user test
// and the unlinking, and a process already waiting for that lock finds its object unlinked and
// opens a new one.
TGlobalInterface::~TGlobalInterface() {
  try {
    memory_->LockOpen();
    if (memory_->LastUser())
      for (const char* name : kAllNames) ::shm_unlink(ChannelName(name).constData());
    memory_->UnlockOpen();
  } catch (...) {
    // The names stay for the next user.
  }
}

int TGlobalInterface::MonitorCount() const { return Shared(monitorCount_).load(); }

void TGlobalInterface::IncMonitorCount() { Shared(monitorCount_).fetch_add(1); }

// A count of 0 stays 0, so extra decrements from gate timeouts and reader destructors alike cannot
// drive it below zero.
void TGlobalInterface::DecMonitorCount() {
  auto count = Shared(monitorCount_);
  std::int32_t value = count.load();
  while (value > 0 && !count.compare_exchange_weak(value, value - 1)) {
  }
}

// Text longer than kMaxChunk is cut to it, and the size is stored after the bytes.
void TGlobalInterface::SendChunk(int kind, TDateTime timestamp, const QByteArray& bytes) {
  const int size = std::min<int>(int(bytes.size()), kMaxChunk);
  Shared(kind_).store(kind);
  std::memcpy(timestamp_, &timestamp, sizeof timestamp);
  std::memcpy(text_, bytes.constData(), size_t(size));
  Shared(size_).store(size);
}

void TGlobalInterface::ReceiveChunk(int& kind, TDateTime& timestamp, QByteArray& bytes) const {
  // The stored size is clamped to 0..kMaxChunk, so the copy stays within kMaxChunk bytes of the
  // text area whatever the record holds.
  const int size = std::clamp<int>(Shared(size_).load(), 0, kMaxChunk);
  kind = Shared(kind_).load();
  std::memcpy(&timestamp, timestamp_, sizeof timestamp);
  bytes = QByteArray(text_, size);
}

// ---- TWriterThread -------------------------------------------------------------------------

TWriterThread::TWriterThread(TGlobalInterface& channel) : channel_(channel) { Start(); }

TWriterThread::~TWriterThread() {
  Stop();
  WaitFor();
}

// Stamped with the time of queueing, not the time of writing.
void TWriterThread::QueueMessage(const QByteArray& text, int kind) {
  std::lock_guard lock(queueLock_);
  queue_.push_back({{kind, text, Now()}, nullptr});
  queueSignalled_ = true;
  queueEvent_.notify_one();
}

// The monitor is destroyed only after the messages queued before it have been served.
void TWriterThread::QueueRelease(std::unique_ptr<TIBSQLMonitor> monitor) {
  std::lock_guard lock(queueLock_);
  queue_.push_back({{}, std::move(monitor)});
  queueSignalled_ = true;
  queueEvent_.notify_one();
}

// Wakes the thread at once instead of after its next kStepMs timeout; entries still queued are
// written before it ends.
void TWriterThread::Stop() {
  Terminate();
  std::lock_guard lock(queueLock_);
  queueSignalled_ = true;
  queueEvent_.notify_one();
}

bool TWriterThread::QueueEmpty() {
  std::lock_guard lock(queueLock_);
  return queue_.empty();
}

// The signal stays set while entries remain, so a wake that found a non-empty queue is not used up
// before they are all served.
void TWriterThread::WaitForEntries() {
  std::unique_lock lock(queueLock_);
  queueEvent_.wait_for(lock, std::chrono::milliseconds(kStepMs), [this] { return queueSignalled_; });
  if (queue_.empty()) queueSignalled_ = false;
}

void TWriterThread::Execute() {
  // The first round always looks at the queue, so that a message queued right after creation
  // is written even when the writer is stopped at once.
  do {
    // The loop ends only when termination or shutdown has been asked for and the queue is empty,
    // so queued entries drain first.
    WaitForEntries();
    while (!QueueEmpty()) ServeHead();
  } while ((!Terminated() && !shuttingDown) || !QueueEmpty());
}

// Only this thread removes entries, so the head stays in place while others append.
void TWriterThread::ServeHead() {
  Entry* head;
  {
    std::lock_guard lock(queueLock_);
    // The pointer is taken under the lock but used after it. The scope guard pops the entry even
    // when writing raises.
    head = &queue_.front();
  }
  const auto pop = qScopeGuard([this] {
    std::lock_guard lock(queueLock_);
    queue_.pop_front();
  });
  // An entry holds either a monitor to release or a message.
  if (head->release) {
    // Freed on the main thread also when no one reads.
    Synchronize([head] { head->release.reset(); });
    return;
  }
  // Messages are dropped while no reader is counted.
  if (channel_.MonitorCount() > 0) WriteMessage(head->message);
}

void TWriterThread::WriteMessage(const TTraceObject& message) {
  // The mutex lets only one writer, from any process, use the record at a time. The count is
  // checked again under it, because the last reader may have left while this writer waited.
  channel_.Mutex().Lock();
  const auto unlock = qScopeGuard([this] { channel_.Mutex().Unlock(); });
  if (channel_.MonitorCount() == 0) return;
  int start = 0;
  // A do loop, so an empty text still sends one empty chunk, which readers skip.
  do {
    const int end = ChunkEnd(message.text, start);
    WriteChunk(message, message.text.mid(start, end - start));
    start = end;
  } while (start < message.text.size());
}

void TWriterThread::WriteChunk(const TTraceObject& message, const QByteArray& bytes) {
  // Waits until every reader is ready, marks the writer busy, publishes, lets readers read, waits
  // until all have unlocked ReadFinished, then closes the data and marks itself idle. Readers lock
  // ReadFinished before unlocking ReadReady, so each ready reader holds the writer at ReadFinished
  // until it has copied the chunk.
  channel_.ReadReady().Pass();
  channel_.WriterIdle().Lock();
  channel_.SendChunk(message.kind, message.timestamp, bytes);
  channel_.DataAvailable().Unlock();
  channel_.ReadFinished().Pass();
  channel_.DataAvailable().Lock();
  channel_.WriterIdle().Unlock();
}

// ---- TReaderThread -------------------------------------------------------------------------

TReaderThread::TReaderThread(TGlobalInterface& channel) : channel_(channel) {
  // A new reader holds ReadReady from the start, so a writer that has not yet passed ReadReady
  // waits for this reader's first ReadChunk.
  channel_.IncMonitorCount();
  channel_.ReadReady().Lock();
  holdsReadReady_ = true;
  Start();
}

TReaderThread::~TReaderThread() {
  // Stops the thread first so it no longer changes the gates, then releases whatever gate locks
  // the handshake left held and leaves the monitor count.
  Terminate();
  WaitFor();
  if (holdsReadReady_) channel_.ReadReady().Unlock();
  if (holdsReadFinished_) channel_.ReadFinished().Unlock();
  channel_.DecMonitorCount();
}

void TReaderThread::AddMonitor(TIBSQLMonitor* monitor) {
  listLock_.Acquire();
  if (std::find(monitors_.begin(), monitors_.end(), monitor) == monitors_.end()) monitors_.push_back(monitor);
  listLock_.Release();
}

// Returns false only when the monitor was listed and was the last one, which tells DetachMonitor
// to stop the reader.
bool TReaderThread::RemoveMonitor(TIBSQLMonitor* monitor) {
  listLock_.Acquire();
  const auto found = std::find(monitors_.begin(), monitors_.end(), monitor);
  const bool listed = found != monitors_.end();
  if (listed) monitors_.erase(found);
  const bool keep = !listed || !monitors_.empty();
  listLock_.Release();
  return keep;
}

bool TReaderThread::Stopping() const { return Terminated() || shuttingDown; }

void TReaderThread::Execute() {
  const int misc = TraceFlagOrdinal(tfMisc);
  while (!Stopping()) {
    TTraceObject chunk;
    if (!ReadChunk(chunk)) return;
    // A chunk holding a single blank of kind tfMisc is WakeReader's wake-up and is not delivered.
    const bool wakeUp = chunk.kind == misc && chunk.text == " ";
    if (!chunk.text.isEmpty() && !wakeUp) Deliver(chunk);
  }
}

// One turn of the handshake; false when the thread is asked to stop while waiting.
bool TReaderThread::ReadChunk(TTraceObject& chunk) {
  const auto stop = [this] { return Stopping(); };
  // Waits for WriterIdle first, so the reader does not join while a chunk is being handed over.
  if (!channel_.WriterIdle().Pass(stop)) return false;
  // ReadFinished is locked before ReadReady is unlocked, and ReadReady is relocked before
  // ReadFinished is unlocked, so this reader always holds one of the two. The writer can neither
  // publish without it nor finish before it has copied. The holds flags mirror each change for the
  // destructor.
  channel_.ReadFinished().Lock();
  holdsReadFinished_ = true;
  channel_.ReadReady().Unlock();
  holdsReadReady_ = false;
  // A stop or shutdown while waiting returns with ReadFinished still held; the destructor releases
  // it.
  if (!channel_.DataAvailable().Pass(stop) || shuttingDown) return false;
  channel_.ReceiveChunk(chunk.kind, chunk.timestamp, chunk.text);
  channel_.ReadReady().Lock();
  holdsReadReady_ = true;
  channel_.ReadFinished().Unlock();
  holdsReadFinished_ = false;
  return true;
}

// Each monitor still listed when the main thread gets to it receives the chunk there.
void TReaderThread::Deliver(const TTraceObject& chunk) {
  // The list is copied and each monitor is checked again before delivery. A monitor removed while
  // an earlier one handled the chunk (ReceiveMessage runs ProcessMessages) is skipped.
  Synchronize([this, &chunk] {
    listLock_.Acquire();
    const std::vector<TIBSQLMonitor*> monitors = monitors_;
    listLock_.Release();
    for (TIBSQLMonitor* monitor : monitors) {
      listLock_.Acquire();
      const bool listed = std::find(monitors_.begin(), monitors_.end(), monitor) != monitors_.end();
      listLock_.Release();
      if (listed) monitor->ReceiveMessage(chunk);
    }
  });
}

// ---- TIBSQLMonitorHook ---------------------------------------------------------------------

TIBSQLMonitorHook::TIBSQLMonitorHook() : traceFlags_(kAllTraceFlags) {}

// Errors from stopping the threads are logged and never thrown out of the destructor.
TIBSQLMonitorHook::~TIBSQLMonitorHook() {
  try {
    Shutdown();
  } catch (...) {
    IBLogError("SQL monitor: " + ExceptionMessage(std::current_exception()));
  }
}

TGlobalInterface& TIBSQLMonitorHook::Channel() {
  // Made on first need, by the writer or by the first attached monitor.
  if (!channel_) channel_ = std::make_unique<TGlobalInterface>();
  return *channel_;
}

// A writer that ended with an exception is replaced, so that messages do not pile up unwritten.
TWriterThread& TIBSQLMonitorHook::Writer() {
  if (writer_ && writer_->Finished()) {
    if (writer_->FatalException()) IBLogError(ThreadFailure("Writer", writer_->FatalException()));
    writer_.reset();
  }
  if (!writer_) writer_ = std::make_unique<TWriterThread>(Channel());
  return *writer_;
}

void TIBSQLMonitorHook::StopWriter() {
  writer_->Stop();
  writer_->WaitFor();
  writer_.reset();
}

// Sends a blank tfMisc chunk so that a reader blocked waiting for data wakes and sees it must
// stop. This works because the reader leaves the monitor count only in its destructor, so the
// writer still sends.
void TIBSQLMonitorHook::WakeReader() { Writer().QueueMessage(" ", TraceFlagOrdinal(tfMisc)); }

void TIBSQLMonitorHook::AttachMonitor(TIBSQLMonitor* monitor) {
  if (!reader_) reader_ = std::make_unique<TReaderThread>(Channel());
  reader_->AddMonitor(monitor);
}

void TIBSQLMonitorHook::DetachMonitor(TIBSQLMonitor* monitor) {
  if (!reader_ || reader_->RemoveMonitor(monitor)) return;
  reader_->Terminate();
  // Notes whether a writer existed before WakeReader creates one. Only a writer made just for the
  // wake-up is stopped again, and errors of both threads are raised only after both are gone, the
  // reader's first.
  const bool ownWriter = !writer_;
  WakeReader();
  reader_->WaitFor();
  const std::exception_ptr readerError = reader_->FatalException();
  reader_.reset();
  std::exception_ptr writerError;
  if (ownWriter && writer_) {
    writer_->Stop();
    writer_->WaitFor();
    writerError = writer_->FatalException();
    writer_.reset();
  }
  if (readerError) IBError(ibceThreadFailed, {QStringLiteral("Reader"), ExceptionMessage(readerError)});
  if (writerError) IBError(ibceThreadFailed, {QStringLiteral("Writer"), ExceptionMessage(writerError)});
}

void TIBSQLMonitorHook::QueueMonitorRelease(std::unique_ptr<TIBSQLMonitor> monitor) {
  // With no writer, the monitor is destroyed at once on the main thread.
  if (writer_)
    writer_->QueueRelease(std::move(monitor));
  else
    Synchronize([&monitor] { monitor.reset(); });
}

int TIBSQLMonitorHook::MonitorCount() const { return channel_ ? channel_->MonitorCount() : 0; }

void TIBSQLMonitorHook::SetEnabled(bool value) {
  enabled_ = value;
  // Only the process hook becomes active, and none does during shutdown. Disabling stops the
  // writer, which first writes what is queued.
  if (processHook.load() == this) activeHook.store(value && !shuttingDown ? this : nullptr);
  if (!value && writer_) StopWriter();
}

void TIBSQLMonitorHook::Shutdown() {
  IMonitorHook* self = this;
  // Clears activeHook only if it points at this hook. The reader is stopped before the writer,
  // because waking the reader needs the writer.
  activeHook.compare_exchange_strong(self, nullptr);
  if (reader_) {
    reader_->Terminate();
    WakeReader();
    reader_->WaitFor();
    reader_.reset();
  }
  if (writer_) StopWriter();
}

bool TIBSQLMonitorHook::InBothFlags(TTraceFlags componentFlags, TTraceFlags kinds) const {
  // True when at least one of kinds is set in both the hook's and the component's flags. For
  // example, tfQPrepare | tfStmt passes when both hold tfStmt.
  return (traceFlags_ & componentFlags & kinds) != 0;
}

void TIBSQLMonitorHook::WriteTrace(const QString& text, TTraceFlag kind) {
  Channel();
  // A line break, the application line, another line break, then the text, sent as UTF-8 with the
  // flag's ordinal as its kind.
  const QString message = kLineBreak + "[Application: " + ApplicationTitle() + "]" + kLineBreak + text;
  Writer().QueueMessage(message.toUtf8(), TraceFlagOrdinal(kind));
}

namespace {

// The name of the dataset that owns the statement, else the statement's own.
QString StatementName(TIBSQL* sql) {
  // A statement owned by a dataset is reported under the dataset's name.
  ComponentCore* owner = sql->Owner();
  QObject* object = ObjectOf(owner);
  return object && object->inherits("ov::TIBCustomDataSet") ? owner->Name() : sql->Name();
}

bool StatementFlags(TIBSQL* sql, TTraceFlags& flags) {
  // A statement without a database is not traced; otherwise flags receives the database's trace
  // flags.
  TIBDatabase* database = sql->Database();
  if (database) flags = database->TraceFlags();
  return database != nullptr;
}

QString StatementHead(TIBSQL* sql, const char* what) {
  // Quoted passwords in the text are masked before the text leaves the process.
  return StatementName(sql) + QLatin1String(what) + MaskPasswords(sql->SQL()->Text());
}

QString ParameterValue(TIBSQLVAR* parameter) {
  try {
    // A value that cannot be shown as text prints as the cannot-print message in angle brackets,
    // and the trace goes on.
    return parameter->IsNull() ? QStringLiteral("<NULL>") : parameter->AsString();
  } catch (...) {
    return "<" + IBClientErrorMessage(ibceCantPrintValue) + ">";
  }
}

}  // namespace

void TIBSQLMonitorHook::TracePrepare(TIBSQL* sql) {
  TTraceFlags flags;
  if (!enabled_ || !StatementFlags(sql, flags) || !InBothFlags(flags, tfQPrepare | tfStmt)) return;
  WriteTrace(StatementHead(sql, ": [Prepare] ") + kLineBreak + "  Plan: " + sql->Plan(), tfQPrepare);
}

void TIBSQLMonitorHook::TraceExecute(TIBSQL* sql) {
  TTraceFlags flags;
  if (!enabled_ || !StatementFlags(sql, flags) || !InBothFlags(flags, tfQExecute | tfStmt)) return;
  QString text = StatementHead(sql, ": [Execute] ");
  // Params() prepares the statement when needed. Each parameter is listed on its own line as NAME
  // = value.
  TIBSQLDA* params = sql->Params();
  for (int i = 0; i < params->Count(); ++i) {
    TIBSQLVAR* parameter = params->Vars(i);
    text += kLineBreak + "  " + parameter->Name() + " = " + ParameterValue(parameter);
  }
  WriteTrace(text, tfQExecute);
}

void TIBSQLMonitorHook::TraceFetch(TIBSQL* sql) {
  TTraceFlags flags;
  if (!enabled_ || !StatementFlags(sql, flags) || !InBothFlags(flags, tfQFetch | tfStmt)) return;
  QString text = StatementHead(sql, ": [Fetch] ");
  // At the end of the cursor, the fetch note carries the EOF message.
  if (sql->Eof()) text += kLineBreak + "  " + IBClientErrorMessage(ibceEOFReached);
  WriteTrace(text, tfQFetch);
}

void TIBSQLMonitorHook::TraceConnect(TIBDatabase* database) {
  if (enabled_ && InBothFlags(database->TraceFlags(), tfConnect))
    WriteTrace(database->DatabaseName() + ": [Connect]", tfConnect);
}

void TIBSQLMonitorHook::TraceDisconnect(TIBDatabase* database) {
  if (enabled_ && InBothFlags(database->TraceFlags(), tfConnect))
    WriteTrace(database->DatabaseName() + ": [Disconnect]", tfConnect);
}

// A transaction without a default database is traced whatever the flags.
void TIBSQLMonitorHook::TraceTransaction(TIBTransaction* transaction, const char* what) {
  if (!enabled_) return;
  TIBDatabase* database = transaction->DefaultDatabase();
  if (database && !InBothFlags(database->TraceFlags(), tfTransact)) return;
  WriteTrace(transaction->Name() + QLatin1String(what), tfTransact);
}

void TIBSQLMonitorHook::TraceStartTransaction(TIBTransaction* transaction) {
  TraceTransaction(transaction, ": [Start transaction]");
}

void TIBSQLMonitorHook::TraceCommit(TIBTransaction* transaction) {
  TraceTransaction(transaction, ": [Commit (Hard commit)]");
}

void TIBSQLMonitorHook::TraceCommitRetaining(TIBTransaction* transaction) {
  TraceTransaction(transaction, ": [Commit retaining (Soft commit)]");
}

void TIBSQLMonitorHook::TraceRollback(TIBTransaction* transaction) { TraceTransaction(transaction, ": [Rollback]"); }

void TIBSQLMonitorHook::TraceRollbackRetaining(TIBTransaction* transaction) {
  TraceTransaction(transaction, ": [Rollback retaining (Soft rollback)]");
}

void TIBSQLMonitorHook::TraceService(TIBCustomService* service, const char* what) {
  if (enabled_ && InBothFlags(service->TraceFlags(), tfService))
    WriteTrace(service->Name() + QLatin1String(what), tfService);
}

void TIBSQLMonitorHook::TraceServiceAttach(TIBCustomService* service) { TraceService(service, ": [Attach]"); }

void TIBSQLMonitorHook::TraceServiceDetach(TIBCustomService* service) { TraceService(service, ": [Detach]"); }

void TIBSQLMonitorHook::TraceServiceQuery(TIBCustomService* service) { TraceService(service, ": [Query]"); }

void TIBSQLMonitorHook::TraceServiceStart(TIBCustomService* service) { TraceService(service, ": [Start]"); }

void TIBSQLMonitorHook::TraceMisc(const QString& text) {
  if (enabled_) WriteTrace(text, tfMisc);
}

// ---- Process-wide hook ---------------------------------------------------------------------

IMonitorHook* MonitorHook() {
  // No hook is made after shutdown. The unlocked load serves the common case, and the second load
  // under hookLock keeps two threads from creating two hooks.
  if (shuttingDown) return nullptr;
  if (TIBSQLMonitorHook* hook = processHook.load()) return hook;
  std::lock_guard lock(hookLock);
  TIBSQLMonitorHook* hook = processHook.load();
  if (!hook && !shuttingDown) {
    hook = new TIBSQLMonitorHook;
    processHook.store(hook);
    // The shutdown routine is registered once, together with the hook's creation.
    RegisterShutdown();
  }
  return hook;
}

// An acquire load that pairs with SetEnabled's store, so a caller sees a fully made hook.
IMonitorHook* ActiveMonitorHook() { return activeHook.load(std::memory_order_acquire); }

void EnableMonitoring() {
  if (IMonitorHook* hook = MonitorHook()) hook->SetEnabled(true);
}

void DisableMonitoring() {
  if (IMonitorHook* hook = MonitorHook()) hook->SetEnabled(false);
}

void ShutdownMonitoring() {
  // Runs only once: later calls, including the registered one after an explicit call, return here.
  // The active hook is cleared before deletion, and the deletion runs under hookLock, which
  // MonitorHook's creation also takes.
  if (shuttingDown.exchange(true)) return;
  activeHook.store(nullptr);
  std::lock_guard lock(hookLock);
  delete processHook.exchange(nullptr);
}

void TraceTransactionEnd(IMonitorHook& hook, TIBTransaction* transaction, TTransactionAction action) {
  switch (action) {
    case TACommit: hook.TraceCommit(transaction); break;
    case TARollback: hook.TraceRollback(transaction); break;
    case TACommitRetaining: hook.TraceCommitRetaining(transaction); break;
    case TARollbackRetaining: hook.TraceRollbackRetaining(transaction); break;
  }
}

// ---- TIBSQLMonitor -------------------------------------------------------------------------

TIBSQLMonitor::TIBSQLMonitor(ComponentCore* owner) : TComponent(owner), traceFlags_(kAllTraceFlags) {}

TIBSQLMonitor::~TIBSQLMonitor() {
  // Only an existing hook is asked to detach. Errors are logged, since the destructor does not
  // throw them.
  TIBSQLMonitorHook* hook = processHook.load();
  if (!hook) return;
  try {
    hook->DetachMonitor(this);
  } catch (...) {
    IBLogError(ExceptionMessage(std::current_exception()));
  }
}

void TIBSQLMonitor::ReceiveMessage(const TTraceObject& message) {
  // Kinds outside 0 to tfMisc's ordinal are ignored. The rest become their flag again and must
  // pass this monitor's own flags; ProcessMessages runs whether or not OnSQL was raised.
  if (message.kind < 0 || message.kind > TraceFlagOrdinal(tfMisc)) return;
  if (traceFlags_.testFlag(TTraceFlag(1u << message.kind)) && OnSQL)
    OnSQL(QString::fromUtf8(message.text), message.timestamp);
  ProcessMessages();
}

QString MaskPasswords(const QString& sql) {
  // Example: "... PASSWORD 'x''y' ..." becomes "... PASSWORD '***' ...". The keyword is matched
  // case-insensitively as a whole word, a doubled quote stays inside the literal, and the keyword
  // with its following spaces is kept through \1.
  static const QRegularExpression literal(QStringLiteral(R"((\bPASSWORD\s*)'(?:[^']|'')*')"),
                                          QRegularExpression::CaseInsensitiveOption);
  QString masked = sql;
  return masked.replace(literal, QStringLiteral("\\1'***'"));
}

}  // namespace ov
