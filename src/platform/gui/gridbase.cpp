/*
 * Runs a spreadsheet-like grid over a table view: the grid paints every cell itself and edits
 * through one editor widget placed over the current cell. A delegate forwards the painting of each
 * cell to PaintCell, which prepares the canvas and calls DrawCell, which in turn calls OnDrawCell.
 * Changes of the current cell go through currentChanged, which keeps fixed rows and columns out of
 * reach and lets OnSelectCell refuse a move. CreateEditor makes the editor, GetEditText fills it
 * and SetEditText receives what the user types. The grid filters the editor's keys and clicks, and
 * FreeEditor disconnects the editor and releases it.
 */
#include "platform/gui/gridbase.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace ov {

namespace {

// The widget that holds an editor's text: a combo box, or a line edit (itself or its focus proxy).
QWidget* TextWidget(const QWidget* editor) {
  // Only the editor and its chain of focus proxies are searched, never its other children. A
  // widget that matches neither type and has no proxy gives null.
  if (qobject_cast<const QComboBox*>(editor) || qobject_cast<const QLineEdit*>(editor)) {
    return const_cast<QWidget*>(editor);
  }
  return editor && editor->focusProxy() ? TextWidget(editor->focusProxy()) : nullptr;
}

}  // namespace

// An editor with no line edit or combo box reads as an empty string.
QString EditorText(const QWidget* editor) {
  QWidget* holder = TextWidget(editor);
  if (auto* line = qobject_cast<const QLineEdit*>(holder)) return line->text();
  if (auto* combo = qobject_cast<const QComboBox*>(holder)) return combo->currentText();
  return QString();
}

void SetEditorText(QWidget* editor, const QString& text) {
  QWidget* holder = TextWidget(editor);
  if (auto* line = qobject_cast<QLineEdit*>(holder)) line->setText(text);
  // An editor holding neither widget is left unchanged.
  if (auto* combo = qobject_cast<QComboBox*>(holder)) combo->setCurrentText(text);
}

namespace {

class TGridDelegate : public QStyledItemDelegate {
 public:
  explicit TGridDelegate(TCustomGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TGridDrawState state = 0;
    // Only the current index is painted as focused and selected; the view's selection model is not
    // consulted.
    if (index == grid_->currentIndex()) state |= gdFocused | gdSelected;
    grid_->PaintCell(painter, index.column(), index.row(), option.rect, state);
  }

 private:
  TCustomGrid* grid_;
};

}  // namespace

// Both headers are hidden, the view's own edit triggers are off, and Tab is handled by
// focusNextPrevChild. SetOptions runs last so that the default options_ take effect.
TCustomGrid::TCustomGrid(ComponentCore* owner, QWidget* parent) : ControlHost<QTableView>(owner, parent) {
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(1);
  setEditTriggers(NoEditTriggers);
  setTabKeyNavigation(false);
  setSelectionMode(SingleSelection);
  setItemDelegate(new TGridDelegate(this));
  SetDefaultRowHeight(20);
  SetOptions(options_);
}

// The editor is released while the grid still exists.
TCustomGrid::~TCustomGrid() { FreeEditor(); }

void TCustomGrid::SetGridModel(QAbstractItemModel* model) {
  // The model becomes a child of the grid, so Qt destroys it together with the grid.
  model->setParent(this);
  setModel(model);
}

int TCustomGrid::ColCount() const { return model() ? model()->columnCount() : 0; }
int TCustomGrid::RowCount() const { return model() ? model()->rowCount() : 0; }

void TCustomGrid::SetFixedRows(int rows) {
  // Negative counts clamp to 0. The current cell then moves to the first data cell; MoveTo simply
  // returns false when no such cell exists.
  fixedRows_ = std::max(0, rows);
  MoveTo(fixedCols_, fixedRows_);
  viewport()->update();
}

void TCustomGrid::SetFixedCols(int cols) {
  fixedCols_ = std::max(0, cols);
  MoveTo(fixedCols_, fixedRows_);
  viewport()->update();
}

