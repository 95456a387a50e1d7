/*
 * Turns a connection string into its parts and into the name the client attaches to, builds
 * database, transaction and query objects with the program's parameters, and calls stored
 * procedures. CreateIBObjects creates only what the caller passes as null, connecting and starting
 * as asked. It relies on CreatedGuard, which holds a reference to the caller's variable, to free
 * and null what it created if a later step throws. ExecuteProcedure reads the procedure's input
 * parameters from the catalogue (kept per connection) and builds an execute statement with one
 * marker per value. It then ends the transaction through EndServiceTransaction on both the normal
 * and the failing path.
 */
#include "dbservices/keldbutils.h"

#include <memory>
#include <optional>

#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibservices.h"
#include "firebird/ibsql.h"
#include "firebird/ibutils.h"
#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/variants.h"

namespace ov {

bool ParseDBName(const QString& DBName, QString& Server, QString& Service, QString& Folder, QString& FileName,
                 QString& FolderAndFile) {
  Server.clear();
  Service.clear();
  Folder.clear();
  FileName.clear();
  bool local = false;
  const int colon = DBName.indexOf(':');
  // Example: "C:\db\x.fdb" has its colon at index 1, so it is local; "srv/3051:/data/x.fdb" gives
  // Server "srv", Service "3051" and path "/data/x.fdb".
  if (colon >= 2) {  // 1-based position 3 or later
    Server = DBName.left(colon);
    FolderAndFile = DBName.mid(colon + 1);
  } else {
    Server = "localhost";
    FolderAndFile = DBName;
    local = true;
  }
  const int slash = Server.indexOf('/');
  if (slash >= 0) {
    Service = Server.mid(slash + 1);
    Server = Server.left(slash);
  } else {
    Service = "gds_db";
  }
  int separator = FolderAndFile.lastIndexOf('/');
  // The backslash is tried only when there is no '/' at all: "C:\db\x.fdb" gives Folder "C:\db"
  // and FileName "x.fdb".
  if (separator < 0) separator = FolderAndFile.lastIndexOf('\\');
  if (separator >= 0) {
    Folder = FolderAndFile.left(separator);
    FileName = FolderAndFile.mid(separator + 1);
  } else {
    Folder = ".";
    FileName = FolderAndFile;
  }
  return local;
}

QString IBAttachName(const QString& dbName) {
  QString server, service, folder, file, path;
  // Example: a local "C:\db\x.fdb" stays as it is under the embedded engine; otherwise it becomes
  // "localhost/gds_db:C:\db\x.fdb".
  if (ParseDBName(dbName, server, service, folder, file, path) && IBClientIsEmbedded()) return dbName;
  return server + "/" + service + ":" + path;
}

namespace {

// Frees, on failure, what one CreateIBObjects call created.
template <class T>
class CreatedGuard {
 public:
  // The guard keeps a reference, so it frees whatever the caller's variable holds when the guard
  // dies, and FreeIBObject nulls that variable.
  explicit CreatedGuard(T*& variable) : variable_(variable) {}
  ~CreatedGuard() {
    if (armed_) FreeIBObject(variable_);
  }
  void Arm() { armed_ = true; }
  void Release() { armed_ = false; }

