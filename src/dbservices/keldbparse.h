// Describing a dataset's SELECT statement, and evaluating conditions over a record's fields.
#pragma once

#include "dbservices/ibcache.h"
#include "dbservices/parserobjects.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace ov {

class TDataSet;
class TIBCustomDataSet;
class TIBSQL;
class TIBTransaction;

// The catalogue of a Firebird database, read on a transaction of it.
class TIBParserCatalog : public TParserCatalog {
 public:
  // The transaction must be assigned and have a connected default database.
  explicit TIBParserCatalog(TIBTransaction* transaction);
  ~TIBParserCatalog() override;
  QStringList SelectableFields(const QString& name) override;
  QStringList ProcedureInputs(const QString& name) override;

 private:
  QStringList ReadNames(const QString& sql, const QStringList& parameters, const QString& name);
  std::unique_ptr<TIBSQL> query_;
};

// Describes the dataset's own SELECT statement: one entry per selected column in Fields (its
// FieldName unique among them), one per FROM item in Tables and, when ProcParams is given, one per
// input parameter of every selectable procedure called with arguments. The metadata is read on
// the dataset's transaction, which must be active. False when Fields or Tables is null (nothing
// is touched); false with the lists empty when the statement does not start with SELECT or when
// anything failed, a failure being logged and recorded in the database. Calls are serialised.
bool ParseSelect(TIBCustomDataSet* DataSet, TDicInterno::TFieldDescList* Fields, TDicInterno::TTableDescList* Tables,
                 TDicInterno::TFieldDescList* ProcParams);

// The field values a condition reads.
class TConditionValues {
 public:
  virtual ~TConditionValues() = default;
  // Whether a field of that name exists.
  virtual bool HasField(const QString& name) const = 0;
  // The field's current value; a null value is NullVariant().
  virtual QVariant FieldValue(const QString& name) const = 0;
};

// The Null value of a condition; an invalid QVariant stands for "unassigned".
QVariant NullVariant();

// Evaluates a condition such as ESTADO = 'B' AND IMPORTE > 100 over values. Result receives a
// Boolean for a comparison or logical combination, the value itself for a single value, and stays
// invalid (unassigned) for an empty condition. Errors raise.
void EvaluateCondition(const TConditionValues& values, const QString& Condition, QVariant& Result);
// The same over the fields of the dataset's current record.
void EvaluateCondition(const TDataSet* DataSet, const QString& Condition, QVariant& Result);

}  // namespace ov
