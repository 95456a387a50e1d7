// The data grid: a dataset's records on the grid base, reading only the rows on screen. A title
// row with the fields' labels and an indicator column frame the data cells.
#pragma once

#include "platform/gui/gridbase.h"

namespace ov {

class TDataSetModel;
class TDataSource;
class TDBGridCells;
class TField;

class TDBGrid : public TCustomGrid {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomDBGrid;TCustomGrid;TCustomControl;TWinControl;TControl;TComponent")

 public:
  explicit TDBGrid(ComponentCore* owner, QWidget* parent = nullptr);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  // The fields of the data columns: the dataset's visible fields in field order.
  int FieldCount() const;
  TField* Fields(int index) const;
  // The data rows that fit in the client area.
  int VisibleRowCount() const;

 protected:
  void DrawCell(int col, int row, const QRect& rect, TGridDrawState state) override;
  void Resize() override;
  // The grid's own keys: Up, Down, PgUp, PgDn, Ctrl+Home and Ctrl+End move the dataset; Home and
  // End go to the first and last column; Ctrl+C copies the current cell's text.
  void KeyDown(int& key, TShiftState shift) override;
  // A click on a data cell moves the dataset to its record.
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  // The wheel moves the dataset a record a notch.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Columns sized for their fields, after the columns were read again.
  void SizeColumns();
  // The current cell on the dataset's active record.
  void FollowActiveRecord();
  // Runs a moving key; false for the others.
  bool MoveByKey(int key, TShiftState shift);

  TDataSetModel* data_;
  TDBGridCells* cells_;
  int colBeforeReset_ = -1;  // a reset of the cells loses the current column
};

}  // namespace ov
