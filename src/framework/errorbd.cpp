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

}  // namespace

TMensajeErrorBD MensajeErrorBD(const std::exception_ptr& Error, TDM* Dm) {
  TMensajeErrorBD mensaje;
  mensaje.Texto = ExceptionMessage(Error);
  mensaje.Categoria = CategoriaDe(Error);
  if (Dm && Dm->KelDB()) {
    try {
      const QString traducido = Dm->KelDB()->TranslateFKViolation(mensaje.Texto);
      if (traducido != mensaje.Texto) mensaje.Detalles = std::exchange(mensaje.Texto, traducido);
    } catch (...) {
      Log(tlError, "No se puede traducir el mensaje: " + ExceptionMessage(std::current_exception()));
    }
  }
  return mensaje;
}

}  // namespace ov
