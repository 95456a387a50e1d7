/*
 * Builds a tree view whose nodes are QTreeWidgetItem subclasses. It adds node navigation, nested
 * insertion helpers, custom drawing and handler-controlled caption editing and drops. Each node
 * reports its own deletion to the view, which clears its right-click and editing pointers and
 * fires OnDeletion, except while the view itself is being destroyed. Caption edits pass from
 * edit(), which asks OnEditing, to the delegate's setModelData, which calls Committed, or to
 * closeEditor when nothing was committed. Both of those end in EditingEnd. TTreeNodes wraps the
 * view for insertion and for nested BeginUpdate/EndUpdate batches.
 */
#include "platform/gui/treeview.h"

#include <QDropEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ov {

// ---- node -------------------------------------------------------------------------------------

// The node is reported first, then its children (while they still belong to the view).
TTreeNode::~TTreeNode() {
  // The view clears its stored right-click and editing pointers to this node here. Children are
  // deleted from the last one first, so the indices of the remaining children stay valid while
  // they go.
  if (TTreeView* view = TreeView()) view->NodeDeleted(this);
  while (childCount() > 0) delete child(childCount() - 1);
}

TTreeView* TTreeNode::TreeView() const { return qobject_cast<TTreeView*>(treeWidget()); }

TTreeNode* TTreeNode::Items(int index) const {
  CheckListIndex(index, Count());
  return static_cast<TTreeNode*>(child(index));
}

int TTreeNode::Index() const {
  // A node in neither a parent nor a tree returns -1.
  if (parent()) return parent()->indexOfChild(const_cast<TTreeNode*>(this));
  return treeWidget() ? treeWidget()->indexOfTopLevelItem(const_cast<TTreeNode*>(this)) : -1;
}

int TTreeNode::Level() const {
  int level = 0;
  // A grandchild of a top-level node walks two parents and returns 2.
  for (const QTreeWidgetItem* p = parent(); p; p = p->parent()) ++level;
  return level;
}

namespace {
TTreeNode* SiblingAt(const TTreeNode* node, int offset) {
  const int index = node->Index() + offset;
  QTreeWidgetItem* parent = node->parent();
  QTreeWidget* tree = node->treeWidget();
  // A detached node with no tree counts as having no siblings, so the result is null.
  const int count = parent ? parent->childCount() : tree ? tree->topLevelItemCount() : 0;
  if (index < 0 || index >= count) return nullptr;
  return static_cast<TTreeNode*>(parent ? parent->child(index) : tree->topLevelItem(index));
}
}  // namespace

TTreeNode* TTreeNode::GetNextSibling() const { return SiblingAt(this, 1); }
TTreeNode* TTreeNode::GetPrevSibling() const { return SiblingAt(this, -1); }

void TTreeNode::MakeVisible() {
  for (QTreeWidgetItem* p = parent(); p; p = p->parent()) p->setExpanded(true);
  if (QTreeWidget* tree = treeWidget()) tree->scrollToItem(this);
}

void TTreeNode::EditText() {
  if (QTreeWidget* tree = treeWidget()) tree->editItem(this, 0);
}

// ---- nodes ------------------------------------------------------------------------------------

int TTreeNodes::Count() const {
  int count = 0;
  // Walks every item depth-first, so the cost grows with the whole tree, not just the top level.
  for (QTreeWidgetItemIterator it(view_); *it; ++it) ++count;
  return count;
}

TTreeNode* TTreeNodes::GetFirstNode() const { return TopLevelCount() ? TopLevel(0) : nullptr; }

int TTreeNodes::TopLevelCount() const { return view_->topLevelItemCount(); }

TTreeNode* TTreeNodes::TopLevel(int index) const {
  CheckListIndex(index, TopLevelCount());
  return static_cast<TTreeNode*>(view_->topLevelItem(index));
}

TTreeNode* TTreeNodes::InsertAt(TTreeNode* parent, int index, const QString& text) {
  auto* node = new TTreeNode;
  node->SetText(text);
  // Without these flags new nodes could be neither renamed nor dragged.
  node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  if (parent)
    parent->insertChild(index, node);
  else
    view_->insertTopLevelItem(index, node);
  return node;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
  TTreeNode* parent = sibling ? sibling->Parent() : nullptr;
  // Appends after the last child of the sibling's parent, or at the end of the top level.
  return InsertAt(parent, parent ? parent->Count() : TopLevelCount(), text);
}

