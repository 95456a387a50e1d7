// The report component and its datasets: a design loaded from or saved to a stream, prepared
// into pages from the report datasets of its owner, then previewed, printed or exported.
#pragma once

#include "platform/component.h"
#include "platform/datasource.h"
#include "platform/report/reportmodel.h"

#include <QPointer>
#include <QString>

#include <vector>

namespace ov {

class TStream;

// The report's access to a dataset of its form: a name (the one the design uses) and a data
// source. Reports walk it with First, Next, Eof and FieldByName only. A detail dataset follows
// its master while preparing only when it does so by itself (a master-detail memory table, a
// parameterised query on its master's source): a link that a timer drives, as the framework's
// dataset levels are, does not run while preparing; such reports read one dataset per band.
class TReportDataSet : public TComponent {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)

 public:
  explicit TReportDataSet(ComponentCore* owner = nullptr);
  ~TReportDataSet() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source) { dataSource_ = source; }
  // The name the designer shows the user (its Name when none was given); designs use Name.
  QString UserName() const { return userName_.isEmpty() ? Name() : userName_; }
  void SetUserName(const QString& name) { userName_ = name; }

  // Raises EReportError when the source has no open dataset; so do the others.
  void CheckOpen() const;
  void First();
  void Next();
  bool Eof() const;
  TField* FindField(const QString& name) const;
  // The open dataset; raises like CheckOpen.
  TDataSet& Data() const;

 private:
  QPointer<TDataSource> dataSource_;
  QString userName_;
};

class TReport : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString Title READ Title WRITE SetTitle)
  Q_PROPERTY(int DefaultCopies READ DefaultCopies WRITE SetDefaultCopies)
  Q_PROPERTY(bool Collate READ Collate WRITE SetCollate)

 public:
  explicit TReport(ComponentCore* owner = nullptr);
  ~TReport() override;

  const TReportDesign& Design() const { return design_; }
  void SetDesign(const TReportDesign& design) { design_ = design; }
  // The design's text from the stream's position to its end. A text that is not a design of
  // ours raises and leaves the report as it was.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  const QString& Title() const { return design_.title; }
  void SetTitle(const QString& title) { design_.title = title; }
  int DefaultCopies() const { return design_.copies; }
  void SetDefaultCopies(int copies) { design_.copies = copies; }
  bool Collate() const { return design_.collate; }
  void SetCollate(bool collate) { design_.collate = collate; }
  // The folder in which the preview proposes its exports and saved reports; empty: the name alone.
  const QString& ExportFolder() const { return exportFolder_; }
  void SetExportFolder(const QString& folder) { exportFolder_ = folder; }

  // The report datasets among the owner's components, in their order.
  std::vector<TReportDataSet*> DataSets() const;
  // The report dataset of that name among them (ASCII case-insensitive).
  TReportDataSet* FindDataSet(const QString& name) const;
  // The dataset of the report's own rows: a new data band is bound to it.
  TReportDataSet* MainDataSet() const { return mainDataSet_; }
  void SetMainDataSet(TReportDataSet* dataset) { mainDataSet_ = dataset; }

  // Prepares the pages from the datasets; false (and no pages) for a design without bands.
  // Errors of the design or of the data raise EReportError naming the object and expression.
  bool Prepare();
  const TPreparedReport& PreparedReport() const { return prepared_; }
  void SetPreparedReport(const TPreparedReport& prepared) { prepared_ = prepared; }

  // The prepared report in the modal preview.
  void ShowPreparedReport();
  // The modal designer on a copy of the design; closing it hands the copy back. Answers
  // whether the design changed.
  bool DesignReport();
  // Prints on the current printer of the catalogue: the pages of range ("1-3,5"; empty for
  // all), copies times, collated (1,2,1,2) or not (1,1,2,2).
  void PrintPreparedReport(const QString& range, int copies, bool collate);
  // Prints all pages once on the printer of exactly that name, then makes the previous printer
  // current again (also after an error); false when no printer has that name.
  bool PrintOnPrinter(const QString& name);
  // The print dialog from max(1, DefaultCopies) and Collate; on OK the collation chosen is
  // kept and the pages, copies and printer chosen are printed. False when cancelled.
  bool PrintWithDialog();
  // On the named printer when there is one of that name, else through the print dialog.
  bool Print(const QString& printerName);

 private:
  TReportDesign design_;
  TPreparedReport prepared_;
  QString exportFolder_;
  QPointer<TReportDataSet> mainDataSet_;
};

}  // namespace ov
