// What the user reads for a record another user holds or changed: the sentence by category, the
// engine's text kept in the details.
#include "firebird/ib.h"
#include "framework/errorbd.h"
#include "platform/dataset.h"
#include "platform/sysutils.h"
#include "platform/textos.h"

#include <gtest/gtest.h>

#include <iberror.h>

namespace ov::test {
namespace {

TEST(MensajeErrorBDTest, ConcurrencyErrorsReadAsSentencesWithTheEngineTextAsDetails) {
  const QString ocupado = "Otro usuario está guardando este registro. Inténtelo de nuevo en unos segundos.";
  const struct {
    std::exception_ptr error;
    QString texto;
    QString detalles;
    TIBErrorCategory categoria;
  } casos[] = {
      {std::make_exception_ptr(EIBInterBaseError(-913, isc_deadlock,
                                                 "deadlock\nupdate conflicts with concurrent update\n"
                                                 "concurrent transaction number is 499",
                                                 {isc_deadlock, isc_update_conflict})),
       ocupado, "deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is 499",
       TIBErrorCategory::LockConflict},
      {std::make_exception_ptr(
           EIBInterBaseError(-901, isc_lock_conflict, "lock conflict on no wait transaction", {isc_lock_conflict})),
       ocupado, "lock conflict on no wait transaction", TIBErrorCategory::LockConflict},
      {std::make_exception_ptr(EIBRecordChanged(nullptr)),
       "Otro usuario ha modificado este registro después de que usted lo leyera.",
       "Record changed or deleted since it was read", TIBErrorCategory::RecordChanged},
      // An engine error of no category reads in Spanish too where its reason is known.
      {std::make_exception_ptr(EIBInterBaseError(-104, 335544569, "Dynamic SQL Error", {335544569})),
       "La instrucción no está bien escrita.", "Dynamic SQL Error\nSQLCODE -104, código GDS 335544569",
       TIBErrorCategory::Other},
  };
  for (const auto& c : casos) {
    const TMensajeErrorBD mensaje = MensajeErrorBD(c.error, nullptr);
    EXPECT_EQ(mensaje.Texto, c.texto);
    EXPECT_EQ(mensaje.Detalles, c.detalles);
    EXPECT_EQ(mensaje.Categoria, c.categoria);
    EXPECT_FALSE(mensaje.Texto.contains("deadlock", Qt::CaseInsensitive));
  }
}

// The error Raise throws.
template <typename Fn>
std::exception_ptr ErrorDe(Fn&& raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// The platform's own English texts read as Spanish sentences, the English kept as details; a
// text of the engine, a message a procedure raised and a text already in Spanish stay as they are.
TEST(MensajeErrorBDTest, ThePlatformsOwnTextsReadInSpanishWithTheEnglishAsDetails) {
  const QString interno = "Error interno del programa: no se ha podido completar la operación.";
  const struct {
    const char* caso;
    std::exception_ptr error;
    QString texto;
    QString detalles;
  } casos[] = {
      {"closed dataset", ErrorDe([] { DatabaseError(TDataError::DataSetClosed, nullptr); }),
       "No se puede hacer esta operación: estos datos están cerrados.",
       "Cannot perform this operation on a closed dataset"},
      {"open dataset", ErrorDe([] { DatabaseError(TDataError::DataSetOpen, nullptr); }),
       "No se puede hacer esta operación mientras estos datos están abiertos.",
       "Cannot perform this operation on an open dataset"},
      {"empty dataset", ErrorDe([] { DatabaseError(TDataError::DataSetEmpty, nullptr); }),
       "No se puede hacer esta operación: estos datos no tienen ningún registro.",
       "Cannot perform this operation on an empty dataset"},
      {"not editing", ErrorDe([] { DatabaseError(TDataError::NotEditing, nullptr); }),
       "No se puede cambiar ni guardar el registro: estos datos no se están editando.",
       "Dataset not in edit or insert mode"},
      {"missing field", ErrorDe([] { DatabaseError(TDataError::FieldNotFound, nullptr, {"PRECIO"}); }),
       "No se encuentra el campo 'PRECIO' en estos datos.", "Field 'PRECIO' not found"},
      {"field access", ErrorDe([] {
         DatabaseError(TDataError::FieldAccess, nullptr, {"Fecha", "Boolean"});
       }),
       "El campo 'Fecha' no admite ese tipo de valor.", "Cannot access field 'Fecha' as type Boolean"},
      {"missing parameter", ErrorDe([] { DatabaseError(TDataError::ParamNotFound, nullptr, {"CODIGO"}); }),
       "La instrucción no tiene el parámetro 'CODIGO'.", "Parameter 'CODIGO' not found"},
      {"code without a sentence", ErrorDe([] { DatabaseError(TDataError::InvalidFieldSize, nullptr); }), interno,
       "Invalid field size"},
      // The attachment is gone: the lost connection's sentence.
      {"database closed", ErrorDe([] { IBError(ibceDatabaseClosed); }),
       "Se ha perdido la conexión con la base de datos.", "Cannot perform operation -- DB is not open"},
      {"no transaction", ErrorDe([] { IBError(ibceNotInTransaction); }),
       "No hay ninguna transacción activa para esta operación.", "Transaction is not active"},
      {"unknown character", ErrorDe([] {
         IBError(ibceCannotTransliterate, {QString("€"), 0x20AC, QString("ISO8859_1")});
       }),
       "Un texto tiene un carácter que la base de datos no puede guardar en su juego de caracteres.",
       "Character \"€\" (U+20AC) cannot be represented in the character set ISO8859_1"},
      {"client code without a sentence", ErrorDe([] { IBError(ibceBufferNotSet); }), interno, "Buffer not set"},
      {"list index", ErrorDe([] { CheckListIndex(5, 2); }), interno, "List index (5) out of bounds"},
      // The server's own text follows its sentence, with its codes.
      {"engine error",
       std::make_exception_ptr(
           EIBInterBaseError(-902, isc_bad_db_format, "file x is not a valid database", {isc_bad_db_format})),
       "El fichero de la conexión no es una base de datos: compruebe la ruta de la conexión.",
       "file x is not a valid database\nSQLCODE -902, código GDS 335544323"},
      // Texts that are not the platform's own stay as they are.
      {"Spanish text of the layer",
       ErrorDe([] { DatabaseError(Texto(TTexto::CampoObligatorio).arg("Código"), nullptr); }),
       "El campo 'Código' debe tener un valor", ""},
      {"Spanish conversion", ErrorDe([] { StrToInt("doce"); }), "'doce' no es un número entero válido", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ASSERT_TRUE(c.error);
    const TMensajeErrorBD mensaje = MensajeErrorBD(c.error, nullptr);
    EXPECT_EQ(mensaje.Texto, c.texto);
    EXPECT_EQ(mensaje.Detalles, c.detalles);
    // The exception keeps its own text for its callers.
    EXPECT_TRUE((c.detalles.isEmpty() ? c.texto : c.detalles).startsWith(ExceptionMessage(c.error)));
  }
}

// An exception a procedure raised reads as the text it was raised with, its engine text as details.
TEST(MensajeErrorBDTest, AProceduresExceptionReadsAsItsOwnText) {
  const QString motor = "exception 7\r\n-E_SIN_STOCK\r\n-No hay existencias de 'TORN-M8'";
  const std::exception_ptr error = std::make_exception_ptr(EIBInterBaseError(-836, isc_except, motor, {isc_except}));
  const TMensajeErrorBD mensaje = MensajeErrorBD(error, nullptr);
  EXPECT_EQ(mensaje.Texto, "No hay existencias de 'TORN-M8'");
  EXPECT_TRUE(mensaje.Detalles.startsWith(motor)) << mensaje.Detalles.toStdString();
  EXPECT_EQ(ExceptionMessage(error), motor);
}

}  // namespace
}  // namespace ov::test
