#include "framework/errorbd.h"

#include "dbservices/keldb.h"
#include "firebird/ibcustomdataset.h"
#include "foundation/trace.h"
#include "framework/unitdlgmsg.h"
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

// The sentence for a record another user holds or changed; empty for any other category.
QString MensajeConcurrencia(TIBErrorCategory categoria) {
  switch (categoria) {
    case TIBErrorCategory::LockConflict:
      return QStringLiteral("Otro usuario está guardando este registro. Inténtelo de nuevo en unos segundos.");
    case TIBErrorCategory::RecordChanged:
      return QStringLiteral("Otro usuario ha modificado este registro después de que usted lo leyera.");
    default:
      return {};
  }
}

// The sentence of a category that has its own; empty for the others.
QString TextoDeCategoria(TIBErrorCategory categoria) {
  switch (categoria) {
    case TIBErrorCategory::ConnectionLost:
      return TextoConexionPerdida();
    case TIBErrorCategory::OutcomeUnknown:
      return TextoResultadoDesconocido();
    default:
      return MensajeConcurrencia(categoria);
  }
}

// The values typed in the edit of the dataset that differ from the ones it read, one a line.
QString ValoresEscritos(TDataSet* DataSet) {
  QStringList lineas;
  if (!DataSet || (DataSet->State() != dsEdit && DataSet->State() != dsInsert)) return {};
  for (TField* campo : DataSet->Fields().List()) {
    if (campo->FieldKind() != fkData || campo->IsBlob() || campo->AsVariant() == campo->OldValue()) continue;
    lineas << campo->DisplayLabel() + QStringLiteral(": ") + campo->DisplayText();
  }
  return lineas.join(u'\n');
}

}  // namespace

bool ConexionPerdida(TIBErrorCategory Categoria) {
  return Categoria == TIBErrorCategory::ConnectionLost || Categoria == TIBErrorCategory::OutcomeUnknown;
}

void ResolverRegistroCambiado(const std::exception_ptr& Error, const QString& Texto) {
  TIBCustomDataSet* dataSet = nullptr;
  try {
    std::rethrow_exception(Error);
  } catch (const EIBRecordChanged& e) {
    dataSet = qobject_cast<TIBCustomDataSet*>(e.DataSet());
  } catch (...) {
  }
  const QString escritos = ValoresEscritos(dataSet);
  const QString pregunta = Texto + (escritos.isEmpty() ? QString() : QStringLiteral("\n\nLo que usted escribió:\n") + escritos) +
                           QStringLiteral("\n\n¿Recargar el registro como está ahora o cancelar sus cambios?");
  const bool recargar = PreguntaOpciones(pregunta, QStringLiteral("&Recargar"), QStringLiteral("Cance&lar"));
  if (!dataSet) return;
  if (recargar) dataSet->ReloadRecord();
  else dataSet->Cancel();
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
