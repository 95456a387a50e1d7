// An empty installation: after the first steps db/README.md gives it, the program starts on it and
// opens its forms for the first administrator (also before any company row) and for an ordinary
// user; a start the database refuses says in Spanish who connected, with which role, what was
// refused and what to do, and the program ends.
#include "apptest.h"
#include "errorof.h"
#include "filastest.h"
#include "guitestsupport.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformactivo.h"
#include "app/unitformcentroactividad.h"
#include "app/unitformconsultasql.h"
#include "app/unitformform.h"
#include "app/unitformformplantilla.h"
#include "app/unitformprincipal.h"
#include "app/unitformturno.h"
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "framework/errorbd.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/vetrautilswin.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/xmlconfig.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

// The rows an empty installation gets before its users work with it (db/README.md).
const QStringList kPrimerosPasos = {
    "insert into USUARIO (CODIGO, NOMBRE, USAR_OVANTA) values ('LUIS', 'Luis', 'S')",
    "insert into USUARIO (CODIGO, NOMBRE, USAR_OVANTA) values ('ANA', 'Ana', 'S')",
    "insert into EMPRESA (CODIGO, NOMBRE, NOMBRE_CORTO) values ('EMP', 'Mi Empresa S.L.', 'MI EMPRESA')",
    "insert into OV_VISTA_GRANULARIDAD (CODIGO, NOMBRE, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('60M', '1 hora', 60, "
    "1440)",
    "insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (1, 15100, 'Servicio central (no usar)')",
    "insert into UT_PUERTO_ESCUCHA (NRO_ORDEN, PUERTO, DESCRIPCION) values (2, 15101, 'Puesto')"};

// The main data module on the suite's database as Usuario with the role Grupo.
class TDMInstalacion : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;
  static inline TestDatabase* base = nullptr;
  static inline QString usuario, grupo;

 protected:
  void ReadConfig() override {
    Conexion = base->Path();
    Usuario = usuario;
    Grupo = grupo;
  }
};

class NuevaInstalacionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegistrarClasesOvanta();
    database_ = TestDatabase::Create("nuevainstalacion", {.contents = DatabaseContents::Schema}).release();
    // The first administrator and an ordinary user; PEPE has a role that is not the program's.
    database_->Isql(
        "grant OVANTA_ADMIN to LUIS; grant OVANTA_USUARIO to ANA; create role OTRO_ROL; grant OTRO_ROL to PEPE; "
        "commit;");
    TDMInstalacion::base = database_;
  }
  static void TearDownTestSuite() {
    TDMInstalacion::base = nullptr;
    delete database_;
    database_ = nullptr;
  }
  void TearDown() override {
    delete dm_;
    delete principal_.data();
    ProcessPosted();
  }

  // Starts the main form and the main data module as that user.
  void Arrancar(const QString& usuario, const QString& grupo) {
    TDMInstalacion::usuario = usuario;
    TDMInstalacion::grupo = grupo;
    principal_ = Application()->CreateForm<TFormPrincipal>();
    dm_ = Application()->CreateForm<TDMInstalacion>();
    ProcessPosted();
  }
  void Terminar() {
    delete dm_;
    dm_ = nullptr;
    delete principal_.data();
    ProcessPosted();
  }
  // The form of that class a main-menu entry opens, shown.
  TForm* AbrirPorMenu(const char* entrada, const QMetaObject* clase) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(QString::fromLatin1(entrada))));
    if (!item) return nullptr;
    item->Click();
    ProcessPosted();
    TForm* form = BuscarFormPorClase(clase);
    return form && form->Visible() ? form : nullptr;
  }
  // Opens the form of a main-menu entry and closes it; whether a form of that class opened.
  bool AbrePorMenu(const char* entrada, const QMetaObject* clase) {
    QPointer<TForm> form = AbrirPorMenu(entrada, clase);
    const bool abierto = form;
    delete form.data();
    ProcessPosted();
    return abierto;
  }
  void AbreSusFormularios() {
    ASSERT_NE(dm_->GetConexionActual(), nullptr);
    EXPECT_EQ(principal_->DataModule(), dm_->GetConexionActual());
    EXPECT_TRUE(AbrePorMenu("Activos1", &TFormActivo::staticMetaObject));
    EXPECT_TRUE(AbrePorMenu("Centrosdeactividad1", &TFormCentroActividad::staticMetaObject));
  }
  // A table without a menu entry, as db/README.md says: its name alone in Herramientas > Consultas
  // shows its rows; the rows the window shows.
  int AbreLaTablaSinMenu(const QString& tabla) {
    QPointer<TFormConsultaSQL> consola =
        qobject_cast<TFormConsultaSQL*>(AbrirPorMenu("Consultas1", &TFormConsultaSQL::staticMetaObject));
    if (!consola) return -1;
    const auto cerrar = qScopeGuard([&] {
      delete consola.data();
      ProcessPosted();
    });
    consola->MemoSql->SetText(tabla);
    consola->BtnAceptarClick(consola->BtnAceptar);
    ProcessPosted();
    for (int i = 0; i < consola->ComponentCount(); ++i)
      if (auto* form = qobject_cast<TFormCabLinDet*>(ObjectOf(consola->Components(i)));
          form && !form->ListaDatasets().empty() && form->ListaDatasets().front()->Active())
        return form->ListaDatasets().front()->RecordCount();
    return -1;
  }

  static inline TestDatabase* database_ = nullptr;
  QPointer<TFormPrincipal> principal_;
  TDMInstalacion* dm_ = nullptr;
};

