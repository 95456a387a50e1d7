// The generic header/lines/detail form on the demo database: statements told apart, zones and
// form types by name, generic forms for a table, a view, a procedure, a statement and a form
// definition, the levels following the header through their timer, statements without rows,
// the list view, a screenshot of a delivery-note form with header, lines and detail, and the
// menus of a database brought up to date after a user's program recorded a class-level definition.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"
#include "raisinglink.h"
#include "testscopes.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "firebird/ibdatabase.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitformcablindet.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/timers.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>

namespace ov::test {

using namespace ov::testing;

namespace {

// Adds nothing to TFormBase; it is a type of its own so that the suite can create one main window
// and open every generic form as its child.
class TFormPrincipalCLD : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

// Shares one demo database and one main window across all its tests. Each test opens at most one
// form at a time through Abrir, and TearDown deletes it, so a test that opens a second form must
// delete the first itself.
class FormCabLinDetTest : public PrincipalSuite<TFormPrincipalCLD> {
 protected:
  // Runs once for the suite, so the rows inserted here are seen by every test in it. The form
  // class is registered before any form is created from its meta-object. The main window and the
  // module come last, after the rows they may read are in place.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormCabLinDet>();
    // Defines the three levels of form ALBARANES. Level 0 is the header table in zone CAB as a
    // single-record form. Level 1 is the lines statement, bound to the header through
    // :NRO_ALBARAN. Level 2 is the read-only product grid, bound to the line through
    // :COD_PRODUCTO.
    Exec(
        {"insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
         "COD_FORM_TABLA_TIPO, NIVEL) values ('ALBARANES', 'CABECERA', null, 'CAB_ALBARAN_VENTA', 'N', 'CAB', "
         "'FORMULARIO', 0)",
         "insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
         "COD_FORM_TABLA_TIPO, NIVEL) values ('ALBARANES', 'LINEAS', 'select * from LIN_ALBARAN_VENTA where "
         "NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA', 'LIN_ALBARAN_VENTA', 'N', 'LIN', 'REJILLA', 1)",
         "insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
         "COD_FORM_TABLA_TIPO, NIVEL) values ('ALBARANES', 'PRODUCTO', 'select * from PRODUCTO where CODIGO = "
         ":COD_PRODUCTO', 'PRODUCTO', 'S', 'DET', 'REJILLA', 2)"});
    principal_ = Application()->CreateForm<TFormPrincipalCLD>();
    CrearModulo(QString(), QStringLiteral("OVANTA"));
  }
  // The form goes first, and its posted events are drained before the base teardown, so nothing
  // queued for a deleted form runs later. A null QPointer makes the delete do nothing.
  void TearDown() override {
    delete form_.data();
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // Opens a child of the main window from an opening string such as "NOMBRE_TABLA=ALMACEN" or
  // "FORM=ALBARANES". The result is null when no TFormCabLinDet comes back, which is why callers
  // assert on it. The QPointer becomes null by itself when the form is destroyed, including by
  // Close.
  TFormCabLinDet* Abrir(const QString& code) {
    form_ = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, &TFormCabLinDet::staticMetaObject, 0, code));
    return form_;
  }
  // Finds a component of the open form by its name and returns it only if it is a dataset,
  // otherwise null. form_ must not be null.
  TDataSet* DataSet(const QString& name) const { return qobject_cast<TDataSet*>(ObjectOf(form_->FindComponent(name))); }

  // Tests check isNull() on it to see that a closed form was really destroyed.
  QPointer<TFormCabLinDet> form_;
};

// A demo database on which an ordinary user's program recorded, before recording was an
// administrator's act, a class-level definition with an entry of the code of the administrator's
// "Consultas SQL" (which hid it from every header/lines form) and a form under a lower-case code;
// then brought up to date and cleaned as db/README.md says, before the administrator's start.
class ActualizadaTrasUnAtaque : public FormCabLinDetTest {
 protected:
  // Builds the suite's database by hand instead of using the base setup. First it inserts a
  // class-level definition with an entry and a form under a lower-case code. Then it runs the
  // upgrade script, then the clean-up taken from the README. Only after that does it build the
  // main window, so the menus come from the cleaned rows.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormCabLinDet>();
    // The trigger is made inactive at the end of the first batch, so it is off while the second
    // batch inserts the lower-case code; the second batch turns it on again.
    Exec(
        {"insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE) values "
         "('OVANTA', '[TFORMCABLINDET]', 'x', null, 'S', 'TFormCabLinDet')",
         "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, DESCRIPCION, PERTENECE_A, "
         "COD_FORM_COMP_TIPO, ES_FIJO, ETIQUETA) values ('OVANTA', '[TFORMCABLINDET]', 'MNUCHILDSQL', 'x', null, "
         "'ITEM', 'S', 'x')",
         "alter trigger Z_FORM_BIU inactive"});
    Exec(
        {"insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, ES_FIJO) values ('OVANTA', 'formcablindet', "
         "'x', 'S')",
         "alter trigger Z_FORM_BIU active"});
    // The upgrade runs as a separate bash process on the database file. The channels are merged so
    // that salida_ holds both its output and its errors, and the test can print all of it on
    // failure. The wait is at most 300000 ms, five minutes.
    QProcess actualizar;
    actualizar.setProcessChannelMode(QProcess::MergedChannels);
    actualizar.start("bash", {OV_CREATE_DB, database_->Path(), "--upgrade"});
    actualizar.waitForFinished(300000);
    salida_ = QString::fromUtf8(actualizar.readAll());
    codigo_ = actualizar.exitCode();
    // The clean-up runs before the main window is created. If the README cannot be read, Limpieza
    // returns an empty list.
    Exec(Limpieza());
    principal_ = Application()->CreateForm<TFormPrincipalCLD>();
    CrearModulo(QString(), QStringLiteral("OVANTA"));
  }
  // The statements of the last sql block under "Rows to review" in db/README.md.
  static QStringList Limpieza() {
    // Takes the text from the "#### Rows to review" heading up to the next second-level heading.
    // Within it, the last fenced sql block is used. The +7 skips the seven characters of the
    // opening fence line. The block is split on ';', each piece is trimmed, and empty pieces and
    // bare commits are dropped. For example, "delete from X;\ncommit;\n" gives the single
    // statement "delete from X".
    QFile file(QStringLiteral(OV_DB_README));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString texto = QString::fromUtf8(file.readAll());
    const QString seccion = texto.mid(texto.indexOf("#### Rows to review"));
    const QString fin = seccion.left(seccion.indexOf("\n## "));
    const qsizetype inicio = fin.lastIndexOf("```sql\n") + 7;
    QStringList sentencias;
    for (const QString& sentencia : fin.mid(inicio, fin.indexOf("```", inicio) - inicio).split(';')) {
      const QString limpia = sentencia.trimmed();
      if (!limpia.isEmpty() && limpia != QLatin1String("commit")) sentencias << limpia;
    }
    return sentencias;
  }

  // These are static so that the static suite setup can fill them and the test can read them.
  // codigo_ stays -1 if the setup never reached the process.
  static inline QString salida_;
  static inline int codigo_ = -1;
};

