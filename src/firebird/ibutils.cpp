/*
 * Scans SQL text for quoted spans and comments, batches names into chunked "in (...)" reads, and
 * writes identifiers in the form each SQL dialect needs. Login prompts go through two hooks that
 * sit in function-local statics. SetLoginDialogHooks fills those statics, and LoginDialogEx and
 * ServerLoginDialog read them later. Until the hooks are set, both prompts return false.
 */
#include "firebird/ibutils.h"

#include "platform/random.h"
#include "platform/sysutils.h"

#include <QSet>

namespace ov {

TSqlSpan SqlSpanAt(QStringView sql, qsizetype i) {
  const qsizetype size = sql.size();
  // A position outside the text gives None with End equal to i, so the caller's scan loop must
  // advance by itself.
  if (i < 0 || i >= size) return {TSqlSpanKind::None, i, true};
  const QChar c = sql[i];
  if (c == u'\'' || c == u'"') {
    for (qsizetype j = i + 1; j < size; ++j) {
      if (sql[j] != c) continue;
      // A doubled quote is an escaped quote and stays inside the span: for 'a''b' at 0, j skips
      // the pair at 2 and 3 and the span ends at 6.
      if (j + 1 < size && sql[j + 1] == c) {
        ++j;
        continue;
      }
      return {TSqlSpanKind::Quoted, j + 1, true};
    }
    return {TSqlSpanKind::Quoted, size, false};
  }
  // A comment needs two characters, so the last character can only start a quote, which was
  // checked above.
  if (i + 1 >= size) return {TSqlSpanKind::None, i, true};
  if (c == u'-' && sql[i + 1] == u'-') {
    // End takes the newline too. A comment with no newline after it runs to the text's end and
    // still counts as closed.
    const qsizetype end = sql.indexOf(u'\n', i);
    return {TSqlSpanKind::Comment, end < 0 ? size : end + 1, true};
  }
  if (c == u'/' && sql[i + 1] == u'*') {
    const qsizetype end = sql.indexOf(u"*/", i + 2);
    return end < 0 ? TSqlSpan{TSqlSpanKind::Comment, size, false} : TSqlSpan{TSqlSpanKind::Comment, end + 2, true};
  }
  return {TSqlSpanKind::None, i, true};
}

void ReadMissingNames(const QStringList& names, const std::function<bool(const QString&)>& held, const QString& prefix,
                      const std::function<void(const QStringList& chunk, const QStringList& markers)>& read) {
  QStringList missing;
  QSet<QString> seen;
  // A name answered true by held is never put into seen, so held is asked again for each repeat of
  // it.
  for (const QString& name : names)
    if (!seen.contains(name) && !held(name)) {
      seen.insert(name);
      missing << name;
    }
  // Chunks hold at most kNamesPerStatement names, so 250 missing names give chunks of 100, 100 and
  // 50. The markers restart at prefix + 0 in every chunk.
  for (qsizetype start = 0; start < missing.size(); start += kNamesPerStatement) {
    const QStringList chunk = missing.mid(start, kNamesPerStatement);
    QStringList markers;
    for (qsizetype i = 0; i < chunk.size(); ++i) markers << u':' + prefix + QString::number(i);
    read(chunk, markers);
  }
}

namespace {

TLoginDialogExHook& DatabaseLoginHook() {
  // The function-local static is built on first use, so hooks can be installed before or after
  // other static initialisers run.
  static TLoginDialogExHook hook;
  return hook;
}

TServerLoginDialogHook& ServerLoginHook() {
  static TServerLoginDialogHook hook;
  return hook;
}

QString DoubledQuotes(const QString& name) {
  QString result = name;
  return result.replace(QLatin1Char('"'), QStringLiteral("\"\""));
}

}  // namespace

int Max(int a, int b) { return a > b ? a : b; }

int Min(int a, int b) { return a < b ? a : b; }

// For low 5 and high 10 this is 5 + Random(5).
int RandomInteger(int low, int high) { return low + Random(high - low); }

QString RandomString(int length) {
  QString result;
  while (result.size() < length) result += QString::number(RandomInteger(0, 2147483647));
  return result.left(length);
}

QString FormatIdentifier(int dialect, const QString& name) {
  const QString trimmed = Trim(name);
  if (dialect != 1 && trimmed.startsWith(QLatin1Char('"'))) return '"' + DoubledQuotes(trimmed) + '"';
  return AnsiUpperCase(trimmed);
}

QString FormatIdentifierValue(int dialect, const QString& name) {
  const QString trimmed = Trim(name);
  if (dialect != 1 && trimmed.startsWith(QLatin1Char('"')))
    return trimmed.mid(1, trimmed.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return AnsiUpperCase(trimmed);
}

QString IBQuoteIdentifier(int dialect, const QString& name) {
  if (dialect == 1) return AnsiUpperCase(Trim(name));
  return '"' + DoubledQuotes(name) + '"';
}

void SetLoginDialogHooks(TLoginDialogExHook database, TServerLoginDialogHook server) {
  DatabaseLoginHook() = std::move(database);
  ServerLoginHook() = std::move(server);
}

bool LoginDialogEx(const QString& databaseName, QString& userName, QString& password, bool userNameReadOnly) {
  // An empty hook fails the && test and is never called, so the login counts as cancelled.
  return DatabaseLoginHook() && DatabaseLoginHook()(databaseName, userName, password, userNameReadOnly);
}

bool ServerLoginDialog(const QString& serverName, QString& userName, QString& password) {
  return ServerLoginHook() && ServerLoginHook()(serverName, userName, password);
}

QString ValueAfterEquals(const QString& line) {
  const int equals = line.indexOf(QLatin1Char('='));
  return equals < 0 ? QString() : line.mid(equals + 1);
}

}  // namespace ov
