// scripts/create-db on folders of scripts made by the test: what it refuses, where it stops, what
// it leaves behind.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "firebirdserver.h"
#include "test_db_support.h"

namespace ov::test {
namespace {

// Outcome of one run of the create-db script: its exit code and everything it printed.
struct Result {
  // The tests expect 0 when the run succeeds, 1 when a script fails or the database is missing or
  // already there, and 2 for bad arguments or a missing ISC_PASSWORD.
  int code;
  // Standard output and standard error merged in the order they were written, so a check finds a
  // message whichever channel carried it.
  QString output;
};

// Each test gets a fresh temporary folder, which is removed with the fixture. Scripts go under db/
// and the database file is x.fdb beside it, so nothing is shared between tests.
class CreateDb : public ::testing::Test {
 protected:
  // If the folder could not be made, every path below would be wrong, so the test stops here.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Puts a script at db/<name> and replaces any earlier file of that name, as WriteOnly truncates.
  // Tests rely on this to mend or swap a script between runs.
  void Write(const QString& name, const QByteArray& text) {
    // QFile does not create folders, so the subfolder, such as schema/ or upgrade/, is made first.
    QDir().mkpath(QFileInfo(dir_.filePath("db/" + name)).path());
    QFile file(dir_.filePath("db/" + name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // The environment is taken by value, so each call adds OV_DB_DIR to its own copy. A caller that
  // passes its own environment, as the server test does, still gets the test's db/ folder.
  Result Run(const QStringList& args, QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    env.insert("OV_DB_DIR", dir_.filePath("db"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The script path comes from the build as OV_CREATE_DB and is run through bash with the test's
    // arguments after it.
    process.start("bash", QStringList{OV_CREATE_DB} + args);
    // The wait is at most five minutes. After that, whatever has been printed so far is read in
    // one go.
    process.waitForFinished(300000);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
  }
  // A local path outside db/, so no scripts folder is mistaken for the database.
  QString Database() const { return dir_.filePath("x.fdb"); }

  QTemporaryDir dir_;
};

TEST_F(CreateDb, StopsAtTheFirstErrorNamingFileAndLineAndRemovesTheHalfMadeFile) {
  Write("schema/01-a.sql", "create table A (X integer);\n");
  Write("schema/02-b.sql",
        "/* b */\ncreate table B (Y integer);\n\ncreate table A (Z integer);\ncreate table C (W integer);\n");
  // A run with only the database argument, no options.
  const Result result = Run({Database()});
  EXPECT_EQ(result.code, 1);
  EXPECT_TRUE(result.output.contains("db/schema/02-b.sql:4:")) << result.output.toStdString();
  EXPECT_TRUE(result.output.contains("Table A already exists")) << result.output.toStdString();
  // The file made up to the failure is deleted rather than left half built.
  EXPECT_FALSE(QFile::exists(Database()));
}

// The demo script is not SQL, so a successful run proves that --schema-only never reads the demo
// folder.
TEST_F(CreateDb, SchemaOnlyLeavesTheDemoOutAndNothingIsReplacedUnasked) {
  Write("schema/01-a.sql", "create table A (X integer);\ninsert into A values (1);\n");
  Write("demo/01-demo.sql", "this is not SQL;\n");
  EXPECT_EQ(Run({Database(), "--schema-only"}).code, 0);
  ASSERT_TRUE(QFile::exists(Database()));
  // The size is kept to show that the refused run below leaves the existing file as it was.
  const qint64 size = QFileInfo(Database()).size();

  // An existing database without --replace is refused with 1, and the message points to the
  // option.
  const Result refused = Run({Database(), "--schema-only"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(refused.output.contains("--replace")) << refused.output.toStdString();
  EXPECT_EQ(QFileInfo(Database()).size(), size);

  // Without --schema-only the demo is loaded and fails on its first line. The old database is gone
  // afterwards, not restored.
  const Result demo = Run({Database(), "--replace"});
  EXPECT_EQ(demo.code, 1);
  EXPECT_TRUE(demo.output.contains("db/demo/01-demo.sql:1:")) << demo.output.toStdString();
  EXPECT_FALSE(QFile::exists(Database()));

  // Argument errors exit with 2: no database, an unknown option, a host part holding a space, and
  // a host part holding a semicolon.
  EXPECT_EQ(Run({}).code, 2);
  EXPECT_EQ(Run({Database(), "--unknown"}).code, 2);
  EXPECT_EQ(Run({"other host:" + Database()}).code, 2);
  EXPECT_EQ(Run({"h;rm -rf x:" + Database()}).code, 2);
}

// --upgrade runs the upgrade scripts on a database that exists, again and again; a failing one is
// named and the database stays.
TEST_F(CreateDb, UpgradeRunsItsScriptsOnAnExistingDatabaseOnly) {
  Write("schema/01-a.sql", "create table A (X integer);\n");
  Write("upgrade/0001-b.sql", "create or alter view B as select X from A;\ncommit;\n");
  // --upgrade never creates a database: it exits with 1 and no file appears.
  const Result missing = Run({Database(), "--upgrade"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.output.contains("does not exist")) << missing.output.toStdString();
  EXPECT_FALSE(QFile::exists(Database()));

  ASSERT_EQ(Run({Database(), "--schema-only"}).code, 0);
  // Two runs in a row both succeed, since create or alter view can be run again.
  for (int vez = 0; vez < 2; ++vez) {
    const Result upgraded = Run({Database(), "--upgrade"});
    EXPECT_EQ(upgraded.code, 0) << upgraded.output.toStdString();
  }
  // View B selects from the empty table A, so the count reads 0.
  EXPECT_TRUE(RunIsql({"-q", "-user", "SYSDBA", Database()}, "select count(*) from B;").contains("0"));
  Write("upgrade/0002-c.sql", "\ncreate table A (Z integer);\n");
  const Result failed = Run({Database(), "--upgrade"});
  EXPECT_EQ(failed.code, 1);
  EXPECT_TRUE(failed.output.contains("db/upgrade/0002-c.sql:2:")) << failed.output.toStdString();
  // Unlike a failed creation, a failed upgrade keeps the database.
  EXPECT_TRUE(QFile::exists(Database()));

  // --upgrade cannot be combined with --replace or --schema-only; both are argument errors.
  EXPECT_EQ(Run({Database(), "--upgrade", "--replace"}).code, 2);
  EXPECT_EQ(Run({Database(), "--upgrade", "--schema-only"}).code, 2);
}

// What a revision changes is listed by the run that brings it, also when a later script fails, and
// by no run after it.
TEST_F(CreateDb, AnUpgradeListsWhatEachRevisionChangesOnceAtTheRunThatBringsIt) {
  // REVISION records which upgrade scripts have run, one row per revision name.
  Write("schema/01-a.sql", "create table REVISION (NOMBRE varchar(20));\ncommit;\n");
  ASSERT_EQ(Run({Database(), "--schema-only"}).code, 0);
  // For R1 and R2, the upgrade script records its name. The changes script prints "line of R<n>"
  // only while that name is absent from REVISION.
  for (const char* n : {"1", "2"}) {
    Write(QString("upgrade/000%1.sql").arg(n),
          QString("insert into REVISION values ('R%1');\ncommit;\n").arg(n).toUtf8());
    Write(QString("changes/000%1.sql").arg(n),
          QString("set heading off;\nselect 'line of R%1' from RDB$DATABASE where not exists "
                  "(select 1 from REVISION where NOMBRE = 'R%1');\n")
              .arg(n)
              .toUtf8());
  }
  // 0002 is replaced by an insert into a table that does not exist, so the first run fails on it
  // after 0001 has run.
  Write("upgrade/0002.sql", "insert into NO_TABLE values ('R2');\ncommit;\n");
  const QString cambios = "create-db: changed by this upgrade";
  const struct {
    const char* what;
    int code;
    QStringList listed;
  } runs[] = {
      {"the second revision fails", 1, {"  line of R1\n"}},
      {"it is mended", 0, {"  line of R2\n"}},
      {"again", 0, {}},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.what);
    // From the second run on, 0002 records R2 and succeeds.
    if (run.code == 0) Write("upgrade/0002.sql", "insert into REVISION values ('R2');\ncommit;\n");
    const Result result = Run({Database(), "--upgrade"});
    EXPECT_EQ(result.code, run.code) << result.output.toStdString();
    // The "changed by this upgrade" header appears exactly when at least one line is expected.
    EXPECT_EQ(result.output.contains(cambios), !run.listed.isEmpty()) << result.output.toStdString();
    // Counting every "line of R" keeps any other revision's line out, for example R1 again on the
    // second run.
    EXPECT_EQ(result.output.count("line of R"), run.listed.size()) << result.output.toStdString();
    for (const QString& line : run.listed) EXPECT_TRUE(result.output.contains(line)) << result.output.toStdString();
  }
}

// Only the error's own place is named: not a warning's before it, and none when isql-fb itself
// was stopped (here by a signal sent from its own script).
TEST_F(CreateDb, AnUpgradeNamesTheErrorsPlaceOrThatIsqlWasStopped) {
  Write("schema/01-a.sql", "create table A (X integer);\n");
  ASSERT_EQ(Run({Database(), "--schema-only"}).code, 0);
  const QByteArray aviso = "revoke select on A from NADIE;\ncommit;\n";
  const struct {
    const char* caso;
    QByteArray script;
    const char* dice;
    const char* nombrado;  // the place named as the error's, if any
  } casos[] = {
      {"an error after a warning", aviso + "\ncreate table A (Z integer);\n", "Table A already exists",
       "db/upgrade/0001-a.sql:4:"},
      {"isql-fb killed after a warning", aviso + "shell kill -KILL $PPID;\n",
       "isql-fb was stopped by signal 9 before the end; no statement failed.", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Write("upgrade/0001-a.sql", c.script);
    const Result result = Run({Database(), "--upgrade"});
    EXPECT_EQ(result.code, 1);
    EXPECT_TRUE(result.output.contains(QString::fromUtf8(c.dice))) << result.output.toStdString();
    // A place is named exactly once when a statement failed, and never when isql-fb was killed. So
    // the warning's line is never reported as the error.
    EXPECT_EQ(result.output.count("create-db: db/upgrade/"), c.nombrado ? 1 : 0) << result.output.toStdString();
    if (c.nombrado) {
      EXPECT_TRUE(result.output.contains(c.nombrado)) << result.output.toStdString();
    }
  }
}

// The server run gets its user from ISC_USER and must have no ISC_PASSWORD, so the script cannot
// find a password anywhere.
TEST_F(CreateDb, OnAServerTakesThePasswordFromTheEnvironmentOnly) {
  Write("schema/01-a.sql", "create table A (X integer);\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ISC_USER", "SYSDBA");
  env.remove("ISC_PASSWORD");
  // host:path form. The server and the test see the same file, which is why QFile::exists can
  // check the result.
  const QString database = FirebirdServer::Host() + ":" + Database();
  const Result unasked = Run({database, "--schema-only"}, env);
  // A missing password is an argument error, 2, and it is refused before any file is made.
  EXPECT_EQ(unasked.code, 2);
  EXPECT_TRUE(unasked.output.contains("ISC_PASSWORD")) << unasked.output.toStdString();
  EXPECT_FALSE(QFile::exists(Database()));

  env.insert("ISC_PASSWORD", FirebirdServer::Password());
  const Result made = Run({database, "--schema-only"}, env);
  EXPECT_EQ(made.code, 0) << made.output.toStdString();
  EXPECT_TRUE(QFile::exists(Database()));
  // On the server too, an existing database is refused with 1 unless --replace is given.
  EXPECT_EQ(Run({database, "--schema-only"}, env).code, 1);
  EXPECT_EQ(Run({database, "--schema-only", "--replace"}, env).code, 0);
}

}  // namespace
}  // namespace ov::test
