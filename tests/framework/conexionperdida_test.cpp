// A server that goes away under an open form: the message says so without touching the database,
// and Reintentar attaches again, puts the form back at its record and posts the edit it held.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformcablindet.h"
#include "framework/unitformseltab.h"
#include "platform/dbgui/dbgrideditors.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/timers.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>

#include <functional>

#include <gtest/gtest.h>

namespace ov::test {

using namespace ov::testing;

namespace {

class ConexionPerdidaTest : public ServidorParableSuite<TFormRecursos> {
 protected:
  // The workstation reaches the server through a port forward, as through a tunnel or a NAT: while
  // the server is down, the forward accepts each connection and drops it.
  static void SetUpTestSuite() { PrepararServidor("conexionperdida", true); }

  // Statements committed by another workstation.
  static void EnOtra(const QStringList& sql) {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultRWQuery();
    for (const QString& sentencia : sql) {
      query->SQL()->SetText(sentencia);
      query->ExecSQL();
    }
    query->Transaction()->Commit();
  }
  // Every resource as a third workstation reads it: its code and "name|state".
  static QMap<QString, QString> Recursos() {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText("select CODIGO, coalesce(NOMBRE, '-') || '|' || coalesce(COD_ESTADO, '-') from OV_RECURSO");
    query->Open();
    QMap<QString, QString> filas;
    for (; !query->Eof(); query->Next())
      filas.insert(query->Fields().Fields(0)->AsString(), query->Fields().Fields(1)->AsString());
    query->Close();
    return filas;
  }
  // The first answer to the lost connection: the server is back, the other workstation has
  // committed Otra (when given), and this user presses Reintentar.
  void ReintentarTras(const QString& Otra) {
    ModalDriver::Instance().NextForm<TDlgMsg>([Otra](TDlgMsg& dlg) {
      EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
      server_->Start();
      if (!Otra.isEmpty()) EnOtra({Otra});
      dlg.BtnAceptar->click();
    });
  }
  // Opens another form of the connection; after a loss that form is gone.
  void AbrirOtroForm() {
    QPointer<TFormRecursos> otro;
    Guard(dueno_,
          [&] { otro = qobject_cast<TFormRecursos*>(CrearFormHijo(dueno_, &TFormRecursos::staticMetaObject, 0, {})); });
    ASSERT_TRUE(ProcessPosted());
    RunIdle();
    ASSERT_TRUE(ProcessPosted());
    delete otro.data();
  }
  // Ends what the form holds as closing it would (its edit posted, its transaction committed),
  // checks that a third workstation reads Esperado, and frees the form.
  void ConfirmarYCerrar(const QMap<QString, QString>& Esperado) {
    Guard(form_, [&] {
      form_->PostDatasets();
      if (form_->IBT()->Active()) form_->IBT()->Commit();
    });
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(Recursos(), Esperado);
    delete form_;
    form_ = nullptr;
    delete dueno_;
    dueno_ = nullptr;
    ASSERT_TRUE(ProcessPosted());
  }

