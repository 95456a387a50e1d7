/*
 * Field classes that check and normalise what the user types before storing it, plus
 * TKelOjearField, a lookup helper that the text, memo and integer fields derive from. A typed text
 * goes through UnaLinea, then KelTextInput (upper case, yes/no, tax code), then CodigoTecleado,
 * which opens the lookup rows through Ojear (a table, a query or an in-memory list built from the
 * lines of OjearSQL) and locates the code. SeguirFilaOjear then copies the chosen query row into
 * the record. The description shown beside a code comes from a statement built by GetOjearDescSql
 * and prepared once in CalcularDescripcion. Date fields expand short typed dates against the
 * work-date variables.
 */
#include "datasets/kelfields.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelibtable.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/kelderechos.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/sysutils.h"
#include "platform/textos.h"

#include <algorithm>
#include <mutex>

namespace ov {

namespace {

// The character sets a character of the field goes through: its column's and the connection's.
struct JuegosDeCampo {
  // Character set id of the column, from the field's settings.
  int columna;
  // Character set id of the connection, or kCharsetNone when JuegosDe finds no transliterating
  // connection; Holds requires a character to fit both sets.
  int conexion;
  bool Holds(char32_t c) const { return CharacterSetHolds(columna, c) && CharacterSetHolds(conexion, c); }
};

// The connection's set is only added for an IB dataset that has IBTransliterate on and a Database.
JuegosDeCampo JuegosDe(const TField& field, const TKelFieldSettings& settings) {
  const auto* dataSet = qobject_cast<const TIBCustomDataSet*>(field.DataSet());
  const bool convierte = dataSet && dataSet->IBTransliterate() && dataSet->Database();
  return {settings.CharacterSetId(), convierte ? dataSet->Database()->CharacterSetId() : kCharsetNone};
}

// Upper case as the database gives it: a letter whose capital the character sets hold (ñ, á);
// in ISO8859_1 ÿ, ß and µ keep their case.
QString UpperCodigo(const QString& text, const JuegosDeCampo& juegos) {
  // Each QChar is upper-cased on its own, so the length never changes, and a capital that a set
  // cannot hold leaves the original letter in place.
  QString result = text;
  for (QChar& c : result) {
    const QChar upper = c.toUpper();
    if (upper != c && juegos.Holds(upper.unicode())) c = upper;
  }
  return result;
}

// DatabaseError stops at the first character of Unicode category Cc, so tab, CR and LF are all
// refused here.
void ComprobarLinea(const TField& field, const QString& linea) {
  for (const QChar c : linea) {
    if (c.category() == QChar::Other_Control)
      DatabaseError(field.DisplayName() +
                    QString::fromUtf8(" es de una sola línea: no admite tabuladores, saltos de línea ni otros "
                                      "caracteres de control. Escriba el texto sin ellos."));
  }
}

// A text typed into one line: the line end of a pasted cell dropped; any other control character
// refused. The values of a multiple choice are lines apart by its delimiter.
QString UnaLinea(const TField& field, const TKelFieldSettings& settings, const QString& text) {
  const QString& delimitador = settings.OjearMultiSelDelim();
  // When the text contains the delimiter, no line end is trimmed: each piece must be free of
  // control characters and the text is returned whole.
  if (!delimitador.isEmpty() && text.contains(delimitador)) {
    for (const QString& valor : text.split(delimitador)) ComprobarLinea(field, valor);
    return text;
  }
  // Only trailing CR and LF are dropped: "ABC\r\n" becomes "ABC", while "A\tB" and "A\nB" still
  // reach ComprobarLinea and are refused.
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1] == u'\r' || text[end - 1] == u'\n')) --end;
  const QString linea = text.left(end);
  ComprobarLinea(field, linea);
  return linea;
}

// A typed text longer than the field is refused, not cut.
void ComprobarLongitud(const TField& field, const QString& text) {
  // A Size of 0 or less checks nothing. With Size 10, a 12-character text raises an error that
  // names both numbers.
  if (field.Size() > 0 && text.size() > field.Size())
    DatabaseError(field.DisplayName() + QString::fromUtf8(" admite como mucho %1 caracteres y el texto tiene %2: "
                                                          "acórtelo.")
                                            .arg(field.Size())
                                            .arg(text.size()));
}

bool IsYes(const QString& value) {
  // Compared after toUpper, so "s", "si", "sí" and "1" count as yes; any other text, empty
  // included, is no.
  const QString upper = value.toUpper();
  return upper == QLatin1String("S") || upper == QLatin1String("SI") || upper == QString::fromUtf8("SÍ") ||
         upper == QLatin1String("1");
}

void InformationMessage(const QString& text) { MessageDlg(text, mtInformation, mbOK); }

template <class T>
void RegisterLookupEvents(bool withSeleccionOk) {
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnSeleccion"), &T::OnSeleccion);
  if (withSeleccionOk) RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnSeleccionOk"), &T::OnSeleccionOk);
}

template <class T>
void RegisterTextEvents() {
  RegisterLookupEvents<T>(true);
  RegisterEvent<T, TNotifyEvent>(QStringLiteral("OnFicha"), &T::OnFicha);
  RegisterEvent<T, TMetodoBusqueda>(QStringLiteral("MetodoBusqueda"), &T::MetodoBusqueda);
}

// The events of the field classes, reachable by name from the first field created on.
void RegisterFieldEvents() {
  // call_once makes the registration run a single time, whichever field constructor gets there
  // first and on whichever thread.
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterTextEvents<TKelIBStringField>();
    RegisterTextEvents<TKelMemoField>();
    RegisterLookupEvents<TKelFloatField>(true);
    RegisterLookupEvents<TKelIntegerField>(false);
  });
}

