// The shared actions on a connected form of the demo database, reached through their keys at a
// focused data control: insert, cancel, delete with its question, show all, order, totals,
// tab pages, and the unsupported import.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/kelactions.h"
#include "framework/unitformbase.h"
#include "platform/apphooks.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"

namespace ov::test {

using namespace ov::testing;

namespace {

// A data control: an edit that names its data source and field.
class TEditDatos : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource READ DataSource)
  Q_PROPERTY(QString DataField MEMBER Campo)
 public:
  using TEdit::TEdit;
  QObject* DataSource() const { return Fuente; }
  QObject* Fuente = nullptr;
  QString Campo;
};

// A form over the resource states: a query behind a data source, two edits on two tab pages.
class TFormAcciones : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TKelIBDataSet* Query = nullptr;
  TKelDataSource* DS = nullptr;
  TPageControl* Paginas = nullptr;
  TEditDatos *Codigo = nullptr, *Nombre = nullptr;

 protected:
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Query = new TKelIBDataSet(this);
    Query->SetName("Query");
    Query->SetTransaction(IBT());
    Query->SetSelectSQL({"select CODIGO, NOMBRE from OV_RECURSO_ESTADO"});
    Query->SetInsertSQL({"insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)"});
    Query->SetDeleteSQL({"delete from OV_RECURSO_ESTADO where CODIGO = :OLD_CODIGO"});
    DS = new TKelDataSource(this);
    DS->SetName("DS");
    DS->SetDataSet(Query);
    Paginas = new TPageControl(this, this);
    Paginas->SetName("Paginas");
    Paginas->setGeometry(0, 0, 300, 200);
    Codigo = Edit("EdtCodigo", "CODIGO", Pagina("Uno"));
    Nombre = Edit("EdtNombre", "NOMBRE", Pagina("Dos"));
  }
  void DoAbrirDatasets() override { Query->Open(); }

 private:
  TTabSheet* Pagina(const QString& caption) {
    TTabSheet* pagina = Paginas->AddPage(this, caption);
    pagina->SetName("Tab" + caption);
    return pagina;
  }
  TEditDatos* Edit(const QString& name, const QString& field, QWidget* parent) {
    auto* edit = new TEditDatos(this, parent);
    edit->SetName(name);
    edit->Fuente = DS;
    edit->Campo = field;
    return edit;
  }
};

class TFormDueno : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

class KelActionsFormTest : public DemoSuite {
 protected:
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormAcciones>();
    RegisterFormClass<TFormDueno>();
    Configurar();
    principal_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete principal_;
    DemoSuite::TearDownTestSuite();
  }
  void SetUp() override {
    dueno_ = CreateDesigned<TFormDueno>(nullptr);
    dueno_->SetDataModule(principal_->GetConexionActual());
    form_ = CreateDesigned<TFormAcciones>(dueno_);
    form_->SetDMPrincipal(principal_);
    ASSERT_TRUE(ShowAndActivate(form_));
    form_->SetActiveControl(form_->Codigo);
    ASSERT_TRUE(ProcessPosted());
  }
  void TearDown() override {
    AppHooks().MessageDlg = nullptr;
    delete form_;
    delete dueno_;
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }
  // Answers the question boxes with the given result and records their texts.
  void Responder(TModalResult respuesta) {
    AppHooks().MessageDlg = [this, respuesta](const QString& msg, TMsgDlgType, TMsgDlgButtons, int) {
      mensajes_ << msg;
      return respuesta;
    };
  }
  int Filas() {
    int n = 0;
    for (form_->Query->First(); !form_->Query->Eof(); form_->Query->Next()) ++n;
    return n;
  }

  static inline TDMPrincipal* principal_ = nullptr;
  TFormDueno* dueno_ = nullptr;
  TFormAcciones* form_ = nullptr;
  QStringList mensajes_;
};

