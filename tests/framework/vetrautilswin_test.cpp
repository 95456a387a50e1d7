// Window utilities: the focus moves as tables of geometries on a shown form, the place of
// generated fields, merging menus and the kinds of picture.
#include "guitestsupport.h"

#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/vetrautilswin.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/exceptions.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/listview.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/memdataset.h"
#include "platform/streams.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "errorof.h"

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

// A named edit's place; height is fixed at 20 in Crear and width defaults to 100.
struct Caja {
  const char* nombre;
  int left, top, width = 100;
};

// Builds a shown form of plain edits for the focus-moving functions; Crear replaces any previous
// form, so one test can build several layouts.
class FocoTest : public ::testing::Test {
 protected:
  // A shown form with an edit per box; the focus starts on the first one.
  void Crear(std::initializer_list<Caja> cajas) {
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 600, 400);
    for (const Caja& c : cajas) {
      // Each edit's text is its name, so after a move the selected text can be compared with the
      // name.
      auto* edit = Make<TEdit>(form_.get(), form_.get(), c.nombre);
      edit->SetBounds(c.left, c.top, c.width, 20);
      edit->SetText(c.nombre);
    }
    ASSERT_TRUE(ShowAndActivate(form_.get()));
    // The first box is always named A in these tests, which is where every move starts.
    Edit(cajas.begin()->nombre)->SetFocus();
  }
  // Finds an edit by component name; null if the form has none.
  TEdit* Edit(const QString& name) const { return qobject_cast<TEdit*>(ObjectOf(form_->FindComponent(name))); }
  // Name of the focused edit, or empty when the focus is not on a TEdit.
  QString Enfocado() const {
    auto* focused = qobject_cast<TEdit*>(QApplication::focusWidget());
    return focused ? focused->Name() : QString();
  }

  std::unique_ptr<TForm> form_;
};

// A spans x 100 to 200. Lejos at x 120 overlaps that column and wins over Lado, which is nearer
// but off it; Borde's left edge of 200 touches A's right edge, and that counts as overlap.
// Sideways moves accept up to 9 px of vertical offset, not 10.
TEST_F(FocoTest, MovesToTheNearestControlInADirection) {
  using Mover = bool (*)(ControlCore*);
  struct Caso {
    const char* nombre;
    std::initializer_list<Caja> cajas;
    Mover mover;
    const char* esperado;  // "" when no control is found
  };
  const Caso casos[] = {
      {"straight below beats nearer but off the column",
       {{"A", 100, 100}, {"Lejos", 120, 150}, {"Lado", 250, 120}},
       MoverFocoAbajo,
       "Lejos"},
      {"equal distance below: the horizontally nearer",
       {{"A", 100, 100}, {"Otro", 160, 140}, {"Cerca", 110, 140}},
       MoverFocoAbajo,
       "Cerca"},
      {"equal distance and offset: the first visited",
       {{"A", 100, 100}, {"Izq", 50, 140}, {"Der", 150, 140}},
       MoverFocoAbajo,
       "Izq"},
      {"touching edges overlap", {{"A", 100, 100}, {"Borde", 200, 300}, {"Lejos", 400, 140}}, MoverFocoAbajo, "Borde"},
      {"up", {{"A", 100, 200}, {"Arriba", 100, 100}, {"Abajo", 100, 300}}, MoverFocoArriba, "Arriba"},
      {"nothing below", {{"A", 100, 300}, {"Arriba", 100, 100}}, MoverFocoAbajo, ""},
      {"right: 9 px lower counts",
       {{"A", 100, 100}, {"Nueve", 300, 109}, {"Lejos", 500, 100}},
       MoverFocoDerecha,
       "Nueve"},
      {"right: 10 px lower does not",
       {{"A", 100, 100}, {"Diez", 300, 110}, {"Lejos", 500, 100}},
       MoverFocoDerecha,
       "Lejos"},
      {"right: 9 px higher counts", {{"A", 100, 100}, {"Nueve", 300, 91}}, MoverFocoDerecha, "Nueve"},
      {"left: the nearest", {{"A", 300, 100}, {"Lejos", 10, 100}, {"Cerca", 150, 102}}, MoverFocoIzquierda, "Cerca"},
      {"left: nothing in the row", {{"A", 300, 100}, {"Abajo", 10, 200}}, MoverFocoIzquierda, ""},
  };
  for (const Caso& c : casos) {
    Crear(c.cajas);
    // The move reports success exactly when a target is expected; when none is found the focus
    // stays on A.
    EXPECT_EQ(c.mover(Edit("A")), *c.esperado != 0) << c.nombre;
    EXPECT_EQ(Enfocado(), *c.esperado ? c.esperado : "A") << c.nombre;
    if (*c.esperado) {
      // Moving the focus selects the target's whole text.
      EXPECT_EQ(Edit(c.esperado)->SelText(), c.esperado) << c.nombre << ": text selected";
    }
  }
}

