#include "app/unitformopciones.h"

#include "datasets/keldatasource.h"
#include "datasets/kelmemorytable.h"
#include "framework/keldbedit.h"
#include "framework/unitdmprincipal.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"

namespace ov {

namespace {

const QString kFicheroConfig = QStringLiteral("FICHERO_CONFIG");

}  // namespace

TFormOpciones::TFormOpciones(ComponentCore* owner) : TFormCabLinDet(owner) {}

void TFormOpciones::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormOpciones"));
  SetCaption(QStringLiteral("Opciones"));
  OnAbrirDataset = [this](TDataSet* dataSet, bool& continuar) { FormAbrirDataset(dataSet, continuar); };
  // One row and nothing to choose: Escape closes the form instead of listing it.
  SetListaPermitida(false);

  MTCab = Make<TKelMemoryTable>(this, QStringLiteral("MTCab"));
  MTCab->SetIBTransaction(IBT());
  MTCab->SetLevel(0);
  MTCab->FieldDefs().Add(kFicheroConfig, ftString, 128);
  DSCab->SetDataSet(MTCab);
  // Its one row is the file in use: nothing is added to it or taken from it.
  MTCab->BeforeInsert = [](TDataSet* dataSet) {
    if (!dataSet->IsEmpty()) Abort();
  };
  MTCab->BeforeDelete = [](TDataSet*) { Abort(); };
  for (const char* entrada : {"Nuevo1", "Nuevohijo1", "Borrar2"}) {
    if (auto* item = qobject_cast<TMenuItem*>(ObjectOf(FindComponent(QLatin1String(entrada))))) {
      item->setProperty("ovAccion", QVariant());  // not bound to the shared action, which would show it
      item->SetVisible(false);
    }
  }

  auto* pagina = qobject_cast<QWidget*>(ObjectOf(FindComponent(QStringLiteral("TSCabGeneral"))));
  KelDBEdit1 = Make<TKelDBEdit>(this, pagina, QStringLiteral("KelDBEdit1"));
  KelDBEdit1->SetBounds(130, 8, 240, 21);
  KelDBEdit1->SetReadOnly(true);
  KelDBEdit1->SetDataSource(DSCab);
  KelDBEdit1->SetDataField(kFicheroConfig);
  KelLabel1 = Make<TKelLabel>(this, pagina, QStringLiteral("KelLabel1"));
}

void TFormOpciones::FormAbrirDataset(TDataSet* DataSet, bool& ContinuarAbrir) {
  if (DataSet != MTCab) return;
  MTCab->Open();
  TField* campo = MTCab->FieldByName(kFicheroConfig);
  campo->SetDisplayLabel(QStringLiteral("Fichero de config."));
  campo->SetDisplayWidth(128);
  KelDBEdit1->SetDataField(kFicheroConfig);  // the label shows the field's
  KelLabel1->SetDBEditCaption(QStringLiteral("FieldName"));
  KelLabel1->SetKelDBEdit(KelDBEdit1);
  MTCab->Insert();
  campo->SetAsString(DatoArranque("XMLFileName"));
  MTCab->Post();
  ContinuarAbrir = false;
}

}  // namespace ov
