/*
 * Shows a dataset's window of buffered records as an editable table. TDBGridCells frames the
 * TDataSetModel with an optional title row and indicator column and re-emits its signals shifted
 * by that frame. TDBGrid keeps a TColumn per shown field (kept by name across rebuilds), a
 * TBookmarkList of selected rows, a strip of quick-filter edits and its own vertical scroll bar
 * tied to record numbers. Keys, clicks, the wheel and the scroll bar move the dataset's cursor
 * rather than the view's, and the model's reset and row signals call FollowActiveRecord to put the
 * current cell back on the active record. Typed text waits in editText_ with editModified_ set
 * until UpdateData writes it to the selected field, which every cell or record move does first.
 */
#include "platform/dbgui/dbgrid.h"

#include "platform/apphooks.h"
#include "platform/datasetmodel.h"
#include "platform/dbgui/dbgrideditors.h"
#include "platform/dbgui/dbgridextras.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/keyboard.h"
#include "platform/make.h"
#include "platform/memdataset.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace ov {

// The grid's cells: the title row and the indicator column (each optional) around the record
// window.
class TDBGridCells : public QAbstractTableModel {
 public:
  // Each row signal of the data model is forwarded with its rows shifted by titles_, so the view
  // sees the change at the framed position. Begin and end calls stay paired because every begin
  // call here has its matching end forwarded from the same source model.
  explicit TDBGridCells(TDataSetModel* data) : data_(data) {
    connect(data, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(data, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(data, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first + titles_, last + titles_); });
    connect(data, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(data, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first + titles_, last + titles_); });
    connect(data, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // The indicator column repaints with its row.
    connect(data, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
              // A change is widened to whole rows, from the indicator column to the last one, so
              // the indicator repaints with its record. For example, with one title row, a change
              // in data row 2 repaints grid row 3 across every column.
              emit dataChanged(index(topLeft.row() + titles_, 0),
                               index(bottomRight.row() + titles_, columnCount() - 1));
            });
  }

  // ApplyDbOptions passes only 0 or 1 for each of these counts.
  int Titles() const { return titles_; }
  int Indicator() const { return indicator_; }
  // A new frame shifts every index, so the model resets instead of inserting rows or columns.
  // Equal values skip the reset, which would otherwise also make the grid rebuild and resize its
  // columns.
  void SetFrame(int titles, int indicator) {
    if (titles == titles_ && indicator == indicator_) return;
    beginResetModel();
    titles_ = titles;
    indicator_ = indicator;
    endResetModel();
  }

  // Title rows are counted above the records. For example, 10 buffered records under one title row
  // give 11 rows. Child indices have no rows, as in any flat table model.
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : data_->rowCount() + titles_;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : data_->columnCount() + indicator_;
  }
  // Indicator cells carry no data. Title cells give the data model's horizontal header, and other
  // cells map back by removing both offsets. For example, with both frames on, cell (3, 2) reads
  // record row 2, field column 1.
  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() < indicator_) return {};
    if (index.row() < titles_) return data_->headerData(index.column() - indicator_, Qt::Horizontal, role);
    return data_->index(index.row() - titles_, index.column() - indicator_).data(role);
  }

 private:
  TDataSetModel* data_;
  // Both start at 1, so ApplyDbOptions in the grid's constructor changes the frame only when the
  // options drop the titles or the indicator.
  int titles_ = 1;
  int indicator_ = 1;
};

namespace {

// The pixel width SizeColumns gives the indicator column when it is shown.
constexpr int kIndicatorWidth = 12;
// The sorted column's arrow at the right of its title.
constexpr int kSortArrowWidth = 12;

}  // namespace

// ---- columns ------------------------------------------------------------------------------------

TColumn::TColumn(TDBGrid* grid, const QString& fieldName) : grid_(grid), fieldName_(fieldName) {}

// The field is looked up by name on each call. A column therefore outlives the fields of a closed
// dataset and finds the new field after a reopen. It gives null while the link is inactive or no
// field has that name.
TField* TColumn::Field() const {
  TDataSet* dataSet = grid_->DataSet();
  return dataSet ? dataSet->FindField(fieldName_) : nullptr;
}

// The change goes through ColumnChanged so that an open in-place editor is replaced by one
// matching the new style.
void TColumn::SetButtonStyle(TColumnButtonStyle style) {
  if (style == buttonStyle_) return;
  buttonStyle_ = style;
  grid_->ColumnChanged();
}

void TColumn::SetImageList(TImageList* images) {
  imageList_ = images;
  grid_->viewport()->update();
}

// Painting compares the field's AsString with these two strings, and ToggleCheckBox switches
// between them. A value matching neither paints as an indeterminate box.
void TColumn::SetCheckValues(const QString& checked, const QString& unchecked) {
  valueChecked_ = checked;
  valueUnchecked_ = unchecked;
  grid_->viewport()->update();
}

QString TColumn::Title() const { return TitleOf(Field()); }

// A title given by SetTitle wins even when it is empty. Otherwise the field's display label is
// used, or the field name when no field was found. SizeColumn passes the field it already holds,
// which avoids a lookup by name.
QString TColumn::TitleOf(const TField* field) const {
  if (titleSet_) return title_;
  return field ? field->DisplayLabel() : fieldName_;
}

void TColumn::SetTitle(const QString& title) {
  title_ = title;
  titleSet_ = true;
  grid_->viewport()->update();
}

// Negative widths become 0, and 0 makes SizeColumn measure the width from the field and title. A
// column not shown (index_ -1) only keeps the value for its next showing.
void TColumn::SetWidth(int width) {
  width_ = std::max(0, width);
  if (index_ >= 0) grid_->SizeColumn(index_);
}

// Any index out of range, including the -1 that SelectedIndex returns, gives null, so callers can
// pass DataColOf results without checking them.
TColumn* TDBGridColumns::Items(int index) const {
  return index >= 0 && index < shown_.size() ? shown_.at(index) : nullptr;
}

// Names compare case-insensitively, as in Rebuild. A null field matches no column, which lets
// callers pass an unchecked FindField result.
TColumn* TDBGridColumns::ColumnOfField(const TField* field) const {
  for (TColumn* column : shown_) {
    if (field && column->FieldName().compare(field->FieldName(), Qt::CaseInsensitive) == 0) return column;
  }
  return nullptr;
}

// Shown columns lose their index first, so a column whose field is gone stays in kept_ with its
// settings and index -1. Each field reuses the kept column of the same name (ignoring case) or
// gets a new one, indexed by its place. For example, with C,A shown and fields now A,B: A keeps
// its width and title at index 0, B is new at index 1, and C waits at -1.
void TDBGridColumns::Rebuild(TDBGrid* grid, const QList<TField*>& fields) {
  for (TColumn* column : shown_) column->index_ = -1;
  shown_.clear();
  for (TField* field : fields) {
    auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const std::unique_ptr<TColumn>& column) {
      return column->FieldName().compare(field->FieldName(), Qt::CaseInsensitive) == 0;
    });
    if (kept == kept_.end()) {
      kept_.push_back(std::make_unique<TColumn>(grid, field->FieldName()));
      kept = std::prev(kept_.end());
    }
    (*kept)->index_ = int(shown_.size());
    shown_ << kept->get();
  }
}

// ---- selected rows ------------------------------------------------------------------------------

int TBookmarkList::Find(const TBookmark& bookmark) const { return int(items_.indexOf(bookmark)); }

// An empty bookmark is never reported as selected, even if one was stored.
bool TBookmarkList::Contains(const TBookmark& bookmark) const { return !bookmark.isEmpty() && Find(bookmark) >= 0; }

bool TBookmarkList::CurrentRowSelected() const {
  TDataSet* dataSet = grid_->DataSet();
  // Tests the current record's bookmark. An empty dataset never has a selected current row.
  return dataSet && !dataSet->IsEmpty() && Contains(dataSet->GetBookmark());
}

// Selecting a record already selected, or unselecting one that is not, leaves the list unchanged
// but still repaints.
void TBookmarkList::SetCurrentRowSelected(bool selected) {
  TDataSet* dataSet = grid_->DataSet();
  if (!dataSet || dataSet->IsEmpty()) return;
  const TBookmark bookmark = dataSet->GetBookmark();
  const int at = Find(bookmark);
  if (selected && at < 0) items_ << bookmark;
  if (!selected && at >= 0) items_.removeAt(at);
  grid_->viewport()->update();
}

