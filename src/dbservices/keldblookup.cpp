#include "dbservices/keldblookup.h"

#include "dbservices/keldbdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/sysutils.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

namespace ov {

namespace {

// The primary keys of every table, and a row without column for each table or view (one without
// key has that row only).
const QString kPrimaryKeysSQL = QStringLiteral(
    "select b.RDB$RELATION_NAME, a.RDB$FIELD_NAME, a.RDB$FIELD_POSITION from RDB$INDEX_SEGMENTS a join "
    "RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
    "union all select RDB$RELATION_NAME, null, null from RDB$RELATIONS order by 1, 3 nulls first ");

// A table or view created since the whole reading.
const QString kTableSQL = QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :nombreTabla");
const QString kPrimaryKeySQL = QStringLiteral(
    "select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = "
    "b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :nombreTabla order by "
    "a.RDB$FIELD_POSITION ");

// Foreign keys joined with their referenced unique keys; a filter may be put before the order.
const QString kForeignKeysSQL = QStringLiteral(
    "select relc.rdb$constraint_name, relc.rdb$index_name,ise.rdb$field_name, "
    "ise.rdb$field_position,relc2.rdb$relation_name,ise2.rdb$field_name,relc.rdb$relation_name from "
    "rdb$index_segments ise join rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join "
    "rdb$ref_constraints rec on rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints "
    "relc2 on relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on "
    "relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position ");
const QString kForeignKeysOrder = QStringLiteral("order by relc.rdb$index_name, ise.rdb$field_position");

// Blanks separate; ")" and "," are tokens (first select item), or "(", ")" and "=" (conditions).
const QString kSelectListDelimiters = QStringLiteral("\"0: = \t\n\r\";\"1)),\"");
const QString kConditionDelimiters = QStringLiteral("\"0: = \t\n\r\";\"1)()=\"");

// Runs sql with text parameters on the caller's transaction (started when inactive, and then
// ended again) and calls row for every row.
void ForEachRow(TIBTransaction* transaction, const QString& sql, const QStringList& paramNames,
                const QStringList& values, const std::function<void(TIBSQL&)>& row) {
  TTransactionGuard<TIBTransaction> active(transaction);
  TIBSQL statement;
  statement.SetDatabase(transaction->DefaultDatabase());
  statement.SetTransaction(transaction);
  statement.SetSQL(sql);
  for (int i = 0; i < paramNames.size(); ++i) statement.ParamByName(paramNames[i])->SetAsString(values[i]);
  for (statement.ExecQuery(); !statement.Eof(); statement.Next()) row(statement);
  statement.Close();
  active.Commit();
}

// The primary key of every table and view there was at the first reading (empty for one without),
// once per connection (kind "claves primarias").
const QHash<QString, QStringList>& PrimaryKeys(TIBTransaction* transaction) {
  using Claves = QHash<QString, QStringList>;
  return *transaction->DefaultDatabase()->Cache().Valor<Claves>("claves primarias", {}, [&] {
    Claves read;
    ForEachRow(transaction, kPrimaryKeysSQL, {}, {}, [&](TIBSQL& row) {
      QStringList& columns = read[row.Fields(0)->AsString()];
      if (!row.Fields(1)->IsNull()) columns << row.Fields(1)->AsString().trimmed();
    });
    return read;
  });
}

TSegmentoClaveAjena Segment(TIBSQL& row) {
  const auto name = [&row](int column) { return row.Fields(column)->AsString().trimmed(); };
  return {name(0), name(1), name(2), int(row.Fields(3)->AsLong()), name(4), name(5), name(6)};
}

// The primary-key columns of a table in key order, quoted for SQL.
QStringList QuotedKeyColumns(TIBTransaction* transaction, const QString& table) {
  QStringList keys = ClavePrimaria(transaction, table);
  for (QString& key : keys) key = QuoteIdentifier(key, true);
  return keys;
}

QString ErrorText(const std::exception& error) {
  if (const auto* exception = dynamic_cast<const Exception*>(&error)) return exception->Message();
  return QString::fromUtf8(error.what());
}

// The key of "TABLE:values": the table, its fixed leading key columns and the next one.
QString KeyAfterFixedValues(TIBTransaction* transaction, QString& ojearTabla, QString& ojearDatos,
                            QString& ojearExcluir) {
  const int colon = int(ojearTabla.indexOf(':'));
  ojearDatos = ojearTabla.mid(colon + 1);
  ojearTabla = ojearTabla.left(colon);
  const int fixed = CountWords(ojearDatos, TCharSet{';'}, false);
  const QStringList keys = QuotedKeyColumns(transaction, ojearTabla);
  ojearExcluir = keys.mid(0, fixed).join(';');
  if (keys.size() > fixed) return keys[fixed];
  ojearExcluir.clear();
  return {};
}

// The first selected column of a SELECT; empty when the statement does not start that way.
QString FirstSelectedColumn(const QString& sql) {
  TStringList tokens;
  QString rest;
  TokenizeStr(sql, kSelectListDelimiters, true, true, 3, tokens, litDoubleQuoted, litBlockComment, QString(), true,
              rest);
  if (tokens.Count() > 2 && tokens[0] == QLatin1String("SELECT") &&
      (tokens[2] == QLatin1String(",") || tokens[2] == QLatin1String("FROM")))
    return tokens[1];
  return {};
}

// The condition "COLUMN = value" that the WHERE clause of a lookup SELECT makes on a column, as
// written; empty when it has none.
QString ConditionOnColumn(const TStringList& tokens, const QString& sql, const QString& column) {
  const int where = IndexOfFrom(tokens, QStringLiteral("WHERE"), 0);
  if (where < 0) return {};
  for (int i = IndexOfFrom(tokens, column, where + 1); i >= 0; i = IndexOfFrom(tokens, column, i + 1)) {
    if (tokens.Count() - i - 1 < 2) return {};
    if (tokens[i + 1] == QLatin1String("=")) return GetOriginalString(tokens, sql, i, i + 3, true);
  }
  return {};
}

// Conditions of the lookup table's key: the last key column (or the explicit one) against the
// field, then each further column as the lookup SELECT restricts it, up to the first it does not.
QString LookupConditions(TIBTransaction* transaction, const QString& fieldName, const QString& ojearTabla,
                         const QString& ojearSQL, const QString& keyColumn) {
  QStringList keys = ClavePrimaria(transaction, ojearTabla);
  if (keys.isEmpty()) return {};
  std::reverse(keys.begin(), keys.end());
  TStringList tokens;
  QString rest;
  TokenizeStr(ojearSQL, kConditionDelimiters, true, true, -1, tokens, 0, 0, QString(), true, rest);
  QString conditions = (keyColumn.isEmpty() ? QuoteName(keys[0]) : keyColumn) + " = " + ParamMarker(fieldName);
  for (int i = 1; i < keys.size(); ++i) {
    const QString condition = ConditionOnColumn(tokens, ojearSQL, keys[i].toUpper());
    if (condition.isEmpty()) break;
    conditions += " and " + condition;
  }
  return conditions;
}

// Conditions and referenced table of the foreign key that ends in the field (the greatest
// constraint name when several do).
QString ForeignKeyConditions(TIBTransaction* transaction, const QString& tableName, const QString& fieldName,
                             QString& table) {
  const std::vector<TSegmentoClaveAjena> segments = ClavesAjenasDe(transaction, tableName, false);
  const QString campo = TrimRight(fieldName);
  QString constraint;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const TSegmentoClaveAjena& s = segments[i];
    const bool last = i + 1 == segments.size() || segments[i + 1].Indice != s.Indice;
    if (last && s.Campo == campo && s.Restriccion > constraint) constraint = s.Restriccion;
  }
  QStringList conditions;
  for (const TSegmentoClaveAjena& s : segments) {
    if (s.Restriccion != constraint || constraint.isEmpty()) continue;
    conditions << QuoteName(s.CampoRef) + " = " + ParamMarker(s.Campo);
    table = QuoteName(s.TablaRef);
  }
  return conditions.join(" and ");
}

}  // namespace

