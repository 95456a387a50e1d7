/*
 * Turns failures of the Firebird client library and of this layer into typed exceptions, and
 * encodes text parameter lists into the binary database and transaction parameter blocks.
 * Client-side errors are raised by IBError from a message table indexed by code. Server errors are
 * raised by IBDataBaseError, which reads the per-thread status vector, collects its error codes,
 * system error numbers and per-code arguments, and asks the library for the message text.
 * EIBError::Category later sorts such an exception into a few kinds from those collected codes.
 * GenerateDPB and GenerateTPB map each name=value line to its code and append it in the block
 * format.
 */
#include "firebird/ib.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "firebird/ibintf.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Indexed directly by TIBClientError, so its order must match the code enumeration exactly and its
// size is the last code plus one; the %s and %d markers are filled by Format in IBError.
const std::array<const char*, ibceCannotTransliterate + 1> kClientMessages = {
    "Unknown error",
    "Firebird library not found in the path. Please install Firebird to use this functionality",
    "InterBase Install DLL ibinstall.dll not found in the path. Please install InterBase 6 to use this "
    "functionality",
    "%s is an InterBase 6 function. Please upgrade to InterBase 6 to use this functonality",
    "Unsupported feature",
    "Not permitted",
    "Temporary file access error",
    "Database connection timed out",
    "Cannot set database",
    "Cannot set transaction",
    "Operation cancelled at user's request",
    "DPB Constant (isc_dpb_%s) is unsupported",
    "DPB Constant (%d) is unknown",
    "TPB Constant (isc_tpb_%s) is unsupported",
    "TPB Constant (%d) is unknown",
    "Cannot perform operation -- DB is not open",
    "Cannot perform operation -- DB is currently open",
    "Database name is missing",
    "Transaction is not active",
    "Transaction is active",
    "Timeout values cannot be negative",
    "No databases are listed in transaction component",
    "Updating wrong database",
    "Updating wrong transaction. Unique transaction expected in set",
    "Database not assigned",
    "Transaction not assigned",
    "XSQLDA index out of range",
    "XSQLDA name does not exist (%s)",
    "End of file",
    "Beginning of file",
    "Invalid statement handle",
    "IBSQL Open",
    "IBSQL Closed",
    "Dataset open",
    "Dataset closed",
    "Unknown SQL Data type (%d)",
    "Invalid column index (index exceeds permitted range)",
    "Invalid parameter index (index exceeds permitted range)",
    "Invalid data conversion",
    "Column cannot be set to null (%s)",
    "Blob stream cannot be read",
    "Blob stream cannot be written",
    "Empty query",
    "Cannot \"open\" a non-select statement. Use ExecQuery",
    "No access to field \"%s\"",
    "Field \"%s\" is read-only",
    "Field \"%s\" not found",
    "Not in edit mode",
    "Cannot insert into dataset. (No insert query)",
    "Cannot post. (No update/insert query)",
    "Cannot update. (No update query)",
    "Cannot delete from dataset. (No delete query)",
    "Cannot refresh row. (No refresh query)",
    "Buffer not set",
    "Circular references not permitted",
    "SQL Parse Error:\r\n\r\n%s",
    "User abort",
    "Data set is uni-directional",
    "Cannot create shared resource. (Windows error %d)",
    "Windows API error. (Windows error %d [$%.8x])",
    "Column lists do not match",
    "Column types don't match. (From index: %d; To index: %d)",
    "Can't end a shared transaction unless it is forced and equal to the transaction's TimeoutAction",
    "Unsupported Field Type",
    "Circular DataLink Reference",
    "Empty SQL Statement",
    "use Open for a Select Statement",
    "Required Param value not set",
    "No Stored Procedure Name assigned",
    "use ExecProc for Procedure; use TQuery for Select procedures",
    "Update Failed",
    "CachedUpdates not enabled",
    "Request is not live - cannot modify",
    "No Provider",
    "No Records Affected",
    "No Table Name assigned",
    "Cannot Create Primary Index; are created automatically",
    "Cannot Drop System Index",
    "Table Name Mismatch",
    "Index Field Missing",
    "Cannot Cancel events while processing",
    "Invalid Event",
    "Exceded Maximum Event limits",
    "No Events Registered",
    "Invalid Queueing",
    "Invalid Registration",
    "Invalid Batch Move",
    "SQL Dialect Invalid",
    "SPB Constant Not supported",
    "SPB Constant Unknown",
    "Cannot perform operation -- service is not attached",
    "Cannot perform operation -- service is attached",
    "Server Name Missing",
    "Query Parameters missing or incorrect",
    "start Parameters missing or incorrect",
    "Unexpected Output buffer value",
    "Generic ServiceStart not applicable: Use Specific Procedures to set configuration params",
    "SQL Monitor Instance is already present",
    "Cannot print value",
    "SEOFReached",
    "EOF in comment detected",
    "EOF in string detected",
    "Parameter name expected",
    "Successful execution",
    "%s",
    "No Install Options selected",
    "DestinationDirectory is not set",
    "SourceDirectory is not set",
    "Uninstall File Name is not set",
    "%s component requires Client to function properly",
    "%s component requires Server to function properly",
    "Invalid option specified",
    "Unexpected onError return value",
    "Unexpected onStatus return value",
    "DPB Constant (%s) is unknown",
    "TPB Constant (%s) is unknown",
    "SV5 API API Error - %s",
    "%s Thread failed with Exception: %s",
    "Field %s is too small to receive the data",
    "Parameter value of %s is too long (%d bytes, at most 255)",
    "Character \"%s\" (U+%.4x) cannot be represented in the character set %s",
};

