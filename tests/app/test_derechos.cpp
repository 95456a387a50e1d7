// An ordinary user (ANA, role OVANTA_USUARIO) in the program: what only an administrator writes
// opens read-only, a table she may only read opens with its rows and no write statement, a
// template is confirmed by an administrator only, and a statement stored in a menu command is one
// SELECT whose rows she edits with her own rights.
#include "activonuevo.h"
#include "errorof.h"
#include "guitestsupport.h"
#include "programasuite.h"
#include "testconnection.h"

#include "app/unitformactivo.h"
#include "app/unitformalbaranventa.h"
#include "app/unitformconsulta.h"
#include "app/unitformdicdatos.h"
#include "app/unitformdicinterno.h"
#include "app/unitformform.h"
#include "app/unitformformplantilla.h"
#include "app/unitformusuario.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/kelderechos.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "framework/errorbd.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/fields.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/menus.h"
#include "platform/report/reportdesigner.h"
#include "platform/timers.h"

#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QThread>

namespace ov::test {
namespace {

using ov::testing::KeysTo;
using ov::testing::KeyTo;
using ov::testing::ModalDriver;
using ov::testing::ProcessPosted;
using ov::testing::ShowAndActivate;

class DerechosTest : public DemoProgramaSuite<TDMAna> {
 protected:
  static void SetUpTestSuite() {
    // Stored commands written by somebody: a statement that acts, ones that read (with their table
    // or without, read-only or not) and one that reads from a procedure that writes.
    Preparar(
        {"create procedure PRUEBA_ESCRIBE returns (N integer) as begin update ALMACEN set NOMBRE = 'Tocado'; "
         "N = 1; suspend; end",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, SOLO_LECTURA, MOSTRAR_TODO, COD_FORM_TIPO) "
         "values (901, 'OVANTA', 'Bloque', 'execute block as begin update ALMACEN set NOMBRE = ''Tocado''; end', "
         "'N', 'N', 'CABLINDET')",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, NOMBRE_TABLA, SOLO_LECTURA, MOSTRAR_TODO, "
         "COD_FORM_TIPO) values (902, 'OVANTA', 'Almacenes', 'select CODIGO, NOMBRE from ALMACEN', 'ALMACEN', 'N', "
         "'N', 'CABLINDET')",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, SOLO_LECTURA, MOSTRAR_TODO, COD_FORM_TIPO) "
         "values (903, 'OVANTA', 'Escribe', 'select N from PRUEBA_ESCRIBE', 'S', 'N', 'CABLINDET')",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, NOMBRE_TABLA, SOLO_LECTURA, MOSTRAR_TODO, "
         "COD_FORM_TIPO) values (904, 'OVANTA', 'Privilegios', 'select COD_USUARIO, COD_GRUPO_PRIV from "
         "OV_USUARIO_PRIV', 'OV_USUARIO_PRIV', 'N', 'N', 'CABLINDET')",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, NOMBRE_TABLA, SOLO_LECTURA, MOSTRAR_TODO, "
         "COD_FORM_TIPO) values (905, 'OVANTA', 'Almacenes', 'select CODIGO, NOMBRE from ALMACEN', 'ALMACEN', 'S', "
         "'N', 'CABLINDET')",
         "insert into Z_COMANDO (ID, COD_APLICACION, DESCRIPCION, SQL, SOLO_LECTURA, MOSTRAR_TODO, COD_FORM_TIPO) "
         "values (906, 'OVANTA', 'Almacenes', 'select CODIGO, NOMBRE from ALMACEN', 'N', 'N', 'CABLINDET')",
         "grant execute on procedure PRUEBA_ESCRIBE to role OVANTA_USUARIO"});
  }
  void TearDown() override {
    delete form_.data();
    ProcessPosted();
  }
  template <class T = TFormCabLinDet>
  T* Abrir(const QString& codigo = QString()) {
    auto* form = qobject_cast<T*>(CrearFormHijo(principal_, &T::staticMetaObject, 0, codigo));
    ProcessPosted();
    form_ = form;
    return form;
  }
  static QStringList Almacenes() { return Consultar("select NOMBRE from ALMACEN order by CODIGO"); }

  QPointer<TFormCabLinDet> form_;
};

