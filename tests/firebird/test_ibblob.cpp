// Blob transfers on a real database: segment loops of any size and the blob stream's modes.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "firebird/ib.h"
#include "firebird/ibblob.h"
#include "platform/streams.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

using test::IBErrorOf;

// Bytes with no short repeat, so a misplaced or doubled segment changes the content. Byte i is (7i
// + i/251) & 0xFF: i=1 gives 7, and i=251 gives 1758 & 0xFF = 222.
QByteArray Pattern(qint64 size) {
  QByteArray bytes(size, '\0');
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// A zero id means no blob was created.
bool IsZero(const ISC_QUAD& id) { return id.gds_quad_high == 0 && id.gds_quad_low == 0; }

class IBBlobTest : public test::IBSQLFixture {
 protected:
  // One binary blob column, shared with the server variant below.
  static constexpr const char* kTable = "create table B (ID integer, DATA blob sub_type 0);\ncommit;\n";
  static void SetUpTestSuite() { CreateDatabase("ibblob", kTable); }

  // The default zero id suits a new blob written from scratch.
  std::unique_ptr<TIBBlobStream> Stream(TBlobStreamMode mode, const ISC_QUAD& id = {0, 0}) {
    auto stream = std::make_unique<TIBBlobStream>();
    stream->SetDatabase(&db);
    stream->SetTransaction(&tr);
    stream->SetMode(mode);
    stream->SetBlobID(id);
    return stream;
  }
  // A new blob holding bytes.
  ISC_QUAD Store(const QByteArray& bytes) {
    // Finalize sends what was written, and only then does BlobID hold the new blob's id.
    auto stream = Stream(bmWrite);
    stream->WriteBuffer(bytes);
    stream->Finalize();
    return stream->BlobID();
  }
  // Copies the whole blob into memory.
  QByteArray Load(const ISC_QUAD& id) {
    auto stream = Stream(bmRead, id);
    TMemoryStream target;
    stream->SaveToStream(target);
    return target.Bytes();
  }
};

TEST_F(IBBlobTest, BlobsOfAnySizeRoundTripThroughTheDatabase) {
  // Sizes cover empty, one byte, between segment multiples, an exact multiple and several
  // megabytes.
  for (qint64 size : {qint64(0), qint64(1), qint64(40000), qint64(3 * kBlobSegmentSize), qint64(5 * 1024 * 1024)}) {
    SCOPED_TRACE(size);
    const QByteArray bytes = Pattern(size);
    TIBSQL* insert = Statement("insert into B (ID, DATA) values (:ID, :DATA)");
    insert->ParamByName("ID")->SetAsLong(int(size));
    TMemoryStream source(bytes);
    // The source is left halfway, yet the stored blob equals all the bytes, so loading from a
    // stream starts at its beginning.
    source.SetPosition(size / 2);
    insert->ParamByName("DATA")->LoadFromStream(source);
    insert->ExecQuery();

    TIBSQLVAR* data = Value(QString("select DATA from B where ID = %1").arg(size));
    ASSERT_FALSE(data->IsNull());
    TMemoryStream target;
    data->SaveToStream(target);
    EXPECT_TRUE(target.Bytes() == bytes);
    auto stream = Stream(bmRead, data->AsQuad());
    EXPECT_EQ(stream->Size(), size);
    EXPECT_EQ(stream->BlobSize(), size);
    // The segment count rounds up to whole segments: 3 * kBlobSegmentSize gives 3, and 0 bytes
    // gives 0 segments with a maximum segment size of 0.
    EXPECT_EQ(stream->BlobNumSegments(), (size + kBlobSegmentSize - 1) / kBlobSegmentSize);
    EXPECT_EQ(stream->BlobMaxSegmentSize(), std::min<qint64>(size, kBlobSegmentSize));
  }
}

// Segments the server makes may be longer than a request: they arrive in pieces.
TEST_F(IBBlobTest, ServerBuiltBlobReadsWhole) {
  TIBSQLVAR* data = Value(
      "select cast(lpad('', 30000, 'a') as blob sub_type 0) || lpad('', 30000, 'b') || lpad('', 30000, 'c') "
      "from RDB$DATABASE");
  EXPECT_EQ(data->AsRawString(), QByteArray(30000, 'a') + QByteArray(30000, 'b') + QByteArray(30000, 'c'));
}

// Seeking -10 from the end of 100 bytes lands on 90. A read asking for 200 returns only the 10
// left. Reads at or past the end return 0 without moving, even after seeking 50 beyond the end to
// 150.
TEST_F(IBBlobTest, ReadingStopsAtTheEnd) {
  auto stream = Stream(bmRead, Store(Pattern(100)));
  char buffer[200];
  EXPECT_EQ(stream->Seek(-10, soEnd), 90);
  EXPECT_EQ(stream->Read(buffer, 200), 10);
  EXPECT_EQ(QByteArray(buffer, 10), Pattern(100).right(10));
  EXPECT_EQ(stream->Read(buffer, 5), 0);
  EXPECT_EQ(stream->Position(), 100);
  EXPECT_EQ(stream->Seek(50, soCurrent), 150);
  EXPECT_EQ(stream->Read(buffer, 5), 0);
  EXPECT_EQ(stream->Position(), 150);

  // An empty blob reads nothing, reports size 0 and keeps an empty buffer.
  auto empty = Stream(bmRead, Store(QByteArray()));
  EXPECT_EQ(empty->Read(buffer, 5), 0);
  EXPECT_EQ(empty->BlobSize(), 0);
  EXPECT_TRUE(empty->Buffer().isEmpty());
}

// Positions before the start clamp to it, as in the memory stream; reading and writing there
// stay inside the buffer.
TEST_F(IBBlobTest, PositionsBeforeTheStartClampToIt) {
  // Seeking huge from the end of six bytes saturates at huge instead of overflowing; huge plus one
  // back from the end clamps to 0.
  const qint64 huge = std::numeric_limits<qint64>::max();
  const struct {
    qint64 offset;
    TSeekOrigin origin;
    qint64 position;
  } seeks[] = {{-1, soBeginning, 0},  {-50, soCurrent, 0}, {-1000, soEnd, 0},
               {-huge - 1, soEnd, 0}, {huge, soEnd, huge}, {3, soBeginning, 3}};
  for (const auto& seek : seeks) {
    SCOPED_TRACE(seek.offset);
    auto stream = Stream(bmReadWrite, Store("abcdef"));
    ASSERT_EQ(stream->Seek(seek.offset, seek.origin), seek.position);
    char buffer[4] = {};
    const qint64 read = stream->Read(buffer, 2);
    // Nothing can be read at the saturated position; anywhere else two bytes come from it.
    EXPECT_EQ(read, seek.position == huge ? 0 : 2);
    if (read == 2) {
      EXPECT_EQ(QByteArray(buffer, 2), QByteArray("abcdef").mid(seek.position, 2));
    }
    // Seeks again because the read moved the position by two.
    stream->Seek(seek.offset, seek.origin);
    if (seek.position == huge) {
      // Writing at the saturated position writes nothing, so there is nothing to finalize.
      EXPECT_EQ(stream->Write("XY", 2), 0);
      continue;
    }
    EXPECT_EQ(stream->Write("XY", 2), 2);
    stream->Finalize();
    // The write overwrites in place: at position 3, "abcdef" becomes "abcXYf".
    EXPECT_EQ(Load(stream->BlobID()), QByteArray("abcdef").replace(seek.position, 2, "XY"));
  }
}

// Finalize with no write leaves the id zero. Loading from an empty stream creates an empty blob,
// after which the stream is no longer marked modified. An edit of an existing blob gets a new id
// and leaves the original intact.
TEST_F(IBBlobTest, FinalizeSendsOnlyModifiedContent) {
  auto untouched = Stream(bmWrite);
  untouched->Finalize();
  EXPECT_TRUE(IsZero(untouched->BlobID()));

  auto empty = Stream(bmWrite);
  TMemoryStream nothing;
  empty->LoadFromStream(nothing);
  empty->Finalize();
  EXPECT_FALSE(IsZero(empty->BlobID()));
  EXPECT_FALSE(empty->Modified());
  EXPECT_EQ(Load(empty->BlobID()), QByteArray());

  const ISC_QUAD original = Store("abcdef");
  auto edit = Stream(bmReadWrite, original);
  edit->Seek(2, soBeginning);
  edit->Write("X", 1);
  EXPECT_TRUE(edit->Modified());
  edit->Finalize();
  EXPECT_NE(edit->BlobID().gds_quad_low, original.gds_quad_low);
  EXPECT_EQ(Load(edit->BlobID()), "abXdef");
  EXPECT_EQ(Load(original), "abcdef");
}

TEST_F(IBBlobTest, WritingBeyondTheEndFillsTheGapWithZeros) {
  // Writing at 5 after two bytes pads positions 2 to 4 with zeros.
  auto stream = Stream(bmWrite);
  stream->Write("ab", 2);
  stream->Seek(5, soBeginning);
  stream->Write("c", 1);
  stream->Finalize();
  EXPECT_EQ(Load(stream->BlobID()), QByteArray("ab\0\0\0c", 6));
}

// A new id loads the other blob but keeps position 3, so the next read gives "def".
TEST_F(IBBlobTest, ANewBlobIdReloadsAtTheSamePosition) {
  const ISC_QUAD first = Store("0123456789");
  const ISC_QUAD second = Store("abcdefghij");
  auto stream = Stream(bmRead, first);
  char buffer[3];
  stream->Read(buffer, 3);
  stream->SetBlobID(second);
  ASSERT_EQ(stream->Read(buffer, 3), 3);
  EXPECT_EQ(QByteArray(buffer, 3), "def");
}

// The mode check comes before any transfer, both for single reads and writes and for whole-stream
// copies. A stream with no database fails on that first.
TEST_F(IBBlobTest, ModesGuardReadingAndWriting) {
  char byte = 0;
  TMemoryStream memory(QByteArray("x"));
  auto writer = Stream(bmWrite);
  EXPECT_EQ(IBErrorOf([&] { writer->Read(&byte, 1); }), "Blob stream cannot be read");
  EXPECT_EQ(IBErrorOf([&] { writer->SaveToStream(memory); }), "Blob stream cannot be read");
  auto reader = Stream(bmRead, Store("x"));
  EXPECT_EQ(IBErrorOf([&] { reader->Write(&byte, 1); }), "Blob stream cannot be written");
  EXPECT_EQ(IBErrorOf([&] { reader->LoadFromStream(memory); }), "Blob stream cannot be written");
  auto unlinked = std::make_unique<TIBBlobStream>();
  EXPECT_EQ(IBErrorOf([&] { unlinked->Read(&byte, 1); }), "Database not assigned");
}

// The same transfers through the loopback server's remote protocol.
class IBBlobServerTest : public IBBlobTest {
 protected:
  static void SetUpTestSuite() { CreateDatabase("ibblobserver", kTable, 3, true); }
};

// One exact segment multiple and one size a byte past 5 MiB, then a server-built two-part blob,
// all sent through the remote protocol.
TEST_F(IBBlobServerTest, BlobsRoundTripThroughTheServer) {
  for (qint64 size : {qint64(2 * kBlobSegmentSize), qint64(5 * 1024 * 1024 + 1)}) {
    SCOPED_TRACE(size);
    const QByteArray bytes = Pattern(size);
    EXPECT_TRUE(Load(Store(bytes)) == bytes);
  }
  TIBSQLVAR* data =
      Value("select cast(lpad('', 30000, 'a') as blob sub_type 0) || lpad('', 30000, 'b') from RDB$DATABASE");
  EXPECT_EQ(data->AsRawString(), QByteArray(30000, 'a') + QByteArray(30000, 'b'));
}

}  // namespace
}  // namespace ov
