#include "foundation/trace.h"

#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/sysutils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace ov {

namespace {

// Read by every Log without the lock; trivially destroyed, so usable to the very end.
constinit std::atomic<int> gThreshold{tlNone};
constinit std::atomic<bool> gThreadPrefix{false};

// The file settings and the day of the open file, used under the lock.
struct TraceState {
  QMutex lock;
  QString fileName;
  QString backupPattern;
  int backupCount = -1;
  bool keepToday = false;
  bool started = false;
  QString currentDay;
  // Lines dropped because the file or the output could not be written, since the last one
  // that was.
  qint64 lost = 0;
};

// Never destroyed: lines may still be written while static objects are being torn down.
TraceState& State() {
  static TraceState* state = new TraceState;
  return *state;
}

TFoundationClock& Clock() {
  static TFoundationClock* clock = new TFoundationClock;
  return *clock;
}

const char* const kLevelNames[] = {"ignore ", "all    ", "trace  ", "info   ", "warning", "error  ", "none   "};

// The reserved file name "." writes no file.
bool IsNoFile(const QString& fileName) { return fileName == QLatin1String("."); }

QString DayText(TDateTime moment) { return FormatDateTime(QStringLiteral("yyyymmdd"), moment); }

QString FileDay(const QString& fileName) {
  TDateTime age;
  return FileAge(fileName, age) ? DayText(age) : QString();
}

// The trace holds statements and values: a new file is the user's alone, whatever the umask.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void CreateEmpty(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivate))
    throw EFCreateError(QStringLiteral("Cannot create file \"%1\": %2").arg(fileName, file.errorString()));
}

void AppendToFile(const QString& fileName, const QByteArray& line) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivate))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
  if (file.write(line) != line.size() || !file.flush()) {
    const QString reason = file.errorString();
    file.close();
    throw EWriteError(QStringLiteral("Cannot write file \"%1\": %2").arg(fileName, reason));
  }
}

void AppendToStdout(const QByteArray& line) {
  if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size()) || std::fflush(stdout) != 0)
    throw EWriteError(QStringLiteral("Cannot write the standard output"));
}

// Under the lock, before every line: prepares the file once after InitTrace and starts a new
// one at the change of day.
void TraceCheckFile(TraceState& s) {
  const QString today = DayText(FoundationNow());
  if (!s.started) {
    s.started = true;
    s.currentDay = today;
    if (IsNoFile(s.fileName) || s.fileName.isEmpty()) return;
    const QString fileDay = s.keepToday ? FileDay(s.fileName) : QString();
    if (today == fileDay) return;
    if (s.backupCount > 0) BackupFile(s.fileName, s.backupPattern, s.backupCount, false);
    CreateEmpty(s.fileName);
    return;
  }
  if (s.fileName.isEmpty() || IsNoFile(s.fileName) || s.backupCount < 0) return;
  if (today == s.currentDay) return;
  s.currentDay = today;
  if (s.backupCount > 0) BackupFile(s.fileName, s.backupPattern, s.backupCount, false);
  CreateEmpty(s.fileName);
}

QString ThreadPrefix() {
  const auto id = reinterpret_cast<quintptr>(QThread::currentThreadId());
  return IntToHex(qint64(id), 16) + QLatin1Char(' ');
}

QByteArray FormatLine(TTraceLevel Level, const QString& Msg) {
  QString line = gThreadPrefix ? ThreadPrefix() : QString();
  line += FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss.zzz"), FoundationNow());
  line += QStringLiteral(" (") + QLatin1String(kLevelNames[Level]) + QStringLiteral("): ");
  line += Msg;
  line += QStringLiteral("\r\n");
  return line.toUtf8();
}

QString BackupCandidate(const QString& pattern, int i) {
  QString name = pattern;
  const qsizetype percent = name.indexOf(QLatin1Char('%'));
  return name.replace(percent, 1, i < 0 ? QString() : QString::number(i));
}

}  // namespace

void SetFoundationClock(TFoundationClock clock) { Clock() = std::move(clock); }

TDateTime FoundationNow() { return Clock() ? Clock()() : Now(); }

void InitTrace(TTraceLevel Level, const QString& FileName, const QString& BackupPattern, int BackupCount,
               bool KeepToday, bool ThreadPrefix) {
  TraceState& s = State();
  QMutexLocker locker(&s.lock);
  gThreshold = Level;
  s.fileName = FileName;
  s.backupPattern = BackupPattern;
  s.backupCount = BackupCount;
  s.keepToday = KeepToday;
  gThreadPrefix = ThreadPrefix;
  s.started = false;
}

bool Log(TTraceLevel Level, const QString& Msg) noexcept {
  const int threshold = gThreshold;
  if (threshold == tlNone || int(Level) < threshold) return false;

  QByteArray bytes = FormatLine(Level, Msg);
  TraceState& s = State();
  QMutexLocker locker(&s.lock);
  try {
    TraceCheckFile(s);
    if (IsNoFile(s.fileName)) return false;
    // The lines lost before are noted ahead of the first one written again.
    if (s.lost > 0)
      bytes.prepend(FormatLine(tlWarning, QStringLiteral("Se han perdido %1 líneas de la traza: no se pudo "
                                                         "escribir el fichero.")
                                              .arg(s.lost)));
    if (s.fileName.isEmpty())
      AppendToStdout(bytes);
    else
      AppendToFile(s.fileName, bytes);
    s.lost = 0;
    return true;
  } catch (...) {
    ++s.lost;
    return false;
  }
}

QString TraceLevelName(TTraceLevel level) { return QLatin1String(kLevelNames[level]).trimmed(); }

TTraceLevel TraceLevelFromName(const QString& Name) {
  const QString name = Name.toLower();
  for (int level = tlIgnore; level <= tlNone; ++level)
    if (TraceLevelName(TTraceLevel(level)) == name) return TTraceLevel(level);
  return tlNone;
}

void BackupFile(const QString& FileName, const QString& Suffix, int Count, bool ReplaceExt) {
  if (!FileExists(FileName)) return;
  QString pattern = ReplaceExt ? ChangeFileExt(FileName, Suffix) : FileName + Suffix;
  if (!pattern.contains(QLatin1Char('%'))) pattern += QLatin1Char('%');

  QString oldest = BackupCandidate(pattern, -1);
  TDateTime oldestAge = 0;
  for (int i = 0; i < Count; ++i) {
    const QString candidate = BackupCandidate(pattern, i);
    TDateTime age;
    if (!FileAge(candidate, age)) {
      RenameFile(FileName, candidate);
      return;
    }
    if (i == 0 || age < oldestAge) {
      oldest = candidate;
      oldestAge = age;
    }
  }
  DeleteFile(oldest);
  RenameFile(FileName, oldest);
}

namespace {

QtMessageHandler qtPreviousHandler = nullptr;

void QtMessageToTrace(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  // A line the trace itself causes Qt to report must not come back here.
  static thread_local bool writing = false;
  if (!writing && type != QtDebugMsg && type != QtInfoMsg) {
    writing = true;
    Log(type == QtWarningMsg ? tlWarning : tlError, QStringLiteral("Qt: ") + msg);
    writing = false;
  }
  if (qtPreviousHandler) qtPreviousHandler(type, context, msg);
}

}  // namespace

void TraceQtMessages() {
  static const bool installed = [] {
    qtPreviousHandler = qInstallMessageHandler(QtMessageToTrace);
    return true;
  }();
  (void)installed;
}

}  // namespace ov
