// The database component on real databases: attach and detach, login, dialects, parameter
// errors, the idle timer and the text conversion of the connection.
#include <QTest>

#include "fbtestfixture.h"
#include "firebird/ibsql.h"
#include "firebird/ibutils.h"

namespace ov {
namespace {

using test::ClientError;
using test::LoginParams;
using test::OpenDatabase;
using test::TestDatabase;

// Tests in this suite share one database created once per suite and reached through database_; its
// table T is written only by the insert tests further down.
class IBDatabaseTest : public test::SuiteDatabase {
 protected:
  static void SetUpTestSuite() {
    // Dialect 3 is what the attach test reads back from this database. The kept-attachment tests
    // insert into T and compare row counts, which is why the table exists here.
    CreateDatabase("ibdatabase", "create table T (ID integer, S varchar(20));\ncommit;\n");
  }
};

// The four handlers append their names to one list, so the final comparison checks both the order
// and that each event fired once. That is only possible if the second SetConnected(true) fires
// nothing.
TEST_F(IBDatabaseTest, AttachAndDetachWithoutLogin) {
  TIBDatabase database;
  QStringList events;
  database.BeforeConnect = [&](QObject*) { events << "BeforeConnect"; };
  database.AfterConnect = [&](QObject*) { events << "AfterConnect"; };
  database.BeforeDisconnect = [&](QObject*) { events << "BeforeDisconnect"; };
  database.AfterDisconnect = [&](QObject*) { events << "AfterDisconnect"; };
  // DBSQLDialect reads 1 before any attach and after detach. Only while attached does it report
  // the database's own dialect, 3 here.
  EXPECT_EQ(database.DBSQLDialect(), 1);
  database.SetDatabaseName(database_->Path());
  // Because the login prompt is switched off next, these parameters are the only credentials the
  // attach gets.
  database.Params().Assign(LoginParams(*database_));
  database.SetLoginPrompt(false);
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  EXPECT_NE(database.Handle(), 0u);
  EXPECT_EQ(database.DBSQLDialect(), 3);
  EXPECT_EQ(database.SQLDialect(), 3);
  database.SetConnected(true);  // unchanged: nothing happens
  database.SetConnected(false);
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Handle(), 0u);
  EXPECT_EQ(database.DBSQLDialect(), 1);
  EXPECT_EQ(events, QStringList({"BeforeConnect", "AfterConnect", "BeforeDisconnect", "AfterDisconnect"}));
}

// ClientError turns the thrown client error into a (code, message) pair. The codes are 17 for a
// missing name, 20 for a negative idle timer, 87 for a dialect out of range and 114 for an unknown
// parameter line. A refused connect leaves the database detached and its parameter list as it was.
TEST_F(IBDatabaseTest, PreconditionsAndParameterErrors) {
  TIBDatabase database;
  database.SetLoginPrompt(false);
  EXPECT_EQ(ClientError([&] { database.SetConnected(true); }), std::make_pair(17, QString("Database name is missing")));
  EXPECT_EQ(ClientError([&] { database.SetIdleTimer(-1); }).first, 20);
  EXPECT_EQ(ClientError([&] { database.SetSQLDialect(0); }).first, 87);
  database.SetDatabaseName(database_->Path());
  // "colour=red" is appended after the login lines, so deleting the last line below removes
  // exactly it and nothing else.
  database.Params().Assign(LoginParams(*database_) << "colour=red");
  EXPECT_EQ(ClientError([&] { database.SetConnected(true); }),
            std::make_pair(114, QString("DPB Constant (colour) is unknown")));
  EXPECT_FALSE(database.Connected());
  // The corrected lines are used at the next attempt.
  database.Params().Delete(database.Params().Count() - 1);
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  const QString busy = "Cannot perform operation -- DB is currently open";
  // While attached, both the database name and the parameter list refuse changes with code 16. The
  // next two checks show that the refused Add left the count at the lines kept after the delete,
  // and that the name still holds the suite's path.
  EXPECT_EQ(ClientError([&] { database.SetDatabaseName("other.fdb"); }), std::make_pair(16, busy));
  EXPECT_EQ(ClientError([&] { database.Params().Add("sql_role_name=R"); }), std::make_pair(16, busy));
  EXPECT_EQ(database.Params().Count(), 3);
  EXPECT_EQ(database.DatabaseName(), database_->Path());
  // Dialect 4 is refused with the same code 87 as dialect 0, here while attached.
  EXPECT_EQ(ClientError([&] { database.SetSQLDialect(4); }).first, 87);
  database.SetConnected(false);
  EXPECT_EQ(ClientError([&] { database.RequireConnected(); }),
            std::make_pair(15, QString("Cannot perform operation -- DB is not open")));
}

// OnLogin is called once with the database as sender and a list it fills. Afterwards the
// parameters keep the user name it added but not its password line, so a password given at login
// is not stored in Params.
TEST_F(IBDatabaseTest, LoginThroughOnLoginKeepsNoPasswordInParams) {
  TIBDatabase database;
  database.SetDatabaseName(database_->Path());
  database.Params().Assign({"lc_ctype=WIN1252"});
  int calls = 0;
  database.OnLogin = [&](TIBDatabase* sender, TStringList& params) {
    EXPECT_EQ(sender, &database);
    ++calls;
    params.Add("user_name=SYSDBA");
    params.Add("password=" + database_->Password());
  };
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(database.Params().ToQStringList(), QStringList({"lc_ctype=WIN1252", "user_name=SYSDBA"}));
}

// The login prompt stays on and no OnLogin handler or dialog hook is set. The connect fails with
// code 10 and the database stays detached.
TEST_F(IBDatabaseTest, CancelledLoginDoesNotAttach) {
  TIBDatabase database;
  database.SetDatabaseName(database_->Path());
  EXPECT_EQ(ClientError([&] { database.SetConnected(true); }),
            std::make_pair(10, QString("Operation cancelled at user's request")));
  EXPECT_FALSE(database.Connected());
}

// The client dialect starts at 3 and is lowered to the database's 1 on attach, with exactly one
// OnDialectDowngradeWarning. Raising it is refused with 87 while attached. After detach both
// dialects stay at 1 until a new value is set.
TEST_F(IBDatabaseTest, DialectOneDatabaseLowersTheClientDialect) {
  auto dialect1 = TestDatabase::Create("dialect1", {.contents = test::DatabaseContents::Nothing, .dialect = 1});
  TIBDatabase database;
  int warnings = 0;
  database.OnDialectDowngradeWarning = [&](QObject*) { ++warnings; };
  database.SetDatabaseName(dialect1->Path());
  database.Params().Assign(LoginParams(*dialect1));
  database.SetLoginPrompt(false);
  database.SetConnected(true);
  EXPECT_EQ(database.DBSQLDialect(), 1);
  EXPECT_EQ(database.SQLDialect(), 1);
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(ClientError([&] { database.SetSQLDialect(3); }), std::make_pair(87, QString("SQL Dialect Invalid")));
  database.SetConnected(false);
  EXPECT_EQ(database.DBSQLDialect(), 1);
  EXPECT_EQ(database.SQLDialect(), 1);
  database.SetSQLDialect(3);  // allowed again while disconnected
  EXPECT_EQ(database.SQLDialect(), 3);
}

// Both settings run on a fresh database each. Between BeginLoading and EndLoading,
// SetConnected(true) does not attach, so Handle stays 0. EndLoading then attaches only when
// AllowStreamedConnected is true.
TEST_F(IBDatabaseTest, StreamedConnectedNeedsAllowStreamedConnected) {
  for (bool allow : {false, true}) {
    TIBDatabase database;
    database.SetDatabaseName(database_->Path());
    database.Params().Assign(LoginParams(*database_));
    database.SetLoginPrompt(false);
    database.SetAllowStreamedConnected(allow);
    database.BeginLoading();
    database.SetConnected(true);
    EXPECT_EQ(database.Handle(), 0u);
    database.EndLoading();
    EXPECT_EQ(database.Connected(), allow);
  }
}

// The six 300 ms waits span 1800 ms, well past the 1000 ms timeout, yet the database is still open
// afterwards. Activity through the transaction therefore restarts the idle count.
TEST_F(IBDatabaseTest, IdleTimerClosesTheConnectionOnce) {
  auto database = OpenDatabase(*database_);
  int fired = 0;
  database->OnIdleTimer = [&](QObject*) { ++fired; };
  // Wide margins: a loaded machine may stretch every wait several times over.
  database->SetIdleTimer(1000);
  // Activity through a transaction keeps it open.
  TIBTransaction tr;
  tr.SetDefaultDatabase(database.get());
  for (int i = 0; i < 6; ++i) {
    QTest::qWait(300);
    // Each CheckCall on a transaction whose default database is this one counts as activity for
    // the timer.
    tr.CheckCall(0, false);
  }
  EXPECT_TRUE(database->Connected());
  // The connection may take up to 10 s to close. The extra 1200 ms wait after it does shows
  // OnIdleTimer fired only once and not again on the closed database. The IdleTimer value survives
  // the close, and it is set to 0 before the database goes away.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !database->Connected(); }, 10000));
  QTest::qWait(1200);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(database->IdleTimer(), 1000);
  database->SetIdleTimer(0);
}

// ---- text conversion ----

// The characters of the Windows-1252 bytes 0x80 to 0x9F.
const QString kWin1252High = QString::fromUtf8("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");

// Bytes 0x80 to 0x9F are taken from the table by offset, for example 0x85 gives entry 5. Every
// other byte maps to the Unicode character with the same number, as in Latin-1.
QChar Win1252Char(int byte) { return byte >= 0x80 && byte < 0xA0 ? kWin1252High[byte - 0x80] : QChar(byte); }

// For each character set the test tries every single byte both ways, then all 256 bytes in one
// string, then each byte among plain letters, then empty input. The lowercase "iso8859_1" still
// gets the Latin-1 expectations, because only the exact "WIN1252" selects the Windows table.
TEST_F(IBDatabaseTest, ConvertersMapEveryByteBothWays) {
  for (const QString charset : {"WIN1252", "iso8859_1"}) {
    auto database = OpenDatabase(*database_, charset);
    const bool win1252 = charset == "WIN1252";
    for (int b = 0; b < 256; ++b) {
      const QByteArray single(1, char(b));
      const QString expected = win1252 ? QString(Win1252Char(b)) : QString(QChar(b));
      const QByteArray utf8 = database->Transliterate(single, true);
      EXPECT_EQ(utf8, expected.toUtf8()) << charset.toStdString() << " byte " << b;
      EXPECT_EQ(database->Transliterate(utf8, false), single) << charset.toStdString() << " byte " << b;
      EXPECT_EQ(database->TextFromDatabase(single), expected);
      EXPECT_EQ(database->TextToDatabase(expected), single);
    }
    QByteArray all;
    QString allExpected;
    for (int b = 255; b >= 0; --b) {
      all.append(char(b));
      allExpected.append(win1252 ? Win1252Char(b) : QChar(b));
    }
    EXPECT_EQ(database->TextFromDatabase(all), allExpected) << charset.toStdString();
    // Decoding a whole buffer directly must agree with decoding the UTF-8 that Transliterate
    // produces for the same bytes.
    EXPECT_EQ(database->TextFromDatabase(all), QString::fromUtf8(database->Transliterate(all, true)));
    // Every byte at every place of an eight-byte group, among plain letters.
    for (int b = 0; b < 256; ++b) {
      // With 11 places, the byte lands at each offset of the first eight-byte group and at each
      // offset of the three-byte tail after it.
      for (int place = 0; place < 11; ++place) {
        QByteArray bytes(11, 'a');
        bytes[place] = char(b);
        QString text(11, QLatin1Char('a'));
        text[place] = win1252 ? Win1252Char(b) : QChar(b);
        EXPECT_EQ(database->TextFromDatabase(bytes), text) << charset.toStdString() << " byte " << b << " at " << place;
      }
    }
    // Both a null and an empty byte array give empty text. Whether that text is null must match
    // what QString::fromUtf8 gives for Transliterate's output.
    for (const QByteArray& empty : {QByteArray(), QByteArray("")}) {
      const QString text = database->TextFromDatabase(empty);
      EXPECT_TRUE(text.isEmpty());
      EXPECT_EQ(text.isNull(), QString::fromUtf8(database->Transliterate(empty, true)).isNull());
    }
  }
}

// On a UTF8 connection, bytes go through unchanged in both directions, including 0x80 and 0xFF
// that are not valid UTF-8 on their own. TextToDatabase yields plain UTF-8, so ñ becomes the two
// bytes C3 B1.
TEST_F(IBDatabaseTest, OtherCharacterSetsPassBytesUnchanged) {
  auto database = OpenDatabase(*database_, "UTF8");
  const QByteArray bytes = "a\xC3\xB1\x80\xFF";
  EXPECT_EQ(database->Transliterate(bytes, true), bytes);
  EXPECT_EQ(database->Transliterate(bytes, false), bytes);
  EXPECT_EQ(database->TextToDatabase("año"), QByteArray("a\xC3\xB1o"));
}

// Each case pairs UTF-8-looking input with the Latin-1 bytes expected. Valid sequences are
// decoded, as C3 A9 becomes E9, and any byte that does not start a complete sequence is kept as it
// is, as the lone A9 and the trailing C3 show.
TEST_F(IBDatabaseTest, MalformedInputTowardsTheDatabase) {
  auto win = OpenDatabase(*database_, "WIN1252");
  auto latin = OpenDatabase(*database_, "ISO8859_1");
  const struct {
    QByteArray input, latin1;
  } cases[] = {
      {"\xE9"
       "abc",
       "\xE9"
       "abc"},                               // a Latin-1 letter survives a second conversion
      {"ab\xC3", "ab\xC3"},                  // lead byte without its continuation
      {"\xC3\xA9\xA9", "\xE9\xA9"},          // a lone continuation byte
      {"\xC0\x80", QByteArray("\xC0\x80")},  // overlong NUL: never a NUL byte
      {"\xE0\x80\xAF", "\xE0\x80\xAF"},      // overlong '/'
      {"\xF8x", "\xF8x"},
  };
  for (const auto& c : cases) {
    const QByteArray out = latin->Transliterate(c.input, false);
    EXPECT_EQ(out.toHex(' '), c.latin1.toHex(' '));
    // The overlong two-byte form of NUL is kept as its two bytes, so no NUL can appear in the
    // output.
    EXPECT_FALSE(out.contains('\0'));
  }
  // The WIN1252 connection also keeps the leftover Latin-1 byte E9. The overlong C0 80, however,
  // is refused there with code 120.
  EXPECT_EQ(win->Transliterate("\xE9"
                               "abc",
                               false),
            QByteArray("\xE9"
                       "abc"));
  // 0x80 alone is U+0080, which Windows-1252 lacks.
  EXPECT_EQ(ClientError([&] { win->Transliterate("\xC0\x80", false); }).first, 120);
}

// A character outside the connection's set is refused with code 120. The message names the
// character, its code point and the set. The euro sign is refused under ISO8859_1 but becomes byte
// 0x80 under WIN1252.
TEST_F(IBDatabaseTest, CharactersTheCharacterSetLacksAreRefused) {
  auto win = OpenDatabase(*database_, "WIN1252");
  auto latin = OpenDatabase(*database_, "ISO8859_1");
  EXPECT_EQ(
      ClientError([&] { win->TextToDatabase("Ωmega"); }),
      std::make_pair(120, QString("Character \"Ω\" (U+03A9) cannot be represented in the character set WIN1252")));
  EXPECT_EQ(
      ClientError([&] { latin->TextToDatabase("5 €"); }),
      std::make_pair(120, QString("Character \"€\" (U+20AC) cannot be represented in the character set ISO8859_1")));
  EXPECT_EQ(win->TextToDatabase("5 €"), QByteArray("5 \x80"));
}

// The first insert succeeds, while the second fails on the server with a message containing
// "transliterate". After the commit, exactly one row with the accented text is counted by a
// separate check on the file.
TEST_F(IBDatabaseTest, ConvertedTextReachesTheServer) {
  auto database = OpenDatabase(*database_, "WIN1252");
  TIBTransaction tr;
  tr.SetDefaultDatabase(database.get());
  tr.StartTransaction();
  test::ExecSQL(tr, "insert into T (ID, S) values (100, 'Peña año')");
  try {
    test::ExecSQL(tr, "insert into T (ID, S) values (101, '5 €')");  // ISO8859_1 column
    // ADD_FAILURE lets the test go on to commit and count even if the second insert wrongly
    // succeeds.
    ADD_FAILURE();
  } catch (const EIBInterBaseError& e) {
    EXPECT_TRUE(e.Message().contains("transliterate")) << qPrintable(e.Message());
  }
  tr.Commit();
  database.reset();  // the embedded engine holds the file while attached
  EXPECT_EQ(test::CountRows(*database_, "T", "S = 'Peña año'"), 1);
}

// ---- login and errors through the server ----

class IBServerLoginTest : public test::SuiteDatabase {
 protected:
  // The suite's database has no contents and runs behind a server, so tests attach through
  // ConnectionString. TearDown clears the dialog hooks so a hook capturing one test's locals is
  // never called after that test ends.
  static void SetUpTestSuite() {
    CreateDatabase("iblogin", QString(), {.contents = test::DatabaseContents::Nothing, .server = true});
  }
  void TearDown() override { SetLoginDialogHooks(nullptr, nullptr); }
};

// A wrong password fails with isc_login, SQLCode -902 and the server's own message. The database
// is left detached with a zero handle.
TEST_F(IBServerLoginTest, WrongPasswordIsRefusedWithTheServersMessage) {
  TIBDatabase database;
  database.SetDatabaseName(database_->ConnectionString());
  database.Params().Assign({"user_name=SYSDBA", "password=wrong-" + database_->Password()});
  database.SetLoginPrompt(false);
  try {
    database.SetConnected(true);
    FAIL();
  } catch (const EIBInterBaseError& e) {
    EXPECT_EQ(e.IBErrorCode(), isc_login);
    EXPECT_EQ(e.SQLCode(), -902);
    EXPECT_EQ(
        e.Message(),
        "Your user name and password are not defined. Ask your database administrator to set up a Firebird login");
  }
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Handle(), 0u);
}

