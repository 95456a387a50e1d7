#include "platform/datamodule.h"

#include "platform/apphooks.h"

#include <vector>

namespace ov {

void PhasedFactory::RunPhases(ComponentCore& core, PhasedConstruction& phases) {
  core.BeginLoading();
  phases.CreateComponents();
  std::vector<ComponentCore*> designed;
  for (int i = 0; i < core.ComponentCount(); ++i) designed.push_back(core.Components(i));
  // The designed components first, in order, then the root (whose EndLoading finds them done).
  for (ComponentCore* c : designed) c->EndLoading();
  core.EndLoading();
  phases.AfterConstruction();
  phases.FinishConstruction();
}

TDataModule::TDataModule(ComponentCore* owner) : TComponent(owner) {}

TDataModule::~TDataModule() {
  if (OnDestroy) GuardedCall([this] { OnDestroy(this); });
  BeforeDestruction();
}

void TDataModule::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

}  // namespace ov