bool ExisteTabla(TIBTransaction* Transaction, const QString& Table) {
  if (PrimaryKeys(Transaction).contains(TrimRight(Table))) return true;
  bool exists = false;
  ForEachRow(Transaction, kTableSQL, {QStringLiteral("nombreTabla")}, {Table}, [&](TIBSQL&) { exists = true; });
  return exists;
}

// Every table's primary key, read at once; a table that was not there then is read alone (kind
// "clave primaria"). Both once per connection; a table without key read alone is asked again.
QStringList ClavePrimaria(TIBTransaction* Transaction, const QString& Table) {
  const QHash<QString, QStringList>& claves = PrimaryKeys(Transaction);
  const auto found = claves.constFind(TrimRight(Table));
  if (found != claves.cend()) return *found;
  const auto* keys = Transaction->DefaultDatabase()->Cache().Valor<QStringList>(
      "clave primaria", Table, [&]() -> std::optional<QStringList> {
        QStringList read;
        ForEachRow(Transaction, kPrimaryKeySQL, {QStringLiteral("nombreTabla")}, {Table},
                   [&](TIBSQL& row) { read << row.Fields(0)->AsString().trimmed(); });
        if (read.isEmpty()) return std::nullopt;
        return read;
      });
  return keys ? *keys : QStringList();
}

