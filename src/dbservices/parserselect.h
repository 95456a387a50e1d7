// SELECT lexer, parser and parse tree.
#pragma once

#include "dbservices/ibcache.h"
#include "dbservices/parserobjects.h"

#include <QIODevice>

#include <array>
#include <bitset>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// Token numbers: 0 end of input, 1 to 255 single characters, 256 the error token,
// 257 + i the keyword at position i of SelectKeywords(), then the tokens below.
enum TSelectToken : int {
  KW_KEYWORD_BASE = 257,
  KW_CONCATENATE = 291,
  KW_EQL = 442,
  KW_NEQ = 443,
  KW_GTR = 444,
  KW_LSS = 445,
  KW_GEQ = 446,
  KW_LEQ = 447,
  KW_NOT_GTR = 448,
  KW_NOT_LSS = 449,
  KW_IDENTIFIER = 450,
  KW_UNSIGNED_INTEGER = 451,
  KW_UNSIGNED_NUMBER = 452,
  KW_INTRODUCER = 453,
  KW_STRING = 454,
  KW_VARIABLE = 455,
};

// The 185 reserved words of the SELECT language in token order.
const QStringList& SelectKeywords();

// Common base of the lexer and the parser.
class TLexerParserBase {
 public:
  virtual ~TLexerParserBase() = default;
  virtual int Execute() = 0;
  // Raises "LexLib: " + message.
  [[noreturn]] static void Fatal(const QString& message);
};

// Tables of a deterministic scanner. Each state lists, as half-open index ranges, the rules whose
// match length is recorded on entering it, the rules that match in it (first listed wins) and its
// transitions (the first whose character set holds the character is taken).
struct TLexerTransition {
  std::bitset<256> chars;
  int target = 0;
};
struct TLexerState {
  int markBegin = 0, markEnd = 0;
  int matchBegin = 0, matchEnd = 0;
  int transBegin = 0, transEnd = 0;
};
struct TLexerTables {
  std::vector<int> marks;
  std::vector<int> matches;
  std::vector<TLexerTransition> transitions;
  std::vector<TLexerState> states;
};

// The tables of the SELECT token rules; start states 2 (text) and 4 (inside a comment).
const TLexerTables& SelectLexerTables();

class TSelectParser;

// Turns the bytes of an input stream into tokens of the SELECT language.
class TSelectLexer : public TLexerParserBase {
 public:
  static constexpr int kBufferSize = 4096;
  static constexpr int kTextSize = 255;
  static constexpr int kMatchStackSize = 1024;
  static constexpr int kMaxRules = 256;

  // The lexer keeps what it needs of the tables.
  explicit TSelectLexer(const TLexerTables& tables = SelectLexerTables());

  // Binds the lexer to a parser and streams and resets it.
  void Attach(TSelectParser* parser, QIODevice* input, QIODevice* output);
  // Binds the lexer to a parser and the bytes of a statement, without streams, and resets it.
  void Attach(TSelectParser* parser, const QByteArray& text);
  // Scans one token and returns its number, 0 at the end of the input. Over the SELECT tables a
  // scanner over the bytes of the whole input gives the tokens, values and errors the automaton
  // gives; over other tables the automaton runs.
  int Execute() final { return scanner_ ? Scan() : RunAutomaton(); }
  // The text matched for the last token.
  QByteArray Text() const { return QByteArray(text_.data(), textLength_); }

 protected:
  // Runs the action of a matched rule.
  virtual void DoRuleAction(int rule);
  void ReturnToken(int token);
  void SetStartState(int state) { startState_ = state; }

 private:
  void Clear();
  bool ReadLine();
  char GetChar();
  void UngetChar(char c);
  void PutChar(char c);
  void KeepText(int length);
  void BeginToken();
  void ScanState();
  bool FindMatch(int& rule);
  void DefaultAction();
  void ReturnWord();
  int RunAutomaton();
  void ReturnName(int token, int begin, int length);
  TParserVar* SharedName(std::string_view bytes, quint64 hash);

