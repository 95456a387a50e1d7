/*
 * Reads name lists from the Firebird system tables and works out what a dataset reads: its SELECT
 * text, its main table and whether a field is in that table's primary key. Each list routine
 * clears its output list and then fills it through a CatalogRead, one row at a time. GetTableName
 * tries its sources in a fixed order, and IsPKField builds on it by asking the catalogue for that
 * table's key columns.
 */
#include "dbservices/keldbutils.h"

#include <QStringList>

#include <functional>
#include <memory>

#include "dbservices/ibcache.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Tokens of a statement: blanks and line breaks separate, parentheses are tokens.
const QString kStatementDelimiters = QStringLiteral("\"0: =\t\n\r\";\"1:()\"");
constexpr quint32 kQuotedLiterals = 2 | 4;
constexpr quint32 kComments = 8 | 16;

// A catalogue statement on the database's default transaction; the transaction is created for
// the call when there is none (and freed), and rolled back when the call started it.
class CatalogRead {
 public:
  // Takes the database's current default transaction, which may be null; ownsTransaction_ records
  // that case before CreateIBObjects fills in transaction_.
  explicit CatalogRead(TIBDatabase* database) : database_(database), transaction_(database->DefaultTransaction()) {
    ownsTransaction_ = transaction_ == nullptr;
    wasActive_ = CreateIBObjects({}, {}, {}, {}, database_, transaction_, true, true, false);
    statement_.SetDatabase(database_);
    statement_.SetTransaction(transaction_);
  }
  // Detaches the statement from the transaction first, so the statement no longer refers to a
  // transaction that is about to be freed or shut down.
  ~CatalogRead() {
    statement_.SetTransaction(nullptr);
    if (ownsTransaction_)
      FreeIBObject(transaction_);
    else if (!wasActive_)
      ShutDownIBObject(transaction_);
  }
  // Runs the select and calls row for every row.
  void ForEachRow(const QString& sql, const std::function<void(TIBSQL&)>& row) {
    // The statement is prepared again for each call, so one CatalogRead can run several selects
    // one after another.
    statement_.SetSQL(sql);
    statement_.Prepare();
    statement_.ExecQuery();
    while (!statement_.Eof()) {
      row(statement_);
      statement_.Next();
    }
    statement_.Close();
  }

 private:
  TIBDatabase* database_;
  TIBTransaction* transaction_;
  bool ownsTransaction_ = false;
  bool wasActive_ = false;
  TIBSQL statement_;
};

QString Name(TIBSQL& statement, const char* column) {
  return QuoteIdentifier(statement.FieldByName(column)->AsString(), true);
}

// The list is cleared before the query runs, so a query that throws leaves only the names added up
// to that point.
void ReadNames(TIBDatabase* database, TStringList* list, const QString& sql, const char* column) {
  if (!database || !list) throw Exception("WRONG_PARAMETER");
  list->Clear();
  CatalogRead(database).ForEachRow(sql, [&](TIBSQL& row) { list->Add(Name(row, column)); });
}

// Returns empty when the property is not published or does not hold a QStringList; otherwise the
// lines are joined as one text.
QString StringListProperty(const TDataSet* dataSet, const char* name) {
  if (!IsPublishedProp(dataSet, name)) return {};
  const QVariant value = GetPropValue(dataSet, name);
  if (value.typeId() != QMetaType::QStringList) return {};
  return TStringList(value.toStringList()).Text();
}

}  // namespace

void GetTriggerList(TIBDatabase* Database, TStringList* Names, TStringList* Pairs) {
  if (!Database || !Names) throw Exception("WRONG_PARAMETER");
  Names->Clear();
  // SetDuplicates comes before SetSorted, so Pairs is sorted and drops repeated entries from the
  // first Add. Names keeps the query's order, which is by trigger name.
  if (Pairs) {
    Pairs->Clear();
    Pairs->SetDuplicates(dupIgnore);
    Pairs->SetSorted(true);
  }
  CatalogRead(Database).ForEachRow(
      "select RDB$TRIGGER_NAME, RDB$RELATION_NAME from RDB$TRIGGERS where UPPER(RDB$TRIGGER_NAME) not like "
      "'CHECK_%' and UPPER(RDB$TRIGGER_NAME) not like 'RDB$%' and UPPER(RDB$TRIGGER_NAME) not like 'IBE$%' and "
      "(RDB$SYSTEM_FLAG is null or RDB$SYSTEM_FLAG = 0) order by RDB$TRIGGER_NAME ",
      [&](TIBSQL& row) {
        const QString trigger = Name(row, "RDB$TRIGGER_NAME");
        Names->Add(trigger);
        if (Pairs) Pairs->Add(trigger + "=" + Name(row, "RDB$RELATION_NAME"));
      });
}

void GetTableViewList(TIBDatabase* Database, TStringList* List, bool System, bool Views) {
  // With Views true the filter is "RDB$VIEW_BLR is not null", giving views; with Views false it is
  // "is null", giving tables. Only the TABLE_NAME column is read from each row.
  const QString flag = System ? "(RDB$SYSTEM_FLAG > 0)" : "(RDB$SYSTEM_FLAG = 0 or RDB$SYSTEM_FLAG is null)";
  ReadNames(Database, List,
            "select RDB$RELATION_ID   as recno, ''                     as schema_name, RDB$RELATION_NAME        as "
            "table_name, 0                        as table_type from RDB$RELATIONS where " +
                flag + " and (RDB$VIEW_BLR is" + (Views ? " not " : " ") + "null) order by RDB$RELATION_NAME",
            "TABLE_NAME");
}

