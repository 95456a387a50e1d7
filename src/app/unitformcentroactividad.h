// The activity centres: code, name and warehouse.
#pragma once

#include "app/unitformficha.h"

namespace ov {

class TFormCentroActividad : public TFormFicha {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormCentroActividad(ComponentCore* owner = nullptr);
};

}  // namespace ov
