/*
 * Fills the centre area with a picture centred across all of it and a transparent message label,
 * added after the base dialog's own components.
 */
#include "framework/unitdlgoutput.h"

#include "platform/gui/extctrls.h"
#include "platform/make.h"

namespace ov {

void TDlgOutput::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgOutput");
  SetCaption("DlgOutput");
  SoloCentro(10);

  Imagen = Make<TImage>(this, PanelCenter, "Imagen");
  Imagen->SetAlign(alClient);
  Imagen->SetCenter(true);

  LblMsg = NuevaEtiqueta(PanelCenter, 49);
  LblMsg->SetTransparent(true);
}

}  // namespace ov
