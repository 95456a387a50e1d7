// Menus and actions: the item tree, radio groups, shortcuts by key, the Qt mirror and action
// links.
#include "guitestsupport.h"
#include "platform/exceptions.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "test_gui_controls.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Captions of the item's direct children, in order.
QStringList Captions(const TMenuItem& parent) {
  QStringList captions;
  for (int i = 0; i < parent.Count(); ++i) captions << parent.Items(i)->Caption();
  return captions;
}

// Flattens a Qt menu to one string per action. A separator is written as "-" plus its text, a
// shortcut follows a tab in Qt's text form, and a disabled action gets " (off)".
QStringList Mirrored(QWidget* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    QString text = action->isSeparator() ? QStringLiteral("-") + action->text() : action->text();
    if (!action->shortcut().isEmpty()) text += QLatin1Char('\t') + action->shortcut().toString();
    if (!action->isEnabled()) text += QStringLiteral(" (off)");
    texts << text;
  }
  return texts;
}

}  // namespace

// Insert takes a position in the current list; position 9 on four items throws EListError. An item
// that is already in a tree cannot be added again.
TEST(MenuTest, InsertAtAPositionDeleteAndMoveBetweenMenus) {
  TComponent owner;
  TMainMenu main(&owner);
  TPopupMenu popup(&owner);
  TMenuItem* root = main.Items();
  root->Add(NewItem(&owner, QStringLiteral("Uno")));
  root->Add(NewItem(&owner, QStringLiteral("Tres")));
  root->Insert(1, NewItem(&owner, QStringLiteral("Dos")));
  root->Insert(0, NewItem(&owner, QStringLiteral("Cero")));
  EXPECT_EQ(Captions(*root), (QStringList{"Cero", "Uno", "Dos", "Tres"}));
  EXPECT_THROW(root->Insert(9, NewItem(&owner, QStringLiteral("Lejos"))), EListError);
  EXPECT_THROW(root->Add(root->Items(0)), EInvalidOperation);  // already placed
  // Copy the item to the popup: out of one tree, into the other.
  TMenuItem* moved = root->Items(2);
  // Delete takes the item out of its parent without freeing it, so it can go into the popup, and
  // the item then reports the popup as its menu.
  root->Delete(2);
  popup.Items()->Add(moved);
  EXPECT_EQ(Captions(*root), (QStringList{"Cero", "Uno", "Tres"}));
  EXPECT_EQ(popup.Items()->IndexOf(moved), 0);
  EXPECT_EQ(moved->Menu(), &popup);
  // Freeing an item takes it out of its parent.
  delete root->Items(0);
  EXPECT_EQ(Captions(*root), (QStringList{"Uno", "Tres"}));
}

// Items 0 to 3 are radio items; 0 to 2 are in group 1, and 3 and 4 are in group 2. Checking 1
// unchecks 0, 3 is the only radio item in its group, and 4 is not a radio item, which gives
// ".x.xx".
TEST(MenuTest, CheckingARadioItemUnchecksItsGroup) {
  TComponent owner;
  TMainMenu menu(&owner);
  std::vector<TMenuItem*> items;
  for (int i = 0; i < 5; ++i) {
    TMenuItem* item = NewItem(&owner, QString::number(i));
    item->SetRadioItem(i != 4);
    item->SetGroupIndex(i < 3 ? 1 : 2);
    menu.Items()->Add(item);
    items.push_back(item);
  }
  items[4]->SetChecked(true);  // not a radio item: stays checked through the others
  items[0]->SetChecked(true);
  items[3]->SetChecked(true);
  items[1]->SetChecked(true);
  const auto checked = [&] {
    QString s;
    for (TMenuItem* item : items) s += item->Checked() ? QLatin1Char('x') : QLatin1Char('.');
    return s;
  };
  EXPECT_EQ(checked(), QStringLiteral(".x.xx"));
}