TEST(Administrador, IsTheAdministratorsRoleSysdbaOrTheOwner) {
  struct {
    const char *usuario, *rol;
    bool administrador;
  } casos[] = {{"SYSDBA", "", true},
               {"LUIS", "OVANTA_ADMIN", true},
               {"LUIS", "", false},
               {"ANA", "OVANTA_USUARIO", false},
               {"ANA", "", false}};
  auto db = TestDatabase::Create("derechos", {.contents = DatabaseContents::Demo});
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.usuario) + " " + c.rol);
    TestConnection conexion(*db, c.usuario, c.rol);
    EXPECT_EQ(EsAdministrador(&conexion.transaction), c.administrador);
    const quint64 antes = IBStatementCounts().Executed;
    EXPECT_EQ(EsAdministrador(&conexion.transaction), c.administrador);
    EXPECT_EQ(IBStatementCounts().Executed, antes) << "the answer is kept for the connection";
  }
  // Her rights on a table she only reads and on business data.
  TestConnection ana(*db, "ANA", "OVANTA_USUARIO");
  TDerechos derechos(&ana.transaction);
  EXPECT_TRUE(derechos.Puede("OV_USUARIO_PRIV", 'S'));
  EXPECT_FALSE(derechos.Puede("OV_USUARIO_PRIV", 'D'));
  EXPECT_FALSE(derechos.Puede("OV_USUARIO_PRIV", 'I'));
  EXPECT_TRUE(derechos.Puede("ALMACEN", 'U'));
}

// The rights on the tables of a form are read at once: the same answers as table by table, for
// an ordinary user and an administrator, in one statement.
TEST(Administrador, TheRightsOnManyTablesReadAtOnceAreThoseReadOneByOne) {
  auto db = TestDatabase::Create("derechosjuntos", {.contents = DatabaseContents::Demo});
  const QStringList tablas{"OV_USUARIO_PRIV", "ALMACEN", "Z_DIC_CAMPOS", "OV_AGENDA", "NO_EXISTE", " ALMACEN "};
  for (const auto& [usuario, rol] : {std::pair{"ANA", "OVANTA_USUARIO"}, {"LUIS", "OVANTA_ADMIN"}}) {
    TestConnection conexion(*db, usuario, rol);
    TDerechos juntos(&conexion.transaction);
    const quint64 antes = IBStatementCounts().Executed;
    juntos.Leer(tablas);
    EXPECT_EQ(IBStatementCounts().Executed - antes, 1u) << usuario;
    for (const QString& tabla : tablas) {
      TDerechos sola(&conexion.transaction);
      for (const char privilegio : {'S', 'I', 'U', 'D'})
        EXPECT_EQ(juntos.Puede(tabla, privilegio), sola.Puede(tabla, privilegio))
            << usuario << " " << tabla.toStdString() << " " << privilegio;
    }
    EXPECT_EQ(IBStatementCounts().Executed - antes, 1u + tablas.size()) << "every table read by itself once";
  }
  TestConnection ana(*db, "ANA", "OVANTA_USUARIO");
  TDerechos derechos(&ana.transaction);
  derechos.Leer(tablas);
  EXPECT_FALSE(derechos.Puede("Z_DIC_CAMPOS", 'U'));
  EXPECT_TRUE(derechos.Puede("ALMACEN", 'U'));
  EXPECT_FALSE(derechos.Puede("NO_EXISTE", 'S'));
}

TEST(Administrador, TheTableAStatementWrites) {
  EXPECT_EQ(TablaDeEscritura("insert into OV_USUARIO_PRIV (A) values (1)"), "OV_USUARIO_PRIV");
  EXPECT_EQ(TablaDeEscritura("  UPDATE usuario set A = 1"), "USUARIO");
  EXPECT_EQ(TablaDeEscritura("update or insert into \"Mi tabla\" (A) values (1)"), "Mi tabla");
  EXPECT_EQ(TablaDeEscritura("delete from Z_MENU where ID = :OLD_ID"), "Z_MENU");
  EXPECT_EQ(TablaDeEscritura("execute procedure P"), "");
}

