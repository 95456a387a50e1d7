// Commands of the database menus run by the connection (reports, grids, forms by code, clicks on
// open forms) and forms recorded in Z_FORM and Z_FORM_COMPONENT, on the demo database.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibquery.h"
#include "framework/kelappmenus.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "platform/classregistry.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace ov::test {

using namespace ov::testing;

// Stand-ins of the report form and of the generic header/lines form, registered under their
// names; in a namespace of their own, so that the suite's other files see the real classes.
namespace sustitutos {

class TFormConsulta : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

class TFormCabLinDet : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

}  // namespace sustitutos

namespace {

// The calling form: a menu entry and a button of the database menus live on it; a second copy
// serves as the target of clicks.
class TFormLlamador : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
  TMainMenu* Menu = nullptr;
  TMenuItem* Entrada = nullptr;
  TMenuItem* SinNombre = nullptr;
  TButton* Boton = nullptr;
  QStringList clics;

 protected:
  void CreateComponents() override {
    TKelFormBase::CreateComponents();
    Menu = Make<TMainMenu>(this, "MenuPrueba");
    SetMenu(Menu);
    Entrada = Make<TMenuItem>(this, "Usuarios1");
    Entrada->SetCaption("&Usuarios");
    Entrada->OnClick = [this](QObject*) { clics << "Usuarios1"; };
    Menu->Items()->Add(Entrada);
    SinNombre = new TMenuItem(this);
    SinNombre->SetCaption("Sin nombre");
    Entrada->Add(SinNombre);
    Boton = Make<TButton>(this, this, "BtnClic");
    Boton->SetCaption("Clic");
    Boton->OnClick = [this](QObject*) { clics << "BtnClic"; };
  }
};

// A menu with named, nameless, nested and repeated entries.
class TFormComandos : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;

 protected:
  void CreateComponents() override {
    TKelFormBase::CreateComponents();
    auto* menu = Make<TMainMenu>(this, "MenuMenus");
    SetMenu(menu);
    const auto entrada = [this](TMenuItem* padre, const char* nombre, const char* etiqueta) {
      auto* item = new TMenuItem(this);
      if (*nombre) item->SetName(nombre);
      item->SetCaption(etiqueta);
      padre->Add(item);
      return item;
    };
    TMenuItem* archivo = entrada(menu->Items(), "Archivo1", "&Archivo");
    entrada(archivo, "Abrir1", "Abrir");
    entrada(archivo, "", "Repetida");
    entrada(archivo, "", "Repetida");
    TMenuItem* sinNombre = entrada(menu->Items(), "", "Sin nombre");
    entrada(sinNombre, "Hijo1", "Hijo");
    entrada(entrada(sinNombre, "", "Otro"), "Nieto1", "Nieto");
  }
};

// A speed button that has a text and no caption.
class TKelSpeedButton : public StdControl<QToolButton> {
  Q_OBJECT
  OV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ text WRITE setText)
 public:
  using StdControl<QToolButton>::StdControl;
};

class TFormBotonTexto : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;

 protected:
  void CreateComponents() override {
    TKelFormBase::CreateComponents();
    auto* boton = Make<TKelSpeedButton>(this, this, "BtnTexto");
    boton->setText("Con texto");
  }
};

// A form of the program that no one recorded.
class TFormSinRegistrar : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

class TFormConUnNombreDeClaseMuchoMasLargoDeLoQueCabeEnLaColumnaDeSuTabla : public TKelFormBase {
  Q_OBJECT
 public:
  using TKelFormBase::TKelFormBase;
};

// A connected form with a button whose shortcut comes from the database.
class TFormTeclasMenu : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TButton* Boton = nullptr;
  int clics = 0;

 protected:
  void CreateComponents() override {
    TFormBase::CreateComponents();
    SetName("FormTeclasMenu");
    Boton = Make<TButton>(this, this, "BtnTecla");
    Boton->SetCaption("Tecla");
    Boton->OnClick = [this](QObject*) { ++clics; };
  }
};

