// The data items of the form templates (OV_DIC_DATO) in the header; below them the item's
// allowed values (OV_DIC_DATO_VAL_PERM) and, on their own page, its per-group privileges
// (OV_DIC_DATO_PRIV).
#pragma once

#include "framework/unitformcablindet.h"

namespace ov {

class TDBGrid;

class TFormDicDatos : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Only an administrator writes it.
  bool SoloAdministrador() const override { return true; }
  using TFormCabLinDet::TFormCabLinDet;

  TKelIBDataSet* LinPriv = nullptr;
  TKelDataSource* DSLinPriv = nullptr;
  TDBGrid* GridLinPriv = nullptr;

  // A new allowed value or privilege belongs to the current item.
  void LinInicRegistro(QObject* Sender);
  void LinPrivInicRegistro(QObject* Sender);

 protected:
  void CreateComponents() override;
};

}  // namespace ov
