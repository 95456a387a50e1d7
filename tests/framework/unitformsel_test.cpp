// The lookup of a field (F6) on a connected form of the demo database: the selection form over
// the lookup's table, the chosen row written into the field, Esc and Cancelar leaving it, rows
// that cannot be chosen, a target that cannot be edited, and the field's own selection event.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibtable.h"
#include "framework/errorbd.h"
#include "framework/keldbgrid.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdlgfiltro.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "framework/unitformseltab.h"
#include "framework/unitkelformbase.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/xmlpropstorage.h"

#include <QApplication>
#include <QWindow>

namespace ov::test {

using namespace ov::testing;

namespace {

// A resource with an edit on its state.
class TFormOjear : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  // Reads only the GRUA1 row. Its modify statement is the path by which a value chosen in the
  // lookup reaches the database, keyed on the row's old CODIGO.
  TKelIBDataSet* Query = nullptr;
  TKelDataSource* DS = nullptr;
  TEditDatos* Estado = nullptr;

  // qobject_cast yields null if COD_ESTADO is not a TKelIBStringField, so the tests that set
  // lookup properties through it rely on the query creating that field type.
  TKelIBStringField* CodEstado() const { return qobject_cast<TKelIBStringField*>(Query->FieldByName("COD_ESTADO")); }

 protected:
  // Builds the query, its data source and two data edits bound to that source; the tests drive the
  // lookup from the second edit, Estado.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Query = Make<TKelIBDataSet>(this, "Query");
    Query->SetTransaction(IBT());
    Query->SetSelectSQL({"select CODIGO, NOMBRE, COD_ESTADO from OV_RECURSO where CODIGO = 'GRUA1'"});
    Query->SetModifySQL({"update OV_RECURSO set COD_ESTADO = :COD_ESTADO where CODIGO = :OLD_CODIGO"});
    Query->SetInsertSQL({"insert into OV_RECURSO (CODIGO) values (:CODIGO)"});
    DS = Make<TKelDataSource>(this, "DS");
    DS->SetDataSet(Query);
    auto* codigo = new TEditDatos(this, this);  // before the state in the tab order
    codigo->SetName("EdtCodigo");
    codigo->Fuente = DS;
    codigo->Campo = "CODIGO";
    // Top 30 puts the state's edit below the code's edit rather than on top of it.
    Estado = Make<TEditDatos>(this, this, "EdtEstado");
    Estado->SetTop(30);
    Estado->Fuente = DS;
    Estado->Campo = "COD_ESTADO";
  }
  // Opening the query here gives both edits a current row, which the lookup needs to read and
  // write COD_ESTADO.
  void DoAbrirDatasets() override { Query->Open(); }
};

// Each test starts from a fresh form whose COD_ESTADO has a lookup over OV_RECURSO_ESTADO by
// CODIGO, with the stored state reset to ACT.
class FormSelTest : public FormaConDuenoSuite<TFormOjear> {
 protected:
  void SetUp() override {
    // The reset runs before Crear so the query reads ACT; the tests that cancel or refuse a choice
    // expect ACT to remain.
    Exec({"update OV_RECURSO set COD_ESTADO = 'ACT' where CODIGO = 'GRUA1'"});
    Crear();
    // The field exists only once the form and its query are created, so the lookup is set after
    // Crear.
    form_->CodEstado()->SetOjearTabla("OV_RECURSO_ESTADO");
    form_->CodEstado()->SetOjearCampo("CODIGO");
    // The edit gets the focus so that the F6 sent by Ojear reaches the state's field.
    Mostrar(form_->Estado);
  }
  // The selection form the lookup opened (shown beside the disabled form).
  TFormSelTab* Seleccion() const {
    // Only a TFormSelTab owned by this fixture's form counts, so windows of other forms are
    // ignored; null means the selection has closed, which the tests check after each exit.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sel = qobject_cast<TFormSelTab*>(w); sel && ObjectOf(sel->Owner()) == form_) return sel;
    return nullptr;
  }
  // F6 at the state's edit; the selection it opened.
  TFormSelTab* Ojear() {
    KeyTo(form_, Qt::Key_F6);
    TFormSelTab* sel = Seleccion();
    // EXPECT rather than ASSERT because the helper returns a value; callers ASSERT on the result
    // before using it.
    EXPECT_NE(sel, nullptr);
    if (sel) {
      EXPECT_TRUE(sel->isVisible());
      // While the selection is open, the calling form is disabled.
      EXPECT_FALSE(form_->isEnabled());
      // It belongs to the form it keeps waiting (stays in front of it).
      EXPECT_EQ(sel->windowHandle()->transientParent(), form_->windowHandle());
    }
    return sel;
  }
  // The grid's dataset; tests Locate on it to make a row current before accepting.
  static TDataSet& Filas(TFormSelTab& sel) { return *sel.GridSel->DataSet(); }
  QString EstadoGuardado() const {
    return Scalar("select COD_ESTADO from OV_RECURSO where CODIGO = 'GRUA1'").toString();
  }
};

