// The main data module on two demo databases: the configuration file read and written back
// (several connections, the password protected, an older plain password), the window titles at
// idle time, the exception handler with its foreign-key translation, test mode and the
// spreadsheet path of every connection.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformbase.h"
#include "platform/apphooks.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"

#include <QTest>
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"
#include "platform/memdataset.h"
#include "platform/xmlconfig.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace ov::test {

using namespace ov::testing;

namespace {

class TFormPrincipalDM : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

class TFormSecundaria : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  bool puedeCerrar = true;

 protected:
  void CreateComponents() override {
    TFormBase::CreateComponents();
    OnCloseQuery = [this](QObject*, bool& canClose) { canClose = puedeCerrar; };
  }
};

// An edit of a field of a memory table.
class TEditDeCampo : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QObject* DataSource MEMBER DataSource)
  Q_PROPERTY(QString DataField MEMBER DataField)
 public:
  using TEdit::TEdit;
  QObject* DataSource = nullptr;
  QString DataField;
};

QString Simulacion(TDM* dm) {
  return DemoSuite::Scalar(
             QStringLiteral("select SIMULACION from TPV_DATOS_CONEXION where ID_CONEXION = %1").arg(dm->IdConexion()))
      .toString();
}

class DMPrincipalTest : public DemoSuite {
 protected:
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    segunda_ = TestDatabase::Create("framework_segunda", {.contents = DatabaseContents::Demo}).release();
    segunda_->Isql("update Z_DIC_TABLAS set DESCRIPCION = 'Empresas de la segunda' where NOMBRE = 'EMPRESA'; commit;");
    RegisterFormClass<TFormSecundaria>();
    principal_ = Application()->CreateForm<TFormPrincipalDM>();
  }
  static void TearDownTestSuite() {
    delete principal_;
    delete segunda_;
    DemoSuite::TearDownTestSuite();
  }
  void SetUp() override {
    arranque_.setProperty("NombreApp", "Ovanta");
    arranque_.setProperty("CarpetaPersonal", carpeta_.path() + '/');
    fichero_ = carpeta_.filePath("ovanta.xml");
    arranque_.setProperty("XMLFileName", fichero_);
    RegistrarArranque(&arranque_);
  }
  void TearDown() override {
    RegistrarArranque(nullptr);
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // Writes the configuration file with these sections.
  void Escribir(const QString& secciones) const {
    QFile file(fichero_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<?xml version=\"1.0\"?>\n<CONFIG>\n" + secciones + "</CONFIG>\n").toUtf8());
  }
  QString Dos() const { return database_->ConnectionString() + ";" + segunda_->ConnectionString(); }
  QString Leido(const QString& section, const QString& key) const {
    return TXMLConfig::Open(fichero_)->GetValue(section, key, "(falta)");
  }

  QTemporaryDir carpeta_;
  QObject arranque_;  // the start-up object's properties
  QString fichero_;
  static inline TestDatabase* segunda_ = nullptr;
  static inline TFormPrincipalDM* principal_ = nullptr;
};

}  // namespace

// Under any umask the program's export folder is the user's alone, also one an earlier start left
// open to others; a folder the user chose is left as it is.
TEST_F(DMPrincipalTest, TheExportFolderIsTheUsersAloneUnderAnyUmask) {
  const ScopedUmask mascara(0);
  const QString carpeta = carpeta_.filePath("Ovanta/Export");
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
               .arg(database_->ConnectionString(), database_->User(), database_->Password()));
  EXPECT_EQ(CrearPrincipal()->CarpetaExport, carpeta);
  EXPECT_EQ(PermissionBits(carpeta), 0700u);
  EXPECT_EQ(Leido("CARPETA", "Export"), carpeta);
  ASSERT_EQ(::chmod(QFile::encodeName(carpeta).constData(), 0777), 0);
  EXPECT_EQ(CrearPrincipal()->CarpetaExport, carpeta);
  EXPECT_EQ(PermissionBits(carpeta), 0700u);
  QTemporaryDir elegida;
  ASSERT_EQ(::chmod(QFile::encodeName(elegida.path()).constData(), 0755), 0);
  {
    const auto config = TXMLConfig::Open(fichero_);
    config->SetValue("CARPETA", "Export", elegida.path());
    config->Flush();
  }
  EXPECT_EQ(CrearPrincipal()->CarpetaExport, elegida.path());
  EXPECT_EQ(PermissionBits(elegida.path()), 0755u);
}

