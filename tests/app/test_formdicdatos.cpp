// The data-item editor on the demo database: the main form's entry opens it; an item, an
// allowed value and a privilege edited in it are stored under their own keys only, and new
// values and privileges belong to the current item.
#include "apptest.h"
#include "guitestsupport.h"

#include "app/unitformdicdatos.h"
#include "app/unitformprincipal.h"
#include "app/unitprograma.h"
#include "datasets/kelibdataset.h"
#include "framework/keldbedit.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdlgbase.h"
#include "framework/unitdlgfiltro.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/timers.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace ov::test {
namespace {

using ov::testing::KeyTo;
using ov::testing::ModalDriver;
using ov::testing::ProcessPosted;

class FormDicDatosTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    DemoFormsSuite::SetUpTestSuite();
    RegistrarClasesOvanta();
  }
  void SetUp() override {
    form_ = qobject_cast<TFormDicDatos*>(CrearFormHijo(principal_, &TFormDicDatos::staticMetaObject, 0, QString()));
    ASSERT_TRUE(form_);
    ProcessPosted();
  }
  void TearDown() override {
    delete form_.data();
    ProcessPosted();
  }
  // The item's row in the header and its values and privileges below.
  void IrA(const QString& codigo) {
    ASSERT_TRUE(form_->Cab->Locate("CODIGO", codigo, {}));
    form_->AbrirDatasetsNivel(1);
    ASSERT_TRUE(form_->Lin->Active());
    ASSERT_TRUE(form_->LinPriv->Active());
  }

  QPointer<TFormDicDatos> form_;
};

TEST_F(FormDicDatosTest, TheMainFormsEntryOpensTheEditor) {
  auto* principal = Application()->CreateForm<TFormPrincipal>();
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal->FindComponent("DicDatos1")));
  ASSERT_TRUE(entrada);
  entrada->Click();
  ProcessPosted();
  QPointer<TFormDicDatos> abierto = qobject_cast<TFormDicDatos*>(BuscarFormPorClase(&TFormDicDatos::staticMetaObject));
  ASSERT_TRUE(abierto);
  EXPECT_TRUE(abierto->Caption().contains("Diccionario de datos")) << abierto->Caption().toStdString();
  ASSERT_TRUE(abierto->Cab->Active());
  EXPECT_EQ(abierto->Cab->RecordCount(), Consultar("select count(*) from OV_DIC_DATO").at(0).toInt());
  QStringList campos;
  for (TKelDBEdit* edit : abierto->findChildren<TKelDBEdit*>()) campos << edit->DataField();
  campos.sort();
  EXPECT_EQ(campos, QStringList({"CODIGO", "COD_PROC_OJEAR", "COD_PROC_VALIDAR", "CTRL_ESCRITURA", "CTRL_LECTURA",
                                 "GRUPO_ESTAD", "MULTISELECT", "NOMBRE", "TIPO", "VALOR_MAX", "VALOR_MIN"}));
  EXPECT_EQ(abierto->PCLin->Pages(0)->Caption(), "Valores permitidos");
  EXPECT_TRUE(abierto->PCLin->Pages(0)->TabVisible());
  EXPECT_EQ(abierto->PCLin->Pages(1)->Caption(), "Privilegios");
  delete abierto.data();
  delete principal;
  ProcessPosted();
}

TEST_F(FormDicDatosTest, AnEditedItemIsStoredAndShowsItsTypesColumn) {
  IrA("ESTADO_GENERAL");
  const QString tipo = Consultar("select t.CAMPO_DATO from OV_TIPO_DATO t where t.CODIGO = 'TEXTO'").at(0);
  EXPECT_EQ(form_->Cab->FieldByName("CAMPO_DATO")->AsString(), tipo == "<null>" ? QString() : tipo);
  form_->Cab->Edit();
  form_->Cab->FieldByName("NOMBRE")->SetAsString("Estado general del equipo");
  form_->Cab->FieldByName("DESCRIPCION")->SetAsString("Apreciación del técnico");
  form_->Cab->Post();
  form_->IBT()->CommitRetaining();
  EXPECT_EQ(Consultar("select NOMBRE, DESCRIPCION from OV_DIC_DATO where CODIGO = 'ESTADO_GENERAL'"),
            QStringList({"Estado general del equipo|Apreciación del técnico"}));
  Exec({"update OV_DIC_DATO set NOMBRE = 'Estado general', DESCRIPCION = null where CODIGO = 'ESTADO_GENERAL'"});
}