  // The scanner of the SELECT tables.
  int Scan();
  void LoadInput();
  void ScanName(qsizetype begin, qsizetype end, bool upper);
  void Consumed(qsizetype start, qsizetype end, bool lookahead);
  void CheckRead(qsizetype read) const;
  void ConsumedPastLimits(qsizetype start, qsizetype end, bool lookahead) const;
  int EndOfInput(qsizetype at);

  // Distinct names by their hash (open addressing), each with the one token value that carries
  // it; emptied between statements when they grow many.
  struct SharedNameEntry {
    SharedNameEntry(quint64 h, std::string_view b)
        : hash(h), bytes(b), var(QString::fromUtf8(b.data(), qsizetype(b.size()))) {}
    quint64 hash;
    std::string bytes;
    TParserVar var;
  };
  static constexpr size_t kMaxSharedNames = 10000;
  std::deque<SharedNameEntry> names_;        // a deque: token values keep their address while it grows
  std::vector<SharedNameEntry*> nameSlots_;  // entries of names_, null free; a power of two long

  bool scanner_ = false;
  std::string scanText_;
  const char* data_ = nullptr;  // the input without carriage returns, each line ended, 0 after it
  qsizetype size_ = 0;
  qsizetype pos_ = 0;
  qsizetype longLine_ = 0;  // the first line too long for the automaton's line buffer, or past the end
  bool comment_ = false;
  std::array<char, kTextSize> upper_{};

  // A state's lists as the scanner walks them: marks in order, matches last listed first.
  struct CompiledState {
    const int* marks = nullptr;
    int markCount = 0;
    bool badMark = false;  // marks a rule number above kMaxRules
    const int* matchesLastFirst = nullptr;
    int matchCount = 0;
    bool transitions = false;
  };

  // Next state per state and character: the first matching transition, -1 when none.
  std::vector<std::array<qint16, 256>> next_;
  std::vector<CompiledState> compiled_;
  std::vector<int> marks_;             // the mark list
  std::vector<int> matchesLastFirst_;  // the match list reversed
  TSelectParser* parser_ = nullptr;
  QIODevice* input_ = nullptr;
  QIODevice* output_ = nullptr;
  QByteArray inputText_;  // the whole input: given, or read from the stream on the first request
  qsizetype inputPos_ = 0;
  bool inputRead_ = false;
  std::array<char, kTextSize> text_{};
  int textLength_ = 0;
  int state_ = 0;
  char lastChar_ = 0;
  char lastMatchChar_ = 0;
  bool done_ = false;
  int token_ = 0;
  std::array<char, kBufferSize> buffer_{};
  int bufferCount_ = 0;
  int startState_ = 2;
  int bol_ = 1;
  std::array<int, kMatchStackSize> matchStack_{};
  int matchCount_ = 0;
  std::array<int, kMaxRules + 1> matchLength_{};
};

class TSelectExpr;

// Catalogue access of one parse; created by the caller of the parser.
class TSelectParserUserData {
 public:
  explicit TSelectParserUserData(std::unique_ptr<TParserCatalog> catalog) : catalog_(std::move(catalog)) {}
  TParserCatalog* Catalog() const { return catalog_.get(); }

 private:
  std::unique_ptr<TParserCatalog> catalog_;
};

// LALR(1) parser of the SELECT language; its actions build the parse tree.
class TSelectParser : public TLexerParserBase {
 public:
  static constexpr int kStackSize = 1024;

  TSelectParser(TSelectParserUserData* userData, const QStringList& keywords, TSelectLexer* lexer, QIODevice* input,
                QIODevice* output);
  // Frees the previous statement's parse objects and binds the next statement.
  void Reset(TSelectParserUserData* userData, TSelectLexer* lexer, QIODevice* input, QIODevice* output);
  void Reset(TSelectParserUserData* userData, TSelectLexer* lexer, const QByteArray& text);
  // Parses the whole input; returns 0 on acceptance, every error raises.
  int Execute() override;
  // Raises message as the error text.
  [[noreturn]] static void Error(const QString& message);

