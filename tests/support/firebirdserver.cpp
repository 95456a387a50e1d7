#include "firebirdserver.h"

#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "testdatabase.h"

namespace ov::test {
namespace {

const char* kSecurityDb = "/var/lib/firebird/3.0/system/security3.fdb";
bool started = false;

bool Listening() {
  QTcpSocket socket;
  socket.connectToHost("127.0.0.1", 3050);
  return socket.waitForConnected(500);
}

QString SqlQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace("'", "''");
  return "'" + quoted + "'";
}

void Run(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error((program + " failed: " + QString::fromLocal8Bit(p.readAll())).toStdString());
}

}  // namespace

QString FirebirdServer::Password() {
  const QByteArray env = qgetenv("OV_FB_PASSWORD");
  return env.isEmpty() ? QStringLiteral("masterkey") : QString::fromUtf8(env);
}

void FirebirdServer::Ensure() {
  if (Listening()) return;
  // The embedded engine sets SYSDBA's password in the security database before the server holds it.
  RunIsql({"-q", "-user", "SYSDBA", kSecurityDb},
          "create or alter user SYSDBA password " + SqlQuoted(Password()) + " using plugin Srp;\ncommit;\n");
  QFile::setPermissions(kSecurityDb, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
  Run("chown", {"firebird:firebird", kSecurityDb});
  Run("install", {"-d", "-o", "firebird", "-g", "firebird", "-m", "0770", "/run/firebird3.0"});
  Run("runuser", {"-u", "firebird", "--", "/usr/sbin/fbguard", "-daemon", "-forever"});
  started = true;
  std::atexit(&FirebirdServer::StopIfStarted);
  for (int i = 0; i < 100; ++i) {
    if (Listening()) return;
    QThread::msleep(100);
  }
  throw std::runtime_error("the Firebird server did not start listening on 127.0.0.1:3050");
}

void FirebirdServer::StopIfStarted() {
  if (!started) return;
  started = false;
  // Runs at exit, when Qt may be gone: plain system calls.
  if (std::system("pkill -u firebird -x fbguard; pkill -u firebird -x firebird") != 0)
    fprintf(stderr, "could not stop the Firebird server\n");
}

}  // namespace ov::test
