// Scope guards: the normal end raises to the caller, the failure path undoes quietly; the guarded
// dataset operations keep their controls enabled when a linked control raises.
#include <gtest/gtest.h>

#include <functional>

#include "platform/datasource.h"
#include "platform/guards.h"
#include "raisinglink.h"
#include "test_dataset_support.h"

namespace ov {
namespace {

using test::RaisingLink;
using testing::Id;
using testing::MakeTable;

// A five-row table with a RaisingLink attached through a data source. The members are built in
// declaration order, so the table exists before the source is pointed at it.
struct LinkedTable {
  std::unique_ptr<TMemoryData> table = MakeTable(5);
  TDataSource source;
  RaisingLink link;
  LinkedTable() {
    source.SetDataSet(table.get());
    link.SetDataSource(&source);
  }
};

struct GuardedOperation {
  const char* name;
  std::function<void(TMemoryData&)> run;
};

class GuardedOperations : public ::testing::TestWithParam<GuardedOperation> {};

// Exactly one EDatabaseError must reach the caller, carrying the link's message. The link must
// have raised at least once, and controls must end enabled again.
TEST_P(GuardedOperations, ARaisingLinkReachesTheCallerOnceAndControlsEndEnabled) {
  LinkedTable linked;
  int caught = 0;
  try {
    GetParam().run(*linked.table);
  } catch (const EDatabaseError& e) {
    ++caught;
    EXPECT_EQ(e.Message(), "detail failed");
  }
  EXPECT_EQ(caught, 1);
  EXPECT_GE(linked.link.raised, 1);
  EXPECT_FALSE(linked.table->ControlsDisabled());
}

// Locate moves the record to ID 3. LoadFromDataSet copies from the linked table into a fresh empty
// one.
const GuardedOperation kOperations[] = {
    {"LocateFound", [](TMemoryData& t) { t.Locate("ID", 3, {}); }},
    {"LoadFromDataSet",
     [](TMemoryData& t) {
       auto copy = MakeTable(0);
       copy->LoadFromDataSet(&t, 0);
     }},
};

// Each instance is named after its operation's name field.
INSTANTIATE_TEST_SUITE_P(Dataset, GuardedOperations, ::testing::ValuesIn(kOperations),
                         [](const auto& info) { return std::string(info.param.name); });

// The link's raise must not replace the EAbort already in flight, so the caller still sees "first"
// and the controls end enabled.
TEST(ControlsGuard, FailurePathEnablesQuietlyAndKeepsTheFirstError) {
  LinkedTable linked;
  try {
    TControlsGuard controls(linked.table.get());
    linked.table->Next();
    throw EAbort(QStringLiteral("first"));
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "first");
  }
  EXPECT_EQ(linked.link.raised, 1);
  EXPECT_FALSE(linked.table->ControlsDisabled());
}

// Leaving a scope by an exception restores the saved record: First moved to ID 1 before the throw,
// yet ID 5 is current afterwards.
TEST(PositionGuard, RestoresOrKeepsTheRecord) {
  auto table = MakeTable(5);
  table->Locate("ID", 2, {});
  {
    TPositionGuard position(table.get());
    table->Last();
    position.Restore();
  }
  EXPECT_EQ(Id(*table), 2);
  {
    TPositionGuard position(table.get());
    table->Last();
    position.Keep();
  }
  EXPECT_EQ(Id(*table), 5);
  try {
    TPositionGuard position(table.get());
    table->First();
    throw EAbort();
  } catch (const EAbort&) {
  }
  EXPECT_EQ(Id(*table), 5);
}

// A transaction that records what is done to it; Commit or Rollback raise when asked.
struct FakeTransaction {
  bool active = false;
  bool failCommit = false, failRollback = false;
  QStringList log;
  bool Active() const { return active; }
  void StartTransaction() {
    active = true;
    log << "start";
  }
  void Commit() {
    log << "commit";
    if (failCommit) throw EDatabaseError(QStringLiteral("commit failed"));
    // Only a Commit that succeeds clears active, so after a failed commit the transaction is still
    // active.
    active = false;
  }
  void Rollback() {
    log << "rollback";
    if (failRollback) throw EDatabaseError(QStringLiteral("rollback failed"));
    active = false;
  }
};

// Each row reads: already active, commit fails, rollback fails, raise in scope. A failed commit
// leaves the transaction active, so the guard rolls back and "commit failed" reaches the caller. A
// failed rollback while unwinding is dropped, so "in scope" survives. A transaction that was
// already active is neither started nor ended by the guard.
TEST(TransactionGuard, CommitsOnlyOnTheNormalEndAndNeverWhileUnwinding) {
  struct Case {
    bool active, failCommit, failRollback, raiseInScope;
    QStringList log;
    const char* error;  // what reaches the caller
  } cases[] = {
      {false, false, false, false, {"start", "commit"}, ""},
      {false, false, false, true, {"start", "rollback"}, "in scope"},
      {false, false, true, true, {"start", "rollback"}, "in scope"},
      {false, true, false, false, {"start", "commit", "rollback"}, "commit failed"},
      {true, false, false, false, {}, ""},
      {true, false, false, true, {}, "in scope"},
  };
  for (const Case& c : cases) {
    FakeTransaction transaction;
    transaction.active = c.active;
    transaction.failCommit = c.failCommit;
    transaction.failRollback = c.failRollback;
    QString error;
    try {
      TTransactionGuard<FakeTransaction> guard(&transaction);
      if (c.raiseInScope) throw EDatabaseError(QStringLiteral("in scope"));
      guard.Commit();
    } catch (const EDatabaseError& e) {
      error = e.Message();
    }
    EXPECT_EQ(transaction.log, c.log) << c.error;
    EXPECT_EQ(error, QString(c.error));
  }
}

}  // namespace
}  // namespace ov
