// Helpers of the SELECT parser tests: an in-memory catalogue and a lexer/parser pair over a text.
#pragma once

#include "dbservices/parserselect.h"

#include <QBuffer>
#include <QHash>

#include <memory>
#include <utility>
#include <vector>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace ov::test {

// Catalogue held in memory: names as stored, columns and parameters in order.
class MemoryCatalog : public TParserCatalog {
 public:
  QHash<QString, QStringList> fields;  // table, view or procedure outputs
  QHash<QString, QStringList> inputs;  // procedure inputs
  int reads = 0;

  QStringList SelectableFields(const QString& name) override {
    ++reads;
    return fields.value(name);
  }
  QStringList ProcedureInputs(const QString& name) override { return inputs.value(name); }
};

// One lexer and parser, reused for every text as the program does; the lexer over the given
// tables (the SELECT tables themselves: the scanner).
class ParserHarness {
 public:
  explicit ParserHarness(const TLexerTables& tables = SelectLexerTables()) : lexer_(tables) {
    auto catalog = std::make_unique<MemoryCatalog>();
    catalog_ = catalog.get();
    userData_ = std::make_unique<TSelectParserUserData>(std::move(catalog));
    parser_ = std::make_unique<TSelectParser>(userData_.get(), SelectKeywords(), &lexer_, &input_, &output_);
  }

  MemoryCatalog& Catalog() { return *catalog_; }
  TSelectParser& Parser() { return *parser_; }
  TSelectLexer& Lexer() { return lexer_; }

  // Parses text and returns the tree; errors raise.
  TSelectExpr* Parse(const QByteArray& text) {
    Bind(text);
    parser_->Execute();
    return parser_->Result();
  }

  // Binds the next text without parsing it (for scanning token by token).
  void Bind(const QByteArray& text) {
    input_.close();
    input_.setData(text);
    input_.open(QIODevice::ReadOnly);
    output_.close();
    output_.setData(QByteArray());
    output_.open(QIODevice::WriteOnly);
    parser_->Reset(userData_.get(), &lexer_, &input_, &output_);
  }

  // Tokens of text up to the end of input, with the names carried by identifiers and variables.
  std::vector<std::pair<int, QString>> Tokens(const QByteArray& text) {
    Bind(text);
    std::vector<std::pair<int, QString>> tokens;
    for (int token = lexer_.Execute(); token != 0; token = lexer_.Execute()) {
      auto* var = dynamic_cast<TParserVar*>(parser_->TokenValue());
      const bool named = token == KW_IDENTIFIER || token == KW_VARIABLE;
      tokens.emplace_back(token, named && var ? var->Name() : QString());
    }
    return tokens;
  }

 private:
  MemoryCatalog* catalog_ = nullptr;
  std::unique_ptr<TSelectParserUserData> userData_;
  TSelectLexer lexer_;
  QBuffer input_;
  QBuffer output_;
  std::unique_ptr<TSelectParser> parser_;
};

inline int Keyword(const char* word) { return KW_KEYWORD_BASE + int(SelectKeywords().indexOf(word)); }

}  // namespace ov::test
