#pragma once
// The tests' own Firebird server on loopback (scripts/fbserver): a private root with a free port and
// a random SYSDBA password. The run's server when $OV_FB_ROOT names one (scripts/test starts it);
// otherwise this process starts one as its child at the first need and stops it at exit.

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace ov::test {

class FirebirdServer {
 public:
  // Makes sure the server listens, and points this process's embedded engine (and the tools it
  // starts) at the server's root: call it before the first use of the client library. Throws
  // std::runtime_error.
  static void Ensure();
  static int Port();
  // SYSDBA's password on this server.
  static QString Password();
  // "localhost/<port>": the host part of connection strings and the service manager's server name.
  static QString Host();
  // The server's root folder (configuration, security database, lock and log folders).
  static QString Root();
};

// A server of its own for a test that makes the server go away: prepared and started at
// creation, killed (as a crash or a pulled cable would leave the clients) and started again on
// the same root and port by the test, stopped and removed at destruction. Its databases must be
// used through it only (created by the embedded engine or the other server before it starts).
class StoppableServer {
 public:
  // With PlainWire its connections are not encrypted, so that a forward can tell their requests.
  explicit StoppableServer(bool PlainWire = false);
  ~StoppableServer();
  StoppableServer(const StoppableServer&) = delete;
  StoppableServer& operator=(const StoppableServer&) = delete;

  // Kills the server (SIGKILL) and waits until it is gone.
  void Kill();
  // Starts it again and waits until it listens.
  void Start();
  bool Running() const { return pid_ > 0; }
  int Port() const { return port_; }
  QString Password() const { return password_; }
  // "localhost/<port>:" + path.
  QString ConnectionString(const QString& path) const;

 private:
  QString root_;
  int port_ = 0;
  QString password_;
  long pid_ = -1;
};

// A port forward on 127.0.0.1 in front of a server's port, as an SSH tunnel or a NAT would be:
// each connection it accepts is relayed to the server; while the server is down it accepts
// connections and drops them at once.
class PortForward {
 public:
  explicit PortForward(int TargetPort);
  ~PortForward();
  PortForward(const PortForward&) = delete;
  PortForward& operator=(const PortForward&) = delete;

  int Port() const { return port_; }
  // The server's answer to the next commit is not passed on: its connection is dropped there, once
  // the server has committed, so that the client cannot know whether it did.
  void DropCommitAnswer() { dropCommitAnswer_ = true; }

 private:
  void Accept();
  void Relay(int client, int server);

  int target_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> dropCommitAnswer_{false};
  std::mutex mutex_;
  std::vector<std::thread> relays_;
  std::thread acceptor_;
};

}  // namespace ov::test
