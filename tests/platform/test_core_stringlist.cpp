// TStringList: lines, name=value pairs, delimited text, sorting and notification.
#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/stringlist.h"
#include "test_core_print.h"

#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ov;

namespace {

// Text ends every line with the line break, and an empty list gives an empty string. SetText
// accepts CRLF, CR or LF and keeps empty lines. A final break adds no empty line.
TEST(StringListTest, TextFormEndsEveryLine) {
  TStringList list;
  EXPECT_EQ(list.Text(), QString());
  list.Add(QStringLiteral("a"));
  list.Add(QStringLiteral("b"));
  EXPECT_EQ(list.Text(), QStringLiteral("a\nb\n"));
  list.SetText(QStringLiteral("x\r\ny\rz\n\nw"));
  EXPECT_EQ(list.ToQStringList(), (QStringList{"x", "y", "z", "", "w"}));
  list.SetText(QStringLiteral("one\n"));
  EXPECT_EQ(list.Count(), 1);
  list.SetLineBreak(QStringLiteral("\r\n"));
  EXPECT_EQ(list.Text(), QStringLiteral("one\r\n"));
}

// Strings and Delete need an index in 0..Count-1. Insert also accepts Count, which appends.
TEST(StringListTest, IndexErrors) {
  TStringList list(QStringList{"a"});
  try {
    list.Strings(1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("List index (1) out of bounds"));
  }
  EXPECT_THROW(list.Delete(-1), EListError);
  EXPECT_THROW(list.Insert(2, QStringLiteral("x")), EListError);
  list.Insert(1, QStringLiteral("end"));
  EXPECT_EQ(list[1], QStringLiteral("end"));
}

// Values matches names case-insensitively by default and splits only at the first '=', so
// "expr=a=b" has the value "a=b". A line without '=' has an empty name. The cases are checked with
// these rules.
TEST(StringListTest, NameValuePairs) {
  TStringList list;
  list.SetValues(QStringLiteral("user_name"), QStringLiteral("SYSDBA"));
  list.SetValues(QStringLiteral("lc_ctype"), QStringLiteral("WIN1252"));
  list.Add(QStringLiteral("plain"));
  list.Add(QStringLiteral("expr=a=b"));
  EXPECT_EQ(list.Values(QStringLiteral("LC_CTYPE")), QStringLiteral("WIN1252"));
  EXPECT_EQ(list.Values(QStringLiteral("expr")), QStringLiteral("a=b"));
  EXPECT_EQ(list.Values(QStringLiteral("missing")), QString());
  EXPECT_EQ(list.Names(2), QString());
  EXPECT_EQ(list.Names(3), QStringLiteral("expr"));
  EXPECT_EQ(list.ValueFromIndex(0), QStringLiteral("SYSDBA"));
  EXPECT_EQ(list.IndexOfName(QStringLiteral("USER_NAME")), 0);
  // Setting a name that already exists, in any case, rewrites that line in place and keeps its
  // stored spelling. An empty value removes the line.
  list.SetValues(QStringLiteral("User_Name"), QStringLiteral("ana"));
  EXPECT_EQ(list[0], QStringLiteral("user_name=ana"));  // replaced in place, name kept
  list.SetValues(QStringLiteral("user_name"), QString());
  EXPECT_EQ(list.IndexOfName(QStringLiteral("user_name")), -1);
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Values(QStringLiteral("LC_CTYPE")), QString());
  list.SetNameValueSeparator(QLatin1Char(':'));
  list.Add(QStringLiteral("k:v"));
  EXPECT_EQ(list.Values(QStringLiteral("k")), QStringLiteral("v"));
}

// SetCommaText splits at commas and, outside quotes, at blanks. A doubled quote inside quotes is a
// literal quote, and quotes may open partway through an item. Surrounding blanks are trimmed.
// Empty items between or after commas are kept, and empty text gives no lines.
TEST(StringListTest, CommaTextReadsQuotesAndBlanks) {
  struct Case {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"a,b,c", {"a", "b", "c"}},
      {"a b", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"name=\"x, y\",n2=2", {"name=x, y", "n2=2"}},
      {"  a ,  b  ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"\"", {""}},
      {"", {}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetCommaText(QString::fromUtf8(c.text));
    EXPECT_EQ(list.ToQStringList(), c.lines) << c.text;
  }
}

