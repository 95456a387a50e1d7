// Identifier forms, random digit strings and the login dialogs on the offscreen platform.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "firebird/dblogindlg.h"
#include "firebird/ibutils.h"

namespace ov {
namespace {

// Dialect 1 upper-cases the whole text, quotes included. Dialect 3 trims and upper-cases a bare
// name, and turns a quoted one into an exact-case name: "\"Mixed\"" has the value Mixed.
// IBQuoteIdentifier keeps the text as given, wraps it in quotes in dialect 3 and doubles any quote
// inside. That doubling keeps the whole injection row one identifier: x" becomes "x""...". A
// non-ASCII name like peña still upper-cases.
TEST(IBUtils, Identifiers) {
  const struct {
    int dialect;
    QString name, formatted, value, quoted;
  } cases[] = {
      {3, " Cliente ", "CLIENTE", "CLIENTE", "\" Cliente \""},
      {1, " abc ", "ABC", "ABC", "ABC"},
      {1, "\"Mixed\"", "\"MIXED\"", "\"MIXED\"", "\"MIXED\""},
      {3, "\"Mixed\"", "\"\"\"Mixed\"\"\"", "Mixed", "\"\"\"Mixed\"\"\""},
      {3, "\"A\"\"B\"", "\"\"\"A\"\"\"\"B\"\"\"", "A\"B", "\"\"\"A\"\"\"\"B\"\"\""},
      {3, "peña", "PEÑA", "PEÑA", "\"peña\""},
      {3, "x\"; drop table T; --", "X\"; DROP TABLE T; --", "X\"; DROP TABLE T; --", "\"x\"\"; drop table T; --\""},
      {3, "", "", "", "\"\""},
  };
  for (const auto& c : cases) {
    // Names the failing row in the gtest output.
    SCOPED_TRACE(qPrintable(c.name));
    EXPECT_EQ(FormatIdentifier(c.dialect, c.name), c.formatted);
    EXPECT_EQ(FormatIdentifierValue(c.dialect, c.name), c.value);
    EXPECT_EQ(IBQuoteIdentifier(c.dialect, c.name), c.quoted);
  }
  // FormatIdentifierValue undoes FormatIdentifier for quoted names.
  EXPECT_EQ(FormatIdentifierValue(3, FormatIdentifier(3, "\"A\"\"B\"")), "\"A\"\"B\"");
}

// The names not held yet are read each once, in their order, in chunks no longer than one
// statement may list, each chunk with its own markers from 0.
TEST(IBUtils, ReadMissingNamesReadsEachMissingNameOnceInBoundedChunks) {
  // 2 * kNamesPerStatement + 1 names fill two chunks and leave one name over.
  QStringList many;
  for (int i = 0; i < 2 * kNamesPerStatement + 1; ++i) many << QStringLiteral("T%1").arg(i);
  // "repeated and held names": C is held, so B then A are read once each, in one chunk of 2. "more
  // than one statement lists": with T0 held and every name repeated, the 2k names left fill
  // exactly two chunks, and the second copy adds nothing.
  const struct {
    const char* what;
    QStringList names, held;
    QList<qsizetype> chunks;  // the size of each chunk read
  } cases[] = {
      {"none missing", {"A", "B"}, {"A", "B"}, {}},
      {"repeated and held names", {"B", "A", "B", "C", "A"}, {"C"}, {2}},
      {"more than one statement lists", many + many, {"T0"}, {kNamesPerStatement, kNamesPerStatement}},
      {"one over two statements", many, {}, {kNamesPerStatement, kNamesPerStatement, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QList<qsizetype> chunks;
    QStringList read;
    ReadMissingNames(
        c.names, [&](const QString& name) { return c.held.contains(name); }, QStringLiteral("P"),
        [&](const QStringList& chunk, const QStringList& markers) {
          chunks << chunk.size();
          read << chunk;
          // A failed ASSERT inside the callback leaves only the callback, so the test goes on to
          // its later checks.
          ASSERT_EQ(markers.size(), chunk.size());
          // Markers restart at :P0 for each chunk, because each chunk is read by its own
          // statement.
          for (qsizetype i = 0; i < markers.size(); ++i) EXPECT_EQ(markers[i], QStringLiteral(":P%1").arg(i));
        });
    EXPECT_EQ(chunks, c.chunks);
    // The expected names are the given order, without held names and without repeats.
    QStringList expected;
    for (const QString& name : c.names)
      if (!c.held.contains(name) && !expected.contains(name)) expected << name;
    EXPECT_EQ(read, expected);
  }
}

TEST(IBUtils, RandomStringHasExactlyThatManyDigits) {
  // A length of 0 must give an empty string.
  for (int length : {0, 1, 9, 25, 100}) {
    const QString s = RandomString(length);
    EXPECT_EQ(s.size(), length);
    for (QChar c : s) EXPECT_TRUE(c.isDigit());
  }
  for (int i = 0; i < 200; ++i) {
    // Checks that 8 never comes back, so the upper bound is exclusive.
    const int r = RandomInteger(5, 8);
    EXPECT_GE(r, 5);
    EXPECT_LT(r, 8);
  }
  EXPECT_EQ(Max(-3, 2), 2);
  EXPECT_EQ(Min(-3, 2), -3);
}

// SetUp installs the dialogs for each test, and TearDown clears the hooks again, so the LoginHooks
// test runs without any dialogs.
class LoginDialogs : public ::testing::Test {
 protected:
  void SetUp() override { InstallIBLoginDialogs(); }
  void TearDown() override { SetLoginDialogHooks(nullptr, nullptr); }

  // Runs check on the dialog once it is shown, then types into it and presses OK or Cancel.
  static void WhenShown(std::function<void(TIBLoginDlg*)> act) {
    // A zero timer runs once events are processed, which happens inside the modal dialog's loop
    // while the login call waits, so the active modal widget is the dialog.
    QTimer::singleShot(0, [act] {
      auto* dialog = dynamic_cast<TIBLoginDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(dialog);
    });
  }
};

// Fixed size and positions pin the layout. With a user name given, focus starts on Password.
TEST_F(LoginDialogs, DatabaseLoginIsLaidOutAndAccepted) {
  WhenShown([](TIBLoginDlg* d) {
    EXPECT_EQ(d->objectName(), "IBLoginDlg");
    EXPECT_EQ(d->windowTitle(), "Database Login");
    EXPECT_EQ(d->size(), QSize(385, 230));
    EXPECT_EQ(d->Label1->text(), "Database:");
    EXPECT_EQ(d->Label2->text(), "User  Name:");
    EXPECT_EQ(d->Label3->text(), "Password:");
    EXPECT_EQ(d->DatabaseName->text(), "/data/empresa.fdb");
    EXPECT_EQ(d->DatabaseName->pos(), QPoint(121, 42));
    EXPECT_EQ(d->UserName->geometry(), QRect(144, 87, 195, 27));
    EXPECT_EQ(d->Password->geometry(), QRect(144, 129, 190, 27));
    EXPECT_EQ(d->Button2->geometry(), QRect(216, 192, 75, 25));
    EXPECT_EQ(d->Button1->text(), "Cancel");
    // Button2 is the default button, so Return in the password field accepts the dialog.
    EXPECT_TRUE(d->Button2->isDefault());
    EXPECT_EQ(d->Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d->UserName->text(), "SYSDBA");
    EXPECT_TRUE(d->UserName->isEnabled());
    EXPECT_EQ(d->focusWidget(), d->Password);
    QTest::keyClicks(d->Password, "s3cret");
    QTest::keyClick(d->Password, Qt::Key_Return);
  });
  // On OK the values passed in are overwritten: the password becomes what was typed, and the user
  // stays SYSDBA.
  QString user = "SYSDBA", password = "old";
  EXPECT_TRUE(LoginDialogEx("/data/empresa.fdb", user, password, false));
  EXPECT_EQ(user, "SYSDBA");
  EXPECT_EQ(password, "s3cret");
}

// With an empty user name the focus goes to UserName instead of Password.
TEST_F(LoginDialogs, EmptyUserNameGetsTheFocusAndReadOnlyDisablesIt) {
  WhenShown([](TIBLoginDlg* d) {
    EXPECT_EQ(d->focusWidget(), d->UserName);
    QTest::keyClicks(d->UserName, "ana");
    QTest::mouseClick(d->Button2, Qt::LeftButton);
  });
  QString user, password;
  EXPECT_TRUE(LoginDialogEx("db", user, password, false));
  EXPECT_EQ(user, "ana");
  EXPECT_EQ(password, "");

  // With the read-only flag the user field is disabled and the name passed in comes back as is.
  // The password goes from the previous call's "" to "pw".
  WhenShown([](TIBLoginDlg* d) {
    EXPECT_FALSE(d->UserName->isEnabled());
    QTest::keyClicks(d->Password, "pw");
    QTest::mouseClick(d->Button2, Qt::LeftButton);
  });
  user = "fixed";
  EXPECT_TRUE(LoginDialogEx("db", user, password, true));
  EXPECT_EQ(user, "fixed");
  EXPECT_EQ(password, "pw");
}

// Text typed before Cancel, or before Escape on the server dialog, must not reach the caller's
// strings.
TEST_F(LoginDialogs, CancelLeavesBothUnchanged) {
  WhenShown([](TIBLoginDlg* d) {
    QTest::keyClicks(d->Password, "typed");
    QTest::mouseClick(d->Button1, Qt::LeftButton);
  });
  QString user = "u", password = "p";
  EXPECT_FALSE(LoginDialogEx("db", user, password, false));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "p");

  WhenShown([](TIBLoginDlg* d) {
    QTest::keyClicks(d->UserName, "x");
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_FALSE(ServerLoginDialog("srv01", user, password));
  EXPECT_EQ(user, "u");
  EXPECT_EQ(password, "p");
}

// The server dialog reuses the layout and shows the server name in the database field, with its
// own title and label.
TEST_F(LoginDialogs, ServerLoginNamesTheServer) {
  WhenShown([](TIBLoginDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Firebird Server Login");
    EXPECT_EQ(d->Label1->text(), "Server Name: ");
    EXPECT_EQ(d->DatabaseName->text(), "srv01");
    EXPECT_EQ(d->focusWidget(), d->UserName);
    QTest::keyClicks(d->UserName, "SYSDBA");
    QTest::keyClicks(d->Password, "masterkey");
    QTest::mouseClick(d->Button2, Qt::LeftButton);
  });
  QString user, password;
  EXPECT_TRUE(ServerLoginDialog("srv01", user, password));
  EXPECT_EQ(user, "SYSDBA");
  EXPECT_EQ(password, "masterkey");
}

// No fixture runs here, so no dialogs are installed. Both logins then report cancel and leave the
// strings untouched.
TEST(LoginHooks, WithoutDialogsTheLoginIsCancelled) {
  QString user = "u", password = "p";
  EXPECT_FALSE(LoginDialogEx("db", user, password, false));
  EXPECT_FALSE(ServerLoginDialog("srv", user, password));
  EXPECT_EQ(password, "p");
}

}  // namespace
}  // namespace ov
