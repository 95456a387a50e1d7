/*
 * Shows a dataset's records as a tree. Load walks the dataset once and builds a hash table of node
 * data keyed by key text, taking each parent from the ref field or from the key's prefix before
 * the last separator, then builds the nodes from the roots down. The record link forwards dataset
 * events: activation reloads the tree, scrolling selects the current record's node, and a record
 * change updates a caption or reloads. Selecting a node moves the dataset to its bookmark, editing
 * a caption writes the label or inserts a record, and MoveNode rewrites keys or parents through
 * SQL. Each reaction sets ocupado_, so events caused by its own changes are ignored; a
 * multi-select grid on the same source has its selection mirrored both ways.
 */
#include "framework/keldbtreeview.h"

#include "dbservices/ibfbdefaultvalues.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/kelhashtable.h"
#include "foundation/trace.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/params.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

namespace ov {

namespace {

// The caption of a node inserted without a key. EditingEnd deletes a new node that still shows it.
const QString kCambiar = QStringLiteral("Cambiar");

// The part after the equals sign of "FIELD=value"; the field name before it.
QString NameOf(const QString& fieldNameValue) { return fieldNameValue.section(u'=', 0, 0); }
// The value keeps any later equals signs: "F=A=B" gives "A=B". Text with no '=' gives an empty
// value.
QString ValueOf(const QString& fieldNameValue) { return fieldNameValue.section(u'=', 1); }

bool SameKey(const QVariant& a, const QVariant& b) {
  // Two nulls are equal and a null never equals a non-null; other values are compared as text, so
  // the int 5 matches "5".
  if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
  return a.toString() == b.toString();
}

// The node after node in tree order (children first), whatever is expanded.
TTreeNode* NextInTreeOrder(TTreeNode* node) {
  // Children come first whether or not they are expanded; after that comes the next sibling of the
  // node or of its nearest ancestor that has one, and null past the last node.
  if (node->HasChildren()) return node->GetFirstChild();
  for (TTreeNode* n = node; n; n = n->Parent())
    if (TTreeNode* next = n->GetNextSibling()) return next;
  return nullptr;
}

}  // namespace

// ---- record link ------------------------------------------------------------------------------

void TKelDBTVRecordLink::ActiveChanged() { tree_->ActiveChanged(); }
// Any change to the dataset also rebuilds the tree, through ActiveChanged.
void TKelDBTVRecordLink::DataSetChanged() { tree_->ActiveChanged(); }
void TKelDBTVRecordLink::RecordChanged(TField* field) { tree_->RecordChanged(field); }
// The base runs first so the link's own record position is current.
void TKelDBTVRecordLink::DataSetScrolled(int distance) {
  TDataLink::DataSetScrolled(distance);
  tree_->Scrolled();
}

// ---- tree -------------------------------------------------------------------------------------

TKelDBTreeView::TKelDBTreeView(ComponentCore* owner, QWidget* parent)
    : TTreeView(owner, parent),
      link_(this),
      defaultValues_(std::make_unique<TIBFBDefaultValues>(this)),
      tabla_(std::make_unique<THashTable>()) {
  // The platform's draw event goes through CustomDraw, which calls the public OnCustomDrawItem and
  // then applies the colour rules.
  TTreeView::OnCustomDrawItem = [this](QObject*, TTreeNode* node, TCustomDrawState state, bool& defaultDraw) {
    CustomDraw(node, state, defaultDraw);
  };
  // After the platform's OnChange and OnSelectionChanged, which are connected first.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now) { Guarded([&] { NodeSelected(static_cast<TTreeNode*>(now)); }); });
  // Changes to the tree's selection are copied to a multi-select grid.
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { Guarded([this] { DoSelectionChanged(); }); });
}

void TKelDBTreeView::SetRedFieldNameValue(const QString& value) {
  redFieldNameValue_ = value;
  // Each colour-rule setter clears tvoThemedDraw; CustomDraw applies the rules through the canvas
  // font colour.
  SetOptions(Options() & ~tvoThemedDraw);
}

void TKelDBTreeView::SetBlueFieldNameValue(const QString& value) {
  blueFieldNameValue_ = value;
  SetOptions(Options() & ~tvoThemedDraw);
}

TKelDBTreeView::~TKelDBTreeView() {
  // ocupado_ is set first, so detaching the source and clearing the items start no reactions.
  ocupado_ = true;
  link_.SetDataSource(nullptr);
  Items().Clear();
}

TDataSource* TKelDBTreeView::DataSource() const { return link_.DataSource(); }

void TKelDBTreeView::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  if (!source) {
    rejilla_ = nullptr;
    return;
  }
  ComponentCore* owner = Owner();
  // The first grid among the owner's components that derives from TKelDBGrid and uses the same
  // source becomes the Rejilla; when none is found, rejilla_ keeps its earlier value.
  for (int i = 0; owner && i < owner->ComponentCount(); ++i) {
    auto* grid = qobject_cast<TDBGrid*>(ObjectOf(owner->Components(i)));
    if (grid && InheritsFrom(grid, QStringLiteral("TKelDBGrid")) && grid->DataSource() == source) {
      SetRejilla(grid);
      break;
    }
  }
}

void TKelDBTreeView::SetDefaultValues(TIBFBDefaultValues* values) {
  // The values are copied, so the caller keeps its own object.
  if (values)
    defaultValues_->Assign(*values);
  else
    defaultValues_->Clear();
}

