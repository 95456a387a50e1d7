#pragma once
// Finds the clauses of a SQL statement at its outer level: string literals, quoted names,
// comments and everything inside parentheses (sub-selects, window clauses, function calls) are
// skipped, so only the statement's own keywords count.

#include <QString>
#include <QStringView>

namespace ov {

// Where a clause's keywords stand in the statement text (0-based, end exclusive).
struct TSqlClause {
  qsizetype Start = -1;
  qsizetype End = -1;
  bool Found() const { return Start >= 0; }
};

// The first outer-level occurrence of the keywords (for example "ORDER BY": whole words, any
// letter case, any white space or comment between them); not found when there is none.
TSqlClause FindClause(QStringView sql, QStringView keywords);

// The position of the ")" that closes the "(" at open (literals, quoted names and comments
// skipped); -1 when no "(" stands there or it is never closed.
qsizetype ClosingParenthesis(QStringView sql, qsizetype open);

// The text after the statement's own ORDER BY, without the white space around it; empty when
// the statement has none.
QString OrderByText(const QString& sql);

}  // namespace ov
