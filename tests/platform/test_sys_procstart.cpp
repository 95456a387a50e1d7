// Starting a program with exactly the arguments meant.
#include "platform/procstart.h"
#include "test_core_print.h"
#include "test_sys_support.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// The record the child writes, once it is there (empty after ten seconds).
QJsonObject WaitForRecord(const QString& fileName) {
  // Polls every 20 ms until the child's file exists or ten seconds pass. A file that is absent or
  // unreadable gives an empty object, which makes the comparisons below fail.
  const QDeadlineTimer deadline(10000);
  while (!QFile::exists(fileName) && !deadline.hasExpired()) QThread::msleep(20);
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(StartProgramTest, ArgumentsAndWorkingFolderArriveIntact) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("carpeta de arranque");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString record = dir.filePath("record.json");
  // A path with spaces, embedded quotes, an empty string and a dash option; each must arrive as
  // one argument, unchanged.
  const QStringList arguments{"-r", folder + "/Ovanta.xml", "dice \"hola\"", "", "-d"};
  // The first two arguments tell the child to record its working folder and the remaining
  // arguments as JSON in the record file.
  EXPECT_EQ(StartProgram(ov::testing::ChildProgram(), QStringList{"record", record} + arguments, folder), kStartOk);
  const QJsonObject received = WaitForRecord(record);
  EXPECT_EQ(received["folder"].toString(), folder);
  EXPECT_EQ(received["arguments"].toVariant().toStringList(), arguments);
}

// A missing or empty program name gives not found. A file without execute permission, or a folder,
// gives access denied. A missing working folder gives a general failure.
TEST(StartProgramTest, FailuresAnswerBelow32) {
  QTemporaryDir dir;
  const QString plain = dir.filePath("not executable");
  QFile file(plain);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("#!/bin/sh\n");
  file.close();
  const QString child = ov::testing::ChildProgram();
  struct Case {
    const char* name;
    QString program, folder;
    int expected;
  } cases[] = {
      {"missing file", dir.filePath("missing"), dir.path(), kStartFileNotFound},
      {"no program", QString(), dir.path(), kStartFileNotFound},
      {"without execute permission", plain, dir.path(), kStartAccessDenied},
      {"a folder", dir.path(), dir.path(), kStartAccessDenied},
      {"missing working folder", child, dir.filePath("missing"), kStartFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StartProgram(c.program, {"record", dir.filePath("r")}, c.folder), c.expected) << c.name;
  // No case may start the child, so its record file must never appear.
  EXPECT_FALSE(QFile::exists(dir.filePath("r")));
}

}  // namespace
