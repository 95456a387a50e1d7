// Loads the client library the way a component constructor does and prints what happened,
// one line per attempt: "loaded <library path>" or "<exception class>|<code>|<message>".
// With the argument "stubs" it then calls two entry points of the newer API.
#include <cstdio>
#include <cstring>

#include "firebird/ib.h"
#include "firebird/ibintf.h"

namespace {

void Print(const QString& line) { std::printf("%s\n", line.toUtf8().constData()); }

void Attempt(void (*call)()) {
  try {
    call();
    Print("loaded " + ov::IBLibraryPath());
  } catch (const ov::EIBClientError& e) {
    Print(QString("EIBClientError|%1|%2").arg(e.SQLCode()).arg(e.Message()));
  } catch (const ov::Exception& e) {
    Print("Exception|0|" + e.Message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  Attempt(&ov::CheckIBLoaded);
  Attempt(&ov::CheckIBLoaded);
  Print("FIREBIRD=" + qEnvironmentVariable("FIREBIRD"));
  if (argc > 1 && std::strcmp(argv[1], "stubs") == 0) {
    Attempt([] { ov::IBClient.isc_service_attach(ov::StatusVector(), 0, "", nullptr, 0, nullptr); });
    Attempt([] { ov::IBClient.isc_encode_timestamp(nullptr, nullptr); });
  }
  return 0;
}
