// Documents from form templates on the demo database: the statements generated from a template's
// tree, the statement collector of the template's confirmation, the chooser, a document made,
// filled, saved, confirmed, reopened and printed, the template editor's confirmation with its DDL,
// and a picture of a document form for review.
#include "apptest.h"
#include "errorof.h"
#include "guitestsupport.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformconsulta.h"
#include "app/unitformform.h"
#include "app/unitformformplantilla.h"
#include "app/unitformselplantilla.h"
#include "app/unitprograma.h"
#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "framework/unitformseltab.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/fields.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportpreview.h"
#include "platform/timers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTemporaryDir>
#include <QTest>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

// Every message box shown from now on is accepted, its text added to Mensajes.
void AceptarMensajes(QStringList& Mensajes) {
  ov::testing::ModalDriver::Instance().SetOtherWindows([&Mensajes](QWidget& w) {
    if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
      Mensajes << dlg->LblMsg->Caption();
      dlg->BtnAceptar->click();
    }
  });
}

// The chooser a document form opened (F6 or "…").
TFormSelTab* ElegidorDe(const TForm* form) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<TFormSelTab*>(w); s && s->isVisible() && ObjectOf(s->Owner()) == form) return s;
  return nullptr;
}

// ---- tables over the pure parts ---------------------------------------------------------------

TEST(RecogerMandatos, CollectsTheStatementsOfTheRowsMarkedS) {
  using Filas = std::vector<std::pair<QString, QString>>;
  const struct {
    const char* caso;
    Filas filas;
    QStringList esperado;
  } casos[] = {
      {"rows other than S are skipped",
       {{"N", "-- nueva"}, {"S", "alter table T"}, {"N", "drop table T;"}, {"S", "add A integer;"}},
       {"alter table T\r\nadd A integer"}},
      {"a SET TERM block is one statement, its inner semicolons kept",
       {{"S", "SET TERM ^ ;"},
        {"S", "create procedure P as"},
        {"S", "begin"},
        {"S", "  x = 1;"},
        {"S", "end^"},
        {"S", "set term ; ^"},
        {"S", "grant execute on procedure P to role R;"}},
       {"create procedure P as\r\nbegin\r\n  x = 1;\r\nend", "grant execute on procedure P to role R"}},
      {"a semicolon before the end of a line continues the statement",
       {{"S", "update T set A = 'x;y'"}, {"S", "  where B = 1;  "}},
       {"update T set A = 'x;y'\r\n  where B = 1"}},
      {"a blank row ends the statement",
       {{"S", "select 1"}, {"S", "  "}, {"S", "select 2;"}},
       {"select 1\r\n", "select 2"}},
      {"a trailing statement without terminator still runs",
       {{"S", "select 1;"}, {"S", "select 2"}},
       {"select 1", "select 2"}},
      {"blank statements are dropped", {{"S", ";"}, {"S", " "}}, {}},
  };
  for (const auto& c : casos) EXPECT_EQ(RecogerMandatos(c.filas), c.esperado) << c.caso;
}

// Item codes become column names in statements: only a whole identifier passes.
TEST(ComprobarCodigoDato, OnlyAWholeIdentifierIsAColumnName) {
  const struct {
    const char* codigo;
    bool valido;
  } casos[] = {{"TEMPERATURA", true}, {"t_2$", true}, {"X\n", false}, {"X\r\n", false}, {"\nX", false},
               {"X Y", false},        {"X;", false},  {"1X", false},  {"", false},      {"A\"B", false}};
  for (const auto& c : casos) {
    TFormArbol nodo;
    nodo.CodDicDato = QString::fromLatin1(c.codigo);
    EXPECT_EQ(ErrorOf([&] { ComprobarCodigoDato(nodo); }) == "(no error)", c.valido) << c.codigo;
  }
}

TEST(RenombrarParametros, RenamesWholeParameterNamesOnce) {
  const struct {
    const char* sql;
    const char* esperado;
  } casos[] = {
      {"select * from P(:P_SYS_NRO_DOC, :P_NOMBRE_CAMPO)", "select * from P(:SYS_NRO_DOC, :NOMBRE_CAMPO)"},
      {"select * from P(:p_nro_doc, :Nro_Grid, :P_NRO_LINEA)",
       "select * from P(:SYS_NRO_DOC, :SYS_NRO_GRID, :SYS_NRO_LINEA)"},
      {"select * from P(:NRO_LINEA_LIN, :NRO_LINEA)", "select * from P(:NRO_LINEA_LIN, :SYS_NRO_LINEA)"},
      {"select * from P(:NRO_DOCS)", "select * from P(:NRO_DOCS)"},
      {"select * from P(:SYS_NRO_DOC)", "select * from P(:SYS_NRO_DOC)"},
  };
  for (const auto& c : casos) EXPECT_EQ(RenombrarParametros(c.sql), c.esperado) << c.sql;
}

// A template: a page with a writable, a read-only and a hidden item, and a grid with two items.
struct Plantilla {
  TFormArbol raiz;
  TFormArbol* rejilla = nullptr;

  static TFormArbol* Dato(TFormArbol* padre, int linea, const char* codigo, bool lectura, bool escritura) {
    TFormArbol* n = padre->AnadirHijo();
    n->NroLinea = linea;
    n->CodDicDato = QLatin1String(codigo);
    n->Nombre = QLatin1String(codigo);
    n->Lectura = lectura;
    n->Escritura = escritura;
    return n;
  }
  Plantilla() {
    TFormArbol* pagina = raiz.AnadirHijo();
    pagina->NroLinea = 10;
    raiz.SeqList.assign(10, nullptr);
    raiz.SeqList.push_back(Dato(pagina, 20, "TEMP", true, true));
    raiz.SeqList.push_back(Dato(pagina, 30, "PARADA", true, false));
    raiz.SeqList.push_back(Dato(pagina, 40, "SECRETO", false, false));
    rejilla = raiz.AnadirHijo();
    rejilla->NroLinea = 50;
    rejilla->RejillaLineas = 5;
    rejilla->SeqList.assign(11, nullptr);
    rejilla->SeqList.push_back(Dato(rejilla, 60, "HORA", true, true));
    rejilla->SeqList.push_back(Dato(rejilla, 70, "LECTURA_OCULTA", false, false));
  }
};

TEST(SentenciasForm, HeaderAndGridStatementsFollowThePrivileges) {
  Plantilla p;
  const TSentenciasForm cab = SentenciasCabecera(p.raiz, "RE'V", "and SYS_NRO_DOC = '7' ");
  const TSentenciasForm lin = SentenciasRejilla(*p.rejilla, "RE'V");
  const struct {
    const char* caso;
    QString real;
    QString esperado;
  } casos[] = {
      {"header select", cab.Select,
       "select SYS_NRO_DOC,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
       "SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,TEMP,PARADA,"
       "cast(null as char(1)) as SECRETO from VW_OV_TABLA_DATOS where SYS_COD_PLANTILLA = 'RE''V' and SYS_NRO_GRID = "
       "-1 "
       "and SYS_NRO_LINEA = -1 and SYS_NRO_DOC = '7' order by 1 "},
      {"header insert", cab.Insert,
       "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,"
       "SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,TEMP) values (:SYS_NRO_DOC,-1,-1,'RE''V',:SYS_COD_ACTIVO,"
       ":SYS_COD_CENTRO_ACTIVIDAD,:SYS_COD_RECURSO,:TEMP) "},
      {"header update: only the writable item", cab.Update,
       "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA=:SYS_COD_PLANTILLA,SYS_COD_ACTIVO=:SYS_COD_ACTIVO,"
       "SYS_COD_CENTRO_ACTIVIDAD=:SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO=:SYS_COD_RECURSO,"
       "SYS_CONFIRMADO=:SYS_CONFIRMADO,SYS_REGISTRADO=:SYS_REGISTRADO,TEMP=:TEMP where SYS_NRO_DOC=:OLD_SYS_NRO_DOC "
       "and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 "},
      {"header delete", cab.Delete,
       "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and SYS_NRO_LINEA=-1 "},
      {"header refresh", cab.Refresh,
       "select SYS_NRO_DOC,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
       "SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,TEMP,PARADA,"
       "cast(null as char(1)) as SECRETO from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 and "
       "SYS_NRO_LINEA=-1 "},
      {"grid select", lin.Select,
       "select SYS_NRO_DOC,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,SYS_COD_CENTRO_ACTIVIDAD,"
       "SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,SYS_REGISTRADO,HORA,"
       "cast(null as char(1)) as LECTURA_OCULTA from VW_OV_TABLA_DATOS where SYS_NRO_DOC = :SYS_NRO_DOC and "
       "SYS_NRO_GRID = 50 order by SYS_NRO_LINEA "},
      {"grid insert", lin.Insert,
       "insert into VW_OV_TABLA_DATOS (SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,HORA) values "
       "(:SYS_NRO_DOC,50,:SYS_NRO_LINEA,'RE''V',:HORA) "},
      {"grid delete", lin.Delete,
       "delete from VW_OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=50 and "
       "SYS_NRO_LINEA=:SYS_NRO_LINEA "},
      {"grid update", lin.Update,
       "update VW_OV_TABLA_DATOS set SYS_COD_PLANTILLA=:SYS_COD_PLANTILLA,SYS_COD_ACTIVO=:SYS_COD_ACTIVO,"
       "SYS_COD_CENTRO_ACTIVIDAD=:SYS_COD_CENTRO_ACTIVIDAD,SYS_COD_RECURSO=:SYS_COD_RECURSO,"
       "SYS_CONFIRMADO=:SYS_CONFIRMADO,SYS_REGISTRADO=:SYS_REGISTRADO,HORA=:HORA where SYS_NRO_DOC=:OLD_SYS_NRO_DOC "
       "and SYS_NRO_GRID=50 and SYS_NRO_LINEA=:OLD_SYS_NRO_LINEA "},
      {"grid refresh", lin.Refresh,
       "select SYS_NRO_DOC,SYS_NRO_GRID,SYS_NRO_LINEA,SYS_COD_PLANTILLA,SYS_COD_ACTIVO,SYS_NOM_ACTIVO,"
       "SYS_COD_CENTRO_ACTIVIDAD,SYS_NOM_CENTRO_ACTIVIDAD,SYS_COD_RECURSO,SYS_NOM_RECURSO, SYS_CONFIRMADO,"
       "SYS_REGISTRADO,HORA,cast(null as char(1)) as LECTURA_OCULTA from VW_OV_TABLA_DATOS where "
       "SYS_NRO_DOC=:SYS_NRO_DOC "
       "and SYS_NRO_GRID=50 and SYS_NRO_LINEA=:SYS_NRO_LINEA "},
  };
  for (const auto& c : casos) EXPECT_EQ(c.real, c.esperado) << c.caso;
}

TEST(SentenciasForm, ItemCodesThatAreNoColumnNamesAreRefused) {
  for (const char* codigo :
       {"A;DROP TABLE X", "1ABC", "A B", "A\"B", "_A", "A-B", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "TEMP)=0--"}) {
    Plantilla p;
    p.raiz.SeqList.back()->CodDicDato = QString::fromUtf8(codigo);
    const QString error = ErrorOf([&] { SentenciasCabecera(p.raiz, "REV", QString()); });
    EXPECT_TRUE(error.contains("no es un nombre de columna válido")) << codigo << ": " << error.toStdString();
    EXPECT_TRUE(error.contains("SECRETO")) << error.toStdString();
  }
  for (const char* codigo : {"A", "A1_$", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}) {
    Plantilla p;
    p.raiz.SeqList.back()->CodDicDato = QLatin1String(codigo);
    EXPECT_EQ(ErrorOf([&] { SentenciasCabecera(p.raiz, "REV", QString()); }), "(no error)") << codigo;
  }
}

// ---- on the demo database ---------------------------------------------------------------------

class FormFormTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    RegistrarClasesOvanta();
    DemoFormsSuite::SetUpTestSuite();
  }
  void TearDown() override {
    for (QPointer<TForm>& form : abiertos_) delete form.data();
    ProcessPosted();
    // The demo holds documents 1 to 3; a test's documents go with it.
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC > 3"});
  }

  // Answers the next question and records its text.
  void Responder(bool si) {
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([this, si](TDlgMsg& dlg) {
      preguntas_ << dlg.LblMsg->Caption();
      (si ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
    });
  }
  // Types a code no list has into the focused field and leaves it: one refusal, answered.
  void TeclearCodigoRechazado(TForm* form) {
    ov::testing::KeysTo(form, "zzz");
    Responder(true);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    ASSERT_EQ(preguntas_.size(), 1);
  }
  template <class T>
  T* Abrir(const QString& codigo, TForm* creador = nullptr) {
    auto* form = qobject_cast<T*>(CrearFormHijo(creador ? creador : principal_, &T::staticMetaObject, 0, codigo));
    abiertos_ << form;
    ProcessPosted();
    return form;
  }
  // Fires the timer of every category tree's table as a move in the tree does; false without one.
  static bool FiltrarPorArbol(ComponentCore* owner) {
    bool disparado = false;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      ComponentCore* componente = owner->Components(i);
      auto* filtro = qobject_cast<TDataSet*>(ObjectOf(componente));
      if (auto* timer = filtro ? qobject_cast<TTimer*>(filtro->TagObject()) : nullptr) {
        timer->SetTagObject(filtro);
        timer->FireNow();
        disparado = true;
      }
      disparado = FiltrarPorArbol(componente) || disparado;
    }
    ProcessPosted();
    return disparado;
  }
  // The forms of a class owned by the application or the main form, newest last.
  template <class T>
  static QList<T*> Forms() {
    QList<T*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<T*>(w)) forms << f;
    return forms;
  }
  static std::string Valor(const QString& sql) {
    TKelDB kelDB(database_->Path(), database_->User(), QString(), database_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText(sql);
    query->Open();
    QStringList valores;
    for (; !query->Eof(); query->Next()) {
      QStringList fila;
      for (int i = 0; i < query->FieldCount(); ++i) fila << query->Fields().Fields(i)->AsString();
      valores << fila.join(u'|');
    }
    query->Close();
    return valores.join(u'\n').toStdString();
  }
  static TFormArbol* Nodo(TFormForm* form, const char* codigo) {
    for (TFormArbol* n = form->Arbol(); n; n = SiguienteNodo(n, form->Arbol(), false))
      if (n->CodDicDato == QLatin1String(codigo)) return n;
    return nullptr;
  }
  // A new INCID document with its asset typed and the keys on Tipo de incidencia; null when the
  // keys do not get there.
  TFormForm* NuevoIncidEnTipo() {
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
    if (!form || !ov::testing::ShowAndActivate(form)) return nullptr;
    form->CtrlSYS_COD_ACTIVO->setFocus();
    ov::testing::KeysTo(form, "TORNO1");
    QWidget* control = Nodo(form, "TIPO_INCIDENCIA")->Control;
    for (int i = 0; i < 8 && QApplication::focusWidget() != control; ++i) ov::testing::KeyTo(form, Qt::Key_Tab);
    return QApplication::focusWidget() == control ? form : nullptr;
  }

  // The grids open once the header's level timer fires.
  static void AbrirRejillas(TFormForm* form) {
    if (TTimer* timer = form->Temporizador(0)) timer->FireNow();
    ProcessPosted();
  }

  // Document nro of INCID with the lines 10000 CORREA-A42 and 20000 FILT-AC.
  static void DocumentoConDosLineas(int nro) {
    const QString n = QString::number(nro);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + n,
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values (" + n +
              ", -1, -1, 'INCID')",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
          "CANTIDAD_REPUESTO) values (" +
              n + ", 60000, 10000, 'INCID', 'CORREA-A42', 2)",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO, "
          "CANTIDAD_REPUESTO) values (" +
              n + ", 60000, 20000, 'INCID', 'FILT-AC', 1)"});
  }

  // Document nro open, its lines shown: the form, the lines' grid and dataset (null where missing).
  struct TDocumento {
    QPointer<TFormForm> form;
    TKelDBGrid* grid = nullptr;
    TDataSet* lin = nullptr;
  };
  TDocumento AbrirDocumento(int nro) {
    TDocumento d;
    d.form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=" + QString::number(nro));
    if (!d.form) return d;
    AbrirRejillas(d.form);
    TFormArbol* rejilla = Nodo(d.form, "REPUESTO")->Padre;
    d.grid = qobject_cast<TKelDBGrid*>(rejilla->Rejilla);
    d.lin = rejilla->DataSet;
    return d;
  }

  // The program's event loop runs the form's timers until its transaction began anew on the server.
  static bool TransaccionNueva(TFormForm* form) {
    QElapsedTimer reloj;
    reloj.start();
    const auto nueva = [&] {
      const qint64 edadServidor = form->IBT()->ServerAge();
      return edadServidor >= 0 && edadServidor < reloj.elapsed();
    };
    while (!nueva() && reloj.elapsed() < 30000) QTest::qWait(50);
    return nueva();
  }

  // The report form's preview exported to a PDF, read back as text.
  static QString PreliminarPdf(TFormConsulta* informe) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("documento.pdf");
    ov::testing::ModalDriver::Instance().NextForm<TReportPreviewForm>([&](TReportPreviewForm& previa) {
      ExportReport(informe->frReport41->PreparedReport(), efPdf, pdf);
      previa.SetModalResult(mrOk);
    });
    ImprimirInforme(informe, false);
    QProcess pdftotext;
    pdftotext.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(pdftotext.waitForFinished(20000));
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
  }

  QList<QPointer<TForm>> abiertos_;
  QStringList preguntas_;
};

