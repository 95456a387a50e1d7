// Lookups ("ojear"): which fields have one, and the selection forms that show them.
#pragma once

#include "framework/unitformsel.h"

#include <QPointer>
#include <QString>

#include <functional>

class QObject;

namespace ov {

class TDataSet;
class TDataSource;
class TKelDBGrid;
class TKelDBTreeView;
class TSplitter;

// The selection form: a grid over a data source of the caller, with the category tree and the
// filter panel of a classified table; a lookup (with a field) or the list window of a form
// (without one).
class TFormSelTab : public TFormSel {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TFormSel::TFormSel;
  // The form over DataSource, which it hooks from its creation to its destruction.
  TFormSelTab(ComponentCore* AOwner, TDataSource* DataSource);
  ~TFormSelTab() override;

  TKelDBTreeView* SelKelDBTV = nullptr;
  TSplitter* SelSplitter = nullptr;
  TKelDBGrid* GridSel = nullptr;

  // Makes the form over DataSource for AOwner: when AOwner is a form shown neither modally nor
  // without border, the new form shows itself at once and keeps AOwner disabled until it closes.
  static TFormSelTab* CreateSel(TForm* AOwner, TDataSource* DataSource);
  QObject* GetDataSourceActivo() const override;
  // Cancels a pending edit of the grid's dataset (true when there was one).
  bool CancelDatasets() override;
  // With true, the filter dialog opens on the rows' description column: at once when the form is
  // visible, else when it shows.
  virtual void SetFiltrar(bool Valor);
  bool Filtrar() const { return filtrar_; }
  // "Selección", or the title of the grid's open dataset (its name when untitled), after the
  // connection's short name in brackets.
  void FormPonerTitulo(QObject* Sender) override;
  // A change typed in the rows of a chooser is posted while it still shows: a question answered
  // No, or a refusal, keeps it open.
  bool CloseQuery() override;

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
  void DoAbrirDatasets() override;
  void DoShow() override;
  void AccionDiferida(TMessage& Message) override;
  // The grid's set-up once its dataset opens: the category tree and the filter panel.
  void IBTabAfterOpen(TDataSet* DataSet);

 private:
  void DSStateChange(QObject* Sender);
  // A chooser changes the code of a row other rows use only when the user says so, told how many
  // rows change with it.
  void DSBeforePost(TDataSet* DataSet);
  // The field whose text the rows are filtered by: the lookup's description field, else the
  // first of the usual name fields, else the grid's lookup field.
  TField* CampoDescripcion(TDataSet& DataSet) const;

  QPointer<TDataSource> fuente_;
  bool filtrar_ = false;
  std::function<void(QObject*)> stateChangeAnterior_;
  std::function<void(TDataSet*)> afterOpenAnterior_;
  std::function<void(TDataSet*)> beforePostAnterior_;
  QPointer<TDataSet> dataSetEnganchado_;
};

// Opens the lookup of Campo for Form and answers whether it was handled: a text, memo or integer
// field's own selection event (its Tag -1 when Filtrar, else 0), else a selection form over its
// lookup data positioned on its value; a long text (60 or more) in the text box of the focused
// grid or edit; a colour (size 8, named COLOR...) in the colour dialog; a plain memo or a
// statement blob in the text box; another blob takes a picture file; a date field a chosen date.
bool AbrirOjear(TForm* Form, TField* Campo, bool Filtrar);
// The list window of Form over its editing data source (moving in it moves the form's record);
// false when the form has none. Shown modally (and freed) when Form shows its children so.
bool MostrarLista(TForm* Form);

// Whether the field of a control (or the field itself) has a lookup: a text field with its own
// selection event, a lookup table or statement, or a colour (size 8, named COLOR...); an integer
// field with its own event, table or statement; any blob, memo or date/time field.
bool CampoTieneOjear(QObject* Control);
// The main form's answer to the lookup query: 0 without a lookup, 2 for a list of rows that the
// typed text can filter (a text or integer field with its own event, table or statement; Space
// in an empty or wholly selected data control asks for it), 1 for the other lookups.
int RespuestaTieneOjear(QObject* Control);

}  // namespace ov
