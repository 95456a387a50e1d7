#include "platform/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace ov {

namespace {

// XDG_RUNTIME_DIR, else Qt's folder of this user under the temporary folder (mode 0700, owner
// checked); the temporary folder itself only when neither can be had.
QString RuntimeFolder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QDir::tempPath() : folder;
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& identifier)
    : serverName_(RuntimeFolder() + QLatin1Char('/') + identifier + QLatin1Char('-') +
                  QString::number(::getuid())) {}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::AnotherInstanceRuns() {
  if (IsHeld()) return false;
  auto lock = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
  // Stale only when its process is gone, however old the lock is.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    if (lock->error() == QLockFile::LockFailedError) return true;
    qWarning("Single instance: cannot create the lock file %s", qPrintable(lock->fileName()));
    return false;
  }
  // A socket left by a process that died would make listen fail.
  QLocalServer::removeServer(serverName_);
  auto server = std::make_unique<QLocalServer>();
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(serverName_))
    qWarning("Single instance: cannot open the channel %s: %s", qPrintable(serverName_),
             qPrintable(server->errorString()));
  lock_ = std::move(lock);
  server_ = std::move(server);
  return false;
}

bool TSingleInstance::IsHeld() const { return lock_ != nullptr; }

void TSingleInstance::Release() {
  server_.reset();
  lock_.reset();
}

}  // namespace ov
