// The design's text form: round trip as ASCII, foreign designs refused, unknown names named.
#include "platform/report/reportmodel.h"
#include "report_support.h"

#include <gtest/gtest.h>

using namespace ov;
using namespace ov::testing;

namespace {

// Any byte above 0x7f makes the text non-ASCII. An empty array counts as ASCII.
bool IsAscii(const QByteArray& bytes) {
  for (char c : bytes) {
    if (static_cast<unsigned char>(c) > 0x7f) return false;
  }
  return true;
}

// The example design has five bands. Band 0 is the header, whose title text is bold 12 and which
// has a 0.3-wide line. Band 1 is the group header on COD_CENTRO. Band 2 is the data band, with a
// wrapping, stretching name and a right-aligned formatted value. Band 3 holds a frame of 0.2. The
// page is A4.
TEST(ReportModel, ExampleReadsAsDesigned) {
  const TReportDesign d = ReadReportDesign(ExampleDesign());
  EXPECT_EQ(d.title, QStringLiteral("Activos de la compañía"));
  EXPECT_EQ(d.copies, 1);
  ASSERT_EQ(d.bands.size(), 5u);
  EXPECT_EQ(d.bands[1].kind, bkGroupHeader);
  EXPECT_EQ(d.bands[1].group, QStringLiteral("frDSActivos.COD_CENTRO"));
  const TReportObject& name = d.bands[2].objects[1];
  EXPECT_TRUE(name.wrap && name.stretch);
  EXPECT_EQ(name.w, 120);
  const TReportObject& value = d.bands[2].objects[2];
  EXPECT_EQ(value.align, raRight);
  EXPECT_EQ(value.format, QStringLiteral("#,##0.00"));
  const TReportObject& line = d.bands[0].objects[1];
  EXPECT_EQ(line.kind, okLine);
  EXPECT_EQ(line.x2, 190);
  EXPECT_EQ(line.lineWidth, 0.3);
  EXPECT_EQ(d.bands[3].objects[0].lineWidth, 0.2);
  EXPECT_TRUE(d.bands[0].objects[0].font.bold);
  EXPECT_EQ(d.bands[0].objects[0].font.size, 12);
  EXPECT_EQ(d.page.SizeMM(), QSizeF(210, 297));
}

// Saved into a memo of a memory table and read back: the same bytes, ASCII, the same design.
TEST(ReportModel, SavedDesignSurvivesAMemoFieldByteForByte) {
  ReportForm form;
  form.Load(ExampleDesign());
  TMemoryStream saved;
  form.report->SaveToStream(saved);
  // Characters outside ASCII are written as numeric character references: ñ is 241, í is 237 and €
  // is 8364.
  EXPECT_TRUE(IsAscii(saved.Bytes()));
  EXPECT_TRUE(saved.Bytes().contains("compa&#241;&#237;a"));
  EXPECT_TRUE(saved.Bytes().contains("Total &#8364;:"));

  const QByteArray stored = ThroughMemo(saved.Bytes());
  // The memo field has to give back exactly the bytes that were saved.
  EXPECT_EQ(stored, saved.Bytes());

  // A fresh report loaded from the stored bytes has to equal the original design. Saving it again
  // has to give the same bytes, so writing depends only on the design.
  TReport again;
  TMemoryStream in(stored);
  again.LoadFromStream(in);
  EXPECT_EQ(again.Design(), form.report->Design());
  TMemoryStream resaved;
  again.SaveToStream(resaved);
  EXPECT_EQ(resaved.Bytes(), saved.Bytes());
}

TEST(ReportModel, TextsKeepMarkupLineBreaksAndOtherScripts) {
  TReportDesign d;
  TReportBand band;
  band.height = 5;
  TReportObject o;
  // The text holds markup characters, a CR LF pair, Greek, an emoji outside the 16-bit range and
  // the control character 0x01.
  o.text = QStringLiteral("<b>\"a\" & 'b'\r\nΩ 😀 \x01");
  o.format = QStringLiteral("#,##0.00 €");
  band.objects.push_back(o);
  d.bands.push_back(band);
  const QByteArray text = WriteReportDesign(d);
  // Even the emoji has to be written as ASCII.
  EXPECT_TRUE(IsAscii(text));
  const TReportDesign back = ReadReportDesign(text);
  EXPECT_EQ(back.bands[0].objects[0].format, o.format);
  // The control character XML cannot carry comes back as U+FFFD; the rest is unchanged.
  EXPECT_EQ(back.bands[0].objects[0].text, QStringLiteral("<b>\"a\" & 'b'\r\nΩ 😀 \uFFFD"));
}

// Texts that are not our design are refused with the message and the report keeps its design.
TEST(ReportModel, ForeignDesignsAreRefusedAndNothingChanges) {
  // Four texts are refused: XML with another root, a text that is not XML, an empty text, and the
  // right root with an unknown version.
  const char* foreign[] = {
      "<?xml version=\"1.0\"?>\n<CONFIG><Version Value=\"2\"/><Pages/></CONFIG>",
      "object frReport1: TfrReport\n  Pages = <>\nend",
      "",
      "<ovreport version=\"7\"/>",
  };
  for (const char* text : foreign) {
    ReportForm form;
    form.Load(ExampleDesign());
    const TReportDesign before = form.report->Design();
    TMemoryStream stream{QByteArray(text)};
    try {
      form.report->LoadFromStream(stream);
      ADD_FAILURE() << text;
    } catch (const EReportError& e) {
      EXPECT_EQ(e.Message(), ForeignDesignMessage()) << text;
    }
    // A refused load leaves both the stream's bytes and the report's previous design unchanged.
    EXPECT_EQ(stream.Bytes(), QByteArray(text));
    EXPECT_EQ(form.report->Design(), before);
  }
}

TEST(ReportModel, UnknownNamesAndBadValuesAreErrorsNamingThem) {
  struct Case {
    const char* body;
    // The cases cover unknown attributes and elements, values that are not allowed for kind,
    // height, sides and fill, stray text inside a band or a line, and markup inside a text.
    const char* named;
  } cases[] = {
      {"<band kind=\"masterData\" height=\"5\"><text x=\"0\" colour=\"red\">a</text></band>",
       "atributo desconocido \"colour\" del elemento <text>"},
      {"<band kind=\"masterData\" height=\"5\" columns=\"2\"/>",
       "atributo desconocido \"columns\" del elemento <band>"},
      {"<band kind=\"masterData\" height=\"5\"><barcode x=\"0\"/></band>", "elemento desconocido <barcode>"},
      {"<script/>", "elemento desconocido <script>"},
      {"<band kind=\"crossTab\" height=\"5\"/>",
       "valor no válido \"crossTab\" del atributo \"kind\" del elemento <band>"},
      {"<band kind=\"masterData\" height=\"alto\"/>",
       "valor no válido \"alto\" del atributo \"height\" del elemento <band>"},
      {"<band kind=\"masterData\" height=\"5\">suelto</band>", "texto inesperado \"suelto\""},
      {"<band kind=\"masterData\" height=\"5\"><line x1=\"0\">x</line></band>", "texto inesperado \"x\""},
      {"<band kind=\"masterData\" height=\"5\"><text><b>a</b></text></band>", "elemento desconocido <b>"},
      {"<band kind=\"masterData\" height=\"5\"><box sides=\"left middle\"/></band>",
       "valor no válido \"left middle\" del atributo \"sides\" del elemento <box>"},
      {"<band kind=\"masterData\" height=\"5\"><text fill=\"rojizo\">a</text></band>",
       "valor no válido \"rojizo\" del atributo \"fill\" del elemento <text>"},
  };
  for (const Case& c : cases) {
    // The body starts on the second line of the text, which is why every message has to end with
    // "(línea 2)."
    const QByteArray text = QByteArray("<ovreport version=\"1\">\n") + c.body + "\n</ovreport>";
    try {
      ReadReportDesign(text);
      ADD_FAILURE() << c.body;
    } catch (const EReportError& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error en el diseño del informe: "))) << e.what();
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.named))) << e.what();
      EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(línea 2)."))) << e.what();
    }
  }
}