TEST_F(FormFormTest, WithoutTemplateCodeNothingIsGenerated) {
  const QString error = ErrorOf([&] { Abrir<TFormForm>("SOLO_INSERTAR=S"); });
  EXPECT_EQ(error, "Error interno: No se ha pasado COD_FORM_PLANTILLA=... al formulario TFormForm.");
  EXPECT_TRUE(Forms<TFormForm>().isEmpty());
}

// A tree stored before the schema refused it: a line -1 answers the root's query for its
// children; the form stops with the template and the line instead of recursing without end.
TEST_F(FormFormTest, ALineUnderItselfStopsTheFormNamingTheTemplateAndTheLine) {
  Exec({"alter table OV_FORM_PLANTILLA_LIN drop constraint CK_OV_FORM_PLANTILLA_LIN_NRO",
        "alter trigger OV_FORM_PLANTILLA_LIN_BIU inactive"});
  Exec({"insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE) values ('CICLO', 'Ciclo')",
        "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, NOMBRE) values ('CICLO', -1, 'Menos uno')",
        "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, NOMBRE) values ('CICLO', 1, 'Uno')"});
  const QString error = ErrorOf([&] { Abrir<TFormForm>("COD_FORM_PLANTILLA=CICLO"); });
  Exec({"delete from OV_FORM_PLANTILLA_CAB where CODIGO = 'CICLO'"});
  Exec(
      {"alter table OV_FORM_PLANTILLA_LIN add constraint CK_OV_FORM_PLANTILLA_LIN_NRO "
       "check (NRO_LINEA >= 1 and PERTENECE_A is distinct from NRO_LINEA)",
       "alter trigger OV_FORM_PLANTILLA_LIN_BIU active"});
  EXPECT_EQ(error,
            "Error en la estructura de la plantilla CICLO: la línea -1 pertenece a sí misma o a una de sus "
            "líneas.");
  EXPECT_TRUE(Forms<TFormForm>().isEmpty());
}

TEST_F(FormFormTest, TheChooserListsConfirmedTemplatesAndExistingDocuments) {
  auto* sel = Abrir<TFormSelPlantilla>(QString());
  sel->ModoCrear();
  QStringList plantillas;
  for (TDataSet* ds = sel->DS->DataSet(); !ds->Eof(); ds->Next()) plantillas << ds->Fields().Fields(0)->AsString();
  EXPECT_EQ(plantillas, QStringList({"INCID", "REVDIA"}));
  sel->ModoLeer();
  QStringList documentos;
  for (TDataSet* ds = sel->DS->DataSet(); !ds->Eof(); ds->Next())
    documentos << ds->FieldByName("S_COD_PLANTILLA")->AsString() + "/" + ds->FieldByName("S_NRO_DOC")->AsString();
  EXPECT_EQ(documentos.mid(0, 3), QStringList({"INCID/3", "REVDIA/1", "REVDIA/2"}));
  EXPECT_EQ(sel->GridSel->DataSource(), sel->DS);
}

// The chooser shows no menu bar of the program, and Enter, without a click first, opens a new
// document of the chosen template, as a double click does.
TEST_F(FormFormTest, EnterInTheChooserOpensTheChosenTemplateAndNoMenuBarShows) {
  QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
  sel->ModoCrear();
  ASSERT_TRUE(ov::testing::ShowAndActivate(sel));
  EXPECT_TRUE(!sel->MenuBar() || !sel->MenuBar()->isVisible());
  EXPECT_TRUE(sel->GridSel->hasFocus());
  ASSERT_TRUE(sel->DS->DataSet()->Locate("S_COD_PLANTILLA", "REVDIA", {}));
  sel->GridSel->SetSelectedIndex(1);
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  ASSERT_EQ(Forms<TFormForm>().size(), 1);
  abiertos_ << Forms<TFormForm>().back();
  EXPECT_EQ(Forms<TFormForm>().back()->Code(), "COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
}

// A classified list shows the chooser's category option once its query opens.
TEST_F(FormFormTest, BothChooserListsSetUpTheGridWhenTheyOpen) {
  const struct {
    const char *tabla, *campo;
    void (TFormSelPlantilla::*modo)();
  } casos[] = {{"OV_SEL_FORM_CREAR", "S_GRUPO_ESTAD_PLANTILLA", &TFormSelPlantilla::ModoCrear},
               {"OV_SEL_FORM_LEER", "S_GRUPO_ESTAD", &TFormSelPlantilla::ModoLeer}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tabla);
    const QString tabla = QString::fromLatin1(c.tabla), campo = QString::fromLatin1(c.campo);
    // Changed on another connection: the program's connection reads the dictionary anew, as after a restart.
    auto clasificar = [&](const QString& filtrar, const QString& ojear) {
      Exec({"update Z_DIC_TABLAS set CAMPO_FILTRAR = " + filtrar + " where NOMBRE = '" + tabla + "'",
            "update Z_DIC_CAMPOS set OJEAR_TABLA = " + ojear + " where NOMBRE_TABLA = '" + tabla +
                "' and NOMBRE_CAMPO = '" + campo + "'"});
      dm_->GetConexionActual()->IBDBProd()->Cache().Vaciar();
    };
    clasificar("'" + campo + "'", QStringLiteral("'OV_GRUPO_ESTAD_DIC_DATO'"));
    const auto sinClasificar = qScopeGuard([&] { clasificar(QStringLiteral("null"), QStringLiteral("null")); });
    QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
    EXPECT_FALSE(sel->Opciones1->Visible());
    (sel.data()->*c.modo)();
    EXPECT_TRUE(sel->Opciones1->Visible());
    delete sel.data();
    ProcessPosted();
  }
}

TEST_F(FormFormTest, AcceptingAnEmptyListOpensNothingAndKeepsTheChooser) {
  Exec({"update OV_FORM_PLANTILLA_CAB set TRG_OFF = 'S', CONFIRMADO = 'N' where CODIGO in ('REVDIA', 'INCID')"});
  auto* sel = Abrir<TFormSelPlantilla>(QString());
  sel->Show();
  sel->ModoCrear();
  Exec({"update OV_FORM_PLANTILLA_CAB set CONFIRMADO = 'S' where CODIGO in ('REVDIA', 'INCID')",
        "update OV_FORM_PLANTILLA_CAB set TRG_OFF = null where CODIGO in ('REVDIA', 'INCID')"});
  EXPECT_TRUE(sel->DS->DataSet()->IsEmpty());
  Responder(true);
  sel->BtnAceptar->click();
  ProcessPosted();
  EXPECT_EQ(preguntas_, QStringList{"No hay ninguna plantilla confirmada de la que crear un formulario. Un "
                                    "administrador la crea en Configuración > Plantillas de formularios (F3 para "
                                    "una nueva) y la confirma con F11."});
  EXPECT_TRUE(Forms<TFormForm>().isEmpty());
  ASSERT_TRUE(sel);
  EXPECT_TRUE(sel->isVisible());
}

// F11 on a new document nothing was typed into, as Crear formulario opens it or after F3, says that
// it is empty, and stores nothing.
TEST_F(FormFormTest, F11OnAnUntouchedNewDocumentSaysItIsEmpty) {
  const QString documentos = "select count(*) from OV_TABLA_DATOS";
  const std::string antes = Valor(documentos);
  for (const bool f3 : {false, true}) {
    SCOPED_TRACE(f3 ? "after F3" : "as opened");
    preguntas_.clear();
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    TDataSet* cab = form->Arbol()->DataSet;
    if (f3) {
      form->CtrlSYS_COD_ACTIVO->setFocus();
      ov::testing::KeyTo(form, Qt::Key_F3);
      ProcessPosted();
    }
    const TDataSetState estado = cab->State();
    ASSERT_EQ(estado, f3 ? dsInsert : dsBrowse);
    Responder(true);
    ov::testing::KeyTo(form, Qt::Key_F11);
    ProcessPosted();
    EXPECT_EQ(preguntas_, QStringList{"El documento está vacío: no hay nada que confirmar. Escriba sus datos y pulse "
                                      "F11 de nuevo."});
    EXPECT_EQ(cab->State(), estado);
    EXPECT_EQ(Valor(documentos), antes);
    delete form;
    ProcessPosted();
  }
}

// A new REVDIA document: made from the chooser, numbered, filled through its pages and its grid,
// refused closing until confirmed, then reopened by number and printed.
TEST_F(FormFormTest, ANewDocumentIsNumberedFilledConfirmedReopenedAndPrinted) {
  const int siguiente = std::stoi(Valor("select gen_id(GEN_OV_TABLA_DATOS, 0) + 1 from RDB$DATABASE"));
  QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
  sel->Show();
  sel->ModoCrear();
  ASSERT_TRUE(sel->DS->DataSet()->Locate("S_COD_PLANTILLA", "REVDIA", {}));
  sel->BtnAceptar->click();
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  ASSERT_EQ(Forms<TFormForm>().size(), 1);
  QPointer<TFormForm> form = Forms<TFormForm>().back();
  abiertos_ << form.data();
  EXPECT_EQ(form->Code(), "COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(cab && cab->Active());
  EXPECT_TRUE(cab->IsEmpty());

  // The header: no number while nothing was typed into it; saved, a new number, the template, the
  // pages of the template's groups.
  cab->Insert();
  EXPECT_TRUE(cab->FieldByName("SYS_NRO_DOC")->IsNull());
  cab->Post();
  EXPECT_EQ(cab->State(), dsBrowse);
  EXPECT_EQ(cab->FieldByName("SYS_NRO_DOC")->AsInteger(), siguiente);
  EXPECT_EQ(cab->FieldByName("SYS_COD_PLANTILLA")->AsString(), "REVDIA");
  QStringList paginas;
  for (int i = 0; i < form->PCCab->PageCount(); ++i) paginas << form->PCCab->Pages(i)->Caption();
  EXPECT_EQ(paginas, QStringList({"General", "Mediciones", "Estado"}));
  TFormArbol* temperatura = Nodo(form, "TEMPERATURA");
  ASSERT_TRUE(temperatura && temperatura->Control);
  EXPECT_EQ(temperatura->Control->parentWidget(), form->PCCab->Pages(1));
  EXPECT_EQ(qobject_cast<TKelDBEdit*>(temperatura->Control)->GetField(), cab->FieldByName("TEMPERATURA"));
  EXPECT_EQ(cab->FieldByName("TEMPERATURA")->DisplayLabel(), "Temperatura (ºC)");
  EXPECT_EQ(form->CtrlSYS_NRO_DOC->GetField(), cab->FieldByName("SYS_NRO_DOC"));

  // The value list of an item and the lookup procedure of another.
  TField* estado = cab->FieldByName("ESTADO_GENERAL");
  EXPECT_EQ(estado->property("OjearTabla").toString(), "OV_FORM_PLANTILLA_DET");
  EXPECT_EQ(estado->property("OjearCampo").toString(), "VALOR");
  TDataSet* lista = nullptr;
  TKelDataSource* fuente = nullptr;
  ASSERT_TRUE(dynamic_cast<TKelOjearField*>(estado)->Ojear(lista, fuente));
  QStringList valores;
  for (lista->First(); !lista->Eof(); lista->Next()) valores << lista->FieldByName("VALOR")->AsString();
  EXPECT_EQ(valores, QStringList({"Bueno", "Regular", "Malo"}));

  // Typed into the generated edit of its page.
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->PCCab->SetActivePageIndex(1);
  temperatura->Control->setFocus();
  ov::testing::KeysTo(form, "55");
  estado->SetAsString("Regular");
  cab->Post();

  // A grid line: the document's number and the next line number.
  AbrirRejillas(form);
  TFormArbol* hora = Nodo(form, "HORA_MEDIDA");
  ASSERT_TRUE(hora);
  TFormArbol* grid = hora->Padre;
  ASSERT_TRUE(grid->EsRejilla() && grid->DataSet && grid->Rejilla);
  TDataSet* lin = grid->DataSet;
  EXPECT_EQ(grid->DataSet->Name(), "OV_TABLA_DATOS_80000");
  EXPECT_EQ(qobject_cast<TKelDBGrid*>(grid->Rejilla)->DataSource()->DataSet(), lin);
  lin->Append();
  lin->FieldByName("HORA_MEDIDA")->SetAsString("08:30");
  lin->FieldByName("LECTURA_CONTADOR")->SetAsFloat(12.5);
  lin->Post();
  EXPECT_EQ(lin->FieldByName("SYS_NRO_DOC")->AsInteger(), siguiente);

  const QString nro = QString::number(siguiente);
  EXPECT_EQ(Valor("select SYS_COD_PLANTILLA, TEMPERATURA, ESTADO_GENERAL, SYS_CONFIRMADO from OV_TABLA_DATOS "
                  "where SYS_NRO_DOC = " +
                  nro + " and SYS_NRO_GRID = -1"),
            "REVDIA|55|Regular|N");
  EXPECT_EQ(Valor("select SYS_NRO_GRID, SYS_NRO_LINEA > 0, HORA_MEDIDA, LECTURA_CONTADOR from OV_TABLA_DATOS "
                  "where SYS_NRO_DOC = " +
                  nro + " and SYS_NRO_GRID <> -1"),
            "80000|True|08:30|12.5");

  // Closing is refused until the document is confirmed.
  Responder(true);
  form->Close();
  ProcessPosted();
  EXPECT_TRUE(form && form->isVisible());
  Responder(true);
  form->Confirmar1Click(form->Confirmar1);
  EXPECT_EQ(preguntas_,
            QStringList({"Tiene que confirmar el documento antes de cerrarlo.", "¿Confirmar el documento?"}));
  EXPECT_EQ(Valor("select SYS_CONFIRMADO from VW_OV_TABLA_DATOS where SYS_NRO_DOC = " + nro + " and SYS_NRO_GRID = -1"),
            "S");
  form->Close();
  ProcessPosted();
  EXPECT_FALSE(form);

  // Reopened from the list of documents: that document only.
  sel = Abrir<TFormSelPlantilla>(QString());
  sel->ModoLeer();
  ASSERT_TRUE(sel->DS->DataSet()->Locate("S_NRO_DOC", siguiente, {}));
  sel->BtnAceptar->click();
  ProcessPosted();
  ASSERT_EQ(Forms<TFormForm>().size(), 1);
  form = Forms<TFormForm>().back();
  abiertos_ << form.data();
  EXPECT_EQ(form->Code(), "COD_FORM_PLANTILLA=REVDIA;NRO_DOC=" + nro);
  cab = form->Arbol()->DataSet;
  EXPECT_EQ(cab->RecordCount(), 1);
  EXPECT_EQ(cab->FieldByName("TEMPERATURA")->AsString().toStdString(), "55");
  EXPECT_EQ(cab->FieldByName("ESTADO_GENERAL")->AsString().toStdString(), "Regular");

  // Printing opens the report of the template's print procedure for this document (the demo's design).
  auto* preliminar = qobject_cast<TMenuItem*>(ObjectOf(form->FindComponent("Preliminar1")));
  ASSERT_TRUE(preliminar);
  preliminar->Click();
  ProcessPosted();
  TFormConsulta* informe = nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* f = qobject_cast<TFormConsulta*>(ObjectOf(form->Components(i)))) informe = f;
  ASSERT_TRUE(informe);
  EXPECT_EQ(informe->CodigoInforme(), "REVDIA");
  EXPECT_EQ(informe->Comando().NombreTabla(), "OV_IMPRES_REVDIA");
  EXPECT_EQ(informe->Parametros().Values("P_NRO_DOC"), nro);
  EXPECT_EQ(Valor("select SYS_NRO_DOC, SYS_CONFIRMADO, TEMPERATURA, ESTADO_GENERAL, HORA_MEDIDA, LECTURA_CONTADOR "
                  "from OV_IMPRES_REVDIA(" +
                  nro + ")"),
            (nro + "|S|55|Regular|08:30|12.5").toStdString());
  const QString impreso = PreliminarPdf(informe);
  for (const QString& texto : {"Documento nº " + nro, QStringLiteral("55"), QStringLiteral("ºC"),
                               QStringLiteral("Regular"), QStringLiteral("08:30"), QStringLiteral("12")})
    EXPECT_TRUE(impreso.contains(texto)) << texto.toStdString() << " in " << impreso.toStdString();
}

