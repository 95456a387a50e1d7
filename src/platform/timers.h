// Timer component: OnTimer every Interval milliseconds while Enabled.
#pragma once

#include "platform/component.h"

class QTimer;

namespace ov {

class TTimer : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(int Interval READ Interval WRITE SetInterval)

 public:
  explicit TTimer(ComponentCore* owner = nullptr);
  ~TTimer() override;

  // Switching it off and on, or a new interval while enabled, restarts the count; enabling a
  // running timer leaves it running.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }  // milliseconds; 0 stops it
  void SetInterval(int interval);

  // Runs the handler as the timeout would, only while enabled (for tests).
  void FireNow();

  TNotifyEvent OnTimer;

 private:
  void Update();
  void Timeout();

  QTimer* timer_;
  bool enabled_ = true;
  int interval_ = 1000;
};

}  // namespace ov
