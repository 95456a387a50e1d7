#include "framework/unitdlgbase.h"

#include "platform/gui/extctrls.h"

namespace ov {

namespace {

// A panel at its designed place in its parent (the design keeps the places of aligned
// controls too; anchored buttons measure their distances from them).
TPanel* Panel(TDlgBase* form, QWidget* parent, const char* name, TAlign align, int size) {
  auto* panel = new TPanel(form, parent);
  panel->SetName(name);
  panel->SetBevelOuter(bvNone);
  const int w = parent->width(), h = parent->height();
  switch (align) {
    case alTop: panel->SetBounds(0, 0, w, size); break;
    case alBottom: panel->SetBounds(0, h - size, w, size); break;
    case alLeft: panel->SetBounds(0, 0, size, h); break;
    case alRight: panel->SetBounds(w - size, 0, size, h); break;
    default: panel->SetBounds(0, 0, w, h);
  }
  panel->SetAlign(align);
  return panel;
}

TBitBtn* Boton(TDlgBase* form, QWidget* parent, const char* name, const QString& caption, int left,
               const char* icon) {
  auto* button = new TBitBtn(form, parent);
  button->SetName(name);
  button->SetCaption(caption);
  button->SetBounds(left, 8, 89, 31);
  button->SetAnchors(akTop | akRight);
  TFont font = button->Font();
  font.SetHeight(13);
  font.SetStyle(fsBold);
  button->SetFont(font);
  button->SetTabStop(false);
  TImageList icons;
  TPicture glyph;
  glyph.SetImage(icons.Image(icons.AddResource(icon)), gkPNG);
  button->SetGlyph(glyph);
  return button;
}

}  // namespace

void TDlgBase::CreateComponents() {
  TFormBase::CreateComponents();
  Nombrar("DlgBase");
  SetCaption("DlgBase");
  SetBounds(Left(), Top(), 453, 288);
  SetBorderStyle(bsDialog);
  SetPosition(poOwnerFormCenter);
  OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };

  PanelBase = Panel(this, this, "PanelBase", alClient, 0);
  PanelTop = Panel(this, PanelBase, "PanelTop", alTop, 56);
  PanelBottom = Panel(this, PanelBase, "PanelBottom", alBottom, 47);
  PanelLeft = Panel(this, PanelBase, "PanelLeft", alLeft, 56);
  PanelRight = Panel(this, PanelBase, "PanelRight", alRight, 56);
  PanelCenter = Panel(this, PanelBase, "PanelCenter", alClient, 0);
  PanelCenter->setFrameStyle(QFrame::Box | QFrame::Plain);
  PanelCenter->setLineWidth(1);
  PanelCenter->Realign();

  BtnCancelar = Boton(this, PanelBottom, "BtnCancelar", QStringLiteral("Cance&lar"), 352, "cancelar");
  BtnCancelar->OnClick = [this](QObject* sender) { BtnCancelarClick(sender); };
  BtnAceptar = Boton(this, PanelBottom, "BtnAceptar", QStringLiteral("Acep&tar"), 248, "aceptar");
  BtnAceptar->SetDefault(true);
  BtnAceptar->OnClick = [this](QObject* sender) { BtnAceptarClick(sender); };
}

void TDlgBase::BtnAceptarClick(QObject* Sender) { Aceptar(Sender); }

void TDlgBase::BtnCancelarClick(QObject* Sender) { Cancelar(Sender); }

void TDlgBase::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

void TDlgBase::Nombrar(const QString& base) { SetName(Owner() ? Owner()->UniqueName(base) : base); }

void TDlgBase::Ocultar(TPanel* panel) {
  panel->SetVisible(false);
  if (panel->Align() == alTop || panel->Align() == alBottom) panel->SetHeight(0);
  else panel->SetWidth(0);
}

void TDlgBase::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                             bool& ProcesarMenuBD, bool& AnularTecla) {
  const bool sinModificadores = (Shift & (ssShift | ssCtrl | ssAlt)) == 0;
  const bool enMemo = Control && EsMemo(Control->Widget());
  TBitBtn* boton = nullptr;
  if (sinModificadores && (Key == vk::Escape || (Key == vk::Return && Control == BtnCancelar)))
    boton = BtnCancelar;
  else if (sinModificadores && Key == vk::Return && !enMemo)
    boton = BtnAceptar;
  if (!boton) {
    TFormBase::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
    return;
  }
  AnularTecla = true;
  ProcesarForm = ProcesarMenuBD = false;
  boton->Click();
}

}  // namespace ov
