// The program while its server is gone: a list opened from the main menu comes back with its rows
// once Reintentar has attached again, what was typed into a document's line is saved, and a
// record whose delete could not be committed is shown again in its list.
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformactivo.h"
#include "app/unitformconsulta.h"
#include "app/unitformform.h"
#include "app/unitformselplantilla.h"
#include "app/unitformturno.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "dbservices/keldb.h"
#include "firebird/ibquery.h"
#include "firebirdserver.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/timers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// The suite's server, which the test stops and starts again.
StoppableServer* servidor = nullptr;

// The main data module on the suite database through that server.
class TDMTrasServidor : public TDMPrincipalOV {
 public:
  using TDMPrincipalOV::TDMPrincipalOV;

 protected:
  void ReadConfig() override {
    Conexion = servidor->ConnectionString(DemoAppSuite::database_->Path());
    Usuario = QStringLiteral("SYSDBA");
    Clave = servidor->Password();
  }
};

// The chooser of "Ver formularios"; when asked, the server goes just before the menu's own step
// reads its rows.
class TFormSelPlantillaSinServidor : public TFormSelPlantilla {
  Q_OBJECT
 public:
  using TFormSelPlantilla::TFormSelPlantilla;
  static inline bool detener = false;
  Q_INVOKABLE void ModoLeer() {
    if (std::exchange(detener, false)) servidor->Kill();
    TFormSelPlantilla::ModoLeer();
  }
};

class ConexionPerdidaProgramaTest : public DemoProgramaSuite<TDMTrasServidor> {
 protected:
  static void SetUpTestSuite() {
    servidor = new StoppableServer;
    // Document 93 of INCID with three lines.
    Preparar(
        {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values (93, -1, "
         "-1, 'INCID')",
         "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
         "CANTIDAD_REPUESTO) select 93, 60000, L, 'INCID', R, C from (select 10000 as L, 'CORREA-A42' as R, 2 as "
         "C from RDB$DATABASE union all select 20000, 'FILT-AC', 1 from RDB$DATABASE union all select 30000, "
         "'DESPL', 2 from RDB$DATABASE)"});
  }
  static void TearDownTestSuite() {
    DemoProgramaSuite::TearDownTestSuite();
    delete servidor;
    servidor = nullptr;
  }

  // The form a main-menu entry opens, with its lines read; null when the entry opens none of that class.
  static QPointer<TFormCabLinDet> PorMenu(const QString& entrada, const QMetaObject* clase) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(entrada)));
    if (!item) return nullptr;
    item->Click();
    testing::ProcessPosted();
    QPointer<TFormCabLinDet> form = qobject_cast<TFormCabLinDet*>(BuscarFormPorClase(clase));
    if (TTimer* timer = form ? form->Temporizador(0) : nullptr) timer->FireNow();
    testing::ProcessPosted();
    return form;
  }

  // The program's handler takes the errors until the guard ends, which puts the suite's recorder
  // back and starts the server again if it is gone.
  static auto ConElManejadorDelPrograma() {
    const TExceptionEvent recorder = dm_->OnException();
    dm_->SetOnException(nullptr);
    return qScopeGuard([recorder] {
      dm_->SetOnException(recorder);
      if (!servidor->Running()) servidor->Start();
    });
  }
  // Statements committed by another workstation; the rows of a query as it reads them, their
  // columns joined by "|".
  static void EnOtra(const QStringList& sql) {
    TKelDB otra(servidor->ConnectionString(database_->Path()), "SYSDBA", QString(), servidor->Password());
    TIBQuery* query = otra.DefaultRWQuery();
    for (const QString& sentencia : sql) {
      query->SQL()->SetText(sentencia);
      query->ExecSQL();
    }
    query->Transaction()->Commit();
  }
  static QStringList LeerEnOtra(const QString& sql) {
    TKelDB otra(servidor->ConnectionString(database_->Path()), "SYSDBA", QString(), servidor->Password());
    TIBQuery* query = otra.DefaultROQuery();
    query->SQL()->SetText(sql);
    query->Open();
    QStringList filas;
    for (; !query->Eof(); query->Next()) {
      QStringList fila;
      for (int i = 0; i < query->FieldCount(); ++i) fila << query->Fields().Fields(i)->AsString();
      filas << fila.join(u'|');
    }
    query->Close();
    return filas;
  }
};

