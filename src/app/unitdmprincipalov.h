// The application's main data module: its connections are TDMOV modules.
#pragma once

#include "framework/unitdmprincipal.h"

namespace ov {

class TDMPrincipalOV : public TDMPrincipal {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TDMPrincipalOV(ComponentCore* owner = nullptr);
};

}  // namespace ov