  // A value read through a connection of its own.
  static QVariant Leer(const QString& sql) {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText(sql);
    query->Open();
    const QVariant value = query->Eof() ? QVariant() : query->Fields().Fields(0)->AsVariant();
    query->Close();
    return value;
  }
};

}  // namespace

TEST_F(ConexionPerdidaTest, ReintentarPostsTheEditAtTheSameRecord) {
  // In test mode: the new registration carries the mark.
  principal_->ModoPruebas = true;
  const auto normal = qScopeGuard([] { principal_->ModoPruebas = false; });
  Crear();
  Mostrar(nullptr);
  TKelIBDataSet* query = form_->Query;
  ASSERT_TRUE(query->Locate("CODIGO", "GRUA1", {}));
  const int fila = query->RecNo();
  query->Edit();
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa revisada"));
  server_->Kill();

  TDM* dm = principal_->GetConexionActual();
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    EXPECT_EQ(dlg.BtnAceptar->Caption(), QStringLiteral("&Reintentar"));
    EXPECT_TRUE(dlg.BtnCancelar->Visible());
    EXPECT_EQ(dlg.BtnCancelar->Caption(), QStringLiteral("&Salir"));
    EXPECT_TRUE(dm->ConexionPerdida());
    SaveScreenshot(&dlg, "conexion_perdida");
    // Reintentar while the server is still gone: the question comes back.
    dlg.BtnAceptar->click();
  });
  // The forward in front of the stopped server accepts and drops each attach, twice in a row.
  for (int vez = 0; vez < 2; ++vez) {
    ModalDriver::Instance().NextForm<TDlgMsg>([&, vez](TDlgMsg& dlg) {
      EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
      EXPECT_EQ(dlg.BtnAceptar->Caption(), QStringLiteral("&Reintentar"));
      EXPECT_EQ(dlg.BtnCancelar->Caption(), QStringLiteral("&Salir"));
      EXPECT_TRUE(dm->ConexionPerdida());
      if (vez == 1) server_->Start();
      dlg.BtnAceptar->click();
    });
  }
  // Leaving the row posts it.
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());

  EXPECT_FALSE(dm->ConexionPerdida());
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(query->State(), dsBrowse);
  EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), "GRUA1");
  EXPECT_EQ(query->RecNo(), fila);
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa revisada"));
  form_->IBT()->Commit();
  EXPECT_EQ(Leer("select NOMBRE from OV_RECURSO where CODIGO = 'GRUA1'").toString(), QStringLiteral("Grúa revisada"));
  // The connection is registered again, on its new attachment, still in test mode.
  EXPECT_EQ(
      Leer(QStringLiteral("select count(*) || '|' || max(SIMULACION) from TPV_DATOS_CONEXION where ID_CONEXION = %1")
               .arg(dm->IdConexion()))
          .toString(),
      "1|3");
  EXPECT_EQ(dm->Simulacion(), 3);
}

// Opening another form on the lost connection: one message; after Reintentar no other one, and
// the form that was opening opens with its rows and saves.
TEST_F(ConexionPerdidaTest, ReintentarOpensTheFormThatWasOpening) {
  Crear();
  Mostrar(nullptr);
  server_->Kill();

  TDM* dm = principal_->GetConexionActual();
  QPointer<TFormRecursos> otro;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    server_->Start();
    dlg.BtnAceptar->click();
  });
  Guard(dueno_,
        [&] { otro = qobject_cast<TFormRecursos*>(CrearFormHijo(dueno_, &TFormRecursos::staticMetaObject, 0, {})); });
  // A second message would be a modal window without a step.
  ASSERT_TRUE(ProcessPosted());
  RunIdle();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_FALSE(dm->ConexionPerdida());

  ASSERT_TRUE(otro);
  EXPECT_TRUE(otro->Visible());
  ASSERT_TRUE(otro->Query->Active());
  otro->Query->Last();
  EXPECT_EQ(otro->Query->RecordCount(), int(Recursos().size()));
  ASSERT_TRUE(otro->Query->Locate("CODIGO", "GRUA1", {}));
  Guard(otro, [&] {
    otro->Query->Edit();
    otro->Query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Grúa de la nave"));
    otro->Query->Post();
    otro->IBT()->Commit();
  });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Leer("select NOMBRE from OV_RECURSO where CODIGO = 'GRUA1'").toString(), QStringLiteral("Grúa de la nave"));
  // The form that was open reads on its new transaction what the other one saved.
  Guard(form_, [&] {
    form_->Query->Close();
    form_->Query->Open();
  });
  ASSERT_TRUE(ProcessPosted());
  ASSERT_TRUE(form_->Query->Locate("CODIGO", "GRUA1", {}));
  EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Grúa de la nave"));
  delete otro.data();
}

