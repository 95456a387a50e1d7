// ParseSelect on real datasets: the descriptors of the dictionary, the unique field names, the
// cross-check of the dataset's fields, its refusals and the failure path with its debug rows.
#include "dbservices/keldbparse.h"

#include "../firebird/fbtestfixture.h"
#include "dbservices/keldbmeta.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "test_trace_support.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using TFields = TDicInterno::TFieldDescList;
using TTables = TDicInterno::TTableDescList;

// Flattens each field descriptor to FieldName|TableName|TableAlias|SourceField|ResultName, so a
// whole list compares as strings. Empty members show as empty segments.
QStringList Describe(const TFields& fields) {
  QStringList out;
  for (const auto& d : fields)
    out << QStringList{d->FieldName, d->TableName, d->TableAlias, d->SourceField, d->ResultName}.join('|');
  return out;
}

// Flattens each table descriptor to AltTableName|TableName|CorrelationName in the same way.
QStringList Describe(const TTables& tables) {
  QStringList out;
  for (const auto& d : tables) out << QStringList{d->AltTableName, d->TableName, d->CorrelationName}.join('|');
  return out;
}

// The suite database, created with schema only, holds two tables sharing ID and CODIGO, a quoted
// mixed-case table and a selectable procedure with two inputs. The fixture's lists persist across
// calls within one test, and trace captures what is logged.
class ParseSelectTest : public DataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("parseselect", R"(
create table PS_T1 (ID integer, CODIGO varchar(10), NOMBRE varchar(40));
create table PS_T2 (ID integer, CODIGO varchar(10));
create table "PsClientes" ("Codigo" varchar(10), "Nombre" varchar(40));
set term ^;
create procedure PS_P (X integer, Y integer) returns (OUT1 integer, OUT2 varchar(10)) as
begin
  OUT1 = X; OUT2 = 'y'; suspend;
end^
set term ;^
commit;
)",
                   {.contents = DatabaseContents::Schema});
  }

  // ParseSelect of sql with the dataset open when open is set.
  bool Parse(const QString& sql, bool open = true, bool withParams = true) {
    // The dataset is closed before its statement is replaced. With open false it stays closed; the
    // refusal and failure tests rely on this.
    ds.Close();
    ds.SetSelectSQL({sql});
    if (open) ds.Open();
    return ParseSelect(&ds, &fields, &tables, withParams ? &params : nullptr);
  }
  // Reads every row recorded in Z_DEPURACION, ordered by ID, as OBJETO=TEXTO, using the fixture's
  // database and transaction.
  QStringList DebugRows() {
    TIBSQL query;
    query.SetDatabase(&db);
    query.SetTransaction(&tr);
    query.SetSQL("select OBJETO, TEXTO from Z_DEPURACION order by ID");
    query.ExecQuery();
    QStringList rows;
    for (; !query.Eof(); query.Next()) rows << query.Fields(0)->AsString() + "=" + query.Fields(1)->AsString();
    return rows;
  }

  // fields receives the select list and params the procedure inputs; both use the same field
  // descriptor type.
  TFields fields, params;
  TTables tables;
  TraceFile trace;
};

struct DescribeCase {
  const char* sql;
  QStringList fields;
  QStringList tables;
  QStringList params;
};

std::ostream& operator<<(std::ostream& os, const DescribeCase& c) { return os << c.sql; }

class Describes : public ParseSelectTest, public ::testing::WithParamInterface<DescribeCase> {};

// Besides matching the expected descriptors, no field may be logged as lacking a dictionary entry.
// The dictionary's field names must also equal the dataset's field names, in order.
TEST_P(Describes, TheDatasetsStatement) {
  ASSERT_TRUE(Parse(GetParam().sql));
  EXPECT_EQ(Describe(fields), GetParam().fields);
  EXPECT_EQ(Describe(tables), GetParam().tables);
  EXPECT_EQ(Describe(params), GetParam().params);
  EXPECT_FALSE(trace.Text().contains("Falta la entrada")) << trace.Text().toStdString();
  QStringList fieldNames;
  for (const auto& d : fields) fieldNames << d->FieldName;
  QStringList datasetNames;
  ds.GetFieldNames(datasetNames);
  EXPECT_EQ(fieldNames, datasetNames);  // the dictionary names its entries as the dataset names its fields
}