// The demo's documents print through their template's report design.
TEST_F(FormFormTest, TheDemoDocumentsPrintWithTheirDesigns) {
  const struct {
    const char* code;
    QStringList textos;
  } casos[] = {
      {"COD_FORM_PLANTILLA=REVDIA;NRO_DOC=1",
       {"Revisión diaria de equipo", "Documento nº 1", "COMP01 Compresor de tornillo 15 kW", "Sin incidencias", "08:00",
        "12:00", "Página 1 de 1"}},
      {"COD_FORM_PLANTILLA=INCID;NRO_DOC=3",
       {"Parte de incidencia", "Documento nº 3", "TORNO1 Torno CNC", "Ruido en el cabezal", "CORREA-A42", "FILT-AC"}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.code);
    auto* form = Abrir<TFormForm>(caso.code);
    ASSERT_TRUE(form);
    qobject_cast<TMenuItem*>(ObjectOf(form->FindComponent("Preliminar1")))->Click();
    ProcessPosted();
    TFormConsulta* informe = nullptr;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* f = qobject_cast<TFormConsulta*>(ObjectOf(form->Components(i)))) informe = f;
    ASSERT_TRUE(informe);
    const QString impreso = PreliminarPdf(informe);
    for (const QString& texto : caso.textos)
      EXPECT_TRUE(impreso.contains(texto)) << texto.toStdString() << " in " << impreso.toStdString();
    delete form;
    ProcessPosted();
  }
}

// Closing the main window asks every form first: an unconfirmed new document refuses, so the
// program stays open and the edit of another document is not stored.
TEST_F(FormFormTest, AnUnconfirmedDocumentKeepsTheProgramOpenAndNothingIsStored) {
  auto* existente = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=3");
  ASSERT_TRUE(existente);
  const std::string descripcion =
      "select DESCRIP_INCIDENCIA from VW_OV_TABLA_DATOS where SYS_NRO_DOC = 3 and "
      "SYS_NRO_GRID = -1";
  const std::string antes = Valor(QString::fromStdString(descripcion));
  TDataSet* editado = existente->Arbol()->DataSet;
  editado->Edit();
  editado->FieldByName("DESCRIP_INCIDENCIA")->SetAsString("Escrito sin guardar");
  auto* nuevo = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S", existente);
  ASSERT_TRUE(nuevo);
  nuevo->Arbol()->DataSet->Insert();
  nuevo->Arbol()->DataSet->Post();
  ASSERT_EQ(nuevo->Arbol()->DataSet->FieldByName("SYS_CONFIRMADO")->AsString(), "N");

  // The other document in front: the one that refuses comes to the front to say so.
  ASSERT_TRUE(ov::testing::ShowAndActivate(existente));
  TForm* delante = nullptr;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntas_ << dlg.LblMsg->Caption();
    delante = qobject_cast<TForm*>(ObjectOf(dlg.Owner()));
    dlg.BtnAceptar->click();
  });
  principal_->Close();
  ProcessPosted();
  EXPECT_EQ(preguntas_, QStringList({"Tiene que confirmar el documento antes de cerrarlo."}));
  EXPECT_EQ(delante, nuevo);
  EXPECT_EQ(Screen()->ActiveForm(), nuevo);
  EXPECT_FALSE(Application()->Terminated());
  EXPECT_TRUE(existente->isVisible() && nuevo->isVisible());
  EXPECT_EQ(editado->State(), dsEdit);
  EXPECT_EQ(Valor(QString::fromStdString(descripcion)), antes);
  editado->Cancel();
}

// The idle and the age commit end the transaction of a new document and read it again: that is not
// closing the form. No box, the document unconfirmed with its line and its record current, still
// editable, and F11 confirms it.
TEST_F(FormFormTest, TheIdleAndTheAgeCommitKeepANewDocumentAsItWas) {
  const struct {
    const char* regla;
    int inactividad, edad;
  } casos[] = {{"idle", 1, 0}, {"age", 0, 1}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.regla);
    const QScopedValueRollback inactividad(dm_->SegundosInactividad, caso.inactividad);
    const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, caso.edad);
    preguntas_.clear();
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
    ASSERT_TRUE(form);
    TDataSet* cab = form->Arbol()->DataSet;
    cab->Insert();
    cab->Post();
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    AbrirRejillas(form);
    TDataSet* lin = Nodo(form, "REPUESTO")->Padre->DataSet;
    lin->Append();
    lin->FieldByName("REPUESTO")->SetAsString("Filtro de aceite");
    lin->Post();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    QWidget* descripcion = Nodo(form, "DESCRIP_INCIDENCIA")->Control;
    ASSERT_TRUE(descripcion);
    form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(descripcion->parentWidget()));
    descripcion->setFocus();

    ASSERT_TRUE(TransaccionNueva(form));
    ProcessPosted();

    EXPECT_TRUE(preguntas_.isEmpty()) << preguntas_.join(u'\n').toStdString();
    ASSERT_TRUE(cab->Active() && lin->Active());
    EXPECT_EQ(cab->RecordCount(), 1);
    EXPECT_EQ(cab->FieldByName("SYS_NRO_DOC")->AsString(), nro);
    EXPECT_EQ(cab->FieldByName("SYS_CONFIRMADO")->AsString(), "N");
    EXPECT_EQ(lin->RecordCount(), 1);
    EXPECT_EQ(lin->FieldByName("REPUESTO")->AsString(), "Filtro de aceite");
    // Typing goes where it went.
    ov::testing::KeysTo(form, "Fuga en la bomba");
    cab->Post();

    Responder(true);
    ov::testing::KeyTo(form, Qt::Key_F11);
    ProcessPosted();
    EXPECT_EQ(preguntas_, QStringList({"¿Confirmar el documento?"}));
    EXPECT_EQ(Valor("select SYS_CONFIRMADO, DESCRIP_INCIDENCIA from VW_OV_TABLA_DATOS where SYS_NRO_DOC = " + nro +
                    " and SYS_NRO_GRID = -1"),
              "S|Fuga en la bomba");
    delete form;
    ProcessPosted();
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
  }
}

// What is typed into a header field is saved when the user leaves the field, for the lines or
// another field, as in every form: the header waits in no edit that would hold the transaction
// past its age.
TEST_F(FormFormTest, LeavingAHeaderFieldSavesWhatWasTyped) {
  const struct {
    const char* salida;
    bool aLasLineas;
    const char* texto;
  } casos[] = {{"a click into the lines", true, "Fuga en la bomba"},
               {"a click into another field", false, "Ruido al frenar"}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.salida);
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
    ASSERT_TRUE(form);
    TDataSet* cab = form->Arbol()->DataSet;
    cab->Insert();
    cab->Post();
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    AbrirRejillas(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    QWidget* descripcion = Nodo(form, "DESCRIP_INCIDENCIA")->Control;
    ASSERT_TRUE(descripcion);
    form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(descripcion->parentWidget()));
    descripcion->setFocus();
    ov::testing::KeysTo(form, caso.texto);
    ASSERT_EQ(cab->State(), dsEdit);
    if (caso.aLasLineas) {
      auto* lineas = qobject_cast<TDBGrid*>(Nodo(form, "REPUESTO")->Padre->Rejilla.data());
      ASSERT_TRUE(lineas);
      QTest::mouseClick(lineas->viewport(), Qt::LeftButton, {}, lineas->CellRect(1, lineas->FixedRows()).center());
    } else {
      QWidget* otro = Nodo(form, "TIPO_INCIDENCIA")->Control;
      QTest::mouseClick(otro, Qt::LeftButton, {}, otro->rect().center());
    }
    ProcessPosted();
    EXPECT_EQ(cab->State(), dsBrowse);
    EXPECT_EQ(
        Valor("select DESCRIP_INCIDENCIA from VW_OV_TABLA_DATOS where SYS_NRO_DOC = " + nro + " and SYS_NRO_GRID = -1"),
        caso.texto);
    Responder(true);
    ov::testing::KeyTo(form, Qt::Key_F11);
    ProcessPosted();
    delete form;
    ProcessPosted();
    // The document goes: the chooser's test lists the demo's confirmed documents.
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
  }
}

// In a new document F3 in the lines grid adds a line, also while the grid has no row yet.
TEST_F(FormFormTest, F3InTheEmptyLinesOfANewDocumentAddsALine) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(cab && cab->Active());
  cab->Insert();
  cab->Post();
  ASSERT_EQ(cab->State(), dsBrowse);
  AbrirRejillas(form);
  TFormArbol* lineas = Nodo(form, "REPUESTO")->Padre;
  ASSERT_TRUE(lineas->DataSet && lineas->Rejilla);
  ASSERT_TRUE(lineas->DataSet->IsEmpty());
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  lineas->Rejilla->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F3);
  ProcessPosted();
  EXPECT_TRUE(lineas->DataSet->Active());
  EXPECT_EQ(lineas->DataSet->State(), dsInsert);
  lineas->DataSet->Cancel();
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  delete form;
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

// A new document is made by the first key typed into its header, and that key lands in the field as
// the others do; leaving the field saves the document with a number and what was typed.
TEST_F(FormFormTest, TheFirstKeyTypedIntoANewDocumentLandsInItsField) {
  const struct {
    const char* plantilla;
    const char* campo;
    const char* texto;
  } casos[] = {{"REVDIA", "SYS_COD_ACTIVO", "TORNO1"}, {"INCID", "SYS_COD_RECURSO", "EQMANT"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.plantilla);
    auto* form = Abrir<TFormForm>(QStringLiteral("COD_FORM_PLANTILLA=%1;SOLO_INSERTAR=S").arg(c.plantilla));
    ASSERT_TRUE(form);
    TDataSet* cab = form->Arbol()->DataSet;
    ASSERT_TRUE(cab->IsEmpty());
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    auto* edit = qobject_cast<TKelDBEdit*>(ObjectOf(form->FindComponent(QStringLiteral("Ctrl") + c.campo)));
    ASSERT_TRUE(edit);
    form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(edit->parentWidget()));
    edit->setFocus();
    ov::testing::KeysTo(form, c.texto);
    EXPECT_EQ(edit->text(), c.texto);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();

    ASSERT_EQ(cab->State(), dsBrowse);
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    ASSERT_FALSE(nro.isEmpty());
    EXPECT_EQ(Valor(QStringLiteral("select %1 from OV_TABLA_DATOS where SYS_NRO_DOC = %2 and SYS_NRO_GRID = -1")
                        .arg(QLatin1String(c.campo), nro)),
              c.texto);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
    delete form;
    ProcessPosted();
  }
}

// A new document stored by leaving its first field and then confirmed is kept: Escape does not
// offer to delete it.
TEST_F(FormFormTest, EscapeOffersNoDeleteOfANewDocumentOnceConfirmed) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  auto* edit = qobject_cast<TKelDBEdit*>(ObjectOf(form->FindComponent(QStringLiteral("CtrlSYS_COD_ACTIVO"))));
  ASSERT_TRUE(edit);
  form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(edit->parentWidget()));
  edit->setFocus();
  ov::testing::KeysTo(form, "CALD01");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  ASSERT_EQ(cab->State(), dsBrowse);
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  Responder(true);
  ov::testing::KeyTo(form, Qt::Key_F11);
  ProcessPosted();
  ov::testing::KeyTo(form, Qt::Key_Escape);
  ProcessPosted();
  EXPECT_EQ(preguntas_, QStringList{"¿Confirmar el documento?"});
  EXPECT_EQ(Valor("select SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_GRID = -1 and SYS_NRO_DOC = " + nro), "S");
}

// A code typed and accepted shows the name beside it once the field is left, as a code picked
// from its chooser does: in a new document and in a saved one.
TEST_F(FormFormTest, ATypedCodeShowsItsNameOnLeavingTheField) {
  const struct {
    const char* documento;
    bool guardado;
    const char* codigo;
    const char* nombre;
  } casos[] = {{"new", false, "COMP01", "Compresor de tornillo 15 kW"}, {"saved", true, "TORNO1", "Torno CNC"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.documento);
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
    ASSERT_TRUE(form);
    TDataSet* cab = form->Arbol()->DataSet;
    if (c.guardado) {
      cab->Insert();
      cab->Post();
    }
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    form->CtrlSYS_COD_ACTIVO->setFocus();
    ov::testing::KeysTo(form, c.codigo);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    EXPECT_EQ(form->CtrlSYS_NOM_ACTIVO->Caption(), c.nombre);
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    ASSERT_FALSE(nro.isEmpty());
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
    delete form;
    ProcessPosted();
  }
}

