/*
 * Collects text utilities: 1-based scanners for quoted strings and SQL comments, splitting of
 * name=value parameters, helpers that address words by their number, date parsing and date
 * expressions, ASCII folding and debug text, a process-wide table of variables expanded from
 * "@NAME", checks of Spanish tax identifiers, and a configurable tokenizer. Positions are 1-based:
 * At reads pos - 1, and the skip helpers return the position after a literal. Errors raise
 * Exception with a message, and TokenizeStr wraps them. VariableExpander and Tokenizer each hold
 * the state of a single pass and are built anew for every call.
 */
#include "foundation/kelutils.h"

#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QDateTime>
#include <QMetaType>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace ov {

namespace {

// Character at the 1-based position pos.
QChar At(const QString& text, int pos) { return text.at(pos - 1); }

bool IsAsciiLetter(QChar c) {
  return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QChar AsciiUpper(QChar c) { return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c; }

QString QuoteText(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

}  // namespace

TCharSet::TCharSet(std::initializer_list<char> chars) {
  // The cast to unsigned char maps bytes above 127 to 128..255 instead of to negative indexes.
  for (char c : chars) bits_.set(static_cast<unsigned char>(c));
}

TCharSet::TCharSet(const QString& chars) {
  for (QChar c : chars) Include(c);
}

void TCharSet::Include(QChar c) {
  // Characters at or above 256 are dropped without notice, so the set never holds them.
  if (c.unicode() < 256) bits_.set(c.unicode());
}

// ---------------------------------------------------------------------------------------------
// Text scanning, parameter lists and words

namespace {

// Each returns the position after the literal that starts at pos.
int SkipSingleQuoted(const QString& text, int pos) {
  const int len = int(text.size());
  int p = pos + 1;
  for (;;) {
    if (p > len) throw Exception(QStringLiteral("String abierto en ") + QuoteText(text));
    if (At(text, p) == QLatin1Char('\'')) {
      // A doubled quote stays inside the literal. For 'a''b' at pos 1, the pair at 3 and 4 is
      // skipped, the close is at 6, and the call returns 7.
      if (p < len && At(text, p + 1) == QLatin1Char('\'')) {
        p += 2;
        continue;
      }
      return p + 1;
    }
    ++p;
  }
}

int SkipDoubleQuoted(const QString& text, int pos) {
  const int len = int(text.size());
  int p = pos + 1;
  while (p <= len && At(text, p) != QLatin1Char('"')) ++p;
  if (p > len) throw Exception(QStringLiteral("Quoted string abierto en ") + QuoteText(text));
  return p + 1;
}

int SkipBlockComment(const QString& text, int pos) {
  const int len = int(text.size());
  int p = pos + 2;
  for (;;) {
    while (p <= len && (At(text, p) == QLatin1Char('\'') || At(text, p) == QLatin1Char('"')))
      p = At(text, p) == QLatin1Char('\'') ? SkipSingleQuoted(text, p) : SkipDoubleQuoted(text, p);
    if (p > len) throw Exception(QStringLiteral("Bloque de comentario abierto en ") + QuoteText(text));
    if (At(text, p) == QLatin1Char('/') && p - 1 >= pos + 2 && At(text, p - 1) == QLatin1Char('*')) return p + 1;
    ++p;
  }
}

int SkipLineComment(const QString& text, int pos) {
  const int len = int(text.size());
  int p = pos + 2;
  while (p <= len && At(text, p) != QLatin1Char('\n')) ++p;
  // A comment that ends with the text returns len + 1. Otherwise the call returns the position
  // after the newline.
  return p <= len ? p + 1 : p;
}

bool StartsWithPair(const QString& text, int pos, char first, char second) {
  // pos < size makes pos + 1 a valid 1-based position for the second character.
  return pos < int(text.size()) && At(text, pos) == QLatin1Char(first) && At(text, pos + 1) == QLatin1Char(second);
}

bool IsBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Index of the last "=" outside single and double quotes; -1 when there is none.
qsizetype LastEqualsOutsideQuotes(const QString& part) {
  bool inDouble = false;
  bool inSingle = false;
  qsizetype found = -1;
  for (qsizetype i = 0; i < part.size(); ++i) {
    const QChar c = part.at(i);
    if (c == QLatin1Char('"') && !inSingle)
      inDouble = !inDouble;
    else if (c == QLatin1Char('\'') && !inDouble)
      inSingle = !inSingle;
    else if (c == QLatin1Char('=') && !inDouble && !inSingle)
      found = i;
  }
  return found;
}

QString StripDoubleQuotes(const QString& s) {
  if (s.size() > 1 && s.front() == QLatin1Char('"') && s.back() == QLatin1Char('"')) return s.mid(1, s.size() - 2);
  return s;
}

// A value in double quotes loses them, and two quotes in a row inside stand for one: so a quoted
// value keeps every separator, equals sign and quote of its own.
QString UnquotedValue(const QString& s) {
  if (s.size() > 1 && s.front() == QLatin1Char('"') && s.back() == QLatin1Char('"'))
    return s.mid(1, s.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return s;
}

void AddParam(TStringList& list, const QString& rawPart) {
  const QString part = Trim(rawPart);
  QString name = part;
  QString value;
  // The last "=" outside quotes splits the part, so "a=b=c" gives the name "a=b" and the value
  // "c".
  const qsizetype eq = LastEqualsOutsideQuotes(part);
  if (eq >= 0) {
    name = Trim(part.left(eq));
    value = Trim(part.mid(eq + 1));
  }
  // A name that still holds "=" keeps its quotes, since they may guard that sign.
  if (!name.contains(QLatin1Char('='))) name = StripDoubleQuotes(name);
  // An empty value drops the "=", so "key=" is stored as "key". An all-blank part adds nothing.
  const QString entry = value.isEmpty() ? name : name + QLatin1Char('=') + UnquotedValue(value);
  if (!entry.isEmpty()) list.Add(entry);
}

QStringList SplitWords(const QString& text, const TCharSet& delims, bool emptyWords) {
  QStringList words;
  QString word;
  for (QChar c : text) {
    if (!delims.Contains(c)) {
      word += c;
      continue;
    }
    // With "," as delimiter, "a,,b" gives a, empty, b when empty words count, and a, b otherwise.
    if (emptyWords || !word.isEmpty()) words << word;
    word.clear();
  }
  if (emptyWords || !word.isEmpty()) words << word;
  return words;
}

}  // namespace

int SkipLiteral(const QString& Text, int& Pos, quint32 Flags) {
  // A position outside the text returns 0 and leaves Pos unchanged. The kind returned is 1 for a
  // single-quoted literal, 2 for a double-quoted one, 3 for a block comment and 4 for a line
  // comment.
  if (Pos < 1 || Pos > Text.size()) return 0;
  const QChar c = At(Text, Pos);
  if ((Flags & litSingleQuoted) && c == QLatin1Char('\'')) {
    Pos = SkipSingleQuoted(Text, Pos);
    return 1;
  }
  if ((Flags & litDoubleQuoted) && c == QLatin1Char('"')) {
    Pos = SkipDoubleQuoted(Text, Pos);
    return 2;
  }
  if ((Flags & litBlockComment) && StartsWithPair(Text, Pos, '/', '*')) {
    Pos = SkipBlockComment(Text, Pos);
    return 3;
  }
  if ((Flags & litLineComment) && StartsWithPair(Text, Pos, '-', '-')) {
    Pos = SkipLineComment(Text, Pos);
    return 4;
  }
  return 0;
}

int FindMatchingBracket(const QString& Text, int StartPos, bool SkipBlanks, quint32 Flags) {
  const int len = int(Text.size());
  // A start below 1 is treated as 1.
  int p = std::max(StartPos, 1);
  if (SkipBlanks)
    while (p <= len && IsBlank(At(Text, p))) ++p;
  if (p > len || At(Text, p) != QLatin1Char('(')) return 0;
  int depth = 0;
  while (p <= len) {
    // The loop repeats so that literals standing next to each other are all skipped before the
    // next character is read.
    while (SkipLiteral(Text, p, Flags) != 0) {
    }
    if (p > len) break;
    if (At(Text, p) == QLatin1Char('('))
      ++depth;
    else if (At(Text, p) == QLatin1Char(')'))
      --depth;
    // The opening bracket sets depth to 1, so depth only returns to 0 at its matching ")". For
    // "(a(b))" the call returns 6.
    if (depth == 0) {
      Log(tlTrace, QStringLiteral("FindMatchingBracket returns %1 for '%2'").arg(p).arg(Text));
      return p;
    }
    ++p;
  }
  // Reached when the text ends while depth is still above 0.
  throw Exception(QStringLiteral("Paréntesis sin cerrar en ") + QuoteText(Text));
}

QString ExtractName(const QString& S) {
  // Unlike AddParam, this splits at the first "=".
  const qsizetype eq = S.indexOf(QLatin1Char('='));
  return eq < 0 ? S : S.left(eq);
}

QString ExtractValue(const QString& S) {
  const qsizetype eq = S.indexOf(QLatin1Char('='));
  return eq < 0 ? QString() : S.mid(eq + 1);
}

void StrToParamList(const QString& Text, TStringList* List) {
  // An empty text leaves the list as it was. The list is not cleared.
  if (!List || Text.isEmpty()) return;
  List->Clear();
  bool inDouble = false;
  bool inSingle = false;
  QString part;
  for (QChar c : Text) {
    // Quotes stay in the part. The quote states only stop a ";" inside them from splitting, and
    // AddParam removes the quotes later.
    if (c == QLatin1Char('"') && !inSingle) {
      inDouble = !inDouble;
    } else if (c == QLatin1Char('\'') && !inDouble) {
      inSingle = !inSingle;
    } else if (c == QLatin1Char(';') && !inDouble && !inSingle) {
      AddParam(*List, part);
      part.clear();
      continue;
    }
    part += c;
  }
  // The text after the last ";" is always handed over. AddParam ignores it when it is blank.
  AddParam(*List, part);
}

QString ExtractWordN(const QString& Text, int N, const TCharSet& Delims, bool EmptyWords) {
  // N is 1-based. An N out of range gives an empty string through value().
  return SplitWords(Text, Delims, EmptyWords).value(N - 1);
}

int CountWords(const QString& Text, const TCharSet& Delims, bool EmptyWords) {
  return int(SplitWords(Text, Delims, EmptyWords).size());
}

int WordIndexOf(const QString& Text, const QString& Word, const TCharSet& Delims) {
  // Gives 0 when the word is absent, since indexOf gives -1. Empty words are never counted here.
  return int(SplitWords(Text, Delims, false).indexOf(Word)) + 1;
}

QString ReplaceWordN(const QString& Text, const QString& NewWord, int N, const TCharSet& Delims, bool EmptyWords) {
  QString result;
  QString word;
  QString separator;
  int number = 0;
  const auto endWord = [&] {
    ++number;
    result += separator + (number == N ? NewWord : word);
    word.clear();
  };
  for (QChar c : Text) {
    if (!Delims.Contains(c)) {
      word += c;
      continue;
    }
    if (EmptyWords || !word.isEmpty()) endWord();
    // Each word keeps only the last delimiter seen before it. With "," as delimiter, no empty
    // words and N 2, "a,,b" becomes "a,NEW", so runs of delimiters collapse.
    separator = c;
  }
  if (EmptyWords || !word.isEmpty()) endWord();
  return result;
}

// ---------------------------------------------------------------------------------------------
// Date, text and number conversions

namespace {

struct DateField {
  QChar letter;
  int letters = 0;
  QString separator;
};

bool IsDateFieldLetter(QChar c) { return QStringLiteral("dmyhnsz").contains(c); }

std::vector<DateField> ParseDateFormat(const QString& format) {
  std::vector<DateField> fields;
  qsizetype i = 0;
  while (i < format.size() && !IsDateFieldLetter(format.at(i))) ++i;
  while (i < format.size()) {
    DateField field;
    field.letter = format.at(i);
    // A run of one letter is a single field. "dd/mm/yyyy" gives d twice with "/", m twice with
    // "/", and y four times with no separator.
    while (i < format.size() && format.at(i) == field.letter) {
      ++field.letters;
      ++i;
    }
    while (i < format.size() && !IsDateFieldLetter(format.at(i))) field.separator += format.at(i++);
    fields.push_back(field);
  }
  return fields;
}

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

void StoreDateField(DateParts& parts, QChar letter, int value, int length) {
  switch (letter.unicode()) {
    case 'd': parts.day = value; break;
    case 'm': parts.month = value; break;
    // A year of at most two digits keeps the century of the year already in parts, which is the
    // current year, and replaces only its last two digits.
    case 'y': parts.year = length <= 2 ? parts.year / 100 * 100 + value : value; break;
    case 'h': parts.hour = value; break;
    case 'n': parts.minute = value; break;
    case 's': parts.second = value; break;
    // Any other letter, 'z' included, is stored as milliseconds.
    default: parts.msec = value; break;
  }
}

QString IsoDate(TDateTime date) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  return Format(QStringLiteral("%.4d-%.2d-%.2d"), year, month, day);
}

// Cuts the next piece of an "FE" argument list: up to the first "/" (when allowed) or ")".
QString TakeDatePiece(QString& rest, bool slashEnds) {
  // Day and month pieces end at "/" or ")". The year piece ends only at ")".
  qsizetype end = slashEnds ? rest.indexOf(QLatin1Char('/')) : -1;
  if (end < 0) end = rest.indexOf(QLatin1Char(')'));
  QString piece;
  if (end < 0) {
    piece = rest;
    rest.clear();
  } else {
    piece = rest.left(end);
    rest = rest.mid(end + 1);
  }
  return Trim(piece);
}

struct DateArgument {
  int absolute = 0;
  qint64 offset = 0;
};

DateArgument ReadDatePiece(const QString& piece) {
  DateArgument arg;
  if (piece.isEmpty()) return arg;
  // A leading sign marks an offset. Otherwise the piece is an absolute value, and 0 leaves that
  // part of the base date unchanged.
  if (piece.front() == QLatin1Char('+') || piece.front() == QLatin1Char('-'))
    arg.offset = StrToInt(piece);
  else
    arg.absolute = StrToInt(piece);
  return arg;
}

TDateTime EvaluateFE(const QString& expr, TDateTime base) {
  int month, day;
  int baseYear;
  DecodeDate(base, baseYear, month, day);
  qint64 year = baseYear;
  DateArgument dayArg, monthArg, yearArg;
  const qsizetype open = expr.indexOf(QLatin1Char('('));
  if (open >= 0) {
    QString rest = expr.mid(open + 1);
    dayArg = ReadDatePiece(TakeDatePiece(rest, true));
    if (!rest.isEmpty()) monthArg = ReadDatePiece(TakeDatePiece(rest, true));
    if (!rest.isEmpty()) yearArg = ReadDatePiece(TakeDatePiece(rest, false));
  }
  // An absolute value replaces the base's part. A value of 0 or less keeps the base's part.
  if (dayArg.absolute > 0) day = dayArg.absolute;
  if (monthArg.absolute > 0) month = monthArg.absolute;
  if (yearArg.absolute > 0)
    year = yearArg.absolute;
  else if (yearArg.offset != 0)
    year += yearArg.offset;
  // The day offset is added as days first, and IncMonth applies the month offset afterwards. So
  // "FE(+1/-2)" means the day after the base date, then two months back.
  return IncMonth(EncodeDate(year, month, day) + double(dayArg.offset), monthArg.offset);
}

const QString kDateError = QStringLiteral("***FECHA ERROR***");

// A quoted day/month/year candidate: a valid short date with all three parts.
bool IsQuotedDate(const QString& candidate) {
  TDateTime date;
  // Two slashes are required, so a text such as "1/2" is not taken as a date.
  return candidate.count(QLatin1Char('/')) == 2 && TryStrToDate(candidate, date);
}

// The ASCII letter of a folded Spanish letter (ISO 8859-1 code); a null QChar for others.
QChar FoldSpanishLetter(char32_t code) {
  static const std::pair<char32_t, char> kFolds[] = {{0xE1, 'a'}, {0xC1, 'A'}, {0xE9, 'e'}, {0xC9, 'E'}, {0xED, 'i'},
                                                     {0xCD, 'I'}, {0xF3, 'o'}, {0xD3, 'O'}, {0xFA, 'u'}, {0xDA, 'U'},
                                                     {0xFC, 'u'}, {0xDC, 'U'}, {0xF1, 'n'}, {0xD1, 'N'}};
  for (const auto& [from, to] : kFolds)
    if (from == code) return QLatin1Char(to);
  return QChar();
}

void LogInvalidUtf8(const QByteArray& text, qsizetype i) {
  // The logged context starts up to 11 bytes before the bad byte and spans 20 bytes.
  const QByteArray context = text.mid(std::max<qsizetype>(0, i - 11), 20);
  Log(tlWarning, QStringLiteral("StringToASCII non UTF-8 found at %1 %2").arg(i + 1).arg(QString::fromUtf8(context)));
}

QString Hex2(unsigned value) { return IntToHex(value, 2); }

const int kMaxDebugText = 120;

QString DebugText(const QString& text, const char* tag, bool noTypeTag) {
  QString shown = text.left(kMaxDebugText);
  QString result = noTypeTag ? QString() : QString::fromLatin1(tag);
  // Control characters are shown as hex, so a tab appears as 0x09.
  for (QChar c : shown) result += c.unicode() < 32 ? QStringLiteral("0x") + Hex2(c.unicode()) : QString(c);
  if (text.size() > kMaxDebugText) result += QStringLiteral("...(%1 more)").arg(text.size() - kMaxDebugText);
  return result;
}

QString DebugArray(const QVariantList& items) {
  // The upper bound is printed as size - 1, so an empty list shows [0, -1].
  QString result = QStringLiteral("Array: [0, %1]\r\n").arg(items.size() - 1);
  for (qsizetype i = 0; i < items.size(); ++i) {
    if (i > 0) result += QLatin1Char('\t');
    result += QStringLiteral("[%1]: ").arg(i) + VarToDebugStr(items.at(i), false);
  }
  return result;
}

}  // namespace

TDateTime StringToDateTime(const QString& S, const QString& Format) {
  const auto fail = [&]() -> Exception {
    return Exception(QStringLiteral("StringToDateTime: el formato ") + Format + QStringLiteral(" y la fecha ") + S +
                     QStringLiteral(" no coinciden."));
  };
  DateParts parts;
  // Fields missing from S keep the current date, and the time parts stay 0.
  DecodeDate(FoundationNow(), parts.year, parts.month, parts.day);
  const std::vector<DateField> fields = ParseDateFormat(Format);
  QString rest = S;
  for (size_t index = 0; !rest.isEmpty(); ++index) {
    // More input than the format has fields fails.
    if (index >= fields.size()) throw fail();
    const DateField& field = fields[index];
    qsizetype length = field.letters;
    // A field reads up to its separator. The last field takes the rest, and any other field takes
    // its letter count. With "d/m/y", "5/11/24" gives day 5, month 11 and a two-digit year 24.
    if (!field.separator.isEmpty())
      length = rest.indexOf(field.separator);
    else if (index + 1 == fields.size())
      length = rest.size();
    int value;
    // A separator that is not found gives length -1, which fails. So does a field longer than 4
    // characters.
    if (length < 1 || length > 4 || !TryStrToInt(rest.left(length), value)) throw fail();
    StoreDateField(parts, field.letter, value, int(length));
    rest = rest.mid(length + field.separator.size());
  }
  TDateTime date, time;
  if (!TryEncodeDate(parts.year, parts.month, parts.day, date) ||
      !TryEncodeTime(parts.hour, parts.minute, parts.second, parts.msec, time))
    throw fail();
  return ComposeDateTime(date, time);
}

QString EvaluateDateExpression(const QString& Expr, TDateTime& Date, TDateTime Base) {
  // Only FE expressions are evaluated. Other text is tried as day/month/year. Text that cannot be
  // parsed comes back unchanged, and Date keeps its old value.
  if (UpperCase(Expr).startsWith(QLatin1String("FE"))) {
    Date = EvaluateFE(Expr, Base);
    return IsoDate(Date);
  }
  try {
    const TDateTime date = StringToDateTime(Expr, QStringLiteral("d/m/y"));
    Date = date;
    return IsoDate(date);
  } catch (const Exception&) {
    return Expr;
  }
}

QString ConvertDMYDate(const QString& Text, bool ToISO) {
  const qsizetype first = Text.indexOf(QLatin1Char('/'));
  const QString day = first < 0 ? Text : Text.left(first);
  const QString rest = first < 0 ? QString() : Text.mid(first + 1);
  const qsizetype second = rest.indexOf(QLatin1Char('/'));
  const QString month = second < 0 ? rest : rest.left(second);
  const QString year = second < 0 ? QString() : rest.mid(second + 1);
  // Without ToISO, day and month swap places, so "5/11/24" becomes "11/5/24".
  if (!ToISO) return month + QLatin1Char('/') + day + QLatin1Char('/') + year;
  int d, m, y;
  if (!TryStrToInt(day, d) || !TryStrToInt(month, m) || !TryStrToInt(year, y)) return kDateError;
  // Two-digit years pivot at 70: 69 gives 2069 and 70 gives 1970.
  if (year.size() == 2) y += y < 70 ? 2000 : 1900;
  return Format(QStringLiteral("%.4d-%.2d-%.2d"), y, m, d);
}

QString ConvertQuotedDates(const QString& SQL, bool ToISO) {
  QString result;
  QString rest = SQL;
  qsizetype slash;
  while ((slash = rest.indexOf(QLatin1Char('/'))) >= 0) {
    const qsizetype open = rest.lastIndexOf(QLatin1Char('\''), slash);
    const qsizetype close = rest.indexOf(QLatin1Char('\''), slash + 1);
    const qsizetype dayLength = slash - open - 1;
    // Only a slash with 1 or 2 characters between it and the nearest quote before it starts a
    // candidate, such as '5/11/24'. The candidate runs to the next quote.
    if (open >= 0 && (dayLength == 1 || dayLength == 2) && close >= 0) {
      QString candidate = rest.mid(open + 1, close - open - 1);
      QString percent;
      // One trailing "%" is set aside and put back after the converted date.
      if (candidate.endsWith(QLatin1Char('%')) && candidate.count(QLatin1Char('%')) == 1) {
        candidate.chop(1);
        percent = QStringLiteral("%");
      }
      if (IsQuotedDate(candidate)) {
        result += rest.left(open + 1) + ConvertDMYDate(candidate, ToISO) + percent + QLatin1Char('\'');
        rest = rest.mid(close + 1);
        continue;
      }
    }
    // Otherwise the text up to and including the slash is copied, and the scan resumes after it.
    result += rest.left(slash + 1);
    rest = rest.mid(slash + 1);
  }
  return result + rest;
}

QString StringToASCII(const QByteArray& Text, const QString& Replacement, bool Fold, bool IsUTF8) {
  QString result;
  qsizetype i = 0;
  // Conversion stops at the first NUL byte.
  while (i < Text.size() && Text.at(i) != 0) {
    const unsigned char byte = static_cast<unsigned char>(Text.at(i));
    if (byte < 128) {
      result += QLatin1Char(char(byte));
      ++i;
      continue;
    }
    char32_t code = byte;
    int length = 1;
    // In UTF-8 mode, a multibyte sequence is decoded into one code point. A decode of 0 ends the
    // conversion at the bad byte and keeps what was converted before it. Otherwise each byte
    // counts as its own code.
    if (IsUTF8 && (length = DecodeUtf8(Text, i, code)) == 0) {
      LogInvalidUtf8(Text, i);
      break;
    }
    const QChar folded = Fold ? FoldSpanishLetter(code) : QChar();
    // Each non-ASCII character that is not folded adds Replacement once, whatever its byte length.
    result += folded.isNull() ? Replacement : QString(folded);
    i += length;
  }
  return result;
}

QString StringToASCII(const QString& Text, const QString& Replacement, bool Fold) {
  return StringToASCII(Text.toUtf8(), Replacement, Fold, true);
}

QString StrToHexDump(const QByteArray& Text, int LineWidth) {
  // Each byte prints as two hex characters, so LineWidth counts output characters: 32 gives 16
  // bytes per line. A width below 2 gives no line breaks.
  const int perLine = LineWidth / 2;
  QString result;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    result += Hex2(static_cast<unsigned char>(Text.at(i)));
    if (perLine > 0 && (i + 1) % perLine == 0) result += QStringLiteral("\r\n");
  }
  return result;
}

QString VarToDebugStr(const QVariant& V, bool NoTypeTag) {
  if (!V.isValid()) return QStringLiteral("<unassigned>");
  if (V.isNull()) return QStringLiteral("<null>");
  switch (V.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList: return DebugArray(V.toList());
    case QMetaType::QString: return DebugText(V.toString(), "(String) ", NoTypeTag);
    case QMetaType::QByteArray: return DebugText(QString::fromUtf8(V.toByteArray()), "(String) ", NoTypeTag);
    case QMetaType::Bool: return BoolToStr(V.toBool(), true);
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char: return IntToStr(V.toLongLong());
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: return QString::number(V.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double: return FloatToStr(V.toDouble());
    case QMetaType::QDate: return DateTimeToStr(QDateToDateTime(V.toDate()));
    case QMetaType::QDateTime: return DateTimeToStr(QDateTimeToDateTime(V.toDateTime()));
    default: break;
  }
  // Reached only for types the switch does not list.
  if (V.metaType().flags() & QMetaType::PointerToQObject) return QStringLiteral("<OLE interface>");
  return QStringLiteral("<unknown type (%1)>").arg(V.typeId());
}

bool IsNumber(const QString& S) {
  int value;
  return TryStrToInt(S, value);
}

QString StripNumericSuffix(const QString& Text, const QString& Delims) {
  qsizetype last = -1;
  // Takes the last position of any of the delimiters.
  for (QChar d : Delims) last = std::max(last, Text.lastIndexOf(d));
  // With "-", "Item - 3" becomes "Item", and "Item-x" stays unchanged because "x" is not a number.
  if (last < 0 || !IsNumber(Text.mid(last + 1))) return Text;
  return Trim(Text.left(last));
}

double RoundDecimals(int Digits, double X) {
  const double whole = std::trunc(X);
  const double scale = std::pow(10.0, Digits);
  // Only the fraction is rounded. For Digits 2 and X 3.14159, the result is 3 + nearbyint(14.159)
  // / 100, which is 3.14.
  return whole + std::nearbyint((X - whole) * scale) / scale;
}

// ---------------------------------------------------------------------------------------------
// Variables table

std::function<void(const QString& Name)> OnGetVariable;

namespace {

std::vector<std::pair<QString, QString>>& Variables() {
  // Pairs are kept in insertion order with upper-cased names and are searched one by one.
  static std::vector<std::pair<QString, QString>> variables;
  return variables;
}

bool IsNameChar(QChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == QLatin1Char('_'); }

// The state of one ExpandVariables walk.
class VariableExpander {
 public:
  explicit VariableExpander(const QString& text) : text_(text) {}

  QString Run() {
    for (QChar c : text_) Step(c);
    // A name at the very end of the text is still expanded. An unclosed FECHA_ACTUAL( drops the
    // arguments gathered so far.
    if (readingName_ && !readingArgs_) result_ += GetVariable(name_);
    return result_;
  }

 private:
  void Step(QChar c) {
    if (c == QLatin1Char('@')) {
      // A second "@" while a name is being read, as in "@A@", raises a syntax error.
      if (readingName_) throw Exception(QStringLiteral("Error de sintaxis en el variable ") + text_);
      readingName_ = true;
      name_.clear();
    } else if (readingName_) {
      NameChar(c);
    } else if (readingArgs_) {
      ArgumentChar(c);
    } else {
      result_ += c;
    }
  }

  void NameChar(QChar c) {
    if (IsNameChar(c)) {
      name_ += c;
      return;
    }
    readingName_ = false;
    // FECHA_ACTUAL followed directly by "(" starts reading arguments, and they are evaluated as an
    // FE expression.
    if (name_ == QLatin1String("FECHA_ACTUAL") && c == QLatin1Char('(')) {
      readingArgs_ = true;
      args_.clear();
    } else if (!readingArgs_) {
      // The character that ended the name is kept after the value, so "@X," expands to the value
      // of X followed by ",".
      result_ += GetVariable(name_) + c;
    }
  }

  void ArgumentChar(QChar c) {
    if (c != QLatin1Char(')')) {
      args_ += c;
      return;
    }
    readingArgs_ = false;
    TDateTime date;
    // "@FECHA_ACTUAL(+1)" becomes the ISO date of the day after now.
    result_ += EvaluateDateExpression(QStringLiteral("FE(") + args_ + QLatin1Char(')'), date, FoundationNow());
  }

  const QString& text_;
  QString result_;
  QString name_;
  QString args_;
  bool readingName_ = false;
  bool readingArgs_ = false;
};

}  // namespace

void SetVariable(const QString& Name, const QString& Value) {
  // Names are stored upper-cased and values trimmed. An existing name has its value replaced in
  // place.
  const QString name = UpperCase(Name);
  const QString value = Trim(Value);
  auto& variables = Variables();
  for (auto& entry : variables)
    if (entry.first == name) {
      entry.second = value;
      return;
    }
  variables.emplace_back(name, value);
}

QString GetVariable(const QString& Name) {
  const QString name = UpperCase(Name);
  // The callback runs before the lookup, so it may call SetVariable to supply the value. An
  // unknown name gives an empty string.
  if (OnGetVariable) OnGetVariable(name);
  for (const auto& entry : Variables())
    if (entry.first == name) return entry.second;
  return QString();
}

QString ExpandVariables(const QString& Text) { return VariableExpander(Text).Run(); }

// ---------------------------------------------------------------------------------------------
// Spanish tax identifier

namespace {

const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kNifLetters = kAlphabet + QChar(0xD1);
const QString kCifTypes = QStringLiteral("ABCDEFGHPQSNJRUVW");
const QString kLetterCifTypes = QStringLiteral("PQSR");
const QString kCifControlLetters = QStringLiteral("ABCDEFGHIJ");
const QStringList kPersonalPrefixes = {QString(),           QStringLiteral("X"), QStringLiteral("M"),
                                       QStringLiteral("K"), QStringLiteral("L"), QStringLiteral("Y"),
                                       QStringLiteral("Z")};
const QString kNifControlLetters = QStringLiteral("RWAGMYFPDXBNJZSQVHLCKET");

struct TaxIdParts {
  QString prefix;
  QString number;
  QString control;
};

// Letters before the first digit, the digits up to the next letter, the letters after them;
// every other character is ignored, and so are digits after the control letters.
TaxIdParts SplitTaxId(const QString& code) {
  TaxIdParts parts;
  int stage = 0;
  // "X-1234567-L" gives the prefix X, the number 1234567 and the control L. The dashes are
  // ignored.
  for (QChar c : code) {
    if (IsAsciiDigit(c)) {
      if (stage == 0) stage = 1;
      if (stage == 1) parts.number += c;
    } else if (kNifLetters.contains(c)) {
      // A letter after the digits moves to the control stage, and any digits after that are
      // ignored.
      if (stage == 1) stage = 2;
      (stage == 0 ? parts.prefix : parts.control) += c;
    }
  }
  return parts;
}

// The control character of a CIF; a null QChar when the number is too short.
QChar CifControl(const TaxIdParts& parts, bool letterGiven) {
  if (parts.number.size() < 7) return QChar();
  int sum = 0;
  for (int i = 0; i < 7; ++i) {
    const int digit = parts.number.at(i).digitValue();
    // Digits at even 0-based positions are doubled, with 9 taken off a result of 10 or more. For
    // 1234567 the sum is 2+2+6+4+1+6+5 = 26, so control is 4: the digit '4', or the letter D for
    // the letter types.
    if (i % 2 == 0) {
      const int twice = digit * 2;
      sum += twice >= 10 ? twice - 9 : twice;
    } else {
      sum += digit;
    }
  }
  int control = 10 - sum % 10;
  if (control == 10) control = 0;
  if (!kLetterCifTypes.contains(parts.prefix) && !letterGiven) return QChar('0' + control);
  // A control of 0 maps to the tenth letter.
  return kCifControlLetters.at((control == 0 ? 10 : control) - 1);
}

// The correct form of a NIF or NIE; empty when the shape cannot be checked. The letter is that
// of the number as the form writes it (padded to 7 digits), so the form itself validates.
QString NifForm(const TaxIdParts& parts) {
  if (parts.number.isEmpty() || parts.number.size() > 8 || !kPersonalPrefixes.contains(parts.prefix)) return QString();
  const QString number = parts.number.rightJustified(7, QLatin1Char('0'));
  QString digits = number;
  // Prefixes Y and Z put a leading digit before the number is reduced. Every other personal prefix
  // uses the number alone.
  if (parts.prefix == QLatin1String("Y")) digits.prepend(QLatin1Char('1'));
  if (parts.prefix == QLatin1String("Z")) digits.prepend(QLatin1Char('2'));
  const int remainder = digits.toInt() % 23;
  // A remainder r picks index (r + 22) mod 23, the slot before r, with 0 wrapping to 22.
  const QChar letter = kNifControlLetters.at((remainder + 22) % 23);
  return parts.prefix + number + letter;
}

}  // namespace

bool ValidarNIF(QString& Code, QString& Normalized) {
  Code = UpperCase(Code);
  // A code that starts with two letters is accepted as it stands, with no check.
  if (Code.size() >= 2 && kAlphabet.contains(Code.at(0)) && kAlphabet.contains(Code.at(1))) {
    Normalized = Code;
    return true;
  }
  const TaxIdParts parts = SplitTaxId(Code);
  const bool letterGiven = !parts.control.isEmpty() && kAlphabet.contains(parts.control);
  QString correct;
  // A single type letter from kCifTypes makes a CIF. The personal prefixes X, M, K, L, Y and Z are
  // not in it, so those codes go to NifForm.
  if (parts.prefix.size() == 1 && kCifTypes.contains(parts.prefix)) {
    const QChar control = CifControl(parts, letterGiven);
    if (control.isNull()) return false;
    // Only the first 7 digits enter the CIF form, so an eighth digit in the input makes Code
    // differ and the check fails.
    correct = parts.prefix + parts.number.left(7) + control;
  } else {
    correct = NifForm(parts);
    if (correct.isEmpty()) return false;
  }
  Normalized = correct;
  // Code is rewritten without separators. The result is true only when Code equals the computed
  // form, so a six-digit NIF fails even with the right letter, because Normalized is padded to
  // seven digits.
  Code = parts.prefix + parts.number + parts.control;
  return Code == Normalized;
}

// ---------------------------------------------------------------------------------------------
// Tokenizer

namespace {

struct DelimiterSlot {
  QChar name;
  int kind = 0;  // 1 token, 2 end of scan, other plain separator
  bool plain = false;
  TCharSet chars;
};

struct DelimiterMatch {
  bool found = false;
  QChar name;
  int kind = 0;
};

void AddDelimiterSlots(const QString& entry, const QString& rest, std::vector<DelimiterSlot>& delimiters) {
  // An entry is a kind digit followed by ':' or ')'. With ':', blanks are delimiters of the slot
  // as well.
  if (entry.size() < 2 || (entry.at(1) != QLatin1Char(':') && entry.at(1) != QLatin1Char(')')))
    throw Exception(QStringLiteral("TokenizeStr: syntax error for parameter '") + entry +
                    QStringLiteral("', missing ':' or ')' at position 2 (") + rest + QLatin1Char(')'));
  if (!IsAsciiDigit(entry.at(0)))
    throw Exception(QStringLiteral("TokenizeStr: wrong delimiter type for delimiter '") + entry + QLatin1Char('\''));
  const int kind = entry.at(0).digitValue();
  const TCharSet blanks = entry.at(1) == QLatin1Char(':') ? TCharSet{' ', '\t', '\n', '\r'} : TCharSet();
  const QString chars = entry.mid(2);
  // The form "c=xyz" makes one slot named c that matches any of xyz. When c is not among them, c
  // is added and the slot is marked plain.
  if (chars.size() >= 2 && chars.at(1) == QLatin1Char('=')) {
    DelimiterSlot slot{chars.at(0), kind, false, TCharSet(chars.mid(2))};
    if (!chars.mid(2).contains(slot.name)) {
      slot.chars.Include(slot.name);
      slot.plain = true;
    }
    slot.chars |= blanks;
    delimiters.push_back(slot);
    return;
  }
  // Otherwise every character becomes its own plain slot, named by itself.
  for (QChar c : chars) {
    DelimiterSlot slot{c, kind, true, blanks};
    slot.chars.Include(c);
    delimiters.push_back(slot);
  }
}

// Entries "<kind><: or )><chars>" in double quotes, separated by ";".
std::vector<DelimiterSlot> ParseDelimiterSlots(const QString& text) {
  std::vector<DelimiterSlot> delimiters;
  QString rest = text;
  while (!rest.isEmpty()) {
    // For "1:,";"2).", end is the closing quote of the first entry. mid(end + 2) starts at the
    // opening quote of the next entry, and the last entry drops both of its quotes.
    const qsizetype end = rest.indexOf(QLatin1String("\";\""), 1);
    const QString entry = end >= 0 ? rest.mid(1, end - 1) : rest.mid(1, rest.size() - 2);
    AddDelimiterSlots(entry, rest, delimiters);
    rest = end >= 0 ? rest.mid(end + 2) : QString();
  }
  return delimiters;
}

struct TokenizeOptions {
  bool upperCase;
  bool trim;
  int maxTokens;
  quint32 keepLiterals;
  quint32 skipLiterals;
  QString stopToken;
  bool addEmpty;
};

// One TokenizeStr scan over the text.
class Tokenizer {
 public:
  Tokenizer(const QString& text, std::vector<DelimiterSlot> delimiters, const TokenizeOptions& options,
            TStringList& list, QString& rest)
      : text_(text), delimiters_(std::move(delimiters)), options_(options), list_(list), rest_(rest) {}

  void Run() {
    const int len = int(text_.size());
    while (continue_ && pos_ <= len) {
      SkipLiterals();
      if (pos_ > len) {
        rest_.clear();
        break;
      }
      const QChar c = At(text_, pos_);
      // A character at or above 256 can never be a delimiter.
      const TCharSet chars = c.unicode() < 256 ? TCharSet(QString(c)) : TCharSet();
      if (c.unicode() < 256 && Match(chars, nullptr).found) {
        Delimiter(chars);
      } else {
        if (tokenStart_ < 0) tokenStart_ = pos_;
        // Upper-casing touches only ASCII letters.
        token_ += options_.upperCase ? AsciiUpper(c) : c;
      }
      ++pos_;
      // Rest holds the text from the current position onward. It is cleared when literals run to
      // the end of the text.
      rest_ = text_.mid(pos_ - 1);
    }
    if (tokenStart_ >= 0) FinishToken();
  }

 private:
  void SkipLiterals() {
    const quint32 flags = options_.keepLiterals | options_.skipLiterals;
    for (;;) {
      const int start = pos_;
      const int kind = SkipLiteral(text_, pos_, flags);
      if (kind == 0) return;
      // The kind from SkipLiteral serves as a bit number. Kept literals join the token verbatim,
      // while skipped ones are dropped.
      if (options_.keepLiterals & (1u << kind)) {
        if (tokenStart_ < 0) tokenStart_ = start;
        token_ += text_.mid(start - 1, pos_ - start);
      }
    }
  }

  void Delimiter(TCharSet chars) {
    const int start = pos_;
    // An empty token at a delimiter is recorded at the delimiter's position.
    if (tokenStart_ < 0) tokenStart_ = pos_;
    FinishToken();
    if (!continue_) return;
    // The delimiter grows while the next character still matches a slot together with the
    // collected characters. With "1)o=<>=", the text "a<=b" gives the tokens a, o and b.
    while (pos_ < text_.size()) {
      const QChar next = At(text_, pos_ + 1);
      if (!Match(chars, &next).found) break;
      ++pos_;
      chars.Include(next);
    }
    const DelimiterMatch match = Match(chars, nullptr);
    // Kind 2 stops the scan. Run still updates Rest to the text after the delimiter before it
    // checks continue_.
    if (match.kind == 2) {
      continue_ = false;
      return;
    }
    if (match.kind == 1) {
      token_ = match.name;
      tokenStart_ = start;
      FinishToken();
    }
    // The next token starts after the whole delimiter run.
    tokenStart_ = pos_ + 1;
  }

  // The first slot holding chars (plus next); a plain slot is not extended by its own name.
  DelimiterMatch Match(const TCharSet& chars, const QChar* next) const {
    TCharSet wanted = chars;
    bool same = true;
    if (next && !chars.Contains(*next)) {
      if (next->unicode() >= 256) return {};
      wanted.Include(*next);
      same = false;
    }
    for (const DelimiterSlot& slot : delimiters_) {
      if (!slot.chars.Covers(wanted)) continue;
      // The name of a plain slot does not extend a run of itself, so ",," with a plain "," slot is
      // two delimiters, not one.
      if (next && same && slot.plain && *next == slot.name) return {};
      return {true, slot.name, slot.kind};
    }
    return {};
  }

  void FinishToken() {
    if (options_.trim) token_ = Trim(token_);
    // The 1-based start is stored as the entry's data, and GetOriginalString reads it back.
    if (options_.addEmpty || !token_.isEmpty()) list_.AddData(token_, tokenStart_);
    // The scan stops once the list holds MaxTokens entries (-1 means no limit) or the token just
    // finished equals StopToken.
    continue_ = (options_.maxTokens == -1 || list_.Count() < options_.maxTokens) &&
                (options_.stopToken.isEmpty() || options_.stopToken != token_);
    token_.clear();
    tokenStart_ = -1;
  }

  const QString& text_;
  const std::vector<DelimiterSlot> delimiters_;
  const TokenizeOptions& options_;
  TStringList& list_;
  QString& rest_;
  int pos_ = 1;
  bool continue_ = true;
  QString token_;
  int tokenStart_ = -1;
};

}  // namespace

void TokenizeStr(const QString& Text, const QString& Delimiters, bool UpperCase, bool Trim, int MaxTokens,
                 TStringList& List, quint32 KeepLiterals, quint32 SkipLiterals, const QString& StopToken, bool AddEmpty,
                 QString& Rest) {
  Rest = Text;
  List.Clear();
  try {
    const TokenizeOptions options{UpperCase, Trim, MaxTokens, KeepLiterals, SkipLiterals, StopToken, AddEmpty};
    Tokenizer(Text, ParseDelimiterSlots(Delimiters), options, List, Rest).Run();
  } catch (const Exception& e) {
    // Rest is cleared and the message is prefixed, so callers get a single kind of error from the
    // whole scan.
    Rest.clear();
    throw Exception(QStringLiteral("TokenizeStr exception: ") + e.Message());
  }
}

QString GetOriginalString(const TStringList& Tokens, const QString& Text, int FromIdx, int ToIdx, bool Trim) {
  // Equal indexes give an empty string before any bounds check.
  if (ToIdx == FromIdx) return QString();
  const int count = Tokens.Count();
  if (FromIdx < 0 || FromIdx >= count || ToIdx < 0 || ToIdx > count)
    throw Exception(QStringLiteral("GetOriginalString list index out of bounds (fromIdx:%1/toIdx:%2) for '%3'")
                        .arg(FromIdx)
                        .arg(ToIdx)
                        .arg(Text));
  const qint64 start = Tokens.Data(FromIdx);
  // The span runs from the start of token FromIdx to just before the start of token ToIdx, so the
  // delimiters between them are included. For "a,b", indexes 0 to 1 give "a,".
  const qint64 end = ToIdx == count ? Text.size() + 1 : Tokens.Data(ToIdx);
  if (end < start) return QString();
  const QString span = Text.mid(start - 1, end - start);
  return Trim ? ov::Trim(span) : span;
}

int IndexOfFrom(const TStringList& List, const QString& S, int StartIdx) {
  // A negative start is treated as 0.
  for (int i = std::max(StartIdx, 0); i < List.Count(); ++i)
    if (List.Strings(i) == S) return i;
  return -1;
}

}  // namespace ov
