// The report designer shown offscreen and driven by mouse and key events: the canvas, the field
// list, the property panel and the commands; the design it hands back to the report.
#include "guitestsupport.h"
#include "platform/apphooks.h"
#include "platform/gui/actions.h"
#include "platform/memdataset.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportrender.h"
#include "report_support.h"
#include "testscopes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>

namespace ov {
// Designs in failures as their text.
void PrintTo(const TReportDesign& design, std::ostream* os) { *os << WriteReportDesign(design).toStdString(); }
}  // namespace ov

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

// Each test gets a form whose memory table DSActivos holds the three example rows and is reached
// by the report as frDSActivos. table_ refers to that table so a test can close it.
class ReportDesigner : public ::testing::Test {
 protected:
  ReportDesigner() : table_(form_.AddTable(QStringLiteral("DSActivos"), ExampleRows())) {}

  // Opens the designer on the report, runs steps in it and closes it; answers DesignReport's.
  bool Design(const std::function<void(TReportDesignerForm&)>& steps) { return Design(*form_.report, steps); }
  // The steps are queued with ModalDriver before DesignReport is called, because DesignReport
  // shows the designer modally and only returns once f.Close() has run. The answer is
  // DesignReport's, which the tests read as whether the design was handed back changed.
  static bool Design(TReport& report, const std::function<void(TReportDesignerForm&)>& steps) {
    ModalDriver::Instance().NextForm<TReportDesignerForm>([&](TReportDesignerForm& f) {
      // A designer that cannot be shown and activated fails the test, but the steps still run.
      EXPECT_TRUE(ShowAndActivate(&f));
      steps(f);
      f.Close();
    });
    return report.DesignReport();
  }

  // Declared before form_, so the Spanish settings are in force before the form and its table are
  // built and are restored only after they are destroyed.
  FormatSettingsScope settings_{SpanishSettings()};
  ReportForm form_;
  TMemoryData& table_;
};

// Mouse and key events on a shown designer.
class Hands {
 public:
  // Holds a reference to the form, so a Hands must not outlive the steps it is made in.
  explicit Hands(TReportDesignerForm& f) : f_(f) {}

  // Buttons are found by their caption. A missing one stops only this helper, because ASSERT in a
  // void function returns from it, and the test goes on.
  void Click(const char* button) {
    QToolButton* b = f_.Button(QString::fromUtf8(button));
    ASSERT_TRUE(b) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  // Positions are given in millimetres inside a band and turned into canvas pixels by the canvas,
  // so the same steps hold at any zoom.
  QPoint At(int band, QPointF mm) const { return f_.Canvas().PointAt(band, mm); }
  void ClickAt(int band, QPointF mm, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&f_.Canvas(), Qt::LeftButton, modifiers, At(band, mm));
  }
  void ClickPixel(QPoint pixel) { QTest::mouseClick(&f_.Canvas(), Qt::LeftButton, {}, pixel); }
  // The press, a move to the midpoint, a move to the end and the release give the canvas motion
  // between press and release, as a drag by hand would.
  void DragPixels(QPoint from, QPoint to) {
    QWidget* canvas = &f_.Canvas();
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);
    QTest::mouseMove(canvas, (from + to) / 2);
    QTest::mouseMove(canvas, to);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, to);
  }
  void Drag(int band, QPointF from, QPointF to) { DragPixels(At(band, from), At(band, to)); }
  // Draws an object with a tool of the bar.
  void Draw(const char* tool, int band, QPointF from, QPointF to) {
    Click(tool);
    Drag(band, from, to);
  }
  // Each press moves or resizes by 1 mm, as the canvas cases show; times repeats the same key and
  // modifiers.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int times = 1) {
    for (int i = 0; i < times; ++i) KeyTo(&f_, key, modifiers);
  }
  // Editors are looked up in the property panel by property name. A missing one fails the
  // expectation and yields null, which Type, Check and Choose test before using it.
  QWidget* Editor(const char* name) const {
    QWidget* editor = f_.Properties().Editor(QString::fromLatin1(name));
    EXPECT_TRUE(editor) << name;
    return editor;
  }
  // Types the text over an edit's value and presses Enter.
  void Type(const char* property, const QString& text) {
    // The click must give the editor the focus, or the keys go elsewhere. Ctrl+A selects the old
    // value so the typed text replaces it, and Enter commits it to the design.
    QWidget* editor = Editor(property);
    if (!editor) return;
    QTest::mouseClick(editor, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), editor) << property;
    Key(Qt::Key_A, Qt::ControlModifier);
    KeysTo(&f_, text);
    Key(Qt::Key_Return);
  }
  void Check(const char* property) {
    if (QWidget* editor = Editor(property)) QTest::mouseClick(editor, Qt::LeftButton);
  }
  // Opens the list with a click, walks to its index'th entry and takes it with Enter.
  void Choose(QComboBox* combo, int index) {
    ASSERT_TRUE(combo);
    QTest::mouseClick(combo, Qt::LeftButton);
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(view->isVisible());
    // Walks from the list's current row toward index one key at a time, up or down. For example,
    // current row 3 and index 1 give two Up presses; an equal row gives none. Enter must then
    // close the popup.
    for (int row = view->currentIndex().row(); row != index; row += row < index ? 1 : -1) {
      QTest::keyClick(view, row < index ? Qt::Key_Down : Qt::Key_Up);
    }
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->isVisible());
  }
  void Choose(const char* property, int index) { Choose(qobject_cast<QComboBox*>(Editor(property)), index); }
  // The zoom list's entry: 50, 75, 100, 150, 200 %.
  void Zoom(int index) { Choose(f_.findChild<QComboBox*>(QStringLiteral("Zoom")), index); }
  void AddBand(TReportBandKind kind) {
    // The kind's enum value is used as the row in the band kind list, so that list has to follow
    // the enum's order.
    Choose(f_.findChild<QComboBox*>(QStringLiteral("TipoDeBanda")), kind);
    Click("Añadir banda");
  }
  // Drags a field from the list and drops it at the point of the band.
  void DropField(const char* field, int band, QPointF mm) {
    // The field must occur exactly once in the tree, searched at every level.
    QTreeWidget& list = f_.FieldList();
    const QList<QTreeWidgetItem*> found =
        list.findItems(QString::fromLatin1(field), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << field;
    QWidget* viewport = list.viewport();
    const QPoint from = list.visualItemRect(found[0]).center();
    // The target is the canvas point mapped through global coordinates into the list's viewport,
    // because every event of this drag goes to the viewport where it started.
    const QPoint to = viewport->mapFromGlobal(f_.Canvas().mapToGlobal(At(band, mm)));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // A short first move of (12, 3) pixels lets the list start its drag, which it only does once
    // the pointer has moved far enough from the press.
    QTest::mouseMove(viewport, from + QPoint(12, 3));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }

 private:
  TReportDesignerForm& f_;
};

