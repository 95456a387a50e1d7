// Sends the trace log to a temporary file for the lifetime of one test.
#pragma once

#include "foundation/trace.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace ov::test {

class CapturedTrace {
 public:
  CapturedTrace() : file_(dir_.filePath(QStringLiteral("trace.log"))) {
    InitTrace(tlAll, file_, QString(), -1, false, false);
  }
  ~CapturedTrace() { InitTrace(tlNone, QString(), QString(), -1, false, false); }
  QString Text() const {
    QFile file(file_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir dir_;
  QString file_;
};

}  // namespace ov::test
