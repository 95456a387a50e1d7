// String-keyed hash list with a two-level layout: a first-level table indexed by a 16-bit
// primary hash; its collisions go into a second-level table indexed by a secondary hash
// (1 to 16), whose collisions go into a bucket searched in insertion order.
// Keys are hashed and compared as their UTF-8 bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace ov {

using TqzHashFunction = int (*)(QByteArrayView s);
using TqzCompareFunction = bool (*)(QByteArrayView a, QByteArrayView b);

// 0 to 65535; an all-zero hash becomes length mod 8 + 1.
int PrimaryStringHash(QByteArrayView s);
// 1 to 16, from the length and the first and last bytes (an empty key counts byte 0 for both).
int SecondaryStringHash(QByteArrayView s);
// Equal length and bytes (case-sensitive).
bool SameBytes(QByteArrayView a, QByteArrayView b);

// What a slot holds: an entry, a second-level table or a bucket.
class TqzHashNode {
 public:
  virtual ~TqzHashNode() = default;
};

// One entry; releases its object when it owns it.
class TqzHashWord : public TqzHashNode {
 public:
  TqzHashWord(QByteArray s, QObject* obj, bool ownsObj);
  ~TqzHashWord() override;
  TqzHashWord(const TqzHashWord&) = delete;
  TqzHashWord& operator=(const TqzHashWord&) = delete;

  QByteArray S;
  QObject* Obj;
  bool OwnsObj;
};

// Base of the tables: 1-based slots; reading outside 1..Capacity gives nothing and storing
// there is ignored.
class TqzBaseStringHashList : public TqzHashNode {
 public:
  explicit TqzBaseStringHashList(TqzHashFunction hash = nullptr) : Hash(hash) {}
  ~TqzBaseStringHashList() override = default;

  int Capacity() const { return int(items_.size()); }
  TqzHashNode* Item(int index) const;
  void SetItem(int index, std::unique_ptr<TqzHashNode> node);
  // Grows to n slots when n exceeds Capacity; new slots are empty.
  void Grow(int n);
  // Releases every entry and nested table and sets Capacity to 0.
  void Clear();

  TqzHashFunction Hash;

 protected:
  std::unique_ptr<TqzHashNode> TakeItem(int index);
  // Stores word at slot index: an empty slot takes it, a Nested table there adds it, and a
  // single entry there is replaced by a new Nested table (made from args) holding both.
  template <class Nested, class... Args>
  void AddAt(int index, std::unique_ptr<TqzHashWord> word, Args... args);
  // The entry equal to s at slot index, directly or in the Nested table there.
  template <class Nested>
  TqzHashWord* FindAt(int index, QByteArrayView s, TqzCompareFunction compare) const;

 private:
  std::vector<std::unique_ptr<TqzHashNode>> items_;
};

// A bucket: one slot per entry, in insertion order.
class TqzHashStrings : public TqzBaseStringHashList {
 public:
  void AddEntry(std::unique_ptr<TqzHashWord> word);
  TqzHashWord* FindEntry(QByteArrayView s, TqzCompareFunction compare) const;
};

// A second-level table indexed by its hash; a slot holds an entry or a bucket.
class TqzHashItems : public TqzBaseStringHashList {
 public:
  using TqzBaseStringHashList::TqzBaseStringHashList;
  void AddEntry(std::unique_ptr<TqzHashWord> word);
  TqzHashWord* FindEntry(QByteArrayView s, TqzCompareFunction compare) const;
};

// The first-level table indexed by the primary hash; a slot holds an entry or a second-level
// table. First/Next walk the objects by primary hash, then secondary hash, then insertion.
class TqzStringHashList : public TqzBaseStringHashList {
 public:
  TqzStringHashList(TqzHashFunction primaryHash, TqzHashFunction secondaryHash, TqzCompareFunction compare);

  void AddEntry(QByteArray s, QObject* obj, bool ownsObj);
  TqzHashWord* FindEntry(QByteArrayView s) const;
  QObject* First();
  QObject* Next();

  TqzHashFunction SecondaryHash;
  TqzCompareFunction Compare;

 private:
  // Iteration cursor: first-level, second-level and bucket index; -1 before First.
  int index1_ = -1;
  int index2_ = -1;
  int index3_ = -1;
};

// The hash list with the unit's hash functions and case-sensitive keys.
class THashTable : public TqzStringHashList {
 public:
  THashTable();

  // Adds an entry (an equal key already present is kept and found first).
  void Add(const QString& s, QObject* obj, bool ownsObj);
  // The object of the first entry added under s; nullptr when there is none.
  QObject* Find(const QString& s) const;
  // Releases every entry and sets Count to 0.
  void Clear();
  // The number of entries added since creation or the last Clear.
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace ov
