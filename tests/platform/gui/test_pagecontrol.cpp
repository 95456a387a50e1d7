// Page control: visible tabs over a stack of pages, hidden tabs, next page, pages added and removed.
#include "guitestsupport.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/pagecontrol.h"
#include "platform/make.h"

#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Builds a 360x220 form with a client-aligned page control and one tab sheet per caption. The
// unique_ptr form owns every control, so `pages` is only a borrowed pointer that stays valid while
// the fixture lives.
struct PagesFixture {
  explicit PagesFixture(const QStringList& captions) : form(CreateDesigned<TForm>(nullptr)) {
    form->SetBounds(0, 0, 360, 220);
    pages = new TPageControl(form.get(), form.get());
    pages->SetAlign(alClient);
    pages->show();
    for (const QString& caption : captions) {
      // The name is taken from PageCount() before SetPageControl adds this sheet, so the sheets
      // are named TS0, TS1, ... in caption order.
      auto* page = Make<TTabSheet>(form.get(), QStringLiteral("TS%1").arg(pages->PageCount()));
      page->SetCaption(caption);
      page->SetPageControl(pages);
    }
  }
  TTabSheet* Page(int i) const { return pages->Pages(i); }
  // Captions are read from the tab bar, not from the pages, so a page whose tab is hidden is
  // absent from the list.
  QStringList Tabs() const {
    QStringList tabs;
    for (int i = 0; i < pages->TabBar()->count(); ++i) tabs << pages->TabBar()->tabText(i);
    return tabs;
  }
  std::unique_ptr<TForm> form;
  TPageControl* pages;
};

// A lone page with a hidden tab must still be active and showing, with no bar and covering the
// whole 360x220 control. Showing the tab again brings the bar back and pushes the page down.
TEST(PageControlTest, ASinglePageWithAHiddenTabIsShown) {
  PagesFixture f({"Cabecera"});
  f.Page(0)->SetTabVisible(false);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  EXPECT_EQ(f.pages->ActivePage(), f.Page(0));
  EXPECT_TRUE(f.Page(0)->Showing());
  EXPECT_FALSE(f.pages->TabBar()->isVisible());
  EXPECT_EQ(f.Page(0)->BoundsRect(), QRect(0, 0, 360, 220));  // the whole control
  f.Page(0)->SetTabVisible(true);
  EXPECT_TRUE(f.pages->TabBar()->isVisible());
  // The page starts right below the bar, so its top equals the bar's height.
  EXPECT_EQ(f.Page(0)->Top(), f.pages->TabBar()->height());
}

// Traced from A, the first page, with B's tab hidden: forward gives C and D, then wraps to A.
// Backward from A gives D, then C, then A, skipping B again. Forward with checkVisible false
// finally reaches B.
TEST(PageControlTest, SelectNextPageWrapsOverVisibleTabsOnly) {
  PagesFixture f({"A", "B", "C", "D"});
  f.Page(1)->SetTabVisible(false);
  EXPECT_EQ(f.Tabs(), (QStringList{"A", "C", "D"}));
  // Each step gives the direction, whether hidden tabs are skipped, and the caption expected
  // afterwards. Each step starts from the page the previous one left active.
  struct Step {
    bool forward;
    bool checkVisible;
    const char* expected;
  } steps[] = {
      {true, true, "C"},  {true, true, "D"},  {true, true, "A"},   // wraps
      {false, true, "D"}, {false, true, "C"}, {false, true, "A"},  // B skipped backwards too
      {true, false, "B"},                                          // hidden tabs when asked
  };
  for (const Step& s : steps) {
    f.pages->SelectNextPage(s.forward, s.checkVisible);
    EXPECT_EQ(f.pages->ActivePage()->Caption(), QString::fromLatin1(s.expected));
  }
  // The active page's tab is hidden: it still shows, with the others' tabs on the bar.
  EXPECT_TRUE(f.Page(1)->isVisibleTo(f.pages));
  EXPECT_EQ(f.Tabs(), (QStringList{"A", "C", "D"}));
}

