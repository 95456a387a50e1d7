// Window utilities: the focus moves as tables of geometries on a shown form, and the place of
// generated fields.
#include "guitestsupport.h"

#include "framework/keldbedit.h"
#include "framework/vetrautilswin.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/gui/pagecontrol.h"
#include "platform/memdataset.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>

#include <gtest/gtest.h>

#include "errorof.h"

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

struct Caja {
  const char* nombre;
  int left, top, width = 100;
};

class FocoTest : public ::testing::Test {
 protected:
  // A shown form with an edit per box; the focus starts on the first one.
  void Crear(std::initializer_list<Caja> cajas) {
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 600, 400);
    for (const Caja& c : cajas) {
      auto* edit = new TEdit(form_.get(), form_.get());
      edit->SetName(c.nombre);
      edit->SetBounds(c.left, c.top, c.width, 20);
      edit->SetText(c.nombre);
    }
    ASSERT_TRUE(ShowAndActivate(form_.get()));
    Edit(cajas.begin()->nombre)->SetFocus();
  }
  TEdit* Edit(const QString& name) const { return qobject_cast<TEdit*>(ObjectOf(form_->FindComponent(name))); }
  QString Enfocado() const {
    auto* focused = qobject_cast<TEdit*>(QApplication::focusWidget());
    return focused ? focused->Name() : QString();
  }

  std::unique_ptr<TForm> form_;
};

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
       {{"A", 100, 100}, {"Lejos", 120, 150}, {"Lado", 250, 120}}, MoverFocoAbajo, "Lejos"},
      {"equal distance below: the horizontally nearer",
       {{"A", 100, 100}, {"Otro", 160, 140}, {"Cerca", 110, 140}}, MoverFocoAbajo, "Cerca"},
      {"equal distance and offset: the first visited",
       {{"A", 100, 100}, {"Izq", 50, 140}, {"Der", 150, 140}}, MoverFocoAbajo, "Izq"},
      {"touching edges overlap", {{"A", 100, 100}, {"Borde", 200, 300}, {"Lejos", 400, 140}}, MoverFocoAbajo,
       "Borde"},
      {"up", {{"A", 100, 200}, {"Arriba", 100, 100}, {"Abajo", 100, 300}}, MoverFocoArriba, "Arriba"},
      {"nothing below", {{"A", 100, 300}, {"Arriba", 100, 100}}, MoverFocoAbajo, ""},
      {"right: 9 px lower counts", {{"A", 100, 100}, {"Nueve", 300, 109}, {"Lejos", 500, 100}}, MoverFocoDerecha,
       "Nueve"},
      {"right: 10 px lower does not", {{"A", 100, 100}, {"Diez", 300, 110}, {"Lejos", 500, 100}},
       MoverFocoDerecha, "Lejos"},
      {"right: 9 px higher counts", {{"A", 100, 100}, {"Nueve", 300, 91}}, MoverFocoDerecha, "Nueve"},
      {"left: the nearest", {{"A", 300, 100}, {"Lejos", 10, 100}, {"Cerca", 150, 102}}, MoverFocoIzquierda,
       "Cerca"},
      {"left: nothing in the row", {{"A", 300, 100}, {"Abajo", 10, 200}}, MoverFocoIzquierda, ""},
  };
  for (const Caso& c : casos) {
    Crear(c.cajas);
    EXPECT_EQ(c.mover(Edit("A")), *c.esperado != 0) << c.nombre;
    EXPECT_EQ(Enfocado(), *c.esperado ? c.esperado : "A") << c.nombre;
    if (*c.esperado) EXPECT_EQ(Edit(c.esperado)->SelText(), c.esperado) << c.nombre << ": text selected";
  }
}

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

TEST_F(FocoTest, NextInTabOrderAndFirstOfTheForm) {
  Crear({{"D", 10, 200}, {"B", 10, 50}, {"A", 10, 100}, {"C", 10, 10}});
  Edit("A")->SetTabOrder(0);
  Edit("B")->SetTabOrder(1);
  Edit("C")->SetTabOrder(2);
  Edit("D")->SetTabOrder(3);
  Edit("C")->SetEnabled(false);
  EXPECT_TRUE(MoverFocoSiguiente(Edit("B")));
  EXPECT_EQ(Enfocado(), "D");  // C is disabled
  EXPECT_FALSE(MoverFocoSiguiente(Edit("D")));  // no wrap-around
  EXPECT_EQ(Enfocado(), "D");

  Edit("C")->SetEnabled(true);
  EXPECT_TRUE(EnfocarPrimeroForm(Edit("D")));
  // D is visited first; B replaces it (lower tab order, higher up); A is lower on screen and C
  // comes later in tab order, so B stays.
  EXPECT_EQ(Enfocado(), "B");
}

