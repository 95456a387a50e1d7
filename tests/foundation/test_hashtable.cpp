/*
 * Tests a two-level string hash table. PrimaryStringHash of a key's UTF-8 bytes picks a
 * first-level slot. Keys that collide there move into a TqzHashItems indexed by
 * SecondaryStringHash, and keys equal in both hashes share a TqzHashStrings bucket where SameBytes
 * tells them apart. The fixture watches each object through a QPointer, which shows whether the
 * table deleted it. Walk drives the table's First/Next cursor to see the iteration order.
 */
#include "foundation/kelhashtable.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using ov::PrimaryStringHash;
using ov::SecondaryStringHash;
using ov::THashTable;

// Keys "k0", "k1", ... grouped by primary hash.
std::map<int, std::vector<QString>> KeysByPrimaryHash(int count) {
  // std::map keeps the groups in ascending primary-hash order, so a search over them is
  // repeatable.
  std::map<int, std::vector<QString>> groups;
  for (int i = 0; i < count; ++i) {
    const QString key = QStringLiteral("k%1").arg(i);
    groups[PrimaryStringHash(key.toUtf8())].push_back(key);
  }
  return groups;
}

// Two different keys with the same primary hash whose secondary hashes are equal or differ.
std::pair<QString, QString> CollidingKeys(bool sameSecondary) {
  // Each group's first key is paired with each later key until the secondary hashes agree or
  // differ as asked. If 100000 keys give no such pair, the test is failed and two empty keys are
  // returned.
  for (const auto& [hash, keys] : KeysByPrimaryHash(100000))
    for (size_t i = 1; i < keys.size(); ++i)
      if ((SecondaryStringHash(keys[0].toUtf8()) == SecondaryStringHash(keys[i].toUtf8())) == sameSecondary)
        return {keys[0], keys[i]};
  ADD_FAILURE() << "no colliding keys";
  return {};
}

// The keys include an empty one, raw bytes that are not valid UTF-8, and a long one. The primary
// hash must stay in 1..65535 and the secondary in 1..16, and the empty key's primary hash is
// exactly 1.
TEST(HashFunctionsTest, StayInTheirRanges) {
  for (const char* key : {"", "a", "A", "abc", "ABC", "\xff\xfe", "a much longer key with blanks"}) {
    const int primary = PrimaryStringHash(key);
    const int secondary = SecondaryStringHash(key);
    EXPECT_TRUE(primary >= 1 && primary <= 65535) << key;
    EXPECT_TRUE(secondary >= 1 && secondary <= 16) << key;
  }
  EXPECT_EQ(PrimaryStringHash(""), 1);
}

// "abc" and "AbC" differ in case at both ends, yet share a secondary hash. SameBytes is exact:
// case matters, and a longer key never matches a shorter one.
TEST(HashFunctionsTest, SecondaryHashIgnoresTheCaseOfTheEndBytesOnly) {
  EXPECT_EQ(SecondaryStringHash("abc"), SecondaryStringHash("AbC"));
  EXPECT_FALSE(ov::SameBytes("abc", "ABC"));
  EXPECT_TRUE(ov::SameBytes("abc", "abc"));
  EXPECT_FALSE(ov::SameBytes("abc", "abcd"));
}

class HashTableTest : public ::testing::Test {
 protected:
  // An object whose release the test can observe.
  QObject* NewObject(const char* name) {
    // The object has no parent, so only the table or the test can delete it. Its index in watched_
    // is the order of NewObject calls, which is what Released takes.
    auto* object = new QObject;
    object->setObjectName(QLatin1String(name));
    watched_.emplace_back(object);
    return object;
  }
  bool Released(int index) const { return watched_[index].isNull(); }
  std::vector<QObject*> Walk(ov::TqzStringHashList& table) {
    std::vector<QObject*> objects;
    // First restarts the cursor, and Next returns null after the last entry.
    for (QObject* o = table.First(); o; o = table.Next()) objects.push_back(o);
    return objects;
  }

  std::vector<QPointer<QObject>> watched_;
};

