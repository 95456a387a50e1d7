// The data grid: a dataset's records on the grid base, reading only the rows on screen. A title
// row and an indicator column frame the data cells; columns carry button styles, pick lists and
// key lists; in-place editors are chosen by the column's style; rows can be multi-selected; the
// vertical scroll bar is the grid's own and follows the dataset, not the rows on screen.
#pragma once

#include "platform/datasource.h"
#include "platform/gui/gridbase.h"
#include "platform/gui/stringgrid.h"

#include <QHash>

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

class QLineEdit;
class QScrollBar;

namespace ov {

class TCellEditor;
class TCompositeCellEditor;
class TDataLink;
class TDataSet;
class TDataSetModel;
class TDataSource;
class TDBGrid;
class TDBGridCells;
class TField;
class TFont;
class TImageList;

using TBookmark = QByteArray;

enum TDBGridOption : unsigned {
  dgEditing = 0x1,
  dgAlwaysShowEditor = 0x2,
  dgTitles = 0x4,
  dgIndicator = 0x8,
  dgColumnResize = 0x10,
  dgColLines = 0x20,
  dgRowLines = 0x40,
  dgTabs = 0x80,
  dgRowSelect = 0x100,
  dgAlwaysShowSelection = 0x200,
  dgConfirmDelete = 0x400,
  dgCancelOnExit = 0x800,
  dgMultiSelect = 0x1000,
  dgDisableInsert = 0x2000,     // Down past the last record and Ins add nothing
  dgAutoSizeColumns = 0x4000,   // the columns fill the client width
  dgRowHighlight = 0x8000,      // the current row is tinted
  dgColumnHighlight = 0x10000,  // the current column is tinted
};
using TDBGridOptions = unsigned;
constexpr TDBGridOptions DefaultDBGridOptions =
    dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgConfirmDelete | dgCancelOnExit;

// One column: the field it shows and how it edits and paints. The grid keeps a column's settings
// by field name while the dataset's fields come and go.
class TColumn {
 public:
  TColumn(TDBGrid* grid, const QString& fieldName);

  TDBGrid* Grid() const { return grid_; }
  const QString& FieldName() const { return fieldName_; }
  // The field of the open dataset (null while closed).
  TField* Field() const;
  // The column's place among the grid's columns (-1 while its field is not shown).
  int Index() const { return index_; }
  TColumnButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TColumnButtonStyle style);
  QStringList& PickList() { return pickList_; }
  // Key list: a cell whose text is KeyList[i] shows image i of ImageList; other texts show image
  // NotInKeyListIndex, or their text when that is -1.
  QStringList& KeyList() { return keyList_; }
  TImageList* ImageList() const { return imageList_; }
  void SetImageList(TImageList* images);
  int NotInKeyListIndex() const { return notInKeyListIndex_; }
  void SetNotInKeyListIndex(int index) { notInKeyListIndex_ = index; }
  // What a check box column stores.
  const QString& ValueChecked() const { return valueChecked_; }
  const QString& ValueUnchecked() const { return valueUnchecked_; }
  void SetCheckValues(const QString& checked, const QString& unchecked);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  // The field's display label unless set.
  QString Title() const;
  void SetTitle(const QString& title);
  // The width in pixels; 0 sizes the column for its field.
  int Width() const { return width_; }
  void SetWidth(int width);

 private:
  friend class TDBGrid;
  friend class TDBGridColumns;
  // The title when the column shows this field.
  QString TitleOf(const TField* field) const;
  TDBGrid* grid_;
  QString fieldName_;
  int index_ = -1;
  TColumnButtonStyle buttonStyle_ = cbsAuto;
  QStringList pickList_;
  QStringList keyList_;
  TImageList* imageList_ = nullptr;
  int notInKeyListIndex_ = -1;
  QString valueChecked_ = QStringLiteral("S");
  QString valueUnchecked_ = QStringLiteral("N");
  bool readOnly_ = false;
  QString title_;
  bool titleSet_ = false;
  int width_ = 0;
};

