// The framework's data grid on a shown form over a memory table: lookup buttons asked of the
// main form, row colours from marker fields, posting when a cell is left, the Enter jump rule,
// the keys that leave the grid, the large-table rule and the services of the shared actions.
#include "errorof.h"
#include "guitestsupport.h"
#include "raisinglink.h"
#include "testscopes.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibtable.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "framework/kelactions.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitformseltab.h"
#include "framework/unitkelformbase.h"
#include "frameworktest.h"
#include "platform/apphooks.h"
#include "platform/datasource.h"
#include "platform/dateutils.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::test {

// A memory table of the dictionary's field classes that publishes GranTabla.
class TTablaRejilla : public TKelMemoryTable {
  Q_OBJECT
  Q_PROPERTY(bool GranTabla MEMBER GranTabla)

 public:
  using TKelMemoryTable::TKelMemoryTable;
  bool GranTabla = false;
};

// The main form: a lookup for the fields named in conOjear; records the lookups asked.
class TPrincipalRejilla : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  QStringList conOjear;
  int respuesta = 1;  // the answer for those fields
  QList<std::pair<QObject*, qint64>> ojear;

 protected:
  void HandleMessage(TMessage& message) override {
    if (message.Msg == WM_TIENE_OJEAR) {
      auto* field = qobject_cast<TField*>(message.WParam.Object());
      message.Result = field && conOjear.contains(field->FieldName()) ? respuesta : 0;
    } else if (message.Msg == WM_OJEAR) {
      ojear << std::pair{message.WParam.Object(), message.LParam.Int()};
    } else {
      TForm::HandleMessage(message);
    }
  }
};

namespace {

using namespace ov::testing;

class KelDBGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    principal_ = Application()->CreateForm<TPrincipalRejilla>();
    principal_->conOjear = {"NOMBRE"};
    tabla_.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
    tabla_.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
    tabla_.FieldDefs().Add(QStringLiteral("NOTA"), ftString, 10);
    tabla_.FieldDefs().Add(QStringLiteral("ROJO"), ftString, 1);
    tabla_.FieldDefs().Add(QStringLiteral("AZUL"), ftString, 1);
    tabla_.Open();
    tabla_.AppendRecord({1, "Peña", "a", "S", "S"});
    tabla_.AppendRecord({2, "Ibáñez", "b", "N", "S"});
    tabla_.AppendRecord({3, "Muñoz", "c", "N", "N"});
    tabla_.First();
    fuente_.SetDataSet(&tabla_);
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 560, 200);
    grid_ = new TKelDBGrid(form_.get(), form_.get());
    grid_->SetBounds(10, 10, 500, 120);
    grid_->SetDataSource(&fuente_);
    debajo_ = new TEdit(form_.get(), form_.get());
    debajo_->SetBounds(10, 150, 100, 20);
  }
  void TearDown() override {
    form_.reset();
    delete principal_;
  }
  void Mostrar() {
    ASSERT_TRUE(ShowAndActivate(form_.get()));
    grid_->SetFocus();
    ProcessPosted();
  }
  QString Campo(const char* name) const { return tabla_.FieldByName(name)->AsString(); }
  // The colour in the middle of a data cell.
  QColor Color(int col, int row) {
    const QImage image = grid_->viewport()->grab().toImage();
    return image.pixelColor(grid_->CellRect(col, row).topLeft() + QPoint(4, 3));
  }

  TPrincipalRejilla* principal_ = nullptr;
  TTablaRejilla tabla_;
  TDataSource fuente_;
  std::unique_ptr<TForm> form_;
  TKelDBGrid* grid_ = nullptr;
  TEdit* debajo_ = nullptr;
};

TEST_F(KelDBGridTest, ALookupColumnShowsAnEllipsisThatAsksTheMainForm) {
  Mostrar();
  ASSERT_EQ(grid_->Columns().Count(), 5);
  EXPECT_EQ(grid_->Columns()[0]->ButtonStyle(), cbsAuto);
  EXPECT_EQ(grid_->Columns()[1]->ButtonStyle(), cbsEllipsis);
  grid_->SetSelectedIndex(1);
  ASSERT_TRUE(grid_->EditorMode());  // entering the grid shows the editor
  EXPECT_EQ(grid_->Editor()->objectName(), "KelButtonTextEditor");
  TKelButtonCellEditor* button = nullptr;
  for (auto* b : grid_->Editor()->findChildren<TKelButtonCellEditor*>()) button = b;
  ASSERT_TRUE(button);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(principal_->ojear.size(), 1);
  EXPECT_EQ(principal_->ojear[0], (std::pair<QObject*, qint64>{grid_, 0}));

  grid_->SetSelectedIndex(0);
  EXPECT_EQ(grid_->Editor()->objectName(), "KelStringEditor");
  debajo_->SetFocus();  // leaving takes back the option entering added
  EXPECT_FALSE(grid_->Options() & dgAlwaysShowEditor);
}

// Space in a lookup column asks for the filtered lookup when some column's answer was 2 and the
// cell's text is empty or wholly selected; otherwise it is typed.
TEST_F(KelDBGridTest, SpaceAsksForTheFilteredLookup) {
  Mostrar();
  grid_->SetSelectedIndex(1);
  KeyTo(form_.get(), Qt::Key_Space);  // answer 1: typed
  EXPECT_TRUE(principal_->ojear.isEmpty());
  EXPECT_FALSE(grid_->OjearFiltrado());
  tabla_.Cancel();

  principal_->respuesta = 2;
  grid_->PrepararColumnas();
  EXPECT_TRUE(grid_->OjearFiltrado());
  grid_->SetSelectedIndex(2);
  grid_->SetSelectedIndex(1);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  editor->selectAll();
  KeyTo(form_.get(), Qt::Key_Space);
  ASSERT_EQ(principal_->ojear.size(), 1);
  EXPECT_EQ(principal_->ojear[0], (std::pair<QObject*, qint64>{grid_, 1}));
  EXPECT_EQ(Campo("NOMBRE"), "Peña");
  editor->end(false);
  KeyTo(form_.get(), Qt::Key_Space);  // the caret after the text: typed
  EXPECT_EQ(principal_->ojear.size(), 1);
  EXPECT_EQ(editor->text(), "Peña ");
  grid_->SetSelectedIndex(2);  // a column without lookup
  editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_TRUE(editor);
  editor->selectAll();
  KeyTo(form_.get(), Qt::Key_Space);
  EXPECT_EQ(principal_->ojear.size(), 1);
}

