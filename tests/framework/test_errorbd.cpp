// What the user reads for a record another user holds or changed: the sentence by category, the
// engine's text kept in the details.
#include "firebird/ib.h"
#include "framework/errorbd.h"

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

}  // namespace
}  // namespace ov::test
