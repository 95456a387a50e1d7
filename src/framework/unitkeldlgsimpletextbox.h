// A borderless box in which a long text is edited at a given place of the screen.
#pragma once

#include "platform/gui/forms.h"

namespace ov {

class TMemo;

class TKelDlgSimpleTextBox : public TForm {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TForm::TForm;

  TMemo* TextBox = nullptr;
  // 1 accepted, 2 cancelled.
  int Resultado = 0;
  // 0: no limit.
  void SetMaxLength(int length) { maxLength_ = length; }

  void FormDblClick(QObject* Sender);
  // Enter accepts and Esc cancels when no modifier is held; with one the key goes to the memo.
  void FormKeyDown(QObject* Sender, int& Key, TShiftState Shift);

 protected:
  void CreateComponents() override;

 private:
  void Terminar(int resultado);
  void CutToMaxLength();

  int maxLength_ = 0;
};

// Edits Texto in the box placed at (X, Y), kept on the desktop; Texto and SelStart receive the
// box's text and caret whatever the answer, which is the dialog's modal result.
int MostrarCuadroTexto(int X, int Y, QString& Texto, int MaxLength, int& SelStart, bool ReadOnly);

}  // namespace ov
