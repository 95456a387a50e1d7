#include "datasets/keldiccionario.h"

#include "datasets/kelfields.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/keldbparse.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "firebird/ibtable.h"
#include "firebird/ibutils.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/sysutils.h"

#include <QHash>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace ov {

namespace {

// ---- properties by name ----
// Read and written through the meta-object, each name looked up once per class; a property of
// the type asked for goes straight to the class's meta-call, without a QVariant.

// A property by class and name, looked up once per pair (names are literals, main thread only);
// null when the class has none.
const QMetaProperty* PropertyOf(const QMetaObject* meta, const char* name) {
  static QHash<std::pair<const QMetaObject*, const char*>, std::optional<QMetaProperty>> properties;
  const auto key = std::make_pair(meta, name);
  auto found = properties.constFind(key);
  if (found == properties.cend()) {
    const int index = meta->indexOfProperty(name);
    found = properties.insert(key, index < 0 ? std::nullopt : std::optional(meta->property(index)));
  }
  return found->has_value() ? &**found : nullptr;
}

bool HasProperty(const QObject* object, const char* name) { return PropertyOf(object->metaObject(), name); }

QVariant Published(const QObject* object, const char* name) {
  const QMetaProperty* property = PropertyOf(object->metaObject(), name);
  return property ? property->read(object) : QVariant();
}

template <class T>
T PublishedAs(const QObject* object, const char* name) {
  const QMetaProperty* property = PropertyOf(object->metaObject(), name);
  if (!property) return T();
  if (property->metaType() != QMetaType::fromType<T>()) return property->read(object).template value<T>();
  T value{};
  void* argv[] = {&value, nullptr};
  QMetaObject::metacall(const_cast<QObject*>(object), QMetaObject::ReadProperty, property->propertyIndex(), argv);
  return value;
}

bool PublishedBool(const QObject* object, const char* name) { return PublishedAs<bool>(object, name); }

QString PublishedText(const QObject* object, const char* name) { return PublishedAs<QString>(object, name); }

template <class T>
void SetPublished(QObject* object, const char* name, const T& value) {
  const QMetaProperty* property = PropertyOf(object->metaObject(), name);
  if (!property) return;
  if (property->metaType() != QMetaType::fromType<T>()) {
    property->write(object, QVariant::fromValue(value));
    return;
  }
  int status = -1, flags = 0;
  void* argv[] = {const_cast<T*>(&value), nullptr, &status, &flags};
  QMetaObject::metacall(object, QMetaObject::WriteProperty, property->propertyIndex(), argv);
}

bool IsQuery(const TDataSet* DataSet) { return qobject_cast<const TIBQuery*>(DataSet) != nullptr; }

// ---- statements ----

// A statement on a transaction and its database, positioned on its first row when executed.
std::unique_ptr<TIBSQL> NewStatement(TIBTransaction* transaction, bool firstRow = true) {
  auto statement = std::make_unique<TIBSQL>();
  if (transaction) statement->SetDatabase(transaction->DefaultDatabase());
  statement->SetTransaction(transaction);
  statement->SetGoToFirstRecordOnExecute(firstRow);
  return statement;
}

bool HasRow(const TIBSQL& statement) { return !statement.Eof(); }

QString Text(const TIBSQL& statement, const char* column) {
  return statement.FieldByName(QLatin1String(column))->AsString();
}

// A catalogue name without the padding of its CHAR column.
QString Name(const TIBSQL& statement, int index) { return statement.Fields(index)->AsString().trimmed(); }

// Runs the statement again with new parameter values.
void Execute(TIBSQL& statement, const QList<std::pair<const char*, QString>>& values) {
  statement.Close();
  for (const auto& [name, value] : values) statement.ParamByName(QLatin1String(name))->SetAsString(value);
  statement.ExecQuery();
}

// ---- the reading of the internal dictionary ----

// The column statement: one row per table column (tabTipo 1) or procedure parameter (tabTipo 0)
// with the dictionary's settings and the catalogue's type. Per column it is run for one column
// (:nombreTabla, :nombreCampo); per table for every column of the tables and procedures whose
// names are the parameters tablas, each row with its table's and its column's name and the
// extended data of the column.
QString ColumnStatement(TLecturaDiccionario lectura, const QStringList& tablas = {}) {
  const bool porTabla = lectura == ldPorTabla;
  const auto part = [&](const char* tabTipo, const char* from, const char* relation, const char* column,
                        const char* source) {
    const QString table = QLatin1String(from), rel = QLatin1String(relation), col = QLatin1String(column);
    QString sql = QStringLiteral(
                      "select %1 as tabTipo, dc.nombre_campo, dc.etiqueta, dc.descripcion, dc.anchura, dc.posicion, "
                      "dc.solo_lectura,dc.visible, dc.valor_defecto, dc.ojear_tabla, dc.ojear_sql_select, %2")
                      .arg(QLatin1String(tabTipo), QLatin1String(source));
    sql += QStringLiteral(
        "dc.refrescar, dc.filtro_por_defecto, dc.ojear_desc, dc.campo_etiqueta, cp.lectura, cp.escritura, "
        "cp.condicion, f.rdb$field_precision, f.rdb$field_scale, dc.min_nro_digitos, f.rdb$field_length, "
        "f.rdb$field_type, f.rdb$field_sub_type, f.rdb$character_set_id");
    if (porTabla)
      sql += QStringLiteral(
                 ", %1 as nombre_columna, e.s_cod_agrup_consolidacion, %2 as nombre_relacion, "
                 "e.s_filtro_por_defecto")
                 .arg(col, rel);
    sql += QStringLiteral(
               " from %1 left join rdb$fields f on f.rdb$field_name = %2.rdb$field_source left join z_dic_campos dc "
               "on dc.nombre_tabla=%3 and dc.nombre_campo=%4 left join z_campos_protegidos cp on cp.nombre_tabla=%3 "
               "and cp.nombre_campo=%4 and usuario=user ")
               .arg(table, table.section(u' ', 1), rel, col);
    if (porTabla)
      return sql + QStringLiteral("left join z_get_dic_campos_ext(%1, %2, NULL, NULL) e on 1=1 where %1 in (%3) ")
                       .arg(rel, col, tablas.join(u','));
    return sql + QStringLiteral("where %1 = :nombreTabla and %2 = :nombreCampo ").arg(rel, col);
  };
  return part("1", "rdb$relation_fields rf", "rf.rdb$relation_name", "rf.rdb$field_name", "rf.rdb$field_source, ") +
         "union " +
         part("0", "rdb$procedure_parameters pp", "pp.rdb$procedure_name", "pp.rdb$parameter_name",
              "pp.rdb$parameter_name,");
}

// The statement's table when it is an EXECUTE PROCEDURE: its third word.
QString ExecutedProcedure(const TDataSet* DataSet) {
  if (!HasProperty(DataSet, "SQL") && !HasProperty(DataSet, "SelectSQL")) {
    return QString();
  }
  static const QRegularExpression separators(QStringLiteral("[ =\\t\\r\\n]+"));
  const QStringList words = GetSelectSQL(DataSet).trimmed().split(separators, Qt::SkipEmptyParts);
  if (words.size() > 2 && words[0].toUpper() == QLatin1String("EXECUTE") &&
      words[1].toUpper() == QLatin1String("PROCEDURE")) {
    return words[2];
  }
  return QString();
}

// The input flags of a column from the first three characters of its domain name.
void ApplyDomain(TCampo& campo, const QString& domain) {
  const QString prefix = domain.left(3);
  if (prefix == QLatin1String("CIF")) {
    campo.SetCodigo(true);
    campo.SetCorregirCIF(true);
    campo.SetEsCif(true);
  } else if (prefix == QLatin1String("CLA") || prefix == QLatin1String("COD") || prefix == QLatin1String("DOC")) {
    campo.SetCodigo(true);
  } else if (prefix == QLatin1String("NOS") || prefix == QLatin1String("SIN")) {
    // A procedure parameter's row carries the parameter's name here, so its name decides.
    campo.SetCodigo(true);
    campo.SetSino(true);
  } else if (prefix == QLatin1String("NUM")) {
    campo.SetNumerador(true);
  } else if (prefix == QLatin1String("GEN")) {
    campo.SetGenerador(true);
  }
}

// A row of a statement kept after the statement moved on: its values by column name (the first
// column of a name counts), the NULL ones left out.
class Fila {
 public:
  explicit Fila(const TIBSQL& statement) {
    for (int i = 0; i < statement.Current()->Count(); ++i) {
      const TIBSQLVAR* value = statement.Fields(i);
      if (values_.contains(value->Name())) continue;
      const int type = value->SQLType() & ~1;
      const bool integer = type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
      values_.insert(value->Name(), value->IsNull()
                                        ? std::nullopt
                                        : std::optional(Value{value->AsString(), integer ? value->AsLong() : 0}));
    }
  }
  bool IsNull(const char* column) const { return !values_.value(QLatin1String(column)).has_value(); }
  QString Text(const char* column) const {
    const auto value = values_.value(QLatin1String(column));
    return value ? value->text : QString();
  }
  int Integer(const char* column) const {
    const auto value = values_.value(QLatin1String(column));
    return value ? value->number : 0;
  }

