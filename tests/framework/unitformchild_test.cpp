// The child form on the demo database: its frame and menu, the focused field in the status
// bar, the category tree beside a grid of a tree-shaped table, and the "Árbol de categorías"
// setting stored without committing the form's pending edits.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "dbservices/keldbsettings.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/keldbtreeview.h"
#include "framework/unitformcablindet.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/timers.h"

#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>

namespace ov::test {

using namespace ov::testing;

namespace {

class TFormPrincipalChild : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

// An edit that names a field the way the data controls do.
class TEditCampo : public TEdit {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSource* DataSource MEMBER DataSource)
  Q_PROPERTY(QString DataField MEMBER DataField)
 public:
  using TEdit::TEdit;
  TDataSource* DataSource = nullptr;
  QString DataField;
};

// Suite fixture with one main window and menu for the whole suite; each test opens at most one
// child through Abrir, kept in form_ and destroyed in TearDown if it still exists.
class FormChildTest : public PrincipalSuite<TFormPrincipalChild> {
 protected:
  // The order matters: the demo database first, then TFormCabLinDet registered so CrearFormHijo
  // can build it from its meta-object, then the main window and its menu, which must exist before
  // any child is opened because the child copies the main window's group-4 menu.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormCabLinDet>();
    principal_ = Application()->CreateForm<TFormPrincipalChild>();
    MenuPrincipal();
    CrearModulo();
  }
  // If a test already closed the form, the QPointer is null and the delete does nothing; the
  // posted events are then drained so no deferred deletion or message runs during the demo
  // teardown.
  void TearDown() override {
    delete form_.data();
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // The main window's bar: "&Fichas" (group 4, with one entry) between groups 0 and 5.
  static void MenuPrincipal() {
    auto* menu = new TMainMenu(principal_);
    // Each item is owned by principal_, named, captioned and given its merge group before it is
    // added under padre; the item is returned so children can be hung from it.
    const auto entrada = [](TMenuItem* padre, const QString& name, const QString& caption, int group) {
      auto* item = Make<TMenuItem>(principal_, name);
      item->SetCaption(caption);
      item->SetGroupIndex(group);
      padre->Add(item);
      return item;
    };
    entrada(menu->Items(), "Archivo1", "&Archivo", 0);
    TMenuItem* fichas = entrada(menu->Items(), "Fichas1", "&Fichas", 4);
    TMenuItem* clientes = entrada(fichas, "Clientes1", "Clientes", 0);
    // A click counts 1 only when the sender is this very item and 100 otherwise, so a copy that
    // passed itself as sender would raise clics_ by 100 and fail the +1 check.
    clientes->OnClick = [clientes](QObject* sender) { clics_ += sender == clientes ? 1 : 100; };
    entrada(menu->Items(), "Ayuda1", "A&yuda", 5);
    principal_->SetMenu(menu);
  }

  // The parameter string takes ';'-separated NAME=value pairs such as
  // "NOMBRE_TABLA=ALMACEN;TIPO_FORM=REJILLA"; the qobject_cast gives null when the created form is
  // not a TFormCabLinDet, and the result is kept in form_ for TearDown.
  TFormCabLinDet* Abrir(const QString& code) {
    form_ = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, &TFormCabLinDet::staticMetaObject, 0, code));
    return form_;
  }

  // The list of assets shown and active on the centre of the asset Codigo, chosen in the filter
  // panel, with the keys on that asset's name; answers the panel's table of activity centres.
  TDataSet* AbrirActivosEnNombre(const QString& Codigo) {
    // Each step that fails returns nullptr, so the caller only needs one ASSERT_NE.
    if (!Abrir("NOMBRE_TABLA=OV_ACTIVO") || !ProcessPosted() || !ShowAndActivate(form_)) return nullptr;
    TDataSet* centros = form_->findChild<TDBGrid*>("GridFiltroGridLista")->DataSource()->DataSet();
    // The centre is read from the database and then located in the filter grid's own dataset,
    // which moves the classification the list is filtered by.
    const QVariant centro =
        Scalar(QStringLiteral("select COD_CENTRO_ACTIVIDAD from OV_ACTIVO where CODIGO = '%1'").arg(Codigo));
    if (!centros->Locate("CODIGO", centro, {})) return nullptr;
    // The filter dataset carries its pending-apply timer in TagObject; firing it at once applies
    // the centre to the list instead of waiting for it to elapse.
    if (auto* timer = qobject_cast<TTimer*>(centros->TagObject()); timer && timer->Enabled()) timer->FireNow();
    // The asset is looked for only after the filter applied, since before that the list may show
    // another centre's rows.
    if (!form_->ListaDatasets()[0]->Locate("CODIGO", Codigo, {})) return nullptr;
    TDBGrid* lista = form_->GridLista;
    // Selects the NOMBRE column, so keys later typed into the list edit the asset's name; if
    // several columns matched, the last one would win.
    for (int i = 0; i < lista->Columns().Count(); ++i)
      if (lista->Columns()[i]->FieldName() == "NOMBRE") lista->SetSelectedIndex(i);
    lista->SetFocus();
    return centros;
  }
  // Walks from First until Eof, so the dataset is left at its end; an empty dataset gives an empty
  // list.
  static QStringList Codigos(TDataSet* DataSet) {
    QStringList codigos;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) codigos << DataSet->FieldByName("CODIGO")->AsString();
    return codigos;
  }

  // The clicks the main window's entry has had since the suite began.
  static inline int clics_ = 0;
  // A QPointer so it turns null when Close destroys the form, which the layout tests check with
  // isNull.
  QPointer<TFormCabLinDet> form_;
};