// Frames on some sides only, and fills: written when not the default, read back the same.
TEST(ReportModel, FrameSidesAndFillRoundTrip) {
  // There are three objects. The text is framed on top and bottom with a yellow fill. One box has
  // an empty sides attribute and the other has none.
  const QByteArray text =
      "<ovreport version=\"1\"><band kind=\"masterData\" height=\"9\">"
      "<text w=\"20\" h=\"5\" frame=\"0.2\" sides=\"top bottom\" fill=\"#ffff00\">a</text>"
      "<box w=\"20\" h=\"5\" frame=\"0.3\" sides=\"\"/>"
      "<box w=\"20\" h=\"5\" frame=\"0.3\"/>"
      "</band></ovreport>";
  const TReportDesign design = ReadReportDesign(text);
  const std::vector<TReportObject>& objects = design.bands[0].objects;
  EXPECT_EQ(objects[0].frameSides, unsigned(fsTop | fsBottom));
  EXPECT_EQ(objects[0].fill, QStringLiteral("#ffff00"));
  // An empty sides attribute means no side is framed. A missing one means every side is.
  EXPECT_EQ(objects[1].frameSides, 0u);
  EXPECT_EQ(objects[2].frameSides, unsigned(fsAll));
  const QByteArray written = WriteReportDesign(design);
  // Sides and fill are written only when they differ from the default. The fully framed box comes
  // out without a sides attribute, while x and y are written even though the input left them out.
  EXPECT_TRUE(written.contains("frame=\"0.2\" sides=\"top bottom\" fill=\"#ffff00\">a</text>")) << written.data();
  EXPECT_TRUE(written.contains("<box x=\"0\" y=\"0\" w=\"20\" h=\"5\" frame=\"0.3\"/>")) << written.data();
  EXPECT_EQ(ReadReportDesign(written), design);
}

// The values have fractional parts such as 8.466666666666667. The whole report is compared with
// EXPECT_EQ, so they must come back exactly. A default-built object is included as well.
TEST(ReportModel, PreparedReportRoundTrips) {
  TPreparedReport report;
  report.title = QStringLiteral("Título ñ");
  TPreparedPage page{QSizeF(210, 297), {}};
  TPreparedBand band{bkMasterData, 26.4, 6, {}};
  TReportObject text;
  text.x = 42.1;
  text.y = 26.4;
  text.w = 120;
  text.h = 8.466666666666667;
  text.text = QStringLiteral("uno dos\ntres");
  text.lines = QStringList{QStringLiteral("uno"), QStringLiteral("dos"), QStringLiteral("tres")};
  text.lineHeight = 4.233333333333333;
  band.objects.push_back(text);
  TReportObject empty;
  band.objects.push_back(empty);
  page.bands.push_back(band);
  report.pages = {page, page};
  EXPECT_EQ(ReadPreparedReport(WritePreparedReport(report)), report);
  // A design is not a prepared report, so reading one as a prepared report has to be refused with
  // its own message.
  try {
    ReadPreparedReport(ExampleDesign());
    ADD_FAILURE();
  } catch (const EReportError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("El archivo no contiene un informe preparado por este programa."));
  }
}

}  // namespace
