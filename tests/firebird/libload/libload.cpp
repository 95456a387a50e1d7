// Loads the client library the way a component constructor does and prints what happened,
// one line per attempt: "loaded <library path>" or "<exception class>|<code>|<message>".
// With the argument "stubs" it then calls two entry points of the newer API; with "engine" and a
// path it prints the engine's lock and temporary folders and creates a database at the path.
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
  if (argc > 2 && std::strcmp(argv[1], "engine") == 0) {
    Print("FIREBIRD_LOCK=" + qEnvironmentVariable("FIREBIRD_LOCK"));
    Print("FIREBIRD_TMP=" + qEnvironmentVariable("FIREBIRD_TMP"));
    const QByteArray sql = "create database '" + QByteArray(argv[2]) + "'";
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    ISC_STATUS* status = ov::StatusVector();
    if (ov::IBClient.isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr) != 0) {
      char text[512];
      const ISC_STATUS* vector = status;
      ov::IBClient.fb_interpret(text, sizeof text, &vector);
      Print(QStringLiteral("create failed: ") + QString::fromLocal8Bit(text));
    } else {
      Print("created");
      ov::IBClient.isc_detach_database(status, &db);
    }
  }
  return 0;
}
