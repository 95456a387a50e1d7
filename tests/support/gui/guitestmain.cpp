// Main of the GUI suites: offscreen Qt, XDG folders in a temporary folder, DejaVu Sans 11 px,
// the application with a recording OnException, and the checks after every test.
#include "firebirdshutdown.h"
#include "guitestsupport.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class AfterEachTest : public ::testing::EmptyTestEventListener {
  // A shuffled run names its order, so that a failure it met can be run again.
  void OnTestIterationStart(const ::testing::UnitTest& unit, int) override {
    if (GTEST_FLAG_GET(shuffle)) std::printf("Orden de las pruebas: --gtest_random_seed=%d\n", unit.random_seed());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { ov::testing::CheckAfterTest(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"}) {
    const QString dir = home.filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, dir.toLocal8Bit());
  }
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) qunsetenv(name);  // the user's machine: no language
  ov::TApplication app(argc, argv);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(11);
  QApplication::setFont(font);
  QApplication::setQuitOnLastWindowClosed(false);
  app.OnException = [](QObject* sender, const std::exception_ptr& error) {
    ov::testing::RecordException(sender, ov::ExceptionMessage(error));
  };
  ov::testing::ModalDriver::Instance();  // the watchdog runs from the first test on
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new AfterEachTest);
  const int result = RUN_ALL_TESTS();
  // The embedded engine keeps its lock files in the private runtime folder above: it ends first.
  ov::test::ShutDownFirebird();
  return result;
}
