/*
 * Holds the grid's commands and the small modal forms behind them. RunGridCommand is the single
 * entry: it checks for a dataset, then dispatches to a form-driven helper (find, columns, filter,
 * sort) or to a direct action on the selection, column widths, quick filter or clipboard. The find
 * helpers keep their query in the grid's LastSearch, so a later search reuses it. Record loops
 * switch the dataset's controls off and put the current record back through guards. Each form
 * derives from TGridDialog, whose CreateComponents runs first in every subclass, placing the
 * buttons before AddLine stacks the fields.
 */
#include "platform/dbgui/dbgridextras.h"

#include "platform/apphooks.h"
#include "platform/dataset.h"
#include "platform/datasetmodel.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/guards.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

#include <QComboBox>
#include <QFontMetrics>

#include <algorithm>
#include <memory>

namespace ov {

QList<TGridKeyStroke> DefaultGridKeyStrokes() {
  // Each entry binds a command to Ctrl or Shift+Ctrl plus a letter; the shifted form is the
  // reverse or a variant of the plain one, as Ctrl+Q shows the quick filter and Shift+Ctrl+Q hides
  // it.
  const auto ctrl = [](char key) { return ShortCut(key, ssCtrl); };
  const auto shiftCtrl = [](char key) { return ShortCut(key, ssShift | ssCtrl); };
  return {{gcFind, ctrl('F')},
          {gcColumns, ctrl('W')},
          {gcFilter, ctrl('T')},
          {gcSort, ctrl('S')},
          {gcQuickFilterShow, ctrl('Q')},
          {gcQuickFilterHide, shiftCtrl('Q')},
          {gcSelectAll, ctrl('A')},
          {gcDeselect, shiftCtrl('A')},
          {gcInvertSelection, ctrl('I')},
          {gcOptimizeWidths, shiftCtrl('W')},
          {gcCopyCell, ctrl('C')}};
}

namespace {

// Runs fn over every record with the controls off; the current record stays.
void ForEachRecord(TDataSet* dataSet, const std::function<void()>& fn) {
  TControlsGuard controls(dataSet);
  TPositionGuard position(dataSet);
  for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) fn();
  // Restore comes before Enable, so the controls come back on with the original record current.
  position.Restore();
  controls.Enable();
}

// From the record after the current one on: the first whose field matches; the dataset stays
// where it was when none does.
bool LocateNext(TDataSet* dataSet, TField* field, const QString& text, TLocateOptions options) {
  dataSet->CheckBrowseMode();
  TControlsGuard controls(dataSet);
  TPositionGuard position(dataSet);
  bool found = false;
  // The loop starts with Next, so the current record itself is never tested; on the last record
  // the loop ends at once and nothing is found.
  for (dataSet->Next(); !dataSet->Eof(); dataSet->Next()) {
    found = TDataSet::FieldsMatch({field}, {text}, options);
    if (found) break;
  }
  // Keep leaves the dataset on the match; Restore puts back the record the search started from.
  if (found)
    position.Keep();
  else
    position.Restore();
  controls.Enable();
  return found;
}

// Runs the grid's last search from the first record, or on from the current one.
void Search(TDBGrid* grid, bool onward) {
  // The stored search names its field by name; a field missing from the dataset, or an empty text,
  // ends the search without a message.
  const TGridSearch& search = grid->LastSearch();
  TDataSet* dataSet = grid->DataSet();
  TField* field = dataSet ? dataSet->FindField(search.FieldName) : nullptr;
  if (!field || search.Text.isEmpty()) return;
  // Case sensitivity is the default, so only its absence adds loCaseInsensitive.
  TLocateOptions options = 0;
  if (search.Partial) options |= loPartialKey;
  if (!search.CaseSensitive) options |= loCaseInsensitive;
  const bool found = onward ? LocateNext(dataSet, field, search.Text, options)
                            : dataSet->Locate(field->FieldName(), search.Text, options);
  // Either way, the user is told only when nothing matched.
  if (!found) MessageDlg(QStringLiteral("No se ha encontrado \"%1\".").arg(search.Text), mtInformation, mbOK);
}

// "Aceptar" looks from the first record and closes; "Buscar siguiente" looks on from the
// current record and keeps the form open for the next one.
void FindInColumn(TDBGrid* grid) {
  // The search is bound to the selected column's field; with none selected, no form opens.
  TField* field = grid->SelectedField();
  if (!field) return;
  // The scoped form lives until the function returns, so the lambdas below may capture it and the
  // locals by reference.
  const TScopedDesigned<TGridFindForm> form(nullptr);
  form->SetCaption(QStringLiteral("Buscar en ") + field->DisplayLabel());
  TGridSearch& search = grid->LastSearch();
  // The form opens with the last search, whichever column it was for.
  form->Text()->SetText(search.Text);
  form->Partial()->SetChecked(search.Partial);
  form->CaseSensitive()->SetChecked(search.CaseSensitive);
  const QString fieldName = field->FieldName();
  // take overwrites the grid's stored search with the form's values and this column, so Search
  // reads what the user just entered.
  const auto take = [&] {
    search = {fieldName, form->Text()->Text(), form->Partial()->Checked(), form->CaseSensitive()->Checked()};
  };
  // Buscar siguiente searches without closing the form. Each press stores the query and runs it
  // again, moving on from the record the last match left current.
  form->FindNextButton()->OnClick = [&](QObject*) {
    take();
    Search(grid, true);
  };
  // Cancelling keeps the stored search, unless Buscar siguiente has already replaced it.
  if (form->ShowModal() != mrOk) return;
  take();
  Search(grid, false);
}

void ChooseColumns(TDBGrid* grid) {
  const TScopedDesigned<TGridColumnsForm> form(nullptr);
  // The form lists every field of the dataset, not only the grid's columns.
  form->SetFields(grid->DataSet()->Fields().List());
  if (form->ShowModal() == mrOk) form->Apply();
}

void EditFilter(TDBGrid* grid) {
  TDataSet* dataSet = grid->DataSet();
  const TScopedDesigned<TGridFilterForm> form(nullptr);
  // An unfiltered dataset shows an empty condition even when a filter text is set.
  form->Filter()->SetText(dataSet->Filtered() ? dataSet->Filter() : QString());
  if (form->ShowModal() != mrOk) return;
  const QString text = form->Filter()->Text().trimmed();
  // Filtering is switched off before the text changes and on again only for a nonempty text, so a
  // blank or whitespace condition leaves the dataset unfiltered.
  dataSet->CheckBrowseMode();
  dataSet->SetFiltered(false);
  dataSet->SetFilter(text);
  dataSet->SetFiltered(!text.isEmpty());
}

void ChooseSort(TDBGrid* grid) {
  const TScopedDesigned<TGridSortForm> form(nullptr);
  for (int i = 0; i < grid->Columns().Count(); ++i) {
    // Each item shows the column title and carries the field name as data, which is read back
    // after the form closes.
    form->Field()->addItem(grid->Columns()[i]->Title(), grid->Columns()[i]->FieldName());
  }
  // The selected column is preselected; a SelectedIndex below 0 falls back to the first item.
  form->Field()->setCurrentIndex(std::max(0, grid->SelectedIndex()));
  if (form->ShowModal() != mrOk) return;
  TField* field = grid->DataSet()->FindField(form->Field()->currentData().toString());
  // A column whose field the dataset lacks sorts nothing.
  if (field) grid->SortByField(field, form->Descending()->Checked());
}

}  // namespace

