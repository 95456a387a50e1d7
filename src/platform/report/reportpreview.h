// The preview of a prepared report: the page view (zoom, pages, find with its highlight) and
// the file dialogs its load, save and export commands ask for names through.
#pragma once

#include "platform/gui/forms.h"
#include "platform/report/reportmodel.h"

#include <QAbstractScrollArea>
#include <QRectF>

#include <functional>

class QComboBox;
class QLabel;
class QToolButton;

namespace ov {

class TReport;

// Asks for a file name to save to or open; empty when cancelled. The default shows Qt's file
// dialog; tests script it.
using TFileDialog = std::function<QString(const QString& caption, const QString& filter, const QString& name)>;
TFileDialog& SaveFileDialog();
TFileDialog& OpenFileDialog();

enum TPreviewZoom { pzWholePage, pzFitWidth, pzPercent };

// One page of a prepared report at a time, on a grey background, scrolled when larger than the
// view.
class TReportPreviewView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TReportPreviewView(QWidget* parent = nullptr);

  // The report shown (not owned); the first page, no match.
  void SetReport(const TPreparedReport* report);
  int PageCount() const;
  // 1-based; clamped to the pages there are.
  int Page() const { return page_; }
  void SetPage(int page);

  TPreviewZoom ZoomMode() const { return zoom_; }
  // Percent for pzPercent (10 to 800); the modes that fit compute their own.
  void SetZoom(TPreviewZoom mode, int percent = 100);
  // The scale in use, in percent of the page's real size on the screen.
  int ZoomPercent() const;
  // Steps through 25, 50, 75, 100, 150, 200, 400 %.
  void ZoomIn();
  void ZoomOut();

  // The next text holding what (ignoring case) after the last match, or from the first page
  // when what changed; goes to its page and highlights it. False when there is none further.
  bool Find(const QString& what);
  // The highlighted text's rectangle on its page, in millimetres (null when none).
  QRectF Highlight() const { return highlight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  double PixelsPerMM() const;
  QSizeF PageSizeMM() const;
  void UpdateScrollBars();

  const TPreparedReport* report_ = nullptr;
  int page_ = 1;
  TPreviewZoom zoom_ = pzWholePage;
  int percent_ = 100;
  QString findText_;
  // The last match: page, band and object indexes.
  int matchPage_ = -1, matchBand_ = -1, matchObject_ = -1;
  QRectF highlight_;
};

// The preview's contents: the commands (zoom, pages, load, save, print, find, help, close and
// the four exports) above the page view of a report's prepared pages. Every command is guarded:
// its exceptions go to the application's handler.
class TReportPreviewPanel : public TWinControl {
  Q_OBJECT

 public:
  explicit TReportPreviewPanel(ComponentCore* owner, QWidget* parent = nullptr);

  // The report whose prepared pages are shown (not owned).
  void SetReport(TReport* report);
  TReportPreviewView& View() const { return *view_; }
  // The command button of that text ("PDF", "Buscar", ...).
  QToolButton* Button(const QString& text) const;

  // The preview's keys: PgUp, PgDn, Home, End, +, -, Ctrl+F, F3 and Esc; false for others.
  bool HandleKey(int qtKey, Qt::KeyboardModifiers modifiers);

  // Asks for a text and finds its first match; FindNext goes on with the same text.
  void FindText();
  void FindNext();
  void Export(int format);  // a TReportExportFormat
  void SavePrepared();
  void LoadPrepared();
  void Print();

  // The close command (button and Esc).
  std::function<void()> OnCloseRequest;
  // The help command; nothing happens while it is empty.
  std::function<void()> OnHelp;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* AddButton(const QString& text, const QString& hint, std::function<void()> command);
  // Runs a command guarded, then shows the page and zoom it leaves.
  void Run(const std::function<void()>& command);
  void ShowPage();
  void ZoomChosen(int index);
  TReport& Report() const;

  TReport* report_ = nullptr;
  TReportPreviewView* view_;
  QComboBox* zoom_;
  QLabel* pageLabel_;
  QList<QToolButton*> buttons_;
  QString findText_;
};

// The modal preview window of a report (TReport::ShowPreparedReport).
class TReportPreviewForm : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;

  void SetReport(TReport* report);
  TReportPreviewPanel& Panel() const { return *panel_; }

 protected:
  void CreateComponents() override;
  void KeyDown(int& key, TShiftState shift) override;

 private:
  TReportPreviewPanel* panel_ = nullptr;
};

}  // namespace ov
