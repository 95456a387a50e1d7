// The data grid's in-place editors: chosen by the column's style and the field's type, their
// keys, their values reaching the fields, and check boxes storing "S" and "N".
#include "dbgridfixture.h"
#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/dbgui/dbgrideditors.h"
#include "platform/gui/forms.h"
#include "platform/memdataset.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ov {
namespace {

// CODIGO, NOMBRE, FECHA (a date) and ACTIVO ("S" or "N"), three records.
struct EditorFixture {
  // The fields are defined before Open and the records appended after it. The third record leaves
  // FECHA and ACTIVO null, and the check box test relies on that. First makes record 1 current
  // before the data source is attached, so every grid built from this fixture starts on CODIGO 1
  // and "Peña".
  EditorFixture() : form(CreateDesigned<TForm>(nullptr)) {
    table.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("FECHA"), ftDate);
    table.FieldDefs().Add(QStringLiteral("ACTIVO"), ftString, 1);
    table.Open();
    table.AppendRecord({1, "Peña", QDate(2024, 3, 1), "S"});
    table.AppendRecord({2, "Ibáñez", QDate(2024, 5, 9), "N"});
    table.AppendRecord({3, "Muñoz", QVariant(), QVariant()});
    table.First();
    source.SetDataSet(&table);
    form->SetBounds(0, 0, 420, 170);
  }
  // The Grid parameter lets a test build a descendant such as HomeEndGrid or CommaGrid through the
  // same setup. The form is both owner and Qt parent, so the grid is deleted with the form and
  // callers must not delete it.
  template <typename Grid = TDBGrid>
  Grid* MakeGrid(TDBGridOptions options = DefaultDBGridOptions) {
    auto* grid = new Grid(form.get(), form.get());
    grid->SetBounds(10, 10, 400, 150);
    grid->SetOptions(options);
    grid->SetDataSource(&source);
    return grid;
  }
  TMemoryData table;
  TDataSource source;
  std::unique_ptr<TForm> form;
};

// One grid serves every case. Columns are 0 CODIGO, 1 NOMBRE, 2 FECHA and 3 ACTIVO. With
// dgAlwaysShowEditor the grid is in editor mode wherever the style gives an editor, so check boxes
// and cbsNone show up as no editor at all.
TEST(DBGridEditorsTest, TheColumnStyleAndTheFieldTypeChooseTheEditor) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid(DefaultDBGridOptions | dgAlwaysShowEditor);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  struct Case {
    const char* name;
    int column;
    TColumnButtonStyle style;
    const char* editorClass;  // empty: no editor
  };
  const Case cases[] = {
      {"automatic on a string", 1, cbsAuto, "ov::TStringCellEditor"},
      {"automatic on a date", 2, cbsAuto, "ov::TDateCellEditor"},
      {"ellipsis", 1, cbsEllipsis, "ov::TCompositeCellEditor"},
      {"pick list", 3, cbsPickList, "ov::TPickListCellEditor"},
      {"button", 1, cbsButton, "ov::TButtonCellEditor"},
      {"check box", 3, cbsCheckboxes, ""},
      {"none", 0, cbsNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A style set in an earlier case stays on its column; column 1 ends as cbsButton. Each case
    // then selects its own column, so only that column's current style counts.
    grid->Columns()[c.column]->SetButtonStyle(c.style);
    grid->SetSelectedIndex(c.column);
    // Editor() is read only in editor mode, so a case without an editor compares an empty class
    // name.
    QWidget* editor = grid->EditorMode() ? grid->Editor() : nullptr;
    EXPECT_EQ(QString(editor ? editor->metaObject()->className() : ""), QString(c.editorClass));
    if (editor) {
      // The editor covers exactly the current cell, and the focus sits in it or in one of its
      // children, such as a composite's line edit.
      EXPECT_EQ(editor->geometry(), grid->CellRect(grid->Col(), grid->Row()));
      EXPECT_TRUE(editor->isAncestorOf(QApplication::focusWidget()) || editor->hasFocus());
    }
    // The "..." of an ellipsis cell is a square button at its right edge; the text has the rest.
    if (auto* button = editor ? editor->findChild<QPushButton*>() : nullptr; button && c.style == cbsEllipsis) {
      // Worked example: an editor 100 wide and 20 high puts the button at x 80, 20 by 20, and the
      // line edit 80 wide.
      EXPECT_EQ(button->geometry(), QRect(editor->width() - editor->height(), 0, editor->height(), editor->height()));
      EXPECT_EQ(editor->findChild<QLineEdit*>()->width(), editor->width() - editor->height());
    }
  }
}

