// Base classes of the SELECT parse tree: the owner list, lists, names and the catalogue access.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace ov {

// Base of every parse object. Parse objects are created only through a TParserOwnerList.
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

// Owns every parse object of one statement. An object whose construction fails is never added.
class TParserOwnerList {
 public:
  template <class T, class... Args>
  T* New(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* result = object.get();
    objects_.push_back(std::move(object));
    return result;
  }
  void Clear() { objects_.clear(); }
  int Count() const { return int(objects_.size()); }

 private:
  std::vector<std::unique_ptr<TParserBaseObject>> objects_;
};

// A list of parse objects that does not own its entries; entries may be null.
class TParserObjectList : public TParserBaseObject {
 public:
  QString ClassName() const override { return QStringLiteral("TParserObjectList"); }
  void Add(TParserBaseObject* item) { items_.append(item); }
  // Appends all entries of source in order; nothing when source is null.
  void AddFrom(const TParserObjectList* source);
  int Count() const { return int(items_.size()); }
  TParserBaseObject* Items(int index) const { return items_.at(index); }

 private:
  QList<TParserBaseObject*> items_;
};

// A name scanned by the lexer: an identifier or a variable.
class TParserVar : public TParserBaseObject {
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
