/*
 * Sets up the base of the input dialogs. It uses the centre only, adds a message memo with a
 * scroll bar at the bottom, and makes the memory table MTCab on the form's transaction with DSCab
 * as its data source. FormAbrirDatasets, hooked to OnAbrirDatasets, opens MTCab only once a
 * descendant has given it field definitions or fields.
 */
#include "framework/unitdlginput.h"

#include "datasets/kelmemorytable.h"
#include "platform/datasource.h"
#include "platform/gui/extctrls.h"
#include "platform/make.h"

namespace ov {

void TDlgInput::CreateComponents() {
  TDlgBase::CreateComponents();
  Nombrar("DlgInput");
  SetCaption(QStringLiteral("Introducir datos"));
  SetWidth(459);
  SoloCentro(0);

  MemoMsg = Make<TMemo>(this, PanelCenter, "MemoMsg");
  MemoMsg->SetAlign(alBottom);
  MemoMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  MTCab = Make<TKelMemoryTable>(this, "MTCab");
  MTCab->SetIBTransaction(IBT());
  DSCab = Make<TDataSource>(this, "DSCab");
  DSCab->SetDataSet(MTCab);
  OnAbrirDatasets = [this](QObject* sender, bool& continuar) { FormAbrirDatasets(sender, continuar); };
}

void TDlgInput::FormAbrirDatasets(QObject*, bool&) {
  // A table with neither definitions nor fields stays closed.
  if (MTCab->FieldDefs().Count() > 0 || MTCab->FieldCount() > 0) MTCab->Open();
}

}  // namespace ov
