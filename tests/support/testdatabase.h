#pragma once
// A fresh Firebird database for one test suite: empty, or a copy of the installation's schema or of
// the demo database that scripts/create-db made once for the build.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "firebirdserver.h"

namespace ov::test {

// What a test database holds.
enum class DatabaseContents { Nothing, Schema, Demo };

struct TestDatabaseOptions {
  DatabaseContents contents = DatabaseContents::Schema;
  bool server = false;  // use it through the server on loopback
  int dialect = 3;      // of an empty database; the schema is dialect 3
};

class TestDatabase {
 public:
  // Creates the database file in a new temporary folder; throws std::runtime_error on failure.
  static std::unique_ptr<TestDatabase> Create(const QString& name, const TestDatabaseOptions& options = {});
  ~TestDatabase();

  QString Path() const { return path_; }
  // "localhost/<port>:/path" in server mode, the plain path otherwise.
  QString ConnectionString() const;
  // Path of the database on loopback, whatever mode it was created in.
  QString ServerConnectionString() const { return FirebirdServer::Host() + ":" + path_; }
  bool Server() const { return server_; }
  QString User() const { return "SYSDBA"; }
  QString Password() const;

  // Runs SQL text through isql-fb (UTF-8 connection) and returns its output; throws on failure.
  QString Isql(const QString& sql) const;
  // Drops a test user from the server's security database. A failure (the user is gone, or
  // another process changes users at the same moment) is reported, never raised: cleaning up
  // must not fail a suite.
  void DropUser(const QString& user) const noexcept;
  // A server user name of this process only ("BASE_<pid>"), so that test runs at the same
  // time never create or drop each other's users.
  static QString ProcessUserName(const QString& base);

  // Folder of the project's SQL scripts (db/).
  static QString ScriptDir();
  // The database file scripts/create-db made for the build with these contents.
  static QString BuildDatabase(DatabaseContents contents);

 private:
  TestDatabase() = default;
  std::unique_ptr<QTemporaryDir> dir_;
  QString path_;
  bool server_ = false;
};

// Runs isql-fb with the given arguments and SQL on its standard input.
// Returns the output; throws std::runtime_error with the output when it fails.
QString RunIsql(const QStringList& args, const QString& sql);

}  // namespace ov::test
