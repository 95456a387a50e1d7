// Generated deep and hostile texts for the dataset filter and the condition evaluator: each
// answers with a result or an error, never a crash (the sanitizer build checks memory).
#include "dbservices/keldbparse.h"

#include "platform/exceptions.h"
#include "platform/memdataset.h"

#include <QHash>

#include <gtest/gtest.h>

#include <random>

namespace ov::test {
namespace {

// Fixed field values for EvaluateCondition, one of them null. Names not held here, such as
// MISSING, take the path where HasField is false.
class Values : public TConditionValues {
 public:
  bool HasField(const QString& name) const override { return fields_.contains(name); }
  QVariant FieldValue(const QString& name) const override { return fields_.value(name); }

 private:
  QHash<QString, QVariant> fields_{{"ID", 3}, {"NAME", "N3"}, {"AMOUNT", 30.0}, {"NULO", NullVariant()}};
};

// Random texts from the shape of both languages, with deep nesting, long chains and noise.
class Generator {
 public:
  // A fixed seed makes every run produce the same texts, so a failure can be replayed.
  explicit Generator(unsigned seed) : random_(seed) {}

  QString Next() {
    // Picks one of six shapes evenly: an expression of random depth; up to 999 opening and up to
    // 1099 closing parentheses, often unbalanced; up to 2199 NOTs; a chain of up to 3001
    // comparisons; pure noise; or a mutated expression.
    switch (Pick(6)) {
      case 0: return Expression(Pick(12));
      case 1: return Repeat("(", 200 + Pick(800)) + Expression(2) + Repeat(")", Pick(1100));
      case 2: return Repeat("NOT ", 200 + Pick(2000)) + Expression(1);
      case 3: return Chain(1 + Pick(3000));
      case 4: return Noise(1 + Pick(400));
      default: return Mutated(Expression(6));
    }
  }

 private:
  // Gives a value in [0, n) from the generator's output modulo n; n must be positive.
  int Pick(int n) { return int(random_() % unsigned(n)); }
  static QString Repeat(const char* text, int count) { return QString::fromLatin1(text).repeated(count); }

  // One of the choices; one of the hostile ones once in a while.
  template <size_t N, size_t M>
  QString Choose(const char* const (&usual)[N], const char* const (&hostile)[M]) {
    // Pick(20) is zero about once in 20 draws, and only then is a hostile entry taken.
    return QString::fromLatin1(Pick(20) ? usual[Pick(int(N))] : hostile[Pick(int(M))]);
  }

  QString Operand() {
    static const char* const kUsual[] = {"ID", "AMOUNT", "3", "-1", ".5", "30", "NULL", "NULO"};
    // Operands the languages may refuse: unknown or bracketed names, quoted names, an exponent
    // beyond double range, quoted texts, an open string, a lone sign and lone parentheses.
    static const char* const kHostile[] = {"MISSING",      "[NAME]", "\"ID\"", "1e400", "'N*'",  "'it''s'", "''",
                                           "'2024-05-01'", "-",      "(",      ")",     "'open", "NAME"};
    return Choose(kUsual, kHostile);
  }

  QString Expression(int depth) {
    static const char* const kUsual[] = {" = ", " <> ", " < ", " > ", " <= ", " >= "};
    static const char* const kHostile[] = {" => ", " IN ", " IS ", " IS NOT NULL", " ! ", " = = "};
    // Depth 0 is a single comparison. AND and OR recurse into two subexpressions, so depth 11 can
    // reach 2048 comparisons.
    if (depth <= 0) return Operand() + Choose(kUsual, kHostile) + Operand();
    switch (Pick(6)) {
      case 0: return "NOT " + Expression(depth - 1);
      case 1: return "(" + Expression(depth - 1) + ")";
      case 2: return Expression(depth - 1) + " AND " + Expression(depth - 1);
      case 3: return Expression(depth - 1) + " OR " + Expression(depth - 1);
      // The IN list and the default case ignore depth, which ends the recursion early.
      case 4: return Operand() + " IN (" + Operand() + ", " + Operand() + ")";
      default: return Expression(0);
    }
  }

  QString Chain(int length) {
    QString text = Expression(0);
    // Flat chains of comparisons joined by random AND or OR, with no parentheses.
    for (int i = 0; i < length; ++i) text += (Pick(2) ? " AND " : " OR ") + Expression(0);
    return text;
  }

  QString Noise(int length) {
    // Punctuation of both languages, whitespace, keyword letters, digits and two non-ASCII
    // characters.
    static const QString kAlphabet = QStringLiteral("()'\"[]=<>!*-.,;:? \t\r\nANDORNOTISNULLIN0123456789\u00f1\u202e");
    QString text;
    for (int i = 0; i < length; ++i) text += kAlphabet.at(Pick(int(kAlphabet.size())));
    return text;
  }

  QString Mutated(QString text) {
    for (int edits = 1 + Pick(4); edits > 0; --edits) {
      // Positions up to the size allow edits at the end. A remove past the end just shortens the
      // text, and mid from the end gives an empty text.
      const int at = Pick(int(text.size()) + 1);
      switch (Pick(3)) {
        case 0: text.remove(at, 1 + Pick(6)); break;
        case 1: text.insert(at, Noise(1 + Pick(4))); break;
        // Copies a slice of the text into itself, duplicating operators and quotes.
        default: text.insert(at, text.mid(Pick(int(text.size()) + 1), 1 + Pick(40))); break;
      }
    }
    return text;
  }

  std::mt19937 random_;
};

TEST(ConditionRobustness, GeneratedTextsGiveResultsOrErrors) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  table.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
  table.FieldDefs().Add(QStringLiteral("AMOUNT"), ftFloat);
  table.FieldDefs().Add(QStringLiteral("NULO"), ftString, 5);
  table.Open();
  // Four records: ID i, NAME Ni, AMOUNT i*10 and a null NULO.
  for (int i = 1; i <= 4; ++i) table.AppendRecord({i, QStringLiteral("N%1").arg(i), i * 10.0, QVariant()});
  const Values values;
  Generator generator(20261214);
  int filtersParsed = 0;
  int conditionsEvaluated = 0;
  for (int i = 0; i < 3000; ++i) {
    const QString text = generator.Next();
    // Only the first 120 characters go to the trace, since texts can run to thousands.
    SCOPED_TRACE(text.left(120).toStdString());
    try {
      // The filter is turned off, replaced and turned on again. The loop then visits every record,
      // so the filter is run over each of the four.
      table.SetFiltered(false);
      table.SetFilter(text);
      table.SetFiltered(true);
      for (table.First(); !table.Eof(); table.Next()) {
      }
      // Counted only when nothing was raised. An Exception is an accepted outcome, while anything
      // else thrown fails the test.
      ++filtersParsed;
    } catch (const Exception&) {
    }
    try {
      QVariant result;
      // The same text goes through the evaluator against the fixed values.
      EvaluateCondition(values, text, result);
      ++conditionsEvaluated;
    } catch (const Exception&) {
    }
  }
  // The generator reaches past the errors too.
  EXPECT_GT(filtersParsed, 100);
  // Both paths must have accepted more than 100 of the 3000 texts, so the run is not only errors.
  EXPECT_GT(conditionsEvaluated, 100);
}

}  // namespace
}  // namespace ov::test
