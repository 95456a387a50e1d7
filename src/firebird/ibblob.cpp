/*
 * Moves blob content between the server and memory. GetBlobInfo parses the server's info reply for
 * an open handle, and ReadBlob and WriteBlob loop over segments of at most kBlobSegmentSize bytes.
 * TIBBlobStream keeps a whole blob in buffer_ and initializes lazily: the first read, write, seek,
 * size or load/save either opens and reads the blob or starts an empty content. Changing the mode,
 * id, database or transaction clears initialized_, so the next access initializes again. Writes
 * touch only buffer_ and set modified_, and Finalize creates a new blob from buffer_ and puts its
 * id in blobID_.
 */
#include "firebird/ibblob.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"

namespace ov {

namespace {

// Bytes of the info reply; an item that would run past them ends the parse.
constexpr int kBlobInfoReplySize = 100;

bool IsZero(const ISC_QUAD& id) { return id.gds_quad_high == 0 && id.gds_quad_low == 0; }

}  // namespace

TBlobInfo GetBlobInfo(isc_blob_handle* handle) {
  const char request[] = {isc_info_blob_num_segments, isc_info_blob_max_segment, isc_info_blob_total_length,
                          isc_info_blob_type};
  char reply[kBlobInfoReplySize] = {};
  if (IBClient.isc_blob_info(StatusVector(), handle, sizeof request, request, sizeof reply, reply) > 0)
    IBDataBaseError();
  TBlobInfo info;
  int i = 0;
  // The reply is a run of items, each a code byte, a 2-byte length read by isc_vax_integer and
  // that many value bytes, closed by isc_info_end. For example the bytes
  // {isc_info_blob_total_length, 4, 0, v0, v1, v2, v3} give length 4, the value comes from v0..v3,
  // and i moves on by 7.
  while (i + 3 <= kBlobInfoReplySize && reply[i] != isc_info_end) {
    const char item = reply[i];
    const int length = IBClient.isc_vax_integer(reply + i + 1, 2);
    i += 3;
    // A negative or overrunning length means a cut reply: the facts read so far are answered.
    if (length < 0 || i + length > kBlobInfoReplySize) break;
    const qint64 value = IBClient.isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(reply + i), short(length));
    switch (item) {
      case isc_info_blob_num_segments: info.NumSegments = value; break;
      case isc_info_blob_max_segment: info.MaxSegmentSize = value; break;
      case isc_info_blob_total_length: info.TotalSize = value; break;
      case isc_info_blob_type: info.Type = qint16(value); break;
      // Items not asked for are skipped by their length.
      default: break;
    }
    i += length;
  }
  return info;
}

// Requests of at most one segment size; a segment longer than the request arrives in pieces
// (isc_segment), and the blob's end before size bytes ends the loop.
qint64 ReadBlob(isc_blob_handle* handle, char* buffer, qint64 size) {
  qint64 position = 0;
  while (position < size) {
    // Each request is capped at one segment: size 40000 asks for 16384, 16384 and then 7232.
    const unsigned short request = static_cast<unsigned short>(std::min<qint64>(kBlobSegmentSize, size - position));
    unsigned short actual = 0;
    const ISC_STATUS result = IBClient.isc_get_segment(StatusVector(), handle, &actual, request, buffer + position);
    // At the blob's end the loop stops with the bytes read so far. Under isc_segment only part of
    // a segment fitted; actual still counts and the next call goes on with the rest of it.
    if (result != 0 && StatusVector()[1] == isc_segstr_eof) break;
    if (result != 0 && StatusVector()[1] != isc_segment) IBDataBaseError();
    position += actual;
  }
  return position;
}