// Renders a tree level as its node texts joined by commas, each node with children followed by its
// subtree in parentheses; a null padre means the view's top level, giving for instance "MANT -
// Mantenimiento(CORR - Correctivo,PREV - Preventivo),SEG - Seguridad".
QString Arbol(TTreeNode* padre, TKelDBTreeView* view) {
  QStringList partes;
  const int count = padre ? padre->Count() : view->Items().TopLevelCount();
  for (int i = 0; i < count; ++i) {
    TTreeNode* n = padre ? padre->Items(i) : view->Items().TopLevel(i);
    partes << n->Text() + (n->HasChildren() ? "(" + Arbol(n, view) + ")" : QString());
  }
  return partes.join(u',');
}

}  // namespace

TEST_F(FormChildTest, FrameAndMenu) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  EXPECT_EQ(form_->BtnAceptar->Caption(), "Acep&tar");
  EXPECT_EQ(form_->BtnCancelar->Caption(), "Cance&lar");
  EXPECT_EQ(form_->StatusBar->PanelCount(), 3);
  EXPECT_FALSE(form_->Registro1->Visible()) << "no entry of \"&Registro\" has a handler";
  EXPECT_FALSE(form_->Opciones1->Visible());
  EXPECT_EQ(form_->Arboldecategorias1->Caption(), QStringLiteral("Árbol de categorías"));
  EXPECT_EQ(ShortCutToText(form_->Nuevohijo1->ShortCut()), "Shift+F3");
}

// The child's bar must carry the main window's group 4 but not group 5.
TEST_F(FormChildTest, TheChildCarriesTheMainWindowsSharedMenus) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  QStringList barra;
  TMenuItem* items = form_->ChildMenu->Items();
  for (int i = 0; i < items->Count(); ++i) barra << items->Items(i)->Caption();
  const int fichas = int(barra.indexOf("&Fichas"));
  ASSERT_GE(fichas, 0) << barra.join(',').toStdString();
  EXPECT_FALSE(barra.contains("A&yuda")) << "only group 4 is copied";
  for (int i = 0; i < items->Count(); ++i)
    EXPECT_EQ(i > fichas, items->Items(i)->GroupIndex() > 4) << barra.join(',').toStdString();
  TMenuItem* copia = items->Items(fichas);
  ASSERT_EQ(copia->Count(), 1);
  EXPECT_EQ(copia->Items(0)->Caption(), "Clientes");
  // Counted as a difference, since clics_ is shared by the whole suite.
  const int antes = clics_;
  copia->Items(0)->Click();
  EXPECT_EQ(clics_, antes + 1) << "the copy runs the main window's handler for the main window's entry";
}

TEST_F(FormChildTest, AGenericFormOverATableIsTitledByItsRecordAsItOpens) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  // The caption joins the table's title with the code of the record the form opened on.
  EXPECT_TRUE(form_->Caption().contains("Almacenes - ALM01")) << form_->Caption().toStdString();
}