// The whole round trip: F6 opens on the current value ACT, BAJA is made current, and Aceptar
// closes the window, re-enables the form, writes BAJA and posts it.
TEST_F(FormSelTest, F6OpensTheLookupOnTheValueAndAceptarWritesTheChosenRow) {
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->Campo(), form_->CodEstado());
  EXPECT_EQ(sel->GridSel->CampoRel(), form_->CodEstado());
  // The selection opens with its cursor on the field's current value.
  EXPECT_EQ(Filas(*sel).FieldByName("CODIGO")->AsString(), "ACT");
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "BAJA", 0));
  sel->BtnAceptar->Click();
  // Closing and writing happen through posted events, so they must be processed before anything is
  // checked.
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Seleccion(), nullptr);
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_EQ(form_->CodEstado()->AsString(), "BAJA");
  // dsBrowse shows the write was posted and the query was not left in edit mode.
  EXPECT_EQ(form_->Query->State(), dsBrowse);  // posted by the form
}

// Trace: the text PROV;ACT marks two rows; PROV is unmarked and BAJA marked, so ACT (marked first)
// and then BAJA give ACT;BAJA.
TEST_F(FormSelTest, AMultipleChoiceMarksTheValuesAndWritesTheRowsInSelectionOrder) {
  // A list of codes in a text without a reference: the name.
  auto* nombre = qobject_cast<TKelIBStringField*>(form_->Query->FieldByName("NOMBRE"));
  // Rebinding the edit makes F6 look up NOMBRE instead of the state.
  form_->Estado->Campo = "NOMBRE";
  nombre->SetOjearTabla("OV_RECURSO_ESTADO");
  nombre->SetOjearCampo("CODIGO");
  nombre->SetOjearMultiSelDelim(";");
  // The two codes are stored through edit and post so the selection sees them as the field's
  // value.
  form_->Query->Edit();
  nombre->SetAsString("PROV;ACT");
  form_->Query->Post();
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  TBookmarkList& marcadas = sel->GridSel->SelectedRows();
  // One mark for each code in the delimited text.
  ASSERT_EQ(marcadas.Count(), 2);
  for (const char* codigo : {"PROV", "ACT"}) {
    ASSERT_TRUE(Filas(*sel).Locate("CODIGO", codigo, 0));
    EXPECT_TRUE(marcadas.CurrentRowSelected()) << codigo;
  }
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "PROV", 0));
  marcadas.SetCurrentRowSelected(false);
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "BAJA", 0));
  marcadas.SetCurrentRowSelected(true);
  // Aceptar is called directly with a null sender, without a click.
  sel->Aceptar(nullptr);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(nombre->AsString(), "ACT;BAJA");
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

TEST_F(FormSelTest, EnterOnTheFirstColumnAccepts) {
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "PROV", 0));
  // The window must be shown and active so the key events reach its grid.
  ASSERT_TRUE(ShowAndActivate(sel));
  sel->SetActiveControl(sel->GridSel);
  sel->GridSel->SetSelectedIndex(0);
  KeyTo(sel, Qt::Key_Return);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Seleccion(), nullptr);
  EXPECT_EQ(form_->CodEstado()->AsString(), "PROV");
  // The form takes the focus back where it was, at the state's edit.
  EXPECT_EQ(form_->ActiveControl(), form_->Estado);
  EXPECT_EQ(QApplication::focusWidget(), form_->Estado);
}

