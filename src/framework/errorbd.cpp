#include "framework/errorbd.h"

#include "dbservices/keldb.h"
#include "foundation/trace.h"
#include "framework/unitdm.h"
#include "platform/exceptions.h"

#include <utility>

namespace ov {

namespace {

TIBErrorCategory CategoriaDe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const EIBError& e) {
    return e.Category();
  } catch (...) {
  }
  return TIBErrorCategory::Other;
}

QString TextoConexionPerdida() { return QStringLiteral("Se ha perdido la conexión con la base de datos."); }

QString TextoResultadoDesconocido() {
  return QStringLiteral("No se sabe si se guardaron los últimos cambios: compruébelo al volver a conectar.");
}

// The sentence of a category that has its own; empty for the others.
QString TextoDeCategoria(TIBErrorCategory categoria) {
  switch (categoria) {
    case TIBErrorCategory::ConnectionLost:
      return TextoConexionPerdida();
    case TIBErrorCategory::OutcomeUnknown:
      return TextoResultadoDesconocido();
    default:
      return QString();
  }
}

}  // namespace

bool ConexionPerdida(TIBErrorCategory Categoria) {
  return Categoria == TIBErrorCategory::ConnectionLost || Categoria == TIBErrorCategory::OutcomeUnknown;
}

TMensajeErrorBD MensajeErrorBD(const std::exception_ptr& Error, TDM* Dm) {
  TMensajeErrorBD mensaje;
  mensaje.Texto = ExceptionMessage(Error);
  mensaje.Categoria = CategoriaDe(Error);
  if (const QString texto = TextoDeCategoria(mensaje.Categoria); !texto.isEmpty()) {
    mensaje.Detalles = std::exchange(mensaje.Texto, texto);
    return mensaje;
  }
  if (Dm && Dm->KelDB()) {
    try {
      const QString traducido = Dm->KelDB()->TranslateFKViolation(mensaje.Texto);
      if (traducido != mensaje.Texto) mensaje.Detalles = std::exchange(mensaje.Texto, traducido);
    } catch (...) {
      SafeLog(tlError, "No se puede traducir el mensaje: " + ExceptionMessage(std::current_exception()));
    }
  }
  return mensaje;
}

}  // namespace ov