// Flips one record's membership, and the repaint makes its row's highlight follow.
void TBookmarkList::Toggle(const TBookmark& bookmark) {
  const int at = Find(bookmark);
  if (at >= 0)
    items_.removeAt(at);
  else
    items_ << bookmark;
  grid_->viewport()->update();
}

// Clearing an empty list skips the repaint.
void TBookmarkList::Clear() {
  if (items_.isEmpty()) return;
  items_.clear();
  grid_->viewport()->update();
}

// ---- the grid -----------------------------------------------------------------------------------

TDBGrid::TDBGrid(ComponentCore* owner, QWidget* parent)
    : TCustomGrid(owner, parent),
      data_(new TDataSetModel(this)),
      cells_(new TDBGridCells(data_)),
      scrollBar_(new QScrollBar(Qt::Vertical, this)) {
  // The view works on the framed cells model, so its row and column numbers include the title row
  // and the indicator column.
  SetGridModel(cells_);
  // The grid's own scrollBar_ takes the vertical bar's place, because the model holds only the
  // window of buffered records and the bar must follow the whole dataset.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar never takes the focus, so clicking it leaves the focus and any open editor on the
  // grid.
  scrollBar_->setFocusPolicy(Qt::NoFocus);
  viewport()->setMouseTracking(true);  // the resize cursor over a title's edge
  PlaceQuickFilter();
  // The quick filter's edits follow the columns.
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &TDBGrid::PlaceQuickFilter);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, &TDBGrid::PlaceQuickFilter);
  // actionTriggered reports the user's action before the bar's value changes, which lets
  // ScrollBarMoved turn it into dataset moves and set the value afterwards.
  connect(scrollBar_, &QScrollBar::actionTriggered, this,
          [this](int action) { Guarded([&] { ScrollBarMoved(action); }); });
  // Col() is lost in a reset, so the selected column's field name is saved first.
  // FollowActiveRecord uses it to find that field's column again.
  connect(cells_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
    if (const TColumn* column = SelectedColumn()) selectedFieldName_ = column->FieldName();
  });
  // The order matters: FollowActiveRecord looks the saved field up among the columns, so the
  // columns must be rebuilt and sized before it runs.
  connect(cells_, &QAbstractItemModel::modelReset, this, [this] {
    RebuildColumns();
    SizeColumns();
    FollowActiveRecord();
  });
  // Inserting, removing or changing buffered rows may move the active record within the window, so
  // the current cell follows each time.
  connect(cells_, &QAbstractItemModel::rowsInserted, this, &TDBGrid::FollowActiveRecord);
  connect(cells_, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::FollowActiveRecord);
  connect(cells_, &QAbstractItemModel::dataChanged, this, &TDBGrid::FollowActiveRecord);
  data_->OnActiveChanged = [this](bool active) { LinkActive(active); };
  data_->OnLayoutChanged = [this] { LayoutChanged(); };
  data_->OnEditingChanged = [this] { viewport()->update(); };
  data_->OnUpdateData = [this] { UpdateData(); };
  // The selected field set by the program (a chooser's pick): the editor shows its value in
  // place of the user's text, also of a text the field refused.
  data_->OnFieldChanged = [this](TField* field) {
    // typing_ is true only while the grid writes the field itself (SetEditText, UpdateData). Only
    // changes made elsewhere clear editModified_, and that lets FollowActiveRecord reload the
    // editor with the field's new value.
    if (!typing_ && field == SelectedField()) editModified_ = false;
  };
  // The current cell shows selected only while the grid has the focus (unless always).
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Repaints only when the focus crosses the boundary of the grid and its editor, not when it
    // moves between them, because only that crossing changes how cells are drawn.
    if (!(dbOptions_ & dgAlwaysShowSelection) && HoldsFocus(old) != HoldsFocus(now)) viewport()->update();
  });

  // EditorByStyle picks editors by their position in editors_ (0 to 4), so these five keep this
  // order and the composite's parts go after them.
  auto* composite = new TCompositeCellEditor(this);
  editors_.emplace_back(composite);
  editors_.emplace_back(new TStringCellEditor(this));
  editors_.emplace_back(new TPickListCellEditor(this));
  editors_.emplace_back(new TButtonCellEditor(this));
  editors_.emplace_back(new TDateCellEditor(this));
  // The composite's parts serve only inside it.
  auto* part = new TStringCellEditor(this);
  auto* button = new TButtonCellEditor(this);
  editors_.emplace_back(part);
  editors_.emplace_back(button);
  composite->AddEditor(part, false, true);
  composite->AddEditor(button, true, false);
  for (const auto& editor : editors_) KeepEditor(editor->Widget());
  // Gives the base grid and the cells frame the initial options, after all the editors exist.
  ApplyDbOptions();
}

// The composite's parts go first: the composite would free them as its children.
TDBGrid::~TDBGrid() {
  // The focusChanged handler captures this and calls viewport(), so it is disconnected before the
  // members it uses are destroyed.
  disconnect(qApp, nullptr, this, nullptr);
  while (!editors_.empty()) editors_.pop_back();
}

TDataSource* TDBGrid::DataSource() const { return data_->DataSource(); }

// The buffer size is set before the source, so the first fill of the record window matches the
// rows that fit.
void TDBGrid::SetDataSource(TDataSource* source) {
  data_->SetBufferCount(VisibleRowCount());
  data_->SetDataSource(source);
}

TDataLink& TDBGrid::DataLink() { return data_->Link(); }
const TDataLink& TDBGrid::DataLink() const { return data_->Link(); }

// Null while the link is inactive, so each caller's null check also covers a closed dataset.
TDataSet* TDBGrid::DataSet() const { return DataLink().Active() ? DataLink().DataSet() : nullptr; }

void TDBGrid::SetOptions(TDBGridOptions options) {
  dbOptions_ = options;
  ApplyDbOptions();
}

void TDBGrid::SetReadOnly(bool on) {
  readOnly_ = on;
  ApplyDbOptions();
}

// Translates the grid's data options into base grid options, allowing editing only while the grid
// is not read-only. Title and indicator changes update the view's fixed rows and columns together
// with the cells model's frame, so both count the same fixed cells.
void TDBGrid::ApplyDbOptions() {
  TGridOptions options = 0;
  if (dbOptions_ & dgColLines) options |= goVertLine | goFixedVertLine;
  if (dbOptions_ & dgRowLines) options |= goHorzLine | goFixedHorzLine;
  if ((dbOptions_ & dgEditing) && !readOnly_) options |= goEditing;
  if (dbOptions_ & dgAlwaysShowEditor) options |= goAlwaysShowEditor;
  if (dbOptions_ & dgRowSelect) options |= goRowSelect;
  if (dbOptions_ & dgColumnResize) options |= goColSizing;
  const int titles = dbOptions_ & dgTitles ? 1 : 0;
  const int indicator = dbOptions_ & dgIndicator ? 1 : 0;
  if (titles != cells_->Titles() || indicator != cells_->Indicator()) {
    SetFixedRows(titles);
    SetFixedCols(indicator);
    cells_->SetFrame(titles, indicator);
  }
  // Read before SetOptions replaces the base options.
  const bool editorWasKept = TCustomGrid::Options() & goAlwaysShowEditor;
  TCustomGrid::SetOptions(options);
  // When the always-shown editor is switched off while it is open, its pending text is written to
  // the field before it hides, so the text is not dropped.
  if (editorWasKept && !(options & goAlwaysShowEditor) && EditorMode()) {
    UpdateData();
    HideEditor();
  }
  SetAutoFillColumns(dbOptions_ & dgAutoSizeColumns);
  viewport()->update();
}

int TDBGrid::FieldCount() const { return data_->columnCount(); }

TField* TDBGrid::Fields(int index) const { return data_->Field(index); }

int TDBGrid::SelectedIndex() const {
  if (columns_.Count() == 0) return -1;
  // Without a row there is no current cell: the column last chosen (at first the first one)
  // stands selected, so that the actions on the selected field work on an empty grid.
  if (Col() < 0) return std::min(emptySelected_, columns_.Count() - 1);
  // A fixed (indicator) column selects no field.
  return Col() >= FixedCols() ? DataColOf(Col()) : -1;
}

// The pick is also kept in emptySelected_ so it still applies after the grid empties.
void TDBGrid::SetSelectedIndex(int index) {
  if (index < 0 || index >= columns_.Count()) return;
  emptySelected_ = index;
  SetCol(GridColOf(index));
}

