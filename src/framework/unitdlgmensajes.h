// The messages window: a tool window at the bottom of the screen that collects the texts other
// programs send to this workstation; closing it only hides it.
#pragma once

#include "framework/unitdlginput.h"

namespace ov {

class TDlgMensajes : public TDlgInput {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgInput::TDlgInput;

  // Keeps the last 100 lines before adding the text (a text with a line break adds two).
  void AddMensaje(const QString& Texto);

 protected:
  void CreateComponents() override;
  // At the left edge, as wide as the desktop, 130 high, 100 pixels above its bottom.
  void FormCreate(QObject* Sender) override;
  void FormClose(QObject* Sender, TCloseAction& Action) override;
};

}  // namespace ov