  TSelectExpr* Result() const { return result_; }
  void SetResult(TSelectExpr* result) { result_ = result; }
  TParserBaseObject* TokenValue() const { return tokenValue_; }
  void SetTokenValue(TParserBaseObject* value) { tokenValue_ = value; }
  TSelectLexer* Lexer() const { return lexer_; }
  TSelectParserUserData* UserData() const { return userData_; }
  TParserOwnerList& Owner() { return owner_; }
  // Token of an upper-case word with its NameHash: 257 + its keyword position, or 0 when it is
  // no keyword.
  int KeywordToken(const char* word, int length, quint64 hash) const {
    const int i = keywordSlots_[size_t((hash * keywordMultiplier_) >> keywordShift_)];
    if (i < 0) return 0;
    const QByteArray& keyword = keywordWords_[size_t(i)];
    if (keyword.size() != length) return 0;
    const char* text = keyword.constData();
    for (int k = 0; k < length; ++k)
      if (text[k] != word[k]) return 0;
    return KW_KEYWORD_BASE + i;
  }
  // FNV-1a over the bytes of a name, one step per byte.
  static constexpr quint64 kNameHashSeed = 0xcbf29ce484222325ull;
  static constexpr quint64 NameHashStep(quint64 hash, unsigned char c) { return (hash ^ c) * 0x100000001b3ull; }
  static quint64 NameHash(const char* word, qsizetype length);

 private:
  // Frees the previous statement's parse objects and takes the next statement's user data and lexer.
  void Free(TSelectParserUserData* userData, TSelectLexer* lexer);

  TSelectParserUserData* userData_;
  TParserBaseObject* tokenValue_ = nullptr;
  TSelectExpr* result_ = nullptr;
  TSelectLexer* lexer_;

  // The keywords in token order, and a perfect hash of their positions: slot
  // (hash * keywordMultiplier_) >> keywordShift_ holds the only candidate (-1: none).
  std::vector<QByteArray> keywordWords_;
  std::vector<qint16> keywordSlots_;
  quint64 keywordMultiplier_ = 0;
  int keywordShift_ = 0;
  TParserOwnerList owner_;
};

// ---------------------------------------------------------------------------------------------
// Parse tree. Constructors take the values of the grammar's symbols and check their classes.

class TQuerySpec;
class TWithItem;

// The descriptors a statement computes (FieldName is left empty except for procedure parameters).
using TFieldDescList = std::vector<TVetraFieldDesc>;
using TTableDescList = std::vector<TVetraTableDesc>;

// A statement or subquery: computes, on first request, its selected fields, selected tables and
// the input parameters of the procedures it selects from.
class TSelectExpr final : public TParserBaseObject {
 public:
  TSelectExpr(TParserBaseObject* aWithList, TParserBaseObject* aQuerySpec);
  QString ClassName() const override { return QStringLiteral("TSelectExpr"); }

  TParserObjectList* WithList() const { return withList_; }
  TQuerySpec* QuerySpec() const { return querySpec_; }

  // Each list is computed on first request; an index outside the list gives null.
  int SelectedFieldCount();
  const TVetraFieldDesc* GetSelectedField(int index);
  int SelectedTableCount();
  const TVetraTableDesc* GetSelectedTable(int index);
  int ProcParamCount();
  const TVetraFieldDesc* GetProcParam(int index);

 private:
  void ComputeSelectedFields();
  void ComputeSelectedTables();
  void ComputeProcParams();

  TFieldDescList selectedFields_;
  bool fieldsComputed_ = false;
  TTableDescList selectedTables_;
  bool tablesComputed_ = false;
  TFieldDescList procParams_;
  bool paramsComputed_ = false;
  TParserObjectList* withList_ = nullptr;
  TQuerySpec* querySpec_ = nullptr;
};

// A common table expression of a WITH clause.
class TWithItem final : public TParserBaseObject {
 public:
  TWithItem(TParserBaseObject* aAliasName, TParserBaseObject* aDerivedColumnList, TParserBaseObject* aSelectExpr);
  QString ClassName() const override { return QStringLiteral("TWithItem"); }
  const QString& AliasName() const { return aliasName_; }
  TParserObjectList* DerivedColumnList() const { return derivedColumnList_; }
  TSelectExpr* SelectExpr() const { return selectExpr_; }

