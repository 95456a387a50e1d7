// Signatures of files: Ed25519 (libsodium's multi-part form) over the whole content; keys and
// signatures travel as base64 text.
#pragma once

#include <QString>

namespace ov {

struct TSigningKeys {
  QString publicKey;
  QString secretKey;
};

TSigningKeys GenerateSigningKeys();

// The signature of the file's content. Raises EFOpenError when the file cannot be read and
// Exception when secretKey is not a secret key.
QString SignFile(const QString& fileName, const QString& secretKey);

// Empty when the signature of the file's content is valid under publicKey; otherwise why not:
// "No se encuentra la clave pública de actualización." (no usable public key), "La firma no
// tiene el formato esperado." or "La firma del ejecutable no es válida." (another content or key,
// or a file that cannot be read).
QString VerifyFileSignature(const QString& fileName, const QString& signature, const QString& publicKey);

}  // namespace ov
