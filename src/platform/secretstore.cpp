#include "platform/secretstore.h"

#include "platform/exceptions.h"
#include "platform/sodiumsupport.h"
#include "platform/textos.h"

#include <QFile>
#include <QSysInfo>
#include <QTemporaryFile>

#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ov {

namespace {

constexpr char kPrefix[] = "OVP1:";
constexpr qsizetype kKeyFileSize = 32;
// Keeps keys of this store apart from any other use of the same key file.
constexpr char kKeyContext[] = "ovanta-secretstore-1";

// A secretbox key, wiped when it goes.
struct BoxKey {
  unsigned char bytes[crypto_secretbox_KEYBYTES];
  ~BoxKey() { sodium_memzero(bytes, sizeof bytes); }
};

// The key file's bytes; empty when it is missing, unreadable or not of the right size.
QByteArray ReadKeyFile(const QString& keyFile) {
  QFile file(keyFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.read(kKeyFileSize + 1);
  return bytes.size() == kKeyFileSize ? bytes : QByteArray();
}

[[noreturn]] void RaiseCreateError(const QString& keyFile, const QString& reason) {
  throw EFCreateError(Texto(TTexto::NoSePuedeCrear).arg(keyFile, reason));
}

// Writes a new key into a temporary file beside keyFile and links it into place, so that of two
// processes creating the key file at once both end with the first one's key. A file of the wrong
// size in the way is replaced.
QByteArray PlaceNewKeyFile(const QString& keyFile) {
  QTemporaryFile temp(keyFile + QStringLiteral(".XXXXXX"));
  if (!temp.open()) RaiseCreateError(keyFile, temp.errorString());
  temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  QByteArray key(kKeyFileSize, '\0');
  randombytes_buf(key.data(), size_t(key.size()));
  const bool written = temp.write(key) == key.size() && temp.flush() && ::fsync(temp.handle()) == 0;
  sodium_memzero(key.data(), size_t(key.size()));
  if (!written) RaiseCreateError(keyFile, temp.errorString());
  const QByteArray tempName = QFile::encodeName(temp.fileName());
  const QByteArray name = QFile::encodeName(keyFile);
  if (::link(tempName.constData(), name.constData()) != 0) {
    const int error = errno;
    if (error != EEXIST) RaiseCreateError(keyFile, QString::fromLocal8Bit(std::strerror(error)));
    if (QByteArray present = ReadKeyFile(keyFile); !present.isEmpty()) return present;
    if (::rename(tempName.constData(), name.constData()) != 0)
      RaiseCreateError(keyFile, QString::fromLocal8Bit(std::strerror(errno)));
  }
  return ReadKeyFile(keyFile);
}

QByteArray KeyFileBytes(const QString& keyFile, bool create) {
  QByteArray bytes = ReadKeyFile(keyFile);
  if (bytes.isEmpty() && create) bytes = PlaceNewKeyFile(keyFile);
  if (bytes.isEmpty() && create) RaiseCreateError(keyFile, QStringLiteral("The key file cannot be read back."));
  return bytes;
}

// The box key from the key file and the machine id; false when there is no key file.
bool DeriveKey(const QString& keyFile, const QByteArray& machineId, bool create, BoxKey& key) {
  QByteArray fileKey = KeyFileBytes(keyFile, create);
  if (fileKey.isEmpty()) return false;
  const QByteArray input = QByteArray(kKeyContext) + machineId;
  crypto_generichash(key.bytes, sizeof key.bytes, reinterpret_cast<const unsigned char*>(input.constData()),
                     size_t(input.size()), reinterpret_cast<const unsigned char*>(fileKey.constData()),
                     size_t(fileKey.size()));
  sodium_memzero(fileKey.data(), size_t(fileKey.size()));
  return true;
}

}  // namespace

TSecretStore::TSecretStore(const QString& keyFile, const QByteArray& machineId)
    : keyFile_(keyFile), machineId_(machineId) {}

QByteArray TSecretStore::DefaultMachineId() { return QSysInfo::machineUniqueId(); }

bool TSecretStore::IsProtected(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

QString TSecretStore::Protect(const QString& plain) const {
  if (plain.isEmpty()) return plain;
  InitSodium();
  BoxKey key;
  DeriveKey(keyFile_, machineId_, true, key);
  const QByteArray message = plain.toUtf8();
  QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), nonce,
                        key.bytes);
  return QLatin1String(kPrefix) + QString::fromLatin1(box.toBase64());
}

QString TSecretStore::Unprotect(const QString& stored) const {
  if (!IsProtected(stored)) return stored;
  const QByteArray box = DecodeBase64(stored.mid(int(std::strlen(kPrefix))));
  if (box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return {};
  InitSodium();
  BoxKey key;
  if (!DeriveKey(keyFile_, machineId_, false, key)) return {};
  const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
  const qsizetype boxed = box.size() - qsizetype(crypto_secretbox_NONCEBYTES);
  QByteArray message(boxed - qsizetype(crypto_secretbox_MACBYTES), '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                 size_t(boxed), nonce, key.bytes) != 0)
    return {};
  return QString::fromUtf8(message);
}

}  // namespace ov
