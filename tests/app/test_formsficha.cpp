// The master-file forms on the demo database, opened from the main form's menu: each one edits a
// row and saves it; a delivery note takes a new line with its numbers at once; a user's
// privilege group changes alone; and a picture of a delivery note with its lines.
#include "activonuevo.h"
#include "errorof.h"
#include "filastest.h"
#include "guitestsupport.h"
#include "programasuite.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformactivo.h"
#include "app/unitformalbaranventa.h"
#include "app/unitformcentroactividad.h"
#include "app/unitformconsulta.h"
#include "app/unitformform.h"
#include "app/unitformformplantilla.h"
#include "app/unitformopciones.h"
#include "app/unitformprincipal.h"
#include "app/unitformprueba4.h"
#include "app/unitformselplantilla.h"
#include "app/unitformturno.h"
#include "app/unitformusuario.h"
#include "app/unitprograma.h"
#include "datasets/kelibdataset.h"
#include "framework/keldbedit.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformseltab.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "platform/timers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

class FormsFichaTest : public DemoProgramaSuite<TDMPrincipalPrueba> {
 protected:
  void TearDown() override {
    delete form_.data();
    ProcessPosted();
    // The demo's delivery note 1002 has two lines; a test's lines go with it.
    Exec({"delete from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 and NRO_LINEA > 20000"});
  }

  // Opens a form as the main form's menu entry does; the form of that class.
  template <class T = TFormCabLinDet>
  T* PorMenu(const QString& entrada, const QMetaObject* clase = &T::staticMetaObject) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(entrada)));
    if (!item) return nullptr;
    item->Click();
    ProcessPosted();
    auto* form = qobject_cast<T*>(BuscarFormPorClase(clase));
    form_ = form;
    return form;
  }
  // The master file of a menu entry, shown and on its record view.
  TFormCabLinDet* RegistroPorMenu(const QString& entrada, const QMetaObject* clase) {
    auto* form = PorMenu<TFormCabLinDet>(entrada, clase);
    if (!form || !ov::testing::ShowAndActivate(form)) return nullptr;
    if (form->GetDetalleVisible()) {
      ov::testing::KeyTo(form, Qt::Key_F5);  // the record
      ProcessPosted();
    }
    return form;
  }
  template <class T>
  T* Abrir() {
    auto* form = qobject_cast<T*>(CrearFormHijo(principal_, &T::staticMetaObject, 0, QString()));
    ProcessPosted();
    form_ = form;
    return form;
  }
  // The grid the form shows its rows in: its list, or the header's own grid.
  static TDBGrid* RejillaVisible(TForm* form) {
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->isVisible() && g->DataSet() && g->DataSet()->Active()) grid = g;
    return grid;
  }
  // Every stored product as "CODIGO|DESCRIPCION", by code.
  static QStringList ProductosGuardados() {
    return Filas(*database_, "select CODIGO, DESCRIPCION from PRODUCTO order by 1", u'|');
  }
  // Productos opened from its menu and shown: its grid, null when the form or grid is missing.
  TDBGrid* ProductosMostrados() {
    TFormCabLinDet* form = PorMenu("MNUFICPRODUCTOS");
    return form && ov::testing::ShowAndActivate(form) ? RejillaVisible(form) : nullptr;
  }
  // The grid column of a field, -1 when none shows it.
  static int Columna(TDBGrid* grid, const char* campo) {
    for (int i = 0; i < grid->Columns().Count(); ++i)
      if (grid->Columns().Items(i)->FieldName() == QLatin1String(campo)) return grid->GridColOf(i);
    return -1;
  }
  static void Clic(TDBGrid* grid, int col, int row) {
    ov::testing::ClickAt(grid->viewport(), grid->CellRect(col, row).center());
    ProcessPosted();
  }
  // Plantillas de formularios on REVDIA, its documents (F10), and Shift+F6 on a document's
  // template: the template's record form, null when a step fails; lista gets the Plantillas window.
  TFormFormPlantilla* FichaDeLaPlantillaDeUnDocumento(QPointer<TFormFormPlantilla>& lista) {
    lista = PorMenu<TFormFormPlantilla>("Plantillasdeformularios1");
    if (!lista || !ov::testing::ShowAndActivate(lista) || !lista->Cab->Locate("CODIGO", "REVDIA", {})) return nullptr;
    ov::testing::KeyTo(lista, Qt::Key_F10);
    ProcessPosted();
    auto* documentos = qobject_cast<TFormForm*>(BuscarFormPorClase(&TFormForm::staticMetaObject));
    if (!documentos || !ov::testing::ShowAndActivate(documentos)) return nullptr;
    TDBGrid* grid = RejillaVisible(documentos);
    if (!grid) return nullptr;
    Clic(grid, Columna(grid, "SYS_COD_PLANTILLA"), grid->Row());
    ov::testing::KeyTo(documentos, Qt::Key_F6, Qt::ShiftModifier);
    ProcessPosted();
    QList<TFormFormPlantilla*> fichas;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TFormFormPlantilla*>(w); f && f != lista) fichas << f;
    return fichas.size() == 1 ? fichas.front() : nullptr;
  }
  static QStringList Edits(TForm* form) {
    QStringList campos;
    for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>()) campos << edit->DataField();
    return campos;
  }

  QPointer<TFormCabLinDet> form_;
};

// A master file by its menu entry, its form's class and its table.
struct Ficha {
  const char* entrada;
  const QMetaObject* clase;
  const char* tabla;
};

struct FichaCase {
  const char* entrada;
  const QMetaObject* clase;
  const char* caption;
  QStringList edits;
  const char* tabla;
  const char* clave;
  const char* nuevo;
};

TEST_F(FormsFichaTest, EachFormOpensFromItsMenuEntryOnTheDemoDataAndSavesAnEditedRow) {
  const FichaCase casos[] = {
      {"Activos1",
       &TFormActivo::staticMetaObject,
       "Activos",
       {"CODIGO", "NOMBRE", "COD_CENTRO_ACTIVIDAD"},
       "OV_ACTIVO",
       "CARR01",
       "Carretilla revisada, año 2026"},
      {"Centrosdeactividad1",
       &TFormCentroActividad::staticMetaObject,
       "Centros de actividad",
       {"CODIGO", "NOMBRE", "COD_ALMACEN"},
       "OV_CENTRO_ACTIVIDAD",
       "NAVE2",
       "Nave de montaje y señalización"},
      {"Usuarios1",
       &TFormUsuario::staticMetaObject,
       "Usuarios",
       {"CODIGO", "NOMBRE"},
       "USUARIO",
       "ANA",
       "Ana García Ruiz (técnica)"},
  };
  for (const FichaCase& c : casos) {
    TFormCabLinDet* form = PorMenu(c.entrada, c.clase);
    ASSERT_TRUE(form) << c.entrada;
    EXPECT_TRUE(form->Caption().contains(QString::fromUtf8(c.caption) + " - ")) << form->Caption().toStdString();
    EXPECT_EQ(Edits(form), c.edits) << c.entrada;
    TDataSet* cab = form->GetCab();
    ASSERT_TRUE(cab && cab->Active()) << c.entrada;
    EXPECT_GT(cab->RecordCount(), 1) << c.entrada;
    for (TKelLabel* label : form->findChildren<TKelLabel*>())
      EXPECT_FALSE(label->Caption().isEmpty()) << c.entrada << " " << label->Name().toStdString();
    ASSERT_TRUE(cab->Locate("CODIGO", QString::fromLatin1(c.clave), 0)) << c.entrada;
    cab->Edit();
    cab->FieldByName("NOMBRE")->SetAsString(QString::fromUtf8(c.nuevo));
    cab->Post();
    delete form;
    EXPECT_EQ(Filas(*database_, QStringLiteral("select NOMBRE from %1 where CODIGO = '%2'").arg(c.tabla, c.clave)),
              QStringList{QString::fromUtf8(c.nuevo)})
        << c.entrada;
  }
}

// Without a stored layout a master-file form opens in its list at a height that shows its rows,
// not at the height of its few edits.
TEST_F(FormsFichaTest, WithoutAStoredLayoutTheListShowsItsRows) {
  const struct {
    const char* entrada;
    const QMetaObject* clase;
    const char* nombre;
  } casos[] = {
      {"Activos1", &TFormActivo::staticMetaObject, "lista-activos"},
      {"Centrosdeactividad1", &TFormCentroActividad::staticMetaObject, "lista-centros"},
  };
  for (const auto& c : casos) {
    TFormCabLinDet* form = PorMenu(c.entrada, c.clase);
    ASSERT_TRUE(form) << c.entrada;
    form->Show();
    ProcessPosted();
    ASSERT_TRUE(form->GetDetalleVisible()) << c.entrada;
    TDataSet* cab = form->GetCab();
    cab->Last();
    const int filas = std::min(8, cab->RecordCount());
    EXPECT_GE(form->GridLista->VisibleRowCount(), filas) << c.entrada << " " << form->Height();
    ov::testing::SaveScreenshot(form, c.nombre);
    delete form;
  }
}

// A click on a column title of a master file's list sorts its rows on that column, keeping the
// current record, a second one the other way; a number column sorts as numbers (5 before 10),
// whatever its codes read as text.
TEST_F(FormsFichaTest, ATitleClickInAMasterFilesListSortsItsRowsAndANumberColumnAsNumbers) {
  const struct {
    const char* entrada;
    const char* campo;
    QStringList ascendente;  // the values after one click; empty: in the order of their characters
  } casos[] = {
      {"MNUCFGGRANUL", "MINUTOS_PERIODO", {"5", "10", "15", "30", "60", "60", "120"}},
      {"MNUFICPRODUCTOS", "DESCRIPCION", {}},
      {"MNUFICTERCEROS", "RAZON_SOCIAL", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    TFormCabLinDet* form = PorMenu(c.entrada);
    ASSERT_TRUE(form);
    form->Show();
    ProcessPosted();
    // The grid the form shows its rows in: its list, or the header's own grid.
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->isVisible() && g->DataSet() && g->DataSet()->Active()) grid = g;
    ASSERT_TRUE(grid);
    TDataSet* cab = grid->DataSet();
    const auto valores = [&] {
      QStringList lista;
      for (cab->First(); !cab->Eof(); cab->Next()) lista << cab->FieldByName(c.campo)->AsString();
      return lista;
    };
    int columna = -1;
    for (int i = 0; i < grid->Columns().Count(); ++i)
      if (grid->Columns().Items(i)->Field() == cab->FieldByName(c.campo)) columna = i;
    ASSERT_GE(columna, 0);
    const QPoint titulo = grid->CellRect(grid->FixedCols() + columna, 0).center();
    cab->First();
    cab->MoveBy(2);
    const QString actual = cab->Fields().Fields(0)->AsString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, titulo);
    ProcessPosted();
    EXPECT_EQ(cab->Fields().Fields(0)->AsString(), actual) << "the current record stays";
    const QStringList ascendente = valores();
    if (!c.ascendente.isEmpty()) {
      EXPECT_EQ(ascendente, c.ascendente);
    } else {
      QStringList ordenada = ascendente;
      std::sort(ordenada.begin(), ordenada.end());
      EXPECT_EQ(ascendente, ordenada);
    }
    const QImage flecha = grid->viewport()->grab(grid->CellRect(grid->FixedCols() + columna, 0)).toImage();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, titulo);
    ProcessPosted();
    QStringList descendente = valores();
    std::reverse(descendente.begin(), descendente.end());
    EXPECT_EQ(descendente, ascendente);
    EXPECT_NE(grid->viewport()->grab(grid->CellRect(grid->FixedCols() + columna, 0)).toImage(), flecha)
        << "the arrow turns";
    delete form;
    ProcessPosted();
  }
}

