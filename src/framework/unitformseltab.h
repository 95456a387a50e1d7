// Lookups ("ojear"): which fields have one, and the selection forms that show them.
#pragma once

#include <QString>

class QObject;

namespace ov {

class TDataSet;

// Whether the field of a control (or the field itself) has a lookup: a text field with its own
// selection event, a lookup table or statement, or a colour (size 8, named COLOR...); an integer
// field with its own event, table or statement; any blob, memo or date/time field.
bool CampoTieneOjear(QObject* Control);

// Positions the dataset on the row of Texto in OjearCampo (exact match). With a path delimiter
// and a key field the text is a path from a root: each piece is looked for under the row found
// for the piece before (parent field equal to that row's key; null for the first). Answers
// whether the row was found.
bool LocalizarValor(TDataSet& DataSet, const QString& Texto, const QString& Delimitador, const QString& CampoPadre,
                    const QString& CampoClave, const QString& OjearCampo);
// The path of the current row: the texts of Campo from its root down to it, joined with
// Delimitador, following the parent field up through the key field until it is null or its row
// is missing. The dataset stays on the row.
QString RutaDeFila(TDataSet& DataSet, const QString& Campo, const QString& Delimitador, const QString& CampoPadre,
                   const QString& CampoClave);

}  // namespace ov