// The entries do not own their objects, which the unique_ptrs delete. Lookup is case-sensitive, so
// "K1" misses "k1". A key past the last one and the empty key both miss.
TEST_F(HashTableTest, FindsEveryKeyOfATableWithCollisionsAndIgnoresMissingOnes) {
  THashTable table;
  std::vector<std::unique_ptr<QObject>> objects;
  for (int i = 0; i < 5000; ++i) {
    objects.push_back(std::make_unique<QObject>());
    table.Add(QStringLiteral("k%1").arg(i), objects.back().get(), false);
  }
  EXPECT_EQ(table.Count(), 5000);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(table.Find(QStringLiteral("k%1").arg(i)), objects[i].get()) << i;
  EXPECT_EQ(table.Find(QStringLiteral("k5000")), nullptr);
  EXPECT_EQ(table.Find(QStringLiteral("K1")), nullptr);
  EXPECT_EQ(table.Find(QString()), nullptr);
}

// For each round a and b share a primary hash. If their secondary hashes also match, they must end
// up in one bucket; otherwise each gets its own secondary slot. Adding b moves a's owning entry
// down a level, and a's object must survive the move.
TEST_F(HashTableTest, KeysSharingAPrimaryHashGoToASecondLevelTableOrBucket) {
  for (bool sameSecondary : {false, true}) {
    const auto [a, b] = CollidingKeys(sameSecondary);
    THashTable table;
    QObject* objA = NewObject("a");
    QObject* objB = NewObject("b");
    table.Add(a, objA, true);
    table.Add(b, objB, true);
    auto* items = dynamic_cast<ov::TqzHashItems*>(table.Item(PrimaryStringHash(a.toUtf8())));
    ASSERT_NE(items, nullptr);
    const bool inBucket = dynamic_cast<ov::TqzHashStrings*>(items->Item(SecondaryStringHash(a.toUtf8()))) != nullptr;
    EXPECT_EQ(inBucket, sameSecondary);
    EXPECT_EQ(table.Find(a), objA);
    EXPECT_EQ(table.Find(b), objB);
    // watched_.size() - 2 is objA of this round, created just before objB.
    EXPECT_FALSE(Released(watched_.size() - 2)) << "moving an owning entry must not release its object";
  }
}

TEST_F(HashTableTest, EmptyKeySharesASlotWithoutHarm) {
  // Every key collides in the first level, so the empty key goes through the secondary hash.
  ov::TqzStringHashList list([](QByteArrayView) { return 1; }, SecondaryStringHash, ov::SameBytes);
  QObject* empty = NewObject("empty");
  QObject* other = NewObject("other");
  // Added with ownership, so the list deletes all three objects. The second empty key is a
  // duplicate and must not displace the first.
  list.AddEntry(QByteArray(), empty, true);
  list.AddEntry("x", other, true);
  list.AddEntry(QByteArray(), NewObject("second empty"), true);
  EXPECT_EQ(list.FindEntry(QByteArray())->Obj, empty);
  EXPECT_EQ(list.FindEntry("x")->Obj, other);
  EXPECT_EQ(list.FindEntry("y"), nullptr);
}

// Both duplicates are stored: Count is 2, Find returns the first, and the walk gives insertion
// order. The entries don't own the objects, so the test deletes them.
TEST_F(HashTableTest, DuplicateKeysFindTheFirstAndIterateInInsertionOrder) {
  THashTable table;
  QObject* o1 = NewObject("O1");
  QObject* o2 = NewObject("O2");
  table.Add(QStringLiteral("A"), o1, false);
  table.Add(QStringLiteral("A"), o2, false);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Find(QStringLiteral("A")), o1);
  EXPECT_EQ(Walk(table), (std::vector<QObject*>{o1, o2}));
  delete o1;
  delete o2;
}

// Keys are compared as UTF-8 bytes, so "abc", "ABC" and "ábc" are three entries, and "Abc" matches
// none.
TEST_F(HashTableTest, KeysDifferingInCaseOrAccentAreDifferent) {
  THashTable table;
  QObject* lower = NewObject("lower");
  QObject* upper = NewObject("upper");
  QObject* accented = NewObject("accented");
  table.Add(QStringLiteral("abc"), lower, true);
  table.Add(QStringLiteral("ABC"), upper, true);
  table.Add(QStringLiteral("ábc"), accented, true);
  EXPECT_EQ(table.Find(QStringLiteral("abc")), lower);
  EXPECT_EQ(table.Find(QStringLiteral("ABC")), upper);
  EXPECT_EQ(table.Find(QStringLiteral("ábc")), accented);
  EXPECT_EQ(table.Find(QStringLiteral("Abc")), nullptr);
}

