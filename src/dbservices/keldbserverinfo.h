// Facts about the database server behind a connection string: kind and version, operating
// system and root folder, security databases, attached users, database size, forced writes,
// and whether local files are opened by the embedded engine.
#pragma once

#include <QString>

#include <ibase.h>

namespace ov {

class TIBDatabase;
class TIBTransaction;
class TStringList;

enum TDBTYPE { DBTYPE_UNKNOWN = 0, DBTYPE_IB = 1, DBTYPE_FB = 2, DBTYPE_SQLSERVER = 3 };

// Whether a connection string without host is opened in this process by the embedded engine.
// Rule: the one client library on Linux serves both ways (its Engine12 provider opens a plain
// path in-process), so the size of the library tells nothing; local paths are opened embedded
// unless the configuration chose the server (SetIBClientEmbedded(false)), which reaches them
// through host "localhost". The first call logs the loaded library's name and size.
bool IBClientIsEmbedded();
void SetIBClientEmbedded(bool embedded);

// Port of the companion service that names the program's security database (default 15000).
int SecurityServicePort();
void SetSecurityServicePort(int port);

// Server kind and version through the service manager, and for SYSDBA the server's root folder.
// False (logged) when the server cannot be asked.
bool GetServerInfo(const QString& DBName, const QString& UserName, const QString& Password, TDBTYPE& DBType,
                   QString& Version, QString& SO, int& MayorVer, int& MinorVer, QString& Location);
// The security file name of a server kind and major version; empty for other kinds.
QString SecurityFileName(TDBTYPE dbType, int mayorVer);
// The server's security database and the program's own one ("vetrasec.fdb" in the server's
// root folder, else as the companion service names it), both as connection strings; each is
// kept only when it can be attached to. False when the server cannot be asked.
bool GetSecurityDB(const QString& DBName, const QString& UserName, const QString& Password, QString& SecurityDB,
                   QString& VetraSecDB, bool& Changed, bool AskService);
// Asks the companion service on the database's host for the program's security database: sends
// "VETRA_SEC:" + service + CR LF and reads up to ';' within 3 seconds. Only a plain absolute
// path on that host is taken (as host/service:path); any other reply counts as "ERROR". False
// when no connection could be made.
bool QuerySecurityService(const QString& DBName, QString& VetraSecDB);
// One line user=address per attachment; the count, or -1 (logged) on failure.
int GetConnectedUsers(TIBDatabase* Database, TStringList* UserList);
// Page size and allocated pages; false (logged) when they cannot be read.
bool GetDBSize(TIBDatabase* Database, qint64& PageSize, qint64& Pages);
// The forced-writes mode read from MON$DATABASE on the transaction's database.
bool GetForcedWrites(TIBTransaction* Transaction);
// Switches forced writes with a short attachment of SYSDBA to DBName (the attach name).
void SetForcedWrites(const QString& DBName, const QString& UserName, const QString& Password, bool Value);
// Raises EIBError with Context and the messages of the status vector when it holds an error.
void CheckIBStatus(const QString& Context, const ISC_STATUS* StatusVector);

}  // namespace ov