class ComandosTest : public DemoSuite {
 protected:
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormTeclasMenu>();
    Exec({"insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', 'FORMTECLASMENU', 'N')",
          "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, ES_FIJO, VISIBLE, SHORTCUT) values "
          "('OVANTA', 'FORMTECLASMENU', 'BTNTECLA', 'S', 'S', 'F9')"});
    RegisterFormClass<TFormLlamador>();
    RegisterFormClass<TFormConUnNombreDeClaseMuchoMasLargoDeLoQueCabeEnLaColumnaDeSuTabla>();
    RegisterFormClass<TFormComandos>();
    RegisterFormClass<TFormSinRegistrar>();
    RegistrarSiFalta<sustitutos::TFormConsulta>();
    RegistrarSiFalta<sustitutos::TFormCabLinDet>();
    Configurar(QString(), "OVANTA");
    principal_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
    dm_ = principal_->GetConexionActual();
  }
  static void TearDownTestSuite() {
    delete principal_;
    // The stand-ins carry the names of real classes: the suites after this one find none.
    UnregisterClass(ClassNameOf(&sustitutos::TFormConsulta::staticMetaObject));
    UnregisterClass(ClassNameOf(&sustitutos::TFormCabLinDet::staticMetaObject));
    DemoSuite::TearDownTestSuite();
  }
  void SetUp() override {
    llamador_ = CreateDesigned<TFormLlamador>(nullptr);
    llamador_->SetName("FormLlamador");
    llamador_->SetDataModule(dm_);
    ASSERT_TRUE(ShowAndActivate(llamador_));
  }
  void TearDown() override {
    TScreen* screen = Screen();
    for (int i = screen->FormCount() - 1; i >= 0; --i)
      if (screen->Forms(i) != Application()->MainForm()) delete screen->Forms(i);
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // The forms opened by the command, with their class chain's first framework class and code.
  QStringList Ejecutar(const QString& comando) {
    QList<QPointer<TForm>> antes;
    for (int i = 0; i < Screen()->FormCount(); ++i) antes << Screen()->Forms(i);
    dm_->EjecutarComando(llamador_->Boton, comando);
    QStringList abiertos;
    for (int i = 0; i < Screen()->FormCount(); ++i) {
      auto* form = qobject_cast<TKelFormBase*>(Screen()->Forms(i));
      if (!form || antes.contains(QPointer<TForm>(form))) continue;
      const QStringList cadena = ClassNameChain(form);
      const QString clase = cadena.contains("TFormConsulta")    ? "TFormConsulta"
                            : cadena.contains("TFormCabLinDet") ? "TFormCabLinDet"
                                                                : cadena.first();
      abiertos << clase + " " + form->Code();
    }
    return abiertos;
  }

  static int Filas(const QString& where) {
    return Scalar("select count(*) from Z_FORM_COMPONENT where COD_APLICACION = 'OVANTA' and " + where).toInt();
  }

  static inline TDMPrincipal* principal_ = nullptr;
  static inline TDM* dm_ = nullptr;
  TFormLlamador* llamador_ = nullptr;
};

TEST_F(ComandosTest, ACommandOpensItsReportGridOrForm) {
  struct Caso {
    const char* comando;
    QStringList abiertos;
  } casos[] = {
      {"ID_COMANDO=1", {"TFormConsulta ID_COMANDO=1"}},
      {"ID_COMANDO=14", {"TFormCabLinDet ID_COMANDO=14;TIPO_FORM=REJILLA"}},
      {"T:CLIENTES", {"TFormCabLinDet FORM_TIPO=2;NOMBRE_TABLA=CLIENTES;TIPO_FORM=REJILLA"}},
      {"NOMBRE_TABLA=ALMACEN", {"TFormCabLinDet NOMBRE_TABLA=ALMACEN"}},
      // A form definition opens with its code, whatever the letter case of the command.
      {"ID_COMANDO=18", {"TFormCabLinDet FORM=FORM_RECURSOS"}},
      {"FORM=form_recursos", {"TFormCabLinDet FORM=form_recursos"}},
      {"FORM=NO_EXISTE", {}},
      // A form of the program opens by its code without a recorded row, in any case.
      {"FORM=formsinregistrar", {"TFormSinRegistrar "}},
      {"FORM=FORMLLAMADOR;COMP=NoExiste", {}},
  };
  for (const Caso& caso : casos)
    EXPECT_EQ(Ejecutar(caso.comando).join(" | ").toStdString(), caso.abiertos.join(" | ").toStdString())
        << caso.comando;
}

TEST_F(ComandosTest, AFormCodeWhoseClassIsNotRegisteredIsAnError) {
  EXPECT_EQ(ErrorOf([this] { Ejecutar("ID_COMANDO=15"); }), "Class \"TFormConsultaSQL\" not found");
  EXPECT_EQ(ErrorOf([this] { Ejecutar("X:ALGO"); }), "Indicador X: no soportado");
}

