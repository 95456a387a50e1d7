// The windowed table model: rows are the link's window, read without moving the dataset.
#include "countingdata.h"
#include "platform/datasetmodel.h"

#include "test_dataset_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace ov::testing {
namespace {

// Collects the model tester's complaints.
class TesterMessages {
 public:
  // Installs the handler for this object's lifetime; the destructor puts the previous one back.
  TesterMessages() { previous_ = qInstallMessageHandler(&TesterMessages::Handle); }
  ~TesterMessages() { qInstallMessageHandler(previous_); }
  // Function-local static so the static Handle can reach it. It outlives every TesterMessages, so
  // a test clears it before use.
  static QStringList& Log() {
    static QStringList log;
    return log;
  }

 private:
  static void Handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
    // Only messages whose category starts with "qt.modeltest" are kept; Handle neither logs nor
    // forwards any others.
    if (QByteArray(context.category ? context.category : "").startsWith("qt.modeltest")) {
      Log() << message;
    }
  }
  QtMessageHandler previous_;
};

// Reads column 0, the ID, of each model row, i.e. the IDs in the link's window.
QList<int> ShownIds(const TDataSetModel& model) {
  QList<int> ids;
  for (int row = 0; row < model.rowCount(); ++row) ids << model.index(row, 0).data().toInt();
  return ids;
}

QList<int> Range(int from, int to) {
  QList<int> ids;
  for (int id = from; id <= to; ++id) ids << id;
  return ids;
}

// A 4-record window over a 10-row table.
class DataSetModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = MakeTable(10);
    source.SetDataSet(table.get());
    model.SetBufferCount(4);
    model.SetDataSource(&source);
  }
  std::unique_ptr<TMemoryData> table;
  TDataSource source;
  TDataSetModel model;
};

struct WindowCase {
  const char* name;
  std::function<void(TMemoryData&)> move;
  QList<int> shown;
  int current;
};

// Each case rebuilds the table and rebinds the source, so the cases don't affect one another.
// Worked windows: MoveBy(5) from record 1 lands on 6, and the window scrolls only until 6 is its
// last row, giving 3 to 6. Last() then MoveBy(-7) lands on 3 at the top, again 3 to 6. The filter
// leaves only three rows, so the window holds three.
TEST_F(DataSetModelTest, RowsAreTheWindowAndReadingThemLeavesTheCurrentRecord) {
  const WindowCase cases[] = {
      {"first", [](TMemoryData& t) { t.First(); }, Range(1, 4), 1},
      {"a page down", [](TMemoryData& t) { t.MoveBy(5); }, Range(3, 6), 6},
      {"last", [](TMemoryData& t) { t.Last(); }, Range(7, 10), 10},
      {"back past the top",
       [](TMemoryData& t) {
         t.Last();
         t.MoveBy(-7);
       },
       Range(3, 6), 3},
      {"record number", [](TMemoryData& t) { t.SetRecNo(8); }, Range(7, 10), 8},
      {"filtered",
       [](TMemoryData& t) {
         t.SetFilter("ID > 7");
         t.SetFiltered(true);
       },
       Range(8, 10), 8},
      {"deleted",
       [](TMemoryData& t) {
         t.First();
         t.Delete();
       },
       Range(2, 5), 2},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    table = MakeTable(10);
    source.SetDataSet(table.get());
    c.move(*table);
    EXPECT_EQ(ShownIds(model), c.shown);
    EXPECT_EQ(Id(*table), c.current);
    // ActiveRecord is the current record's row in the window. Its ID must be the dataset's current
    // one, proving the reads above left the cursor where it was.
    EXPECT_EQ(model.index(model.Link().ActiveRecord(), 0).data().toInt(), c.current);
  }
}

// Columns are the visible fields in order. Hiding NAME shifts AMOUNT to column 1, and a closed
// dataset shows no rows or columns.
TEST_F(DataSetModelTest, ColumnsAreTheVisibleFieldsWithTheirLabels) {
  table->FieldByName("AMOUNT")->SetDisplayLabel(QStringLiteral("Importe"));
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Importe"));
  table->FieldByName("NAME")->SetVisible(false);
  ASSERT_EQ(model.columnCount(), 2);
  EXPECT_EQ(model.Field(1), table->FieldByName("AMOUNT"));
  EXPECT_EQ(model.index(0, 1).data().toString(), table->FieldByName("AMOUNT")->DisplayText());
  table->Close();
  EXPECT_EQ(model.columnCount(), 0);
  EXPECT_EQ(model.rowCount(), 0);
}

