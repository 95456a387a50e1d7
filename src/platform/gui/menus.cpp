/*
 * Keeps a tree of TMenuItem objects as the source of truth and mirrors it into Qt menus. Any
 * property or structure change on an item climbs to the root to find its TMenu, which marks itself
 * dirty and posts one zero-delay timer that calls the subclass's Mirror. Mirror clears the Qt
 * widget and refills it from the visible items, wiring each QAction's trigger back to
 * TMenuItem::Click. TMainMenu fills a QMenuBar handed to it; TPopupMenu fills a QMenu it owns,
 * built on first use.
 */
#include "platform/gui/menus.h"

#include "platform/exceptions.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"

#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTimer>

#include <algorithm>

namespace ov {

// ---- TMenuItem ------------------------------------------------------------------------------

TMenuItem::TMenuItem(ComponentCore* owner) : TComponent(owner) {}

// Drops the action link first, then leaves the parent's list so the parent keeps no pointer to
// this item, and only then frees the sub-items.
TMenuItem::~TMenuItem() {
  actionLink_.reset();
  if (parent_) parent_->Remove(this);
  Clear();
  BeforeDestruction();
}

// Only the root carries menu_, so an item in a detached subtree answers null and its changes go
// nowhere.
TMenu* TMenuItem::Menu() const {
  const TMenuItem* root = this;
  while (root->parent_) root = root->parent_;
  return root->menu_;
}

void TMenuItem::Changed() {
  if (TMenu* menu = Menu()) menu->Changed();
}

// Each generated setter returns early on an equal value, so setting the same value again schedules
// no rebuild.
#define OV_ITEM_SETTER(Setter, member, Type) \
  void TMenuItem::Setter(Type value) {       \
    if (member == value) return;             \
    member = value;                          \
    Changed();                               \
  }
OV_ITEM_SETTER(SetCaption, caption_, const QString&)
OV_ITEM_SETTER(SetShortCut, shortCut_, TShortCut)
OV_ITEM_SETTER(SetVisible, visible_, bool)
OV_ITEM_SETTER(SetEnabled, enabled_, bool)
OV_ITEM_SETTER(SetRadioItem, radioItem_, bool)
OV_ITEM_SETTER(SetGroupIndex, groupIndex_, int)
OV_ITEM_SETTER(SetHint, hint_, const QString&)
OV_ITEM_SETTER(SetImageIndex, imageIndex_, int)
#undef OV_ITEM_SETTER

void TMenuItem::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  // Only on checking: siblings with the radio flag and the same group index are cleared through
  // checked_ directly, without their own Changed; the one Changed below covers them all. E.g.
  // radio items A, B, C in group 1: checking B clears A and C.
  if (checked && radioItem_ && parent_)
    for (TMenuItem* sibling : parent_->items_)
      if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) sibling->checked_ = false;
  Changed();
}

TAction* TMenuItem::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TMenuItem::SetAction(TAction* action) {
  actionLink_.reset();
  // The link calls ApplyAction with the action's state; the destructor resets the link before
  // anything else, so the captured this is not used afterwards.
  if (action)
    actionLink_ = std::make_unique<TActionLink>(action, TActionClient{[this](const TAction& a) { ApplyAction(a); }});
}

// Fields are assigned directly, bypassing the setters, so the whole update ends in one Changed;
// the extra one SetChecked may raise is merged by TMenu::Changed.
void TMenuItem::ApplyAction(const TAction& action) {
  caption_ = action.Caption();
  hint_ = action.Hint();
  shortCut_ = action.ShortCut();
  enabled_ = action.Enabled();
  visible_ = action.Visible();
  imageIndex_ = action.ImageIndex();
  // Goes through SetChecked so radio siblings are unchecked as well.
  SetChecked(action.Checked());
  Changed();
}

TMenuItem* TMenuItem::Items(int index) const {
  CheckListIndex(index, Count());
  return items_[size_t(index)];
}

void TMenuItem::Insert(int index, TMenuItem* item) {
  // An item that already has a parent must be removed first, which keeps each item in a single
  // parent's list.
  if (item->parent_) throw EInvalidOperation(QStringLiteral("Menu inserted twice"));
  // Count() itself is a valid position (append); any index outside 0 .. Count() is handed to
  // CheckListIndex.
  if (index < 0 || index > Count()) CheckListIndex(index, Count());
  items_.insert(items_.begin() + index, item);
  item->parent_ = this;
  Changed();
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

int TMenuItem::IndexOf(const TMenuItem* item) const {
  const auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  items_.erase(items_.begin() + index);
  item->parent_ = nullptr;
  Changed();
}

void TMenuItem::Remove(TMenuItem* item) {
  const int index = IndexOf(item);
  if (index >= 0) Delete(index);
}

// Taking the last item each time lets Delete clear its parent_ before the delete, so the item's
// destructor finds no parent and does not call Remove again.
void TMenuItem::Clear() {
  while (!items_.empty()) {
    TMenuItem* item = items_.back();
    Delete(Count() - 1);
    delete item;
  }
}

// A linked action that reports it executed consumes the click; otherwise OnClick runs.
void TMenuItem::Click() {
  if (!enabled_) return;
  if (actionLink_ && actionLink_->Execute()) return;
  if (OnClick) OnClick(this);
}

// Depth-first in item order; only leaf items match, so a sub-menu header with the shortcut is
// passed over while its children are still searched.
TMenuItem* TMenuItem::FindShortCut(TShortCut shortCut) {
  for (TMenuItem* item : items_) {
    if (!item->visible_ || !item->enabled_) continue;
    if (item->shortCut_ == shortCut && item->items_.empty()) return item;
    if (TMenuItem* found = item->FindShortCut(shortCut)) return found;
  }
  return nullptr;
}

// ---- TMenu ----------------------------------------------------------------------------------

TMenu::TMenu(ComponentCore* owner) : TComponent(owner), items_(new TMenuItem(nullptr)) { items_->menu_ = this; }

// Clearing menu_ on the root first means the Changed calls raised while the tree is torn down
// reach no menu.
TMenu::~TMenu() {
  BeforeDestruction();
  items_->menu_ = nullptr;
  delete items_;
}

namespace {

// Menus whose icons are drawn at a size of their own.
class TMenuIconStyle : public QProxyStyle {
 public:
  explicit TMenuIconStyle(int size) : size_(size) {}
  // Only the small icon size, which QMenu uses for action icons, is replaced; every other metric
  // comes from the base style.
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_SmallIconSize) return size_;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

 private:
  int size_;
};

}  // namespace

