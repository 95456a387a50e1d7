// The dictionary applied to a dataset's fields, default values and the numbering of new records.

#include "dictestdataset.h"
#include "errorof.h"
#include "testconnection.h"

#include "../dbservices/test_keldb_support.h"

#include "datasets/kelfields.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "platform/exceptions.h"

namespace ov::test {
namespace {

// Each test attaches to the suite database and then clears the MIN_ESCALA variable, so every test
// opens its datasets with no minimum scale unless it sets one itself.
class DictionaryApply : public DictionarySuite {
 protected:
  void SetUp() override {
    DictionarySuite::SetUp();
    SetVariable(QStringLiteral("MIN_ESCALA"), QString());
  }
  // A dataset on PEDIDOS that can insert.
  std::unique_ptr<TDicTestDataSet> Pedidos(const QString& where = QString()) {
    // The where text goes between the table and the ordering; with the default empty text every
    // PEDIDOS row is selected, ordered by order number and then by line.
    auto ds = NewDataSet("select * from PEDIDOS " + where + " order by NRO_PEDIDO, LINEA");
    // Only the two key columns are bound; opening with the dictionary adds the dictionary's
    // literal defaults to this statement, as DictionaryDefaultIsInsertedAsALiteral checks.
    ds->SetInsertSQL({"insert into PEDIDOS (NRO_PEDIDO, LINEA) values (:NRO_PEDIDO, :LINEA)"});
    return ds;
  }
};

// Each listed field type maps to a class that can build a field; ftTimeStamp gets the plain
// TDateTimeField and both memo types share TKelMemoField, while the types in the second loop have
// no class and the table answers null for them.
TEST(FieldClassTable, ClassOfEachFieldType) {
  struct Case {
    TFieldType type;
    const char* className;
  };
  for (const Case& c :
       {Case{ftString, "TKelIBStringField"}, Case{ftSmallint, "TKelSmallIntField"}, Case{ftInteger, "TKelIntegerField"},
        Case{ftFloat, "TKelFloatField"}, Case{ftDate, "TKelDateField"}, Case{ftDateTime, "TKelDateTimeField"},
        Case{ftMemo, "TKelMemoField"}, Case{ftOraClob, "TKelMemoField"}, Case{ftTimeStamp, "TDateTimeField"},
        Case{ftBCD, "TIBBCDField"}, Case{ftFMTBcd, "TIBBCDField"}, Case{ftFixedChar, "TStringField"},
        Case{ftOraBlob, "TBlobField"}, Case{ftLargeint, "TLargeintField"}, Case{ftTime, "TTimeField"},
        Case{ftWideMemo, "TWideMemoField"}}) {
    TFieldClass fieldClass = GetFieldClass(c.type);
    ASSERT_NE(fieldClass, nullptr) << c.className;
    // The class acts as a factory: called with a null owner it builds a field with no owner, which
    // the unique_ptr then holds and frees.
    std::unique_ptr<TField> field(fieldClass(nullptr));
    EXPECT_EQ(ClassNameOf(field.get()), c.className);
  }
  for (TFieldType type :
       {ftUnknown, ftCursor, ftADT, ftArray, ftReference, ftDataSet, ftInterface, ftIDispatch, ftFixedWideChar}) {
    // The type is printed as its number, since gtest has no name for the enumerator.
    EXPECT_EQ(GetFieldClass(type), nullptr) << int(type);
  }
}

// The euro sign and the other Windows-1252 signs reach only a column that holds them; anywhere else
// the field refuses them, naming the character and the field, before the server sees them.
TEST_F(DictionaryApply, ACharacterIsStoredWhereItsColumnHoldsItAndRefusedInSpanishElsewhere) {
  // The three text columns differ in which characters they hold: in the cases below LATINO refuses
  // Windows-1252 signs that WINDOWS keeps, and UNICODE keeps everything but the arrow.
  auto ds = NewDataSet("select * from TEXTOS");
  ds->SetInsertSQL(
      {"insert into TEXTOS (CODIGO, LATINO, WINDOWS, UNICODE) values (:CODIGO, :LATINO, :WINDOWS, "
       ":UNICODE)"});
  ds->OpenWithDictionary();
  ds->Append();
  // The code is typed in lower case with accents so the row read back can show it upper-cased,
  // accents included.
  ds->FieldByName("CODIGO")->SetText(QString::fromUtf8("cañón"));
  // COLOR is not in the insert statement; it is used only to see a colour code capitalised on
  // entry.
  ds->FieldByName("COLOR")->SetText("ff8080");
  EXPECT_EQ(ds->FieldByName("COLOR")->AsString(), "FF8080") << "a colour's digits in capitals, as a code's";
  struct Case {
    const char* field;
    const char* typed;
    const char* refused;  // the character refused; empty: stored
  };
  for (const Case& c :
       {Case{"LATINO", "Coste 12 €", "€"}, Case{"LATINO", "Œuvre", "Œ"}, Case{"LATINO", "“Cita” – fin", "“"},
        Case{"LATINO", "Peña Ñu", ""}, Case{"UNICODE", "Flecha →", "→"}, Case{"WINDOWS", "Coste 12 €", ""},
        Case{"UNICODE", "Œuvre “Š” 12 €", ""}}) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    TField* field = ds->FieldByName(c.field);
    // The value held before each attempt, so a refused text can be shown to leave the field as it
    // was.
    const QVariant before = field->Value();
    // ErrorOf runs the action and answers the message of what it throws, or "(no error)" when
    // nothing is thrown.
    const QString error = ErrorOf([&] { field->SetText(QString::fromUtf8(c.typed)); });
    // An empty refused text means the whole string must be stored; otherwise the first character
    // that does not fit is the one named, as with the opening quote in the third case.
    if (*c.refused) {
      EXPECT_EQ(error, QString::fromUtf8("El carácter '%1' no cabe en %2: escriba otro en su lugar.")
                           .arg(QString::fromUtf8(c.refused), QLatin1String(c.field)));
      EXPECT_EQ(field->Value(), before) << "the field keeps what it held";
    } else {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(field->AsString(), QString::fromUtf8(c.typed));
    }
  }
  // Refused texts left each field unchanged, so the row posted holds the last accepted text of
  // each column: LATINO ends as "Peña Ñu" after three refusals.
  ds->Post();
  // The read runs in the test's own transaction, so it sees the row just posted without a commit.
  TIBSQL read;
  read.SetDatabase(&db);
  read.SetTransaction(&tr);
  read.SetSQL("select CODIGO, LATINO, WINDOWS, UNICODE from TEXTOS");
  read.ExecQuery();
  EXPECT_EQ(read.Fields(0)->AsString(), QString::fromUtf8("CAÑÓN")) << "a code upper-cased as upper() does";
  EXPECT_EQ(read.Fields(1)->AsString(), QString::fromUtf8("Peña Ñu"));
  EXPECT_EQ(read.Fields(2)->AsString(), QString::fromUtf8("Coste 12 €"));
  EXPECT_EQ(read.Fields(3)->AsString(), QString::fromUtf8("Œuvre “Š” 12 €"));
}

TEST_F(DictionaryApply, FieldsTakeLabelsWidthsFlagsProtectionsAndLookups) {
  // The line number and the secret value are written directly, so the dataset opens on one known
  // row.
  Exec("insert into PEDIDOS (NRO_PEDIDO, LINEA, SECRETO, A, B) values (1, 10000, 'clave', 1, 2)");
  auto ds = Pedidos("where NRO_PEDIDO = 1");
  ds->OpenWithDictionary();

  TField* descripcion = ds->FieldByName("DESCRIPCION");
  EXPECT_EQ(descripcion->DisplayLabel(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_EQ(descripcion->DisplayWidth(), 30) << "a width of 60 held at 30";
  EXPECT_EQ(ds->FieldByName("ACTIVO")->DisplayWidth(), 5) << "a width of 1 raised to 5";
  // The lookup settings are properties published by the field class, so they are read by name
  // rather than through a typed pointer.
  EXPECT_EQ(GetPropValue(descripcion, "OjearDescCampo").toString(), "NOMBRE");
  EXPECT_EQ(GetPropValue(descripcion, "OjearDescAnchura").toInt(), 40);
  EXPECT_EQ(ds->Titulo(), "Pedidos");
  EXPECT_TRUE(ds->GranTabla());
  EXPECT_TRUE(ds->PProtegerNoNulo());

  // qobject_cast answers null when ACTIVO is not of the string field class, hence the assertion
  // before its flags are read.
  auto* activo = qobject_cast<TKelIBStringField*>(ds->FieldByName("ACTIVO"));
  ASSERT_NE(activo, nullptr);
  EXPECT_TRUE(activo->SiNo() && activo->Codigo());
  auto* cif = qobject_cast<TKelIBStringField*>(ds->FieldByName("CIF"));
  EXPECT_TRUE(cif->EsCif() && cif->CorregirCif() && cif->Codigo());

  // Only a key field before the last takes DelayPost; the last one, LINEA, is the field the
  // dataset numbers itself.
  EXPECT_TRUE(GetPropValue(ds->FieldByName("NRO_PEDIDO"), "DelayPost").toBool()) << "leading key field";
  EXPECT_FALSE(GetPropValue(ds->FieldByName("LINEA"), "DelayPost").toBool()) << "last key field";
  EXPECT_FALSE(ds->FieldByName("NRO_PEDIDO")->Required());

  EXPECT_FALSE(ds->FieldByName("OCULTO")->Visible());
  TField* protegido = ds->FieldByName("PROTEGIDO");
  EXPECT_TRUE(protegido->ReadOnly());
  EXPECT_EQ(ErrorOf([&] { protegido->SetEditText("x"); }), "Field 'PROTEGIDO' cannot be modified");
  // A protection with a condition does not make its field read-only: it is kept in Protecciones
  // with its condition text and its field, while CONDICIONADO stays editable.
  ASSERT_EQ(ds->Protecciones().size(), 1u);
  EXPECT_EQ(ds->Protecciones()[0].Condicion, "ACTIVO = 'S'");
  EXPECT_EQ(ds->Protecciones()[0].Campo, ds->FieldByName("CONDICIONADO"));
  EXPECT_FALSE(ds->FieldByName("CONDICIONADO")->ReadOnly());

  TField* secreto = ds->FieldByName("SECRETO");
  EXPECT_FALSE(secreto->Visible());
  // The secret field shows empty text while AsString still gives the value stored.
  EXPECT_EQ(secreto->DisplayText(), "");
  EXPECT_EQ(secreto->AsString(), "clave") << "the value stays in the record";

  // The lookup of a compound key is set on its last segment only: B gets the table, the column
  // looked up, the one excluded and the data field A, while A, an earlier segment, gets none.
  TField* b = ds->FieldByName("B");
  EXPECT_EQ(GetPropValue(b, "OjearTabla").toString(), "CABECERA");
  EXPECT_EQ(GetPropValue(b, "OjearCampo").toString(), "Y");
  EXPECT_EQ(GetPropValue(b, "OjearExcluir").toString(), "X");
  EXPECT_EQ(GetPropValue(b, "OjearDatos").toString(), "A");
  EXPECT_EQ(GetPropValue(ds->FieldByName("A"), "OjearTabla").toString(), "") << "not the key's last segment";
}

TEST_F(DictionaryApply, DisplayFormatOfScaledColumns) {
  struct Case {
    const char* minEscala;
    const char* precio;   // scale 4, MIN_NRO_DIGITOS 3
    const char* coste;    // scale 4
    const char* importe;  // scale 2
  };
  // Decimals are shown up to the column's scale, with a minimum of mandatory zeros: two by
  // default, three from MIN_ESCALA or from the column's MIN_NRO_DIGITOS. COSTE, scale 4, gives
  // #0.00## with no variable and #0.000# with 3; IMPORTE, scale 2, gains a third zero, #0.000,
  // past its scale; a value that is not a number, x, acts as no value.
  for (const Case& c : {Case{"", "#0.000#", "#0.00##", "#0.00"}, Case{"3", "#0.000#", "#0.000#", "#0.000"},
                        Case{"x", "#0.000#", "#0.00##", "#0.00"}}) {
    SCOPED_TRACE(c.minEscala);
    // The variable is set before each dataset is built and opened, and SetUp clears it again for
    // the next test.
    SetVariable("MIN_ESCALA", c.minEscala);
    auto ds = Pedidos();
    ds->OpenWithDictionary();
    EXPECT_EQ(GetPropValue(ds->FieldByName("PRECIO"), "DisplayFormat").toString(), c.precio);
    EXPECT_EQ(GetPropValue(ds->FieldByName("COSTE"), "DisplayFormat").toString(), c.coste);
    EXPECT_EQ(GetPropValue(ds->FieldByName("IMPORTE"), "DisplayFormat").toString(), c.importe);
  }
}

TEST_F(DictionaryApply, NumberingFieldIsChosenOnceAndHiddenFromTheNextOpen) {
  auto ds = Pedidos();
  ds->OpenWithDictionary();
  // The last key segment, LINEA, becomes the numbering field, and ClaveAuto records that the
  // dataset fills that key itself.
  EXPECT_EQ(ds->CampoInc(), "LINEA");
  EXPECT_TRUE(ds->ClaveAuto());
  EXPECT_TRUE(ds->FieldByName("LINEA")->Visible());
  // Closing and reopening the same dataset hides the numbered field that the first open left
  // visible.
  ds->Close();
  ds->OpenWithDictionary();
  EXPECT_FALSE(ds->FieldByName("LINEA")->Visible());
}

TEST_F(DictionaryApply, FieldsMoveToTheirDictionaryPositions) {
  // The select lists C, A, B; after OrdenarCampos the fields follow the positions the dictionary
  // gives ORDEN's columns.
  auto ds = NewDataSet("select C, A, B from ORDEN");
  ds->OpenWithDictionary();
  QStringList names;
  ds->Fields().GetFieldNames(names);
  EXPECT_EQ(names, QStringList({"A", "B", "C"}));
}

TEST_F(DictionaryApply, DictionaryDefaultIsInsertedAsALiteral) {
  auto ds = Pedidos();
  ds->OpenWithDictionary();
  // The default reaches the insert statement as a quoted literal with its apostrophe doubled:
  // O'BRIEN becomes 'O''BRIEN'.
  EXPECT_TRUE(ds->InsertSQL().join(" ").contains("'O''BRIEN'"));
  ds->SetNombreGenerador(QString());  // no key procedure: the next line number
  ds->Insert();
  // COD is not among the columns the insert binds, so the value read back can only come from the
  // added literal.
  ds->FieldByName("NRO_PEDIDO")->SetAsInteger(2);
  ds->Post();
  TIBSQL check;
  check.SetDatabase(&db);
  check.SetTransaction(&tr);
  check.SetSQL("select COD from PEDIDOS where NRO_PEDIDO = 2");
  check.ExecQuery();
  EXPECT_EQ(check.Fields(0)->AsString(), "O'BRIEN");
}

// A listed column takes the literal when the record leaves it empty.
TEST(InsertDefault, ColumnAndLiteralAddedOrTheListedColumnDefaulted) {
  struct Case {
    const char* sql;
    const char* column;
    const char* value;
    const char* expected;
  };
  // The column is matched without regard to case and written in capitals. A column not yet listed
  // is appended to both lists; a listed one has its parameter wrapped in coalesce with a cast to
  // the column's type; an existing coalesce gets its literal replaced, 'N' giving way to 'S'. A
  // statement with no values list, or an empty one, is left as it was, and line breaks are kept.
  for (const Case& c : {
           Case{"insert into T (A, B) values (:A, :B)", "F", "1", "insert into T (A, B, F) values (:A, :B, '1')"},
           Case{"insert into T (A, B) values (:A, :B)", "A", "1",
                "insert into T (A, B) values (coalesce(cast(:A as type of column T.A), '1'), :B)"},
           Case{"insert into T (A, B) values (:A, :B)", "B", "1",
                "insert into T (A, B) values (:A, coalesce(cast(:B as type of column T.B), '1'))"},
           Case{"insert into T (A, B) values (:A, coalesce(cast(:B as type of column T.B), 'N'))", "F", "1",
                "insert into T (A, B, F) values (:A, coalesce(cast(:B as type of column T.B), 'N'), '1')"},
           Case{"insert into T (A, B) values (:A, coalesce(cast(:B as type of column T.B), 'N'))", "B", "S",
                "insert into T (A, B) values (:A, coalesce(cast(:B as type of column T.B), 'S'))"},
           Case{"insert into T (CODIGO) values (:CODIGO)", "COD", "x",
                "insert into T (CODIGO, COD) values (:CODIGO, 'x')"},
           Case{"insert into T (A)\nvalues (:A)", "N", "O'BRIEN", "insert into T (A, N)\nvalues (:A, 'O''BRIEN')"},
           Case{"insert into T (A)", "N", "1", "insert into T (A)"},
           Case{"insert into T (A) values (:A)", "campo", "1", "insert into T (A, CAMPO) values (:A, '1')"},
           Case{"insert into T (A, CAMPO) values (:A, :CAMPO)", "campo", "1",
                "insert into T (A, CAMPO) values (:A, coalesce(cast(:CAMPO as type of column T.CAMPO), '1'))"},
           Case{"", "N", "1", ""},
       }) {
    SCOPED_TRACE(c.sql);
    // A bare dataset with no database is enough, since only its insert statement is rewritten.
    TIBDataSet ds;
    // An empty statement becomes an empty list rather than one empty line, and a statement with a
    // line break becomes two lines.
    ds.SetInsertSQL(QString(c.sql).isEmpty() ? QStringList() : QString(c.sql).split('\n'));
    AnadirValorDefecto(&ds, c.column, c.value);
    EXPECT_EQ(ds.InsertSQL().join('\n').toStdString(), c.expected);
  }
}

TEST(LineNumbers, MidpointAndNextLine) {
  struct Case {
    bool manual;
    int previous, current, expected;
  };
  // Not placed by hand, the new line is the current one plus 10000: 30000 gives 40000, and 0 gives
  // 10000. Placed by hand, it is the midpoint of the previous and current lines rounded half to
  // even: 20000 and 30000 give 25000, 1 and 2 give 2, 2 and 3 give 2, and 3 and 4 give 4; both
  // zero gives 10000.
  for (const Case& c : {Case{false, 0, 30000, 40000}, Case{false, 0, 0, 10000}, Case{true, 20000, 30000, 25000},
                        Case{true, 0, 10000, 5000}, Case{true, 0, 0, 10000}, Case{true, 1, 2, 2}, Case{true, 2, 3, 2},
                        Case{true, 3, 4, 4}}) {
    EXPECT_EQ(NumeroLineaNuevo(c.manual, c.previous, c.current), c.expected)
        << c.manual << " " << c.previous << " " << c.current;
  }
}

// The next line after the highest takes 10000 more: past the largest whole number there is no
// next line, and the user is told so.
TEST(LineNumbers, NoNextLinePastTheLargestNumber) {
  // 2147473647 plus 10000 is exactly 2147483647, the largest 32-bit integer, so it is still
  // accepted; one more, or that maximum itself, leaves no next line.
  EXPECT_EQ(NumeroLineaNuevo(false, 0, 2147473647), 2147483647);
  for (const int highest : {2147473648, 2147483647}) {
    SCOPED_TRACE(highest);
    EXPECT_TRUE(ErrorOf([&] {
                  NumeroLineaNuevo(false, 0, highest);
                }).startsWith(QString::fromUtf8("No se pueden añadir más líneas")));
  }
}

TEST_F(DictionaryApply, LineNumberOfANewRecordFromTheCurrentAndPreviousLines) {
  struct Case {
    int group;
    const char* rows;  // values of A in line order
    bool onFirst;
    bool manual;
    int expected;
    bool append = false;
  };
  // Traced: group 4 inserts on the first row by hand, so previous 0 and current 10000 give 5000;
  // group 6's null line counts as 0 and gives 10000. Not by hand, the highest line counts,
  // wherever the cursor is and whether the record is inserted or appended: group 11 sits last on
  // 10000, yet 20000 is highest and the new line is 30000.
  for (const Case& c :
       {Case{1, "10000,30000", false, false, 40000}, Case{2, "", false, false, 10000},
        Case{3, "20000,30000", false, true, 25000}, Case{4, "10000,20000", true, true, 5000},
        Case{5, "0", true, true, 10000}, Case{6, "null", true, true, 10000}, Case{7, "1,2", false, true, 2},
        Case{8, "2,3", false, true, 2},
        // not placed by hand, a new line follows the highest line
        Case{9, "10000,20000", true, false, 30000}, Case{10, "10000,20000", true, false, 30000, true},
        Case{11, "20000,10000", false, false, 30000, true}, Case{12, "10000,30000", true, false, 40000, true}}) {
    SCOPED_TRACE(c.group);
    // B numbers the rows in the order listed and the select orders by B, so the rows appear in
    // that order whatever their lines.
    int order = 0;
    for (const QString& a : QString(c.rows).split(',', Qt::SkipEmptyParts)) {
      // Each case has its own C value so it reads no rows of earlier cases; the text null is
      // inserted as an SQL null.
      Exec(QStringLiteral("insert into ORDEN (C, A, B) values (%1, %2, %3)").arg(c.group).arg(a).arg(++order));
    }
    auto ds = NewDataSet(QStringLiteral("select * from ORDEN where C = %1 order by B").arg(c.group));
    ds->SetInsertSQL({"insert into ORDEN (C, A) values (:C, :A)"});
    ds->OpenWithDictionary();
    // CampoInc and InsercionManual are set after the open, overriding what the dictionary chose,
    // and before the insert prepares the value.
    ds->SetCampoInc("A");
    ds->SetInsercionManual(c.manual);
    if (c.onFirst)
      ds->First();
    else
      ds->Last();
    if (c.append)
      ds->Append();
    else
      ds->Insert();
    // The prepared value is kept as text in CampoIncValor and also written into the new record's A
    // field.
    EXPECT_EQ(ds->CampoIncValor(), QString::number(c.expected));
    EXPECT_EQ(ds->FieldByName("A")->AsInteger(), c.expected);
    // Cancel discards the new record, so nothing of the case is posted.
    ds->Cancel();
  }
}

TEST_F(DictionaryApply, GeneratorOfAViewIsFoundOnceAndUsed) {
  auto ds = NewDataSet("select * from VW_PEDIDOS");
  ds->SetInsertSQL({"insert into PEDIDOS (NRO_PEDIDO, LINEA) values (:NRO_PEDIDO, :LINEA)"});
  ds->OpenWithDictionary();
  ds->SetCampoInc("LINEA");
  ds->SetIncGenerador(true);
  // The view has no generator under its own name, so the first insert looks one up;
  // NombreGenerador keeps the name it found.
  ds->Insert();
  const int first = ds->FieldByName("LINEA")->AsInteger();
  ds->Cancel();
  EXPECT_EQ(ds->NombreGenerador(), "GEN_PEDIDOS_LINEA");
  // A cancelled insert does not give its number back, since a generator is not rolled back, so
  // this insert takes one more than the first.
  ds->Insert();
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), first + 1);
  ds->Cancel();
}

TEST_F(DictionaryApply, MissingGeneratorStopsTheInsert) {
  auto ds = NewDataSet("select * from ORDEN");
  ds->SetInsertSQL({"insert into ORDEN (C, A) values (:C, :A)"});
  ds->OpenWithDictionary();
  ds->SetCampoInc("A");
  ds->SetIncGenerador(true);
  // The attempt is repeated to show it fails the same way each time, with the field and table
  // named and the dataset left browsing.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(ErrorOf([&] { ds->Insert(); }), QString::fromUtf8("No se encuentra ningún generador para A de ORDEN."));
    EXPECT_EQ(ds->State(), dsBrowse);
  }
}

