#pragma once
// The tests' own Firebird server on loopback (scripts/fbserver): a private root with a free port and
// a random SYSDBA password. The run's server when $OV_FB_ROOT names one (scripts/test starts it);
// otherwise this process starts one as its child at the first need and stops it at exit.

#include <QString>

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

}  // namespace ov::test
