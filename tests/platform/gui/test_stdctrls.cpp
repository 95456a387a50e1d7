// Standard controls on small shown forms, driven by real key and mouse events.
#include "guitestsupport.h"
#include "platform/classregistry.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// The form owns the new control and `parent` holds it. The align is applied only when one is
// given, and the control is shown so it appears once its form is shown.
template <typename T>
T* Put(TForm* form, QWidget* parent, QRect bounds, TAlign align = alNone) {
  auto* control = new T(form, parent);
  control->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
  if (align != alNone) control->SetAlign(align);
  control->show();
  return control;
}

// Each test gets its own parentless designed form, 400x240 unless told otherwise.
std::unique_ptr<TForm> NewForm(int width = 400, int height = 240) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, width, height);
  return form;
}

TEST(StdControlsTest, SplitterDragResizesItsNeighbourAndTheClientFollows) {
  // Each case gives the align shared by panel and splitter, the drag in pixels along the
  // splitter's axis, the panel size expected afterwards, and the memo's rectangle. For alLeft +50
  // the panel grows from 100 to 150, the 5-wide splitter sits at 150..155, and the memo gets x 155
  // and width 400-155=245. For -500 the panel stops at 30 and the memo gets 35..400. For alRight
  // -30 the panel grows to 130, leaving the memo 400-130-5=265. For alTop +40 the memo starts at
  // 140+5=145 and is 95 high. For alBottom +20 the panel shrinks to 80, leaving 240-80-5=155.
  struct Case {
    TAlign align;
    int drag;
    int panelSize;
    QRect client;
  } cases[] = {
      {alLeft, 50, 150, QRect(155, 0, 245, 240)}, {alLeft, -500, 30, QRect(35, 0, 365, 240)},  // MinSize
      {alRight, -30, 130, QRect(0, 0, 265, 240)}, {alTop, 40, 140, QRect(0, 145, 400, 95)},
      {alBottom, 20, 80, QRect(0, 0, 400, 155)},
  };
  for (const Case& c : cases) {
    auto form = NewForm();
    const bool vertical = c.align == alLeft || c.align == alRight;
    const bool nearEdge = c.align == alLeft || c.align == alTop;  // the panel on the outer side
    // The starting coordinates only set where each aligned control falls along its edge. The
    // assert below checks that the splitter ended up next to the panel and picked it as its
    // neighbour.
    auto* panel = Put<TPanel>(form.get(), form.get(), QRect(nearEdge ? 0 : 300, nearEdge ? 0 : 200, 100, 100), c.align);
    auto* splitter = new TSplitter(form.get(), form.get());
    splitter->SetAlign(c.align);
    if (vertical)
      splitter->SetBounds(c.align == alLeft ? 100 : 200, 0, 5, 10);
    else
      splitter->SetBounds(0, c.align == alTop ? 100 : 130, 10, 5);
    splitter->show();
    auto* memo = Put<TMemo>(form.get(), form.get(), QRect(0, 0, 10, 10), alClient);
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    ASSERT_EQ(splitter->Neighbour(), panel) << c.align;
    int moved = 0;
    // The handler is installed after showing, so only the drag is counted. One drag must report
    // exactly one move.
    splitter->OnMoved = [&](QObject*) { ++moved; };
    // The drag starts 2 pixels inside the splitter and moves only along the axis it resizes.
    testing::Drag(splitter, QPoint(2, 2), vertical ? QPoint(2 + c.drag, 2) : QPoint(2, 2 + c.drag));
    EXPECT_EQ(vertical ? panel->Width() : panel->Height(), c.panelSize) << c.align << " " << c.drag;
    EXPECT_EQ(memo->BoundsRect(), c.client) << c.align << " " << c.drag;
    EXPECT_EQ(moved, 1);
  }
}

