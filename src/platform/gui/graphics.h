// Colours, fonts, pictures and the canvas. TColor keeps red in the lowest byte ($00BBGGRR);
// system colours (clSystemColor + index) follow the application's palette.
#pragma once

#include "platform/exceptions.h"

#include <QByteArray>
#include <QFlags>
#include <QImage>
#include <QString>

class QColor;
class QFont;
class QPainter;
class QWidget;

namespace ov {

class TStream;

using TColor = qint32;
constexpr TColor clSystemColor = TColor(0x80000000u);
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
                 clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
                 clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
                 clWhite = 0xFFFFFF, clCream = 0xF0FBFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1, clActiveCaption = clSystemColor | 2,
                 clInactiveCaption = clSystemColor | 3, clMenu = clSystemColor | 4, clWindow = clSystemColor | 5,
                 clWindowFrame = clSystemColor | 6, clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8,
                 clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10,
                 clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
                 clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14, clBtnFace = clSystemColor | 15,
                 clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
                 clInactiveCaptionText = clSystemColor | 19, clBtnHighlight = clSystemColor | 20,
                 cl3DDkShadow = clSystemColor | 21, cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

// A system colour resolved through the palette; a plain colour unchanged.
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
inline TColor RGBToColor(int r, int g, int b) { return TColor(r | (g << 8) | (b << 16)); }

// ---- fonts ------------------------------------------------------------------------------------

enum TFontStyle : unsigned { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
using TFontStyles = unsigned;  // an or-combination of TFontStyle

// Size in points and Height in pixels at a fixed 96 dpi (Height = -Size * 96 / 72).
class TFont {
 public:
  TFont();
  explicit TFont(const QFont& font);

  QString Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  int Size() const { return size_; }
  void SetSize(int points) { size_ = points; }
  int Height() const;
  void SetHeight(int pixels);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style) { style_ = style; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }

  QFont ToQFont() const;
  // Gives the widget the font and the colour of its text.
  void ApplyTo(QWidget* widget) const;
  bool operator==(const TFont& other) const = default;

 private:
  QString name_;
  int size_ = 8;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
};

// ---- pictures ---------------------------------------------------------------------------------

enum TGraphicKind { gkNone, gkBitmap, gkPNG, gkIcon, gkJPEG };

// By the first bytes: "BM" bitmap, the PNG signature, FF D8 JPEG; anything else (GIF too) none.
TGraphicKind GraphicKindBySignature(const QByteArray& firstBytes);
// By the upper-cased extension (.BMP .PNG .ICO .JPG .JPEG); else by the file's first bytes
// (an unreadable file raises EFOpenError).
TGraphicKind GraphicKindOfFile(const QString& fileName);

class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A picture of one of the kinds above, over a QImage.
class TPicture {
 public:
  TGraphicKind Kind() const { return kind_; }
  const QImage& Image() const { return image_; }
  void SetImage(const QImage& image, TGraphicKind kind = gkBitmap);
  bool Empty() const { return image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  void Clear();

  // Raise EInvalidGraphic "Formato de imagen no admitido" for a kind without a picture class
  // (GIF included) or bytes that do not decode.
  void LoadFromFile(const QString& fileName);
  void LoadFromBytes(const QByteArray& bytes);
  void LoadFromStream(TStream& stream);
  // The picture in its kind's format (a bitmap when it has none).
  QByteArray SaveToBytes() const;
  void SaveToFile(const QString& fileName) const;

 private:
  void Decode(const QByteArray& bytes, TGraphicKind kind);
  QImage image_;
  TGraphicKind kind_ = gkNone;
};

// ---- canvas -----------------------------------------------------------------------------------

enum TTextFlag : unsigned { tfWordBreak = 0x1, tfCenter = 0x2, tfRight = 0x4, tfVCenter = 0x8 };
using TTextFlags = unsigned;

// Drawing with the brush, pen and font of the toolkit over a QPainter; without a painter it
// only measures text (with the font given).
class TCanvas {
 public:
  explicit TCanvas(QPainter* painter = nullptr);
  explicit TCanvas(const TFont& font);

  QPainter* Painter() const { return painter_; }
  TFont& Font() { return font_; }
  void SetFont(const TFont& font) { font_ = font; }
  TColor BrushColor() const { return brushColor_; }
  void SetBrushColor(TColor color) { brushColor_ = color; }
  TColor PenColor() const { return penColor_; }
  void SetPenColor(TColor color) { penColor_ = color; }

  void FillRect(const QRect& rect);
  void TextOut(int x, int y, const QString& text);
  // Text inside rect with the flags (clipped to it).
  void TextRect(const QRect& rect, const QString& text, TTextFlags flags = 0);
  int TextWidth(const QString& text) const;
  int TextHeight(const QString& text) const;
  // The height of the text word-wrapped at width (tfWordBreak) or on one line per break.
  int TextHeight(const QString& text, int width, TTextFlags flags) const;

 private:
  QPainter* painter_;
  TFont font_;
  TColor brushColor_ = clWhite;
  TColor penColor_ = clBlack;
};

}  // namespace ov