// Checks the upgrade's report first, with its whole output attached to each failure. Then it
// checks that the README block still holds exactly the three statements this suite relies on.
// Last, it checks the effect of the clean-up on a freshly opened generic form and on the rows left
// in Z_FORM and Z_FORM_COMPONENT.
TEST_F(ActualizadaTrasUnAtaque, TheUpgradeListsTheRowsAndAfterTheCleanUpTheAdministratorsEntriesShow) {
  EXPECT_EQ(codigo_, 0) << salida_.toStdString();
  // Each expected line has two leading spaces and ends in a newline, so a row reported under
  // another form or code does not match.
  for (const char* linea : {"  Z_FORM OVANTA formcablindet: code not in upper case\n",
                            "  Z_FORM OVANTA [TFORMCABLINDET]: class-level code, recorded as a form of the program "
                            "(ES_FIJO 'S'), recorded entries (ES_FIJO 'S'): MNUCHILDSQL\n",
                            "  Z_FORM OVANTA [TFORMCHILD]: class-level code, recorded entries (ES_FIJO 'S'): "
                            "CHILDMENU, EDITAR1\n"})
    EXPECT_TRUE(salida_.contains(QString::fromUtf8(linea))) << salida_.toStdString();
  ASSERT_EQ(Limpieza().size(), 3);
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  // Editar1 is looked up on the form by component name, and its items' captions are collected.
  // "Consultas SQL" must be among them once the blocking class-level row is gone.
  const auto* editar = qobject_cast<TMenuItem*>(ObjectOf(form_->FindComponent(QStringLiteral("Editar1"))));
  ASSERT_NE(editar, nullptr);
  QStringList entradas;
  for (int i = 0; i < editar->Count(); ++i) entradas << editar->Items(i)->Caption();
  EXPECT_TRUE(entradas.contains("Consultas SQL")) << entradas.join(" | ").toStdString();
  // Both the bracketed code and the lower-case code must be gone. The form recorded under the
  // upper-case code must stay recorded, with ES_FIJO 'S'.
  EXPECT_EQ(Scalar("select count(*) from Z_FORM where CODIGO in ('[TFORMCABLINDET]', 'formcablindet')").toInt(), 0);
  EXPECT_EQ(Scalar("select ES_FIJO from Z_FORM where CODIGO = 'FORMCABLINDET'").toString(), "S") << "recorded";
  EXPECT_EQ(Scalar("select count(*) from Z_FORM_COMPONENT where COD_FORM = '[TFORMCHILD]'").toInt(), 3)
      << "the administrator's own class-level definition stays";
}

}  // namespace

// The cases fix what counts as a select. One leading space is accepted, but two are not. Case does
// not matter. The keyword must be followed by a space, tab, newline or the end of the text. A
// query starting with "with" counts, but a word that merely starts with those letters does not.
// The empty string is not a select.
TEST(FormCabLinDetNames, EsSelect) {
  const struct {
    const char* sql;
    bool select;
  } casos[] = {{"select * from ALMACEN", true},
               {" select * from ALMACEN", true},
               {"  select * from ALMACEN", false},
               {"SELECT*from ALMACEN", false},
               {"select\tCODIGO from X", true},
               {"select\nCODIGO from X", true},
               {"Select", true},
               {"with X as (select 1 from RDB$DATABASE) select * from X", true},
               {" WITH\nX as (select 1 from RDB$DATABASE) select * from X", true},
               {"without", false},
               {"execute procedure Z_GEN_DICCIONARIO", false},
               {"", false}};
  // Each failure reports the statement that produced it.
  for (const auto& c : casos) EXPECT_EQ(EsSelect(QString::fromUtf8(c.sql)), c.select) << c.sql;
}

// Zone names map to 0, 1 and 2 only in upper case; any other text gives -1. Form types map REJILLA
// to 0 and FORMULARIO to 1. These same numbers come back later as a dataset's "Zone" property and
// its Tag.
TEST(FormCabLinDetNames, ZonesAndFormTypes) {
  EXPECT_EQ(ZonaDeNombre("CAB"), 0);
  EXPECT_EQ(ZonaDeNombre("LIN"), 1);
  EXPECT_EQ(ZonaDeNombre("DET"), 2);
  EXPECT_EQ(ZonaDeNombre("cab"), -1);
  EXPECT_EQ(TipoFormDeNombre("REJILLA"), 0);
  EXPECT_EQ(TipoFormDeNombre("FORMULARIO"), 1);
  EXPECT_EQ(TipoFormDeNombre(""), -1);
}

// name becomes the instance's test name and code is the opening string. dataset is the expected
// component name. soloLectura tells whether the dataset must be a TKelIBQuery. zona and tipo are
// the expected "Zone" property and Tag.
struct GenericoCase {
  const char* name;
  const char* code;
  const char* dataset;
  bool soloLectura;
  int zona, tipo;
};

class FormCabLinDetGenerico : public FormCabLinDetTest, public ::testing::WithParamInterface<GenericoCase> {};

