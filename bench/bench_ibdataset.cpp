// Buffered dataset against the plain client API and Qt's Firebird driver: open, fetch every row
// and read every value of one generated table, embedded and over the loopback server; memory of
// the record cache against the rows' content; reopening; scrolling back.

#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchcost.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibintf.h"
#include "firebirdserver.h"
#include "testdatabase.h"

namespace {

// Runs each contestant over this select and keeps one TCost per round under a name suffixed with
// the time-zone setting. The contestants are the raw client loop on WIN1252 and UTF8, Qt's QIBASE
// driver forward-only and scrollable, TIBDataSet through three getters and a requery, and
// optionally a server connection. Every round runs all of them with TZ unset and then with TZ=UTC.
// Timings gives each name's best, and Goals judges ratios of bests. main exits with 0 when every
// goal is met, 2 when one is missed and 1 on any exception.
const char* const kSelect = "select ID, NOMBRE, DESCRIPCION, IMPORTE, FECHA, VALOR from BENCH_ROWS";
// Sizes RawClient's XSQLDA and bounds the Qt reader's column loop, so it must match the columns of
// kSelect.
constexpr int kColumns = 6;

struct Options {
  int rows = 500000;
  int rounds = 3;
  // --no-server turns this off: no server is ensured, no server database is built, and the server
  // contestants and their goal are skipped.
  bool server = true;
};

// Starts at 1 to skip the program name. An unknown argument, or a flag that needs a value but
// comes last, throws the usage text. A value that toInt cannot read becomes 0 and is rejected
// below.
Options ParseOptions(const QStringList& args) {
  Options options;
  for (int i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--rows" && hasValue) {
      options.rows = args[++i].toInt();
    } else if (args[i] == "--rounds" && hasValue) {
      options.rounds = args[++i].toInt();
    } else if (args[i] == "--no-server") {
      options.server = false;
    } else {
      throw std::runtime_error("usage: bench_ibdataset [--rows N] [--rounds N] [--no-server]");
    }
  }
  if (options.rows < 1 || options.rounds < 1) throw std::runtime_error("rows and rounds must be positive");
  return options;
}

// The table, filled on the server side in one block.
void FillTable(const ov::test::TestDatabase& db, int rows) {
  // IDs run from 0 to rows - 1, FECHA adds i seconds to a fixed timestamp, and VALOR is i / 7.0.
  // The accented letters take one byte each in WIN1252 and two in UTF8.
  db.Isql(QString(R"(
create table BENCH_ROWS (ID integer not null primary key, NOMBRE varchar(40), DESCRIPCION varchar(200),
  IMPORTE numeric(18,4), FECHA timestamp, VALOR double precision);
commit;
set term ^;
execute block as
declare i integer = 0;
begin
  while (i < %1) do begin
    insert into BENCH_ROWS values (:i, 'Año ' || :i || ' canción ñandú',
      'Descripción del artículo número ' || :i || ' con acentos: camión, pingüino, árbol, niño, educación',
      :i * 1.2345, dateadd(:i second to timestamp '2024-01-01 08:00:00'), :i / 7.0);
    i = i + 1;
  end
end^
set term ;^
commit;
)")
              .arg(rows));
}

using ov::bench::TCost;

// The cost of a section that reads rows: counts exchanged with the counting run are per row.
template <typename Run>
TCost Cost(const std::string& section, Run&& run) {
  return ov::bench::Measure(section, run);
}

// TZ unset (glibc's mktime then looks at /etc/localtime for every local time) or TZ=UTC.
void SetTimeZone(bool utc) {
  if (utc) {
    setenv("TZ", "UTC", 1);
  } else {
    unsetenv("TZ");
  }
  // tzset makes the C library read TZ again, so the change reaches the time conversions of the
  // contestants that follow.
  tzset();
}

// Resident bytes of the process (the record cache maps its large chunks itself, out of the heap).
std::size_t ResidentBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) throw std::runtime_error("cannot read /proc/self/statm");
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) throw std::runtime_error("cannot read /proc/self/statm");
  // statm counts pages and its second field is the resident count, so 25,000 pages at 4,096 bytes
  // give 102,400,000 bytes.
  return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
}