TDBGrid* TKelDBTreeView::Rejilla() const { return qobject_cast<TDBGrid*>(rejilla_.data()); }

void TKelDBTreeView::SetRejilla(TDBGrid* grid) {
  rejilla_ = grid;
  // Only a multi-select grid is synchronised.
  if (RejillaMultiple()) SincronizarSeleccion();
}

bool TKelDBTreeView::RejillaMultiple() const {
  const TDBGrid* grid = Rejilla();
  return grid && (grid->Options() & dgMultiSelect);
}

namespace {

// The first four bytes of a bookmark read as an integer, for the trace.
qint32 BookmarkNumber(const TBookmark& bookmark) {
  qint32 number = 0;
  // A bookmark shorter than four bytes fills only its own bytes and the rest stays zero; an empty
  // one gives 0.
  memcpy(&number, bookmark.constData(), std::min<size_t>(sizeof number, size_t(bookmark.size())));
  return number;
}

}  // namespace

void TKelDBTreeView::SincronizarSeleccion() {
  TDBGrid* grid = Rejilla();
  if (!grid) return;
  // The tree is switched to multi-select so it can mirror the grid.
  if (!MultiSelect()) SetMultiSelect(true);
  TBookmarkList& rows = grid->SelectedRows();
  TDataSet* dataSet = DataSet();
  for (int i = 0; i < rows.Count(); ++i) {
    if (dataSet && dataSet->BookmarkValid(rows.Items(i)))
      Log(tlTrace, QStringLiteral("DBGrid.SelectedRows[%1]: %2").arg(i).arg(BookmarkNumber(rows.Items(i))));
    else
      Log(tlTrace, QStringLiteral("Bookmark %1 no es válido.").arg(i));
  }
  const int seleccionados = SelectionCount();
  // Nothing to do when both selections are empty, or, below, when both hold the same single
  // bookmark.
  if (rows.Count() == 0 && seleccionados == 0) return;
  if (rows.Count() == 1 && seleccionados == 1) {
    const TKelDBTVNodeData* data = NodeData(Selections(0));
    if (data && data->Bookmark == rows.Items(0)) return;
  }
  // ocupado_ is held so the selection changes below do not return through DoSelectionChanged and
  // rewrite the grid's rows.
  const QScopedValueRollback busy(ocupado_, true);
  ClearSelection();
  int index = 0;
  for (QTreeWidgetItemIterator it(this); *it; ++it, ++index) {
    auto* node = static_cast<TTreeNode*>(*it);
    const TKelDBTVNodeData* data = NodeData(node);
    if (!data) continue;
    Log(tlTrace, QStringLiteral("TV node %1: %2").arg(index).arg(BookmarkNumber(data->Bookmark)));
    // Nodes without a bookmark, such as unnamed new nodes, are never selected.
    if (!data->Bookmark.isEmpty() && rows.Contains(data->Bookmark)) {
      node->SetSelected(true);
      Log(tlTrace, QStringLiteral("SELECCIONADO"));
    }
  }
}

void TKelDBTreeView::DoSelectionChanged() {
  // The reverse direction: the grid's selected rows are rebuilt from the tree's selection.
  if (ocupado_ || !RejillaMultiple()) return;
  const QScopedValueRollback busy(ocupado_, true);
  TBookmarkList& rows = Rejilla()->SelectedRows();
  // The rows are cleared before the activity check, so an inactive link leaves them empty.
  rows.Clear();
  TDataSet* dataSet = DataSet();
  if (!link_.Active() || !dataSet) return;
  TWalkGuard recorrido(dataSet);
  for (int i = 0; i < SelectionCount(); ++i) {
    const TKelDBTVNodeData* data = NodeData(Selections(i));
    // Nodes with a missing or invalid bookmark are skipped; each remaining record is visited and
    // its row marked.
    if (!data || data->Bookmark.isEmpty() || !dataSet->BookmarkValid(data->Bookmark)) continue;
    dataSet->GotoBookmark(data->Bookmark);
    rows.SetCurrentRowSelected(true);
  }
  recorrido.End();
}

TKelDBTVNodeData* TKelDBTreeView::NodeData(const TTreeNode* node) {
  // Data holds a QObject pointer; qobject_cast gives null for a null node or for data of another
  // type.
  return node ? qobject_cast<TKelDBTVNodeData*>(node->Data().value<QObject*>()) : nullptr;
}

// Without both a key field and a label field, no reaction does anything.
bool TKelDBTreeView::Usable() const { return link_.Active() && !keyFieldName_.isEmpty() && !labelFieldName_.isEmpty(); }

TDataSet* TKelDBTreeView::DataSet() const { return link_.DataSet(); }

void TKelDBTreeView::PostDataSet() {
  TDataSet* dataSet = DataSet();
  // Posts only while editing or inserting.
  if (dataSet && IsEditState(dataSet->State())) dataSet->Post();
}

// ---- texts of the current record --------------------------------------------------------------

QString TKelDBTreeView::KeyText() const { return DataSet()->FieldByName(keyFieldName_)->AsString(); }

QVariant TKelDBTreeView::ParentOfKey(const QVariant& key) const {
  const QString text = key.toString();
  // Uses the last separator: "01.02.03" with "." gives "01.02". A key with no separator has a null
  // parent and is a root.
  const qsizetype at = text.lastIndexOf(nodeSeparator_);
  return at < 0 ? QVariant() : QVariant(text.left(at));
}