TEST_F(FormDicDatosTest, AnAllowedValueChangesOnlyItsOwnItemsLine) {
  const QString todos = "select COD_DIC_DATO, NRO_LINEA, VALOR from OV_DIC_DATO_VAL_PERM order by 1, 2";
  QStringList esperado = Consultar(todos);
  IrA("ESTADO_GENERAL");
  ASSERT_TRUE(form_->Lin->Locate("NRO_LINEA", 10000, {}));
  form_->Lin->Edit();
  form_->Lin->FieldByName("VALOR")->SetAsString("Bueno del todo");
  form_->Lin->Post();
  form_->IBT()->CommitRetaining();
  esperado.replace(esperado.indexOf("ESTADO_GENERAL|10000|Bueno"), "ESTADO_GENERAL|10000|Bueno del todo");
  EXPECT_EQ(Consultar(todos), esperado);
  Exec({"update OV_DIC_DATO_VAL_PERM set VALOR = 'Bueno' where COD_DIC_DATO = 'ESTADO_GENERAL' and NRO_LINEA = 10000"});
}

TEST_F(FormDicDatosTest, NewValuesAndPrivilegesBelongToTheItem) {
  IrA("ESTADO_GENERAL");
  form_->Lin->Last();
  form_->Lin->Append();
  form_->Lin->FieldByName("VALOR")->SetAsString("Fuera de servicio");
  form_->Lin->FieldByName("PERTENECE_A")->SetAsInteger(30000);
  form_->Lin->Post();

  form_->LinPriv->Append();
  form_->LinPriv->FieldByName("COD_GRUPO_PRIV")->SetAsString("TECNICO");
  form_->LinPriv->FieldByName("LECTURA")->SetAsString("S");
  form_->LinPriv->FieldByName("ESCRITURA")->SetAsString("N");
  form_->LinPriv->Post();
  form_->IBT()->CommitRetaining();

  EXPECT_EQ(Consultar("select NRO_LINEA, VALOR, PERTENECE_A from OV_DIC_DATO_VAL_PERM "
                      "where COD_DIC_DATO = 'ESTADO_GENERAL' and NRO_LINEA > 30000"),
            QStringList({"40000|Fuera de servicio|30000"}));
  const QString privilegios =
      "select COD_DIC_DATO, COD_GRUPO_PRIV, LECTURA, ESCRITURA from OV_DIC_DATO_PRIV order by 1, 2";
  QStringList esperado{"ESTADO_GENERAL|TECNICO|S|N", "REQUIERE_PARADA|SUPERV|S|S", "REQUIERE_PARADA|TECNICO|S|N"};
  EXPECT_EQ(Consultar(privilegios), esperado);

  // The privilege changes by its whole key: the same group of another item stays.
  form_->LinPriv->Edit();
  form_->LinPriv->FieldByName("ESCRITURA")->SetAsString("S");
  form_->LinPriv->Post();
  form_->IBT()->CommitRetaining();
  esperado[0] = "ESTADO_GENERAL|TECNICO|S|S";
  EXPECT_EQ(Consultar(privilegios), esperado);
  Exec({"delete from OV_DIC_DATO_PRIV where COD_DIC_DATO = 'ESTADO_GENERAL'",
        "delete from OV_DIC_DATO_VAL_PERM where COD_DIC_DATO = 'ESTADO_GENERAL' and NRO_LINEA = 40000"});
}

// Right after opening, the focus is on the list, not in the group tree above it: F7 opens the
// filter of the field the user is on.
TEST_F(FormDicDatosTest, F7RightAfterOpeningFiltersTheFieldOfTheList) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  ProcessPosted();
  ASSERT_TRUE(form_->findChild<TKelDBTreeView*>("TVGridFiltroGridLista"));
  QString etiqueta;
  ModalDriver::Instance().NextForm<TDlgFiltro>([&](TDlgFiltro& dlg) {
    etiqueta = dlg.Etiqueta();
    dlg.BtnCancelar->Click();
  });
  KeyTo(form_, Qt::Key_F7);
  ASSERT_TRUE(form_->GridLista->SelectedField());
  EXPECT_EQ(etiqueta, form_->GridLista->SelectedField()->DisplayLabel());
}