// Library texts are UTF-8 when valid, else taken as Latin-1.
QString LibraryText(const char* text) {
  // A fresh decoder per call keeps hasError from carrying over between texts; Latin-1 maps every
  // byte to a character, so the fallback cannot fail.
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString decoded = utf8(QByteArrayView(text));
  return utf8.hasError() ? QString::fromLatin1(text) : decoded;
}

}  // namespace

// Delegates with an engine error code of zero, for errors that carry only an SQL code.
EIBError::EIBError(int sqlCode, const QString& message) : EIBError(sqlCode, 0, message) {}

EIBError::EIBError(int sqlCode, int ibErrorCode, const QString& message, const QList<int>& errorCodes)
    : EDatabaseError(message), sqlCode_(sqlCode), ibErrorCode_(ibErrorCode), errorCodes_(errorCodes) {}

// Uses ibceNoRecordsAffected as its SQL code and ties the exception to the data set whose row
// changed.
EIBRecordChanged::EIBRecordChanged(QObject* dataSet)
    : EIBError(ibceNoRecordsAffected, QStringLiteral("Record changed or deleted since it was read")) {
  SetDataSet(dataSet);
}

namespace {

// The system said its disk (or the user's quota on it) is full.
bool NoSpaceLeft(const QList<int>& systemErrors) {
  // Windows error numbers are stored negated by IBDataBaseError, so they are compared here as
  // negatives and cannot clash with the Unix ENOSPC or EDQUOT values.
  constexpr int kWin32DiskFull = 112, kWin32HandleDiskFull = 39;
  return std::any_of(systemErrors.begin(), systemErrors.end(), [](int error) {
    return error == ENOSPC || error == EDQUOT || error == -kWin32DiskFull || error == -kWin32HandleDiskFull;
  });
}

}  // namespace

