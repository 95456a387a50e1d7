// Input rules of the field classes, on a memory dataset with a fixed work date.

#include <gtest/gtest.h>

#include "datasets/kelfields.h"
#include "dictestdataset.h"
#include "foundation/kelutils.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/memdataset.h"

namespace ov::test {
namespace {

class KelFields : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVariable("FECHA_TRABAJO", "13/12/2026");
    SetVariable("FECHA_MIN_TRABAJO", "");
    SetVariable("FECHA_MAX_TRABAJO", "");
    table.SetName("DATOS");
    siNo = Add<TKelIBStringField>("SINO", 2);
    siNo->SetSiNo(true);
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
    for (const char* name : {"FECHA_TRABAJO", "FECHA_MIN_TRABAJO", "FECHA_MAX_TRABAJO"}) SetVariable(name, "");
  }
  template <class T>
  T* Add(const char* name, int size) {
    auto* field = new T(&table);
    field->SetFieldName(name);
    if (size) field->SetSize(size);
    field->SetDataSet(&table);
    return field;
  }
  static QString DayText(TField* field) { return FormatDateTime("d'/'m'/'yyyy", field->AsDateTime()); }

  TMemoryData table;
  TKelIBStringField* siNo = nullptr;
  TKelMemoField* memo = nullptr;
  TKelIBStringField* code = nullptr;
  TKelIBStringField* cif = nullptr;
  TKelDateField* fecha = nullptr;
  TKelDateTimeField* fechaHora = nullptr;
  TKelSmallIntField* small = nullptr;
};

TEST_F(KelFields, YesNoTextsOfStringAndMemo) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  for (TField* field : std::initializer_list<TField*>{siNo, memo}) {
    for (const Case& c : {Case{"si", "S"}, Case{"Si", "S"}, Case{"SI", "S"}, Case{"1", "S"}, Case{"s", "S"},
                          Case{"sí", "S"}, Case{"SÍ", "S"}, Case{"no", "N"}, Case{"x", "N"}}) {
      field->SetText(QString::fromUtf8(c.typed));
      EXPECT_EQ(field->AsString(), c.stored) << field->FieldName().toStdString() << " " << c.typed;
    }
    field->SetText("");
    EXPECT_TRUE(field->IsNull());
  }
}

TEST_F(KelFields, CodesUpperCaseOnlyPlainLetters) {
  code->SetText(QString::fromUtf8("abc-ñá"));
  EXPECT_EQ(code->AsString(), QString::fromUtf8("ABC-ñá"));
}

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
    MessageRecorder shown;
    cif->SetCorregirCif(c.corregir);
    cif->SetText(c.typed);
    EXPECT_EQ(cif->AsString(), c.stored);
    EXPECT_FALSE(cif->IsNull()) << "a rejected identifier leaves the empty text";
    EXPECT_EQ(shown.messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
    EXPECT_TRUE(shown.oneOkButton);
  }
}

TEST_F(KelFields, DateShortcutsCompletedFromTheWorkDate) {
  struct Case {
    const char* typed;
    const char* date;  // d/m/yyyy; empty: the field is cleared
  };
  for (const Case& c :
       {Case{"t", "13/12/2026"}, Case{"T", "13/12/2026"}, Case{"m", "31/12/2026"}, Case{"a", "31/12/2026"},
        Case{"7", "7/12/2026"}, Case{"x", ""}, Case{"3x", "3/12/2026"}, Case{"ab", "13/12/2026"},
        Case{"512", "5/12/2026"}, Case{"0512", "5/12/2026"}, Case{"51279", "5/12/2079"}, Case{"051280", "5/12/1980"},
        Case{"24021999", "24/2/1999"}, Case{"5/1/2026", "5/1/2026"}, Case{"", ""}}) {
    SCOPED_TRACE(c.typed);
    fecha->SetAsDateTime(1);
    fecha->SetText(c.typed);
    if (*c.date) {
      EXPECT_EQ(DayText(fecha).toStdString(), c.date);
    } else {
      EXPECT_TRUE(fecha->IsNull());
    }
  }
  SetVariable("FECHA_TRABAJO", "29/02/2028");
  fecha->SetText("m");
  EXPECT_EQ(DayText(fecha), "29/2/2028");
  for (const char* wrong : {"1234567", "123456789"}) {
    EXPECT_THROW(fecha->SetText(wrong), EConvertError) << wrong << " is passed on unchanged";
  }
}