// The example design, built from an empty report with the mouse and the keyboard only.
TEST_F(ReportDesigner, BuildsTheExampleWithMouseAndKeys) {
  // Only the designer's widgets are used. The design handed back is compared with the example
  // after the designer closes.
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.Type("title", QStringLiteral("Activos de la compañía"));
    h.Type("copies", QStringLiteral("1"));

    h.AddBand(bkPageFooter);
    h.AddBand(bkPageHeader);
    h.AddBand(bkMasterData);
    h.AddBand(bkGroupHeader);
    h.AddBand(bkGroupFooter);
    // The bands were added out of order. The indices below are the places the designer gives them,
    // which are also the example's order.
    ASSERT_EQ(f.Design().bands.size(), 5u);
    const int pageHeader = 0, groupHeader = 1, masterData = 2, groupFooter = 3, pageFooter = 4;

    // Page header: the title centred in bold, a line under it.
    h.ClickPixel(f.Canvas().CaptionRect(pageHeader).center());
    h.Type("height", QStringLiteral("16"));
    // A drawn object becomes the selection, so the text, size, bold and align that follow apply to
    // it.
    h.Draw("Texto", pageHeader, {0, 0}, {190, 8});
    h.Type("text", QStringLiteral("[TITLE]"));
    h.Type("fontSize", QStringLiteral("12"));
    h.Check("bold");
    h.Choose("align", raCenter);
    h.Draw("Línea", pageHeader, {0, 14}, {190, 14});
    // A decimal comma, as the Spanish settings read numbers: 0,3 becomes 0.3 mm.
    h.Type("width", QStringLiteral("0,3"));

    // Group header: the group expression; the field dropped, widened by its handle, and a
    // literal typed before it.
    h.ClickPixel(f.Canvas().CaptionRect(groupHeader).center());
    h.Type("height", QStringLiteral("8"));
    h.Type("group", QStringLiteral("frDSActivos.COD_CENTRO"));
    h.DropField("COD_CENTRO", groupHeader, {0, 1});
    // Dropped at x 0, the field is 30 mm wide, so its right handle sits at x 30. Dragging it to
    // 190 gives the example's width of 190.
    h.Drag(groupHeader, {30, 4}, {190, 4});  // the right handle
    // Home puts the cursor before the dropped [frDSActivos.COD_CENTRO], so "Centro: " lands in
    // front of it.
    QTest::mouseClick(h.Editor("text"), Qt::LeftButton);
    h.Key(Qt::Key_Home);
    KeysTo(&f, QStringLiteral("Centro: "));
    h.Key(Qt::Key_Return);
    h.Check("bold");

    // Data: three fields dropped, widened with Shift+Right.
    h.DropField("CODIGO", masterData, {0, 0});
    h.DropField("NOMBRE", masterData, {32, 0});
    // A dropped field is 30 mm wide, so 90 presses give NOMBRE the example's 120 mm and the 5
    // presses for VALOR give 35 mm.
    h.Key(Qt::Key_Right, Qt::ShiftModifier, 90);
    h.Check("wrap");
    h.Check("stretch");
    h.DropField("VALOR", masterData, {155, 0});
    h.Key(Qt::Key_Right, Qt::ShiftModifier, 5);
    h.Choose("align", raRight);
    h.Type("format", QStringLiteral("#,##0.00"));

    // Group footer: a box and the total in it.
    h.ClickPixel(f.Canvas().CaptionRect(groupFooter).center());
    h.Type("height", QStringLiteral("8"));
    h.Draw("Recuadro", groupFooter, {120, 0}, {190, 7});
    // Typed, because drawing with the mouse lands on whole millimetres and cannot give 0.5.
    h.Type("y", QStringLiteral("0,5"));
    h.Draw("Texto", groupFooter, {122, 1}, {188, 7});
    h.Type("text", QStringLiteral("Total €: [SUM(frDSActivos.VALOR)]"));
    h.Choose("align", raRight);
    h.Type("format", QStringLiteral("#,##0.00"));

    // Page footer.
    h.ClickPixel(f.Canvas().CaptionRect(pageFooter).center());
    h.Type("height", QStringLiteral("8"));
    // From (140, 2) to (190, 7) gives the example's w 50 and h 5.
    h.Draw("Texto", pageFooter, {140, 2}, {190, 7});
    h.Type("text", QStringLiteral("Página [PAGE] de [PAGES]"));
    h.Choose("align", raRight);
  });
  // Both sides go through WriteReportDesign, so the example is read and written again to match the
  // writer's form, and a failure shows the differing XML.
  EXPECT_EQ(QString::fromLatin1(WriteReportDesign(form_.report->Design())),
            QString::fromLatin1(WriteReportDesign(ReadReportDesign(ExampleDesign()))));
}

// While it is open the designer edits a copy. Only closing hands the copy to the report.
TEST_F(ReportDesigner, ClosingHandsTheEditedCopyBack) {
  const bool changed = Design([&](TReportDesignerForm& f) {
    EXPECT_FALSE(f.Button(QStringLiteral("Deshacer"))->isEnabled());
    EXPECT_EQ(f.Button(QStringLiteral("Deshacer"))->toolTip(), QStringLiteral("Deshacer (Ctrl+Z)"));
    // The kind list's first choice gives a master data band, bound to frDSActivos, as the checks
    // after closing show. The band makes one undo step and nothing to redo.
    QTest::mouseClick(f.Button(QStringLiteral("Añadir banda")), Qt::LeftButton);
    EXPECT_TRUE(f.Button(QStringLiteral("Deshacer"))->isEnabled());
    EXPECT_FALSE(f.Button(QStringLiteral("Rehacer"))->isEnabled());
    // A copy: the report is untouched while the designer is open.
    EXPECT_TRUE(form_.report->Design().bands.empty());
  });
  EXPECT_TRUE(changed);
  ASSERT_EQ(form_.report->Design().bands.size(), 1u);
  EXPECT_EQ(form_.report->Design().bands[0].kind, bkMasterData);
  EXPECT_EQ(form_.report->Design().bands[0].dataset, QStringLiteral("frDSActivos"));
  // A designer closed without any change makes DesignReport answer false.
  EXPECT_FALSE(Design([](TReportDesignerForm&) {}));
}