// The lines of document 93 as the server has them: line, part and quantity.
QStringList LineasDel93() {
  TKelDB kelDB(servidor->ConnectionString(DemoAppSuite::database_->Path()), "SYSDBA", QString(), servidor->Password());
  TIBQuery* query = kelDB.DefaultROQuery();
  query->SQL()->SetText(
      "select SYS_NRO_LINEA || '|' || trim(REPUESTO) || '|' || cast(CANTIDAD_REPUESTO as integer) from OV_TABLA_DATOS "
      "where SYS_NRO_DOC = 93 and SYS_NRO_GRID = 60000 order by SYS_NRO_LINEA");
  query->Open();
  QStringList lineas;
  for (; !query->Eof(); query->Next()) lineas << query->Fields().Fields(0)->AsString();
  query->Close();
  return lineas;
}

}  // namespace

// The age commit of a document meets a lost server while a new line waits, untouched, below its
// lines: after Reintentar the new line waits there again with the grid's focus, and what is typed
// next is a new line; the lines above stay as they were.
TEST_F(ConexionPerdidaProgramaTest, AfterReintentarTheAgeCommitsNewLineWaitsBelowTheLines) {
  const TExceptionEvent recorder = dm_->OnException();
  dm_->SetOnException(nullptr);
  const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, 2);
  QPointer<TFormForm> form = qobject_cast<TFormForm*>(
      CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=INCID;NRO_DOC=93"));
  const auto restaurar = qScopeGuard([&] {
    dm_->SetOnException(recorder);
    if (!servidor->Running()) servidor->Start();
    delete form.data();
    testing::ProcessPosted();
  });
  ASSERT_TRUE(form);
  testing::ProcessPosted();
  if (TTimer* timer = form->Temporizador(0)) timer->FireNow();
  testing::ProcessPosted();
  TFormArbol* rejilla = nullptr;
  for (TFormArbol* n = form->Arbol(); n && !rejilla; n = SiguienteNodo(n, form->Arbol(), false))
    if (n->CodDicDato == QLatin1String("REPUESTO")) rejilla = n->Padre;
  ASSERT_TRUE(rejilla);
  auto* grid = qobject_cast<TKelDBGrid*>(rejilla->Rejilla.data());
  TDataSet* lin = rejilla->DataSet;
  ASSERT_TRUE(grid && lin && lin->Active());
  ASSERT_TRUE(testing::ShowAndActivate(form));
  lin->Last();
  const int cantidad = grid->GridColOf(grid->Columns().ColumnOfField(lin->FieldByName("CANTIDAD_REPUESTO"))->Index());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(cantidad, grid->Row()).center());
  testing::ProcessPosted();
  testing::KeyTo(form, Qt::Key_Tab);
  testing::ProcessPosted();
  ASSERT_EQ(lin->State(), dsInsert);

  // The server goes a moment before the form's transaction reaches the age.
  while (form->IBT()->ServerAge() < 1500) QTest::qWait(20);
  servidor->Kill();
  bool preguntado = false;
  testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntado = true;
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    servidor->Start();
    dlg.BtnAceptar->click();
  });
  QElapsedTimer reloj;
  reloj.start();
  while (!preguntado && reloj.elapsed() < 30000) QTest::qWait(50);
  testing::ProcessPosted();
  ASSERT_TRUE(preguntado);

  ASSERT_EQ(lin->State(), dsInsert);
  EXPECT_TRUE(lin->AppendingRecord());
  QWidget* foco = QApplication::focusWidget();
  EXPECT_TRUE(foco == grid || grid->isAncestorOf(foco));
  testing::KeysTo(form, "MO-HORA");
  testing::KeyTo(form, Qt::Key_Tab);
  testing::KeysTo(form, "1");
  testing::KeyTo(form, Qt::Key_Return);
  testing::ProcessPosted();
  lin->CheckBrowseMode();
  form->IBT()->CommitRetaining();
  EXPECT_EQ(LineasDel93(), QStringList({"10000|CORREA-A42|2", "20000|FILT-AC|1", "30000|DESPL|2", "40000|MO-HORA|1"}));
  ASSERT_TRUE(lin->Locate("SYS_NRO_LINEA", 40000, {}));
  lin->Delete();
  form->IBT()->Commit();
}

