// The form bases on the demo database: the class chain, the life cycle and its messages, the
// form's transaction at accept, cancel, hide and close, child forms, and the disconnect veto.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"
#include "platform/gui/screen.h"

#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/unitformbase.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stringgrid.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"
#include "platform/memdataset.h"
#include "platform/xmlconfig.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

namespace ov::test {

using namespace ov::testing;

namespace {

QStringList vida;
bool fallaAlAbrir = false;
// When true, TFormPrueba::DoAbrirDatasets throws right after logging, so the table is never
// opened; SetUp sets it back to false before every test.
bool fallaAlGuardar = false;

// The suite's main form; it adds nothing to TFormBase, so the main form's link to the current
// connection is tested as the base builds it.
class TFormPrincipalPrueba : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

// A connected form with a memory table behind a data source; records its life.
class TFormPrueba : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  // Logged last, so every expected sequence can show that the form was really freed and which
  // events came before.
  ~TFormPrueba() override { vida << "Destroy"; }

  // Owned by the form through Make and set in CreateComponents; it stays null until then.
  TMemoryData* Tabla = nullptr;

  // Logs before delegating, so LifeCycleOrder can see that the code given at creation is applied
  // after PonerTitulo; ParameterString also calls it directly.
  void SetCode(const QString& value) override {
    vida << "SetCode " + value;
    TFormBase::SetCode(value);
  }

 protected:
  // Calls the base first so its components exist before the table is built; the table gets one
  // NOMBRE string field of 20 characters, and the data source is linked to it.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Tabla = Make<TMemoryData>(this, "Tabla");
    Tabla->FieldDefs().Add("NOMBRE", ftString, 20);
    // The flag is read when each post happens, not when the form is built, so a test can switch
    // the failure on and off while the form is open.
    Tabla->BeforePost = [](TDataSet*) {
      if (fallaAlGuardar) throw Exception("No se puede guardar");
    };
    auto* fuente = Make<TDataSource>(this, "Fuente");
    fuente->SetDataSet(Tabla);
    // The title handler only logs; the expected sequence puts it right after DoAbrirDatasets and
    // before SetCode.
    OnPonerTitulo = [](QObject*) { vida << "PonerTitulo"; };
  }
  // The base runs first, and the log line comes after it; "Loaded" is the first entry of every
  // creation sequence the tests expect.
  void Loaded() override {
    TFormBase::Loaded();
    vida << "Loaded";
  }
  void FormCreate(QObject* sender) override {
    TFormBase::FormCreate(sender);
    vida << "FormCreate";
  }
  // Logs before the check, so a failed opening still shows DoAbrirDatasets in vida, followed
  // directly by Destroy with no PonerTitulo, SetCode or FormAbierto.
  void DoAbrirDatasets() override {
    vida << "DoAbrirDatasets";
    if (fallaAlAbrir) throw Exception("No se puede abrir");
    Tabla->Open();
  }
  void FormAbierto() override { vida << "FormAbierto"; }
  // The bool is formatted as a number, so a posted flag of 1 with data 42 logs "Notificacion 1 42"
  // and a false flag logs 0.
  void Notificacion(bool flag, int dato) override { vida << QStringLiteral("Notificacion %1 %2").arg(flag).arg(dato); }
  // Logs and then leaves the closing to the base, so every way of closing a form shows up as
  // "DoClose" before "Destroy".
  void DoClose(TCloseAction& action) override {
    vida << "DoClose";
    TFormBase::DoClose(action);
  }
};

// A form whose handler on the table uses a member of its own level.
class TFormConManejador : public TFormPrueba {
  Q_OBJECT
 public:
  using TFormPrueba::TFormPrueba;
  // This destructor runs before TFormPrueba's, so freeing logs "Destroy derivado" and then
  // "Destroy".
  ~TFormConManejador() override { vida << "Destroy " + nivel_; }

 protected:
  void CreateComponents() override {
    TFormPrueba::CreateComponents();
    // The handler captures this and reads nivel_, a member of this level. If the pending post at
    // freeing ran after this level's destructor, nivel_ would already be gone;
    // FreeingPostsBeforeTheDerivedLevelIsGone checks that the post comes first.
    Tabla->AfterPost = [this](TDataSet*) { vida << "AfterPost " + nivel_; };
  }

