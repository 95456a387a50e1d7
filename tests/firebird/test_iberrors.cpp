// The details of the layer's errors: every code of the status vector, the statement that failed
// and the category the forms explain to the user; and two property checks of the dataset.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibsql.h"
#include "test_ibsql_fixture.h"

#include <functional>

namespace ov {
namespace {

using test::ErrorOf;

// Fixture whose suite shares one database; Failure runs a statement that must fail and hands back
// the error it raised, so each test only checks the error's details.
class IBErrorsTest : public test::IBSQLFixture {
 protected:
  // Runs once for the suite. PARENTS row 1 and CHILDREN row (1, 1, 5) are committed, so the later
  // statements meet a duplicate key, a missing parent, or a QTY that the check rejects.
  static void SetUpTestSuite() {
    CreateDatabase("iberrors", R"(
create table PARENTS (ID integer not null primary key);
create table CHILDREN (ID integer not null primary key, PARENT integer references PARENTS (ID),
  QTY integer check (QTY > 0));
insert into PARENTS values (1);
insert into CHILDREN values (1, 1, 5);
commit;
)");
  }
  // The error that running sql on the fixture's transaction raises.
  EIBError Failure(const QString& sql, TIBTransaction* transaction = nullptr) {
    // Without a transaction argument, the statement runs in the fixture's default transaction.
    TIBSQL* statement = Statement(sql);
    if (transaction) statement->SetTransaction(transaction);
    try {
      statement->ExecQuery();
    } catch (const EIBError& e) {
      return e;
    }
    // Records the failure without aborting and returns an error with code 0, so the caller's
    // comparisons fail instead of reading a missing exception.
    ADD_FAILURE() << "no error from " << sql.toStdString();
    return EIBError(0, QString());
  }
};

// The five cases show how each failure is classed. A duplicate ID 1 is unique; parent 9, which
// does not exist, is a foreign key; QTY 0 fails the check; a null ID in a not null column is also
// a check violation; an unknown table is Other. Every error must keep its codes, with the first
// code equal to IBErrorCode, and the statement text as it was sent.
TEST_F(IBErrorsTest, CategoriesOfServerErrors) {
  struct Case {
    const char* sql;
    TIBErrorCategory category;
  } cases[] = {
      {"insert into PARENTS values (1)", TIBErrorCategory::UniqueViolation},
      {"insert into CHILDREN values (2, 9, 1)", TIBErrorCategory::ForeignKeyViolation},
      {"insert into CHILDREN values (3, 1, 0)", TIBErrorCategory::CheckViolation},
      {"insert into CHILDREN values (null, 1, 1)", TIBErrorCategory::CheckViolation},
      {"select * from NO_SUCH_TABLE", TIBErrorCategory::Other},
  };
  for (const Case& c : cases) {
    const EIBError e = Failure(c.sql);
    EXPECT_EQ(e.Category(), c.category) << c.sql << ": " << e.what();
    ASSERT_FALSE(e.ErrorCodes().isEmpty()) << c.sql;
    EXPECT_EQ(e.ErrorCodes().first(), e.IBErrorCode()) << c.sql;
    EXPECT_EQ(e.StatementText(), c.sql);
  }
}

// A duplicate key brings at least two codes in its status vector. The unique key code must be
// among them, not only the first code.
TEST_F(IBErrorsTest, EveryCodeOfTheStatusVectorIsKept) {
  const EIBError e = Failure("insert into PARENTS values (1)");
  EXPECT_GE(e.ErrorCodes().size(), 2) << e.what();
  EXPECT_TRUE(e.ErrorCodes().contains(int(isc_unique_key_violation)));
}

TEST_F(IBErrorsTest, LockConflictWithAnotherTransaction) {
  // ID = ID changes nothing but locks row 1 in the fixture's transaction.
  Execute("update PARENTS set ID = ID where ID = 1");
  TIBTransaction other;
  other.SetDefaultDatabase(&db);
  // With nowait, the second update on row 1 fails at once instead of waiting for the fixture's
  // transaction to end.
  other.Params().Assign({"nowait", "concurrency"});
  other.StartTransaction();
  const EIBError e = Failure("update PARENTS set ID = ID where ID = 1", &other);
  EXPECT_EQ(e.Category(), TIBErrorCategory::LockConflict) << e.what();
  // Rolling back releases the other transaction, which the failure left active.
  other.Rollback();
}

// Opens a second attachment, then ends it from the fixture's connection through the monitoring
// table. The test then checks that a commit carrying work is classed OutcomeUnknown, while an
// empty commit and a later statement are classed ConnectionLost.
TEST_F(IBErrorsTest, LostConnectionAndCommitsOfUnknownOutcome) {
  TIBDatabase victim;
  test::SetLogin(victim, *database_);
  victim.SetConnected(true);
  TIBTransaction work;
  work.SetDefaultDatabase(&victim);
  work.StartTransaction();
  TIBSQL id;
  id.SetDatabase(&victim);
  id.SetTransaction(&work);
  id.SetSQL("select current_connection from rdb$database");
  id.ExecQuery();
  // The server's id of this attachment; the delete below uses it to end exactly this connection.
  const int attachment = id.Fields(0)->AsLong();
  id.Close();
  // Transactions in which nothing ran since their start or their last commit: their commits
  // carried nothing.
  TIBTransaction idle, committed;
  for (TIBTransaction* t : {&idle, &committed}) {
    t->SetDefaultDatabase(&victim);
    t->StartTransaction();
  }
  // The committed transaction runs one statement and then CommitRetaining, so it stays active with
  // nothing pending.
  id.SetTransaction(&committed);
  id.ExecQuery();
  id.Close();
  committed.CommitRetaining();
  // The work transaction already ran the select above, so its commit carries a statement.
  id.SetTransaction(&work);
  // Deleting the attachment's monitoring row ends that attachment. The fixture's transaction that
  // ran the delete is then committed.
  Execute("delete from mon$attachments where mon$attachment_id = " + QString::number(attachment));
  tr.Commit();

  struct Case {
    const char* name;
    std::function<void()> end;
    TIBErrorCategory category;
  };
  const Case cases[] = {
      {"a statement ran", [&] { work.Commit(); }, TIBErrorCategory::OutcomeUnknown},
      {"nothing ran", [&] { idle.CommitRetaining(); }, TIBErrorCategory::ConnectionLost},
      {"nothing ran since the last commit", [&] { committed.Commit(); }, TIBErrorCategory::ConnectionLost},
  };
  // Each case must throw. A commit that succeeds on the dead attachment is a failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.end();
      ADD_FAILURE() << "the commit of a lost connection succeeded";
    } catch (const EIBError& e) {
      EXPECT_EQ(e.Category(), c.category) << e.what();
    }
  }
  try {
    // A failed commit may leave work inactive. Restarting it makes the statement fail on the lost
    // connection rather than on an inactive transaction.
    if (!work.Active()) work.StartTransaction();
    id.ExecQuery();
    ADD_FAILURE() << "a statement on a lost connection ran";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.Category(), TIBErrorCategory::ConnectionLost) << e.what();
  }
  try {
    // Detaching a dead attachment may raise an error of its own. It is ignored because this is
    // only cleanup.
    victim.SetConnected(false);
  } catch (const EIBError&) {
  }
}

