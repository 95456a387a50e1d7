#pragma once
// The navigation contract every dataset class keeps: a record window that follows the cursor,
// the rows a grid link sees, record numbers and bookmarks, checked by the same typed tests for
// each class. A factory per class makes the dataset:
//
//   struct Factory {
//     // Open, positioned on the first record, every row fetched; columns ID integer,
//     // NAME string, AMOUNT float; rows ID = 1..rows, NAME = "N<ID>", AMOUNT = ID * 10.
//     ov::TDataSet& Open(int rows);
//     static void SetUpTestSuite();     // optional
//     static void TearDownTestSuite();  // optional
//     // Optional: InsertRecord lands in front of the current record, AppendRecord at the end and
//     // Delete removes the current record, so the walk edits too.
//     static constexpr bool kEditsInPlace = true;
//     // Optional, with kEditsInPlace: InsertRecord also lands at the end (a cache that keeps rows
//     // in fetch order).
//     static constexpr bool kInsertsAtEnd = true;
//     // Optional: a deleted record keeps its slot in the cache, so record numbers count it.
//     static constexpr bool kDeletedKeepTheirPlace = true;
//   };
//
// A suite instantiates it with INSTANTIATE_TYPED_TEST_SUITE_P(Name, DataSetContract, Factories).

#include <gtest/gtest.h>

#include <QList>
#include <QPair>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/fields.h"

namespace ov::test {

inline int Id(const TDataSet& table) { return table.FieldByName(QStringLiteral("ID"))->AsInteger(); }

inline std::string Joined(const QStringList& list) { return list.join(QLatin1Char(',')).toStdString(); }

// A link that writes each notification into its log.
class RecordingLink : public TDataLink {
 public:
  QStringList log;

 protected:
  void ActiveChanged() override { log << QStringLiteral("active %1").arg(Active()); }
  void DataSetChanged() override { log << QStringLiteral("changed"); }
  void DataSetScrolled(int distance) override { log << QStringLiteral("scrolled %1").arg(distance); }
  void EditingChanged() override { log << QStringLiteral("editing %1").arg(Editing()); }
  void LayoutChanged() override { log << QStringLiteral("layout"); }
  void RecordChanged(TField* field) override {
    log << QStringLiteral("record %1").arg(field ? field->FieldName() : QStringLiteral("-"));
  }
  void UpdateData() override { log << QStringLiteral("update"); }
  void CheckBrowseMode() override { log << QStringLiteral("check"); }
};

// The IDs of the rows a link sees, read the way a grid paints them.
inline QList<int> LinkRows(TDataLink& link, TDataSet& table) {
  QList<int> ids;
  const int active = link.ActiveRecord();
  for (int row = 0; row < link.RecordCount(); ++row) {
    link.SetActiveRecord(row);
    ids << Id(table);
  }
  link.SetActiveRecord(active);
  return ids;
}

// Ten rows under a link that sees three of them, on the first record.
template <class Factory>
class DataSetContract : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if constexpr (requires { Factory::SetUpTestSuite(); }) Factory::SetUpTestSuite();
  }
  static void TearDownTestSuite() {
    if constexpr (requires { Factory::TearDownTestSuite(); }) Factory::TearDownTestSuite();
  }
  static constexpr bool EditsInPlace() {
    if constexpr (requires { Factory::kEditsInPlace; }) return Factory::kEditsInPlace;
    return false;
  }
  static constexpr bool InsertsAtEnd() {
    if constexpr (requires { Factory::kInsertsAtEnd; }) return Factory::kInsertsAtEnd;
    return false;
  }
  static constexpr bool DeletedKeepTheirPlace() {
    if constexpr (requires { Factory::kDeletedKeepTheirPlace; }) return Factory::kDeletedKeepTheirPlace;
    return false;
  }

  void SetUp() override {
    table = &factory.Open(10);
    source.SetDataSet(table);
    link.SetDataSource(&source);
    link.SetBufferCount(3);
    table->First();
  }

  Factory factory;
  TDataSet* table = nullptr;
  TDataSource source;
  RecordingLink link;
};

TYPED_TEST_SUITE_P(DataSetContract);

