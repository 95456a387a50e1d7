#include "framework/unitdlgoutput.h"

#include "platform/gui/extctrls.h"

namespace ov {

void TDlgOutput::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgOutput");
  SetCaption("DlgOutput");
  Ocultar(PanelTop);
  Ocultar(PanelLeft);
  Ocultar(PanelRight);
  PanelCenter->SetBorderWidth(10);

  Imagen = new TImage(this, PanelCenter);
  Imagen->SetName("Imagen");
  Imagen->SetAlign(alClient);
  Imagen->SetCenter(true);

  LblMsg = new TLabel(this, PanelCenter);
  LblMsg->SetName("LblMsg");
  LblMsg->SetAutoSize(false);
  LblMsg->SetAlign(alClient);
  LblMsg->SetAlignment(taCenter);
  LblMsg->SetLayout(tlCenter);
  LblMsg->SetWordWrap(true);
  LblMsg->SetTransparent(true);
  TFont font = LblMsg->Font();
  font.SetHeight(49);
  LblMsg->SetFont(font);
}

}  // namespace ov