// A status vector as the server sends it when it cannot write its files; the engine's text of it
// stays the error's message.
EIBError WriteFailure(ISC_STATUS systemTag, ISC_STATUS systemError) {
  // Static storage keeps these strings alive while their addresses sit in the status vector as
  // string arguments.
  static const char operation[] = "write";
  static const char file[] = "/srv/ovanta/ovanta.fdb";
  // Layout: io_error with two string arguments, then io_write_err, then a system tag and its
  // error. When the tag is isc_arg_end the vector stops there, and systemError is never read.
  const ISC_STATUS vector[] = {isc_arg_gds,    isc_io_error,     isc_arg_string, ISC_STATUS(operation),
                               isc_arg_string, ISC_STATUS(file), isc_arg_gds,    isc_io_write_err,
                               systemTag,      systemError,      isc_arg_end};
  // Fills the layer's status vector, which IBDataBaseError reads to build and throw the error.
  std::copy(std::begin(vector), std::end(vector), StatusVector());
  try {
    IBDataBaseError();
  } catch (const EIBError& e) {
    return e;
  }
  return EIBError(0, QString());
}

// Only the system error separates the first five cases: ENOSPC, EDQUOT and the Windows code give
// DiskFull, while EIO and EACCES give Other. With no system error, the engine's write-error code
// alone gives DiskFull.
TEST_F(IBErrorsTest, AServerWithoutRoomOnItsDiskIsToldApartFromOtherWriteErrors) {
  const struct {
    const char* name;
    ISC_STATUS tag, error;
    TIBErrorCategory category;
  } cases[] = {
      {"no space left on a Unix server", isc_arg_unix, ENOSPC, TIBErrorCategory::DiskFull},
      {"the user's quota spent", isc_arg_unix, EDQUOT, TIBErrorCategory::DiskFull},
      {"a full disk on a Windows server", isc_arg_win32, 112, TIBErrorCategory::DiskFull},
      {"a failing disk", isc_arg_unix, EIO, TIBErrorCategory::Other},
      {"no permission on the file", isc_arg_unix, EACCES, TIBErrorCategory::Other},
      // A remote server's answer carries no system error: the engine's codes decide.
      {"a server over the network", isc_arg_end, 0, TIBErrorCategory::DiskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EIBError e = WriteFailure(c.tag, c.error);
    EXPECT_EQ(e.Category(), c.category);
    EXPECT_TRUE(e.Message().contains("/srv/ovanta/ovanta.fdb")) << e.what();
    // ErrorCodes holds only the engine codes in order. The string arguments and the system error
    // are left out.
    EXPECT_EQ(e.ErrorCodes(), QList<int>({int(isc_io_error), int(isc_io_write_err)}));
  }
}

// A warning that follows an error brings its own arguments: they are not taken for the error's.
TEST_F(IBErrorsTest, AWarningsArgumentsAreNotTheErrors) {
  // The constraint and table are the error's arguments; the string "OTRA" and the number 7 belong
  // to the warning.
  static const char constraint[] = "PK_PRODUCTO";
  static const char table[] = "PRODUCTO";
  static const char warning[] = "OTRA";
  const ISC_STATUS vector[] = {
      isc_arg_gds,    isc_unique_key_violation, isc_arg_string,  ISC_STATUS(constraint),
      isc_arg_string, ISC_STATUS(table),        isc_arg_warning, isc_dsql_warning_number_ambiguous,
      isc_arg_string, ISC_STATUS(warning),      isc_arg_number,  7,
      isc_arg_end};
  std::copy(std::begin(vector), std::end(vector), StatusVector());
  try {
    IBDataBaseError();
    FAIL() << "no error raised";
  } catch (const EIBError& e) {
    // Arguments collects only the strings that follow the given code. AllArguments has one list
    // per error and none for the warning.
    EXPECT_EQ(e.Arguments(isc_unique_key_violation), QStringList({"PK_PRODUCTO", "PRODUCTO"}));
    EXPECT_EQ(e.AllArguments(), QList<QStringList>({{"PK_PRODUCTO", "PRODUCTO"}}));
  }
}

// The engine's codes decide, whatever their English text says: the server cannot be reached
// (also through a forwarder in front of a stopped server), a commit's answer lost, no room to write.
TEST_F(IBErrorsTest, TheEngineCodesDecideTheCategory) {
  // Builds errors directly, with no server, to show that the code list alone decides the category.
  const struct {
    const char* name;
    QList<int> codes;
    bool committing;
    TIBErrorCategory category;
  } cases[] = {
      {"connection refused", {isc_network_error, isc_net_connect_err}, false, TIBErrorCategory::ConnectionLost},
      {"connection reset", {isc_network_error, isc_net_read_err}, false, TIBErrorCategory::ConnectionLost},
      {"a write to the network failed",
       {isc_network_error, isc_net_write_err},
       false,
       TIBErrorCategory::ConnectionLost},
      {"rejected by the remote interface", {isc_connect_reject}, false, TIBErrorCategory::ConnectionLost},
      {"the attachment shut down", {isc_att_shutdown}, false, TIBErrorCategory::ConnectionLost},
      {"the answer to a commit lost", {isc_network_error, isc_net_read_err}, true, TIBErrorCategory::OutcomeUnknown},
      {"a write the server could not make", {isc_io_error, isc_io_write_err}, false, TIBErrorCategory::DiskFull},
      {"no room left for sorting", {isc_out_of_temp_space}, false, TIBErrorCategory::DiskFull},
      {"a read the server could not make", {isc_io_error, isc_io_read_err}, false, TIBErrorCategory::Other},
      {"a deadlock", {isc_deadlock, isc_update_conflict}, false, TIBErrorCategory::LockConflict},
      {"a code in use",
       {isc_foreign_key, isc_foreign_key_references_present},
       false,
       TIBErrorCategory::ForeignKeyViolation},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // -902 is passed as the SQL code and the first code as the main one. The message text is not
    // read when choosing a category.
    EIBInterBaseError e(-902, c.codes.first(), QStringLiteral("a text the program does not read"), c.codes);
    // Marking an error as raised during a commit turns the network read failure from
    // ConnectionLost into OutcomeUnknown, as the two cases with the same codes show.
    if (c.committing) e.SetWhileCommitting();
    EXPECT_EQ(e.Category(), c.category);
  }
}

// Attaching where no server listens, and using a database that is not attached: the connection
// is lost, not a failure of the program.
TEST_F(IBErrorsTest, NoServerToReachIsALostConnection) {
  // Binding to loopback with port 0, left zeroed by address{}, lets the system choose a free port.
  // getsockname reads that port back, so closing the socket leaves a port that refuses
  // connections.
  const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(socketFd, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  close(socketFd);  // nothing listens on that port now
  TIBDatabase nowhere;
  test::SetLogin(nowhere, *database_);
  // The name takes the form host/port:path, pointing the client at the closed port.
  nowhere.SetDatabaseName(QStringLiteral("127.0.0.1/%1:/nowhere.fdb").arg(ntohs(address.sin_port)));
  try {
    nowhere.SetConnected(true);
    ADD_FAILURE() << "attached where no server listens";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.Category(), TIBErrorCategory::ConnectionLost) << e.what();
  }
  // The transaction and statement point at the unattached database.
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&nowhere);
  TIBSQL statement;
  statement.SetDatabase(&nowhere);
  statement.SetTransaction(&transaction);
  try {
    statement.SetSQL("select 1 from rdb$database");
    // Preparing on it raises a client error with SQL code ibceDatabaseClosed. That error is still
    // classed ConnectionLost.
    statement.Prepare();
    ADD_FAILURE() << "prepared on a database that is not attached";
  } catch (const EIBError& e) {
    EXPECT_EQ(e.SQLCode(), ibceDatabaseClosed) << e.what();
    EXPECT_EQ(e.Category(), TIBErrorCategory::ConnectionLost);
  }
}

