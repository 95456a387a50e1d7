// The main form with the application's main data module on the demo database: the company
// entries for one and three connections, the title and status bar, the about box, the texts
// received from other programs, and its picture for review.
#include "apptest.h"
#include "guitestsupport.h"
#include "testscopes.h"

#include "app/unitdmov.h"
#include "app/unitdmprincipalov.h"
#include "app/unitformopciones.h"
#include "app/unitformprincipal.h"
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "datasets/kelfields.h"
#include "datasets/kelmemorytable.h"
#include "foundation/kelfileutils.h"
#include "foundation/trace.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgmensajes.h"
#include "framework/unitdlgselventana.h"
#include "framework/vetrautilswin.h"
#include "platform/fileutils.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/xmlconfig.h"

#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

// The application's main data module with the configuration given by the test.
class TestDMPrincipalOV : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;
  // Tests set these before Arrancar and ReadConfig copies them into the data module. TearDown
  // resets modoPruebas and formulario; conexion is not reset because every Arrancar sets it.
  static inline QString conexion;
  static inline bool modoPruebas = false;
  static inline QString formulario;

 protected:
  // Fills the data module's settings from the static fields and the suite's database credentials,
  // in place of whatever the base class would read.
  void ReadConfig() override {
    Conexion = conexion;
    Usuario = DemoAppSuite::database_->User();
    Clave = DemoAppSuite::database_->Password();
    ModoPruebas = modoPruebas;
    Formulario = formulario;
  }
};

// Binding to port 0 makes the system pick a free UDP port, which localPort reports. The socket
// closes on return, so the port is only known to be free at that moment; it is not held.
int PuertoLibre() {
  QUdpSocket socket;
  socket.bind(QHostAddress::AnyIPv4, 0);
  return socket.localPort();
}

class FormPrincipalTest : public DemoAppSuite {
 protected:
  // Replaces UT_PUERTO_ESCUCHA with five rows numbered 1 to 5. Each row gets a port the system
  // just reported free, so no fixed number is written.
  static void SetUpTestSuite() {
    DemoAppSuite::SetUpTestSuite();
    RegistrarClasesOvanta();
    // The delete runs first so that rows from an earlier run do not clash with the new NRO_ORDEN
    // values 1 to 5.
    QStringList sql{"delete from UT_PUERTO_ESCUCHA"};
    for (int i = 1; i <= 5; ++i)
      sql << QStringLiteral("insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO) values (%1, %2)")
                 .arg(i)
                 .arg(PuertoLibre());
    Exec(sql);
  }
  // The messages window is looked up by class and deleted with the data module and the form.
  // Deleting through a QPointer that a test already cleared deletes null, which does nothing.
  // ProcessPosted then lets posted work from the deletions run before the statics are reset for
  // the next test.
  void TearDown() override {
    delete BuscarFormPorClase(&TDlgMensajes::staticMetaObject);
    delete dm_;
    delete form_;
    ProcessPosted();
    TestDMPrincipalOV::modoPruebas = false;
    TestDMPrincipalOV::formulario.clear();
  }

  // The program's start: the main form, then the main data module on these connections.
  void Arrancar(const QStringList& conexiones) {
    // Several connections travel to ReadConfig as one string, separated by ';'. An empty list
    // gives an empty string.
    TestDMPrincipalOV::conexion = conexiones.join(';');
    // The form is created before the data module and must become the main form. The data module is
    // created after it, and ProcessPosted lets the start-up work it posts finish before the test
    // looks.
    form_ = Application()->CreateForm<TFormPrincipal>();
    ASSERT_EQ(Application()->MainForm(), form_.data());
    dm_ = Application()->CreateForm<TestDMPrincipalOV>();
    ProcessPosted();
  }
  // Returns null when no component has that name or when it is not a TMenuItem.
  TMenuItem* Item(const QString& name) const { return qobject_cast<TMenuItem*>(ObjectOf(form_->FindComponent(name))); }
  // Names of the visible entries under Archivo1, in menu order. Tests compare the whole list to
  // check both which entries appear and where.
  QStringList Archivo() const {
    QStringList names;
    TMenuItem* archivo = Item("Archivo1");
    for (int i = 0; i < archivo->Count(); ++i)
      if (archivo->Items(i)->Visible()) names << archivo->Items(i)->Name();
    return names;
  }
  TStatusBar* Status() const { return qobject_cast<TStatusBar*>(ObjectOf(form_->FindComponent("StatusBar"))); }

