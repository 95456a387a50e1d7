// The SQL console on the demo database: a query opens its rows in a grid form, a statement that
// returns nothing runs after the confirmation and is committed, a bad statement or name gives
// its error with nothing committed and the text kept, and its picture with a result for review.
#include "apptest.h"
#include "errorof.h"
#include "guitestsupport.h"

#include "app/unitformconsulta.h"
#include "app/unitformconsultasql.h"
#include "datasets/kelibquery.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/keldblookup.h"
#include "framework/errorbd.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"

#include <QPointer>

#include <algorithm>

#include <malloc.h>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

class FormConsultaSQLTest : public DemoFormsSuite {
 protected:
  static void SetUpTestSuite() {
    DemoFormsSuite::SetUpTestSuite();
    Exec({"create table CONSOLA (ID integer not null primary key, NOMBRE varchar(40))",
          "create procedure CONSOLA_VACIAR as begin delete from CONSOLA where ID > 100; end",
          "create procedure CONSOLA_BORRAR (P_ID integer) as begin if (P_ID is null) then exit; end",
          "create procedure CONSOLA_DESDE (P_ID integer) returns (ID integer, NOMBRE varchar(40)) as begin "
          "for select ID, NOMBRE from CONSOLA where ID >= :P_ID into :ID, :NOMBRE do suspend; end",
          "create table CONSOLA_CLAVE (ID integer not null primary key, OTRA integer not null)",
          "create procedure CONSOLA_CAMBIAR_CLAVE (P_CLAVE varchar(10)) as begin "
          "execute statement 'drop table CONSOLA_CLAVE'; execute statement 'create table CONSOLA_CLAVE "
          "(ID integer not null, OTRA integer not null, primary key (' || P_CLAVE || '))'; end",
          "create procedure CONSOLA_CAMBIAR_CLAVE_SEL (P_CLAVE varchar(10)) returns (ID integer, NOMBRE "
          "varchar(40)) as begin execute procedure CONSOLA_CAMBIAR_CLAVE :P_CLAVE; ID = 1; NOMBRE = P_CLAVE; "
          "suspend; end",
          "create procedure CONSOLA_ALTERNAR_CLAVE returns (ID integer, NOMBRE varchar(40)) as begin "
          "select trim(s.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS r join RDB$INDEX_SEGMENTS s on "
          "s.RDB$INDEX_NAME = r.RDB$INDEX_NAME where r.RDB$RELATION_NAME = 'CONSOLA_CLAVE' and "
          "r.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' into :NOMBRE; "
          "execute procedure CONSOLA_CAMBIAR_CLAVE iif(NOMBRE = 'ID', 'OTRA', 'ID'); ID = 1; suspend; end"});
    RegistrarFormConsulta();
    RegisterFormClass<TFormCabLinDet>();
    RegisterFormClass<TFormConsultaSQL>();
  }
  void SetUp() override {
    Exec({"delete from CONSOLA", "insert into CONSOLA values (1, 'Uno')", "insert into CONSOLA values (2, 'Dos')",
          "insert into CONSOLA values (3, 'Tres')", "insert into CONSOLA values (101, 'Ciento uno')"});
    consola_ =
        qobject_cast<TFormConsultaSQL*>(CrearFormHijo(principal_, &TFormConsultaSQL::staticMetaObject, 0, QString()));
    ASSERT_TRUE(consola_);
  }
  void TearDown() override {
    delete consola_.data();
    ProcessPosted();
  }