// A new row with nothing typed, added by Down past the last one: a click into another of its
// cells keeps it (nothing posted, no message for its required field), a click into another row
// drops it. Either way the clicked cell's record is the current one, the editor is in that cell
// and what is typed goes there, and no other record changes.
TEST_F(KelDBGridTest, AClickKeepsAnUntouchedNewRowOrLeavesItForTheClickedRecord) {
  const struct {
    const char* nombre;
    int fila;  // clicked, counted from the new row
    int columna;
    TDataSetState estado;
    QString codigo;  // of the current record afterwards
  } casos[] = {
      {"another cell of the new row", 0, 2, dsInsert, ""},
      {"another row", -2, 2, dsEdit, "2"},
      {"the row above, another column", -1, 1, dsEdit, "3"},
  };
  const auto registros = [this] {
    QStringList lista;
    for (tabla_.First(); !tabla_.Eof(); tabla_.Next()) lista << Campo("CODIGO") + Campo("NOMBRE") + Campo("NOTA");
    return lista;
  };
  const QStringList antes = registros();
  tabla_.FieldByName("CODIGO")->SetRequired(true);
  Mostrar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    tabla_.Last();
    grid_->SetSelectedIndex(0);
    KeyTo(form_.get(), Qt::Key_Down);
    ASSERT_EQ(tabla_.State(), dsInsert);
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {},
                      grid_->CellRect(grid_->GridColOf(c.columna), grid_->Row() + c.fila).center());
    EXPECT_EQ(tabla_.RecordCount(), 3);
    EXPECT_EQ(Campo("CODIGO"), c.codigo);
    EXPECT_EQ(grid_->SelectedIndex(), c.columna);
    ASSERT_TRUE(grid_->EditorMode());
    EXPECT_TRUE(grid_->Editor()->isAncestorOf(QApplication::focusWidget()) ||
                grid_->Editor() == QApplication::focusWidget());
    KeysTo(form_.get(), "Nuevo");
    grid_->UpdateData();
    EXPECT_EQ(tabla_.State(), c.estado);
    EXPECT_EQ(tabla_.Fields().Fields(c.columna)->AsString(), "Nuevo");
    KeyTo(form_.get(), Qt::Key_Escape);
    EXPECT_EQ(registros(), antes);
  }
  tabla_.FieldByName("CODIGO")->SetRequired(false);
}

// The records as "CODIGO NOMBRE NOTA", in order (a pending change is posted or dropped first).
QStringList Registros(TDataSet& tabla) {
  QStringList lista;
  for (tabla.First(); !tabla.Eof(); tabla.Next()) {
    QStringList fila;
    for (const char* campo : {"CODIGO", "NOMBRE", "NOTA"}) fila << tabla.FieldByName(campo)->AsString();
    lista << fila.join(u' ');
  }
  return lista;
}

// The keys that post a row do not post a new one that nothing was typed into: Tab and Enter (a
// jump of 0 works as Tab) go to its next cell and the row stays new, Ctrl+Down leaves the grid;
// no record is added. Blanks typed into a cell are nothing typed.
TEST_F(KelDBGridTest, KeysThatPostStoreNothingFromAnUntouchedNewRow) {
  const struct {
    const char* nombre;
    int desde;  // the column the new row starts in
    const char* tecleado;
    Qt::Key tecla;
    Qt::KeyboardModifiers shift;
    int columna;  // selected afterwards
    bool nueva;   // the row is still new afterwards
  } casos[] = {
      {"Tab", 0, "", Qt::Key_Tab, {}, 1, true},
      {"Enter", 0, "", Qt::Key_Return, {}, 1, true},
      {"Ctrl+Down", 0, "", Qt::Key_Down, Qt::ControlModifier, 0, false},
      {"a blank and Shift+Tab", 1, " ", Qt::Key_Backtab, Qt::ShiftModifier, 0, true},
      {"blanks and Tab", 1, "  ", Qt::Key_Tab, {}, 2, true},
  };
  const QStringList antes = Registros(tabla_);
  Mostrar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    grid_->SetFocus();
    tabla_.Last();
    grid_->SetSelectedIndex(c.desde);
    KeyTo(form_.get(), Qt::Key_Down);
    ASSERT_EQ(tabla_.State(), dsInsert);
    KeysTo(form_.get(), c.tecleado);
    KeyTo(form_.get(), c.tecla, c.shift);
    EXPECT_EQ(tabla_.State() == dsInsert, c.nueva);
    EXPECT_EQ(grid_->SelectedIndex(), c.columna);
    EXPECT_EQ(Registros(tabla_), antes);
  }
}

// A new row typed and posted by leaving its cell is stored; Escape in it then asks whether it
// stays: Yes deletes it, No keeps it, and the form stays open either way. The next Escape,
// with no new row left to ask about, closes the form.
TEST_F(KelDBGridTest, EscapeOnANewRowPostedFromTheGridAsksBeforeKeepingIt) {
  const struct {
    const char* nombre;
    TModalResult respuesta;
    bool guardada;
  } casos[] = {
      {"Yes deletes it", mrYes, false},
      {"No keeps it", mrNo, true},
  };
  AppHooksScope scope;
  QStringList preguntas;
  TModalResult respuesta = mrNone;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons, int, TMsgDlgButtons) {
    preguntas << msg;
    return respuesta;
  };
  const QStringList antes = Registros(tabla_);
  Mostrar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    preguntas.clear();
    respuesta = c.respuesta;
    tabla_.Last();
    grid_->SetSelectedIndex(0);
    KeyTo(form_.get(), Qt::Key_Down);
    KeysTo(form_.get(), "4");
    KeyTo(form_.get(), Qt::Key_Tab);
    ASSERT_EQ(tabla_.State(), dsBrowse);
    ASSERT_EQ(Registros(tabla_), antes + QStringList{"4  "});
    tabla_.Last();
    KeyTo(form_.get(), Qt::Key_Escape);
    EXPECT_EQ(preguntas, QStringList{QString::fromUtf8("La fila nueva ya está guardada. ¿Eliminarla?")});
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(Registros(tabla_), c.guardada ? antes + QStringList{"4  "} : antes);
    if (c.guardada) {
      tabla_.Last();
      tabla_.Delete();
    }
  }
  KeyTo(form_.get(), Qt::Key_Escape);
  EXPECT_EQ(preguntas.size(), 1);
  EXPECT_FALSE(form_->isVisible());
}

