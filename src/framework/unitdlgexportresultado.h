// The result of a spreadsheet export: the message, opening the file in the spreadsheet program
// and moving it to another folder.
#pragma once

#include "framework/unitdlgoutput.h"

namespace ov {

class TBitBtn;

class TDlgExportResultado : public TDlgOutput {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgOutput::TDlgOutput;
  TBitBtn* BtnEnviar = nullptr;
  TBitBtn* BtnAbrir = nullptr;
  TBitBtn* BtnCambiar = nullptr;
  // The full path of the exported file.
  QString Fichero;

  // Opens the file with the workstation's spreadsheet program and closes; raises "No se puede
  // averiguar el acceso al programa de hoja de cálculo" when none is configured.
  void BtnAbrirClick(QObject* Sender);
  // Moves the file to a chosen folder (nothing for its own folder), which later exports use too.
  void BtnCambiarClick(QObject* Sender);
  // Posts the dialog its closing message.
  virtual void Cerrar();

 protected:
  void CreateComponents() override;
};

}  // namespace ov