TEST_F(DMPrincipalTest, ConfigurationFileWithSeveralConnectionsAndAnOlderPlainPassword) {
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n"
                          "<DEBUG Desarrollando=\"s\"/>\n<INTERFAZ IgnorarMayusMinus=\"S\"/>\n"
                          "<EMAIL From=\"compras@empresa.example\" AsuntoMRU=\"Pedido\"/>\n"
                          "<INSTALACION FicherosCopiar=\"libextra.so\"/>\n")
               .arg(Dos(), database_->User(), database_->Password()));
  {
    auto dm = CrearPrincipal();
    EXPECT_EQ(dm->InitApp, &arranque_);
    EXPECT_EQ(dm->Clave, database_->Password());
    EXPECT_EQ(dm->Usuario, database_->User());
    EXPECT_FALSE(dm->Desarrollando);  // only "S"
    EXPECT_TRUE(dm->IgnorarMayusMinus);
    EXPECT_EQ(dm->EmailFrom, "compras@empresa.example");
    EXPECT_EQ(dm->AsuntoMRU, "Pedido");
    EXPECT_EQ(dm->SegundosInactividad, 300);  // the default
    EXPECT_EQ(dm->CarpetaExport, carpeta_.filePath("Ovanta/Export"));
    EXPECT_TRUE(QDir(dm->CarpetaExport).exists());
    // Both connections were opened and registered; the first is current and the main form is
    // bound to it; the last one is closed again while no form uses it.
    ASSERT_EQ(dm->Conexiones().size(), 2u);
    EXPECT_EQ(dm->IndiceActual(), 0);
    TDM* primera = dm->Conexiones()[0].Modulo;
    TDM* segunda = dm->Conexiones()[1].Modulo;
    EXPECT_EQ(dm->GetConexionActual(), primera);
    EXPECT_EQ(principal_->DataModule(), primera);
    EXPECT_EQ(principal_->DMPrincipal(), dm.get());
    EXPECT_TRUE(primera->Conectado());
    EXPECT_FALSE(segunda->Conectado());
  }
  // Written back complete, the password protected, the installation's keys untouched.
  QFile file(fichero_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains(database_->Password().toUtf8()));
  EXPECT_TRUE(Leido("BASE_DE_DATOS", "Clave").startsWith("OVP1:"));
  EXPECT_EQ(Leido("BASE_DE_DATOS", "Conexion"), Dos());
  EXPECT_EQ(Leido("DEBUG", "NivelDebug"), "none");
  EXPECT_EQ(Leido("DEBUG", "Desarrollando"), "N");
  EXPECT_EQ(Leido("INTERFAZ", "IgnorarMayusMinus"), "S");
  EXPECT_EQ(Leido("BASE_DE_DATOS", "SegundosInactividad"), "300");
  EXPECT_EQ(Leido("BASE_DE_DATOS", "SegundosMaxTransaccion"), "300");
  EXPECT_EQ(Leido("AUTOSTART", "Formulario"), "");
  EXPECT_EQ(Leido("CARPETA", "Export"), carpeta_.filePath("Ovanta/Export"));
  EXPECT_EQ(Leido("INSTALACION", "FicherosCopiar"), "libextra.so");
  EXPECT_EQ(Leido("INSTALACION", "CarpetaFicheros"), "(falta)");
  // The protected password opens the connections at the next start.
  auto otra = CrearPrincipal();
  EXPECT_EQ(otra->Clave, database_->Password());
  EXPECT_TRUE(otra->GetConexionActual()->Conectado());
}