TYPED_TEST_P(DataSetContract, NextAndPriorWalkEveryRecordAndKeepTheWindowConsecutive) {
  TDataSet& table = *this->table;
  for (int id = 1; id <= 10; ++id) {
    ASSERT_EQ(Id(table), id);
    EXPECT_EQ(table.RecNo(), id);
    const QList<int> rows = LinkRows(this->link, table);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[this->link.ActiveRecord()], id);
    for (int i = 1; i < rows.size(); ++i) EXPECT_EQ(rows[i], rows[i - 1] + 1);
    EXPECT_FALSE(table.Eof());
    table.Next();
  }
  EXPECT_TRUE(table.Eof());
  EXPECT_EQ(Id(table), 10);
  for (int id = 10; id >= 1; --id) {
    ASSERT_EQ(Id(table), id);
    EXPECT_EQ(LinkRows(this->link, table)[this->link.ActiveRecord()], id);
    table.Prior();
  }
  EXPECT_TRUE(table.Bof());
  EXPECT_EQ(Id(table), 1);
}

TYPED_TEST_P(DataSetContract, ScrollingPastTheWindowEdgeReportsTheDistanceToTheLink) {
  TDataSet& table = *this->table;
  RecordingLink& link = this->link;
  table.Next();
  table.Next();
  link.log.clear();
  table.Next();  // the window shifts by one record
  EXPECT_EQ(Joined(link.log), "check,scrolled 1");
  EXPECT_EQ(link.ActiveRecord(), 2);
  link.log.clear();
  table.Prior();  // inside the window: no shift
  EXPECT_EQ(Joined(link.log), "check,scrolled 0");
  EXPECT_EQ(link.ActiveRecord(), 1);
}

TYPED_TEST_P(DataSetContract, MoveByLastFirstAndRecNo) {
  struct Step {
    const char* name;
    std::function<void(TDataSet&)> action;
    int id;
    bool bof, eof;
  };
  const Step steps[] = {
      {"MoveBy 5", [](TDataSet& t) { t.MoveBy(5); }, 6, false, false},
      {"MoveBy -3", [](TDataSet& t) { t.MoveBy(-3); }, 3, false, false},
      {"MoveBy 100", [](TDataSet& t) { t.MoveBy(100); }, 10, false, true},
      {"First", [](TDataSet& t) { t.First(); }, 1, true, false},
      {"Last", [](TDataSet& t) { t.Last(); }, 10, false, true},
      {"RecNo 4", [](TDataSet& t) { t.SetRecNo(4); }, 4, false, false},
      {"MoveBy -100", [](TDataSet& t) { t.MoveBy(-100); }, 1, true, false},
  };
  TDataSet& table = *this->table;
  for (const Step& step : steps) {
    step.action(table);
    EXPECT_EQ(Id(table), step.id) << step.name;
    EXPECT_EQ(table.RecNo(), step.id) << step.name;
    EXPECT_EQ(table.Bof(), step.bof) << step.name;
    EXPECT_EQ(table.Eof(), step.eof) << step.name;
    EXPECT_EQ(LinkRows(this->link, table)[this->link.ActiveRecord()], step.id) << step.name;
  }
}

TYPED_TEST_P(DataSetContract, GrowingTheLinkWindowFetchesMoreRows) {
  TDataSet& table = *this->table;
  RecordingLink& link = this->link;
  table.MoveBy(4);
  link.SetBufferCount(6);
  const QList<int> rows = LinkRows(link, table);
  EXPECT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[link.ActiveRecord()], 5);
  link.SetBufferCount(2);
  EXPECT_EQ(LinkRows(link, table)[link.ActiveRecord()], 5);
}

