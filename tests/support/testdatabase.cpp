/*
 * Creates throwaway Firebird databases in private temporary folders and runs SQL on them through
 * the isql-fb tool. A database is either created empty by isql or copied from one the build made.
 * When the server is used, FirebirdServer::Ensure runs before isql, and the folder and file are
 * opened to other users. The folder goes away with the object unless OV_KEEP_DB is set in a run
 * with failures.
 */
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "firebirdserver.h"

namespace ov::test {

// Output and errors share one channel, so a thrown message carries isql's complaint. The SQL is
// written to stdin and the channel closed so that isql sees the end of input. A run past two
// minutes is killed, and any exit other than a normal zero throws.
QString RunIsql(const QStringList& args, const QString& sql) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // isql drops the non-ASCII bytes of its input in the C locale.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LC_ALL", "C.UTF-8");
  p.setProcessEnvironment(environment);
  p.start("isql-fb", QStringList{"-b", "-e", "-ch", "UTF8"} + args);
  if (!p.waitForStarted(10000)) throw std::runtime_error("isql-fb cannot be started");
  p.write(sql.toUtf8());
  p.closeWriteChannel();
  if (!p.waitForFinished(120000)) {
    p.kill();
    throw std::runtime_error("isql-fb did not finish");
  }
  const QString out = QString::fromUtf8(p.readAll());
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error(("isql-fb failed: " + out).toStdString());
  return out;
}

// A non-empty OV_DB_DIR overrides the folder compiled in as OV_DB_SOURCE_DIR.
QString TestDatabase::ScriptDir() {
  const QByteArray env = qgetenv("OV_DB_DIR");
  return env.isEmpty() ? QStringLiteral(OV_DB_SOURCE_DIR) : QString::fromLocal8Bit(env);
}

QString TestDatabase::BuildDatabase(DatabaseContents contents) {
  return QStringLiteral(OV_TEST_DB_DIR) + (contents == DatabaseContents::Demo ? "/demo.fdb" : "/schema.fdb");
}

std::unique_ptr<TestDatabase> TestDatabase::Create(const QString& name, const TestDatabaseOptions& options) {
  std::unique_ptr<TestDatabase> db(new TestDatabase);
  db->server_ = options.server;
  db->dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ovtest-XXXXXX");
  if (!db->dir_->isValid()) throw std::runtime_error("cannot create a temporary folder");
  // The server runs as the firebird user: it must reach the folder.
  QFile::setPermissions(db->dir_->path(), QFileDevice::Permissions(0x7777));
  db->path_ = db->dir_->filePath(name + ".fdb");
  if (options.server) FirebirdServer::Ensure();

  // An empty database is made by isql in the dialect asked for. Copied databases exist only in
  // dialect 3, hence the check below.
  if (options.contents == DatabaseContents::Nothing) {
    RunIsql({"-q"}, QString("set sql dialect %1;\ncreate database '%2' user '%3' password '%4' page_size 8192 "
                            "default character set ISO8859_1;\n")
                        .arg(options.dialect)
                        .arg(db->ConnectionString(), db->User(), db->Password()));
    return db;
  }
  if (options.dialect != 3) throw std::runtime_error("the schema is made in dialect 3 only");
  const QString source = BuildDatabase(options.contents);
  if (!QFile::copy(source, db->path_))
    throw std::runtime_error(("cannot copy " + source + " (made by the build)").toStdString());
  // The server runs as the firebird user: it must write the file.
  QFile::setPermissions(db->path_, QFileDevice::Permissions(0x6666));
  return db;
}

TestDatabase::~TestDatabase() {
  // Clearing auto-removal keeps the whole temporary folder. Otherwise the QTemporaryDir deletes
  // it, and the database with it.
  const bool keep = !qgetenv("OV_KEEP_DB").isEmpty() && ::testing::UnitTest::GetInstance()->failed_test_count() > 0;
  if (keep) {
    dir_->setAutoRemove(false);
    fprintf(stderr, "keeping test database %s\n", qPrintable(path_));
  }
}

QString TestDatabase::ConnectionString() const { return server_ ? ServerConnectionString() : path_; }

QString TestDatabase::Password() const { return FirebirdServer::Password(); }

// Appends the process id, so base clerk in process 4242 gives clerk_4242.
QString TestDatabase::ProcessUserName(const QString& base) {
  return base + "_" + QString::number(QCoreApplication::applicationPid());
}

// noexcept: a failed drop is printed to stderr instead of thrown.
void TestDatabase::DropUser(const QString& user) const noexcept {
  try {
    Isql("drop user " + user + ";\ncommit;\n");
  } catch (const std::exception& e) {
    fprintf(stderr, "could not drop test user %s: %s\n", qPrintable(user), e.what());
  }
}

QString TestDatabase::Isql(const QString& sql) const {
  return RunIsql({"-q", "-user", User(), "-password", Password(), ConnectionString()}, sql);
}

}  // namespace ov::test