TEST_F(FocoTest, FirstControlOfAContainer) {
  Crear({{"Fuera", 10, 10}});
  auto* panel = new TPanel(form_.get(), form_.get());
  panel->SetBounds(0, 100, 500, 200);
  panel->show();
  for (auto [name, left, top] : {std::tuple{"P1", 200, 10}, {"P2", 100, 80}, {"P3", 100, 40}}) {
    auto* edit = new TEdit(form_.get(), panel);
    edit->SetName(name);
    edit->SetBounds(left, top, 80, 20);
    edit->show();
  }
  EXPECT_TRUE(EnfocarPrimerControl(panel));
  EXPECT_EQ(Enfocado(), "P3");  // the leftmost, then the topmost
}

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
  for (int i = 0; i < 9; ++i) expected << QPoint(129, 4 + 24 * i);
  expected << QPoint(387, 4) << QPoint(387, 28) << QPoint(387, 52);
  EXPECT_EQ(places, expected);
}

// A form with a container of font size 8 and a memory table of string fields.
struct CamposFixture {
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

TEST(CrearCamposTest, LaysOutAnEditAndALabelPerVisibleField) {
  CamposFixture f;
  for (int i = 1; i <= 13; ++i) f.table.FieldDefs().Add(QStringLiteral("CAMPO%1").arg(i), ftString, 10);
  f.table.Open();
  f.table.FieldByName("CAMPO13")->SetVisible(false);
  f.table.FieldByName("CAMPO1")->SetDisplayLabel(QStringLiteral("Razón social"));
  const QSize extra = CrearCamposFromDataset(&f.source, f.panel, 240);

  const QList<TKelDBEdit*> edits = f.Controls<TKelDBEdit>(f.panel);
  ASSERT_EQ(edits.size(), 12);
  QList<QRect> places;
  for (TKelDBEdit* edit : edits) places << QRect(edit->Left(), edit->Top(), edit->Width(), edit->Height());
  QList<QRect> expected;
  for (int i = 0; i < 9; ++i) expected << QRect(129, 4 + 24 * i, 120, 20);
  for (int i = 0; i < 3; ++i) expected << QRect(387, 4 + 24 * i, 120, 20);
  EXPECT_EQ(places, expected);
  EXPECT_EQ(edits[9]->DataField(), "CAMPO10");
  EXPECT_EQ(edits[0]->Owner(), f.form.get());

  const QList<TKelLabel*> labels = f.Controls<TKelLabel>(f.panel);
  ASSERT_EQ(labels.size(), 12);
  EXPECT_EQ(labels[0]->KelDBEdit(), edits[0]);
  EXPECT_EQ(QPoint(labels[0]->Left(), labels[0]->Top()), QPoint(6, 10));
  EXPECT_EQ(labels[0]->Width(), 120);
  EXPECT_EQ(labels[0]->Font().Size(), 8);
  EXPECT_TRUE(labels[0]->Caption().startsWith("Razón social.  ."));
  // The container is 700 x 300 before it is shown: nothing lacks.
  EXPECT_EQ(extra, QSize(0, 0));
}

TEST(CrearCamposTest, PagesAndErrors) {
  CamposFixture f;
  f.table.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 10);
  EXPECT_EQ(ErrorOf([&] { CrearCamposFromDataset(&f.source, f.panel, 240); }),
            "Solo se puede crear los campos de introducida desde un dataset abierto "
            "(VetraUtilsWin.CrearCamposFromDataset)");
  f.table.Open();
  auto* pages = new TPageControl(f.form.get(), f.panel);
  pages->SetBounds(0, 0, 100, 50);
  const QSize extra = CrearCamposFromDataset(&f.source, pages, 240);
  ASSERT_EQ(pages->PageCount(), 1);
  EXPECT_EQ(pages->Pages(0)->Caption(), "General");
  EXPECT_FALSE(pages->Pages(0)->TabVisible());
  EXPECT_EQ(f.Controls<TKelDBEdit>(pages->Pages(0)).size(), 1);
  // The field ends at 129 + 120 + 6 and 4 + 20 + 4: the small page lacks the difference.
  const QRect client = pages->Pages(0)->ClientRect();
  EXPECT_EQ(extra, QSize(255 - client.width(), std::max(0, 28 - client.height())));

  auto* edit = new TEdit(f.form.get(), f.panel);
  EXPECT_EQ(ErrorOf([&] { CrearCamposFromDataset(&f.source, edit, 240); }),
            "No se puede usar controles de tipo TEdit en la función GetInsWinCtl");
}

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

}  // namespace
}  // namespace ov::test