TEST(StringListTest, CommaTextWritesQuotesWhereNeeded) {
  TStringList list(QStringList{"a", "b c", "d,e", "q\"q", "", "x=1"});
  // Items with a space, comma or quote, or empty items, are quoted, with inner quotes doubled.
  // Reading the result back must give an equal list.
  EXPECT_EQ(list.CommaText(), QStringLiteral("a,\"b c\",\"d,e\",\"q\"\"q\",\"\",x=1"));
  TStringList back;
  back.SetCommaText(list.CommaText());
  EXPECT_TRUE(back.Equals(list));
  TStringList single(QStringList{""});
  EXPECT_EQ(single.CommaText(), QStringLiteral("\"\""));
}

TEST(StringListTest, DelimitedTextWithOwnDelimiterAndStrictMode) {
  TStringList list;
  list.SetDelimiter(QLatin1Char(';'));
  list.SetQuoteChar(QLatin1Char('\''));
  // Without strict mode, blanks also separate items, so "NIVEL=2 ZONA=1" splits in two. The quoted
  // SQL stays whole.
  list.SetDelimitedText(QStringLiteral("SQL='select a; b';NIVEL=2 ZONA=1"));
  EXPECT_EQ(list.ToQStringList(), (QStringList{"SQL=select a; b", "NIVEL=2", "ZONA=1"}));
  // In strict mode, only the delimiter separates and blanks are kept, with no quoting on output.
  // Turning strict mode off brings the quoting back.
  list.SetStrictDelimiter(true);
  list.SetDelimitedText(QStringLiteral(" a b ;c"));
  EXPECT_EQ(list.ToQStringList(), (QStringList{" a b ", "c"}));
  EXPECT_EQ(list.DelimitedText(), QStringLiteral(" a b ;c"));
  list.SetStrictDelimiter(false);
  EXPECT_EQ(list.DelimitedText(), QStringLiteral("' a b ';c"));
  // CommaText ignores the list's own delimiter and leaves it unchanged.
  list.SetCommaText(QStringLiteral("x;y,z"));
  EXPECT_EQ(list.ToQStringList(), (QStringList{"x;y", "z"}));
  EXPECT_EQ(list.Delimiter(), QLatin1Char(';'));
}

// The sorted list compares case-insensitively. Under the default dupIgnore, "manzana" is dropped
// because "Manzana" is already there.
TEST(StringListTest, SortedListsAndDuplicates) {
  TStringList list;
  list.SetSorted(true);
  for (const char* s : {"pera", "Manzana", "uva", "manzana"}) list.Add(QString::fromUtf8(s));
  EXPECT_EQ(list.ToQStringList(), (QStringList{"Manzana", "pera", "uva"}));  // dupIgnore, no case
  int index = -1;
  EXPECT_TRUE(list.Find(QStringLiteral("PERA"), index));
  EXPECT_EQ(index, 1);
  // A failed Find still sets index to the insertion point: 1, between Manzana and pera.
  EXPECT_FALSE(list.Find(QStringLiteral("naranja"), index));
  EXPECT_EQ(index, 1);
  // A sorted list rejects Insert and SetStrings at an explicit position.
  EXPECT_THROW(list.Insert(0, QStringLiteral("x")), EListError);
  EXPECT_THROW(list.SetStrings(0, QStringLiteral("x")), EListError);
  list.SetDuplicates(dupError);
  try {
    list.Add(QStringLiteral("UVA"));
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("String list does not allow duplicates"));
  }
  list.SetDuplicates(dupAccept);
  list.Add(QStringLiteral("uva"));
  EXPECT_EQ(list.Count(), 4);
  // With case-sensitive comparison, uppercase sorts first, so "Zeta" lands after "Manzana" and
  // before "pera".
  list.SetCaseSensitive(true);
  list.Add(QStringLiteral("Zeta"));
  EXPECT_EQ(list[0], QStringLiteral("Manzana"));
  EXPECT_EQ(list[1], QStringLiteral("Zeta"));
}

