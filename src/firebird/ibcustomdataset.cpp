#include "firebird/ibcustomdataset.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ov {

TRecordCache::~TRecordCache() { Free(); }

void TRecordCache::Allocate(std::size_t chunkSize) {
  Free();
  block_ = static_cast<char*>(std::malloc(chunkSize ? chunkSize : 1));
  if (!block_) throw std::bad_alloc();
  chunk_ = size_ = chunkSize;
}

void TRecordCache::Free() {
  std::free(block_);
  block_ = nullptr;
  chunk_ = size_ = position_ = end_ = 0;
}

std::size_t TRecordCache::Position(std::size_t offset, TOrigin origin) {
  switch (origin) {
    case FromStart: position_ = offset; break;
    case FromCurrent: position_ += offset; break;
    case FromEnd: position_ = end_ + offset; break;
  }
  std::size_t size = size_;
  while (position_ >= size && chunk_ > 0) size += chunk_;
  if (size != size_) {
    char* grown = static_cast<char*>(std::realloc(block_, size));
    if (!grown) throw std::bad_alloc();
    block_ = grown;
    size_ = size;
  }
  return position_;
}

std::size_t TRecordCache::Read(std::size_t offset, TOrigin origin, char* destination, std::size_t size) {
  const std::size_t at = Position(offset, origin);
  std::memcpy(destination, block_ + at, size);
  position_ += size;
  return at;
}

std::size_t TRecordCache::Write(std::size_t offset, TOrigin origin, const char* source, std::size_t size) {
  const std::size_t at = Position(offset, origin);
  std::memcpy(block_ + at, source, size);
  position_ += size;
  if (position_ > end_) end_ = position_;
  return at;
}

}  // namespace ov
