// The shared actions on a connected form of the demo database, reached through their keys at a
// focused data control: insert, cancel, delete with its question, show all, order, totals,
// tab pages, and the unsupported import.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "framework/kelactions.h"
#include "framework/unitdlgexportresultado.h"
#include "framework/unitdlgfiltro.h"
#include "framework/unitdlgfiltros.h"
#include "framework/unitdlgzoom.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "platform/apphooks.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/stringgrid.h"
#include "platform/make.h"
#include "platform/memdataset.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>

namespace ov::test {

using namespace ov::testing;

namespace {

// A form over the resource states: a query behind a data source, two edits on two tab pages.
class TFormAcciones : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  // The dataset the form reads, with select, insert and delete statements; the tests reach it and
  // the other members directly through form_.
  TKelIBDataSet* Query = nullptr;
  TKelDataSource* DS = nullptr;
  TPageControl* Paginas = nullptr;
  // Codigo sits on the first tab page and Nombre on the second, so each page's first control is a
  // different edit for the page-moving actions.
  TEditDatos *Codigo = nullptr, *Nombre = nullptr;
  // Lies below the page control, outside any page, and is bound to no data; the clipboard test
  // uses it.
  TMemo* Memo = nullptr;

 protected:
  // The order matters: the query exists before DS takes it, DS exists before the edits take it as
  // Fuente, and Paginas exists before Pagina adds tabs to it.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Query = Make<TKelIBDataSet>(this, "Query");
    Query->SetTransaction(IBT());
    Query->SetSelectSQL({"select CODIGO, NOMBRE from OV_RECURSO_ESTADO"});
    Query->SetInsertSQL({"insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)"});
    // Deletes by OLD_CODIGO, the code as it was read, so the statement still matches the stored
    // row whatever the record now holds.
    Query->SetDeleteSQL({"delete from OV_RECURSO_ESTADO where CODIGO = :OLD_CODIGO"});
    DS = Make<TKelDataSource>(this, "DS");
    DS->SetDataSet(Query);
    Paginas = Make<TPageControl>(this, this, "Paginas");
    Paginas->setGeometry(0, 0, 300, 200);
    Codigo = Edit("EdtCodigo", "CODIGO", Pagina("Uno"));
    Nombre = Edit("EdtNombre", "NOMBRE", Pagina("Dos"));
    Memo = Make<TMemo>(this, this, "Memo");
    Memo->setGeometry(0, 210, 300, 60);
  }
  // Only the query is opened; the data source and the edits follow it.
  void DoAbrirDatasets() override { Query->Open(); }

 private:
  // Adds a tab with the given caption and names it "Tab" plus that caption, so "Uno" gives
  // "TabUno".
  TTabSheet* Pagina(const QString& caption) {
    TTabSheet* pagina = Paginas->AddPage(this, caption);
    pagina->SetName("Tab" + caption);
    return pagina;
  }
  // Builds a data edit inside the given parent and binds it to DS and the named field.
  TEditDatos* Edit(const QString& name, const QString& field, QWidget* parent) {
    auto* edit = Make<TEditDatos>(this, parent, name);
    edit->Fuente = DS;
    edit->Campo = field;
    return edit;
  }
};

// The fixture supplies form_ and principal_, the form under test and the main module whose actions
// the keys reach.
class KelActionsFormTest : public FormaConDuenoSuite<TFormAcciones> {
 protected:
  // The actions work on the focused data control, so every test starts with the form shown and
  // Codigo as that control.
  void SetUp() override {
    Crear();
    Mostrar(form_->Codigo);
  }
  // The hook is cleared before the base teardown so that no later message box calls a lambda
  // holding this fixture.
  void TearDown() override {
    AppHooks().MessageDlg = nullptr;
    FormaConDuenoSuite::TearDown();
  }
  // Answers the question boxes with the given result and records their texts.
  void Responder(TModalResult respuesta) {
    // Every question box then records its text and returns the same answer, whatever buttons it
    // offers; the texts add up in mensajes_ over the whole test.
    AppHooks().MessageDlg = [this, respuesta](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
      mensajes_ << msg;
      return respuesta;
    };
  }
  // Walks the query from First to Eof, so the count respects active filters and leaves the cursor
  // past the last row; callers set the position again afterwards.
  int Filas() {
    int n = 0;
    for (form_->Query->First(); !form_->Query->Eof(); form_->Query->Next()) ++n;
    return n;
  }