// A statement with no database, transaction or SQL fails in the client layer. Such an error
// carries no engine codes and is classed Usage.
TEST_F(IBErrorsTest, ClientErrorsAreUsage) {
  TIBSQL statement;
  try {
    statement.ExecQuery();
    ADD_FAILURE();
  } catch (const EIBError& e) {
    EXPECT_EQ(e.Category(), TIBErrorCategory::Usage);
    EXPECT_TRUE(e.ErrorCodes().isEmpty());
  }
}

// Increment 5 is accepted. -1 is refused with a plain Exception and leaves the value at 5, and 0
// is accepted.
TEST_F(IBErrorsTest, GeneratorIncrementCannotBeNegative) {
  TIBDataSet ds;
  ds.GeneratorField()->SetIncrement(5);
  EXPECT_EQ(ErrorOf([&] { ds.GeneratorField()->SetIncrement(-1); }), "A Generator Increment cannot be negative");
  // A plain error, not one of the client library's.
  try {
    ds.GeneratorField()->SetIncrement(-1);
  } catch (const EIBError&) {
    ADD_FAILURE() << "a client error";
  } catch (const Exception&) {
  }
  EXPECT_EQ(ds.GeneratorField()->Increment(), 5);
  ds.GeneratorField()->SetIncrement(0);
  EXPECT_EQ(ds.GeneratorField()->Increment(), 0);
}