TEST_F(DictionaryApply, KeyProcedureGetsTheKeyValuesAndNullForTheLine) {
  Exec("insert into PEDIDOS (NRO_PEDIDO, LINEA) values (7, 10000)");
  // The key procedure receives the record's key values with the line passed as null; for order 7
  // its answer is 7000 when lines are placed by hand and 7001 otherwise.
  for (bool manual : {false, true}) {
    SCOPED_TRACE(manual);
    auto ds = Pedidos("where NRO_PEDIDO = 7");
    ds->OpenWithDictionary();
    ds->SetInsercionManual(manual);
    ds->Insert();
    EXPECT_EQ(ds->NombreGenerador(), "GEN_PEDIDOS");
    EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), manual ? 7000 : 7001);
    ds->Cancel();
  }
  // With no row the order number is unknown, the procedure's answer does not convert to an
  // integer, and the insert raises EConvertError, leaving the dataset browsing.
  auto empty = Pedidos("where NRO_PEDIDO = -7");
  empty->OpenWithDictionary();
  EXPECT_THROW(empty->Insert(), EConvertError) << "no order number: the procedure answers no integer";
  EXPECT_EQ(empty->State(), dsBrowse);
}

TEST_F(DictionaryApply, EventPreparesTheValueFirst) {
  auto ds = Pedidos();
  ds->OpenWithDictionary();
  QString asked;
  // The handler gets the numbering field's name and writes the value through its reference; the 77
  // it sets becomes the new record's line.
  ds->OnGetGenerador = [&asked](QObject*, const QString& campo, int& valor) {
    asked = campo;
    valor = 77;
  };
  ds->Insert();
  EXPECT_EQ(asked, "LINEA");
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), 77);
  ds->Cancel();
}

