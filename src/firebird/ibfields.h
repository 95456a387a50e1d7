#pragma once
// Field classes of the buffered dataset, the stream a blob field reads and writes through, and
// the link that reopens a detail dataset when its master moves.

#include <QString>

#include <cstdint>

#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/fields.h"
#include "platform/streams.h"

namespace ov {

class TIBBlobStream;
class TIBCustomDataSet;

// Fixed-point field of a buffered dataset: a currency value (value x 10000), any size.
class TIBBCDField : public TBCDField {
  Q_OBJECT
 public:
  explicit TIBBCDField(ComponentCore* owner = nullptr);

 protected:
  void CheckTypeSize(int) const override {}
};

// Text blob of a buffered dataset: its content is in the database's character set and converts
// to and from the program's text when the dataset's IBTransliterate is on.
class TIBMemoField : public TMemoField {
  Q_OBJECT
 public:
  explicit TIBMemoField(ComponentCore* owner = nullptr) : TMemoField(owner) {}
  void SetAsString(const QString& value) override;

 protected:
  QString GetAsString() const override;
  void GetText(QString& text, bool displayText) const override;
};

// A short-lived view of a blob field's stream: writing marks the record and the field modified.
class TIBDSBlobStream : public TStream {
 public:
  TIBDSBlobStream(TField* field, TIBBlobStream* blobStream, TBlobStreamMode mode);

  void SetSize(qint64 size) override;
  qint64 Read(void* buffer, qint64 count) override;
  qint64 Write(const void* buffer, qint64 count) override;
  qint64 Seek(qint64 offset, TSeekOrigin origin) override;
  qint64 Size() override;

 private:
  TField* field_;
  TIBBlobStream* blobStream_;
};

// Master link of a buffered dataset: the dataset reopens when the master moves to another record.
class TIBDataLink : public TDetailDataLink {
 public:
  explicit TIBDataLink(TIBCustomDataSet* dataSet) : dataSet_(dataSet) {}
  TDataSet* GetDetailDataSet() override;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* field) override;

 private:
  TIBCustomDataSet* dataSet_;
};

// The 8 key bytes in storage order as 16 upper-case hexadecimal digits; empty for an all-zero key.
QString DBKeyToHex(const std::uint8_t (&key)[8]);

}  // namespace ov
