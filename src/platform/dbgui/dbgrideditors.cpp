/*
 * Builds the grid's in-place editors on one base, TCellEditor, which filters keys before an editor
 * sees them. A key that IsGridKey or LeavesText assigns to the grid goes to the grid's KeyDown and
 * is then zeroed. Each concrete editor is a Qt widget made on the grid's viewport and starts
 * hidden. Double clicks and button clicks go back to the grid through GridDblClick and
 * GridEditButtonClick. The composite editor reparents other editors into itself and lays them out
 * in Arrange on every add, resize and show.
 */
#include "platform/dbgui/dbgrideditors.h"

#include "platform/dateutils.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/guiapplication.h"

#include <QAbstractItemView>

namespace ov {

namespace {

// Keys the grid handles whatever the editor holds: row and page moves, Tab, Enter, Esc, Ins and F2
// always; Delete, Home and End only when ssCtrl is in shift, because without Ctrl they edit the
// text.
bool IsGridKey(int key, TShiftState shift) {
  switch (key) {
    case vk::Up:
    case vk::Down:
    case vk::Prior:
    case vk::Next:
    case vk::Tab:
    case vk::Return:
    case vk::Escape:
    case vk::Insert:
    case vk::F1 + 1:  // F2
      return true;
    case vk::Delete:
    case vk::Home:
    case vk::End: return shift & ssCtrl;
    default: return false;
  }
}

// Left at the start of the editor's text, Right at its end, either over a text selected whole
// (or in an editor without text): the caret can go no further, the grid moves to the next cell.
bool LeavesText(QWidget* editor, int key, TShiftState shift) {
  // Any modifier, or any key but Left and Right, stays with the editor. A combo box is tested
  // through its line edit, and an editor with neither (a button) hands Left and Right to the grid
  // at once.
  if (shift != 0 || (key != vk::Left && key != vk::Right)) return false;
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (auto* combo = qobject_cast<QComboBox*>(editor)) line = combo->lineEdit();
  if (!line) return true;
  // With a selection, the caret's place does not count: only a selection of the whole text lets
  // the key leave, so 3 of 5 characters selected keeps it.
  if (line->hasSelectedText()) return line->selectedText().size() == line->text().size();
  return key == vk::Left ? line->cursorPosition() == 0 : line->cursorPosition() == line->text().size();
}

}  // namespace

void TCellEditor::KeyDown(int& key, TShiftState shift) {
  // Widget() gives the derived editor's Qt widget, so the base can inspect its text without
  // knowing its class.
  if (IsGridKey(key, shift) || LeavesText(Widget(), key, shift)) GridKeyDown(key, shift);
}

void TCellEditor::GridKeyDown(int& key, TShiftState shift) {
  grid_->KeyDown(key, shift);
  key = 0;  // the grid had it
}

void TCellEditor::GridDblClick() {
  // Runs only when the grid has a handler, inside the grid's Guarded, with the editor widget as
  // sender.
  if (grid_->OnDblClick) grid_->Guarded([this] { grid_->OnDblClick(Widget()); });
}

void TCellEditor::GridEditButtonClick() {
  // Col() and Row() are read when the click is handled, so the button acts on the cell the grid is
  // on at that moment.
  grid_->Guarded([this] { grid_->DoEditButtonClick(grid_->Col(), grid_->Row()); });
}

// ---- string -------------------------------------------------------------------------------------

TStringCellEditor::TStringCellEditor(TDBGrid* grid) : QLineEdit(grid->viewport()), TCellEditor(grid) {
  setFrame(false);
  hide();
}

void TStringCellEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  // The line edit's own handling runs first, then the grid's OnDblClick.
  QLineEdit::mouseDoubleClickEvent(event);
  GridDblClick();
}

// ---- button -------------------------------------------------------------------------------------

TButtonCellEditor::TButtonCellEditor(TDBGrid* grid) : QPushButton(grid->viewport()), TCellEditor(grid) {
  setText(QStringLiteral("..."));
  // StrongFocus lets the button hold the keyboard focus like the text editors do.
  setFocusPolicy(Qt::StrongFocus);
  hide();
  ConnectGuarded(this, &QPushButton::clicked, this, [this] { GridEditButtonClick(); });
}

void TButtonCellEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  QPushButton::mouseDoubleClickEvent(event);
  GridDblClick();
}

// ---- pick list ----------------------------------------------------------------------------------

TPickListCellEditor::TPickListCellEditor(TDBGrid* grid) : QComboBox(grid->viewport()), TCellEditor(grid) {
  // Editable with NoInsert: the user may type a value that is not in the list, and Enter does not
  // add it to the list.
  setEditable(true);
  setInsertPolicy(NoInsert);
  setFrame(false);
  hide();
}

