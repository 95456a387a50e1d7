// Menus: our item tree is the truth; a non-native QMenuBar (main menu) or QMenus (popups)
// mirror it, rebuilt when it changed. Every mirrored QAction only shows its shortcut
// (Qt::WidgetShortcut): the form's key handling clicks the items.
#pragma once

#include "platform/component.h"
#include "platform/gui/keyboard.h"

#include <QPoint>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMenuBar;
class QStyle;
class QWidget;

namespace ov {

class TAction;
class TActionLink;
class TImageList;
class TMenu;

class TMenuItem : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool RadioItem READ RadioItem WRITE SetRadioItem)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)

 public:
  explicit TMenuItem(ComponentCore* owner = nullptr);
  ~TMenuItem() override;

  // "-" makes a separator; "&" marks the mnemonic.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  bool IsLine() const { return caption_ == QLatin1String("-"); }
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut shortCut);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Checking a radio item unchecks the other radio items of its group among its siblings.
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool RadioItem() const { return radioItem_; }
  void SetRadioItem(bool radio);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  QString Hint() const { return hint_; }
  void SetHint(const QString& hint);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  // The item follows the action (caption, hint, shortcut, state); its click executes it.
  TAction* Action() const;
  void SetAction(TAction* action);

  // Sub-items (apart from ownership: an item may be owned by the form and placed here).
  int Count() const { return int(items_.size()); }
  TMenuItem* Items(int index) const;
  TMenuItem* Parent() const { return parent_; }
  void Insert(int index, TMenuItem* item);
  void Add(TMenuItem* item);
  int IndexOf(const TMenuItem* item) const;
  // Takes the item out of the list (it is not freed).
  void Delete(int index);
  void Remove(TMenuItem* item);
  void Clear();  // frees the sub-items (freeing an item frees its sub-items too)
  // Runs the action or OnClick when enabled.
  virtual void Click();
  // The first visible, enabled item at or below this one with the shortcut (hidden and
  // disabled items and their sub-items are skipped); null when none.
  TMenuItem* FindShortCut(TShortCut shortCut);

  TNotifyEvent OnClick;

  // The menu whose tree holds the item (null when detached).
  TMenu* Menu() const;

 private:
  friend class TMenu;
  void Changed();
  void ApplyAction(const TAction& action);

  QString caption_, hint_;
  TShortCut shortCut_ = 0;
  bool visible_ = true, enabled_ = true, checked_ = false, radioItem_ = false;
  int groupIndex_ = 0;
  int imageIndex_ = -1;
  std::vector<TMenuItem*> items_;
  TMenuItem* parent_ = nullptr;
  TMenu* menu_ = nullptr;  // set on the root item only
  std::unique_ptr<TActionLink> actionLink_;
};

// Base of the main and popup menus: the root item and the lazy mirror.
class TMenu : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TMenu(ComponentCore* owner = nullptr);
  ~TMenu() override;
  TMenuItem* Items() const { return items_; }
  // The pictures of the items (by their ImageIndex), shown at the list's size.
  TImageList* Images() const;
  void SetImages(TImageList* images);
  // The tree changed: the mirror is rebuilt after the current event (or by Mirror).
  void Changed();
  // Rebuilds the Qt mirror now when the tree changed.
  virtual void Mirror() = 0;

 protected:
  // Fills a menu (or a menu bar, through add) with the visible items.
  void FillMenu(QWidget* menu, const TMenuItem& items);
  // Removes the mirrored actions and sub-menus.
  static void ClearMenu(QWidget* menu);
  bool dirty_ = true;

 private:
  TMenuItem* items_;
  QPointer<TImageList> images_;
  // The sub-menus' style while there are pictures: icons at the list's size.
  std::unique_ptr<QStyle> iconStyle_;
  bool posted_ = false;
};

// The menu of a form: mirrored by the form's non-native menu bar.
class TMainMenu : public TMenu {
  Q_OBJECT

 public:
  explicit TMainMenu(ComponentCore* owner = nullptr);
  void SetMenuBar(QMenuBar* bar);
  void Mirror() override;

 private:
  QPointer<QMenuBar> bar_;
};

class TPopupMenu : public TMenu {
  Q_OBJECT

 public:
  explicit TPopupMenu(ComponentCore* owner = nullptr);
  ~TPopupMenu() override;
  // Shows the menu at a screen point (OnPopup first) and returns when it closes.
  void Popup(const QPoint& globalPos);
  void Mirror() override;
  QMenu* QtMenu() const { return menu_.get(); }
  // The control the menu was shown for.
  QObject* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(QObject* component) { popupComponent_ = component; }

  TNotifyEvent OnPopup;

 private:
  std::unique_ptr<QMenu> menu_;
  QPointer<QObject> popupComponent_;
};

}  // namespace ov