  // QPointer members become null when the object is destroyed elsewhere, so TearDown does not
  // delete them twice.
  QPointer<TFormPrincipal> form_;
  QPointer<TDMPrincipal> dm_;
};

// With one connection no company entries appear. The current connection is a TDMOV, and the form
// works on that same module.
TEST_F(FormPrincipalTest, OneConnectionHasNoCompanyEntries) {
  Arrancar({database_->Path()});
  EXPECT_EQ(Archivo(), (QStringList{"Opciones1", "ArchivoN1", "Salir1"}));
  EXPECT_TRUE(qobject_cast<TDMOV*>(dm_->GetConexionActual()));
  EXPECT_EQ(form_->GetDM(), dm_->GetConexionActual());
}

// Menu rows in a cycle or 30 levels deep, as an administrator could write them, do not stop the
// start: the program starts with its menus, the offending entries are dropped and the trace names
// them.
TEST_F(FormPrincipalTest, ACyclicOrTooDeepMenuChainIsDroppedAndTheProgramStarts) {
  // Builds one menu row whose label is its own code. The row hangs under the given parent.
  const auto fila = [](const QString& codigo, const QString& padre) {
    return QStringLiteral(
               "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, ES_FIJO, "
               "ETIQUETA, ORDEN, VISIBLE, ID_COMANDO) values ('OVANTA', 'FORMPRINCIPAL', '%1', '%2', 'N', "
               "'%1', 0, 'S', 3)")
        .arg(codigo, padre);
  };
  // BUCLE1 hangs under BUCLE3, BUCLE3 under BUCLE2, and BUCLE2 under BUCLE1, so none of the three
  // ever reaches a fixed menu.
  QStringList filas{fila("BUCLE1", "BUCLE3"), fila("BUCLE2", "BUCLE1"), fila("BUCLE3", "BUCLE2")};
  // CADENA1 hangs under HERRAMIENTAS1 and each CADENAi under CADENAi-1, which makes a chain 30
  // rows deep.
  for (int i = 1; i <= 30; ++i)
    filas << fila(QStringLiteral("CADENA%1").arg(i),
                  i == 1 ? QStringLiteral("HERRAMIENTAS1") : QStringLiteral("CADENA%1").arg(i - 1));
  Exec(filas);
  // The destructor runs on every exit, including a failed ASSERT. It removes the rows added above
  // and switches the trace off again.
  struct Borrar {
    ~Borrar() {
      Exec(
          {"delete from Z_FORM_COMPONENT where COD_FORM = 'FORMPRINCIPAL' and (CODIGO starting with 'BUCLE' or "
           "CODIGO starting with 'CADENA')"});
      InitTrace(tlNone, QString(), QString(), -1, false, false);
    }
  } borrar;
  QTemporaryDir dir;
  InitTrace(tlAll, dir.filePath("traza.log"), QString(), -1, false, false);

  Arrancar({database_->Path()});
  ASSERT_TRUE(dm_);
  ASSERT_TRUE(qobject_cast<TDMOV*>(dm_->GetConexionActual()));
  // The first 19 chained entries lie at most 20 levels under the main menu (MAINMENU, HERRAMIENTAS1).
  ASSERT_NE(Item("CADENA19"), nullptr);
  // CADENA19 ends up with no children because CADENA20 was dropped.
  EXPECT_EQ(Item("CADENA19")->Count(), 0);
  for (const char* descartada : {"CADENA20", "CADENA30", "BUCLE1"})
    EXPECT_EQ(form_->FindComponent(descartada), nullptr) << descartada;
  EXPECT_EQ(Archivo(), (QStringList{"Opciones1", "ArchivoN1", "Salir1"}));
  // The expected names are 3 loop entries plus CADENA20 to CADENA30 (11 entries), which makes the
  // 14 named in the trace line.
  QStringList descartadas{"BUCLE1", "BUCLE2", "BUCLE3"};
  for (int i = 20; i <= 30; ++i) descartadas << QStringLiteral("CADENA%1").arg(i);
  const QString traza = QString::fromUtf8(LeerFichero(dir.filePath("traza.log")));
  const qsizetype linea =
      traza.indexOf("Posiblemente hay un búcle en la definición de los menús: se descartan 14 entradas");
  ASSERT_GE(linea, 0) << traza.toStdString();
  // Cuts out the one trace line. If it is the last line with no newline, indexOf gives -1, and the
  // negative length makes mid take the rest of the text.
  const QString texto = traza.mid(linea, traza.indexOf('\n', linea) - linea);
  for (const QString& codigo : descartadas) EXPECT_TRUE(texto.contains(codigo)) << codigo.toStdString();
}

