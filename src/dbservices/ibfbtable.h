// The catalogue description of one table, view or stored procedure, read once, and the
// statements generated from it.
#pragma once

#include "platform/stringlist.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace ov {

class TIBDatabase;
class TIBQuery;
class TIBFBTable;

// One column of a table, or one parameter of a procedure.
class TIBFBField {
 public:
  explicit TIBFBField(TIBFBTable* Table) : table_(Table) {}

  TIBFBTable* Table() const { return table_; }
  bool IsComputed() const { return !ComputedSource.isEmpty(); }

  QString Name;
  QString FieldSource;  // the domain
  int FieldType = 0;
  int FieldSubType = 0;
  int FieldLength = 0;
  int FieldPrecision = 0;
  int FieldScale = 0;
  int SegmentLength = 0;
  QString CharacterSet;
  QString Collation;
  QString ValidationSource;  // the domain's check with "value" replaced by the field name
  QString ComputedSource;
  QString DefaultSource;
  QVector<int> Dimensions;  // lower and upper bound of each dimension, in pairs
  bool NotNull = false;

 private:
  friend class TIBFBTable;
  TIBFBTable* table_;
};

// A foreign key: declared in the database, or virtual (a row group of Z_FKS_VIRTUALES).
class TIBFBFK {
 public:
  TIBFBFK(TIBFBTable* Table, const QString& Name, const QString& OtherTable);
  virtual ~TIBFBFK() = default;

  TIBFBTable* Table() const { return table_; }
  const QString& Name() const { return name_; }
  const QString& OtherTable() const { return otherTable_; }
  // "detail column=header column" per segment in order (for a virtual segment without a detail
  // column: "condition=header column").
  TStringList& Pairs() { return pairs_; }
  const TStringList& Pairs() const { return pairs_; }
  // Conditions of virtual segments that also name a detail column.
  TStringList& Conditions() { return conditions_; }
  const TStringList& Conditions() const { return conditions_; }

  // Whether this key is one of the table's dependent keys.
  bool IsDependent() const;
  // A diagnostic text such as FK1(A->B:X->Y,Z->W.
  QString GetDescription() const;

 private:
  friend class TIBFBTable;
  TIBFBTable* table_;
  QString name_;
  QString otherTable_;
  TStringList pairs_;
  TStringList conditions_;
};

// The catalogue description of a table or view (Kind 1) or a stored procedure (Kind 2); Kind 0
// when the name is in neither.
class TIBFBTable {
 public:
  using TFieldList = std::vector<std::unique_ptr<TIBFBField>>;
  using TFKList = std::vector<std::unique_ptr<TIBFBFK>>;

  // Reads the catalogue; errors leave the constructor.
  TIBFBTable(TIBDatabase* Database, const QString& Name);
  TIBFBTable(const TIBFBTable&) = delete;
  TIBFBTable& operator=(const TIBFBTable&) = delete;
  virtual ~TIBFBTable();

  const QString& Name() const { return name_; }
  TIBDatabase* Database() const { return database_; }
  int Kind() const { return kind_; }
  // The procedure's source; whether it has output parameters and a SUSPEND statement.
  const QString& Source() const { return source_; }
  bool Selectable() const { return selectable_; }
  // Field names the statement generators leave out (sorted, case-insensitive, no duplicates).
  TStringList& Excluded() { return excluded_; }
  const TStringList& PKFields() const { return pkFields_; }

  virtual int FieldCount() const { return int(fields_.size()); }
  virtual TIBFBField* GetField(int Index) const;
  // The first entry named exactly Name; null when none.
  virtual TIBFBField* FieldByName(const QString& Name) const;
  virtual int ParamCount() const { return int(params_.size()); }
  virtual TIBFBField* GetParam(int Index) const;
  virtual TIBFBField* ParamByName(const QString& Name) const;
  virtual int FKCount() const { return int(fks_.size()); }
  virtual TIBFBFK* GetFK(int Index) const;
  virtual int VirtualFKCount() const { return int(virtualFKs_.size()); }
  virtual TIBFBFK* GetVirtualFK(int Index) const;
  virtual int AllFKCount() const { return FKCount() + VirtualFKCount(); }
  // Declared keys first, then virtual ones.
  virtual TIBFBFK* GetAllFK(int Index) const;
  virtual int DepFKCount() const { return int(depFKs_.size()); }
  virtual TIBFBFK* GetDepFK(int Index) const;
  virtual int VirtualDepFKCount() const { return int(virtualDepFKs_.size()); }
  virtual TIBFBFK* GetVirtualDepFK(int Index) const;
  virtual int AllDepFKCount() const { return DepFKCount() + VirtualDepFKCount(); }
  virtual TIBFBFK* GetAllDepFK(int Index) const;
  virtual int PKFieldCount() const { return pkFields_.Count(); }
  virtual QString GetPKField(int Index) const;
  // Whether some dependent key (declared or virtual) has Key's name.
  bool HasDepFK(const TIBFBFK* Key) const;

  // Generated statements. Names are written as SQL needs them: a plain upper-case name as it is,
  // any other in double quotes with embedded double quotes doubled.
  virtual QString GenSelectSQL() const;
  virtual QString GenInsertSQL(bool UpdateOrInsert) const;
  virtual QString GenInsertOnlySQL() const { return GenInsertSQL(false); }
  virtual QString GenUpdateOrInsertSQL() const { return GenInsertSQL(true); }
  virtual QString GenExecProcSQL() const;
  // Statements of a data-entry dataset (empty when they cannot be formed): the insert of the key
  // and of the columns the update writes, the update of the other columns that are not computed,
  // the delete and the refresh by the key. OnlyFields, when given, limits the written or refreshed
  // fields.
  QString GetInsertSQL(const TStringList* OnlyFields = nullptr) const;
  QString GetModifySQL(const TStringList* OnlyFields = nullptr) const;
  QString GetDeleteSQL() const;
  QString GetRefreshSQL(const TStringList* OnlyFields = nullptr) const;
  // The value an insert writes for the column: its parameter, or the column's default when the
  // parameter is null.
  QString InsertValue(const QString& name) const;

 private:
  class Reader;

  // Without reading: the description the connection keeps is read into it.
  struct SinLeer {};
  TIBFBTable(TIBDatabase* Database, const QString& Name, SinLeer);
  void ReadInfo();
  void ReadCatalogue();
  // What another description of the same object holds, made this table's.
  void CopyFrom(const TIBFBTable& Other);
  bool IsExcluded(const QString& name) const;
  QStringList KeyConditions(const QString& parameterPrefix) const;
  QStringList DataColumns(const TStringList* OnlyFields) const;

  QString name_;
  TIBDatabase* database_;
  int kind_ = 0;
  TFieldList fields_;
  TFieldList params_;
  TFKList fks_;
  TFKList virtualFKs_;
  TFKList depFKs_;
  TFKList virtualDepFKs_;
  TStringList pkFields_;
  TStringList excluded_;
  QString source_;
  bool selectable_ = false;
};

// Whether a procedure source, read as code, holds a SUSPEND statement outside block comments.
bool SourceHasSuspend(const QString& source);

}  // namespace ov
