/*
 * A list of Item records (text, an object pointer, an integer) kept in a std::vector, with
 * name=value lookup, line and delimited text forms, sorting and change notification. Every
 * mutation brackets itself with Changing and Changed; BeginUpdate and EndUpdate nest a counter so
 * the outermost pair sends OnChanging once at the start and OnChange once at the end. When Sorted,
 * AddItem places each line through Find's binary search and the Duplicates option, while
 * SetStrings and Insert raise. OwnsObjects makes the list delete objects as their lines go.
 */
#include "platform/stringlist.h"

#include "platform/exceptions.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <QFile>

#include <algorithm>

namespace ov {

TStringList::TStringList() = default;

TStringList::TStringList(const QStringList& lines) { Assign(lines); }

// Options come first so that Assign places the lines under other's sorting and duplicate rules.
TStringList::TStringList(const TStringList& other) {
  CopyOptions(other);
  Assign(other);
}

TStringList& TStringList::operator=(const TStringList& other) {
  if (this != &other) Assign(other);
  return *this;
}

TStringList::~TStringList() {
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (Item& item : items_) delete item.object;
}

void TStringList::CopyOptions(const TStringList& other) {
  lineBreak_ = other.lineBreak_;
  nameValueSeparator_ = other.nameValueSeparator_;
  delimiter_ = other.delimiter_;
  quoteChar_ = other.quoteChar_;
  strictDelimiter_ = other.strictDelimiter_;
  sorted_ = other.sorted_;
  duplicates_ = other.duplicates_;
  caseSensitive_ = other.caseSensitive_;
}

// ---- checks and notification --------------------------------------------------------------

void TStringList::CheckIndex(int index) const { CheckListIndex(index, Count()); }

void TStringList::CheckNotSorted() const {
  if (sorted_) throw EListError(QStringLiteral("Operation not allowed on sorted list"));
}

void TStringList::Changing() {
  // Inside BeginUpdate nothing is sent; BeginUpdate itself sent OnChanging at its outermost level.
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  // While updating, the change is only recorded; the outermost EndUpdate calls this again with the
  // counter at zero, which sends OnChange.
  if (updateCount_ > 0) {
    changedWhileUpdating_ = true;
    return;
  }
  if (OnChange) OnChange(this);
}

void TStringList::BeginUpdate() {
  if (updateCount_ == 0) {
    Changing();
    changedWhileUpdating_ = false;
  }
  ++updateCount_;
}

void TStringList::EndUpdate() {
  // An unmatched EndUpdate is ignored, so the counter never goes negative.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0) Changed();
}

int TStringList::CompareStrings(const QString& a, const QString& b) const {
  return caseSensitive_ ? a.compare(b, Qt::CaseSensitive) : a.compare(b, Qt::CaseInsensitive);
}

void TStringList::FreeObject(QObject* object) {
  if (ownsObjects_) delete object;
}

// ---- lines --------------------------------------------------------------------------------

QString TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].text;
}

void TStringList::SetStrings(int index, const QString& s) {
  CheckNotSorted();
  CheckIndex(index);
  Changing();
  items_[size_t(index)].text = s;
  Changed();
}

QObject* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].object;
}

void TStringList::SetObjects(int index, QObject* object) {
  CheckIndex(index);
  Changing();
  Item& item = items_[size_t(index)];
  // Storing the same object again must not free it; only a replaced object is freed.
  if (item.object != object) FreeObject(item.object);
  item.object = object;
  Changed();
}

qint64 TStringList::Data(int index) const {
  CheckIndex(index);
  return items_[size_t(index)].data;
}

void TStringList::SetData(int index, qint64 value) {
  CheckIndex(index);
  Changing();
  items_[size_t(index)].data = value;
  Changed();
}

