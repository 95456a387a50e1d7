// The default-values collection: its name summary, item assignment and values of every kind.
#include "dbservices/ibfbdefaultvalues.h"

#include "platform/classregistry.h"
#include "platform/exceptions.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

namespace ov::test {
namespace {

// Summary names are joined by "-" and rebuilt only when the collection signals a change. Add,
// Delete, Clear and the outermost EndUpdate signal a change; renaming an item does not.
TEST(DefaultValues, NameSummaryFollowsUpdates) {
  QObject owner;
  TIBFBDefaultValues values(&owner);
  EXPECT_EQ(values.GetOwner(), &owner);
  EXPECT_EQ(values.NameSummary(), "");
  for (const char* name : {"A", "B", "C"}) values.Add()->SetFieldName(name);
  // Each Add notifies before its name is set: the last name is not in the summary yet.
  EXPECT_EQ(values.NameSummary(), "A-B-");
  // An empty Begin/End pair still ends in a rebuild, and that rebuild picks up the name "C", which
  // was set after its own Add had already signalled.
  values.BeginUpdate();
  values.EndUpdate();
  EXPECT_EQ(values.NameSummary(), "A-B-C");

  // Renaming goes straight to the item, so the summary stays stale until the next change to the
  // collection.
  values.Items(1)->SetFieldName("X");  // no notification
  EXPECT_EQ(values.NameSummary(), "A-B-C");
  // The rebuild after deleting "A" reads the current names, so the earlier rename to "X" shows
  // only now.
  values.Delete(0);
  EXPECT_EQ(values.NameSummary(), "X-C");

  // Brackets nest. The inner EndUpdate does not rebuild, so the outer one is the first to see "D"
  // added and "X" deleted, giving "C-D".
  values.BeginUpdate();
  values.Add()->SetFieldName("D");
  values.BeginUpdate();
  values.Delete(0);
  values.EndUpdate();
  EXPECT_EQ(values.NameSummary(), "X-C");  // held until the outermost end
  values.EndUpdate();
  EXPECT_EQ(values.NameSummary(), "C-D");
  values.Clear();
  EXPECT_EQ(values.NameSummary(), "");
  // Items checks the index against the count, so index 0 on an empty collection raises EListError.
  EXPECT_THROW(values.Items(0), EListError);
}

TEST(DefaultValues, ItemAssignmentCopiesInsideAnUpdateBracket) {
  TIBFBDefaultValues values;
  TIBFBDefaultValue* target = values.Add();
  TIBFBDefaultValues other;
  TIBFBDefaultValue* source = other.Add();
  source->SetFieldName("COD_CATEGORIA");
  source->SetFieldValue(12);
  // Name and value are copied. The target stays in its own collection at index 0, not the
  // source's.
  target->Assign(*source);
  EXPECT_EQ(target->FieldName(), "COD_CATEGORIA");
  EXPECT_EQ(target->FieldValue(), QVariant(12));
  EXPECT_EQ(values.NameSummary(), "COD_CATEGORIA");  // the bracket's end rebuilt it
  EXPECT_EQ(target->Collection(), &values);
  EXPECT_EQ(target->Index(), 0);

  // FieldName is reached by property name. SetItems(0, …) assigns into the item already at index
  // 0, so target, being that same object, now reads "TIPO".
  SetPropValue(source, "FieldName", "TIPO");
  values.SetItems(0, *source);
  EXPECT_EQ(GetPropValue(target, "FieldName").toString(), "TIPO");
}

// Each kind is stored as F1..F10, since Count after Add gives the 1-based number. Each is compared
// after a whole-collection Assign on validity, nullness, meta type and equality, so an unassigned
// QVariant and a typed null QString must stay distinct.
TEST(DefaultValues, ValuesOfEveryKindSurviveCopying) {
  const QVariant kinds[] = {
      QVariant(),                                // unassigned
      QVariant(QMetaType::fromType<QString>()),  // null
      QVariant(QStringLiteral("Señal €")),
      QVariant(42),
      QVariant(qint64(1) << 40),
      QVariant(2.5),
      QVariant(true),
      QVariant(QDate(2026, 12, 14)),
      QVariant(QDateTime(QDate(2026, 12, 14), QTime(10, 30))),
      QVariant(QVariantList{1, "x"}),
  };
  TIBFBDefaultValues source;
  for (const QVariant& value : kinds) {
    TIBFBDefaultValue* item = source.Add();
    item->SetFieldName(QString("F%1").arg(source.Count()));
    item->SetFieldValue(value);
  }
  TIBFBDefaultValues copy;
  // "GONE" exists before Assign; the count and summary checks show Assign replaces existing items
  // rather than appending to them.
  copy.Add()->SetFieldName("GONE");
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), int(std::size(kinds)));
  EXPECT_EQ(copy.NameSummary(), "F1-F2-F3-F4-F5-F6-F7-F8-F9-F10");
  // Streaming i into each check names the kind whose copy failed.
  for (int i = 0; i < copy.Count(); ++i) {
    const QVariant& value = copy.Items(i)->FieldValue();
    EXPECT_EQ(value.isValid(), kinds[i].isValid()) << i;
    EXPECT_EQ(value.isNull(), kinds[i].isNull()) << i;
    EXPECT_EQ(value.metaType(), kinds[i].metaType()) << i;
    EXPECT_EQ(value, kinds[i]) << i;
  }
}

}  // namespace
}  // namespace ov::test
