/*
 * Provides free functions for file and folder checks and changes, path-string splitting, the
 * executable path and environment variables, mostly as thin wrappers over QFileInfo, QFile, QDir
 * and qputenv. The path helpers share LastSeparator, which treats both '/' and '\\' as separators,
 * so each split point is the rightmost of either. The functions keep no state of their own, and
 * failures come back as false, -1 or an empty string.
 */
#include "platform/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ov {

namespace {

bool IsSeparator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// Scans from the end and answers -1 when there is no separator, so callers adding 1 get index 0,
// the whole name.
int LastSeparator(const QString& fileName) {
  for (int i = int(fileName.size()) - 1; i >= 0; --i)
    if (IsSeparator(fileName.at(i))) return i;
  return -1;
}

}  // namespace

bool FileExists(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& dir) { return !dir.isEmpty() && QFileInfo(dir).isDir(); }

bool RenameFile(const QString& oldName, const QString& newName) { return QFile::rename(oldName, newName); }

// The FileExists guard makes a folder path answer false instead of being passed to remove.
bool DeleteFile(const QString& fileName) { return FileExists(fileName) && QFile::remove(fileName); }

bool CopyFile(const QString& source, const QString& dest, bool failIfExists) {
  // QFile::copy refuses an existing destination, so one is removed first unless failIfExists asks
  // to keep it.
  if (QFileInfo::exists(dest)) {
    if (failIfExists || !QFile::remove(dest)) return false;
  }
  return QFile::copy(source, dest);
}

bool ForceDirectories(const QString& dir) {
  if (dir.isEmpty()) return false;
  return QDir().mkpath(dir);
}

bool CreateDir(const QString& dir) { return !dir.isEmpty() && QDir().mkdir(dir); }

bool RemoveDir(const QString& dir) { return !dir.isEmpty() && QDir().rmdir(dir); }

bool FileAge(const QString& fileName, TDateTime& age) {
  const QFileInfo info(fileName);
  if (!info.exists()) return false;
  age = QDateTimeToDateTime(info.lastModified());
  return true;
}

bool FileSetDate(const QString& fileName, TDateTime age) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;  // the time changes on a read-only handle too
  return file.setFileTime(DateTimeToQDateTime(age), QFileDevice::FileModificationTime);
}

qint64 FileSize(const QString& fileName) {
  const QFileInfo info(fileName);
  return info.exists() && !info.isDir() ? info.size() : -1;
}

QString ExtractFilePath(const QString& fileName) { return fileName.left(LastSeparator(fileName) + 1); }

QString ExtractFileDir(const QString& fileName) {
  const int sep = LastSeparator(fileName);
  if (sep < 0) return QString();
  // A separator at index 0 keeps the root: "/b.txt" gives "/", not an empty string.
  return sep == 0 ? fileName.left(1) : fileName.left(sep);
}

QString ExtractFileName(const QString& fileName) { return fileName.mid(LastSeparator(fileName) + 1); }

QString ExtractFileExt(const QString& fileName) {
  const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
  // A dot counts only after the last separator: "/a.d/b" has dot 2 and separator 4, so it gives
  // empty.
  return dot > LastSeparator(fileName) ? fileName.mid(dot) : QString();
}

QString ChangeFileExt(const QString& fileName, const QString& extension) {
  const int dot = int(fileName.lastIndexOf(QLatin1Char('.')));
  const QString base = dot > LastSeparator(fileName) ? fileName.left(dot) : fileName;
  return base + extension;
}

QString ExpandFileName(const QString& fileName) {
  if (fileName.isEmpty()) return QString();
  return QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
}

QString IncludeTrailingPathDelimiter(const QString& path) {
  // An empty path becomes "/" alone.
  return !path.isEmpty() && IsSeparator(path.back()) ? path : path + PathDelim();
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
  QString out = path;
  // The size check leaves a lone "/" intact.
  if (out.size() > 1 && IsSeparator(out.back())) out.chop(1);
  return out;
}

QChar PathDelim() { return QLatin1Char('/'); }

QString ParamStr0() {
  const QString path = QCoreApplication::applicationFilePath();
  if (!path.isEmpty()) return path;
  // Used only when Qt answers empty; on Linux the /proc/self/exe link is resolved to the
  // executable's real path.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ApplicationExeName() { return ParamStr0(); }

// Names and values go through the local 8-bit encoding.
QString GetEnvironmentVariable(const QString& name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); }

bool SetEnvironmentVariable(const QString& name, const QString& value) {
  return qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
}

}  // namespace ov
