/*
 * Builds the common dialog frame. NuevoPanel and NuevoBoton make the panels and buttons, and
 * CreateComponents lays PanelBase over the form with the top, bottom, left, right and centre
 * panels inside it, then puts the cancel and accept buttons on the bottom one. Both buttons'
 * clicks go to Cancelar and Aceptar, and ProcesarTecla turns Esc and Return into clicks on them,
 * so a key and a click end the dialog the same way. UsaBaseDeDatos judges from the dialog's own
 * components whether it touches the database, and FormClose frees the form when it closes.
 */
#include "framework/unitdlgbase.h"

#include "framework/unitdm.h"

#include "platform/dataset.h"
#include "platform/gui/extctrls.h"
#include "platform/make.h"

namespace ov {

// The bounds come from the parent's current size before the align is set. For example, alBottom
// with Size 47 in a parent 288 high gives top 241 and height 47.
TPanel* NuevoPanel(ComponentCore* Owner, QWidget* Parent, const QString& Name, TAlign Align, int Size) {
  auto* panel = Make<TPanel>(Owner, Parent, Name);
  panel->SetBevelOuter(bvNone);
  const int w = Parent->width(), h = Parent->height();
  switch (Align) {
    case alTop: panel->SetBounds(0, 0, w, Size); break;
    case alBottom: panel->SetBounds(0, h - Size, w, Size); break;
    case alLeft: panel->SetBounds(0, 0, Size, h); break;
    case alRight: panel->SetBounds(w - Size, 0, Size, h); break;
    // alClient and any other alignment start out covering the whole parent.
    default: panel->SetBounds(0, 0, w, h);
  }
  panel->SetAlign(Align);
  return panel;
}

TBitBtn* NuevoBoton(ComponentCore* Owner, QWidget* Parent, const QString& Name, const QString& Caption, int Left) {
  auto* button = Make<TBitBtn>(Owner, Parent, Name);
  button->SetCaption(Caption);
  // Top 8 in the 47-high bottom panel leaves 8 pixels below the 31-high button.
  button->SetBounds(Left, 8, 89, 31);
  // Anchored top and right, so the button keeps its distance from the right edge when the dialog
  // is resized.
  button->SetAnchors(akTop | akRight);
  TFont font = button->Font();
  font.SetHeight(13);
  font.SetStyle(fsBold);
  button->SetFont(font);
  return button;
}

namespace {

// A dialog's button takes no tab stop and shows the program's icon of that name.
TBitBtn* BotonDialogo(TBitBtn* button, const QString& Icono) {
  button->SetTabStop(false);
  TImageList icons;
  TPicture glyph;
  glyph.SetImage(icons.Image(icons.AddResource(Icono)), gkPNG);
  button->SetGlyph(glyph);
  return button;
}

}  // namespace

void TDlgBase::CreateComponents() {
  TFormBase::CreateComponents();
  Nombrar("DlgBase");
  SetCaption("DlgBase");
  // Keeps the current position and sets only the designed 453 x 288 size.
  SetBounds(Left(), Top(), 453, 288);
  SetBorderStyle(bsDialog);
  // An empty set of border icons.
  SetBorderIcons(0);
  SetPosition(poOwnerFormCenter);
  SetWidgetColor(this, clWindow);
  // FormClose is virtual, so an override in a descendant runs through this handler too.
  OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };

  // The centre panel is created last and client-aligned, so it takes the space the four edge
  // panels leave.
  PanelBase = NuevoPanel(this, this, "PanelBase", alClient, 0);
  PanelTop = NuevoPanel(this, PanelBase, "PanelTop", alTop, 56);
  PanelBottom = NuevoPanel(this, PanelBase, "PanelBottom", alBottom, 47);
  PanelLeft = NuevoPanel(this, PanelBase, "PanelLeft", alLeft, 56);
  PanelRight = NuevoPanel(this, PanelBase, "PanelRight", alRight, 56);
  PanelCenter = NuevoPanel(this, PanelBase, "PanelCenter", alClient, 0);
  PanelCenter->setFrameStyle(QFrame::Box | QFrame::Plain);
  PanelCenter->setLineWidth(1);
  // Realigned after the frame is set, so its children are placed inside the new frame.
  PanelCenter->Realign();
  // The form's colour shows through every panel but the buttons' one.
  for (TPanel* panel : {PanelBase, PanelTop, PanelLeft, PanelRight, PanelCenter}) panel->SetColor(clWindow);

