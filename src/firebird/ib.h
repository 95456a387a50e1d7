#pragma once
// Errors of the data-access layer, the per-thread status vector, the database and
// transaction parameter blocks, and the trace categories.

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <initializer_list>

#include "firebird/ibheader.h"
#include "platform/exceptions.h"

namespace ov {

// What kind of failure an error is, for the forms that explain it to the user.
enum class TIBErrorCategory {
  Other,
  ConnectionLost,   // the network or the server went away
  LockConflict,     // another transaction holds the record (also deadlocks and update conflicts)
  UniqueViolation,  // a unique or primary key
  ForeignKeyViolation,
  CheckViolation,  // a check constraint or a column's validation
  OutcomeUnknown,  // the connection was lost while committing: the work may or may not be stored
  Usage,           // the program used the layer wrongly (every client error)
  RecordChanged,   // a post or delete found the row changed or deleted since it was read
  DiskFull,        // the server found no room on its disk to write (nothing was written)
};

// Base of the layer's errors: SQLCode is the server's SQL code or the client error code,
// IBErrorCode the first GDS code of the status vector (0 for client errors), ErrorCodes every GDS
// code of it in order, SystemErrors the operating system's error numbers it carries (errno on a
// Unix server, Win32 codes negated); StatementText the SQL of the statement that failed, where one ran, and
// Database the database component it ran on (null when gone or none).
// Arguments(code) are the texts and numbers the engine gave with the first error of that code (the
// names of the key, table, column, constraint or privilege, the values), whatever the language of
// its message.
class EIBError : public EDatabaseError {
 public:
  EIBError(int sqlCode, const QString& message);
  EIBError(int sqlCode, int ibErrorCode, const QString& message, const QList<int>& errorCodes = {});
  int SQLCode() const { return sqlCode_; }
  int IBErrorCode() const { return ibErrorCode_; }
  const QList<int>& ErrorCodes() const { return errorCodes_; }
  const QList<int>& SystemErrors() const { return systemErrors_; }
  void SetSystemErrors(const QList<int>& errors) { systemErrors_ = errors; }
  QStringList Arguments(int code) const;
  // The arguments of each error code, in the order of ErrorCodes.
  const QList<QStringList>& AllArguments() const { return arguments_; }
  void SetArguments(const QList<QStringList>& arguments) { arguments_ = arguments; }
  const QString& StatementText() const { return statementText_; }
  void SetStatementText(const QString& text) { statementText_ = text; }
  QObject* Database() const { return database_; }
  void SetDatabase(QObject* database) { database_ = database; }
  // Marks an error met while committing.
  void SetWhileCommitting() { whileCommitting_ = true; }
  TIBErrorCategory Category() const;

