// What the user reads for the errors of everyday entry raised by the engine on the demo schema:
// a Spanish sentence with the dictionary's labels, the engine's text and codes kept as details.
#include "frameworktest.h"

#include "datasets/kelibdataset.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/errorbd.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "platform/datamodule.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

#include <QScopeGuard>

#include <cerrno>
#include <functional>

namespace ov::test {

namespace {

// Adds nothing to DemoSuite; it only gives these tests their own suite name.
class ErrorBDTest : public DemoSuite {};

// The error that Sql raises on db, rolled back.
std::exception_ptr ErrorDe(TKelDB& db, const QString& sql) {
  // The connection's default read-write query runs the statement. Any exception is captured rather
  // than propagated, so the caller gets a null pointer when the statement succeeds.
  TIBQuery* query = db.DefaultRWQuery();
  std::exception_ptr error;
  try {
    query->SQL()->SetText(sql);
    query->ExecSQL();
  } catch (...) {
    error = std::current_exception();
  }
  // Rolled back whether or not the statement failed, so one that unexpectedly succeeds leaves
  // nothing behind for the next case.
  query->Transaction()->Rollback();
  return error;
}

TEST_F(ErrorBDTest, EverydayEntryErrorsReadInSpanishWithTheEngineTextAsDetails) {
  // Builds the main window, whose current connection dm reaches the demo database; db is the
  // connection most cases run on.
  Configurar();
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  TKelDB& db = *dm->KelDB();
  // ANA's role may only read the stored builds.
  TKelDB ana(database_->ConnectionString(), QStringLiteral("ANA"), QStringLiteral("OVANTA_USUARIO"),
             database_->Password());
  // Second connection under the OVANTA_ADMIN role, for the case where granting a role is refused
  // even to that role.
  TKelDB luis(database_->ConnectionString(), QStringLiteral("LUIS"), QStringLiteral("OVANTA_ADMIN"),
              database_->Password());
  // One statement for each kind of engine error, with the exact sentence and the category
  // MensajeErrorBD must report. db is a reference, so each case picks the connection it runs on.
  struct Case {
    const char* name;
    TKelDB& db;
    QString sql;
    QString texto;
    TIBErrorCategory categoria;
  };
  // Not null is reported as CheckViolation, not as a category of its own. The check over two
  // columns falls back to naming both labels. Truncation, overflow, the trigger's message, a
  // refused permission or grant, a character set failure and any other refusal all fall in Other.
  const Case cases[] = {
      {"primary key", db, "insert into PRODUCTO (CODIGO) values ('FILT-AC')",
       "Ya existe un registro de Productos con Código 'FILT-AC'.", TIBErrorCategory::UniqueViolation},
      {"not null", db, "insert into PRODUCTO (DESCRIPCION) values ('Sin código')",
       "El campo 'Código' de Productos debe tener un valor.", TIBErrorCategory::CheckViolation},
      {"check of a list of values", db, "insert into TERCERO (TIPO, CODIGO) values ('XXX', 'T1')",
       "El campo 'Tipo' de Terceros solo admite 'CLI', 'PRO' o 'EMP'.", TIBErrorCategory::CheckViolation},
      {"check of a range", db, "insert into OV_TURNO_LIN (COD_TURNO, NRO_PERIODO) values ('MAN', 999)",
       "El campo 'Periodo' de Periodos de turno debe estar entre 1 y 288.", TIBErrorCategory::CheckViolation},
      {"check of upper case", db, "insert into USUARIO (CODIGO) values ('Pepe')",
       "El campo 'Usuario' de Usuarios debe estar en mayúsculas.", TIBErrorCategory::CheckViolation},
      {"check of a pattern", db, "insert into OV_RECURSO_ESTADO (CODIGO, COLOR) values ('ROSA', 'ff8080')",
       "El campo 'Color' de Estados de recurso debe tener 6 cifras o letras mayúsculas de la A a la F.",
       TIBErrorCategory::CheckViolation},
      {"check of a pattern and a prefix", db, "insert into OV_DIC_DATO (CODIGO) values ('SYS_X')",
       "El campo 'Código' de Diccionario de datos debe tener 1 letra mayúscula de la A a la Z, después hasta 30 "
       "letras mayúsculas de la A a la Z, cifras o '_' y no empezar por 'SYS_'.",
       TIBErrorCategory::CheckViolation},
      {"check that cannot be told", db,
       "insert into OV_VISTA_GRANULARIDAD (CODIGO, MINUTOS_PERIODO, MINUTOS_TOTAL) values ('7M', 7, 70)",
       "Los campos 'Minutos por casilla' y 'Minutos en total' de Granularidades de agenda no admiten esos valores "
       "juntos: corríjalos.",
       TIBErrorCategory::CheckViolation},
      {"domain check", db, "insert into TERCERO (TIPO, CODIGO, NO_F6) values ('CLI', 'T9', 'X')",
       "El valor 'X' no es válido para el campo 'Bloqueado' de Terceros.", TIBErrorCategory::CheckViolation},
      {"foreign key, missing code", db, "insert into EMPRESA_COMUNICACION (CODIGO) values ('NO-EXISTE')",
       "No existe el código en la tabla 'Empresa'", TIBErrorCategory::ForeignKeyViolation},
      {"foreign key, code in use", db, "delete from PRODUCTO where CODIGO = 'MO-HORA'",
       "El código se usa en la tabla 'Líneas de albarán'", TIBErrorCategory::ForeignKeyViolation},
      {"string truncation", db, "insert into PRODUCTO (CODIGO) values ('ABCDEFGHIJKLMNOPQRSTU')",
       "Un texto es demasiado largo: el campo admite 20 caracteres y tiene 21.", TIBErrorCategory::Other},
      {"numeric overflow", db, "update PRODUCTO set PRECIO_VENTA = PRECIO_VENTA * 1e15",
       "Un número es demasiado grande para su campo.", TIBErrorCategory::Other},
      {"raised by a trigger", db, "update OV_FORM_PLANTILLA_LIN set NOMBRE = NOMBRE where COD_FORM_PLANTILLA = 'INCID'",
       QString::fromUtf8("La plantilla INCID está confirmada y tiene formularios: no se pueden cambiar sus líneas."),
       TIBErrorCategory::Other},
      {"no permission", ana, "insert into EJECUTABLES (EJEC_NOMBRE, EJEC_FECHA) values ('X', current_timestamp)",
       "No tiene permiso para añadir registros en EJECUTABLES.", TIBErrorCategory::Other},
      {"a role granted by an administrator of the program", luis, "grant OVANTA_USUARIO to PEPE",
       "No puede conceder ni retirar ese rol o permiso. Lo hace el propietario de la base de datos (SYSDBA) o quien "
       "lo tenga con opción de concederlo.",
       TIBErrorCategory::Other},
      {"a character the column cannot hold", db, "update PRODUCTO set DESCRIPCION = 'Coste 12 €'",
       "Un texto tiene caracteres que no pasan entre el juego de caracteres del programa y el de la base de datos: "
       "escríbalo sin ellos o pida al administrador que corrija el texto guardado.",
       TIBErrorCategory::Other},
      {"any other refusal of the server", db, "update PRODUCTO set PRECIO_VENTA = cast('x' as integer)",
       "La base de datos no ha podido hacer la operación. En Detalles está el motivo que da el servidor; si no sabe "
       "corregirlo, consulte al administrador.",
       TIBErrorCategory::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every statement here must fail; ASSERT stops the case before a message is built from a null
    // pointer.
    const std::exception_ptr error = ErrorDe(c.db, c.sql);
    ASSERT_TRUE(error);
    // dm gives MensajeErrorBD the connection behind the labels in the expected sentences, such as
    // Productos and Código.
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm);
    EXPECT_EQ(mensaje.Texto, c.texto);
    EXPECT_EQ(mensaje.Categoria, c.categoria);
    // The engine's own text and its codes are never dropped.
    const QString motor = ExceptionMessage(error);
    EXPECT_TRUE(mensaje.Detalles.startsWith(motor)) << mensaje.Detalles.toStdString();
    // The details must both begin with the engine's own message and include its SQLCODE line.
    EXPECT_TRUE(mensaje.Detalles.contains(QStringLiteral("SQLCODE -"))) << mensaje.Detalles.toStdString();
    // A constraint's name is the engine's, under the details only.
    EXPECT_FALSE(mensaje.Texto.contains(QStringLiteral("CK_"))) << mensaje.Texto.toStdString();
    // A server in another language, or a new wording: the names come from the error's arguments.
    const auto* servidor = ExceptionAs<EIBInterBaseError>(error);
    ASSERT_TRUE(servidor);
    // Rebuilt with the same SQL code, engine code, code list and arguments, but with an unrelated
    // message text. The sentence must come out identical, so it may depend only on codes and
    // arguments, never on the server's wording.
    EIBInterBaseError otroIdioma(servidor->SQLCode(), servidor->IBErrorCode(), QStringLiteral("Fehler: \"X\" = 'Y'"),
                                 servidor->ErrorCodes());
    otroIdioma.SetArguments(servidor->AllArguments());
    EXPECT_EQ(MensajeErrorBD(std::make_exception_ptr(otroIdioma), dm).Texto.toStdString(), c.texto.toStdString());
  }
}

// An exception that is not a database error, with no connection, keeps its text unchanged and has
// no details.
TEST_F(ErrorBDTest, OtherErrorsKeepTheirText) {
  const std::exception_ptr error = std::make_exception_ptr(Exception(QStringLiteral("No se encontró el albarán")));
  const TMensajeErrorBD mensaje = MensajeErrorBD(error, nullptr);
  EXPECT_EQ(mensaje.Texto, QStringLiteral("No se encontró el albarán"));
  EXPECT_TRUE(mensaje.Detalles.isEmpty());
}

// Another workstation changed or deleted the centre this one edits: the question shows, for each
// value typed, the dictionary's label, what was typed and what the row holds now; Cancelar drops
// the edit and writes nothing.
TEST_F(ErrorBDTest, TheChangedRecordQuestionShowsWhatWasTypedBesideWhatTheRowHoldsNow) {
  // Each case lets another connection update or delete the row between this dataset's Edit and
  // Post, so Post fails with a changed record error.
  Configurar();
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  const struct {
    const char* codigo;
    QString otro;  // what the other workstation runs
    QString lineas;
  } casos[] = {
      {"CAMB1", "update OV_CENTRO_ACTIVIDAD set NOMBRE = 'Nave (otro puesto)' where CODIGO = 'CAMB1'",
       "Nombre: usted escribió 'Nave (este puesto)'; ahora es 'Nave (otro puesto)'\n"
       "Almacén: usted escribió (vacío); ahora es 'ALM01'"},
      {"CAMB2", "update OV_CENTRO_ACTIVIDAD set NOMBRE = null where CODIGO = 'CAMB2'",
       "Nombre: usted escribió 'Nave (este puesto)'; ahora es (vacío)\n"
       "Almacén: usted escribió (vacío); ahora es 'ALM01'"},
      {"CAMB3", "delete from OV_CENTRO_ACTIVIDAD where CODIGO = 'CAMB3'",
       "Nombre: usted escribió 'Nave (este puesto)'\nAlmacén: usted escribió (vacío)\n"
       "El registro ya no existe: otro usuario lo ha eliminado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigo);
    const QString codigo = QString::fromLatin1(c.codigo);
    // A fresh row per case, with a name and a warehouse, so the cases don't interfere and
    // COD_ALMACEN has a value to clear.
    Exec({"insert into OV_CENTRO_ACTIVIDAD (CODIGO, NOMBRE, COD_ALMACEN) values ('" + codigo + "', 'Nave', 'ALM01')"});
    TIBTransaction tr;
    tr.SetDefaultDatabase(dm->IBDBProd());
    // nowait makes a conflicting write fail at once instead of waiting for the other writer.
    tr.Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
    TKelIBDataSet centros;
    centros.SetDatabase(dm->IBDBProd());
    centros.SetTransaction(&tr);
    centros.SetSelectSQL(
        {"select CODIGO, NOMBRE, COD_ALMACEN from OV_CENTRO_ACTIVIDAD where CODIGO = '" + codigo + "'"});
    centros.SetModifySQL(
        {"update OV_CENTRO_ACTIVIDAD set NOMBRE = :NOMBRE, COD_ALMACEN = :COD_ALMACEN where CODIGO = :OLD_CODIGO"});
    // Open and Edit happen before the other change, so the dataset holds 'Nave' and ALM01 as read.
    tr.StartTransaction();
    centros.Open();
    centros.Edit();
    centros.FieldByName("NOMBRE")->SetAsString("Nave (este puesto)");
    centros.FieldByName("COD_ALMACEN")->Clear();
    // Exec runs outside tr and plays the other workstation.
    Exec({c.otro});
    std::exception_ptr error;
    try {
      centros.Post();
    } catch (...) {
      error = std::current_exception();
    }
    // Post must have failed; the message and the dialog below are built from that error.
    ASSERT_TRUE(error);
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm);
    // ASSERT, because ResolverRegistroCambiado's dialog is only expected for this category.
    ASSERT_EQ(mensaje.Categoria, TIBErrorCategory::RecordChanged);
    QString visto;
    // The driver answers the next modal TDlgMsg: it records the question, keeps a screenshot for
    // the first case only, and clicks Cancelar.
    testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      visto = dlg.LblMsg->Caption();
      if (codigo == "CAMB1") testing::SaveScreenshot(&dlg, "registro-cambiado");
      dlg.BtnCancelar->click();
    });
    // Shows the question built from mensaje.Texto and the failed edit. Cancelar must cancel the
    // edit, leaving the dataset browsing 'Nave', the value it read.
    ResolverRegistroCambiado(error, mensaje.Texto, dm);
    EXPECT_EQ(visto, "Otro usuario ha modificado este registro después de que usted lo leyera.\n\n" + c.lineas +
                         "\n\n¿Recargar el registro como está ahora o cancelar sus cambios?");
    EXPECT_EQ(centros.State(), dsBrowse);
    EXPECT_EQ(centros.FieldByName("NOMBRE")->AsString(), "Nave");
    // Committing tr must write nothing. The row holds the other workstation's name, or null read
    // as '-', or is gone, but never this workstation's text.
    tr.Commit();
    EXPECT_NE(Scalar("select coalesce(NOMBRE, '-') from OV_CENTRO_ACTIVIDAD where CODIGO = '" + codigo + "'"),
              QVariant("Nave (este puesto)"));
  }
}

