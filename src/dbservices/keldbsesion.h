// What a connection reads once and keeps while it lasts: catalogue and dictionary rows, which do
// not change while the program runs. Kept per connection because the rows carry the connected
// user's own protections; a new connection (another user, or the same after a reconnect) starts
// empty, and the dictionary editor empties it when it saves.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>

namespace ov {

class TIBDatabase;

class TCacheConexion {
 public:
  // The cache of the database's current connection.
  static TCacheConexion& De(TIBDatabase* database);
  // Forgets what the database's connection read (the dictionary was changed).
  static void Vaciar(TIBDatabase* database);

  // The value kept under key, made by make at its first use. An exception of make keeps nothing.
  template <class T>
  const T& Valor(const QString& key, const std::function<T()>& make) {
    std::shared_ptr<void>& entry = entries_[key];
    if (!entry) {
      try {
        entry = std::make_shared<T>(make());
      } catch (...) {
        entries_.remove(key);
        throw;
      }
    }
    return *static_cast<const T*>(entry.get());
  }

 private:
  quint64 serial_ = 0;
  QHash<QString, std::shared_ptr<void>> entries_;
};

}  // namespace ov