// The chooser of "Ver formularios" read at each step of its opening while the server is gone: one
// question, and after Reintentar one chooser with its rows. The server goes before the menu is
// chosen, or once the chooser is made (the menu's own step, reading its rows, meets it). Making the
// chooser reads nothing (its transaction begins at its first statement), so the menu's own retry is
// what brings the rows back.
TEST_F(ConexionPerdidaProgramaTest, VerFormulariosOpenedWhileTheServerIsGoneComesBackWithItsRows) {
  const TExceptionEvent recorder = dm_->OnException();
  dm_->SetOnException(nullptr);
  RegisterFormClass<TFormSelPlantillaSinServidor>();
  RegisterClass(QStringLiteral("TFormSelPlantilla"), &TFormSelPlantillaSinServidor::staticMetaObject,
                [](ComponentCore* owner) -> QObject* { return CreateDesigned<TFormSelPlantillaSinServidor>(owner); });
  const auto restaurar = qScopeGuard([&] {
    RegisterFormClass<TFormSelPlantilla>();
    TFormSelPlantillaSinServidor::detener = false;
    dm_->SetOnException(recorder);
    if (!servidor->Running()) servidor->Start();
  });
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(QStringLiteral("Verformularios1"))));
  ASSERT_TRUE(entrada);
  enum Momento { AlElegirElMenu, TrasHacerlo };
  const struct {
    const char* nombre;
    Momento momento;
  } casos[] = {{"before the menu", AlElegirElMenu}, {"the menu's own step", TrasHacerlo}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (c.momento == TrasHacerlo)
      TFormSelPlantillaSinServidor::detener = true;
    else
      servidor->Kill();
    bool preguntado = false;
    testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      preguntado = true;
      EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
      servidor->Start();
      dlg.BtnAceptar->click();
    });
    // As the message loop runs a menu entry: its error goes to the program's handler.
    try {
      entrada->Click();
    } catch (...) {
      Application()->HandleException(principal_, std::current_exception());
    }
    testing::ProcessPosted();
    EXPECT_TRUE(preguntado);

    auto* sel = qobject_cast<TFormSelPlantilla*>(BuscarFormPorClase(&TFormSelPlantillaSinServidor::staticMetaObject));
    ASSERT_TRUE(sel);
    TDataSet* documentos = sel->DS->DataSet();
    ASSERT_EQ(documentos, sel->IBQSelDocumento);
    ASSERT_TRUE(documentos->Active());
    EXPECT_FALSE(documentos->IsEmpty());
    EXPECT_TRUE(documentos->FindField(QStringLiteral("S_NRO_DOC")));
    // One chooser: the one whose making met the loss is gone.
    delete sel;
    EXPECT_FALSE(BuscarFormPorClase(&TFormSelPlantillaSinServidor::staticMetaObject));
  }
}

