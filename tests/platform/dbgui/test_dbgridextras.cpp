// The data grid's extras, each from its key: the forms driven as a user would, and the effect
// on the dataset, the columns, the selection or the clipboard.
#include "../gui/scripteddialogs.h"
#include "dbgridfixture.h"
#include "platform/dbgui/dbgridextras.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace ov {
namespace {

using testing::GridFixture;
using testing::ModalDriver;

// One row of the table: the key chord sent to the form, an arm step run just before the key, and a
// check run after it; arm may be null, as in the Ctrl+A row, and the loop then skips it.
struct ExtraCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::function<void(GridFixture&)> arm;  // the form's steps, before the key
  // Runs after the key has been handled, on the same fixture; each row's expectations about the
  // outcome live here.
  std::function<void(GridFixture&)> check;
};

TEST(DBGridExtrasTest, EachKeyRunsItsExtra) {
  const ExtraCase cases[] = {
      {"Ctrl+F finds part of a text in the current column, any case", Qt::Key_F, Qt::ControlModifier,
       [](GridFixture&) {
         // NextForm queues this step for the next TGridFindForm that opens, so it has to be queued
         // before KeyTo. A partial match in any case on the name column lands on Muñoz, the record
         // the Ctrl+C row also reads as record 3.
         ModalDriver::Instance().NextForm<TGridFindForm>([](TGridFindForm& form) {
           form.Text()->SetText(QStringLiteral("MUÑ"));
           form.OkButton()->Click();
         });
       },
       [](GridFixture& f) { EXPECT_EQ(f.Nombre(), QStringLiteral("Muñoz")); }},
      {"Ctrl+F with case tells what it did not find", Qt::Key_F, Qt::ControlModifier,
       [](GridFixture&) {
         ModalDriver::Instance().NextForm<TGridFindForm>([](TGridFindForm& form) {
           form.Text()->SetText(QStringLiteral("MUÑ"));
           // With case on, "MUÑ" matches nothing, so the record stays at 1. The loop arms the
           // not-found message for this row alone, picked out by its name.
           form.CaseSensitive()->SetChecked(true);
           form.OkButton()->Click();
         });
       },
       [](GridFixture& f) { EXPECT_EQ(f.table.RecNo(), 1); }},
      {"Ctrl+S sorts descending", Qt::Key_S, Qt::ControlModifier,
       [](GridFixture&) {
         ModalDriver::Instance().NextForm<TGridSortForm>([](TGridSortForm& form) {
           // Entry 1 of the field combo, descending. The check calls First, so it reads the first
           // record whatever record the sort left current, and that record must be Ruiz.
           form.Field()->setCurrentIndex(1);
           form.Descending()->SetChecked(true);
           form.OkButton()->Click();
         });
       },
       [](GridFixture& f) {
         f.table.First();
         EXPECT_EQ(f.Nombre(), QStringLiteral("Ruiz"));
       }},
      {"Ctrl+T filters", Qt::Key_T, Qt::ControlModifier,
       [](GridFixture&) {
         ModalDriver::Instance().NextForm<TGridFilterForm>([](TGridFilterForm& form) {
           // Of the 10 records 4 pass the filter, and the current one afterwards has code 7.
           form.Filter()->SetText(QStringLiteral("IMPORTE > 10"));
           form.OkButton()->Click();
         });
       },
       [](GridFixture& f) {
         EXPECT_EQ(f.table.RecordCount(), 4);
         EXPECT_EQ(f.Codigo(), 7);
       }},
      {"Ctrl+T cancelled changes nothing", Qt::Key_T, Qt::ControlModifier,
       [](GridFixture&) {
         ModalDriver::Instance().NextForm<TGridFilterForm>([](TGridFilterForm& form) {
           form.Filter()->SetText(QStringLiteral("IMPORTE > 10"));
           // The typed filter is thrown away: all 10 records stay.
           form.CancelButton()->Click();
         });
       },
       [](GridFixture& f) { EXPECT_EQ(f.table.RecordCount(), 10); }},
      {"Ctrl+W hides a column and shows a hidden one", Qt::Key_W, Qt::ControlModifier,
       [](GridFixture&) {
         ModalDriver::Instance().NextForm<TGridColumnsForm>([](TGridColumnsForm& form) {
           // Row 0 of the grid holds the titles. IMPORTE drops out, NOTA joins at the end, and
           // column 1 keeps the caption "Razón social".
           form.FieldBox("IMPORTE")->SetChecked(false);
           form.FieldBox("NOTA")->SetChecked(true);
           form.OkButton()->Click();
         });
       },
       [](GridFixture& f) {
         EXPECT_EQ(f.Row(0), QStringList({"CODIGO", "Razón social", "NOTA"}));
       }},
      {"Ctrl+A selects every record", Qt::Key_A, Qt::ControlModifier, nullptr,
       [](GridFixture& f) { EXPECT_EQ(f.grid->SelectedRows().Count(), 10); }},
      {"Ctrl+I inverts the selection", Qt::Key_I, Qt::ControlModifier,
       [](GridFixture& f) { f.grid->SelectedRows().SetCurrentRowSelected(true); },
       [](GridFixture& f) {
         // The arm step selected the current record only, so inverting over 10 records leaves 9,
         // and the current one is no longer among them.
         EXPECT_EQ(f.grid->SelectedRows().Count(), 9);
         EXPECT_FALSE(f.grid->SelectedRows().CurrentRowSelected());
       }},
      {"Shift+Ctrl+A deselects", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
       [](GridFixture& f) { f.grid->SelectedRows().SetCurrentRowSelected(true); },
       [](GridFixture& f) { EXPECT_EQ(f.grid->SelectedRows().Count(), 0); }},
      {"Ctrl+C copies the cell", Qt::Key_C, Qt::ControlModifier,
       [](GridFixture& f) {
         // From the first record, MoveBy(2) reaches record 3; with column 1 current, the clipboard
         // must change from "antes" to "Muñoz".
         f.table.MoveBy(2);
         f.grid->SetSelectedIndex(1);
       },
       [](GridFixture&) { EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Muñoz")); }},
      {"Shift+Ctrl+W fits the columns to their texts", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier,
       [](GridFixture& f) { f.grid->Columns()[1]->SetWidth(10); },
       [](GridFixture& f) {
         // Columns()[1] is read back as ColWidths(2), one index over, just as the quick filter
         // pairs edit 1 with CellRect(2, 0). The fitted width must hold the title and stay under
         // 20 pixels past it, so the width of 10 set in arm must have grown.
         const QFontMetrics metrics(f.grid->font());
         EXPECT_GE(f.grid->ColWidths(2), metrics.horizontalAdvance(QStringLiteral("Razón social")));
         EXPECT_LT(f.grid->ColWidths(2), metrics.horizontalAdvance(QStringLiteral("Razón social")) + 20);
       }},
  };
  for (const ExtraCase& c : cases) {
    // All rows share one body, so the trace puts the row's name on any failure.
    SCOPED_TRACE(c.name);
    // A new fixture for each row keeps one row's sort, filter or selection out of the next;
    // dgMultiSelect is what lets the selection keys select more than one record.
    GridFixture f(DefaultDBGridOptions | dgMultiSelect);
    ASSERT_TRUE(f.Show());
    // One scope per row: any message not armed fails the row, and an armed one still unused at the
    // end of the iteration fails it too.
    testing::ScriptedDialogs::Scope dialogs;
    // Only the row whose name says "did not find" expects a message, and its text quotes the
    // searched text.
    if (QString(c.name).contains("did not find")) {
      dialogs->message.push_back([](const QString&, const QString& text, TMsgDlgType, TMsgDlgButtons) {
        EXPECT_EQ(text, QStringLiteral("No se ha encontrado \"MUÑ\"."));
        return mrOk;
      });
    }
    // Seeds the clipboard with a known text, so the copy row proves a change and no earlier row's
    // text can pass it.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    // Column 1 is made current before arm, because the find and copy rows work on the current
    // column.
    f.grid->SetSelectedIndex(1);
    if (c.arm) c.arm(f);
    // Arm has already run, so any form step it queued is waiting when the key opens the form.
    testing::KeyTo(f.form.get(), c.key, c.modifiers);
    c.check(f);
  }
}

// "Buscar siguiente" looks on from the record after the current one and keeps the form open;
// what it does not find it says, and the record stays.
TEST(DBGridExtrasTest, FindNextGoesOnFromTheCurrentRecord) {
  // start is a 1-based record number, reached by MoveBy(start - 1) from the first record.
  struct Case {
    const char* name;
    int start;  // record number
    const char* text;
    bool partial, caseSensitive;
    std::vector<int> recNos;  // after each click; 0: not found
  };
  // For example, in "the next match, then none" the search starts at record 1: "p", partial and in
  // any case, finds record 8, and the second click finds nothing and leaves record 8.
  const Case cases[] = {
      {"the next match, then none", 1, "p", true, false, {8, 0}},
      {"from a record in the middle", 3, "P", true, false, {8, 0}},
      {"the current record is passed over", 8, "Pérez", false, false, {0}},
      {"the whole text, from the first", 1, "Ruiz", false, false, {10}},
      {"with case", 1, "p", true, true, {0}},
      {"accented letters in any case", 1, "núñ", true, false, {6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GridFixture f;
    ASSERT_TRUE(f.Show());
    // The fixture opens on record 1, so moving by start - 1 makes start the current record.
    f.table.MoveBy(c.start - 1);
    f.grid->SetSelectedIndex(1);
    testing::ScriptedDialogs::Scope dialogs;
    QStringList said;
    std::vector<int> recNos;
    ModalDriver::Instance().NextForm<TGridFindForm>([&](TGridFindForm& form) {
      form.Text()->SetText(QString::fromUtf8(c.text));
      form.Partial()->SetChecked(c.partial);
      form.CaseSensitive()->SetChecked(c.caseSensitive);
      // Each expected value is one click of "Buscar siguiente" inside the same open form.
      for (int expected : c.recNos) {
        if (expected == 0) {
          // A not-found click must meet an armed answer, so one is pushed just before that click.
          // The by-reference captures stay alive because the step runs inside KeyTo below.
          dialogs->message.push_back([&](const QString&, const QString& text, TMsgDlgType, TMsgDlgButtons) {
            said << text;
            return mrOk;
          });
        }
        const qsizetype saidBefore = said.size();
        form.FindNextButton()->Click();
        // A click counts as not found only if it added a message; otherwise the record it left
        // current is recorded.
        recNos.push_back(said.size() > saidBefore ? 0 : f.table.RecNo());
        EXPECT_TRUE(form.isVisible());
      }
      form.CancelButton()->Click();
    });
    // Taken after the move, so before is the start record.
    const int before = f.table.RecNo();
    testing::KeyTo(f.form.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(recNos, c.recNos);
    // Every row has at most one 0, and always last. For {8, 0} the record must stay at 8; for {0}
    // alone it must stay at before.
    if (c.recNos.back() == 0) {
      // Exactly one message, quoting the text as typed.
      EXPECT_EQ(said, QStringList({QStringLiteral("No se ha encontrado \"%1\".").arg(QString::fromUtf8(c.text))}));
      EXPECT_EQ(f.table.RecNo(), c.recNos.size() > 1 ? c.recNos[c.recNos.size() - 2] : before);
    }
    // The model's column 1 on the grid's current row must hold the current record's code, so the
    // grid's row follows the dataset's cursor after the searches.
    EXPECT_EQ(f.grid->model()->index(f.grid->Row(), 1).data().toInt(), f.Codigo());
  }
}

// The form comes back with the last search; "Aceptar" looks from the first record again.
TEST(DBGridExtrasTest, TheFindFormKeepsTheLastSearch) {
  GridFixture f;
  ASSERT_TRUE(f.Show());
  f.grid->SetSelectedIndex(1);
  ModalDriver::Instance().NextForm<TGridFindForm>([](TGridFindForm& form) {
    form.Text()->SetText(QStringLiteral("Pé"));
    form.Partial()->SetChecked(true);
    form.CaseSensitive()->SetChecked(true);
    // From record 1, "Buscar siguiente" passes over the current record and finds Pérez; Cancel
    // then closes the form without moving.
    form.FindNextButton()->Click();
    form.CancelButton()->Click();
  });
  testing::KeyTo(f.form.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(f.Nombre(), QStringLiteral("Pérez"));
  ASSERT_TRUE(f.Show());  // the offscreen platform activates no window after a modal one
  ModalDriver::Instance().NextForm<TGridFindForm>([](TGridFindForm& form) {
    // The reopened form must show the text and the case setting of the last search.
    EXPECT_EQ(form.Text()->Text(), QStringLiteral("Pé"));
    EXPECT_TRUE(form.CaseSensitive()->Checked());
    form.Text()->SetText(QStringLiteral("P"));
    // The current record is Pérez. Peña can be reached only by starting again at the first record,
    // since the FindNext rows never wrap past record 8.
    form.OkButton()->Click();
  });
  testing::KeyTo(f.form.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(f.Nombre(), QStringLiteral("Peña"));
}

TEST(DBGridExtrasTest, TheQuickFilterShowsTheRecordsBeginningWithWhatIsTyped) {
  GridFixture f;
  ASSERT_TRUE(f.Show());
  // Ctrl+Q shows the quick filter row over the grid.
  testing::KeyTo(f.form.get(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(f.grid->QuickFilterVisible());
  QLineEdit* nombre = f.grid->QuickFilterEdit(1);
  ASSERT_NE(nombre, nullptr);
  // Edit 1 lines up with grid column 2, so the grid's column indices run one ahead of the edits'.
  EXPECT_EQ(nombre->geometry().left(), f.grid->CellRect(2, 0).left());
  nombre->setFocus();
  testing::KeysTo(f.form.get(), QStringLiteral("p"));
  EXPECT_EQ(f.table.RecordCount(), 2);                  // Peña, Pérez
  // After "pe'" the quote is doubled inside the quoted pattern, giving [NOMBRE] = 'pe''*', and no
  // record matches.
  testing::KeysTo(f.form.get(), QStringLiteral("e'"));  // a quote is text, not syntax
  EXPECT_EQ(f.table.RecordCount(), 0);
  EXPECT_EQ(f.table.Filter(), QStringLiteral("[NOMBRE] = 'pe''*'"));
  f.grid->setFocus();
  // Shift+Ctrl+Q hides the row and drops the filter, so all 10 records come back.
  testing::KeyTo(f.form.get(), Qt::Key_Q, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(f.grid->QuickFilterVisible());
  EXPECT_EQ(f.table.RecordCount(), 10);
}

}  // namespace
}  // namespace ov
