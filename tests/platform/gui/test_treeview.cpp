// Tree view: caption editing decided by the handlers, node at a point, multiple selection,
// drops that move nothing, and custom colours on the pixels.
#include "guitestsupport.h"
#include "platform/gui/forms.h"
#include "platform/gui/treeview.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Each test builds its own fixture, so handlers, selection and captions never carry over; the tree
// and node pointers point at objects inside the form, so they are only valid while the fixture
// lives.
struct TreeFixture {
  TreeFixture() : form(CreateDesigned<TForm>(nullptr)) {
    form->SetBounds(0, 0, 260, 220);
    tree = new TTreeView(form.get(), form.get());
    tree->SetAlign(alClient);
    tree->show();
    TTreeNodes& nodes = tree->Items();
    nodes.BeginUpdate();
    ventas = nodes.Add(nullptr, QStringLiteral("Ventas"));
    nodes.AddChild(ventas, QStringLiteral("Albaranes"));
    nodes.AddChild(ventas, QStringLiteral("Facturas"));
    // Add with a node adds a sibling at that node's level, so Compras lands at the top level after
    // Ventas, as the first test's expected shape shows.
    compras = nodes.Add(ventas, QStringLiteral("Compras"));
    // AddChildFirst puts Pedidos before any existing child of Compras.
    nodes.AddChildFirst(compras, QStringLiteral("Pedidos"));
    almacen = nodes.Add(nullptr, QStringLiteral("Almacén"));
    nodes.EndUpdate();
    // Every row must be visible for visualItemRect, Center and GetNodeAt to find the child rows.
    tree->expandAll();
  }
  // The point is in viewport coordinates, which both the mouse events and GetNodeAt take.
  QPoint Center(TTreeNode* node) const { return tree->visualItemRect(node).center(); }
  // Walks every item depth first in tree order and prefixes one dash per Level, e.g. "-Pedidos"
  // for the child at level 1 under Compras, so one list compares the whole structure.
  QStringList Shape() const {
    QStringList shape;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
      shape << QString(static_cast<TTreeNode*>(*it)->Level(), u'-') + static_cast<TTreeNode*>(*it)->Text();
    return shape;
  }
  std::unique_ptr<TForm> form;
  TTreeView* tree;
  TTreeNode* ventas;
  TTreeNode* compras;
  TTreeNode* almacen;
};

TEST(TreeViewTest, FillingAddsWhereAsked) {
  TreeFixture f;
  EXPECT_EQ(f.Shape(), (QStringList{"Ventas", "-Albaranes", "-Facturas", "Compras", "-Pedidos", "Almacén"}));
  EXPECT_EQ(f.tree->Items().Count(), 6);
  // Insert places the new node before Almacén at its level, so Almacén is its next sibling.
  TTreeNode* last = f.tree->Items().Insert(f.almacen, QStringLiteral("Tesorería"));
  EXPECT_EQ(last->GetNextSibling(), f.almacen);
  QStringList deleted;
  f.tree->OnDeletion = [&](QObject*, TTreeNode* node) { deleted << node->Text(); };
  f.compras->Delete();
  // The deleted parent is reported before its child, each once.
  EXPECT_EQ(deleted, (QStringList{"Compras", "Pedidos"}));
  // Ventas, Tesorería and Almacén remain at the top level.
  EXPECT_EQ(f.tree->Items().TopLevelCount(), 3);
}

TEST(TreeViewTest, EditingEndsWithTheHandlersCaption) {
  struct Case {
    Qt::Key key;
    bool cancelled;
    const char* caption;
  } cases[] = {
      {Qt::Key_Return, false, "COMPRAS Y GASTOS (2)"},
      {Qt::Key_Escape, true, "Compras"},
  };
  // Return commits: OnEdited gets the typed text and upper-cases it, then OnEditingEnd appends "
  // (2)". Escape cancels: OnEdited is never called and the caption stays "Compras".
  for (const Case& c : cases) {
    TreeFixture f;
    QStringList log;
    f.tree->OnEdited = [&](QObject*, TTreeNode*, QString& text) {
      log << QStringLiteral("edited ") + text;
      text = text.toUpper();
    };
    f.tree->OnEditingEnd = [&](QObject*, TTreeNode* node, bool cancel) {
      log << QStringLiteral("end %1").arg(cancel);
      if (!cancel) node->SetText(node->Text() + QStringLiteral(" (2)"));
    };
    // The form must be shown and active for the editor to take the focus and the keys.
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    f.tree->SetSelected(f.compras);
    f.compras->EditText();
    ASSERT_TRUE(f.tree->IsEditing());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Selecting the caption first makes the typed text replace it rather than be inserted into it.
    editor->selectAll();
    testing::KeysTo(f.form.get(), QStringLiteral("Compras y gastos"));
    testing::KeyTo(f.form.get(), c.key);
    // Lets the posted events that finish the edit run before the checks.
    testing::ProcessPosted();
    EXPECT_FALSE(f.tree->IsEditing());
    EXPECT_EQ(f.compras->Text(), QString::fromLatin1(c.caption));
    // arg on a bool prints 1 or 0, so a cancelled edit logs "end 1".
    EXPECT_EQ(log, c.cancelled ? QStringList{"end 1"} : (QStringList{"edited Compras y gastos", "end 0"}));
  }
}

