/*
 * Answers questions about the connection's user from the server's catalogue. EsAdministrador and
 * TDerechos::Administrador query once and keep the answer, per connection and per object
 * respectively. TDerechos keeps a map from table name to privilege letters, filled by LeerTablas
 * for names not read yet; Puede, LeerDe and QuitarSentenciasSinDerecho all go through it.
 * TablaDeEscritura finds the table a write statement targets. TextoDeUnaSelect and ComprobarSelect
 * decide whether a dataset's text is a single select.
 */
#include "dbservices/kelderechos.h"

#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "firebird/ibutils.h"
#include "platform/exceptions.h"

#include <QRegularExpression>

namespace ov {

namespace {

// The rows of a one-column query as texts.
QStringList Columna(TIBTransaction* Transaction, const QString& SQL) {
  // The transaction is started when inactive and never ended here.
  if (!Transaction->Active()) Transaction->StartTransaction();
  TIBSQL consulta;
  consulta.SetDatabase(Transaction->DefaultDatabase());
  consulta.SetTransaction(Transaction);
  consulta.SetSQL(SQL);
  consulta.ExecQuery();
  QStringList filas;
  for (; !consulta.Eof(); consulta.Next()) filas << consulta.Fields(0)->AsString().trimmed();
  consulta.Close();
  return filas;
}

// Skips blanks and comments from position i; false at an unterminated comment.
bool SaltarBlancos(const QString& s, qsizetype& i) {
  for (;;) {
    while (i < s.size() && s[i].unicode() < 33) ++i;
    const TSqlSpan comment = SqlSpanAt(s, i);
    if (comment.Kind != TSqlSpanKind::Comment) return true;
    if (!comment.Closed) return false;
    i = comment.End;
  }
}

}  // namespace

bool EsAdministrador(TIBTransaction* Transaction) {
  // The user and his role are those of the attachment: the answer is kept for the connection.
  return *Transaction->DefaultDatabase()->Cache().Valor<bool>("administrador", {}, [Transaction] {
    return !Columna(Transaction,
                    QStringLiteral("select 1 from RDB$DATABASE where CURRENT_USER = 'SYSDBA' or CURRENT_ROLE in ('") +
                        kRolAdministrador +
                        QStringLiteral("', 'RDB$ADMIN') or CURRENT_USER = (select RDB$OWNER_NAME from RDB$RELATIONS "
                                       "where RDB$RELATION_NAME = 'RDB$DATABASE')"))
                .isEmpty();
  });
}

bool TextoDeUnaSelect(const QString& SQL) {
  qsizetype i = 0;
  if (!SaltarBlancos(SQL, i)) return false;
  qsizetype fin = i;
  while (fin < SQL.size() && SQL[fin].isLetter()) ++fin;
  const QString palabra = SQL.mid(i, fin - i).toUpper();
  if (palabra != QLatin1String("SELECT") && palabra != QLatin1String("WITH")) return false;
  // Nothing but blanks and comments after a semicolon outside strings and comments.
  for (i = fin; i < SQL.size(); ++i) {
    if (const TSqlSpan span = SqlSpanAt(SQL, i); span.Kind != TSqlSpanKind::None) {
      if (!span.Closed) return false;
      // Spans are skipped whole, so a ';' inside a string or comment does not count. End - 1
      // offsets the loop's ++i, and an unclosed span is refused.
      i = span.End - 1;
    } else if (SQL[i] == u';') {
      ++i;
      // Example: "select 1; -- end" is accepted, while "select 1; delete from T" is refused.
      return SaltarBlancos(SQL, i) && i == SQL.size();
    }
  }
  return true;
}

void ComprobarSelect(TIBCustomDataSet* DataSet, const QString& Mensaje) {
  // The text is checked before Prepare, and the server's statement type after it, so both must
  // agree on a select.
  if (!TextoDeUnaSelect(DataSet->QSelect()->SQL()->Text())) throw Exception(Mensaje);
  DataSet->Prepare();
  if (DataSet->StatementType() != SQLSelect) throw Exception(Mensaje);
}

TIBTransaction* CrearTransaccionLectura(ComponentCore* Owner, TIBDatabase* Database) {
  auto* transaccion = new TIBTransaction(Owner);
  transaccion->Params().Assign(QStringList{"read", "read_committed", "rec_version", "nowait"});
  transaccion->SetDefaultDatabase(Database);
  return transaccion;
}

bool TDerechos::Administrador() {
  // -1 means not asked yet; the answer is then kept as 1 or 0 for this object.
  if (administrador_ < 0) administrador_ = EsAdministrador(transaction_) ? 1 : 0;
  return administrador_ == 1;
}

void TDerechos::Leer(const QStringList& Tablas) {
  QStringList tablas;
  // Blank names are dropped and the rest trimmed before the read.
  for (const QString& nombre : Tablas)
    if (!nombre.trimmed().isEmpty()) tablas << nombre.trimmed();
  ReadMissingNames(
      tablas, [this](const QString& tabla) { return privilegios_.find(tabla) != privilegios_.end(); },
      QStringLiteral("T"),
      [this](const QStringList& faltan, const QStringList& marcas) { LeerTablas(faltan, marcas); });
}

void TDerechos::LeerTablas(const QStringList& faltan, const QStringList& marcas) {
  if (!transaction_->Active()) transaction_->StartTransaction();
  TIBSQL consulta;
  consulta.SetDatabase(transaction_->DefaultDatabase());
  consulta.SetTransaction(transaction_);
  // The grants to the user, to his role and to everybody; the table's owner, SYSDBA and
  // RDB$ADMIN may do everything.
  consulta.SetSQL(
      QStringLiteral("select distinct r.RDB$RELATION_NAME, coalesce(trim(p.RDB$PRIVILEGE), '') || iif(r.RDB$OWNER_NAME "
                     "= CURRENT_USER or CURRENT_USER = 'SYSDBA' or CURRENT_ROLE = 'RDB$ADMIN', '*', '') from "
                     "RDB$RELATIONS r left join RDB$USER_PRIVILEGES p on p.RDB$RELATION_NAME = r.RDB$RELATION_NAME and "
                     "((p.RDB$USER = CURRENT_USER and p.RDB$USER_TYPE = 8) or (p.RDB$USER = CURRENT_ROLE and "
                     "p.RDB$USER_TYPE = 13) or (p.RDB$USER = 'PUBLIC' and p.RDB$USER_TYPE = 8)) "
                     "where r.RDB$RELATION_NAME in (") +
      marcas.join(QStringLiteral(", ")) + u')');
  // Each marker's first character is dropped to get its parameter name; markers and tables match
  // by position.
  for (int i = 0; i < faltan.size(); ++i) consulta.ParamByName(marcas[i].mid(1))->SetAsString(faltan[i]);
  // A table the server does not know gives no right.
  for (const QString& tabla : faltan) privilegios_[tabla];
  for (consulta.ExecQuery(); !consulta.Eof(); consulta.Next())
    privilegios_[consulta.Fields(0)->AsString().trimmed()] += consulta.Fields(1)->AsString().trimmed();
  consulta.Close();
}

bool TDerechos::Puede(const QString& Tabla, char Privilegio) {
  const QString tabla = Tabla.trimmed();
  Leer({tabla});
  const QString& privilegios = privilegios_[tabla];
  // '*' grants any privilege; an empty name has no letters and answers false.
  return privilegios.contains(u'*') || privilegios.contains(QLatin1Char(Privilegio));
}

void TDerechos::LeerDe(const std::vector<TDataSet*>& DataSets) {
  QStringList tablas;
  // Datasets that are not IB datasets are skipped; statements naming no table give empty names,
  // which Leer drops.
  for (TDataSet* dataSet : DataSets)
    if (auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet))
      for (const QStringList& sentencia : {ib->InsertSQL(), ib->ModifySQL(), ib->DeleteSQL()})
        tablas << TablaDeEscritura(sentencia.join(QLatin1Char('\n')));
  Leer(tablas);
}

