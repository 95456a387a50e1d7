// File and folder helpers and environment variables.
#pragma once

#include "platform/dateutils.h"

#include <QString>

namespace ov {

bool FileExists(const QString& fileName);  // a file, not a folder
bool DirectoryExists(const QString& dir);
// Answer false on failure (RenameFile fails when newName exists).
bool RenameFile(const QString& oldName, const QString& newName);
bool DeleteFile(const QString& fileName);
bool CopyFile(const QString& source, const QString& dest, bool failIfExists);
// Creates the folder and its missing parents; true when it exists afterwards.
bool ForceDirectories(const QString& dir);
bool CreateDir(const QString& dir);
bool RemoveDir(const QString& dir);

// Modification time as local TDateTime; FileAge answers false when the file does not exist.
bool FileAge(const QString& fileName, TDateTime& age);
// Sets the modification time; answers false on failure.
bool FileSetDate(const QString& fileName, TDateTime age);
qint64 FileSize(const QString& fileName);  // -1 when absent

// Path pieces with '/' as separator (a '\\' is accepted as one as well):
// ExtractFilePath("/a/b.txt") = "/a/", ExtractFileDir = "/a", ExtractFileName = "b.txt",
// ExtractFileExt = ".txt" (with the dot; empty when none), ChangeFileExt replaces (or adds,
// or with "" removes) the extension.
QString ExtractFilePath(const QString& fileName);
QString ExtractFileDir(const QString& fileName);
QString ExtractFileName(const QString& fileName);
QString ExtractFileExt(const QString& fileName);
QString ChangeFileExt(const QString& fileName, const QString& extension);
QString ExpandFileName(const QString& fileName);  // absolute, cleaned
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);
QChar PathDelim();

// Full path of the running executable.
QString ParamStr0();
QString ApplicationExeName();

// Environment: empty when unset.
QString GetEnvironmentVariable(const QString& name);
bool SetEnvironmentVariable(const QString& name, const QString& value);

}  // namespace ov
