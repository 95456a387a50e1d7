/*
 * A visual report designer. TReportDesignerForm holds a working copy of a TReportDesign with undo
 * and redo stacks of whole-design snapshots, plus the current tool and selection.
 * TReportDesignCanvas draws the bands one below another, each under a caption strip, converting
 * millimetres to pixels by screen DPI and zoom, and turns presses, drags and keys into edits.
 * TReportPropertyPanel shows editable rows for the selection. Lasting edits go through Change,
 * which stores the old design for undo and calls Refresh to trim the selection, update commands,
 * relayout the canvas and rebuild the panel. Canvas drags instead rewrite the design from a
 * snapshot taken at the press.
 */
#include "platform/report/reportdesigner.h"
#include "platform/make.h"

#include "platform/apphooks.h"
#include "platform/dataset.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportexpr.h"
#include "platform/report/reportpreview.h"
#include "platform/report/reportrender.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace ov {

namespace {

constexpr int kGutter = 12;    // pixels left of the bands
constexpr int kCaption = 18;   // the caption strip above each band
constexpr int kBandGap = 4;    // between a band and the next caption
constexpr int kHandle = 3;     // half the side of a resize handle
constexpr int kLineReach = 3;  // how near a line a press selects it
constexpr int kStill = 2;      // pixels a drag moves before it changes anything
// The zoom percentages offered by the combo and the View menu; SetZoom clamps any value to the
// first and last.
constexpr std::array<int, 5> kZooms = {50, 75, 100, 150, 200};
const char* const kDesignFilter = "Diseño de informe (*.xml)";

// Millimetres kept at the format's resolution, and snapped to the 1 mm grid.
double Tenths(double mm) { return std::round(mm * 10) / 10; }
double Snap(double mm) { return std::round(mm); }
// A point of a band on the grid, not left of or above the band.
QPointF SnapInside(QPointF mm) { return {qMax(0.0, Snap(mm.x())), qMax(0.0, Snap(mm.y()))}; }

// A move of the objects limited so that none goes further left or up than the band's corner
// (what is there already stays where it is).
QPointF KeepInside(const std::vector<TReportObject>& objects, const std::vector<int>& moved, double dx, double dy) {
  // For each object the leftmost and topmost point limits the move. Objects at x 3 and 10 moved by
  // dx -5 move only -3, so the group keeps its spacing. An object already left of the band only
  // stops the group going further left.
  for (int i : moved) {
    const TReportObject& o = objects[i];
    const double left = o.kind == okLine ? qMin(o.x, o.x2) : o.x;
    const double top = o.kind == okLine ? qMin(o.y, o.y2) : o.y;
    dx = qMax(dx, qMin(0.0, -left));
    dy = qMax(dy, qMin(0.0, -top));
  }
  return {dx, dy};
}

bool IsDataBand(TReportBandKind kind) { return kind == bkMasterData || kind == bkDetailData; }

// The bytes of a picture file the user chooses; empty when cancelled. A file that is not a
// picture is refused.
QByteArray ChoosePicture() {
  // An empty name means the dialog was cancelled.
  const QString name = OpenFileDialog()(QStringLiteral("Abrir una imagen"),
                                        QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.bmp)"), QString());
  if (name.isEmpty()) return {};
  QByteArray bytes = ReadReportFile(name);
  // The throwaway QImage only tests that the bytes decode; the file's own bytes are kept, not
  // re-encoded.
  if (QImage().loadFromData(bytes)) return bytes;
  throw EReportError(QStringLiteral("El archivo \"%1\" no es una imagen.").arg(name));
}

QString ObjectCaption(TReportObjectKind kind) {
  switch (kind) {
    case okText: return QStringLiteral("Texto");
    case okLine: return QStringLiteral("Línea");
    case okBox: return QStringLiteral("Recuadro");
    case okPicture: return QStringLiteral("Imagen");
  }
  // Reached only for a kind value outside the listed cases.
  return QString();
}

// The report's datasets a band or field can be taken from: those with a data source, each
// source once.
std::vector<const TReportDataSet*> ChoosableDataSets(const TReport* report) {
  // A null report gives an empty list.
  std::vector<const TReportDataSet*> datasets;
  if (!report) return datasets;
  for (const TReportDataSet* dataset : report->DataSets()) {
    const TDataSource* source = dataset->DataSource();
    // Datasets without a data source are left out, and when two share a source only the first
    // listed is kept.
    if (source && std::none_of(datasets.begin(), datasets.end(),
                               [source](const TReportDataSet* d) { return d->DataSource() == source; }))
      datasets.push_back(dataset);
  }
  return datasets;
}

// The name the user knows a design's dataset by.
QString DataSetCaption(const TReport* report, const QString& name) {
  // Falls back to the stored name when the report has no such dataset, e.g. after importing a
  // design made for another report.
  const TReportDataSet* dataset = report ? report->FindDataSet(name) : nullptr;
  return dataset ? dataset->UserName() : name;
}

}  // namespace

QString BandKindCaption(TReportBandKind kind) {
  static const std::array<const char*, 12> captions = {
      "Título del informe", "Cabecera de página",    "Cabecera de columnas", "Cabecera de grupo",
      "Datos maestros",     "Cabecera de detalle",   "Datos de detalle",     "Pie de detalle",
      "Pie de grupo",       "Pie de datos maestros", "Resumen del informe",  "Pie de página"};
  // Indexed by the kind's value, so the captions follow the enum order; the kind combo and the
  // kind row also treat an index as the kind.
  return QString::fromUtf8(captions[kind]);
}

// ---- canvas -----------------------------------------------------------------------------------

TReportDesignCanvas::TReportDesignCanvas(TReportDesignerForm* designer, QWidget* parent)
    : TCustomControl(designer, parent), designer_(designer) {
  // Strong focus lets the canvas take arrow keys and Escape after a click; MouseDown also calls
  // setFocus.
  setFocusPolicy(Qt::StrongFocus);
}

// At 96 dpi and 100 % this gives 96 / 25.4 = 3.78 pixels per millimetre; at 50 % it gives 1.89.
double TReportDesignCanvas::PixelsPerMM() const { return logicalDpiX() / 25.4 * designer_->Zoom() / 100; }

// Sums the caption, body and gap of every band above. With two 10 mm bands at 3.78 px/mm, band 1's
// caption starts at 4 + 18 + 38 + 4 = 64. The width is the page width minus the side margins, but
// at least 40 px.
QRect TReportDesignCanvas::CaptionRect(int band) const {
  const TReportDesign& design = designer_->Design();
  const double scale = PixelsPerMM();
  const QSizeF page = design.page.SizeMM();
  const int width = qRound((page.width() - design.page.left - design.page.right) * scale);
  int y = kBandGap;
  for (int b = 0; b < band; ++b) {
    y += kCaption + qMax(3, qRound(design.bands[b].height * scale)) + kBandGap;
  }
  return {kGutter, y, qMax(width, 40), kCaption};
}

QRect TReportDesignCanvas::BandRect(int band) const {
  const QRect caption = CaptionRect(band);
  // A band of zero height still gets 3 px so it can be seen and pressed.
  const int height = qMax(3, qRound(designer_->Design().bands[band].height * PixelsPerMM()));
  return {caption.left(), caption.bottom() + 1, caption.width(), height};
}

QPoint TReportDesignCanvas::PointAt(int band, QPointF mm) const {
  const QRect body = BandRect(band);
  const double scale = PixelsPerMM();
  return {body.left() + qRound(mm.x() * scale), body.top() + qRound(mm.y() * scale)};
}

// The inverse of PointAt and unclamped: pixels outside the band give negative millimetres or
// values beyond its height.
QPointF TReportDesignCanvas::MMAt(int band, QPoint pixel) const {
  const QRect body = BandRect(band);
  const double scale = PixelsPerMM();
  return {(pixel.x() - body.left()) / scale, (pixel.y() - body.top()) / scale};
}

void TReportDesignCanvas::Relayout() {
  const int bands = int(designer_->Design().bands.size());
  // With no bands the first caption's place still gives the canvas room for the empty-report
  // message.
  const QRect last = bands ? BandRect(bands - 1) : CaptionRect(0);
  resize(last.right() + kGutter * 2, last.bottom() + kCaption * 2);
  update();
}

int TReportDesignCanvas::BandAt(QPoint pixel) const {
  const int bands = int(designer_->Design().bands.size());
  for (int b = 0; b < bands; ++b) {
    // The hit area covers caption and body, widened by the gutter on both sides and by 2 px below,
    // so the press for a height drag just under the edge still finds the band.
    const QRect area = CaptionRect(b).united(BandRect(b)).adjusted(-kGutter, 0, kGutter, 2);
    if (area.contains(pixel)) return b;
  }
  return -1;
}

