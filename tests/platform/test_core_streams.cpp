// Memory, text and file streams.
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "test_core_print.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace ov;

namespace {

// The same contract for every stream kind.
class StreamContractTest : public ::testing::TestWithParam<const char*> {
 protected:
  // Make returns a fresh stream of the kind named by the test parameter. Any kind other than
  // memory or string gets a file in the fixture's temporary folder, which lives as long as the
  // fixture.
  std::unique_ptr<TStream> Make() {
    const std::string kind = GetParam();
    if (kind == "memory") return std::make_unique<TMemoryStream>();
    if (kind == "string") return std::make_unique<TStringStream>();
    return std::make_unique<TFileStream>(dir_.filePath(QStringLiteral("s.bin")), fmCreate);
  }
  QTemporaryDir dir_;
};

TEST_P(StreamContractTest, WriteSeekRead) {
  auto s = Make();
  s->WriteBuffer(QByteArrayLiteral("0123456789"));
  EXPECT_EQ(s->Size(), 10);
  EXPECT_EQ(s->Position(), 10);
  // Seek returns the new position: 2 from the start, plus 3 from there gives 5, and -1 from the
  // end of 10 bytes gives 9.
  EXPECT_EQ(s->Seek(2, soBeginning), 2);
  EXPECT_EQ(s->Seek(3, soCurrent), 5);
  EXPECT_EQ(s->Seek(-1, soEnd), 9);
  char c = 0;
  s->ReadBuffer(&c, 1);
  EXPECT_EQ(c, '9');
  // Read reports how many bytes it got and returns 0 at the end without throwing. ReadBuffer, by
  // contrast, raises when fewer bytes are left than requested.
  EXPECT_EQ(s->Read(&c, 1), 0);  // at the end
  s->SetPosition(4);
  EXPECT_EQ(s->ReadAll(), QByteArrayLiteral("456789"));
  s->SetPosition(8);
  char buf[4];
  try {
    s->ReadBuffer(buf, 4);  // only two bytes left
    FAIL();
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Error al leer los datos"));
  }
  // SetSize can shrink the stream, here from 10 bytes to 3.
  s->SetSize(3);
  EXPECT_EQ(s->Size(), 3);
}

// Each TEST_P above runs once per stream kind: memory, string and file.
INSTANTIATE_TEST_SUITE_P(Kinds, StreamContractTest, ::testing::Values("memory", "string", "file"));

// Writing past the end, or growing with SetSize, fills the gap with zero bytes. Clear resets both
// the size and the position to 0.
TEST(StreamTest, MemoryStreamGrowsWithZeros) {
  TMemoryStream s;
  s.SetPosition(4);
  s.WriteBuffer("x", 1);
  EXPECT_EQ(s.Bytes(), QByteArray("\0\0\0\0x", 5));
  s.SetSize(7);
  EXPECT_EQ(s.Bytes().right(2), QByteArray("\0\0", 2));
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

// The stream holds UTF-8, so "año" takes 4 bytes (ñ uses two), and ReadString counts bytes.
// WriteString then appends at the position left after reading, the end.
TEST(StreamTest, StringStreamIsUtf8) {
  TStringStream s(QStringLiteral("año"));
  EXPECT_EQ(s.Size(), 4);
  EXPECT_EQ(s.ReadString(4), QStringLiteral("año"));
  s.WriteString(QStringLiteral("€"));
  EXPECT_EQ(s.DataString(), QStringLiteral("año€"));
}

TEST(StreamTest, CopyFromAndFiles) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("data.bin"));
  QByteArray big(200000, 'a');
  big[199999] = 'z';
  TMemoryStream source(big);
  // The source position is set to 100 to show that a count of 0 still copies from the start. The
  // lone 'z' at the end checks that the tail arrives.
  source.SetPosition(100);
  {
    TFileStream file(name, fmCreate);
    EXPECT_EQ(file.CopyFrom(source, 0), big.size());  // 0: the whole source
  }
  TMemoryStream back;
  back.LoadFromFile(name);
  EXPECT_EQ(back.Bytes(), big);
  {
    // fmOpenReadWrite keeps the existing contents, so seeking to the end appends one byte.
    TFileStream file(name, fmOpenReadWrite);
    file.Seek(0, soEnd);
    file.WriteBuffer(QByteArrayLiteral("!"));
  }
  TFileStream read(name, fmOpenRead);
  EXPECT_EQ(read.Size(), big.size() + 1);
  // On a stream opened with fmOpenRead, Write returns 0 and WriteBuffer raises EWriteError.
  EXPECT_EQ(read.Write("x", 1), 0);
  EXPECT_THROW(read.WriteBuffer("x", 1), EWriteError);
  TMemoryStream part;
  read.SetPosition(10);
  // A positive count copies from the current position, bytes 10 to 14. Asking for more than
  // remains raises EReadError.
  EXPECT_EQ(part.CopyFrom(read, 5), 5);
  EXPECT_EQ(part.Bytes(), QByteArrayLiteral("aaaaa"));
  EXPECT_THROW(part.CopyFrom(read, big.size()), EReadError);
}

TEST(StreamTest, FileOpenErrors) {
  QTemporaryDir dir;
  // Opening a missing file raises EFOpenError with a message that starts with the quoted name.
  // fmOpenWrite does not create the file, and fmCreate in a missing folder raises EFCreateError
  // instead.
  const QString missing = dir.filePath(QStringLiteral("none.bin"));
  try {
    TFileStream file(missing, fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se puede abrir el archivo \"%1\".").arg(missing)));
  }
  EXPECT_THROW(TFileStream(missing, fmOpenWrite), EFOpenError);
  EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/dir/x")), fmCreate), EFCreateError);
  TMemoryStream s;
  EXPECT_THROW(s.LoadFromFile(missing), EFOpenError);
}

}  // namespace
