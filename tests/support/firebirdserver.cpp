#include "firebirdserver.h"

#include <QFile>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

namespace ov::test {
namespace {

struct Server {
  QString root;
  int port = 0;
  QString password;
  pid_t pid = -1;  // the server process, when this process started it
};

Server server;

QString Script() { return QStringLiteral(OV_SOURCE_DIR "/scripts/fbserver"); }

QString RunScript(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start("bash", QStringList{Script()} + args);
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error(
        ("scripts/fbserver " + args.join(' ') + " failed: " + QString::fromLocal8Bit(p.readAllStandardError()))
            .toStdString());
  return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString ReadRootFile(const QString& name) {
  QFile f(server.root + "/" + name);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + f.fileName()).toStdString());
  return QString::fromUtf8(f.readAll()).trimmed();
}

// Runs at exit, when Qt may be gone: plain system calls.
void Stop() {
  if (server.pid <= 0) return;
  kill(server.pid, SIGTERM);
  // A server that does not stop within ten seconds is killed.
  for (int i = 0; i < 200 && waitpid(server.pid, nullptr, WNOHANG) == 0; ++i) usleep(50000);
  if (kill(server.pid, SIGKILL) == 0) waitpid(server.pid, nullptr, 0);
  server.pid = -1;
  std::error_code ignored;
  std::filesystem::remove_all(server.root.toStdString(), ignored);
}

// Starts "scripts/fbserver run ROOT" as a child that gets SIGTERM when this process dies.
pid_t Spawn(const QString& root) {
  const std::string script = Script().toStdString(), folder = root.toStdString();
  const char* argv[] = {"bash", script.c_str(), "run", folder.c_str(), nullptr};
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start the Firebird server");
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    execvp("bash", const_cast<char* const*>(argv));
    _exit(127);
  }
  return pid;
}

void StartOwn() {
  server.root = RunScript({"prepare"});
  server.pid = Spawn(server.root);
  std::atexit(&Stop);
  try {
    RunScript({"wait", server.root, QString::number(server.pid)});
  } catch (...) {
    Stop();
    throw;
  }
}

}  // namespace

void FirebirdServer::Ensure() {
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  if (server.port > 0) return;
  const QByteArray shared = qgetenv("OV_FB_ROOT");
  if (shared.isEmpty())
    StartOwn();
  else
    server.root = QString::fromLocal8Bit(shared);
  server.password = ReadRootFile("password");
  server.port = ReadRootFile("port").toInt();
  // The embedded engine of this process and of the tools it runs works in the same root, so that
  // neither touches the machine's security database nor its lock folder.
  qputenv("OV_FB_ROOT", server.root.toLocal8Bit());  // the test programs it starts share the server
  qputenv("FIREBIRD", server.root.toLocal8Bit());
  qputenv("FIREBIRD_LOCK", (server.root + "/lock").toLocal8Bit());
  qputenv("FIREBIRD_TMP", (server.root + "/tmp").toLocal8Bit());
}

int FirebirdServer::Port() {
  Ensure();
  return server.port;
}

QString FirebirdServer::Password() {
  Ensure();
  return server.password;
}

QString FirebirdServer::Host() { return "localhost/" + QString::number(Port()); }

QString FirebirdServer::Root() {
  Ensure();
  return server.root;
}

}  // namespace ov::test
