// The dictionary-aware table on a real database: the restriction to given column values, the
// descending order and the numbering of new lines.

#include "keldatasetsuite.h"

#include "datasets/kelfields.h"
#include "datasets/kelibtable.h"
#include "firebird/ibquery.h"
#include "platform/exceptions.h"

namespace ov::test {
namespace {

// Suite over the database prepared by KelDataSetSuite. The RESTRINGIDA rows are inserted once for
// the whole suite, so every test reads the same rows and must not rely on changes made by another.
class KelIBTableTest : public KelDataSetSuite {
 protected:
  static void SetUpTestSuite() {
    KelDataSetSuite::SetUpTestSuite();
    // Each row tests an edge case. 'O''B' stores O'B, a code with an apostrophe. One code is
    // empty. One code holds a semicolon, the character that separates column names in
    // ExcluirCampos. Only the C003 row has an IMPORTE, so the other six have it null. The commit
    // makes the rows visible to the fixture's own transaction.
    database_->Isql(QString::fromUtf8(
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('C001', 1, 'uno');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('C001', 2, 'dos');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('O''B', 1, 'apóstrofo');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('C002', 1, 'otro');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('', 1, 'vacío');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE) values ('a;b', 1, 'punto y coma');\n"
        "insert into RESTRINGIDA (COD_CLIENTE, NRO, NOMBRE, IMPORTE) values ('C003', 1, 'con importe', 5);\n"
        "commit;\n"));
  }

  // Returns a closed table bound to the fixture's db and tr, owned by the caller. The caller sets
  // any restriction or ordering before Open.
  std::unique_ptr<TKelIBTable> Table(const QString& name) {
    auto table = std::make_unique<TKelIBTable>();
    table->SetDatabase(&db);
    table->SetTransaction(&tr);
    table->SetTableName(name);
    return table;
  }

