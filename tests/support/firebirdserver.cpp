#include "firebirdserver.h"

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

QString ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + f.fileName()).toStdString());
  return QString::fromUtf8(f.readAll()).trimmed();
}

QString ReadRootFile(const QString& name) { return ReadFile(server.root + "/" + name); }

// Ends a server process with the signal and reaps it; one that ignores SIGTERM for ten seconds
// is killed.
void EndProcess(pid_t pid, int signal) {
  kill(pid, signal);
  for (int i = 0; i < 200 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) usleep(50000);
  if (kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
}

// Runs at exit, when Qt may be gone: plain system calls.
void Stop() {
  if (server.pid <= 0) return;
  EndProcess(server.pid, SIGTERM);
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

StoppableServer::StoppableServer(bool PlainWire) {
  FirebirdServer::Ensure();  // the embedded engine's root, where the clients look for their settings
  root_ = RunScript({"prepare"});
  if (PlainWire) {
    QFile conf(root_ + "/firebird.conf");
    if (!conf.open(QIODevice::Append) || conf.write("WireCrypt = Disabled\n") <= 0)
      throw std::runtime_error("the server's settings cannot be written");
  }
  password_ = ReadFile(root_ + "/password");
  port_ = ReadFile(root_ + "/port").toInt();
  Start();
}

StoppableServer::~StoppableServer() {
  if (pid_ > 0) EndProcess(pid_t(pid_), SIGTERM);
  std::error_code ignored;
  std::filesystem::remove_all(root_.toStdString(), ignored);
}

void StoppableServer::Kill() {
  if (pid_ <= 0) return;
  EndProcess(pid_t(pid_), SIGKILL);
  pid_ = -1;
}

void StoppableServer::Start() {
  if (pid_ > 0) return;
  pid_ = Spawn(root_);
  try {
    RunScript({"wait", root_, QString::number(pid_)});
  } catch (...) {
    Kill();
    throw;
  }
}

QString StoppableServer::ConnectionString(const QString& path) const {
  return "localhost/" + QString::number(port_) + ":" + path;
}

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(uint16_t(port));
  return address;
}

bool SendAll(int socket, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t sent = send(socket, data, size_t(size), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= sent;
  }
  return true;
}

// Whether the client's bytes end with a commit request: the operation (op_commit 30 or
// op_commit_retaining 50) and the transaction's handle, each a big-endian word.
bool EndsWithCommit(const char* data, ssize_t size) {
  if (size < 8) return false;
  const auto* word = reinterpret_cast<const unsigned char*>(data + size - 8);
  const unsigned operation = unsigned(word[0]) << 24 | unsigned(word[1]) << 16 | unsigned(word[2]) << 8 | word[3];
  return operation == 30 || operation == 50;
}

// The threads look at the stop request this often.
constexpr int kPollMs = 50;

}  // namespace

PortForward::PortForward(int TargetPort) : target_(TargetPort) {
  listen_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listen_, 16) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listen_ >= 0) close(listen_);
    throw std::runtime_error("the port forward cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

PortForward::~PortForward() {
  stop_ = true;
  acceptor_.join();
  for (std::thread& relay : relays_) relay.join();
  close(listen_);
}

void PortForward::Accept() {
  while (!stop_) {
    pollfd waiting{listen_, POLLIN, 0};
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = accept(listen_, nullptr, nullptr);
    if (client < 0) continue;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(target_);
    if (server < 0 || connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      if (server >= 0) close(server);
      close(client);  // accepted and dropped: the server is down
      continue;
    }
    const std::lock_guard lock(mutex_);
    relays_.emplace_back([this, client, server] { Relay(client, server); });
  }
}

// Copies each side's bytes to the other until either side closes, or the answer to a commit is
// to be dropped.
void PortForward::Relay(int client, int server) {
  pollfd ends[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
  char buffer[65536];
  bool open = true;
  bool commitSent = false;
  while (open && !stop_) {
    if (poll(ends, 2, kPollMs) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t read = recv(ends[i].fd, buffer, sizeof buffer, 0);
      if (i == 1 && commitSent) {
        dropCommitAnswer_ = false;
        open = false;
        break;
      }
      open = read > 0 && SendAll(ends[1 - i].fd, buffer, read);
      if (i == 0 && dropCommitAnswer_ && EndsWithCommit(buffer, read)) commitSent = true;
    }
  }
  close(client);
  close(server);
}

}  // namespace ov::test
