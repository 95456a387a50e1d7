// The dataset base: states, the window of record buffers, navigation, editing, bookmarks,
// filters, locate and lookup, events and the data sources that follow the dataset.
//
// A descendant owns its records and the layout of its record buffers; the base only moves
// buffers around and asks the descendant through the record-buffer contract below:
//   AllocRecordBuffer / FreeRecordBuffer     one buffer of the descendant's layout
//   InternalInitRecord                        an empty record into a buffer
//   GetRecord(buffer, mode, doCheck)          current / next / prior record of the cursor into
//                                             the buffer: grOK, grBOF, grEOF or grError
//   Get/SetBookmarkData, Get/SetBookmarkFlag  the bookmark stored in a buffer and its flag
//   InternalGotoBookmark, InternalSetToRecord position the cursor on a bookmark / a buffer
//   InternalFirst / InternalLast              cursor before the first / after the last record
//   InternalOpen / InternalClose, IsCursorOpen, InternalInitFieldDefs
//   InternalPost / InternalDelete / InternalCancel / InternalEdit / InternalInsert /
//   InternalAddRecord / InternalRefresh / InternalHandleException
//   GetFieldData / SetFieldData               the field's value in the record buffer the state
//                                             designates (see ActiveBuffer / CalcBuffer)
// The cursor is the descendant's own position; the base keeps its window in step with it and
// repositions it with InternalSetToRecord before it relies on it (a buffer flagged bfBOF or
// bfEOF goes through InternalFirst / InternalLast instead).
//
// What a descendant does on its side:
//   - sets BookmarkSize in its constructor;
//   - picks the buffer for field access by State(): browse, edit, insert, new-value: the
//     active buffer (none while empty in browse); calc-fields and internal-calc: CalcBuffer();
//     filter: its own filter buffer; old-value and current-value: its saved copy;
//   - keeps calculated values at CalcFieldsSize()'s area: for a calculated or lookup field,
//     one has-value byte at the field's Offset(), then DataSize() bytes; calls
//     CalculateFields(buffer) for every record GetRecord delivers;
//   - in SetFieldData runs field->Validate(buffer) for data fields, then, unless the state is
//     calc-fields, filter or new-value, DataEvent(deFieldChange, field) (which marks the record
//     modified and recomputes the calculated fields);
//   - in InternalOpen builds the definitions, calls CreateFields when DefaultFields(), then
//     BindFields(true); in InternalClose calls BindFields(false) and, with default fields,
//     DestroyFields;
//   - after InternalPost or InternalAddRecord leaves the cursor on the posted record, after
//     InternalDelete on the record that followed it (the base re-reads the window there);
//   - closes itself in its destructor.
// An inserted buffer carries the flag bfInserted and, as bookmark data, the bookmark of the
// record it was inserted before; bfBOF when the dataset was empty; Append flags it bfEOF.
#pragma once

#include "platform/component.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/fielddefs.h"
#include "platform/fields.h"
#include "platform/params.h"
#include "platform/streams.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace ov {

using TRecordBuffer = char*;
// A bookmark: the descendant's bookmark data (BookmarkSize bytes); empty for none.
using TBookmark = QByteArray;

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
enum TDataAction { daFail, daAbort, daRetry };

enum TResyncModeFlag : unsigned { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum TFilterOption : unsigned { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = unsigned;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

// Raises EDatabaseError with the message, prefixed by "<component name>: " when a component
// with a name is given.
[[noreturn]] void DatabaseError(const QString& message, const ComponentCore* component = nullptr);
// The English text of a code of the layer, with its %n markers unfilled.
QString DataErrorText(TDataError code);
// Raises the layer's own error Code, its text filled with Args and prefixed as above; the error
// names the dataset it is about: the component itself, or the dataset of a field.
[[noreturn]] void DatabaseError(TDataError code, const ComponentCore* component, const QStringList& args = {});

class TDataSet : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(bool AutoCalcFields READ AutoCalcFields WRITE SetAutoCalcFields)
  Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
  Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)

