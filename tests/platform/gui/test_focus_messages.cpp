// Enter and Exit, the exception reports of every kind of entry point, the backstop and the
// window messages.
#include "guitestsupport.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"
#include "platform/gui/screen.h"
#include "test_gui_controls.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// A message id in the user range above WM_USER_FIRST; tests post it to a TFocusForm, whose
// HandleMessage logs it together with its WParam.
constexpr int WM_TEST = WM_USER_FIRST + 3;

// Shared by every TFocusForm and by the tests that use no fixture, so each test clears it before
// it checks it; a message that is never handled leaves it empty.
QStringList messageLog;

// Three edits and a button; records Enter, Exit and messages.
class TFocusForm : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  // These stay null until CreateComponents places them; the names A, B and C become the object
  // names that the Enter and Exit log lines use.
  TTestEdit* a = nullptr;
  TTestEdit* b = nullptr;
  TTestEdit* c = nullptr;
  TTestButton* button = nullptr;
  // Holds Enter and Exit in the order they fire; SetUp clears it after the first focus on A, so a
  // test sees only its own changes.
  QStringList log;
  // An optional hook that runs after the message is logged; tests use it to raise, to set Result,
  // to read LParam or to post again.
  std::function<void(TMessage&)> onMessage;

 protected:
  // Only the three edits get Enter and Exit handlers, so focus moving to or from the button adds
  // nothing to the log.
  void CreateComponents() override {
    TForm::CreateComponents();
    SetBounds(0, 0, 300, 200);
    a = Place<TTestEdit>(this, this, 10, 10, 120, 24, QStringLiteral("A"));
    b = Place<TTestEdit>(this, this, 10, 50, 120, 24, QStringLiteral("B"));
    c = Place<TTestEdit>(this, this, 10, 90, 120, 24, QStringLiteral("C"));
    button = Place<TTestButton>(this, this, 10, 130, 120, 30, QStringLiteral("Button"));
    for (ControlCore* control : std::initializer_list<ControlCore*>{a, b, c}) {
      control->OnEnter = [this](QObject* s) { log << QStringLiteral("Enter ") + s->objectName(); };
      control->OnExit = [this](QObject* s) { log << QStringLiteral("Exit ") + s->objectName(); };
    }
  }
  // Every message is logged before the hook runs, so a raising hook still leaves its line;
  // PostMessage(form, WM_TEST, 7) logs "message <WM_TEST> 7".
  void HandleMessage(TMessage& message) override {
    messageLog << QStringLiteral("message %1 %2").arg(message.Msg).arg(message.WParam.Int());
    if (onMessage) onMessage(message);
  }
};

class FocusTest : public ::testing::Test {
 protected:
  // Order matters: the form is shown and active before A takes focus, posted work runs so A's
  // Enter is recorded, and only then is the log cleared.
  void SetUp() override {
    messageLog.clear();
    form.reset(CreateDesigned<TFocusForm>(nullptr));
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    form->a->SetFocus();
    testing::ProcessPosted();
    form->log.clear();
  }
  // Running posted work after the click lets deferred focus work and exception reports finish
  // before the test checks them.
  void ClickInto(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton);
    testing::ProcessPosted();
  }
  std::unique_ptr<TFocusForm> form;
};

}  // namespace

// The click moves focus from A to B, then Tab moves it to C; each change logs the old control's
// Exit before the new one's Enter.
TEST_F(FocusTest, ExitRunsBeforeEnter) {
  EXPECT_EQ(form->ActiveControl(), form->a);
  ClickInto(form->b);
  testing::KeyTo(form.get(), Qt::Key_Tab);
  EXPECT_EQ(form->log, (QStringList{"Exit A", "Enter B", "Exit B", "Enter C"}));
  EXPECT_EQ(form->ActiveControl(), form->c);
  EXPECT_EQ(Screen()->ActiveControl(), form->c);
  EXPECT_EQ(ActiveControl(), form->c);  // the application hook
  EXPECT_EQ(ActiveForm(), form.get());
}