 private:
  QString nivel_ = QStringLiteral("derivado");
};

// A form with no data module of its own; FormsOtherThanTheMainFormNeedADataModule expects
// FormCreate to reject it when its owner's module is not a TDM.
class TFormSinDM : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

// Controls that publish the data source they work on.
class TEditConFuente : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource MEMBER DataSource)
 public:
  using TEdit::TEdit;
  // Exposed as the Qt property DataSource through MEMBER, so code can read it by name through the
  // meta-object; DataSourceBeingEdited expects the form to find Fuente through the focused edit.
  QObject* DataSource = nullptr;
};

class TRejillaConFuente : public TStringGrid {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource MEMBER DataSource)
 public:
  using TStringGrid::TStringGrid;
  // The grid publishes the same source as the edit, yet the form is expected to ignore it when the
  // grid has the focus.
  QObject* DataSource = nullptr;
};

// A named form with a grid, a tool bar in a control bar and an edit on a data source.
class TFormDisposicion : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TRejillaConFuente* Rejilla = nullptr;
  TToolBar* Barra = nullptr;
  TEditConFuente* Edit = nullptr;
  TDataSource* Fuente = nullptr;

 protected:
  // Nombrar gives the name that XMLPropStorage uses as its root section. The 300x200 bounds are
  // the designed size that LayoutRestoredOnFirstShowAndSavedOnClose expects to see until the form
  // is shown.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Nombrar("FormDisposicion");
    SetBounds(0, 0, 300, 200);
    // The control bar is aligned to the top and holds the tool bar, which holds the one button
    // BtnNuevo; ScaleOfGridFontsAndToolBars measures all three.
    auto* control = Make<TControlBar>(this, this, "ControlBar");
    control->SetAlign(alTop);
    Barra = Make<TToolBar>(this, control, "Barra");
    auto* boton = Make<TToolButton>(this, Barra, "BtnNuevo");
    boton->SetCaption("Nuevo");
    Rejilla = Make<TRejillaConFuente>(this, this, "Rejilla");
    Rejilla->SetBounds(0, 40, 200, 100);
    Fuente = Make<TDataSource>(this, "Fuente");
    Edit = Make<TEditConFuente>(this, this, "Edit");
    Edit->SetBounds(0, 150, 100, 24);
    // Both controls point at the same source, so only the kind of the focused control decides what
    // GetDataSourceEdicion returns.
    Edit->DataSource = Rejilla->DataSource = Fuente;
  }
};

using ov::test::ErrorOf;

class FormBaseTest : public PrincipalSuite<TFormPrincipalPrueba> {
 protected:
  // Registers the test forms so CrearFormHijo can create them from their meta-objects. The main
  // form is created through the application before CrearModulo.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormPrueba>();
    RegisterFormClass<TFormSinDM>();
    RegisterFormClass<TFormDisposicion>();
    principal_ = Application()->CreateForm<TFormPrincipalPrueba>();
    CrearModulo();
  }
  void SetUp() override {
    // Every test starts with an empty log and with both failure switches off, whatever the
    // previous test left behind.
    vida.clear();
    fallaAlAbrir = fallaAlGuardar = false;
  }
  void TearDown() override {
    // Posted messages are processed first, so closes and frees deferred by the test still run
    // before the base teardown; if the processing fails, the test fails.
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  static TFormPrueba* Hijo(TForm* creador, int id = 0, const QString& code = QString()) {
    // qobject_cast gives null if the created form is not a TFormPrueba. The defaults are id 0 and
    // an empty code.
    return qobject_cast<TFormPrueba*>(CrearFormHijo(creador, &TFormPrueba::staticMetaObject, id, code));
  }
  // Writes the company's telephone in the form's transaction.
  static void Escribir(TFormBase* form, const QString& telefono) {
    // The update runs in the form's own transaction, so it stays uncommitted until that
    // transaction ends. Telefono reads through Scalar, a separate path, and sees the new value
    // only after a commit.
    TIBSQL sql;
    sql.SetDatabase(form->IBT()->DefaultDatabase());
    sql.SetTransaction(form->IBT());
    sql.SQL()->SetText("update EMPRESA set TELEFONO = '" + telefono + "'");
    sql.ExecQuery();
  }
  static QString Telefono() { return Scalar("select TELEFONO from EMPRESA").toString(); }
};

}  // namespace