// Alt with a letter that no menu takes types nothing: not in a cell's editor, not on the grid,
// not in an edit box; the letter alone is typed.
TEST_F(KelDBGridTest, AnAltChordTypesNothing) {
  Mostrar();
  grid_->SetSelectedIndex(2);
  ASSERT_TRUE(grid_->EditorMode());
  KeyTo(form_.get(), Qt::Key_X, Qt::AltModifier);
  grid_->UpdateData();
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(Campo("NOTA"), "a");
  grid_->SetOptions(grid_->Options() & ~dgAlwaysShowEditor);
  grid_->HideEditor();
  grid_->SetFocus();
  KeyTo(form_.get(), Qt::Key_X, Qt::AltModifier);
  EXPECT_FALSE(grid_->EditorMode());
  EXPECT_EQ(tabla_.State(), dsBrowse);
  debajo_->SetFocus();
  KeyTo(form_.get(), Qt::Key_X, Qt::AltModifier);
  EXPECT_EQ(debajo_->Text(), "");
  KeyTo(form_.get(), Qt::Key_X);
  EXPECT_EQ(debajo_->Text(), "x");
}

TEST_F(KelDBGridTest, RowColoursFromTheMarkerFields) {
  struct Caso {
    const char* rojo;
    const char* azul;
    QColor fila1, fila2, fila3;
  };
  const QColor rojo(0xFF, 0xCC, 0xCC), azul(0xCC, 0xCC, 0xFF), blanco(Qt::white);
  const Caso casos[] = {
      {"ROJO", "AZUL", rojo, blanco, blanco},  // the red field alone decides when it exists
      {"", "AZUL", azul, azul, blanco},
      {"NO_EXISTE", "AZUL", azul, azul, blanco},
      {"", "", blanco, blanco, blanco},
  };
  Mostrar();
  grid_->SetSelectedIndex(2);
  debajo_->SetFocus();
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.rojo) + "/" + c.azul);
    grid_->SetNombreCampoRojo(c.rojo);
    grid_->SetNombreCampoAzul(c.azul);
    EXPECT_EQ(Color(1, 1), c.fila1);
    EXPECT_EQ(Color(1, 2), c.fila2);
    EXPECT_EQ(Color(1, 3), c.fila3);
  }
  // The focused cell keeps its colour.
  grid_->SetNombreCampoRojo("ROJO");
  grid_->SetFocus();
  EXPECT_NE(Color(grid_->Col(), 1), rojo);
  const QImage picture = SaveScreenshot(form_.get(), QStringLiteral("keldbgrid"));
  EXPECT_TRUE(HasSeveralColours(picture));
}

TEST_F(KelDBGridTest, LeavingACellPostsUnlessTheFieldDelays) {
  Mostrar();
  grid_->SetSelectedIndex(2);
  KeysTo(form_.get(), "x");
  EXPECT_EQ(tabla_.State(), dsEdit);
  KeyTo(form_.get(), Qt::Key_Tab);
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(Campo("NOTA"), "x");  // the cell's text, not yet edited, is replaced by what is typed

  tabla_.FieldByName("NOTA")->setProperty("DelayPost", true);
  grid_->SetSelectedIndex(2);
  KeysTo(form_.get(), "y");
  KeyTo(form_.get(), Qt::Key_Tab);
  EXPECT_EQ(tabla_.State(), dsEdit);
  EXPECT_EQ(Campo("NOTA"), "y");
  tabla_.Cancel();
}

TEST_F(KelDBGridTest, EnterFollowsTheFieldsJump) {
  struct Caso {
    const char* nombre;
    int salto;
    int desde;
    int columna;  // selected afterwards
    int codigo;   // current record afterwards
  };
  const Caso casos[] = {
      {"1 keeps the column", 1, 1, 1, 1},
      {"2 moves to the next one", 2, 1, 2, 1},
      {"3 moves two", 3, 1, 3, 1},
      {"never beyond the last", 9, 2, 4, 1},
      {"-1: next row, one column left", -1, 2, 1, 2},
      {"0 works as Tab", 0, 1, 2, 1},
  };
  Mostrar();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    tabla_.First();
    for (int i = 0; i < tabla_.FieldCount(); ++i) tabla_.Fields().Fields(i)->setProperty("Salto", c.salto);
    grid_->SetSelectedIndex(c.desde);
    KeyTo(form_.get(), Qt::Key_Return);
    EXPECT_EQ(grid_->SelectedIndex(), c.columna);
    EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), c.codigo);
  }
}

TEST_F(KelDBGridTest, MultiSelectKeepsTheOrderOfTheClicks) {
  grid_->SetOptions(grid_->Options() | dgMultiSelect);
  Mostrar();
  for (int row : {3, 1}) {
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, Qt::ControlModifier, grid_->CellRect(1, row).center());
  }
  ASSERT_EQ(grid_->SelectedRows().Count(), 2);
  QList<int> codigos;
  for (int i = 0; i < grid_->SelectedRows().Count(); ++i) {
    tabla_.GotoBookmark(grid_->SelectedRows().Items(i));
    codigos << tabla_.FieldByName("CODIGO")->AsInteger();
  }
  EXPECT_EQ(codigos, QList<int>({3, 1}));
}

