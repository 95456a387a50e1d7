// The parse tree: selected fields, tables and procedure parameters, over an in-memory catalogue.
#include "test_parser_support.h"

#include "platform/exceptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace ov::test {
namespace {

// "TableName|TableAlias|SourceField|ResultName|FieldName" of every entry.
QStringList Describe(TSelectExpr* root, int (TSelectExpr::*count)(), const TVetraFieldDesc* (TSelectExpr::*get)(int)) {
  // Each entry becomes its five descriptor fields joined with '|'; empty ones show as adjacent
  // bars, e.g. "T1|A|ID||" is table T1, alias A, source field ID, with no result name and no field
  // name.
  QStringList out;
  // count and get are member pointers, so one loop serves both the selected fields and the
  // procedure parameters.
  for (int i = 0; i < (root->*count)(); ++i) {
    const TVetraFieldDesc* d = (root->*get)(i);
    out << QStringList{d->TableName, d->TableAlias, d->SourceField, d->ResultName, d->FieldName}.join('|');
  }
  return out;
}

QStringList Fields(TSelectExpr* root) {
  return Describe(root, &TSelectExpr::SelectedFieldCount, &TSelectExpr::GetSelectedField);
}
QStringList Params(TSelectExpr* root) {
  return Describe(root, &TSelectExpr::ProcParamCount, &TSelectExpr::GetProcParam);
}
// Each table is described as "TableName|CorrelationName", with an empty alias left blank.
QStringList Tables(TSelectExpr* root) {
  QStringList out;
  for (int i = 0; i < root->SelectedTableCount(); ++i)
    out << root->GetSelectedTable(i)->TableName + "|" + root->GetSelectedTable(i)->CorrelationName;
  return out;
}

// A parser over a small catalogue.
struct CataloguedParser {
  // Both "Clientes" and "CLIENTES" exist with different columns, so the quoted-name case shows
  // that a quoted name is looked up exactly as written and never reaches the WRONG column.
  CataloguedParser() {
    MemoryCatalog& c = harness.Catalog();
    c.fields["T1"] = {"ID", "A1", "CODIGO"};
    c.fields["T2"] = {"ID", "X", "CODIGO"};
    c.fields["T"] = {"A", "B"};
    c.fields["P"] = {"OUT1", "OUT2"};
    c.inputs["P"] = {"X", "Y"};
    c.fields["Clientes"] = {"Codigo", "Nombre"};
    c.fields["CLIENTES"] = {"WRONG"};
  }
  // The harness is a member, so it is built before the constructor body fills its catalogue, and
  // TreeTest sees a filled catalogue before any test body runs.
  ParserHarness harness;
};

class TreeTest : public ::testing::Test, public CataloguedParser {
 protected:
  TSelectExpr* Parse(const char* sql) { return harness.Parse(sql); }
};

struct TreeCase {
  const char* sql;
  QStringList fields;
  QStringList tables;
};

// Prints the statement so that a failing parameter names its SQL.
std::ostream& operator<<(std::ostream& os, const TreeCase& c) { return os << c.sql; }

class TreeCases : public TreeTest, public ::testing::WithParamInterface<TreeCase> {};

// Each case compares the full field and table descriptions, so a wrong table, alias or name in any
// one entry fails the case.
TEST_P(TreeCases, DescribeFieldsAndTables) {
  TSelectExpr* root = Parse(GetParam().sql);
  EXPECT_EQ(Fields(root), GetParam().fields);
  EXPECT_EQ(Tables(root), GetParam().tables);
}

// In these cases an unqualified column goes to the FROM entry that has it, the first one when
// several do ("X, ID FROM T1, T2" gives T2 then T1). An unknown name or alias gets no table.
// Expressions, literals, variables and subqueries give all-empty entries. A derived table has no
// table name, keeps the inner source names, and is renamed by its column list. Only the first
// UNION branch counts. A quoted "Clientes" keeps its case, while the alias c becomes C.
INSTANTIATE_TEST_SUITE_P(
    Select, TreeCases,
    ::testing::Values(
        TreeCase{"SELECT * FROM T1", {"T1||ID||", "T1||A1||", "T1||CODIGO||"}, {"T1|"}},
        TreeCase{"SELECT A.*, B.X FROM T1 A JOIN T2 B ON A.ID = B.ID",
                 {"T1|A|ID||", "T1|A|A1||", "T1|A|CODIGO||", "T2|B|X||"},
                 {"T1|A", "T2|B"}},
        TreeCase{"SELECT T1.* FROM T1 Z", {"T1|Z|ID||", "T1|Z|A1||", "T1|Z|CODIGO||"}, {"T1|Z"}},
        TreeCase{"SELECT X, ID FROM T1, T2", {"T2||X||", "T1||ID||"}, {"T1|", "T2|"}},
        TreeCase{"SELECT NADA FROM T1, T2", {"||NADA||"}, {"T1|", "T2|"}},
        TreeCase{"SELECT Z AS R, -Z, (Z) FROM T1 A", {"T1|A|Z|R|", "T1|A|Z||", "T1|A|Z||"}, {"T1|A"}},
        TreeCase{"SELECT Q.Z FROM T1 A", {"||Z||"}, {"T1|A"}},
        TreeCase{"SELECT UPPER(NOMBRE) AS N, 1, :V, Z + 0, (SELECT A FROM T) FROM T",
                 {"||||", "||||", "||||", "||||", "||||"},
                 {"T|"}},
        TreeCase{"SELECT * FROM (SELECT A AS X, B FROM T) D", {"|D|A||", "|D|B||"}, {"|D"}},
        TreeCase{"SELECT * FROM (SELECT A, B FROM T) D (P, Q)", {"|D|P||", "|D|Q||"}, {"|D"}},
        TreeCase{"SELECT * FROM (WITH C AS (SELECT A, B FROM T) SELECT * FROM C) D", {"|D|A||", "|D|B||"}, {"|D"}},
        TreeCase{"WITH C AS (SELECT A, B FROM T) SELECT * FROM C", {"C||A||", "C||B||"}, {"C|"}},
        TreeCase{"WITH C (P, Q) AS (SELECT A, B FROM T) SELECT C.*, E.P FROM C, C E",
                 {"C||P||", "C||Q||", "C|E|P||"},
                 {"C|", "C|E"}},
        TreeCase{"WITH C AS (SELECT A FROM T) SELECT B FROM T, C", {"T||B||"}, {"T|", "C|"}},
        TreeCase{"SELECT * FROM P(:V1, 5)", {"P||OUT1||", "P||OUT2||"}, {"P|"}},
        TreeCase{"SELECT * FROM \"Clientes\" c", {"Clientes|C|Codigo||", "Clientes|C|Nombre||"}, {"Clientes|C"}},
        TreeCase{"SELECT * FROM NINGUNA", {}, {"NINGUNA|"}},
        TreeCase{"SELECT A FROM T UNION SELECT X FROM T2", {"T||A||"}, {"T|"}},
        TreeCase{"SELECT * FROM T1 A JOIN (T2 B CROSS JOIN T C) ON 1 = 1, (SELECT 1 FROM T) D",
                 {"T1|A|ID||", "T1|A|A1||", "T1|A|CODIGO||", "T2|B|ID||", "T2|B|X||", "T2|B|CODIGO||", "T|C|A||",
                  "T|C|B||", "|D|||"},
                 {"T1|A", "T2|B", "T|C", "|D"}}));

// The lexer shares one value per distinct name between statements and empties its table when
// it holds many: names must come out right while the table grows within a statement and after
// it was emptied.
TEST_F(TreeTest, ManyDistinctNamesKeepTheirValues) {
  // 12000 distinct names, each on its own line so that no line grows long.
  QByteArray many = "SELECT C0";
  for (int i = 1; i < 12000; ++i) many += ",\nC" + QByteArray::number(i);  // lines stay short
  many += " FROM T";
  // The second round parses the same names again after the lexer's shared table was emptied along
  // the way.
  for (int round = 0; round < 2; ++round) {
    const QStringList fields = Fields(Parse(many));
    ASSERT_EQ(fields.size(), 12000);
    EXPECT_EQ(fields.first(), "T||C0||");
    // A middle entry, to check names between the first and the last as well.
    EXPECT_EQ(fields[6789], "T||C6789||");
    EXPECT_EQ(fields.last(), "T||C11999||");
    // C5 comes back as an alias in a short statement, so a value shared with the big statement
    // must still carry its own text.
    EXPECT_EQ(Fields(Parse("SELECT A AS C5, B FROM T")), (QStringList{"T||A|C5|", "T||B||"}));
  }
}

// With one FROM entry, Z is given to it without any catalogue read (reads stays 0), even though T1
// has no Z column.
TEST_F(TreeTest, SingleFromEntryReadsNoCatalogue) {
  EXPECT_EQ(Fields(Parse("SELECT Z FROM T1 A")), QStringList{"T1|A|Z||"});
  EXPECT_EQ(harness.Catalog().reads, 0);
}

// The lists are kept after the first computation: changing the catalogue afterwards leaves 3
// fields, and indexes out of range answer nullptr.
TEST_F(TreeTest, ListsAreComputedOnce) {
  TSelectExpr* root = Parse("SELECT * FROM T1");
  root->SelectedFieldCount();
  harness.Catalog().fields["T1"] = {"OTHER"};
  EXPECT_EQ(root->SelectedFieldCount(), 3);
  // Index 3 is one past the last of the three fields of T1.
  EXPECT_EQ(root->GetSelectedField(3), nullptr);
  EXPECT_EQ(root->GetSelectedField(-1), nullptr);
  EXPECT_EQ(root->GetSelectedTable(1), nullptr);
  // T1 is no procedure, so there is no parameter 0.
  EXPECT_EQ(root->GetProcParam(0), nullptr);
}

// Arguments pair with the procedure inputs by position, and FieldName carries the variable's name;
// a literal argument leaves it empty and a quoted variable keeps its case.
TEST_F(TreeTest, ProcedureParametersTakeTheVariablesByPosition) {
  EXPECT_EQ(Params(Parse("SELECT * FROM P(:V1, 5)")), (QStringList{"P||X||V1", "P||Y||"}));
  EXPECT_EQ(Params(Parse("SELECT * FROM T1, P(1, :\"v\") Q")), (QStringList{"P|Q|X||", "P|Q|Y||v"}));
  // The third argument has no input to pair with and is dropped.
  EXPECT_EQ(Params(Parse("SELECT * FROM P(:A, :B, :C)")), (QStringList{"P||X||A", "P||Y||B"}));
  EXPECT_EQ(Params(Parse("SELECT * FROM P")), QStringList{});  // no argument list
}

// An alias star needs a FROM entry of that alias; Q matches none, so computing the fields raises
// the TQuerySpec message below.
TEST_F(TreeTest, AliasStarWithoutFromEntryIsRefused) {
  try {
    Fields(Parse("SELECT Q.* FROM T1 A"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "TQuerySpec.AddSelectedFields: selectItem of type a.* but without corresponding entry in "
              "fromList");
  }
}

// Trees the grammar never builds, made by hand to reach the class checks.
struct HandTree : CataloguedParser {
  // Every node is made through the parser's owner list, the same list whose count
  // RaiseTheirMessage checks.
  TParserOwnerList& owner() { return harness.Parser().Owner(); }
  TParserVar* Var(const char* name) { return owner().New<TParserVar>(name); }
  TParserObjectList* List(std::initializer_list<TParserBaseObject*> items) {
    auto* list = owner().New<TParserObjectList>();
    for (auto* item : items) list->Add(item);
    return list;
  }
  // The arguments after the user data are select, table name, correlation name, column list and
  // parameter list, as the TableName to TableParams error cases show.
  TTablePrimary* Table(const char* name, TParserBaseObject* select = nullptr, TParserBaseObject* columns = nullptr) {
    return owner().New<TTablePrimary>(harness.Parser().UserData(), select, name ? Var(name) : nullptr, nullptr, columns,
                                      nullptr);
  }
  // Wraps a query spec of the given select and from lists in a select expression, with an optional
  // with list.
  TSelectExpr* Select(TParserBaseObject* selectList, TParserBaseObject* fromList, TParserBaseObject* with = nullptr) {
    return owner().New<TSelectExpr>(with, owner().New<TQuerySpec>(selectList, fromList));
  }
  // A plain column reference: no table alias and no result alias.
  TSelectItem* Column(const char* name) {
    return owner().New<TSelectItem>(owner().New<TColumnName>(nullptr, Var(name)), nullptr);
  }
};

struct ErrorCase {
  const char* name;
  std::function<void(HandTree&)> run;
  const char* message;
};

std::ostream& operator<<(std::ostream& os, const ErrorCase& c) { return os << c.name; }

class TreeErrorCases : public ::testing::TestWithParam<ErrorCase> {};

// Each case must raise its exact message; reaching FAIL means its body ran without an exception.
TEST_P(TreeErrorCases, RaiseTheirMessage) {
  HandTree tree;
  // The owner count is taken before the body runs, to compare with the count after the throw.
  const int before = tree.harness.Parser().Owner().Count();
  try {
    GetParam().run(tree);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), GetParam().message);
  }
  // After the exception the owner list holds no fewer objects than before the case started.
  EXPECT_GE(tree.harness.Parser().Owner().Count(), before);
}