void SelectAllRows(TDBGrid* grid) {
  TDataSet* dataSet = grid->DataSet();
  // Needs a dataset and a multi-select grid; otherwise nothing happens. InvertSelectedRows checks
  // the same.
  if (!dataSet || !(grid->Options() & dgMultiSelect)) return;
  // Each record is made current in turn, so SetCurrentRowSelected marks that record.
  ForEachRecord(dataSet, [grid] { grid->SelectedRows().SetCurrentRowSelected(true); });
}

void InvertSelectedRows(TDBGrid* grid) {
  TDataSet* dataSet = grid->DataSet();
  if (!dataSet || !(grid->Options() & dgMultiSelect)) return;
  TBookmarkList& rows = grid->SelectedRows();
  // Each record flips on its own: records 1 and 3 selected out of 4 become 2 and 4.
  ForEachRecord(dataSet, [&rows] { rows.SetCurrentRowSelected(!rows.CurrentRowSelected()); });
}

void OptimizeColumnWidths(TDBGrid* grid) {
  for (int i = 0; i < grid->Columns().Count(); ++i) {
    const int col = grid->GridColOf(i);
    int width = 0;
    // The widest cell text over every grid row, plus 4: texts of 60, 85 and 72 give a width of 89.
    for (int row = 0; row < grid->RowCount(); ++row) width = std::max(width, grid->CellTextWidth(col, row));
    grid->Columns()[i]->SetWidth(width + 4);
  }
}