 private:
  struct Value {
    QString text;
    int number;
  };
  QHash<QString, std::optional<Value>> values_;
};

// The rows of a statement run with text parameters.
std::vector<Fila> Rows(TIBSQL& statement, const QList<std::pair<const char*, QString>>& values) {
  Execute(statement, values);
  std::vector<Fila> rows;
  for (; HasRow(statement); statement.Next()) rows.emplace_back(statement);
  statement.Close();
  return rows;
}

// The rows a column of a table gives: the column statement's with the extended data of the column.
struct FilasColumna {
  std::optional<Fila> columna;
  std::optional<Fila> extendida;
};

struct ReadContext {
  TIBCustomDataSet* dataSet;
  TDicInterno* dic;
  QString table;  // T
  bool query;
};

// Fills the entry from a row of the column statement; answers the row's tabTipo.
int FillCampo(const ReadContext& ctx, TCampo& campo, const Fila& row, const QString& tb, const QString& column) {
  const int tabTipo = row.Integer("TABTIPO");
  if (tb == ctx.table) {
    campo.SetTabTitulo(ctx.dic->Titulo());
    campo.SetTabGranTabla(ctx.dic->GranTabla());
    campo.SetTabProtegerNoNulo(ctx.dic->ProtegerNoNulo());
  }
  if (!row.IsNull("ETIQUETA")) campo.SetEtiqueta(row.Text("ETIQUETA"));
  if (!row.IsNull("DESCRIPCION")) campo.SetDescripcion(row.Text("DESCRIPCION"));
  if (!row.IsNull("CAMPO_ETIQUETA")) campo.SetCampoEtiqueta(row.Text("CAMPO_ETIQUETA"));
  if (!row.IsNull("ANCHURA")) campo.SetAnchura(row.Integer("ANCHURA"));
  if (!row.IsNull("POSICION") && tb == ctx.table) campo.SetPosicion(row.Integer("POSICION"));
  if (!row.IsNull("SOLO_LECTURA")) campo.SetSoloLectura(row.Text("SOLO_LECTURA") == QLatin1String("S"));
  if (!row.IsNull("LECTURA")) campo.SetProtegerLectura(row.Text("LECTURA") == QLatin1String("N"));
  if (!row.IsNull("ESCRITURA")) campo.SetProtegerEscritura(row.Text("ESCRITURA") == QLatin1String("N"));
  if (!row.IsNull("CONDICION")) campo.SetCondProteger(row.Text("CONDICION"));
  if (!campo.SoloLectura() && campo.CondProteger().isEmpty()) campo.SetSoloLectura(campo.ProtegerEscritura());
  // In Z_DIC_CAMPOS 'S' hides the column.
  if (!row.IsNull("VISIBLE")) campo.SetVisible(row.Text("VISIBLE") != QLatin1String("S"));
  if (!row.IsNull("OJEAR_TABLA")) campo.SetOjearTabla(row.Text("OJEAR_TABLA"));
  if (!row.IsNull("OJEAR_SQL_SELECT")) campo.SetOjearSQL(row.Text("OJEAR_SQL_SELECT"));
  if (!campo.OjearTabla().isEmpty() || !campo.OjearSQL().isEmpty()) {
    QString ojearTabla = campo.OjearTabla();
    QString ojearDatos = campo.OjearDatos();
    QString ojearExcluir = campo.OjearExcluir();
    campo.SetOjearCampo(
        PrimerCampoSel(ctx.dataSet->Transaction(), ojearTabla, campo.OjearSQL(), ojearDatos, ojearExcluir));
    campo.SetOjearTabla(ojearTabla);
    campo.SetOjearDatos(ojearDatos);
    campo.SetOjearExcluir(ojearExcluir);
  }
  if (!row.IsNull("OJEAR_DESC")) {
    const QString desc = row.Text("OJEAR_DESC");
    const int colon = desc.indexOf(QLatin1Char(':'));
    campo.SetOjearDescCampo(colon < 0 ? desc : desc.left(colon));
    if (colon >= 0) campo.SetOjearDescAnchura(StrToIntDef(desc.mid(colon + 1).trimmed(), 0));
  }
  if (!ctx.query) {
    ApplyDomain(campo, row.Text("RDB$FIELD_SOURCE"));
    if (!row.Text("VALOR_DEFECTO").isEmpty()) campo.SetValDefecto(row.Text("VALOR_DEFECTO"));
    campo.SetRefrescar(row.Text("REFRESCAR") == QLatin1String("S"));
  }
  campo.SetFiltroPorDefecto(row.Text("FILTRO_POR_DEFECTO"));
  campo.SetRDBFieldType(qint16(row.Integer("RDB$FIELD_TYPE")));
  campo.SetRDBFieldSubType(qint16(row.Integer("RDB$FIELD_SUB_TYPE")));
  campo.SetRDBCharacterSetId(qint16(row.Integer("RDB$CHARACTER_SET_ID")));
  campo.SetRDBFieldLength(qint16(row.Integer("RDB$FIELD_LENGTH")));
  campo.SetRDBFieldPrecision(qint16(row.Integer("RDB$FIELD_PRECISION")));
  campo.SetRDBFieldScale(qint16(std::abs(row.Integer("RDB$FIELD_SCALE"))));
  campo.SetMinScale(row.IsNull("MIN_NRO_DIGITOS") ? -1 : std::abs(row.Integer("MIN_NRO_DIGITOS")));
  // Company tables: the company column is hidden and filtered by the current company.
  if (tb.startsWith(QLatin1String("QX7_")) && column == QLatin1String("COD_EMPRESA")) {
    if (campo.FiltroPorDefecto().isEmpty()) campo.SetFiltroPorDefecto(QStringLiteral("=@EMPRESA"));
    campo.SetVisible(false);
  }
  return tabTipo;
}

// The form whose overrides apply: the owner's name without a numeric "_n" suffix, in upper case as
// the form definitions keep it.
QString FormCode(const TDataSet* DataSet) {
  return DataSet->Owner() ? StripNumericSuffix(DataSet->Owner()->Name(), QStringLiteral("_")).toUpper() : QString();
}

// Reads the dictionary's rows for one dataset: on its transaction, each statement prepared at its
// first use; with ldPorTabla what the connection read once is taken from its cache.
class DicReader {
 public:
  DicReader(TIBCustomDataSet* DataSet, TLecturaDiccionario Lectura)
      : transaction_(DataSet->Transaction()), lectura_(Lectura) {
    TIBDatabase* database = transaction_ ? transaction_->DefaultDatabase() : nullptr;
    if (database && lectura_ == ldPorTabla) cache_ = &database->Cache();
  }

