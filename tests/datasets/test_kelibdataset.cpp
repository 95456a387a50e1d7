// The dictionary-driven dataset on a real database: commit policy, numbering of new records,
// protection conditions, label fields and the statement's ordering.

#include "keldatasetsuite.h"

#include "../dbservices/test_trace_support.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibtable.h"
#include "platform/exceptions.h"

namespace ov::test {
namespace {

// Fixture that builds datasets on the suite's db and tr. Notas and Lineas return them unopened, so
// a test can change settings such as DelayCommit or PostSoloAlCambiar before Open. AbrirClaves
// opens its dataset at once.
class KelIBDataSetTest : public KelDataSetSuite {
 protected:
  // The table CLAVES, whose ID a generator numbers, open in ds.
  void AbrirClaves(TKelIBDataSet& ds) {
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    // There is no modify or delete statement, so this dataset only reads, inserts and re-reads
    // CLAVES rows.
    ds.SetSelectSQL({"select ID, NOMBRE from CLAVES"});
    ds.SetInsertSQL({"insert into CLAVES (ID, NOMBRE) values (:ID, :NOMBRE)"});
    ds.SetRefreshSQL({"select ID, NOMBRE from CLAVES where ID = :ID"});
    ds.Open();
  }
  // The order text is appended straight after the group number, which is why the default starts
  // with a space. Group 5 gives "... where GRUPO = 5 order by ID". An empty QString leaves the
  // statement without any ordering.
  std::unique_ptr<TKelIBDataSet> Notas(int group, const QString& order = QStringLiteral(" order by ID")) {
    auto ds = std::make_unique<TKelIBDataSet>();
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
    const QString columns = QStringLiteral("GRUPO, ID, TEXTO, CANTIDAD, ACTIVO, BLOQUEO");
    ds->SetSelectSQL({"select " + columns + " from NOTAS where GRUPO = " + QString::number(group) + order});
    ds->SetInsertSQL(
        {"insert into NOTAS (" + columns + ") values (:GRUPO, :ID, :TEXTO, :CANTIDAD, :ACTIVO, :BLOQUEO)"});
    // Only TEXTO and CANTIDAD are written. The OLD_ parameters find the row by the key as it was
    // read, so an edited key still reaches the stored row.
    ds->SetModifySQL(
        {"update NOTAS set TEXTO = :TEXTO, CANTIDAD = :CANTIDAD where GRUPO = :OLD_GRUPO and ID = :OLD_ID"});
    ds->SetDeleteSQL({"delete from NOTAS where GRUPO = :OLD_GRUPO and ID = :OLD_ID"});
    // The row is re-read by its current key values, which is how a posted record picks up what the
    // server stored.
    ds->SetRefreshSQL({"select " + columns + " from NOTAS where GRUPO = :GRUPO and ID = :ID"});
    return ds;
  }

