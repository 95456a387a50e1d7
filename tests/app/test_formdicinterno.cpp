// The internal dictionary editor on the demo database: a label changed in the editor shows in
// the next dataset opened on its table and in no other table's column of the same name; a
// deleted column row is that table's alone; the dictionary script repeats the demo's settings;
// "Abrir" on a view and on a procedure without columns.
#include "apptest.h"
#include "errorof.h"
#include "guitestsupport.h"

#include "app/unitformconsulta.h"
#include "app/unitformdicinterno.h"
#include "datasets/kelibdataset.h"
#include "framework/kelappmenus.h"
#include "framework/keldbgrid.h"
#include "framework/unitdmprincipal.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/timers.h"
#include "platform/xmlconfig.h"

#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

// Each test gets a new internal dictionary editor owned by the main form; the suite's setup runs
// once for all tests of this class.
class FormDicInternoTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    DemoFormsSuite::SetUpTestSuite();
    // An empty procedure is created and listed in Z_DIC_TABLAS so that the "Abrir" test has a
    // procedure with no output columns to refuse; it runs after the base setup, which provides the
    // database.
    Exec({"create procedure DIC_SIN_CAMPOS as begin end",
          "insert into Z_DIC_TABLAS (NOMBRE) values ('DIC_SIN_CAMPOS')"});
    // Registering these form classes lets the editor create report and master forms by class when
    // it opens a table.
    RegistrarFormConsulta();
    RegisterFormClass<TFormCabLinDet>();
    RegisterFormClass<TFormDicInterno>();
  }
  void SetUp() override {
    // form_ is a QPointer, so a test whose form closes itself leaves it null instead of dangling.
    form_ = qobject_cast<TFormDicInterno*>(CrearFormHijo(principal_, &TFormDicInterno::staticMetaObject, 0, QString()));
    ASSERT_TRUE(form_);
    // Posted events are flushed so the form's deferred setup is done before the test body touches
    // it.
    ProcessPosted();
  }
  void TearDown() override {
    // If the form already closed, data() is null and the delete does nothing.
    delete form_.data();
    ProcessPosted();
  }
  // The table's row in the header and its columns in the lines.
  void IrA(const QString& tabla) {
    // Moves the header to the table's row, then opens the level-1 datasets at once, so Lin holds
    // that table's columns without waiting for the form's timer.
    ASSERT_TRUE(form_->Cab->Locate("NOMBRE", tabla, {}));
    form_->AbrirDatasetsNivel(1);
  }
  static QStringList Etiquetas(const QString& campo) {
    // Rows come as "TABLE|LABEL" ordered by table, e.g. "ALMACEN|Nombre del almacén" then
    // "OV_ACTIVO|Nombre"; only the two named tables are read.
    return Consultar("select NOMBRE_TABLA, ETIQUETA from Z_DIC_CAMPOS where NOMBRE_CAMPO = '" + campo +
                     "' and NOMBRE_TABLA in ('ALMACEN', 'OV_ACTIVO') order by NOMBRE_TABLA");
  }

  QPointer<TFormDicInterno> form_;
};