TEST_F(FormBaseTest, MainFormFollowsTheCurrentConnection) {
  // The main form uses the current TDM as its data module, dm_ as its main module, and that
  // connection's production database as its transaction's default.
  EXPECT_EQ(principal_->DataModule(), dm_->GetConexionActual());
  EXPECT_EQ(principal_->DMPrincipal(), dm_);
  EXPECT_EQ(principal_->IBT()->DefaultDatabase(), dm_->GetConexionActual()->IBDBProd());
}

TEST_F(FormBaseTest, ClassChain) {
  QPointer<TFormPrueba> form = Hijo(principal_);
  form->SetName("FormPruebaCLIENTES");
  // The chain is the form's name followed by its class names in brackets, from the most derived
  // class down to TForm, joined with ';'.
  EXPECT_EQ(GetCadenaClases(form), "FormPruebaCLIENTES;[TFormPrueba];[TFormBase];[TKelFormBase];[TForm]");
  delete form;
}

TEST_F(FormBaseTest, LifeCycleOrder) {
  // "creada" is logged right after Hijo returns. Everything before it happens inside creation, and
  // FormAbierto comes later, from a posted message that ProcessPosted delivers.
  QPointer<TFormPrueba> form = Hijo(principal_, 7, "NOMBRE_TABLA=CLIENTES");
  vida << "creada";
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->Owner(), Application());  // created from the main form
  EXPECT_EQ(form->Id(), 7);
  EXPECT_TRUE(form->IBT()->Active());
  EXPECT_TRUE(form->Tabla->Active());
  EXPECT_EQ(form->DMPrincipal(), dm_);
  // Only posted here; the next ProcessPosted runs the close and the deferred free, and QPointer
  // then reads null.
  PostMessage(form, WM_CERRAR_FORM);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(vida, QStringList({"Loaded", "FormCreate", "DoAbrirDatasets", "PonerTitulo",
                               "SetCode NOMBRE_TABLA=CLIENTES", "creada", "FormAbierto", "DoClose", "Destroy"}));
}

TEST_F(FormBaseTest, AFailedOpeningDestroysTheFormWithoutOpenedMessage) {
  fallaAlAbrir = true;
  // The exception from DoAbrirDatasets reaches the caller of Hijo, and the half-built form is
  // freed.
  EXPECT_EQ(ErrorOf([] { Hijo(principal_); }), "No se puede abrir");
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(vida, QStringList({"Loaded", "FormCreate", "DoAbrirDatasets", "Destroy"}));
}

TEST_F(FormBaseTest, WithoutOpeningTheTransactionStartsWhenShown) {
  // Rolling back ends the transaction that creation started. With dataset opening turned off, Show
  // is expected to start the transaction again by itself.
  auto* form = CreateDesigned<TFormPrueba>(principal_);
  EXPECT_TRUE(form->IBT()->Active());
  form->IBT()->Rollback();
  form->SetAbrirDatasets(false);
  form->Show();
  EXPECT_TRUE(form->IBT()->Active());
  delete form;
}

TEST_F(FormBaseTest, FormsOtherThanTheMainFormNeedADataModule) {
  TDataModule otro;
  auto* dueno = CreateDesigned<TFormPrueba>(principal_);
  // The qualified call skips TFormBase's TDM check, so dueno holds a plain TDataModule. A form
  // created with dueno as owner then fails in FormCreate, and TFormBase::SetDataModule throws,
  // leaving the module set through the base in place.
  dueno->TKelFormBase::SetDataModule(&otro);
  EXPECT_EQ(ErrorOf([&] { CreateDesigned<TFormSinDM>(dueno); }),
            "TFormBase.FormCreate error interno: No se ha asignado el DataModule.");
  EXPECT_EQ(ErrorOf([&] { dueno->SetDataModule(&otro); }),
            "TFormBase.SetDataModule error interno: El DataModule no es de tipo TDM (o es nulo).");
  EXPECT_EQ(dueno->DataModule(), &otro);
  delete dueno;
}

