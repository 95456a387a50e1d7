// The base of the framework's dialogs: a centre area framed by four panels, the accept and
// cancel buttons at the bottom and the dialog keys (Esc cancels, Enter accepts).
#pragma once

#include "framework/unitformbase.h"

namespace ov {

class TBitBtn;
class TPanel;

class TDlgBase : public TFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TFormBase::TFormBase;

  TPanel* PanelBase = nullptr;
  TPanel* PanelTop = nullptr;
  TPanel* PanelBottom = nullptr;
  TPanel* PanelLeft = nullptr;
  TPanel* PanelRight = nullptr;
  // The descendants put their content here.
  TPanel* PanelCenter = nullptr;
  TBitBtn* BtnAceptar = nullptr;
  TBitBtn* BtnCancelar = nullptr;

  void BtnAceptarClick(QObject* Sender);
  void BtnCancelarClick(QObject* Sender);
  // Without Shift, Ctrl or Alt: Esc (or Enter on the cancel button) cancels, Enter accepts
  // (except in a memo); such a key goes no further.
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                     bool& ProcesarMenuBD, bool& AnularTecla) override;

 protected:
  void CreateComponents() override;
  bool NecesitaDataModule() const override { return false; }
  // A dialog releases itself when closed.
  virtual void FormClose(QObject* Sender, TCloseAction& Action);
  // Names the form base, or base_1, base_2 ... when its owner holds that name already.
  void Nombrar(const QString& base);
  // Hides the panel and takes its size away (the top, left and right panels of most dialogs).
  static void Ocultar(TPanel* panel);
};

}  // namespace ov