TEST_F(FormDicInternoTest, ALabelChangedInTheEditorShowsInTheNextDataset) {
  IrA("ALMACEN");
  ASSERT_TRUE(form_->Lin->Locate("NOMBRE_CAMPO", "NOMBRE", {}));
  form_->Lin->Edit();
  form_->Lin->FieldByName("ETIQUETA")->SetAsString("Nombre del almacén");
  form_->Lin->Post();
  // Aceptar stores the edit and closes the form, which is why form_ is null right after.
  form_->Aceptar(form_);
  ProcessPosted();
  EXPECT_TRUE(form_.isNull());
  EXPECT_EQ(Etiquetas("NOMBRE"), QStringList({"ALMACEN|Nombre del almacén", "OV_ACTIVO|Nombre"}));

  // A master form opened by table name builds its fields from the dictionary, so the new label
  // reaches its DisplayLabel.
  auto* grid = qobject_cast<TFormCabLinDet*>(
      CrearFormHijo(principal_, &TFormCabLinDet::staticMetaObject, 0, "NOMBRE_TABLA=ALMACEN"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->ListaDatasets().at(0)->FieldByName("NOMBRE")->DisplayLabel(), "Nombre del almacén");
  delete grid;
  // The demo database is shared by the suite's tests, so the label is put back.
  Exec({"update Z_DIC_CAMPOS set ETIQUETA = 'Nombre' where NOMBRE_TABLA = 'ALMACEN' and NOMBRE_CAMPO = 'NOMBRE'"});
}

TEST_F(FormDicInternoTest, DeletingAColumnRowLeavesTheSameColumnOfOtherTables) {
  IrA("ALMACEN");
  ASSERT_TRUE(form_->Lin->Locate("NOMBRE_CAMPO", "CODIGO", {}));
  form_->Lin->Delete();
  // CommitRetaining makes the delete visible to the separate connection Consultar reads through.
  form_->IBT()->CommitRetaining();
  EXPECT_EQ(Etiquetas("CODIGO"), QStringList({"OV_ACTIVO|Código"}));
  // The row is restored through the same procedure the dictionary script uses.
  Exec({"execute procedure Z_ACTU_ETIQ_CAMPO 'ALMACEN', 'CODIGO', 'Código'"});
}

TEST_F(FormDicInternoTest, TheScriptRepeatsTheDemoSettings) {
  const QString script = form_->ScriptDiccionario();
  // Each expected line ends in CRLF; the AYUDA line shows a quote inside the help text doubled
  // within its string literal.
  for (const char* linea :
       {"EXECUTE PROCEDURE Z_ACTU_ETIQ_TABLA 'ALMACEN', 'Almacenes';\r\n",
        "EXECUTE PROCEDURE Z_ACTU_ETIQ_CAMPO 'OV_CENTRO_ACTIVIDAD', 'COD_ALMACEN', 'Almacén';\r\n",
        "UPDATE Z_DIC_TABLAS set CAMPO_FILTRAR = 'COD_CENTRO_ACTIVIDAD' where NOMBRE = 'OV_ACTIVO';\r\n",
        "UPDATE Z_DIC_CAMPOS SET AYUDA='Código del activo, por ejemplo ''COMP01''.' WHERE NOMBRE_TABLA='OV_ACTIVO' "
        "AND NOMBRE_CAMPO='CODIGO';\r\n",
        "UPDATE Z_DIC_CAMPOS SET OJEAR_DESC='NOMBRE' WHERE NOMBRE_TABLA='OV_RECURSO' AND "
        "NOMBRE_CAMPO='COD_ESTADO';\r\n"})
    EXPECT_TRUE(script.contains(QString::fromUtf8(linea))) << linea;
  EXPECT_TRUE(script.endsWith("COMMIT;\r\n"));
  // Every line is a statement of the script's own kinds.
  for (const QString& linea : script.split("\r\n", Qt::SkipEmptyParts))
    EXPECT_TRUE(linea.startsWith("EXECUTE PROCEDURE Z_ACTU_ETIQ_") || linea.startsWith("UPDATE Z_DIC_") ||
                linea == "COMMIT;")
        << linea.toStdString();

  // Calcular1Click puts the same script text on the clipboard.
  form_->Calcular1Click(nullptr);
  EXPECT_EQ(Clipboard().AsText(), script);
}

TEST_F(FormDicInternoTest, OpenShowsAViewReadOnlyAndRefusesAProcedureWithoutColumns) {
  IrA("VW_INF_ACTIVOS_CENTRO");
  form_->Confirmar1Click(nullptr);
  TFormCabLinDet* abierto = nullptr;
  // The opened form is a component of the editor; the loop keeps the last one found.
  for (int i = 0; i < form_->ComponentCount(); ++i)
    if (auto* f = qobject_cast<TFormCabLinDet*>(ObjectOf(form_->Components(i)))) abierto = f;
  ASSERT_TRUE(abierto);
  EXPECT_TRUE(abierto->Comando().SoloLectura());
  // Six rows is the view's content in the demo data.
  EXPECT_EQ(abierto->ListaDatasets().at(0)->RecordCount(), 6);

  IrA("DIC_SIN_CAMPOS");
  // ErrorOf returns the message of the exception the click raises.
  EXPECT_EQ(ErrorOf([this] { form_->Confirmar1Click(nullptr); }), "El procedimiento DIC_SIN_CAMPOS no devuelve campos");
}

// The columns grid follows the table the user moves to in the tables grid, by key and by click,
// once the form's pause has run out.
TEST_F(FormDicInternoTest, TheColumnsFollowTheTableTheUserMovesTo) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  TDBGrid* tablas = form_->GridCab;
  TDBGrid* columnas = form_->GridLinGeneral;
  tablas->setFocus();
  ProcessPosted();
  // The tables of the rows the columns grid shows.
  const auto mostradas = [columnas] {
    QStringList nombres;
    const QAbstractItemModel* modelo = columnas->model();
    // The field's column index is mapped to a grid column, which counts any fixed columns.
    const int col = columnas->GridColOf(
        columnas->Columns().ColumnOfField(columnas->DataSet()->FieldByName("NOMBRE_TABLA"))->Index());
    // Rows start at FixedRows to skip the title row.
    for (int fila = columnas->FixedRows(); fila < columnas->RowCount(); ++fila)
      nombres << modelo->index(fila, col).data().toString();
    nombres.removeDuplicates();
    return nombres;
  };
  const auto comprobar = [&] {
    // Firing the pause's timer now stands in for waiting its delay; Temporizador can give null
    // when no timer exists.
    if (TTimer* timer = form_->Temporizador(0)) timer->FireNow();
    ProcessPosted();
    EXPECT_EQ(mostradas(), QStringList{form_->Cab->FieldByName("NOMBRE")->AsString()});
  };
  comprobar();
  const QString primera = form_->Cab->FieldByName("NOMBRE")->AsString();
  ov::testing::KeyTo(form_, Qt::Key_Down);
  EXPECT_NE(form_->Cab->FieldByName("NOMBRE")->AsString(), primera);
  comprobar();
  // Two rows below the current one, so the click makes a real move.
  const int fila = tablas->Row() + 2;
  QTest::mouseClick(tablas->viewport(), Qt::LeftButton, {}, tablas->CellRect(tablas->GridColOf(0), fila).center());
  EXPECT_EQ(tablas->Row(), fila);
  comprobar();
  // The keys stay with the tables once the columns followed.
  ov::testing::KeyTo(form_, Qt::Key_Down);
  // Down must move the tables grid, showing the focus stayed there after the click.
  EXPECT_EQ(tablas->Row(), fila + 1);
  comprobar();
}