// A real engine error as the user meets it: the sentence, and the engine's text and codes in the
// message's details, shown and hidden on demand; a message without details offers none.
TEST_F(ErrorBDTest, TheMessageShowsTheSentenceAndTheEngineTextInItsDetails) {
  Configurar();
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  // A duplicate primary key on the demo data. The check on motor confirms the engine really raised
  // that error before the dialog is examined.
  const std::exception_ptr error = ErrorDe(*dm->KelDB(), "insert into PRODUCTO (CODIGO) values ('FILT-AC')");
  ASSERT_TRUE(error);
  const QString motor = ExceptionMessage(error);
  ASSERT_TRUE(motor.contains(QStringLiteral("PRIMARY or UNIQUE KEY"))) << motor.toStdString();
  bool visto = false;
  // Answers the dialog opened by AppPropsException below; visto proves that it appeared.
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    visto = true;
    EXPECT_EQ(dlg.LblMsg->Caption(), QStringLiteral("Ya existe un registro de Productos con Código 'FILT-AC'."));
    EXPECT_TRUE(dlg.BtnDetalles->isVisible());
    EXPECT_FALSE(dlg.MemoDetalles->isVisible());
    // Height and message geometry are saved to compare after the details are opened and closed.
    const int alto = dlg.Height();
    const QRect mensaje = dlg.LblMsg->geometry();
    dlg.BtnDetalles->click();
    // The click's effects are checked only after ProcessPosted has run the posted events.
    ov::testing::ProcessPosted();
    EXPECT_TRUE(dlg.MemoDetalles->isVisible());
    EXPECT_TRUE(dlg.MemoDetalles->ReadOnly());
    // The memo keeps the engine's lines, with plain line feeds.
    EXPECT_TRUE(
        dlg.MemoDetalles->Text().startsWith(QString(motor).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
        << dlg.MemoDetalles->Text().toStdString();
    EXPECT_TRUE(dlg.MemoDetalles->Text().contains(QStringLiteral("SQLCODE -")));
    // The details come below the message, which keeps its room.
    EXPECT_GT(dlg.Height(), alto);
    // The message label keeps its height, and the memo starts at or below the label's bottom edge.
    EXPECT_EQ(dlg.LblMsg->geometry().height(), mensaje.height());
    EXPECT_GE(dlg.MemoDetalles->mapTo(&dlg, QPoint(0, 0)).y(),
              dlg.LblMsg->mapTo(&dlg, QPoint(0, mensaje.height())).y());
    ov::testing::SaveScreenshot(&dlg, "mensaje-detalles");
    dlg.BtnDetalles->click();
    ov::testing::ProcessPosted();
    EXPECT_FALSE(dlg.MemoDetalles->isVisible());
    // Closing the details returns the dialog to exactly its first height.
    EXPECT_EQ(dlg.Height(), alto);
    dlg.BtnAceptar->click();
  });
  // The application's exception handler shows the message, the same path an error in a window
  // takes.
  principal->AppPropsException(nullptr, error);
  EXPECT_TRUE(visto);

  // A plain message with no details must hide the Detalles button.
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_FALSE(dlg.BtnDetalles->isVisible());
    dlg.BtnAceptar->click();
  });
  // The dialog for this message is answered by the handler registered just above.
  MostrarMensaje(QStringLiteral("Registro guardado."));
}