// The chooser speaks the dictionary: its title and column titles are the labels of the table or
// procedure it shows; Enter takes the current row as a double click does, on any column where the
// rows cannot be changed, and on the first one where they can (Enter elsewhere moves on).
TEST_F(FormSelTest, TheChooserShowsTheDictionarysLabelsAndEnterTakesTheRow) {
  auto* nombre = qobject_cast<TKelIBStringField*>(form_->Query->FieldByName("NOMBRE"));
  // Two dictionary cases: a procedure queried through its own statement, whose rows cannot be
  // changed, and a plain table with no statement, whose rows can.
  const struct {
    const char* caso;
    TKelIBStringField* campo;
    const char* tabla;
    QStringList sql;
    const char* titulo;
    QStringList columnas;
    const char* elegido;
    bool enterEnLaSegunda;  // Enter on the second column takes the row
  } casos[] = {
      {"procedimiento",
       nombre,
       "OV_OJEAR_REPUESTO",
       {"select CODIGO, DESCRIPCION from OV_OJEAR_REPUESTO(null, null)"},
       "Repuestos",
       {"Código", "Descripción"},
       "FILT-AC",
       true},
      {"tabla",
       form_->CodEstado(),
       "OV_RECURSO_ESTADO",
       {},
       "Estados de recurso",
       {"Código", "Nombre", "Color"},
       "PROV",
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // F6 is sent from the edit, so the edit must point at the case's field.
    form_->Estado->Campo = c.campo->FieldName();
    c.campo->SetOjearTabla(QString::fromLatin1(c.tabla));
    // The empty list in the table case clears the statement, so the lookup reads the table itself.
    c.campo->SetOjearSQL(c.sql);
    c.campo->SetOjearCampo("CODIGO");
    TFormSelTab* sel = Ojear();
    ASSERT_NE(sel, nullptr);
    // Caption format: the connection's short name in brackets, then the dictionary title.
    EXPECT_EQ(sel->Caption(), "[" + form_->GetDM()->NombreCorto() + "] " + QString::fromUtf8(c.titulo));
    QStringList columnas;
    for (int i = 0; i < sel->GridSel->Columns().Count(); ++i) columnas << sel->GridSel->Columns().Items(i)->Title();
    EXPECT_EQ(columnas, c.columnas);
    ASSERT_TRUE(Filas(*sel).Locate("CODIGO", QString::fromLatin1(c.elegido), 0));
    ASSERT_TRUE(ShowAndActivate(sel));
    sel->SetActiveControl(sel->GridSel);
    // Index 1 is the second column; whether Enter there accepts is what tells the two cases apart.
    sel->GridSel->SetSelectedIndex(1);
    KeyTo(sel, Qt::Key_Return);
    ASSERT_TRUE(ProcessPosted());
    // After the first Enter the window is gone exactly when the rows are read-only (the procedure
    // case).
    EXPECT_EQ(Seleccion() == nullptr, c.enterEnLaSegunda);
    // In the table case Enter on the second column only moves on; Enter on the first column then
    // takes the row.
    if (Seleccion()) {
      sel->GridSel->SetSelectedIndex(0);
      KeyTo(sel, Qt::Key_Return);
      ASSERT_TRUE(ProcessPosted());
      EXPECT_EQ(Seleccion(), nullptr);
    }
    EXPECT_EQ(c.campo->AsString(), QString::fromLatin1(c.elegido));
    EXPECT_EQ(form_->Query->State(), dsBrowse);
  }
  form_->Estado->Campo = "COD_ESTADO";
}

// Closing the window (its button, Alt+F4) is no choice either.
TEST_F(FormSelTest, CancelarEscAndClosingTheWindowLeaveTheFieldUnchanged) {
  // Each case leaves the selection in a different way; none of them may write the current row.
  const struct {
    const char* nombre;
    std::function<void(TFormSelTab&)> salir;
  } casos[] = {
      {"Cancelar", [](TFormSelTab& sel) { sel.BtnCancelar->Click(); }},
      {"Esc",
       [](TFormSelTab& sel) {
         // Escape reaches the grid only if the window is active and the grid has the focus.
         ShowAndActivate(&sel);
         sel.SetActiveControl(sel.GridSel);
         KeyTo(&sel, Qt::Key_Escape);
       }},
      {"closing the window", [](TFormSelTab& sel) { sel.Close(); }},
  };
  // Each exit closes the window, so every case opens a fresh selection.
  for (const auto& caso : casos) {
    TFormSelTab* sel = Ojear();
    ASSERT_NE(sel, nullptr) << caso.nombre;
    // BAJA is made current so that any write would show as a changed field.
    ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "BAJA", 0));
    caso.salir(*sel);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(Seleccion(), nullptr) << caso.nombre;
    EXPECT_EQ(form_->CodEstado()->AsString(), "ACT") << caso.nombre;
    EXPECT_EQ(form_->Query->State(), dsBrowse) << caso.nombre;
    EXPECT_TRUE(form_->isEnabled()) << caso.nombre;
  }
}