  // Whether the database has a dictionary.
  bool HasDictionary() {
    return Kept<bool>("dic", {}, [this]() -> std::optional<bool> {
      if (ExisteTabla(transaction_, QStringLiteral("Z_DIC_TABLAS"))) return true;
      return std::nullopt;
    });
  }
  // Whether the form has its own settings for this dataset's columns (Z_FORM_TABLA).
  bool HasFormOverrides(const QString& formCode, const QString& tableCode) {
    if (formCode.isEmpty() || formCode.size() > 20 || tableCode.isEmpty() || tableCode.size() > 10) return false;
    if (lectura_ == ldPorColumna)
      return !Rows(Statement(main_, "select 1 from Z_FORM_TABLA where COD_FORM = :codForm and CODIGO = :codTabla "),
                   {{"codForm", formCode}, {"codTabla", tableCode}})
                  .empty();
    // The codes of all the form's datasets at once.
    return Kept<QSet<QString>>("form", formCode,
                               [&]() -> std::optional<QSet<QString>> {
                                 QSet<QString> codes;
                                 for (const Fila& row : Rows(Statement(main_,
                                                                       "select CODIGO from Z_FORM_TABLA where "
                                                                       "COD_FORM = :codForm "),
                                                             {{"codForm", formCode}}))
                                   codes.insert(TrimRight(row.Text("CODIGO")));
                                 return codes;
                               })
        .contains(TrimRight(tableCode));
  }
  // The table or procedure a temporary table stands for; empty when none.
  std::optional<QString> TemporaryBase(const QString& temporary) {
    if (lectura_ == ldPorColumna) {
      const auto rows = Rows(Statement(main_,
                                       "select NOMBRE_TABLA_O_PROC from Z_TABLAS_TEMPORALES where "
                                       "NOMBRE_TABLA_TEMPORAL = :nombreTablaTemp"),
                             {{"nombreTablaTemp", temporary}});
      return rows.empty() ? std::nullopt : std::optional(rows.front().Text("NOMBRE_TABLA_O_PROC"));
    }
    // The few rows of the whole table, once per connection.
    const auto bases =
        Kept<QHash<QString, QString>>("temporales", {}, [this]() -> std::optional<QHash<QString, QString>> {
          QHash<QString, QString> byName;
          for (const Fila& row :
               Rows(Statement(main_, "select NOMBRE_TABLA_TEMPORAL, NOMBRE_TABLA_O_PROC from Z_TABLAS_TEMPORALES"), {}))
            byName.insert(TrimRight(row.Text("NOMBRE_TABLA_TEMPORAL")), row.Text("NOMBRE_TABLA_O_PROC"));
          return byName;
        });
    const auto found = bases.constFind(TrimRight(temporary));
    return found == bases.cend() ? std::nullopt : std::optional(*found);
  }
  // The table's row of Z_DIC_TABLAS.
  std::vector<Fila> TableRow(const QString& table) {
    return Kept<std::vector<Fila>>("tabla del diccionario", table, [&]() -> std::optional<std::vector<Fila>> {
      return Rows(Statement(main_,
                            "select 1 as tabTipo, dt.nombre, dt.descripcion, dt.gran_tabla, "
                            "dt.proteger_no_nulo, dt.tree_view, dt.campo_filtrar, dt.separar_proc from "
                            "z_dic_tablas dt where dt.nombre = :nombreTabla "),
                  {{"nombreTabla", table}});
    });
  }
  // Every column of a table and parameter of a procedure, in the order the catalogue gives them.
  QStringList AllColumns(const QString& table) {
    return Kept<QStringList>("columnas", table, [&]() -> std::optional<QStringList> {
      QStringList names;
      for (const Fila& row : Rows(Statement(main_,
                                            "select rdb$field_name from rdb$relation_fields where "
                                            "rdb$relation_name = :nombreTabla union select rdb$parameter_name "
                                            "from rdb$procedure_parameters where rdb$procedure_name = "
                                            ":nombreTabla "),
                                  {{"nombreTabla", table}}))
        names.append(row.Text("RDB$FIELD_NAME").trimmed());
      return Found(std::move(names));
    });
  }
  // The column statement's row of a column of table tb, and when there is one, the extended data's.
  FilasColumna Column(const QString& tb, const QString& column) {
    if (lectura_ == ldPorColumna) {
      FilasColumna rows;
      auto found =
          Rows(Statement(column_, ColumnStatement(ldPorColumna)), {{"nombreTabla", tb}, {"nombreCampo", column}});
      if (found.empty()) return rows;
      rows.columna = std::move(found.front());
      auto extended = Rows(Statement(extended_,
                                     "select * from z_get_dic_campos_ext(:nombreTabla, :nombreCampo, "
                                     "NULL, NULL) "),
                           {{"nombreTabla", tb}, {"nombreCampo", column}});
      if (!extended.empty()) rows.extendida = std::move(extended.front());
      return rows;
    }
    ReadColumns({tb});
    return Kept<QHash<QString, FilasColumna>>("campos", tb, [] { return std::nullopt; }).value(column);
  }
  // Reads at once the column rows of the tables and procedures the connection has not kept yet.
  void ReadColumns(const QStringList& tables) {
    if (lectura_ == ldPorColumna) return;
    TCacheConexion& kept = cache_ ? *cache_ : uncached_;
    ReadMissingNames(
        tables, [&](const QString& tb) { return kept.Contiene<QHash<QString, FilasColumna>>("campos", tb); },
        QStringLiteral("nombreTabla"),
        [&](const QStringList& missing, const QStringList& markers) {
          QList<QByteArray> names;
          QList<std::pair<const char*, QString>> values;
          for (const QString& marker : markers) names << marker.mid(1).toLatin1();
          for (int i = 0; i < missing.size(); ++i) values.append({names[i].constData(), missing[i]});
          QHash<QString, QHash<QString, FilasColumna>> byTable;
          for (Fila& row : Rows(Statement(column_, ColumnStatement(ldPorTabla, markers)), values)) {
            FilasColumna& entry = byTable[row.Text("NOMBRE_RELACION").trimmed()][row.Text("NOMBRE_COLUMNA").trimmed()];
            if (entry.columna) continue;
            entry.extendida = row;  // its extended data: NULL both when the procedure gave no row
            entry.columna = std::move(row);
          }
          for (const QString& tb : missing)
            kept.Valor<QHash<QString, FilasColumna>>("campos", tb, [&] { return Found(byTable.value(tb)); });
        });
  }
  // The form's own settings of a field (Z_FORM_CAMPO); none when the form has no row for it.
  std::optional<Fila> FormOverride(const QString& formCode, const QString& tableCode, const QString& field) {
    if (lectura_ == ldPorColumna) {
      auto rows = Rows(Statement(overrides_,
                                 "select * from Z_FORM_CAMPO where COD_FORM = :codForm and COD_TABLA = "
                                 ":codTabla and NOMBRE_CAMPO = :nombreCampo"),
                       {{"codForm", formCode}, {"codTabla", tableCode}, {"nombreCampo", field}});
      return rows.empty() ? std::nullopt : std::optional(std::move(rows.front()));
    }
    const auto fields = Kept<QHash<QString, Fila>>(
        "campos del form", formCode + '\n' + tableCode, [&]() -> std::optional<QHash<QString, Fila>> {
          QHash<QString, Fila> byField;
          for (Fila& row : Rows(Statement(overrides_,
                                          "select * from Z_FORM_CAMPO where COD_FORM = :codForm and "
                                          "COD_TABLA = :codTabla "),
                                {{"codForm", formCode}, {"codTabla", tableCode}})) {
            // Keyed as the engine compares: trailing blanks do not count.
            const QString name = TrimRight(row.Text("NOMBRE_CAMPO"));
            if (!byField.contains(name)) byField.insert(name, std::move(row));
          }
          return byField;
        });
    const auto found = fields.constFind(TrimRight(field));
    return found == fields.cend() ? std::nullopt : std::optional(*found);
  }

 private:
  // A value the connection keeps, or nothing when read finds nothing (nor is it kept); kept for
  // this reading only while the dictionary is read per column. The dictionary's own rows are kept
  // as read, none included: they change through the forms that empty the cache.
  template <class T>
  T Kept(const char* kind, const QString& key, const std::function<std::optional<T>()>& read) {
    const T* kept = (cache_ ? *cache_ : uncached_).Valor<T>(kind, key, read);
    return kept ? *kept : T();
  }
  // Rows of the catalogue; none is nothing found.
  template <class T>
  static std::optional<T> Found(T rows) {
    if (rows.empty()) return std::nullopt;
    return rows;
  }
  // A statement of the reading, prepared again only when its text changes.
  struct Slot {
    std::unique_ptr<TIBSQL> statement;
    QString sql;
  };
  // The statement of a slot with the text given, made at its first use.
  TIBSQL& Statement(Slot& slot, const QString& sql) {
    if (!slot.statement) slot.statement = NewStatement(transaction_);
    if (slot.sql != sql) slot.statement->SetSQL(sql);
    slot.sql = sql;
    return *slot.statement;
  }
  TIBSQL& Statement(Slot& slot, const char* sql) { return Statement(slot, QString::fromLatin1(sql)); }