TEST_F(FormChildTest, TheStatusBarShowsTheFocusedFieldCutAt80Characters) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=TERCERO"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  form_->SetDetalleVisible(false);
  TDataSet* ds = form_->ListaDatasets()[0];
  // The edit sits in the header panel and names its field through the two properties the way data
  // controls do, so the status bar can find the field of the focused control.
  auto* edit = new TEditCampo(form_, form_->PanelCab);
  edit->DataSource = form_->ListaDataSources()[0];
  edit->DataField = "RAZON_SOCIAL";
  edit->SetVisible(true);
  ShowAndActivate(form_);
  edit->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  const QString etiqueta = ds->FieldByName("RAZON_SOCIAL")->DisplayLabel();
  // PonerTitulo is called after each focus change so panel 0 shows the field the focus now sits
  // on.
  form_->PonerTitulo();
  EXPECT_EQ(form_->StatusBar->Panels(0).Text(), etiqueta + ": " + ds->FieldByName("RAZON_SOCIAL")->AsString());
  ds->Edit();
  ds->FieldByName("RAZON_SOCIAL")->SetAsString(QString(100, u'x'));
  edit->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  form_->PonerTitulo();
  // The label, ": " and 100 x's exceed 80 characters, so only the first 80 are kept and "[...]" is
  // appended.
  EXPECT_EQ(form_->StatusBar->Panels(0).Text(), (etiqueta + ": " + QString(100, u'x')).left(80) + "[...]");
  ds->FieldByName("RAZON_SOCIAL")->Clear();
  edit->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  form_->PonerTitulo();
  EXPECT_EQ(form_->StatusBar->Panels(0).Text(), etiqueta + ": <nulo>");
  // Cancel discards the edit so the record's RAZON_SOCIAL is left unchanged.
  ds->Cancel();
}

// The status bar says while a filter the user set on the form's rows is on; a classification's
// value chosen for him, the record the program opened the form on, and a refused filter while
// its box is up are not his filter.
TEST_F(FormChildTest, TheStatusBarSaysWhileAFilterOfTheUserIsOn) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  TKelDataSource* fuente = form_->ListaDataSources()[0];
  QStringList enLaCaja;
  // The message hook is swapped for one that records panel 1 while a box is up and answers mrOk;
  // the scope guard puts the old hook back even when an assertion returns early.
  const auto anterior = AppHooks().MessageDlg;
  AppHooks().MessageDlg = [&](const QString&, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    form_->PonerTitulo();
    enLaCaja << form_->StatusBar->Panels(1).Text();
    return mrOk;
  };
  const auto restaurar = qScopeGuard([&] { AppHooks().MessageDlg = anterior; });
  struct Step {
    const char* what;
    std::function<void()> action;
    QString text;
  };
  // The steps run in order on one data source, so the classification and program filters stay on
  // while the user's filter is added, and only BorrarFiltros removes them all; "Filtro activo" is
  // expected for the user's filter alone.
  const Step steps[] = {
      {"no filter", [] {}, ""},
      {"a classification's value", [&] { fuente->AddFiltroValor("CODIGO", "ALM01"); }, ""},
      {"the program's filter", [&] { fuente->AddFiltroDelPrograma("NOMBRE", "=Central"); }, ""},
      {"the user's filter", [&] { fuente->AddFiltro("NOMBRE", "A"); }, "Filtro activo"},
      {"every filter removed", [&] { fuente->BorrarFiltros(); }, ""},
      {"a refused filter", [&] { fuente->AddFiltro("NOMBRE", "=<>=A"); }, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.action();
    form_->PonerTitulo();
    EXPECT_EQ(form_->StatusBar->Panels(1).Text(), step.text);
  }
  // Exactly one box was shown over all the steps, the one for the refused filter, and panel 1 was
  // empty while it was up.
  EXPECT_EQ(enLaCaja, QStringList{""}) << "the box of the refused filter";
}

