/*
 * Finds the program's per-user and system folders from Qt's XDG paths and keeps per-user folders
 * closed to others with POSIX mkdir, chmod and lstat. WithDelimiter and SubFolder turn an empty
 * base into an empty result, which is how a missing platform folder reaches callers.
 * UserConfigFolder creates its folder through MakePrivateFolder, and UserRuntimeFolder accepts a
 * folder only when IsPrivateFolder confirms that it belongs to this user alone.
 */
#include "platform/folders.h"

#include "platform/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

// Empty stays empty rather than becoming a lone delimiter.
QString WithDelimiter(const QString& folder) {
  return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

QString SubFolder(const QString& base, const QString& program) {
  return base.isEmpty() ? QString() : IncludeTrailingPathDelimiter(base) + program;
}

}  // namespace

QString UserProfileFolder() { return WithDelimiter(QDir::homePath()); }

// The XDG folders come from QStandardPaths; relative entries are not valid there and are passed over.
QString SystemConfigFolder(const QString& program) {
  // The user's own configuration folder comes first; the system-wide ones follow it.
  const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).mid(1);
  // The first absolute entry after the user's own is taken.
  const auto absolute =
      std::find_if(folders.begin(), folders.end(), [](const QString& f) { return QDir::isAbsolutePath(f); });
  const QString base = absolute != folders.end() ? *absolute : QStringLiteral("/etc/xdg");
  return WithDelimiter(SubFolder(base, program));
}

QString UserConfigFolder(const QString& program) {
  // A relative or empty location falls back to ~/.local/share under the home folder.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!QDir::isAbsolutePath(base) && !QDir::homePath().isEmpty())
    base = QDir::homePath() + QStringLiteral("/.local/share");
  const QString folder = SubFolder(base, program);
  if (folder.isEmpty()) return QString();
  MakePrivateFolder(folder);
  return WithDelimiter(folder);
}

bool MakePrivateFolder(const QString& folder) {
  if (folder.isEmpty()) return false;
  QStringList missing;
  // Walks up from the cleaned path, collecting missing folders top first until an existing one is
  // found. The break stops at the root, whose parent is itself. With only ".local" missing under
  // ~/.local/share/p, the list is ~/.local, ~/.local/share, ~/.local/share/p.
  for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path); path = QFileInfo(path).path()) {
    missing.prepend(path);
    if (QFileInfo(path).path() == path) break;
  }
  for (const QString& path : missing) {
    const QByteArray native = QFile::encodeName(path);
    // mkdir's mode is reduced by the umask, so chmod sets 0700 exactly. The first failure returns
    // false, and folders already made stay.
    if (::mkdir(native.constData(), 0700) != 0 || ::chmod(native.constData(), 0700) != 0) return false;
  }
  // Our own folder is closed to others, whatever the umask made it; one that is not ours (or a
  // link) is left alone.
  const QByteArray native = QFile::encodeName(QDir::cleanPath(folder));
  // lstat does not follow links, and the 07777 mask also clears setuid, setgid and sticky bits.
  struct stat info {};
  if (::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 07777) != 0700)
    ::chmod(native.constData(), 0700);
  return DirectoryExists(folder);
}

void CloseToOthers(const QString& folder) {
  const QDir dir(folder);
  for (const QFileInfo& entry :
       dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    // Only entries owned by this user are changed. Others are skipped and not descended into, and
    // links match neither branch.
    const QByteArray native = QFile::encodeName(entry.filePath());
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || info.st_uid != ::geteuid()) continue;
    if (S_ISDIR(info.st_mode)) {
      ::chmod(native.constData(), 0700);
      CloseToOthers(entry.filePath());
    } else if (S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
      ::chmod(native.constData(), info.st_mode & S_IRWXU);
    }
  }
}

bool IsPrivateFolder(const QString& path) {
  struct stat info {};
  // Only group and other bits are checked. The owner's own rights may be anything.
  return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString UserRuntimeFolder() {
  const QString runtime = GetEnvironmentVariable(QStringLiteral("XDG_RUNTIME_DIR"));
  if (QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime)) return WithDelimiter(runtime);
  // The trailing delimiter is removed before the check because lstat on a path ending in '/'
  // resolves a link.
  const QString data = ExcludeTrailingPathDelimiter(UserConfigFolder(QStringLiteral("ovanta")));
  return IsPrivateFolder(data) ? WithDelimiter(data) : QString();
}

}  // namespace ov
