#pragma once
// Components of the Firebird service manager: server properties (version, configuration and
// paths) and user administration.

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <QVector>

#include <functional>

#include "firebird/ib.h"
#include "firebird/ibheader.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace ov {

enum class TProtocol { TCP, SPX, NamedPipe, Local };

class TIBCustomService;
using TIBServiceLoginEvent = std::function<void(TIBCustomService* service, TStringList& loginParams)>;

class TIBCustomService : public TComponent {
  Q_OBJECT
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
  Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE SetLoginPrompt)

 public:
  // Loads the client library first (code 1 when there is none).
  explicit TIBCustomService(ComponentCore* owner = nullptr);
  ~TIBCustomService() override;

  bool Active() const { return handle_ != 0; }
  // While loading only remembered (attaching when loading ends); else attaches or detaches.
  void SetActive(bool value);
  QString ServerName() const { return serverName_; }
  // Code 91 while attached.
  void SetServerName(const QString& name);
  TProtocol Protocol() const { return protocol_; }
  // Code 91 while attached; Local empties ServerName.
  void SetProtocol(TProtocol protocol);
  // Lines name=value; only user_name and password are sent. Code 91 when changed while attached.
  TStringList& Params() { return params_; }
  void SetParams(const TStringList& params) { params_.Assign(params); }
  bool LoginPrompt() const { return loginPrompt_; }
  void SetLoginPrompt(bool value) { loginPrompt_ = value; }
  TTraceFlags TraceFlags() const { return traceFlags_; }
  void SetTraceFlags(TTraceFlags flags) { traceFlags_ = flags; }
  // Bytes of the reply buffer (default 32,000; the server is told at most 65,535).
  int BufferSize() const { return bufferSize_; }
  void SetBufferSize(int size);

  void Attach();
  void Detach();
  isc_svc_handle Handle() const { return handle_; }

  TNotifyEvent OnAttach;
  TIBServiceLoginEvent OnLogin;

 protected:
  void Loaded() override;
  // Code 90 "Cannot perform operation -- service is not attached".
  void RequireAttached() const;
  // Code 91 "Cannot perform operation -- service is attached".
  void RequireDetached() const;
  // Code 92 "Server Name Missing" (any protocol but Local).
  void RequireServerName() const;

  // Sends the request items gathered in ServiceQueryParams and keeps the reply in the output
  // buffer; the items are emptied on every path.
  void RunQuery();
  QByteArray& ServiceQueryParams() { return queryParams_; }
  // Reading the reply; a value that does not fit in the reply raises code 95.
  unsigned char OutputByte(int position) const;
  QString ReadString(int& position) const;
  int ReadInteger(int& position) const;
  isc_svc_handle* HandleAddress() { return &handle_; }

 private:
  bool PromptLogin();
  QString ConnectString() const;

  QString serverName_;
  TProtocol protocol_ = TProtocol::Local;
  TStringList params_;
  bool paramsDirty_ = true;
  QByteArray spb_;
  bool loginPrompt_ = true;
  TTraceFlags traceFlags_;
  QByteArray output_;
  int bufferSize_ = 32000;
  QByteArray queryParams_;
  isc_svc_handle handle_ = 0;
  bool activeWhenLoaded_ = false;
};

// Service parameter block from Params lines (user_name and password; other known names: code
// 88, unknown names: code 89).
QByteArray GenerateSPB(const QStringList& lines);

enum class TPropertyOption : unsigned { Database = 1, ConfigParameters = 2, Version = 4 };
Q_DECLARE_FLAGS(TPropertyOptions, TPropertyOption)

struct TVersionInfo {
  QString ServerVersion;
  QString ServerImplementation;
  int ServiceVersion = 0;
};

struct TConfigFileData {
  QVector<int> ConfigValues;
  QVector<int> ConfigKeys;
};

struct TConfigParams {
  TConfigFileData ConfigFileData;
  QString RootPath;
  QString LockPath;
  QString MessagePath;
  QString UserDatabasePath;
};

class TIBServerProperties : public TIBCustomService {
  Q_OBJECT

 public:
  using TIBCustomService::TIBCustomService;

