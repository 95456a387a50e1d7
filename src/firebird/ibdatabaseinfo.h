#pragma once
// Facts an attached database gives about itself: dialect, page size, allocated pages and the
// users attached.

#include <QPointer>

#include "firebird/ibdatabase.h"
#include "platform/component.h"
#include "platform/stringlist.h"

namespace ov {

class TIBDatabaseInfo : public TComponent {
  Q_OBJECT
  Q_PROPERTY(ov::TIBDatabase* Database READ Database WRITE SetDatabase)

 public:
  explicit TIBDatabaseInfo(ComponentCore* owner = nullptr);

  // The database asked; it clears itself when the database is freed. Without one every
  // question raises code 24 "Database not assigned".
  TIBDatabase* Database() const { return database_; }
  void SetDatabase(TIBDatabase* database) { database_ = database; }

  int PageSize();
  // Allocated pages.
  int Allocation();
  // 1 when the server does not know the item.
  int DBSQLDialect();
  // One name per attachment; the same list object on every call, with fresh contents.
  TStringList& UserNames();

 private:
  // The reply to a one-item request; a failed call raises the server's error.
  QByteArray Ask(unsigned char item, int bufferSize);
  int NumericItem(unsigned char item);

  QPointer<TIBDatabase> database_;
  TStringList userNames_;
};

}  // namespace ov