TEST(TreeViewTest, NodeAtAPointAndUnderTheRightClick) {
  TreeFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  for (TTreeNode* node : {f.ventas, f.compras, f.almacen}) {
    const QPoint at = f.Center(node);
    EXPECT_EQ(f.tree->GetNodeAt(at.x(), at.y()), node) << node->Text().toStdString();
  }
  // Two pixels above the viewport's bottom lies below the six rows, where no node is.
  EXPECT_EQ(f.tree->GetNodeAt(5, f.tree->viewport()->height() - 2), nullptr);
  QTest::mouseClick(f.tree->viewport(), Qt::RightButton, {}, f.Center(f.compras));
  EXPECT_EQ(f.tree->RightClickedNode(), f.compras);
  f.compras->Delete();
  // Deleting the node clears the right-clicked node, so it never points at a deleted node.
  EXPECT_EQ(f.tree->RightClickedNode(), nullptr);
}

TEST(TreeViewTest, MultipleSelection) {
  TreeFixture f;
  f.tree->SetMultiSelect(true);
  int changes = 0;
  f.tree->OnSelectionChanged = [&](QObject*) { ++changes; };
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  // A plain click selects Almacén alone; the Ctrl-click then adds Ventas to the selection.
  QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, f.Center(f.almacen));
  QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, Qt::ControlModifier, f.Center(f.ventas));
  EXPECT_EQ(f.tree->SelectionCount(), 2);
  // Ventas was clicked second but comes first, as Selections follows the tree, not the order of
  // the clicks.
  EXPECT_EQ(f.tree->Selections(0), f.ventas);  // tree order
  EXPECT_EQ(f.tree->Selections(1), f.almacen);
  // At least one notification per click; the exact count is not fixed.
  EXPECT_GE(changes, 2);
  f.tree->ClearSelection();
  EXPECT_EQ(f.tree->SelectionCount(), 0);
}

