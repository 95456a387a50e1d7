#include "platform/singleinstance.h"

#include "platform/folders.h"

#include <QFile>
#include <QLocalServer>
#include <QLockFile>

#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

// A lock file that is not a file of this user is nobody's lock: it goes.
void RemoveForeignLock(const QString& fileName) {
  const QByteArray native = QFile::encodeName(fileName);
  struct stat info {};
  if (::lstat(native.constData(), &info) != 0 || (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())) return;
  qWarning("Single instance: the lock file %s is not this user's; it is removed", native.constData());
  ::unlink(native.constData());
}

}  // namespace

TSingleInstance::TSingleInstance(const QString& identifier) {
  const QString folder = UserRuntimeFolder();
  if (!folder.isEmpty()) serverName_ = folder + identifier + QLatin1Char('-') + QString::number(::geteuid());
}

TSingleInstance::~TSingleInstance() { Release(); }

bool TSingleInstance::AnotherInstanceRuns() {
  if (IsHeld()) return false;
  if (serverName_.isEmpty()) {
    qWarning("Single instance: this user has no private folder for the lock; not checked");
    return false;
  }
  RemoveForeignLock(serverName_ + QStringLiteral(".lock"));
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