// Every kind of opening here yields exactly one active dataset. Its data source is named after it
// with a "DS" prefix.
TEST_P(FormCabLinDetGenerico, OpensOneDataset) {
  const GenericoCase& c = GetParam();
  ASSERT_NE(Abrir(QString::fromUtf8(c.code)), nullptr);
  ASSERT_EQ(form_->ListaDatasets().size(), 1u);
  TDataSet* ds = form_->ListaDatasets()[0];
  EXPECT_EQ(ds->Name(), c.dataset);
  EXPECT_TRUE(ds->Active());
  // The read-only cases are told apart by class alone: the dataset is a TKelIBQuery exactly when
  // soloLectura is set.
  EXPECT_EQ(qobject_cast<TKelIBQuery*>(ds) != nullptr, c.soloLectura);
  EXPECT_EQ(ds->property("Zone").toInt(), c.zona);
  EXPECT_EQ(ds->Tag(), c.tipo);
  EXPECT_EQ(form_->ListaDataSources()[0]->Name(), QString("DS") + c.dataset);
}

// A table opens at zone 0 as a form (type 1) unless TIPO_FORM=REJILLA makes it a grid.
// SOLO_LECTURA=S, a view and a procedure each give a read-only dataset. ID_COMANDO=5 opens a
// stored command that reads ALMACEN. A bare statement at NIVEL=1 is named DSet1 and lands in zone
// 1 as a grid.
INSTANTIATE_TEST_SUITE_P(
    Demo, FormCabLinDetGenerico,
    ::testing::Values(GenericoCase{"Table", "NOMBRE_TABLA=ALMACEN", "ALMACEN", false, 0, 1},
                      GenericoCase{"TableAsGrid", "NOMBRE_TABLA=ALMACEN;TIPO_FORM=REJILLA", "ALMACEN", false, 0, 0},
                      GenericoCase{"ReadOnly", "NOMBRE_TABLA=ALMACEN;SOLO_LECTURA=S", "ALMACEN", true, 0, 1},
                      GenericoCase{"View", "NOMBRE_TABLA=VW_INF_ACTIVOS_CENTRO", "VW_INF_ACTIVOS_CENTRO", true, 0, 1},
                      GenericoCase{"Procedure", "NOMBRE_TABLA=OV_INF_ALBARANES", "OV_INF_ALBARANES", true, 0, 1},
                      GenericoCase{"StoredCommand", "ID_COMANDO=5", "ALMACEN", false, 0, 1},
                      GenericoCase{"Statement", "SQL=\"select CODIGO, NOMBRE from ALMACEN\";NIVEL=1", "DSet1", true, 1,
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

// Level 0 opens at once, while level 1 stays closed until level 0's timer fires. After that, every
// resource belongs to the state the header is on.
TEST_F(FormCabLinDetTest, AFormDefinitionOpensItsLevelsInOrderAndTheLinesFollowTheHeader) {
  ASSERT_NE(Abrir("FORM=FORM_RECURSOS"), nullptr);
  TDataSet* estados = DataSet("ESTADOS");
  TDataSet* recursos = DataSet("RECURSOS");
  ASSERT_TRUE(estados && recursos);
  EXPECT_TRUE(estados->Active());
  EXPECT_FALSE(recursos->Active()) << "level 1 waits for the header's timer";
  TTimer* timer = form_->Temporizador(0);
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->Enabled());
  timer->FireNow();
  ASSERT_TRUE(recursos->Active());
  // Walks all rows of RECURSOS, which moves that dataset's cursor, and returns the distinct
  // COD_ESTADO values it saw.
  auto estadosDe = [&] {
    QStringList vistos;
    for (recursos->First(); !recursos->Eof(); recursos->Next())
      vistos << recursos->FieldByName("COD_ESTADO")->AsString();
    vistos.removeDuplicates();
    return vistos;
  };
  EXPECT_EQ(estadosDe(), QStringList{estados->FieldByName("CODIGO")->AsString()});
  // Five quick moves arm the timer once; the lines follow the row reached.
  for (int i = 0; i < 5 && !estados->Eof(); ++i) estados->Next();
  EXPECT_TRUE(timer->Enabled());
  const QString codigo = estados->FieldByName("CODIGO")->AsString();
  timer->FireNow();
  EXPECT_FALSE(timer->Enabled());
  const QStringList vistos = estadosDe();
  EXPECT_TRUE(vistos.isEmpty() || vistos == QStringList{codigo});
  // Without automatic refresh the lines stay.
  form_->SetAutoRefreshDatasets(false);
  estados->First();
  EXPECT_FALSE(timer->Enabled());
}

// A form definition written in mixed case is one form under either spelling: its datasets and
// its description as title.
TEST_F(FormCabLinDetTest, AFormDefinitionWrittenInMixedCaseOpensWholeUnderEitherSpelling) {
  // The code is stored in mixed case, with a description that the title must show. Its one table
  // is a read-only grid at level 0.
  Exec(
      {"insert into Z_FORM (COD_APLICACION, CODIGO, DESCRIPCION, COD_FORM_TIPO, ES_FIJO, NOMBRE_CLASE) values "
       "('OVANTA', 'Form_Mixto', 'Formulario mixto', 'CABLINDET', 'N', 'TFormCabLinDet')",
       "insert into Z_FORM_TABLA (COD_FORM, CODIGO, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
       "COD_FORM_TABLA_TIPO, NIVEL) values ('Form_Mixto', 'ALMACENES', 'ALMACEN', 'S', 'CAB', 'REJILLA', 0)"});
  // Each spelling opens its own form. That form is deleted inside the loop, so the next opening
  // does not meet an open one.
  for (const char* codigo : {"Form_Mixto", "FORM_MIXTO", "form_mixto"}) {
    SCOPED_TRACE(codigo);
    ASSERT_NE(Abrir(QStringLiteral("FORM=") + codigo), nullptr);
    TDataSet* almacenes = DataSet("ALMACENES");
    ASSERT_NE(almacenes, nullptr);
    EXPECT_TRUE(almacenes->Active());
    form_->PonerTitulo();
    EXPECT_TRUE(form_->Caption().contains("Formulario mixto")) << form_->Caption().toStdString();
    delete form_.data();
  }
}

// An update run as the form's statement returns no rows. Opening the form runs it and asks,
// through the message dialog, whether to keep the change. The handler answers through BtnCancelar,
// which the test treats as No.
TEST_F(FormCabLinDetTest, AStatementWithoutRowsRunsOnceAndAsks) {
  int preguntas = 0;
  // The question is the Sí/No dialog; No undoes the statement.
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    ++preguntas;
    const QString msg = dlg.LblMsg->Caption();
    // The message is a fixed first line, the statement itself, and the question, separated by
    // "\r\n".
    EXPECT_TRUE(msg.startsWith(QStringLiteral("¡Instrucción ejecutada!\r\n(update ALMACEN"))) << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QStringLiteral("\r\n¿Quiere guardar los cambios?"))) << msg.toStdString();
    dlg.BtnCancelar->click();
  });
  const QString antes = Scalar("select NOMBRE from ALMACEN where CODIGO = 'ALM01'").toString();
  ASSERT_NE(Abrir("SQL=\"update ALMACEN set NOMBRE = 'X' where CODIGO = 'ALM01'\""), nullptr);
  EXPECT_EQ(preguntas, 1);
  // Opening level 0 again must not run the statement again. After the commit, the row must still
  // hold the value read before the form opened.
  form_->AbrirDatasetsNivel(0);
  EXPECT_EQ(preguntas, 1) << "not run again";
  form_->IBT()->Commit();
  EXPECT_EQ(Scalar("select NOMBRE from ALMACEN where CODIGO = 'ALM01'").toString(), antes) << "No undid it";
}