// The label, the hidden, disabled and tab-stop-less edits lie between A and Bueno; all are passed
// over.
TEST_F(FocoTest, SkipsWhatCannotTakeTheFocus) {
  Crear({{"A", 100, 100}, {"Oculto", 100, 130}, {"Apagado", 100, 160}, {"SinTab", 100, 190}, {"Bueno", 100, 220}});
  auto* label = new TLabel(form_.get(), form_.get());
  label->SetBounds(100, 125, 100, 20);
  label->show();
  Edit("Oculto")->SetVisible(false);
  Edit("Apagado")->SetEnabled(false);
  Edit("SinTab")->SetTabStop(false);
  EXPECT_TRUE(MoverFocoAbajo(Edit("A")));
  EXPECT_EQ(Enfocado(), "Bueno");

  auto* suelto = new TEdit(nullptr, form_.get());  // no owner: no form to search
  EXPECT_FALSE(MoverFocoAbajo(suelto));
  delete suelto;
}

// Tab order A, B, C, D with C disabled: from B the next is D, and from D, the last, nothing
// follows.
TEST_F(FocoTest, NextInTabOrderAndFirstOfTheForm) {
  Crear({{"D", 10, 200}, {"B", 10, 50}, {"A", 10, 100}, {"C", 10, 10}});
  Edit("A")->SetTabOrder(0);
  Edit("B")->SetTabOrder(1);
  Edit("C")->SetTabOrder(2);
  Edit("D")->SetTabOrder(3);
  Edit("C")->SetEnabled(false);
  EXPECT_TRUE(MoverFocoSiguiente(Edit("B")));
  EXPECT_EQ(Enfocado(), "D");                   // C is disabled
  EXPECT_FALSE(MoverFocoSiguiente(Edit("D")));  // no wrap-around
  EXPECT_EQ(Enfocado(), "D");

  Edit("C")->SetEnabled(true);
  EXPECT_TRUE(EnfocarPrimeroForm(Edit("D")));
  // D is visited first; B replaces it (lower tab order, higher up); A is lower on screen and C
  // comes later in tab order, so B stays.
  EXPECT_EQ(Enfocado(), "B");
}

// The edit outside the panel holds the focus first, so focusing P3 shows the search stays inside
// the panel: P2 and P3 share the leftmost x of 100 and P3 is higher.
TEST_F(FocoTest, FirstControlOfAContainer) {
  Crear({{"Fuera", 10, 10}});
  auto* panel = new TPanel(form_.get(), form_.get());
  panel->SetBounds(0, 100, 500, 200);
  panel->show();
  for (auto [name, left, top] : {std::tuple{"P1", 200, 10}, {"P2", 100, 80}, {"P3", 100, 40}}) {
    auto* edit = Make<TEdit>(form_.get(), panel, name);
    edit->SetBounds(left, top, 80, 20);
    edit->show();
  }
  EXPECT_TRUE(EnfocarPrimerControl(panel));
  EXPECT_EQ(Enfocado(), "P3");  // the leftmost, then the topmost
}

// Trace with an empty parent: X = 123 + 6 = 129, Y = 4; needed width 129 + 120 + 6 = 255 and
// height 4 + 20 + 4 = 28. Column 2 starts at 387, three times 129; with an edit at (129, 4) the
// next free place is y 28.
TEST(CalcularPosicionTest, PlacesTheNextField) {
  QWidget vacio;
  const TPosicionCampo a = CalcularPosicion(&vacio, 123, 120, 20, -1, 240, 6, 4);
  EXPECT_EQ(QPoint(a.X, a.Y), QPoint(129, 4));
  EXPECT_EQ(a.Columna, 0);
  EXPECT_EQ(QSize(a.AnchoNecesario, a.AltoNecesario), QSize(129 + 120 + 6, 28));

  QWidget uno;
  auto* edit = new TEdit(nullptr, &uno);
  edit->SetBounds(129, 4, 120, 20);
  const TPosicionCampo b = CalcularPosicion(&uno, 123, 120, 20, 2, 240, 6, 4);
  EXPECT_EQ(QPoint(b.X, b.Y), QPoint(387, 4));
  EXPECT_EQ(b.Columna, 2);
  const TPosicionCampo c = CalcularPosicion(&uno, 123, 120, 20, -1, 240, 6, 4);
  EXPECT_EQ(QPoint(c.X, c.Y), QPoint(129, 28));
}

