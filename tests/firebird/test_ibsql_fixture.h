#pragma once
// A connected database (WIN1252 connection) with an active transaction, on a fresh database
// file per suite, for the statement and blob tests.

#include <gtest/gtest.h>

#include <memory>

#include "fbtesthelpers.h"
#include "firebird/ibsql.h"
#include "platform/sysutils.h"

namespace ov::test {

class IBSQLFixture : public ::testing::Test {
 protected:
  // Creates the suite's database (reached through the loopback server when asked) and runs the
  // DDL on it.
  static void CreateDatabase(const QString& name, const QString& ddl, int dialect = 3, bool server = false) {
    database_ = TestDatabase::Create(name, {.scripts = {}, .server = server, .dialect = dialect}).release();
    database_->Isql(ddl);
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    FormatSettings() = TFormatSettings::Invariant();
    db = OpenDatabase(*database_);
    tr = std::make_unique<TIBTransaction>();
    tr->SetDefaultDatabase(db.get());
    tr->StartTransaction();
  }
  void TearDown() override {
    statements.clear();
    if (tr->Active()) tr->Rollback();
    tr.reset();
    db.reset();
  }

  // A statement on the fixture's database and transaction, freed after the test.
  TIBSQL* Statement(const QString& sql = QString()) {
    statements.push_back(std::make_unique<TIBSQL>());
    TIBSQL* statement = statements.back().get();
    statement->SetDatabase(db.get());
    statement->SetTransaction(tr.get());
    statement->SetSQL(sql);
    return statement;
  }
  // Runs a statement without parameters.
  void Execute(const QString& sql) { Statement(sql)->ExecQuery(); }
  // The first column of the first row of a select.
  TIBSQLVAR* Value(const QString& sql) {
    TIBSQL* statement = Statement(sql);
    statement->ExecQuery();
    return statement->Fields(0);
  }

  static inline TestDatabase* database_ = nullptr;
  std::unique_ptr<TIBDatabase> db;
  std::unique_ptr<TIBTransaction> tr;
  std::vector<std::unique_ptr<TIBSQL>> statements;
};

}  // namespace ov::test
