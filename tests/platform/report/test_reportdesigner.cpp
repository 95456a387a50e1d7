// The report designer shown offscreen and driven by mouse and key events: the canvas, the field
// list, the property panel and the commands; the design it hands back to the report.
#include "testscopes.h"
#include "guitestsupport.h"
#include "platform/apphooks.h"
#include "platform/gui/actions.h"
#include "platform/report/reportdesigner.h"
#include "platform/report/reportpreview.h"
#include "report_support.h"

#include <QCheckBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <array>

using namespace ov;
using namespace ov::testing;
using namespace ov::test;

namespace {

class ReportDesigner : public ::testing::Test {
 protected:
  ReportDesigner() { form_.AddTable(QStringLiteral("DSActivos"), ExampleRows()); }

  // Opens the designer on the report, runs steps in it and closes it; answers DesignReport's.
  bool Design(const std::function<void(TReportDesignerForm&)>& steps) {
    ModalDriver::Instance().NextForm<TReportDesignerForm>([&](TReportDesignerForm& f) {
      EXPECT_TRUE(ShowAndActivate(&f));
      steps(f);
      f.Close();
    });
    return form_.report->DesignReport();
  }

  FormatSettingsScope settings_{SpanishSettings()};
  ReportForm form_;
};

// Mouse and key events on a shown designer.
class Hands {
 public:
  explicit Hands(TReportDesignerForm& f) : f_(f) {}

  void Click(const char* button) {
    QToolButton* b = f_.Button(QString::fromUtf8(button));
    ASSERT_TRUE(b) << button;
    QTest::mouseClick(b, Qt::LeftButton);
  }
  QPoint At(int band, QPointF mm) const { return f_.Canvas().PointAt(band, mm); }
  void ClickAt(int band, QPointF mm, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(&f_.Canvas(), Qt::LeftButton, modifiers, At(band, mm));
  }
  void ClickPixel(QPoint pixel) { QTest::mouseClick(&f_.Canvas(), Qt::LeftButton, {}, pixel); }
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
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, int times = 1) {
    for (int i = 0; i < times; ++i) KeyTo(&f_, key, modifiers);
  }
  QWidget* Editor(const char* name) const {
    QWidget* editor = f_.Properties().Editor(QString::fromLatin1(name));
    EXPECT_TRUE(editor) << name;
    return editor;
  }
  // Types the text over an edit's value and presses Enter.
  void Type(const char* property, const QString& text) {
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
  // Chooses the index'th entry of a list with the keyboard.
  void Choose(QWidget* combo, int index) {
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
  }
  void Choose(const char* property, int index) {
    if (QWidget* editor = Editor(property)) Choose(editor, index);
  }
  void AddBand(TReportBandKind kind) {
    Choose(f_.findChild<QComboBox*>(QStringLiteral("TipoDeBanda")), kind);
    Click("Añadir banda");
  }
  // Drags a field from the list and drops it at the point of the band.
  void DropField(const char* field, int band, QPointF mm) {
    QTreeWidget& list = f_.FieldList();
    const QList<QTreeWidgetItem*> found =
        list.findItems(QString::fromLatin1(field), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << field;
    QWidget* viewport = list.viewport();
    const QPoint from = list.visualItemRect(found[0]).center();
    const QPoint to = viewport->mapFromGlobal(f_.Canvas().mapToGlobal(At(band, mm)));
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from + QPoint(12, 3));
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
  }

 private:
  TReportDesignerForm& f_;
};

// The example design, built from an empty report with the mouse and the keyboard only.
TEST_F(ReportDesigner, BuildsTheExampleWithMouseAndKeys) {
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.Type("title", QStringLiteral("Activos de la compañía"));
    h.Type("copies", QStringLiteral("1"));

    h.AddBand(bkPageFooter);
    h.AddBand(bkPageHeader);
    h.AddBand(bkMasterData);
    h.AddBand(bkGroupHeader);
    h.AddBand(bkGroupFooter);
    ASSERT_EQ(f.Design().bands.size(), 5u);
    const int pageHeader = 0, groupHeader = 1, masterData = 2, groupFooter = 3, pageFooter = 4;

    // Page header: the title centred in bold, a line under it.
    h.ClickPixel(f.Canvas().CaptionRect(pageHeader).center());
    h.Type("height", QStringLiteral("16"));
    h.Draw("Texto", pageHeader, {0, 0}, {190, 8});
    h.Type("text", QStringLiteral("[TITLE]"));
    h.Type("fontSize", QStringLiteral("12"));
    h.Check("bold");
    h.Choose("align", raCenter);
    h.Draw("Línea", pageHeader, {0, 14}, {190, 14});
    h.Type("width", QStringLiteral("0,3"));

    // Group header: the group expression; the field dropped, widened by its handle, and a
    // literal typed before it.
    h.ClickPixel(f.Canvas().CaptionRect(groupHeader).center());
    h.Type("height", QStringLiteral("8"));
    h.Type("group", QStringLiteral("frDSActivos.COD_CENTRO"));
    h.DropField("COD_CENTRO", groupHeader, {0, 1});
    h.Drag(groupHeader, {30, 4}, {190, 4});  // the right handle
    QTest::mouseClick(h.Editor("text"), Qt::LeftButton);
    h.Key(Qt::Key_Home);
    KeysTo(&f, QStringLiteral("Centro: "));
    h.Key(Qt::Key_Return);
    h.Check("bold");

    // Data: three fields dropped, widened with Shift+Right.
    h.DropField("CODIGO", masterData, {0, 0});
    h.DropField("NOMBRE", masterData, {32, 0});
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
    h.Type("y", QStringLiteral("0,5"));
    h.Draw("Texto", groupFooter, {122, 1}, {188, 7});
    h.Type("text", QStringLiteral("Total €: [SUM(frDSActivos.VALOR)]"));
    h.Choose("align", raRight);
    h.Type("format", QStringLiteral("#,##0.00"));

    // Page footer.
    h.ClickPixel(f.Canvas().CaptionRect(pageFooter).center());
    h.Type("height", QStringLiteral("8"));
    h.Draw("Texto", pageFooter, {140, 2}, {190, 7});
    h.Type("text", QStringLiteral("Página [PAGE] de [PAGES]"));
    h.Choose("align", raRight);
  });
  EXPECT_EQ(QString::fromLatin1(WriteReportDesign(form_.report->Design())),
            QString::fromLatin1(WriteReportDesign(ReadReportDesign(ExampleDesign()))));
}