  // Answers the next question and records its text.
  void Responder(bool si) {
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([this, si](TDlgMsg& dlg) {
      preguntas_ << dlg.LblMsg->Caption();
      (si ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
    });
  }
  void Aceptar(const QString& texto) {
    consola_->MemoSql->SetText(texto);
    consola_->BtnAceptarClick(consola_->BtnAceptar);
    ProcessPosted();
  }
  // The form the console opened for its last result.
  TFormCabLinDet* Resultado() const {
    TFormCabLinDet* ultimo = nullptr;
    for (int i = 0; i < consola_->ComponentCount(); ++i)
      if (auto* form = qobject_cast<TFormCabLinDet*>(ObjectOf(consola_->Components(i)))) ultimo = form;
    return ultimo;
  }
  // The last form the console opened, of any class.
  TKelFormBase* Abierto() const {
    TKelFormBase* ultimo = nullptr;
    for (int i = 0; i < consola_->ComponentCount(); ++i)
      if (auto* form = qobject_cast<TKelFormBase*>(ObjectOf(consola_->Components(i)))) ultimo = form;
    return ultimo;
  }
  // Rows of the result's dataset as "ID NOMBRE".
  static QStringList Filas(TFormCabLinDet* form) {
    QStringList filas;
    TDataSet* ds = form->ListaDatasets().at(0);
    for (ds->First(); !ds->Eof(); ds->Next())
      filas << ds->FieldByName("ID")->AsString() + " " + ds->FieldByName("NOMBRE")->AsString();
    return filas;
  }
  // The table as committed, read by a form of its own.
  QStringList Tabla() {
    Aceptar("select ID, NOMBRE from CONSOLA order by ID");
    TFormCabLinDet* form = Resultado();
    const QStringList filas = form ? Filas(form) : QStringList();
    delete form;
    return filas;
  }

  QPointer<TFormConsultaSQL> consola_;
  QStringList preguntas_;
};

TEST_F(FormConsultaSQLTest, ASelectOverSeveralLinesShowsItsRowsInAGrid) {
  EXPECT_TRUE(consola_->Caption().endsWith("Consultas SQL")) << consola_->Caption().toStdString();
  Aceptar("SELECT\r\n  ID, \"NOMBRE\"\tfrom CONSOLA\nwhere \"NOMBRE\" <> 'a;b=c' and ID <> 0 order by ID");
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  EXPECT_TRUE(preguntas_.isEmpty());
  EXPECT_EQ(Filas(form), QStringList({"1 Uno", "2 Dos", "3 Tres", "101 Ciento uno"}));
  const QList<TDBGrid*> grids = form->findChildren<TDBGrid*>();
  EXPECT_TRUE(std::any_of(grids.begin(), grids.end(), [form](TDBGrid* grid) {
    return grid->isVisible() && grid->DataSource() && grid->DataSource()->DataSet() == form->ListaDatasets().at(0);
  }));
}

// A query with common table expressions shows its rows as a select does, without asking.
TEST_F(FormConsultaSQLTest, AWithQueryShowsItsRowsInAGrid) {
  Aceptar(
      "WITH\n  PRIMEROS AS (select ID, NOMBRE from CONSOLA where ID < 3)\nselect ID, NOMBRE from PRIMEROS order by ID");
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  EXPECT_TRUE(preguntas_.isEmpty());
  EXPECT_EQ(Filas(form), QStringList({"1 Uno", "2 Dos"}));
}

// A result that no dictionary describes is titled by its statement, on one line, after the
// connection's short name.
TEST_F(FormConsultaSQLTest, AResultNoDictionaryDescribesIsTitledByItsStatement) {
  const char* const sentencias[] = {
      "WITH\n  PRIMEROS AS (select ID from CONSOLA where ID < 3)\nselect ID from PRIMEROS",
      "select count(*) from CONSOLA",
  };
  for (const char* sql : sentencias) {
    SCOPED_TRACE(sql);
    Aceptar(sql);
    TFormCabLinDet* form = Resultado();
    ASSERT_TRUE(form);
    const QString corto = dm_->GetConexionActual()->NombreCorto();
    const QString prefijo = corto.isEmpty() ? QString() : "[" + corto + "] ";
    EXPECT_EQ(form->Caption(), prefijo + QString::fromLatin1(sql).simplified());
    delete form;
  }
}

// A computed column shows its decimals as a column of its type does: at least two.
TEST_F(FormConsultaSQLTest, ComputedColumnsShowTheirDecimalsByTheirType) {
  Aceptar(
      "select ID * 1.50 as MEDIO, ID * 1.5 as UNO, cast(ID as numeric(15, 4)) * cast(1000.0625 as numeric(15, 4)) "
      "as GRANDE, ID * 2 as DOBLE from CONSOLA where ID = 3");
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  TDataSet* ds = form->ListaDatasets().at(0);
  QStringList textos;
  for (const char* campo : {"MEDIO", "UNO", "GRANDE", "DOBLE"}) textos << ds->FieldByName(campo)->DisplayText();
  const QChar coma = FormatSettings().DecimalSeparator;
  EXPECT_EQ(textos, QStringList({"4" + QString(coma) + "50", "4" + QString(coma) + "50",
                                 "3000" + QString(coma) + "1875", "6"}));
  delete form;
}

// Names in double quotes may hold the separators of the parameter string.
TEST_F(FormConsultaSQLTest, QuotedNamesWithSeparatorsReachTheGridUnchanged) {
  Aceptar("select ID as \"Clave;FORM=X\", NOMBRE as \"a=b\" from CONSOLA where ID = 2");
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  TDataSet* ds = form->ListaDatasets().at(0);
  ASSERT_TRUE(ds->FindField("Clave;FORM=X"));
  EXPECT_EQ(ds->FieldByName("Clave;FORM=X")->AsString(), "2");
  EXPECT_EQ(ds->FieldByName("a=b")->AsString(), "Dos");
  EXPECT_EQ(ds->RecordCount(), 1);
}

// A name typed in any case is the table the engine reads under it unquoted.
TEST_F(FormConsultaSQLTest, ATableNameWithOrWithoutPrefixOpensEveryRowInAGrid) {
  for (const char* texto : {"CONSOLA", "t:CONSOLA", "consola", "T:consola", "t: Consola"}) {
    Aceptar(texto);
    TFormCabLinDet* form = Resultado();
    ASSERT_TRUE(form) << texto;
    EXPECT_EQ(Filas(form), QStringList({"1 Uno", "2 Dos", "3 Tres", "101 Ciento uno"})) << texto;
    EXPECT_EQ(form->ListaDatasets().at(0)->Tag(), 0) << texto;  // a grid
    delete form;
  }
}

TEST_F(FormConsultaSQLTest, WhatHasParametersToAskForOpensTheReportForm) {
  const struct {
    const char* texto;
    const char* tabla;
    const char* sql;
  } casos[] = {
      {"G:CONSOLA_DESDE", "CONSOLA_DESDE", ""},
      {"g:consola_desde", "CONSOLA_DESDE", ""},
      {"select ID, NOMBRE from CONSOLA\nwhere ID = :ID and NOMBRE <> 'x;y'", "",
       "select ID, NOMBRE from CONSOLA\nwhere ID = :ID and NOMBRE <> 'x;y'"},
      {"CONSOLA_BORRAR", "", "execute procedure CONSOLA_BORRAR :P_ID"},
  };
  for (const auto& c : casos) {
    Aceptar(c.texto);
    auto* form = qobject_cast<TFormConsulta*>(Abierto());
    ASSERT_TRUE(form) << c.texto;
    EXPECT_EQ(form->Comando().NombreTabla(), c.tabla) << c.texto;
    EXPECT_EQ(form->Comando().SQL(), c.sql) << c.texto;
    // The parameter waits in the header for the user.
    ASSERT_EQ(form->TablasParametros().size(), 1u) << c.texto;
    EXPECT_EQ(form->TablasParametros().front()->FieldCount(), 1) << c.texto;
    delete form;
  }
  EXPECT_TRUE(preguntas_.isEmpty());
}

// A parameter whose name speaks of dates is asked for as a date: a letter typed into it that is no
// date word is refused naming what was typed, and its edit keeps the text.
TEST_F(FormConsultaSQLTest, ALetterTypedIntoADateParameterIsRefusedAndKept) {
  Aceptar("select ID, NOMBRE from CONSOLA where NOMBRE >= :P_DESDE");
  QPointer<TFormConsulta> form = qobject_cast<TFormConsulta*>(Abierto());
  ASSERT_TRUE(form);
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  TKelDBEdit* edit = nullptr;
  for (TKelDBEdit* candidato : form->PCCab->findChildren<TKelDBEdit*>())
    if (candidato->DataField() == "P_DESDE") edit = candidato;
  ASSERT_TRUE(edit);
  TField* campo = form->TablasParametros().front()->FieldByName("P_DESDE");
  EXPECT_EQ(campo->DataType(), ftDateTime);
  edit->setFocus();
  ProcessPosted();
  QString mensaje = "(no box)";
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&mensaje](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();
  });
  ov::testing::KeysTo(form, "P");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(mensaje, "'P' no es una fecha válida");
  EXPECT_EQ(edit->Text(), "P");
  EXPECT_TRUE(campo->IsNull());
  // Nothing is left to refuse when the window goes.
  edit->SetText(QString());
  delete form.data();
}