// Productos: Down on the last row adds a new one with the editor in Código. A click into that
// row's Descripción keeps the row and the editor goes there; a click into another product's
// Descripción drops it and that product is the current one. What is typed goes into the clicked
// cell, and no product is stored or changed meanwhile.
TEST_F(FormsFichaTest, AClickKeepsTheUntouchedNewProductRowOrLeavesItForTheClickedProduct) {
  const struct {
    const char* nombre;
    const char* fila;      // the product clicked; null: the new row
    TDataSetState estado;  // after typing
  } casos[] = {
      {"the new row's Descripción", nullptr, dsInsert},
      {"another product's Descripción", "CORREA-A42", dsEdit},
  };
  const QStringList antes = ProductosGuardados();
  TDBGrid* grid = ProductosMostrados();
  ASSERT_TRUE(grid);
  TFormCabLinDet* form = form_;
  TDataSet* cab = grid->DataSet();
  const int codigo = Columna(grid, "CODIGO"), descripcion = Columna(grid, "DESCRIPCION");
  ASSERT_GE(codigo, 0);
  ASSERT_GE(descripcion, 0);
  const auto clic = [&](int col, int row) { Clic(grid, col, row); };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    cab->Last();
    ProcessPosted();
    ASSERT_EQ(cab->FieldByName("CODIGO")->AsString(), "MO-HORA");
    clic(codigo, grid->Row());
    ov::testing::KeyTo(form, Qt::Key_Down);
    ProcessPosted();
    ASSERT_EQ(cab->State(), dsInsert);
    ASSERT_EQ(grid->Col(), codigo);
    int fila = grid->Row();
    for (int row = grid->FixedRows(); c.fila && row < grid->RowCount(); ++row)
      if (grid->model()->index(row, codigo).data().toString() == QLatin1String(c.fila)) fila = row;
    clic(descripcion, fila);
    EXPECT_EQ(cab->FieldByName("CODIGO")->AsString(), QLatin1String(c.fila));
    EXPECT_EQ(grid->Col(), descripcion);
    EXPECT_EQ(grid->Row(), grid->FixedRows() + grid->DataLink().ActiveRecord());
    ASSERT_TRUE(grid->EditorMode());
    ov::testing::KeysTo(form, "Nuevo");
    grid->UpdateData();
    EXPECT_EQ(cab->State(), c.estado);
    EXPECT_EQ(cab->FieldByName("DESCRIPCION")->AsString(), "Nuevo");
    EXPECT_EQ(cab->FieldByName("CODIGO")->AsString(), QLatin1String(c.fila));
    EXPECT_EQ(ProductosGuardados(), antes);
    ov::testing::KeyTo(form, Qt::Key_Escape);
    ProcessPosted();
    EXPECT_EQ(cab->State(), dsBrowse);
    EXPECT_EQ(ProductosGuardados(), antes);
  }
  delete form;
}

// Productos, a new row after MO-HORA: Tab with nothing typed goes to Descripción and stores
// nothing, says nothing, and Escape drops the row. A code typed and Tab stores it (leaving a
// cell posts); Escape then asks whether it stays, in the same key that cancels a Descripción
// typed meanwhile: Yes deletes it, No keeps it, and the form stays open either way.
TEST_F(FormsFichaTest, TabThroughANewProductStoresNothingAndEscapeAsksAboutOneStored) {
  const struct {
    const char* nombre;
    const char* tecleado;     // null: nothing
    const char* descripcion;  // typed after Tab, cancelled by Escape
    bool si;                  // the answer to the question
    bool guardado;
  } casos[] = {
      {"nothing typed", nullptr, "", false, false},
      {"typed, Yes deletes it", "PRUEBA-ESC", "", true, false},
      {"typed, Descripción typed, Yes deletes it", "PRUEBA-ESC", "Prueba", true, false},
      {"typed, No keeps it", "PRUEBA-ESC", "", false, true},
  };
  const QStringList antes = ProductosGuardados();
  QStringList conPrueba = antes;
  conPrueba << "PRUEBA-ESC|";
  conPrueba.sort();
  TDBGrid* grid = ProductosMostrados();
  ASSERT_TRUE(grid);
  TDataSet* cab = grid->DataSet();
  const int codigo = Columna(grid, "CODIGO"), descripcion = Columna(grid, "DESCRIPCION");
  ASSERT_GE(descripcion, 0);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const auto borrar = qScopeGuard([] { Exec({"delete from PRODUCTO where CODIGO = 'PRUEBA-ESC'"}); });
    ASSERT_TRUE(cab->Locate("CODIGO", "MO-HORA", 0));
    ProcessPosted();
    Clic(grid, codigo, grid->Row());
    ov::testing::KeyTo(form_, Qt::Key_Down);
    ProcessPosted();
    ASSERT_EQ(cab->State(), dsInsert);
    if (c.tecleado) ov::testing::KeysTo(form_, QString::fromLatin1(c.tecleado));
    ov::testing::KeyTo(form_, Qt::Key_Tab);
    ProcessPosted();
    EXPECT_EQ(grid->Col(), descripcion);
    EXPECT_EQ(ProductosGuardados(), c.tecleado ? conPrueba : antes);
    ov::testing::KeysTo(form_, QString::fromLatin1(c.descripcion));
    QString pregunta;
    if (c.tecleado) {
      ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
        pregunta = dlg.LblMsg->Caption();
        (c.si ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
      });
    }
    ov::testing::KeyTo(form_, Qt::Key_Escape);
    ProcessPosted();
    EXPECT_EQ(pregunta, c.tecleado ? QString::fromUtf8("La fila nueva ya está guardada. ¿Eliminarla?") : QString());
    EXPECT_EQ(ProductosGuardados(), c.guardado ? conPrueba : antes);
    // A window that closed ends the test: its rows went with it.
    ASSERT_TRUE(form_ && form_->isVisible());
    EXPECT_EQ(cab->State(), dsBrowse);
  }
}

// Activos, F3 and a new asset typed into the record view: leaving its code stores it. Escape, with
// its name typed after or not, asks whether it stays stored: Sí removes it, No keeps it as stored
// (without the name Escape cancelled), and so does Return typed on into the question; the form
// stays open in its record view either way.
TEST_F(FormsFichaTest, EscapeOnANewAssetItsCodeStoredAsksWhetherItStays) {
  const struct {
    const char* nombre;
    const char* tecleado;  // typed after the code's Tab
    Respuesta respuesta;
    QStringList guardado;
  } casos[] = {
      {"name typed, Sí", "Fresadora", Respuesta::kSi, {}},
      {"name typed, No", "Fresadora", Respuesta::kNo, {"FRESA1|"}},
      {"name typed, Return", "Fresadora", Respuesta::kReturn, {"FRESA1|"}},
      {"nothing typed, Sí", "", Respuesta::kSi, {}},
  };
  const QString sql = "select CODIGO, NOMBRE from OV_ACTIVO where CODIGO = 'FRESA1'";
  const auto borrar = qScopeGuard([] { Exec({"delete from OV_ACTIVO where CODIGO = 'FRESA1'"}); });
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto* form = PorMenu<TFormActivo>("Activos1");
    ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
    ASSERT_TRUE(form->GetDetalleVisible());
    const QStringList preguntas = EscapeEnActivoNuevo(form, "FRESA1", c.tecleado, c.respuesta);
    EXPECT_EQ(preguntas, QStringList{QString::fromUtf8("La fila nueva ya está guardada. ¿Eliminarla?")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->GetDetalleVisible()) << "the record view stays";
    EXPECT_EQ(form->Cab->State(), dsBrowse);
    EXPECT_EQ(Filas(*database_, sql, u'|'), c.guardado);
    delete form;
    ProcessPosted();
    Exec({"delete from OV_ACTIVO where CODIGO = 'FRESA1'"});
  }
}

// A new asset stored by leaving its code, then F3 for another and Escape: Escape drops the empty
// new record and asks nothing about the asset stored before it, which stays.
TEST_F(FormsFichaTest, EscapeOnAnotherNewAssetLeavesTheOneStoredBefore) {
  const QString sql = "select CODIGO from OV_ACTIVO where CODIGO = 'FRESA2'";
  const auto borrar = qScopeGuard([] { Exec({"delete from OV_ACTIVO where CODIGO = 'FRESA2'"}); });
  QPointer<TFormActivo> form = PorMenu<TFormActivo>("Activos1");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  const auto cerrar = qScopeGuard([&] { delete form.data(); });
  ov::testing::KeyTo(form, Qt::Key_F3);
  ProcessPosted();
  ov::testing::KeysTo(form, "FRESA2");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  ASSERT_EQ(Filas(*database_, sql, u'|'), QStringList{"FRESA2"});
  ov::testing::KeyTo(form, Qt::Key_F3);
  ProcessPosted();
  ASSERT_EQ(form->Cab->State(), dsInsert);
  QStringList preguntas;
  ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& ventana) {
    if (auto* dlg = qobject_cast<TDlgMsg*>(&ventana)) preguntas << dlg->LblMsg->Caption();
    ventana.close();
  });
  const auto olvidar = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
  ov::testing::KeyTo(form, Qt::Key_Escape);
  ProcessPosted();
  EXPECT_EQ(preguntas, QStringList{});
  EXPECT_EQ(form->Cab->State(), dsBrowse);
  EXPECT_EQ(Filas(*database_, sql, u'|'), QStringList{"FRESA2"});
}

// The program closes every form while a new product has only its Descripción typed: its
// required Código refuses the close, the message comes in front of its form, and the form stays
// open with what was typed.
TEST_F(FormsFichaTest, ANewProductWithoutItsCodeRefusesTheProgramsCloseInFrontOfItsForm) {
  const QStringList antes = ProductosGuardados();
  TDBGrid* grid = ProductosMostrados();
  ASSERT_TRUE(grid);
  TFormCabLinDet* form = form_;
  TDataSet* cab = grid->DataSet();
  cab->Append();
  cab->FieldByName("DESCRIPCION")->SetAsString("Nuevo");
  ASSERT_TRUE(ov::testing::ShowAndActivate(principal_));
  QString mensaje;
  TForm* delante = nullptr;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    delante = qobject_cast<TForm*>(ObjectOf(dlg.Owner()));
    dlg.BtnAceptar->click();
  });
  EXPECT_FALSE(Screen()->CloseForms(principal_));
  ProcessPosted();
  EXPECT_FALSE(mensaje.isEmpty());
  EXPECT_EQ(delante, form) << mensaje.toStdString();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(cab->State(), dsInsert);
  EXPECT_EQ(cab->FieldByName("DESCRIPCION")->AsString(), "Nuevo");
  EXPECT_EQ(ProductosGuardados(), antes);
  cab->Cancel();
  delete form;
}

