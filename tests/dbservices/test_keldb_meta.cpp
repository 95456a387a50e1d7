// Catalogue name lists and the SELECT text, main table and primary-key fields of datasets.
#include "dbservices/keldbutils.h"

#include <gtest/gtest.h>

#include "dbservices/ibcache.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibtable.h"
#include "platform/fields.h"
#include "platform/stringlist.h"
#include "test_keldb_support.h"

namespace ov::test {
namespace {

// Each case expects the name after the FROM of the outermost SELECT, upper-cased unless it is
// quoted, in which case the quotes and case are kept. FROMs inside a WITH clause, a subquery, a
// comment or a string literal are passed over, and text that is not a select yields an empty
// string.
TEST(KelDBTableNameFromSQL, OutermostFromOfSelects) {
  const struct {
    QString sql, table;
  } cases[] = {
      {"with x as (select * from a) select * from b where c in (select d from e)", "B"},
      {"select * from (select 1 from rdb$database)", "("},
      {"select a, (select max(b) from c) from \"Mi Tabla\" t", "\"Mi Tabla\""},
      {"SELECT /* from x */ n\n  FROM\tclientes -- from y", "CLIENTES"},
      {"select 'from z' from w", "W"},
      {"update a set b = 1", ""},
      {" select * from a", ""},
      {"\nselect * from a", ""},
      {"select * from", ""},
      {"", ""},
  };
  // The SQL is streamed with a failed expectation so the output shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(GetTableNameFromSQL(c.sql), c.table) << c.sql.toStdString();
}

// Built once per suite: two tables linked by a foreign key, one table with a quoted name, an
// index, two views, two triggers and a procedure. Each test lists them from the catalogue.
class KelDBMeta : public KelDBObjectsSuite {
 protected:
  static void SetUpTestSuite() {
    // The script uses set term because the trigger and procedure bodies contain ';'. Without it,
    // isql would cut those bodies short.
    CreateDatabase("keldb_meta", R"(
create table A_TABLA (N integer not null, TXT varchar(20), constraint PK_A primary key (N));
create table B_TABLA (K integer not null, A_N integer, constraint PK_B primary key (K),
  constraint FK_B_A foreign key (A_N) references A_TABLA (N));
create table "Tabla Rara" (X integer);
create index IDX_A_TXT on A_TABLA (TXT);
create view V_B as select K from B_TABLA;
create view V_A as select N from A_TABLA;
set term ^;
create trigger TRG_A for A_TABLA before insert as begin end^
create trigger CHECK_A for A_TABLA before insert as begin end^
create procedure P_LISTA returns (X integer) as begin suspend; end^
set term ;^
commit;
)");
  }
  // Shared by every list call in a test. The tests expect each call to replace the list's contents
  // rather than add to them.
  TStringList list;
};

// The second argument picks system relations and the third picks views. (false, true) gives user
// views only; (false, false) gives user tables only, with a quoted name kept in its quotes; (true,
// false) gives system tables only.
TEST_F(KelDBMeta, TablesAndViewsBySystemFlag) {
  GetTableViewList(db, &list, false, true);
  EXPECT_GE(list.IndexOf("V_A"), 0);
  // V_A is created after V_B yet comes first, so the list is ordered by name, not by creation.
  EXPECT_LT(list.IndexOf("V_A"), list.IndexOf("V_B"));
  EXPECT_LT(list.IndexOf("A_TABLA"), 0);
  GetTableViewList(db, &list, false, false);
  EXPECT_GE(list.IndexOf("A_TABLA"), 0);
  EXPECT_GE(list.IndexOf("\"Tabla Rara\""), 0);
  EXPECT_LT(list.IndexOf("A_TABLA"), list.IndexOf("B_TABLA"));
  EXPECT_LT(list.IndexOf("V_A"), 0);
  EXPECT_LT(list.IndexOf("RDB$RELATIONS"), 0);
  GetTableViewList(db, &list, true, false);
  EXPECT_GE(list.IndexOf("RDB$RELATIONS"), 0);
  EXPECT_LT(list.IndexOf("A_TABLA"), 0);
}

// The trigger list fills the pairs list as TRIGGER=TABLE, drops its old "viejo=X" entry and leaves
// it sorted. CHECK_A is left out while TRG_A is kept. Procedures also include Z_REG_GET_VALOR,
// which this suite's script does not create. The index named by the PK_A constraint is not listed
// as an index. Constraints come as TABLE:NAME, ordered by table.
TEST_F(KelDBMeta, TriggersProceduresIndexesAndConstraints) {
  TStringList pairs;
  pairs.Add("viejo=X");
  GetTriggerList(db, &list, &pairs);
  EXPECT_GE(list.IndexOf("TRG_A"), 0);
  EXPECT_LT(list.IndexOf("CHECK_A"), 0);
  EXPECT_GE(pairs.IndexOf("TRG_A=A_TABLA"), 0);
  EXPECT_LT(pairs.IndexOf("viejo=X"), 0);
  EXPECT_TRUE(pairs.Sorted());

  GetProcedureList(db, &list);
  EXPECT_GE(list.IndexOf("P_LISTA"), 0);
  EXPECT_GE(list.IndexOf("Z_REG_GET_VALOR"), 0);

  GetIndexList(db, &list);
  EXPECT_GE(list.IndexOf("IDX_A_TXT"), 0);
  EXPECT_LT(list.IndexOf("PK_A"), 0);

  GetConstraintList(db, &list);
  EXPECT_GE(list.IndexOf("A_TABLA:PK_A"), 0);
  EXPECT_GE(list.IndexOf("B_TABLA:FK_B_A"), 0);
  EXPECT_LT(list.IndexOf("A_TABLA:PK_A"), list.IndexOf("B_TABLA:FK_B_A"));
}

// A list call leaves the default transaction in the state it found it, inactive or active. With no
// default transaction it uses one of its own and frees it, so the database's transaction count is
// unchanged.
TEST_F(KelDBMeta, ListsLeaveTheDefaultTransactionAsTheyFoundIt) {
  GetProcedureList(db, &list);
  EXPECT_FALSE(tr->Active());
  tr->StartTransaction();
  GetProcedureList(db, &list);
  EXPECT_TRUE(tr->Active());
  tr->Commit();

  db->SetDefaultTransaction(nullptr);
  const int transactions = db->TransactionCount();
  GetIndexList(db, &list);  // with a transaction of its own, freed again
  EXPECT_EQ(db->TransactionCount(), transactions);
  EXPECT_GE(list.IndexOf("IDX_A_TXT"), 0);

  // The unary plus turns each captureless lambda into a plain function pointer, so the braced list
  // has a single element type to loop over.
  for (auto call : {+[](TIBDatabase*d, TStringList*l) { GetIndexList(d, l); },
                    +[](TIBDatabase*d, TStringList*l) { GetConstraintList(d, l); },
                    +[](TIBDatabase*d, TStringList*l) { GetTriggerList(d, l, nullptr); }}) {
    // A null database or a null list must raise WRONG_PARAMETER for each of the three calls.
    EXPECT_EQ(ErrorOf([&] { call(nullptr, &list); }), "WRONG_PARAMETER");
    EXPECT_EQ(ErrorOf([&] { call(db, nullptr); }), "WRONG_PARAMETER");
  }
}

TEST_F(KelDBMeta, SelectTextAndTableOfDatasets) {
  TIBQuery query;
  query.SetSQL({"select N, TXT", "from A_TABLA"});
  // Each line of the SQL is followed by '\n', the last one included.
  EXPECT_EQ(GetSelectSQL(&query), "select N, TXT\nfrom A_TABLA\n");
  EXPECT_EQ(GetTableName(&query), "A_TABLA");

  TIBDataSet dataSet;
  dataSet.SetSelectSQL({"select * from B_TABLA"});
  EXPECT_EQ(GetTableName(&dataSet), "B_TABLA");

  TIBTable table;
  table.SetTableName("V_A");
  // For a table component the name comes from its table name, not from any SQL.
  EXPECT_EQ(GetTableName(&table), "V_A");

  TIBQuery empty;
  EXPECT_EQ(GetSelectSQL(&empty), "");
  EXPECT_EQ(GetTableName(&empty), "");

  TDicInterno dictionary;
  auto selected = std::make_unique<TVetraTableDesc>();
  selected->TableName = "DIC_TABLA";
  dictionary.SelectedTables().push_back(std::move(selected));
  query.SetDictionary(&dictionary);
  // A dictionary with a selected table takes precedence over the table named in the query's SQL.
  EXPECT_EQ(GetTableName(&query), "DIC_TABLA");
  // Cleared here because the dictionary is declared after the query and is destroyed first.
  query.SetDictionary(nullptr);
}

TEST_F(KelDBMeta, PrimaryKeyFieldsFromTheCatalogue) {
  TIBQuery query;
  query.SetDatabase(db);
  query.SetTransaction(tr);
  query.SetSQL({"select N, TXT from A_TABLA"});
  tr->StartTransaction();
  query.Open();
  // With the query open on A_TABLA, the catalogue marks N, the column in PK_A, as a key and TXT as
  // not one.
  EXPECT_TRUE(IsPKField(query.FieldByName("N")));
  EXPECT_FALSE(IsPKField(query.FieldByName("TXT")));
  EXPECT_TRUE(tr->Active());  // the dataset's transaction stays as it was
  query.Close();
  tr->Commit();

  // Without a table name the catalogue is not asked: this query has no transaction at all.
  TIBQuery loose;
  // An update statement gives no table name, so IsPKField returns false before any transaction is
  // needed.
  loose.SetSQL({"update A_TABLA set N = 1"});
  TIntegerField field(&loose);
  field.SetFieldName("N");
  field.SetDataSet(&loose);
  EXPECT_FALSE(IsPKField(&field));

  // With a table name but no transaction: an error, not a crash.
  TIBQuery unbound;
  unbound.SetSQL({"select N from A_TABLA"});
  TIntegerField key(&unbound);
  key.SetFieldName("N");
  key.SetDataSet(&unbound);
  // The select names A_TABLA, so the catalogue is asked, and the missing transaction surfaces as
  // this error.
  EXPECT_EQ(ErrorOf([&] { IsPKField(&key); }), "Transaction not assigned");
}

}  // namespace
}  // namespace ov::test
