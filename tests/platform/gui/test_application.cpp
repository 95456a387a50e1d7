// The application: forms it makes, idle handling and the hooks it installs.
#include "guitestsupport.h"
#include "platform/gui/guiapplication.h"
#include "test_gui_controls.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace ov {

TEST(ApplicationTest, TheFirstFormMadeByCreateFormIsTheMainFormAndTheApplicationOwnsIt) {
  TApplication& app = *Application();
  const int owned = app.ComponentCount();
  auto* first = app.CreateForm<TForm>();
  auto* module = app.CreateForm<TDataModule>();
  auto* second = app.CreateForm<TForm>();
  EXPECT_EQ(app.MainForm(), first);
  EXPECT_EQ(app.ComponentCount(), owned + 3);
  EXPECT_EQ(first->Owner(), &app);
  delete second;
  delete module;
  delete first;
  EXPECT_EQ(app.MainForm(), nullptr);
  EXPECT_EQ(app.ComponentCount(), owned);
}

TEST(ApplicationTest, IdleRunsOncePerBatchOfEventsWithoutSpinning) {
  int runs = 0;
  Application()->OnIdle = [&](QObject*, bool&) { ++runs; };
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  Application()->OnIdle = nullptr;
  // The loop woke for the quit timer and the modal driver's polls (every 5 ms) only.
  EXPECT_GE(runs, 1);
  EXPECT_LE(runs, 40);
}

TEST(ApplicationTest, AnIdleHandlerThatIsNotDoneRunsAgainWithoutAnEvent) {
  int runs = 0;
  Application()->OnIdle = [&](QObject*, bool& done) { done = ++runs >= 100; };
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
  Application()->OnIdle = nullptr;
  EXPECT_GE(runs, 100);  // the polls alone would wake it about 20 times
}

TEST(ApplicationTest, HooksReachTheGui) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 200, 100);
  auto* edit = Place<TTestEdit>(form.get(), form.get(), 10, 10, 100, 24);
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  edit->SetFocus();
  testing::ProcessPosted();
  EXPECT_EQ(ActiveForm(), form.get());
  EXPECT_EQ(ActiveControl(), edit);
  SetApplicationTitle(QStringLiteral("Ovanta"));
  EXPECT_EQ(Application()->Title(), QStringLiteral("Ovanta"));
  // ProcessMessages (the hook) frees what was released.
  QPointer<TForm> released = CreateDesigned<TForm>(nullptr);
  released->Release();
  ProcessMessages();
  EXPECT_TRUE(released.isNull());
}

}  // namespace ov