// The first generic form takes the class's name without the T and is recorded in Z_FORM under the
// upper-case code. A second one open at the same time gets the suffix "_1". primero is deleted
// here, and form_ is left to TearDown.
TEST_F(FormCabLinDetTest, AGenericFormIsNamedAfterItsClassAndRecorded) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  EXPECT_EQ(form_->Name(), "FormCabLinDet");
  EXPECT_EQ(Scalar("select count(*) from Z_FORM where CODIGO = 'FORMCABLINDET'").toInt(), 1);
  QPointer<TFormCabLinDet> primero = form_;
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  EXPECT_EQ(form_->Name(), "FormCabLinDet_1");
  delete primero;
}

// The commit happens only if the form's transaction is active. The row is removed at the end
// because the database is set up once for the whole suite.
TEST_F(FormCabLinDetTest, ANewRecordTypedAndPostedOnceKeepsEveryValue) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  TDataSet* ds = form_->ListaDatasets()[0];
  ds->Append();
  ds->FieldByName("CODIGO")->SetAsString(QStringLiteral("NUEVO"));
  ds->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Almacén nuevo"));
  ds->Post();
  if (form_->IBT()->Active()) form_->IBT()->CommitRetaining();
  EXPECT_EQ(Scalar("select NOMBRE from ALMACEN where CODIGO = 'NUEVO'").toString(), QStringLiteral("Almacén nuevo"));
  Exec({"delete from ALMACEN where CODIGO = 'NUEVO'"});
}

// A change of the rows the menus are made from is said to show at the next start, once per
// window; other tables are changed without a word.
TEST_F(FormCabLinDetTest, AChangeOfTheMenusSaysWhenItShowsOncePerWindow) {
  // MessageDlg is replaced with a hook that collects the texts and answers mrOk. The scope guard
  // puts the previous hook back even when an ASSERT leaves the test early.
  QStringList mensajes;
  const auto anterior = AppHooks().MessageDlg;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    mensajes << msg;
    return mrOk;
  };
  const auto restaurar = qScopeGuard([&] { AppHooks().MessageDlg = anterior; });
  // avisos is the number of messages expected after two posts in one window. Z_COMANDO, which the
  // menus are built from, warns once. ALMACEN never warns.
  const struct {
    const char* tabla;
    const char* campo;
    int avisos;
  } casos[] = {{"Z_COMANDO", "DESCRIPCION", 1}, {"ALMACEN", "NOMBRE", 0}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabla);
    mensajes.clear();
    ASSERT_NE(Abrir(QStringLiteral("NOMBRE_TABLA=") + c.tabla), nullptr);
    TDataSet* ds = form_->ListaDatasets()[0];
    ASSERT_FALSE(ds->IsEmpty());
    const QString antes = ds->FieldByName(c.campo)->AsString();
    // The field is first changed and then set back to its old value, giving two posts. The
    // rollback afterwards leaves the table as it was.
    for (const QString& valor : {antes + QStringLiteral(" (cambiado)"), antes}) {
      ds->Edit();
      ds->FieldByName(c.campo)->SetAsString(valor);
      ds->Post();
    }
    form_->IBT()->Rollback();
    // QStringList(n, s) holds n copies of s, so zero messages gives an empty list.
    EXPECT_EQ(
        mensajes,
        QStringList(c.avisos, QStringLiteral("Los menús cambiados se verán la próxima vez que se abra el programa.")));
    // The form is deleted and its posted events drained, so each case starts in a new window.
    delete form_.data();
    ASSERT_TRUE(ProcessPosted());
  }
}

// After the posted steps, a table with several rows shows its list, as reported by
// GetDetalleVisible. Accept, or a double-click on the list grid, hides the list. The record the
// cursor was on stays current.
TEST_F(FormCabLinDetTest, ATableWithSeveralRowsOpensInTheListView) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(form_->GetDetalleVisible());
  TDataSet* ds = form_->ListaDatasets()[0];
  ds->Next();
  const QString elegido = ds->FieldByName("CODIGO")->AsString();
  form_->Aceptar(form_);
  EXPECT_FALSE(form_->GetDetalleVisible()) << "accept in the list picks the row";
  EXPECT_EQ(ds->FieldByName("CODIGO")->AsString(), elegido);
  form_->SetDetalleVisible(true);
  EXPECT_TRUE(form_->GetDetalleVisible());
  form_->GridListaDblClick(form_->GridLista);
  EXPECT_FALSE(form_->GetDetalleVisible());
}

