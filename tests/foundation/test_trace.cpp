/*
 * Tests the trace logger: InitTrace sets the threshold, target file, backup suffix and count, and
 * two flags (keep today's file, thread prefix), and each Log call writes one stamped line. The
 * tests also cover BackupFile's naming and rotation of copies, and TraceLevelFromName. The fixture
 * pins the clock through SetFoundationClock and forces the date and time separators, so every
 * expected line is an exact byte string. Tests that need a new day call SetToday between Log
 * calls. TearDown turns tracing off and restores the clock and format settings, so no state leaks
 * into later tests.
 */
#include "foundation/trace.h"

#include "platform/sysutils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace ov {
namespace {

// Returns an empty array when the file cannot be opened, so a copy that was never made compares
// equal to QByteArray() in the expectations.
QByteArray ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray();
  return file.readAll();
}

// A failed ASSERT here only leaves this helper, not the calling test. Truncate makes each loop
// iteration start from exactly the given content.
void WriteFile(const QString& name, const QByteArray& content) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// The modification time is what decides whether an existing trace counts as today's, and which
// backup copy is the oldest. setFileTime needs an open file, hence the ReadWrite open.
void SetModified(const QString& name, TDateTime moment) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(DateTimeToQDateTime(moment), QFileDevice::FileModificationTime));
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied before the separators change, so TearDown can put the caller's settings back whole.
    savedSettings_ = FormatSettings();
    FormatSettings().DateSeparator = QLatin1Char('/');
    FormatSettings().TimeSeparator = QLatin1Char(':');
    // Every expected line below starts with this fixed moment: date with '/', time with ':' and
    // three digits of milliseconds.
    SetToday(EncodeDateTime(2024, 3, 3, 9, 5, 1, 7));
    file_ = dir_.filePath(QStringLiteral("trace.log"));
  }
  void TearDown() override {
    // Tracing is switched off first, so that nothing is written into the temporary folder as it is
    // deleted or with the test clock still in place.
    InitTrace(tlNone, QString(), QString(), -1, false, false);
    SetFoundationClock({});
    FormatSettings() = savedSettings_;
  }
  // The lambda reads now_ at each call, so the installed clock always follows the latest moment.
  void SetToday(TDateTime moment) {
    now_ = moment;
    SetFoundationClock([this] { return now_; });
  }
  // The suffix is appended to the full name, so ".old0" gives "trace.log.old0".
  QString Copy(const QString& suffix) const { return file_ + suffix; }

  QTemporaryDir dir_;
  QString file_;
  TDateTime now_ = 0;
  TFormatSettings savedSettings_;
};

// One line is the date, the time with milliseconds, the level name in parentheses, a colon, the
// message and CRLF. The message is encoded as UTF-8, so ñ becomes two bytes.
TEST_F(TraceTest, LineLayout) {
  InitTrace(tlAll, file_, QString(), -1, false, false);
  EXPECT_TRUE(Log(tlWarning, QStringLiteral("x ñ")));
  EXPECT_EQ(ReadFile(file_), QByteArray("2024/03/03 09:05:01.007 (warning): x \xC3\xB1\r\n"));
}

// TraceQtMessages is called before InitTrace. qDebug output is dropped even at tlAll. qWarning
// maps to the warning level and qCritical to error, each prefixed with "Qt: ".
TEST_F(TraceTest, QtWarningsAndErrorsReachTheTraceAndQtDebugDoesNot) {
  TraceQtMessages();
  InitTrace(tlAll, file_, QString(), -1, false, false);
  qDebug("depuración");
  qWarning("aviso %d", 1);
  qCritical("fallo");
  EXPECT_EQ(ReadFile(file_), QByteArray("2024/03/03 09:05:01.007 (warning): Qt: aviso 1\r\n"
                                        "2024/03/03 09:05:01.007 (error  ): Qt: fallo\r\n"));
  // Off, nothing is written and Qt's own output goes on.
  InitTrace(tlNone, file_, QString(), -1, false, false);
  // The file name is still set, but at tlNone this message must not reach it.
  qWarning("sin traza");
  EXPECT_FALSE(ReadFile(file_).contains("sin traza"));
}

// With the lowest threshold every level is written, tlNone included. Level names are padded to
// seven characters so the messages line up. The loop relies on the enum running without gaps from
// tlIgnore to tlNone.
TEST_F(TraceTest, LevelNamesInLines) {
  InitTrace(tlIgnore, file_, QString(), -1, false, false);
  for (int level = tlIgnore; level <= tlNone; ++level) Log(TTraceLevel(level), QStringLiteral("m"));
  EXPECT_EQ(ReadFile(file_), QByteArray("2024/03/03 09:05:01.007 (ignore ): m\r\n"
                                        "2024/03/03 09:05:01.007 (all    ): m\r\n"
                                        "2024/03/03 09:05:01.007 (trace  ): m\r\n"
                                        "2024/03/03 09:05:01.007 (info   ): m\r\n"
                                        "2024/03/03 09:05:01.007 (warning): m\r\n"
                                        "2024/03/03 09:05:01.007 (error  ): m\r\n"
                                        "2024/03/03 09:05:01.007 (none   ): m\r\n"));
}

