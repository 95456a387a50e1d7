/*
 * Keeps a grid's texts in a sparse hash model and routes the grid's cell reads, writes and size
 * changes through it. The key is the row shifted into the high 32 bits with the column in the low
 * bits, and only non-empty texts are stored. Resizing drops the entries that fall outside the new
 * size. Edits coming back from the grid's editor are written to the same model, and each column
 * may show a pick-list editor.
 */
#include "platform/gui/stringgrid.h"

#include <QAbstractTableModel>
#include <QComboBox>

namespace ov {

class TStringCellsModel : public QAbstractTableModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : cols_; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole && role != Qt::EditRole) return QVariant();
    return Cell(index.column(), index.row());
  }
  // A key is built as row << 32 | col, so column 3 of row 2 is 0x200000003. A missing key yields
  // an empty QString.
  QString Cell(int col, int row) const { return cells_.value(qint64(row) << 32 | col); }
  void SetCell(int col, int row, const QString& text) {
    // An empty text removes the entry, so the hash holds only cells that have text.
    if (text.isEmpty())
      cells_.remove(qint64(row) << 32 | col);
    else
      cells_.insert(qint64(row) << 32 | col, text);
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at);
  }
  void Resize(int cols, int rows) {
    beginResetModel();
    cols_ = cols;
    rows_ = rows;
    // Shrinking from 5 to 3 columns erases every entry in columns 3 and 4, so a later grow shows
    // them empty.
    for (auto it = cells_.begin(); it != cells_.end();) {
      const int col = int(it.key() & 0xFFFFFFFF), row = int(it.key() >> 32);
      it = col >= cols || row >= rows ? cells_.erase(it) : std::next(it);
    }
    endResetModel();
  }
  int cols_ = 5, rows_ = 5;

 private:
  QHash<qint64, QString> cells_;
};

TStringGrid::TStringGrid(ComponentCore* owner, QWidget* parent)
    : TCustomGrid(owner, parent), cells_(new TStringCellsModel) {
  SetGridModel(cells_);
  MoveTo(FixedCols(), FixedRows());
}

void TStringGrid::SetColCount(int count) {
  cells_->Resize(std::max(0, count), cells_->rows_);
  MoveTo(FixedCols(), FixedRows());
}

void TStringGrid::SetRowCount(int count) {
  cells_->Resize(cells_->cols_, std::max(0, count));
  MoveTo(FixedCols(), FixedRows());
}

QString TStringGrid::Cells(int col, int row) const { return cells_->Cell(col, row); }

void TStringGrid::SetCells(int col, int row, const QString& text) {
  // Writes outside the current column and row counts are ignored and never reach the model.
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  cells_->SetCell(col, row, text);
  // Keeps an open editor on the current cell in step when code sets that cell. The inequality
  // check leaves the editor alone when the text is already the same.
  if (Editor() && col == Col() && row == Row() && EditorText(Editor()) != text) SetEditorText(Editor(), text);
}

TGridColumn& TStringGrid::Columns(int col) {
  // The column list grows on demand, so any column touched here gets a default entry (cbsAuto,
  // empty pick list).
  if (col >= int(columns_.size())) columns_.resize(size_t(col) + 1);
  return columns_[size_t(col)];
}

QWidget* TStringGrid::CreateEditor(int col, int row) {
  // Columns never reached through Columns() fall through to the base editor.
  if (col < int(columns_.size()) && columns_[size_t(col)].ButtonStyle == cbsPickList) {
    auto* combo = new QComboBox(viewport());
    combo->setEditable(true);
    combo->addItems(columns_[size_t(col)].PickList);
    return combo;
  }
  return TCustomGrid::CreateEditor(col, row);
}

void TStringGrid::SetEditText(int col, int row, const QString& value) {
  // The model is written before the base class runs, so reads made during the base call already
  // see the new value.
  cells_->SetCell(col, row, value);
  TCustomGrid::SetEditText(col, row, value);
}

}  // namespace ov
