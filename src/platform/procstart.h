// Starting another program, detached from this one.
#pragma once

#include <QString>
#include <QStringList>

namespace ov {

// Answers of StartProgram, in the shell-start convention where a value below 32 is a failure.
inline constexpr int kStartFailed = 0;
inline constexpr int kStartFileNotFound = 2;
inline constexpr int kStartAccessDenied = 5;
inline constexpr int kStartOk = 33;

// Starts program with the arguments as a list (each reaches the new process as it is: no shell,
// no quoting) in workingDirectory; a relative program name counts from the current folder.
// Answers kStartOk, kStartFileNotFound, kStartAccessDenied (not an executable file) or
// kStartFailed (the process could not be started).
int StartProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory);

}  // namespace ov
