// Process-wide levelled trace file and the rotation of old files into numbered backup copies.
#pragma once

#include "platform/dateutils.h"

#include <QString>

#include <functional>

namespace ov {

enum TTraceLevel { tlIgnore, tlAll, tlTrace, tlInfo, tlWarning, tlError, tlNone };

// Local date and time used by the trace log and the date routines of the foundation layer.
// SetFoundationClock replaces it (tests); an empty function restores Now(). Set it only while
// no other thread logs.
using TFoundationClock = std::function<TDateTime()>;
void SetFoundationClock(TFoundationClock clock);
TDateTime FoundationNow();

// Configures the trace; the next written line prepares the file again. A negative BackupCount
// never rotates; an empty FileName writes to standard output; "." writes nothing.
void InitTrace(TTraceLevel Level, const QString& FileName, const QString& BackupPattern, int BackupCount,
               bool KeepToday, bool ThreadPrefix);

// Appends one time-stamped line when Level reaches the threshold; true when it was written.
// Never raises: a line that cannot be written is dropped and counted, and the next line
// written is preceded by a warning that tells how many were lost.
bool Log(TTraceLevel Level, const QString& Msg) noexcept;

// From now on Qt's own warnings and errors (qWarning, qCritical, qFatal) are also written to the
// trace, at tlWarning and tlError, before Qt's previous handler prints them.
void TraceQtMessages();

// The level's name ("ignore", "all", "trace", "info", "warning", "error", "none").
QString TraceLevelName(TTraceLevel level);
// The level named Name (any letter case, no surrounding blanks); tlNone for any other text.
TTraceLevel TraceLevelFromName(const QString& Name);

// Moves an existing FileName aside to FileName + Suffix (or FileName with its extension
// replaced by Suffix), the first "%" replaced by 0 .. Count - 1; when all exist, the oldest
// copy is replaced. Failures are silent.
void BackupFile(const QString& FileName, const QString& Suffix, int Count, bool ReplaceExt);

}  // namespace ov
