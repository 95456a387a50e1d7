#pragma once
// The fixture of the data-access tests of tests/firebird and tests/dbservices: a fresh database
// for each suite and, for each test, a database component attached to it with a transaction.

#include <gtest/gtest.h>

#include "fbtesthelpers.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "testdatabase.h"

namespace ov::test {

// A fresh database for the suite, deleted after its last test.
class SuiteDatabase : public ::testing::Test {
 protected:
  // Creates the suite's database (empty unless the options ask for the schema) and runs the
  // DDL on it when there is any.
  static void CreateDatabase(const QString& name, const QString& ddl = QString(),
                             const TestDatabaseOptions& options = {.contents = DatabaseContents::Nothing}) {
    database_ = TestDatabase::Create(name, options).release();
    if (!ddl.isEmpty()) database_->Isql(ddl);
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  static inline TestDatabase* database_ = nullptr;
};

// The suite's database, and for each test a database component with a transaction on it.
class DatabaseFixture : public SuiteDatabase {
 protected:
  // Connects db to the suite's database (WIN1252) and makes it the transaction's default
  // database; starts the transaction when asked.
  void Attach(bool start = true) {
    SetLogin(db, *database_);
    db.SetConnected(true);
    tr.SetDefaultDatabase(&db);
    if (start) tr.StartTransaction();
  }
  void TearDown() override {
    if (tr.Active()) tr.Rollback();
  }
  // Runs a statement in the test's transaction (as one the user typed when asked: TIBSQL::SetMayDefine).
  void Exec(const QString& sql, bool typed = false) {
    TIBSQL statement;
    statement.SetDatabase(&db);
    statement.SetTransaction(&tr);
    statement.SetSQL(sql);
    statement.SetMayDefine(typed);
    statement.ExecQuery();
  }

  TIBDatabase db;
  TIBTransaction tr;
};

// The database fixture with a buffered dataset on its database and transaction, closed after
// each test.
class DataSetFixture : public DatabaseFixture {
 protected:
  void SetUp() override {
    Attach();
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
  }
  void TearDown() override {
    ds.Close();
    DatabaseFixture::TearDown();
  }

  TIBDataSet ds;
};

}  // namespace ov::test
