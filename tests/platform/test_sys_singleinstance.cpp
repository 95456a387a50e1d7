// One instance per user, across real processes.
#include "platform/folders.h"
#include "platform/singleinstance.h"
#include "test_sys_support.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <unistd.h>

using namespace ov;
using ov::testing::Child;

namespace {

const QString kIdentifier = QStringLiteral("OvantaPrueba");

// Each test gets its own runtime folder. runtime_ is declared first so it exists before
// XDG_RUNTIME_DIR points at it, and the variable is restored before the folder is removed.
class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir runtime_;
  ov::testing::EnvironmentScope runtimeVar_{"XDG_RUNTIME_DIR", runtime_.path()};
};

// A child that has taken the instance (or answered that another runs).
std::unique_ptr<Child> StartInstanceChild(QString* answer) {
  // The child prints "ready", waits for "go", then answers "held" or "another"; the go step lets a
  // test release several children at once.
  auto child = std::make_unique<Child>(QStringList{QStringLiteral("instance"), kIdentifier});
  EXPECT_EQ(child->ReadLine(), QStringLiteral("ready"));
  child->Go();
  *answer = child->ReadLine();
  return child;
}

// True when something accepts a connection on the local channel within two seconds.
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

  // After a hard kill the lock file and the socket file stay behind. The next check must treat
  // them as stale and take the instance over, after which this process answers on the channel.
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

  // Release removes the lock file and closes the channel, so a child started afterwards takes the
  // instance.
  instance.Release();
  EXPECT_FALSE(QFileInfo::exists(instance.ServerName() + QStringLiteral(".lock")));
  EXPECT_FALSE(ChannelAnswers(instance.ServerName()));
  auto next = StartInstanceChild(&answer);
  EXPECT_EQ(answer, QStringLiteral("held"));
  EXPECT_TRUE(instance.AnotherInstanceRuns());
}

TEST_F(SingleInstanceTest, TwoStartsTogetherLetExactlyOneThrough) {
  // Ten rounds give the race between two children started at once a chance to show; each round
  // needs one "held" and one "another".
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

// Without a runtime folder of the user's own, the lock and channel go to the per-user data
// folder, closed to others; never to a folder that other users can enter.
TEST(SingleInstanceFolder, NeverAFolderOthersCanEnter) {
  QTemporaryDir data, shared, foreign;
  // shared gets every permission bit for everyone, and foreign is given to another owner. chown
  // needs the right to change owners, and the test stops here without it.
  ASSERT_TRUE(QFile::setPermissions(shared.path(), QFileDevice::Permissions(0x7777)));
  ASSERT_EQ(::chown(QFile::encodeName(foreign.path()).constData(), 54321, 54321), 0);
  ov::testing::EnvironmentScope dataVar("XDG_DATA_HOME", data.path());
  const QString own = data.path() + QStringLiteral("/ovanta/");
  // Unset, open to all, owned by another and relative: each runtime value must be passed over for
  // the private data folder.
  const std::optional<QString> runtimes[] = {std::nullopt, shared.path(), foreign.path(), QStringLiteral("relativa")};
  for (const std::optional<QString>& runtime : runtimes) {
    SCOPED_TRACE(runtime.value_or(QStringLiteral("(unset)")).toStdString());
    ov::testing::EnvironmentScope runtimeVar("XDG_RUNTIME_DIR", runtime);
    TSingleInstance instance(kIdentifier);
    EXPECT_EQ(QFileInfo(instance.ServerName()).absolutePath() + QLatin1Char('/'), own);
    EXPECT_FALSE(instance.AnotherInstanceRuns());
    EXPECT_TRUE(instance.IsHeld());
    EXPECT_TRUE(IsPrivateFolder(own));
  }
  // A data folder that is not the user's own: nothing is checked, nothing is left in a shared folder.
  ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 54321, 54321), 0);
  // With no runtime folder and a data folder now owned by another, the server name is empty and
  // the instance neither sees another instance nor holds one.
  ov::testing::EnvironmentScope runtimeVar("XDG_RUNTIME_DIR", std::nullopt);
  TSingleInstance instance(kIdentifier);
  EXPECT_EQ(instance.ServerName(), QString());
  EXPECT_FALSE(instance.AnotherInstanceRuns());
  EXPECT_FALSE(instance.IsHeld());
}

// A lock file naming a live process counts only when it is the user's own file.
TEST_F(SingleInstanceTest, ALockOfAnotherUserIsNotTrusted) {
  TSingleInstance instance(kIdentifier);
  const QString lockName = instance.ServerName() + QStringLiteral(".lock");
  QByteArray live;
  {
    // QLockFile writes this process's details; the lock is released at the end of the block, and
    // its bytes are then planted as an ordinary file.
    QLockFile lock(lockName);  // names this live process
    ASSERT_TRUE(lock.tryLock(0));
    QFile file(lockName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    live = file.readAll();
  }
  QFile planted(lockName);
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.write(live);
  planted.close();
  {
    // A user-owned lock naming a live process counts as another instance, even though this process
    // wrote it.
    TSingleInstance own(kIdentifier);
    EXPECT_TRUE(own.AnotherInstanceRuns()) << "the user's own lock of a live process holds";
  }
  // Once the file belongs to another user it is ignored; the instance takes over, and the lock
  // file is replaced by one owned by the effective user.
  ASSERT_EQ(::chown(QFile::encodeName(lockName).constData(), 54321, 54321), 0);
  EXPECT_FALSE(instance.AnotherInstanceRuns());
  EXPECT_TRUE(instance.IsHeld());
  EXPECT_EQ(QFileInfo(lockName).ownerId(), ::geteuid());
}

}  // namespace