TEST_F(ComandosTest, ACommandClicksAComponentOfAnOpenForm) {
  auto* destino = CreateDesigned<TFormLlamador>(nullptr);
  destino->SetName("FormPrincipal_2");  // a numbered copy answers to the base name
  Ejecutar("ID_COMANDO=16");            // FORMPRINCIPAL, USUARIOS1: a menu entry
  Ejecutar("FORM=FORMPRINCIPAL;COMP=btnclic");
  Ejecutar("FORM=formPrincipal;COMP=BtnClic");  // a form code in any case
  EXPECT_EQ(destino->clics.join(" ").toStdString(), "Usuarios1 BtnClic BtnClic");
  EXPECT_TRUE(llamador_->clics.isEmpty());
}

TEST_F(ComandosTest, NothingWithoutACallingFrameworkForm) {
  TButton suelto(nullptr);
  dm_->EjecutarComando(&suelto, "ID_COMANDO=1");
  dm_->EjecutarComando(llamador_->Boton, "");
  EXPECT_EQ(Screen()->FormCount(), Application()->MainForm() ? 2 : 1);
}

TEST_F(ComandosTest, ACreatedFormIsRecordedAndItsDatabaseShortcutsWork) {
  auto* form = CreateDesigned<TFormTeclasMenu>(llamador_);
  ASSERT_NE(form->FormMenu(), nullptr);
  EXPECT_EQ(form->Boton->Caption(), "Tecla (F9)");
  EXPECT_EQ(Scalar("select NOMBRE_CLASE from Z_FORM where CODIGO = 'FORMTECLASMENU'").toString().toStdString(),
            "TFormTeclasMenu");
  ASSERT_TRUE(ShowAndActivate(form));
  KeyTo(form, Qt::Key_F9);
  EXPECT_EQ(form->clics, 1);
  delete form;
}

