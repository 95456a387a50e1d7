/*
 * Builds the filters list dialog and fills it from a TKelDataSource. EditarFiltros maps each
 * stored filter name to its field's label, shows as many as the list's free rows hold and counts
 * the rest. On OK it writes the list back through AddFiltro, first clearing either all filters or
 * only the ones shown. ListaSetEditText keeps a row without a field from keeping a filter.
 */
#include "framework/unitdlgfiltros.h"

#include "datasets/keldatasource.h"
#include "framework/vetrautilswin.h"
#include "platform/dataset.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/stringgrid.h"
#include "platform/make.h"

#include <QPointer>

namespace ov {

void TDlgFiltros::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgFiltros");
  // Keeps the centre's current border width.
  SoloCentro(PanelCenter->BorderWidth());
  Lista = Make<TStringGrid>(this, PanelCenter, "Lista");
  Lista->SetAlign(alClient);
  Lista->SetColCount(2);
  // Ten rows: the title row and nine filters.
  Lista->SetRowCount(10);
  Lista->SetFixedCols(0);
  Lista->SetDefaultRowHeight(17);
  // 222 + 223 = 445, the widths of the two columns together.
  Lista->SetColWidths(0, 222);
  Lista->SetColWidths(1, 223);
  Lista->SetOptions(Lista->Options() | goEditing | goAlwaysShowEditor);
  Lista->OnSetEditText = [this](QObject* sender, int col, int row, const QString& value) {
    ListaSetEditText(sender, col, row, value);
  };
  LblOcultos = Make<TLabel>(this, PanelCenter, "LblOcultos");
  LblOcultos->SetAlign(alBottom);
  LblOcultos->SetVisible(false);
}

void TDlgFiltros::ListaSetEditText(QObject*, int ACol, int ARow, const QString& Value) {
  // Only column 0 emptied clears the row; an emptied filter cell leaves the field in place.
  if (ACol == 0 && Value.isEmpty()) Lista->SetCells(1, ARow, QString());
}

void EditarFiltros(TDataSource* DataSource) {
  auto* fuente = qobject_cast<TKelDataSource*>(DataSource);
  TDataSet* dataSet = fuente ? fuente->DataSet() : nullptr;
  // A data source of another kind, or one without a dataset, shows nothing.
  if (!dataSet) return;
  const TScopedDesigned<TDlgFiltros> dlg(GetFormPropietario(fuente));
  dlg->SetCaption(QStringLiteral("Filtros"));
  TStringGrid* lista = dlg->Lista;
  QStringList nombres, etiquetas;
  // nombres and etiquetas run in step, one entry per field by field index.
  for (int i = 0; i < dataSet->Fields().Count(); ++i) {
    nombres << dataSet->Fields().Fields(i)->FieldName();
    etiquetas << dataSet->Fields().Fields(i)->DisplayLabel();
  }
  lista->Columns(0).ButtonStyle = cbsPickList;
  lista->Columns(0).PickList = etiquetas;
  lista->SetCells(0, 0, QStringLiteral("Campo"));
  lista->SetCells(1, 0, QStringLiteral("Filtro"));
  const TStringList& filtros = fuente->Filtros();
  QStringList mostrados;
  int ocultos = 0;
  for (int i = 0; i < filtros.Count(); ++i) {
    const qsizetype campo = nombres.indexOf(filtros.Names(i));
    // Nine filters fit in ten rows. When 9 are already shown, 9 + 1 >= 10, so the tenth and later
    // filters are counted as hidden, as are names that are not fields.
    if (campo < 0 || mostrados.size() + 1 >= lista->RowCount()) {
      ++ocultos;
      continue;
    }
    mostrados << filtros.Names(i);
    // The row is the count after adding, so the first filter goes on row 1, under the titles.
    lista->SetCells(0, int(mostrados.size()), etiquetas[campo]);
    lista->SetCells(1, int(mostrados.size()), filtros.ValueFromIndex(i));
  }
  if (ocultos > 0) {
    dlg->LblOcultos->SetCaption(QStringLiteral("Hay %1 filtros más que no se muestran aquí.").arg(ocultos));
    dlg->LblOcultos->SetVisible(true);
  }
  // Any answer other than OK leaves the filters as they were.
  if (dlg->ShowModal() != mrOk) return;
  // With nothing hidden, all filters are cleared. Otherwise only the shown names are emptied, so
  // the hidden ones stay.
  if (ocultos == 0) {
    fuente->BorrarFiltros();
  } else {
    for (const QString& nombre : mostrados) fuente->AddFiltro(nombre, QString());
  }
  for (int fila = 1; fila < lista->RowCount(); ++fila) {
    // Rows are read back by label. indexOf takes the first match, so fields sharing a label map to
    // the first of them.
    const qsizetype campo = etiquetas.indexOf(lista->Cells(0, fila));
    if (!lista->Cells(0, fila).isEmpty() && campo >= 0) fuente->AddFiltro(nombres[campo], lista->Cells(1, fila), false);
  }
}

}  // namespace ov
