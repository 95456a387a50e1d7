/*
 * Runs a statement kept as text lines with named parameters. Each change to the SQL list closes
 * and unprepares the query, reparses the parameters (keeping the values of surviving names) and
 * hands the lines to SelectSQL. Opening and ExecSQL share one sequence. They prepare the
 * statement. When a data source is set, they fill unbound parameters from the master's same-named
 * fields. They then copy every parameter by name into the select statement's variables, converting
 * by data type. Preparing or unpreparing requires the dataset to be closed.
 */
#include "firebird/ibquery.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "firebird/ib.h"
#include "platform/apphooks.h"

namespace ov {

TIBQuery::TIBQuery(ComponentCore* owner)
    : TIBCustomDataSet(owner), sql_(std::make_unique<TStringList>()), params_(std::make_unique<TParams>()) {
  sql_->OnChange = [this](TStringList* sender) { QueryChanged(sender); };
  SetParamCheck(true);
}

TIBQuery::~TIBQuery() {
  // A destructor must not let an exception escape, so a failure while closing goes to
  // HandleException instead.
  try {
    Disconnect();
  } catch (...) {
    HandleException(std::current_exception());
  }
  // The callback captures this, so it is cleared before the list can outlive the query's body.
  sql_->OnChange = nullptr;
}

void TIBQuery::Disconnect() {
  Close();
  SetPrepared(false);
}

void TIBQuery::SetSQL(const QStringList& lines) {
  // Identical text changes nothing: the query stays open and prepared.
  if (sql_->Text() == TStringList(lines).Text()) return;
  Disconnect();
  // Bracketing the Assign makes it a single change, so QueryChanged runs once, not per line.
  sql_->BeginUpdate();
  sql_->Assign(lines);
  sql_->EndUpdate();
}

void TIBQuery::QueryChanged(TStringList* sender) {
  (void)sender;
  if (IsLoading()) {
    // While loading, the parse runs straight on the stored parameters, without closing and without
    // carrying values over.
    parsedText_ = params_->ParseSQL(sql_->Text(), true);
  } else {
    Disconnect();
    if (ParamCheck() || IsDesigning()) {
      // Parses into a fresh list, then copies values by name. For example, old :A=5 and :B with
      // new SQL using :A and :C gives A=5 and an empty C, and B is dropped.
      TParams fresh;
      parsedText_ = fresh.ParseSQL(sql_->Text(), true);
      fresh.AssignValues(*params_);
      params_->Assign(fresh);
    } else {
      // Without ParamCheck, the text is used as is and the parameter list is left untouched.
      parsedText_ = sql_->Text();
    }
    DataEvent(dePropertyChange);
  }
  SetSelectSQL(sql_->ToQStringList());
}

void TIBQuery::SetPrepared(bool value) {
  // Raises on an open dataset before the already-prepared check, so even a no-op call needs the
  // dataset closed.
  CheckDatasetClosed();
  if (value == Prepared()) return;
  if (value) {
    // A parsed text shorter than two characters counts as an empty statement.
    if (parsedText_.size() < 2) IBError(ibceEmptySQLStatement);
    QSelect()->SetGenerateParamNames(generateParamNames_);
    InternalPrepare();
  } else {
    InternalUnprepare();
  }
}

int TIBQuery::RowsAffected() { return Prepared() ? QSelect()->RowsAffected() : -1; }

void TIBQuery::SetFiltered(bool value) {
  const bool changed = value != Filtered();
  TIBCustomDataSet::SetFiltered(value);
  // Reopens only when the value actually changed on an open query; setting the same value does
  // nothing beyond the base call.
  if (changed && Active()) {
    Close();
    Open();
  }
}

void TIBQuery::InternalOpen() {
  ActivateConnection();
  ActivateTransaction();
  // Set here as well because SetPrepared returns early when the statement is already prepared.
  QSelect()->SetGenerateParamNames(generateParamNames_);
  SetPrepared(true);
  if (DataSource()) SetParamsFromCursor();
  CopyParamsToStatement();
  TIBCustomDataSet::InternalOpen();
}

void TIBQuery::ExecSQL() {
  CheckInactive();
  if (sql_->Count() == 0) IBError(ibceEmptySQLStatement);
  TransactionScope scope(*this);
  SetPrepared(true);
  if (DataSource()) SetParamsFromCursor();
  // With no parameters the copy is skipped, so the statement's variables keep whatever they held.
  if (params_->Count() > 0) CopyParamsToStatement();
  InternalExecute();
  // End is reached only when InternalExecute returns without raising.
  scope.End();
}

void TIBQuery::SetParamsFromCursor() {
  TDataSet* master = DataSource()->DataSet();
  // With no master dataset, every parameter must already be bound by the caller, otherwise
  // ibceRequiredParamNotSet is raised.
  if (!master) {
    for (int i = 0; i < params_->Count(); ++i) {
      if (!params_->Items(i)->Bound()) IBError(ibceRequiredParamNotSet);
    }
    return;
  }
  master->FieldDefs().Update();
  for (int i = 0; i < params_->Count(); ++i) {
    TParam* param = params_->Items(i);
    // Caller-bound values are kept. Values taken from the master are marked unbound again, so the
    // next open or execute refreshes them from the master's current record.
    if (param->Bound()) continue;
    if (TField* field = master->FindField(param->Name())) {
      param->AssignFieldValue(field, field->Value());
      param->SetBound(false);
    }
  }
}

void TIBQuery::CopyParamsToStatement() {
  TIBSQLDA* statementParams = QSelect()->Params();
  for (int i = 0; i < params_->Count(); ++i) {
    const TParam* param = params_->Items(i);
    TIBSQLVAR* var = statementParams->ByName(param->Name());
    if (param->IsNull()) {
      var->SetIsNull(true);
      continue;
    }
    var->SetIsNull(false);
    switch (param->DataType()) {
      case ftString:
      case ftBlob:
      case ftMemo: var->SetAsString(param->AsString()); break;
      case ftSmallint:
      case ftWord: var->SetAsShort(qint16(param->AsInteger())); break;
      case ftBoolean: var->SetAsBoolean(param->AsBoolean()); break;
      case ftInteger: var->SetAsLong(param->AsInteger()); break;
      // A BIGINT value (a master's BIGINT key) goes as it is.
      case ftLargeint: var->SetAsInt64(param->AsLargeInt()); break;
      // A number for a date or time column is a TDateTime: the value of a date field.
      case ftFloat:
        if (var->SQLType() == SQL_TYPE_DATE)
          var->SetAsDate(param->AsFloat());
        else if (var->SQLType() == SQL_TYPE_TIME)
          var->SetAsTime(param->AsFloat());
        else if (var->SQLType() == SQL_TIMESTAMP)
          var->SetAsDateTime(param->AsFloat());
        else
          var->SetAsDouble(param->AsFloat());
        break;
      case ftCurrency:
      case ftBCD: var->SetAsCurrency(param->AsCurrency()); break;
      case ftDate: var->SetAsDate(param->AsDateTime()); break;
      case ftTime: var->SetAsTime(param->AsDateTime()); break;
      case ftDateTime: var->SetAsDateTime(param->AsDateTime()); break;
      case ftBytes: {
        // The buffer is at least sqllen bytes and zero-filled, so SetAsPointer always has a full
        // value to read. Parameter data of 4 bytes for an 8-byte variable gives 8 bytes ending in
        // four zeros.
        std::vector<char> raw(std::size_t(std::max<int>(param->GetDataSize(), var->Data()->sqllen)));
        param->GetData(raw.data());
        var->SetAsPointer(raw.data());
        break;
      }
      // Any other type raises and stops the copy, leaving later parameters unset.
      default: IBError(ibceNotSupported);
    }
  }
}

}  // namespace ov
