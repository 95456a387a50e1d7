/*
 * Field classes, a blob stream and a master link for the buffered dataset. Memo fields convert
 * text through the dataset's database only when the field belongs to a TIBCustomDataSet with
 * IBTransliterate on; otherwise they behave as plain memos. The blob stream forwards reads, seeks
 * and sizes to the underlying TIBBlobStream. A write first checks that the dataset is editing,
 * marks the record and field modified, writes, then signals a field change. The data link reopens
 * an active detail dataset on master activation or on a whole-record change.
 */
#include "firebird/ibfields.h"

#include "firebird/ib.h"
#include "firebird/ibblob.h"
#include "firebird/ibcustomdataset.h"

namespace ov {

// ---------------------------------------------------------------------------------------------
// BCD fields

TIBBCDField::TIBBCDField(ComponentCore* owner) : TBCDField(owner) {
  SetDataType(ftBCD);
  SetSize(8);
}

// ---------------------------------------------------------------------------------------------
// Memo field

namespace {

// qobject_cast gives null for a missing dataset or one of another class, so callers fall back to
// the base memo behaviour in that case as well as when IBTransliterate is off.
TIBDatabase* TransliteratingDatabase(const TField* field) {
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(field->DataSet());
  return dataSet && dataSet->IBTransliterate() ? dataSet->Database() : nullptr;
}

}  // namespace

QString TIBMemoField::GetAsString() const {
  TIBDatabase* database = TransliteratingDatabase(this);
  return database ? database->TextFromDatabase(GetAsBytes()) : TMemoField::GetAsString();
}

void TIBMemoField::GetText(QString& text, bool displayText) const {
  // A null field yields an empty string. Display text is the first 255 characters of the converted
  // content; edit text is the whole of it.
  text = IsNull() ? QString() : displayText ? GetAsString().left(255) : GetAsString();
}

void TIBMemoField::SetAsString(const QString& value) {
  TIBDatabase* database = TransliteratingDatabase(this);
  if (database) {
    // Stored as bytes in the database's character set, so GetAsString reading back through
    // TextFromDatabase returns the same text.
    SetAsBytes(database->TextToDatabase(value));
  } else {
    TMemoField::SetAsString(value);
  }
}

// ---------------------------------------------------------------------------------------------
// Blob stream of a field

TIBDSBlobStream::TIBDSBlobStream(TField* field, TIBBlobStream* blobStream, TBlobStreamMode mode)
    : field_(field), blobStream_(blobStream) {
  // What is written replaces the content: the blob is not read for it.
  if (mode == bmWrite)
    blobStream_->Clear();
  else
    blobStream_->SetPosition(0);
}

void TIBDSBlobStream::SetSize(qint64 size) { blobStream_->SetSize(size); }

qint64 TIBDSBlobStream::Size() { return blobStream_->Size(); }

qint64 TIBDSBlobStream::Read(void* buffer, qint64 count) { return blobStream_->Read(buffer, count); }

qint64 TIBDSBlobStream::Seek(qint64 offset, TSeekOrigin origin) { return blobStream_->Seek(offset, origin); }

qint64 TIBDSBlobStream::Write(const void* buffer, qint64 count) {
  auto* dataSet = static_cast<TIBCustomDataSet*>(field_->DataSet());
  // Writing outside edit or insert state raises before anything is flagged or written.
  if (dataSet->State() != dsEdit && dataSet->State() != dsInsert) IBError(ibceNotEditing, dataSet);
  dataSet->RecordModified(true);
  field_->SetModified(true);
  const qint64 written = blobStream_->Write(buffer, count);
  // The change event follows the write, so listeners see the new content.
  dataSet->DataEvent(deFieldChange, field_);
  return written;
}

// ---------------------------------------------------------------------------------------------
// Master link

TDataSet* TIBDataLink::GetDetailDataSet() { return dataSet_; }

void TIBDataLink::ActiveChanged() {
  // Only an active detail reopens; an inactive one stays closed when the master activates.
  if (dataSet_->Active()) dataSet_->ReopenForMaster();
}

void TIBDataLink::CheckBrowseMode() {
  if (dataSet_->Active()) dataSet_->CheckBrowseMode();
}

void TIBDataLink::RecordChanged(TField* field) {
  // A null field means the master's whole record changed; a change to a single field leaves the
  // detail as it is.
  if (!field && dataSet_->Active()) dataSet_->ReopenForMaster();
}

// ---------------------------------------------------------------------------------------------
// Database keys

QString DBKeyToHex(const std::uint8_t (&key)[8]) {
  const QString text = QByteArray(reinterpret_cast<const char*>(key), 8).toHex().toUpper();
  return text == QLatin1String("0000000000000000") ? QString() : text;
}

}  // namespace ov
