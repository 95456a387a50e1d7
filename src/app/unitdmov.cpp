#include "app/unitdmov.h"

#include "app/unitformprincipal.h"
#include "platform/gui/guiapplication.h"

namespace ov {

bool MostrarTextoRecibido(const QString& Mensaje) { return Mensaje.indexOf(QLatin1Char(':')) != 2; }

QString TextoAviso(const QString& Remitente, const QString& Mensaje, const QHostAddress& Direccion) {
  QString texto = QStringLiteral("*** ") + Remitente + QStringLiteral(" ***\r\n");
  // The sender's address, on a line of its own: a forged name cannot hide where it came from.
  if (!Direccion.isNull()) texto += QStringLiteral("Desde ") + Direccion.toString() + QStringLiteral("\r\n");
  return texto + Mensaje;
}

TDMOV::TDMOV(ComponentCore* owner) : TDM(owner) {}

void TDMOV::MostrarAviso(QObject*, const QString& Remitente, const QString& Mensaje, const QHostAddress& Direccion) {
  auto* principal = Application() ? qobject_cast<TFormPrincipal*>(Application()->MainForm()) : nullptr;
  if (!principal || !MostrarTextoRecibido(Mensaje)) return;
  principal->AddMensaje(TextoAviso(Remitente, Mensaje, Direccion));
}

}  // namespace ov