// A value typed into a document's line when the server goes: Return meets the loss, and after
// Reintentar the line shows it and the server holds it, on a line just added (posted once its
// product was typed) as on an existing one.
TEST_F(ConexionPerdidaProgramaTest, ReintentarSavesTheValueTypedIntoADocumentsLine) {
  const auto restaurar = ConElManejadorDelPrograma();
  const struct {
    const char* nombre;
    bool nueva;  // a line added at the end, its product typed
    QStringList lineas;
  } casos[] = {
      {"a new line", true, {"10000|CORREA-A42|2", "20000|FILT-AC|1", "30000|DESPL|6"}},
      {"an existing line", false, {"10000|CORREA-A42|6", "20000|FILT-AC|1"}},
  };
  const QString lineas =
      "select SYS_NRO_LINEA, REPUESTO, CANTIDAD_REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = 95 and "
      "SYS_NRO_GRID = 60000 order by 1";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EnOtra({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 95",
            "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values (95, "
            "-1, -1, 'INCID')",
            "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
            "CANTIDAD_REPUESTO) values (95, 60000, 10000, 'INCID', 'CORREA-A42', 2)",
            "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
            "CANTIDAD_REPUESTO) values (95, 60000, 20000, 'INCID', 'FILT-AC', 1)"});
    QPointer<TFormForm> form = qobject_cast<TFormForm*>(
        CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=INCID;NRO_DOC=95"));
    ASSERT_TRUE(form);
    const auto cerrar = qScopeGuard([&] {
      delete form.data();
      testing::ProcessPosted();
    });
    testing::ProcessPosted();
    if (TTimer* timer = form->Temporizador(0)) timer->FireNow();
    testing::ProcessPosted();
    TFormArbol* rejilla = nullptr;
    for (TFormArbol* n = form->Arbol(); n && !rejilla; n = SiguienteNodo(n, form->Arbol(), false))
      if (n->CodDicDato == QLatin1String("REPUESTO")) rejilla = n->Padre;
    ASSERT_TRUE(rejilla);
    auto* grid = qobject_cast<TKelDBGrid*>(rejilla->Rejilla);
    TDataSet* lin = rejilla->DataSet;
    ASSERT_TRUE(grid && lin && lin->Active());
    ASSERT_TRUE(testing::ShowAndActivate(form));
    const int repuesto = grid->Columns().ColumnOfField(lin->FieldByName("REPUESTO"))->Index();
    if (c.nueva) {
      lin->Last();
      grid->SetSelectedIndex(repuesto);
      grid->setFocus();
      testing::ProcessPosted();
      testing::KeyTo(form, Qt::Key_Down);
      testing::KeysTo(form, "DESPL");
      testing::KeyTo(form, Qt::Key_Tab);
      testing::ProcessPosted();
      ASSERT_EQ(lin->State(), dsBrowse) << "the line is stored once its product is typed";
    } else {
      lin->First();
      grid->SetSelectedIndex(repuesto);
      grid->setFocus();
      testing::ProcessPosted();
      testing::KeyTo(form, Qt::Key_Tab);
    }
    ASSERT_EQ(grid->SelectedField(), lin->FieldByName("CANTIDAD_REPUESTO"));
    testing::KeysTo(form, "6");
    servidor->Kill();
    bool preguntado = false;
    testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      preguntado = true;
      EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
      servidor->Start();
      dlg.BtnAceptar->click();
    });
    testing::KeyTo(form, Qt::Key_Return);
    testing::ProcessPosted();
    EXPECT_TRUE(preguntado);
    ASSERT_TRUE(form);
    EXPECT_EQ(lin->FieldByName("CANTIDAD_REPUESTO")->AsInteger(), 6);
    // The header's labels read the template's names again, not the columns'.
    for (TFormArbol* n = form->Arbol(); n; n = SiguienteNodo(n, form->Arbol(), true))
      if (auto* etiqueta = qobject_cast<TKelLabel*>(n->Etiqueta.data()); etiqueta && n->Control) {
        EXPECT_TRUE(etiqueta->Caption().startsWith(n->Nombre + u'.')) << etiqueta->Caption().toStdString();
      }
    Guard(form, [&] {
      form->PostDatasets();
      form->IBT()->Commit();
    });
    testing::ProcessPosted();
    EXPECT_EQ(LeerEnOtra(lineas), c.lineas);
  }
}