// A code typed over in the list and Tab stores the record under the new code; the name typed
// next is stored on that record, with no changed-record message.
TEST_F(FormsFichaTest, ACodeTypedOverInTheListRenamesTheRecordAndTheNextCellIsStoredOnIt) {
  const QString activos = "select CODIGO, NOMBRE from OV_ACTIVO where CODIGO in ('X1', 'CALD01')";
  const auto restaurar = qScopeGuard(
      [] { Exec({"update OV_ACTIVO set CODIGO = 'CALD01', NOMBRE = 'Caldera de gas' where CODIGO = 'X1'"}); });
  auto* form = PorMenu<TFormActivo>("Activos1");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  TDBGrid* grid = form->GridLista;
  TDataSet* cab = form->GetCab();
  ASSERT_TRUE(grid->isVisible() && grid->DataSet() == cab);
  ASSERT_EQ(cab->FieldByName("CODIGO")->AsString(), "CALD01");
  Clic(grid, Columna(grid, "CODIGO"), grid->Row());
  ov::testing::KeysTo(form, "X1");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(Filas(*database_, activos), QStringList{"X1 Caldera de gas"});
  ov::testing::KeysTo(form, "Prueba");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(cab->State(), dsBrowse);
  delete form;
  // Another connection sees the renamed record alone.
  EXPECT_EQ(Filas(*database_, activos), QStringList{"X1 Prueba"});
}

// Activos opens on its list of the assets of the centre its filter panel stands on (the first
// asset's), not on every asset; another centre chosen in the panel then lists its own.
TEST_F(FormsFichaTest, TheAssetsListOpensOnTheCentreItsPanelShows) {
  auto* form = PorMenu<TFormActivo>("Activos1");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  ASSERT_TRUE(form->GetDetalleVisible());
  auto* panel = form->findChild<TDBGrid*>(QStringLiteral("GridFiltro") + form->GridLista->Name());
  ASSERT_TRUE(panel && panel->DataSet());
  TDataSet* cab = form->GetCab();
  const auto listados = [cab] {
    QStringList codigos;
    for (cab->First(); !cab->Eof(); cab->Next()) codigos << cab->FieldByName("CODIGO")->AsString();
    return codigos;
  };
  // Other tests may add assets: the centre's own are read from the database.
  const auto delCentro = [](const char* centro) {
    return Filas(
        *database_,
        QStringLiteral("select CODIGO from OV_ACTIVO where COD_CENTRO_ACTIVIDAD = '%1' order by 1").arg(centro));
  };
  EXPECT_EQ(panel->DataSet()->FieldByName("CODIGO")->AsString(), "NAVE2");
  EXPECT_EQ(listados(), delCentro("NAVE2"));
  EXPECT_LT(listados().size(), Filas(*database_, QStringLiteral("select CODIGO from OV_ACTIVO")).size());
  auto* timer = qobject_cast<TTimer*>(panel->DataSet()->TagObject());
  ASSERT_TRUE(timer);
  ASSERT_TRUE(panel->DataSet()->Locate("CODIGO", "TALLER", 0));
  ASSERT_TRUE(timer->Enabled());
  ASSERT_TRUE(QTest::qWaitFor([timer] { return !timer->Enabled(); }, 10000));
  EXPECT_EQ(listados(), delCentro("TALLER"));
}

TEST_F(FormsFichaTest, ANewRecordTypedAndPostedOnceKeepsEveryValue) {
  struct Case {
    const char* entrada;
    const QMetaObject* clase;
    const char* tabla;
    bool aviso;  // a new user is told what the server still needs
  };
  for (const Case& c :
       {Case{"Activos1", &TFormActivo::staticMetaObject, "OV_ACTIVO", false},
        Case{"Centrosdeactividad1", &TFormCentroActividad::staticMetaObject, "OV_CENTRO_ACTIVIDAD", false},
        Case{"Usuarios1", &TFormUsuario::staticMetaObject, "USUARIO", true}}) {
    TFormCabLinDet* form = PorMenu(c.entrada, c.clase);
    ASSERT_TRUE(form) << c.entrada;
    TDataSet* cab = form->GetCab();
    cab->Append();
    cab->FieldByName("CODIGO")->SetAsString(QStringLiteral("NUEVO"));
    cab->FieldByName("NOMBRE")->SetAsString(QStringLiteral("Alta completa, año 2026"));
    if (c.aviso) ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) { dlg.SetModalResult(mrOk); });
    cab->Post();
    delete form;
    EXPECT_EQ(Filas(*database_, QStringLiteral("select NOMBRE from %1 where CODIGO = 'NUEVO'").arg(c.tabla)),
              QStringList{QStringLiteral("Alta completa, año 2026")})
        << c.entrada;
  }
}

TEST_F(FormsFichaTest, TheDeliveryNotesOpenAsARecordFormNotFromTheirHiddenEntry) {
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent("AlbaranesDeVenta1")));
  ASSERT_TRUE(entrada);
  EXPECT_FALSE(entrada->Visible());
  EXPECT_EQ(FindClass("TFormAlbaranVenta"), &TFormAlbaranVenta::staticMetaObject);
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  EXPECT_EQ(Edits(form), QStringList({"NRO_ALBARAN", "FECHA_DEVENGO"}));
  EXPECT_EQ(Filas(*database_, "select count(*) from CAB_ALBARAN_VENTA").at(0),
            QString::number(form->GetCab()->RecordCount()));
}

TEST_F(FormsFichaTest, AnAssetsCentreOpensInTheCentresRecordForm) {
  auto* activos = PorMenu<TFormActivo>("Activos1");
  ASSERT_TRUE(activos);
  ASSERT_TRUE(activos->Cab->Locate("CODIGO", "CARR01", 0));
  principal_->AbrirFicha(activos, activos->Cab->FieldByName("COD_CENTRO_ACTIVIDAD"));
  ProcessPosted();
  QPointer<TFormCentroActividad> centros =
      qobject_cast<TFormCentroActividad*>(BuscarFormPorClase(&TFormCentroActividad::staticMetaObject));
  ASSERT_TRUE(centros);
  QStringList codigos;
  for (centros->Cab->First(); !centros->Cab->Eof(); centros->Cab->Next())
    codigos << centros->Cab->FieldByName("CODIGO")->AsString();
  EXPECT_EQ(codigos, QStringList{"NAVE2"});
  // The program chose the record: no filter of the user's.
  centros->PonerTitulo();
  EXPECT_EQ(centros->StatusBar->Panels(1).Text(), "");
  // Closed, it gives the keyboard back to the assets, not to the main window.
  ASSERT_TRUE(ov::testing::ShowAndActivate(centros));
  centros->Close();
  ProcessPosted();
  EXPECT_FALSE(centros);
  EXPECT_EQ(QApplication::activeWindow(), activos);
  delete centros.data();
}

// Shift+F6 right after a centre code was typed into an asset's record, not yet left: the centre
// typed opens, and a code that names nothing is refused where it was typed.
TEST_F(FormsFichaTest, ShiftF6OpensTheCentreTypedNotTheOneStored) {
  struct Caso {
    const char* tecleado;
    QStringList abiertos;
    bool rechazado;
  };
  const Caso casos[] = {{"OBRA1", {"OBRA1"}, false}, {"NADA", {}, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tecleado);
    QPointer<TFormActivo> activos = PorMenu<TFormActivo>("Activos1");
    ASSERT_TRUE(activos && ov::testing::ShowAndActivate(activos));
    ASSERT_TRUE(activos->Cab->Locate("CODIGO", "CARR01", 0));
    ov::testing::KeyTo(activos, Qt::Key_F5);
    ProcessPosted();
    ASSERT_FALSE(activos->GetDetalleVisible());
    TKelDBEdit* centro = nullptr;
    for (TKelDBEdit* edit : activos->findChildren<TKelDBEdit*>())
      if (edit->DataField() == "COD_CENTRO_ACTIVIDAD" && edit->isVisible()) centro = edit;
    ASSERT_TRUE(centro);
    centro->setFocus();
    ProcessPosted();
    centro->selectAll();
    ov::testing::KeysTo(activos, c.tecleado);
    QStringList mensajes;
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        mensajes << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    const auto olvidar = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows(nullptr); });
    ov::testing::KeyTo(activos, Qt::Key_F6, Qt::ShiftModifier);
    ProcessPosted();
    QPointer<TFormCentroActividad> centros =
        qobject_cast<TFormCentroActividad*>(BuscarFormPorClase(&TFormCentroActividad::staticMetaObject));
    QStringList codigos;
    for (centros ? centros->Cab->First() : void(); centros && !centros->Cab->Eof(); centros->Cab->Next())
      codigos << centros->Cab->FieldByName("CODIGO")->AsString();
    EXPECT_EQ(codigos, c.abiertos);
    EXPECT_EQ(mensajes, c.rechazado
                            ? QStringList{QString::fromUtf8("No existe ningún código 'NADA' para ") +
                                          activos->Cab->FieldByName("COD_CENTRO_ACTIVIDAD")->DisplayName() + "."}
                            : QStringList{});
    if (c.rechazado) {
      EXPECT_EQ(QApplication::focusWidget(), centro);
      EXPECT_EQ(centro->text(), "NADA");
    }
    activos->Cab->Cancel();
    delete centros.data();
    delete activos.data();
    ProcessPosted();
  }
}

// Every window carries the main window's entries: a window chosen in another window's menu gives
// the keyboard back to that window when it closes, not to the main window.
TEST_F(FormsFichaTest, AWindowChosenInAnotherWindowsMenuGivesItTheKeyboardBackWhenItCloses) {
  struct Caso {
    const char* entrada;
    const QMetaObject* clase;
  };
  const Caso casos[] = {
      {"MNUINFALBARANES", &TFormConsulta::staticMetaObject},                // a report
      {"MNUFICPRODUCTOS", &TFormCabLinDet::staticMetaObject},               // a form of the dictionary
      {"Plantillasdeformularios1", &TFormFormPlantilla::staticMetaObject},  // a form of the program
  };
  QPointer<TFormAlbaranVenta> albaran = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(albaran);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.entrada);
    ASSERT_TRUE(ov::testing::ShowAndActivate(albaran));
    auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(c.entrada)));
    ASSERT_TRUE(entrada);
    entrada->Click();
    ProcessPosted();
    QPointer<TForm> elegida = BuscarFormPorClase(c.clase);
    ASSERT_TRUE(elegida && ov::testing::ShowAndActivate(elegida));
    elegida->Close();
    ProcessPosted();
    EXPECT_FALSE(elegida);
    EXPECT_EQ(QApplication::activeWindow(), albaran.data());
    delete elegida.data();
  }
}

// A new document chosen in Crear formulario from a delivery note's menu: the chooser's close
// brings nothing forward, and the document's close gives the keyboard back to the delivery note.
TEST_F(FormsFichaTest, ANewDocumentChosenInAnotherWindowsMenuGivesItTheKeyboardBackWhenItCloses) {
  QPointer<TFormAlbaranVenta> albaran = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(albaran && ov::testing::ShowAndActivate(albaran));
  auto* entrada = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent("Crearformulario1")));
  ASSERT_TRUE(entrada);
  entrada->Click();
  ProcessPosted();
  QPointer<TFormSelPlantilla> selector =
      qobject_cast<TFormSelPlantilla*>(BuscarFormPorClase(&TFormSelPlantilla::staticMetaObject));
  ASSERT_TRUE(selector && ov::testing::ShowAndActivate(selector));
  selector->Aceptar(selector);
  ProcessPosted();
  QPointer<TForm> documento = BuscarFormPorClase(&TFormForm::staticMetaObject);
  ASSERT_TRUE(documento);
  const auto cerrar = qScopeGuard([&] { delete documento.data(); });
  EXPECT_EQ(qobject_cast<TKelFormBase*>(documento)->FormLlamador(), albaran.data());
  ASSERT_TRUE(ov::testing::ShowAndActivate(documento));
  documento->Close();
  ProcessPosted();
  EXPECT_FALSE(documento);
  EXPECT_EQ(QApplication::activeWindow(), albaran.data());
}

