#include "firebirdserver.h"

#include <QProcess>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace ov::test {
namespace {

bool started = false;
// Every process using the server holds a shared lock on this file until it exits, so the
// process that started the server stops it only when no other one still uses it.
int usersLock = -1;

QString Script() { return QStringLiteral(OV_SOURCE_DIR "/scripts/fbserver"); }

}  // namespace

QString FirebirdServer::Password() {
  const QByteArray env = qgetenv("OV_FB_PASSWORD");
  return env.isEmpty() ? QStringLiteral("masterkey") : QString::fromUtf8(env);
}

void FirebirdServer::Ensure() {
  if (usersLock < 0) {
    usersLock = open("/tmp/ov-fbserver.users", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (usersLock >= 0) flock(usersLock, LOCK_SH);
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start("bash", {Script(), "start"});
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error(("cannot start the Firebird server: " + QString::fromLocal8Bit(p.readAll())).toStdString());
  if (p.readAll().trimmed() == "started" && !started) {
    started = true;
    std::atexit(&FirebirdServer::StopIfStarted);
  }
}

void FirebirdServer::StopIfStarted() {
  if (!started) return;
  started = false;
  close(usersLock);
  usersLock = -1;
  // Runs at exit, when Qt may be gone: a plain system call.
  const std::string command = "bash '" + Script().toStdString() + "' stop";
  if (std::system(command.c_str()) != 0) fprintf(stderr, "could not stop the Firebird server\n");
}

}  // namespace ov::test
