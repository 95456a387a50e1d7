// The data grid over a Firebird table: edits reach the server, a post the server refuses keeps
// the row and the typed value, and the scroll bar knows the size only once every row came.
#include "../../firebird/fbtesthelpers.h"
#include "../gui/scripteddialogs.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/dbgui/dbgridextras.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"

#include <QScrollBar>

#include <memory>
#include <vector>

namespace ov {
namespace {

using test::TestDatabase;

// The database is created once for the whole suite with 200 rows. Every test gets its own
// connection, transaction, dataset and form. Rollback in TearDown discards only uncommitted work;
// what a test commits stays in the shared database.
class DBGridFirebirdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // release() hands the database to the static pointer, which TearDownTestSuite deletes.
    database_ = TestDatabase::Create("dbgridfirebird", {.contents = test::DatabaseContents::Nothing}).release();
    // The set term lines change the terminator, so the semicolons inside the execute block do not
    // end the statement. The block inserts IDs 1 to 200 named "Item 1" to "Item 200". The unique
    // NAME constraint is what the refused post runs into.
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

  // The connection and transaction come before the dataset's SQL and Open. Selected index 1 is
  // NAME, so typing starts in the first row's name cell.
  void SetUp() override {
    test::SetLogin(connection_, *database_, QStringLiteral("UTF8"));
    connection_.SetConnected(true);
    transaction_.SetDefaultDatabase(&connection_);
    transaction_.StartTransaction();
    items_.SetDatabase(&connection_);
    items_.SetTransaction(&transaction_);
    items_.SetSelectSQL({QStringLiteral("select ID, NAME from ITEMS order by ID")});
    // OLD_ID is the key's value from before the edit, so the update finds the row even if ID were
    // edited.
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
  // The form, and the grid with it, goes first, so the grid is destroyed before the dataset it
  // shows is closed.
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

// "Añil" goes into row 1's NAME, and Down posts it. Committing and reopening in a new transaction
// reads the row back from the server.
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

// Next moves to ID 2, and "Item 3" repeats ID 3's unique name, so the post on Down fails. Posted
// events are processed first, so the single report is there to take. The row, the dsEdit state and
// the editor's text all remain.
TEST_F(DBGridFirebirdTest, APostTheServerRefusesKeepsTheRowAndTheTypedValue) {
  items_.Next();
  testing::KeysTo(form_.get(), QStringLiteral("Item 3"));  // the next row's name: unique
  testing::KeyTo(form_.get(), Qt::Key_Down);
  ASSERT_TRUE(testing::ProcessPosted());
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].message.contains(QStringLiteral("UNIQUE"), Qt::CaseInsensitive))
      << reports[0].message.toStdString();
  EXPECT_EQ(items_.FieldByName("ID")->AsInteger(), 2);
  EXPECT_EQ(items_.State(), dsEdit);
  ASSERT_TRUE(grid_->EditorMode());
  EXPECT_EQ(EditorText(grid_->Editor()), QStringLiteral("Item 3"));
  // Esc gives the row its stored value back.
  testing::KeyTo(form_.get(), Qt::Key_Escape);
  EXPECT_EQ(items_.State(), dsBrowse);
  EXPECT_EQ(items_.FieldByName("NAME")->AsString(), QStringLiteral("Item 2"));
}

// Left at the start of the typed text takes the value to the field and moves to the previous
// column; the row change posts it.
TEST_F(DBGridFirebirdTest, LeftAtTheStartOfTheTextLeavesTheCellWithTheValue) {
  // After typing, the caret sits at the end of "Añil", so the first Left only moves the caret.
  // Home then Left leaves the cell and writes the field while still in dsEdit, and Down posts.
  testing::KeysTo(form_.get(), QStringLiteral("Añil"));
  testing::KeyTo(form_.get(), Qt::Key_Left);
  EXPECT_EQ(grid_->SelectedIndex(), 1);  // the caret moved
  testing::KeyTo(form_.get(), Qt::Key_Home);
  testing::KeyTo(form_.get(), Qt::Key_Left);
  EXPECT_EQ(grid_->SelectedIndex(), 0);
  EXPECT_EQ(items_.State(), dsEdit);
  EXPECT_EQ(items_.FieldByName("NAME")->AsString(), QStringLiteral("Añil"));
  testing::KeyTo(form_.get(), Qt::Key_Down);
  transaction_.Commit();
  transaction_.StartTransaction();
  items_.Open();
  EXPECT_EQ(items_.FieldByName("NAME")->AsString(), QStringLiteral("Añil"));
}

// "Buscar siguiente" goes on through rows the server has not sent yet, and stays on the last
// match when there is no other.
TEST_F(DBGridFirebirdTest, FindNextGoesOnThroughTheRowsStillOnTheServer) {
  // The match ignores case and works on parts of names: "item 15" finds 15, then 150 to 159.
  // Twelve clicks give eleven matches. The twelfth finds nothing, shows the one message and stays
  // on 159. NextForm drives the search form that Ctrl+F opens.
  testing::ScriptedDialogs::Scope dialogs;
  QStringList said;
  dialogs->message.push_back([&](const QString&, const QString& text, TMsgDlgType, TMsgDlgButtons) {
    said << text;
    return mrOk;
  });
  std::vector<int> ids;
  testing::ModalDriver::Instance().NextForm<TGridFindForm>([&](TGridFindForm& form) {
    form.Text()->SetText(QStringLiteral("item 15"));
    for (int i = 0; i < 12; ++i) {
      form.FindNextButton()->Click();
      ids.push_back(items_.FieldByName("ID")->AsInteger());
    }
    form.CancelButton()->Click();
  });
  testing::KeyTo(form_.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(ids, std::vector<int>({15, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 159}));
  EXPECT_EQ(said, QStringList({QStringLiteral("No se ha encontrado \"item 15\".")}));
  EXPECT_EQ(grid_->model()->index(grid_->Row(), 1).data().toInt(), 159);
}

// A filter opens the query again: the grid stays on the column the user was in.
TEST_F(DBGridFirebirdTest, ReopeningWithAFilterKeepsTheSelectedColumn) {
  // Closing, changing the select and opening again starts on ID 151, and the selected column
  // survives both reopenings.
  ASSERT_EQ(grid_->SelectedIndex(), 1);
  items_.Close();
  items_.SetSelectSQL({QStringLiteral("select ID, NAME from ITEMS where ID > 150 order by ID")});
  items_.Open();
  EXPECT_EQ(grid_->SelectedIndex(), 1);
  EXPECT_EQ(grid_->model()->index(grid_->Row(), 1).data().toInt(), 151);
  items_.Close();
  items_.Open();
  EXPECT_EQ(grid_->SelectedIndex(), 1);
}

// Until every row is fetched, the bar has only three positions: 0 at the top, 1 in the middle and
// 2 at the end. Ctrl+End fetches all 200 rows, after which the maximum is 199 and the value is
// RecNo minus 1. PageUp from the last row therefore gives 199 minus VisibleRowCount.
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
