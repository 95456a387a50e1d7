// Shared main of the test executables: a Qt application on the offscreen platform, then GoogleTest.
#include <QApplication>

#include <dlfcn.h>
#include <ibase.h>

#include <gtest/gtest.h>

#include "firebirdserver.h"

namespace {

// Detaches every attachment the tests left open and stops the client library's threads while
// the process is still whole: neither exit() nor the library's unloading at exit may meet a
// live attachment of the embedded engine.
void ShutDownFirebird() {
  void* library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return;
  using Shutdown = int (*)(unsigned int, int);
  if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(library, "fb_shutdown"))) shutdown(0, fb_shutrsn_app_stopped);
  dlclose(library);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // With the run's server named, the embedded engine works in its root from the start.
  if (!qEnvironmentVariableIsEmpty("OV_FB_ROOT")) ov::test::FirebirdServer::Ensure();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  ShutDownFirebird();
  return result;
}