// A new document nothing was typed into takes no number and leaves nothing on the server, also
// when the age commit came meanwhile; closing it asks nothing.
TEST_F(FormFormTest, ANewDocumentNothingWasTypedIntoLeavesNothingBehind) {
  const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, 1);
  const QString documentos = "select count(*) from OV_TABLA_DATOS";
  const QString generador = "select gen_id(GEN_OV_TABLA_DATOS, 0) from RDB$DATABASE";
  const std::string antes = Valor(documentos), numero = Valor(generador);
  // As Formularios > Crear formulario: the chooser, REVDIA, Enter; a key typed and taken back.
  QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
  sel->ModoCrear();
  ASSERT_TRUE(ov::testing::ShowAndActivate(sel));
  ASSERT_TRUE(sel->DS->DataSet()->Locate("S_COD_PLANTILLA", "REVDIA", {}));
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  ASSERT_EQ(Forms<TFormForm>().size(), 1);
  QPointer<TFormForm> form = Forms<TFormForm>().back();
  abiertos_ << form.data();
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  ProcessPosted();
  QWidget* campo = QApplication::focusWidget();
  ASSERT_TRUE(campo && form->isAncestorOf(campo));
  ov::testing::KeysTo(form, "x");
  ov::testing::KeyTo(form, Qt::Key_Backspace);
  ProcessPosted();
  ASSERT_EQ(cab->State(), dsInsert);

  ASSERT_TRUE(TransaccionNueva(form));
  ProcessPosted();
  EXPECT_EQ(cab->State(), dsInsert);
  EXPECT_TRUE(cab->FieldByName("SYS_NRO_DOC")->IsNull());
  EXPECT_EQ(QApplication::focusWidget(), campo);
  form->Close();
  ProcessPosted();

  EXPECT_TRUE(preguntas_.isEmpty()) << preguntas_.join(u'\n').toStdString();
  EXPECT_FALSE(form);
  EXPECT_EQ(Valor(documentos), antes);
  EXPECT_EQ(Valor(generador), numero);
}

// A new document nothing was typed into yet is made, with its number, by the first line stored
// in it.
TEST_F(FormFormTest, ALineStoredInANewDocumentMakesTheDocument) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  cab->Insert();
  AbrirRejillas(form);
  TDataSet* lin = Nodo(form, "REPUESTO")->Padre->DataSet;
  ASSERT_TRUE(lin && lin->Active());
  lin->Append();
  lin->FieldByName("REPUESTO")->SetAsString("DESPL");
  lin->Post();

  EXPECT_EQ(cab->State(), dsBrowse);
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  ASSERT_FALSE(nro.isEmpty());
  AbrirRejillas(form);
  EXPECT_EQ(lin->FieldByName("SYS_NRO_DOC")->AsString(), nro);
  EXPECT_EQ(Valor("select SYS_NRO_GRID, REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro + " order by 1"),
            "-1|\n60000|DESPL");
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

// F3 on the first line of a document's lines inserts the new line above it (number 5000, before
// 10000), as the grid's insert does, and what is typed right after goes into it. Closed with
// nothing typed, the new line is dropped, whether the form closes, the program closes every form
// or the form is freed; typed, it is stored.
TEST_F(FormFormTest, F3InTheLinesTakesWhatIsTypedAndAnUntouchedNewLineIsNotStoredOnClosing) {
  enum Cierre { kForm, kPrograma, kLiberado };
  const struct {
    const char* nombre;
    const char* tecleado;  // null: nothing
    Cierre cierre;
    QStringList lineas;
  } casos[] = {
      {"nothing typed, the form closes", nullptr, kForm, {"10000|CORREA-A42", "20000|FILT-AC"}},
      {"nothing typed, the program closes", nullptr, kPrograma, {"10000|CORREA-A42", "20000|FILT-AC"}},
      {"nothing typed, the form freed", nullptr, kLiberado, {"10000|CORREA-A42", "20000|FILT-AC"}},
      {"typed, the form closes", "DESPL", kForm, {"5000|DESPL", "10000|CORREA-A42", "20000|FILT-AC"}},
  };
  const QString lineas =
      "select SYS_NRO_LINEA, REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = 91 and SYS_NRO_GRID = 60000 "
      "order by 1";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    DocumentoConDosLineas(91);
    const auto [form, grid, lin] = AbrirDocumento(91);
    ASSERT_TRUE(form && grid && lin);
    ASSERT_EQ(lin->RecordCount(), 2);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    lin->First();
    grid->setFocus();
    ProcessPosted();
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(lin->State(), dsInsert);
    EXPECT_EQ(lin->FieldByName("SYS_NRO_LINEA")->AsInteger(), 5000);
    EXPECT_EQ(grid->Row(), grid->FixedRows()) << "above the line that was current";
    EXPECT_EQ(grid->SelectedField(), lin->FieldByName("REPUESTO"));
    if (c.tecleado) {
      ov::testing::KeysTo(form, QString::fromLatin1(c.tecleado));
      grid->UpdateData();
      EXPECT_EQ(lin->State(), dsInsert);
      EXPECT_EQ(lin->FieldByName("REPUESTO")->AsString(), QLatin1String(c.tecleado));
      EXPECT_EQ(lin->FieldByName("SYS_NRO_LINEA")->AsInteger(), 5000);
    }
    switch (c.cierre) {
      case kForm: form->Close(); break;
      case kPrograma: EXPECT_TRUE(Screen()->CloseForms(principal_)); break;
      case kLiberado: delete form.data(); break;
    }
    ProcessPosted();
    EXPECT_FALSE(form);
    EXPECT_EQ(Consultar(lineas), c.lineas);
  }
}

// A REVDIA document's readings by keyboard alone, read back from another connection. Into the
// empty grid a typed hour, Tab, a typed reading and Tab store one line. Down and Tab through the
// new line with nothing typed store nothing. A line inserted with F3, its hour typed and Tab, is
// stored as leaving a cell does; Escape then asks before it stays stored and keeps the window
// open: Yes deletes it, No keeps it.
TEST_F(FormFormTest, DocumentReadingsByKeyboardStoreWhatIsTypedAndOnlyThat) {
  enum Flujo { kTecleado, kSinTeclear, kF3 };
  const struct {
    const char* nombre;
    Flujo flujo;
    bool si;  // the answer to the question after F3
    QStringList lineas;
  } casos[] = {
      {"typed into the empty grid", kTecleado, false, {"10000|08:01|1001"}},
      {"Down and Tab with nothing typed", kSinTeclear, false, {}},
      {"F3, hour, Tab, Escape, Yes", kF3, true, {}},
      {"F3, hour, Tab, Escape, No", kF3, false, {"10000|10:00|<null>"}},
  };
  const QString lineas =
      "select SYS_NRO_LINEA, HORA_MEDIDA, LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC = 93 and "
      "SYS_NRO_GRID = 80000 order by 1";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 93",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values "
          "(93, -1, -1, 'REVDIA')"});
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=93");
    ASSERT_TRUE(form);
    AbrirRejillas(form);
    TFormArbol* rejilla = Nodo(form, "HORA_MEDIDA")->Padre;
    auto* grid = qobject_cast<TKelDBGrid*>(rejilla->Rejilla);
    TDataSet* lin = rejilla->DataSet;
    ASSERT_TRUE(grid && lin && lin->Active() && lin->IsEmpty());
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    grid->setFocus();
    ProcessPosted();
    ASSERT_EQ(grid->SelectedField(), lin->FieldByName("HORA_MEDIDA"));
    switch (c.flujo) {
      case kTecleado:
        ov::testing::KeysTo(form, "08:01");
        ov::testing::KeyTo(form, Qt::Key_Tab);
        ov::testing::KeysTo(form, "1001");
        ov::testing::KeyTo(form, Qt::Key_Tab);
        break;
      case kSinTeclear:
        ov::testing::KeyTo(form, Qt::Key_Down);
        ASSERT_EQ(lin->State(), dsInsert);
        ov::testing::KeyTo(form, Qt::Key_Tab);
        EXPECT_EQ(lin->State(), dsInsert);
        EXPECT_EQ(grid->SelectedField(), lin->FieldByName("LECTURA_CONTADOR"));
        break;
      case kF3:
        ov::testing::KeyTo(form, Qt::Key_F3);
        ProcessPosted();
        ASSERT_EQ(lin->State(), dsInsert);
        ov::testing::KeysTo(form, "10:00");
        ov::testing::KeyTo(form, Qt::Key_Tab);
        Responder(c.si);
        ov::testing::KeyTo(form, Qt::Key_Escape);
        ProcessPosted();
        EXPECT_EQ(preguntas_, QStringList{"La fila nueva ya está guardada. ¿Eliminarla?"});
        EXPECT_TRUE(form && form->isVisible());
        preguntas_.clear();
        break;
    }
    ProcessPosted();
    EXPECT_EQ(Consultar(lineas), c.lineas);
    delete form.data();
    ProcessPosted();
  }
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 93"});
}

// A new line that nothing was typed into, at the end (Down past the last line) or in the middle
// (F3 on the first line), does not hold the form's transaction past its age: the commit drops it,
// reads the rows again and adds it anew at its place, with the grid's row and the editor in its
// column; what is typed then goes into it and is numbered where it stands.
TEST_F(FormFormTest, TheAgeCommitKeepsAnUntouchedNewLineAtTheEnd) {
  const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, 1);
  const struct {
    const char* caso;
    bool alFinal;
    QStringList lineas;
  } casos[] = {{"at the end", true, {"10000|CORREA-A42", "20000|FILT-AC", "30000|DESPL"}},
               {"in the middle", false, {"5000|DESPL", "10000|CORREA-A42", "20000|FILT-AC"}}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    DocumentoConDosLineas(92);
    const auto [form, grid, lin] = AbrirDocumento(92);
    ASSERT_TRUE(form && grid && lin);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    if (c.alFinal) lin->Last();
    grid->setFocus();
    ProcessPosted();
    ov::testing::KeyTo(form, c.alFinal ? Qt::Key_Down : Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(lin->State(), dsInsert);
    const int fila = grid->Row();
    const QString columna = grid->SelectedField()->FieldName();

    ASSERT_TRUE(TransaccionNueva(form));
    // The lines follow the header's record again a moment later.
    QTest::qWait(500);
    ProcessPosted();

    EXPECT_TRUE(preguntas_.isEmpty()) << preguntas_.join(u'\n').toStdString();
    ASSERT_EQ(lin->State(), dsInsert);
    EXPECT_TRUE(lin->FieldByName("REPUESTO")->IsNull());
    EXPECT_EQ(grid->Row(), fila);
    EXPECT_EQ(grid->SelectedField()->FieldName(), columna);
    QWidget* foco = QApplication::focusWidget();
    EXPECT_TRUE(foco == grid || grid->isAncestorOf(foco));
    ov::testing::KeysTo(form, "DESPL");
    ov::testing::KeyTo(form, Qt::Key_Return);
    ProcessPosted();
    lin->CheckBrowseMode();
    form->IBT()->Commit();
    EXPECT_EQ(Consultar("select SYS_NRO_LINEA, REPUESTO from OV_TABLA_DATOS where SYS_NRO_DOC = 92 and "
                        "SYS_NRO_GRID = 60000 order by 1"),
              c.lineas);
    delete form;
    ProcessPosted();
  }
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 92"});
}

// A quantity typed into a line's cell right after the age commit, before the lines follow the
// header read again: the lines are not read again under the edit, and the value is stored.
TEST_F(FormFormTest, AQuantityTypedIntoALineAtTheAgeCommitIsStored) {
  const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, 1);
  DocumentoConDosLineas(92);
  const auto [form, grid, lin] = AbrirDocumento(92);
  ASSERT_TRUE(form && grid && lin);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  int columna = -1;
  for (int i = 0; i < grid->Columns().Count(); ++i)
    if (grid->Columns().Items(i)->FieldName() == "CANTIDAD_REPUESTO") columna = grid->GridColOf(i);
  ASSERT_GE(columna, 0);
  ov::testing::ClickAt(grid->viewport(), grid->CellRect(columna, grid->FixedRows()).center());
  ProcessPosted();
  ASSERT_EQ(lin->FieldByName("SYS_NRO_LINEA")->AsInteger(), 10000);

  ASSERT_TRUE(TransaccionNueva(form));
  ov::testing::KeysTo(form, "47");
  EXPECT_EQ(lin->State(), dsEdit);
  // The lines follow the header's record again a moment later.
  QTest::qWait(500);
  ProcessPosted();
  ov::testing::KeyTo(form, Qt::Key_Down);
  ProcessPosted();

  EXPECT_TRUE(preguntas_.isEmpty()) << preguntas_.join(u'\n').toStdString();
  lin->CheckBrowseMode();
  form->IBT()->Commit();
  EXPECT_EQ(
      Consultar(
          "select SYS_NRO_LINEA, cast(CANTIDAD_REPUESTO as integer) from OV_TABLA_DATOS where SYS_NRO_DOC = 92 and "
          "SYS_NRO_GRID = 60000 order by 1"),
      QStringList({"10000|47", "20000|1"}));
  delete form;
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 92"});
}

// Several documents open at once, as several master files do: a new one beside an open one, and
// an existing one beside both.
TEST_F(FormFormTest, SeveralDocumentsOpenAtOnce) {
  DocumentoConDosLineas(96);
  QPointer<TFormForm> primero = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(primero);
  QPointer<TFormForm> segundo = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  QPointer<TFormForm> tercero = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=96");
  ASSERT_TRUE(segundo && tercero);
  EXPECT_TRUE(primero);
  EXPECT_EQ(tercero->Arbol()->DataSet->FieldByName("SYS_NRO_DOC")->AsInteger(), 96);
  EXPECT_NE(primero->Name(), segundo->Name());
  EXPECT_NE(segundo->Name(), tercero->Name());
  EXPECT_NE(primero->Name(), tercero->Name());
  for (TFormForm* form : {primero.data(), segundo.data(), tercero.data()}) delete form;
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 96"});
}

// Each document window's title tells it apart: its template and number, "(nuevo)" before it has
// one, and a second window alike is numbered.
TEST_F(FormFormTest, EachDocumentWindowIsTitledApart) {
  QPointer<TFormForm> tercero = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=3");
  QPointer<TFormForm> nuevo = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  QPointer<TFormForm> otroNuevo = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  ASSERT_TRUE(tercero && nuevo && otroNuevo);
  const QString corto = dm_->GetConexionActual()->NombreCorto();
  const QString prefijo = corto.isEmpty() ? QString() : "[" + corto + "] ";
  const std::pair<TFormForm*, QString> casos[] = {
      {tercero, "Formularios - INCID 3 (CONFIRMADO)"},
      {nuevo, "Formularios - REVDIA (nuevo)"},
      {otroNuevo, "Formularios - REVDIA (nuevo) (2)"},
  };
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    for (const auto& [form, titulo] : casos) {
      form->PonerTitulo();
      EXPECT_EQ(form->Caption().toStdString(), (prefijo + titulo).toStdString());
    }
  }
}