// The dialog hook gets the connection string, the user and password found in Params, and readOnly
// false. It replaces the password and returns true to go on. After the attach, Params keep the
// other lines in their order but no password line, not even the wrong one.
TEST_F(IBServerLoginTest, DialogPasswordReplacesTheWrongOne) {
  QString shownUser, shownPassword;
  SetLoginDialogHooks(
      [&](const QString& name, QString& user, QString& password, bool readOnly) {
        EXPECT_EQ(name, database_->ConnectionString());
        EXPECT_FALSE(readOnly);
        shownUser = user;
        shownPassword = password;
        password = database_->Password();
        return true;
      },
      nullptr);
  TIBDatabase database;
  database.SetDatabaseName(database_->ConnectionString());
  database.Params().Assign({"password=wrong", "user_name=SYSDBA", "lc_ctype=WIN1252"});
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
  EXPECT_EQ(shownUser, "SYSDBA");
  EXPECT_EQ(shownPassword, "wrong");
  EXPECT_EQ(database.Params().ToQStringList(), QStringList({"user_name=SYSDBA", "lc_ctype=WIN1252"}));
  database.SetConnected(false);

  // Without the prompt the typed password is forgotten.
  database.SetLoginPrompt(false);
  // Since the password typed in the dialog was not kept, it has to be added back to Params before
  // connecting without the prompt.
  database.Params().Add("password=" + database_->Password());
  database.SetConnected(true);
  EXPECT_TRUE(database.Connected());
}

