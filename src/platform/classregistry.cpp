/*
 * Keeps one mutex-guarded registry that maps class names to meta-objects and factories and holds
 * per-class event accessors, and reads and writes Q_PROPERTY values by name. Class names pass
 * through UpperCase before lookup, so they match case-insensitively, while property and event
 * names match exactly. Class-name chains walk superClass from the object's class, add the names
 * declared in the ovAncestors class info, and stop at the first Qt class other than QObject.
 * Property writes first convert the value to the property's meta type. Events are found by walking
 * up from the object's class to the nearest class that registered the name.
 */
#include "platform/classregistry.h"

#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QHash>
#include <QMetaProperty>
#include <QMutex>

#include <cstring>
#include <map>
#include <optional>

namespace ov {

// ---- class names ----------------------------------------------------------------------------

QString ClassNameOf(const QMetaObject* meta) {
  // A null meta-object gives an empty name.
  if (!meta) return QString();
  const QString name = QString::fromLatin1(meta->className());
  // lastIndexOf keeps only the last segment: "ov::TIBDatabase" has sep 2, so mid(4) gives
  // "TIBDatabase".
  const int sep = int(name.lastIndexOf(QLatin1String("::")));
  return sep >= 0 ? name.mid(sep + 2) : name;
}

QString ClassNameOf(const QObject* object) { return object ? ClassNameOf(object->metaObject()) : QString(); }

namespace {

// Qt's own classes: no namespace and a "Q" prefix (ours live in namespace ov).
bool IsQtClass(const QMetaObject* meta) {
  const char* name = meta->className();
  // "QWidget" counts as Qt's, while "ov::QThing" does not because it contains "::", and a name
  // without the leading Q does not either.
  return name[0] == 'Q' && !std::strstr(name, "::");
}

// The "ovAncestors" class info that the class itself declares (not an ancestor's).
QStringList DeclaredAncestors(const QMetaObject* meta) {
  // Starting at classInfoOffset skips inherited class info, so an ancestor's ovAncestors list is
  // not repeated for each descendant. SkipEmptyParts turns "A;;B;" into two names.
  for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i) {
    const QMetaClassInfo info = meta->classInfo(i);
    if (std::strcmp(info.name(), "ovAncestors") == 0)
      return QString::fromLatin1(info.value()).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  }
  return {};
}

}  // namespace

QStringList ClassNameChain(const QMetaObject* meta) {
  QStringList chain;
  for (; meta; meta = meta->superClass()) {
    // Qt's classes end the chain; a plain component keeps its QObject.
    if (IsQtClass(meta) && meta != &QObject::staticMetaObject) break;
    chain << ClassNameOf(meta);
    // Declared names already in the chain are skipped; the check is applied only to declared
    // names, not to the real class names.
    for (const QString& name : DeclaredAncestors(meta))
      if (!chain.contains(name)) chain << name;
  }
  return chain;
}

QStringList ClassNameChain(const QObject* object) {
  return object ? ClassNameChain(object->metaObject()) : QStringList();
}

bool InheritsFrom(const QObject* object, const QString& className) {
  // QStringList::contains compares case-sensitively by default, so "tcomponent" does not match
  // "TComponent".
  return ClassNameChain(object).contains(className);
}

// ---- class registry -------------------------------------------------------------------------

