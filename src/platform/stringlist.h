// TStringList: a list of text lines, each with an optional object reference and an integer,
// with name=value access, delimited text, sorting and change notification.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ov {

class TStream;
class TStringList;

enum TDuplicates { dupIgnore, dupAccept, dupError };
using TStringsNotifyEvent = std::function<void(TStringList* sender)>;
// <0, 0, >0 for the lines at index1 and index2.
using TStringListSortCompare = std::function<int(TStringList* list, int index1, int index2)>;

class TStringList {
 public:
  TStringList();
  explicit TStringList(const QStringList& lines);
  TStringList(const TStringList& other);             // copies lines, objects and options
  TStringList& operator=(const TStringList& other);  // as Assign
  virtual ~TStringList();

  // Lines. An index outside 0..Count()-1 raises EListError "List index (<i>) out of bounds".
  int Count() const { return int(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  QString Strings(int index) const;
  QString operator[](int index) const { return Strings(index); }
  void SetStrings(int index, const QString& s);  // not allowed on a sorted list
  // Object slot: a plain reference (freed with the line only with OwnsObjects).
  QObject* Objects(int index) const;
  void SetObjects(int index, QObject* object);
  // Integer slot of a line, separate from the object slot.
  qint64 Data(int index) const;
  void SetData(int index, qint64 value);

  // Adding: on a sorted list the line goes to its sorted place; a duplicate is skipped
  // (dupIgnore, the index of the existing line is returned) or raises EListError
  // "String list does not allow duplicates" (dupError).
  int Add(const QString& s);
  int AddObject(const QString& s, QObject* object);
  int AddData(const QString& s, qint64 data);
  void AddStrings(const TStringList& other);
  void AddStrings(const QStringList& lines);
  void Append(const QString& s) { Add(s); }
  // Insert on a sorted list raises EListError "Operation not allowed on sorted list".
  void Insert(int index, const QString& s);
  void InsertObject(int index, const QString& s, QObject* object);
  void Delete(int index);
  void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  // Copies lines, objects, integers (not the options) from other.
  void Assign(const TStringList& other);
  void Assign(const QStringList& lines);
  bool Equals(const TStringList& other) const;  // same lines in the same order

  int IndexOf(const QString& s) const;
  int IndexOfName(const QString& name) const;
  int IndexOfObject(const QObject* object) const;
  // Sorted lists: binary search; true when found, index = position or insertion point.
  bool Find(const QString& s, int& index) const;

  // Name=value lines: Names is the text before the first NameValueSeparator (empty when there
  // is none), ValueFromIndex the text after it. Values(name) finds the first line of that name
  // (CaseSensitive rules) and is empty when there is none. SetValues replaces the value, appends
  // a new line, or deletes the line when value is empty.
  QString Names(int index) const;
  QString ValueFromIndex(int index) const;
  void SetValueFromIndex(int index, const QString& value);
  QString Values(const QString& name) const;
  void SetValues(const QString& name, const QString& value);
  QChar NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(QChar c) { nameValueSeparator_ = c; }

  // Text: every line followed by LineBreak() ("\n" by default). Setting splits at CR LF, LF or
  // CR; a final line break adds no empty line.
  QString Text() const;
  void SetText(const QString& text);
  QString LineBreak() const { return lineBreak_; }
  void SetLineBreak(const QString& lineBreak) { lineBreak_ = lineBreak; }

  // Delimited text: lines joined by Delimiter; a line holding the delimiter, the quote char, a
  // blank or control character (unless StrictDelimiter), or nothing, is written in QuoteChar
  // quotes with inner quotes doubled. Reading: a quoted section (anywhere in an item, for
  // example after "name=") is taken literally, with doubled quotes read as one and the quotes
  // removed; without StrictDelimiter blanks and control characters also separate items and are
  // skipped around them. CommaText is DelimitedText with ',' and '"', never strict.
  QString DelimitedText() const;
  void SetDelimitedText(const QString& text);
  QString CommaText() const;
  void SetCommaText(const QString& text);
  QChar Delimiter() const { return delimiter_; }
  void SetDelimiter(QChar c) { delimiter_ = c; }
  QChar QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(QChar c) { quoteChar_ = c; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool value) { strictDelimiter_ = value; }

  // Options. Setting Sorted sorts the list at once.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool value) { ownsObjects_ = value; }
  void Sort();
  void CustomSort(const TStringListSortCompare& compare);

  // Change notification: OnChanging before and OnChange after every change, held back while
  // BeginUpdate is in effect (EndUpdate of the outermost level sends one pair).
  TStringsNotifyEvent OnChange;
  TStringsNotifyEvent OnChanging;
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  QStringList ToQStringList() const;
  void LoadFromFile(const QString& fileName);  // UTF-8
  void SaveToFile(const QString& fileName) const;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;

  // Range-for over the lines.
  class const_iterator {
   public:
    const_iterator(const TStringList* list, int index) : list_(list), index_(index) {}
    QString operator*() const { return list_->Strings(index_); }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return index_ != o.index_; }

   private:
    const TStringList* list_;
    int index_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, Count()); }

 protected:
  virtual void Changing();
  virtual void Changed();
  int CompareStrings(const QString& a, const QString& b) const;

 private:
  struct Item {
    QString text;
    QObject* object = nullptr;
    qint64 data = 0;
  };
  void CheckIndex(int index) const;
  void CheckNotSorted() const;
  int AddItem(Item item);
  void InsertItem(int index, Item item);
  void FreeObject(QObject* object);
  void QuickSort(const TStringListSortCompare& compare);
  void CopyOptions(const TStringList& other);

  std::vector<Item> items_;
  QString lineBreak_ = QStringLiteral("\n");
  QChar nameValueSeparator_ = QLatin1Char('=');
  QChar delimiter_ = QLatin1Char(',');
  QChar quoteChar_ = QLatin1Char('"');
  bool strictDelimiter_ = false;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  int updateCount_ = 0;
  bool changedWhileUpdating_ = false;
};

// The base name of the original toolkit's abstract list; the same class here.
using TStrings = TStringList;

}  // namespace ov