TEST(StdControlsTest, EditButtonSitsAtTheRightEdgeAndShowsWhileFocused) {
  auto form = NewForm();
  auto* other = Put<TEdit>(form.get(), form.get(), QRect(10, 60, 100, 21));
  auto* edit = Put<TEditButton>(form.get(), form.get(), QRect(10, 10, 100, 21));
  int clicks = 0;
  // Only clicks whose sender is the edit itself are counted, so this also checks the sender.
  edit->OnButtonClick = [&](QObject* sender) { clicks += sender == edit; };
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  EXPECT_EQ(edit->Width(), 100);
  // The button is 23 wide, sits at x 10+100=110 and takes the edit's top and height. After the
  // bounds change it moves to 20+120=140 and is 25 high.
  EXPECT_EQ(edit->Button()->geometry(), QRect(110, 10, 23, 21));
  EXPECT_TRUE(edit->Button()->isVisible());
  edit->SetBounds(20, 30, 120, 25);  // the button follows
  EXPECT_EQ(edit->Button()->geometry(), QRect(140, 30, 23, 25));
  QTest::mouseClick(edit->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);

  edit->SetButtonOnlyWhenFocused(true);
  other->SetFocus();
  // processEvents delivers the focus change before the button's visibility is checked.
  QApplication::processEvents();
  EXPECT_FALSE(edit->Button()->isVisible());
  edit->SetFocus();
  QApplication::processEvents();
  EXPECT_TRUE(edit->Button()->isVisible());
  // A real Tab key moves the focus back to the other edit and hides the button. Hiding the edit
  // must hide its button as well.
  testing::KeyTo(form.get(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), other);
  EXPECT_FALSE(edit->Button()->isVisible());
  edit->hide();
  EXPECT_FALSE(edit->Button()->isVisible());
}

TEST(StdControlsTest, MemoLines) {
  auto form = NewForm();
  auto* memo = Put<TMemo>(form.get(), form.get(), QRect(0, 0, 200, 100));
  TMemoLines& lines = memo->Lines();
  EXPECT_EQ(lines.Count(), 0);
  // A newline inside added text splits it into two lines.
  lines.Add(QStringLiteral("uno\ndos"));
  EXPECT_EQ(lines.Count(), 2);
  lines.Add(QStringLiteral("tres"));
  lines.Insert(0, QStringLiteral("cero"));
  lines.SetStrings(2, QStringLiteral("DOS"));
  EXPECT_EQ(lines.ToQStringList(), (QStringList{"cero", "uno", "DOS", "tres"}));
  // Text() of the lines ends every line with a newline, the last included. The memo's own Text()
  // below has no trailing one.
  EXPECT_EQ(lines.Text(), QStringLiteral("cero\nuno\nDOS\ntres\n"));
  lines.Delete(3);
  lines.Delete(0);
  EXPECT_EQ(memo->Text(), QStringLiteral("uno\nDOS"));
  // Only two lines remain, so index 2 is out of range and must raise EListError.
  EXPECT_THROW(lines.Delete(2), EListError);

  lines.Clear();
  // With 101 lines, deleting the first must shift every index by one: 100 lines remain, running
  // from línea 1 to línea 100.
  for (int i = 0; i < 101; ++i) lines.Add(QStringLiteral("línea %1").arg(i));
  lines.Delete(0);
  EXPECT_EQ(lines.Count(), 100);
  EXPECT_EQ(lines[0], QStringLiteral("línea 1"));
  EXPECT_EQ(lines[99], QStringLiteral("línea 100"));
  lines.Delete(0);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  // CRLF breaks are accepted, and the trailing break adds no empty last line.
  lines.SetText(QStringLiteral("a\r\nb\r\n"));
  EXPECT_EQ(lines.ToQStringList(), (QStringList{"a", "b"}));
}

