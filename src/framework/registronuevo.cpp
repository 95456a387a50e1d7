/*
 * Keeps one noted record: Anotar stores the dataset and its current bookmark, and Preguntar asks
 * only while that record is still the dataset's current one in browse. On Yes it deletes the
 * record and commits retaining when the dataset has an active transaction.
 */
#include "framework/registronuevo.h"

#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "platform/apphooks.h"

namespace ov {

void TRegistroNuevo::Anotar(TDataSet* DataSet) {
  dataSet_ = DataSet;
  bookmark_ = DataSet->GetBookmark();
}

void TRegistroNuevo::Olvidar(const TDataSet* DataSet) {
  if (DataSet == dataSet_) Olvidar();
}

bool TRegistroNuevo::Preguntar(TDataSet* DataSet) {
  if (bookmark_.isEmpty() || !DataSet || DataSet != dataSet_ || DataSet->State() != dsBrowse ||
      DataSet->CompareBookmarks(DataSet->GetBookmark(), bookmark_) != 0)
    return false;
  // Forgotten before the dialog, so each noted record is asked about at most once.
  Olvidar();
  // Deleting is no default: keys typed on into the question keep the row.
  if (MessageDlg(QStringLiteral("La fila nueva ya está guardada. ¿Eliminarla?"), mtConfirmation, mbYesNo, 0, mbNo) !=
      mrYes)
    return true;
  auto* ib = qobject_cast<TIBCustomDataSet*>(DataSet);
  TIBTransaction* transaction = ib ? ib->Transaction() : nullptr;
  DataSet->Delete();
  if (transaction && transaction->Active()) transaction->CommitRetaining();
  return true;
}

}  // namespace ov
