// Colours, picture kinds, the canvas's text measures and the clipboard.
#include "platform/exceptions.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/graphics.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {

namespace {

// Red sits in the lowest byte, green in the next and blue above it, so 0xCCCCFF reads as red 0xFF,
// green 0xCC and blue 0xCC. Each case is checked in three ways: to QColor, back from QColor, and
// through RGBToColor.
TEST(GraphicsTest, ColoursKeepRedInTheLowestByte) {
  struct Case {
    TColor color;
    int r, g, b;
  } cases[] = {
      {0xCCCCFF, 0xFF, 0xCC, 0xCC}, {0xFFCCCC, 0xCC, 0xCC, 0xFF}, {0x0000FF, 0xFF, 0, 0},
      {0xFF0000, 0, 0, 0xFF},       {clRed, 0xFF, 0, 0},          {clSilver, 0xC0, 0xC0, 0xC0},
  };
  for (const Case& c : cases) {
    // The packed value is printed in hex so that a failure shows the byte order at a glance.
    EXPECT_EQ(ToQColor(c.color), QColor(c.r, c.g, c.b)) << std::hex << c.color;
    EXPECT_EQ(FromQColor(QColor(c.r, c.g, c.b)), c.color) << std::hex << c.color;
    EXPECT_EQ(RGBToColor(c.r, c.g, c.b), c.color);
  }
  // clNone has no colour of its own and converts to an invalid QColor rather than to black.
  EXPECT_FALSE(ToQColor(clNone).isValid());
}

// System colours are resolved against the live application palette each time they are converted.
// The test therefore gives each role a distinct colour, and it restores the palette at the end.
TEST(GraphicsTest, SystemColoursFollowThePalette) {
  // The application palette is shared by the whole process, so it is saved here; otherwise later
  // tests in the same run would see the altered colours.
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  palette.setColor(QPalette::Base, QColor(1, 2, 3));
  palette.setColor(QPalette::Text, QColor(4, 5, 6));
  palette.setColor(QPalette::Button, QColor(7, 8, 9));
  palette.setColor(QPalette::Highlight, QColor(10, 11, 12));
  palette.setColor(QPalette::HighlightedText, QColor(13, 14, 15));
  palette.setColor(QPalette::ToolTipBase, QColor(16, 17, 18));
  // clGrayText is read from the Disabled group's Text role, so it is set only in that group and
  // stays distinct from clWindowText.
  palette.setColor(QPalette::Disabled, QPalette::Text, QColor(19, 20, 21));
  QApplication::setPalette(palette);
  struct Case {
    TColor color;
    QColor expected;
  } cases[] = {
      {clWindow, QColor(1, 2, 3)},       {clWindowText, QColor(4, 5, 6)},       {clBtnFace, QColor(7, 8, 9)},
      {clHighlight, QColor(10, 11, 12)}, {clHighlightText, QColor(13, 14, 15)}, {clInfoBk, QColor(16, 17, 18)},
      {clGrayText, QColor(19, 20, 21)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToQColor(c.color), c.expected) << std::hex << c.color;
    // ColorToRGB turns a system colour into the plain packed value of its current palette colour,
    // which matches FromQColor of the expected colour.
    EXPECT_EQ(ColorToRGB(c.color), FromQColor(c.expected));
  }
  QApplication::setPalette(saved);
  // A plain colour passes through ColorToRGB unchanged.
  EXPECT_EQ(ColorToRGB(clRed), clRed);
}

// Encodes the image in memory with Qt's writer for the named format, so the tests get real file
// bytes without touching the disk.
QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// A 4x3 image filled with a single colour, so that its size and any pixel can be checked after a
// round trip.
QImage SmallImage() {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(QColor(200, 10, 10));
  return image;
}

class PictureKindTest : public ::testing::Test {
 protected:
  // Writes the bytes to a file in the fixture's temporary directory and returns the full path; the
  // directory and its files are removed with the fixture.
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
  }
  QTemporaryDir dir_;
};

