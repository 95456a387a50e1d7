// The dictionary-aware query on a real database.

#include "keldatasetsuite.h"

#include "datasets/kelfields.h"
#include "datasets/kelibquery.h"
#include "platform/exceptions.h"

namespace ov::test {
namespace {

class KelIBQueryTest : public KelDataSetSuite {
 protected:
  // Returns an unopened query whose SQL is a single line.
  std::unique_ptr<TKelIBQuery> Query(const QString& sql) {
    auto query = std::make_unique<TKelIBQuery>();
    query->SetDatabase(&db);
    query->SetTransaction(&tr);
    query->SetSQL({sql});
    return query;
  }
};

TEST_F(KelIBQueryTest, CommitsAfterEveryOpenByItsSetting) {
  auto query = Query(QStringLiteral("select NRO_PEDIDO, COD from PEDIDOS"));
  // CommitAlAbrir is on by default, and the first Open commits.
  EXPECT_TRUE(query->CommitAlAbrir());
  EXPECT_TRUE(Commits([&] { query->Open(); }));
  int opened = 0;
  query->AfterOpen = [&](TDataSet*) { ++opened; };
  // Changing the condition on an open query reopens it: AfterOpen fires once, and the reopen
  // commits too.
  EXPECT_TRUE(Commits([&] { query->SetCondicionCampo(QStringLiteral("X")); }));
  EXPECT_EQ(opened, 1);
  query->Close();
  // Changed while closed; the next Open no longer commits.
  query->SetCommitAlAbrir(false);
  EXPECT_FALSE(Commits([&] { query->Open(); }));
}

TEST_F(KelIBQueryTest, TableNameFixedAtDesignTimeOrByTheFirstReading) {
  auto designed = Query(QStringLiteral("select NRO_PEDIDO from PEDIDOS"));
  // Fixed before the statement changes; the new SQL does not replace the name.
  designed->WriteTableName(QStringLiteral("VW_PEDIDOS"));
  designed->SetSQL({"select NRO_PEDIDO from CABECERA"});
  EXPECT_EQ(designed->ReadTableName(), "VW_PEDIDOS");

  auto found = Query(QStringLiteral("select NRO_PEDIDO from PEDIDOS"));
  // Not fixed until the first Open reads the name from the statement.
  EXPECT_FALSE(found->TableNameFijado());
  found->Open();
  EXPECT_EQ(found->ReadTableName(), "PEDIDOS");
  EXPECT_TRUE(found->TableNameFijado());
  found->Close();
  found->SetSQL({"select X, Y from CABECERA"});
  found->Open();
  // Later statements naming another table leave the name found first.
  EXPECT_EQ(found->ReadTableName(), "PEDIDOS") << "the name found first stays";
}

TEST_F(KelIBQueryTest, AStatementChangeReadsTheDictionaryAgainAndKeepsTheFirstOrdering) {
  auto query = Query(QStringLiteral("select NRO_PEDIDO from PEDIDOS order by NRO_PEDIDO desc"));
  query->Open();
  EXPECT_EQ(query->OrdenOriginal(), "NRO_PEDIDO desc");
  query->Close();
  query->SetSQL({"select NRO_PEDIDO, COD from PEDIDOS order by COD"});
  query->Open();
  // COD's label appears only after the statement change, because the dictionary is read again; the
  // ordering is still the first one.
  EXPECT_EQ(query->FieldByName("COD")->DisplayLabel(), QString::fromUtf8("Código"));
  EXPECT_EQ(query->OrdenOriginal(), "NRO_PEDIDO desc");
}

TEST_F(KelIBQueryTest, ACodeDomainThroughAQueryKeepsItsTextRules) {
  auto query = Query(QStringLiteral("select COD, ACTIVO, DESCRIPCION from PEDIDOS"));
  query->Open();
  // qobject_cast returns null for another field class, and the ASSERT stops before any
  // dereference.
  auto* cod = qobject_cast<TKelIBStringField*>(query->FieldByName("COD"));
  ASSERT_TRUE(cod);
  EXPECT_FALSE(cod->Codigo());
  EXPECT_EQ(cod->DisplayLabel(), QString::fromUtf8("Código"));
  auto* activo = qobject_cast<TKelIBStringField*>(query->FieldByName("ACTIVO"));
  ASSERT_TRUE(activo);
  EXPECT_FALSE(activo->SiNo());
  auto* descripcion = qobject_cast<TKelIBStringField*>(query->FieldByName("DESCRIPCION"));
  ASSERT_TRUE(descripcion);
  // DESCRIPCION gets both a dictionary label and NOMBRE as its OjearDescCampo.
  EXPECT_EQ(descripcion->DisplayLabel(), QString::fromUtf8("Descripción del pedido"));
  EXPECT_EQ(descripcion->OjearDescCampo(), "NOMBRE");
}

TEST_F(KelIBQueryTest, LabelFieldsNameTheirFields) {
  auto query = Query(QStringLiteral("select ID, VALOR, TITULO from ETIQUETADA"));
  query->Open();
  EXPECT_EQ(query->FieldByName("VALOR")->DisplayLabel(), QString::fromUtf8("Título del valor"));
}

TEST_F(KelIBQueryTest, AssignCopiesStatementParametersAndSettingsAndRefusesOtherSources) {
  auto source = Query(QStringLiteral("select NRO_PEDIDO from PEDIDOS where NRO_PEDIDO = :N"));
  source->ParamByName("N")->SetValue(7);
  source->WriteTableName(QStringLiteral("PEDIDOS"));
  source->SetCommitAlAbrir(false);
  source->SetOrdenActual(QStringLiteral("order by NRO_PEDIDO"));
  TKelIBQuery copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.SQLLines(), source->SQLLines());
  EXPECT_EQ(copy.ParamByName("N")->Value(), QVariant(7));
  EXPECT_EQ(copy.ReadTableName(), "PEDIDOS");
  // The name was written into the source, so the copy receives it already fixed.
  EXPECT_TRUE(copy.TableNameFijado());
  EXPECT_FALSE(copy.CommitAlAbrir());
  EXPECT_EQ(copy.OrdenActual(), "order by NRO_PEDIDO");
  TIBDataSet other;
  // A plain TIBDataSet is refused with EConvertError.
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace ov::test