QRectF TReportDesignCanvas::ObjectPixels(int band, const TReportObject& o) const {
  const QPointF origin = BandRect(band).topLeft();
  const double scale = PixelsPerMM();
  if (o.kind == okLine) {
    // A line's box is the normalized rectangle between its two ends.
    return QRectF(origin + QPointF(o.x, o.y) * scale, origin + QPointF(o.x2, o.y2) * scale).normalized();
  }
  return {origin + QPointF(o.x, o.y) * scale, QSizeF(o.w, o.h) * scale};
}

std::vector<QPointF> TReportDesignCanvas::Handles(int band, const TReportObject& o) const {
  const QPointF origin = BandRect(band).topLeft();
  const double scale = PixelsPerMM();
  // A line gets its two ends: 0 is (x, y), 1 is (x2, y2).
  if (o.kind == okLine) {
    return {origin + QPointF(o.x, o.y) * scale, origin + QPointF(o.x2, o.y2) * scale};
  }
  const QRectF r = ObjectPixels(band, o);
  const QPointF c = r.center();
  // Eight handles clockwise from top-left: 0 top-left, 1 top middle, 2 top-right, 3 right middle,
  // 4 bottom-right, 5 bottom middle, 6 bottom-left, 7 left middle; DragTo's resize relies on these
  // numbers.
  return {r.topLeft(),     {c.x(), r.top()},    r.topRight(),   {r.right(), c.y()},
          r.bottomRight(), {c.x(), r.bottom()}, r.bottomLeft(), {r.left(), c.y()}};
}

int TReportDesignCanvas::HandleAt(QPoint pixel) const {
  const TDesignSelection& s = designer_->Selection();
  // Handles can be grabbed only when exactly one object is selected.
  if (s.objects.size() != 1) return -1;
  const TReportObject& o = designer_->Design().bands[s.band].objects[s.objects[0]];
  const std::vector<QPointF> handles = Handles(s.band, o);
  for (int h = 0; h < int(handles.size()); ++h) {
    const QPointF d = handles[h] - QPointF(pixel);
    // A tolerance of kHandle + 1 = 4 px on each axis; where handles overlap on a tiny object, the
    // first in order wins.
    if (qAbs(d.x()) <= kHandle + 1 && qAbs(d.y()) <= kHandle + 1) return h;
  }
  return -1;
}

int TReportDesignCanvas::ObjectAt(int band, QPoint pixel) const {
  const std::vector<TReportObject>& objects = designer_->Design().bands[band].objects;
  // Searches from the last object, which is painted on top, so a press hits the visible one.
  for (int i = int(objects.size()) - 1; i >= 0; --i) {
    const TReportObject& o = objects[i];
    if (o.kind != okLine) {
      if (ObjectPixels(band, o).adjusted(-1, -1, 1, 1).contains(pixel)) return i;
      continue;
    }
    const std::vector<QPointF> ends = Handles(band, o);
    const QPointF a = ends[0], b = ends[1], p = pixel;
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    // Projects the press onto the segment and clamps to its ends; a zero-length line counts as a
    // point. For a line from (0,0) to (100,0) and a press at (50,2): t = 0.5, the nearest point is
    // (50,0), distance 2, so it is hit.
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + ab * t;
    if (std::hypot(p.x() - nearest.x(), p.y() - nearest.y()) <= kLineReach) return i;
  }
  return -1;
}

void TReportDesignCanvas::Paint() {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(160, 160, 160));
  const int bands = int(designer_->Design().bands.size());
  if (!bands) {
    painter.setPen(Qt::black);
    painter.drawText(rect().adjusted(kGutter, kGutter, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("El informe no tiene bandas: añada una con «Añadir banda»."));
  }
  for (int b = 0; b < bands; ++b) PaintBand(painter, b);
  // While drawing, a dashed rectangle runs from the snapped press point to the pointer.
  if (drag_ == dkDraw) {
    painter.setPen(QPen(Qt::blue, 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(PointAt(dragBand_, pressMM_), dragPixel_).normalized());
  }
}

void TReportDesignCanvas::PaintFrameOf(QPainter& painter, int band, const TReportObject& object) const {
  painter.save();
  painter.translate(BandRect(band).topLeft());
  // One painter unit becomes a tenth of a millimetre, with the origin at the band's top-left.
  painter.scale(PixelsPerMM() / 10, PixelsPerMM() / 10);
  PaintFrame(painter, object);
  painter.restore();
}

void TReportDesignCanvas::PaintBand(QPainter& painter, int b) {
  const TReportDesign& design = designer_->Design();
  const TReportBand& band = design.bands[b];
  const TDesignSelection& selection = designer_->Selection();
  const QRect caption = CaptionRect(b);
  const QRect body = BandRect(b);
  // The caption is highlighted only when the band itself, not one of its objects, is selected.
  const bool bandSelected = selection.band == b && selection.objects.empty();
  painter.fillRect(caption, bandSelected ? QColor(90, 120, 190) : QColor(208, 212, 222));
  painter.setPen(bandSelected ? Qt::white : Qt::black);
  QString text = BandKindCaption(band.kind);
  if (!band.dataset.isEmpty()) text += QStringLiteral(": ") + DataSetCaption(designer_->Report(), band.dataset);
  if (band.kind == bkGroupHeader && !band.group.isEmpty()) {
    text += QStringLiteral(" (grupo: %1)").arg(band.group);
  }
  painter.drawText(caption.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);

  painter.fillRect(body, Qt::white);
  // The 1 mm grid as dots, every 10 mm a stronger one.
  const double scale = PixelsPerMM();
  // Counts whole millimetres until past the body; a dot at a multiple of 10 mm on both axes is
  // darker.
  for (int mx = 0; mx * scale <= body.width(); ++mx) {
    for (int my = 0; my * scale <= body.height(); ++my) {
      painter.setPen(mx % 10 == 0 && my % 10 == 0 ? QColor(150, 150, 150) : QColor(215, 215, 215));
      painter.drawPoint(QPointF(body.left() + mx * scale, body.top() + my * scale));
    }
  }

  painter.save();
  // The clip reaches a handle's size beyond the body, so handles of objects on the edge show while
  // other overflow is cut.
  painter.setClipRect(body.adjusted(-kHandle - 1, -kHandle - 1, kHandle + 1, kHandle + 1));
  for (int i = 0; i < int(band.objects.size()); ++i) {
    const TReportObject& o = band.objects[i];
    const QRectF r = ObjectPixels(b, o);
    switch (o.kind) {
      case okText: {
        PaintFrameOf(painter, b, o);
        painter.setPen(QPen(QColor(170, 170, 210), 1, Qt::DotLine));
        painter.drawRect(r);
        QFont font(o.font.family);
        // The point size follows the zoom so text keeps its proportion to the millimetre layout;
        // it never goes below 1 point.
        font.setPointSizeF(qMax(1.0, o.font.size * designer_->Zoom() / 100.0));
        font.setBold(o.font.bold);
        font.setItalic(o.font.italic);
        font.setUnderline(o.font.underline);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const Qt::Alignment align = o.align == raCenter  ? Qt::AlignHCenter
                                    : o.align == raRight ? Qt::AlignRight
                                                         : Qt::AlignLeft;
        painter.drawText(r, align | Qt::AlignTop | (o.wrap ? Qt::TextWordWrap : Qt::TextSingleLine), o.text);
        break;
      }
      case okLine:
        // The pen is the line's width in pixels, at least 1 px so thin lines stay visible.
        painter.setPen(QPen(Qt::black, qMax(1.0, o.lineWidth * scale)));
        painter.drawLine(Handles(b, o)[0], Handles(b, o)[1]);
        break;
      case okBox: PaintFrameOf(painter, b, o); break;
      case okPicture: {
        QImage image;
        // A picture that does not decode is drawn as a dashed placeholder.
        if (image.loadFromData(o.picture)) {
          painter.drawImage(r, image);
        } else {
          painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
          painter.drawRect(r);
          painter.drawText(r, Qt::AlignCenter, QStringLiteral("Imagen"));
        }
        break;
      }
    }
    const bool selected =
        selection.band == b && std::binary_search(selection.objects.begin(), selection.objects.end(), i);
    if (!selected) continue;
    painter.fillRect(r.adjusted(-1, -1, 1, 1), QColor(0, 90, 220, 40));
    painter.setPen(QPen(QColor(0, 90, 220), 1));
    // Filled handles for a single selection, where HandleAt lets them be dragged; hollow ones for
    // several.
    painter.setBrush(selection.objects.size() == 1 ? QColor(0, 90, 220) : QColor(255, 255, 255));
    for (const QPointF& h : Handles(b, o)) {
      painter.drawRect(QRectF(h - QPointF(kHandle, kHandle), QSizeF(2 * kHandle, 2 * kHandle)));
    }
    painter.setBrush(Qt::NoBrush);
  }
  painter.restore();
}

// Checks in order: outside any band, a drawing tool, the caption, a handle of the single
// selection, the band's bottom edge, an object, and finally the band's empty area.
void TReportDesignCanvas::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  setFocus();
  const QPoint pixel(x, y);
  const int band = BandAt(pixel);
  if (band < 0) {
    designer_->Select({});
    return;
  }
  if (designer_->Tool() != dtSelect) {
    drag_ = dkDraw;
    dragBand_ = band;
    const QPointF mm = MMAt(band, pixel);
    // The start of a drawn object is snapped and kept inside the band: a press at -0.4 mm starts
    // at 0.
    pressMM_ = SnapInside(mm);
    dragPixel_ = pixel;
    update();
    return;
  }
  // Every DragTo works from this snapshot rather than step by step, so rounding does not build up;
  // MouseUp compares against it to decide on an undo entry.
  dragStart_ = designer_->Design();
  dragBand_ = band;
  pressPixel_ = pixel;
  pressMM_ = MMAt(band, pixel);
  if (CaptionRect(band).contains(pixel)) {
    // A caption press only selects the band; drag_ stays dkNone, so no drag follows.
    designer_->Select({band, {}});
    return;
  }
  const int handle = HandleAt(pixel);
  if (handle >= 0) {
    drag_ = dkResize;
    dragHandle_ = handle;
    // A resize works in the selection's band, which may differ from the band found under a handle
    // near an edge.
    dragBand_ = designer_->Selection().band;
    dragObjects_ = designer_->Selection().objects;
    return;
  }
  const QRect body = BandRect(band);
  // Within 2 px of the bottom edge, and only where no object is hit, since objects take priority.
  if (qAbs(pixel.y() - body.bottom()) <= 2 && ObjectAt(band, pixel) < 0) {
    drag_ = dkBandHeight;
    designer_->Select({band, {}});
    return;
  }
  const int object = ObjectAt(band, pixel);
  if (object < 0) {
    // A Shift-press on empty space keeps the current selection.
    if (!(shift & ssShift)) designer_->Select({band, {}});
    return;
  }
  TDesignSelection selection = designer_->Selection();
  const bool selected =
      selection.band == band && std::binary_search(selection.objects.begin(), selection.objects.end(), object);
  if (shift & ssShift) {
    // A selection covers a single band, so Shift in another band starts a new one there.
    if (selection.band != band) selection = {band, {}};
    if (selected) {
      std::erase(selection.objects, object);
    } else {
      selection.objects.insert(std::upper_bound(selection.objects.begin(), selection.objects.end(), object), object);
    }
    designer_->Select(selection);
    // Shift on a selected object only deselects it; no move starts.
    if (selected) return;
  } else if (!selected) {
    designer_->Select({band, {object}});
  }
  drag_ = dkMove;
  dragHandle_ = object;  // the object the drag holds: it snaps to the grid
  dragObjects_ = designer_->Selection().objects;
}