TEST(StdControlsTest, EditingKeysTable) {
  struct Case {
    const char* what;
    // setUp receives a TEdit& although every control is a TMaskEdit, so the mask case casts it
    // back.
    std::function<void(TEdit&)> setUp;
    QString typed;
    QString text;
  } cases[] = {
      {"max length", [](TEdit& e) { e.SetMaxLength(5); }, "abcdefgh", "abcde"},
      {"plain", [](TEdit&) {}, "ñandú", "ñandú"},
      {"upper case", [](TEdit& e) { e.SetCharCase(ecUpperCase); }, "ñandú", "ÑANDÚ"},
      {"password", [](TEdit& e) { e.SetPasswordChar(u'*'); }, "secreto", "secreto"},
      {"date mask", [](TEdit& e) { static_cast<TMaskEdit&>(e).SetEditMask("!99/99/0000;1;_"); }, "31x122024",
       "31/12/2024"},
      {"read only", [](TEdit& e) { e.SetReadOnly(true); }, "abc", ""},
  };
  for (const Case& c : cases) {
    auto form = NewForm();
    auto* edit = Put<TMaskEdit>(form.get(), form.get(), QRect(10, 10, 150, 21));
    // The mask case expects the typed x to be dropped and the slashes to appear. The read-only
    // case expects nothing to land.
    c.setUp(*edit);
    int changes = 0;
    edit->OnChange = [&](QObject*) { ++changes; };
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    edit->SetFocus();
    testing::KeysTo(form.get(), c.typed);
    EXPECT_EQ(edit->Text(), c.text) << c.what;
    // OnChange must fire at least once exactly when some text was entered, so the read-only case
    // must see none.
    EXPECT_EQ(changes > 0, !c.text.isEmpty()) << c.what;
    // With a password character the display must mask what was typed, so no letter s of the typed
    // word may show.
    if (!edit->PasswordChar().isNull()) {
      EXPECT_FALSE(edit->displayText().contains(u's')) << c.what;
    }
  }
}