// The platform settings of Source onto Target.
void CopyFieldProperties(TField* Target, const TField* Source) {
  // Only these platform properties are copied, FieldName included, so Target takes Source's name;
  // the callers below copy the Kel settings.
  Target->SetAlignment(Source->Alignment());
  Target->SetCustomConstraint(Source->CustomConstraint());
  Target->SetConstraintErrorMessage(Source->ConstraintErrorMessage());
  Target->SetDefaultExpression(Source->DefaultExpression());
  Target->SetDisplayLabel(Source->DisplayLabel());
  Target->SetDisplayWidth(Source->DisplayWidth());
  Target->SetFieldKind(Source->FieldKind());
  Target->SetFieldName(Source->FieldName());
  Target->SetImportedConstraint(Source->ImportedConstraint());
  Target->SetLookupDataSet(Source->LookupDataSet());
  Target->SetLookupKeyFields(Source->LookupKeyFields());
  Target->SetLookupResultField(Source->LookupResultField());
  Target->SetKeyFields(Source->KeyFields());
  Target->SetLookupCache(Source->LookupCache());
  Target->SetOrigin(Source->Origin());
  Target->SetProviderFlags(Source->ProviderFlags());
  Target->SetReadOnly(Source->ReadOnly());
  Target->SetRequired(Source->Required());
  Target->SetVisible(Source->Visible());
  Target->SetSize(Source->Size());
  Target->SetEditMask(Source->EditMask());
}

template <class T>
void CopyKelField(T* Target, TField* Source) {
  CopyFieldProperties(Target, Source);
  // The Kel settings are copied only from a Source of the same class T; any other Source leaves
  // Target's own settings as they were.
  if (auto* same = qobject_cast<T*>(Source)) Target->CopySettingsOf(*same);
}

// A numeric field of this unit: also the formats and limits of a Source of its platform class.
template <class Base, class T>
void CopyKelNumericField(T* Target, TField* Source) {
  CopyKelField(Target, Source);
  // qobject_cast to the platform class Base, so a Kel numeric Source also gives its formats and
  // limits.
  if (auto* numeric = qobject_cast<Base*>(Source)) {
    Target->SetDisplayFormat(numeric->DisplayFormat());
    Target->SetEditFormat(numeric->EditFormat());
    Target->SetMinValue(numeric->MinValue());
    Target->SetMaxValue(numeric->MaxValue());
  }
}

// Day/month/year with "/", whatever the workstation's short date format.
TFormatSettings DmySettings() {
  // Starts from the current FormatSettings, so the time and decimal separators stay the
  // workstation's; only the date separator and the short date format are forced.
  TFormatSettings settings = FormatSettings();
  settings.DateSeparator = QLatin1Char('/');
  settings.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
  return settings;
}

// A variable read as a date and time; false when empty or not a date.
bool VariableDate(const QString& name, TDateTime& value) {
  // The variable is parsed as day/month/year whatever the workstation's format.
  const QString text = GetVariable(name);
  return !text.isEmpty() && TryStrToDateTime(text, value, DmySettings());
}

QString Century(const QString& yy) {
  // A plain string comparison of the two characters: "79" gives "2079", while "80" gives "1980".
  return (yy < QLatin1String("80") ? QStringLiteral("20") : QStringLiteral("19")) + yy;
}

}  // namespace

// The steps run in order and each later one overrides: Codigo upper-cases, SiNo replaces
// everything by "S" or "N", and EsCif validates the typed value and replaces the result.
QString KelTextInput(const TField& field, const TKelFieldSettings& settings, const QString& value) {
  QString stored = settings.Codigo() ? UpperCodigo(value, JuegosDe(field, settings)) : value;
  if (settings.SiNo()) stored = IsYes(value) ? QStringLiteral("S") : QStringLiteral("N");
  if (settings.EsCif() && !value.isEmpty()) {
    QString code = value;
    QString normalised;
    // A valid code is stored as ValidarNIF normalised it. An invalid one is replaced by normalised
    // only when CorregirCif is set and normalised is not empty; otherwise the result is empty. The
    // user is told in both invalid cases.
    if (ValidarNIF(code, normalised)) {
      stored = normalised;
    } else if (settings.CorregirCif() && !normalised.isEmpty()) {
      InformationMessage(QString::fromUtf8("El CIF/NIF introducido no es correcto. Se corrige."));
      stored = normalised;
    } else {
      InformationMessage(QString::fromUtf8("El CIF/NIF introducido no es correcto."));
      stored.clear();
    }
  }
  return stored;
}

void ComprobarCaracteres(const TField& field, const TKelFieldSettings& settings, const QString& text) {
  // Every character set holds ASCII.
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) return;
  const JuegosDeCampo juegos = JuegosDe(field, settings);
  // toUcs4 makes a surrogate pair one character, so the error names the whole character; the first
  // one that either set cannot hold stops the input.
  for (const char32_t c : text.toUcs4()) {
    if (!juegos.Holds(c))
      DatabaseError(QString::fromUtf8("El carácter '%1' no cabe en %2: escriba otro en su lugar.")
                        .arg(QString::fromUcs4(&c, 1), field.DisplayName()));
  }
}

bool EsCampoColor(const TField& Campo) {
  // A CHAR(6) or CHAR(8) column named COLOR_FONDO qualifies; a numeric or blob column named COLOR
  // does not, whatever its size.
  return (Campo.Size() == 6 || Campo.Size() == 8) && Campo.FieldName().startsWith(QLatin1String("COLOR")) &&
         !IsNumericType(Campo.DataType()) && !Campo.IsBlob();
}

// ---- lookups ----

