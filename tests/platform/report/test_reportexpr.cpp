// Expressions of report texts, evaluated by preparing a one-text report over a small table.
#include "platform/dateutils.h"
#include "report_support.h"
#include "testscopes.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

// Each test gets a memory table bound under the name DS, which expressions reach as frDS. It
// starts with one row: Logroño, 1234.5, 3 and 5 March 2024. The report title Inventario is what
// [TITLE] gives.
class ReportExpr : public ::testing::Test {
 protected:
  ReportExpr() {
    table_ = new TMemoryData(&form_.owner);
    table_->FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 40);
    table_->FieldDefs().Add(QStringLiteral("VALOR"), ftFloat);
    table_->FieldDefs().Add(QStringLiteral("CANT"), ftInteger);
    table_->FieldDefs().Add(QStringLiteral("FECHA"), ftDate);
    // AddRow never sets NULO, so every row leaves it empty. The tests use it for comparisons and
    // arithmetic on an empty value.
    table_->FieldDefs().Add(QStringLiteral("NULO"), ftFloat);
    table_->Open();
    AddRow(QStringLiteral("Logroño"), 1234.5, 3, EncodeDate(2024, 3, 5));
    form_.Bind(*table_, QStringLiteral("DS"));
    form_.report->SetTitle(QStringLiteral("Inventario"));
  }

  // Each row is appended, filled and posted. Without Post the values would not be kept in the
  // table.
  void AddRow(const QString& nombre, double valor, int cant, TDateTime fecha) {
    table_->Append();
    table_->FieldByName(QStringLiteral("NOMBRE"))->SetAsString(nombre);
    table_->FieldByName(QStringLiteral("VALOR"))->SetAsFloat(valor);
    table_->FieldByName(QStringLiteral("CANT"))->SetAsInteger(cant);
    table_->FieldByName(QStringLiteral("FECHA"))->SetAsDateTime(fecha);
    table_->Post();
  }

  // The text of a band of that kind over the table, as prepared.
  QString Eval(const QString& text, const QString& format = QString(), TReportBandKind kind = bkMasterData) {
    // The design is copied and its bands cleared, so every call prepares a fresh report from the
    // one text. The title set in the constructor is kept.
    TReportDesign design = form_.report->Design();
    design.bands.clear();
    TReportBand data{bkMasterData, 5, QStringLiteral("frDS"), {}, false, {}};
    TReportObject o;
    o.w = 100;
    o.h = 5;
    o.text = text;
    o.format = format;
    // For a data band the text sits inside the data band itself. For any other kind the data band
    // stays empty and the text goes in a second band of that kind. A summary band then comes after
    // all the rows and sees every one of them.
    if (kind == bkMasterData) {
      data.objects.push_back(o);
      design.bands.push_back(data);
    } else {
      design.bands.push_back(data);
      design.bands.push_back({kind, 5, {}, {}, false, {o}});
    }
    form_.report->SetDesign(design);
    EXPECT_TRUE(form_.report->Prepare());
    const TPreparedPage& page = form_.report->PreparedReport().pages.front();
    // The result is the last object of the last band on the first page. With one row that is the
    // data band's text, and with a summary it is the summary's text.
    return page.bands.back().objects.back().text;
  }

  FormatSettingsScope settings_{SpanishSettings()};
  ReportForm form_;
  TMemoryData* table_;
};

