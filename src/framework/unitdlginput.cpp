#include "framework/unitdlginput.h"

#include "datasets/kelmemorytable.h"
#include "platform/datasource.h"
#include "platform/gui/extctrls.h"

namespace ov {

void TDlgInput::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgInput");
  SetCaption(QStringLiteral("Introducir datos"));
  SetWidth(459);
  Ocultar(PanelTop);
  Ocultar(PanelLeft);
  Ocultar(PanelRight);

  MemoMsg = new TMemo(this, PanelCenter);
  MemoMsg->SetName("MemoMsg");
  MemoMsg->SetAlign(alBottom);
  MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  MTCab = new TKelMemoryTable(this);
  MTCab->SetName("MTCab");
  MTCab->SetIBTransaction(IBT());
  DSCab = new TDataSource(this);
  DSCab->SetName("DSCab");
  DSCab->SetDataSet(MTCab);
  OnAbrirDatasets = [this](QObject* sender, bool& continuar) { FormAbrirDatasets(sender, continuar); };
}

void TDlgInput::FormAbrirDatasets(QObject*, bool&) {
  if (MTCab->FieldDefs().Count() > 0 || MTCab->FieldCount() > 0) MTCab->Open();
}

}  // namespace ov
