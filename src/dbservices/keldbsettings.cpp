/*
 * Stores settings as database rows addressed by a scope root, the user and workstation parts, a
 * key and a value name, through stored procedures and a select. Every public call goes through
 * RunSettingStatement, which checks lengths, binds the address, runs the statement and ends the
 * transaction. Writes and deletes then drop the connection-kept copy, so the next RegGetValueKept
 * reads the row again. A value goes into one typed parameter chosen by its variant kind; a read
 * takes the first non-null typed column.
 */
#include "dbservices/keldbutils.h"

#include <QDateTime>

#include <functional>
#include <optional>

#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"

namespace ov {

namespace {

const char* const kExcelKey = "RUZOVIVIVIR\\OPCIONES\\EXPORT";
const char* const kExcelValue = "EXCEL_PATH";

QString ScopeRoot(int scope) {
  // Bits other than user and workstation are masked off; with neither set the plain root is used.
  switch (scope & (RegScopeUser | RegScopeWorkstation)) {
    case RegScopeUser: return "HDBKEY_CUR_USER";
    case RegScopeWorkstation: return "HDBKEY_LOCAL_MACH";
    case RegScopeUser | RegScopeWorkstation: return "HDBKEY_CUR_USER_Y_HDBKEY_LOCAL_MACH";
    default: return "HDBKEY_ROOT";
  }
}

// Empty text selects the current user or workstation; null leaves the part out.
void SetScopePart(TIBSQLVAR* param, bool inScope) {
  if (inScope)
    param->SetAsString(QString(""));
  else
    param->SetIsNull(true);
}

// The common frame: length checks, the statement with the address parameters on the
// transaction, then the transaction's end (commit, or commit retaining when it was active;
// a transaction started here is rolled back when the statement fails).
void RunSettingStatement(int scope, const QString& key, const QString& valueName, TIBTransaction* transaction,
                         const QString& sql, const std::function<void(TIBSQL&)>& run) {
  // Checked before any transaction is started, so an over-long name changes nothing.
  if (key.size() > 254 || valueName.size() > 60) throw Exception("El parámetro es demasiado largo.");
  TIBSQL statement;
  statement.SetTransaction(transaction);
  const bool wasActive = transaction->Active();
  // Only a transaction that was inactive is started here, and only that one is ended on failure.
  if (!wasActive) transaction->StartTransaction();
  try {
    statement.SetSQL(sql);
    statement.Prepare();
    SetScopePart(statement.ParamByName("usuario"), scope & RegScopeUser);
    SetScopePart(statement.ParamByName("estacion"), scope & RegScopeWorkstation);
    statement.ParamByName("claveRoot")->SetAsString(ScopeRoot(scope));
    statement.ParamByName("clave")->SetAsString(key);
    statement.ParamByName("nombreValor")->SetAsString(valueName);
    // run executes and reads while the statement is open; it is closed before the transaction
    // ends.
    run(statement);
    statement.Close();
  } catch (...) {
    if (!wasActive) ShutDownIBObject(transaction);
    throw;
  }
  // Commit retaining persists the work yet keeps the caller's transaction running.
  if (wasActive)
    transaction->CommitRetaining();
  else
    transaction->Commit();
}

// An active transaction reads with its own uncommitted writes; otherwise the database's own
// read-only read-committed one sees the latest commits without a start or a commit on the server.
TIBTransaction* ReadTransaction(TIBTransaction* transaction) {
  TIBDatabase* database = transaction->DefaultDatabase();
  // A transaction without a default database is used as given.
  return transaction->Active() || !database ? transaction : database->InternalTransaction();
}

// The value parameter chosen by the variant's kind, or null for a kind that is not stored.
const char* ValueParameter(const QVariant& value) {
  // Example: an Int goes to valInteger, a QDate to valTimestamp, and a QByteArray finds no
  // parameter and raises in SetValueParameter.
  switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::UChar: return "valInteger";
    case QMetaType::Float:
    case QMetaType::Double: return "valDouble";
    case QMetaType::QDateTime:
    case QMetaType::QDate: return "valTimestamp";
    case QMetaType::QString: return "valString";
    default: return nullptr;
  }
}

void SetValueParameter(TIBSQL& statement, const QVariant& value) {
  // All five are nulled first so only one value column carries data.
  for (const char* name : {"valInteger", "valDouble", "valTimestamp", "valString", "valBlob"})
    statement.ParamByName(name)->SetIsNull(true);
  const char* name = ValueParameter(value);
  if (!name || value.isNull()) throw Exception("Error de conversión.");
  TIBSQLVAR* param = statement.ParamByName(name);
  // A Bool is stored as 1 or 0 in the integer column.
  if (value.typeId() == QMetaType::Bool)
    param->SetAsLong(value.toBool() ? 1 : 0);
  else
    param->SetAsVariant(value);
}

// The first non-null value column of the row; Value is left as it was when all are null.
void ReadValue(TIBSQL& statement, QVariant& value) {
  // Integer, double, timestamp, string, in that order; a blob-only row raises.
  if (TIBSQLVAR* v = statement.FieldByName("S_VAL_INTEGER"); !v->IsNull()) {
    value = v->AsLong();
  } else if (v = statement.FieldByName("S_VAL_DOUBLE"); !v->IsNull()) {
    value = v->AsDouble();
  } else if (v = statement.FieldByName("S_VAL_TIMESTAMP"); !v->IsNull()) {
    value = v->AsVariant();
  } else if (v = statement.FieldByName("S_VAL_STRING"); !v->IsNull()) {
    value = v->AsString();
  } else if (!statement.FieldByName("S_VAL_BLOB")->IsNull()) {
    throw Exception("Blob de momento no funciona.");
  }
}

// The key of a setting among the connection's kept ones.
QString KeptKey(int scope, const QString& key, const QString& valueName) {
  // Newlines separate the parts, as "HDBKEY_CUR_USER\nKEY\nNAME".
  return ScopeRoot(scope) + u'\n' + key + u'\n' + valueName;
}

void ForgetKept(int scope, const QString& key, const QString& valueName, TIBTransaction* transaction) {
  if (TIBDatabase* database = transaction->DefaultDatabase())
    database->Cache().Olvidar<QVariant>("registro", KeptKey(scope, key, valueName));
}

}  // namespace

