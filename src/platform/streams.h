// Streams: read, write and seek over memory, text and files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

namespace ov {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream();

  // Transfer up to count bytes; answer how many moved.
  virtual qint64 Read(void* buffer, qint64 count) = 0;
  virtual qint64 Write(const void* buffer, qint64 count) = 0;
  // Answers the new position.
  virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;

  qint64 Position();
  void SetPosition(qint64 position);
  virtual qint64 Size();
  virtual void SetSize(qint64 size);

  // Exactly count bytes or EReadError / EWriteError (TTexto).
  void ReadBuffer(void* buffer, qint64 count);
  void WriteBuffer(const void* buffer, qint64 count);
  void WriteBuffer(const QByteArray& bytes);
  // The bytes from the position to the end.
  QByteArray ReadAll();
  // Copies count bytes of source from its position (count 0: the whole source from its start);
  // answers the bytes copied.
  qint64 CopyFrom(TStream& source, qint64 count);
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream();
  explicit TMemoryStream(const QByteArray& data);

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override { return data_.size(); }
  // Growing fills with zeros; the position stays (and may lie beyond the end).
  void SetSize(qint64 size) override;

  const QByteArray& Bytes() const { return data_; }
  char* Memory() { return data_.data(); }
  void Clear();
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  void LoadFromFile(const QString& fileName);  // raises EFOpenError
  void SaveToFile(const QString& fileName);    // raises EFCreateError

 private:
  QByteArray data_;
  qint64 position_ = 0;
};

// A memory stream over text, stored as UTF-8.
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const QString& text = QString());
  QString DataString() const;
  // Reads count bytes at the position as UTF-8 text; writes text as UTF-8.
  QString ReadString(qint64 count);
  void WriteString(const QString& text);
};

// File modes: one of the open modes, or fmCreate (create or truncate, read and write).
enum TFileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError or EFCreateError, naming the file and the reason
  // (TTexto::NoSePuedeAbrir / NoSePuedeCrear).
  TFileStream(const QString& fileName, unsigned mode);
  ~TFileStream() override;

  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override;
  void SetSize(qint64 size) override;
  const QString& FileName() const { return fileName_; }

 private:
  QString fileName_;
  QFile file_;
};

}  // namespace ov