// A repeated column name gets a numeric suffix, as the dataset gives it: CODIGO then CODIGO1. An
// alias sets both FieldName and ResultName. When the alias CODIGO1 is already taken, the third
// CODIGO becomes CODIGO2. A correlation name is stored upper-cased, so c becomes C. Procedure
// inputs give one descriptor each: the variable's name is the FieldName, a literal leaves it
// empty, and SourceField holds the parameter's name.
INSTANTIATE_TEST_SUITE_P(
    Statements, Describes,
    ::testing::Values(DescribeCase{"SELECT * FROM PS_T1",
                                   {"ID|PS_T1||ID|", "CODIGO|PS_T1||CODIGO|", "NOMBRE|PS_T1||NOMBRE|"},
                                   {"|PS_T1|"},
                                   {}},
                      DescribeCase{"SELECT A.CODIGO, B.CODIGO FROM PS_T1 A JOIN PS_T2 B ON A.ID = B.ID",
                                   {"CODIGO|PS_T1|A|CODIGO|", "CODIGO1|PS_T2|B|CODIGO|"},
                                   {"|PS_T1|A", "|PS_T2|B"},
                                   {}},
                      DescribeCase{"SELECT CODIGO AS C, CODIGO FROM PS_T1",
                                   {"C|PS_T1||CODIGO|C", "CODIGO|PS_T1||CODIGO|"},
                                   {"|PS_T1|"},
                                   {}},
                      DescribeCase{"SELECT CODIGO AS CODIGO1, CODIGO, CODIGO FROM PS_T1",
                                   {"CODIGO1|PS_T1||CODIGO|CODIGO1", "CODIGO|PS_T1||CODIGO|", "CODIGO2|PS_T1||CODIGO|"},
                                   {"|PS_T1|"},
                                   {}},
                      DescribeCase{"SELECT * FROM \"PsClientes\" c",
                                   {"Codigo|PsClientes|C|Codigo|", "Nombre|PsClientes|C|Nombre|"},
                                   {"|PsClientes|C"},
                                   {}},
                      DescribeCase{"SELECT * FROM PS_P(:V1, 5)",
                                   {"OUT1|PS_P||OUT1|", "OUT2|PS_P||OUT2|"},
                                   {"|PS_P|"},
                                   {"V1|PS_P||X|", "|PS_P||Y|"}}));

// With a null params list, the caller's list is left untouched (its one prior entry stays), while
// both output fields are still described.
TEST_F(ParseSelectTest, WithoutProcParamsTheParametersAreNotComputed) {
  params.push_back(std::make_unique<TVetraFieldDesc>());
  EXPECT_TRUE(Parse("SELECT * FROM PS_P(:V1, 5)", true, false));
  EXPECT_EQ(params.size(), 1u);
  EXPECT_EQ(fields.size(), 2u);
}

// A second call replaces the lists instead of adding to them.
TEST_F(ParseSelectTest, ASecondStatementReplacesTheFirst) {
  ASSERT_TRUE(Parse("SELECT * FROM PS_T1"));
  ASSERT_TRUE(Parse("SELECT CODIGO FROM PS_T2"));
  EXPECT_EQ(Describe(fields), QStringList{"CODIGO|PS_T2||CODIGO|"});
  EXPECT_EQ(Describe(tables), QStringList{"|PS_T2|"});
}

// The catalogue does not change while the program runs: a connection reads a table's columns and
// a procedure's inputs once, and again after DDL of its own.
TEST_F(ParseSelectTest, TheConnectionReadsTheCatalogueOnceAndAgainAfterItsOwnDDL) {
  Exec("create table PS_T3 (ID integer)");
  tr.Commit();
  tr.StartTransaction();
  // Counts the statements the IB layer executes during one ParseSelect. The baseline is taken
  // after Open, so the dataset's own statements are not counted.
  const auto parsear = [this](const QString& sql) {
    ds.Close();
    ds.SetSelectSQL({sql});
    ds.Open();
    const quint64 antes = IBStatementCounts().Executed;
    EXPECT_TRUE(ParseSelect(&ds, &fields, &tables, &params));
    return IBStatementCounts().Executed - antes;
  };
  // For both a table and a procedure, the first parse runs catalogue statements and the repeated
  // parse runs none.
  for (const char* sql : {"SELECT * FROM PS_T3", "SELECT * FROM PS_P(:V1, 5)"}) {
    SCOPED_TRACE(sql);
    EXPECT_GT(parsear(sql), 0u);
    EXPECT_EQ(parsear(sql), 0u);
  }
  // After DDL on this connection adds EXTRA, the next parse reads the catalogue again and
  // describes the new column.
  ds.Close();
  Exec("alter table PS_T3 add EXTRA varchar(5)");
  tr.Commit();
  tr.StartTransaction();
  EXPECT_GT(parsear("SELECT * FROM PS_T3"), 0u);
  EXPECT_EQ(Describe(fields), (QStringList{"ID|PS_T3||ID|", "EXTRA|PS_T3||EXTRA|"}));
}

// The expression column DESCR has no dictionary entry, so the trace names it together with the
// full statement. The plain column NOMBRE is not logged.
TEST_F(ParseSelectTest, AFieldWithoutEntryIsLogged) {
  ASSERT_TRUE(Parse("SELECT CODIGO || 'x' AS DESCR, NOMBRE FROM PS_T1"));
  EXPECT_TRUE(trace.Text().contains("ParseSelect: Falta la entrada correspondiente para el campo DESCR en el sql '" +
                                    GetSelectSQL(&ds) + "'"))
      << trace.Text().toStdString();
  EXPECT_FALSE(trace.Text().contains("el campo NOMBRE"));
}

struct RefusalCase {
  const char* sql;
  bool active;  // the dataset's transaction
};