// In an execute block's body ":V" is the block's own variable, not a parameter to ask for: the block
// runs after the confirmation.
TEST_F(FormConsultaSQLTest, AnExecuteBlocksOwnVariablesAreNotAskedFor) {
  Responder(true);
  Aceptar(
      "execute block as declare variable V integer; begin select count(*) from CONSOLA into :V; "
      "update CONSOLA set NOMBRE = 'Total ' || :V where ID = 1; end");
  EXPECT_EQ(preguntas_, QStringList({"¿Quiere ejecutar la instrucción?"}));
  EXPECT_EQ(Abierto(), nullptr);
  EXPECT_EQ(Tabla(), QStringList({"1 Total 4", "2 Dos", "3 Tres", "101 Ciento uno"}));
}

TEST_F(FormConsultaSQLTest, AStatementWithoutRowsRunsAfterTheConfirmationAndIsCommitted) {
  Responder(false);
  Aceptar("update CONSOLA set NOMBRE = 'Dos; = dos' where ID = 2");
  EXPECT_EQ(preguntas_, QStringList({"¿Quiere ejecutar la instrucción?"}));
  EXPECT_EQ(Resultado(), nullptr);
  EXPECT_EQ(Tabla(), QStringList({"1 Uno", "2 Dos", "3 Tres", "101 Ciento uno"}));

  Responder(true);
  Responder(true);
  Aceptar("update CONSOLA set NOMBRE = 'Dos; = dos' where ID = 2");
  Responder(true);
  Aceptar("CONSOLA_VACIAR");
  Responder(true);
  Responder(true);
  Aceptar("delete from CONSOLA where ID <> 2");
  Responder(true);
  Responder(true);
  Aceptar("insert into CONSOLA values (1, 'Uno')");
  EXPECT_EQ(preguntas_,
            QStringList({"¿Quiere ejecutar la instrucción?", "¿Quiere ejecutar la instrucción?", "1 fila modificada.",
                         "¿Quiere ejecutar la instrucción?", "¿Quiere ejecutar la instrucción?", "2 filas borradas.",
                         "¿Quiere ejecutar la instrucción?", "1 fila añadida."}));
  Exec({"insert into CONSOLA values (3, 'Tres')"});
  EXPECT_EQ(Tabla(), QStringList({"1 Uno", "2 Dos; = dos", "3 Tres"}));
}

