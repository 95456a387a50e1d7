// Test helper: sends the trace log to a temporary file at tlIgnore and reads it back.
#pragma once

#include "foundation/trace.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace ov::testing {

class TraceCapture {
 public:
  TraceCapture() { InitTrace(tlIgnore, FileName(), QString(), -1, false, false); }
  ~TraceCapture() { InitTrace(tlNone, QString(), QString(), -1, false, false); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  QString FileName() const { return dir_.filePath(QStringLiteral("trace.log")); }
  // The lines written so far, without their line endings.
  QStringList Lines() const {
    QFile file(FileName());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }
  // Whether some line contains text.
  bool Contains(const QString& text) const { return !Lines().filter(text).isEmpty(); }

 private:
  QTemporaryDir dir_;
};

}  // namespace ov::testing