// Another workstation acts on the record while this one, with an edit of it, has lost the
// connection: Reintentar posts the edit on that record only, and only while it still holds what
// this user read, or already what they typed, for the fields they changed; anything else is told,
// and no other record changes.
TEST_F(ConexionPerdidaTest, ReintentarPostsTheEditOnlyOnTheRecordAsTheUserReadIt) {
  EnOtra({"insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REP1', 'Prueba 1', 'ACT')",
          "insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REP2', 'Prueba 2', 'ACT')",
          "insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REP3', 'Prueba 3', 'ACT')",
          "insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REP4', 'Prueba 4', 'ACT')",
          "insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REP5', 'Prueba 5', 'ACT')"});
  const QString escrito = QStringLiteral("Nombre: usted escribió 'Escrito por ANA'");
  struct Caso {
    const char* codigo;
    QString otra;     // committed by the other workstation while this one is cut off
    bool sinClave;    // the dataset has no primary key
    QString mensaje;  // what this user reads after Reintentar (Recargar, Aceptar); empty: nothing
    QString despues;  // the record then, "name|state"; empty: gone
    QString enForm;   // the name the form shows then
  };
  const Caso casos[] = {
      {"REP1", "update OV_RECURSO set NOMBRE = 'Cambiado por LUIS' where CODIGO = 'REP1'", false,
       "Otro usuario ha modificado este registro después de que usted lo leyera.\n\n" + escrito +
           "; ahora es 'Cambiado por LUIS'\n\n¿Recargar el registro como está ahora o cancelar sus cambios?",
       "Cambiado por LUIS|ACT", "Cambiado por LUIS"},
      // REP3 now stands where REP2 stood.
      {"REP2", "delete from OV_RECURSO where CODIGO = 'REP2'", false,
       "El registro ya no existe: otro usuario lo ha eliminado.\n\n" + escrito, QString(), "Prueba 3"},
      {"REP3", "update OV_RECURSO set COD_ESTADO = 'BAJA' where CODIGO = 'REP3'", false, QString(),
       "Escrito por ANA|BAJA", "Escrito por ANA"},
      {"REP4", QString(), true,
       "Sus cambios no se han guardado: al perderse la conexión no se puede volver a encontrar el registro con "
       "seguridad, porque no tiene clave primaria. Escríbalos de nuevo.\n\n" +
           escrito,
       "Prueba 4|ACT", "Prueba 4"},
      // The other workstation wrote the same name: nothing to ask.
      {"REP5", "update OV_RECURSO set NOMBRE = 'Escrito por ANA' where CODIGO = 'REP5'", false, QString(),
       "Escrito por ANA|ACT", "Escrito por ANA"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    QMap<QString, QString> esperado = Recursos();
    if (c.despues.isEmpty())
      esperado.remove(c.codigo);
    else
      esperado[c.codigo] = c.despues;
    Crear();
    if (c.sinClave) form_->Query->PrimaryKeyFields().clear();
    Mostrar(nullptr);
    TKelIBDataSet* query = form_->Query;
    ASSERT_TRUE(query->Locate("CODIGO", c.codigo, {}));
    query->Edit();
    query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Escrito por ANA"));
    server_->Kill();

    ReintentarTras(c.otra);
    QString leido;
    if (!c.mensaje.isEmpty()) {
      ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
        leido = dlg.LblMsg->Caption();
        if (c.sinClave) SaveScreenshot(&dlg, "conexion_perdida_sin_clave");
        dlg.BtnAceptar->click();
      });
    }
    Guard(form_, [&] { query->Post(); });
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(leido, c.mensaje);
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), c.enForm);
    ConfirmarYCerrar(esperado);
  }
}

