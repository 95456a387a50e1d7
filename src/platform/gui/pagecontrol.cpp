/*
 * Keeps an ordered list of TTabSheet pages and a second list of the pages whose tab shows, rebuilt
 * whole by UpdateTabs. Pages join and leave only through InsertPage and RemovePage, which keep
 * each page's back pointer and the active page in step; ShowActive then hides every page but the
 * active one and realigns. Tab bar clicks go through TabClicked, which maps a tab position back to
 * its page and lets OnChanging veto the switch. A page created with a TPageControl as its parent
 * widget joins it at the end.
 */
#include "platform/gui/pagecontrol.h"

#include "platform/exceptions.h"

#include <QTabBar>

#include <algorithm>

namespace ov {

// ---- page -----------------------------------------------------------------------------------

TTabSheet::TTabSheet(ComponentCore* owner, QWidget* parent) : TWinControl(owner, parent) {
  // qobject_cast yields null for any other parent, so the page then belongs to no control.
  if (auto* control = qobject_cast<TPageControl*>(parent)) SetPageControl(control);
}

TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control) {
  // Leaving first means setting the page's own control again moves it to the end instead of
  // listing it twice.
  if (pageControl_) pageControl_->RemovePage(this);
  if (!control) {
    hide();
    return;
  }
  if (parentWidget() != control) setParent(control);
  control->InsertPage(this, control->PageCount());
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  const auto& pages = pageControl_->pages_;
  // The page is found whenever pageControl_ is set, because InsertPage and RemovePage set and
  // clear it together with the list.
  return int(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (!pageControl_) return;
  TPageControl* control = pageControl_;
  // The control is kept in a local because RemovePage clears pageControl_; the clamp then sees the
  // count without this page, e.g. with 4 pages SetPageIndex(9) leaves 3 and reinserts at 3, the
  // end.
  control->RemovePage(this);
  control->InsertPage(this, std::clamp(index, 0, control->PageCount()));
}

void TTabSheet::SetCaption(const QString& caption) {
  caption_ = caption;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::SetTabVisible(bool visible) {
  tabVisible_ = visible;
  if (pageControl_) pageControl_->UpdateTabs();
}

// ---- page control ---------------------------------------------------------------------------

TPageControl::TPageControl(ComponentCore* owner, QWidget* parent)
    : TWinControl(owner, parent), tabBar_(new QTabBar(this)) {
  tabBar_->setUsesScrollButtons(true);
  tabBar_->setExpanding(false);
  tabBar_->setDrawBase(true);
  tabBar_->setFocusPolicy(Qt::NoFocus);
  connect(tabBar_, &QTabBar::currentChanged, this, [this](int tab) { Guarded([this, tab] { TabClicked(tab); }); });
  UpdateTabs();
}

TPageControl::~TPageControl() {
  // Back pointers are cleared so a page destroyed afterwards does not call RemovePage on this
  // control.
  for (TTabSheet* page : pages_) page->pageControl_ = nullptr;
}

TTabSheet* TPageControl::Pages(int index) const {
  CheckListIndex(index, PageCount());
  return pages_[size_t(index)];
}

TTabSheet* TPageControl::AddPage(ComponentCore* owner, const QString& caption) {
  // The page's constructor sees this as its parent and joins at the end.
  auto* page = new TTabSheet(owner, this);
  page->SetCaption(caption);
  return page;
}

void TPageControl::InsertPage(TTabSheet* page, int index) {
  pages_.insert(pages_.begin() + index, page);
  page->pageControl_ = this;
  // Every page is aligned to the client area, which ClientRect shrinks by the tab bar.
  page->SetAlign(alClient);
  // The first page inserted becomes active; later inserts keep the active page.
  if (!activePage_) activePage_ = page;
  ShowActive();
  UpdateTabs();
}

void TPageControl::RemovePage(TTabSheet* page) {
  const auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  // When the active page leaves, the first page with a visible tab takes over, else the first page
  // at all, else none; e.g. pages A (hidden tab), B, C active: removing C makes B active.
  const bool wasActive = activePage_ == page;
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (wasActive) {
    activePage_ = nullptr;
    for (TTabSheet* other : pages_)
      if (other->TabVisible()) {
        activePage_ = other;
        break;
      }
    if (!activePage_ && !pages_.empty()) activePage_ = pages_.front();
    ShowActive();
  }
  UpdateTabs();
}

int TPageControl::ActivePageIndex() const { return activePage_ ? activePage_->PageIndex() : -1; }

void TPageControl::SetActivePageIndex(int index) {
  // An index out of range clears the active page instead of throwing.
  SetActivePage(index >= 0 && index < PageCount() ? pages_[size_t(index)] : nullptr);
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A page of another control is ignored. OnChange fires only on a real change, but OnChanging is
  // not asked here.
  if (page && page->PageControl() != this) return;
  if (page == activePage_) return;
  activePage_ = page;
  ShowActive();
  UpdateTabs();
  if (OnChange) OnChange(this);
}

// Only the active page shows; the align engine gives it the client rectangle.
void TPageControl::ShowActive() {
  for (TTabSheet* page : pages_) page->setVisible(page == activePage_);
  Realign();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const {
  const int count = PageCount();
  if (count == 0) return nullptr;
  // Without current, the start is chosen so the first step lands on page 0 going forward or on the
  // last page going back.
  int index = current ? current->PageIndex() : (goForward ? count - 1 : 0);
  for (int step = 0; step < count; ++step) {
    // Adding count - 1 steps back without going negative; e.g. count 3, index 0 going back gives
    // 2. current itself comes last, on the count-th step.
    index = (index + (goForward ? 1 : count - 1)) % count;
    TTabSheet* page = pages_[size_t(index)];
    if (!checkTabVisible || page->TabVisible()) return page;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
  TTabSheet* next = FindNextPage(activePage_, goForward, checkTabVisible);
  // Nothing happens when no page qualifies or only the current one does.
  if (!next || next == activePage_) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (allow) SetActivePage(next);
}

TTabSheet* TPageControl::PageByTag(qint64 tag) const {
  for (TTabSheet* page : pages_)
    if (page->Tag() == tag) return page;
  return nullptr;
}

QRect TPageControl::ClientRect() const {
  QRect rect = TWinControl::ClientRect();
  // The bar's height is taken off only while it shows, so with no visible tab the pages get the
  // whole area.
  if (!tabBar_->isHidden()) rect.setTop(rect.top() + tabBar_->sizeHint().height());
  return rect;
}

void TPageControl::Resize() {
  tabBar_->setGeometry(0, 0, width(), tabBar_->sizeHint().height());
  TWinControl::Resize();
}

void TPageControl::UpdateTabs() {
  // removeTab, addTab and setCurrentIndex emit currentChanged; updating_ makes TabClicked ignore
  // those.
  updating_ = true;
  tabPages_.clear();
  while (tabBar_->count() > 0) tabBar_->removeTab(0);
  for (TTabSheet* page : pages_) {
    if (!page->TabVisible()) continue;
    tabPages_.push_back(page);
    tabBar_->addTab(page->Caption());
  }
  const auto active = std::find(tabPages_.begin(), tabPages_.end(), activePage_.data());
  // When the active page's tab is hidden, the bar keeps whatever tab it has current while that
  // page still shows.
  if (active != tabPages_.end()) tabBar_->setCurrentIndex(int(active - tabPages_.begin()));
  tabBar_->setVisible(!tabPages_.empty());
  tabBar_->setGeometry(0, 0, width(), tabBar_->sizeHint().height());
  updating_ = false;
  // Realign because the bar's visibility changes ClientRect.
  Realign();
}

void TPageControl::TabClicked(int tab) {
  // Also drops the -1 the bar reports when its last tab goes.
  if (updating_ || tab < 0 || tab >= int(tabPages_.size())) return;
  TTabSheet* page = tabPages_[size_t(tab)];
  if (page == activePage_) return;
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  if (allow) {
    SetActivePage(page);
  } else {
    UpdateTabs();  // the bar goes back to the active page
  }
}

}  // namespace ov
