/*
 * Carries dataset notifications through data sources to data links. A TDataSource attaches to one
 * dataset and mirrors its state, showing dsInactive when it is disabled or has no active dataset.
 * It relays every other event to each registered link and to its own handlers. A TDataLink follows
 * one source, derives Active and Editing from that source's state, and keeps firstRecord_ so the
 * dataset's active record stays within its BufferCount records; subclasses react through the
 * virtual notifications. TMasterDataLink reports master key changes to a detail dataset, and
 * TFieldDataLink binds one control to one field and tracks whether the control holds an unwritten
 * value.
 */
#include "platform/datasource.h"

#include "platform/dataset.h"

#include <algorithm>

namespace ov {

// ---- TDataSource ----

TDataSource::TDataSource(ComponentCore* owner) : TComponent(owner) { HearOwnedNotifications(); }

TDataSource::~TDataSource() {
  // Destroying is marked first, so SetState skips StateChanged and DataChanged while links are
  // detached. Each SetDataSource(nullptr) removes that link from links_ through RemoveDataLink,
  // which is what ends the loop.
  Destroying();
  while (!links_.isEmpty()) links_.last()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // The cycle check runs before the current dataset is detached, so a raise leaves the old
  // attachment in place.
  if (dataSet && IsLinkedTo(dataSet)) {
    DatabaseError(TDataError::CircularLink, this);
  }
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    dataSet_->RemoveFreeNotification(this);
    // dataSet_ is cleared before UpdateState, so links pass through dsInactive between the old
    // dataset and the new one.
    dataSet_ = nullptr;
    UpdateState();
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    // FreeNotification makes the dataset's removal reach Notification, which then drops the
    // pointer.
    dataSet_->FreeNotification(this);
    dataSet_->AddDataSource(this);
    UpdateState();
  }
}

void TDataSource::Notification(ComponentCore* component, TOperation operation) {
  if (operation == opRemove && component == dataSet_) SetDataSet(nullptr);
  TComponent::Notification(component, operation);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  UpdateState();
}

void TDataSource::Edit() {
  // Does nothing outside browse state, so a dataset that is already editing or inserting is left
  // alone.
  if (autoEdit_ && dataSet_ && state_ == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  // Walks up the master chain: the dataset's master source, then that source's dataset, and so on.
  // It answers true when this source turns up in the chain and false when the chain ends without a
  // source.
  while (dataSet) {
    TDataSource* source = dataSet->GetDataSource();
    if (!source) return false;
    if (source == this) return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::SetState(TDataSetState state) {
  if (state_ == state) return;
  const TDataSetState prior = state_;
  state_ = state;
  // Links hear deUpdateState first and recompute Active and Editing before the source's own
  // handlers run.
  NotifyDataLinks(deUpdateState, {});
  if (IsDestroying()) return;
  StateChanged();
  // Leaving dsInactive also raises DataChanged(nullptr), so handlers read the newly available
  // data.
  if (prior == dsInactive) DataChanged(nullptr);
}

void TDataSource::StateChanged() {
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataChanged(TField* field) {
  if (OnDataChange) OnDataChange(this, field);
}

void TDataSource::UpdateState() {
  // A disabled source, or one without an active dataset, reports dsInactive whatever state the
  // dataset is in.
  const bool active = enabled_ && dataSet_ && dataSet_->Active();
  SetState(active ? dataSet_->State() : dsInactive);
}

void TDataSource::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (event == deUpdateState) {
    // State events are not forwarded as received. SetState notifies the links only when the
    // mirrored state actually changes.
    UpdateState();
    return;
  }
  // While inactive, the source drops every other event, so links hear nothing.
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  if (event == deFieldChange || event == deRecordChange || event == deDataSetChange || event == deDataSetScroll ||
      event == deLayoutChange) {
    DataChanged(info.Field());
  } else if (event == deUpdateRecord && OnUpdateData) {
    OnUpdateData(this);
  }
}

void TDataSource::NotifyDataLinks(TDataEvent event, TDataEventInfo info) {
  // Iterates over a copy because a link's handler may add or remove links. The contains check
  // skips links removed during the loop.
  const QList<TDataLink*> links = links_;
  for (TDataLink* link : links) {
    if (links_.contains(link)) link->DataEvent(event, info);
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.append(link);
  // Adding or removing a link asks the dataset to update its buffer count, because the set of
  // links it serves has changed.
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.removeAll(link);
  if (dataSet_) dataSet_->UpdateBufferCount();
}

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  // DatabaseError is raised before anything is detached, so a fixed link keeps its source.
  if (dataSourceFixed_) DatabaseError(TDataError::FixedDataSource, nullptr);
  if (dataSource_) dataSource_->RemoveDataLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  UpdateState();
}

void TDataLink::UpdateState() {
  // Editing requires an active link that is not read-only and an edit, insert or set-key state.
  // The short-circuit on active_ keeps dataSource_ from being read when there is no source.
  SetActive(dataSource_ && dataSource_->State() != dsInactive);
  SetEditing(active_ && !readOnly_ && IsEditState(dataSource_->State()));
}

void TDataLink::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  // The range is set before ActiveChanged, so subclasses already see a valid firstRecord_.
  if (active) UpdateRange(0);
  ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  EditingChanged();
}

int TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  // In set-key state the link sees a single record at index 0. RecordCount answers 1 to match.
  if (!active_ || !dataSet || dataSource_->State() == dsSetKey) return 0;
  return dataSet->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* dataSet = DataSet();
  if (active_ && dataSet && dataSource_->State() != dsSetKey) {
    // Converts the link-relative row back to the dataset's window index.
    dataSet->SetActiveRecord(value + firstRecord_);
  }
}

void TDataLink::SetBufferCount(int count) {
  // Counts below 1 are raised to 1, so every link sees at least one record.
  count = std::max(count, 1);
  if (bufferCount_ == count) return;
  bufferCount_ = count;
  if (TDataSet* dataSet = DataSet()) {
    dataSet->UpdateBufferCount();
    if (active_) UpdateRange(0);
  }
}

int TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!active_ || !dataSet) return 0;
  if (dataSource_->State() == dsSetKey) return 1;
  // Records from firstRecord_ to the end of the window, capped at bufferCount_. For example, a
  // window of 10, firstRecord_ 3 and a buffer of 5 give min(7, 5) = 5. A firstRecord_ past the
  // window gives 0.
  return std::clamp(dataSet->WindowRecordCount() - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Bof() const {
  TDataSet* dataSet = DataSet();
  // Without a dataset, the link counts as both at the beginning and at the end.
  return !dataSet || dataSet->Bof();
}

bool TDataLink::Eof() const {
  TDataSet* dataSet = DataSet();
  return !dataSet || dataSet->Eof();
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // editing_ turns true only if the source's edit call led back here as a state change. The answer
  // reflects the outcome, not the request.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While updating_ is set, field and record change events raised by the control writing its own
  // value do not call RecordChanged back. The flag is cleared on every exit, including a throw.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataSetScrolled(int distance) {
  (void)distance;
  // By default a scroll is handled as a full data change.
  DataSetChanged();
}

// Keeps the dataset's active record inside the link's part of the window; scroll is the
// window's shift (negative when it moved forward).
void TDataLink::UpdateRange(int scroll) {
  TDataSet* dataSet = DataSet();
  // scroll is negative when the window moved forward. For example, firstRecord_ 0, scroll -2 and a
  // buffer of 5 give first -2 and last 2. An active record of 4 then moves first up by 2 to 0, and
  // a negative first is clamped to 0.
  if (!dataSet) return;
  const int active = dataSet->ActiveRecord();
  int first = firstRecord_ + scroll;
  const int last = first + bufferCount_ - 1;
  if (active > last) {
    first += active - last;
  } else if (active < first) {
    first = active;
  }
  firstRecord_ = std::max(0, first);
}

void TDataLink::DataEvent(TDataEvent event, TDataEventInfo info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(info.Field());
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // DataSetScrolled receives how far the link's own range moved beyond the window's shift. For
      // example, oldFirst 2, scroll -1 and a new first of 1 give 0.
      const int oldFirst = firstRecord_;
      const int scroll = info.Distance();
      // In set-key state the range is left unchanged, since the link shows only the key record.
      if (dataSource_->State() != dsSetKey) UpdateRange(scroll);
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        DataSetScrolled(firstRecord_ - (oldFirst + scroll));
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(info.Focus()); break;
    default: break;
  }
}