namespace {

struct ClassEntry {
  const QMetaObject* meta;
  TComponentFactory factory;
};

struct Registry {
  QMutex mutex;
  QHash<QString, ClassEntry> classes;  // key: ASCII upper-case name
  // Keyed by meta-object pointer, with one name table per registering class.
  std::map<const QMetaObject*, QHash<QString, EventAccess>> events;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The entry of className; null when none. Under the registry's lock.
const ClassEntry* FindEntry(const Registry& r, const QString& className) {
  const auto it = r.classes.constFind(UpperCase(className));
  // The returned pointer points into the hash and stays valid only while the lock is held and
  // nothing is inserted or removed.
  return it == r.classes.cend() ? nullptr : &*it;
}

}  // namespace

void RegisterClass(const QString& className, const QMetaObject* meta, TComponentFactory factory) {
  Registry& r = TheRegistry();
  QMutexLocker lock(&r.mutex);
  // QHash::insert replaces an entry with the same key, so "TFoo" registered after "tfoo"
  // overwrites it.
  r.classes.insert(UpperCase(className), ClassEntry{meta, std::move(factory)});
}

void UnregisterClass(const QString& className) {
  Registry& r = TheRegistry();
  QMutexLocker lock(&r.mutex);
  r.classes.remove(UpperCase(className));
}

const QMetaObject* GetClass(const QString& className) {
  Registry& r = TheRegistry();
  QMutexLocker lock(&r.mutex);
  const ClassEntry* entry = FindEntry(r, className);
  return entry ? entry->meta : nullptr;
}

namespace {

[[noreturn]] void ClassNotFound(const QString& className) {
  throw EClassNotFound(QStringLiteral("Class \"%1\" not found").arg(className));
}

}  // namespace

const QMetaObject* FindClass(const QString& className) {
  // GetClass takes and releases the lock itself; the exception is raised after the lock is
  // released.
  const QMetaObject* meta = GetClass(className);
  if (!meta) ClassNotFound(className);
  return meta;
}

QObject* CreateComponent(const QString& className, ComponentCore* owner) {
  TComponentFactory factory;
  {
    Registry& r = TheRegistry();
    QMutexLocker lock(&r.mutex);
    const ClassEntry* entry = FindEntry(r, className);
    if (!entry) ClassNotFound(className);
    // The factory is copied under the lock and called after the lock is released. A constructor
    // that registers or looks up classes therefore does not block on this non-recursive QMutex,
    // and an unregistration in the meantime cannot invalidate the copy.
    factory = entry->factory;
  }
  return factory(owner);
}

// ---- properties -----------------------------------------------------------------------------

namespace {

QMetaProperty FindProperty(const QObject* object, const QString& name) {
  if (!object) return QMetaProperty();
  const QMetaObject* meta = object->metaObject();
  // indexOfProperty searches the class and its superclasses with an exact-case Latin-1 name.
  const int index = meta->indexOfProperty(name.toLatin1().constData());
  return index >= 0 ? meta->property(index) : QMetaProperty();
}

QMetaProperty PropertyOrRaise(const QObject* object, const QString& name) {
  const QMetaProperty property = FindProperty(object, name);
  if (!property.isValid()) throw EPropertyError(QStringLiteral("Unknown property: \"%1\"").arg(name));
  return property;
}

}  // namespace

bool IsPublishedProp(const QObject* object, const QString& name) { return FindProperty(object, name).isValid(); }

QVariant GetPropValue(const QObject* object, const QString& name) {
  const QMetaProperty property = PropertyOrRaise(object, name);
  return property.read(object);
}

void SetPropValue(QObject* object, const QString& name, const QVariant& value) {
  const QMetaProperty property = PropertyOrRaise(object, name);
  QVariant converted = value;
  // An invalid QVariant is written as it is. Another type is converted first, for example the
  // QString "12" becomes 12 for an int property, and a failed conversion raises.
  if (value.isValid() && value.metaType() != property.metaType() && !converted.convert(property.metaType()))
    throw EPropertyError(QStringLiteral("Invalid property value"));
  // write answers false, for example, on a read-only property, and that also raises.
  if (!property.write(object, converted)) throw EPropertyError(QStringLiteral("Invalid property value"));
}

bool SetPropIfPublished(QObject* object, const QString& name, const QVariant& value) {
  // The check first makes an unknown name answer false instead of raising; a value that does not
  // fit still raises.
  if (!IsPublishedProp(object, name)) return false;
  SetPropValue(object, name, value);
  return true;
}

// ---- events ---------------------------------------------------------------------------------

void RegisterEvent(const QMetaObject* meta, const QString& name, EventAccess access) {
  Registry& r = TheRegistry();
  QMutexLocker lock(&r.mutex);
  // operator[] creates the class's name table on its first registration, and insert replaces an
  // event of the same name.
  r.events[meta].insert(name, std::move(access));
}

namespace {

// The nearest class of the object (itself first) that registered the event.
std::optional<EventAccess> FindEvent(const QObject* object, const QString& name) {
  if (!object) return std::nullopt;
  Registry& r = TheRegistry();
  QMutexLocker lock(&r.mutex);
  // The walk starts at the object's own class, so a descendant's registration overrides an
  // ancestor's under the same name.
  for (const QMetaObject* meta = object->metaObject(); meta; meta = meta->superClass()) {
    const auto it = r.events.find(meta);
    if (it == r.events.end()) continue;
    const auto entry = it->second.constFind(name);
    // The EventAccess is returned by copy, so it stays usable after the lock is released.
    if (entry != it->second.cend()) return entry.value();
  }
  return std::nullopt;
}

EventAccess EventOrRaise(const QObject* object, const QString& name) {
  std::optional<EventAccess> access = FindEvent(object, name);
  if (!access) throw EPropertyError(QStringLiteral("Unknown event: \"%1\"").arg(name));
  return *access;
}

}  // namespace

bool IsPublishedEvent(const QObject* object, const QString& name) { return FindEvent(object, name).has_value(); }

std::any GetEvent(QObject* object, const QString& name) { return EventOrRaise(object, name).get(object); }

void SetEvent(QObject* object, const QString& name, const std::any& handler) {
  const EventAccess access = EventOrRaise(object, name);
  // The type_info must match exactly: a std::any holding a lambda or another std::function
  // signature is rejected, not converted.
  if (handler.type() != *access.type)
    throw EPropertyError(QStringLiteral("Invalid event handler type for \"%1\"").arg(name));
  access.set(object, handler);
}

TNotifyEvent GetNotifyEvent(QObject* object, const QString& name) {
  const std::any value = GetEvent(object, name);
  // The pointer form of any_cast answers null instead of throwing bad_any_cast, so a mismatch
  // raises EPropertyError.
  const TNotifyEvent* handler = std::any_cast<TNotifyEvent>(&value);
  if (!handler) throw EPropertyError(QStringLiteral("Invalid event handler type for \"%1\"").arg(name));
  return *handler;
}

void SetNotifyEvent(QObject* object, const QString& name, const TNotifyEvent& handler) {
  SetEvent(object, name, std::any(handler));
}

}  // namespace ov
