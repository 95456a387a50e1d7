// Component model: names, ownership, removal notification, class registry, properties and
// events by name, and the connection base.
#include "platform/classregistry.h"
#include "platform/component.h"
#include "platform/connection.h"
#include "platform/exceptions.h"
#include "platform/make.h"
#include "test_core_print.h"

#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace ov {

// Records its destruction in a shared log.
class TLogged : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int Level READ Level WRITE SetLevel)

 public:
  explicit TLogged(ComponentCore* owner = nullptr) : TComponent(owner) {}
  // Appends this component's name to the shared log as it is destroyed; with no log set nothing is
  // recorded.
  ~TLogged() override {
    if (log) *log << Name();
  }
  QString Caption() const { return caption_; }
  void SetCaption(const QString& c) { caption_ = c; }
  int Level() const { return level_; }
  void SetLevel(int l) { level_ = l; }

  // Must outlive the component, since the destructor writes to it.
  QStringList* log = nullptr;
  TNotifyEvent OnClick;

 private:
  QString caption_;
  int level_ = 0;
};

// Keeps a reference to another component and clears it when that one goes.
class TLinker : public TLogged {
  Q_OBJECT

 public:
  // The sibling test below expects an insert note once this is called, i.e. the linker hears about
  // components added to its owner.
  explicit TLinker(ComponentCore* owner = nullptr) : TLogged(owner) { HearOwnedNotifications(); }
  void SetTarget(ComponentCore* target) {
    target_ = target;
    // Asks the target to report its removal to this linker, so it is told even when the two have
    // different owners or none.
    if (target) target->FreeNotification(this);
  }
  ComponentCore* Target() const { return target_; }
  std::function<void(int)> OnSeleccionOk;
  QStringList notes;

 protected:
  // Calls the base first, records the operation, then drops the reference only when the removed
  // component is the current target.
  void Notification(ComponentCore* component, TOperation operation) override {
    TLogged::Notification(component, operation);
    notes << QString::fromLatin1(operation == opInsert ? "insert" : "remove");
    if (operation == opRemove && component == target_) target_ = nullptr;
  }

 private:
  ComponentCore* target_ = nullptr;
};

// A Qt widget carrying the component core.
class TTestEdit : public ComponentHost<QLineEdit> {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Owner and Qt parent are separate: the owner controls lifetime by component rules, the parent
  // controls placement.
  explicit TTestEdit(ComponentCore* owner, QWidget* parent = nullptr) : ComponentHost<QLineEdit>(owner, parent) {}
  TNotifyEvent OnExit;
};

class TTestConnection : public TCustomConnection {
  Q_OBJECT

 public:
  using TCustomConnection::TCustomConnection;
  bool failConnect = false;
  QStringList* log = nullptr;

 protected:
  // Logs before possibly throwing, so a failed connect still leaves "connect" in the log; log must
  // be set before any connect or disconnect.
  void DoConnect() override {
    *log << "connect";
    if (failConnect) throw Exception(QStringLiteral("no server"));
  }
  void DoDisconnect() override { *log << "disconnect"; }
};

}  // namespace ov

using namespace ov;

