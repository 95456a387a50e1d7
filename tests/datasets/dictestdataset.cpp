/*
 * Reads the dictionary fixture script that the suites run when they create their database, and
 * throws when the file cannot be opened.
 */
#include "dictestdataset.h"

#include <QFile>

#include <stdexcept>

namespace ov::test {

QString DictionarySuite::FixtureSQL() {
  QFile file(QStringLiteral(OV_DATASETS_TEST_DIR "/dictionary.sql"));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("dictionary.sql not found");
  return QString::fromUtf8(file.readAll());
}

}  // namespace ov::test
