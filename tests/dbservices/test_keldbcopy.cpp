// Copy of program files out of table EJECUTABLES into a target folder: the decision by version
// or date, targets that are missing, read-only or up to date, damaged payloads that leave the
// old file alone, companion rows, the source folder and a database without the table.
#include "dbservices/keldbcopy.h"

#include "../firebird/fbtestfixture.h"
#include "firebird/ibsql.h"
#include "foundation/kelfileutils.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/exeversion.h"
#include "platform/fileutils.h"
#include "platform/streams.h"
#include "testdatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <memory>
#include <optional>

namespace ov {
namespace {

// compressBound sizes the buffer for the worst case; compress2 writes the real length into size,
// which then trims the array. A failure is recorded as a test failure, not thrown.
QByteArray Compress(const QByteArray& data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                      uLong(data.size()), Z_BEST_COMPRESSION),
            Z_OK);
  out.resize(qsizetype(size));
  return out;
}

// Bytes that do not compress to nothing: several inflate chunks' worth.
QByteArray Payload(int size, char seed) {
  // Deterministic per seed: one linear congruential step per byte, keeping the top byte of the
  // state, which varies more than the low bits.
  QByteArray data(size, '\0');
  quint32 x = quint32(seed) * 2654435761u + 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = char(x >> 24);
  }
  return data;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  // A missing or unreadable file reads as empty, so the tests compare against non-empty contents.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& data, std::optional<TDateTime> date = std::nullopt) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(data);
  file.close();
  // The date is set only after closing, since writing would stamp the current time again; a failed
  // ASSERT ends just this helper.
  if (date) {
    ASSERT_TRUE(FileSetDate(path, *date));
  }
}

qint64 AgeMs(const QString& path) {
  TDateTime age = 0;
  EXPECT_TRUE(FileAge(path, age)) << path.toStdString();
  // TDateTime counts days; rounding to whole milliseconds lets two dates compare exactly despite
  // floating-point error.
  return std::llround(age * MSecsPerDay);
}

qint64 Ms(TDateTime date) { return std::llround(date * MSecsPerDay); }

// The message of the Exception that fn raises; empty when it raises none.
template <typename F>
QString Raised(F fn) {
  // Only Exception is caught; anything else escapes and fails the test.
  try {
    fn();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

class CopyTest : public test::DatabaseFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("keldbcopy"), QString(), {.contents = test::DatabaseContents::Schema});
  }

  // All tests share the suite database, so each starts from an empty EJECUTABLES.
  void SetUp() override {
    FormatSettings() = TFormatSettings::Invariant();
    ASSERT_TRUE(target_.isValid() && source_.isValid());
    Attach(false);
    ClearTable();
  }
  void ClearTable() {
    tr.StartTransaction();
    test::ExecSQL(tr, QStringLiteral("delete from EJECUTABLES"));
    tr.Commit();
  }

  // A row of EJECUTABLES; payload stored as it is (null: EJEC_BINARY null).
  void AddRow(const QString& name, const QString& version, TDateTime date, const std::optional<QByteArray>& payload,
              const QString& dependeDe = QString()) {
    tr.StartTransaction();
    {
      TIBSQL insert;
      insert.SetDatabase(&db);
      insert.SetTransaction(&tr);
      insert.SetSQL(
          QStringLiteral("insert into EJECUTABLES (EJEC_NOMBRE, EJEC_VERSION, EJEC_FECHA, EJEC_BINARY, "
                         "DEPENDE_DE) values (:N, :V, :F, :B, :D)"));
      insert.ParamByName(QStringLiteral("N"))->SetAsString(name);
      insert.ParamByName(QStringLiteral("V"))->SetAsString(version);
      insert.ParamByName(QStringLiteral("F"))->SetAsDateTime(date);
      // Stored without compressing, so tests can plant damaged bytes; an empty array gives an
      // empty blob, nullopt a null one.
      if (payload) {
        TMemoryStream bytes(*payload);
        insert.ParamByName(QStringLiteral("B"))->LoadFromStream(bytes);
      } else {
        insert.ParamByName(QStringLiteral("B"))->Clear();
      }
      // Without DEPENDE_DE the row is a main file, not a companion.
      if (dependeDe.isEmpty()) {
        insert.ParamByName(QStringLiteral("D"))->Clear();
      } else {
        insert.ParamByName(QStringLiteral("D"))->SetAsString(dependeDe);
      }
      insert.ExecQuery();
    }
    tr.Commit();
  }
  // A row whose payload is the zlib stream of content.
  void AddFile(const QString& name, const QByteArray& content, TDateTime date, const QString& dependeDe = QString(),
               const QString& version = QString()) {
    // The usual row: a whole zlib stream, so the copy can inflate it.
    AddRow(name, version, date, Compress(content), dependeDe);
  }

  // Copies into the fixture's folders with its transaction; skipDependants defaults to true, so
  // only the main file is handled.
  int Update(const QString& fileName, bool fromFolderOnly = false, bool skipDependants = true,
             const QStringList& allowed = {}) {
    return UpdateFileFromDB(fileName, source_.path(), target_.path(), &tr, fromFolderOnly, skipDependants, allowed);
  }
  QString Target(const QString& name) const { return target_.filePath(name); }
  QString Source(const QString& name) const { return source_.filePath(name); }
  QStringList TargetFiles() const {
    return QDir(target_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  }

  // Both folders are removed with the fixture, so every test starts with them empty.
  QTemporaryDir target_;
  QTemporaryDir source_;
  // Whole seconds, so each millisecond comparison below is exact.
  const TDateTime built_ = EncodeDateTime(2024, 3, 5, 10, 20, 30, 0);
};

