#pragma once
// SQL statements (TIBSQL) and their descriptor areas (TIBSQLDA) of typed values (TIBSQLVAR).
//
// A descriptor area holds the input parameters or the output columns of one statement in the
// client library's XSQLDA layout: the library reads parameters from it and fetches rows into it.
// Each entry is wrapped by a TIBSQLVAR that knows its name and index and converts its raw value
// to and from the program's types. Text crosses exactly once between the database's character
// set and QString: the readers and writers of AsString convert when the statement's
// IBTransliterate is set; AsRawString/SetAsRawString move the database's bytes unchanged (the
// buffered dataset's record buffer already holds them in the database's character set).
//
// A parameter name may occur several times in a statement: every writer and both null-state
// setters act on all the variables of the area that carry the same name.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibheader.h"
#include "platform/component.h"
#include "platform/dateutils.h"
#include "platform/stringlist.h"
#include "platform/sysutils.h"

namespace ov {

class TIBSQL;
class TIBSQLDA;
class TStream;

// One entry of a descriptor area and its typed value.
class TIBSQLVAR {
 public:
  TIBSQLVAR(TIBSQLDA* parent, TIBSQL* statement);
  TIBSQLVAR(const TIBSQLVAR&) = delete;
  TIBSQLVAR& operator=(const TIBSQLVAR&) = delete;

  TIBSQLDA* Parent() const { return parent_; }
  TIBSQL* Statement() const { return statement_; }
  // The formatted name (upper-cased unless quoted) and the position in the area.
  const QString& Name() const { return name_; }
  int Index() const { return index_; }
  // The entry inside the area's block (names, type, scale, length). sqldata points at the
  // variable's own buffer (sqllen bytes, sqllen + 2 for SQL_VARYING) and sqlind at its null
  // indicator while nullable: read and write values through them, never re-point them.
  XSQLVAR* Data() const { return data_; }
  // Set by every writer; never cleared here.
  bool Modified() const { return modified_; }
  // The type code without the nullable bit (SQL_TEXT, SQL_LONG, ...).
  int SQLType() const;

  bool IsNullable() const;
  void SetIsNullable(bool value);
  bool IsNull() const;
  void SetIsNull(bool value);
  void Clear() { SetIsNull(true); }

  // Readers: a null value reads as the type's zero (0, "", date-time 0, a null QVariant); a type
  // the reader does not serve, or text that does not parse, raises EIBClientError "Invalid data
  // conversion". Scaled integers read exactly as currency for scales -1 to -4, as double below.
  // AsString: CHAR without its trailing blanks, VARCHAR as stored, numbers in FormatSettings()'
  // general form, TIMESTAMP as "c", DATE as "ddddd" (dialect 3), TIME as "tt", a blob's whole
  // content, "(Array)" for arrays, "True" or "False" for BOOLEAN; text and text blobs converted from the connection's
  // character set when the statement's IBTransliterate is set (else read as UTF-8).
  QString AsString() const;
  // Text or blob content as the database holds it, without character-set conversion.
  QByteArray AsRawString() const;
  qint16 AsShort() const;
  qint32 AsLong() const;
  qint64 AsInt64() const;
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  // BOOLEAN, or an integer other than 0.
  bool AsBoolean() const;
  // Null, QString, int (SMALLINT and INTEGER of scale 0), double (floats and scaled integers),
  // QDateTime (local), bool (BOOLEAN), "(Blob)", "(Array)"; a BIGINT of scale 0 raises
  // "Invalid data conversion".
  QVariant AsVariant() const;
  ISC_QUAD AsQuad() const;
  // The data buffer (no type check).
  void* AsPointer() const;
  // The length prefix of a VARCHAR value; a prefix below 0 or above the column's length is a
  // bad reply and raises "Output parsing error".
  int VaryingLength() const;

