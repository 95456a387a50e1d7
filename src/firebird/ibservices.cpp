/*
 * Builds the service parameter block from name=value lines, attaches to and detaches from the
 * Firebird service manager, sends info queries and start requests, and parses the reply buffer.
 * TIBCustomService owns the handle, the parameter lines, the block and the reply buffer; Attach
 * rebuilds the block only when the lines changed since the last build. RunQuery fills the reply
 * that OutputByte, ReadString and ReadInteger then walk by a position the caller advances.
 * TIBServerProperties sets the query items and decodes the reply, while TIBControlService lets
 * SetServiceStartOptions gather start bytes before RunStart sends them; TIBSecurityService turns
 * its user fields into such a request. Query items and start bytes are emptied after every send,
 * failed or not.
 */
#include "firebird/ibservices.h"

#include <QScopeGuard>

#include <algorithm>

#include "firebird/ibintf.h"
#include "firebird/ibsqlmonitor.h"
#include "firebird/ibutils.h"
#include "platform/apphooks.h"
#include "platform/sysutils.h"

namespace ov {

namespace {

// Service parameter names of the block and their codes, in list order.
const struct {
  const char* name;
  int code;
} kSPBNames[] = {{"user_name", isc_spb_user_name},
                 {"sys_user_name", isc_spb_sys_user_name},
                 {"sys_user_name_enc", isc_spb_sys_user_name_enc},
                 {"password", isc_spb_password},
                 {"password_enc", isc_spb_password_enc},
                 {"command_line", isc_spb_command_line},
                 {"db_name", isc_spb_dbname},
                 {"verbose", isc_spb_verbose},
                 {"options", isc_spb_options},
                 {"connect_timeout", isc_spb_connect_timeout},
                 {"dummy_packet_interval", isc_spb_dummy_packet_interval},
                 {"sql_role_name", isc_spb_sql_role_name}};

// Linear, case-sensitive search of the table for an exact match. A name that is not listed gives
// 0, which GenerateSPB treats as unknown. Callers pass the name already lowered and with any
// isc_spb_ prefix removed.
int SPBCode(const QString& name) {
  for (const auto& entry : kSPBNames)
    if (name == QLatin1String(entry.name)) return entry.code;
  return 0;
}

// The first line holding the name at character 1 or 9 (after an "isc_spb_" prefix).
int FindLine(const TStringList& lines, const QString& name) {
  // indexOf looks only at the first occurrence in each line. For example "sys_user_name=x" holds
  // user_name at 4, so it is not taken for user_name. The result is -1 when no line qualifies.
  for (int i = 0; i < lines.Count(); ++i) {
    const int at = lines[i].indexOf(name);
    if (at == 0 || at == 8) return i;
  }
  return -1;
}

QByteArray Items(std::initializer_list<int> items) {
  QByteArray bytes;
  // Each item is narrowed to a single byte, the form in which info item codes are sent.
  for (int item : items) bytes.append(char(item));
  return bytes;
}

void SetOrAppend(TStringList& lines, int index, const QString& line) {
  // The index comes from FindLine: a found line is replaced in place, and -1 adds the line at the
  // end.
  if (index >= 0)
    lines.SetStrings(index, line);
  else
    lines.Add(line);
}

}  // namespace

QByteArray GenerateSPB(const QStringList& lines) {
  QByteArray block;
  // The block opens with the version byte and the current version. One cluster per accepted line
  // follows: the code byte, one length byte and the UTF-8 value.
  block.append(char(isc_spb_version)).append(char(isc_spb_current_version));
  for (const QString& line : lines) {
    const int equals = line.indexOf(QLatin1Char('='));
    // A line without '=' gives an empty name and is skipped, like a line whose name is blank.
    const QString written = equals < 0 ? QString() : line.left(equals);
    if (Trim(written).isEmpty()) continue;
    QString name = LowerCase(written);
    // Names are compared lowered and with or without the prefix, so "ISC_SPB_USER_NAME=x" and
    // "user_name=x" give the same code.
    if (name.startsWith(QLatin1String("isc_spb_"))) name = name.mid(8);
    const int code = SPBCode(name);
    if (code == 0) IBError(ibceSPBConstantUnknown);
    // IBError raises, so any line that gets past this point is a user_name or a password.
    if (code != isc_spb_user_name && code != isc_spb_password) IBError(ibceSPBConstantNotSupported);
    // The value is everything after the first '=', untrimmed, and it may itself contain '='.
    const QByteArray value = line.mid(equals + 1).toUtf8();
    // The length must fit the single length byte. A value of 200 two-byte UTF-8 characters is 400
    // bytes and is refused.
    if (value.size() > 255) IBError(ibceParamValueTooLong, {name, int(value.size())});
    block.append(char(code)).append(char(value.size())).append(value);
  }
  return block;
}

// ---------------------------------------------------------------------------------------------
// TIBCustomService

TIBCustomService::TIBCustomService(ComponentCore* owner) : TComponent((CheckIBLoaded(), owner)) {
  // A change to the lines while attached is refused before it happens. Any change that is accepted
  // marks the block to be rebuilt at the next Attach.
  params_.OnChanging = [this](TStringList*) { RequireDetached(); };
  params_.OnChange = [this](TStringList*) { paramsDirty_ = true; };
}

TIBCustomService::~TIBCustomService() {
  // Only an attached service is detached, because Detach itself requires a handle.
  if (Active()) GuardedCall([this] { Detach(); });
}

void TIBCustomService::SetActive(bool value) {
  // While loading, the wanted state is only kept; Loaded attaches afterwards when it was true.
  if (IsLoading()) {
    activeWhenLoaded_ = value;
  } else if (value != Active()) {
    value ? Attach() : Detach();
  }
}

void TIBCustomService::Loaded() {
  TComponent::Loaded();
  // This only attaches: a kept false leaves the service detached.
  if (activeWhenLoaded_ && !Active()) Attach();
}

void TIBCustomService::SetServerName(const QString& name) {
  RequireDetached();
  serverName_ = name;
}

void TIBCustomService::SetProtocol(TProtocol protocol) {
  RequireDetached();
  protocol_ = protocol;
  // Local connects without a server, so the server name is dropped.
  if (protocol == TProtocol::Local) serverName_.clear();
}

void TIBCustomService::SetBufferSize(int size) {
  // Only a reply buffer that is already allocated is resized. Otherwise RunQuery allocates
  // bufferSize_ bytes on first use.
  if (!output_.isEmpty() && size != bufferSize_) output_.resize(size);
  bufferSize_ = size;
}

void TIBCustomService::RequireAttached() const {
  if (!handle_) IBError(ibceServiceNotAttached);
}

void TIBCustomService::RequireDetached() const {
  if (handle_) IBError(ibceServiceAttached);
}

void TIBCustomService::RequireServerName() const {
  if (protocol_ != TProtocol::Local && serverName_.isEmpty()) IBError(ibceServerNameMissing);
}

QString TIBCustomService::ConnectString() const {
  // TCP gives "host:service_mgr", SPX gives "host@service_mgr" and a named pipe gives
  // "\\host\service_mgr". Local gives the bare service name.
  switch (protocol_) {
    case TProtocol::TCP: return serverName_ + QStringLiteral(":service_mgr");
    case TProtocol::SPX: return serverName_ + QStringLiteral("@service_mgr");
    case TProtocol::NamedPipe: return QStringLiteral("\\\\") + serverName_ + QStringLiteral("\\service_mgr");
    case TProtocol::Local: break;
  }
  return QStringLiteral("service_mgr");
}

void TIBCustomService::Attach() {
  RequireDetached();
  RequireServerName();
  // A refused login stops before any server call. The prompt runs before the dirty check, so any
  // lines it writes are in place when a rebuild is due.
  if (loginPrompt_ && !PromptLogin()) IBError(ibceOperationCancelled);
  if (paramsDirty_) {
    spb_ = GenerateSPB(params_.ToQStringList());
    paramsDirty_ = false;
  }
  const QByteArray name = ConnectString().toUtf8();
  if (IBClient.isc_service_attach(StatusVector(), ushort(name.size()), name.constData(), &handle_, ushort(spb_.size()),
                                  spb_.constData()) > 0) {
    // On failure the handle is zeroed before raising, so Active reports false.
    handle_ = 0;
    IBDataBaseError();
  }
  // The event and the monitor trace are reached only after a successful attach, because the
  // failure path raises.
  if (OnAttach) OnAttach(this);
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceServiceAttach(this);
}

bool TIBCustomService::PromptLogin() {
  if (OnLogin) {
    // The event edits a copy, which is then assigned back whole. Its answer is always accepted.
    TStringList loginParams(params_);
    OnLogin(this, loginParams);
    params_.Assign(loginParams);
    return true;
  }
  // Without an event, the login dialog is filled from any existing lines. Its answers replace
  // those lines, or are appended as user_name= and password= lines when there were none.
  const int userLine = FindLine(params_, QStringLiteral("user_name"));
  const int passwordLine = FindLine(params_, QStringLiteral("password"));
  QString userName = userLine >= 0 ? ValueAfterEquals(params_[userLine]) : QString();
  QString password = passwordLine >= 0 ? ValueAfterEquals(params_[passwordLine]) : QString();
  // A cancelled dialog returns false, and Attach then raises the cancellation error.
  if (!ServerLoginDialog(serverName_, userName, password)) return false;
  SetOrAppend(params_, userLine, "user_name=" + userName);
  SetOrAppend(params_, passwordLine, "password=" + password);
  return true;
}

void TIBCustomService::Detach() {
  RequireAttached();
  const ISC_STATUS result = IBClient.isc_service_detach(StatusVector(), &handle_);
  // The handle is cleared whether or not the server call succeeds, so the service counts as
  // detached even when an error is raised next.
  handle_ = 0;
  if (result > 0) IBDataBaseError();
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceServiceDetach(this);
}

void TIBCustomService::RunQuery() {
  // The guard empties the request items on return and on every raise.
  const auto clear = qScopeGuard([this] { queryParams_.clear(); });
  if (queryParams_.isEmpty()) IBError(ibceQueryParamsError);
  // The reply buffer is allocated once, as bufferSize_ zero bytes, and reused by later queries.
  if (output_.isEmpty()) output_ = QByteArray(bufferSize_, '\0');
  // The length argument is 16 bits wide, so a 100,000-byte buffer is offered to the server as
  // 65,535 bytes.
  const ushort length = ushort(std::min(output_.size(), qsizetype(65535)));
  if (IBClient.isc_service_query(StatusVector(), &handle_, nullptr, 0, nullptr, ushort(queryParams_.size()),
                                 queryParams_.constData(), length, output_.data()) > 0) {
    // A failing query clears the handle, so Active reads false afterwards.
    handle_ = 0;
    IBDataBaseError();
  }
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceServiceQuery(this);
}

unsigned char TIBCustomService::OutputByte(int position) const {
  if (position < 0 || position >= output_.size()) IBError(ibceOutputParsingError);
  return static_cast<unsigned char>(output_[position]);
}

QString TIBCustomService::ReadString(int& position) const {
  if (position < 0 || position + 2 > output_.size()) IBError(ibceOutputParsingError);
  // A string is a two-byte little-endian length followed by that many bytes. The position moves
  // past both parts.
  const int length = IBClient.isc_vax_integer(output_.constData() + position, 2);
  position += 2;
  if (length == 0) return QString();
  if (position + length > output_.size()) IBError(ibceOutputParsingError);
  const QByteArray bytes = output_.mid(position, length);
  position += length;
  // The text ends at the first zero byte inside the length, if there is one.
  const int nul = bytes.indexOf('\0');
  return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

int TIBCustomService::ReadInteger(int& position) const {
  if (position < 0 || position + 4 > output_.size()) IBError(ibceOutputParsingError);
  // A four-byte little-endian value; the position moves past its four bytes.
  const int value = IBClient.isc_vax_integer(output_.constData() + position, 4);
  position += 4;
  return value;
}

// ---------------------------------------------------------------------------------------------
// TIBServerProperties

void TIBServerProperties::FetchVersionInfo() {
  // Three items are requested. The reply is read as exactly three clusters in any order, each led
  // by its item byte, and any other leading byte raises.
  ServiceQueryParams() = Items({isc_info_svc_version, isc_info_svc_server_version, isc_info_svc_implementation});
  RunQuery();
  int position = 0;
  for (int i = 0; i < 3; ++i) {
    switch (OutputByte(position++)) {
      case isc_info_svc_version: versionInfo_.ServiceVersion = ReadInteger(position); break;
      case isc_info_svc_server_version: versionInfo_.ServerVersion = ReadString(position); break;
      case isc_info_svc_implementation: versionInfo_.ServerImplementation = ReadString(position); break;
      default: IBError(ibceOutputParsingError);
    }
  }
}

void TIBServerProperties::FetchConfigParams() {
  ServiceQueryParams() = Items({isc_info_svc_get_config, isc_info_svc_get_env, isc_info_svc_get_env_lock,
                                isc_info_svc_get_env_msg, isc_info_svc_user_dbpath});
  RunQuery();
  int position = 0;
  // Clusters are read until isc_info_end, each led by its item byte.
  while (OutputByte(position) != isc_info_end) {
    switch (OutputByte(position++)) {
      case isc_info_svc_get_config: {
        TConfigFileData& data = configParams_.ConfigFileData;
        // Earlier keys and values are dropped, so the two lists stay parallel and hold only this
        // reply.
        data.ConfigKeys.clear();
        data.ConfigValues.clear();
        // The configuration cluster is a run of key bytes, each followed by a four-byte value,
        // closed by isc_info_flag_end.
        while (OutputByte(position) != isc_info_flag_end) {
          data.ConfigKeys.append(OutputByte(position++));
          data.ConfigValues.append(ReadInteger(position));
        }
        // Skips the isc_info_flag_end byte that closed the run.
        ++position;
        break;
      }
      case isc_info_svc_get_env: configParams_.RootPath = ReadString(position); break;
      case isc_info_svc_get_env_lock: configParams_.LockPath = ReadString(position); break;
      case isc_info_svc_get_env_msg: configParams_.MessagePath = ReadString(position); break;
      case isc_info_svc_user_dbpath: configParams_.UserDatabasePath = ReadString(position); break;
      default: IBError(ibceOutputParsingError);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// TIBControlService

void TIBControlService::ServiceStart() {
  RequireAttached();
  // A class without its own SetServiceStartOptions adds nothing, and RunStart then raises for an
  // empty request.
  SetServiceStartOptions();
  RunStart();
}

void TIBControlService::AddStartParam(const QString& text, unsigned char code) {
  // Empty text adds nothing at all, not even the code byte.
  if (text.isEmpty()) return;
  const QByteArray bytes = text.toUtf8();
  if (bytes.size() > 65535) IBError(ibceParamValueTooLong, {QString::number(code), int(bytes.size())});
  // The length is written low byte first in two bytes: 300 bytes give 0x2C and then 0x01.
  startParams_.append(char(code)).append(char(bytes.size() & 0xFF)).append(char(bytes.size() >> 8)).append(bytes);
}

void TIBControlService::AddStartParam(int value, unsigned char code) {
  startParams_.append(char(code));
  // The value is written low byte first, so 1 gives the bytes 01 00 00 00.
  for (int shift = 0; shift < 32; shift += 8) startParams_.append(char((value >> shift) & 0xFF));
}

void TIBControlService::RunStart() {
  // The guard empties the start bytes on return and on every raise.
  const auto clear = qScopeGuard([this] { startParams_.clear(); });
  if (startParams_.isEmpty()) IBError(ibceStartParamsError);
  // A failed start clears the handle through the base class's pointer before raising.
  if (IBClient.isc_service_start(StatusVector(), HandleAddress(), nullptr, ushort(startParams_.size()),
                                 startParams_.constData()) > 0) {
    *HandleAddress() = 0;
    IBDataBaseError();
  }
  if (IMonitorHook* hook = ActiveMonitorHook()) hook->TraceServiceStart(this);
}

// ---------------------------------------------------------------------------------------------
// TIBSecurityService

void TIBSecurityService::SetSecurityAction(TSecurityAction action) {
  securityAction_ = action;
  // Deleting needs only the user name, so the other fields and their modified flags are dropped.
  if (action == ActionDeleteUser) ClearParams();
}

void TIBSecurityService::SetFirstName(const QString& value) {
  firstName_ = value;
  // Each setter marks its own field, so that a modify request can send only the fields that were
  // assigned.
  modifiedFields_ |= ModifyFirstName;
}

void TIBSecurityService::SetMiddleName(const QString& value) {
  middleName_ = value;
  modifiedFields_ |= ModifyMiddleName;
}

void TIBSecurityService::SetLastName(const QString& value) {
  lastName_ = value;
  modifiedFields_ |= ModifyLastName;
}

void TIBSecurityService::SetPassword(const QString& value) {
  password_ = value;
  modifiedFields_ |= ModifyPassword;
}

void TIBSecurityService::SetUserID(int value) {
  userId_ = value;
  modifiedFields_ |= ModifyUserId;
}

void TIBSecurityService::SetGroupID(int value) {
  groupId_ = value;
  modifiedFields_ |= ModifyGroupId;
}

void TIBSecurityService::ClearParams() {
  modifiedFields_ = {};
  firstName_.clear();
  middleName_.clear();
  lastName_.clear();
  password_.clear();
  userId_ = 0;
  groupId_ = 0;
}

void TIBSecurityService::Loaded() {
  TIBControlAndQueryService::Loaded();
  // Fields assigned during loading are cleared afterwards, so after loading nothing counts as
  // modified and every field is empty.
  ClearParams();
}

void TIBSecurityService::RequireUserName(bool refuseBlank) const {
  // Adding a user refuses a name that holds a space. The other actions only need a name that is
  // not empty.
  if (userName_.isEmpty() || (refuseBlank && userName_.contains(QLatin1Char(' ')))) IBError(ibceStartParamsError);
}

void TIBSecurityService::AddUserFields(bool onlyModified) {
  // With onlyModified false, as for add, every field is tried. Empty text fields still add
  // nothing, while the ids are always sent as four bytes, even when they are 0.
  const auto wanted = [&](TSecurityModifiedField field) { return !onlyModified || modifiedFields_.testFlag(field); };
  if (wanted(ModifyUserId)) AddStartParam(userId_, isc_spb_sec_userid);
  if (wanted(ModifyGroupId)) AddStartParam(groupId_, isc_spb_sec_groupid);
  if (wanted(ModifyPassword)) AddStartParam(password_, isc_spb_sec_password);
  if (wanted(ModifyFirstName)) AddStartParam(firstName_, isc_spb_sec_firstname);
  if (wanted(ModifyMiddleName)) AddStartParam(middleName_, isc_spb_sec_middlename);
  if (wanted(ModifyLastName)) AddStartParam(lastName_, isc_spb_sec_lastname);
}

void TIBSecurityService::SetServiceStartOptions() {
  // Display builds no request, so ServiceStart then raises for empty start bytes.
  if (securityAction_ == ActionDisplayUser) return;
  RequireUserName(securityAction_ == ActionAddUser);
  // Any action other than add or delete becomes a modify request; display has already returned
  // above.
  const unsigned char action = securityAction_ == ActionAddUser      ? isc_action_svc_add_user
                               : securityAction_ == ActionDeleteUser ? isc_action_svc_delete_user
                                                                     : isc_action_svc_modify_user;
  // The action byte must come first, before any parameter clusters.
  MutableStartParams().append(char(action));
  AddStartParam(sqlRole_, isc_spb_sql_role_name);
  AddStartParam(userName_, isc_spb_sec_username);
  if (securityAction_ != ActionDeleteUser) AddUserFields(securityAction_ == ActionModifyUser);
  // Fields are cleared after each request, so a following modify sends only what has been set
  // again.
  ClearParams();
}

}  // namespace ov
