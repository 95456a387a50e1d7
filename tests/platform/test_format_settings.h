// Test helper: the process-wide format settings replaced for a scope and restored after it.
#pragma once

#include "platform/sysutils.h"

namespace ov::testing {

class FormatSettingsScope {
 public:
  explicit FormatSettingsScope(const TFormatSettings& settings) : saved_(FormatSettings()) {
    FormatSettings() = settings;
  }
  ~FormatSettingsScope() { FormatSettings() = saved_; }
  FormatSettingsScope(const FormatSettingsScope&) = delete;
  FormatSettingsScope& operator=(const FormatSettingsScope&) = delete;

 private:
  TFormatSettings saved_;
};

}  // namespace ov::testing