void TReportDesignCanvas::mouseMoveEvent(QMouseEvent* event) {
  TCustomControl::mouseMoveEvent(event);
  // Only during a drag and while the left button is held.
  if (drag_ == dkNone || !(event->buttons() & Qt::LeftButton)) return;
  Guarded([&] { DragTo(event->position().toPoint()); });
}

void TReportDesignCanvas::DragTo(QPoint pixel) {
  const QPointF mm = MMAt(dragBand_, pixel);
  TReportDesign design = dragStart_;
  // A press that has not moved yet changes nothing (snapping would move what is off the grid).
  const bool still = (pixel - pressPixel_).manhattanLength() < kStill;
  // When still, dkNone restores the snapshot, taking back any earlier step of this drag; for a
  // move it also restores the selection that a step into another band changed.
  switch (still && drag_ != dkDraw ? dkNone : drag_) {
    case dkNone:
      if (drag_ == dkMove) designer_->selection_ = {dragBand_, dragObjects_};
      break;
    case dkDraw:
      dragPixel_ = pixel;
      update();
      return;
    // The height follows the pointer's y in the band, snapped to whole millimetres and never
    // negative.
    case dkBandHeight: design.bands[dragBand_].height = qMax(0.0, Snap(mm.y())); break;
    case dkMove: {
      // Over another band the objects go to it, at the same distance from the pointer.
      const int over = BandAt(pixel);
      const int target = over >= 0 ? over : dragBand_;
      const QPointF at = MMAt(target, pixel);
      const TReportObject& held = dragStart_.bands[dragBand_].objects[dragHandle_];
      // The delta lands the held object on the grid. With held x 12.3, press at 14.0 and pointer
      // at 17.2: Snap(15.5) = 16, so dx = 3.7 and every selected object shifts 3.7, keeping its
      // offset from the held one.
      const QPointF d =
          KeepInside(dragStart_.bands[dragBand_].objects, dragObjects_, Snap(held.x + at.x() - pressMM_.x()) - held.x,
                     Snap(held.y + at.y() - pressMM_.y()) - held.y);
      const double dx = d.x(), dy = d.y();
      std::vector<TReportObject>& from = design.bands[dragBand_].objects;
      std::vector<TReportObject> moved;
      // Walks from the highest index so erasing from the source band does not shift indices still
      // to visit; inserting at the front leaves moved in ascending order, matching dragObjects_.
      for (auto i = dragObjects_.rbegin(); i != dragObjects_.rend(); ++i) {
        TReportObject o = from[*i];
        o.x = Tenths(o.x + dx);
        o.y = Tenths(o.y + dy);
        o.x2 = o.kind == okLine ? Tenths(o.x2 + dx) : o.x2;
        o.y2 = o.kind == okLine ? Tenths(o.y2 + dy) : o.y2;
        moved.insert(moved.begin(), o);
        if (target != dragBand_) from.erase(from.begin() + *i);
      }
      TDesignSelection selection{target, dragObjects_};
      std::vector<TReportObject>& to = design.bands[target].objects;
      // In the same band each object replaces itself; into another band they are appended and the
      // selection takes their new indices.
      for (size_t k = 0; k < moved.size(); ++k) {
        if (target == dragBand_) {
          to[dragObjects_[k]] = moved[k];
          continue;
        }
        selection.objects[k] = int(to.size());
        to.push_back(moved[k]);
      }
      // Set directly rather than through Select, since Refresh runs once below.
      designer_->selection_ = selection;
      break;
    }
    case dkResize: {
      TReportObject& o = design.bands[dragBand_].objects[dragObjects_[0]];
      const double x = SnapInside(mm).x(), y = SnapInside(mm).y();
      // Handle 0 moves a line's first end and handle 1 its second.
      if (o.kind == okLine) {
        (dragHandle_ == 0 ? o.x : o.x2) = x;
        (dragHandle_ == 0 ? o.y : o.y2) = y;
        break;
      }
      double left = o.x, top = o.y, right = o.x + o.w, bottom = o.y + o.h;
      // Handles 0, 6 and 7 move the left edge, 2 to 4 the right, 0 to 2 the top and 4 to 6 the
      // bottom.
      if (dragHandle_ == 0 || dragHandle_ == 6 || dragHandle_ == 7) left = x;
      if (dragHandle_ >= 2 && dragHandle_ <= 4) right = x;
      if (dragHandle_ <= 2) top = y;
      if (dragHandle_ >= 4 && dragHandle_ <= 6) bottom = y;
      // An edge dragged past the opposite one flips the box: x 10, w 20 with the right handle
      // dragged to 5 gives x 5, w 5.
      o.x = Tenths(qMin(left, right));
      o.y = Tenths(qMin(top, bottom));
      o.w = Tenths(qAbs(right - left));
      o.h = Tenths(qAbs(bottom - top));
      break;
    }
  }
  designer_->design_ = std::move(design);
  designer_->Refresh();
}