// The server's disk is full: the user reads that nothing was saved, with the engine's text in
// the details, and the edit stays as typed to be saved later. Over the network the system's error
// number does not come with the engine's codes.
TEST_F(ErrorBDTest, AFullDiskOnTheServerSaysNothingWasSavedAndKeepsTheEngineTextAsDetails) {
  Configurar();
  auto principal = CrearPrincipal();
  // Both cases share the I/O error text; the exception is built by hand instead of filling a real
  // disk.
  const QString escritura = QStringLiteral(
      "I/O error during \"write\" operation for file \"/srv/ovanta/ovanta.fdb\"\r\n-Error while trying to write to "
      "file");
  const struct {
    const char* caso;
    QList<int> sistema;
    QString motor;
  } casos[] = {
      {"a local server", {ENOSPC}, escritura + QStringLiteral("\r\n-No space left on device")},
      {"over the network", {}, escritura},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // SQLCODE -902 with isc_io_error and isc_io_write_err as codes. Only the system errors differ,
    // ENOSPC locally and none over the network, and both must still be classed DiskFull.
    EIBInterBaseError lleno(-902, int(isc_io_error), c.motor, {int(isc_io_error), int(isc_io_write_err)});
    lleno.SetSystemErrors(c.sistema);
    const std::exception_ptr error = std::make_exception_ptr(lleno);
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, principal->GetConexionActual());
    EXPECT_EQ(mensaje.Categoria, TIBErrorCategory::DiskFull);
    // A full disk must not be classed as a lost connection.
    EXPECT_FALSE(ConexionPerdida(mensaje.Categoria));
    bool visto = false;
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      visto = true;
      EXPECT_EQ(dlg.LblMsg->Caption(),
                "El servidor no tiene espacio en disco para guardar los cambios; no se ha guardado nada.");
      dlg.BtnDetalles->click();
      ov::testing::ProcessPosted();
      // The memo must start with each case's own engine text, with CR LF turned into line feeds.
      EXPECT_TRUE(
          dlg.MemoDetalles->Text().startsWith(QString(c.motor).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))))
          << dlg.MemoDetalles->Text().toStdString();
      dlg.BtnAceptar->click();
    });
    principal->AppPropsException(nullptr, error);
    EXPECT_TRUE(visto);
  }
}

