// List view on QListWidget. Its items are objects of their own, so that a caller holding an item
// reaches its list view.
#pragma once

#include "platform/gui/controls.h"

#include <QListWidget>

#include <vector>

namespace ov {

class TListView;

class TListItem : public QObject {
  Q_OBJECT

 public:
  QString Caption() const { return item_->text(); }
  void SetCaption(const QString& caption) { item_->setText(caption); }
  TListView* ListView() const;

 private:
  friend class TListView;
  TListItem(TListView* view, QListWidgetItem* item);
  QListWidgetItem* item_;
};

class TListView : public ControlHost<QListWidget> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomListView;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES

 public:
  explicit TListView(ComponentCore* owner, QWidget* parent = nullptr);

  // A new item at the end, owned by the view.
  TListItem* AddItem(const QString& caption);
  int Count() const { return int(items_.size()); }
  // Null outside 0 .. Count() - 1.
  TListItem* Items(int index) const;

 private:
  std::vector<TListItem*> items_;
};

}  // namespace ov
