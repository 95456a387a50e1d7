// Buffered dataset against the plain client API and Qt's Firebird driver: open, fetch every row
// and read every value of one generated table; memory of the record cache; scrolling back.

#include <malloc.h>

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
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "firebird/ibcustomdataset.h"
#include "firebird/ibintf.h"
#include "testdatabase.h"

namespace {

constexpr int kRows = 500000;
constexpr int kRounds = 3;
const char* const kSelect = "select ID, NOMBRE, DESCRIPCION, IMPORTE, FECHA, VALOR from BENCH_ROWS";

// The table, filled on the server side in one block.
void FillTable(const ov::test::TestDatabase& db) {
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
)").arg(kRows));
}

double Seconds(const std::function<void()>& run) {
  QElapsedTimer timer;
  timer.start();
  run();
  return timer.nsecsElapsed() / 1e9;
}

// Plain client API: one XSQLDA, isc_dsql_fetch until the end; bare, or into a minimal cache.
class RawClient {
 public:
  explicit RawClient(const ov::test::TestDatabase& db) {
    ov::CheckIBLoaded();
    const QByteArray path = db.Path().toLocal8Bit(), user = db.User().toLatin1(), password = db.Password().toLatin1();
    QByteArray dpb(1, char(isc_dpb_version1));
    auto add = [&](char item, const QByteArray& value) {
      dpb.append(item).append(char(value.size())).append(value);
    };
    add(isc_dpb_user_name, user);
    add(isc_dpb_password, password);
    add(isc_dpb_lc_ctype, "WIN1252");
    Check(ov::IBClient.isc_attach_database(status_, 0, path.constData(), &db_, short(dpb.size()), dpb.constData()));
  }
  ~RawClient() { ov::IBClient.isc_detach_database(status_, &db_); }

  long FetchAll() {
    return Fetch([](const XSQLDA&) {});
  }

  static constexpr double kPowersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};

  // The least any record cache does on top: each row copied into a block grown by chunks of
  // 1,000 rows, and each value made a variant (texts as strings from their bytes).
  long FetchIntoCache() {
    std::unique_ptr<char, decltype(&std::free)> cache(nullptr, &std::free);
    std::size_t size = 0, used = 0;
    return Fetch([&](const XSQLDA& sqlda) {
      std::size_t rowSize = 0;
      for (int i = 0; i < sqlda.sqld; ++i) rowSize += std::size_t(sqlda.sqlvar[i].sqllen) + 2;
      if (used + rowSize > size) {
        size += rowSize * 1000;
        char* grown = static_cast<char*>(std::realloc(cache.get(), size));
        if (!grown) throw std::bad_alloc();
        cache.release();
        cache.reset(grown);
      }
      for (int i = 0; i < sqlda.sqld; ++i) {
        const XSQLVAR& var = sqlda.sqlvar[i];
        const bool varying = (var.sqltype & ~1) == SQL_VARYING;
        const std::size_t bytes = varying ? 2 + std::size_t(Load<std::uint16_t>(var.sqldata)) : std::size_t(var.sqllen);
        const char* slot = static_cast<const char*>(std::memcpy(cache.get() + used, var.sqldata, bytes));
        used += bytes;
        QVariant value;
        switch (var.sqltype & ~1) {
          case SQL_VARYING: value = QString::fromLatin1(slot + 2, qsizetype(bytes - 2)); break;
          case SQL_LONG: value = Load<std::int32_t>(slot); break;
          case SQL_INT64: value = double(Load<qint64>(slot)) / kPowersOfTen[-var.sqlscale]; break;
          case SQL_TIMESTAMP: value = Load<std::int32_t>(slot) + Load<std::uint32_t>(slot + 4) / 864e6; break;
          default: value = Load<double>(slot); break;
        }
      }
    });
  }

 private:
  template <typename T>
  static T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
  }

  // Runs the statement and calls onRow with each fetched row.
  template <typename OnRow>
  long Fetch(OnRow onRow) {
    isc_tr_handle tr = 0;
    ov::ISC_TEB teb{&db_, 0, nullptr};
    Check(ov::IBClient.isc_start_multiple(status_, &tr, 1, &teb));
    isc_stmt_handle stmt = 0;
    Check(ov::IBClient.isc_dsql_alloc_statement2(status_, &db_, &stmt));
    std::vector<char> area(XSQLDA_LENGTH(6));
    auto* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = 6;
    Check(ov::IBClient.isc_dsql_prepare(status_, &tr, &stmt, 0, kSelect, 3, sqlda));
    std::vector<std::vector<char>> data(sqlda->sqld);
    std::vector<short> nulls(sqlda->sqld);
    for (int i = 0; i < sqlda->sqld; ++i) {
      XSQLVAR& var = sqlda->sqlvar[i];
      data[i].resize(var.sqllen + 2);
      var.sqldata = data[i].data();
      var.sqlind = &nulls[i];
    }
    Check(ov::IBClient.isc_dsql_execute(status_, &tr, &stmt, 3, nullptr));
    long rows = 0;
    for (; ov::IBClient.isc_dsql_fetch(status_, &stmt, 3, sqlda) == 0; ++rows) onRow(*sqlda);
    ov::IBClient.isc_dsql_free_statement(status_, &stmt, DSQL_drop);
    Check(ov::IBClient.isc_commit_transaction(status_, &tr));
    return rows;
  }

  void Check(ISC_STATUS result) {
    if (result) throw std::runtime_error("client API call failed: " + std::to_string(status_[1]));
  }
  ISC_STATUS_ARRAY status_{};
  isc_db_handle db_ = 0;
};