// Items in two submenus share F4. The key clicks the first match in tree order that is visible and
// enabled and whose parent is too; when both are off, nothing is clicked.
TEST(MenuTest, KeysClickOnlyVisibleEnabledItems) {
  struct Case {
    const char* name;
    std::function<void(TMenuItem& sub, TMenuItem& first, TMenuItem& second)> setUp;
    const char* clicked;
  };
  const Case cases[] = {
      {"first match", [](TMenuItem&, TMenuItem&, TMenuItem&) {}, "first"},
      {"first hidden", [](TMenuItem&, TMenuItem& f, TMenuItem&) { f.SetVisible(false); }, "second"},
      {"first disabled", [](TMenuItem&, TMenuItem& f, TMenuItem&) { f.SetEnabled(false); }, "second"},
      {"both off",
       [](TMenuItem&, TMenuItem& f, TMenuItem& s) {
         f.SetEnabled(false);
         s.SetVisible(false);
       },
       ""},
      {"parent disabled", [](TMenuItem& p, TMenuItem&, TMenuItem&) { p.SetEnabled(false); }, "second"},
      {"parent hidden", [](TMenuItem& p, TMenuItem&, TMenuItem&) { p.SetVisible(false); }, "second"},
  };
  for (const Case& c : cases) {
    // A fresh form for each case, so one setup does not carry over to the next.
    std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
    form->SetBounds(0, 0, 300, 150);
    auto* menu = new TMainMenu(form.get());
    TMenuItem* sub = NewItem(form.get(), QStringLiteral("&Edición"));
    TMenuItem* first = NewItem(form.get(), QStringLiteral("Primero"), QStringLiteral("F4"));
    TMenuItem* other = NewItem(form.get(), QStringLiteral("&Otro"));
    TMenuItem* second = NewItem(form.get(), QStringLiteral("Segundo"), QStringLiteral("F4"));
    menu->Items()->Add(sub);
    sub->Add(first);
    menu->Items()->Add(other);
    other->Add(second);
    QString clicked;
    first->OnClick = [&](QObject*) { clicked += QStringLiteral("first"); };
    second->OnClick = [&](QObject*) { clicked += QStringLiteral("second"); };
    form->SetMenu(menu);
    // The setup runs after SetMenu, so state changed after mirroring must still be respected.
    c.setUp(*sub, *first, *second);
    auto* edit = Place<TTestEdit>(form.get(), form.get(), 10, 40, 100, 24);
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    edit->SetFocus();
    // The focused edit has no use for F4, so the key goes on to the menu.
    testing::KeyTo(form.get(), Qt::Key_F4);
    EXPECT_EQ(clicked, QString::fromLatin1(c.clicked)) << c.name;
  }
}

// Another window belongs to the main form and reaches its menu's shortcuts (the window list).
TEST(MenuTest, OtherWindowsBelongToTheMainFormAndReachItsShortcuts) {
  // The first form created through the application becomes its main form.
  std::unique_ptr<TForm> main(Application()->CreateForm<TForm>());
  ASSERT_EQ(Application()->MainForm(), main.get());
  main->SetBounds(0, 0, 300, 150);
  auto* menu = new TMainMenu(main.get());
  TMenuItem* help = NewItem(main.get(), QStringLiteral("A&yuda"));
  TMenuItem* windows = NewItem(main.get(), QStringLiteral("Lista de ventanas"), QStringLiteral("Ctrl+O"));
  menu->Items()->Add(help);
  help->Add(windows);
  int clicks = 0;
  windows->OnClick = [&](QObject*) { ++clicks; };
  main->SetMenu(menu);
  ASSERT_TRUE(testing::ShowAndActivate(main.get()));
  std::unique_ptr<TForm> other(CreateDesigned<TForm>(nullptr));
  other->SetBounds(0, 0, 300, 150);
  auto* edit = Place<TTestEdit>(other.get(), other.get(), 10, 40, 100, 24);
  ASSERT_TRUE(testing::ShowAndActivate(other.get(), QPoint(320, 0)));
  // The second window is transient for the main one; the F4 and Ctrl+O tests rely on this to reach
  // the main menu.
  EXPECT_EQ(other->windowHandle()->transientParent(), main->windowHandle());
  edit->SetFocus();
  // Ctrl+O pressed in the other window clicks the main form's item once.
  testing::KeyTo(other.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
}

// Changes to items reach the Qt menus only once posted events are processed. Qt prints the
// shortcut as "Ctrl+Shift+F7", whereas this code writes "Shift+Ctrl+F7".
TEST(MenuTest, TheMirrorFollowsTheTreeAfterTheCurrentEvent) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  auto* menu = new TMainMenu(form.get());
  TMenuItem* file = NewItem(form.get(), QStringLiteral("&Archivo"));
  TMenuItem* open = NewItem(form.get(), QStringLiteral("&Abrir"), QStringLiteral("Ctrl+A"));
  // The caption "-" makes the item a separator.
  TMenuItem* line = NewItem(form.get(), QStringLiteral("-"));
  TMenuItem* find = NewItem(form.get(), QStringLiteral("Buscar"), QStringLiteral("Shift+Ctrl+F7"));
  menu->Items()->Add(file);
  file->Add(open);
  file->Add(line);
  file->Add(find);
  form->SetMenu(menu);
  ASSERT_EQ(form->MenuBar()->actions().size(), 1);
  QMenu* sub = form->MenuBar()->actions()[0]->menu();
  EXPECT_EQ(Mirrored(sub), (QStringList{"&Abrir\tCtrl+A", "-", "Buscar\tCtrl+Shift+F7"}));
  find->SetEnabled(false);
  open->SetCaption(QStringLiteral("&Abrir..."));
  // The caption and enabled changes show up only after this step.
  testing::ProcessPosted();
  sub = form->MenuBar()->actions()[0]->menu();
  EXPECT_EQ(Mirrored(sub), (QStringList{"&Abrir...\tCtrl+A", "-", "Buscar\tCtrl+Shift+F7 (off)"}));
  // A mirrored action never fires by its shortcut: the form clicks the items.
  int clicks = 0;
  open->OnClick = [&](QObject*) { ++clicks; };
  // Triggering the mirrored action, as a click in the open menu does, runs the item's OnClick.
  sub->actions()[0]->trigger();  // a click in the open menu
  EXPECT_EQ(clicks, 1);
}