TEST_F(FormBaseTest, TransactionAtAcceptCancelHideAndClose) {
  const QString original = Telefono();
  struct Case {
    const char* name;
    std::function<void(TFormPrueba*)> fin;
    bool committed;
  };
  // Only Aceptar commits the form's transaction. Cancelar, Close and a posted WM_CERRAR_FORM each
  // roll back, and every case frees the form.
  const Case cases[] = {
      {"Aceptar", [](TFormPrueba* f) { f->Aceptar(nullptr); }, true},
      {"Cancelar", [](TFormPrueba* f) { f->Cancelar(nullptr); }, false},
      {"Close", [](TFormPrueba* f) { f->Close(); }, false},
      {"WM_CERRAR_FORM", [](TFormPrueba* f) { PostMessage(f, WM_CERRAR_FORM); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TFormPrueba> form = Hijo(principal_);
    Escribir(form, "600 000 000");
    c.fin(form);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Telefono(), c.committed ? "600 000 000" : original);
    // Puts the original telephone back so the next case starts from the same value, whether or not
    // this case committed.
    Exec({"update EMPRESA set TELEFONO = '" + original + "'"});
  }
}

TEST_F(FormBaseTest, ModalForm) {
  const QString original = Telefono();
  struct Case {
    const char* name;
    std::function<void(TFormPrueba&)> step;
    TModalResult result;
    bool committed;
  };
  // ShowModal returns mrOk after Aceptar and mrCancel after Cancelar or a window close; only the
  // accept commits.
  const Case cases[] = {
      {"Aceptar", [](TFormPrueba& f) { f.Aceptar(nullptr); }, mrOk, true},
      {"Cancelar", [](TFormPrueba& f) { f.Cancelar(nullptr); }, mrCancel, false},
      {"window close", [](TFormPrueba& f) { f.Close(); }, mrCancel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPointer<TFormPrueba> form = Hijo(principal_);
    // Hijo shows a form created from the main form, so it is hidden first, and ShowModal then
    // displays it.
    form->Hide();
    Escribir(form, "600 000 001");
    // Queues the step to run on the next modal TFormPrueba, from inside the ShowModal call below.
    ModalDriver::Instance().NextForm<TFormPrueba>(c.step);
    EXPECT_EQ(form->ShowModal(), c.result);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_TRUE(form.isNull());  // a closed form is released
    EXPECT_EQ(Telefono(), c.committed ? "600 000 001" : original);
    Exec({"update EMPRESA set TELEFONO = '" + original + "'"});
  }
}

TEST_F(FormBaseTest, AFailedPostKeepsTheFormOpenWithTheEdit) {
  QPointer<TFormPrueba> form = Hijo(principal_);
  form->Hide();
  fallaAlGuardar = true;
  // ErrorOf catches the exception from the accept, so the single exception report expected at the
  // end is the one raised when the post fails at close.
  ModalDriver::Instance().NextForm<TFormPrueba>([&](TFormPrueba& f) {
    f.Tabla->Append();
    f.Tabla->FieldByName("NOMBRE")->SetAsString("Ana");
    EXPECT_EQ(ErrorOf([&] { f.Aceptar(nullptr); }), "No se puede guardar");
    EXPECT_EQ(f.ModalResult(), mrNone);
    f.Close();  // the post fails again at close: the form stays
    // Deferred to the event loop so the checks run after the failed close has been handled; the
    // form must still be visible and inserting with its value. The flag is then cleared and the
    // accept closes the form with mrOk.
    QTimer::singleShot(0, &f, [&f] {
      EXPECT_TRUE(f.isVisible());
      EXPECT_EQ(f.Tabla->State(), dsInsert);
      EXPECT_EQ(f.Tabla->FieldByName("NOMBRE")->AsString(), "Ana");
      fallaAlGuardar = false;
      f.Aceptar(nullptr);
    });
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  ASSERT_TRUE(ProcessPosted());
  const auto reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "No se puede guardar");
}

// Freeing a form posts its pending edit while the whole form exists: the handler of the derived
// level runs before that level's destructor, never after.
TEST_F(FormBaseTest, FreeingPostsBeforeTheDerivedLevelIsGone) {
  auto* form = CreateDesigned<TFormConManejador>(principal_);
  form->Tabla->Open();
  form->Tabla->Append();
  form->Tabla->FieldByName("NOMBRE")->SetAsString("Ana");
  // Cleared so the log holds only what freeing the form does.
  vida.clear();
  delete form;
  EXPECT_EQ(vida, QStringList({"AfterPost derivado", "Destroy derivado", "Destroy"}));
}

TEST_F(FormBaseTest, CancelDropsPendingEditsFirst) {
  QPointer<TFormPrueba> form = Hijo(principal_);
  form->Tabla->Append();
  // The first cancel only drops the pending insert and leaves the table browsing; the form stays
  // open until a second cancel.
  form->Cancelar(nullptr);
  EXPECT_EQ(form->Tabla->State(), dsBrowse);
  ASSERT_TRUE(ProcessPosted());
  ASSERT_FALSE(form.isNull());
  form->Cancelar(nullptr);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(form.isNull());
}

TEST_F(FormBaseTest, ChildForms) {
  QPointer<TFormPrueba> creador = Hijo(principal_);
  // From a shown form: owned by it, shown; blocking keeps the creator disabled until it closes.
  QPointer<TFormPrueba> hijo =
      qobject_cast<TFormPrueba*>(CrearFormHijoBloqueando(creador, &TFormPrueba::staticMetaObject, 0, QString()));
  EXPECT_EQ(hijo->Owner(), creador.data());
  EXPECT_EQ(hijo->FormLlamador(), creador.data());
  EXPECT_TRUE(hijo->isVisible());
  EXPECT_FALSE(creador->isEnabled());
  // The creator is hidden before the child closes. When the blocking child ends, it is expected to
  // enable the creator and show it again.
  creador->Hide();
  hijo->Close();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(hijo.isNull());
  EXPECT_TRUE(creador->isEnabled());
  EXPECT_TRUE(creador->isVisible());
  // From a modal form: not shown, the creator shows it.
  creador->Hide();
  // A child created from inside a modal form is not shown. Cancelling the modal creator frees it,
  // and the child goes with its owner.
  ModalDriver::Instance().NextForm<TFormPrueba>([&](TFormPrueba& f) {
    hijo = Hijo(&f);
    EXPECT_FALSE(hijo->isVisible());
    f.Cancelar(nullptr);
  });
  creador->ShowModal();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(creador.isNull());
  EXPECT_TRUE(hijo.isNull());  // freed with its owner
}

TEST_F(FormBaseTest, Messages) {
  QPointer<TFormPrueba> form = Hijo(principal_);
  form->Tabla->Append();
  form->Tabla->FieldByName("NOMBRE")->SetAsString("Eva");
  // The main form is not editing this table, so the post sent to it does nothing; the one sent to
  // the form posts the row and leaves one record.
  PostMessage(principal_, WM_POST_DATASET, TMessageParam(), form->Tabla);  // not editing there: nothing
  PostMessage(form, WM_POST_DATASET, TMessageParam(), form->Tabla);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(form->Tabla->State(), dsBrowse);
  EXPECT_EQ(form->Tabla->RecordCount(), 1);
  delete form;
}

TEST_F(FormBaseTest, Notifications) {
  QPointer<TFormPrueba> form = Hijo(principal_);
  ASSERT_TRUE(ProcessPosted());
  vida.clear();
  PostMessage(form, WM_FORM_NOTIFICACION, 1, 42);
  ASSERT_TRUE(ProcessPosted());
  // No event processing follows this call, so NotificarForms must reach the form before it
  // returns; the log shows the posted notification first and this one second.
  dm_->NotificarForms(false, 7);
  EXPECT_EQ(vida, QStringList({"Notificacion 1 42", "Notificacion 0 7"}));
  delete form;
}

TEST_F(FormBaseTest, DisconnectIsVetoedByAnOpenForm) {
  TDM* dm = dm_->GetConexionActual();
  QPointer<TFormPrueba> form = Hijo(principal_);
  // The open child form vetoes the disconnection, and the connection stays up. Once the child is
  // freed, the same call disconnects.
  dm->SetConectado(false);
  EXPECT_TRUE(dm->Conectado());
  delete form;
  // The main form alone does not keep the connection.
  dm->SetConectado(false);
  EXPECT_FALSE(dm->Conectado());
  dm->SetConectado(true);
  EXPECT_TRUE(dm->Conectado());
}

TEST_F(FormBaseTest, ParameterString) {
  // The quoted SQL value keeps its inner semicolon, the empty segment between ";;" is skipped, and
  // B without '=' still counts, giving 3 parameters: A, SQL and B.
  QPointer<TFormPrueba> form = Hijo(principal_, 0, "A=1; SQL=\"select 1 from X where B = 'a;b'\";;B;");
  EXPECT_EQ(form->Parametros().Values("SQL"), "select 1 from X where B = 'a;b'");
  // The lookup ignores case: "a" finds A's value.
  EXPECT_EQ(form->Parametros().Values("a"), "1");
  EXPECT_EQ(form->Parametros().Count(), 3);
  vida.clear();
  // Setting an empty code clears Code but keeps the parameters already parsed.
  form->SetCode("");
  EXPECT_EQ(form->Parametros().Count(), 3);
  EXPECT_EQ(form->Code(), "");
  delete form;
}

TEST_F(FormBaseTest, LayoutRestoredOnFirstShowAndSavedOnClose) {
  QTemporaryDir carpeta;
  QObject arranque;
  // The start object's XMLFileName property points into the temporary folder, so the layout is
  // saved there and deleted with it.
  arranque.setProperty("XMLFileName", carpeta.filePath("ovanta.xml"));
  RegistrarArranque(&arranque);
  QPointer<TFormDisposicion> form = CreateDesigned<TFormDisposicion>(principal_);
  EXPECT_EQ(form->XMLPropStorage()->RootSection(), "FormDisposicion");
  form->Show();
  form->SetBounds(50, 60, 320, 210);
  const QRect guardado = form->BoundsRect();
  // Closing saves the layout under the form's name, so the saved width and height are the 320 and
  // 210 set here.
  form->Close();
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form.isNull());
  const auto config = TXMLConfig::Open(carpeta.filePath("ovanta.xml"));
  EXPECT_EQ(config->GetValue("FormDisposicion", "Width", ""), "320");
  EXPECT_EQ(config->GetValue("FormDisposicion", "Height", ""), "210");

  // A layout saved minimised reopens in the normal state.
  config->SetValue("FormDisposicion", "WindowState", QString::number(wsMinimized));
  // Flushed so the next form reads the minimised state from the file.
  config->Flush();
  form = CreateDesigned<TFormDisposicion>(principal_);
  EXPECT_EQ(form->Width(), 300);  // the design until shown
  form->Show();
  // The first Show restores the saved bounds but shows the form normally, not minimised.
  EXPECT_EQ(form->BoundsRect(), guardado);
  EXPECT_EQ(form->WindowState(), wsNormal);
  // A second form of the class at the same time keeps its own name.
  std::unique_ptr<TFormDisposicion> otra(CreateDesigned<TFormDisposicion>(principal_));
  EXPECT_EQ(otra->Name(), "FormDisposicion_1");
  delete form;
}

// A damaged or foreign layout never hides the window: what is restored and saved shows on the
// desktop, at least at a size that can be seen.
TEST_F(FormBaseTest, DamagedLayoutsShowOnTheDesktop) {
  const QRect escritorio = Screen()->DesktopRect();
  const struct {
    const char* nombre;
    const char* atributos;
  } casos[] = {
      {"huge and negative", R"(Height="999999999" Width="-5")"},
      {"empty", R"(Left="10" Top="10" Width="0" Height="0")"},
      {"far off to the right and below", R"(Left="50000" Top="40000" Width="300" Height="200")"},
      {"off to the left and above", R"(Left="-9000" Top="-9000" Width="300" Height="200")"},
      {"not numbers", R"(Left="x" Top="" Width="ancho" Height="1e9")"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Writes the layout file with the case's attributes; after the close, Valor reads back what
    // the form saved.
    FicheroDisposicion disposicion(QByteArray("<CONFIG><FormDisposicion ") + c.atributos + " /></CONFIG>");
    QPointer<TFormDisposicion> form = CreateDesigned<TFormDisposicion>(principal_);
    form->Show();
    const QRect puesto = form->BoundsRect();
    // The restored rectangle must lie wholly inside the desktop and be at least 100 by 50.
    EXPECT_TRUE(escritorio.contains(puesto))
        << puesto.x() << "," << puesto.y() << " " << puesto.width() << "x" << puesto.height();
    EXPECT_GE(puesto.width(), 100);
    EXPECT_GE(puesto.height(), 50);
    form->Close();
    ASSERT_TRUE(ProcessPosted());
    // The saved values are read with toInt, so text that is not a number reads as 0, and the width
    // check then fails. The saved layout must therefore be numeric, on the desktop, and at least
    // 100 wide.
    const QRect guardado(
        disposicion.Valor("FormDisposicion", "Left").toInt(), disposicion.Valor("FormDisposicion", "Top").toInt(),
        disposicion.Valor("FormDisposicion", "Width").toInt(), disposicion.Valor("FormDisposicion", "Height").toInt());
    EXPECT_TRUE(escritorio.contains(guardado));
    EXPECT_GE(guardado.width(), 100);
  }
}

TEST_F(FormBaseTest, ScaleOfGridFontsAndToolBars) {
  std::unique_ptr<TFormDisposicion> form(CreateDesigned<TFormDisposicion>(principal_));
  const int tamano = TFont(form->Rejilla->font()).Size();
  form->SetEscala(1.5);
  // The font size is scaled and rounded with nearbyint; for example, a size of 9 at scale 1.5
  // gives 13.5, which rounds to 14.
  EXPECT_EQ(TFont(form->Rejilla->font()).Size(), int(std::nearbyint(tamano * 1.5)));
  // Scales above 1 turn the tool bar's captions on, and going back to 1.0 turns them off.
  EXPECT_TRUE(form->Barra->ShowCaptions());
  form->SetEscala(1.0);
  EXPECT_EQ(TFont(form->Rejilla->font()).Size(), tamano);
  EXPECT_FALSE(form->Barra->ShowCaptions());
  // The buttons take the size they need, and the bar one row of its tool bar and a margin.
  auto* boton = form->findChild<TToolButton*>("BtnNuevo");
  ASSERT_NE(boton, nullptr);
  EXPECT_EQ(boton->size(), boton->sizeHint());
  auto* control = form->findChild<TControlBar*>("ControlBar");
  // The control bar's row is the tool bar's height plus a 4-pixel margin; its client area is one
  // row tall and contains the tool bar.
  EXPECT_EQ(control->RowSize(), form->Barra->Height() + 4);
  EXPECT_EQ(control->ClientRect().height(), control->RowSize());
  EXPECT_TRUE(control->ClientRect().contains(form->Barra->geometry()));
  // A scale of 0 is ignored, and Escala stays at 1.0.
  form->SetEscala(0);  // ignored
  EXPECT_EQ(form->Escala(), 1.0);
  // A new form takes the main form's scale.
  principal_->SetEscala(2.0);
  std::unique_ptr<TFormDisposicion> nueva(CreateDesigned<TFormDisposicion>(principal_));
  principal_->SetEscala(1.0);
  EXPECT_EQ(nueva->Escala(), 2.0);
  EXPECT_EQ(TFont(nueva->Rejilla->font()).Size(), tamano * 2);
}

TEST_F(FormBaseTest, DataSourceBeingEdited) {
  std::unique_ptr<TFormDisposicion> form(CreateDesigned<TFormDisposicion>(principal_));
  // The form must be shown and active for SetFocus to move the focus; ProcessPosted after each
  // SetFocus lets the focus change arrive before the query.
  ASSERT_TRUE(ShowAndActivate(form.get()));
  EXPECT_EQ(form->GetDataSourceEdicion(), nullptr);  // no active control
  form->Edit->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(form->GetDataSourceEdicion(), form->Fuente);
  form->Rejilla->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(form->GetDataSourceEdicion(), nullptr);  // a grid is not where a record is edited
}

}  // namespace ov::test

#include "test_formbase.moc"