void TCustomGrid::SetOptions(TGridOptions options) {
  options_ = options;
  // Grid lines show when either line option is set; the view draws horizontal and vertical lines
  // together.
  setShowGrid(options & (goVertLine | goHorzLine));
  setSelectionBehavior(options & goRowSelect ? SelectRows : SelectItems);
  horizontalHeader()->setSectionResizeMode(options & goColSizing ? QHeaderView::Interactive : QHeaderView::Fixed);
  // goAlwaysShowEditor without goEditing neither shows nor hides the editor. Clearing goEditing
  // always frees the editor, because HideEditor keeps it only while goEditing is set.
  if ((options & goAlwaysShowEditor) && (options & goEditing))
    ShowEditor();
  else if (!(options & goEditing))
    HideEditor();
}

void TCustomGrid::SetColWidths(int col, int width) {
  // Columns never set before are padded with the header's default width: setting column 3 first
  // records the default for columns 0 to 2.
  if (col >= int(designWidths_.size())) designWidths_.resize(size_t(col) + 1, horizontalHeader()->defaultSectionSize());
  designWidths_[size_t(col)] = width;
  // The designed width is stored apart from the width shown, because FillColumns may scale the
  // column afterwards.
  setColumnWidth(col, width);
  FillColumns();
}

int TCustomGrid::DefaultRowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TCustomGrid::SetDefaultRowHeight(int height) {
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(height);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

// Filled columns always fit: no horizontal scroll bar (it would come and go with the widths).
void TCustomGrid::SetAutoFillColumns(bool on) {
  autoFill_ = on;
  setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  FillColumns();
}

// The data columns' designed widths scaled to the client width the fixed columns leave; the last
// column takes the remainder. Fixed columns keep their designed widths.
void TCustomGrid::FillColumns() {
  const int count = ColCount();
  const int fixed = std::min(fixedCols_, count);
  // Nothing happens when filling is off or when every column is fixed.
  if (!autoFill_ || count == fixed) return;
  const auto designed = [this](int c) {
    return c < int(designWidths_.size()) ? designWidths_[size_t(c)] : horizontalHeader()->defaultSectionSize();
  };
  int client = viewport()->width();
  for (int c = 0; c < fixed; ++c) client -= designed(c);
  qint64 total = 0;
  for (int c = fixed; c < count; ++c) total += designed(c);
  // The widths are left alone when the fixed columns use up the whole viewport or the designed
  // data widths add up to zero.
  if (total <= 0 || client <= 0) return;
  for (int c = 0; c < fixed; ++c) setColumnWidth(c, designed(c));
  int used = 0;
  for (int c = fixed; c + 1 < count; ++c) {
    // Example: a client width of 300 and designed data widths of 100 and 50 give a total of 150.
    // The first column gets 100 * 300 / 150 = 200 and the last gets 300 - 200 = 100. Rounding
    // losses always fall to the last column, and the 64-bit product cannot overflow.
    const int width = int(qint64(designed(c)) * client / total);
    setColumnWidth(c, width);
    used += width;
  }
  setColumnWidth(count - 1, client - used);
}

bool TCustomGrid::MoveTo(int col, int row) {
  // Fixed cells and cells outside the model are refused. The return value says whether the view
  // actually made the cell current, since currentChanged may redirect or refuse the move.
  if (!model() || col < fixedCols_ || row < fixedRows_ || col >= ColCount() || row >= RowCount()) return false;
  setCurrentIndex(model()->index(row, col));
  return currentIndex() == model()->index(row, col);
}

QRect TCustomGrid::CellRect(int col, int row) const { return model() ? visualRect(model()->index(row, col)) : QRect(); }

void TCustomGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // moving_ keeps the setCurrentIndex calls below from running this logic again.
  if (moving_ || !current.isValid()) return QTableView::currentChanged(current, previous);
  // A cell in the fixed area is pushed to the first data row or column: with one fixed column,
  // clicking (0, 5) selects (1, 5).
  const int col = std::max(current.column(), fixedCols_);
  const int row = std::max(current.row(), fixedRows_);
  bool canSelect = col < ColCount() && row < RowCount();
  // OnSelectCell may clear canSelect to refuse the move. It runs only when the target cell exists.
  if (canSelect && OnSelectCell) Guarded([&] { OnSelectCell(this, col, row, canSelect); });
  moving_ = true;
  if (!canSelect)
    setCurrentIndex(previous);
  else if (col != current.column() || row != current.row())
    setCurrentIndex(model()->index(row, col));
  moving_ = false;
  QTableView::currentChanged(currentIndex(), previous);
  // Nothing more happens when the cell did not change. Otherwise the old editor goes, and with
  // goAlwaysShowEditor and goEditing a new one is made for the new cell.
  if (currentIndex() == previous) return;
  FreeEditor();
  if ((options_ & goAlwaysShowEditor) && (options_ & goEditing)) ShowEditor();
}

