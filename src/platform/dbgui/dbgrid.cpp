#include "platform/dbgui/dbgrid.h"

#include "platform/datasetmodel.h"
#include "platform/fields.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/keyboard.h"

#include <QAbstractTableModel>
#include <QPainter>
#include <QPolygon>
#include <QWheelEvent>

#include <algorithm>

namespace ov {

// The grid's cells: the title row and the indicator column around the record window.
class TDBGridCells : public QAbstractTableModel {
 public:
  explicit TDBGridCells(TDataSetModel* data) : data_(data) {
    connect(data, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(data, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    connect(data, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first + 1, last + 1); });
    connect(data, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(data, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first + 1, last + 1); });
    connect(data, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    // The indicator column repaints with its row.
    connect(data, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
              emit dataChanged(index(topLeft.row() + 1, 0), index(bottomRight.row() + 1, columnCount() - 1));
            });
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : data_->rowCount() + 1;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : data_->columnCount() + 1;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (index.column() == 0) return {};
    if (index.row() == 0) return data_->headerData(index.column() - 1, Qt::Horizontal, role);
    return data_->index(index.row() - 1, index.column() - 1).data(role);
  }

 private:
  TDataSetModel* data_;
};

namespace {

constexpr int kIndicatorWidth = 12;

}  // namespace

TDBGrid::TDBGrid(ComponentCore* owner, QWidget* parent)
    : TCustomGrid(owner, parent), data_(new TDataSetModel(this)), cells_(new TDBGridCells(data_)) {
  SetGridModel(cells_);
  connect(cells_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { colBeforeReset_ = Col(); });
  connect(cells_, &QAbstractItemModel::modelReset, this, [this] {
    SizeColumns();
    FollowActiveRecord();
  });
  connect(cells_, &QAbstractItemModel::rowsInserted, this, &TDBGrid::FollowActiveRecord);
  connect(cells_, &QAbstractItemModel::rowsRemoved, this, &TDBGrid::FollowActiveRecord);
  connect(cells_, &QAbstractItemModel::dataChanged, this, &TDBGrid::FollowActiveRecord);
  SizeColumns();
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const { return data_->DataSource(); }

void TDBGrid::SetDataSource(TDataSource* source) {
  data_->SetBufferCount(VisibleRowCount());
  data_->SetDataSource(source);
}

int TDBGrid::FieldCount() const { return data_->columnCount(); }

TField* TDBGrid::Fields(int index) const { return data_->Field(index); }

int TDBGrid::VisibleRowCount() const {
  return std::max(1, viewport()->height() / std::max(1, DefaultRowHeight()) - FixedRows());
}

void TDBGrid::Resize() {
  TCustomGrid::Resize();
  data_->SetBufferCount(VisibleRowCount());
}

void TDBGrid::SizeColumns() {
  SetColWidths(0, kIndicatorWidth);
  const QFontMetrics metrics(font());
  for (int i = 0; i < FieldCount(); ++i) {
    TField* field = Fields(i);
    const int width = std::max(metrics.horizontalAdvance(QLatin1Char('0')) * field->DisplayWidth(),
                               metrics.horizontalAdvance(field->DisplayLabel()));
    SetColWidths(i + 1, width + 4);
  }
}

void TDBGrid::FollowActiveRecord() {
  if (data_->rowCount() == 0 || data_->columnCount() == 0) return;
  const int col = Col() >= 0 ? Col() : colBeforeReset_;
  MoveTo(std::clamp(col, FixedCols(), ColCount() - 1), FixedRows() + data_->Link().ActiveRecord());
}

void TDBGrid::KeyDown(int& key, TShiftState shift) {
  if (key == 'C' && shift == ssCtrl && Row() >= FixedRows()) {
    Clipboard().SetAsText(CellText(Col(), Row()));
    key = 0;
    return;
  }
  if (MoveByKey(key, shift)) {
    key = 0;
    return;
  }
  TCustomGrid::KeyDown(key, shift);
}

bool TDBGrid::MoveByKey(int key, TShiftState shift) {
  TDataSet* dataSet = data_->Link().Active() ? data_->Link().DataSet() : nullptr;
  if (!dataSet) return false;
  const bool ctrl = shift & ssCtrl;
  switch (key) {
    case vk::Up:
      dataSet->Prior();
      return true;
    case vk::Down:
      dataSet->Next();
      return true;
    case vk::Prior:
      dataSet->MoveBy(-VisibleRowCount());
      return true;
    case vk::Next:
      dataSet->MoveBy(VisibleRowCount());
      return true;
    case vk::Home:
      if (ctrl) dataSet->First();
      else SetCol(FixedCols());
      return true;
    case vk::End:
      if (ctrl) dataSet->Last();
      else SetCol(ColCount() - 1);
      return true;
    default:
      return false;
  }
}

void TDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  const QModelIndex at = indexAt(QPoint(x, y));
  if (button == mbLeft && at.isValid() && at.row() >= FixedRows() && data_->Link().Active()) {
    data_->Link().DataSet()->MoveBy(at.row() - FixedRows() - data_->Link().ActiveRecord());
  }
  // The view moved its current cell on its own (a title click lands on the first row).
  FollowActiveRecord();
  TCustomGrid::MouseDown(button, shift, x, y);
}

void TDBGrid::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int notches = event->angleDelta().y() / QWheelEvent::DefaultDeltasPerStep;
  if (notches != 0 && data_->Link().Active()) Guarded([&] { data_->Link().DataSet()->MoveBy(-notches); });
}

void TDBGrid::DrawCell(int col, int row, const QRect& rect, TGridDrawState state) {
  TCustomGrid::DrawCell(col, row, rect, state);
  if (col != 0 || row < FixedRows() || row - FixedRows() != data_->Link().ActiveRecord()) return;
  // The current record's arrow.
  QPainter* painter = Canvas().Painter();
  const QPoint c = rect.center();
  painter->setPen(Qt::NoPen);
  painter->setBrush(palette().color(QPalette::WindowText));
  painter->drawPolygon(QPolygon({c + QPoint(-2, -4), c + QPoint(2, 0), c + QPoint(-2, 4)}));
}

}  // namespace ov