using H = HandTree;
// The body is pasted into a captureless lambda over H& h; commas inside parentheses stay within
// one macro argument, and statements can be chained with ';' as in TableCatalog.
#define CASE(name, body, message)     \
  ErrorCase {                         \
    name, [](H& h) { body; }, message \
  }

// Each case passes a node of the wrong class or a missing required part to a constructor, or
// builds a tree the grammar never yields and forces a count to compute it. Item indexes in the
// messages start at 0: in TablesOfOtherClass the list {Table, Var} reports item 1, and in
// WithColumnOfOtherClass the second with item's second column is item 1 of item 1.
INSTANTIATE_TEST_SUITE_P(
    Hand, TreeErrorCases,
    ::testing::Values(
        CASE("SelectExprWith", h.owner().New<TSelectExpr>(h.Var("X"), nullptr),
             "TSelectExpr.Create: aWithList wrong type"),
        CASE("SelectExprSpec", h.owner().New<TSelectExpr>(nullptr, h.List({})),
             "TSelectExpr.Create: aQuerySpec wrong type"),
        CASE("WithAlias", h.owner().New<TWithItem>(h.List({}), nullptr, nullptr),
             "TWithItem.Create: aAliasName is of wrong type"),
        CASE("WithColumns", h.owner().New<TWithItem>(nullptr, h.Var("X"), nullptr),
             "TWithItem.Create: aDerivedColumnList is of wrong type"),
        CASE("WithSelect", h.owner().New<TWithItem>(nullptr, nullptr, h.Var("X")),
             "TWithItem.Create: aSelectExpr is of wrong type"),
        CASE("SpecSelect", h.owner().New<TQuerySpec>(h.Var("X"), nullptr),
             "TQuerySpec.Create: aSelectList is of wrong type"),
        CASE("SpecFrom", h.owner().New<TQuerySpec>(nullptr, h.Var("X")),
             "TQuerySpec.Create: aFromList is of wrong type"),
        CASE("ItemAlias", h.owner().New<TSelectItem>(nullptr, h.List({})),
             "TSelectItem.Create: aAliasName is of wrong type"),
        CASE("ColumnAlias", h.owner().New<TColumnName>(h.List({}), nullptr),
             "TColumnName.Create: aAliasTableName is of wrong type"),
        CASE("ColumnName", h.owner().New<TColumnName>(nullptr, h.List({})),
             "TColumnName.Create: aColumnName is of wrong type"),
        CASE("Variable", h.owner().New<TVariable>(h.List({})), "TVariable.Create: aVariableName is of wrong type"),
        CASE("TableUserData", h.owner().New<TTablePrimary>(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
             "TTablePrimary.Create: aIBDBObject is not assigned or is of wrong type"),
        CASE("TableCatalog", TSelectParserUserData none(nullptr);
             h.owner().New<TTablePrimary>(&none, nullptr, nullptr, nullptr, nullptr, nullptr),
             "TParserIBDBObject.Create: aIBDBObject is not assigned"),
        CASE("TableSelect", h.Table(nullptr, h.Var("X")), "TTablePrimary.Create: aSelectExpr is of wrong type"),
        CASE("TableName",
             h.owner().New<TTablePrimary>(h.harness.Parser().UserData(), nullptr, h.List({}), nullptr, nullptr,
                                          nullptr),
             "TTablePrimary.Create: aTableName is of wrong type"),
        CASE("TableCorrelation",
             h.owner().New<TTablePrimary>(h.harness.Parser().UserData(), nullptr, nullptr, h.List({}), nullptr,
                                          nullptr),
             "TTablePrimary.Create: aCorrelationName is of wrong type"),
        CASE("TableColumns", h.Table("T", nullptr, h.Var("X")), "TTablePrimary.Create: aColumnList is of wrong type"),
        CASE("TableParams",
             h.owner().New<TTablePrimary>(h.harness.Parser().UserData(), nullptr, nullptr, nullptr, nullptr,
                                          h.Var("X")),
             "TTablePrimary.Create: aProcParamList is of wrong type"),
        CASE("TablesOfOtherClass", h.Select(nullptr, h.List({h.Table("T"), h.Var("X")}))->SelectedTableCount(),
             "TSelectExpr.ComputeSelectedTables: fromList item 1 is of type TParserVar"),
        CASE("ParamsOfOtherClass", h.Select(nullptr, h.List({h.Var("X")}))->ProcParamCount(),
             "TSelectExpr.ComputeProcParams: fromList item 0 is of type TParserVar"),
        CASE("NilSelectItem", h.Select(h.List({h.Column("A"), nullptr}), h.List({h.Table("T")}))->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: item 1 of selectList is not assigned"),
        CASE("SelectItemOfOtherClass", h.Select(h.List({h.Var("A")}), h.List({h.Table("T")}))->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: selectList item is of type TParserVar"),
        CASE("StarWithoutAlias",
             h.Select(h.List({h.owner().New<TSelectItem>(h.owner().New<TColumnName>(nullptr, nullptr), nullptr)}),
                      h.List({h.Table("T")}))
                 ->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: selectItem of type a.* but without aliasTableName given"),
        CASE("StarOverOtherClass",
             h.Select(h.List({h.owner().New<TSelectItem>(h.owner().New<TColumnName>(h.Var("Q"), nullptr), nullptr)}),
                      h.List({h.Var("X")}))
                 ->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: fromList item is of type TParserVar"),
        CASE("StarWithoutFrom", h.Select(nullptr, nullptr)->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: fromList is empty"),
        CASE("StarOverNilEntry", h.Select(nullptr, h.List({nullptr}))->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: fromList item is empty"),
        CASE("StarOverEntryOfOtherClass", h.Select(nullptr, h.List({h.Var("X")}))->SelectedFieldCount(),
             "TQuerySpec.AddSelectedFields: fromList item is of type TParserVar"),
        CASE("ColumnWithoutFrom", h.Select(h.List({h.Column("A")}), nullptr)->SelectedFieldCount(),
             "TQuerySpec.GetTableForField: fromList is empty"),
        CASE("ColumnOverEntryOfOtherClass",
             h.Select(h.List({h.Column("ZZ")}), h.List({h.Table("T"), h.Var("X")}))->SelectedFieldCount(),
             "TQuerySpec.GetTableForField: fromList item 1 is of type TParserVar"),
        CASE("DerivedColumnNil",
             h.Select(nullptr, h.List({h.Table(nullptr, h.Select(nullptr, h.List({})), h.List({nullptr}))}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of columnList is empty"),
        CASE("DerivedColumnOfOtherClass",
             h.Select(nullptr, h.List({h.Table(nullptr, h.Select(nullptr, h.List({})), h.List({h.Var("X")}))}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of columnList is of type TParserVar"),
        CASE("DerivedColumnWithoutName",
             h.Select(nullptr, h.List({h.Table(nullptr, h.Select(nullptr, h.List({})),
                                               h.List({h.owner().New<TSelectItem>(nullptr, nullptr)}))}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of columnList has empty valueName"),
        CASE("NeitherTableNorSelect", h.Select(nullptr, h.List({h.Table(nullptr)}))->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: tableName AND selectExpr are empty"),
        CASE("WithEntryOfOtherClass",
             h.Select(nullptr, h.List({h.Table("C")}), h.List({h.Var("X")}))->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of withList is of type TParserVar"),
        CASE("WithColumnNil",
             h.Select(nullptr, h.List({h.Table("C")}),
                      h.List({h.owner().New<TWithItem>(h.Var("C"), h.List({nullptr}), nullptr)}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of columnList of withList item 0 is empty"),
        CASE("WithColumnOfOtherClass",
             h.Select(nullptr, h.List({h.Table("C")}),
                      h.List({h.owner().New<TWithItem>(h.Var("B"), nullptr, nullptr),
                              h.owner().New<TWithItem>(h.Var("C"), h.List({h.Column("A"), h.Var("X")}), nullptr)}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 1 of derivedColumnList of withList item 1 is of type TParserVar"),
        CASE("WithWithoutSelect",
             h.Select(nullptr, h.List({h.Table("C")}), h.List({h.owner().New<TWithItem>(h.Var("C"), nullptr, nullptr)}))
                 ->SelectedFieldCount(),
             "TTablePrimary.GetFullSelectFields: item 0 of withList has no selectExpr assigned")));

#undef CASE

}  // namespace
}  // namespace ov::test