// The header is moved to its last row and its timer is fired, so the lines opened belong to that
// header. The rollback leaves the delivery notes unchanged for later tests.
TEST_F(FormCabLinDetTest, ANewLineTakesItsHeadersKeyAndTheCaptionNamesTheHeader) {
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  TDataSet* cabecera = DataSet("CABECERA");
  cabecera->Last();
  form_->Temporizador(0)->FireNow();
  TDataSet* lineas = DataSet("LINEAS");
  ASSERT_TRUE(lineas->Active());
  const int antes = lineas->RecordCount();
  lineas->Last();
  lineas->Insert();
  // Post is called only if Insert left the dataset in insert state.
  if (lineas->State() == dsInsert) lineas->Post();
  EXPECT_EQ(lineas->FieldByName("NRO_ALBARAN")->AsInteger(), cabecera->FieldByName("NRO_ALBARAN")->AsInteger());
  EXPECT_EQ(lineas->RecordCount(), antes + 1);
  form_->PonerTitulo();
  // The caption starts with the current connection's short name in brackets and a space. It also
  // carries the header's NRO_ALBARAN.
  EXPECT_TRUE(form_->Caption().startsWith("[" + dm_->GetConexionActual()->NombreCorto() + "] "))
      << form_->Caption().toStdString();
  EXPECT_TRUE(form_->Caption().contains(cabecera->FieldByName("NRO_ALBARAN")->AsString()))
      << form_->Caption().toStdString();
  form_->IBT()->Rollback();
}

// Resources read by their state's code (COD_ESTADO = :CODIGO), a key that is not in their own: a
// new one takes the state it was made under and is among that state's resources once stored.
TEST_F(FormCabLinDetTest, ANewLineReadByItsHeadersCodeTakesThatCodeAndStaysAmongTheLines) {
  // The resources of a state are read through COD_ESTADO = :CODIGO. The new row must get PROV, the
  // state it was inserted under. Reopening level 1 must find it among the lines. The rollback then
  // removes it.
  ASSERT_NE(Abrir("FORM=FORM_RECURSOS"), nullptr);
  TDataSet* estados = DataSet("ESTADOS");
  ASSERT_TRUE(estados->Locate("CODIGO", "PROV", {}));
  form_->Temporizador(0)->FireNow();
  TDataSet* recursos = DataSet("RECURSOS");
  ASSERT_TRUE(recursos->Active());
  recursos->Insert();
  recursos->FieldByName("CODIGO")->SetAsString("NUEVO1");
  recursos->Post();
  EXPECT_EQ(recursos->FieldByName("COD_ESTADO")->AsString(), "PROV");
  form_->AbrirDatasetsNivel(1);
  EXPECT_TRUE(recursos->Locate("CODIGO", "NUEVO1", {}));
  form_->IBT()->Rollback();
}

// Creates datasets on an open form to see which zone, type and level each gets when some are
// missing or out of range.
TEST_F(FormCabLinDetTest, LevelsZonesAndFormTypesDefault) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  const struct {
    int zona, tipo, nivel;
    int zonaEsperada, tipoEsperado, nivelEsperado;
  } casos[] = {{-1, -1, -1, 0, 1, 0}, {-1, -1, 1, 1, 0, 1}, {-1, -1, 2, 2, 0, 2},
               {-1, -1, 3, 0, 1, 3},  {2, 1, 0, 2, 1, 0},   {5, 7, 1, 1, 0, 1}};
  for (const auto& c : casos) {
    TDataSet* ds =
        form_->CrearDataset("select CODIGO from ALMACEN", QString(), QString(), true, c.zona, c.tipo, c.nivel);
    EXPECT_EQ(ds->property("Zone").toInt(), c.zonaEsperada) << c.zona << " " << c.nivel;
    EXPECT_EQ(ds->Tag(), c.tipoEsperado) << c.tipo << " " << c.nivel;
    EXPECT_EQ(ds->property("Level").toInt(), c.nivelEsperado) << c.nivel;
  }
  // The table's dataset is at index 0, so the first dataset created here is DSet1 and the second
  // DSet2. Their data sources add the "DS" prefix.
  EXPECT_EQ(form_->ListaDatasets()[1]->Name(), "DSet1");
  EXPECT_EQ(form_->ListaDatasets()[2]->Name(), "DSet2");
  EXPECT_EQ(form_->ListaDataSources()[2]->Name(), "DSDSet2");
  // With neither a statement nor a table, no dataset is created.
  EXPECT_EQ(form_->CrearDataset(QString(), QString(), QString(), false, 0, 0, 0), nullptr);
}

// A level reopened with a linked detail that raises when the controls are enabled again: the error
// reaches the caller once, the controls end enabled, the dataset stays open and the level opens
// again afterwards.
TEST_F(FormCabLinDetTest, AReopenedLevelWithARaisingLinkRaisesAndEnablesTheControls) {
  // The loop fires the header timer on each header in turn and stops at the first header whose
  // lines number more than one. Moving to the last line and firing level 1's timer then opens
  // PRODUCTO as well.
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  TDataSet* cabecera = DataSet("CABECERA");
  TDataSet* lineas = DataSet("LINEAS");
  ASSERT_TRUE(cabecera && lineas);
  for (cabecera->First(); !cabecera->Eof(); cabecera->Next()) {
    form_->Temporizador(0)->FireNow();
    if (lineas->RecordCount() > 1) break;
  }
  ASSERT_GT(lineas->RecordCount(), 1) << "a delivery note with two lines";
  lineas->Last();
  form_->Temporizador(1)->FireNow();
  const struct {
    const char* dataset;
    int nivel;
  } niveles[] = {{"LINEAS", 1}, {"PRODUCTO", 2}};
  for (const auto& n : niveles) {
    SCOPED_TRACE(n.dataset);
    TDataSet* ds = DataSet(n.dataset);
    ASSERT_TRUE(ds && ds->Active());
    TKelDataSource* fuente = nullptr;
    // The level's data source is found by the dataset it is bound to.
    for (TKelDataSource* f : form_->ListaDataSources())
      if (f->DataSet() == ds) fuente = f;
    ASSERT_NE(fuente, nullptr);
    {
      // The link exists only inside this block. The second opening below runs without it and must
      // report no error.
      RaisingLink link(fuente);
      EXPECT_EQ(ErrorOf([&] { form_->AbrirDatasetsNivel(n.nivel); }), "detail failed");
      EXPECT_EQ(link.raised, 1);
    }
    EXPECT_FALSE(ds->ControlsDisabled());
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ErrorOf([&] { form_->AbrirDatasetsNivel(n.nivel); }), "(no error)");
    EXPECT_TRUE(ds->Active());
  }
}

