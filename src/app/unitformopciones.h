// The options form: the configuration file in use.
#pragma once

#include "framework/unitformcablindet.h"

namespace ov {

class TKelDBEdit;
class TKelLabel;
class TKelMemoryTable;

class TFormOpciones : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormOpciones(ComponentCore* owner = nullptr);

  TKelMemoryTable* MTCab = nullptr;
  TKelDBEdit* KelDBEdit1 = nullptr;
  TKelLabel* KelLabel1 = nullptr;

  // Fills MTCab with the start-up object's configuration file; other datasets are left to the
  // framework.
  void FormAbrirDataset(TDataSet* DataSet, bool& ContinuarAbrir);

 protected:
  void CreateComponents() override;
};

}  // namespace ov
