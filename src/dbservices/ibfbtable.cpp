/*
 * Describes one Firebird table, view or procedure from the system catalogue and builds the SQL a
 * dataset runs on it. The constructor calls ReadInfo, which takes the description from the
 * connection's cache. On a miss, an unread description is filled by a Reader: it uses two queries
 * on the internal transaction to read columns, then the kind, and then either the procedure's
 * parameters and source or the declared, virtual and primary keys. Each description then
 * deep-copies the cached one and points the copied fields and keys at itself. The generator
 * methods build select, insert, update, delete and refresh statements from the columns, the
 * primary key and the excluded names.
 */
#include "dbservices/ibfbtable.h"

#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/keldbutils.h"
#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

namespace ov {

namespace {

// The query gives 1 for a table or view, 2 for a procedure, and no row for an unknown name.
// ReadKind reads only the first row.
const QString kKindSQL = QStringLiteral(
    "select 1 as TAB_O_PROC from RDB$RELATIONS where RDB$RELATION_NAME = :tableName union all select 2 as "
    "TAB_O_PROC from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :tableName ");

// There is one row per array dimension, looked up by the column's domain (its field source).
const QString kDimensionsSQL = QStringLiteral(
    "select RDB$LOWER_BOUND, RDB$UPPER_BOUND from RDB$FIELD_DIMENSIONS where RDB$FIELD_NAME = :fieldName ");

// Parameters and columns: the not-null flag and default of the column or parameter itself, else
// of its domain.
const QString kParametersSQL = QStringLiteral(
    "select a.RDB$PARAMETER_NAME, a.RDB$FIELD_SOURCE, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE,        "
    "b.RDB$FIELD_LENGTH, b.RDB$FIELD_PRECISION, b.RDB$FIELD_SCALE, b.RDB$SEGMENT_LENGTH,        "
    "coalesce(a.RDB$NULL_FLAG, b.RDB$NULL_FLAG) as RDB$NULL_FLAG, b.RDB$DIMENSIONS,        "
    "b.RDB$VALIDATION_SOURCE, b.RDB$COMPUTED_SOURCE, coalesce(a.RDB$DEFAULT_SOURCE, b.RDB$DEFAULT_SOURCE) as "
    "RDB$DEFAULT_SOURCE,        null as COLL_NAME_1, d.RDB$COLLATION_NAME as COLL_NAME_2, "
    "e.RDB$CHARACTER_SET_NAME from RDB$PROCEDURE_PARAMETERS a join RDB$FIELDS b on a.RDB$FIELD_SOURCE = "
    "b.RDB$FIELD_NAME left join RDB$COLLATIONS d on b.RDB$COLLATION_ID = d.RDB$COLLATION_ID and "
    "b.RDB$CHARACTER_SET_ID = d.RDB$CHARACTER_SET_ID left join RDB$CHARACTER_SETS e on b.RDB$CHARACTER_SET_ID = "
    "e.RDB$CHARACTER_SET_ID where a.RDB$PARAMETER_TYPE = :paramType and trim(a.RDB$PROCEDURE_NAME) = "
    ":tableName order by a.RDB$PARAMETER_NUMBER ");

const QString kSourceSQL =
    QStringLiteral("select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME = :tableName ");

// A column's sources come in the row when short (a blob is read apart, a round trip or more to a
// server): as text up to 1000 characters, else as the blob.
const QString kSourcesSQL = QStringLiteral(
    "iif(char_length(%1) <= 1000, cast(%1 as varchar(1000)), null) as %2_CORTO, "
    "iif(char_length(%1) > 1000, %1, null) as %2, ");

// COLL_NAME_1 is the column's own collation and COLL_NAME_2 its domain's; ReadField prefers the
// first. Each of the three sources yields a _CORTO text column and a blob column. Ordering by
// field position keeps the table's column order.
const QString kColumnsSQL =
    QStringLiteral(
        "select a.RDB$FIELD_NAME, a.RDB$FIELD_SOURCE, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE,        "
        "b.RDB$FIELD_LENGTH, b.RDB$FIELD_PRECISION, b.RDB$FIELD_SCALE, b.RDB$SEGMENT_LENGTH,        "
        "coalesce(a.RDB$NULL_FLAG, b.RDB$NULL_FLAG) as RDB$NULL_FLAG, b.RDB$DIMENSIONS, ") +
    kSourcesSQL.arg(QStringLiteral("b.RDB$VALIDATION_SOURCE"), QStringLiteral("RDB$VALIDATION_SOURCE")) +
    kSourcesSQL.arg(QStringLiteral("b.RDB$COMPUTED_SOURCE"), QStringLiteral("RDB$COMPUTED_SOURCE")) +
    kSourcesSQL.arg(QStringLiteral("coalesce(a.RDB$DEFAULT_SOURCE, b.RDB$DEFAULT_SOURCE)"),
                    QStringLiteral("RDB$DEFAULT_SOURCE")) +
    QStringLiteral(
        "c.RDB$COLLATION_NAME as COLL_NAME_1, d.RDB$COLLATION_NAME as COLL_NAME_2, "
        "e.RDB$CHARACTER_SET_NAME from RDB$RELATION_FIELDS a join RDB$FIELDS b on a.RDB$FIELD_SOURCE = "
        "b.RDB$FIELD_NAME left join RDB$COLLATIONS c on a.RDB$COLLATION_ID = c.RDB$COLLATION_ID and "
        "b.RDB$CHARACTER_SET_ID = c.RDB$CHARACTER_SET_ID left join RDB$COLLATIONS d on b.RDB$COLLATION_ID = "
        "d.RDB$COLLATION_ID and b.RDB$CHARACTER_SET_ID = d.RDB$CHARACTER_SET_ID left join RDB$CHARACTER_SETS e on "
        "b.RDB$CHARACTER_SET_ID = e.RDB$CHARACTER_SET_ID where trim(a.RDB$RELATION_NAME) = :tableName order by "
        "a.RDB$FIELD_POSITION ");

// Ordering by ID and then POSICION keeps the segments of each virtual key together, which
// ReadVirtualKeys needs to group them.
const QString kVirtualSQL = QStringLiteral(
    "select ID, POSICION, NOMBRE_CAMPO_DET, NOMBRE_TABLA_CAB, NOMBRE_CAMPO_CAB, CONDICION, NOMBRE_TABLA_DET from "
    "Z_FKS_VIRTUALES order by ID, POSICION ");
const QString kColumnExistsSQL = QStringLiteral(
    "select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :tableName and RDB$FIELD_NAME = :fieldName ");

// Line breaks placed between the parts of the generated update and refresh statements.
const QString kCRLF = QStringLiteral("\r\n");

// The engine's SQL codes for an unknown table and an unknown column.
constexpr int kUnknownName = -204;
// VirtualRows treats either code from kVirtualSQL as "no virtual keys here" rather than as a
// failure.
constexpr int kUnknownColumn = -206;

// A row of Z_FKS_VIRTUALES, as read.
struct TFilaVirtual {
  qint64 id = 0;
  QString tablaDet, campoDet, tablaCab, campoCab, condicion;
};

QString Text(TIBQuery* query, const QString& column) { return query->FieldByName(column)->AsString(); }
// Catalogue names come blank-padded, so names read by column index are trimmed.
QString Trimmed(TIBQuery* query, int column) { return query->Fields()[column]->AsString().trimmed(); }

template <class List>
auto* ItemAt(const List& list, int index, const char* accessor) {
  // A negative index or one at or past the size raises, and the message names the accessor.
  if (index < 0 || index >= int(list.size()))
    throw Exception(QLatin1String(accessor) + QStringLiteral(": Index out of bounds."));
  return list[size_t(index)].get();
}

TIBFBField* FindByName(const TIBFBTable::TFieldList& list, const QString& name) {
  // Names match exactly and case-sensitively, and the first match wins.
  for (const auto& field : list)
    if (field->Name == name) return field.get();
  return nullptr;
}

// Only ASCII letters, digits, "_" and "$" count, so any other character ends a word in
// SourceHasSuspend.
bool IsIdentifierChar(QChar c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

bool IsSqlBlank(QChar c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

// ---- foreign keys -------------------------------------------------------------------------

TIBFBFK::TIBFBFK(TIBFBTable* Table, const QString& Name, const QString& OtherTable)
    : table_(Table), name_(Name), otherTable_(OtherTable) {}

// A key counts as dependent when any dependent key of the table, declared or virtual, has the same
// name. The match is by name, so a copied key still matches.
bool TIBFBFK::IsDependent() const { return table_->HasDepFK(this); }

QString TIBFBFK::GetDescription() const {
  // For key FK_A of table LINES referencing ORDERS with the pair ORDER_ID=ID, the result is
  // "FK_A(LINES->ORDERS:ORDER_ID->ID".
  const QString direction = IsDependent() ? otherTable_ + "->" + table_->Name() : table_->Name() + "->" + otherTable_;
  QString text = name_ + '(' + direction + ':';
  for (int i = 0; i < pairs_.Count(); ++i) {
    if (i > 0) text += ',';
    text += pairs_.Names(i) + "->" + pairs_.ValueFromIndex(i);
  }
  return text;
}

// ---- reading the catalogue ----------------------------------------------------------------

// The catalogue reads of one ReadInfo: two queries on the connection's internal transaction,
// started for the reader when it is not running and ended with it.
class TIBFBTable::Reader {
 public:
  // transaction_ is declared before reading_, so it is already set when the guard takes it.
  explicit Reader(TIBFBTable& table)
      : table_(table), transaction_(InternalOf(table.database_)), reading_(transaction_) {
    TIBDatabase* database = table.database_;
    try {
      // A constructor that throws never runs the destructor, so a query made before the failure is
      // freed here.
      CreateIBObjects(QString(), QString(), QString(), QString(), database, transaction_, q1_, false, false, false);
      CreateIBObjects(QString(), QString(), QString(), QString(), database, transaction_, q2_, false, false, false);
    } catch (...) {
      Release();
      throw;
    }
  }
  ~Reader() { Release(); }

  // The result is 0 when the name is neither a relation nor a procedure, and ReadCatalogue then
  // reads nothing more.
  int ReadKind() {
    Open(q1_, kKindSQL);
    if (q1_->Eof()) return 0;
    return q1_->FieldByName("TAB_O_PROC")->AsInteger() == 1 ? 1 : 2;
  }

  // The columns of a table or view; none for anything else.
  bool ReadColumns() {
    Open(q1_, kColumnsSQL);
    ReadFieldRows(table_.fields_);
    return !table_.fields_.empty();
  }

  void ReadProcedure() {
    // Type 0 rows (inputs) go to params_ and type 1 rows (outputs) go to fields_, so a procedure's
    // outputs are treated like a table's columns.
    for (int paramType : {0, 1}) {
      Open(q1_, kParametersSQL, [paramType](TIBQuery* q) { q->ParamByName("paramType")->SetAsInteger(paramType); });
      ReadFieldRows(paramType == 0 ? table_.params_ : table_.fields_);
    }
    Open(q1_, kSourceSQL);
    if (q1_->Eof()) throw Exception("Procedure " + table_.name_ + " not found in RDB$PROCEDURES");
    table_.source_ = Text(q1_, "RDB$PROCEDURE_SOURCE");
    table_.selectable_ = false;
    q1_->Close();
    // Only a procedure with outputs can be selectable, and it is when its source contains a
    // SUSPEND statement.
    if (!table_.fields_.empty()) table_.selectable_ = SourceHasSuspend(table_.source_);
  }

  // The keys of a table whose columns were read.
  void ReadKeys() {
    // Columns must already be read, because VirtualRowValid looks up this table's fields to accept
    // a virtual segment.
    ReadDeclaredKeys(false, table_.fks_);
    // A failure while reading virtual keys empties only that list; the declared keys and the
    // primary key are still read.
    Guarded(table_.virtualFKs_, [this] { ReadVirtualKeys(false); });
    ReadDeclaredKeys(true, table_.depFKs_);
    Guarded(table_.virtualDepFKs_, [this] { ReadVirtualKeys(true); });
    table_.pkFields_.Assign(ClavePrimaria(transaction_, table_.name_));
  }

 private:
  static TIBTransaction* InternalOf(TIBDatabase* database) {
    // The catalogue can be read only on a live connection, so the database is connected here when
    // it is not.
    if (!database->Connected()) database->SetConnected(true);
    return database->InternalTransaction();
  }

  void Release() {
    FreeIBObject(q2_);
    FreeIBObject(q1_);
  }

  // Opens the query on sql with tableName set to the table's name and the other parameters set
  // by setParams.
  void Open(TIBQuery* query, const QString& sql, const std::function<void(TIBQuery*)>& setParams = {}) {
    // Closing first lets the same query run the next statement.
    query->Close();
    query->SetSQL({sql});
    // Only statements that have :tableName get it; kVirtualSQL has none and runs unfiltered.
    if (TParam* param = query->Params().FindParam("tableName")) param->SetAsString(table_.name_);
    if (setParams) setParams(query);
    query->Open();
  }

  void ReadFieldRows(TFieldList& list) {
    for (; !q1_->Eof(); q1_->Next()) list.push_back(ReadField());
    q1_->Close();
  }

  std::unique_ptr<TIBFBField> ReadField() {
    auto field = std::make_unique<TIBFBField>(&table_);
    auto number = [this](const char* column) { return q1_->FieldByName(column)->AsInteger(); };
    // Column 0 is the column name or the parameter name, depending on the statement.
    field->Name = Trimmed(q1_, 0);
    field->FieldSource = Text(q1_, "RDB$FIELD_SOURCE").trimmed();
    field->FieldType = number("RDB$FIELD_TYPE");
    field->FieldSubType = number("RDB$FIELD_SUB_TYPE");
    field->FieldLength = number("RDB$FIELD_LENGTH");
    field->FieldPrecision = number("RDB$FIELD_PRECISION");
    field->FieldScale = number("RDB$FIELD_SCALE");
    // A null segment length leaves the field's initial value.
    if (!q1_->FieldByName("RDB$SEGMENT_LENGTH")->IsNull()) field->SegmentLength = number("RDB$SEGMENT_LENGTH");
    TField* ownCollation = q1_->FieldByName("COLL_NAME_1");
    // The column's own collation wins. For example, a null COLL_NAME_1 with UNICODE_CI in
    // COLL_NAME_2 gives UNICODE_CI.
    field->Collation = (ownCollation->IsNull() ? Text(q1_, "COLL_NAME_2") : ownCollation->AsString()).trimmed();
    field->CharacterSet = Text(q1_, "RDB$CHARACTER_SET_NAME").trimmed();
    field->ValidationSource = Source("RDB$VALIDATION_SOURCE");
    // "value" is replaced as a plain substring in any letter case, so CHECK (VALUE > 0) on column
    // QTY becomes CHECK (QTY > 0).
    field->ValidationSource.replace(QStringLiteral("value"), field->Name, Qt::CaseInsensitive);
    field->ComputedSource = Source("RDB$COMPUTED_SOURCE");
    field->DefaultSource = Source("RDB$DEFAULT_SOURCE");
    TField* nullFlag = q1_->FieldByName("RDB$NULL_FLAG");
    // NotNull is set only when the flag is 1; a null flag or 0 leaves it false.
    field->NotNull = !nullFlag->IsNull() && nullFlag->AsInteger() == 1;
    // Dimensions are read on q2_, so q1_ keeps its place in the rows being read.
    if (!q1_->FieldByName("RDB$DIMENSIONS")->IsNull()) ReadDimensions(*field);
    return field;
  }

  // A source of the row: the short text, else the blob of a long one (the parameters' statement
  // has the blob only).
  QString Source(const QString& column) {
    // FindField gives null for the parameter statement, which has no _CORTO columns, so the full
    // column is read there.
    if (TField* corto = q1_->FindField(column + QStringLiteral("_CORTO")); corto && !corto->IsNull())
      return corto->AsString();
    return Text(q1_, column);
  }

  void ReadDimensions(TIBFBField& field) {
    q2_->Close();
    q2_->SetSQL({kDimensionsSQL});
    q2_->ParamByName("fieldName")->SetAsString(field.FieldSource);
    // Bounds are appended in pairs, lower then upper, one pair per dimension; a [1:10] array adds
    // 1 and 10.
    for (q2_->Open(); !q2_->Eof(); q2_->Next())
      field.Dimensions << q2_->FieldByName("RDB$LOWER_BOUND")->AsInteger()
                       << q2_->FieldByName("RDB$UPPER_BOUND")->AsInteger();
    q2_->Close();
  }

  // Declared keys, one per constraint: those of the table, or (dependent) those that reference it.
  void ReadDeclaredKeys(bool dependent, TFKList& list) {
    QString previous;
    TIBFBFK* key = nullptr;
    for (const TSegmentoClaveAjena& s : ClavesAjenasDe(transaction_, table_.name_, dependent)) {
      // A new key starts each time the constraint name changes. Segments A=ID and B=ID2 of one
      // constraint give one key with two pairs.
      if (!key || s.Restriccion != previous) {
        // For dependent keys the other table is the referencing one; otherwise it is the
        // referenced one.
        key = list.emplace_back(std::make_unique<TIBFBFK>(&table_, s.Restriccion, dependent ? s.Tabla : s.TablaRef))
                  .get();
        previous = s.Restriccion;
      }
      key->Pairs().Add(s.Campo + '=' + s.CampoRef);
    }
  }

  // The rows of the virtual keys of every table, read once per connection (kind "filas
  // virtuales"); none where the database lacks their table or one of its columns.
  const std::vector<TFilaVirtual>* VirtualRows() {
    using Filas = std::vector<TFilaVirtual>;
    // One cache entry serves every table of the connection. The loader returns no value when the
    // table or a column is missing, and VirtualRows then gives null.
    return table_.database_->Cache().Valor<Filas>("filas virtuales", {}, [this]() -> std::optional<Filas> {
      try {
        Open(q1_, kVirtualSQL);
      } catch (const EIBError& error) {
        if (error.SQLCode() == kUnknownName || error.SQLCode() == kUnknownColumn) return std::nullopt;
        // Other errors propagate to Guarded, which empties the list.
        throw;
      }
      Filas rows;
      for (; !q1_->Eof(); q1_->Next()) {
        rows.push_back({q1_->FieldByName("ID")->Value().toLongLong(), Text(q1_, "NOMBRE_TABLA_DET"),
                        Text(q1_, "NOMBRE_CAMPO_DET"), Text(q1_, "NOMBRE_TABLA_CAB"), Text(q1_, "NOMBRE_CAMPO_CAB"),
                        Text(q1_, "CONDICION")});
      }
      q1_->Close();
      return rows;
    });
  }

  // Reading virtual keys: a failure empties the list and is dropped.
  template <class Read>
  void Guarded(TFKList& list, Read read) {
    try {
      read();
    } catch (const std::exception&) {
      // The failed read may have left q1_ open, so it is closed before the next statement uses it.
      list.clear();
      q1_->Close();
    }
  }

  // The virtual keys in which this table is the detail, or (dependent) the header.
  void ReadVirtualKeys(bool dependent) {
    TFKList& list = dependent ? table_.virtualDepFKs_ : table_.virtualFKs_;
    const std::vector<TFilaVirtual>* rows = VirtualRows();
    if (!rows) return;
    const QString name = TrimRight(table_.name_);
    std::unique_ptr<TIBFBFK> key;
    qint64 currentId = -1;
    bool skipping = false;
    // Rows are in ID order, so each key's segments are consecutive. A key is pushed when the next
    // ID starts or after the loop. One invalid segment discards the whole key and skips its
    // remaining rows.
    for (const TFilaVirtual& row : *rows) {
      // Names are compared after trimming trailing blanks, so a padded name still matches.
      if (TrimRight(dependent ? row.tablaCab : row.tablaDet) != name) continue;
      if (row.id != currentId) {
        if (key) list.push_back(std::move(key));
        currentId = row.id;
        skipping = false;
        // The key is named by its ID as text, and the other table is the detail for dependent keys
        // and the header otherwise.
        key = std::make_unique<TIBFBFK>(&table_, QString::number(row.id),
                                        (dependent ? row.tablaDet : row.tablaCab).trimmed());
      }
      if (skipping) continue;
      if (!VirtualRowValid(row, dependent)) {
        Log(tlWarning, "Ignorar FK virtual nº " + QString::number(row.id));
        // Resetting the key keeps the partial key out of the list; the next ID starts a fresh one.
        key.reset();
        skipping = true;
        continue;
      }
      AddVirtualSegment(row, *key);
    }
    if (key) list.push_back(std::move(key));
  }

  bool VirtualRowValid(const TFilaVirtual& row, bool dependent) {
    if (dependent) {
      // This table is the header. A detail column must exist in the detail table, or with no
      // detail column a condition must be given. The header column must be one of this table's
      // fields.
      if (row.campoDet.isEmpty() ? row.condicion.isEmpty() : !ColumnExists(row.tablaDet, row.campoDet)) return false;
      return !row.campoCab.isEmpty() && table_.FieldByName(row.campoCab);
    }
    // This table is the detail. The header column must exist in the header table, a detail column
    // or a condition must be given, and a given detail column must be one of this table's fields.
    if (row.tablaCab.isEmpty() || row.campoCab.isEmpty() || !ColumnExists(row.tablaCab, row.campoCab)) return false;
    if (row.campoDet.isEmpty() && row.condicion.isEmpty()) return false;
    return row.campoDet.isEmpty() || table_.FieldByName(row.campoDet);
  }

  // This runs on q2_, so it does not disturb q1_.
  bool ColumnExists(const QString& tableName, const QString& fieldName) {
    q2_->Close();
    q2_->SetSQL({kColumnExistsSQL});
    q2_->ParamByName("tableName")->SetAsString(tableName);
    q2_->ParamByName("fieldName")->SetAsString(fieldName);
    q2_->Open();
    const bool exists = !q2_->Eof();
    q2_->Close();
    return exists;
  }

  static void AddVirtualSegment(const TFilaVirtual& row, TIBFBFK& key) {
    const QString headerField = row.campoCab.trimmed();
    // Without a detail column, the condition text becomes the left side of the pair.
    if (row.campoDet.isEmpty()) {
      key.Pairs().Add(row.condicion.trimmed() + '=' + headerField);
      return;
    }
    key.Pairs().Add(row.campoDet.trimmed() + '=' + headerField);
    // With a detail column, a condition is kept apart in Conditions.
    if (!row.condicion.isEmpty()) key.Conditions().Add(row.condicion);
  }

  TIBFBTable& table_;
  TIBTransaction* transaction_;
  TTransactionGuard<TIBTransaction> reading_;
  TIBQuery* q1_ = nullptr;
  TIBQuery* q2_ = nullptr;
};

// Excluded names stay sorted and duplicates are ignored. The catalogue is read right away, so
// construction can raise or go to the server.
TIBFBTable::TIBFBTable(TIBDatabase* Database, const QString& Name) : name_(Name), database_(Database) {
  excluded_.SetSorted(true);
  excluded_.SetDuplicates(dupIgnore);
  ReadInfo();
}

TIBFBTable::~TIBFBTable() = default;

// This constructor reads nothing. ReadInfo uses it for the cached master copy.
TIBFBTable::TIBFBTable(TIBDatabase* Database, const QString& Name, SinLeer) : name_(Name), database_(Database) {}

// The catalogue is read once per connection (kind "tabla"); each description copies what was
// read. A name the catalogue lacks is asked again at its next use.
void TIBFBTable::ReadInfo() {
  if (!database_) throw Exception(QStringLiteral("TIBFBTable.ReadInfo: error en los parámetros"));
  using Leida = std::shared_ptr<TIBFBTable>;
  const Leida* leida = database_->Cache().Valor<Leida>("tabla", name_, [this]() -> std::optional<Leida> {
    // The master is built with the constructor that reads nothing, because the reading constructor
    // would call ReadInfo and enter this same cache lookup again.
    Leida table(new TIBFBTable(database_, name_, SinLeer{}));
    table->ReadCatalogue();
    // Kind 0 means the catalogue does not know the name.
    if (table->kind_ == 0) return std::nullopt;
    return table;
  });
  // An unknown name only logs a warning and leaves this description unread; no exception is
  // raised.
  if (leida)
    CopyFrom(**leida);
  else
    Log(tlWarning, name_ + " no existe.");
}

// A table or view has columns: only what has none is asked whether it is a procedure.
void TIBFBTable::ReadCatalogue() {
  Reader reader(*this);
  // Kind 2 reads parameters and source, kind 1 reads keys, and kind 0 reads nothing more.
  kind_ = reader.ReadColumns() ? 1 : reader.ReadKind();
  if (kind_ == 2) {
    reader.ReadProcedure();
  } else if (kind_ == 1) {
    reader.ReadKeys();
  }
}

void TIBFBTable::CopyFrom(const TIBFBTable& Other) {
  // The copies are deep and point at this description, so later changes to the cached master do
  // not reach it.
  const auto copyFields = [this](const TFieldList& from, TFieldList& to) {
    to.clear();
    for (const auto& field : from) {
      to.push_back(std::make_unique<TIBFBField>(*field));
      to.back()->table_ = this;
    }
  };
  const auto copyKeys = [this](const TFKList& from, TFKList& to) {
    to.clear();
    for (const auto& key : from) {
      to.push_back(std::make_unique<TIBFBFK>(*key));
      to.back()->table_ = this;
    }
  };
  kind_ = Other.kind_;
  copyFields(Other.fields_, fields_);
  copyFields(Other.params_, params_);
  copyKeys(Other.fks_, fks_);
  copyKeys(Other.virtualFKs_, virtualFKs_);
  copyKeys(Other.depFKs_, depFKs_);
  copyKeys(Other.virtualDepFKs_, virtualDepFKs_);
  pkFields_.Assign(Other.pkFields_);
  source_ = Other.source_;
  selectable_ = Other.selectable_;
}

bool SourceHasSuspend(const QString& source) {
  const int length = int(source.size());
  auto at = [&](int i) { return i >= 0 && i < length ? source[i] : QChar(); };
  QString word;
  bool comment = false;
  for (int i = 0; i < length; ++i) {
    const QChar c = source[i];
    if (comment) {
      if (c == '/' && at(i - 1) == '*' && at(i - 2) != '/') comment = false;
    } else if (c == '/' && at(i + 1) == '*') {
      comment = true;
    } else if (c == ';' && word.toUpper() == QLatin1String("SUSPEND")) {
      return true;
    } else if (IsIdentifierChar(c)) {
      word += c;
    } else if (!(IsSqlBlank(c) && !IsIdentifierChar(at(i + 1)))) {
      word.clear();
    }
  }
  return false;
}

// ---- accessors ----------------------------------------------------------------------------

TIBFBField* TIBFBTable::GetField(int Index) const { return ItemAt(fields_, Index, "GetField"); }
TIBFBField* TIBFBTable::FieldByName(const QString& Name) const { return FindByName(fields_, Name); }
TIBFBField* TIBFBTable::GetParam(int Index) const { return ItemAt(params_, Index, "GetParam"); }
TIBFBField* TIBFBTable::ParamByName(const QString& Name) const { return FindByName(params_, Name); }
TIBFBFK* TIBFBTable::GetFK(int Index) const { return ItemAt(fks_, Index, "GetFK"); }
TIBFBFK* TIBFBTable::GetVirtualFK(int Index) const { return ItemAt(virtualFKs_, Index, "GetVirtualFK"); }
TIBFBFK* TIBFBTable::GetDepFK(int Index) const { return ItemAt(depFKs_, Index, "GetDepFK"); }
TIBFBFK* TIBFBTable::GetVirtualDepFK(int Index) const { return ItemAt(virtualDepFKs_, Index, "GetVirtualDepFK"); }

// Declared keys come first, then virtual ones. With 2 declared and 1 virtual key, index 2 gives
// virtual key 0.
TIBFBFK* TIBFBTable::GetAllFK(int Index) const {
  if (Index >= 0 && Index < FKCount()) return GetFK(Index);
  if (Index >= FKCount() && Index < AllFKCount()) return GetVirtualFK(Index - FKCount());
  throw Exception(QStringLiteral("GetAllFK: Index out of bounds."));
}

// Dependent keys use the same order: declared ones first, then virtual ones.
TIBFBFK* TIBFBTable::GetAllDepFK(int Index) const {
  if (Index >= 0 && Index < DepFKCount()) return GetDepFK(Index);
  if (Index >= DepFKCount() && Index < AllDepFKCount()) return GetVirtualDepFK(Index - DepFKCount());
  throw Exception(QStringLiteral("GetAllDepFK: Index out of bounds."));
}

QString TIBFBTable::GetPKField(int Index) const {
  if (Index < 0 || Index >= PKFieldCount()) throw Exception(QStringLiteral("GetPKField: Index out of bounds."));
  return pkFields_[Index];
}

bool TIBFBTable::HasDepFK(const TIBFBFK* Key) const {
  for (int i = 0; i < AllDepFKCount(); ++i)
    if (GetAllDepFK(i)->Name() == Key->Name()) return true;
  return false;
}

// ---- generated statements -----------------------------------------------------------------

bool TIBFBTable::IsExcluded(const QString& name) const { return excluded_.IndexOf(name) >= 0; }

// Each key column that is not excluded is compared with the parameter named prefix plus column, so
// ID with OLD_ uses OLD_ID.
QStringList TIBFBTable::KeyConditions(const QString& parameterPrefix) const {
  QStringList conditions;
  for (const QString& key : pkFields_)
    if (!IsExcluded(key)) conditions << QuoteName(key) + " = " + ParamMarker(parameterPrefix + key);
  return conditions;
}

QString TIBFBTable::GenSelectSQL() const {
  QStringList names;
  for (const auto& field : fields_)
    if (!IsExcluded(field->Name)) names << QuoteName(field->Name);
  QStringList params;
  for (const auto& param : params_) params << ParamMarker(param->Name);
  QString text = "select " + names.join(", ") + " from " + QuoteName(name_);
  // Procedure inputs go in parentheses after the name, which selects from a selectable procedure.
  if (!params.isEmpty()) text += '(' + params.join(", ") + ')';
  return text;
}

QString TIBFBTable::GenExecProcSQL() const {
  QStringList params;
  for (const auto& param : params_) params << ParamMarker(param->Name);
  QString text = "execute procedure " + QuoteName(name_);
  if (!params.isEmpty()) text += ' ' + params.join(", ");
  return text;
}

QString TIBFBTable::GenInsertSQL(bool UpdateOrInsert) const {
  QStringList names, values;
  for (const auto& field : fields_) {
    // Computed columns are left out because the server computes them.
    if (IsExcluded(field->Name) || field->IsComputed()) continue;
    names << QuoteName(field->Name);
    values << ParamMarker(field->Name);
  }
  // When every column is excluded or computed, no statement is built and the result is empty.
  if (names.isEmpty()) return {};
  // Without a primary key there is nothing to match on, so the statement falls back to a plain
  // insert.
  const bool upsert = UpdateOrInsert && PKFieldCount() > 0;
  return (upsert ? "update or insert into " : "insert into ") + QuoteName(name_) + " (" + names.join(", ") +
         ") values (" + values.join(", ") + ')';
}

// The columns a data-entry dataset writes besides the key.
QStringList TIBFBTable::DataColumns(const TStringList* OnlyFields) const {
  QStringList names;
  for (const auto& field : fields_) {
    const QString& name = field->Name;
    // Excluded, computed and key columns are skipped, and so is any column outside OnlyFields; a
    // null OnlyFields keeps all columns.
    if (IsExcluded(name) || field->IsComputed() || pkFields_.IndexOf(name) >= 0 ||
        (OnlyFields && OnlyFields->IndexOf(name) < 0))
      continue;
    names << name;
  }
  return names;
}

// A column left empty in a new record still takes the column's default, as when it is not named.
QString TIBFBTable::InsertValue(const QString& name) const {
  const TIBFBField* field = FieldByName(name);
  QString source = field ? field->DefaultSource.trimmed() : QString();
  // A default such as "default 0" loses its keyword and becomes "0". The value is then
  // coalesce(cast(param as type of column T.C), 0).
  if (source.startsWith(QLatin1String("default"), Qt::CaseInsensitive)) source = source.mid(7).trimmed();
  if (source.isEmpty()) return ParamMarker(name);
  return "coalesce(cast(" + ParamMarker(name) + " as type of column " + QuoteName(name_) + '.' + QuoteName(name) +
         "), " + source + ')';
}

// The key and every column the update writes, so that a new record keeps all its values.
QString TIBFBTable::GetInsertSQL(const TStringList* OnlyFields) const {
  QStringList keys;
  for (const QString& key : pkFields_) {
    if (!IsExcluded(key)) keys << key;
  }
  // Without a key column that is not excluded, no statement is built.
  if (keys.isEmpty()) return {};
  QStringList names, values;
  for (const QString& name : keys) {
    names << QuoteName(name);
    values << ParamMarker(name);
  }
  for (const QString& name : DataColumns(OnlyFields)) {
    names << QuoteName(name);
    values << InsertValue(name);
  }
  return "insert into " + QuoteName(name_) + " (" + names.join(", ") + ") values (" + values.join(", ") + ')';
}

QString TIBFBTable::GetModifySQL(const TStringList* OnlyFields) const {
  QStringList assignments;
  for (const QString& name : DataColumns(OnlyFields))
    assignments << kCRLF + QuoteName(name) + " = " + ParamMarker(name);
  const QStringList conditions = KeyConditions(QStringLiteral("OLD_"));
  // With no column to set or no key to match, the result is empty rather than an update without a
  // where.
  if (assignments.isEmpty() || conditions.isEmpty()) return {};
  return "update " + QuoteName(name_) + " set " + kCRLF + assignments.join(", ") + kCRLF + " where " +
         conditions.join(" and ");
}

QString TIBFBTable::GetDeleteSQL() const {
  const QStringList conditions = KeyConditions(QStringLiteral("OLD_"));
  // Without a key condition, no delete is built.
  if (conditions.isEmpty()) return {};
  return "delete from " + QuoteName(name_) + " where " + conditions.join(" and ");
}

QString TIBFBTable::GetRefreshSQL(const TStringList* OnlyFields) const {
  QStringList columns;
  for (const auto& field : fields_) {
    const QString& name = field->Name;
    if (IsExcluded(name) || (OnlyFields && OnlyFields->IndexOf(name) < 0)) continue;
    columns << kCRLF + QuoteName(name);
  }
  // The refresh matches on parameters named after the key columns themselves, without OLD_.
  const QStringList conditions = KeyConditions(QString());
  if (columns.isEmpty() || conditions.isEmpty()) return {};
  return "select " + columns.join(", ") + kCRLF + " from " + QuoteName(name_) + kCRLF + " where " +
         conditions.join(" and ");
}

}  // namespace ov