// Shift+F6 on the template of a document listed from Plantillas opens that template's record form
// beside the Plantillas window the documents came from.
TEST_F(FormsFichaTest, ADocumentsTemplateOpensInASecondTemplatesWindow) {
  QPointer<TFormFormPlantilla> plantillas;
  QPointer<TFormFormPlantilla> ficha = FichaDeLaPlantillaDeUnDocumento(plantillas);
  ASSERT_TRUE(ficha);
  const auto cerrar = qScopeGuard([&] { delete ficha.data(); });
  EXPECT_TRUE(plantillas);
  EXPECT_EQ(QApplication::activeWindow(), ficha.data());
  QStringList codigos;
  for (ficha->Cab->First(); !ficha->Cab->Eof(); ficha->Cab->Next())
    codigos << ficha->Cab->FieldByName("CODIGO")->AsString();
  EXPECT_EQ(codigos, QStringList{"REVDIA"});
}

// The template's record form: Escape shows its list in the same window, on the code. A new code
// typed over the confirmed template's and Down is refused with a message: the template and its
// documents keep their code (which names its print procedure); Escape then drops what was typed.
TEST_F(FormsFichaTest, TheCodeOfAConfirmedTemplateTypedOverInItsListIsRefused) {
  const QString plantillas = "select CODIGO, CONFIRMADO from OV_FORM_PLANTILLA_CAB where CODIGO starting with 'REVDIA'";
  const QString documentos = "select distinct SYS_COD_PLANTILLA from OV_TABLA_DATOS where SYS_NRO_DOC in (1, 2, 4)";
  const QStringList antes = Filas(*database_, plantillas, u'|');
  const auto restaurar =
      qScopeGuard([] { Exec({"update OV_FORM_PLANTILLA_CAB set CODIGO = 'REVDIA' where CODIGO = 'REVDIA2'"}); });
  ASSERT_EQ(antes, QStringList{"REVDIA|S"});
  QPointer<TFormFormPlantilla> lista;
  QPointer<TFormFormPlantilla> ficha = FichaDeLaPlantillaDeUnDocumento(lista);
  ASSERT_TRUE(ficha);
  const auto cerrar = qScopeGuard([&] { delete ficha.data(); });
  ASSERT_FALSE(ficha->GetDetalleVisible());
  ov::testing::KeyTo(ficha, Qt::Key_Escape);
  ProcessPosted();
  ASSERT_TRUE(ficha && ficha->isVisible());
  ASSERT_TRUE(ficha->GetDetalleVisible());
  // The keys go to the list, whose cell editor may already be open.
  ASSERT_TRUE(QApplication::focusWidget() == ficha->GridLista ||
              ficha->GridLista->isAncestorOf(QApplication::focusWidget()));
  ASSERT_EQ(ficha->GridLista->SelectedField(), ficha->Cab->FieldByName("CODIGO"));
  QStringList mensajes;
  {
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        mensajes << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    const auto sinRespuestas = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows({}); });
    ov::testing::KeysTo(ficha, "REVDIA2");
    ov::testing::KeyTo(ficha, Qt::Key_Down);
    ProcessPosted();
  }
  for (const auto& r : ov::testing::TakeExceptionReports()) mensajes << r.message;
  EXPECT_EQ(mensajes,
            QStringList{QString::fromUtf8("La plantilla REVDIA está confirmada: no se puede cambiar su código.")});
  EXPECT_EQ(Filas(*database_, plantillas, u'|'), antes);
  EXPECT_EQ(Filas(*database_, documentos, u'|'), QStringList{"REVDIA"});
  // A window that closed ends the test.
  ASSERT_TRUE(ficha);
  ov::testing::KeyTo(ficha, Qt::Key_Escape);
  ProcessPosted();
  ASSERT_TRUE(ficha);
  EXPECT_EQ(ficha->Cab->State(), dsBrowse);
  EXPECT_EQ(ficha->Cab->FieldByName("CODIGO")->AsString(), "REVDIA");
  EXPECT_EQ(Filas(*database_, plantillas, u'|'), antes);
}

// The list shown by Escape in the template's record form reads its rows once: a word typed into
// its cell at once is still there after the group tree above it has been built.
TEST_F(FormsFichaTest, AWordTypedAtOnceIntoTheListEscapeShowedStaysInItsCell) {
  QPointer<TFormFormPlantilla> lista;
  QPointer<TFormFormPlantilla> ficha = FichaDeLaPlantillaDeUnDocumento(lista);
  ASSERT_TRUE(ficha);
  const auto cerrar = qScopeGuard([&] {
    if (ficha && IsEditState(ficha->Cab->State())) ficha->Cab->Cancel();
    delete ficha.data();
  });
  ov::testing::KeyTo(ficha, Qt::Key_Escape);
  ProcessPosted();
  ASSERT_TRUE(ficha->GetDetalleVisible());
  ov::testing::KeysTo(ficha, "Prueba");
  QTest::qWait(500);
  ProcessPosted();
  EXPECT_EQ(ficha->Cab->State(), dsEdit);
  EXPECT_EQ(ficha->GridLista->SelectedField(), ficha->Cab->FieldByName("CODIGO"));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->text(), "Prueba");
}

// Every window the menu opens opens again beside the first.
TEST_F(FormsFichaTest, EachMenuWindowOpensTwice) {
  for (const auto& [entrada, clase] :
       {std::pair{"Plantillasdeformularios1", &TFormFormPlantilla::staticMetaObject},
        std::pair{"Turnos1", &TFormTurno::staticMetaObject}, std::pair{"Opciones1", &TFormOpciones::staticMetaObject},
        std::pair{"Crearformulario1", &TFormSelPlantilla::staticMetaObject},
        std::pair{"Prueba1", &TFormPrueba4::staticMetaObject}}) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(entrada)));
    ASSERT_TRUE(item) << entrada;
    EXPECT_NO_THROW(item->Click(); item->Click()) << entrada;
    ProcessPosted();
    QList<QPointer<QWidget>> abiertas;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->metaObject() == clase) abiertas << w;
    EXPECT_EQ(abiertas.size(), 2) << entrada;
    for (const QPointer<QWidget>& w : abiertas) delete w.data();
    ProcessPosted();
  }
}

TEST_F(FormsFichaTest, ANewDeliveryNoteLineCarriesItsNumbersAndIsWrittenAtOnce) {
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(form->Lin->Active());
  EXPECT_EQ(form->Lin->RecordCount(), 2);
  // As the grid adds a line: Down past the last one.
  form->Lin->Last();
  form->Lin->Append();
  EXPECT_EQ(form->Lin->State(), dsBrowse) << "posted right after its initialisation";
  EXPECT_EQ(Filas(*database_,
                  "select NRO_ALBARAN, NRO_LINEA from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 "
                  "order by NRO_LINEA"),
            QStringList({"1002 10000", "1002 20000", "1002 30000"}));
  EXPECT_EQ(form->Lin->FieldByName("NRO_LINEA")->AsInteger(), 30000);
  form->Lin->Edit();
  form->Lin->FieldByName("DESCRIPCION")->SetAsString(QStringLiteral("Revisión de caldera"));
  form->Lin->Post();
  EXPECT_EQ(
      Filas(*database_, "select DESCRIPCION from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 and NRO_LINEA = 30000"),
      QStringList{"Revisión de caldera"});
}

// Down past the last line of a delivery note, or F3 or Insert on a line, makes a new line with its
// number that stores nothing until something is typed into it: Up, Escape and closing the form leave
// the stored lines as they were, and Escape leaves the note shown as it was, not its list; a
// description typed and Tab store the line with its delivery note's number.
TEST_F(FormsFichaTest, ANewLineOfADeliveryNoteStoresNothingUntilSomethingIsTyped) {
  enum Salida { kArriba, kEscape, kCierre, kTecleado };
  const struct {
    const char* nombre;
    Salida salida;
    const char* tecleado;  // stored as the new line's description; null: no line stored
  } casos[] = {
      {"Up", kArriba, nullptr},
      {"Escape", kEscape, nullptr},
      {"closing the form", kCierre, nullptr},
      {"a description typed, Tab", kTecleado, "Revision de caldera"},
  };
  const QString sql =
      "select NRO_ALBARAN, NRO_LINEA, DESCRIPCION from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 order by 2";
  const struct {
    Qt::Key tecla;
    const char* nombre;
  } nuevas[] = {
      {Qt::Key_Down, "Down past the last line"},
      {Qt::Key_F3, "F3 on the last line"},
      {Qt::Key_Insert, "Insert on the last line"},
  };
  for (const auto& [nueva, nombreNueva] : nuevas) {
    for (const auto& c : casos) {
      SCOPED_TRACE(c.nombre);
      SCOPED_TRACE(nombreNueva);
      const QStringList antes = Filas(*database_, sql, u'|');
      const int siguiente =
          Filas(*database_, "select max(NRO_LINEA) + 10000 from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002")
              .value(0)
              .toInt();
      auto* form = Abrir<TFormAlbaranVenta>();
      ASSERT_TRUE(form);
      form->SetDetalleVisible(false);
      ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
      form->Temporizador(0)->FireNow();
      ASSERT_TRUE(ov::testing::ShowAndActivate(form));
      TDBGrid* grid = nullptr;
      for (TDBGrid* g : form->findChildren<TDBGrid*>())
        if (g->DataSet() == form->Lin) grid = g;
      ASSERT_TRUE(grid && grid->isVisible());
      form->Lin->Last();
      ProcessPosted();
      Clic(grid, grid->Col(), grid->Row());
      ov::testing::KeyTo(form, nueva);
      ProcessPosted();
      ASSERT_EQ(form->Lin->State(), dsInsert);
      const int numero = form->Lin->FieldByName("NRO_LINEA")->AsInteger();
      if (nueva == Qt::Key_Down) {
        EXPECT_EQ(numero, siguiente);
      }
      EXPECT_EQ(Filas(*database_, sql, u'|'), antes);
      switch (c.salida) {
        case kArriba: ov::testing::KeyTo(form, Qt::Key_Up); break;
        case kEscape: ov::testing::KeyTo(form, Qt::Key_Escape); break;
        case kCierre: form->Close(); break;
        case kTecleado:
          for (int i = 0; i < grid->Columns().Count(); ++i)
            if (grid->Columns().Items(i)->FieldName() == QLatin1String("DESCRIPCION")) grid->SetSelectedIndex(i);
          ov::testing::KeysTo(form, "Revision de caldera");
          ov::testing::KeyTo(form, Qt::Key_Tab);
          break;
      }
      ProcessPosted();
      const QStringList despues = Filas(*database_, sql, u'|');
      QStringList esperadas = antes;
      if (c.tecleado) esperadas << QStringLiteral("1002|%1|%2").arg(numero).arg(QLatin1String(c.tecleado));
      esperadas.sort();
      QStringList leidas = despues;
      leidas.sort();
      EXPECT_EQ(leidas, esperadas);
      EXPECT_EQ(form_.isNull(), c.salida == kCierre);
      if (c.salida == kEscape) {
        EXPECT_FALSE(form->GetDetalleVisible()) << "the note stays shown, not its list";
      }
      Exec({QStringLiteral("delete from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 and NRO_LINEA = %1").arg(numero)});
      delete form_.data();
      ProcessPosted();
    }
  }
}