QString QuickFilterCondition(const TField* field, const QString& text) {
  // An empty text gives an empty condition, which means no quick filter.
  if (text.isEmpty()) return QString();
  QString quoted = text;
  // Single quotes are doubled so the text stays one quoted literal: it's becomes it''s.
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  // The trailing * makes a prefix pattern: field Name with text ab gives [Name] = 'ab*'.
  return QStringLiteral("[%1] = '%2*'").arg(field->FieldName(), quoted);
}

void RunGridCommand(TDBGrid* grid, TGridCommand command) {
  TDataSet* dataSet = grid->DataSet();
  // Every command but hiding the quick filter needs a dataset; the bar can be hidden even with
  // none.
  if (!dataSet && command != gcQuickFilterHide) return;
  switch (command) {
    case gcFind: return FindInColumn(grid);
    case gcColumns: return ChooseColumns(grid);
    case gcFilter: return EditFilter(grid);
    case gcSort: return ChooseSort(grid);
    case gcQuickFilterShow: return grid->SetQuickFilterVisible(true);
    case gcQuickFilterHide: return grid->SetQuickFilterVisible(false);
    case gcSelectAll: return SelectAllRows(grid);
    case gcDeselect: return grid->SelectedRows().Clear();
    case gcInvertSelection: return InvertSelectedRows(grid);
    case gcOptimizeWidths: return OptimizeColumnWidths(grid);
    case gcCopyCell:
      // Copies the field's display text; with no selected field the clipboard is left as it was.
      if (TField* field = grid->SelectedField()) Clipboard().SetAsText(field->DisplayText());
      return;
  }
}

// ---- the forms ----------------------------------------------------------------------------------

void TGridDialog::CreateComponents() {
  TForm::CreateComponents();
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  // KeyPreview lets the form's KeyDown see Enter and Esc before the focused control does.
  SetKeyPreview(true);
  // A 340 by 150 base; the buttons are placed from Width() and Height(), and AddLine grows the
  // height as lines are added.
  SetBounds(0, 0, 340, 150);
  ok_ = Make<TButton>(this, this, QStringLiteral("BtnAceptar"));
  ok_->SetCaption(QStringLiteral("Aceptar"));
  ok_->SetModalResult(mrOk);
  ok_->SetDefault(true);
  cancel_ = Make<TButton>(this, this, QStringLiteral("BtnCancelar"));
  cancel_->SetCaption(QStringLiteral("Cancelar"));
  cancel_->SetModalResult(mrCancel);
  cancel_->SetCancel(true);
  // Anchored right and bottom, so they keep their distance from those edges when AddLine makes the
  // form taller.
  for (TButton* button : {ok_, cancel_}) button->SetAnchors(akRight | akBottom);
  // On the 340-wide form, Aceptar spans x 168 to 246 and Cancelar 252 to 330, 6 apart and 10 from
  // the right edge, both at y 116.
  ok_->SetBounds(Width() - 172, Height() - 34, 78, 25);
  cancel_->SetBounds(Width() - 88, Height() - 34, 78, 25);
}

void TGridDialog::KeyDown(int& key, TShiftState shift) {
  TForm::KeyDown(key, shift);
  // Only plain Enter or Esc close the form; a key the base handler zeroed no longer matches.
  if (shift != 0 || (key != vk::Return && key != vk::Escape)) return;
  // The modal result ends ShowModal with mrOk or mrCancel; the key is zeroed so the focused
  // control does not act on it too.
  SetModalResult(key == vk::Return ? mrOk : mrCancel);
  key = 0;
}

