// The data grid's extras: the find, columns, filter and sort forms, the quick filter, the
// selection commands, optimal column widths and copying the current cell. The grid's keystrokes
// run them.
#pragma once

#include "platform/dbgui/dbgrid.h"
#include "platform/gui/forms.h"

class QComboBox;

namespace ov {

class TButton;
class TCheckBox;
class TEdit;

// Runs a command on the grid (the forms modally).
void RunGridCommand(TDBGrid* grid, TGridCommand command);

// Every record of the dataset selected, none, or each one's selection turned over (multi-select
// grids only).
void SelectAllRows(TDBGrid* grid);
void InvertSelectedRows(TDBGrid* grid);
// Each column as wide as its title and the texts of the rows on screen.
void OptimizeColumnWidths(TDBGrid* grid);
// The filter text a value typed for a field makes: the values that begin with it, any case.
QString QuickFilterCondition(const TField* field, const QString& text);

// A small modal form with "Aceptar" and "Cancelar" at the bottom; Enter accepts, Esc cancels.
class TGridDialog : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  TButton* OkButton() const { return ok_; }
  TButton* CancelButton() const { return cancel_; }

 protected:
  void CreateComponents() override;
  void KeyDown(int& key, TShiftState shift) override;
  // Places a labelled control on the next line.
  void AddLine(const QString& label, QWidget* control);

 private:
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  int nextTop_ = 12;
};

// Find: a text in the current column, partly or whole, with or without regard to case; from the
// first record, or on from the current one ("Buscar siguiente").
class TGridFindForm : public TGridDialog {
  Q_OBJECT

 public:
  using TGridDialog::TGridDialog;
  TButton* FindNextButton() const { return findNext_; }
  TEdit* Text() const { return text_; }
  TCheckBox* Partial() const { return partial_; }
  TCheckBox* CaseSensitive() const { return caseSensitive_; }

 protected:
  void CreateComponents() override;

 private:
  TButton* findNext_ = nullptr;
  TEdit* text_ = nullptr;
  TCheckBox* partial_ = nullptr;
  TCheckBox* caseSensitive_ = nullptr;
};

// Columns: one check box per field of the dataset, ticked while the field is shown.
class TGridColumnsForm : public TGridDialog {
  Q_OBJECT

 public:
  using TGridDialog::TGridDialog;
  void SetFields(const QList<TField*>& fields);
  // The check box of the field (null for none).
  TCheckBox* FieldBox(const QString& fieldName) const;
  // Shows the ticked fields, hides the others.
  void Apply() const;

 protected:
  void CreateComponents() override;

 private:
  QList<QPair<TField*, TCheckBox*>> boxes_;
};

// Filter: the dataset's filter text ("" shows every record).
class TGridFilterForm : public TGridDialog {
  Q_OBJECT

 public:
  using TGridDialog::TGridDialog;
  TEdit* Filter() const { return filter_; }

 protected:
  void CreateComponents() override;

 private:
  TEdit* filter_ = nullptr;
};

// Sort: a field of the grid's columns, ascending or descending.
class TGridSortForm : public TGridDialog {
  Q_OBJECT

 public:
  using TGridDialog::TGridDialog;
  QComboBox* Field() const { return field_; }
  TCheckBox* Descending() const { return descending_; }

 protected:
  void CreateComponents() override;

 private:
  QComboBox* field_ = nullptr;
  TCheckBox* descending_ = nullptr;
};

}  // namespace ov
