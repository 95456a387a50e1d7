/*
 * Keeps commands with shared state that clients such as menu items follow through TActionLink.
 * TAction, TActionList and TActionLink point to each other with raw pointers, and their
 * destructors unhook both sides: a freed action removes itself from its list and nulls its links'
 * pointers, and a freed link removes itself from its action. Each state setter pushes the new
 * state to every link's Apply.
 */
#include "platform/gui/actions.h"

#include "platform/exceptions.h"

#include <algorithm>

namespace ov {

TAction::TAction(ComponentCore* owner) : TComponent(owner) {}

TAction::~TAction() {
  SetActionList(nullptr);
  // Nulling action_ makes a surviving link's destructor and Execute do nothing.
  for (TActionLink* link : links_) link->action_ = nullptr;
  BeforeDestruction();
}

void TAction::Changed() {
  // Iterates a copy, so an Apply that creates or frees links does not disturb the loop.
  for (TActionLink* link : std::vector<TActionLink*>(links_))
    if (link->client_.Apply) link->client_.Apply(*this);
}

#define OV_ACTION_SETTER(Setter, member, Type) \
  void TAction::Setter(Type value) {           \
    if (member == value) return;               \
    member = value;                            \
    Changed();                                 \
  }
OV_ACTION_SETTER(SetCaption, caption_, const QString&)
OV_ACTION_SETTER(SetHint, hint_, const QString&)
OV_ACTION_SETTER(SetShortCut, shortCut_, TShortCut)
OV_ACTION_SETTER(SetEnabled, enabled_, bool)
OV_ACTION_SETTER(SetChecked, checked_, bool)
OV_ACTION_SETTER(SetVisible, visible_, bool)
OV_ACTION_SETTER(SetImageIndex, imageIndex_, int)
#undef OV_ACTION_SETTER

void TAction::SetActionList(TActionList* list) {
  // Same list is a no-op, so an action is never entered twice.
  if (list == list_) return;
  if (list_) {
    auto& actions = list_->actions_;
    actions.erase(std::remove(actions.begin(), actions.end(), this), actions.end());
  }
  list_ = list;
  if (list_) list_->actions_.push_back(this);
}

bool TAction::Execute() {
  // A disabled action runs no handler, not even the list's.
  if (!enabled_) return false;
  bool handled = false;
  if (list_ && list_->OnExecute) list_->OnExecute(this, handled);
  if (handled) return true;
  // Without a handler of its own, Execute answers false.
  if (!OnExecute) return false;
  OnExecute(this);
  return true;
}

bool TAction::Update() {
  // Unlike Execute, Update runs on disabled actions too, so OnUpdate can enable them again.
  bool handled = false;
  if (list_ && list_->OnUpdate) list_->OnUpdate(this, handled);
  if (handled) return true;
  if (!OnUpdate) return false;
  OnUpdate(this);
  return true;
}

TActionList::TActionList(ComponentCore* owner) : TComponent(owner) {}

TActionList::~TActionList() {
  // Iterates a copy because SetActionList erases from actions_.
  for (TAction* action : std::vector<TAction*>(actions_)) action->SetActionList(nullptr);
  BeforeDestruction();
}

TAction* TActionList::Actions(int index) const {
  CheckListIndex(index, ActionCount());
  return actions_[size_t(index)];
}

void TActionList::UpdateActions() {
  // A copy lets an OnUpdate handler move actions between lists.
  for (TAction* action : std::vector<TAction*>(actions_)) action->Update();
}

TActionLink::TActionLink(TAction* action, TActionClient client) : action_(action), client_(std::move(client)) {
  // action must not be null. Apply runs at once, so the client starts out showing the action's
  // current state.
  action_->links_.push_back(this);
  if (client_.Apply) client_.Apply(*action_);
}

TActionLink::~TActionLink() {
  if (!action_) return;
  auto& links = action_->links_;
  links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

// Answers false once the action is freed.
bool TActionLink::Execute() { return action_ && action_->Execute(); }

}  // namespace ov
