// TCustomConnection: a component with a Connected state, events around connecting and
// disconnecting, and the datasets bound to it.
#pragma once

#include "platform/component.h"

#include <vector>

namespace ov {

class TDataSet;

class TCustomConnection : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)

 public:
  explicit TCustomConnection(ComponentCore* owner = nullptr);
  ~TCustomConnection() override;

  // Connecting runs BeforeConnect, DoConnect, AfterConnect; disconnecting BeforeDisconnect,
  // DoDisconnect, AfterDisconnect. Nothing runs when the state does not change. While loading,
  // the value is kept and applied in Loaded(). An exception of DoConnect leaves the component
  // disconnected and skips AfterConnect.
  bool Connected() const;
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent BeforeDisconnect;
  TNotifyEvent AfterDisconnect;

  // Datasets bound to the connection, in the order they registered.
  int DataSetCount() const { return int(dataSets_.size()); }
  TDataSet* DataSets(int index) const;
  void RegisterDataSet(TDataSet* dataSet);    // once only
  void UnregisterDataSet(TDataSet* dataSet);  // absent: nothing

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  // Whether the connection is really open (descendants answer from their handle).
  virtual bool GetConnected() const { return connected_; }
  void Loaded() override;

 private:
  bool connected_ = false;
  bool streamedConnected_ = false;
  std::vector<TDataSet*> dataSets_;
};

}  // namespace ov
