// The error of the report engine, shared by the designs, their expressions and the output.
#pragma once

#include "platform/exceptions.h"

namespace ov {

// Errors of a design, of its expressions and of preparing, printing or exporting a report.
class EReportError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace ov
