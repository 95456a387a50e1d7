/*
 * Shows the current record of any dataset as rows of a memory table in a grid. CreateComponents
 * builds the table's string fields from kColumnas, links a data source to the table and puts the
 * grid on that source. MostrarZoom then opens the table and takes each column's label and width
 * from the same kColumnas. It inserts one row per field of the dataset before showing the dialog
 * modally. The dialog is held by a TScopedDesigned created with the dataset's form as owner.
 */
#include "framework/unitdlgzoom.h"

#include "datasets/kelmemorytable.h"
#include "dbservices/keldbmeta.h"
#include "firebird/ibquery.h"
#include "framework/keldbgrid.h"
#include "framework/vetrautilswin.h"
#include "platform/datasource.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/make.h"

#include <QPointer>

namespace ov {

namespace {

// One column of the list: field name, caption, display width and string size. The sizes match the
// cuts in MostrarZoom: 60, 120 and 60.
struct Columna {
  const char* nombre;
  const char* etiqueta;
  int ancho;
  int size;
};
constexpr Columna kColumnas[] = {
    {"NomCampo", "Nombre", 20, 60}, {"ContCampo", "Valor", 30, 120}, {"NomInt", "Nombre interno", 20, 60}};

}  // namespace

void TDlgZoom::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgZoom");
  SetCaption(QStringLiteral("Zoom"));
  SetBorderStyle(bsSizeable);
  SoloCentro(PanelCenter->BorderWidth());
  Lista = Make<TKelMemoryTable>(this, "Lista");
  // The fields are only defined here; MostrarZoom opens the table and sets their labels.
  for (const Columna& c : kColumnas) Lista->FieldDefs().Add(QLatin1String(c.nombre), ftString, c.size);
  DS = Make<TDataSource>(this, "DS");
  DS->SetDataSet(Lista);
  Rejilla = Make<TKelDBGrid>(this, PanelCenter, "Rejilla");
  Rejilla->SetAlign(alClient);
  Rejilla->SetOptions(Rejilla->Options() | dgAutoSizeColumns);
  Rejilla->SetDataSource(DS);
}

void MostrarZoom(TDataSet* DataSet) {
  // A null dataset shows nothing and creates no dialog.
  if (!DataSet) return;
  const TScopedDesigned<TDlgZoom> dlg(GetFormPropietario(DataSet));
  const auto* query = qobject_cast<TIBQuery*>(DataSet);
  // For a query the caption holds its SQL lines joined with no separator; for any other dataset it
  // holds the table name.
  dlg->SetCaption(QStringLiteral("Zoom - ") +
                  (query ? query->SQL()->ToQStringList().join(QString()) : GetTableName(DataSet)));
  TKelMemoryTable* lista = dlg->Lista;
  lista->Open();
  for (const Columna& c : kColumnas) {
    TField* campo = lista->FieldByName(QLatin1String(c.nombre));
    campo->SetDisplayLabel(QString::fromUtf8(c.etiqueta));
    campo->SetDisplayWidth(c.ancho);
  }
  // Each row goes before the one inserted last: the last field ends on top.
  for (int i = 0; i < DataSet->Fields().Count(); ++i) {
    const TField* campo = DataSet->Fields().Fields(i);
    lista->Insert();
    // Each value is cut to its field's size; for example, a 200-character value keeps only its
    // first 120 in ContCampo.
    lista->FieldByName("NomCampo")->SetAsString(campo->DisplayLabel().left(60));
    lista->FieldByName("ContCampo")->SetAsString(campo->AsString().left(120));
    lista->FieldByName("NomInt")->SetAsString(campo->FieldName().left(60));
    lista->Post();
  }
  // Returns to the top row before showing; ShowModal returns only once the dialog is closed.
  lista->First();
  dlg->ShowModal();
}

}  // namespace ov
