#include "firebird/ibrowstatements.h"

#include <QRegularExpression>

#include "firebird/ibutils.h"

namespace ov {

namespace {

// The text with every quoted string or name, comment and parenthesised part blanked out, so that
// keywords, commas and "=" found in it are the statement's own; positions match the text's.
QString TopLevel(const QString& sql) {
  QString mask = sql;
  const int size = int(sql.size());
  // Blanks positions from..to (both included) and goes on after them.
  const auto blank = [&](int& i, int to, QChar with) {
    for (int k = i; k <= to && k < size; ++k) mask[k] = with;
    i = to;
  };
  int depth = 0;
  for (int i = 0; i < size; ++i) {
    const QChar c = sql[i];
    if (const TSqlSpan span = SqlSpanAt(sql, i); span.Kind != TSqlSpanKind::None) {
      blank(i, int(span.End) - 1, span.Kind == TSqlSpanKind::Quoted ? u'#' : u' ');
    } else if (c == u'(' || c == u')') {
      depth += c == u'(' ? 1 : -1;
      mask[i] = u'#';
    } else if (depth > 0) {
      mask[i] = u'#';
    }
  }
  return mask;
}

// The original text of a part of the mask matched by a capture.
QString Captured(const QString& sql, const QRegularExpressionMatch& match, int n) {
  return sql.mid(match.capturedStart(n), match.capturedLength(n)).trimmed();
}

// A condition that goes on with clauses of its own is not one a check can be added to.
bool PlainCondition(const QString& mask) {
  static const QRegularExpression clauses(QStringLiteral(R"(\b(returning|plan|order|rows)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return !clauses.match(mask).hasMatch();
}

// The parameter name of a value that is a single marker; empty otherwise.
QString MarkerName(const QString& value) {
  static const QRegularExpression marker(QStringLiteral(R"re(^:(?:"([^"]+)"|([A-Za-z0-9_$]+))$)re"));
  const QRegularExpressionMatch match = marker.match(value);
  if (!match.hasMatch()) return {};
  return match.capturedLength(1) > 0 ? match.captured(1) : match.captured(2);
}

}  // namespace

std::optional<TUpdateStatement> SplitUpdate(const QString& sql) {
  static const QRegularExpression shape(
      QStringLiteral(R"(^\s*update\s+(.+?)\s+set\s+(.+?)\s+where\s+(.+)$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QString mask = TopLevel(sql);
  const QRegularExpressionMatch match = shape.match(mask);
  if (!match.hasMatch() || !PlainCondition(match.captured(3))) return std::nullopt;
  TUpdateStatement statement{Captured(sql, match, 1), {}, Captured(sql, match, 3)};
  int start = int(match.capturedStart(2));
  const int end = int(match.capturedEnd(2));
  while (start < end) {
    int comma = int(mask.indexOf(u',', start));
    if (comma < 0 || comma > end) comma = end;
    const int equals = int(mask.indexOf(u'=', start));
    if (equals < 0 || equals > comma) return std::nullopt;
    TSetColumn column{sql.mid(start, equals - start).trimmed(), sql.mid(equals + 1, comma - equals - 1).trimmed(), {}};
    column.Param = MarkerName(column.Value);
    statement.Columns.push_back(std::move(column));
    start = comma + 1;
  }
  return statement;
}

std::optional<TDeleteStatement> SplitDelete(const QString& sql) {
  static const QRegularExpression shape(
      QStringLiteral(R"(^\s*delete\s+from\s+(.+?)\s+where\s+(.+)$)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  const QString mask = TopLevel(sql);
  const QRegularExpressionMatch match = shape.match(mask);
  if (!match.hasMatch() || !PlainCondition(match.captured(2))) return std::nullopt;
  return TDeleteStatement{Captured(sql, match, 1), Captured(sql, match, 2)};
}

std::vector<TOldKey> OldKeys(const QString& condition) {
  static const QRegularExpression comparison(QStringLiteral(R"(([A-Za-z0-9_$.#]+)\s*=\s*(:[A-Za-z0-9_$#]+))"));
  std::vector<TOldKey> keys;
  for (const QRegularExpressionMatch& match : comparison.globalMatch(TopLevel(condition))) {
    const QString name = MarkerName(Captured(condition, match, 2));
    if (name.startsWith(QLatin1String("OLD_"))) keys.push_back({Captured(condition, match, 1), name.mid(4)});
  }
  return keys;
}

QString PrefixedMarker(const QString& prefix, const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_$]+$"));
  const QString full = prefix + name;
  return plain.match(full).hasMatch() ? u':' + full : QStringLiteral(":\"") + full + u'"';
}

QString StillHolds(const QString& column, const QString& marker) {
  return QStringLiteral(" and ") + column + QStringLiteral(" is not distinct from ") + marker;
}

QString HoldsReadOrWritten(const QString& column, const QString& read, const QString& written) {
  return QStringLiteral(" and (%1 is not distinct from %2 or %1 is not distinct from %3)").arg(column, read, written);
}

}  // namespace ov