  // Walks from First to Eof, so the list follows the order in which the table presents its
  // records. The cursor is left at Eof.
  static QStringList Names(TKelIBTable& table) {
    QStringList names;
    for (table.First(); !table.Eof(); table.Next()) names << table.FieldByName("NOMBRE")->AsString();
    return names;
  }
};

// campos is a semicolon-separated list of columns, and valores gives their values in the same
// order. expected lists NOMBRE in NRO order.
struct RestrictionCase {
  const char* name;
  const char* campos;
  QVariantList valores;
  QStringList expected;
};

class KelIBTableRestriction : public KelIBTableTest, public ::testing::WithParamInterface<RestrictionCase> {};

TEST_P(KelIBTableRestriction, ShowsOnlyTheRowsOfTheValues) {
  const RestrictionCase& c = GetParam();
  auto table = Table(QStringLiteral("RESTRINGIDA"));
  table->SetIndexFieldNames(QStringLiteral("NRO"));
  table->SetExcluirCampos(QString::fromLatin1(c.campos));
  table->SetValoresExcluidos(c.valores);
  table->Open();
  EXPECT_EQ(Names(*table), c.expected);
  // The restriction condition must be the statement's where clause, not text added somewhere else.
  EXPECT_TRUE(table->SelectSQL().join(' ').contains(" where " + table->CondicionExcluir()));
  // A value written into the SQL as a literal would be followed by its closing quote. For the
  // empty and null values the check looks for a lone quote, so the statement may hold no quote at
  // all.
  for (const QVariant& value : c.valores) {
    EXPECT_FALSE(table->SelectSQL().join(' ').contains(value.toString() + "'")) << "values travel as parameters";
  }
}

// TwoColumns pairs COD_CLIENTE with C001 and NRO with 2, which leaves only "dos". NullOnAnInteger
// expects no rows, although six rows have IMPORTE null. MissingValueOnAnInteger gives a column
// without a value and also expects no rows.
INSTANTIATE_TEST_SUITE_P(
    Values, KelIBTableRestriction,
    ::testing::Values(RestrictionCase{"Code", "COD_CLIENTE", {"C001"}, {"uno", "dos"}},
                      RestrictionCase{"Apostrophe", "COD_CLIENTE", {"O'B"}, {QString::fromUtf8("apóstrofo")}},
                      RestrictionCase{"EmptyText", "COD_CLIENTE", {""}, {QString::fromUtf8("vacío")}},
                      RestrictionCase{"Semicolon", "COD_CLIENTE", {"a;b"}, {"punto y coma"}},
                      RestrictionCase{"TwoColumns", "COD_CLIENTE;NRO", {"C001", 2}, {"dos"}},
                      RestrictionCase{"NullOnAnInteger", "IMPORTE", {QVariant()}, {}},
                      RestrictionCase{"MissingValueOnAnInteger", "IMPORTE", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The filter holds for every row, and its quoted literal contains the words "order by". The rows
// still come restricted to C001 and sorted by NRO, so the literal is not taken for the statement's
// ordering.
TEST_F(KelIBTableTest, TheRestrictionJoinsAFilterWhoseLiteralSaysOrderBy) {
  auto table = Table(QStringLiteral("RESTRINGIDA"));
  table->SetIndexFieldNames(QStringLiteral("NRO"));
  table->SetFilter(QStringLiteral("NOMBRE <> 'x order by y'"));
  table->SetFiltered(true);
  table->SetExcluirCampos(QStringLiteral("COD_CLIENTE"));
  table->SetExcluirValores(QStringLiteral("C001"));
  table->Open();
  EXPECT_EQ(Names(*table), QStringList({"uno", "dos"}));
}

TEST_F(KelIBTableTest, ARestrictedColumnIsHiddenReadOnlyAndGivesNewRowsItsValue) {
  auto table = Table(QStringLiteral("RESTRINGIDA"));
  // setProperty returns true only for a declared property, so this also checks that both
  // restriction properties can be set by name.
  ASSERT_TRUE(table->setProperty("ExcluirCampos", "COD_CLIENTE"));
  // No seeded row has C009, so the table opens empty and only the rows inserted below match.
  ASSERT_TRUE(table->setProperty("ExcluirValores", "C009"));
  table->Open();
  auto* cod = qobject_cast<TKelIBStringField*>(table->FieldByName("COD_CLIENTE"));
  ASSERT_TRUE(cod);
  EXPECT_FALSE(cod->Visible());
  EXPECT_TRUE(cod->ReadOnly());
  EXPECT_EQ(cod->ValorPorDefecto(), "C009");

  // Everything typed before the first post is inserted; a column left empty keeps its default.
  table->Insert();
  // The restricted value is already in place right after Insert, before any column is typed.
  EXPECT_EQ(cod->AsString(), "C009");
  table->FieldByName("NRO")->SetAsInteger(7);
  table->FieldByName("NOMBRE")->SetAsString("nueva");
  table->FieldByName("IMPORTE")->SetAsInteger(12);
  table->Post();
  table->Insert();
  table->FieldByName("NRO")->SetAsInteger(8);
  // The second row sets ORDEN to 0 and leaves NOMBRE and IMPORTE untouched. The expected
  // "8|null|0|null" shows the explicit 0 is stored and the untouched columns stay null. The first
  // row expects ORDEN 7, although the test never set it.
  table->FieldByName("ORDEN")->SetAsInteger(0);
  table->Post();
  TIBSQL check;
  check.SetDatabase(&db);
  check.SetTransaction(&tr);
  check.SetSQL(
      QStringLiteral("select NRO, NOMBRE, ORDEN, IMPORTE from RESTRINGIDA where COD_CLIENTE = 'C009' order by NRO"));
  check.ExecQuery();
  QStringList filas;
  for (; !check.Eof(); check.Next()) {
    QStringList fila;
    // Null columns print as "null". Text is trimmed, so any trailing blanks of character columns
    // stay out of the comparison.
    for (int i = 0; i < 4; ++i)
      fila << (check.Fields(i)->IsNull() ? QStringLiteral("null") : check.Fields(i)->AsString().trimmed());
    filas << fila.join('|');
  }
  EXPECT_EQ(filas, QStringList({"7|nueva|7|12", "8|null|0|null"}));
}

// A table whose dictionary gives a column a default opens, and a new row left without that column
// stores the default.
TEST_F(KelIBTableTest, ATableWithADictionaryDefaultOpensAndItsNewRowsTakeIt) {
  // CON_DEFECTO comes from the suite's database. Only ID is set, and NOMBRE is expected to read
  // back as the dictionary default "sin nombre".
  auto table = Table(QStringLiteral("CON_DEFECTO"));
  table->Open();
  ASSERT_TRUE(table->Active());
  table->Insert();
  table->FieldByName("ID")->SetAsInteger(1);
  table->Post();
  TIBSQL check;
  check.SetDatabase(&db);
  check.SetTransaction(&tr);
  check.SetSQL(QStringLiteral("select NOMBRE from CON_DEFECTO where ID = 1"));
  check.ExecQuery();
  ASSERT_FALSE(check.Eof());
  EXPECT_EQ(check.Fields(0)->AsString(), "sin nombre");
}

TEST_F(KelIBTableTest, DescFieldNamesOrdersDescendingAndAtOnceWhenOpen) {
  auto table = Table(QStringLiteral("RESTRINGIDA"));
  table->SetIndexFieldNames(QStringLiteral("COD_CLIENTE;NRO"));
  table->SetDescFieldNames(QStringLiteral("NRO"));
  table->SetExcluirCampos(QStringLiteral("COD_CLIENTE"));
  table->SetExcluirValores(QStringLiteral("C001"));
  table->Open();
  // Only NRO is listed as descending, so COD_CLIENTE keeps ascending order in the generated ORDER
  // BY.
  EXPECT_TRUE(table->SelectSQL().join(' ').endsWith(" ORDER BY COD_CLIENTE, NRO DESC"));
  EXPECT_EQ(Names(*table), QStringList({"dos", "uno"}));
  // Changing DescFieldNames on an open table reorders it at once, without Close and Open, in both
  // directions.
  table->SetDescFieldNames(QString());
  EXPECT_EQ(Names(*table), QStringList({"uno", "dos"}));
  table->SetDescFieldNames(QStringLiteral("NRO"));
  EXPECT_EQ(Names(*table), QStringList({"dos", "uno"}));
}

TEST_F(KelIBTableTest, ManualInsertionServesOneInsert) {
  Exec(QStringLiteral("insert into LINEAS (DOC, LINEA) values (200, 10000)"));
  Exec(QStringLiteral("insert into LINEAS (DOC, LINEA) values (200, 20000)"));
  // CommitRetaining makes the two lines visible to the table, which opens on the same transaction.
  tr.CommitRetaining();
  auto table = Table(QStringLiteral("LINEAS"));
  table->SetExcluirCampos(QStringLiteral("DOC"));
  table->SetExcluirValores(QStringLiteral("200"));
  table->Open();
  EXPECT_EQ(table->CampoInc(), "LINEA");
  table->Last();
  table->SetInsercionManual(true);
  table->Insert();
  EXPECT_EQ(table->State(), dsBrowse) << "ClaveAuto posts the new line";
  EXPECT_EQ(table->FieldByName("LINEA")->AsInteger(), 15000);
  // The manual mode serves one insert only and turns itself off.
  EXPECT_FALSE(table->InsercionManual());
  table->Insert();
  // The lines are now 10000, 15000 and 20000. A normal insert follows the highest line: 20000 +
  // 10000 = 30000.
  EXPECT_EQ(table->FieldByName("LINEA")->AsInteger(), 30000) << "the next line follows the highest";
}

TEST_F(KelIBTableTest, AssignCopiesTheRestrictionAndRefusesOtherSources) {
  auto source = Table(QStringLiteral("RESTRINGIDA"));
  source->SetExcluirCampos(QStringLiteral("COD_CLIENTE;NRO"));
  // A value containing the separator and a null value check that Assign copies the list itself,
  // not a joined text.
  source->SetValoresExcluidos({"a;b", QVariant()});
  source->SetNroExcluir(2);
  source->SetDescFieldNames(QStringLiteral("NRO"));
  source->SetClaveAuto(true);
  TKelIBTable copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.TableName(), "RESTRINGIDA");
  EXPECT_EQ(copy.ExcluirCampos(), "COD_CLIENTE;NRO");
  EXPECT_EQ(copy.ValoresExcluidos(), QVariantList({"a;b", QVariant()}));
  EXPECT_EQ(copy.NroExcluir(), 2);
  EXPECT_EQ(copy.DescFieldNames(), "NRO");
  EXPECT_TRUE(copy.ClaveAuto());
  TIBQuery other;
  // Assign accepts only a table of this kind as its source. A plain TIBQuery raises EConvertError.
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace ov::test