// The raising Exit refuses the change, so A keeps focus and B never enters; the report is posted,
// so none exists right after the click and exactly one after ProcessPosted, with A as its sender.
TEST_F(FocusTest, ARaisingExitKeepsTheFocusAndReportsOnceAfterTheEvent) {
  form->a->OnExit = [](QObject*) { throw Exception(QStringLiteral("Dato obligatorio")); };
  QTest::mouseClick(form->b, Qt::LeftButton);
  EXPECT_TRUE(testing::TakeExceptionReports().empty());  // posted, not shown inside the change
  testing::ProcessPosted();
  EXPECT_TRUE(form->a->Focused());
  EXPECT_EQ(form->ActiveControl(), form->a);
  EXPECT_EQ(form->log, QStringList{});  // no Enter B, no second Exit/Enter pair
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, QStringLiteral("Dato obligatorio"));
  EXPECT_EQ(reports[0].sender, form->a);
}

// Activating another form and then coming back returns focus to A with no Exit or Enter logged.
TEST_F(FocusTest, WindowActivationChangesFireNeitherExitNorEnter) {
  std::unique_ptr<TFocusForm> other(CreateDesigned<TFocusForm>(nullptr));
  ASSERT_TRUE(testing::ShowAndActivate(other.get(), QPoint(400, 40)));
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  EXPECT_TRUE(form->a->Focused());
  EXPECT_EQ(form->log, QStringList{});
}

// The ModalDriver step runs while the dialog is open; it checks that the line edit has focus and
// then rejects the dialog so exec returns; a window that is not a TForm changes neither the log
// nor the active control.
TEST_F(FocusTest, AMessageBoxFiresNoExit) {
  testing::ModalDriver::Instance().Next([](QWidget& box) {
    EXPECT_TRUE(box.findChild<QLineEdit*>()->hasFocus());
    static_cast<QDialog&>(box).reject();
  });
  QDialog box;
  auto* input = new QLineEdit(&box);
  input->setFocus();
  box.exec();
  testing::ProcessPosted();
  EXPECT_EQ(form->log, QStringList{});
  EXPECT_EQ(form->ActiveControl(), form->a);
}

// ---- exceptions -----------------------------------------------------------------------------