// Connection strings name files, whose names keep their case: a repeated one opens once.
TEST_F(DMPrincipalTest, ARepeatedConnectionOpensOnce) {
  const QString mayusculas = carpeta_.filePath("DEMO.fdb");
  const QString minusculas = carpeta_.filePath("demo.fdb");
  ASSERT_TRUE(QFile::link(database_->ConnectionString(), mayusculas));
  ASSERT_TRUE(QFile::link(database_->ConnectionString(), minusculas));
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1;%2;%2\" Usuario=\"%3\" Clave=\"%4\"/>\n")
               .arg(mayusculas, minusculas, database_->User(), database_->Password()));
  auto dm = CrearPrincipal();
  EXPECT_EQ(dm->Conexiones().size(), 2u);
  EXPECT_EQ(dm->Conexiones()[1].Conexion, minusculas);
}

// A company without a short name is an ordinary one: its connection stays configured and current,
// and forms open on it; so does a connection whose file name holds an equals sign.
TEST_F(DMPrincipalTest, EveryConnectionStaysConfiguredWhateverItsCompanysShortName) {
  const QString conIgual = carpeta_.filePath("a=b.fdb");
  ASSERT_TRUE(QFile::link(segunda_->ConnectionString(), conIgual));
  const struct {
    const char* caso;
    const char* nombreCorto;
    QString conexion;
  } casos[] = {{"no short name", "null", segunda_->ConnectionString()},
               {"an empty short name", "''", segunda_->ConnectionString()},
               {"an equals sign in the file name", "'SEGUNDA'", conIgual}};
  const auto restaurar = qScopeGuard([] { segunda_->Isql("update EMPRESA set NOMBRE_CORTO = 'DEMO MANT'; commit;"); });
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caso);
    segunda_->Isql(QStringLiteral("update EMPRESA set NOMBRE_CORTO = %1; commit;").arg(caso.nombreCorto));
    // A configuration file of its own: the one read before stays open with what it read.
    QTemporaryDir carpeta;
    fichero_ = carpeta.filePath("ovanta.xml");
    arranque_.setProperty("XMLFileName", fichero_);
    Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
                 .arg(caso.conexion, segunda_->User(), segunda_->Password()));
    auto dm = CrearPrincipal();
    ASSERT_EQ(dm->Conexiones().size(), 1u);
    EXPECT_EQ(dm->Conexiones()[0].Conexion, caso.conexion);
    TDM* conexion = dm->GetConexionActual();
    ASSERT_NE(conexion, nullptr);
    EXPECT_EQ(dm->Conexiones()[0].Modulo, conexion);
    EXPECT_TRUE(conexion->Conectado());
    EXPECT_EQ(principal_->DataModule(), conexion);
    std::unique_ptr<TFormSecundaria> form(
        qobject_cast<TFormSecundaria*>(CrearFormHijo(principal_, &TFormSecundaria::staticMetaObject, 0, QString())));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->DataModule(), conexion);
  }
}

TEST_F(DMPrincipalTest, AFirstStartWithoutConfigurationSaysWhereToNameTheDatabase) {
  arranque_.setProperty("CarpetaPrograma", carpeta_.filePath("build/src/app/"));
  const QString error = ErrorOf([] { CrearPrincipal(); });
  const QString falta = carpeta_.filePath("build/demo.fdb");
  // What happened in Spanish; the engine's text only in the details.
  EXPECT_TRUE(error.startsWith("No se puede abrir la base de datos \"" + falta +
                               "\". No se puede abrir el fichero de la base de datos: compruebe la ruta de la "
                               "conexión y que el servidor pueda leer el fichero.\n"))
      << error.toStdString();
  EXPECT_TRUE(error.endsWith("\nRevise el fichero de configuración " + fichero_ +
                             ": la base de datos se indica en el valor Conexion de la sección BASE_DE_DATOS, con "
                             "Usuario y Clave."))
      << error.toStdString();
  // The file is there to be filled in.
  EXPECT_EQ(Leido("BASE_DE_DATOS", "Conexion"), falta);
  EXPECT_EQ(Leido("BASE_DE_DATOS", "Usuario"), "");
}

