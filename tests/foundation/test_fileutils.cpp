/*
 * Checks the file, version, module and network helpers against real things: files in a fresh
 * temporary folder, a hand-built ELF image, a library the process has already loaded, and sockets
 * bound to ports the system picks. FileHelpersTest gives each test its own QTemporaryDir, and Path
 * and WriteFile place files inside it. StampedElf builds the smallest ELF that GetFileVersion is
 * expected to read a version from. TraceCapture collects trace lines during a test, so a test can
 * check what a helper logged or that it logged nothing.
 */
#include "foundation/kelfileutils.h"

#include "platform/exceptions.h"
#include "platform/exeversion.h"
#include "platform/fileutils.h"
#include "test_udp_trace.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using namespace ov;

// Parts are compared left to right as integers, and the first difference decides, so "1.10" beats
// "1.9" because 10 > 9, and "01" equals "1". Only as many parts as the shorter string has are
// compared, so "3" equals "3.1" and the trailing empty part of "1.2." is never reached. Any empty
// or non-numeric part that is reached gives -2. A bad part past the first difference is not
// reached, so "2.a" against "1.0" gives 1.
TEST(CompareVersionsTest, ComparesPartByPartAsIntegers) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.10.0.0", "1.9.9.9", 1},
      {"1.9.9.9", "1.10.0.0", -1},
      {"2.0", "2.0.0.0", 0},
      {"3", "3.1", 0},
      {"01.2", "1.2", 0},
      {"1.2.3.4", "1.2.3.4", 0},
      {"1.2.3.4", "1.2.3.5", -1},
      {"1.a", "1.0", -2},
      {"1.0", "1.a", -2},
      {"", "1.0", -2},
      {"1.0", "", -2},
      {"", "", -2},
      {"1..2", "1.0.2", -2},
      {"2.a", "1.0", 1},
      {"1.2.", "1.2", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareVersions(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.expected) << c.a << " / " << c.b;
}

// Only the file name after the last '/' or '\' counts, so the underscore in the folder "/a_1/" is
// never used. Everything before the name's first underscore must be digits that fit an int. "0045"
// gives 45 and "7_" gives 7. "v2", "3x", an empty prefix, a name with no underscore and the
// 11-digit "99999999999" all give -1.
TEST(GetLeadingNumberTest, ReadsTheNumberBeforeTheFirstUnderscoreOfTheName) {
  struct Case {
    const char* name;
    int expected;
  };
  const Case cases[] = {
      {"C:\\x\\0045_alter.sql", 45},
      {"/db/0012_a_b.sql", 12},
      {"7_", 7},
      {"alter.sql", -1},
      {"v2_x.sql", -1},
      {"_x.sql", -1},
      {"", -1},
      {"/a_1/x.sql", -1},
      {"/a_1/3x_y.sql", -1},
      {"99999999999_x", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(GetLeadingNumber(QString::fromUtf8(c.name)), c.expected) << c.name;
}

class FileHelpersTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  // A failed ASSERT here only leaves this helper, so the calling test goes on and fails on its own
  // checks.
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }

  // QTemporaryDir removes its folder with everything in it when the fixture is destroyed, so each
  // test starts empty.
  QTemporaryDir dir_;
};

// The pre-existing vetratmp_0 forces the probe onto another name. Afterwards that file must still
// be the only entry and still hold "keep", so the probe file was removed and the existing one left
// untouched. A trailing slash on the folder must work too.
TEST_F(FileHelpersTest, DirIsWritableProbesWithAFreeNameAndLeavesNothingBehind) {
  WriteFile(QStringLiteral("vetratmp_0"), "keep");
  EXPECT_TRUE(DirIsWritable(dir_.path()));
  EXPECT_TRUE(DirIsWritable(dir_.path() + QLatin1Char('/')));
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{"vetratmp_0"});
  QFile kept(Path(QStringLiteral("vetratmp_0")));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), "keep");
}