TEST_F(NuevaInstalacionTest, TheFirstStartsOpenTheFormsBeforeAndAfterTheCompanysRows) {
  // What the starts write (the administrator's records the forms) and the rows below go at the end.
  const auto deshacer = qScopeGuard([this] {
    Terminar();  // the program lets go of the database first, also after a failure
    database_->Isql(
        "delete from UT_PUERTO_ESCUCHA; delete from TPV_DATOS_CONEXION; delete from OV_VISTA_GRANULARIDAD; "
        "delete from EMPRESA; delete from USUARIO; delete from Z_REGISTRO; delete from Z_FORM_COMPONENT; "
        "delete from Z_FORM; delete from Z_DIC_CAMPOS; delete from Z_DIC_TABLAS; commit;");
  });
  // Just made and its administrator named: no company yet.
  Arrancar("LUIS", "OVANTA_ADMIN");
  ASSERT_NE(dm_->GetConexionActual(), nullptr) << "the connection of a company without a row";
  EXPECT_EQ(dm_->GetConexionActual()->NombreCorto(), "");
  AbreSusFormularios();
  Terminar();

  database_->Isql(kPrimerosPasos.join(";\n") + ";\ncommit;");
  // The dictionary's labels, from the demo's script.
  QFile diccionario(TestDatabase::ScriptDir() + "/demo/08-dictionary.sql");
  ASSERT_TRUE(diccionario.open(QIODevice::ReadOnly));
  database_->Isql(QString::fromUtf8(diccionario.readAll()) + "\ncommit;");
  const struct {
    const char* usuario;
    const char* grupo;
  } usuarios[] = {{"LUIS", "OVANTA_ADMIN"}, {"ANA", "OVANTA_USUARIO"}};
  for (const auto& u : usuarios) {
    SCOPED_TRACE(u.usuario);
    Arrancar(u.usuario, u.grupo);
    ASSERT_NE(dm_->GetConexionActual(), nullptr);
    EXPECT_EQ(dm_->GetConexionActual()->NombreCorto(), "MI EMPRESA");
    AbreSusFormularios();
    EXPECT_EQ(AbreLaTablaSinMenu("PRODUCTO"), 0);
    EXPECT_TRUE(AbrePorMenu("Turnos1", &TFormTurno::staticMetaObject));
    QPointer<TForm> activos = AbrirPorMenu("Activos1", &TFormActivo::staticMetaObject);
    ASSERT_TRUE(activos);
    TDataSet* cab = qobject_cast<TFormActivo*>(activos.data())->GetCab();
    ASSERT_TRUE(cab);
    EXPECT_EQ(cab->FieldByName("COD_CENTRO_ACTIVIDAD")->DisplayLabel(), "Centro de actividad");
    delete activos.data();
    Terminar();
  }
}

// On an installation just made, a new template posted by leaving its name is confirmed by
// the first F11 and Sí: the record holds what the server stored, defaults included.
TEST_F(NuevaInstalacionTest, ANewTemplateIsConfirmedByTheFirstF11) {
  const auto deshacer = qScopeGuard([this] {
    Terminar();
    database_->Isql(
        "delete from OV_FORM_PLANTILLA_CAB; delete from UT_PUERTO_ESCUCHA; delete from TPV_DATOS_CONEXION; "
        "delete from OV_VISTA_GRANULARIDAD; delete from EMPRESA; delete from USUARIO; delete from Z_REGISTRO; "
        "delete from Z_FORM_COMPONENT; delete from Z_FORM; delete from Z_DIC_CAMPOS; delete from Z_DIC_TABLAS; "
        "commit;");
  });
  database_->Isql(kPrimerosPasos.join(";\n") + ";\ncommit;");
  QFile diccionario(TestDatabase::ScriptDir() + "/demo/08-dictionary.sql");
  ASSERT_TRUE(diccionario.open(QIODevice::ReadOnly));
  database_->Isql(QString::fromUtf8(diccionario.readAll()) + "\ncommit;");
  Arrancar("LUIS", "OVANTA_ADMIN");
  QPointer<TForm> form = AbrirPorMenu("Plantillasdeformularios1", &TFormFormPlantilla::staticMetaObject);
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] { delete form.data(); });
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  QStringList cajas;
  const auto olvidar = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows({}); });
  ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
    if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
      cajas << dlg->LblMsg->Caption();
      dlg->BtnAceptar->click();
    }
  });
  // Posted as leaving its name's edit does.
  TKelIBDataSet* cab = qobject_cast<TFormFormPlantilla*>(form.data())->Cab;
  cab->Insert();
  cab->FieldByName("CODIGO")->SetAsString("NUEVA");
  cab->FieldByName("NOMBRE")->SetAsString("Plantilla nueva");
  cab->SetCampoCausante("NOMBRE");
  cab->Post();
  ov::testing::KeyTo(form, Qt::Key_F11);
  ProcessPosted();
  for (const auto& r : ov::testing::TakeExceptionReports()) cajas << r.message;
  EXPECT_EQ(cajas, QStringList{QStringLiteral("¿Confirmar la plantilla NUEVA?")});
  EXPECT_EQ(Filas(*database_, "select NOMBRE, CONFIRMADO from OV_FORM_PLANTILLA_CAB", u'|'),
            QStringList{"Plantilla nueva|S"});
}