TEST_F(CopyTest, MissingTargetIsWrittenWithTheBuildDate) {
  const QByteArray content = Payload(200000, 1);
  AddFile(QStringLiteral("PROG"), content, built_);
  // Only the file name counts: "prog" finds row PROG, and the copy lands in the target under the
  // name as given, dated with EJEC_FECHA.
  EXPECT_EQ(Update(QStringLiteral("/somewhere/else/prog")), 0);
  EXPECT_EQ(TargetFiles(), QStringList{"prog"});
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), content);
  EXPECT_EQ(AgeMs(Target(QStringLiteral("prog"))), Ms(built_));
  // Not active before the call and not left open by it.
  EXPECT_FALSE(tr.Active());
}

TEST_F(CopyTest, DatesDecideForFilesWithoutVersion) {
  struct Case {
    int offsetSeconds;
    bool replaced;
  };
  // Dates within 10 seconds either way count as equal; 11 seconds, earlier or later, replace.
  // Offset 11: the local date is built_ + 11 s, more than 10 s off, so "new" is written and dated
  // built_.
  for (const Case c : {Case{0, false}, Case{10, false}, Case{-10, false}, Case{11, true}, Case{-11, true}}) {
    SCOPED_TRACE(c.offsetSeconds);
    ClearTable();
    AddFile(QStringLiteral("DATA.BIN"), "new", built_);
    // Seconds become a fraction of a day, the unit of TDateTime.
    const TDateTime localDate = built_ + c.offsetSeconds / double(SecsPerDay);
    WriteFile(Target(QStringLiteral("DATA.BIN")), "old", localDate);
    EXPECT_EQ(Update(QStringLiteral("DATA.BIN")), 0);
    EXPECT_EQ(ReadFile(Target(QStringLiteral("DATA.BIN"))), c.replaced ? "new" : "old");
    EXPECT_EQ(AgeMs(Target(QStringLiteral("DATA.BIN"))), Ms(c.replaced ? built_ : localDate));
  }
}

// A copy of a small ELF program carrying the version note, made with objcopy.
bool MakeVersionedFile(const QString& path, const QString& workDir) {
  const QString objcopy = QStandardPaths::findExecutable(QStringLiteral("objcopy"));
  const QString program = QStandardPaths::findExecutable(QStringLiteral("true"));
  // Missing tools, or a version that does not read back, make the caller skip rather than fail.
  if (objcopy.isEmpty() || program.isEmpty()) return false;
  const ExeVersionNote note = MakeExeVersionNote(1, 2, 3, 4);
  const QString noteFile = workDir + QStringLiteral("/note.bin");
  // The note's raw bytes form the section's contents.
  WriteFile(noteFile, QByteArray(reinterpret_cast<const char*>(&note), sizeof note));
  // objcopy copies the program to path with the note added as the named section.
  const int rc = QProcess::execute(
      objcopy,
      {QStringLiteral("--add-section"), QString::fromLatin1(kExeVersionNoteSection) + "=" + noteFile, program, path});
  QFile::remove(noteFile);
  return rc == 0 && GetFileVersion(path) == QLatin1String("1.2.3.4");
}