// With an image list the items show their pictures at the list's size; without one none.
TEST(MenuTest, ItemsShowTheirPicturesAtTheSizeOfTheMenusImageList) {
  // The list holds a red picture at index 0 and a blue one at index 1, both 24x24.
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  auto* images = new TImageList(form.get());
  images->SetWidth(24);
  images->SetHeight(24);
  for (Qt::GlobalColor color : {Qt::red, Qt::blue}) {
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(color);
    images->Add(image);
  }
  auto* menu = new TMainMenu(form.get());
  TMenuItem* file = NewItem(form.get(), QStringLiteral("&Archivo"));
  TMenuItem* users = NewItem(form.get(), QStringLiteral("&Usuarios"));
  users->SetImageIndex(1);
  TMenuItem* plain = NewItem(form.get(), QStringLiteral("Salir"));
  menu->Items()->Add(file);
  file->Add(users);
  file->Add(plain);
  form->SetMenu(menu);
  QMenu* sub = form->MenuBar()->actions()[0]->menu();
  // Without an image list, even an item with an image index shows no icon.
  EXPECT_TRUE(sub->actions()[0]->icon().isNull());

  menu->SetImages(images);
  // Mirror rebuilds the Qt menus at once, without waiting for posted events.
  menu->Mirror();
  sub = form->MenuBar()->actions()[0]->menu();
  const QIcon icon = sub->actions()[0]->icon();
  ASSERT_FALSE(icon.isNull());
  // Image index 1 is the blue picture, so the icon's centre is blue.
  EXPECT_EQ(icon.pixmap(24, 24).toImage().pixelColor(12, 12), QColor(Qt::blue));
  EXPECT_TRUE(sub->actions()[1]->icon().isNull()) << "an item without a picture";
  // The submenu's icon size follows the list's 24, and each row is at least that tall.
  EXPECT_EQ(sub->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, sub), 24);
  EXPECT_GE(sub->actionGeometry(sub->actions()[0]).height(), 24);
}

// Linking copies the action's caption and shortcut to the item, and later changes to enabled,
// checked and hint follow it.
TEST(ActionTest, ABoundItemFollowsItsActionAndExecutesIt) {
  TComponent owner;
  TActionList list(&owner);
  auto* action = new TAction(&owner);
  action->SetActionList(&list);
  action->SetCaption(QStringLiteral("&Guardar"));
  action->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+S")));
  TMainMenu menu(&owner);
  TMenuItem* item = NewItem(&owner, QStringLiteral("sin acción"));
  menu.Items()->Add(item);
  item->SetAction(action);
  EXPECT_EQ(item->Caption(), QStringLiteral("&Guardar"));
  EXPECT_EQ(item->ShortCut(), TextToShortCut(QStringLiteral("Ctrl+S")));
  action->SetEnabled(false);
  action->SetChecked(true);
  action->SetHint(QStringLiteral("Guarda el registro"));
  EXPECT_FALSE(item->Enabled());
  EXPECT_TRUE(item->Checked());
  EXPECT_EQ(item->Hint(), QStringLiteral("Guarda el registro"));
  int executed = 0;
  action->OnExecute = [&](QObject* sender) {
    EXPECT_EQ(sender, action);
    ++executed;
  };
  // While the action is disabled, a click on the item does not run it.
  item->Click();  // disabled: nothing
  action->SetEnabled(true);
  item->Click();
  EXPECT_EQ(executed, 1);
  // The list may handle the action first.
  list.OnExecute = [](TAction*, bool& handled) { handled = true; };
  EXPECT_TRUE(action->Execute());
  EXPECT_EQ(executed, 1);
  EXPECT_EQ(list.ActionCount(), 1);
  // Freeing the action clears the item's link and removes it from the list.
  delete action;
  EXPECT_EQ(item->Action(), nullptr);
  EXPECT_EQ(list.ActionCount(), 0);
  item->Click();  // the link is gone: no crash, nothing runs
}

}  // namespace ov