// The group tree above the list marks the group whose items the list shows. Taking the filters
// away, by the keys of "Mostrar todo" (in the list, or in the tree on another group) or the filter
// box's button, shows every item and leaves no group marked; a click on the group marked before
// filters by it again.
TEST_F(FormDicDatosTest, ShowAllLeavesNoGroupMarkedAndAClickOnItFiltersAgain) {
  const auto grupos = [this] {
    QStringList vistos;
    for (form_->Cab->First(); !form_->Cab->Eof(); form_->Cab->Next())
      vistos << form_->Cab->FieldByName("GRUPO_ESTAD")->AsString();
    vistos.removeDuplicates();
    vistos.sort();
    return vistos;
  };
  const struct {
    const char* como;
    std::function<void(TKelDBTreeView&, TTimer&)> mostrarTodo;
  } casos[] = {
      {"Shift+Ctrl+F7",
       [this](TKelDBTreeView&, TTimer&) { KeyTo(form_, Qt::Key_F7, Qt::ShiftModifier | Qt::ControlModifier); }},
      {"the filter box's button",
       [this](TKelDBTreeView&, TTimer&) {
         ModalDriver::Instance().NextForm<TDlgFiltro>([](TDlgFiltro& dlg) { dlg.KelBitBtn1->Click(); });
         KeyTo(form_, Qt::Key_F7);
       }},
      {"Shift+Ctrl+F7 in the tree on PREV",
       [this, &grupos](TKelDBTreeView& tree, TTimer& timer) {
         TTreeNode* prev = tree.FindNode("PREV");
         ASSERT_TRUE(prev);
         QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(prev).center());
         ASSERT_TRUE(timer.Enabled());
         timer.FireNow();
         ASSERT_EQ(grupos(), QStringList{"PREV"});
         ASSERT_EQ(QApplication::focusWidget(), &tree);
         KeyTo(form_, Qt::Key_F7, Qt::ShiftModifier | Qt::ControlModifier);
         // Nothing the list shows changes a moment later.
         if (timer.Enabled()) timer.FireNow();
       }},
  };
  const QStringList todos = Consultar("select distinct GRUPO_ESTAD from OV_DIC_DATO order by 1");
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.como);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
    ProcessPosted();
    auto* tree = form_->findChild<TKelDBTreeView*>("TVGridFiltroGridLista");
    ASSERT_TRUE(tree);
    auto* timer = qobject_cast<TTimer*>(tree->DataSource()->DataSet()->TagObject());
    ASSERT_TRUE(timer);
    TTreeNode* corr = tree->FindNode("CORR");
    ASSERT_TRUE(corr);
    // The editor opens on every item, and no group is chosen until the user chooses one.
    EXPECT_FALSE(timer->Enabled());
    EXPECT_EQ(grupos(), todos);
    EXPECT_EQ(tree->Selected(), nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(corr).center());
    ASSERT_TRUE(timer->Enabled());
    timer->FireNow();
    EXPECT_EQ(tree->Selected(), corr);
    EXPECT_EQ(grupos(), QStringList{"CORR"});
    form_->GridLista->SetFocus();

    caso.mostrarTodo(*tree, *timer);
    EXPECT_EQ(grupos(), todos);
    EXPECT_EQ(tree->Selected(), nullptr);
    EXPECT_TRUE(tree->selectedItems().isEmpty());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(corr).center());
    ASSERT_TRUE(timer->Enabled());
    timer->FireNow();
    EXPECT_EQ(tree->Selected(), corr);
    EXPECT_EQ(grupos(), QStringList{"CORR"});
    delete form_.data();
    SetUp();
  }
}

// The list opens on every item and the group tree above it marks none, also once the tree has read
// its groups again (the panel's table read anew): a click on any group then filters by it.
TEST_F(FormDicDatosTest, TheTreeMarksNoGroupWhileTheListShowsEveryItem) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  ProcessPosted();
  auto* tree = form_->findChild<TKelDBTreeView*>("TVGridFiltroGridLista");
  ASSERT_TRUE(tree);
  const int todos = Consultar("select count(*) from OV_DIC_DATO")[0].toInt();
  EXPECT_EQ(tree->Selected(), nullptr);
  tree->DataSource()->DataSet()->Refresh();
  ProcessPosted();
  EXPECT_EQ(form_->Cab->RecordCount(), todos);
  EXPECT_EQ(tree->Selected(), nullptr);
  TTreeNode* corr = tree->FindNode("CORR");
  ASSERT_TRUE(corr);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(corr).center());
  EXPECT_EQ(tree->Selected(), corr);
  form_->GridLista->SetFocus();
  EXPECT_EQ(form_->Cab->RecordCount(),
            Consultar("select count(*) from OV_DIC_DATO where GRUPO_ESTAD = 'CORR'")[0].toInt());
}

// The record view, shown after the list the editor opens on, widens the window for the edits of its
// header's second column, as far as the work area lets it.
TEST_F(FormDicDatosTest, TheRecordViewWidensForEveryHeaderEdit) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  ProcessPosted();
  ASSERT_TRUE(form_->GetDetalleVisible());
  form_->SetDetalleVisible(false);
  ProcessPosted();
  const QRect area = Screen()->WorkAreaRect();
  EXPECT_TRUE(area.contains(form_->frameGeometry()));
  const bool llena = form_->frameGeometry().width() >= area.width() - 10;
  for (TKelDBEdit* edit : form_->PCCab->Pages(0)->findChildren<TKelDBEdit*>())
    EXPECT_TRUE(llena || edit->mapTo(form_, QPoint(edit->width(), 0)).x() <= form_->width())
        << edit->DataField().toStdString();
}

TEST_F(FormDicDatosTest, Screenshot) {
  form_->SetDetalleVisible(false);
  IrA("TIPO_INCIDENCIA");
  form_->SetWidth(900);
  form_->SetHeight(480);
  ov::testing::ShowAndActivate(form_);
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form_, "dicdatos")));
}

}  // namespace
}  // namespace ov::test
