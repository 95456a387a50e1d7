// Input rules of the field classes, on a memory dataset with a fixed work date.

#include <gtest/gtest.h>

#include "datasets/kelfields.h"
#include "dictestdataset.h"
#include "errorof.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/memdataset.h"

namespace ov::test {
namespace {

// Fixture giving each test a memory table named DATOS with seven Kel fields and one new record,
// with the work date 13/12/2026 and no lower or upper work-date bound.
class KelFields : public ::testing::Test {
 protected:
  // The variables are set before any field exists. All fields are attached before Open, and Append
  // leaves one new record for the tests to write into.
  void SetUp() override {
    // Every date shortcut in DateShortcutsCompletedFromTheWorkDate is completed from this date:
    // "t" gives 13/12/2026 and "7" gives 7/12/2026.
    SetVariable("FECHA_TRABAJO", "13/12/2026");
    // Empty bounds give no work-date warning unless a test sets them, as
    // WorkDateWarningsEachOnItsOwn does.
    SetVariable("FECHA_MIN_TRABAJO", "");
    SetVariable("FECHA_MAX_TRABAJO", "");
    // The table name ends each work-date warning message, so the expected texts there end in
    // DATOS.
    table.SetName("DATOS");
    siNo = Add<TKelIBStringField>("SINO", 2);
    siNo->SetSiNo(true);
    // A size of 0 makes Add leave the class's own size, so only the string fields get one here.
    memo = Add<TKelMemoField>("MEMO", 0);
    memo->SetSiNo(true);
    code = Add<TKelIBStringField>("CODE", 20);
    code->SetCodigo(true);
    cif = Add<TKelIBStringField>("CIF", 15);
    cif->SetEsCif(true);
    fecha = Add<TKelDateField>("FECHA", 0);
    fechaHora = Add<TKelDateTimeField>("FECHA_HORA", 0);
    small = Add<TKelSmallIntField>("PEQUENO", 0);
    table.Open();
    table.Append();
  }
  void TearDown() override {
    // Clears all three work-date variables, including the FECHA_TRABAJO that
    // DateShortcutsCompletedFromTheWorkDate changes to 29/02/2028, so no value reaches another
    // test.
    for (const char* name : {"FECHA_TRABAJO", "FECHA_MIN_TRABAJO", "FECHA_MAX_TRABAJO"}) SetVariable(name, "");
  }
  template <class T>
  T* Add(const char* name, int size) {
    // The table is passed to the constructor and the field is never deleted here; SetDataSet then
    // attaches the field to the table's field list.
    auto* field = new T(&table);
    field->SetFieldName(name);
    if (size) field->SetSize(size);
    field->SetDataSet(&table);
    return field;
  }
  // Gives day and month without leading zeros and with literal slashes, so 5 January 2026 reads
  // 5/1/2026 as in the expected texts.
  static QString DayText(TField* field) { return FormatDateTime("d'/'m'/'yyyy", field->AsDateTime()); }