// A memo's label reads its name and the dots up to the memo on one line, never a second one.
TEST_F(FormFormTest, AMemosLabelFillsItsDotsToTheMemoOnOneLine) {
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  TFormArbol* nodo = form->Arbol();
  while (nodo && nodo->CodDicDato != QLatin1String("OBSERVACIONES")) nodo = SiguienteNodo(nodo, form->Arbol(), false);
  ASSERT_TRUE(nodo);
  auto* etiqueta = qobject_cast<QLabel*>(nodo->Etiqueta.data());
  ASSERT_TRUE(etiqueta && nodo->Control);
  EXPECT_TRUE(etiqueta->text().startsWith("Observaciones.  .")) << etiqueta->text().toStdString();
  const QFontMetrics fm(etiqueta->font());
  const int flags = int(etiqueta->alignment()) | (etiqueta->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect texto = fm.boundingRect(QRect(0, 0, etiqueta->contentsRect().width(), 1 << 20), flags, etiqueta->text());
  EXPECT_LE(texto.height(), fm.height()) << "one line";
  EXPECT_GE(texto.width(), etiqueta->contentsRect().width()) << "the dots reach the memo";
  EXPECT_LE(etiqueta->geometry().right(), nodo->Control->geometry().left());
}

// Choosing in Ver formularios a document whose window is open brings that window to the front:
// never two windows on one record. Another document opens beside it.
TEST_F(FormFormTest, ChoosingAnOpenDocumentBringsItsWindowToTheFront) {
  const auto elegir = [this](int nro) {
    QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
    sel->ModoLeer();
    EXPECT_TRUE(ov::testing::ShowAndActivate(sel));
    EXPECT_TRUE(sel->DS->DataSet()->Locate("S_NRO_DOC", nro, {}));
    ov::testing::KeyTo(sel, Qt::Key_Return);
    ProcessPosted();
    for (TFormForm* form : Forms<TFormForm>()) abiertos_ << form;
  };
  elegir(3);
  ASSERT_EQ(Forms<TFormForm>().size(), 1);
  QPointer<TFormForm> tercero = Forms<TFormForm>().back();
  elegir(2);
  ASSERT_EQ(Forms<TFormForm>().size(), 2);
  ASSERT_TRUE(ov::testing::ShowAndActivate(Forms<TFormForm>().back()));
  elegir(3);
  EXPECT_EQ(Forms<TFormForm>().size(), 2);
  ASSERT_TRUE(tercero);
  EXPECT_TRUE(tercero->isVisible());
  EXPECT_EQ(QApplication::activeWindow(), tercero.data());
}

// The window of Crear formulario that made two documents is the window of either: choosing one in
// Ver formularios brings it to the front, standing on that document.
TEST_F(FormFormTest, ChoosingADocumentMadeInAnOpenWindowBringsThatWindow) {
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;SOLO_INSERTAR=S");
  TDataSet* cab = form->Arbol()->DataSet;
  QStringList hechos;
  for (int i = 0; i < 2; ++i) {
    cab->Insert();
    cab->Post();
    hechos << cab->FieldByName("SYS_NRO_DOC")->AsString();
    cab->Edit();
    cab->FieldByName("SYS_CONFIRMADO")->SetAsString("S");
    cab->Post();
  }
  form->IBT()->CommitRetaining();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  QPointer<TFormSelPlantilla> sel = Abrir<TFormSelPlantilla>(QString());
  sel->ModoLeer();
  ASSERT_TRUE(ov::testing::ShowAndActivate(sel));
  ASSERT_TRUE(sel->DS->DataSet()->Locate("S_NRO_DOC", hechos[0], {}));
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  for (TFormForm* abierto : Forms<TFormForm>()) abiertos_ << abierto;
  EXPECT_EQ(Forms<TFormForm>().size(), 1);
  ASSERT_TRUE(form);
  EXPECT_EQ(cab->FieldByName("SYS_NRO_DOC")->AsString(), hechos[0]);
  EXPECT_EQ(QApplication::activeWindow(), form.data());
}

// A code a line's cell refuses stays selected after the message: what is typed next replaces it.
TEST_F(FormFormTest, TypingAfterARefusedCodeInALineReplacesIt) {
  DocumentoConDosLineas(97);
  const auto [form, grid, lin] = AbrirDocumento(97);
  ASSERT_TRUE(form && grid && lin);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  lin->First();
  grid->setFocus();
  grid->SetSelectedIndex(grid->Columns().ColumnOfField(lin->FieldByName("REPUESTO"))->Index());
  ProcessPosted();
  ASSERT_NO_FATAL_FAILURE(TeclearCodigoRechazado(form));
  EXPECT_TRUE(preguntas_[0].startsWith(QString::fromUtf8("El código 'zzz' no está en la lista de")))
      << preguntas_[0].toStdString();
  ov::testing::KeysTo(form, "despl");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(lin->FieldByName("REPUESTO")->AsString(), "DESPL");
  if (IsEditState(lin->State())) lin->Cancel();
  delete form.data();
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 97"});
}

// A code refused in a line's cell or in the header's edit, then a row picked in the chooser: the
// picked code takes the refused text's place, is stored, and leaving the field refuses nothing.
TEST_F(FormFormTest, ACodePickedAfterARefusedOneReplacesIt) {
  const struct {
    const char* campo;
    bool enLineas;
  } casos[] = {{"REPUESTO", true}, {"SYS_COD_ACTIVO", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    DocumentoConDosLineas(94);
    const auto [form, grid, lin] = AbrirDocumento(94);
    ASSERT_TRUE(form && grid && lin);
    TDataSet* destino = c.enLineas ? lin : form->Arbol()->DataSet.data();
    TField* campo = destino->FieldByName(c.campo);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    if (c.enLineas) {
      lin->First();
      grid->setFocus();
      grid->SetSelectedIndex(grid->Columns().ColumnOfField(campo)->Index());
    } else {
      form->CtrlSYS_COD_ACTIVO->setFocus();
    }
    ProcessPosted();
    ASSERT_NO_FATAL_FAILURE(TeclearCodigoRechazado(form));
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    // A row other than the value the record holds.
    TDataSet* filas = sel->GridSel->DataSet();
    for (int i = 0; i < filas->RecordCount() &&
                    (filas->RecNo() == 1 || campo->AsString() == filas->Fields().Fields(0)->AsString());
         ++i)
      ov::testing::KeyTo(sel, Qt::Key_Down);
    const QString elegido = sel->GridSel->GetCampoOjear()->AsString();
    ASSERT_NE(elegido, campo->AsString());
    ov::testing::KeyTo(sel, Qt::Key_Return);
    ProcessPosted();
    EXPECT_FALSE(sel && sel->isVisible());
    auto* texto = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(texto);
    EXPECT_EQ(texto->text(), elegido);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    EXPECT_EQ(preguntas_.size(), 1) << preguntas_.join(u'\n').toStdString();
    EXPECT_EQ(campo->AsString(), elegido);
    const QString donde = c.enLineas ? "SYS_NRO_GRID = 60000 and SYS_NRO_LINEA = 10000" : "SYS_NRO_GRID = -1";
    EXPECT_EQ(Valor(QString("select %1 from OV_TABLA_DATOS where SYS_NRO_DOC = 94 and ").arg(c.campo) + donde),
              elegido.toStdString());
    if (IsEditState(destino->State())) destino->Cancel();
    delete form.data();
    ProcessPosted();
    preguntas_.clear();
  }
}

// A code typed into a document is looked up in its value list as the chooser shows it: in any
// letter case it becomes the listed code; a code the list does not have is refused in Spanish,
// as not in this record's list, since the lookup procedure is given the document.
TEST_F(FormFormTest, ACodeTypedIntoADocumentBecomesTheListedCode) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(cab && cab->Active());
  cab->Insert();
  cab->Post();
  AbrirRejillas(form);
  TDataSet* lineas = Nodo(form, "REPUESTO")->Padre->DataSet;
  ASSERT_TRUE(lineas && lineas->Active());
  lineas->Insert();
  TField* repuesto = lineas->FieldByName("REPUESTO");
  repuesto->SetText("filt-ac");
  EXPECT_EQ(repuesto->AsString(), "FILT-AC");
  EXPECT_EQ(ErrorOf([&] { repuesto->SetText("nada"); }), QString::fromUtf8("El código 'nada' no está en la lista de ") +
                                                             repuesto->DisplayName() + " para este registro.");
  EXPECT_EQ(repuesto->AsString(), "FILT-AC");
  lineas->Cancel();
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  delete form;
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

// Equipo auxiliar offers the assets of the document's centre: on a document of the workshop's lathe
// the generator GEN01, which exists at another centre, is refused as not in this document's list,
// never as a code that does not exist; a workshop asset typed in lower case is taken.
TEST_F(FormFormTest, AnAssetOfAnotherCentreIsRefusedAsNotInTheDocumentsList) {
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 94",
        "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO, "
        "SYS_COD_CENTRO_ACTIVIDAD) values (94, -1, -1, 'INCID', 'TORNO1', 'TALLER')"});
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=94");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(cab && cab->Active());
  TField* equipo = cab->FieldByName("EQUIPO_AUXILIAR");
  cab->Edit();
  EXPECT_EQ(ErrorOf([&] { equipo->SetText("GEN01"); }),
            QString::fromUtf8("El código 'GEN01' no está en la lista de Equipo auxiliar para este registro."));
  EXPECT_TRUE(equipo->IsNull());
  equipo->SetText("comp01");
  EXPECT_EQ(equipo->AsString(), "COMP01");
  cab->Cancel();
  delete form;
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 94"});
}

TEST_F(FormFormTest, ValueListsWithParentsAndMultiSelectGetTheirDelimiters) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=3");
  ASSERT_TRUE(form);
  AbrirRejillas(form);
  TDataSet* cab = form->Arbol()->DataSet;
  EXPECT_EQ(cab->RecordCount(), 1);
  TField* tipo = cab->FieldByName("TIPO_INCIDENCIA");
  EXPECT_EQ(tipo->property("OjearMultiSelDelim").toString(), "\t\r\n");
  EXPECT_EQ(tipo->property("OjearMultiMultiSelDelim").toString(), "\\");
  TField* equipo = cab->FieldByName("EQUIPO_AUXILIAR");
  EXPECT_EQ(equipo->property("OjearTabla").toString(), "OV_OJEAR_ACTIVO");
  EXPECT_TRUE(equipo->property("OjearSQL").toStringList().join(' ').contains(":SYS_NRO_DOC"));
  EXPECT_EQ(form->PCLin->PageCount(), 1);
  EXPECT_EQ(form->PCLin->Pages(0)->Caption(), "Repuestos");
  TDataSet* lin = Nodo(form, "REPUESTO")->Padre->DataSet;
  QStringList repuestos;
  for (lin->First(); !lin->Eof(); lin->Next()) repuestos << lin->FieldByName("REPUESTO")->AsString();
  EXPECT_EQ(repuestos, QStringList({"CORREA-A42", "FILT-AC"}));
  EXPECT_FALSE(lin->FieldByName("SYS_NRO_DOC")->Visible());
  EXPECT_TRUE(cab->FieldByName("SYS_NRO_DOC")->Visible());
}

// A document whose grid lines another workstation added, changed or removed since this one read
// them is not deleted, and none of its lines goes; without a change the document is deleted.
TEST_F(FormFormTest, ADocumentWhoseGridLinesAnotherUserChangedIsNotDeleted) {
  const struct {
    const char* nombre;
    const char* otro;  // what the other workstation commits meanwhile
    const char* lineas;
  } casos[] = {
      {"a line added",
       "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, "
       "LECTURA_CONTADOR) values (90, 80000, 30000, 'REVDIA', '16:00', 1530)",
       "10000|1520.5\n20000|1524\n30000|1530"},
      {"a line changed",
       "update OV_TABLA_DATOS set LECTURA_CONTADOR = 1600 where SYS_NRO_DOC = 90 and SYS_NRO_GRID = 80000 and "
       "SYS_NRO_LINEA = 20000",
       "10000|1520.5\n20000|1600"},
      {"a line removed",
       "delete from OV_TABLA_DATOS where SYS_NRO_DOC = 90 and SYS_NRO_GRID = 80000 and SYS_NRO_LINEA = 10000",
       "20000|1524"},
      {"nothing", nullptr, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 90",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values "
          "(90, -1, -1, 'REVDIA')",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, "
          "LECTURA_CONTADOR) values (90, 80000, 10000, 'REVDIA', '08:00', 1520.5)",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, "
          "LECTURA_CONTADOR) values (90, 80000, 20000, 'REVDIA', '12:00', 1524)"});
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=90");
    ASSERT_TRUE(form);
    AbrirRejillas(form);
    TDataSet* cab = form->Arbol()->DataSet;
    ASSERT_EQ(cab->RecordCount(), 1);
    ASSERT_EQ(Nodo(form, "HORA_MEDIDA")->Padre->DataSet->RecordCount(), 2);
    if (c.otro) Exec({c.otro});
    const QString error = ErrorOf([&] { cab->Delete(); });
    const std::string cabecera =
        Valor("select count(*) from OV_TABLA_DATOS where SYS_NRO_DOC = 90 and SYS_NRO_GRID = -1");
    if (c.otro) {
      EXPECT_EQ(error, "Record changed or deleted since it was read");
      EXPECT_EQ(cabecera, "1");
      EXPECT_EQ(Valor("select SYS_NRO_LINEA, LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC = 90 and "
                      "SYS_NRO_GRID = 80000 order by 1"),
                c.lineas);
    } else {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(cabecera, "0");
    }
    delete form;
  }
}

// Another workstation changes the reading of a line this one is typing over: the box names the
// item with what was typed and what the line holds now, both as the line shows them, as the master
// lists do.
TEST_F(FormFormTest, TheChangedLineBoxNamesTheItemWithBothValues) {
  const struct {
    double tecleado;
    const char* otro;  // stored by the other workstation
    const char* valores;
  } casos[] = {
      {1700, "1600", "usted escribió '1700[.,]00'; ahora es '1600[.,]00'"},
      {1700.25, "1600.5", "usted escribió '1700[.,]25'; ahora es '1600[.,]50'"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.otro);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 90",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values "
          "(90, -1, -1, 'REVDIA')",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, "
          "LECTURA_CONTADOR) values (90, 80000, 10000, 'REVDIA', '08:00', 1520)"});
    auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=90");
    ASSERT_TRUE(form);
    AbrirRejillas(form);
    TDataSet* lineas = Nodo(form, "LECTURA_CONTADOR")->Padre->DataSet;
    ASSERT_EQ(lineas->RecordCount(), 1);
    lineas->Edit();
    lineas->FieldByName("LECTURA_CONTADOR")->SetAsFloat(c.tecleado);
    Exec({QString("update OV_TABLA_DATOS set LECTURA_CONTADOR = %1 where SYS_NRO_DOC = 90 and SYS_NRO_GRID = 80000")
              .arg(c.otro)});
    QString mensaje;
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      mensaje = dlg.LblMsg->Caption();
      dlg.BtnAceptar->click();
    });
    try {
      lineas->Post();
    } catch (...) {
      Application()->HandleException(form, std::current_exception());
    }
    ProcessPosted();
    EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro")) << mensaje.toStdString();
    EXPECT_TRUE(
        mensaje.contains(QRegularExpression(QString("\\n\\nLectura del contador \\(h\\): ") + c.valores + "\\n")))
        << mensaje.toStdString();
    EXPECT_EQ(Valor("select LECTURA_CONTADOR from OV_TABLA_DATOS where SYS_NRO_DOC = 90 and SYS_NRO_GRID = 80000"),
              c.otro);
    delete form;
  }
}