// A procedure the user runs may define through execute statement: the key the program read of the
// table it re-created is read again.
TEST_F(FormConsultaSQLTest, WhatATypedProcedureDefinedIsReadAgain) {
  const struct {
    const char* sql;  // %1: the new key
    bool pregunta;
  } casos[] = {
      {"execute procedure CONSOLA_CAMBIAR_CLAVE '%1'", true},
      {"select ID, NOMBRE from CONSOLA_CAMBIAR_CLAVE_SEL('%1')", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.sql);
    for (const auto& [antes, clave] : {std::pair{"ID", "OTRA"}, std::pair{"OTRA", "ID"}}) {
      ASSERT_EQ(ClavePrimaria(consola_->IBT(), "CONSOLA_CLAVE"), QStringList({antes}));
      if (caso.pregunta) Responder(true);
      Aceptar(QString::fromLatin1(caso.sql).arg(clave));
      delete Abierto();
      ProcessPosted();
      EXPECT_EQ(ClavePrimaria(consola_->IBT(), "CONSOLA_CLAVE"), QStringList({clave}));
    }
  }
}

// The form that shows it may run it again in a later transaction of its own: noted then too.
TEST_F(FormConsultaSQLTest, ARunOfTheResultInALaterTransactionIsNotedToo) {
  Aceptar("select ID, NOMBRE from CONSOLA_ALTERNAR_CLAVE");
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  form->IBT()->Commit();
  EXPECT_EQ(ClavePrimaria(consola_->IBT(), "CONSOLA_CLAVE"), QStringList({"OTRA"}));
  form->IBT()->StartTransaction();
  TDataSet* ds = form->ListaDatasets().at(0);
  ds->Close();
  ds->Open();
  form->IBT()->Commit();
  EXPECT_EQ(ClavePrimaria(consola_->IBT(), "CONSOLA_CLAVE"), QStringList({"ID"}));
  delete form;
}

TEST_F(FormConsultaSQLTest, ErrorsReachTheCallerWithNothingCommittedAndTheTextKept) {
  const struct {
    const char* texto;
    const char* error;
    bool pregunta;
    bool motor;  // the engine's error
  } casos[] = {
      {"NO_EXISTE", "No se reconoce el tipo (tabla o proc.) de NO_EXISTE", false, false},
      {"  \n ", "No se reconoce el tipo (tabla o proc.) de ", false, false},
      {"select NADA from CONSOLA", "NADA", false, true},
      {"update CONSOLA set NOMBRE = 'Cambiado' where ID = 1;\ninsert into CONSOLA values (1, 'Repetido')", "Token",
       true, true},
      {"insert into CONSOLA values (1, 'Repetido')", "PRIMARY", true, true},
  };
  for (const auto& c : casos) {
    if (c.pregunta) Responder(true);
    consola_->MemoSql->SetText(c.texto);
    const QString error = ErrorOf([this] { consola_->BtnAceptarClick(consola_->BtnAceptar); });
    EXPECT_TRUE(error.contains(c.error)) << c.texto << ": " << error.toStdString();
    EXPECT_EQ(error.startsWith("Error en la instrucción:\n"), c.motor) << c.texto << ": " << error.toStdString();
    EXPECT_EQ(consola_->MemoSql->Text(), c.texto);
    EXPECT_EQ(Resultado(), nullptr) << c.texto;
  }
  EXPECT_EQ(Tabla(), QStringList({"1 Uno", "2 Dos", "3 Tres", "101 Ciento uno"}));
}