  TIBTransaction* transaction_;
  const TLecturaDiccionario lectura_;
  TCacheConexion* cache_ = nullptr;
  TCacheConexion uncached_;
  Slot main_, column_, extended_, overrides_;
};

// A temporary table reads the dictionary of the table or procedure it stands for: the whole table's
// name is replaced (with its installation and user columns), or each selected table's alternative set.
void ResolveTemporaryTables(DicReader& reader, TDicInterno* dic, QString& table, bool TablaCompleta) {
  if (TablaCompleta) {
    if (!table.startsWith(QLatin1String("W_")) && !table.startsWith(QLatin1String("Y_"))) return;
    const std::optional<QString> base = reader.TemporaryBase(table);
    if (!base) return;
    table = *base;
    for (const auto& [campoName, label] : {std::pair{"NOMBRE_INSTALACION", "Empresa"}, {"COD_USUARIO", "Usuario"}}) {
      TCampo* campo = dic->AddCampo();
      campo->SetPosicion(-1);
      campo->SetCampo(QLatin1String(campoName));
      campo->SetEtiqueta(QLatin1String(label));
    }
    return;
  }
  for (auto& selected : dic->SelectedTables()) {
    const std::optional<QString> base = reader.TemporaryBase(selected->TableName);
    if (!base) continue;
    selected->AltTableName = *base;
    if (selected->TableName == table) table = selected->AltTableName;
  }
}

// The table's own settings from Z_DIC_TABLAS; the dataset's Titulo goes before the dictionary's.
void ReadTableSettings(DicReader& reader, TIBCustomDataSet* DataSet, TDicInterno* dic, const QString& table) {
  const std::vector<Fila>& rows = reader.TableRow(table);
  if (!rows.empty()) {
    const Fila& row = rows.front();
    if (!row.IsNull("DESCRIPCION")) dic->SetTitulo(row.Text("DESCRIPCION"));
    dic->SetGranTabla(row.Text("GRAN_TABLA") == QLatin1String("S"));
    dic->SetProtegerNoNulo(row.Text("PROTEGER_NO_NULO") == QLatin1String("S"));
    dic->SetTreeView(row.Text("TREE_VIEW"));
    dic->SetCampoFiltrar(row.Text("CAMPO_FILTRAR"));
    dic->SetSepararProc(row.Text("SEPARAR_PROC"));
  }
  const QString titulo = PublishedText(DataSet, "Titulo");
  if (!titulo.isEmpty()) dic->SetTitulo(titulo);
}

// The (table, column) pairs to read: every column and parameter of the whole table, else the
// selected columns (under their tables' alternative names) and the procedure's parameters.
QList<std::pair<QString, QString>> ColumnsToRead(DicReader& reader, TDicInterno* dic, const QString& table,
                                                 bool TablaCompleta) {
  QList<std::pair<QString, QString>> columns;
  if (TablaCompleta) {
    for (const QString& column : reader.AllColumns(table)) columns.append({table, column});
    return columns;
  }
  for (const auto& selected : dic->SelectedFields()) {
    QString tb = selected->TableName;
    for (const auto& from : dic->SelectedTables()) {
      if (from->TableName == tb && !from->AltTableName.isEmpty()) {
        tb = from->AltTableName;
        break;
      }
    }
    columns.append({tb, selected->SourceField});
  }
  for (const auto& param : dic->ProcParams()) columns.append({param->TableName, param->SourceField});
  return columns;
}

// A form's own position, width and visibility of a column (Z_FORM_CAMPO), over the dictionary's.
void ApplyFormOverride(const Fila& overrides, TCampo* campo) {
  if (!overrides.IsNull("VISIBLE")) campo->SetVisible(overrides.Text("VISIBLE") == QLatin1String("S"));
  if (!overrides.IsNull("POS_X")) campo->SetPosX(overrides.Integer("POS_X"));
  if (!overrides.IsNull("POS_Y")) campo->SetPosY(overrides.Integer("POS_Y"));
  if (!overrides.IsNull("ANCHURA")) campo->SetAnchura(overrides.Integer("ANCHURA"));
  if (!overrides.IsNull("POSICION")) campo->SetPosicion(overrides.Integer("POSICION"));
}

// The consolidation group and default filter of the extended data.
void ApplyExtended(const Fila& extended, TCampo* campo) {
  campo->SetAgrupConsolidacion(extended.Text("S_COD_AGRUP_CONSOLIDACION"));
  if (!extended.IsNull("S_FILTRO_POR_DEFECTO")) campo->SetFiltroPorDefecto(extended.Text("S_FILTRO_POR_DEFECTO"));
}

void ReadInternal(TIBCustomDataSet* DataSet, TDicInterno* dic, bool TablaCompleta, TLecturaDiccionario Lectura) {
  ParseSelect(DataSet, &dic->SelectedFields(), &dic->SelectedTables(), &dic->ProcParams());
  if (dic->SelectedFields().empty()) TablaCompleta = true;

  QString table = GetTableName(DataSet);
  if (table.isEmpty() && TablaCompleta) table = ExecutedProcedure(DataSet);

  DicReader reader(DataSet, Lectura);
  if (!reader.HasDictionary()) return;

  const QString formCode = FormCode(DataSet);
  const QString tableCode = DataSet->Name();
  const bool formOverrides = reader.HasFormOverrides(formCode, tableCode);
  ResolveTemporaryTables(reader, dic, table, TablaCompleta);
  ReadTableSettings(reader, DataSet, dic, table);
  const QList<std::pair<QString, QString>> columns = ColumnsToRead(reader, dic, table, TablaCompleta);
  QStringList tables;
  for (const auto& [tb, column] : columns) tables << tb;
  reader.ReadColumns(tables);

  const ReadContext ctx{DataSet, dic, table, IsQuery(DataSet)};
  int mainTabTipo = -1;
  for (int i = 0; i < columns.size(); ++i) {
    const auto& [tb, column] = columns[i];
    const QString fieldName =
        TablaCompleta || i >= dic->SelectedFieldCount() ? column : dic->GetSelectedField(i)->FieldName;
    TCampo* campo = dic->AddCampo();
    campo->SetPosicion(-1);
    campo->SetCampo(fieldName);
    const FilasColumna rows = reader.Column(tb, column);
    if (!rows.columna) {
      if (column == QLatin1String("COD_USUARIO")) campo->SetEtiqueta(QStringLiteral("Usuario"));
      if (column == QLatin1String("NOMBRE_INSTALACION")) campo->SetEtiqueta(QStringLiteral("Empresa"));
      continue;
    }
    const int tabTipo = FillCampo(ctx, *campo, *rows.columna, tb, column);
    if (tb == table) mainTabTipo = tabTipo;
    if (rows.extendida) ApplyExtended(*rows.extendida, campo);
    if (formOverrides) {
      if (const std::optional<Fila> overrides = reader.FormOverride(formCode, tableCode, fieldName))
        ApplyFormOverride(*overrides, campo);
    }
  }
  if (mainTabTipo == 1) DataSet->PrimaryKeyFields() = ClavePrimaria(DataSet->Transaction(), table);
}

// ---- numbering ----

// The table name without a leading "VW_" or a closing "_VW".
QString NombreTablaBase(const QString& table) {
  if (table.startsWith(QLatin1String("VW_"), Qt::CaseInsensitive)) return table.mid(3);
  const int vw = table.indexOf(QLatin1String("_VW"), 0, Qt::CaseInsensitive);
  return vw >= 0 && vw + 3 == table.size() ? table.left(vw) : table;
}

// The first of the candidate names that the catalogue query finds, in the candidates' order.
QString FirstCandidate(TIBTransaction* transaction, const QString& sql, const QStringList& candidates) {
  auto statement = NewStatement(transaction);
  statement->SetSQL(sql);
  // A name longer than the catalogue's 31 characters names nothing.
  for (int i = 0; i < candidates.size(); ++i) {
    if (candidates[i].size() > 31)
      statement->ParamByName(QStringLiteral("C%1").arg(i))->SetIsNull(true);
    else
      statement->ParamByName(QStringLiteral("C%1").arg(i))->SetAsString(candidates[i]);
  }
  statement->ExecQuery();
  QStringList found;
  for (; HasRow(*statement); statement->Next()) found.append(Name(*statement, 0));
  for (const QString& candidate : candidates) {
    if (found.contains(candidate)) return candidate;
  }
  return QString();
}

QString CandidateSQL(const char* selectFrom, int count) {
  QStringList markers;
  for (int i = 0; i < count; ++i) markers.append(QStringLiteral(":C%1").arg(i));
  return QLatin1String(selectFrom) + markers.join(QStringLiteral(", ")) + QStringLiteral(")");
}

// The user role uses no generator: the key comes from the procedure that holds the right.
QString NextGeneratorValue(TIBTransaction* transaction, const QString& generator) {
  auto statement = NewStatement(transaction);
  statement->SetSQL(QStringLiteral("execute procedure Z_GEN_SIGUIENTE :GENERADOR"));
  statement->ParamByName(QStringLiteral("GENERADOR"))->SetAsString(generator);
  statement->ExecQuery();
  return statement->Fields(0)->AsString();
}

bool IncGeneradorOf(TDataSet* DataSet) {
  if (TDicDataSetState* state = DicStateOf(DataSet)) return state->IncGenerador();
  return PublishedBool(DataSet, "IncGenerador");
}

// The whole numbers a numbering field can hold.
bool CabeEnCampo(const TField* field, qint64 value) {
  switch (field->DataType()) {
    case ftSmallint: return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
    case ftWord: return value >= 0 && value <= std::numeric_limits<quint16>::max();
    case ftInteger:
    case ftAutoInc: return value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    default: return true;
  }
}

// A key the numbering field cannot hold is refused before the insert starts; origin names where it
// came from ("del generador GEN_X").
QString ClaveDelCampo(const TField* field, const QString& value, const QString& origin) {
  if (!CabeEnCampo(field, StrToInt64(value)))
    throw Exception(QString::fromUtf8("La clave ") + value + " " + origin + QString::fromUtf8(" no cabe en el campo ") +
                    field->FieldName() + ".");
  return value;
}

// The value prepared by a key procedure from the key values it is passed.
QString KeyProcedureValue(TIBCustomDataSet* DataSet, const QString& procedure, const QVariantList& values) {
  QVariant out;
  // The name as the catalogue has it, whatever its case.
  ExecuteProcedure(DataSet->Transaction(), QuoteName(procedure), values, false, out);
  const QVariantList outputs = out.toList();
  return IntToStr(StrToInt64(outputs.isEmpty() ? QString() : outputs.first().toString()));
}

// The highest line number of the dataset's records, read in place (0 without records).
int HighestLineNumber(TDataSet* DataSet, TField* field) {
  int highest = 0;
  DataSet->ForEachRecord([&highest, field] { highest = std::max(highest, field->AsInteger()); });
  return highest;
}

// The line number of a new record: placed by hand, between the previous record and the current
// one; otherwise after the highest line.
int LineNumber(TDataSet* DataSet, TField* field) {
  const bool manual = PublishedBool(DataSet, "InsercionManual");
  if (!manual) return NumeroLineaNuevo(false, 0, HighestLineNumber(DataSet, field));
  const int current = field->AsInteger();
  const TBookmark bookmark = DataSet->GetBookmark();
  DataSet->Prior();
  const int previous = DataSet->Bof() ? 0 : field->AsInteger();
  DataSet->GotoBookmark(bookmark);
  return NumeroLineaNuevo(true, previous, current);
}

// ---- default values in the insert statement ----

// The column names of an insert statement's column part "insert into T (A, B)", normalised.
QStringList InsertColumns(const QString& columnPart) {
  const int open = columnPart.indexOf(QLatin1Char('('));
  QStringList names;
  if (open < 0) return names;
  const QStringList items = columnPart.mid(open + 1, columnPart.size() - open - 2).split(QLatin1Char(','));
  for (const QString& item : items) {
    // A quoted name is the same column as the catalogue's name written plainly.
    const QString name = item.trimmed();
    const bool quoted = name.size() > 1 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"'));
    names.append(quoted ? QuoteName(name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\"")))
                        : QuoteIdentifier(name, false));
  }
  return names;
}