TEST_F(FormChildTest, ATreeShapedTableGetsItsCategoryTreeBesideTheGrid) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=OV_GRUPO_ESTAD_DIC_DATO;TIPO_FORM=REJILLA"), nullptr);
  auto* tree = form_->findChild<TKelDBTreeView*>();
  ASSERT_NE(tree, nullptr);
  // The tree is named after the grid it belongs to, with "TV" before "KelDBGrid0".
  EXPECT_EQ(tree->Name(), "TVKelDBGrid0");
  EXPECT_EQ(tree->KeyFieldName(), "CODIGO");
  EXPECT_EQ(tree->RefFieldName(), "COD_PADRE");
  EXPECT_EQ(tree->LabelFieldName(), "NOMBRE");
  // "[COD_PADRE]\NOMBRE": the tree takes the grid's place and joins code and name.
  EXPECT_EQ(Arbol(nullptr, tree), "MANT - Mantenimiento(CORR - Correctivo,PREV - Preventivo),SEG - Seguridad");
  auto* grid = form_->findChild<TDBGrid*>("KelDBGrid0");
  ASSERT_NE(grid, nullptr);
  EXPECT_FALSE(grid->Visible());
  // Selecting a node moves the form's dataset to that node's record.
  tree->SetSelected(tree->FindNode("PREV"));
  EXPECT_EQ(form_->ListaDatasets()[0]->FieldByName("CODIGO")->AsString(), "PREV");
  // Entering the tree offers "Insertar hijo".
  form_->Nuevohijo1->SetVisible(false);
  tree->OnEnter(tree);
  EXPECT_TRUE(form_->Nuevohijo1->Visible());
}

TEST_F(FormChildTest, InsertChildOnTheCategoryTreeMakesARecordUnderTheSelectedNode) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=OV_GRUPO_ESTAD_DIC_DATO;TIPO_FORM=REJILLA"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  form_->SetDetalleVisible(false);
  auto* tree = form_->findChild<TKelDBTreeView*>();
  ASSERT_NE(tree, nullptr);
  ShowAndActivate(form_);
  tree->SetFocus();
  tree->SetSelected(tree->FindNode("PREV"));
  ASSERT_TRUE(ProcessPosted());
  // The insert runs through dm_'s action, as a menu or key would, with the tree focused and PREV
  // selected.
  EXPECT_TRUE(dm_->EjecutarAccion(dm_->Accion("DBInsertarHijo")));
  TTreeNode* nuevo = tree->Selected();
  ASSERT_NE(nuevo, nullptr);
  // The new node starts with the text "Cambiar" until its editing ends.
  EXPECT_EQ(nuevo->Text(), "Cambiar");
  EXPECT_EQ(nuevo->Parent(), tree->FindNode("PREV"));
  // Ending the edit with "REV - Revisión anual" gives the record code REV and name "Revisión
  // anual" under PREV, as the query below checks.
  tree->EditingEnd(nuevo, "REV - Revisión anual", false);
  // Committed so the separate read done by Scalar can see the new record.
  form_->IBT()->CommitRetaining();
  EXPECT_EQ(Scalar("select COD_PADRE || ':' || NOMBRE from OV_GRUPO_ESTAD_DIC_DATO where CODIGO = 'REV'").toString(),
            QStringLiteral("PREV:Revisión anual"));
  EXPECT_EQ(tree->Selected()->Text(), QStringLiteral("REV - Revisión anual"));
  // The tree-shaped table's test reads the demo's groups.
  Exec({"delete from OV_GRUPO_ESTAD_DIC_DATO where CODIGO = 'REV'"});
}

TEST_F(FormChildTest, TheCategoryTreeSettingDoesNotCommitTheFormsEdits) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  const QString telefono = Scalar("select TELEFONO from EMPRESA").toString();
  // The update runs in the form's own transaction and stays uncommitted, giving the form a pending
  // edit.
  TIBSQL sql;
  sql.SetDatabase(form_->IBT()->DefaultDatabase());
  sql.SetTransaction(form_->IBT());
  sql.SQL()->SetText("update EMPRESA set TELEFONO = '999'");
  sql.ExecQuery();
  const bool antes = form_->Arboldecategorias1->Checked();
  form_->Arboldecategorias1->Click();
  EXPECT_NE(form_->Arboldecategorias1->Checked(), antes);
  // Scalar still reads the old phone, so toggling the setting did not commit the form's
  // transaction.
  EXPECT_EQ(Scalar("select TELEFONO from EMPRESA").toString(), telefono) << "the pending edit stays pending";
  // The rollback discards the pending update, and the setting is then read through a transaction
  // of its own.
  form_->IBT()->Rollback();
  TIBTransaction lectura(nullptr);
  lectura.SetDefaultDatabase(form_->IBT()->DefaultDatabase());
  QVariant valor;
  ASSERT_TRUE(RegGetValue(1, form_->ClaveRegistro(), "MostrarArbolCategorias", valor, &lectura));
  // The stored value is "S" when the item is now checked and "N" when it is not.
  EXPECT_EQ(valor.toString(), antes ? "N" : "S");
  EXPECT_EQ(form_->ClaveRegistro(), dm_->CodAplicacion + "\\Formularios\\" + form_->Name());
  // Removed so later tests start from the default choice.
  RegDeleteValue(1, form_->ClaveRegistro(), "MostrarArbolCategorias", &lectura);
}

