/*
 * Smoke tests of the test fixtures. A database made by TestDatabase, through the embedded engine
 * and through the test server, keeps accented text written and read with isql and goes away with
 * its fixture. The Qt application runs on the offscreen platform.
 */
#include <QApplication>

#include <gtest/gtest.h>

#include "testdatabase.h"

using ov::test::TestDatabase;
using ov::test::TestDatabaseOptions;

class FixtureTest : public ::testing::TestWithParam<bool> {};

TEST_P(FixtureTest, CreatesWritesAndReadsBack) {
  TestDatabaseOptions options;
  options.server = GetParam();
  auto db = TestDatabase::Create("fixture", options);
  ASSERT_TRUE(QFile::exists(db->Path()));
  db->Isql(
      "create table t (id integer, nombre varchar(20) collate ES_ES);\ncommit;\n"
      "insert into t values (1, 'Señor Núñez');\ncommit;\n");
  const QString out = db->Isql("select nombre from t where id = 1;\n");
  EXPECT_TRUE(out.contains(QString::fromUtf8("Señor Núñez"))) << out.toStdString();
  const QString path = db->Path();
  // Destroying the fixture removes its temporary folder, unless OV_KEEP_DB is set and some test
  // has failed.
  db.reset();
  EXPECT_FALSE(QFile::exists(path));
}

INSTANTIATE_TEST_SUITE_P(EmbeddedAndServer, FixtureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Server" : "Embedded"; });

TEST(QtFixture, OffscreenApplication) {
  ASSERT_NE(qApp, nullptr);
  EXPECT_EQ(QApplication::platformName(), "offscreen");
}
