// The records of a dataset as a tree: a node per record, its parent given by a reference field
// or by the key itself (coded keys such as 01|03|07). Selecting a node moves the dataset, moving
// the dataset selects the node, editing a caption writes the label field, new nodes become new
// records and moving a node re-parents its record (renumbering line-number keys).
#pragma once

#include "platform/datasource.h"
#include "platform/gui/treeview.h"

#include <QPointer>
#include <QVariant>

#include <memory>
#include <vector>

Q_MOC_INCLUDE("dbservices/ibfbdefaultvalues.h")

namespace ov {

class TDataSet;
class TDBGrid;
class THashTable;
class TIBFBDefaultValues;
class TKelDBTreeView;

// What a node shows: one per record, or per parent key that a record names.
class TKelDBTVNodeData : public QObject {
  Q_OBJECT

 public:
  QVariant Key;
  QVariant ParentKey;  // null for a root
  QString Caption;
  TBookmark Bookmark;
  QStringList Children;  // key texts of the children, until the tree is built
  bool HasRecord = true;
  bool Placed = false;
  QVariant BlueValue;
  QVariant RedValue;
};

// Forwards the dataset's notifications to its tree.
class TKelDBTVRecordLink : public TDataLink {
 public:
  explicit TKelDBTVRecordLink(TKelDBTreeView* tree) : tree_(tree) {}

 protected:
  void ActiveChanged() override;
  void DataSetChanged() override;
  void RecordChanged(TField* field) override;
  void DataSetScrolled(int distance) override;

 private:
  TKelDBTreeView* tree_;
};

class TKelDBTreeView : public TTreeView {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomTreeView;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString KeyFieldName READ KeyFieldName WRITE SetKeyFieldName)
  Q_PROPERTY(QString RefFieldName READ RefFieldName WRITE SetRefFieldName)
  Q_PROPERTY(QString LabelFieldName READ LabelFieldName WRITE SetLabelFieldName)
  Q_PROPERTY(QString RedFieldNameValue READ RedFieldNameValue WRITE SetRedFieldNameValue)
  Q_PROPERTY(QString BlueFieldNameValue READ BlueFieldNameValue WRITE SetBlueFieldNameValue)
  Q_PROPERTY(QChar NodeSeparator READ NodeSeparator WRITE SetNodeSeparator)
  Q_PROPERTY(bool JoinIdAndLabel READ JoinIdAndLabel WRITE SetJoinIdAndLabel)
  Q_PROPERTY(QString IdAndLabelSeparator READ IdAndLabelSeparator WRITE SetIdAndLabelSeparator)
  Q_PROPERTY(ov::TIBFBDefaultValues* DefaultValues READ DefaultValues WRITE SetDefaultValues)

 public:
  explicit TKelDBTreeView(ComponentCore* owner, QWidget* parent = nullptr);
  ~TKelDBTreeView() override;

  TDataSource* DataSource() const;
  // Links the source; the first grid of the owner on the same source becomes the linked grid.
  void SetDataSource(TDataSource* source);
  QString KeyFieldName() const { return keyFieldName_; }
  void SetKeyFieldName(const QString& name) { keyFieldName_ = name; }
  QString RefFieldName() const { return refFieldName_; }
  void SetRefFieldName(const QString& name) { refFieldName_ = name; }
  QString LabelFieldName() const { return labelFieldName_; }
  void SetLabelFieldName(const QString& name) { labelFieldName_ = name; }
  // "FIELD=value": nodes whose record holds that value are drawn red (blue).
  QString RedFieldNameValue() const { return redFieldNameValue_; }
  // Writing a colour field also switches themed drawing off, so that the colours show.
  void SetRedFieldNameValue(const QString& value);
  QString BlueFieldNameValue() const { return blueFieldNameValue_; }
  void SetBlueFieldNameValue(const QString& value);
  QChar NodeSeparator() const { return nodeSeparator_; }
  void SetNodeSeparator(QChar separator) { nodeSeparator_ = separator; }
  bool JoinIdAndLabel() const { return joinIdAndLabel_; }
  void SetJoinIdAndLabel(bool on) { joinIdAndLabel_ = on; }
  QString IdAndLabelSeparator() const { return idAndLabelSeparator_; }
  void SetIdAndLabelSeparator(const QString& separator) { idAndLabelSeparator_ = separator; }
  // Field name and value pairs written into every record the tree inserts.
  TIBFBDefaultValues* DefaultValues() const { return defaultValues_.get(); }
  virtual void SetDefaultValues(TIBFBDefaultValues* values);
  TDBGrid* Rejilla() const;
  // Links the grid; a multi-select grid and the tree then share their selection.
  virtual void SetRejilla(TDBGrid* grid);
  // The grid's selected rows become the tree's selection.
  virtual void SincronizarSeleccion();
  bool Ocupado() const { return ocupado_; }
  // Reading its nodes: a walk over the dataset that ends on the record it began on.
  bool Loading() const { return loading_; }