// Plain client API: one XSQLDA, isc_dsql_fetch until the end, no conversion.
class RawClient {
 public:
  RawClient(const QString& connection, const ov::test::TestDatabase& db, const char* charset) {
    const QByteArray path = connection.toLocal8Bit(), user = db.User().toLatin1(), password = db.Password().toLatin1();
    // The parameter block is a version byte followed by item, one length byte and value for each
    // entry, so each value's length must fit in one byte.
    QByteArray dpb(1, char(isc_dpb_version1));
    auto add = [&](char item, const QByteArray& value) { dpb.append(item).append(char(value.size())).append(value); };
    add(isc_dpb_user_name, user);
    add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, charset);
    Check(ov::IBClient.isc_attach_database(status_, 0, path.constData(), &db_, short(dpb.size()), dpb.constData()));
  }
  ~RawClient() { ov::IBClient.isc_detach_database(status_, &db_); }

  long FetchAll() {
    return Fetch([](const XSQLDA&) {});
  }

  // Bytes of the rows' values: VARCHARs at their length, the other columns at their size.
  struct Sizes {
    double message = 0;  // per row: the XSQLVAR lengths (VARCHARs with their length word)
    double content = 0;  // all rows
  };
  Sizes Measure() {
    Sizes sizes;
    Fetch([&](const XSQLDA& sqlda) {
      // This is reset on every row, so it ends as one row's figure; it is the same for all rows
      // because sqllen is fixed per column.
      sizes.message = 0;
      for (int i = 0; i < sqlda.sqld; ++i) {
        const XSQLVAR& var = sqlda.sqlvar[i];
        const bool varying = (var.sqltype & ~1) == SQL_VARYING;
        sizes.message += var.sqllen + (varying ? 2 : 0);
        // An odd sqltype marks a nullable column, and a null value counts toward the message size
        // but not toward the content.
        if ((var.sqltype & 1) && *var.sqlind == -1) continue;
        std::uint16_t length = 0;
        if (varying) std::memcpy(&length, var.sqldata, 2);
        // A VARCHAR's first two bytes hold its length, so a VARCHAR(40) holding 12 bytes adds 42
        // to the message and 12 to the content.
        sizes.content += varying ? length : var.sqllen;
      }
    });
    return sizes;
  }

 private:
  // Runs the statement and calls onRow with each fetched row.
  template <typename OnRow>
  long Fetch(OnRow onRow) {
    isc_tr_handle tr = 0;
    ov::ISC_TEB teb{&db_, 0, nullptr};
    Check(ov::IBClient.isc_start_multiple(status_, &tr, 1, &teb));
    isc_stmt_handle stmt = 0;
    Check(ov::IBClient.isc_dsql_alloc_statement2(status_, &db_, &stmt));
    std::vector<char> area(XSQLDA_LENGTH(kColumns));
    auto* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = kColumns;
    // Prepare with dialect 3 fills sqld and each XSQLVAR's type and length, and the buffers below
    // are sized from those values.
    Check(ov::IBClient.isc_dsql_prepare(status_, &tr, &stmt, 0, kSelect, 3, sqlda));
    std::vector<std::vector<char>> data(sqlda->sqld);
    std::vector<short> nulls(sqlda->sqld);
    for (int i = 0; i < sqlda->sqld; ++i) {
      XSQLVAR& var = sqlda->sqlvar[i];
      // The two extra bytes leave room for a VARCHAR's length word ahead of its sqllen characters.
      data[i].resize(var.sqllen + 2);
      var.sqldata = data[i].data();
      var.sqlind = &nulls[i];
    }
    Check(ov::IBClient.isc_dsql_execute(status_, &tr, &stmt, 3, nullptr));
    long rows = 0;
    // Fetch returns 0 for each row and nonzero at the end of the cursor, which ends the count.
    for (; ov::IBClient.isc_dsql_fetch(status_, &stmt, 3, sqlda) == 0; ++rows) onRow(*sqlda);
    // Each call drops its statement and commits its transaction, so every run starts on a new
    // transaction.
    ov::IBClient.isc_dsql_free_statement(status_, &stmt, DSQL_drop);
    Check(ov::IBClient.isc_commit_transaction(status_, &tr));
    return rows;
  }

  void Check(ISC_STATUS result) {
    // status_[1] holds the first error code of the failed call.
    if (result) throw std::runtime_error("client API call failed: " + std::to_string(status_[1]));
  }
  ISC_STATUS_ARRAY status_{};
  isc_db_handle db_ = 0;
};