TEST_F(KelDBGridTest, TabSkipsColumnsOfNoWidth) {
  Mostrar();
  grid_->SetColWidths(grid_->GridColOf(2), 0);
  grid_->SetSelectedIndex(1);
  KeyTo(form_.get(), Qt::Key_Tab);
  EXPECT_EQ(grid_->SelectedIndex(), 3);
  KeyTo(form_.get(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(grid_->SelectedIndex(), 1);
  grid_->SetColWidths(grid_->GridColOf(0), 0);
  grid_->SetOptions(grid_->Options() & ~dgAlwaysShowEditor);
  grid_->HideEditor();
  grid_->SetSelectedIndex(3);
  KeyTo(form_.get(), Qt::Key_Home);  // the first column with a width
  EXPECT_EQ(grid_->SelectedIndex(), 1);
}

// With the cell editor open Home and End move in the text being edited; without one they go to
// the first and the last column.
TEST_F(KelDBGridTest, HomeAndEndMoveInTheEditedTextOrAcrossTheColumns) {
  Mostrar();
  grid_->SetSelectedIndex(2);
  KeysTo(form_.get(), "bc");
  KeyTo(form_.get(), Qt::Key_Home);
  KeysTo(form_.get(), "a");
  KeyTo(form_.get(), Qt::Key_End);
  KeysTo(form_.get(), "d");
  EXPECT_EQ(grid_->SelectedIndex(), 2);
  KeyTo(form_.get(), Qt::Key_Tab);  // posts
  EXPECT_EQ(Campo("NOTA"), "abcd");

  grid_->SetOptions(grid_->Options() & ~dgAlwaysShowEditor);
  grid_->HideEditor();
  grid_->SetSelectedIndex(2);
  KeyTo(form_.get(), Qt::Key_End);
  EXPECT_EQ(grid_->SelectedIndex(), 4);
  KeyTo(form_.get(), Qt::Key_Home);
  EXPECT_EQ(grid_->SelectedIndex(), 0);
}

TEST_F(KelDBGridTest, CtrlArrowInTheEditorLeavesTheGridWithTheTypedValue) {
  auto* derecha = new TEdit(form_.get(), form_.get());
  derecha->SetBounds(520, 10, 30, 20);
  Mostrar();
  grid_->SetSelectedIndex(2);
  KeysTo(form_.get(), "q");
  KeyTo(form_.get(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), derecha);
  EXPECT_EQ(Campo("NOTA"), "q");  // typing in a cell not yet edited replaces its text
  EXPECT_EQ(tabla_.State(), dsBrowse);
}

// A paste longer than the room the cell leaves beside the text it keeps is refused whole, as the
// data edit refuses it, never cut by the editor's length; one that fits goes in.
TEST_F(KelDBGridTest, APasteLongerThanTheCellIsRefusedNotCut) {
  const struct {
    const char* pegado;
    bool reemplaza;  // over the cell's whole text, else after it
    int quedaria;    // the length refused (0: it fits)
  } casos[] = {{"Revisión anual", true, 14}, {"0123456789", false, 11}, {"0123456789", true, 0}};
  Mostrar();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.pegado);
    grid_->SetSelectedIndex(2);  // NOTA, of 10 characters, holding "a"
    KeyTo(form_.get(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    if (c.reemplaza)
      editor->selectAll();
    else
      editor->end(false);
    Clipboard().SetAsText(QString::fromUtf8(c.pegado));
    KeyTo(form_.get(), Qt::Key_V, Qt::ControlModifier);
    ProcessPosted();
    QStringList dicho;
    for (const ExceptionReport& r : TakeExceptionReports()) dicho << r.message;
    KeyTo(form_.get(), Qt::Key_Tab);
    if (c.quedaria) {
      EXPECT_EQ(dicho.join(u'|').toStdString(), QString::fromUtf8("El texto pegado no cabe en NOTA: admite como "
                                                                  "mucho 10 caracteres y quedaría con %1. "
                                                                  "Acórtelo antes de pegarlo.")
                                                    .arg(c.quedaria)
                                                    .toStdString());
      EXPECT_EQ(Campo("NOTA").toStdString(), "a");
    } else {
      EXPECT_TRUE(dicho.isEmpty()) << dicho.join(u'|').toStdString();
      EXPECT_EQ(Campo("NOTA").toStdString(), c.pegado);
    }
  }
}

// A title click sorts through the data source only where the form turns it on; the title's arrow
// shows the data source's order, also when the sort actions set it.
TEST_F(KelDBGridTest, ATitleClickSortsThroughTheDataSourceWhereTurnedOn) {
  TKelDataSource kel;
  kel.SetDataSet(&tabla_);
  grid_->SetDataSource(&kel);
  Mostrar();
  const auto nombres = [this] {
    QStringList lista;
    for (tabla_.First(); !tabla_.Eof(); tabla_.Next()) lista << Campo("NOMBRE");
    return lista;
  };
  const QPoint titulo = grid_->CellRect(2, 0).center();
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, titulo);
  EXPECT_EQ(nombres(), QStringList({"Peña", "Ibáñez", "Muñoz"})) << "off by default";
  grid_->SetAutoSort(true);
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, titulo);
  EXPECT_EQ(nombres(), QStringList({"Ibáñez", "Muñoz", "Peña"}));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, titulo);
  EXPECT_EQ(nombres(), QStringList({"Peña", "Muñoz", "Ibáñez"}));
  const QImage descendente = grid_->viewport()->grab(grid_->CellRect(2, 0)).toImage();
  kel.CambiarOrden("NOMBRE", true);  // Ordenar asc. on an ordered field takes it out
  kel.CambiarOrden("NOMBRE", true);  // and again puts it in, ascending
  EXPECT_EQ(nombres(), QStringList({"Ibáñez", "Muñoz", "Peña"}));
  ProcessPosted();
  EXPECT_NE(grid_->viewport()->grab(grid_->CellRect(2, 0)).toImage(), descendente) << "the arrow turned";
  kel.BorrarOrden();
  ProcessPosted();
  const QImage sinOrden = grid_->viewport()->grab(grid_->CellRect(2, 0)).toImage();
  kel.CambiarOrden("NOMBRE", false);
  ProcessPosted();
  EXPECT_NE(grid_->viewport()->grab(grid_->CellRect(2, 0)).toImage(), sinOrden) << "an arrow shows";
  grid_->SetDataSource(&fuente_);
}

