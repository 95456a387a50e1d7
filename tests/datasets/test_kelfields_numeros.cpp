// Numbers typed into the dictionary's number fields on a real database, as Spanish users type
// them: dots group thousands, the comma is the decimal point.

#include "dictestdataset.h"
#include "errorof.h"
#include "testscopes.h"

#include "datasets/kelibtable.h"
#include "firebird/ibsql.h"

namespace ov::test {
namespace {

// Suite fixture creating the kelnumeros database once for all its tests. Row 1 of NUMEROS holds 7
// in each number column.
class KelNumerosTest : public DictionarySuite {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("kelnumeros"), FixtureSQL() + QStringLiteral(R"(
create table NUMEROS (ID integer not null primary key, REAL_ double precision, IMPORTE numeric(15, 2),
  ENTERO integer, PEQUENO smallint);
insert into NUMEROS (ID, REAL_, IMPORTE, ENTERO, PEQUENO) values (1, 7, 7, 7, 7);
commit;
)"),
                   {.contents = DatabaseContents::Schema});
  }
  // Comma as decimal separator and dot as thousands separator.
  static TFormatSettings Espanol() {
    TFormatSettings settings;
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    return settings;
  }
  // Held as a member, so the Spanish separators are in force for the whole of each test.
  FormatSettingsScope settings_{Espanol()};

  // Reads the stored value of row 1 through a separate statement in the same transaction, so it
  // sees what Post wrote.
  double Guardado(const QString& columna) {
    TIBSQL check;
    check.SetDatabase(&db);
    check.SetTransaction(&tr);
    check.SetSQL(QStringLiteral("select %1 from NUMEROS where ID = 1").arg(columna));
    check.ExecQuery();
    return check.Fields(0)->AsDouble();
  }
};

struct NumeroTecleado {
  const char* columna;
  const char* tecleado;
  double guardado;      // when accepted
  const char* rechazo;  // the refusal, or nullptr
};

TEST_F(KelNumerosTest, DotsGroupThousandsAndALoneDotIsTheDecimalPoint) {
  // Case traces: several dots, or a dot before a comma, group thousands in groups of three. A lone
  // dot with no comma is the decimal point, so "1.234" is 1.234 and "32.767" is no integer. A
  // two-digit group, an ungrouped "1234", a dot after the comma or an empty group is refused.
  const NumeroTecleado casos[] = {
      {"REAL_", "1.234,5", 1234.5, nullptr},
      {"REAL_", "1.234.567", 1234567, nullptr},
      {"REAL_", "-1.234.567,25", -1234567.25, nullptr},
      {"REAL_", "12,5", 12.5, nullptr},
      {"REAL_", "12.5", 12.5, nullptr},  // the keypad's dot
      {"REAL_", "1.234", 1.234, nullptr},
      {"IMPORTE", "1.234,56", 1234.56, nullptr},
      {"IMPORTE", "1.234.567", 1234567, nullptr},
      {"ENTERO", "1.234.567", 1234567, nullptr},
      {"PEQUENO", "32.767", 0, "'32.767' no es un número entero válido"},
      {"REAL_", "1,234,5", 0, "'1,234,5' no es un número válido"},
      {"REAL_", "1.23,4", 0, "'1.23,4' no es un número válido"},
      {"REAL_", "1234.567,8", 0, "'1234.567,8' no es un número válido"},
      {"REAL_", "1,2.5", 0, "'1,2.5' no es un número válido"},
      {"IMPORTE", "1..234", 0, "'1..234' no es un número válido"},
      {"ENTERO", "12.5", 0, "'12.5' no es un número entero válido"},
      {"ENTERO", "1.234,5", 0, "'1.234,5' no es un número entero válido"},
  };
  TKelIBTable tabla;
  tabla.SetDatabase(&db);
  tabla.SetTransaction(&tr);
  tabla.SetTableName(QStringLiteral("NUMEROS"));
  tabla.Open();
  for (const NumeroTecleado& c : casos) {
    const QString columna = QString::fromLatin1(c.columna), tecleado = QString::fromUtf8(c.tecleado);
    SCOPED_TRACE(c.tecleado);
    tabla.Edit();
    TField* campo = tabla.FieldByName(columna);
    // Each case starts from 7, so a refused case can show the value stays.
    campo->SetAsFloat(7);
    const QString error = ErrorOf([&] { campo->SetText(tecleado); });
    // Post runs even after a refusal, to show the refused text never reached the column.
    tabla.Post();
    if (c.rechazo) {
      EXPECT_EQ(S(error), c.rechazo);
      EXPECT_EQ(Guardado(columna), 7);  // what was there stays
    } else {
      EXPECT_EQ(S(error), "(no error)");
      EXPECT_DOUBLE_EQ(Guardado(columna), c.guardado);
    }
  }
}

}  // namespace
}  // namespace ov::test