// Qt's own driver: a scrollable query reading every value.
long QtFetchAll(const ov::test::TestDatabase& db) {
  long rows = 0;
  {
    QSqlDatabase qdb = QSqlDatabase::addDatabase("QIBASE", "bench");
    qdb.setDatabaseName(db.Path());
    qdb.setUserName(db.User());
    qdb.setPassword(db.Password());
    qdb.setConnectOptions("ISC_DPB_LC_CTYPE=WIN1252");
    if (!qdb.open()) throw std::runtime_error(qdb.lastError().text().toStdString());
    QSqlQuery query(qdb);
    query.setForwardOnly(false);
    if (!query.exec(kSelect)) throw std::runtime_error(query.lastError().text().toStdString());
    while (query.next()) {
      for (int i = 0; i < 6; ++i) query.value(i);
      ++rows;
    }
  }
  QSqlDatabase::removeDatabase("bench");
  return rows;
}

// Bytes the heap holds in use (arena and mapped blocks).
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

struct DataSetFigures {
  double seconds = 0;        // open, fetch every row, read every value
  std::size_t heapBytes = 0;  // heap growth while the cache filled
  std::size_t recordSize = 0;
  double backSeconds = 0;  // from the last record back to the first
  long refetched = 0;      // rows the server delivered while scrolling back
  long rows = 0;
};

DataSetFigures DataSetFetchAll(const ov::test::TestDatabase& db) {
  ov::TIBDatabase database;
  database.SetDatabaseName(db.Path());
  database.Params().AddStrings(QStringList{"user_name=" + db.User(), "password=" + db.Password(), "lc_ctype=WIN1252"});
  database.SetLoginPrompt(false);
  database.SetConnected(true);
  ov::TIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  ov::TIBDataSet ds;
  ds.SetDatabase(&database);
  ds.SetTransaction(&transaction);
  ds.SetSelectSQL({kSelect});

  DataSetFigures f;
  malloc_trim(0);
  const std::size_t before = HeapInUse();
  f.seconds = Seconds([&] {
    ds.Open();
    const QList<ov::TField*> fields = ds.Fields().List();
    for (; !ds.Eof(); ds.Next()) {
      for (ov::TField* field : fields) field->Value();
      ++f.rows;
    }
  });
  f.heapBytes = HeapInUse() - before;
  f.recordSize = ds.RecordBufferSize();
  const long fetched = ds.QSelect()->RecordCount();
  f.backSeconds = Seconds([&] {
    for (ds.Last(); !ds.Bof(); ds.Prior()) {
    }
  });
  f.refetched = ds.QSelect()->RecordCount() - fetched;
  ds.Close();
  return f;
}

void Expect(long rows, const char* what) {
  if (rows != kRows) throw std::runtime_error(std::string(what) + ": wrong row count " + std::to_string(rows));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  try {
    std::printf("generating %d rows...\n", kRows);
    auto db = ov::test::TestDatabase::Create("bench_ibdataset", {.scripts = {}});
    FillTable(*db);

    long rows = 0;
    RawClient raw(*db);
    raw.FetchAll();  // warms the page cache
    // The best of a few rounds of each, interleaved, against the noise of a busy machine.
    double rawTime = 1e9, cacheTime = 1e9, qtTime = 1e9;
    DataSetFigures ds;
    ds.seconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
      rawTime = std::min(rawTime, Seconds([&] { rows = raw.FetchAll(); }));
      Expect(rows, "client API");
      cacheTime = std::min(cacheTime, Seconds([&] { rows = raw.FetchIntoCache(); }));
      Expect(rows, "client API into a cache");
      qtTime = std::min(qtTime, Seconds([&] { rows = QtFetchAll(*db); }));
      Expect(rows, "Qt driver");
      const DataSetFigures figures = DataSetFetchAll(*db);
      Expect(figures.rows, "TIBDataSet");
      if (figures.seconds < ds.seconds) ds = figures;
    }

    const double layoutBytes = double(kRows) * double(ds.recordSize);
    std::printf("rows: %d, record buffer: %zu bytes, best of %d rounds\n", kRows, ds.recordSize, kRounds);
    std::printf("client API loop (isc_dsql_fetch): %8.3f s\n", rawTime);
    std::printf("same, into a cache, with values:  %8.3f s\n", cacheTime);
    std::printf("Qt QIBASE driver (QSqlQuery):     %8.3f s\n", qtTime);
    std::printf("TIBDataSet open+fetch+read:       %8.3f s\n", ds.seconds);
    std::printf("ratio TIBDataSet / client API:    %8.2f  (goal <= 1.5)\n", ds.seconds / rawTime);
    std::printf("ratio TIBDataSet / Qt driver:     %8.2f  (goal <= 0.5)\n", ds.seconds / qtTime);
    std::printf("ratio client API into a cache / Qt driver: %.2f  (the least a cached dataset can reach)\n",
                cacheTime / qtTime);
    std::printf("cache memory / (rows x record):   %8.2f  (goal <= 1.2; %.1f MB for %.1f MB)\n",
                double(ds.heapBytes) / layoutBytes, ds.heapBytes / 1048576.0, layoutBytes / 1048576.0);
    std::printf("scrolling back over every row:    %8.3f s, rows re-read from the server: %ld (goal 0)\n",
                ds.backSeconds, ds.refetched);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
