// Two users on one database through the server: a post or delete never overwrites what the
// other committed after it was read.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "fbtestfixture.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibrowstatements.h"
#include "firebird/ibsql.h"
#include "platform/dateutils.h"

namespace ov {
namespace {

using test::TestDatabase;

// The statements of a dataset over one table.
struct Statements {
  QString select, modify, remove, refresh;
};

const Statements kCentros{
    "select ID, NOMBRE, ALMACEN, NOTAS from CENTRO order by ID",
    "update CENTRO set \r\nNOMBRE = :NOMBRE, \r\nALMACEN = :ALMACEN, \r\nNOTAS = :NOTAS\r\n where ID = :OLD_ID",
    "delete from CENTRO where ID = :OLD_ID", "select ID, NOMBRE, ALMACEN, NOTAS from CENTRO where ID = :ID"};

const Statements kMarcas{"select ID, CUANDO, HORA, NOTA from MARCA order by ID",
                         "update MARCA set CUANDO = :CUANDO, HORA = :HORA, NOTA = :NOTA where ID = :OLD_ID",
                         "delete from MARCA where ID = :OLD_ID",
                         "select ID, CUANDO, HORA, NOTA from MARCA where ID = :ID"};

// One workstation: its own attachment, a transaction as the forms start them and the rows of a
// table (the centres unless said).
struct User {
  explicit User(const TestDatabase& database, const Statements& statements = kCentros) {
    test::SetLogin(db, database);
    db.SetConnected(true);
    tr.SetDefaultDatabase(&db);
    tr.Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
    ds.SetDatabase(&db);
    ds.SetTransaction(&tr);
    ds.SetSelectSQL({statements.select});
    ds.SetModifySQL({statements.modify});
    ds.SetDeleteSQL({statements.remove});
    ds.SetRefreshSQL({statements.refresh});
    tr.StartTransaction();
    ds.Open();
  }
  ~User() {
    ds.Close();
    if (tr.Active()) tr.Rollback();
  }
  void Set(const char* field, const QString& value) {
    if (ds.State() != dsEdit) ds.Edit();
    ds.FieldByName(field)->SetAsString(value);
  }
  void Commit() { tr.CommitRetaining(); }

  TIBDatabase db;
  TIBTransaction tr;
  TIBDataSet ds;
};

using Action = std::function<void(User&)>;

Action Change(const char* field, const QString& value) {
  return [=](User& u) {
    u.Set(field, value);
    u.ds.Post();
  };
}
Action Remove() {
  return [](User& u) { u.ds.Delete(); };
}
Action Unchanged() {
  return [](User&) {};
}
// A value typed into the record and not posted, then the record deleted.
Action TypedAndRemoved(const char* field, const QString& value) {
  return [=](User& u) {
    u.Set(field, value);
    u.ds.Delete();
  };
}
// A statement run on the user's transaction, as another program writes.
Action Written(const QString& sql) {
  return [=](User& u) {
    TIBSQL statement;
    statement.SetDatabase(&u.db);
    statement.SetTransaction(&u.tr);
    statement.SetSQL(sql);
    statement.ExecQuery();
  };
}

class IBConcurrencyTest : public test::SuiteDatabase {
 protected:
  static void SetUpTestSuite() {
    CreateDatabase("ibconcurrency", R"(
create table CENTRO (ID integer not null primary key, NOMBRE varchar(40), ALMACEN varchar(20),
  NOTAS blob sub_type text);
create table MARCA (ID integer not null primary key, CUANDO timestamp, HORA time, NOTA varchar(20));
commit;
)",
                   {.contents = test::DatabaseContents::Nothing, .server = true});
  }
  void SetUp() override {
    database_->Isql(
        "delete from CENTRO; insert into CENTRO values (1, 'Norte', 'A1', 'Abierto'); delete from MARCA; "
        "insert into MARCA values (1, '2026-03-04 10:11:12.3456', '10:11:12.3456', 'Leída'); commit;");
  }
  // The row as the database holds it: "NOMBRE|ALMACEN|NOTAS", or "" without it.
  static QString Row() {
    User reader(*database_);
    if (reader.ds.IsEmpty()) return {};
    const auto text = [&](const char* f) { return reader.ds.FieldByName(f)->AsString(); };
    return text("NOMBRE") + '|' + text("ALMACEN") + '|' + text("NOTAS");
  }
};

// The time stamp row to the engine's 1/10,000 s: "CUANDO|HORA|NOTA", or "" without it.
QString StampRow(const TestDatabase& database) {
  User reader(database, kMarcas);
  TIBSQL statement;
  statement.SetDatabase(&reader.db);
  statement.SetTransaction(&reader.tr);
  statement.SetSQL("select cast(CUANDO as varchar(30)) || '|' || cast(HORA as varchar(20)) || '|' || NOTA from MARCA");
  statement.ExecQuery();
  return statement.Eof() ? QString() : statement.Fields(0)->AsString();
}

// The category of what the action raises; nothing when it raises nothing.
std::optional<TIBErrorCategory> Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const EIBError& e) {
    return e.Category();
  }
  return std::nullopt;
}

