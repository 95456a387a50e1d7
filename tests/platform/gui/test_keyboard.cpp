// Key codes, shortcuts and the keyboard pipeline: form preview, focused control, menu shortcuts.
#include "guitestsupport.h"
#include "platform/exceptions.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/menus.h"
#include "test_gui_controls.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

// Printing writes the modifiers in the order Shift, Ctrl, Alt, so each text written in that order
// parses to its value and prints back exactly.
TEST(ShortCutTest, TextRoundTrips) {
  struct Case {
    const char* text;
    TShortCut value;
  };
  // Function keys have consecutive codes, so vk::F1 + 2 is F3 and vk::F1 + 6 is F7. Letters and
  // digits use the code of their uppercase character.
  const Case cases[] = {
      {"F3", vk::F1 + 2},
      {"Shift+F3", scShift | (vk::F1 + 2)},
      {"Shift+Ctrl+F7", scShift | scCtrl | (vk::F1 + 6)},
      {"Ctrl+C", scCtrl | 'C'},
      {"Alt+Enter", scAlt | vk::Return},
      {"Ctrl+Del", scCtrl | vk::Delete},
      {"Shift+Ctrl+Alt+PgDn", scShift | scCtrl | scAlt | vk::Next},
      {"Esc", vk::Escape},
      {"F12", vk::F12},
      {"Ctrl+0", scCtrl | '0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToShortCut(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_EQ(ShortCutToText(c.value), QString::fromLatin1(c.text)) << c.text;
  }
}

// The parser accepts modifiers in any order and any letter case, while printing always normalises
// them.
TEST(ShortCutTest, ParserTakesAnyOrderAndCaseAndRefusesUnknownText) {
  EXPECT_EQ(TextToShortCut(QStringLiteral("ctrl+shift+f7")), scShift | scCtrl | (vk::F1 + 6));
  EXPECT_EQ(TextToShortCut(QStringLiteral("CTRL+c")), scCtrl | 'C');
  EXPECT_EQ(TextToShortCut(QStringLiteral("alt+SHIFT+del")), scShift | scAlt | vk::Delete);
  // An empty text, a trailing "+", an unknown key name, F13, two keys, or a modifier name the
  // parser does not know each give 0.
  for (const char* bad : {"", "Ctrl+", "Ctrl+Hyper", "F13", "Ctrl+C+D", "Mayús+F3"})
    EXPECT_EQ(TextToShortCut(QString::fromLatin1(bad)), 0) << bad;
  // The empty shortcut 0 prints as an empty string.
  EXPECT_EQ(ShortCutToText(0), QString());
}

// Codes follow the virtual-key numbering. For example, Left, Up, Right and Down are 37 to 40, F1
// to F12 are 112 to 123, and letters and digits use their character codes.
TEST(ShortCutTest, KeyCodeTable) {
  struct Case {
    int qtKey;
    int code;
  };
  const Case cases[] = {
      {Qt::Key_Return, 13}, {Qt::Key_Escape, 27}, {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},
      {Qt::Key_Home, 36},   {Qt::Key_Left, 37},   {Qt::Key_Up, 38},       {Qt::Key_Right, 39},    {Qt::Key_Down, 40},
      {Qt::Key_Insert, 45}, {Qt::Key_Delete, 46}, {Qt::Key_F1, 112},      {Qt::Key_F12, 123},     {Qt::Key_A, 65},
      {Qt::Key_9, 57},      {Qt::Key_Tab, 9},     {Qt::Key_Backspace, 8}, {Qt::Key_Space, 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeOf(c.qtKey), c.code) << c.qtKey;
    EXPECT_EQ(QtKeyOf(c.code), c.qtKey) << c.code;
  }
  // The mapping is not one-to-one: keypad Enter also gives 13, while QtKeyOf(13) goes back to
  // Key_Return.
  EXPECT_EQ(KeyCodeOf(Qt::Key_Enter), 13);  // the keypad's Enter too
  QKeyEvent event(QEvent::KeyPress, Qt::Key_F7,
                  Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier | Qt::KeypadModifier);
  EXPECT_EQ(ShiftStateOf(event), ssShift | ssCtrl);  // Shift, Ctrl and Alt only
  // The shortcut equals the parsed "Shift+Ctrl+F7", so the Meta and keypad flags change the
  // shortcut no more than they change the shift state.
  EXPECT_EQ(ShortCutOf(event), TextToShortCut(QStringLiteral("Shift+Ctrl+F7")));
}

namespace {

// Tells the form's preview what to do with each key: leave it, zero it so nothing else sees it,
// turn Enter into Tab, or throw.
enum class Preview { Passes, Consumes, EnterToTab, Raises };

// The pipeline's form: a recording preview, an edit, a memo, a check box, a control that
// handles arrows itself, and main-menu items with F3 and Ctrl+C.
class TPipelineForm : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  // Each test sets this after Focus, and KeyDown reads it on every key.
  Preview preview = Preview::Passes;
  // One entry for each key that reaches the preview or a control's OnKeyDown, written as the
  // receiver's name, a space and the shortcut text.
  QStringList log;
  TTestEdit* edit = nullptr;
  TTestMemo* memo = nullptr;
  TTestCheckBox* check = nullptr;
  // Placed right after check, so it is check's next sibling in tab order.
  TTestCheckBox* next = nullptr;
  // Its own KeyDown takes the arrows before its OnKeyDown runs.
  TTestArrows* grid = nullptr;
  // Click counters for the two menu items; addItem's handlers capture pointers to these fields.
  int f3Clicks = 0, copyClicks = 0;

 protected:
  // SetKeyPreview(true) makes the form's KeyDown see every key before the focused control. Both
  // menu items use the shortcuts the tests press: F3 and Ctrl+C.
  void CreateComponents() override {
    TForm::CreateComponents();
    SetBounds(0, 0, 420, 260);
    SetKeyPreview(true);
    auto* menu = new TMainMenu(this);
    auto* file = new TMenuItem(this);
    file->SetCaption(QStringLiteral("&Archivo"));
    menu->Items()->Add(file);
    // The handler captures the counter pointer by value, so it stays valid after addItem returns.
    const auto addItem = [&](const char* caption, const char* shortCut, int* clicks) {
      auto* item = new TMenuItem(this);
      item->SetCaption(QString::fromUtf8(caption));
      item->SetShortCut(TextToShortCut(QString::fromLatin1(shortCut)));
      item->OnClick = [clicks](QObject*) { ++*clicks; };
      file->Add(item);
    };
    addItem("Buscar siguiente", "F3", &f3Clicks);
    addItem("Copiar", "Ctrl+C", &copyClicks);
    SetMenu(menu);
    edit = Place<TTestEdit>(this, this, 10, 40, 150, 24, QStringLiteral("Edit"));
    memo = Place<TTestMemo>(this, this, 10, 80, 150, 60, QStringLiteral("Memo"));
    check = Place<TTestCheckBox>(this, this, 10, 150, 150, 24, QStringLiteral("Check"));
    next = Place<TTestCheckBox>(this, this, 10, 180, 150, 24, QStringLiteral("Next"));
    grid = Place<TTestArrows>(this, this, 200, 40, 150, 150, QStringLiteral("Grid"));
    // Every control except next logs what reaches its OnKeyDown, which lets a test see exactly
    // where a key stopped.
    for (ControlCore* c : std::initializer_list<ControlCore*>{edit, memo, check, grid})
      c->OnKeyDown = [this](QObject* sender, int& key, TShiftState shift) { Log(sender->objectName(), key, shift); };
  }
  // The modifier keys' own presses are left out.
  void Log(const QString& who, int key, TShiftState shift) {
    // vk::Menu is Alt's code, so none of the three modifier presses is logged.
    if (key != vk::Shift && key != vk::Control && key != vk::Menu)
      log << who + QLatin1Char(' ') + ShortCutToText(ShortCut(key, shift));
  }
  // With key preview on, this runs first. The key value left here is what the control and then the
  // menu see, and 0 means the key was consumed.
  void KeyDown(int& key, TShiftState shift) override {
    Log(QStringLiteral("preview"), key, shift);
    switch (preview) {
      case Preview::Consumes: key = 0; break;
      case Preview::EnterToTab:
        if (key == vk::Return) key = vk::Tab;
        break;
      // The exception is not seen by the test directly; the Raises test shows it is reported after
      // the event.
      case Preview::Raises: throw Exception(QStringLiteral("fallo en la vista previa"));
      case Preview::Passes: break;
    }
  }
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ShowAndActivate must succeed, otherwise the synthetic keys would reach no focused window.
    form.reset(CreateDesigned<TPipelineForm>(nullptr));
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  }
  // Waits for posted events, checks that the focus really moved, and clears the log so that keys
  // from setup are not counted.
  void Focus(ControlCore* control) {
    control->SetFocus();
    testing::ProcessPosted();
    ASSERT_TRUE(control->Focused());
    form->log.clear();
  }
  std::unique_ptr<TPipelineForm> form;
};

}  // namespace