  QStringList mensajes_;
};

TEST_F(KelActionsFormTest, TheActionsAreListedWithTheirShortcuts) {
  // Turns an action's key into its text, for example "F3" for DBInsertar.
  const auto atajo = [](const char* nombre) { return ShortCutToText(principal_->Accion(nombre)->ShortCut()); };
  EXPECT_EQ(principal_->KelActions()->ActionCount(), 40);
  EXPECT_EQ(atajo("DBInsertar"), "F3");
  EXPECT_EQ(atajo("DBMostrarTodo"), "Shift+Ctrl+F7");
  EXPECT_EQ(atajo("DBOrdenarDESC"), "Shift+Ctrl+F8");
  EXPECT_EQ(atajo("DBCopiarAnterior"), "F8");
  EXPECT_EQ(principal_->Accion("DBExportarExcel")->Caption(), "Exportar a hoja de cálculo");
  EXPECT_EQ(principal_->Accion("DBUltimo")->Hint(), "Ir al último registro");
}

// F3 starts a new record in the form's query and Escape cancels it back to browsing.
TEST_F(KelActionsFormTest, F3InsertsAndEscCancels) {
  KeyTo(form_, Qt::Key_F3);
  EXPECT_EQ(form_->Query->State(), dsInsert);
  KeyTo(form_, Qt::Key_Escape);
  EXPECT_EQ(form_->Query->State(), dsBrowse);
}

// F3 on an edit whose record is pending: the record is posted first; accepted, the new record
// starts at the form's first control; refused, the edit keeps the focus with its text selected.
TEST_F(KelActionsFormTest, F3PostsThePendingRecordFirst) {
  // A dataset the form does not own posts its pending record whatever control has the focus.
  TKelIBDataSet otra(nullptr);
  otra.SetTransaction(form_->IBT());
  otra.SetSelectSQL({"select CODIGO, NOMBRE from OV_RECURSO_ESTADO"});
  otra.SetInsertSQL({"insert into OV_RECURSO_ESTADO (CODIGO, NOMBRE) values (:CODIGO, :NOMBRE)"});
  TKelDataSource fuente(nullptr);
  fuente.SetDataSet(&otra);
  // A child of the form, so the form treats it as one of its controls, yet bound to a data source
  // the form does not own; the guard deletes it.
  auto* suelto = Make<TEditDatos>(form_, form_, "EdtSuelto");
  suelto->setGeometry(0, 280, 200, 24);
  suelto->Fuente = &fuente;
  suelto->Campo = "NOMBRE";
  suelto->show();
  otra.Open();
  // An existing code, taken from the first row; the first case inserts it again and expects the
  // post to be refused.
  const QString usado = otra.FieldByName("CODIGO")->AsString();
  // Runs even when an assertion ends the test early: drops the edit, cancels any pending record
  // and rolls the transaction back so "ZY" never stays.
  const auto deshacer = qScopeGuard([&] {
    delete suelto;
    if (otra.State() != dsBrowse) otra.Cancel();
    form_->IBT()->Rollback();
  });
  // One case per outcome: the repeated code is refused, the new code "ZY" is accepted.
  const struct {
    QString codigo;
    bool rechazado;
  } casos[] = {{usado, true}, {"ZY", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo.toStdString());
    otra.Insert();
    otra.FieldByName("CODIGO")->SetAsString(c.codigo);
    otra.FieldByName("NOMBRE")->SetAsString("Pendiente");
    suelto->setText("Pendiente");
    form_->SetActiveControl(suelto);
    // Nothing is selected before the key, so the selected text checked later proves the refusal
    // selected it.
    suelto->deselect();
    KeyTo(form_, Qt::Key_F3);
    // Lets the posted events of the key run before the checks.
    ProcessPosted();
    if (c.rechazado) {
      // The refused post gives exactly one exception report, and no new record starts.
      EXPECT_EQ(TakeExceptionReports().size(), 1u);
      EXPECT_EQ(QApplication::focusWidget(), suelto);
      EXPECT_EQ(suelto->selectedText(), "Pendiente");
      // Drops the refused record so the next case starts its own insert.
      otra.Cancel();
    } else {
      // After the accepted post the focus moves to Codigo, the form's first control, and the
      // dataset is inserting a fresh record with an empty code.
      EXPECT_EQ(QApplication::focusWidget(), form_->Codigo);
      EXPECT_EQ(otra.State(), dsInsert);
      EXPECT_TRUE(otra.FieldByName("CODIGO")->IsNull()) << "a new record";
    }
  }
}