// The number and the template of a document are the program's: typed over in the list (after F5
// and Escape) they are refused with a message, and the document keeps them and its lines.
TEST_F(FormFormTest, TheNumberAndTemplateOfADocumentInTheListCannotBeTypedOver) {
  const struct {
    const char* campo;
    int tabs;  // from the list's first column
    const char* tecleado;
    const char* mensaje;
  } casos[] = {{"SYS_NRO_DOC", 0, "7", "El campo 'Nº documento' es de solo lectura."},
               {"SYS_COD_PLANTILLA", 1, "INCID", "El campo 'Plantilla' es de solo lectura."}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 90",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA) values "
          "(90, -1, -1, 'REVDIA')",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, HORA_MEDIDA, "
          "LECTURA_CONTADOR) values (90, 80000, 10000, 'REVDIA', '08:00', 1520.5)"});
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    TDataSet* cab = form->Arbol()->DataSet;
    ASSERT_TRUE(cab->Locate("SYS_NRO_DOC", 90, {}));
    ASSERT_TRUE(form->GetDetalleVisible());  // the list
    ov::testing::KeyTo(form, Qt::Key_F5);    // the record
    ProcessPosted();
    ov::testing::KeyTo(form, Qt::Key_Escape);  // the list again, on its first column
    ProcessPosted();
    ASSERT_TRUE(form->GetDetalleVisible());
    for (int i = 0; i < c.tabs; ++i) ov::testing::KeyTo(form, Qt::Key_Tab);
    ASSERT_EQ(form->GridLista->SelectedField(), cab->FieldByName(c.campo));
    QStringList mensajes;
    AceptarMensajes(mensajes);
    ov::testing::KeysTo(form, c.tecleado);
    ov::testing::KeyTo(form, Qt::Key_Down);
    ProcessPosted();
    ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr);
    for (const auto& r : ov::testing::TakeExceptionReports()) mensajes << r.message;
    mensajes.removeDuplicates();
    EXPECT_EQ(mensajes, QStringList{QString::fromUtf8(c.mensaje)});
    if (IsEditState(cab->State())) cab->Cancel();
    delete form.data();
    ProcessPosted();
    EXPECT_EQ(Valor("select SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA from OV_TABLA_DATOS where "
                    "SYS_NRO_DOC in (7, 90, 97, 907) order by 1, 2"),
              "90|-1|-1|REVDIA\n90|80000|10000|REVDIA");
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC in (7, 90, 97, 907)"});
  }
}

TEST_F(FormFormTest, AnItemWithoutWritePrivilegeIsReadOnlyAndOneWithoutReadPrivilegeHidden) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=1");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  Nodo(form, "TEMPERATURA")->Escritura = false;
  Nodo(form, "PRESION")->Escritura = false;
  Nodo(form, "PRESION")->Lectura = false;
  cab->Close();
  cab->Open();
  const struct {
    const char* campo;
    bool soloLectura, visible;
  } casos[] = {{"TEMPERATURA", true, true}, {"PRESION", false, false}, {"NIVEL_ACEITE", false, true}};
  for (const auto& c : casos) {
    EXPECT_EQ(cab->FieldByName(c.campo)->ReadOnly(), c.soloLectura) << c.campo;
    EXPECT_EQ(cab->FieldByName(c.campo)->Visible(), c.visible) << c.campo;
  }
}

TEST_F(FormFormTest, TheEditorShowsTheLinesOfItsTemplateAndTheValuesOfItsLine) {
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor && editor->Cab->Active());
  EXPECT_TRUE(editor->Caption().contains("Plantillas de formularios")) << editor->Caption().toStdString();
  ASSERT_TRUE(editor->Cab->Locate("CODIGO", "REVDIA", {}));
  // The list of templates shown first gives way to the chosen one.
  editor->SetDetalleVisible(false);
  for (int nivel : {0, 1}) {
    if (TTimer* timer = editor->Temporizador(nivel)) timer->FireNow();
    ProcessPosted();
  }
  QStringList lineas;
  for (editor->Lin->First(); !editor->Lin->Eof(); editor->Lin->Next())
    lineas << editor->Lin->FieldByName("NOMBRE")->AsString();
  EXPECT_EQ(lineas, QStringList({"Mediciones", "Temperatura (ºC)", "Presión (bar)", "Nivel de aceite correcto",
                                 "Estado", "Estado general", "Observaciones", "Lecturas", "Hora de la medida",
                                 "Lectura del contador (h)"}));
  ASSERT_TRUE(editor->Lin->Locate("COD_DIC_DATO", "ESTADO_GENERAL", {}));
  if (TTimer* timer = editor->Temporizador(1)) timer->FireNow();
  ProcessPosted();
  QStringList valores;
  for (editor->Det->First(); !editor->Det->Eof(); editor->Det->Next())
    valores << editor->Det->FieldByName("VALOR")->AsString();
  EXPECT_EQ(valores, QStringList({"Bueno", "Regular", "Malo"}));
}

// What is typed into a new template, line or allowed value before its first post is stored.
TEST_F(FormFormTest, TheEditorStoresWhatIsTypedIntoNewRows) {
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor && editor->Cab->Active());
  // The category tree opened with the list filters the templates 300 ms later; done now, so that it
  // is not left to fire after the new template is posted (a template outside the tree's category).
  FiltrarPorArbol(editor);
  editor->SetDetalleVisible(false);
  editor->Cab->Append();
  editor->Cab->FieldByName("CODIGO")->SetAsString("NUEVA");
  editor->Cab->FieldByName("NOMBRE")->SetAsString("Plantilla nueva");
  editor->Cab->FieldByName("GRUPO_ESTAD")->SetAsString("PREV");
  editor->Cab->Post();
  for (int nivel : {0, 1}) {
    if (TTimer* timer = editor->Temporizador(nivel)) timer->FireNow();
    ProcessPosted();
  }
  ASSERT_TRUE(editor->Lin->Active());
  editor->Lin->Append();
  editor->Lin->FieldByName("NOMBRE")->SetAsString("Página");
  editor->Lin->FieldByName("COLUMNA")->SetAsInteger(2);
  editor->Lin->FieldByName("ANCHURA")->SetAsInteger(150);
  editor->Lin->Post();
  if (TTimer* timer = editor->Temporizador(1)) timer->FireNow();
  ProcessPosted();
  ASSERT_TRUE(editor->Det->Active());
  editor->Det->Append();
  editor->Det->FieldByName("VALOR")->SetAsString("Sí");
  editor->Det->Post();
  editor->IBT()->CommitRetaining();
  // An empty column keeps its default.
  EXPECT_EQ(Valor("select NOMBRE, GRUPO_ESTAD, CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'NUEVA'"),
            "Plantilla nueva|PREV|N");
  EXPECT_EQ(Valor("select NOMBRE, COLUMNA, ANCHURA from OV_FORM_PLANTILLA_LIN where COD_FORM_PLANTILLA = 'NUEVA'"),
            "Página|2|150");
  EXPECT_EQ(Valor("select VALOR from OV_FORM_PLANTILLA_DET where COD_FORM_PLANTILLA = 'NUEVA'"), "Sí");
}

// The category tree's filter timer reopens the templates; a new template of the tree's category
// stays current, so the lines typed next go under it.
TEST_F(FormFormTest, TheCategoryFilterKeepsTheNewTemplateCurrent) {
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor && editor->Cab->Active());
  editor->SetDetalleVisible(false);
  editor->Cab->Append();
  editor->Cab->FieldByName("CODIGO")->SetAsString("FILTRADA");
  editor->Cab->FieldByName("NOMBRE")->SetAsString("Plantilla nueva");
  editor->Cab->FieldByName("GRUPO_ESTAD")->SetAsString("SEG");
  editor->Cab->Post();
  ASSERT_TRUE(FiltrarPorArbol(editor));
  ASSERT_TRUE(editor->Cab->Active());
  EXPECT_EQ(editor->Cab->FieldByName("CODIGO")->AsString(), "FILTRADA");
}

TEST_F(FormFormTest, ConfirmingATemplateAppliesItsColumnsAndMakesItsPrintProcedure) {
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor && editor->Cab->Active());
  ASSERT_TRUE(editor->Cab->Locate("CODIGO", "CHKSEG", {}));
  EXPECT_EQ(ErrorOf([&] { editor->Calcular1Click(editor->Calcular1); }),
            "Solo se puede abrir las plantillas confirmadas.");
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'OV_TABLA_DATOS' and "
                  "RDB$FIELD_NAME in ('EPI_CORRECTO', 'ZONA_SENALIZADA')"),
            "0");
  // A new item on a line left without a name.
  Exec(
      {"insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO, GRUPO_ESTAD) values ('NIVEL_RUIDO', 'Nivel de ruido', "
       "'TEXTO', 'SEG')",
       "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO) values ('CHKSEG', 30000, "
       "'NIVEL_RUIDO')"});
  const auto quitar = qScopeGuard([] {
    Exec({"delete from OV_FORM_PLANTILLA_LIN where COD_DIC_DATO = 'NIVEL_RUIDO'",
          "delete from OV_DIC_DATO where CODIGO = 'NIVEL_RUIDO'"});
  });
  Responder(true);
  editor->Confirmar1Click(editor->Confirmar1);
  EXPECT_EQ(preguntas_, QStringList({"¿Confirmar la plantilla CHKSEG?"}));
  EXPECT_EQ(Valor("select CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'CHKSEG'"), "S");
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'OV_TABLA_DATOS' and "
                  "RDB$FIELD_NAME in ('EPI_CORRECTO', 'ZONA_SENALIZADA')"),
            "2");
  EXPECT_EQ(Valor("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'OV_IMPRES_CHKSEG'"), "1");
  // The line's name, else the item's, wherever the documents' columns are shown.
  for (const char* tabla : {"OV_TABLA_DATOS", "VW_OV_TABLA_DATOS", "OV_IMPRES_CHKSEG"}) {
    SCOPED_TRACE(tabla);
    EXPECT_EQ(Valor(QStringLiteral("select ETIQUETA from Z_DIC_CAMPOS where NOMBRE_TABLA = '%1' and NOMBRE_CAMPO in "
                                   "('ZONA_SENALIZADA', 'NIVEL_RUIDO') order by NOMBRE_CAMPO desc")
                        .arg(QLatin1String(tabla))),
              "Zona señalizada\nNivel de ruido");
  }

  // A confirmed template opens its documents; unconfirming runs no DDL.
  editor->Calcular1Click(editor->Calcular1);
  ProcessPosted();
  auto* documentos = qobject_cast<TFormForm*>(ObjectOf(editor->Components(editor->ComponentCount() - 1)));
  ASSERT_TRUE(documentos);
  EXPECT_EQ(documentos->Code(), "COD_FORM_PLANTILLA=CHKSEG");
  delete documentos;
  Responder(true);
  editor->Confirmar1Click(editor->Confirmar1);
  EXPECT_EQ(preguntas_.last(), "¿Desconfirmar la plantilla CHKSEG?");
  EXPECT_EQ(Valor("select CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'CHKSEG'"), "N");
}

// A new template posted by leaving its name's edit holds what the server stored: the first F11
// confirms it.
TEST_F(FormFormTest, ANewTemplateIsConfirmedByTheFirstF11) {
  const auto borrar = qScopeGuard([] { Exec({"delete from OV_FORM_PLANTILLA_CAB where CODIGO = 'NUEVAF11'"}); });
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor && editor->Cab->Active());
  editor->Cab->Insert();
  editor->Cab->FieldByName("CODIGO")->SetAsString("NUEVAF11");
  editor->Cab->FieldByName("NOMBRE")->SetAsString("Plantilla nueva");
  editor->Cab->SetCampoCausante("NOMBRE");
  editor->Cab->Post();
  Responder(true);
  EXPECT_EQ(ErrorOf([&] { editor->Confirmar1Click(editor->Confirmar1); }), "(no error)");
  EXPECT_EQ(Valor("select CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'NUEVAF11'"), "S");
}

TEST_F(FormFormTest, ADDLErrorLeavesTheTemplateUnconfirmedAndCommitsNothing) {
  Exec({"insert into OV_TIPO_DATO (CODIGO, NOMBRE, CAMPO_DATO) values ('RARO', 'Raro', 'NO_HAY_TAL_DOMINIO')",
        "insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO) values ('DATO_BUENO', 'Bueno', 'TEXTO')",
        "insert into OV_DIC_DATO (CODIGO, NOMBRE, TIPO) values ('DATO_RARO', 'Raro', 'RARO')",
        "insert into OV_FORM_PLANTILLA_CAB (CODIGO, NOMBRE) values ('MALA', 'Plantilla mala')",
        "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE) "
        "values ('MALA', 10000, 'DATO_BUENO', 'Bueno')",
        "insert into OV_FORM_PLANTILLA_LIN (COD_FORM_PLANTILLA, NRO_LINEA, COD_DIC_DATO, NOMBRE) "
        "values ('MALA', 20000, 'DATO_RARO', 'Raro')"});
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  ASSERT_TRUE(editor->Cab->Locate("CODIGO", "MALA", {}));
  Responder(true);
  const QString error = ErrorOf([&] { editor->Confirmar1Click(editor->Confirmar1); });
  EXPECT_TRUE(error.contains("NO_HAY_TAL_DOMINIO")) << error.toStdString();
  EXPECT_EQ(editor->Cab->FieldByName("CONFIRMADO")->AsString(), "N");
  EXPECT_EQ(Valor("select CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'MALA'"), "N");
  EXPECT_EQ(Valor("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'OV_TABLA_DATOS' and "
                  "RDB$FIELD_NAME = 'DATO_BUENO'"),
            "0");
  EXPECT_EQ(Valor("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'OV_IMPRES_MALA'"), "0");
}

// A click into a line's cell replaces its text with what is typed next, whether the caret was in
// the header or already in the grid.
TEST_F(FormFormTest, AClickIntoACellReplacesItsTextWhereverTheFocusWas) {
  const bool desdeCabecera[] = {true, false};
  for (const bool cabecera : desdeCabecera) {
    SCOPED_TRACE(cabecera ? "from the header" : "from the grid");
    QPointer<TFormFormPlantilla> editor = Abrir<TFormFormPlantilla>(QString());
    ASSERT_TRUE(editor && editor->Cab->Active());
    ASSERT_TRUE(editor->Cab->Locate("CODIGO", "CHKSEG", {}));
    editor->SetDetalleVisible(false);
    for (int nivel : {0, 1}) {
      if (TTimer* timer = editor->Temporizador(nivel)) timer->FireNow();
      ProcessPosted();
    }
    ASSERT_TRUE(ov::testing::ShowAndActivate(editor));
    TDBGrid* lineas = editor->GridLinGeneral;
    const int nombre = lineas->Columns().ColumnOfField(editor->Lin->FieldByName("NOMBRE"))->Index();
    ASSERT_TRUE(editor->Lin->Locate("NOMBRE", "EPI correcto", {}));
    const int fila = lineas->Row();
    const int columna = lineas->GridColOf(nombre);
    if (cabecera) {
      // The grid's current cell is the one clicked.
      lineas->SetSelectedIndex(nombre);
      editor->KelDBEdit2->setFocus();
    } else {
      ASSERT_TRUE(editor->Lin->Locate("NOMBRE", "Zona señalizada", {}));
      lineas->setFocus();
    }
    ProcessPosted();
    ov::testing::ClickAt(lineas->viewport(), lineas->CellRect(columna, fila).center());
    ProcessPosted();
    ov::testing::KeysTo(editor, "EPI revisado");
    ov::testing::KeyTo(editor, Qt::Key_Return);
    EXPECT_EQ(editor->Lin->FieldByName("NOMBRE")->AsString(), "EPI revisado");
    Exec(
        {"update OV_FORM_PLANTILLA_LIN set NOMBRE = 'EPI correcto' where COD_FORM_PLANTILLA = 'CHKSEG' and "
         "COD_DIC_DATO = 'EPI_CORRECTO'"});
    editor->IBT()->Rollback();
    delete editor.data();
    ProcessPosted();
  }
}