void TPickListCellEditor::KeyDown(int& key, TShiftState shift) {
  // Alt+Down is consumed here, before the base filter could pass Down to the grid as a row move.
  if (key == vk::Down && shift == ssAlt) {
    showPopup();
    key = 0;
    return;
  }
  if (view()->isVisible()) return;  // the open list has the keys
  TCellEditor::KeyDown(key, shift);
}

// ---- composite ----------------------------------------------------------------------------------

TCompositeCellEditor::TCompositeCellEditor(TDBGrid* grid) : QWidget(grid->viewport()), TCellEditor(grid) { hide(); }

void TCompositeCellEditor::AddEditor(TCellEditor* editor, bool alignRight, bool active) {
  // The part's widget becomes a child of the composite, so it moves and hides with it.
  editor->Widget()->setParent(this);
  editor->Widget()->show();
  // A right-aligned part can also be the active one; Arrange then places it only as a right
  // square.
  if (alignRight) right_ << editor;
  // The first editor added becomes active, and a later one does only when passed active. Focus
  // given to the composite reaches the active part through the focus proxy.
  if (active || !active_) {
    active_ = editor;
    setFocusProxy(editor->Widget());
  }
  Arrange();
}

void TCompositeCellEditor::KeyDown(int& key, TShiftState shift) {
  // Only the active part sees keys. With no part added, a key reaches nobody and is not zeroed.
  if (active_) active_->KeyDown(key, shift);
}

void TCompositeCellEditor::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Arrange();
}

// The parts may have served alone meanwhile (a grid shows its string editor by itself too).
void TCompositeCellEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  QList<TCellEditor*> parts = right_;
  if (active_ && !parts.contains(active_)) parts << active_;
  for (TCellEditor* part : parts) {
    // A part that was moved under another parent while serving alone is taken back before it is
    // shown.
    if (part->Widget()->parentWidget() != this) part->Widget()->setParent(this);
    part->Widget()->show();
  }
  Arrange();
}

void TCompositeCellEditor::Arrange() {
  // Parts are laid out from the right edge leftward, in the order added. Each is as high as the
  // cell and as wide as that height, at least 16 and at most half the width still left. Width 200
  // and height 20 give 20 at x 180, then 20 at x 160. Width 30 gives the first only 15.
  int right = width();
  for (TCellEditor* part : right_) {
    QWidget* w = part->Widget();
    // A square as high as the cell (a push button's own size hint is far wider).
    const int partWidth = std::min(std::max(height(), 16), std::max(0, right / 2));
    right -= partWidth;
    w->setGeometry(right, 0, partWidth, height());
  }
  // The active part fills from 0 to what the squares leave, which is 160 wide in the first case
  // above.
  if (active_ && !right_.contains(active_)) active_->Widget()->setGeometry(0, 0, right, height());
}

// ---- date ---------------------------------------------------------------------------------------

TDateCellEditor::TDateCellEditor(TDBGrid* grid)
    : QLineEdit(grid->viewport()), TCellEditor(grid), button_(new QPushButton(this)) {
  setFrame(false);
  button_->setText(QStringLiteral("▾"));
  // NoFocus keeps the focus in the text while the button is clicked.
  button_->setFocusPolicy(Qt::NoFocus);
  connect(button_, &QPushButton::clicked, this, [this] { Grid()->Guarded([this] { DropDown(); }); });
  hide();
}

void TDateCellEditor::KeyDown(int& key, TShiftState shift) {
  // Alt+Down or plain F4 (F1 + 3) open the calendar and are consumed; other keys go through the
  // base filter.
  if ((key == vk::Down && shift == ssAlt) || (key == vk::F1 + 3 && shift == 0)) {
    DropDown();
    key = 0;
    return;
  }
  TCellEditor::KeyDown(key, shift);
}

void TDateCellEditor::DropDown() {
  // A read-only editor does not open the calendar.
  if (isReadOnly()) return;
  TDateTime value = 0;
  // The calendar starts on the typed date when TryStrToDate reads it, and otherwise on today, so
  // blank text opens on the current date.
  QDate date = TryStrToDate(text().trimmed(), value) ? DateTimeToQDate(value) : QDate::currentDate();
  // Cancelling the calendar leaves the text unchanged.
  if (!ChooseDate(this, QString(), date)) return;
  setText(DateToStr(QDateToDateTime(date)));
  // setText emits no textEdited, so it is emitted here to make the chosen date look typed to
  // whoever listens for edits.
  emit textEdited(text());
}

void TDateCellEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  GridDblClick();
}

void TDateCellEditor::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The button is a square as high as the editor, at its right edge; a right text margin of the
  // same width keeps the text from running under it.
  const int side = height();
  button_->setGeometry(width() - side, 0, side, side);
  setTextMargins(0, 0, side, 0);
}

}  // namespace ov