TEST_F(CopyTest, VersionsDecideForFilesWithVersion) {
  QTemporaryDir work;
  const QString versioned = work.filePath(QStringLiteral("versioned"));
  if (!MakeVersionedFile(versioned, work.path())) GTEST_SKIP() << "objcopy cannot stamp a test program here";
  const QByteArray stamped = ReadFile(versioned);
  // Equal versions keep the file; a lower or a higher stored version replaces it, so any
  // difference counts, not only a newer build.
  for (const auto& [stored, replaced] :
       {std::pair{"1.2.3.4", false}, std::pair{"1.2.3.3", true}, std::pair{"1.2.3.5", true}}) {
    SCOPED_TRACE(stored);
    ClearTable();
    // The stored date equals the file's: only the version can make the difference.
    const TDateTime date = built_;
    AddFile(QStringLiteral("PROG"), "new build", date, QString(), QString::fromLatin1(stored));
    WriteFile(Target(QStringLiteral("prog")), stamped, date);
    Update(QStringLiteral("prog"));
    EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), replaced ? QByteArray("new build") : stamped);
  }
}

TEST_F(CopyTest, ReadOnlyTargetIsRefusedAndLeftAlone) {
  AddFile(QStringLiteral("PROG"), "new", built_);
  const QString path = Target(QStringLiteral("prog"));
  // A day older, so the dates ask for a replacement that the read-only file then refuses.
  WriteFile(path, "old", built_ - 1);
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
  EXPECT_EQ(Raised([&] { Update(QStringLiteral("prog")); }),
            "NO SE PUEDE ACTUALIZAR EL FICHERO PROG PORQUE ALGUIEN LO ESTÀ USANDO.");
  EXPECT_EQ(ReadFile(path), "old");
  // No temporary file is left beside the target.
  EXPECT_EQ(TargetFiles(), QStringList{"prog"});
}

TEST_F(CopyTest, UnwritableFolderIsRefused) {
  AddFile(QStringLiteral("PROG"), "new", built_);
  // A folder below a regular file can be neither created nor written, whoever runs the test.
  WriteFile(Target(QStringLiteral("plain")), "x");
  const QString folder = Target(QStringLiteral("plain/sub"));
  // The folder cannot be made, so the refusal names the folder rather than the file.
  EXPECT_EQ(Raised([&] { UpdateFileFromDB(QStringLiteral("prog"), source_.path(), folder, &tr, false, true); }),
            "NO SE PUEDE ACTUALIZAR EL EJECUTABLE EN LA CARPETA " + folder + ".");
}

TEST_F(CopyTest, UpToDateTargetIsNotTouched) {
  AddFile(QStringLiteral("PROG"), "new", built_);
  const QString path = Target(QStringLiteral("prog"));
  WriteFile(path, "same build", built_);
  // Same date as the row: the differing contents are not replaced, and being read-only raises
  // nothing because the file is never opened for writing.
  ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
  EXPECT_EQ(Update(QStringLiteral("prog")), 0);
  EXPECT_EQ(ReadFile(path), "same build");
}

// A payload that is not one whole zlib stream raises before the target is touched.
TEST_F(CopyTest, DamagedPayloadLeavesTheOldFile) {
  const QByteArray whole = Compress(Payload(50000, 2));
  QByteArray flipped = whole;
  // XOR with 0x55 flips several bits of one byte in the middle of the stream.
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
  // Every case, the empty and the null blob included, must raise the same message.
  const std::pair<const char*, std::optional<QByteArray>> payloads[] = {
      {"truncated", whole.left(whole.size() - 10)},
      {"cut at a chunk", whole.left(4096)},
      {"corrupted", flipped},
      {"not zlib", QByteArray("plain text, not compressed")},
      {"empty", QByteArray()},
      {"null", std::nullopt},
  };
  for (const auto& [what, payload] : payloads) {
    SCOPED_TRACE(what);
    ClearTable();
    AddRow(QStringLiteral("PROG"), QString(), built_, payload);
    const QString path = Target(QStringLiteral("prog"));
    // A day older, so by date alone the file would be replaced.
    const TDateTime oldDate = built_ - 1;
    WriteFile(path, "old", oldDate);
    EXPECT_EQ(Raised([&] { Update(QStringLiteral("prog")); }),
              "LOS DATOS COMPRIMIDOS DEL FICHERO PROG ESTÁN DAÑADOS O INCOMPLETOS.");
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(AgeMs(path), Ms(oldDate));
    EXPECT_EQ(TargetFiles(), QStringList{"prog"});
    // The transaction ends even though the copy raised.
    EXPECT_FALSE(tr.Active());
  }
}