// The order is preview, then the edit's OnKeyDown, then the main-menu shortcut, because the edit
// does nothing with F3.
TEST_F(PipelineTest, F3PassedByThePreviewReachesTheEditAndThenTheMenu) {
  Focus(form->edit);
  testing::KeyTo(form.get(), Qt::Key_F3);
  EXPECT_EQ(form->log, (QStringList{"preview F3", "Edit F3"}));
  EXPECT_EQ(form->f3Clicks, 1);
}

// Zeroing the key in the preview stops both the edit's OnKeyDown and the menu's shortcut.
TEST_F(PipelineTest, F3ConsumedByThePreviewGoesNowhereElse) {
  Focus(form->edit);
  form->preview = Preview::Consumes;
  testing::KeyTo(form.get(), Qt::Key_F3);
  EXPECT_EQ(form->log, QStringList{"preview F3"});
  EXPECT_EQ(form->f3Clicks, 0);
}

// The preview turns Enter into Tab, so only the preview logs Enter, and focus moves from check to
// the next sibling.
TEST_F(PipelineTest, EnterTurnedIntoTabMovesToTheNextTabOrderSibling) {
  Focus(form->check);
  form->preview = Preview::EnterToTab;
  testing::KeyTo(form.get(), Qt::Key_Return);
  EXPECT_EQ(form->log, QStringList{"preview Enter"});
  EXPECT_TRUE(form->next->Focused());
}

