/*
 * Wraps a QTimer as a component that calls OnTimer through GuardedCall every Interval milliseconds
 * while Enabled; each setter calls Update only on a real change, so the count restarts only then.
 */
#include "platform/timers.h"

#include "platform/apphooks.h"
#include "platform/classregistry.h"

#include <QTimer>

namespace ov {

namespace {
// Registers the OnTimer event during static initialization, before any TTimer is made.
const bool registered = [] {
  RegisterEvent("OnTimer", &TTimer::OnTimer);
  return true;
}();
}  // namespace

TTimer::TTimer(ComponentCore* owner) : TComponent(owner), timer_(new QTimer(this)) {
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, &TTimer::Timeout);
  Update();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;  // a running timer keeps its count
  enabled_ = enabled;
  Update();
}

void TTimer::SetInterval(int interval) {
  if (interval == interval_) return;
  interval_ = interval;
  Update();
}

void TTimer::FireNow() {
  if (enabled_) Timeout();
}

// Starting an active QTimer again restarts its count.
void TTimer::Update() {
  if (enabled_ && interval_ > 0) {
    timer_->start(interval_);
  } else {
    timer_->stop();
  }
}

void TTimer::Timeout() {
  if (OnTimer) GuardedCall([this] { OnTimer(this); });
}

}  // namespace ov
