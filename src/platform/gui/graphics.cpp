/*
 * Converts this toolkit's colours, fonts and pictures to and from their Qt counterparts, and draws
 * or measures text through a canvas. TColor values go through ColorToRGB, which resolves system
 * colours against the application palette at call time, before ToQColor splits them into red,
 * green and blue; FromQColor packs them back. TFont keeps its size in points and converts to
 * pixels at 96 dpi only when it builds a QFont, so TCanvas rebuilds the QFont on every draw or
 * measure. TPicture picks a kind from the file extension or the first bytes, decodes through
 * QImage, and keeps that kind so that a save writes the same format.
 */
#include "platform/gui/graphics.h"

#include "platform/fileutils.h"
#include "platform/streams.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QWidget>

#include <cmath>

namespace ov {

// ---- colours ----------------------------------------------------------------------------------

namespace {

// Maps a system colour index, the low byte of clScrollBar through clInfoBk, to a palette role read
// at call time, so the result follows palette changes. Indices outside 0 to 24 fall back to the
// window colour.
QColor SystemColor(int index) {
  const QPalette palette = QGuiApplication::palette();
  switch (index) {
    case 5: return palette.color(QPalette::Base);  // clWindow
    case 8: return palette.color(QPalette::Text);  // clWindowText
    case 4:
    case 1:
    case 10:
    case 11: return palette.color(QPalette::Window);     // menu, desktop, borders
    case 7: return palette.color(QPalette::WindowText);  // clMenuText
    case 2:
    case 13: return palette.color(QPalette::Highlight);  // caption, selection
    case 9:
    case 14: return palette.color(QPalette::HighlightedText);
    case 3: return palette.color(QPalette::Inactive, QPalette::Highlight);  // clInactiveCaption
    case 19: return palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 15:
    case 0: return palette.color(QPalette::Button);  // clBtnFace, scroll bar
    case 18: return palette.color(QPalette::ButtonText);
    case 16:
    case 12: return palette.color(QPalette::Dark);  // shadow, workspace
    case 20: return palette.color(QPalette::Light);
    case 21:
    case 6: return palette.color(QPalette::Shadow);
    case 22: return palette.color(QPalette::Midlight);
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // clGrayText
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    default: return palette.color(QPalette::Window);
  }
}

}  // namespace

TColor ColorToRGB(TColor color) {
  // The top bit marks a system colour: for clWindow (clSystemColor | 5) the low byte 5 selects the
  // palette's Base colour. Any other value keeps only its low three bytes, so clNone (0x1FFFFFFF)
  // would come out as white; ToQColor screens it out first.
  if (color & clSystemColor) return FromQColor(SystemColor(color & 0xFF));
  return color & 0xFFFFFF;
}

QColor ToQColor(TColor color) {
  // clNone and clDefault both give an invalid QColor, which FromQColor turns back into clNone, so
  // clDefault does not survive a round trip.
  if (color == clNone || color == clDefault) return QColor();
  const TColor rgb = ColorToRGB(color);
  // Red sits in the lowest byte: clRed 0x0000FF gives QColor(255, 0, 0) and clBlue 0xFF0000 gives
  // (0, 0, 255).
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) {
  if (!color.isValid()) return clNone;
  return RGBToColor(color.red(), color.green(), color.blue());
}

// ---- fonts ------------------------------------------------------------------------------------

namespace {
// At 96 dpi, 8 points give lround(10.67) = 11 pixels. A pixel height can change on a round trip:
// 10 pixels give 8 points, which give 11 pixels.
int PointsToPixels(int points) { return int(std::lround(points * 96.0 / 72.0)); }
int PixelsToPoints(int pixels) { return int(std::lround(pixels * 72.0 / 96.0)); }
}  // namespace

TFont::TFont() : TFont(QGuiApplication::font()) {}

TFont::TFont(const QFont& font) : name_(font.family()) {
  // A QFont sized in pixels reports a point size of -1, so its pixel size is converted to points
  // instead.
  size_ = font.pointSize() > 0 ? font.pointSize() : PixelsToPoints(font.pixelSize());
  if (font.bold()) style_ |= fsBold;
  if (font.italic()) style_ |= fsItalic;
  if (font.underline()) style_ |= fsUnderline;
  if (font.strikeOut()) style_ |= fsStrikeOut;
}

// Negative, following the header's formula: a size of 8 points gives -11.
int TFont::Height() const { return -PointsToPixels(size_); }

// Either sign is accepted: -11 and 11 both give 8 points.
void TFont::SetHeight(int pixels) { size_ = PixelsToPoints(std::abs(pixels)); }

QFont TFont::ToQFont() const {
  QFont font(name_);
  // Always set in pixels, so the QFont does not depend on the screen's dpi. A size of 0 or below
  // still gives a 1-pixel font.
  font.setPixelSize(std::max(1, PointsToPixels(size_)));
  font.setBold(style_ & fsBold);
  font.setItalic(style_ & fsItalic);
  font.setUnderline(style_ & fsUnderline);
  font.setStrikeOut(style_ & fsStrikeOut);
  return font;
}

void TFont::ApplyTo(QWidget* widget) const {
  widget->setFont(ToQFont());
  QPalette palette = widget->palette();
  const QColor color = ToQColor(color_);
  // A palette of its own makes the style paint and cache the widget apart from every other one
  // (a cached picture per widget made): only a colour that differs is set.
  const auto igual = [&](QPalette::ColorRole role) { return palette.color(role) == color; };
  // Returns early only when all three roles already match. If any one of them differs, all three
  // are set.
  if (igual(QPalette::WindowText) && igual(QPalette::Text) && igual(QPalette::ButtonText)) return;
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

// ---- pictures ---------------------------------------------------------------------------------

TGraphicKind GraphicKindBySignature(const QByteArray& bytes) {
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  // Only a prefix is compared, so callers can pass just the head of the data. Data shorter than a
  // signature gives gkNone.
  if (bytes.startsWith("BM")) return gkBitmap;
  if (bytes.startsWith(png)) return gkPNG;
  if (bytes.startsWith("\xFF\xD8")) return gkJPEG;
  return gkNone;
}

TGraphicKind GraphicKindOfFile(const QString& fileName) {
  const QString ext = ExtractFileExt(fileName).toUpper();
  if (ext == QLatin1String(".BMP")) return gkBitmap;
  if (ext == QLatin1String(".PNG")) return gkPNG;
  if (ext == QLatin1String(".ICO")) return gkIcon;
  if (ext == QLatin1String(".JPG") || ext == QLatin1String(".JPEG")) return gkJPEG;
  // The file is opened only when the extension is not recognised.
  TFileStream file(fileName, fmOpenRead);
  QByteArray head(8, '\0');
  // A short or empty file shrinks the head to the bytes actually read, so the zero padding can
  // never match a signature.
  head.truncate(int(file.Read(head.data(), head.size())));
  return GraphicKindBySignature(head);
}

namespace {

// Gives the format name passed to QImage. gkNone and gkBitmap both give BMP, so saving an empty
// picture or one of unknown kind uses the bitmap format.
const char* FormatOf(TGraphicKind kind) {
  switch (kind) {
    case gkPNG: return "PNG";
    case gkIcon: return "ICO";
    case gkJPEG: return "JPG";
    default: return "BMP";
  }
}

}  // namespace

void TPicture::SetImage(const QImage& image, TGraphicKind kind) {
  image_ = image;
  // A null image forces gkNone whatever kind is passed, which keeps Empty() and Kind() in step;
  // Clear relies on this.
  kind_ = image.isNull() ? gkNone : kind;
}

void TPicture::Clear() { SetImage(QImage()); }

void TPicture::Decode(const QByteArray& bytes, TGraphicKind kind) {
  QImage image;
  // gkNone is refused before any decoding is attempted. Otherwise decoding is tried in the
  // detected format only.
  if (kind == gkNone || !image.loadFromData(bytes, FormatOf(kind)))
    throw EInvalidGraphic(QStringLiteral("Formato de imagen no admitido"));
  SetImage(image, kind);
}

void TPicture::LoadFromFile(const QString& fileName) {
  // When the extension is unknown the file is opened twice: once to read its head, then again to
  // read it all.
  const TGraphicKind kind = GraphicKindOfFile(fileName);
  TFileStream file(fileName, fmOpenRead);
  Decode(file.ReadAll(), kind);
}

// Only the first 8 bytes are used to detect the kind.
void TPicture::LoadFromBytes(const QByteArray& bytes) { Decode(bytes, GraphicKindBySignature(bytes.left(8))); }

void TPicture::LoadFromStream(TStream& stream) { LoadFromBytes(stream.ReadAll()); }

QByteArray TPicture::SaveToBytes() const {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A null image writes nothing, so the returned array is empty.
  image_.save(&buffer, FormatOf(kind_));
  return bytes;
}

void TPicture::SaveToFile(const QString& fileName) const {
  // The file is created before the picture is encoded, so an empty picture leaves an empty file.
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(SaveToBytes());
}

// ---- canvas -----------------------------------------------------------------------------------

TCanvas::TCanvas(QPainter* painter) : painter_(painter) {}

// With no painter the canvas only measures text; FillRect and TextRect return at once.
TCanvas::TCanvas(const TFont& font) : painter_(nullptr), font_(font) {}

namespace {

int AlignmentOf(TTextFlags flags) {
  // Centre wins over right when both flags are set. Vertically the text is either centred or at
  // the top, never at the bottom.
  int align = (flags & tfCenter) ? Qt::AlignHCenter : (flags & tfRight) ? Qt::AlignRight : Qt::AlignLeft;
  align |= (flags & tfVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
  if (flags & tfWordBreak) align |= Qt::TextWordWrap;
  return align;
}

}  // namespace

void TCanvas::FillRect(const QRect& rect) {
  // Does nothing without a painter or when the brush colour is clNone. The pen colour plays no
  // part here.
  if (painter_ && brushColor_ != clNone) painter_->fillRect(rect, ToQColor(brushColor_));
}

void TCanvas::TextOut(int x, int y, const QString& text) {
  // The rectangle is the measured text width plus one pixel wide, and TextRect clips the drawing
  // to it.
  TextRect(QRect(x, y, TextWidth(text) + 1, TextHeight(text)), text);
}

void TCanvas::TextRect(const QRect& rect, const QString& text, TTextFlags flags) {
  if (!painter_) return;
  // save and restore keep the font, pen and clip from carrying over to later painting on the same
  // painter. The new clip intersects any clip already set.
  painter_->save();
  painter_->setFont(font_.ToQFont());
  painter_->setPen(ToQColor(font_.Color()));
  painter_->setClipRect(rect, Qt::IntersectClip);
  painter_->drawText(rect, AlignmentOf(flags), text);
  painter_->restore();
}

int TCanvas::TextWidth(const QString& text) const { return QFontMetrics(font_.ToQFont()).horizontalAdvance(text); }

int TCanvas::TextHeight(const QString& text) const {
  const QFontMetrics metrics(font_.ToQFont());
  // Empty text still measures one line's height. Otherwise the bounding box counts every line
  // break, so "a\nb" measures two lines.
  return text.isEmpty() ? metrics.height() : metrics.boundingRect(QRect(), 0, text).height();
}

int TCanvas::TextHeight(const QString& text, int width, TTextFlags flags) const {
  // The rectangle is 1 << 20 (1048576) pixels tall, so only the width limits wrapping. A width of
  // 0 or less is treated as 1.
  const QRect bounds(0, 0, std::max(1, width), 1 << 20);
  return QFontMetrics(font_.ToQFont()).boundingRect(bounds, AlignmentOf(flags), text).height();
}

}  // namespace ov