// A line is written when its level is not below the threshold in enum order, except that threshold
// tlNone writes nothing, not even tlNone. For example, threshold tlTrace with level tlAll gives
// false because tlAll comes first. When nothing is written, no file is created.
TEST_F(TraceTest, ThresholdDecidesWhatIsWritten) {
  struct Case {
    TTraceLevel threshold;
    TTraceLevel level;
    bool written;
  };
  const Case cases[] = {
      {tlNone, tlError, false}, {tlNone, tlNone, false},    {tlTrace, tlAll, false},    {tlTrace, tlIgnore, false},
      {tlTrace, tlTrace, true}, {tlTrace, tlInfo, true},    {tlTrace, tlWarning, true}, {tlTrace, tlError, true},
      {tlTrace, tlNone, true},  {tlIgnore, tlIgnore, true}, {tlIgnore, tlAll, true},    {tlError, tlWarning, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "threshold " << c.threshold << " level " << c.level);
    // Removing the file makes the exists check reflect only the current case.
    QFile::remove(file_);
    InitTrace(c.threshold, file_, QString(), -1, false, false);
    EXPECT_EQ(Log(c.level, QStringLiteral("m")), c.written);
    EXPECT_EQ(QFile::exists(file_), c.written);
  }
}

// With the last flag set, each line starts with 16 uppercase hex digits and a space. The value
// differs per thread, so only its shape is checked.
TEST_F(TraceTest, ThreadPrefix) {
  InitTrace(tlAll, file_, QString(), -1, false, true);
  Log(tlInfo, QStringLiteral("m"));
  const QString line = QString::fromUtf8(ReadFile(file_));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{16} 2024/03/03 09:05:01\\.007 \\(info   \\): m\r\n$"))
                  .match(line)
                  .hasMatch())
      << line.toStdString();
}

// The old file holds "old" and was modified on the given day. It survives only when keepToday is
// set and that day is today (the clock's 3 March). Otherwise the new trace replaces it. No copy is
// made, since the backup count is -1.
TEST_F(TraceTest, TodaysFileIsKeptOnlyWhenAsked) {
  struct Case {
    bool keepToday;
    TDateTime modified;
    QByteArray remaining;
  };
  const Case cases[] = {
      {false, EncodeDate(2024, 3, 3), QByteArray()},
      {true, EncodeDate(2024, 3, 3), QByteArray("old\r\n")},
      {true, EncodeDate(2024, 3, 2), QByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepToday);
    WriteFile(file_, "old\r\n");
    // Adding 0.5 places the time at midday, well inside the given day.
    SetModified(file_, c.modified + 0.5);
    InitTrace(tlAll, file_, QString(), -1, c.keepToday, false);
    Log(tlInfo, QStringLiteral("new"));
    EXPECT_EQ(ReadFile(file_), c.remaining + "2024/03/03 09:05:01.007 (info   ): new\r\n");
  }
}

// After the first written line, the old content is found under the suffix with '%' replaced by 0,
// and the trace holds only the new line.
TEST_F(TraceTest, FirstLineBacksUpTheOldFile) {
  WriteFile(file_, "old");
  InitTrace(tlAll, file_, QStringLiteral(".old%"), 10, false, false);
  Log(tlInfo, QStringLiteral("new"));
  EXPECT_EQ(ReadFile(Copy(QStringLiteral(".old0"))), QByteArray("old"));
  EXPECT_EQ(ReadFile(file_), QByteArray("2024/03/03 09:05:01.007 (info   ): new\r\n"));
}

// The two lines fall on either side of midnight. With count -1 both stay in one file. With 0,
// yesterday's line is discarded without a copy. With 2, it moves to ".bak0" and the file restarts.
// The suffix has no '%', yet the number is still appended.
TEST_F(TraceTest, ChangeOfDay) {
  struct Case {
    int backupCount;
    QByteArray content;
    QByteArray copy;
  };
  const QByteArray first("2024/03/03 23:59:59.000 (info   ): a\r\n");
  const QByteArray second("2024/03/04 00:00:01.000 (info   ): b\r\n");
  const Case cases[] = {
      {-1, first + second, QByteArray()},
      {0, second, QByteArray()},
      {2, second, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.backupCount);
    // Both the trace and the copy are removed, so in the -1 and 0 cases ReadFile of the copy
    // yields an empty array.
    QFile::remove(file_);
    QFile::remove(Copy(QStringLiteral(".bak0")));
    SetToday(EncodeDateTime(2024, 3, 3, 23, 59, 59, 0));
    InitTrace(tlAll, file_, QStringLiteral(".bak"), c.backupCount, false, false);
    Log(tlInfo, QStringLiteral("a"));
    SetToday(EncodeDateTime(2024, 3, 4, 0, 0, 1, 0));
    Log(tlInfo, QStringLiteral("b"));
    EXPECT_EQ(ReadFile(file_), c.content);
    EXPECT_EQ(ReadFile(Copy(QStringLiteral(".bak0"))), c.copy);
  }
}