TEST_F(ComandosTest, RecordingAFormWritesItsRowsOncePerVersion) {
  Exec({"insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', 'FORMREGISTRO', 'N')",
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, ES_FIJO) values ('OVANTA', 'FORMREGISTRO', "
        "'VIEJO', 'S')",
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, ES_FIJO) values ('OVANTA', "
        "'FORMREGISTRO', 'VIEJO2', 'USUARIOS1', 'S')",
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, ES_FIJO) values ('OVANTA', 'FORMREGISTRO', "
        "'MENUPRUEBA', 'S')",
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, ES_FIJO) values ('OVANTA', "
        "'FORMREGISTRO', 'USUARIOS1', 'MENUPRUEBA', 'S')",
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, ES_FIJO, ETIQUETA, ID_COMANDO) "
        "values ('OVANTA', 'FORMREGISTRO', 'DEFINIDO', 'USUARIOS1', 'N', 'Definido', 3)",
        // An entry without name is found by its caption; its stored code holds an apostrophe.
        "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, COD_FORM_COMP_TIPO, ES_FIJO, "
        "ETIQUETA) values ('OVANTA', 'FORMREGISTRO', 'L''ENTRADA', 'USUARIOS1', 'ITEM', 'S', 'Sin nombre')"});
  QObject inicio;  // the start-up object of the run, read by property name
  inicio.setProperty("AppVersion", "1.2.3.4");
  RegistrarArranque(&inicio);
  auto* form = CreateDesigned<TFormLlamador>(nullptr);
  form->SetName("FormRegistro");
  // The entry created from the definition of the database is not recorded.
  TKelAppMenus menus(dm_->KelDB(), "OVANTA");
  ASSERT_NE(menus.AplicarMenus(form), nullptr);
  ASSERT_EQ(form->Entrada->Count(), 2);

  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(Scalar("select DESCRIPCION || '|' || COD_FORM_TIPO || '|' || ES_FIJO || '|' || NOMBRE_CLASE from Z_FORM "
                   "where COD_APLICACION = 'OVANTA' and CODIGO = 'FORMREGISTRO'")
                .toString(),
            "FormRegistro|FORMULARIO|S|TFormLlamador");
  const QString filas =
      "select list(CODIGO || ':' || coalesce(PERTENECE_A, '-') || ':' || coalesce(COD_FORM_COMP_TIPO, '-') || ':' || "
      "coalesce(ETIQUETA, '-') || ':' || coalesce(DESCRIPCION, '-'), ' ') from (select * from Z_FORM_COMPONENT where "
      "COD_APLICACION "
      "= 'OVANTA' and COD_FORM = 'FORMREGISTRO' and ES_FIJO = 'S' order by CODIGO)";
  EXPECT_EQ(Scalar(filas).toString().toStdString(),
            "BTNCLIC:-:BOTON:Clic:BtnClic L'ENTRADA:USUARIOS1:ITEM:Sin nombre:- MENUPRUEBA:-:MENU:-:- "
            "SYS_FORMABRIR:-:-:-:ABRIR USUARIOS1:MENUPRUEBA:ITEM:&Usuarios:-");  // stored descriptions stay
  EXPECT_EQ(Filas("COD_FORM = 'FORMREGISTRO' and CODIGO = 'DEFINIDO'"), 1);
  EXPECT_EQ(Scalar("select ORDEN from Z_FORM_COMPONENT where COD_APLICACION = 'OVANTA' and COD_FORM = 'FORMREGISTRO' "
                   "and CODIGO = 'BTNCLIC'")
                .toInt(),
            0);

  // The same version again touches nothing; a new one records again.
  Exec({"update Z_FORM_COMPONENT set ETIQUETA = 'Cambiada' where COD_FORM = 'FORMREGISTRO' and CODIGO = 'BTNCLIC'"});
  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(Filas("COD_FORM = 'FORMREGISTRO' and ETIQUETA = 'Cambiada'"), 1);
  // A fixed row the form no longer has goes; the rest stay as recorded.
  Exec(
      {"insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, COD_FORM_COMP_TIPO, ES_FIJO) "
       "values ('OVANTA', 'FORMREGISTRO', 'SOBRANTE', 'MENUPRUEBA', 'ITEM', 'S')"});
  inicio.setProperty("AppVersion", "1.2.3.5");
  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(Filas("COD_FORM = 'FORMREGISTRO' and ETIQUETA = 'Cambiada'"), 0);
  EXPECT_EQ(Filas("COD_FORM = 'FORMREGISTRO' and CODIGO = 'SOBRANTE'"), 0);
  EXPECT_EQ(Filas("COD_FORM = 'FORMREGISTRO' and CODIGO = 'DEFINIDO'"), 1);
  EXPECT_EQ(Scalar(filas).toString().toStdString(),
            "BTNCLIC:-:BOTON:Clic:BtnClic L'ENTRADA:USUARIOS1:ITEM:Sin nombre:- MENUPRUEBA:-:MENU:-:- "
            "SYS_FORMABRIR:-:-:-:ABRIR USUARIOS1:MENUPRUEBA:ITEM:&Usuarios:-");
  delete form;

  // A numbered copy is recorded under the same code.
  inicio.setProperty("AppVersion", "1.2.3.6");
  auto* copia = CreateDesigned<TFormLlamador>(nullptr);
  copia->SetName("FormRegistro_2");
  dm_->ProtocolizarFormulario(copia);
  EXPECT_EQ(Scalar("select count(*) from Z_FORM where CODIGO starting with 'FORMREGISTRO'").toInt(), 1);
  delete copia;
}

// Two workstations record the same form at the same moment: the one that fails leaves no read-write
// transaction open behind it (it would hold back the server's clean-up all day) and nothing half
// recorded.
TEST_F(ComandosTest, ARecordingThatFailsLeavesNoTransactionOpen) {
  QObject inicio;
  inicio.setProperty("AppVersion", "5.0.0.1");
  RegistrarArranque(&inicio);
  auto* form = CreateDesigned<TFormComandos>(nullptr);
  form->SetName("FormAlMismoTiempo");
  TKelDB otra(database_->ConnectionString(), database_->User(), QString(), database_->Password());
  TIBQuery* query = otra.DefaultRWQuery();
  query->SQL()->SetText(
      "execute procedure Z_FORM_REGISTRA 'OVANTA', 'FORMALMISMOTIEMPO', 'FormAlMismoTiempo', 'FORMULARIO', "
      "'TFormComandos'");
  query->ExecSQL();

  dm_->ProtocolizarFormulario(form);
  EXPECT_FALSE(dm_->IBTrProdRW()->Active());
  query->Transaction()->Rollback();
  EXPECT_EQ(Filas("COD_FORM = 'FORMALMISMOTIEMPO'"), 0);
  delete form;
}

