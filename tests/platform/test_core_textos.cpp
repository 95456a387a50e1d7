// What users read when the platform layer refuses a text, a value or a file: Spanish sentences.
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"
#include "test_dataset_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

using namespace ov;

namespace {

// Builds day-first dates, ':' for times and a comma for decimals on top of the invariant settings,
// and the settings are passed explicitly so these refusals do not depend on the global settings.
TFormatSettings SpanishFormat() {
  TFormatSettings fs = TFormatSettings::Invariant();
  fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  fs.DateSeparator = QLatin1Char('/');
  fs.TimeSeparator = QLatin1Char(':');
  fs.DecimalSeparator = QLatin1Char(',');
  return fs;
}

// Returns the message of any Exception that action throws. A missing refusal yields "(no error)"
// and so shows up as a mismatch. Exceptions not derived from Exception propagate.
QString MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QStringLiteral("(no error)");
}

struct Case {
  const char* what;
  std::function<void()> action;
  QString expected;  // the message, or its start when it ends with "…"
};

TEST(TextosTest, RefusalsReadInSpanish) {
  // The directory is freshly created and empty, so "no-existe.ovp" inside it cannot exist when the
  // stream tries to open it.
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("no-existe.ovp"));
  const Case cases[] = {
      {"number", [] { StrToFloat(QStringLiteral("2x"), SpanishFormat()); },
       QStringLiteral("'2x' no es un número válido")},
      {"integer", [] { StrToInt(QStringLiteral("12a")); }, QStringLiteral("'12a' no es un número entero válido")},
      {"boolean", [] { StrToBool(QStringLiteral("quizá")); }, QStringLiteral("'quizá' no es un valor lógico válido")},
      {"date", [] { StrToDate(QStringLiteral("32/13/2026"), SpanishFormat()); },
       QStringLiteral("'32/13/2026' no es una fecha válida")},
      {"time", [] { StrToTime(QStringLiteral("25:61"), SpanishFormat()); },
       QStringLiteral("'25:61' no es una hora válida")},
      {"date encode", [] { EncodeDate(2026, 13, 1); },
       QStringLiteral("Fecha no válida: el año, el mes o el día están fuera de rango")},
      {"range",
       [] {
         // The test expects the message to name the field 'ID' and to state the range as 0 to 100,
         // where 100 is the maximum set just before.
         auto table = ov::testing::MakeTable(1);
         auto* id = static_cast<TIntegerField*>(table->FieldByName(QStringLiteral("ID")));
         id->SetMaxValue(100);
         table->Edit();
         id->SetAsInteger(500);
       },
       QStringLiteral("500 no es un valor válido para el campo 'ID': debe estar entre 0 y 100")},
      {"required",
       [] {
         // Appending and posting without setting ID must raise the "required value" message.
         auto table = ov::testing::MakeTable(1);
         table->Append();
         table->Post();
       },
       QStringLiteral("El campo 'ID' debe tener un valor")},
      {"open file", [missing] { TFileStream(missing, fmOpenRead); },
       QStringLiteral("No se puede abrir el archivo \"%1\". …").arg(missing)},
  };
  for (const Case& c : cases) {
    const QString message = MessageOf(c.action);
    // An expected text ending in '…' is compared as a prefix with the ellipsis removed, since the
    // test does not fix the words that follow it.
    if (c.expected.endsWith(u'…'))
      EXPECT_TRUE(message.startsWith(c.expected.chopped(1))) << c.what << ": " << message.toStdString();
    else
      EXPECT_EQ(message, c.expected) << c.what;
  }
}

}  // namespace
