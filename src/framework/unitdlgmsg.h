// The program's message box, and the routines that show it: a yes/no question and a message.
#pragma once

#include "framework/unitdlgbase.h"

namespace ov {

class TImage;
class TLabel;
class TMemo;
class TPanel;
class TScrollBox;

class TDlgMsg : public TDlgBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgBase::TDlgBase;

  TImage* Imagen = nullptr;
  TScrollBox* SBCenter = nullptr;
  TLabel* LblMsg = nullptr;
  // The details under the message (read-only), shown and hidden by BtnDetalles; both stay hidden
  // while there are no details.
  TBitBtn* BtnDetalles = nullptr;
  TPanel* PanelDetalles = nullptr;
  TMemo* MemoDetalles = nullptr;

  virtual void SetDetalles(const QString& Detalles);
  bool DetallesVisibles() const;
  // Shows or hides the details; the window grows or shrinks by their height.
  virtual void SetDetallesVisibles(bool Valor);

  // Only the accept button is offered (the cancel button hidden).
  bool SoloAceptar() const { return soloAceptar_; }
  virtual void SetSoloAceptar(bool Valor);
  // The letter keys that answer accept and cancel (S and N at creation); a null letter answers
  // nothing.
  void SetTeclas(QChar Aceptar, QChar Cancelar) {
    teclaAceptar_ = Aceptar.toUpper();
    teclaCancelar_ = Cancelar.toUpper();
  }
  // The title, the message and the details, as Ctrl+C copies them.
  QString TextoCopiado() const;
  // The dialog keys, Ctrl+C, then the cancel and accept letters in either case.
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                     bool& AnularTecla) override;

 protected:
  void CreateComponents() override;
  // A message higher than the label gets the height it needs, so that it scrolls instead of
  // being cut.
  void KelFormBaseShow(QObject* Sender);

 private:
  bool soloAceptar_ = false;
  QChar teclaAceptar_ = u'S';
  QChar teclaCancelar_ = u'N';
};

// Asks a yes/no question in a modal message box; true for yes (accept, S, and Enter unless No is
// the default).
bool PreguntaSiNo(const QString& Mensaje, bool SiPorDefecto = true);
// Asks to choose between two answers, the accept button captioned Si and the cancel button No;
// true for the first. The letter each caption marks with "&" (else its first letter) answers it,
// and Esc answers No; Enter and Space answer the default one.
bool PreguntaOpciones(const QString& Mensaje, const QString& Si, const QString& No, bool SiPorDefecto = true);
// Shows a message in a modal message box with only the accept button; details (an engine's
// text and codes) wait behind the "Detalles" button.
void MostrarMensaje(const QString& Mensaje, const QString& Detalles = QString());
// Shows the message of a lost connection with the buttons Reintentar (true) and Salir.
bool PreguntaReintentar(const QString& Mensaje);

}  // namespace ov