// First answered No, so nothing is deleted; then a row "ZZ" is added and deleted with Yes, so the
// count returns to where it began.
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
  // One row was added and one deleted, so the count equals the starting count.
  EXPECT_EQ(Filas(), filas);
  EXPECT_EQ(mensajes_, QStringList({"¿Eliminar registro?", "¿Eliminar registro?"}));
  // Undoes the insert and the delete on the server.
  form_->IBT()->Rollback();
}

// A change the dataset has no statement for is refused at once, before any question.
TEST_F(KelActionsFormTest, F3AndF4AreRefusedBeforeAnyQuestion) {
  // Each case empties one statement; Yes is answered in advance so that any question would be
  // recorded and taken, which the empty list then rules out.
  const struct {
    const char* caso;
    Qt::Key tecla;
    void (*quitar)(TKelIBDataSet&);
  } casos[] = {
      {"F4 sin borrado", Qt::Key_F4, [](TKelIBDataSet& q) { q.SetDeleteSQL({}); }},
      {"F3 sin alta", Qt::Key_F3, [](TKelIBDataSet& q) { q.SetInsertSQL({}); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The emptied statement stays empty, so the second case runs with neither a delete nor an
    // insert statement.
    c.quitar(*form_->Query);
    form_->Query->Open();
    Responder(mrYes);
    const int filas = Filas();
    form_->Query->First();
    KeyTo(form_, c.tecla);
    ProcessPosted();
    // Joins any recorded texts with '|' so a failure shows what was asked.
    EXPECT_TRUE(mensajes_.isEmpty()) << mensajes_.join(u'|').toStdString();
    EXPECT_EQ(TakeExceptionReports().size(), 1u);
    EXPECT_EQ(form_->Query->State(), dsBrowse);
    EXPECT_EQ(Filas(), filas);
  }
}

// "ZZZ" matches no code, so the filter hides every row; Shift+Ctrl+F7 removes it and Shift+Ctrl+F8
// orders descending by CODIGO, the field of the focused edit.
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
  // Descending order puts the greatest code first, so the first code compares greater than the
  // last.
  EXPECT_GT(primero, form_->Query->FieldByName("CODIGO")->AsString());
}

TEST_F(KelActionsFormTest, F7FiltersTheFieldAndMostrarTodoRemovesTheFilters) {
  form_->Query->Last();
  const QString ultimo = form_->Query->FieldByName("CODIGO")->AsString();
  // The handler runs when the next TDlgFiltro opens; it must be set before the key because the
  // dialog is modal.
  ModalDriver::Instance().NextForm<TDlgFiltro>([&](TDlgFiltro& dlg) {
    EXPECT_EQ(dlg.Caption(), "Filtro");
    // The field is named by its label from the dictionary, not by CODIGO.
    EXPECT_EQ(dlg.Etiqueta(), "Código");  // the field's label from the dictionary
    dlg.EdtFiltro->SetText(ultimo);
    dlg.BtnAceptar->Click();
  });
  KeyTo(form_, Qt::Key_F7);
  EXPECT_EQ(form_->DS->GetFiltro("CODIGO"), ultimo);
  // The last code is unique, so the filter leaves exactly one row.
  EXPECT_EQ(Filas(), 1);
  // The modal dialog took the activation; the form must be active again for the next key to reach
  // Codigo.
  ASSERT_TRUE(ShowAndActivate(form_));
  form_->SetActiveControl(form_->Codigo);
  ModalDriver::Instance().NextForm<TDlgFiltro>([&](TDlgFiltro& dlg) {
    EXPECT_EQ(dlg.Filtro(), ultimo);
    // This button removes all filters, so every row shows again.
    dlg.KelBitBtn1->Click();
  });
  KeyTo(form_, Qt::Key_F7);
  EXPECT_TRUE(form_->DS->Filtros().IsEmpty());
  EXPECT_GT(Filas(), 1);
}

// Ctrl+F7 opens the filter list: row 0 holds the headings, row 1 the existing filter by label, and
// column 0 offers the labels of both fields.
TEST_F(KelActionsFormTest, CtrlF7ListsTheFiltersToEditThem) {
  form_->Query->Last();
  const QString ultimo = form_->Query->FieldByName("CODIGO")->AsString();
  const QString nombre = form_->Query->FieldByName("NOMBRE")->AsString();
  form_->DS->AddFiltro("CODIGO", ultimo);
  ModalDriver::Instance().NextForm<TDlgFiltros>([&](TDlgFiltros& dlg) {
    EXPECT_EQ(dlg.Caption(), "Filtros");
    EXPECT_EQ(dlg.Lista->Cells(0, 0), "Campo");
    EXPECT_EQ(dlg.Lista->Cells(1, 0), "Filtro");
    EXPECT_EQ(dlg.Lista->Cells(0, 1), "Código");
    EXPECT_EQ(dlg.Lista->Cells(1, 1), ultimo);
    EXPECT_EQ(dlg.Lista->Columns(0).PickList,
              QStringList({"Código", form_->Query->FieldByName("NOMBRE")->DisplayLabel()}));
    // Clearing the field clears its filter; a second row filters the name.
    dlg.Lista->SetCells(0, 1, QString());
    // Runs the grid's edit handler as typing into the emptied field cell would, which clears that
    // row's filter value.
    dlg.ListaSetEditText(dlg.Lista, 0, 1, QString());
    EXPECT_EQ(dlg.Lista->Cells(1, 1), "");
    dlg.Lista->SetCells(0, 2, form_->Query->FieldByName("NOMBRE")->DisplayLabel());
    dlg.Lista->SetCells(1, 2, nombre);
    dlg.BtnAceptar->Click();
  });
  KeyTo(form_, Qt::Key_F7, Qt::ControlModifier);
  // Filters read back as "FIELD=value"; only the name filter is left.
  EXPECT_EQ(form_->DS->Filtros().ToQStringList(), QStringList{"NOMBRE=" + nombre});
  EXPECT_EQ(Filas(), 1);
}

// Eleven filters on eleven fields: the list shows nine, says so, and OK keeps the other two.
TEST_F(KelActionsFormTest, TheFilterListKeepsTheFiltersItCannotShow) {
  // Eleven text fields, C1 to C11, each with its own filter v1 to v11.
  auto* tabla = new TKelMemoryTable(form_);
  for (int i = 1; i <= 11; ++i) tabla->FieldDefs().Add(QStringLiteral("C%1").arg(i), ftString, 10);
  tabla->Open();
  auto* fuente = new TKelDataSource(form_);
  fuente->SetDataSet(tabla);
  for (int i = 1; i <= 11; ++i) fuente->AddFiltro(QStringLiteral("C%1").arg(i), QStringLiteral("v%1").arg(i));
  // The filters as they stand before the dialog.
  QStringList todos = fuente->Filtros().ToQStringList();
  ModalDriver::Instance().NextForm<TDlgFiltros>([&](TDlgFiltros& dlg) {
    // Rows 1 to 9 hold the first nine filters.
    EXPECT_EQ(dlg.Lista->Cells(0, 9), "C9");
    EXPECT_TRUE(dlg.LblOcultos->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.LblOcultos->Caption(), "Hay 2 filtros más que no se muestran aquí.");
    SaveScreenshot(&dlg, QStringLiteral("filtros_ocultos"));
    dlg.Lista->SetCells(1, 1, "nuevo");
    dlg.BtnAceptar->Click();
  });
  // Called directly because this data source belongs to no control of the form.
  EditarFiltros(fuente);
  // C1 was added first, so its entry is first in the list before the dialog.
  todos.replace(0, "C1=nuevo");
  QStringList despues = fuente->Filtros().ToQStringList();
  // The edit may change the order, so both lists are sorted before comparing.
  std::sort(todos.begin(), todos.end());
  std::sort(despues.begin(), despues.end());
  EXPECT_EQ(despues, todos);
}

TEST_F(KelActionsFormTest, TheCaseChoiceIsOfferedForTextOnly) {
  // Case may be ignored, and the current choice is not to ignore it.
  SetVariable("FILTROS_PUEDEN_IGNORAR_MAYUS_MINUS", "S");
  SetVariable("FILTROS_IGNORAR_MAYUS_MINUS", "N");
  int altoTexto = 0;
  ModalDriver::Instance().NextForm<TDlgFiltro>([&](TDlgFiltro& dlg) {
    EXPECT_TRUE(dlg.CBIgnorar->Visible());
    altoTexto = dlg.Height();
    dlg.CBIgnorar->SetChecked(true);
    dlg.EdtFiltro->SetText("abc");
    dlg.BtnCancelar->Click();
  });
  QString filtro;
  bool ignorar = false;
  EXPECT_EQ(EditarFiltro(form_->Query, "CODIGO", filtro, ignorar), mrCancel);
  // The typed text and the checkbox come back even though the answer is Cancel.
  EXPECT_EQ(filtro, "abc");  // handed back also when cancelled
  EXPECT_TRUE(ignorar);
  // Ticking the box stored the choice in the variable.
  EXPECT_EQ(GetVariable("FILTROS_IGNORAR_MAYUS_MINUS"), "S");

  TMemoryData numeros;
  numeros.FieldDefs().Add("N", ftInteger);
  numeros.Open();
  ModalDriver::Instance().NextForm<TDlgFiltro>([&](TDlgFiltro& dlg) {
    EXPECT_FALSE(dlg.CBIgnorar->Visible());
    // With the case checkbox hidden the dialog is 24 pixels shorter than for a text field.
    EXPECT_EQ(dlg.Height(), altoTexto - 24);
    dlg.BtnAceptar->Click();
  });
  EXPECT_EQ(EditarFiltro(&numeros, "N", filtro, ignorar), mrOk);
  EXPECT_FALSE(ignorar);
  // An unknown field returns 0, neither mrOk nor mrCancel, and no handler is waiting for a dialog.
  EXPECT_EQ(EditarFiltro(&numeros, "NO_EXISTE", filtro, ignorar), 0);
}

// Ctrl+F8 lists the current record field by field, NOMBRE before CODIGO, under a caption naming
// the table.
TEST_F(KelActionsFormTest, CtrlF8ShowsTheRecordLastFieldFirst) {
  form_->Query->First();
  const QString codigo = form_->Query->FieldByName("CODIGO")->AsString();
  ModalDriver::Instance().NextForm<TDlgZoom>([&](TDlgZoom& dlg) {
    EXPECT_EQ(dlg.Caption(), "Zoom - OV_RECURSO_ESTADO");
    QStringList filas;
    for (dlg.Lista->First(); !dlg.Lista->Eof(); dlg.Lista->Next())
      filas << dlg.Lista->FieldByName("NomInt")->AsString() + "=" + dlg.Lista->FieldByName("ContCampo")->AsString();
    EXPECT_EQ(filas.join(" ").toStdString(),
              ("NOMBRE=" + form_->Query->FieldByName("NOMBRE")->AsString() + " CODIGO=" + codigo).toStdString());
    SaveScreenshot(&dlg, QStringLiteral("zoom"));
    dlg.BtnAceptar->Click();
  });
  KeyTo(form_, Qt::Key_F8, Qt::ControlModifier);
}

// The folder chooser answers a given folder; the other dialogs are not expected.
class CarpetaElegida : public DialogProvider {
 public:
  // Answers every folder request with the given folder; messages get Cancel and the other requests
  // are refused.
  explicit CarpetaElegida(QString carpeta) : carpeta_(std::move(carpeta)) {}
  TModalResult Message(const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, TMsgDlgButtons) override {
    return mrCancel;
  }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  bool File(TFileRequest&) override { return false; }
  // Sets the chosen folder and returns true, as if the user accepted it.
  bool Folder(const QString&, QString& folder) override {
    folder = carpeta_;
    return true;
  }
  bool Color(TColor&) override { return false; }
  bool Date(TDateRequest&) override { return false; }

 private:
  QString carpeta_;
};

// Records the files the desktop is asked to open, in place of the desktop's handlers.
class Escritorio : public QObject {
  Q_OBJECT
 public:
  // Registers itself for "file" URLs; QDesktopServices calls the slot by its name, which is why
  // Abrir is Q_INVOKABLE.
  Escritorio() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Abrir"); }
  // Unregisters so later tests reach the desktop's own handler again.
  ~Escritorio() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
  Q_INVOKABLE void Abrir(const QUrl& url) { Abiertos << url.toLocalFile(); }
  QStringList Abiertos;
};

// The exported file is the user's alone under any umask, also once moved.
TEST_F(KelActionsFormTest, ExportingWritesTheFileAndOffersToMoveIt) {
  // raiz holds the export folder; otra is where the file is moved.
  QTemporaryDir raiz, otra;
  // A folder of a long name: the message still reads whole.
  const QString exportar = QDir(raiz.path()).filePath("Documentos de la oficina central/Exportaciones de Ovanta");
  ASSERT_TRUE(QDir().mkpath(exportar));
  principal_->CarpetaExport = exportar;
  // With a umask of 0, a result of 0600 shows the export sets the bits itself.
  const ScopedUmask mascara(0);
  EXPECT_TRUE(principal_->EjecutarAccion(principal_->Accion("DBExportarExcel")));
  TDlgExportResultado* dlg = nullptr;
  // Keeps the last result dialog among the screen's forms.
  for (int i = 0; i < Screen()->FormCount(); ++i)
    if (auto* d = qobject_cast<TDlgExportResultado*>(Screen()->Forms(i))) dlg = d;
  ASSERT_NE(dlg, nullptr);
  // The form stays disabled while the result dialog is open; it is enabled again once the dialog
  // goes.
  EXPECT_FALSE(form_->isEnabled());
  EXPECT_EQ(QFileInfo(dlg->Fichero).path(), exportar);
  EXPECT_TRUE(QFile::exists(dlg->Fichero));
  EXPECT_EQ(PermissionBits(dlg->Fichero), 0600u);
  // It holds no data of its own: no transaction of its own on the server.
  EXPECT_FALSE(dlg->IBT()->Active());
  EXPECT_EQ(dlg->LblMsg->Caption(),
            QStringLiteral("%1 registros exportados al fichero %2").arg(Filas()).arg(dlg->Fichero));
  SaveScreenshot(dlg, QStringLiteral("exportar"));
  // Measures the caption wrapped at the label's width, so the long path must fit the label's
  // height.
  const TCanvas lienzo(dlg->LblMsg->Font());
  EXPECT_LE(lienzo.TextHeight(dlg->LblMsg->Caption(), dlg->LblMsg->Width(), tfWordBreak | tfCenter),
            dlg->LblMsg->Height());
  EXPECT_LE(dlg->BtnCambiar->geometry().right(), dlg->BtnAceptar->geometry().left());
  EXPECT_LE(dlg->BtnAceptar->geometry().right(), dlg->PanelBottom->width());

  const QString nombre = QFileInfo(dlg->Fichero).fileName();
  // The folder chooser answers otra only for this click; the previous provider is put back at
  // once.
  auto anterior = SetDialogProvider(std::make_unique<CarpetaElegida>(otra.path()));
  dlg->BtnCambiar->Click();
  SetDialogProvider(std::move(anterior));
  // The file keeps its name and its 0600 bits in the new folder, leaves the old one, and the new
  // folder becomes the export folder.
  EXPECT_EQ(dlg->Fichero, QDir(otra.path()).filePath(nombre));
  EXPECT_TRUE(QFile::exists(dlg->Fichero));
  EXPECT_EQ(PermissionBits(dlg->Fichero), 0600u);
  EXPECT_FALSE(QFile::exists(QDir(exportar).filePath(nombre)));
  EXPECT_TRUE(dlg->LblMsg->Caption().endsWith(dlg->Fichero));
  EXPECT_EQ(principal_->CarpetaExport, otra.path());

  // "Abrir": the program of the user's own configuration, else the desktop's handler of the
  // file's type; never the path kept in the database (any user may write that).
  Escritorio escritorio;
  // A configured program that does not exist gives an error instead of the desktop handler.
  principal_->ProgramaHojaCalculo = QDir(otra.path()).filePath("no-existe");
  EXPECT_EQ(ErrorOf([&] { dlg->BtnAbrirClick(dlg->BtnAbrir); }),
            "No se puede averiguar el acceso al programa de hoja de cálculo");
  principal_->ProgramaHojaCalculo.clear();
  TDM* dm = principal_->GetConexionActual();
  // The database path is set to a real program, yet the file must still go to the desktop handler;
  // the guard clears the path.
  dm->SetExcelPath("/bin/true");
  auto borrar = qScopeGuard([dm] { dm->SetExcelPath(""); });
  // Turns null once the dialog is deleted, which the posted events do after Abrir.
  QPointer<TDlgExportResultado> abierto(dlg);
  dlg->BtnAbrirClick(dlg->BtnAbrir);
  EXPECT_EQ(escritorio.Abiertos, QStringList{dlg->Fichero});
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(abierto.isNull());
  EXPECT_TRUE(form_->isEnabled());
}

TEST_F(KelActionsFormTest, TotalsCountTheRecords) {
  // The totals box is answered with OK and its text recorded.
  Responder(mrOk);
  form_->Query->Next();
  const int antes = form_->Query->RecNo();
  EXPECT_FALSE(principal_->EjecutarAccion(principal_->Accion("DBTotales")));
  // The query shows no floating fields here, so the only line is the record count; Filas() in this
  // line walks the cursor to Eof.
  EXPECT_EQ(mensajes_, QStringList{QStringLiteral("Nº de registros = %1").arg(Filas())});
  form_->Query->First();
  // From the first record, moving by antes - 1 reaches record antes again.
  form_->Query->MoveBy(antes - 1);
  EXPECT_EQ(form_->Query->RecNo(), antes);
}

// Each action switches the page and focuses its first control: Nombre on the second, Codigo on the
// first.
TEST_F(KelActionsFormTest, CtrlPgDnAndPgUpMoveToThePageAndItsFirstControl) {
  EXPECT_EQ(form_->Paginas->ActivePageIndex(), 0);
  EXPECT_TRUE(principal_->EjecutarAccion(principal_->Accion("NavCtrlPgDown")));
  EXPECT_EQ(form_->Paginas->ActivePageIndex(), 1);
  EXPECT_EQ(QApplication::focusWidget(), form_->Nombre);
  EXPECT_TRUE(principal_->EjecutarAccion(principal_->Accion("NavCtrlPgUp")));
  EXPECT_EQ(form_->Paginas->ActivePageIndex(), 0);
  EXPECT_EQ(QApplication::focusWidget(), form_->Codigo);
}

TEST_F(KelActionsFormTest, CopyCutAndPasteInAMemo) {
  form_->SetActiveControl(form_->Memo);
  form_->Memo->setPlainText("uno dos");
  form_->Memo->selectAll();
  // Ctrl+X on the focused memo moves the selected text to the clipboard, and Ctrl+V puts it back.
  KeyTo(form_, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(form_->Memo->toPlainText(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "uno dos");
  KeyTo(form_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(form_->Memo->toPlainText(), "uno dos");
}

TEST_F(KelActionsFormTest, ImportingASpreadsheetIsNotSupported) {
  EXPECT_EQ(ErrorOf([] { principal_->EjecutarAccion(principal_->Accion("DBImportarExcel")); }),
            "Función TDMPrincipal.DBImportarExcelExecuteno no soportada.");
}

}  // namespace

}  // namespace ov::test

#include "kelactions_form_test.moc"
