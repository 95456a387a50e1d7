#pragma once
// The Firebird server on loopback, for tests that connect through "localhost:path".

#include <QString>

namespace ov::test {

class FirebirdServer {
 public:
  // Makes sure a server listens on 127.0.0.1:3050 through scripts/fbserver, which starts fbguard
  // as the firebird user when none runs (setting the SYSDBA password first). Throws std::runtime_error.
  static void Ensure();
  // SYSDBA password: $OV_FB_PASSWORD, or "masterkey" for tests.
  static QString Password();
  // Stops the server at exit only if this process started it and no other test process uses it.
  static void StopIfStarted();
};

}  // namespace ov::test