namespace {

// Separator of the ";"-lists OjearExcluir and OjearDatos in PrepararTabla.
const TCharSet kPuntoYComa{';'};

// The options of a lookup statement's OPCIONES_F6 text, one per row, the text bound as a value.
const QString kOpcionesSQL =
    QStringLiteral("select S_SUBCADENA as \"Opciones\" from DIVIDE_CADENA_LARGA(:TEXTO_OPCIONES)");

bool AdmiteOjear(const TDataSet* DataSet) {
  // Lookups run only on records of these four dataset classes; Ojear returns false for any other.
  return qobject_cast<const TKelIBQuery*>(DataSet) || qobject_cast<const TKelIBDataSet*>(DataSet) ||
         qobject_cast<const TKelIBTable*>(DataSet) || qobject_cast<const TKelMemoryTable*>(DataSet);
}

// The value of a lookup statement's parameter: the record's field of that name, the field's own
// name, the simulation switch, or what the user types.
void ValorParametro(TParam* Param, const TField* Field) {
  // A record field with the parameter's name wins, even over NOMBRE_CAMPO and SIMULACION.
  // SIMULACION falls back to 1 when its variable is not an integer. Every other parameter asks the
  // user, once each time the query is prepared.
  const QString& nombre = Param->Name();
  if (const TField* campo = Field->DataSet()->FindField(nombre)) {
    Param->SetValue(campo->Value());
  } else if (nombre.compare(QLatin1String("NOMBRE_CAMPO"), Qt::CaseInsensitive) == 0) {
    Param->SetAsString(Field->FieldName());
  } else if (nombre.compare(QLatin1String("SIMULACION"), Qt::CaseInsensitive) == 0) {
    Param->SetAsInteger(StrToIntDef(GetVariable(QStringLiteral("SIMULACION")), 1));
  } else {
    Param->SetAsString(InputBox(QString::fromUtf8("Introduzca parámetro"), nombre, QString()));
  }
}

}  // namespace

// field_ is the field served and the owner of every lookup dataset created below; textos_ marks
// text fields, the only ones that may use a list.
TKelOjearField::TKelOjearField(TField* field, bool textos) : field_(field), textos_(textos) {}

TKelOjearField::~TKelOjearField() = default;

TKelIBQuery* TKelOjearField::OjearQuery() {
  // Created on first use and then reused for the field's lifetime; OjearTable and OjearDataSource
  // follow the same pattern.
  if (!query_) query_ = new TKelIBQuery(field_);
  return query_;
}

TKelIBTable* TKelOjearField::OjearTable() {
  if (!table_) table_ = new TKelIBTable(field_);
  return table_;
}

TKelDataSource* TKelOjearField::OjearDataSource() {
  if (!dataSource_) dataSource_ = new TKelDataSource(field_);
  return dataSource_;
}

TKelMemoryTable* TKelOjearField::OjearLista() const { return lista_; }

TIBTransaction* TKelOjearField::GetTransaction() const {
  // Tried in order: the IB dataset's transaction, the memory table's IBTransaction, then a
  // component named FIBT on the field's owner. Null when none applies, and callers then skip the
  // description.
  TDataSet* dataSet = field_->DataSet();
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet)) return ib->Transaction();
  if (auto* memoria = qobject_cast<TKelMemoryTable*>(dataSet); memoria && memoria->IBTransaction()) {
    return memoria->IBTransaction();
  }
  const ComponentCore* owner = field_->Owner();
  ComponentCore* fibt = owner ? owner->FindComponent(QStringLiteral("FIBT")) : nullptr;
  return fibt ? qobject_cast<TIBTransaction*>(fibt->Object()) : nullptr;
}

// Example: table "3 LINEAS" gives "_3_LINEAS"; each character is tested as the second character of
// an identifier.
QString TKelOjearField::NombreComponente(const ComponentCore& objeto) const {
  QString nombre = OjearTabla();
  for (QChar& c : nombre) {
    if (!IsValidIdent(QStringLiteral("_") + c)) c = QLatin1Char('_');
  }
  if (!nombre.isEmpty() && nombre[0].isDigit()) nombre.prepend(QLatin1Char('_'));
  // The current name is kept when it matches (case aside), so preparing the same dataset again
  // does not rename it; any other name is made unique through the field.
  if (nombre.isEmpty() || nombre.compare(objeto.Name(), Qt::CaseInsensitive) == 0) return nombre;
  return field_->UniqueName(nombre);
}

bool TKelOjearField::Ojear(TDataSet*& DataSet, TKelDataSource*& DataSource) {
  // Source chosen: without OjearSQL the table; for a text field with OjearSQL but no OjearTabla
  // the list, whose lines are OjearSQL; otherwise the query.
  if (!AdmiteOjear(field_->DataSet()) || (OjearTabla().isEmpty() && OjearSQL().isEmpty())) return false;
  TDataSet* preparado = nullptr;
  if (OjearSQL().isEmpty()) {
    preparado = PrepararTabla();
  } else if (textos_ && OjearTabla().isEmpty()) {
    preparado = PrepararLista();
  } else {
    preparado = PrepararQuery();
  }
  if (!preparado) return false;
  TKelDataSource* fuente = OjearDataSource();
  fuente->SetDataSet(preparado);
  try {
    // Filters that fail to apply are logged and cleared, so the lookup still opens, unfiltered.
    // The output parameters are set only on success.
    fuente->AplicarFiltros();
  } catch (const std::exception& error) {
    Log(tlError,
        QStringLiteral("Ojear ") + field_->FieldName() + QStringLiteral(": ") + QString::fromUtf8(error.what()));
    fuente->BorrarFiltros();
  }
  DataSet = preparado;
  DataSource = fuente;
  return true;
}

