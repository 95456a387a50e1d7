// Forms: the phased factory, show and close, close actions, modal loops and the screen's list.
#include "guitestsupport.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/make.h"
#include "test_gui_controls.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Shared log of phase names written by the forms, components and handlers below; SetUp clears it.
QStringList phaseLog;

// Records Loaded in the shared log.
class TRecorded : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TComponent::TComponent;

 protected:
  // Logs "Loaded <Name>", so the log shows which components got Loaded and in what order.
  void Loaded() override { phaseLog << QStringLiteral("Loaded ") + Name(); }
};

// Chooses the phase in which TPhaseForm throws; None means no phase throws, and SetUp resets it
// for every test.
enum class Phase { None, Create, Loaded, After };
Phase raiseIn = Phase::None;

class TPhaseBaseForm : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;

 protected:
  // Runs the base's CreateComponents first, then logs and makes "First" owned by the form.
  void CreateComponents() override {
    TForm::CreateComponents();
    phaseLog << QStringLiteral("CreateComponents base");
    (new TRecorded(this))->SetName(QStringLiteral("First"));
  }
};

class TPhaseForm : public TPhaseBaseForm {
  Q_OBJECT

 public:
  // The handlers are set in the constructor, before any phase runs; the factory fires OnCreate
  // after all Loaded calls and OnShow only for a design-visible form.
  explicit TPhaseForm(ComponentCore* owner) : TPhaseBaseForm(owner) {
    OnCreate = [](QObject*) { phaseLog << QStringLiteral("OnCreate"); };
    OnShow = [](QObject*) { phaseLog << QStringLiteral("OnShow"); };
  }
  // The "destroyed" line lets the failure test check that the form is freed last.
  ~TPhaseForm() override { phaseLog << QStringLiteral("destroyed"); }

 protected:
  // Calling the base first puts "base" before "leaf" and First before Second;
  // SetDesignVisible(true) makes the factory show the form.
  void CreateComponents() override {
    TPhaseBaseForm::CreateComponents();
    phaseLog << QStringLiteral("CreateComponents leaf");
    (new TRecorded(this))->SetName(QStringLiteral("Second"));
    SetBounds(10, 10, 300, 200);
    SetDesignVisible(true);
    if (raiseIn == Phase::Create) throw Exception(QStringLiteral("fallo al crear"));
  }
  // The form's own Loaded follows its components' Loaded, as the expected log shows.
  void Loaded() override {
    TPhaseBaseForm::Loaded();
    phaseLog << QStringLiteral("Loaded form");
    if (raiseIn == Phase::Loaded) throw Exception(QStringLiteral("fallo al cargar"));
  }
  // "Late" adds a third component, which ComponentCount counts, but it logs no Loaded.
  void AfterConstruction() override {
    TPhaseBaseForm::AfterConstruction();
    // A component made after loading gets no Loaded.
    (new TRecorded(this))->SetName(QStringLiteral("Late"));
    if (raiseIn == Phase::After) throw Exception(QStringLiteral("fallo después"));
  }
};

class FormsTest : public ::testing::Test {
 protected:
  // Clears both globals so one test's phase choice or log cannot leak into the next.
  void SetUp() override {
    phaseLog.clear();
    raiseIn = Phase::None;
  }
};

}  // namespace

// Expected order: both CreateComponents, each component's Loaded, the form's Loaded, then OnCreate
// and OnShow; a second Show does not fire OnShow again.
TEST_F(FormsTest, FactoryRunsThePhasesInOrderAndShowsAVisibleDesign) {
  std::unique_ptr<TPhaseForm> form(CreateDesigned<TPhaseForm>(nullptr));
  EXPECT_EQ(phaseLog, (QStringList{"CreateComponents base", "CreateComponents leaf", "Loaded First", "Loaded Second",
                                   "Loaded form", "OnCreate", "OnShow"}));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->IsLoading());
  EXPECT_EQ(form->ComponentCount(), 3);
  form->Show();  // harmless once shown
  EXPECT_EQ(phaseLog.count(QStringLiteral("OnShow")), 1);
}

