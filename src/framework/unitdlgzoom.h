// The current record of a dataset as a list of label, value and field name.
#pragma once

#include "framework/unitdlgbase.h"

namespace ov {

class TDataSet;
class TDataSource;
class TKelDBGrid;
class TKelMemoryTable;

class TDlgZoom : public TDlgBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgBase::TDlgBase;
  TKelDBGrid* Rejilla = nullptr;
  TKelMemoryTable* Lista = nullptr;  // NomCampo, ContCampo, NomInt
  TDataSource* DS = nullptr;

 protected:
  void CreateComponents() override;
};

// Shows the current record of the dataset, the last field on top, and waits until it is closed.
void MostrarZoom(TDataSet* DataSet);

}  // namespace ov