namespace {

TEST(ComponentTest, NameRules) {
  TComponent owner;
  auto* a = Make<TLogged>(&owner, QStringLiteral("BtnAceptar"));
  EXPECT_EQ(a->objectName(), QStringLiteral("BtnAceptar"));
  auto* b = new TLogged(&owner);
  try {
    // Names are unique per owner regardless of case, so "btnaceptar" clashes with "BtnAceptar".
    b->SetName(QStringLiteral("btnaceptar"));
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("A component named btnaceptar already exists"));
  }
  try {
    b->SetName(QStringLiteral("1Btn"));
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Component name \"1Btn\" is not a valid identifier"));
  }
  // The rejected names leave b without a name.
  EXPECT_EQ(b->Name(), QString());
  b->SetName(QStringLiteral("BtnCancelar"));
  // Renaming a component to its own name in different case does not count as a clash.
  a->SetName(QStringLiteral("BTNACEPTAR"));  // renaming itself is no clash
  EXPECT_EQ(owner.FindComponent(QStringLiteral("btnAceptar")), a);
  EXPECT_EQ(owner.FindComponent(QStringLiteral("")), nullptr);
  EXPECT_EQ(owner.UniqueName(QStringLiteral("Memo")), QStringLiteral("Memo"));
  // UniqueName returns the base name if it is free, otherwise it appends _1, _2 and so on, after
  // the first free suffix.
  EXPECT_EQ(owner.UniqueName(QStringLiteral("BtnCancelar")), QStringLiteral("BtnCancelar_1"));
  Make<TLogged>(&owner, owner.UniqueName(QStringLiteral("BtnCancelar")));
  EXPECT_EQ(owner.UniqueName(QStringLiteral("BtnCancelar")), QStringLiteral("BtnCancelar_2"));
  // Two components without owner may share a name.
  TLogged free1, free2;
  free1.SetName(QStringLiteral("X"));
  EXPECT_NO_THROW(free2.SetName(QStringLiteral("X")));
}

TEST(ComponentTest, OwnerFreesLastCreatedFirst) {
  QStringList log;
  {
    // The form's own destructor body logs "Form" before its owned components are freed.
    TLogged form;
    form.log = &log;
    form.SetName(QStringLiteral("Form"));
    for (const char* n : {"First", "Second", "Third"}) {
      auto* c = Make<TLogged>(&form, QString::fromLatin1(n));
      c->log = &log;
    }
    // Inner is owned by Second, not by the form, so the form still counts three components.
    auto* child = Make<TLogged>(form.Components(1), QStringLiteral("Inner"));
    child->log = &log;
    EXPECT_EQ(form.ComponentCount(), 3);
    EXPECT_EQ(form.Components(2)->ComponentIndex(), 2);
    EXPECT_EQ(child->Owner(), form.Components(1));
    // An index past the end throws rather than returning null.
    EXPECT_THROW(form.Components(3), EListError);
  }
  // Owned components are freed last-created first, and Inner goes right after its owner Second:
  // Form, Third, Second, Inner, First.
  EXPECT_EQ(log, (QStringList{"Form", "Third", "Second", "Inner", "First"}));
}

// The owner finds a component by the name it has now: renamed, unnamed, moved away, freed.
TEST(ComponentTest, OwnerFindsComponentsByTheirPresentName) {
  TComponent owner;
  TComponent other;
  auto* a = Make<TLogged>(&owner, QStringLiteral("Primero"));
  auto* b = Make<TLogged>(&owner, QStringLiteral("Segundo"));
  a->SetName(QStringLiteral("Nuevo"));
  EXPECT_EQ(owner.FindComponent(QStringLiteral("primero")), nullptr);
  EXPECT_EQ(owner.FindComponent(QStringLiteral("NUEVO")), a);
  EXPECT_THROW(b->SetName(QStringLiteral("nuevo")), EComponentError);
  // An empty name takes the component out of name lookup.
  b->SetName(QString());
  EXPECT_EQ(owner.FindComponent(QStringLiteral("Segundo")), nullptr);
  a->SetOwner(&other);
  EXPECT_EQ(owner.FindComponent(QStringLiteral("Nuevo")), nullptr);
  EXPECT_EQ(other.FindComponent(QStringLiteral("nuevo")), a);
  // After a was moved to another owner, its old name is free again in the first owner.
  b->SetName(QStringLiteral("Nuevo"));  // free again in the first owner
  delete b;
  EXPECT_EQ(owner.FindComponent(QStringLiteral("Nuevo")), nullptr);
  EXPECT_EQ(owner.UniqueName(QStringLiteral("Nuevo")), QStringLiteral("Nuevo"));
}

TEST(ComponentTest, FreedComponentLeavesItsOwner) {
  TComponent owner;
  auto* a = new TLogged(&owner);
  auto* b = new TLogged(&owner);
  // Deleting a component removes it from its owner's list, so b moves to index 0.
  delete a;
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(owner.Components(0), b);
  TComponent other;
  b->SetName(QStringLiteral("B"));
  b->SetOwner(&other);
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_EQ(other.FindComponent(QStringLiteral("b")), b);
}

