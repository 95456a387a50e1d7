#include "platform/report/reportpreview.h"

#include "platform/report/reportrender.h"

#include <QFileDialog>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace ov {

namespace {

constexpr int kMargin = 12;  // pixels of grey around the page
constexpr std::array<int, 7> kZoomSteps = {25, 50, 75, 100, 150, 200, 400};

}  // namespace

TFileDialog& SaveFileDialog() {
  static TFileDialog dialog = [](const QString& caption, const QString& filter,
                                 const QString& name) {
    return QFileDialog::getSaveFileName(nullptr, caption, name, filter);
  };
  return dialog;
}

TFileDialog& OpenFileDialog() {
  static TFileDialog dialog = [](const QString& caption, const QString& filter,
                                 const QString& name) {
    return QFileDialog::getOpenFileName(nullptr, caption, name, filter);
  };
  return dialog;
}

TReportPreviewView::TReportPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void TReportPreviewView::SetReport(const TPreparedReport* report) {
  report_ = report;
  page_ = 1;
  findText_.clear();
  matchPage_ = matchBand_ = matchObject_ = -1;
  highlight_ = QRectF();
  UpdateScrollBars();
  viewport()->update();
}

int TReportPreviewView::PageCount() const { return report_ ? int(report_->pages.size()) : 0; }

void TReportPreviewView::SetPage(int page) {
  page = std::clamp(page, 1, qMax(1, PageCount()));
  if (page == page_) return;
  page_ = page;
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

void TReportPreviewView::SetZoom(TPreviewZoom mode, int percent) {
  zoom_ = mode;
  percent_ = std::clamp(percent, 10, 800);
  UpdateScrollBars();
  viewport()->update();
}

void TReportPreviewView::ZoomIn() {
  const int now = ZoomPercent();
  const auto* next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), now);
  SetZoom(pzPercent, next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void TReportPreviewView::ZoomOut() {
  const int now = ZoomPercent();
  const auto* below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), now);
  SetZoom(pzPercent, below == kZoomSteps.begin() ? kZoomSteps.front() : *(below - 1));
}

QSizeF TReportPreviewView::PageSizeMM() const {
  return PageCount() ? report_->pages[page_ - 1].size : QSizeF(210, 297);
}

double TReportPreviewView::PixelsPerMM() const {
  const QSizeF size = PageSizeMM();
  const double width = qMax(1, viewport()->width() - 2 * kMargin) / size.width();
  const double height = qMax(1, viewport()->height() - 2 * kMargin) / size.height();
  switch (zoom_) {
    case pzWholePage: return qMin(width, height);
    case pzFitWidth: return width;
    case pzPercent: break;
  }
  return logicalDpiX() / 25.4 * percent_ / 100;
}

int TReportPreviewView::ZoomPercent() const {
  return qRound(PixelsPerMM() * 25.4 / logicalDpiX() * 100);
}

bool TReportPreviewView::Find(const QString& what) {
  if (!report_ || what.isEmpty()) return false;
  if (what != findText_) {
    findText_ = what;
    matchPage_ = matchBand_ = matchObject_ = -1;
  }
  // Walks on from the last match: object, then band, then page.
  int p = qMax(0, matchPage_), b = qMax(0, matchBand_), o = matchObject_ + 1;
  for (; p < PageCount(); ++p, b = 0) {
    const TPreparedPage& page = report_->pages[p];
    for (; b < int(page.bands.size()); ++b, o = 0) {
      const TPreparedBand& band = page.bands[b];
      for (; o < int(band.objects.size()); ++o) {
        const TReportObject& object = band.objects[o];
        if (object.kind != okText || !object.text.contains(what, Qt::CaseInsensitive)) continue;
        matchPage_ = p;
        matchBand_ = b;
        matchObject_ = o;
        highlight_ = QRectF(object.x, object.y, object.w, object.h);
        SetPage(p + 1);
        verticalScrollBar()->setValue(int(object.y * PixelsPerMM()) - viewport()->height() / 2);
        viewport()->update();
        return true;
      }
    }
  }
  return false;
}

void TReportPreviewView::UpdateScrollBars() {
  const QSizeF size = PageSizeMM() * PixelsPerMM();
  const int width = int(size.width()) + 2 * kMargin;
  const int height = int(size.height()) + 2 * kMargin;
  horizontalScrollBar()->setRange(0, qMax(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

void TReportPreviewView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void TReportPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
  if (!PageCount()) return;
  const TPreparedPage& page = report_->pages[page_ - 1];
  const double scale = PixelsPerMM();
  const QSizeF size = page.size * scale;
  const double left = qMax<double>(kMargin, (viewport()->width() - size.width()) / 2) -
                      horizontalScrollBar()->value();
  const double top = kMargin - verticalScrollBar()->value();
  painter.fillRect(QRectF(QPointF(left + 3, top + 3), size), QColor(64, 64, 64));
  painter.fillRect(QRectF(QPointF(left, top), size), Qt::white);
  painter.translate(left, top);
  QList<QRectF> highlight;
  if (!highlight_.isNull() && matchPage_ == page_ - 1) highlight << highlight_;
  RenderPage(painter, page, scale, highlight);
}

}  // namespace ov