  // Writers clear the null state, then change the type of every variable of the named group and
  // store the value there (the server converts to the parameter's declared type).
  // SetAsString by this variable's type: text converted to the connection's character set when
  // IBTransliterate is set (else UTF-8); a blob gets a new blob of the text; empty text on
  // another type makes it null; a date or time type takes the text parsed as date and time;
  // anything else takes the text. A database key parameter (DB_KEY) takes the raw bytes.
  void SetAsString(const QString& value);
  // As SetAsString with bytes already in the database's character set (no conversion).
  void SetAsRawString(const QByteArray& value);
  void SetAsShort(qint16 value);
  void SetAsLong(qint32 value);
  void SetAsInt64(qint64 value);
  void SetAsDouble(double value);
  // BIGINT of scale -4; a double below dialect 3.
  void SetAsCurrency(Currency value);
  // TIMESTAMP; SetAsDate and SetAsTime give DATE and TIME (TIMESTAMP below dialect 3).
  void SetAsDateTime(TDateTime value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  // TIMESTAMP and TIME as the engine keeps them, to the 1/10,000 of a second.
  void SetAsIscTimeStamp(const ISC_TIMESTAMP& value);
  void SetAsIscTime(ISC_TIME value);
  // BOOLEAN on a variable of that type, 1 or 0 on any other (the server converts no number to
  // BOOLEAN nor BOOLEAN to a number).
  void SetAsBoolean(bool value);
  // By kind: null or invalid -> null; bool -> SetAsBoolean; 8- to 32-bit signed, 8- and 16-bit unsigned
  // -> SetAsLong; 64-bit and 32-bit unsigned -> SetAsInt64 (an unsigned value above the 64-bit
  // range raises "Invalid data conversion"); float, double -> SetAsDouble; QDateTime, QDate,
  // QTime -> SetAsDateTime; QString -> SetAsString; QByteArray -> SetAsRawString;
  // QVariantList -> "Unsupported feature"; QObject* -> "Not permitted"; other kinds: no change.
  void SetAsVariant(const QVariant& value);
  // The id of a blob or array (the group must be of those types, else "Invalid data conversion").
  void SetAsQuad(const ISC_QUAD& value);
  // Copies sqllen bytes from value into the buffer and makes the group text; a null value makes
  // the group null.
  void SetAsPointer(const void* value);

  // Blob content: a new blob holding the whole stream, or the blob's content written to stream.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

 private:
  friend class TIBSQLDA;

  void Attach(XSQLVAR* data) { data_ = data; }
  void SetNameAndIndex(const QString& name, int index);
  void AllocateBuffers();
  // The variables of the area with this variable's name, in index order.
  std::vector<TIBSQLVAR*> Group() const;
  // Not-null step of the typed writers.
  void ClearNullForWrite();
  void SetIndicator(bool present);
  // Gives the variable a type (nullable bit kept), scale and a zeroed buffer of len bytes.
  void Retype(int type, int scale, int len);
  template <typename T>
  void WriteValue(int type, int scale, const T& value);
  void StoreText(const QByteArray& bytes);
  void WriteBlobBytes(const QByteArray& bytes);
  void WriteText(const QString& text, const QByteArray& bytes);
  QByteArray ReadBlobBytes() const;
  QByteArray RawText() const;
  QString DecodeText(const QByteArray& bytes) const;
  QByteArray EncodeText(const QString& text) const;
  QString DecodeBlobText(const QByteArray& bytes) const;
  QByteArray EncodeBlobText(const QString& text) const;
  bool Transliterates() const;
  int DatabaseDialect() const;
  qint64 StoredInteger() const;
  [[noreturn]] static void ConversionError();

  TIBSQLDA* parent_;
  TIBSQL* statement_;
  int index_ = 0;
  bool modified_ = false;
  QString name_;
  XSQLVAR* data_ = nullptr;
  std::vector<char> buffer_;  // sqldata points here
  short indicator_ = 0;       // sqlind points here while nullable
};

// The parameters or the columns of one statement: an XSQLDA block and its variables.
class TIBSQLDA {
 public:
  explicit TIBSQLDA(TIBSQL* statement);
  ~TIBSQLDA();
  TIBSQLDA(const TIBSQLDA&) = delete;
  TIBSQLDA& operator=(const TIBSQLDA&) = delete;

