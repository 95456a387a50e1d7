/*
 * Shows a prepared report one page at a time, with page navigation, zoom, text search, printing,
 * export and saving or opening prepared reports. TReportPreviewView is a scroll area that keeps
 * the current page, the zoom and the last search match, and paints the page through RenderPage at
 * the scale PixelsPerMM gives. TReportPreviewPanel puts a zoom box and a row of buttons above the
 * view and a page label below it, and runs every command through Run, which wraps it in Guard and
 * refreshes the label afterwards. TReportPreviewForm hosts the panel, passes key presses to
 * HandleKey and closes on the panel's close request. The view holds only a pointer to the report's
 * prepared report, so after that report is replaced the view must be given it again, as
 * LoadPrepared does.
 */
#include "platform/report/reportpreview.h"
#include "platform/make.h"

#include "platform/apphooks.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/keyboard.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportexport.h"
#include "platform/report/reportrender.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>

#include <algorithm>
#include <array>

namespace ov {

namespace {

constexpr int kMargin = 12;  // pixels of grey around the page
// Must stay ascending, because ZoomIn and ZoomOut search it with upper_bound and lower_bound; the
// zoom box lists these steps from index 2 on.
constexpr std::array<int, 7> kZoomSteps = {25, 50, 75, 100, 150, 200, 400};
// The height of the command bar; the view starts below it.
constexpr int kBarHeight = 30;  // the commands above the page; the page number below it

struct ExportKind {
  const char* button;
  const char* filter;
  const char* extension;
};
// In the order of TReportExportFormat.
constexpr std::array<ExportKind, 4> kExports = {{{"Texto", "Texto (*.txt)", ".txt"},
                                                 {"HTML", "HTML (*.html)", ".html"},
                                                 {"CSV", "CSV (*.csv)", ".csv"},
                                                 {"PDF", "PDF (*.pdf)", ".pdf"}}};
const char* const kPreparedFilter = "Informe preparado (*.ovp)";

// The name proposed for a file of the report: its title with the extension, in its export folder.
QString ProposedName(const TReport& report, const char* extension) {
  // A slash in the title becomes an underscore so the title cannot name a subfolder: "Ventas 1/2"
  // with ".pdf" gives "Ventas 1_2.pdf".
  const QString name =
      QString(report.PreparedReport().title).replace(QLatin1Char('/'), QLatin1Char('_')) + QLatin1String(extension);
  // With no export folder the bare name is proposed, and the dialog picks the folder.
  return report.ExportFolder().isEmpty() ? name : QDir(report.ExportFolder()).filePath(name);
}

}  // namespace

// Returned by reference, so assigning another function to it changes the save dialog that Export
// and SavePrepared use from then on.
TFileDialog& SaveFileDialog() {
  static TFileDialog dialog = [](const QString& caption, const QString& filter, const QString& name) {
    return QFileDialog::getSaveFileName(nullptr, caption, name, filter);
  };
  return dialog;
}

// Replaceable in the same way, for LoadPrepared.
TFileDialog& OpenFileDialog() {
  static TFileDialog dialog = [](const QString& caption, const QString& filter, const QString& name) {
    return QFileDialog::getOpenFileName(nullptr, caption, name, filter);
  };
  return dialog;
}

TReportPreviewView::TReportPreviewView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

// Resets the page and the search, because match indices refer to the previous report; a null
// report is allowed and paints only the grey background.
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
  // The upper bound is at least 1, so a report without pages stays on page 1. With 5 pages, 0
  // becomes 1 and 7 becomes 5. An unchanged page returns early and keeps the scroll position.
  page = std::clamp(page, 1, qMax(1, PageCount()));
  if (page == page_) return;
  page_ = page;
  verticalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

void TReportPreviewView::SetZoom(TPreviewZoom mode, int percent) {
  zoom_ = mode;
  // In whole-page and fit-width modes the stored percent is kept but PixelsPerMM ignores it.
  percent_ = std::clamp(percent, 10, 800);
  UpdateScrollBars();
  viewport()->update();
}

void TReportPreviewView::ZoomIn() {
  const int now = ZoomPercent();
  // Starts from the effective percent, so it also works out of a fit mode: 88 goes to 100, 100 to
  // 150, and 400 or more stays at 400.
  const auto* next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), now);
  SetZoom(pzPercent, next == kZoomSteps.end() ? kZoomSteps.back() : *next);
}