TEST(StdControlsTest, TabInAMemoMovesTheFocusUnlessItWantsTabs) {
  // Without WantTabs, Tab moves the focus to the edit and the memo stays empty. With it, the memo
  // keeps the focus and receives a tab character.
  for (const bool wantTabs : {false, true}) {
    auto form = NewForm();
    auto* memo = Put<TMemo>(form.get(), form.get(), QRect(10, 10, 200, 80));
    auto* edit = Put<TEdit>(form.get(), form.get(), QRect(10, 100, 100, 21));
    memo->SetWantTabs(wantTabs);
    ASSERT_TRUE(testing::ShowAndActivate(form.get()));
    memo->SetFocus();
    testing::KeyTo(form.get(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget() == edit, !wantTabs);
    EXPECT_EQ(memo->Text(), wantTabs ? QStringLiteral("\t") : QString());
  }
}

TEST(StdControlsTest, LabelsFitTheirText) {
  auto form = NewForm();
  TFont font;
  font.SetName(QStringLiteral("DejaVu Sans"));
  font.SetSize(12);
  const QString caption = QStringLiteral("Importe total de la factura con impuestos incluidos");

  auto* fill = Put<TLabel>(form.get(), form.get(), QRect(10, 10, 120, 20));
  fill->SetAutoSize(false);
  fill->SetFont(font);
  // With AutoSize off and OptimalFill on, the font shrinks below 12 but stays above 4 until the
  // caption fits in 120 pixels. The label's bounds stay as they were.
  fill->SetOptimalFill(true);
  const QString shortCaption = QStringLiteral("Importe total de la factura");
  fill->SetCaption(shortCaption);
  EXPECT_LT(fill->Font().Size(), 12);
  EXPECT_GT(fill->Font().Size(), 4);
  EXPECT_LE(TCanvas(fill->Font()).TextWidth(shortCaption), 120);
  EXPECT_EQ(fill->BoundsRect(), QRect(10, 10, 120, 20));

  // The wrapped label keeps its 90-pixel width. Its height becomes the word-broken text height
  // measured by TCanvas, at least three single lines for this caption.
  auto* wrapped = Put<TLabel>(form.get(), form.get(), QRect(10, 40, 90, 10));
  wrapped->SetWordWrap(true);
  wrapped->SetFont(font);
  wrapped->SetCaption(caption);
  const TCanvas canvas(font);
  EXPECT_EQ(wrapped->Width(), 90);
  EXPECT_EQ(wrapped->Height(), canvas.TextHeight(caption, 90, tfWordBreak));
  EXPECT_GE(wrapped->Height(), 3 * canvas.TextHeight(caption));

  auto* single = Put<TLabel>(form.get(), form.get(), QRect(10, 150, 5, 5));
  // The & marks an accelerator and is left out of the shown text. The label then widens from 5 to
  // fit the text.
  single->SetCaption(QStringLiteral("&Código"));
  EXPECT_EQ(single->text(), QStringLiteral("Código"));
  // As wide as the text the label draws, which may be a pixel wider than its advance.
  const int advance = TCanvas(single->Font()).TextWidth(QStringLiteral("Código"));
  const QRect drawn =
      single->fontMetrics().boundingRect(QRect(0, 0, 1000, 100), Qt::AlignLeft, QStringLiteral("Código"));
  EXPECT_EQ(single->Width(), std::max(advance, drawn.width()));
}

TEST(StdControlsTest, ClassChainsOfTheToolkit) {
  auto form = NewForm();
  struct Case {
    QObject* control;
    const char* ancestor;
  } cases[] = {
      {new TCheckBox(form.get(), form.get()), "TButtonControl"},
      {new TButton(form.get(), form.get()), "TButtonControl"},
      {new TMemo(form.get(), form.get()), "TCustomEdit"},
      {new TEdit(form.get(), form.get()), "TCustomEdit"},
      {new TEditButton(form.get(), form.get()), "TCustomEdit"},
      {new TLabel(form.get(), form.get()), "TGraphicControl"},
      {new TSpeedButton(form.get(), form.get()), "TGraphicControl"},
      {new TImage(form.get(), form.get()), "TGraphicControl"},
      {new TPanel(form.get(), form.get()), "TWinControl"},
  };
  // InheritsFrom matches an ancestor by class name. On failure the message prints the whole chain,
  // joined by commas.
  for (const Case& c : cases)
    EXPECT_TRUE(InheritsFrom(c.control, QString::fromLatin1(c.ancestor)))
        << ClassNameChain(c.control).join(u',').toStdString();
}

// A font in the colour its control already has gives it no palette of its own: the style paints
// and caches the look of every such button once, instead of keeping a picture for each button
// ever made (a form's bold buttons grew the memory at each open).
TEST(StdControlsTest, AFontInTheControlsOwnColourKeepsItsPaletteShared) {
  auto form = NewForm();
  auto* a = Put<TButton>(form.get(), form.get(), QRect(10, 10, 80, 25));
  auto* b = Put<TButton>(form.get(), form.get(), QRect(10, 40, 80, 25));
  TFont negrita = WidgetFont(a);
  negrita.SetStyle(fsBold);
  a->SetFont(negrita);
  b->SetFont(negrita);
  EXPECT_TRUE(a->font().bold());
  // A bold font in the control's own colour leaves both buttons sharing the form's palette, shown
  // by identical cache keys.
  EXPECT_EQ(a->palette().cacheKey(), b->palette().cacheKey());
  EXPECT_EQ(a->palette().cacheKey(), form->palette().cacheKey());
  TFont roja = negrita;
  roja.SetColor(RGBToColor(255, 0, 0));
  a->SetFont(roja);
  // A red font gives the button a palette of its own with red ButtonText, so its cache key no
  // longer matches the other button's.
  EXPECT_EQ(a->palette().color(QPalette::ButtonText), QColor(Qt::red));
  EXPECT_NE(a->palette().cacheKey(), b->palette().cacheKey());
}

TEST(StdControlsTest, ButtonsClickAndGiveTheirModalResult) {
  auto form = NewForm();
  auto* button = Put<TButton>(form.get(), form.get(), QRect(10, 10, 80, 25));
  auto* check = Put<TCheckBox>(form.get(), form.get(), QRect(10, 40, 120, 20));
  auto* a = Put<TSpeedButton>(form.get(), form.get(), QRect(10, 70, 25, 25));
  auto* b = Put<TSpeedButton>(form.get(), form.get(), QRect(40, 70, 25, 25));
  // The same group index makes the two speed buttons exclusive.
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  button->SetModalResult(mrOk);
  TModalResult seen = mrNone;
  // The handler reads the form's ModalResult, so it sees mrOk only if the button assigns it before
  // calling OnClick.
  button->OnClick = [&](QObject*) { seen = form->ModalResult(); };
  QStringList clicks;
  check->OnClick = [&](QObject*) { clicks << (check->Checked() ? "on" : "off"); };
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(seen, mrOk);  // assigned before OnClick
  check->SetFocus();
  // Space toggles the box on and logs "on". Unchecking it from code must also run OnClick and log
  // "off".
  testing::KeyTo(form.get(), Qt::Key_Space);
  check->SetChecked(false);
  EXPECT_EQ(clicks, (QStringList{"on", "off"}));
  QTest::mouseClick(a, Qt::LeftButton);
  EXPECT_TRUE(a->Down());
  QTest::mouseClick(b, Qt::LeftButton);
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());
  // A second click on the pressed button leaves it down, so the group always keeps one button
  // pressed.
  QTest::mouseClick(b, Qt::LeftButton);  // one of the group stays down
  EXPECT_TRUE(b->Down());
}