// A report form's datasets as the report form makes them: its internal parameter dataset first
// (without a source when the report has no parameters), then its data, named by the user's names.
// The lists show those names, each source once; a new data band takes the report's own data.
TEST_F(ReportDesigner, TheFormsDatasetsShowByTheirNamesAndANewDataBandTakesItsData) {
  ReportForm informe;
  // A separate form, not the fixture's. frDBDataSet41 gets a user name but no data source, and the
  // field list must leave it out.
  Make<TReportDataSet>(&informe.owner, QStringLiteral("frDBDataSet41"))->SetUserName(QStringLiteral("Parámetros"));
  informe.AddTable(QStringLiteral("DSOV_RECURSO"), ExampleRows());
  TReportDataSet* datos = informe.report->FindDataSet(QStringLiteral("frDSOV_RECURSO"));
  datos->SetUserName(QStringLiteral("Recursos"));
  // The main dataset is the one a new data band takes.
  informe.report->SetMainDataSet(datos);
  Design(*informe.report, [&](TReportDesignerForm& f) {
    Hands h(f);
    QStringList nodos;
    for (int i = 0; i < f.FieldList().topLevelItemCount(); ++i) nodos << f.FieldList().topLevelItem(i)->text(0);
    EXPECT_EQ(nodos, QStringList({"Recursos"}));
    h.AddBand(bkMasterData);
    ASSERT_EQ(f.Design().bands.size(), 1u);
    EXPECT_EQ(f.Design().bands[0].dataset, QStringLiteral("frDSOV_RECURSO"));
    auto* conjunto = qobject_cast<QComboBox*>(h.Editor("dataset"));
    ASSERT_TRUE(conjunto);
    QStringList elegibles;
    for (int i = 0; i < conjunto->count(); ++i) elegibles << conjunto->itemText(i);
    // The empty first entry lets a band have no dataset. Choosing index 0 in
    // PropertiesReachTheModel relies on it.
    EXPECT_EQ(elegibles, QStringList({"", "Recursos"}));
    EXPECT_EQ(conjunto->currentText(), QStringLiteral("Recursos"));
    // Dropped from the list, the field is named as the design names it.
    h.DropField("CODIGO", 0, {0, 0});
    ASSERT_EQ(f.Design().bands[0].objects.size(), 1u);
    EXPECT_EQ(f.Design().bands[0].objects[0].text, QStringLiteral("[frDSOV_RECURSO.CODIGO]"));
  });
}

// A field dropped low in a band is as high as a line of its font (its text is not clipped in
// print), and the band grows to hold it.
TEST_F(ReportDesigner, ADroppedFieldIsAsHighAsItsFont) {
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.AddBand(bkMasterData);
    ASSERT_EQ(f.Design().bands.size(), 1u);
    // Dropped 1 mm above the band's lower edge, a field as tall as a line of its font would pass
    // that edge unless the band grows.
    h.DropField("CODIGO", 0, {40, f.Design().bands[0].height - 1});
    const TReportBand& despues = f.Design().bands[0];
    ASSERT_FALSE(despues.objects.empty());
    const TReportObject& campo = despues.objects.back();
    EXPECT_EQ(campo.text, QStringLiteral("[frDSActivos.CODIGO]"));
    EXPECT_GE(campo.h * 10, CachedReportFont(campo.font).metrics.lineSpacing()) << campo.h;
    // 1e-9 allows for rounding in the sum y + h.
    EXPECT_GE(despues.height + 1e-9, campo.y + campo.h);
  });
}

// The property panel's heading follows a band's kind when it is changed.
TEST_F(ReportDesigner, TheHeadingFollowsTheBandsKind) {
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.AddBand(bkMasterData);
    // The panel has several labels of that name. The visible one is the heading in use; if none is
    // visible the result is an empty string.
    const auto encabezado = [&f] {
      for (auto* label : f.Properties().findChildren<QLabel*>(QStringLiteral("Encabezado")))
        if (label->isVisible()) return label->text();
      return QString();
    };
    EXPECT_EQ(encabezado(), QStringLiteral("Banda: Datos maestros"));
    h.Choose("kind", bkDetailFooter);
    EXPECT_EQ(f.Design().bands[0].kind, bkDetailFooter);
    EXPECT_EQ(encabezado(), QStringLiteral("Banda: Pie de detalle"));
  });
}

// The example loaded, a text selected: the picture for review.
TEST_F(ReportDesigner, Screenshot) {
  form_.Load(ExampleDesign());
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    // Band 2 of the example is master data. (40, 3) falls inside the NOMBRE text, object 1, which
    // is what the selection check expects.
    h.ClickAt(2, {40, 3});
    ASSERT_EQ(f.Selection(), (TDesignSelection{2, {1}}));
    const QImage shot = SaveScreenshot(&f, QStringLiteral("designer"));
    // The image must have the form's size and more than one colour, so a blank render fails.
    EXPECT_EQ(shot.size(), f.size());
    EXPECT_TRUE(HasSeveralColours(shot));
  });
}

// One band of 20 mm with two texts and a line.
const char* const kSmallDesign =
    "<ovreport version=\"1\" title=\"Prueba\"><page size=\"A4\"/>"
    "<band kind=\"masterData\" height=\"20\" dataset=\"frDSActivos\">"
    "<text x=\"10\" y=\"2\" w=\"30\" h=\"6\">A</text>"
    "<text x=\"50\" y=\"2\" w=\"30\" h=\"6\">B</text>"
    "<line x1=\"0\" y1=\"15\" x2=\"40\" y2=\"15\" width=\"0.2\"/>"
    "</band></ovreport>";