QVariant TKelDBTreeView::ParentKeyOfRecord() const {
  // Without a ref field the parent comes from the key text; with one, a null ref makes the record
  // a root.
  if (refFieldName_.isEmpty()) return ParentOfKey(KeyText());
  const TField* ref = DataSet()->FieldByName(refFieldName_);
  return ref->IsNull() ? QVariant() : ref->AsVariant();
}

QString TKelDBTreeView::GetNodeText() const {
  const QString label = DataSet()->FieldByName(labelFieldName_)->AsString();
  if (!joinIdAndLabel_) return label;
  QString code = KeyText();
  const QVariant parent = ParentOfKey(code);
  // Only the node's own segment is shown: key "01.02", label "Ventas" and separator " - " give "02
  // - Ventas".
  if (refFieldName_.isEmpty() && !parent.isNull()) code = code.mid(parent.toString().size() + 1);
  return code + idAndLabelSeparator_ + label;
}

void TKelDBTreeView::SplitIdAndLabel(const QString& text, QString& id, QString& label) const {
  id.clear();
  label = text;
  if (!joinIdAndLabel_) return;
  // Joining the id and the label with an empty separator raises an error.
  if (idAndLabelSeparator_.isEmpty())
    throw Exception("If you set JoinIdAndLable to True you have to give a string for field IdAndLabelSeparator");
  const qsizetype at = text.indexOf(idAndLabelSeparator_);
  // Text without the separator gives an empty id and the whole text as the label.
  if (at < 0) return;
  id = text.left(at);
  label = text.mid(at + idAndLabelSeparator_.size());
}

QVariant TKelDBTreeView::FieldValue(const QString& fieldNameValue) const {
  const QString name = NameOf(fieldNameValue);
  if (name.isEmpty()) return {};
  const TField* field = DataSet()->FindField(name);
  // A missing field or a null value gives a null QVariant, which never matches a colour rule.
  return field && !field->IsNull() ? field->AsVariant() : QVariant();
}

void TKelDBTreeView::FillFromRecord(TKelDBTVNodeData* data) const {
  data->Caption = GetNodeText();
  data->Bookmark = DataSet()->Bookmark();
  data->RedValue = FieldValue(redFieldNameValue_);
  data->BlueValue = FieldValue(blueFieldNameValue_);
}

bool TKelDBTreeView::KeyIsLineNumber() const {
  const TDataSet* dataSet = DataSet();
  // The key counts as a line number when the dataset publishes CampoInc equal to the key field,
  // and IncGenerador is absent or false.
  if (keyFieldName_.isEmpty() || !dataSet || !IsPublishedProp(dataSet, "CampoInc")) return false;
  if (GetPropValue(dataSet, "CampoInc").toString() != keyFieldName_) return false;
  return !IsPublishedProp(dataSet, "IncGenerador") || !GetPropValue(dataSet, "IncGenerador").toBool();
}

TTreeNode* TKelDBTreeView::FindNode(const QVariant& Key) const {
  // A linear search over every node, expanded or not.
  for (QTreeWidgetItemIterator it(const_cast<TKelDBTreeView*>(this)); *it; ++it) {
    auto* node = static_cast<TTreeNode*>(*it);
    if (const TKelDBTVNodeData* data = NodeData(node); data && SameKey(data->Key, Key)) return node;
  }
  return nullptr;
}

// ---- loading ----------------------------------------------------------------------------------

TKelDBTVNodeData* TKelDBTreeView::AddData(const QString& keyText, std::unique_ptr<TKelDBTVNodeData> data) {
  TKelDBTVNodeData* raw = data.release();
  // Released before it is stored, so the caller's unique_ptr no longer deletes it; the nodes point
  // at the same object.
  tabla_->Add(keyText, raw, true);
  return raw;
}

void TKelDBTreeView::LoadTree() {
  // ocupado_ covers the whole load, so the dataset moving during the walk starts no Scrolled or
  // NodeSelected work.
  if (ocupado_ || !Usable()) return;
  const QScopedValueRollback busy(ocupado_, true);
  Load();
}