// Enter on the focused button clicks it, as Space does; with Ctrl or Alt it does not.
TEST(StdControlsTest, EnterClicksTheFocusedButton) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int clicks;
  };
  // The keypad Enter case carries KeypadModifier, as a real keypad key event would.
  const Case cases[] = {{Qt::Key_Return, Qt::NoModifier, 1},
                        {Qt::Key_Enter, Qt::KeypadModifier, 1},
                        {Qt::Key_Space, Qt::NoModifier, 1},
                        {Qt::Key_Return, Qt::ControlModifier, 0},
                        {Qt::Key_Return, Qt::AltModifier, 0}};
  auto form = NewForm();
  auto* button = Put<TButton>(form.get(), form.get(), QRect(10, 10, 80, 25));
  int clicks = 0;
  button->OnClick = [&](QObject*) { ++clicks; };
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The counter is reset and the focus restored for each key, so each case is judged on its own.
    clicks = 0;
    button->SetFocus();
    QTest::keyClick(button, c.key, c.modifiers);
    EXPECT_EQ(clicks, c.clicks);
  }
}

TEST(StdControlsTest, ToolBarButtonsShowTheImageListsOwnIcons) {
  auto form = NewForm();
  auto* images = new TImageList(form.get());
  // Resources are added at consecutive indices starting at 0. An unknown name raises
  // EInvalidGraphic instead of adding an empty image.
  EXPECT_EQ(images->AddResource(QStringLiteral("aceptar")), 0);
  EXPECT_EQ(images->AddResource(QStringLiteral("buscar")), 1);
  EXPECT_THROW(images->AddResource(QStringLiteral("no-existe")), EInvalidGraphic);
  EXPECT_EQ(images->Image(1).size(), QSize(16, 16));
  // An index past the two images gives a null icon rather than an error.
  EXPECT_TRUE(images->Icon(5).isNull());
  auto* bar = new TToolBar(form.get(), form.get());
  bar->show();
  bar->SetImages(images);
  auto* ok = Put<TToolButton>(form.get(), bar, QRect(50, 0, 10, 10));
  ok->SetImageIndex(0);
  ok->SetCaption(QStringLiteral("&Aceptar"));
  auto* gap = Put<TToolButton>(form.get(), bar, QRect(60, 0, 10, 10));
  gap->SetStyle(tbsSeparator);
  auto* find = Put<TToolButton>(form.get(), bar, QRect(70, 0, 10, 10));
  find->SetImageIndex(1);
  int clicks = 0;
  find->OnClick = [&](QObject*) { ++clicks; };
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  // Arrange lays the buttons out from x 0, ignoring their starting bounds. Buttons are 23x22 and
  // the separator is 8 wide, so the positions run 0, 23 and 23+8=31. The bar spans the form's 400
  // width at the top, 26 high.
  bar->Arrange();
  EXPECT_EQ(bar->BoundsRect(), QRect(0, 0, 400, 26));  // aligned to the top
  EXPECT_EQ(ok->BoundsRect(), QRect(0, 0, 23, 22));
  EXPECT_EQ(gap->BoundsRect(), QRect(23, 0, 8, 22));
  EXPECT_EQ(find->BoundsRect(), QRect(31, 0, 23, 22));
  EXPECT_FALSE(ok->icon().isNull());
  // The tooltip is the caption without its &.
  EXPECT_EQ(ok->toolTip(), QStringLiteral("Aceptar"));
  QTest::mouseClick(find, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST(StdControlsTest, ImagePlacementAndScrollBoxClient) {
  auto form = NewForm();
  auto* image = Put<TImage>(form.get(), form.get(), QRect(0, 0, 100, 50));
  TPicture picture;
  QImage source(40, 20, QImage::Format_RGB32);
  source.fill(Qt::red);
  picture.SetImage(source);
  image->SetPicture(picture);
  struct Case {
    bool stretch, center, proportional;
    QRect dest;
  } cases[] = {
      {false, false, false, QRect(0, 0, 40, 20)}, {false, true, false, QRect(30, 15, 40, 20)},
      {true, false, false, QRect(0, 0, 100, 50)}, {true, false, true, QRect(0, 0, 100, 50)},
      {true, true, true, QRect(0, 0, 100, 50)},
  };
  for (const Case& c : cases) {
    image->SetStretch(c.stretch);
    image->SetCenter(c.center);
    image->SetProportional(c.proportional);
    EXPECT_EQ(image->DestRect(), c.dest) << c.stretch << c.center << c.proportional;
  }
  // The last case left stretch, centre and proportional on. In 60x60 the 2:1 picture becomes
  // 60x30, placed at top (60-30)/2=15.
  image->SetBounds(0, 0, 60, 60);
  EXPECT_EQ(image->DestRect(), QRect(0, 15, 60, 30));  // proportional and centred

  auto* box = Put<TScrollBox>(form.get(), form.get(), QRect(0, 0, 200, 100));
  auto* far = Put<TPanel>(form.get(), box->Client(), QRect(10, 300, 50, 40));
  // The panel reaches 300+40=340 inside the client, so UpdateClient grows the client to that
  // height and the 100-high box needs a vertical scroll bar.
  box->UpdateClient();
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  EXPECT_EQ(box->Client()->height(), 340);
  EXPECT_TRUE(box->verticalScrollBar()->isVisible());
  // Scrolling the far panel into view must leave part of it visible.
  box->ensureWidgetVisible(far);
  EXPECT_TRUE(far->visibleRegion().isEmpty() == false);
}

TEST(StdControlsTest, ControlsScreenshot) {
  auto form = NewForm(420, 300);
  form->SetCaption(QStringLiteral("Controles"));
  auto* top = Put<TPanel>(form.get(), form.get(), QRect(0, 0, 100, 40), alTop);
  top->SetCaption(QStringLiteral("Panel superior"));
  auto* bar = new TStatusBar(form.get(), form.get());
  bar->AddPanel().SetText(QStringLiteral("Registro 1 de 25"));
  bar->Panels(0).SetWidth(140);
  bar->AddPanel().SetText(QStringLiteral("Modo edición"));
  bar->show();
  auto* body = Put<TPanel>(form.get(), form.get(), QRect(0, 0, 10, 10), alClient);
  body->SetBevelOuter(bvLowered);
  auto* label = Put<TLabel>(form.get(), body, QRect(10, 12, 10, 10));
  label->SetCaption(QStringLiteral("&Nombre:"));
  auto* edit = Put<TEdit>(form.get(), body, QRect(90, 8, 150, 21));
  edit->SetText(QStringLiteral("Peña Ibáñez, María"));
  auto* label2 = Put<TLabel>(form.get(), body, QRect(10, 42, 10, 10));
  label2->SetCaption(QStringLiteral("Cuenta:"));
  auto* lookup = Put<TEditButton>(form.get(), body, QRect(90, 38, 127, 21));
  lookup->SetText(QStringLiteral("4300001"));
  auto* memo = Put<TMemo>(form.get(), body, QRect(10, 70, 260, 80));
  memo->Lines().Add(QStringLiteral("Observaciones del cliente\ncon dos líneas"));
  auto* check = Put<TCheckBox>(form.get(), body, QRect(10, 160, 150, 20));
  check->SetCaption(QStringLiteral("Cliente activo"));
  check->SetChecked(true);
  Put<TButton>(form.get(), body, QRect(290, 8, 90, 25))->SetCaption(QStringLiteral("Aceptar"));
  Put<TBitBtn>(form.get(), body, QRect(290, 38, 90, 25))->SetCaption(QStringLiteral("Cancelar"));
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  const QImage shot = testing::SaveScreenshot(form.get(), QStringLiteral("controls"));
  EXPECT_EQ(shot.size(), form->size());
  EXPECT_TRUE(testing::HasSeveralColours(shot));
  // The status bar is 23 high and sits at the bottom edge: 300-23=277, across the full 420 width.
  EXPECT_EQ(bar->BoundsRect(), QRect(0, 277, 420, 23));
}

}  // namespace

}  // namespace ov