void TReportDesignCanvas::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft || drag_ == dkNone) return;
  // The guard also runs when DragTo or AddObject throws, so the drag always ends and the canvas
  // repaints.
  const auto ended = qScopeGuard([this] {
    drag_ = dkNone;
    update();
  });
  if (drag_ == dkDraw) {
    const QPointF mm = MMAt(dragBand_, QPoint(x, y));
    QPointF end = SnapInside(mm);
    const TReportObjectKind kind = designer_->Tool() == dtText   ? okText
                                   : designer_->Tool() == dtLine ? okLine
                                   : designer_->Tool() == dtBox  ? okBox
                                                                 : okPicture;
    // The tool returns to selection before the object is added.
    designer_->SetTool(dtSelect);
    // A click without a drag gives the object a usual size.
    if (end == pressMM_) end += kind == okLine ? QPointF(40, 0) : QPointF(40, kind == okText ? 6 : 10);
    // A line keeps its direction, since the rectangle's corners are its ends; other objects are
    // normalized so a drag up and to the left works.
    designer_->AddObject(dragBand_, kind, kind == okLine ? QRectF(pressMM_, end) : QRectF(pressMM_, end).normalized());
    return;
  }
  // A last step at the release point, then at most one undo entry for the whole drag; a press that
  // changed nothing adds none.
  DragTo(QPoint(x, y));
  if (designer_->design_ != dragStart_) {
    designer_->undo_.push_back(dragStart_);
    designer_->redo_.clear();
    // Refresh again so the Undo command becomes enabled.
    designer_->Refresh();
  }
}

void TReportDesignCanvas::KeyDown(int& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  // Escape drops an active drawing tool; key 0 tells the caller the key was handled.
  if (key == vk::Escape && designer_->Tool() != dtSelect) {
    designer_->SetTool(dtSelect);
    key = 0;
    return;
  }
  if (designer_->Selection().objects.empty()) return;
  const double step = 1;
  double dx = 0, dy = 0;
  switch (key) {
    case vk::Left: dx = -step; break;
    case vk::Right: dx = step; break;
    case vk::Up: dy = -step; break;
    case vk::Down: dy = step; break;
    default: return;
  }
  // Arrows move the selection 1 mm; with Shift they grow or shrink it instead.
  if (shift & ssShift) {
    designer_->Nudge(0, 0, dx, dy);
  } else {
    designer_->Nudge(dx, dy, 0, 0);
  }
  key = 0;
}

bool TReportDesignCanvas::DropField(QPoint pixel, const QString& dataset, const QString& field) {
  const int band = BandAt(pixel);
  // Only the body and the 2 px below it accept a drop; a caption or empty space returns false and
  // nothing is added.
  if (band < 0 || !BandRect(band).adjusted(0, 0, 0, 2).contains(pixel)) return false;
  setFocus();
  designer_->DropField(band, SnapInside(MMAt(band, pixel)), dataset, field);
  return true;
}

// ---- designer ---------------------------------------------------------------------------------

TReportDesignerForm::TReportDesignerForm(ComponentCore* owner) : TForm(owner) {}

TReportDesignerForm::~TReportDesignerForm() = default;

// The Undo, Redo and Delete commands must exist before Refresh, which looks them up by caption and
// dereferences the result.
void TReportDesignerForm::CreateComponents() {
  TForm::CreateComponents();
  SetCaption(QStringLiteral("Diseñador de informes"));
  SetBounds(0, 0, 1300, 780);
  SetPosition(poScreenCenter);

  auto* client = Make<TPanel>(this, this, QStringLiteral("PanelDisenador"));
  client->SetBevelOuter(bvNone);
  client->SetAlign(alClient);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);
  bar_ = new QWidget(client);
  auto* barLayout = new QHBoxLayout(bar_);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(2);
  layout->addWidget(bar_);

  auto* menu = Make<TMainMenu>(this, QStringLiteral("MenuDisenador"));
  auto submenu = [&](const QString& caption) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    menu->Items()->Add(item);
    return item;
  };
  TMenuItem* file = submenu(QStringLiteral("&Archivo"));
  TMenuItem* edit = submenu(QStringLiteral("&Edición"));
  TMenuItem* insert = submenu(QStringLiteral("&Insertar"));
  TMenuItem* view = submenu(QStringLiteral("&Ver"));
  AddCommand(
      file, QStringLiteral("Vista preliminar"), 0, [this] { Preview(); }, true);
  AddCommand(
      file, QStringLiteral("Importar diseño"), 0, [this] { ImportDesign(); }, true);
  AddCommand(
      file, QStringLiteral("Exportar diseño"), 0, [this] { ExportDesign(); }, true);
  AddCommand(
      file, QStringLiteral("Cerrar"), 0, [this] { Close(); }, false);
  barLayout->addSpacing(10);
  AddCommand(
      edit, QStringLiteral("Deshacer"), ShortCut('Z', ssCtrl), [this] { Undo(); }, true);
  AddCommand(
      edit, QStringLiteral("Rehacer"), ShortCut('Y', ssCtrl), [this] { Redo(); }, true);
  AddCommand(
      edit, QStringLiteral("Eliminar"), ShortCut(vk::Delete, 0), [this] { DeleteSelection(); }, true);
  barLayout->addSpacing(10);
  AddTool(insert, QStringLiteral("Texto"), dtText);
  AddTool(insert, QStringLiteral("Línea"), dtLine);
  AddTool(insert, QStringLiteral("Recuadro"), dtBox);
  AddTool(insert, QStringLiteral("Imagen"), dtPicture);
  barLayout->addSpacing(10);
  CreateBandControls(insert);
  barLayout->addSpacing(10);
  CreateZoomControls(view);
  barLayout->addStretch(1);
  SetMenu(menu);

  CreatePanes(client, layout);
  SetActiveControl(canvas_);
  Refresh();
}

// Every command becomes an action with a menu item; commands_ is what Command searches.
void TReportDesignerForm::AddCommand(TMenuItem* parent, const QString& caption, TShortCut shortCut,
                                     std::function<void()> fn, bool onBar) {
  auto* action = new TAction(this);
  action->SetCaption(caption);
  action->SetShortCut(shortCut);
  action->OnExecute = [fn = std::move(fn)](QObject*) { fn(); };
  commands_.push_back(action);
  auto* item = new TMenuItem(this);
  item->SetAction(action);
  parent->Add(item);
  if (!onBar) return;
  auto* button = new QToolButton(bar_);
  button->setText(caption);
  button->setFocusPolicy(Qt::NoFocus);
  // The button follows the action's state; its tip names the shortcut.
  links_.push_back(std::make_unique<TActionLink>(
      action, TActionClient{[button](const TAction& a) {
        button->setEnabled(a.Enabled());
        const QString keys = ShortCutToText(a.ShortCut());
        button->setToolTip(keys.isEmpty() ? a.Caption() : QStringLiteral("%1 (%2)").arg(a.Caption(), keys));
      }}));
  connect(button, &QToolButton::clicked, this, [this, action] { Guard(this, [&] { action->Execute(); }); });
  bar_->layout()->addWidget(button);
  buttons_.push_back(button);
}

void TReportDesignerForm::AddTool(TMenuItem* insert, const QString& caption, TDesignTool tool) {
  AddCommand(
      insert, caption, 0, [this, tool] { SetTool(tool_ == tool ? dtSelect : tool); }, true);
  buttons_.back()->setCheckable(true);
  // The property marks tool buttons for SetTool, which checks and unchecks only those.
  buttons_.back()->setProperty("ovTool", int(tool));
}

void TReportDesignerForm::CreateBandControls(TMenuItem* insert) {
  bandKinds_ = Make<QComboBox>(bar_, QStringLiteral("TipoDeBanda"));
  bandKinds_->setToolTip(QStringLiteral("Tipo de la banda que se añade"));
  for (int k = bkReportTitle; k <= bkPageFooter; ++k) {
    bandKinds_->addItem(BandKindCaption(TReportBandKind(k)));
  }
  // The combo's index is used as the band kind; master data is the default.
  bandKinds_->setCurrentIndex(bkMasterData);
  bandKinds_->setFocusPolicy(Qt::NoFocus);
  bar_->layout()->addWidget(bandKinds_);
  AddCommand(
      insert, QStringLiteral("Añadir banda"), 0, [this] { AddBand(TReportBandKind(bandKinds_->currentIndex())); },
      true);
  auto* bandItem = new TMenuItem(this);
  bandItem->SetCaption(QStringLiteral("Banda"));
  insert->Add(bandItem);
  for (int k = bkReportTitle; k <= bkPageFooter; ++k) {
    auto* item = new TMenuItem(this);
    item->SetCaption(BandKindCaption(TReportBandKind(k)));
    item->OnClick = [this, k](QObject*) { AddBand(TReportBandKind(k)); };
    bandItem->Add(item);
  }
}