int TStringList::AddItem(Item item) {
  int index = Count();
  if (sorted_) {
    // On a sorted list Find gives the insertion point. With dupAccept it is the first equal line
    // and the loop below steps past the run, so the new duplicate follows the old ones: adding b
    // to a,b,b,c inserts at 3.
    if (Find(item.text, index)) {
      if (duplicates_ == dupIgnore) return index;
      if (duplicates_ == dupError) throw EListError(QStringLiteral("String list does not allow duplicates"));
      while (index < Count() && CompareStrings(items_[size_t(index)].text, item.text) == 0) ++index;
    }
  }
  InsertItem(index, std::move(item));
  return index;
}

void TStringList::InsertItem(int index, Item item) {
  Changing();
  items_.insert(items_.begin() + index, std::move(item));
  Changed();
}

int TStringList::Add(const QString& s) { return AddItem(Item{s, nullptr, 0}); }

int TStringList::AddObject(const QString& s, QObject* object) { return AddItem(Item{s, object, 0}); }

int TStringList::AddData(const QString& s, qint64 data) { return AddItem(Item{s, nullptr, data}); }

void TStringList::AddStrings(const TStringList& other) {
  BeginUpdate();
  // Iterates a copy of other's items so that adding a list to itself sees a fixed set of lines
  // while items_ grows.
  for (const Item& item : std::vector<Item>(other.items_)) AddItem(item);
  EndUpdate();
}

void TStringList::AddStrings(const QStringList& lines) {
  BeginUpdate();
  for (const QString& line : lines) Add(line);
  EndUpdate();
}

void TStringList::Insert(int index, const QString& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(int index, const QString& s, QObject* object) {
  CheckNotSorted();
  CheckListIndex(index, Count() + 1);  // Count(): at the end
  InsertItem(index, Item{s, object, 0});
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  QObject* object = items_[size_t(index)].object;
  // The line leaves the vector before its object is freed, so the list holds no pointer to a freed
  // object.
  items_.erase(items_.begin() + index);
  FreeObject(object);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  // Items are swapped out first, so the list is already empty while the objects are freed.
  old.swap(items_);
  for (Item& item : old) FreeObject(item.object);
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  std::swap(items_[size_t(index1)], items_[size_t(index2)]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  Changing();
  // newIndex is the final position after removal: a,b,c with Move(0, 2) gives b,c,a.
  Item item = std::move(items_[size_t(curIndex)]);
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, std::move(item));
  Changed();
}

void TStringList::Assign(const TStringList& other) {
  if (this == &other) return;
  BeginUpdate();
  Clear();
  std::vector<Item> copy = other.items_;
  // A sorted target re-adds each item through AddItem, so its duplicate rule may drop lines; an
  // unsorted one takes the copy as is. Either way at most one OnChanging/OnChange pair is sent.
  if (sorted_) {
    for (Item& item : copy) AddItem(std::move(item));
  } else {
    items_ = std::move(copy);
  }
  changedWhileUpdating_ = true;
  EndUpdate();
}

void TStringList::Assign(const QStringList& lines) {
  BeginUpdate();
  Clear();
  AddStrings(lines);
  EndUpdate();
}

bool TStringList::Equals(const TStringList& other) const {
  if (Count() != other.Count()) return false;
  // Compares text exactly, ignoring CaseSensitive, objects and integers.
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].text != other.items_[size_t(i)].text) return false;
  return true;
}

// ---- search -------------------------------------------------------------------------------

