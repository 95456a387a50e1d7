// Loading of the client library: the real library in this process, and the search and failure
// paths in a separate program run from folders holding a fake library beside it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

#include "firebird/ib.h"
#include "firebird/ibintf.h"

namespace ov {
namespace {

TEST(IBIntf, LoadsTheInstalledLibraryWithEveryEntryPoint) {
  ASSERT_TRUE(TryIBLoad());
  ASSERT_NE(IBLibraryHandle(), nullptr);
  EXPECT_TRUE(QFileInfo(IBLibraryPath()).fileName().startsWith("libfbclient.so"));
#define OV_EXPECT_RESOLVED(name) EXPECT_NE(reinterpret_cast<void*>(IBClient.name), nullptr) << #name;
  OV_IB_REQUIRED_ENTRIES(OV_EXPECT_RESOLVED)
  OV_IB_NEWER_ENTRIES(OV_EXPECT_RESOLVED)
#undef OV_EXPECT_RESOLVED
  EXPECT_THROW(GetProcAddr("isc_no_such_entry"), Exception);
}

TEST(IBIntf, DescriptorAreaSizeFollowsTheInstalledHeader) {
  EXPECT_EQ(XSQLDALength(1), 24u + 160u);
  EXPECT_EQ(XSQLDALength(3), 24u + 3u * 160u);
  EXPECT_EQ(sizeof(ISC_STATUS), 8u);
}

// Runs the loader program from a fresh folder holding the given file as libfbclient.so
// (none when empty), the folder and the file with the given permission bits (0: as created), in
// the environment given; returns its output lines.
QStringList RunLoader(const QString& library, const QString& libraryName = "libfbclient.so",
                      const QStringList& args = {}, mode_t folderMode = 0, mode_t fileMode = 0,
                      QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
  QTemporaryDir dir;
  const QString program = dir.filePath("loader");
  EXPECT_TRUE(QFile::copy(OV_LIBLOAD_EXE, program));
  QFile::setPermissions(program, QFile::permissions(OV_LIBLOAD_EXE));
  if (library == "empty") {
    QFile f(dir.filePath(libraryName));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  } else if (!library.isEmpty()) {
    EXPECT_TRUE(QFile::copy(library, dir.filePath(libraryName)));
  }
  if (fileMode) {
    EXPECT_EQ(::chmod(QFile::encodeName(dir.filePath(libraryName)).constData(), fileMode), 0);
  }
  if (folderMode) {
    EXPECT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), folderMode), 0);
  }
  QProcess p;
  env.remove("FIREBIRD");
  p.setProcessEnvironment(env);
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
  QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  lines.replaceInStrings(QDir(dir.path()).canonicalPath() + "/", "<dir>/");
  return lines;
}

TEST(IBIntf, WithoutEntryPointsLoadingFailsEveryTime) {
  const QStringList lines = RunLoader(OV_FAKE_EMPTY_LIB);
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "Exception|0|Unable to load Firebird Client Library");
  EXPECT_EQ(lines[1], "Exception|0|Unable to load Firebird Client Library");
  EXPECT_EQ(lines[2], "FIREBIRD=<dir>/");
}

TEST(IBIntf, AnUnloadableLibraryIsNoLibrary) {
  const QStringList lines = RunLoader("empty");
  ASSERT_EQ(lines.size(), 3);
  const QString expected =
      "EIBClientError|1|Firebird library not found in the path. Please install Firebird to "
      "use this functionality";
  EXPECT_EQ(lines[0], expected);
  EXPECT_EQ(lines[1], expected);
}

TEST(IBIntf, AClientBesideTheExecutableIsLoadedFromThere) {
  const QStringList lines = RunLoader(QFileInfo(IBLibraryPath()).canonicalFilePath(), "libfbclient.so.2");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "loaded <dir>/libfbclient.so.2");
  EXPECT_EQ(lines[2], "FIREBIRD=<dir>/");
}