TEST(ComponentTest, RemovalNotificationClearsReferences) {
  TComponent form;
  auto* dataSource = new TLinker(&form);
  auto* outsider = new TLinker;  // not owned, asks for notification
  auto* dataSet = new TLogged(&form);
  // One reference comes from a sibling under the same owner and one from an unowned linker that
  // asked to be notified; deleting the target must clear both.
  dataSource->SetTarget(dataSet);
  outsider->SetTarget(dataSet);
  delete dataSet;
  EXPECT_EQ(dataSource->Target(), nullptr);
  EXPECT_EQ(outsider->Target(), nullptr);
  EXPECT_TRUE(outsider->notes.contains(QStringLiteral("remove")));
  // The peer that goes first leaves no dangling entry behind.
  auto* target = new TLogged;
  auto* watcher = new TLinker;
  watcher->SetTarget(target);
  // Deleting the watcher first must leave nothing that the later deletion of the target would
  // notify.
  delete watcher;
  delete target;
  delete outsider;
}

TEST(ComponentTest, SiblingsHearOfEachOtherDuringOwnerDestruction) {
  auto* form = new TComponent;
  auto* dataSet = new TLogged(form);  // created first, freed last
  auto* dataSource = new TLinker(form);
  dataSource->SetTarget(dataSet);
  auto* later = new TLogged(form);
  EXPECT_TRUE(dataSource->notes.contains(QStringLiteral("insert")));
  Q_UNUSED(later);
  delete form;  // frees "later", then the data source, then the data set: no dangling use
}

TEST(ComponentTest, StatesSpreadToOwnedComponents) {
  TComponent owner;
  auto* child = new TLogged(&owner);
  // Designing and loading states set on the owner are expected to reach the components it owns.
  owner.SetDesigning(true);
  EXPECT_TRUE(child->IsDesigning());
  owner.BeginLoading();
  EXPECT_TRUE(child->IsLoading());
  owner.EndLoading();
  EXPECT_FALSE(child->IsLoading());
  EXPECT_FALSE(child->IsDestroying());
}

TEST(ComponentTest, TagAndTagObject) {
  TComponent c;
  c.SetTag(-1);
  EXPECT_EQ(c.Tag(), -1);
  const TComponent& constRef = c;
  EXPECT_EQ(constRef.Object(), &c);
  // Tag is also reachable as the Qt property "Tag".
  EXPECT_EQ(c.property("Tag").toLongLong(), -1);
  auto* object = new QObject;
  c.SetTagObject(object);
  EXPECT_EQ(c.TagObject(), object);
  // TagObject reads null once the tagged object has been deleted.
  delete object;
  EXPECT_EQ(c.TagObject(), nullptr);
}

