// Tree view on QTreeWidget: nodes are the tree's items. Caption editing never writes by itself:
// OnEdited may change the text, the node takes it, then OnEditingEnd has the last word. Drops
// inside the tree report the point and the shift state and never move items.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/graphics.h"

#include <QTreeWidget>
#include <QVariant>

namespace ov {

class TTreeView;

class TTreeNode : public QTreeWidgetItem {
 public:
  TTreeNode() = default;
  ~TTreeNode() override;

  QString Text() const { return text(0); }
  void SetText(const QString& text) { setText(0, text); }
  QVariant Data() const { return data_; }
  void SetData(const QVariant& data) { data_ = data; }
  TTreeNode* Parent() const { return static_cast<TTreeNode*>(parent()); }
  int Count() const { return childCount(); }
  bool HasChildren() const { return childCount() > 0; }
  TTreeNode* Items(int index) const;
  TTreeNode* GetFirstChild() const { return Count() ? Items(0) : nullptr; }
  TTreeNode* GetLastChild() const { return Count() ? Items(Count() - 1) : nullptr; }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  int Index() const;  // among its siblings
  int Level() const;  // 0 for a top-level node
  bool Expanded() const { return isExpanded(); }
  void SetExpanded(bool on) { setExpanded(on); }
  bool Selected() const { return isSelected(); }
  void SetSelected(bool on) { setSelected(on); }
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index) { imageIndex_ = index; }
  // Expands the ancestors and scrolls to the node.
  void MakeVisible();
  // Starts editing the caption.
  void EditText();
  // Removes the node and its children.
  void Delete() { delete this; }
  TTreeView* TreeView() const;

 private:
  QVariant data_;
  int imageIndex_ = -1;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  // All nodes, in tree order.
  int Count() const;
  TTreeNode* GetFirstNode() const;
  int TopLevelCount() const;
  TTreeNode* TopLevel(int index) const;
  // A node after the last sibling of sibling (a top-level node when sibling is null).
  TTreeNode* Add(TTreeNode* sibling, const QString& text);
  TTreeNode* AddFirst(TTreeNode* sibling, const QString& text);
  TTreeNode* AddChild(TTreeNode* parent, const QString& text);
  TTreeNode* AddChildFirst(TTreeNode* parent, const QString& text);
  // A node just before sibling.
  TTreeNode* Insert(TTreeNode* sibling, const QString& text);
  void Clear();
  // Bulk filling: the view neither paints nor reports changes meanwhile.
  void BeginUpdate();
  void EndUpdate();

 private:
  TTreeNode* InsertAt(TTreeNode* parent, int index, const QString& text);
  TTreeView* view_;
  int updates_ = 0;
};

// Themed drawing: the style colours the selected nodes; without it a node keeps the font colour
// its custom draw gave it also while selected.
enum TTreeViewOption : unsigned { tvoThemedDraw = 0x1 };
using TTreeViewOptions = unsigned;

enum TCustomDrawStateFlag : unsigned { cdsSelected = 0x1, cdsFocused = 0x2, cdsDisabled = 0x4 };
using TCustomDrawState = unsigned;

using TTVChangedEvent = std::function<void(QObject* sender, TTreeNode* node)>;
using TTVEditingEvent = std::function<void(QObject* sender, TTreeNode* node, bool& allowEdit)>;
using TTVEditedEvent = std::function<void(QObject* sender, TTreeNode* node, QString& text)>;
using TTVEditingEndEvent = std::function<void(QObject* sender, TTreeNode* node, bool cancel)>;
using TTVCustomDrawItemEvent =
    std::function<void(QObject* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw)>;
using TDragOverEvent = std::function<void(QObject* sender, QObject* source, int x, int y, bool& accept)>;
using TTreeDropEvent = std::function<void(QObject* sender, QObject* source, int x, int y, TShiftState shift)>;

class TTreeView : public ControlHost<QTreeWidget> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomTreeView;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE SetMultiSelect)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

 public:
  explicit TTreeView(ComponentCore* owner, QWidget* parent = nullptr);
  ~TTreeView() override;

  TTreeNodes& Items() { return items_; }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  bool MultiSelect() const { return selectionMode() == ExtendedSelection; }
  void SetMultiSelect(bool on);
  int SelectionCount() const { return int(selectedItems().size()); }
  // The selected nodes in tree order.
  TTreeNode* Selections(int index) const;
  void ClearSelection() { clearSelection(); }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  // The node at a point of the client area (null when none).
  TTreeNode* GetNodeAt(int x, int y) const;
  // The node under the last right click.
  TTreeNode* RightClickedNode() const { return rightClicked_; }
  bool IsEditing() const { return editing_ != nullptr; }
  // The canvas of the node being drawn (inside OnCustomDrawItem).
  TCanvas& Canvas() { return canvas_; }
  // The height of every node's row, never below what the font's text needs; 0: the style's.
  TTreeViewOptions Options() const { return options_; }
  void SetOptions(TTreeViewOptions options);
  int ItemHeight() const { return itemHeight_; }
  void SetItemHeight(int height);

  // Ends a caption edit: not cancelled, OnEdited may change the text, the node takes it; then
  // OnEditingEnd runs (its caption wins).
  virtual void EditingEnd(TTreeNode* node, const QString& text, bool cancel);

  TTVChangedEvent OnChange;
  TTVChangedEvent OnDeletion;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;
  TTVEditingEndEvent OnEditingEnd;
  TTVCustomDrawItemEvent OnCustomDrawItem;
  TDragOverEvent OnDragOver;
  TTreeDropEvent OnDragDrop;
  // After the selection of a multi-select tree changed.
  TNotifyEvent OnSelectionChanged;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class TTreeNode;
  friend class TTreeNodes;
  friend class TTreeDelegate;
  void NodeDeleted(TTreeNode* node);
  void Committed(QWidget* editor, const QString& text);

  TTreeNodes items_;
  TCanvas canvas_;
  TTreeNode* rightClicked_ = nullptr;
  TTreeNode* editing_ = nullptr;
  bool readOnly_ = false;
  bool destroying_ = false;
  int itemHeight_ = 0;
  TTreeViewOptions options_ = tvoThemedDraw;
};

}  // namespace ov
