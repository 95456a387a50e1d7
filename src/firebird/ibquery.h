#pragma once
// The buffered dataset over a statement written as text lines with named parameters.

#include <QStringList>

#include <memory>

#include "firebird/ibcustomdataset.h"
#include "platform/params.h"
#include "platform/stringlist.h"

namespace ov {

class TIBQuery : public TIBCustomDataSet {
  Q_OBJECT
  Q_PROPERTY(int BufferChunks READ BufferChunks WRITE SetBufferChunks)
  Q_PROPERTY(bool CachedUpdates READ CachedUpdates WRITE SetCachedUpdates)
  Q_PROPERTY(ov::TDataSource* DataSource READ GetDataSource WRITE SetDataSource)
  Q_PROPERTY(ov::TIBGenerator* GeneratorField READ GeneratorField)
  Q_PROPERTY(bool ParamCheck READ ParamCheck WRITE SetParamCheck)
  Q_PROPERTY(QStringList SQL READ SQLLines WRITE SetSQL)
  Q_PROPERTY(bool UniDirectional READ UniDirectional WRITE SetUniDirectional)
  Q_PROPERTY(ov::TIBDataSetUpdateObject* UpdateObject READ UpdateObject WRITE SetUpdateObject)

 public:
  explicit TIBQuery(ComponentCore* owner = nullptr);
  ~TIBQuery() override;

  // The statement; every completed change calls QueryChanged.
  TStringList* SQL() const { return sql_.get(); }
  QStringList SQLLines() const { return sql_->ToQStringList(); }
  // Replaces the lines (one change) when their text differs.
  void SetSQL(const QStringList& lines);
  // The parameters named in SQL and their values.
  TParams& Params() const { return *params_; }
  // Copies the values of same-named parameters; adds or removes none.
  void SetParams(const TParams& values) { params_->AssignValues(values); }
  TParam* ParamByName(const QString& name) const { return params_->ParamByName(name); }
  int ParamCount() const { return params_->Count(); }
  // The statement text as the parameter parse returned it (the raw text without ParamCheck).
  const QString& ParsedText() const { return parsedText_; }

  void Prepare() { SetPrepared(true); }
  void Unprepare() { SetPrepared(false); }
  void SetPrepared(bool value);
  // Runs the statement without opening a cursor.
  void ExecSQL();
  // The select statement's count while prepared, else -1.
  int RowsAffected();
  void SetFiltered(bool value) override;

  // Called after every change of SQL: closes and unprepares, rebuilds Params keeping the values
  // of surviving names, and hands the lines to SelectSQL.
  virtual void QueryChanged(TStringList* sender);

 protected:
  void InternalOpen() override;

 private:
  void Disconnect();
  // Unbound parameters take the values of the master's same-named fields.
  void SetParamsFromCursor();
  // The parameter values into the select statement.
  void CopyParamsToStatement();

  std::unique_ptr<TStringList> sql_;
  std::unique_ptr<TParams> params_;
  QString parsedText_;
  bool generateParamNames_ = false;
};

}  // namespace ov