TEST_F(DictionaryApply, NewRecordTakesDefaultsAndZerosFloatsWhenPostingOnlyOnChange) {
  auto ds = NewDataSet("select * from ORDEN where C = -1");
  ds->SetInsertSQL({"insert into ORDEN (C, A) values (:C, :A)"});
  ds->OpenWithDictionary();
  // The defaults are set by name after the open; each new record converts them to the field's
  // type, so 12 becomes an integer and 1.5 a float.
  SetPropValue(ds->FieldByName("B"), "ValorPorDefecto", "12");
  SetPropValue(ds->FieldByName("C"), "ValorPorDefecto", "doce");
  SetPropValue(ds->FieldByName("D"), "ValorPorDefecto", "1.5");
  ds->Insert();
  EXPECT_EQ(ds->FieldByName("B")->AsInteger(), 12);
  // doce does not convert to an integer, so C is left null instead of the insert failing.
  EXPECT_TRUE(ds->FieldByName("C")->IsNull()) << "a default that does not convert is skipped";
  EXPECT_EQ(ds->FieldByName("D")->AsFloat(), 1.5);
  ds->Cancel();
  // When posting only on change, a float field starts at zero instead of its default, so 1.5 gives
  // way to 0.0.
  ds->SetPostSoloAlCambiar(true);
  ds->Insert();
  EXPECT_EQ(ds->FieldByName("D")->AsFloat(), 0.0);
  ds->Cancel();
}