class Refusals : public ParseSelectTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each list starts with a stale entry, so a refusal is shown to clear all three. No debug rows may
// be recorded. The transaction is restarted first when the case committed it, so DebugRows can
// read.
TEST_P(Refusals, LeaveTheListsEmptyAndRecordNothing) {
  fields.push_back(std::make_unique<TVetraFieldDesc>());
  tables.push_back(std::make_unique<TVetraTableDesc>());
  params.push_back(std::make_unique<TVetraFieldDesc>());
  if (!GetParam().active) tr.Commit();
  EXPECT_FALSE(Parse(GetParam().sql, false));
  EXPECT_TRUE(fields.empty() && tables.empty() && params.empty());
  if (!tr.Active()) tr.StartTransaction();
  EXPECT_EQ(DebugRows(), QStringList{});
}

// The refused cases are a leading space, a WITH clause, a leading comment, UPDATE, and a plain
// SELECT whose dataset transaction is not active. Each passes open false.
INSTANTIATE_TEST_SUITE_P(Statements, Refusals,
                         ::testing::Values(RefusalCase{" SELECT * FROM PS_T1", true},
                                           RefusalCase{"WITH C AS (SELECT * FROM PS_T1) SELECT * FROM C", true},
                                           RefusalCase{"/* x */ SELECT * FROM PS_T1", true},
                                           RefusalCase{"UPDATE PS_T1 SET ID = 1", true},
                                           RefusalCase{"SELECT * FROM PS_T1", false}));

// A statement refused for its text, here one with a leading space, leaves no ParseSelect line in
// the trace. An inactive transaction does log its message.
TEST_F(ParseSelectTest, NotAStatementIsNotLoggedAndAnInactiveTransactionIs) {
  Parse(" SELECT * FROM PS_T1", false);
  EXPECT_FALSE(trace.Text().contains("ParseSelect"));
  tr.Commit();
  Parse("SELECT * FROM PS_T1", false);
  EXPECT_TRUE(
      trace.Text().contains("ParseSelect: La transacción de aIBCustomDataset no está asignada o no está abierta"));
}

// A null fields or tables list makes ParseSelect return false without clearing the other lists and
// without logging anything.
TEST_F(ParseSelectTest, ListsAreRequired) {
  tables.push_back(std::make_unique<TVetraTableDesc>());
  ds.SetSelectSQL({"SELECT * FROM PS_T1"});
  EXPECT_FALSE(ParseSelect(&ds, nullptr, &tables, &params));
  EXPECT_EQ(tables.size(), 1u);  // nothing is cleared
  EXPECT_FALSE(ParseSelect(&ds, &fields, nullptr, &params));
  EXPECT_FALSE(trace.Text().contains("ParseSelect"));
}

// A null dataset also returns false, but the given fields list is still emptied.
TEST_F(ParseSelectTest, WithoutADatasetThereIsNoStatement) {
  fields.push_back(std::make_unique<TVetraFieldDesc>());
  EXPECT_FALSE(ParseSelect(nullptr, &fields, &tables, &params));
  EXPECT_TRUE(fields.empty());
}

// ANY makes the grammar fail. The trace gets the error, and Z_DEPURACION gets the message row
// followed by the SQL in 255-character pieces labelled by 1-based start: (1) and (256). The
// asserts keep the text between 256 and 510 characters, so exactly two pieces are expected.
TEST_F(ParseSelectTest, ASyntaxErrorIsLoggedAndRecordedWithTheStatement) {
  const QString sql =
      "SELECT CODIGO FROM PS_T1 WHERE ID = ANY (SELECT ID FROM PS_T2) AND NOMBRE <> '" + QString(300, u'x') + "'";
  EXPECT_FALSE(Parse(sql, false));
  EXPECT_TRUE(fields.empty() && tables.empty() && params.empty());
  EXPECT_TRUE(trace.Text().contains("(error  ): syntax error"));
  const QString text = GetSelectSQL(&ds);
  ASSERT_GT(text.size(), 255);
  ASSERT_LE(text.size(), 510);
  EXPECT_EQ(DebugRows().join('\n').toStdString(), QStringList({"EXCEPCION ParseSelect mensaje=syntax error",
                                                               "EXCEPCION ParseSelect sql (1)=" + text.mid(0, 255),
                                                               "EXCEPCION ParseSelect sql (256)=" + text.mid(255, 255)})
                                                      .join('\n')
                                                      .toStdString());
}

// Q.* has no matching entry in the FROM list. The statement gets past the grammar but fails while
// the tree is described: the lists end empty, and the first debug row carries that message.
TEST_F(ParseSelectTest, ATreeErrorEmptiesWhatWasDescribed) {
  EXPECT_FALSE(Parse("SELECT Q.* FROM PS_T1 A", false));
  EXPECT_TRUE(fields.empty() && tables.empty());
  EXPECT_EQ(DebugRows().value(0).toStdString(),
            "EXCEPCION ParseSelect mensaje=TQuerySpec.AddSelectedFields: selectItem of type a.* but without "
            "corresponding entry in fromList");
}

}  // namespace
}  // namespace ov::test