TIBErrorCategory EIBError::Category() const {
  // The checks run in order and the first match wins, so a record-changed error is never classed
  // by its codes, and an error holding both a lock-conflict and a unique-key code is LockConflict.
  // A lost connection while committing becomes OutcomeUnknown, since the server may or may not
  // have applied the commit.
  if (dynamic_cast<const EIBRecordChanged*>(this)) return TIBErrorCategory::RecordChanged;
  // The database is not attached (dropped after a loss, or an attach that failed).
  if (dynamic_cast<const EIBClientError*>(this))
    return sqlCode_ == ibceDatabaseClosed ? TIBErrorCategory::ConnectionLost : TIBErrorCategory::Usage;
  // True when the exception's engine codes contain any of the given codes.
  const auto any = [this](std::initializer_list<ISC_STATUS> codes) {
    return std::any_of(codes.begin(), codes.end(), [this](ISC_STATUS code) { return errorCodes_.contains(int(code)); });
  };
  // The server cannot be reached or the attachment is gone: refused, reset or rejected
  // connections, failed network reads and writes, a server or database shut down.
  if (any({isc_network_error, isc_net_connect_err, isc_net_connect_listen_err, isc_net_read_err, isc_net_write_err,
           isc_connect_reject, isc_conn_lost, isc_lost_db_connection, isc_att_shutdown, isc_net_server_shutdown,
           isc_shutdown, isc_shutinprog}))
    return whileCommitting_ ? TIBErrorCategory::OutcomeUnknown : TIBErrorCategory::ConnectionLost;
  if (any({isc_lock_conflict, isc_deadlock, isc_update_conflict, isc_lock_timeout}))
    return TIBErrorCategory::LockConflict;
  if (any({isc_unique_key_violation, isc_no_dup})) return TIBErrorCategory::UniqueViolation;
  if (any({isc_foreign_key})) return TIBErrorCategory::ForeignKeyViolation;
  if (any({isc_check_constraint, isc_not_valid})) return TIBErrorCategory::CheckViolation;
  // A write the server could not make: over the network the system's error number does not come
  // with it, and then the engine's codes decide; where it comes, it decides.
  if (any({isc_old_no_space, isc_out_of_temp_space}) ||
      (any({isc_io_write_err}) && (systemErrors_.isEmpty() || NoSpaceLeft(systemErrors_))) ||
      (any({isc_io_error, isc_sys_request}) && NoSpaceLeft(systemErrors_)))
    return TIBErrorCategory::DiskFull;
  // Anything not matched above, including a server error with no recognised code.
  return TIBErrorCategory::Other;
}

// at() throws std::out_of_range for a code past the end of the table instead of reading beyond it.
QString IBClientErrorMessage(TIBClientError code) { return QString::fromLatin1(kClientMessages.at(code)); }

void IBError(TIBClientError code, const QVariantList& args) { IBError(code, nullptr, args); }

void IBError(TIBClientError code, const QObject* dataSet, const QVariantList& args) {
  const QString text = IBClientErrorMessage(code);
  // Without arguments the text is used as it stands, so any %s markers stay literal in the
  // message.
  EIBClientError error(code, args.isEmpty() ? text : Format(text, args));
  // The exception stores the data set through a non-const pointer, so the const is cast away here.
  error.SetDataSet(const_cast<QObject*>(dataSet));
  throw error;
}

// Each thread has its own status array, so errors on different threads do not overwrite one
// another; IBDataBaseError and CheckStatusVector read this thread's array.
ISC_STATUS* StatusVector() {
  thread_local ISC_STATUS_ARRAY vector{};
  return vector;
}

namespace {

// Calls fn(tag, value) for every code (error or number) of a status vector, in order.
template <typename Fn>
void ForEachStatusCode(const ISC_STATUS* status, Fn&& fn) {
  // Entries are tag/value pairs except isc_arg_cstring, which holds a tag, a length and a pointer;
  // the bound on i+1 stops the walk at the array's end even without an isc_arg_end.
  int i = 0;
  while (i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end) {
    const ISC_STATUS tag = status[i];
    if (tag == isc_arg_cstring) {
      i += 3;
      continue;
    }
    // Only error codes, numbers and system error numbers are reported; string entries are stepped
    // over.
    if (tag == isc_arg_gds || tag == isc_arg_number || tag == isc_arg_unix || tag == isc_arg_win32)
      fn(tag, status[i + 1]);
    i += 2;
  }
}

// The texts and numbers that follow each error code of a status vector, one list per code; those
// of a warning (isc_arg_warning and its code) belong to no error and are left out.
QList<QStringList> StatusArguments(const ISC_STATUS* status) {
  // For example, gds A, string s, warning W, number n, gds B yields [[s], []]: n follows the
  // warning and is dropped, and B starts a new empty list.
  QList<QStringList> arguments;
  bool ofAnError = false;
  for (int i = 0; i + 1 < ISC_STATUS_LENGTH && status[i] != isc_arg_end;) {
    const ISC_STATUS tag = status[i];
    // Counted strings are copied by their length first, since their bytes need not end with a
    // zero.
    if (tag == isc_arg_cstring && i + 2 < ISC_STATUS_LENGTH) {
      const auto* text = reinterpret_cast<const char*>(status[i + 2]);
      if (ofAnError) arguments.last() << LibraryText(QByteArray(text, int(status[i + 1])).constData());
      i += 3;
      continue;
    }
    // A new list per isc_arg_gds keeps the lists in step with the codes IBDataBaseError collects,
    // one per error code.
    if (tag == isc_arg_gds) arguments.append(QStringList());
    if (tag == isc_arg_gds || tag == isc_arg_warning) ofAnError = tag == isc_arg_gds;
    if (ofAnError && (tag == isc_arg_string || tag == isc_arg_interpreted))
      arguments.last() << LibraryText(reinterpret_cast<const char*>(status[i + 1]));
    if (ofAnError && tag == isc_arg_number) arguments.last() << QString::number(status[i + 1]);
    i += 2;
  }
  return arguments;
}

}  // namespace