// The attachment's number on the server, read on the component.
int Attachment(TIBDatabase& database, const QString& sql = "select current_connection from rdb$database") {
  // The select runs in a transaction started and committed here, so the helper leaves no
  // transaction open. The sql argument lets callers read any single integer, such as the
  // mon$attachments counts below.
  TIBTransaction tr;
  tr.SetDefaultDatabase(&database);
  tr.StartTransaction();
  const int value = test::SelectInt(tr, sql);
  tr.Commit();
  return value;
}

// The same in a read-only read-committed transaction.
int ReadCommitted(TIBDatabase& database, const QString& sql) {
  TIBTransaction tr;
  tr.SetDefaultDatabase(&database);
  // Read-only read_committed with rec_version: each select sees rows that other attachments
  // committed after this one attached, which the check on ID 41 relies on.
  tr.Params().Assign(QStringList{"read", "read_committed", "rec_version", "nowait"});
  tr.StartTransaction();
  const int value = test::SelectInt(tr, sql);
  tr.Commit();
  return value;
}

// A kept attachment goes to the next connect with the same name and parameters, never to one with
// others; a release detaches the one nobody took.
TEST_F(IBDatabaseTest, AKeptAttachmentGoesOnlyToTheSameNameAndParameters) {
  // KeepAttachment leaves the component disconnected but keeps the server attachment. A connect
  // with other parameters (UTF8) gets a new attachment. The next connect with the same name and
  // parameters gets the kept one, with its dialect 3 intact.
  auto first = OpenDatabase(*database_);
  const int kept = Attachment(*first);
  first->KeepAttachment();
  EXPECT_FALSE(first->Connected());
  auto other = OpenDatabase(*database_, "UTF8");
  EXPECT_NE(Attachment(*other), kept);
  auto same = OpenDatabase(*database_);
  EXPECT_EQ(Attachment(*same), kept);
  EXPECT_EQ(same->DBSQLDialect(), 3);
  // Taken once: the next connect attaches anew.
  same->KeepAttachment();
  // The temporary database takes the attachment kept from same and is destroyed at the end of the
  // statement. Nothing is kept after that, so again attaches anew.
  EXPECT_EQ(Attachment(*OpenDatabase(*database_)), kept);
  auto again = OpenDatabase(*database_);
  EXPECT_NE(Attachment(*again), kept);

  // The id is read before keeping. After ReleaseKeptAttachment, mon$attachments read through other
  // shows no row with it, and a fresh connect gets a different id.
  const int released = Attachment(*again);
  again->KeepAttachment();
  TIBDatabase::ReleaseKeptAttachment();
  EXPECT_EQ(
      Attachment(*other, QString("select count(*) from mon$attachments where mon$attachment_id = %1").arg(released)),
      0);
  EXPECT_NE(Attachment(*OpenDatabase(*database_)), released);
}

