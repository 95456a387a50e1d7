// Field and index definitions of a dataset.
#pragma once

#include "platform/fields.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace ov {

class TDataSet;

enum TFieldAttribute : unsigned {
  faHiddenCol = 1,
  faReadonly = 2,
  faRequired = 4,
  faLink = 8,
  faUnNamed = 16,
  faFixed = 32,
};

class TFieldDef {
 public:
  TFieldDef(TDataSet* dataSet, const QString& name, TFieldType type, int size, bool required, int fieldNo);

  TDataSet* DataSet() const { return dataSet_; }
  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool Required() const { return required_; }
  void SetRequired(bool required);
  unsigned Attributes() const { return attributes_; }
  void SetAttributes(unsigned attributes);
  bool InternalCalcField() const { return internalCalcField_; }
  void SetInternalCalcField(bool on) { internalCalcField_ = on; }
  // 1-based position among the definitions.
  int FieldNo() const { return fieldNo_; }
  QString DisplayName() const { return name_; }
  // The field class the dataset gives this type (null when none).
  TFieldClass FieldClass() const;
  // Creates the field of FieldClass() with the definition's settings, attached to the dataset.
  // Raises "Unknown field type" for a type without class.
  TField* CreateField(ComponentCore* owner, const QString& fieldName = QString()) const;

 private:
  friend class TFieldDefs;
  TDataSet* dataSet_;
  QString name_;
  TFieldType dataType_;
  int size_;
  int precision_ = 0;
  bool required_;
  unsigned attributes_ = 0;
  bool internalCalcField_ = false;
  int fieldNo_;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  int Count() const { return int(items_.size()); }
  TFieldDef* Items(int index) const;  // raises EListError outside the range
  TFieldDef* operator[](int index) const { return Items(index); }
  // Adds a definition; names must be unique (ASCII case-insensitive): "Duplicate name '<n>'".
  TFieldDef* AddFieldDef(const QString& name, TFieldType type, int size = 0, bool required = false);
  void Add(const QString& name, TFieldType type, int size = 0, bool required = false) {
    AddFieldDef(name, type, size, required);
  }
  int IndexOf(const QString& name) const;
  TFieldDef* FindDef(const QString& name) const;  // null when absent
  TFieldDef* Find(const QString& name) const;     // raises "Field '<name>' not found"
  void Delete(int index);
  void Clear();
  // Copies every definition (names, types, sizes, precision, attributes).
  void Assign(const TFieldDefs& source);
  void GetItemNames(QStringList& names) const;

  // Updated: the definitions reflect the dataset; Update() rebuilds them when not.
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  void Update();
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

 private:
  void Changed();
  void Renumber();

  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> items_;
  bool updated_ = false;
  int updateCount_ = 0;
};

enum TIndexOption : unsigned {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,
  ixCaseInsensitive = 8,
  ixExpression = 16,
};

class TIndexDef {
 public:
  TIndexDef(const QString& name, const QString& fields, unsigned options)
      : name_(name), fields_(fields), options_(options) {}

  const QString& Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }
  // Field names separated by ";".
  const QString& Fields() const { return fields_; }
  void SetFields(const QString& fields) { fields_ = fields; }
  const QString& DescFields() const { return descFields_; }
  void SetDescFields(const QString& fields) { descFields_ = fields; }
  const QString& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(const QString& fields) { caseInsFields_ = fields; }
  unsigned Options() const { return options_; }
  void SetOptions(unsigned options) { options_ = options; }
  QString Expression() const { return (options_ & ixExpression) ? fields_ : QString(); }

 private:
  QString name_;
  QString fields_;
  QString descFields_;
  QString caseInsFields_;
  unsigned options_;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet = nullptr) : dataSet_(dataSet) {}
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  int Count() const { return int(items_.size()); }
  TIndexDef* Items(int index) const;  // raises EListError outside the range
  TIndexDef* operator[](int index) const { return Items(index); }
  TIndexDef* AddIndexDef(const QString& name, const QString& fields, unsigned options = 0);
  void Add(const QString& name, const QString& fields, unsigned options = 0) { AddIndexDef(name, fields, options); }
  int IndexOf(const QString& name) const;
  TIndexDef* FindIndex(const QString& name) const;  // null when absent
  TIndexDef* Find(const QString& name) const;       // raises "Index '<name>' not found"
  // The definition whose fields equal the list, else the first whose fields start with it
  // (names compared ASCII case-insensitively, ";"-separated); null when none covers it.
  TIndexDef* GetIndexForFields(const QString& fields, bool caseInsensitive = false) const;
  // As GetIndexForFields, raising "No index for fields '<fields>'" when none.
  TIndexDef* FindIndexForFields(const QString& fields) const;
  void Delete(int index);
  void Clear();
  void Assign(const TIndexDefs& source);

  // Updated: the definitions reflect the dataset; Update() asks the dataset when not.
  bool Updated() const { return updated_; }
  void SetUpdated(bool updated) { updated_ = updated; }
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TIndexDef>> items_;
  bool updated_ = false;
};

// Splits a ";"-separated list of names; blanks around the names are dropped, empty names too.
QStringList SplitFieldNames(const QString& names);

}  // namespace ov
