/*
 * Paints prepared pages in a unit of 0.1 mm. RenderPage scales the painter from that unit to the
 * device and draws each band's objects in order. RenderPageImage does this on a white image, and
 * TPagedRenderer does it page by page on a printer or PDF device, giving each page its own size
 * and orientation. Text fonts are sized in the same unit and cached per thread with metrics from a
 * 254 dpi reference image, so layout measurement and painting use one scale. A PaintState carried
 * across objects lets a run of texts share one font and pen setup.
 */
#include "platform/report/reportrender.h"

#include "platform/report/reportmodel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace ov {

namespace {

constexpr double kUnitsPerMM = 10;  // the painting unit: 0.1 mm
// What the device's metrics may differ from the reference's (0.05 mm).
constexpr double kMetricsMargin = 0.5;

// Example: Units(10, 20, 30, 5) gives the rectangle (100, 200, 300, 50) in painting units.
QRectF Units(double x, double y, double w, double h) {
  return {x * kUnitsPerMM, y * kUnitsPerMM, w * kUnitsPerMM, h * kUnitsPerMM};
}

QPen Pen(double widthMM) {
  QPen pen(Qt::black);
  pen.setWidthF(widthMM * kUnitsPerMM);
  return pen;
}

}  // namespace

// The fill goes first so the frame is drawn over it. fsAll is one rectangle; any other set of
// sides is drawn as separate lines.
void PaintFrame(QPainter& painter, const TReportObject& o) {
  const QRectF rect = Units(o.x, o.y, o.w, o.h);
  if (!o.fill.isEmpty()) painter.fillRect(rect, QColor(o.fill));
  if (o.lineWidth <= 0 || !o.frameSides) return;
  painter.setPen(Pen(o.lineWidth));
  painter.setBrush(Qt::NoBrush);
  if (o.frameSides == fsAll) {
    painter.drawRect(rect);
    return;
  }
  if (o.frameSides & fsLeft) painter.drawLine(rect.topLeft(), rect.bottomLeft());
  if (o.frameSides & fsTop) painter.drawLine(rect.topLeft(), rect.topRight());
  if (o.frameSides & fsRight) painter.drawLine(rect.topRight(), rect.bottomRight());
  if (o.frameSides & fsBottom) painter.drawLine(rect.bottomLeft(), rect.bottomRight());
}

namespace {

// What the painter holds between objects, so that a run of texts in one font and colour sets
// them once.
struct PaintState {
  const TReportFontMetrics* font = nullptr;
  // True while the pen is the plain black text pen. Frames and the other objects set their own
  // pen, so they reset it.
  bool textPen = false;
};

// A text whose lines stack taller than its box is clipped to the box.
bool TallerThanBox(const TReportObject& o, const QRectF& rect) {
  // Example: 3 lines of 3.5 mm stack to 105 units, more than a 10 mm box's 100 + 0.5, so the text
  // is clipped. 2 lines of 5 mm make 100 units and are not.
  return o.lines.size() * o.lineHeight * kUnitsPerMM > rect.height() + kMetricsMargin;
}

void DrawText(QPainter& painter, const TReportObject& o, PaintState& state) {
  const QRectF rect = Units(o.x, o.y, o.w, o.h);
  // Whenever a fill or frame is painted here, the text pen is treated as lost.
  if (!o.fill.isEmpty() || (o.lineWidth > 0 && o.frameSides)) {
    PaintFrame(painter, o);
    state.textPen = false;
  }
  if (o.lines.isEmpty()) return;
  const TReportFontMetrics& font = CachedReportFont(o.font);
  // Compares the cache entry's address, so equal fonts reuse the painter's current font.
  if (state.font != &font) {
    painter.setFont(font.font);
    state.font = &font;
  }
  if (!state.textPen) {
    painter.setPen(Qt::black);
    state.textPen = true;
  }
  // A line wider than its box is clipped by drawText itself, which measures it on the device as
  // it lays it out; each line's rectangle reaches down to the box's bottom.
  const bool clip = TallerThanBox(o, rect);
  if (clip) {
    painter.save();
    painter.setClipRect(rect);
  }
  // While the box clip is set, per-line clipping is turned off, so the box alone bounds the text.
  const int align = (o.align == raCenter  ? Qt::AlignHCenter
                     : o.align == raRight ? Qt::AlignRight
                                          : Qt::AlignLeft) |
                    Qt::AlignTop | Qt::TextSingleLine | (clip ? Qt::TextDontClip : 0);
  const double lineHeight = o.lineHeight * kUnitsPerMM;
  const double bottom = rect.bottom() + kMetricsMargin;
  for (int i = 0; i < o.lines.size(); ++i) {
    const double top = rect.y() + i * lineHeight;
    painter.drawText(QRectF(rect.x(), top, rect.width(), qMax(lineHeight, bottom - top)), align, o.lines[i]);
  }
  if (clip) painter.restore();
}

void DrawObject(QPainter& painter, const TReportObject& o, PaintState& state) {
  switch (o.kind) {
    case okText: DrawText(painter, o, state); return;
    case okLine:
      painter.setPen(Pen(o.lineWidth));
      // The end points are in millimetres, so both are scaled. Example: (5, 10) becomes (50, 100).
      painter.drawLine(QPointF(o.x, o.y) * kUnitsPerMM, QPointF(o.x2, o.y2) * kUnitsPerMM);
      break;
    case okBox: PaintFrame(painter, o); break;
    case okPicture: {
      const QImage image = QImage::fromData(o.picture);
      // Bytes that do not decode draw nothing. The image is stretched to fill the object's box.
      if (!image.isNull()) painter.drawImage(Units(o.x, o.y, o.w, o.h), image);
      break;
    }
  }
  // Texts return early above and keep the pen state; every other kind resets it.
  state.textPen = false;
}

}  // namespace

