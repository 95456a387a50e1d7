/*
 * Implements a three-level string hash table over vectors of 1-based slots. TqzStringHashList puts
 * each entry at its primary hash. A collided slot becomes a TqzHashItems keyed by the secondary
 * hash, and a collision there becomes a TqzHashStrings bucket that is searched in order. AddAt and
 * FindAt hold the logic that promotes a slot or descends into it, for both levels, and
 * dynamic_cast tells a single entry from a nested table. The hash functions rest on a byte
 * permutation built during static initialisation. THashTable binds those functions to byte
 * equality and counts its additions.
 */
#include "foundation/kelhashtable.h"

#include "platform/random.h"

#include <array>
#include <utility>

namespace ov {

namespace {

using ByteTable = std::array<quint8, 256>;

// A fixed permutation of 0..255 drawn from the process-wide generator (seeded with 255);
// entry 0 stays 0.
ByteTable MakePermutation() {
  ByteTable p;
  for (int i = 0; i < 256; ++i) p[i] = quint8(i);
  for (int i = 1; i < 256; ++i) {
    int r = 0;
    while (r == 0) r = Random(255);  // (draw x 255) div 2^32
    std::swap(p[i], p[r]);
  }
  return p;
}

// Built when the process starts, so the draws come first from the freshly seeded generator.
const ByteTable kPermutation = MakePermutation();

// The permutation of each byte's ASCII upper-case form.
ByteTable MakeCaseTable() {
  ByteTable c;
  // Lower-case ASCII letters are mapped to upper case before the lookup, so the secondary hash
  // ignores the case of the first and last bytes.
  for (int i = 0; i < 256; ++i) c[i] = kPermutation[(i >= 'a' && i <= 'z') ? i - 'a' + 'A' : i];
  return c;
}

const ByteTable kCaseTable = MakeCaseTable();

TqzHashWord* AsWord(TqzHashNode* node) { return dynamic_cast<TqzHashWord*>(node); }

}  // namespace

int PrimaryStringHash(QByteArrayView s) {
  unsigned h = 0;
  for (char ch : s) {
    const unsigned t = kPermutation[quint8(ch)];
    // Each byte feeds two rounds of 4 bits each. A 4-bit value shifted by 12 fills only bits 12 to
    // 15, and h >> 4 shrinks the rest, so h stays below 65536.
    h = (((t ^ h) & 15) << 12) ^ (h >> 4);
    h = ((((t >> 4) ^ h) & 15) << 12) ^ (h >> 4);
  }
  // A zero hash is remapped to 1..8 because slot 0 lies outside 1..Capacity. An empty key gives 0
  // % 8 + 1 = 1.
  return h == 0 ? int(s.size() % 8 + 1) : int(h);
}

int SecondaryStringHash(QByteArrayView s) {
  const quint8 first = s.isEmpty() ? 0 : quint8(s.front());
  const quint8 last = s.isEmpty() ? 0 : quint8(s.back());
  // For length 3 and a table value of 40 at the last byte, h is 43, then 43 % 16 + 1 = 12. Adding
  // a table value of 200 at the first byte gives 212, and 212 % 16 + 1 = 5.
  qsizetype h = s.size() + kCaseTable[last];
  h = h % 16 + 1;
  h += kCaseTable[first];
  return int(h % 16 + 1);
}

bool SameBytes(QByteArrayView a, QByteArrayView b) { return a == b; }

TqzHashWord::TqzHashWord(QByteArray s, QObject* obj, bool ownsObj) : S(std::move(s)), Obj(obj), OwnsObj(ownsObj) {}

TqzHashWord::~TqzHashWord() {
  // Obj is deleted only when this entry owns it. Otherwise the object outlives the table.
  if (OwnsObj) delete Obj;
}

TqzHashNode* TqzBaseStringHashList::Item(int index) const {
  return index >= 1 && index <= Capacity() ? items_[index - 1].get() : nullptr;
}

void TqzBaseStringHashList::SetItem(int index, std::unique_ptr<TqzHashNode> node) {
  // A store outside 1..Capacity is dropped silently, so callers call Grow first.
  if (index >= 1 && index <= Capacity()) items_[index - 1] = std::move(node);
}

std::unique_ptr<TqzHashNode> TqzBaseStringHashList::TakeItem(int index) {
  return index >= 1 && index <= Capacity() ? std::move(items_[index - 1]) : nullptr;
}

void TqzBaseStringHashList::Grow(int n) {
  // Grow never shrinks. A first-level table can reach as many slots as the largest primary hash it
  // has seen.
  if (n > Capacity()) items_.resize(n);
}

void TqzBaseStringHashList::Clear() {
  items_.clear();
  // Destroying the unique_ptrs frees the nested tables and every owned object. shrink_to_fit also
  // releases the vector's memory.
  items_.shrink_to_fit();
}

template <class Nested, class... Args>
void TqzBaseStringHashList::AddAt(int index, std::unique_ptr<TqzHashWord> word, Args... args) {
  Grow(index);
  TqzHashNode* node = Item(index);
  if (!node) {
    SetItem(index, std::move(word));
  } else if (auto* nested = dynamic_cast<Nested*>(node)) {
    nested->AddEntry(std::move(word));
  } else {
    // At the first level, args carries SecondaryHash into the new TqzHashItems. At the second
    // level it is empty, and TqzHashStrings is built with no hash.
    auto fresh = std::make_unique<Nested>(args...);
    // Here the slot holds a single entry. It is moved into the new table before word, so the older
    // entry keeps precedence in lookups.
    fresh->AddEntry(std::unique_ptr<TqzHashWord>(static_cast<TqzHashWord*>(TakeItem(index).release())));
    fresh->AddEntry(std::move(word));
    SetItem(index, std::move(fresh));
  }
}

template <class Nested>
TqzHashWord* TqzBaseStringHashList::FindAt(int index, QByteArrayView s, TqzCompareFunction compare) const {
  TqzHashNode* node = Item(index);
  // A direct entry at the slot is the only candidate for this index, and compare decides whether
  // it matches.
  if (TqzHashWord* word = AsWord(node)) return compare(word->S, s) ? word : nullptr;
  if (auto* nested = dynamic_cast<Nested*>(node)) return nested->FindEntry(s, compare);
  return nullptr;
}

void TqzHashStrings::AddEntry(std::unique_ptr<TqzHashWord> word) {
  // Appends at slot Capacity() + 1, so a bucket keeps insertion order.
  Grow(Capacity() + 1);
  SetItem(Capacity(), std::move(word));
}

TqzHashWord* TqzHashStrings::FindEntry(QByteArrayView s, TqzCompareFunction compare) const {
  for (int i = 1; i <= Capacity(); ++i) {
    TqzHashWord* word = AsWord(Item(i));
    if (word && compare(word->S, s)) return word;
  }
  return nullptr;
}

void TqzHashItems::AddEntry(std::unique_ptr<TqzHashWord> word) {
  // Hash here is the secondary hash that the first level passed to this table's constructor.
  const int h = Hash(word->S);
  AddAt<TqzHashStrings>(h, std::move(word));
}

TqzHashWord* TqzHashItems::FindEntry(QByteArrayView s, TqzCompareFunction compare) const {
  return FindAt<TqzHashStrings>(Hash(s), s, compare);
}

TqzStringHashList::TqzStringHashList(TqzHashFunction primaryHash, TqzHashFunction secondaryHash,
                                     TqzCompareFunction compare)
    : TqzBaseStringHashList(primaryHash), SecondaryHash(secondaryHash), Compare(compare) {}

void TqzStringHashList::AddEntry(QByteArray s, QObject* obj, bool ownsObj) {
  auto word = std::make_unique<TqzHashWord>(std::move(s), obj, ownsObj);
  const int h = Hash(word->S);
  AddAt<TqzHashItems>(h, std::move(word), SecondaryHash);
}

TqzHashWord* TqzStringHashList::FindEntry(QByteArrayView s) const { return FindAt<TqzHashItems>(Hash(s), s, Compare); }

QObject* TqzStringHashList::First() {
  // Resets the cursor to the first slot at every level. Before First, index1_ is -1 and Next
  // returns nullptr.
  index1_ = index2_ = index3_ = 1;
  return Next();
}

QObject* TqzStringHashList::Next() {
  // Moves the cursor to the start of the next second-level slot or first-level slot.
  const auto nextSecond = [this] { ++index2_, index3_ = 1; };
  const auto nextFirst = [this] { ++index1_, index2_ = 1, index3_ = 1; };
  // Once the end is reached, index1_ is past Capacity, so later Next calls keep returning nullptr
  // until First is called again.
  while (index1_ >= 1 && index1_ <= Capacity()) {
    TqzHashNode* node = Item(index1_);
    if (TqzHashWord* word = AsWord(node)) {
      nextFirst();
      return word->Obj;
    }
    if (auto* items = dynamic_cast<TqzHashItems*>(node)) {
      while (index2_ <= items->Capacity()) {
        TqzHashNode* sub = items->Item(index2_);
        if (TqzHashWord* word = AsWord(sub)) {
          nextSecond();
          return word->Obj;
        }
        if (auto* bucket = dynamic_cast<TqzHashStrings*>(sub); bucket && index3_ <= bucket->Capacity())
          return AsWord(bucket->Item(index3_++))->Obj;
        // An empty second-level slot or a bucket that has been walked to its end moves on to the
        // next second-level slot.
        nextSecond();
      }
    }
    nextFirst();
  }
  return nullptr;
}

THashTable::THashTable() : TqzStringHashList(PrimaryStringHash, SecondaryStringHash, SameBytes) {}

void THashTable::Add(const QString& s, QObject* obj, bool ownsObj) {
  AddEntry(s.toUtf8(), obj, ownsObj);
  // Every Add is counted, duplicate keys included, because AddEntry never checks for a key that is
  // already present.
  ++count_;
}

QObject* THashTable::Find(const QString& s) const {
  // The key is converted to UTF-8 here too, so lookups hash and compare the same bytes that Add
  // stored.
  const TqzHashWord* word = FindEntry(s.toUtf8());
  return word ? word->Obj : nullptr;
}

void THashTable::Clear() {
  TqzStringHashList::Clear();
  count_ = 0;
}

}  // namespace ov