// Twelve fields with their labels: nine in column 0, the tenth pushed down column 1 by the
// labels' overlap and over the wrap height to column 2.
TEST(CalcularPosicionTest, WrapsIntoTheNextFreeColumn) {
  QWidget page;
  QList<QPoint> places;
  for (int i = 0; i < 12; ++i) {
    const TPosicionCampo p = CalcularPosicion(&page, 123, 120, 20, -1, 240, 6, 4);
    places << QPoint(p.X, p.Y);
    (new TEdit(nullptr, &page))->SetBounds(p.X, p.Y, 120, 20);
    (new TLabel(nullptr, &page))->SetBounds(p.X - 123, p.Y + 6, 120, 14);
  }
  QList<QPoint> expected;
  // Column 0 steps by 24, the edit height of 20 plus the gap of 4.
  for (int i = 0; i < 9; ++i) expected << QPoint(129, 4 + 24 * i);
  expected << QPoint(387, 4) << QPoint(387, 28) << QPoint(387, 52);
  EXPECT_EQ(places, expected);
}

// A form with a container of font size 8 and a memory table of string fields.
struct CamposFixture {
  // A 700 by 300 form with a font-8 panel filling it. Members are destroyed in reverse order, so
  // the form and its data controls go before the source and table they point at.
  CamposFixture() : form(CreateDesigned<TForm>(nullptr)) {
    form->SetBounds(0, 0, 700, 300);
    panel = new TPanel(form.get(), form.get());
    panel->SetAlign(alClient);
    TFont font = panel->Font();
    font.SetSize(8);
    panel->SetFont(font);
    source.SetDataSet(&table);
  }
  template <typename T>
  QList<T*> Controls(QWidget* parent) const {
    QList<T*> result;
    for (QObject* child : parent->children())
      if (auto* c = qobject_cast<T*>(child)) result << c;
    return result;
  }
  TMemoryData table;
  TDataSource source;
  std::unique_ptr<TForm> form;
  TPanel* panel;
};

// Thirteen fields with one hidden give twelve edits laid out as in the wrap test; CAMPO1's label
// is its display label followed by dot padding.
TEST(CrearCamposTest, LaysOutAnEditAndALabelPerVisibleField) {
  CamposFixture f;
  for (int i = 1; i <= 13; ++i) f.table.FieldDefs().Add(QStringLiteral("CAMPO%1").arg(i), ftString, 10);
  f.table.Open();
  f.table.FieldByName("CAMPO13")->SetVisible(false);
  f.table.FieldByName("CAMPO1")->SetDisplayLabel(QStringLiteral("Razón social"));
  const QSize extra = CrearCamposFromDataset(&f.source, f.panel, false, 240);

  const QList<TKelDBEdit*> edits = f.Controls<TKelDBEdit>(f.panel);
  ASSERT_EQ(edits.size(), 12);
  QList<QRect> places;
  for (TKelDBEdit* edit : edits) places << QRect(edit->Left(), edit->Top(), edit->Width(), edit->Height());
  QList<QRect> expected;
  for (int i = 0; i < 9; ++i) expected << QRect(129, 4 + 24 * i, 120, 20);
  for (int i = 0; i < 3; ++i) expected << QRect(387, 4 + 24 * i, 120, 20);
  EXPECT_EQ(places, expected);
  EXPECT_EQ(edits[9]->DataField(), "CAMPO10");
  // The edits are owned by the form although their parent is the panel.
  EXPECT_EQ(edits[0]->Owner(), f.form.get());

  const QList<TKelLabel*> labels = f.Controls<TKelLabel>(f.panel);
  ASSERT_EQ(labels.size(), 12);
  EXPECT_EQ(labels[0]->KelDBEdit(), edits[0]);
  // The label sits at 129 - 123 = 6 and 4 + 6 = 10.
  EXPECT_EQ(QPoint(labels[0]->Left(), labels[0]->Top()), QPoint(6, 10));
  EXPECT_EQ(labels[0]->Width(), 120);
  EXPECT_EQ(labels[0]->Font().Size(), 8);
  EXPECT_TRUE(labels[0]->Caption().startsWith("Razón social.  ."));
  // The container is 700 x 300 before it is shown: nothing lacks.
  EXPECT_EQ(extra, QSize(0, 0));
}