int TStringList::IndexOf(const QString& s) const {
  if (sorted_) {
    int index = 0;
    // Sorted lists use the binary search: with dupIgnore or dupError that is any equal line, with
    // dupAccept the first.
    return Find(s, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(items_[size_t(i)].text, s) == 0) return i;
  return -1;
}

int TStringList::IndexOfName(const QString& name) const {
  for (int i = 0; i < Count(); ++i) {
    const QString& text = items_[size_t(i)].text;
    // Only the first separator splits, and a line without one never matches: "a=b=c" has the name
    // a.
    const int sep = int(text.indexOf(nameValueSeparator_));
    if (sep >= 0 && CompareStrings(text.left(sep), name) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const QObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].object == object) return i;
  return -1;
}

bool TStringList::Find(const QString& s, int& index) const {
  if (!sorted_) {
    index = IndexOf(s);
    return index >= 0;
  }
  int low = 0, high = Count() - 1;
  bool found = false;
  while (low <= high) {
    const int mid = (low + high) / 2;
    const int c = CompareStrings(items_[size_t(mid)].text, s);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Any equal line ends the search when duplicates are not accepted, since low = mid makes
        // low exceed high. With dupAccept the search keeps going left, so low ends at the first
        // equal line. Finding b in a,b,c: mid 1 matches, index 1.
        if (duplicates_ != dupAccept) low = mid;
      }
    }
  }
  // When not found, low is where s would be inserted: c in a,b,d gives 2.
  index = low;
  return found;
}

// ---- name=value ---------------------------------------------------------------------------

QString TStringList::Names(int index) const {
  const QString text = Strings(index);
  const int sep = int(text.indexOf(nameValueSeparator_));
  return sep >= 0 ? text.left(sep) : QString();
}

QString TStringList::ValueFromIndex(int index) const {
  const QString text = Strings(index);
  const int sep = int(text.indexOf(nameValueSeparator_));
  return sep >= 0 ? text.mid(sep + 1) : QString();
}

void TStringList::SetValueFromIndex(int index, const QString& value) {
  const QString name = Names(index);
  // An empty value deletes the line rather than leaving "name=".
  if (value.isEmpty()) {
    Delete(index);
    return;
  }
  const QString line = name + nameValueSeparator_ + value;
  // SetStrings refuses on a sorted list, so the line is deleted and re-added at its sorted place,
  // starting with no object and integer 0.
  if (sorted_) {
    Delete(index);
    Add(line);
  } else {
    SetStrings(index, line);
  }
}

QString TStringList::Values(const QString& name) const {
  const int index = IndexOfName(name);
  return index >= 0 ? ValueFromIndex(index) : QString();
}

void TStringList::SetValues(const QString& name, const QString& value) {
  const int index = IndexOfName(name);
  if (index >= 0) {
    SetValueFromIndex(index, value);
  } else if (!value.isEmpty()) {
    Add(name + nameValueSeparator_ + value);
  }
}

// ---- text forms ---------------------------------------------------------------------------

QString TStringList::Text() const {
  QString text;
  // Every line, the last included, is followed by the break, so an empty list gives empty text.
  for (const Item& item : items_) text += item.text + lineBreak_;
  return text;
}