// The default editor is a line edit on the viewport. An override may return null for a cell that
// has no editor.
QWidget* TCustomGrid::CreateEditor(int, int) { return new QLineEdit(viewport()); }

// FreeEditor only hides an editor marked this way; it does not delete it.
void TCustomGrid::KeepEditor(QWidget* editor) { editor->setProperty("ovKeptEditor", true); }

QString TCustomGrid::GetEditText(int col, int row) const { return CellText(col, row); }

void TCustomGrid::SetEditText(int col, int row, const QString& value) {
  // The grid stores no text itself, so without OnSetEditText the typed text goes nowhere.
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

QString TCustomGrid::CellText(int col, int row) const {
  return model() ? model()->index(row, col).data().toString() : QString();
}

int TCustomGrid::CellTextWidth(int col, int row) const {
  // Measures with a canvas that has no painter, then adds the margin on both sides.
  return TCanvas(TFont(font())).TextWidth(CellText(col, row)) + 2 * kCellMargin;
}

// The editor is made when the grid shows, so that it follows the columns' settings of that time.
void TCustomGrid::ShowEditor() {
  const int col = Col(), row = Row();
  // Refused while the grid is hidden, without goEditing, when there is no current cell, or on a
  // fixed cell.
  if (!isVisible() || !(options_ & goEditing) || col < 0 || row < 0 || IsFixed(col, row)) return;
  // An editor already on this cell is reused; it is only placed and shown again.
  if (!editor_ || editorCol_ != col || editorRow_ != row) {
    FreeEditor();
    QWidget* editor = CreateEditor(col, row);
    if (!editor) return;  // a cell without an editor
    editor_ = editor;
    editorCol_ = col;
    editorRow_ = row;
    MarkCellEditor(editor);
    editor->installEventFilter(this);
    // loadingEditor_ stops the initial fill from being reported back through SetEditText.
    loadingEditor_ = true;
    SetEditorText(editor, GetEditText(col, row));
    loadingEditor_ = false;
    const auto changed = [this] {
      if (loadingEditor_ || !editor_) return;
      // The cell reported is the one the editor was made for, which is not always the current one.
      Guarded([this] { SetEditText(editorCol_, editorRow_, EditorText(editor_)); });
    };
    QWidget* holder = TextWidget(editor);
    if (auto* line = qobject_cast<QLineEdit*>(holder)) {
      // textEdited fires only on user edits, not on setText.
      editorConnections_ << connect(line, &QLineEdit::textEdited, this, changed);
      if (line != editor) line->installEventFilter(this);  // it has the keys
    }
    if (auto* combo = qobject_cast<QComboBox*>(holder)) {
      // currentTextChanged fires on programmatic changes too; loadingEditor_ screens those out.
      editorConnections_ << connect(combo, &QComboBox::currentTextChanged, this, changed);
      if (combo->lineEdit()) combo->lineEdit()->installEventFilter(this);  // it has the keys
    }
    // ovStartText is the text Esc restores and the text that counts as unedited. ovRefusedText is
    // cleared for each new editor.
    editor->setProperty("ovStartText", EditorText(editor));
    editor->setProperty("ovRefusedText", QVariant());
    // A cell not yet edited: what is typed replaces its text (F2 or a second click edits in place).
    SelectEditorText();
  }
  PlaceEditor();
  editor_->show();
  // The editor takes focus only when the grid holds it.
  if (hasFocus()) editor_->setFocus();
}

QLineEdit* TCustomGrid::EditorLine() const {
  QWidget* holder = editor_ ? TextWidget(editor_) : nullptr;
  // An editable combo box gives its line edit; a non-editable one gives null.
  if (auto* combo = qobject_cast<QComboBox*>(holder)) return combo->lineEdit();
  return qobject_cast<QLineEdit*>(holder);
}

void TCustomGrid::EditInPlace() {
  ShowEditor();
  if (QLineEdit* line = EditorLine()) {
    line->deselect();
    // Puts the caret at the end with no selection. Clearing clickSelects_ stops the next click
    // from selecting the whole text again.
    line->end(false);
  }
  clickSelects_ = false;
}

void TCustomGrid::ReloadEditor() {
  // Returns early unless EditorMode() holds and the editor sits on the current cell. Unchanged
  // text keeps the user's selection.
  if (!EditorMode() || editorCol_ != Col() || editorRow_ != Row()) return;
  const QString text = GetEditText(editorCol_, editorRow_);
  if (EditorText(editor_) == text) return;
  const QScopedValueRollback loading(loadingEditor_, true);
  SetEditorText(editor_, text);
  // The reloaded text becomes the new starting text, so Esc now restores it.
  editor_->setProperty("ovStartText", EditorText(editor_));
  SelectEditorText();
}

void TCustomGrid::SelectEditorText() {
  QLineEdit* line = EditorLine();
  if (!line) return;
  line->selectAll();
  clickSelects_ = true;
}

void TCustomGrid::HideEditor(bool cancel) {
  if (!editor_) return;
  if (cancel) {
    const QString start = editor_->property("ovStartText").toString();
    // Esc restores ovStartText and reports it through SetEditText, but only when the text has
    // changed.
    if (EditorText(editor_) != start) {
      SetEditorText(editor_, start);
      Guarded([&] { SetEditText(editorCol_, editorRow_, start); });
    }
  }
  // With goAlwaysShowEditor and goEditing the editor stays open; only its text was restored.
  if ((options_ & goAlwaysShowEditor) && (options_ & goEditing)) return;
  FreeEditor();
}

void TCustomGrid::FreeEditor() {
  if (QWidget* editor = editor_) {
    // DoEditorHide runs while editor_ is still set, because it works on the editor. editor_ is
    // cleared before the connections go, so a late signal finds no editor.
    Guarded([this] { DoEditorHide(); });
    editor_ = nullptr;
    for (const QMetaObject::Connection& connection : editorConnections_) disconnect(connection);
    editorConnections_.clear();
    editor->hide();
    editor->removeEventFilter(this);
    // Filters were installed on the editor, on its line edit and on a combo box's line edit; each
    // one is removed here.
    if (QWidget* holder = TextWidget(editor)) holder->removeEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(TextWidget(editor)); combo && combo->lineEdit()) {
      combo->lineEdit()->removeEventFilter(this);
    }
    // deleteLater lets the widget finish any event it is still handling.
    if (!editor->property("ovKeptEditor").toBool()) editor->deleteLater();
  }
  // -1 marks that no cell has an editor, so the next ShowEditor always creates one.
  editorCol_ = editorRow_ = -1;
}

