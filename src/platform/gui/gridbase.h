// Grid base on QTableView, shared by the string grid and the data grid: fixed rows and columns
// drawn as titles, options, the current cell, the cell editor's life cycle (created by the
// virtual CreateEditor, placed on the current cell, shown always or on demand, its text
// written through SetEditText), and DrawCell for every cell.
#pragma once

#include "platform/gui/controls.h"
#include "platform/gui/graphics.h"

#include <QPointer>
#include <QTableView>

class QLineEdit;

namespace ov {

enum TGridOption : unsigned {
  goFixedVertLine = 0x1,
  goFixedHorzLine = 0x2,
  goVertLine = 0x4,
  goHorzLine = 0x8,
  goEditing = 0x10,
  goAlwaysShowEditor = 0x20,
  goTabs = 0x40,
  goRowSelect = 0x80,
  goColSizing = 0x100,
};
using TGridOptions = unsigned;
constexpr TGridOptions DefaultGridOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine;

enum TGridDrawStateFlag : unsigned { gdSelected = 0x1, gdFocused = 0x2, gdFixed = 0x4 };
using TGridDrawState = unsigned;

using TSelectCellEvent = std::function<void(QObject* sender, int col, int row, bool& canSelect)>;
using TSetEditEvent = std::function<void(QObject* sender, int col, int row, const QString& value)>;
using TDrawCellEvent = std::function<void(QObject* sender, int col, int row, const QRect& rect, TGridDrawState state)>;

class TCustomGrid : public ControlHost<QTableView> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomGrid;TCustomControl;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES

 public:
  explicit TCustomGrid(ComponentCore* owner, QWidget* parent = nullptr);
  ~TCustomGrid() override;

  int ColCount() const;
  int RowCount() const;
  int FixedRows() const { return fixedRows_; }
  void SetFixedRows(int rows);
  int FixedCols() const { return fixedCols_; }
  void SetFixedCols(int cols);
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  int ColWidths(int col) const { return columnWidth(col); }
  void SetColWidths(int col, int width);
  int DefaultRowHeight() const;
  void SetDefaultRowHeight(int height);
  // The frame around the current cell while the grid (or its editor) has the focus; clNone
  // draws none.
  TColor FocusColor() const { return focusColor_; }
  void SetFocusColor(TColor color);
  // The columns keep their proportions and fill the client width.
  bool AutoFillColumns() const { return autoFill_; }
  void SetAutoFillColumns(bool on);

  // The current cell (a data cell).
  int Col() const { return currentIndex().column(); }
  int Row() const { return currentIndex().row(); }
  void SetCol(int col) { MoveTo(col, Row()); }
  void SetRow(int row) { MoveTo(Col(), row); }
  bool MoveTo(int col, int row);
  // The rectangle of a cell in the client area.
  QRect CellRect(int col, int row) const;
  // The width a cell needs to show its text whole: the text in the grid's font and the margins
  // it is drawn with.
  virtual int CellTextWidth(int col, int row) const;
  // The margin at each side of a cell's text.
  static constexpr int kCellMargin = 2;

  QWidget* Editor() const { return editor_; }
  bool EditorMode() const { return editor_ && editor_->isVisible(); }
  // Shows the editor on the current cell; a cell not yet edited has its text selected, so that
  // typing replaces it.
  void ShowEditor();
  // Shows the editor with the caret at the end of the text (F2).
  void EditInPlace();
  // Writes the editor's text (unless cancelled) and hides it (kept while AlwaysShowEditor).
  void HideEditor(bool cancel = false);
  // The editor shown on the current cell takes the cell's text again, as a cell not yet edited:
  // the data under it changed while the current cell stayed.
  void ReloadEditor();

  TCanvas& Canvas() { return canvas_; }

  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TDrawCellEvent OnDrawCell;

  // The delegate's call for each cell.
  void PaintCell(QPainter* painter, int col, int row, const QRect& rect, TGridDrawState state);

 protected:
  // The model of the cells (owned by the grid).
  void SetGridModel(QAbstractItemModel* model);
  // The editor for a cell (a viewport child; the grid frees it unless it was kept); null for a
  // cell that edits without one; default: a line edit.
  virtual QWidget* CreateEditor(int col, int row);
  // An editor that lives as long as its maker: hiding it does not free it.
  static void KeepEditor(QWidget* editor);
  // Hides the editor (the focus goes back to the grid when the editor had it).
  virtual void DoEditorHide();
  virtual QString GetEditText(int col, int row) const;
  // The editor's text changed: the data (the base runs OnSetEditText).
  virtual void SetEditText(int col, int row, const QString& value);
  virtual QString CellText(int col, int row) const;
  // Paints a cell: fixed cells as titles, the current one highlighted, the text; then OnDrawCell.
  virtual void DrawCell(int col, int row, const QRect& rect, TGridDrawState state);
  bool IsFixed(int col, int row) const { return row < fixedRows_ || col < fixedCols_; }
  // For an event of the editor's: losing the focus (passing through the grid, a message in front)
  // took the editor's selection away; when the focus comes back, a cell not yet edited (or holding
  // a refused text) is selected again, so that what is typed replaces it.
  void SelectUneditedText(const QObject* watched, const QEvent* event);
  // The data refused the editor's text: it is selected now and again when the focus comes back,
  // so that what is typed replaces it.
  void SelectRefusedText();

  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  // Letters typed where no editor opens move nothing: the current cell stays with its record.
  void keyboardSearch(const QString&) override {}
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void Resize() override;
  void KeyDown(int& key, TShiftState shift) override;
  // The viewport's size changes without the grid's too (scroll bars and margins).
  void updateGeometries() override;

 private:
  void PlaceEditor();
  void FreeEditor();
  // The line edit that holds the editor's text, when it has one.
  QLineEdit* EditorLine() const;
  void FillColumns();
  // Selects the editor's whole text: typing replaces it, and so does typing after the next click
  // into the editor, which keeps it selected (the click after that edits in place).
  void SelectEditorText();

  int fixedRows_ = 1;
  int fixedCols_ = 1;
  TGridOptions options_ = DefaultGridOptions;
  bool autoFill_ = false;
  TColor focusColor_ = clNone;
  std::vector<int> designWidths_;
  QPointer<QWidget> editor_;
  QList<QMetaObject::Connection> editorConnections_;
  int editorCol_ = -1, editorRow_ = -1;
  bool loadingEditor_ = false;
  bool hidingEditor_ = false;
  // The next click into the editor keeps its unedited text selected; the one pressed does.
  bool clickSelects_ = false;
  bool pressSelects_ = false;
  bool moving_ = false;
  TCanvas canvas_;
};

// The text of an editor made by CreateEditor (a line edit or a combo box, or a widget whose focus
// proxy is one), and setting it.
QString EditorText(const QWidget* editor);
void SetEditorText(QWidget* editor, const QString& text);

}  // namespace ov