// Keys as an ordinary user takes them: a BIGINT key past 2^31 - 1 whole, an INTEGER one past its
// range refused before the insert starts, and a key procedure of a view named in mixed case.
class ClavesDeUsuario : public DictionarySuite {
 protected:
  // Both generators start at 2147483647, so the first value they give is 2147483648, one past the
  // 32-bit range; the view and procedure names are quoted so they keep their mixed case, and ANA
  // reaches these objects only through the OVANTA_USUARIO role.
  static void SetUpTestSuite() {
    CreateDatabase(QStringLiteral("claves"), FixtureSQL() + QStringLiteral(R"(
create table NUMEROS (ID bigint not null primary key, NOMBRE NOMBRE);
create table PEQUENOS (ID ENTERO not null primary key, NOMBRE NOMBRE);
create generator GEN_NUMEROS;
create generator GEN_PEQUENOS;
create view "vw_Pedidos" as select NRO_PEDIDO, LINEA, DESCRIPCION from PEDIDOS;
set term ^ ;
create procedure "GEN_Pedidos_LINEA" (P_NRO_PEDIDO integer, P_LINEA integer) returns (S_VALOR bigint)
as
begin
  S_VALOR = P_NRO_PEDIDO * 1000 + iif(P_LINEA is null, 5, 0);
end^
set term ; ^
commit;
execute procedure Z_ACTU_GEN_SIGUIENTE;
grant select, insert on NUMEROS to role OVANTA_USUARIO;
grant select, insert on PEQUENOS to role OVANTA_USUARIO;
grant select, insert on "vw_Pedidos" to role OVANTA_USUARIO;
grant execute on procedure "GEN_Pedidos_LINEA" to role OVANTA_USUARIO;
grant OVANTA_USUARIO to ANA;
set generator GEN_NUMEROS to 2147483647;
set generator GEN_PEQUENOS to 2147483647;
commit;
)"),
                   {.contents = DatabaseContents::Schema});
  }
  void SetUp() override {
    DictionarySuite::SetUp();
    // A second connection as ANA under the role, with its transaction started so datasets on it
    // can open at once.
    ana_ = std::make_unique<TestConnection>(*database_, "ANA", "OVANTA_USUARIO");
    ana_->transaction.StartTransaction();
  }
  void TearDown() override {
    // ANA's connection is released before the suite's own teardown runs.
    ana_.reset();
    DictionarySuite::TearDown();
  }
  // A dataset of ANA's numbered by its generator.
  std::unique_ptr<TDicTestDataSet> Numerado(const QString& table) {
    // Built on ANA's connection rather than the suite's, so the generator and the insert run with
    // the role's rights only.
    auto ds = std::make_unique<TDicTestDataSet>();
    ds->SetDatabase(&ana_->database);
    ds->SetTransaction(&ana_->transaction);
    ds->SetSelectSQL({"select * from " + table});
    ds->SetInsertSQL({"insert into " + table + " (ID, NOMBRE) values (:ID, :NOMBRE)"});
    ds->OpenWithDictionary();
    // ID is numbered from its generator, which the insert looks up by itself.
    ds->SetCampoInc("ID");
    ds->SetIncGenerador(true);
    return ds;
  }