void TReportDesignerForm::CreateZoomControls(TMenuItem* view) {
  zoomBox_ = Make<QComboBox>(bar_, QStringLiteral("Zoom"));
  zoomBox_->setToolTip(QStringLiteral("Zoom"));
  for (int z : kZooms) zoomBox_->addItem(QStringLiteral("%1 %").arg(z), z);
  // Index 2 is 100 %, the initial zoom_.
  zoomBox_->setCurrentIndex(2);
  zoomBox_->setFocusPolicy(Qt::NoFocus);
  // activated fires only on a user choice, so setting the index in SetZoom does not call back
  // here.
  connect(zoomBox_, &QComboBox::activated, this, [this](int index) { Run([&] { SetZoom(kZooms[index]); }); });
  bar_->layout()->addWidget(zoomBox_);
  for (int z : kZooms) {
    AddCommand(
        view, QStringLiteral("Zoom %1 %").arg(z), 0, [this, z] { SetZoom(z); }, false);
  }
}

void TReportDesignerForm::CreatePanes(QWidget* client, QVBoxLayout* layout) {
  auto* split = new QSplitter(Qt::Horizontal, client);
  layout->addWidget(split, 1);
  fields_ = Make<QTreeWidget>(split, QStringLiteral("Campos"));
  fields_->setHeaderLabel(QStringLiteral("Campos"));
  fields_->setSelectionMode(QAbstractItemView::SingleSelection);
  fields_->setToolTip(QStringLiteral("Arrastre un campo a una banda para mostrarlo"));
  // The filter on the tree's viewport implements dragging fields onto the canvas; see
  // FieldListEvent.
  fields_->viewport()->installEventFilter(this);
  auto* scroll = new QScrollArea(split);
  scroll->setBackgroundRole(QPalette::Dark);
  canvas_ = Make<TReportDesignCanvas>(this, scroll, QStringLiteral("Lienzo"));
  scroll->setWidget(canvas_);
  auto* propertyScroll = new QScrollArea(split);
  propertyScroll->setWidgetResizable(true);
  properties_ = Make<TReportPropertyPanel>(this, propertyScroll, QStringLiteral("Propiedades"));
  propertyScroll->setWidget(properties_);
  split->setStretchFactor(1, 1);
  split->setSizes({170, 810, 320});
}

void TReportDesignerForm::SetReport(TReport* report) {
  report_ = report;
  // A null report gives an empty design; undo and redo are cleared because their snapshots
  // belonged to the previous design.
  design_ = report ? report->Design() : TReportDesign();
  undo_.clear();
  redo_.clear();
  selection_ = {};
  RefreshFields();
  Refresh();
}

void TReportDesignerForm::RefreshFields() {
  fields_->clear();
  if (!report_) return;
  for (const TReportDataSet* dataset : ChoosableDataSets(report_)) {
    auto* node = new QTreeWidgetItem(fields_, {dataset->UserName()});
    // The node shows the user name but stores the dataset's Name, which a dropped field writes
    // into its expression.
    node->setData(0, Qt::UserRole, dataset->Name());
    const TDataSource* source = dataset->DataSource();
    const TDataSet* data = source ? source->DataSet() : nullptr;
    // A dataset that is not open shows no fields.
    if (!data || !data->Active()) continue;
    for (int i = 0; i < data->FieldCount(); ++i) {
      new QTreeWidgetItem(node, {data->Fields().Fields(i)->FieldName()});
    }
    node->setExpanded(true);
  }
}

// Null when no command has the caption.
TAction* TReportDesignerForm::Command(const QString& caption) const {
  for (TAction* action : commands_) {
    if (action->Caption() == caption) return action;
  }
  return nullptr;
}

