#pragma once
// The buffered dataset over one Firebird SELECT: record buffers, the record caches, the dataset
// classes, the key generator and the update-object hook.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "firebird/ibheader.h"

namespace ov {

// Status of a record in the cache as cached updates see it.
enum TCachedUpdateStatus : std::uint8_t { cusUnmodified, cusModified, cusInserted, cusDeleted, cusUninserted };

// A set of cached statuses: which records navigation shows.
class TIBUpdateRecordTypes {
 public:
  constexpr TIBUpdateRecordTypes() = default;
  constexpr TIBUpdateRecordTypes(std::initializer_list<TCachedUpdateStatus> statuses) {
    for (TCachedUpdateStatus s : statuses) bits_ |= Bit(s);
  }
  constexpr bool Contains(TCachedUpdateStatus s) const { return (bits_ & Bit(s)) != 0; }
  constexpr bool operator==(const TIBUpdateRecordTypes&) const = default;

 private:
  static constexpr std::uint8_t Bit(TCachedUpdateStatus s) { return std::uint8_t(1u << s); }
  std::uint8_t bits_ = 0;
};

// Record buffer. Every buffer (window buffers, model buffer, old buffer, cache slots) has one size
// and this layout: the header, one descriptor per select column, the column data, the area of the
// calculated fields, then one blob-stream pointer per blob field.
struct TRecordHeader {
  std::int32_t BookmarkFlag;  // TBookmarkFlag: current, before-first, after-last, inserted
  std::int16_t ColumnCount;
  std::int32_t RecordNumber;  // 0-based place in the record cache; -1 while not placed
  TCachedUpdateStatus CachedUpdateStatus;
  std::int32_t UpdateStatus;   // TUpdateStatus
  std::size_t SavedOffset;     // place of the saved copy in the old-values cache
  std::uint8_t DBKey[8];       // the row's database key, all zero without one
};

constexpr std::size_t NoSavedOffset = ~std::size_t(0);

// Descriptor of one column of a record (numbered from 1).
struct TColumnDescriptor {
  std::int16_t SQLType;  // type code without the nullable bit
  std::int16_t Scale;
  bool Nullable;
  bool IsNull;
  std::int16_t DataSize;    // bytes reserved for the value
  std::int16_t DataLength;  // bytes in use (text length of CHAR and VARCHAR)
  std::int32_t DataOffset;  // from the start of the record buffer
};

// Bytes of the header and the descriptors of a record with the given column count.
constexpr std::size_t RecordHeaderLength(int columns) {
  return sizeof(TRecordHeader) + std::size_t(columns) * sizeof(TColumnDescriptor);
}

inline TRecordHeader* RecordHeader(char* buffer) { return reinterpret_cast<TRecordHeader*>(buffer); }
inline const TRecordHeader* RecordHeader(const char* buffer) {
  return reinterpret_cast<const TRecordHeader*>(buffer);
}
// Descriptor of column j (1-based).
inline TColumnDescriptor* ColumnDescriptor(char* buffer, int j) {
  return reinterpret_cast<TColumnDescriptor*>(buffer + sizeof(TRecordHeader)) + (j - 1);
}
inline const TColumnDescriptor* ColumnDescriptor(const char* buffer, int j) {
  return reinterpret_cast<const TColumnDescriptor*>(buffer + sizeof(TRecordHeader)) + (j - 1);
}

// A growable contiguous block of record slots with a position and a high-water mark. It grows by
// whole chunks, keeping its contents.
class TRecordCache {
 public:
  TRecordCache() = default;
  ~TRecordCache();
  TRecordCache(const TRecordCache&) = delete;
  TRecordCache& operator=(const TRecordCache&) = delete;

  // Allocates one chunk of the given bytes; position and end mark start at 0.
  void Allocate(std::size_t chunkSize);
  void Free();
  bool Allocated() const { return block_ != nullptr; }
  // Back to an empty cache, keeping the allocation.
  void Reset() { position_ = end_ = 0; }

  enum TOrigin { FromStart, FromCurrent, FromEnd };
  // Moves the position (from the start, the current position or the end mark) and grows the
  // block by chunks until the position lies inside it.
  std::size_t Position(std::size_t offset, TOrigin origin);
  // Copy size bytes out of or into the block at the moved position, which then advances past
  // them; writing raises the end mark. Both answer where the bytes lie.
  std::size_t Read(std::size_t offset, TOrigin origin, char* destination, std::size_t size);
  std::size_t Write(std::size_t offset, TOrigin origin, const char* source, std::size_t size);

  std::size_t Size() const { return size_; }
  std::size_t End() const { return end_; }

 private:
  char* block_ = nullptr;
  std::size_t chunk_ = 0;
  std::size_t size_ = 0;
  std::size_t position_ = 0;
  std::size_t end_ = 0;
};

}  // namespace ov