 private:
  QString aliasName_;
  TParserObjectList* derivedColumnList_ = nullptr;
  TSelectExpr* selectExpr_ = nullptr;
};

// One query block: its select list (null for '*') and its FROM items.
class TQuerySpec final : public TParserBaseObject {
 public:
  TQuerySpec(TParserBaseObject* aSelectList, TParserBaseObject* aFromList);
  QString ClassName() const override { return QStringLiteral("TQuerySpec"); }
  TParserObjectList* SelectList() const { return selectList_; }
  TParserObjectList* FromList() const { return fromList_; }

  bool AddSelectedFields(TFieldDescList& fields, TParserObjectList* withList);
  void GetTableForField(const QString& aFieldName, const QString& aAliasTableName, QString& aOutTableName,
                        QString& aOutAliasTableName, TParserObjectList* withList);

 private:
  // The first FROM entry whose table or correlation name is alias.
  class TTablePrimary* FromEntryFor(const QString& alias, const QString& method, bool withIndex) const;
  TParserObjectList* selectList_ = nullptr;
  TParserObjectList* fromList_ = nullptr;
};

class TColumnName;

// One item of a select list, or one name of a derived column list.
class TSelectItem final : public TParserBaseObject {
 public:
  TSelectItem(TParserBaseObject* value, TParserBaseObject* aAliasName);
  QString ClassName() const override { return QStringLiteral("TSelectItem"); }
  // The column referenced, or null when the item is not a plain column reference.
  TColumnName* ColumnName() const { return columnName_; }
  const QString& AliasName() const { return aliasName_; }

 private:
  TColumnName* columnName_ = nullptr;
  QString aliasName_;
};

// A column reference: name, alias.name or alias.* (empty column name).
class TColumnName final : public TParserBaseObject {
 public:
  TColumnName(TParserBaseObject* aAliasTableName, TParserBaseObject* aColumnName);
  QString ClassName() const override { return QStringLiteral("TColumnName"); }
  const QString& AliasTableName() const { return aliasTableName_; }
  const QString& ColumnName() const { return columnName_; }

 private:
  QString aliasTableName_;
  QString columnName_;
};

// A variable (a colon and a name).
class TVariable final : public TParserBaseObject {
 public:
  explicit TVariable(TParserBaseObject* aVariableName);
  QString ClassName() const override { return QStringLiteral("TVariable"); }
  const QString& VariableName() const { return variableName_; }

 private:
  QString variableName_;
};

// One item of a FROM clause: a table, view, procedure, common table expression or derived table.
class TTablePrimary final : public TParserIBDBObject {
 public:
  TTablePrimary(TSelectParserUserData* aIBDBObject, TParserBaseObject* aSelectExpr, TParserBaseObject* aTableName,
                TParserBaseObject* aCorrelationName, TParserBaseObject* aColumnList, TParserBaseObject* aProcParamList);
  QString ClassName() const override { return QStringLiteral("TTablePrimary"); }
  TSelectExpr* SelectExpr() const { return selectExpr_; }
  const QString& TableName() const { return tableName_; }
  const QString& CorrelationName() const { return correlationName_; }
  TParserObjectList* ColumnList() const { return columnList_; }
  TParserObjectList* ProcParamList() const { return procParamList_; }

  bool GetFullSelectFields(TFieldDescList& fields, TParserObjectList* withList);
  bool AddProcParams(TFieldDescList* params);

 private:
  void AddDerivedTableFields(TFieldDescList& fields);
  bool AddWithItemFields(TFieldDescList& fields, TParserObjectList* withList);
  void AddField(TFieldDescList& fields, const QString& tableName, const QString& sourceField) const;

  TSelectExpr* selectExpr_ = nullptr;
  QString tableName_;
  QString correlationName_;
  TParserObjectList* columnList_ = nullptr;
  TParserObjectList* procParamList_ = nullptr;
};

}  // namespace ov