TImageList* TMenu::Images() const { return images_; }

void TMenu::SetImages(TImageList* images) {
  images_ = images;
  Changed();
}

// Any number of changes within one event produce one posted rebuild. dirty_ stays set, so a direct
// Mirror before the timer also rebuilds; the timer is bound to this and is dropped if the menu is
// destroyed first.
void TMenu::Changed() {
  dirty_ = true;
  if (posted_) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    Guard(this, [this] { Mirror(); });
  });
}

namespace {

// A mirrored action: shows the item's shortcut, never fires it (the form's keys click items).
void MirrorItem(QAction* action, TMenuItem* item) {
  // A separator's caption "-" would be drawn as the separator's section title.
  action->setText(item->IsLine() ? QString() : item->Caption());
  action->setShortcutContext(Qt::WidgetShortcut);
  if (item->IsLine()) action->setSeparator(true);
  action->setShortcut(QKeySequence(ShortCutToQtText(item->ShortCut())));
  action->setEnabled(item->Enabled());
  // An item is checkable while it is checked or a radio item, so unchecking a plain item makes its
  // action non-checkable at the next rebuild.
  action->setCheckable(item->Checked() || item->RadioItem());
  action->setChecked(item->Checked());
  action->setToolTip(item->Hint());
  // A guarded pointer, so a click arriving after the item was deleted does nothing.
  const QPointer<TMenuItem> target(item);
  QObject::connect(action, &QAction::triggered, action, [target, action] {
    if (!target) return;
    // Qt toggles a checkable action before emitting triggered; this puts the display back to the
    // item's state before Click decides any change.
    action->setChecked(target->Checked());  // the item says whether it is checked
    Guard(target, [&] { target->Click(); });
  });
}

}  // namespace

// Only actions parented to this widget are deleted; a sub-menu's action belongs to that QMenu and
// goes with it in qDeleteAll of the direct child menus.
void TMenu::ClearMenu(QWidget* menu) {
  for (QAction* action : menu->actions()) {
    menu->removeAction(action);
    if (action->parent() == menu) delete action;
  }
  qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
}

void TMenu::FillMenu(QWidget* menu, const TMenuItem& items) {
  // The cached style is rebuilt only when the list's width differs from its size, e.g. a list
  // changed from 16 to 24 pixels gets a new style at 24.
  if (images_ && (!iconStyle_ || iconStyle_->pixelMetric(QStyle::PM_SmallIconSize) != images_->Width()))
    iconStyle_ = std::make_unique<TMenuIconStyle>(images_->Width());
  for (int i = 0; i < items.Count(); ++i) {
    TMenuItem* item = items.Items(i);
    if (!item->Visible()) continue;
    QAction* action = nullptr;
    if (item->Count() > 0) {
      auto* sub = new QMenu(menu);
      if (images_) sub->setStyle(iconStyle_.get());
      FillMenu(sub, *item);
      action = sub->menuAction();
    } else {
      action = new QAction(menu);
    }
    MirrorItem(action, item);
    // Separators get no icon; other items ask the list for their ImageIndex, which starts at -1.
    if (images_ && !item->IsLine()) action->setIcon(images_->Icon(item->ImageIndex()));
    menu->addAction(action);
  }
}

// ---- TMainMenu ------------------------------------------------------------------------------

TMainMenu::TMainMenu(ComponentCore* owner) : TMenu(owner) {}

// The old bar is emptied so it keeps no actions wired to items; the new bar is filled at the next
// Mirror because dirty_ is set.
void TMainMenu::SetMenuBar(QMenuBar* bar) {
  if (bar_) ClearMenu(bar_);
  bar_ = bar;
  dirty_ = true;
}

void TMainMenu::Mirror() {
  // Without a bar the tree stays dirty, so a bar set later is still filled.
  if (!dirty_ || !bar_) return;
  dirty_ = false;
  ClearMenu(bar_);
  FillMenu(bar_, *Items());
}

// ---- TPopupMenu -----------------------------------------------------------------------------

TPopupMenu::TPopupMenu(ComponentCore* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() { BeforeDestruction(); }

void TPopupMenu::Mirror() {
  // Builds on first use even when not dirty, since menu_ does not exist yet.
  if (!dirty_ && menu_) return;
  dirty_ = false;
  if (!menu_) menu_ = std::make_unique<QMenu>();
  ClearMenu(menu_.get());
  FillMenu(menu_.get(), *Items());
}

// OnPopup runs before Mirror, so items it changes show in this popup; exec blocks until the menu
// closes.
void TPopupMenu::Popup(const QPoint& globalPos) {
  if (OnPopup) OnPopup(this);
  Mirror();
  menu_->exec(globalPos);
}

}  // namespace ov