TEST_F(DMPrincipalTest, DefaultsAndSettingsWithoutConnections) {
  struct Case {
    const char* name;
    QString secciones;
    std::function<void(TDMPrincipal&)> check;
  };
  const Case cases[] = {
      {"a missing file", QString(),
       [](TDMPrincipal& dm) {
         EXPECT_EQ(dm.Conexion, "/opt/ovanta/build/demo.fdb");
         EXPECT_EQ(dm.NivelDebug, tlWarning);  // "n/a" keeps the level
         EXPECT_EQ(dm.Clave, "");
         EXPECT_FALSE(dm.Desarrollando);
         EXPECT_EQ(dm.SegundosInactividad, 300);
         EXPECT_EQ(dm.SegundosMaxTransaccion, 300);
       }},
      // An idle form's timeout: seconds, 0 never; what is no count of seconds takes the default.
      {"idle forms never commit", "<BASE_DE_DATOS SegundosInactividad=\"0\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosInactividad, 0); }},
      {"idle seconds", "<BASE_DE_DATOS SegundosInactividad=\"45\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosInactividad, 45); }},
      {"negative idle seconds", "<BASE_DE_DATOS SegundosInactividad=\"-5\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosInactividad, 300); }},
      {"idle seconds in words", "<BASE_DE_DATOS SegundosInactividad=\"cinco\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosInactividad, 300); }},
      // A form's transaction's age, read the same way, apart from the idle timeout.
      {"a transaction's age", "<BASE_DE_DATOS SegundosMaxTransaccion=\"90\" SegundosInactividad=\"0\"/>",
       [](TDMPrincipal& dm) {
         EXPECT_EQ(dm.SegundosMaxTransaccion, 90);
         EXPECT_EQ(dm.SegundosInactividad, 0);
       }},
      {"no age", "<BASE_DE_DATOS SegundosMaxTransaccion=\"0\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosMaxTransaccion, 0); }},
      {"a negative age", "<BASE_DE_DATOS SegundosMaxTransaccion=\"-1\"/>",
       [](TDMPrincipal& dm) { EXPECT_EQ(dm.SegundosMaxTransaccion, 300); }},
      {"a level name", "<DEBUG NivelDebug=\"TRACE\" Desarrollando=\"S\"/>",
       [](TDMPrincipal& dm) {
         EXPECT_EQ(dm.NivelDebug, tlTrace);
         EXPECT_TRUE(dm.Desarrollando);
       }},
      {"an unknown level", "<DEBUG NivelDebug=\"mucho\"/>", [](TDMPrincipal& dm) { EXPECT_EQ(dm.NivelDebug, tlNone); }},
      {"a password protected on another machine", "<BASE_DE_DATOS Clave=\"OVP1:c2luIGxsYXZl\" Conexion=\"\"/>",
       [](TDMPrincipal& dm) {
         EXPECT_EQ(dm.Clave, "");
         EXPECT_EQ(dm.Conexion, "");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir carpeta;
    fichero_ = carpeta.filePath("ovanta.xml");
    if (!c.secciones.isNull()) Escribir(c.secciones);
    TDMPrincipal dm;  // members only: no connection is opened
    dm.XMLFileName = fichero_;
    dm.CarpetaPrograma = "/opt/ovanta/build/src/app/";
    dm.NivelDebug = tlWarning;
    dm.ReadConfig();
    c.check(dm);
    dm.WriteConfig();
    EXPECT_EQ(Leido("DEBUG", "NivelDebug"), TraceLevelName(dm.NivelDebug));
    EXPECT_EQ(Leido("EMAIL", "BccMRU"), "");
  }
}

TEST_F(DMPrincipalTest, ExceptionsAreShownTranslatedThroughTheirOwnConnection) {
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
               .arg(Dos(), database_->User(), database_->Password()));
  auto dm = CrearPrincipal();
  TDM* segunda = dm->Conexiones()[1].Modulo;
  segunda->SetConectado(true);
  ASSERT_EQ(dm->IndiceActual(), 0);
  // A foreign-key violation on the second connection while the first is current.
  std::exception_ptr violacion;
  TIBQuery* query = segunda->KelDB()->DefaultRWQuery();
  try {
    query->SQL()->SetText("insert into EMPRESA_COMUNICACION (CODIGO) values ('NO-EXISTE')");
    query->ExecSQL();
  } catch (...) {
    violacion = std::current_exception();
  }
  query->Transaction()->Rollback();
  ASSERT_TRUE(violacion);
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString shown;
  };
  const Case cases[] = {
      {"foreign key", violacion, QStringLiteral("No existe el código en la tabla 'Empresas de la segunda'")},
      {"any other", std::make_exception_ptr(Exception(QStringLiteral("No se encontró el albarán"))),
       QStringLiteral("No se encontró el albarán")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetScreenCursor(crHourGlass);
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      EXPECT_EQ(dlg.LblMsg->Caption(), c.shown);
      EXPECT_EQ(ScreenCursor(), crDefault);
      dlg.BtnAceptar->click();
    });
    dm->AppPropsException(nullptr, c.error);
  }
  // The handler is the application's while the module lives, and goes with it.
  const TExceptionEvent recorder = dm->OnException();
  dm->SetOnException(nullptr);
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), "Falla al pulsar");
    dlg.BtnAceptar->click();
  });
  Guard(principal_, [] { throw Exception(QStringLiteral("Falla al pulsar")); });
  ASSERT_TRUE(ProcessPosted());
  dm->SetOnException(recorder);
}