TEST_F(DerechosTest, ConfirmingATemplateIsRefusedBeforeAnythingRuns) {
  auto* editor = Abrir<TFormFormPlantilla>();
  ASSERT_TRUE(editor && editor->Cab->Active());
  ASSERT_TRUE(editor->Cab->Locate("CODIGO", "CHKSEG", {}));
  // No question is asked: the refusal comes first.
  EXPECT_EQ(ErrorOf([&] { editor->Confirmar1Click(editor->Confirmar1); }),
            "Solo un administrador puede confirmar plantillas.");
  EXPECT_EQ(Consultar("select CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO = 'CHKSEG'"), QStringList{"N"});
  EXPECT_EQ(Consultar("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'OV_TABLA_DATOS' and "
                      "RDB$FIELD_NAME in ('EPI_CORRECTO', 'ZONA_SENALIZADA')"),
            QStringList{"0"});
  EXPECT_EQ(Consultar("select count(*) from RDB$PROCEDURES where RDB$PROCEDURE_NAME = 'OV_IMPRES_CHKSEG'"),
            QStringList{"0"});
}

// The forms of what only an administrator writes show their rows and write nothing.
TEST_F(DerechosTest, TheAdministratorsFormsOpenReadOnly) {
  const QMetaObject* clases[] = {&TFormFormPlantilla::staticMetaObject, &TFormDicInterno::staticMetaObject,
                                 &TFormDicDatos::staticMetaObject, &TFormUsuario::staticMetaObject};
  for (const QMetaObject* clase : clases) {
    SCOPED_TRACE(clase->className());
    TFormCabLinDet* form = nullptr;
    EXPECT_EQ(ErrorOf([&] {
                form = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, clase, 0, QString()));
                ProcessPosted();
              }),
              "(no error)");
    form_ = form;
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->Cab->Active());
    EXPECT_GT(form->Cab->RecordCount(), 0);
    int datasets = 0;
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* dataSet = qobject_cast<TKelIBDataSet*>(ObjectOf(form->Components(i)));
      if (!dataSet) continue;
      SCOPED_TRACE(dataSet->Name().toStdString());
      EXPECT_FALSE(dataSet->CanModify());
      ++datasets;
    }
    EXPECT_GE(datasets, 2);
    delete form;
    ProcessPosted();
  }
}

// "Configuración > Usuarios" as the menu opens it: no refusal of the server before any click.
TEST_F(DerechosTest, UsersOpensFromTheMenuWithItsRows) {
  auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent("Usuarios1")));
  ASSERT_TRUE(item);
  EXPECT_EQ(ErrorOf([&] {
              item->Click();
              ProcessPosted();
            }),
            "(no error)");
  form_ = qobject_cast<TFormUsuario*>(BuscarFormPorClase(&TFormUsuario::staticMetaObject));
  ASSERT_TRUE(form_);
  EXPECT_GT(form_->Cab->RecordCount(), 1);
  // The groups of the user follow once the header's level timer fires.
  ASSERT_TRUE(form_->Temporizador(0));
  EXPECT_EQ(ErrorOf([&] {
              form_->Temporizador(0)->FireNow();
              ProcessPosted();
            }),
            "(no error)");
  ASSERT_TRUE(form_->Lin->Active());
  EXPECT_GT(form_->Lin->RecordCount(), 0);
  EXPECT_FALSE(form_->Cab->CanModify());
  EXPECT_FALSE(form_->Lin->CanModify());
}

// A change the window cannot make for her reads as a Spanish sentence naming the table and why,
// the dataset's own text kept as details: no right of hers, or a window that only shows its rows.
TEST_F(DerechosTest, AChangeSheCannotMakeIsToldWithTheTableAndTheReason) {
  auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent("Usuarios1")));
  ASSERT_TRUE(item);
  item->Click();
  ProcessPosted();
  QPointer<TFormCabLinDet> usuarios = qobject_cast<TFormUsuario*>(BuscarFormPorClase(&TFormUsuario::staticMetaObject));
  ASSERT_TRUE(usuarios);
  TFormCabLinDet* almacenes = Abrir("ID_COMANDO=905");  // read-only
  ASSERT_TRUE(almacenes);
  TDataSet* lectura = almacenes->ListaDatasets().front();
  const struct {
    const char* caso;
    TDataSet* dataSet;
    void (TDataSet::*cambio)();
    const char* texto;
    const char* detalles;
  } casos[] = {
      {"borrar un usuario", usuarios->Cab, &TDataSet::Delete, "No tiene permiso para borrar en Usuarios.", ""},
      {"añadir un usuario", usuarios->Cab, &TDataSet::Insert, "No tiene permiso para añadir registros en Usuarios.",
       ""},
      {"modificar un usuario", usuarios->Cab, &TDataSet::Edit, "No tiene permiso para modificar registros de Usuarios.",
       ""},
      {"borrar en una consulta", lectura, &TDataSet::Delete, "En esta ventana no se puede borrar en Almacenes.", ""},
      {"modificar en una consulta", lectura, &TDataSet::Edit,
       "En esta ventana no se pueden modificar registros de Almacenes.", ""},
  };
  TDM* dm = dm_->GetConexionActual();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ASSERT_TRUE(c.dataSet->Active());
    std::exception_ptr error;
    try {
      (c.dataSet->*c.cambio)();
    } catch (...) {
      error = std::current_exception();
    }
    ASSERT_TRUE(error);
    const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm);
    EXPECT_EQ(mensaje.Texto, QString::fromUtf8(c.texto));
    EXPECT_EQ(mensaje.Detalles, QString::fromUtf8(c.detalles));
    EXPECT_EQ(c.dataSet->State(), dsBrowse);
  }
  delete usuarios.data();
  ProcessPosted();
}