void WriteBlob(isc_blob_handle* handle, const char* buffer, qint64 size) {
  qint64 position = 0;
  while (position < size) {
    // Each call writes one segment: 20000 bytes become segments of 16384 and 3616.
    const unsigned short length = static_cast<unsigned short>(std::min<qint64>(kBlobSegmentSize, size - position));
    if (IBClient.isc_put_segment(StatusVector(), handle, length, buffer + position) > 0) IBDataBaseError();
    position += length;
  }
}

// ---------------------------------------------------------------------------------------------
// TIBBlobStream

TIBBlobStream::TIBBlobStream() : base_(std::make_unique<TIBBase>(nullptr)) {}

TIBBlobStream::~TIBBlobStream() {
  // A handle left open is closed here with its status ignored, so the destructor raises nothing.
  if (handle_) IBClient.isc_close_blob(StatusVector(), &handle_);
}

// Clearing initialized_ makes the next access open or create against the new setting; SetBlobID,
// SetDatabase and SetTransaction do the same.
void TIBBlobStream::SetMode(TBlobStreamMode value) {
  mode_ = value;
  initialized_ = false;
}

void TIBBlobStream::SetBlobID(const ISC_QUAD& value) {
  blobID_ = value;
  initialized_ = false;
}

TIBDatabase* TIBBlobStream::Database() const { return base_->Database(); }

void TIBBlobStream::SetDatabase(TIBDatabase* value) {
  base_->SetDatabase(value);
  initialized_ = false;
}

TIBTransaction* TIBBlobStream::Transaction() const { return base_->Transaction(); }

void TIBBlobStream::SetTransaction(TIBTransaction* value) {
  base_->SetTransaction(value);
  initialized_ = false;
}

isc_db_handle* TIBBlobStream::DBHandle() const { return base_->DatabaseHandle(); }

isc_tr_handle* TIBBlobStream::TRHandle() const { return base_->TransactionHandle(); }

ISC_STATUS TIBBlobStream::Call(ISC_STATUS result, bool raise) {
  // With a transaction its CheckCall judges the result; without one a positive result raises only
  // when raise is set, and 0 is answered.
  if (Transaction()) return Transaction()->CheckCall(result, raise);
  if (raise && result > 0) IBDataBaseError();
  return 0;
}

void TIBBlobStream::CheckReadable() const {
  if (mode_ == bmWrite) IBError(ibceBlobCannotBeRead);
}

void TIBBlobStream::CheckWritable() const {
  if (mode_ == bmRead) IBError(ibceBlobCannotBeWritten);
}

void TIBBlobStream::EnsureBlobInitialized() {
  if (initialized_) return;
  // A read-write stream with a zero id has no blob to read, so it starts empty like a write
  // stream.
  if (mode_ == bmWrite || (mode_ == bmReadWrite && IsZero(blobID_)))
    CreateBlob();
  else
    OpenBlob();
  initialized_ = true;
}

// A zero id counts as held: there is nothing on the server to fetch.
bool TIBBlobStream::Held() const { return initialized_ || IsZero(blobID_); }

void TIBBlobStream::Clear() {
  SetSize(0);
  position_ = 0;
  // Marked initialized without opening, so the blob's old content is never read.
  initialized_ = true;
}

void TIBBlobStream::CreateBlob() {
  CheckWritable();
  // The new content has no blob until Finalize creates one and fills the id.
  blobID_ = {0, 0};
  Truncate();
}

void TIBBlobStream::CloseHandle(bool raise) {
  const ISC_STATUS result = IBClient.isc_close_blob(StatusVector(), &handle_);
  // The handle is zeroed even when closing fails, so the destructor does not close it again.
  handle_ = 0;
  Call(result, raise);
}

void TIBBlobStream::OpenBlob() {
  CheckReadable();
  isc_db_handle* database = DBHandle();
  isc_tr_handle* transaction = TRHandle();
  // With raise set, a failed open raises before anything is read.
  Call(IBClient.isc_open_blob2(StatusVector(), database, transaction, &handle_, &blobID_, 0, nullptr), true);
  try {
    info_ = GetBlobInfo(&handle_);
    // The buffer is sized from the reported total length, then cut to what ReadBlob got if the
    // blob ended sooner.
    SetSize(info_.TotalSize);
    SetSize(ReadBlob(&handle_, buffer_.data(), blobSize_));
  } catch (...) {
    CloseHandle(false);
    throw;
  }
  CloseHandle(true);
}