void TCustomGrid::DoEditorHide() {
  if (!editor_) return;
  QWidget* focus = QApplication::focusWidget();
  // If focus is inside the editor, the grid takes it before the editor hides. hidingEditor_ stops
  // focusInEvent from handing focus straight back.
  if (focus && (focus == editor_ || editor_->isAncestorOf(focus))) {
    hidingEditor_ = true;  // the grid keeps the focus: not the next widget of the chain
    setFocus();
    hidingEditor_ = false;
  }
  editor_->hide();
}

void TCustomGrid::PlaceEditor() {
  if (editor_) editor_->setGeometry(CellRect(editorCol_, editorRow_));
}

// With goTabs, Tab moves to the next cell (the next row's first after the last column).
bool TCustomGrid::focusNextPrevChild(bool next) {
  if (!(options_ & goTabs) || !model()) return ControlHost<QTableView>::focusNextPrevChild(next);
  // Example with 3 columns, one of them fixed: Tab from (2, r) wraps to (1, r+1), and Shift+Tab
  // from (1, r) goes to (2, r-1). Moving past the first or last data row falls back to the widget
  // focus chain.
  int col = Col() + (next ? 1 : -1), row = Row();
  if (col >= ColCount()) col = fixedCols_, ++row;
  if (col < fixedCols_) col = ColCount() - 1, --row;
  if (!MoveTo(col, row)) return ControlHost<QTableView>::focusNextPrevChild(next);
  return true;
}