// What the user reads for a statement the engine refused: "Error en la instrucción:" and the
// reason in Spanish where one is known, the engine's own text under Detalles.
TEST_F(FormConsultaSQLTest, AnEngineErrorReadsAsTheStatementsErrorWithItsReasonAndTheEngineTextAsDetails) {
  const struct {
    const char* texto;
    const char* mensaje;
    const char* motor;  // in the details
  } casos[] = {
      {"select NADA from CONSOLA", "Error en la instrucción: la instrucción nombra una columna que no existe: NADA.",
       "NADA"},
      {"select ID from NO_HAY",
       "Error en la instrucción: la instrucción nombra una tabla, vista o procedimiento que no "
       "existe: NO_HAY.",
       "NO_HAY"},
      {"select * from noexiste",
       "Error en la instrucción: la instrucción nombra una tabla, vista o procedimiento que no "
       "existe: NOEXISTE.",
       "NOEXISTE"},
      {"select 1/0 from CONSOLA", "Error en la instrucción: la instrucción divide por cero.", "divide"},
      {"select ID fro CONSOLA", "Error en la instrucción: la instrucción no está bien escrita.", "Token unknown"},
      {"insert into CONSOLA values (1, 'Repetido')",
       "Error en la instrucción: ya existe un registro de CONSOLA con ID '1'.", "PRIMARY"},
      {"select cast('x' as integer) from CONSOLA",
       "Error en la instrucción: la base de datos no ha podido hacer la operación. En Detalles está el motivo que da "
       "el servidor; si no sabe corregirlo, consulte al administrador.",
       "conversion error"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    if (QString::fromUtf8(c.texto).startsWith("insert")) Responder(true);
    consola_->MemoSql->SetText(QString::fromUtf8(c.texto));
    std::exception_ptr error;
    try {
      consola_->BtnAceptarClick(consola_->BtnAceptar);
    } catch (...) {
      error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm_->GetConexionActual());
    EXPECT_EQ(mensaje.Texto, QString::fromUtf8(c.mensaje));
    EXPECT_TRUE(mensaje.Detalles.contains(QString::fromUtf8(c.motor))) << mensaje.Detalles.toStdString();
  }
}

// The console opens with the focus in its labelled memo: what is typed goes in.
TEST_F(FormConsultaSQLTest, OpensWithTheFocusInItsLabelledMemo) {
  ASSERT_TRUE(ov::testing::ShowAndActivate(consola_));
  ProcessPosted();
  EXPECT_TRUE(consola_->MemoSql->hasFocus());
  ov::testing::KeysTo(consola_, "select");
  EXPECT_EQ(consola_->MemoSql->Text(), "select");
  ASSERT_TRUE(consola_->LblSql);
  EXPECT_TRUE(consola_->LblSql->isVisible());
  EXPECT_LT(consola_->LblSql->y(), consola_->MemoSql->y());
}

// Opened, shown and closed again and again, the console keeps no memory: the bytes in use come
// back to what they were, but for the allocator's noise (each open kept 23 kB before).
TEST_F(FormConsultaSQLTest, LeavesNoMemoryAfterItCloses) {
  const auto abrirYCerrar = [] {
    QPointer<TForm> form = CrearFormHijo(principal_, &TFormConsultaSQL::staticMetaObject, 0, QString());
    ProcessPosted();
    form->Close();
    ProcessPosted();
    return form.isNull();
  };
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(abrirYCerrar());
  const size_t antes = mallinfo2().uordblks;
  constexpr int kAperturas = 40;
  for (int i = 0; i < kAperturas; ++i) ASSERT_TRUE(abrirYCerrar());
  const double porApertura = (double(mallinfo2().uordblks) - double(antes)) / kAperturas;
  EXPECT_LT(porApertura, 2048.0);
}

TEST_F(FormConsultaSQLTest, Screenshot) {
  consola_->MemoSql->SetText("select ID, NOMBRE from CONSOLA order by ID");
  consola_->BtnAceptar->click();
  ProcessPosted();
  TFormCabLinDet* form = Resultado();
  ASSERT_TRUE(form);
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(consola_, "consultasql")));
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "consultasql-resultado")));
}

}  // namespace
}  // namespace ov::test