TEST_F(KelActionsFormTest, TheActionsAreListedWithTheirShortcuts) {
  const auto atajo = [](const char* nombre) { return ShortCutToText(principal_->Accion(nombre)->ShortCut()); };
  EXPECT_EQ(principal_->KelActions()->ActionCount(), 40);
  EXPECT_EQ(atajo("DBInsertar"), "F3");
  EXPECT_EQ(atajo("DBMostrarTodo"), "Shift+Ctrl+F7");
  EXPECT_EQ(atajo("DBOrdenarDESC"), "Shift+Ctrl+F8");
  EXPECT_EQ(atajo("DBCopiarAnterior"), "F8");
  EXPECT_EQ(principal_->Accion("DBExportarExcel")->Caption(), "Exportar a hoja de cálculo");
  EXPECT_EQ(principal_->Accion("DBUltimo")->Hint(), "Ir al último registro");
}

TEST_F(KelActionsFormTest, F3InsertsAndEscCancels) {
  KeyTo(form_, Qt::Key_F3);
  EXPECT_EQ(form_->Query->State(), dsInsert);
  KeyTo(form_, Qt::Key_Escape);
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

TEST_F(KelActionsFormTest, F4AsksBeforeDeleting) {
  const int filas = Filas();
  form_->Query->First();
  Responder(mrNo);
  KeyTo(form_, Qt::Key_F4);
  EXPECT_EQ(Filas(), filas);
  form_->Query->Last();
  form_->Query->Insert();
  form_->Query->FieldByName("CODIGO")->SetAsString("ZZ");
  form_->Query->FieldByName("NOMBRE")->SetAsString("Para borrar");
  form_->Query->Post();
  ASSERT_TRUE(form_->Query->Locate("CODIGO", "ZZ", 0));
  Responder(mrYes);
  KeyTo(form_, Qt::Key_F4);
  EXPECT_EQ(Filas(), filas);
  EXPECT_EQ(mensajes_, QStringList({"¿Eliminar registro?", "¿Eliminar registro?"}));
  form_->IBT()->Rollback();
}

TEST_F(KelActionsFormTest, ShowAllAndOrderWorkOnTheFieldOfTheControl) {
  form_->DS->AddFiltro("CODIGO", "ZZZ");
  EXPECT_EQ(Filas(), 0);
  KeyTo(form_, Qt::Key_F7, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_TRUE(form_->DS->Filtros().IsEmpty());
  EXPECT_GT(Filas(), 1);
  KeyTo(form_, Qt::Key_F8, Qt::ShiftModifier | Qt::ControlModifier);
  form_->Query->First();
  const QString primero = form_->Query->FieldByName("CODIGO")->AsString();
  form_->Query->Last();
  EXPECT_GT(primero, form_->Query->FieldByName("CODIGO")->AsString());
}

TEST_F(KelActionsFormTest, TotalsCountTheRecords) {
  Responder(mrOk);
  form_->Query->Next();
  const int antes = form_->Query->RecNo();
  EXPECT_FALSE(principal_->EjecutarAccion(principal_->Accion("DBTotales")));
  EXPECT_EQ(mensajes_, QStringList{QStringLiteral("Nº de registros = %1").arg(Filas())});
  form_->Query->First();
  form_->Query->MoveBy(antes - 1);
  EXPECT_EQ(form_->Query->RecNo(), antes);
}

TEST_F(KelActionsFormTest, CtrlPgDnMovesToTheNextPage) {
  EXPECT_EQ(form_->Paginas->ActivePageIndex(), 0);
  EXPECT_TRUE(principal_->EjecutarAccion(principal_->Accion("NavCtrlPgDown")));
  EXPECT_EQ(form_->Paginas->ActivePageIndex(), 1);
}

TEST_F(KelActionsFormTest, ImportingASpreadsheetIsNotSupported) {
  EXPECT_EQ(ErrorOf([] { principal_->EjecutarAccion(principal_->Accion("DBImportarExcel")); }),
            "Función TDMPrincipal.DBImportarExcelExecuteno no soportada.");
}

}  // namespace

}  // namespace ov::test

#include "kelactions_form_test.moc"
