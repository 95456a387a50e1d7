// File helpers, environment variables and the pseudo-random generator.
#include "platform/fileutils.h"
#include "platform/random.h"
#include "test_core_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace ov;

namespace {

// Touch creates or truncates the file and writes one byte, which makes FileSize checkable as 1.
void Touch(const QString& name) {
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

// Each name splits into: the path with its trailing delimiter, the directory without it, the name,
// and the extension from the last dot including the dot. A dot in a folder name gives no
// extension. Backslash also works as a delimiter, and the root "/" keeps itself as its directory.
TEST(FileUtilsTest, PathPieces) {
  struct Case {
    const char *name, *path, *dir, *file, *ext, *changed;
  } cases[] = {
      {"/home/u/ovanta.exe", "/home/u/", "/home/u", "ovanta.exe", ".exe", "/home/u/ovanta.xml"},
      {"/home/u.d/ovanta", "/home/u.d/", "/home/u.d", "ovanta", "", "/home/u.d/ovanta.xml"},
      {"a.tar.gz", "", "", "a.tar.gz", ".gz", "a.tar.xml"},
      {"/ovanta.log", "/", "/", "ovanta.log", ".log", "/ovanta.xml"},
      {"C:\\prog\\ov.exe", "C:\\prog\\", "C:\\prog", "ov.exe", ".exe", "C:\\prog\\ov.xml"},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf8(c.name);
    EXPECT_EQ(ExtractFilePath(name), QString::fromUtf8(c.path)) << c.name;
    EXPECT_EQ(ExtractFileDir(name), QString::fromUtf8(c.dir)) << c.name;
    EXPECT_EQ(ExtractFileName(name), QString::fromUtf8(c.file)) << c.name;
    EXPECT_EQ(ExtractFileExt(name), QString::fromUtf8(c.ext)) << c.name;
    EXPECT_EQ(ChangeFileExt(name, QStringLiteral(".xml")), QString::fromUtf8(c.changed)) << c.name;
  }
  // ChangeFileExt replaces only the last extension. An empty new extension removes it.
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/ov.exe"), QStringLiteral(".old.exe")), QStringLiteral("/a/ov.old.exe"));
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/a/ov.exe"), QString()), QStringLiteral("/a/ov"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(IncludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a/"));
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/a/")), QStringLiteral("/a"));
  // Stripping the delimiter from the root would leave nothing, so "/" comes back unchanged.
  EXPECT_EQ(ExcludeTrailingPathDelimiter(QStringLiteral("/")), QStringLiteral("/"));
}