// A known extension decides on its own, in any letter case. Any other extension, or none, falls
// back to the first bytes, and unrecognised or empty content gives gkNone.
TEST_F(PictureKindTest, ByExtensionElseByFirstBytes) {
  const QByteArray png = Encoded(SmallImage(), "PNG");
  const QByteArray bmp = Encoded(SmallImage(), "BMP");
  const QByteArray jpg = Encoded(SmallImage(), "JPG");
  struct Case {
    const char* name;
    QByteArray bytes;
    TGraphicKind kind;
  } cases[] = {
      {"a.bmp", png, gkBitmap},  // the extension decides, not the content
      {"a.PNG", bmp, gkPNG},     {"a.ico", png, gkIcon},
      {"a.jpg", png, gkJPEG},    {"a.Jpeg", png, gkJPEG},
      {"a.gif", png, gkPNG},  // other extensions: the first bytes
      {"a.img", bmp, gkBitmap},  {"a.dat", jpg, gkJPEG},
      {"noext", png, gkPNG},     {"a.gif", "GIF89a\x01\x00\x01\x00", gkNone},
      {"a.txt", "hola", gkNone}, {"empty", "", gkNone},
  };
  for (const Case& c : cases) {
    // Each case writes its own file; the second "a.gif" simply overwrites the first before it is
    // read.
    EXPECT_EQ(GraphicKindOfFile(Write(QString::fromLatin1(c.name), c.bytes)), c.kind) << c.name;
  }
  // A file that does not exist throws EFOpenError instead of reporting gkNone.
  EXPECT_THROW(GraphicKindOfFile(dir_.filePath(QStringLiteral("missing.dat"))), EFOpenError);
}

// The kind comes from the content, since ".dat" is not a known extension. The decoded image must
// keep the size and colour of SmallImage.
TEST_F(PictureKindTest, LoadingDecodesTheKindsAndRefusesOthers) {
  TPicture picture;
  picture.LoadFromFile(Write(QStringLiteral("foto.dat"), Encoded(SmallImage(), "PNG")));
  EXPECT_EQ(picture.Kind(), gkPNG);
  EXPECT_EQ(picture.Image().size(), QSize(4, 3));
  EXPECT_EQ(picture.Image().pixelColor(1, 1), QColor(200, 10, 10));

  // The length is passed explicitly because the literal contains zero bytes, and a plain C-string
  // constructor would stop at the first one.
  const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);  // a GIF header: no picture class
  // The three inputs are a GIF, a "BM" start that does not decode, and no bytes at all. Each
  // refused load must throw and keep the image that was set before it.
  for (const QByteArray& bytes : {gif, QByteArray("BM-not-a-bitmap"), QByteArray()}) {
    TPicture refused;
    refused.SetImage(SmallImage());
    EXPECT_THROW(refused.LoadFromBytes(bytes), EInvalidGraphic);
    EXPECT_EQ(refused.Image().size(), QSize(4, 3));  // the old picture stays
  }
  // Bytes from SaveToBytes load back as PNG, so a save-and-load round trip keeps the kind.
  picture.LoadFromBytes(picture.SaveToBytes());
  EXPECT_EQ(picture.Kind(), gkPNG);
}

TEST(CanvasTest, WrappedTextHeightGrowsAsTheWidthShrinks) {
  TFont font;
  font.SetName(QStringLiteral("DejaVu Sans"));
  font.SetSize(9);
  EXPECT_EQ(font.Height(), -12);
  TCanvas canvas(font);
  const QString text = QStringLiteral("Código de la cuenta contable de ventas");
  const int line = canvas.TextHeight(text);
  EXPECT_EQ(canvas.TextHeight(text, 1000, tfWordBreak), line);
  const int narrow = canvas.TextHeight(text, canvas.TextWidth(text) / 2, tfWordBreak);
  EXPECT_GE(narrow, 2 * line);
  EXPECT_LT(narrow, 4 * line);
  EXPECT_EQ(canvas.TextHeight(QStringLiteral("a\nb")), 2 * line);
}

TEST(ClipboardTest, TextAndPictureRoundTrips) {
  Clipboard().SetAsText(QStringLiteral("Añadir línea\tcon tabulador"));
  EXPECT_TRUE(Clipboard().HasText());
  EXPECT_EQ(Clipboard().AsText(), QStringLiteral("Añadir línea\tcon tabulador"));
  Clipboard().Clear();
  EXPECT_EQ(Clipboard().AsText(), QString());

  TPicture picture;
  picture.SetImage(SmallImage(), gkPNG);
  Clipboard().SetPicture(picture);
  EXPECT_TRUE(Clipboard().HasPicture());
  TPicture pasted;
  ASSERT_TRUE(Clipboard().GetPicture(pasted));
  EXPECT_EQ(pasted.Image().size(), QSize(4, 3));
  EXPECT_EQ(pasted.Image().pixelColor(2, 2), QColor(200, 10, 10));
  Clipboard().Clear();
  EXPECT_FALSE(Clipboard().GetPicture(pasted));
}

}  // namespace

}  // namespace ov
