#include "platform/guards.h"

#include <QtGlobal>

#include <exception>

#include "platform/exceptions.h"

namespace ov {

void LogGuardFailure(const char* what) noexcept {
  try {
    qWarning("%s failed: %s", what, qPrintable(ExceptionMessage(std::current_exception())));
  } catch (...) {  // the warning itself failed: nothing is left to tell
  }
}

}  // namespace ov
