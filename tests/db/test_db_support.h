// Helpers of the database tests: a suite database copied from the demo database (or the schema),
// and sessions on it under any user and role, with statements run through the data-access layer.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>
#include <memory>
#include <ostream>

#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "testconnection.h"
#include "testdatabase.h"

// Texts in test messages as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ov::test {

using Row = QStringList;
using Rows = QList<Row>;
using Values = QMap<QString, QString>;

// The transaction of a window of the program.
inline const QStringList kWindowTransaction{"write", "read_committed", "rec_version", "nowait"};

// A connection of its own with its transaction started (the engine's default kind, or the kind the
// parameters give), rolled back at the end unless committed.
class Session {
 public:
  Session(const TestDatabase& db, const QString& user = "SYSDBA", const QString& role = QString(),
          const QStringList& transaction = {})
      : connection_(db, user, role) {
    connection_.transaction.Params().Assign(transaction);
    connection_.transaction.StartTransaction();
  }

  // The statement prepared on the session, its markers bound from values by name.
  std::unique_ptr<TIBSQL> Prepare(const QString& sql, const Values& values = {}, bool markers = true) {
    auto statement = std::make_unique<TIBSQL>();
    statement->SetDatabase(&connection_.database);
    statement->SetTransaction(&connection_.transaction);
    statement->SetParamCheck(markers);
    statement->SetSQL(sql);
    statement->Prepare();
    for (auto it = values.begin(); it != values.end(); ++it) {
      if (it.value().isNull())
        statement->ParamByName(it.key())->SetIsNull(true);
      else
        statement->ParamByName(it.key())->SetAsString(it.value());
    }
    return statement;
  }
  // The rows of a select (or the outputs of an executed procedure) as texts; null reads "<null>".
  Rows Query(const QString& sql, const Values& values = {}) {
    auto statement = Prepare(sql, values);
    statement->ExecQuery();
    Rows rows;
    const bool cursor = statement->SQLType() == SQLSelect || statement->SQLType() == SQLSelectForUpdate;
    if (!cursor && statement->Current()->Count() == 0) return rows;
    while (!cursor || !statement->Eof()) {
      Row row;
      for (int i = 0; i < statement->Current()->Count(); ++i) {
        const TIBSQLVAR* field = statement->Fields(i);
        row << (field->IsNull() ? QStringLiteral("<null>") : field->AsString().trimmed());
      }
      rows << row;
      if (!cursor) break;
      statement->Next();
    }
    return rows;
  }
  // The single value of a query that returns one row and one column.
  QString Value(const QString& sql, const Values& values = {}) {
    const Rows rows = Query(sql, values);
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
  }
  void Exec(const QString& sql, const Values& values = {}) { Prepare(sql, values)->ExecQuery(); }
  // Runs a statement whose text holds no markers for the client (DDL with PSQL bodies).
  void ExecText(const QString& sql) { Prepare(sql, {}, false)->ExecQuery(); }
  void Commit() {
    connection_.transaction.Commit();
    connection_.transaction.StartTransaction();
  }

 private:
  TestConnection connection_;
};

// The message of the error that fn raises, empty when it raises none.
template <typename F>
QString ErrorOf(F fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

// A fresh copy of the demo database for the suite.
class DemoDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = TestDatabase::Create("demo", {.contents = DatabaseContents::Demo}).release();
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }
  static inline TestDatabase* database_ = nullptr;
};

}  // namespace ov::test
