// Copy of program files out of table EJECUTABLES (unit keldbutils), for the self-update.
#pragma once

#include "platform/dateutils.h"
#include "platform/exceptions.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace ov {

class TIBTransaction;

// A file that cannot be read or written, told in Spanish; the system's own text, which may be in
// English, is kept apart as the details.
class EFileCopyError : public Exception {
 public:
  EFileCopyError(const QString& Message, QString Details) : Exception(Message), details_(std::move(Details)) {}
  const QString& Details() const { return details_; }

 private:
  QString details_;
};

// Brings the file FileName (its name part) in TargetFolder up to the build stored in
// EJECUTABLES (row EJEC_NOMBRE = the upper-cased name, matched exactly), or, without such a
// row or with FromFolderOnly, up to the file of that name in SourceFolder. Files with a version
// stamp are replaced when the versions differ, others when their dates differ by more than
// 10 seconds; a missing file is always written when there is a source. The new file is built
// beside the target, checked against the inflated (or copied) content, dated with EJEC_FECHA
// (or the source file's date) and only then renamed over the target, so a failure leaves the
// old file as it was. Without SkipDependants the rows whose DEPENDE_DE names this file are
// brought up to date afterwards the same way (a name with a path separator, "." or "..", or
// one that AllowedCompanions, the companion names the installation declares, does not hold
// regardless of case, or a file of the database engine, is refused before any companion is
// written). A stored file that would
// inflate to more than 64 times its stored size plus 16 MB (1 GB at most) is refused.
// Transaction reads the table (on its default database); when inactive it is started and ended
// here. Verify, when given, checks the complete new file of FileName (not of its companions)
// before it replaces the target and raises when it must not. Answers 0; every failure raises.
using TFileCheck = std::function<void(const QString& FileName)>;
int UpdateFileFromDB(const QString& FileName, const QString& SourceFolder, const QString& TargetFolder,
                     TIBTransaction* Transaction, bool FromFolderOnly, bool SkipDependants,
                     const QStringList& AllowedCompanions = {}, const TFileCheck& Verify = {});

// Whether a relative file name is, or lies in, a file of the database engine that the program
// loads from its own folder: the client library, its plugins and character sets, the engine's
// configuration. Such a file never comes from the database or from a shared folder.
bool IsEngineFile(const QString& RelativeName);

// Copies Source over Target the way the table's files are written: beside it first, checked by
// Verify, dated Date, with the permission bits Mode, and only then renamed over it (a failure
// leaves Target as it was). Every failure raises.
void CopyFileChecked(const QString& Source, const QString& Target, TDateTime Date, unsigned Mode,
                     const TFileCheck& Verify);

}  // namespace ov