QToolButton* TReportDesignerForm::Button(const QString& text) const {
  for (QToolButton* button : buttons_) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

void TReportDesignerForm::Run(const std::function<void()>& command) { Guard(this, command); }

// No check here: Refresh drops indices that no longer exist.
void TReportDesignerForm::Select(const TDesignSelection& selection) {
  selection_ = selection;
  Refresh();
}

void TReportDesignerForm::SetTool(TDesignTool tool) {
  tool_ = tool;
  for (QToolButton* button : buttons_) {
    const QVariant t = button->property("ovTool");
    // A tool button is checked only for the active drawing tool; dtSelect unchecks them all.
    if (t.isValid()) button->setChecked(t.toInt() == tool && tool != dtSelect);
  }
  canvas_->setCursor(tool == dtSelect ? Qt::ArrowCursor : Qt::CrossCursor);
}

void TReportDesignerForm::SetZoom(int percent) {
  // Values are clamped to 50..200; one not in the list, such as 120, is kept while the combo stays
  // on its previous entry.
  zoom_ = std::clamp(percent, kZooms.front(), kZooms.back());
  const auto* at = std::find(kZooms.begin(), kZooms.end(), zoom_);
  if (at != kZooms.end()) zoomBox_->setCurrentIndex(int(at - kZooms.begin()));
  canvas_->Relayout();
}

void TReportDesignerForm::Refresh() {
  const int bands = int(design_.bands.size());
  // After an undo or a deletion the selected band may be gone (the whole selection is cleared) or
  // some objects may be gone (only their indices are dropped).
  if (selection_.band >= bands) selection_ = {};
  if (selection_.band >= 0) {
    const int objects = int(design_.bands[selection_.band].objects.size());
    std::erase_if(selection_.objects, [objects](int i) { return i >= objects; });
  }
  Command(QStringLiteral("Deshacer"))->SetEnabled(CanUndo());
  Command(QStringLiteral("Rehacer"))->SetEnabled(CanRedo());
  // Delete is enabled whenever a band or object is selected, not just the report.
  Command(QStringLiteral("Eliminar"))->SetEnabled(selection_.band >= 0);
  canvas_->Relayout();
  properties_->Rebuild();
}

// Works on a copy: if fn changes nothing no undo entry is made, so committing an unchanged value
// leaves the history alone. Any real change clears redo.
void TReportDesignerForm::Change(const std::function<void(TReportDesign&)>& fn) {
  TReportDesign changed = design_;
  fn(changed);
  if (changed == design_) return;
  undo_.push_back(std::move(design_));
  redo_.clear();
  design_ = std::move(changed);
  Refresh();
}

// Undo and Redo move whole design snapshots between the two stacks.
void TReportDesignerForm::Undo() {
  if (undo_.empty()) return;
  redo_.push_back(std::move(design_));
  design_ = std::move(undo_.back());
  undo_.pop_back();
  Refresh();
}

void TReportDesignerForm::Redo() {
  if (redo_.empty()) return;
  undo_.push_back(std::move(design_));
  design_ = std::move(redo_.back());
  redo_.pop_back();
  Refresh();
}

void TReportDesignerForm::AddBand(TReportBandKind kind) {
  TReportBand band;
  band.kind = kind;
  // Data bands start 6 mm high, others 10 mm.
  band.height = kind == bkMasterData || kind == bkDetailData ? 6 : 10;
  if (IsDataBand(kind)) {
    const TReportDataSet* main = report_ ? report_->MainDataSet() : nullptr;
    const std::vector<const TReportDataSet*> datasets = ChoosableDataSets(report_);
    // Data bands take the report's main dataset, or else the first one that can be chosen.
    if (!main && !datasets.empty()) main = datasets.front();
    if (main) band.dataset = main->Name();
  }
  int at = 0;
  // Inserted after the last band whose kind is not greater. With bands of kinds 0, 4 and 10, a
  // kind 1 band goes to position 1, keeping bands in enum order.
  for (int b = 0; b < int(design_.bands.size()); ++b) {
    if (design_.bands[b].kind <= kind) at = b + 1;
  }
  Change([&](TReportDesign& d) { d.bands.insert(d.bands.begin() + at, band); });
  Select({at, {}});
}

void TReportDesignerForm::AddObject(int band, TReportObjectKind kind, const QRectF& mm) {
  TReportObject o;
  o.kind = kind;
  o.x = Tenths(mm.left());
  o.y = Tenths(mm.top());
  if (kind == okLine) {
    // A line's second end is the rectangle's bottom-right, which for an unnormalized rectangle is
    // the drag's end point.
    o.x2 = Tenths(mm.right());
    o.y2 = Tenths(mm.bottom());
    o.lineWidth = 0.2;
  } else {
    o.w = Tenths(mm.width());
    o.h = Tenths(mm.height());
  }
  if (kind == okBox) o.lineWidth = 0.2;
  if (kind == okText) o.text = QStringLiteral("Texto");
  if (kind == okPicture) {
    o.picture = ChoosePicture();
    // A cancelled picture choice adds nothing and leaves no undo entry.
    if (o.picture.isEmpty()) return;
  }
  int index = 0;
  Change([&](TReportDesign& d) {
    std::vector<TReportObject>& objects = d.bands[band].objects;
    objects.push_back(o);
    // The index is read inside the change, from the copy Change installs as the design.
    index = int(objects.size()) - 1;
  });
  Select({band, {index}});
}

// A dropped field is as high as the room below it up to 6 mm, never lower than a line of its
// font; the band grows to hold it.
void TReportDesignerForm::DropField(int band, QPointF mm, const QString& dataset, const QString& field) {
  TReportObject o;
  o.x = Tenths(mm.x());
  o.y = Tenths(mm.y());
  o.w = 30;
  const double line = std::ceil(CachedReportFont(o.font).metrics.lineSpacing()) / 10;
  // A band 6 mm high and a drop at y 4 leave 2 mm of room; if a line needs 4.2, the object is 4.2
  // high and the band grows to 8.2.
  o.h = Tenths(qMax(line, qMin(6.0, design_.bands[band].height - o.y)));
  // The text is a "[dataset.field]" expression using the dataset's stored name.
  o.text = QStringLiteral("[%1.%2]").arg(dataset, field);
  int index = 0;
  Change([&](TReportDesign& d) {
    d.bands[band].height = qMax(d.bands[band].height, Tenths(o.y + o.h));
    d.bands[band].objects.push_back(o);
    index = int(d.bands[band].objects.size()) - 1;
  });
  Select({band, {index}});
}

void TReportDesignerForm::DeleteSelection() {
  const TDesignSelection s = selection_;
  if (s.band < 0) return;
  Change([&](TReportDesign& d) {
    // A band selected without objects is deleted together with its objects.
    if (s.objects.empty()) {
      d.bands.erase(d.bands.begin() + s.band);
      return;
    }
    std::vector<TReportObject>& objects = d.bands[s.band].objects;
    // Objects are erased from the highest index down so the indices still to erase stay valid.
    for (auto i = s.objects.rbegin(); i != s.objects.rend(); ++i) objects.erase(objects.begin() + *i);
  });
  Select({});
}

void TReportDesignerForm::Nudge(double dx, double dy, double dw, double dh) {
  const TDesignSelection s = selection_;
  if (s.objects.empty()) return;
  // Only the move is limited; a line's second end and a box's size follow dw and dh, and sizes
  // stop at 0.
  const QPointF move = KeepInside(design_.bands[s.band].objects, s.objects, dx, dy);
  dx = move.x();
  dy = move.y();
  Change([&](TReportDesign& d) {
    for (int i : s.objects) {
      TReportObject& o = d.bands[s.band].objects[i];
      o.x = Tenths(o.x + dx);
      o.y = Tenths(o.y + dy);
      if (o.kind == okLine) {
        o.x2 = Tenths(o.x2 + dx + dw);
        o.y2 = Tenths(o.y2 + dy + dh);
      } else {
        o.w = Tenths(qMax(0.0, o.w + dw));
        o.h = Tenths(qMax(0.0, o.h + dh));
      }
    }
  });
}

void TReportDesignerForm::Preview() {
  if (!report_) return;
  const TReportDesign savedDesign = report_->Design();
  const TPreparedReport savedPrepared = report_->PreparedReport();
  // The report's own design and prepared output come back even if preparing throws, so a preview
  // never commits the working design.
  const auto restore = qScopeGuard([&] {
    report_->SetDesign(savedDesign);
    report_->SetPreparedReport(savedPrepared);
  });
  report_->SetDesign(design_);
  if (!report_->Prepare()) {
    ShowMessage(QStringLiteral("El informe no tiene bandas: no hay nada que mostrar."));
    return;
  }
  report_->ShowPreparedReport();
}

void TReportDesignerForm::ImportDesign() {
  const QString name = OpenFileDialog()(QStringLiteral("Importar diseño"), QString::fromUtf8(kDesignFilter), QString());
  if (name.isEmpty()) return;
  // A file that does not read as a design raises here, before anything changes.
  const TReportDesign imported = ReadReportDesign(ReadReportFile(name));
  // Old indices mean nothing in the imported design; going through Change lets the import be
  // undone.
  selection_ = {};
  Change([&](TReportDesign& d) { d = imported; });
}

void TReportDesignerForm::ExportDesign() {
  const QString name = SaveFileDialog()(QStringLiteral("Exportar diseño"), QString::fromUtf8(kDesignFilter),
                                        design_.title + QStringLiteral(".xml"));
  if (name.isEmpty()) return;
  SaveReportFile(name, WriteReportDesign(design_));
}

bool TReportDesignerForm::eventFilter(QObject* watched, QEvent* event) {
  if (fields_ && watched == fields_->viewport()) {
    bool consumed = false;
    Guard(this, [&] { consumed = FieldListEvent(event); });
    // Consumed events never reach the tree, so it does not scroll or select while a field is
    // dragged.
    if (consumed) return true;
  }
  return TForm::eventFilter(watched, event);
}

// A field dragged from the list: pressed on a field, moved beyond the drag distance, released
// over a band.
bool TReportDesignerForm::FieldListEvent(QEvent* event) {
  // Only mouse events matter; other events pass on.
  const auto* mouse = dynamic_cast<QMouseEvent*>(event);
  if (!mouse) return false;
  const QPoint pos = mouse->position().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      fieldDragging_ = false;
      dragField_.clear();
      const QTreeWidgetItem* item = fields_->itemAt(pos);
      // Only a child item, a field, starts a drag; a dataset node does not. Returning false lets
      // the tree still select the item.
      if (mouse->button() != Qt::LeftButton || !item || !item->parent()) return false;
      dragDataset_ = item->parent()->data(0, Qt::UserRole).toString();
      dragField_ = item->text(0);
      dragPress_ = pos;
      return false;
    }
    case QEvent::MouseMove:
      if (dragField_.isEmpty() || !(mouse->buttons() & Qt::LeftButton)) return false;
      // The drag begins once the pointer has moved the platform's start-drag distance.
      if (!fieldDragging_ && (pos - dragPress_).manhattanLength() >= QApplication::startDragDistance()) {
        fieldDragging_ = true;
        fields_->viewport()->setCursor(Qt::DragCopyCursor);
      }
      return fieldDragging_;
    case QEvent::MouseButtonRelease: {
      if (!fieldDragging_) return false;
      fieldDragging_ = false;
      fields_->viewport()->unsetCursor();
      const QString dataset = std::exchange(dragDataset_, QString());
      const QString field = std::exchange(dragField_, QString());
      // The position goes from the tree's viewport to the canvas through global coordinates, and
      // the canvas decides whether it lies over a band.
      canvas_->DropField(canvas_->mapFromGlobal(fields_->viewport()->mapToGlobal(pos)), dataset, field);
      return true;
    }
    default: return false;
  }
}

// ---- property panel ---------------------------------------------------------------------------

struct TReportPropertyPanel::Row {
  // The type picks the editor widget and how Commit reads the typed value.
  enum Type { rtNumber, rtText, rtExpression, rtGroup, rtCheck, rtChoice, rtInteger, rtPicture, rtColour };
  QString name, label;
  Type type = rtText;
  // The default leaves numbers practically unlimited.
  double minimum = -1e9;  // numbers below it are refused
  QStringList choices;    // rtChoice: the value is the index
  // get reads the row's value from a design and set writes it into one.
  std::function<QVariant(const TReportDesign&)> get;
  std::function<void(TReportDesign&, const QVariant&)> set;
};

