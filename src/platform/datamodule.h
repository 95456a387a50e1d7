// Designed components (data modules and forms) and the phased construction that makes them:
// members, designed components in the loading state, Loaded, AfterConstruction.
#pragma once

#include <QPointer>

#include "platform/classregistry.h"
#include "platform/component.h"

#include <memory>
#include <utility>

namespace ov {

// The phases a designed component goes through; CreateDesigned runs them.
class PhasedConstruction {
 public:
  virtual ~PhasedConstruction() = default;

 protected:
  // The design: components, their properties and handlers. Runs in the loading state; each
  // class level calls its base first.
  virtual void CreateComponents() {}
  // After Loaded: runs OnCreate and what the bases add.
  virtual void AfterConstruction() {}
  // Last phase (a form shows itself here when its design says Visible).
  virtual void FinishConstruction() {}
  // The first step of freeing, while every level of the class still exists: work that can run
  // the handlers a derived level installed (closing datasets, ending transactions) goes here,
  // never in a destructor. Each class level calls its base.
  virtual void BeforeDestroy() {}

 private:
  friend struct PhasedFactory;
  template <typename T>
  friend class Designed;
};

// What the factory makes of T: its freeing starts with BeforeDestroy, before T's destructor.
template <typename T>
class Designed final : public T {
 public:
  using T::T;
  ~Designed() override { static_cast<PhasedConstruction&>(*this).BeforeDestroy(); }
};

struct PhasedFactory {
  // Runs the phases on a component made with new: loading, CreateComponents, Loaded on the
  // components that exist then (in order) and then on the root, AfterConstruction,
  // FinishConstruction. An exception in any phase frees the component and reaches the caller.
  template <typename T>
  static T* Run(std::unique_ptr<T> made) {
    RunPhases(*made, *made);
    return made.release();
  }
  // new T(args...) made through the phases.
  template <typename T, typename... Args>
  static T* Make(Args&&... args) {
    return Run<T>(std::make_unique<Designed<T>>(std::forward<Args>(args)...));
  }

 private:
  static void RunPhases(ComponentCore& core, PhasedConstruction& phases);
};

// The only way to make a designed component: new T(owner) and the phases.
template <typename T>
T* CreateDesigned(ComponentCore* owner) {
  return PhasedFactory::Make<T>(owner);
}

// A designed component made for one scope, most often a modal dialog: freed when the scope ends,
// unless its owner freed it first.
template <typename T>
class TScopedDesigned {
 public:
  explicit TScopedDesigned(ComponentCore* owner) : made_(CreateDesigned<T>(owner)) {}
  ~TScopedDesigned() { delete made_.data(); }
  TScopedDesigned(const TScopedDesigned&) = delete;
  TScopedDesigned& operator=(const TScopedDesigned&) = delete;

  T* get() const { return made_.data(); }
  T* operator->() const { return made_.data(); }
  T& operator*() const { return *made_; }

 private:
  QPointer<T> made_;
};

// Registers a designed class so that CreateComponent(name, owner) makes it through the phases.
template <typename T>
void RegisterDesignedClass() {
  RegisterClass(ClassNameOf(&T::staticMetaObject), &T::staticMetaObject,
                [](ComponentCore* owner) -> QObject* { return CreateDesigned<T>(owner); });
}

// A container of non-visual components (connections, datasets, data sources).
class TDataModule : public TComponent, public PhasedConstruction {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TDataModule(ComponentCore* owner = nullptr);
  // Runs OnDestroy (guarded) before the owned components are freed.
  ~TDataModule() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  void AfterConstruction() override;
};

}  // namespace ov
