/*
 * Builds the borderless text box and runs it as a modal editor. MostrarCuadroTexto places the box
 * inside the desktop, loads the text and caret, shows it modally, then copies the text and caret
 * back. Enter or a double click accepts with 1, Escape cancels with 2, and every change trims the
 * text to the set maximum length.
 */
#include "framework/unitkeldlgsimpletextbox.h"

#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

#include <QTextCursor>

#include <memory>

namespace ov {

void TKelDlgSimpleTextBox::CreateComponents() {
  TForm::CreateComponents();
  SetCaption(QStringLiteral("Editar texto"));
  SetBorderStyle(bsNone);
  SetBorderIcons(0);
  SetBounds(0, 0, 257, 47);
  TextBox = Make<TMemo>(this, this, QStringLiteral("TextBox"));
  TextBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  TextBox->SetAlign(alClient);
  // The form and the memo share the same handlers, so a double click or a key on either one ends
  // the box.
  const auto dblClick = [this](QObject* sender) { FormDblClick(sender); };
  const auto keyDown = [this](QObject* sender, int& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
  OnDblClick = dblClick;
  OnKeyDown = keyDown;
  TextBox->OnDblClick = dblClick;
  TextBox->OnKeyDown = keyDown;
  TextBox->OnChange = [this](QObject*) { CutToMaxLength(); };
}

void TKelDlgSimpleTextBox::FormDblClick(QObject*) { Terminar(1); }

void TKelDlgSimpleTextBox::FormKeyDown(QObject*, int& Key, TShiftState Shift) {
  if ((Shift & (ssShift | ssCtrl | ssAlt)) != 0) {
    // Qt's memo breaks the line on Shift+Enter only.
    if (Key == vk::Return && !TextBox->ReadOnly()) {
      Key = 0;
      TextBox->insertPlainText(QStringLiteral("\n"));
    }
    return;
  }
  if (Key == vk::Return) {
    Key = 0;
    Terminar(1);
  } else if (Key == vk::Escape) {
    Key = 0;
    Terminar(2);
  }
}

// Resultado keeps the answer even for a box that is not modal; that box closes itself instead of
// ending a modal loop.
void TKelDlgSimpleTextBox::Terminar(int resultado) {
  Resultado = resultado;
  if (IsModal())
    SetModalResult(resultado);
  else
    Close();
}

void TKelDlgSimpleTextBox::CutToMaxLength() {
  const QString text = TextBox->Text();
  // A length of 0 or less means no limit. For example, with maxLength_ 5 and 8 characters typed,
  // the last 3 are removed, from position 5 to the end.
  if (maxLength_ <= 0 || text.size() <= maxLength_) return;
  QTextCursor cursor = TextBox->textCursor();
  cursor.setPosition(maxLength_);
  cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

namespace {

// The place of a side of the box: kept inside the desktop's extent.
int DentroDelEscritorio(int pos, int size, int desktop) {
  // Example: pos 900, size 257 and desktop 1024 give 766, so the far edge stays one pixel inside.
  // A negative pos becomes 0.
  if (pos + size >= desktop) return desktop - size - 1;
  return pos < 0 ? 0 : pos;
}

}  // namespace

int MostrarCuadroTexto(int X, int Y, QString& Texto, int MaxLength, int& SelStart, bool ReadOnly) {
  const TScopedDesigned<TKelDlgSimpleTextBox> dlg(nullptr);
  const QRect desktop = Screen() ? Screen()->DesktopRect() : QRect();
  dlg->SetLeft(DentroDelEscritorio(X, dlg->Width(), desktop.width()));
  dlg->SetTop(DentroDelEscritorio(Y, dlg->Height(), desktop.height()));
  dlg->SetMaxLength(MaxLength);
  dlg->TextBox->SetText(Texto);
  QTextCursor cursor = dlg->TextBox->textCursor();
  // The caret is clamped to the text's length, so a SelStart out of range lands at the start or
  // the end of the text.
  cursor.setPosition(qBound(0, SelStart, int(dlg->TextBox->Text().size())));
  dlg->TextBox->setTextCursor(cursor);
  dlg->TextBox->SetReadOnly(ReadOnly);
  dlg->SetActiveControl(dlg->TextBox);
  const int result = dlg->ShowModal();
  Texto = dlg->TextBox->Text();
  SelStart = dlg->TextBox->textCursor().position();
  return result;
}

}  // namespace ov