TEST_F(KelDBGridTest, ADoubleClickOnAnyEditorIsTheGridsWithTheEditorAsSender) {
  Mostrar();
  QObject* sender = nullptr;
  int veces = 0;
  grid_->OnDblClick = [&](QObject* s) {
    sender = s;
    ++veces;
  };
  TDBGrid* base = grid_;
  const struct {
    const char* name;
    TColumnButtonStyle style;
  } casos[] = {{"string", cbsAuto}, {"ellipsis", cbsEllipsis}, {"button", cbsButton}};
  for (const auto& c : casos) {
    QWidget* editor = base->EditorByStyle(c.style)->Widget();
    // The composite's own parts take the clicks: the one filling it is the text.
    QWidget* destino = editor->childAt(2, 2) ? editor->childAt(2, 2) : editor;
    sender = nullptr;
    veces = 0;
    QTest::mouseDClick(destino, Qt::LeftButton);
    EXPECT_EQ(veces, 1) << c.name;
    EXPECT_EQ(sender, destino) << c.name;
  }
}

TEST_F(KelDBGridTest, OnlyADataCellClickIsACellClick) {
  Mostrar();
  int clicks = 0;
  grid_->OnCellClick = [&](TColumn*) { ++clicks; };
  const struct {
    const char* name;
    int col, row, expected;
  } casos[] = {{"data cell", 2, 2, 1}, {"indicator", 0, 2, 0}, {"title", 2, 0, 0}};
  for (const auto& c : casos) {
    clicks = 0;
    QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, grid_->CellRect(c.col, c.row).center());
    EXPECT_EQ(clicks, c.expected) << c.name;
  }
}

TEST_F(KelDBGridTest, KeysThatLeaveOrCloseOrClear) {
  Mostrar();
  grid_->SetSelectedIndex(2);
  KeysTo(form_.get(), "z");
  KeyTo(form_.get(), Qt::Key_Down, Qt::ControlModifier);  // posts, then leaves downwards
  EXPECT_EQ(QApplication::focusWidget(), debajo_);
  EXPECT_EQ(Campo("NOTA"), "z");
  EXPECT_EQ(tabla_.State(), dsBrowse);

  grid_->SetFocus();
  grid_->SetOptions(grid_->Options() & ~dgAlwaysShowEditor);
  grid_->HideEditor();
  KeyTo(form_.get(), Qt::Key_Delete);
  EXPECT_EQ(tabla_.State(), dsEdit);
  EXPECT_TRUE(tabla_.FieldByName("NOTA")->IsNull());
  KeyTo(form_.get(), Qt::Key_Escape);  // cancels the edit
  EXPECT_EQ(Campo("NOTA"), "z");
  KeyTo(form_.get(), Qt::Key_Home);
  EXPECT_EQ(grid_->SelectedIndex(), 0);
  KeyTo(form_.get(), Qt::Key_Escape);  // nothing edited: closes the form
  EXPECT_FALSE(form_->isVisible());
}

// Del on a lookup column clears the key field behind it; the other fields stay.
TEST(KelDBGridLookupTest, DelOnALookupColumnClearsItsKeyField) {
  TKelMemoryTable paises;
  paises.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  paises.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
  paises.Open();
  paises.AppendRecord({34, "España"});
  TKelMemoryTable lineas;
  const auto campo = [&](TField* field, const char* name) {
    field->SetFieldName(name);
    field->SetDataSet(&lineas);
    return field;
  };
  TField* codigo = campo(new TIntegerField(&lineas), "CODIGO");
  TField* paisId = campo(new TIntegerField(&lineas), "PAIS_ID");
  auto* pais = new TStringField(&lineas);
  pais->SetFieldKind(fkLookup);
  pais->SetLookupDataSet(&paises);
  pais->SetKeyFields(QStringLiteral("PAIS_ID"));
  pais->SetLookupKeyFields(QStringLiteral("ID"));
  pais->SetLookupResultField(QStringLiteral("NOMBRE"));
  campo(pais, "PAIS");
  lineas.Open();
  lineas.AppendRecord({7, 34});
  ASSERT_EQ(pais->AsString(), "España");
  TDataSource fuente;
  fuente.SetDataSet(&lineas);
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 400, 150);
  auto* grid = new TKelDBGrid(form.get(), form.get());
  grid->SetBounds(10, 10, 380, 120);
  grid->SetDataSource(&fuente);
  ASSERT_TRUE(ShowAndActivate(form.get()));
  grid->SetFocus();
  grid->SetSelectedIndex(2);
  ASSERT_EQ(grid->SelectedField(), pais);
  grid->SetOptions(grid->Options() & ~dgAlwaysShowEditor);  // the key reaches the grid, not an editor
  grid->HideEditor();
  KeyTo(form.get(), Qt::Key_Delete);
  EXPECT_EQ(lineas.State(), dsEdit);
  EXPECT_TRUE(paisId->IsNull());
  EXPECT_EQ(pais->AsString(), "");
  EXPECT_EQ(codigo->AsInteger(), 7);
  form.reset();
}

TEST_F(KelDBGridTest, CtrlEndOnALargeTableOnlyInforms) {
  AppHooksScope scope;
  QStringList mensajes;
  AppHooks().MessageDlg = [&](const QString& msg, TMsgDlgType, TMsgDlgButtons buttons, int, TMsgDlgButtons) {
    mensajes << msg;
    EXPECT_EQ(buttons, TMsgDlgButtons(mbOK));
    return mrOk;
  };
  Mostrar();
  tabla_.GranTabla = true;
  KeyTo(form_.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(mensajes, QStringList{"La tabla es demasiado grande.\rUtilice filtros y AvPág en lugar de Ctrl+Fin"});
  EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), 1);
  tabla_.GranTabla = false;
  KeyTo(form_.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), 3);
  EXPECT_EQ(mensajes.size(), 1);
}