// While the module lives, the lower layers' messages (a wrong filter, a sort refused) show in the
// program's own box: with one button, or as a question answered Si or No; they go back after it.
TEST_F(DMPrincipalTest, TheLowerLayersMessagesShowInTheProgramsOwnBox) {
  const auto anterior = AppHooks().MessageDlg;
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
               .arg(database_->ConnectionString(), database_->User(), database_->Password()));
  {
    auto dm = CrearPrincipal();
    const struct {
      const char* caso;
      TMsgDlgButtons botones;
      bool aceptar;
      TModalResult respuesta;
    } casos[] = {
        {"aviso", mbOK, true, mrOk},
        {"pregunta, Si", mbYesNo, true, mrYes},
        {"pregunta, No", mbYesNo, false, mrNo},
    };
    for (const auto& c : casos) {
      SCOPED_TRACE(c.caso);
      bool visto = false;
      ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
        visto = true;
        EXPECT_EQ(dlg.LblMsg->Caption(), "Filtro incorrecto");
        EXPECT_EQ(dlg.BtnCancelar->isVisible(), c.botones != mbOK);
        (c.aceptar ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
      });
      EXPECT_EQ(MessageDlg(QStringLiteral("Filtro incorrecto"), mtError, c.botones), c.respuesta);
      EXPECT_TRUE(visto);
    }
  }
  EXPECT_EQ(bool(AppHooks().MessageDlg), bool(anterior));
}

