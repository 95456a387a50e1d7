// What the user reads for a failure: a Spanish sentence by the error's category, with the
// engine's own text kept as details.
#pragma once

#include "firebird/ib.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <utility>

namespace ov {

class TDM;
class TIBCustomDataSet;
class TIBDatabase;

struct TMensajeErrorBD {
  QString Texto;     // the sentence shown
  QString Detalles;  // the engine's text and codes; empty when Texto is already all there is
  TIBErrorCategory Categoria = TIBErrorCategory::Other;
};

// A failure of something the user asked for, told as Contexto followed by the Spanish sentence of
// the error behind it, which stays nested (its text also follows Contexto in Message()). Raise it
// inside the catch block of that error.
class EFalloEn : public Exception, public std::nested_exception {
 public:
  explicit EFalloEn(const QString& Contexto);
  const QString& Contexto() const { return contexto_; }

 private:
  QString contexto_;
};

// A start the database refused: Message() says it in Spanish, Detalles() is the engine's text.
class EArranqueRechazado : public Exception {
 public:
  EArranqueRechazado(const QString& Texto, QString Detalles);
  const QString& Detalles() const { return detalles_; }

 private:
  QString detalles_;
};

// Called in the catch block of a failure met while the program starts on Db: when the database
// refused the connection's user a right the start needs, raises EArranqueRechazado saying who
// connected, with which role, what was refused and what to do (the role to grant, Grupo being the
// role the configuration file Configuracion names); any other failure is raised again as it is.
[[noreturn]] void ArranqueRechazado(TIBDatabase& Db, const QString& Grupo, const QString& Configuracion);

// The message for Error, raised on the connection of Dm (may be null); an EFalloEn reads as its
// context followed by the sentence of the error behind it, or, when that error has none, as its
// context alone with the error's text as details.
TMensajeErrorBD MensajeErrorBD(const std::exception_ptr& Error, TDM* Dm);

// The connection went away (also in the middle of a commit): it must be attached again.
bool ConexionPerdida(TIBErrorCategory Categoria);

// For a post or delete that found its record changed by another user: shows Texto with, for
// each value the user typed, the field's label, what they typed and what the record holds now,
// and lets them reload the record or cancel their edit; either way the record is then read again.
// Dm (may be null) gives the labels. An error of that read reaches the caller.
void ResolverRegistroCambiado(const std::exception_ptr& Error, const QString& Texto, TDM* Dm);

// Texto, a blank line and, for each of Valores (what the user typed in DataSet, by field name), a
// line with the field's label and the value: the message of an edit that was not saved.
QString TextoNoGuardado(const QString& Texto, TIBCustomDataSet* DataSet,
                        const QList<std::pair<QString, QVariant>>& Valores, TDM* Dm);

// Shows the message of Error (other than a lost connection): the changed-record question for a
// record another user changed, else the sentence with its details.
void MostrarErrorBD(const std::exception_ptr& Error, const TMensajeErrorBD& Mensaje, TDM* Dm);

}  // namespace ov