void TReportPreviewView::ZoomOut() {
  const int now = ZoomPercent();
  // lower_bound finds the first step at or above now, and the step before it is taken: 100 or 88
  // goes to 75, and 25 or less stays at 25.
  const auto* below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), now);
  SetZoom(pzPercent, below == kZoomSteps.begin() ? kZoomSteps.front() : *(below - 1));
}

QSizeF TReportPreviewView::PageSizeMM() const {
  // With no pages an A4 size is used, so the scale still has a page to fit.
  return PageCount() ? report_->pages[page_ - 1].size : QSizeF(210, 297);
}

double TReportPreviewView::PixelsPerMM() const {
  const QSizeF size = PageSizeMM();
  // The qMax keeps both fit scales positive when the viewport is smaller than its margins.
  const double width = qMax(1, viewport()->width() - 2 * kMargin) / size.width();
  const double height = qMax(1, viewport()->height() - 2 * kMargin) / size.height();
  switch (zoom_) {
    case pzWholePage: return qMin(width, height);
    case pzFitWidth: return width;
    case pzPercent: break;
  }
  // At 100 % a millimetre takes dpi / 25.4 pixels; at 96 dpi that is about 3.78, so a 210 mm page
  // is about 794 pixels wide.
  return logicalDpiX() / 25.4 * percent_ / 100;
}

// The inverse of PixelsPerMM, so fit modes report an effective percent: fitting width in an
// 818-pixel viewport gives (818 - 24) / 210 = 3.78 px/mm, which is 100 % at 96 dpi.
int TReportPreviewView::ZoomPercent() const { return qRound(PixelsPerMM() * 25.4 / logicalDpiX() * 100); }