TColumn* TDBGrid::SelectedColumn() const { return columns_.Items(SelectedIndex()); }

TField* TDBGrid::SelectedField() const {
  TColumn* column = SelectedColumn();
  return column ? column->Field() : nullptr;
}

// Counts the rows that fit in the viewport, less the title rows, and never fewer than 1. For
// example, a 200 px viewport with 20 px rows and one title row gives 200/20 - 1 = 9 records. The
// inner max keeps a row height of 0 from dividing by zero.
int TDBGrid::VisibleRowCount() const {
  return std::max(1, viewport()->height() / std::max(1, DefaultRowHeight()) - FixedRows());
}

// Null when no editor is shown or the shown widget is not a TCellEditor.
TCellEditor* TDBGrid::InplaceEditor() const { return EditorMode() ? dynamic_cast<TCellEditor*>(Editor()) : nullptr; }

QWidget* TDBGrid::EditorWidget(TCellEditor* editor) const { return editor ? editor->Widget() : nullptr; }

// Covers the grid's options and read-only flag and those of the link and the dataset. The column's
// and field's own read-only flags are checked separately by the callers that need them.
bool TDBGrid::CanEditData() const {
  TDataSet* dataSet = DataSet();
  return (dbOptions_ & dgEditing) && !readOnly_ && dataSet && !DataLink().ReadOnly() && dataSet->CanModify();
}

// Passes the fields in the model's column order, which becomes the columns' order.
void TDBGrid::RebuildColumns() {
  QList<TField*> fields;
  for (int i = 0; i < FieldCount(); ++i) fields << Fields(i);
  columns_.Rebuild(this, fields);
}

void TDBGrid::SizeColumns() {
  // The indicator width is set only while the indicator is shown. The quick-filter edits are
  // placed after the widths change so that they line up with the columns.
  if (FixedCols() > 0) SetColWidths(0, kIndicatorWidth);
  for (int i = 0; i < columns_.Count(); ++i) SizeColumn(i);
  PlaceQuickFilter();
}

// The column's field by its place, not by name: many columns size in linear time.
void TDBGrid::SizeColumn(int dataCol) {
  // With width 0 the column sizes itself: the wider of DisplayWidth digits and the title plus the
  // sort arrow, then both margins. For example, a 7 px '0', DisplayWidth 10 and a 50 px title give
  // max(70, 62) + 2 * kCellMargin.
  const TColumn* column = columns_[dataCol];
  const TField* field = Fields(dataCol);
  int width = column->Width();
  if (width == 0 && field) {
    // The title keeps room for the arrow it shows once sorted.
    width = std::max(MeasuredWidth(QStringLiteral("0")) * field->DisplayWidth(),
                     MeasuredWidth(column->TitleOf(field)) + kSortArrowWidth) +
            2 * kCellMargin;
  }
  SetColWidths(GridColOf(dataCol), width);
}

// Every reopen of the dataset sizes the columns again, mostly with the same titles.
int TDBGrid::MeasuredWidth(const QString& text) {
  constexpr qsizetype kMaxMeasured = 4096;
  // The cache is cleared when the font changes, so widths from different fonts never mix, and when
  // it reaches 4096 texts, which keeps its size bounded.
  if (measuredFont_ != font() || measuredWidths_.size() >= kMaxMeasured) {
    measuredFont_ = font();
    measuredWidths_.clear();
  }
  auto found = measuredWidths_.constFind(text);
  // A miss is measured with a canvas on the grid's font and stored for the next sizing.
  if (found == measuredWidths_.cend()) found = measuredWidths_.insert(text, TCanvas{TFont(font())}.TextWidth(text));
  return *found;
}

int TDBGrid::CellTextWidth(int col, int row) const {
  const TColumn* column = columns_.Items(DataColOf(col));
  // Data rows and cells outside any column use the base measure. A title is measured each time,
  // with the arrow's room only while its field is the sorted one.
  if (row >= FixedRows() || !column) return TCustomGrid::CellTextWidth(col, row);
  bool descending = false;
  const int arrow = column->Field() && SortedOn(column->Field(), descending) ? kSortArrowWidth : 0;
  return TCanvas(TFont(font())).TextWidth(column->Title()) + arrow + 2 * kCellMargin;
}

void TDBGrid::ColumnChanged() {
  // The editor follows the column's new style.
  const bool shown = EditorMode();
  // The editor is hidden and released through the base's DoEditorHide. It is then reopened when it
  // was shown, or when the options keep an editor always open, so the style chosen by CreateEditor
  // takes effect.
  if (shown) HideEditor();
  if (Editor()) TCustomGrid::DoEditorHide();
  if (shown || ((dbOptions_ & dgAlwaysShowEditor) && CanEditData())) ShowEditor();
  viewport()->update();
}

void TDBGrid::FollowActiveRecord() {
  UpdateScrollBar();
  // The scroll bar is updated even when the grid is empty, so it collapses to a single position.
  if (data_->rowCount() == 0 || data_->columnCount() == 0) return;
  int col = Col();
  if (col < 0) {
    // After a reset (the dataset opened again): the column of the field the user was in.
    const TColumn* column = DataSet() ? columns_.ColumnOfField(DataSet()->FindField(selectedFieldName_)) : nullptr;
    // Without a saved field, or when that field is gone, the first data column is taken.
    col = column ? GridColOf(column->Index()) : FixedCols();
  }
  // The column is clamped because a rebuild may leave fewer columns than Col() points past. The
  // row is the active record below the title rows; for example, active record 3 under one title
  // row is grid row 4.
  MoveTo(std::clamp(col, FixedCols(), ColCount() - 1), FixedRows() + DataLink().ActiveRecord());
  // Another record under the same cell (a scroll, a record made again), or its field changed by
  // the program: the editor shows it, unless it holds the user's text.
  if (!editModified_ && !typing_) Guarded([this] { ReloadEditor(); });
}

void TDBGrid::Resize() {
  // The scroll bar spans the full contents height at the right edge, in the room that
  // PlaceQuickFilter reserves with the right viewport margin.
  TCustomGrid::Resize();
  const QRect frame = contentsRect();
  const int width = scrollBar_->sizeHint().width();
  scrollBar_->setGeometry(frame.right() - width + 1, frame.top(), width, frame.height());
  PlaceQuickFilter();
}

// The viewport also changes size without the grid (the horizontal scroll bar comes and goes).
void TDBGrid::updateGeometries() {
  TCustomGrid::updateGeometries();
  // Resizing the buffer refills the record window, so it happens only when the number of rows that
  // fit has changed.
  if (data_->BufferCount() != VisibleRowCount()) {
    Guarded([this] {
      data_->SetBufferCount(VisibleRowCount());
      UpdateScrollBar();
    });
  }
}

// ---- the quick filter ---------------------------------------------------------------------------

void TDBGrid::SetQuickFilterVisible(bool visible) {
  // Showing creates the strip, and PlaceQuickFilter makes its edits. Hiding deletes the strip with
  // its edits, forgets the typed texts and, when a dataset is open, reapplies so that the filter
  // is lifted.
  if (visible == QuickFilterVisible()) return;
  if (visible) {
    quickFilter_ = new QWidget(this);
    quickFilter_->show();
  } else {
    delete quickFilter_;
    quickFilter_ = nullptr;
    quickTexts_.clear();
    if (DataSet()) ApplyQuickFilter();
  }
  PlaceQuickFilter();
}

QLineEdit* TDBGrid::QuickFilterEdit(int dataCol) const {
  TColumn* column = columns_.Items(dataCol);
  if (!quickFilter_ || !column) return nullptr;
  // Each edit's object name is its field name, and that name is how edits are found again.
  return quickFilter_->findChild<QLineEdit*>(column->FieldName());
}

