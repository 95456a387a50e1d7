// Align engine, anchors and the tab order.
#include "guitestsupport.h"
#include "test_gui_controls.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// One child of a case: its designed bounds before aligning and its expected rectangle after
// EndLoading. It is visible and unconstrained unless set otherwise.
struct Child {
  TAlign align;
  QRect bounds;
  QRect expected;
  bool hidden = false;
  TSizeConstraints constraints = {};
};

struct AlignCase {
  const char* name;
  int borderWidth;
  std::vector<Child> children;
};

}  // namespace

TEST(AlignTest, ChildrenGetExactRectangles) {
  // In a 400x300 panel with a border of 5, the inner box is 390x290 at (5,5). The client then gets
  // x = 5+50 = 55, width 390-50-60 = 280, y = 5+30 = 35 and height 290-30-20 = 240.
  const AlignCase cases[] = {
      {"one of each",
       0,
       {{alTop, {0, 0, 10, 30}, {0, 0, 400, 30}},
        {alBottom, {0, 0, 10, 20}, {0, 280, 400, 20}},
        {alLeft, {0, 0, 50, 10}, {0, 30, 50, 250}},
        {alRight, {0, 0, 60, 10}, {340, 30, 60, 250}},
        {alClient, {0, 0, 10, 10}, {50, 30, 290, 250}},
        {alNone, {120, 100, 30, 20}, {120, 100, 30, 20}}}},
      {"border width",
       5,
       {{alTop, {0, 0, 10, 30}, {5, 5, 390, 30}},
        {alBottom, {0, 0, 10, 20}, {5, 275, 390, 20}},
        {alLeft, {0, 0, 50, 10}, {5, 35, 50, 240}},
        {alRight, {0, 0, 60, 10}, {335, 35, 60, 240}},
        {alClient, {0, 0, 10, 10}, {55, 35, 280, 240}}}},
      {"stacked by position, the lowest bottom first",
       0,
       {{alTop, {0, 50, 10, 25}, {0, 40, 400, 25}},
        {alTop, {0, 10, 10, 40}, {0, 0, 400, 40}},
        {alBottom, {0, 200, 10, 30}, {0, 250, 400, 30}},
        {alBottom, {0, 290, 10, 20}, {0, 280, 400, 20}},
        {alLeft, {90, 0, 40, 10}, {30, 65, 40, 185}},
        {alLeft, {10, 0, 30, 10}, {0, 65, 30, 185}},
        {alRight, {300, 0, 20, 10}, {360, 65, 20, 185}},
        {alRight, {390, 0, 20, 10}, {380, 65, 20, 185}}}},
      {"hidden controls take no space",
       0,
       {{alTop, {0, 0, 10, 30}, {0, 0, 10, 30}, true},
        {alLeft, {0, 0, 50, 10}, {0, 0, 50, 300}},
        {alClient, {0, 0, 10, 10}, {50, 0, 350, 300}}}},
      {"constraints clamp",
       0,
       {{alTop, {0, 0, 10, 30}, {0, 0, 400, 45}, false, {0, 45, 0, 0}},
        {alBottom, {0, 0, 10, 80}, {0, 250, 400, 50}, false, {0, 0, 0, 50}},
        {alClient, {0, 0, 10, 10}, {0, 45, 120, 205}, false, {0, 0, 120, 0}}}},
  };
  // Siblings with the same align are ordered by designed position. The top at y=10 goes first (0
  // to 40) and the one at 50 under it (40 to 65). The bottom ending at 310 sits lowest (280 to
  // 300), above it the one ending at 230 (250 to 280). The left at x=10 comes before the one at
  // 90, and the right at 390 is outermost. The sides span 65 to 250, 185 high.
  for (const AlignCase& c : cases) {
    // The constraints only clamp. The top grows from 30 to 45, the bottom shrinks from 80 to 50 at
    // y=250, and the client is held to 120 wide while taking the 300-45-50 = 205 rows left.
    TTestPanel panel(nullptr);
    panel.SetBounds(0, 0, 400, 300);
    panel.SetBorderWidth(c.borderWidth);
    panel.BeginLoading();  // as a design: aligned when loaded, by the designed places
    std::vector<TTestPanel*> made;
    for (const Child& child : c.children) {
      auto* control = new TTestPanel(&panel, &panel);
      // A hidden child keeps its designed rectangle (0,0,10,30) and takes no space, so the left
      // panel gets the full 300 rows.
      if (child.hidden) control->hide();
      control->SetConstraints(child.constraints);
      control->SetBounds(child.bounds.x(), child.bounds.y(), child.bounds.width(), child.bounds.height());
      control->SetAlign(child.align);
      made.push_back(control);
    }
    panel.EndLoading();
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(made[i]->BoundsRect(), c.children[i].expected) << c.name << ", child " << i;
    // Showing a hidden control gives it its space again.
    if (c.children[0].hidden) {
      made[0]->show();
      // Once shown, the top child takes 30 rows again, and the left one moves to y=30 and shrinks
      // to 270.
      EXPECT_EQ(made[1]->BoundsRect(), QRect(0, 30, 50, 270)) << c.name;
    }
  }
}

