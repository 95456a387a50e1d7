// Firebird 3 statements the console and the forms meet: BOOLEAN columns and parameters,
// parameters of no type (":P IS NULL") and selects FOR UPDATE.
#include <gtest/gtest.h>

#include "firebird/ibcustomdataset.h"
#include "firebird/ibsql.h"
#include "platform/fields.h"
#include "test_ibsql_fixture.h"

namespace ov {
namespace {

// The suite builds its database once, with rows 1, 2 and 3 holding true, false and null in the
// BOOLEAN column ACTIVE.
class IBSQLTypesTest : public test::IBDataSetFixture {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibsqltypes", R"(
create table FLAGS (ID integer not null primary key, ACTIVE boolean);
insert into FLAGS values (1, true);
insert into FLAGS values (2, false);
insert into FLAGS values (3, null);
commit;
)");
  }
  void SetUp() override {
    test::IBDataSetFixture::SetUp();
    // Tests insert rows from ID 4 up and change ACTIVE, so each test first drops those rows and
    // rewrites the three values. decode maps ID 3 to null. The commit makes every test start from
    // the same rows.
    Execute("delete from FLAGS where ID > 3");
    Execute("update FLAGS set ACTIVE = decode(ID, 1, true, 2, false, null)");
    CommitAndRestart();
  }
  // The caller sets any modify or refresh statements on the returned dataset before it opens it.
  TIBDataSet* DataSet(const QString& select) {
    auto* ds = Attached<TIBDataSet>();
    ds->SetSelectSQL({select});
    return ds;
  }
};

TEST_F(IBSQLTypesTest, BooleanColumnsRead) {
  TIBSQL* q = Statement("select ACTIVE from FLAGS order by ID");
  q->ExecQuery();
  struct Row {
    bool null, value;
    QVariant variant;
    QString text;
  } rows[] = {{false, true, true, "True"}, {false, false, false, "False"}, {true, false, QVariant(), ""}};
  for (const Row& row : rows) {
    ASSERT_FALSE(q->Eof());
    TIBSQLVAR* v = q->Fields(0);
    EXPECT_EQ(v->IsNull(), row.null);
    EXPECT_EQ(v->AsBoolean(), row.value);
    EXPECT_EQ(v->AsVariant(), row.variant);
    EXPECT_EQ(v->AsString(), row.text);
    q->Next();
  }
}

TEST_F(IBSQLTypesTest, BooleanParametersWrite) {
  TIBSQL* insert = Statement("insert into FLAGS (ID, ACTIVE) values (:ID, :ACTIVE)");
  insert->ParamByName("ID")->SetAsLong(4);
  insert->ParamByName("ACTIVE")->SetAsBoolean(true);
  insert->ExecQuery();
  insert->ParamByName("ID")->SetAsLong(5);
  insert->ParamByName("ACTIVE")->SetAsVariant(false);
  insert->ExecQuery();
  // The server's concatenation writes booleans as TRUE and FALSE, unlike AsString.
  EXPECT_EQ(
      Value("select list(T) from (select ID || ':' || ACTIVE as T from FLAGS where ID > 3 order by ID)")->AsString(),
      "4:TRUE,5:FALSE");
  TIBSQL* count = Statement("select count(*) from FLAGS where ACTIVE = :A");
  count->ParamByName("A")->SetAsBoolean(false);
  count->ExecQuery();
  // Two rows match: ID 2 and the new ID 5. The null row 3 fails the equality.
  EXPECT_EQ(count->Fields(0)->AsLong(), 2);
}

TEST_F(IBSQLTypesTest, ParametersOfNoTypeTakeNullAndValues) {
  // :P appears only in "is null", so the server can infer no type for it. It must still accept
  // both a null and an integer.
  TIBSQL* q = Statement("select count(*) from FLAGS where :P is null or ID = 1");
  q->ParamByName("P")->SetIsNull(true);
  q->ExecQuery();
  // With P null, the condition holds for all three rows.
  EXPECT_EQ(q->Fields(0)->AsLong(), 3);
  q->Close();
  q->ParamByName("P")->SetAsLong(7);
  q->ExecQuery();
  // With P set to 7, only "ID = 1" can hold, which gives one row.
  EXPECT_EQ(q->Fields(0)->AsLong(), 1);
}

TEST_F(IBSQLTypesTest, DataSetReadsAndWritesBooleanFields) {
  TIBDataSet* ds = DataSet("select ID, ACTIVE from FLAGS order by ID");
  // The update finds its row through the old value of ID, so it keeps working even if ID is
  // edited.
  ds->SetModifySQL({"update FLAGS set ACTIVE = :ACTIVE where ID = :OLD_ID"});
  ds->SetRefreshSQL({"select ID, ACTIVE from FLAGS where ID = :ID"});
  ds->Open();
  TField* active = ds->FieldByName("ACTIVE");
  EXPECT_EQ(active->DataType(), ftBoolean);
  EXPECT_TRUE(active->AsBoolean());
  ds->Edit();
  active->SetAsBoolean(false);
  ds->Post();
  // The field still reads false after Post.
  EXPECT_FALSE(active->AsBoolean());
  ds->Next();
  ds->Edit();
  active->SetAsBoolean(true);
  ds->Post();
  ds->Next();
  EXPECT_TRUE(active->IsNull());
  // coalesce is needed because concatenating a null gives null. Row 3 was passed over by Next and
  // stays null.
  EXPECT_EQ(Value("select list(T) from (select ID || ':' || coalesce(ACTIVE, 'null') as T from FLAGS order by ID)")
                ->AsString(),
            "1:FALSE,2:TRUE,3:null");
}

TEST_F(IBSQLTypesTest, SelectForUpdateOpensWithItsRows) {
  TIBDataSet* ds = DataSet("select ID from FLAGS order by ID for update");
  ds->Open();
  EXPECT_EQ(Ids(ds), (QList<int>{1, 2, 3}));
}

}  // namespace
}  // namespace ov
