// The service components against the service manager of the loopback server: version and
// configuration, user administration, errors. The embedded engine's local service manager gives
// version and configuration too; user administration needs the security database, which the
// running server holds, so it is tested through the server only.
#include "fbtesthelpers.h"
#include "firebird/ibservices.h"
#include "firebird/ibutils.h"
#include "firebirdserver.h"

namespace ov {
namespace {

using test::Bytes;
using test::ClientError;
using test::FirebirdServer;

// Credentials for the SYSDBA login, with the password the loopback server was started with; both
// the service and the database attachments take them in the same "name=value" form.
QStringList SysdbaParams() { return {"user_name=SYSDBA", "password=" + FirebirdServer::Password()}; }

template <typename Service>
void AttachToServer(Service& service) {
  // Starts the loopback server if it is not running yet, so every test that attaches through this
  // helper finds a TCP endpoint at Host().
  FirebirdServer::Ensure();
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName(FirebirdServer::Host());
  service.Params().Assign(SysdbaParams());
  // With the prompt off, attaching uses only the given parameters; the dialog test below shows
  // what happens when it is left on.
  service.SetLoginPrompt(false);
  service.Attach();
}

// Exposes the start request and the query of the protected interface.
class InspectedSecurityService : public TIBSecurityService {
 public:
  using TIBSecurityService::RunQuery;
  using TIBSecurityService::ServiceQueryParams;
  using TIBSecurityService::SetServiceStartOptions;
};

// True when a server attachment with the user and password succeeds.
bool CanLogin(const test::TestDatabase& db, const QString& user, const QString& password) {
  // A fresh attachment each time, so a password that the user administration just changed is
  // checked against the server's current state.
  TIBDatabase database;
  database.SetDatabaseName(db.ConnectionString());
  database.Params().Assign({"user_name=" + user, "password=" + password});
  database.SetLoginPrompt(false);
  try {
    database.SetConnected(true);
  } catch (const EIBInterBaseError&) {
    return false;
  }
  return true;
}

TEST(IBServices, ServiceParameterBlocks) {
  // The entry without an equals sign adds no bytes: the expected block holds only the user name
  // and the password, and the prefixed and unprefixed spellings of a name are both accepted.
  EXPECT_EQ(GenerateSPB({"user_name=SYSDBA", "no equals", "isc_spb_password=pw"}).toHex(' '),
            (Bytes({2, 2, 28, 6}) + "SYSDBA" + Bytes({29, 2}) + "pw").toHex(' '));
  EXPECT_EQ(ClientError([] { GenerateSPB({"sql_role_name=x"}); }),
            std::make_pair(88, QString("SPB Constant Not supported")));
  EXPECT_EQ(ClientError([] { GenerateSPB({"colour=red"}); }), std::make_pair(89, QString("SPB Constant Unknown")));
  // A 300-character value is refused as a whole rather than cut to fit.
  EXPECT_EQ(ClientError([] { GenerateSPB({"password=" + QString(300, 'p')}); }).first, 119);
}

TEST(IBServices, StateRules) {
  TIBServerProperties service;
  service.SetServerName("srv01");
  service.SetProtocol(TProtocol::Local);
  // The name was set while the protocol was still TCP; once the protocol is Local, the server name
  // reads as empty.
  EXPECT_EQ(service.ServerName(), "");
  service.SetProtocol(TProtocol::TCP);
  service.SetLoginPrompt(false);
  // With TCP and no name, attaching is refused before anything is sent.
  EXPECT_EQ(ClientError([&] { service.Attach(); }), std::make_pair(92, QString("Server Name Missing")));
  EXPECT_EQ(ClientError([&] { service.Detach(); }),
            std::make_pair(90, QString("Cannot perform operation -- service is not attached")));
  // The unsupported constant is only found when the parameter block is built at attach time, and
  // that failure leaves the service inactive.
  service.Params().Assign({"sql_role_name=x"});
  service.SetServerName("localhost");
  EXPECT_EQ(ClientError([&] { service.Attach(); }).first, 88);
  EXPECT_FALSE(service.Active());

  AttachToServer(service);
  EXPECT_TRUE(service.Active());
  const QString attached = "Cannot perform operation -- service is attached";
  // Once attached, the parameters, the server name, the protocol and a second Attach are all
  // refused with the same error.
  EXPECT_EQ(ClientError([&] { service.Params().Add("user_name=x"); }), std::make_pair(91, attached));
  EXPECT_EQ(ClientError([&] { service.SetServerName("other"); }).first, 91);
  EXPECT_EQ(ClientError([&] { service.SetProtocol(TProtocol::Local); }).first, 91);
  EXPECT_EQ(ClientError([&] { service.Attach(); }).first, 91);
  // SetActive(false) detaches, the same as Detach.
  service.SetActive(false);
  EXPECT_FALSE(service.Active());
}

TEST(IBServices, VersionAndConfigurationFromTheServer) {
  TIBServerProperties service;
  int attaches = 0;
  // The attach event fires once for the one successful Attach.
  service.OnAttach = [&](QObject*) { ++attaches; };
  AttachToServer(service);
  EXPECT_EQ(attaches, 1);
  service.FetchVersionInfo();
  EXPECT_TRUE(service.VersionInfo().ServerVersion.startsWith("LI-V3.0"))
      << qPrintable(service.VersionInfo().ServerVersion);
  EXPECT_TRUE(service.VersionInfo().ServerImplementation.contains("Firebird"))
      << qPrintable(service.VersionInfo().ServerImplementation);
  EXPECT_EQ(service.VersionInfo().ServiceVersion, 2);
  service.FetchConfigParams();
  const TConfigParams& config = service.ConfigParams();
  EXPECT_EQ(config.RootPath, FirebirdServer::Root() + "/");
  EXPECT_FALSE(config.LockPath.isEmpty());
  EXPECT_FALSE(config.MessagePath.isEmpty());
  EXPECT_TRUE(config.UserDatabasePath.endsWith("security3.fdb")) << qPrintable(config.UserDatabasePath);
  EXPECT_EQ(config.ConfigFileData.ConfigKeys.size(), config.ConfigFileData.ConfigValues.size());
  // A large buffer is passed whole; a tiny one gives a truncated reply, which is refused.
  service.SetBufferSize(64000);
  service.FetchVersionInfo();
  EXPECT_EQ(service.VersionInfo().ServiceVersion, 2);
  // Twelve bytes cannot hold the configuration reply, so the truncated reply raises instead of
  // being parsed.
  service.SetBufferSize(12);
  EXPECT_EQ(ClientError([&] { service.FetchConfigParams(); }),
            std::make_pair(95, QString("Unexpected Output buffer value")));
  service.Detach();
}

TEST(IBServices, LocalServiceManagerOfTheEmbeddedEngine) {
  TIBServerProperties service;
  // Neither a protocol nor a server name is set, so the attachment goes to the local service
  // manager of the embedded engine.
  service.Params().Assign(SysdbaParams());
  service.SetLoginPrompt(false);
  service.Attach();
  service.FetchVersionInfo();
  EXPECT_TRUE(service.VersionInfo().ServerVersion.startsWith("LI-V3.0"));
  service.Detach();
}

TEST(IBServices, LoginThroughTheServerDialog) {
  FirebirdServer::Ensure();
  QString shownServer;
  // The hook answers the dialog with SYSDBA and the server password and records the server name it
  // was shown; the prompt stays on, so Attach calls it.
  SetLoginDialogHooks(nullptr, [&](const QString& server, QString& user, QString& password) {
    shownServer = server;
    user = "SYSDBA";
    password = FirebirdServer::Password();
    return true;
  });
  TIBServerProperties service;
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName("localhost");
  service.Params().Assign({"user_name=nobody"});
  service.Attach();
  // Hooks are cleared before the checks so that a failed expectation cannot leave them installed
  // for later tests.
  SetLoginDialogHooks(nullptr, nullptr);
  EXPECT_EQ(shownServer, "localhost");
  // The dialog's answers replace the parameters completely: "user_name=nobody" is gone, and a
  // password is added.
  EXPECT_EQ(service.Params().ToQStringList(),
            QStringList({"user_name=SYSDBA", "password=" + FirebirdServer::Password()}));
  service.Detach();
  EXPECT_EQ(ClientError([&] { service.Attach(); }).first, 10);  // no dialog: cancelled
}

TEST(IBServices, WrongPasswordLeavesTheServiceDetached) {
  FirebirdServer::Ensure();
  TIBServerProperties service;
  service.SetProtocol(TProtocol::TCP);
  service.SetServerName("localhost");
  service.Params().Assign({"user_name=SYSDBA", "password=not-" + FirebirdServer::Password()});
  service.SetLoginPrompt(false);
  // The server refuses the login, Attach raises, and the service stays inactive.
  EXPECT_THROW(service.Attach(), EIBInterBaseError);
  EXPECT_FALSE(service.Active());
}

TEST(IBServices, StartRequestsOfUserAdministration) {
  InspectedSecurityService service;
  service.SetSecurityAction(ActionModifyUser);
  service.SetUserName("ANA");
  service.SetPassword("pw");
  // Builds the start request without sending it, which is why the service needs no attachment
  // here.
  service.SetServiceStartOptions();
  EXPECT_EQ(service.StartParams().toHex(' '), (Bytes({6, 7, 3, 0}) + "ANA" + Bytes({8, 2, 0}) + "pw").toHex(' '));
  // Building the request clears the password and the modified fields but keeps the user name.
  EXPECT_EQ(service.ModifiedFields(), TSecurityModifiedFields());
  EXPECT_EQ(service.Password(), "");
  EXPECT_EQ(service.UserName(), "ANA");

  InspectedSecurityService add;
  add.SetSecurityAction(ActionAddUser);
  add.SetUserName("ANA");
  add.SetSQlRole("R");
  add.SetUserID(258);
  // The accented name is sent as UTF-8, as the expected bytes show.
  add.SetLastName("Peña");
  add.SetServiceStartOptions();
  EXPECT_EQ(add.StartParams().toHex(' '),
            (Bytes({4, 60, 1, 0}) + "R" + Bytes({7, 3, 0}) + "ANA" + Bytes({5, 2, 1, 0, 0, 6, 0, 0, 0, 0, 12, 5, 0}) +
             "Pe\xC3\xB1"
             "a")
                .toHex(' '));

  InspectedSecurityService blank;
  blank.SetSecurityAction(ActionAddUser);
  blank.SetUserName("ANA MARIA");
  // A user name containing a space is refused, and nothing is left in the start parameters.
  EXPECT_EQ(ClientError([&] { blank.SetServiceStartOptions(); }),
            std::make_pair(94, QString("start Parameters missing or incorrect")));
  EXPECT_TRUE(blank.StartParams().isEmpty());
  // Starting an unattached service is refused with the "not attached" error that StateRules shows.
  EXPECT_EQ(ClientError([&] { blank.ServiceStart(); }).first, 90);
  EXPECT_EQ(ClientError([&] { blank.RunQuery(); }),
            std::make_pair(93, QString("Query Parameters missing or incorrect")));

  InspectedSecurityService remove;
  remove.SetFirstName("x");
  // Choosing the delete action discards the first name set before it, so it is neither stored nor
  // marked as modified.
  remove.SetSecurityAction(ActionDeleteUser);
  EXPECT_EQ(remove.FirstName(), "");
  EXPECT_EQ(remove.ModifiedFields(), TSecurityModifiedFields());
}

TEST(IBServices, AddModifyAndDeleteAUserOnTheServer) {
  // The database lives on the server, so CanLogin checks logins against the server's security
  // database, where this service's changes land.
  auto db = test::TestDatabase::Create("ibsecurity", {.contents = test::DatabaseContents::Nothing, .server = true});
  const QString user = test::TestDatabase::ProcessUserName("OVSEC_USER");
  TIBSecurityService service;
  AttachToServer(service);
  service.SetSecurityAction(ActionAddUser);
  service.SetUserName(user);
  service.SetPassword("first-pw");
  service.SetFirstName("Ana");
  service.ServiceStart();
  // A successful login is the only proof here that the user was added with that password.
  EXPECT_TRUE(CanLogin(*db, user, "first-pw"));

  service.SetSecurityAction(ActionModifyUser);
  service.SetUserName(user);
  service.SetPassword("second-pw");
  service.ServiceStart();
  // After the modify, the old password is refused and the new one is accepted.
  EXPECT_FALSE(CanLogin(*db, user, "first-pw"));
  EXPECT_TRUE(CanLogin(*db, user, "second-pw"));

  service.SetSecurityAction(ActionDeleteUser);
  service.SetUserName(user);
  service.ServiceStart();
  EXPECT_FALSE(CanLogin(*db, user, "second-pw"));

  service.SetSecurityAction(ActionDisplayUser);
  // Displaying users is not a start action and is refused, yet the service stays attached.
  EXPECT_EQ(ClientError([&] { service.ServiceStart(); }).first, 94);
  EXPECT_TRUE(service.Active());
}

}  // namespace
}  // namespace ov