// Finds the first occurrence of the code and returns the list at the same position; a missing
// code, or one with no list, gives an empty list.
QStringList EIBError::Arguments(int code) const {
  const qsizetype index = errorCodes_.indexOf(code);
  return index >= 0 ? arguments_.value(index) : QStringList();
}

void IBDataBaseError(bool whileCommitting) {
  const ISC_STATUS* status = StatusVector();
  QList<int> codes, systemErrors;
  // Unix numbers are kept as they are and Windows numbers negated, so NoSpaceLeft can tell the two
  // apart in one list.
  ForEachStatusCode(status, [&](ISC_STATUS tag, ISC_STATUS code) {
    if (tag == isc_arg_gds) codes.append(int(code));
    if (tag == isc_arg_unix) systemErrors.append(int(code));
    if (tag == isc_arg_win32) systemErrors.append(-int(code));
  });
  const QList<QStringList> arguments = StatusArguments(status);
  // The value after the first tag, which is the first error code when the vector opens with
  // isc_arg_gds.
  const int ibErrorCode = static_cast<int>(status[1]);
  const int sqlCode = IBClient.isc_sqlcode(status);
  QString message;
  char buffer[20480];
  const ISC_STATUS* cursor = status;
  // fb_interpret writes one message per call and advances the cursor past the entries it used,
  // returning zero when none are left; messages are joined with CRLF unless one already ends in a
  // newline.
  while (IBClient.fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('\n'))) message += QStringLiteral("\r\n");
    message += LibraryText(buffer);
  }
  if (message.endsWith(QLatin1Char('.'))) message.chop(1);
  // The codes, system errors, arguments and commit flag attached here are what Category and
  // Arguments later read; the function always throws.
  EIBInterBaseError error(sqlCode, ibErrorCode, message, codes);
  error.SetSystemErrors(systemErrors);
  error.SetArguments(arguments);
  if (whileCommitting) error.SetWhileCommitting();
  throw error;
}

// True when any error code or number in this thread's status vector equals one of the given codes;
// the tag is ignored, so a number argument equal to a code also counts.
bool CheckStatusVector(std::initializer_list<ISC_STATUS> codes) {
  bool found = false;
  ForEachStatusCode(StatusVector(), [&](ISC_STATUS, ISC_STATUS code) {
    found = found || std::find(codes.begin(), codes.end(), code) != codes.end();
  });
  return found;
}

// Resizes the buffer and zeroes only the newly added bytes: for oldSize 4 and newSize 10, bytes 4
// to 9 are cleared, and shrinking just truncates.
void IBAlloc(QByteArray& buffer, int oldSize, int newSize) {
  buffer.resize(newSize);
  if (newSize > oldSize) std::memset(buffer.data() + oldSize, 0, newSize - oldSize);
}

}  // namespace ov

