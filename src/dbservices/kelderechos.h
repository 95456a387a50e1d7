// What the connection's user may do, as the server says: whether he is an administrator, which
// tables he may write, and whether a stored statement only reads rows.
#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace ov {

class ComponentCore;
class TDataSet;
class TIBCustomDataSet;
class TIBDatabase;
class TIBSQL;
class TIBTransaction;

// The dataset's property listing the privileges ('I', 'U', 'D') whose statements were taken away
// because the user lacks them: a refused change is then explained as a missing right.
inline constexpr const char* kSentenciasSinPermiso = "ovSinPermiso";

// The administrators' role and the ordinary users' one.
inline constexpr const char* kRolAdministrador = "OVANTA_ADMIN";
inline constexpr const char* kRolUsuario = "OVANTA_USUARIO";

// True for SYSDBA, the database's owner and a connection under OVANTA_ADMIN or RDB$ADMIN; read
// once per connection (kind "administrador"), the transaction started then when it is not active.
bool EsAdministrador(TIBTransaction* Transaction);

// True when the text is one SELECT (or WITH ... SELECT): its first word, after blanks and
// comments, is SELECT or WITH, and nothing but blanks and comments follows a semicolon.
bool TextoDeUnaSelect(const QString& SQL);
// Prepares the dataset's select and raises Mensaje unless the server reports a select and the
// text is a single SELECT (an execute block, a procedure call or several statements are not).
void ComprobarSelect(TIBCustomDataSet* DataSet, const QString& Mensaje);

// A read-only transaction (read committed) on the database, owned by Owner.
TIBTransaction* CrearTransaccionLectura(ComponentCore* Owner, TIBDatabase* Database);

// The rights of the connection's user on tables, read from the server once per table.
class TDerechos {
 public:
  // The transaction of the reads (started when it is not active).
  explicit TDerechos(TIBTransaction* Transaction) : transaction_(Transaction) {}

  bool Administrador();
  // Privilege on the table (its name as stored): 'S' select, 'I' insert, 'U' update, 'D' delete.
  bool Puede(const QString& Tabla, char Privilegio);
  // Reads at once the rights on the tables not read yet (ReadMissingNames).
  void Leer(const QStringList& Tablas);
  // Reads at once the rights on the tables the datasets' insert, update and delete statements write.
  void LeerDe(const std::vector<TDataSet*>& DataSets);
  // Empties the insert, update and delete statements of the dataset that the user may not run;
  // true when the dataset can still write.
  bool QuitarSentenciasSinDerecho(TIBCustomDataSet* DataSet);
  // Empties every write statement of the dataset.
  static void QuitarSentencias(TIBCustomDataSet* DataSet);

 private:
  // Reads the rights on the tables, the parameters of their names the markers.
  void LeerTablas(const QStringList& Tablas, const QStringList& Marcas);

  TIBTransaction* transaction_;
  int administrador_ = -1;
  std::map<QString, QString> privilegios_;  // table -> its privilege letters ("*" all)
};

// The table a statement writes: the name after INSERT INTO, UPDATE, UPDATE OR INSERT INTO or
// DELETE FROM; empty for any other statement.
QString TablaDeEscritura(const QString& SQL);

}  // namespace ov