// A closed dataset raises an error; a page control gets a hidden-tab General page; a memo gets its
// own page; a plain edit is rejected as a container.
TEST(CrearCamposTest, PagesAndErrors) {
  CamposFixture f;
  f.table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 10);
  EXPECT_EQ(ErrorOf([&] { CrearCamposFromDataset(&f.source, f.panel, false, 240); }),
            "Solo se puede crear los campos de introducida desde un dataset abierto "
            "(VetraUtilsWin.CrearCamposFromDataset)");
  f.table.Open();
  auto* pages = new TPageControl(f.form.get(), f.panel);
  pages->SetBounds(0, 0, 100, 50);
  const QSize extra = CrearCamposFromDataset(&f.source, pages, false, 240);
  ASSERT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->Pages(0)->Caption(), "General");
  EXPECT_FALSE(pages->Pages(0)->TabVisible());
  EXPECT_EQ(f.Controls<TKelDBEdit>(pages->Pages(0)).size(), 1);
  // The field ends at 129 + 120 + 6 and 4 + 20 + 4: the small page lacks the difference.
  const QRect client = pages->Pages(0)->ClientRect();
  // The extra size is what the page lacks of 255 by 28; height never goes below 0.
  EXPECT_EQ(extra, QSize(255 - client.width(), std::max(0, 28 - client.height())));

  // A memo gets a page of its own, captioned with its label, and fills it.
  f.table.Close();
  f.table.FieldDefs().Add(QStringLiteral("NOTAS"), ftMemo);
  f.table.Open();
  f.table.FieldByName("NOTAS")->SetDisplayLabel(QStringLiteral("Observaciones"));
  CrearCamposFromDataset(&f.source, pages, false, 240);
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->Pages(1)->Caption(), "Observaciones");
  const QList<TDBMemo*> memos = f.Controls<TDBMemo>(pages->Pages(1));
  ASSERT_EQ(memos.size(), 1);
  EXPECT_EQ(memos[0]->Align(), alClient);
  EXPECT_EQ(memos[0]->DataField(), "NOTAS");
  EXPECT_EQ(f.Controls<TKelDBEdit>(pages->Pages(1)).size(), 0);

  auto* edit = new TEdit(f.form.get(), f.panel);
  EXPECT_EQ(ErrorOf([&] { CrearCamposFromDataset(&f.source, edit, false, 240); }),
            "No se puede usar controles de tipo TEdit en la función GetInsWinCtl");
}

// GetControlDatos finds the data control in use and GetCampoControl its field: for a grid, the
// field of its selected column (index 1 is NOTA).
TEST(ControlDatosTest, TheDataControlAndItsField) {
  CamposFixture f;
  f.table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 10);
  f.table.FieldDefs().Add(QStringLiteral("NOTA"), ftString, 10);
  f.table.Open();
  f.table.Append();
  f.table.Post();
  auto* grid = new TKelDBGrid(f.form.get(), f.panel);
  grid->SetAlign(alClient);
  grid->SetDataSource(&f.source);
  auto* edit = new TKelDBEdit(f.form.get(), f.form.get());
  edit->SetDataSource(&f.source);
  edit->SetDataField(QStringLiteral("NOTA"));
  ASSERT_TRUE(ShowAndActivate(f.form.get()));
  grid->SetFocus();
  grid->SetSelectedIndex(1);
  EXPECT_EQ(GetControlDatos(f.form.get()), grid);
  EXPECT_EQ(GetCampoControl(grid), f.table.FieldByName("NOTA"));
  ASSERT_TRUE(grid->EditorMode());
  grid->Editor()->setFocus();  // the cell editor stands for its grid
  // With a null form the focused widget is used, and the grid's cell editor counts as the grid.
  EXPECT_EQ(GetControlDatos(nullptr), grid);
  edit->SetFocus();
  EXPECT_EQ(GetControlDatos(f.form.get()), edit);
  EXPECT_EQ(GetCampoControl(edit), f.table.FieldByName("NOTA"));
  EXPECT_EQ(GetCampoControl(f.panel), nullptr);
  f.panel->SetFocus();
  f.form->SetActiveControl(f.panel);
  // With the panel active, the grid filling it is the data control.
  EXPECT_EQ(GetControlDatos(f.form.get()), grid);  // the panel's child that fills it
}