// Turning dgAlwaysShowEditor on or off opens or closes the editor at once, with no key pressed. On
// a read-only grid the option is set, but editor mode stays off.
TEST(DBGridEditorsTest, AlwaysShowEditorSwitchesAtRunTime) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid();
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  EXPECT_FALSE(grid->EditorMode());
  grid->SetOptions(grid->Options() | dgAlwaysShowEditor);
  EXPECT_TRUE(grid->EditorMode());
  testing::KeyTo(f.form.get(), Qt::Key_Down);
  EXPECT_TRUE(grid->EditorMode());  // on the next row too
  // Column 0 is still selected, so the editor shows CODIGO of the second record.
  EXPECT_EQ(EditorText(grid->Editor()), QStringLiteral("2"));
  grid->SetOptions(grid->Options() & ~dgAlwaysShowEditor);
  EXPECT_FALSE(grid->EditorMode());
  grid->SetReadOnly(true);
  grid->SetOptions(grid->Options() | dgAlwaysShowEditor);
  EXPECT_FALSE(grid->EditorMode());  // nothing to edit in a read-only grid
}

// A descendant's string editor that hands Home and End (alone or with Ctrl) to the grid.
class HomeEndEditor : public TStringCellEditor {
 public:
  using TStringCellEditor::TStringCellEditor;
  // Home and End, alone or with Ctrl only, go to GridKeyDown instead of the line edit. Every other
  // key, and these keys with Shift or another modifier, keep the string editor's own handling.
  void KeyDown(int& key, TShiftState shift) override {
    if ((key == vk::Home || key == vk::End) && (shift == 0 || shift == ssCtrl)) return GridKeyDown(key, shift);
    TStringCellEditor::KeyDown(key, shift);
  }
};

class HomeEndGrid : public TDBGrid {
 public:
  explicit HomeEndGrid(ComponentCore* owner, QWidget* parent) : TDBGrid(owner, parent), editor_(this) {}
  // Only the automatic style is replaced, and never on selected index 2 (FECHA), which keeps the
  // base grid's choice. Every call hands out the same member editor.
  TCellEditor* EditorByStyle(TColumnButtonStyle style) override {
    return style == cbsAuto && SelectedIndex() != 2 ? &editor_ : TDBGrid::EditorByStyle(style);
  }

 private:
  // This editor is a member, so it lives exactly as long as the grid; EditorByStyle returns its
  // address.
  HomeEndEditor editor_;
};