// The field properties the dictionary writes, found once per field class.
enum TFieldProperty {
  fpDelayPost,
  fpOjearTabla,
  fpOjearSQL,
  fpOjearCampo,
  fpOjearDatos,
  fpOjearExcluir,
  fpOjearDescCampo,
  fpOjearDescAnchura,
  fpSalto,
  fpCodigo,
  fpCorregirCif,
  fpEsCif,
  fpSiNo,
  fpValorPorDefecto,
  fpCount
};

// The properties of one field class, written through their setters: the settings of the
// framework's field classes directly, any other class's through its meta-object.
class FieldProperties {
 public:
  explicit FieldProperties(const QMetaObject* meta) : meta_(meta) {
    static const char* const names[fpCount] = {
        "DelayPost",        "OjearTabla", "OjearSQL", "OjearCampo",  "OjearDatos", "OjearExcluir", "OjearDescCampo",
        "OjearDescAnchura", "Salto",      "Codigo",   "CorregirCif", "EsCif",      "SiNo",         "ValorPorDefecto"};
    for (int i = 0; i < fpCount; ++i) index_[i] = meta->indexOfProperty(names[i]);
    settings_ = SettingsOf(meta);
    dateTime_ = meta->inherits(&TKelDateTimeField::staticMetaObject);
  }
  bool Has(TFieldProperty property) const { return index_[property] >= 0; }

  void SetFlag(TField* field, TFieldProperty property, bool value) const {
    if (!Has(property)) return;
    if (TKelFieldSettings* settings = settings_ ? settings_(field) : nullptr) {
      switch (property) {
        case fpDelayPost: return settings->SetDelayPost(value);
        case fpCodigo: return settings->SetCodigo(value);
        case fpCorregirCif: return settings->SetCorregirCif(value);
        case fpEsCif: return settings->SetEsCif(value);
        case fpSiNo: return settings->SetSiNo(value);
        default: break;
      }
    } else if (dateTime_ && property == fpDelayPost) {
      return static_cast<TKelDateTimeField*>(field)->SetDelayPost(value);
    }
    Write(field, property, value);
  }
  void SetNumber(TField* field, TFieldProperty property, int value) const {
    if (!Has(property)) return;
    if (TKelFieldSettings* settings = settings_ ? settings_(field) : nullptr) {
      if (property == fpSalto) return settings->SetSalto(value);
      if (property == fpOjearDescAnchura) return settings->SetOjearDescAnchura(value);
    }
    Write(field, property, value);
  }
  void SetText(TField* field, TFieldProperty property, const QString& value) const {
    if (!Has(property)) return;
    if (TKelFieldSettings* settings = settings_ ? settings_(field) : nullptr) {
      switch (property) {
        case fpOjearTabla: return settings->SetOjearTabla(value);
        case fpOjearCampo: return settings->SetOjearCampo(value);
        case fpOjearDatos: return settings->SetOjearDatos(value);
        case fpOjearExcluir: return settings->SetOjearExcluir(value);
        case fpOjearDescCampo: return settings->SetOjearDescCampo(value);
        case fpValorPorDefecto: return settings->SetValorPorDefecto(value);
        default: break;
      }
    }
    Write(field, property, value);
  }
  void SetCharacterSet(TField* field, int id) const {
    if (TKelFieldSettings* settings = settings_ ? settings_(field) : nullptr) settings->SetCharacterSetId(id);
  }
  void SetLines(TField* field, TFieldProperty property, const QStringList& value) const {
    if (!Has(property)) return;
    TKelFieldSettings* settings = settings_ ? settings_(field) : nullptr;
    if (settings && property == fpOjearSQL) return settings->SetOjearSQL(value);
    Write(field, property, value);
  }

 private:
  using SettingsCast = TKelFieldSettings* (*)(TField*);
  template <class T>
  static TKelFieldSettings* Cast(TField* field) {
    return static_cast<T*>(field);
  }
  // The framework's field classes carry their settings in a base class of their own.
  static SettingsCast SettingsOf(const QMetaObject* meta) {
    if (meta->inherits(&TKelIBStringField::staticMetaObject)) return &Cast<TKelIBStringField>;
    if (meta->inherits(&TKelMemoField::staticMetaObject)) return &Cast<TKelMemoField>;
    if (meta->inherits(&TKelFloatField::staticMetaObject)) return &Cast<TKelFloatField>;
    if (meta->inherits(&TKelIntegerField::staticMetaObject)) return &Cast<TKelIntegerField>;
    return nullptr;
  }
  void Write(QObject* field, TFieldProperty property, const QVariant& value) const {
    meta_->property(index_[property]).write(field, value);
  }

  const QMetaObject* meta_;
  int index_[fpCount];
  SettingsCast settings_ = nullptr;
  bool dateTime_ = false;
};

// Main thread only, as the datasets are.
const FieldProperties& FieldPropertiesOf(const QObject* field) {
  static QHash<const QMetaObject*, std::shared_ptr<FieldProperties>> cache;
  const QMetaObject* meta = field->metaObject();
  auto& entry = cache[meta];
  if (!entry) entry = std::make_shared<FieldProperties>(meta);
  return *entry;
}

// How the dictionary applies to the fields of one dataset definition, worked out at its first
// open and reused at every later one: per field, its entry, its class's setters and its foreign
// key. Made again when the fields differ (by name or class); dropped with the entries and when
// the foreign keys are read again.
struct ApplyPlan : TDicInterno::TDerived {
  struct Column {
    QString name;
    const QMetaObject* meta = nullptr;
    TCampo* campo = nullptr;
    const FieldProperties* props = nullptr;
    bool foreignKey = false;
    QString tablaRef, campoRef, camposDatos, camposRef;
  };
  std::vector<Column> columns;

  bool Fits(const QList<TField*>& fields) const {
    if (fields.size() != qsizetype(columns.size())) return false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
      const Column& column = columns[size_t(i)];
      if (fields[i]->metaObject() != column.meta || fields[i]->FieldName() != column.name) return false;
    }
    return true;
  }
};

const ApplyPlan& PlanFor(TDataSet* DataSet, TDicInterno* dic, const QList<TField*>& fields) {
  if (auto* plan = dic ? dynamic_cast<const ApplyPlan*>(dic->Derived()) : nullptr; plan && plan->Fits(fields)) {
    return *plan;
  }
  // The dataset's dictionary entries by name; the first of a name counts.
  QHash<QString, TCampo*> entries;
  if (dic) {
    for (const auto& campo : dic->Campos()) {
      if (!entries.contains(campo->Campo())) entries.insert(campo->Campo(), campo.get());
    }
  }
  auto plan = std::make_unique<ApplyPlan>();
  for (TField* field : fields) {
    ApplyPlan::Column column;
    column.name = field->FieldName();
    column.meta = field->metaObject();
    column.campo = entries.value(column.name);
    column.props = &FieldPropertiesOf(field);
    column.foreignKey =
        BuscarClaveAjena(DataSet, column.name, column.tablaRef, column.campoRef, column.camposDatos, column.camposRef);
    plan->columns.push_back(std::move(column));
  }
  static ApplyPlan unkept;  // a dataset without entries keeps no plan
  if (!dic) return unkept = std::move(*plan);
  const ApplyPlan& kept = *plan;
  dic->SetDerived(std::move(plan));
  return kept;
}

}  // namespace

TDicDataSetState* DicStateOf(TDataSet* dataSet) { return dynamic_cast<TDicDataSetState*>(dataSet); }