TEST_F(CopyTest, TheCheckSeesTheWholeNewFileAndItsRefusalKeepsTheOldOne) {
  const QByteArray content = Payload(100000, 7);
  AddFile(QStringLiteral("PROG"), content, built_);
  // Written without a date, the file carries the current time, far from built_, so it is due for
  // replacement.
  WriteFile(Target(QStringLiteral("prog")), "old");
  QByteArray checked;
  // The check gets a path to the whole inflated file before the target is replaced; its exception
  // passes through unchanged and no candidate stays in the folder.
  const TFileCheck refuse = [&](const QString& file) {
    checked = ReadFile(file);
    throw Exception(QStringLiteral("La firma del ejecutable no es válida."));
  };
  EXPECT_EQ(Raised([&] {
              UpdateFileFromDB(QStringLiteral("prog"), source_.path(), target_.path(), &tr, false, true, {}, refuse);
            }),
            QStringLiteral("La firma del ejecutable no es válida."));
  EXPECT_EQ(checked, content);
  EXPECT_EQ(TargetFiles(), QStringList{"prog"});
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), "old");

  const TFileCheck accept = [&](const QString& file) { checked = ReadFile(file); };
  checked.clear();
  // An accepting check lets the same new file replace the old one.
  EXPECT_EQ(UpdateFileFromDB(QStringLiteral("prog"), source_.path(), target_.path(), &tr, false, true, {}, accept), 0);
  EXPECT_EQ(checked, content);
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), content);
}

TEST_F(CopyTest, RowsAreFoundByTheirExactUpperCaseName) {
  // Neither a lower-case row nor one with a trailing blank matches "PROG.EXE"; with no row and no
  // source file nothing is written and the call still returns 0.
  AddFile(QStringLiteral("prog.exe"), "lower", built_);
  AddFile(QStringLiteral("PROG.EXE "), "blank", built_);
  EXPECT_EQ(Update(QStringLiteral("PROG.EXE")), 0);
  EXPECT_TRUE(TargetFiles().isEmpty());
}

TEST_F(CopyTest, CompanionsFollowTheirMainFile) {
  AddFile(QStringLiteral("O'PROG"), "main", built_);
  AddFile(QStringLiteral("LIB.SO"), "library", built_ + 1, QStringLiteral("O'PROG"));
  AddFile(QStringLiteral("DATOS.DAT"), "data", built_ + 2, QStringLiteral("O'PROG"));
  AddFile(QStringLiteral("OTHER.DAT"), "other", built_, QStringLiteral("OTHER"));
  AddFile(QStringLiteral("LOWER.DAT"), "lower", built_, QStringLiteral("o'prog"));
  // Started here and still active at the end: the copy leaves open a transaction it did not start.
  tr.StartTransaction();

  Update(QStringLiteral("o'prog"), false, true);
  EXPECT_EQ(TargetFiles(), QStringList{"o'prog"});

  // The allowed names match in any case ("lib.so" admits LIB.SO) and companions keep their stored
  // names; OTHER.DAT depends on another file and LOWER.DAT's "o'prog" is not the upper-case main
  // name, so neither is copied.
  Update(QStringLiteral("o'prog"), false, false, {"lib.so", "DATOS.DAT", "OTHER.DAT"});
  EXPECT_EQ(TargetFiles(), (QStringList{"DATOS.DAT", "LIB.SO", "o'prog"}));
  EXPECT_EQ(ReadFile(Target(QStringLiteral("LIB.SO"))), "library");
  // Each companion takes its own row's date.
  EXPECT_EQ(AgeMs(Target(QStringLiteral("DATOS.DAT"))), Ms(built_ + 2));
  EXPECT_TRUE(tr.Active());
}

