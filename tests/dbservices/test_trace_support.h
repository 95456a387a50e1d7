#pragma once
// The program's trace, written to a file of a temporary folder while the object lives.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "foundation/trace.h"

namespace ov::test {

// Traces everything to its own file from construction; tracing stops at destruction. As the
// last member of a fixture it covers SetUp, the test and TearDown.
class TraceFile {
 public:
  TraceFile() { InitTrace(tlAll, dir_.filePath("trace.log"), QString(), -1, false, false); }
  ~TraceFile() { InitTrace(tlNone, QStringLiteral("."), QString(), -1, false, false); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // What has been traced so far.
  QString Text() const {
    QFile file(dir_.filePath("trace.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir dir_;
};

}  // namespace ov::test