// MoveBy(2) puts the third record on row 2. Editing NAME signals dataChanged from row 2, column 1,
// while the other rows keep their stored values.
TEST_F(DataSetModelTest, AnEditShowsOnItsRowAndCell) {
  table->MoveBy(2);
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  table->Edit();
  table->FieldByName("NAME")->SetAsString(QStringLiteral("Peña"));
  ASSERT_FALSE(changed.isEmpty());
  const auto topLeft = changed.last().at(0).value<QModelIndex>();
  EXPECT_EQ(topLeft.row(), 2);
  EXPECT_EQ(topLeft.column(), 1);
  EXPECT_EQ(model.index(2, 1).data().toString(), QStringLiteral("Peña"));
  EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("N2"));
  table->Post();
  EXPECT_EQ(model.index(2, 1).data().toString(), QStringLiteral("Peña"));
}

// After each step, the row count implied by the model's reset, insert and remove signals must
// equal the window's RecordCount. An unsignalled change in the window breaks that equality. The
// tester's warnings are collected and must stay empty.
TEST_F(DataSetModelTest, StaysConsistentUnderTheModelTester) {
  TesterMessages messages;
  TesterMessages::Log().clear();
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
  RecordingLink wide;
  const std::function<void()> steps[] = {
      [&] { table->Last(); },
      [&] { table->First(); },
      [&] { table->MoveBy(3); },
      [&] { model.SetBufferCount(6); },
      [&] { model.SetBufferCount(2); },
      // Another link already holds a larger window: no dataset event comes.
      [&] {
        wide.SetDataSource(&source);
        wide.SetBufferCount(8);
      },
      [&] { model.SetBufferCount(5); },
      [&] { model.SetBufferCount(3); },
      [&] { table->Insert(); },
      [&] { table->Cancel(); },
      [&] {
        table->Append();
        table->FieldByName("ID")->SetAsInteger(11);
        table->Post();
      },
      [&] { table->Delete(); },
      [&] {
        table->SetFilter("ID < 3");
        table->SetFiltered(true);
      },
      [&] { table->SetFiltered(false); },
      [&] { table->FieldByName("ID")->SetVisible(false); },
      [&] { table->Close(); },
      [&] { table->Open(); },
      [&] { model.SetDataSource(nullptr); },
  };
  // The row count that the model's signals announce, against the window's.
  int announced = model.rowCount();
  // A reset restarts the tally from rowCount. Inserts and removals adjust it by the size of their
  // range, e.g. rowsInserted(0, 2) adds 3.
  QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { announced = model.rowCount(); });
  QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex&, int first, int last) { announced += last - first + 1; });
  QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                   [&](const QModelIndex&, int first, int last) { announced -= last - first + 1; });
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    steps[i]();
    EXPECT_EQ(announced, model.Link().RecordCount());
    EXPECT_EQ(model.rowCount(), model.Link().RecordCount());
  }
  EXPECT_EQ(TesterMessages::Log().join('\n').toStdString(), "");
}

// CountingData counts record reads over 100000 rows with a 25-row window. Each move may read at
// most one window plus one record, and a repaint of an unchanged window reads nothing.
TEST(DataSetModelReads, OnlyTheRecordsBroughtIntoViewAreRead) {
  constexpr int kRows = 100000;
  constexpr int kVisible = 25;
  test::CountingData data;
  test::FillNumbered(data, kRows, QStringLiteral("NAME"));
  TDataSource source;
  source.SetDataSet(&data);
  TDataSetModel model;
  model.SetBufferCount(kVisible);

  struct Step {
    const char* name;
    std::function<void()> run;
    int maxReads;
  };
  // Reads every cell the way a view painting the whole window would.
  const auto paint = [&] {
    for (int row = 0; row < model.rowCount(); ++row) {
      for (int column = 0; column < model.columnCount(); ++column) model.index(row, column).data();
    }
  };
  const Step steps[] = {
      {"opening",
       [&] {
         model.SetDataSource(&source);
         paint();
       },
       kVisible + 1},
      {"repaint", paint, 0},
      {"page down",
       [&] {
         data.MoveBy(kVisible);
         paint();
       },
       kVisible + 1},
      {"end",
       [&] {
         data.Last();
         paint();
       },
       kVisible + 1},
      {"scroll-bar drag",
       [&] {
         data.SetRecNo(kRows / 2);
         paint();
       },
       kVisible + 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    data.reads = 0;
    step.run();
    EXPECT_LE(data.reads, step.maxReads);
    EXPECT_EQ(model.rowCount(), kVisible);
    const int first = model.index(0, 0).data().toInt();
    // Whatever the scroll position, the rows show 25 consecutive IDs.
    EXPECT_EQ(ShownIds(model), Range(first, first + kVisible - 1));
    EXPECT_EQ(model.index(model.Link().ActiveRecord(), 0).data().toInt(), Id(data));
  }
}

}  // namespace
}  // namespace ov::testing