// The grid's columns: one per visible field of the dataset, in field order.
class TDBGridColumns {
 public:
  int Count() const { return int(shown_.size()); }
  // Null outside 0 .. Count() - 1.
  TColumn* Items(int index) const;
  TColumn* operator[](int index) const { return Items(index); }
  TColumn* ColumnOfField(const TField* field) const;
  int IndexOf(const TColumn* column) const { return int(shown_.indexOf(const_cast<TColumn*>(column))); }

 private:
  friend class TDBGrid;
  // The shown columns for these fields, reusing the settings kept for their names.
  void Rebuild(TDBGrid* grid, const QList<TField*>& fields);
  std::vector<std::unique_ptr<TColumn>> kept_;
  QList<TColumn*> shown_;
};

// The multi-selected rows as bookmarks, in the order they were selected.
class TBookmarkList {
 public:
  explicit TBookmarkList(TDBGrid* grid) : grid_(grid) {}
  int Count() const { return int(items_.size()); }
  const TBookmark& Items(int index) const { return items_.at(index); }
  bool Contains(const TBookmark& bookmark) const;
  // The dataset's current record is selected.
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool selected);
  void Clear();

 private:
  friend class TDBGrid;
  void Toggle(const TBookmark& bookmark);
  int Find(const TBookmark& bookmark) const;
  TDBGrid* grid_;
  QList<TBookmark> items_;
};

// The data source or dataset that sorts itself when the user clicks a title (the framework's
// data source over its ordering). A memory table sorts without it.
class TGridSortHook {
 public:
  virtual ~TGridSortHook() = default;
  virtual void SortByField(TField* field, bool descending) = 0;
};

// The grid's extras (run by dbgridextras) and their keys.
enum TGridCommand {
  gcFind,
  gcColumns,
  gcFilter,
  gcSort,
  gcQuickFilterShow,
  gcQuickFilterHide,
  gcSelectAll,
  gcDeselect,
  gcInvertSelection,
  gcOptimizeWidths,
  gcCopyCell,
};

struct TGridKeyStroke {
  TGridCommand Command;
  TShortCut ShortCut;
  bool Enabled = true;
};

// Ctrl+F find, Ctrl+W columns, Ctrl+T filter, Ctrl+S sort, Ctrl+Q and Shift+Ctrl+Q the quick
// filter shown and hidden, Ctrl+A select all, Shift+Ctrl+A deselect, Ctrl+I invert, Shift+Ctrl+W
// optimal widths, Ctrl+C copy the cell.
QList<TGridKeyStroke> DefaultGridKeyStrokes();

// What the find form looked for last: "Buscar siguiente" goes on from the current record.
struct TGridSearch {
  QString FieldName;
  QString Text;
  bool Partial = true;
  bool CaseSensitive = false;
};

using TGetCellPropsEvent = std::function<void(QObject* sender, TField* field, TFont& font, TColor& background)>;
using TPrepareCanvasEvent = std::function<void(QObject* sender, int dataCol, TColumn* column, TGridDrawState state)>;
using TDBGridClickEvent = std::function<void(TColumn* column)>;

