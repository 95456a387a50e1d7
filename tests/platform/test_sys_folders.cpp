// The program's folders from the XDG variables.
#include "platform/folders.h"
#include "test_core_print.h"
#include "test_sys_support.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace ov;
using ov::testing::EnvironmentScope;

namespace {

// HOME is fixed under the temporary folder. The system folder comes from the first absolute
// XDG_CONFIG_DIRS entry, or else /etc/xdg. The user folder comes from XDG_DATA_HOME when it is
// absolute, or else HOME/.local/share.
TEST(FoldersTest, FromTheXdgVariablesOrTheirDefaults) {
  QTemporaryDir dir;
  const QString t = dir.path();
  struct Case {
    const char* name;
    std::optional<QString> configDirs, dataHome;
    QString system, user;
  } cases[] = {
      {"set", t + "/etc1:" + t + "/etc2", t + "/data", t + "/etc1/Ovanta/", t + "/data/Ovanta/"},
      {"unset", std::nullopt, std::nullopt, "/etc/xdg/Ovanta/", t + "/home/.local/share/Ovanta/"},
      {"empty", "", "", "/etc/xdg/Ovanta/", t + "/home/.local/share/Ovanta/"},
      {"relative entries ignored", "etc0::" + t + "/etc2", "data", t + "/etc2/Ovanta/",
       t + "/home/.local/share/Ovanta/"},
  };
  // This scope lasts for the whole loop, while each case sets or unsets the two XDG variables for
  // one iteration only.
  const EnvironmentScope home("HOME", t + "/home");
  for (const Case& c : cases) {
    const EnvironmentScope configDirs("XDG_CONFIG_DIRS", c.configDirs), dataHome("XDG_DATA_HOME", c.dataHome);
    EXPECT_EQ(UserProfileFolder(), t + "/home/") << c.name;
    EXPECT_EQ(SystemConfigFolder("Ovanta"), c.system) << c.name;
    // The folder is removed first, so the check below shows that UserConfigFolder creates it.
    QDir(c.user).removeRecursively();
    EXPECT_EQ(UserConfigFolder("Ovanta"), c.user) << c.name;
    EXPECT_TRUE(QDir(c.user).exists()) << c.name;
    EXPECT_FALSE(QDir(c.system).exists()) << c.name << ": the system-wide folder is not made";
  }
}

}  // namespace
