// The application's per-connection data module: texts received from other programs go to the
// messages window of the main form.
#pragma once

#include "framework/unitdm.h"

namespace ov {

// Whether a received text is shown: not a command ("XX:" followed by its parameters).
bool MostrarTextoRecibido(const QString& Mensaje);
// The lines the messages window shows: the sender's banner, the address it came from (when
// known) and the text.
QString TextoAviso(const QString& Remitente, const QString& Mensaje, const QHostAddress& Direccion);

class TDMOV : public TDM {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TDMOV(ComponentCore* owner = nullptr);

  void MostrarAviso(QObject* Sender, const QString& Remitente, const QString& Mensaje,
                    const QHostAddress& Direccion) override;
};

}  // namespace ov