TEST_F(KelFields, DateAndTimeSplitAtTheFirstCommaOrHyphen) {
  for (const char* typed : {"5,10:30", "5-10:30"}) {
    fechaHora->SetText(typed);
    EXPECT_EQ(FormatDateTime("d'/'m'/'yyyy hh':'nn", fechaHora->AsDateTime()), "5/12/2026 10:30") << typed;
  }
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
  fecha->SetAsDateTime(1);
  fecha->SetDisplayFormat("'0/0/00'");
  EXPECT_EQ(fecha->DisplayText(), "");
  fecha->SetDisplayFormat("'1/0/00'");
  EXPECT_EQ(fecha->DisplayText(), "1/0/00");
}

TEST_F(KelFields, SmallIntegerRangeAndSize) {
  EXPECT_EQ(small->DataType(), ftSmallint);
  EXPECT_EQ(small->DataSize(), 2);
  small->SetAsInteger(-32768);
  EXPECT_EQ(small->AsInteger(), -32768);
  EXPECT_ANY_THROW(small->SetAsInteger(32768));
}

TEST_F(KelFields, TextWithoutADatabaseIsCutAtAWholeCharacter) {
  TKelIBStringField* shortText = code;
  shortText->SetCodigo(false);
  table.Close();
  shortText->SetSize(3);
  table.Open();
  table.Append();
  shortText->SetText(QString::fromUtf8("añbc"));
  EXPECT_EQ(shortText->AsString(), QString::fromUtf8("añb"));
  shortText->SetText(QString::fromUtf8("abñd"));
  EXPECT_EQ(shortText->AsString(), QString::fromUtf8("abñ"));
}

TEST(KelFieldClasses, PublishedPropertiesAndEvents) {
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
  Case cases[] = {
      {std::make_unique<TKelIBStringField>(), lookup + desc + text, textEvents},
      {std::make_unique<TKelMemoField>(), lookup + desc + text, textEvents},
      {std::make_unique<TKelFloatField>(), lookup, {"OnSeleccion", "OnSeleccionOk"}},
      {std::make_unique<TKelIntegerField>(), lookup + desc, {"OnSeleccion"}},
      {std::make_unique<TKelSmallIntField>(), lookup + desc, {"OnSeleccion"}},
      {std::make_unique<TKelDateTimeField>(), {"DelayPost"}, {}},
      {std::make_unique<TKelDateField>(), {"DelayPost"}, {}},
  };
  EXPECT_EQ((lookup + desc + text + textEvents).size(), 29);
  for (const Case& c : cases) {
    SCOPED_TRACE(ClassNameOf(c.field.get()).toStdString());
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
  SetPropValue(&source, "OjearSQL", QStringList({"select A", "from T"}));
  SetPropValue(&source, "Codigo", true);
  SetPropValue(&source, "OjearDescSql", QStringList({"select max(NOMBRE) from T"}));
  SetNotifyEvent(&source, "OnSeleccion", [](QObject*) {});
  EXPECT_TRUE(IsPublishedEvent(&source, "MetodoBusqueda"));
  EXPECT_FALSE(IsPublishedProp(fecha, "OjearTabla"));
  EXPECT_TRUE(IsPublishedProp(small, "OjearDescCampo"));

  TKelIBStringField copy;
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
  fromPlain.CopyFrom(&plain);
  EXPECT_EQ(fromPlain.FieldName(), "PLANO");
  EXPECT_TRUE(fromPlain.Codigo()) << "settings come only from a field of the same class";
}

}  // namespace
}  // namespace ov::test