// The three paths name the same database in different spellings, so they count as three
// connections. The entries come out last first, EMPRESA_2 above EMPRESA_0. Tag i points to
// connection i, all are radio items in group 9, and only connection 0 starts checked. ArchivoN2
// shows only alongside the company entries.
TEST_F(FormPrincipalTest, ThreeConnectionsAreListedLastFirstWithTheCurrentOneChecked) {
  const QString path = database_->Path();
  const QString folder = ExtractFileDir(path), name = ExtractFileName(path);
  Arrancar({path, folder + "/./" + name, folder + "//" + name});
  EXPECT_EQ(Archivo(),
            (QStringList{"Opciones1", "ArchivoN1", "EMPRESA_2", "EMPRESA_1", "EMPRESA_0", "ArchivoN2", "Salir1"}));
  for (int i = 0; i < 3; ++i) {
    TMenuItem* item = Item(QStringLiteral("EMPRESA_%1").arg(i));
    EXPECT_EQ(item->Caption(), dm_->Conexiones()[i].Modulo->NombreCorto());
    EXPECT_EQ(item->Tag(), i);
    EXPECT_TRUE(item->RadioItem());
    EXPECT_EQ(item->GroupIndex(), 9);
    EXPECT_EQ(item->Checked(), i == 0);
  }
  // Clicking the second company makes connection 1 current. The form follows it and the check
  // moves to that entry alone.
  Item("EMPRESA_1")->Click();
  EXPECT_EQ(dm_->IndiceActual(), 1);
  EXPECT_EQ(form_->GetDM(), dm_->GetConexionActual());
  EXPECT_TRUE(Item("EMPRESA_1")->Checked());
  EXPECT_FALSE(Item("EMPRESA_0")->Checked());
  EXPECT_FALSE(Item("EMPRESA_2")->Checked());
}

// The title adds the demo company's short name to "Ovanta". Panel 0 shows the user, and panel 1
// shows the test-mode text only while ModoPruebas is set. Calling PonerTitulo again clears panel
// 1.
TEST_F(FormPrincipalTest, TitleAndStatusBarFollowTheCompanyUserAndTestMode) {
  TestDMPrincipalOV::modoPruebas = true;
  Arrancar({database_->Path()});
  form_->PonerTitulo();
  EXPECT_EQ(form_->Caption(), "Ovanta - DEMO MANT");
  EXPECT_EQ(Status()->Panels(0).Text(), database_->User());
  EXPECT_EQ(Status()->Panels(1).Text(), "MODO DE PRUEBAS");
  dm_->ModoPruebas = false;
  form_->PonerTitulo();
  EXPECT_EQ(Status()->Panels(1).Text(), "");
}

