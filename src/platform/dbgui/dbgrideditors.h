// The data grid's in-place editors: a string, a string with a "..." button, a pick list, a
// button and a date with its popup calendar. Each is a viewport child of its grid, made and
// freed by the grid; a double click in any of them raises the grid's OnDblClick with the editor
// as sender.
#pragma once

#include "platform/gui/keyboard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace ov {

class TDBGrid;

class TCellEditor {
 public:
  explicit TCellEditor(TDBGrid* grid) : grid_(grid) {}
  virtual ~TCellEditor() = default;
  TCellEditor(const TCellEditor&) = delete;
  TCellEditor& operator=(const TCellEditor&) = delete;

  TDBGrid* Grid() const { return grid_; }
  virtual QWidget* Widget() = 0;
  // A key pressed in the editor, before the editor sees it (0 discards it). The grid's keys
  // (moving, Tab, Enter, Esc, Ins, Ctrl+Del, Ctrl+Home, Ctrl+End, and Left and Right where the
  // caret can go no further) go to the grid's KeyDown.
  virtual void KeyDown(int& key, TShiftState shift);

 protected:
  // Hands a key to the grid's KeyDown.
  void GridKeyDown(int& key, TShiftState shift);
  // The grid's OnDblClick with this editor as sender.
  void GridDblClick();
  // The grid's edit-button handling for the current cell.
  void GridEditButtonClick();

 private:
  TDBGrid* grid_;
};

class TStringCellEditor : public QLineEdit, public TCellEditor {
  Q_OBJECT

 public:
  explicit TStringCellEditor(TDBGrid* grid);
  QWidget* Widget() override { return this; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TButtonCellEditor : public QPushButton, public TCellEditor {
  Q_OBJECT

 public:
  explicit TButtonCellEditor(TDBGrid* grid);
  QWidget* Widget() override { return this; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TPickListCellEditor : public QComboBox, public TCellEditor {
  Q_OBJECT

 public:
  explicit TPickListCellEditor(TDBGrid* grid);
  QWidget* Widget() override { return this; }
  // Alt+Down opens the list; Up and Down stay with the open list.
  void KeyDown(int& key, TShiftState shift) override;
};

// Editors side by side: the right-aligned ones keep their width at the right edge, the active
// one fills the rest and takes the focus.
class TCompositeCellEditor : public QWidget, public TCellEditor {
  Q_OBJECT

 public:
  explicit TCompositeCellEditor(TDBGrid* grid);
  QWidget* Widget() override { return this; }
  // Takes the editor in (its widget moves inside); the active one holds the text.
  void AddEditor(TCellEditor* editor, bool alignRight, bool active);
  TCellEditor* ActiveEditor() const { return active_; }
  void KeyDown(int& key, TShiftState shift) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void Arrange();
  TCellEditor* active_ = nullptr;
  QList<TCellEditor*> right_;
};

// A date typed as text; Alt+Down, F4 or the button opens the popup calendar under the cell.
class TDateCellEditor : public QLineEdit, public TCellEditor {
  Q_OBJECT

 public:
  explicit TDateCellEditor(TDBGrid* grid);
  QWidget* Widget() override { return this; }
  void KeyDown(int& key, TShiftState shift) override;
  // Opens the calendar on the editor's date; a chosen date becomes the text.
  void DropDown();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* button_;
};

}  // namespace ov