// A level opened again keeps its record: found by its key wherever it now is, the first row when
// another connection deleted it meanwhile; without a key, the row at its number (the next one after
// a deletion). The rows reach past what the first opening fetches.
TEST_F(FormCabLinDetTest, OpeningALevelAgainKeepsItsRecord) {
  // Both tables hold the same 300 rows, IDs 1 to 300. One table has a primary key and the other
  // has none.
  Exec({"recreate table REABRIR_CLAVE (ID integer not null primary key, NOMBRE varchar(20))",
        "recreate table REABRIR_SIN_CLAVE (ID integer, NOMBRE varchar(20))"});
  QStringList filas;
  for (int i = 1; i <= 300; ++i)
    for (const char* tabla : {"REABRIR_CLAVE", "REABRIR_SIN_CLAVE"})
      filas << QStringLiteral("insert into %1 values (%2, 'Fila %2')").arg(QLatin1String(tabla)).arg(i);
  Exec(filas);
  const char* conClave = "NOMBRE_TABLA=REABRIR_CLAVE";
  const char* sinClave = "SQL=\"select ID, NOMBRE from REABRIR_SIN_CLAVE order by ID\"";
  const struct {
    const char* name;
    const char* code;
    int fila;     // the record number moved to
    int borrada;  // the ID another connection deletes before opening again (0: none)
    int esperada;
  } casos[] = {
      {"KeyMiddleRow", conClave, 150, 0, 150},           {"KeyLastRow", conClave, 300, 0, 300},
      {"KeyRowDeletedMeanwhile", conClave, 120, 120, 1}, {"KeyRowMovedUpByADeletion", conClave, 200, 100, 201},
      {"NoKeyMiddleRow", sinClave, 150, 0, 150},         {"NoKeyRowDeletedMeanwhile", sinClave, 150, 150, 151},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(Abrir(QString::fromUtf8(c.code)), nullptr);
    TDataSet* ds = form_->ListaDatasets()[0];
    ASSERT_TRUE(ds->Active());
    ds->SetRecNo(c.fila);
    const int id = ds->FieldByName("ID")->AsInteger();
    if (c.borrada) {
      // The table is chosen by comparing the code pointer with conClave. This works because the
      // cases store that same pointer.
      const QString tabla = QString::fromUtf8(c.code == conClave ? "REABRIR_CLAVE" : "REABRIR_SIN_CLAVE");
      Exec({"delete from " + tabla + " where ID = " + QString::number(c.borrada)});
    }
    // The dataset is reopened directly. Afterwards it must be open, on the expected row, and with
    // its controls enabled.
    form_->DoAbrirDataset(ds);
    ASSERT_TRUE(ds->Active());
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), c.esperada) << "was on " << id;
    EXPECT_FALSE(ds->ControlsDisabled());
    delete form_.data();
    ASSERT_TRUE(ProcessPosted());
  }
}

// The second argument is the level asking for the value. A plain name is looked up in the levels
// above that one, and quotes around the name are accepted. A name with a dataset prefix reads that
// dataset by name, even from level 0 and with the prefix in lower case. A field that does not
// exist gives a null value.
TEST_F(FormCabLinDetTest, ParametersComeFromTheLevelsAboveOrANamedDataset) {
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  TDataSet* cabecera = DataSet("CABECERA");
  cabecera->Last();
  const QVariant nro = cabecera->FieldByName("NRO_ALBARAN")->AsVariant();
  EXPECT_EQ(form_->ValorParametro("NRO_ALBARAN", 1), nro);
  EXPECT_EQ(form_->ValorParametro("\"NRO_ALBARAN\"", 2), nro);
  EXPECT_TRUE(form_->ValorParametro("NRO_ALBARAN", 0).isNull()) << "only levels above count";
  EXPECT_EQ(form_->ValorParametro("cabecera.RAZON_SOCIAL", 0), cabecera->FieldByName("RAZON_SOCIAL")->AsVariant());
  EXPECT_TRUE(form_->ValorParametro("CABECERA.NO_EXISTE", 1).isNull());
  EXPECT_TRUE(form_->ValorParametro("NO_EXISTE", 3).isNull());
}

// An idle commit opens the levels again: the header stays on its document and the lines follow it.
TEST_F(FormCabLinDetTest, AnIdleCommitKeepsTheHeaderAndItsLines) {
  // The header is moved to its last document, and its lines are opened directly. The idle commit,
  // followed by the header's timer, must bring both back to the same document, line count and line
  // position.
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  ASSERT_TRUE(ProcessPosted());  // the form's own steps once open
  TDataSet* cabecera = DataSet("CABECERA");
  cabecera->Last();
  const QVariant nro = cabecera->FieldByName("NRO_ALBARAN")->AsVariant();
  // The lines of this header, opened now: the form's own timer may already have opened those of
  // the first header while the steps above ran, and in the list view a move starts no timer.
  TDataSet* lineas = DataSet("LINEAS");
  form_->DoAbrirDataset(lineas);
  lineas->Last();
  const int filas = lineas->RecordCount();
  const int fila = lineas->RecNo();
  ASSERT_GT(filas, 0);
  // The first call may find recent server calls and decline. The second must commit.
  form_->CommitInactivo();  // the moves above were server calls
  ASSERT_TRUE(form_->CommitInactivo());
  ASSERT_TRUE(ProcessPosted());
  form_->Temporizador(0)->FireNow();
  ASSERT_TRUE(ProcessPosted());

  ASSERT_TRUE(cabecera->Active());
  EXPECT_EQ(cabecera->FieldByName("NRO_ALBARAN")->AsVariant(), nro);
  ASSERT_TRUE(lineas->Active());
  EXPECT_EQ(lineas->RecordCount(), filas);
  EXPECT_EQ(lineas->RecNo(), fila);
}