// The edit uses Ctrl+C itself, so the menu item with the same shortcut is not clicked. Selecting
// characters 0 to 3 of "año nuevo" copies "año".
TEST_F(PipelineTest, CtrlCInAnEditWithASelectionCopiesAndClicksNoItem) {
  Focus(form->edit);
  form->edit->setText(QStringLiteral("año nuevo"));
  form->edit->setSelection(0, 3);
  // Cleared so that text copied earlier cannot satisfy the check.
  QApplication::clipboard()->clear();
  testing::KeyTo(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("año"));
  EXPECT_EQ(form->copyClicks, 0);
}

// The grid leaves Ctrl+C, so after its OnKeyDown the menu item is clicked once.
TEST_F(PipelineTest, CtrlCThatTheControlLeavesClicksTheMenuItem) {
  Focus(form->grid);
  testing::KeyTo(form.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(form->copyClicks, 1);
  EXPECT_EQ(form->log, (QStringList{"preview Ctrl+C", "Grid Ctrl+C"}));
}

// The grid's KeyDown zeroes the arrow before OnKeyDown, so the log holds only the preview's entry.
TEST_F(PipelineTest, ArrowsHandledByTheControlNeverReachItsOnKeyDown) {
  Focus(form->grid);
  testing::KeyTo(form.get(), Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(form->grid->seen, QStringList{"Shift+Down"});
  EXPECT_EQ(form->log, QStringList{"preview Shift+Down"});
  EXPECT_TRUE(form->grid->Focused());
}

// The edit's own arrow handling still runs after the pipeline, moving the caret from 2 to 1.
TEST_F(PipelineTest, LeftMovesTheCaretAndKeepsTheFocus) {
  Focus(form->edit);
  form->edit->setText(QStringLiteral("abcd"));
  form->edit->setCursorPosition(2);
  testing::KeyTo(form.get(), Qt::Key_Left);
  EXPECT_EQ(form->edit->cursorPosition(), 1);
  EXPECT_TRUE(form->edit->Focused());
}

// F10 travels the pipeline like any key and activates no menu-bar action.
TEST_F(PipelineTest, F10ReachesThePreview) {
  Focus(form->edit);
  testing::KeyTo(form.get(), Qt::Key_F10);
  EXPECT_EQ(form->log, (QStringList{"preview F10", "Edit F10"}));
  EXPECT_FALSE(form->MenuBar()->activeAction());
}

// A throwing preview loses the key, so no "x" is typed and only the preview logged it. The report
// is posted, so it appears only after ProcessPosted, and exactly once. The letter is logged as "X"
// because letter codes are uppercase.
TEST_F(PipelineTest, ARaisingPreviewSwallowsTheKeyAndReportsOnceAfterTheEvent) {
  Focus(form->edit);
  form->preview = Preview::Raises;
  testing::KeysTo(form.get(), QStringLiteral("x"));
  EXPECT_TRUE(testing::TakeExceptionReports().empty());  // not yet: the report is posted
  testing::ProcessPosted();
  const auto reports = testing::TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, QStringLiteral("fallo en la vista previa"));
  EXPECT_EQ(form->edit->text(), QString());
  EXPECT_EQ(form->log, QStringList{"preview X"});
}

// OnKeyPress gets each typed character by reference. A null QChar drops it, and anything else is
// inserted in its place: "ñaxé" becomes Ñ, A, nothing, É.
TEST_F(PipelineTest, TypedCharactersPassKeyPressWhichMayReplaceOrDiscardThem) {
  Focus(form->edit);
  form->edit->OnKeyPress = [](QObject*, QChar& key) {
    if (key == QLatin1Char('x'))
      key = QChar();
    else
      key = key.toUpper();
  };
  testing::KeysTo(form.get(), QStringLiteral("ñaxé"));
  EXPECT_EQ(form->edit->text(), QStringLiteral("ÑAÉ"));
}

// With nothing focused, the form's own OnKeyDown gets the keys. F6 passes on to the menu item,
// which is clicked once, while PgDn is zeroed there.
TEST(FormKeyTest, AFormWithoutFocusedControlsGetsTheKeysItselfThenItsMenu) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 200, 100);
  auto* menu = new TMainMenu(form.get());
  auto* item = new TMenuItem(form.get());
  item->SetShortCut(TextToShortCut(QStringLiteral("F6")));
  int clicks = 0;
  item->OnClick = [&](QObject*) { ++clicks; };
  menu->Items()->Add(item);
  form->SetMenu(menu);
  QStringList keys;
  form->OnKeyDown = [&](QObject*, int& key, TShiftState shift) {
    keys << ShortCutToText(ShortCut(key, shift));
    if (key == vk::Next) key = 0;
  };
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  testing::KeyTo(form.get(), Qt::Key_F6);
  testing::KeyTo(form.get(), Qt::Key_PageDown);
  EXPECT_EQ(keys, (QStringList{"F6", "PgDn"}));
  EXPECT_EQ(clicks, 1);
}