// The bands' heights and their objects' places and sizes: "20: A 10 2 30 6, ...".
std::string Geometry(const TReportDesign& design) {
  // Lines are written by their two end points and other objects by x, y, w, h. Texts are named by
  // their text and lines by L. QString::number drops trailing zeros, so 20.0 shows as "20" and
  // 10.5 as "10.5". A design without bands gives "".
  QStringList bands;
  for (const TReportBand& band : design.bands) {
    QStringList objects;
    for (const TReportObject& o : band.objects) {
      const QString name = o.kind == okLine ? QStringLiteral("L") : o.text;
      const std::array<double, 4> values =
          o.kind == okLine ? std::array<double, 4>{o.x, o.y, o.x2, o.y2} : std::array<double, 4>{o.x, o.y, o.w, o.h};
      QStringList numbers{name};
      for (double v : values) numbers << QString::number(v);
      objects << numbers.join(QLatin1Char(' '));
    }
    bands << QString::number(band.height) + QStringLiteral(": ") + objects.join(QStringLiteral(", "));
  }
  return bands.join(QStringLiteral(" | ")).toStdString();
}

// Arrows, Shift+arrows, Shift+click, drags with snapping, handles and Del on the canvas.
TEST_F(ReportDesigner, KeysAndMouseOnTheCanvas) {
  struct Case {
    const char* name;
    std::function<void(Hands&)> steps;
    const char* geometry;
  };
  const Case cases[] = {
      {"Right moves one",
       [](Hands& h) {
         // A spans x 10 to 40 and y 2 to 8, so (12, 4) hits it. One Right moves it from 10 to 11.
         h.ClickAt(0, {12, 4});
         h.Key(Qt::Key_Right);
       },
       "20: A 11 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Left, Up, Down",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // 1 mm per key: x 10 - 3 = 7 and y 2 - 1 + 4 = 5.
         h.Key(Qt::Key_Left, {}, 3);
         h.Key(Qt::Key_Up);
         h.Key(Qt::Key_Down, {}, 4);
       },
       "20: A 7 5 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"the band's left edge stops a move",
       [](Hands& h) {
         // A and the line are both selected. The line already sits at x 0, so the three Left
         // presses move neither, and the drag moves neither sideways. The drag's upward 5 mm is
         // cut to the 2 mm A has above it, so the line goes from y 15 to 13.
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {20, 15}, Qt::ShiftModifier);
         h.Key(Qt::Key_Left, {}, 3);
         h.Drag(0, {20, 15}, {5, 10});
       },
       "20: A 10 0 30 6, B 50 2 30 6, L 0 13 40 13"},
      {"Shift+arrows resize one",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // Shift changes size, not place: w 30 + 2 = 32 and h 6 - 1 = 5.
         h.Key(Qt::Key_Right, Qt::ShiftModifier, 2);
         h.Key(Qt::Key_Up, Qt::ShiftModifier);
       },
       "20: A 10 2 32 5, B 50 2 30 6, L 0 15 40 15"},
      {"Shift+click adds, arrows move both",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // With A and B selected, Down moves both by 1 and Shift+Right widens both by 1.
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         h.Key(Qt::Key_Down);
         h.Key(Qt::Key_Right, Qt::ShiftModifier);
       },
       "20: A 10 3 31 6, B 50 3 31 6, L 0 15 40 15"},
      {"Shift+click again takes it out",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         // A leaves the selection again, so only B moves, from 50 to 51.
         h.ClickAt(0, {12, 4}, Qt::ShiftModifier);
         h.Key(Qt::Key_Right);
       },
       "20: A 10 2 30 6, B 51 2 30 6, L 0 15 40 15"},
      {"a click elsewhere selects only that one",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // A plain click replaces the selection, so only B moves left, from 50 to 49.
         h.ClickAt(0, {60, 4});
         h.Key(Qt::Key_Left);
       },
       "20: A 10 2 30 6, B 49 2 30 6, L 0 15 40 15"},
      {"drag snaps to the grid",
       [](Hands& h) {
         // Without a prior click the drag starts on A and carries it. The end (17.2, 6.3) lands on
         // whole millimetres, so A goes from (10, 2) to (15, 4).
         h.Drag(0, {12, 4}, {17.2, 6.3});
       },
       "20: A 15 4 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"drag at 200 %",
       [](Hands& h) {
         // Entry 4 is 200 %. Since millimetres are turned into pixels by the canvas, the same drag
         // gives the same result as at 100 %.
         h.Zoom(4);
         h.Drag(0, {12, 4}, {17.2, 6.3});
       },
       "20: A 15 4 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"a click leaves what is off the grid in its place",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // Typing 10,5 puts A between the whole millimetres the mouse produces. The clicks after
         // it select other things and must not move A.
         h.Type("x", QStringLiteral("10,5"));
         h.ClickAt(0, {20, 4});
         h.ClickAt(0, {20, 20});  // the band's lower edge
       },
       "20: A 10.5 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Esc leaves the drawing tool",
       [](Hands& h) {
         h.Click("Texto");
         // Esc drops the Text tool, so the drag over empty space draws nothing and the design
         // stays as loaded.
         h.Key(Qt::Key_Escape);
         h.Drag(0, {100, 5}, {120, 10});
       },
       "20: A 10 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"drag moves the selection",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         // Dragging B, part of the selection, moves A too: both by (5, 4).
         h.Drag(0, {60, 4}, {65, 8});
       },
       "20: A 15 6 30 6, B 55 6 30 6, L 0 15 40 15"},
      {"drag into another band",
       [](Hands& h) {
         h.AddBand(bkPageFooter);
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {20, 15}, Qt::ShiftModifier);
         // The page footer becomes band 1. A and the line leave band 0 with the drag's offset of
         // (2, -1): A (10, 2) becomes (12, 1) and the line (0, 15) becomes (2, 14). B stays in
         // band 0.
         h.DragPixels(h.At(0, {12, 4}), h.At(1, {14, 3}));
       },
       "20: B 50 2 30 6 | 10: A 12 1 30 6, L 2 14 42 14"},
      {"corner handle resizes",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // (40, 8) is A's bottom right corner. The drop at (45.3, 10.2) lands on (45, 10), so w is
         // 35 and h is 8.
         h.Drag(0, {40, 8}, {45.3, 10.2});
       },
       "20: A 10 2 35 8, B 50 2 30 6, L 0 15 40 15"},
      {"left handle moves the left edge",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         // (10, 5) is A's left handle. The left edge goes to 4 while the right edge stays at 40,
         // so w becomes 36.
         h.Drag(0, {10, 5}, {4, 5});
       },
       "20: A 4 2 36 6, B 50 2 30 6, L 0 15 40 15"},
      {"a line's end handle",
       [](Hands& h) {
         h.ClickAt(0, {20, 15});
         // (40, 15) is the line's second end. It moves to (60, 18) and the first end stays.
         h.Drag(0, {40, 15}, {60, 18});
       },
       "20: A 10 2 30 6, B 50 2 30 6, L 0 15 60 18"},
      {"arrows on a line",
       [](Hands& h) {
         h.ClickAt(0, {20, 15});
         // Right moves both ends by 1. Shift+Down moves only the second end, from y 15 to 16.
         h.Key(Qt::Key_Right);
         h.Key(Qt::Key_Down, Qt::ShiftModifier);
       },
       "20: A 10 2 30 6, B 50 2 30 6, L 1 15 41 16"},
      {"Del removes the selection",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {20, 15}, Qt::ShiftModifier);
         h.Key(Qt::Key_Delete);
       },
       "20: B 50 2 30 6"},
      {"the band's lower edge sets its height",
       [](Hands& h) {
         // Dragging the lower edge at y 20 to 25.2 lands on 25. The objects keep their places.
         h.Drag(0, {100, 20}, {100, 25.2});
       },
       "25: A 10 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Del on a band removes it",
       [&](Hands& h) {
         // (100, 10) hits no object, so the band itself is selected, and Del removes the only
         // band, which leaves an empty string.
         h.ClickAt(0, {100, 10});
         h.Key(Qt::Key_Delete);
       },
       ""},
  };
  // Each case starts from the small design loaded into the report again and a new designer.
  for (const Case& c : cases) {
    form_.Load(kSmallDesign);
    Design([&](TReportDesignerForm& f) {
      Hands h(f);
      c.steps(h);
      EXPECT_EQ(Geometry(f.Design()), c.geometry) << c.name;
    });
  }
}

