// The one renderer of prepared pages: preview, images, printers and PDF all paint through it,
// scaling the page's millimetres to the device. Texts are drawn line by line as the engine laid
// them out; the renderer never breaks them again.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>

#include <memory>

class QImage;
class QPagedPaintDevice;
class QPainter;

namespace ov {

struct TPreparedPage;
struct TReportFont;

// The font of a report text, sized in tenths of a millimetre (the unit the engine measures in
// and the renderer paints in).
QFont ReportFont(const TReportFont& font);
// The resolution whose pixel is the renderer's unit (0.1 mm): a device of it paints pages with no
// transform, so a PDF at it carries no matrix per text.
constexpr int kReportUnitDpi = 254;
// Metrics on the 254 dpi reference image (one pixel is 0.1 mm) on which layout is measured.
QFontMetricsF ReferenceMetrics(const QFont& font);
// The font of a report text and its reference metrics, made once per font of this thread.
struct TReportFontMetrics {
  QFont font;
  QFontMetricsF metrics;
};
const TReportFontMetrics& CachedReportFont(const TReportFont& font);

struct TReportObject;

// The fill and the frame of a text or box, on a painter in tenths of a millimetre.
void PaintFrame(QPainter& painter, const TReportObject& object);

// Paints the page with its top left corner at the painter's origin, at pixelsPerMM device pixels
// per millimetre. The rectangles of highlight (millimetres) are marked.
void RenderPage(QPainter& painter, const TPreparedPage& page, double pixelsPerMM, const QList<QRectF>& highlight = {});
// The page on a white image of that resolution.
QImage RenderPageImage(const TPreparedPage& page, double dpi, const QList<QRectF>& highlight = {});

// Paints pages one after another on a printer or PDF writer, each with its own size.
class TPagedRenderer {
 public:
  explicit TPagedRenderer(QPagedPaintDevice& device);
  ~TPagedRenderer();
  TPagedRenderer(const TPagedRenderer&) = delete;
  TPagedRenderer& operator=(const TPagedRenderer&) = delete;

  void Page(const TPreparedPage& page);
  // Ends the document; false when the device failed.
  bool Finish();

 private:
  QPagedPaintDevice& device_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace ov
