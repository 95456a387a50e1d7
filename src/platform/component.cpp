/*
 * Implements the owner tree of components. Each ComponentCore keeps its owned components in
 * insertion order, an index of their upper-cased names, the owned components that asked to hear of
 * joins and leaves, and the peers to tell when it ends. Insert and Remove keep these lists and the
 * child's owner_ in step and raise Notification calls around each change. Destruction marks the
 * subtree as destroying, tells the peers, deletes the owned components newest first and then
 * leaves the owner. The loading, designing and destroying states spread down the tree, and
 * TComponent pairs a parentless QObject with a ComponentCore.
 */
#include "platform/component.h"

#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <algorithm>

namespace ov {

namespace {

// The key of a name among its owner's components: names compare ASCII case-insensitively.
QString NameKey(const QString& name) {
  QString key = name;
  for (QChar& c : key)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return key;
}

}  // namespace

ComponentCore::ComponentCore(ComponentCore* owner) {
  // The owner's notifications run here, before the derived constructors of the new component have
  // run.
  if (owner) owner->Insert(this);
}

ComponentCore::~ComponentCore() { BeforeDestruction(); }

void ComponentCore::BeforeDestruction() {
  // The whole subtree is flagged first, so peers and owned components already see it as destroying
  // during the notifications below.
  Destroying();
  // Peers first learn that this component goes away, while it is still in its owner's list.
  while (!freeNotifies_.empty()) {
    // Popping before the call means the peer's mirrored RemoveFreeNotification no longer finds the
    // peer here, so the recursion stops.
    ComponentCore* peer = freeNotifies_.back();
    freeNotifies_.pop_back();
    peer->RemoveFreeNotification(this);
    peer->Notification(this, opRemove);
  }
  DestroyComponents();
  if (owner_) owner_->Remove(this);
}

// ---- names ----------------------------------------------------------------------------------

void ComponentCore::CheckName(const QString& name, const ComponentCore* owner) const {
  // An empty name is always allowed and is never indexed.
  if (name.isEmpty()) return;
  if (!IsValidIdent(name))
    throw EComponentError(QStringLiteral("Component name \"%1\" is not a valid identifier").arg(name));
  if (!owner) return;
  const ComponentCore* other = owner->FindComponent(name);
  // other != this allows a change of case only: renaming "Btn" to "BTN" finds itself and passes.
  if (other && other != this) throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
}

void ComponentCore::SetName(const QString& name) {
  if (name == name_) return;
  // The check comes before any change, so a throw leaves the old name and the index as they were.
  CheckName(name, owner_);
  if (owner_) {
    if (!name_.isEmpty()) owner_->namesUpper_.remove(NameKey(name_));
    if (!name.isEmpty()) owner_->namesUpper_.insert(NameKey(name), this);
  }
  name_ = name;
  if (QObject* object = Object()) object->setObjectName(name);
}

QString ComponentCore::UniqueName(const QString& base) const {
  if (!FindComponent(base)) return base;
  // "Edit" taken gives "Edit_1", then "Edit_2", and so on; the search is case-insensitive and has
  // no upper bound.
  for (int i = 1;; ++i) {
    const QString candidate = base + QLatin1Char('_') + QString::number(i);
    if (!FindComponent(candidate)) return candidate;
  }
}

// ---- ownership ------------------------------------------------------------------------------

void ComponentCore::Insert(ComponentCore* component) {
  components_.push_back(component);
  component->owner_ = this;
  // Insert does not check names, and an equal key overwrites the entry; SetOwner runs CheckName
  // before it gets here.
  if (!component->name_.isEmpty()) namesUpper_.insert(NameKey(component->name_), component);
  if (component->hearsOwned_) hearers_.push_back(component);
  // A component made while its owner loads (a designed component) loads with it.
  if (IsLoading()) component->BeginLoading();
  // Notification follows the list updates, so receivers find the new component in its owner.
  NotifyOwned(component, opInsert);
}

void ComponentCore::Remove(ComponentCore* component) {
  // Receivers are told before the lists change, while the component is still listed.
  NotifyOwned(component, opRemove);
  // Components mostly leave last made first: looked for from the end.
  if (const auto it = std::find(components_.rbegin(), components_.rend(), component); it != components_.rend())
    components_.erase(std::next(it).base());
  if (component->hearsOwned_) hearers_.erase(std::remove(hearers_.begin(), hearers_.end(), component), hearers_.end());
  if (!component->name_.isEmpty()) {
    const auto named = namesUpper_.constFind(NameKey(component->name_));
    // The name entry is erased only when it still maps to this component, so another component
    // with the same key keeps its entry.
    if (named != namesUpper_.cend() && named.value() == component) namesUpper_.erase(named);
  }
  component->owner_ = nullptr;
}

// The owner and its other components that asked to hear of a component that joins or leaves.
void ComponentCore::NotifyOwned(ComponentCore* component, TOperation operation) {
  Notification(component, operation);
  // The copy keeps the loop valid if a Notification changes hearers_.
  const std::vector<ComponentCore*> others = hearers_;
  for (ComponentCore* other : others)
    if (other != component) other->Notification(component, operation);
}

void ComponentCore::HearOwnedNotifications() {
  if (hearsOwned_) return;
  hearsOwned_ = true;
  if (owner_) owner_->hearers_.push_back(this);
}

void ComponentCore::SetOwner(ComponentCore* owner) {
  if (owner == owner_) return;
  // The name is checked against the new owner before leaving the old one, so a clash throws with
  // the component still in place.
  CheckName(name_, owner);
  if (owner_) owner_->Remove(this);
  if (owner) owner->Insert(this);
}

ComponentCore* ComponentCore::Components(int index) const {
  CheckListIndex(index, ComponentCount());
  return components_[size_t(index)];
}

int ComponentCore::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int(it - list.begin());
}