// Text still in a data control, not yet in its field (the grid's cell editor, an edit box), when
// the loss is met by opening another form: Reintentar saves it, once, on its record.
TEST_F(ConexionPerdidaTest, ReintentarSavesTheTextLeftInADataControl) {
  struct Caso {
    const char* codigo;
    // Makes the control on the form's data source, focused on the record's name; answers the text
    // it holds once the test has typed.
    std::function<std::function<QString()>(TFormRecursos*, TDataSource*)> control;
  };
  const Caso casos[] = {
      {"REJ1",
       [](TFormRecursos* form, TDataSource* fuente) -> std::function<QString()> {
         auto* grid = new TKelDBGrid(form, form);
         grid->SetBounds(8, 8, 500, 200);
         grid->SetDataSource(fuente);
         form->SetActiveControl(grid);
         grid->SetSelectedIndex(1);
         return [grid] {
           TCellEditor* editor = grid->InplaceEditor();
           auto* line = editor ? qobject_cast<QLineEdit*>(editor->Widget()) : nullptr;
           if (editor && !line) ADD_FAILURE() << editor->Widget()->metaObject()->className();
           return line ? line->text() : QString();
         };
       }},
      {"EDI1",
       [](TFormRecursos* form, TDataSource* fuente) -> std::function<QString()> {
         auto* edit = new TKelDBEdit(form, form);
         edit->SetBounds(8, 8, 300, 24);
         edit->SetDataSource(fuente);
         edit->SetDataField(QStringLiteral("NOMBRE"));
         form->SetActiveControl(edit);
         return [edit] { return edit->Text(); };
       }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    EnOtra({QStringLiteral("insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('%1', 'Sin tocar', 'ACT')")
                .arg(c.codigo)});
    QMap<QString, QString> esperado = Recursos();
    Crear();
    const auto texto = c.control(form_, qobject_cast<TDataSource*>(ObjectOf(form_->FindComponent("DS"))));
    Mostrar(form_->ActiveControl());
    ASSERT_TRUE(form_->Query->Locate("CODIGO", c.codigo, {}));
    KeysTo(form_, QStringLiteral("Escrito a mano"));
    const QString escrito = texto();
    ASSERT_TRUE(escrito.contains(QStringLiteral("Escrito a mano"))) << escrito.toStdString();
    ASSERT_EQ(form_->Query->State(), dsEdit);
    ASSERT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Sin tocar"));  // still in the control
    esperado[c.codigo] = escrito + QStringLiteral("|ACT");
    server_->Kill();

    ReintentarTras(QString());
    AbrirOtroForm();
    EXPECT_EQ(form_->Query->FieldByName("CODIGO")->AsString(), c.codigo);
    EXPECT_EQ(form_->Query->FieldByName("NOMBRE")->AsString(), escrito);
    ConfirmarYCerrar(esperado);
  }
}

// A new record not saved yet when the connection goes: Reintentar saves it once and says nothing
// more (no commit was cut off), whichever step met the loss.
TEST_F(ConexionPerdidaTest, ReintentarSavesANewRecordOnceWithoutAnotherMessage) {
  struct Caso {
    const char* codigo;
    bool posting;  // the loss is met by posting the record, else by opening another form
  };
  const Caso casos[] = {{"NUE1", true}, {"NUE2", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    QMap<QString, QString> esperado = Recursos();
    esperado[c.codigo] = QStringLiteral("Recurso nuevo|-");
    Crear();
    Mostrar(nullptr);
    TKelIBDataSet* query = form_->Query;
    query->Append();
    query->FieldByName("CODIGO")->SetAsString(c.codigo);
    query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Recurso nuevo"));
    server_->Kill();

    // A second message would be a modal window without a step.
    ReintentarTras(QString());
    if (c.posting)
      Guard(form_, [&] { query->Post(); });
    else
      AbrirOtroForm();
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(query->State(), dsBrowse);
    EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), c.codigo);
    ConfirmarYCerrar(esperado);
  }
}

// Recargar in the changed-record question while the server is gone: the lost connection is told,
// and after Reintentar the row shows what the server holds now; nothing says that a save may have
// been lost, since none was under way.
TEST_F(ConexionPerdidaTest, RecargarWithTheServerGoneToldAsALostConnection) {
  EnOtra({"insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('REC1', 'Leído', 'ACT')"});
  QMap<QString, QString> esperado = Recursos();
  esperado["REC1"] = QStringLiteral("Otra vez LUIS|ACT");
  Crear();
  Mostrar(nullptr);
  TKelIBDataSet* query = form_->Query;
  ASSERT_TRUE(query->Locate("CODIGO", "REC1", {}));
  EnOtra({"update OV_RECURSO set NOMBRE = 'Cambiado por LUIS' where CODIGO = 'REC1'"});
  query->Edit();
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Escrito por ANA"));
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_TRUE(dlg.LblMsg->Caption().startsWith(
        QStringLiteral("Otro usuario ha modificado este registro después de que usted lo leyera.")));
    server_->Kill();
    dlg.BtnAceptar->click();  // Recargar
  });
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Se ha perdido la conexión con la base de datos."));
    EXPECT_EQ(dlg.BtnAceptar->Caption(), QStringLiteral("&Reintentar"));
    server_->Start();
    EnOtra({"update OV_RECURSO set NOMBRE = 'Otra vez LUIS' where CODIGO = 'REC1'"});
    dlg.BtnAceptar->click();
  });
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(query->State(), dsBrowse);
  EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), "REC1");
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Otra vez LUIS"));
  // Moving on commits what the form holds: no question comes.
  Guard(form_, [&] {
    query->Next();
    query->Prior();
  });
  ASSERT_TRUE(ProcessPosted());
  ConfirmarYCerrar(esperado);
}