TTreeNode* TTreeNodes::AddFirst(TTreeNode* sibling, const QString& text) {
  return InsertAt(sibling ? sibling->Parent() : nullptr, 0, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
  return InsertAt(parent, parent ? parent->Count() : TopLevelCount(), text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const QString& text) { return InsertAt(parent, 0, text); }

TTreeNode* TTreeNodes::Insert(TTreeNode* sibling, const QString& text) {
  if (!sibling) return Add(nullptr, text);
  // The new node takes the sibling's index, which pushes the sibling down by one.
  return InsertAt(sibling->Parent(), sibling->Index(), text);
}

void TTreeNodes::Clear() { view_->clear(); }

void TTreeNodes::BeginUpdate() {
  // The calls nest: after Begin, Begin, End the view stays frozen until the second End.
  if (updates_++ == 0) {
    view_->setUpdatesEnabled(false);
    view_->blockSignals(true);
  }
}

void TTreeNodes::EndUpdate() {
  // An EndUpdate with no open BeginUpdate is ignored, so the counter never goes negative.
  if (updates_ > 0 && --updates_ == 0) {
    view_->blockSignals(false);
    view_->setUpdatesEnabled(true);
  }
}

// ---- delegate: custom draw and the end of caption editing -------------------------------------

class TTreeDelegate : public QStyledItemDelegate {
 public:
  explicit TTreeDelegate(TTreeView* view) : QStyledItemDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TTreeNode* node = static_cast<TTreeNode*>(view_->itemFromIndex(index));
    if (!view_->OnCustomDrawItem || !node) return QStyledItemDelegate::paint(painter, option, index);
    TCanvas& canvas = view_->canvas_;
    // One canvas is reset for each item, so Canvas() is meaningful only while OnCustomDrawItem
    // runs.
    canvas = TCanvas(painter);
    canvas.SetFont(TFont(option.font));
    canvas.Font().SetColor(FromQColor(option.palette.color(QPalette::Text)));
    canvas.SetBrushColor(clNone);
    TCustomDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= cdsSelected;
    if (option.state & QStyle::State_HasFocus) state |= cdsFocused;
    if (!(option.state & QStyle::State_Enabled)) state |= cdsDisabled;
    bool defaultDraw = true;
    // The handler may change the font, font colour and brush through Canvas(). Clearing
    // defaultDraw means the handler painted the item itself and nothing more is drawn.
    view_->Guarded([&] { view_->OnCustomDrawItem(view_, node, state, defaultDraw); });
    if (!defaultDraw) return;
    QStyleOptionViewItem styled = option;
    styled.font = canvas.Font().ToQFont();
    const QColor text = ToQColor(canvas.Font().Color());
    styled.palette.setColor(QPalette::Text, text);
    // Without tvoThemedDraw, a selected node keeps the handler's text colour instead of the
    // style's highlighted one.
    if (!(view_->options_ & tvoThemedDraw)) styled.palette.setColor(QPalette::HighlightedText, text);
    // A brush left at clNone means no background fill.
    if (canvas.BrushColor() != clNone) painter->fillRect(option.rect, ToQColor(canvas.BrushColor()));
    QStyledItemDelegate::paint(painter, styled, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The font sets a floor: an ItemHeight of 10 with a 16-pixel font gives 16.
    if (view_->itemHeight_ > 0) size.setHeight(std::max(view_->itemHeight_, option.fontMetrics.height()));
    return size;
  }

  // The view decides what the node's caption becomes.
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override {
    // Never writes the model; the caption changes only through EditingEnd.
    if (auto* line = qobject_cast<QLineEdit*>(editor)) view_->Committed(editor, line->text());
  }

 private:
  TTreeView* view_;
};

// ---- view -------------------------------------------------------------------------------------

TTreeView::TTreeView(ComponentCore* owner, QWidget* parent) : ControlHost<QTreeWidget>(owner, parent), items_(this) {
  setHeaderHidden(true);
  setColumnCount(1);
  setItemDelegate(new TTreeDelegate(this));
  setEditTriggers(SelectedClicked | EditKeyPressed);
  setDragDropMode(DragDrop);
  // Drops default to no action, so Qt never moves items on its own.
  setDefaultDropAction(Qt::IgnoreAction);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
    Guarded([this, now] {
      if (OnChange) OnChange(this, static_cast<TTreeNode*>(now));
    });
  });
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    Guarded([this] {
      if (OnSelectionChanged) OnSelectionChanged(this);
    });
  });
}

TTreeView::~TTreeView() {
  // Stops OnDeletion firing for each node that clear() deletes during destruction.
  destroying_ = true;
  clear();
}