// Without OjearTabla, or when Ojear fails, the text is stored as typed. The key is OjearCampo, or
// the first column when that column is missing.
QString TKelOjearField::CodigoTecleado(const QString& Texto, const QString& Tecleado, TDataSet*& Fila) {
  Fila = nullptr;
  TDataSet* filas = nullptr;
  TKelDataSource* fuente = nullptr;
  if (OjearTabla().isEmpty() || !Ojear(filas, fuente)) return Texto;
  TField* clave = filas->FindField(OjearCampo());
  if (!clave && filas->FieldCount() > 0) clave = filas->Fields().Fields(0);
  if (!clave) return Texto;
  const QString nombre = clave->FieldName();
  const QString delimitador = OjearMultiMultiSelDelim();
  QString claveArbol, padre, etiqueta;
  bool plano = false, claveVisible = false;
  const bool arbol =
      !delimitador.isEmpty() && GetTreeViewFields(filas, claveArbol, padre, etiqueta, plano, claveVisible);
  const auto localizar = [&](TLocateOptions opciones) {
    return (arbol && LocalizarValor(*filas, Texto, delimitador, padre, claveArbol, nombre, opciones)) ||
           filas->Locate(nombre, Texto, opciones);
  };
  // An exact match is tried first, then a case-insensitive one, so a typed "abc" found as "ABC" is
  // stored as "ABC". The error message says whether the record's own values restricted the list.
  if (!localizar(0) && !localizar(loCaseInsensitive)) {
    if (ListaDelRegistro(filas))
      throw Exception(QStringLiteral("El código '%1' no está en la lista de %2 para este registro.")
                          .arg(Tecleado, field_->DisplayName()));
    throw Exception(QStringLiteral("No existe ningún código '%1' para %2.").arg(Tecleado, field_->DisplayName()));
  }
  // A tree lookup stores the path of the found row rather than its key; Fila is set only for query
  // rows, the only ones SeguirFilaOjear copies from.
  if (arbol) return RutaDeFila(*filas, nombre, delimitador, padre, claveArbol);
  if (filas == query_.data()) Fila = filas;
  return clave->AsString();
}

bool TKelOjearField::ListaDelRegistro(const TDataSet* Filas) const {
  // A table is restricted when PrepararTabla gave it excluded columns. A query is restricted when
  // a parameter takes its value from a record field, as ValorParametro fills it.
  if (Filas == table_.data()) return table_->NroExcluir() > 0;
  if (Filas != query_.data()) return false;
  const TDataSet* registro = field_->DataSet();
  for (int i = 0; i < query_->Params().Count(); ++i)
    if (registro->FindField(query_->Params()[i]->Name())) return true;
  return false;
}

// Copies the chosen lookup row into same-named fields of a record being edited. Skipped: the
// lookup's own and excluded columns, the field itself, read-only, non-data, primary-key and
// OjearDatos fields.
void SeguirFilaOjear(TField* Campo, TDataSet* Fila, const QString& Anterior) {
  const auto* ojear = dynamic_cast<const TKelFieldSettings*>(Campo);
  auto* registro = Campo ? qobject_cast<TIBCustomDataSet*>(Campo->DataSet()) : nullptr;
  if (!ojear || !registro || !Fila || !IsEditState(registro->State())) return;
  const QStringList propias = QStringList{ojear->OjearCampo()} + ojear->OjearExcluir().split(u';', Qt::SkipEmptyParts);
  const QStringList claves = registro->PrimaryKeyFields() + ojear->OjearDatos().split(u';', Qt::SkipEmptyParts);
  // The first code typed, or the same code again, only fills empty fields; a code that replaces a
  // different previous one overwrites them all.
  const bool otroCodigo = !Anterior.isEmpty() && Anterior != Campo->AsString();
  for (const TField* columna : Fila->Fields().List()) {
    if (propias.contains(columna->FieldName(), Qt::CaseInsensitive)) continue;
    TField* destino = registro->FindField(columna->FieldName());
    if (!destino || destino == Campo || destino->ReadOnly() || destino->FieldKind() != fkData ||
        claves.contains(destino->FieldName(), Qt::CaseInsensitive) || (!otroCodigo && !destino->AsString().isEmpty()))
      continue;
    destino->SetValue(columna->Value());
  }
}

// Walks a path piece by piece. The first piece is located with a null parent, and each later piece
// with the key of the row found before it. For "A/B" this means: A at the root, then B under A.
// The dataset is left on the last row found.
bool LocalizarValor(TDataSet& DataSet, const QString& Texto, const QString& Delimitador, const QString& CampoPadre,
                    const QString& CampoClave, const QString& OjearCampo, TLocateOptions Opciones) {
  // Without a delimiter, lookup column or key column, a plain Locate of the whole text is done.
  if (Delimitador.isEmpty() || OjearCampo.isEmpty() || CampoClave.isEmpty())
    return DataSet.Locate(OjearCampo, Texto, Opciones);
  const QString campos = CampoPadre + QLatin1Char(';') + OjearCampo;
  QVariant clave;
  for (const QString& pieza : Texto.split(Delimitador)) {
    if (!DataSet.Locate(campos, QVariantList{clave, pieza}, Opciones)) return false;
    clave = DataSet.FieldByName(CampoClave)->AsVariant();
  }
  return true;
}

// The reverse of LocalizarValor. From the current row it climbs through the parents. A row C under
// B under A (parent null) gives "A/B/C" with "/". The bookmark then restores the row.
QString RutaDeFila(TDataSet& DataSet, const QString& Campo, const QString& Delimitador, const QString& CampoPadre,
                   const QString& CampoClave) {
  const TBookmark fila = DataSet.GetBookmark();
  QStringList piezas{DataSet.FieldByName(Campo)->AsString()};
  // A stored cycle of parents ends the path where it repeats.
  QVariantList vistos{DataSet.FieldByName(CampoClave)->AsVariant()};
  for (QVariant padre = DataSet.FieldByName(CampoPadre)->AsVariant();
       !padre.isNull() && !vistos.contains(padre) && DataSet.Locate(CampoClave, padre, 0);
       padre = DataSet.FieldByName(CampoPadre)->AsVariant()) {
    vistos << padre;
    piezas.prepend(DataSet.FieldByName(Campo)->AsString());
  }
  DataSet.GotoBookmark(fila);
  return piezas.join(Delimitador);
}