TEST_F(DMPrincipalTest, IdleTitlesTestModeAndTheSpreadsheetPath) {
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
               .arg(Dos(), database_->User(), database_->Password()));
  auto dm = CrearPrincipal();
  TDM* primera = dm->GetConexionActual();
  // Titles: the active form's and the main form's.
  QStringList titulos;
  principal_->OnPonerTitulo = [&](QObject*) { titulos << "principal"; };
  QPointer<TFormSecundaria> form =
      qobject_cast<TFormSecundaria*>(CrearFormHijo(principal_, &TFormSecundaria::staticMetaObject, 0, QString()));
  form->OnPonerTitulo = [&](QObject*) { titulos << "secundaria"; };
  ASSERT_TRUE(ShowAndActivate(form));
  RunIdle();
  EXPECT_EQ(titulos, QStringList({"secundaria", "principal"}));
  principal_->OnPonerTitulo = nullptr;

  // Test mode waits for the other windows to close.
  form->puedeCerrar = false;
  EXPECT_EQ(ErrorOf([&] { dm->SetModoPruebas(true); }),
            "Antes de cambiar el modo de prueba hay que cerrar todas las ventanas de la aplicación.");
  EXPECT_FALSE(dm->ModoPruebas);
  EXPECT_EQ(Simulacion(primera), "1");
  form->puedeCerrar = true;
  dm->SetModoPruebas(true);
  EXPECT_TRUE(form.isNull());
  EXPECT_TRUE(dm->ModoPruebas);
  EXPECT_EQ(Simulacion(primera), "3");

  // The spreadsheet path goes to the connected connections only.
  TDM* segunda = dm->Conexiones()[1].Modulo;
  const QString antes = segunda->ExcelPath();
  dm->EnviarATodas("/usr/bin/localc");
  EXPECT_EQ(primera->ExcelPath(), "/usr/bin/localc");
  EXPECT_EQ(segunda->ExcelPath(), antes);
  primera->SetExcelPath("");
}

TEST_F(DMPrincipalTest, TheActiveFormControlDataSourceAndField) {
  Escribir(QStringLiteral("<BASE_DE_DATOS Conexion=\"%1\" Usuario=\"%2\" Clave=\"%3\"/>\n")
               .arg(database_->ConnectionString(), database_->User(), database_->Password()));
  auto dm = CrearPrincipal();
  std::unique_ptr<TFormSecundaria> form(
      qobject_cast<TFormSecundaria*>(CrearFormHijo(principal_, &TFormSecundaria::staticMetaObject, 0, QString())));
  auto* tabla = new TMemoryData(form.get());
  tabla->FieldDefs().Add("NOMBRE", ftString, 20);
  tabla->FieldDefs().Add("CODIGO", ftString, 5);
  auto* fuente = new TDataSource(form.get());
  fuente->SetDataSet(tabla);
  auto* edit = new TEditDeCampo(form.get(), form.get());
  edit->DataSource = fuente;
  edit->DataField = "NOMBRE";
  edit->show();
  ASSERT_TRUE(ShowAndActivate(form.get()));
  edit->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(dm->GetActiveForm(), form.get());
  EXPECT_EQ(dm->GetFormActivo(), nullptr);  // the main form holds no child windows
  EXPECT_EQ(dm->GetControlActivo(), edit);
  EXPECT_EQ(dm->GetDataSourceActivo(), fuente);
  EXPECT_FALSE(dm->DataSetActivo(fuente));
  EXPECT_EQ(dm->GetCampoActivo(), nullptr);
  tabla->Open();
  EXPECT_TRUE(dm->DataSetActivo(fuente));
  EXPECT_EQ(dm->GetCampoActivo(), tabla->FieldByName("NOMBRE"));

  // In a grid, the field of the selected column.
  tabla->Append();
  tabla->FieldByName("NOMBRE")->SetAsString("Ana");
  tabla->Post();
  auto* grid = new TDBGrid(form.get(), form.get());
  grid->SetDataSource(fuente);
  grid->show();
  grid->SetFocus();
  ASSERT_TRUE(ProcessPosted());
  // The user clicks a cell of the second column.
  const QRect celda = grid->CellRect(grid->FixedCols() + 1, grid->FixedRows());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, celda.center());
  ASSERT_TRUE(ProcessPosted());
  ASSERT_EQ(grid->SelectedIndex(), 1);
  EXPECT_EQ(dm->GetDataSourceActivo(), fuente);
  EXPECT_EQ(dm->GetCampoActivo(), tabla->FieldByName("CODIGO"));
}

}  // namespace ov::test

#include "test_dmprincipal.moc"
