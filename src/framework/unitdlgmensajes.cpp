/*
 * Turns the input dialog into the messages window. It becomes sizeable, loses the buttons panel,
 * lets the memo fill the centre and stores its size and place per session. FormCreate puts it
 * across the bottom of the desktop, FormClose hides it instead of freeing it, and AddMensaje trims
 * the memo before each new text.
 */
#include "framework/unitdlgmensajes.h"

#include "platform/gui/extctrls.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/xmlpropstorage.h"

namespace ov {

namespace {
// The line count above which the oldest lines are dropped.
constexpr int kMaxLineas = 100;
}  // namespace

void TDlgMensajes::CreateComponents() {
  TDlgInput::CreateComponents();
  Nombrar("DlgMensajes");
  SetCaption(QStringLiteral("Mensajes"));
  SetBorderStyle(bsSizeable);
  SetBorderIcons(biSystemMenu);
  SetPosition(poDesigned);
  SetHeight(131);
  XMLPropStorage()->SetSessionProperties(QStringLiteral("Height;Left;Top;Width;WindowState"));
  PanelBottom->SetVisible(false);
  MemoMsg->SetAlign(alClient);
  // Until the first message, what the window is for.
  MemoMsg->setPlaceholderText(QStringLiteral("Aquí aparecen los mensajes que otros programas envían a este puesto."));
}

void TDlgMensajes::FormCreate(QObject* Sender) {
  TDlgInput::FormCreate(Sender);
  SetLeft(0);
  // 130 here overrides the 131 set in CreateComponents.
  SetHeight(130);
  if (TScreen* screen = Screen()) {
    const QRect desktop = screen->DesktopRect();
    // Aligned to the bottom of the screen: as wide as the desktop.
    SetWidth(desktop.width());
    // For a desktop 1080 high: 1080 - 130 - 100 = 850.
    SetTop(desktop.height() - Height() - 100);
  }
}

void TDlgMensajes::FormClose(QObject* Sender, TCloseAction& Action) {
  TDlgInput::FormClose(Sender, Action);
  // Replaces the caFree set by the base, so the window and its lines survive closing.
  Action = caHide;
}

void TDlgMensajes::AddMensaje(const QString& Texto) {
  TMemoLines& lines = MemoMsg->Lines();
  while (lines.Count() > kMaxLineas) lines.Delete(0);
  lines.Add(Texto);
}

}  // namespace ov