 public:
  explicit TDataSet(ComponentCore* owner = nullptr);
  // Descendants close themselves in their destructors (the base can no longer reach their
  // buffers); the base frees the fields and lets go of its data sources.
  ~TDataSet() override;

  // Opening and closing.
  bool Active() const { return state_ != dsInactive && state_ != dsOpening; }
  // While the component is loading the value is kept and applied when loading ends.
  virtual void SetActive(bool active);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }
  // A value the program gave a new record after making it (its key, taken late): the field's
  // value now counts as one the record was made with, so typing back to it leaves nothing changed.
  void KeepInsertValue(const TField* field);
  // A new record added at the end (Append), not inserted before another.
  bool AppendingRecord() const;
  bool DefaultFields() const { return defaultFields_; }

  // Fields and definitions.
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const QString& name) const { return fields_.FindField(name); }
  TField* FieldByName(const QString& name) const { return fields_.FieldByName(name); }
  TField* FieldByNumber(int fieldNo) const { return fields_.FieldByNumber(fieldNo); }
  // The fields named in a ";"-separated list; raises for a missing name.
  void GetFieldList(QList<TField*>& list, const QString& names) const;
  QList<TField*> GetFieldList(const QString& names) const;
  void GetFieldNames(QStringList& names) const;
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  const TFieldDefs& FieldDefs() const { return fieldDefs_; }
  // Builds the field definitions: from the open cursor, or by opening it for information only.
  virtual void InitFieldDefs();
  // The index definitions are brought up to date (datasets with indexes override).
  virtual void UpdateIndexDefs() {}
  // Value of the named fields (one value, or a list for several names).
  QVariant FieldValues(const QString& names) const;
  void SetFieldValues(const QString& names, const QVariant& values);
  // Blob fields and the calculated area of a record buffer, as bound by BindFields.
  int BlobFieldCount() const { return blobFieldCount_; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const;
  // Moves to the record with that number (descendants with record numbers override).
  virtual void SetRecNo(int value) { (void)value; }
  // Re-reads the window around the cursor; rmExact fails when the record is gone.
  void Resync(TResyncMode mode);
  void Refresh();
  // The window's record may no longer match the cursor: the next step repositions it.
  void CursorPosChanged() { currentRecord_ = -1; }
  void UpdateCursorPos();
  // The active record's buffer copied out (false when there is none).
  virtual bool GetCurrentRecord(TRecordBuffer buffer);

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  void Cancel();
  void Delete();
  // A new record with the values (in field order) added through InternalAddRecord.
  void InsertRecord(const QVariantList& values);
  void AppendRecord(const QVariantList& values);
  // Assigns the values to the fields in order; an invalid QVariant leaves its field as it is.
  void SetFields(const QVariantList& values);
  void ClearFields();
  // Posts or cancels a pending edit (posting when the record was modified).
  void CheckBrowseMode();
  // Lets the links write pending control values into the fields.
  void UpdateRecord();
  bool CanModify() const { return GetCanModify(); }
  void CheckActive() const;
  void CheckInactive() const;
  // Raises unless the dataset is open and has records.
  void CheckNotEmpty() const;
  virtual TUpdateStatus UpdateStatus() const { return usUnmodified; }

  // Bookmarks.
  TBookmark Bookmark() const { return GetBookmark(); }
  void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkAvailable() const;
  virtual bool BookmarkValid(const TBookmark& bookmark) const;
  // <0, 0, >0; a missing bookmark sorts after a present one.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
  int BookmarkSize() const { return bookmarkSize_; }

  // Filters.
  const QString& Filter() const { return filterText_; }
  void SetFilter(const QString& text) { SetFilterText(text); }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool filtered);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions options);
  virtual void SetFilterText(const QString& text);

  // Locate: the first record whose key fields match the values (one value, or a QVariantList
  // with one value per field; fewer values compare the rest with null). Lookup: the result
  // fields' values of that record, leaving the cursor where it was; null when not found.
  virtual bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
  virtual QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);
  // Whether the current values of the fields (as the state designates) match the keys under
  // Locate's options.
  static bool FieldsMatch(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options);

  // Calls visit for every record the dataset holds, its filter aside (a detail: the records of
  // its master's current record), with the record's data fields readable meanwhile (filter
  // state). The cursor does not move and no event fires; a cursor over a server fetches its
  // remaining rows first.
  virtual void ForEachRecord(const std::function<void()>& visit) = 0;

  // Controls: while disabled the data sources hear nothing; the last enable sends the state
  // change and one dataset change.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }

  // Master data source of a detail dataset (null for none).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  TDataSource* DataSource() const { return GetDataSource(); }
  // The source's dataset, or the dataset of its master source, and so on, is this dataset.
  bool IsLinkedTo(TDataSource* source) const;

  // Field values of the record buffer the state designates; buffer receives the field's
  // buffer format (fields.h); nativeFormat false asks date and time values as TDateTime.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual bool GetFieldData(TField* field, void* buffer, bool nativeFormat);
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer, bool nativeFormat);
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Character translation of string fields with Transliterate (default: unchanged copy).
  virtual int Translate(const char* src, char* dest, bool toOem);
  // Record numbers are stable (RecNo can be set without fetching).
  virtual bool IsSequenced() const { return true; }
  // Sends a notification to the data sources (and handles it here first).
  virtual void DataEvent(TDataEvent event, TDataEventInfo info = {});

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  friend class TField;
  friend class TFieldDef;
  friend class TFieldDefs;
  friend class TDataLink;
  friend class TDataSource;

  // Raises "Cannot modify a read-only dataset" for a change the dataset cannot make.
  [[noreturn]] void RefuseChange(TRefusedChange change) const;

  // The record-buffer contract.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  // InternalInitRecord, then the calculated area cleared and the flag inserted.
  virtual void InitRecord(TRecordBuffer buffer);
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() const { return 0; }
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) const = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  // Base: the required-field check only (descendants that post themselves skip it).
  virtual void InternalPost();
  virtual void InternalDelete();
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
  virtual void InternalRefresh() {}
  // Hands the current exception to the application's exception handler.
  virtual void InternalHandleException();
  virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
  // Lookup fields, then OnCalcFields (AutoCalcFields or not in an editing state).
  virtual void GetCalcFields(TRecordBuffer buffer);
  // Computes the calculated fields of a buffer in the calc-fields state; descendants call it
  // for each record they fetch.
  void CalculateFields(TRecordBuffer buffer);
  virtual bool GetCanModify() const { return true; }
  virtual TFieldClass GetFieldClass(TFieldType type) const;
  virtual int GetRecordCount() const { return -1; }
  virtual int GetRecNo() const { return -1; }

  // Opens the dataset when Active was set while loading (failures go to
  // InternalHandleException).
  void Loaded() override;

  // Hooks of the sequences (each fires its event).
  virtual void DoBeforeOpen() { Fire(BeforeOpen); }
  virtual void DoAfterOpen() { Fire(AfterOpen); }
  virtual void DoBeforeClose() { Fire(BeforeClose); }
  virtual void DoAfterClose() { Fire(AfterClose); }
  virtual void DoBeforeInsert() { Fire(BeforeInsert); }
  virtual void DoAfterInsert() { Fire(AfterInsert); }
  virtual void DoBeforeEdit() { Fire(BeforeEdit); }
  virtual void DoAfterEdit() { Fire(AfterEdit); }
  virtual void DoBeforePost() { Fire(BeforePost); }
  virtual void DoAfterPost() { Fire(AfterPost); }
  virtual void DoBeforeCancel() { Fire(BeforeCancel); }
  virtual void DoAfterCancel() { Fire(AfterCancel); }
  virtual void DoBeforeDelete() { Fire(BeforeDelete); }
  virtual void DoAfterDelete() { Fire(AfterDelete); }
  virtual void DoBeforeScroll() { Fire(BeforeScroll); }
  virtual void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoBeforeRefresh() { Fire(BeforeRefresh); }
  virtual void DoAfterRefresh() { Fire(AfterRefresh); }
  virtual void DoOnCalcFields() { Fire(OnCalcFields); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }

  // Fields.
  void CreateFields();
  void DestroyFields();
  // Gives data fields their numbers from the definitions, lays out the calculated area and
  // numbers the blob fields; unbinding clears the numbers.
  void BindFields(bool binding);
  void CheckRequiredFields();
  void SetDefaultFields(bool on) { defaultFields_ = on; }

  // Opening and closing the cursor without events: InternalOpen and the window (open), or the
  // field definitions only (infoQuery); CloseCursor frees the window, then InternalClose.
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  void SetState(TDataSetState state);
  // Temporary state for reading values from another buffer; RestoreState puts it back.
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetModified(bool modified) { modified_ = modified; }
  QVariantList DataValues() const;
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }

  // The window.
  TRecordBuffer ActiveBuffer() const;
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  // Buffer i of the window (0 .. BufferCount()).
  TRecordBuffer Buffers(int index) const { return buffers_.at(index); }
  int BufferCount() const { return bufferCount_; }
  int WindowRecordCount() const { return recordCount_; }
  int ActiveRecord() const { return activeRecord_; }
  void SetActiveRecord(int index);
  void ClearBuffers();
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();

  // One value per field: a QVariantList as given, or the single value followed by nulls.
  static QVariantList KeyValueList(const QVariant& keyValues, int count);
  // The result fields' values: one value, a list for several, null for none.
  QVariant ResultValues(const QString& resultFields) const;
  void Fire(const TDataSetNotifyEvent& event) {
    if (event) event(this);
  }

 private:
  bool EventsSuppressed() const { return disableCount_ > 0 || tempStateCount_ > 0; }
  void SetBufListSize(int count);
  void UpdateBufferCount();
  void ActivateBuffers();
  void SetCurrentRecord(int index);
  // MoveBy's steps: up to count records forward or back; answer the records passed, set eof_
  // or bof_ at the end and add the window's scroll to scroll.
  int StepForward(int count, int& scroll);
  int StepBack(int count, int& scroll);
  void MoveBuffer(int curIndex, int newIndex);
  void AddRecord(const QVariantList& values, bool append);
  void RecoverWindow();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify(TRefusedChange change) const;
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
  void DoInternalOpen();
  void OpenDataSet();
  void CloseDataSet();
  bool InternalLocate(const QList<TField*>& fields, const QVariantList& keys, TLocateOptions options);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void UpdateCalcFields();
  void ComputeLookupField(TField* field);

  TDataSetState state_ = dsInactive;
  TDataSetState disableState_ = dsInactive;
  TFields fields_;
  TFieldDefs fieldDefs_;
  QList<TDataSource*> dataSources_;
  std::vector<TRecordBuffer> buffers_;  // bufferCount_ + 1 once open; the last is spare
  TRecordBuffer calcBuffer_ = nullptr;
  int bufferCount_ = 0;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;
  int bookmarkSize_ = 0;
  int blobFieldCount_ = 0;
  int calcFieldsSize_ = 0;
  int disableCount_ = 0;
  int tempStateCount_ = 0;
  TDataEvent enableEvent_ = deDataSetChange;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  // A new record's values as it was made: typed back to them, it is not modified.
  QVariantList insertValues_;
  bool defaultFields_ = false;
  bool autoCalcFields_ = true;
  bool streamedActive_ = false;
  bool internalCalcFields_ = false;
  bool filtered_ = false;
  TFilterOptions filterOptions_ = 0;
  QString filterText_;
};

}  // namespace ov
