// The data-aware memo, image and text over a small memory table.
#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/forms.h"
#include "platform/memdataset.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ov {
namespace {

// CODIGO, NOTAS (a memo) and FOTO (a picture), three records; a form with an edit to leave to.
struct ControlsFixture {
  // The table is opened after its field definitions and before AppendRecord; the third record has
  // no note, and First leaves record 1, "Primera línea", as the starting text of every test.
  ControlsFixture() : form(CreateDesigned<TForm>(nullptr)) {
    table.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NOTAS"), ftMemo);
    table.FieldDefs().Add(QStringLiteral("FOTO"), ftGraphic);
    table.Open();
    // A null QVariant for FOTO means every record starts without a picture, which DBImageTest
    // checks with Picture().Empty().
    table.AppendRecord({1, "Primera línea", QVariant()});
    table.AppendRecord({2, "Año nuevo", QVariant()});
    table.AppendRecord({3, QVariant(), QVariant()});
    table.First();
    source.SetDataSet(&table);
    form->SetBounds(0, 0, 300, 200);
    // The edit is a second control that can take focus: moving focus to it is how the tests leave
    // a data-aware control, so that its text reaches the field.
    edit = new TEdit(form.get(), form.get());
    edit->SetBounds(10, 160, 100, 22);
  }
  QString Notas() const { return table.FieldByName("NOTAS")->AsString(); }
  TMemoryData table;
  TDataSource source;
  std::unique_ptr<TForm> form;
  TEdit* edit;
};

// Typing moves the dataset into edit state, but the field keeps its old value until focus moves to
// the edit; Next and then Prior show that the memo follows the active record and that record 1
// kept the typed text.
TEST(DBMemoTest, TypingEditsAndTheTextReachesTheFieldWhenTheMemoIsLeft) {
  ControlsFixture f;
  auto* memo = new TDBMemo(f.form.get(), f.form.get());
  memo->SetBounds(10, 10, 200, 100);
  memo->SetDataSource(&f.source);
  memo->SetDataField(QStringLiteral("NOTAS"));
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  EXPECT_EQ(memo->Text(), QStringLiteral("Primera línea"));
  memo->setFocus();
  // Moving the cursor to the end makes the typed text append, so the expected text is the old
  // value followed by " más".
  memo->moveCursor(QTextCursor::End);
  testing::KeysTo(f.form.get(), QStringLiteral(" más"));
  EXPECT_EQ(f.table.State(), dsEdit);
  EXPECT_EQ(memo->Text(), QStringLiteral("Primera línea más"));
  f.edit->setFocus();
  EXPECT_EQ(f.Notas(), QStringLiteral("Primera línea más"));
  f.table.Next();
  EXPECT_EQ(memo->Text(), QStringLiteral("Año nuevo"));
  f.table.Prior();
  EXPECT_EQ(memo->Text(), QStringLiteral("Primera línea más"));

  // Esc puts the field's value back.
  memo->setFocus();
  testing::KeysTo(f.form.get(), QStringLiteral("x"));
  // Escape restores the memo's text; Cancel then ends the edit that typing "x" started, before the
  // read-only check expects browse state.
  testing::KeyTo(f.form.get(), Qt::Key_Escape);
  EXPECT_EQ(memo->Text(), QStringLiteral("Primera línea más"));
  f.table.Cancel();
  // A read-only field takes no typing.
  f.table.FieldByName("NOTAS")->SetReadOnly(true);
  f.table.Next();
  memo->setFocus();
  // With NOTAS read-only, the keys change neither the dataset state nor the shown text.
  testing::KeysTo(f.form.get(), QStringLiteral("zz"));
  EXPECT_EQ(f.table.State(), dsBrowse);
  EXPECT_EQ(memo->Text(), QStringLiteral("Año nuevo"));
}

TEST(DBMemoTest, CutAndPasteEditAndPost) {
  ControlsFixture f;
  auto* memo = new TDBMemo(f.form.get(), f.form.get());
  memo->SetBounds(10, 10, 200, 100);
  memo->SetDataSource(&f.source);
  memo->SetDataField(QStringLiteral("NOTAS"));
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  memo->SelectAll();
  // A cut through the control's own method empties the field at once and leaves the dataset in
  // browse state, unlike typing, which leaves it in edit.
  memo->CutToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Primera línea"));
  EXPECT_EQ(f.table.State(), dsBrowse);
  EXPECT_EQ(f.Notas(), QString());
  // Next moves to record 2 ("Año nuevo"); SelectAll makes the pasted clipboard text replace that
  // text whole.
  f.table.Next();
  memo->SelectAll();
  memo->PasteFromClipboard();
  EXPECT_EQ(f.table.State(), dsBrowse);
  EXPECT_EQ(f.Notas(), QStringLiteral("Primera línea"));
}

// Ctrl+V and Shift+Insert typed into the memo edit the record, and the pasted text reaches the
// field when the memo is left.
TEST(DBMemoTest, TheKeysThatPasteEditAndTheTextReachesTheField) {
  // Each pass builds a fresh fixture, so both paste keys start from record 1 with the same memo
  // text.
  for (const auto& [tecla, mods] : {std::pair{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier}}) {
    SCOPED_TRACE(QKeySequence(tecla | mods).toString().toStdString());
    ControlsFixture f;
    auto* memo = new TDBMemo(f.form.get(), f.form.get());
    memo->SetBounds(10, 10, 200, 100);
    memo->SetDataSource(&f.source);
    memo->SetDataField(QStringLiteral("NOTAS"));
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    // The clipboard is set right before the key, so the expected value does not depend on what
    // earlier tests copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("Pegado ñ"));
    memo->setFocus();
    memo->SelectAll();
    // Unlike PasteFromClipboard, a paste key leaves the dataset in edit state, and the field
    // changes only once the memo is left.
    testing::KeyTo(f.form.get(), tecla, mods);
    EXPECT_EQ(f.table.State(), dsEdit);
    f.edit->setFocus();
    EXPECT_EQ(f.Notas(), QStringLiteral("Pegado ñ"));
  }
}

TEST(DBImageTest, APictureIsStoredAsBmpAndReadsBack) {
  ControlsFixture f;
  auto* image = new TDBImage(f.form.get(), f.form.get());
  image->SetBounds(10, 10, 100, 100);
  image->SetDataSource(&f.source);
  image->SetDataField(QStringLiteral("FOTO"));
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  EXPECT_TRUE(image->Picture().Empty());
  QTemporaryDir dir;
  // A PNG file is loaded, yet the stored bytes must start with "BM", the BMP signature, so the
  // control converts the picture when it writes the field.
  QImage red(8, 6, QImage::Format_RGB32);
  red.fill(Qt::red);
  const QString png = dir.filePath(QStringLiteral("foto.png"));
  ASSERT_TRUE(red.save(png));
  image->LoadFromFile(png);
  EXPECT_EQ(f.table.State(), dsEdit);
  // Post ends the edit that LoadFromFile started, before the field's bytes are read.
  f.table.Post();
  const QByteArray stored = f.table.FieldByName("FOTO")->AsBytes();
  EXPECT_TRUE(stored.startsWith("BM"));
  // Another control on the same field reads it back.
  auto* other = new TDBImage(f.form.get(), f.form.get());
  other->SetDataSource(&f.source);
  other->SetDataField(QStringLiteral("FOTO"));
  EXPECT_EQ(other->Picture().Kind(), gkBitmap);
  EXPECT_EQ(other->Picture().Image().size(), QSize(8, 6));
  EXPECT_EQ(other->Picture().Image().pixelColor(3, 3), QColor(Qt::red));
  // A record without a picture shows none; the clipboard carries pictures across.
  image->CopyToClipboard();
  f.table.Next();
  EXPECT_TRUE(other->Picture().Empty());
  image->PasteFromClipboard();
  f.table.Post();
  EXPECT_EQ(other->Picture().Image().size(), QSize(8, 6));
}

TEST(DBTextTest, FollowsScrolling) {
  ControlsFixture f;
  auto* text = new TDBText(f.form.get(), f.form.get());
  text->SetDataSource(&f.source);
  text->SetDataField(QStringLiteral("NOTAS"));
  // One caption per record; the empty string is for record 3, whose NOTAS is null. After Close the
  // caption must be empty as well.
  const char* expected[] = {"Primera línea", "Año nuevo", ""};
  for (const char* notas : expected) {
    EXPECT_EQ(text->Caption(), QString::fromUtf8(notas));
    f.table.Next();
  }
  f.table.Close();
  EXPECT_EQ(text->Caption(), QString());
}

}  // namespace
}  // namespace ov