// On an installation just made, a template of one item confirmed in its editor gives a document
// form: a new document typed into and stored by leaving its field is confirmed by the first F11
// and Sí.
TEST_F(NuevaInstalacionTest, ANewDocumentIsConfirmedByTheFirstF11) {
  const auto deshacer = qScopeGuard([this] {
    Terminar();
    database_->Isql(
        "delete from OV_TABLA_DATOS; delete from OV_FORM_PLANTILLA_LIN; delete from OV_FORM_PLANTILLA_CAB; "
        "delete from OV_DIC_DATO; delete from UT_PUERTO_ESCUCHA; delete from TPV_DATOS_CONEXION; "
        "delete from OV_VISTA_GRANULARIDAD; delete from EMPRESA; delete from USUARIO; delete from Z_REGISTRO; "
        "delete from Z_FORM_COMPONENT; delete from Z_FORM; delete from Z_DIC_CAMPOS; delete from Z_DIC_TABLAS; "
        "commit;");
  });
  database_->Isql(kPrimerosPasos.join(";\n") + ";\n" +
                  "insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO) values ('NOTA', 'Nota', 'TEXTO');\n"
                  "insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE, NRO_PAGINAS) values ('NUEVA', 'Nueva', 1);\n"
                  "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE, COLUMNA) "
                  "values ('NUEVA', 10000, 'NOTA', 'Nota', 0);\ncommit;");
  QFile diccionario(TestDatabase::ScriptDir() + "/demo/08-dictionary.sql");
  ASSERT_TRUE(diccionario.open(QIODevice::ReadOnly));
  database_->Isql(QString::fromUtf8(diccionario.readAll()) + "\ncommit;");
  Arrancar("LUIS", "OVANTA_ADMIN");
  QStringList cajas;
  const auto olvidar = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows({}); });
  ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
    if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
      cajas << dlg->LblMsg->Caption();
      dlg->BtnAceptar->click();
    }
  });
  QPointer<TForm> plantillas = AbrirPorMenu("Plantillasdeformularios1", &TFormFormPlantilla::staticMetaObject);
  ASSERT_TRUE(plantillas);
  ASSERT_TRUE(ov::testing::ShowAndActivate(plantillas));
  ASSERT_TRUE(qobject_cast<TFormFormPlantilla*>(plantillas.data())->Cab->Locate("CODIGO", "NUEVA", {}));
  ov::testing::KeyTo(plantillas, Qt::Key_F11);
  ProcessPosted();
  delete plantillas.data();
  ProcessPosted();
  ASSERT_EQ(Filas(*database_, "select CONFIRMADO from OV_FORM_PLANTILLA_CAB"), QStringList{"S"});

  QPointer<TForm> form =
      CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=NUEVA;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] { delete form.data(); });
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  QWidget* nota = nullptr;
  auto* documento = qobject_cast<TFormForm*>(form.data());
  for (TFormArbol* n = documento->Arbol(); n && !nota; n = SiguienteNodo(n, documento->Arbol(), false))
    if (n->CodDicDato == QLatin1String("NOTA")) nota = n->Control;
  ASSERT_TRUE(nota);
  nota->setFocus();
  ov::testing::KeysTo(form, "Primera nota");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  ov::testing::KeyTo(form, Qt::Key_F11);
  ProcessPosted();
  for (const auto& r : ov::testing::TakeExceptionReports()) cajas << r.message;
  EXPECT_EQ(cajas, QStringList(
                       {QStringLiteral("¿Confirmar la plantilla NUEVA?"), QStringLiteral("¿Confirmar el documento?")}));
  EXPECT_EQ(Filas(*database_, "select SYS_CONFIRMADO, NOTA from VW_OV_TABLA_DATOS where SYS_NRO_GRID = -1", u'|'),
            QStringList{"S|Primera nota"});
}