TEST_F(FocusTest, EveryEntryPointReportsOnceAndTheLoopGoesOn) {
  // The handler ignores all its arguments, so one builder fits key, click, exit, close, idle,
  // paint and message handlers; the message equals the case's kind, so each report names its case.
  const auto raise = [](const char* what) { return [what](auto&&...) { throw Exception(QString::fromLatin1(what)); }; };
  // The menu and item are owned by the form; the item becomes the menu bar's first action, which
  // the slot case triggers.
  auto* menu = new TMainMenu(form.get());
  auto* item = new TMenuItem(form.get());
  item->SetCaption(QStringLiteral("Raise"));
  menu->Items()->Add(item);
  form->SetMenu(menu);
  testing::ProcessPosted();

  struct Case {
    const char* kind;
    std::function<void()> act;
  };
  // Each act installs a raising handler, drives one entry point and removes the handler again, so
  // later cases and the loop's check message raise nothing.
  const Case cases[] = {
      {"key",
       [&] {
         form->a->OnKeyDown = raise("key");
         testing::KeyTo(form.get(), Qt::Key_F5);
         form->a->OnKeyDown = nullptr;
       }},
      {"click",
       [&] {
         form->button->OnClick = raise("click");
         QTest::mouseClick(form->button, Qt::LeftButton);
         form->button->OnClick = nullptr;
       }},
      {"exit",
       [&] {
         form->a->SetFocus();
         form->a->OnExit = raise("exit");
         form->b->SetFocus();
         form->a->OnExit = nullptr;
       }},
      {"close",
       [&] {
         form->OnClose = raise("close");
         form->close();
         form->OnClose = nullptr;
       }},
      {"timer",
       [&] {
         // The timer lambda wraps the raise in Guard with the form, so this report comes through
         // Guard and not through the backstop.
         QTimer::singleShot(0, form.get(), [&] { Guard(form.get(), raise("timer")); });
         testing::ProcessPosted();
       }},
      {"connected",
       [&] {
         // The edit is a local child of the form and is destroyed when the lambda returns.
         QLineEdit edit(form.get());
         ConnectGuarded(&edit, &QLineEdit::textEdited, form.get(), [](const QString& text) { throw Exception(text); });
         emit edit.textEdited(QStringLiteral("connected"));
       }},
      {"connected timer",
       [&] {
         QTimer timer;
         timer.setSingleShot(true);
         ConnectGuarded(&timer, &QTimer::timeout, form.get(),
                        [] { throw Exception(QStringLiteral("connected timer")); });
         timer.start(0);
         testing::ProcessPosted();
       }},
      {"posted",
       [&] {
         form->onMessage = raise("posted");
         PostMessage(form.get(), WM_TEST);
         testing::ProcessPosted();
         form->onMessage = nullptr;
       }},
      {"idle",
       [&] {
         Application()->OnIdle = raise("idle");
         testing::RunIdle();
         Application()->OnIdle = nullptr;
       }},
      {"paint",
       [&] {
         form->c->OnPaint = raise("paint");
         form->c->repaint();
         form->c->OnPaint = nullptr;
       }},
      {"slot",
       [&] {
         item->OnClick = raise("slot");
         form->MenuBar()->actions().first()->trigger();
         item->OnClick = nullptr;
       }},
  };
  // The backstop count taken here must be unchanged at the end, which shows every case was
  // reported by its entry point's own guard.
  const int backstop = TApplication::BackstopCount();
  // For each case: exactly one report whose message is the kind, the form still visible, and a
  // WM_TEST with WParam 7 still handled, which shows the event loop kept running after the
  // exception.
  for (const Case& c : cases) {
    c.act();
    testing::ProcessPosted();
    const auto reports = testing::TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u) << c.kind;
    EXPECT_EQ(reports[0].message, QString::fromLatin1(c.kind));
    EXPECT_TRUE(form->isVisible()) << c.kind;
    // the loop is alive: a posted message still runs
    messageLog.clear();
    PostMessage(form.get(), WM_TEST, 7);
    testing::ProcessPosted();
    EXPECT_EQ(messageLog, QStringList{QStringLiteral("message %1 7").arg(WM_TEST)}) << c.kind;
  }
  EXPECT_EQ(TApplication::BackstopCount(), backstop);
}

// The singleShot lambda has no Guard, so only the backstop can catch it; it still yields one
// report, and CheckAfterTest then adds one failure naming the backstop, which CaptureFailures
// collects so this test does not fail.
TEST(BackstopTest, AnExceptionThatSlipsPastTheGuardsIsCaughtReportedAndFailsTheTest) {
  QObject target;
  QTimer::singleShot(0, &target, [] { throw Exception(QStringLiteral("sin guarda")); });
  testing::ProcessPosted();
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, QStringLiteral("sin guarda"));
  const QStringList failures = testing::CaptureFailures([] { testing::CheckAfterTest(); });
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains(QStringLiteral("backstop"))) << failures[0].toStdString();
}

// The recording OnException is removed so the default report path runs, and MessageDlg is hooked
// to record the text, whether the type is mtError and whether the buttons are mbOK; EAbort shows
// nothing, so only the database error is seen.
TEST(ExceptionReportTest, EAbortIsSilentAndTheDefaultShowsAnErrorMessage) {
  auto& app = *Application();
  const TExceptionEvent recording = app.OnException;
  app.OnException = nullptr;
  QStringList shown;
  const TAppHooks saved = AppHooks();
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgButtons) {
    shown << QStringLiteral("%1 %2 %3").arg(msg).arg(type == mtError).arg(buttons == mbOK);
    return mrOk;
  };
  Guard(nullptr, [] { throw EAbort(QStringLiteral("callado")); });
  Guard(nullptr, [] { throw EDatabaseError(QStringLiteral("Sin conexión")); });
  testing::ProcessPosted();
  // Hooks and OnException are put back before the check, so a failing expectation cannot leave
  // them replaced for later tests.
  AppHooks() = saved;
  app.OnException = recording;
  EXPECT_EQ(shown, QStringList{"Sin conexión 1 1"});
}

// ---- messages -------------------------------------------------------------------------------