// The designer's file dialogs answer from the test.
class ScriptedFiles {
 public:
  ScriptedFiles() {
    // Each call records caption, filter and suggested name joined by "|" and returns answer. An
    // empty answer stands for a cancelled dialog.
    SaveFileDialog() = [this](const QString& caption, const QString& filter, const QString& name) {
      asked << caption + QLatin1Char('|') + filter + QLatin1Char('|') + name;
      return answer;
    };
    // The open dialog gets a copy of the same callable, which captures this, so both dialogs feed
    // asked and answer from answer.
    OpenFileDialog() = SaveFileDialog();
  }
  ~ScriptedFiles() {
    SaveFileDialog() = savedSave_;
    OpenFileDialog() = savedOpen_;
  }
  // The file goes into the temporary directory, which is removed with the object. A file that
  // cannot be opened fails the expectation.
  QString Write(const QString& name, const QByteArray& bytes) const {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }

  QTemporaryDir dir;
  QString answer;
  QStringList asked;

 private:
  // Member initialisers run before the constructor body, so these hold the dialogs in place before
  // the scripted ones replace them. The destructor puts them back.
  TFileDialog savedSave_ = SaveFileDialog();
  TFileDialog savedOpen_ = OpenFileDialog();
};

// An 8 by 8 red PNG built in memory, a valid picture for the file dialogs.
QByteArray SmallPng() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// After each kind of command, Ctrl+Z gives the design before it and Ctrl+Y the one after it.
TEST_F(ReportDesigner, UndoAndRedoEveryCommand) {
  ScriptedFiles files;
  const QString picture = files.Write(QStringLiteral("logo.png"), SmallPng());
  const QString imported = files.Write(QStringLiteral("otro.xml"), ExampleDesign());
  struct Case {
    const char* name;
    std::function<void(Hands&)> before;  // selection, not a change
    std::function<void(Hands&)> command;
  };
  const Case cases[] = {
      {"add band", {}, [](Hands& h) { h.AddBand(bkPageFooter); }},
      {"draw text",
       {},
       [](Hands& h) {
         h.Draw("Texto", 0, {5, 10}, {25, 16});
       }},
      {"draw line",
       {},
       [](Hands& h) {
         h.Draw("Línea", 0, {5, 18}, {60, 18});
       }},
      {"draw box",
       {},
       [](Hands& h) {
         h.Draw("Recuadro", 0, {90, 1}, {120, 9});
       }},
      {"draw picture",
       {},
       [](Hands& h) {
         h.Draw("Imagen", 0, {130, 1}, {150, 19});
       }},
      {"drop field",
       {},
       [](Hands& h) {
         h.DropField("VALOR", 0, {100, 10});
       }},
      {"drag",
       {},
       [](Hands& h) {
         h.Drag(0, {12, 4}, {20, 9});
       }},
      {"handle",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
       },
       [](Hands& h) {
         h.Drag(0, {40, 8}, {48, 12});
       }},
      {"arrow",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
       },
       [](Hands& h) { h.Key(Qt::Key_Down); }},
      {"Shift+arrow",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
       },
       [](Hands& h) { h.Key(Qt::Key_Left, Qt::ShiftModifier); }},
      {"delete",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
       },
       [](Hands& h) { h.Key(Qt::Key_Delete); }},
      {"property",
       [](Hands& h) {
         h.ClickAt(0, {12, 4});
       },
       [](Hands& h) { h.Type("text", QStringLiteral("[LINE]")); }},
      {"band property",
       [](Hands& h) {
         h.ClickAt(0, {100, 10});
       },
       [](Hands& h) { h.Check("newPageAfter"); }},
      {"report property", {}, [](Hands& h) { h.Type("title", QStringLiteral("Otro")); }},
      {"import", {}, [](Hands& h) { h.Click("Importar diseño"); }},
  };
  for (const Case& c : cases) {
    form_.Load(kSmallDesign);
    Design([&](TReportDesignerForm& f) {
      Hands h(f);
      // Only the import case answers with the design file. Every other case that opens a dialog
      // gets the PNG.
      files.answer = QString::fromUtf8(c.name) == QLatin1String("import") ? imported : picture;
      if (c.before) c.before(h);
      const TReportDesign before = f.Design();
      c.command(h);
      const TReportDesign after = f.Design();
      // A command that changed nothing would let the undo checks pass without testing anything, so
      // each case must change the design.
      EXPECT_NE(after, before) << c.name;
      h.ClickPixel(QPoint(2, f.Canvas().height() - 2));  // the canvas takes the keys
      h.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), before) << c.name;
      h.Key(Qt::Key_Y, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), after) << c.name;
      h.Key(Qt::Key_Z, Qt::ControlModifier);
      // With one change made, a second Ctrl+Z must leave the design as it was before the command.
      h.Key(Qt::Key_Z, Qt::ControlModifier);  // nothing further to undo
      EXPECT_EQ(f.Design(), before) << c.name;
    });
  }
}

