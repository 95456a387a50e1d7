#include "framework/unitformsel.h"

#include "datasets/kelfields.h"
#include "datasets/kelibquery.h"
#include "dbservices/keldbdataset.h"
#include "framework/errorbd.h"
#include "framework/unitformseltab.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/keyboard.h"
#include "platform/gui/messages.h"

namespace ov {

namespace {

QString TextoPublicado(QObject* objeto, const char* propiedad) {
  const QString nombre = QString::fromLatin1(propiedad);
  return IsPublishedProp(objeto, nombre) ? GetPropValue(objeto, nombre).toString() : QString();
}

void Ocultar(TPanel* panel) {
  panel->SetVisible(false);
  panel->SetWidth(0);
  panel->SetHeight(0);
}

// The field of the dataset whose first visible field it is (the first field when none is).
TField* PrimerCampoVisible(TDataSet& dataSet) {
  TFields& campos = dataSet.Fields();
  for (int i = 0; i < campos.Count(); ++i)
    if (campos.Fields(i)->Visible()) return campos.Fields(i);
  return campos.Count() ? campos.Fields(0) : nullptr;
}

}  // namespace

void TFormSel::CreateComponents() {
  TFormChild::CreateComponents();
  Ocultar(PanelTop);
  Ocultar(PanelLeft);
  Ocultar(PanelRight);
  PanelCenter->SetAlign(alClient);
}

TField* TFormSel::Campo() const { return campo_.data(); }

void TFormSel::SetCampo(TField* Value) {
  if (Value == campo_) return;
  campo_ = Value;
  if (Value)
    OnBeforeClose = [this](QObject* sender) { TomarSeleccion(sender); };
  else
    OnBeforeClose = nullptr;
}

void TFormSel::TomarSeleccion(QObject*) {
  TField* campo = Campo();
  // Only Aceptar, Return and a double click take the choice: a chooser shown without a modal loop
  // and closed by its window ends with no result, as Escape does.
  if (!campo || ModalResult() != mrOk) return;
  auto* fuente = qobject_cast<TDataSource*>(GetDataSourceActivo());
  TDataSet* dataSet = fuente ? fuente->DataSet() : nullptr;
  if (!dataSet || dataSet->Fields().Count() == 0) return;
  TField* elegido = dataSet->Fields().Fields(0);
  TField* bloqueo = dataSet->FindField(QStringLiteral("NO_F6"));
  if (!bloqueo) bloqueo = dataSet->FindField(QStringLiteral("S_NO_F6"));
  if (bloqueo && bloqueo->AsString() == QLatin1String("S"))
    throw Exception(
        QStringLiteral("Este elemento no puede seleccionarse, pruebe con otro o consulte con el "
                       "administrador de su sistema o con el servicio técnico"));
  if (TField* propio = dataSet->FindField(TextoPublicado(campo, "OjearCampo"))) elegido = propio;
  if (IsEditState(dataSet->State())) dataSet->Post();

  TDataSet* destino = campo->DataSet();
  const QString noGuardado = QStringLiteral("El valor elegido no se ha guardado en ") + campo->DisplayName();
  if (destino && !IsEditState(destino->State())) {
    try {
      // Editing an empty dataset inserts; one that posts its new key at once is browsing that
      // record afterwards and is edited again.
      const bool vacio = destino->Active() && destino->IsEmpty();
      destino->Edit();
      if (vacio && destino->State() == dsBrowse && !destino->IsEmpty()) destino->Edit();
    } catch (const std::exception&) {
      throw EFalloEn(noGuardado);  // with the reason the edit was refused
    }
  }
  if (!destino || !IsEditState(destino->State())) throw Exception(noGuardado + u'.');

  TNotifyEvent seleccionOk;
  if (IsPublishedEvent(campo, QStringLiteral("OnSeleccionOk")))
    seleccionOk = GetNotifyEvent(campo, QStringLiteral("OnSeleccionOk"));
  if (seleccionOk) {
    seleccionOk(elegido);
  } else {
    const QString delimitador = TextoPublicado(campo, "OjearMultiSelDelim");
    QString clave, padre, etiqueta;
    bool plano = false, claveVisible = false;
    QString ruta = TextoPublicado(campo, "OjearMultiMultiSelDelim");
    if (!ruta.isEmpty() && !GetTreeViewFields(dataSet, clave, padre, etiqueta, plano, claveVisible)) ruta.clear();
    const auto valor = [&]() -> QVariant {
      if (ruta.isEmpty()) return elegido->Value();
      return RutaDeFila(*dataSet, elegido->FieldName(), ruta, padre, clave);
    };
    // With no row marked, the row shown is the choice, as in a chooser of one.
    if (!delimitador.isEmpty() && GridSeleccion && (GridSeleccion->Options() & dgMultiSelect) &&
        GridSeleccion->SelectedRows().Count() > 0) {
      QStringList valores;
      const TBookmark actual = dataSet->GetBookmark();
      for (int i = 0; i < GridSeleccion->SelectedRows().Count(); ++i) {
        dataSet->GotoBookmark(GridSeleccion->SelectedRows().Items(i));
        valores << valor().toString();
      }
      dataSet->GotoBookmark(actual);
      campo->SetAsString(valores.join(delimitador));
    } else {
      const QString anterior = campo->AsString();
      campo->SetValue(valor());
      if (ruta.isEmpty()) SeguirFilaOjear(campo, qobject_cast<TKelIBQuery*>(dataSet), anterior);
    }
  }
  if (auto* owner = qobject_cast<TForm*>(ObjectOf(Owner())))
    PostMessage(owner, WM_POST_DATASET, qint64(0), destino);
  else
    destino->Post();
}

void TFormSel::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                             bool& AnularTecla) {
  TFormChild::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
  if (AnularTecla || Key != vk::Return || Shift != 0 || !Control) return;
  auto* grid = qobject_cast<TDBGrid*>(Control->Widget());
  if (!grid || !InheritsFrom(grid, "TKelDBGrid")) return;
  TDataSet* dataSet = grid->DataSet();
  if (!dataSet || dataSet->State() == dsInsert) return;
  // Enter on the first column accepts; where the rows cannot be changed, on any column.
  TField* primero = PrimerCampoVisible(*dataSet);
  if (!primero || (grid->SelectedField() != primero && dataSet->CanModify())) return;
  AnularTecla = true;
  ProcesarForm = false;
  ProcesarMenuBD = false;
  Aceptar(this);
}

}  // namespace ov
