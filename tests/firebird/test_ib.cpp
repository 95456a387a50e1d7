// Errors of the layer: client errors, server errors read from the status vector, the status
// vector search and the buffer growth.
#include <gtest/gtest.h>

#include "fbtestfixture.h"
#include "firebird/ib.h"
#include "firebird/ibintf.h"

namespace ov {
namespace {

// IBError never returns, so reaching FAIL means nothing was thrown. A client error's SQLCode is
// the enum value (17 for a missing database name), and its engine error code stays 0.
TEST(IBErrors, ClientErrorCarriesItsCodeAndMessage) {
  try {
    IBError(ibceDatabaseNameMissing);
    FAIL();
  } catch (const EIBClientError& e) {
    EXPECT_EQ(e.SQLCode(), 17);
    EXPECT_EQ(e.IBErrorCode(), 0);
    EXPECT_EQ(e.Message(), "Database name is missing");
  }
}

// Each case pairs a code with the arguments substituted into its message; an empty list checks a
// message without placeholders. The Windows case shows the second argument written as eight hex
// digits after a dollar sign: 255 becomes $000000FF.
TEST(IBErrors, ClientErrorMessagesAreFormatted) {
  const struct {
    TIBClientError code;
    QVariantList args;
    QString message;
  } cases[] = {
      {ibceDPBConstantUnknownEx, {"foo"}, "DPB Constant (foo) is unknown"},
      {ibceUnknownSQLDataType, {77}, "Unknown SQL Data type (77)"},
      {ibceWindowsAPIError, {5, 255}, "Windows API error. (Windows error 5 [$000000FF])"},
      {ibceSQLParseError, {"x"}, "SQL Parse Error:\r\n\r\nx"},
      {ibceCannotOpenNonSQLSelect, {}, "Cannot \"open\" a non-select statement. Use ExecQuery"},
      {ibceFieldSizeError, {"NOMBRE"}, "Field NOMBRE is too small to receive the data"},
  };
  for (const auto& c : cases) {
    try {
      IBError(c.code, c.args);
      FAIL();
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.SQLCode(), int(c.code));
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

// Works on raw client handles rather than components, so the errors come straight from the status
// vector the failing call filled.
class IBServerErrors : public test::SuiteDatabase {
 protected:
  // The library must be loaded before any client entry point is used. The single row with ID 1 is
  // what the key violation test collides with.
  static void SetUpTestSuite() {
    CheckIBLoaded();
    CreateDatabase("iberrors", "create table T (ID integer primary key);\ninsert into T values (1);\ncommit;\n");
  }

  void SetUp() override {
    // Path and parameter block are passed with explicit lengths, so neither needs a terminator.
    const QByteArray dpb = GenerateDPB({"user_name=SYSDBA", "password=" + database_->Password()});
    const QByteArray path = database_->Path().toLocal8Bit();
    ASSERT_EQ(
        IBClient.isc_attach_database(StatusVector(), path.size(), path.constData(), &db, dpb.size(), dpb.constData()),
        0);
    // A one-database transaction with no parameter block (length 0, null pointer).
    ISC_TEB teb{&db, 0, nullptr};
    ASSERT_EQ(IBClient.isc_start_multiple(StatusVector(), &tr, 1, &teb), 0);
  }
  // Rolls back before detaching, so nothing a test wrote is committed; the return codes are
  // ignored here.
  void TearDown() override {
    IBClient.isc_rollback_transaction(StatusVector(), &tr);
    IBClient.isc_detach_database(StatusVector(), &db);
  }

  // Runs the statement and raises the server's error when it fails.
  void Execute(const char* sql) {
    // A nonzero status makes IBDataBaseError read the status vector and throw the server's error.
    if (IBClient.isc_dsql_execute_immediate(StatusVector(), &db, &tr, 0, sql, 3, nullptr)) IBDataBaseError();
  }

  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
};

TEST_F(IBServerErrors, FailingStatementRaisesTheServersTextAndCodes) {
  try {
    Execute("select * from NO_SUCH_TABLE");
    FAIL();
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.SQLCode(), -204);
    EXPECT_EQ(e.IBErrorCode(), isc_dsql_error);
    EXPECT_EQ(e.Message(),
              "Dynamic SQL Error\r\nSQL error code = -204\r\nTable unknown\r\nNO_SUCH_TABLE\r\nAt line 1, column 15");
  }
  // The vector still holds the failure after the throw: the relation error is found, and so is
  // -204 among the listed codes, while a code absent from the vector is not.
  EXPECT_TRUE(CheckStatusVector({isc_dsql_relation_err}));
  EXPECT_TRUE(CheckStatusVector({12345, -204}));
  EXPECT_FALSE(CheckStatusVector({isc_unique_key_violation}));
}

// ID 1 already exists, so the insert fails with -803, and the message ends by naming the key
// column and its value.
TEST_F(IBServerErrors, KeyViolationNamesConstraintAndKey) {
  try {
    Execute("insert into T values (1)");
    FAIL();
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.SQLCode(), -803);
    EXPECT_EQ(e.IBErrorCode(), isc_unique_key_violation);
    EXPECT_TRUE(e.Message().startsWith("violation of PRIMARY or UNIQUE KEY constraint")) << qPrintable(e.Message());
    EXPECT_TRUE(e.Message().contains("\r\nProblematic key value is (\"ID\" = 1)"));
  }
}

// A hand-built vector: gds 100, a counted string (length 200 and pointer), number 300, a string,
// the end tag, then gds 400. The search steps cluster by cluster by tag, so only gds and number
// values are compared.
TEST(IBErrors, StatusVectorSearchFollowsTheClusters) {
  ISC_STATUS* sv = StatusVector();
  static const char text[] = "x";
  const ISC_STATUS vector[] = {
      isc_arg_gds,      100,         isc_arg_cstring, 200, ISC_STATUS(text), isc_arg_number, 300, isc_arg_string,
      ISC_STATUS(text), isc_arg_end, isc_arg_gds,     400};
  std::copy(std::begin(vector), std::end(vector), sv);
  EXPECT_TRUE(CheckStatusVector({100}));
  EXPECT_TRUE(CheckStatusVector({1, 300}));
  EXPECT_FALSE(CheckStatusVector({200}));  // a counted string's length
  EXPECT_FALSE(CheckStatusVector({400}));  // after the end
  // Filled with tags and no end, the search must stop at the vector's length.
  std::fill(sv, sv + ISC_STATUS_LENGTH, isc_arg_gds);
  EXPECT_FALSE(CheckStatusVector({400}));  // no end tag: stays inside the vector
  // Zeroed so later users of the status vector do not see these clusters.
  std::fill(sv, sv + ISC_STATUS_LENGTH, 0);
}

// IBAlloc resizes to the new size and zeroes only the bytes between the old and new sizes. Growing
// 10 to 20 keeps the ten 'a's and adds ten zeros. Shrinking 20 to 16 keeps the 'b' at index 15. An
// empty buffer grows to four zeros.
TEST(IBErrors, IBAllocZeroesOnlyTheGrownPart) {
  QByteArray buffer(10, 'a');
  IBAlloc(buffer, 10, 20);
  EXPECT_EQ(buffer, QByteArray(10, 'a') + QByteArray(10, '\0'));
  buffer[15] = 'b';
  IBAlloc(buffer, 20, 16);
  EXPECT_EQ(buffer, QByteArray(10, 'a') + QByteArray(5, '\0') + "b");
  QByteArray empty;
  IBAlloc(empty, 0, 4);
  EXPECT_EQ(empty, QByteArray(4, '\0'));
}

}  // namespace
}  // namespace ov
