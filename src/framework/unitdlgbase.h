// The base of the framework's dialogs: a centre area framed by four panels, the accept and
// cancel buttons at the bottom and the dialog keys (Esc cancels, Enter accepts).
#pragma once

#include "framework/unitformbase.h"

namespace ov {

class TBitBtn;
class TLabel;
class TPanel;

// A panel without outer bevel, aligned, at its designed place in its parent (anchored controls
// measure their distances from it); Size is the height of a top or bottom panel, the width of a
// left or right one.
TPanel* NuevoPanel(ComponentCore* Owner, QWidget* Parent, const QString& Name, TAlign Align, int Size);
// An accept or cancel button: 89 x 31 at Left, 8, anchored top and right, bold 13-pixel font.
TBitBtn* NuevoBoton(ComponentCore* Owner, QWidget* Parent, const QString& Name, const QString& Caption, int Left);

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
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                     bool& AnularTecla) override;

 protected:
  void CreateComponents() override;
  bool NecesitaDataModule() const override { return false; }
  // Only a dialog with data of its own, and not while the connection is gone (a dialog may be the
  // one that says so).
  bool UsaBaseDeDatos() const override;
  // A dialog releases itself when closed.
  virtual void FormClose(QObject* Sender, TCloseAction& Action);
  // Hides the top, left and right panels (most dialogs use the centre only) and frames the
  // centre's content with a border.
  void SoloCentro(int Borde);
  // The message label LblMsg: fills its parent, text centred both ways and word-wrapped, in a
  // font of that height in pixels.
  TLabel* NuevaEtiqueta(QWidget* Parent, int Altura);
};

}  // namespace ov