// A command while an editor holds a value not yet written: the command runs on the design, and
// the editor's value goes nowhere.
TEST_F(ReportDesigner, CommandWhileEditing) {
  form_.Load(kSmallDesign);
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.ClickAt(0, {12, 4});
    const TReportDesign before = f.Design();
    // 7 is typed into the x editor without Enter, so the value is still pending when Eliminar
    // deletes A.
    QTest::mouseClick(h.Editor("x"), Qt::LeftButton);
    KeysTo(&f, QStringLiteral("7"));
    h.Click("Eliminar");
    EXPECT_EQ(Geometry(f.Design()), "20: B 50 2 30 6, L 0 15 40 15");
    h.Click("Deshacer");
    // The undo brings A back with its old x of 10, not 7.
    EXPECT_EQ(f.Design(), before);
  });
}

// The keys stay with the panel's editors: Del and Ctrl+Z edit the text, not the design.
TEST_F(ReportDesigner, EditorsKeepTheirKeys) {
  form_.Load(kSmallDesign);
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.ClickAt(0, {12, 4});
    const TReportDesign before = f.Design();
    auto* text = static_cast<QLineEdit*>(h.Editor("text"));
    QTest::mouseClick(text, Qt::LeftButton);
    // With the focus in the text editor, Home and Del delete the editor's text "A", and Ctrl+Z is
    // the editor's own undo. Nothing is committed, so the design never changes.
    h.Key(Qt::Key_Home);
    h.Key(Qt::Key_Delete);
    EXPECT_EQ(text->text(), QString());
    h.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->text(), QStringLiteral("A"));
    EXPECT_EQ(f.Design(), before);
  });
}

// A group header and a data band with a text, a line and a box.
const char* const kPanelDesign =
    "<ovreport version=\"1\" title=\"Prueba\"><page size=\"A4\"/>"
    "<band kind=\"groupHeader\" height=\"8\" group=\"frDSActivos.COD_CENTRO\"/>"
    "<band kind=\"masterData\" height=\"20\" dataset=\"frDSActivos\">"
    "<text x=\"10\" y=\"2\" w=\"30\" h=\"6\">A</text>"
    "<line x1=\"0\" y1=\"15\" x2=\"40\" y2=\"15\" width=\"0.2\"/>"
    "<box x=\"60\" y=\"2\" w=\"20\" h=\"10\" frame=\"0.2\"/>"
    "<picture x=\"90\" y=\"2\" w=\"10\" h=\"10\"/>"
    "</band></ovreport>";

// QString::number keeps six significant digits by default, so 12.5 shows as 12.5 and a bool as 1
// or 0.
QString Num(double value) { return QString::number(value); }

enum Target { tText, tLine, tBox, tPicture, tGroupBand, tDataBand, tReport };

// Points inside kPanelDesign's band 1: the text spans (10 to 40, 2 to 8), the line lies at y 15,
// the box spans (60 to 80, 2 to 12) and the picture (90 to 100, 2 to 12). (150, 10) hits nothing
// and so selects the data band. The group band is selected by its caption, the report by the
// canvas's bottom left pixel.
void SelectTarget(Hands& h, TReportDesignerForm& f, Target target) {
  switch (target) {
    case tText: return h.ClickAt(1, {20, 4});
    case tLine: return h.ClickAt(1, {20, 15});
    case tBox: return h.ClickAt(1, {70, 6});
    case tPicture: return h.ClickAt(1, {95, 6});
    case tGroupBand: return h.ClickPixel(f.Canvas().CaptionRect(0).center());
    case tDataBand: return h.ClickAt(1, {150, 10});
    case tReport: return h.ClickPixel(QPoint(2, f.Canvas().height() - 2));
  }
}