// Both lines aimed at the unwritable name fail. Once the trace points at a good file, the first
// written line is preceded by a warning with the count of lost lines, 2. The count survives
// InitTrace and starts again after being reported, since the second path expects 2 again.
TEST_F(TraceTest, FailedWritesAreDroppedCountedAndNotedByTheNextLine) {
  WriteFile(dir_.filePath(QStringLiteral("plain")), "x");
  // A missing folder, and a "folder" that is a file: neither can hold the trace.
  const QString unwritable[] = {dir_.filePath(QStringLiteral("no/such/folder/trace.log")),
                                dir_.filePath(QStringLiteral("plain/trace.log"))};
  for (const QString& name : unwritable) {
    SCOPED_TRACE(name.toStdString());
    QFile::remove(file_);
    InitTrace(tlAll, name, QString(), -1, false, false);
    EXPECT_FALSE(Log(tlError, QStringLiteral("a")));
    EXPECT_FALSE(Log(tlError, QStringLiteral("b")));
    InitTrace(tlAll, file_, QString(), -1, false, false);
    EXPECT_TRUE(Log(tlError, QStringLiteral("c")));
    EXPECT_TRUE(Log(tlError, QStringLiteral("d")));
    // The warning text is produced by the trace code in Spanish and is compared as UTF-8 bytes.
    EXPECT_EQ(ReadFile(file_), QStringLiteral("2024/03/03 09:05:01.007 (warning): Se han perdido 2 líneas de la "
                                              "traza: no se pudo escribir el fichero.\r\n"
                                              "2024/03/03 09:05:01.007 (error  ): c\r\n"
                                              "2024/03/03 09:05:01.007 (error  ): d\r\n")
                                   .toUtf8());
  }
}