  // Stored only; no fetch reads it.
  TPropertyOptions Options() const { return options_; }
  void SetOptions(TPropertyOptions options) { options_ = options; }
  const TVersionInfo& VersionInfo() const { return versionInfo_; }
  const TConfigParams& ConfigParams() const { return configParams_; }

  void FetchVersionInfo();
  void FetchConfigParams();

 private:
  TPropertyOptions options_;
  TVersionInfo versionInfo_;
  TConfigParams configParams_;
};

class TIBControlService : public TIBCustomService {
  Q_OBJECT

 public:
  using TIBCustomService::TIBCustomService;

  // Builds the start request (SetServiceStartOptions) and sends it.
  void ServiceStart();
  const QByteArray& StartParams() const { return startParams_; }

 protected:
  virtual void SetServiceStartOptions() {}
  // Appends code, a 2-byte length and the text (nothing for empty text).
  void AddStartParam(const QString& text, unsigned char code);
  // Appends code and the 4 bytes of the value, low byte first.
  void AddStartParam(int value, unsigned char code);
  QByteArray& MutableStartParams() { return startParams_; }

 private:
  void RunStart();
  QByteArray startParams_;
};

class TIBControlAndQueryService : public TIBControlService {
  Q_OBJECT
  Q_PROPERTY(int BufferSize READ BufferSize WRITE SetBufferSize)

 public:
  using TIBControlService::TIBControlService;
};

enum TSecurityAction { ActionAddUser, ActionDeleteUser, ActionModifyUser, ActionDisplayUser };
enum TSecurityModifiedField : unsigned {
  ModifyFirstName = 1,
  ModifyMiddleName = 2,
  ModifyLastName = 4,
  ModifyUserId = 8,
  ModifyGroupId = 16,
  ModifyPassword = 32
};
Q_DECLARE_FLAGS(TSecurityModifiedFields, TSecurityModifiedField)

class TIBSecurityService : public TIBControlAndQueryService {
  Q_OBJECT
  Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
  Q_PROPERTY(QString SQlRole READ SQlRole WRITE SetSQlRole)
  Q_PROPERTY(QString FirstName READ FirstName WRITE SetFirstName)
  Q_PROPERTY(QString MiddleName READ MiddleName WRITE SetMiddleName)
  Q_PROPERTY(QString LastName READ LastName WRITE SetLastName)
  Q_PROPERTY(QString Password READ Password WRITE SetPassword)
  Q_PROPERTY(int UserID READ UserID WRITE SetUserID)
  Q_PROPERTY(int GroupID READ GroupID WRITE SetGroupID)

 public:
  using TIBControlAndQueryService::TIBControlAndQueryService;

  TSecurityAction SecurityAction() const { return securityAction_; }
  // ActionDeleteUser also clears the other fields (ClearParams).
  void SetSecurityAction(TSecurityAction action);
  QString UserName() const { return userName_; }
  void SetUserName(const QString& value) { userName_ = value; }
  QString SQlRole() const { return sqlRole_; }
  void SetSQlRole(const QString& value) { sqlRole_ = value; }
  QString FirstName() const { return firstName_; }
  void SetFirstName(const QString& value);
  QString MiddleName() const { return middleName_; }
  void SetMiddleName(const QString& value);
  QString LastName() const { return lastName_; }
  void SetLastName(const QString& value);
  QString Password() const { return password_; }
  void SetPassword(const QString& value);
  int UserID() const { return userId_; }
  void SetUserID(int value);
  int GroupID() const { return groupId_; }
  void SetGroupID(int value);
  // The fields assigned since the last request.
  TSecurityModifiedFields ModifiedFields() const { return modifiedFields_; }

  // Empties ModifiedFields, the three names and Password, and zeroes the ids.
  void ClearParams();

 protected:
  void Loaded() override;
  void SetServiceStartOptions() override;

 private:
  void AddUserFields(bool onlyModified);
  void RequireUserName(bool refuseBlank) const;

  TSecurityAction securityAction_ = ActionAddUser;
  QString userName_, sqlRole_, firstName_, middleName_, lastName_, password_;
  int userId_ = 0;
  int groupId_ = 0;
  TSecurityModifiedFields modifiedFields_;
};

}  // namespace ov

Q_DECLARE_OPERATORS_FOR_FLAGS(ov::TPropertyOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(ov::TSecurityModifiedFields)
