/*
 * Byte streams built on three primitives, Read, Write and Seek, that derived classes supply;
 * TStream builds position, size, exact-count transfers, read-to-end and chunked copying on them
 * alone. TMemoryStream holds a QByteArray whose position may lie past the end, TStringStream reads
 * and writes UTF-8 over it, and TFileStream maps the mode flags onto a QFile.
 */
#include "platform/streams.h"

#include "platform/exceptions.h"
#include "platform/textos.h"

#include <cstring>

namespace ov {

TStream::~TStream() = default;

qint64 TStream::Position() { return Seek(0, soCurrent); }

void TStream::SetPosition(qint64 position) { Seek(position, soBeginning); }

// Seeking to the end answers the size; the position is saved before and restored after.
qint64 TStream::Size() {
  const qint64 position = Seek(0, soCurrent);
  const qint64 size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::SetSize(qint64) { throw EStreamError(Texto(TTexto::TamanoFijo)); }

// A count of zero or less does nothing; a short read raises.
void TStream::ReadBuffer(void* buffer, qint64 count) {
  if (count > 0 && Read(buffer, count) != count) throw EReadError(Texto(TTexto::ErrorLectura));
}

void TStream::WriteBuffer(const void* buffer, qint64 count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError(Texto(TTexto::ErrorEscritura));
}

void TStream::WriteBuffer(const QByteArray& bytes) { WriteBuffer(bytes.constData(), bytes.size()); }

QByteArray TStream::ReadAll() {
  // Clamped at zero because a memory stream's position may lie past its end; the array is then cut
  // to what Read delivered.
  const qint64 remaining = std::max<qint64>(0, Size() - Position());
  QByteArray bytes(remaining, Qt::Uninitialized);
  bytes.resize(Read(bytes.data(), remaining));
  return bytes;
}

// Count 0 rewinds source and takes its whole size. Chunks of 64 KiB share one buffer: 150000 bytes
// move as 65536, 65536 and 18928.
qint64 TStream::CopyFrom(TStream& source, qint64 count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr qint64 chunk = 64 * 1024;
  QByteArray buffer(std::min(count, chunk), Qt::Uninitialized);
  qint64 left = count;
  while (left > 0) {
    const qint64 n = std::min(left, chunk);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.constData(), n);
    left -= n;
  }
  return count;
}

// ---- memory ---------------------------------------------------------------------------------

TMemoryStream::TMemoryStream() = default;

TMemoryStream::TMemoryStream(const QByteArray& data) : data_(data) {}

qint64 TMemoryStream::Read(void* buffer, qint64 count) {
  // The bytes left after the position, capped by count and floored at zero: 10 bytes at position 8
  // with count 5 gives 2.
  const qint64 n = std::max<qint64>(0, std::min(count, data_.size() - position_));
  if (n > 0) std::memcpy(buffer, data_.constData() + position_, size_t(n));
  position_ += n;
  return n;
}

qint64 TMemoryStream::Write(const void* buffer, qint64 count) {
  if (count <= 0) return 0;
  // Writing past the end grows the data first: position 10 on 4 bytes, writing 2, gives 12 bytes
  // with bytes 4 to 9 zeroed.
  if (position_ + count > data_.size()) SetSize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, size_t(count));
  position_ += count;
  return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin) {
  const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : data_.size();
  position_ = std::max<qint64>(0, base + offset);
  return position_;
}

void TMemoryStream::SetSize(qint64 size) {
  const qint64 old = data_.size();
  data_.resize(size);
  // resize leaves the added bytes uninitialised, so they are zeroed here.
  if (size > old) std::memset(data_.data() + old, 0, size_t(size - old));
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  // The source is rewound, so all of it is loaded whatever its position.
  stream.SetPosition(0);
  data_ = stream.ReadAll();
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) { stream.WriteBuffer(data_); }

void TMemoryStream::LoadFromFile(const QString& fileName) {
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString& fileName) {
  TFileStream file(fileName, fmCreate);
  SaveToStream(file);
}

// ---- text -----------------------------------------------------------------------------------

TStringStream::TStringStream(const QString& text) : TMemoryStream(text.toUtf8()) {}

QString TStringStream::DataString() const { return QString::fromUtf8(Bytes()); }

QString TStringStream::ReadString(qint64 count) {
  QByteArray bytes(std::max<qint64>(0, count), Qt::Uninitialized);
  bytes.resize(Read(bytes.data(), bytes.size()));
  return QString::fromUtf8(bytes);
}

void TStringStream::WriteString(const QString& text) { WriteBuffer(text.toUtf8()); }

// ---- files ----------------------------------------------------------------------------------

TFileStream::TFileStream(const QString& fileName, unsigned mode) : fileName_(fileName), file_(fileName) {
  // fmCreate must match all its bits; otherwise the two low bits choose, read-only by default, and
  // the write modes need an existing file.
  if ((mode & fmCreate) == fmCreate) {
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate))
      throw EFCreateError(Texto(TTexto::NoSePuedeCrear).arg(fileName, file_.errorString()));
    return;
  }
  QIODevice::OpenMode qtMode = QIODevice::ReadOnly;
  if ((mode & 3) == fmOpenWrite) qtMode = QIODevice::WriteOnly | QIODevice::ExistingOnly;
  if ((mode & 3) == fmOpenReadWrite) qtMode = QIODevice::ReadWrite | QIODevice::ExistingOnly;
  if (!file_.open(qtMode)) throw EFOpenError(Texto(TTexto::NoSePuedeAbrir).arg(fileName, file_.errorString()));
}

TFileStream::~TFileStream() = default;

qint64 TFileStream::Read(void* buffer, qint64 count) {
  if (count <= 0) return 0;
  // A QFile error (-1) becomes 0 bytes moved.
  return std::max<qint64>(0, file_.read(static_cast<char*>(buffer), count));
}

qint64 TFileStream::Write(const void* buffer, qint64 count) {
  if (count <= 0) return 0;
  return std::max<qint64>(0, file_.write(static_cast<const char*>(buffer), count));
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin) {
  const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? file_.pos() : file_.size();
  // A negative target becomes 0; the answer is what QFile reports after the seek.
  file_.seek(std::max<qint64>(0, base + offset));
  return file_.pos();
}

qint64 TFileStream::Size() { return file_.size(); }

void TFileStream::SetSize(qint64 size) {
  if (!file_.resize(size)) throw EStreamError(Texto(TTexto::TamanoFijo));
}

}  // namespace ov