  // Builds the tree from the dataset's records (nothing while busy or without the field names).
  void LoadTree();
  // Posts the dataset when it is editing or inserting.
  virtual void PostDataSet();
  // Adds a node next to (or, AsChild, under) the node at (X, Y); X = -2 the selected node,
  // X = -1 the node under the last right click. Without a key the user names the new node.
  bool InsertNode(int X, int Y, const QString& Label, const QVariant& Key, bool AsChild);
  // Moves the selected node under (AsSibling: beside) the node at (X, Y).
  bool MoveNode(int X, int Y, bool AsSibling);
  // A number strictly between Low and High that no node uses, nearest to the middle; false when
  // there is none.
  bool FreeLineNumber(int Low, int High, int& Number) const;
  // Whether the key field is the dataset's line-number field.
  bool KeyIsLineNumber() const;
  // The first node whose key equals Key (a linear search).
  TTreeNode* FindNode(const QVariant& Key) const;
  static TKelDBTVNodeData* NodeData(const TTreeNode* node);

  void EditingEnd(TTreeNode* node, const QString& text, bool cancel) override;

  // The user's custom draw; the tree draws its colours after it.
  TTVCustomDrawItemEvent OnCustomDrawItem;

 protected:
  void KeyDown(int& key, TShiftState shift) override;

 private:
  friend class TKelDBTVRecordLink;

  bool Usable() const;
  TDataSet* DataSet() const;
  QString KeyText() const;
  QVariant ParentKeyOfRecord() const;
  QVariant ParentOfKey(const QVariant& key) const;
  QString GetNodeText() const;
  void SplitIdAndLabel(const QString& text, QString& id, QString& label) const;
  QVariant FieldValue(const QString& fieldNameValue) const;
  void FillFromRecord(TKelDBTVNodeData* data) const;
  TKelDBTVNodeData* AddData(const QString& keyText, std::unique_ptr<TKelDBTVNodeData> data);
  void Load();
  void AddChildNodes(TTreeNode* parent, const QStringList& keys);
  void SelectCurrent();
  void ActiveChanged();
  void RecordChanged(TField* field);
  void Scrolled();
  void NodeSelected(TTreeNode* node);
  // The tree's selection becomes the grid's selected rows.
  void DoSelectionChanged();
  bool RejillaMultiple() const;
  void CustomDraw(TTreeNode* node, TCustomDrawState state, bool& defaultDraw);
  void CaptionEdited(TTreeNode* node, const QString& text);
  TBookmark InsertRecord(QVariant& key, const QVariant& parentKey, const QString& label);
  void WriteRecord(const QVariant& parentKey, const QString& label);
  void PlaceForNewLine(TTreeNode* target, bool asChild);
  void CheckMove(TTreeNode* moved, TTreeNode* target) const;
  void MoveLineNumber(TTreeNode* moved, TTreeNode* target, bool asSibling, class TIBQuery* query);
  void MoveCodedKey(TTreeNode* moved, TTreeNode* target, const QString& table, TIBQuery* query);
  void SelectSibling(bool first);

  TKelDBTVRecordLink link_;
  QString keyFieldName_, refFieldName_, labelFieldName_, redFieldNameValue_, blueFieldNameValue_;
  QPointer<QObject> rejilla_;
  QChar nodeSeparator_ = u'|';
  bool joinIdAndLabel_ = false;
  QString idAndLabelSeparator_ = QStringLiteral(" - ");
  std::unique_ptr<TIBFBDefaultValues> defaultValues_;
  std::unique_ptr<THashTable> tabla_;
  // Node data not (yet) in the table: new nodes the user still has to name.
  std::vector<std::unique_ptr<TKelDBTVNodeData>> sinClave_;
  bool ocupado_ = false;
  bool loading_ = false;
};

}  // namespace ov