namespace {

using Row = TReportPropertyPanel::Row;

QString ShowNumber(double value) {
  // Shortest form with a decimal comma: 12.5 shows "12,5"; ParseNumber accepts either separator.
  return QString::number(value, 'g', QLocale::FloatingPointShortest).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A row over a member reached through at (a generic lambda giving the object, band, page or
// design the member belongs to).
template <typename At, typename M>
Row MemberRow(const char* name, const char* label, Row::Type type, At at, M member, double minimum = -1e9) {
  Row row{QString::fromLatin1(name), QString::fromUtf8(label), type, minimum, {}, {}, {}};
  // The member's own type picks the QVariant conversion in set (bool, double, QString, QByteArray
  // and so on).
  row.get = [at, member](const TReportDesign& d) { return QVariant::fromValue(at(d).*member); };
  row.set = [at, member](TReportDesign& d, const QVariant& v) {
    using Value = std::remove_cvref_t<decltype(at(d).*member)>;
    at(d).*member = v.value<Value>();
  };
  return row;
}

Row ChoiceRow(const char* name, const char* label, QStringList choices, std::function<int(const TReportDesign&)> get,
              std::function<void(TReportDesign&, int)> set) {
  // A choice row's value is the index into its choices.
  Row row{QString::fromLatin1(name), QString::fromUtf8(label), Row::rtChoice, 0, std::move(choices), {}, {}};
  row.get = [get = std::move(get)](const TReportDesign& d) { return QVariant(get(d)); };
  row.set = [set = std::move(set)](TReportDesign& d, const QVariant& v) { set(d, v.toInt()); };
  return row;
}

// The value typed in a number row, at the format's resolution.
double ParseNumber(const Row& row, const QString& text) {
  bool ok = false;
  QString normal = text.trimmed();
  // "12,34" becomes 12.34, checked against the minimum and then kept as 12.3.
  normal.replace(QLatin1Char(','), QLatin1Char('.'));
  const double value = normal.toDouble(&ok);
  if (!ok || !std::isfinite(value)) {
    throw EReportError(QStringLiteral("«%1»: \"%2\" no es un número válido.").arg(row.label, text));
  }
  if (value < row.minimum) {
    throw EReportError(row.minimum == 0
                           ? QStringLiteral("«%1» no puede ser negativo.").arg(row.label)
                           : QStringLiteral("«%1» debe ser al menos %2.").arg(row.label, ShowNumber(row.minimum)));
  }
  return Tenths(value);
}

// Refuses a text whose expressions do not parse (fields are checked when the report is
// prepared: their datasets may not be open while designing).
void CheckExpressions(const Row& row, const QString& text) {
  try {
    // Every field resolves to 0, so only syntax errors show up here.
    const TReportText parsed(text, [](const QString&, const QString&) { return 0; });
  } catch (const EReportError& e) {
    throw EReportError(QStringLiteral("«%1»: %2.").arg(row.label, e.Message()));
  }
}

}  // namespace

TReportPropertyPanel::TReportPropertyPanel(TReportDesignerForm* designer, QWidget* parent)
    : QWidget(parent), designer_(designer) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
}

TReportPropertyPanel::~TReportPropertyPanel() = default;

QWidget* TReportPropertyPanel::Editor(const QString& name) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    // rows_ and editors_ are parallel: the same index gives a row and its widget.
    if (rows_[i].name == name) return editors_[i];
  }
  return nullptr;
}

std::vector<Row> TReportPropertyPanel::Rows() const {
  const TReportDesign& design = designer_->Design();
  const TDesignSelection& s = designer_->Selection();
  std::vector<Row> rows;
  // Four shapes: nothing selected gives report and page rows, a band alone gives band rows, one
  // object gives rows for its kind, and several objects give none.
  if (s.band < 0) {
    const auto report = [](auto& d) -> auto& { return d; };
    const auto page = [](auto& d) -> auto& { return d.page; };
    rows.push_back(MemberRow("title", "Título", Row::rtText, report, &TReportDesign::title));
    rows.push_back(MemberRow("copies", "Copias", Row::rtInteger, report, &TReportDesign::copies, 0));
    rows.push_back(MemberRow("collate", "Intercalar copias", Row::rtCheck, report, &TReportDesign::collate));
    static const QStringList sizes = {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"),
                                      QStringLiteral("Letter"), QStringLiteral("Legal")};
    rows.push_back(ChoiceRow(
        "size", "Tamaño de página", sizes, [](const TReportDesign& d) { return int(sizes.indexOf(d.page.size)); },
        [](TReportDesign& d, int i) { d.page.size = sizes.value(i, d.page.size); }));
    rows.push_back(ChoiceRow(
        "orientation", "Orientación", {QStringLiteral("Vertical"), QStringLiteral("Horizontal")},
        [](const TReportDesign& d) { return d.page.landscape ? 1 : 0; },
        [](TReportDesign& d, int i) { d.page.landscape = i == 1; }));
    rows.push_back(MemberRow("left", "Margen izquierdo (mm)", Row::rtNumber, page, &TReportPage::left, 0));
    rows.push_back(MemberRow("top", "Margen superior (mm)", Row::rtNumber, page, &TReportPage::top, 0));
    rows.push_back(MemberRow("right", "Margen derecho (mm)", Row::rtNumber, page, &TReportPage::right, 0));
    rows.push_back(MemberRow("bottom", "Margen inferior (mm)", Row::rtNumber, page, &TReportPage::bottom, 0));
    return rows;
  }
  const int b = s.band;
  if (s.objects.empty()) {
    const auto band = [b](auto& d) -> auto& { return d.bands[b]; };
    QStringList kinds;
    for (int k = bkReportTitle; k <= bkPageFooter; ++k) kinds << BandKindCaption(TReportBandKind(k));
    rows.push_back(ChoiceRow(
        "kind", "Tipo de banda", kinds, [b](const TReportDesign& d) { return int(d.bands[b].kind); },
        [b](TReportDesign& d, int i) { d.bands[b].kind = TReportBandKind(i); }));
    rows.push_back(MemberRow("height", "Altura (mm)", Row::rtNumber, band, &TReportBand::height, 0));
    // Chosen by their user names; the design keeps the names.
    QStringList datasets(QString{}), captions(QString{});
    for (const TReportDataSet* dataset : ChoosableDataSets(designer_->Report())) {
      datasets << dataset->Name();
      captions << dataset->UserName();
    }
    const QString current = design.bands[b].dataset;
    // A dataset the band names but that cannot be chosen is added so it still shows.
    if (!current.isEmpty() && !datasets.contains(current, Qt::CaseInsensitive)) {
      datasets << current;
      captions << DataSetCaption(designer_->Report(), current);
    }
    rows.push_back(ChoiceRow(
        "dataset", "Conjunto de datos", captions,
        [b, datasets](const TReportDesign& d) { return int(datasets.indexOf(d.bands[b].dataset)); },
        [b, datasets](TReportDesign& d, int i) { d.bands[b].dataset = datasets.value(i); }));
    if (design.bands[b].kind == bkGroupHeader) {
      rows.push_back(MemberRow("group", "Expresión de grupo", Row::rtGroup, band, &TReportBand::group));
    }
    rows.push_back(MemberRow("newPageAfter", "Nueva página después", Row::rtCheck, band, &TReportBand::newPageAfter));
    return rows;
  }
  if (s.objects.size() > 1) return rows;
  const int i = s.objects[0];
  // The lambdas capture the band and object indices, so these rows hold only for the selection
  // they were built for; every Refresh rebuilds them.
  const auto object = [ b, i ](auto& d) -> auto& { return d.bands[b].objects[i]; };
  const auto font = [ b, i ](auto& d) -> auto& { return d.bands[b].objects[i].font; };
  const TReportObjectKind kind = design.bands[b].objects[i].kind;
  if (kind == okText) {
    rows.push_back(MemberRow("text", "Texto", Row::rtExpression, object, &TReportObject::text));
  }
  const bool line = kind == okLine;
  rows.push_back(MemberRow("x", line ? "X1 (mm)" : "X (mm)", Row::rtNumber, object, &TReportObject::x, 0));
  rows.push_back(MemberRow("y", line ? "Y1 (mm)" : "Y (mm)", Row::rtNumber, object, &TReportObject::y, 0));
  if (line) {
    rows.push_back(MemberRow("x2", "X2 (mm)", Row::rtNumber, object, &TReportObject::x2, 0));
    rows.push_back(MemberRow("y2", "Y2 (mm)", Row::rtNumber, object, &TReportObject::y2, 0));
    rows.push_back(MemberRow("width", "Grosor (mm)", Row::rtNumber, object, &TReportObject::lineWidth, 0));
    return rows;
  }
  rows.push_back(MemberRow("w", "Ancho (mm)", Row::rtNumber, object, &TReportObject::w, 0));
  rows.push_back(MemberRow("h", "Alto (mm)", Row::rtNumber, object, &TReportObject::h, 0));
  if (kind == okText) {
    rows.push_back(MemberRow("font", "Fuente", Row::rtText, font, &TReportFont::family));
    rows.push_back(MemberRow("fontSize", "Tamaño de letra", Row::rtNumber, font, &TReportFont::size, 1));
    rows.push_back(MemberRow("bold", "Negrita", Row::rtCheck, font, &TReportFont::bold));
    rows.push_back(MemberRow("italic", "Cursiva", Row::rtCheck, font, &TReportFont::italic));
    rows.push_back(MemberRow("underline", "Subrayado", Row::rtCheck, font, &TReportFont::underline));
    rows.push_back(ChoiceRow(
        "align", "Alineación", {QStringLiteral("Izquierda"), QStringLiteral("Centro"), QStringLiteral("Derecha")},
        [b, i](const TReportDesign& d) { return int(d.bands[b].objects[i].align); },
        [b, i](TReportDesign& d, int a) { d.bands[b].objects[i].align = TReportAlign(a); }));
    rows.push_back(MemberRow("wrap", "Ajustar líneas", Row::rtCheck, object, &TReportObject::wrap));
    rows.push_back(MemberRow("stretch", "Estirar", Row::rtCheck, object, &TReportObject::stretch));
    rows.push_back(MemberRow("shrink", "Reducir hasta que quepa", Row::rtCheck, object, &TReportObject::shrink));
    rows.push_back(MemberRow("format", "Formato", Row::rtText, object, &TReportObject::format));
  }
  if (kind == okPicture) {
    rows.push_back(MemberRow("picture", "Imagen", Row::rtPicture, object, &TReportObject::picture));
    return rows;
  }
  // Reached for text and box objects, since lines and pictures returned earlier.
  rows.push_back(MemberRow("frame", "Marco (mm)", Row::rtNumber, object, &TReportObject::lineWidth, 0));
  static const std::array<std::pair<const char*, const char*>, 4> sides = {{{"frameLeft", "Marco a la izquierda"},
                                                                            {"frameTop", "Marco arriba"},
                                                                            {"frameRight", "Marco a la derecha"},
                                                                            {"frameBottom", "Marco abajo"}}};
  // One bit per side in frameSides: 0 left, 1 top, 2 right, 3 bottom; a left and bottom frame is
  // 9.
  for (unsigned side = 0; side < sides.size(); ++side) {
    Row row{QString::fromLatin1(sides[side].first), QString::fromUtf8(sides[side].second), Row::rtCheck, 0, {}, {}, {}};
    row.get = [b, i, side](const TReportDesign& d) {
      return QVariant(bool(d.bands[b].objects[i].frameSides & (1u << side)));
    };
    row.set = [b, i, side](TReportDesign& d, const QVariant& v) {
      unsigned& sides = d.bands[b].objects[i].frameSides;
      sides = v.toBool() ? sides | (1u << side) : sides & ~(1u << side);
    };
    rows.push_back(std::move(row));
  }
  rows.push_back(MemberRow("fill", "Relleno", Row::rtColour, object, &TReportObject::fill));
  return rows;
}