 private:
  int sqlCode_;
  int ibErrorCode_;
  QList<int> errorCodes_;
  QList<int> systemErrors_;
  QList<QStringList> arguments_;
  QString statementText_;
  QPointer<QObject> database_;
  bool whileCommitting_ = false;
};

// An error the server or the client library reported in the status vector.
class EIBInterBaseError : public EIBError {
 public:
  using EIBError::EIBError;
};

// An error the layer detected itself; SQLCode is its TIBClientError code.
class EIBClientError : public EIBError {
 public:
  using EIBError::EIBError;
};

// A post or delete that found its row changed or deleted by another transaction since the
// dataset read it: nothing was written. DataSet is the dataset that tried (null when gone).
class EIBRecordChanged : public EIBError {
 public:
  explicit EIBRecordChanged(QObject* dataSet);
};

// Client error codes: the code is the position of the message in the table.
enum TIBClientError : int {
  ibceUnknownError,
  ibceLibraryNotFound,
  ibceInstallLibraryNotFound,
  ibceIB60Feature,
  ibceNotSupported,
  ibceNotPermitted,
  ibceFileAccessError,
  ibceConnectionTimeout,
  ibceCannotSetDatabase,
  ibceCannotSetTransaction,
  ibceOperationCancelled,
  ibceDPBConstantNotSupported,
  ibceDPBConstantUnknown,
  ibceTPBConstantNotSupported,
  ibceTPBConstantUnknown,
  ibceDatabaseClosed,
  ibceDatabaseOpen,
  ibceDatabaseNameMissing,
  ibceNotInTransaction,
  ibceInTransaction,
  ibceTimeoutNegative,
  ibceNoDatabasesInTransaction,
  ibceUpdateWrongDB,
  ibceUpdateWrongTR,
  ibceDatabaseNotAssigned,
  ibceTransactionNotAssigned,
  ibceXSQLDAIndexOutOfRange,
  ibceXSQLDANameDoesNotExist,
  ibceEOF,
  ibceBOF,
  ibceInvalidStatementHandle,
  ibceSQLOpen,
  ibceSQLClosed,
  ibceDatasetOpen,
  ibceDatasetClosed,
  ibceUnknownSQLDataType,
  ibceInvalidColumnIndex,
  ibceInvalidParamColumnIndex,
  ibceInvalidDataConversion,
  ibceColumnIsNotNullable,
  ibceBlobCannotBeRead,
  ibceBlobCannotBeWritten,
  ibceEmptyQuery,
  ibceCannotOpenNonSQLSelect,
  ibceNoFieldAccess,
  ibceFieldReadOnly,
  ibceFieldNotFound,
  ibceNotEditing,
  ibceCannotInsert,
  ibceCannotPost,
  ibceCannotUpdate,
  ibceCannotDelete,
  ibceCannotRefresh,
  ibceBufferNotSet,
  ibceCircularReference,
  ibceSQLParseError,
  ibceUserAbort,
  ibceDataSetUniDirectional,
  ibceCannotCreateSharedResource,
  ibceWindowsAPIError,
  ibceColumnListsDontMatch,
  ibceColumnTypesDontMatch,
  ibceCantEndSharedTransaction,
  ibceFieldUnsupportedType,
  ibceCircularDataLink,
  ibceEmptySQLStatement,
  ibceIsASelectStatement,
  ibceRequiredParamNotSet,
  ibceNoStoredProcName,
  ibceIsAExecuteProcedure,
  ibceUpdateFailed,
  ibceNotCachedUpdates,
  ibceNotLiveRequest,
  ibceNoProvider,
  ibceNoRecordsAffected,
  ibceNoTableName,
  ibceCannotCreatePrimaryIndex,
  ibceCannotDropSystemIndex,
  ibceTableNameMismatch,
  ibceIndexFieldMissing,
  ibceInvalidCancellation,
  ibceInvalidEvent,
  ibceMaximumEvents,
  ibceNoEventsRegistered,
  ibceInvalidQueueing,
  ibceInvalidRegistration,
  ibceInvalidBatchMove,
  ibceSQLDialectInvalid,
  ibceSPBConstantNotSupported,
  ibceSPBConstantUnknown,
  ibceServiceNotAttached,
  ibceServiceAttached,
  ibceServerNameMissing,
  ibceQueryParamsError,
  ibceStartParamsError,
  ibceOutputParsingError,
  ibceUseSpecificProcedures,
  ibceSQLMonitorAlreadyPresent,
  ibceCantPrintValue,
  ibceEOFReached,
  ibceEOFInComment,
  ibceEOFInString,
  ibceParamNameExpected,
  ibceSuccess,
  ibceException,
  ibceNoOptionsSet,
  ibceNoDestinationDirectory,
  ibceNoSourceDirectory,
  ibceNoUninstallFile,
  ibceOptionNeedsClient,
  ibceOptionNeedsServer,
  ibceInvalidOption,
  ibceInvalidOnErrorResult,
  ibceInvalidOnStatusResult,
  ibceDPBConstantUnknownEx,
  ibceTPBConstantUnknownEx,
  ibceSV5APIError,
  ibceThreadFailed,
  ibceFieldSizeError,
  ibceParamValueTooLong,
  ibceCannotTransliterate
};

// The message of a client error code, with its format placeholders.
QString IBClientErrorMessage(TIBClientError code);
// Raises EIBClientError with the code's message formatted with the arguments.
[[noreturn]] void IBError(TIBClientError code, const QVariantList& args = {});
// The same for an error about a dataset, which the error names.
[[noreturn]] void IBError(TIBClientError code, const QObject* dataSet, const QVariantList& args = {});
// Raises EIBInterBaseError with the calling thread's status vector's texts and codes; an error
// of a commit says so (whileCommitting).
[[noreturn]] void IBDataBaseError(bool whileCommitting = false);
// The calling thread's status vector (ISC_STATUS_LENGTH entries).
ISC_STATUS* StatusVector();
// True when the calling thread's status vector holds one of the codes (as error or number).
bool CheckStatusVector(std::initializer_list<ISC_STATUS> codes);
// Resizes the buffer and zeroes the bytes from oldSize up to newSize.
void IBAlloc(QByteArray& buffer, int oldSize, int newSize);

// Database parameter block built from lines name=value (names with or without "isc_dpb_").
QByteArray GenerateDPB(const QStringList& lines);
// Transaction parameter block built from lines name or name=value (with or without "isc_tpb_").
QByteArray GenerateTPB(const QStringList& lines);
// Whether transaction parameter lines ask for reading only (the server then refuses every write).
bool TPBReadsOnly(const QStringList& lines);

// Trace categories for the SQL monitor.
enum TTraceFlag : unsigned {
  tfQPrepare = 1u << 0,
  tfQExecute = 1u << 1,
  tfQFetch = 1u << 2,
  tfError = 1u << 3,
  tfStmt = 1u << 4,
  tfConnect = 1u << 5,
  tfTransact = 1u << 6,
  tfBlob = 1u << 7,
  tfService = 1u << 8,
  tfMisc = 1u << 9
};
Q_DECLARE_FLAGS(TTraceFlags, TTraceFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTraceFlags)

}  // namespace ov
