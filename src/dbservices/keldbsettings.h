// Settings kept in the application's database under a key path and a value name, in one of four
// scopes, through the procedures Z_REG_SET_VALOR, Z_REG_GET_VALOR and Z_REG_DEL_VALOR.
#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace ov {

class TIBTransaction;

// Scope bits: per database user and per workstation (neither: shared by everybody).
enum : int { RegScopeUser = 1, RegScopeWorkstation = 2 };

// Stores the value: integers, Booleans and bytes as integer, floats as double, dates as
// timestamp, text as string; any other kind (invalid, null of any kind, 64-bit integers, ...) raises
// "Error de conversión.". A key over 254 or a name over 60 characters raises "El parámetro es
// demasiado largo.". Each routine commits a transaction it started (rolls it back on failure)
// and commits an active one retaining.
void RegSetValue(int Scope, const QString& Key, const QString& ValueName, const QVariant& Value,
                 TIBTransaction* Transaction);
// True when the setting exists; Value then takes its first non-null value (left as it was when
// all are null); a blob value raises "Blob de momento no funciona.". An inactive transaction is
// left so: the read runs in its database's read-only read-committed transaction.
bool RegGetValue(int Scope, const QString& Key, const QString& ValueName, QVariant& Value, TIBTransaction* Transaction);
// RegGetValue kept by the transaction's database (kind "registro"): a setting found is read once per
// connection, one not found is asked again at its next use. RegSetValue and RegDeleteValue on the
// same connection make it read again; another workstation's change is read at the next connect.
bool RegGetValueKept(int Scope, const QString& Key, const QString& ValueName, QVariant& Value,
                     TIBTransaction* Transaction);
// Every setting of the scope named ValueName under a key that starts with KeyPrefix, by key, in one
// statement (a blob value raises as in RegGetValue).
QHash<QString, QVariant> RegGetValues(int Scope, const QString& KeyPrefix, const QString& ValueName,
                                      TIBTransaction* Transaction);
void RegDeleteValue(int Scope, const QString& Key, const QString& ValueName, TIBTransaction* Transaction);
// The user's spreadsheet export path, shown to him and never run (the user's own scope only:
// rows of the workstation scope may come from another user); a stored path that names no
// existing file is deleted and gives the empty text.
QString GetExcelPath(TIBTransaction* Transaction);

}  // namespace ov