// Cancelar in the changed-record question after Reintentar: the row shows what the server holds
// now, so that the next edit is saved without the question. A new record whose code another user
// took meanwhile stays on screen as typed, to be changed and saved.
TEST_F(ConexionPerdidaTest, AfterReintentarCancelarShowsTheServersRowAndARefusedInsertStaysTyped) {
  EnOtra({"insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('CAN1', 'Leído', 'ACT')"});
  QMap<QString, QString> esperado = Recursos();
  Crear();
  Mostrar(nullptr);
  TKelIBDataSet* query = form_->Query;
  ASSERT_TRUE(query->Locate("CODIGO", "CAN1", {}));
  query->Edit();
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Escrito por ANA"));
  server_->Kill();
  ReintentarTras("update OV_RECURSO set NOMBRE = 'Cambiado por LUIS' where CODIGO = 'CAN1'");
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_TRUE(dlg.LblMsg->Caption().startsWith(
        QStringLiteral("Otro usuario ha modificado este registro después de que usted lo leyera.")));
    dlg.BtnCancelar->click();
  });
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(query->State(), dsBrowse);
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Cambiado por LUIS"));
  Guard(form_, [&] {
    query->Edit();
    query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Segunda de ANA"));
    query->Post();
  });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Segunda de ANA"));
  esperado["CAN1"] = QStringLiteral("Segunda de ANA|ACT");

  query->Append();
  query->FieldByName("CODIGO")->SetAsString(QStringLiteral("CAN2"));
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Nuevo de ANA"));
  server_->Kill();
  ReintentarTras("insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('CAN2', 'Nuevo de LUIS', 'ACT')");
  QString leido;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    leido = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();
  });
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(leido.startsWith(QStringLiteral("Ya existe un registro"))) << leido.toStdString();
  ASSERT_EQ(query->State(), dsInsert);
  EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), "CAN2");
  EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), QStringLiteral("Nuevo de ANA"));
  query->FieldByName("CODIGO")->SetAsString(QStringLiteral("CAN3"));
  esperado["CAN2"] = QStringLiteral("Nuevo de LUIS|ACT");
  esperado["CAN3"] = QStringLiteral("Nuevo de ANA|-");
  ConfirmarYCerrar(esperado);
}

// A new record typed into the grid whose code another user takes while the connection is lost:
// after Reintentar and the refusal the new row shows what was typed, in the cells and in the
// editor the keys go to, and a new code typed there is saved.
TEST_F(ConexionPerdidaTest, ARefusedInsertTypedInTheGridShowsItsValues) {
  const struct {
    const char* codigo;
    bool retrasado;  // the fields post with the row, not with their cell: the name is typed too
    QString nombre;
  } casos[] = {{"REF1", false, QString()}, {"REF2", true, QStringLiteral("Nuevo de ANA")}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    const QString codigo = QString::fromLatin1(c.codigo);
    const QString otro = codigo + QStringLiteral("B");
    QMap<QString, QString> esperado = Recursos();
    esperado[codigo] = QStringLiteral("Nuevo de LUIS|ACT");
    esperado[otro] = (c.nombre.isEmpty() ? QStringLiteral("-") : c.nombre) + QStringLiteral("|-");
    Crear();
    auto* grid = new TKelDBGrid(form_, form_);
    grid->SetBounds(8, 8, 500, 200);
    grid->SetDataSource(qobject_cast<TDataSource*>(ObjectOf(form_->FindComponent("DS"))));
    Mostrar(grid);
    TKelIBDataSet* query = form_->Query;
    for (const char* campo : {"CODIGO", "NOMBRE"}) query->FieldByName(campo)->setProperty("DelayPost", c.retrasado);
    query->Last();
    grid->SetSelectedIndex(0);
    KeyTo(form_, Qt::Key_Down);
    ASSERT_EQ(query->State(), dsInsert);
    KeysTo(form_, codigo);
    if (c.retrasado) {
      KeyTo(form_, Qt::Key_Tab);
      KeysTo(form_, c.nombre);
      KeyTo(form_, Qt::Key_Backtab, Qt::ShiftModifier);
    }
    ASSERT_EQ(grid->SelectedIndex(), 0);
    server_->Kill();

    ReintentarTras(QStringLiteral("insert into OV_RECURSO (CODIGO, NOMBRE, COD_ESTADO) values ('%1', 'Nuevo de LUIS', "
                                  "'ACT')")
                       .arg(codigo));
    QString leido;
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      leido = dlg.LblMsg->Caption();
      dlg.BtnAceptar->click();
    });
    // Leaving the code's cell, or the row, posts the record.
    KeyTo(form_, c.retrasado ? Qt::Key_Down : Qt::Key_Tab);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(leido, QStringLiteral("Ya existe un registro de Recursos con Código '%1'.").arg(codigo));
    SaveScreenshot(form_, QStringLiteral("conexion_perdida_alta_rechazada_%1").arg(codigo));
    ASSERT_EQ(query->State(), dsInsert);
    EXPECT_EQ(grid->Row(), grid->FixedRows() + grid->DataLink().ActiveRecord());
    EXPECT_EQ(grid->Row(), grid->RowCount() - 1);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    const auto celda = [&](int dataCol) {
      return grid->model()->index(grid->Row(), grid->GridColOf(dataCol)).data().toString();
    };
    EXPECT_EQ(celda(0), codigo);
    EXPECT_EQ(celda(1), c.nombre);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(EditorText(grid->Editor()), codigo);
    EXPECT_TRUE(grid->Editor()->isAncestorOf(QApplication::focusWidget()) ||
                grid->Editor() == QApplication::focusWidget());

    // What is typed replaces the code.
    KeysTo(form_, otro);
    KeyTo(form_, Qt::Key_Tab);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(query->FieldByName("CODIGO")->AsString(), otro);
    EXPECT_EQ(query->FieldByName("NOMBRE")->AsString(), c.nombre);
    ConfirmarYCerrar(esperado);
  }
}