void TCustomGrid::focusInEvent(QFocusEvent* event) {
  ControlHost<QTableView>::focusInEvent(event);
  if (!EditorMode() || hidingEditor_) return;
  // Focus that enters the grid passes on to the editor, except while DoEditorHide is taking it
  // back.
  editor_->setFocus();
}

bool TCustomGrid::viewportEvent(QEvent* event) {
  const bool handled = ControlHost<QTableView>::viewportEvent(event);
  // The click chose the cell: a click into its editor now edits in place.
  if (event->type() == QEvent::MouseButtonPress) clickSelects_ = false;
  return handled;
}

void TCustomGrid::showEvent(QShowEvent* event) {
  ControlHost<QTableView>::showEvent(event);
  // Completes the editor shown while the grid was hidden, since ShowEditor refuses to run then.
  if ((options_ & goAlwaysShowEditor) && (options_ & goEditing)) ShowEditor();
}

void TCustomGrid::Resize() {
  // Columns are filled before the editor is placed, so the editor lands on the column's new
  // rectangle.
  FillColumns();
  PlaceEditor();
  ControlHost<QTableView>::Resize();
}

void TCustomGrid::updateGeometries() {
  FillColumns();
  ControlHost<QTableView>::updateGeometries();
}

void TCustomGrid::KeyDown(int& key, TShiftState shift) {
  // Return or vk::F1 + 1 opens the editor when none is showing; the key is consumed by setting it
  // to 0.
  if ((key == vk::F1 + 1 || key == vk::Return) && !EditorMode()) {
    ShowEditor();
    key = 0;
    return;
  }
  ControlHost<QTableView>::KeyDown(key, shift);
}

// Keys of the editor: Esc puts the text back, Enter ends the edit, Up and Down move rows, Tab
// moves columns with goTabs.
bool TCustomGrid::eventFilter(QObject* watched, QEvent* event) {
  // Key presses of the editor itself or of its direct children, such as its line edit, are
  // handled.
  const bool fromEditor = editor_ && (watched == editor_ || watched->parent() == editor_);
  if (fromEditor && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool focusBack = !(options_ & goAlwaysShowEditor);
    switch (key->key()) {
      case Qt::Key_Escape: HideEditor(true); return true;
      case Qt::Key_Return:
      case Qt::Key_Enter: HideEditor(); return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // With Alt held, Up and Down on a combo box editor are left to the combo box.
        if (qobject_cast<QComboBox*>(editor_) && (key->modifiers() & Qt::AltModifier)) break;
        MoveTo(Col(), Row() + (key->key() == Qt::Key_Down ? 1 : -1));
        // editor_ here is the editor for the new row, made by currentChanged.
        if (!focusBack && editor_) editor_->setFocus();
        return true;
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        if (!(options_ & goTabs)) break;
        // Focus returns to the grid first, so the move starts from the grid's current cell.
        setFocus();
        return focusNextPrevChild(key->key() == Qt::Key_Tab);
      default: break;
    }
  }
  // Events not consumed above also drive the click-to-select behaviour.
  SelectUneditedText(watched, event);
  return ControlHost<QTableView>::eventFilter(watched, event);
}

