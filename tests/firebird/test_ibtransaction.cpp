// The transaction component on a real database: start, commit and rollback with and without
// retaining, parameters, idle ends and forced ends whose commit fails.
#include <QTest>

#include "fbtestfixture.h"
#include "platform/apphooks.h"

namespace ov {
namespace {

using test::ClientError;
using test::CountRows;
using test::ExecSQL;
using test::OpenDatabase;
using test::SelectInt;
using test::TestDatabase;

class IBTransactionTest : public test::SuiteDatabase {
 public:
  static void SetUpTestSuite() {
    // Through the server, so that isql can count rows while the tests hold connections.
    // A row with ID 666 makes every commit fail.
    CreateDatabase("ibtransaction",
                   "create table T (ID integer);\n"
                   "create global temporary table TT (ID integer) on commit delete rows;\n"
                   "create exception E_NO_COMMIT 'commit refused';\n"
                   "create sequence G;\n"
                   "create domain D_NUMERO bigint;\n"
                   "set term ^;\n"
                   "create trigger T_NO_COMMIT on transaction commit as begin\n"
                   "  if (exists(select 1 from T where ID = 666)) then exception E_NO_COMMIT;\n"
                   "end^\n"
                   "create procedure P_UNO returns (N integer) as begin N = 1; end^\n"
                   "create procedure P_LLENA returns (N integer) as\n"
                   "  begin insert into TT values (1); select count(*) from TT into N; suspend; end^\n"
                   "set term ;^\n"
                   "commit;\n",
                   {.contents = test::DatabaseContents::Nothing, .server = true});
  }

  void SetUp() override {
    database_->Isql("delete from T;\ncommit;\n");
    handled.clear();
    logged.clear();
    database = OpenDatabase(*database_);
    tr = std::make_unique<TIBTransaction>();
    tr->SetDefaultDatabase(database.get());
    AppHooks().HandleException = [this](const std::exception_ptr& e) { handled << ExceptionMessage(e); };
    SetIBErrorLogHook([this](const QString& message) { logged << message; });
  }
  void TearDown() override {
    AppHooks().HandleException = nullptr;
    SetIBErrorLogHook(nullptr);
    tr.reset();
    database.reset();
  }

  int Rows() const { return CountRows(*database_, "T"); }
  // The rows of T that the transaction sees.
  int Count(TIBTransaction& transaction) {
    TIBSQL count;
    count.SetDatabase(database.get());
    count.SetTransaction(&transaction);
    count.SetSQL("select count(*) from T");
    count.ExecQuery();
    return int(count.Fields(0)->AsLong());
  }
  void Insert(int id) { ExecSQL(*tr, QString("insert into T values (%1)").arg(id)); }