// The program's end with the server gone: the close of the first form with an edit meets the
// loss and asks once; after Reintentar every form's edit is saved and the closing goes on.
TEST_F(ConexionPerdidaTest, ReintentarAtTheProgramsEndSavesEveryEditAndGoesOnClosing) {
  QMap<QString, QString> esperado = Recursos();
  Crear();
  Mostrar(nullptr);
  QPointer<TFormRecursos> primero = form_;
  QPointer<TFormRecursos> segundo;
  Guard(dueno_, [&] {
    segundo = qobject_cast<TFormRecursos*>(CrearFormHijo(dueno_, &TFormRecursos::staticMetaObject, 0, {}));
  });
  ASSERT_TRUE(segundo);
  ASSERT_TRUE(ProcessPosted());
  const struct {
    TFormRecursos* form;
    const char* codigo;
    QString nombre;
  } ediciones[] = {{primero, "GRUA1", QStringLiteral("Grúa de ANA")},
                   {segundo, "FURG1", QStringLiteral("Furgoneta de ANA")}};
  for (const auto& e : ediciones) {
    ASSERT_TRUE(e.form->Query->Locate("CODIGO", e.codigo, {}));
    e.form->Query->Edit();
    e.form->Query->FieldByName("NOMBRE")->SetAsString(e.nombre);
    esperado[e.codigo] = e.nombre + u'|' + esperado[e.codigo].section(u'|', 1);
  }
  server_->Kill();

  ReintentarTras(QString());
  bool cerrados = false;
  Guard(dueno_, [&] { cerrados = Screen()->CloseForms(dueno_); });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(cerrados);
  EXPECT_FALSE(primero);
  EXPECT_FALSE(segundo);
  form_ = nullptr;
  delete primero.data();
  delete segundo.data();
  EXPECT_EQ(Recursos(), esperado);
}

