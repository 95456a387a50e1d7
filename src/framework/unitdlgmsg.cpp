/*
 * Builds the message box behind MostrarMensaje, PreguntaSiNo, PreguntaOpciones and
 * PreguntaReintentar: an image column, the message label inside a scroll box, and a details panel
 * toggled by a Detalles button. Each helper goes through MostrarDlgMsg, which sets the message and
 * whether only accept shows, lets the caller adjust buttons and keys, and returns the modal
 * result. On show, KelFormBaseShow measures the wrapped message and either lets the label fill the
 * box or makes it taller and top-aligned under a scroll bar. ProcesarTecla adds Ctrl+C copying and
 * the buttons' own letters to the base dialog's keys.
 */
#include "framework/unitdlgmsg.h"

#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"

#include <QStyle>

namespace ov {

namespace {

// The height the form gains or loses as the details panel shows or hides.
constexpr int kAltoDetalles = 130;

}  // namespace

void TDlgMsg::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgMsg");
  SetCaption("Mensaje");
  SetPosition(poScreenCenter);
  // The same size and place every time: no earlier box's details or position are kept.
  XMLPropStorage()->SetActive(false);
  OnShow = [this](QObject* sender) { KelFormBaseShow(sender); };
  SoloCentro(10);

  Imagen = Make<TImage>(this, PanelCenter, "Imagen");
  Imagen->SetAlign(alLeft);
  // A width of 0 gives the image no room until it is sized.
  Imagen->SetWidth(0);
  Imagen->SetCenter(true);

  SBCenter = Make<TScrollBox>(this, PanelCenter, "SBCenter");
  SBCenter->setFrameShape(QFrame::NoFrame);
  // The label wraps its words, so only vertical scrolling is needed.
  SBCenter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SBCenter->SetAlign(alClient);

  LblMsg = NuevaEtiqueta(SBCenter->Client(), 16);

  // Above the buttons' panel, as high as the message's part.
  PanelDetalles = NuevoPanel(this, PanelBase, "PanelDetalles", alBottom, kAltoDetalles);
  // Its top is set just above the bottom panel, so the bottom alignment stacks it above the
  // buttons.
  PanelDetalles->SetTop(PanelBottom->Top() - kAltoDetalles);
  PanelDetalles->SetBorderWidth(10);
  PanelDetalles->SetColor(clWindow);
  PanelDetalles->SetVisible(false);
  MemoDetalles = new TMemo(this, PanelDetalles);
  MemoDetalles->SetName("MemoDetalles");
  MemoDetalles->SetAlign(alClient);
  MemoDetalles->SetReadOnly(true);
  BtnDetalles = NuevoBoton(this, PanelBottom, "BtnDetalles", QStringLiteral("&Detalles"), 10);
  // Anchored left, at 10, away from the right-anchored accept and cancel buttons.
  BtnDetalles->SetAnchors(akLeft | akTop);
  BtnDetalles->SetTabStop(false);
  BtnDetalles->SetVisible(false);
  BtnDetalles->OnClick = [this](QObject*) { SetDetallesVisibles(!DetallesVisibles()); };
}

void TDlgMsg::SetDetalles(const QString& Detalles) {
  MemoDetalles->SetText(Detalles);
  // Empty details hide the button and close the panel; any text only makes the button available.
  BtnDetalles->SetVisible(!Detalles.isEmpty());
  if (Detalles.isEmpty()) SetDetallesVisibles(false);
}

bool TDlgMsg::DetallesVisibles() const { return PanelDetalles->Visible(); }

void TDlgMsg::SetDetallesVisibles(bool Valor) {
  if (Valor == DetallesVisibles()) return;
  PanelDetalles->SetVisible(Valor);
  // For example, a 288-high form becomes 418 with the details open and 288 again when they close.
  SetHeight(Height() + (Valor ? kAltoDetalles : -kAltoDetalles));
}

