// The report designer: a modal window that edits a copy of a report's design with the mouse
// and the keyboard (bands stacked on a millimetre grid, their objects, the field list of the
// report's datasets and the property panel) and hands it back when it closes.
#pragma once

#include "platform/gui/forms.h"
#include "platform/report/reportmodel.h"

#include <QPoint>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class QWidget;

namespace ov {

class TAction;
class TActionLink;
class TMenuItem;
class TReport;
class TReportDesignerForm;
class TReportPropertyPanel;

// What the designer has selected: objects of one band, or a band alone, or nothing (then the
// panel shows the page and the report).
struct TDesignSelection {
  int band = -1;
  std::vector<int> objects;  // indexes in the band, ascending
  bool operator==(const TDesignSelection&) const = default;
};

// What a press on the canvas draws: nothing (it selects), or a new object.
enum TDesignTool { dtSelect, dtText, dtLine, dtBox, dtPicture };

// The Spanish name of a band kind ("Datos maestros").
QString BandKindCaption(TReportBandKind kind);

// The bands one under another, each under a caption strip with its kind and dataset, at the
// designer's zoom on a 1 mm grid. The mouse selects, moves, resizes and draws; the arrows move
// the selection by 1 mm and Shift+arrows resize it.
class TReportDesignCanvas : public TCustomControl {
  Q_OBJECT

 public:
  TReportDesignCanvas(TReportDesignerForm* designer, QWidget* parent);

  double PixelsPerMM() const;
  // The pixel of the point (millimetres from the band's top left corner) on the canvas.
  QPoint PointAt(int band, QPointF mm) const;
  // The band's body and its caption strip on the canvas.
  QRect BandRect(int band) const;
  QRect CaptionRect(int band) const;
  // The canvas follows the design's bands, the page width and the zoom.
  void Relayout();
  // A field dropped at the pixel: a text in the band there; false outside the bands.
  bool DropField(QPoint pixel, const QString& dataset, const QString& field);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void KeyDown(int& key, TShiftState shift) override;

 private:
  enum DragKind { dkNone, dkMove, dkResize, dkDraw, dkBandHeight };
  // Which band a pixel falls in (its body or caption), -1 for none.
  int BandAt(QPoint pixel) const;
  // The band-relative millimetres of a pixel.
  QPointF MMAt(int band, QPoint pixel) const;
  QRectF ObjectPixels(int band, const TReportObject& object) const;
  // The handle under the pixel of the only selected object: 0-7 around a rectangle (clockwise
  // from the top left), 0-1 at a line's ends; -1 for none.
  int HandleAt(QPoint pixel) const;
  std::vector<QPointF> Handles(int band, const TReportObject& object) const;
  int ObjectAt(int band, QPoint pixel) const;
  void DragTo(QPoint pixel);
  void PaintBand(QPainter& painter, int band);
  // The object's fill and frame as they print.
  void PaintFrameOf(QPainter& painter, int band, const TReportObject& object) const;

  TReportDesignerForm* designer_;
  DragKind drag_ = dkNone;
  int dragBand_ = -1;
  int dragHandle_ = -1;
  std::vector<int> dragObjects_;  // the selection the drag moves or resizes
  QPoint pressPixel_;
  QPoint dragPixel_;  // where the mouse is while drawing
  QPointF pressMM_;
  TReportDesign dragStart_;  // the design as the drag found it
};

class TReportDesignerForm : public TForm {
  Q_OBJECT

 public:
  explicit TReportDesignerForm(ComponentCore* owner = nullptr);
  ~TReportDesignerForm() override;

  // Edits a copy of the report's design (the report is not changed until the caller takes
  // Design() back).
  void SetReport(TReport* report);
  TReport* Report() const { return report_; }
  const TReportDesign& Design() const { return design_; }
  const TDesignSelection& Selection() const { return selection_; }
  void Select(const TDesignSelection& selection);
  TDesignTool Tool() const { return tool_; }
  void SetTool(TDesignTool tool);
  int Zoom() const { return zoom_; }
  void SetZoom(int percent);

  TReportDesignCanvas& Canvas() const { return *canvas_; }
  QTreeWidget& FieldList() const { return *fields_; }
  TReportPropertyPanel& Properties() const { return *properties_; }
  // The command of that caption ("Deshacer", "Eliminar", ...); null when none.
  TAction* Command(const QString& caption) const;
  // The tool bar's button of that text.
  QToolButton* Button(const QString& text) const;