TEST(FileUtilsTest, CreateRenameDelete) {
  QTemporaryDir dir;
  const QString deep = dir.filePath(QStringLiteral("a/b/c"));
  EXPECT_FALSE(DirectoryExists(deep));
  // ForceDirectories creates every missing level of a/b/c in one call.
  EXPECT_TRUE(ForceDirectories(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_FALSE(FileExists(deep));  // a folder is not a file
  const QString f1 = deep + QStringLiteral("/f1.txt"), f2 = deep + QStringLiteral("/f2.txt");
  Touch(f1);
  EXPECT_TRUE(FileExists(f1));
  EXPECT_EQ(FileSize(f1), 1);
  EXPECT_TRUE(RenameFile(f1, f2));
  EXPECT_FALSE(FileExists(f1));
  Touch(f1);
  // RenameFile refuses to overwrite an existing target. CopyFile overwrites when its third
  // argument is false and fails when it is true.
  EXPECT_FALSE(RenameFile(f1, f2));  // target exists
  EXPECT_TRUE(CopyFile(f1, f2, false));
  EXPECT_FALSE(CopyFile(f1, f2, true));
  EXPECT_TRUE(DeleteFile(f2));
  EXPECT_FALSE(DeleteFile(f2));
  // DeleteFile returns false both for a missing file and for a folder.
  EXPECT_FALSE(DeleteFile(deep));  // not a file
  // ExpandFileName resolves the .. and . parts, giving back the plain path of f1.
  EXPECT_EQ(ExpandFileName(deep + QStringLiteral("/../c/./f1.txt")), f1);
}

TEST(FileUtilsTest, ModificationTime) {
  QTemporaryDir dir;
  const QString f = dir.filePath(QStringLiteral("t.txt"));
  TDateTime age = 0;
  // FileAge returns false and leaves age alone when the file does not exist.
  EXPECT_FALSE(FileAge(f, age));
  Touch(f);
  ASSERT_TRUE(FileAge(f, age));
  EXPECT_LT(std::abs(age - Now()), 1.0 / 24);
  const TDateTime stamp = EncodeDateTime(2020, 5, 17, 8, 30, 0, 0);
  ASSERT_TRUE(FileSetDate(f, stamp));
  ASSERT_TRUE(FileAge(f, age));
  // The tolerance is one second expressed in days: 1000 / MSecsPerDay.
  EXPECT_NEAR(age, stamp, 1.0 / MSecsPerDay * 1000);
  EXPECT_FALSE(FileSetDate(dir.filePath(QStringLiteral("none")), stamp));
  QFile::setPermissions(f, QFile::ReadOwner);  // a read-only file keeps its date settable
  EXPECT_TRUE(FileSetDate(f, stamp + 1));
  ASSERT_TRUE(FileAge(f, age));
  EXPECT_NEAR(age, stamp + 1, 1.0 / MSecsPerDay * 1000);
}

// ParamStr0 is the path of the running test program, which is named tests_platform.
TEST(FileUtilsTest, ExecutableAndEnvironment) {
  EXPECT_TRUE(FileExists(ParamStr0()));
  EXPECT_EQ(ExtractFileName(ParamStr0()), QStringLiteral("tests_platform"));
  // A non-ASCII value must round-trip through the environment. An unset variable reads back as a
  // null QString.
  EXPECT_TRUE(SetEnvironmentVariable(QStringLiteral("OV_CORE_TEST"), QStringLiteral("año")));
  EXPECT_EQ(GetEnvironmentVariable(QStringLiteral("OV_CORE_TEST")), QStringLiteral("año"));
  EXPECT_EQ(GetEnvironmentVariable(QStringLiteral("OV_CORE_TEST_UNSET")), QString());
}

// Random(n) takes a 32-bit Mersenne Twister output, multiplies it by n and keeps the top 32 bits.
// A raw value of 2^31 with n = 1000 gives 500. Reseeding with the same value repeats the sequence.
TEST(RandomTest, SeededMersenneTwister) {
  SetRandSeed(255);
  std::mt19937 reference(255);
  for (int i = 0; i < 5; ++i) {
    const quint32 raw = reference();
    EXPECT_EQ(Random(1000), int((quint64(raw) * 1000) >> 32));
  }
  SetRandSeed(255);
  const int first = Random(2147483647);
  SetRandSeed(255);
  EXPECT_EQ(Random(2147483647), first);
}

// From seed 1, all ten values of Random(10) must appear within 1000 draws. RandomRange excludes
// its upper bound, and Random() stays in [0, 1). Empty ranges return their low end: Random(0) is 0
// and RandomRange(3, 3) is 3.
TEST(RandomTest, Ranges) {
  SetRandSeed(1);
  bool seen[10] = {};
  for (int i = 0; i < 1000; ++i) {
    const int r = Random(10);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 10);
    seen[r] = true;
    const qint64 rr = RandomRange(-5, 5);
    ASSERT_GE(rr, -5);
    ASSERT_LT(rr, 5);
    const double f = Random();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
  }
  for (bool s : seen) EXPECT_TRUE(s);
  EXPECT_EQ(Random(0), 0);
  EXPECT_EQ(RandomRange(3, 3), 3);
  // Reseeding leaves the shared generator in the same known state as after SeededMersenneTwister.
  SetRandSeed(255);
}

}  // namespace