TEST_F(KelDBGridTest, RepeatsThePreviousValueAndCopiesTheDataset) {
  Mostrar();
  tabla_.Next();
  grid_->SetSelectedIndex(1);
  grid_->RepetirValorAnterior();
  EXPECT_EQ(Campo("NOMBRE"), "Peña");
  EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), 2);
  tabla_.Post();
  tabla_.Insert();
  EXPECT_EQ(ErrorOf([&] { grid_->RepetirValorAnterior(); }),
            "No se puede repetir un dato cuando se está insertando una fila.");
  tabla_.Cancel();

  tabla_.FieldByName("AZUL")->SetVisible(false);
  tabla_.Last();
  grid_->CopiarAlPortapapeles();
  EXPECT_EQ(Clipboard().AsText(),
            "CODIGO\tNOMBRE\tNOTA\tROJO\t\r\n1\tPeña\ta\tS\t\r\n2\tPeña\tb\tN\t\r\n3\tMuñoz\tc\tN\t\r\n");
  EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), 3);
}

// A memory table that can be made unable to modify.
class TTablaFija : public TKelMemoryTable {
  Q_OBJECT

 public:
  using TKelMemoryTable::TKelMemoryTable;
  bool Modificable = true;

 protected:
  bool GetCanModify() const override { return Modificable && TKelMemoryTable::GetCanModify(); }
};

// Counts the choosers opened; the date chooser picks a date, the others are cancelled.
class Selectores : public DialogProvider {
 public:
  explicit Selectores(int& abiertos) : abiertos_(abiertos) {}
  TModalResult Message(const QString&, const QString&, TMsgDlgType, TMsgDlgButtons, TMsgDlgButtons) override {
    return mrCancel;
  }
  bool Input(const QString&, const QString&, QString&) override { return false; }
  bool File(TFileRequest&) override { return ++abiertos_, false; }
  bool Folder(const QString&, QString&) override { return false; }
  bool Color(TColor&) override { return ++abiertos_, false; }
  bool Date(TDateRequest& request) override {
    ++abiertos_;
    request.date = QDate(2030, 1, 2);
    return true;
  }

 private:
  int& abiertos_;
};

// Every key and chooser that writes a cell respects read-only at each level (grid, column,
// field, a dataset that cannot modify): nothing is written, also not by the next move, which
// posts, and typing, deleting, pasting or cutting in the cell says why once (a grid read-only as a
// whole says nothing). Without a read-only level the same steps write.
TEST(KelDBGridSoloLectura, NoKeyOrChooserWritesAReadOnlyCell) {
  enum Nivel { Ninguno, Rejilla, Columna, Campo, DataSet };
  struct Accion {
    const char* nombre;
    int columna;   // 0 NOTA, 1 FECHA, 2 FOTO
    bool escribe;  // writes when nothing is read-only
    bool dice;     // says why on a cell that cannot change (not on a grid read-only as a whole)
    std::function<void(TForm*, TKelDBGrid*)> hacer;
  };
  const QString porque[] = {"", "", "En esta ventana no se puede modificar el campo 'NOTA'.",
                            "El campo 'NOTA' es de solo lectura.", "Cannot modify a read-only dataset"};
  const Accion acciones[] = {
      {"Supr", 0, true, true,
       [](TForm* f, TKelDBGrid* g) {
         g->SetOptions(g->Options() & ~dgAlwaysShowEditor);
         g->HideEditor();
         KeyTo(f, Qt::Key_Delete);
       }},
      {"Supr en el editor", 0, false, true, [](TForm* f, TKelDBGrid*) { KeyTo(f, Qt::Key_Delete); }},
      {"Retroceso", 0, false, true, [](TForm* f, TKelDBGrid*) { KeyTo(f, Qt::Key_Backspace); }},
      {"Escribir", 0, true, true, [](TForm* f, TKelDBGrid*) { KeysTo(f, "z"); }},
      {"Pegar", 0, false, true,
       [](TForm* f, TKelDBGrid*) {
         Clipboard().SetAsText("pegado");
         KeyTo(f, Qt::Key_V, Qt::ControlModifier);
       }},
      {"Cortar", 0, false, true, [](TForm* f, TKelDBGrid*) { KeyTo(f, Qt::Key_X, Qt::ControlModifier); }},
      {"F8", 0, true, false, [](TForm*, TKelDBGrid* g) { g->RepetirValorAnterior(); }},
      {"Botón de fecha", 1, true, false, [](TForm* f, TKelDBGrid*) { KeyTo(f, Qt::Key_Down, Qt::AltModifier); }},
      {"Selector de fecha", 1, true, false, [](TForm* f, TKelDBGrid* g) { AbrirOjear(f, g->SelectedField(), false); }},
      {"Selector de imagen", 2, false, false,
       [](TForm* f, TKelDBGrid* g) { AbrirOjear(f, g->SelectedField(), false); }},
  };
  for (Nivel nivel : {Ninguno, Rejilla, Columna, Campo, DataSet}) {
    for (const Accion& accion : acciones) {
      SCOPED_TRACE(std::to_string(nivel) + " " + accion.nombre);
      TTablaFija tabla;
      tabla.FieldDefs().Add(QStringLiteral("NOTA"), ftString, 10);
      tabla.FieldDefs().Add(QStringLiteral("FECHA"), ftDate);
      tabla.FieldDefs().Add(QStringLiteral("FOTO"), ftBlob);
      tabla.Open();
      const TDateTime fecha = EncodeDate(2020, 5, 6);
      tabla.AppendRecord({"a", fecha, QVariant()});
      tabla.AppendRecord({"b", fecha, QVariant()});
      tabla.Last();
      TDataSource fuente;
      fuente.SetDataSet(&tabla);
      std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
      form->SetBounds(0, 0, 400, 160);
      auto* grid = new TKelDBGrid(form.get(), form.get());
      grid->SetBounds(10, 10, 380, 120);
      grid->SetDataSource(&fuente);
      grid->SetSelectedIndex(accion.columna);
      TField* campo = tabla.Fields().Fields(accion.columna);
      if (nivel == Rejilla) grid->SetReadOnly(true);
      if (nivel == Columna) grid->Columns().Items(accion.columna)->SetReadOnly(true);
      if (nivel == Campo) campo->SetReadOnly(true);
      if (nivel == DataSet) tabla.Modificable = false;
      int abiertos = 0;
      auto anterior = SetDialogProvider(std::make_unique<Selectores>(abiertos));
      ASSERT_TRUE(ShowAndActivate(form.get()));
      grid->SetFocus();
      ProcessPosted();
      ErrorOf([&] { accion.hacer(form.get(), grid); });
      ProcessPosted();
      QStringList dicho;
      for (const ExceptionReport& r : TakeExceptionReports()) dicho << r.message;
      if (nivel == Ninguno || nivel == Rejilla) {
        EXPECT_TRUE(dicho.isEmpty()) << dicho.join(u'|').toStdString();
      } else {
        if (accion.dice) {
          EXPECT_EQ(dicho.size(), 1);
        }
        for (const QString& texto : dicho) EXPECT_EQ(texto, porque[nivel]);
      }
      KeyTo(form.get(), Qt::Key_Up);  // the next move posts
      if (IsEditState(tabla.State())) ErrorOf([&] { tabla.Post(); });
      SetDialogProvider(std::move(anterior));
      tabla.Last();
      const QString valor = campo->AsString();
      const QString original = accion.columna == 1 ? DateToStr(fecha) : accion.columna == 0 ? "b" : "";
      if (nivel != Ninguno) {
        EXPECT_EQ(valor, original);
        EXPECT_EQ(abiertos, 0) << "no chooser opens";
      } else if (accion.escribe) {
        EXPECT_NE(valor, original);
      }
    }
  }
}

