// The data grid's keys on a shown form: each case starts on the first record of a fresh table
// and ends in a record number, a current column, a dataset state and what was posted.
#include "../gui/scripteddialogs.h"
#include "dbgridfixture.h"
#include "platform/dbgui/dbgrideditors.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov {
namespace {

using testing::GridFixture;

struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyCase {
  const char* name;
  TDBGridOptions options;
  std::vector<Key> keys;
  int recNo;
  int selectedIndex;
  TDataSetState state;
  int recordCount;
  bool deleteConfirmed = true;  // the answer to "¿Eliminar registro?" (when asked)
};

constexpr TDBGridOptions kTabs = DefaultDBGridOptions | dgTabs;
constexpr TDBGridOptions kNoConfirm = DefaultDBGridOptions & ~dgConfirmDelete;
constexpr TDBGridOptions kNoInsert = DefaultDBGridOptions | dgDisableInsert;

TEST(DBGridKeysTest, KeysMoveEditAndDelete) {
  const KeyCase cases[] = {
      {"Up on the first", DefaultDBGridOptions, {{Qt::Key_Up}}, 1, 0, dsBrowse, 10},
      {"Down", DefaultDBGridOptions, {{Qt::Key_Down}}, 2, 0, dsBrowse, 10},
      {"PgDn, PgUp",
       DefaultDBGridOptions,
       {{Qt::Key_PageDown}, {Qt::Key_PageDown}, {Qt::Key_PageUp}},
       4,
       0,
       dsBrowse,
       10},
      {"End, Home", DefaultDBGridOptions, {{Qt::Key_End}, {Qt::Key_Home}}, 1, 0, dsBrowse, 10},
      {"End", DefaultDBGridOptions, {{Qt::Key_End}}, 1, 2, dsBrowse, 10},
      {"Ctrl+End, Ctrl+Home",
       DefaultDBGridOptions,
       {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier}},
       1,
       0,
       dsBrowse,
       10},
      {"Ctrl+End", DefaultDBGridOptions, {{Qt::Key_End, Qt::ControlModifier}}, 10, 0, dsBrowse, 10},
      {"Right, Left", DefaultDBGridOptions, {{Qt::Key_Right}, {Qt::Key_Right}, {Qt::Key_Left}}, 1, 1, dsBrowse, 10},
      {"Tab with dgTabs", kTabs, {{Qt::Key_Tab}}, 1, 1, dsBrowse, 10},
      {"Tab past the last column", kTabs, {{Qt::Key_Tab}, {Qt::Key_Tab}, {Qt::Key_Tab}}, 2, 0, dsBrowse, 10},
      {"Shift+Tab back over the row",
       kTabs,
       {{Qt::Key_Down}, {Qt::Key_Backtab, Qt::ShiftModifier}},
       1,
       2,
       dsBrowse,
       10},
      {"Ins", DefaultDBGridOptions, {{Qt::Key_Insert}}, -1, 0, dsInsert, 10},
      {"Ins with inserting disabled", kNoInsert, {{Qt::Key_Insert}}, 1, 0, dsBrowse, 10},
      {"Ins, Esc", DefaultDBGridOptions, {{Qt::Key_Insert}, {Qt::Key_Escape}}, 1, 0, dsBrowse, 10},
      {"Ins, Up drops the empty record for the one above it",
       DefaultDBGridOptions,
       {{Qt::Key_Down}, {Qt::Key_Insert}, {Qt::Key_Up}},
       1,
       0,
       dsBrowse,
       10},
      {"Ins, Down drops the empty record for the one below it",
       DefaultDBGridOptions,
       {{Qt::Key_Down}, {Qt::Key_Insert}, {Qt::Key_Down}},
       2,
       0,
       dsBrowse,
       10},
      {"Ins on the first, Up drops the empty record",
       DefaultDBGridOptions,
       {{Qt::Key_Insert}, {Qt::Key_Up}},
       1,
       0,
       dsBrowse,
       10},
      {"Ctrl+Del without confirmation", kNoConfirm, {{Qt::Key_Delete, Qt::ControlModifier}}, 1, 0, dsBrowse, 9},
      {"Ctrl+Del confirmed", DefaultDBGridOptions, {{Qt::Key_Delete, Qt::ControlModifier}}, 1, 0, dsBrowse, 9},
      {"Ctrl+Del refused", DefaultDBGridOptions, {{Qt::Key_Delete, Qt::ControlModifier}}, 1, 0, dsBrowse, 10, false},
      {"Down past the last appends",
       DefaultDBGridOptions,
       {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down}},
       -1,
       0,
       dsInsert,
       10},
      {"and Down again keeps the empty record",
       DefaultDBGridOptions,
       {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down}, {Qt::Key_Down}},
       -1,
       0,
       dsInsert,
       10},
      {"Down past the last, inserting disabled",
       kNoInsert,
       {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Down}},
       10,
       0,
       dsBrowse,
       10},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    testing::ScriptedDialogs::Scope dialogs;
    const bool asks = (c.options & dgConfirmDelete) && c.keys[0].key == Qt::Key_Delete;
    bool confirmAsked = false;
    if (asks) {
      dialogs->message.push_back([&](const QString&, const QString& text, TMsgDlgType, TMsgDlgButtons) {
        confirmAsked = text == QStringLiteral("¿Eliminar registro?");
        return c.deleteConfirmed ? mrYes : mrNo;
      });
    }
    for (const Key& key : c.keys) testing::KeyTo(f.form.get(), key.key, key.modifiers);
    if (c.recNo > 0) {
      EXPECT_EQ(f.table.RecNo(), c.recNo);
    }
    EXPECT_EQ(f.grid->SelectedIndex(), c.selectedIndex);
    EXPECT_EQ(f.table.State(), c.state);
    EXPECT_EQ(f.table.RecordCount(), c.recordCount);
    EXPECT_EQ(confirmAsked, asks);
    // The current cell shows the current record.
    if (c.state == dsBrowse) {
      EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), f.Codigo());
    }
  }
}