// Because of i % 2000, keys k0..k999 are each inserted twice. Sorting the (primary, secondary,
// insertion) tuples gives the walk order the table must follow. For example, k5 goes in at 5 and
// again at 2005, with equal hashes, so the entry from 5 must come first.
TEST_F(HashTableTest, IteratesByPrimaryThenSecondaryHashThenInsertion) {
  THashTable table;
  std::vector<std::unique_ptr<QObject>> objects;
  std::vector<std::tuple<int, int, int>> expected;  // primary, secondary, insertion
  for (int i = 0; i < 3000; ++i) {
    const QString key = QStringLiteral("k%1").arg(i % 2000);  // a third are duplicates
    objects.push_back(std::make_unique<QObject>());
    table.Add(key, objects.back().get(), false);
    expected.emplace_back(PrimaryStringHash(key.toUtf8()), SecondaryStringHash(key.toUtf8()), i);
  }
  std::sort(expected.begin(), expected.end());
  const std::vector<QObject*> walked = Walk(table);
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < walked.size(); ++i) {
    const int inserted = std::get<2>(expected[i]);
    ASSERT_EQ(walked[i], objects[inserted].get()) << "position " << i;
  }
}

TEST_F(HashTableTest, FindBeyondTheCapacityDoesNotGrow) {
  THashTable table;
  QObject* small = NewObject("small");
  QString low;
  QString high;
  // Tries keys until one hashes below 1000 and one above 60000, so the table is small and the
  // lookup lands past its end.
  for (int i = 0; low.isEmpty() || high.isEmpty(); ++i) {
    const QString key = QStringLiteral("x%1").arg(i);
    const int h = PrimaryStringHash(key.toUtf8());
    if (h < 1000 && low.isEmpty()) low = key;
    if (h > 60000 && high.isEmpty()) high = key;
  }
  table.Add(low, small, true);
  const int capacity = table.Capacity();
  // A lookup past the capacity must miss without enlarging the table.
  EXPECT_EQ(table.Find(high), nullptr);
  EXPECT_EQ(table.Capacity(), capacity);
}

// Index 0 is the unowned object, 1 is "owned", and 2 is "again". Clear deletes only owned objects,
// empties the table and leaves it usable. Destroying the table then deletes "again" and still
// spares index 0.
TEST_F(HashTableTest, ReleasesOnlyOwnedObjectsOnClearAndDestruction) {
  QObject* notOwned = NewObject("not owned");
  {
    THashTable table;
    table.Add(QStringLiteral("owned"), NewObject("owned"), true);
    table.Add(QStringLiteral("loose"), notOwned, false);
    table.Clear();
    EXPECT_TRUE(Released(1));
    EXPECT_FALSE(Released(0));
    EXPECT_EQ(table.First(), nullptr);
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Find(QStringLiteral("loose")), nullptr);
    table.Add(QStringLiteral("again"), NewObject("again"), true);
    EXPECT_EQ(table.Find(QStringLiteral("again")), watched_[2].data());
  }
  EXPECT_TRUE(Released(2));
  EXPECT_FALSE(Released(0));
  delete notOwned;
}

// With a capacity of 2, both slot 0 and slot 3 lie outside the range, so both writes are dropped
// and every read is null. Grow(1) must not shrink the list.
TEST_F(HashTableTest, BaseListSlotsOutsideTheRangeAreIgnored) {
  ov::TqzHashStrings bucket;
  bucket.Grow(2);
  bucket.SetItem(0, std::make_unique<ov::TqzHashWord>("x", nullptr, false));
  bucket.SetItem(3, std::make_unique<ov::TqzHashWord>("y", nullptr, false));
  EXPECT_EQ(bucket.Capacity(), 2);
  EXPECT_EQ(bucket.Item(0), nullptr);
  EXPECT_EQ(bucket.Item(1), nullptr);
  EXPECT_EQ(bucket.Item(3), nullptr);
  bucket.Grow(1);
  EXPECT_EQ(bucket.Capacity(), 2);
}

}  // namespace
