// Base classes of the SELECT parse tree: the owner list, lists, names and the catalogue access.
#pragma once

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ov {

// Base of every parse object. Parse objects are created through a TParserOwnerList, except the
// names the lexer shares between statements.
class TParserBaseObject {
 public:
  virtual ~TParserBaseObject() = default;
  // Run-time class name, as the error texts of the tree name it.
  virtual QString ClassName() const { return QStringLiteral("TParserBaseObject"); }

 protected:
  TParserBaseObject() = default;
  TParserBaseObject(const TParserBaseObject&) = delete;
  TParserBaseObject& operator=(const TParserBaseObject&) = delete;
};

// Owns every parse object of one statement, allocated from one arena that Clear releases at
// once. An object whose construction fails is never added.
class TParserOwnerList {
 public:
  TParserOwnerList() = default;
  TParserOwnerList(const TParserOwnerList&) = delete;
  TParserOwnerList& operator=(const TParserOwnerList&) = delete;
  ~TParserOwnerList() { Clear(); }

  template <class T, class... Args>
  T* New(Args&&... args) {
    void* memory = arena_.allocate(sizeof(T), alignof(T));
    T* object = new (memory) T(std::forward<Args>(args)...);  // a throwing constructor leaves only arena bytes
    objects_.push_back(object);
    return object;
  }
  // Destroys every object, last created first.
  void Clear();
  int Count() const { return int(objects_.size()); }

 private:
  alignas(std::max_align_t) std::byte firstBlock_[16384];  // kept across statements
  std::pmr::monotonic_buffer_resource arena_{firstBlock_, sizeof(firstBlock_)};
  std::vector<TParserBaseObject*> objects_;
};

// The object as class T, or null when it is null or of another class.
template <class T>
T* ParserCast(TParserBaseObject* object) {
  static_assert(std::is_final_v<T>, "an exact class test needs a final class");
  return object && typeid(*object) == typeid(T) ? static_cast<T*>(object) : nullptr;
}

// A list of parse objects that does not own its entries; entries may be null.
class TParserObjectList final : public TParserBaseObject {
 public:
  QString ClassName() const override { return QStringLiteral("TParserObjectList"); }
  void Add(TParserBaseObject* item) { items_.append(item); }
  // Appends all entries of source in order; nothing when source is null.
  void AddFrom(const TParserObjectList* source);
  int Count() const { return int(items_.size()); }
  TParserBaseObject* Items(int index) const { return items_.at(index); }

 private:
  QVarLengthArray<TParserBaseObject*, 4> items_;
};

// A name scanned by the lexer: an identifier or a variable.
class TParserVar final : public TParserBaseObject {
 public:
  explicit TParserVar(const QString& name) : name_(name) {}
  QString ClassName() const override { return QStringLiteral("TParserVar"); }
  const QString& Name() const { return name_; }

 private:
  QString name_;
};

// The catalogue reads of the parse tree. Names are compared exactly as stored.
class TParserCatalog {
 public:
  virtual ~TParserCatalog() = default;
  // Columns of a table or view in position order, else the output parameters of a selectable
  // procedure in parameter order; empty for any other name.
  virtual QStringList SelectableFields(const QString& name) = 0;
  // Input parameters of a procedure in parameter order.
  virtual QStringList ProcedureInputs(const QString& name) = 0;
};

// A parse object that reads the catalogue.
class TParserIBDBObject : public TParserBaseObject {
 public:
  explicit TParserIBDBObject(TParserCatalog* aIBDBObject);
  QString ClassName() const override { return QStringLiteral("TParserIBDBObject"); }
  TParserCatalog& Catalog() const { return *catalog_; }

 private:
  TParserCatalog* catalog_;
};

}  // namespace ov
