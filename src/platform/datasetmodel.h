// A table model over a dataset's record window, for grids that show any number of records
// while reading only the ones on screen.
#pragma once

#include "platform/datasource.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

namespace ov {

class TField;

// Rows are the records of the link's part of the window (BufferCount of them at most: the rows
// a grid shows), columns the dataset's visible fields in field order. data() points the
// link's active record at the row, reads the field and puts the active record back, without
// events; nothing reads past the window.
class TDataSetModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TDataSetModel(QObject* parent = nullptr);
  ~TDataSetModel() override;

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const TDataLink& Link() const { return link_; }
  TDataLink& Link() { return link_; }
  // The records the model wants in its window (a grid: the rows that fit).
  int BufferCount() const { return link_.BufferCount(); }
  void SetBufferCount(int count);
  // The field of a column; null outside the columns.
  TField* Field(int column) const;
  // Runs fn with the dataset's active record pointed at a row of the window, then puts it back.
  void ReadAtRow(int row, const std::function<void()>& fn) const;

  // The link's notifications beyond the rows (a grid's hooks); each may raise.
  std::function<void(bool active)> OnActiveChanged;
  std::function<void()> OnLayoutChanged;
  std::function<void()> OnEditingChanged;
  // A field of the current record changed.
  std::function<void(TField* field)> OnFieldChanged;
  // A pending value of the control goes into its field (before a post).
  std::function<void()> OnUpdateData;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  class WindowLink : public TDataLink {
   public:
    explicit WindowLink(TDataSetModel* model) : model_(model) {}

   protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void DataSetChanged() override { model_->Reset(); }
    void EditingChanged() override;
    void UpdateData() override;
    void DataSetScrolled(int distance) override;
    void RecordChanged(TField* field) override;

   private:
    TDataSetModel* model_;
  };

  // Columns and rows read again from the dataset.
  void Reset();
  // The window's records changed in place: rows added or removed at the end, all rows repainted.
  void SyncRows();
  QVariant FieldData(TField* field, int row, int role) const;

  mutable WindowLink link_{this};
  QList<TField*> fields_;
  int rows_ = 0;
};

}  // namespace ov