TEST_F(FormDicInternoTest, TheLayoutKeepsTheHeadersHeightAtLeast10) {
  delete form_.data();
  // A temporary directory gives each run a fresh layout file, removed with dir.
  QTemporaryDir dir;
  const QString fichero = dir.filePath("ovanta.xml");
  QObject arranque;
  arranque.setProperty("XMLFileName", fichero);
  // The startup object's XMLFileName points the saved layout to that file; the scope guard
  // unregisters it even when an ASSERT ends the test early.
  RegistrarArranque(&arranque);
  auto fin = qScopeGuard([] { RegistrarArranque(nullptr); });
  const auto abrir = [this] {
    form_ = qobject_cast<TFormDicInterno*>(CrearFormHijo(principal_, &TFormDicInterno::staticMetaObject, 0, QString()));
    ProcessPosted();
    return !form_.isNull();
  };
  const auto cerrar = [this, &fichero] {
    form_->Close();
    ProcessPosted();
    // The stored panel height is read from the file after the form closes, not from the live form.
    return TXMLConfig::Open(fichero)->GetValue("FormDicInterno", "PanelCab.Height", QString());
  };
  ASSERT_TRUE(abrir());
  form_->PanelCab->SetHeight(150);
  EXPECT_EQ(cerrar(), "150");
  ASSERT_TRUE(abrir());
  EXPECT_EQ(form_->PanelCab->Height(), 150);
  form_->PanelCab->SetHeight(5);
  // A height of 5 is saved as 10, the minimum the layout keeps.
  EXPECT_EQ(cerrar(), "10");
  ASSERT_TRUE(abrir());
  EXPECT_EQ(form_->PanelCab->Height(), 10);
}