// The data edit of a field of the form.
TKelDBEdit* EditDe(QWidget* form, const QString& campo) {
  for (auto* edit : form->findChildren<TKelDBEdit*>())
    if (edit->DataField() == campo) return edit;
  return nullptr;
}

// Typing into a field she may not change is refused with the reason, and so are F3 and F4 in a
// window whose rows she may not change: before any question, and Usuarios stays in its record view.
TEST_F(DerechosTest, WhatSheMayNotChangeIsRefusedFirstWithTheReason) {
  QStringList preguntas;
  const auto anterior = AppHooks().MessageDlg;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    preguntas << msg;
    return mrYes;
  };
  const auto restaurar = qScopeGuard([&] { AppHooks().MessageDlg = anterior; });
  const QString protegido = QString::fromUtf8("No tiene permiso para modificar el campo 'Centro de actividad'.");
  struct Caso {
    const char* caso;
    const QMetaObject* clase;
    QString campo;
    std::function<void(QWidget*)> teclas;
    QString mensaje;
  };
  const Caso casos[] = {
      {"escribir en un campo protegido", &TFormActivo::staticMetaObject, "COD_CENTRO_ACTIVIDAD",
       [](QWidget* form) { KeysTo(form, "X"); }, protegido},
      {"borrar un campo protegido", &TFormActivo::staticMetaObject, "COD_CENTRO_ACTIVIDAD",
       [](QWidget* form) { KeyTo(form, Qt::Key_Delete); }, protegido},
      {"escribir en un usuario", &TFormUsuario::staticMetaObject, "NOMBRE", [](QWidget* form) { KeysTo(form, "X"); },
       QString::fromUtf8("No tiene permiso para modificar registros de Usuarios.")},
      {"F3 en usuarios", &TFormUsuario::staticMetaObject, "NOMBRE", [](QWidget* form) { KeyTo(form, Qt::Key_F3); },
       QString::fromUtf8("No tiene permiso para añadir registros en Usuarios.")},
      {"F4 en usuarios", &TFormUsuario::staticMetaObject, "NOMBRE", [](QWidget* form) { KeyTo(form, Qt::Key_F4); },
       QString::fromUtf8("No tiene permiso para borrar en Usuarios.")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    auto* form = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, c.clase, 0, QString()));
    ProcessPosted();
    form_ = form;
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->Cab->Active());
    form->SetDetalleVisible(true);
    ASSERT_TRUE(ShowAndActivate(form));
    TKelDBEdit* edit = EditDe(form, c.campo);
    ASSERT_TRUE(edit);
    edit->setFocus();
    ProcessPosted();
    const QString antes = edit->text();
    const int filas = form->Cab->RecordCount();
    QStringList mensajes;
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      mensajes << dlg.LblMsg->Caption();
      dlg.BtnAceptar->click();
    });
    c.teclas(form);
    ProcessPosted();
    EXPECT_EQ(mensajes, QStringList{c.mensaje});
    EXPECT_TRUE(preguntas.isEmpty()) << preguntas.join(u'|').toStdString();
    EXPECT_TRUE(form->GetDetalleVisible());
    EXPECT_EQ(form->Cab->State(), dsBrowse);
    EXPECT_EQ(form->Cab->RecordCount(), filas);
    EXPECT_EQ(edit->text(), antes);
    delete form;
    ProcessPosted();
  }
}