// Every foreign key, read at once (kind "claves ajenas"); those of a table that was not there then
// are read alone (kind "claves ajenas de"; none found is asked again). Both once per connection. The
// tables there were are those whose primary keys were read first.
std::vector<TSegmentoClaveAjena> ClavesAjenasDe(TIBTransaction* Transaction, const QString& Table, bool Dependientes) {
  using Segmentos = std::vector<TSegmentoClaveAjena>;
  const QHash<QString, QStringList>& tablas = PrimaryKeys(Transaction);
  TCacheConexion& cache = Transaction->DefaultDatabase()->Cache();
  const QString tabla = TrimRight(Table);
  if (!tablas.contains(tabla)) {
    const QString filter = Dependientes ? QStringLiteral("where relc2.rdb$relation_name=:tabla ")
                                        : QStringLiteral("where relc.rdb$relation_name=:tabla ");
    const auto* read = cache.Valor<Segmentos>("claves ajenas de", filter + Table, [&]() -> std::optional<Segmentos> {
      Segmentos segments;
      ForEachRow(Transaction, kForeignKeysSQL + filter + kForeignKeysOrder, {QStringLiteral("tabla")}, {Table},
                 [&](TIBSQL& row) { segments.push_back(Segment(row)); });
      if (segments.empty()) return std::nullopt;
      return segments;
    });
    return read ? *read : Segmentos();
  }
  const Segmentos& todas = *cache.Valor<Segmentos>("claves ajenas", {}, [&] {
    Segmentos read;
    ForEachRow(Transaction, kForeignKeysSQL + kForeignKeysOrder, {}, {},
               [&](TIBSQL& row) { read.push_back(Segment(row)); });
    return read;
  });
  Segmentos segments;
  for (const TSegmentoClaveAjena& s : todas)
    if ((Dependientes ? s.TablaRef : s.Tabla) == tabla) segments.push_back(s);
  return segments;
}

int FilasQueLaUsan(TIBTransaction* Transaction, const QString& Table, const QHash<QString, QString>& Clave) {
  return FilasQueLaUsan(Transaction, ClavesAjenasDe(Transaction, Table, true), Clave);
}