// A new delivery note made by F3 in its number waits for what is typed into it; a product typed
// into a new line of its empty lines grid stores the note first, with the next number, and the line
// under it. Lines left untouched store neither.
TEST_F(FormsFichaTest, ANewDeliveryNoteMadeByF3TakesALineTypedIntoItsLines) {
  const struct {
    const char* nombre;
    const char* producto;  // typed into the new line; null: nothing typed
  } casos[] = {
      {"Down, a product typed, Tab", "DESPL"},
      {"Down, Escape", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString siguiente =
        Filas(*database_, "select gen_id(GEN_CAB_ALBARAN_VENTA, 0) + 1 from RDB$DATABASE").value(0);
    const QStringList notas = Filas(*database_, "select NRO_ALBARAN from CAB_ALBARAN_VENTA order by 1");
    auto* form = Abrir<TFormAlbaranVenta>();
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);
    ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
    form->Temporizador(0)->FireNow();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    TKelDBEdit* numero = nullptr;
    for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>())
      if (edit->DataField() == QLatin1String("NRO_ALBARAN")) numero = edit;
    ASSERT_TRUE(numero && numero->isVisible());
    ov::testing::ClickAt(numero, numero->rect().center());
    ProcessPosted();
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(form->Cab->State(), dsInsert);
    form->Temporizador(0)->FireNow();
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->DataSet() == form->Lin) grid = g;
    ASSERT_TRUE(grid && grid->isVisible());
    ASSERT_TRUE(form->Lin->Active() && form->Lin->IsEmpty());
    Clic(grid, grid->Col(), 1);
    ov::testing::KeyTo(form, Qt::Key_Down);
    if (c.producto) {
      ov::testing::KeysTo(form, c.producto);
      ov::testing::KeyTo(form, Qt::Key_Tab);
    } else {
      ov::testing::KeyTo(form, Qt::Key_Escape);
    }
    ProcessPosted();
    form->Temporizador(0)->FireNow();
    QStringList esperadas = notas;
    if (c.producto) esperadas << siguiente;
    EXPECT_EQ(Filas(*database_, "select NRO_ALBARAN from CAB_ALBARAN_VENTA order by 1"), esperadas);
    EXPECT_EQ(
        Filas(*database_, "select NRO_ALBARAN, NRO_LINEA, COD_PRODUCTO from LIN_ALBARAN_VENTA where NRO_ALBARAN > 1003",
              u'|'),
        c.producto ? QStringList{siguiente + "|10000|" + c.producto} : QStringList());
    if (c.producto) {
      EXPECT_EQ(form->Cab->FieldByName("NRO_ALBARAN")->AsString(), siguiente);
      EXPECT_EQ(form->Lin->RecordCount(), 1) << "the new note shows its line";
    }
    delete form_.data();
    ProcessPosted();
    Exec({"delete from LIN_ALBARAN_VENTA where NRO_ALBARAN > 1003",
          "delete from CAB_ALBARAN_VENTA where NRO_ALBARAN > 1003"});
  }
}

// The line's copy of its note's number is the program's. A new note made by F3, its empty lines
// entered by a click, by Tab from the note's edits or by Down, opened again first, or after another
// note was chosen, or the note numbered by hand and left at once: the product typed goes into the
// line's product and Tab after it on to the next column. A description typed there once the note is
// stored, while the lines' timer runs, stays: one line is stored, under the note's number.
TEST_F(FormsFichaTest, ALineTypedIntoANewNotesEmptyLinesGoesToItsProductNotItsNumber) {
  enum Entrada { kClic, kTabDesdeCabecera, kAbajo, kReabiertas, kOtraNota, kNumeroTecleado };
  const struct {
    const char* nombre;
    Entrada entrada;
  } casos[] = {
      {"a click into the empty lines", kClic},
      {"Tab from the note's edits", kTabDesdeCabecera},
      {"a click and Down", kAbajo},
      {"the lines opened again, then a click", kReabiertas},
      {"another note chosen first, then a click", kOtraNota},
      {"a number typed, Tab from the date before the lines follow", kNumeroTecleado},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const QString nota =
        c.entrada == kNumeroTecleado
            ? QStringLiteral("2002")
            : Filas(*database_, "select gen_id(GEN_CAB_ALBARAN_VENTA, 0) + 1 from RDB$DATABASE").value(0);
    auto* form = Abrir<TFormAlbaranVenta>();
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);
    ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", c.entrada == kOtraNota ? 1003 : 1002, 0));
    form->Temporizador(0)->FireNow();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    TKelDBEdit* numero = nullptr;
    for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>())
      if (edit->DataField() == QLatin1String("NRO_ALBARAN")) numero = edit;
    ASSERT_TRUE(numero && numero->isVisible());
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->DataSet() == form->Lin) grid = g;
    ASSERT_TRUE(grid && grid->isVisible());
    if (c.entrada == kOtraNota) {
      form->Cab->Prior();
      form->Temporizador(0)->FireNow();
    }
    ov::testing::ClickAt(numero, numero->rect().center());
    ProcessPosted();
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(form->Cab->State(), dsInsert);
    if (c.entrada == kNumeroTecleado) {
      ov::testing::KeysTo(form, nota);
      ov::testing::KeyTo(form, Qt::Key_Tab);
      ov::testing::KeyTo(form, Qt::Key_Tab);
      ProcessPosted();
      ASSERT_EQ(form->Cab->State(), dsBrowse) << "the note is stored as its edits are left";
    } else {
      form->Temporizador(0)->FireNow();
    }
    if (c.entrada == kReabiertas) {
      form->Lin->Close();
      form->Lin->Open();
    }
    if (c.entrada == kTabDesdeCabecera) {
      ov::testing::KeyTo(form, Qt::Key_Tab);
      ov::testing::KeyTo(form, Qt::Key_Tab);
    } else if (c.entrada != kNumeroTecleado) {
      Clic(grid, Columna(grid, "NRO_ALBARAN"), 1);
    }
    if (c.entrada == kAbajo) ov::testing::KeyTo(form, Qt::Key_Down);
    ProcessPosted();
    ASSERT_TRUE(form->Lin->IsEmpty() || form->Lin->State() == dsInsert) << "the lines show no other note's rows";
    ov::testing::KeysTo(form, "DESPL");
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    const int producto = Columna(grid, "COD_PRODUCTO");
    EXPECT_EQ(grid->Col(), producto + 1) << "Tab after the product goes to the next column";
    ov::testing::KeysTo(form, "Via");
    form->Temporizador(0)->FireNow();
    ov::testing::KeysTo(form, "je");
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    form->Temporizador(0)->FireNow();
    EXPECT_EQ(Filas(*database_, "select NRO_ALBARAN from CAB_ALBARAN_VENTA where NRO_ALBARAN > 1003"),
              QStringList{nota});
    EXPECT_EQ(Filas(*database_,
                    "select NRO_ALBARAN, NRO_LINEA, COD_PRODUCTO, DESCRIPCION from LIN_ALBARAN_VENTA "
                    "where NRO_ALBARAN > 1003",
                    u'|'),
              QStringList{nota + "|10000|DESPL|Viaje"});
    EXPECT_EQ(form->Lin->RecordCount(), 1) << "the new note shows its line";
    delete form_.data();
    ProcessPosted();
    Exec({"delete from LIN_ALBARAN_VENTA where NRO_ALBARAN > 1003",
          "delete from CAB_ALBARAN_VENTA where NRO_ALBARAN > 1003"});
  }
}

// The Nº albarán of a stored line takes nothing typed: a Spanish box says so and the line keeps it.
TEST_F(FormsFichaTest, TheNumberOfADeliveryNoteLineTakesNoTyping) {
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  form->SetDetalleVisible(false);
  ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  TDBGrid* grid = nullptr;
  for (TDBGrid* g : form->findChildren<TDBGrid*>())
    if (g->DataSet() == form->Lin) grid = g;
  ASSERT_TRUE(grid && grid->isVisible());
  Clic(grid, Columna(grid, "NRO_ALBARAN"), 1);
  QString aviso;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    aviso = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();
  });
  ov::testing::KeysTo(form, "9");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(aviso, QString::fromUtf8("El campo 'Nº albarán' es de solo lectura."));
  EXPECT_EQ(
      Filas(*database_, "select NRO_ALBARAN from LIN_ALBARAN_VENTA where NRO_ALBARAN in (1002, 9) order by NRO_LINEA"),
      QStringList({"1002", "1002"}));
}

// The note's number typed over in its header renames the note and its lines on the server; the
// lines shown follow at once, still on the line the user stood on, and a quantity typed into it
// is stored under the new number with no changed-record box.
TEST_F(FormsFichaTest, ADeliveryNoteRenamedInItsHeaderTakesTheNextLineEditUnderItsNewNumber) {
  const auto borrar = qScopeGuard([] { Exec({"delete from CAB_ALBARAN_VENTA where NRO_ALBARAN in (9001, 9005)"}); });
  Exec({"insert into CAB_ALBARAN_VENTA (NRO_ALBARAN) values (9001)",
        "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 10000, 'Primera')",
        "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 20000, 'Segunda')",
        "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 30000, 'Tercera')"});
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  form->SetDetalleVisible(false);
  ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 9001, 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(ov::testing::ShowAndActivate(form));
  ASSERT_TRUE(form->Lin->Locate("NRO_LINEA", 20000, 0));
  TKelDBEdit* numero = nullptr;
  for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>())
    if (edit->DataField() == QLatin1String("NRO_ALBARAN")) numero = edit;
  ASSERT_TRUE(numero && numero->isVisible());
  ov::testing::ClickAt(numero, numero->rect().center());
  ProcessPosted();
  numero->selectAll();
  ov::testing::KeysTo(form, "9005");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  const QString lineas =
      "select NRO_ALBARAN, NRO_LINEA, CANTIDAD from LIN_ALBARAN_VENTA where NRO_ALBARAN in (9001, 9005) order by 2";
  ASSERT_EQ(Filas(*database_, lineas, u'|'), QStringList({"9005|10000|", "9005|20000|", "9005|30000|"}));
  EXPECT_EQ(form->Lin->FieldByName("NRO_ALBARAN")->AsInteger(), 9005) << "the lines shown follow the header";
  EXPECT_EQ(form->Lin->FieldByName("NRO_LINEA")->AsInteger(), 20000) << "on the line the user stood on";
  TDBGrid* grid = nullptr;
  for (TDBGrid* g : form->findChildren<TDBGrid*>())
    if (g->DataSet() == form->Lin) grid = g;
  ASSERT_TRUE(grid && grid->isVisible());
  Clic(grid, Columna(grid, "CANTIDAD"), grid->Row());
  ov::testing::KeysTo(form, "3");
  ov::testing::KeyTo(form, Qt::Key_Down);
  ProcessPosted();
  EXPECT_EQ(Filas(*database_, lineas, u'|'), QStringList({"9005|10000|", "9005|20000|3", "9005|30000|"}));
}