// ---- TMasterDataLink ----

TMasterDataLink::TMasterDataLink(TDataSet* detail) : detail_(detail) {}

TMasterDataLink::~TMasterDataLink() = default;

void TMasterDataLink::SetFieldNames(const QString& names) {
  if (fieldNames_ == names) return;
  fieldNames_ = names;
  // Rebuilding the key field list reuses ActiveChanged, which also notifies the detail.
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active() && DataSet()) {
    try {
      // The list is emptied on a throw, so fields_ never keeps a partial result.
      DataSet()->GetFieldList(fields_, fieldNames_);
    } catch (...) {
      fields_.clear();
      throw;
    }
  }
  // An inactive or dying detail is not notified, although fields_ has already been rebuilt.
  if (!detail_->Active() || detail_->IsDestroying()) return;
  // An active master whose names resolve to fields counts as a change. Otherwise the detail is
  // told that the master is disabled.
  if (Active() && !fields_.isEmpty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // Only whole-record changes (a null field) or changes to one of the key fields reach
  // OnMasterChange. Set-key state never does.
  if (DataSource()->State() != dsSetKey && detail_->Active() && !fields_.isEmpty() &&
      (!field || fields_.contains(field)) && OnMasterChange) {
    OnMasterChange(this);
  }
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const QString& name) {
  if (fieldName_ == name) return;
  fieldName_ = name;
  UpdateField();
}

void TFieldDataLink::SetField(TField* field) {
  if (field_ == field) return;
  field_ = field;
  // Switching fields updates the editing display and then reloads the control from the new field,
  // which also clears modified_.
  EditingChanged();
  RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  // The field is resolved only while active and with a non-empty name, so an inactive link always
  // holds a null field.
  if (Active() && !fieldName_.isEmpty()) field = DataSet()->FieldByName(fieldName_);
  SetField(field);
}

// Read-only links and links without a field always answer false; otherwise the field's own
// CanModify decides.
bool TFieldDataLink::CanModify() const { return !ReadOnly() && field_ && field_->CanModify(); }

bool TFieldDataLink::Edit() {
  // Editing is requested only when the field can be written, and the answer is the link's Editing
  // state either way.
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(control_);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(control_);
}

void TFieldDataLink::FocusControl(TField** field) {
  if (*field && *field == field_ && control_) {
    *field = nullptr;
    if (control_->isWidgetType()) QMetaObject::invokeMethod(control_, "setFocus");
  }
}

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::RecordChanged(TField* field) {
  // Changes to other fields are ignored, and a null field stands for the whole record.
  if (field && field != field_) return;
  if (OnDataChange) OnDataChange(control_);
  // After the control has been reloaded from the field, no value is pending.
  modified_ = false;
}

void TFieldDataLink::UpdateData() {
  // Only a pending control value is written. modified_ is cleared even when there is no field or
  // no handler.
  if (!modified_) return;
  if (field_ && OnUpdateData) OnUpdateData(control_);
  modified_ = false;
}

}  // namespace ov