// In a list the same keys say the same as in the record view: typing, Del and F6 in a cell she
// may not change, whose editor shows.
TEST_F(DerechosTest, WhatSheMayNotChangeInAListIsRefusedWithTheSameReason) {
  const QString protegido = QString::fromUtf8("No tiene permiso para modificar el campo 'Centro de actividad'.");
  const QString usuarios = QString::fromUtf8("No tiene permiso para modificar registros de Usuarios.");
  struct Caso {
    const char* caso;
    const QMetaObject* clase;
    QString campo;
    std::function<void(QWidget*)> teclas;
    QString mensaje;
  };
  const Caso casos[] = {
      {"escribir en un campo protegido", &TFormActivo::staticMetaObject, "COD_CENTRO_ACTIVIDAD",
       [](QWidget* form) { KeysTo(form, "X"); }, protegido},
      {"borrar un campo protegido", &TFormActivo::staticMetaObject, "COD_CENTRO_ACTIVIDAD",
       [](QWidget* form) { KeyTo(form, Qt::Key_Delete); }, protegido},
      {"F6 en un campo protegido", &TFormActivo::staticMetaObject, "COD_CENTRO_ACTIVIDAD",
       [](QWidget* form) { KeyTo(form, Qt::Key_F6); }, protegido},
      {"escribir en un usuario", &TFormUsuario::staticMetaObject, "NOMBRE", [](QWidget* form) { KeysTo(form, "X"); },
       usuarios},
      {"borrar en un usuario", &TFormUsuario::staticMetaObject, "NOMBRE",
       [](QWidget* form) { KeyTo(form, Qt::Key_Delete); }, usuarios},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    auto* form = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, c.clase, 0, QString()));
    ProcessPosted();
    form_ = form;
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->Cab->Active());
    form->SetDetalleVisible(true);
    ASSERT_TRUE(ShowAndActivate(form));
    auto* grid = qobject_cast<TKelDBGrid*>(form->GridLista);
    ASSERT_TRUE(grid && grid->isVisible() && grid->DataSet());
    TField* campo = grid->DataSet()->FieldByName(c.campo);
    grid->setFocus();
    grid->SetSelectedIndex(grid->Columns().ColumnOfField(campo)->Index());
    ProcessPosted();
    const QString antes = campo->AsString();
    QStringList mensajes;
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      mensajes << dlg.LblMsg->Caption();
      dlg.BtnAceptar->click();
    });
    c.teclas(form);
    ProcessPosted();
    EXPECT_EQ(mensajes, QStringList{c.mensaje});
    EXPECT_EQ(grid->DataSet()->State(), dsBrowse);
    EXPECT_EQ(campo->AsString(), antes);
    delete form;
    ProcessPosted();
  }
}

// A report's design she may change but not store: she is told so as the designer opens, is not
// asked to store it at the close, and what is stored stays.
TEST_F(DerechosTest, SheIsToldAtOnceThatHerReportDesignIsNotStored) {
  QStringList mensajes;
  const auto anterior = AppHooks().MessageDlg;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    mensajes << msg;
    return mrYes;
  };
  const auto restaurar = qScopeGuard([&] { AppHooks().MessageDlg = anterior; });
  const QString sql = "select PLANTILLA from VW_TPV_INFORME_FR where CODIGO = 'INF000002'";
  const QString guardado = Consultar(sql).value(0);
  QPointer<TFormConsulta> form = Abrir<TFormConsulta>("ID_COMANDO=2");
  ASSERT_TRUE(form);
  ModalDriver::Instance().NextForm<TReportDesignerForm>([](TReportDesignerForm& disenador) {
    disenador.Change([](TReportDesign& diseno) { diseno.title = "Cambiado por ANA"; });
    disenador.SetModalResult(mrOk);
  });
  form->Diseo1->Click();
  EXPECT_EQ(mensajes,
            QStringList({QString::fromUtf8("No tiene permiso para guardar los diseños de los informes: puede "
                                           "cambiar este diseño y probarlo, pero sus cambios no se guardarán.")}));
  form->Close();
  ProcessPosted();
  EXPECT_TRUE(form.isNull());
  EXPECT_EQ(mensajes.size(), 1) << "no question at the close";
  EXPECT_EQ(Consultar(sql).value(0), guardado);
}