void TKelDBTreeView::Load() {
  TDataSet* dataSet = DataSet();
  QStringList afectados;
  {
    // The scope guard makes sure EndUpdate runs on an early return or a throw.
    Items().BeginUpdate();
    auto endUpdate = qScopeGuard([this] { Items().EndUpdate(); });
    Items().Clear();
    sinClave_.clear();
    tabla_->Clear();
    // An empty dataset, or one being edited, leaves the tree empty, because the walk would move
    // off the edited record.
    if (dataSet->IsEmpty() || IsEditState(dataSet->State())) return;
    TControlsGuard controls(dataSet);
    const QScopedValueRollback leyendo(loading_, true);
    // The position is saved so it can be restored after the walk.
    const TBookmark bookmark = dataSet->Bookmark();
    QStringList raices;
    int registros = 0;
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
      ++registros;
      const QString key = KeyText();
      auto* data = qobject_cast<TKelDBTVNodeData*>(tabla_->Find(key));
      // The entry was made earlier as the parent of a record read before it. Children listed as
      // provisional roots leave raices now that their parent has a record: reading "01.02" before
      // "01" first puts "01.02" in raices, and reading "01" takes it out.
      if (data) {
        data->HasRecord = true;
        for (const QString& child : data->Children) raices.removeAll(child);
      } else {
        data = AddData(key, std::make_unique<TKelDBTVNodeData>());
      }
      data->Key = dataSet->FieldByName(keyFieldName_)->AsVariant();
      data->ParentKey = ParentKeyOfRecord();
      FillFromRecord(data);
      // A null parent key makes the record a root.
      if (data->ParentKey.isNull()) {
        raices << key;
        continue;
      }
      const QString parentText = data->ParentKey.toString();
      auto* parent = qobject_cast<TKelDBTVNodeData*>(tabla_->Find(parentText));
      // The parent has not been read yet, so a placeholder without a record stands in for it.
      if (!parent) {
        auto made = std::make_unique<TKelDBTVNodeData>();
        made->Key = data->ParentKey;
        made->HasRecord = false;
        parent = AddData(parentText, std::move(made));
      }
      // Until its parent's record appears, the child is kept as a provisional root.
      if (!parent->HasRecord) raices << key;
      parent->Children << key;
    }
    try {
      if (dataSet->BookmarkValid(bookmark)) dataSet->GotoBookmark(bookmark);
    } catch (const std::exception&) {
      // The dataset stays where the walk ended.
    }
    // The roots are placed recursively, and each entry placed is marked Placed.
    AddChildNodes(nullptr, raices);
    // Records no root reaches (a cycle) are shown at the top level.
    for (QObject* o = tabla_->First(); o; o = tabla_->Next()) {
      auto* data = static_cast<TKelDBTVNodeData*>(o);
      if (data->HasRecord && !data->Placed) afectados << data->Key.toString();
    }
    for (const QString& key : afectados) AddChildNodes(nullptr, {key});
    // When every record is placed but the node count still differs from the record count (two
    // records with the same key give one node, for example), an empty entry keeps the error.
    if (afectados.isEmpty() && Items().Count() != registros) afectados << QString();
    // The tree is collapsed; SelectCurrent later expands the path to the current record.
    collapseAll();
    controls.Enable();
  }
  // Runs after the update block so the nodes exist; any structural error is thrown after the
  // selection.
  SelectCurrent();
  if (!afectados.isEmpty())
    throw Exception(
        QStringLiteral("Error en la estructura de los datos, posiblemente existe una dependencia cíclica.") +
        "\r\nCódigos afectados: " + afectados.join(u';'));
}

void TKelDBTreeView::AddChildNodes(TTreeNode* parent, const QStringList& keys) {
  for (const QString& key : keys) {
    auto* data = qobject_cast<TKelDBTVNodeData*>(tabla_->Find(key));
    // Every key in a root list or a Children list has an entry in the table.
    if (!data) throw Exception("No hash entry for a children to insert. (error interno)");
    // Placed keeps a node from appearing twice and stops recursion around a cycle.
    if (data->Placed) continue;
    data->Placed = true;
    TTreeNode* node = parent ? Items().AddChild(parent, data->Caption) : Items().Add(nullptr, data->Caption);
    node->SetData(QVariant::fromValue<QObject*>(data));
    // Children is emptied as it is used.
    const QStringList children = std::exchange(data->Children, {});
    AddChildNodes(node, children);
  }
}

// ---- link reactions ---------------------------------------------------------------------------

void TKelDBTreeView::ActiveChanged() { LoadTree(); }

void TKelDBTreeView::SelectCurrent() {
  TDataSet* dataSet = DataSet();
  // Nothing is selected while inserting, since the new record has no node yet.
  if (dataSet->IsEmpty() || dataSet->State() == dsInsert) return;
  TTreeNode* node = FindNode(dataSet->FieldByName(keyFieldName_)->AsVariant());
  if (!node) {
    // A key not in the tree, such as a record added elsewhere, reloads the tree once and retries;
    // if it is still missing, the selection stays.
    Load();
    node = FindNode(dataSet->FieldByName(keyFieldName_)->AsVariant());
  }
  if (!node) return;
  node->MakeVisible();
  SetSelected(node);
}

void TKelDBTreeView::Scrolled() {
  // ocupado_ keeps NodeSelected from moving the dataset back while the node is selected.
  if (ocupado_ || !Usable()) return;
  const QScopedValueRollback busy(ocupado_, true);
  SelectCurrent();
}

void TKelDBTreeView::RecordChanged(TField* field) {
  if (ocupado_ || !Usable()) return;
  if (field) {
    const QString name = field->FieldName();
    const QStringList shown{keyFieldName_, labelFieldName_, refFieldName_, NameOf(redFieldNameValue_),
                            NameOf(blueFieldNameValue_)};
    // Changes to fields the tree does not show are ignored; a null field (the whole record) is
    // always handled.
    if (name.isEmpty() || !shown.contains(name)) return;
  }
  const QScopedValueRollback busy(ocupado_, true);
  TTreeNode* node = Selected();
  // The selected node comes first, since the selection follows the current record.
  if (!node) node = FindNode(DataSet()->FieldByName(keyFieldName_)->AsVariant());
  TKelDBTVNodeData* data = NodeData(node);
  if (!data) return;
  // A changed parent moves the node, so the whole tree is rebuilt.
  if (!SameKey(ParentKeyOfRecord(), data->ParentKey)) {
    Load();
    return;
  }
  SetSelected(node);
  data->Caption = GetNodeText();
  data->RedValue = FieldValue(redFieldNameValue_);
  data->BlueValue = FieldValue(blueFieldNameValue_);
  node->SetText(data->Caption);
}

