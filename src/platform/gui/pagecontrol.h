// Page control: a tab bar of the visible tabs above a stack of pages. The active page may have a
// hidden tab (then it still shows); the bar hides when no tab is visible.
#pragma once

#include "platform/gui/controls.h"

#include <QPointer>

#include <vector>

class QTabBar;

namespace ov {

class TPageControl;

class TTabSheet : public TWinControl {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomPage;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool TabVisible READ TabVisible WRITE SetTabVisible)

 public:
  explicit TTabSheet(ComponentCore* owner, QWidget* parent = nullptr);
  ~TTabSheet() override;

  TPageControl* PageControl() const { return pageControl_; }
  // Moves the page to the end of that control's pages (null: out of any).
  void SetPageControl(TPageControl* control);
  int PageIndex() const;
  void SetPageIndex(int index);
  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }

 private:
  friend class TPageControl;
  QPointer<TPageControl> pageControl_;
  QString caption_;
  bool tabVisible_ = true;
  int imageIndex_ = -1;
};

using TTabChangingEvent = std::function<void(QObject* sender, bool& allowChange)>;

class TPageControl : public TWinControl {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomTabControl;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(int ActivePageIndex READ ActivePageIndex WRITE SetActivePageIndex)
  Q_PROPERTY(bool MultiLine READ MultiLine WRITE SetMultiLine)

 public:
  explicit TPageControl(ComponentCore* owner, QWidget* parent = nullptr);
  ~TPageControl() override;

  int PageCount() const { return int(pages_.size()); }
  TTabSheet* Pages(int index) const;
  // A new page owned by owner at the end.
  TTabSheet* AddPage(ComponentCore* owner, const QString& caption);
  TTabSheet* ActivePage() const { return activePage_; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // The next (or previous) page after current, wrapping; with checkTabVisible only pages with a
  // visible tab. Null when there is none.
  TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
  void SelectNextPage(bool goForward, bool checkTabVisible = true);
  // The first page with that Tag (null when none).
  TTabSheet* PageByTag(qint64 tag) const;
  // Stored; the tabs scroll on one line.
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on) { multiLine_ = on; }
  QTabBar* TabBar() const { return tabBar_; }
  QRect ClientRect() const override;

  // After a user's or program's change of the active page.
  TNotifyEvent OnChange;
  // Before a user's change of page; may refuse it.
  TTabChangingEvent OnChanging;

 protected:
  void Resize() override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page, int index);
  void RemovePage(TTabSheet* page);
  void UpdateTabs();
  void TabClicked(int tab);
  void ShowActive();

  std::vector<TTabSheet*> pages_;
  std::vector<TTabSheet*> tabPages_;  // page of each tab of the bar
  QPointer<TTabSheet> activePage_;
  QTabBar* tabBar_;
  bool multiLine_ = false;
  bool updating_ = false;
};

}  // namespace ov