// What the kept attachment holds goes on with it: what its connection read; its reads see what
// was committed meanwhile. Released, it detaches.
TEST_F(IBDatabaseTest, AKeptAttachmentHandsOnWhatItHolds) {
  // Valor stores 7 under "leido" in first's cache. The UTF8 connection does not take the kept
  // attachment, so Contiene finds nothing there. The connection that takes it finds the entry, and
  // its read-committed select sees the row that other committed while the attachment was kept.
  auto first = OpenDatabase(*database_);
  first->Cache().Valor<int>("leido", {}, [] { return 7; });
  first->KeepAttachment();
  auto other = OpenDatabase(*database_, "UTF8");  // another connection: it does not take the kept one
  EXPECT_FALSE(other->Cache().Contiene<int>("leido", {}));
  TIBTransaction write;
  write.SetDefaultDatabase(other.get());
  write.StartTransaction();
  test::ExecSQL(write, "insert into T (ID) values (41)");
  write.Commit();
  auto same = OpenDatabase(*database_);
  EXPECT_TRUE(same->Cache().Contiene<int>("leido", {}));
  EXPECT_EQ(ReadCommitted(*same, "select count(*) from T where ID = 41"), 1);

  const int released = Attachment(*same);
  same->KeepAttachment();
  TIBDatabase::ReleaseKeptAttachment();
  EXPECT_EQ(
      Attachment(*other, QString("select count(*) from mon$attachments where mon$attachment_id = %1").arg(released)),
      0);
}