void TKelDBTreeView::NodeSelected(TTreeNode* node) {
  if (ocupado_ || !Usable()) return;
  const TKelDBTVNodeData* data = NodeData(node);
  // Nodes without a bookmark do not move the dataset.
  if (!data || data->Bookmark.isEmpty()) return;
  const QScopedValueRollback busy(ocupado_, true);
  TDataSet* dataSet = DataSet();
  try {
    if (dataSet->BookmarkValid(data->Bookmark)) dataSet->GotoBookmark(data->Bookmark);
  } catch (...) {
    // On failure the tree is reloaded from the dataset and the error is thrown again.
    Load();
    throw;
  }
}

void TKelDBTreeView::CustomDraw(TTreeNode* node, TCustomDrawState state, bool& defaultDraw) {
  // The user's handler runs first; if it clears defaultDraw, the colours are skipped.
  if (OnCustomDrawItem) OnCustomDrawItem(this, node, state, defaultDraw);
  const TKelDBTVNodeData* data = NodeData(node);
  if (!defaultDraw || !data) return;
  auto matches = [](const QString& fieldNameValue, const QVariant& value) {
    return !NameOf(fieldNameValue).isEmpty() && !value.isNull() && value.toString() == ValueOf(fieldNameValue);
  };
  // Red is checked first and wins when both rules match. A rule "ESTADO=B" colours a node whose
  // ESTADO text is "B".
  if (matches(redFieldNameValue_, data->RedValue))
    Canvas().Font().SetColor(clRed);
  else if (matches(blueFieldNameValue_, data->BlueValue))
    Canvas().Font().SetColor(clBlue);
}

// ---- editing captions and inserting -----------------------------------------------------------

void TKelDBTreeView::EditingEnd(TTreeNode* node, const QString& text, bool cancel) {
  // The base runs first; the rest is skipped during the tree's own work.
  TTreeView::EditingEnd(node, text, cancel);
  if (ocupado_ || !Usable()) return;
  TKelDBTVNodeData* data = NodeData(node);
  if (!data) return;
  const QScopedValueRollback busy(ocupado_, true);
  // No key and no bookmark marks an unnamed node made by InsertNode.
  const bool nuevo = data->Key.isNull() && data->Bookmark.isEmpty();
  // A new node the user did not name (cancelled, or left with the caption it was made with) has
  // no record: it goes away.
  if (nuevo && (cancel || node->Text() == kCambiar)) {
    node->Delete();
    return;
  }
  if (cancel) return;
  try {
    // Any failure reloads the tree before the error is thrown again.
    CaptionEdited(node, node->Text());
  } catch (...) {
    Load();
    throw;
  }
}

void TKelDBTreeView::CaptionEdited(TTreeNode* node, const QString& text) {
  TKelDBTVNodeData* data = NodeData(node);
  TDataSet* dataSet = DataSet();
  QString id, label;
  // For a new node, the typed id is joined to the parent's key for coded keys: parent "01", id
  // "03" and separator "." give "01.03".
  if (data->Key.isNull() && data->Bookmark.isEmpty()) {
    SplitIdAndLabel(text, id, label);
    if (const TKelDBTVNodeData* parent = NodeData(node->Parent())) data->ParentKey = parent->Key;
    if (!id.isEmpty()) {
      data->Key = refFieldName_.isEmpty() && !data->ParentKey.isNull()
                      ? QVariant(data->ParentKey.toString() + nodeSeparator_ + id)
                      : QVariant(id);
    }
    // When data->Key is null, InsertRecord fills it from the key field.
    data->Bookmark = InsertRecord(data->Key, data->ParentKey, label);
    // The node data moves from sinClave_ into tabla_ under its new key; release comes before erase
    // so erasing does not delete it.
    for (auto it = sinClave_.begin(); it != sinClave_.end(); ++it) {
      if (it->get() != data) continue;
      it->release();
      sinClave_.erase(it);
      AddData(data->Key.toString(), std::unique_ptr<TKelDBTVNodeData>(data));
      break;
    }
    // With line-number keys the tree is reloaded to show the new line in its place.
    if (KeyIsLineNumber()) {
      Load();
      return;
    }
  } else if (!text.isEmpty()) {
    if (joinIdAndLabel_)
      SplitIdAndLabel(text, id, label);
    else
      label = text;
    // The label is written in an edit of its own unless one is already open, and that edit is
    // cancelled on failure.
    const bool editing = IsEditState(dataSet->State());
    if (!editing) dataSet->Edit();
    try {
      dataSet->FieldByName(labelFieldName_)->SetText(label);  // as typed: one line, the field's case and size
    } catch (...) {
      if (!editing) dataSet->Cancel();
      throw;
    }
    if (!editing) dataSet->Post();
  }
  // The caption is recomputed from the current record.
  data->Caption = GetNodeText();
  node->SetText(data->Caption);
}

void TKelDBTreeView::WriteRecord(const QVariant& parentKey, const QString& label) {
  TDataSet* dataSet = DataSet();
  // The ref field is written only when one is configured.
  if (!refFieldName_.isEmpty())
    if (TField* ref = dataSet->FindField(refFieldName_)) ref->SetValue(parentKey);
  if (TField* field = dataSet->FindField(labelFieldName_)) field->SetText(label);
  // Default values are written last, so a default that names the label or ref field wins.
  for (int i = 0; i < defaultValues_->Count(); ++i) {
    const TIBFBDefaultValue* value = defaultValues_->Items(i);
    if (TField* field = dataSet->FindField(value->FieldName())) field->SetValue(value->FieldValue());
  }
}

