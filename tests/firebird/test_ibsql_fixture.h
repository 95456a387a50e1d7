#pragma once
// The shared database fixture with statements, for the statement and blob tests, and with
// datasets and data sources, for the dataset tests; the messages of the errors they raise.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "errorof.h"
#include "fbtestfixture.h"
#include "firebird/ib.h"
#include "firebird/ibsql.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/sysutils.h"

namespace ov::test {

// The message of the client or server error that f raises; "(no error)" when it raises none.
inline std::string IBErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EIBError& e) {
    return e.Message().toStdString();
  }
  return "(no error)";
}

class IBSQLFixture : public DatabaseFixture {
 protected:
  // Creates the suite's database (reached through the loopback server when asked) and runs the
  // DDL on it.
  static void CreateDatabase(const QString& name, const QString& ddl, int dialect = 3, bool server = false) {
    DatabaseFixture::CreateDatabase(name, ddl,
                                    {.contents = DatabaseContents::Nothing, .server = server, .dialect = dialect});
  }

  void SetUp() override {
    FormatSettings() = TFormatSettings::Invariant();
    Attach();
  }
  void TearDown() override {
    statements.clear();
    DatabaseFixture::TearDown();
  }

  // A statement on the fixture's database and transaction, freed after the test.
  TIBSQL* Statement(const QString& sql = QString()) {
    statements.push_back(std::make_unique<TIBSQL>());
    TIBSQL* statement = statements.back().get();
    statement->SetDatabase(&db);
    statement->SetTransaction(&tr);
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

  std::vector<std::unique_ptr<TIBSQL>> statements;
};

// The dataset tests' fixture: datasets of any kind on the fixture's database and transaction,
// and data sources, all freed after the test (the datasets first).
class IBDataSetFixture : public IBSQLFixture {
 protected:
  void TearDown() override {
    dataSets_.clear();
    sources_.clear();
    IBSQLFixture::TearDown();
  }

  // Commits what SetUp wrote and starts the transaction again.
  void CommitAndRestart() {
    tr.Commit();
    tr.StartTransaction();
  }
  // A dataset of type T on the fixture's database and transaction, freed after the test.
  template <typename T>
  T* Attached() {
    auto dataSet = std::make_unique<T>();
    T* result = dataSet.get();
    result->SetDatabase(&db);
    result->SetTransaction(&tr);
    dataSets_.push_back(std::move(dataSet));
    return result;
  }
  TDataSource* Source(TDataSet* dataSet) {
    sources_.push_back(std::make_unique<TDataSource>());
    sources_.back()->SetDataSet(dataSet);
    return sources_.back().get();
  }
  // The values of an integer column over all rows, from the first.
  static QList<int> Ids(TDataSet* ds, const QString& field = "ID") {
    QList<int> ids;
    for (ds->First(); !ds->Eof(); ds->Next()) ids << ds->FieldByName(field)->AsInteger();
    return ids;
  }

 private:
  std::vector<std::unique_ptr<TComponent>> dataSets_;
  std::vector<std::unique_ptr<TDataSource>> sources_;
};

}  // namespace ov::test