TEST(ComponentTest, WidgetsCarryTheCore) {
  QStringList log;
  QWidget window;  // visual parent
  auto* form = new TLogged;
  form->log = &log;
  auto* edit = Make<TTestEdit>(form, &window, QStringLiteral("EdCodigo"));
  EXPECT_EQ(edit->parent(), &window);
  EXPECT_EQ(edit->Owner(), form);
  EXPECT_EQ(CoreOf(edit), edit);
  EXPECT_EQ(edit->ClassName(), QStringLiteral("TTestEdit"));
  EXPECT_EQ(GetPropValue(edit, QStringLiteral("Name")).toString(), QStringLiteral("EdCodigo"));
  SetPropValue(edit, QStringLiteral("Tag"), 3);
  EXPECT_EQ(edit->Tag(), 3);
  QPointer<QLineEdit> guard(edit);
  // Deleting the owner frees the widget even though its Qt parent is still alive, which leaves the
  // window with no children.
  delete form;  // the owner frees the widget although its Qt parent lives on
  EXPECT_TRUE(guard.isNull());
  EXPECT_TRUE(window.children().isEmpty());
  // A widget freed by its Qt parent leaves its owner.
  TComponent owner;
  auto* window2 = new QWidget;
  new TTestEdit(&owner, window2);
  // The other direction: a widget freed by its Qt parent drops out of its owner's list.
  delete window2;
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(ClassRegistryTest, CreateByNameAndNameChains) {
  RegisterClass<TLinker>();
  // Class lookup ignores case; GetClass returns null for an unknown class, while FindClass throws.
  EXPECT_EQ(GetClass(QStringLiteral("tlinker")), &TLinker::staticMetaObject);
  EXPECT_EQ(GetClass(QStringLiteral("TNada")), nullptr);
  try {
    FindClass(QStringLiteral("TNada"));
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Class \"TNada\" not found"));
  }
  TComponent owner;
  QObject* created = CreateComponent(QStringLiteral("TLinker"), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(ObjectOf(owner.Components(0)), created);
  // The chain runs from the most derived class up to QObject.
  EXPECT_EQ(ClassNameChain(created), (QStringList{"TLinker", "TLogged", "TComponent", "QObject"}));
  EXPECT_TRUE(InheritsFrom(created, QStringLiteral("TLogged")));
  EXPECT_FALSE(InheritsFrom(created, QStringLiteral("TCustomConnection")));
  EXPECT_EQ(ClassNameOf(created), QStringLiteral("TLinker"));
  UnregisterClass(QStringLiteral("TLinker"));
  // Once unregistered, the class can no longer be created by name.
  EXPECT_THROW(CreateComponent(QStringLiteral("TLinker"), nullptr), EClassNotFound);
}

TEST(PropertyTest, ReadWriteAndPublishedCheck) {
  TLogged c;
  EXPECT_TRUE(IsPublishedProp(&c, QStringLiteral("Caption")));
  // Property names are case-sensitive, unlike component names.
  EXPECT_FALSE(IsPublishedProp(&c, QStringLiteral("caption")));
  EXPECT_FALSE(IsPublishedProp(&c, QStringLiteral("Titulo")));
  SetPropValue(&c, QStringLiteral("Caption"), QStringLiteral("Hola"));
  // The string "3" is converted to the int property; "x3" cannot be converted and throws.
  SetPropValue(&c, QStringLiteral("Level"), QStringLiteral("3"));  // converted
  EXPECT_EQ(c.Caption(), QStringLiteral("Hola"));
  EXPECT_EQ(GetPropValue(&c, QStringLiteral("Level")).toInt(), 3);
  SetPropValue(&c, QStringLiteral("Name"), QStringLiteral("Btn"));
  EXPECT_EQ(c.Name(), QStringLiteral("Btn"));
  try {
    GetPropValue(&c, QStringLiteral("Titulo"));
    FAIL();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown property: \"Titulo\""));
  }
  EXPECT_THROW(SetPropValue(&c, QStringLiteral("Level"), QStringLiteral("x3")), EPropertyError);
  // SetPropIfPublished returns false for a property the class does not have instead of throwing.
  EXPECT_FALSE(SetPropIfPublished(&c, QStringLiteral("DelayPost"), true));
  EXPECT_TRUE(SetPropIfPublished(&c, QStringLiteral("Level"), 5));
  EXPECT_EQ(c.Level(), 5);
  // Name rules hold through the property as well.
  TComponent owner;
  auto* a = new TLogged(&owner);
  auto* b = new TLogged(&owner);
  a->SetName(QStringLiteral("A"));
  EXPECT_THROW(SetPropValue(b, QStringLiteral("Name"), QStringLiteral("a")), EComponentError);
}