  std::unique_ptr<TIBDatabase> database;
  std::unique_ptr<TIBTransaction> tr;
  QStringList handled;
  QStringList logged;
};

TEST_F(IBTransactionTest, CommitAndRollbackWithAndWithoutRetaining) {
  const struct {
    void (TIBTransaction::*end)();
    bool staysActive;
    int rowsAfter;
  } cases[] = {
      {&TIBTransaction::Commit, false, 1},
      {&TIBTransaction::CommitRetaining, true, 1},
      {&TIBTransaction::Rollback, false, 0},
      {&TIBTransaction::RollbackRetaining, true, 0},
  };
  for (const auto& c : cases) {
    database_->Isql("delete from T;\ncommit;\n");
    tr->StartTransaction();
    EXPECT_TRUE(tr->Active());
    Insert(1);
    (tr.get()->*c.end)();
    EXPECT_EQ(tr->Active(), c.staysActive);
    EXPECT_EQ(Rows(), c.rowsAfter);
    if (c.staysActive) {
      Insert(2);  // the same transaction goes on
      tr->Rollback();
    }
  }
}

TEST_F(IBTransactionTest, ActiveStartsAndRollsBack) {
  tr->SetActive(true);
  Insert(1);
  tr->SetActive(false);
  EXPECT_FALSE(tr->Active());
  EXPECT_EQ(Rows(), 0);
}

TEST_F(IBTransactionTest, StateErrors) {
  EXPECT_EQ(ClientError([&] { tr->Commit(); }), std::make_pair(18, QString("Transaction is not active")));
  EXPECT_EQ(ClientError([&] { tr->RollbackRetaining(); }).first, 18);
  tr->StartTransaction();
  EXPECT_EQ(ClientError([&] { tr->StartTransaction(); }), std::make_pair(19, QString("Transaction is active")));
  EXPECT_EQ(ClientError([&] { tr->Params().Add("read"); }).first, 19);
  EXPECT_EQ(tr->Params().Count(), 0);
  tr->Commit();

  TIBTransaction lonely;
  EXPECT_EQ(ClientError([&] { lonely.StartTransaction(); }),
            std::make_pair(21, QString("No databases are listed in transaction component")));
  TIBDatabase closed;
  lonely.SetDefaultDatabase(&closed);
  EXPECT_EQ(ClientError([&] { lonely.StartTransaction(); }).first, 15);
  EXPECT_EQ(ClientError([&] { lonely.SetIdleTimer(-5); }).first, 20);
}

TEST_F(IBTransactionTest, ParamsShapeTheTransaction) {
  tr->Params().Assign({"read", "read_committed", "rec_version", "nowait"});
  tr->StartTransaction();
  EXPECT_THROW(Insert(1), EIBInterBaseError);  // read-only
  tr->Commit();
  tr->Params().Assign({"write", "concurrency", "wait"});
  tr->StartTransaction();
  Insert(1);
  tr->Commit();
  EXPECT_EQ(Rows(), 1);
}

// A snapshot sees what was committed before its start and nothing another connection commits
// after it, even before its first statement; a read-committed read sees both. Each holds its
// server transaction from its start.
TEST_F(IBTransactionTest, ASnapshotSeesNothingCommittedAfterItsStart) {
  auto other = OpenDatabase(*database_);
  TIBTransaction writer;
  writer.SetDefaultDatabase(other.get());
  const auto commitRow = [&](int id) {
    writer.StartTransaction();
    ExecSQL(writer, QString("insert into T values (%1)").arg(id));
    writer.Commit();
  };
  const struct {
    const char* name;
    QStringList params;
    int seen;
  } cases[] = {
      {"snapshot", {"read", "concurrency", "nowait"}, 1},
      {"default parameters (a snapshot)", {}, 1},
      {"read-committed read", {"read", "read_committed", "rec_version", "nowait"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    database_->Isql("delete from T;\ncommit;\n");
    commitRow(1);
    tr->Params().Assign(c.params);
    tr->StartTransaction();
    EXPECT_TRUE(tr->Active());
    commitRow(2);
    EXPECT_EQ(Count(*tr), c.seen);
    tr->Commit();
  }
}

// A read-committed transaction begins on the server at its first statement: one nothing uses holds
// nothing there, and its ends ask the server nothing. A snapshot begins at its start.
TEST_F(IBTransactionTest, AReadCommittedTransactionBeginsOnTheServerAtItsFirstStatement) {
  auto monitor = OpenDatabase(*database_);
  TIBTransaction lectura;
  lectura.SetDefaultDatabase(monitor.get());
  // The writing transactions of the other connections, as the server lists them.
  const auto escritoras = [&] {
    lectura.StartTransaction();
    TIBSQL count;
    count.SetDatabase(monitor.get());
    count.SetTransaction(&lectura);
    count.SetSQL(
        "select count(*) from MON$TRANSACTIONS where MON$ATTACHMENT_ID <> current_connection "
        "and MON$READ_ONLY = 0");
    count.ExecQuery();
    const int n = int(count.Fields(0)->AsLong());
    lectura.Commit();
    return n;
  };
  const struct {
    const char* name;
    QStringList params;
    bool atStart;
  } cases[] = {
      {"read-committed write", {"write", "read_committed", "rec_version", "nowait"}, false},
      {"read-committed write that waits", {"write", "read_committed", "no_rec_version", "wait"}, false},
      {"snapshot write", {"write", "concurrency", "nowait"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tr->Params().Assign(c.params);
    tr->StartTransaction();
    EXPECT_TRUE(tr->Active());
    EXPECT_EQ(escritoras(), c.atStart ? 1 : 0);
    EXPECT_EQ(tr->ServerAge() >= 0, c.atStart);
    tr->CommitRetaining();
    Insert(1);
    EXPECT_EQ(escritoras(), 1);
    EXPECT_GE(tr->ServerAge(), 0);
    tr->Commit();
    EXPECT_EQ(escritoras(), 0);

    // Started and ended unused.
    tr->StartTransaction();
    tr->RollbackRetaining();
    tr->Rollback();
    EXPECT_FALSE(tr->Active());
    EXPECT_EQ(escritoras(), 0);
  }
  EXPECT_EQ(Rows(), 3);
}

// A transaction that ended, ended: the next one on the connection, read-only and read-committed
// as the program's readers are, is a new one on the server whatever the last one did, and sees
// every commit made meanwhile.
// What a statement can tell of the transaction it runs in, had it run before: what the last one
// ran, what the next one reads (never what the first read).
const struct Tell {
  const char* name;
  const char* first;
  const char* next;
} kTells[] = {
    {"its number", "select current_transaction from rdb$database", "select current_transaction from rdb$database"},
    {"a context variable", "select rdb$set_context('USER_TRANSACTION', 'MARCA', 7) + 7 from rdb$database",
     "select coalesce(rdb$get_context('USER_TRANSACTION', 'MARCA'), 0) from rdb$database"},
    {"rows a selectable procedure wrote to a temporary table", "select N from P_LLENA", "select count(*) from TT"},
};
const QStringList kReadCommitted{"read", "read_committed", "rec_version", "nowait"};

TEST_F(IBTransactionTest, TheNextTransactionCannotTellTheLastOneRan) {
  tr->Params().Assign(kReadCommitted);
  for (const Tell& c : kTells) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (commit ? ", committed" : ", rolled back"));
      tr->StartTransaction();
      const int first = SelectInt(*tr, c.first);
      commit ? tr->Commit() : tr->Rollback();
      database_->Isql("insert into T values (1);\ncommit;\n");
      tr->StartTransaction();
      EXPECT_NE(SelectInt(*tr, c.next), first);
      EXPECT_EQ(SelectInt(*tr, "select count(*) from T"), Rows());
      tr->Rollback();
    }
  }
}

// The database's internal transaction keeps its server transaction between its reads, for itself
// alone: a transaction of the same parameters that the user's statements run in, started after it
// ended, is a new one on the server whatever ran in the internal one; the internal one sees every
// commit made meanwhile.
TEST_F(IBTransactionTest, TheInternalReadsKeepTheirServerTransactionForThemselvesOnly) {
  TIBTransaction& internal = *database->InternalTransaction();
  tr->Params().Assign(kReadCommitted);
  for (const Tell& c : kTells) {
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (commit ? ", committed" : ", rolled back"));
      internal.StartTransaction();
      const int number = SelectInt(internal, "select current_transaction from rdb$database");
      const int first = SelectInt(internal, c.first);
      commit ? internal.Commit() : internal.Rollback();
      EXPECT_FALSE(internal.Active());
      tr->StartTransaction();
      EXPECT_NE(SelectInt(*tr, c.next), first);
      EXPECT_NE(SelectInt(*tr, "select current_transaction from rdb$database"), number);
      tr->Commit();
      database_->Isql("insert into T values (1);\ncommit;\n");
      internal.StartTransaction();
      EXPECT_EQ(SelectInt(internal, "select current_transaction from rdb$database"), number);
      EXPECT_EQ(SelectInt(internal, "select count(*) from T"), Rows());
      internal.Commit();
    }
  }
}

// Kept open, the internal read holds back neither the oldest active transaction nor the oldest
// snapshot of the database, as another connection sees them; it ends at the disconnect.
TEST_F(IBTransactionTest, TheKeptInternalReadHoldsNoSnapshotAndEndsAtTheDisconnect) {
  TIBTransaction& internal = *database->InternalTransaction();
  internal.StartTransaction();
  const int kept = SelectInt(internal, "select current_transaction from rdb$database");
  internal.Commit();
  auto other = OpenDatabase(*database_);
  TIBTransaction watcher;
  watcher.SetDefaultDatabase(other.get());
  const auto watch = [&](const QString& sql) {
    watcher.StartTransaction();
    const int value = SelectInt(watcher, sql);
    watcher.Commit();
    return value;
  };
  const QString open = QString("select count(*) from MON$TRANSACTIONS where MON$TRANSACTION_ID = %1").arg(kept);
  EXPECT_EQ(watch(open), 1);
  for (int i = 0; i < 3; ++i) {
    watcher.StartTransaction();
    ExecSQL(watcher, "insert into T values (1)");
    watcher.Commit();
  }
  EXPECT_GT(watch("select MON$OLDEST_ACTIVE from MON$DATABASE"), kept);
  EXPECT_GT(watch("select MON$OLDEST_SNAPSHOT from MON$DATABASE"), kept);
  database->SetConnected(false);
  EXPECT_EQ(watch(open), 0);
}

TEST_F(IBTransactionTest, OneTransactionOverTwoDatabases) {
  auto other = TestDatabase::Create("ibtransaction2", {.contents = test::DatabaseContents::Nothing, .server = true});
  other->Isql("create table U (ID integer);\ncommit;\n");
  auto second = OpenDatabase(*other);
  TIBDatabase unused;
  // A database registered first and unregistered later leaves an empty slot behind.
  tr->SetDefaultDatabase(&unused);
  tr->RegisterDatabase(database.get());
  tr->RegisterDatabase(second.get());
  tr->UnregisterDatabase(tr->IndexOfDatabase(&unused));
  EXPECT_EQ(tr->DatabaseCount(), 2);
  tr->StartTransaction();
  ExecSQL(*tr, "insert into T values (7)", database.get());
  ExecSQL(*tr, "insert into U values (8)", second.get());
  tr->Commit();
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(CountRows(*other, "U"), 1);
  EXPECT_GE(second->IndexOfTransaction(tr.get()), 0);  // registration is mutual
  second.reset();
  EXPECT_EQ(tr->DatabaseCount(), 1);
}

TEST_F(IBTransactionTest, IdleTimerEndsTheTransactionOnce) {
  int fired = 0;
  tr->OnIdleTimer = [&](QObject*) { ++fired; };
  tr->SetDefaultAction(TARollback);
  tr->SetIdleTimer(50);
  tr->StartTransaction();
  Insert(1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tr->Active(); }, 2000));
  QTest::qWait(200);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(Rows(), 0);
  EXPECT_TRUE(database->Connected());
}