TEST(PageControlTest, ClicksOnTabsChangePagesAndRunOnChange) {
  PagesFixture f({"General", "Líneas", "Notas"});
  QStringList changes;
  // OnChange logs the active caption after each change. OnChanging vetoes the change whenever
  // `allow` is false.
  f.pages->OnChange = [&](QObject*) { changes << f.pages->ActivePage()->Caption(); };
  bool allow = true;
  f.pages->OnChanging = [&](QObject*, bool& ok) { ok = allow; };
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  QTabBar* bar = f.pages->TabBar();
  // A real mouse click at the centre of the third tab's rectangle, delivered to the bar as a user
  // click would be.
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
  EXPECT_EQ(f.pages->ActivePageIndex(), 2);
  EXPECT_TRUE(f.Page(2)->Showing());
  EXPECT_FALSE(f.Page(0)->Showing());
  // From here the click on tab 0 is refused. Both the active index and the bar's own current index
  // must stay at 2.
  allow = false;
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
  EXPECT_EQ(f.pages->ActivePageIndex(), 2);
  EXPECT_EQ(bar->currentIndex(), 2);
  f.pages->SetActivePageIndex(1);  // the program's change runs OnChange too
  // Exactly two changes are logged: the click to Notas and the program's switch to Líneas. The
  // refused click adds nothing.
  EXPECT_EQ(changes, (QStringList{"Notas", "Líneas"}));
}

TEST(PageControlTest, DesignedPagesRemovedAndPagesAddedAtRunTime) {
  PagesFixture f({"Cabecera", "Líneas", "Detalle"});
  // Tags let PageByTag find pages after indices shift. Tag 20 belongs to the page deleted below,
  // so looking it up later must give nullptr.
  f.Page(1)->SetTag(20);
  f.Page(2)->SetTag(30);
  f.pages->SetActivePageIndex(1);
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  // Deleting the page shifts the indices, so the old Page(2), Detalle, becomes Page(1).
  delete f.Page(1);  // the active page goes: the first page with a visible tab takes over
  EXPECT_EQ(f.pages->PageCount(), 2);
  EXPECT_EQ(f.pages->ActivePage(), f.Page(0));
  EXPECT_EQ(f.Tabs(), (QStringList{"Cabecera", "Detalle"}));
  // Detaching Cabecera removes its tab. Detalle becomes Page(0) and takes over as the active page.
  f.Page(0)->SetPageControl(nullptr);
  EXPECT_EQ(f.Tabs(), QStringList{"Detalle"});
  EXPECT_EQ(f.pages->ActivePage(), f.Page(0));

  // The new sheet is owned by the form and appended after Detalle, at index 1.
  TTabSheet* added = f.pages->AddPage(f.form.get(), QStringLiteral("Vencimientos"));
  added->SetTag(40);
  // The panel is parented to the new sheet, so it only shows once that sheet is the active page.
  auto* inside = new TPanel(f.form.get(), added);
  inside->SetAlign(alClient);
  inside->show();
  EXPECT_EQ(added->PageIndex(), 1);
  EXPECT_EQ(f.Tabs(), (QStringList{"Detalle", "Vencimientos"}));
  f.pages->SetActivePage(added);
  EXPECT_TRUE(inside->Showing());
  EXPECT_EQ(f.pages->PageByTag(30)->Caption(), QStringLiteral("Detalle"));
  EXPECT_EQ(f.pages->PageByTag(40), added);
  EXPECT_EQ(f.pages->PageByTag(20), nullptr);
  // Moving the sheet to index 0 reorders the tabs on the bar too.
  added->SetPageIndex(0);
  EXPECT_EQ(f.Tabs(), (QStringList{"Vencimientos", "Detalle"}));
}

// Saves a picture of five tabs with the second active and holding a captioned panel. It checks the
// image has the form's size and is not a single flat colour.
TEST(PageControlTest, PageControlScreenshot) {
  PagesFixture f({"General", "Direcciones", "Contactos", "Condiciones", "Observaciones"});
  f.pages->SetActivePageIndex(1);
  auto* panel = new TPanel(f.form.get(), f.Page(1));
  panel->SetBounds(10, 10, 200, 60);
  panel->SetCaption(QStringLiteral("Dirección de envío"));
  panel->show();
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  const QImage shot = testing::SaveScreenshot(f.form.get(), QStringLiteral("pagecontrol"));
  EXPECT_EQ(shot.size(), f.form->size());
  EXPECT_TRUE(testing::HasSeveralColours(shot));
}

}  // namespace

}  // namespace ov
