// Lookups ("ojear"): which fields have one, and the selection forms that show them.
#pragma once

class QObject;

namespace ov {

// Whether the field of a control (or the field itself) has a lookup: a text field with its own
// selection event, a lookup table or statement, or a colour (size 8, named COLOR...); an integer
// field with its own event, table or statement; any blob, memo or date/time field.
bool CampoTieneOjear(QObject* Control);

}  // namespace ov