// Each property typed, checked or chosen in the panel reaches the model.
TEST_F(ReportDesigner, PropertiesReachTheModel) {
  // Objects are read by their index in band 1 after each change, so the order text, line, box,
  // picture has to stay.
  const auto text = [](const TReportDesign& d) -> const TReportObject& { return d.bands[1].objects[0]; };
  const auto line = [](const TReportDesign& d) -> const TReportObject& { return d.bands[1].objects[1]; };
  const auto box = [](const TReportDesign& d) -> const TReportObject& { return d.bands[1].objects[2]; };
  enum How { Type, Check, Choose, Click };
  struct Case {
    Target target;
    const char* property;
    How how;
    const char* input;  // typed; the index chosen
    std::function<QString(const TReportDesign&)> read;
    const char* expected;
  };
  // The expected values show the stored forms. "3.25" is stored as 3.3. Checking frameBottom gives
  // frameSides 7 and checking frameLeft on the box gives 14. The colour name silver is stored as
  // #c0c0c0 and #FFFF00 as #ffff00. Checking collate gives 0, so it was on. Size entry 4 is Legal.
  const Case cases[] = {
      {tText, "text", Type, "Código: [frDSActivos.CODIGO]", [&](auto& d) { return text(d).text; },
       "Código: [frDSActivos.CODIGO]"},
      {tText, "x", Type, "12,5", [&](auto& d) { return Num(text(d).x); }, "12.5"},
      {tText, "y", Type, "3.25", [&](auto& d) { return Num(text(d).y); }, "3.3"},
      {tText, "w", Type, "44", [&](auto& d) { return Num(text(d).w); }, "44"},
      {tText, "h", Type, "7,1", [&](auto& d) { return Num(text(d).h); }, "7.1"},
      {tText, "font", Type, "DejaVu Serif", [&](auto& d) { return text(d).font.family; }, "DejaVu Serif"},
      {tText, "fontSize", Type, "14", [&](auto& d) { return Num(text(d).font.size); }, "14"},
      {tText, "bold", Check, "", [&](auto& d) { return Num(text(d).font.bold); }, "1"},
      {tText, "italic", Check, "", [&](auto& d) { return Num(text(d).font.italic); }, "1"},
      {tText, "underline", Check, "", [&](auto& d) { return Num(text(d).font.underline); }, "1"},
      {tText, "align", Choose, "2", [&](auto& d) { return Num(text(d).align); }, "2"},
      {tText, "wrap", Check, "", [&](auto& d) { return Num(text(d).wrap); }, "1"},
      {tText, "stretch", Check, "", [&](auto& d) { return Num(text(d).stretch); }, "1"},
      {tText, "format", Type, "0.00", [&](auto& d) { return text(d).format; }, "0.00"},
      {tText, "frameBottom", Check, "", [&](auto& d) { return Num(text(d).frameSides); }, "7"},
      {tText, "fill", Type, "silver", [&](auto& d) { return text(d).fill; }, "#c0c0c0"},
      {tText, "frame", Type, "0,4", [&](auto& d) { return Num(text(d).lineWidth); }, "0.4"},
      {tLine, "x", Type, "2", [&](auto& d) { return Num(line(d).x); }, "2"},
      {tLine, "width", Type, "1", [&](auto& d) { return Num(line(d).lineWidth); }, "1"},
      {tLine, "y2", Type, "17", [&](auto& d) { return Num(line(d).y2); }, "17"},
      {tBox, "h", Type, "12", [&](auto& d) { return Num(box(d).h); }, "12"},
      {tBox, "frame", Type, "0", [&](auto& d) { return Num(box(d).lineWidth); }, "0"},
      {tBox, "frameLeft", Check, "", [&](auto& d) { return Num(box(d).frameSides); }, "14"},
      {tBox, "fill", Type, "#FFFF00", [&](auto& d) { return box(d).fill; }, "#ffff00"},
      {tPicture, "picture", Click, "",
       [](auto& d) { return QString::fromLatin1(d.bands[1].objects[3].picture == SmallPng() ? "logo" : "otra"); },
       "logo"},
      {tGroupBand, "height", Type, "9", [](auto& d) { return Num(d.bands[0].height); }, "9"},
      {tGroupBand, "group", Type, "frDSActivos.CODIGO", [](auto& d) { return d.bands[0].group; }, "frDSActivos.CODIGO"},
      {tGroupBand, "kind", Choose, "0", [](auto& d) { return BandKindName(d.bands[0].kind); }, "reportTitle"},
      {tDataBand, "dataset", Choose, "0", [](auto& d) { return d.bands[1].dataset; }, ""},
      {tDataBand, "newPageAfter", Check, "", [](auto& d) { return Num(d.bands[1].newPageAfter); }, "1"},
      {tReport, "title", Type, "Inventario año 2024", [](auto& d) { return d.title; }, "Inventario año 2024"},
      {tReport, "copies", Type, "3", [](auto& d) { return Num(d.copies); }, "3"},
      {tReport, "collate", Check, "", [](auto& d) { return Num(d.collate); }, "0"},
      {tReport, "size", Choose, "4", [](auto& d) { return d.page.size; }, "Legal"},
      {tReport, "orientation", Choose, "1", [](auto& d) { return Num(d.page.landscape); }, "1"},
      {tReport, "left", Type, "15", [](auto& d) { return Num(d.page.left); }, "15"},
      {tReport, "top", Type, "5", [](auto& d) { return Num(d.page.top); }, "5"},
      {tReport, "right", Type, "12", [](auto& d) { return Num(d.page.right); }, "12"},
      {tReport, "bottom", Type, "0", [](auto& d) { return Num(d.page.bottom); }, "0"},
  };
  ScriptedFiles files;
  files.answer = files.Write(QStringLiteral("uno.png"), QByteArray(1, 'x'));  // not a picture
  form_.Load(kPanelDesign);
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    // The picture comes first. The non-image file is refused with a message, and the design is
    // left as it was.
    SelectTarget(h, f, tPicture);
    const TReportDesign unchanged = f.Design();
    QTest::mouseClick(h.Editor("picture"), Qt::LeftButton);
    // The message is only collected after the posted events have been processed.
    ProcessPosted();
    const std::vector<ExceptionReport> reports = TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, QStringLiteral("El archivo \"%1\" no es una imagen.").arg(files.answer));
    EXPECT_EQ(f.Design(), unchanged);
    // From here on the picture dialog answers with the valid PNG, which the picture case compares
    // with.
    files.answer = files.Write(QStringLiteral("logo.png"), SmallPng());
    // All cases run in turn in one designer, so each starts from what the previous cases left. The
    // undo and redo at the end of each case restore that state for the next.
    for (const Case& c : cases) {
      SelectTarget(h, f, c.target);
      const TReportDesign before = f.Design();
      switch (c.how) {
        case Type: h.Type(c.property, QString::fromUtf8(c.input)); break;
        case Check: h.Check(c.property); break;
        // For choices, the input string holds the index to choose.
        case Choose: h.Choose(c.property, QByteArray(c.input).toInt()); break;
        case Click: QTest::mouseClick(h.Editor(c.property), Qt::LeftButton); break;
      }
      EXPECT_EQ(c.read(f.Design()), QString::fromUtf8(c.expected)) << c.property;
      // Only that property changed.
      TReportDesign restored = f.Design();
      // A click on the canvas's bottom left pixel moves the focus there, so Ctrl+Z and Ctrl+Y
      // reach the designer and not an editor.
      h.ClickPixel(QPoint(2, f.Canvas().height() - 2));
      h.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), before) << c.property;
      h.Key(Qt::Key_Y, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), restored) << c.property;
    }
  });
}

// A value that cannot be valid is refused with its message; the design stays as it was and
// the editor shows its value again.
TEST_F(ReportDesigner, InvalidValuesAreRefused) {
  struct Case {
    Target target;
    const char* property;
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {tText, "w", "-3", "«Ancho (mm)» no puede ser negativo."},
      {tText, "h", "-0,1", "«Alto (mm)» no puede ser negativo."},
      {tText, "x", "doce", "«X (mm)»: \"doce\" no es un número válido."},
      {tText, "fontSize", "0", "«Tamaño de letra» debe ser al menos 1."},
      {tText, "text", "Total: [SUM(frDSActivos.VALOR]",
       "«Texto»: falta \")\" en la expresión \"SUM(frDSActivos.VALOR\"."},
      {tText, "text", "[FOO(1)]", "«Texto»: función desconocida \"FOO\" en la expresión \"FOO(1)\"."},
      {tLine, "width", "-1", "«Grosor (mm)» no puede ser negativo."},
      {tBox, "frame", "x", "«Marco (mm)»: \"x\" no es un número válido."},
      {tBox, "fill", "rojizo", "«Relleno»: \"rojizo\" no es un color válido (#rrggbb)."},
      {tGroupBand, "height", "-8", "«Altura (mm)» no puede ser negativo."},
      {tGroupBand, "group", "frDSActivos.",
       "«Expresión de grupo»: se esperaba un campo de frDSActivos en la expresión \"frDSActivos.\"."},
      {tReport, "copies", "-2", "«Copias»: \"-2\" no es un número entero válido."},
      {tReport, "left", "-5", "«Margen izquierdo (mm)» no puede ser negativo."},
  };
  form_.Load(kPanelDesign);
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    for (const Case& c : cases) {
      SelectTarget(h, f, c.target);
      const TReportDesign before = f.Design();
      // Every property here has a line edit, so the cast holds. Its text is kept to check that the
      // editor shows it again after the refusal.
      auto* edit = static_cast<QLineEdit*>(h.Editor(c.property));
      const QString shown = edit->text();
      h.Type(c.property, QString::fromUtf8(c.input));
      ProcessPosted();
      const std::vector<ExceptionReport> reports = TakeExceptionReports();
      ASSERT_EQ(reports.size(), 1u) << c.property;
      EXPECT_EQ(reports[0].message, QString::fromUtf8(c.message));
      EXPECT_EQ(f.Design(), before) << c.property;
      EXPECT_EQ(edit->text(), shown) << c.property;
      // A refused value leaves no undo step. All cases share one designer, so an accepted value in
      // any earlier case would also fail this check.
      EXPECT_FALSE(f.CanUndo()) << c.property;
    }
  });
}