TEST_F(IBTransactionTest, FailedCommitKeepsTheTransactionActive) {
  tr->StartTransaction();
  Insert(666);
  try {
    tr->Commit();
    FAIL();
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Message().contains("commit refused")) << qPrintable(e.Message());
  }
  EXPECT_TRUE(tr->Active());
  tr->Rollback();
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(IBTransactionTest, ClosingWithAFailingCommitRaisesToTheCaller) {
  tr->StartTransaction();
  Insert(666);
  try {
    database->SetConnected(false);
    FAIL();
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Message().contains("commit refused"));
  }
  EXPECT_FALSE(tr->Active());  // rolled back
  EXPECT_EQ(Rows(), 0);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].contains("commit refused"));
  EXPECT_TRUE(database->Connected());
  database->SetConnected(false);
  EXPECT_FALSE(database->Connected());
  EXPECT_TRUE(handled.isEmpty());
}

TEST_F(IBTransactionTest, ClosingCommitsByDefault) {
  tr->StartTransaction();
  Insert(1);
  database->SetConnected(false);
  EXPECT_FALSE(tr->Active());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(IBTransactionTest, FailingForcedCommitsWithoutCallerReachTheHandler) {
  const struct {
    const char* where;
    std::function<void(IBTransactionTest&)> end;
  } cases[] = {
      {"transaction freed", [](IBTransactionTest& t) { t.tr.reset(); }},
      {"database freed", [](IBTransactionTest& t) { t.database.reset(); }},
      {"idle end",
       [](IBTransactionTest& t) {
         t.tr->SetIdleTimer(30);
         EXPECT_TRUE(QTest::qWaitFor([&] { return !t.tr->Active(); }, 2000));
       }},
      {"database idle close",
       [](IBTransactionTest& t) {
         t.database->SetIdleTimer(30);
         EXPECT_TRUE(QTest::qWaitFor([&] { return !t.database->Connected(); }, 2000));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    TearDown();
    SetUp();
    tr->StartTransaction();
    Insert(666);
    c.end(*this);
    EXPECT_EQ(Rows(), 0);
    ASSERT_EQ(handled.size(), 1) << qPrintable(handled.join("\n"));
    EXPECT_TRUE(handled[0].contains("commit refused"));
    EXPECT_EQ(logged.size(), 1);
  }
}

TEST_F(IBTransactionTest, InternalTransactionIsNeverTheDefault) {
  TIBTransaction* internal = database->InternalTransaction();
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->DefaultDatabase(), database.get());
  TIBDatabase fresh;
  EXPECT_EQ(fresh.ResolveDefaultTransaction(), nullptr);
  EXPECT_EQ(database->ResolveDefaultTransaction(), tr.get());
  internal->StartTransaction();
  internal->Commit();
}

// Runs a step on a connection that may be gone: it may raise only the lost connection. Answers
// whether it raised.
bool RaisesOnlyTheLostConnection(const std::function<void()>& step) {
  try {
    step();
  } catch (const EIBError& e) {
    EXPECT_EQ(e.Category(), TIBErrorCategory::ConnectionLost) << qPrintable(e.Message());
    return true;
  }
  return false;
}

// Closes a database whose connection was lost, the way the program does.
void CloseLostDatabase(TIBDatabase& database) {
  RaisesOnlyTheLostConnection([&] { database.SetConnected(false); });
  database.ForceDisconnect();
}

// An administrator ends the attachment under work in the transaction (another connection deletes
// it from MON$ATTACHMENTS): the server refuses the rollback asked for then, which ends the
// transaction all the same, so that closing the database commits nothing.
TEST_F(IBTransactionTest, ARollbackTheServerRefusesEndsTheTransaction) {
  tr->StartTransaction();
  Insert(1);
  ExecSQL(*tr, "execute block as begin rdb$set_context('USER_SESSION', 'SOLTAR', 'S'); end");
  auto otra = OpenDatabase(*database_);
  TIBTransaction administrador;
  administrador.SetDefaultDatabase(otra.get());
  administrador.StartTransaction();
  ExecSQL(administrador,
          "delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID in (select MON$ATTACHMENT_ID from "
          "MON$CONTEXT_VARIABLES where MON$VARIABLE_NAME = 'SOLTAR')");
  administrador.Commit();

  EXPECT_TRUE(RaisesOnlyTheLostConnection([&] { tr->Rollback(); })) << "the server took the rollback";
  EXPECT_FALSE(tr->Active());
  CloseLostDatabase(*database);
  EXPECT_TRUE(logged.isEmpty()) << qPrintable(logged.join("\n"));  // no commit was tried
  EXPECT_EQ(Rows(), 0);
}

// The server goes away with work in the transaction: the rollback ends the transaction, so that closing the database
// afterwards tries no commit; once the server is back, the row is not there.
TEST(IBTransactionServerGone, AFailedRollbackEndsTheTransaction) {
  auto file = TestDatabase::Create("ibtransactiongone", {.contents = test::DatabaseContents::Nothing});
  file->Isql("create table T (ID integer);\ncommit;\n");
  test::StoppableServer server;
  const QString connection = server.ConnectionString(file->Path());
  const auto open = [&] {
    auto database = std::make_unique<TIBDatabase>();
    database->SetDatabaseName(connection);
    database->Params().Assign({"user_name=SYSDBA", "password=" + server.Password()});
    database->SetLoginPrompt(false);
    database->SetConnected(true);
    return database;
  };
  QStringList logged;
  SetIBErrorLogHook([&](const QString& message) { logged << message; });
  const auto resetHook = qScopeGuard([] { SetIBErrorLogHook(nullptr); });

  auto database = open();
  TIBTransaction tr;
  tr.SetDefaultDatabase(database.get());
  tr.StartTransaction();
  ExecSQL(tr, "insert into T values (1)");
  server.Kill();
  // The statement that meets the lost connection, then the rollback asked for after it.
  EXPECT_TRUE(RaisesOnlyTheLostConnection([&] { ExecSQL(tr, "insert into T values (2)"); }))
      << "the statement raised nothing";
  // The client library may report the lost connection here too; either way the transaction ends.
  RaisesOnlyTheLostConnection([&] { tr.Rollback(); });
  EXPECT_FALSE(tr.Active());
  CloseLostDatabase(*database);
  EXPECT_TRUE(logged.isEmpty()) << qPrintable(logged.join("\n"));  // no commit was tried

  server.Start();
  const QString out =
      test::RunIsql({"-q", "-user", "SYSDBA", "-password", server.Password(), connection}, "select count(*) from T;\n");
  EXPECT_TRUE(QRegularExpression("\\b0\\s*$").match(out).hasMatch()) << qPrintable(out);
  // The same component attaches again.
  database->SetConnected(true);
  tr.StartTransaction();
  ExecSQL(tr, "insert into T values (2)");
  tr.Commit();
}

}  // namespace
}  // namespace ov