QFont ReportFont(const TReportFont& f) {
  QFont font(f.family);
  // Converts points to tenths of a millimetre. Example: 10 pt is 10 × 25.4 / 72 = 3.53 mm, or 35
  // units, and the size is never below 1.
  font.setPixelSize(qMax(1, int(std::lround(f.size * 25.4 / 72 * kUnitsPerMM))));
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

const TReportFontMetrics& CachedReportFont(const TReportFont& font) {
  // Few fonts per report; shrinking texts add sizes, so the cache starts again when it grows.
  constexpr size_t kMaxFonts = 64;
  // Each thread has its own cache, searched linearly. When it reaches 64 fonts it is emptied, not
  // trimmed.
  thread_local std::vector<std::pair<TReportFont, std::unique_ptr<TReportFontMetrics>>> cache;
  for (const auto& [key, entry] : cache) {
    if (key == font) return *entry;
  }
  if (cache.size() >= kMaxFonts) cache.clear();
  const QFont qfont = ReportFont(font);
  cache.emplace_back(font, std::make_unique<TReportFontMetrics>(TReportFontMetrics{qfont, ReferenceMetrics(qfont)}));
  return *cache.back().second;
}

QFontMetricsF ReferenceMetrics(const QFont& font) {
  // A 1×1 image with 10,000 dots per metre, one pixel per 0.1 mm, made once.
  static const QImage reference = [] {
    QImage image(1, 1, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(kUnitsPerMM * 1000));
    image.setDotsPerMeterY(int(kUnitsPerMM * 1000));
    return image;
  }();
  return QFontMetricsF(font, &reference);
}

void RenderPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMM, const QList<QRectF>& highlight) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // Example: at 4 pixels per mm, each painting unit is 0.4 device pixels.
  painter.scale(pixelsPerMM / kUnitsPerMM, pixelsPerMM / kUnitsPerMM);
  for (const QRectF& r : highlight) {
    // Highlights are painted before the objects, so text stays visible over the translucent
    // yellow.
    painter.fillRect(Units(r.x(), r.y(), r.width(), r.height()), QColor(255, 230, 0, 160));
  }
  PaintState state;
  for (const TPreparedBand& band : page.bands) {
    for (const TReportObject& o : band.objects) DrawObject(painter, o, state);
  }
  painter.restore();
}

QImage RenderPageImage(const TPreparedPage& page, double dpi, const QList<QRectF>& highlight) {
  const double pixelsPerMM = dpi / 25.4;
  // Example: at 254 dpi, 10 pixels per mm, an A4 page of 210 × 297 mm becomes 2100 × 2970 pixels.
  QImage image(int(std::lround(page.size.width() * pixelsPerMM)), int(std::lround(page.size.height() * pixelsPerMM)),
               QImage::Format_RGB32);
  image.setDotsPerMeterX(int(std::lround(pixelsPerMM * 1000)));
  image.setDotsPerMeterY(int(std::lround(pixelsPerMM * 1000)));
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderPage(painter, page, pixelsPerMM, highlight);
  return image;
}

TPagedRenderer::TPagedRenderer(QPagedPaintDevice& device) : device_(device) {}

TPagedRenderer::~TPagedRenderer() = default;

void TPagedRenderer::Page(const TPreparedPage& page) {
  const QSizeF size = page.size;
  // A page wider than it is tall is given in portrait measures with landscape orientation.
  // Example: 297 × 210 becomes a 210 × 297 page in landscape.
  const bool landscape = size.width() > size.height();
  const QPageLayout layout(QPageSize(landscape ? size.transposed() : size, QPageSize::Millimeter),
                           landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
  // The layout is set before the painter begins on the first page, and before newPage on later
  // ones, so each page gets its own size.
  device_.setPageLayout(layout);
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&device_);
  } else {
    device_.newPage();
  }
  RenderPage(*painter_, page, device_.logicalDpiX() / 25.4);
}

// When no page was painted, nothing was begun, and this counts as success.
bool TPagedRenderer::Finish() { return painter_ ? painter_->end() : true; }

}  // namespace ov