// A product code typed on a line is looked up as the chooser takes it: in any letter case it
// becomes the product's own code and brings its description and price, and the amount follows
// once the line is written; a code of no product is refused in Spanish, quoted as typed, and
// changes nothing.
TEST_F(FormsFichaTest, ATypedProductCodeFillsTheLineAsTheChooserDoes) {
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
  form->Temporizador(0)->FireNow();
  TDataSet* lin = form->Lin;
  ASSERT_TRUE(lin->Active());
  lin->Last();
  lin->Append();
  const int linea = lin->FieldByName("NRO_LINEA")->AsInteger();
  lin->Edit();
  lin->FieldByName("CANTIDAD")->SetAsFloat(2);
  lin->FieldByName("COD_PRODUCTO")->SetText("filt-ac");
  EXPECT_EQ(lin->FieldByName("COD_PRODUCTO")->AsString(), "FILT-AC");
  EXPECT_EQ(lin->FieldByName("DESCRIPCION")->AsString(), "Filtro de aceite de compresor");
  EXPECT_EQ(lin->FieldByName("PRECIO_VENTA")->AsFloat(), 18.5);
  lin->Post();
  const QString sql = QStringLiteral(
                          "select COD_PRODUCTO, DESCRIPCION, PRECIO_VENTA, IMPORTE from LIN_ALBARAN_VENTA where "
                          "NRO_ALBARAN = 1002 and NRO_LINEA = %1")
                          .arg(linea);
  const QStringList escrita = Filas(*database_, sql, u'|');
  EXPECT_EQ(escrita, QStringList{"FILT-AC|Filtro de aceite de compresor|18.5|37"});
  lin->Edit();
  std::exception_ptr error;
  try {
    lin->FieldByName("COD_PRODUCTO")->SetText("no-existe");
  } catch (...) {
    error = std::current_exception();
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(ExceptionMessage(error), QString::fromUtf8("No existe ningún código 'no-existe' para Producto."));
  EXPECT_EQ(lin->FieldByName("COD_PRODUCTO")->AsString(), "FILT-AC");
  lin->Cancel();
  EXPECT_EQ(Filas(*database_, sql, u'|'), escrita);
}

// A line's product changed, typed or chosen, brings the new product's description and price as on a
// new line; the same product typed again keeps the description the user gave the line.
TEST_F(FormsFichaTest, ALinesProductChangedBringsTheNewProductsDescriptionAndPrice) {
  const struct {
    const char* caso;
    const char* producto;
    bool elegido;  // chosen in the product's chooser (F6), else typed into the cell
    const char* guardada;
  } casos[] = {
      {"otro producto tecleado", "filt-ac", false, "FILT-AC|Filtro de aceite de compresor|18.5"},
      {"otro producto elegido", "FILT-AC", true, "FILT-AC|Filtro de aceite de compresor|18.5"},
      {"el mismo producto tecleado", "aceite-5l", false, "ACEITE-5L|Aceite de la obra|32"},
  };
  const QString linea = QStringLiteral(
      "select COD_PRODUCTO, DESCRIPCION, PRECIO_VENTA from LIN_ALBARAN_VENTA where NRO_ALBARAN = 1002 and "
      "NRO_LINEA = 10000");
  const QStringList original = Filas(*database_, linea, u'|');
  ASSERT_EQ(original, QStringList{QString::fromUtf8("ACEITE-5L|Aceite hidráulico 5 l|32")});
  // The line's own product with the description given.
  const auto poner = [](const QString& descripcion) {
    Exec({"update LIN_ALBARAN_VENTA set COD_PRODUCTO = 'ACEITE-5L', DESCRIPCION = '" + descripcion +
          "', PRECIO_VENTA = 32 where NRO_ALBARAN = 1002 and NRO_LINEA = 10000"});
  };
  const auto restaurar = qScopeGuard([&] { poner(QString::fromUtf8("Aceite hidráulico 5 l")); });
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    poner(QStringLiteral("Aceite de la obra"));
    auto* form = Abrir<TFormAlbaranVenta>();
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);
    ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1002, 0));
    form->Temporizador(0)->FireNow();
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    ASSERT_TRUE(form->Lin->Locate("NRO_LINEA", 10000, 0));
    TDBGrid* grid = nullptr;
    for (TDBGrid* g : form->findChildren<TDBGrid*>())
      if (g->DataSet() == form->Lin) grid = g;
    ASSERT_TRUE(grid && grid->isVisible());
    Clic(grid, Columna(grid, "COD_PRODUCTO"), grid->Row());
    ProcessPosted();
    ASSERT_EQ(grid->SelectedField()->FieldName(), "COD_PRODUCTO");
    if (c.elegido) {
      ov::testing::KeyTo(form, Qt::Key_F6);
      ProcessPosted();
      QPointer<TFormSelTab> sel;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<TFormSelTab*>(w); s && s->isVisible()) sel = s;
      ASSERT_TRUE(sel);
      ASSERT_TRUE(sel->GridSel->DataSet()->Locate("CODIGO", QString::fromLatin1(c.producto), 0));
      ov::testing::KeyTo(sel, Qt::Key_Return);
    } else {
      ov::testing::KeysTo(form, c.producto);
      ov::testing::KeyTo(form, Qt::Key_Tab);
    }
    ProcessPosted();
    EXPECT_EQ(Filas(*database_, linea, u'|'), QStringList{QString::fromUtf8(c.guardada)});
    delete form_.data();
    ProcessPosted();
  }
}

// A code looked up in a table brings nothing but itself: a column of the looked-up table named like
// a field of the record means something else there (a centre's name is not its asset's, a
// warehouse's not the delivery note's). Only a lookup statement names the fields that follow.
TEST_F(FormsFichaTest, ACodeLookedUpInATableFillsNoFieldOfTheSameName) {
  const struct {
    const char* caso;
    const QMetaObject* clase;
    const char* clave;
    QVariant fila;
    const char *campo, *tecleado, *codigo, *vacio;
  } casos[] = {
      {"un activo y su centro", &TFormActivo::staticMetaObject, "CODIGO", "CARR01", "COD_CENTRO_ACTIVIDAD", "taller",
       "TALLER", "NOMBRE"},
      {"un albarán y su almacén", &TFormAlbaranVenta::staticMetaObject, "NRO_ALBARAN", 1002, "COD_ALMACEN", "alm02",
       "ALM02", "NOMBRE"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    auto* form = qobject_cast<TFormCabLinDet*>(CrearFormHijo(principal_, c.clase, 0, QString()));
    ProcessPosted();
    form_ = form;
    ASSERT_TRUE(form);
    TDataSet* cab = form->Cab;
    ASSERT_TRUE(cab->Locate(c.clave, c.fila, 0));
    cab->Edit();
    cab->FieldByName(c.vacio)->Clear();
    cab->FieldByName(c.campo)->SetText(c.tecleado);
    EXPECT_EQ(cab->FieldByName(c.campo)->AsString(), c.codigo);
    EXPECT_TRUE(cab->FieldByName(c.vacio)->IsNull()) << cab->FieldByName(c.vacio)->AsString().toStdString();
    cab->Cancel();
    delete form;
    ProcessPosted();
  }
}

TEST_F(FormsFichaTest, ChangingAUsersPrivilegeGroupTouchesOnlyThatRow) {
  const QString todos = "select COD_USUARIO, COD_GRUPO_PRIV from OV_USUARIO_PRIV order by 1, 2";
  QStringList esperado = Filas(*database_, todos);
  auto* form = PorMenu<TFormUsuario>("Usuarios1");
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->Cab->Locate("CODIGO", "LUIS", 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(form->Lin->Active());
  EXPECT_EQ(form->Lin->RecordCount(), 2);
  ASSERT_TRUE(form->Lin->Locate("COD_GRUPO_PRIV", "TECNICO", 0));
  form->Lin->Edit();
  form->Lin->FieldByName("COD_GRUPO_PRIV")->SetAsString("ADMIN");
  form->Lin->Post();
  esperado.replace(esperado.indexOf("LUIS TECNICO"), "LUIS ADMIN");
  esperado.sort();
  EXPECT_EQ(Filas(*database_, todos), esperado);
}

// Another workstation renames the centre while this one edits it: leaving the record shows the
// message with what was typed beside the other's name, keeps the edit until the user chooses, and never overwrites the
// other's name; Recargar and Cancelar both drop the edit and show it.
TEST_F(FormsFichaTest, ACentreRenamedByAnotherUserMeanwhileIsNotOverwritten) {
  for (const bool recargar : {false, true}) {
    SCOPED_TRACE(recargar ? "Recargar" : "Cancelar");
    auto* form = PorMenu<TFormCentroActividad>("Centrosdeactividad1");
    ASSERT_TRUE(form);
    TDataSet* cab = form->GetCab();
    ASSERT_TRUE(cab->Locate("CODIGO", "NAVE2", 0));
    const QString otro = recargar ? "Nave de montaje (otro puesto)" : "Nave de montaje (segundo puesto)";
    cab->Edit();
    cab->FieldByName("NOMBRE")->SetAsString("Nave de montaje (este puesto)");
    Exec({"update OV_CENTRO_ACTIVIDAD set NOMBRE = '" + otro + "' where CODIGO = 'NAVE2'"});
    QString mensaje, escrito;
    TDataSetState estado = dsInactive;
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      mensaje = dlg.LblMsg->Caption();
      estado = cab->State();
      escrito = cab->FieldByName("NOMBRE")->AsString();
      if (recargar) {
        EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(&dlg, "registrocambiado")));
      }
      (recargar ? dlg.BtnAceptar : dlg.BtnCancelar)->click();
    });
    // Leaving the record posts it; its error reaches the program's handler, as in the message loop.
    try {
      cab->Post();
    } catch (...) {
      Application()->HandleException(form, std::current_exception());
    }
    ProcessPosted();
    EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro después de que usted lo leyera."))
        << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains("Nombre: usted escribió 'Nave de montaje (este puesto)'; ahora es '" + otro + "'"))
        << mensaje.toStdString();
    EXPECT_EQ(estado, dsEdit);
    EXPECT_EQ(escrito, "Nave de montaje (este puesto)");
    // Either answer shows the record as it is now.
    EXPECT_EQ(cab->State(), dsBrowse);
    EXPECT_EQ(cab->FieldByName("NOMBRE")->AsString(), otro);
    EXPECT_EQ(Filas(*database_, "select NOMBRE from OV_CENTRO_ACTIVIDAD where CODIGO = 'NAVE2'"), QStringList{otro});
    delete form;
  }
}

// Another workstation changes the product's Descripción this one is typing: after the box and
// Recargar the cell shows the other's text, and a click into it and what is typed replace it.
TEST_F(FormsFichaTest, AClickIntoACellAfterTheChangedRecordBoxReplacesItsText) {
  const auto restaurar =
      qScopeGuard([] { Exec({"update PRODUCTO set DESCRIPCION = 'Desplazamiento' where CODIGO = 'DESPL'"}); });
  TDBGrid* grid = ProductosMostrados();
  ASSERT_TRUE(grid);
  TFormCabLinDet* form = form_;
  TDataSet* cab = grid->DataSet();
  ASSERT_TRUE(cab->Locate("CODIGO", "DESPL", 0));
  ProcessPosted();
  const int descripcion = Columna(grid, "DESCRIPCION");
  Clic(grid, descripcion, grid->Row());
  ov::testing::KeysTo(form, "B");
  Exec({"update PRODUCTO set DESCRIPCION = 'Desplazamiento B' where CODIGO = 'DESPL'"});
  QString mensaje;
  ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    mensaje = dlg.LblMsg->Caption();
    dlg.BtnAceptar->click();  // Recargar
  });
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro")) << mensaje.toStdString();
  ASSERT_EQ(grid->Col(), descripcion);
  ASSERT_EQ(cab->FieldByName("DESCRIPCION")->AsString(), "Desplazamiento B");
  Clic(grid, descripcion, grid->Row());
  ov::testing::KeysTo(form, "Nuevo");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  EXPECT_EQ(Filas(*database_, "select DESCRIPCION from PRODUCTO where CODIGO = 'DESPL'"), QStringList{"Nuevo"});
  const auto seleccion = [] {
    auto* texto = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return texto ? texto->selectedText() : QString("(no text has the focus)");
  };
  // Back in the cell by a key: a first click keeps its text selected, a second edits in place.
  ov::testing::KeyTo(form, Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(grid->Col(), descripcion);
  Clic(grid, descripcion, grid->Row());
  EXPECT_EQ(seleccion(), "Nuevo");
  Clic(grid, descripcion, grid->Row());
  EXPECT_EQ(seleccion(), "");
  // A cell chosen by a click: the next click edits in place.
  Clic(grid, descripcion, grid->Row() - 1);
  EXPECT_EQ(seleccion(), "Correa trapezoidal A42");
  Clic(grid, descripcion, grid->Row());
  EXPECT_EQ(seleccion(), "");
  delete form;
}

