#pragma once
// The parts of a dataset's update and delete statements, so that a post can run them on the
// columns it changes and only while the row still holds what was read.

#include <QString>

#include <optional>
#include <vector>

namespace ov {

// One "Column = Value" of an update's set list; Param is the name of a value that is a single
// parameter marker (empty for any other value).
struct TSetColumn {
  QString Column;
  QString Value;
  QString Param;
};

// One "Column = :OLD_Name" of a condition: the row found by the old value of Name.
struct TOldKey {
  QString Column;
  QString Name;
};

// "update <Table> set <Columns> where <Condition>"
struct TUpdateStatement {
  QString Table;
  std::vector<TSetColumn> Columns;
  QString Condition;
};

// "delete from <Table> where <Condition>"
struct TDeleteStatement {
  QString Table;
  QString Condition;
};

// The parts of a statement of that plain shape; nothing for any other text (no where clause, a
// returning or plan clause, an assignment without "=").
std::optional<TUpdateStatement> SplitUpdate(const QString& sql);
std::optional<TDeleteStatement> SplitDelete(const QString& sql);

// The columns a condition compares with an old value, each "Column = :OLD_Name" outside
// parentheses and quotes.
std::vector<TOldKey> OldKeys(const QString& condition);

// A marker for the parameter name with the prefix, quoted when the name needs it.
QString PrefixedMarker(const QString& prefix, const QString& name);
// " and <Column> is not distinct from <marker>": the column still holds the parameter's value.
QString StillHolds(const QString& column, const QString& marker);
// " and (<Column> is not distinct from <read> or <Column> is not distinct from <written>)": the
// column still holds what was read, or holds already what is to be written.
QString HoldsReadOrWritten(const QString& column, const QString& read, const QString& written);

}  // namespace ov
