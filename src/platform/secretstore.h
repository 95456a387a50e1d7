// Secrets kept in a configuration file, readable only by the same user on the same machine.
//
// A protected value is "OVP1:" + base64(nonce + ciphertext), sealed with libsodium's secretbox
// under a key derived from a per-user key file (32 random bytes, mode 0600) and the machine id.
#pragma once

#include <QByteArray>
#include <QString>

namespace ov {

class TSecretStore {
 public:
  // keyFile: the per-user key file, made at the first Protect when it is missing or not 32 bytes
  // long. machineId: QSysInfo::machineUniqueId(); when empty the key file alone makes the key.
  explicit TSecretStore(const QString& keyFile, const QByteArray& machineId = DefaultMachineId());

  // The protected form of plain (empty stays empty). Raises EFCreateError when the key file
  // cannot be made.
  QString Protect(const QString& plain) const;
  // The plain text of a protected value. A value without the prefix is an older plain value and
  // comes back unchanged; a protected value that does not open (another user or machine, no key
  // file, tampering) reads as empty.
  QString Unprotect(const QString& stored) const;

  static bool IsProtected(const QString& stored);
  static QByteArray DefaultMachineId();

 private:
  QString keyFile_;
  QByteArray machineId_;
};

}  // namespace ov
