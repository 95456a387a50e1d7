/*
 * Adds to the generated-statement table a restriction and a descending order, and routes the
 * dataset events through the dictionary steps of TKelDicDataSet. When the base has generated its
 * statements, StatementsGenerated rewrites the select with the EXCL_n conditions and the ORDER BY,
 * prepares it again and binds the fixed values. InternalOpen then sets the insert statement for a
 * restricted table, reads and applies the dictionary, and hides the restricted fields with their
 * fixed value as default. The restriction lives in two parallel lists, the names in excluirCampos_
 * and the values in valoresExcluidos_, matched by place.
 */
#include "datasets/kelibtable.h"

#include <QRegularExpression>

#include "datasets/sqlclauses.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibheader.h"
#include "firebird/ibsql.h"
#include "firebird/ibutils.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"

namespace ov {

namespace {

// The parameter that carries the restriction value of the column at that place (1-based).
QString ParametroExcluir(int place) { return QStringLiteral("EXCL_%1").arg(place); }

}  // namespace

TKelIBTable::TKelIBTable(ComponentCore* owner) : TIBTable(owner), TKelDicDataSet(this) {
  // The static runs its initializer once, on the first construction of any TKelIBTable, so the
  // events are registered once per process.
  static const bool registered = (RegisterKelEvents<TKelIBTable>(), true);
  (void)registered;
}

TKelIBTable::~TKelIBTable() {
  // Closing may meet a lost connection: a destructor never raises.
  GuardedCall([this] { Close(); });
}

void TKelIBTable::SetCondicionCampo(const QString& value) {
  StoreCondicionCampo(value);
  // The qualified call runs this class's after-open step even when a subclass overrides
  // DoAfterOpen.
  TKelIBTable::DoAfterOpen();
}

void TKelIBTable::Assign(QObject* Source) {
  auto* source = qobject_cast<TIBTable*>(Source);
  if (!source) AssignError(Source, this);
  SetForcedRefresh(source->ForcedRefresh());
  SetAutoCalcFields(source->AutoCalcFields());
  CopyDataSetEvents(*this, *source);
  SetTableName(source->TableName());
  SetBufferChunks(source->BufferChunks());
  SetCachedUpdates(source->CachedUpdates());
  SetFilter(source->Filter());
  SetFiltered(source->Filtered());
  SetReadOnly(source->ReadOnly());
  SetUniDirectional(source->UniDirectional());
  // The dictionary settings and the restriction are copied only from another TKelIBTable; a plain
  // TIBTable gives only the settings above. SetCondicionCampo runs the after-open step here as
  // well, and DescFieldNames goes through its setter so an open table is ordered again.
  if (auto* kel = qobject_cast<TKelIBTable*>(source)) {
    CopyDicSettings(*kel);
    SetCondicionCampo(kel->CondicionCampo());
    excluirCampos_ = kel->excluirCampos_;
    valoresExcluidos_ = kel->valoresExcluidos_;
    nroExcluir_ = kel->nroExcluir_;
    SetDescFieldNames(kel->descFieldNames_);
  }
}

// Empty parts are dropped: "EMPRESA;;COD;" gives EMPRESA and COD, and an empty text gives no
// names.
QStringList TKelIBTable::NombresExcluidos() const { return excluirCampos_.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// A null value turns into empty text, so the joined text does not tell NULL from an empty value;
// read back, it gives empty strings, which bind NULL only for columns that are not text.
QString TKelIBTable::ExcluirValores() const {
  QStringList texts;
  for (const QVariant& value : valoresExcluidos_) texts.append(value.toString());
  return texts.join(QLatin1Char(';'));
}

void TKelIBTable::SetExcluirValores(const QString& value) {
  valoresExcluidos_.clear();
  if (value.isEmpty()) return;
  // No empty parts are skipped here: "1;;A" gives three values, the middle one empty.
  for (const QString& text : value.split(QLatin1Char(';'))) valoresExcluidos_.append(text);
}

void TKelIBTable::SetDescFieldNames(const QString& value) {
  // An unchanged value does not reorder an open table.
  if (value == descFieldNames_) return;
  descFieldNames_ = value;
  if (Active()) SwitchToIndex();
}

bool TKelIBTable::CampoExcluido(const QString& FieldName) const {
  // Both sides are framed by ";" so only whole names match: in "EMPRESA;COD" the name COD is found
  // as ";COD;", while CO is not. The match is case-sensitive.
  return (QLatin1Char(';') + excluirCampos_ + QLatin1Char(';'))
      .contains(QLatin1Char(';') + FieldName + QLatin1Char(';'));
}

QVariant TKelIBTable::ValorExcluido(const QString& FieldName) const {
  // The value at the name's place; a name that is not listed, or whose place is past the end of
  // the values, gives a null QVariant.
  const qsizetype place = NombresExcluidos().indexOf(FieldName);
  return place >= 0 && place < valoresExcluidos_.size() ? valoresExcluidos_[place] : QVariant();
}

QString TKelIBTable::CondicionExcluir() const {
  QStringList condiciones;
  const QStringList nombres = NombresExcluidos();
  // Places are 1-based and follow the names: "EMPRESA;EJERCICIO" gives EMPRESA=:EXCL_1 AND
  // EJERCICIO=:EXCL_2. The names go in unquoted.
  for (int i = 0; i < nombres.size(); ++i)
    condiciones.append(nombres[i] + QStringLiteral("=:") + ParametroExcluir(i + 1));
  return condiciones.join(QStringLiteral(" AND "));
}

void TKelIBTable::AnadirCondicionExcluir(QString& select) const {
  // FindClause looks only at the top level, so a WHERE inside a subquery or a string does not
  // count.
  const QString condicion =
      (FindClause(select, u"WHERE").Found() ? QStringLiteral(" and ") : QStringLiteral(" where ")) + CondicionExcluir();
  const TSqlClause orden = FindClause(select, u"ORDER BY");
  // The condition goes before the ORDER BY, or at the end when there is none: "select * from T
  // order by A" becomes "select * from T  where EMPRESA=:EXCL_1 order by A".
  select.insert(orden.Found() ? orden.Start : select.size(),
                condicion + (orden.Found() ? QStringLiteral(" ") : QString()));
}

void TKelIBTable::OrdenarDescendente(QString& select) const {
  const int dialect = Database()->SQLDialect();
  const QStringList descendentes = descFieldNames_.split(QLatin1Char(';'));
  QStringList campos;
  // Each index field is quoted for the dialect and takes DESC when listed in descFieldNames_:
  // "A;B" with "B" gives ORDER BY A, B DESC.
  for (const QString& name : IndexFieldNames().split(QLatin1Char(';'))) {
    campos.append(FormatIdentifier(dialect, name) +
                  (descendentes.contains(name) ? QStringLiteral(" DESC") : QString()));
  }
  const TSqlClause orden = FindClause(select, u"ORDER BY");
  // Any ORDER BY and all text after it is dropped before the new one is appended.
  if (orden.Found()) select.truncate(orden.Start);
  select = select.trimmed() + QStringLiteral(" ORDER BY ") + campos.join(QStringLiteral(", "));
}

// Every column the update writes: the key and the restricted columns as the record holds them,
// the others keeping the column's default when the new record leaves them empty.
void TKelIBTable::GenerarInsert() {
  const int dialect = Database()->SQLDialect();
  const TIBFBTable tabla(Database(), TableName());
  static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
  // Key names are split at blanks or ";" and compared with the column name formatted for the
  // dialect.
  const QStringList claves = PrimaryIndexFields().split(separators, Qt::SkipEmptyParts);
  QStringList columnas;
  QStringList valores;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef* def = FieldDefs().Items(i);
    if (!Writes(def)) continue;
    const QString name = def->Name();
    // Key and restricted columns bind the record's value through a parameter; every other column
    // takes what TIBFBTable gives for it.
    const bool fija = CampoExcluido(name) || claves.contains(FormatIdentifier(dialect, name));
    columnas.append(QuoteName(name));
    valores.append(fija ? ParamMarker(name) : tabla.InsertValue(name));
  }
  // With no writable column the insert statement is left as it was.
  if (columnas.isEmpty()) return;
  QInsert()->SetSQL(QStringLiteral("insert into ") + IBQuoteIdentifier(dialect, TableName()) + QStringLiteral(" (") +
                    columnas.join(QLatin1Char(',')) + QStringLiteral(") values (") + valores.join(QLatin1Char(',')) +
                    QLatin1Char(')'));
}

// A null value, and an empty one for a column that is not text, binds NULL.
void TKelIBTable::AsignarValoresExcluidos() {
  const QStringList nombres = NombresExcluidos();
  for (int i = 0; i < nombres.size(); ++i) {
    // A name without a value binds an empty text, which gives NULL for a column that is not text.
    const QVariant value = i < valoresExcluidos_.size() ? valoresExcluidos_[i] : QVariant(QStringLiteral(""));
    TIBSQLVAR* param = QSelect()->ParamByName(ParametroExcluir(i + 1));
    const bool texto = param->SQLType() == SQL_TEXT || param->SQLType() == SQL_VARYING;
    if (value.isNull() || (!texto && value.toString().isEmpty())) {
      param->SetIsNull(true);
    } else {
      param->SetAsVariant(value);
    }
  }
}

void TKelIBTable::StatementsGenerated() {
  QString select = QSelect()->SQL()->Text();
  const bool restringida = !excluirCampos_.isEmpty();
  const bool descendente = !IndexFieldNames().isEmpty() && !descFieldNames_.isEmpty();
  if (restringida) AnadirCondicionExcluir(select);
  if (descendente) OrdenarDescendente(select);
  // The select is prepared again only when it was changed; the values are bound after that, so the
  // EXCL_n parameters of the new text are there to bind.
  if (restringida || descendente) {
    QSelect()->SetSQL(select);
    QSelect()->Prepare();
  }
  if (restringida) AsignarValoresExcluidos();
  // Read while the table is still closed: its defaults go into the insert just generated.
  ReadDictionary();
}

void TKelIBTable::InternalOpen() {
  // The defaults are read once per object, on its first open; later opens reuse them.
  if (!defectosLeidos_) {
    LeeValoresDefecto(this);
    defectosLeidos_ = true;
  }
  TIBTable::InternalOpen();
  // Only a restricted table gets its own insert, set after the base open.
  if (!excluirCampos_.isEmpty()) GenerarInsert();
  ReadDictionary();
  ApplyDictionary();
  // Each restricted field found is hidden and read-only, with its fixed value as text in
  // ValorPorDefecto when the field publishes it; a null value gives empty text.
  for (const QString& name : NombresExcluidos()) {
    TField* field = FindField(name);
    if (!field) continue;
    SetPropIfPublished(field, QStringLiteral("ValorPorDefecto"), ValorExcluido(name).toString());
    field->SetVisible(false);
    field->SetReadOnly(true);
  }
}

void TKelIBTable::InternalClose() {
  // The protections are cleared before the base close runs.
  Protecciones().clear();
  TIBTable::InternalClose();
}

void TKelIBTable::SetActive(bool active) {
  HoldingCommit([this, active] { TIBTable::SetActive(active); });
}

void TKelIBTable::DoAfterOpen() {
  OpenedStep([this] { TIBTable::DoAfterOpen(); });
}

void TKelIBTable::DoAfterScroll() {
  ScrolledStep([this] { TIBTable::DoAfterScroll(); });
}

// A refresh is a move: AfterRefresh never fires.
void TKelIBTable::DoAfterRefresh() { TKelIBTable::DoAfterScroll(); }

// The switch for a number between two lines serves one insert.
void TKelIBTable::DoBeforeInsert() {
  TIBTable::DoBeforeInsert();
  NumberingStep();
  // Only a table with a numbering field turns the switch off after its step.
  if (!CampoInc().isEmpty()) SetInsercionManual(false);
}

void TKelIBTable::DoOnNewRecord() {
  NewRecordStep([this] { TIBTable::DoOnNewRecord(); });
}

void TKelIBTable::DataEvent(TDataEvent event, TDataEventInfo info) {
  TIBTable::DataEvent(event, info);
  DataEventStep(event);
}

void TKelIBTable::DoAfterInsert() {
  // The commit comes before the base after-insert handlers run.
  CommitUnlessDelayed();
  TIBTable::DoAfterInsert();
}

void TKelIBTable::DoAfterDelete() {
  CommitUnlessDelayed();
  TIBTable::DoAfterDelete();
}

void TKelIBTable::Post() {
  PostRecord([this] { TIBTable::Post(); });
}

TFieldClass TKelIBTable::GetFieldClass(TFieldType type) const {
  const TFieldClass fieldClass = ov::GetFieldClass(type);
  // A type with no dictionary-driven class falls back to the base table's class.
  return fieldClass ? fieldClass : TIBTable::GetFieldClass(type);
}

}  // namespace ov