// A kept attachment to a server that went away meanwhile is dropped with what it held, and the
// connect attaches anew.
TEST(IBKeptAttachment, AServerThatWentAwayGetsANewAttachment) {
  // This test uses its own file and a server it can kill. The kept attachment dies with the
  // server, so reconnecting the same component attaches anew, clears what the cache held and can
  // read again.
  const auto file = TestDatabase::Create("keptattachment", {.contents = test::DatabaseContents::Nothing});
  test::StoppableServer server;
  TIBDatabase database;
  database.SetDatabaseName(server.ConnectionString(file->Path()));
  database.Params().Assign(QStringList{"user_name=SYSDBA", "password=" + server.Password(), "lc_ctype=WIN1252"});
  database.SetLoginPrompt(false);
  database.SetConnected(true);
  database.Cache().Valor<int>("leido", {}, [] { return 7; });
  EXPECT_GT(ReadCommitted(database, "select count(*) from RDB$RELATIONS"), 0);
  database.KeepAttachment();
  server.Kill();
  server.Start();
  database.SetConnected(true);
  EXPECT_GT(Attachment(database), 0);
  EXPECT_FALSE(database.Cache().Contiene<int>("leido", {}));
  EXPECT_GT(ReadCommitted(database, "select count(*) from RDB$RELATIONS"), 0);
  database.SetConnected(false);
}

}  // namespace
}  // namespace ov
