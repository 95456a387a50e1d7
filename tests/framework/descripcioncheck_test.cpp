// What a CHECK constraint's source lets a field hold, in Spanish words.
#include "framework/descripcioncheck.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// Each case pairs a constraint's source with the one column it restricts and the exact Spanish
// phrase expected. The cases cover a list of values, a list that also allows null (the null part
// is left out of the phrase), upper case, a pattern with counts and an escape, a banned prefix,
// ranges, and two comparisons joined by AND.
TEST(DescripcionCheckTest, TheRulesOfOneColumnReadAsWhatTheFieldMayHold) {
  const struct {
    const char* fuente;
    const char* columna;
    const char* frase;
  } casos[] = {
      {"check (TIPO in ('CLI', 'PRO', 'EMP'))", "TIPO", "solo admite 'CLI', 'PRO' o 'EMP'"},
      {"check (COD_FORM_POSICION is null or COD_FORM_POSICION in ('CAB', 'LIN', 'DET'))", "COD_FORM_POSICION",
       "solo admite 'CAB', 'LIN' o 'DET'"},
      {"check (CODIGO = upper(CODIGO))", "CODIGO", "debe estar en mayúsculas"},
      {"check (COLOR similar to '[0-9A-F]{6}')", "COLOR", "debe tener 6 cifras o letras mayúsculas de la A a la F"},
      {"check (CODIGO similar to '[A-Z][A-Z0-9\\_]{0,30}' escape '\\'\n   and CODIGO not starting with 'SYS_')",
       "CODIGO",
       "debe tener 1 letra mayúscula de la A a la Z, después hasta 30 letras mayúsculas de la A a la Z, cifras o '_' "
       "y no empezar por 'SYS_'"},
      {"check (LONGITUD is null or LONGITUD between 1 and 1000)", "LONGITUD", "debe estar entre 1 y 1000"},
      {"check (PUERTO between 1024 and 65535)", "PUERTO", "debe estar entre 1024 y 65535"},
      {"check (ID > 0)", "ID", "debe ser mayor que 0"},
      {"check ((NRO_PERIODO >= 1) AND (NRO_PERIODO <= 288))", "NRO_PERIODO",
       "debe ser mayor o igual que 1 y ser menor o igual que 288"},
  };
  // SCOPED_TRACE attaches the source text to any failure, so a wrong phrase points straight to its
  // case.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fuente);
    const auto regla = DescribirCheck(QString::fromUtf8(c.fuente));
    // ASSERT ends this case before an empty result is dereferenced.
    ASSERT_TRUE(regla);
    EXPECT_EQ(regla->Columna.toStdString(), c.columna);
    EXPECT_EQ(regla->Frase.toStdString(), c.frase);
  }
}

// Several columns, arithmetic, alternatives or groups in a pattern: nothing is made up.
TEST(DescripcionCheckTest, WhatCannotBeToldInWordsIsNotDescribed) {
  // Each source mixes two columns, uses arithmetic or mod, joins different columns with or, or
  // uses an alternation group or a negated class. DescribirCheck must return an empty result for
  // every one of them.
  const char* fuentes[] = {
      "check (MINUTOS_PERIODO >= 5 and mod(MINUTOS_PERIODO, 5) = 0\n and MINUTOS_TOTAL / MINUTOS_PERIODO <= 288)",
      "check (NRO_LINEA >= 1 and PERTENECE_A is distinct from NRO_LINEA)",
      "check (A = 'X' or B = 'Y')",
      "check (CODIGO similar to '(AB|CD)[0-9]*')",
      "check (CODIGO similar to '[^0-9]+')",
  };
  for (const char* fuente : fuentes) EXPECT_FALSE(DescribirCheck(QString::fromUtf8(fuente))) << fuente;
}

// Unquoted names come out upper-cased (CHECK, AND, MOD), while the quoted "Total" keeps its case.
// The string literal 'CODIGO' and the numbers are not reported as names.
TEST(DescripcionCheckTest, TheNamesOfACheckLeaveItsLiteralsOut) {
  EXPECT_EQ(NombresDeCheck(QStringLiteral("check (MINUTOS_PERIODO >= 5 and mod(\"Total\", 5) = 0 and X = 'CODIGO')")),
            (QStringList{"CHECK", "MINUTOS_PERIODO", "AND", "MOD", "Total", "X"}));
}

}  // namespace
}  // namespace ov::test
