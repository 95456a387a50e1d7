/*
 * Signs and verifies a file together with a name and a version, using libsodium's multi-part
 * crypto_sign API. HashFile feeds the same sequence to both sides: a fixed marker text, the
 * upper-cased name, the version, and then the file's bytes in 64 KiB chunks. Keys and signatures
 * travel as base64 text, and secret key bytes are wiped after use. VerifyFileSignature answers an
 * empty string when the signature holds and a Spanish message otherwise.
 */
#include "platform/signature.h"

#include "platform/exceptions.h"
#include "platform/sodiumsupport.h"

#include <QFile>
#include <QtEndian>

#include <sodium.h>

namespace ov {

namespace {

const unsigned char* Bytes(const QByteArray& bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Feeds a text into state after its length, so no two name and version pairs read alike.
void HashText(crypto_sign_state& state, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // A 4-byte little-endian length precedes the bytes, so the name "AB" with version "C" hashes
  // differently from "A" with "BC".
  const quint32 size = qToLittleEndian(quint32(bytes.size()));
  crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(&size), sizeof size);
  crypto_sign_update(&state, Bytes(bytes), quint64(bytes.size()));
}

// Feeds what a signature covers into state: a mark of this form, the name, the version and the
// file's content; false when the file cannot be read to its end.
bool HashFile(const QString& fileName, const QString& name, const QString& version, crypto_sign_state& state) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  crypto_sign_init(&state);
  HashText(state, QStringLiteral("Ovanta: nombre, versión y contenido"));
  // The name is upper-cased, so signing and verifying agree whatever the name's case.
  HashText(state, name.toUpper());
  HashText(state, version);
  QByteArray chunk(1 << 16, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(chunk.data(), chunk.size());
    if (n < 0) return false;
    // A read of 0 bytes counts as success only at the true end of the file.
    if (n == 0) return file.atEnd();
    crypto_sign_update(&state, Bytes(chunk), quint64(n));
  }
}

}  // namespace

TSigningKeys GenerateSigningKeys() {
  InitSodium();
  QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, '\0'), secretKey(crypto_sign_SECRETKEYBYTES, '\0');
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                      reinterpret_cast<unsigned char*>(secretKey.data()));
  TSigningKeys keys{QString::fromLatin1(publicKey.toBase64()), QString::fromLatin1(secretKey.toBase64())};
  sodium_memzero(secretKey.data(), size_t(secretKey.size()));
  return keys;
}

QString SignFile(const QString& fileName, const QString& name, const QString& version, const QString& secretKey) {
  InitSodium();
  QByteArray key = DecodeBase64(secretKey);
  if (key.size() != qsizetype(crypto_sign_SECRETKEYBYTES))
    throw Exception(QStringLiteral("The signing key is not a secret key"));
  crypto_sign_state state;
  const bool read = HashFile(fileName, name, version, state);
  QByteArray signature(crypto_sign_BYTES, '\0');
  // The signature is only made after the whole file was read. The key is wiped before the error is
  // raised, so it is wiped on both paths.
  if (read) crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(key));
  sodium_memzero(key.data(), size_t(key.size()));
  if (!read) throw EFOpenError(QStringLiteral("Cannot open file \"%1\".").arg(fileName));
  return QString::fromLatin1(signature.toBase64());
}

QString VerifyFileSignature(const QString& fileName, const QString& name, const QString& version,
                            const QString& signature, const QString& publicKey) {
  InitSodium();
  const QByteArray key = DecodeBase64(publicKey);
  if (key.size() != qsizetype(crypto_sign_PUBLICKEYBYTES))
    return QStringLiteral("No se encuentra la clave pública de actualización.");
  const QByteArray sig = DecodeBase64(signature);
  if (sig.size() != qsizetype(crypto_sign_BYTES)) return QStringLiteral("La firma no tiene el formato esperado.");
  crypto_sign_state state;
  // An unreadable file and a signature that does not verify give the same message.
  if (!HashFile(fileName, name, version, state) || crypto_sign_final_verify(&state, Bytes(sig), Bytes(key)) != 0)
    return QStringLiteral("La firma del ejecutable no es válida.");
  return QString();
}

}  // namespace ov