// For each throwing phase, the exception reaches the caller, the form's destructor runs last,
// OnShow never fires and the screen's form count is unchanged.
TEST_F(FormsTest, AnExceptionInAnyPhaseFreesTheFormAndReachesTheCreator) {
  for (Phase phase : {Phase::Create, Phase::Loaded, Phase::After}) {
    phaseLog.clear();
    raiseIn = phase;
    const int forms = Screen()->FormCount();
    EXPECT_THROW(CreateDesigned<TPhaseForm>(nullptr), Exception);
    EXPECT_EQ(phaseLog.last(), QStringLiteral("destroyed"));
    EXPECT_FALSE(phaseLog.contains(QStringLiteral("OnShow")));
    EXPECT_EQ(Screen()->FormCount(), forms);
  }
}

// Making the form by class name goes through the same phases (its Loaded is logged) and makes it
// the owner's first component; unregistering keeps the registry as other tests expect.
TEST_F(FormsTest, RegisteredFormClassIsMadeThroughTheFactory) {
  RegisterFormClass<TPhaseForm>();
  TComponent owner;
  QObject* made = CreateComponent(QStringLiteral("TPhaseForm"), &owner);
  EXPECT_TRUE(phaseLog.contains(QStringLiteral("Loaded form")));
  EXPECT_EQ(ObjectOf(owner.Components(0)), made);
  UnregisterClass(QStringLiteral("TPhaseForm"));
}

// A component made with Make inside CreateComponents is still loading, and an OnCreate set there
// still fires after every Loaded.
TEST_F(FormsTest, DataModuleUsesTheSamePhases) {
  class TTestModule : public TDataModule {
   public:
    using TDataModule::TDataModule;

   protected:
    void CreateComponents() override {
      phaseLog << QStringLiteral("CreateComponents");
      auto* recorded = Make<TRecorded>(this, QStringLiteral("Query"));
      EXPECT_TRUE(recorded->IsLoading());
      OnCreate = [](QObject*) { phaseLog << QStringLiteral("OnCreate"); };
    }
  };
  std::unique_ptr<TTestModule> module(CreateDesigned<TTestModule>(nullptr));
  EXPECT_EQ(phaseLog, (QStringList{"CreateComponents", "Loaded Query", "OnCreate"}));
}

// The chain runs from the leaf class up to TComponent with no Qt class in it, and InheritsFrom
// matches only names in such a chain.
TEST_F(FormsTest, ClassChainPassesThroughTFormAndNamesNoQtClass) {
  std::unique_ptr<TPhaseForm> form(CreateDesigned<TPhaseForm>(nullptr));
  EXPECT_EQ(ClassNameChain(form.get()), (QStringList{"TPhaseForm", "TPhaseBaseForm", "TForm", "TCustomForm",
                                                     "TScrollingWinControl", "TWinControl", "TControl", "TComponent"}));
  TTestEdit edit(nullptr);
  for (const char* name : {"TEdit", "TCustomEdit", "TWinControl", "TControl", "TComponent"})
    EXPECT_TRUE(InheritsFrom(&edit, QString::fromLatin1(name))) << name;
  EXPECT_FALSE(InheritsFrom(&edit, QStringLiteral("QLineEdit")));
  EXPECT_FALSE(InheritsFrom(&edit, QStringLiteral("TForm")));
}