void TGridDialog::AddLine(const QString& label, QWidget* control) {
  // A labelled line puts a 96-wide label at x 12 and the control from x 112 to 12 short of the
  // right edge; an unlabelled control spans from 12 to 12 short of the edge.
  if (!label.isEmpty()) {
    auto* text = new TLabel(this, this);
    text->SetCaption(label);
    text->SetBounds(12, nextTop_ + 3, 96, 18);
    control->setGeometry(112, nextTop_, Width() - 124, 24);
  } else {
    control->setGeometry(12, nextTop_, Width() - 24, 22);
  }
  // Lines are 28 apart from top 12: 12, 40, 68 and so on. The form grows when fewer than 44 pixels
  // would remain for the buttons: the fourth line takes nextTop_ to 124, and 168 > 150 sets the
  // height to 168.
  nextTop_ += 28;
  if (nextTop_ + 44 > Height()) SetHeight(nextTop_ + 44);
}

void TGridFindForm::CreateComponents() {
  TGridDialog::CreateComponents();
  SetCaption(QStringLiteral("Buscar"));
  // Buscar siguiente sits left of Aceptar on the same bottom line (x 48 to 160), anchored the same
  // way.
  findNext_ = Make<TButton>(this, this, QStringLiteral("BtnBuscarSiguiente"));
  findNext_->SetCaption(QStringLiteral("Buscar siguiente"));
  findNext_->SetAnchors(akRight | akBottom);
  findNext_->SetBounds(Width() - 292, Height() - 34, 112, 25);
  text_ = Make<TEdit>(this, this, QStringLiteral("EdTexto"));
  AddLine(QStringLiteral("Texto:"), text_);
  partial_ = new TCheckBox(this, this);
  partial_->SetCaption(QStringLiteral("Coincidencia parcial"));
  // Partial matching starts ticked; FindInColumn then sets it from the last search.
  partial_->SetChecked(true);
  AddLine(QString(), partial_);
  caseSensitive_ = new TCheckBox(this, this);
  caseSensitive_->SetCaption(QStringLiteral("Distinguir mayúsculas y minúsculas"));
  AddLine(QString(), caseSensitive_);
  SetActiveControl(text_);
}

void TGridColumnsForm::CreateComponents() {
  TGridDialog::CreateComponents();
  SetCaption(QStringLiteral("Columnas"));
}

void TGridColumnsForm::SetFields(const QList<TField*>& fields) {
  for (TField* field : fields) {
    // One check box per field, in the given order, ticked when the field is visible; the form
    // grows by one line per field.
    auto* box = new TCheckBox(this, this);
    box->SetCaption(field->DisplayLabel());
    box->SetChecked(field->Visible());
    AddLine(QString(), box);
    boxes_ << qMakePair(field, box);
  }
}

TCheckBox* TGridColumnsForm::FieldBox(const QString& fieldName) const {
  for (const auto& [field, box] : boxes_) {
    // Field names match regardless of case, and the first match wins.
    if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return box;
  }
  return nullptr;
}

void TGridColumnsForm::Apply() const {
  // Writes every box back, unchanged ones too; ChooseColumns calls it only after the form returns
  // mrOk.
  for (const auto& [field, box] : boxes_) field->SetVisible(box->Checked());
}

void TGridFilterForm::CreateComponents() {
  TGridDialog::CreateComponents();
  SetCaption(QStringLiteral("Filtrar"));
  filter_ = Make<TEdit>(this, this, QStringLiteral("EdFiltro"));
  AddLine(QStringLiteral("Condición:"), filter_);
  SetActiveControl(filter_);
}

void TGridSortForm::CreateComponents() {
  TGridDialog::CreateComponents();
  SetCaption(QStringLiteral("Ordenar"));
  // A plain QComboBox, which ChooseSort fills with addItem and item data.
  field_ = new QComboBox(this);
  AddLine(QStringLiteral("Columna:"), field_);
  descending_ = new TCheckBox(this, this);
  descending_->SetCaption(QStringLiteral("Descendente"));
  AddLine(QString(), descending_);
}

}  // namespace ov