// The walks over the grid's dataset with a linked detail that raises when the controls are enabled
// again: the error reaches the caller once, the controls end enabled and the record stays.
TEST_F(KelDBGridTest, AWalkWithARaisingLinkRaisesToTheCallerAndRestores) {
  Mostrar();
  QTemporaryDir dir;
  const struct {
    const char* name;
    std::function<void()> run;
  } walks[] = {
      {"RepetirValorAnterior", [&] { grid_->RepetirValorAnterior(); }},
      {"CopiarAlPortapapeles", [&] { grid_->CopiarAlPortapapeles(); }},
      {"Totales", [&] { Totales(tabla_); }},
      {"ExportarSYLK", [&] { ExportarSYLK(tabla_, dir.filePath("rejilla.slk")); }},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.name);
    tabla_.First();
    tabla_.Next();
    grid_->SetSelectedIndex(1);
    RaisingLink link(&fuente_);
    EXPECT_EQ(ErrorOf(walk.run), "detail failed");
    EXPECT_EQ(link.raised, 1);
    EXPECT_FALSE(tabla_.ControlsDisabled());
    EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), 2);
    EXPECT_EQ(Campo("NOMBRE"), "Ibáñez");
  }
}

// On the demo database: a dictionary yes/no column as a check box storing "S" and "N", posted
// when the user leaves the row.
class KelDBGridBaseTest : public DemoSuite {};

// A check-box grid on a form over one table of the demo database, open.
struct CheckBoxGrid {
  CheckBoxGrid(TestDatabase& database, const QString& tableName)
      : kelDB(std::make_unique<TKelDB>(database.Path(), database.User(), QString(), database.Password())),
        form(CreateDesigned<TForm>(nullptr)) {
    tabla.SetDatabase(kelDB->Connection());
    tabla.SetTransaction(kelDB->RWTransaction());
    tabla.SetTableName(tableName);
    tabla.SetIndexFieldNames(QStringLiteral("ID"));
    fuente.SetDataSet(&tabla);
    form->SetBounds(0, 0, 400, 150);
    grid = new TKelDBGrid(form.get(), form.get());
    grid->SetBounds(10, 10, 380, 120);
    grid->SetUsarCheckBox(true);
    grid->SetDataSource(&fuente);
    tabla.Open();
  }
  std::unique_ptr<TKelDB> kelDB;
  TKelIBTable tabla;
  TDataSource fuente;
  std::unique_ptr<TForm> form;
  TKelDBGrid* grid = nullptr;
};

TEST_F(KelDBGridBaseTest, AYesNoColumnIsACheckBox) {
  Exec({"create table PRUEBA_SINO (ID integer not null primary key, NOMBRE varchar(20), ACTIVO SINO)"});
  Exec({"insert into PRUEBA_SINO values (1, 'uno', 'S')", "insert into PRUEBA_SINO values (2, 'dos', 'N')",
        "execute procedure Z_GEN_DICCIONARIO"});
  CheckBoxGrid shown(*database_, QStringLiteral("PRUEBA_SINO"));
  TKelIBTable& tabla = shown.tabla;
  TKelDBGrid* grid = shown.grid;
  std::unique_ptr<TForm>& form = shown.form;
  ASSERT_TRUE(ShowAndActivate(form.get()));
  TColumn* activo = grid->Columns().ColumnOfField(tabla.FieldByName("ACTIVO"));
  ASSERT_TRUE(activo);
  EXPECT_EQ(activo->ButtonStyle(), cbsCheckboxes);
  EXPECT_EQ(grid->Columns().ColumnOfField(tabla.FieldByName("NOMBRE"))->ButtonStyle(), cbsAuto);
  grid->SetFocus();
  grid->SetSelectedIndex(grid->Columns().IndexOf(activo));
  KeyTo(form.get(), Qt::Key_Space);
  EXPECT_EQ(tabla.FieldByName("ACTIVO")->AsString(), "N");
  KeyTo(form.get(), Qt::Key_Down);  // leaving the row posts and commits
  EXPECT_EQ(Scalar("select ACTIVO from PRUEBA_SINO where ID = 1").toString(), "N");
  KeyTo(form.get(), Qt::Key_Space);
  KeyTo(form.get(), Qt::Key_Up);
  EXPECT_EQ(Scalar("select ACTIVO from PRUEBA_SINO where ID = 2").toString(), "S");
  form.reset();
  tabla.Close();
}