// The key field is looked up at each use: a dataset that posts its new lines at once reopens,
// and its fields are made again.
TBookmark TKelDBTreeView::InsertRecord(QVariant& key, const QVariant& parentKey, const QString& label) {
  TDataSet* dataSet = DataSet();
  // A pending edit is posted before the insert.
  if (dataSet->State() == dsEdit) dataSet->Post();
  auto keyField = [&] { return dataSet->FieldByName(keyFieldName_); };
  dataSet->Insert();
  try {
    // A dataset that posts its new lines at once is edited again.
    if (!IsEditState(dataSet->State())) dataSet->Edit();
    // A null key is taken from what the key field holds after the insert; otherwise the given key
    // is written.
    if (key.isNull())
      key = keyField()->AsVariant();
    else
      keyField()->SetValue(key);
    WriteRecord(parentKey, label);
    dataSet->Post();
  } catch (...) {
    dataSet->Cancel();
    throw;
  }
  // The second pass edits, writes and posts again, then refreshes and reads the key afterwards. On
  // failure the record is cancelled and deleted, so no half-written line stays.
  try {
    dataSet->Edit();
    WriteRecord(parentKey, label);
    dataSet->Post();
    dataSet->Refresh();
    key = keyField()->AsVariant();
    return dataSet->Bookmark();
  } catch (...) {
    dataSet->Cancel();
    dataSet->Delete();
    throw;
  }
}

// The dataset goes where a new line of target's level (or under it) belongs: before the node
// that follows the new line's place in tree order, with manual insertion.
void TKelDBTreeView::PlaceForNewLine(TTreeNode* target, bool asChild) {
  TDataSet* dataSet = DataSet();
  // A sibling starts the search at the target's parent and a child starts at the target. The
  // dataset goes to the first following sibling of the start or of its nearest ancestor; with no
  // target, the line goes last.
  TTreeNode* start = target && !asChild ? target->Parent() : target;
  for (TTreeNode* n = start; n; n = n->Parent()) {
    if (TTreeNode* next = n->GetNextSibling()) {
      dataSet->GotoBookmark(NodeData(next)->Bookmark);
      // InsercionManual is set only in this branch.
      SetPropValue(dataSet, "InsercionManual", true);
      return;
    }
  }
  // The new line goes last: after the last node in tree order.
  TTreeNode* last = Items().TopLevelCount() ? Items().TopLevel(Items().TopLevelCount() - 1) : nullptr;
  while (last && last->HasChildren()) last = last->GetLastChild();
  // Going last only moves the dataset to the last node in tree order; no property is set.
  if (const TKelDBTVNodeData* data = NodeData(last); data && !data->Bookmark.isEmpty())
    dataSet->GotoBookmark(data->Bookmark);
}

bool TKelDBTreeView::InsertNode(int X, int Y, const QString& Label, const QVariant& Key, bool AsChild) {
  if (ocupado_ || !Usable()) return false;
  const QScopedValueRollback busy(ocupado_, true);
  // X of -2 means the selected node, -1 the right-clicked node, and otherwise the node at X, Y. A
  // null target adds the node at the top level.
  TTreeNode* target = X == -2 ? Selected() : X == -1 ? RightClickedNode() : GetNodeAt(X, Y);
  auto data = std::make_unique<TKelDBTVNodeData>();
  TKelDBTVNodeData* raw = data.get();
  QString caption;
  // Without a key, a node captioned "Cambiar" is kept in sinClave_ and its record is made when the
  // caption is edited; with a key, the record is inserted now.
  if (Key.isNull()) {
    caption = kCambiar;
    if (KeyIsLineNumber()) PlaceForNewLine(target, AsChild);
    raw->Caption = caption;
    sinClave_.push_back(std::move(data));
  } else {
    if (const TKelDBTVNodeData* t = NodeData(target)) raw->ParentKey = AsChild ? t->Key : t->ParentKey;
    QVariant key = Key;
    // Coded keys get the parent's key and the separator in front.
    if (refFieldName_.isEmpty() && !raw->ParentKey.isNull())
      key = raw->ParentKey.toString() + nodeSeparator_ + Key.toString();
    raw->Bookmark = InsertRecord(key, raw->ParentKey, Label);
    raw->Key = key;
    caption = raw->Caption = GetNodeText();
    AddData(key.toString(), std::move(data));
  }
  TTreeNode* node = AsChild ? Items().AddChild(target, caption) : Items().Add(target, caption);
  node->SetData(QVariant::fromValue<QObject*>(raw));
  node->MakeVisible();
  SetSelected(node);
  if (Showing()) setFocus();
  // Only an unnamed node opens the caption editor.
  if (Key.isNull()) node->EditText();
  return true;
}

// ---- moving -----------------------------------------------------------------------------------

bool TKelDBTreeView::FreeLineNumber(int Low, int High, int& Number) const {
  // A number is free when no table entry has its text.
  auto isFree = [this](int n) { return !tabla_->Find(QString::number(n)); };
  // The middle rounds up: low 10 and high 13 give 12. With low 10 and high 20 the middle is 15,
  // then 14, 16, 13, 17 and so on; both bounds are excluded.
  const int middle = (Low + High + 1) / 2;
  if (middle > Low && middle < High && isFree(middle)) {
    Number = middle;
    return true;
  }
  // The search goes on while either side still has room.
  for (int i = 1; i < middle - Low || middle + i < High; ++i) {
    if (middle - i > Low && isFree(middle - i)) {
      Number = middle - i;
      return true;
    }
    if (middle + i < High && isFree(middle + i)) {
      Number = middle + i;
      return true;
    }
  }
  return false;
}

