// The program's folders on this desktop, each with a trailing delimiter; empty when the
// platform gives none.
#pragma once

#include <QString>

namespace ov {

// The user's home folder.
QString UserProfileFolder();
// The first folder of XDG_CONFIG_DIRS (else /etc/xdg) + program.
QString SystemConfigFolder(const QString& program);
// XDG_DATA_HOME (else ~/.local/share) + program, created when missing: it holds the per-user
// configuration, the start copy of the program and its trace log.
QString UserConfigFolder(const QString& program);

}  // namespace ov