// Width and Caption set by name reach Width() and the window title; events set by name fire like
// the direct handlers.
TEST_F(FormsTest, PropertiesAndEventsByName) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  SetPropValue(form.get(), QStringLiteral("Width"), 321);
  SetPropValue(form.get(), QStringLiteral("Caption"), QStringLiteral("Clientes"));
  EXPECT_EQ(form->Width(), 321);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Clientes"));
  int shows = 0;
  SetNotifyEvent(form.get(), QStringLiteral("OnShow"), [&](QObject*) { ++shows; });
  form->Show();
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(IsPublishedEvent(form.get(), QStringLiteral("OnKeyDown")));  // from TControl
  // TTestEdit's meta-object is registered here, before its OnClick is set by name.
  RegisterControlEvents(&TTestEdit::staticMetaObject);
  auto* edit = Place<TTestEdit>(form.get(), form.get(), 12, 20, 100, 24);
  EXPECT_EQ(GetPropValue(edit, QStringLiteral("Left")).toInt(), 12);
  int clicks = 0;
  SetNotifyEvent(edit, QStringLiteral("OnClick"), [&](QObject*) { ++clicks; });
  edit->Click();
  EXPECT_EQ(clicks, 1);
  QWidget plain;
  EXPECT_FALSE(IsPublishedEvent(&plain, QStringLiteral("OnClick")));
}

// The panel has no owner, so ComponentCount counts only the two edits owned by the form even
// though their Qt parent is the panel.
TEST_F(FormsTest, OwnerAndQtParentNeverFreeAControlTwice) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  auto* panel = Place<TTestPanel>(nullptr, form.get(), 0, 0, 100, 100);  // no owner
  auto* inside = Place<TTestEdit>(form.get(), panel, 0, 0, 50, 20, QStringLiteral("Inside"));
  auto* other = Place<TTestEdit>(form.get(), panel, 0, 30, 50, 20, QStringLiteral("Other"));
  EXPECT_EQ(form->ComponentCount(), 2);
  delete other;  // by hand: it leaves its owner and its Qt parent
  EXPECT_EQ(form->ComponentCount(), 1);
  EXPECT_EQ(panel->findChildren<QLineEdit*>().size(), 1);
  delete panel;  // Qt frees the child, which leaves its owner's list on the way
  EXPECT_EQ(form->FindComponent(QStringLiteral("Inside")), nullptr);
  EXPECT_EQ(form->ComponentCount(), 0);
  (void)inside;
}

// ---- close ----------------------------------------------------------------------------------

TEST_F(FormsTest, CloseActions) {
  // Each row gives a close action and what should follow it: visible, freed or minimised.
  struct Case {
    TCloseAction action;
    bool visible;
    bool freed;
    bool minimised;
  };
  const Case cases[] = {
      {caNone, true, false, false},
      {caHide, false, false, false},
      {caFree, false, true, false},
      {caMinimize, true, false, true},
  };
  for (const Case& c : cases) {
    // QPointer turns null when a caFree form is freed; a form that survives is deleted by hand at
    // the end of its case.
    QPointer<TForm> form = CreateDesigned<TForm>(nullptr);
    form->SetBounds(0, 0, 200, 100);
    form->OnClose = [&](QObject*, TCloseAction& action) { action = c.action; };
    ASSERT_TRUE(testing::ShowAndActivate(form));
    form->Close();
    testing::ProcessPosted();
    EXPECT_EQ(form.isNull(), c.freed) << c.action;
    if (form) {
      EXPECT_EQ(form->isVisible(), c.visible) << c.action;
      EXPECT_EQ(form->WindowState() == wsMinimized, c.minimised) << c.action;
      delete form;
    }
  }
}

// close() goes through the close query; a refusal keeps the form visible, and a query that raises
// also keeps it and yields one report once posted work runs.
TEST_F(FormsTest, RefusedCloseQueryKeepsTheFormAndARaisingOneIsReported) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 200, 100);
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  form->OnCloseQuery = [](QObject*, bool& canClose) { canClose = false; };
  form->close();  // the window manager's close
  EXPECT_TRUE(form->isVisible());
  form->OnCloseQuery = [](QObject*, bool&) { throw Exception(QStringLiteral("no se cierra")); };
  form->close();
  testing::ProcessPosted();
  EXPECT_TRUE(form->isVisible());
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, QStringLiteral("no se cierra"));
}