// The statement adds NO_F6 = 'S' only for BAJA, so accepting BAJA is refused with a message, while
// the window stays open and PROV can still be taken.
TEST_F(FormSelTest, ARowMarkedNoF6CannotBeChosen) {
  form_->CodEstado()->SetOjearSQL(
      {"select CODIGO, NOMBRE, case when CODIGO = 'BAJA' then 'S' else 'N' end NO_F6 from OV_RECURSO_ESTADO"});
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "BAJA", 0));
  EXPECT_EQ(ErrorOf([&] { sel->Aceptar(nullptr); }),
            "Este elemento no puede seleccionarse, pruebe con otro o consulte con el administrador de su sistema o "
            "con el servicio técnico");
  EXPECT_EQ(form_->CodEstado()->AsString(), "ACT");
  // The refused choice leaves the query in browse mode, not half-edited.
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  // Another row can be taken.
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "PROV", 0));
  sel->Aceptar(nullptr);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(form_->CodEstado()->AsString(), "PROV");
}

TEST_F(FormSelTest, ATargetThatCannotBeEditedStopsWithOneMessage) {
  // Without a modify statement the query cannot write COD_ESTADO; the query is closed first so the
  // change applies when it reopens.
  form_->Query->Close();
  form_->Query->SetModifySQL({});
  form_->Query->Open();
  // The lookup is set again on the field of the reopened query before F6.
  form_->CodEstado()->SetOjearTabla("OV_RECURSO_ESTADO");
  form_->CodEstado()->SetOjearCampo("CODIGO");
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(Filas(*sel).Locate("CODIGO", "BAJA", 0));
  // The message says why the edit was refused.
  std::exception_ptr error;
  // The exception is captured so MensajeErrorBD can build the text a user would see: the field's
  // display name and the table whose rows cannot be modified.
  try {
    sel->Aceptar(nullptr);
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(MensajeErrorBD(error, nullptr).Texto.toStdString(),
            "El valor elegido no se ha guardado en " + form_->CodEstado()->DisplayName().toStdString() +
                ": en esta ventana no se pueden modificar registros de OV_RECURSO.");
  EXPECT_EQ(form_->CodEstado()->AsString(), "ACT");
  EXPECT_EQ(form_->Query->State(), dsBrowse);
  // The refused Aceptar leaves the selection open, so it is cancelled to close it.
  sel->Cancelar(nullptr);
  ASSERT_TRUE(ProcessPosted());
}

// With OnSeleccion set, both F6 and the DBOjearFiltrar action call the handler and open no window;
// the tags recorded for the two calls are 0 for F6 and -1 for the filtered action.
TEST_F(FormSelTest, TheFieldsOwnSelectionEventRunsInsteadOfTheLookup) {
  QList<qint64> tags;
  form_->CodEstado()->OnSeleccion = [&](QObject* sender) { tags << qobject_cast<TField*>(sender)->Tag(); };
  KeyTo(form_, Qt::Key_F6);
  EXPECT_TRUE(principal_->Accion("DBOjearFiltrar")->Execute());
  EXPECT_EQ(tags, (QList<qint64>{0, -1}));
  EXPECT_EQ(Seleccion(), nullptr);
  // The handler captures the local list by reference, so it is cleared before that list goes out
  // of scope.
  form_->CodEstado()->OnSeleccion = nullptr;
}

TEST_F(FormSelTest, TheFilteredLookupOpensTheFilterOnTheNameColumn) {
  // Runs when the filter dialog opens: it checks the label and the grid column, types a filter on
  // the name and accepts it.
  ModalDriver::Instance().NextForm<TDlgFiltro>([this](TDlgFiltro& dlg) {
    EXPECT_EQ(dlg.Etiqueta().toStdString(), "Nombre");
    // On the name's column of the grid.
    TField* columna = Seleccion() ? Seleccion()->GridSel->SelectedField() : nullptr;
    EXPECT_EQ(columna ? columna->FieldName() : QString(), "NOMBRE");
    dlg.EdtFiltro->SetText("De baja");
    dlg.BtnAceptar->Click();
  });
  EXPECT_TRUE(principal_->EjecutarAccion(principal_->Accion("DBOjearFiltrar")));
  TFormSelTab* sel = Seleccion();
  ASSERT_NE(sel, nullptr);
  ASSERT_TRUE(ProcessPosted());  // the filter dialog opens once the form shows
  // The selection reports false from Filtrar once the dialog has run.
  EXPECT_FALSE(sel->Filtrar());
  auto* fuente = qobject_cast<TKelDataSource*>(sel->GridSel->DataSource());
  ASSERT_NE(fuente, nullptr);
  EXPECT_EQ(fuente->GetFiltro("NOMBRE"), "De baja");
  int filas = 0;
  // After filtering on the name only one state row remains; accepting it writes BAJA.
  for (Filas(*sel).First(); !Filas(*sel).Eof(); Filas(*sel).Next()) ++filas;
  EXPECT_EQ(filas, 1);
  sel->BtnAceptar->Click();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(form_->CodEstado()->AsString(), "BAJA");
  // Clears the filter from the selection's data source.
  fuente->BorrarFiltros();
}

// The caption uses the table's title, or its name when the title is empty; layout checks follow,
// and a closed dataset falls back to "Selección".
TEST_F(FormSelTest, TheSelectionShowsItsTableBesideTheButtonsUnderTheConnectionsName) {
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  const QString corto = form_->GetDM()->NombreCorto();
  ASSERT_FALSE(corto.isEmpty());
  auto* tabla = qobject_cast<TKelIBTable*>(sel->GridSel->DataSet());
  ASSERT_NE(tabla, nullptr);
  const QString titulo = tabla->Titulo().isEmpty() ? tabla->Name() : tabla->Titulo();
  EXPECT_EQ(sel->Caption(), "[" + corto + "] " + titulo);
  tabla->SetTitulo("Estados");
  // Changing the title does not retitle the window by itself; PonerTitulo rebuilds the caption.
  sel->PonerTitulo();
  EXPECT_EQ(sel->Caption(), "[" + corto + "] Estados");
  EXPECT_TRUE(sel->PanelBottom->isVisible());
  EXPECT_TRUE(sel->BtnAceptar->isVisible());
  EXPECT_FALSE(sel->PanelTop->isVisible());
  EXPECT_FALSE(sel->SelKelDBTV->isVisible());  // the states are no tree
  // With no tree and no top panel, the grid fills the centre panel's whole contents.
  EXPECT_EQ(sel->GridSel->geometry(), sel->PanelCenter->contentsRect());
  // Each table keeps its own window layout.
  EXPECT_EQ(sel->XMLPropStorage()->RootNodePath(), sel->Name() + "OV_RECURSO_ESTADO");
  ASSERT_TRUE(ShowAndActivate(sel));
  // The screenshot must not be a single colour, so the window actually painted.
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(sel, "seleccion")));
  // Over a dataset that is not open: "Selección".
  tabla->Close();
  sel->PonerTitulo();
  EXPECT_EQ(sel->Caption(), "[" + corto + "] Selección");
  tabla->Open();
  sel->Cancelar(nullptr);
  ASSERT_TRUE(ProcessPosted());
}