 private:
  T*& variable_;
  bool armed_ = false;
};

TIBDatabase* NewDatabase(const QString& DBName, const QString& UserName, const QString& RoleName,
                         const QString& Password) {
  // The unique_ptr frees the new database if setting its parameters throws; release hands it to
  // the caller's variable, whose guard is armed next.
  auto database = std::make_unique<TIBDatabase>();
  database->SetDatabaseName(IBAttachName(DBName));
  database->SetLoginPrompt(false);
  TStringList& params = database->Params();
  params.Clear();
  params.Add("user_name=" + UserName);
  params.Add("password=" + Password);
  if (!RoleName.isEmpty()) params.Add("sql_role_name=" + RoleName);
  // The program's text always travels as WIN1252, whatever the server reports about itself.
  params.Add("lc_ctype=WIN1252");
  return database.release();
}

TIBTransaction* NewTransaction(TIBDatabase* database, bool readWrite, bool concurrency) {
  auto transaction = std::make_unique<TIBTransaction>();
  TStringList& params = transaction->Params();
  params.Clear();
  if (!readWrite) params.Add("read");
  params.Add("nowait");
  if (concurrency) {
    params.Add("concurrency");
  } else {
    params.Add("rec_version");
    params.Add("read_committed");
  }
  transaction->SetDefaultDatabase(database);
  return transaction.release();
}

}  // namespace

bool CreateIBObjects(const QString& DBName, const QString& UserName, const QString& RoleName, const QString& Password,
                     TIBDatabase*& Database, TIBTransaction*& Transaction, bool StartTransaction, bool ReadWrite,
                     bool Concurrency) {
  CreatedGuard<TIBTransaction> transactionGuard(Transaction);
  CreatedGuard<TIBDatabase> databaseGuard(Database);
  // Decided before creation, because only a database created here gets the transaction as its
  // default; a given database keeps its own.
  const bool createDatabase = Database == nullptr;
  if (createDatabase) {
    Database = NewDatabase(DBName, UserName, RoleName, Password);
    databaseGuard.Arm();
  }
  // Connecting may throw; the armed guard then frees the database just created and nulls Database.
  if (!Database->Connected()) Database->SetConnected(true);
  if (!Transaction) {
    Transaction = NewTransaction(Database, ReadWrite, Concurrency);
    transactionGuard.Arm();
  }
  if (createDatabase) Database->SetDefaultTransaction(Transaction);
  // Read before starting, so a transaction created here or given inactive returns false even when
  // this call starts it.
  const bool wasActive = Transaction->Active();
  if (!wasActive && StartTransaction) Transaction->StartTransaction();
  transactionGuard.Release();
  databaseGuard.Release();
  return wasActive;
}

bool CreateIBObjects(const QString& DBName, const QString& UserName, const QString& RoleName, const QString& Password,
                     TIBDatabase*& Database, TIBTransaction*& Transaction, TIBQuery*& Query, bool StartTransaction,
                     bool ReadWrite, bool Concurrency) {
  CreatedGuard<TIBTransaction> transactionGuard(Transaction);
  CreatedGuard<TIBDatabase> databaseGuard(Database);
  // These outer guards cover a failure in the query step. If the inner call fails, its own guards
  // have already freed and nulled the variables, so these find null and do nothing.
  if (!Transaction) transactionGuard.Arm();
  if (!Database) databaseGuard.Arm();
  const bool wasActive = CreateIBObjects(DBName, UserName, RoleName, Password, Database, Transaction, StartTransaction,
                                         ReadWrite, Concurrency);
  if (!Query) Query = new TIBQuery();
  // A query bound to both is left alone; one lacking either is rebound to both of these objects.
  if (!Query->Database() || !Query->Transaction()) {
    Query->SetDatabase(Database);
    Query->SetTransaction(Transaction);
  }
  transactionGuard.Release();
  databaseGuard.Release();
  return wasActive;
}

void ShutDownIBObject(QObject* object) {
  try {
    if (auto* service = qobject_cast<TIBSecurityService*>(object)) {
      if (service->Active()) service->SetActive(false);
    } else if (auto* database = qobject_cast<TIBDatabase*>(object)) {
      if (database->Connected()) database->SetConnected(false);
    } else if (auto* transaction = qobject_cast<TIBTransaction*>(object)) {
      if (transaction->Active()) transaction->Rollback();
    } else if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(object)) {
      // A dataset is closed only when its prepared statement is a select.
      if (dataSet->Active() && dataSet->StatementType() == SQLSelect) dataSet->Close();
    }
  } catch (...) {
    // The object is freed whatever its shutdown did.
  }
}