void LeeDicInterno(TIBCustomDataSet* DataSet, bool TablaCompleta, TLecturaDiccionario Lectura) {
  Log(tlTrace, QStringLiteral("LeeDicInterno..."));
  TDicInterno* dic = DataSet->Dictionary();
  if (dic) {
    dic->Clear();
  } else {
    dic = new TDicInterno();
    dic->setParent(DataSet);
    DataSet->SetDictionary(dic);
  }
  {
    TTransactionGuard<TIBTransaction> use(DataSet->Transaction());
    ReadInternal(DataSet, dic, TablaCompleta, Lectura);
    use.Commit();
  }
  Log(tlTrace, QStringLiteral("...LeeDicInterno"));
}

void LeeDiccionario(TIBCustomDataSet* DataSet) {
  LeeDicInterno(DataSet, false);
  QString newName;
  if (HasProperty(DataSet, "TableName") && PublishedText(DataSet, "TableName").isEmpty()) {
    newName = GetTableName(DataSet);
    SetPublished(DataSet, "TableName", newName);
  }
  for (auto& campo : DataSet->Dictionary()->Campos()) {
    if (campo->ValDefecto().isEmpty()) continue;
    AnadirValorDefecto(DataSet, campo->Campo(), campo->ValDefecto());
    campo->SetValDefecto(QString());
  }
  LeeClavesAjenas(DataSet);

  auto* external = qobject_cast<TIBQuery*>(GetDataSetDicExterno());
  if (!external || newName.isEmpty()) return;
  if (!external->Transaction()->Active()) external->Transaction()->StartTransaction();
  external->ParamByName(QStringLiteral("P_TABLA"))->SetAsString(newName);
  const QString condicion = PublishedText(DataSet, "CondicionCampo");
  if (!condicion.isEmpty()) external->ParamByName(QStringLiteral("P_CONDICION"))->SetAsString(condicion);
  external->Close();
  external->Open();
  TDicInterno* dic = DataSet->Dictionary();
  for (; !external->Eof(); external->Next()) {
    TCampo* campo = dic->FindCampo(external->FieldByName(QStringLiteral("S_CAMPO"))->AsString());
    if (!campo) continue;
    const QVariant visible = external->FieldByName(QStringLiteral("S_VISIBLE"))->Value();
    if (!campo->Visible() && visible.toString() != QLatin1String("S")) continue;
    const auto apply = [&](const char* column, const std::function<void(int)>& set) {
      TField* field = external->FieldByName(QLatin1String(column));
      bool ok = false;
      const int value = field->AsString().toInt(&ok);
      if (!field->IsNull() && ok) set(value);
    };
    TField* etiqueta = external->FieldByName(QStringLiteral("S_ETIQUETA"));
    if (!etiqueta->IsNull()) campo->SetEtiqueta(etiqueta->AsString());
    apply("S_ANCHURA", [campo](int v) { campo->SetAnchura(v); });
    apply("S_POSICION", [campo](int v) { campo->SetPosicion(v); });
    apply("S_SALTO", [campo](int v) { campo->SetSalto(v); });
    if (external->FieldByName(QStringLiteral("S_SOLO_LECTURA"))->AsString() == QLatin1String("S")) {
      campo->SetSoloLectura(true);
    }
    if (visible.toString() == QLatin1String("N")) campo->SetVisible(false);
    if (visible.toString() == QLatin1String("S")) campo->SetVisible(true);
  }
  external->Transaction()->Commit();
}

TDataSet* GetDataSetDicExterno() {
  QObject* form = MainForm();
  if (!form || !HasProperty(form, "DataSetDicExterno")) return nullptr;
  return qobject_cast<TDataSet*>(Published(form, "DataSetDicExterno").value<QObject*>());
}

// Not the dataset base's table: most stored types map to the classes that carry the dictionary's
// settings, a few (TIMESTAMP, fixed CHAR, BCD) to plain ones with no settings to carry. The two
// lists look alike and stay apart.
TFieldClass GetFieldClass(TFieldType FieldType) {
  switch (FieldType) {
    case ftString: return &NewField<TKelIBStringField>;
    case ftSmallint: return &NewField<TKelSmallIntField>;
    case ftInteger: return &NewField<TKelIntegerField>;
    case ftFloat: return &NewField<TKelFloatField>;
    case ftDate: return &NewField<TKelDateField>;
    case ftDateTime: return &NewField<TKelDateTimeField>;
    case ftMemo:
    case ftOraClob: return &NewField<TKelMemoField>;
    case ftWord: return &NewField<TWordField>;
    case ftBoolean: return &NewField<TBooleanField>;
    case ftCurrency: return &NewField<TCurrencyField>;
    case ftTime: return &NewField<TTimeField>;
    case ftBytes: return &NewField<TBytesField>;
    case ftVarBytes: return &NewField<TVarBytesField>;
    case ftAutoInc: return &NewField<TAutoIncField>;
    case ftBCD:
    case ftFMTBcd: return &NewField<TIBBCDField>;
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return &NewField<TBlobField>;
    case ftGraphic: return &NewField<TGraphicField>;
    case ftFixedChar: return &NewField<TStringField>;
    case ftWideString: return &NewField<TWideStringField>;
    case ftLargeint: return &NewField<TLargeintField>;
    case ftVariant: return &NewField<TVariantField>;
    case ftGuid: return &NewField<TGuidField>;
    case ftTimeStamp: return &NewField<TDateTimeField>;
    case ftWideMemo: return &NewField<TWideMemoField>;
    default: return nullptr;
  }
}

TCampo* CampoDiccionario(const TDataSet* DataSet, const QString& FieldName) {
  const auto* ibDataSet = qobject_cast<const TIBCustomDataSet*>(DataSet);
  TDicInterno* dic = ibDataSet ? ibDataSet->Dictionary() : nullptr;
  return dic ? dic->FindCampo(FieldName) : nullptr;
}

int CompararPosicion(const TCampo* A, const TCampo* B) {
  const int a = A->Posicion();
  const int b = B->Posicion();
  if (a == b) return 0;
  if (a == -1) return 1;
  if (b == -1) return -1;
  return a < b ? -1 : 1;
}

namespace {

// The field's lookup: the dictionary's own when it names one, else the table's foreign key.
void AplicarOjear(TField* field, const TCampo* campo, const ApplyPlan::Column& column, const FieldProperties& props) {
  if (campo && (!campo->OjearTabla().isEmpty() || !campo->OjearSQL().isEmpty())) {
    if (!campo->OjearTabla().isEmpty()) props.SetText(field, fpOjearTabla, campo->OjearTabla());
    if (!campo->OjearSQL().isEmpty()) props.SetLines(field, fpOjearSQL, campo->OjearSQL().split(QLatin1Char('\n')));
    if (!campo->OjearCampo().isEmpty()) props.SetText(field, fpOjearCampo, campo->OjearCampo());
    if (!campo->OjearDatos().isEmpty()) props.SetText(field, fpOjearDatos, campo->OjearDatos());
    if (!campo->OjearExcluir().isEmpty()) props.SetText(field, fpOjearExcluir, campo->OjearExcluir());
  } else if (column.foreignKey) {
    props.SetText(field, fpOjearTabla, column.tablaRef);
    props.SetText(field, fpOjearExcluir, column.camposRef);
    props.SetText(field, fpOjearDatos, column.camposDatos);
    props.SetText(field, fpOjearCampo, column.campoRef);
  }
  if (campo && !campo->OjearDescCampo().isEmpty() && props.Has(fpOjearDescCampo)) {
    props.SetText(field, fpOjearDescCampo, campo->OjearDescCampo());
    props.SetNumber(field, fpOjearDescAnchura, campo->OjearDescAnchura());
  }
}

// Read-only, write protection (always or under a condition), visibility and read protection.
void AplicarProtecciones(TField* field, const TCampo* campo, TDicDataSetState* state) {
  field->SetReadOnly(campo->SoloLectura());
  if (campo->SoloLectura() && campo->ProtegerEscritura()) {
    field->OnSetText = [](TField* sender, const QString&) {
      DatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(sender->DisplayName()));
    };
  }
  if (!campo->SoloLectura() && !campo->CondProteger().isEmpty() && campo->ProtegerEscritura() && state) {
    state->Protecciones().push_back({campo->CondProteger(), field});
  }
  field->SetVisible(campo->Visible());
  if (campo->ProtegerLectura()) {
    // Read protection: the value stays in the record but is never shown.
    field->SetVisible(false);
    field->OnGetText = [](TField*, QString& text, bool) { text.clear(); };
  }
}

// The first field with a counter or a generator numbers the dataset's new records.
void AplicarNumerador(TDataSet* DataSet, TDicDataSetState* state, TField* field, const TCampo* campo,
                      QString& campoInc) {
  if (!campo->Numerador() && !campo->Generador()) return;
  campoInc = field->FieldName();
  SetPublished(DataSet, "CampoInc", campoInc);
  SetPublished(DataSet, "ClaveAuto", true);
  if (campo->Generador()) {
    if (state) state->SetIncGenerador(true);
    SetPublished(DataSet, "IncGenerador", true);
  }
}