void TStringList::SetText(const QString& text) {
  BeginUpdate();
  Clear();
  int start = 0;
  const int n = text.size();
  for (int i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    Add(text.mid(start, i - start));
    // CR LF counts as one break, while CR alone and LF alone each end a line, so "a\n\nb" gives a,
    // an empty line, b.
    if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // Text after the last break is a final line; a trailing break adds none, and empty text gives an
  // empty list.
  if (start < n) Add(text.mid(start));
  EndUpdate();
}

namespace {

QString QuoteItem(const QString& s, QChar delimiter, QChar quote, bool strict) {
  bool needs = s.isEmpty();
  for (QChar c : s) {
    if (c == delimiter || c == quote || (!strict && c.unicode() <= ' ')) {
      needs = true;
      break;
    }
  }
  if (!needs) return s;
  // Inner quotes are doubled: say "hi" is written as "say ""hi""".
  QString doubled = s;
  doubled.replace(quote, QString(2, quote));
  return quote + doubled + quote;
}

}  // namespace

QString TStringList::DelimitedText() const {
  QStringList parts;
  for (const Item& item : items_) parts << QuoteItem(item.text, delimiter_, quoteChar_, strictDelimiter_);
  return parts.join(delimiter_);
}

void TStringList::SetDelimitedText(const QString& text) {
  BeginUpdate();
  Clear();
  const int n = text.size();
  // Without StrictDelimiter any character up to the space counts as a blank, separating items like
  // the delimiter does.
  auto isBlank = [&](int i) { return !strictDelimiter_ && text.at(i).unicode() <= ' '; };
  int i = 0;
  while (!strictDelimiter_ && i < n && isBlank(i)) ++i;
  while (i < n) {
    QString item;
    // An item: plain characters and quoted sections, up to a delimiter (or blank).
    while (i < n && text.at(i) != delimiter_ && !isBlank(i)) {
      // A quoted section runs to the next single quote char, taking a doubled one as a literal;
      // the quotes are dropped, so name="x y" reads as name=x y.
      if (text.at(i) == quoteChar_) {
        ++i;
        while (i < n) {
          if (text.at(i) == quoteChar_) {
            if (i + 1 < n && text.at(i + 1) == quoteChar_) {
              item += quoteChar_;
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          item += text.at(i++);
        }
      } else {
        item += text.at(i++);
      }
    }
    Add(item);
    while (i < n && isBlank(i)) ++i;
    // Tracing a, "b c",,d when not strict: a, then b c, then an empty item between the two commas,
    // then d.
    if (i < n && text.at(i) == delimiter_) {
      ++i;
      while (i < n && isBlank(i)) ++i;
      if (i == n) Add(QString());  // a trailing delimiter ends with an empty item
    }
  }
  EndUpdate();
}

QString TStringList::CommaText() const {
  TStringList copy;
  // The copy has default options, ',' and '"' and not strict, so the result is comma form whatever
  // this list's delimiter; its OwnsObjects is off, so destroying it frees nothing.
  copy.items_ = items_;
  return copy.DelimitedText();
}

void TStringList::SetCommaText(const QString& text) {
  const QChar delimiter = delimiter_, quote = quoteChar_;
  const bool strict = strictDelimiter_;
  delimiter_ = QLatin1Char(',');
  quoteChar_ = QLatin1Char('"');
  strictDelimiter_ = false;
  try {
    SetDelimitedText(text);
  } catch (...) {
    delimiter_ = delimiter, quoteChar_ = quote, strictDelimiter_ = strict;
    throw;
  }
  delimiter_ = delimiter, quoteChar_ = quote, strictDelimiter_ = strict;
}

// ---- sorting ------------------------------------------------------------------------------

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sorting happens before the flag is set; turning Sorted off keeps the current order.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  caseSensitive_ = value;
  // A sorted list is re-sorted so that Find's binary search matches the new comparison.
  if (sorted_) Sort();
}

void TStringList::Sort() {
  CustomSort([](TStringList* list, int a, int b) {
    return list->CompareStrings(list->items_[size_t(a)].text, list->items_[size_t(b)].text);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  if (Count() < 2) return;
  Changing();
  QuickSort(compare);
  Changed();
}

// Stable sort of the items through the index-based comparison: the comparison reads the items
// in place, so the order is computed on indexes and applied afterwards.
void TStringList::QuickSort(const TStringListSortCompare& compare) {
  std::vector<int> order(items_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[size_t(i)]));
  items_ = std::move(sorted);
}

// ---- conversions and files ----------------------------------------------------------------

QStringList TStringList::ToQStringList() const {
  QStringList list;
  list.reserve(Count());
  for (const Item& item : items_) list << item.text;
  return list;
}

void TStringList::LoadFromFile(const QString& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(stream);
}

void TStringList::SaveToFile(const QString& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(stream);
}

// Reads from the stream's current position, not its start, and decodes UTF-8; the text then splits
// as in SetText.
void TStringList::LoadFromStream(TStream& stream) { SetText(QString::fromUtf8(stream.ReadAll())); }

void TStringList::SaveToStream(TStream& stream) const { stream.WriteBuffer(Text().toUtf8()); }

}  // namespace ov