// Another workstation adds, changes or removes a line of the delivery note this one deletes:
// the delete is refused with the changed-record question and every line stays; Recargar shows
// the lines as they are, and the delete then goes through. Without a change the note and its
// lines go at once.
TEST_F(FormsFichaTest, ADeliveryNoteWhoseLinesAnotherUserChangedIsNotDeleted) {
  const struct {
    const char* nombre;
    const char* otro;  // what the other workstation commits meanwhile
    QStringList lineas;
  } casos[] = {
      {"a line added",
       "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 30000, 'Añadida')",
       {"10000 Primera", "20000 Segunda", "30000 Añadida"}},
      {"a line changed",
       "update LIN_ALBARAN_VENTA set DESCRIPCION = 'Cambiada' where NRO_ALBARAN = 9001 and NRO_LINEA = 20000",
       {"10000 Primera", "20000 Cambiada"}},
      {"a line removed",
       "delete from LIN_ALBARAN_VENTA where NRO_ALBARAN = 9001 and NRO_LINEA = 10000",
       {"20000 Segunda"}},
      {"nothing", nullptr, {}},
  };
  const QString lineas = "select NRO_LINEA, DESCRIPCION from LIN_ALBARAN_VENTA where NRO_ALBARAN = 9001 order by 1";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Exec({"delete from CAB_ALBARAN_VENTA where NRO_ALBARAN = 9001",
          "insert into CAB_ALBARAN_VENTA (NRO_ALBARAN) values (9001)",
          "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 10000, 'Primera')",
          "insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION) values (9001, 20000, 'Segunda')"});
    auto* form = Abrir<TFormAlbaranVenta>();
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);  // the note with its lines
    ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 9001, 0));
    form->Temporizador(0)->FireNow();
    ASSERT_EQ(form->Lin->RecordCount(), 2);
    if (c.otro) Exec({c.otro});
    QString mensaje;
    if (c.otro)
      ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
        mensaje = dlg.LblMsg->Caption();
        dlg.BtnAceptar->click();  // Recargar
      });
    try {
      form->Cab->Delete();
    } catch (...) {
      Application()->HandleException(form, std::current_exception());
    }
    ProcessPosted();
    EXPECT_EQ(Filas(*database_, lineas), c.lineas);
    if (c.otro) {
      EXPECT_TRUE(mensaje.startsWith("Otro usuario ha modificado este registro después de que usted lo leyera."))
          << mensaje.toStdString();
      EXPECT_EQ(Filas(*database_, "select count(*) from CAB_ALBARAN_VENTA where NRO_ALBARAN = 9001"), QStringList{"1"});
      ASSERT_EQ(form->Cab->FieldByName("NRO_ALBARAN")->AsInteger(), 9001);
      form->Temporizador(0)->FireNow();
      EXPECT_EQ(form->Lin->RecordCount(), c.lineas.size());
      form->Cab->Delete();
    }
    EXPECT_EQ(Filas(*database_, "select count(*) from CAB_ALBARAN_VENTA where NRO_ALBARAN = 9001"), QStringList{"0"});
    EXPECT_EQ(Filas(*database_, lineas), QStringList());
    delete form;
  }
}

// Another workstation renames the centre this one shows: after Recargar, and after the form's
// idle commit reads its rows again, its title and status bar show the name as it is now, also
// while no window of the program is active.
TEST_F(FormsFichaTest, TheTitleAndStatusBarShowTheRecordReadAgain) {
  const struct {
    const char* nombre;
    bool recargar;  // else the idle commit
  } casos[] = {{"Recargar", true}, {"a reopen", false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Exec({"update OV_CENTRO_ACTIVIDAD set NOMBRE = 'Nave de montaje' where CODIGO = 'NAVE2'"});
    auto* form = PorMenu<TFormCentroActividad>("Centrosdeactividad1");
    ASSERT_TRUE(form);
    form->SetDetalleVisible(false);
    TDataSet* cab = form->GetCab();
    ASSERT_TRUE(cab->Locate("CODIGO", "NAVE2", 0));
    ov::testing::ShowAndActivate(form);
    TKelDBEdit* nombre = nullptr;
    for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>())
      if (edit->DataField() == "NOMBRE") nombre = edit;
    ASSERT_TRUE(nombre);
    nombre->SetFocus();
    ProcessPosted();
    form->PonerTitulo();
    ASSERT_EQ(form->StatusBar->Panels(0).Text(), "Nombre: Nave de montaje");
    if (c.recargar) {
      ov::testing::KeysTo(nombre, "X");
      form->PonerTitulo();
    }
    Exec({"update OV_CENTRO_ACTIVIDAD set NOMBRE = 'Nave renombrada' where CODIGO = 'NAVE2'"});
    if (c.recargar) {
      ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) { dlg.BtnAceptar->click(); });
      try {
        cab->Post();
      } catch (...) {
        Application()->HandleException(form, std::current_exception());
      }
      ProcessPosted();
    } else {
      form->CommitInactivo();  // the reads above were server calls
      ASSERT_TRUE(form->CommitInactivo());
    }
    EXPECT_EQ(cab->FieldByName("NOMBRE")->AsString(), "Nave renombrada");
    EXPECT_EQ(form->StatusBar->Panels(0).Text(), "Nombre: Nave renombrada");
    EXPECT_TRUE(form->Caption().endsWith("NAVE2-Nave renombrada")) << form->Caption().toStdString();
    delete form;
  }
}

// A new centre whose warehouse names nothing, left by Tab or by a click into another field: the
// refusal says why, the focus stays in the warehouse with its text selected, the record stays
// being edited and is not written again without it, and the focus moves a bounded number of times.
TEST_F(FormsFichaTest, ANewCentreWithAnUnknownWarehouseIsRefusedAndKeepsTheFocus) {
  const struct {
    const char* salida;
    bool clic;
  } casos[] = {{"Tab", false}, {"a click into the name", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.salida);
    auto* form = PorMenu<TFormCentroActividad>("Centrosdeactividad1");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    TDataSet* cab = form->GetCab();
    ASSERT_TRUE(form->GetDetalleVisible());  // the list
    ov::testing::KeyTo(form, Qt::Key_F5);
    ProcessPosted();
    ASSERT_FALSE(form->GetDetalleVisible());  // the record
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(cab->State(), dsInsert);
    ov::testing::KeysTo(form, "PRU2");
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ov::testing::KeysTo(form, "Centro dos");
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    auto* almacen = qobject_cast<TKelDBEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(almacen && almacen->DataField() == "COD_ALMACEN");
    ov::testing::KeysTo(form, "xx");
    const QString fila = "select CODIGO, NOMBRE, COD_ALMACEN from OV_CENTRO_ACTIVIDAD where CODIGO = 'PRU2'";
    const QStringList guardada = Filas(*database_, fila, u'|');
    QStringList mensajes;
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        mensajes << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    int entradas = 0;
    {
      ov::testing::FocusInBound tope(form, 50);
      if (c.clic) {
        TKelDBEdit* nombre = nullptr;
        for (TKelDBEdit* edit : form->findChildren<TKelDBEdit*>())
          if (edit->DataField() == "NOMBRE" && edit->isVisible()) nombre = edit;
        ASSERT_TRUE(nombre);
        QTest::mouseClick(nombre, Qt::LeftButton, {}, nombre->rect().center());
      } else {
        ov::testing::KeyTo(form, Qt::Key_Tab);
      }
      ProcessPosted();
      entradas = tope.FocusIns();
    }
    EXPECT_LE(entradas, 50);
    EXPECT_EQ(mensajes, QStringList{QString::fromUtf8("No existe ningún código 'xx' para ") +
                                    cab->FieldByName("COD_ALMACEN")->DisplayName() + "."});
    EXPECT_EQ(QApplication::focusWidget(), almacen);
    EXPECT_EQ(almacen->text(), "xx");
    EXPECT_EQ(almacen->selectedText(), "xx");
    EXPECT_TRUE(IsEditState(cab->State()));
    EXPECT_EQ(cab->FieldByName("NOMBRE")->AsString(), "Centro dos");
    EXPECT_TRUE(cab->FieldByName("COD_ALMACEN")->IsNull());
    EXPECT_EQ(Filas(*database_, fila, u'|'), guardada);
    form->setEnabled(true);
    cab->Cancel();
    delete form;
    ProcessPosted();
    Exec({"delete from OV_CENTRO_ACTIVIDAD where CODIGO = 'PRU2'"});
  }
}