void TDlgMsg::SetSoloAceptar(bool Valor) {
  if (Valor == soloAceptar_) return;
  soloAceptar_ = Valor;
  // Only cancel is hidden or shown; accept always stays.
  BtnCancelar->SetVisible(!Valor);
}

void TDlgMsg::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                            bool& AnularTecla) {
  // The base handles Esc and Return first; a key it consumed is not looked at again here.
  TDlgBase::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
  // Ctrl alone with C, not with Alt or Shift, copies the box's text.
  if (!AnularTecla && Key == 'C' && (Shift & (ssCtrl | ssAlt | ssShift)) == ssCtrl) {
    Clipboard().SetAsText(TextoCopiado());
    AnularTecla = true;
    ProcesarForm = ProcesarMenuBD = false;
    return;
  }
  // Shift only gives the upper case letter. A message asks nothing: a letter typed on is no answer.
  if (AnularTecla || soloAceptar_ || (Shift & (ssCtrl | ssAlt)) != 0) return;
  // A null letter never matches, so SetTeclas with empty letters turns this off.
  const auto es = [Key](QChar letra) { return !letra.isNull() && Key == letra.unicode(); };
  // The cancel letter is checked first and wins when both buttons have the same letter.
  TBitBtn* boton = es(teclaCancelar_) ? BtnCancelar : es(teclaAceptar_) ? BtnAceptar : nullptr;
  if (!boton) return;
  AnularTecla = true;
  ProcesarForm = ProcesarMenuBD = false;
  boton->Click();
}

QString TDlgMsg::TextoCopiado() const {
  QString texto = Caption() + QStringLiteral("\n\n") + LblMsg->Caption();
  // isVisibleTo checks the button's visibility within the dialog, so the details are included
  // exactly when there are some, whether or not the panel is open.
  if (BtnDetalles->isVisibleTo(this)) texto += QStringLiteral("\n\nDetalles:\n") + MemoDetalles->Text();
  return texto;
}

void TDlgMsg::KelFormBaseShow(QObject*) {
  const QString mensaje = LblMsg->Caption();
  // An empty message leaves the layout as designed.
  if (mensaje.isEmpty()) return;
  // The form and panels are realigned first, so the scroll box's size is current when measured.
  Realign();
  PanelBase->Realign();
  PanelCenter->Realign();
  const TCanvas canvas(LblMsg->Font());
  const auto altura = [&](int ancho) { return canvas.TextHeight(mensaje, ancho, tfWordBreak | tfCenter); };
  // For example, with a 300-wide box, 150 visible and 200 needed, the width loses the scroll bar's
  // extent and the text is measured again at the narrower width.
  int ancho = SBCenter->Width();
  const int visible = SBCenter->Height();
  int necesaria = altura(ancho);
  if (necesaria > visible) {  // the vertical scroll bar takes its width from the label
    ancho -= SBCenter->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, SBCenter);
    necesaria = altura(ancho);
  }
  // The text fits: the label fills the scroll box's client, which is sized to the visible area.
  if (necesaria <= visible) {
    LblMsg->SetAlign(alClient);
    SBCenter->Client()->resize(ancho, visible);
    return;
  }
  LblMsg->SetAlign(alTop);
  // Six extra pixels on the client and the label keep the last line clear. A client taller than
  // the box brings up the scroll bar.
  SBCenter->Client()->resize(ancho, necesaria + 6);
  LblMsg->SetHeight(necesaria + 6);
}

namespace {

TModalResult MostrarDlgMsg(const QString& mensaje, bool soloAceptar, const std::function<void(TDlgMsg&)>& preparar) {
  TScreen* screen = Screen();
  // Owned by the screen's active form when there is one.
  const TScopedDesigned<TDlgMsg> dlg(screen ? screen->ActiveForm() : nullptr);
  dlg->LblMsg->SetCaption(mensaje);
  dlg->SetSoloAceptar(soloAceptar);
  // preparar runs after SetSoloAceptar, so it can change the buttons and keys again.
  if (preparar) preparar(*dlg);
  return dlg->ShowModal();
}

}  // namespace

