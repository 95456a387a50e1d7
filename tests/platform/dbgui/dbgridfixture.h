// A shown form with a data grid over a small memory table: CODIGO, NOMBRE (shown as "Razón
// social"), NOTA (hidden) and IMPORTE, ten records.
#pragma once

#include "guitestsupport.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/memdataset.h"

#include <memory>

namespace ov::testing {

// The colour the tests paint marked rows with.
constexpr TColor kLightRed = 0xCCCCFF;

struct GridFixture {
  explicit GridFixture(TDBGridOptions options = DefaultDBGridOptions) : form(CreateDesigned<TForm>(nullptr)) {
    table.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
    table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
    table.FieldDefs().Add(QStringLiteral("NOTA"), ftString, 10);
    table.FieldDefs().Add(QStringLiteral("IMPORTE"), ftFloat);
    table.Open();
    const QStringList names = {"Peña",  "Ibáñez", "Muñoz", "Güell",  "Castaño",
                               "Núñez", "Ortiz",  "Pérez", "Quirós", "Ruiz"};
    for (int i = 0; i < names.size(); ++i) table.AppendRecord({i + 1, names[i], "x", (i + 1) * 1.5});
    table.FieldByName("NOMBRE")->SetDisplayLabel(QStringLiteral("Razón social"));
    table.FieldByName("NOTA")->SetVisible(false);
    table.First();
    source.SetDataSet(&table);
    form->SetBounds(0, 0, 420, 200);
    grid = new TDBGrid(form.get(), form.get());
    grid->SetBounds(10, 10, 400, 150);
    grid->SetOptions(options);
    grid->SetDataSource(&source);
    edit = new TEdit(form.get(), form.get());
    edit->SetBounds(10, 170, 100, 22);
  }
  // Shows the form with the focus in the grid.
  bool Show() {
    if (!ShowAndActivate(form.get())) return false;
    grid->setFocus();
    return true;
  }
  QStringList Row(int row) const {
    QStringList texts;
    for (int col = 1; col < grid->ColCount(); ++col) texts << grid->model()->index(row, col).data().toString();
    return texts;
  }
  QString Nombre() const { return table.FieldByName("NOMBRE")->AsString(); }
  int Codigo() const { return table.FieldByName("CODIGO")->AsInteger(); }

  TMemoryData table;
  TDataSource source;
  std::unique_ptr<TForm> form;
  TDBGrid* grid;
  TEdit* edit;
};

}  // namespace ov::testing