// A header/lines form: after Reintentar the lines open again for their header, with the
// parameters the form gives them, and the edit of a line is saved on that line.
TEST_F(ConexionPerdidaTest, ReintentarSavesTheEditOfALineUnderItsHeader) {
  RegistrarSiFalta<TFormCabLinDet>();
  EnOtra(
      {"insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
       "COD_FORM_TABLA_TIPO, NIVEL) values ('ALB_CONEXION', 'CABECERA', null, 'CAB_ALBARAN_VENTA', 'N', 'CAB', "
       "'FORMULARIO', 0)",
       "insert into Z_FORM_TABLA (COD_FORM, CODIGO, SQL, NOMBRE_TABLA, SOLO_LECTURA, COD_FORM_POSICION, "
       "COD_FORM_TABLA_TIPO, NIVEL) values ('ALB_CONEXION', 'LINEAS', 'select * from LIN_ALBARAN_VENTA where "
       "NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA', 'LIN_ALBARAN_VENTA', 'N', 'LIN', 'REJILLA', 1)"});
  // Every line as a third workstation reads it: "header/line" and its description.
  const auto lineas = [] {
    TKelDB kelDB(server_->ConnectionString(fichero_->Path()), "SYSDBA", QString(), server_->Password());
    TIBQuery* query = kelDB.DefaultROQuery();
    query->SQL()->SetText("select NRO_ALBARAN || '/' || NRO_LINEA, coalesce(DESCRIPCION, '-') from LIN_ALBARAN_VENTA");
    query->Open();
    QMap<QString, QString> filas;
    for (; !query->Eof(); query->Next())
      filas.insert(query->Fields().Fields(0)->AsString(), query->Fields().Fields(1)->AsString());
    query->Close();
    return filas;
  };
  QMap<QString, QString> esperado = lineas();
  dueno_ = CreateDesigned<TFormDuenoPrueba>(nullptr);
  dueno_->SetDataModule(principal_->GetConexionActual());
  QPointer<TFormCabLinDet> form;
  Guard(dueno_, [&] {
    form = qobject_cast<TFormCabLinDet*>(
        CrearFormHijo(dueno_, &TFormCabLinDet::staticMetaObject, 0, QStringLiteral("FORM=ALB_CONEXION")));
  });
  ASSERT_TRUE(form);
  ASSERT_TRUE(ProcessPosted());
  auto* cabecera = qobject_cast<TDataSet*>(ObjectOf(form->FindComponent("CABECERA")));
  auto* linea = qobject_cast<TDataSet*>(ObjectOf(form->FindComponent("LINEAS")));
  ASSERT_TRUE(cabecera && linea);
  ASSERT_TRUE(cabecera->Locate("NRO_ALBARAN", 1002, {}));  // not confirmed, two lines
  // The lines are opened here; the header level's timer, which a loaded machine can fire at any
  // later step, would open them again.
  if (TTimer* sinc = form->Temporizador(0)) sinc->SetInterval(24 * 3600 * 1000);
  form->DoAbrirDataset(linea);
  linea->Last();
  ASSERT_EQ(linea->RecNo(), 2);
  const QString clave =
      cabecera->FieldByName("NRO_ALBARAN")->AsString() + '/' + linea->FieldByName("NRO_LINEA")->AsString();
  linea->Edit();
  linea->FieldByName("DESCRIPCION")->SetAsString(QStringLiteral("Línea de ANA"));
  esperado[clave] = QStringLiteral("Línea de ANA");
  server_->Kill();

  ReintentarTras(QString());
  Guard(form, [&] { linea->Post(); });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(linea->State(), dsBrowse);
  EXPECT_EQ(cabecera->FieldByName("NRO_ALBARAN")->AsString() + '/' + linea->FieldByName("NRO_LINEA")->AsString(),
            clave);
  Guard(form, [&] {
    form->PostDatasets();
    form->IBT()->Commit();
  });
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(lineas(), esperado);
  delete form.data();
}

// A record with a memo when the connection goes: saving the states reads no blob on the lost
// attachment, so Reintentar attaches again and posts the edit, the memo as read or as written.
TEST_F(ConexionPerdidaTest, ReintentarWithAMemoPostsTheEdit) {
  struct Caso {
    const char* codigo;
    bool leido;           // the memo was read before the edit (shown)
    const char* escrito;  // what was written into the memo in the edit, or nothing
  };
  const Caso casos[] = {
      {"MEMO_SIN_LEER", false, nullptr}, {"MEMO_LEIDO", true, nullptr}, {"MEMO_ESCRITO", true, "Escrita de nuevo"}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    EnOtra({QStringLiteral("insert into OV_DIC_DATO (CODIGO, NOMBRE, DESCRIPCION) values ('%1', 'Dato', "
                           "'Descripción larga')")
                .arg(c.codigo)});
    Crear();
    TKelIBDataSet* query = form_->Query;
    query->Close();
    query->SetSelectSQL({"select CODIGO, NOMBRE, DESCRIPCION from OV_DIC_DATO order by CODIGO"});
    query->SetModifySQL(
        {"update OV_DIC_DATO set NOMBRE = :NOMBRE, DESCRIPCION = :DESCRIPCION where CODIGO = :OLD_CODIGO"});
    query->SetRefreshSQL({"select CODIGO, NOMBRE, DESCRIPCION from OV_DIC_DATO where CODIGO = :CODIGO"});
    query->Open();
    Mostrar(nullptr);
    ASSERT_TRUE(query->Locate("CODIGO", c.codigo, {}));
    if (c.leido) {
      ASSERT_EQ(query->FieldByName("DESCRIPCION")->AsString(), QStringLiteral("Descripción larga"));
    }
    query->Edit();
    query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Dato revisado"));
    if (c.escrito) query->FieldByName("DESCRIPCION")->SetAsString(QString::fromUtf8(c.escrito));
    server_->Kill();

    ReintentarTras(QString());
    Guard(form_, [&] { query->Post(); });
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(query->State(), dsBrowse);
    Guard(form_, [&] { form_->IBT()->Commit(); });
    const QString descripcion = c.escrito ? QString::fromUtf8(c.escrito) : QStringLiteral("Descripción larga");
    EXPECT_EQ(Leer(QStringLiteral(
                       "select NOMBRE || '|' || cast(DESCRIPCION as varchar(100)) from OV_DIC_DATO where CODIGO = '%1'")
                       .arg(c.codigo))
                  .toString(),
              QStringLiteral("Dato revisado|") + descripcion);
    delete form_;
    form_ = nullptr;
    delete dueno_;
    dueno_ = nullptr;
    ASSERT_TRUE(ProcessPosted());
  }
}