// Reopens the lookup query on each call, so parameters take the record's current values.
TDataSet* TKelOjearField::PrepararQuery() {
  TKelIBQuery* query = OjearQuery();
  query->Close();
  // A stored statement that anybody may have written only reads, in a transaction that cannot
  // write.
  TIBTransaction* transaccion = GetTransaction();
  if (transaccion) {
    // lectura_ is created once per field. While inactive it follows the database of the record's
    // transaction; while active it keeps its own.
    if (!lectura_) lectura_ = CrearTransaccionLectura(field_, transaccion->DefaultDatabase());
    if (!lectura_->Active()) lectura_->SetDefaultDatabase(transaccion->DefaultDatabase());
    transaccion = lectura_;
  }
  query->SetTransaction(transaccion);
  query->SetSQL(OjearSQL());
  ComprobarSelect(query, QStringLiteral("La consulta de búsqueda del campo ") + field_->FieldName() +
                             QStringLiteral(" no es una SELECT."));
  // Parameters are filled in statement order, so prompts to the user come in that order.
  for (int i = 0; i < query->Params().Count(); ++i) ValorParametro(query->Params()[i], field_);
  // Set before opening: without a title of its own the query takes the dictionary's.
  query->SetTitulo(OjearTitulo());
  query->Open();
  // A query with an OPCIONES_F6 column is replaced by kOpcionesSQL, which gives that text split
  // into rows. The first row's text is used, or an empty text when there are no rows. The query is
  // left closed for the reopening below.
  if (const TField* opciones = query->FindField(QStringLiteral("OPCIONES_F6"))) {
    const QString texto = query->Eof() ? QString() : opciones->AsString();
    query->Close();
    query->SetSQL({kOpcionesSQL});
    query->Params().ParamByName(QStringLiteral("TEXTO_OPCIONES"))->SetAsString(texto);
  }
  // Named after the lookup table, and given that table as its table name, before the reopening
  // that the OPCIONES_F6 case needs.
  query->SetName(NombreComponente(*query));
  query->WriteTableName(OjearTabla());
  if (!query->Active()) query->Open();
  return query;
}

TDataSet* TKelOjearField::PrepararTabla() {
  TKelIBTable* tabla = OjearTable();
  tabla->Close();
  tabla->SetTransaction(GetTransaction());
  tabla->SetFiltered(false);
  tabla->SetTableName(OjearTabla());
  tabla->SetExcluirCampos(OjearExcluir());
  try {
    // The i-th restricted column of the table takes the record's value of the i-th field of
    // OjearDatos.
    const int columnas = CountWords(OjearExcluir(), kPuntoYComa, false);
    QVariantList valores;
    for (int i = 1; i <= columnas; ++i) {
      valores << field_->DataSet()->FieldByName(ExtractWordN(OjearDatos(), i, kPuntoYComa, false))->Value();
    }
    tabla->SetNroExcluir(columnas);
    tabla->SetValoresExcluidos(valores);
    tabla->SetTitulo(QString());
    tabla->SetName(NombreComponente(*tabla));
    tabla->Open();
  } catch (const std::exception& error) {
    // A lost connection goes on to the program's handling, which attaches again.
    if (const auto* motor = dynamic_cast<const EIBError*>(&error);
        motor && motor->Category() == TIBErrorCategory::ConnectionLost)
      throw;
    Log(tlError, QStringLiteral("Ojear ") + field_->FieldName() + QStringLiteral(" en ") + OjearTabla() +
                     QStringLiteral(": ") + QString::fromUtf8(error.what()));
    // Any other failure, such as a missing OjearDatos field, is logged and Ojear returns false.
    return nullptr;
  }
  return tabla;
}

// One row per OjearSQL line, with the name of the line as CODIGO and its value as DESCRIPCION.
TDataSet* TKelOjearField::PrepararLista() {
  if (lista_) {
    lista_->Close();
  } else {
    lista_ = new TKelMemoryTable(field_);
    lista_->FieldDefs().Add(QStringLiteral("CODIGO"), ftString, 1024);
    lista_->FieldDefs().Add(QStringLiteral("DESCRIPCION"), ftString, 1024);
  }
  // The write-back events are detached while the rows are appended, so refilling does not rewrite
  // OjearSQL. They are attached again afterwards, so the user's own edits do rewrite it.
  lista_->AfterPost = nullptr;
  lista_->AfterDelete = nullptr;
  lista_->Open();
  TField* codigo = lista_->FieldByName(QStringLiteral("CODIGO"));
  TField* descripcion = lista_->FieldByName(QStringLiteral("DESCRIPCION"));
  codigo->SetDisplayLabel(QString::fromUtf8("Código"));
  descripcion->SetDisplayLabel(QString::fromUtf8("Descripción"));
  qsizetype anchoCodigo = 0;
  qsizetype anchoDescripcion = 0;
  for (const QString& linea : OjearSQL()) {
    lista_->Append();
    codigo->SetAsString(ExtractName(linea));
    descripcion->SetAsString(ExtractValue(linea));
    lista_->Post();
    anchoCodigo = qMax(anchoCodigo, ExtractName(linea).size());
    anchoDescripcion = qMax(anchoDescripcion, ExtractValue(linea).size());
  }
  const auto actualizar = [this](TDataSet* DataSet) { ActualizarOjearSQL(DataSet); };
  lista_->AfterPost = actualizar;
  lista_->AfterDelete = actualizar;
  // Widths are those of the longest code and description: lines "A=Alta" and "BB=Baja" give 2 and
  // 4.
  codigo->SetDisplayWidth(int(anchoCodigo));
  descripcion->SetDisplayWidth(int(anchoDescripcion));
  lista_->First();
  return lista_;
}

