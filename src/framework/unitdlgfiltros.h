// All the filters of a data source in one list of field and filter, to review and edit.
#pragma once

#include "framework/unitdlgbase.h"

namespace ov {

class TDataSource;
class TLabel;
class TStringGrid;

class TDlgFiltros : public TDlgBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgBase::TDlgBase;
  // Column 0 the field's label (a pick list of the labels), column 1 its filter; row 0 titles.
  TStringGrid* Lista = nullptr;
  // Below the list when some filters do not fit in it or are not on a field.
  TLabel* LblOcultos = nullptr;

  // Emptying a field clears the filter of its row.
  void ListaSetEditText(QObject* Sender, int ACol, int ARow, const QString& Value);

 protected:
  void CreateComponents() override;
};

// Shows the filters of a data source (of the framework's kind); with OK the filters shown are
// replaced by those of the list, case respected. Filters the list cannot show (past its rows, or
// on a name that is not a field) are counted below it and kept.
void EditarFiltros(TDataSource* DataSource);

}  // namespace ov