void TIBBlobStream::Finalize() {
  // Only initialized, modified content in a writable mode is stored; modified_ is cleared
  // afterwards, so a second Finalize with no writes in between does nothing.
  if (!initialized_ || mode_ == bmRead || !modified_) return;
  isc_db_handle* database = DBHandle();
  isc_tr_handle* transaction = TRHandle();
  Call(IBClient.isc_create_blob2(StatusVector(), database, transaction, &handle_, &blobID_, 0, nullptr), true);
  WriteBlob(&handle_, buffer_.constData(), blobSize_);
  CloseHandle(true);
  modified_ = false;
}

qint64 TIBBlobStream::Read(void* buffer, qint64 count) {
  CheckReadable();
  EnsureBlobInitialized();
  if (count <= 0 || position_ < 0) return 0;
  // The bytes left from the position: blobSize_ 10, position_ 8 and count 5 give 2, and a position
  // past the end gives 0.
  const qint64 n = std::max<qint64>(0, std::min(count, blobSize_ - position_));
  if (n > 0) std::memcpy(buffer, buffer_.constData() + position_, n);
  position_ += n;
  return n;
}

qint64 TIBBlobStream::Write(const void* buffer, qint64 count) {
  CheckWritable();
  EnsureBlobInitialized();
  // A negative position, or a count that would overflow the position, writes nothing and answers
  // 0.
  if (position_ < 0 || count > std::numeric_limits<qint64>::max() - position_) return 0;
  if (count > 0) {
    // Writing past the end grows the buffer, zero-filling any gap between the old end and
    // position_.
    if (position_ + count > blobSize_) SetSize(position_ + count);
    std::memcpy(buffer_.data() + position_, buffer, count);
    position_ += count;
    modified_ = true;
  }
  return count;
}

// Like the memory stream: a position before the start becomes the start.
qint64 TIBBlobStream::Seek(qint64 offset, TSeekOrigin origin) {
  EnsureBlobInitialized();
  const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : blobSize_;
  qint64 position = 0;
  // An overflowing sum clamps to 0 or the largest position, and a negative one becomes 0: Seek(-5,
  // soCurrent) at position 3 gives 0.
  if (__builtin_add_overflow(base, offset, &position)) position = offset < 0 ? 0 : std::numeric_limits<qint64>::max();
  position_ = std::max<qint64>(0, position);
  return position_;
}

qint64 TIBBlobStream::Size() {
  EnsureBlobInitialized();
  return blobSize_;
}

// Growing fills the gap with zeros.
void TIBBlobStream::SetSize(qint64 size) {
  if (size == blobSize_) return;
  // Size 0 drops the buffer's storage instead of keeping it.
  if (size == 0)
    buffer_ = QByteArray();
  else
    buffer_.resize(size, '\0');
  blobSize_ = size;
}

void TIBBlobStream::LoadFromStream(TStream& source) {
  CheckWritable();
  EnsureBlobInitialized();
  // The whole source is read from its start, whatever its position was.
  source.SetPosition(0);
  SetSize(source.Size());
  if (blobSize_ != 0) source.ReadBuffer(buffer_.data(), blobSize_);
  modified_ = true;
}

void TIBBlobStream::SaveToStream(TStream& target) {
  CheckReadable();
  EnsureBlobInitialized();
  if (blobSize_ == 0) return;
  // Moves this stream's position to 0; the write itself always takes the whole buffer.
  Seek(0, soBeginning);
  target.WriteBuffer(buffer_.constData(), blobSize_);
}

}  // namespace ov
