// Handlers set with a context object: cleared when the context dies before the component.
#include <gtest/gtest.h>

#include "platform/events.h"
#include "test_dataset_support.h"

namespace ov {
namespace {

using testing::MakeTable;

// After form.reset() the handler has to be gone from AfterScroll itself, so the next Next no
// longer reaches the lambda and the count stays at 1.
TEST(ContextEvents, HandlerIsClearedWhenItsContextDies) {
  auto table = MakeTable(3);
  int calls = 0;
  auto form = std::make_unique<QObject>();
  SetEvent(table.get(), table->AfterScroll, form.get(), [&calls](TDataSet*) { ++calls; });
  table->Next();
  EXPECT_EQ(calls, 1);
  form.reset();
  EXPECT_FALSE(table->AfterScroll);
  table->Next();
  EXPECT_EQ(calls, 1);
}

// The second SetEvent replaces the first handler, so destroying the first context must not clear
// it. A plain assignment made afterwards is tied to neither context.
TEST(ContextEvents, ALaterHandlerOutlivesTheFormerContext) {
  auto table = MakeTable(3);
  QStringList log;
  auto first = std::make_unique<QObject>();
  QObject second;
  SetEvent(table.get(), table->AfterScroll, first.get(), [&log](TDataSet*) { log << "first"; });
  SetEvent(table.get(), table->AfterScroll, &second, [&log](TDataSet*) { log << "second"; });
  first.reset();
  table->Next();
  table->AfterScroll = [&log](TDataSet*) { log << "plain"; };
  table->Next();
  EXPECT_EQ(log, (QStringList{"second", "plain"}));
}

// The table dies inside the inner scope while form still outlives it.
TEST(ContextEvents, TheComponentMayDieFirst) {
  QObject form;
  int calls = 0;
  {
    auto table = MakeTable(2);
    SetEvent(table.get(), table->AfterScroll, &form, [&calls](TDataSet*) { ++calls; });
  }
  EXPECT_EQ(calls, 0);  // destroying the form afterwards touches no freed event
}

}  // namespace
}  // namespace ov
