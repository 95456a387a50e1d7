/*
 * Finds clauses and matching parentheses in SQL text while jumping over the spans that SqlSpanAt
 * reports, so keywords inside them are not matched. FindClause scans word by word, tracking
 * parenthesis depth, and tries the keywords only at the start of a top-level word; MatchKeywords
 * lets blanks and comments stand between the words.
 */
#include "datasets/sqlclauses.h"

#include <QList>

#include "firebird/ibutils.h"

namespace ov {

namespace {

bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

qsizetype SkipBlanks(QStringView sql, qsizetype i) {
  while (i < sql.size()) {
    if (sql[i].isSpace()) {
      ++i;
    } else if (const TSqlSpan comment = SqlSpanAt(sql, i); comment.Kind == TSqlSpanKind::Comment) {
      i = comment.End;
    } else {
      break;
    }
  }
  return i;
}

// The end of the keywords when they stand at i, else -1.
qsizetype MatchKeywords(QStringView sql, qsizetype i, const QList<QStringView>& words) {
  for (qsizetype k = 0; k < words.size(); ++k) {
    if (k > 0) {
      const qsizetype next = SkipBlanks(sql, i);
      // The words must be separated: "ORDERBY" does not match ORDER BY.
      if (next == i) return -1;
      i = next;
    }
    const QStringView word = words[k];
    if (sql.mid(i, word.size()).compare(word, Qt::CaseInsensitive) != 0) return -1;
    i += word.size();
    // A keyword must end its word: ORDER BY does not match "ORDER BYX".
    if (i < sql.size() && IsWordChar(sql[i])) return -1;
  }
  return i;
}

}  // namespace

TSqlClause FindClause(QStringView sql, QStringView keywords) {
  const QList<QStringView> words = keywords.split(u' ', Qt::SkipEmptyParts);
  if (words.isEmpty()) return {};
  int depth = 0;
  qsizetype i = 0;
  while (i < sql.size()) {
    const QChar c = sql[i];
    if (const TSqlSpan span = SqlSpanAt(sql, i); span.Kind != TSqlSpanKind::None) {
      i = span.End;
    } else if (IsWordChar(c)) {
      if (depth == 0) {
        const qsizetype end = MatchKeywords(sql, i, words);
        // The result runs from the start of the first word to the end of the last.
        if (end >= 0) return {i, end};
      }
      while (i < sql.size() && IsWordChar(sql[i])) ++i;
    } else {
      if (c == u'(') ++depth;
      // A stray ')' never makes the depth negative.
      if (c == u')' && depth > 0) --depth;
      ++i;
    }
  }
  return {};
}

qsizetype ClosingParenthesis(QStringView sql, qsizetype open) {
  if (open < 0 || open >= sql.size() || sql[open] != u'(') return -1;
  int depth = 0;
  qsizetype i = open;
  while (i < sql.size()) {
    const QChar c = sql[i];
    if (const TSqlSpan span = SqlSpanAt(sql, i); span.Kind != TSqlSpanKind::None) {
      i = span.End;
    } else {
      if (c == u'(') ++depth;
      // The index of the ')' that brings the depth back to zero; -1 when the text ends first or
      // open is not a '('.
      if (c == u')' && --depth == 0) return i;
      ++i;
    }
  }
  return -1;
}

QString OrderByText(const QString& sql) {
  const TSqlClause clause = FindClause(sql, u"ORDER BY");
  // The text after ORDER BY, trimmed; empty when there is no such clause.
  return clause.Found() ? sql.mid(clause.End).trimmed() : QString();
}

}  // namespace ov