void TKelOjearField::ActualizarOjearSQL(TDataSet* DataSet) {
  // Only while the field uses a list: the event's dataset is the list, there is no OjearTabla and
  // OjearSQL is not empty.
  if (!lista_ || DataSet != lista_ || !OjearTabla().isEmpty() || OjearSQL().isEmpty()) return;
  TControlsGuard controles(lista_);
  const TBookmark marca = lista_->GetBookmark();
  // Every row, also those a filter of the selection form hides.
  const bool filtrada = lista_->Filtered();
  lista_->SetFiltered(false);
  QStringList lineas;
  for (lista_->First(); !lista_->Eof(); lista_->Next()) {
    const QString codigo = lista_->FieldByName(QStringLiteral("CODIGO"))->AsString();
    const QString descripcion = lista_->FieldByName(QStringLiteral("DESCRIPCION"))->AsString();
    // A row without a description is written back as its code alone.
    lineas << (descripcion.isEmpty() ? codigo : codigo + QLatin1Char('=') + descripcion);
  }
  lista_->SetFiltered(filtrada);
  try {
    if (!marca.isEmpty() && lista_->BookmarkValid(marca)) lista_->GotoBookmark(marca);
  } catch (const std::exception&) {
    // The row may be filtered out now: the list stays where it is.
  }
  controles.Enable();
  // Set last. SetOjearSQL ignores equal lines; changed lines clear the description statement
  // through OjearSQLChange.
  SetOjearSQL(lineas);
}

// Description statement

void TKelOjearField::SetDescSqlValida(bool V) {
  // Invalidation is refused while OjearDescCampo is empty; becoming valid is always accepted.
  if (V != descSqlValida_ && (V || !OjearDescCampo().isEmpty())) descSqlValida_ = V;
}

void TKelOjearField::SetDescSqlLines(const QStringList& lines) {
  // Unchanged lines do nothing. Any change marks the statement valid exactly when the new lines
  // are not empty.
  if (lines == descSql_) return;
  descSql_ = lines;
  DescSqlChange();
}

void TKelOjearField::DescSqlChange() { SetDescSqlValida(!descSql_.isEmpty()); }

void TKelOjearField::OjearSQLChange() {
  // Clears the statement; the invalidation takes effect only with an OjearDescCampo.
  SetDescSqlLines({});
  SetDescSqlValida(false);
}

void TKelOjearField::SetOjearDescSql(const QStringList& Lines) { SetDescSqlLines(Lines); }

void TKelOjearField::SetOjearSQL(const QStringList& lines) {
  if (lines == OjearSQL()) return;
  TKelFieldSettings::SetOjearSQL(lines);
  OjearSQLChange();
}

void TKelOjearField::SetOjearTabla(const QString& Value) {
  if (Value == OjearTabla()) return;
  TKelFieldSettings::SetOjearTabla(Value);
  SetDescSqlLines({});
  SetDescSqlValida(false);
  // A new lookup table also makes the cached lookup table read its dictionary again.
  if (table_) table_->SetDiccionarioLeido(false);
}

void TKelOjearField::SetOjearDescCampo(const QString& Value) {
  if (Value == OjearDescCampo()) return;
  TKelFieldSettings::SetOjearDescCampo(Value);
  SetDescSqlLines({});
  // An emptied column name leaves an empty statement marked valid, so no description is built; a
  // named column forces a rebuild on the next read.
  SetDescSqlValida(Value.isEmpty());
}

// Integer fields use the dataset's table name. Text fields use only the table name that a Kel
// query or dataset records, and an empty name otherwise.
QString TKelOjearField::TablaDescripcion() const {
  const TDataSet* dataSet = field_->DataSet();
  if (!textos_) return dataSet ? GetTableName(dataSet) : QString();
  if (const auto* query = qobject_cast<const TKelIBQuery*>(dataSet)) return query->ReadTableName();
  if (const auto* kel = qobject_cast<const TKelIBDataSet*>(dataSet)) return kel->ReadTableName();
  return {};
}

QStringList TKelOjearField::GetOjearDescSql() {
  const QString tabla = TablaDescripcion();
  // Rebuilt when invalid, or when the record's table changed since the last build.
  if (!descSqlValida_ || tabla != descTabla_) {
    descTabla_ = tabla;
    SetDescSqlLines({});
    if (TIBTransaction* transaction = GetTransaction()) {
      try {
        const QString sql = BuildOjearDescSQL(transaction, tabla, field_->FieldName(), OjearTabla(),
                                              OjearSQL().join(QLatin1Char('\n')), OjearDescCampo());
        if (!sql.isEmpty()) SetDescSqlLines({sql});
      } catch (const std::exception& error) {
        Log(tlError, QStringLiteral("OjearDescSql ") + field_->FieldName() + QStringLiteral(": ") +
                         QString::fromUtf8(error.what()));
      }
      // Marked valid even after a logged failure, so the build is not tried again until a setting
      // or the table changes. Without a transaction nothing is built and the validity stays as it
      // was.
      SetDescSqlValida(true);
    }
  }
  return descSql_;
}

QString TKelOjearField::GetDescripcion() {
  const QString texto = field_->AsString();
  // Only a change of this field's own text reruns CalcularDescripcion; a repeated text returns the
  // cached description.
  if (texto != ultimoValor_) {
    ultimoValor_ = texto;
    CalcularDescripcion();
  }
  return descripcion_;
}

