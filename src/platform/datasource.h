// Data sources and data links: how controls and detail datasets follow a dataset.
#pragma once

#include "platform/component.h"
#include "platform/fields.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <variant>

namespace ov {

class TDataSet;
class TDataLink;
class TDataSource;

// Notifications a dataset sends to its data sources and links.
enum TDataEvent {
  deFieldChange,   // info: the field
  deRecordChange,  // info: the field or nothing
  deDataSetChange,
  deDataSetScroll,  // info: buffer shift of the window (a distance)
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,  // info: the focus request, whose field a link clears when it took the focus
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

// What an event carries along: a field, a distance, a focus request or nothing. Asking for
// what it does not hold answers null or 0.
class TDataEventInfo {
 public:
  TDataEventInfo() = default;
  TDataEventInfo(TField* field) : value_(field) {}
  TDataEventInfo(int distance) : value_(distance) {}
  TDataEventInfo(TField** focus) : value_(focus) {}

  TField* Field() const { return Get<TField*>(nullptr); }
  int Distance() const { return Get<int>(0); }
  TField** Focus() const { return Get<TField**>(nullptr); }

 private:
  template <typename T>
  T Get(T none) const {
    const T* held = std::get_if<T>(&value_);
    return held ? *held : none;
  }

  std::variant<std::monostate, TField*, int, TField**> value_;
};

enum TDataSetState {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert || s == dsSetKey; }

using TDataChangeEvent = std::function<void(QObject* sender, TField* field)>;

class TDataSource : public TComponent {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSet* DataSet READ DataSet WRITE SetDataSet)
  Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

 public:
  explicit TDataSource(ComponentCore* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Raises "Circular datalinks are not allowed" when the dataset's master chain leads back here.
  virtual void SetDataSet(TDataSet* dataSet);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool on) { autoEdit_ = on; }
  // A disabled source shows its links an inactive dataset.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The dataset's state as the links see it (inactive while disabled or without dataset).
  TDataSetState State() const { return state_; }

  // Puts the dataset into edit state when AutoEdit and it is browsing.
  void Edit();
  // The dataset's master source, or its dataset's master source, and so on, is this source.
  bool IsLinkedTo(TDataSet* dataSet) const;
  int DataLinkCount() const { return int(links_.size()); }
  TDataLink* DataLinks(int index) const { return links_.at(index); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

  void Notification(ComponentCore* component, TOperation operation) override;

 protected:
  // The steps behind the events: a descendant's own handling runs whatever handler is assigned.
  virtual void StateChanged();
  virtual void DataChanged(TField* field);

 private:
  friend class TDataSet;
  friend class TDataLink;
  // From the dataset.
  void DataEvent(TDataEvent event, TDataEventInfo info);
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void NotifyDataLinks(TDataEvent event, TDataEventInfo info);
  void SetState(TDataSetState state);
  void UpdateState();

  TDataSet* dataSet_ = nullptr;
  QList<TDataLink*> links_;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState state_ = dsInactive;
};

// A link follows one data source. Subclasses override the notifications they need. The link
// sees a part of the dataset's record window: BufferCount records from its first record.
class TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  // When fixed, SetDataSource raises "Operation not allowed in a DBCtrlGrid".
  bool DataSourceFixed() const { return dataSourceFixed_; }
  void SetDataSourceFixed(bool fixed) { dataSourceFixed_ = fixed; }
  TDataSet* DataSet() const;
  // The source has an active dataset.
  bool Active() const { return active_; }
  // The link asked for editing and the dataset is editing.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);

  // Index of the dataset's active record in the link's part of the window; setting it points
  // the dataset's active record there without events (to read a row, then put it back).
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // Records the link wants to see at once (a grid: its visible rows).
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  // Records in the link's part of the window.
  int RecordCount() const;
  bool Bof() const;
  bool Eof() const;

  // Puts the dataset into edit state through the source (AutoEdit); answers Editing().
  bool Edit();
  // Asks the link to write a pending control value to its field (UpdateData).
  void UpdateRecord();
  // The detail dataset behind the link (a master link's dataset); null for others.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance);
  virtual void FocusControl(TField** field) { (void)field; }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  int FirstRecord() const { return firstRecord_; }

 private:
  void DataEvent(TDataEvent event, TDataEventInfo info);
  void UpdateState();
  void SetActive(bool active);
  void SetEditing(bool editing);
  void UpdateRange(int scroll);

  TDataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  bool dataSourceFixed_ = false;
};

// A link that exposes the dataset it serves as a detail.
class TDetailDataLink : public TDataLink {};

// The master side of a master-detail relation: follows the master's source and tells the
// detail dataset when the master's key fields change (OnMasterChange) or the master goes away
// (OnMasterDisable).
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail);
  ~TMasterDataLink() override;

  TDataSet* GetDetailDataSet() override { return detail_; }
  // Master field names, ";"-separated.
  const QString& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const QString& names);
  // The master's fields named by FieldNames (while active).
  const QList<TField*>& Fields() const { return fields_; }

  std::function<void(TMasterDataLink* sender)> OnMasterChange;
  std::function<void(TMasterDataLink* sender)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  QString fieldNames_;
  QList<TField*> fields_;
};

// The link of a data control bound to one field.
class TFieldDataLink : public TDataLink {
 public:
  TFieldDataLink() = default;

  // The control the link serves (for focus requests).
  QObject* Control() const { return control_; }
  void SetControl(QObject* control) { control_ = control; }
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  TField* Field() const { return field_; }
  // The field can be written through the link: active, field present, not read-only, the
  // dataset modifiable.
  bool CanModify() const;
  // The control changed the value: the dataset goes to edit state; answers whether it is.
  bool Edit();
  // The control holds a value not yet written to the field.
  bool IsModified() const { return modified_; }
  void Modified() { modified_ = true; }
  // Drops the control's pending value and shows the field again (OnDataChange).
  void Reset();

  TNotifyEvent OnDataChange;
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;
  TNotifyEvent OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField** field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  void SetField(TField* field);

  QObject* control_ = nullptr;
  QString fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};

}  // namespace ov

// TDataSet must be complete where the DataSet property is registered.
#include "platform/dataset.h"