// Each name stands beside its code, clear of the code's lookup button.
TEST_F(FormFormTest, TheNamesStandClearOfTheCodesAndTheirButtons) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=1");
  ASSERT_TRUE(form);
  const std::pair<TKelDBEdit*, TDBText*> pares[] = {
      {form->CtrlSYS_COD_ACTIVO, form->CtrlSYS_NOM_ACTIVO},
      {form->CtrlSYS_COD_RECURSO, form->CtrlSYS_NOM_RECURSO},
      {form->CtrlSYS_COD_CENTRO_ACTIVIDAD, form->CtrlSYS_NOM_CENTRO_ACTIVIDAD}};
  for (const auto& [codigo, nombre] : pares) {
    SCOPED_TRACE(codigo->Name().toStdString());
    EXPECT_GE(nombre->Left(), codigo->Left() + codigo->Width() + codigo->ButtonWidth());
    EXPECT_LT(std::abs(nombre->Top() - codigo->Top()), codigo->Height());
  }
}

// F6 on the first field of a new, empty document: the chosen row's value is written into the
// document made for it, as once the document exists.
TEST_F(FormFormTest, F6OnANewEmptyDocumentWritesTheChosenValue) {
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(cab && cab->Active() && cab->IsEmpty());
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->CtrlSYS_COD_ACTIVO->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F6);
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  TDataSet* filas = sel->GridSel->DataSet();
  ASSERT_TRUE(filas->Locate("CODIGO", "TORNO1", {}));
  sel->BtnAceptar->click();
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  EXPECT_TRUE(form->isEnabled());
  ASSERT_EQ(cab->RecordCount(), 1);
  EXPECT_EQ(cab->State(), dsBrowse);
  EXPECT_EQ(cab->FieldByName("SYS_COD_ACTIVO")->AsString(), "TORNO1");
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  EXPECT_EQ(Valor("select SYS_COD_ACTIVO from OV_TABLA_DATOS where SYS_NRO_GRID = -1 and SYS_NRO_DOC = " + nro),
            "TORNO1");
  delete form.data();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

// A new asset typed into the chooser's row past the last and posted by Shift+Tab (to the row above)
// is shown in its own row, the first asset once; Down back to it and Return write it into the document.
TEST_F(FormFormTest, ANewAssetPostedInTheChooserIsShownInItsRowAndTaken) {
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->CtrlSYS_COD_ACTIVO->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  TKelDBGrid* lista = sel->GridSel;
  TDataSet* filas = lista->DataSet();
  ov::testing::KeyTo(sel, Qt::Key_End, Qt::ControlModifier);
  ov::testing::KeyTo(sel, Qt::Key_Down);
  ov::testing::KeysTo(sel, "ZZ1");
  ov::testing::KeyTo(sel, Qt::Key_Backtab, Qt::ShiftModifier);
  ProcessPosted();
  EXPECT_EQ(Valor("select count(*) from OV_ACTIVO where CODIGO = 'ZZ1'"), "1");
  EXPECT_EQ(filas->State(), dsBrowse);
  int columna = lista->FixedCols();
  while (columna < lista->ColCount() && lista->model()->index(0, columna).data().toString() != "Código") ++columna;
  QStringList mostrados;
  for (int fila = lista->FixedRows(); fila < lista->RowCount(); ++fila)
    mostrados << lista->model()->index(fila, columna).data().toString();
  EXPECT_EQ(mostrados, QStringList({"CALD01", "CARR01", "COMP01", "GEN01", "PUENTE1", "TORNO1", "ZZ1"}));
  ov::testing::KeyTo(sel, Qt::Key_Down);
  ProcessPosted();
  EXPECT_EQ(filas->FieldByName("CODIGO")->AsString(), "ZZ1");
  sel->BtnAceptar->click();
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  EXPECT_EQ(cab->FieldByName("SYS_COD_ACTIVO")->AsString(), "ZZ1");
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  delete form.data();
  ProcessPosted();
  if (!nro.isEmpty()) Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
  Exec({"delete from OV_ACTIVO where CODIGO = 'ZZ1'"});
}

// A chooser has the keyboard from its first moment, from the lines (Repuestos) as from the
// header (Activos): each Down moves one row and Enter writes the row shown.
TEST_F(FormFormTest, AChoosersFirstDownMovesAndEnterTakesTheRowShown) {
  const struct {
    const char* campo;
    bool enLineas;
  } casos[] = {{"REPUESTO", true}, {"SYS_COD_ACTIVO", false}};
  Exec(
      {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO) "
       "values (95, -1, -1, 'INCID', 'TORNO1')",
       "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, REPUESTO) values "
       "(95, 60000, 10000, 'INCID', 'CORREA-A42')"});
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=95");
    ASSERT_TRUE(form);
    AbrirRejillas(form);
    TFormArbol* nodo = c.enLineas ? Nodo(form, c.campo)->Padre : form->Arbol();
    TDataSet* destino = nodo->DataSet;
    TField* campo = destino->FieldByName(c.campo);
    const QString antes = campo->AsString();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    if (c.enLineas) {
      auto* rejilla = qobject_cast<TKelDBGrid*>(nodo->Rejilla.data());
      ASSERT_TRUE(rejilla);
      rejilla->setFocus();
      rejilla->SetSelectedIndex(rejilla->Columns().ColumnOfField(campo)->Index());
    } else {
      form->CtrlSYS_COD_ACTIVO->setFocus();
    }
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    TDataSet* filas = sel->GridSel->DataSet();
    ASSERT_GE(filas->RecordCount(), 3);
    filas->First();
    for (int fila = 2; fila <= 3; ++fila) {
      ov::testing::KeyTo(sel, Qt::Key_Down);
      EXPECT_EQ(filas->RecNo(), fila);
      EXPECT_EQ(filas->State(), dsBrowse);
    }
    const QString mostrada = sel->GridSel->GetCampoOjear()->AsString();
    ov::testing::KeyTo(sel, Qt::Key_Return);
    ProcessPosted();
    EXPECT_FALSE(sel && sel->isVisible());
    EXPECT_EQ(campo->AsString(), mostrada);
    EXPECT_NE(mostrada, antes);
    if (IsEditState(destino->State())) destino->Cancel();
    delete form.data();
    ProcessPosted();
  }
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 95"});
}

// Letters typed in a chooser find the first row whose code begins with them: the row shown is
// never typed over, and Enter takes the row found.
TEST_F(FormFormTest, LettersTypedInAChooserFindARowAndChangeNone) {
  Exec(
      {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO, "
       "SYS_COD_CENTRO_ACTIVIDAD, SYS_COD_RECURSO) values (95, -1, -1, 'INCID', 'TORNO1', 'NAVE2', 'EQMANT')"});
  const struct {
    const char* campo;
    TKelDBEdit* TFormForm::*control;
    const char* tabla;
    const char* antes;
    const char* letras;
    const char* hallada;
  } casos[] = {{"SYS_COD_CENTRO_ACTIVIDAD", &TFormForm::CtrlSYS_COD_CENTRO_ACTIVIDAD, "OV_CENTRO_ACTIVIDAD", "NAVE2",
                "ta", "TALLER"},
               {"SYS_COD_RECURSO", &TFormForm::CtrlSYS_COD_RECURSO, "OV_RECURSO", "EQMANT", "g", "GRUA1"},
               {"SYS_COD_ACTIVO", &TFormForm::CtrlSYS_COD_ACTIVO, "OV_ACTIVO", "TORNO1", "carr", "CARR01"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.campo);
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=95");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    (form->*c.control)->setFocus();
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    TDataSet* filas = sel->GridSel->DataSet();
    ASSERT_EQ(sel->GridSel->GetCampoOjear()->AsString(), c.antes);
    ov::testing::KeysTo(sel, c.letras);
    EXPECT_EQ(filas->State(), dsBrowse);
    EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), c.hallada);
    // A letter no code goes on with leaves the row found.
    ov::testing::KeysTo(sel, "7");
    EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), c.hallada);
    // Nor does a paste, a cut or a deletion change it: the row is changed only after F2.
    Clipboard().SetAsText("PEGADO");
    for (const Qt::Key key : {Qt::Key_V, Qt::Key_X}) ov::testing::KeyTo(sel, key, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) ov::testing::KeyTo(sel, key);
    EXPECT_EQ(filas->State(), dsBrowse);
    EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), c.hallada);
    ov::testing::KeyTo(sel, Qt::Key_Return);
    ProcessPosted();
    EXPECT_FALSE(sel && sel->isVisible());
    EXPECT_EQ(Valor(QString("select count(*) from %1 where CODIGO in ('%2', '%3')").arg(c.tabla, c.antes, c.hallada)),
              "2");
    EXPECT_EQ(Valor(QString("select %1 from OV_TABLA_DATOS where SYS_NRO_DOC = 95 and SYS_NRO_GRID = -1").arg(c.campo)),
              c.hallada);
    delete form.data();
    ProcessPosted();
  }
}

// A code changed in a chooser (F2 on its cell) that other rows use is changed only on Sí, the
// question saying how many rows change with it; on No nothing is stored.
TEST_F(FormFormTest, ACodeOtherRowsUseIsChangedInAChooserOnlyOnSiToACountedQuestion) {
  Exec(
      {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO, "
       "SYS_COD_CENTRO_ACTIVIDAD) values (95, -1, -1, 'INCID', 'TORNO1', 'NAVE2')"});
  const std::string usos = Valor(
      "select (select count(*) from OV_ACTIVO where COD_CENTRO_ACTIVIDAD = 'NAVE2') + (select count(*) from "
      "OV_RECURSO where COD_CENTRO_ACTIVIDAD = 'NAVE2') + (select count(*) from OV_TABLA_DATOS where "
      "SYS_COD_CENTRO_ACTIVIDAD = 'NAVE2') from RDB$DATABASE");
  for (const bool si : {false, true}) {
    SCOPED_TRACE(si ? "Sí" : "No");
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=95");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    form->CtrlSYS_COD_CENTRO_ACTIVIDAD->setFocus();
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    ASSERT_EQ(sel->GridSel->GetCampoOjear()->AsString(), "NAVE2");
    ov::testing::KeyTo(sel, Qt::Key_F2);
    ov::testing::KeyTo(sel, Qt::Key_Backspace);
    ov::testing::KeysTo(sel, "9");
    Responder(si);
    ov::testing::KeyTo(sel, Qt::Key_Return);
    ProcessPosted();
    ASSERT_EQ(preguntas_.size(), 1);
    EXPECT_EQ(preguntas_.takeFirst(),
              QString("El código 'NAVE2' pasará a ser 'NAVE9' también en las %1 filas de otras tablas que lo usan.\r"
                      "¿Cambiar el código?")
                  .arg(QString::fromStdString(usos)));
    if (!si) {
      ASSERT_TRUE(sel && sel->isVisible());
      EXPECT_EQ(Valor("select count(*) from OV_CENTRO_ACTIVIDAD where CODIGO = 'NAVE2'"), "1");
      ov::testing::KeyTo(sel, Qt::Key_Escape);
      ov::testing::KeyTo(sel, Qt::Key_Escape);
      ProcessPosted();
    }
    EXPECT_FALSE(sel && sel->isVisible());
    const char* ahora = si ? "NAVE9" : "NAVE2";
    EXPECT_EQ(Valor("select count(*) from OV_CENTRO_ACTIVIDAD where CODIGO = 'NAVE2'"), si ? "0" : "1");
    EXPECT_EQ(Valor("select SYS_COD_CENTRO_ACTIVIDAD from OV_TABLA_DATOS where SYS_NRO_DOC = 95 and "
                    "SYS_NRO_GRID = -1"),
              ahora);
    delete form.data();
    ProcessPosted();
  }
  Exec({"update OV_CENTRO_ACTIVIDAD set CODIGO = 'NAVE2' where CODIGO = 'NAVE9'"});
}

// A code that rows of another table use through a key Z_FKS_VIRTUALES declares (the engine would not
// carry them) is refused in Spanish, the edit kept, and nothing is renamed.
TEST_F(FormFormTest, ACodeRowsUseThroughAVirtualKeyIsNotChangedInAChooser) {
  Exec({"create table USO_CENTRO (ID integer not null primary key, CENTRO varchar(20))"});
  Exec({"insert into USO_CENTRO (ID, CENTRO) values (1, 'NAVE2')",
        "insert into USO_CENTRO (ID, CENTRO) values (2, 'NAVE2')",
        "insert into Z_FKS_VIRTUALES (ID, POSICION, NOMBRE_TABLA_DET, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, "
        "NOMBRE_CAMPO_CAB) values (900, 1, 'USO_CENTRO', 'CENTRO', 'OV_CENTRO_ACTIVIDAD', 'CODIGO')",
        "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO, "
        "SYS_COD_CENTRO_ACTIVIDAD) values (95, -1, -1, 'INCID', 'TORNO1', 'NAVE2')"});
  dm_->GetConexionActual()->IBDBProd()->Cache().Vaciar();
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=95");
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->CtrlSYS_COD_CENTRO_ACTIVIDAD->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  ASSERT_EQ(sel->GridSel->GetCampoOjear()->AsString(), "NAVE2");
  ov::testing::KeyTo(sel, Qt::Key_F2);
  ov::testing::KeyTo(sel, Qt::Key_Backspace);
  ov::testing::KeysTo(sel, "9");
  Responder(true);
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  ASSERT_EQ(preguntas_.size(), 1);
  EXPECT_EQ(preguntas_.takeFirst(),
            "El código 'NAVE2' no puede pasar a ser 'NAVE9': lo usan 2 filas de otras tablas que no cambiarían "
            "con él.");
  ASSERT_TRUE(sel && sel->isVisible());
  EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), "NAVE9");
  EXPECT_EQ(Valor("select count(*) from OV_CENTRO_ACTIVIDAD where CODIGO = 'NAVE2'"), "1");
  EXPECT_EQ(Valor("select count(*) from USO_CENTRO where CENTRO = 'NAVE2'"), "2");
  ov::testing::KeyTo(sel, Qt::Key_Escape);
  ov::testing::KeyTo(sel, Qt::Key_Escape);
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  EXPECT_EQ(Valor("select SYS_COD_CENTRO_ACTIVIDAD from OV_TABLA_DATOS where SYS_NRO_DOC = 95 and "
                  "SYS_NRO_GRID = -1"),
            "NAVE2");
  delete form.data();
  ProcessPosted();
  Exec({"update OV_CENTRO_ACTIVIDAD set CODIGO = 'NAVE2' where CODIGO = 'NAVE9'", "delete from USO_CENTRO",
        "delete from Z_FKS_VIRTUALES where ID = 900"});
  dm_->GetConexionActual()->IBDBProd()->Cache().Vaciar();
}

// A chooser moved to another row takes it only by Return: Escape and closing its window (Alt+F4, the
// close button) leave the document's value as it was.
TEST_F(FormFormTest, AChooserClosedByItsWindowTakesNothing) {
  Exec(
      {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO, "
       "SYS_COD_CENTRO_ACTIVIDAD) values (96, -1, -1, 'INCID', 'TORNO1', 'NAVE2')"});
  const struct {
    const char* como;
    std::function<void(TFormSelTab*)> cerrar;
    bool toma;
  } casos[] = {
      {"Escape", [](TFormSelTab* sel) { ov::testing::KeyTo(sel, Qt::Key_Escape); }, false},
      {"its window closed", [](TFormSelTab* sel) { sel->close(); }, false},
      {"Return", [](TFormSelTab* sel) { ov::testing::KeyTo(sel, Qt::Key_Return); }, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.como);
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=96");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    form->CtrlSYS_COD_CENTRO_ACTIVIDAD->setFocus();
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    ASSERT_EQ(sel->GridSel->GetCampoOjear()->AsString(), "NAVE2");
    ov::testing::KeyTo(sel, Qt::Key_Down);
    const QString otro = sel->GridSel->GetCampoOjear()->AsString();
    ASSERT_NE(otro, "NAVE2");
    caso.cerrar(sel);
    ProcessPosted();
    EXPECT_FALSE(sel && sel->isVisible());
    form->PostDatasets();
    EXPECT_EQ(Valor("select SYS_COD_CENTRO_ACTIVIDAD from OV_TABLA_DATOS where SYS_NRO_DOC = 96 and "
                    "SYS_NRO_GRID = -1"),
              caso.toma ? otro.toStdString() : "NAVE2");
    delete form.data();
    ProcessPosted();
    Exec({"update OV_TABLA_DATOS set SYS_COD_CENTRO_ACTIVIDAD = 'NAVE2' where SYS_NRO_DOC = 96"});
  }
}