void TKelDBTreeView::CheckMove(TTreeNode* moved, TTreeNode* target) const {
  // An error is raised if the target or any of its ancestors is the moved node.
  for (TTreeNode* n = target; n; n = n->Parent())
    if (n == moved) throw Exception("No se puede mover un nodo sobre sí mismo ni sobre uno de sus descendientes.");
}

namespace {

// The primary-key values of the dataset's current record, as "PK = :CLAVEn" conditions.
QString KeyCondition(TIBCustomDataSet* dataSet, const QString& keyField, QVariantList& values) {
  // Uses the primary key fields, or the key field when there are none.
  QStringList fields = dataSet->PrimaryKeyFields();
  if (fields.isEmpty()) fields << keyField;
  QStringList conditions;
  for (const QString& name : fields) {
    // Parameter numbers follow values.size(), so two fields give CLAVE0 and CLAVE1.
    conditions << QuoteName(name) + " = :CLAVE" + QString::number(values.size());
    values << dataSet->FieldByName(name)->AsVariant();
  }
  return conditions.join(QStringLiteral(" and "));
}

void ExecUpdate(TIBQuery* query, const QString& sql, const QVariantList& values, const QVariantMap& named) {
  query->Close();
  query->SQL()->SetText(sql);
  // The CLAVEn parameters are bound by position and the others by name.
  for (int i = 0; i < values.size(); ++i) query->ParamByName("CLAVE" + QString::number(i))->SetValue(values[i]);
  for (auto it = named.begin(); it != named.end(); ++it) query->ParamByName(it.key())->SetValue(it.value());
  query->ExecSQL();
}

}  // namespace

void TKelDBTreeView::MoveLineNumber(TTreeNode* moved, TTreeNode* target, bool asSibling, TIBQuery* query) {
  auto* dataSet = static_cast<TIBCustomDataSet*>(DataSet());
  TTreeNode* last = target;
  while (last->HasChildren()) last = last->GetLastChild();
  const int low = NodeData(last)->Key.toInt();
  const TTreeNode* next = NextInTreeOrder(last);
  const int high = next ? NodeData(next)->Key.toInt() : low + 20000;
  int number = 0;
  // No room: low 7 and high 8, for example, raise the error.
  if (low >= high - 1 || !FreeLineNumber(low, high, number))
    throw Exception(QStringLiteral("No queda ningún número de línea libre entre %1 y %2: renumere las líneas antes de "
                                   "mover el nodo.")
                        .arg(low)
                        .arg(high));
  Log(tlTrace, QStringLiteral("TKelDBTreeView.MoveNode: nroLinMin=%1, nroLinMax=%2, Id. nuevo=%3")
                   .arg(low)
                   .arg(high)
                   .arg(number));
  const QString table = GetTableName(dataSet);
  const TKelDBTVNodeData* t = NodeData(target);
  // The new parent is the target's parent for a sibling, or the target itself for a child.
  const QVariant parent = asSibling ? t->ParentKey : t->Key;
  QVariantList values;
  // The walk over the moved node and its children ends on the record it started from.
  TWalkGuard walk(dataSet);
  // The where clause is built from the moved record's primary key.
  dataSet->GotoBookmark(NodeData(moved)->Bookmark);
  const QString where = KeyCondition(dataSet, keyFieldName_, values);
  QString set = QuoteName(keyFieldName_) + " = :NUEVO_NUMERO";
  QVariantMap named{{QStringLiteral("NUEVO_NUMERO"), number}};
  const bool ref = !refFieldName_.isEmpty();
  if (ref) {
    set += ", " + QuoteName(refFieldName_) + " = :NUEVO_PADRE";
    named.insert(QStringLiteral("NUEVO_PADRE"), parent);
  }
  ExecUpdate(query, "update " + QuoteName(table) + " set " + set + " where " + where, values, named);
  // The children follow their parent's new number.
  for (int i = 0; ref && i < moved->Count(); ++i) {
    QVariantList childValues;
    dataSet->GotoBookmark(NodeData(moved->Items(i))->Bookmark);
    const QString childWhere = KeyCondition(dataSet, keyFieldName_, childValues);
    ExecUpdate(
        query,
        "update " + QuoteName(table) + " set " + QuoteName(refFieldName_) + " = :NUEVO_PADRE where " + childWhere,
        childValues, {{QStringLiteral("NUEVO_PADRE"), number}});
  }
  walk.End();
}

void TKelDBTreeView::MoveCodedKey(TTreeNode* moved, TTreeNode* target, const QString& table, TIBQuery* query) {
  const TKelDBTVNodeData* m = NodeData(moved);
  const QString oldKey = m->Key.toString();
  // Example: parent key "01" gives INICIO 3, and a root gives 0.
  const int start = m->ParentKey.isNull() ? 0 : int(m->ParentKey.toString().size()) + 1;
  const QString key = QuoteName(keyFieldName_);
  // Rewrites the moved record's key and every key that starts with the old key and the separator,
  // putting the target's key and separator in front of the part F_MID takes from INICIO.
  ExecUpdate(query,
             "update " + QuoteName(table) + " set " + key + " = :PREFIJO || F_MID(" + key +
                 ", :INICIO, F_STRINGLENGTH(" + key + ") - :INICIO) where " + key + " = :CLAVE or " + key +
                 " starting with :PATRON",
             {},
             {{QStringLiteral("PREFIJO"), NodeData(target)->Key.toString() + nodeSeparator_},
              {QStringLiteral("INICIO"), start},
              {QStringLiteral("CLAVE"), oldKey},
              {QStringLiteral("PATRON"), oldKey + nodeSeparator_}});
}

