// The program's forms that walk datasets with their controls disabled (printing a report, the
// dictionary script), each with a linked detail that raises when the controls are enabled again.
#include "apptest.h"
#include "errorof.h"
#include "guitestsupport.h"
#include "raisinglink.h"

#include "app/unitformconsulta.h"
#include "app/unitformdicinterno.h"
#include "datasets/kelibdataset.h"
#include "framework/kelappmenus.h"
#include "platform/classregistry.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpreview.h"

#include <QPointer>

#include <functional>

namespace ov::test {
namespace {

using ov::testing::ModalDriver;
using ov::testing::ProcessPosted;

class EnlacesQueElevanTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    DemoFormsSuite::SetUpTestSuite();
    RegistrarFormConsulta();
    RegisterFormClass<TFormCabLinDet>();
    RegisterFormClass<TFormDicInterno>();
  }
  void TearDown() override {
    delete form_.data();
    ProcessPosted();
  }

  QPointer<TFormCabLinDet> form_;
};

// The form's data source of a dataset.
TDataSource* FuenteDe(const TFormCabLinDet& form, const TDataSet* dataSet) {
  for (int i = 0; i < form.ComponentCount(); ++i)
    if (auto* fuente = qobject_cast<TDataSource*>(ObjectOf(form.Components(i))); fuente && fuente->DataSet() == dataSet)
      return fuente;
  return nullptr;
}

}  // namespace

// The error reaches the caller once, the walked dataset's controls end enabled and the form's
// suspended datasets follow their header again.
TEST_F(EnlacesQueElevanTest, AWalkWithARaisingLinkRaisesToTheCallerAndRestores) {
  const struct {
    const char* name;
    const QMetaObject* clase;
    const char* codigo;
    std::function<TDataSource*(TFormCabLinDet&)> fuente;
    std::function<void(TFormCabLinDet&)> run;
  } casos[] = {
      {"ImprimirInforme", &TFormConsulta::staticMetaObject, "ID_COMANDO=1",
       [](TFormCabLinDet& form) { return static_cast<TFormConsulta&>(form).DatasetsInforme().front()->DataSource(); },
       // The rows are back in place before the preview, so the link raises before it shows.
       [](TFormCabLinDet& form) { ImprimirInforme(static_cast<TFormConsulta*>(&form), false); }},
      {"ScriptDiccionario", &TFormDicInterno::staticMetaObject, "",
       [](TFormCabLinDet& form) { return FuenteDe(form, form.Lin); },
       [](TFormCabLinDet& form) { static_cast<TFormDicInterno&>(form).ScriptDiccionario(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    form_ = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, c.clase, 0, QString::fromUtf8(c.codigo)));
    ASSERT_TRUE(form_);
    ProcessPosted();
    TDataSource* fuente = c.fuente(*form_);
    ASSERT_TRUE(fuente && fuente->DataSet());
    {
      RaisingLink link(fuente);
      EXPECT_EQ(ErrorOf([&] { c.run(*form_); }), "detail failed");
      EXPECT_EQ(link.raised, 1);
    }
    EXPECT_FALSE(fuente->DataSet()->ControlsDisabled());
    EXPECT_TRUE(form_->ListaSuspendidos().empty());
    EXPECT_TRUE(form_->AutoRefreshDatasets());
    delete form_.data();
    ProcessPosted();
  }
}

}  // namespace ov::test