// A control is shown when it and its parents are; a list item when its list view is.
TEST(ComponenteVisibleTest, ControlsAndListItems) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  auto* panel = new TPanel(form.get(), form.get());
  auto* lista = new TListView(form.get(), panel);
  TListItem* item = lista->AddItem(QStringLiteral("Uno"));
  form->show();
  const struct {
    bool panelVisible;
    bool listaVisible;
    bool visible;
  } casos[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : casos) {
    panel->SetVisible(c.panelVisible);
    lista->SetVisible(c.listaVisible);
    EXPECT_EQ(ComponenteVisible(item), c.visible) << c.panelVisible << c.listaVisible;
    EXPECT_EQ(ComponenteVisible(lista), c.visible) << c.panelVisible << c.listaVisible;
  }
  EXPECT_TRUE(ComponenteVisible(nullptr));
  QObject otro;
  EXPECT_TRUE(ComponenteVisible(&otro));
}

// The class name without its leading T plus the lowest number not used by the owner: Edit0, then
// Edit1 once Edit0 is taken; an edit with no owner gets an empty name.
TEST(NombreUnicoTest, TheSmallestFreeNumber) {
  TComponent owner;
  auto* uno = new TEdit(&owner);
  EXPECT_EQ(NombreUnico(uno), "Edit0");
  uno->SetName(NombreUnico(uno));
  auto* dos = new TEdit(&owner);
  EXPECT_EQ(NombreUnico(dos), "Edit1");
  TEdit suelto(nullptr);
  EXPECT_EQ(NombreUnico(&suelto), "");
}

// The top-level items of a menu as "name:group".
QStringList Entradas(const TMenu& menu) {
  QStringList names;
  for (int i = 0; i < menu.Items()->Count(); ++i)
    names << QStringLiteral("%1:%2").arg(menu.Items()->Items(i)->Name()).arg(menu.Items()->Items(i)->GroupIndex());
  return names;
}

// Only the first run of group-4 items is copied (Fichas and Informes; Otros follows Ayuda, so it
// is not), inserted after the target's own group 4 and before its group 6, with group 0, deep
// copies owned by the target that keep shortcut, enabled state, visibility and click handler.
TEST(FusionarMenuTest, CopiesOneGroupBeforeTheHigherGroups) {
  TComponent principal, hijo;
  TMainMenu origen(&principal), destino(&hijo);
  int clicks = 0;
  const auto entrada = [](TMenu& menu, ComponentCore* owner, const char* name, int group) {
    auto* item = Make<TMenuItem>(owner, name);
    item->SetCaption(QStringLiteral("&%1").arg(name));
    item->SetGroupIndex(group);
    menu.Items()->Add(item);
    return item;
  };
  entrada(origen, &principal, "Archivo", 0);
  TMenuItem* fichas = entrada(origen, &principal, "Fichas", 4);
  auto* clientes = Make<TMenuItem>(&principal, QStringLiteral("Clientes"));
  clientes->SetCaption(QStringLiteral("Clientes"));
  clientes->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+K")));
  clientes->SetEnabled(false);
  clientes->OnClick = [&](QObject*) { ++clicks; };
  fichas->Add(clientes);
  entrada(origen, &principal, "Informes", 4)->SetVisible(false);
  entrada(origen, &principal, "Ayuda", 5);
  entrada(origen, &principal, "Otros", 4);  // not next to the first group 4 item: not copied
  entrada(destino, &hijo, "Archivo", 0);
  entrada(destino, &hijo, "Ver", 4);
  entrada(destino, &hijo, "Ventana", 6);

  FusionarMenu(&destino, &origen, 4);
  EXPECT_EQ(Entradas(destino), (QStringList{"Archivo:0", "Ver:4", "Fichas:0", "Informes:0", "Ventana:6"}));
  TMenuItem* copia = destino.Items()->Items(2);
  EXPECT_EQ(copia->Owner(), &destino);
  EXPECT_EQ(copia->Caption(), "&Fichas");
  ASSERT_EQ(copia->Count(), 1);
  TMenuItem* sub = copia->Items(0);
  EXPECT_NE(sub, clientes);
  EXPECT_EQ(sub->Owner(), &destino);
  EXPECT_EQ(sub->Name(), "Clientes");
  EXPECT_EQ(sub->ShortCut(), TextToShortCut(QStringLiteral("Ctrl+K")));
  EXPECT_FALSE(sub->Enabled());
  EXPECT_FALSE(destino.Items()->Items(3)->Visible());
  sub->SetEnabled(true);
  sub->Click();
  EXPECT_EQ(clicks, 1);

  TMainMenu vacio(&hijo);
  // The target has no group above 5, so the copy goes at the end; null menus leave it unchanged.
  FusionarMenu(&vacio, &origen, 5);  // no higher group: at the end
  EXPECT_EQ(Entradas(vacio), QStringList{"Ayuda:0"});
  FusionarMenu(nullptr, &origen, 4);
  FusionarMenu(&vacio, nullptr, 4);
  EXPECT_EQ(vacio.Items()->Count(), 1);
}

