// The protected password: sealed for this user's key file and this machine.
#include "platform/exceptions.h"
#include "platform/secretstore.h"
#include "test_core_print.h"
#include "test_sys_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace ov;
using ov::testing::Child;

namespace {

// The machine identity passed to the store; text sealed with it must not open with another
// identity, nor with none.
const QByteArray kMachine = "machine-a";
// The non-ASCII characters check that the password survives the round trip unchanged.
const QString kPassword = QStringLiteral("Contraseña de 10 € ñ");

class SecretStoreTest : public ::testing::Test {
 protected:
  QString KeyFile(const QString& user = QStringLiteral("ana")) const {
    QDir(dir_.path()).mkpath(user);
    return dir_.filePath(user + QStringLiteral("/Ovanta.key"));
  }
  void WriteFile(const QString& name, const QByteArray& content) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  QTemporaryDir dir_;
};

// Stored text is a five-character prefix and a base64 body. Flipping the low bit of the middle
// body byte and encoding again keeps the text well formed, so the change lies only in the sealed
// bytes.
QString FlipBodyByte(const QString& stored) {
  QByteArray body = QByteArray::fromBase64(stored.mid(5).toLatin1());
  body[body.size() / 2] = char(body[body.size() / 2] ^ 0x01);
  return stored.left(5) + QString::fromLatin1(body.toBase64());
}

TEST_F(SecretStoreTest, ReadingASealedValue) {
  struct Case {
    const char* name;
    std::function<QString(const QString&)> change;  // of the stored text
    QString reader;                                 // user whose key file reads it
    QByteArray machine;
    QString expected;
  } cases[] = {
      {"same user and machine", {}, "ana", kMachine, kPassword},
      {"another user's key file", {}, "eva", kMachine, QString()},
      {"another machine", {}, "ana", "machine-b", QString()},
      {"reader without the machine id", {}, "ana", QByteArray(), QString()},
      {"a flipped byte", FlipBodyByte, "ana", kMachine, QString()},
      {"prefix without body", [](const QString&) { return QStringLiteral("OVP1:"); }, "ana", kMachine, QString()},
      {"body not base64", [](const QString& s) { return s + QStringLiteral("*"); }, "ana", kMachine, QString()},
      {"body cut short", [](const QString& s) { return s.left(20); }, "ana", kMachine, QString()},
  };
  const QString stored = TSecretStore(KeyFile(QStringLiteral("ana")), kMachine).Protect(kPassword);
  // Eva's key file holds its own key, so reading with it tests a wrong key rather than a missing
  // file.
  TSecretStore(KeyFile(QStringLiteral("eva")), kMachine).Protect(QStringLiteral("eva's own"));
  ASSERT_TRUE(stored.startsWith(QStringLiteral("OVP1:")));
  // The plain password must not show through in the stored text.
  EXPECT_FALSE(stored.contains(QStringLiteral("Contrase")));
  for (const Case& c : cases) {
    const QString text = c.change ? c.change(stored) : stored;
    EXPECT_EQ(TSecretStore(KeyFile(c.reader), c.machine).Unprotect(text), c.expected) << c.name;
  }
}

TEST_F(SecretStoreTest, EachSealingDiffersAndAMachineWithoutIdUsesTheKeyFileAlone) {
  const TSecretStore store(KeyFile(), kMachine);
  // Sealing the same password twice gives different text, so equal passwords cannot be spotted by
  // comparing stored values.
  EXPECT_NE(store.Protect(kPassword), store.Protect(kPassword));
  const TSecretStore noId(KeyFile(), QByteArray());
  EXPECT_EQ(noId.Unprotect(noId.Protect(kPassword)), kPassword);
}

// Text without the prefix is taken as a plain password and returned as it is. Protecting it gives
// sealed text, and an empty password stays empty rather than being sealed.
TEST_F(SecretStoreTest, PlainValueIsUsedAndWrittenBackProtected) {
  const TSecretStore store(KeyFile(), kMachine);
  EXPECT_EQ(store.Unprotect(QStringLiteral("masterkey")), QStringLiteral("masterkey"));
  EXPECT_FALSE(QFileInfo::exists(KeyFile())) << "reading makes no key file";
  const QString written = store.Protect(store.Unprotect(QStringLiteral("masterkey")));
  EXPECT_TRUE(TSecretStore::IsProtected(written));
  EXPECT_EQ(store.Unprotect(written), QStringLiteral("masterkey"));
  EXPECT_EQ(store.Protect(QString()), QString());
}

TEST_F(SecretStoreTest, KeyFileIsPrivateAndOneOfTheWrongSizeCountsAsMissing) {
  const TSecretStore store(KeyFile(), kMachine);
  const QString stored = store.Protect(kPassword);
  struct stat info;
  // The key file holds 32 bytes and is readable and writable by its owner only.
  ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &info), 0);
  EXPECT_EQ(info.st_size, 32);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("ana"))).entryList(QDir::Files), QStringList{"Ovanta.key"})
      << "no temporary file is left";

  // A 31-byte key file counts as missing, so the older text no longer opens. The next Protect
  // writes a new 32-byte key, which opens the newly sealed text.
  WriteFile(KeyFile(), QByteArray(31, 'k'));
  EXPECT_EQ(store.Unprotect(stored), QString());
  const QString again = store.Protect(kPassword);
  EXPECT_EQ(QFileInfo(KeyFile()).size(), 32);
  EXPECT_EQ(store.Unprotect(again), kPassword);

  // Once the key file is removed, nothing sealed before can be opened.
  QFile::remove(KeyFile());
  EXPECT_EQ(store.Unprotect(again), QString());
}

TEST_F(SecretStoreTest, MissingFolderOfTheKeyFileRaises) {
  const TSecretStore store(dir_.filePath(QStringLiteral("missing/Ovanta.key")), kMachine);
  // The store does not create the key file's folder; writing the key there raises EFCreateError.
  EXPECT_THROW(store.Protect(kPassword), EFCreateError);
}

// In each round two child processes report "ready", then both seal at once after the key file was
// removed. Both results must open with the key file left behind, so only one key survived. Eight
// rounds give the race several chances to show.
TEST_F(SecretStoreTest, TwoProcessesCreatingTheKeyFileTogetherShareOneKey) {
  for (int round = 0; round < 8; ++round) {
    QFile::remove(KeyFile());
    Child first({QStringLiteral("protect"), KeyFile(), kPassword}),
        second({QStringLiteral("protect"), KeyFile(), QStringLiteral("otra")});
    ASSERT_EQ(first.ReadLine(), QStringLiteral("ready"));
    ASSERT_EQ(second.ReadLine(), QStringLiteral("ready"));
    first.Go();
    second.Go();
    const QString sealedFirst = first.ReadLine(), sealedSecond = second.ReadLine();
    const TSecretStore store(KeyFile());
    EXPECT_EQ(store.Unprotect(sealedFirst), kPassword) << "round " << round;
    EXPECT_EQ(store.Unprotect(sealedSecond), QStringLiteral("otra")) << "round " << round;
  }
}

}  // namespace