  TIBSQL* Statement() const { return statement_; }
  // Entries in use. Setting it clears the names and grows the block when needed (it never
  // shrinks); variables and their buffers survive.
  int Count() const { return count_; }
  void SetCount(int value);
  // Entries allocated.
  int Size() const { return size_; }
  // Raises "XSQLDA index out of range" unless 0 <= index < Count.
  TIBSQLVAR* Vars(int index) const;
  TIBSQLVAR* operator[](int index) const { return Vars(index); }
  // Raises "Field "<name>" not found" when no variable carries the name.
  TIBSQLVAR* ByName(const QString& name) const;
  // The first variable whose formatted name equals the formatted name, or nullptr.
  TIBSQLVAR* FindByName(const QString& name) const;
  // Records the formatted name as the name of entry index.
  void AddName(const QString& name, int index);
  const QStringList& Names() const { return names_; }
  // After the server described the entries: names the columns (when no names are recorded
  // yet), finds the unique relation and gives each entry its data and null buffers.
  void Initialize();
  // The block handed to the client library, or nullptr before the first growth.
  XSQLDA* AsXSQLDA() const { return reinterpret_cast<XSQLDA*>(block_.get()); }
  // The one relation all described columns come from, else empty.
  const QString& UniqueRelationName() const { return uniqueRelationName_; }

 private:
  friend class TIBSQLVAR;

  void Grow(int count);
  void FindUniqueRelation();
  void GenerateName(int index);
  QString FormatName(const QString& name) const;
  QString NameText(const char* field, short length) const;

  TIBSQL* statement_;
  int count_ = 0;
  int size_ = 0;
  QStringList names_;
  std::unique_ptr<char[]> block_;
  std::vector<std::unique_ptr<TIBSQLVAR>> vars_;
  QString uniqueRelationName_;
};

// The statement type the server reports (isc_info_sql_stmt_*).
enum TIBSQLTypes : std::uint8_t {
  SQLUnknown,
  SQLSelect,
  SQLInsert,
  SQLUpdate,
  SQLDelete,
  SQLDDL,
  SQLGetSegment,
  SQLPutSegment,
  SQLExecProcedure,
  SQLStartTransaction,
  SQLCommit,
  SQLRollback,
  SQLSelectForUpdate,
  SQLSetGenerator
};

// SELECT, also FOR UPDATE: the statements that open a cursor.
bool HasCursor(TIBSQLTypes type);

// Feeds parameter sets to TIBSQL::BatchInput.
class TIBBatchInput {
 public:
  virtual ~TIBBatchInput() = default;
  TIBSQLDA* Columns = nullptr;  // the statement's parameters, set before ReadyFile
  virtual void ReadyFile() {}
  // Fills Columns with the next set; false when there is none.
  virtual bool ReadParameters() = 0;
};

// Takes the rows of TIBSQL::BatchOutput.
class TIBBatchOutput {
 public:
  virtual ~TIBBatchOutput() = default;
  TIBSQLDA* Columns = nullptr;  // the statement's current row, set before ReadyFile
  virtual void ReadyFile() {}
  // Takes the current row; false stops the output.
  virtual bool WriteColumns() = 0;
};

// A SQL statement on one database and transaction. Named markers (:NAME, :"Quoted name") become
// the server's positional markers; a select executes into a named cursor whose rows Next
// fetches one at a time into Current (the same buffers for every row). The text reaches the
// server in the connection's character set. Through its link (Base) the statement closes its
// cursor when its transaction is about to commit or roll back (the retaining forms keep it
// open) and drops the prepared statement when its database is about to disconnect.
class TIBSQL : public TComponent {
  Q_OBJECT
  Q_PROPERTY(ov::TIBDatabase* Database READ Database WRITE SetDatabase)
  Q_PROPERTY(bool GoToFirstRecordOnExecute READ GoToFirstRecordOnExecute WRITE SetGoToFirstRecordOnExecute)
  Q_PROPERTY(bool ParamCheck READ ParamCheck WRITE SetParamCheck)
  Q_PROPERTY(QStringList SQL READ SQLLines WRITE SetSQLLines)
  Q_PROPERTY(ov::TIBTransaction* Transaction READ Transaction WRITE SetTransaction)
  Q_PROPERTY(bool IBTransliterate READ IBTransliterate WRITE SetIBTransliterate)