// No window is active here, as under a display without window manager or with another program
// in front: the idle step leaves the main form alone, and the form puts its title once open.
TEST_F(FormPrincipalTest, TheTitleAndTheUserShowOnceTheFormHasOpened) {
  // The start-up form configured here reaches the main form as FormularioAutoArranque.
  TestDMPrincipalOV::formulario = "FormTurno";
  Arrancar({database_->Path()});
  EXPECT_EQ(Screen()->ActiveForm(), nullptr);
  EXPECT_EQ(form_->Caption(), "Ovanta - DEMO MANT");
  EXPECT_EQ(Status()->Panels(0).Text(), database_->User());
  EXPECT_EQ(form_->FormularioAutoArranque, "FormTurno");
}

// TInitApp supplies the configuration file. The property storage is active from the start, and
// closing writes the bounds set here and deactivates it.
TEST_F(FormPrincipalTest, TheLayoutIsRestoredOnTheFirstShowAndSavedOnClose) {
  Carpetas carpetas;
  TInitApp init("Ovanta", carpetas.Instalacion() + "ovanta", {});
  Arrancar({database_->Path()});
  EXPECT_TRUE(form_->XMLPropStorage()->Active());
  form_->SetBounds(30, 40, 700, 500);
  // OnClose is called directly with caFree, so no real window close is needed to save the layout.
  ASSERT_TRUE(form_->OnClose);
  TCloseAction accion = caFree;
  form_->OnClose(form_, accion);
  EXPECT_FALSE(form_->XMLPropStorage()->Active());
  const auto config = TXMLConfig::Open(init.XMLFileName);
  EXPECT_EQ(config->GetValue("FormPrincipal", "Width", ""), "700");
  EXPECT_EQ(config->GetValue("FormPrincipal", "Left", ""), "30");
  // Both are released before a new pair is made, which is the second start of the program.
  delete dm_;
  delete form_;

  // The next start keeps the design until the window first shows, before it is made.
  form_ = Application()->CreateForm<TFormPrincipal>();
  dm_ = Application()->CreateForm<TestDMPrincipalOV>();
  ProcessPosted();
  // The width 760 is the designed one. The saved 700 only applies once Show runs.
  EXPECT_EQ(form_->Width(), 760);
  form_->Show();
  EXPECT_EQ(form_->BoundsRect(), QRect(30, 40, 700, 500));
  // Released before the folders go: the data module writes the configuration back.
  delete dm_;
  delete form_;
}

// With no connection the caption is just "Ovanta", and the about text says the database and its
// version are unknown. With the demo database it names Firebird and the path.
TEST_F(FormPrincipalTest, TheAboutBoxNamesTheDatabase) {
  Arrancar({});
  const QString version = GetFileVersion(ParamStr0());
  EXPECT_EQ(form_->Caption(), "Ovanta");
  EXPECT_EQ(form_->TextoAcercaDe(),
            "Versión: " + version + "\r\n\r\nBase de datos: desconocido versión desconocido\r\n");
  delete dm_;
  delete form_;
  Arrancar({database_->Path()});
  const QString texto = form_->TextoAcercaDe();
  EXPECT_TRUE(
      texto.startsWith("Versión: " + version + "\r\n\r\nBase de datos: Firebird (" + database_->Path() + ") versión "))
      << texto.toStdString();
}

// By these cases, a text with exactly two characters before its first colon is taken as a command
// and not shown. Three letters, a longer word, or nothing before the colon is shown.
TEST(TextosRecibidos, CommandsAreNotShownOtherTextsAreFramedByTheSender) {
  struct Case {
    const char* mensaje;
    bool mostrado;
  };
  const Case cases[] = {{"Hola", true},  {"ABC:1", true}, {"Aviso: llamar", true}, {":x", true},
                        {"RA:1", false}, {"XY:", false},  {"AB:c:d", false}};
  for (const Case& c : cases) EXPECT_EQ(MostrarTextoRecibido(c.mensaje), c.mostrado) << c.mensaje;
  // The sender goes between "***" markers, even when it is empty (two spaces remain). A "Desde"
  // line is added only for a non-null address, and lines end in CRLF.
  EXPECT_EQ(TextoAviso("DEMO MANT", "Hola", QHostAddress()), "*** DEMO MANT ***\r\nHola");
  EXPECT_EQ(TextoAviso("", "Hola", QHostAddress()), "***  ***\r\nHola");
  EXPECT_EQ(TextoAviso("DEMO", "Hola", QHostAddress("192.168.1.7")), "*** DEMO ***\r\nDesde 192.168.1.7\r\nHola");
}

