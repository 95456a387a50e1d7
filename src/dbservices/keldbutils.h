// Database services: connection strings, creating and freeing the data-access components with
// the program's parameters, stored-procedure calls and the debug log written to the database.
// The other service routines (server information, settings store, metadata lists, SELECT
// parsing) are declared in the headers included at the end.
#pragma once

#include <QString>
#include <QVariant>

class QObject;

namespace ov {

class TIBDatabase;
class TIBTransaction;
class TIBQuery;

// Splits a connection string "[host[/service]:]path". The first ':' decides: at the third
// character or later, the text before it is the host part; otherwise (none, or a drive letter)
// the whole string is a local path, with Server "localhost". Service is "gds_db" unless the host
// part names one; Folder and FileName split the path at its last '/' (else its last '\'),
// Folder "." when there is none. True for a local path.
bool ParseDBName(const QString& DBName, QString& Server, QString& Service, QString& Folder, QString& FileName,
                 QString& FolderAndFile);
// The name the client library attaches to: a local path itself while the embedded engine opens
// local files (IBClientIsEmbedded), otherwise host + "/" + service + ":" + path.
QString IBAttachName(const QString& dbName);

// Creates what is null and connects: a database for DBName (attach name as IBAttachName, the
// credentials, connection character set always WIN1252; its default transaction becomes the
// given or created transaction), a transaction with the program's words (read when not
// ReadWrite, nowait, then concurrency or rec_version + read_committed), and binds the query to
// both when it lacks either. A given database is connected when it is not. Starts the
// transaction when asked. Whatever this call created is freed again (and its variable nulled)
// when a later step fails. Returns whether the transaction was already active.
bool CreateIBObjects(const QString& DBName, const QString& UserName, const QString& RoleName, const QString& Password,
                     TIBDatabase*& Database, TIBTransaction*& Transaction, bool StartTransaction, bool ReadWrite,
                     bool Concurrency);
bool CreateIBObjects(const QString& DBName, const QString& UserName, const QString& RoleName, const QString& Password,
                     TIBDatabase*& Database, TIBTransaction*& Transaction, TIBQuery*& Query, bool StartTransaction,
                     bool ReadWrite, bool Concurrency);

// Shuts a data-access object down as its class requires (an active security service detached,
// a connected database disconnected, an active transaction rolled back, an open select query
// closed); failures are swallowed.
void ShutDownIBObject(QObject* object);
// Lets the keeper of the object give it up before it is freed: a query of a connection object's
// pool leaves its pool, which raises for a pool's default query (see TKelDB::UnregisterQuery).
void ReleaseIBObject(QObject* object);
// Releases the object, shuts it down, frees it and nulls the variable; nothing for null.
template <class T>
void FreeIBObject(T*& object) {
  if (!object) return;
  ReleaseIBObject(object);
  ShutDownIBObject(object);
  delete object;
  object = nullptr;
}

// Runs "execute procedure" with the procedure's declared input parameters taken in order from
// InValues (a one-dimensional QVariantList; anything else counts as no values). Trailing
// parameters with defaults may be left out; otherwise a different count raises "Número de
// parámetros de entrada está mal". OutValues becomes the list of output values (blobs as text,
// nulls as null) or stays invalid when there are none. A transaction started here is committed
// at the end, an active one is committed retaining when asked, on every path.
void ExecuteProcedure(TIBTransaction* Transaction, const QString& ProcName, const QVariant& InValues,
                      bool CommitRetaining, QVariant& OutValues);

// Writes a debug row through procedure Z_REGISTRA_DEPURACION (the first 60 characters of
// Objeto, the first 255 of Texto). Nothing without a transaction; one started here is
// committed, or rolled back on failure.
void RegistrarDepuracion(const QString& Objeto, const QString& Texto, TIBTransaction* Transaction);

}  // namespace ov

#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/keldbparse.h"
#include "dbservices/keldbserverinfo.h"
#include "dbservices/keldbsettings.h"
