// Scope guards with one policy. The normal end of the scope is an explicit call, which may raise;
// the destructor covers only the failure path (an exception leaves the scope before that call): it
// undoes quietly, logs what fails there and never throws.
#pragma once

#include <QPointer>
#include <QString>

#include <functional>

#include "platform/dataset.h"

namespace ov {

// Logs a failure met while a guard undid its scope.
void LogGuardFailure(const char* what) noexcept;

class TScopeGuard {
 public:
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

 protected:
  TScopeGuard() = default;
  ~TScopeGuard() = default;
  bool Done() const { return done_; }
  void MarkDone() { done_ = true; }
  // The normal end, once: marked done first, so a raising fn is not run again by the failure path.
  template <typename Fn>
  void Finish(Fn&& fn) {
    if (done_) return;
    done_ = true;
    fn();
  }
  // The failure path, unless the normal end ran: fn's failure is logged, never raised.
  template <typename Fn>
  void Undo(const char* what, Fn&& fn) noexcept {
    if (done_) return;
    done_ = true;
    try {
      fn();
    } catch (...) {
      LogGuardFailure(what);
    }
  }

 private:
  bool done_ = false;
};

// Disables a dataset's controls for a scope. Enable() ends it; the controls are enabled again
// even when the events that enabling sends raise.
class TControlsGuard : public TScopeGuard {
 public:
  explicit TControlsGuard(TDataSet* dataSet) : dataSet_(dataSet) { dataSet_->DisableControls(); }
  ~TControlsGuard() {
    Undo("enabling the controls", [this] { EnableIfAlive(); });
  }
  void Enable() {
    Finish([this] { EnableIfAlive(); });
  }

 private:
  // A dataset freed meanwhile has no controls left to enable.
  void EnableIfAlive() {
    if (dataSet_) dataSet_->EnableControls();
  }
  QPointer<TDataSet> dataSet_;
};

// Keeps a dataset's current record for a scope: Restore() goes back to it, Keep() stays where the
// scope moved to; the failure path goes back to it.
class TPositionGuard : public TScopeGuard {
 public:
  explicit TPositionGuard(TDataSet* dataSet) : dataSet_(dataSet), mark_(dataSet->GetBookmark()) {}
  ~TPositionGuard() {
    Undo("restoring the current record", [this] { GoBack(); });
  }
  void Restore() {
    Finish([this] { GoBack(); });
  }
  void Keep() {
    Finish([] {});
  }

 private:
  void GoBack() {
    if (!mark_.isEmpty() && dataSet_->BookmarkValid(mark_)) dataSet_->GotoBookmark(mark_);
  }
  TDataSet* dataSet_;
  TBookmark mark_;
};

// A walk over a dataset's records: the controls disabled and the current record kept. End() goes
// back to the record and enables the controls; the failure path does both quietly.
class TWalkGuard {
 public:
  explicit TWalkGuard(TDataSet* dataSet) : controls_(dataSet), position_(dataSet) {}
  void End() {
    position_.Restore();
    controls_.Enable();
  }

 private:
  TControlsGuard controls_;
  TPositionGuard position_;
};

// An action that ends a scope, such as a setting put back: End() runs it; the failure path runs it
// quietly.
class TEndGuard : public TScopeGuard {
 public:
  TEndGuard(const char* what, std::function<void()> fn) : what_(what), fn_(std::move(fn)) {}
  ~TEndGuard() { Undo(what_, fn_); }
  void End() { Finish(fn_); }

 private:
  const char* what_;
  std::function<void()> fn_;
};

// A transaction for a scope: started here unless it is active already, and then only ended here.
// Commit() ends it; the failure path (also a commit that failed) rolls it back.
template <typename Transaction>
class TTransactionGuard : public TScopeGuard {
 public:
  explicit TTransactionGuard(Transaction* transaction) : transaction_(transaction), started_(!transaction->Active()) {
    if (started_) transaction_->StartTransaction();
  }
  ~TTransactionGuard() {
    Undo("rolling back a transaction", [this] {
      if (started_ && transaction_->Active()) transaction_->Rollback();
    });
  }
  void Commit() {
    if (Done()) return;
    if (started_ && transaction_->Active()) transaction_->Commit();
    MarkDone();
  }

 private:
  Transaction* transaction_;
  bool started_;
};

}  // namespace ov
