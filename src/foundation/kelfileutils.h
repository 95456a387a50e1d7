// File, version and network helpers of kelutils: executable versions and their comparison,
// file times, folders, loaded modules, free ports and local addresses.
#pragma once

#include "platform/dateutils.h"

#include <QString>

namespace ov {

// The executable's four-part version as "major.minor.release.build"; empty when the file has
// no version stamp or cannot be read.
QString GetFileVersion(const QString& FileName);
// Compares dotted versions part by part as integers: -1 when A is older, 0 when equal (so far
// as both have parts), 1 when newer, -2 when a part is not an integer or a version is empty.
int CompareVersions(const QString& A, const QString& B);
// The file's last modification time; raises EConvertError for a missing file.
TDateTime FileDateTime(const QString& FileName);
// The integer before the first "_" of the file's name (without its folder); -1 when that is
// not an integer or there is no "_".
int GetLeadingNumber(const QString& FileName);
// Whether a new file can be created in the folder (tries a probe file "vetratmp_<n>").
bool DirIsWritable(const QString& Dir);
// Creates every missing folder of the path; failures are ignored.
void ForceDirs(const QString& Path);
// Full file name of a library loaded with dlopen; empty for a null or unknown handle.
QString GetModuleFileNameStr(void* Handle);

enum : int { kProtocolTcp = 6, kProtocolUdp = 17 };
// Whether the port (1 to 65535) can be bound on all local IPv4 addresses for the protocol
// (6 TCP, 17 UDP); false for any other protocol.
bool IsFreePort(int Port, int Protocol);
// Whether the host name or address denotes this workstation.
bool IsLocalIP(const QString& Host);

}  // namespace ov