void TReportPropertyPanel::Rebuild() {
  std::vector<Row> rows = Rows();
  QStringList now, wanted;
  // A row's signature is its name, label and choices.
  for (const Row& r : rows_) now << r.name + r.label + r.choices.join(QLatin1Char('|'));
  for (const Row& r : rows) wanted << r.name + r.label + r.choices.join(QLatin1Char('|'));
  // With the same signatures the editors stay, keeping focus and typed text, and only the rows are
  // swapped for ones whose lambdas capture the current indices, e.g. when moving from one text
  // object to another.
  if (!body_ || now != wanted) {
    Build(std::move(rows));
  } else {
    rows_ = std::move(rows);
  }
  ShowValues();
}

void TReportPropertyPanel::Build(std::vector<Row> rows) {
  // The old editors may be in the middle of their own signal; leaving them commits nothing
  // (their rows may name what is gone).
  if (body_) {
    for (QWidget* editor : editors_) editor->blockSignals(true);
    body_->hide();
    // deleteLater, because this can run inside a signal of one of the old editors.
    body_->deleteLater();
  }
  rows_ = std::move(rows);
  editors_.clear();
  body_ = new QWidget(this);
  layout()->addWidget(body_);
  auto* form = new QFormLayout(body_);
  form->setContentsMargins(0, 0, 0, 0);
  heading_ = new QLabel(body_);
  heading_->setObjectName(QStringLiteral("Encabezado"));
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);
  form->addRow(heading_);
  for (int r = 0; r < int(rows_.size()); ++r) {
    const Row& row = rows_[r];
    QWidget* editor = nullptr;
    if (row.type == Row::rtCheck) {
      auto* check = new QCheckBox(body_);
      check->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
      // Each editor commits its own row index r: a check box or button on click, a combo on a user
      // choice, a line edit when editing ends.
      connect(check, &QCheckBox::clicked, this, [this, r] { Guard(designer_, [&] { Commit(r); }); });
      editor = check;
    } else if (row.type == Row::rtPicture) {
      auto* button = new QPushButton(QStringLiteral("Elegir imagen…"), body_);
      button->setFocusPolicy(Qt::NoFocus);
      connect(button, &QPushButton::clicked, this, [this, r] { Guard(designer_, [&] { Commit(r); }); });
      editor = button;
    } else if (row.type == Row::rtChoice) {
      auto* combo = new QComboBox(body_);
      combo->addItems(row.choices);
      connect(combo, &QComboBox::activated, this, [this, r] { Guard(designer_, [&] { Commit(r); }); });
      editor = combo;
    } else {
      auto* edit = new QLineEdit(body_);
      connect(edit, &QLineEdit::editingFinished, this, [this, r] { Guard(designer_, [&] { Commit(r); }); });
      editor = edit;
    }
    editor->setObjectName(row.name);
    form->addRow(row.label, editor);
    editors_.push_back(editor);
  }
  body_->show();
}

QString TReportPropertyPanel::Heading() const {
  const TDesignSelection& s = designer_->Selection();
  const TReportDesign& design = designer_->Design();
  if (s.band < 0) return QStringLiteral("Informe y página");
  if (s.objects.empty()) return QStringLiteral("Banda: %1").arg(BandKindCaption(design.bands[s.band].kind));
  if (s.objects.size() == 1) return ObjectCaption(design.bands[s.band].objects[s.objects[0]].kind);
  return QStringLiteral("%1 objetos seleccionados").arg(s.objects.size());
}

void TReportPropertyPanel::ShowValues() {
  const TReportDesign& design = designer_->Design();
  heading_->setText(Heading());
  for (size_t r = 0; r < rows_.size(); ++r) {
    const Row& row = rows_[r];
    const QVariant value = row.get(design);
    QWidget* editor = editors_[r];
    // Blocking signals keeps the values set here from committing.
    const QSignalBlocker blocker(editor);
    if (auto* check = qobject_cast<QCheckBox*>(editor)) {
      check->setChecked(value.toBool());
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // An index of -1 leaves the combo with no choice.
      combo->setCurrentIndex(value.toInt());
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
      edit->setText(row.type == Row::rtNumber ? ShowNumber(value.toDouble()) : value.toString());
    }
  }
}

void TReportPropertyPanel::Commit(int r) {
  // A late signal from an editor of a replaced panel may name a row that is gone.
  if (r >= int(rows_.size())) return;
  // Kept as a copy, not a reference into rows_, which Rebuild replaces.
  const Row row = rows_[r];
  QWidget* editor = editors_[r];
  // Whatever happens, the editors show the design afterwards.
  const auto show = qScopeGuard([this] { ShowValues(); });
  QVariant value;
  if (row.type == Row::rtPicture) {
    value = ChoosePicture();
    // A cancelled picture choice changes nothing.
    if (value.toByteArray().isEmpty()) return;
  } else if (auto* check = qobject_cast<QCheckBox*>(editor)) {
    value = check->isChecked();
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    value = combo->currentIndex();
  } else {
    const QString text = static_cast<QLineEdit*>(editor)->text();
    switch (row.type) {
      case Row::rtNumber: value = ParseNumber(row, text); break;
      case Row::rtInteger: {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        // The row's minimum applies, so "Copias" refuses negative numbers.
        if (!ok || number < row.minimum) {
          throw EReportError(QStringLiteral("«%1»: \"%2\" no es un número entero válido.").arg(row.label, text));
        }
        value = number;
        break;
      }
      case Row::rtExpression:
        CheckExpressions(row, text);
        value = text;
        break;
      case Row::rtColour:
        // An empty text clears the fill; any named colour is stored as #rrggbb, so "red" becomes
        // "#ff0000".
        if (!text.trimmed().isEmpty() && !QColor::isValidColorName(text.trimmed())) {
          throw EReportError(QStringLiteral("«%1»: \"%2\" no es un color válido (#rrggbb).").arg(row.label, text));
        }
        value = text.trimmed().isEmpty() ? QString() : QColor(text.trimmed()).name();
        break;
      case Row::rtGroup:
        if (!text.trimmed().isEmpty()) {
          // Wrapped in brackets so the group text is checked as a single expression.
          CheckExpressions(row, QLatin1Char('[') + text + QLatin1Char(']'));
        }
        value = text;
        break;
      default: value = text; break;
    }
  }
  // Goes through Change, so the edit can be undone and a throw above leaves the design untouched.
  designer_->Change([&](TReportDesign& d) { row.set(d, value); });
}

// ---- entry point ------------------------------------------------------------------------------

bool TReport::DesignReport() {
  const TScopedDesigned<TReportDesignerForm> form(nullptr);
  form->SetReport(this);
  form->ShowModal();
  // The form's design replaces the report's design whether or not it changed; the answer tells
  // whether it differed.
  const bool changed = form->Design() != design_;
  design_ = form->Design();
  return changed;
}

}  // namespace ov