// A scaled numeric column shows at least MIN_ESCALA (or the column's own minimum, when not
// negative) decimals.
void AplicarEscala(TField* field, int escala, int minimo) {
  auto* numeric = qobject_cast<TNumericField*>(field);
  if (!numeric || escala <= 0) return;
  const int decimals = minimo >= 0 ? minimo : StrToIntDef(GetVariable(QStringLiteral("MIN_ESCALA")), 2);
  numeric->SetDisplayFormat(QStringLiteral("#0.") + QString(decimals, QLatin1Char('0')) +
                            QString(std::max(0, escala - decimals), QLatin1Char('#')));
}

// A column the dictionary does not describe (a computed one) is shown by its type's scale.
void AplicarEscalaPropia(TField* field) {
  if (field->DataType() == ftBCD || field->DataType() == ftFMTBcd) AplicarEscala(field, field->Size(), -1);
}

// A field's dictionary entry: label, width, protections, flags, default value, numbering and scale.
void AplicarEntrada(TDataSet* DataSet, TDicDataSetState* state, TField* field, const TCampo* campo,
                    const FieldProperties& props, bool numerada, QString& campoInc) {
  if (!campo->Etiqueta().isEmpty()) field->SetDisplayLabel(campo->Etiqueta());
  field->SetDisplayWidth(std::clamp(field->DisplayWidth(), 5, 30));
  if (campo->Anchura() != 0) field->SetDisplayWidth(campo->Anchura());
  AplicarProtecciones(field, campo, state);
  if (campo->Salto() > 0) props.SetNumber(field, fpSalto, campo->Salto());
  if (props.Has(fpCodigo)) {
    // A colour is hexadecimal digits in upper case, as a code.
    if (campo->Codigo() || EsCampoColor(*field)) props.SetFlag(field, fpCodigo, true);
    if (campo->CorregirCIF()) props.SetFlag(field, fpCorregirCif, true);
    if (campo->EsCif()) props.SetFlag(field, fpEsCif, true);
    if (campo->Sino()) props.SetFlag(field, fpSiNo, true);
  }
  props.SetCharacterSet(field, campo->RDBCharacterSetId());
  if (!campo->ValDefecto().isEmpty()) props.SetText(field, fpValorPorDefecto, campo->ValDefecto());
  if (!numerada) AplicarNumerador(DataSet, state, field, campo, campoInc);
  AplicarEscala(field, campo->RDBFieldScale(), campo->MinScale());
}

}  // namespace

void AplicarDiccionario(TDataSet* DataSet) {
  TDicDataSetState* state = DicStateOf(DataSet);
  if (state) state->Protecciones().clear();
  auto* ibDataSet = qobject_cast<TIBCustomDataSet*>(DataSet);
  const QStringList keys = ibDataSet ? ibDataSet->PrimaryKeyFields() : QStringList();
  const bool dataSetDelays = PublishedBool(DataSet, "DelayPost");
  const bool hasCampoInc = HasProperty(DataSet, "CampoInc");
  QString campoInc = PublishedText(DataSet, "CampoInc");
  // The table settings of the last field with an entry, written once at the end.
  const TCampo* lastEntry = nullptr;
  QString titulo;
  bool comprobarEtiqueta = false;
  const QList<TField*> fields = DataSet->Fields().List();
  const ApplyPlan& plan = PlanFor(DataSet, ibDataSet ? ibDataSet->Dictionary() : nullptr, fields);
  for (qsizetype i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    const ApplyPlan::Column& column = plan.columns[size_t(i)];
    TCampo* campo = column.campo;
    const QString numbering = campo && hasCampoInc ? campoInc : QString();
    const FieldProperties& props = *column.props;
    const int keyIndex = keys.indexOf(field->FieldName());
    const bool leadingKey = campo && keyIndex >= 0 && keyIndex < keys.size() - 1;
    field->SetRequired(false);
    if (dataSetDelays || leadingKey) props.SetFlag(field, fpDelayPost, true);
    if (props.Has(fpOjearTabla)) AplicarOjear(field, campo, column, props);
    if (campo) {
      lastEntry = campo;
      if (!campo->TabTitulo().isEmpty()) titulo = campo->TabTitulo();
      if (!campo->CampoEtiqueta().isEmpty()) comprobarEtiqueta = true;
      AplicarEntrada(DataSet, state, field, campo, props, !hasCampoInc || !numbering.isEmpty(), campoInc);
    } else {
      AplicarEscalaPropia(field);
    }
    if (field->FieldName() == numbering && !numbering.isEmpty()) field->SetVisible(false);
  }
  if (!titulo.isEmpty()) SetPublished(DataSet, "Titulo", titulo);
  if (lastEntry) {
    SetPublished(DataSet, "GranTabla", lastEntry->TabGranTabla());
    SetPublished(DataSet, "PProtegerNoNulo", lastEntry->TabProtegerNoNulo());
  }
  SetPublished(DataSet, "ComprobarEtiqueta", comprobarEtiqueta);
}

void OrdenarCampos(TDataSet* DataSet) {
  const auto* ibDataSet = qobject_cast<const TIBCustomDataSet*>(DataSet);
  TDicInterno* dic = ibDataSet ? ibDataSet->Dictionary() : nullptr;
  if (!dic) return;
  auto& campos = dic->Campos();
  const auto before = [](const auto& a, const auto& b) { return CompararPosicion(a.get(), b.get()) < 0; };
  if (!std::is_sorted(campos.begin(), campos.end(), before)) std::stable_sort(campos.begin(), campos.end(), before);
  if (campos.empty() || campos.front()->Posicion() == -1) return;
  QHash<QString, TField*> fields;
  for (TField* field : DataSet->Fields().List()) fields.insert(field->FieldName(), field);
  const int last = DataSet->Fields().Count() - 1;
  for (const auto& campo : campos) {
    if (campo->Posicion() == -1) break;
    if (TField* field = fields.value(campo->Campo())) field->SetIndex(last);
  }
  for (const auto& campo : campos) {
    if (campo->Posicion() == -1) continue;
    if (TField* field = fields.value(campo->Campo())) field->SetIndex(std::clamp(campo->Posicion(), 0, last));
  }
}

void LeeClavesAjenas(TIBCustomDataSet* DataSet) {
  TDicDataSetState* state = DicStateOf(DataSet);
  const QString table = GetTableName(DataSet);
  if (table.isEmpty() || !state || !DataSet->Database()) return;
  std::vector<TRel>& claves = state->ClavesAjenas();
  claves.clear();
  if (TDicInterno* dic = DataSet->Dictionary()) dic->SetDerived(nullptr);  // its plan holds foreign keys
  for (const TSegmentoClaveAjena& s : ClavesAjenasDe(DataSet->Database()->InternalTransaction(), table, false)) {
    if (s.Posicion > 0 && !claves.empty() && claves.back().IndexName == s.Indice) claves.back().LastSegment = false;
    claves.push_back({s.Indice, s.Campo, s.Posicion, s.TablaRef, s.CampoRef, true});
  }
}

bool BuscarClaveAjena(TDataSet* DataSet, const QString& FieldName, QString& TablaRef, QString& CampoRef,
                      QString& CamposDatos, QString& CamposRef) {
  TablaRef.clear();
  CampoRef.clear();
  CamposDatos.clear();
  CamposRef.clear();
  TDicDataSetState* state = DicStateOf(DataSet);
  if (!state) return false;
  const std::vector<TRel>& claves = state->ClavesAjenas();
  const auto found = std::find_if(claves.begin(), claves.end(),
                                  [&](const TRel& rel) { return rel.FieldName == FieldName && rel.LastSegment; });
  if (found == claves.end()) return false;
  TablaRef = found->RefTableName;
  CampoRef = found->RefFieldName;
  QStringList datos, refs;
  for (auto it = found; it != claves.begin() && std::prev(it)->IndexName == found->IndexName; --it) {
    refs.append(std::prev(it)->RefFieldName);
    datos.append(std::prev(it)->FieldName);
  }
  CamposRef = refs.join(QLatin1Char(';'));
  CamposDatos = datos.join(QLatin1Char(';'));
  return true;
}

namespace {

// The items of a list, split at its top-level commas.
QStringList TopLevelItems(const QString& list) {
  QStringList items;
  int depth = 0, from = 0;
  for (int i = 0; i < list.size(); ++i) {
    const QChar c = list[i];
    if (c == QLatin1Char('('))
      ++depth;
    else if (c == QLatin1Char(')'))
      --depth;
    else if (c == QLatin1Char(',') && depth == 0) {
      items << list.mid(from, i - from);
      from = i + 1;
    }
  }
  items << list.mid(from);
  return items;
}

}  // namespace

