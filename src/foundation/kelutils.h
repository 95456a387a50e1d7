// Text scanning, parameter lists, words, date/text/number conversions, the variables table,
// the Spanish tax identifier check and the tokenizer.
//
// Positions are 1-based indexes of QString characters (UTF-16 code units) and comparisons are
// character comparisons; TCharSet holds the characters 0 to 255.
#pragma once

#include "foundation/trace.h"
#include "platform/dateutils.h"
#include "platform/stringlist.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <bitset>
#include <functional>
#include <initializer_list>

namespace ov {

// A set of the characters 0 to 255; any other character is never in it.
class TCharSet {
 public:
  TCharSet() = default;
  TCharSet(std::initializer_list<char> chars);
  explicit TCharSet(const QString& chars);

  bool Contains(QChar c) const { return c.unicode() < 256 && bits_.test(c.unicode()); }
  void Include(QChar c);
  TCharSet& operator|=(const TCharSet& other) {
    bits_ |= other.bits_;
    return *this;
  }
  // Every character of other is in this set.
  bool Covers(const TCharSet& other) const { return (other.bits_ & ~bits_).none(); }

 private:
  std::bitset<256> bits_;
};

// Literal selection flags and the literal kinds: kind k corresponds to the flag 1 << k.
enum : quint32 {
  litSingleQuoted = 2,
  litDoubleQuoted = 4,
  litBlockComment = 8,
  litLineComment = 16,
};

// Text scanning, parameter lists and words.

// When a selected literal starts at Pos, moves Pos past it and returns its kind (1 single-quoted,
// 2 double-quoted, 3 block comment, 4 line comment); else returns 0. Unterminated literals raise.
int SkipLiteral(const QString& Text, int& Pos, quint32 Flags);
// Position of the ")" closing the "(" at StartPos (after blanks when SkipBlanks); 0 when no "("
// is there. Parentheses inside literals selected by Flags do not count.
int FindMatchingBracket(const QString& Text, int StartPos, bool SkipBlanks, quint32 Flags);
QString ExtractName(const QString& S);
QString ExtractValue(const QString& S);
// Fills List with the name=value parts of a ";"-separated parameter string; an empty Text or a
// null List leaves List untouched. A value in double quotes loses them, and two quotes in a row
// inside it stand for one.
void StrToParamList(const QString& Text, TStringList* List);
QString ExtractWordN(const QString& Text, int N, const TCharSet& Delims, bool EmptyWords);
QString ReplaceWordN(const QString& Text, const QString& NewWord, int N, const TCharSet& Delims, bool EmptyWords);
int CountWords(const QString& Text, const TCharSet& Delims, bool EmptyWords);
int WordIndexOf(const QString& Text, const QString& Word, const TCharSet& Delims);

// Date, text and number conversions.

// Reads S by a format of fields d m y h n s z and separators; two-digit years fall in the
// current century.
TDateTime StringToDateTime(const QString& S, const QString& Format);
// Evaluates an "FE(day/month/year)" expression relative to Base, or a "d/m/y" date; returns the
// date as "yyyy-mm-dd" and sets Date, or returns Expr unchanged for any other text.
QString EvaluateDateExpression(const QString& Expr, TDateTime& Date, TDateTime Base);
QString ConvertDMYDate(const QString& Text, bool ToISO);
QString ConvertQuotedDates(const QString& SQL, bool ToISO);
// Keeps ASCII, folds the accented Spanish letters when Fold is set, replaces other characters
// by Replacement. Text is UTF-8 when IsUTF8 is set, else ISO 8859-1 / Windows-1252.
QString StringToASCII(const QByteArray& Text, const QString& Replacement, bool Fold, bool IsUTF8);
QString StringToASCII(const QString& Text, const QString& Replacement, bool Fold);
QString StrToHexDump(const QByteArray& Text, int LineWidth);
QString VarToDebugStr(const QVariant& V, bool NoTypeTag);
bool IsNumber(const QString& S);
QString StripNumericSuffix(const QString& Text, const QString& Delims);
double RoundDecimals(int Digits, double X);
// The digits come first: this overload turns a call with the arguments swapped into an error.
double RoundDecimals(double X, int Digits) = delete;

// Variables table (main thread only).

// Called with the upper-cased name before every read, to supply a value on demand.
extern std::function<void(const QString& Name)> OnGetVariable;
void SetVariable(const QString& Name, const QString& Value);
QString GetVariable(const QString& Name);
// Replaces "@NAME" by the variable's value and "@FECHA_ACTUAL(args)" by the date of
// "FE(args)" relative to today.
QString ExpandVariables(const QString& Text);

// Spanish tax identifier (NIF, NIE, CIF). Upper-cases and cleans Code, sets Normalized to the
// correct form when one can be computed; true when Code is correct or begins with two letters.
bool ValidarNIF(QString& Code, QString& Normalized);

// Tokenizer. Each token is stored with its 1-based start position in the list's Data slot.
void TokenizeStr(const QString& Text, const QString& Delimiters, bool UpperCase, bool Trim, int MaxTokens,
                 TStringList& List, quint32 KeepLiterals, quint32 SkipLiterals, const QString& StopToken, bool AddEmpty,
                 QString& Rest);
QString GetOriginalString(const TStringList& Tokens, const QString& Text, int FromIdx, int ToIdx, bool Trim);
int IndexOfFrom(const TStringList& List, const QString& S, int StartIdx);

}  // namespace ov

#include "foundation/kelfileutils.h"