class TDBGrid : public TCustomGrid {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomDBGrid;TCustomGrid;TCustomControl;TWinControl;TControl;TComponent")
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool AutoSort READ AutoSort WRITE SetAutoSort)
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)

 public:
  explicit TDBGrid(ComponentCore* owner, QWidget* parent = nullptr);
  ~TDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataLink& DataLink();
  const TDataLink& DataLink() const;
  // The link's dataset while it is active, else null.
  TDataSet* DataSet() const;
  TDBGridOptions Options() const { return dbOptions_; }
  void SetOptions(TDBGridOptions options);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  // A click on a column title sorts on it (a second click turns the order).
  bool AutoSort() const { return autoSort_; }
  void SetAutoSort(bool on) { autoSort_ = on; }

  TDBGridColumns& Columns() { return columns_; }
  const TDBGridColumns& Columns() const { return columns_; }
  // The fields of the data columns: the dataset's visible fields in field order.
  int FieldCount() const;
  TField* Fields(int index) const;
  // The current column among the data columns (-1 without columns), and its field.
  int SelectedIndex() const;
  void SetSelectedIndex(int index);
  TColumn* SelectedColumn() const;
  TField* SelectedField() const;
  TBookmarkList& SelectedRows() { return selectedRows_; }
  // The data rows that fit in the client area.
  int VisibleRowCount() const;
  // A title needs room for the sorted column's arrow too.
  int CellTextWidth(int col, int row) const override;
  // The grid column of a data column and back.
  int GridColOf(int dataCol) const { return dataCol + FixedCols(); }
  int DataColOf(int gridCol) const { return gridCol - FixedCols(); }
  // The editor on the current cell while it shows, else null.
  TCellEditor* InplaceEditor() const;
  // Writes the shown editor's value into the field (the dataset goes into edit state).
  void UpdateData();
  // Editing through the grid is allowed now: editing option, not read-only, link and dataset
  // modifiable.
  bool CanEditData() const;
  // The editor for a column's style (TStringCellEditor, TCompositeCellEditor, ...); the grid
  // keeps one of each for its life.
  virtual TCellEditor* EditorByStyle(TColumnButtonStyle style);
  // Sorts on the field through the data source's or dataset's sort hook (a memory table sorts
  // itself); false when nothing can sort. The title shows the order.
  bool SortByField(TField* field, bool descending);
  // The keys of the extras (find, columns, filter, sort ...).
  QList<TGridKeyStroke>& KeyStrokes() { return keyStrokes_; }
  // A row of edits above the data: the records whose values begin with what is typed there.
  bool QuickFilterVisible() const { return quickFilter_ != nullptr; }
  void SetQuickFilterVisible(bool visible);
  // The quick filter's edit of a column (null while hidden).
  QLineEdit* QuickFilterEdit(int dataCol) const;
  TGridSearch& LastSearch() { return lastSearch_; }

  TGetCellPropsEvent OnGetCellProps;
  TPrepareCanvasEvent OnPrepareCanvas;
  TDBGridClickEvent OnCellClick;
  TDBGridClickEvent OnTitleClick;
  TNotifyEvent OnEditButtonClick;

 protected:
  // ---- hooks a descendant overrides (each may raise; a raising hook stops its step) ----
  // The grid is about to show for the first time (its window is made).
  virtual void CreateWnd();
  // Keys: moving keys, Tab under dgTabs, Enter, Esc, Ins, Ctrl+Del, Ctrl+C; an editor hands these
  // here. KeyPress sees every typed character, in the editor too.
  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;
  // A new record left untouched is dropped on leaving the grid (dgCancelOnExit).
  void DoExit() override;
  // Before the current cell moves to (col, row) by a click or a key; raising stops the move.
  virtual void BeforeMoveSelection(int col, int row);
  // A click on a data cell, after the move; raises OnCellClick.
  virtual void CellClick(int col, int row, TMouseButton button);
  // A click on a title: OnTitleClick, then, under AutoSort, sorting on the column.
  virtual void TitleClick(TColumn* column);
  // Sorts the data on the field; false when nothing can sort it.
  virtual bool SortData(TField* field, bool descending);
  // True when the data is sorted on the field, with its direction: the title shows an arrow.
  virtual bool SortedOn(const TField* field, bool& descending) const;
  // The button of an ellipsis or button column was pressed; raises OnEditButtonClick.
  virtual void DoEditButtonClick(int col, int row);
  void DoEditorHide() override;
  // The step of Tab (inverse: Shift+Tab): the columns and rows to move; false when there is no
  // cell to go to.
  virtual bool GetDeltaMoveNext(bool inverse, int& deltaCol, int& deltaRow);
  // The new record added by moving past the last one.
  virtual void AppendRow();
  // Whether what is typed, pasted or cut in the editor may change the current cell now; the
  // editor goes back to the cell's value when not.
  virtual bool CanEditModify() const { return true; }
  // The link became active or inactive.
  virtual void LinkActive(bool active);
  // The columns were laid out again for the dataset's fields.
  virtual void LayoutChanged();
  // Paints a cell: PrepareCanvas, then for a data cell OnGetCellProps (not for the selected
  // cell), fill, lines, then the key-list image, check box or text. While a data cell paints,
  // the dataset's active record is that row's.
  void DrawCell(int col, int row, const QRect& rect, TGridDrawState state) override;
  // The canvas of a cell before painting: colours and font (runs OnPrepareCanvas); a
  // descendant's row colours go here.
  virtual void PrepareCanvas(int col, int row, TGridDrawState state);

  QWidget* CreateEditor(int col, int row) override;
  QString GetEditText(int col, int row) const override;
  void SetEditText(int col, int row, const QString& value) override;
  void Resize() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void showEvent(QShowEvent* event) override;
  // A drag on the right edge of a title resizes its column, a drag of a title onto another moves
  // its column there (both under dgColumnResize); a title clicked and released in place is a
  // title click.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TCellEditor;
  friend class TColumn;
  friend class TBookmarkList;
  // Columns and widths after the cells were read again.
  void RebuildColumns();
  void SizeColumns();
  // The width of a data column: its own, else one for its field's display width and its title.
  void SizeColumn(int dataCol);
  // The width of a text in the grid's font, measured once while the font stays the same.
  int MeasuredWidth(const QString& text);
  // The current cell on the dataset's active record.
  void FollowActiveRecord();
  // Runs a moving key; false for the others.
  bool MoveByKey(int key, TShiftState shift);
  // Down past the last record: a new record when allowed.
  void MoveDown();
  void MoveToDataCol(int dataCol);
  void InsertRecord();
  void DeleteRecord();
  void CancelEdit();
  void TabMove(bool inverse);
  void ClickCell(int col, int row, TShiftState shift);
  // The record of a grid row becomes current; an untouched new record left is dropped.
  void GoToRow(int row);
  // The dataset is inserting a record nothing was typed in (the editor's text counted).
  bool UntouchedNewRecord() const;
  void LeaveNewRecordAtTop();
  // The grid column whose title's right edge is at pos (-1 for none, or without dgColumnResize).
  int TitleEdgeAt(const QPoint& pos) const;
  // The column's field takes the place of the other column's field.
  void MoveColumn(int fromCol, int toCol);
  void SelectRange(const TBookmark& from, const TBookmark& to);
  // The bookmark of the record shown in the grid row (empty for a record without one).
  TBookmark BookmarkAtRow(int row);
  void ToggleCheckBox();
  void EditorKeyPress(QKeyEvent* event, bool& consumed);
  void UpdateScrollBar();
  void ScrollBarMoved(int action);
  void ApplyDbOptions();
  // The grid or its editor has the focus.
  bool HoldsFocus(const QWidget* focus) const;
  void DrawFixedCell(int col, int row, const QRect& rect);
  void DrawDataCell(int col, int row, const QRect& rect, TGridDrawState state);
  void ColumnChanged();
  void PlaceQuickFilter();
  void ApplyQuickFilter();
  QWidget* EditorWidget(TCellEditor* editor) const;

  TDataSetModel* data_;
  TDBGridCells* cells_;
  QScrollBar* scrollBar_;
  TDBGridColumns columns_;
  TBookmarkList selectedRows_{this};
  TBookmark anchor_;  // Shift+click selects from here
  std::vector<std::unique_ptr<TCellEditor>> editors_;
  TDBGridOptions dbOptions_ = DefaultDBGridOptions;
  bool readOnly_ = false;
  bool editModified_ = false;
  bool typing_ = false;  // the user's text goes into the record: the editor keeps it
  QString editText_;
  QString selectedFieldName_;  // the selected column's field: a reset of the cells loses it
  int emptySelected_ = 0;      // the selected column while there is no row
  QList<TGridKeyStroke> keyStrokes_ = DefaultGridKeyStrokes();
  QWidget* quickFilter_ = nullptr;
  QHash<QString, QString> quickTexts_;  // by field name
  QFont measuredFont_;
  QHash<QString, int> measuredWidths_;  // in measuredFont_
  QString sortFieldName_;               // the column the last title click sorted on
  bool sortDescending_ = false;
  bool autoSort_ = true;
  TGridSearch lastSearch_;
  bool windowCreated_ = false;
  int resizingCol_ = -1;   // the column a title drag resizes
  int resizeOrigin_ = 0;   // the drag's x less the column's width: the width follows the mouse
  int pressedTitle_ = -1;  // the column whose title is pressed
  QPoint titlePressedAt_;
  bool movingTitle_ = false;
};

}  // namespace ov