// Text committed by an input method also passes OnKeyPress character by character: é becomes É, ü
// is dropped and ñ becomes Ñ.
TEST_F(PipelineTest, ComposedTextFromDeadKeysPassesKeyPressToo) {
  Focus(form->edit);
  form->edit->OnKeyPress = [](QObject*, QChar& key) {
    if (key == QChar(u'ü'))
      key = QChar();
    else
      key = key.toUpper();
  };
  for (const QString& composed : {QStringLiteral("é"), QStringLiteral("ü"), QStringLiteral("ñ")}) {
    QInputMethodEvent event;
    event.setCommitString(composed);
    QApplication::sendEvent(form->edit, &event);
  }
  EXPECT_EQ(form->edit->text(), QStringLiteral("ÉÑ"));
}

// Once a Control press reaches a control, IsCtrlPressed reports true.
TEST_F(PipelineTest, TheCtrlHookFollowsTheKeyboard) {
  Focus(form->grid);
  QTest::keyPress(form->grid, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_TRUE(IsCtrlPressed());
  QTest::keyRelease(form->grid, Qt::Key_Control, Qt::NoModifier);
  QTest::keyClick(form->grid, Qt::Key_A);
}

// Every QAction under every TForm window must be widget-scoped, so a shortcut cannot fire from
// another window. The forms click the items themselves.
TEST_F(PipelineTest, EveryQActionOfEveryLiveFormIsAWidgetShortcut) {
  auto other = std::unique_ptr<TPipelineForm>(CreateDesigned<TPipelineForm>(nullptr));
  other->Show();
  testing::ProcessPosted();
  int actions = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!qobject_cast<TForm*>(window)) continue;
    for (QAction* action : window->findChildren<QAction*>()) {
      ++actions;
      EXPECT_EQ(action->shortcutContext(), Qt::WidgetShortcut) << action->text().toStdString();
    }
  }
  // Each pipeline form has one submenu with two items, which makes three actions per form and six
  // for both.
  EXPECT_GE(actions, 6);  // the menus of both forms are mirrored
  // The menu bar stays inside the window rather than being a native one.
  EXPECT_FALSE(form->MenuBar()->isNativeMenuBar());
}

}  // namespace ov

#include "test_keyboard.moc"
