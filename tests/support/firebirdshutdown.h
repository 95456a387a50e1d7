// The end of a test executable's embedded engine.
#pragma once

#include <dlfcn.h>
#include <ibase.h>

namespace ov::test {

// Detaches every attachment the tests left open and stops the client library's threads while
// the process is still whole: neither exit() nor the library's unloading at exit may meet a
// live attachment of the embedded engine, nor its lock folder already removed with the test's
// private folders.
inline void ShutDownFirebird() {
  void* library = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return;
  using Shutdown = int (*)(unsigned int, int);
  if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(library, "fb_shutdown"))) shutdown(0, fb_shutrsn_app_stopped);
  dlclose(library);
}

}  // namespace ov::test