// The choice is kept per connection: the next open of the form on it shows the last one made.
TEST_F(FormChildTest, TheNextOpenOfAFormShowsTheCategoryTreeChoiceJustMade) {
  QString clave;
  // The first open shows the default, checked; each click flips the choice, so the opens show
  // true, then false, then true again.
  for (const bool marcado : {true, false, true}) {
    ASSERT_NE(Abrir("NOMBRE_TABLA=OV_ACTIVO"), nullptr);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(form_->Arboldecategorias1->Checked(), marcado);
    form_->Arboldecategorias1->Click();
    // The key is taken while the form exists, for deleting the value after the loop.
    clave = form_->ClaveRegistro();
    // The form is destroyed so the next open has to read the choice back.
    delete form_.data();
  }
  TIBTransaction lectura(nullptr);
  lectura.SetDefaultDatabase(dm_->GetConexionActual()->IBDBProd());
  RegDeleteValue(1, clave, "MostrarArbolCategorias", &lectura);
}

TEST_F(FormChildTest, TheFilterPanelSelectsExactlyTheRowsOfTheChosenClassification) {
  // Centre codes that contain a comma, a range-like ".." or other signs must each select only the
  // assets with that exact code: "A,B" gives T1 alone, not T2 or T3.
  Exec({"insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('A,B', 'Con coma')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('A', 'Solo A')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('B', 'Solo B')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('X..Y', 'Rango')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('@V|?', 'Variable')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('X', 'Solo X')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T1', 'Uno', 'A,B')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T2', 'Dos', 'A')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T3', 'Tres', 'B')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T4', 'Cuatro', 'X..Y')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T5', 'Cinco', '@V|?')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('T6', 'Seis', 'X')"});
  ASSERT_NE(Abrir("NOMBRE_TABLA=OV_ACTIVO"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_->GetDetalleVisible());
  EXPECT_TRUE(form_->Opciones1->Visible());
  EXPECT_TRUE(form_->Arboldecategorias1->Checked());
  auto* panel = form_->findChild<TPanel*>("PanelFiltroGridLista");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->Visible());
  auto* grid = form_->findChild<TDBGrid*>("GridFiltroGridLista");
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(InheritsFrom(grid, QStringLiteral("TKelDBGrid")));
  TDataSet* centros = grid->DataSource()->DataSet();
  // The classification table is only chosen from: typing or Ins change nothing.
  EXPECT_TRUE(grid->ReadOnly());
  EXPECT_FALSE(grid->CanEditData());
  ASSERT_TRUE(ShowAndActivate(form_));
  grid->SetFocus();
  // Nor does the first letter of another row shown move the grid's cell to that row while the
  // table stays on its own row.
  const QModelIndex celda = grid->currentIndex();
  const QString centro = centros->FieldByName("CODIGO")->AsString();
  const QString otra =
      grid->model()->index((celda.row() + 1) % grid->model()->rowCount(), celda.column()).data().toString();
  ASSERT_NE(otra.left(1), centro.left(1));
  KeysTo(grid, otra.left(1));
  EXPECT_EQ(grid->currentIndex(), celda);
  EXPECT_EQ(centros->FieldByName("CODIGO")->AsString(), centro);
  // A letter that starts no code and the Insert key must both leave the classification dataset
  // browsing.
  KeysTo(grid, "Z");
  KeyTo(grid, Qt::Key_Insert);
  EXPECT_EQ(centros->State(), dsBrowse);
  // The timer the filter dataset keeps in TagObject is what applies a moved classification to the
  // list.
  auto* timer = qobject_cast<TTimer*>(centros->TagObject());
  ASSERT_NE(timer, nullptr);
  TDataSet* activos = form_->ListaDatasets()[0];
  const struct {
    const char* centro;
    QStringList activos;
  } casos[] = {{"A,B", {"T1"}}, {"A", {"T2"}}, {"X..Y", {"T4"}}, {"@V|?", {"T5"}}};
  for (const auto& c : casos) {
    // Each Locate must start the timer, and firing it applies the centre before the list's codes
    // are read.
    ASSERT_TRUE(centros->Locate("CODIGO", QString::fromUtf8(c.centro), {})) << c.centro;
    EXPECT_TRUE(timer->Enabled()) << "each move restarts the timer";
    timer->FireNow();
    QStringList vistos;
    for (activos->First(); !activos->Eof(); activos->Next()) vistos << activos->FieldByName("CODIGO")->AsString();
    EXPECT_EQ(vistos, c.activos) << c.centro;
  }
}

