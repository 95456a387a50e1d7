/*
 * Maps each TTexto id to the Spanish text shown to users, through a fixed table of pairs searched
 * in order. Texto returns the text with its %n markers unfilled, so callers fill them with
 * QString::arg.
 */
#include "platform/textos.h"

#include <array>
#include <utility>

namespace ov {

namespace {

// The size 20 is the number of entries. The literals are UTF-8 (accented letters), so Texto
// decodes them with QString::fromUtf8 rather than Latin-1.
constexpr std::array<std::pair<TTexto, const char*>, 20> kTextos = {{
    {TTexto::NoEsEntero, "'%1' no es un número entero válido"},
    {TTexto::NoEsNumero, "'%1' no es un número válido"},
    {TTexto::NoEsBooleano, "'%1' no es un valor lógico válido"},
    {TTexto::NoEsBooleanoCampo, "'%1' no es un valor lógico válido para el campo '%2'"},
    {TTexto::NoEsFecha, "'%1' no es una fecha válida"},
    {TTexto::NoEsHora, "'%1' no es una hora válida"},
    {TTexto::NoEsFechaHora, "'%1' no es una fecha y hora válida"},
    {TTexto::NoEsMarcaTiempo, "'%1.%2' no es una marca de tiempo válida"},
    {TTexto::NoEsGuid, "'%1' no es un identificador GUID válido"},
    {TTexto::FechaNoValida, "Fecha no válida: el año, el mes o el día están fuera de rango"},
    {TTexto::HoraNoValida, "Hora no válida: la hora, los minutos o los segundos están fuera de rango"},
    {TTexto::FueraDeRango, "%1 no es un valor válido para el campo '%2': debe estar entre %3 y %4"},
    {TTexto::CampoObligatorio, "El campo '%1' debe tener un valor"},
    {TTexto::RegistroNoEncontrado, "No se ha encontrado el registro"},
    {TTexto::FiltroNoValido, "La condición del filtro no es válida: %1"},
    {TTexto::NoSePuedeCrear, "No se puede crear el archivo \"%1\". %2"},
    {TTexto::NoSePuedeAbrir, "No se puede abrir el archivo \"%1\". %2"},
    {TTexto::ErrorLectura, "Error al leer los datos"},
    {TTexto::ErrorEscritura, "Error al escribir los datos"},
    {TTexto::TamanoFijo, "No se puede cambiar el tamaño de estos datos"},
}};

}  // namespace

QString Texto(TTexto Id) {
  // This is a linear search, and the first entry whose id matches wins.
  for (const auto& [id, texto] : kTextos)
    if (id == Id) return QString::fromUtf8(texto);
  // An id with no entry in the table gives a null QString rather than raising.
  return QString();
}

}  // namespace ov