TEST(AlignTest, ResizingTheContainerRealignsAndChangingAChildRealignsItsSiblings) {
  TTestPanel panel(nullptr);
  panel.SetBounds(0, 0, 400, 300);
  auto* top = new TTestPanel(&panel, &panel);
  top->SetBounds(0, 0, 10, 30);
  top->SetAlign(alTop);
  auto* client = new TTestPanel(&panel, &panel);
  client->SetAlign(alClient);
  // Growing to 500x200 widens the top child to 500 and leaves the client 200-30 = 170 rows.
  panel.SetBounds(0, 0, 500, 200);
  EXPECT_EQ(top->BoundsRect(), QRect(0, 0, 500, 30));
  EXPECT_EQ(client->BoundsRect(), QRect(0, 30, 500, 170));
  // A taller top child pushes the client down to y=50, leaving it 150 rows.
  top->SetHeight(50);
  EXPECT_EQ(client->BoundsRect(), QRect(0, 50, 500, 150));
  // With alNone the top child no longer claims rows, so the client fills the whole panel.
  top->SetAlign(alNone);
  EXPECT_EQ(client->BoundsRect(), QRect(0, 0, 500, 200));
}

TEST(AlignTest, AnchorsKeepTheirDistancesOnResize) {
  struct Case {
    TAnchors anchors;
    QRect expected;  // after the parent grows from 400x300 to 500x350
  };
  const Case cases[] = {
      {akLeft | akTop, {10, 20, 100, 30}},
      {akLeft | akTop | akRight, {10, 20, 200, 30}},
      {akTop | akRight, {110, 20, 100, 30}},
      {akLeft | akBottom, {10, 70, 100, 30}},
      {akLeft | akTop | akRight | akBottom, {10, 20, 200, 80}},
  };
  for (const Case& c : cases) {
    TTestPanel panel(nullptr);
    panel.SetBounds(0, 0, 400, 300);
    auto* child = new TTestPanel(&panel, &panel);
    child->SetBounds(10, 20, 100, 30);
    child->SetAnchors(c.anchors);
    // The parent grows by 100 across and 50 down. Anchored on both sides, a child takes the growth
    // in size (100 to 200 wide, 30 to 80 high). Anchored only right or bottom, it moves by it (x
    // 10 to 110, y 20 to 70).
    panel.SetBounds(0, 0, 500, 350);
    EXPECT_EQ(child->BoundsRect(), c.expected) << c.anchors;
  }
}

TEST(AlignTest, SettingTabOrderRenumbersTheSiblings) {
  TTestPanel panel(nullptr);
  std::vector<TTestPanel*> children;
  for (int i = 0; i < 4; ++i) children.push_back(new TTestPanel(&panel, &panel));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(children[size_t(i)]->TabOrder(), i);
  // Moving the last child to 0 shifts each of the others up one place, keeping their relative
  // order.
  children[3]->SetTabOrder(0);
  EXPECT_EQ(children[3]->TabOrder(), 0);
  EXPECT_EQ(children[0]->TabOrder(), 1);
  EXPECT_EQ(children[1]->TabOrder(), 2);
  EXPECT_EQ(children[2]->TabOrder(), 3);
  children[0]->SetTabOrder(99);  // past the end: the last place
  EXPECT_EQ(children[0]->TabOrder(), 3);
  // children[2] drops from 3 to 2 to fill the place children[0] left.
  EXPECT_EQ(children[2]->TabOrder(), 2);
}

TEST(AlignTest, TabFollowsTabOrderAcrossPanels) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 400, 200);
  auto* left = Place<TTestPanel>(form.get(), form.get(), 0, 0, 200, 200);
  auto* right = Place<TTestPanel>(form.get(), form.get(), 200, 0, 200, 200);
  auto* a = Place<TTestEdit>(form.get(), left, 10, 10, 100, 24, QStringLiteral("A"));
  auto* b = Place<TTestEdit>(form.get(), left, 10, 50, 100, 24, QStringLiteral("B"));
  auto* c = Place<TTestEdit>(form.get(), right, 10, 10, 100, 24, QStringLiteral("C"));
  auto* d = Place<TTestCheckBox>(form.get(), right, 10, 50, 100, 24, QStringLiteral("D"));
  // Panels: right first; inside the left panel: B before A.
  right->SetTabOrder(0);
  b->SetTabOrder(0);
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  // Starting at C, Tab reaches D in the right panel, then B and A in the left one, and wraps back
  // to C.
  c->SetFocus();
  QStringList visited;
  for (int i = 0; i < 4; ++i) {
    testing::KeyTo(form.get(), Qt::Key_Tab);
    visited << ControlOf(QApplication::focusWidget())->Widget()->objectName();
  }
  EXPECT_EQ(visited, (QStringList{"D", "B", "A", "C"}));
  // Backtab from C goes back to A, the last stop of the left panel.
  testing::KeyTo(form.get(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(form->ActiveControl(), a);
  (void)d;
}

}  // namespace ov