// A connection that found or made a form recorded for its version does not ask again; another
// connection reads the versions of every form once and records nothing, asks once for a form
// recorded after that reading, and an emptied cache asks again.
TEST_F(ComandosTest, AConnectionAsksForAFormsRecordOncePerVersion) {
  QObject inicio;
  inicio.setProperty("AppVersion", "4.0.0.1");
  RegistrarArranque(&inicio);
  std::vector<std::unique_ptr<TFormComandos>> forms;
  for (const char* nombre : {"FormUnaVez", "FormOtraVez", "FormDespues"}) {
    forms.emplace_back(CreateDesigned<TFormComandos>(nullptr));
    forms.back()->SetName(nombre);
  }
  const auto enviadas = [&forms](TDM* dm, int i) {
    const quint64 antes = IBStatementCounts().Executed;
    dm->ProtocolizarFormulario(forms[i].get());
    return IBStatementCounts().Executed - antes;
  };
  EXPECT_GT(enviadas(dm_, 0), 1u);
  EXPECT_EQ(enviadas(dm_, 0), 0u);
  EXPECT_GT(enviadas(dm_, 1), 1u);
  Exec({"update Z_FORM_COMPONENT set ETIQUETA = 'Cambiada' where COD_FORM = 'FORMUNAVEZ' and CODIGO = 'MENUMENUS'"});
  std::unique_ptr<TDM> otra(principal_->ClaseConexion(principal_));
  const struct {
    const char* paso;
    std::function<void()> antes;
    int form;
    quint64 sentencias;
  } casos[] = {
      {"the versions of every form", [] {}, 0, 1},
      {"kept", [] {}, 0, 0},
      {"among the versions read", [] {}, 1, 0},
      {"recorded after the reading", [&] { EXPECT_GT(enviadas(dm_, 2), 1u); }, 2, 1},
      {"emptied", [&] { otra->IBDBProd()->Cache().Vaciar(); }, 0, 1},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.paso);
    c.antes();
    EXPECT_EQ(enviadas(otra.get(), c.form), c.sentencias);
  }
  EXPECT_EQ(Filas("COD_FORM = 'FORMUNAVEZ' and ETIQUETA = 'Cambiada'"), 1);
  // A new version records again.
  inicio.setProperty("AppVersion", "4.0.0.2");
  EXPECT_GT(enviadas(otra.get(), 0), 1u);
  EXPECT_EQ(Filas("COD_FORM = 'FORMUNAVEZ' and ETIQUETA = 'Cambiada'"), 0);
}

// A nameless entry has no code: its sub-entries are recorded without parent, and the removal of
// stale rows under it removes nothing (a null parent matches no row); the removal of the form's
// stale top-level rows then takes them.
TEST_F(ComandosTest, NamelessEntriesKeepTheFormsOwnRows) {
  QObject inicio;
  RegistrarArranque(&inicio);
  auto* form = CreateDesigned<TFormComandos>(nullptr);
  form->SetName("FormMenus");
  const QString filas =
      "select list(CODIGO || ':' || coalesce(PERTENECE_A, '-'), ' ') from (select * from Z_FORM_COMPONENT where "
      "COD_APLICACION = 'OVANTA' and COD_FORM = 'FORMMENUS' order by CODIGO)";
  const char* const esperadas = "ABRIR1:ARCHIVO1 ARCHIVO1:MENUMENUS MENUMENUS:- SYS_FORMABRIR:-";
  for (const char* version : {"2.0.0.1", "2.0.0.2"}) {
    inicio.setProperty("AppVersion", version);
    dm_->ProtocolizarFormulario(form);
    EXPECT_EQ(Scalar(filas).toString().toStdString(), esperadas) << version;
  }
  // Rows written before under the nameless entry's children go too.
  Exec(
      {"insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, ES_FIJO) values ('OVANTA', 'FORMMENUS', "
       "'HIJO1', 'S')"});
  inicio.setProperty("AppVersion", "2.0.0.3");
  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(Scalar(filas).toString().toStdString(), esperadas);
  delete form;
}

