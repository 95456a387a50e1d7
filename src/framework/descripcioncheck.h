// What a table's CHECK constraint lets a field hold, read from its source, in Spanish words.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// The rule of a check on one column: Frase follows "El campo 'X' de Y " ("solo admite 'A' o 'B'",
// "debe estar en mayúsculas").
struct TReglaCheck {
  QString Columna;
  QString Frase;
};

// The rule of Fuente ("check (CODIGO = upper(CODIGO))", as RDB$TRIGGER_SOURCE holds it) when it
// is made of comparisons of one column with values, lists, patterns or its upper case joined by
// "and"; nothing when it cannot be told in words.
std::optional<TReglaCheck> DescribirCheck(const QString& Fuente);

// The names Fuente uses outside its string literals, upper-cased unless quoted: the columns it
// reads are among them.
QStringList NombresDeCheck(const QString& Fuente);

}  // namespace ov