// HomeEndEditor has no Q_OBJECT of its own, so metaObject() reports its base class name, and that
// is why the ASSERT expects TStringCellEditor. Because the editor hands the keys on, Ctrl+End
// reaches record 3 and End reaches column 3. Home returns to column 0 and Ctrl+Home to record 1,
// all while the editor has focus.
TEST(DBGridEditorsTest, ADescendantEditorHandsHomeAndEndToTheGrid) {
  EditorFixture f;
  auto* grid = f.MakeGrid<HomeEndGrid>(DefaultDBGridOptions | dgAlwaysShowEditor);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  ASSERT_STREQ(grid->Editor()->metaObject()->className(), "ov::TStringCellEditor");
  testing::KeyTo(f.form.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(f.table.RecNo(), 3);
  testing::KeyTo(f.form.get(), Qt::Key_End);
  EXPECT_EQ(grid->SelectedIndex(), 3);
  testing::KeyTo(f.form.get(), Qt::Key_Home);
  EXPECT_EQ(grid->SelectedIndex(), 0);
  testing::KeyTo(f.form.get(), Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(f.table.RecNo(), 1);
}

// Left and Right move the caret inside the editor's text and leave the cell where it can go no
// further. Each case starts on a column of the first record, "Peña" in NOMBRE.
TEST(DBGridEditorsTest, LeftAndRightLeaveTheCellAtTheEndsOfTheText) {
  // When text is set, KeysTo types that string and the key field is ignored.
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const char* text = nullptr;  // typed instead of the key
  };
  const Step f2{Qt::Key_F2}, left{Qt::Key_Left}, right{Qt::Key_Right}, home{Qt::Key_Home};
  struct Case {
    const char* name;
    TDBGridOptions options;
    TColumnButtonStyle style;  // of NOMBRE
    int column;
    std::vector<Step> steps;
    int selectedIndex;
    bool editorMode;
    int caret;  // in the editor's text; -1: not checked
    QString nombre = QStringLiteral("Peña");
  };
  constexpr TDBGridOptions kAlways = DefaultDBGridOptions | dgAlwaysShowEditor;
  // Worked example on "Peña", 4 characters long. F2 leaves the caret at 4, so Left gives 3, while
  // Home then Right gives 1. On ACTIVO, whose text is "S", Right at the end stays in the cell with
  // the caret at 1. Typing " Ruiz" and then Right moves to column 2 and carries "Peña Ruiz" into
  // the field.
  const Case cases[] = {
      {"Right at the end goes to the next column", DefaultDBGridOptions, cbsAuto, 1, {f2, right}, 2, false, -1},
      {"Left inside the text moves the caret", DefaultDBGridOptions, cbsAuto, 1, {f2, left}, 1, true, 3},
      {"Left at the start goes to the previous column",
       DefaultDBGridOptions,
       cbsAuto,
       1,
       {f2, home, left},
       0,
       false,
       -1},
      {"Right inside the text moves the caret", DefaultDBGridOptions, cbsAuto, 1, {f2, home, right}, 1, true, 1},
      {"Shift+Left selects", DefaultDBGridOptions, cbsAuto, 1, {f2, {Qt::Key_Left, Qt::ShiftModifier}}, 1, true, 3},
      {"Shift+Right at the end stays",
       DefaultDBGridOptions,
       cbsAuto,
       1,
       {f2, {Qt::Key_Right, Qt::ShiftModifier}},
       1,
       true,
       4},
      {"Left over the whole text selected",
       DefaultDBGridOptions,
       cbsAuto,
       1,
       {f2, {Qt::Key_A, Qt::ControlModifier}, left},
       0,
       false,
       -1},
      {"Right after typing takes the value along",
       DefaultDBGridOptions,
       cbsAuto,
       1,
       {f2, {Qt::Key_unknown, Qt::NoModifier, " Ruiz"}, right},
       2,
       false,
       -1,
       QStringLiteral("Peña Ruiz")},
      {"the shown editor follows to the next column", kAlways, cbsAuto, 1, {right}, 2, true, -1},
      {"Right on the last column stays", DefaultDBGridOptions, cbsAuto, 3, {f2, right}, 3, true, 1},
      {"Left at the start of a date", DefaultDBGridOptions, cbsAuto, 2, {f2, home, left}, 1, false, -1},
      {"Right at the end of a pick list", DefaultDBGridOptions, cbsPickList, 1, {f2, right}, 2, false, -1},
      {"Left inside a pick list's text", DefaultDBGridOptions, cbsPickList, 1, {f2, left}, 1, true, 3},
      {"Right inside a composite's text", kAlways, cbsEllipsis, 1, {home, right}, 1, true, 1},
      {"Left at the start of a composite's text", kAlways, cbsEllipsis, 1, {home, left}, 0, true, -1},
      {"a button has no text to move in", kAlways, cbsButton, 1, {left}, 0, true, -1},
  };
  // A fresh fixture for each case keeps styles, edits and the current cell from carrying over
  // between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    TDBGrid* grid = f.MakeGrid(c.options);
    // Only NOMBRE gets the case's style; cases on other columns use the automatic editor.
    grid->Columns()[1]->SetButtonStyle(c.style);
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    grid->setFocus();
    grid->SetSelectedIndex(c.column);
    for (const Step& step : c.steps) {
      if (step.text)
        testing::KeysTo(f.form.get(), QString::fromUtf8(step.text));
      else
        testing::KeyTo(f.form.get(), step.key, step.modifiers);
    }
    EXPECT_EQ(grid->SelectedIndex(), c.selectedIndex);
    EXPECT_EQ(grid->EditorMode(), c.editorMode);
    // For a pick list the focus is a combo box, so the caret is read from its line edit.
    // qobject_cast yields null for the other type, so focus that is neither fails the ASSERT.
    if (c.caret >= 0) {
      QWidget* focus = QApplication::focusWidget();
      auto* line = qobject_cast<QLineEdit*>(focus);
      if (auto* combo = qobject_cast<QComboBox*>(focus)) line = combo->lineEdit();
      ASSERT_NE(line, nullptr);
      EXPECT_EQ(line->cursorPosition(), c.caret);
    }
    // Only the typing case changes NOMBRE. No key used here changes the record, so RecNo stays 1.
    EXPECT_EQ(f.table.FieldByName("NOMBRE")->AsString(), c.nombre);
    EXPECT_EQ(f.table.RecNo(), 1);
  }
}

