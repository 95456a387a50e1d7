// The base of the output dialogs: a picture and a large centred text in the centre area.
#pragma once

#include "framework/unitdlgbase.h"

namespace ov {

class TImage;
class TLabel;

class TDlgOutput : public TDlgBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgBase::TDlgBase;

  TImage* Imagen = nullptr;
  TLabel* LblMsg = nullptr;

 protected:
  void CreateComponents() override;
};

}  // namespace ov
