// Test helpers: process-wide settings replaced for a scope and restored after it, so that a
// test leaves nothing behind even when it stops early.
#pragma once

#include "platform/apphooks.h"
#include "platform/sysutils.h"

namespace ov::test {

// The format settings.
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

// The application hooks: the test installs what it needs; all are put back at the end.
class AppHooksScope {
 public:
  AppHooksScope() : saved_(AppHooks()) {}
  ~AppHooksScope() { AppHooks() = saved_; }
  AppHooksScope(const AppHooksScope&) = delete;
  AppHooksScope& operator=(const AppHooksScope&) = delete;

 private:
  TAppHooks saved_;
};

}  // namespace ov::test