// An ordinary user's connection registers; on a new version its program neither records the forms
// nor writes (nor reads) the recorded version. The administrator's next start records them.
TEST_F(ComandosTest, OnANewVersionOnlyTheAdministratorsProgramRecords) {
  // What the recording writes: the forms, their components and the versions they were recorded for.
  const auto registrado = [] {
    return Scalar(
               "select (select list(CODIGO || ':' || coalesce(NOMBRE_CLASE, '-'), ' ') from (select * from Z_FORM "
               "order by CODIGO)) || ' | ' || (select count(*) from Z_FORM_COMPONENT) || ' | ' || (select "
               "list(CLAVE || '=' || VAL_STRING, ' ') from (select * from Z_REGISTRO where NOMBRE_VALOR = "
               "'VersionComponentes' order by CLAVE)) from RDB$DATABASE")
        .toString()
        .toStdString();
  };
  QObject inicio;
  inicio.setProperty("AppVersion", "3.0.0.1");
  RegistrarArranque(&inicio);
  const std::string antes = registrado();
  principal_->Usuario = QStringLiteral("ANA");
  principal_->Grupo = QStringLiteral("OVANTA_USUARIO");
  principal_->ModoPruebas = true;
  std::unique_ptr<TDM> ana(principal_->ClaseConexion(principal_));
  principal_->Usuario = database_->User();
  principal_->Grupo.clear();
  principal_->ModoPruebas = false;
  // Registered in test mode and committed: another connection reads the row.
  EXPECT_EQ(Scalar(QStringLiteral("select trim(USUARIO_BD) || '|' || SIMULACION from TPV_DATOS_CONEXION where "
                                  "ID_CONEXION = %1")
                       .arg(ana->IdConexion()))
                .toString(),
            "ANA|3");
  EXPECT_EQ(ana->Simulacion(), 3);
  EXPECT_FALSE(ana->IBTrProdRW()->Active());
  EXPECT_FALSE(ana->Administrador());
  EXPECT_TRUE(dm_->Administrador());

  auto* form = CreateDesigned<TFormComandos>(nullptr);
  form->SetName("FormDeAna");
  const quint64 enviadas = IBStatementCounts().Executed;
  ana->ProtocolizarFormulario(form);
  EXPECT_EQ(IBStatementCounts().Executed, enviadas);
  EXPECT_EQ(registrado(), antes);

  // The administrator's next start records the form and the version.
  dm_->ProtocolizarFormulario(form);
  const QString filas =
      "select list(CODIGO || ':' || coalesce(PERTENECE_A, '-'), ' ') from (select * from Z_FORM_COMPONENT where "
      "COD_APLICACION = 'OVANTA' and COD_FORM = 'FORMDEANA' order by CODIGO)";
  EXPECT_EQ(Scalar(filas).toString().toStdString(), "ABRIR1:ARCHIVO1 ARCHIVO1:MENUMENUS MENUMENUS:- SYS_FORMABRIR:-");
  EXPECT_EQ(Scalar("select NOMBRE_CLASE from Z_FORM where CODIGO = 'FORMDEANA'").toString(), "TFormComandos");
  EXPECT_EQ(Scalar("select VAL_STRING from Z_REGISTRO where NOMBRE_VALOR = 'VersionComponentes' and CLAVE = "
                   "'OVANTA\\Formularios\\FORMDEANA'")
                .toString(),
            "3.0.0.1");
  delete form;
}

TEST_F(ComandosTest, AButtonWithoutCaptionIsRecordedWithItsText) {
  QObject inicio;
  inicio.setProperty("AppVersion", "9");
  RegistrarArranque(&inicio);
  auto* form = CreateDesigned<TFormBotonTexto>(nullptr);
  form->SetName("FormBotonTexto");
  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(
      Scalar("select COD_FORM_COMP_TIPO || ':' || ETIQUETA from Z_FORM_COMPONENT where COD_FORM = 'FORMBOTONTEXTO' "
             "and CODIGO = 'BTNTEXTO'")
          .toString(),
      "BOTON:Con texto");
  delete form;
}

TEST_F(ComandosTest, ALongClassNameIsRecordedWithoutClass) {
  QObject inicio;
  inicio.setProperty("AppVersion", "9");
  RegistrarArranque(&inicio);
  auto* form = CreateDesigned<TFormConUnNombreDeClaseMuchoMasLargoDeLoQueCabeEnLaColumnaDeSuTabla>(nullptr);
  form->SetName("FormLarga");
  dm_->ProtocolizarFormulario(form);
  EXPECT_EQ(
      Scalar("select coalesce(NOMBRE_CLASE, 'null') from Z_FORM where CODIGO = 'FORMLARGA'").toString().toStdString(),
      "null");
  delete form;
}

}  // namespace

}  // namespace ov::test

#include "platform/make.h"
#include "unitdmcomandos_test.moc"