// The list grid of a shown, focused form is at its last row. Neither Down nor Insert may start a
// new record or change the row count.
TEST_F(FormCabLinDetTest, TheListGridNeverStartsANewRecord) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_->GetDetalleVisible());
  ASSERT_TRUE(ShowAndActivate(form_));
  form_->GridLista->SetFocus();
  TDataSet* ds = form_->ListaDatasets()[0];
  const int filas = ds->RecordCount();
  ds->Last();
  const struct {
    const char* name;
    Qt::Key key;
  } casos[] = {{"Down past the last row", Qt::Key_Down}, {"Ins", Qt::Key_Insert}};
  for (const auto& c : casos) {
    KeyTo(form_->GridLista, c.key);
    EXPECT_EQ(ds->State(), dsBrowse) << c.name;
    EXPECT_EQ(ds->RecordCount(), filas) << c.name;
  }
}

// After the double-click hides the list, the posted steps give the focus to a control in PCCab.
// That control must be a TKelDBEdit, not a control of the hidden list.
TEST_F(FormCabLinDetTest, LeavingTheListFocusesTheRecordsFirstControl) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_->GetDetalleVisible());
  ASSERT_TRUE(ShowAndActivate(form_));
  form_->ListaDatasets()[0]->Next();
  form_->GridListaDblClick(form_->GridLista);
  ASSERT_FALSE(form_->GetDetalleVisible());
  ProcessPosted();
  ControlCore* activo = form_->ActiveControl();
  ASSERT_NE(activo, nullptr);
  EXPECT_TRUE(form_->PCCab->isAncestorOf(activo->Widget())) << "the record view, not the hidden list";
  EXPECT_TRUE(InheritsFrom(activo->Widget(), QStringLiteral("TKelDBEdit")));
}

// The grid in PCLin that is bound to LINEAS gets the focus. The list action run from there must
// show the list of the headers, not of the lines.
TEST_F(FormCabLinDetTest, F5InTheLinesGridShowsTheHeadersList) {
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  form_->SetDetalleVisible(false);
  form_->Temporizador(0)->FireNow();
  ASSERT_TRUE(ShowAndActivate(form_));
  TDBGrid* lineas = nullptr;
  for (TDBGrid* grid : form_->PCLin->findChildren<TDBGrid*>())
    if (grid->DataSource() && grid->DataSource()->DataSet() == DataSet("LINEAS")) lineas = grid;
  ASSERT_NE(lineas, nullptr);
  lineas->SetFocus();
  ASSERT_TRUE(dm_->EjecutarAccion(dm_->Accion("DBLista")));
  EXPECT_TRUE(form_->GetDetalleVisible());
  ASSERT_NE(form_->GridLista->DataSource(), nullptr);
  EXPECT_EQ(form_->GridLista->DataSource()->DataSet(), DataSet("CABECERA"));
}

// Switching refresh off disables the header's controls and records the header in ListaSuspendidos.
// Switching it on again undoes both and arms the header's timer again.
TEST_F(FormCabLinDetTest, SwitchingAutomaticRefreshOffSuspendsTheDisplayOfTheFollowingDatasets) {
  ASSERT_NE(Abrir("FORM=FORM_RECURSOS"), nullptr);
  TDataSet* estados = DataSet("ESTADOS");
  form_->Temporizador(0)->FireNow();
  form_->SetAutoRefreshDatasets(false);
  EXPECT_TRUE(estados->ControlsDisabled());
  EXPECT_FALSE(form_->ListaSuspendidos().empty());
  estados->Next();
  EXPECT_FALSE(form_->Temporizador(0)->Enabled());
  form_->SetAutoRefreshDatasets(true);
  EXPECT_FALSE(estados->ControlsDisabled());
  EXPECT_TRUE(form_->ListaSuspendidos().empty());
  EXPECT_TRUE(form_->Temporizador(0)->Enabled()) << "the lines follow the header again";
  // A resource dataset keeps its own after-scroll handler and is left alone.
  form_->SetAutoRefreshDatasets(false);
  // Cab is not disabled by the switch.
  EXPECT_FALSE(form_->Cab->ControlsDisabled());
  form_->SetAutoRefreshDatasets(true);
}

// Each Cancelar call does one step. The first ends an edit, the second opens the list, and the
// third, made from the list, sets mrOk. The form is then destroyed once the posted events run.
TEST_F(FormCabLinDetTest, CancelOpensTheListAndCancelInTheListClosesThroughAccept) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  form_->SetDetalleVisible(false);
  TDataSet* ds = form_->ListaDatasets()[0];
  ds->Edit();
  form_->Cancelar(form_);
  EXPECT_EQ(ds->State(), dsBrowse) << "an edit is cancelled first";
  EXPECT_FALSE(form_->GetDetalleVisible());
  form_->Cancelar(form_);
  EXPECT_TRUE(form_->GetDetalleVisible()) << "then the list opens";
  form_->Cancelar(form_);
  EXPECT_EQ(form_->ModalResult(), mrOk) << "and from the list the form closes through accept";
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(form_.isNull());
}

