#include "platform/folders.h"

#include "platform/fileutils.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

// The first absolute folder of a colon-separated list (relative entries are not valid there).
QString FirstAbsoluteFolder(const QString& list) {
  for (const QString& entry : list.split(QLatin1Char(':'), Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(entry)) return entry;
  return QString();
}

QString WithDelimiter(const QString& folder) {
  return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

QString SubFolder(const QString& base, const QString& program) {
  return base.isEmpty() ? QString() : IncludeTrailingPathDelimiter(base) + program;
}

}  // namespace

QString UserProfileFolder() { return WithDelimiter(QDir::homePath()); }

QString SystemConfigFolder(const QString& program) {
  QString base = FirstAbsoluteFolder(GetEnvironmentVariable(QStringLiteral("XDG_CONFIG_DIRS")));
  if (base.isEmpty()) base = QStringLiteral("/etc/xdg");
  return WithDelimiter(SubFolder(base, program));
}

QString UserConfigFolder(const QString& program) {
  QString base = GetEnvironmentVariable(QStringLiteral("XDG_DATA_HOME"));
  if (!QDir::isAbsolutePath(base) && !QDir::homePath().isEmpty())
    base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString folder = SubFolder(base, program);
  if (!folder.isEmpty() && !DirectoryExists(folder)) ForceDirectories(folder);
  return WithDelimiter(folder);
}

bool IsPrivateFolder(const QString& path) {
  struct stat info {};
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString UserRuntimeFolder() {
  const QString runtime = GetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"));
  if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime)) return WithDelimiter(runtime);
  const QString data = ExcludeTrailingPathDelimiter(UserConfigFolder(QStringLiteral("ovanta")));
  struct stat info {};
  const QByteArray native = QFile::encodeName(data);
  // Our own folder is closed to others; one that is not ours (or a link) is left alone.
  if (!data.isEmpty() && ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid())
    ::chmod(native.constData(), 0700);
  return IsPrivateFolder(data) ? WithDelimiter(data) : QString();
}

}  // namespace ov
