// One instance per user, across real processes.
#include "test_sys_support.h"
#include "platform/singleinstance.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace ov;
using ov::testing::Child;

namespace {

const QString kIdentifier = QStringLiteral("OvantaPrueba");

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir runtime_;
  ov::testing::EnvironmentScope runtimeVar_{"XDG_RUNTIME_DIR", runtime_.path()};
};

// A child that has taken the instance (or answered that another runs).
std::unique_ptr<Child> StartInstanceChild(QString* answer) {
  auto child = std::make_unique<Child>(QStringList{QStringLiteral("instance"), kIdentifier});
  EXPECT_EQ(child->ReadLine(), QStringLiteral("ready"));
  child->Go();
  *answer = child->ReadLine();
  return child;
}

bool ChannelAnswers(const QString& name) {
  QLocalSocket socket;
  socket.connectToServer(name);
  return socket.waitForConnected(2000);
}

TEST_F(SingleInstanceTest, ChildHoldingTheInstanceAndCrashing) {
  QString answer;
  auto child = StartInstanceChild(&answer);
  ASSERT_EQ(answer, QStringLiteral("held"));
  TSingleInstance instance(kIdentifier);
  EXPECT_TRUE(ChannelAnswers(instance.ServerName()));
  EXPECT_TRUE(instance.AnotherInstanceRuns());
  EXPECT_FALSE(instance.IsHeld());

  child->KillHard();
  ASSERT_TRUE(QFileInfo::exists(instance.ServerName() + QStringLiteral(".lock")));
  ASSERT_TRUE(QFileInfo::exists(instance.ServerName()));  // the dead child's socket
  EXPECT_FALSE(instance.AnotherInstanceRuns());
  EXPECT_TRUE(instance.IsHeld());
  EXPECT_TRUE(ChannelAnswers(instance.ServerName()));
  EXPECT_FALSE(instance.AnotherInstanceRuns()) << "asking again while holding it";
}

TEST_F(SingleInstanceTest, ReleasedInstanceLetsTheNextIn) {
  TSingleInstance instance(kIdentifier);
  ASSERT_FALSE(instance.AnotherInstanceRuns());
  QString answer;
  auto refused = StartInstanceChild(&answer);
  EXPECT_EQ(answer, QStringLiteral("another"));

  instance.Release();
  EXPECT_FALSE(QFileInfo::exists(instance.ServerName() + QStringLiteral(".lock")));
  EXPECT_FALSE(ChannelAnswers(instance.ServerName()));
  auto next = StartInstanceChild(&answer);
  EXPECT_EQ(answer, QStringLiteral("held"));
  EXPECT_TRUE(instance.AnotherInstanceRuns());
}

TEST_F(SingleInstanceTest, TwoStartsTogetherLetExactlyOneThrough) {
  for (int round = 0; round < 10; ++round) {
    Child first({QStringLiteral("instance"), kIdentifier}), second({QStringLiteral("instance"), kIdentifier});
    ASSERT_EQ(first.ReadLine(), QStringLiteral("ready"));
    ASSERT_EQ(second.ReadLine(), QStringLiteral("ready"));
    first.Go();
    second.Go();
    const QStringList answers{first.ReadLine(), second.ReadLine()};
    EXPECT_EQ(answers.count(QStringLiteral("held")), 1) << "round " << round << ": " << answers.join(' ').toStdString();
    EXPECT_EQ(answers.count(QStringLiteral("another")), 1) << "round " << round;
  }
}

}  // namespace
