// The program's folders on this desktop, each with a trailing delimiter; empty when the
// platform gives none.
#pragma once

#include <QString>

namespace ov {

// The user's home folder.
QString UserProfileFolder();
// The first folder of XDG_CONFIG_DIRS (else /etc/xdg) + program.
QString SystemConfigFolder(const QString& program);
// XDG_DATA_HOME (else ~/.local/share) + program, created when missing and closed to others (mode
// 0700, whatever the umask): it holds the per-user configuration, the start copy of the program
// and its trace log.
QString UserConfigFolder(const QString& program);
// Makes the folder, and the folders above it that are missing, for this user alone (mode 0700,
// whatever the umask), and closes the folder to others when it is this user's and not a link;
// answers whether it exists.
bool MakePrivateFolder(const QString& folder);
// Takes every right of group and others off the user's own files and folders under folder (links
// are not followed): what earlier runs left there readable by others.
void CloseToOthers(const QString& folder);

// A folder of this user that no one else can enter, for locks, channels and the names of shared
// objects: XDG_RUNTIME_DIR when it is such a folder, else the per-user data folder of the
// program (UserConfigFolder("ovanta")), closed to others (mode 0700). Empty when neither can be
// had: a folder that others can enter is never used.
QString UserRuntimeFolder();
// Whether path is a folder (not a link) of this user that group and others cannot enter.
bool IsPrivateFolder(const QString& path);

}  // namespace ov