// A companion that cannot be written is named; the main file stays, and nothing half-written is
// left. The companions come in the table's storage order, which reused space can change, so
// whether LIB.SO came first is not asserted.
TEST_F(CopyTest, AFailingCompanionIsNamed) {
  AddFile(QStringLiteral("PROG"), "main", built_);
  AddFile(QStringLiteral("LIB.SO"), "library", built_, QStringLiteral("PROG"));
  // Stored raw, this payload is not zlib and cannot inflate.
  AddRow(QStringLiteral("DATOS.DAT"), QString(), built_, QByteArray("not zlib"), QStringLiteral("PROG"));
  EXPECT_EQ(Raised([&] {
              Update(QStringLiteral("PROG"), false, false, {"LIB.SO", "DATOS.DAT"});
            }),
            QStringLiteral("Error al actualizar el fichero DATOS.DAT"));
  const QStringList files = TargetFiles();
  // LIB.SO may or may not have been written first, so either folder passes.
  EXPECT_TRUE(files == QStringList{"PROG"} || files == (QStringList{"LIB.SO", "PROG"}))
      << files.join(' ').toStdString();
  if (files.contains(QStringLiteral("LIB.SO"))) {
    EXPECT_EQ(ReadFile(Target(QStringLiteral("LIB.SO"))), "library");
  }
}

TEST_F(CopyTest, CompanionNamesLeavingTheFolderAreRefused) {
  // Separators of either kind and ".." are refused.
  for (const char* name : {"../EVIL", "SUB/EVIL", "..", "SUB\\EVIL"}) {
    SCOPED_TRACE(name);
    ClearTable();
    AddFile(QStringLiteral("PROG"), "main", built_);
    AddFile(QStringLiteral("GOOD.DAT"), "good", built_, QStringLiteral("PROG"));
    AddFile(QString::fromLatin1(name), "evil", built_, QStringLiteral("PROG"));
    EXPECT_EQ(Raised([&] {
                Update(QStringLiteral("PROG"), false, false, {"GOOD.DAT", name});
              }),
              QStringLiteral("NOMBRE DE FICHERO NO VÁLIDO EN EJECUTABLES: ") + name);
    EXPECT_FALSE(QFile::exists(Target(QStringLiteral("../EVIL"))));
    // GOOD.DAT is never written, so every name is checked before any companion is copied.
    EXPECT_FALSE(TargetFiles().contains(QStringLiteral("GOOD.DAT")));
    // The main file was already written; removing it makes the next pass start without a target.
    QFile::remove(Target(QStringLiteral("PROG")));
  }
}

// Companions are only the files the installation declares: a row naming the client library, a
// plugin or the configuration is refused before any companion is written.
TEST_F(CopyTest, UndeclaredCompanionsAreRefused) {
  // DATOS.DAT is refused though "DATOS" is declared: a declared name must match whole.
  for (const char* name : {"libfbclient.so.2", "PLUGINS", "OVANTA.XML", "firebird.conf", "DATOS.DAT"}) {
    SCOPED_TRACE(name);
    ClearTable();
    AddFile(QStringLiteral("PROG"), "main", built_);
    AddFile(QStringLiteral("GOOD.DAT"), "good", built_, QStringLiteral("PROG"));
    AddFile(QString::fromLatin1(name), "evil", built_, QStringLiteral("PROG"));
    EXPECT_EQ(Raised([&] {
                Update(QStringLiteral("PROG"), false, false, {"GOOD.DAT", "DATOS"});
              }),
              QStringLiteral("FICHERO NO DECLARADO EN LA INSTALACIÓN: ") + name);
    EXPECT_EQ(TargetFiles(), QStringList{"PROG"});
    QFile::remove(Target(QStringLiteral("PROG")));
  }
  // The database engine's own files are refused even when declared.
  for (const char* name :
       {"libfbclient.so.2", "LIBFBCLIENT.SO", "plugins", "intl", "firebird.conf", "DATABASES.CONF"}) {
    SCOPED_TRACE(name);
    ClearTable();
    AddFile(QStringLiteral("PROG"), "main", built_);
    AddFile(QString::fromLatin1(name), "evil", built_, QStringLiteral("PROG"));
    EXPECT_EQ(Raised([&] { Update(QStringLiteral("PROG"), false, false, {name}); }),
              QStringLiteral("FICHERO NO DECLARADO EN LA INSTALACIÓN: ") + name);
    EXPECT_EQ(TargetFiles(), QStringList{"PROG"});
    QFile::remove(Target(QStringLiteral("PROG")));
  }
}

