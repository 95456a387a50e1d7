// Shared main of the test executables: a Qt application on the offscreen platform, then GoogleTest.
#include <QApplication>

#include <gtest/gtest.h>

#include "firebirdserver.h"
#include "firebirdshutdown.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // With the run's server named, the embedded engine works in its root from the start.
  if (!qEnvironmentVariableIsEmpty("OV_FB_ROOT")) ov::test::FirebirdServer::Ensure();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  ov::test::ShutDownFirebird();
  return result;
}