// Products read by a dataset named "Cab" on the read-only transaction of Dm, closed.
void LeerProductos(TKelIBDataSet& productos, TDM* dm) {
  // The name "Cab" is the prefix of the English details expected later, and WriteTableName gives
  // PRODUCTO, which the messages call Productos. The dataset is left closed.
  productos.SetName(QStringLiteral("Cab"));
  productos.SetDatabase(dm->IBDBProd());
  productos.SetTransaction(dm->IBTrProdRO());
  productos.WriteTableName(QStringLiteral("PRODUCTO"));
  productos.SetSelectSQL({QStringLiteral("select CODIGO, DESCRIPCION from PRODUCTO")});
}

// The failures the data layers find themselves name the table the data comes from by the
// dictionary's title; their English text is kept as details.
TEST_F(ErrorBDTest, TheDataLayersOwnFailuresNameTheTable) {
  Configurar();
  auto principal = CrearPrincipal();
  TDM* dm = principal->GetConexionActual();
  TKelIBDataSet productos;
  LeerProductos(productos, dm);
  // The cases share one dataset and run in order. The first finds it closed, the second opens it,
  // the third and fourth find it open and browsing, and the fifth closes it and empties its query.
  const struct {
    const char* caso;
    std::function<void()> accion;
    QString texto;
    QString detalles;
  } casos[] = {
      {"closed", [&] { productos.Next(); }, "No se puede hacer esta operación: los datos de Productos están cerrados.",
       "Cab: Cannot perform this operation on a closed dataset"},
      {"missing field",
       [&] {
         productos.Open();
         // Open succeeds; only looking up the unknown field throws.
         productos.FieldByName(QStringLiteral("PRECIO_X"));
       },
       "No se encuentra el campo 'PRECIO_X' en los datos de Productos.", "Cab: Field 'PRECIO_X' not found"},
      {"open", [&] { productos.FieldByName(QStringLiteral("CODIGO"))->SetSize(30); },
       "No se puede hacer esta operación mientras los datos de Productos están abiertos.",
       "Cab: Cannot perform this operation on an open dataset"},
      {"not editing", [&] { productos.FieldByName(QStringLiteral("DESCRIPCION"))->SetAsString(QStringLiteral("x")); },
       "No se puede cambiar ni guardar el registro: los datos de Productos no se están editando.", "Not in edit mode"},
      {"empty query",
       [&] {
         // Closed first, so that Open is what fails, on the empty query.
         productos.Close();
         productos.SetSelectSQL({});
         productos.Open();
       },
       "La consulta de los datos de Productos no tiene instrucción.", "Empty query"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    std::exception_ptr error;
    try {
      c.accion();
    } catch (...) {
      error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm);
    EXPECT_EQ(mensaje.Texto, c.texto);
    // The details are exactly the data layer's English text, with no SQLCODE part, since no engine
    // error is involved.
    EXPECT_EQ(mensaje.Detalles, c.detalles);
  }
}

// An action of a window on data that is not open ends in the program's message: the Spanish
// sentence naming the table, the English text under Detalles.
TEST_F(ErrorBDTest, AnActionOnClosedDataShowsTheProgramsMessageInSpanish) {
  Configurar();
  auto principal = CrearPrincipal();
  // The current exception handler is saved and cleared, and qScopeGuard puts it back on every exit
  // from the test, including an early one.
  const TExceptionEvent recorder = principal->OnException();
  principal->SetOnException(nullptr);
  const auto restaurar = qScopeGuard([&] { principal->SetOnException(recorder); });
  TKelIBDataSet productos;
  LeerProductos(productos, principal->GetConexionActual());
  // A designed form with one button whose click steps the closed dataset, as a window's action
  // would.
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  auto* siguiente = Make<TButton>(form.get(), form.get(), QStringLiteral("BtnSiguiente"));
  siguiente->OnClick = [&](QObject*) { productos.Next(); };
  bool visto = false;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    visto = true;
    EXPECT_EQ(dlg.LblMsg->Caption(), "No se puede hacer esta operación: los datos de Productos están cerrados.");
    EXPECT_TRUE(dlg.BtnDetalles->isVisible());
    dlg.BtnDetalles->click();
    ov::testing::ProcessPosted();
    EXPECT_EQ(dlg.MemoDetalles->Text(), "Cab: Cannot perform this operation on a closed dataset");
    ov::testing::SaveScreenshot(&dlg, "mensaje-plataforma");
    dlg.BtnAceptar->click();
  });
  // The click's handler throws; once posted events are processed the program's dialog must have
  // been shown and answered.
  siguiente->click();
  ov::testing::ProcessPosted();
  EXPECT_TRUE(visto);
}

}  // namespace

}  // namespace ov::test
