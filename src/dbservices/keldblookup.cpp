#include "dbservices/keldblookup.h"

#include "dbservices/keldbdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/exceptions.h"

#include <QStringList>

#include <exception>
#include <functional>

namespace ov {

namespace {

const QString kPrimaryKeySQL = QStringLiteral(
    "select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = "
    "b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :nombreTabla order by "
    "a.RDB$FIELD_POSITION ");

const QString kPrimaryKeyDescSQL = QStringLiteral(
    "select a.RDB$FIELD_NAME from RDB$INDEX_SEGMENTS a join RDB$RELATION_CONSTRAINTS b on a.RDB$INDEX_NAME = "
    "b.RDB$INDEX_NAME where b.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' and b.RDB$RELATION_NAME = :nomTabla order by "
    "a.RDB$FIELD_POSITION desc ");

// The segments of the foreign key of a table whose last column is the given one.
const QString kForeignKeySQL = QStringLiteral(
    "select ise.rdb$field_name, relc2.rdb$relation_name, ise2.rdb$field_name from rdb$index_segments ise join "
    "rdb$relation_constraints relc on relc.rdb$index_name=ise.rdb$index_name join rdb$ref_constraints rec on "
    "rec.rdb$constraint_name=relc.rdb$constraint_name join rdb$relation_constraints relc2 on "
    "relc2.rdb$constraint_name=rec.rdb$const_name_uq join rdb$index_segments ise2 on "
    "relc2.rdb$index_name=ise2.rdb$index_name and ise2.rdb$field_position=ise.rdb$field_position where "
    "relc.rdb$constraint_name = (   select max(relc3.rdb$constraint_name)   from rdb$relation_constraints relc3 "
    "join rdb$index_segments ise3 on relc3.rdb$index_name = ise3.rdb$index_name   where relc3.rdb$constraint_type "
    "= 'FOREIGN KEY'   and relc3.rdb$relation_name = :nomTabla   and ise3.rdb$field_name = :nomCampo   and not "
    "exists (select 1 from rdb$index_segments ise4                   where ise4.rdb$index_name = "
    "ise3.rdb$index_name                   and ise4.rdb$field_position > ise3.rdb$field_position)) order by "
    "ise.rdb$field_position ");

// Blanks separate; ")" and "," are tokens (first select item), or "(", ")" and "=" (conditions).
const QString kSelectListDelimiters = QStringLiteral("\"0: = \t\n\r\";\"1)),\"");
const QString kConditionDelimiters = QStringLiteral("\"0: = \t\n\r\";\"1)()=\"");

// One statement on the caller's transaction, started when inactive and made inactive again
// (rolled back) at the end in that case.
class CatalogReader {
 public:
  explicit CatalogReader(TIBTransaction* transaction) : transaction_(transaction) {
    statement_.SetDatabase(transaction->DefaultDatabase());
    statement_.SetTransaction(transaction);
    started_ = !transaction->Active();
    if (started_) transaction->StartTransaction();
  }
  ~CatalogReader() {
    try {
      statement_.Close();
      if (started_ && transaction_->Active()) transaction_->SetActive(false);
    } catch (...) {
      // A destructor does not raise; a failed rollback leaves the transaction to its owner.
    }
  }

  // Runs sql with text parameters and calls row for every row.
  void ForEachRow(const QString& sql, const QStringList& paramNames, const QStringList& values,
                  const std::function<void(TIBSQL&)>& row) {
    statement_.Close();
    statement_.SetSQL(sql);
    for (int i = 0; i < paramNames.size(); ++i) statement_.ParamByName(paramNames[i])->SetAsString(values[i]);
    for (statement_.ExecQuery(); !statement_.Eof(); statement_.Next()) row(statement_);
    statement_.Close();
  }

 private:
  TIBTransaction* transaction_;
  TIBSQL statement_;
  bool started_ = false;
};

// The primary-key columns of a table, trimmed, in the order of the statement.
QStringList KeyColumns(TIBTransaction* transaction, const QString& sql, const QString& paramName,
                       const QString& table) {
  QStringList keys;
  CatalogReader(transaction).ForEachRow(sql, {paramName}, {table}, [&](TIBSQL& row) {
    keys << row.Fields(0)->AsString().trimmed();
  });
  return keys;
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
  const QStringList keys = KeyColumns(transaction, kPrimaryKeyDescSQL, QStringLiteral("nomTabla"), ojearTabla);
  if (keys.isEmpty()) return {};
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

// Conditions and referenced table of the foreign key that ends in the field.
QString ForeignKeyConditions(TIBTransaction* transaction, const QString& tableName, const QString& fieldName,
                             QString& table) {
  QStringList conditions;
  CatalogReader(transaction)
      .ForEachRow(kForeignKeySQL, {"nomTabla", "nomCampo"}, {tableName, fieldName}, [&](TIBSQL& row) {
        conditions << QuoteName(row.Fields(2)->AsString().trimmed()) + " = " +
                          ParamMarker(row.Fields(0)->AsString().trimmed());
        table = QuoteName(row.Fields(1)->AsString().trimmed());
      });
  return conditions.join(" and ");
}

}  // namespace

const QStringList& ClavePrimaria(TIBTransaction* Transaction, const QString& Table) {
  return Transaction->DefaultDatabase()->Cache().Valor<QStringList>(QStringLiteral("pk\n") + Table, [&] {
    return KeyColumns(Transaction, kPrimaryKeySQL, QStringLiteral("nombreTabla"), Table);
  });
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
