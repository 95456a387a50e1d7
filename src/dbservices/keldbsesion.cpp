/*
 * Keeps one TCacheConexion per database object in a function-local hash. De finds or creates it,
 * drops it when the database object is destroyed, and empties it whenever the database's
 * connection serial differs from the one seen last; Vaciar empties without creating.
 */
#include "dbservices/keldbsesion.h"

#include "firebird/ibdatabase.h"

#include <QObject>

namespace ov {

namespace {

// The caches by database; one goes with its database.
QHash<TIBDatabase*, TCacheConexion>& Caches() {
  static QHash<TIBDatabase*, TCacheConexion> caches;
  return caches;
}

}  // namespace

TCacheConexion& TCacheConexion::De(TIBDatabase* database) {
  auto& caches = Caches();
  auto found = caches.find(database);
  if (found == caches.end()) {
    found = caches.insert(database, TCacheConexion());
    QObject::connect(database, &QObject::destroyed, [database] { Caches().remove(database); });
  }
  // A new serial means a reconnect, so rows read under the old connection are discarded here, on
  // first use.
  if (found->serial_ != database->ConnectionSerial()) {
    found->entries_.clear();
    found->serial_ = database->ConnectionSerial();
  }
  return *found;
}

void TCacheConexion::Vaciar(TIBDatabase* database) {
  // A database never seen by De has nothing to empty and no entry is made.
  if (auto found = Caches().find(database); found != Caches().end()) found->entries_.clear();
}

}  // namespace ov
