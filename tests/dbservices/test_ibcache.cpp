// The dictionary objects of a dataset: defaults, clearing, bounds, lookup by name, properties
// by name.
#include "dbservices/ibcache.h"

#include "platform/classregistry.h"
#include "platform/exceptions.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

TEST(DicInterno, FreshCampoIsVisibleUnplacedAndEmpty) {
  TCampo campo;
  EXPECT_TRUE(campo.Visible());
  EXPECT_FALSE(campo.SoloLectura());
  EXPECT_EQ(campo.PosX(), -1);
  EXPECT_EQ(campo.PosY(), -1);
  // Properties from propertyOffset on are TCampo's own, which skips those of its base classes such
  // as objectName.
  const QMetaObject* meta = campo.metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    QMetaProperty property = meta->property(i);
    if (property.metaType() == QMetaType::fromType<QString>()) {
      // Every string property of a new field must be empty.
      EXPECT_TRUE(property.read(&campo).toString().isEmpty()) << property.name();
    }
  }
}

TEST(DicInterno, CampoClearRestoresEveryProperty) {
  TCampo campo;
  TCampo fresh;
  const QMetaObject* meta = campo.metaObject();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    QMetaProperty property = meta->property(i);
    // Each own property gets a value unlike the fresh one: x for texts, the flipped value for
    // flags, and 7 for every other type.
    QVariant changed = property.metaType() == QMetaType::fromType<QString>() ? QVariant("x")
                       : property.metaType() == QMetaType::fromType<bool>()  ? QVariant(!property.read(&campo).toBool())
                                                                             : QVariant(7);
    // A write that fails stops the test, so Clear is checked only once every property was changed.
    ASSERT_TRUE(property.write(&campo, changed)) << property.name();
    EXPECT_NE(property.read(&campo), property.read(&fresh)) << property.name();
  }
  // Clear must bring every property back to the value of a fresh TCampo.
  campo.Clear();
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
    EXPECT_EQ(meta->property(i).read(&campo), meta->property(i).read(&fresh)) << meta->property(i).name();
}

TEST(DicInterno, PublishedPropertiesAreReachableByName) {
  TDicInterno dic;
  // SetPropValue and GetPropValue reach properties through their names, for texts, flags and
  // numbers alike.
  SetPropValue(&dic, "Titulo", "Clientes");
  SetPropValue(&dic, "GranTabla", true);
  EXPECT_EQ(dic.Titulo(), "Clientes");
  EXPECT_TRUE(dic.GranTabla());
  TCampo* campo = dic.AddCampo();
  SetPropValue(campo, "RDBFieldScale", 2);
  SetPropValue(campo, "OjearTabla", "CLIENTES");
  EXPECT_EQ(campo->RDBFieldScale(), 2);
  EXPECT_EQ(GetPropValue(campo, "OjearTabla").toString(), "CLIENTES");
  // IsPublishedProp finds a property of TCampo and one of TDicInterno.
  EXPECT_TRUE(IsPublishedProp(campo, "CondProteger"));
  EXPECT_TRUE(IsPublishedProp(&dic, "Posicion"));
}

TEST(DicInterno, ClearEmptiesTextsFlagsAndLists) {
  TDicInterno dic;
  dic.SetTitulo("T");
  dic.SetTreeView("[COD_PADRE]");
  dic.SetProtegerNoNulo(true);
  dic.SetPosicion("1");
  dic.AddCampo()->SetCampo("A");
  // The three lists own their entries through unique_ptr, and Clear must empty them along with the
  // fields.
  dic.SelectedFields().push_back(std::make_unique<TVetraFieldDesc>());
  dic.SelectedTables().push_back(std::make_unique<TVetraTableDesc>());
  dic.ProcParams().push_back(std::make_unique<TVetraFieldDesc>());
  dic.Clear();
  EXPECT_TRUE(dic.Titulo().isEmpty());
  EXPECT_TRUE(dic.TreeView().isEmpty());
  EXPECT_TRUE(dic.Posicion().isEmpty());
  EXPECT_FALSE(dic.ProtegerNoNulo());
  EXPECT_EQ(dic.CampoCount(), 0);
  EXPECT_EQ(dic.SelectedFieldCount(), 0);
  EXPECT_EQ(dic.SelectedTableCount(), 0);
  EXPECT_EQ(dic.ProcParamCount(), 0);
}

TEST(DicInterno, AccessorsRaiseOutsideTheirList) {
  TDicInterno dic;
  dic.AddCampo();
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {[&] { dic.GetCampo(-1); }, "TDicInterno.GetCampo index out of bounds (-1)"},
      {[&] { dic.GetCampo(1); }, "TDicInterno.GetCampo index out of bounds (1)"},
      {[&] { dic.GetSelectedField(0); }, "TDicInterno.GetSelectedField index out of bounds (0)"},
      {[&] { dic.GetSelectedTable(0); }, "TDicInterno.GetSelectedTable index out of bounds (0)"},
      {[&] { dic.GetProcParam(-3); }, "TDicInterno.GetProcParam index out of bounds (-3)"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      // Reached only if the call did not raise.
      ADD_FAILURE() << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_NO_THROW(dic.GetCampo(0));
}

TEST(DicInterno, FindCampoComparesExactly) {
  TDicInterno dic;
  dic.AddCampo()->SetCampo("NOMBRE");
  TCampo* second = dic.AddCampo();
  second->SetCampo("Nombre");
  dic.AddCampo()->SetCampo("Nombre");
  // The match is exact and the first one wins. NOMBRE differs in case, the second field is the
  // first Nombre, and the third is never reached. Lower case finds nothing.
  EXPECT_EQ(dic.FindCampo("Nombre"), second);
  EXPECT_EQ(dic.FindCampo("nombre"), nullptr);
}

TEST(DicInterno, DescriptionsAssignEveryText) {
  // Brace order fills FieldName, TableName, TableAlias, SourceField and ResultName, the order the
  // checks read back.
  TVetraFieldDesc field{"NOMBRE1", "CLIENTES", "C", "NOMBRE", "N"};
  TVetraFieldDesc copy;
  copy.Assign(field);
  EXPECT_EQ(copy.FieldName, "NOMBRE1");
  EXPECT_EQ(copy.TableName, "CLIENTES");
  EXPECT_EQ(copy.TableAlias, "C");
  EXPECT_EQ(copy.SourceField, "NOMBRE");
  EXPECT_EQ(copy.ResultName, "N");
  // Brace order fills AltTableName, TableName and CorrelationName.
  TVetraTableDesc table{"W_CLIENTES", "CLIENTES", "C"};
  TVetraTableDesc tableCopy;
  tableCopy.Assign(table);
  EXPECT_EQ(tableCopy.AltTableName, "W_CLIENTES");
  EXPECT_EQ(tableCopy.TableName, "CLIENTES");
  EXPECT_EQ(tableCopy.CorrelationName, "C");
}

}  // namespace
}  // namespace ov::test
