// The window list: every other form by caption ignoring letter case; a double click accepts,
// Esc cancels.
#include "guitestsupport.h"

#include "datasets/kelmemorytable.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgselventana.h"
#include "platform/gui/forms.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

// Makes three forms captioned "b", "A" and "c", named Ventana1 to Ventana3, and shows only the
// third. Each test builds the dialog, reads its memory table MTCab back through Lista, and runs it
// modally through ModalDriver. A double click on a grid cell must return mrOk, and Escape must
// return mrCancel.
class DlgSelVentanaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int n = 0;
    for (const char* caption : {"b", "A", "c"}) {
      auto& form = forms_.emplace_back(CreateDesigned<TForm>(nullptr));
      form->SetName(QStringLiteral("Ventana%1").arg(++n));
      form->SetCaption(caption);
    }
    forms_[2]->Show();  // hidden ones are listed too
  }
  // Reads one field from every row whose VENTANA_NOMBRE starts with "Ventana", so forms this
  // fixture did not create are skipped. It then moves the table back to its first row.
  QStringList Lista(TDlgSelVentana& dlg, const char* field) {
    QStringList values;
    TKelMemoryTable* table = dlg.MTCab;
    for (table->First(); !table->Eof(); table->Next())
      if (table->FieldByName("VENTANA_NOMBRE")->AsString().startsWith("Ventana"))
        values << table->FieldByName(field)->AsString();
    table->First();
    return values;
  }
  std::vector<std::unique_ptr<TForm>> forms_;
};

TEST_F(DlgSelVentanaTest, ListsTheFormsByTitleAndADoubleClickAccepts) {
  std::unique_ptr<TDlgSelVentana> dlg(CreateDesigned<TDlgSelVentana>(nullptr));
  EXPECT_EQ(Lista(*dlg, "VENTANA_TITULO"), QStringList({"A", "b", "c"}));
  // Names follow title order: "A" belongs to Ventana2, so sorting "b", "A", "c" without regard to
  // case gives Ventana2, Ventana1, Ventana3.
  EXPECT_EQ(Lista(*dlg, "VENTANA_NOMBRE"), QStringList({"Ventana2", "Ventana1", "Ventana3"}));
  EXPECT_EQ(dlg->MTCab->FieldByName("VENTANA_NOMBRE")->Visible(), false);
  // The handler must be armed before ShowModal, which runs it on the open dialog.
  ModalDriver::Instance().NextForm<TDlgSelVentana>([](TDlgSelVentana& d) {
    EXPECT_TRUE(HasSeveralColours(SaveScreenshot(&d, QStringLiteral("seleccionar-ventana"))));
    QTest::mouseDClick(d.KelDBGrid1->viewport(), Qt::LeftButton, {}, d.KelDBGrid1->CellRect(1, 1).center());
  });
  EXPECT_EQ(dlg->ShowModal(), mrOk);
}

TEST_F(DlgSelVentanaTest, EscCancels) {
  std::unique_ptr<TDlgSelVentana> dlg(CreateDesigned<TDlgSelVentana>(nullptr));
  ModalDriver::Instance().NextForm<TDlgSelVentana>([](TDlgSelVentana& d) { KeyTo(&d, Qt::Key_Escape); });
  EXPECT_EQ(dlg->ShowModal(), mrCancel);
}

}  // namespace
}  // namespace ov::test
