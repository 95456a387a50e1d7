// Lookups of dictionary fields: the key column a lookup returns and the statement that reads a
// lookup field's description.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace ov {

class TIBTransaction;

// The primary-key columns of a table in key order, trimmed (none for a view or a procedure); read
// once per connection on the transaction given.
QStringList ClavePrimaria(TIBTransaction* Transaction, const QString& Table);

// Whether a table or view of that name exists: known from the primary keys read once per
// connection, else asked.
bool ExisteTabla(TIBTransaction* Transaction, const QString& Table);

// A segment of a declared foreign key, joined with the referenced key's column; names trimmed.
struct TSegmentoClaveAjena {
  QString Restriccion;
  QString Indice;
  QString Campo;
  int Posicion = 0;
  QString TablaRef;
  QString CampoRef;
  QString Tabla;
  bool operator==(const TSegmentoClaveAjena&) const = default;
};
// The foreign-key segments of a table, or (Dependientes) those that reference it, by index name and
// position; read once per connection on the transaction given.
std::vector<TSegmentoClaveAjena> ClavesAjenasDe(TIBTransaction* Transaction, const QString& Table, bool Dependientes);

// How many rows of other tables refer, by a declared foreign key, to the row of Table whose key
// columns hold the values given (by column name); keys that reference other columns are not
// counted.
int FilasQueLaUsan(TIBTransaction* Transaction, const QString& Table, const QHash<QString, QString>& Clave);
// The same through the keys given as segments (grouped by Restriccion, Tabla the referencing table).
int FilasQueLaUsan(TIBTransaction* Transaction, const std::vector<TSegmentoClaveAjena>& Segmentos,
                   const QHash<QString, QString>& Clave);

// The key column of a lookup: the first primary-key column of OjearTabla not listed in the
// ";"-separated OjearExcluir (a "TABLE:values" OjearTabla is split into the table and OjearDatos,
// its leading key columns going to OjearExcluir), else the first column selected by OjearSQL;
// empty for "*". Never raises: errors are logged.
QString PrimerCampoSel(TIBTransaction* Transaction, QString& OjearTabla, const QString& OjearSQL, QString& OjearDatos,
                       QString& OjearExcluir);

// "select max(DescField) from <table> where <conditions>" that reads the description of field
// FieldName of table TableName: from its lookup table (DescField may add "|" and an explicit key
// column) or, without lookup settings, from the table its foreign key references. Empty when no
// table or condition is found. Database errors propagate.
QString BuildOjearDescSQL(TIBTransaction* Transaction, const QString& TableName, const QString& FieldName,
                          const QString& OjearTabla, const QString& OjearSQL, const QString& DescField);

}  // namespace ov