 public:
  // Loads the client library (EIBClientError code 1 without one). An owner that is a database
  // or a transaction becomes the statement's database or transaction.
  explicit TIBSQL(ComponentCore* owner = nullptr);
  ~TIBSQL() override;

  TIBBase* Base() const { return base_.get(); }
  TIBDatabase* Database() const;
  void SetDatabase(TIBDatabase* value);
  TIBTransaction* Transaction() const;
  void SetTransaction(TIBTransaction* value);
  isc_db_handle* DBHandle() const;
  isc_tr_handle* TRHandle() const;

  // The statement text as lines. Any change of the lines fires OnSQLChanging and drops the
  // prepared statement; SetSQL with the same text changes nothing.
  TStringList* SQL() const { return sql_.get(); }
  void SetSQL(const QString& text);
  void SetSQL(const TStringList& lines) { SetSQL(lines.Text()); }
  QStringList SQLLines() const { return sql_->ToQStringList(); }
  void SetSQLLines(const QStringList& lines) { SetSQL(TStringList(lines)); }
  // The text that is prepared (markers replaced by "?").
  const QString& ProcessedSQL() const { return processedSQL_; }

  bool GoToFirstRecordOnExecute() const { return goToFirstRecordOnExecute_; }
  void SetGoToFirstRecordOnExecute(bool value) { goToFirstRecordOnExecute_ = value; }
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  // Name positional "?" markers IBParam0, IBParam1, ... instead of refusing them.
  bool GenerateParamNames() const { return generateParamNames_; }
  void SetGenerateParamNames(bool value) { generateParamNames_ = value; }
  bool IBTransliterate() const { return ibTransliterate_; }
  void SetIBTransliterate(bool value) { ibTransliterate_ = value; }

  // Needs a connected database and an active transaction; does nothing when prepared. Collects
  // the markers (ParamCheck), prepares, reads the statement type and describes parameters and
  // columns. Raises "IBSQL Open" with a cursor open, "Empty query", "Not permitted" for blob
  // segment and set transaction statements, and the server's errors.
  void Prepare();
  // Prepares when needed and executes by statement type: a select or select for update opens
  // the cursor (and fetches the first row when GoToFirstRecordOnExecute); a procedure returns
  // its outputs in Current; anything else runs without a cursor.
  void ExecQuery();
  // The current row, or nullptr at the end of the cursor; a failing fetch closes the cursor.
  TIBSQLDA* Next();
  // Closes the cursor; the statement stays prepared.
  void Close();
  // Drops the prepared statement (and its cursor); the areas' counts become 0.
  void FreeHandle();

  bool Bof() const { return bof_; }
  bool Eof() const { return eof_ || !open_; }
  bool Open() const { return open_; }
  bool Prepared() const { return prepared_; }
  int RecordCount() const { return recordCount_; }
  // The cursor's name for a positioned update or delete ("where current of"). The server learns
  // it only once it is asked for: an open cursor is named at once, later ones as they open.
  const QString& CursorName();
  isc_stmt_handle Handle() const { return *handle_; }
  TIBSQLTypes SQLType() const { return sqlType_; }
  // A text the user typed, not the program's own: whatever it runs (a procedure or trigger that
  // executes a statement) may define, so each run is noted as a data definition. The program's
  // own calls run no definitions, or empty the connection's cache themselves.
  void SetMayDefine(bool value) { mayDefine_ = value; }