// A table she may only read opens with its rows and without the statements she may not run.
TEST_F(DerechosTest, ATableSheOnlyReadsOpensWithoutWriting) {
  TFormCabLinDet* form = nullptr;
  EXPECT_EQ(ErrorOf([&] { form = Abrir("NOMBRE_TABLA=OV_USUARIO_PRIV;TIPO_FORM=REJILLA"); }), "(no error)");
  ASSERT_TRUE(form);
  ASSERT_EQ(form->ListaDatasets().size(), 1u);
  TDataSet* dataSet = form->ListaDatasets().front();
  ASSERT_TRUE(dataSet->Active());
  EXPECT_GT(dataSet->RecordCount(), 0);
  EXPECT_FALSE(dataSet->CanModify());
  // Business data stays writable.
  form = Abrir("NOMBRE_TABLA=ALMACEN");
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->ListaDatasets().front()->CanModify());
}

// Her new asset, its code stored by Tab in the record view: Escape asks, and Sí removes it under
// her rights; the form stays in its record view.
TEST_F(DerechosTest, EscapeOnHerNewAssetAsksAndSiRemovesIt) {
  const auto borrar = qScopeGuard([] { Exec({"delete from OV_ACTIVO where CODIGO = 'FRESA1'"}); });
  auto* form = Abrir<TFormActivo>();
  ASSERT_TRUE(form && ShowAndActivate(form));
  form->SetDetalleVisible(true);
  ProcessPosted();
  EXPECT_EQ(EscapeEnActivoNuevo(form, "FRESA1", "Fresadora", Respuesta::kSi),
            QStringList{QString::fromUtf8("La fila nueva ya está guardada. ¿Eliminarla?")});
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->GetDetalleVisible());
  EXPECT_EQ(Consultar("select count(*) from OV_ACTIVO where CODIGO = 'FRESA1'"), QStringList{"0"});
}

// A delivery note's record form: a line's Descripción typed over. Escape cancels what is typed
// and does nothing more; once Tab stored it, the change stays and Escape shows the list. One key
// never does both.
TEST_F(DerechosTest, EscapeOnAnExistingLineCancelsOrShowsTheListNeverBoth) {
  const struct {
    const char* nombre;
    bool tab;
    const char* guardado;  // null: the stored description as it was
    bool lista;            // the list shows after Escape
  } casos[] = {
      {"typed, Escape", false, nullptr, false},
      {"typed, Tab, Escape", true, "Filtro CAMBIADO", true},
  };
  const QString sql = "select DESCRIPCION from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 and NRO_LINEA = 10000";
  const QStringList antes = Consultar(sql);
  const auto restaurar = qScopeGuard([&] {
    Exec({QStringLiteral("update LIN_ALBARAN_VENTA set DESCRIPCION = '%1' where NRO_ALBARAN = 1002 and NRO_LINEA = "
                         "10000")
              .arg(antes.value(0))});
  });
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto* form = Abrir<TFormAlbaranVenta>();
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);
    ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
    form->Temporizador(0)->FireNow();
    ASSERT_TRUE(ShowAndActivate(form));
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->DataSet() == form->Lin) grid = g;
    ASSERT_TRUE(grid && grid->isVisible());
    ASSERT_TRUE(form->Lin->Locate("NRO_LINEA", 10000, 0));
    grid->setFocus();
    for (int i = 0; i < grid->Columns().Count(); ++i)
      if (grid->Columns().Items(i)->FieldName() == QLatin1String("DESCRIPCION")) grid->SetSelectedIndex(i);
    ProcessPosted();
    KeysTo(form, "Filtro CAMBIADO");
    if (c.tab) KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    ASSERT_EQ(form->Lin->State(), c.tab ? dsBrowse : dsEdit);
    KeyTo(form, Qt::Key_Escape);
    ProcessPosted();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Lin->State(), dsBrowse);
    EXPECT_EQ(form->GetDetalleVisible(), c.lista);
    EXPECT_EQ(Consultar(sql), c.guardado ? QStringList{c.guardado} : antes);
    delete form;
    ProcessPosted();
  }
}

