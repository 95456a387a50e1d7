// Application hooks: busy cursor, exception handler and dialog defaults.
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/threads.h"
#include "test_core_print.h"
#include "testscopes.h"

#include <gtest/gtest.h>

using namespace ov;

namespace {

class AppHooksTest : public ::testing::Test {
 protected:
  // Resets the screen cursor after each test, so a cursor left by one test does not leak into the
  // next.
  void TearDown() override { SetScreenCursor(crDefault); }
  ov::test::AppHooksScope hooks_;
};

TEST_F(AppHooksTest, BusyCursorOnlyFromTheDefaultCursor) {
  {
    TBusyCursor busy;
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    {
      // The existing comment already covers the nested case.
      TBusyCursor nested;  // already busy: leaves it alone
    }
    EXPECT_EQ(ScreenCursor(), crHourGlass);
  }
  EXPECT_EQ(ScreenCursor(), crDefault);

  SetScreenCursor(crSQLWait);
  { TBusyCursor busy; }
  EXPECT_EQ(ScreenCursor(), crSQLWait);

  SetScreenCursor(crDefault);
  {
    TBusyCursor busy;
    // On exit the busy cursor restores the default only if the hourglass is still showing.
    SetScreenCursor(crArrow);  // someone else changed it meanwhile: not put back
  }
  EXPECT_EQ(ScreenCursor(), crArrow);
}

TEST_F(AppHooksTest, CursorScopeRestoresThePreviousCursor) {
  SetScreenCursor(crSQLWait);
  {
    // Unlike TBusyCursor, this scope sets the hourglass from any cursor and puts back the one it
    // found.
    TCursorScope hourglass;
    EXPECT_EQ(ScreenCursor(), crHourGlass);
  }
  EXPECT_EQ(ScreenCursor(), crSQLWait);
}

TEST_F(AppHooksTest, BusyCursorIgnoresOtherThreads) {
  // Atomic because the worker thread writes it while the test thread reads it.
  std::atomic<TCursor> seen{crDefault};
  class Probe : public TThread {
   public:
    explicit Probe(std::atomic<TCursor>* seen) : seen_(seen) {}

   protected:
    void Execute() override {
      // A busy cursor made in a worker thread is expected to leave the screen cursor as it is.
      TBusyCursor busy;
      *seen_ = ScreenCursor();
    }

   private:
    std::atomic<TCursor>* seen_;
  } probe(&seen);
  probe.Start();
  // Waiting for the worker before reading keeps its pointer to seen valid and makes the write
  // visible.
  probe.WaitFor();
  EXPECT_EQ(seen, crDefault);
}

TEST_F(AppHooksTest, InstalledCursorHooksAreUsed) {
  TCursor screen = crDefault;
  // With both hooks installed, the busy cursor reads and writes through them instead of the real
  // screen cursor.
  AppHooks().GetCursor = [&] { return screen; };
  AppHooks().SetCursor = [&](TCursor c) { screen = c; };
  {
    TBusyCursor busy;
    EXPECT_EQ(screen, crHourGlass);
  }
  EXPECT_EQ(screen, crDefault);
}

TEST_F(AppHooksTest, ExceptionHandlerAndGuardedCall) {
  QStringList shown;
  AppHooks().HandleException = [&](const std::exception_ptr& e) { shown << ExceptionMessage(e); };
  GuardedCall([] { throw Exception(QStringLiteral("No existe el código")); });
  // Abort does not reach the handler, so only two messages are recorded.
  GuardedCall([] { Abort(); });  // silent
  // A standard exception reaches the handler with its what() text as the message.
  GuardedCall([] { throw std::runtime_error("std"); });
  EXPECT_EQ(shown, (QStringList{"No existe el código", "std"}));
  AppHooks().HandleException = nullptr;
  // Without a handler, GuardedCall still does not let the exception escape.
  EXPECT_NO_THROW(GuardedCall([] { throw Exception(QStringLiteral("logged only")); }));
}

TEST_F(AppHooksTest, DialogDefaultsAreHarmless) {
  // With no hooks installed, each dialog returns its most cautious answer: Cancel, No, or OK for a
  // plain notice.
  EXPECT_EQ(MessageDlg(QStringLiteral("¿Borrar?"), mtConfirmation, mbYesNoCancel), mrCancel);
  EXPECT_EQ(MessageDlg(QStringLiteral("¿Borrar?"), mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(MessageDlg(QStringLiteral("Hecho"), mtInformation, mbOK), mrOk);
  QString value = QStringLiteral("def");
  // A query with no hook returns false and leaves the value as it was; InputBox then falls back to
  // its default.
  EXPECT_FALSE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), value));
  EXPECT_EQ(value, QStringLiteral("def"));
  EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("x")), QStringLiteral("x"));
  EXPECT_FALSE(IsCtrlPressed());
  EXPECT_EQ(ActiveForm(), nullptr);
  EXPECT_EQ(MainForm(), nullptr);
  EXPECT_EQ(ActiveControl(), nullptr);
  EXPECT_NO_THROW(ProcessMessages());
  EXPECT_NO_THROW(ShowMessage(QStringLiteral("hola")));
}

TEST_F(AppHooksTest, InstalledDialogHooksAnswer) {
  QString asked;
  AppHooks().MessageDlg = [&](const QString& m, TMsgDlgType, TMsgDlgButtons b, int, TMsgDlgButtons) {
    asked = m;
    // The hook answers Yes whenever the buttons include Yes, otherwise OK.
    return (b & mbYes) ? mrYes : mrOk;
  };
  AppHooks().InputQuery = [](const QString&, const QString&, QString& v) {
    v = QStringLiteral("SYSDBA");
    return true;
  };
  AppHooks().IsCtrlPressed = [] { return true; };
  QObject form;
  AppHooks().ActiveForm = [&] { return &form; };
  EXPECT_EQ(MessageDlg(QStringLiteral("¿Seguro?"), mtConfirmation, mbYesNo), mrYes);
  EXPECT_EQ(asked, QStringLiteral("¿Seguro?"));
  // InputBox takes its result from the InputQuery hook, so it returns the hook's value instead of
  // its own default.
  EXPECT_EQ(InputBox(QStringLiteral("Usuario"), QStringLiteral("Nombre"), QString()), QStringLiteral("SYSDBA"));
  EXPECT_TRUE(IsCtrlPressed());
  EXPECT_EQ(ActiveForm(), &form);
}

TEST_F(AppHooksTest, ApplicationTitle) {
  QString title;
  AppHooks().GetTitle = [&] { return title; };
  AppHooks().SetTitle = [&](const QString& t) { title = t; };
  // The title goes through the SetTitle hook and is read back through GetTitle.
  SetApplicationTitle(QStringLiteral("Ovanta"));
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Ovanta"));
}

}  // namespace