// Turnos' idle commit meets a lost server: after Reintentar its agenda, which reads the time scale
// of the level above, comes back whole on the same shift.
TEST_F(ConexionPerdidaProgramaTest, AfterReintentarTurnosShowsItsWholeAgenda) {
  const auto restaurar = ConElManejadorDelPrograma();
  QPointer<TFormTurno> form = qobject_cast<TFormTurno*>(PorMenu("Turnos1", &TFormTurno::staticMetaObject));
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] {
    delete form.data();
    testing::ProcessPosted();
  });
  const auto turnos = [&] {
    QStringList codigos;
    for (form->Lin->First(); !form->Lin->Eof(); form->Lin->Next())
      codigos << form->Lin->FieldByName("VALOR_CLAVE")->AsString();
    return codigos;
  };
  const QStringList antes = turnos();
  ASSERT_FALSE(antes.isEmpty());
  const QString turno = form->Cab->FieldByName("CODIGO")->AsString();
  form->CommitInactivo();  // the reading above was server calls
  servidor->Kill();
  // The loss may be met first by another window's timer: every question is answered Reintentar.
  bool preguntado = false;
  const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
    ASSERT_TRUE(dlg) << testing::ModalDriver::Describe(ventana).toStdString();
    EXPECT_EQ(dlg->LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    preguntado = true;
    if (!servidor->Running()) servidor->Start();
    dlg->BtnAceptar->click();
  });
  try {
    form->CommitInactivo();
  } catch (...) {
    Application()->HandleException(form, std::current_exception());
  }
  testing::ProcessPosted();
  ASSERT_TRUE(preguntado);
  ASSERT_TRUE(form);
  if (TTimer* timer = form->Temporizador(0)) timer->FireNow();
  testing::ProcessPosted();
  EXPECT_EQ(form->Cab->FieldByName("CODIGO")->AsString(), turno);
  ASSERT_TRUE(form->Lin->Active());
  EXPECT_EQ(turnos(), antes);
}