// Her untouched new delivery note in a list (Down past the last one) takes no number through the
// age commits that make it again: another workstation sees the generator stand still. The first
// value she types takes the number, once, through Z_GEN_SIGUIENTE; a procedure of the program's own
// that defines nothing, so what the connection read of the catalogue stays kept after it.
TEST_F(DerechosTest, HerUntouchedNewRowTakesNoNumberThroughTheAgeCommits) {
  const QScopedValueRollback edad(dm_->SegundosMaxTransaccion, 1);
  const QString generador = QStringLiteral("select gen_id(GEN_CAB_ALBARAN_VENTA, 0) from RDB$DATABASE");
  const QString antes = Consultar(generador).value(0);
  auto restaurar =
      qScopeGuard([&] { Exec({QStringLiteral("alter sequence GEN_CAB_ALBARAN_VENTA restart with %1").arg(antes)}); });
  TFormCabLinDet* form = Abrir("NOMBRE_TABLA=CAB_ALBARAN_VENTA;TIPO_FORM=REJILLA");
  ASSERT_TRUE(form);
  auto* grid = form->findChild<TKelDBGrid*>();
  TDataSet* cab = form->ListaDatasets().front();
  ASSERT_TRUE(grid && cab->Active());
  ASSERT_TRUE(ShowAndActivate(form));
  cab->Last();
  grid->setFocus();
  ProcessPosted();
  ov::testing::KeyTo(form, Qt::Key_Down);
  ProcessPosted();
  ASSERT_EQ(cab->State(), dsInsert);
  EXPECT_TRUE(cab->FieldByName("NRO_ALBARAN")->IsNull());
  for (int commit = 1; commit <= 2; ++commit) {
    SCOPED_TRACE(commit);
    while (form->IBT()->ServerAge() < 1000) QThread::msleep(50);
    EXPECT_TRUE(form->CommitPorEdad());
    ProcessPosted();
    ASSERT_EQ(cab->State(), dsInsert);
    EXPECT_TRUE(cab->FieldByName("NRO_ALBARAN")->IsNull());
    EXPECT_EQ(Consultar(generador), QStringList{antes});
  }
  ASSERT_EQ(ClavePrimaria(form->IBT(), "CAB_ALBARAN_VENTA"), QStringList({"NRO_ALBARAN"}));
  cab->FieldByName("RAZON_SOCIAL")->SetAsString(QStringLiteral("Nueva"));
  const QString numero = QString::number(antes.toLongLong() + 1);
  EXPECT_EQ(cab->FieldByName("NRO_ALBARAN")->AsString(), numero);
  EXPECT_EQ(Consultar(generador), QStringList{numero});
  cab->Cancel();
  EXPECT_EQ(Consultar("select count(*) from CAB_ALBARAN_VENTA where NRO_ALBARAN = " + numero), QStringList{"0"});
  form->IBT()->Rollback();
  const quint64 leidas = IBStatementCounts().Executed;
  EXPECT_EQ(ClavePrimaria(form->IBT(), "CAB_ALBARAN_VENTA"), QStringList({"NRO_ALBARAN"}));
  EXPECT_EQ(IBStatementCounts().Executed, leidas);
}

