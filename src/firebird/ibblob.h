#pragma once
// Blob transfers: routines that move a whole blob between the server and memory in segments,
// and TIBBlobStream, a stream over one blob that keeps its whole content in memory.

#include <QByteArray>

#include <memory>

#include "firebird/ibheader.h"
#include "platform/fields.h"  // TBlobStreamMode
#include "platform/streams.h"

namespace ov {

class TIBBase;
class TIBDatabase;
class TIBTransaction;

// Largest segment of one client call.
constexpr int kBlobSegmentSize = 16384;

// Facts the server reports about an open blob.
struct TBlobInfo {
  qint64 NumSegments = 0;
  qint64 MaxSegmentSize = 0;
  qint64 TotalSize = 0;
  qint16 Type = 0;  // 0 segmented, 1 stream
};

TBlobInfo GetBlobInfo(isc_blob_handle* handle);
// Reads up to size bytes of the open blob into buffer; answers the bytes read (fewer only when
// the blob ends first).
qint64 ReadBlob(isc_blob_handle* handle, char* buffer, qint64 size);
void WriteBlob(isc_blob_handle* handle, const char* buffer, qint64 size);

// A stream over one blob. In the read modes the first access reads the whole blob; writes
// change the memory copy only, and Finalize stores a modified copy as a new blob whose id
// (BlobID) the caller then puts in the row. Content not finalized is lost at destruction.
class TIBBlobStream : public TStream {
 public:
  TIBBlobStream();
  ~TIBBlobStream() override;

  TBlobStreamMode Mode() const { return mode_; }
  void SetMode(TBlobStreamMode value);
  // The blob to read, or the blob created by the last Finalize.
  ISC_QUAD BlobID() const { return blobID_; }
  void SetBlobID(const ISC_QUAD& value);
  TIBDatabase* Database() const;
  void SetDatabase(TIBDatabase* value);
  TIBTransaction* Transaction() const;
  void SetTransaction(TIBTransaction* value);
  isc_db_handle* DBHandle() const;
  isc_tr_handle* TRHandle() const;

  qint64 BlobSize() const { return blobSize_; }
  qint64 BlobMaxSegmentSize() const { return info_.MaxSegmentSize; }
  qint64 BlobNumSegments() const { return info_.NumSegments; }
  qint16 BlobType() const { return info_.Type; }
  bool Modified() const { return modified_; }
  // Whether the content is in memory (read, written, or a new one): reading it asks no server.
  bool Held() const;
  const QByteArray& Buffer() const { return buffer_; }

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  // Initializes first, like the other stream operations; BlobSize does not.
  qint64 Size() override;
  void SetSize(qint64 size) override;

  // Opens (read modes) or starts an empty content (write mode, or read-write of a zero id),
  // once per mode, id, database and transaction.
  void EnsureBlobInitialized();
  // Stores a modified content as a new blob (not in bmRead).
  void Finalize();
  void Truncate() { SetSize(0); }
  // An empty content at position 0 in place of the blob's, which is not read.
  void Clear();
  // The whole source becomes the content; the position stays.
  void LoadFromStream(TStream& source);
  // The whole content is written to target at its position.
  void SaveToStream(TStream& target);

  ISC_STATUS Call(ISC_STATUS result, bool raise);
  void CheckReadable() const;
  void CheckWritable() const;

 private:
  void OpenBlob();
  void CreateBlob();
  void CloseHandle(bool raise);

  std::unique_ptr<TIBBase> base_;
  ISC_QUAD blobID_{0, 0};
  TBlobInfo info_;
  qint64 blobSize_ = 0;
  QByteArray buffer_;
  bool initialized_ = false;
  isc_blob_handle handle_ = 0;
  TBlobStreamMode mode_ = bmRead;
  bool modified_ = false;
  qint64 position_ = 0;
};

}  // namespace ov