// F6 on a field whose lookup is a table, with the connection lost: the lost-connection question,
// and after Reintentar F6 opens the lookup with its rows.
TEST_F(ConexionPerdidaTest, F6WithTheConnectionLostAsksAndOpensTheLookupAfterReintentar) {
  Crear();
  TKelIBDataSet* query = form_->Query;
  query->Close();
  query->SetSelectSQL({"select CODIGO, NOMBRE, COD_ESTADO from OV_RECURSO order by CODIGO"});
  query->Open();
  auto* estado = qobject_cast<TKelIBStringField*>(query->FieldByName("COD_ESTADO"));
  ASSERT_TRUE(estado);
  estado->SetOjearTabla("OV_RECURSO_ESTADO");
  estado->SetOjearCampo("CODIGO");
  auto* edit = new TKelDBEdit(form_, form_);
  edit->SetBounds(8, 8, 300, 24);
  edit->SetDataSource(qobject_cast<TDataSource*>(ObjectOf(form_->FindComponent("DS"))));
  edit->SetDataField(QStringLiteral("COD_ESTADO"));
  Mostrar(edit);
  const auto seleccion = []() -> TFormSelTab* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* sel = qobject_cast<TFormSelTab*>(w); sel && sel->isVisible()) return sel;
    return nullptr;
  };
  server_->Kill();

  ReintentarTras(QString());
  KeyTo(form_, Qt::Key_F6);
  ASSERT_TRUE(ProcessPosted());
  EXPECT_FALSE(principal_->GetConexionActual()->ConexionPerdida());
  EXPECT_EQ(seleccion(), nullptr);

  KeyTo(form_, Qt::Key_F6);
  ASSERT_TRUE(ProcessPosted());
  TFormSelTab* sel = seleccion();
  ASSERT_TRUE(sel);
  EXPECT_TRUE(sel->GridSel->DataSet()->Locate("CODIGO", "BAJA", {}));
  sel->BtnCancelar->Click();
  ASSERT_TRUE(ProcessPosted());
  delete form_;
  form_ = nullptr;
  delete dueno_;
  dueno_ = nullptr;
  ASSERT_TRUE(ProcessPosted());
}

// A new record whose post reached the server with its commit, and whose commit's answer was lost:
// the question says that the outcome is not known, and after Reintentar the record is there once,
// on the form as on the server.
TEST_F(ConexionPerdidaTest, ANewRecordWhoseCommitsAnswerIsLostIsStoredOnce) {
  QMap<QString, QString> esperado = Recursos();
  esperado["RESP1"] = QStringLiteral("Recurso nuevo|-");
  Crear();
  Mostrar(nullptr);
  TKelIBDataSet* query = form_->Query;
  query->Append();
  query->FieldByName("CODIGO")->SetAsString("RESP1");
  query->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Recurso nuevo"));
  reenvio_->DropCommitAnswer();
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(),
              QStringLiteral("No se sabe si se guardaron los últimos cambios: compruébelo al volver a conectar."));
    dlg.BtnAceptar->click();
  });
  Guard(form_, [&] { query->Post(); });
  ASSERT_TRUE(ProcessPosted());

  EXPECT_FALSE(principal_->GetConexionActual()->ConexionPerdida());
  EXPECT_EQ(Recursos(), esperado);
  ASSERT_TRUE(query->Active());
  EXPECT_EQ(query->State(), dsBrowse);
  int veces = 0;
  for (query->First(); !query->Eof(); query->Next()) veces += query->FieldByName("CODIGO")->AsString() == "RESP1";
  EXPECT_EQ(veces, 1);
  ConfirmarYCerrar(esperado);
}

}  // namespace ov::test
