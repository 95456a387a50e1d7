// Class registry (create a class by its name), class-name chains, and properties and events
// by name over Q_PROPERTY and a small event registry.
#pragma once

#include "platform/component.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <any>
#include <functional>
#include <typeinfo>

namespace ov {

// ---- class names --------------------------------------------------------------------------

// A class name without namespace prefix ("ov::TIBDatabase" -> "TIBDatabase").
QString ClassNameOf(const QMetaObject* meta);
QString ClassNameOf(const QObject* object);
// The class's own name followed by its ancestors' names, nearest first, up to and including
// QObject ("TIBQuery", "TIBCustomDataSet", "TDataSet", "TComponent", "QObject"). A class may
// declare ancestors that have no class of their own here with
// Q_CLASSINFO("ovAncestors", "TCustomEdit;TWinControl;TControl"): they follow its name. The
// chain stops before Qt's other classes, so a control's chain names no Qt widget.
QStringList ClassNameChain(const QMetaObject* meta);
QStringList ClassNameChain(const QObject* object);
// True when the object's class or one of its ancestors has that name (exact case).
bool InheritsFrom(const QObject* object, const QString& className);

// ---- class registry -----------------------------------------------------------------------

using TComponentFactory = std::function<QObject*(ComponentCore* owner)>;

// Registers a factory under a class name (the last registration of a name wins).
void RegisterClass(const QString& className, const QMetaObject* meta, TComponentFactory factory);
// Registers T (a QObject with Q_OBJECT, constructible from an owner) under its class name.
template <typename T>
void RegisterClass() {
  RegisterClass(ClassNameOf(&T::staticMetaObject), &T::staticMetaObject,
                [](ComponentCore* owner) -> QObject* { return new T(owner); });
}
void UnregisterClass(const QString& className);
// Names are matched ASCII case-insensitively. Null when not registered.
const QMetaObject* GetClass(const QString& className);
// As GetClass, raising EClassNotFound "Class \"<name>\" not found".
const QMetaObject* FindClass(const QString& className);
// Creates an instance of a registered class with that owner; raises EClassNotFound.
QObject* CreateComponent(const QString& className, ComponentCore* owner);

// ---- properties by name -------------------------------------------------------------------

// True when the object's class declares a Q_PROPERTY of that name (exact case).
bool IsPublishedProp(const QObject* object, const QString& name);
// Raises EPropertyError "Unknown property: \"<name>\"" when not published.
QVariant GetPropValue(const QObject* object, const QString& name);
// Raises EPropertyError as above, or "Invalid property value" when the value does not fit.
void SetPropValue(QObject* object, const QString& name, const QVariant& value);
// Writes the property only when it is published; answers whether it was.
bool SetPropIfPublished(QObject* object, const QString& name, const QVariant& value);

// ---- events by name -----------------------------------------------------------------------
// An event is a public std::function member of a class; RegisterEvent<T>("OnClick", &T::OnClick)
// makes it reachable by name on T and its descendants. Values travel as std::any holding the
// member's exact std::function type.

struct EventAccess {
  const std::type_info* type;
  std::function<std::any(QObject*)> get;
  std::function<void(QObject*, const std::any&)> set;
};
void RegisterEvent(const QMetaObject* meta, const QString& name, EventAccess access);

template <typename T, typename F>
void RegisterEvent(const QString& name, F T::*member) {
  RegisterEvent(
      &T::staticMetaObject, name,
      EventAccess{&typeid(F), [member](QObject* o) -> std::any { return dynamic_cast<T&>(*o).*member; },
                  [member](QObject* o, const std::any& v) { dynamic_cast<T&>(*o).*member = std::any_cast<F>(v); }});
}

// True when the object's class or an ancestor registered the event.
bool IsPublishedEvent(const QObject* object, const QString& name);
// Raises EPropertyError "Unknown event: \"<name>\"" when not registered.
std::any GetEvent(QObject* object, const QString& name);
// Raises EPropertyError as above, or "Invalid event handler type for \"<name>\"" when the value
// does not hold the event's type.
void SetEvent(QObject* object, const QString& name, const std::any& handler);

template <typename F>
F GetEventAs(QObject* object, const QString& name) {
  return std::any_cast<F>(GetEvent(object, name));
}
// Notify events ("OnClick", "OnExit"): the common case of TNotifyEvent.
TNotifyEvent GetNotifyEvent(QObject* object, const QString& name);
void SetNotifyEvent(QObject* object, const QString& name, const TNotifyEvent& handler);

}  // namespace ov
