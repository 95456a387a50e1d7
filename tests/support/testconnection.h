#pragma once
// A connection of its own to a test database under a user and a role, with one transaction.

#include <QString>
#include <QStringList>

#include "firebird/ibdatabase.h"
#include "testdatabase.h"

namespace ov::test {

// Embedded, WIN1252, no password: the embedded engine takes the user name as given. The
// transaction is not started; one left active is rolled back at the end.
struct TestConnection {
  TestConnection(const TestDatabase& db, const QString& user, const QString& role = QString()) {
    database.SetDatabaseName(db.Path());
    QStringList params{"user_name=" + user, "lc_ctype=WIN1252"};
    if (!role.isEmpty()) params << "sql_role_name=" + role;
    database.Params().Assign(params);
    database.SetLoginPrompt(false);
    database.SetConnected(true);
    transaction.SetDefaultDatabase(&database);
  }
  ~TestConnection() {
    if (transaction.Active()) transaction.Rollback();
  }
  TIBDatabase database;
  TIBTransaction transaction;
};

}  // namespace ov::test