TTreeNode* TTreeView::Selected() const { return static_cast<TTreeNode*>(currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) {
  setCurrentItem(node);
  if (node) node->setSelected(true);
}

void TTreeView::SetMultiSelect(bool on) { setSelectionMode(on ? ExtendedSelection : SingleSelection); }

TTreeNode* TTreeView::Selections(int index) const {
  int i = 0;
  // Counts the selected items in tree order. An index past the end reaches CheckListIndex with the
  // total found.
  for (QTreeWidgetItemIterator it(const_cast<TTreeView*>(this), QTreeWidgetItemIterator::Selected); *it; ++it)
    if (i++ == index) return static_cast<TTreeNode*>(*it);
  CheckListIndex(index, i);
  return nullptr;
}

void TTreeView::SetReadOnly(bool on) {
  readOnly_ = on;
  setEditTriggers(on ? NoEditTriggers : SelectedClicked | EditKeyPressed);
}

void TTreeView::SetOptions(TTreeViewOptions options) {
  options_ = options;
  viewport()->update();
}

void TTreeView::SetItemHeight(int height) {
  itemHeight_ = std::max(0, height);
  // A fixed height lets the view assume uniform rows; 0 returns to per-item sizing.
  setUniformRowHeights(itemHeight_ > 0);
  scheduleDelayedItemsLayout();
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const { return static_cast<TTreeNode*>(itemAt(QPoint(x, y))); }

bool TTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  auto* node = static_cast<TTreeNode*>(itemFromIndex(index));
  // Indexes with no node, and calls made while an edit is already open, go straight to the base
  // class.
  if (!node || editing_) return QTreeWidget::edit(index, trigger, event);
  // AllEditTriggers skips the trigger check, but a read-only tree is still refused below because
  // allow starts false.
  if (trigger != AllEditTriggers && (readOnly_ || !(editTriggers() & trigger))) return false;
  bool allow = !readOnly_;
  Guarded([&] {
    if (allow && OnEditing) OnEditing(this, node, allow);
  });
  if (!allow) return false;
  // Set before the base call, so a nested edit() during it goes straight through. It is cleared if
  // the base refuses.
  editing_ = node;
  if (QTreeWidget::edit(index, trigger, event)) return true;
  editing_ = nullptr;
  return false;
}

void TTreeView::Committed(QWidget* editor, const QString& text) {
  TTreeNode* node = editing_;
  // Cleared before the handlers run, so IsEditing() is false inside them.
  editing_ = nullptr;
  // Marks the editor, so the closeEditor that follows does not treat this edit as cancelled.
  editor->setProperty("ovCommitted", true);
  if (node) Guarded([&] { EditingEnd(node, text, false); });
}

void TTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // An editor that closes without being marked committed ends the edit as cancelled, with the
  // node's unchanged text.
  if (TTreeNode* node = editing_; node && !editor->property("ovCommitted").toBool()) {
    editing_ = nullptr;  // Esc: cancelled
    Guarded([&] { EditingEnd(node, node->Text(), true); });
  }
  QTreeWidget::closeEditor(editor, hint);
}

void TTreeView::EditingEnd(TTreeNode* node, const QString& text, bool cancel) {
  if (!cancel) {
    QString caption = text;
    if (OnEdited) OnEdited(this, node, caption);
    // The node takes whatever caption OnEdited left, which may differ from the typed text.
    node->SetText(caption);
  }
  // Runs for both committed and cancelled edits.
  if (OnEditingEnd) OnEditingEnd(this, node, cancel);
}

void TTreeView::NodeDeleted(TTreeNode* node) {
  if (rightClicked_ == node) rightClicked_ = nullptr;
  if (editing_ == node) editing_ = nullptr;
  // While the view is being destroyed, only the pointers are cleared and no handler is called.
  if (!destroying_ && OnDeletion) Guarded([&] { OnDeletion(this, node); });
}

void TTreeView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton)
    rightClicked_ = GetNodeAt(event->position().toPoint().x(), event->position().toPoint().y());
  ControlHost<QTreeWidget>::mousePressEvent(event);
}

void TTreeView::dragEnterEvent(QDragEnterEvent* event) {
  // Drags are accepted only when a drop handler exists.
  if (OnDragDrop)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TTreeView::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint at = event->position().toPoint();
  // Acceptance defaults to whether OnDragDrop is set; OnDragOver may override it for each point.
  bool accept = bool(OnDragDrop);
  Guarded([&] {
    if (OnDragOver) OnDragOver(this, event->source(), at.x(), at.y(), accept);
  });
  event->setAccepted(accept);
}

// Qt's own move of the items never runs: the handler decides.
void TTreeView::dropEvent(QDropEvent* event) {
  const QPoint at = event->position().toPoint();
  // The drop is accepted with no action, so the source sees it handled but Qt moves nothing.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  Guarded([&] {
    if (OnDragDrop) OnDragDrop(this, event->source(), at.x(), at.y(), ShiftStateOfModifiers(int(event->modifiers())));
  });
}

}  // namespace ov