// F4 on a record of a list, "¿Eliminar registro?", Sí, and the server goes just before the delete
// is committed: the lost-connection question with Reintentar, and once attached again the list
// shows what the server holds, the record among the others as before, no other box; F4 then
// deletes it for good. A shift in Turnos (its list shown by F5, its delete committed
// by the form) as an asset in Activos (a list committed by the framework).
TEST_F(ConexionPerdidaProgramaTest, ADeleteWhoseCommitMeetsALostServerIsToldTrulyAfterReintentar) {
  const auto restaurar = ConElManejadorDelPrograma();
  const struct {
    const char* entrada;
    const QMetaObject* clase;
    bool conF5;  // the form opens on its record: F5 shows the list
    const char* tabla;
    const char* listadas;  // the rows the list opens on
    const char* alta;
  } casos[] = {
      {"Turnos1", &TFormTurno::staticMetaObject, true, "OV_TURNO_CAB", "",
       "insert into OV_TURNO_CAB (CODIGO, NOMBRE, ESTADO) values ('OTO', 'Otono', 'ACT')"},
      {"Activos1", &TFormActivo::staticMetaObject, false, "OV_ACTIVO", " where COD_CENTRO_ACTIVIDAD = 'NAVE2'",
       "insert into OV_ACTIVO (CODIGO, NOMBRE, COD_CENTRO_ACTIVIDAD) values ('OTO', 'Otono', 'NAVE2')"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    const QString tabla = QString::fromLatin1(c.tabla);
    const QString filas = "select CODIGO, NOMBRE from " + tabla + QString::fromLatin1(c.listadas) + " order by CODIGO";
    EnOtra({c.alta});
    const auto borrar = qScopeGuard([&] { EnOtra({"delete from " + tabla + " where CODIGO = 'OTO'"}); });
    const QStringList antes = LeerEnOtra(filas);
    QPointer<TFormCabLinDet> form = PorMenu(QString::fromLatin1(c.entrada), c.clase);
    ASSERT_TRUE(form);
    const auto cerrar = qScopeGuard([&] {
      delete form.data();
      testing::ProcessPosted();
    });
    ASSERT_TRUE(testing::ShowAndActivate(form));
    if (c.conF5) testing::KeyTo(form, Qt::Key_F5);
    testing::ProcessPosted();
    TDataSet* cab = form->GetCab();
    ASSERT_TRUE(form->GridLista->isVisible());
    QWidget* foco = QApplication::focusWidget();
    ASSERT_TRUE(foco == form->GridLista || form->GridLista->isAncestorOf(foco))
        << (foco ? foco->metaObject()->className() : "nothing");
    ASSERT_TRUE(cab->Locate("CODIGO", "OTO", {}));
    testing::ProcessPosted();

    // The server goes once the record has left the list, before the commit.
    bool matar = false, parado = false;
    TDataSource vigia;
    vigia.SetDataSet(cab);
    vigia.OnDataChange = [&](QObject*, TField*) {
      if (matar && cab->FieldByName("CODIGO")->AsString() != QLatin1String("OTO")) {
        matar = false;
        parado = true;
        servidor->Kill();
      }
    };
    QStringList cajas, botones;
    const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
    testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
      auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
      if (!dlg) {
        cajas << testing::ModalDriver::Describe(ventana);
        ventana.close();
        return;
      }
      cajas << dlg->LblMsg->Caption();
      botones << dlg->BtnAceptar->Caption();
      if (cajas.size() == 1) matar = true;
      if (!servidor->Running()) servidor->Start();
      dlg->BtnAceptar->click();
    });
    testing::KeyTo(form, Qt::Key_F4);
    testing::ProcessPosted();
    ASSERT_TRUE(form);
    ASSERT_EQ(cajas.value(0), QStringLiteral("¿Eliminar registro?"));
    EXPECT_TRUE(parado) << "the server went before the commit";
    // A commit that meets the loss cannot know whether it was stored.
    EXPECT_EQ(cajas.mid(1), QStringList{QStringLiteral(
                                "No se sabe si se guardaron los últimos cambios: compruébelo al volver a conectar.")});
    EXPECT_EQ(botones.value(1), QStringLiteral("&Reintentar"));

    // The commit never reached the server: the record is still there, and the list shows it again.
    EXPECT_EQ(LeerEnOtra(filas), antes);
    QStringList enLista;
    for (cab->First(); !cab->Eof(); cab->Next())
      enLista << cab->FieldByName("CODIGO")->AsString() + u'|' + cab->FieldByName("NOMBRE")->AsString();
    EXPECT_EQ(enLista, antes);

    // It goes for good by the same keys.
    ASSERT_TRUE(form->GridLista->isVisible());
    ASSERT_TRUE(cab->Locate("CODIGO", "OTO", {}));
    testing::KeyTo(form, Qt::Key_F4);
    testing::ProcessPosted();
    EXPECT_EQ(cajas.mid(2), QStringList{QStringLiteral("¿Eliminar registro?")});
    QStringList sinElRegistro = antes;
    sinElRegistro.removeAll(QStringLiteral("OTO|Otono"));
    EXPECT_EQ(LeerEnOtra(filas), sinElRegistro);
    EXPECT_FALSE(cab->Locate("CODIGO", "OTO", {}));
  }
}