void TKelOjearField::CalcularDescripcion() {
  const QString sql = GetOjearDescSql().join(QLatin1Char('\n'));
  TIBTransaction* transaction = GetTransaction();
  // Without a statement or a transaction, the previous description is kept.
  if (sql.isEmpty() || !transaction) return;
  TTransactionGuard<TIBTransaction> activa(transaction);
  descripcion_.clear();
  // Prepared once; again only when the statement or the transaction changed.
  if (!descSentencia_ || descSentencia_->Transaction() != transaction ||
      descSentencia_->SQL()->Text().trimmed() != sql) {
    auto sentencia = std::make_unique<TIBSQL>();
    sentencia->SetDatabase(transaction->DefaultDatabase());
    sentencia->SetTransaction(transaction);
    sentencia->SetSQL(sql);
    sentencia->Prepare();
    descSentencia_ = std::move(sentencia);
  }
  TIBSQL& sentencia = *descSentencia_;
  TIBSQLDA* parametros = sentencia.Params();
  for (int i = 0; i < parametros->Count(); ++i) {
    TIBSQLVAR* parametro = parametros->Vars(i);
    // The parameter named after the field takes its text; others take record fields of their name.
    // Any other parameter ends the call with an empty description.
    if (parametro->Name().compare(field_->FieldName(), Qt::CaseInsensitive) == 0) {
      parametro->SetAsString(field_->AsString());
    } else if (const TField* campo = field_->DataSet() ? field_->DataSet()->FindField(parametro->Name()) : nullptr) {
      parametro->SetAsVariant(campo->Value());
    } else {
      activa.Commit();
      return;
    }
  }
  sentencia.ExecQuery();
  // The description is the first column of the first row; no row leaves it empty.
  if (!sentencia.Eof()) descripcion_ = sentencia.Fields(0)->AsString();
  sentencia.Close();
  activa.Commit();
}

// ---- string and memo fields ----

TKelIBStringField::TKelIBStringField(ComponentCore* owner) : TIBStringField(owner), TKelOjearField(this, true) {
  // Each constructor asks; only the first call registers anything.
  RegisterFieldEvents();
}

// Blank text clears the field. Otherwise the text is normalised and then looked up only when it is
// not empty, so a refused tax code is stored empty. The lookup may throw.
void TKelIBStringField::SetText(const QString& Value) {
  const QString linea = UnaLinea(*this, *this, Value);
  // Blanks alone are no value, as an empty text is.
  if (linea.trimmed().isEmpty()) {
    Clear();
    return;
  }
  const QString texto = KelTextInput(*this, *this, linea);
  TDataSet* fila = nullptr;
  const QString guardado = texto.isEmpty() ? texto : CodigoTecleado(texto, linea, fila);
  // Checked after the lookup, because the stored value may be a tree path longer than what was
  // typed.
  ComprobarLongitud(*this, guardado);
  // The value before the change decides whether SeguirFilaOjear overwrites filled fields.
  const QString anterior = AsString();
  TIBStringField::SetText(guardado);
  SeguirFilaOjear(this, fila, anterior);
}

void TKelIBStringField::SetAsString(const QString& value) {
  // Programmatic values also go through the character-set check.
  ComprobarCaracteres(*this, *this, value);
  TIBStringField::SetAsString(value);
}

void TKelIBStringField::CopyFrom(TField* Source) {
  CopyKelField(this, Source);
  SetOjearDescSql({});  // built again when next read
}

TKelMemoField::TKelMemoField(ComponentCore* owner) : TIBMemoField(owner), TKelOjearField(this, true) {
  RegisterFieldEvents();
}

// A memo takes several lines and has no lookup or length check; only an empty text clears it, and
// blanks are kept.
void TKelMemoField::SetText(const QString& Value) {
  if (Value.isEmpty()) {
    Clear();
  } else {
    TIBMemoField::SetText(KelTextInput(*this, *this, Value));
  }
}

void TKelMemoField::SetAsString(const QString& value) {
  ComprobarCaracteres(*this, *this, value);
  TIBMemoField::SetAsString(value);
}

void TKelMemoField::CopyFrom(TField* Source) {
  CopyKelField(this, Source);
  SetOjearDescSql({});  // built again when next read
}

// ---- numeric fields ----

TKelFloatField::TKelFloatField(ComponentCore* owner) : TFloatField(owner) { RegisterFieldEvents(); }

// Formats and limits come from any TFloatField source.
void TKelFloatField::CopyFrom(TField* Source) { CopyKelNumericField<TFloatField>(this, Source); }

TKelIntegerField::TKelIntegerField(ComponentCore* owner) : TIntegerField(owner), TKelOjearField(this, false) {
  RegisterFieldEvents();
}

void TKelIntegerField::CopyFrom(TField* Source) {
  CopyKelNumericField<TIntegerField>(this, Source);
  // Only a source of the same class passes on its description statement.
  if (auto* same = qobject_cast<TKelIntegerField*>(Source)) CopiarDescSql(*same);
}

TKelSmallIntField::TKelSmallIntField(ComponentCore* owner) : TKelIntegerField(owner) {
  SetDataType(ftSmallint);
  // The limits of a 16-bit signed integer.
  SetMinValue(-32768);
  SetMaxValue(32767);
}

// ---- date-time and date fields ----

