// Default values for new records: a collection of (field name, value) pairs a component publishes.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace ov {

class TIBFBDefaultValues;

// One default value: the field that receives it and the value.
class TIBFBDefaultValue : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
  Q_PROPERTY(QVariant FieldValue READ FieldValue WRITE SetFieldValue)

 public:
  const QString& FieldName() const { return fieldName_; }
  // Neither writer notifies the collection.
  virtual void SetFieldName(const QString& value);
  const QVariant& FieldValue() const { return fieldValue_; }
  virtual void SetFieldValue(const QVariant& value);

  // The owning collection.
  TIBFBDefaultValues* Collection() const { return collection_; }
  // The position in the collection.
  int Index() const;
  // Copies name and value inside one update bracket of the collection.
  void Assign(const TIBFBDefaultValue& source);

 private:
  friend class TIBFBDefaultValues;
  explicit TIBFBDefaultValue(TIBFBDefaultValues* collection) : collection_(collection) {}

  TIBFBDefaultValues* collection_;
  QString fieldName_;
  QVariant fieldValue_;
};

// The collection; it owns its items and keeps NameSummary, the items' field names joined by
// "-", rebuilt at every update notification. A QObject, so that a component can publish it.
class TIBFBDefaultValues : public QObject {
  Q_OBJECT

 public:
  // Owner: the component that publishes the collection (not owned).
  explicit TIBFBDefaultValues(QObject* Owner = nullptr) : owner_(Owner) {}
  ~TIBFBDefaultValues() override = default;

  QObject* GetOwner() const { return owner_; }
  const QString& NameSummary() const { return nameSummary_; }

  int Count() const { return int(items_.size()); }
  // Raises for an index out of range.
  TIBFBDefaultValue* Items(int Index) const;
  // Copies name and value of value into the item at index.
  void SetItems(int index, const TIBFBDefaultValue& value);
  TIBFBDefaultValue* Add();
  void Delete(int index);
  void Clear();
  // Replaces the items by copies of the source's items.
  void Assign(const TIBFBDefaultValues& Source);

  // Update bracket: notifications are held until the outermost EndUpdate.
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();

 protected:
  // The update notification: rebuilds NameSummary.
  virtual void Update();

 private:
  void Changed();

  QObject* owner_;
  std::vector<std::unique_ptr<TIBFBDefaultValue>> items_;
  QString nameSummary_;
  int updateCount_ = 0;
};

}  // namespace ov
