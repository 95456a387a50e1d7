#pragma once
// The message of the error a call raises, for tests that compare error texts.

#include <QString>

#include <functional>

#include "platform/exceptions.h"

namespace ov::test {

// The message of the Exception that f raises; "(no error)" when it raises none.
inline QString ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

}  // namespace ov::test
