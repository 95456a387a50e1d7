/*
 * Lists the application's other open forms in a read-only grid over DSCab, so the user can pick
 * one. CreateComponents defines the two string fields of MTCab and hooks FormAbrirDatasets as
 * OnAbrirDatasets. When the datasets open, that hook appends one row per screen form, sorts the
 * rows by title and makes the first row current. A double click on a row accepts the dialog with
 * that row still current, so its VENTANA_NOMBRE holds the chosen form's name.
 */
#include "framework/unitdlgselventana.h"

#include "datasets/kelmemorytable.h"
#include "framework/keldbgrid.h"
#include "platform/datasource.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

namespace ov {

void TDlgSelVentana::CreateComponents() {
  TDlgInput::CreateComponents();
  Nombrar("DlgSelVentana");
  SetCaption(QStringLiteral("Seleccionar ventana"));
  SetBorderStyle(bsSizeable);
  SetPosition(poScreenCenter);
  OnAbrirDatasets = [this](QObject* sender, bool& continuar) { FormAbrirDatasets(sender, continuar); };
  BtnAceptar->SetModalResult(mrCancel);
  MemoMsg->SetVisible(false);
  // Only the definitions are made here; labels and visibility can only be set in
  // FormAbrirDatasets, once the table has fields.
  MTCab->FieldDefs().Add(QStringLiteral("VENTANA_TITULO"), ftString, 254);
  MTCab->FieldDefs().Add(QStringLiteral("VENTANA_NOMBRE"), ftString, 254);
  KelDBGrid1 = Make<TKelDBGrid>(this, PanelCenter, QStringLiteral("KelDBGrid1"));
  KelDBGrid1->SetAlign(alClient);
  KelDBGrid1->SetReadOnly(true);
  KelDBGrid1->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgRowSelect |
                         dgAlwaysShowSelection | dgAutoSizeColumns);
  KelDBGrid1->SetDataSource(DSCab);
  KelDBGrid1->OnDblClick = [this](QObject* sender) { KelDBGrid1DblClick(sender); };
}

void TDlgSelVentana::FormAbrirDatasets(QObject* Sender, bool& ContinuarAbrir) {
  TDlgInput::FormAbrirDatasets(Sender, ContinuarAbrir);
  MTCab->FieldByName(QStringLiteral("VENTANA_TITULO"))->SetDisplayLabel(QStringLiteral("Título"));
  MTCab->FieldByName(QStringLiteral("VENTANA_NOMBRE"))->SetVisible(false);
  TScreen* screen = Screen();
  // A null screen leaves the table empty. Forms are compared by name, so any form that shares this
  // dialog's name is also left out.
  for (int i = 0; screen && i < screen->FormCount(); ++i) {
    TForm* form = screen->Forms(i);
    if (form->Name() == Name()) continue;
    MTCab->Append();
    MTCab->FieldByName(QStringLiteral("VENTANA_TITULO"))->SetAsString(form->Caption());
    MTCab->FieldByName(QStringLiteral("VENTANA_NOMBRE"))->SetAsString(form->Name());
    MTCab->Post();
  }
  // Sorting comes after every row is posted, and First then makes the grid open at the top row.
  MTCab->SortOnFields(QStringLiteral("VENTANA_TITULO"), true, {true});
  MTCab->First();
}

// The row under the double click is current, so its VENTANA_NOMBRE becomes the answer.
void TDlgSelVentana::KelDBGrid1DblClick(QObject* Sender) { Aceptar(Sender); }

}  // namespace ov