TEST_F(FileHelpersTest, DirIsWritableIsFalseWhereNoFileCanBeCreated) {
  WriteFile(QStringLiteral("plain"), "x");
  EXPECT_FALSE(DirIsWritable(Path(QStringLiteral("missing"))));
  EXPECT_FALSE(DirIsWritable(Path(QStringLiteral("plain"))));
  // Root ignores permission bits, so the locked folder would still accept files and the last check
  // would fail.
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
  ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("locked"))));
  // The owner may read and enter the folder but not create entries in it.
  QFile::setPermissions(Path(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_FALSE(DirIsWritable(Path(QStringLiteral("locked"))));
}

// Every missing level is created, whether some levels exist ("a") or none do ("x/y"), and a
// trailing slash is accepted. A path under a regular file cannot be created and must fail quietly,
// and an empty path must not throw.
TEST_F(FileHelpersTest, ForceDirsCreatesEveryMissingLevelAndIgnoresFailures) {
  ASSERT_TRUE(QDir().mkdir(Path(QStringLiteral("a"))));
  ForceDirs(Path(QStringLiteral("a/b/c/")));
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("a/b/c"))).isDir());
  ForceDirs(Path(QStringLiteral("x/y")));
  EXPECT_TRUE(QFileInfo(Path(QStringLiteral("x/y"))).isDir());
  WriteFile(QStringLiteral("file"), "x");
  ForceDirs(Path(QStringLiteral("file/sub")));
  EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("file/sub"))));
  ForceDirs(QString());
}

TEST_F(FileHelpersTest, FileDateTimeReadsTheModificationTimeAndRaisesForAMissingFile) {
  WriteFile(QStringLiteral("dated"), "x");
  const TDateTime when = EncodeDateTime(2024, 3, 3, 9, 5, 1, 0);
  ASSERT_TRUE(FileSetDate(Path(QStringLiteral("dated")), when));
  // The tolerance 1.0 / SecsPerDay is one second in TDateTime's day units, allowing for file
  // systems that store coarser times.
  EXPECT_NEAR(FileDateTime(Path(QStringLiteral("dated"))), when, 1.0 / SecsPerDay);
  EXPECT_THROW(FileDateTime(Path(QStringLiteral("missing"))), EConvertError);
}

// A minimal 64-bit ELF file holding only the version note and its section table.
QByteArray StampedElf(quint32 major, quint32 minor, quint32 release, quint32 build) {
  // Layout: ELF header, then the note bytes, then a table of two section headers.
  const ExeVersionNote note = MakeExeVersionNote(major, minor, release, build);
  Elf64_Ehdr header{};
  std::memcpy(header.e_ident, ELFMAG, SELFMAG);
  header.e_ident[EI_CLASS] = ELFCLASS64;
  header.e_ident[EI_DATA] = ELFDATA2LSB;
  // The section table starts right after the header and the note: with the 64-byte Elf64_Ehdr this
  // is 64 + sizeof(note).
  header.e_shoff = sizeof(header) + sizeof(note);
  header.e_shentsize = sizeof(Elf64_Shdr);
  // Entry 0 stays all zero, as ELF reserves it. Entry 1 is the SHT_NOTE section, which points at
  // the note.
  header.e_shnum = 2;
  Elf64_Shdr sections[2]{};
  sections[1].sh_type = SHT_NOTE;
  // The note lies right after the header, at offset 64.
  sections[1].sh_offset = sizeof(header);
  sections[1].sh_size = sizeof(note);
  QByteArray bytes(reinterpret_cast<const char*>(&header), sizeof(header));
  bytes.append(reinterpret_cast<const char*>(&note), sizeof(note));
  bytes.append(reinterpret_cast<const char*>(sections), sizeof(sections));
  return bytes;
}

