// The list of the application's open windows ("Lista de ventanas"), sorted by title; the chosen
// one's name stays in the current record for the main form to bring it to the front.
#pragma once

#include "framework/unitdlginput.h"

namespace ov {

class TKelDBGrid;

class TDlgSelVentana : public TDlgInput {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgInput::TDlgInput;

  TKelDBGrid* KelDBGrid1 = nullptr;

  // One record a form of the screen (but this one), by caption ignoring letter case.
  void FormAbrirDatasets(QObject* Sender, bool& ContinuarAbrir);
  // Accepts the dialog.
  void KelDBGrid1DblClick(QObject* Sender);

 protected:
  void CreateComponents() override;
};

}  // namespace ov