// Leaving the panel right after a classification was chosen in it applies it at once: what is typed
// then in the list goes to that classification's rows, not to those shown 300 ms more.
TEST_F(FormChildTest, LeavingThePanelAppliesTheClassificationJustChosen) {
  Exec({"insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('KA', 'Teclas A')",
        "insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE) values ('KB', 'Teclas B')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('K1', 'Uno', 'KA')",
        "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('K2', 'Dos', 'KB')"});
  // Opens the assets on K2's centre KB, with K2 current and the NOMBRE column selected.
  TDataSet* centros = AbrirActivosEnNombre("K2");
  ASSERT_NE(centros, nullptr);
  auto* timer = qobject_cast<TTimer*>(centros->TagObject());
  auto* panel = form_->findChild<TDBGrid*>("GridFiltroGridLista");
  panel->SetFocus();
  // Choosing KA only starts the timer; moving the focus to the list must stop it by applying KA at
  // once.
  ASSERT_TRUE(centros->Locate("CODIGO", "KA", {}));
  ASSERT_TRUE(timer->Enabled());
  form_->GridLista->SetFocus();
  EXPECT_FALSE(timer->Enabled());
  // With KA applied the current row is K1, so the typed name and Return go to K1 while K2 keeps
  // "Dos".
  KeysTo(form_, "Nuevo");
  KeyTo(form_, Qt::Key_Return);
  EXPECT_EQ(Codigos(form_->ListaDatasets()[0]), QStringList{"K1"});
  EXPECT_EQ(Scalar("select list(CODIGO || '=' || NOMBRE) from OV_ACTIVO where CODIGO in ('K1', 'K2')").toString(),
            "K1=Nuevo,K2=Dos");
}

namespace {

// The splitter that resizes a control: the one beside it among its siblings.
TSplitter* SplitterDe(ControlCore* control) {
  // Only the visible splitters that are direct children of the control's parent are looked at; the
  // first whose Neighbour is the control wins, and nullptr is returned when none is.
  for (auto* splitter : control->Widget()->parentWidget()->findChildren<TSplitter*>(Qt::FindDirectChildrenOnly))
    if (splitter->Visible() && splitter->Neighbour() == control) return splitter;
  return nullptr;
}

}  // namespace

TEST_F(FormChildTest, TheLayoutKeepsTheCategoryTreesWidth) {
  // A tree beside its grid (not in its place).
  // Changed on another connection: this one reads the dictionary anew, as after a restart.
  Exec({"update Z_DIC_TABLAS set TREE_VIEW = 'COD_PADRE\\NOMBRE' where NOMBRE = 'OV_GRUPO_ESTAD_DIC_DATO'"});
  // Empties the production database's cache so the form reads the changed dictionary entry anew;
  // the guard below restores the bracketed form and empties the cache again, even on an early
  // return.
  const auto releer = [] { dm_->GetConexionActual()->IBDBProd()->Cache().Vaciar(); };
  releer();
  auto restaurar = qScopeGuard([releer] {
    Exec({"update Z_DIC_TABLAS set TREE_VIEW = '[COD_PADRE]\\NOMBRE' where NOMBRE = 'OV_GRUPO_ESTAD_DIC_DATO'"});
    releer();
  });
  // The layout file the forms read on opening and write on closing; Valor reads a stored value by
  // section and key.
  FicheroDisposicion disposicion;
  auto abrir = [this]() -> TKelDBTreeView* {
    if (!Abrir("NOMBRE_TABLA=OV_GRUPO_ESTAD_DIC_DATO;TIPO_FORM=REJILLA") || !ProcessPosted()) return nullptr;
    form_->SetDetalleVisible(false);
    ShowAndActivate(form_);
    return form_->findChild<TKelDBTreeView*>();
  };
  TKelDBTreeView* tree = abrir();
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(form_->findChild<TDBGrid*>("KelDBGrid0")->Visible());
  TSplitter* splitter = SplitterDe(tree);
  ASSERT_NE(splitter, nullptr);
  // Dragging the splitter 60 pixels to the right must widen the tree by exactly those 60 pixels.
  const int ancho = tree->Width() + 60;
  Drag(splitter, QPoint(2, 2), QPoint(62, 2));
  EXPECT_EQ(tree->Width(), ancho);
  form_->Close();
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_.isNull());
  // The width is stored on closing under the section "FormCabLinDet" plus the table name, with the
  // key made of the control's name and ".Width".
  EXPECT_EQ(disposicion.Valor("FormCabLinDetOV_GRUPO_ESTAD_DIC_DATO", "TVKelDBGrid0.Width"), QString::number(ancho));

  tree = abrir();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Width(), ancho);
  // A stored width of 0 gives a tree 10 wide.
  tree->SetWidth(0);
  form_->Close();
  ASSERT_TRUE(ProcessPosted());
  tree = abrir();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->Width(), 10);
}

