// The component model: owner and owned components, Name rules, Tag, loading/designing/destroying
// state and removal notification. ComponentCore is not a QObject, so that QObject-based
// components (TComponent) and Qt widgets (through ComponentHost<W>) can both carry it.
#pragma once

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

namespace ov {

class ComponentCore;

// Event of the form "Sender": the object whose event fired.
using TNotifyEvent = std::function<void(QObject* sender)>;

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
  csLoading = 0x01,
  csReading = 0x02,
  csWriting = 0x04,
  csDestroying = 0x08,
  csDesigning = 0x10,
  csUpdating = 0x20,
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)

class ComponentCore {
 public:
  // The owner (may be null) takes the component into its list, after the ones already there.
  explicit ComponentCore(ComponentCore* owner = nullptr);
  ComponentCore(const ComponentCore&) = delete;
  ComponentCore& operator=(const ComponentCore&) = delete;
  // Runs BeforeDestruction (when the carrying class has not run it already).
  virtual ~ComponentCore();
  // Marks destroying, tells the free-notification peers (opRemove), frees the owned
  // components last created first and leaves the owner's list (the owner and its other
  // components get Notification(this, opRemove)). Runs once; TComponent and ComponentHost run
  // it in their destructors, while the object is still whole; a leaf class whose owned
  // components call back into it runs it first in its own destructor.
  void BeforeDestruction();

  // Name: empty or a valid identifier, unique (ASCII case-insensitive) among the owner's
  // components. Raises EComponentError "Component name \"<n>\" is not a valid identifier" or
  // "A component named <n> already exists". Also sets the QObject's objectName.
  const QString& Name() const { return name_; }
  void SetName(const QString& name);
  // A free name among the owner's components: base itself when free, else base_1, base_2 ...
  QString UniqueName(const QString& base) const;

  ComponentCore* Owner() const { return owner_; }
  // Moves the component to another owner (or none); the name must be free there.
  void SetOwner(ComponentCore* owner);
  int ComponentCount() const { return int(components_.size()); }
  ComponentCore* Components(int index) const;  // creation order
  int ComponentIndex() const;                  // index in the owner's list; -1 without owner
  // Owned component of that name (ASCII case-insensitive); null when absent or name empty.
  ComponentCore* FindComponent(const QString& name) const;
  // Frees every owned component, last created first.
  void DestroyComponents();

  // Tag: a free integer; TagObject: a free object reference that clears itself when the
  // object is destroyed.
  qint64 Tag() const { return tag_; }
  void SetTag(qint64 tag) { tag_ = tag; }
  QObject* TagObject() const { return tagObject_.data(); }
  void SetTagObject(QObject* object) { tagObject_ = object; }

  TComponentState ComponentState() const { return state_; }
  bool IsLoading() const { return state_.testFlag(csLoading); }
  bool IsDesigning() const { return state_.testFlag(csDesigning); }
  bool IsDestroying() const { return state_.testFlag(csDestroying); }
  // Loading: while properties are restored; Loaded() runs when it ends (for the owned
  // components too). A component that joins a loading owner starts loading as well.
  void BeginLoading();
  void EndLoading();
  // Designing applies to the owned components as well.
  void SetDesigning(bool designing);
  // Sets csDestroying on this component and its owned ones.
  void Destroying();

  // Removal notification: a component that keeps a reference to another asks to be told of
  // its end with FreeNotification; Notification(target, opRemove) then reaches it before the
  // target is gone. Owned components and the owner are told as well (opInsert when a component
  // joins its owner: it is still under construction then, so compare pointers only) when they
  // asked with HearOwnedNotifications. Overrides clear their references and call the base.
  void FreeNotification(ComponentCore* peer);
  void RemoveFreeNotification(ComponentCore* peer);
  virtual void Notification(ComponentCore* component, TOperation operation);

  // The QObject that carries this core (null for a bare core).
  virtual QObject* Object() { return nullptr; }
  const QObject* Object() const { return const_cast<ComponentCore*>(this)->Object(); }
  // The class name without namespace ("TIBDatabase"); "ComponentCore" for a bare core.
  QString ClassName() const;

 protected:
  virtual void Loaded();
  // A class whose Notification cares for the other components of its owner calls this in its
  // constructor: only such components hear of those that join or leave the owner, so making
  // many components costs each one a constant, not the number made before it.
  void HearOwnedNotifications();

 private:
  void Insert(ComponentCore* component);
  void Remove(ComponentCore* component);
  void CheckName(const QString& name, const ComponentCore* owner) const;
  void NotifyOwned(ComponentCore* component, TOperation operation);
  void SetStateFlag(TComponentStateFlag flag, bool on);

  QString name_;
  ComponentCore* owner_ = nullptr;
  std::vector<ComponentCore*> components_;
  std::vector<ComponentCore*> hearers_;        // the owned components that hear of the others
  QHash<QString, ComponentCore*> namesUpper_;  // the named owned components, by upper-case name
  bool hearsOwned_ = false;
  std::vector<ComponentCore*> freeNotifies_;
  qint64 tag_ = 0;
  QPointer<QObject> tagObject_;
  TComponentState state_;
};

// The published Name and Tag of a class that carries the core (inside the class, after Q_OBJECT).
#define OV_COMPONENT_PROPERTIES                    \
  Q_PROPERTY(QString Name READ Name WRITE SetName) \
  Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)

// Non-visual component: a QObject carrying the component core. Its Qt parent stays null;
// ownership is the core's owner.
class TComponent : public QObject, public ComponentCore {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TComponent(ComponentCore* owner = nullptr);
  ~TComponent() override;

  using ComponentCore::Object;
  QObject* Object() override { return this; }
};

// Template layer for Qt widgets (or other QObjects) that carry the core: W is the Qt base,
// constructed with its own arguments (the Qt parent, the visual one); the owner is separate.
// Leaf classes add Q_OBJECT, OV_COMPONENT_PROPERTIES and their own Q_PROPERTYs (moc cannot
// read templates).
template <typename W>
class ComponentHost : public W, public ComponentCore {
 public:
  template <typename... Args>
  explicit ComponentHost(ComponentCore* owner, Args&&... args) : W(std::forward<Args>(args)...), ComponentCore(owner) {}
  ~ComponentHost() override { BeforeDestruction(); }
  using ComponentCore::Object;
  QObject* Object() override { return this; }
};

// The core carried by a QObject (null when it carries none).
ComponentCore* CoreOf(QObject* object);
// The QObject of a core (null for a bare core).
QObject* ObjectOf(ComponentCore* core);

}  // namespace ov

Q_DECLARE_OPERATORS_FOR_FLAGS(ov::TComponentState)
