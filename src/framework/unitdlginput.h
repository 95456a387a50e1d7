// The base of the input dialogs: a memory table of the values asked for (its fields made by the
// descendant) and a message memo at the bottom of the centre area.
#pragma once

#include "framework/unitdlgbase.h"

namespace ov {

class TDataSource;
class TKelMemoryTable;
class TMemo;

class TDlgInput : public TDlgBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgBase::TDlgBase;

  TMemo* MemoMsg = nullptr;
  TKelMemoryTable* MTCab = nullptr;
  TDataSource* DSCab = nullptr;

 protected:
  void CreateComponents() override;
  // Opens MTCab when it has fields; the other datasets open as usual.
  void FormAbrirDatasets(QObject* Sender, bool& ContinuarAbrir);
};

}  // namespace ov