// The messages window of the test, with its lines.
TDlgMensajes* Mensajes() { return qobject_cast<TDlgMensajes*>(BuscarFormPorClase(&TDlgMensajes::staticMetaObject)); }
// SkipEmptyParts drops the empty piece that a trailing newline would leave.
QStringList Lineas() { return Mensajes()->MemoMsg->Text().split("\n", Qt::SkipEmptyParts); }

// Reloj replaces the clock with a value the test moves by hand, in milliseconds. "uno" at 10000
// shows the window.
TEST_F(FormPrincipalTest, ReceivedTextsPopUpTheMessagesWindowAtMostOncePerSecond) {
  Arrancar({database_->Path()});
  qint64 ahora = 10000;
  form_->Reloj = [&ahora] { return ahora; };
  form_->AddMensaje("uno");
  ASSERT_TRUE(Mensajes());
  EXPECT_TRUE(Mensajes()->Visible());
  Mensajes()->Close();  // closing only hides it
  ASSERT_TRUE(Mensajes());
  EXPECT_FALSE(Mensajes()->Visible());
  // At 10400, less than a second after the last show, "dos" and "tres" are added but the window
  // stays hidden.
  ahora += 400;
  form_->AddMensaje("dos");
  form_->AddMensaje("tres");
  EXPECT_FALSE(Mensajes()->Visible());
  EXPECT_EQ(Lineas(), (QStringList{"uno", "dos", "tres"}));
  // At 11000 a full second has passed. The window shows once, by itself, without a new message.
  ahora += 600;
  QTRY_VERIFY_WITH_TIMEOUT(Mensajes()->Visible(), 3000);  // once, when the second ends
  Mensajes()->Close();
  // "cuatro" arrives in the same second as that show, so it is not shown. At 12000 "cinco" shows
  // the window at once.
  form_->AddMensaje("cuatro");
  EXPECT_FALSE(Mensajes()->Visible());
  ahora += 1000;
  form_->AddMensaje("cinco");
  EXPECT_TRUE(Mensajes()->Visible());
  EXPECT_EQ(Lineas().size(), 5);
}

// The entry shows the existing window again rather than making a new one.
TEST_F(FormPrincipalTest, TheMessagesEntryShowsTheMessagesWindow) {
  Arrancar({database_->Path()});
  Item("Mensajes1")->Click();
  ASSERT_TRUE(Mensajes());
  EXPECT_TRUE(Mensajes()->Visible());
  TDlgMensajes* primera = Mensajes();
  Mensajes()->Close();
  Item("Mensajes1")->Click();
  EXPECT_EQ(Mensajes(), primera);
  EXPECT_TRUE(Mensajes()->Visible());
}

// The first driven dialog finds the window's row and double-clicks it, which brings that window to
// the front. The second dialog is cancelled with Escape: the hidden window stays hidden and no
// list dialog remains.
TEST_F(FormPrincipalTest, TheWindowListBringsTheChosenWindowToTheFront) {
  Arrancar({database_->Path()});
  // The unique_ptr destroys the window when the test ends.
  std::unique_ptr<TForm> otra(CreateDesigned<TForm>(nullptr));
  otra->SetName("VentanaElegida");
  otra->SetCaption("Elegida");
  ov::testing::ModalDriver::Instance().NextForm<TDlgSelVentana>([](TDlgSelVentana& d) {
    ASSERT_TRUE(d.MTCab->Locate("VENTANA_NOMBRE", "VentanaElegida", {}));
    d.KelDBGrid1DblClick(nullptr);
  });
  Item("Listadeventanas1")->Click();
  EXPECT_TRUE(otra->Visible());
  otra->Hide();
  ov::testing::ModalDriver::Instance().NextForm<TDlgSelVentana>(
      [](TDlgSelVentana& d) { ov::testing::KeyTo(&d, Qt::Key_Escape); });
  Item("Listadeventanas1")->Click();
  EXPECT_FALSE(otra->Visible());
  EXPECT_FALSE(BuscarFormPorClase(&TDlgSelVentana::staticMetaObject));
}