  // LINEAS of one document, numbered by LINEA; new lines belong to the document.
  std::unique_ptr<TKelIBDataSet> Lineas(int doc, const std::vector<int>& lines) {
    // Rows go in directly and are committed, keeping tr open, before the dataset exists. An empty
    // list only commits.
    for (int line : lines) Exec(QStringLiteral("insert into LINEAS (DOC, LINEA) values (%1, %2)").arg(doc).arg(line));
    tr.CommitRetaining();
    auto ds = std::make_unique<TKelIBDataSet>();
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
    ds->SetSelectSQL(
        {"select DOC, LINEA, TEXTO, CANTIDAD from LINEAS where DOC = " + QString::number(doc) + " order by LINEA"});
    ds->SetInsertSQL({"insert into LINEAS (DOC, LINEA, TEXTO, CANTIDAD) values (:DOC, :LINEA, :TEXTO, :CANTIDAD)"});
    ds->SetModifySQL({"update LINEAS set TEXTO = :TEXTO where DOC = :OLD_DOC and LINEA = :OLD_LINEA"});
    ds->SetRefreshSQL({"select DOC, LINEA, TEXTO, CANTIDAD from LINEAS where DOC = :DOC and LINEA = :LINEA"});
    // Every new record gets the document number here; LINEA is left to the dataset's own
    // numbering.
    ds->OnNewRecord = [doc](TDataSet* d) { d->FieldByName("DOC")->SetAsInteger(doc); };
    return ds;
  }
};

// ---- Commit policy, seen from a second attachment ----

struct CommitCase {
  const char* name;
  // Passed to SetDelayCommit before Open.
  bool delayCommit;
  // Passed to SetCommitOnPost before Open.
  bool commitOnPost;
  // Runs on the open dataset inside Commits.
  std::function<void(TKelIBDataSet&)> action;
  // Whether Commits must report a commit for the action.
  bool commits;
};

class KelIBDataSetCommits : public KelIBDataSetTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(KelIBDataSetCommits, CommitsByItsPolicy) {
  const CommitCase& c = GetParam();
  // Settings are applied before Open, so they are in force for the whole activation.
  auto ds = Notas(NewGroup(3));
  ds->SetDelayCommit(c.delayCommit);
  ds->SetCommitOnPost(c.commitOnPost);
  ds->Open();
  // Commits wraps only the action, so a commit made by Open itself is not counted.
  EXPECT_EQ(Commits([&] { c.action(*ds); }), c.commits);
  // Whatever the dataset does with the delay while active, the property reads back as it was set.
  EXPECT_EQ(ds->DelayCommit(), c.delayCommit) << "the activation gives the setting back";
}

// A real modification: it goes through the modify statement and is subject to CommitOnPost.
const std::function<void(TKelIBDataSet&)> kEdit = [](TKelIBDataSet& ds) {
  ds.Edit();
  ds.FieldByName("CANTIDAD")->SetAsFloat(5);
  ds.Post();
};

// Read together, the cases show this policy. Closing and reopening never commits. Scroll, Refresh,
// Insert and Delete commit unless DelayCommit is on. A post commits when CommitOnPost is on, even
// with DelayCommit.
INSTANTIATE_TEST_SUITE_P(
    Steps, KelIBDataSetCommits,
    ::testing::Values(CommitCase{"CloseAndOpen", false, true,
                                 [](TKelIBDataSet& ds) {
                                   // The reopen is excluded from the commit count, even with
                                   // DelayCommit off.
                                   ds.Close();
                                   ds.Open();
                                 },
                                 false},
                      CommitCase{"Scroll", false, true, [](TKelIBDataSet& ds) { ds.Next(); }, true},
                      CommitCase{"ScrollDelayed", true, true, [](TKelIBDataSet& ds) { ds.Next(); }, false},
                      CommitCase{"Refresh", false, true, [](TKelIBDataSet& ds) { ds.Refresh(); }, true},
                      CommitCase{"RefreshDelayed", true, true, [](TKelIBDataSet& ds) { ds.Refresh(); }, false},
                      CommitCase{"Post", true, true, kEdit, true},
                      CommitCase{"PostWithoutCommitOnPost", true, false, kEdit, false},
                      CommitCase{"Insert", false, false, [](TKelIBDataSet& ds) { ds.Insert(); }, true},
                      CommitCase{"InsertDelayed", true, false, [](TKelIBDataSet& ds) { ds.Insert(); }, false},
                      CommitCase{"Delete", false, false, [](TKelIBDataSet& ds) { ds.Delete(); }, true},
                      CommitCase{"DeleteDelayed", true, false, [](TKelIBDataSet& ds) { ds.Delete(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Refresh is expected to fire AfterScroll and not AfterRefresh.
TEST_F(KelIBDataSetTest, RefreshFiresAfterScrollNotAfterRefresh) {
  auto ds = Notas(NewGroup(2));
  QStringList events;
  ds->AfterScroll = [&](TDataSet*) { events << "scroll"; };
  ds->AfterRefresh = [&](TDataSet*) { events << "refresh"; };
  ds->Open();
  // Events fired by Open are dropped, so only the Refresh's events are compared.
  events.clear();
  ds->Refresh();
  EXPECT_EQ(events, QStringList{"scroll"});
}

// Changing CondicionCampo while open reopens the dataset. AfterOpen is counted once by Open and
// once by the setter, and the new value is kept.
TEST_F(KelIBDataSetTest, CondicionCampoOnAnOpenDataSetFiresAfterOpenAgain) {
  auto ds = Notas(NewGroup(1));
  int opened = 0;
  ds->AfterOpen = [&](TDataSet*) { ++opened; };
  ds->Open();
  ds->SetCondicionCampo(QStringLiteral("X"));
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(ds->CondicionCampo(), "X");
}

// ---- Protection conditions, evaluated on every move ----

TEST_F(KelIBDataSetTest, ProtectionConditionsFollowTheCurrentRecordAndFailClosed) {
  auto ds = Notas(NewGroup(2));
  TraceFile trace;
  ds->Open();
  // Pairs the ACTIVO value expected on each record with whether BLOQUEO is read-only there. The
  // first record is "S" and protected; the second is "N" and writable.
  struct Row {
    const char* activo;
    bool bloqueo;
  };
  for (const Row& row : {Row{"S", true}, Row{"N", false}}) {
    EXPECT_EQ(ds->FieldByName("ACTIVO")->AsString(), row.activo);
    EXPECT_EQ(ds->FieldByName("BLOQUEO")->ReadOnly(), row.bloqueo) << row.activo;
    // Checked on both records: a failing condition leaves the field read-only.
    EXPECT_TRUE(ds->FieldByName("TEXTO")->ReadOnly()) << "a condition with a syntax error protects";
    EXPECT_TRUE(ds->FieldByName("CANTIDAD")->ReadOnly()) << "a condition without a Boolean protects";
    // ID stays writable on both records.
    EXPECT_FALSE(ds->FieldByName("ID")->ReadOnly());
    // Each Next re-evaluates the conditions for the record it lands on.
    ds->Next();
  }
  // The failing condition is logged at each evaluation: one line per move.
  const auto logged = [&] { return trace.Text().count("Error al proteger un campo: "); };
  const qsizetype before = logged();
  EXPECT_GT(before, 0);
  // One move back, one evaluation, so the count grows by exactly one.
  ds->Prior();
  EXPECT_EQ(logged(), before + 1);
}

// ---- Inserting ----

TEST_F(KelIBDataSetTest, ALineWithoutGeneratorIsPostedAtOnceAndReopenedOnIt) {
  auto ds = Lineas(1, {10000, 20000});
  ds->Open();
  // Neither CampoInc nor ClaveAuto was set by the helper, yet both hold after Open.
  EXPECT_EQ(ds->CampoInc(), "LINEA");
  EXPECT_TRUE(ds->ClaveAuto());
  ds->Last();
  // With no generator, the new line is numbered from the highest one: 20000 + 10000 = 30000. It is
  // posted without waiting, so the state is back to browse.
  ds->Insert();
  EXPECT_EQ(ds->State(), dsBrowse) << "posted inside the insert";
  EXPECT_EQ(ds->CampoIncValor(), "30000");
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), 30000);
  // Two lines plus the posted one, counted on the reopened dataset.
  EXPECT_EQ(ds->RecordCount(), 3);
  ds->Prior();
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), 20000) << "the reopened dataset stands in line order";
}

// A new line follows the highest line wherever the cursor stands, and finding it scrolls through
// no record: the insert fires as many scroll events over 2,000 lines as over 2.
struct HighestLineCase {
  const char* name;
  // Runs on the open dataset before the cursor is sent to the first record.
  std::function<void(TKelIBDataSet&)> prepare;
  // Lines are i * 10000 for i = 1..2000, so the highest stored line is 20,000,000.
  int expected;  // with lines 10000, 20000, ... and the cursor on the first record at the insert
};

class KelIBDataSetHighestLine : public KelIBDataSetTest, public ::testing::WithParamInterface<HighestLineCase> {};

// Each call builds a fresh document, inserts and reads the proposed line, then cancels. The scroll
// count must not grow with the number of lines.
TEST_P(KelIBDataSetHighestLine, NumbersWithoutScrollingTheRecords) {
  // Shared by every parameter instance, so each call gets a new DOC (201, 202, ...) and leftover
  // rows from other runs are never read.
  static int doc = 200;
  const auto insertScrolls = [this](int lines, int& number) {
    const int d = ++doc;
    TIBSQL block;
    block.SetDatabase(&db);
    block.SetTransaction(&tr);
    // Stops ":i" inside the block from being taken as a parameter of this statement.
    block.SetParamCheck(false);
    block.SetSQL(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                                "insert into LINEAS (DOC, LINEA, CANTIDAD) values (%2, :i * 10000, mod(:i, 2)); "
                                "i = i + 1; end end")
                     .arg(lines)
                     .arg(d));
    block.ExecQuery();
    // The block already inserted the lines, so an empty list only commits them.
    auto ds = Lineas(d, {});
    ds->SetDeleteSQL({"delete from LINEAS where DOC = :OLD_DOC and LINEA = :OLD_LINEA"});
    // Keeps the new record in insert, so its number can be read and then cancelled without storing
    // anything.
    ds->SetPostSoloAlCambiar(true);
    ds->Open();
    GetParam().prepare(*ds);
    // Places the cursor on the first record, the position the expected numbers assume.
    ds->First();
    int scrolls = 0;
    // Attached after prepare and First, so only the scrolls fired by Insert are counted.
    ds->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    ds->Insert();
    const int inserting = scrolls;
    EXPECT_EQ(ds->State(), dsInsert);
    number = ds->FieldByName("LINEA")->AsInteger();
    // Drops the new line so nothing is stored.
    ds->Cancel();
    return inserting;
  };
  int few = 0, many = 0;
  const int fewScrolls = insertScrolls(2, few);
  // 2 lines and 2000 lines must cost the insert the same number of scroll events.
  EXPECT_EQ(insertScrolls(2000, many), fewScrolls);
  EXPECT_LE(fewScrolls, 1);
  EXPECT_EQ(many, GetParam().expected);
}

// Plain: 20,000,000 + 10,000 = 20,010,000. With the last line deleted, the highest is 19,990,000,
// giving 20,000,000. The filtered and descending cases still give 20,010,000, so the highest
// stored line counts, not the highest visible or last-sorted one.
INSTANTIATE_TEST_SUITE_P(Lines, KelIBDataSetHighestLine,
                         ::testing::Values(HighestLineCase{"Plain", [](TKelIBDataSet&) {}, 20010000},
                                           HighestLineCase{"LastLineDeleted",
                                                           [](TKelIBDataSet& ds) {
                                                             ds.Last();
                                                             ds.Delete();
                                                           },
                                                           20000000},
                                           HighestLineCase{"HighestLineFilteredOut",
                                                           [](TKelIBDataSet& ds) {
                                                             ds.OnFilterRecord = [](TDataSet* d, bool& accept) {
                                                               // Keeps odd i only, so the highest line, i = 2000,
                                                               // is hidden.
                                                               accept = d->FieldByName("CANTIDAD")->AsInteger() == 1;
                                                             };
                                                             ds.SetFiltered(true);
                                                           },
                                                           20010000},
                                           HighestLineCase{"OrderedByLineDescending",
                                                           [](TKelIBDataSet& ds) {
                                                             ds.Close();
                                                             // The ordering is in the statement's last line,
                                                             // which is the only line the helper writes.
                                                             QStringList sql = ds.SelectSQL();
                                                             sql.last().replace(QStringLiteral("order by LINEA"),
                                                                                QStringLiteral("order by LINEA desc"));
                                                             ds.SetSelectSQL(sql);
                                                             ds.Open();
                                                           },
                                                           20010000}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ManualCase {
  const char* name;
  std::function<void(TKelIBDataSet&)> finish;
  int line;
};

class KelIBDataSetManual : public KelIBDataSetTest, public ::testing::WithParamInterface<ManualCase> {};

// After a manual insert, ending the record by Post, Cancel or Close must switch InsercionManual
// off again.
TEST_P(KelIBDataSetManual, TakesTheMidpointOnceAndClearsTheSwitch) {
  // Each parameter instance takes its own document: 101, 102, 103.
  static int doc = 100;
  auto ds = Lineas(++doc, {10000, 20000});
  ds->SetPostSoloAlCambiar(true);
  ds->Open();
  ds->Last();
  // With the cursor on 20000 and the line before it at 10000, a manual insert takes the midpoint,
  // 15000.
  ds->SetInsercionManual(true);
  ds->Insert();
  EXPECT_EQ(ds->State(), dsInsert) << "PostSoloAlCambiar leaves the record in insert";
  EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), 15000);
  // CANTIDAD starts as 0 rather than null.
  EXPECT_FALSE(ds->FieldByName("CANTIDAD")->IsNull());
  EXPECT_EQ(ds->FieldByName("CANTIDAD")->AsFloat(), 0.0);
  // The switch stays on while the record is still in insert.
  EXPECT_TRUE(ds->InsercionManual());
  GetParam().finish(*ds);
  EXPECT_FALSE(ds->InsercionManual());
}

INSTANTIATE_TEST_SUITE_P(Endings, KelIBDataSetManual,
                         ::testing::Values(ManualCase{"Post", [](TKelIBDataSet& ds) { ds.Post(); }, 15000},
                                           ManualCase{"Cancel", [](TKelIBDataSet& ds) { ds.Cancel(); }, 0},
                                           ManualCase{"Close", [](TKelIBDataSet& ds) { ds.Close(); }, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KelIBDataSetTest, AGeneratedKeyComesFromItsGenerator) {
  // The generator is set to 41 and committed, so the insert is expected to receive 42.
  Exec(QStringLiteral("set generator GEN_CLAVES to 41"));
  tr.CommitRetaining();
  TKelIBDataSet ds;
  AbrirClaves(ds);
  // Detected on Open; AbrirClaves never sets it.
  EXPECT_TRUE(ds.IncGenerador());
  // PostSoloAlCambiar is off, so the new record is posted inside Insert.
  ds.Insert();
  EXPECT_EQ(ds.State(), dsBrowse);
  EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 42);
}

// A new record whose key comes from a generator spends no number until something is typed into
// it or it is posted; another attachment reads the generator.
struct KeyTakenCase {
  const char* name;
  // Runs while the new record is in insert. It may end the record or begin a new one.
  std::function<void(TKelIBDataSet&)> steps;
  int spent;     // numbers the generator gave
  int keyShown;  // the key field after the steps, over the generator before (0: null; -1: not looked at)
};

class KelIBDataSetKeyTaken : public KelIBDataSetTest, public ::testing::WithParamInterface<KeyTakenCase> {};

TEST_P(KelIBDataSetKeyTaken, OnlyWhenSomethingIsTypedOrPosted) {
  const KeyTakenCase& c = GetParam();
  // gen_id with step 0 reads the current value without moving it.
  const QString generator = QStringLiteral("select gen_id(GEN_CLAVES, 0) from RDB$DATABASE");
  const qint64 before = ReadInOther(generator);
  TKelIBDataSet ds;
  AbrirClaves(ds);
  ASSERT_TRUE(ds.IncGenerador());
  // Keeps the record in insert, so the key can stay null until something is typed or posted.
  ds.SetPostSoloAlCambiar(true);
  ds.Insert();
  EXPECT_TRUE(ds.FieldByName("ID")->IsNull()) << "made without a key";
  c.steps(ds);
  EXPECT_EQ(ReadInOther(generator) - before, c.spent);
  // Typed gives a key of before + 1. A -1 case leaves the key unchecked because the record is gone
  // or holds a hand-typed key.
  if (c.keyShown == 0) {
    EXPECT_TRUE(ds.FieldByName("ID")->IsNull());
  } else if (c.keyShown > 0) {
    EXPECT_EQ(ds.FieldByName("ID")->AsLargeInt(), before + c.keyShown);
  }
  // Some steps leave the record in insert; cancelling keeps the cleanup statements from running
  // under an open edit.
  if (ds.State() == dsInsert) ds.Cancel();
  // Removes rows keyed above the starting value and rewinds the generator, so every case starts
  // from the same before.
  Exec(QStringLiteral("delete from CLAVES where ID > %1").arg(before));
  Exec(QStringLiteral("set generator GEN_CLAVES to %1").arg(before));
  tr.CommitRetaining();
}

// Builds a step that types the given name into NOMBRE.
const auto kTeclearNombre = [](const char* nombre) {
  return [nombre](TKelIBDataSet& ds) { ds.FieldByName("NOMBRE")->SetAsString(QString::fromUtf8(nombre)); };
};

// Untouched, cancelled or re-made records spend nothing. Typing once or twice, or posting
// untouched, spends exactly one number. A hand-typed key spends none. Clearing the typed name
// keeps the number already taken.
INSTANTIATE_TEST_SUITE_P(Steps, KelIBDataSetKeyTaken,
                         ::testing::Values(KeyTakenCase{"Untouched", [](TKelIBDataSet&) {}, 0, 0},
                                           KeyTakenCase{"Cancelled", [](TKelIBDataSet& ds) { ds.Cancel(); }, 0, -1},
                                           KeyTakenCase{"CancelledAndMadeAgain",
                                                        [](TKelIBDataSet& ds) {
                                                          ds.Cancel();
                                                          ds.Append();
                                                        },
                                                        0, 0},
                                           KeyTakenCase{"Typed", kTeclearNombre("uno"), 1, 1},
                                           KeyTakenCase{"TypedTwice",
                                                        [](TKelIBDataSet& ds) {
                                                          kTeclearNombre("uno")(ds);
                                                          // The second typing finds the key already set and
                                                          // takes no second number.
                                                          kTeclearNombre("dos")(ds);
                                                        },
                                                        1, 1},
                                           KeyTakenCase{"TypedAndPosted",
                                                        [](TKelIBDataSet& ds) {
                                                          kTeclearNombre("uno")(ds);
                                                          ds.Post();
                                                          EXPECT_EQ(ds.FieldByName("NOMBRE")->AsString(), "uno");
                                                        },
                                                        1, 1},
                                           KeyTakenCase{"PostedUntouched", [](TKelIBDataSet& ds) { ds.Post(); }, 1, 1},
                                           KeyTakenCase{"KeyTypedByHand",
                                                        [](TKelIBDataSet& ds) {
                                                          // With the key typed first, the later typing and the
                                                          // post take nothing from the generator.
                                                          ds.FieldByName("ID")->SetAsInteger(900000);
                                                          kTeclearNombre("a mano")(ds);
                                                          ds.Post();
                                                          EXPECT_EQ(ds.FieldByName("ID")->AsInteger(), 900000);
                                                        },
                                                        0, -1},
                                           KeyTakenCase{"TypedBackToNothing",
                                                        [](TKelIBDataSet& ds) {
                                                          kTeclearNombre("uno")(ds);
                                                          ds.FieldByName("NOMBRE")->Clear();
                                                          // After clearing the name back, only the drawn key
                                                          // differs from the new record, and it is not counted
                                                          // as a modification.
                                                          EXPECT_FALSE(ds.Modified())
                                                              << "the key taken is not a change";
                                                        },
                                                        1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key procedure numbering a new record that waits for its key is passed, once something is
// typed, the key values of the record stood on at the insert (GEN_NUMERADAS answers the document
// times 1000, plus 1 for a null line): a line added after the others passes null for its line, one
// inserted by hand and a table's new record the line stood on.
TEST_F(KelIBDataSetTest, AKeyTakenLateComesFromTheRecordStoodOnAtTheInsert) {
  // The single row DOC 77, LINEA 10000 is the record the cursor will stand on at each insert.
  Exec(QStringLiteral("insert into NUMERADAS (DOC, LINEA) values (77, 10000)"));
  tr.CommitRetaining();
  const auto numeradas = [this] {
    auto ds = std::make_unique<TKelIBDataSet>();
    ds->SetDatabase(&db);
    ds->SetTransaction(&tr);
    ds->SetSelectSQL({"select DOC, LINEA, TEXTO from NUMERADAS where DOC = 77"});
    ds->SetInsertSQL({"insert into NUMERADAS (DOC, LINEA, TEXTO) values (:DOC, :LINEA, :TEXTO)"});
    return ds;
  };
  const struct {
    const char* name;
    std::function<std::unique_ptr<TDataSet>()> make;
    bool manual;
    int line;
  } cases[] = {
      {"a line added after the others", numeradas, false, 77001},
      {"a line inserted by hand", numeradas, true, 77000},
      {"a table's new record",
       [this] {
         // Only a table name is given; no statements are set.
         auto table = std::make_unique<TKelIBTable>();
         table->SetDatabase(&db);
         table->SetTransaction(&tr);
         table->SetTableName(QStringLiteral("NUMERADAS"));
         return table;
       },
       false, 77000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TDataSet> ds = c.make();
    // Properties are set by name through the Qt meta-object system, so the same loop drives the
    // query-style dataset and the table.
    ds->setProperty("CampoInc", QStringLiteral("LINEA"));
    ds->setProperty("PostSoloAlCambiar", true);
    ds->Open();
    // Locate puts the cursor on 77/10000 before the insert, so that row supplies the key values.
    ASSERT_TRUE(ds->Locate("DOC;LINEA", QVariantList{77, 10000}, {}));
    // Set after Locate and just before Insert, so it applies to this insert only.
    ds->setProperty("InsercionManual", c.manual);
    ds->Insert();
    EXPECT_TRUE(ds->FieldByName("LINEA")->IsNull()) << "the key waits";
    // The first typing calls the key procedure and must not throw.
    EXPECT_NO_THROW(ds->FieldByName("TEXTO")->SetAsString(QStringLiteral("tecleado")));
    EXPECT_EQ(ds->FieldByName("LINEA")->AsInteger(), c.line);
    // Nothing is stored, so the next case finds the same single row.
    ds->Cancel();
  }
}

// ---- Labels and ordering ----

TEST_F(KelIBDataSetTest, LabelFieldsNameTheirFields) {
  TKelIBDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select ID, VALOR, TITULO from ETIQUETADA"});
  ds.Open();
  // VALOR is labelled with the text expected from the label field, not with its column name.
  EXPECT_EQ(ds.FieldByName("VALOR")->DisplayLabel(), QString::fromUtf8("Título del valor"));
  // The label check is used up after one open.
  EXPECT_FALSE(ds.ComprobarEtiqueta()) << "used once";
}

TEST_F(KelIBDataSetTest, OrdenOriginalIsTheFirstStatementsOrdering) {
  const int group = NewGroup(1);
  // The ordering follows a line break and is stored without the words "order by".
  auto ordered = Notas(group, QStringLiteral("\norder by ID desc"));
  ordered->Open();
  EXPECT_EQ(ordered->OrdenOriginal(), "ID desc");
  ordered->Close();
  // A different ordering in a new statement leaves OrdenOriginal as it was.
  ordered->SetSelectSQL({"select * from NOTAS order by TEXTO"});
  ordered->Open();
  EXPECT_EQ(ordered->OrdenOriginal(), "ID desc") << "taken once in the dataset's life";
  // A statement with no ordering leaves OrdenOriginal empty.
  auto plain = Notas(group, QString());
  plain->Open();
  EXPECT_EQ(plain->OrdenOriginal(), "");
}

TEST_F(KelIBDataSetTest, APostCausedByAFieldWithoutRefreshSkipsTheReReadForThatPostOnly) {
  auto ds = Notas(NewGroup(1));
  ds->Open();
  ds->SetNeedsRefresh(true);
  bool duringPost = true;
  // Captures the flag while the post is in progress.
  ds->AfterPost = [&](TDataSet*) { duringPost = ds->NeedsRefresh(); };
  ds->Edit();
  // Naming ID as the causing field, set while editing, turns off the re-read for this post only.
  ds->SetCampoCausante(QStringLiteral("ID"));
  ds->Post();
  EXPECT_FALSE(duringPost);
  // The flag is restored after the post, and the causing field is cleared.
  EXPECT_TRUE(ds->NeedsRefresh()) << "later posts re-read the row again";
  EXPECT_TRUE(ds->CampoCausante().isEmpty());
}

// An insert is re-read though a field without refresh caused it: the record holds the default the
// server gave a column the insert left out, as the row does.
TEST_F(KelIBDataSetTest, AnInsertCausedByAFieldWithoutRefreshReadsTheServersDefaults) {
  const int group = NewGroup(0);
  auto ds = Notas(group);
  // ACTIVO is left out of the insert, so its value can only come from the server's default.
  ds->SetInsertSQL({"insert into NOTAS (GRUPO, ID, TEXTO) values (:GRUPO, :ID, :TEXTO)"});
  ds->Open();
  ds->SetNeedsRefresh(true);
  ds->Insert();
  ds->FieldByName("GRUPO")->SetAsInteger(group);
  ds->FieldByName("ID")->SetAsInteger(1);
  // Unlike an edit, this insert is still re-read despite the causing field.
  ds->SetCampoCausante(QStringLiteral("ID"));
  ds->Post();
  // "N" is only present because the record was re-read after the insert.
  EXPECT_EQ(ds->FieldByName("ACTIVO")->AsString(), "N");
  EXPECT_TRUE(ds->NeedsRefresh());
}

TEST_F(KelIBDataSetTest, SavedParametersComeBackWithTheirValuesAndTypes) {
  TKelIBDataSet ds;
  ds.SetDatabase(&db);
  ds.SetTransaction(&tr);
  ds.SetSelectSQL({"select GRUPO, ID from NOTAS where GRUPO = :G and CANTIDAD >= :C and TEXTO = :T"});
  // Values of three kinds are stored: a long, a double and null.
  ds.Params()->ByName("G")->SetAsLong(3);
  ds.Params()->ByName("C")->SetAsDouble(2.5);
  ds.Params()->ByName("T")->SetIsNull(true);
  // Saves the current values and types of the parameters.
  ds.GuardarParametros();
  ds.Params()->ByName("G")->SetAsLong(9);
  ds.Params()->ByName("C")->SetAsDouble(0);
  // T changes from null to a string, so restoring must also bring back its null state.
  ds.Params()->ByName("T")->SetAsString(QStringLiteral("x"));
  ds.RestaurarParametros();
  EXPECT_EQ(ds.Params()->ByName("G")->AsLong(), 3);
  EXPECT_EQ(ds.Params()->ByName("C")->AsDouble(), 2.5);
  EXPECT_TRUE(ds.Params()->ByName("T")->IsNull());
}

TEST_F(KelIBDataSetTest, AssignCopiesStatementsAndSettingsAndRefusesOtherSources) {
  // Never opened: Assign only copies statements and settings.
  auto source = Notas(1);
  source->SetTitulo(QStringLiteral("Notas"));
  source->SetDelayCommit(true);
  source->SetCampoInc(QStringLiteral("ID"));
  source->SetIncGenerador(true);
  source->WriteTableName(QStringLiteral("NOTAS"));
  source->SetOrdenActual(QStringLiteral("order by TEXTO"));
  source->SetCondicionCampo(QStringLiteral("GRUPO"));
  int scrolled = 0;
  source->AfterScroll = [&](TDataSet*) { ++scrolled; };

  TKelIBDataSet copy;
  copy.Assign(source.get());
  EXPECT_EQ(copy.SelectSQL(), source->SelectSQL());
  EXPECT_EQ(copy.ModifySQL(), source->ModifySQL());
  EXPECT_EQ(copy.Titulo(), "Notas");
  EXPECT_TRUE(copy.DelayCommit());
  EXPECT_EQ(copy.CampoInc(), "ID");
  // IncGenerador is the one setting shown here that Assign leaves at its default.
  EXPECT_FALSE(copy.IncGenerador()) << "not copied";
  EXPECT_EQ(copy.ReadTableName(), "NOTAS");
  EXPECT_EQ(copy.OrdenActual(), "order by TEXTO");
  EXPECT_EQ(copy.CondicionCampo(), "GRUPO");
  ASSERT_TRUE(copy.AfterScroll);
  // The copied handler still writes into the source test's counter, so one call raises it to 1.
  copy.AfterScroll(&copy);
  EXPECT_EQ(scrolled, 1);

  TIBQuery other;
  // Only another TKelIBDataSet is accepted; a TIBQuery raises EConvertError.
  EXPECT_THROW(copy.Assign(&other), EConvertError);
}

}  // namespace
}  // namespace ov::test