// Typing alone puts the table in dsEdit but leaves the field untouched until UpdateData. A Post
// also collects the editor's pending text, and a pick-list choice is written when Down leaves the
// row.
TEST(DBGridEditorsTest, TheEditorsValueReachesTheFieldThroughUpdateData) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid(DefaultDBGridOptions | dgAlwaysShowEditor);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  grid->SetSelectedIndex(1);
  testing::KeyTo(f.form.get(), Qt::Key_End);  // the caret to the end of "Peña"
  testing::KeysTo(f.form.get(), QStringLiteral(" Ñúñez"));
  EXPECT_EQ(f.table.State(), dsEdit);
  EXPECT_EQ(f.table.FieldByName("NOMBRE")->AsString(), QStringLiteral("Peña"));  // not yet
  grid->UpdateData();
  EXPECT_EQ(f.table.FieldByName("NOMBRE")->AsString(), QStringLiteral("Peña Ñúñez"));
  // A post asks the grid for its pending value.
  SetEditorText(grid->Editor(), QString());
  testing::KeysTo(f.form.get(), QStringLiteral("Ruiz"));
  f.table.Post();
  EXPECT_EQ(f.table.FieldByName("NOMBRE")->AsString(), QStringLiteral("Ruiz"));
  // A pick list's choice.
  grid->Columns()[1]->SetButtonStyle(cbsPickList);
  // PickList() is assigned through the reference it returns, so the column's list itself changes.
  grid->Columns()[1]->PickList() = QStringList({"Alba", "Bravo"});
  // Moving off column 1 and back gives the cell its editor again after the style change; the combo
  // then holds both entries.
  grid->SetSelectedIndex(0);
  grid->SetSelectedIndex(1);
  auto* combo = qobject_cast<QComboBox*>(grid->Editor());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 2);
  // Index 1 is "Bravo". Down leaves record 1 and posts it, and First returns to record 1 to read
  // the stored value.
  combo->setCurrentIndex(1);
  testing::KeyTo(f.form.get(), Qt::Key_Down);
  f.table.First();
  EXPECT_EQ(f.table.FieldByName("NOMBRE")->AsString(), QStringLiteral("Bravo"));
}

// The editor kept on the current cell while another record comes under it, or while the program
// changes the record: it shows the record's value, and the user's text not yet in the field stays.
TEST(DBGridEditorsTest, TheKeptEditorShowsTheRecordUnderItsCell) {
  // paso acts on the GridFixture, which has an IMPORTE field. A null editor means the expected
  // text is the record's current NOMBRE. A null campo means the field should end equal to the
  // editor's text.
  const struct {
    const char* nombre;
    std::function<void(testing::GridFixture&)> paso;
    QString editor;  // the editor's text afterwards
    QString campo;   // NOMBRE once the grid's pending value is written
  } casos[] = {
      {"Down at the last row shown scrolls",
       [](testing::GridFixture& f) {
         while (f.grid->Row() < f.grid->RowCount() - 1) testing::KeyTo(f.form.get(), Qt::Key_Down);
         testing::KeyTo(f.form.get(), Qt::Key_Down);
       },
       QString(), QString()},
      {"the program sets the cell's field",
       [](testing::GridFixture& f) {
         f.table.Edit();
         f.table.FieldByName("NOMBRE")->SetAsString(QStringLiteral("Zamora"));
       },
       QStringLiteral("Zamora"), QStringLiteral("Zamora")},
      {"the program sets another field while the user types",
       [](testing::GridFixture& f) {
         // The typed text puts the record in dsEdit. The program's write to IMPORTE must not
         // replace "Ruiz" in the editor, and UpdateData still writes it.
         testing::KeysTo(f.form.get(), QStringLiteral("Ruiz"));
         f.table.FieldByName("IMPORTE")->SetAsFloat(9);
       },
       QStringLiteral("Ruiz"), QStringLiteral("Ruiz")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    testing::GridFixture f(DefaultDBGridOptions | dgAlwaysShowEditor);
    ASSERT_TRUE(f.Show());
    f.grid->SetSelectedIndex(1);
    c.paso(f);
    ASSERT_TRUE(f.grid->EditorMode());
    // isNull, not isEmpty, marks "take whatever the record holds".
    const QString esperado = c.editor.isNull() ? f.Nombre() : c.editor;
    EXPECT_EQ(EditorText(f.grid->Editor()), esperado);
    // The model shows the stored field, not the editor's text; in the typing case the cell still
    // reads the old NOMBRE.
    EXPECT_EQ(f.grid->model()->index(f.grid->Row(), f.grid->Col()).data().toString(), f.Nombre());
    f.grid->UpdateData();
    EXPECT_EQ(f.Nombre(), c.campo.isNull() ? esperado : c.campo);
  }
}

// The cases share one grid and run in order, so each starts from the state the one before left.
// Record 1 goes "S" to "N" and back to "S". Record 3's null ACTIVO becomes "S", and record 2's "N"
// becomes "S". A read-only grid then ignores the click.
TEST(DBGridEditorsTest, ACheckBoxColumnStoresSAndN) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid();
  grid->Columns()[3]->SetButtonStyle(cbsCheckboxes);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  // CellRect takes grid coordinates, so ACTIVO, Columns() index 3, is at column 4, and row n holds
  // record n.
  const auto click = [&](int row) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(4, row).center());
  };
  struct Case {
    const char* name;
    std::function<void()> act;
    int recNo;
    QString activo;
  };
  const Case cases[] = {
      {"a click unticks", [&] { click(1); }, 1, "N"},
      {"Space ticks", [&] { testing::KeyTo(f.form.get(), Qt::Key_Space); }, 1, "S"},
      {"an empty value ticks", [&] { click(3); }, 3, "S"},
      {"a click on another row ticks that row", [&] { click(2); }, 2, "S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act();
    EXPECT_EQ(f.table.RecNo(), c.recNo);
    EXPECT_EQ(f.table.FieldByName("ACTIVO")->AsString(), c.activo);
  }
  f.table.First();
  EXPECT_EQ(f.table.FieldByName("ACTIVO")->AsString(), QStringLiteral("S"));  // posted by the move
  grid->SetReadOnly(true);
  click(1);
  EXPECT_EQ(f.table.FieldByName("ACTIVO")->AsString(), QStringLiteral("S"));
}