// One edit over each column, on a strip above the data.
void TDBGrid::PlaceQuickFilter() {
  // The strip is one row high plus 2 px. The top margin pushes the data below the strip, and the
  // right margin always reserves the scroll bar's width.
  const int strip = quickFilter_ ? DefaultRowHeight() + 2 : 0;
  setViewportMargins(0, strip, scrollBar_->sizeHint().width(), 0);
  if (!quickFilter_) return;
  const QRect frame = contentsRect();
  quickFilter_->setGeometry(frame.left(), frame.top(), frame.width() - scrollBar_->sizeHint().width(), strip);
  // Edits of fields no longer shown hide (hiding a shown one would take its focus away).
  for (QLineEdit* edit : quickFilter_->findChildren<QLineEdit*>()) {
    TField* field = DataSet() ? DataSet()->FindField(edit->objectName()) : nullptr;
    if (!columns_.ColumnOfField(field)) edit->hide();
  }
  for (int i = 0; i < columns_.Count(); ++i) {
    const QString name = columns_[i]->FieldName();
    QLineEdit* edit = quickFilter_->findChild<QLineEdit*>(name);
    // An edit is made once per field name and kept. A new one takes the text remembered for its
    // name, so a field shown again keeps its filter text.
    if (!edit) {
      edit = Make<QLineEdit>(quickFilter_, name);
      edit->setText(quickTexts_.value(name));
      // Only textEdited (the user's typing) refilters, so setting a remembered text does not.
      ConnectGuarded(edit, &QLineEdit::textEdited, this, [this, name](const QString& text) {
        quickTexts_.insert(name, text);
        ApplyQuickFilter();
      });
    }
    const int col = GridColOf(i);
    // Follows the column's viewport position and width, so horizontal scrolling and resizing carry
    // the edit along with its column.
    edit->setGeometry(columnViewportPosition(col), 1, columnWidth(col), strip - 2);
    edit->show();
  }
}

void TDBGrid::ApplyQuickFilter() {
  TDataSet* dataSet = DataSet();
  QStringList conditions;
  // Only fields still in the dataset and non-empty texts give conditions, so clearing an edit
  // drops its condition.
  for (auto it = quickTexts_.cbegin(); it != quickTexts_.cend(); ++it) {
    TField* field = dataSet->FindField(it.key());
    if (field && !it.value().isEmpty()) conditions << QuickFilterCondition(field, it.value());
  }
  conditions.sort();  // the same text whatever the order of typing
  // A pending edit is posted or cancelled before the filter changes. Filtering is switched off
  // first so the new text and options apply in one step, and it is switched on again only when a
  // condition exists.
  dataSet->CheckBrowseMode();
  dataSet->SetFiltered(false);
  dataSet->SetFilterOptions(foCaseInsensitive);
  dataSet->SetFilter(conditions.join(QStringLiteral(" and ")));
  dataSet->SetFiltered(!conditions.isEmpty());
}

// ---- the scroll bar -----------------------------------------------------------------------------

// Record numbers when the dataset has them; else top, middle and bottom.
void TDBGrid::UpdateScrollBar() {
  // The bar's signals are blocked while its range and value are set from the dataset.
  const QSignalBlocker blocker(scrollBar_);
  TDataSet* dataSet = DataSet();
  if (!dataSet || dataSet->IsEmpty()) {
    scrollBar_->setRange(0, 0);
    return;
  }
  // Sequenced datasets map record numbers to positions. For example, 100 records at RecNo 1 give
  // range 0–99 and value 0, with a page of one visible window.
  if (dataSet->IsSequenced()) {
    scrollBar_->setRange(0, std::max(0, dataSet->RecordCount() - 1));
    scrollBar_->setPageStep(VisibleRowCount());
    scrollBar_->setValue(std::max(0, dataSet->RecNo() - 1));
  } else {
    // Without record numbers, only first, somewhere between and last are shown, as positions 0, 1
    // and 2.
    scrollBar_->setRange(0, 2);
    scrollBar_->setPageStep(1);
    scrollBar_->setValue(dataSet->Bof() ? 0 : dataSet->Eof() ? 2 : 1);
  }
}

void TDBGrid::ScrollBarMoved(int action) {
  TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  // Steps and pages move the dataset. The bar's value is then set from the record reached, not
  // from the step the bar computed itself.
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: dataSet->Next(); break;
    case QAbstractSlider::SliderSingleStepSub: dataSet->Prior(); break;
    case QAbstractSlider::SliderPageStepAdd: dataSet->MoveBy(VisibleRowCount()); break;
    case QAbstractSlider::SliderPageStepSub: dataSet->MoveBy(-VisibleRowCount()); break;
    case QAbstractSlider::SliderToMinimum: dataSet->First(); break;
    case QAbstractSlider::SliderToMaximum: dataSet->Last(); break;
    case QAbstractSlider::SliderMove: {
      const int position = scrollBar_->sliderPosition();
      if (!dataSet->IsSequenced()) {
        if (position == 0) dataSet->First();
        if (position == 2) dataSet->Last();
      } else if (position + 1 != dataSet->RecNo()) {
        dataSet->CheckBrowseMode();
        dataSet->SetRecNo(position + 1);
        if (dataSet->RecNo() != position + 1) dataSet->MoveBy(position + 1 - dataSet->RecNo());
      }
      return;  // the slider stays under the mouse
    }
    default: return;
  }
  // The new position comes from the record actually reached, which may differ from the requested
  // step near either end.
  UpdateScrollBar();
  scrollBar_->setSliderPosition(scrollBar_->value());
}

// ---- editing ------------------------------------------------------------------------------------

TCellEditor* TDBGrid::EditorByStyle(TColumnButtonStyle style) {
  // editors_: composite, string, pick list, button, date (then the composite's parts).
  switch (style) {
    case cbsEllipsis: return editors_[0].get();
    case cbsPickList: return editors_[2].get();
    case cbsButton: return editors_[3].get();
    // Checkbox columns toggle on click or space and have no editor, and neither do cbsNone
    // columns.
    case cbsNone:
    case cbsCheckboxes: return nullptr;
    case cbsAuto: break;
  }
  TField* field = SelectedField();
  // In auto style, date and date-time fields get the date editor and every other field the string
  // editor.
  if (field && (field->DataType() == ftDate || field->DataType() == ftDateTime)) return editors_[4].get();
  return editors_[1].get();
}

QWidget* TDBGrid::CreateEditor(int col, int row) {
  (void)row;
  // No editor opens without a field or while the grid cannot edit, since a null widget leaves the
  // cell closed.
  TColumn* column = columns_.Items(DataColOf(col));
  TField* field = column ? column->Field() : nullptr;
  if (!field || !CanEditData()) return nullptr;
  TCellEditor* editor = EditorByStyle(column->ButtonStyle());
  QWidget* widget = EditorWidget(editor);
  if (!widget) return nullptr;
  // Shared editor widgets may still sit under another parent, so each opening moves the widget
  // into the viewport.
  if (widget->parentWidget() != viewport()) widget->setParent(viewport());
  const bool readOnly = column->ReadOnly() || !field->CanModify();
  // The combo's items are replaced from the column's pick list on each opening, because the same
  // combo serves every pick-list column.
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->clear();
    combo->addItems(column->PickList());
  }
  // For a composite, the line-edit settings below go to its active part rather than to the
  // composite's own widget.
  if (auto* composite = dynamic_cast<TCompositeCellEditor*>(editor)) widget = composite->ActiveEditor()->Widget();
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setReadOnly(readOnly);
    line->setAlignment(field->Alignment());
    // String fields with a size limit the text to that size. Other fields get 32767, Qt's default
    // maximum length for a line edit.
    line->setMaxLength(field->DataType() == ftString && field->Size() > 0 ? field->Size() : 32767);
  }
  // A freshly opened editor shows the field's own text, so nothing is pending yet.
  editModified_ = false;
  return EditorWidget(editor);
}

// Reads the framed model at the grid cell, so title and indicator offsets are already applied.
QString TDBGrid::GetEditText(int col, int row) const { return model()->index(row, col).data(Qt::EditRole).toString(); }

void TDBGrid::SetEditText(int col, int row, const QString& value) {
  TColumn* column = columns_.Items(DataColOf(col));
  TField* field = column ? column->Field() : nullptr;
  // Text for a cell that cannot be edited is ignored without error.
  if (!field || column->ReadOnly() || !field->CanModify() || !CanEditData()) return;
  // When the cell refuses the change, the editor is reloaded with the field's value instead of
  // keeping the typed text.
  if (!CanEditModify()) return ReloadEditor();
  // While typing_ is true, the field changes that Edit() may cause do not clear editModified_.
  const QScopedValueRollback typing(typing_, true);
  // The dataset enters edit state on the first keystroke. If that fails, the text is not recorded
  // as pending.
  if (!DataLink().Edit()) return;
  editText_ = value;
  editModified_ = true;
  TCustomGrid::SetEditText(col, row, value);
}

