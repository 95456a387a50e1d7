#pragma once
// Small helpers of the data-access tests: connecting components to a test database, running
// statements through a transaction, counting rows with isql, catching client errors.

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "testdatabase.h"

namespace ov::test {

// The bytes of the given values.
inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int value : values) bytes += char(value);
  return bytes;
}

inline QStringList LoginParams(const TestDatabase& db, const QString& charset = "WIN1252") {
  return {"user_name=" + db.User(), "password=" + db.Password(), "lc_ctype=" + charset};
}

// Points the component at the test database with its login and no prompt; does not connect it.
inline void SetLogin(TIBDatabase& database, const TestDatabase& db, const QString& charset = "WIN1252") {
  database.SetDatabaseName(db.ConnectionString());
  database.Params().Assign(LoginParams(db, charset));
  database.SetLoginPrompt(false);
}

// A connected database component (no login prompt).
inline std::unique_ptr<TIBDatabase> OpenDatabase(const TestDatabase& db, const QString& charset = "WIN1252") {
  auto database = std::make_unique<TIBDatabase>();
  SetLogin(*database, db, charset);
  database->SetConnected(true);
  return database;
}

// Runs one statement without result rows in the transaction on its default database (or the
// given one); raises the server's error.
inline void ExecSQL(TIBTransaction& tr, const QString& sql, TIBDatabase* db = nullptr) {
  if (!db) db = tr.DefaultDatabase();
  const QByteArray text = db->TextToDatabase(sql);
  tr.CheckCall(IBClient.isc_dsql_execute_immediate(StatusVector(), db->HandleAddress(), tr.HandleAddress(), 0,
                                                   text.constData(), ushort(db->SQLDialect()), nullptr),
               true);
}

// The first column of the first row of a select, read in the transaction on its default database.
inline int SelectInt(TIBTransaction& tr, const QString& sql) {
  TIBSQL query;
  query.SetDatabase(tr.DefaultDatabase());
  query.SetTransaction(&tr);
  query.SetSQL(sql);
  query.ExecQuery();
  const int value = query.Fields(0)->AsLong();
  query.Close();
  return value;
}

// The number of rows of the table, counted by isql in its own connection.
inline int CountRows(const TestDatabase& db, const QString& table, const QString& where = QString()) {
  const QString out = db.Isql("select count(*) from " + table + (where.isEmpty() ? "" : " where " + where) + ";\n");
  const auto match = QRegularExpression("(\\d+)\\s*$").match(out);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Code and message of the EIBClientError that fn raises; {-1, ""} when it raises none.
template <typename F>
std::pair<int, QString> ClientError(F fn) {
  try {
    fn();
  } catch (const EIBClientError& e) {
    return {e.SQLCode(), e.Message()};
  }
  return {-1, QString()};
}

}  // namespace ov::test
