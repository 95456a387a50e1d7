// Signatures of files: Ed25519 (libsodium's multi-part form) over the file's name (without case),
// its version (empty for a file without one) and its whole content, so a signed file is accepted
// neither under another name nor under another version. Keys and signatures travel as base64
// text.
#pragma once

#include <QString>

namespace ov {

struct TSigningKeys {
  QString publicKey;
  QString secretKey;
};

TSigningKeys GenerateSigningKeys();

// The signature of the file's content under name and version. Raises EFOpenError when the file
// cannot be read and Exception when secretKey is not a secret key.
QString SignFile(const QString& fileName, const QString& name, const QString& version, const QString& secretKey);

// Empty when the signature of the file's content under name and version is valid under
// publicKey; otherwise why not: "No se encuentra la clave pública de actualización." (no usable
// public key), "La firma no tiene el formato esperado." or "La firma del ejecutable no es
// válida." (another content, name, version or key, or a file that cannot be read).
QString VerifyFileSignature(const QString& fileName, const QString& name, const QString& version,
                            const QString& signature, const QString& publicKey);

}  // namespace ov