namespace {

// Input values: a one-dimensional list; anything else is none.
QVariantList InputValues(const QVariant& values) {
  // Example: [1, [2]] contains a nested list and gives no values at all, so only a procedure whose
  // inputs all have defaults accepts it.
  if (!VarIsArray(values)) return {};
  const QVariantList list = values.toList();
  for (const QVariant& v : list)
    if (VarIsArray(v)) return {};
  return list;
}

// The procedure's name as the catalogue stores it: a quoted name unquoted, a plain one upper-cased.
QString CatalogName(const QString& name) {
  const QString trimmed = name.trimmed();
  // Example: "My""Proc" in quotes gives My"Proc, and my_proc gives MY_PROC.
  if (trimmed.size() >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"'))
    return trimmed.mid(1, trimmed.size() - 2).replace("\"\"", "\"");
  return trimmed.toUpper();
}

// The names of the input parameters to pass: all of them up to the count given, then no
// further one that has a default.
QStringList ProcedureInputNames(TIBTransaction* transaction, const QString& procName, int given) {
  // Each input parameter, and whether it has a default; read once per connection (kind
  // "entradas"). A procedure the catalogue lacks is asked again at its next use.
  using Parametros = QList<std::pair<QString, bool>>;
  const auto* leidos = transaction->DefaultDatabase()->Cache().Valor<Parametros>(
      "entradas", procName, [&]() -> std::optional<Parametros> {
        TIBSQL statement;
        statement.SetTransaction(transaction);
        // One row without parameter for a procedure without input parameters.
        statement.SetSQL(
            "select a.RDB$PARAMETER_NAME, b.RDB$FIELD_TYPE, b.RDB$FIELD_SUB_TYPE, a.RDB$DEFAULT_SOURCE as SOURCE1, "
            "b.RDB$DEFAULT_SOURCE as SOURCE2 from RDB$PROCEDURES p left join RDB$PROCEDURE_PARAMETERS a on "
            "a.RDB$PROCEDURE_NAME = p.RDB$PROCEDURE_NAME and a.RDB$PARAMETER_TYPE = 0 left join RDB$FIELDS b on "
            "a.RDB$FIELD_SOURCE = b.RDB$FIELD_NAME where p.RDB$PROCEDURE_NAME = :procName "
            "order by a.RDB$PARAMETER_NUMBER ");
        statement.Prepare();
        statement.ParamByName("procName")->SetAsString(procName);
        std::optional<Parametros> read;
        for (statement.ExecQuery(); !statement.Eof(); statement.Next()) {
          // The optional is engaged on the first row, so a procedure without inputs (one row with
          // a null name) gives an empty list. A procedure the catalogue lacks gives no row and so
          // nullopt, which is not kept.
          Parametros& found = read ? *read : read.emplace();
          if (statement.Fields(0)->IsNull()) continue;
          found.append({statement.Fields(0)->AsString().trimmed(),
                        !statement.FieldByName("SOURCE1")->IsNull() || !statement.FieldByName("SOURCE2")->IsNull()});
        }
        statement.Close();
        return read;
      });
  const Parametros parametros = leidos ? *leidos : Parametros();
  QStringList names;
  for (const auto& [name, hasDefault] : parametros) {
    // Example: with inputs A, B (default) and C, given 1 stops at B and answers [A]. Given 0 still
    // answers [A], because A has no default, so the count check then raises.
    if (names.size() + 1 > given && hasDefault) break;
    names << name;
  }
  return names;
}

QVariant OutputValue(const TIBSQLVAR* column) {
  if (column->IsNull()) return QVariant();
  if (column->SQLType() == SQL_BLOB) return column->AsString();
  // A 64-bit integer without scale is returned as an integer rather than through AsVariant.
  if (column->SQLType() == SQL_INT64 && column->Data()->sqlscale == 0) return column->AsInt64();
  return column->AsVariant();
}

// Step after a service statement: a transaction the call started is committed, an active one
// committed retaining when asked.
void EndServiceTransaction(TIBTransaction* transaction, bool wasActive, bool commitRetaining) {
  // Nothing is done when the transaction is no longer active.
  if (!transaction->Active()) return;
  if (!wasActive)
    transaction->Commit();
  else if (commitRetaining)
    transaction->CommitRetaining();
}

void RunProcedure(TIBSQL& statement, const QString& procName, const QVariantList& values, QVariant& outValues) {
  const QString catalogName = CatalogName(procName);
  const QStringList names = ProcedureInputNames(statement.Transaction(), catalogName, int(values.size()));
  if (names.size() != values.size()) throw Exception("Número de parámetros de entrada está mal");
  QStringList markers;
  for (int i = 0; i < names.size(); ++i) markers << ":P" + QString::number(i);
  statement.SetSQL("execute procedure " + IBQuoteIdentifier(statement.Database()->SQLDialect(), catalogName) + " " +
                   markers.join(", "));
  statement.Prepare();
  for (int i = 0; i < values.size(); ++i) statement.Params()->Vars(i)->SetAsVariant(values[i]);
  statement.ExecQuery();
  // With no current row or no output fields, OutValues keeps its earlier value (invalid when
  // called from ExecuteProcedure).
  const int count = statement.Current() ? statement.Current()->Count() : 0;
  if (count == 0) return;
  QVariantList out;
  for (int j = 0; j < count; ++j) out << OutputValue(statement.Fields(j));
  outValues = out;
}

}  // namespace

void ExecuteProcedure(TIBTransaction* Transaction, const QString& ProcName, const QVariant& InValues,
                      bool CommitRetaining, QVariant& OutValues) {
  OutValues = QVariant();
  const QVariantList values = InputValues(InValues);
  TIBSQL statement;
  statement.SetTransaction(Transaction);
  const bool wasActive = Transaction->Active();
  if (!wasActive) Transaction->StartTransaction();
  try {
    RunProcedure(statement, ProcName, values, OutValues);
  } catch (...) {
    try {
      // Even when the procedure fails, a transaction started here is committed and an active one
      // committed retaining if asked.
      EndServiceTransaction(Transaction, wasActive, CommitRetaining);
    } catch (...) {
      ShutDownIBObject(Transaction);  // the procedure's own error is the one reported
    }
    throw;
  }
  EndServiceTransaction(Transaction, wasActive, CommitRetaining);
}

void RegistrarDepuracion(const QString& Objeto, const QString& Texto, TIBTransaction* Transaction) {
  if (!Transaction) return;
  TTransactionGuard<TIBTransaction> active(Transaction);
  TIBSQL statement;
  statement.SetTransaction(Transaction);
  statement.SetSQL("execute procedure Z_REGISTRA_DEPURACION (:objeto, :texto) ");
  statement.Prepare();
  // Texts are cut to 60 and 255 characters before they are passed.
  statement.ParamByName("objeto")->SetAsString(Objeto.left(60));
  statement.ParamByName("texto")->SetAsString(Texto.left(255));
  statement.ExecQuery();
  active.Commit();
}

}  // namespace ov
