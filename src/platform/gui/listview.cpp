/*
 * Wraps each QListWidgetItem in a TListItem whose QObject parent is the view, so an item reaches
 * its view through parent().
 */
#include "platform/gui/listview.h"

namespace ov {

TListItem::TListItem(TListView* view, QListWidgetItem* item) : QObject(view), item_(item) {}

TListView* TListItem::ListView() const { return static_cast<TListView*>(parent()); }

TListView::TListView(ComponentCore* owner, QWidget* parent) : ControlHost<QListWidget>(owner, parent) {}

TListItem* TListView::AddItem(const QString& caption) {
  auto* item = new QListWidgetItem(caption, this);
  items_.push_back(new TListItem(this, item));
  return items_.back();
}

// A negative index or one past the end yields null instead of reading outside the vector.
TListItem* TListView::Items(int index) const { return index >= 0 && index < Count() ? items_[size_t(index)] : nullptr; }

}  // namespace ov
