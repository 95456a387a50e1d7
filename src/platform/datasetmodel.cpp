/*
 * Presents a data link's slice of the dataset's record window as a flat Qt table model. Rows are
 * the link's records and columns are the visible fields captured at the last reset. The nested
 * WindowLink turns dataset notifications into model resets, row inserts or removes, and
 * dataChanged signals, and passes the remaining notifications to the optional hooks. Cell values
 * are read through RowScope, which moves the link's active record to the requested row and
 * restores it afterwards, so each field yields that row's value. rows_ and fields_ are the cached
 * shape the views see, and they change only inside begin/end reset, insert or remove pairs.
 */
#include "platform/datasetmodel.h"

#include "platform/dataset.h"
#include "platform/fields.h"

namespace ov {

namespace {

// Points the link's active record at a row for a read and puts it back.
class RowScope {
 public:
  // The previous active record is saved before moving. When the link is inactive or in set-key
  // state, SetActiveRecord does nothing, so both the move and the restore are then no-ops.
  RowScope(TDataLink& link, int row) : link_(link), saved_(link.ActiveRecord()) { link_.SetActiveRecord(row); }
  ~RowScope() { link_.SetActiveRecord(saved_); }
  // Copying is deleted so that each saved record is restored exactly once.
  RowScope(const RowScope&) = delete;
  RowScope& operator=(const RowScope&) = delete;

 private:
  TDataLink& link_;
  int saved_;
};

}  // namespace

TDataSetModel::TDataSetModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetModel::~TDataSetModel() = default;

void TDataSetModel::SetBufferCount(int count) {
  link_.SetBufferCount(count);
  // Another link may already hold a larger window: then no dataset event tells the new size.
  SyncRows();
}

TField* TDataSetModel::Field(int column) const {
  // Out-of-range columns answer null, which headerData relies on to return an empty header.
  return column >= 0 && column < fields_.size() ? fields_.at(column) : nullptr;
}

// A valid parent has no children, so the model stays a flat table.
int TDataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TDataSetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(fields_.size()); }

void TDataSetModel::ReadAtRow(int row, const std::function<void()>& fn) const {
  // link_ is mutable so that const reads can move the active record. The scope's destructor
  // restores the record even if fn throws.
  RowScope scope(link_, row);
  fn();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes from other models, out-of-range cells and child indexes before fields_.at is
  // reached.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
    return {};
  }
  return FieldData(fields_.at(index.column()), index.row(), role);
}

QVariant TDataSetModel::FieldData(TField* field, int row, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      // Only value roles move the active record. Alignment is a property of the field and does not
      // depend on the row.
      RowScope scope(link_, row);
      return role == Qt::DisplayRole ? field->DisplayText() : field->Text();
    }
    // The field's horizontal alignment is kept and combined with vertical centring.
    case Qt::TextAlignmentRole: return QVariant::fromValue(field->Alignment() | Qt::AlignVCenter);
    default: return {};
  }
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The vertical header answers nothing, because rows carry no labels.
  TField* field = orientation == Qt::Horizontal ? Field(section) : nullptr;
  if (!field || role != Qt::DisplayRole) return {};
  return field->DisplayLabel();
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const {
  // ItemIsEditable is never set, so views cannot start an edit through this model.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDataSetModel::Reset() {
  // With an inactive link there are no columns, and RecordCount answers 0, so the model has no
  // rows either. Hidden fields are dropped, and the remaining fields keep the dataset's field
  // order.
  beginResetModel();
  fields_.clear();
  if (link_.Active()) {
    for (TField* field : link_.DataSet()->Fields().List()) {
      if (field->Visible()) fields_ << field;
    }
  }
  rows_ = link_.RecordCount();
  endResetModel();
}

void TDataSetModel::SyncRows() {
  // Compares the link's count with the cached rows_. Extra records are appended at the end and
  // missing ones are removed from the tail. For example, rows_ 5 and a count of 3 give
  // beginRemoveRows over rows 3..4.
  const int rows = link_.RecordCount();
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  // Every remaining row is repainted because the window's records may have shifted in place. The
  // check avoids building index(-1, …) when there are no rows or no columns.
  if (rows_ > 0 && !fields_.isEmpty()) {
    emit dataChanged(index(0, 0), index(rows_ - 1, int(fields_.size()) - 1));
  }
}

void TDataSetModel::WindowLink::ActiveChanged() {
  // The model is reset before the hook runs, so the hook already sees the new columns and rows.
  model_->Reset();
  if (model_->OnActiveChanged) model_->OnActiveChanged(Active());
}

void TDataSetModel::WindowLink::LayoutChanged() {
  model_->Reset();
  if (model_->OnLayoutChanged) model_->OnLayoutChanged();
}

void TDataSetModel::WindowLink::EditingChanged() {
  if (model_->OnEditingChanged) model_->OnEditingChanged();
}

void TDataSetModel::WindowLink::UpdateData() {
  if (model_->OnUpdateData) model_->OnUpdateData();
}

void TDataSetModel::WindowLink::DataSetScrolled(int distance) {
  (void)distance;
  // The shift distance is not used. SyncRows repaints the whole window whatever the scroll was.
  model_->SyncRows();
}

void TDataSetModel::WindowLink::RecordChanged(TField* field) {
  if (field && model_->OnFieldChanged) model_->OnFieldChanged(field);
  // Row of the changed record inside the link's part of the window.
  const int row = ActiveRecord();
  // A record beyond the cached rows (for example, one that grew the window) needs a row count sync
  // instead of a single-row repaint.
  if (row >= model_->rows_) return model_->SyncRows();
  // A null field, or a field that is not among the visible columns (indexOf answers -1), repaints
  // the whole row. last stays -1 only when there are no columns.
  const int column = field ? int(model_->fields_.indexOf(field)) : -1;
  const int first = column >= 0 ? column : 0;
  const int last = column >= 0 ? column : int(model_->fields_.size()) - 1;
  if (last >= 0) emit model_->dataChanged(model_->index(row, first), model_->index(row, last));
}

}  // namespace ov