// An empty file name sends lines to standard output with the same layout and CRLF; the backup
// suffix and count play no part. The capture starts only after InitTrace.
TEST_F(TraceTest, EmptyFileNameWritesToStandardOutput) {
  InitTrace(tlAll, QString(), QStringLiteral(".old%"), 3, false, false);
  ::testing::internal::CaptureStdout();
  const bool written = Log(tlError, QStringLiteral("a"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "2024/03/03 09:05:01.007 (error  ): a\r\n");
  EXPECT_TRUE(written);
}

// "." names a folder, so every Log returns false. A second call checks that the failure repeats
// rather than being reported as a line.
TEST_F(TraceTest, ReservedDotNameWritesNothing) {
  InitTrace(tlAll, QStringLiteral("."), QString(), 3, false, false);
  EXPECT_FALSE(Log(tlError, QStringLiteral("a")));
  EXPECT_FALSE(Log(tlError, QStringLiteral("b")));
}

// Four threads each write 300 lines of a digit followed by 200 'x'. A line split or mixed with
// another would fail the regular expression. Each thread must end up with exactly 300 whole lines.
TEST_F(TraceTest, LinesOfSeveralThreadsNeverInterleave) {
  InitTrace(tlAll, file_, QString(), -1, false, true);
  const int threads = 4;
  const int lines = 300;
  const QString payload(200, QLatin1Char('x'));
  // The threads are owned by unique_ptr and joined by wait() before the vector destroys them.
  std::vector<std::unique_ptr<QThread>> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back(QThread::create([&, t] {
      for (int i = 0; i < lines; ++i) Log(tlInfo, QString::number(t) + payload);
    }));
  for (auto& w : workers) w->start();
  for (auto& w : workers) w->wait();

  const QRegularExpression shape(
      QStringLiteral("^([0-9A-F]{16}) 2024/03/03 09:05:01\\.007 \\(info   \\): ([0-9])x{200}$"));
  std::map<QString, int> perThread;
  const QStringList all = QString::fromUtf8(ReadFile(file_)).split(QStringLiteral("\r\n"));
  // Splitting on CRLF yields 4 × 300 = 1200 lines, plus the empty string after the final CRLF.
  ASSERT_EQ(all.size(), threads * lines + 1);
  EXPECT_TRUE(all.last().isEmpty());
  for (int i = 0; i < all.size() - 1; ++i) {
    const auto match = shape.match(all[i]);
    ASSERT_TRUE(match.hasMatch()) << all[i].toStdString();
    // The key joins the thread prefix and the digit. Exactly four keys means each thread id always
    // came with the same digit.
    ++perThread[match.captured(1) + match.captured(2)];
  }
  EXPECT_EQ(perThread.size(), size_t(threads));
  for (const auto& [thread, count] : perThread) EXPECT_EQ(count, lines);
}

TEST(TraceLevelFromName, Names) {
  const std::pair<const char*, TTraceLevel> cases[] = {
      {"Warning", tlWarning}, {"WARNING", tlWarning}, {"warning", tlWarning}, {"ignore", tlIgnore},
      {"all", tlAll},         {"trace", tlTrace},     {"Info", tlInfo},       {"error", tlError},
      {"none", tlNone},       {" warning", tlNone},   {"warning ", tlNone},   {"", tlNone},
      {"debug", tlNone},
  };
  // Names match without regard to case but only exactly. Surrounding spaces, an empty name or an
  // unknown name give tlNone.
  for (const auto& [name, level] : cases) EXPECT_EQ(TraceLevelFromName(QString::fromUtf8(name)), level) << name;
}

class BackupFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(BackupFileTest, MissingFileIsLeftAlone) {
  // With no file to back up, no copy may appear in the folder.
  BackupFile(Path(QStringLiteral("f.log")), QStringLiteral(".old%"), 3, false);
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

// '%' is replaced by the copy number, and a suffix without '%' gets the number appended.
// replaceExt swaps ".log" for the suffix. A count of 0 or -1 gives an unnumbered copy with '%'
// removed. The original is moved, not copied.
TEST_F(BackupFileTest, NamesOfTheCopies) {
  struct Case {
    const char* suffix;
    int count;
    bool replaceExt;
    const char* copy;
  };
  const Case cases[] = {
      {".old%", 10, false, "f.log.old0"}, {".bak", 2, false, "f.log.bak0"}, {".old%", 10, true, "f.old0"},
      {"-%.x", 10, false, "f.log-0.x"},   {".old%", 0, false, "f.log.old"}, {".old%", -1, true, "f.old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    WriteFile(Path(QStringLiteral("f.log")), "data");
    BackupFile(Path(QStringLiteral("f.log")), QString::fromUtf8(c.suffix), c.count, c.replaceExt);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("f.log"))));
    EXPECT_EQ(ReadFile(Path(QString::fromUtf8(c.copy))), QByteArray("data"));
    QFile::remove(Path(QString::fromUtf8(c.copy)));
  }
}

// ".bak0" is taken, so the data goes to ".bak1" and the existing copy is left untouched.
TEST_F(BackupFileTest, FirstFreeNumberIsUsed) {
  WriteFile(Path(QStringLiteral("f.log.bak0")), "0");
  WriteFile(Path(QStringLiteral("f.log")), "data");
  BackupFile(Path(QStringLiteral("f.log")), QStringLiteral(".bak"), 2, false);
  EXPECT_EQ(ReadFile(Path(QStringLiteral("f.log.bak0"))), QByteArray("0"));
  EXPECT_EQ(ReadFile(Path(QStringLiteral("f.log.bak1"))), QByteArray("data"));
}

// When all three numbered copies exist, the one with the oldest modification time is overwritten.
// For {3, 1, 2}, ".old1" has day 1 and is replaced. For {2, 1, 1}, ".old1" and ".old2" tie, and
// the lower number wins.
TEST_F(BackupFileTest, OldestCopyIsReplacedWhenAllExist) {
  struct Case {
    int day0, day1, day2;
    const char* replaced;
  };
  const Case cases[] = {
      {3, 1, 2, "f.log.old1"},
      {1, 2, 3, "f.log.old0"},
      {2, 2, 1, "f.log.old2"},
      {2, 1, 1, "f.log.old1"},  // equal times: the lower number wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replaced);
    const int days[] = {c.day0, c.day1, c.day2};
    for (int i = 0; i < 3; ++i) {
      const QString copy = Path(QStringLiteral("f.log.old%1").arg(i));
      WriteFile(copy, QByteArray::number(i));
      SetModified(copy, EncodeDate(2024, 1, days[i]));
    }
    WriteFile(Path(QStringLiteral("f.log")), "data");
    BackupFile(Path(QStringLiteral("f.log")), QStringLiteral(".old%"), 3, false);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("f.log"))));
    EXPECT_EQ(ReadFile(Path(QString::fromUtf8(c.replaced))), QByteArray("data"));
  }
}

}  // namespace
}  // namespace ov