// Random navigation (and editing, where the class edits in place) against a plain list of IDs:
// the current record, the record number, the count and every row a grid link sees must match
// the list after each step.
TYPED_TEST_P(DataSetContract, RandomStepsKeepWindowCursorAndBookmarksInStep) {
  TDataSet& table = *this->table;
  RecordingLink& link = this->link;
  constexpr bool edits = TestFixture::EditsInPlace();
  constexpr bool insertsAtEnd = TestFixture::InsertsAtEnd();
  constexpr bool deletedKeepPlace = TestFixture::DeletedKeepTheirPlace();
  link.SetBufferCount(4);
  QList<int> model;  // the visible rows in order
  for (int id = 1; id <= 10; ++id) model << id;
  QList<int> places = model;  // what record numbers count: deleted rows too where they keep their place
  auto recNoOf = [&places](int id) { return int(places.indexOf(id)) + 1; };
  int current = 0;
  int nextId = 100;
  std::mt19937 random(12345);
  auto pick = [&random](int n) { return int(random() % unsigned(n)); };
  QList<QPair<TBookmark, int>> marks;
  for (int step = 0; step < 600; ++step) {
    const int action = pick(11);
    const int n = int(model.size());
    switch (action) {
      case 0:
        table.Next();
        current = std::min(current + 1, std::max(n - 1, 0));
        break;
      case 1:
        table.Prior();
        current = std::max(current - 1, 0);
        break;
      case 2: {
        const int by = pick(9) - 4;
        table.MoveBy(by);
        current = std::clamp(current + by, 0, std::max(n - 1, 0));
        break;
      }
      case 3:
        table.First();
        current = 0;
        break;
      case 4:
        table.Last();
        current = std::max(n - 1, 0);
        break;
      case 5:
        if (edits && !insertsAtEnd) {
          table.InsertRecord({nextId, QStringLiteral("i"), 0.0});
          places.insert(n == 0 ? int(places.size()) : recNoOf(model[current]) - 1, nextId);
          model.insert(n == 0 ? 0 : current, nextId++);
          break;
        }
        [[fallthrough]];
      case 6:
        if (edits) {
          if (action == 5)
            table.InsertRecord({nextId, QStringLiteral("i"), 0.0});
          else
            table.AppendRecord({nextId, QStringLiteral("a"), 0.0});
          places.append(nextId);
          model.append(nextId++);
          current = int(model.size()) - 1;
        }
        break;
      case 7:
        if (edits && n > 2) {
          table.Delete();
          if (!deletedKeepPlace) places.removeOne(model[current]);
          model.removeAt(current);
          current = std::min(current, int(model.size()) - 1);
        }
        break;
      case 8:
        if (n > 0) {
          const int target = pick(n);
          ASSERT_TRUE(table.Locate(QStringLiteral("ID"), model[target], 0));
          current = target;
          marks << qMakePair(table.Bookmark(), model[target]);
        }
        break;
      case 9:
        if (!marks.isEmpty()) {
          const auto mark = marks[pick(int(marks.size()))];
          if (model.contains(mark.second)) {
            table.GotoBookmark(mark.first);
            current = int(model.indexOf(mark.second));
          } else {
            EXPECT_FALSE(table.BookmarkValid(mark.first));
          }
        }
        break;
      default:
        if (n > 0) {
          const int target = pick(n);
          table.SetRecNo(recNoOf(model[target]));
          current = target;
        }
        break;
    }
    ASSERT_EQ(table.RecordCount(), model.size()) << "step " << step;
    if (model.isEmpty()) continue;
    ASSERT_EQ(Id(table), model[current]) << "step " << step << " action " << action;
    ASSERT_EQ(table.RecNo(), recNoOf(model[current])) << "step " << step << " action " << action;
    const QList<int> rows = LinkRows(link, table);
    const int first = current - link.ActiveRecord();
    ASSERT_GE(first, 0) << "step " << step;
    ASSERT_EQ(rows, model.mid(first, rows.size())) << "step " << step;
    ASSERT_EQ(rows.size(), std::min(4, int(model.size()))) << "step " << step;
  }
}

REGISTER_TYPED_TEST_SUITE_P(DataSetContract, NextAndPriorWalkEveryRecordAndKeepTheWindowConsecutive,
                            ScrollingPastTheWindowEdgeReportsTheDistanceToTheLink, MoveByLastFirstAndRecNo,
                            GrowingTheLinkWindowFetchesMoreRows, RandomStepsKeepWindowCursorAndBookmarksInStep);

}  // namespace ov::test