void RegSetValue(int Scope, const QString& Key, const QString& ValueName, const QVariant& Value,
                 TIBTransaction* Transaction) {
  RunSettingStatement(Scope, Key, ValueName, Transaction,
                      "execute procedure Z_REG_SET_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor, "
                      ":valInteger, :valDouble, :valTimestamp, :valString, :valBlob ",
                      [&](TIBSQL& statement) {
                        SetValueParameter(statement, Value);
                        statement.ExecQuery();
                      });
  // Forgotten after the write's transaction has ended, so a later kept read fetches the new row.
  ForgetKept(Scope, Key, ValueName, Transaction);
}

bool RegGetValue(int Scope, const QString& Key, const QString& ValueName, QVariant& Value,
                 TIBTransaction* Transaction) {
  bool found = false;
  RunSettingStatement(Scope, Key, ValueName, ReadTransaction(Transaction),
                      "select * from Z_REG_GET_VALOR (:claveRoot, :usuario, :estacion, :clave, :nombreValor) ",
                      [&](TIBSQL& statement) {
                        statement.ExecQuery();
                        found = !statement.Eof();
                        if (found) ReadValue(statement, Value);
                      });
  return found;
}

void RegDeleteValue(int Scope, const QString& Key, const QString& ValueName, TIBTransaction* Transaction) {
  RunSettingStatement(Scope, Key, ValueName, Transaction,
                      "execute procedure Z_REG_DEL_VALOR :claveRoot, :usuario, :estacion, :clave, :nombreValor ",
                      [](TIBSQL& statement) { statement.ExecQuery(); });
  ForgetKept(Scope, Key, ValueName, Transaction);
}

bool RegGetValueKept(int Scope, const QString& Key, const QString& ValueName, QVariant& Value,
                     TIBTransaction* Transaction) {
  TIBDatabase* database = Transaction->DefaultDatabase();
  // Without a database there is nowhere to keep the value, so it is read each time.
  if (!database) return RegGetValue(Scope, Key, ValueName, Value, Transaction);
  const QVariant* kept =
      database->Cache().Valor<QVariant>("registro", KeptKey(Scope, Key, ValueName), [&]() -> std::optional<QVariant> {
        // Starts as the caller's Value because ReadValue leaves it unchanged when every value
        // column is null.
        QVariant read = Value;
        if (!RegGetValue(Scope, Key, ValueName, read, Transaction)) return std::nullopt;
        return read;
      });
  // When Valor returns a value it is copied into Value and true is returned; a null result returns
  // false with Value untouched.
  if (kept) Value = *kept;
  return kept != nullptr;
}

QHash<QString, QVariant> RegGetValues(int Scope, const QString& KeyPrefix, const QString& ValueName,
                                      TIBTransaction* Transaction) {
  QHash<QString, QVariant> values;
  // The prefix passes the same length check as a key; the rows whose key starts with it are mapped
  // by their full key.
  RunSettingStatement(
      Scope, KeyPrefix, ValueName, ReadTransaction(Transaction),
      "select r.CLAVE, r.VAL_INTEGER as S_VAL_INTEGER, r.VAL_DOUBLE as S_VAL_DOUBLE, r.VAL_TIMESTAMP as "
      "S_VAL_TIMESTAMP, r.VAL_STRING as S_VAL_STRING, r.VAL_BLOB as S_VAL_BLOB "
      "from Z_REG_PARTES (:usuario, :estacion) p join Z_REGISTRO r on r.USUARIO = p.S_USUARIO and r.ESTACION = "
      "p.S_ESTACION where r.CLAVE_ROOT = :claveRoot and r.NOMBRE_VALOR = :nombreValor and r.CLAVE starting with "
      ":clave ",
      [&](TIBSQL& statement) {
        for (statement.ExecQuery(); !statement.Eof(); statement.Next()) {
          QVariant value;
          ReadValue(statement, value);
          values.insert(statement.FieldByName("CLAVE")->AsString(), value);
        }
      });
  return values;
}

QString GetExcelPath(TIBTransaction* Transaction) {
  QVariant value;
  if (!RegGetValue(RegScopeUser, kExcelKey, kExcelValue, value, Transaction)) return {};
  const QString path = value.toString();
  // A stored path that no longer exists is deleted, and empty text is returned.
  if (FileExists(path)) return path;
  RegDeleteValue(RegScopeUser, kExcelKey, kExcelValue, Transaction);
  return {};
}

}  // namespace ov