  // One change of the design: fn edits a working copy; when the result differs, the design
  // before it is kept for undo and the redo list is cleared. An exception leaves the design
  // as it was.
  void Change(const std::function<void(TReportDesign&)>& fn);
  void Undo();
  void Redo();
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // Adds a band of the kind at its place in the order of kinds (after the last band of the
  // same or an earlier kind); data bands walk the first report dataset. Selects it.
  void AddBand(TReportBandKind kind);
  // A new object in the band: texts, boxes and pictures fill the rectangle, lines run from
  // its top left to its bottom right corner (millimetres from the band's corner). A picture
  // asks for its file first; nothing is added when none is chosen. Selects it.
  void AddObject(int band, TReportObjectKind kind, const QRectF& mm);
  // A "[dataset.FIELD]" text at the point of the band.
  void DropField(int band, QPointF mm, const QString& dataset, const QString& field);
  // Removes the selected objects, or the selected band with its objects.
  void DeleteSelection();
  // Moves (dx, dy) or resizes (dw, dh) the selected objects by millimetres; a move stops at
  // the band's left and top edges.
  void Nudge(double dx, double dy, double dw, double dh);

  // The report prepared from the current design in the preview (the report keeps its own
  // design and prepared pages).
  void Preview();
  // The design from an .xml file / to an .xml file, through the file dialogs.
  void ImportDesign();
  void ExportDesign();

 protected:
  void CreateComponents() override;

 private:
  friend class TReportDesignCanvas;
  // The window's parts: a command in a menu and, onBar, a button on the bar; a drawing tool; the
  // band kind and zoom choosers; the field list, canvas and property panes.
  void AddCommand(TMenuItem* parent, const QString& caption, TShortCut shortCut, std::function<void()> fn, bool onBar);
  void AddTool(TMenuItem* insert, const QString& caption, TDesignTool tool);
  void CreateBandControls(TMenuItem* insert);
  void CreateZoomControls(TMenuItem* view);
  void CreatePanes(QWidget* client, QVBoxLayout* layout);
  // The field list from the report's datasets (an open dataset lists its fields).
  void RefreshFields();
  void Run(const std::function<void()>& command);
  // The selection cut to what exists, then the canvas and the panel shown again.
  void Refresh();
  bool FieldListEvent(QEvent* event);
  bool eventFilter(QObject* watched, QEvent* event) override;

  TReport* report_ = nullptr;
  TReportDesign design_;
  TDesignSelection selection_;
  std::vector<TReportDesign> undo_, redo_;
  TDesignTool tool_ = dtSelect;
  int zoom_ = 100;
  TReportDesignCanvas* canvas_ = nullptr;
  QTreeWidget* fields_ = nullptr;
  TReportPropertyPanel* properties_ = nullptr;
  QComboBox* bandKinds_ = nullptr;
  QComboBox* zoomBox_ = nullptr;
  QWidget* bar_ = nullptr;  // the command bar above the panes
  std::vector<TAction*> commands_;
  std::vector<QToolButton*> buttons_;
  std::vector<std::unique_ptr<TActionLink>> links_;  // the buttons' links to their actions
  // A field taken from the list with the mouse: its dataset and name, and the press point.
  QString dragDataset_, dragField_;
  QPoint dragPress_;
  bool fieldDragging_ = false;
};

// The properties of the selection (one object, a band) or of the page and the report; each
// editor writes its value when it is done with (Enter, leaving it, a choice), and a value that
// cannot be valid is refused with its message.
class TReportPropertyPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TReportPropertyPanel(TReportDesignerForm* designer, QWidget* parent = nullptr);
  ~TReportPropertyPanel() override;

  // The editors again for the designer's selection and design.
  void Rebuild();
  // The editor of the property (its object name: "x", "text", "bold", "group", "title"...).
  QWidget* Editor(const QString& name) const;

  // One property: its editor's name, label and kind, and how it reads and writes the design.
  struct Row;

 private:
  std::vector<Row> Rows() const;
  // What is selected, over the editors: the report, a band with its kind, an object's kind.
  QString Heading() const;
  // The editors for the rows (the old ones go after the current event).
  void Build(std::vector<Row> rows);
  // Each editor shows its row's value in the design.
  void ShowValues();
  // Checks the editor's value and writes it to the design; raises EReportError with the
  // reason for a value that cannot be valid (the design stays as it was).
  void Commit(int row);

  TReportDesignerForm* designer_;
  QWidget* body_ = nullptr;
  QLabel* heading_ = nullptr;
  std::vector<Row> rows_;
  std::vector<QWidget*> editors_;
};

}  // namespace ov