// Closing the program: every form's question first, the front one first and each in front then;
// a refusal, or a close that raises, keeps every form open after it.
TEST_F(FormsTest, ClosingEveryFormAsksEachFirstAndARefusalClosesNothing) {
  struct Case {
    const char* name;
    const char* refuses;  // the form whose question refuses
    const char* raises;   // the form whose close raises
    bool closed;
    QStringList seen;
  };
  // A, B and C are made and activated in that order, so C is in front and is asked first; close
  // lines record each form's ModalResult at that moment.
  const Case cases[] = {
      {"all agree", "", "", true, {"? C", "? B", "? A", "close C 2", "close B 2", "close A 2"}},
      {"B refuses", "B", "", false, {"? C", "? B"}},
      {"B's close raises", "", "B", false, {"? C", "? B", "? A", "close C 2", "close B 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList seen;
    std::vector<std::unique_ptr<TForm>> forms;
    for (const char* name : {"A", "B", "C"}) {
      auto* form = CreateDesigned<TForm>(nullptr);
      form->SetName(QString::fromLatin1(name));
      form->SetBounds(0, 0, 160, 90);
      const QString n = form->Name();
      // Each question checks that the form being asked is the active one, so each form is brought
      // to the front before it is asked.
      form->OnCloseQuery = [&seen, &c, n](QObject*, bool& canClose) {
        EXPECT_EQ(Screen()->ActiveForm()->Name(), n);
        seen << "? " + n;
        canClose = n != QLatin1String(c.refuses);
      };
      // The raising case throws from B's close, after C has closed, so A's close never runs.
      form->OnClose = [&seen, &c, form, n](QObject*, TCloseAction&) {
        seen << QStringLiteral("close %1 %2").arg(n).arg(form->ModalResult());
        if (n == QLatin1String(c.raises)) throw Exception(QStringLiteral("no se guarda"));
      };
      ASSERT_TRUE(testing::ShowAndActivate(form));
      forms.emplace_back(form);
    }
    EXPECT_EQ(Screen()->CloseForms(nullptr), c.closed);
    testing::ProcessPosted();
    EXPECT_EQ(seen, c.seen);
    // A and B stay visible only when CloseForms returned false; B's ModalResult is back to mrNone
    // in every case.
    EXPECT_EQ(forms[0]->isVisible(), !c.closed);
    EXPECT_EQ(forms[1]->isVisible(), !c.closed);
    EXPECT_EQ(forms[1]->ModalResult(), mrNone);
    const auto reports = testing::TakeExceptionReports();
    // Only the case whose close raises yields a report.
    EXPECT_EQ(reports.size(), *c.raises ? 1u : 0u);
  }
}

// With caFree the release is only posted by Close; ProcessMessages handles the posted release,
// which frees the form.
TEST_F(FormsTest, ProcessMessagesReallyFreesACaFreeForm) {
  QPointer<TForm> form = CreateDesigned<TForm>(nullptr);
  form->OnClose = [](QObject*, TCloseAction& action) { action = caFree; };
  form->Show();
  form->Close();
  EXPECT_FALSE(form.isNull());  // the release is posted
  Application()->ProcessMessages();
  EXPECT_TRUE(form.isNull());
}

// The release is posted and then the form is deleted by hand; ProcessPosted must still return true
// afterwards.
TEST_F(FormsTest, DeletingAFormFirstCancelsItsPostedRelease) {
  auto* form = CreateDesigned<TForm>(nullptr);
  form->Release();
  delete form;
  EXPECT_TRUE(testing::ProcessPosted());
}

// OnShow fires while the window is still hidden, and OnHide fires after it is hidden, so both see
// visible=0.
TEST_F(FormsTest, OnShowBeforeTheWindowAppearsAndOnHideAfter) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  QStringList seen;
  form->OnShow = [&](QObject*) { seen << QStringLiteral("show visible=%1").arg(form->isVisible()); };
  form->OnHide = [&](QObject*) { seen << QStringLiteral("hide visible=%1").arg(form->isVisible()); };
  form->Show();
  form->Hide();
  EXPECT_EQ(seen, (QStringList{"show visible=0", "hide visible=0"}));
}

// ---- screen ---------------------------------------------------------------------------------

TEST_F(FormsTest, ScreenFormsOrder) {
  // Lists the screen's forms in their current order.
  const auto names = [] {
    QStringList list;
    for (int i = 0; i < Screen()->FormCount(); ++i) list << Screen()->Forms(i)->Name();
    return list;
  };
  const auto make = [](const char* name) {
    auto* form = CreateDesigned<TForm>(nullptr);
    form->SetName(QString::fromLatin1(name));
    form->SetBounds(0, 0, 160, 90);
    return std::unique_ptr<TForm>(form);
  };
  auto a = make("A");
  auto b = make("B");
  EXPECT_EQ(names(), (QStringList{"A", "B"}));  // created: appended
  int changes = 0;
  // The handler counts active-form changes; Screen is shared, so it is cleared at the end.
  Screen()->OnActiveFormChange = [&](QObject*) { ++changes; };
  // Creation appends forms; activation moves a form to the front; hiding keeps it listed;
  // destroying the active form removes it and leaves no active form.
  ASSERT_TRUE(testing::ShowAndActivate(b.get()));
  EXPECT_EQ(names(), (QStringList{"B", "A"}));  // activated: to the front
  EXPECT_EQ(Screen()->ActiveForm(), b.get());
  ASSERT_TRUE(testing::ShowAndActivate(a.get(), QPoint(300, 40)));
  EXPECT_EQ(names(), (QStringList{"A", "B"}));
  EXPECT_EQ(changes, 2);
  a->Hide();
  EXPECT_EQ(names(), (QStringList{"A", "B"}));  // hidden: still listed
  a.reset();
  EXPECT_EQ(names(), (QStringList{"B"}));  // destroyed: gone
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  Screen()->OnActiveFormChange = nullptr;
}

// TBusyCursor shows the hourglass as Qt's WaitCursor, TCursorScope(crSQLWait) shows BusyCursor,
// and the nested TBusyCursor does nothing; once every scope has ended, no override cursor is left.
TEST_F(FormsTest, BusyCursorAndCursorScopesLeaveNoOverrideCursor) {
  {
    TBusyCursor busy;
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      TCursorScope scope(crSQLWait);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
      TBusyCursor nested;  // the cursor is not crDefault: nothing to do
    }
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(ScreenCursor(), crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// On the 1000x600 test monitor a 200x100 form is centred at ((1000-200)/2, (600-100)/2) = (400,
// 250); the monitor list is emptied afterwards.
TEST_F(FormsTest, ScreenCenteredFormOnTheTestMonitor) {
  Screen()->SetTestMonitors({QRect(0, 0, 1000, 600)});
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 200, 100);
  form->SetPosition(poScreenCenter);
  form->Show();
  EXPECT_EQ(form->pos(), QPoint(400, 250));
  EXPECT_EQ(Screen()->MonitorRectAt(QPoint(10, 10)), QRect(0, 0, 1000, 600));
  Screen()->SetTestMonitors({});
}

TEST_F(FormsTest, TitleBarButtonsFollowTheBorderStyleAndIcons) {
  // Each row maps a border style and icon set to a window type and the set of title-bar button
  // flags expected; without biSystemMenu no buttons appear, dialogs keep only help, tool windows
  // keep only the system menu, and every listed style keeps a title.
  constexpr TBorderIcons kTodos = biSystemMenu | biMinimize | biMaximize | biHelp;
  constexpr Qt::WindowFlags kSistema = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  constexpr Qt::WindowFlags kBotones =
      kSistema | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint;
  const struct {
    TFormBorderStyle estilo;
    TBorderIcons iconos;
    Qt::WindowType tipo;
    Qt::WindowFlags botones;
  } casos[] = {
      {bsSizeable, biSystemMenu | biMinimize | biMaximize, Qt::Window,
       kSistema | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint},
      {bsSizeable, biSystemMenu, Qt::Window, kSistema},
      {bsSizeable, biMinimize | biMaximize, Qt::Window, {}},  // they need the system menu
      {bsSingle, 0, Qt::Window, {}},
      {bsDialog, kTodos, Qt::Dialog, kSistema | Qt::WindowContextHelpButtonHint},
      {bsDialog, 0, Qt::Dialog, {}},
      {bsToolWindow, kTodos, Qt::Tool, kSistema},
      {bsSizeToolWin, 0, Qt::Tool, {}},
  };
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  EXPECT_EQ(form->BorderIcons(), biSystemMenu | biMinimize | biMaximize);
  for (const auto& caso : casos) {
    SCOPED_TRACE(::testing::Message() << caso.estilo << "/" << caso.iconos);
    form->SetBorderStyle(caso.estilo);
    form->SetBorderIcons(caso.iconos);
    EXPECT_EQ(form->windowType(), caso.tipo);
    EXPECT_EQ(form->windowFlags() & kBotones, caso.botones);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowTitleHint);
  }
  // bsNone gives a frameless window with none of the button flags.
  form->SetBorderStyle(bsNone);
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(form->windowFlags() & kBotones);
}

// ---- modal ----------------------------------------------------------------------------------

namespace {

// A dialog form with OK and Cancel buttons.
class TAskForm : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  // Clicking either button sets the form's ModalResult to the button's own (mrOk or mrCancel).
  TTestButton* ok = nullptr;
  TTestButton* cancel = nullptr;

 protected:
  void CreateComponents() override {
    TForm::CreateComponents();
    SetCaption(QStringLiteral("Pregunta"));
    SetBounds(0, 0, 240, 120);
    ok = Place<TTestButton>(this, this, 20, 70, 90, 30, QStringLiteral("BtnOk"));
    ok->setText(QStringLiteral("Aceptar"));
    ok->SetModalResult(mrOk);
    cancel = Place<TTestButton>(this, this, 130, 70, 90, 30, QStringLiteral("BtnCancel"));
    cancel->setText(QStringLiteral("Cancelar"));
    cancel->SetModalResult(mrCancel);
  }
};

}  // namespace