bool TKelDBTreeView::MoveNode(int X, int Y, bool AsSibling) {
  TTreeNode* moved = Selected();
  TTreeNode* target = GetNodeAt(X, Y);
  // Returns false with no selection or no node at the drop point.
  if (!moved || !target || ocupado_ || !Usable()) return false;
  const QScopedValueRollback busy(ocupado_, true);
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet());
  if (!dataSet) throw Exception("Drag'n'drop solo funciona con un TIBCustomDataSet");
  const QString table = GetTableName(dataSet);
  if (table.isEmpty())
    throw Exception("No se puede averiguar el nombre de la tabla para la instrucción '" +
                    dataSet->SelectSQL().join(u'\n') + "'");
  const bool lineNumbers = KeyIsLineNumber();
  // Moving as a sibling works only with line-number keys.
  if (!lineNumbers && AsSibling) throw Exception("Función solo implementada para datasets con campo inc. (NRO_LINEA)");
  CheckMove(moved, target);
  // A pending edit is posted before the SQL runs.
  PostDataSet();
  TIBDatabase* database = dataSet->Database();
  TIBTransaction* transaction = dataSet->Transaction();
  TIBQuery* query = nullptr;
  auto freeQuery = qScopeGuard([&] { FreeIBObject(query); });
  const bool wasActive =
      CreateIBObjects(QString(), QString(), QString(), QString(), database, transaction, query, true, true, false);
  // When CreateIBObjects returns true, the transaction's earlier work is committed, retaining,
  // before the move.
  if (wasActive) transaction->CommitRetaining();
  try {
    if (lineNumbers) {
      MoveLineNumber(moved, target, AsSibling, query);
    } else if (!refFieldName_.isEmpty()) {
      // With a ref field, the move is a plain edit through the dataset.
      dataSet->GotoBookmark(NodeData(moved)->Bookmark);
      dataSet->Edit();
      dataSet->FieldByName(refFieldName_)->SetValue(NodeData(target)->Key);
      dataSet->Post();
    } else {
      MoveCodedKey(moved, target, table, query);
    }
    if (wasActive)
      transaction->CommitRetaining();
    else
      transaction->Commit();
    // The dataset is reopened so the changed keys and parents are read.
    ReopenDataSet(dataSet, true);
  } catch (...) {
    // The rollback matches the commit style chosen above.
    if (transaction->Active()) {
      if (dataSet->State() != dsBrowse && IsEditState(dataSet->State())) dataSet->Cancel();
      if (wasActive)
        transaction->RollbackRetaining();
      else
        transaction->Rollback();
    }
    // Reloads only while the tree is still usable, then throws again.
    if (Usable()) Load();
    throw;
  }
  // The tree is rebuilt from the reopened dataset.
  Load();
  return true;
}

// ---- keys -------------------------------------------------------------------------------------

void TKelDBTreeView::SelectSibling(bool first) {
  TTreeNode* node = Selected();
  if (!node) return;
  TTreeNode* parent = node->Parent();
  // A top-level node's siblings are the top-level items.
  const int count = parent ? parent->Count() : Items().TopLevelCount();
  if (count == 0) return;
  const int index = first ? 0 : count - 1;
  TTreeNode* sibling = parent ? parent->Items(index) : Items().TopLevel(index);
  SetSelected(sibling);
  setFocus();
}

void TKelDBTreeView::KeyDown(int& key, TShiftState shift) {
  // Only Shift, Ctrl and Alt are compared.
  const TShiftState s = shift & (ssShift | ssCtrl | ssAlt);
  TDataSet* dataSet = DataSet();
  auto* form = qobject_cast<TForm*>(ObjectOf(Owner()));
  auto closeOwner = [form] {
    if (!form) return;
    if (form->FormStyle() == fsMDIChild)
      form->Close();
    else
      form->Hide();
  };
  // Escape cancels an open edit, or closes the owner form: an MDI child is closed and any other
  // form hidden.
  if (key == vk::Escape && s == 0) {
    if (dataSet && IsEditState(dataSet->State()))
      dataSet->Cancel();
    else
      closeOwner();
    key = 0;
  } else if (key == vk::Return && s == 0 && !IsEditing()) {
    PostDataSet();
    if (auto* kel = qobject_cast<TKelFormBase*>(form))
      kel->Aceptar(this);
    else
      closeOwner();
    key = 0;
  } else if (s == ssCtrl && (key == vk::Home || key == vk::End)) {
    PostDataSet();
    SelectSibling(key == vk::Home);
    key = 0;
  } else if (s == ssCtrl && (key == vk::Up || key == vk::Down || key == vk::Left || key == vk::Right)) {
    PostDataSet();
    // Ctrl+arrow moves the focus; exchange passes the original key and leaves 0.
    MoverFocoFlecha(this, std::exchange(key, 0));
  }
  // Handled keys are zeroed so the base skips them.
  if (key != 0) TTreeView::KeyDown(key, shift);
}

}  // namespace ov