  TMemoryData table;
  // Set by SetUp and pointing at the fields attached to table.
  TKelIBStringField* siNo = nullptr;
  TKelMemoField* memo = nullptr;
  TKelIBStringField* code = nullptr;
  TKelIBStringField* cif = nullptr;
  TKelDateField* fecha = nullptr;
  TKelDateTimeField* fechaHora = nullptr;
  TKelSmallIntField* small = nullptr;
};

// The SiNo string field and the memo share one rule. Each yes form, in any case and with or
// without an accent, or "1", is stored as S. Any other text is stored as N, and an empty text
// clears the field.
TEST_F(KelFields, YesNoTextsOfStringAndMemo) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (TField* field : std::initializer_list<TField*>{siNo, memo}) {
    for (const Case& c : {Case{"si", "S"}, Case{"Si", "S"}, Case{"SI", "S"}, Case{"1", "S"}, Case{"s", "S"},
                          Case{"sí", "S"}, Case{"SÍ", "S"}, Case{"no", "N"}, Case{"x", "N"}}) {
      // The typed text is read as UTF-8 because "sí" and "SÍ" are written that way in the source.
      field->SetText(QString::fromUtf8(c.typed));
      EXPECT_EQ(field->AsString(), c.stored) << field->FieldName().toStdString() << " " << c.typed;
    }
    // Empty gives null, not N, so the field can be left unanswered.
    field->SetText("");
    EXPECT_TRUE(field->IsNull());
  }
}

// A code is upper-cased as the database's upper() does in its column: every letter whose capital
// the column's character set holds.
TEST_F(KelFields, CodesUpperCaseAsTheirColumn) {
  struct Case {
    int characterSet;
    const char* typed;
    const char* stored;
  };
  // Case traces: with ISO 8859-1, ÿ stays because its capital Ÿ is not in that set, while WIN1252
  // holds Ÿ and uppercases it. ß stays in both sets where it is typed, and µ stays in ISO 8859-1.
  for (const Case& c : {Case{kCharsetNone, "abc-ñá", "ABC-ÑÁ"}, Case{kCharsetIso8859_1, "muñoz", "MUÑOZ"},
                        Case{kCharsetIso8859_1, "cañón üé", "CAÑÓN ÜÉ"}, Case{kCharsetIso8859_1, "ÿßµ", "ÿßµ"},
                        Case{kCharsetWin1252, "šœÿ", "ŠŒŸ"}, Case{kCharsetUtf8, "ÿß", "Ÿß"}}) {
    SCOPED_TRACE(c.typed);
    // The character set is changed on the open field between cases, so the uppercasing follows the
    // id current at SetText.
    code->SetCharacterSetId(c.characterSet);
    code->SetText(QString::fromUtf8(c.typed));
    EXPECT_EQ(code->AsString(), QString::fromUtf8(c.stored));
  }
}

// Typed into one line: a pasted cell's line end is dropped; a tabulator or an inner line end is
// refused, naming the field, and the field keeps its value; blanks alone clear it, as an empty text
// does; a memo keeps its lines.
TEST_F(KelFields, OneLineTextsDropAPastedLineEndAndRefuseOtherControlCharacters) {
  // The display label, not the field name, is what the refusal message names.
  code->SetDisplayLabel(QString::fromUtf8("Código"));
  code->SetText("ant");
  const QString refused = QString::fromUtf8(
      "Código es de una sola línea: no admite tabuladores, saltos de línea ni otros caracteres de control. "
      "Escriba el texto sin ellos.");
  struct Case {
    const char* typed;
    const char* stored;  // null: refused
  };
  // Trailing line ends are dropped even when doubled ("alm9\r\n\r\n" gives ALM9). A tab, an escape
  // or a line end followed by more text is refused. Text that is only blanks or only a line end
  // stores nothing. A leading blank before other text is kept, so " b" gives " B".
  for (const Case& c : {Case{"alm9\r\n", "ALM9"}, Case{"alm9\n", "ALM9"}, Case{"alm9\r\n\r\n", "ALM9"},
                        Case{"anax\ty", nullptr}, Case{"a\r\nb", nullptr}, Case{"\tb", nullptr}, Case{"a\x1b", nullptr},
                        Case{"\r\n", ""}, Case{" ", ""}, Case{"   \r\n", ""}, Case{" b", " B"}}) {
    // Percent-encoding makes tabs, line ends and escapes visible in the failure trace.
    SCOPED_TRACE(QString::fromUtf8(c.typed).toUtf8().toPercentEncoding().toStdString());
    // Each case starts from the uppercased ANT, so a refused case can show the old value survived.
    code->SetText("ant");
    const QString error = ErrorOf([&] { code->SetText(QString::fromUtf8(c.typed)); });
    if (c.stored) {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(code->AsString(), QString::fromUtf8(c.stored));
      // The field is null exactly when the stored text is empty, so blanks clear it rather than
      // storing an empty string.
      EXPECT_EQ(code->IsNull(), !*c.stored);
    } else {
      EXPECT_EQ(error, refused);
      EXPECT_EQ(code->AsString(), "ANT");
    }
  }
  // The values of a multiple choice stay apart by its delimiter; each is still one line.
  code->SetOjearMultiSelDelim("\t\r\n");
  // With "\t\r\n" as the delimiter, the tab and line end inside it are not refused, and each value
  // is still uppercased.
  code->SetText("alm9\t\r\nalm10");
  EXPECT_EQ(code->AsString(), "ALM9\t\r\nALM10");
  // A tab outside the delimiter, inside "alm\t10", is still refused with the one-line message.
  EXPECT_EQ(ErrorOf([&] { code->SetText("alm9\t\r\nalm\t10"); }), refused);
  // Turning SiNo off lets the memo take free text. It keeps its inner tab and its trailing line
  // end.
  memo->SetSiNo(false);
  memo->SetText("uno\r\ndos\tfin\r\n");
  EXPECT_EQ(memo->AsString(), "uno\r\ndos\tfin\r\n");
}

// A column's character set refuses a character it cannot hold, naming it and the field.
TEST_F(KelFields, ACharacterTheColumnCannotHoldIsRefused) {
  // SiNo is turned off so the memo takes free text instead of mapping it to S or N.
  memo->SetSiNo(false);
  for (TField* field : std::initializer_list<TField*>{code, memo}) {
    // Both fields are reached through TKelFieldSettings, which carries SetCharacterSetId, so one
    // loop covers the string field and the memo.
    dynamic_cast<TKelFieldSettings*>(field)->SetCharacterSetId(kCharsetIso8859_1);
    field->SetDisplayLabel("Nombre");
    EXPECT_EQ(ErrorOf([&] { field->SetText(QString::fromUtf8("Coste 12 €")); }),
              QString::fromUtf8("El carácter '€' no cabe en Nombre: escriba otro en su lugar."));
    // The field was null from Append and stays so, as nothing is stored after the refusal.
    EXPECT_TRUE(field->IsNull());
    // ñ is in ISO 8859-1, so the same field then accepts a text.
    field->SetText(QString::fromUtf8("Año"));
    EXPECT_FALSE(field->IsNull());
  }
}

// Case outcomes: a valid lowercase identifier is uppercased with no message. With CorregirCif, a
// wrong check letter is replaced by Z and the user is told. Without it, the text is emptied and
// the user is told. "FR123" is kept as typed with no message.
TEST_F(KelFields, TaxIdentifiers) {
  struct Case {
    bool corregir;
    const char* typed;
    const char* stored;
    const char* message;
  };
  for (const Case& c :
       {Case{false, "12345678z", "12345678Z", ""},
        Case{true, "12345678A", "12345678Z", "El CIF/NIF introducido no es correcto. Se corrige."},
        Case{false, "12345678A", "", "El CIF/NIF introducido no es correcto."}, Case{false, "FR123", "FR123", ""}}) {
    SCOPED_TRACE(std::string(c.typed) + (c.corregir ? " corregir" : ""));
    // A new recorder for each case keeps one case's messages out of the next.
    MessageRecorder shown;
    cif->SetCorregirCif(c.corregir);
    cif->SetText(c.typed);
    EXPECT_EQ(cif->AsString(), c.stored);
    EXPECT_FALSE(cif->IsNull()) << "a rejected identifier leaves the empty text";
    // An empty expected message stands for no message shown at all. oneOkButton is expected to
    // hold in every case, even one that shows no message.
    EXPECT_EQ(shown.messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    EXPECT_TRUE(shown.oneOkButton);
  }
}

TEST_F(KelFields, DateShortcutsCompletedFromTheWorkDate) {
  struct Case {
    const char* typed;
    const char* date;  // d/m/yyyy; empty: the field is cleared
  };
  // Digit counts decide the reading. One or two digits give the day ("7" gives 7/12/2026), three
  // or four give day and month ("512", "0512"), five or six add a two-digit year, and eight give
  // day, month and a four-digit year. Year 79 becomes 2079 and year 80 becomes 1980.
  for (const Case& c :
       {Case{"t", "13/12/2026"}, Case{"T", "13/12/2026"}, Case{"m", "31/12/2026"}, Case{"a", "31/12/2026"},
        Case{"7", "7/12/2026"}, Case{"3.", "3/12/2026"}, Case{"512", "5/12/2026"}, Case{"0512", "5/12/2026"},
        Case{"51279", "5/12/2079"}, Case{"051280", "5/12/1980"}, Case{"24021999", "24/2/1999"},
        Case{"5/1/2026", "5/1/2026"}, Case{"", ""}}) {
    SCOPED_TRACE(c.typed);
    // A non-null date before each case makes the empty case prove clearing and keeps a leftover
    // value from passing a case.
    fecha->SetAsDateTime(1);
    fecha->SetText(c.typed);
    if (*c.date) {
      EXPECT_EQ(DayText(fecha).toStdString(), c.date);
    } else {
      EXPECT_TRUE(fecha->IsNull());
    }
  }
  // The work date is read again at SetText. "m" gives the month's last day, which in the leap
  // February of 2028 is the 29th.
  SetVariable("FECHA_TRABAJO", "29/02/2028");
  fecha->SetText("m");
  EXPECT_EQ(DayText(fecha), "29/2/2028");
  // Seven and nine digits match no digit-count rule and reach the plain conversion, which throws.
  for (const char* wrong : {"1234567", "123456789"}) {
    EXPECT_THROW(fecha->SetText(wrong), EConvertError) << wrong << " is passed on unchanged";
  }
}

// A text no rule makes a date of is refused naming what was typed, and the field keeps its date:
// a letter is never dropped, nor the text taken for the work date.
TEST_F(KelFields, LettersThatAreNoDateWordAreRefusedAsTyped) {
  for (const char* typed : {"x", "P", ".", "3x", "ab", "NP", "P_DESDE", "ene2026"}) {
    SCOPED_TRACE(typed);
    // 5/1/2026 differs from the work date, so keeping it shows the refused text was not taken for
    // the work date.
    fecha->SetAsDateTime(EncodeDate(2026, 1, 5));
    EXPECT_EQ(ErrorOf([&] { fecha->SetText(typed); }), QString("'%1' no es una fecha válida").arg(typed));
    EXPECT_EQ(DayText(fecha), "5/1/2026");
  }
}

TEST_F(KelFields, DateAndTimeSplitAtTheFirstCommaOrHyphen) {
  // "5,10:30" is read as day 5, completed to 5/12/2026 from the work date, at 10:30.
  for (const char* typed : {"5,10:30", "5-10:30"}) {
    fechaHora->SetText(typed);
    EXPECT_EQ(FormatDateTime("d'/'m'/'yyyy hh':'nn", fechaHora->AsDateTime()), "5/12/2026 10:30") << typed;
  }
  // The first hyphen splits "05-12-2026" into "05" and "12-2026", and the second part is no time,
  // so the conversion throws.
  EXPECT_THROW(fechaHora->SetText("05-12-2026"), EConvertError);
}

TEST_F(KelFields, WorkDateWarningsEachOnItsOwn) {
  struct Case {
    const char* dataSet;
    const char* min;
    const char* max;
    const char* typed;
    const char* message;
  };
  // Case traces: a lower bound alone warns about an earlier date, and an upper bound alone warns
  // about a later one. A lower bound that is not a date is ignored while the upper one still
  // warns. "t" inside the bounds warns about nothing. A table named CS gets no warning even out of
  // range.
  for (const Case& c : {
           Case{"DATOS", "01/12/2026", "", "5/11/2026",
                "La fecha introducida es anterior a 01/12/2026 y puede ser errónea. DATOS"},
           Case{"DATOS", "", "31/12/2026", "5/1/2027",
                "La fecha introducida es posterior a 31/12/2026 y puede ser errónea. DATOS"},
           Case{"DATOS", "no es fecha", "31/12/2026", "5/1/2027",
                "La fecha introducida es posterior a 31/12/2026 y puede ser errónea. DATOS"},
           Case{"DATOS", "01/12/2026", "31/12/2026", "t", ""},
           Case{"CS", "01/12/2026", "31/12/2026", "5/1/2027", ""},
       }) {
    SCOPED_TRACE(std::string(c.dataSet) + " " + c.min + " " + c.max + " " + c.typed);
    // The table is renamed for each case because its name both ends the message and decides, for
    // CS, that no warning is shown.
    table.SetName(c.dataSet);
    SetVariable("FECHA_MIN_TRABAJO", c.min);
    SetVariable("FECHA_MAX_TRABAJO", c.max);
    MessageRecorder shown;
    fecha->SetText(c.typed);
    EXPECT_EQ(shown.messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    EXPECT_FALSE(fecha->IsNull()) << "the warnings never change the date";
  }
}

TEST_F(KelFields, ZeroDateDisplaysEmpty) {
  // Any non-null date is enough, since the display format here is a quoted literal that ignores
  // the value.
  fecha->SetAsDateTime(1);
  fecha->SetDisplayFormat("'0/0/00'");
  // A display text of exactly 0/0/00 is shown as empty, while 1/0/00 is shown as is.
  EXPECT_EQ(fecha->DisplayText(), "");
  fecha->SetDisplayFormat("'1/0/00'");
  EXPECT_EQ(fecha->DisplayText(), "1/0/00");
}

TEST_F(KelFields, SmallIntegerRangeAndSize) {
  // The field reports two bytes of storage and accepts -32768, the least 16-bit value, but refuses
  // 32768.
  EXPECT_EQ(small->DataType(), ftSmallint);
  EXPECT_EQ(small->DataSize(), 2);
  small->SetAsInteger(-32768);
  EXPECT_EQ(small->AsInteger(), -32768);
  EXPECT_ANY_THROW(small->SetAsInteger(32768));
}

TEST_F(KelFields, TextWithoutADatabaseIsCutAtAWholeCharacter) {
  // Codigo is turned off so the cut text is compared without uppercasing.
  TKelIBStringField* shortText = code;
  shortText->SetCodigo(false);
  // The size is only changed while the table is closed. A new record is then appended to write
  // into.
  table.Close();
  shortText->SetSize(3);
  table.Open();
  table.Append();
  // With a size of 3, both texts keep three whole characters: ñ is kept whole rather than split,
  // wherever it falls.
  shortText->SetAsString(QString::fromUtf8("añbc"));
  EXPECT_EQ(shortText->AsString(), QString::fromUtf8("añb"));
  shortText->SetAsString(QString::fromUtf8("abñd"));
  EXPECT_EQ(shortText->AsString(), QString::fromUtf8("abñ"));
}

// Typed text longer than the field is refused, never cut.
TEST_F(KelFields, TypedTextLongerThanTheFieldIsRefused) {
  // The table is closed to change the size, then reopened with a new record.
  table.Close();
  code->SetSize(4);
  table.Open();
  table.Append();
  code->SetDisplayLabel(QString::fromUtf8("Código"));
  code->SetText("alm9");
  // Five typed characters against a size of 4 give the message with both counts, and the field
  // keeps ALM9.
  EXPECT_EQ(ErrorOf([&] { code->SetText("alm10"); }),
            QString::fromUtf8("Código admite como mucho 4 caracteres y el texto tiene 5: acórtelo."));
  EXPECT_EQ(code->AsString(), "ALM9");
}

TEST(KelFieldClasses, PublishedPropertiesAndEvents) {
  // Names shared by the lookup-capable classes. The four lists are checked both ways against every
  // class in cases.
  const QStringList lookup{"Salto",    "ValorPorDefecto", "OjearTabla",  "OjearAjuste",  "OjearEditable", "OjearTitulo",
                           "OjearSQL", "OjearUpdate",     "OjearInsert", "OjearExcluir", "OjearDatos",    "OjearCampo"};
  const QStringList desc{"DelayPost", "OjearDescSql", "OjearDescCampo", "OjearDescAnchura"};
  const QStringList text{"Codigo",
                         "SiNo",
                         "HelpContext",
                         "ForzarPostAlInsertar",
                         "EsCif",
                         "CorregirCif",
                         "ForzarPostAlModificar",
                         "OjearMultiSelDelim",
                         "OjearMultiMultiSelDelim"};
  const QStringList textEvents{"OnSeleccion", "OnSeleccionOk", "OnFicha", "MetodoBusqueda"};
  struct Case {
    std::unique_ptr<TField> field;
    QStringList properties;
    QStringList events;
  };
  // TKelFloatField publishes the lookup names but not the description ones. The two integer
  // classes publish both. The two date classes publish only DelayPost.
  Case cases[] = {
      {std::make_unique<TKelIBStringField>(), lookup + desc + text, textEvents},
      {std::make_unique<TKelMemoField>(), lookup + desc + text, textEvents},
      {std::make_unique<TKelFloatField>(), lookup, {"OnSeleccion", "OnSeleccionOk"}},
      {std::make_unique<TKelIntegerField>(), lookup + desc, {"OnSeleccion"}},
      {std::make_unique<TKelSmallIntField>(), lookup + desc, {"OnSeleccion"}},
      {std::make_unique<TKelDateTimeField>(), {"DelayPost"}, {}},
      {std::make_unique<TKelDateField>(), {"DelayPost"}, {}},
  };
  // 12 lookup, 4 description, 9 text and 4 event names. A name added or dropped by mistake changes
  // this total.
  EXPECT_EQ((lookup + desc + text + textEvents).size(), 29);
  for (const Case& c : cases) {
    SCOPED_TRACE(ClassNameOf(c.field.get()).toStdString());
    // Every name is checked on every class, so a name a class is not expected to publish must be
    // absent, not only the listed ones present.
    for (const QString& name : lookup + desc + text) {
      EXPECT_EQ(IsPublishedProp(c.field.get(), name), c.properties.contains(name)) << name.toStdString();
    }
    for (const QString& name : textEvents) {
      EXPECT_EQ(IsPublishedEvent(c.field.get(), name), c.events.contains(name)) << name.toStdString();
    }
  }
}

TEST_F(KelFields, PropertiesAndEventsByNameAndCopied) {
  TKelIBStringField source;
  source.SetFieldName("ORIGEN");
  source.SetDisplayLabel("Origen");
  // Properties and the event are set by name, going through the same published names the previous
  // test checks.
  SetPropValue(&source, "OjearSQL", QStringList({"select A", "from T"}));
  SetPropValue(&source, "Codigo", true);
  SetPropValue(&source, "OjearDescSql", QStringList({"select max(NOMBRE) from T"}));
  SetNotifyEvent(&source, "OnSeleccion", [](QObject*) {});
  EXPECT_TRUE(IsPublishedEvent(&source, "MetodoBusqueda"));
  // These match the class table above: dates lack lookup properties, and the small integer field
  // has the description ones.
  EXPECT_FALSE(IsPublishedProp(fecha, "OjearTabla"));
  EXPECT_TRUE(IsPublishedProp(small, "OjearDescCampo"));

  TKelIBStringField copy;
  // CopyFrom copies the field name, label, statement, Codigo and handler, but leaves out the
  // cached description statement.
  copy.CopyFrom(&source);
  EXPECT_EQ(copy.FieldName(), "ORIGEN");
  EXPECT_EQ(copy.DisplayLabel(), "Origen");
  EXPECT_EQ(copy.OjearSQL(), QStringList({"select A", "from T"}));
  EXPECT_TRUE(copy.Codigo());
  EXPECT_TRUE(bool(copy.OnSeleccion));
  EXPECT_TRUE(copy.GetOjearDescSql().isEmpty()) << "the description statement is built again";

  TStringField plain;
  plain.SetFieldName("PLANO");
  TKelIBStringField fromPlain;
  fromPlain.SetCodigo(true);
  // From a plain TStringField only the common field data is copied, so the Codigo set before
  // survives.
  fromPlain.CopyFrom(&plain);
  EXPECT_EQ(fromPlain.FieldName(), "PLANO");
  EXPECT_TRUE(fromPlain.Codigo()) << "settings come only from a field of the same class";
}

}  // namespace
}  // namespace ov::test
