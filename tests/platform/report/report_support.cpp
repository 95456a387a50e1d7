/*
 * Helpers shared by the report tests. ThroughMemo stores bytes in the memo field PLANTILLA of a
 * one-row memory table and reads them back. BandSequence and PageTexts flatten a prepared report
 * or a page into plain strings that assertions compare. ProgramOutput runs a program and returns
 * what it wrote to standard output.
 */
#include "report_support.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace ov::testing {

QByteArray ThroughMemo(const QByteArray& bytes) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("PLANTILLA"), ftMemo);
  table.Open();
  table.Append();
  table.FieldByName(QStringLiteral("PLANTILLA"))->SetAsBytes(bytes);
  table.Post();
  table.First();
  return table.FieldByName(QStringLiteral("PLANTILLA"))->AsBytes();
}

std::string BandSequence(const TPreparedReport& report) {
  QStringList pages;
  for (const TPreparedPage& page : report.pages) {
    QStringList kinds;
    for (const TPreparedBand& band : page.bands) kinds << BandKindName(band.kind);
    pages << kinds.join(QLatin1Char(' '));
  }
  return pages.join(QStringLiteral(" | ")).toStdString();
}

QString PageTexts(const TPreparedPage& page) {
  QStringList texts;
  for (const TPreparedBand& band : page.bands) {
    for (const TReportObject& o : band.objects) {
      if (o.kind == okText) texts << o.text;
    }
  }
  return texts.join(QLatin1Char('/'));
}

QString ProgramOutput(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  // A run longer than 20 s only fails this expectation; the output read up to then is still
  // returned.
  EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
  return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace ov::testing