TEST(DBGridKeysTest, TabWithoutTheOptionLeavesTheGrid) {
  GridFixture f;
  ASSERT_TRUE(f.Show());
  testing::KeyTo(f.form.get(), Qt::Key_Tab);
  EXPECT_TRUE(f.edit->hasFocus());
  EXPECT_EQ(f.grid->SelectedIndex(), 0);
  EXPECT_EQ(f.table.RecNo(), 1);
}

// Typing in the editor and then a key that leaves the row or the cell: posted or not.
TEST(DBGridKeysTest, ATypedValueIsPostedByLeavingTheRowAndDroppedByEsc) {
  struct Case {
    const char* name;
    TDBGridOptions options;
    Key leave;
    QString nombre;  // of the first record afterwards
    TDataSetState state;
  };
  const Case cases[] = {
      {"Down posts", DefaultDBGridOptions, {Qt::Key_Down}, "Zamora", dsBrowse},
      {"Esc cancels", DefaultDBGridOptions, {Qt::Key_Escape}, "Peña", dsBrowse},
      {"Tab keeps the edit open", kTabs, {Qt::Key_Tab}, "Zamora", dsEdit},
      {"Enter writes the field", DefaultDBGridOptions, {Qt::Key_Return}, "Zamora", dsEdit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    f.grid->SetSelectedIndex(1);
    testing::KeysTo(f.form.get(), QStringLiteral("Zamora"));
    ASSERT_TRUE(f.grid->EditorMode());
    EXPECT_EQ(f.table.State(), dsEdit);
    testing::KeyTo(f.form.get(), c.leave.key, c.leave.modifiers);
    EXPECT_EQ(f.table.State(), c.state);
    if (c.state == dsBrowse) f.table.First();
    EXPECT_EQ(f.Nombre(), c.nombre);
  }
}

// The focus leaves the grid on a record added by Down past the last one: with nothing typed the
// record is dropped and the last one is current; what was typed in its cell stays, also while
// the editor has not written it yet.
TEST(DBGridKeysTest, LeavingTheGridDropsOnlyAnUntouchedNewRecord) {
  const struct {
    const char* name;
    TDBGridOptions options;
    QString typed;
    TDataSetState state;
    QString nombre;  // of the current record afterwards
  } cases[] = {
      {"nothing typed", DefaultDBGridOptions, "", dsBrowse, "Ruiz"},
      {"typed", DefaultDBGridOptions, "Zamora", dsInsert, "Zamora"},
      {"typed, editor always shown", DefaultDBGridOptions | dgAlwaysShowEditor, "Zamora", dsInsert, "Zamora"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    f.grid->SetSelectedIndex(1);
    testing::KeyTo(f.form.get(), Qt::Key_End, Qt::ControlModifier);
    testing::KeyTo(f.form.get(), Qt::Key_Down);
    ASSERT_EQ(f.table.State(), dsInsert);
    testing::KeysTo(f.form.get(), c.typed);
    f.edit->SetFocus();
    EXPECT_EQ(f.table.State(), c.state);
    EXPECT_EQ(f.table.RecordCount(), 10);
    f.grid->UpdateData();
    EXPECT_EQ(f.Nombre(), c.nombre);
  }
}

// What is typed into an empty grid goes into a new record, where the grid may add one; Esc
// drops it again.
TEST(DBGridKeysTest, TypingIntoAnEmptyGridStartsANewRecord) {
  const struct {
    const char* name;
    TDBGridOptions options;
    TDataSetState state;
    int codigo;
  } cases[] = {
      {"editor on demand", DefaultDBGridOptions, dsInsert, 74},
      {"editor always shown", DefaultDBGridOptions | dgAlwaysShowEditor, dsInsert, 74},
      {"no new records", kNoInsert, dsBrowse, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    while (!f.table.IsEmpty()) f.table.Delete();
    ASSERT_TRUE(f.Show());
    testing::KeysTo(f.form.get(), QStringLiteral("74"));
    f.grid->UpdateData();
    EXPECT_EQ(f.table.State(), c.state);
    EXPECT_EQ(f.Codigo(), c.codigo);
    testing::KeyTo(f.form.get(), Qt::Key_Escape);
    EXPECT_EQ(f.table.State(), dsBrowse);
    EXPECT_TRUE(f.table.IsEmpty());
  }
}

// A cell reached but not yet edited takes what is typed in place of its text, also where the
// editor always shows; F2 edits in place, after the text.
TEST(DBGridKeysTest, TypingInACellNotYetEditedReplacesItsText) {
  struct Case {
    const char* name;
    TDBGridOptions options;
    bool f2;
    QString nombre;
  };
  const Case cases[] = {
      {"editor on demand", DefaultDBGridOptions, false, "Zamora"},
      {"editor always shown", DefaultDBGridOptions | dgAlwaysShowEditor, false, "Zamora"},
      {"F2 first", DefaultDBGridOptions, true, "PeñaZamora"},
      {"F2 first, editor always shown", DefaultDBGridOptions | dgAlwaysShowEditor, true, "PeñaZamora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f(c.options);
    ASSERT_TRUE(f.Show());
    testing::KeyTo(f.form.get(), Qt::Key_Right);
    if (c.f2) testing::KeyTo(f.form.get(), Qt::Key_F2);
    testing::KeysTo(f.form.get(), QStringLiteral("Zamora"));
    testing::KeyTo(f.form.get(), Qt::Key_Down);
    f.table.First();
    EXPECT_EQ(f.Nombre(), c.nombre);
  }
}

// A post that fails on a row change stops the move: row, state and typed text stay, and the
// error is reported once.
TEST(DBGridKeysTest, AFailedPostKeepsTheRowTheStateAndTheTypedValue) {
  GridFixture f;
  f.table.BeforePost = [](TDataSet* dataSet) {
    if (dataSet->FieldByName("NOMBRE")->AsString().startsWith('X')) DatabaseError("Nombre no válido");
  };
  ASSERT_TRUE(f.Show());
  f.table.MoveBy(2);
  f.grid->SetSelectedIndex(1);
  testing::KeysTo(f.form.get(), QStringLiteral("Xavier"));
  for (const Key key : {Key{Qt::Key_Down}, Key{Qt::Key_Up}}) {
    testing::KeyTo(f.form.get(), key.key, key.modifiers);
    ASSERT_TRUE(testing::ProcessPosted());
    const auto reports = testing::TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, QStringLiteral("Nombre no válido"));
    EXPECT_EQ(f.table.RecNo(), 3);
    EXPECT_EQ(f.table.State(), dsEdit);
    EXPECT_EQ(f.grid->Row(), 3);
    ASSERT_TRUE(f.grid->EditorMode());
    EXPECT_EQ(EditorText(f.grid->Editor()), QStringLiteral("Xavier"));
  }
  // Corrected, the move goes on.
  testing::KeyTo(f.form.get(), Qt::Key_Home);
  testing::KeysTo(f.form.get(), QStringLiteral("Y"));
  testing::KeyTo(f.form.get(), Qt::Key_Down);
  EXPECT_EQ(f.table.RecNo(), 4);
  f.table.Prior();
  EXPECT_EQ(f.Nombre(), QStringLiteral("YXavier"));
}

// Posts before the current cell goes to another column, as the framework's grid does.
class PostingGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;

 protected:
  void BeforeMoveSelection(int col, int row) override {
    TDBGrid::BeforeMoveSelection(col, row);
    if (col != Col() && IsEditState(DataSet()->State())) DataSet()->Post();
  }
};

// A post that fails on a column change stops the move: the cell, the state and the typed text
// stay, and the error is reported once.
TEST(DBGridKeysTest, AFailedPostOnAColumnChangeKeepsTheCellAndTheTypedValue) {
  struct Case {
    const char* name;
    std::function<void(GridFixture&, TDBGrid*)> leave;
  };
  const Case cases[] = {
      {"Right at the end of the text", [](GridFixture& f, TDBGrid*) { testing::KeyTo(f.form.get(), Qt::Key_Right); }},
      {"Left at its start",
       [](GridFixture& f, TDBGrid*) {
         testing::KeyTo(f.form.get(), Qt::Key_Home);
         testing::KeyTo(f.form.get(), Qt::Key_Left);
       }},
      {"Tab", [](GridFixture& f, TDBGrid*) { testing::KeyTo(f.form.get(), Qt::Key_Tab); }},
      {"Shift+Tab", [](GridFixture& f, TDBGrid*) { testing::KeyTo(f.form.get(), Qt::Key_Backtab, Qt::ShiftModifier); }},
      {"a click on another column",
       [](GridFixture&, TDBGrid* grid) {
         QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(3, grid->Row()).center());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f;
    f.table.BeforePost = [](TDataSet* dataSet) {
      if (dataSet->FieldByName("NOMBRE")->AsString().startsWith('X')) DatabaseError("Nombre no válido");
    };
    f.grid->hide();
    auto* grid = new PostingGrid(f.form.get(), f.form.get());
    grid->SetBounds(10, 10, 400, 150);
    grid->SetOptions(kTabs);
    grid->SetDataSource(&f.source);
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    grid->setFocus();
    f.table.MoveBy(2);
    grid->SetSelectedIndex(1);
    testing::KeysTo(f.form.get(), QStringLiteral("Xavier"));
    c.leave(f, grid);
    ASSERT_TRUE(testing::ProcessPosted());
    const auto reports = testing::TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, QStringLiteral("Nombre no válido"));
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(f.table.RecNo(), 3);
    EXPECT_EQ(f.table.State(), dsEdit);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(EditorText(grid->Editor()), QStringLiteral("Xavier"));
  }
}

}  // namespace
}  // namespace ov
