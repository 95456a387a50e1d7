#include "framework/unitformseltab.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "firebird/ibcustomdataset.h"
#include "framework/kelactions.h"
#include "framework/keldbgrid.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/datamodule.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "dbservices/keldbdataset.h"

#include <memory>

namespace ov {

namespace {

bool TieneDatosDeOjear(const TKelFieldSettings& campo) {
  return campo.OnSeleccion || !campo.OjearTabla().isEmpty() || !campo.OjearSQL().isEmpty();
}

// Shows the selection modally and frees it when its owner shows its children that way; otherwise
// it already shows itself.
void Mostrar(TForm* Form, TFormSelTab* sel) {
  if (!MuestraModal(Form)) return;
  std::unique_ptr<TFormSelTab> libre(sel);
  sel->ShowModal();
}

// The selection of a text or integer field over its lookup data, positioned on its value.
bool AbrirSeleccion(TForm* Form, TField* Campo, TKelOjearField& ojear) {
  TDataSet* dataSet = nullptr;
  TKelDataSource* fuente = nullptr;
  if (!ojear.Ojear(dataSet, fuente) || !dataSet || !fuente) return false;
  fuente->SetDataSet(dataSet);
  TFormSelTab* sel = TFormSelTab::CreateSel(Form, fuente);
  sel->GridSel->SetCampoRel(Campo);
  sel->SetCampo(Campo);
  const bool multiple = !ojear.OjearMultiSelDelim().isEmpty();
  const bool enBase = qobject_cast<TIBCustomDataSet*>(dataSet) != nullptr;
  if (enBase && multiple) sel->GridSel->SetOptions(sel->GridSel->Options() | dgMultiSelect);
  if (enBase && !Campo->IsNull() && dataSet->FindField(ojear.OjearCampo())) {
    QString clave, padre, etiqueta;
    bool plano = false, claveVisible = false;
    if (!ojear.OjearMultiMultiSelDelim().isEmpty())
      GetTreeViewFields(dataSet, clave, padre, etiqueta, plano, claveVisible);
    const auto localizar = [&](const QString& texto) {
      return LocalizarValor(*dataSet, texto, ojear.OjearMultiMultiSelDelim(), padre, clave, ojear.OjearCampo());
    };
    if (multiple) {
      for (const QString& pieza : Campo->AsString().split(ojear.OjearMultiSelDelim(), Qt::SkipEmptyParts))
        if (localizar(pieza)) sel->GridSel->SelectedRows().SetCurrentRowSelected(true);
    } else {
      localizar(Campo->AsString());
    }
  }
  Mostrar(Form, sel);
  return true;
}

}  // namespace

void TFormSelTab::CreateComponents() {
  TFormSel::CreateComponents();
  SetCaption(QStringLiteral("Selección"));
  GridSel = new TKelDBGrid(this, PanelCenter);
  GridSel->SetName(QStringLiteral("GridSel"));
  GridSel->SetAlign(alClient);
  GridSel->SetUsarCheckBox(false);
  GridSel->OnDblClick = [this](QObject*) { BtnAceptar->Click(); };
  GridSeleccion = GridSel;
}

TFormSelTab* TFormSelTab::CreateSel(TForm* AOwner, TDataSource* DataSource) {
  auto* sel = CreateDesigned<TFormSelTab>(AOwner);
  sel->GridSel->SetDataSource(DataSource);
  if (AOwner) {
    if (auto* base = qobject_cast<TFormBase*>(AOwner); base && base->DMPrincipal())
      sel->SetDMPrincipal(base->DMPrincipal());
    sel->SetFormLlamador(AOwner);
    if (!MuestraModal(AOwner)) {
      sel->Show();
      AOwner->SetEnabled(false);
    }
  }
  return sel;
}

QObject* TFormSelTab::GetDataSourceActivo() const { return GridSel->DataSource(); }

bool TFormSelTab::CancelDatasets() {
  TDataSet* dataSet = GridSel->DataSet();
  if (!dataSet || !IsEditState(dataSet->State())) return false;
  dataSet->Cancel();
  return true;
}

bool AbrirOjear(TForm* Form, TField* Campo, bool Filtrar) {
  if (!Form || !Campo) return false;
  TKelOjearField* ojear = nullptr;
  if (auto* texto = qobject_cast<TKelIBStringField*>(Campo)) ojear = texto;
  else if (auto* memo = qobject_cast<TKelMemoField*>(Campo)) ojear = memo;
  else if (auto* entero = qobject_cast<TKelIntegerField*>(Campo)) ojear = entero;
  if (!ojear) return false;
  if (ojear->OnSeleccion) {
    Campo->SetTag(Filtrar ? -1 : 0);
    ojear->OnSeleccion(Campo);
    return true;
  }
  return AbrirSeleccion(Form, Campo, *ojear);
}

TFormSelTab* MostrarLista(TForm* Form) {
  auto* base = qobject_cast<TFormBase*>(Form);
  auto* fuente = base ? qobject_cast<TDataSource*>(base->GetDataSourceEdicion()) : nullptr;
  if (!fuente) return nullptr;
  TFormSelTab* sel = TFormSelTab::CreateSel(Form, fuente);
  sel->GridSel->SetOptions(sel->GridSel->Options() | dgDisableInsert);
  if (auto* lista = qobject_cast<TMenuItem*>(ObjectOf(sel->FindComponent(QStringLiteral("Lista1"))))) lista->SetEnabled(false);
  if (!MuestraModal(Form)) return sel;
  Mostrar(Form, sel);
  return nullptr;
}

namespace {

TField* CampoDeOjear(QObject* Control) {
  auto* campo = qobject_cast<TField*>(Control);
  return campo ? campo : CampoDeControl(Control);
}

}  // namespace

bool CampoTieneOjear(QObject* Control) {
  TField* campo = CampoDeOjear(Control);
  if (!campo) return false;
  if (auto* texto = qobject_cast<TKelIBStringField*>(campo))
    return TieneDatosDeOjear(*texto) ||
           (texto->Size() == 8 && texto->FieldName().startsWith(QLatin1String("COLOR")));
  if (auto* entero = qobject_cast<TKelIntegerField*>(campo)) return TieneDatosDeOjear(*entero);
  return campo->IsBlob() || IsDateTimeType(campo->DataType());
}

int RespuestaTieneOjear(QObject* Control) {
  if (!CampoTieneOjear(Control)) return 0;
  TField* campo = CampoDeOjear(Control);
  if (auto* texto = qobject_cast<TKelIBStringField*>(campo); texto && TieneDatosDeOjear(*texto)) return 2;
  if (auto* entero = qobject_cast<TKelIntegerField*>(campo); entero && TieneDatosDeOjear(*entero)) return 2;
  return 1;
}

bool LocalizarValor(TDataSet& DataSet, const QString& Texto, const QString& Delimitador, const QString& CampoPadre,
                    const QString& CampoClave, const QString& OjearCampo) {
  if (Delimitador.isEmpty() || OjearCampo.isEmpty() || CampoClave.isEmpty())
    return DataSet.Locate(OjearCampo, Texto, 0);
  const QString campos = CampoPadre + QLatin1Char(';') + OjearCampo;
  QVariant clave;
  for (const QString& pieza : Texto.split(Delimitador)) {
    if (!DataSet.Locate(campos, QVariantList{clave, pieza}, 0)) return false;
    clave = DataSet.FieldByName(CampoClave)->AsVariant();
  }
  return true;
}

QString RutaDeFila(TDataSet& DataSet, const QString& Campo, const QString& Delimitador, const QString& CampoPadre,
                   const QString& CampoClave) {
  const TBookmark fila = DataSet.GetBookmark();
  QStringList piezas{DataSet.FieldByName(Campo)->AsString()};
  // A stored cycle of parents ends the path where it repeats.
  QVariantList vistos{DataSet.FieldByName(CampoClave)->AsVariant()};
  for (QVariant padre = DataSet.FieldByName(CampoPadre)->AsVariant();
       !padre.isNull() && !vistos.contains(padre) && DataSet.Locate(CampoClave, padre, 0);
       padre = DataSet.FieldByName(CampoPadre)->AsVariant()) {
    vistos << padre;
    piezas.prepend(DataSet.FieldByName(Campo)->AsString());
  }
  DataSet.GotoBookmark(fila);
  return piezas.join(Delimitador);
}

}  // namespace ov