// Some traced values: 1234.5 / 4 = 308.625; 1234.5 − 3 = 1231.5, where the inner brackets are just
// grouping; and 7 / 2 gives 3,5, so division is not whole-number division. With a text operand, +
// joins the values, giving Logroño1.
TEST_F(ReportExpr, ValuesOperatorsFunctionsAndFormats) {
  struct Case {
    const char* text;
    const char* format;
    const char* expected;
  } cases[] = {
      {"[frDS.NOMBRE]", "", "Logroño"},
      {"Centro [frds.nombre].", "", "Centro Logroño."},
      {"[frDS.VALOR]", "", "1234,5"},
      {"[frDS.VALOR]", "#,##0.00", "1.234,50"},
      {"[frDS.VALOR * 2]", "", "2469"},
      {"[frDS.VALOR / 4]", "#,##0.000", "308,625"},
      {"[[frDS.VALOR] - frDS.CANT]", "0.0", "1231,5"},
      {"[1 + 2 * 3] [(1 + 2) * 3] [-frDS.CANT] [7 / 2]", "", "7 9 -3 3,5"},
      {"['a' + \"b\" + 'it''s'] [frDS.NOMBRE + 1]", "", "abit's Logroño1"},
      {"[IIF(frDS.VALOR > 1000, 'alto', 'bajo')]", "", "alto"},
      {"[IIF(frDS.NOMBRE = 'Logroño', 'sí', 'no')] [IIF(frDS.CANT <> 3, 1, 0)]", "", "sí 0"},
      {"[IIF(frDS.CANT >= 3, 'a', 'b')][IIF(frDS.CANT <= 2, 'a', 'b')][IIF(frDS.CANT < 4, 'a', "
       "'b')]",
       "", "aba"},
      {"[IIF(frDS.NULO > 0, 'x', 'y')] [IIF(frDS.NULO = 0, 'x', 'y')]", "", "y y"},
      {"[frDS.NULO + 1]|[frDS.NULO]", "", "|"},
      {"[frDS.FECHA]", "", "05/03/2024"},
      {"[frDS.FECHA + 1]", "dd/mm/yyyy", "06/03/2024"},
      {"[frDS.FECHA]", "d 'de' mmmm", "5 de marzo"},
      {"[TITLE] [LINE] [PAGE]", "", "Inventario 1 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(QString::fromUtf8(c.text), QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.text;
  }
  EXPECT_EQ(Eval(QStringLiteral("[DATE]"), QStringLiteral("dd/mm/yyyy")),
            FormatDateTime(QStringLiteral("dd/mm/yyyy"), Date()));
  // Only the form of the time is checked, by requiring two colons, because its value changes from
  // run to run.
  EXPECT_EQ(Eval(QStringLiteral("[TIME]")).count(QLatin1Char(':')), 2);
}

TEST_F(ReportExpr, AggregatesOverTheReportInTheSummary) {
  AddRow(QStringLiteral("Haro"), 100, 1, EncodeDate(2024, 1, 1));
  AddRow(QStringLiteral("Nájera"), 65.5, 8, EncodeDate(2024, 6, 1));
  // The row is posted with no field set, so every field in it is empty.
  table_->Append();  // a row without values: skipped by all but COUNT()
  table_->Post();
  struct Case {
    const char* text;
    const char* format;
    const char* expected;
  } cases[] = {
      {"[SUM(frDS.VALOR)]", "#,##0.00", "1.400,00"},
      {"[COUNT(frDS.VALOR)] [COUNT()] [COUNT(frDS.NOMBRE)]", "", "3 4 3"},
      {"[AVG(frDS.CANT)]", "0.00", "4,00"},
      {"[MIN(frDS.VALOR)] [MAX(frDS.VALOR)]", "", "65,5 1234,5"},
      {"[MIN(frDS.NOMBRE)] [MAX(frDS.FECHA)]", "dd/mm/yyyy", "Haro 01/06/2024"},
      {"[SUM(frDS.VALOR * frDS.CANT) / COUNT()]", "0.00", "1081,88"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(QString::fromUtf8(c.text), QString::fromUtf8(c.format), bkReportSummary),
              QString::fromUtf8(c.expected))
        << c.text;
  }
}

// Unknown names and bad expressions fail Prepare naming the object and the expression.
TEST_F(ReportExpr, ErrorsNameTheObjectAndTheExpression) {
  // Every case puts its expression in the first text of the first band, a masterData band, so
  // every message ends with the same place.
  const QString where = QStringLiteral(" (texto 1 de la banda 1 (masterData)).");
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[frX.NOMBRE]", "conjunto de datos desconocido \"frX\" en la expresión \"frX.NOMBRE\""},
      {"a [frDS.NADA] b", "campo desconocido \"NADA\" del conjunto de datos \"frDS\" en la expresión \"frDS.NADA\""},
      {"[FOO(1)]", "función desconocida \"FOO\" en la expresión \"FOO(1)\""},
      {"[1 / (frDS.CANT - 3)]", "división por cero en la expresión \"1 / (frDS.CANT - 3)\""},
      {"[1 +]", "falta un operando en la expresión \"1 +\""},
      {"[frDS.VALOR", "falta el corchete de cierre en la expresión \"frDS.VALOR\""},
      {"[SUM(SUM(frDS.VALOR))]", "un total dentro de otro en la expresión \"SUM(SUM(frDS.VALOR))\""},
      {"[frDS.NOMBRE * 2]", "operación \"*\" con un texto en la expresión \"frDS.NOMBRE * 2\""},
  };
  // Eval has to throw. If it returns, the case fails and is reported by its text.
  for (const Case& c : cases) {
    try {
      Eval(QString::fromUtf8(c.text));
      ADD_FAILURE() << c.text;
    } catch (const EReportError& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("Error al preparar el informe: ") + QString::fromUtf8(c.message) + where);
    }
  }
}