// A stored command's statement must be one SELECT; with its table its rows can be edited with her
// own rights unless the command is read-only, which reads in a transaction that cannot write; a
// statement without a table only shows rows.
TEST_F(DerechosTest, AStoredCommandsStatementIsOneSelectEditableWithHerRights) {
  const QStringList antes = Almacenes();
  EXPECT_EQ(ErrorOf([&] { Abrir("ID_COMANDO=901"); }), "La consulta del comando de menú no es una SELECT.");
  EXPECT_EQ(Almacenes(), antes);

  const QString escribe = ErrorOf([&] { Abrir("ID_COMANDO=903"); });
  EXPECT_TRUE(escribe.contains("read-only transaction")) << escribe.toStdString();
  EXPECT_EQ(Almacenes(), antes);

  const struct {
    int id;
    bool modificable, lectura;
  } casos[] = {{902, true, false}, {904, false, false}, {905, false, true}, {906, false, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    TFormCabLinDet* form = Abrir("ID_COMANDO=" + QString::number(c.id));
    ASSERT_TRUE(form);
    auto* dataSet = qobject_cast<TIBCustomDataSet*>(form->ListaDatasets().front());
    ASSERT_TRUE(dataSet && dataSet->Active());
    EXPECT_GT(dataSet->RecordCount(), 0);
    EXPECT_EQ(dataSet->CanModify(), c.modificable);
    EXPECT_EQ(dataSet->Transaction() != form->IBT(), c.lectura);
    EXPECT_EQ(dataSet->Transaction()->Params().ToQStringList().contains("read"), c.lectura);
  }

  // Her edit through the command reaches the database.
  TFormCabLinDet* form = Abrir("ID_COMANDO=902");
  ASSERT_TRUE(form);
  TDataSet* dataSet = form->ListaDatasets().front();
  const QString nombre = dataSet->FieldByName("NOMBRE")->AsString();
  dataSet->Edit();
  dataSet->FieldByName("NOMBRE")->SetAsString("Cambiado por Ana");
  dataSet->Post();
  form->IBT()->CommitRetaining();
  EXPECT_TRUE(Almacenes().contains("Cambiado por Ana"));
  dataSet->Edit();
  dataSet->FieldByName("NOMBRE")->SetAsString(nombre);
  dataSet->Post();
  form->IBT()->CommitRetaining();
  EXPECT_EQ(Almacenes(), antes);
}

// Her new incident report, whose Requiere parada she reads and may not write, with a spare part
// typed into its lines: F4 and Sí in the header delete it with its line, and the window then closes
// without asking her to confirm it first. Another workstation that confirmed it meanwhile keeps it:
// her delete is refused and every row of the document stays.
TEST_F(DerechosTest, SheDeletesHerUnconfirmedDocumentWhateverItemsSheMayNotWrite) {
  const struct {
    const char* nombre;
    bool confirmadoEnOtroPuesto;
  } casos[] = {{"hers alone", false}, {"confirmed meanwhile by another workstation", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    QPointer<TFormForm> form = Abrir<TFormForm>("COD_FORM_PLANTILLA=INCID;SOLO_INSERTAR=S");
    ASSERT_TRUE(form && ShowAndActivate(form));
    form->CtrlSYS_COD_ACTIVO->setFocus();
    KeysTo(form, "TORNO1");
    KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    TDataSet* cab = form->Arbol()->DataSet;
    ASSERT_EQ(cab->State(), dsBrowse);
    const QString nro = cab->FieldByName("SYS_NRO_DOC")->AsString();
    const QString documento =
        "select SYS_NRO_GRID, SYS_CONFIRMADO from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro + " order by 1";
    const auto limpiar = qScopeGuard([&] { Exec({"delete from OV_TABLA_DATOS where SYS_NRO_DOC = " + nro}); });
    form->Temporizador(0)->FireNow();
    ProcessPosted();
    TDBGrid* repuestos = nullptr;
    for (TFormArbol* n = form->Arbol(); n; n = SiguienteNodo(n, form->Arbol(), false))
      if (n->CodDicDato == QLatin1String("REPUESTO")) repuestos = qobject_cast<TDBGrid*>(n->Padre->Rejilla);
    ASSERT_TRUE(repuestos && repuestos->isVisible());
    repuestos->setFocus();
    ProcessPosted();
    KeysTo(form, "FILT-AC");
    KeyTo(form, Qt::Key_Tab);
    KeysTo(form, "3");
    KeyTo(form, Qt::Key_Down);
    ProcessPosted();
    form->CtrlSYS_COD_ACTIVO->setFocus();
    ProcessPosted();
    form->IBT()->CommitRetaining();
    ASSERT_EQ(Consultar(documento), QStringList({"-1|N", "60000|N"}));
    if (c.confirmadoEnOtroPuesto)
      Exec({"update OV_TABLA_DATOS set SYS_CONFIRMADO = 'S' where SYS_NRO_DOC = " + nro + " and SYS_NRO_GRID = -1"});
    QStringList cajas;
    ModalDriver::Instance().SetOtherWindows([&cajas](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        cajas << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    KeyTo(form, Qt::Key_F4);
    ProcessPosted();
    for (const auto& r : ov::testing::TakeExceptionReports()) cajas << r.message;
    ASSERT_FALSE(cajas.isEmpty());
    EXPECT_EQ(cajas.takeFirst(), QString::fromUtf8("¿Eliminar registro?"));
    if (c.confirmadoEnOtroPuesto) {
      EXPECT_EQ(cajas.size(), 1) << cajas.join(u'\n').toStdString();
      EXPECT_EQ(Consultar(documento), QStringList({"-1|S", "60000|N"}));
    } else {
      EXPECT_TRUE(cajas.isEmpty()) << cajas.join(u'\n').toStdString();
      EXPECT_EQ(Consultar(documento), QStringList{});
      form->Close();
      ProcessPosted();
      EXPECT_FALSE(form) << "the window closes: nothing is left to confirm";
      EXPECT_TRUE(cajas.isEmpty()) << cajas.join(u'\n').toStdString();
    }
    ModalDriver::Instance().SetOtherWindows(nullptr);
    delete form.data();
    ProcessPosted();
  }
}

}  // namespace
}  // namespace ov::test
