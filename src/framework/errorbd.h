// What the user reads for a failure: a Spanish sentence by the error's category, with the
// engine's own text kept as details.
#pragma once

#include "firebird/ib.h"

#include <QString>
#include <exception>

namespace ov {

class TDM;

struct TMensajeErrorBD {
  QString Texto;     // the sentence shown
  QString Detalles;  // the engine's text and codes; empty when Texto is already all there is
  TIBErrorCategory Categoria = TIBErrorCategory::Other;
};

// The message for Error, raised on the connection of Dm (may be null).
TMensajeErrorBD MensajeErrorBD(const std::exception_ptr& Error, TDM* Dm);

// The connection went away (also in the middle of a commit): it must be attached again.
bool ConexionPerdida(TIBErrorCategory Categoria);

// For a post or delete that found its record changed by another user: shows Texto with, for
// each value the user typed, the field's label, what they typed and what the record holds now,
// and lets them reload the record or cancel their edit. Dm (may be null) gives the labels.
void ResolverRegistroCambiado(const std::exception_ptr& Error, const QString& Texto, TDM* Dm);

}  // namespace ov