TEST_F(FormPrincipalTest, ScreenshotMainForm) {
  Arrancar({database_->Path()});
  form_->PonerTitulo();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  const QImage picture = ov::testing::SaveScreenshot(form_, "formprincipal");
  EXPECT_EQ(picture.size(), form_->grab().size());
  EXPECT_TRUE(ov::testing::HasSeveralColours(picture));
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// Field names are split on ';' and each named field takes the next value in order, prefixed with
// "=". An empty value drops only its own filter. An empty name ("A;;B") is skipped without using
// up a value. A name with no value left is dropped, and an empty list gives no filters.
TEST(FiltrosFicha, AnEmptyValueSkipsItsFilterOnly) {
  using Filtros = QList<QPair<QString, QString>>;
  EXPECT_EQ(FiltrosFicha("A;B;C", {"1", "", "3"}), (Filtros{{"A", "=1"}, {"C", "=3"}}));
  EXPECT_EQ(FiltrosFicha("A;;B", {"1", "2"}), (Filtros{{"A", "=1"}, {"B", "=2"}}));
  EXPECT_EQ(FiltrosFicha("A;B", {"1"}), (Filtros{{"A", "=1"}}));
  EXPECT_EQ(FiltrosFicha("", {"1"}), Filtros{});
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// The program's own start on the demo database: the start-up object with its configuration
// file, the main form and the main data module; the pictures of the main form and of its menus.
TEST_F(FormPrincipalTest, ScreenshotProgram) {
  // This start uses the real TDMPrincipalOV rather than TestDMPrincipalOV, with the configuration
  // file given to Configuracion. RunIdle lets the idle step put the title.
  Carpetas carpetas;
  TInitApp init("Ovanta", carpetas.Instalacion() + "ovanta", {});
  Configuracion(init.XMLFileName);
  form_ = Application()->CreateForm<TFormPrincipal>();
  dm_ = Application()->CreateForm<TDMPrincipalOV>();
  ProcessPosted();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form_));
  ov::testing::RunIdle();
  EXPECT_EQ(form_->Caption(), "Ovanta - DEMO MANT");
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form_, "programa")));
  // The demo database's entries under the fixed menus.
  for (const char* entrada : {"MNUINFACTIVOS", "MNUFICRECURSOS", "MNUCFGMENUS", "MNUHERUSUARIOS"})
    EXPECT_TRUE(form_->FindComponent(entrada)) << entrada;
  // The '&' accelerator markers are removed before the captions are compared. Only the four
  // data-driven menus are popped up at the form's top-left corner, captured and hidden again.
  for (QAction* action : form_->MenuBar()->actions()) {
    const QString nombre = action->text().remove('&');
    if (!action->menu() || !QStringList{"Configuración", "Fichas", "Informes", "Herramientas"}.contains(nombre))
      continue;
    action->menu()->popup(form_->mapToGlobal(QPoint(0, 0)));
    ProcessPosted();
    EXPECT_TRUE(
        ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(action->menu(), "menu-" + nombre.toLower())));
    action->menu()->hide();
  }
  // Released before the folders go: the data module writes the configuration back.
  delete dm_;
  delete form_;
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// The configuration file is given from the installation folder, and the options window shows its
// per-user copy. The options window is opened from the menu with no calling form.
TEST_F(FormPrincipalTest, OptionsShowThePerUserConfigurationFile) {
  RegistrarClasesOvanta();
  Carpetas carpetas;
  const QString dado = carpetas.Instalacion() + "empresa.xml";
  EscribirFichero(dado, "<CONFIG/>");
  TInitApp init("Ovanta", carpetas.Instalacion() + "ovanta", {dado});
  Arrancar({database_->Path()});
  Item("Opciones1")->Click();
  ProcessPosted();
  auto* opciones = qobject_cast<TFormOpciones*>(Screen()->ActiveForm());
  ASSERT_TRUE(opciones);
  EXPECT_EQ(opciones->FormLlamador(), nullptr);
  EXPECT_TRUE(opciones->Caption().endsWith("Opciones")) << opciones->Caption().toStdString();
  EXPECT_EQ(opciones->MTCab->FieldByName("FICHERO_CONFIG")->AsString(), carpetas.Usuario() + "empresa.xml");
  EXPECT_EQ(opciones->KelDBEdit1->text(), carpetas.Usuario() + "empresa.xml");
  EXPECT_EQ(opciones->MTCab->FieldByName("FICHERO_CONFIG")->DisplayLabel(), "Fichero de config.");
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(opciones, "opciones")));
  // Its one row is neither added to nor taken from: no entry offers it, and F3 keeps the file.
  for (const char* entrada : {"Nuevo1", "Nuevohijo1", "Borrar2"}) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(opciones->FindComponent(entrada)));
    EXPECT_TRUE(item && !item->Visible()) << entrada;
  }
  // The QPointer clears itself if closing frees the window, so the later delete is then of null.
  QPointer<TFormOpciones> abierta = opciones;
  ASSERT_TRUE(ov::testing::ShowAndActivate(opciones));
  opciones->KelDBEdit1->setFocus();
  ProcessPosted();
  ov::testing::KeyTo(opciones, Qt::Key_F3);
  ProcessPosted();
  // After F3 the table is back in browse state, still with one row and the same file name.
  EXPECT_EQ(opciones->MTCab->State(), dsBrowse);
  EXPECT_EQ(opciones->MTCab->RecordCount(), 1);
  EXPECT_EQ(opciones->MTCab->FieldByName("FICHERO_CONFIG")->AsString(), carpetas.Usuario() + "empresa.xml");
  EXPECT_EQ(opciones->KelDBEdit1->text(), carpetas.Usuario() + "empresa.xml");
  // Escape closes it: there is no list of its one row to go to.
  ov::testing::KeyTo(opciones, Qt::Key_Escape);
  ProcessPosted();
  EXPECT_TRUE(!abierta || !abierta->isVisible());
  delete abierta.data();
  delete dm_;
  delete form_;
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// WM_TIENE_OJEAR answers 2 for a field with a lookup table, 1 for a date and 0 for a plain field.
// WM_AUTOARRANQUE answers 0 here because TearDown left no start-up form set.
TEST_F(FormPrincipalTest, LookupQueriesAreAnsweredForTheFieldsThatHaveOne) {
  Arrancar({database_->Path()});
  TKelMemoryTable tabla;
  tabla.FieldDefs().Add("CODIGO", ftString, 10);
  tabla.FieldDefs().Add("NOMBRE", ftString, 10);
  tabla.FieldDefs().Add("FECHA", ftDate);
  tabla.Open();
  // SetOjearTabla is only on TKelFieldSettings, so the CODIGO field must be of that class.
  auto* codigo = dynamic_cast<TKelFieldSettings*>(tabla.FieldByName("CODIGO"));
  ASSERT_TRUE(codigo);
  codigo->SetOjearTabla("OV_ACTIVO");
  // A list of rows can be filtered by the typed text; a date's calendar cannot.
  EXPECT_EQ(SendMessage(form_, WM_TIENE_OJEAR, tabla.FieldByName("CODIGO")), 2);
  EXPECT_EQ(SendMessage(form_, WM_TIENE_OJEAR, tabla.FieldByName("FECHA")), 1);
  EXPECT_EQ(SendMessage(form_, WM_TIENE_OJEAR, tabla.FieldByName("NOMBRE")), 0);
  EXPECT_EQ(SendMessage(form_, WM_SOLO_LECTURA, tabla.FieldByName("CODIGO")), 0);
  EXPECT_EQ(SendMessage(form_, WM_AUTOARRANQUE), 0);
}

}  // namespace
}  // namespace ov::test
