// The data grid over a Firebird table: edits reach the server, a post the server refuses keeps
// the row and the typed value, and the scroll bar knows the size only once every row came.
#include "../../firebird/fbtesthelpers.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/forms.h"

#include <QScrollBar>

#include <memory>

namespace ov {
namespace {

using test::TestDatabase;

class DBGridFirebirdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = TestDatabase::Create("dbgridfirebird", {.contents = test::DatabaseContents::Nothing}).release();
    database_->Isql(
        "create table ITEMS (ID integer not null primary key, NAME varchar(20) not null unique);\n"
        "commit;\n"
        "set term ^;\n"
        "execute block as declare i integer = 1; begin while (i <= 200) do begin "
        "insert into ITEMS values (:i, 'Item ' || :i); i = i + 1; end end^\n"
        "set term ;^\n"
        "commit;\n");
  }
  static void TearDownTestSuite() {
    delete database_;
    database_ = nullptr;
  }

  void SetUp() override {
    test::SetLogin(connection_, *database_, QStringLiteral("UTF8"));
    connection_.SetConnected(true);
    transaction_.SetDefaultDatabase(&connection_);
    transaction_.StartTransaction();
    items_.SetDatabase(&connection_);
    items_.SetTransaction(&transaction_);
    items_.SetSelectSQL({QStringLiteral("select ID, NAME from ITEMS order by ID")});
    items_.SetModifySQL({QStringLiteral("update ITEMS set NAME = :NAME where ID = :OLD_ID")});
    items_.SetRefreshSQL({QStringLiteral("select ID, NAME from ITEMS where ID = :ID")});
    items_.Open();
    source_.SetDataSet(&items_);
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 320, 200);
    grid_ = new TDBGrid(form_.get(), form_.get());
    grid_->SetBounds(5, 5, 300, 180);
    grid_->SetDataSource(&source_);
    ASSERT_TRUE(testing::ShowAndActivate(form_.get()));
    grid_->setFocus();
    grid_->SetSelectedIndex(1);
  }
  void TearDown() override {
    form_.reset();
    items_.Close();
    if (transaction_.Active()) transaction_.Rollback();
  }

  static inline TestDatabase* database_ = nullptr;
  TIBDatabase connection_;
  TIBTransaction transaction_;
  TIBDataSet items_;
  TDataSource source_;
  std::unique_ptr<TForm> form_;
  TDBGrid* grid_ = nullptr;
};

TEST_F(DBGridFirebirdTest, AnEditPostsToTheServerWhenTheRowChanges) {
  testing::KeysTo(form_.get(), QStringLiteral("Añil"));
  testing::KeyTo(form_.get(), Qt::Key_Down);
  EXPECT_EQ(items_.State(), dsBrowse);
  EXPECT_EQ(items_.FieldByName("ID")->AsInteger(), 2);
  transaction_.Commit();
  transaction_.StartTransaction();
  items_.Open();
  EXPECT_EQ(items_.FieldByName("NAME")->AsString(), QStringLiteral("Añil"));
}

TEST_F(DBGridFirebirdTest, APostTheServerRefusesKeepsTheRowAndTheTypedValue) {
  items_.Next();
  testing::KeysTo(form_.get(), QStringLiteral("Item 3"));  // the next row's name: unique
  testing::KeyTo(form_.get(), Qt::Key_Down);
  ASSERT_TRUE(testing::ProcessPosted());
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].message.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive)) << reports[0].message.toStdString();
  EXPECT_EQ(items_.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(items_.State(), dsEdit);
  ASSERT_TRUE(grid_->EditorMode());
  EXPECT_EQ(EditorText(grid_->Editor()), QStringLiteral("Item 3"));
  // Esc gives the row its stored value back.
  testing::KeyTo(form_.get(), Qt::Key_Escape);
  EXPECT_EQ(items_.State(), dsBrowse);
  EXPECT_EQ(items_.FieldByName("NAME")->AsString(), QStringLiteral("Item 2"));
}

TEST_F(DBGridFirebirdTest, TheScrollBarKnowsTheSizeOnlyOnceEveryRowCame) {
  QScrollBar* bar = grid_->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(bar, nullptr);
  struct Case {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int maximum, value;
  };
  const Case cases[] = {
      {"at the top", Qt::Key_Home, Qt::ControlModifier, 2, 0},
      {"in the middle", Qt::Key_PageDown, Qt::NoModifier, 2, 1},
      {"at the end: every row fetched", Qt::Key_End, Qt::ControlModifier, 199, 199},
      {"then record numbers", Qt::Key_PageUp, Qt::NoModifier, 199, 199 - grid_->VisibleRowCount()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::KeyTo(form_.get(), c.key, c.modifiers);
    EXPECT_EQ(bar->maximum(), c.maximum);
    EXPECT_EQ(bar->value(), c.value);
  }
}

}  // namespace
}  // namespace ov