void TDBGrid::UpdateData() {
  // Nothing is written unless the user changed the text since the editor last loaded.
  if (!editModified_) return;
  TField* field = SelectedField();
  const QScopedValueRollback typing(typing_, true);
  // A text the field refuses is selected in the editor and the error is rethrown. editModified_
  // stays true, so the text remains pending and FollowActiveRecord does not overwrite it.
  try {
    if (field) field->SetText(editText_);
  } catch (...) {
    SelectRefusedText();
    throw;
  }
  editModified_ = false;
}

void TDBGrid::ToggleCheckBox() {
  TColumn* column = SelectedColumn();
  TField* field = column ? column->Field() : nullptr;
  if (!field || column->ReadOnly() || !field->CanModify() || !CanEditData() || !DataLink().Edit()) return;
  // Any value other than the checked one, including an empty or unknown one, becomes checked; the
  // checked value becomes unchecked.
  field->SetAsString(field->AsString() == column->ValueChecked() ? column->ValueUnchecked() : column->ValueChecked());
}

// ---- keys ---------------------------------------------------------------------------------------

void TDBGrid::KeyDown(int& key, TShiftState shift) {
  const TShortCut shortCut = ShortCut(key, shift);
  // A matching enabled keystroke runs its command and takes precedence over every key handled
  // below.
  for (const TGridKeyStroke& stroke : keyStrokes_) {
    if (stroke.Enabled && stroke.ShortCut == shortCut) {
      key = 0;
      RunGridCommand(this, stroke.Command);
      return;
    }
  }
  TDataSet* dataSet = DataSet();
  switch (key) {
    case vk::F1 + 1:  // F2
      if (shift == 0 && CanEditData()) {
        EditInPlace();
        key = 0;
        return;
      }
      break;
    case vk::Tab:
      // With dgTabs, Tab moves between cells. Otherwise it moves the focus out of the grid. Either
      // way the key goes no further.
      if (dbOptions_ & dgTabs)
        TabMove(shift & ssShift);
      else
        TCustomGrid::focusNextPrevChild(!(shift & ssShift));
      key = 0;
      return;
    case vk::Escape:
      if (dataSet && IsEditState(dataSet->State())) {
        CancelEdit();
        key = 0;
        return;
      }
      break;
    case vk::Insert:
      if (dataSet && shift == 0) {
        InsertRecord();
        key = 0;
        return;
      }
      break;
    case vk::Delete:
      if (dataSet && shift == ssCtrl) {
        DeleteRecord();
        key = 0;
        return;
      }
      break;
    case vk::Return:
      // Enter writes the editor's text to the field while the record stays in edit state. The
      // editor stays open when the options keep it always shown.
      if (EditorMode()) {
        UpdateData();
        if (!(dbOptions_ & dgAlwaysShowEditor)) HideEditor();
        key = 0;
        return;
      }
      break;
    default: break;
  }
  // Navigation keys move the dataset here, so the base grid never moves the current cell by itself
  // for them.
  if (MoveByKey(key, shift)) {
    key = 0;
    return;
  }
  TCustomGrid::KeyDown(key, shift);
}

bool TDBGrid::MoveByKey(int key, TShiftState shift) {
  TDataSet* dataSet = DataSet();
  // Without an open dataset no key moves, and the base grid handles it.
  if (!dataSet) return false;
  const bool ctrl = shift & ssCtrl;
  const int page = VisibleRowCount();
  switch (key) {
    case vk::Up:
      BeforeMoveSelection(Col(), Row() - 1);
      // Prior would leave an untouched new record in place; it is dropped instead, moving up
      // within the window or, at the top row, through LeaveNewRecordAtTop.
      if (!UntouchedNewRecord())
        dataSet->Prior();
      else if (Row() > FixedRows())
        GoToRow(Row() - 1);
      else
        LeaveNewRecordAtTop();
      return true;
    case vk::Down:
      // An untouched new record is left only for a record below it (one inserted, not added at
      // the end).
      if (UntouchedNewRecord()) {
        // Only a record below inside the window (an insert) can be reached, since an appended new
        // record has nothing below it.
        if (Row() + 1 < RowCount()) {
          BeforeMoveSelection(Col(), Row() + 1);
          GoToRow(Row() + 1);
        }
        return true;
      }
      // Moving down past the last record may append a new one, as MoveDown decides.
      BeforeMoveSelection(Col(), Row() + 1);
      MoveDown();
      return true;
    case vk::Prior:
      BeforeMoveSelection(Col(), Row() - page);
      dataSet->MoveBy(-page);
      return true;
    case vk::Next:
      BeforeMoveSelection(Col(), Row() + page);
      dataSet->MoveBy(page);
      return true;
    case vk::Home:
      // Ctrl+Home and Ctrl+End move to the first and last records, while plain Home and End move
      // to the first and last columns.
      if (ctrl) {
        BeforeMoveSelection(Col(), FixedRows());
        dataSet->First();
      } else {
        MoveToDataCol(0);
      }
      return true;
    case vk::End:
      if (ctrl) {
        BeforeMoveSelection(Col(), RowCount() - 1);
        dataSet->Last();
      } else {
        MoveToDataCol(columns_.Count() - 1);
      }
      return true;
    case vk::Left:
      // Shifted Left and Right fall through to the base grid.
      if (shift != 0) return false;
      MoveToDataCol(SelectedIndex() - 1);
      return true;
    case vk::Right:
      if (shift != 0) return false;
      MoveToDataCol(SelectedIndex() + 1);
      return true;
    default: return false;
  }
}

void TDBGrid::MoveDown() {
  TDataSet* dataSet = DataSet();
  dataSet->Next();
  // Next at the last record leaves Eof set, and the grid then appends a new record when editing
  // and inserting are allowed.
  if (dataSet->Eof() && CanEditData() && !(dbOptions_ & dgDisableInsert)) AppendRow();
}

void TDBGrid::AppendRow() { DataSet()->Append(); }

void TDBGrid::MoveToDataCol(int dataCol) {
  // The pending text is written before the column changes, so it goes to the field it was typed
  // for.
  dataCol = std::clamp(dataCol, 0, columns_.Count() - 1);
  if (dataCol == SelectedIndex() || columns_.Count() == 0) return;
  BeforeMoveSelection(GridColOf(dataCol), Row());
  UpdateData();
  SetCol(GridColOf(dataCol));
}

void TDBGrid::InsertRecord() {
  // Does nothing while editing is not allowed or inserting is disabled.
  if (!CanEditData() || (dbOptions_ & dgDisableInsert)) return;
  DataSet()->Insert();
}

void TDBGrid::DeleteRecord() {
  TDataSet* dataSet = DataSet();
  if (!CanEditData() || dataSet->IsEmpty()) return;
  if ((dbOptions_ & dgConfirmDelete) &&
      MessageDlg(QStringLiteral("¿Eliminar registro?"), mtConfirmation, mbYesNo) != mrYes) {
    return;
  }
  dataSet->Delete();
}

void TDBGrid::CancelEdit() {
  // Pending text is forgotten first so that nothing writes it back after the cancel.
  editModified_ = false;
  // An editor the options keep always shown stays open through the cancel.
  if (EditorMode() && !(dbOptions_ & dgAlwaysShowEditor)) HideEditor(true);
  DataSet()->Cancel();
}

bool TDBGrid::GetDeltaMoveNext(bool inverse, int& deltaCol, int& deltaRow) {
  // Returns false when there is no data column. Otherwise it gives the step to the next cell,
  // wrapping across rows. For example, with data columns 1–5, forward from column 5 gives deltaCol
  // -4 and deltaRow 1, and backward from column 1 gives +4 and -1.
  const int first = FixedCols(), last = ColCount() - 1;
  if (last < first) return false;
  deltaCol = deltaRow = 0;
  if (!inverse) {
    if (Col() < last)
      deltaCol = 1;
    else
      deltaCol = first - Col(), deltaRow = 1;
  } else {
    if (Col() > first)
      deltaCol = -1;
    else
      deltaCol = last - Col(), deltaRow = -1;
  }
  return true;
}