// The start's reads refused: the update check's (the program's build in the database) and, without
// it, the connection's own.
TEST_F(NuevaInstalacionTest, AStartTheDatabaseRefusesSaysWhoWithWhichRoleAndWhatToDo) {
  const QString config = QStringLiteral(" del fichero de configuración ");
  const struct {
    const char* usuario;
    const char* grupo;
    const char* conectado;
    const char* queHacer;
  } casos[] = {
      {"PEPE", "", "sin rol",
       "Para usar el programa, un administrador de la base de datos debe concederle el rol OVANTA_USUARIO (grant "
       "OVANTA_USUARIO to PEPE;), u OVANTA_ADMIN si ha de administrar el programa, y el rol se indica en el valor "
       "Grupo "
       "de la sección BASE_DE_DATOS%1."},
      {"ANA", "", "sin rol",
       "El usuario tiene el rol OVANTA_USUARIO, pero no lo ha pedido: se indica en el valor Grupo de la sección "
       "BASE_DE_DATOS%1, o en el diálogo de la base de datos, que aparece al arrancar el programa con la tecla Ctrl "
       "pulsada."},
      {"PEPE", "OVANTA_ADMIN", "sin rol",
       "La configuración pide el rol OVANTA_ADMIN, que el usuario no tiene: si el valor Grupo de la sección "
       "BASE_DE_DATOS%1 está mal, corríjalo; si no, un administrador de la base de datos debe concederle el rol que "
       "le corresponda: OVANTA_USUARIO (grant OVANTA_USUARIO to PEPE;), u OVANTA_ADMIN si ha de administrar el "
       "programa."},
      {"ANA", "OVANTA_ADMIN", "sin rol",
       "La configuración pide el rol OVANTA_ADMIN, que el usuario no tiene; tiene el rol OVANTA_USUARIO: corrija el "
       "valor Grupo de la sección BASE_DE_DATOS%1 para que diga OVANTA_USUARIO, o en el diálogo de la base de datos, "
       "que aparece al arrancar el programa con la tecla Ctrl pulsada."},
      {"PEPE", "OTRO_ROL", "con el rol OTRO_ROL",
       "El rol OTRO_ROL no es del programa: un administrador de la base de datos debe concederle el rol OVANTA_USUARIO "
       "(grant OVANTA_USUARIO to PEPE;), u OVANTA_ADMIN si ha de administrar el programa, y el rol se indica en el "
       "valor Grupo de la sección BASE_DE_DATOS%1."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.usuario) + "/" + c.grupo);
    Carpetas carpetas;
    TInitApp init("Ovanta", QStringLiteral(OV_OVANTA), {});
    {
      const auto xml = TXMLConfig::Open(init.XMLFileName);
      xml->SetValue("BASE_DE_DATOS", "Conexion", database_->Path());
      xml->SetValue("BASE_DE_DATOS", "Usuario", c.usuario);
      xml->SetValue("BASE_DE_DATOS", "Grupo", c.grupo);
      xml->SetValue("BASE_DE_DATOS", "Clave", "clave");
      xml->Flush();
    }
    const QString queHacer = QString::fromUtf8(c.queHacer).replace(QLatin1String("%1"), config + init.XMLFileName);
    const auto esperado = [&](const char* rechazado) {
      return QStringLiteral(
                 "La base de datos no deja arrancar el programa: el usuario %1, conectado %2, no tiene "
                 "permiso para %3.\n%4")
          .arg(c.usuario, c.conectado, rechazado, queHacer);
    };
    // The whole start: the message, the engine's text under its details, and the program ends.
    QString mensaje, detalles;
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      mensaje = dlg.LblMsg->Caption();
      detalles = dlg.MemoDetalles->Text();
      dlg.SetModalResult(mrOk);
    });
    EXPECT_EQ(EjecutarPrograma(init), 1);
    EXPECT_EQ(mensaje.toStdString(), esperado("consultar EJECUTABLES").toStdString());
    EXPECT_TRUE(detalles.contains("no permission for SELECT access to TABLE EJECUTABLES")) << detalles.toStdString();
    EXPECT_EQ(Application()->MainForm(), nullptr);
    // Without the update check, the connection's first read is the one refused.
    TDMInstalacion::usuario = c.usuario;
    TDMInstalacion::grupo = c.grupo;
    EXPECT_EQ(ErrorOf([] { delete Application()->CreateForm<TDMInstalacion>(); }).toStdString(),
              esperado("consultar UT_PUERTO_ESCUCHA").toStdString());
  }
}

}  // namespace
}  // namespace ov::test