namespace ov {

namespace {

// Names of the database parameters; the code of a name is its position from 1.
const std::array<const char*, 67> kDPBNames = {"cdd_pathname",
                                               "allocation",
                                               "journal",
                                               "page_size",
                                               "num_buffers",
                                               "buffer_length",
                                               "debug",
                                               "garbage_collect",
                                               "verify",
                                               "sweep",
                                               "enable_journal",
                                               "disable_journal",
                                               "dbkey_scope",
                                               "number_of_users",
                                               "trace",
                                               "no_garbage_collect",
                                               "damaged",
                                               "",
                                               "sys_user_name",
                                               "encrypt_key",
                                               "activate_shadow",
                                               "sweep_interval",
                                               "delete_shadow",
                                               "force_write",
                                               "begin_log",
                                               "quit_log",
                                               "no_reserve",
                                               "user_name",
                                               "password",
                                               "password_enc",
                                               "sys_user_name_enc",
                                               "interp",
                                               "online_dump",
                                               "old_file_size",
                                               "old_num_files",
                                               "old_file",
                                               "old_start_page",
                                               "old_start_seqno",
                                               "old_start_file",
                                               "drop_walfile",
                                               "old_dump_id",
                                               "wal_backup_dir",
                                               "wal_chkptlen",
                                               "wal_numbufs",
                                               "wal_bufsize",
                                               "wal_grp_cmt_wait",
                                               "lc_messages",
                                               "lc_ctype",
                                               "cache_manager",
                                               "shutdown",
                                               "online",
                                               "shutdown_delay",
                                               "reserved",
                                               "overwrite",
                                               "sec_attach",
                                               "disable_wal",
                                               "connect_timeout",
                                               "dummy_packet_interval",
                                               "gbak_attach",
                                               "sql_role_name",
                                               "set_page_buffers",
                                               "working_directory",
                                               "sql_dialect",
                                               "set_db_readonly",
                                               "set_db_sql_dialect",
                                               "gfix_attach",
                                               "gstat_attach"};

// Names of the transaction parameters; the code of a name is its position from 1.
const std::array<const char*, 20> kTPBNames = {
    "consistency",    "concurrency", "shared",      "protected",      "exclusive",        "wait",        "nowait",
    "read",           "write",       "lock_read",   "lock_write",     "verb_time",        "commit_time", "ignore_limbo",
    "read_committed", "autocommit",  "rec_version", "no_rec_version", "restart_requests", "no_auto_undo"};

// Returns the 1-based position of the name, or 0 when it is not in the table; empty entries are
// skipped so they never match. For example, user_name is entry 28 of the DPB table, so its code is
// 28.
template <std::size_t N>
int CodeOf(const std::array<const char*, N>& names, const QString& name) {
  for (std::size_t i = 0; i < N; ++i)
    if (*names[i] && name == QLatin1String(names[i])) return static_cast<int>(i) + 1;
  return 0;
}

QString WithoutPrefix(const QString& name, const QString& prefix) {
  return name.startsWith(prefix) ? name.mid(prefix.size()) : name;
}

// Appends the code, a one-byte length and the bytes; longer values are refused.
void AppendCounted(QByteArray& block, int code, const QByteArray& bytes, const QString& name) {
  // IBError throws, so an over-long value never reaches the block; the length must fit the single
  // length byte.
  if (bytes.size() > 255) IBError(ibceParamValueTooLong, {name, int(bytes.size())});
  block.append(char(code)).append(char(bytes.size())).append(bytes);
}

// Writes the low byte first: 20000 (0x4E20) becomes 0x20, 0x4E, 0x00, 0x00.
void AppendInt32(QByteArray& block, qint32 value) {
  for (int shift = 0; shift < 32; shift += 8) block.append(char((value >> shift) & 0xFF));
}

// Each entry starts with its code; strings are counted, small numbers take a length byte of 1 and
// one value byte, and codes not listed here are refused with an error.
void EncodeDPBEntry(QByteArray& block, int code, const QString& name, const QString& value) {
  switch (code) {
    case isc_dpb_sys_user_name:
    case isc_dpb_encrypt_key:
    case isc_dpb_user_name:
    case isc_dpb_password:
    case isc_dpb_password_enc:
    case isc_dpb_lc_messages:
    case isc_dpb_lc_ctype:
    case isc_dpb_sql_role_name: AppendCounted(block, code, value.toUtf8(), name); return;
    case isc_dpb_sql_dialect: {
      QByteArray bytes = value.toUtf8();
      // Turns an ASCII digit into its number, so "3" becomes the single byte 3; longer text keeps
      // its other bytes unchanged.
      if (!bytes.isEmpty()) bytes[0] = char(bytes[0] - '0');
      AppendCounted(block, code, bytes, name);
      return;
    }
    case isc_dpb_num_buffers:
    case isc_dpb_verify:
    case isc_dpb_dbkey_scope:
    case isc_dpb_damaged:
    case isc_dpb_force_write:
    // Only the low byte of the number is kept, so 300 is written as 44.
    case isc_dpb_no_reserve: block.append(char(code)).append(char(1)).append(char(StrToInt(value) & 0xFF)); return;
    // The written value is ignored; the entry always carries isc_dpb_records.
    case isc_dpb_sweep: block.append(char(code)).append(char(1)).append(char(isc_dpb_records)); return;
    // A four-byte length followed by the value in low-byte-first order.
    case isc_dpb_sweep_interval:
      block.append(char(code)).append(char(4));
      AppendInt32(block, StrToInt(value));
      return;
    case isc_dpb_activate_shadow:
    case isc_dpb_delete_shadow:
    case isc_dpb_begin_log:
    // These flags carry a one-byte value of zero whatever value was written.
    case isc_dpb_quit_log: block.append(char(code)).append(char(1)).append(char(0)); return;
    default: IBError(ibceDPBConstantNotSupported, {name});
  }
}

// Lock entries are counted strings holding the written value; the listed unsupported codes throw,
// and every other code is written as its single byte with any value ignored.
void EncodeTPBEntry(QByteArray& block, int code, const QString& name, const QString& value) {
  switch (code) {
    case isc_tpb_lock_read:
    case isc_tpb_lock_write: AppendCounted(block, code, value.toUtf8(), name); return;
    case isc_tpb_verb_time:
    case isc_tpb_commit_time:
    case isc_tpb_autocommit:
    case isc_tpb_restart_requests:
    case isc_tpb_no_auto_undo: IBError(ibceTPBConstantNotSupported, {name});
    default: block.append(char(code));
  }
}

}  // namespace

// The block always begins with the version byte, even when no line yields an entry. Each line is
// split at its first '=', and its name is lower-cased and stripped of an isc_dpb_ prefix, so
// "isc_dpb_User_Name=admin" becomes code 28, length 5, then the five bytes of admin.
QByteArray GenerateDPB(const QStringList& lines) {
  QByteArray block(1, char(isc_dpb_version1));
  for (const QString& line : lines) {
    const int equals = line.indexOf(QLatin1Char('='));
    const QString written = equals < 0 ? QString() : line.left(equals);
    // Lines with no '=' or only blanks before it are skipped silently.
    if (Trim(written).isEmpty()) continue;
    const QString name = WithoutPrefix(LowerCase(written), QStringLiteral("isc_dpb_"));
    const int code = CodeOf(kDPBNames, name);
    // Unknown names are reported as written, before lower-casing and prefix removal.
    if (code == 0) IBError(ibceDPBConstantUnknownEx, {written});
    EncodeDPBEntry(block, code, name, line.mid(equals + 1));
  }
  return block;
}

// True when some line, after trimming and lower-casing, is exactly read or isc_tpb_read; a line
// carrying a value does not count.
bool TPBReadsOnly(const QStringList& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
    return WithoutPrefix(LowerCase(Trim(line)), QStringLiteral("isc_tpb_")) == QLatin1String("read");
  });
}

QByteArray GenerateTPB(const QStringList& lines) {
  QByteArray block;
  // An empty list gives an empty block, with no version byte.
  if (lines.isEmpty()) return block;
  block.append(char(isc_tpb_version3));
  for (const QString& line : lines) {
    if (Trim(line).isEmpty()) continue;
    const int equals = line.indexOf(QLatin1Char('='));
    const QString written = equals < 0 ? QString() : line.left(equals);
    // A line without '=' is a bare flag name such as wait, written as one code byte; its value is
    // then empty.
    const QString name = WithoutPrefix(LowerCase(equals < 0 ? line : written), QStringLiteral("isc_tpb_"));
    const int code = CodeOf(kTPBNames, name);
    if (code == 0) IBError(ibceTPBConstantUnknownEx, {written});
    EncodeTPBEntry(block, code, name, equals < 0 ? QString() : line.mid(equals + 1));
  }
  return block;
}

}  // namespace ov