void TDBGrid::TabMove(bool inverse) {
  TDataSet* dataSet = DataSet();
  int deltaCol = 0, deltaRow = 0;
  if (!dataSet || !GetDeltaMoveNext(inverse, deltaCol, deltaRow)) return;
  // No cell before the first or after the last (unless a record can be added there).
  const bool canAppend = CanEditData() && !(dbOptions_ & dgDisableInsert);
  // Shift+Tab stops at the first record unless a new record is being inserted there.
  if (deltaRow < 0 && dataSet->RecNo() <= 1 && dataSet->State() != dsInsert) return;
  // Tab stops at the last record unless a new record may be appended after it.
  if (deltaRow > 0 && dataSet->RecNo() >= dataSet->RecordCount() && !canAppend) return;
  // From an untouched new record, Tab does not wrap to another record.
  if (deltaRow > 0 && UntouchedNewRecord()) return;
  const int col = Col() + deltaCol;
  BeforeMoveSelection(col, Row() + deltaRow);
  // Pending text is written before the record or column changes.
  UpdateData();
  if (deltaRow > 0) MoveDown();
  if (deltaRow < 0) dataSet->Prior();
  SetCol(col);
}

void TDBGrid::KeyPress(QChar& key) {
  TCustomGrid::KeyPress(key);
  // Keys the base grid consumed, and all keys while an editor is open, go no further here.
  if (key.isNull() || EditorMode()) return;
  TColumn* column = SelectedColumn();
  // Space on a checkbox column toggles it instead of opening an editor.
  if (key == QLatin1Char(' ') && column && column->ButtonStyle() == cbsCheckboxes) {
    ToggleCheckBox();
    key = QChar();
    return;
  }
  // A character typed on the grid starts editing the cell with it; on an empty grid, in a new
  // record.
  if (key < QLatin1Char(' ') || !CanEditData()) return;
  TDataSet* dataSet = DataSet();
  // On an empty dataset in browse state, typing appends a record so there is a row to edit.
  if (dataSet->IsEmpty() && dataSet->State() == dsBrowse && !(dbOptions_ & dgDisableInsert)) AppendRow();
  ShowEditor();
  QWidget* editor = EditorMode() ? Editor() : nullptr;
  auto* line = editor ? qobject_cast<QLineEdit*>(editor->focusProxy() ? editor->focusProxy() : editor) : nullptr;
  if (!line || line->isReadOnly()) return;
  // The typed character replaces the editor's text and is recorded at once as pending.
  line->setText(QString(key));
  SetEditText(Col(), Row(), line->text());
  key = QChar();
}

// Keys in the editor: its KeyDown first (the grid's keys come back to the grid), then KeyPress
// on the typed text, then the editor's own handling.
void TDBGrid::EditorKeyPress(QKeyEvent* event, bool& consumed) {
  // Without a TCellEditor open, the key is left to the event's normal handling.
  TCellEditor* editor = InplaceEditor();
  if (!editor) return;
  consumed = true;  // a raising step consumes the key
  int key = KeyCodeOf(*event);
  if (key != 0) {
    editor->KeyDown(key, ShiftStateOf(*event));
    // The editor's KeyDown clears the key when it or the grid handled it.
    if (key == 0) return;
  }
  const QString text = event->text();
  // Printable single characters pass through the grid's KeyPress, which may swallow them (null) or
  // change them.
  if (text.size() == 1 && text.at(0) >= QLatin1Char(' ')) {
    QChar c = text.at(0);
    KeyPress(c);
    if (c.isNull()) return;
    // A changed character is sent to the focus widget as a new event with that text. The filter is
    // removed for the send, so the new event is not handled here a second time.
    if (c != text.at(0)) {
      QKeyEvent rebuilt(QEvent::KeyPress, 0, event->modifiers(), QString(c));
      QObject* target = QApplication::focusWidget();
      target->removeEventFilter(this);
      QCoreApplication::sendEvent(target, &rebuilt);
      target->installEventFilter(this);
      return;
    }
  }
  consumed = false;
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
  // Events from the editor or any of its children are recognised by ancestry, because composite
  // editors hold several child widgets.
  QWidget* editor = Editor();
  const bool fromEditor =
      editor && watched->isWidgetType() && (watched == editor || editor->isAncestorOf(static_cast<QWidget*>(watched)));
  if (fromEditor) {
    // Only the focus widget's key press is taken, so each key is handled once.
    if (event->type() == QEvent::KeyPress && watched == QApplication::focusWidget()) {
      bool consumed = false;
      Guarded([&] { EditorKeyPress(static_cast<QKeyEvent*>(event), consumed); });
      return consumed;
    }
    SelectUneditedText(watched, event);
    // Our editors hand their keys over themselves: not the grid base's way.
    return ControlHost<QTableView>::eventFilter(watched, event);
  }
  return TCustomGrid::eventFilter(watched, event);
}

bool TDBGrid::focusNextPrevChild(bool next) {
  if (dbOptions_ & dgTabs) return false;  // Tab reaches KeyDown
  return TCustomGrid::focusNextPrevChild(next);
}

void TDBGrid::showEvent(QShowEvent* event) {
  // CreateWnd runs once, at the first show.
  if (!windowCreated_) {
    windowCreated_ = true;
    Guarded([this] { CreateWnd(); });
  }
  TCustomGrid::showEvent(event);
}

// ---- mouse --------------------------------------------------------------------------------------

// The grid moves itself: the view's own press would move the current cell before the hooks run.
void TDBGrid::mousePressEvent(QMouseEvent* event) {
  // Takes the focus first, so the editor and selection painting react before the press is handled.
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = event->position().toPoint();
  // A left press on a title's edge starts resizing and goes no further. resizeOrigin_ keeps x
  // minus the width, so the width is always x minus the origin. For example, an edge at x 150 with
  // width 100 gives origin 50, and a drag to 180 gives width 130.
  const int edge = event->button() == Qt::LeftButton ? TitleEdgeAt(pos) : -1;
  if (edge >= 0) {
    resizingCol_ = edge;
    resizeOrigin_ = pos.x() - columnWidth(edge);
    return;
  }
  HostMouse(event, [](QMouseEvent*) {});
}

void TDBGrid::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (resizingCol_ >= 0) {
    if (TColumn* column = columns_.Items(DataColOf(resizingCol_))) {
      // The width never drops below 4 px while dragging.
      Guarded([&] { column->SetWidth(std::max(4, pos.x() - resizeOrigin_)); });
    }
    return;
  }
  // A title pressed and dragged past the start distance becomes a move on release. Moving is
  // allowed only with dgColumnResize.
  if (pressedTitle_ >= 0 && (dbOptions_ & dgColumnResize) &&
      (pos - titlePressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
    movingTitle_ = true;
  }
  if (TitleEdgeAt(pos) >= 0)
    viewport()->setCursor(Qt::SplitHCursor);
  else
    viewport()->unsetCursor();
  TCustomGrid::mouseMoveEvent(event);
}

void TDBGrid::mouseReleaseEvent(QMouseEvent* event) {
  if (resizingCol_ >= 0) {
    resizingCol_ = -1;
    return;
  }
  if (pressedTitle_ >= 0) {
    // Both flags are reset whatever happens, so the next press starts clean.
    const int col = std::exchange(pressedTitle_, -1);
    const bool moved = std::exchange(movingTitle_, false);
    // A moved title reorders fields at the release point, and an unmoved one is a title click.
    if (moved)
      Guarded([&] { MoveColumn(col, columnAt(int(event->position().x()))); });
    else if (TColumn* column = columns_.Items(DataColOf(col)))
      Guarded([&] { TitleClick(column); });
  }
  TCustomGrid::mouseReleaseEvent(event);
}

void TDBGrid::MoveColumn(int fromCol, int toCol) {
  // Columns follow the fields, so the move is done by giving the dragged field the index of the
  // field under the drop. The columns are rebuilt from the model's field order.
  TColumn* from = columns_.Items(DataColOf(fromCol));
  TColumn* to = columns_.Items(DataColOf(toCol));
  TField* field = from ? from->Field() : nullptr;
  TField* place = to ? to->Field() : nullptr;
  // Dropping on its own column, outside any column, or on a column without a field changes
  // nothing.
  if (field && place && field != place) field->SetIndex(place->Index());
}