QString TablaDeEscritura(const QString& SQL) {
  // UPDATE OR INSERT INTO is tried before UPDATE, so "update or insert into T" gives T rather than
  // OR. A statement that starts with a comment matches nothing.
  static const QRegularExpression patron(
      QStringLiteral(R"re(^\s*(?:insert\s+into|update\s+or\s+insert\s+into|update|delete\s+from)\s+)re"
                     R"re((?:"([^"]+)"|([A-Za-z0-9_$]+)))re"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = patron.match(SQL);
  if (!m.hasMatch()) return QString();
  // A quoted name is kept as written, a plain one upper-cased: update "Pedidos" gives Pedidos,
  // insert into clientes gives CLIENTES.
  return m.captured(1).isEmpty() ? m.captured(2).toUpper() : m.captured(1);
}

bool TDerechos::QuitarSentenciasSinDerecho(TIBCustomDataSet* DataSet) {
  struct Sentencia {
    QStringList (TIBCustomDataSet::*leer)() const;
    void (TIBCustomDataSet::*poner)(const QStringList&);
    char privilegio;
  };
  const Sentencia sentencias[] = {{&TIBCustomDataSet::InsertSQL, &TIBCustomDataSet::SetInsertSQL, 'I'},
                                  {&TIBCustomDataSet::ModifySQL, &TIBCustomDataSet::SetModifySQL, 'U'},
                                  {&TIBCustomDataSet::DeleteSQL, &TIBCustomDataSet::SetDeleteSQL, 'D'}};
  bool escribe = false;
  QString sinPermiso;
  for (const Sentencia& s : sentencias) {
    const QStringList lineas = (DataSet->*s.leer)();
    const QString texto = lineas.join(QLatin1Char('\n'));
    const QString tabla = TablaDeEscritura(texto);
    // A blank statement goes too: it would still count as a way of writing.
    if (!texto.trimmed().isEmpty() && (tabla.isEmpty() || Puede(tabla, s.privilegio))) {
      escribe = true;
      continue;
    }
    // A statement made only of blank lines is emptied too, but it does not add its letter to the
    // list.
    if (!lineas.isEmpty()) (DataSet->*s.poner)({});
    if (!texto.trimmed().isEmpty()) sinPermiso += QLatin1Char(s.privilegio);
  }
  // Example: insert allowed, update refused, delete empty gives the property "U" and returns true.
  DataSet->setProperty(kSentenciasSinPermiso, sinPermiso);
  return escribe;
}

void TDerechos::QuitarSentencias(TIBCustomDataSet* DataSet) {
  if (!DataSet->InsertSQL().isEmpty()) DataSet->SetInsertSQL({});
  if (!DataSet->ModifySQL().isEmpty()) DataSet->SetModifySQL({});
  if (!DataSet->DeleteSQL().isEmpty()) DataSet->SetDeleteSQL({});
  // All three letters are recorded even for statements that were already empty.
  DataSet->setProperty(kSentenciasSinPermiso, QStringLiteral("IUD"));
}

}  // namespace ov
