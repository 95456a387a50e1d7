// The SQL monitor on real statements: a monitor of this process (reader thread) receives what the
// components publish (writer thread), also from a child process; what the trace flags select;
// chunks of long messages; foreign readers that vanish and wake-up messages of other processes.
// The tests use a channel of their own (named with the process id), shared with their child
// process, whose messages are told apart by the application title.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fbtestfixture.h"
#include "firebird/ibquery.h"
#include "firebird/ibservices.h"
#include "firebird/ibsql.h"
#include "firebird/ibsqlmonitor.h"
#include "firebirdserver.h"
#include "platform/apphooks.h"
#include "platform/threads.h"

namespace ov {
namespace {

using test::TestDatabase;

constexpr int kWaitMs = 30000;
const TTraceFlags kAll = TTraceFlags::fromInt(0x3FF);
const char* const kSelect =
    "select RDB$RELATION_ID from RDB$DATABASE where RDB$RELATION_ID > :MINIMO "
    "or cast(:NOTA as varchar(10)) is not null";

QString Prefix(const QString& title) { return "\r\n[Application: " + title + "]\r\n"; }

// Connects with the trace flags, runs the select with MINIMO = 0 and NOTA null to its end,
// commits and disconnects.
void RunSelect(const QString& connection, TTraceFlags flags) {
  TIBDatabase db;
  db.SetTraceFlags(flags);
  db.SetDatabaseName(connection);
  db.Params().Assign({"user_name=SYSDBA", "password=" + test::FirebirdServer::Password(), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  TIBTransaction tr;
  tr.SetName("TR");
  tr.SetDefaultDatabase(&db);
  tr.StartTransaction();
  TIBSQL sql;
  sql.SetName("Q");
  sql.SetDatabase(&db);
  sql.SetTransaction(&tr);
  sql.SetGoToFirstRecordOnExecute(false);
  sql.SetSQL(kSelect);
  sql.Prepare();
  sql.ParamByName("MINIMO")->SetAsLong(0);
  sql.ParamByName("NOTA")->SetIsNull(true);
  sql.ExecQuery();
  while (sql.Next()) {
  }
  sql.Close();
  tr.Commit();
  db.SetConnected(false);
}

// Waits for the child while serving the main thread's hand-overs.
bool WaitForChild(QProcess& child) {
  const QDeadlineTimer deadline(2 * kWaitMs);
  while (child.state() != QProcess::NotRunning && !child.waitForFinished(20)) {
    CheckSynchronize(20);
    if (deadline.hasExpired()) return false;
  }
  return true;
}

// A monitor of this process that keeps every chunk it receives.
struct Collector {
  Collector() {
    monitor.OnSQL = [this](const QString& text, TDateTime timestamp) {
      chunks.push_back(text);
      timestamps.push_back(timestamp);
    };
    MonitorHook()->AttachMonitor(&monitor);
  }
  // The messages of the application with this title, without their heading.
  QStringList Bodies(const QString& title) const {
    QStringList bodies;
    for (const QString& chunk : chunks)
      if (chunk.startsWith(Prefix(title))) bodies << chunk.mid(Prefix(title).size());
    return bodies;
  }
  // Publishes a marker and serves the main thread until it arrives: the channel keeps order, so
  // everything published before it has arrived too. The marker is dropped again.
  void Drain() {
    static int count = 0;
    const QString marker = "drain " + QString::number(++count);
    MonitorHook()->TraceMisc(marker);
    const QString expected = Prefix(ApplicationTitle()) + marker;
    ASSERT_TRUE(ServeHandOversUntil([&] { return !chunks.empty() && chunks.back() == expected; }, kWaitMs));
    chunks.removeLast();
    timestamps.pop_back();
  }

  TIBSQLMonitor monitor;
  QStringList chunks;
  std::vector<TDateTime> timestamps;
};

// This test process's own channel, shared with its child, apart from other test runs.
QByteArray TestChannelPrefix() {
  return "/FB.SQL.MONITOR.test" + QByteArray::number(QCoreApplication::applicationPid()) + ".";
}

class SQLMonitor : public test::SuiteDatabase {
 protected:
  static void SetUpTestSuite() {
    SetMonitorChannelPrefix(TestChannelPrefix());
    CreateDatabase("monitor");
  }
  void SetUp() override {
    title_ = ApplicationTitle();
    SetApplicationTitle("monitor test " + QString::number(QCoreApplication::applicationPid()));
    EnableMonitoring();
    MonitorHook()->SetTraceFlags(kAll);
    collector = std::make_unique<Collector>();
  }
  void TearDown() override {
    collector.reset();
    DisableMonitoring();
    MonitorHook()->SetTraceFlags(kAll);
    SetApplicationTitle(title_);
  }

  void RunSelect(TTraceFlags flags) { ov::RunSelect(database_->ConnectionString(), flags); }
  QStringList Bodies() const { return collector->Bodies(ApplicationTitle()); }

  QString title_;
  std::unique_ptr<Collector> collector;
};

QStringList SelectEvents(const QString& dbName) {
  const QString text = QString(kSelect) + "\n";
  return {dbName + ": [Connect]",
          "TR: [Start transaction]",
          "Q: [Prepare] " + text + "\r\n  Plan: PLAN (RDB$DATABASE NATURAL)",
          "Q: [Execute] " + text + "\r\n  MINIMO = 0\r\n  NOTA = <NULL>",
          "Q: [Fetch] " + text,
          "Q: [Fetch] " + text + "\r\n  SEOFReached",
          "TR: [Commit (Hard commit)]",
          dbName + ": [Disconnect]"};
}

TEST_F(SQLMonitor, EventsOfARealStatementArriveInOrder) {
  const TDateTime before = Now();
  RunSelect(kAll);
  collector->Drain();
  EXPECT_EQ(Bodies(), SelectEvents(database_->ConnectionString()));
  ASSERT_FALSE(collector->timestamps.empty());
  EXPECT_GE(collector->timestamps.front(), before - 1.0 / 86400);
  EXPECT_TRUE(std::is_sorted(collector->timestamps.begin(), collector->timestamps.end()));
  EXPECT_GE(MonitorHook()->MonitorCount(), 1);
}

// Rows: the hook's flags, the database's flags, the monitor's flags, the events received.
TEST_F(SQLMonitor, AnEventIsPublishedWhenItsKindIsInBothFlags) {
  const QString name = database_->ConnectionString();
  const QStringList all = SelectEvents(name);
  struct Row {
    TTraceFlags hook, database, monitor;
    QStringList expected;
  };
  const std::vector<Row> rows = {
      {kAll, tfConnect, kAll, {all[0], all[7]}},
      {kAll, tfStmt, kAll, {all[2], all[3], all[4], all[5]}},
      {kAll & ~TTraceFlags(tfQExecute), tfQPrepare | tfQExecute | tfTransact, kAll, {all[1], all[2], all[6]}},
      {kAll, kAll, tfQFetch | tfMisc, {all[4], all[5]}},
      {kAll, TTraceFlags(), kAll, {}},
  };
  for (const Row& row : rows) {
    collector->chunks.clear();
    MonitorHook()->SetTraceFlags(row.hook);
    collector->monitor.SetTraceFlags(row.monitor);
    RunSelect(row.database);
    MonitorHook()->SetTraceFlags(kAll);
    collector->Drain();
    EXPECT_EQ(Bodies(), row.expected) << row.database.toInt();
  }
}

TEST_F(SQLMonitor, ATransactionWithoutDefaultDatabaseIsTracedWhateverTheFlags) {
  std::unique_ptr<TIBDatabase> db = test::OpenDatabase(*database_);
  TIBTransaction tr;
  tr.SetName("LOOSE");
  tr.RegisterDatabase(db.get());
  tr.StartTransaction();
  tr.CommitRetaining();
  tr.RollbackRetaining();
  tr.Rollback();
  collector->Drain();
  EXPECT_EQ(Bodies(), QStringList({"LOOSE: [Start transaction]", "LOOSE: [Commit retaining (Soft commit)]",
                                   "LOOSE: [Rollback retaining (Soft rollback)]", "LOOSE: [Rollback]"}));
}

TEST_F(SQLMonitor, AStatementOfADatasetGoesByTheDatasetsName) {
  std::unique_ptr<TIBDatabase> db = test::OpenDatabase(*database_);
  db->SetTraceFlags(tfQPrepare);
  TIBTransaction tr;
  tr.SetDefaultDatabase(db.get());
  TIBQuery query;
  query.SetName("QRY");
  query.SetDatabase(db.get());
  query.SetTransaction(&tr);
  query.SetSQL({"select RDB$RELATION_ID from RDB$DATABASE"});
  query.Open();
  query.Close();
  collector->Drain();
  // The dataset prepares catalogue statements of its own as well.
  const QStringList bodies = Bodies();
  ASSERT_FALSE(bodies.isEmpty());
  EXPECT_EQ(bodies.front(),
            "QRY: [Prepare] select RDB$RELATION_ID from RDB$DATABASE\n\r\n"
            "  Plan: PLAN (RDB$DATABASE NATURAL)");
  for (const QString& body : bodies) EXPECT_TRUE(body.startsWith("QRY: [Prepare] ")) << qPrintable(body);
}

TEST_F(SQLMonitor, ServiceEvents) {
  TIBServerProperties service;
  service.SetName("SP");
  service.SetTraceFlags(tfService);
  service.Params().Assign({"user_name=SYSDBA", "password=" + test::FirebirdServer::Password()});
  service.SetLoginPrompt(false);
  service.Attach();
  service.FetchVersionInfo();
  service.Detach();
  collector->Drain();
  EXPECT_EQ(Bodies(), QStringList({"SP: [Attach]", "SP: [Query]", "SP: [Detach]"}));
}

TEST_F(SQLMonitor, ADisabledHookPublishesNothing) {
  DisableMonitoring();
  EXPECT_EQ(ActiveMonitorHook(), nullptr);
  RunSelect(kAll);
  EnableMonitoring();
  collector->Drain();
  EXPECT_TRUE(Bodies().isEmpty()) << qPrintable(Bodies().join("|"));
}

// Long messages go out in chunks of at most 996 bytes, each with the message's timestamp; a
// chunk never ends inside a UTF-8 sequence.
TEST_F(SQLMonitor, LongMessagesArriveInChunks) {
  const QString prefix = Prefix(ApplicationTitle());
  const int head = int(prefix.toUtf8().size());
  struct Row {
    QString text;
    std::vector<int> sizes;
  };
  const std::vector<Row> rows = {
      {QString(2000 - head, 'x'), {996, 996, 8}},
      {QString(995 - head, 'x') + QString::fromUtf8("ñandú"), {995, 7}},
  };
  for (const Row& row : rows) {
    collector->chunks.clear();
    collector->timestamps.clear();
    MonitorHook()->TraceMisc(row.text);
    collector->Drain();
    const auto first = std::find_if(collector->chunks.begin(), collector->chunks.end(),
                                    [&](const QString& chunk) { return chunk.startsWith(prefix); });
    ASSERT_NE(first, collector->chunks.end());
    const int start = int(first - collector->chunks.begin());
    ASSERT_GE(collector->chunks.size(), start + qsizetype(row.sizes.size()));
    QString joined;
    for (int i = 0; i < int(row.sizes.size()); ++i) {
      const QString& chunk = collector->chunks[start + i];
      EXPECT_EQ(chunk.toUtf8().size(), row.sizes[i]);
      EXPECT_EQ(collector->timestamps[start + i], collector->timestamps[start]);
      joined += chunk;
    }
    EXPECT_EQ(joined, prefix + row.text);
  }
}

// Another process's reader that died holding the read-ready gate: the next chunk waits for it
// once, then it is no longer counted.
TEST_F(SQLMonitor, AVanishedReaderIsDroppedFromTheCount) {
  const int readers = MonitorHook()->MonitorCount();
  {
    TGlobalInterface ghost;
    ghost.IncMonitorCount();
    ghost.ReadReady().Lock();
  }
  EXPECT_EQ(MonitorHook()->MonitorCount(), readers + 1);
  collector->Drain();
  EXPECT_EQ(MonitorHook()->MonitorCount(), readers);
}

// A reader of another process beside this one's: both receive every message, in order.
TEST_F(SQLMonitor, SeveralReadersEachReceiveEveryMessage) {
  QStringList expected;
  for (int i = 0; i < 200; ++i) expected << "message " + QString::number(i);
  TGlobalInterface otherProcess;
  TIBSQLMonitor otherMonitor;
  QStringList otherChunks;
  otherMonitor.OnSQL = [&](const QString& text, TDateTime) {
    otherChunks << text.mid(Prefix(ApplicationTitle()).size());
  };
  {
    TReaderThread otherReader(otherProcess);
    otherReader.AddMonitor(&otherMonitor);
    for (const QString& message : expected) MonitorHook()->TraceMisc(message);
    collector->Drain();
    ASSERT_TRUE(ServeHandOversUntil([&] { return otherChunks.size() > expected.size(); }, kWaitMs));
  }
  EXPECT_EQ(Bodies(), expected);
  EXPECT_EQ(otherChunks.mid(0, expected.size()), expected);
}

// Another process stopping its reader sends a blank tfMisc message; monitors never see it.
TEST_F(SQLMonitor, WakeUpMessagesOfOtherProcessesAreNotDelivered) {
  TGlobalInterface other;
  {
    TWriterThread writer(other);
    writer.QueueMessage(" ", TraceFlagOrdinal(tfMisc));
    writer.QueueMessage(" ", TraceFlagOrdinal(tfQExecute));
  }
  collector->Drain();
  // Only the blank of another kind arrives.
  EXPECT_EQ(collector->chunks.count(" "), 1);
}

TEST_F(SQLMonitor, AReleasedMonitorIsFreedOnTheMainThread) {
  auto released = std::make_unique<TIBSQLMonitor>();
  bool freed = false;
  QObject::connect(released.get(), &QObject::destroyed, [&] {
    freed = true;
    EXPECT_TRUE(IsMainThread());
  });
  MonitorHook()->AttachMonitor(released.get());
  MonitorHook()->TraceMisc("before release");
  MonitorHook()->QueueMonitorRelease(std::move(released));
  EXPECT_TRUE(ServeHandOversUntil([&] { return freed; }, kWaitMs));
}

// The child runs a statement in its own process (writer); this process reads.
TEST_F(SQLMonitor, EventsOfAStatementInAnotherProcess) {
  const QString childTitle = "monitor child " + QString::number(QCoreApplication::applicationPid());
  for (const QString& flags : {QString("all"), QString("none")}) {
    SCOPED_TRACE(qPrintable(flags));
    collector->chunks.clear();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("OV_MONITOR_DB", database_->ConnectionString());
    environment.insert("OV_MONITOR_TITLE", childTitle);
    environment.insert("OV_MONITOR_FLAGS", flags);
    environment.insert("OV_MONITOR_CHANNEL", QString::fromLatin1(TestChannelPrefix()));
    // Under the sanitizer build the leak checker's tracer cannot stop the child's engine threads.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=SQLMonitorChild.*", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(WaitForChild(child));
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    collector->Drain();
    const QStringList expected = flags == "all" ? SelectEvents(database_->ConnectionString()) : QStringList();
    EXPECT_EQ(collector->Bodies(childTitle), expected);
  }
}

TEST(SQLMonitorText, PasswordLiteralsAreMasked) {
  const std::vector<std::pair<QString, QString>> rows = {
      {"alter user PEPE password 'se''creto' firstname 'Pepe'", "alter user PEPE password '***' firstname 'Pepe'"},
      {"CREATE USER A PASSWORD'x'", "CREATE USER A PASSWORD'***'"},
      {"select PASSWORD_HINT from USUARIOS where NOMBRE = 'password'",
       "select PASSWORD_HINT from USUARIOS where NOMBRE = 'password'"},
  };
  for (const auto& [sql, masked] : rows) EXPECT_EQ(MaskPasswords(sql), masked);
}

// A shared object of a test name, opened the way the channel's objects are.
class SharedProbe : public TIpcCommon {
 public:
  explicit SharedProbe(const char* name) : TIpcCommon(name, 4) {}
  using TIpcCommon::Descriptor;
};

// Statement texts travel through the objects: they are private to the user, and objects that
// others can read are refused.
TEST(SQLMonitorChannel, SharedObjectsAreOwnerOnly) {
  const QByteArray name = "/ov.monitor.test." + QByteArray::number(QCoreApplication::applicationPid());
  const auto unlink = qScopeGuard([&] { ::shm_unlink(name.constData()); });
  {
    SharedProbe probe(name.constData());
    struct stat info {};
    ASSERT_EQ(::fstat(probe.Descriptor(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  ::shm_unlink(name.constData());
  const int fd = ::shm_open(name.constData(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ::fchmod(fd, 0644);
  ::close(fd);
  EXPECT_EQ(test::ClientError([&] { SharedProbe probe(name.constData()); }),
            std::make_pair(58, QString("Cannot create shared resource. (Windows error 13)")));
}

// The channel's names carry the user id and a random word kept in the user's private folder:
// this user's processes share it, another local user cannot guess it.
TEST(SQLMonitorChannel, DefaultNamesAreTheUsersOwnAndCannotBeGuessed) {
  QTemporaryDir first, second;
  const QByteArray user = "/FB.SQL.MONITOR." + QByteArray::number(::geteuid()) + ".";
  const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  const auto restore = qScopeGuard([&] {
    if (wasSet)
      qputenv("XDG_RUNTIME_DIR", saved);
    else
      qunsetenv("XDG_RUNTIME_DIR");
  });
  {
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(first.path()));
    const QByteArray prefix = DefaultMonitorChannelPrefix();
    EXPECT_EQ(DefaultMonitorChannelPrefix(), prefix) << "the same for every process of the user";
    QFile kept(first.filePath("sqlmonitor.id"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(prefix, user + kept.readAll() + ".");
    EXPECT_EQ(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    kept.close();

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(second.path()));
    EXPECT_NE(DefaultMonitorChannelPrefix(), prefix) << "another folder, another word";
    QFile planted(second.filePath("sqlmonitor.id"));  // not a word: made anew
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
    planted.write("../../etc/passwd");
    planted.close();
    const QByteArray anew = DefaultMonitorChannelPrefix();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(user) + "[0-9a-f]{16}\\.$").match(anew).hasMatch())
        << anew.constData();
  }
}

}  // namespace

// Run by the test above in a child process.
TEST(SQLMonitorChild, DISABLED_RunsAStatement) {
  const QString flags = qEnvironmentVariable("OV_MONITOR_FLAGS");
  ASSERT_FALSE(flags.isEmpty());
  SetApplicationTitle(qEnvironmentVariable("OV_MONITOR_TITLE"));
  SetMonitorChannelPrefix(qgetenv("OV_MONITOR_CHANNEL"));
  EnableMonitoring();
  auto* hook = static_cast<TIBSQLMonitorHook*>(MonitorHook());
  RunSelect(qEnvironmentVariable("OV_MONITOR_DB"), flags == "all" ? kAll : TTraceFlags());
  // With empty flags nothing was published: no shared object, no writer thread.
  EXPECT_EQ(hook->ChannelOpen(), flags == "all");
  EXPECT_EQ(hook->WriterRunning(), flags == "all");
  // The writer empties its queue before the process ends.
  ShutdownMonitoring();
}

}  // namespace ov