// OV_GRUPO_ESTAD_DIC_DATO has a parent link, so the selection shows a tree over the same data
// source as the grid and gives it the focus.
TEST_F(FormSelTest, ATreeShapedTableShowsItsTreeBesideTheGrid) {
  form_->CodEstado()->SetOjearTabla("OV_GRUPO_ESTAD_DIC_DATO");
  TFormSelTab* sel = Ojear();
  ASSERT_NE(sel, nullptr);
  EXPECT_TRUE(sel->SelKelDBTV->isVisible());
  EXPECT_EQ(sel->SelKelDBTV->DataSource(), sel->GridSel->DataSource());
  // This table's dictionary shows the tree alone.
  EXPECT_FALSE(sel->GridSel->isVisible());
  EXPECT_FALSE(sel->SelSplitter->isVisible());
  EXPECT_EQ(sel->SelKelDBTV->geometry(), sel->PanelCenter->contentsRect());
  EXPECT_EQ(sel->findChildren<TKelDBTreeView*>().size(), 1);  // the designed tree, no other
  EXPECT_EQ(sel->ActiveControl(), sel->SelKelDBTV);
  ASSERT_TRUE(ShowAndActivate(sel));
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(sel, "seleccion_arbol")));
  sel->Cancelar(nullptr);
  ASSERT_TRUE(ProcessPosted());
}

