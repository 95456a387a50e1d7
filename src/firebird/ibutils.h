#pragma once
// Identifier forms for SQL, random digit strings, integer minimum and maximum, and the login
// dialogs, reached through hooks so that the data-access layer stays headless.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

namespace ov {

int Max(int a, int b);
int Min(int a, int b);
// A random integer from low up to high - 1.
int RandomInteger(int low, int high);
// Exactly length decimal digits.
QString RandomString(int length);

// The name as SQL text of the dialect: upper-cased, or (dialect 3, a name beginning with a
// double quote) wrapped in quotes with its own quotes doubled.
QString FormatIdentifier(int dialect, const QString& name);
// The name from SQL text of the dialect; undoes FormatIdentifier for quoted names.
QString FormatIdentifierValue(int dialect, const QString& name);
// Dialect 1: the trimmed name upper-cased; other dialects: the name in double quotes, every
// double quote inside doubled.
QString IBQuoteIdentifier(int dialect, const QString& name);
// What follows the first "=" of a "name=value" parameter line; empty without one.
QString ValueAfterEquals(const QString& line);

// What starts at a position of SQL text: a quoted string or name ('…' or "…", the quote doubled
// inside), a comment (-- to the line's end, /* to */) or neither. End is the position after it, the
// text's size when it is not closed (a line comment is closed by the end of the text).
enum class TSqlSpanKind { None, Quoted, Comment };
struct TSqlSpan {
  TSqlSpanKind Kind = TSqlSpanKind::None;
  qsizetype End = 0;
  bool Closed = true;
};
TSqlSpan SqlSpanAt(QStringView sql, qsizetype i);

// The most names one statement lists as parameters of an "in (...)".
constexpr int kNamesPerStatement = 100;

// Reads at once the names not held yet: each name for which held answers false, once, in the
// order given, handed to read in chunks of at most kNamesPerStatement with the markers of their
// parameters (":" + prefix + 0, ":" + prefix + 1...), so that no statement lists more.
void ReadMissingNames(const QStringList& names, const std::function<bool(const QString&)>& held, const QString& prefix,
                      const std::function<void(const QStringList& chunk, const QStringList& markers)>& read);

// The database login dialog: shows the database name and the user name (read-only when asked);
// on OK fills user name and password and returns true; on Cancel leaves both unchanged.
using TLoginDialogExHook =
    std::function<bool(const QString& databaseName, QString& userName, QString& password, bool userNameReadOnly)>;
// The server login dialog: the same for a service manager's server.
using TServerLoginDialogHook = std::function<bool(const QString& serverName, QString& userName, QString& password)>;

// Installed by the GUI layer (InstallIBLoginDialogs in dblogindlg.h); without one the login
// is cancelled.
void SetLoginDialogHooks(TLoginDialogExHook database, TServerLoginDialogHook server);

bool LoginDialogEx(const QString& databaseName, QString& userName, QString& password, bool userNameReadOnly);
bool ServerLoginDialog(const QString& serverName, QString& userName, QString& password);

}  // namespace ov