// A stored design can hold any text: deep nesting is refused, long chains are evaluated.
TEST_F(ReportExpr, DeepNestingIsRefusedAndLongChainsAreEvaluated) {
  const auto repeated = [](const char* piece, int times) { return QString::fromLatin1(piece).repeated(times); };
  // 1 followed by 49999 × " + 1" is a flat chain of 50000 terms. It is long but not deep, and it
  // evaluates to 50000.
  const QString sum = QStringLiteral("1") + repeated(" + 1", 49999);
  EXPECT_EQ(Eval(u'[' + sum + u']'), QStringLiteral("50000"));
  // Each " * 1 - 1 + 1" leaves the value at 1, so 20000 repeats still give 1.
  EXPECT_EQ(Eval(u'[' + QStringLiteral("1") + repeated(" * 1 - 1 + 1", 20000) + u']'), QStringLiteral("1"));
  EXPECT_EQ(Eval(u'[' + QStringLiteral("SUM(") + sum + QStringLiteral(")]"), {}, bkReportSummary),
            QStringLiteral("50000"));
  // 200 levels of parentheses are accepted. 200 unary minus signs are an even count, so the result
  // is 7.
  EXPECT_EQ(Eval(u'[' + repeated("(", 200) + u'7' + repeated(")", 200) + u']'), QStringLiteral("7"));
  EXPECT_EQ(Eval(u'[' + repeated("-", 200) + QStringLiteral("7]")), QStringLiteral("7"));
  // These cases nest to thousands of levels: parentheses, unclosed parentheses, unary minus, minus
  // mixed with parentheses, nested IIF calls, and parentheses inside SUM. Each has to be refused
  // for its depth.
  const QString deep[] = {
      repeated("(", 20000) + u'1' + repeated(")", 20000),
      repeated("(", 20000),
      repeated("-", 20000) + u'1',
      repeated("- (", 10000) + u'1' + repeated(")", 10000),
      repeated("IIF(1, ", 5000) + u'1' + repeated(", 0)", 5000),
      QStringLiteral("SUM(") + repeated("(", 20000) + u'1' + repeated(")", 20000) + u')',
  };
  for (const QString& expression : deep) {
    try {
      Eval(u'[' + expression + u']');
      ADD_FAILURE() << expression.left(40).toStdString();
    } catch (const EReportError& e) {
      // Only the start of the message is checked. left(120) keeps the failure output short.
      EXPECT_TRUE(e.Message().startsWith(
          QStringLiteral("Error al preparar el informe: demasiados niveles de paréntesis o signos en la expresión")))
          << e.Message().left(120).toStdString();
    }
  }
}

}  // namespace