// CreateSel hooks the caller's data source without replacing its handlers: AfterOpen and
// OnStateChange still run while the selection lives, and again after it is deleted.
TEST_F(FormSelTest, TheSelectionHooksTheCallersDataSourceUntilItIsGone) {
  TDataSource* fuente = form_->DS;
  int cambios = 0, aperturas = 0;
  fuente->OnStateChange = [&](QObject*) { ++cambios; };
  form_->Query->AfterOpen = [&](TDataSet*) { ++aperturas; };
  auto* sel = TFormSelTab::CreateSel(form_, fuente);
  EXPECT_EQ(aperturas, 1);  // the dataset was open: its opening handlers ran at once
  EXPECT_FALSE(form_->isEnabled());
  sel->SetActiveControl(sel->GridSel);
  // The grid is left on column 2 so that the Insert below can show it reset to column 0.
  sel->GridSel->SetSelectedIndex(2);
  form_->Query->Edit();
  form_->Query->Cancel();
  // Edit then Cancel are two state changes, and both reach the caller's handler.
  EXPECT_EQ(cambios, 2);  // the caller's handler still runs
  form_->Query->Close();
  form_->Query->Open();
  EXPECT_EQ(aperturas, 2);
  form_->Query->Insert();
  EXPECT_EQ(sel->GridSel->SelectedIndex(), 0);  // a new row starts at the first column
  form_->Query->Cancel();
  delete sel;
  ASSERT_TRUE(ProcessPosted());
  // The form is re-enabled by hand after the selection is deleted directly rather than closed.
  form_->SetEnabled(true);
  cambios = 0;
  form_->Query->Edit();
  form_->Query->Cancel();
  EXPECT_EQ(cambios, 2);
  // Both handlers capture locals by reference, so they are removed before the test returns.
  fuente->OnStateChange = nullptr;
  form_->Query->AfterOpen = nullptr;
}

// DBLista opens a selection over the form's own data source with no target field: insert is
// disabled in the grid, its Lista1 menu item is disabled, and Aceptar writes nothing.
TEST_F(FormSelTest, F5OpensTheListOfTheFormOverItsOwnRecords) {
  ASSERT_TRUE(principal_->EjecutarAccion(principal_->Accion("DBLista")));
  TFormSelTab* lista = Seleccion();
  ASSERT_NE(lista, nullptr);
  EXPECT_EQ(lista->GridSel->DataSource(), form_->DS);
  EXPECT_EQ(lista->Campo(), nullptr);
  EXPECT_TRUE(lista->GridSel->Options() & dgDisableInsert);
  EXPECT_FALSE(qobject_cast<TMenuItem*>(ObjectOf(lista->FindComponent("Lista1")))->Enabled());
  EXPECT_FALSE(form_->isEnabled());
  lista->BtnAceptar->Click();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Seleccion(), nullptr);
  EXPECT_TRUE(form_->isEnabled());
  EXPECT_EQ(form_->CodEstado()->AsString(), "ACT");  // nothing written
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

}  // namespace

}  // namespace ov::test

#include "platform/make.h"
#include "unitformsel_test.moc"