void TCustomGrid::SelectUneditedText(const QObject* watched, const QEvent* event) {
  QLineEdit* line = EditorLine();
  if (!line || watched != line) return;
  const QString text = EditorText(editor_);
  // Text counts as unedited when it equals the starting text or the last refused text.
  const bool unedited =
      text == editor_->property("ovStartText").toString() || text == editor_->property("ovRefusedText").toString();
  switch (event->type()) {
    case QEvent::FocusIn:
      if (unedited) SelectEditorText();
      return;
    // A click that finds the text selected keeps it so (a click into another cell selects that
    // cell's); the next one edits in place.
    case QEvent::MouseButtonPress: pressSelects_ = std::exchange(clickSelects_, false); return;
    case QEvent::MouseButtonRelease:
      // A drag selected a part: it stays.
      if (std::exchange(pressSelects_, false) && unedited && !line->hasSelectedText()) line->selectAll();
      return;
    default: return;
  }
}

void TCustomGrid::SelectRefusedText() {
  QLineEdit* line = EditorLine();
  if (!line) return;
  // The refused text is marked so that focusing or clicking the editor selects it whole, as for an
  // unedited cell.
  editor_->setProperty("ovRefusedText", EditorText(editor_));
  SelectEditorText();
}

void TCustomGrid::PaintCell(QPainter* painter, int col, int row, const QRect& rect, TGridDrawState state) {
  if (IsFixed(col, row)) state |= gdFixed;
  // The canvas is rebuilt for each cell, so DrawCell and OnDrawCell always start from the widget's
  // font and the palette's text colour.
  canvas_ = TCanvas(painter);
  canvas_.SetFont(TFont(font()));
  canvas_.Font().SetColor(FromQColor(palette().color(QPalette::Text)));
  Guarded([&] { DrawCell(col, row, rect, state); });
  const QWidget* focus = QApplication::focusWidget();
  // The focus frame is drawn after DrawCell and OnDrawCell, so it lies on top of them. It appears
  // only on a non-fixed current cell while focus is in the grid or its editor, and clNone turns it
  // off.
  if ((state & gdFocused) && !(state & gdFixed) && focusColor_ != clNone && focus &&
      (focus == this || isAncestorOf(focus))) {
    painter->save();
    painter->setPen(ToQColor(focusColor_));
    painter->setBrush(Qt::NoBrush);
    // Shrunk by one pixel on the right and bottom so the outline stays inside the cell's
    // rectangle.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
}

void TCustomGrid::SetFocusColor(TColor color) {
  focusColor_ = color;
  viewport()->update();
}

void TCustomGrid::DrawCell(int col, int row, const QRect& rect, TGridDrawState state) {
  QPainter* painter = canvas_.Painter();
  if (state & gdFixed) {
    canvas_.SetBrushColor(clBtnFace);
    canvas_.FillRect(rect);
    // Fixed cells get a button-face fill and lines on their bottom and right edges only.
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
  } else if (state & gdSelected) {
    canvas_.SetBrushColor(clHighlight);
    canvas_.FillRect(rect);
    canvas_.Font().SetColor(clHighlightText);
  }
  // Text is inset by kCellMargin on both sides and centred vertically. OnDrawCell then paints over
  // this default drawing.
  canvas_.TextRect(rect.adjusted(kCellMargin, 0, -kCellMargin, 0), CellText(col, row), tfVCenter);
  if (OnDrawCell) OnDrawCell(this, col, row, rect, state);
}

}  // namespace ov