// The four numbers come back dotted in order. A text file and a missing file both give an empty
// string rather than an error.
TEST_F(FileHelpersTest, GetFileVersionFormatsTheStampOrGivesEmpty) {
  WriteFile(QStringLiteral("stamped"), StampedElf(6, 0, 12, 65535));
  WriteFile(QStringLiteral("text"), "not an executable");
  EXPECT_EQ(GetFileVersion(Path(QStringLiteral("stamped"))), QStringLiteral("6.0.12.65535"));
  EXPECT_EQ(GetFileVersion(Path(QStringLiteral("text"))), QString());
  EXPECT_EQ(GetFileVersion(Path(QStringLiteral("missing"))), QString());
}

TEST(GetModuleFileNameStrTest, NamesALoadedLibraryAndNothingForNull) {
  // RTLD_NOLOAD returns a handle only for a library already in the process, so nothing new is
  // loaded. dlclose drops the reference this dlopen added.
  void* handle = dlopen("libQt6Core.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  const QString name = GetModuleFileNameStr(handle);
  dlclose(handle);
  EXPECT_TRUE(name.endsWith(QStringLiteral("/libQt6Core.so.6"))) << name.toStdString();
  EXPECT_TRUE(QFileInfo::exists(name));
  EXPECT_EQ(GetModuleFileNameStr(nullptr), QString());
}

// Port 0 lets the system pick a free port. DontShareAddress keeps IsFreePort's own bind from
// succeeding alongside it, and that failed bind must be traced with the port number. After close
// the same port is free again. A listening TCP port is likewise not free.
TEST(IsFreePortTest, AHeldUdpOrTcpPortIsNotFreeAndTheBindErrorIsLogged) {
  ov::testing::TraceCapture trace;
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
  const int udpPort = udp.localPort();
  EXPECT_FALSE(IsFreePort(udpPort, kProtocolUdp));
  EXPECT_TRUE(trace.Contains(QStringLiteral("IsFreePort bind error for port %1 (").arg(udpPort)));
  udp.close();
  EXPECT_TRUE(IsFreePort(udpPort, kProtocolUdp));

  QTcpServer tcp;
  ASSERT_TRUE(tcp.listen(QHostAddress::AnyIPv4, 0));
  EXPECT_FALSE(IsFreePort(tcp.serverPort(), kProtocolTcp));
}

// Protocol numbers other than kProtocolUdp and kProtocolTcp, and ports outside 1..65535, are
// rejected, and no trace line is written for any of them.
TEST(IsFreePortTest, OtherProtocolsAndPortsOutOfRangeAreNotFree) {
  ov::testing::TraceCapture trace;
  EXPECT_FALSE(IsFreePort(40000, 1));
  EXPECT_FALSE(IsFreePort(40000, 0));
  for (int port : {-1, 0, 65536}) {
    EXPECT_FALSE(IsFreePort(port, kProtocolUdp)) << port;
    EXPECT_FALSE(IsFreePort(port, kProtocolTcp)) << port;
  }
  EXPECT_TRUE(trace.Lines().isEmpty());
}

TEST(IsLocalIPTest, LoopbackNamesAndThisWorkstationsAddressesAreLocal) {
  ov::testing::TraceCapture trace;
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "::1", "127.0.0.2"})
    EXPECT_TRUE(IsLocalIP(QString::fromUtf8(host))) << host;
  for (const QHostAddress& address : QNetworkInterface::allAddresses())
    EXPECT_TRUE(IsLocalIP(address.toString())) << address.toString().toStdString();
  EXPECT_TRUE(trace.Contains(QStringLiteral("IsLocalIP (LOCALHOST)...")));
  EXPECT_TRUE(trace.Contains(QStringLiteral("...IsLocalIP: Server-IP: 127.0.0.2 / LocalName: ")));
}

TEST(IsLocalIPTest, ForeignOrUnresolvableAddressesAreNotLocal) {
  // Addresses no interface here holds, and an empty name, are not local.
  for (const char* host : {"192.0.2.1", "2001:db8::1", ""}) EXPECT_FALSE(IsLocalIP(QString::fromUtf8(host))) << host;
}

}  // namespace
