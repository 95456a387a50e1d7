// The assets: code, name and activity centre.
#pragma once

#include "app/unitformficha.h"

namespace ov {

class TFormActivo : public TFormFicha {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormActivo(ComponentCore* owner = nullptr);
};

}  // namespace ov