TEST_F(FocusTest, PostedMessageRunsAfterTheCurrentHandler) {
  // The click handler posts and then logs; the message runs only after the handler returns, so
  // "click end" comes first.
  form->button->OnClick = [&](QObject*) {
    PostMessage(form.get(), WM_TEST, 1);
    messageLog << QStringLiteral("click end");
  };
  QTest::mouseClick(form->button, Qt::LeftButton);
  testing::ProcessPosted();
  EXPECT_EQ(messageLog, (QStringList{"click end", QStringLiteral("message %1 1").arg(WM_TEST)}));
}

// The form is deleted while its message is still queued; the message is dropped, so nothing is
// logged.
TEST_F(FocusTest, MessageToAFormDeletedMeanwhileIsDropped) {
  PostMessage(form.get(), WM_TEST, 2);
  form.reset();
  testing::ProcessPosted();
  EXPECT_EQ(messageLog, QStringList{});
}

// SendMessage runs the handler at once and returns its Result, here 21 * 2 = 42; LParam carries
// the object so the handler can read it.
TEST_F(FocusTest, SendMessageAnswersTheHandlersResultAndObjectParametersClearThemselves) {
  auto dataset = std::make_unique<QObject>();
  QPointer<QObject> seen;
  form->onMessage = [&](TMessage& message) {
    seen = message.LParam.Object();
    message.Result = message.WParam.Int() * 2;
  };
  EXPECT_EQ(SendMessage(form.get(), WM_TEST, 21, dataset.get()), 42);
  EXPECT_EQ(seen, dataset.get());
  // This time the object is deleted before the posted message runs, so Object() gives null; seen
  // is first set to the form so that null shows it really was cleared.
  PostMessage(form.get(), WM_TEST, 1, dataset.get());
  dataset.reset();  // gone before the message runs
  seen = form.get();
  testing::ProcessPosted();
  EXPECT_EQ(seen, nullptr);
  // Sending to no target returns 0.
  EXPECT_EQ(SendMessage(nullptr, WM_TEST), 0);
}

// The handler posts again every time, so ProcessPosted(10) gives up and records one "still posted"
// failure; the hook is then cleared so a final ProcessPosted can drain the queue.
TEST_F(FocusTest, ProcessPostedFailsOnAMessageThatRepostsForEver) {
  form->onMessage = [&](TMessage&) { PostMessage(form.get(), WM_TEST); };
  PostMessage(form.get(), WM_TEST);
  const QStringList failures = testing::CaptureFailures([] { testing::ProcessPosted(10); });
  form->onMessage = nullptr;
  testing::ProcessPosted();
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(failures[0].contains(QStringLiteral("still posted"))) << failures[0].toStdString();
}

namespace {

// Read by TPostingForm::CreateComponents; the test sets it and resets it around the failing
// creation.
bool failCreation = false;

// Posts a message to itself while it is made.
class TPostingForm : public TFocusForm {
  Q_OBJECT

 public:
  using TFocusForm::TFocusForm;

 protected:
  // The message is posted before the optional throw, so even a failed creation has already queued
  // one.
  void CreateComponents() override {
    TFocusForm::CreateComponents();
    PostMessage(this, WM_TEST, 5);
    if (failCreation) throw Exception(QStringLiteral("no se crea"));
  }
};

}  // namespace

// A message posted during creation runs only after the creator's own code ("created" first); when
// creation throws, its queued message never reaches the freed form.
TEST(MessageOrderTest, MessagePostedDuringCreationRunsAfterTheCreatorAndNeverForAFailedForm) {
  messageLog.clear();
  std::unique_ptr<TPostingForm> form(CreateDesigned<TPostingForm>(nullptr));
  messageLog << QStringLiteral("created");
  testing::ProcessPosted();
  EXPECT_EQ(messageLog, (QStringList{"created", QStringLiteral("message %1 5").arg(WM_TEST)}));
  messageLog.clear();
  failCreation = true;
  EXPECT_THROW(CreateDesigned<TPostingForm>(nullptr), Exception);
  failCreation = false;
  testing::ProcessPosted();
  EXPECT_EQ(messageLog, QStringList{});
}

}  // namespace ov

#include "test_focus_messages.moc"