// SetValues on a sorted list replaces the existing line, and the list stays in order.
TEST(StringListTest, SortedNameValueLines) {
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupIgnore);
  list.Add(QStringLiteral("TRG_B=T2"));
  list.Add(QStringLiteral("TRG_A=T1"));
  list.SetValues(QStringLiteral("TRG_B"), QStringLiteral("T9"));
  EXPECT_EQ(list.ToQStringList(), (QStringList{"TRG_A=T1", "TRG_B=T9"}));
}

// The comparator looks only at the first letter. The stable sort keeps a1 before a2 and b1 before
// b2.
TEST(StringListTest, CustomSortIsStable) {
  TStringList list(QStringList{"b1", "a1", "b2", "a2"});
  list.CustomSort([](TStringList* l, int i, int j) { return l->Strings(i).left(1).compare(l->Strings(j).left(1)); });
  EXPECT_EQ(list.ToQStringList(), (QStringList{"a1", "a2", "b1", "b2"}));
}

// Each line can carry an object pointer or an integer, and Exchange and Move carry them along with
// their strings.
TEST(StringListTest, ObjectsAndIntegersPerLine) {
  QObject keep;
  TStringList list;
  list.AddObject(QStringLiteral("a"), &keep);
  list.AddData(QStringLiteral("b"), 42);
  EXPECT_EQ(list.Objects(0), &keep);
  EXPECT_EQ(list.Data(1), 42);
  EXPECT_EQ(list.IndexOfObject(&keep), 0);
  list.Exchange(0, 1);
  EXPECT_EQ(list.Objects(1), &keep);
  list.Move(1, 0);
  EXPECT_EQ(list[0], QStringLiteral("a"));

  QPointer<QObject> owned = new QObject;
  {
    TStringList owner;
    owner.SetOwnsObjects(true);
    owner.AddObject(QStringLiteral("x"), owned);
    owner.AddObject(QStringLiteral("y"), new QObject);
    owner.Delete(1);
  }
  EXPECT_TRUE(owned.isNull());
}

// OnChanging fires with the old count and OnChange with the new count. Inside nested BeginUpdate
// calls, only OnChanging fires. OnChange fires once, at the outermost EndUpdate, by which time b
// was added and a deleted, so the count is 1. SetText makes a single change pair.
TEST(StringListTest, ChangeNotificationsAndUpdates) {
  TStringList list;
  QStringList events;
  list.OnChanging = [&](TStringList* l) { events << "changing:" + QString::number(l->Count()); };
  list.OnChange = [&](TStringList* l) { events << "change:" + QString::number(l->Count()); };
  list.Add(QStringLiteral("a"));
  EXPECT_EQ(events, (QStringList{"changing:0", "change:1"}));
  events.clear();
  list.BeginUpdate();
  list.Add(QStringLiteral("b"));
  list.BeginUpdate();
  list.Delete(0);
  list.EndUpdate();
  EXPECT_EQ(events, QStringList{"changing:1"});
  list.EndUpdate();
  EXPECT_EQ(events, (QStringList{"changing:1", "change:1"}));
  events.clear();
  list.SetText(QStringLiteral("p\nq\n"));
  EXPECT_EQ(events, (QStringList{"changing:1", "change:2"}));
}

TEST(StringListTest, AssignCopyAndFiles) {
  TStringList source(QStringList{"uno", "dos"});
  TStringList copy = source;
  EXPECT_TRUE(copy.Equals(source));
  TStringList sorted;
  sorted.SetSorted(true);
  // Assign copies the lines into the target, and the target's sorted setting reorders them.
  sorted.Assign(source);
  EXPECT_EQ(sorted.ToQStringList(), (QStringList{"dos", "uno"}));
  int lines = 0;
  for (const QString& line : source) lines += line.isEmpty() ? 0 : 1;
  EXPECT_EQ(lines, 2);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("l.txt"));
  TStringList text(QStringList{"año", "ñ=1"});
  // Non-ASCII lines must survive a save and load. Loading a missing file raises EFOpenError.
  text.SaveToFile(file);
  TStringList loaded;
  loaded.LoadFromFile(file);
  EXPECT_TRUE(loaded.Equals(text));
  EXPECT_THROW(loaded.LoadFromFile(dir.filePath(QStringLiteral("none"))), EFOpenError);
}

}  // namespace