TEST(TreeViewTest, ADropReportsThePointAndCtrlAndMovesNothing) {
  TreeFixture f;
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  struct Drop {
    QObject* source;
    int x, y;
    TShiftState shift;
  };
  std::vector<Drop> drops;
  f.tree->OnDragDrop = [&](QObject*, QObject* source, int x, int y, TShiftState shift) {
    drops.push_back({source, x, y, shift});
  };
  const QStringList before = f.Shape();
  f.tree->SetSelected(f.almacen);
  // The mime data is built by the tree's own model, as a drag out of the tree would carry it; the
  // events do not own it, so the unique_ptr does.
  std::unique_ptr<QMimeData> data(f.tree->model()->mimeData({f.tree->indexFromItem(f.almacen)}));
  const QPoint at = f.Center(f.compras);
  // The Ctrl modifier on each event is what must come back as ssCtrl.
  QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(f.tree->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(f.tree->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  QDropEvent drop(at, Qt::MoveAction | Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
  QApplication::sendEvent(f.tree->viewport(), &drop);
  testing::ProcessPosted();
  ASSERT_EQ(drops.size(), 1u);
  // The handler gets the drop point in viewport coordinates unchanged, so GetNodeAt on it finds
  // Compras.
  EXPECT_EQ(QPoint(drops[0].x, drops[0].y), at);
  EXPECT_EQ(drops[0].shift, ssCtrl);
  EXPECT_EQ(f.tree->GetNodeAt(drops[0].x, drops[0].y), f.compras);
  // The drop only reports: the tree keeps its shape, and the action is not Move, so no source
  // deletes its items either.
  EXPECT_EQ(f.Shape(), before);
  EXPECT_NE(drop.dropAction(), Qt::MoveAction);
}

// Fixes the tolerance every colour check in this file uses.
int CountNear(const QImage& image, const QRect& area, QColor colour) {
  return testing::CountNear(image, area, colour, 59);
}

TEST(TreeViewTest, CustomDrawColoursReachThePixels) {
  TreeFixture f;
  // The handler only changes the canvas font per node; with defaultDraw true the default drawing
  // still paints the text with that font.
  f.tree->OnCustomDrawItem = [&](QObject*, TTreeNode* node, TCustomDrawState, bool& defaultDraw) {
    if (node == f.compras) f.tree->Canvas().Font().SetColor(clRed);
    if (node == f.almacen) f.tree->Canvas().Font().SetColor(clBlue);
    if (node == f.ventas) f.tree->Canvas().Font().SetStyle(fsBold);
    defaultDraw = true;
  };
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  // No row is highlighted, so the selection colour cannot cover the custom colours.
  f.tree->SetSelected(nullptr);
  const QImage shot = testing::SaveScreenshot(f.form.get(), QStringLiteral("treeview"));
  EXPECT_TRUE(testing::HasSeveralColours(shot));
  // The screenshot is of the form, while visualItemRect is in viewport coordinates, so each row
  // rectangle is moved by the viewport's offset in the form.
  const QPoint offset = f.tree->viewport()->mapTo(f.form.get(), QPoint(0, 0));
  const QRect red = f.tree->visualItemRect(f.compras).translated(offset);
  const QRect blue = f.tree->visualItemRect(f.almacen).translated(offset);
  // Albaranes is drawn without a custom colour; its parent Ventas is only bold, so neither red nor
  // blue may appear there.
  const QRect plain = f.tree->visualItemRect(f.ventas->GetFirstChild()).translated(offset);
  EXPECT_GT(CountNear(shot, red, QColor(255, 0, 0)), 10);
  EXPECT_EQ(CountNear(shot, red, QColor(0, 0, 255)), 0);
  EXPECT_GT(CountNear(shot, blue, QColor(0, 0, 255)), 10);
  EXPECT_EQ(CountNear(shot, plain, QColor(255, 0, 0)) + CountNear(shot, plain, QColor(0, 0, 255)), 0);
}

// A selected node keeps its custom colour only without themed drawing.
TEST(TreeViewTest, WithoutThemedDrawingASelectedNodeKeepsItsColour) {
  for (const bool themed : {true, false}) {
    SCOPED_TRACE(themed ? "themed" : "not themed");
    TreeFixture f;
    // One pass with themed drawing only, the other with no options at all.
    f.tree->SetOptions(themed ? TTreeViewOptions(tvoThemedDraw) : 0u);
    f.tree->OnCustomDrawItem = [&](QObject*, TTreeNode* node, TCustomDrawState, bool& defaultDraw) {
      if (node == f.compras) f.tree->Canvas().Font().SetColor(clRed);
      defaultDraw = true;
    };
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    // The tree takes the focus before the selection, so the row is drawn as selected in a focused
    // tree.
    f.tree->setFocus();
    f.tree->SetSelected(f.compras);
    // The grab is of the viewport itself, so the row rectangles need no offset here.
    const QImage shot = f.tree->viewport()->grab().toImage();
    const int red = CountNear(shot, f.tree->visualItemRect(f.compras), QColor(255, 0, 0));
    if (themed) {
      EXPECT_EQ(red, 0);
    } else {
      EXPECT_GT(red, 10);
    }
  }
}

}  // namespace

}  // namespace ov

namespace ov {

// A set item height gives every row that height, unless the font's text needs more.
TEST(TreeViewTest, TheItemHeightYieldsOnlyToTheText) {
  const struct {
    int pixels;  // the font's size
    int height;  // the item height asked for
  } cases[] = {{11, 18}, {11, 30}, {40, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pixels << " px, item height " << c.height);
    TreeFixture f;
    QFont font = f.tree->font();
    font.setPixelSize(c.pixels);
    f.tree->setFont(font);
    f.tree->SetItemHeight(c.height);
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
    // The row height expected is the larger of the set height and the font's line height.
    const int needed = QFontMetrics(font).height();
    for (TTreeNode* node : {f.ventas, f.compras, f.almacen})
      EXPECT_EQ(f.tree->visualItemRect(node).height(), std::max(c.height, needed));
  }
}

}  // namespace ov