// Captions wider than the design's buttons: each button widens leftwards to its text, and the
// accept button stays left of the cancel one with the same gap.
void AjustarBotones(TDlgMsg& dlg) {
  TBitBtn* aceptar = dlg.BtnAceptar;
  TBitBtn* cancelar = dlg.BtnCancelar;
  // The gap is taken before any widening. With the design's buttons it is 352 - (248 + 89) = 15.
  const int hueco = cancelar->Left() - (aceptar->Left() + aceptar->Width());
  for (TBitBtn* boton : {cancelar, aceptar}) {
    const int ancho = boton->sizeHint().width();
    if (ancho <= boton->Width()) continue;
    // The right edge stays put. For example, cancel at 352, 89 wide, needing 120 moves to 321.
    boton->SetBounds(boton->Left() + boton->Width() - ancho, boton->Top(), ancho, boton->Height());
  }
  // Accept moves left only when the wider cancel would overlap it or close the gap.
  if (aceptar->Left() + aceptar->Width() + hueco > cancelar->Left())
    aceptar->SetLeft(cancelar->Left() - hueco - aceptar->Width());
}

namespace {

// The letter a caption marks with "&", else its first one.
QChar Acelerador(const QString& caption) {
  // An "&" at the very end marks nothing, so the first letter is used instead.
  const int marca = caption.indexOf(u'&');
  if (marca >= 0 && marca + 1 < caption.size()) return caption[marca + 1];
  return caption.isEmpty() ? QChar() : caption[0];
}

}  // namespace

bool PreguntaOpciones(const QString& Mensaje, const QString& Si, const QString& No, bool SiPorDefecto) {
  return MostrarDlgMsg(Mensaje, false, [&](TDlgMsg& dlg) {
           // Each answer's key is the letter its caption marks, or its first letter.
           dlg.SetTeclas(Acelerador(Si), Acelerador(No));
           dlg.BtnCancelar->SetVisible(true);
           dlg.BtnCancelar->SetCaption(No);
           dlg.BtnAceptar->SetCaption(Si);
           // Called after the captions are set, so each button's size hint sees its new text.
           AjustarBotones(dlg);
           if (SiPorDefecto) return;
           // Return and Space answer No; Si only by its own letter or a click.
           dlg.BtnAceptar->SetDefault(false);
           dlg.BtnCancelar->SetDefault(true);
           // The focus starts on cancel, so Return answers No under the base's focused-button
           // rule.
           dlg.SetActiveControl(dlg.BtnCancelar);
         }) == mrOk;
}

bool PreguntaSiNo(const QString& Mensaje, bool SiPorDefecto) {
  // With these captions the keys are S and N.
  return PreguntaOpciones(Mensaje, QStringLiteral("Si"), QStringLiteral("No"), SiPorDefecto);
}

void MostrarMensaje(const QString& Mensaje, const QString& Detalles) {
  // Only accept is shown; the Detalles button appears when Detalles is not empty.
  MostrarDlgMsg(Mensaje, true, [&](TDlgMsg& dlg) { dlg.SetDetalles(Detalles); });
}

bool PreguntaReintentar(const QString& Mensaje) {
  return MostrarDlgMsg(Mensaje, false, [](TDlgMsg& dlg) {
           // No letters, so typing never answers this question.
           dlg.SetTeclas({}, {});
           dlg.BtnCancelar->SetVisible(true);
           dlg.BtnCancelar->SetCaption("&Salir");
           // Salir drops what was not saved: never by a stray Esc.
           dlg.BtnCancelar->SetCancel(false);
           dlg.BtnAceptar->SetCaption("&Reintentar");
           // True only for Reintentar.
           AjustarBotones(dlg);
         }) == mrOk;
}

}  // namespace ov