  // The parameters (prepares first) and the current row.
  TIBSQLDA* Params();
  TIBSQLDA* Current() const { return current_.get(); }
  // Raises "Field "<index>" not found" outside 0..Current()->Count()-1.
  TIBSQLVAR* Fields(int index) const;
  int FieldIndex(const QString& name) const;
  TIBSQLVAR* FieldByName(const QString& name) const;
  TIBSQLVAR* ParamByName(const QString& name);

  // The server's plan of a prepared select, update or delete; empty otherwise.
  QString Plan();
  // Rows inserted, updated or deleted by the last execution; -1 for other statements.
  int RowsAffected();

  void BatchInput(TIBBatchInput& reader);
  void BatchOutput(TIBBatchOutput& writer);

  // The transaction's call check (raising the server error when asked and result > 0).
  ISC_STATUS Call(ISC_STATUS result, bool raise);
  // Gives a layer error the statement's text when it has none yet.
  void NoteStatement(EIBError& error) const;
  void CheckClosed() const;
  void CheckOpen() const;
  void CheckValidStatement() const;

  TNotifyEvent OnSQLChanging;

 private:
  void PreprocessSQL();
  void ReadStatementType();
  void Describe();
  void DescribeColumns();
  void ExecuteProcedure();
  XSQLDA* InputArea() const;
  QByteArray SQLInfo(char item, int replySize);
  void SQLChanging();
  void DatabaseClosing();
  void TransactionEnding();
  unsigned short Dialect() const;
  void TraceStatement(TTraceFlag kind);
  void NameCursor();

  std::unique_ptr<TIBBase> base_;
  bool bof_ = false;
  bool eof_ = false;
  bool goToFirstRecordOnExecute_ = true;
  bool open_ = false;
  bool prepared_ = false;
  int recordCount_ = 0;
  QString cursorName_;
  bool cursorNamed_ = false;  // CursorName was asked for
  // The library keeps the handle's address (it clears the handle at the detach): a handle it could
  // not drop is abandoned at that address (TIBDatabase::AbandonStatementHandle).
  std::unique_ptr<isc_stmt_handle> handle_ = std::make_unique<isc_stmt_handle>(0);
  std::unique_ptr<TStringList> sql_;
  bool paramCheck_ = true;
  QString processedSQL_;
  std::unique_ptr<TIBSQLDA> params_;
  std::unique_ptr<TIBSQLDA> current_;
  TIBSQLTypes sqlType_ = SQLUnknown;
  bool mayDefine_ = false;  // see SetMayDefine
  bool generateParamNames_ = false;
  bool ibTransliterate_ = true;
};

// The text with its parameter markers (":NAME", ":\"Quoted name\"", and "?" when
// generateParamNames is set) replaced by "?"; names receives the marker names in order.
// Markers inside quoted strings, /* */ comments and a PSQL body (PSQLBodyStart) are left alone. Raises code 55
// "SQL Parse Error:" with "EOF in comment detected", "EOF in string detected" or "Parameter
// name expected".
QString PreprocessSQL(const QString& text, bool generateParamNames, QStringList& names);

// Readers of the server's replies to isc_dsql_sql_info: the statement type (item
// isc_info_sql_stmt_type) and the count of one kind of rows (item isc_info_req_insert_count,
// ..._update_count or ..._delete_count in isc_info_sql_records; -1 when the reply holds none).
// A cluster that leaves the reply, or a length other than 1 to 4, raises "Output parsing error".
TIBSQLTypes StatementTypeOfReply(const QByteArray& reply);
int RowCountOfReply(const QByteArray& reply, char item);

// Scale helpers of scaled integers (scale -2 = two decimals).
double AdjustScale(qint64 value, int scale);
qint64 AdjustScaleToInt64(qint64 value, int scale);
Currency AdjustScaleToCurrency(qint64 value, int scale);

}  // namespace ov