bool TReportPreviewView::Find(const QString& what) {
  if (!report_ || what.isEmpty()) return false;
  // A new text restarts at the first object; the same text continues after the last match. The
  // search does not wrap, so once it runs past the last match it keeps returning false until the
  // text changes or SetReport resets it.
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
        // Only text objects are searched, case-insensitively, in their whole evaluated text, not
        // in their laid-out lines.
        if (object.kind != okText || !object.text.contains(what, Qt::CaseInsensitive)) continue;
        matchPage_ = p;
        matchBand_ = b;
        matchObject_ = o;
        // Kept in page millimetres; paintEvent passes it to RenderPage only while its page is
        // shown.
        highlight_ = QRectF(object.x, object.y, object.w, object.h);
        // SetPage runs first: it resets the scroll and updates the ranges for the new page, and
        // the next line scrolls within them.
        SetPage(p + 1);
        // Brings the match's top to the middle of the viewport; QScrollBar clamps a negative value
        // to 0.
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
  // A range of 0 means the page, with its margins, fits in that direction.
  horizontalScrollBar()->setRange(0, qMax(0, width - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(0, qMax(0, height - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

void TReportPreviewView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A resize changes the scale in the fit modes, so the ranges follow it.
  UpdateScrollBars();
}

void TReportPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), QColor(128, 128, 128));
  if (!PageCount()) return;
  const TPreparedPage& page = report_->pages[page_ - 1];
  const double scale = PixelsPerMM();
  const QSizeF size = page.size * scale;
  // The page is centred while it is narrower than the viewport; otherwise it starts one margin in
  // and moves with the scroll bar.
  const double left = qMax<double>(kMargin, (viewport()->width() - size.width()) / 2) - horizontalScrollBar()->value();
  const double top = kMargin - verticalScrollBar()->value();
  // A dark copy offset by 3 pixels, painted first, shows as a shadow under the white page.
  painter.fillRect(QRectF(QPointF(left + 3, top + 3), size), QColor(64, 64, 64));
  painter.fillRect(QRectF(QPointF(left, top), size), Qt::white);
  // After the translation RenderPage draws from the page's top-left corner.
  painter.translate(left, top);
  QList<QRectF> highlight;
  if (!highlight_.isNull() && matchPage_ == page_ - 1) highlight << highlight_;
  RenderPage(painter, page, scale, highlight);
}

TReportPreviewPanel::TReportPreviewPanel(ComponentCore* owner, QWidget* parent)
    : TWinControl(owner, parent),
      view_(new TReportPreviewView(this)),
      zoom_(new QComboBox(this)),
      pageLabel_(new QLabel(this)) {
  // Indices 0 and 1 are the fit modes and index 2 onward are kZoomSteps; ZoomChosen and ShowPage
  // rely on this offset of 2.
  zoom_->addItems({QStringLiteral("Página completa"), QStringLiteral("Ancho de página")});
  for (int step : kZoomSteps) zoom_->addItem(QStringLiteral("%1 %").arg(step));
  zoom_->setToolTip(QStringLiteral("Zoom"));
  zoom_->setFocusPolicy(Qt::NoFocus);
  // activated is emitted only for a choice the user makes, so ShowPage's setCurrentIndex does not
  // trigger ZoomChosen again.
  connect(zoom_, &QComboBox::activated, this, [this](int index) { Run([&] { ZoomChosen(index); }); });
  AddButton(QStringLiteral("|<"), QStringLiteral("Primera página"), [this] { view_->SetPage(1); });
  AddButton(QStringLiteral("<"), QStringLiteral("Página anterior"), [this] { view_->SetPage(view_->Page() - 1); });
  AddButton(QStringLiteral(">"), QStringLiteral("Página siguiente"), [this] { view_->SetPage(view_->Page() + 1); });
  AddButton(QStringLiteral(">|"), QStringLiteral("Última página"), [this] { view_->SetPage(view_->PageCount()); });
  AddButton(QStringLiteral("Abrir"), QStringLiteral("Abrir un informe preparado"), [this] { LoadPrepared(); });
  AddButton(QStringLiteral("Guardar"), QStringLiteral("Guardar el informe preparado"), [this] { SavePrepared(); });
  AddButton(QStringLiteral("Imprimir"), QStringLiteral("Imprimir el informe"), [this] { Print(); });
  AddButton(QStringLiteral("Buscar"), QStringLiteral("Buscar un texto (Ctrl+F, F3 el siguiente)"),
            [this] { FindText(); });
  // The loop index is passed on as the TReportExportFormat, so kExports must follow that enum's
  // order.
  for (int f = 0; f < int(kExports.size()); ++f) {
    AddButton(QString::fromLatin1(kExports[f].button),
              QStringLiteral("Exportar a %1").arg(QLatin1String(kExports[f].button)), [this, f] { Export(f); });
  }
  AddButton(QStringLiteral("Ayuda"), QStringLiteral("Ayuda"), [this] {
    if (OnHelp) OnHelp();
  });
  AddButton(QStringLiteral("Cerrar"), QStringLiteral("Cerrar la vista previa (Esc)"), [this] {
    if (OnCloseRequest) OnCloseRequest();
  });
  ShowPage();
}

void TReportPreviewPanel::SetReport(TReport* report) {
  report_ = report;
  // With a null report the view is cleared, and any command that needs Report() raises an internal
  // error.
  view_->SetReport(report ? &report->PreparedReport() : nullptr);
  ShowPage();
}

TReport& TReportPreviewPanel::Report() const {
  if (!report_) RaiseInternalError(QStringLiteral("TReportPreviewPanel"), QStringLiteral("sin informe"));
  return *report_;
}

void TReportPreviewPanel::Run(const std::function<void()>& command) {
  Guard(this, [&] {
    command();
    // Every command is followed by ShowPage, so the label and the zoom box match the view.
    ShowPage();
  });
}

QToolButton* TReportPreviewPanel::AddButton(const QString& text, const QString& hint, std::function<void()> command) {
  auto* button = new QToolButton(this);
  button->setText(text);
  button->setToolTip(hint);
  button->setFocusPolicy(Qt::NoFocus);
  connect(button, &QToolButton::clicked, this, [this, command = std::move(command)] { Run(command); });
  // Creation order is the order resizeEvent lays the buttons out in, left to right.
  buttons_ << button;
  return button;
}

QToolButton* TReportPreviewPanel::Button(const QString& text) const {
  for (QToolButton* button : buttons_) {
    // The first button with exactly this text; null when there is none.
    if (button->text() == text) return button;
  }
  return nullptr;
}

void TReportPreviewPanel::resizeEvent(QResizeEvent* event) {
  TWinControl::resizeEvent(event);
  int x = 4;
  zoom_->setGeometry(x, 3, 140, kBarHeight - 6);
  x += 144;
  for (QToolButton* button : buttons_) {
    // A button is at least 26 pixels wide; the buttons are 2 pixels apart and start after the
    // 140-pixel zoom box.
    const int width = qMax(kBarHeight - 4, button->sizeHint().width());
    button->setGeometry(x, 2, width, kBarHeight - 4);
    x += width + 2;
  }
  const int status = pageLabel_->sizeHint().height() + 4;
  pageLabel_->setGeometry(6, height() - status, qMax(0, width() - 12), status);
  // The view fills the space between the command bar and the page label.
  view_->setGeometry(0, kBarHeight, width(), qMax(0, height() - kBarHeight - status));
}

void TReportPreviewPanel::ShowPage() {
  pageLabel_->setText(QStringLiteral("Página %1 de %2").arg(view_->Page()).arg(view_->PageCount()));
  const int percent = view_->ZoomPercent();
  const auto* step = std::find(kZoomSteps.begin(), kZoomSteps.end(), percent);
  // The box is updated only in percent mode on an exact step; ZoomIn from 88 reaches 100, and the
  // box selects index 2 + 3 = 5.
  if (view_->ZoomMode() == pzPercent && step != kZoomSteps.end()) {
    zoom_->setCurrentIndex(2 + int(step - kZoomSteps.begin()));
  }
}

void TReportPreviewPanel::ZoomChosen(int index) {
  if (index < 2) {
    view_->SetZoom(index == 0 ? pzWholePage : pzFitWidth);
  } else {
    view_->SetZoom(pzPercent, kZoomSteps[index - 2]);
  }
  ShowPage();
}

bool TReportPreviewPanel::HandleKey(int key, Qt::KeyboardModifiers modifiers) {
  const bool ctrl = modifiers & Qt::ControlModifier;
  std::function<void()> command;
  // Keys other than F are taken with any modifiers; F acts only with Ctrl.
  switch (key) {
    case Qt::Key_PageUp: command = [this] { view_->SetPage(view_->Page() - 1); }; break;
    case Qt::Key_PageDown: command = [this] { view_->SetPage(view_->Page() + 1); }; break;
    case Qt::Key_Home: command = [this] { view_->SetPage(1); }; break;
    case Qt::Key_End: command = [this] { view_->SetPage(view_->PageCount()); }; break;
    case Qt::Key_Plus: command = [this] { view_->ZoomIn(); }; break;
    case Qt::Key_Minus: command = [this] { view_->ZoomOut(); }; break;
    case Qt::Key_F3: command = [this] { FindNext(); }; break;
    case Qt::Key_F:
      if (ctrl) command = [this] { FindText(); };
      break;
    case Qt::Key_Escape:
      command = [this] {
        if (OnCloseRequest) OnCloseRequest();
      };
      break;
    default: break;
  }
  // A false result leaves the key to the form.
  if (!command) return false;
  Run(command);
  return true;
}

void TReportPreviewPanel::FindText() {
  QString text = findText_;
  // Proposes the last text; cancelling or leaving the text empty keeps the current search.
  if (!InputQuery(QStringLiteral("Buscar"), QStringLiteral("Texto a buscar:"), text) || text.isEmpty()) {
    return;
  }
  findText_ = text;
  FindNext();
}

void TReportPreviewPanel::FindNext() {
  // With no text yet, F3 asks for one first.
  if (findText_.isEmpty()) return FindText();
  if (!view_->Find(findText_)) {
    ShowMessage(QStringLiteral("No se ha encontrado \"%1\".").arg(findText_));
  }
}

void TReportPreviewPanel::Export(int format) {
  const ExportKind& kind = kExports[format];
  const QString name = SaveFileDialog()(QStringLiteral("Exportar a %1").arg(QLatin1String(kind.button)),
                                        QString::fromLatin1(kind.filter), ProposedName(Report(), kind.extension));
  if (name.isEmpty()) return;
  // Shows the busy cursor while the export runs.
  TBusyCursor busy;
  ExportReport(Report().PreparedReport(), TReportExportFormat(format), name);
}

void TReportPreviewPanel::SavePrepared() {
  const QString name = SaveFileDialog()(QStringLiteral("Guardar el informe preparado"),
                                        QString::fromLatin1(kPreparedFilter), ProposedName(Report(), ".ovp"));
  if (name.isEmpty()) return;
  SaveReportFile(name, WritePreparedReport(Report().PreparedReport()));
}

void TReportPreviewPanel::LoadPrepared() {
  const QString name =
      OpenFileDialog()(QStringLiteral("Abrir un informe preparado"), QString::fromLatin1(kPreparedFilter), QString());
  if (name.isEmpty()) return;
  // If reading raises, SetPreparedReport is not reached and the current report stays in place.
  Report().SetPreparedReport(ReadPreparedReport(ReadReportFile(name)));
  // Points the view at the new prepared report, which also returns it to page 1 and clears the
  // search.
  view_->SetReport(&Report().PreparedReport());
}

void TReportPreviewPanel::Print() { Report().PrintWithDialog(); }

void TReportPreviewForm::CreateComponents() {
  TForm::CreateComponents();
  SetCaption(QStringLiteral("Vista preliminar"));
  SetBounds(0, 0, 760, 740);
  SetPosition(poScreenCenter);
  // With key preview on, the form's KeyDown sees keys before the focused control does.
  SetKeyPreview(true);
  panel_ = Make<TReportPreviewPanel>(this, this, QStringLiteral("PanelPreliminar"));
  panel_->SetAlign(alClient);
  panel_->OnCloseRequest = [this] { Close(); };
}

void TReportPreviewForm::SetReport(TReport* report) {
  panel_->SetReport(report);
  SetCaption(report ? QStringLiteral("Vista preliminar - ") + report->PreparedReport().title
                    : QStringLiteral("Vista preliminar"));
  // Gives the view the focus, so the keyboard acts on the preview from the start.
  panel_->View().setFocus();
}

void TReportPreviewForm::KeyDown(int& key, TShiftState shift) {
  TForm::KeyDown(key, shift);
  const int qtKey = QtKeyOf(key);
  // Keys with no Qt equivalent are skipped; a handled key is set to 0 so nothing else processes
  // it.
  if (key && qtKey && panel_->HandleKey(qtKey, Qt::KeyboardModifiers(QtModifiersOf(shift)))) {
    key = 0;
  }
}

void TReport::ShowPreparedReport() {
  // Shows this report's prepared report in a modal preview form and returns when that form closes.
  const TScopedDesigned<TReportPreviewForm> form(nullptr);
  form->SetReport(this);
  form->ShowModal();
}

}  // namespace ov