  // Cancel is at 352 and accept at 248. Accept ends at 248 + 89 = 337, which leaves a 15-pixel gap
  // before cancel.
  BtnCancelar =
      BotonDialogo(NuevoBoton(this, PanelBottom, "BtnCancelar", QStringLiteral("Cance&lar"), 352), "cancelar");
  BtnCancelar->OnClick = [this](QObject* sender) { BtnCancelarClick(sender); };
  BtnAceptar = BotonDialogo(NuevoBoton(this, PanelBottom, "BtnAceptar", QStringLiteral("Acep&tar"), 248), "aceptar");
  // As the default button, accept answers Return when the focus is on neither button.
  BtnAceptar->SetDefault(true);
  BtnAceptar->OnClick = [this](QObject* sender) { BtnAceptarClick(sender); };
}

void TDlgBase::BtnAceptarClick(QObject* Sender) { Aceptar(Sender); }

bool TDlgBase::UsaBaseDeDatos() const {
  const TDM* dm = GetDM();
  // A lost connection answers false before any component is looked at.
  if (dm && dm->ConexionPerdida()) return false;
  // A dialog without data of its own (a message, an export's result) reads and writes nothing:
  // answering it never waits for the server, which may be gone.
  for (int i = 0; i < ComponentCount(); ++i)
    if (qobject_cast<TDataSet*>(ObjectOf(Components(i)))) return true;
  return false;
}

void TDlgBase::BtnCancelarClick(QObject* Sender) { Cancelar(Sender); }

// caFree releases the form on close; descendants may change the action after calling this.
void TDlgBase::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

// The top panel's height and the side panels' width are zeroed as well as hidden. PanelBottom
// stays as it is.
void TDlgBase::SoloCentro(int Borde) {
  for (TPanel* panel : {PanelTop, PanelLeft, PanelRight}) {
    panel->SetVisible(false);
    if (panel->Align() == alTop)
      panel->SetHeight(0);
    else
      panel->SetWidth(0);
  }
  PanelCenter->SetBorderWidth(Borde);
}

TLabel* TDlgBase::NuevaEtiqueta(QWidget* Parent, int Altura) {
  auto* label = Make<TLabel>(this, Parent, "LblMsg");
  label->SetAutoSize(false);
  label->SetAlign(alClient);
  label->SetAlignment(taCenter);
  label->SetLayout(tlCenter);
  label->SetWordWrap(true);
  TFont font = label->Font();
  font.SetHeight(Altura);
  label->SetFont(font);
  return label;
}

void TDlgBase::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                             bool& AnularTecla) {
  // Only a key pressed with none of Shift, Ctrl or Alt becomes a button click.
  const bool sinModificadores = (Shift & (ssShift | ssCtrl | ssAlt)) == 0;
  // In a memo, Return is left to the memo unless cancel is the button chosen.
  const bool enMemo = Control && EsMemo(Control->Widget());
  TBitBtn* boton = nullptr;
  // Return answers the focused button, else the default one.
  const bool cancelarPorDefecto = Control == BtnCancelar || (Control != BtnAceptar && BtnCancelar->Default());
  if (sinModificadores && (Key == vk::Escape || (Key == vk::Return && cancelarPorDefecto)))
    boton = BtnCancelar;
  else if (sinModificadores && Key == vk::Return && !enMemo)
    boton = BtnAceptar;
  // Any other key goes on to the form's usual handling.
  if (!boton) {
    TFormBase::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
    return;
  }
  // The key is consumed and form and menu handling are stopped before the click, which may end the
  // dialog.
  AnularTecla = true;
  ProcesarForm = ProcesarMenuBD = false;
  boton->Click();
}

}  // namespace ov