// The button's mrOk is on the form before its OnClick runs; OnClick changes it to mrYes, which
// ShowModal returns, and the form ends hidden and no longer modal.
TEST_F(FormsTest, ButtonModalResultIsSetBeforeItsOnClickWhichMayChangeIt) {
  std::unique_ptr<TAskForm> form(CreateDesigned<TAskForm>(nullptr));
  TModalResult seenInClick = mrNone;
  form->ok->OnClick = [&](QObject*) {
    seenInClick = form->ModalResult();
    form->SetModalResult(mrYes);
  };
  testing::ModalDriver::Instance().NextForm<TAskForm>([](TAskForm& f) { QTest::mouseClick(f.ok, Qt::LeftButton); });
  EXPECT_EQ(form->ShowModal(), mrYes);
  EXPECT_EQ(seenInClick, mrOk);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->IsModal());
}

// The first close is refused with caNone, so the loop goes on with the state "modal=1 result=0";
// the second close, from the window, ends it with mrCancel.
TEST_F(FormsTest, CaNoneKeepsTheModalLoopAndClosingTheWindowGivesCancel) {
  std::unique_ptr<TAskForm> form(CreateDesigned<TAskForm>(nullptr));
  int closes = 0;
  form->OnClose = [&](QObject*, TCloseAction& action) {
    if (++closes == 1) action = caNone;
  };
  QStringList states;
  testing::ModalDriver::Instance().NextForm<TAskForm>([&](TAskForm& f) {
    QTest::mouseClick(f.ok, Qt::LeftButton);  // refused by caNone: the loop goes on
    QTimer::singleShot(0, &f, [&] {
      states << QStringLiteral("modal=%1 result=%2").arg(f.IsModal()).arg(f.ModalResult());
      f.close();  // the window's close button
    });
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(states, QStringList{"modal=1 result=0"});
}

// The outer OK button gets mrNone, so clicking it does not end the outer loop; the OnClick set at
// the next assignment replaces this one.
TEST_F(FormsTest, TwoNestedModalForms) {
  std::unique_ptr<TAskForm> outer(CreateDesigned<TAskForm>(nullptr));
  std::unique_ptr<TAskForm> inner(CreateDesigned<TAskForm>(nullptr));
  TModalResult innerResult = mrNone;
  outer->ok->SetModalResult(mrNone);
  outer->ok->OnClick = [&](QObject*) { innerResult = inner->ShowModal(); };
  auto& driver = testing::ModalDriver::Instance();
  // Steps run in the order queued: the first clicks outer OK, which opens the inner form; the
  // second cancels it and then clicks outer OK again, which now sets mrOk.
  driver.NextForm<TAskForm>([](TAskForm& f) { QTest::mouseClick(f.ok, Qt::LeftButton); });
  driver.NextForm<TAskForm>([&](TAskForm& f) {
    EXPECT_EQ(&f, inner.get());
    QTest::mouseClick(f.cancel, Qt::LeftButton);
    // back in the outer loop: end it too
    QTimer::singleShot(0, outer.get(), [&] { QTest::mouseClick(outer->ok, Qt::LeftButton); });
  });
  outer->ok->OnClick = [&](QObject*) {
    if (innerResult == mrNone)
      innerResult = inner->ShowModal();
    else
      outer->SetModalResult(mrOk);
  };
  EXPECT_EQ(outer->ShowModal(), mrOk);
  EXPECT_EQ(innerResult, mrCancel);
}

// With no step queued, ShowModal records one failure naming the class and its captions and returns
// mrCancel well within 5 s.
TEST_F(FormsTest, UnexpectedModalFormFailsTheTestAndIsCancelled) {
  std::unique_ptr<TAskForm> form(CreateDesigned<TAskForm>(nullptr));
  QElapsedTimer clock;
  clock.start();
  TModalResult result = mrNone;
  const QStringList failures = testing::CaptureFailures([&] { result = form->ShowModal(); });
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(
      failures[0].contains(QStringLiteral("unexpected modal window: ov::TAskForm [Pregunta | Aceptar | Cancelar]")))
      << failures[0].toStdString();
  EXPECT_EQ(result, mrCancel);
  EXPECT_LT(clock.elapsed(), 5000);
}

// A step that leaves its window open makes the watchdog cancel it after 300 ms; the old timeout is
// restored after the failure is captured.
TEST_F(FormsTest, ModalStepThatDoesNotEndItsWindowIsCancelledByTheWatchdog) {
  std::unique_ptr<TAskForm> form(CreateDesigned<TAskForm>(nullptr));
  auto& driver = testing::ModalDriver::Instance();
  const int limite = driver.TimeoutMs();
  driver.SetTimeoutMs(300);
  driver.NextForm<TAskForm>([](TAskForm&) {});
  TModalResult result = mrNone;
  const QStringList failures = testing::CaptureFailures([&] { result = form->ShowModal(); });
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains(QStringLiteral("still open 300 ms after its step"))) << failures[0].toStdString();
  driver.SetTimeoutMs(limite);
  EXPECT_EQ(result, mrCancel);
}

// ShowModal is refused for a form that is already visible.
TEST_F(FormsTest, ShowModalOfAVisibleFormIsRefused) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->Show();
  EXPECT_THROW(form->ShowModal(), EInvalidOperation);
}

}  // namespace ov

#include "test_forms.moc"
