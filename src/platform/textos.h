// The texts the platform layer shows to users, all in one table. Arguments are filled with
// QString::arg in the order of the %n markers.
#pragma once

#include <QString>

namespace ov {

enum class TTexto {
  NoEsEntero,         // '%1' (the text)
  NoEsNumero,         // '%1'
  NoEsBooleano,       // '%1'
  NoEsBooleanoCampo,  // '%1' (the text), '%2' (the field)
  NoEsFecha,          // '%1'
  NoEsHora,           // '%1'
  NoEsFechaHora,      // '%1'
  NoEsMarcaTiempo,    // '%1.%2' (day number, milliseconds)
  NoEsGuid,           // '%1'
  FechaNoValida,      // a year, month or day out of range
  HoraNoValida,       // an hour, minute, second or millisecond out of range
  FueraDeRango,       // %1 (value), '%2' (field), %3 and %4 (limits)
  CampoObligatorio,   // '%1' (field)
  RegistroNoEncontrado,
  FiltroNoValido,  // %1 (the expression)
  NoSePuedeCrear,  // "%1" (file), %2 (reason)
  NoSePuedeAbrir,  // "%1" (file), %2 (reason)
  ErrorLectura,
  ErrorEscritura,
  TamanoFijo,
};

// The text of Id, with its %n markers unfilled.
QString Texto(TTexto Id);

}  // namespace ov