// A stored file that inflates far beyond its stored size is refused; the old file stays.
TEST_F(CopyTest, ACompressedBombIsRefused) {
  // 40 MiB of zeros shrink below 100000 stored bytes.
  const QByteArray bomb = Compress(QByteArray(40 << 20, '\0'));
  ASSERT_LT(bomb.size(), 100000);
  AddRow(QStringLiteral("PROG"), QString(), built_, bomb);
  WriteFile(Target(QStringLiteral("prog")), "old", built_ - 1);
  // The refusal comes before the old file is replaced, and nothing is left beside it.
  EXPECT_EQ(Raised([&] { Update(QStringLiteral("prog")); }), "EL FICHERO PROG DESCOMPRIMIDO SUPERA EL TAMAÑO MÁXIMO.");
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), "old");
  EXPECT_EQ(TargetFiles(), QStringList{"prog"});

  ClearTable();
  // About 1 MiB of random bytes plus 20 MiB of zeros: a large file that compresses well is still
  // copied whole.
  const QByteArray large = Payload(1 << 20, 5) + QByteArray(20 << 20, '\0');
  AddFile(QStringLiteral("PROG"), large, built_);
  Update(QStringLiteral("prog"));
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), large);
}

TEST_F(CopyTest, SourceFolderServesFilesWithoutRow) {
  const TDateTime sourceDate = built_ - 3;
  WriteFile(Source(QStringLiteral("tool.sh")), "#!/bin/sh\n", sourceDate);
  // The executable bit set here must reach the copy.
  ASSERT_TRUE(QFile::setPermissions(Source(QStringLiteral("tool.sh")), QFile::ReadOwner | QFile::WriteOwner |
                                                                           QFile::ExeOwner | QFile::ReadUser |
                                                                           QFile::WriteUser | QFile::ExeUser));
  EXPECT_EQ(Update(QStringLiteral("tool.sh")), 0);
  EXPECT_EQ(ReadFile(Target(QStringLiteral("tool.sh"))), "#!/bin/sh\n");
  EXPECT_EQ(AgeMs(Target(QStringLiteral("tool.sh"))), Ms(sourceDate));
  EXPECT_TRUE(QFileInfo(Target(QStringLiteral("tool.sh"))).isExecutable());
  // Dated like its source, the copy is up to date at the next check.
  WriteFile(Source(QStringLiteral("tool.sh")), "#!/bin/sh\nchanged\n", sourceDate);
  Update(QStringLiteral("tool.sh"));
  EXPECT_EQ(ReadFile(Target(QStringLiteral("tool.sh"))), "#!/bin/sh\n");
}

TEST_F(CopyTest, FromFolderOnlyIgnoresTheRow) {
  AddFile(QStringLiteral("PROG"), "from the table", built_);
  // The row is ignored and no source file exists, so nothing is written and the result is still 0.
  EXPECT_EQ(Update(QStringLiteral("prog"), true), 0);
  EXPECT_TRUE(TargetFiles().isEmpty());
  // With no target yet, the folder's file is copied.
  WriteFile(Source(QStringLiteral("prog")), "from the folder", built_ - 1);
  Update(QStringLiteral("prog"), true);
  EXPECT_EQ(ReadFile(Target(QStringLiteral("prog"))), "from the folder");
}

// A database without EJECUTABLES: files come from the source folder, companions are skipped.
TEST(CopyWithoutTableTest, SourceFolderIsUsed) {
  const auto database =
      test::TestDatabase::Create(QStringLiteral("keldbcopy_notable"), {.contents = test::DatabaseContents::Nothing});
  const auto db = test::OpenDatabase(*database);
  TIBTransaction tr;
  tr.SetDefaultDatabase(db.get());
  QTemporaryDir source;
  QTemporaryDir target;
  WriteFile(source.filePath(QStringLiteral("prog")), "folder copy", EncodeDate(2024, 1, 1));
  // skipDependants is false, yet the table's absence raises nothing and the result is 0.
  EXPECT_EQ(UpdateFileFromDB(QStringLiteral("prog"), source.path(), target.path(), &tr, false, false), 0);
  EXPECT_EQ(ReadFile(target.filePath(QStringLiteral("prog"))), "folder copy");
  EXPECT_FALSE(tr.Active());
}

}  // namespace
}  // namespace ov