// The report prepares the design handed back; a preview opened in the designer shows the
// design being edited, and the report keeps its own until the designer closes.
TEST_F(ReportDesigner, PreviewAndPreparedPagesFollowTheDesign) {
  form_.Load(ExampleDesign());
  // Prepared before designing, so the checks inside can show that the report's prepared pages
  // stayed the same while the designer was open.
  ASSERT_TRUE(form_.report->Prepare());
  const TPreparedReport original = form_.report->PreparedReport();
  QString previewed;
  const bool changed = Design([&](TReportDesignerForm& f) {
    Hands h(f);
    // Band 4 of the example is the page footer, whose text spans x 140 to 190.
    h.ClickAt(4, {160, 4});  // the page footer's text
    h.Type("text", QStringLiteral("Hoja [PAGE]"));
    // The preview is modal, so it is queued before its button is pressed and closed with Esc.
    // While it is shown, the report's prepared pages are those of the edited design.
    ModalDriver::Instance().NextForm<TReportPreviewForm>([&](TReportPreviewForm& p) {
      ASSERT_TRUE(ShowAndActivate(&p));
      previewed = PageTexts(form_.report->PreparedReport().pages[0]);
      KeyTo(&p, Qt::Key_Escape);
    });
    h.Click("Vista preliminar");
    // Once the preview closes, the report again holds its own design and its original prepared
    // pages.
    EXPECT_EQ(form_.report->Design(), ReadReportDesign(ExampleDesign()));
    EXPECT_EQ(form_.report->PreparedReport(), original);
  });
  // The page footer's text is the last text object of the page, so it ends the joined texts.
  EXPECT_TRUE(previewed.endsWith(QStringLiteral("/Hoja 1"))) << previewed.toStdString();
  EXPECT_TRUE(changed);
  // Prepared again after the designer closes, the report uses the design handed back.
  ASSERT_TRUE(form_.report->Prepare());
  EXPECT_TRUE(PageTexts(form_.report->PreparedReport().pages[0]).endsWith(QStringLiteral("/Hoja 1")));
}

// Import of a design and export to a file through the file dialogs; a foreign file is refused
// with the engine's message and changes nothing.
TEST_F(ReportDesigner, ImportAndExport) {
  ScriptedFiles files;
  // The example is read and written once, so the file holds exactly what the exporter writes and
  // the exported bytes can be compared with it.
  const QByteArray example = WriteReportDesign(ReadReportDesign(ExampleDesign()));
  const QString source = files.Write(QStringLiteral("activos.xml"), example);
  const QString foreign =
      files.Write(QStringLiteral("ajeno.xml"), "<?xml version=\"1.0\"?><TfrReport><Page Name=\"Page1\"/></TfrReport>");
  const QString exported = files.dir.filePath(QStringLiteral("exportado.xml"));
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    files.answer = source;
    h.Click("Importar diseño");
    EXPECT_EQ(f.Design(), ReadReportDesign(example));
    files.answer = exported;
    h.Click("Exportar diseño");
    // The export dialog suggests the report title plus .xml as the name. The import dialog
    // suggests none.
    EXPECT_EQ(files.asked, (QStringList{QStringLiteral("Importar diseño|Diseño de informe (*.xml)|"),
                                        QStringLiteral("Exportar diseño|Diseño de informe (*.xml)|"
                                                       "Activos de la compañía.xml")}));
    QFile file(exported);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), example);

    const TReportDesign before = f.Design();
    files.answer = foreign;
    h.Click("Importar diseño");
    ProcessPosted();
    const std::vector<ExceptionReport> reports = TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, ForeignDesignMessage());
    EXPECT_EQ(f.Design(), before);
    files.answer.clear();  // cancelled
    h.Click("Importar diseño");
    EXPECT_EQ(f.Design(), before);
    // Neither the refused file nor the cancel left an undo step, so one Ctrl+Z undoes the import
    // and gives back the empty design the fixture started with.
    h.Key(Qt::Key_Z, Qt::ControlModifier);  // the import of the example is the last change
    EXPECT_EQ(f.Design(), TReportDesign());
  });
}

// A command that fails (the preview of a dataset that is closed) is reported once, and the
// designer goes on working.
TEST_F(ReportDesigner, AFailingCommandIsReportedOnce) {
  form_.Load(ExampleDesign());
  // With the table closed, preparing the report fails on the group expression of the group header.
  table_.Close();
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.Click("Vista preliminar");
    ProcessPosted();
    const std::vector<ExceptionReport> reports = TakeExceptionReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, QStringLiteral("Error al preparar el informe: el conjunto de datos \"frDSActivos\" "
                                                 "no está abierto en la expresión \"frDSActivos.COD_CENTRO\" (grupo "
                                                 "de la banda 2 (groupHeader))."));
    // After the failure the designer is still open, and the report's design is unchanged.
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(form_.report->Design(), ReadReportDesign(ExampleDesign()));
    // Band 2 is master data with three texts. (10, 3) selects CODIGO and Del leaves two, showing
    // that the designer still edits.
    h.ClickAt(2, {10, 3});
    h.Key(Qt::Key_Delete);
    EXPECT_EQ(f.Design().bands[2].objects.size(), 2u);
  });
}

}  // namespace
