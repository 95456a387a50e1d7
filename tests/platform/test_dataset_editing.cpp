// Editing sequences and their events, error events, states, data links and master-detail.
#include "test_dataset_support.h"
#include "testscopes.h"

#include "platform/apphooks.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <functional>

namespace ov::testing {
namespace {

// Every event of the dataset appends its name to the log.
void RecordEvents(TDataSet& table, QStringList& log) {
  // Each entry pairs a pointer to a dataset event member with its name. The loop below assigns one
  // logging handler to each member.
  const std::pair<TDataSetNotifyEvent TDataSet::*, const char*> events[] = {
      {&TDataSet::BeforeOpen, "BeforeOpen"},       {&TDataSet::AfterOpen, "AfterOpen"},
      {&TDataSet::BeforeClose, "BeforeClose"},     {&TDataSet::AfterClose, "AfterClose"},
      {&TDataSet::BeforeInsert, "BeforeInsert"},   {&TDataSet::AfterInsert, "AfterInsert"},
      {&TDataSet::BeforeEdit, "BeforeEdit"},       {&TDataSet::AfterEdit, "AfterEdit"},
      {&TDataSet::BeforePost, "BeforePost"},       {&TDataSet::AfterPost, "AfterPost"},
      {&TDataSet::BeforeCancel, "BeforeCancel"},   {&TDataSet::AfterCancel, "AfterCancel"},
      {&TDataSet::BeforeDelete, "BeforeDelete"},   {&TDataSet::AfterDelete, "AfterDelete"},
      {&TDataSet::BeforeScroll, "BeforeScroll"},   {&TDataSet::AfterScroll, "AfterScroll"},
      {&TDataSet::BeforeRefresh, "BeforeRefresh"}, {&TDataSet::AfterRefresh, "AfterRefresh"},
      {&TDataSet::OnNewRecord, "OnNewRecord"},
  };
  for (const auto& [member, name] : events) {
    const QString text = QString::fromLatin1(name);
    // The handler captures the log by reference and its own copy of the name. It ignores the
    // dataset argument.
    table.*member = [&log, text](TDataSet*) { log << text; };
  }
}

// Writing a field value requires an edit or insert state; in browse it throws (see
// WritingOutsideEditStatesAndReadOnlyDataSetsFail).
void SetName(TDataSet& table, const char* name) {
  table.FieldByName(QStringLiteral("NAME"))->SetAsString(QString::fromLatin1(name));
}

// Each case gets a new three-record table. The events fired by prepare happen before recording
// starts, so only the action's events are compared. Inserting, cancelling an insert and deleting
// also scroll, and BeforeScroll comes before OnNewRecord.
TEST(DataSetEvents, EachSequenceFiresItsEventsInOrder) {
  struct Case {
    const char* name;
    std::function<void(TMemoryData&)> prepare;
    std::function<void(TMemoryData&)> action;
    const char* events;
    TDataSetState state;
  };
  const auto none = [](TMemoryData&) {};
  const Case cases[] = {
      {"open", [](TMemoryData& t) { t.Close(); }, [](TMemoryData& t) { t.Open(); }, "BeforeOpen,AfterOpen", dsBrowse},
      {"close", none, [](TMemoryData& t) { t.Close(); }, "BeforeClose,AfterClose", dsInactive},
      {"insert", none, [](TMemoryData& t) { t.Insert(); },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll", dsInsert},
      {"append", none, [](TMemoryData& t) { t.Append(); },
       "BeforeInsert,BeforeScroll,OnNewRecord,AfterInsert,AfterScroll", dsInsert},
      {"edit", none, [](TMemoryData& t) { t.Edit(); }, "BeforeEdit,AfterEdit", dsEdit},
      {"post",
       [](TMemoryData& t) {
         t.Edit();
         SetName(t, "x");
       },
       [](TMemoryData& t) { t.Post(); }, "BeforePost,AfterPost", dsBrowse},
      {"cancel edit", [](TMemoryData& t) { t.Edit(); }, [](TMemoryData& t) { t.Cancel(); }, "BeforeCancel,AfterCancel",
       dsBrowse},
      {"cancel insert", [](TMemoryData& t) { t.Insert(); }, [](TMemoryData& t) { t.Cancel(); },
       "BeforeCancel,BeforeScroll,AfterCancel,AfterScroll", dsBrowse},
      {"delete", none, [](TMemoryData& t) { t.Delete(); }, "BeforeDelete,BeforeScroll,AfterDelete,AfterScroll",
       dsBrowse},
      {"next", none, [](TMemoryData& t) { t.Next(); }, "BeforeScroll,AfterScroll", dsBrowse},
      {"refresh", none, [](TMemoryData& t) { t.Refresh(); }, "BeforeRefresh,AfterRefresh", dsBrowse},
      {"browse check posts a modified edit",
       [](TMemoryData& t) {
         t.Edit();
         SetName(t, "x");
       },
       [](TMemoryData& t) { t.CheckBrowseMode(); }, "BeforePost,AfterPost", dsBrowse},
      {"browse check cancels an untouched insert", [](TMemoryData& t) { t.Insert(); },
       [](TMemoryData& t) { t.CheckBrowseMode(); }, "BeforeCancel,BeforeScroll,AfterCancel,AfterScroll", dsBrowse},
      {"scrolling posts a modified insert",
       [](TMemoryData& t) {
         t.Insert();
         // A value typed into the insert makes it modified, so Next posts it instead of cancelling
         // it. ID is required (PostErrorActionsFailAbortAndRetry), so the post succeeds.
         t.FieldByName(QStringLiteral("ID"))->SetAsInteger(50);
       },
       [](TMemoryData& t) { t.Next(); }, "BeforePost,AfterPost,BeforeScroll,AfterScroll", dsBrowse},
  };
  for (const Case& c : cases) {
    auto table = MakeTable(3);
    c.prepare(*table);
    QStringList log;
    RecordEvents(*table, log);
    c.action(*table);
    EXPECT_EQ(Joined(log), c.events) << c.name;
    EXPECT_EQ(table->State(), c.state) << c.name;
  }
}

// Starting on record 2 of ids 1–3: InsertRecord puts id 20 in front of it and stays at RecNo 2.
// AppendRecord goes to the end, which is RecNo 5 (three old records plus two new).
TEST(DataSetEditing, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd) {
  auto table = MakeTable(3);
  table->SetRecNo(2);
  table->InsertRecord({20, QStringLiteral("ins"), 0.0});
  EXPECT_EQ(Id(*table), 20);
  EXPECT_EQ(table->RecNo(), 2);
  table->AppendRecord({30, QStringLiteral("app"), 0.0});
  EXPECT_EQ(table->RecNo(), 5);
  QList<int> ids;
  for (table->First(); !table->Eof(); table->Next()) ids << Id(*table);
  EXPECT_EQ(ids, (QList<int>{1, 20, 2, 3, 30}));
}

// OldValue holds the stored value ("N2") while the current value shows the edit. Cancel puts the
// stored value back. Cancelling an insert removes the new record and returns to record 2, so the
// count stays 3.
TEST(DataSetEditing, CancelRestoresValuesAndTheRecord) {
  auto table = MakeTable(3);
  table->SetRecNo(2);
  TField* name = table->FieldByName(QStringLiteral("NAME"));
  table->Edit();
  name->SetAsString(QStringLiteral("changed"));
  EXPECT_TRUE(table->Modified());
  EXPECT_EQ(name->OldValue().toString().toStdString(), "N2");
  EXPECT_EQ(name->AsString().toStdString(), "changed");
  table->Cancel();
  EXPECT_EQ(name->AsString().toStdString(), "N2");
  EXPECT_FALSE(table->Modified());

  table->Insert();
  name->SetAsString(QStringLiteral("new"));
  table->Cancel();
  EXPECT_EQ(Id(*table), 2);
  EXPECT_EQ(table->RecordCount(), 3);
}

// Values set in OnNewRecord are the starting point of the new record, not changes. CheckBrowseMode
// therefore cancels the append and the count stays 1.
TEST(DataSetEditing, OnNewRecordValuesDoNotCountAsChanges) {
  auto table = MakeTable(1);
  table->OnNewRecord = [](TDataSet* ds) { ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(1); };
  table->Append();
  EXPECT_FALSE(table->Modified());
  EXPECT_EQ(table->FieldByName(QStringLiteral("AMOUNT"))->AsFloat(), 1.0);
  table->CheckBrowseMode();
  EXPECT_EQ(table->RecordCount(), 1);
}

// A new record counts as modified only while its values differ from those OnNewRecord left. Typing
// x and erasing it, or setting 2 and then 1, returns to that point.
TEST(DataSetEditing, ANewRecordTypedBackToItsValuesIsNotModified) {
  auto table = MakeTable(1);
  table->OnNewRecord = [](TDataSet* ds) { ds->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(1); };
  table->Append();
  TField* name = table->FieldByName(QStringLiteral("NAME"));
  TField* amount = table->FieldByName(QStringLiteral("AMOUNT"));
  name->SetAsString(QStringLiteral("x"));
  EXPECT_TRUE(table->Modified());
  name->SetAsString(QString());  // erased: an empty text is no value
  EXPECT_FALSE(table->Modified());
  amount->SetAsFloat(2);
  amount->SetAsFloat(1);
  EXPECT_FALSE(table->Modified());
  table->CheckBrowseMode();
  EXPECT_EQ(table->RecordCount(), 1);  // cancelled, as a record nothing was typed into

  // An edited record stays modified, whatever its values.
  table->Edit();
  name->SetAsString(name->AsString());
  EXPECT_TRUE(table->Modified());
}

// OnPostError runs once for the failed Post. daFail throws EDatabaseError and daAbort throws
// EAbort, and both leave the insert open. With daRetry the handler fills in the missing ID (9),
// the post is tried again and succeeds, and a second record exists.
TEST(DataSetEditing, PostErrorActionsFailAbortAndRetry) {
  struct Case {
    TDataAction action;
    bool throwsDatabaseError, throwsAbort;
    TDataSetState state;
  };
  const Case cases[] = {
      {daFail, true, false, dsInsert}, {daAbort, false, true, dsInsert}, {daRetry, false, false, dsBrowse}};
  for (const Case& c : cases) {
    auto table = MakeTable(1);
    int calls = 0;
    table->OnPostError = [&](TDataSet* ds, EDatabaseError& error, TDataAction& action) {
      ++calls;
      EXPECT_NE(error.Message().indexOf(QStringLiteral("ID")), -1);
      action = c.action;
      if (action == daRetry) ds->FieldByName(QStringLiteral("ID"))->SetAsInteger(9);
    };
    table->Append();  // ID is required and left null
    bool databaseError = false, aborted = false;
    // EAbort is caught first so the two outcomes are told apart.
    try {
      table->Post();
    } catch (EAbort&) {
      aborted = true;
    } catch (EDatabaseError&) {
      databaseError = true;
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(databaseError, c.throwsDatabaseError);
    EXPECT_EQ(aborted, c.throwsAbort);
    EXPECT_EQ(table->State(), c.state);
    EXPECT_EQ(table->RecordCount(), c.action == daRetry ? 2 : 1);
  }
}

// OnValidate sees the new value before it is stored. Throwing rejects it, so the field keeps 10
// and OnChange is not called. Only the accepted 7 counts as a change.
TEST(DataSetEditing, ValidationRejectsAValueAndKeepsTheOldOne) {
  auto table = MakeTable(1);
  TField* amount = table->FieldByName(QStringLiteral("AMOUNT"));
  QList<double> seen;
  amount->OnValidate = [&seen](TField* field) {
    seen << field->AsFloat();
    if (field->AsFloat() < 0) throw EDatabaseError(QStringLiteral("negative"));
  };
  int changes = 0;
  amount->OnChange = [&changes](TField*) { ++changes; };
  table->Edit();
  EXPECT_THROW(amount->SetAsFloat(-5), EDatabaseError);
  EXPECT_EQ(amount->AsFloat(), 10.0);
  amount->SetAsFloat(7);
  EXPECT_EQ(seen, (QList<double>{-5, 7}));
  EXPECT_EQ(changes, 1);
  table->Post();
  EXPECT_EQ(amount->AsFloat(), 7.0);
}

// In browse, writing a field or posting throws. Once closed, Edit and Next throw as well.
TEST(DataSetEditing, WritingOutsideEditStatesAndReadOnlyDataSetsFail) {
  auto table = MakeTable(1);
  EXPECT_THROW(table->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("x")), EDatabaseError);
  EXPECT_THROW(table->Post(), EDatabaseError);
  table->Close();
  EXPECT_THROW(table->Edit(), EDatabaseError);
  EXPECT_THROW(table->Next(), EDatabaseError);
}

// Records the state seen by InternalClose.
class ClosingTable : public TMemoryData {
 public:
  using TMemoryData::TMemoryData;
  // Close is called here so the overridden InternalClose still runs. By the time the base
  // destructor runs, virtual calls no longer reach this class.
  ~ClosingTable() override { Close(); }
  TDataSetState stateInClose = dsBrowse;

 protected:
  void InternalClose() override {
    stateInClose = State();
    TMemoryData::InternalClose();
  }
};

// The state is already dsInactive when InternalClose runs. The source reports that state once.
// Fields made from the field definitions are freed with the cursor, which leaves FieldCount at 0.
TEST(DataSetState, StateIsInactiveBeforeTheCursorCloses) {
  ClosingTable table;
  table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  table.Open();
  TDataSource source;
  source.SetDataSet(&table);
  QList<TDataSetState> states;
  source.OnStateChange = [&](QObject*) { states << source.State(); };
  table.Close();
  EXPECT_EQ(table.stateInClose, dsInactive);
  EXPECT_EQ(states, (QList<TDataSetState>{dsInactive}));
  EXPECT_EQ(table.FieldCount(), 0);  // default fields go with the cursor
}

// SetActive(true) during loading is held back until EndLoading. If that delayed open fails, here
// because a field has no definition, the exception goes to AppHooks().HandleException instead of
// the caller, and the dataset stays inactive.
TEST(DataSetState, ActiveSetWhileLoadingOpensWhenLoadingEnds) {
  TMemoryData table;
  table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  table.BeginLoading();
  table.SetActive(true);
  EXPECT_FALSE(table.Active());
  table.EndLoading();
  EXPECT_TRUE(table.Active());

  QString handled;
  test::AppHooksScope hooks;
  AppHooks().HandleException = [&handled](const std::exception_ptr& error) { handled = ExceptionMessage(error); };
  TMemoryData broken;
  auto* orphan = new TIntegerField(&broken);
  orphan->SetFieldName(QStringLiteral("NOT_DEFINED"));
  orphan->SetDataSet(&broken);
  broken.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  broken.BeginLoading();
  broken.SetActive(true);
  broken.EndLoading();  // the failure goes to the exception handler
  EXPECT_FALSE(broken.Active());
  EXPECT_EQ(handled.toStdString(), "Field 'NOT_DEFINED' not found");
}

// Destroying the dataset while its source and link still exist clears the source's dataset, makes
// the source inactive and deactivates the link.
TEST(DataSetState, DataSetMayGoBeforeItsSourcesAndLinks) {
  auto table = MakeTable(2);
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(5);
  table.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_EQ(source.State(), dsInactive);
  EXPECT_FALSE(link.Active());
}

// DisableControls nests, so the first EnableControls leaves controls off. While off, links are
// still asked for pending control values (the check and update entries), but they hear no data
// changes. The last EnableControls delivers a single change to the link and to OnDataChange.
TEST(DataSetControls, NestedDisableDeliversOneChangeAtTheLastEnable) {
  auto table = MakeTable(5);
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink link;
  link.SetDataSource(&source);
  int dataChanges = 0;
  source.OnDataChange = [&](QObject*, TField*) { ++dataChanges; };
  link.log.clear();
  table->DisableControls();
  table->DisableControls();
  table->Next();
  table->Edit();
  SetName(*table, "quiet");
  table->Post();
  table->EnableControls();
  EXPECT_TRUE(table->ControlsDisabled());
  // Pending control values are still collected while the controls are disabled.
  EXPECT_EQ(Joined(link.log), "check,check,update,check");
  link.log.clear();
  table->EnableControls();
  EXPECT_FALSE(table->ControlsDisabled());
  EXPECT_EQ(Joined(link.log), "changed");
  EXPECT_EQ(dataChanges, 1);
}

// Each step clears the link's log and compares what the one action made it hear.
TEST(DataSetLinks, LinkHearsWhatAGridNeeds) {
  auto table = MakeTable(3);
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink link;
  link.SetDataSource(&source);
  EXPECT_EQ(Joined(link.log), "active 1");
  TField* name = table->FieldByName(QStringLiteral("NAME"));
  struct Step {
    const char* name;
    std::function<void()> action;
    const char* heard;
  };
  const Step steps[] = {
      {"next", [&] { table->Next(); }, "check,scrolled 1"},
      {"edit", [&] { table->Edit(); }, "check,editing 1,record -"},
      {"field", [&] { name->SetAsString(QStringLiteral("x")); }, "record NAME"},
      {"post", [&] { table->Post(); }, "update,check,editing 0,changed"},
      {"layout", [&] { name->SetVisible(false); }, "layout"},
      {"first", [&] { table->First(); }, "check,changed"},
      {"close", [&] { table->Close(); }, "active 0"},
  };
  for (const Step& step : steps) {
    link.log.clear();
    step.action();
    EXPECT_EQ(Joined(link.log), step.heard) << step.name;
  }
}

// A table that keeps every event it sends with what the event carries (a focus request only
// lives during the event: its field is kept instead).
class EventTable : public TMemoryData {
 public:
  struct Heard {
    TDataEvent event;
    TDataEventInfo info;
    TField* focus;
  };
  QList<Heard> heard;
  // The event is recorded and then passed on, so the source and links still receive it.
  void DataEvent(TDataEvent event, TDataEventInfo info) override {
    // Focus() gives a pointer to the requested field pointer, or null when the event carries no
    // focus request. The field is copied because the request does not outlive the event.
    heard.append({event, info, info.Focus() ? *info.Focus() : nullptr});
    TMemoryData::DataEvent(event, info);
  }
};

// With three buffers on record 1 the window holds records 1–3. MoveBy(3) lands on 4, so the window
// moves forward one record and the distance is −1. From Last (window 8–10), MoveBy(−3) lands on 7:
// the window moves back one and the distance is +1.
TEST(DataSetLinks, EventsCarryTheirFieldDistanceOrFocusRequest) {
  auto table = MakeTable<EventTable>(10);
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink link;
  link.SetDataSource(&source);
  link.SetBufferCount(3);
  TField* sourceField = nullptr;
  source.OnDataChange = [&](QObject*, TField* field) { sourceField = field; };
  TField* name = table->FieldByName(QStringLiteral("NAME"));
  struct Case {
    const char* name;
    std::function<void()> action;
    TDataEvent event;  // the last event of this kind is checked
    TField* field;
    int distance;  // the shift of the buffers: they move back when the window moves forward
    TField* focus;
  };
  const Case cases[] = {
      {"field change",
       [&] {
         table->Edit();
         name->SetAsString(QStringLiteral("x"));
       },
       deFieldChange, name, 0, nullptr},
      {"scroll forward",
       [&] {
         table->Cancel();
         table->First();
         table->MoveBy(3);
       },
       deDataSetScroll, nullptr, -1, nullptr},
      {"scroll back",
       [&] {
         table->Last();
         table->MoveBy(-3);
       },
       deDataSetScroll, nullptr, 1, nullptr},
      {"focus", [&] { name->FocusControl(); }, deFocusControl, nullptr, 0, name},
  };
  for (const Case& c : cases) {
    table->heard.clear();
    // The source's field is preset to a non-null value, so a case expecting null shows
    // OnDataChange really was called with null.
    sourceField = name;
    c.action();
    // The search runs from the back, so the last event of the wanted kind is checked. Earlier
    // moves such as First or Last send events of the same kind.
    const auto last = std::find_if(table->heard.rbegin(), table->heard.rend(),
                                   [&](const EventTable::Heard& heard) { return heard.event == c.event; });
    ASSERT_NE(last, table->heard.rend()) << c.name;
    EXPECT_EQ(last->info.Field(), c.field) << c.name;
    EXPECT_EQ(last->info.Distance(), c.distance) << c.name;
    EXPECT_EQ(last->focus, c.focus) << c.name;
    if (c.event != deFocusControl) {
      EXPECT_EQ(sourceField, c.field) << c.name;
    }
  }
  // The focus request adds nothing to the link's log, so the last entry is still the one from the
  // scroll cases.
  EXPECT_EQ(link.log.last(), QStringLiteral("scrolled -1"));
}

// Closed and opened again while the controls were off, the dataset has fields of its own again: a
// link takes its new field before it hears of the state (an inserted record, here): it must not
// ask the freed field whether it can be changed.
TEST(DataSetLinks, AFieldLinkHasItsNewFieldWhenTheControlsComeBackInAnotherState) {
  auto table = MakeTable(2);
  TDataSource source;
  source.SetDataSet(table.get());
  TFieldDataLink link;
  bool nuevo = true;
  // The flag turns false if an editing change arrives while the link still holds a field other
  // than the dataset's current NAME.
  link.OnEditingChange = [&](QObject*) { nuevo = nuevo && link.Field() == table->FindField(QStringLiteral("NAME")); };
  link.SetDataSource(&source);
  link.SetFieldName(QStringLiteral("NAME"));
  // The QPointer turns null when the field it watched is freed, which shows that Close destroyed
  // the old fields.
  const QPointer<TField> antes = link.Field();
  table->DisableControls();
  table->Close();
  ASSERT_TRUE(antes.isNull()) << "the fields are not made again";
  table->Open();
  table->Append();
  table->EnableControls();  // the link's old field, read under the sanitizers, is gone
  EXPECT_TRUE(nuevo);
  EXPECT_EQ(link.Field(), table->FindField(QStringLiteral("NAME")));
  EXPECT_TRUE(link.Editing());
}

// OnDataChange shows the linked field's value. OnUpdateData writes the pending control text into
// the field, and Post asks for it once the link is marked modified.
TEST(DataSetLinks, FieldDataLinkFollowsItsField) {
  auto table = MakeTable(2);
  TDataSource source;
  source.SetDataSet(table.get());
  TFieldDataLink link;
  QStringList shown;
  QString pending;
  link.OnDataChange = [&](QObject*) { shown << (link.Field() ? link.Field()->AsString() : QStringLiteral("-")); };
  link.OnUpdateData = [&](QObject*) { link.Field()->SetAsString(pending); };
  link.SetDataSource(&source);
  link.SetFieldName(QStringLiteral("NAME"));
  EXPECT_EQ(link.Field(), table->FieldByName(QStringLiteral("NAME")));
  table->Next();
  EXPECT_EQ(shown.last().toStdString(), "N2");
  table->FieldByName(QStringLiteral("AMOUNT"));
  const int before = int(shown.size());
  table->Edit();
  table->FieldByName(QStringLiteral("AMOUNT"))->SetAsFloat(1);
  // Entering edit adds one data change. Changing AMOUNT adds none, because the link follows only
  // NAME.
  EXPECT_EQ(shown.size(), before + 1);  // the edit itself; not the other field
  // The table is already in edit, so Edit succeeds without changing state.
  ASSERT_TRUE(link.Edit());
  pending = QStringLiteral("typed");
  link.Modified();
  table->Post();  // collects the control's value
  EXPECT_EQ(table->FieldByName(QStringLiteral("NAME"))->AsString().toStdString(), "typed");
  // Without AutoEdit, the link cannot put a browsing dataset into edit, so Edit returns false.
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(table->State(), dsBrowse);
}

// A disabled source makes its links inactive and calls OnUpdateData on no Post. The state list
// starts with dsInactive from the disable and dsBrowse from the enable. The edit and post made
// while disabled add no entries.
TEST(DataSetLinks, DisabledSourceShowsAnInactiveDataSetAndUpdateDataFiresOnPost) {
  auto table = MakeTable(2);
  TDataSource source;
  source.SetDataSet(table.get());
  RecordingLink link;
  link.SetDataSource(&source);
  QList<TDataSetState> states;
  int updates = 0;
  source.OnStateChange = [&](QObject* sender) {
    EXPECT_EQ(sender, &source);
    states << source.State();
  };
  source.OnUpdateData = [&](QObject*) { ++updates; };
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  table->Edit();
  table->Post();
  EXPECT_EQ(updates, 0);
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
  table->Edit();
  table->Post();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(states, (QList<TDataSetState>{dsInactive, dsBrowse, dsEdit, dsBrowse}));
}

// A dataset whose new records cannot be prepared.
class FailingInsertTable : public TMemoryData {
 public:
  using TMemoryData::TMemoryData;
  // Close is called here so the override is still in place while the dataset closes.
  ~FailingInsertTable() override { Close(); }
  bool fail = false;

 protected:
  // The exception is thrown before the base class prepares a new record, so nothing has been
  // added.
  void InternalInsert() override {
    if (fail) throw EDatabaseError(QStringLiteral("no inserts"));
    TMemoryData::InternalInsert();
  }
};

// A failed Insert leaves browse state, the current record and the record list as they were. After
// the loop the cursor is on the last record, and a failed Append leaves it there.
TEST(DataSetState, FailedInsertLeavesTheWindowAsItWas) {
  FailingInsertTable table;
  table.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  table.Open();
  for (int i = 1; i <= 3; ++i) table.AppendRecord({i});
  table.fail = true;
  table.SetRecNo(2);
  EXPECT_THROW(table.Insert(), EDatabaseError);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(Id(table), 2);
  QList<int> ids;
  for (table.First(); !table.Eof(); table.Next()) ids << Id(table);
  EXPECT_EQ(ids, (QList<int>{1, 2, 3}));
  EXPECT_THROW(table.Append(), EDatabaseError);
  EXPECT_EQ(Id(table), 3);
}

// The master is linked to detailSource through the detail, so making detailSource its master would
// form a cycle. Pointing masterSource at the detail would make the detail its own master. Both
// calls throw and leave the links as they were.
TEST(DataSetLinks, CircularDataLinksAreRefused) {
  TMemoryData master;
  master.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  TMemoryData detail;
  detail.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
  TDataSource masterSource;
  masterSource.SetDataSet(&master);
  TDataSource detailSource;
  detailSource.SetDataSet(&detail);
  detail.SetMasterSource(&masterSource);
  EXPECT_TRUE(master.IsLinkedTo(&detailSource));
  EXPECT_FALSE(detail.IsLinkedTo(&masterSource));
  EXPECT_THROW(master.SetMasterSource(&detailSource), EDatabaseError);
  EXPECT_THROW(masterSource.SetDataSet(&detail), EDatabaseError);
  EXPECT_EQ(masterSource.DataSet(), &master);
}

class MasterDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master = MakeTable(3);
    source.SetDataSet(master.get());
    detail.FieldDefs().Add(QStringLiteral("MASTER_ID"), ftInteger);
    detail.FieldDefs().Add(QStringLiteral("LINE"), ftInteger);
    detail.Open();
    const int lines[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {2, 2}, {2, 3}};
    for (const auto& line : lines) detail.AppendRecord({line[0], line[1]});
    detail.SetDetailFields(QStringLiteral("MASTER_ID"));
    detail.SetMasterFields(QStringLiteral("ID"));
    detail.SetMasterSource(&source);
  }
  // Walks the filtered rows from First and leaves the detail at Eof.
  QList<int> Lines() {
    QList<int> lines;
    for (detail.First(); !detail.Eof(); detail.Next()) {
      lines << detail.FieldByName(QStringLiteral("LINE"))->AsInteger();
    }
    return lines;
  }
  // Members are destroyed in reverse order, so the master outlives the source and the detail that
  // refer to it.
  std::unique_ptr<TMemoryData> master;
  TDataSource source;
  TMemoryData detail;
};

// A record appended to the detail takes its MASTER_ID from the current master (3). Once posted, it
// shows among that master's lines.
TEST_F(MasterDetailTest, DetailShowsTheLinesOfTheMasterRecord) {
  EXPECT_EQ(Lines(), (QList<int>{1, 2}));
  master->Next();
  EXPECT_EQ(Lines(), (QList<int>{1, 2, 3}));
  master->Last();
  EXPECT_EQ(Lines(), (QList<int>{1}));
  detail.Append();
  EXPECT_EQ(detail.FieldByName(QStringLiteral("MASTER_ID"))->AsInteger(), 3);
  detail.FieldByName(QStringLiteral("LINE"))->SetAsInteger(2);
  detail.Post();
  EXPECT_EQ(Lines(), (QList<int>{1, 2}));
}

// Changing the master's key refilters the detail at once, before any post. Cancel returns to
// master 1's lines. Closing the master removes the filter, and all six rows show.
TEST_F(MasterDetailTest, KeyChangeInTheMasterRefiltersAndClosingTheMasterShowsAll) {
  master->Edit();
  master->FieldByName(QStringLiteral("ID"))->SetAsInteger(2);
  EXPECT_EQ(Lines(), (QList<int>{1, 2, 3}));
  master->Cancel();
  EXPECT_EQ(Lines(), (QList<int>{1, 2}));
  master->Close();
  EXPECT_EQ(detail.RecordCount(), 6);
}

}  // namespace
}  // namespace ov::testing