// A multi-select chooser with no row marked takes the row shown on Enter, as every other chooser.
TEST_F(FormFormTest, EnterInAMultiSelectChooserWithNothingMarkedTakesTheRowShown) {
  Exec(
      {"insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO) "
       "values (98, -1, -1, 'INCID', 'TORNO1')"});
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=98");
  ASSERT_TRUE(form);
  TDataSet* cab = form->Arbol()->DataSet;
  TField* tipo = cab->FieldByName("TIPO_INCIDENCIA");
  QWidget* control = Nodo(form, "TIPO_INCIDENCIA")->Control;
  ASSERT_TRUE(control);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(control->parentWidget()));
  control->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  // Enter at once: no row is marked but the one shown, which the types' tree draws chosen.
  ASSERT_LE(sel->GridSel->SelectedRows().Count(), 1);
  const QString mostrada = sel->GridSel->GetCampoOjear()->AsString();
  ASSERT_FALSE(mostrada.isEmpty());
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  EXPECT_EQ(tipo->AsString().section(u'\\', -1), mostrada);
  EXPECT_EQ(cab->State(), dsBrowse);
  EXPECT_EQ(Valor("select TIPO_INCIDENCIA from OV_TABLA_DATOS where SYS_NRO_DOC = 98 and SYS_NRO_GRID = -1"),
            tipo->AsString().toStdString());
  delete form.data();
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 98"});
}

// A type of incident lives in a tree of types (its values' parents): the one picked in its
// chooser, in the tree by keys or in the list by a double click, is stored with its parents, as the
// documents already there hold it.
TEST_F(FormFormTest, ATypePickedFromItsTreeIsStoredWithItsParents) {
  const struct {
    const char* caso;
    bool raton;
  } casos[] = {{"keys in the tree", false}, {"double click in the list", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    QPointer<TFormForm> form = NuevoIncidEnTipo();
    ASSERT_TRUE(form);
    ov::testing::KeyTo(form, Qt::Key_F6);
    ProcessPosted();
    QPointer<TFormSelTab> sel = ElegidorDe(form);
    ASSERT_TRUE(sel);
    if (c.raton) {
      TKelDBGrid* lista = sel->GridSel;
      ASSERT_TRUE(lista->isVisible());
      TDataSet* filas = lista->DataSet();
      int fila = 0;
      for (filas->First(); !filas->Eof() && filas->FieldByName("VALOR")->AsString() != "Motor"; filas->Next()) ++fila;
      filas->First();
      const QPoint punto = lista->CellRect(lista->Col(), lista->Row() + fila).center();
      QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, punto);
      QTest::mouseDClick(lista->viewport(), Qt::LeftButton, {}, punto);
    } else {
      // Mecánica, Eléctrica and Otra; Eléctrica opened shows Motor first.
      for (Qt::Key tecla : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return}) ov::testing::KeyTo(sel, tecla);
    }
    ProcessPosted();
    EXPECT_FALSE(sel && sel->isVisible());
    TDataSet* cab = form->Arbol()->DataSet;
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    ASSERT_FALSE(nro.isEmpty());
    EXPECT_EQ(Valor("select TIPO_INCIDENCIA from OV_TABLA_DATOS where SYS_NRO_GRID = -1 and SYS_NRO_DOC = " + nro),
              "Eléctrica\\Motor");
    delete form.data();
    ProcessPosted();
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
  }
}

// A type typed by hand is a path of the tree, or the name of one type, in either case: it is
// stored as the chooser writes it, with its parents; a path the tree does not have is refused.
TEST_F(FormFormTest, ATypeTypedIsStoredWithItsParents) {
  const struct {
    const char* tecleado;
    const char* guardado;  // null: refused
  } casos[] = {{"Eléctrica\\Motor", "Eléctrica\\Motor"},
               {"mecánica\\rodamientos", "Mecánica\\Rodamientos"},
               {"motor", "Eléctrica\\Motor"},
               {"Mecánica\\Motor", nullptr}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tecleado);
    QPointer<TFormForm> form = NuevoIncidEnTipo();
    ASSERT_TRUE(form);
    QStringList mensajes;
    AceptarMensajes(mensajes);
    ov::testing::KeysTo(form, QString::fromUtf8(c.tecleado));
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr);
    TDataSet* cab = form->Arbol()->DataSet;
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    ASSERT_FALSE(nro.isEmpty());
    const std::string guardado = Valor(
        "select coalesce(TIPO_INCIDENCIA, '') from OV_TABLA_DATOS where SYS_NRO_GRID = -1 and SYS_NRO_DOC = " + nro);
    if (c.guardado) {
      EXPECT_EQ(guardado, c.guardado);
      EXPECT_EQ(mensajes, QStringList{});
    } else {
      EXPECT_EQ(guardado, "");
      EXPECT_EQ(mensajes, QStringList{"No existe ningún código 'Mecánica\\Motor' para Tipo de incidencia."});
    }
    form->setEnabled(true);
    if (IsEditState(cab->State())) cab->Cancel();
    delete form.data();
    ProcessPosted();
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
  }
}

// The chooser opened on a stored type stands on its row in the tree, marked.
TEST_F(FormFormTest, AStoredTypeIsFoundInItsTreeWhenTheChooserOpens) {
  QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;NRO_DOC=3");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->Arbol()->DataSet->FieldByName("TIPO_INCIDENCIA")->AsString(), "Mecánica\\Rodamientos");
  QWidget* control = Nodo(form, "TIPO_INCIDENCIA")->Control;
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(control->parentWidget()));
  control->setFocus();
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), "Rodamientos");
  EXPECT_EQ(sel->GridSel->SelectedRows().Count(), 1);
  sel->BtnCancelar->click();
  ProcessPosted();
  delete form.data();
  ProcessPosted();
}

// The number and the template of a document are not typed: Tab from the number goes to the first
// field that takes text.
// The lines open a moment after the new document is made and lay the form out again: the focus
// stays where the user's keys took it meanwhile.
TEST_F(FormFormTest, TheLinesOpeningLaterLeaveTheFocusWhereTheKeysTookIt) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->CtrlSYS_COD_ACTIVO->setFocus();
  ov::testing::KeysTo(form, "TORNO1");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ov::testing::KeyTo(form, Qt::Key_Tab);
  QWidget* donde = QApplication::focusWidget();
  ASSERT_TRUE(donde);
  EXPECT_NE(donde->objectName(), "CtrlSYS_COD_ACTIVO");
  QTest::qWait(600);
  EXPECT_EQ(QApplication::focusWidget(), donde) << qPrintable(QApplication::focusWidget()->objectName());
  TDataSet* cab = form->Arbol()->DataSet;
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  delete form;
  ProcessPosted();
  if (!nro.isEmpty()) Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

TEST_F(FormFormTest, TabFromTheNumberOfANewDocumentGoesToTheAsset) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  form->CtrlSYS_NRO_DOC->setFocus();
  ov::testing::KeyTo(form, Qt::Key_Tab);
  const QWidget* foco = QApplication::focusWidget();
  EXPECT_EQ(foco, form->CtrlSYS_COD_ACTIVO) << (foco ? foco->objectName().toStdString() : "none");
}

// A measurement out of its item's range is kept and shown, the box says so and the keys go back to
// it; F11 refuses the document while it is out of range. A value in range is stored with no box.
TEST_F(FormFormTest, AValueOutOfItsRangeIsShownKeptAndRefusesTheConfirmation) {
  const struct {
    const char* campo;
    const char* tecleado;
    const char* mensaje;  // null: in range
  } casos[] = {
      {"TEMPERATURA", "150", "El valor 150 está fuera del rango -10 - 120."},
      {"PRESION", "20", "El valor 20 está fuera del rango 0 - 16."},
      {"PRESION", "-3", "El valor -3 está fuera del rango 0 - 16."},
      {"TEMPERATURA", "85", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " " + c.tecleado);
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 94",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, SYS_COD_ACTIVO) "
          "values (94, -1, -1, 'REVDIA', 'TORNO1')"});
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=94");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    QStringList mensajes;
    AceptarMensajes(mensajes);
    auto* control = qobject_cast<TKelDBEdit*>(Nodo(form, c.campo)->Control.data());
    ASSERT_TRUE(control);
    form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(control->parentWidget()));
    control->setFocus();
    ov::testing::KeysTo(form, c.tecleado);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    const QString dato = "select cast(" + QString::fromLatin1(c.campo) +
                         " as integer) from OV_TABLA_DATOS where SYS_NRO_DOC = 94 and SYS_NRO_GRID = -1";
    EXPECT_EQ(Valor(dato), c.tecleado);
    if (c.mensaje) {
      EXPECT_EQ(mensajes, QStringList{QString::fromUtf8(c.mensaje)});
      EXPECT_EQ(QApplication::focusWidget(), control);
      EXPECT_EQ(control->text().toDouble(), QString::fromLatin1(c.tecleado).toDouble());
    } else {
      EXPECT_EQ(mensajes, QStringList{});
    }
    // F11: refused with the same message, or asked and confirmed.
    mensajes.clear();
    form->PCCab->SetActivePage(form->PCCab->Pages(0));
    form->CtrlSYS_COD_ACTIVO->setFocus();
    if (!c.mensaje) Responder(true);
    ov::testing::KeyTo(form, Qt::Key_F11);
    ProcessPosted();
    ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr);
    const std::string confirmado =
        Valor("select SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_DOC = 94 and SYS_NRO_GRID = -1");
    if (c.mensaje) {
      EXPECT_EQ(mensajes, QStringList{QString::fromUtf8(c.mensaje)});
      EXPECT_EQ(QApplication::focusWidget(), control);
      EXPECT_EQ(confirmado, "N");
    } else {
      EXPECT_EQ(preguntas_, QStringList{"¿Confirmar el documento?"});
      EXPECT_EQ(confirmado, "S");
    }
    preguntas_.clear();
    delete form.data();
    ProcessPosted();
  }
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 94"});
}

// A yes/no item of a document takes s and n as S and N; a blank is no value; anything else is
// refused with a message before it is sent, and nothing is stored.
TEST_F(FormFormTest, AYesNoItemTakesSOrNInEitherCaseAndRefusesTheRest) {
  const struct {
    const char* tecleado;
    const char* guardado;
    bool rechazado;
  } casos[] = {{"s", "S", false},     {"n", "N", false},      {"S", "S", false},
               {"-", "(nulo)", true}, {" ", "(nulo)", false}, {"x", "(nulo)", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("'") + c.tecleado + "'");
    Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 95",
          "insert into OV_TABLA_DATOS (SYS_NRO_DOC, SYS_NRO_GRID, SYS_NRO_LINEA, SYS_COD_PLANTILLA, NIVEL_ACEITE) "
          "values (95, -1, -1, 'REVDIA', null)"});
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=95");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    QStringList mensajes;
    AceptarMensajes(mensajes);
    auto* control = qobject_cast<TKelDBEdit*>(Nodo(form, "NIVEL_ACEITE")->Control.data());
    ASSERT_TRUE(control);
    form->PCCab->SetActivePage(qobject_cast<TTabSheet*>(control->parentWidget()));
    control->setFocus();
    ov::testing::KeysTo(form, c.tecleado);
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr);
    const std::string guardado = Valor(
        "select coalesce(trim(NIVEL_ACEITE), '(nulo)') from OV_TABLA_DATOS where SYS_NRO_DOC = 95 and SYS_NRO_GRID = "
        "-1");
    EXPECT_EQ(guardado, c.guardado);
    if (c.rechazado) {
      EXPECT_EQ(mensajes, QStringList{"Nivel de aceite correcto solo admite S (sí) o N (no)."});
      EXPECT_EQ(QApplication::focusWidget(), control);
    } else {
      EXPECT_EQ(mensajes, QStringList{});
    }
    TDataSet* cab = form->Arbol()->DataSet;
    if (IsEditState(cab->State())) cab->Cancel();
    delete form.data();
    ProcessPosted();
  }
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = 95"});
}

// The types' chooser opens with the keys in its tree: the tree's current node is drawn chosen from the
// first moment, and after each arrow the node drawn chosen, the list's current row and what Return
// stores are one.
TEST_F(FormFormTest, TheTypesTreeShowsChosenTheNodeItsKeysStandOn) {
  QPointer<TFormForm> form = NuevoIncidEnTipo();
  ASSERT_TRUE(form);
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel = ElegidorDe(form);
  ASSERT_TRUE(sel);
  TKelDBTreeView* arbol = sel->SelKelDBTV;
  ASSERT_EQ(QApplication::focusWidget(), arbol);
  const auto elegido = [&] {
    const QList<QTreeWidgetItem*> marcados = arbol->selectedItems();
    return marcados.size() == 1 && marcados.front() == arbol->Selected() ? marcados.front()->text(0) : QString();
  };
  EXPECT_EQ(elegido(), "10000 - Mecánica");
  EXPECT_EQ(sel->GridSel->DataSet()->FieldByName("VALOR")->AsString(), "Mecánica");
  for (const char* nodo : {"40000 - Eléctrica", "70000 - Otra"}) {
    ov::testing::KeyTo(sel, Qt::Key_Down);
    EXPECT_EQ(elegido(), QString::fromUtf8(nodo));
  }
  EXPECT_EQ(sel->GridSel->DataSet()->FieldByName("VALOR")->AsString(), "Otra");
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  TDataSet* cab = form->Arbol()->DataSet;
  const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
  ASSERT_FALSE(nro.isEmpty());
  EXPECT_EQ(Valor("select TIPO_INCIDENCIA from OV_TABLA_DATOS where SYS_NRO_GRID = -1 and SYS_NRO_DOC = " + nro),
            "Otra");
  delete form.data();
  ProcessPosted();
  Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro});
}

TEST_F(FormFormTest, Screenshot) {
  auto* form = Abrir<TFormForm>("COD_FORM_PLANTILLA=REVDIA;NRO_DOC=1");
  ASSERT_TRUE(form);
  form->Show();
  AbrirRejillas(form);
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "formform-revdia-general")));
  form->PCCab->SetActivePageIndex(1);
  ProcessPosted();
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "formform-revdia")));
  form->PCCab->SetActivePageIndex(2);
  ProcessPosted();
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "formform-revdia-estado")));
  auto* editor = Abrir<TFormFormPlantilla>(QString());
  editor->Show();
  ProcessPosted();
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(editor, "formformplantilla-lista")));
  ASSERT_TRUE(editor->Cab->Locate("CODIGO", "REVDIA", {}));
  editor->SetDetalleVisible(false);
  for (int nivel : {0, 1}) {
    if (TTimer* timer = editor->Temporizador(nivel)) timer->FireNow();
    ProcessPosted();
  }
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(editor, "formformplantilla")));
  auto* sel = Abrir<TFormSelPlantilla>(QString());
  sel->Show();
  sel->ModoLeer();
  ProcessPosted();
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(sel, "formselplantilla")));
}

}  // namespace
}  // namespace ov::test