// The default goes into the insert statement as a literal: as a new column, or where the column
// is written already, as the value its parameter takes when the record leaves it empty.
void AnadirValorDefecto(TDataSet* DataSet, const QString& Campo, const QString& Valor) {
  auto* ibDataSet = qobject_cast<TIBCustomDataSet*>(DataSet);
  if (!ibDataSet || IsQuery(DataSet)) return;
  const QString text = ibDataSet->InsertSQL().join(QLatin1Char('\n'));
  const int p = text.indexOf(QLatin1Char(')'));
  const int q = text.lastIndexOf(QLatin1Char(')'));
  const int v = text.indexOf(QLatin1Char('('), p + 1);
  if (text.isEmpty() || p < 0 || v < 0 || q <= v) return;
  const QString columnPart = text.left(p + 1);
  const QString column = QuoteIdentifier(Campo, false);
  QString literal = Valor;
  literal.replace(QLatin1Char('\''), QStringLiteral("''"));
  literal = QLatin1Char('\'') + literal + QLatin1Char('\'');
  const int index = int(InsertColumns(columnPart).indexOf(column));
  QString result;
  if (index < 0) {
    result = columnPart.left(p) + QStringLiteral(", ") + column + QStringLiteral(")") + text.mid(p + 1, q - p - 1) +
             QStringLiteral(", ") + literal + text.mid(q);
  } else {
    QStringList values = TopLevelItems(text.mid(v + 1, q - v - 1));
    const QString& item = values.value(index);
    const int marker = int(item.indexOf(QLatin1Char(':')));
    if (marker < 0) return;
    int end = marker + 1;
    while (end < item.size() && (item[end].isLetterOrNumber() || item[end] == QLatin1Char('_') ||
                                 item[end] == QLatin1Char('$') || item[end] == QLatin1Char('"')))
      ++end;
    const int into = int(text.indexOf(QLatin1String("into "), 0, Qt::CaseInsensitive));
    const int open = int(text.indexOf(QLatin1Char('(')));
    if (into < 0 || open < into) return;
    const QString table = text.mid(into + 5, open - into - 5).trimmed();
    int lead = 0;
    while (lead < item.size() && item[lead].isSpace()) ++lead;
    values[index] = item.left(lead) + QStringLiteral("coalesce(cast(%1 as type of column %2.%3), %4)")
                                          .arg(item.mid(marker, end - marker), table, column, literal);
    result = text.left(v + 1) + values.join(QLatin1Char(',')) + text.mid(q);
  }
  ibDataSet->SetInsertSQL(result.split(QLatin1Char('\n')));
}

void LeeValoresDefecto(TIBCustomDataSet* DataSet) {
  auto* external = qobject_cast<TIBQuery*>(GetDataSetDicExterno());
  const QString table = GetTableName(DataSet);
  if (!external || table.isEmpty()) return;
  TIBTransaction* transaction = external->Transaction();
  if (!transaction->Active()) transaction->StartTransaction();
  try {
    auto statement = NewStatement(transaction);
    statement->SetSQL(QStringLiteral(
        "select campo, valor_defecto from diccionario_datos where tabla=:tabla and valor_defecto is not null"));
    Execute(*statement, {{"tabla", table}});
    for (; HasRow(*statement); statement->Next()) {
      AnadirValorDefecto(DataSet, Text(*statement, "CAMPO"), Text(*statement, "VALOR_DEFECTO"));
    }
    statement->Close();
  } catch (...) {
    if (transaction->Active()) transaction->Rollback();
    throw;
  }
  transaction->Commit();
}

void InicValoresDefecto(TDataSet* DataSet) {
  const bool zero = PublishedBool(DataSet, "PostSoloAlCambiar");
  for (TField* field : DataSet->Fields().List()) {
    const QString value = PublishedText(field, "ValorPorDefecto");
    if (!value.isEmpty()) {
      try {
        field->SetAsString(value);
      } catch (const Exception&) {
        // A default that does not convert is left out.
      }
    }
    if (zero && qobject_cast<TFloatField*>(field)) field->SetAsFloat(0);
  }
  const QString campoInc = PublishedText(DataSet, "CampoInc");
  const QString valor = PublishedText(DataSet, "CampoIncValor");
  if (campoInc.isEmpty() || valor.isEmpty()) return;  // a key taken once something is typed
  if (TField* field = DataSet->FindField(campoInc)) field->SetAsLargeInt(StrToInt64(valor));
}

namespace {

// The application's own numbering of the dataset's new records; null when it has none.
TGetGeneradorEvent GeneradorDeLaAplicacion(TDataSet* dataSet) {
  if (!IsPublishedEvent(dataSet, QStringLiteral("OnGetGenerador"))) return nullptr;
  return GetEventAs<TGetGeneradorEvent>(dataSet, QStringLiteral("OnGetGenerador"));
}

// The generator or key procedure that numbers the dataset's new records, looked up once; empty
// when they take line numbers. A numbering generator that is not there is refused.
QString Contador(TIBCustomDataSet* ibDataSet, TDicDataSetState* state, const QString& campoInc) {
  const QString base = NombreTablaBase(GetTableName(ibDataSet));
  TIBTransaction* transaction = ibDataSet->Transaction();
  if (IncGeneradorOf(ibDataSet)) {
    if (state->NombreGenerador() == QLatin1String("-")) {
      state->SetNombreGenerador(FirstCandidate(
          transaction, CandidateSQL("select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$GENERATOR_NAME in (", 4),
          {"GEN_" + base + "_" + campoInc, base + "_" + campoInc, "GEN_" + base, base}));
    }
    if (state->NombreGenerador().isEmpty()) {
      throw Exception(QString::fromUtf8("No se encuentra ningún generador para ") + campoInc + " de " + base + ".");
    }
    return state->NombreGenerador();
  }
  if (state->NombreGenerador() == QLatin1String("-")) {
    state->SetNombreGenerador(
        ibDataSet->PrimaryKeyFields().isEmpty()
            ? QString()
            : FirstCandidate(
                  transaction,
                  CandidateSQL("select RDB$PROCEDURE_NAME from RDB$PROCEDURES where RDB$PROCEDURE_NAME in (", 3),
                  {"GEN_" + base + "_" + campoInc, base + "_" + campoInc, "GEN_" + base}));
  }
  return state->NombreGenerador();
}

}  // namespace

QVariantList ValoresProcedimientoClave(TDataSet* dataSet) {
  auto* ibDataSet = qobject_cast<TIBCustomDataSet*>(dataSet);
  if (!ibDataSet || IncGeneradorOf(dataSet)) return {};
  QVariantList values;
  for (const QString& key : ibDataSet->PrimaryKeyFields()) values.append(dataSet->FieldByName(key)->Value());
  const bool table = qobject_cast<TIBTable*>(dataSet) != nullptr;
  if (!table && !PublishedBool(dataSet, "InsercionManual") && !values.isEmpty()) values.last() = QVariant();
  return values;
}

bool ClaveDeContador(TDataSet* dataSet) {
  const QString campoInc = PublishedText(dataSet, "CampoInc");
  auto* ibDataSet = qobject_cast<TIBCustomDataSet*>(dataSet);
  TDicDataSetState* state = DicStateOf(dataSet);
  return !campoInc.isEmpty() && !GeneradorDeLaAplicacion(dataSet) && ibDataSet && state &&
         !Contador(ibDataSet, state, campoInc).isEmpty();
}

void PrepararCampoIncValor(TDataSet* dataSet, const std::optional<QVariantList>& valoresClave) {
  const QString campoInc = PublishedText(dataSet, "CampoInc");
  if (campoInc.isEmpty()) return;
  TField* field = dataSet->FieldByName(campoInc);
  const auto setValor = [dataSet](const QString& value) { SetPublished(dataSet, "CampoIncValor", value); };

  if (const TGetGeneradorEvent handler = GeneradorDeLaAplicacion(dataSet)) {
    int value = 0;
    handler(dataSet, campoInc, value);
    setValor(IntToStr(value));
    return;
  }

  auto* ibDataSet = qobject_cast<TIBCustomDataSet*>(dataSet);
  TDicDataSetState* state = DicStateOf(dataSet);
  if (ibDataSet && state) {
    const QString contador = Contador(ibDataSet, state, campoInc);
    if (IncGeneradorOf(dataSet)) {
      setValor(
          ClaveDelCampo(field, NextGeneratorValue(ibDataSet->Transaction(), contador), "del generador " + contador));
      return;
    }
    if (!contador.isEmpty()) {
      const QVariantList valores = valoresClave ? *valoresClave : ValoresProcedimientoClave(dataSet);
      setValor(ClaveDelCampo(field, KeyProcedureValue(ibDataSet, contador, valores), "del procedimiento " + contador));
      return;
    }
  }
  setValor(IntToStr(LineNumber(dataSet, field)));
}

int NumeroLineaNuevo(bool insercionManual, int previo, int actual) {
  if (!insercionManual) {
    if (actual > std::numeric_limits<int>::max() - 10000)
      throw Exception(QString::fromUtf8("No se pueden añadir más líneas después de la línea ") +
                      QString::number(actual) + QString::fromUtf8(": su número no cabe."));
    return actual + 10000;
  }
  const qint64 sum = qint64(previo) + (actual == 0 ? 20000 : actual);
  const qint64 half = sum >= 0 ? sum / 2 : -((-sum + 1) / 2);
  if (sum % 2 == 0) return int(half);
  return int(half % 2 == 0 ? half : half + 1);
}

}  // namespace ov
