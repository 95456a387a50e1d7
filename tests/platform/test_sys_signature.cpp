// Signatures of a written build.
#include "platform/exceptions.h"
#include "platform/signature.h"
#include "test_core_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace ov;

namespace {

const QString kInvalid = QStringLiteral("La firma del ejecutable no es válida.");
const QString kNoKey = QStringLiteral("No se encuentra la clave pública de actualización.");
const QString kBadFormat = QStringLiteral("La firma no tiene el formato esperado.");

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pseudo-random bytes from a fixed seed, so every run signs the same 3,145,745-byte build.
    QByteArray content(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    std::mt19937 random(27);
    for (char& c : content) c = char(random());
    content_ = content;
    build_ = Write(QStringLiteral("Ovanta"), content_);
    keys_ = GenerateSigningKeys();
    signature_ = SignFile(build_, QStringLiteral("ovanta"), QStringLiteral("2.0.0.0"), keys_.secretKey);
  }
  // Returns the path in the temporary folder; the file is closed when it leaves scope, so its
  // bytes are on disk before the path is used.
  QString Write(const QString& name, const QByteArray& content) {
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return file.fileName();
  }

  QTemporaryDir dir_;
  QByteArray content_;
  QString build_;
  TSigningKeys keys_;
  QString signature_;
};

TEST_F(SignatureTest, VerifiesTheSignedFileAndTellsWhyOthersFail) {
  // Copies of the build with one bit changed at either end, so a change anywhere in the file must
  // be caught.
  QByteArray flippedLast = content_, flippedFirst = content_;
  flippedLast[flippedLast.size() - 1] = char(flippedLast.back() ^ 0x80);
  flippedFirst[0] = char(flippedFirst[0] ^ 0x01);
  // The public half of a fresh pair, which the signature was not made with.
  const QString otherKey = GenerateSigningKeys().publicKey;
  struct Case {
    const char* name;
    QString file, signature, publicKey, expected;
    // The defaults match the signing inputs except for case, and the first case expects success,
    // so the name is compared without regard to case. The run-together case shows that name and
    // version are not simply joined: "ovanta2" with ".0.0.0" fails although the pieces concatenate
    // to the signed text.
    QString fileName = QStringLiteral("OVANTA"), version = QStringLiteral("2.0.0.0");
  } cases[] = {
      {"the signed file", build_, signature_, keys_.publicKey, QString()},
      {"another name", build_, signature_, keys_.publicKey, kInvalid, QStringLiteral("ovanta2")},
      {"another version", build_, signature_, keys_.publicKey, kInvalid, QStringLiteral("ovanta"),
       QStringLiteral("3.0.0.0")},
      {"no version", build_, signature_, keys_.publicKey, kInvalid, QStringLiteral("ovanta"), QString()},
      {"name and version run together", build_, signature_, keys_.publicKey, kInvalid, QStringLiteral("ovanta2"),
       QStringLiteral(".0.0.0")},
      {"key with a line end", build_, signature_, keys_.publicKey + "\n", QString()},
      {"last byte flipped", Write("last", flippedLast), signature_, keys_.publicKey, kInvalid},
      {"first byte flipped", Write("first", flippedFirst), signature_, keys_.publicKey, kInvalid},
      {"one byte more", Write("longer", content_ + 'x'), signature_, keys_.publicKey, kInvalid},
      {"one byte less", Write("shorter", content_.chopped(1)), signature_, keys_.publicKey, kInvalid},
      {"another key", build_, signature_, otherKey, kInvalid},
      {"file missing", dir_.filePath("missing"), signature_, keys_.publicKey, kInvalid},
      {"truncated signature", build_, signature_.left(signature_.size() - 4), keys_.publicKey, kBadFormat},
      {"signature not base64", build_, signature_ + "%", keys_.publicKey, kBadFormat},
      {"no signature", build_, QString(), keys_.publicKey, kBadFormat},
      {"missing public key", build_, signature_, QString(), kNoKey},
      {"secret key as public key", build_, signature_, keys_.secretKey, kNoKey},
  };
  // An empty result means the signature holds; otherwise the message says which check failed, and
  // the case name labels any mismatch.
  for (const Case& c : cases)
    EXPECT_EQ(VerifyFileSignature(c.file, c.fileName, c.version, c.signature, c.publicKey), c.expected) << c.name;
}

TEST_F(SignatureTest, SigningNeedsAReadableFileAndASecretKey) {
  // A missing file raises EFOpenError and a public key given as the secret raises an Exception; an
  // empty file still signs and verifies.
  EXPECT_THROW(SignFile(dir_.filePath("missing"), "a", "", keys_.secretKey), EFOpenError);
  EXPECT_THROW(SignFile(build_, "a", "", keys_.publicKey), Exception);
  const QString empty = Write("empty", QByteArray());
  EXPECT_EQ(VerifyFileSignature(empty, "a", "", SignFile(empty, "a", "", keys_.secretKey), keys_.publicKey), QString());
}

}  // namespace