// Aceptar in Activos por centro while the server is gone: the lost-connection question, and once
// attached again Aceptar shows the report's preview, with no other box.
TEST_F(ConexionPerdidaProgramaTest, AReportsAceptarAfterReintentarShowsTheReport) {
  const auto restaurar = ConElManejadorDelPrograma();
  QPointer<TFormCabLinDet> form = PorMenu(QStringLiteral("MNUINFACTIVOS"), &TFormConsulta::staticMetaObject);
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] {
    delete form.data();
    testing::ProcessPosted();
  });
  ASSERT_TRUE(testing::ShowAndActivate(form));
  auto* informe = qobject_cast<TFormConsulta*>(form.data());
  QStringList ventanas;
  const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
    ventanas << (dlg ? dlg->LblMsg->Caption() : testing::ModalDriver::Describe(ventana));
    if (!dlg) {
      ventana.close();
      return;
    }
    if (!servidor->Running()) servidor->Start();
    dlg->BtnAceptar->click();
  });
  servidor->Kill();
  informe->BtnAceptar->click();
  testing::ProcessPosted();
  EXPECT_EQ(ventanas, QStringList{QStringLiteral("Se ha perdido la conexión con la base de datos.")});

  informe->BtnAceptar->click();
  testing::ProcessPosted();
  ASSERT_EQ(ventanas.size(), 2) << ventanas.join(u'\n').toStdString();
  EXPECT_TRUE(
      ventanas[1].startsWith("ov::TReportPreviewForm [Vista preliminar - [DEMO MANT] Activos por centro | "
                             "Página 1 de 1"))
      << ventanas[1].toStdString();
}

// F11 on a document whose description is not empty, Sí once the server is gone: Reintentar
// attaches again, and the document is confirmed with its description as it was.
TEST_F(ConexionPerdidaProgramaTest, AConfirmationMetByALostServerIsStoredAfterReintentar) {
  const auto restaurar = ConElManejadorDelPrograma();
  const QString descripcion = QStringLiteral("Ruido en el cabezal");
  EnOtra({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 94",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_CONFIRMADO, "
          "DESCRIP_INCIDENCIA) values (94, -1, -1, 'INCID', 'N', '" +
              descripcion + "')"});
  QPointer<TFormForm> form = qobject_cast<TFormForm*>(
      CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=INCID;NRO_DOC=94"));
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] {
    delete form.data();
    testing::ProcessPosted();
  });
  ASSERT_TRUE(testing::ShowAndActivate(form));
  testing::ProcessPosted();
  QStringList cajas;
  const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
    cajas << (dlg ? dlg->LblMsg->Caption() : testing::ModalDriver::Describe(ventana));
    if (!dlg) {
      ventana.close();
      return;
    }
    // The question is answered once the server is gone; Reintentar once it is back.
    if (cajas.size() == 1)
      servidor->Kill();
    else if (!servidor->Running())
      servidor->Start();
    dlg->BtnAceptar->click();
  });
  testing::KeyTo(form, Qt::Key_F11);
  testing::ProcessPosted();

  EXPECT_EQ(cajas, QStringList({QStringLiteral("¿Confirmar el documento?"),
                                QStringLiteral("Se ha perdido la conexión con la base de datos.")}));
  EXPECT_EQ(LeerEnOtra("select SYS_CONFIRMADO, cast(DESCRIP_INCIDENCIA as varchar(100)) from OV_TABLA_DATOS where "
                       "SYS_NRO_DOC = 94 and SYS_NRO_GRID = -1"),
            QStringList{"S|" + descripcion});
}