// The column rows take no new row: Down on the last one stays there and says nothing.
TEST_F(FormDicInternoTest, DownOnTheLastColumnRowStaysThereAndSaysNothing) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  IrA("ALMACEN");
  ProcessPosted();
  auto* lineas = qobject_cast<TKelDBGrid*>(form_->GridLinGeneral);
  ASSERT_TRUE(lineas && lineas->DataSet() == form_->Lin);
  lineas->setFocus();
  form_->Lin->Last();
  const QString ultima = form_->Lin->FieldByName("NOMBRE_CAMPO")->AsString();
  ov::testing::KeyTo(form_, Qt::Key_Down);
  ProcessPosted();
  // No exception report means Down past the last row raised nothing.
  EXPECT_TRUE(ov::testing::TakeExceptionReports().empty());
  // Still browsing: Down appended no row.
  EXPECT_EQ(form_->Lin->State(), dsBrowse);
  EXPECT_EQ(form_->Lin->FieldByName("NOMBRE_CAMPO")->AsString(), ultima);
}

// A table's and a column's names are those of the database: typed over in either grid, they stay as
// they are, and the table keeps its columns.
TEST_F(FormDicInternoTest, TheNamesOfTablesAndColumnsAreNotTypedOver) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  IrA("ALMACEN");
  ProcessPosted();
  const struct {
    TDBGrid* grid;
    const char* campo;
  } casos[] = {
      {form_->GridCab, "NOMBRE"}, {form_->GridLinGeneral, "NOMBRE_TABLA"}, {form_->GridLinGeneral, "NOMBRE_CAMPO"}};
  const QString nombres =
      "select t.NOMBRE || '/' || c.NOMBRE_CAMPO from Z_DIC_TABLAS t join Z_DIC_CAMPOS c on c.NOMBRE_TABLA = t.NOMBRE "
      "where t.NOMBRE in ('ALMACEN', 'OTRA') order by 1";
  const QStringList antes = Consultar(nombres);
  // 'OTRA' must have no rows before, so a name typed over would show up as new "OTRA/..." rows.
  ASSERT_EQ(antes, QStringList({"ALMACEN/CODIGO", "ALMACEN/NOMBRE"}));
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    TField* campo = c.grid->DataSet()->FieldByName(QLatin1String(c.campo));
    const QString leido = campo->AsString();
    c.grid->setFocus();
    c.grid->SetSelectedIndex(c.grid->Columns().ColumnOfField(campo)->Index());
    ProcessPosted();
    QStringList cajas;
    // Every other window shown meanwhile, the read-only message included, is described and closed
    // so the keys do not block.
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
      cajas << ov::testing::ModalDriver::Describe(ventana);
      ventana.close();
    });
    ov::testing::KeysTo(form_, "OTRA");
    ov::testing::KeyTo(form_, Qt::Key_Return);
    ProcessPosted();
    // The hook is cleared so later cases and tests see their own windows.
    ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr);
    ASSERT_FALSE(cajas.isEmpty());
    for (const QString& caja : cajas) EXPECT_TRUE(caja.contains("es de solo lectura.")) << caja.toStdString();
    // The lines may have been opened again meanwhile: their field is read anew.
    EXPECT_EQ(c.grid->DataSet()->FieldByName(QLatin1String(c.campo))->AsString(), leido);
    // Posting and committing would store any name the grid had accepted, so the query after proves
    // none was.
    form_->PostDatasets();
    form_->IBT()->CommitRetaining();
    EXPECT_EQ(Consultar(nombres), antes);
  }
}

}  // namespace
}  // namespace ov::test