// Running the list action twice returns the list view to the state it was in before.
TEST_F(FormCabLinDetTest, TheListActionShowsAndHidesTheListView) {
  ASSERT_NE(Abrir("NOMBRE_TABLA=ALMACEN"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  ShowAndActivate(form_);
  const bool antes = form_->GetDetalleVisible();
  EXPECT_TRUE(dm_->EjecutarAccion(dm_->Accion("DBLista")));
  EXPECT_NE(form_->GetDetalleVisible(), antes);
  EXPECT_TRUE(dm_->EjecutarAccion(dm_->Accion("DBLista")));
  EXPECT_EQ(form_->GetDetalleVisible(), antes);
}

// A system table's dataset is named with "_" for "$" (a component name is an identifier).
TEST_F(FormCabLinDetTest, EachTableAndFormDefinitionKeepsItsOwnLayout) {
  // The layout section is "FormCabLinDet" followed by the table name, with "$" written as "_", or
  // by the form code. A statement on ALMACEN shares the section of the ALMACEN table.
  const struct {
    const char* code;
    const char* node;
  } casos[] = {{"NOMBRE_TABLA=ALMACEN", "FormCabLinDetALMACEN"},
               {"NOMBRE_TABLA=RDB$RELATIONS;SOLO_LECTURA=S", "FormCabLinDetRDB_RELATIONS"},
               {"SQL=select * from ALMACEN where CODIGO <> ''", "FormCabLinDetALMACEN"},
               {"FORM=ALBARANES", "FormCabLinDetALBARANES"}};
  for (const auto& c : casos) {
    ASSERT_NE(Abrir(c.code), nullptr) << c.code;
    EXPECT_EQ(form_->XMLPropStorage()->RootSection(), c.node) << c.code;
    ASSERT_FALSE(form_->ListaDatasets().empty()) << c.code;
    EXPECT_TRUE(form_->ListaDatasets()[0]->Active()) << c.code;
    // A second generic form open at the same time keeps the layout of what it shows too.
    QPointer<TFormCabLinDet> primero = form_;
    ASSERT_NE(Abrir(c.code), nullptr) << c.code;
    EXPECT_EQ(form_->Name(), "FormCabLinDet_1");
    EXPECT_EQ(form_->XMLPropStorage()->RootSection(), c.node) << c.code;
    // Both forms are deleted here, so the next case starts with none open.
    delete primero;
    delete form_;
  }
}

// disposicion gives access to the stored layout through Valor, by section and key. abrir succeeds
// only when the form opened, its posted steps ran, it is shown and PanelDet is visible.
TEST_F(FormCabLinDetTest, TheLayoutKeepsTheDetailsHeight) {
  FicheroDisposicion disposicion;
  auto abrir = [this] {
    if (!Abrir("FORM=ALBARANES") || !ProcessPosted()) return false;
    form_->SetDetalleVisible(false);
    form_->Temporizador(0)->FireNow();
    if (TTimer* lineas = form_->Temporizador(1)) lineas->FireNow();
    return ShowAndActivate(form_) && form_->PanelDet->Visible();
  };
  ASSERT_TRUE(abrir());
  ASSERT_EQ(form_->SplitterDet->Neighbour(), form_->PanelDet);
  const int alto = form_->PanelDet->Height() + 30;
  // The drag goes from y 2 to y -28, 30 pixels up, and must leave PanelDet exactly 30 pixels
  // taller.
  Drag(form_->SplitterDet, QPoint(2, 2), QPoint(2, -28));
  EXPECT_EQ(form_->PanelDet->Height(), alto);
  const QRect ventana = form_->BoundsRect();
  form_->Close();
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_.isNull());
  // Closing stores the height under the form's section. Reopening must restore it and keep the
  // window's size.
  EXPECT_EQ(disposicion.Valor("FormCabLinDetALBARANES", "PanelDet.Height"), QString::number(alto));
  ASSERT_TRUE(abrir());
  EXPECT_EQ(form_->PanelDet->Height(), alto);
  EXPECT_EQ(form_->BoundsRect().size(), ventana.size());
  // A height below 10 comes back as 10.
  form_->PanelDet->SetHeight(4);
  form_->Close();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(disposicion.Valor("FormCabLinDetALBARANES", "PanelDet.Height"), "10");
}

// A header with lines gets back the height the window had when its layout was restored: the
// header's controls do not grow it, and a stored height comes back unchanged at every opening.
TEST_F(FormCabLinDetTest, AHeaderWithLinesKeepsTheWindowsHeight) {
  // abrir fires the header's timer, and the lines' timer when there is one. It succeeds only when
  // the form is shown with both the header and the lines panels visible.
  FicheroDisposicion disposicion;
  auto abrir = [this] {
    if (!Abrir("FORM=ALBARANES") || !ProcessPosted()) return false;
    form_->Temporizador(0)->FireNow();
    if (TTimer* lineas = form_->Temporizador(1)) lineas->FireNow();
    return ShowAndActivate(form_) && form_->PanelLin->Visible() && form_->PanelCab->Visible();
  };
  ASSERT_TRUE(abrir());
  EXPECT_EQ(form_->Height(), form_->AlturaOriginal());
  // The window is made 57 pixels taller and then closed and reopened twice. Each time, both
  // AlturaOriginal and the height must come back as that value.
  const int alto = form_->Height() + 57;
  form_->SetHeight(alto);
  for (int vez = 1; vez <= 2; ++vez) {
    form_->Close();
    ASSERT_TRUE(ProcessPosted());
    ASSERT_TRUE(form_.isNull());
    ASSERT_TRUE(abrir());
    EXPECT_EQ(form_->AlturaOriginal(), alto) << vez;
    EXPECT_EQ(form_->Height(), alto) << vez;
  }
}

// The record view is shown and both timers are fired, so the header, its lines and the product
// detail are all open before the picture is taken.
TEST_F(FormCabLinDetTest, DeliveryNoteScreenshot) {
  ASSERT_NE(Abrir("FORM=ALBARANES"), nullptr);
  ASSERT_TRUE(ProcessPosted());
  form_->SetDetalleVisible(false);
  form_->Temporizador(0)->FireNow();
  if (TTimer* lineas = form_->Temporizador(1)) lineas->FireNow();
  EXPECT_TRUE(DataSet("LINEAS")->Active());
  EXPECT_TRUE(DataSet("PRODUCTO")->Active());
  // The header of CAB_ALBARAN_VENTA has over a hundred columns: the form widens to show them as
  // far as the work area lets it; the picture shows the first ones.
  const QRect area = Screen()->WorkAreaRect();
  // The form must be within 10 pixels of the work area's width and lie wholly inside that area.
  EXPECT_GE(form_->frameGeometry().width(), area.width() - 10);
  EXPECT_TRUE(area.contains(form_->frameGeometry()));
  // A fixed size of 1000 by 640 is set for the picture. HasSeveralColours checks that the saved
  // image is not a single flat colour.
  form_->SetWidth(1000);
  form_->SetHeight(640);
  ShowAndActivate(form_);
  const QImage image = SaveScreenshot(form_, QStringLiteral("albaran"));
  EXPECT_TRUE(HasSeveralColours(image));
}

}  // namespace ov::test

#include "unitformcablindet_test.moc"