ComponentCore* ComponentCore::FindComponent(const QString& name) const {
  return name.isEmpty() ? nullptr : namesUpper_.value(NameKey(name));
}

void ComponentCore::DestroyComponents() {
  while (!components_.empty()) {
    // Each delete runs BeforeDestruction, which removes the component from this list, so the loop
    // shrinks to empty. The QObject is deleted when there is one, so the whole object goes.
    ComponentCore* last = components_.back();
    // Leaves the list itself (through Remove) while being destroyed.
    if (QObject* object = last->Object()) {
      delete object;
    } else {
      delete last;
    }
  }
}

// ---- state ----------------------------------------------------------------------------------

void ComponentCore::SetStateFlag(TComponentStateFlag flag, bool on) { state_.setFlag(flag, on); }

void ComponentCore::BeginLoading() {
  SetStateFlag(csLoading, true);
  for (ComponentCore* c : components_) c->BeginLoading();
}

void ComponentCore::EndLoading() {
  // The early return makes a repeated EndLoading do nothing. Loaded runs on the owner before its
  // components end loading, over a copy because Loaded may change the list.
  if (!IsLoading()) return;
  SetStateFlag(csLoading, false);
  Loaded();
  const std::vector<ComponentCore*> owned = components_;
  for (ComponentCore* c : owned) c->EndLoading();
}

void ComponentCore::Loaded() {}

void ComponentCore::SetDesigning(bool designing) {
  SetStateFlag(csDesigning, designing);
  for (ComponentCore* c : components_) c->SetDesigning(designing);
}

void ComponentCore::Destroying() {
  if (IsDestroying()) return;
  SetStateFlag(csDestroying, true);
  for (ComponentCore* c : components_) c->Destroying();
}

// ---- removal notification -------------------------------------------------------------------

void ComponentCore::FreeNotification(ComponentCore* peer) {
  if (!peer || peer == this) return;
  // Duplicates are ignored. The mirrored call adds this to the peer, and its own mirrored call
  // finds the peer already listed, so the recursion stops.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), peer) == freeNotifies_.end()) {
    freeNotifies_.push_back(peer);
    peer->FreeNotification(this);  // both sides learn of the other's end
  }
}

void ComponentCore::RemoveFreeNotification(ComponentCore* peer) {
  const auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), peer);
  if (it == freeNotifies_.end()) return;
  freeNotifies_.erase(it);
  // The mirrored call finds this already gone from the peer's side and stops.
  peer->RemoveFreeNotification(this);
}

void ComponentCore::Notification(ComponentCore*, TOperation) {}

QString ComponentCore::ClassName() const {
  const QObject* object = Object();
  return object ? ClassNameOf(object) : QStringLiteral("ComponentCore");
}

// ---- TComponent -----------------------------------------------------------------------------

TComponent::TComponent(ComponentCore* owner) : QObject(nullptr), ComponentCore(owner) {}

// This runs while the QObject base is still alive; the later call from ~ComponentCore finds the
// lists empty and owner_ cleared, so it repeats nothing.
TComponent::~TComponent() { BeforeDestruction(); }

// The cross-cast answers null for null input or for a QObject that is not a component.
ComponentCore* CoreOf(QObject* object) { return dynamic_cast<ComponentCore*>(object); }

QObject* ObjectOf(ComponentCore* core) { return core ? core->Object() : nullptr; }

}  // namespace ov