TEST_F(FormsFichaTest, ScreenshotDeliveryNote) {
  auto* form = Abrir<TFormAlbaranVenta>();
  ASSERT_TRUE(form);
  form->SetDetalleVisible(false);
  ASSERT_TRUE(form->Cab->Locate("NRO_ALBARAN", 1001, 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(form->Lin->Active());
  form->SetWidth(900);
  form->SetHeight(480);
  ov::testing::ShowAndActivate(form);
  EXPECT_TRUE(ov::testing::HasSeveralColours(ov::testing::SaveScreenshot(form, "albaranventa")));
}

// F3 and then Tab, Tab and Shift+Tab through a new record nothing was typed into: no message,
// nothing stored, the record still new.
TEST_F(FormsFichaTest, TabThroughANewRecordNothingWasTypedIntoStoresNothing) {
  const Ficha casos[] = {
      {"Centrosdeactividad1", &TFormCentroActividad::staticMetaObject, "OV_CENTRO_ACTIVIDAD"},
      {"Usuarios1", &TFormUsuario::staticMetaObject, "USUARIO"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    const QString cuenta = QStringLiteral("select count(*) from %1").arg(c.tabla);
    const QStringList antes = Filas(*database_, cuenta);
    auto* form = RegistroPorMenu(c.entrada, c.clase);
    ASSERT_TRUE(form);
    TDataSet* cab = form->GetCab();
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_EQ(cab->State(), dsInsert) << cab->State();
    QStringList mensajes;
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        mensajes << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    for (auto [tecla, mod] : {std::pair{Qt::Key_Tab, Qt::NoModifier}, std::pair{Qt::Key_Tab, Qt::NoModifier},
                              std::pair{Qt::Key_Backtab, Qt::ShiftModifier}}) {
      ov::testing::KeyTo(form, tecla, mod);
      ProcessPosted();
    }
    ov::testing::ModalDriver::Instance().SetOtherWindows({});
    for (const auto& r : ov::testing::TakeExceptionReports()) mensajes << r.message;
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join("|").toStdString();
    EXPECT_EQ(cab->State(), dsInsert);
    EXPECT_EQ(Filas(*database_, cuenta), antes);
    delete form;
    ProcessPosted();
  }
}

// A record made by F3, its code stored by leaving it, a name typed and not posted, F4 and Sí: it is
// deleted as it was stored, with the values the server gave the columns left empty, and no box
// says that another user changed it.
TEST_F(FormsFichaTest, F4OnARecordJustMadeAndTypedIntoDeletesIt) {
  const Ficha casos[] = {
      {"Activos1", &TFormActivo::staticMetaObject, "OV_ACTIVO"},
      {"Usuarios1", &TFormUsuario::staticMetaObject, "USUARIO"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.entrada);
    auto* form = RegistroPorMenu(c.entrada, c.clase);
    ASSERT_TRUE(form);
    QStringList cajas;
    const auto olvidar = qScopeGuard([] { ov::testing::ModalDriver::Instance().SetOtherWindows({}); });
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        cajas << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ov::testing::KeysTo(form, "PRUEBA1");
    ov::testing::KeyTo(form, Qt::Key_Tab);
    ProcessPosted();
    ov::testing::KeysTo(form, "Usuario de prueba");
    ASSERT_EQ(Filas(*database_, QStringLiteral("select count(*) from %1 where CODIGO = 'PRUEBA1'").arg(c.tabla)),
              QStringList{"1"});
    ov::testing::KeyTo(form, Qt::Key_F4);
    ProcessPosted();
    for (const auto& r : ov::testing::TakeExceptionReports()) cajas << r.message;
    // Usuarios also tells what the server still needs for the user made and deleted.
    cajas.removeIf([](const QString& caja) { return caja.startsWith(QStringLiteral("El usuario PRUEBA1 ")); });
    EXPECT_EQ(cajas, QStringList{QString::fromUtf8("¿Eliminar registro?")});
    EXPECT_EQ(Filas(*database_, QStringLiteral("select count(*) from %1 where CODIGO = 'PRUEBA1'").arg(c.tabla)),
              QStringList{"0"});
    delete form;
    ProcessPosted();
  }
}

// Grupos de datos shows its groups as a tree, where F3 adds a node for the user to name. Left by a
// key with the caption it was made with, the node goes and nothing is stored or said; a caption
// typed makes the group.
TEST_F(FormsFichaTest, ANewGroupLeftUnnamedByAKeyStoresNothing) {
  const struct {
    const char* nombre;
    const char* tecleado;  // null: nothing
    Qt::Key tecla;
    Qt::KeyboardModifiers mod;
  } casos[] = {
      {"Tab", nullptr, Qt::Key_Tab, Qt::NoModifier},
      {"Shift+Tab", nullptr, Qt::Key_Backtab, Qt::ShiftModifier},
      {"Return", nullptr, Qt::Key_Return, Qt::NoModifier},
      {"typed, Tab", "UF1 - Prueba", Qt::Key_Tab, Qt::NoModifier},
  };
  const char* grupos = "select CODIGO, NOMBRE from OV_GRUPO_ESTAD_DIC_DATO order by 1";
  const QStringList antes = Filas(*database_, grupos, u'|');
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto* form = PorMenu<TFormCabLinDet>("GruposDeDatos1");
    ASSERT_TRUE(form);
    ASSERT_TRUE(ov::testing::ShowAndActivate(form));
    auto* tree = form->findChild<TKelDBTreeView*>();
    ASSERT_TRUE(tree && tree->isVisible());
    tree->setFocus();
    ov::testing::KeyTo(form, Qt::Key_F3);
    ProcessPosted();
    ASSERT_TRUE(tree->IsEditing());
    QStringList mensajes;
    ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
      if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
        mensajes << dlg->LblMsg->Caption();
        dlg->BtnAceptar->click();
      }
    });
    if (c.tecleado) ov::testing::KeysTo(form, QString::fromLatin1(c.tecleado));
    ov::testing::KeyTo(form, c.tecla, c.mod);
    ProcessPosted();
    ov::testing::ModalDriver::Instance().SetOtherWindows({});
    for (const auto& r : ov::testing::TakeExceptionReports()) mensajes << r.message;
    EXPECT_TRUE(mensajes.isEmpty()) << mensajes.join("|").toStdString();
    EXPECT_FALSE(tree->FindNode(QVariant()));
    QStringList despues = antes;
    if (c.tecleado) despues << "UF1|Prueba";
    despues.sort();
    EXPECT_EQ(Filas(*database_, grupos, u'|'), despues);
    delete form;
    ProcessPosted();
    Exec({"delete from OV_GRUPO_ESTAD_DIC_DATO where CODIGO = 'UF1'"});
  }
}

// Usuarios writes the program's row only: making a user and deleting one each say what the server
// still needs, with the statements for that user.
TEST_F(FormsFichaTest, AUserMadeOrDeletedIsToldWhatTheServerStillNeeds) {
  QStringList mensajes;
  const auto anterior = AppHooks().MessageDlg;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    mensajes << msg;
    return mrOk;
  };
  const auto restaurar = qScopeGuard([&] {
    AppHooks().MessageDlg = anterior;
    Exec({"delete from USUARIO where CODIGO = 'PEPA'"});
  });
  auto* form = PorMenu<TFormUsuario>("Usuarios1");
  ASSERT_TRUE(form);
  form->Cab->Insert();
  form->Cab->FieldByName("CODIGO")->SetAsString("PEPA");
  form->Cab->FieldByName("NOMBRE")->SetAsString("Pepa");
  form->Cab->Post();
  ASSERT_EQ(mensajes.size(), 1);
  EXPECT_TRUE(mensajes[0].contains("El usuario PEPA está en la lista del programa, pero aún no puede entrar."));
  EXPECT_TRUE(mensajes[0].contains("create user PEPA password '...';\ngrant OVANTA_USUARIO to PEPA;"));
  form->Cab->Edit();
  form->Cab->FieldByName("NOMBRE")->SetAsString("Pepa Ruiz");
  form->Cab->Post();
  EXPECT_EQ(mensajes.size(), 1);
  form->Cab->Delete();
  ASSERT_EQ(mensajes.size(), 2);
  EXPECT_TRUE(mensajes[1].contains("El usuario PEPA ya no está en la lista del programa, pero aún puede entrar"));
  EXPECT_TRUE(mensajes[1].contains("revoke OVANTA_USUARIO from PEPA;\nrevoke OVANTA_ADMIN from PEPA;"));
  EXPECT_TRUE(mensajes[1].contains("drop user PEPA;"));
  EXPECT_TRUE(Filas(*database_, "select CODIGO from USUARIO where CODIGO = 'PEPA'").isEmpty());
}

// A user's privilege lines are that user's: their Usuario is not typed into, and a line whose
// Usuario is empty takes the header's code.
TEST_F(FormsFichaTest, APrivilegeLineTakesTheHeadersUser) {
  const auto borrar = qScopeGuard(
      [] { Exec({"delete from OV_USUARIO_PRIV where COD_GRUPO_PRIV = 'SUPERV' and COD_USUARIO <> 'LUIS'"}); });
  auto* form = PorMenu<TFormUsuario>("Usuarios1");
  ASSERT_TRUE(form);
  ASSERT_TRUE(form->Cab->Locate("CODIGO", "ANA", 0));
  form->Temporizador(0)->FireNow();
  ASSERT_TRUE(form->Lin->Active());
  EXPECT_FALSE(form->Lin->FieldByName("COD_USUARIO")->CanModify());
  form->Lin->Insert();
  form->Lin->FieldByName("COD_USUARIO")->Clear();
  form->Lin->FieldByName("COD_GRUPO_PRIV")->SetAsString("SUPERV");
  EXPECT_EQ(ErrorOf([&] { form->Lin->Post(); }), "(no error)");
  EXPECT_EQ(Filas(*database_, "select COD_USUARIO from OV_USUARIO_PRIV where COD_GRUPO_PRIV = 'SUPERV' order by 1"),
            (QStringList{"ANA", "LUIS"}));
}

// F6 on a third party's Tipo (a list of values) opens on the type it has; Return there changes nothing.
TEST_F(FormsFichaTest, AListOfValuesChooserOpensOnTheFieldsValue) {
  TFormCabLinDet* form = PorMenu("MNUFICTERCEROS");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  TDBGrid* grid = RejillaVisible(form);
  ASSERT_TRUE(grid);
  grid->setFocus();
  TDataSet* terceros = grid->DataSet();
  ASSERT_TRUE(terceros->Locate("CODIGO", "C0001", 0));
  const QString tipo = terceros->FieldByName("TIPO")->AsString();
  ASSERT_FALSE(tipo.isEmpty());
  for (int i = 0; i < grid->Columns().Count(); ++i)
    if (grid->Columns().Items(i)->FieldName() == QLatin1String("TIPO")) grid->SetSelectedIndex(i);
  ASSERT_EQ(grid->SelectedField()->FieldName(), "TIPO");
  ov::testing::KeyTo(form, Qt::Key_F6);
  ProcessPosted();
  QPointer<TFormSelTab> sel;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* s = qobject_cast<TFormSelTab*>(w); s && s->isVisible()) sel = s;
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->GridSel->GetCampoOjear()->AsString(), tipo);
  ov::testing::KeyTo(sel, Qt::Key_Return);
  ProcessPosted();
  EXPECT_FALSE(sel && sel->isVisible());
  EXPECT_EQ(Filas(*database_, "select TIPO from TERCERO where CODIGO = 'C0001'"), QStringList{tipo});
  delete form;
  ProcessPosted();
  Exec({"update TERCERO set TIPO = '" + tipo + "' where CODIGO = 'C0001'"});
}

// A new third party whose Tipo the database refuses when Código is left: the refusal once, the
// move goes on, and Shift+Tab reaches Tipo with nothing said again; corrected there, the row is
// stored when Código is left again (the leading key's cell posts nothing).
TEST_F(FormsFichaTest, ARefusedValueInANewRowLetsTheUserReachItsCell) {
  TFormCabLinDet* form = PorMenu("MNUFICTERCEROS");
  ASSERT_TRUE(form && ov::testing::ShowAndActivate(form));
  TDBGrid* grid = RejillaVisible(form);
  ASSERT_TRUE(grid);
  grid->setFocus();
  QStringList mensajes;
  ov::testing::ModalDriver::Instance().SetOtherWindows([&](QWidget& w) {
    if (auto* dlg = qobject_cast<TDlgMsg*>(&w)) {
      mensajes << dlg->LblMsg->Caption();
      dlg->BtnAceptar->click();
    }
  });
  const auto dichos = [&] {
    ProcessPosted();
    for (const auto& r : ov::testing::TakeExceptionReports()) mensajes << r.message;
    return std::exchange(mensajes, {});
  };
  ov::testing::KeyTo(form, Qt::Key_End, Qt::ControlModifier);
  ov::testing::KeyTo(form, Qt::Key_Down);
  ov::testing::KeysTo(form, "CL");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ov::testing::KeysTo(form, "C9001");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  EXPECT_EQ(dichos(), QStringList({"El campo 'Tipo' de Terceros solo admite 'CLI', 'PRO' o 'EMP'."}));
  EXPECT_EQ(grid->SelectedField()->FieldName(), "RAZON_SOCIAL");
  ov::testing::KeyTo(form, Qt::Key_Backtab, Qt::ShiftModifier);
  ov::testing::KeyTo(form, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(dichos(), QStringList());
  ASSERT_EQ(grid->SelectedField()->FieldName(), "TIPO");
  EXPECT_EQ(grid->DataSet()->State(), dsInsert);
  ov::testing::KeysTo(form, "CLI");
  ov::testing::KeyTo(form, Qt::Key_Tab);
  ov::testing::KeyTo(form, Qt::Key_Tab);
  EXPECT_EQ(dichos(), QStringList());
  ov::testing::ModalDriver::Instance().SetOtherWindows({});
  EXPECT_EQ(Filas(*database_, "select TIPO, CODIGO from TERCERO where CODIGO = 'C9001'", u'|'),
            QStringList({"CLI|C9001"}));
  delete form;
  ProcessPosted();
  Exec({"delete from TERCERO where CODIGO = 'C9001'"});
}

}  // namespace
}  // namespace ov::test