TEST_F(FormChildTest, TheLayoutKeepsTheFilterPanelsHeightAndADamagedFileGivesTheDefaults) {
  struct Abierto {
    TPanel* panel = nullptr;
    TSplitter* splitter = nullptr;
  };
  auto abrir = [this]() -> Abierto {
    if (!Abrir("NOMBRE_TABLA=OV_ACTIVO") || !ProcessPosted()) return {};
    ShowAndActivate(form_);
    auto* panel = form_->findChild<TPanel*>("PanelFiltroGridLista");
    return {panel, panel ? SplitterDe(panel) : nullptr};
  };
  auto cerrar = [this] {
    form_->Close();
    return ProcessPosted() && form_.isNull();
  };
  // inicial keeps the default height for the check after the damaged file; alto is the height set
  // by dragging.
  int inicial = 0, alto = 0;
  {
    // The first layout file lives only in this block, so it is gone before the damaged one is
    // made.
    FicheroDisposicion disposicion;
    Abierto abierto = abrir();
    ASSERT_NE(abierto.panel, nullptr);
    ASSERT_NE(abierto.splitter, nullptr);
    EXPECT_EQ(abierto.splitter->Name(), "SplitterFiltroGridLista");
    inicial = abierto.panel->Height();
    // With no stored height the filter grid shows its titles and a row in this small room,
    // and leaves the other half to the grid it filters.
    auto* grid = form_->findChild<TDBGrid*>("GridFiltroGridLista");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->rowViewportPosition(0), 0);
    EXPECT_GE(grid->viewport()->height(), 2 * grid->DefaultRowHeight());
    EXPECT_LE(inicial, abierto.panel->parentWidget()->height() / 2);
    // Dragging the splitter from y 22 up to y 2 shrinks the panel by 20 pixels.
    alto = inicial - 20;
    Drag(abierto.splitter, QPoint(2, 22), QPoint(2, 2));
    EXPECT_EQ(abierto.panel->Height(), alto);
    ASSERT_TRUE(cerrar());
    EXPECT_EQ(disposicion.Valor("FormCabLinDetOV_ACTIVO", "PanelFiltroGridLista.Height"), QString::number(alto));
    abierto = abrir();
    ASSERT_NE(abierto.panel, nullptr);
    EXPECT_EQ(abierto.panel->Height(), alto);
    ASSERT_TRUE(cerrar());
  }
  // A file that is no XML reads as defaults, and the next close writes a sound one.
  FicheroDisposicion danado("<CONFIG><FormCabLinDetOV_ACTIVO PanelFiltroGridLista.Height=\"");
  Abierto abierto = abrir();
  ASSERT_NE(abierto.panel, nullptr);
  // The damaged file gives the default height, and closing must write the real height back into a
  // file that reads again.
  EXPECT_EQ(abierto.panel->Height(), inicial);
  ASSERT_TRUE(cerrar());
  EXPECT_EQ(danado.Valor("FormCabLinDetOV_ACTIVO", "PanelFiltroGridLista.Height"), QString::number(inicial));
}

}  // namespace ov::test

#include "unitformchild_test.moc"