// An update object that only keeps its dataset.
class KeptUpdateObject : public TIBDataSetUpdateObject {
 public:
  // The object only stores the pointer the dataset gives it; Apply and GetSQL do nothing.
  TDataSet* GetDataSet() const override { return dataSet_; }
  void SetDataSet(TDataSet* dataSet) override { dataSet_ = dataSet; }
  void Apply(TUpdateKind, const char*) override {}
  QStringList GetSQL(TUpdateKind) const override { return {}; }

 private:
  TDataSet* dataSet_ = nullptr;
};

// SetUpdateObject links both ways. The new object gets the dataset, the replaced object is
// cleared, nullptr detaches, and giving the object to another dataset clears it on the first one.
TEST_F(IBErrorsTest, UpdateObjectIsLinkedBothWays) {
  TIBDataSet ds;
  KeptUpdateObject first, second;
  ds.SetUpdateObject(&first);
  EXPECT_EQ(first.GetDataSet(), &ds);
  ds.SetUpdateObject(&second);
  EXPECT_EQ(first.GetDataSet(), nullptr);
  EXPECT_EQ(second.GetDataSet(), &ds);
  ds.SetUpdateObject(nullptr);
  EXPECT_EQ(second.GetDataSet(), nullptr);
  // Given to another dataset, the object leaves the one it served.
  TIBDataSet other;
  ds.SetUpdateObject(&first);
  other.SetUpdateObject(&first);
  EXPECT_EQ(first.GetDataSet(), &other);
  EXPECT_EQ(ds.UpdateObject(), nullptr);
  EXPECT_EQ(other.UpdateObject(), &first);
}

}  // namespace
}  // namespace ov