// The double-click reaches OnDblClick with the editor itself as sender: the string editor on
// NOMBRE and the date editor on FECHA.
TEST(DBGridEditorsTest, ADoubleClickInAnEditorRaisesTheGridsOnDblClick) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid(DefaultDBGridOptions | dgAlwaysShowEditor);
  grid->Columns()[2]->SetButtonStyle(cbsAuto);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  QStringList senders;
  grid->OnDblClick = [&](QObject* sender) { senders << sender->metaObject()->className(); };
  for (int column : {1, 2}) {
    grid->SetSelectedIndex(column);
    QTest::mouseDClick(grid->Editor(), Qt::LeftButton, {}, QPoint(5, 5));
  }
  EXPECT_EQ(senders, QStringList({"ov::TStringCellEditor", "ov::TDateCellEditor"}));
}

// KeyPress sees the characters typed in the editor and may replace or drop them.
class CommaGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;

 protected:
  // '.' becomes ',' and '#' becomes a null QChar. The test's "1.5#ñ" turning into "1,5ñ" shows
  // that a null character is dropped. Other characters, ñ included, pass through unchanged.
  void KeyPress(QChar& key) override {
    if (key == QLatin1Char('.')) key = QLatin1Char(',');
    if (key == QLatin1Char('#')) key = QChar();
    TDBGrid::KeyPress(key);
  }
};

TEST(DBGridEditorsTest, KeyPressReplacesAndDropsCharactersTypedInTheEditor) {
  EditorFixture f;
  auto* grid = f.MakeGrid<CommaGrid>(DefaultDBGridOptions | dgAlwaysShowEditor);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  grid->SetSelectedIndex(1);
  // Clearing the editor leaves only the typed characters to compare.
  SetEditorText(grid->Editor(), QString());
  testing::KeysTo(f.form.get(), QStringLiteral("1.5#ñ"));
  EXPECT_EQ(EditorText(grid->Editor()), QStringLiteral("1,5ñ"));
}

// With the ellipsis style the button is a child of the composite editor. With the button style the
// editor itself is the QPushButton, hence the fallback cast. Each click reaches OnEditButtonClick
// with the grid as sender, so the count is 2.
TEST(DBGridEditorsTest, TheEditorsButtonRunsTheGridsEditButtonClick) {
  EditorFixture f;
  TDBGrid* grid = f.MakeGrid(DefaultDBGridOptions | dgAlwaysShowEditor);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  grid->setFocus();
  int clicks = 0;
  grid->OnEditButtonClick = [&](QObject* sender) {
    EXPECT_EQ(sender, grid);
    ++clicks;
  };
  for (TColumnButtonStyle style : {cbsEllipsis, cbsButton}) {
    grid->Columns()[1]->SetButtonStyle(style);
    grid->SetSelectedIndex(1);
    auto* button = grid->Editor()->findChild<QPushButton*>();
    if (!button) button = qobject_cast<QPushButton*>(grid->Editor());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  EXPECT_EQ(clicks, 2);
}

}  // namespace
}  // namespace ov