TEST(EventTest, EventsByName) {
  RegisterEvent<TLogged>(QStringLiteral("OnClick"), &TLogged::OnClick);
  RegisterEvent<TLinker>(QStringLiteral("OnSeleccionOk"), &TLinker::OnSeleccionOk);
  RegisterEvent<TTestEdit>(QStringLiteral("OnExit"), &TTestEdit::OnExit);
  TLinker linker;
  QObject* clicked = nullptr;
  // Events registered on an ancestor class are found on its subclasses too.
  EXPECT_TRUE(IsPublishedEvent(&linker, QStringLiteral("OnClick")));  // from the ancestor
  SetNotifyEvent(&linker, QStringLiteral("OnClick"), [&](QObject* s) { clicked = s; });
  linker.OnClick(&linker);
  EXPECT_EQ(clicked, &linker);
  EXPECT_TRUE(GetNotifyEvent(&linker, QStringLiteral("OnClick")));

  int chosen = 0;
  SetEvent(&linker, QStringLiteral("OnSeleccionOk"), std::function<void(int)>([&](int v) { chosen = v; }));
  GetEventAs<std::function<void(int)>>(&linker, QStringLiteral("OnSeleccionOk"))(7);
  EXPECT_EQ(chosen, 7);
  try {
    // The handler's type must match the type registered for that event, otherwise SetEvent throws.
    SetEvent(&linker, QStringLiteral("OnSeleccionOk"), TNotifyEvent());
    FAIL();
  } catch (const EPropertyError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Invalid event handler type for \"OnSeleccionOk\""));
  }
  TLogged plain;
  EXPECT_FALSE(IsPublishedEvent(&plain, QStringLiteral("OnSeleccionOk")));
  EXPECT_THROW(GetEvent(&plain, QStringLiteral("OnSeleccionOk")), EPropertyError);

  TTestEdit edit(nullptr);
  bool left = false;
  SetNotifyEvent(&edit, QStringLiteral("OnExit"), [&](QObject*) { left = true; });
  edit.OnExit(&edit);
  EXPECT_TRUE(left);
}

TEST(ConnectionTest, ConnectAndDisconnectEvents) {
  QStringList log;
  TTestConnection db;
  db.log = &log;
  db.BeforeConnect = [&](QObject* s) { log << "before-connect" + QString(s == &db ? "" : "?"); };
  db.AfterConnect = [&](QObject*) { log << "after-connect"; };
  db.BeforeDisconnect = [&](QObject*) { log << "before-disconnect"; };
  db.AfterDisconnect = [&](QObject*) { log << "after-disconnect"; };
  db.SetConnected(true);
  // Setting the same state again runs no events and does not connect a second time.
  db.SetConnected(true);  // no change, nothing runs
  EXPECT_TRUE(db.Connected());
  EXPECT_TRUE(GetPropValue(&db, QStringLiteral("Connected")).toBool());
  db.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(log, (QStringList{"before-connect", "connect", "after-connect", "before-disconnect", "disconnect",
                              "after-disconnect"}));
}

TEST(ConnectionTest, FailedConnectStaysDisconnected) {
  QStringList log;
  TTestConnection db;
  db.log = &log;
  db.failConnect = true;
  db.AfterConnect = [&](QObject*) { log << "after-connect"; };
  // The failed connect runs neither AfterConnect nor any disconnect step, and the connection stays
  // closed.
  EXPECT_THROW(db.Open(), Exception);
  EXPECT_FALSE(db.Connected());
  EXPECT_EQ(log, QStringList{"connect"});
}

TEST(ConnectionTest, ConnectedWhileLoadingAppliesAfterLoading) {
  QStringList log;
  TTestConnection db;
  db.log = &log;
  db.BeginLoading();
  // While loading, Connected reads true right away, but the actual connect waits for EndLoading.
  db.SetConnected(true);
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(db.Connected());
  db.EndLoading();
  EXPECT_EQ(log, QStringList{"connect"});
}

TEST(ConnectionTest, DataSetList) {
  TCustomConnection db;
  auto* a = reinterpret_cast<TDataSet*>(std::uintptr_t(0x10));  // identities only
  auto* b = reinterpret_cast<TDataSet*>(std::uintptr_t(0x20));
  db.RegisterDataSet(a);
  db.RegisterDataSet(b);
  // Registering the same data set again is ignored, so the count stays 2.
  db.RegisterDataSet(a);
  EXPECT_EQ(db.DataSetCount(), 2);
  EXPECT_EQ(db.DataSets(1), b);
  // Unregistering shifts later entries down, leaving index 1 out of range.
  db.UnregisterDataSet(a);
  EXPECT_EQ(db.DataSets(0), b);
  EXPECT_THROW(db.DataSets(1), EListError);
}

}  // namespace

#include "test_core_component.moc"