// A list closed while its server is gone: closing its query meets the lost connection, which is
// asked about as anywhere else, never ending the program; once attached again the list opens with
// its rows.
TEST_F(ConexionPerdidaProgramaTest, AListClosedWhileTheServerIsGoneAsksAndGoesOn) {
  const auto restaurar = ConElManejadorDelPrograma();
  const QString entrada = QStringLiteral("MNUINFPENDIENTES");  // Albaranes pendientes
  QPointer<TFormCabLinDet> form = PorMenu(entrada, &TFormCabLinDet::staticMetaObject);
  ASSERT_TRUE(form);
  ASSERT_TRUE(testing::ShowAndActivate(form));
  const auto filas = [&] { return !form->ListaDatasets().empty() && !form->ListaDatasets()[0]->IsEmpty(); };
  ASSERT_TRUE(filas());
  QStringList ventanas;
  const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
    ventanas << (dlg ? dlg->LblMsg->Caption() : testing::ModalDriver::Describe(ventana));
    if (!dlg) {
      ventana.close();
      return;
    }
    if (!servidor->Running()) servidor->Start();
    dlg->BtnAceptar->click();
  });
  servidor->Kill();
  form->Close();
  testing::ProcessPosted();
  EXPECT_FALSE(form);
  EXPECT_EQ(ventanas, QStringList{QStringLiteral("Se ha perdido la conexión con la base de datos.")});

  form = PorMenu(entrada, &TFormCabLinDet::staticMetaObject);
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] {
    delete form.data();
    testing::ProcessPosted();
  });
  EXPECT_TRUE(filas());
  EXPECT_EQ(ventanas.size(), 1) << ventanas.join(u'\n').toStdString();
}

// F4 on a new document whose delete meets a lost server: after Reintentar the document is still
// there, and F4 again deletes it with no changed-record box.
TEST_F(ConexionPerdidaProgramaTest, ANewDocumentWhoseDeleteMetTheLossIsDeletedByF4AfterReintentar) {
  const auto restaurar = ConElManejadorDelPrograma();
  QPointer<TFormForm> form = qobject_cast<TFormForm*>(
      CrearFormHijo(principal_, &TFormForm::staticMetaObject, 0, "COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S"));
  ASSERT_TRUE(form);
  const auto cerrar = qScopeGuard([&] {
    delete form.data();
    testing::ProcessPosted();
  });
  ASSERT_TRUE(testing::ShowAndActivate(form));
  auto* edit = qobject_cast<TKelDBEdit*>(ObjectOf(form->FindComponent(QStringLiteral("CtrlSYS_COD_ACTIVO"))));
  ASSERT_TRUE(edit);
  form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(edit->parentWidget()));
  edit->setFocus();
  testing::KeysTo(form, "TORNO1");
  testing::KeyTo(form, Qt::Key_Tab);
  testing::ProcessPosted();
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_EQ(cab->State(), dsBrowse);
  const QString documento =
      "select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC = " + cab->FieldByName("SYS_NRO_DOC")->AsString();
  ASSERT_EQ(LeerEnOtra(documento), QStringList{"1"});

  QStringList cajas;
  const auto olvidar = qScopeGuard([] { testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    auto* dlg = qobject_cast<TDlgMsg*>(&ventana);
    cajas << (dlg ? dlg->LblMsg->Caption() : testing::ModalDriver::Describe(ventana));
    if (!dlg) {
      ventana.close();
      return;
    }
    // Sí once the server is gone; Reintentar once it is back.
    if (cajas.size() == 1)
      servidor->Kill();
    else if (!servidor->Running())
      servidor->Start();
    dlg->BtnAceptar->click();
  });
  testing::KeyTo(form, Qt::Key_F4);
  testing::ProcessPosted();
  ASSERT_TRUE(form);
  EXPECT_EQ(cajas, QStringList({QStringLiteral("¿Eliminar registro?"),
                                QStringLiteral("Se ha perdido la conexión con la base de datos.")}));
  EXPECT_EQ(LeerEnOtra(documento), QStringList{"1"});

  testing::KeyTo(form, Qt::Key_F4);
  testing::ProcessPosted();
  EXPECT_EQ(cajas.mid(2), QStringList{QStringLiteral("¿Eliminar registro?")});
  EXPECT_EQ(LeerEnOtra(documento), QStringList{"0"});
}

}  // namespace ov::test

#include "test_conexionperdida.moc"
