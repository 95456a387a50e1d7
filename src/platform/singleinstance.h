// One running instance per user: a lock file and a local channel named after an identifier.
#pragma once

#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace ov {

class TSingleInstance {
 public:
  // Nothing is taken yet. The files lie in this user's private folder (UserRuntimeFolder) and are
  // named after identifier and the user id; without such a folder nothing is checked.
  explicit TSingleInstance(const QString& identifier);
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  // True when another process holds the identifier. Otherwise this object takes it (a lock left
  // by a process that died is taken over) and keeps it, with its channel open, until Release()
  // or its end.
  bool AnotherInstanceRuns();
  bool IsHeld() const;
  void Release();

  // The path of the channel (the lock file is this + ".lock"); empty without a private folder.
  QString ServerName() const { return serverName_; }

 private:
  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace ov
