/*
 * Checks the program path with QFileInfo and only then starts it detached with
 * QProcess::startDetached, using the absolute path. Each outcome maps to one of the shell-style
 * answer codes.
 */
#include "platform/procstart.h"

#include <QFileInfo>
#include <QProcess>

namespace ov {

int StartProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
  const QFileInfo info(program);
  if (program.isEmpty() || !info.exists()) return kStartFileNotFound;
  // Both a directory and a file without execute permission give kStartAccessDenied.
  if (!info.isFile() || !info.isExecutable()) return kStartAccessDenied;
  return QProcess::startDetached(info.absoluteFilePath(), arguments, workingDirectory) ? kStartOk : kStartFailed;
}

}  // namespace ov