// A delivery note's date, with Spanish settings and with those of a machine without a language
// (whose own short date names the month): shown and edited as dd/mm/yyyy in the grid and in the
// edit, and a typed date stored as typed.
TEST_F(KelDBGridBaseTest, DatesShowAndEditWithTheirSeparator) {
  auto kelDB = std::make_unique<TKelDB>(database_->Path(), database_->User(), QString(), database_->Password());
  for (const QLocale& locale : {QLocale(QLocale::Spanish, QLocale::Spain), QLocale::c()}) {
    SCOPED_TRACE(locale.name().toStdString());
    FormatSettingsScope settings(TFormatSettings::FromLocale(locale));
    TKelIBTable tabla;
    tabla.SetDatabase(kelDB->Connection());
    tabla.SetTransaction(kelDB->RWTransaction());
    tabla.SetTableName(QStringLiteral("CAB_ALBARAN_VENTA"));
    tabla.SetIndexFieldNames(QStringLiteral("NRO_ALBARAN"));
    TDataSource fuente;
    fuente.SetDataSet(&tabla);
    std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
    form->SetBounds(0, 0, 500, 200);
    auto* grid = new TKelDBGrid(form.get(), form.get());
    grid->SetBounds(10, 10, 480, 120);
    grid->SetDataSource(&fuente);
    auto* edit = new TKelDBEdit(form.get(), form.get());
    edit->SetBounds(10, 150, 120, 20);
    edit->SetDataSource(&fuente);
    edit->SetDataField(QStringLiteral("FECHA_DEVENGO"));
    tabla.Open();
    TField* fecha = tabla.FieldByName("FECHA_DEVENGO");
    const QString guardada = FormatDateTime(QStringLiteral("dd'/'mm'/'yyyy"), fecha->AsDateTime());
    ASSERT_TRUE(ShowAndActivate(form.get()));
    TColumn* columna = grid->Columns().ColumnOfField(fecha);
    ASSERT_TRUE(columna);
    const int col = grid->GridColOf(columna->Index());
    EXPECT_EQ(grid->model()->index(grid->Row(), col).data().toString(), guardada);
    EXPECT_EQ(edit->text(), guardada);
    grid->SetFocus();
    grid->SetSelectedIndex(columna->Index());
    KeyTo(form.get(), Qt::Key_F2);
    ASSERT_TRUE(grid->EditorMode());
    EXPECT_EQ(EditorText(grid->Editor()), guardada);
    edit->SetFocus();
    EXPECT_EQ(edit->text(), guardada);
    edit->selectAll();
    KeysTo(form.get(), QStringLiteral("03/04/2025"));
    SaveScreenshot(form.get(), QStringLiteral("fechas_albaran_") + locale.name());
    grid->SetFocus();
    EXPECT_EQ(tabla.State(), dsBrowse);
    EXPECT_EQ(fecha->AsDateTime(), EncodeDate(2025, 4, 3));
    EXPECT_EQ(edit->text(), QStringLiteral("03/04/2025"));
    form.reset();
    tabla.Close();
  }
}

// The picture of a check box as the grid's style draws it, on the cell's background.
QImage Casilla(QWidget* grid, const QColor& fondo, QStyle::State estado, int lado) {
  QImage image(lado, lado, QImage::Format_RGB32);
  image.fill(fondo);
  QPainter painter(&image);
  QStyleOptionButton option;
  option.rect = QRect(0, 0, lado, lado);
  option.state = QStyle::State_Enabled | estado;
  grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, grid);
  return image;
}

// Whether the cell's picture holds the check box in that state somewhere.
bool MuestraCasilla(QWidget* grid, const QImage& celda, QStyle::State estado) {
  const QColor fondo = celda.pixelColor(2, 2);
  for (int lado = 16; lado >= 8; --lado) {
    const QImage casilla = Casilla(grid, fondo, estado, lado);
    for (int y = 0; y + lado <= celda.height(); ++y)
      for (int x = 0; x + lado <= celda.width(); ++x)
        if (celda.copy(x, y, lado, lado) == casilla) return true;
  }
  return false;
}

// A value neither "S" nor "N" draws half-checked and is kept until the user ticks it.
TEST_F(KelDBGridBaseTest, AValueNeitherYesNorNoDrawsHalfChecked) {
  Exec({"create table PRUEBA_TRES (ID integer not null primary key, NOMBRE varchar(20), ACTIVO SINO)"});
  Exec({"insert into PRUEBA_TRES values (1, 'uno', 'S')", "insert into PRUEBA_TRES values (2, 'dos', 'N')",
        "insert into PRUEBA_TRES values (3, 'tres', null)", "execute procedure Z_GEN_DICCIONARIO"});
  CheckBoxGrid shown(*database_, QStringLiteral("PRUEBA_TRES"));
  TKelIBTable& tabla = shown.tabla;
  TKelDBGrid* grid = shown.grid;
  std::unique_ptr<TForm>& form = shown.form;
  ASSERT_TRUE(ShowAndActivate(form.get()));
  grid->SetFocus();
  grid->SetSelectedIndex(1);  // the focus away from the check boxes
  ProcessPosted();
  const int col = grid->Columns().IndexOf(grid->Columns().ColumnOfField(tabla.FieldByName("ACTIVO"))) + 1;
  const QImage vista = grid->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto celda = [&](int row) { return vista.copy(grid->CellRect(col, row)); };
  const struct {
    int fila;
    QStyle::State estado;
  } casos[] = {{1, QStyle::State_On}, {2, QStyle::State_Off}, {3, QStyle::State_NoChange}};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fila);
    EXPECT_TRUE(MuestraCasilla(grid, celda(caso.fila), caso.estado));
  }
  EXPECT_FALSE(MuestraCasilla(grid, celda(3), QStyle::State_Off));
  SaveScreenshot(form.get(), QStringLiteral("keldbgrid-casillas"));

  KeyTo(form.get(), Qt::Key_Down);
  KeyTo(form.get(), Qt::Key_Down);
  KeyTo(form.get(), Qt::Key_Up);
  EXPECT_TRUE(Scalar("select ACTIVO from PRUEBA_TRES where ID = 3").isNull());  // nothing rewritten
  KeyTo(form.get(), Qt::Key_Down);
  grid->SetSelectedIndex(col - 1);
  KeyTo(form.get(), Qt::Key_Space);
  KeyTo(form.get(), Qt::Key_Up);
  EXPECT_EQ(Scalar("select ACTIVO from PRUEBA_TRES where ID = 3").toString(), "S");
  form.reset();
  tabla.Close();
}

}  // namespace
}  // namespace ov::test

#include "keldbgrid_test.moc"