int TDBGrid::TitleEdgeAt(const QPoint& pos) const {
  constexpr int kGrip = 3;
  // Edges are found only within the title row, and only with column resizing on.
  if (!(dbOptions_ & dgColumnResize) || FixedRows() == 0 || pos.y() >= rowViewportPosition(0) + rowHeight(0)) {
    return -1;
  }
  // The first data column whose right edge lies within 3 px of x is taken, scanning from the left.
  for (int col = FixedCols(); col < ColCount(); ++col) {
    if (std::abs(pos.x() - (columnViewportPosition(col) + columnWidth(col))) <= kGrip) return col;
  }
  return -1;
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const QModelIndex at = indexAt(QPoint(x, y));
  // A left press on a title waits for the release to tell a click from a move. A press on a data
  // or indicator cell moves to it at once.
  if (at.isValid() && button == mbLeft) {
    if (at.row() < FixedRows()) {
      // A click or a move: told on release.
      if (columns_.Items(DataColOf(at.column()))) {
        pressedTitle_ = at.column();
        titlePressedAt_ = QPoint(x, y);
        movingTitle_ = false;
      }
    } else {
      // The base grid's MouseDown still runs afterwards for every press.
      ClickCell(at.column(), at.row(), shift);
    }
  }
  TCustomGrid::MouseDown(button, shift, x, y);
}

void TDBGrid::ClickCell(int col, int row, TShiftState shift) {
  TDataSet* dataSet = DataSet();
  if (!dataSet || columns_.Count() == 0) return;
  const bool dataCell = col >= FixedCols();
  // A click in the indicator column keeps the current data column, or takes the first one.
  const int targetCol = dataCell ? col : std::max(Col(), FixedCols());
  // Only a move to a new cell runs the BeforeMoveSelection hook.
  const bool wasCurrent = targetCol == Col() && row == Row();
  if (!wasCurrent) BeforeMoveSelection(targetCol, row);
  // Pending text is written before the column changes.
  if (targetCol != Col()) UpdateData();
  // Another cell of the same row keeps its record, a new one too: moving by nothing would end
  // its editing and drop it.
  if (row != Row()) GoToRow(row);
  SetCol(targetCol);
  // With multiselect, Ctrl toggles the clicked record, Shift selects from the anchor to it, and a
  // plain click clears the selection.
  if (dbOptions_ & dgMultiSelect) {
    const TBookmark bookmark = dataSet->GetBookmark();
    if (shift & ssCtrl)
      selectedRows_.Toggle(bookmark);
    else if (shift & ssShift)
      SelectRange(anchor_, bookmark);
    else
      selectedRows_.Clear();
    // Shift keeps the old anchor, so consecutive Shift clicks extend from the same record.
    if (!(shift & ssShift)) anchor_ = bookmark;
  }
  if (!dataCell) return;
  TColumn* column = SelectedColumn();
  // A plain click on a checkbox cell toggles it, while Ctrl and Shift clicks only select.
  if (column && column->ButtonStyle() == cbsCheckboxes && !(shift & (ssCtrl | ssShift))) ToggleCheckBox();
  CellClick(col, row, mbLeft);
}

bool TDBGrid::UntouchedNewRecord() const {
  const TDataSet* dataSet = DataSet();
  // A new record counts as untouched only when neither the dataset nor the editor holds a change.
  return dataSet && dataSet->State() == dsInsert && !dataSet->Modified() && !editModified_;
}

// The new record in the window's first row is dropped: a record inserted before others gives
// way to the one above it, one added at the end (nothing below it) to the last.
void TDBGrid::LeaveNewRecordAtTop() {
  TDataSet* dataSet = DataSet();
  // A row below in the window means the record was inserted before others, not appended.
  const bool inserted = Row() + 1 < RowCount();
  dataSet->Cancel();
  // After cancelling an insert, Prior lands on the record above the dropped one.
  if (inserted) dataSet->Prior();
}

void TDBGrid::GoToRow(int row) {
  TDataSet* dataSet = DataSet();
  // Cancelling the new record shifts the window's rows, so the target row's bookmark is read
  // before the cancel.
  if (UntouchedNewRecord()) {
    // Leaving a new record that holds nothing drops it; the record of that row is found again.
    const TBookmark chosen = BookmarkAtRow(row);
    dataSet->Cancel();
    dataSet->GotoBookmark(chosen);
  } else {
    // Moves by the gap from the active record. For example, active record 2 and grid row 5 under
    // one title row give MoveBy(2).
    dataSet->MoveBy(row - FixedRows() - DataLink().ActiveRecord());
  }
}

TBookmark TDBGrid::BookmarkAtRow(int row) {
  TDataLink& link = DataLink();
  // The link's active record is switched to the row only long enough to read its bookmark, then
  // restored.
  const int active = link.ActiveRecord();
  link.SetActiveRecord(row - FixedRows());
  const TBookmark bookmark = DataSet()->GetBookmark();
  link.SetActiveRecord(active);
  return bookmark;
}

// From the anchor to the clicked record, in that order.
void TDBGrid::SelectRange(const TBookmark& from, const TBookmark& to) {
  TDataSet* dataSet = DataSet();
  // Without a valid anchor, only the clicked record is added.
  if (from.isEmpty() || !dataSet->BookmarkValid(from)) {
    if (!selectedRows_.Contains(to)) selectedRows_.Toggle(to);
    return;
  }
  TControlsGuard controls(dataSet);
  dataSet->GotoBookmark(from);
  // Steps forward when the anchor's record number is not above the target's, else backward. The
  // target's number is read under a guard that returns to the anchor.
  const int step = dataSet->RecNo() <=
                           [&] {
                             TPositionGuard back(dataSet);
                             dataSet->GotoBookmark(to);
                             const int recNo = dataSet->RecNo();
                             back.Restore();
                             return recNo;
                           }()
                       ? 1
                       : -1;
  // Adds each record from the anchor to the target without duplicates, stopping at the target, at
  // either end, or when MoveBy moves nowhere.
  for (;;) {
    const TBookmark bookmark = dataSet->GetBookmark();
    if (!selectedRows_.Contains(bookmark)) selectedRows_.items_ << bookmark;
    if (bookmark == to || (step > 0 ? dataSet->Eof() : dataSet->Bof())) break;
    if (dataSet->MoveBy(step) == 0) break;
  }
  // Ends on the clicked record, as a click would.
  dataSet->GotoBookmark(to);
  controls.Enable();
  viewport()->update();
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  // One notch is 120 units. Smaller deltas, as from fine-grained devices, give 0 and do not move.
  // Turning the wheel up (positive) moves back through the records.
  const int notches = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0 && DataSet()) Guarded([&] { DataSet()->MoveBy(-notches); });
}

// ---- hooks --------------------------------------------------------------------------------------

void TDBGrid::DoExit() {
  // A new record left untouched is dropped on leaving the grid.
  if ((dbOptions_ & dgCancelOnExit) && UntouchedNewRecord()) DataSet()->Cancel();
  // The base handling runs after any drop of an untouched new record.
  TCustomGrid::DoExit();
}

void TDBGrid::CreateWnd() {}

void TDBGrid::BeforeMoveSelection(int col, int row) {
  (void)col;
  (void)row;
}

void TDBGrid::CellClick(int col, int row, TMouseButton button) {
  (void)row;
  // Only left clicks reach OnCellClick, with the column or null for the indicator.
  if (button == mbLeft && OnCellClick) OnCellClick(columns_.Items(DataColOf(col)));
}

void TDBGrid::TitleClick(TColumn* column) {
  if (OnTitleClick) OnTitleClick(column);
  TField* field = column->Field();
  bool descending = false;
  // With autoSort_, the first click sorts ascending, clicking the column sorted ascending sorts
  // descending, and any other state sorts ascending again.
  if (field && autoSort_) SortByField(field, SortedOn(field, descending) && !descending);
}

bool TDBGrid::SortData(TField* field, bool descending) {
  TDataSet* dataSet = DataSet();
  if (!dataSet) return false;
  // A sort hook on the data source wins over one on the dataset.
  auto* hook = dynamic_cast<TGridSortHook*>(DataSource());
  if (!hook) hook = dynamic_cast<TGridSortHook*>(dataSet);
  if (hook) {
    hook->SortByField(field, descending);
  } else if (auto* table = dynamic_cast<TMemoryData*>(dataSet)) {
    dataSet->CheckBrowseMode();
    table->SortOnFields(field->FieldName(), true, {!descending});
  } else {
    return false;
  }
  return true;
}

bool TDBGrid::SortedOn(const TField* field, bool& descending) const {
  // The direction is reported whether or not the field matches. Names compare case-sensitively.
  descending = sortDescending_;
  return field->FieldName() == sortFieldName_;
}