int FilasQueLaUsan(TIBTransaction* Transaction, const std::vector<TSegmentoClaveAjena>& Segmentos,
                   const QHash<QString, QString>& Clave) {
  // The conditions of each referencing key, by constraint; names from the catalogue, values as
  // parameters.
  struct Referencia {
    QString tabla;
    QStringList condiciones, nombres, valores;
    bool completa = true;
  };
  QList<QString> orden;
  QHash<QString, Referencia> referencias;
  for (const TSegmentoClaveAjena& s : Segmentos) {
    if (!referencias.contains(s.Restriccion)) orden << s.Restriccion;
    Referencia& r = referencias[s.Restriccion];
    r.tabla = s.Tabla;
    if (!Clave.contains(s.CampoRef)) r.completa = false;
    const QString nombre = QStringLiteral("p%1").arg(r.nombres.size());
    r.condiciones << QuoteIdentifier(s.Campo, true) + QStringLiteral(" = :") + nombre;
    r.nombres << nombre;
    r.valores << Clave.value(s.CampoRef);
  }
  int filas = 0;
  for (const QString& restriccion : orden) {
    const Referencia& r = referencias[restriccion];
    if (!r.completa) continue;
    const QString sql = QStringLiteral("select count(*) from %1 where %2")
                            .arg(QuoteIdentifier(r.tabla, true), r.condiciones.join(QStringLiteral(" and ")));
    ForEachRow(Transaction, sql, r.nombres, r.valores, [&](TIBSQL& row) { filas += int(row.Fields(0)->AsLong()); });
  }
  return filas;
}

QString PrimerCampoSel(TIBTransaction* Transaction, QString& OjearTabla, const QString& OjearSQL, QString& OjearDatos,
                       QString& OjearExcluir) {
  QString result;
  try {
    if (!OjearTabla.isEmpty()) {
      if (!OjearTabla.contains(':')) {
        const QString excluded = ';' + OjearExcluir + ';';
        for (const QString& key : QuotedKeyColumns(Transaction, OjearTabla))
          if (!excluded.contains(';' + key + ';')) {
            result = key;
            break;
          }
      } else if (!OjearDatos.isEmpty() || !OjearExcluir.isEmpty()) {
        Log(tlError, "OjearTabla (" + OjearTabla +
                         ") tiene campos añadidos y al mismo tiempo está rellenado ojearDatos (" + OjearDatos +
                         ") o ojearExcluir (" + OjearExcluir + ").");
        return {};
      } else {
        result = KeyAfterFixedValues(Transaction, OjearTabla, OjearDatos, OjearExcluir);
      }
    }
    if (!OjearSQL.isEmpty()) {
      const QString column = FirstSelectedColumn(OjearSQL);
      if (!column.isEmpty()) result = column;
    }
    if (result == QLatin1String("*")) result.clear();
  } catch (const std::exception& error) {
    Log(tlError, "Excepción en PrimerCampoSel: " + ErrorText(error));
  }
  return result;
}

QString BuildOjearDescSQL(TIBTransaction* Transaction, const QString& TableName, const QString& FieldName,
                          const QString& OjearTabla, const QString& OjearSQL, const QString& DescField) {
  QString descField = DescField;
  QString conditions, table;
  if (!OjearTabla.isEmpty() || !OjearSQL.isEmpty()) {
    QString keyColumn;
    const int bar = int(descField.indexOf('|'));
    if (bar >= 0) {
      keyColumn = descField.mid(bar + 1);
      descField = descField.left(bar);
    }
    conditions = LookupConditions(Transaction, FieldName, OjearTabla, OjearSQL, keyColumn);
    table = QuoteName(OjearTabla);
  } else {
    conditions = ForeignKeyConditions(Transaction, TableName, FieldName, table);
  }
  if (conditions.isEmpty() || table.isEmpty()) return {};
  return "select max(" + descField + ") from " + table + " where " + conditions;
}

}  // namespace ov