TEST_F(IBConcurrencyTest, SecondWriterNeverRevertsWhatTheFirstCommitted) {
  struct Case {
    const char* name;
    Action first, second;
    bool secondRefused;
    QString row;  // as stored at the end
  };
  const Case cases[] = {
      {"both change the name", Change("NOMBRE", "Sur"), Change("NOMBRE", "Este"), true, "Sur|A1|Abierto"},
      {"each changes another column", Change("NOMBRE", "Sur"), Change("ALMACEN", "B2"), false, "Sur|B2|Abierto"},
      {"a change of the notes and one of the name", Change("NOTAS", "Cerrado"), Change("NOMBRE", "Este"), false,
       "Este|A1|Cerrado"},
      {"both change the notes", Change("NOTAS", "Cerrado"), Change("NOTAS", "En obras"), true, "Norte|A1|Cerrado"},
      {"a delete against an edit", Change("ALMACEN", "B2"), Remove(), true, "Norte|B2|Abierto"},
      {"an edit against a delete", Remove(), Change("NOMBRE", "Este"), true, ""},
      {"both delete", Remove(), Remove(), true, ""},
      {"a delete against a change of the notes", Change("NOTAS", "Cerrado"), Remove(), true, "Norte|A1|Cerrado"},
      {"both write the same name", Change("NOMBRE", "Sur"), Change("NOMBRE", "Sur"), false, "Sur|A1|Abierto"},
      {"both write the same notes", Change("NOTAS", "Cerrado"), Change("NOTAS", "Cerrado"), false, "Norte|A1|Cerrado"},
      {"a delete of a record typed into", Unchanged(), TypedAndRemoved("NOMBRE", "Sur"), false, ""},
      {"a delete of a record whose notes were typed into", Unchanged(), TypedAndRemoved("NOTAS", "Cerrado"), false, ""},
      {"a delete of a record typed into against an edit", Change("ALMACEN", "B2"), TypedAndRemoved("NOMBRE", "Sur"),
       true, "Norte|B2|Abierto"},
      {"the same name, another warehouse", Change("NOMBRE", "Sur"),
       [](User& u) {
         u.Set("NOMBRE", "Sur");
         u.Set("ALMACEN", "B2");
         u.ds.Post();
       },
       false, "Sur|B2|Abierto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    User a(*database_), b(*database_);
    c.first(a);
    a.Commit();
    const TDataSetState before = b.ds.State();
    const auto failure = Failure([&] { c.second(b); });
    if (c.secondRefused) {
      EXPECT_EQ(failure, TIBErrorCategory::RecordChanged);
    } else {
      EXPECT_FALSE(failure.has_value());
      EXPECT_EQ(b.ds.State(), before);
    }
    b.Commit();
    EXPECT_EQ(Row(), c.row);
  }
}

// A statement of the user's own transaction (a cascade of a key he renamed) wrote the row before
// his post: what it wrote is no conflict where he typed the same.
TEST_F(IBConcurrencyTest, WhatTheUsersOwnStatementWroteIsAConflictOnlyWhereItDiffersFromTheEdit) {
  struct Case {
    const char* written;
    bool refused;
    QString row;
  };
  const Case cases[] = {
      {"B2", false, "Norte|B2|Abierto"},
      {"B3", true, "Norte|B3|Abierto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    SetUp();
    User u(*database_);
    u.Set("ALMACEN", "B2");
    Written(QStringLiteral("update CENTRO set ALMACEN = '%1' where ID = 1").arg(c.written))(u);
    const auto failure = Failure([&] { u.ds.Post(); });
    EXPECT_EQ(failure, c.refused ? std::optional(TIBErrorCategory::RecordChanged) : std::nullopt);
    u.Commit();
    EXPECT_EQ(Row(), c.row);
  }
}

// A key the modify statement finds the row by but does not set: a change of it is written, and
// the record is edited further under its new key; a row another user removed stays removed.
TEST_F(IBConcurrencyTest, AChangedKeyIsWrittenAndTheRecordIsEditedUnderIt) {
  const Action rekey = Change("ID", "7");
  const Action name = Change("NOMBRE", "Sur");
  const Action both = [](User& u) {
    u.Set("ID", "7");
    u.Set("NOMBRE", "Sur");
    u.ds.Post();
  };
  const Action nothing = [](User&) {};
  struct Case {
    const char* name;
    Action other, first, second;
    bool refused;
    QStringList rows;  // "ID|NOMBRE" as stored at the end
  };
  const Case cases[] = {
      {"the key alone", nothing, rekey, nothing, false, {"7|Norte"}},
      {"the key, then the name in another edit", nothing, rekey, name, false, {"7|Sur"}},
      {"the key and the name in one edit", nothing, both, nothing, false, {"7|Sur"}},
      {"the key of a row another user removed", Remove(), rekey, nothing, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    User a(*database_), b(*database_);
    c.other(b);
    b.Commit();
    const auto failure = Failure([&] {
      c.first(a);
      a.Commit();
      c.second(a);
      a.Commit();
    });
    EXPECT_EQ(failure, c.refused ? std::optional(TIBErrorCategory::RecordChanged) : std::nullopt);
    QStringList rows;
    User reader(*database_);
    for (reader.ds.First(); !reader.ds.Eof(); reader.ds.Next())
      rows << reader.ds.FieldByName("ID")->AsString() + '|' + reader.ds.FieldByName("NOMBRE")->AsString();
    EXPECT_EQ(rows, c.rows);
  }
}

// Another program wrote times to the 1/10,000 s: they are compared whole, so the row can be
// edited and deleted, and another user's change of only that fraction is still seen.
TEST_F(IBConcurrencyTest, TimesToATenThousandthOfASecondAreComparedWhole) {
  const Action nothing = [](User&) {};
  const Action retime = [](User& u) {
    u.ds.Edit();
    u.ds.FieldByName("CUANDO")->SetAsDateTime(EncodeDateTime(2026, 3, 5, 8, 0, 0, 0));
    u.ds.Post();
  };
  struct Case {
    const char* name;
    Action first, second;
    bool secondRefused;
    QString row;
  };
  const Case cases[] = {
      {"an edit of another column", nothing, Change("NOTA", "Revisada"), false,
       "2026-03-04 10:11:12.3456|10:11:12.3456|Revisada"},
      {"an edit of the time", nothing, retime, false, "2026-03-05 08:00:00.0000|10:11:12.3456|Leída"},
      {"a delete", nothing, Remove(), false, ""},
      {"an edit of a time whose fraction another user changed",
       Written("update MARCA set CUANDO = '2026-03-04 10:11:12.3457'"), retime, true,
       "2026-03-04 10:11:12.3457|10:11:12.3456|Leída"},
      {"a delete of a row whose time's fraction another user changed",
       Written("update MARCA set HORA = '10:11:12.3455'"), Remove(), true,
       "2026-03-04 10:11:12.3456|10:11:12.3455|Leída"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    User a(*database_, kMarcas), b(*database_, kMarcas);
    c.first(a);
    a.Commit();
    const auto failure = Failure([&] { c.second(b); });
    if (c.secondRefused)
      EXPECT_EQ(failure, TIBErrorCategory::RecordChanged);
    else
      EXPECT_FALSE(failure.has_value());
    b.Commit();
    EXPECT_EQ(StampRow(*database_), c.row);
  }
}

TEST_F(IBConcurrencyTest, RefusedPostKeepsTheEditAsTypedAndReloadShowsTheOtherValue) {
  User a(*database_), b(*database_);
  Change("NOMBRE", "Sur")(a);
  a.Commit();
  b.Set("NOMBRE", "Este");
  EXPECT_THROW(b.ds.Post(), EIBRecordChanged);
  EXPECT_EQ(b.ds.State(), dsEdit);
  EXPECT_EQ(b.ds.FieldByName("NOMBRE")->AsString(), "Este");
  b.ds.ReloadRecord();
  EXPECT_EQ(b.ds.State(), dsBrowse);
  EXPECT_EQ(b.ds.FieldByName("NOMBRE")->AsString(), "Sur");
  Change("ALMACEN", "C3")(b);  // read again: the next post goes through
  b.Commit();
  EXPECT_EQ(Row(), "Sur|C3|Abierto");
}

TEST_F(IBConcurrencyTest, ReloadOfARecordAnotherUserDeletedReadsTheResultAgain) {
  User a(*database_), b(*database_);
  Remove()(a);
  a.Commit();
  b.Set("NOMBRE", "Este");
  EXPECT_THROW(b.ds.Post(), EIBRecordChanged);
  b.ds.ReloadRecord();
  EXPECT_EQ(b.ds.State(), dsBrowse);
  EXPECT_TRUE(b.ds.IsEmpty());
}

TEST_F(IBConcurrencyTest, LockConflictKeepsTheEditAndItsRetryNeverOverwrites) {
  struct Case {
    const char* name;
    const char* field;  // the second user's column
    bool retryRefused;
    QString row;
  };
  const Case cases[] = {
      {"the same column", "NOMBRE", true, "Sur|A1|Abierto"},
      {"another column", "ALMACEN", false, "Sur|B2|Abierto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    User a(*database_), b(*database_);
    Change("NOMBRE", "Sur")(a);  // posted, not committed yet
    b.Set(c.field, c.retryRefused ? "Este" : "B2");
    EXPECT_EQ(Failure([&] { b.ds.Post(); }), TIBErrorCategory::LockConflict);
    EXPECT_EQ(b.ds.State(), dsEdit);
    EXPECT_EQ(b.ds.FieldByName(c.field)->AsString(), c.retryRefused ? "Este" : "B2");
    a.Commit();
    const auto retry = Failure([&] { b.ds.Post(); });
    if (c.retryRefused)
      EXPECT_EQ(retry, TIBErrorCategory::RecordChanged);
    else
      EXPECT_FALSE(retry.has_value());
    b.Commit();
    EXPECT_EQ(Row(), c.row);
  }
}

// An edit carried over from an earlier read (the values the user read given back after the
// record was read again) posts only while the row still holds them, memo included; Cancel shows
// them again.
TEST_F(IBConcurrencyTest, AnEditCarriedOverIsCheckedAgainstTheValuesReadBefore) {
  struct Case {
    const char* name;
    Action other;       // committed by the other user after this one read the row
    const char* field;  // what this user changed
    QString read;       // ... what they had read in it
    QString typed;
    bool refused;
    QString row;
  };
  const Case cases[] = {
      {"the same column", Change("NOMBRE", "Sur"), "NOMBRE", "Norte", "Este", true, "Sur|A1|Abierto"},
      {"the same memo", Change("NOTAS", "Cerrado"), "NOTAS", "Abierto", "En obras", true, "Norte|A1|Cerrado"},
      {"another column", Change("ALMACEN", "B2"), "NOMBRE", "Norte", "Este", false, "Este|B2|Abierto"},
      {"nothing, a memo", [](User&) {}, "NOTAS", "Abierto", "En obras", false, "Norte|A1|En obras"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    User a(*database_), b(*database_);
    c.other(a);
    a.Commit();
    b.ds.Close();
    b.ds.Open();  // read again: it shows what the other user committed
    b.ds.Edit();
    b.ds.SetReadValues({{c.field, c.read}});
    b.Set(c.field, c.typed);
    const auto failure = Failure([&] { b.ds.Post(); });
    if (c.refused) {
      EXPECT_EQ(failure, TIBErrorCategory::RecordChanged);
      b.ds.Cancel();
      EXPECT_EQ(b.ds.FieldByName(c.field)->AsString(), c.read);
    } else {
      EXPECT_FALSE(failure.has_value());
    }
    b.Commit();
    EXPECT_EQ(Row(), c.row);
  }
}

TEST(IBRowStatementsTest, SplitsUpdatesAndDeletesOfThePlainShape) {
  const auto update = SplitUpdate(
      "update \"Centro\" set \r\n\"NOMBRE\" = :\"NOMBRE\", ALMACEN=:NEW_ALMACEN,N = coalesce(:A, ',') where ID = "
      ":OLD_ID "
      "and X = 'a where b'");
  ASSERT_TRUE(update.has_value());
  EXPECT_EQ(update->Table, "\"Centro\"");
  ASSERT_EQ(update->Columns.size(), 3u);
  EXPECT_EQ(update->Columns[0].Column, "\"NOMBRE\"");
  EXPECT_EQ(update->Columns[0].Param, "NOMBRE");
  EXPECT_EQ(update->Columns[1].Column, "ALMACEN");
  EXPECT_EQ(update->Columns[1].Param, "NEW_ALMACEN");
  EXPECT_EQ(update->Columns[2].Value, "coalesce(:A, ',')");
  EXPECT_TRUE(update->Columns[2].Param.isEmpty());
  EXPECT_EQ(update->Condition, "ID = :OLD_ID and X = 'a where b'");

  const auto deletion = SplitDelete("delete from OV_TABLA_DATOS where SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1 ");
  ASSERT_TRUE(deletion.has_value());
  EXPECT_EQ(deletion->Table, "OV_TABLA_DATOS");
  EXPECT_EQ(deletion->Condition, "SYS_NRO_DOC=:SYS_NRO_DOC and SYS_NRO_GRID=-1");

  for (const char* other : {"update T set A = :A", "update T set A = :A where ID = :ID returning A",
                            "update T set A where ID = 1", "delete from T", "execute procedure P(:A)"}) {
    EXPECT_FALSE(SplitUpdate(other).has_value() || SplitDelete(other).has_value()) << other;
  }
  const std::vector<TOldKey> keys =
      OldKeys("\"Id\" = :\"OLD_Id\" and A.SERIE=:OLD_SERIE and N = :N and (M = :OLD_M or 1 = 1) and X = ':OLD_X'");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].Column, "\"Id\"");
  EXPECT_EQ(keys[0].Name, "Id");
  EXPECT_EQ(keys[1].Column, "A.SERIE");
  EXPECT_EQ(keys[1].Name, "SERIE");
  EXPECT_EQ(PrefixedMarker("OLD_", "NOMBRE"), ":OLD_NOMBRE");
  EXPECT_EQ(PrefixedMarker("OLD_", "Nombre largo"), ":\"OLD_Nombre largo\"");
}

}  // namespace
}  // namespace ov