// Qt's own driver: attach, a query reading every value, and the query's end (its cache freed)
// and the detach, each timed apart.
struct QtFigures {
  TCost attach, read, end;
  long rows = 0;
};

// The connection named bench exists for this call only. qdb and the query live in the inner block,
// so no handle to the connection remains when removeDatabase runs.
QtFigures QtFetchAll(const ov::test::TestDatabase& db, bool forwardOnly, const std::string& section) {
  QtFigures f;
  {
    QSqlDatabase qdb = QSqlDatabase::addDatabase("QIBASE", "bench");
    qdb.setDatabaseName(db.Path());
    qdb.setUserName(db.User());
    qdb.setPassword(db.Password());
    qdb.setConnectOptions("ISC_DPB_LC_CTYPE=WIN1252");
    f.attach = Cost(section + " attach", [&] {
      if (!qdb.open()) throw std::runtime_error(qdb.lastError().text().toStdString());
    });
    auto query = std::make_unique<QSqlQuery>(qdb);
    query->setForwardOnly(forwardOnly);
    f.read = Cost(section, [&] {
      if (!query->exec(kSelect)) throw std::runtime_error(query->lastError().text().toStdString());
      while (query->next()) {
        // Each value is fetched and discarded, so its conversion is paid without storing anything.
        for (int i = 0; i < kColumns; ++i) query->value(i);
        ++f.rows;
      }
      return f.rows;
    });
    f.end = Cost(section + " end", [&] {
      // Destroying the query frees its result before the connection closes, and both steps count
      // as the end.
      query.reset();
      qdb.close();
    });
  }
  QSqlDatabase::removeDatabase("bench");
  return f;
}

// The buffered dataset on its own connection (attached before the timing starts).
class DataSetClient {
 public:
  // Connects here, outside every timed section. The dataset and transaction point at this object's
  // own members.
  DataSetClient(const QString& connection, const ov::test::TestDatabase& db) {
    database_.SetDatabaseName(connection);
    database_.Params().AddStrings(
        QStringList{"user_name=" + db.User(), "password=" + db.Password(), "lc_ctype=WIN1252"});
    database_.SetLoginPrompt(false);
    database_.SetConnected(true);
    transaction_.SetDefaultDatabase(&database_);
    dataSet_.SetDatabase(&database_);
    dataSet_.SetTransaction(&transaction_);
    dataSet_.SetSelectSQL({kSelect});
  }

  enum TReading { ReadValue, ReadAsString, ReadDisplayText };
  struct Figures {
    TCost read;                     // open, fetch every row, read every field
    TCost close;                    // closing: the cache freed
    std::size_t residentBytes = 0;  // resident growth while the cache filled
    long rows = 0;
  };

  Figures FetchAll(TReading reading, const std::string& section) {
    Figures f;
    // malloc_trim hands free heap pages back to the system, so memory left by an earlier
    // contestant does not raise the baseline.
    malloc_trim(0);
    const std::size_t before = ResidentBytes();
    f.read = Cost(section, [&] {
      dataSet_.Open();
      f.rows = ReadEveryRow(reading);
      return f.rows;
    });
    // The clamp makes a shrinking process report zero growth instead of wrapping the unsigned
    // subtraction.
    f.residentBytes = std::max(ResidentBytes(), before) - before;
    f.close = Cost(section + " close", [&] {
      dataSet_.Close();
      return f.rows;
    });
    return f;
  }

  // Requery of the open dataset (every row read once before), then every row read again.
  Figures Requery(const std::string& section) {
    Figures f;
    // The dataset is opened and read once without timing, so the timed Requery starts with every
    // row already in the cache.
    dataSet_.Open();
    ReadEveryRow(ReadValue);
    f.read = Cost(section, [&] {
      dataSet_.Requery();
      f.rows = ReadEveryRow(ReadValue);
      return f.rows;
    });
    dataSet_.Close();
    return f;
  }

