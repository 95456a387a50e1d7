// String grid: Cells[col][row] on the grid base, with per-column pick lists.
#pragma once

#include "platform/gui/gridbase.h"

#include <QStringList>

namespace ov {

class TStringCellsModel;

// How a column edits: by the field (automatic), with a "..." button, not at all, from a pick
// list, as a check box, or as a button.
enum TColumnButtonStyle { cbsAuto, cbsEllipsis, cbsNone, cbsPickList, cbsCheckboxes, cbsButton };

struct TGridColumn {
  TColumnButtonStyle ButtonStyle = cbsAuto;
  QStringList PickList;
};

class TStringGrid : public TCustomGrid {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors",
              "TCustomStringGrid;TCustomDrawGrid;TCustomGrid;TCustomControl;TWinControl;TControl;TComponent")
  Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)

 public:
  explicit TStringGrid(ComponentCore* owner, QWidget* parent = nullptr);

  void SetColCount(int count);
  void SetRowCount(int count);
  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  // The column's editor style and pick list.
  TGridColumn& Columns(int col);

 protected:
  QWidget* CreateEditor(int col, int row) override;
  QString CellText(int col, int row) const override { return Cells(col, row); }
  QString GetEditText(int col, int row) const override { return Cells(col, row); }
  void SetEditText(int col, int row, const QString& value) override;

 private:
  TStringCellsModel* cells_;
  std::vector<TGridColumn> columns_;
};

}  // namespace ov