namespace {

// A date typed without "/" that no rule makes a date of: a single character other than a digit
// and the four one-letter words, or letters among more characters. It is refused as typed rather
// than dropped or completed from the work date.
bool NoEsFechaAbreviada(const QString& Mayusculas) {
  // Examples: "X" is refused, while "5" and "T" pass. "1A" is refused, while "1503" passes. Texts
  // with "/" never get here.
  if (Mayusculas.size() == 1) return !Mayusculas[0].isDigit() && !QStringLiteral("TMAN").contains(Mayusculas[0]);
  return std::any_of(Mayusculas.begin(), Mayusculas.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

TKelDateTimeField::TKelDateTimeField(ComponentCore* owner) : TDateTimeField(owner) {}

// The date part before the first "," (or the first "-" when there is no comma) is expanded; the
// rest, up to 255 characters, follows after a space as the time. "T,10:30" gives the work date
// plus " 10:30".
void TKelDateTimeField::SetText(const QString& Value) {
  int separator = Value.indexOf(QLatin1Char(','));
  if (separator < 0) separator = Value.indexOf(QLatin1Char('-'));
  const QString text = separator < 0
                           ? ConvertirFecha(Value)
                           : ConvertirFecha(Value.left(separator)) + QLatin1Char(' ') + Value.mid(separator + 1, 255);
  SetAsString(text);
}

void TKelDateTimeField::CopyFrom(TField* Source) {
  CopyFieldProperties(this, Source);
  if (auto* dateTime = qobject_cast<TDateTimeField*>(Source)) SetDisplayFormat(dateTime->DisplayFormat());
  // DelayPost is copied only from the same class.
  if (auto* same = qobject_cast<TKelDateTimeField*>(Source)) SetDelayPost(same->DelayPost());
}

void TKelDateTimeField::GetText(QString& Text, bool DisplayText) const {
  TDateTimeField::GetText(Text, DisplayText);
  static const QStringList zeroDates{"00/00/00", "0/00/00", "0/0/00", "00/00/0000", "0/00/0000", "0/0/0000"};
  // Zero dates in these day/month/year forms are shown as an empty text.
  if (zeroDates.contains(Text)) Text.clear();
}

// Typed text is always read as day/month/year with "/".
TDateTime TKelDateTimeField::ParseText(const QString& text) const { return StrToDateTime(text, DmySettings()); }

QString TKelDateTimeField::ConvertirFecha(const QString& Fecha) const {
  TDateTime workDate = 0;
  // The work date is the FECHA_TRABAJO variable, or today when it is empty or not a date.
  if (!VariableDate(QStringLiteral("FECHA_TRABAJO"), workDate)) workDate = Date();
  const QStringList parts = FormatDateTime(QStringLiteral("dd/mm/yyyy"), workDate, DmySettings()).split('/');
  const QString& day = parts[0];
  const QString& month = parts[1];
  const QString& year = parts[2];
  const QString p = Fecha.toUpper();
  const QChar slash = QLatin1Char('/');
  QString result;
  if (p.contains(slash)) {
    result = Fecha;
  } else if (NoEsFechaAbreviada(p)) {
    throw EConvertError(Texto(TTexto::NoEsFecha).arg(Fecha));
  } else if (p.size() == 1) {
    const QChar c = p[0];
    // T is the work date, M the last day of its month (29 in a leap-year February), A 31 December
    // of its year, N now with the time, and a digit that day of the work month.
    if (c == QLatin1Char('T')) {
      result = day + slash + month + slash + year;
    } else if (c == QLatin1Char('M')) {
      const QDate first = DateTimeToQDate(workDate);
      const QDate last = QDate(first.year(), first.month(), 1).addMonths(1).addDays(-1);
      result = FormatDateTime(QStringLiteral("dd/mm/yyyy"), QDateToDateTime(last), DmySettings());
    } else if (c == QLatin1Char('A')) {
      result = QStringLiteral("31/12/") + year;
    } else if (c == QLatin1Char('N')) {
      result = DateTimeToStr(Now(), DmySettings());
    } else {
      result = QString(c) + slash + month + slash + year;
    }
  } else if (p.size() == 2) {
    QString digits;
    for (QChar c : p) {
      if (c.isDigit()) digits += c;
    }
    result = (digits.isEmpty() ? day : digits) + slash + month + slash + year;
  } else if (p.size() == 3) {
    result = p.left(1) + slash + p.mid(1, 2) + slash + year;
  } else if (p.size() == 4) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + year;
  } else if (p.size() == 5) {
    result = p.left(1) + slash + p.mid(1, 2) + slash + Century(p.mid(3, 2));
  } else if (p.size() == 6) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + Century(p.mid(4, 2));
  } else if (p.size() == 8) {
    result = p.left(2) + slash + p.mid(2, 2) + slash + p.mid(4, 4);
  } else {
    result = Fecha;
  }

  const QString dataSetName = DataSet() ? DataSet()->Name() : QString();
  TDateTime typed = 0;
  // A date outside FECHA_MIN_TRABAJO and FECHA_MAX_TRABAJO only warns and is kept; datasets named
  // "CS" and texts that do not parse are not checked.
  if (dataSetName != QLatin1String("CS") && TryStrToDateTime(result, typed, DmySettings())) {
    TDateTime limit = 0;
    if (VariableDate(QStringLiteral("FECHA_MIN_TRABAJO"), limit) && typed < limit) {
      InformationMessage(QStringLiteral("La fecha introducida es anterior a ") +
                         GetVariable(QStringLiteral("FECHA_MIN_TRABAJO")) +
                         QString::fromUtf8(" y puede ser errónea. ") + dataSetName);
    }
    if (VariableDate(QStringLiteral("FECHA_MAX_TRABAJO"), limit) && typed > limit) {
      InformationMessage(QStringLiteral("La fecha introducida es posterior a ") +
                         GetVariable(QStringLiteral("FECHA_MAX_TRABAJO")) +
                         QString::fromUtf8(" y puede ser errónea. ") + dataSetName);
    }
  }
  return result;
}

// The same typed-date handling, stored as a date alone.
TKelDateField::TKelDateField(ComponentCore* owner) : TKelDateTimeField(owner) { SetDataType(ftDate); }

QString TKelDateField::DefaultText(TDateTime value) const { return DateToStr(value); }

// Reads the day/month/year date part only.
TDateTime TKelDateField::ParseText(const QString& text) const { return StrToDate(text, DmySettings()); }

}  // namespace ov