  // From the last row back to the first: the time, and the rows the server delivered meanwhile.
  std::pair<double, long> ScrollBack() {
    dataSet_.Open();
    dataSet_.Last();
    // After Last, the select's record count serves as the baseline of rows already fetched.
    const long fetched = dataSet_.QSelect()->RecordCount();
    QElapsedTimer timer;
    timer.start();
    for (dataSet_.Last(); !dataSet_.Bof(); dataSet_.Prior()) {
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Any growth of the count while moving back means rows came from the server again; the goal
    // for it is 0.
    const long refetched = dataSet_.QSelect()->RecordCount() - fetched;
    dataSet_.Close();
    return {seconds, refetched};
  }

 private:
  long ReadEveryRow(TReading reading) {
    long rows = 0;
    // The field list is taken once, and the reading mode picks the getter that runs on every field
    // of each row.
    const QList<ov::TField*> fields = dataSet_.Fields().List();
    for (; !dataSet_.Eof(); dataSet_.Next(), ++rows) {
      for (ov::TField* field : fields) {
        switch (reading) {
          case ReadValue: field->Value(); break;
          case ReadAsString: field->AsString(); break;
          case ReadDisplayText: field->DisplayText(); break;
        }
      }
    }
    return rows;
  }

  ov::TIBDatabase database_;
  ov::TIBTransaction transaction_;
  ov::TIBDataSet dataSet_;
};

// Every cost of every contestant, by name.
class Timings {
 public:
  void Add(const std::string& name, const TCost& cost) {
    auto& list = costs_[name];
    // order_ keeps the order of first insertion, so Print lists contestants in running order
    // rather than alphabetically.
    if (list.empty()) order_.push_back(name);
    list.push_back(cost);
  }
  TCost Best(const std::string& name) const {
    TCost best;
    // Folds every round into one cost through Keep; at throws for a name that was never added.
    for (const TCost& cost : costs_.at(name)) best.Keep(cost);
    return best;
  }
  void Print() const {
    std::printf("\n%-44s %8s %16s   every round (s)\n", "best of interleaved rounds", "best s", "instructions");
    for (const std::string& name : order_) {
      const TCost best = Best(name);
      const std::string count = best.Counted() ? std::to_string((long long)best.instructions) : "-";
      std::printf("%-44s %8.3f %16s  ", name.c_str(), best.seconds, count.c_str());
      for (const TCost& cost : costs_.at(name)) std::printf(" %.3f", cost.seconds);
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, std::vector<TCost>> costs_;
  std::vector<std::string> order_;
};

// Goals on ratios of costs (judged on instructions where counted) and on other figures.
class Goals {
 public:
  void Ratio(const char* what, const TCost& a, const TCost& b, double goal) {
    // Each failed CheckRatio adds one miss, and the misses decide the exit code.
    missed_ += ov::bench::CheckRatio(what, a, b, goal) ? 0 : 1;
  }
  void Check(const char* what, double value, double goal) {
    // The goal is an upper bound, so a value equal to it is met.
    const bool met = value <= goal;
    missed_ += met ? 0 : 1;
    std::printf("%-58s value %7.2f  (goal <= %.2f)  %s\n", what, value, goal, met ? "met" : "MISSED");
  }
  int Missed() const { return missed_; }

 private:
  int missed_ = 0;
};

void Expect(long rows, int expected, const std::string& what) {
  if (rows != expected) throw std::runtime_error(what + ": wrong row count " + std::to_string(rows));
}

const char* TimeZoneName(bool utc) { return utc ? "TZ=UTC" : "TZ unset"; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    const Options options = ParseOptions(app.arguments());
    // The counting run reads fewer rows (its counts are per row) and leaves the server out: the
    // server's work is in another process, where it is not counted.
    ov::bench::StartCounting(argc, argv, {"--rows", std::to_string(std::min(options.rows, 20000)), "--no-server"});
    if (options.server) ov::test::FirebirdServer::Ensure();
    ov::CheckIBLoaded();
    std::printf("generating %d rows...\n", options.rows);
    auto db = ov::test::TestDatabase::Create("bench_ibdataset", {.contents = ov::test::DatabaseContents::Nothing});
    FillTable(*db, options.rows);
    std::unique_ptr<ov::test::TestDatabase> serverDb;
    if (options.server) {
      serverDb = ov::test::TestDatabase::Create("bench_ibdataset_server",
                                                {.contents = ov::test::DatabaseContents::Nothing, .server = true});
      FillTable(*serverDb, options.rows);
    }

    // Both clients attach to the embedded database and differ only in charset. Measure uses the
    // WIN1252 one.
    RawClient raw(db->Path(), *db, "WIN1252"), rawUtf8(db->Path(), *db, "UTF8");
    const RawClient::Sizes sizes = raw.Measure();  // also warms the page cache
    DataSetClient dataSet(db->Path(), *db);
    std::unique_ptr<RawClient> serverRaw;
    std::unique_ptr<DataSetClient> serverDataSet;
    if (serverDb) {
      serverRaw = std::make_unique<RawClient>(serverDb->ConnectionString(), *serverDb, "WIN1252");
      serverDataSet = std::make_unique<DataSetClient>(serverDb->ConnectionString(), *serverDb);
      serverRaw->FetchAll();
    }

    Timings timings;
    std::size_t residentBytes = 0;  // of the first fill: later opens reuse the chunks the dataset kept
    const int rows = options.rows;
    const int rounds = ov::bench::Rounds(options.rounds);
    // Each round runs every contestant under both settings. The suffix ties each cost to its
    // setting, so raw in the second pass is stored as "raw, TZ=UTC".
    for (int round = 1; round <= rounds; ++round) {
      for (const bool utc : {false, true}) {
        SetTimeZone(utc);
        const std::string tz = std::string(", ") + TimeZoneName(utc);
        std::printf("round %d, %s:", round, TimeZoneName(utc));
        // Stores the cost under the suffixed name and prints the short name at once, flushed so
        // progress shows during the round.
        auto record = [&](const std::string& name, const TCost& cost) {
          timings.Add(name + tz, cost);
          std::printf(" %s %.3f;", name.c_str(), cost.seconds);
          std::fflush(stdout);
        };
        long count = 0;
        // The lambda returns the row count to Cost and also keeps it in count for the check that
        // follows.
        record("raw", Cost("raw" + tz, [&] { return count = raw.FetchAll(); }));
        Expect(count, rows, "client API");
        record("raw UTF8", Cost("raw UTF8" + tz, [&] { return count = rawUtf8.FetchAll(); }));
        Expect(count, rows, "client API on UTF8");
        for (const bool forwardOnly : {true, false}) {
          const std::string name = forwardOnly ? "Qt forward-only" : "Qt scrollable";
          const QtFigures qt = QtFetchAll(*db, forwardOnly, name + tz);
          Expect(qt.rows, rows, "Qt driver");
          record(name, qt.read);
          record(name + " attach", qt.attach);
          record(name + " end", qt.end);
        }
        const DataSetClient::Figures values = dataSet.FetchAll(DataSetClient::ReadValue, "TIBDataSet Value" + tz);
        Expect(values.rows, rows, "TIBDataSet");
        // Keeps only the growth of the first fill.
        if (residentBytes == 0) residentBytes = values.residentBytes;
        record("TIBDataSet Value", values.read);
        record("TIBDataSet close", values.close);
        const DataSetClient::Figures strings =
            dataSet.FetchAll(DataSetClient::ReadAsString, "TIBDataSet AsString" + tz);
        Expect(strings.rows, rows, "TIBDataSet AsString");
        record("TIBDataSet AsString", strings.read);
        const DataSetClient::Figures texts =
            dataSet.FetchAll(DataSetClient::ReadDisplayText, "TIBDataSet DisplayText" + tz);
        Expect(texts.rows, rows, "TIBDataSet DisplayText");
        record("TIBDataSet DisplayText", texts.read);
        const DataSetClient::Figures requery = dataSet.Requery("TIBDataSet Requery" + tz);
        Expect(requery.rows, rows, "TIBDataSet Requery");
        record("TIBDataSet Requery", requery.read);
        if (serverDb) {
          record("server raw", Cost("server raw" + tz, [&] { return count = serverRaw->FetchAll(); }));
          Expect(count, rows, "client API over the server");
          const DataSetClient::Figures server =
              serverDataSet->FetchAll(DataSetClient::ReadValue, "server TIBDataSet Value" + tz);
          Expect(server.rows, rows, "TIBDataSet over the server");
          record("server TIBDataSet Value", server.read);
        }
        std::printf("\n");
      }
    }
    // Runs once after all rounds, with TZ left at UTC by the last pass.
    const auto [backSeconds, refetched] = dataSet.ScrollBack();

    std::printf("\nrows: %d, %d rounds, load average at the end: ", rows, rounds);
    double load[3] = {};
    // getloadavg returns how many samples it filled, and the averages are printed only when all
    // three came back.
    if (getloadavg(load, 3) == 3) std::printf("%.2f %.2f %.2f", load[0], load[1], load[2]);
    std::printf("\n");
    timings.Print();
    // Rebuilds the suffixed names that record stored.
    auto best = [&](const std::string& name, bool utc) { return timings.Best(name + ", " + TimeZoneName(utc)); };

    // For example, 105 MB resident over 500,000 rows is about 210 bytes per row, compared with the
    // content the raw client measured.
    const double perRow = double(residentBytes) / rows;
    const double contentPerRow = sizes.content / rows;
    std::printf("\nrecord cache: %.1f MB, %.1f bytes per row; message %.0f bytes per row, content %.1f bytes per row\n",
                residentBytes / 1048576.0, perRow, sizes.message, contentPerRow);
    std::printf("cache / message size: %.2f; cache / content: %.2f\n", perRow / sizes.message, perRow / contentPerRow);
    std::printf("scrolling back over every row: %.3f s, rows re-read from the server: %ld\n\n", backSeconds, refetched);

    ov::bench::PrintBasis();
    Goals goals;
    const TCost dataSetUtc = best("TIBDataSet Value", true);
    goals.Ratio("TIBDataSet Value / raw loop (TZ=UTC)", dataSetUtc, best("raw", true), 1.5);
    goals.Ratio("TIBDataSet Value / Qt forward-only (TZ=UTC)", dataSetUtc, best("Qt forward-only", true), 1.0);
    goals.Ratio("TIBDataSet AsString / TIBDataSet Value (TZ=UTC)", best("TIBDataSet AsString", true), dataSetUtc, 1.3);
    goals.Ratio("TIBDataSet DisplayText / TIBDataSet Value (TZ=UTC)", best("TIBDataSet DisplayText", true), dataSetUtc,
                1.3);
    // Met when the cache stays within 1.3 times the content plus 16 bytes per row; 150 content
    // bytes allow 211 bytes per row.
    goals.Check("cache / (1.3 x content + 16 bytes per row)", perRow / (1.3 * contentPerRow + 16), 1.0);
    if (serverDb) {
      goals.Ratio("server: TIBDataSet Value / raw loop (TZ=UTC)", best("server TIBDataSet Value", true),
                  best("server raw", true), 1.5);
    }
    goals.Ratio("TIBDataSet Requery / raw loop (TZ=UTC)", best("TIBDataSet Requery", true), best("raw", true), 1.3);
    goals.Check("rows re-read from the server while scrolling back", double(refetched), 0);
    // These wall-clock ratios are printed for comparison only and are not judged as goals.
    auto wall = [&](const std::string& name, bool utc) { return best(name, utc).seconds; };
    std::printf(
        "\nfor comparison (wall): Qt forward-only / raw UTF8 %.2f, Qt scrollable / raw UTF8 %.2f (TZ=UTC); "
        "Qt forward-only TZ unset / TZ=UTC %.2f\n",
        wall("Qt forward-only", true) / wall("raw UTF8", true), wall("Qt scrollable", true) / wall("raw UTF8", true),
        wall("Qt forward-only", false) / wall("Qt forward-only", true));
    return goals.Missed() == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
}