  std::unique_ptr<TestConnection> ana_;
};

TEST_F(ClavesDeUsuario, ABigintKeyPastThirtyTwoBitsComesWhole) {
  auto ds = Numerado("NUMEROS");
  ds->Insert();
  // The generator's next value, 2147483648, arrives whole in the BIGINT key as a 64-bit integer.
  EXPECT_EQ(ds->FieldByName("ID")->AsLargeInt(), Q_INT64_C(2147483648));
  ds->FieldByName("NOMBRE")->SetAsString(QStringLiteral("grande"));
  ds->Post();
  // After posting, the key reads back unchanged as text.
  EXPECT_EQ(ds->FieldByName("ID")->AsString(), "2147483648");
}

TEST_F(ClavesDeUsuario, AnIntegerKeyPastItsRangeNamesTheFieldAndTheGenerator) {
  auto ds = Numerado("PEQUENOS");
  // ID is an ENTERO column and GEN_PEQUENOS's next value, 2147483648, does not fit it, so the
  // insert is refused naming the key, the generator and the field; the dataset stays browsing with
  // no row added.
  EXPECT_EQ(ErrorOf([&] { ds->Insert(); }),
            QString::fromUtf8("La clave 2147483648 del generador GEN_PEQUENOS no cabe en el campo ID."));
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST_F(ClavesDeUsuario, AKeyProcedureNamedInMixedCaseRuns) {
  TIBSQL pedido;
  pedido.SetDatabase(&ana_->database);
  pedido.SetTransaction(&ana_->transaction);
  // A first row for order 8 goes in through the view under its quoted mixed-case name.
  pedido.SetSQL(QStringLiteral("insert into \"vw_Pedidos\" (NRO_PEDIDO, LINEA) values (8, 10000)"));
  pedido.ExecQuery();
  auto ds = std::make_unique<TDicTestDataSet>();
  ds->SetDatabase(&ana_->database);
  ds->SetTransaction(&ana_->transaction);
  ds->SetSelectSQL({"select * from \"vw_Pedidos\" where NRO_PEDIDO = 8"});
  ds->SetInsertSQL({"insert into \"vw_Pedidos\" (NRO_PEDIDO, LINEA) values (:NRO_PEDIDO, :LINEA)"});
  ds->OpenWithDictionary();
  // The key columns are assigned through the reference PrimaryKeyFields answers, naming the values
  // the procedure is to receive.
  ds->PrimaryKeyFields() = QStringList{"NRO_PEDIDO", "LINEA"};
  ds->SetCampoInc("LINEA");
  ds->Insert();
  // The procedure is found under its exact mixed-case name; with the line passed as null it
  // answers 8 * 1000 + 5, that is 8005.
  EXPECT_EQ(ds->NombreGenerador(), "GEN_Pedidos_LINEA");
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), 8005) << "the order's number, and null for the line";
  ds->Cancel();
}

}  // namespace
}  // namespace ov::test