void GetProcedureList(TIBDatabase* Database, TStringList* List) {
  // This query has no order by, so procedures come in the order the server returns them.
  ReadNames(Database, List,
            "select RDB$PROCEDURE_ID         as recno, ''                     as schema_name, RDB$PROCEDURE_NAME      "
            " as proc_name, 0                        as proc_type, RDB$PROCEDURE_INPUTS     as in_params, "
            "RDB$PROCEDURE_OUTPUTS    as out_params from RDB$PROCEDURES where (RDB$SYSTEM_FLAG = 0 or "
            "RDB$SYSTEM_FLAG is null)",
            "PROC_NAME");
}

void GetIndexList(TIBDatabase* Database, TStringList* List) {
  // The left join with a null constraint name keeps only indexes that no constraint row refers to.
  ReadNames(Database, List,
            "select distinct a.RDB$INDEX_NAME as index_name from RDB$INDICES a left join RDB$RELATION_CONSTRAINTS b "
            "on a.RDB$INDEX_NAME = b.RDB$INDEX_NAME where (a.RDB$SYSTEM_FLAG = 0 or a.RDB$SYSTEM_FLAG is null) and "
            "b.RDB$CONSTRAINT_NAME is null order by a.RDB$INDEX_NAME ",
            "INDEX_NAME");
}

void GetConstraintList(TIBDatabase* Database, TStringList* List) {
  if (!Database || !List) throw Exception("WRONG_PARAMETER");
  List->Clear();
  CatalogRead(Database).ForEachRow(
      "select a.RDB$RELATION_NAME as table_name, a.RDB$CONSTRAINT_NAME as constraint_name from "
      "RDB$RELATION_CONSTRAINTS a where (a.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' or a.RDB$CONSTRAINT_TYPE = "
      "'FOREIGN KEY') order by a.RDB$RELATION_NAME, a.RDB$CONSTRAINT_NAME ",
      [&](TIBSQL& row) { List->Add(Name(row, "TABLE_NAME") + ":" + Name(row, "CONSTRAINT_NAME")); });
}

QString GetSelectSQL(const TDataSet* DataSet) {
  // "SQL" is tried first; "SelectSQL" is read only when "SQL" is missing or empty.
  QString sql = StringListProperty(DataSet, "SQL");
  if (sql.isEmpty()) sql = StringListProperty(DataSet, "SelectSQL");
  if (sql.isEmpty())
    Log(tlWarning, "GetSelectSQL: No se puede leer la instrucción para el dataset " + DataSet->Name() + " de tipo " +
                       ClassNameOf(DataSet) + ".");
  return sql;
}

QString GetTableNameFromSQL(const QString& SQL) {
  QString result;
  TStringList tokens;
  QString rest;
  TokenizeStr(SQL, kStatementDelimiters, true, true, -1, tokens, kQuotedLiterals, kComments, QString(), true, rest);
  // Only a statement whose first token is WITH or SELECT is searched; anything else leaves result
  // empty.
  if (tokens.Count() > 0 && (tokens[0] == "WITH" || tokens[0] == "SELECT")) {
    int depth = 0;
    // Parentheses raise and lower depth so that FROM inside a subquery is skipped. For "SELECT
    // (SELECT MAX(B) FROM T2) FROM T1", the first FROM is at depth 1 and is skipped, so the result
    // is "T1". A FROM that is the last token yields empty.
    for (int i = 0; i < tokens.Count(); ++i) {
      if (tokens[i] == "(") {
        ++depth;
      } else if (tokens[i] == ")") {
        --depth;
      } else if (depth == 0 && tokens[i] == "FROM" && i + 1 < tokens.Count()) {
        result = tokens[i + 1];
        break;
      }
    }
  }
  Log(tlTrace, "Tablename is '" + result + "' for sql '" + SQL + "'");
  return result;
}

QString GetTableName(const TDataSet* DataSet) {
  QString result;
  if (IsPublishedProp(DataSet, "TableName")) result = GetPropValue(DataSet, "TableName").toString();
  if (result.isEmpty()) {
    // The cast gives null for datasets that are not TIBCustomDataSet; dic is checked for null
    // before use.
    const TDicInterno* dic = DicInternoOf(qobject_cast<const TIBCustomDataSet*>(DataSet));
    if (dic && dic->SelectedTableCount() > 0) result = dic->GetSelectedTable(0)->TableName;
  }
  if (result.isEmpty()) {
    const QString sql = GetSelectSQL(DataSet);
    if (!sql.isEmpty()) result = GetTableNameFromSQL(sql);
  }
  Log(tlTrace, "Tablename for dataset " + DataSet->Name() + " (" + ClassNameOf(DataSet) + "): " + result + ".");
  return result;
}

bool IsPKField(const TField* Field) {
  const auto* dataSet = qobject_cast<const TIBCustomDataSet*>(Field->DataSet());
  // A field of any other kind of dataset is never reported as a key field.
  if (!dataSet) return false;
  const QString table = GetTableName(dataSet);
  if (table.isEmpty() || Field->FieldName().isEmpty()) return false;
  TIBTransaction* transaction = dataSet->Transaction();
  if (!transaction) IBError(ibceTransactionNotAssigned);
  // The field name is trimmed on the right before the lookup, so trailing blanks do not stop a
  // match against the primary key columns.
  return ClavePrimaria(transaction, table).contains(TrimRight(Field->FieldName()));
}

}  // namespace ov
