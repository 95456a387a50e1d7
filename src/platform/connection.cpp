/*
 * Implements the connect and disconnect steps of TCustomConnection and its list of bound datasets.
 * While the component loads, SetConnected only stores the wanted state in streamedConnected_, and
 * Loaded applies it. Otherwise SetConnected compares the value with GetConnected and runs the
 * before event, the descendant's DoConnect or DoDisconnect, and then the after event.
 * RegisterDataSet ignores duplicates.
 */
#include "platform/connection.h"

#include "platform/exceptions.h"

#include <algorithm>

namespace ov {

TCustomConnection::TCustomConnection(ComponentCore* owner) : TComponent(owner) {}

TCustomConnection::~TCustomConnection() = default;

bool TCustomConnection::Connected() const { return IsLoading() ? streamedConnected_ : GetConnected(); }

void TCustomConnection::SetConnected(bool value) {
  if (IsLoading()) {
    streamedConnected_ = value;
    return;
  }
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    // connected_ turns true only after DoConnect returns, so an exception there leaves it false
    // and AfterConnect never runs.
    connected_ = true;
    if (AfterConnect) AfterConnect(this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(this);
    DoDisconnect();
    connected_ = false;
    if (AfterDisconnect) AfterDisconnect(this);
  }
}

void TCustomConnection::Loaded() {
  TComponent::Loaded();
  if (streamedConnected_) SetConnected(true);
}

TDataSet* TCustomConnection::DataSets(int index) const {
  CheckListIndex(index, DataSetCount());
  return dataSets_[size_t(index)];
}

void TCustomConnection::RegisterDataSet(TDataSet* dataSet) {
  if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TCustomConnection::UnregisterDataSet(TDataSet* dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), dataSet), dataSets_.end());
}

}  // namespace ov
