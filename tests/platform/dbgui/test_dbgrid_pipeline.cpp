// The keyboard pipeline with the data grid as the focused control: the form's preview first,
// then the grid (or its cell editor), then the menu's shortcuts for keys the grid leaves.
#include "dbgridfixture.h"
#include "platform/gui/menus.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace ov {
namespace {

// Passes leaves the key as it is, Consumes sets it to 0, and Raises throws from the preview.
enum class Preview { Passes, Consumes, Raises };

class PipelineFixture : public testing::GridFixture {
 public:
  // The form gets key preview and a menu with F3 and Ctrl+C items that count their clicks. The
  // grid's OnKeyDown logs each key it reaches.
  PipelineFixture() {
    form->SetKeyPreview(true);
    auto* menu = new TMainMenu(form.get());
    auto* file = new TMenuItem(form.get());
    file->SetCaption(QStringLiteral("&Archivo"));
    menu->Items()->Add(file);
    // Each item's OnClick captures the counter's address and increments the fixture member it
    // points to.
    const auto addItem = [&](const char* caption, const char* shortCut, int* clicks) {
      auto* item = new TMenuItem(form.get());
      item->SetCaption(QString::fromUtf8(caption));
      item->SetShortCut(TextToShortCut(QString::fromLatin1(shortCut)));
      item->OnClick = [clicks](QObject*) { ++*clicks; };
      file->Add(item);
    };
    addItem("Buscar siguiente", "F3", &f3Clicks);
    addItem("Copiar", "Ctrl+C", &copyClicks);
    form->SetMenu(menu);
    // A key missing from the log as "grid" was handled by the grid before OnKeyDown, such as Down
    // or Ctrl+C.
    grid->OnKeyDown = [this](QObject*, int& key, TShiftState shift) { Log("grid", key, shift); };
  }
  // The modifier keys' own presses are left out.
  void Log(const QString& who, int key, TShiftState shift) {
    // Shift, Control and Menu presses arrive on their own before the real key, and would clutter
    // the log.
    if (key != vk::Shift && key != vk::Control && key != vk::Menu)
      log << who + ' ' + ShortCutToText(ShortCut(key, shift));
  }
  int f3Clicks = 0, copyClicks = 0;
  QStringList log;
};

TEST(DBGridPipelineTest, KeysGoThroughPreviewGridAndMenu) {
  struct Case {
    const char* name;
    Preview preview;
    bool editing;  // the cell editor has the focus
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QStringList log;
    int f3Clicks, copyClicks, recNo, reports;
  };
  const Case cases[] = {
      {"F3 passes: the grid leaves it to the menu",
       Preview::Passes,
       false,
       Qt::Key_F3,
       {},
       {"preview F3", "grid F3"},
       1,
       0,
       1,
       0},
      {"F3 consumed by the preview", Preview::Consumes, false, Qt::Key_F3, {}, {"preview F3"}, 0, 0, 1, 0},
      {"Down moves the dataset, not OnKeyDown", Preview::Passes, false, Qt::Key_Down, {}, {"preview Down"}, 0, 0, 2, 0},
      {"Down consumed by the preview", Preview::Consumes, false, Qt::Key_Down, {}, {"preview Down"}, 0, 0, 1, 0},
      {"Ctrl+C copies the cell, the menu item stays",
       Preview::Passes,
       false,
       Qt::Key_C,
       Qt::ControlModifier,
       {"preview Ctrl+C"},
       0,
       0,
       1,
       0},
      {"F3 in the cell editor reaches the menu",
       Preview::Passes,
       true,
       Qt::Key_F3,
       {},
       {"preview F3", "grid F3"},
       1,
       0,
       1,
       0},
      {"Down in the cell editor moves the dataset",
       Preview::Passes,
       true,
       Qt::Key_Down,
       {},
       {"preview Down"},
       0,
       0,
       2,
       0},
      {"a raising preview swallows the key", Preview::Raises, false, Qt::Key_Down, {}, {"preview Down"}, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case starts the log and both counters at zero.
    PipelineFixture f;
    // The form's OnKeyDown is its preview.
    f.form->OnKeyDown = [&](QObject*, int& key, TShiftState shift) {
      f.Log("preview", key, shift);
      // Zeroing the key is how the preview consumes it, so neither the grid nor the menu sees it.
      if (c.preview == Preview::Consumes) key = 0;
      if (c.preview == Preview::Raises) throw Exception(QStringLiteral("fallo en la vista previa"));
    };
    ASSERT_TRUE(f.Show());
    if (c.editing) {
      // dgAlwaysShowEditor opens the cell editor, which then takes the focus instead of the grid.
      f.grid->SetOptions(f.grid->Options() | dgAlwaysShowEditor);
      ASSERT_TRUE(f.grid->EditorMode());
      f.grid->Editor()->setFocus();
    }
    // The clipboard is seeded with other text, so the Ctrl+C case proves that the grid wrote the
    // current cell's value, 1.
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    testing::KeyTo(f.form.get(), c.key, c.modifiers);
    ASSERT_TRUE(testing::ProcessPosted());
    // The preview's exception is reported rather than propagated. In that case the key goes no
    // further and the record stays 1.
    EXPECT_EQ(int(testing::TakeExceptionReports().size()), c.reports);
    EXPECT_EQ(f.log, c.log);
    EXPECT_EQ(f.f3Clicks, c.f3Clicks);
    EXPECT_EQ(f.copyClicks, c.copyClicks);
    // Only a Down that reaches the grid or its editor moves record 1 to 2.
    EXPECT_EQ(f.table.RecNo(), c.recNo);
    if (c.key == Qt::Key_C) {
      EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("1"));
    }
  }
}

}  // namespace
}  // namespace ov