TEST_F(ReportDesigner, ClosingHandsTheEditedCopyBack) {
  const bool changed = Design([&](TReportDesignerForm& f) {
    QTest::mouseClick(f.Button(QStringLiteral("Añadir banda")), Qt::LeftButton);
    // A copy: the report is untouched while the designer is open.
    EXPECT_TRUE(form_.report->Design().bands.empty());
  });
  EXPECT_TRUE(changed);
  ASSERT_EQ(form_.report->Design().bands.size(), 1u);
  EXPECT_EQ(form_.report->Design().bands[0].kind, bkMasterData);
  EXPECT_EQ(form_.report->Design().bands[0].dataset, QStringLiteral("frDSActivos"));
  EXPECT_FALSE(Design([](TReportDesignerForm&) {}));
}

// The example loaded, a text selected: the picture for review.
TEST_F(ReportDesigner, Screenshot) {
  form_.Load(ExampleDesign());
  Design([&](TReportDesignerForm& f) {
    Hands h(f);
    h.ClickAt(2, {40, 3});
    ASSERT_EQ(f.Selection(), (TDesignSelection{2, {1}}));
    const QImage shot = SaveScreenshot(&f, QStringLiteral("designer"));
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
  QStringList bands;
  for (const TReportBand& band : design.bands) {
    QStringList objects;
    for (const TReportObject& o : band.objects) {
      const QString name = o.kind == okLine ? QStringLiteral("L") : o.text;
      const std::array<double, 4> values =
          o.kind == okLine ? std::array<double, 4>{o.x, o.y, o.x2, o.y2}
                           : std::array<double, 4>{o.x, o.y, o.w, o.h};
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
      {"Right moves one", [](Hands& h) { h.ClickAt(0, {12, 4}); h.Key(Qt::Key_Right); },
       "20: A 11 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Left, Up, Down", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.Key(Qt::Key_Left, {}, 3);
         h.Key(Qt::Key_Up);
         h.Key(Qt::Key_Down, {}, 4);
       },
       "20: A 7 5 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Shift+arrows resize one", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.Key(Qt::Key_Right, Qt::ShiftModifier, 2);
         h.Key(Qt::Key_Up, Qt::ShiftModifier);
       },
       "20: A 10 2 32 5, B 50 2 30 6, L 0 15 40 15"},
      {"Shift+click adds, arrows move both", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         h.Key(Qt::Key_Down);
         h.Key(Qt::Key_Right, Qt::ShiftModifier);
       },
       "20: A 10 3 31 6, B 50 3 31 6, L 0 15 40 15"},
      {"Shift+click again takes it out", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         h.ClickAt(0, {12, 4}, Qt::ShiftModifier);
         h.Key(Qt::Key_Right);
       },
       "20: A 10 2 30 6, B 51 2 30 6, L 0 15 40 15"},
      {"a click elsewhere selects only that one", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4});
         h.Key(Qt::Key_Left);
       },
       "20: A 10 2 30 6, B 49 2 30 6, L 0 15 40 15"},
      {"drag snaps to the grid", [](Hands& h) { h.Drag(0, {12, 4}, {17.2, 6.3}); },
       "20: A 15 4 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"drag moves the selection", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {60, 4}, Qt::ShiftModifier);
         h.Drag(0, {60, 4}, {65, 8});
       },
       "20: A 15 6 30 6, B 55 6 30 6, L 0 15 40 15"},
      {"corner handle resizes", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.Drag(0, {40, 8}, {45.3, 10.2});
       },
       "20: A 10 2 35 8, B 50 2 30 6, L 0 15 40 15"},
      {"left handle moves the left edge", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.Drag(0, {10, 5}, {4, 5});
       },
       "20: A 4 2 36 6, B 50 2 30 6, L 0 15 40 15"},
      {"a line's end handle", [](Hands& h) {
         h.ClickAt(0, {20, 15});
         h.Drag(0, {40, 15}, {60, 18});
       },
       "20: A 10 2 30 6, B 50 2 30 6, L 0 15 60 18"},
      {"arrows on a line", [](Hands& h) {
         h.ClickAt(0, {20, 15});
         h.Key(Qt::Key_Right);
         h.Key(Qt::Key_Down, Qt::ShiftModifier);
       },
       "20: A 10 2 30 6, B 50 2 30 6, L 1 15 41 16"},
      {"Del removes the selection", [](Hands& h) {
         h.ClickAt(0, {12, 4});
         h.ClickAt(0, {20, 15}, Qt::ShiftModifier);
         h.Key(Qt::Key_Delete);
       },
       "20: B 50 2 30 6"},
      {"the band's lower edge sets its height", [](Hands& h) { h.Drag(0, {100, 20}, {100, 25.2}); },
       "25: A 10 2 30 6, B 50 2 30 6, L 0 15 40 15"},
      {"Del on a band removes it", [&](Hands& h) {
         h.ClickAt(0, {100, 10});
         h.Key(Qt::Key_Delete);
       },
       ""},
  };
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
    SaveFileDialog() = [this](const QString& caption, const QString& filter, const QString& name) {
      asked << caption + QLatin1Char('|') + filter + QLatin1Char('|') + name;
      return answer;
    };
    OpenFileDialog() = SaveFileDialog();
  }
  ~ScriptedFiles() {
    SaveFileDialog() = savedSave_;
    OpenFileDialog() = savedOpen_;
  }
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
  TFileDialog savedSave_ = SaveFileDialog();
  TFileDialog savedOpen_ = OpenFileDialog();
};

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
      {"draw text", {}, [](Hands& h) { h.Draw("Texto", 0, {5, 10}, {25, 16}); }},
      {"draw line", {}, [](Hands& h) { h.Draw("Línea", 0, {5, 18}, {60, 18}); }},
      {"draw box", {}, [](Hands& h) { h.Draw("Recuadro", 0, {90, 1}, {120, 9}); }},
      {"draw picture", {}, [](Hands& h) { h.Draw("Imagen", 0, {130, 1}, {150, 19}); }},
      {"drop field", {}, [](Hands& h) { h.DropField("VALOR", 0, {100, 10}); }},
      {"drag", {}, [](Hands& h) { h.Drag(0, {12, 4}, {20, 9}); }},
      {"handle", [](Hands& h) { h.ClickAt(0, {12, 4}); },
       [](Hands& h) { h.Drag(0, {40, 8}, {48, 12}); }},
      {"arrow", [](Hands& h) { h.ClickAt(0, {12, 4}); }, [](Hands& h) { h.Key(Qt::Key_Down); }},
      {"Shift+arrow", [](Hands& h) { h.ClickAt(0, {12, 4}); },
       [](Hands& h) { h.Key(Qt::Key_Left, Qt::ShiftModifier); }},
      {"delete", [](Hands& h) { h.ClickAt(0, {12, 4}); }, [](Hands& h) { h.Key(Qt::Key_Delete); }},
      {"property", [](Hands& h) { h.ClickAt(0, {12, 4}); },
       [](Hands& h) { h.Type("text", QStringLiteral("[LINE]")); }},
      {"band property", [](Hands& h) { h.ClickAt(0, {100, 10}); },
       [](Hands& h) { h.Check("newPageAfter"); }},
      {"report property", {}, [](Hands& h) { h.Type("title", QStringLiteral("Otro")); }},
      {"import", {}, [](Hands& h) { h.Click("Importar diseño"); }},
  };
  for (const Case& c : cases) {
    form_.Load(kSmallDesign);
    Design([&](TReportDesignerForm& f) {
      Hands h(f);
      files.answer = QString::fromUtf8(c.name) == QLatin1String("import") ? imported : picture;
      if (c.before) c.before(h);
      const TReportDesign before = f.Design();
      c.command(h);
      const TReportDesign after = f.Design();
      EXPECT_NE(after, before) << c.name;
      h.ClickPixel(QPoint(2, f.Canvas().height() - 2));  // the canvas takes the keys
      h.Key(Qt::Key_Z, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), before) << c.name;
      h.Key(Qt::Key_Y, Qt::ControlModifier);
      EXPECT_EQ(f.Design(), after) << c.name;
      h.Key(Qt::Key_Z, Qt::ControlModifier);
      h.Key(Qt::Key_Z, Qt::ControlModifier);  // nothing further to undo
      EXPECT_EQ(f.Design(), before) << c.name;
    });
  }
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
    h.Key(Qt::Key_Home);
    h.Key(Qt::Key_Delete);
    EXPECT_EQ(text->text(), QString());
    h.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(text->text(), QStringLiteral("A"));
    EXPECT_EQ(f.Design(), before);
  });
}

}  // namespace
