/*
 * Initialises libsodium, raising Exception on failure, and decodes strict base64 after trimming
 * surrounding blanks, answering empty bytes on any error.
 */
#include "platform/sodiumsupport.h"

#include "platform/exceptions.h"

#include <sodium.h>

namespace ov {

void InitSodium() {
  if (sodium_init() < 0) throw Exception(QStringLiteral("Cannot initialise libsodium"));
}

QByteArray DecodeBase64(const QString& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded ? *decoded : QByteArray();
}

}  // namespace ov