bool TDBGrid::SortByField(TField* field, bool descending) {
  // Sorting may open the dataset again, with fields made anew: the name is taken before.
  const QString name = field->FieldName();
  if (!SortData(field, descending)) return false;
  sortFieldName_ = name;
  sortDescending_ = descending;
  viewport()->update();
  return true;
}

void TDBGrid::DoEditButtonClick(int col, int row) {
  (void)col;
  (void)row;
  if (OnEditButtonClick) OnEditButtonClick(this);
}

void TDBGrid::DoEditorHide() { TCustomGrid::DoEditorHide(); }

void TDBGrid::LinkActive(bool active) {
  // On close, selected rows, the anchor and the sort state are cleared, since their bookmarks and
  // field name belong to the closed data.
  if (active) return;
  selectedRows_.items_.clear();
  anchor_.clear();
  sortFieldName_.clear();
}

void TDBGrid::LayoutChanged() { SizeColumns(); }

// ---- painting -----------------------------------------------------------------------------------

void TDBGrid::PrepareCanvas(int col, int row, TGridDrawState state) {
  TCanvas& canvas = Canvas();
  // Fixed cells take button colours and selected cells highlight colours. Other cells are
  // window-coloured, or info-coloured on the current row or column when those highlight options
  // are on.
  if (state & gdFixed) {
    canvas.SetBrushColor(clBtnFace);
    canvas.Font().SetColor(clBtnText);
  } else if (state & gdSelected) {
    canvas.SetBrushColor(clHighlight);
    canvas.Font().SetColor(clHighlightText);
  } else {
    canvas.SetBrushColor(clWindow);
    if (((dbOptions_ & dgRowHighlight) && row == Row()) || ((dbOptions_ & dgColumnHighlight) && col == Col())) {
      canvas.SetBrushColor(clInfoBk);
    }
  }
  // OnPrepareCanvas runs last, so it can override any of the colours set here.
  if (OnPrepareCanvas) OnPrepareCanvas(this, DataColOf(col), columns_.Items(DataColOf(col)), state);
}

void TDBGrid::DrawCell(int col, int row, const QRect& rect, TGridDrawState state) {
  const int dataRow = row - FixedRows();
  // Title and indicator cells, and rows below the last buffered record, are all painted as fixed
  // cells.
  if (row < FixedRows() || col < FixedCols() || dataRow >= data_->rowCount()) {
    state |= gdFixed;
    PrepareCanvas(col, row, state);
    DrawFixedCell(col, row, rect);
    if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
    return;
  }
  // Inside ReadAtRow, fields give this row's record, so the bookmark and text belong to the row
  // being painted.
  data_->ReadAtRow(dataRow, [&] {
    TDataSet* dataSet = DataSet();
    // Selection marks are removed while neither the grid nor its editor has focus, unless
    // dgAlwaysShowSelection is set.
    if (!(dbOptions_ & dgAlwaysShowSelection) && !HoldsFocus(QApplication::focusWidget())) {
      state &= ~(gdSelected | gdFocused);
    } else if (row == Row() && (dbOptions_ & dgRowSelect)) {
      state |= gdSelected;
    }
    // Rows in the multiselect list paint as selected.
    if (selectedRows_.Count() > 0 && selectedRows_.Contains(dataSet->GetBookmark())) state |= gdSelected;
    DrawDataCell(col, row, rect, state);
  });
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

bool TDBGrid::HoldsFocus(const QWidget* focus) const {
  // The editor and its children count as the grid for focus.
  return focus && (focus == this || (Editor() && (focus == Editor() || Editor()->isAncestorOf(focus))));
}

void TDBGrid::DrawFixedCell(int col, int row, const QRect& rect) {
  TCanvas& canvas = Canvas();
  QPainter* painter = canvas.Painter();
  canvas.FillRect(rect);
  painter->setPen(palette().color(QPalette::Mid));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->drawLine(rect.topRight(), rect.bottomRight());
  if (row < FixedRows()) {
    TColumn* column = columns_.Items(DataColOf(col));
    if (!column) return;
    QRect text = rect.adjusted(kCellMargin, 0, -kCellMargin, 0);
    TField* field = column->Field();
    bool descending = false;
    // The triangle points down for descending (tip at +2 px) and up for ascending, 7 px from the
    // right edge. The title text gives up kSortArrowWidth for it.
    if (field && SortedOn(field, descending)) {
      // The sorted column's arrow at the right.
      const QPoint c(rect.right() - 7, rect.center().y());
      const int dy = descending ? 2 : -2;
      painter->setPen(Qt::NoPen);
      painter->setBrush(palette().color(QPalette::WindowText));
      painter->drawPolygon(QPolygon({c + QPoint(-4, -dy), c + QPoint(4, -dy), c + QPoint(0, dy)}));
      text.setRight(text.right() - kSortArrowWidth);
    }
    canvas.TextRect(text, column->Title(), tfVCenter);
    return;
  }
  // The mark appears only in the indicator column, on the active record's row.
  if (col != 0 || FixedCols() == 0 || row - FixedRows() != DataLink().ActiveRecord()) return;
  // The current record: an arrow, a caret while editing, a star while inserting.
  const TDataSet* dataSet = DataSet();
  const QPoint c = rect.center();
  painter->setBrush(palette().color(QPalette::WindowText));
  // A vertical bar with serifs marks edit state, a star marks insert, and a right-pointing
  // triangle marks browsing.
  if (dataSet && dataSet->State() == dsEdit) {
    painter->setPen(palette().color(QPalette::WindowText));
    painter->drawLine(c + QPoint(0, -5), c + QPoint(0, 5));
    painter->drawLine(c + QPoint(-2, -5), c + QPoint(2, -5));
    painter->drawLine(c + QPoint(-2, 5), c + QPoint(2, 5));
  } else if (dataSet && dataSet->State() == dsInsert) {
    canvas.TextRect(rect, QStringLiteral("*"), tfVCenter | tfCenter);
  } else {
    painter->setPen(Qt::NoPen);
    painter->drawPolygon(QPolygon({c + QPoint(-2, -4), c + QPoint(2, 0), c + QPoint(-2, 4)}));
  }
}

void TDBGrid::DrawDataCell(int col, int row, const QRect& rect, TGridDrawState state) {
  TCanvas& canvas = Canvas();
  PrepareCanvas(col, row, state);
  TColumn* column = columns_.Items(DataColOf(col));
  TField* field = column ? column->Field() : nullptr;
  // OnGetCellProps can restyle only unselected cells, so selection colours always win.
  if (!(state & gdSelected) && OnGetCellProps && field) {
    TFont font = canvas.Font();
    TColor background = canvas.BrushColor();
    OnGetCellProps(this, field, font, background);
    canvas.SetFont(font);
    canvas.SetBrushColor(background);
  }
  canvas.FillRect(rect);
  if (!field) return;
  const QString text = field->DisplayText();
  QPainter* painter = canvas.Painter();
  // Checkbox columns draw a style checkbox of at most 16 px, centred in the cell, instead of text.
  if (column->ButtonStyle() == cbsCheckboxes) {
    QStyleOptionButton option;
    const int side = std::min(16, rect.height() - 2);
    option.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    option.state = QStyle::State_Enabled;
    const QString value = field->AsString();
    // The checked value shows on, the unchecked value off, and any other value indeterminate.
    option.state |= value == column->ValueChecked()     ? QStyle::State_On
                    : value == column->ValueUnchecked() ? QStyle::State_Off
                                                        : QStyle::State_NoChange;
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, this);
    return;
  }
  // The display text's place in KeyList picks the image. Texts not in the list fall back to
  // NotInKeyListIndex, and a negative index draws the text instead.
  if (column->ImageList() && !column->KeyList().isEmpty()) {
    int image = int(column->KeyList().indexOf(text));
    if (image < 0) image = column->NotInKeyListIndex();
    if (image >= 0) {
      const TImageList* images = column->ImageList();
      column->ImageList()->Draw(*painter, rect.center().x() - images->Width() / 2,
                                rect.center().y() - images->Height() / 2, image);
      return;
    }
  }
  // Text follows the field's alignment with 2 px of padding on each side.
  TTextFlags flags = tfVCenter;
  if (field->Alignment() & Qt::AlignRight) flags |= tfRight;
  if (field->Alignment() & Qt::AlignHCenter) flags |= tfCenter;
  canvas.TextRect(rect.adjusted(2, 0, -2, 0), text, flags);
}

}  // namespace ov
