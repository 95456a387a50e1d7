// Helpers of the system-piece tests: environment variables for a scope and the child program.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov::testing {

// Sets (or, with nullopt, unsets) an environment variable and restores it at the end.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const std::optional<QString>& value)
      : name_(name), saved_(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
    Set(value ? std::optional(value->toLocal8Bit()) : std::nullopt);
  }
  ~EnvironmentScope() { Set(saved_); }
  EnvironmentScope(const EnvironmentScope&) = delete;
  EnvironmentScope& operator=(const EnvironmentScope&) = delete;

 private:
  void Set(const std::optional<QByteArray>& value) {
    if (value)
      qputenv(name_, *value);
    else
      qunsetenv(name_);
  }
  const char* name_;
  std::optional<QByteArray> saved_;
};

inline QString ChildProgram() { return QStringLiteral(OV_PLATFORM_CHILD); }

// The child program running with the given arguments; at the end its input is closed and it
// is waited for (killed when it does not end).
class Child {
 public:
  explicit Child(const QStringList& arguments) { process_.start(ChildProgram(), arguments); }
  ~Child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
      process_.kill();
      process_.waitForFinished();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its output; empty when none comes within ten seconds.
  QString ReadLine() {
    const QDeadlineTimer deadline(10000);
    while (!process_.canReadLine() && !deadline.hasExpired())
      if (!process_.waitForReadyRead(int(deadline.remainingTime()))) break;
    return QString::fromUtf8(process_.readLine()).trimmed();
  }
  void Go() {
    process_.write("go\n");
    process_.waitForBytesWritten();
  }
  // Ends it as a crash would: nothing of it is cleaned up.
  void KillHard() {
    process_.kill();
    process_.waitForFinished();
  }

 private:
  QProcess process_;
};

}  // namespace ov::testing