// A library that others could have put or changed there is not loaded, and "FIREBIRD" is left
// alone: the installed library is used.
TEST(IBIntf, AClientOthersCanWriteIsNotLoaded) {
  const QString installed = QFileInfo(IBLibraryPath()).canonicalFilePath();
  const std::pair<mode_t, mode_t> modes[] = {{0777, 0644}, {0770, 0644}, {0702, 0644},
                                             {0700, 0664}, {0700, 0646}, {01777, 0644}};
  for (const auto& [folder, file] : modes) {
    SCOPED_TRACE(::testing::Message() << std::oct << folder << " " << file);
    const QStringList lines = RunLoader(installed, "libfbclient.so.2", {}, folder, file);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "loaded " + installed);
    EXPECT_EQ(lines[2], "FIREBIRD=");
  }
  const QStringList trusted = RunLoader(installed, "libfbclient.so.2", {}, 0755, 0755);
  ASSERT_EQ(trusted.size(), 3);
  EXPECT_EQ(trusted[0], "loaded <dir>/libfbclient.so.2");
}

TEST(IBIntf, WithoutAClientBesideItTheInstalledOneIsLoaded) {
  const QStringList lines = RunLoader(QString());
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "loaded " + QFileInfo(IBLibraryPath()).canonicalFilePath());
  EXPECT_EQ(lines[2], "FIREBIRD=");
}

TEST(IBIntf, AnOlderLibraryGetsStubsForTheNewerEntryPoints) {
  const QStringList lines = RunLoader(OV_FAKE_LEGACY_LIB, "libfbclient.so", {"stubs"});
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "loaded <dir>/libfbclient.so");
  EXPECT_EQ(lines[3],
            "EIBClientError|3|isc_service_attach is an InterBase 6 function. Please upgrade to "
            "InterBase 6 to use this functonality");
  EXPECT_EQ(lines[4],
            "EIBClientError|3|isc_encode_sql_timestamp is an InterBase 6 function. Please upgrade to "
            "InterBase 6 to use this functonality");
}

// A firebird-<uid> folder that another local user made first in the shared temporary folder does
// not stop the embedded engine: its lock and temporary files go to the user's private runtime
// folder, closed to others; folders the environment names are kept.
TEST(IBIntf, TheEmbeddedEngineWorksInThePrivateRuntimeFolder) {
  QTemporaryDir tmp, runtime, data;
  const QString ajena = tmp.filePath(QStringLiteral("firebird-%1").arg(::getuid()));
  ASSERT_TRUE(QDir().mkdir(ajena));
  ASSERT_EQ(::chmod(QFile::encodeName(ajena).constData(), 0555), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("FIREBIRD_LOCK");
  env.remove("FIREBIRD_TMP");
  env.insert("TMPDIR", tmp.path());
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  env.insert("XDG_DATA_HOME", data.path());
  const QString base = data.filePath("prueba.fdb");
  const QStringList lines = RunLoader(QString(), "libfbclient.so", {"engine", base}, 0, 0, env);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[3], "FIREBIRD_LOCK=" + runtime.filePath("firebird-lock"));
  EXPECT_EQ(lines[4], "FIREBIRD_TMP=" + runtime.filePath("firebird-tmp"));
  EXPECT_EQ(lines[5], "created");
  for (const char* carpeta : {"firebird-lock", "firebird-tmp"}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(runtime.filePath(carpeta)).constData(), &info), 0) << carpeta;
    EXPECT_EQ(info.st_mode & 07777, 0700u) << carpeta;
  }
  EXPECT_EQ(QDir(ajena).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

  env.insert("FIREBIRD_LOCK", tmp.filePath("propio"));
  QFile::remove(base);
  const QStringList nombrado = RunLoader(QString(), "libfbclient.so", {"engine", base}, 0, 0, env);
  ASSERT_EQ(nombrado.size(), 6);
  EXPECT_EQ(nombrado[3], "FIREBIRD_LOCK=" + tmp.filePath("propio"));
  ASSERT_EQ(::chmod(QFile::encodeName(ajena).constData(), 0700), 0);
}

}  // namespace
}  // namespace ov