// A known extension decides in any letter case, but content matching another kind overrides it
// (PNG in f.gif) or clears it (GIF content in g.gif); unknown or missing extensions read the
// content, and a missing file with an unknown extension throws.
TEST(TipoImagenTest, ByExtensionThenByContent) {
  QTemporaryDir dir;
  // Content that starts like a PNG file, then filler.
  const QByteArray png("\x89PNG\r\n\x1a\n0000", 12);
  const struct {
    const char* fichero;
    QByteArray contenido;
    TGraphicKind tipo;
  } casos[] = {
      {"a.bmp", "", gkBitmap},       {"b.Png", "", gkPNG},
      {"c.ico", "", gkIcon},         {"d.JPG", "", gkJPEG},
      {"e.jpeg", "", gkJPEG},        {"f.gif", png, gkPNG},
      {"g.gif", "GIF89a..", gkNone}, {"h.dat", "BM......", gkBitmap},
      {"i", "\xFF\xD8\xFF", gkJPEG}, {"j.txt", "texto", gkNone},
      {"k.dat", "", gkNone},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.fichero);
    const QString fichero = dir.filePath(caso.fichero);
    TFileStream(fichero, fmCreate).WriteBuffer(caso.contenido);
    EXPECT_EQ(TipoImagenPorExtension(fichero), caso.tipo);
    TMemoryStream stream(caso.contenido);
    // The stream starts at its end to show that signature detection reads from the beginning and
    // rewinds to 0.
    stream.SetPosition(stream.Size());
    if (caso.contenido.size() > 0) {
      EXPECT_EQ(TipoImagenPorFirma(stream), caso.tipo);
    }
    EXPECT_EQ(stream.Position(), 0);
  }
  EXPECT_THROW(TipoImagenPorExtension(dir.filePath("falta.dat")), Exception);
  EXPECT_NO_THROW(TipoImagenPorExtension(dir.filePath("falta.png")));
}

// CrearImagen gives an empty picture for each known kind and null for gkNone; pasting takes a
// picture from the clipboard and leaves the target untouched when the clipboard holds only text.
TEST(TipoImagenTest, NewPicturesAndThePasteFromTheClipboard) {
  for (TGraphicKind tipo : {gkBitmap, gkPNG, gkIcon, gkJPEG}) {
    const std::unique_ptr<TPicture> imagen = CrearImagen(tipo);
    ASSERT_TRUE(imagen);
    EXPECT_TRUE(imagen->Empty());
  }
  EXPECT_FALSE(CrearImagen(gkNone));

  QImage rojo(4, 3, QImage::Format_RGB32);
  rojo.fill(Qt::red);
  TPicture copiada;
  copiada.SetImage(rojo, gkPNG);
  Clipboard().SetPicture(copiada);
  TPicture pegada;
  ASSERT_TRUE(PegarDesdePortapapeles(pegada));
  EXPECT_EQ(pegada.Width(), 4);
  EXPECT_EQ(pegada.Image().pixelColor(1, 1), QColor(Qt::red));
  Clipboard().SetAsText(QStringLiteral("texto"));
  EXPECT_FALSE(PegarDesdePortapapeles(pegada));
  EXPECT_EQ(pegada.Width(), 4);  // unchanged
}

}  // namespace
}  // namespace ov::test
