/*
 * Filters the records of an in-memory table by name=condition entries, numbers new records in an
 * ordering field, and builds a table's field definitions from another dataset and its dictionary.
 * SetFiltros and the open and close steps parse the entries into Filtro items; while Filtered is
 * on, OnFilterRecord calls AceptaRegistro, which finds each entry's field on first use and
 * evaluates the entries in order. CreateMemoryTableFromDataSet collects the sources, takes type
 * and size from the dictionary through RDBTypeToFieldType or from the source itself, and creates
 * one field per source.
 */
#include "datasets/kelmemorytable.h"

#include <cstdlib>

#include "datasets/keldiccionario.h"
#include "datasets/kelfields.h"
#include "dbservices/ibcache.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibfields.h"
#include "firebird/ibquery.h"
#include "firebird/ibsql.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

namespace ov {

// A marker compared only by address with the objects of the Filtros lines; it points at no object.
QObject* FiltroIgnorarMayus() { return reinterpret_cast<QObject*>(quintptr(1)); }

namespace {

enum class TOperador { Ninguno, Distinto, MayorIgual, MenorIgual, Menor, Mayor, Igual, Contiene, NoContiene };

// What an entry says of a record; SinRegla when its rules do not cover the field.
enum class TResultado { Rechaza, Acepta, SinRegla };

TResultado Resultado(bool acepta) { return acepta ? TResultado::Acepta : TResultado::Rechaza; }

// The operator at the start of the condition and the length it takes.
TOperador LeeOperador(const QString& condicion, int& longitud) {
  static const struct {
    const char16_t* texto;
    TOperador operador;
  } operadores[] = {{u"<>", TOperador::Distinto}, {u">=", TOperador::MayorIgual}, {u"<=", TOperador::MenorIgual},
                    {u"<", TOperador::Menor},     {u">", TOperador::Mayor},       {u"=", TOperador::Igual},
                    {u"?", TOperador::Contiene},  {u"¿", TOperador::NoContiene}};
  // Two-character operators are tried before one-character ones, so "<=5" reads as MenorIgual with
  // length 2 and operand 5, not as Menor with operand "=5".
  for (const auto& o : operadores) {
    if (condicion.startsWith(QStringView(o.texto))) {
      longitud = int(QStringView(o.texto).size());
      return o.operador;
    }
  }
  // With no operator the whole condition is the operand.
  longitud = 0;
  return TOperador::Ninguno;
}

// Equality for no operator; "?" and "¿" are no comparison.
TResultado Comparar(TOperador operador, int orden) {
  // The order is negative, zero or positive as from a compare: Mayor with order 3 accepts,
  // MenorIgual with order 3 rejects.
  switch (operador) {
    case TOperador::Ninguno:
    case TOperador::Igual: return Resultado(orden == 0);
    case TOperador::Distinto: return Resultado(orden != 0);
    case TOperador::MayorIgual: return Resultado(orden >= 0);
    case TOperador::MenorIgual: return Resultado(orden <= 0);
    case TOperador::Menor: return Resultado(orden < 0);
    case TOperador::Mayor: return Resultado(orden > 0);
    default: return TResultado::SinRegla;
  }
}

// The same sign convention as QString::compare, for numbers and for dates read as numbers.
int Orden(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// An empty operand is never found in a text.
bool Contiene(const QString& texto, const QString& operando) { return !operando.isEmpty() && texto.contains(operando); }

bool EsNumero(TFieldType tipo) {
  switch (tipo) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftLargeint: return true;
    default: return false;
  }
}

bool EsFecha(TFieldType tipo) { return tipo == ftDate || tipo == ftTime || tipo == ftDateTime; }

}  // namespace

// One entry of Filtros, read once; its field is looked up again after each open or close.
struct TKelMemoryTable::Filtro {
  QString Campo;
  TOperador Operador = TOperador::Ninguno;
  QString Operando;  // upper-cased when the entry ignores case
  bool IgnorarMayus = false;
  bool Vacio = false;  // the operand '' (empty or null)
  // Set once FindField has run for Campo, even when it found nothing; a reparse builds new
  // entries, which look their field up again.
  bool Buscado = false;
  // Null when the table has no field of that name; the entry then gives no rule.
  TField* Field = nullptr;
  // Valor holds the operand converted once, the first time a number or date is compared.
  bool Convertido = false;
  double Valor = 0;

  TResultado Evaluar();
  TResultado EvaluarTexto(const QString& texto) const;
  double ValorOperando(TFieldType tipo);
};

double TKelMemoryTable::Filtro::ValorOperando(TFieldType tipo) {
  // Dates are converted with StrToDate, other types with StrToFloat; the result is kept for every
  // later record.
  if (!Convertido) {
    Valor = EsFecha(tipo) ? StrToDate(Operando) : StrToFloat(Operando);
    Convertido = true;
  }
  return Valor;
}

TResultado TKelMemoryTable::Filtro::EvaluarTexto(const QString& texto) const {
  // The operand was upper-cased in ParseFiltros, so upper-casing the value makes both sides
  // compare ignoring case.
  const QString valor = IgnorarMayus ? texto.toUpper() : texto;
  switch (Operador) {
    case TOperador::Contiene: return Resultado(Contiene(valor, Operando));
    case TOperador::NoContiene: return Resultado(!Contiene(valor, Operando));
    // No operator on text means starts with: operand "GAR" accepts "GARCIA"; an empty operand
    // accepts nothing.
    case TOperador::Ninguno: return Resultado(!Operando.isEmpty() && valor.startsWith(Operando));
    // Other operators compare by QString::compare, which is case-sensitive unless both sides were
    // upper-cased.
    default: return Comparar(Operador, valor.compare(Operando));
  }
}

TResultado TKelMemoryTable::Filtro::Evaluar() {
  if (!Field) return TResultado::SinRegla;
  // With the operand '' only = and <> apply: = accepts a null or blank field, <> accepts any
  // non-null field, even a blank one, and every other operator rejects.
  if (Vacio) {
    if (Operador == TOperador::Igual) return Resultado(Field->IsNull() || Field->AsString().trimmed().isEmpty());
    if (Operador == TOperador::Distinto) return Resultado(!Field->IsNull());
    return TResultado::Rechaza;
  }
  const TFieldType tipo = Field->DataType();
  // Only ftString is evaluated as text; other text types, such as memos, give no rule.
  if (tipo == ftString) return EvaluarTexto(Field->AsString());
  if (!EsNumero(tipo) && !EsFecha(tipo)) return TResultado::SinRegla;
  if (Operador == TOperador::Contiene || Operador == TOperador::NoContiene) return TResultado::SinRegla;
  // Numbers and dates are compared as floats: field value 10 with condition ">=5" gives order 1
  // and accepts.
  return Comparar(Operador, Orden(Field->AsFloat(), ValorOperando(tipo)));
}

TKelMemoryTable::TKelMemoryTable(ComponentCore* owner) : TMemoryData(owner) {}

TKelMemoryTable::~TKelMemoryTable() = default;

void TKelMemoryTable::SetFiltros(const TStringList& value) {
  // Assign copies the lines and their objects, so the ignore-case marker is kept.
  filtros_.Assign(value);
  ParseFiltros();
  // An open filtered table is refreshed so the new entries apply at once.
  if (Active() && Filtered()) Refresh();
}

void TKelMemoryTable::SetFiltrosLines(const QStringList& lines) { SetFiltros(TStringList(lines)); }

void TKelMemoryTable::ParseFiltros() {
  // Rebuilding drops the looked-up fields and converted operands of the previous entries.
  filtrosLeidos_.clear();
  for (int i = 0; i < filtros_.Count(); ++i) {
    Filtro filtro;
    filtro.Campo = filtros_.Names(i);
    const QString condicion = filtros_.ValueFromIndex(i);
    int longitud = 0;
    filtro.Operador = LeeOperador(condicion, longitud);
    filtro.IgnorarMayus = filtros_.Objects(i) == FiltroIgnorarMayus();
    filtro.Operando = condicion.mid(longitud);
    // Tested before upper-casing; '' reads the same in either case.
    filtro.Vacio = filtro.Operando == QLatin1String("''");
    if (filtro.IgnorarMayus) filtro.Operando = filtro.Operando.toUpper();
    filtrosLeidos_.push_back(std::move(filtro));
  }
}

// Rejects without entries; an entry its rules do not cover keeps the answer so far.
bool TKelMemoryTable::AceptaRegistro() {
  // Every entry must accept: A accepting and then B with no rule gives true, but B with no rule
  // first leaves false and stops; an empty list gives false.
  bool acepta = false;
  for (Filtro& filtro : filtrosLeidos_) {
    if (!filtro.Buscado) {
      filtro.Field = FindField(filtro.Campo);
      filtro.Buscado = true;
    }
    const TResultado resultado = filtro.Evaluar();
    if (resultado != TResultado::SinRegla) acepta = resultado == TResultado::Acepta;
    if (!acepta) break;
  }
  return acepta;
}

void TKelMemoryTable::SetFiltered(bool filtered) {
  ParseFiltros();
  // The handler is installed before the base call so the new filter state already uses it, and
  // removed only once filtering is off.
  if (filtered) OnFilterRecord = [this](TDataSet*, bool& accept) { accept = AceptaRegistro(); };
  TMemoryData::SetFiltered(filtered);
  if (!filtered) OnFilterRecord = nullptr;
}

// The fields may be new after opening or closing: the entries look them up again.
void TKelMemoryTable::InternalOpen() {
  // Parsing before the base open makes each entry look its field up among the fields of this open.
  ParseFiltros();
  TMemoryData::InternalOpen();
}

void TKelMemoryTable::InternalClose() {
  TMemoryData::InternalClose();
  // Parsing after the close drops the field pointers found while the table was open.
  ParseFiltros();
}

TFieldClass TKelMemoryTable::GetFieldClass(TFieldType type) const {
  switch (type) {
    // Common types get the dictionary-aware field classes, the BCD types the Firebird BCD field.
    case ftString: return NewField<TKelIBStringField>;
    case ftSmallint: return NewField<TKelSmallIntField>;
    case ftInteger: return NewField<TKelIntegerField>;
    case ftFloat: return NewField<TKelFloatField>;
    case ftDateTime: return NewField<TKelDateTimeField>;
    case ftBCD:
    case ftFMTBcd: return NewField<TIBBCDField>;
    case ftFixedChar: return NewField<TStringField>;
    case ftTimeStamp: return NewField<TDateTimeField>;
    case ftBlob:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob: return NewField<TBlobField>;
    case ftMemo:
    case ftOraClob: return NewField<TMemoField>;
    // These types get no field class here, and the base is not asked.
    case ftUnknown:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftInterface:
    case ftIDispatch:
    case ftFixedWideChar: return nullptr;
    default: return TMemoryData::GetFieldClass(type);
  }
}

void TKelMemoryTable::DoBeforeInsert() {
  TMemoryData::DoBeforeInsert();
  // PrepararCampoIncValor runs after the base step, before the new record exists; DoOnNewRecord
  // then writes CampoIncValor into it.
  PrepararCampoIncValor(this);
}

void TKelMemoryTable::DoOnNewRecord() {
  if (!campoInc_.isEmpty()) {
    // The number is written before the base new-record step so its handlers see it; a value that
    // is not a number writes 0, and a missing field is skipped.
    if (TField* campo = FindField(campoInc_)) campo->SetAsInteger(campoIncValor_.toInt());
  }
  TMemoryData::DoOnNewRecord();
}

// ---- Building from another dataset ----

namespace {

// A field or parameter the memory table takes a field from.
struct TOrigen {
  QString Nombre;
  TField* Field = nullptr;
  TParam* Param = nullptr;
};

std::vector<TOrigen> Origenes(TIBCustomDataSet* source, bool fromParams) {
  std::vector<TOrigen> origenes;
  if (!fromParams) {
    // Fields give their own pointer, a TIBQuery's parameters their TParam, and the parameters of
    // another TIBDataSet only a name, which later gives a text field of size 80.
    for (TField* field : source->Fields().List()) origenes.push_back({field->FieldName(), field, nullptr});
  } else if (auto* query = qobject_cast<TIBQuery*>(source)) {
    for (int i = 0; i < query->ParamCount(); ++i) {
      TParam* param = query->Params().Items(i);
      origenes.push_back({param->Name(), nullptr, param});
    }
  } else if (qobject_cast<TIBDataSet*>(source)) {
    TIBSQLDA* params = source->Params();
    for (int i = 0; i < params->Count(); ++i) origenes.push_back({params->Vars(i)->Name(), nullptr, nullptr});
  }
  return origenes;
}

// Type and size of a source without dictionary entry: its own type, folded onto the types the
// memory table keeps; a label that speaks of dates makes any other type a date.
TFieldType TipoSinDiccionario(TFieldType tipo, const QString& etiqueta) {
  // Integer types fold to ftInteger, decimal ones to ftFloat, dates and times to ftDateTime; these
  // keep their type whatever the label says.
  switch (tipo) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint: return ftInteger;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return ftFloat;
    case ftBlob:
    case ftMemo:
    case ftGraphic: return tipo;
    case ftDate:
    case ftTime:
    case ftDateTime: return ftDateTime;
    default: break;
  }
  // Only types outside the switch reach the label test: an ftString labelled "Fecha alta" becomes
  // ftDateTime, any other stays ftString.
  const QString mayusculas = etiqueta.toUpper();
  for (const char* palabra : {"FECHA", "DESDE", "HASTA"}) {
    if (mayusculas.contains(QLatin1String(palabra))) return ftDateTime;
  }
  return ftString;
}

void CopiaOjear(TField* field, const TCampo& campo) {
  auto* settings = dynamic_cast<TKelFieldSettings*>(field);
  // Only string and integer fields of the dictionary-aware classes take the lookup settings.
  if (!settings || !(qobject_cast<TKelIBStringField*>(field) || qobject_cast<TKelIntegerField*>(field))) return;
  // Empty dictionary values leave the field's own settings untouched.
  if (!campo.OjearTabla().isEmpty()) settings->SetOjearTabla(campo.OjearTabla());
  if (!campo.OjearDatos().isEmpty()) settings->SetOjearDatos(campo.OjearDatos());
  if (!campo.OjearExcluir().isEmpty()) settings->SetOjearExcluir(campo.OjearExcluir());
  if (!campo.OjearSQL().isEmpty()) settings->SetOjearSQL(campo.OjearSQL().split(u'\n'));
  if (!campo.OjearCampo().isEmpty()) settings->SetOjearCampo(campo.OjearCampo());
  // The description width is copied only together with the description field.
  if (!campo.OjearDescCampo().isEmpty()) {
    settings->SetOjearDescCampo(campo.OjearDescCampo());
    settings->SetOjearDescAnchura(campo.OjearDescAnchura());
  }
}

}  // namespace

void CreateMemoryTableFromDataSet(TKelMemoryTable* MemTable, TIBCustomDataSet* Source, bool FromParams) {
  // Fields need an open source; parameters need a prepared TIBDataSet or TIBQuery, while other
  // sources with FromParams pass this check.
  if (!Source->Active() && !FromParams) {
    throw Exception(QStringLiteral("Solo se puede crear una tabla en memoria desde un dataset abierto"));
  }
  if (FromParams && (qobject_cast<TIBDataSet*>(Source) || qobject_cast<TIBQuery*>(Source)) && !Source->Prepared()) {
    throw Exception(QStringLiteral(
        "Solo se puede crear una tabla en memoria para los parametros de un dataset si este está preparado"));
  }
  MemTable->Close();
  MemTable->FieldDefs().Clear();
  // Any field left after clearing the definitions stops the build before a definition is added.
  if (MemTable->FieldCount() > 0) {
    throw Exception(QStringLiteral("Existen campos a pesar de haber borrado las definiciones"));
  }
  // A closed source, possible here only with FromParams, reads its dictionary first.
  if (!Source->Active()) LeeDicInterno(Source, false);
  const TDicInterno* diccionario = Source->Dictionary();

  for (const TOrigen& origen : Origenes(Source, FromParams)) {
    const TCampo* campo = diccionario ? diccionario->FindCampo(origen.Nombre) : nullptr;
    TFieldType tipo;
    int size = 0;
    int precision = 0;
    QString etiqueta = origen.Nombre;
    // A dictionary entry decides type, size and precision; without one the precision stays 0.
    if (campo) {
      qint16 rdbSize = 0;
      qint16 rdbPrecision = 0;
      tipo = RDBTypeToFieldType(campo->RDBFieldType(), campo->RDBFieldSubType(), campo->RDBFieldLength(),
                                campo->RDBFieldPrecision(), campo->RDBFieldScale(), rdbSize, rdbPrecision);
      size = rdbSize;
      precision = rdbPrecision;
    } else {
      if (origen.Field) etiqueta = origen.Field->DisplayLabel();
      if (origen.Param) etiqueta = origen.Param->DisplayName();
      const TFieldType propio =
          origen.Field ? origen.Field->DataType() : (origen.Param ? origen.Param->DataType() : ftString);
      // Parameters and names without a field get size 80.
      size = origen.Field ? origen.Field->Size() : 80;
      tipo = TipoSinDiccionario(propio, etiqueta);
    }
    TFieldDef* def = MemTable->FieldDefs().AddFieldDef(origen.Nombre, tipo, size);
    def->SetPrecision(precision);
    TField* field = def->CreateField(MemTable);
    // The source's label is set first and replaced by the dictionary label when there is an entry.
    field->SetDisplayLabel(etiqueta);
    if (campo) {
      field->SetDisplayLabel(campo->Etiqueta());
      field->SetVisible(campo->Visible());
      field->SetReadOnly(campo->SoloLectura());
      CopiaOjear(field, *campo);
    }
  }
}

TFieldType RDBTypeToFieldType(qint16 FieldType, qint16 SubType, qint16 Length, qint16 Precision, qint16 Scale,
                              qint16& Size, qint16& OutPrecision) {
  (void)Precision;
  Size = 0;
  OutPrecision = 0;
  // The sign of the scale is dropped, so -2 and 2 both mean two decimals.
  const qint16 scale = qint16(std::abs(Scale));
  // A scaled integer: float up to three decimals, fixed-point beyond.
  const auto escalado = [&](TFieldType entero, qint16 digitos, bool flotante) {
    if (scale == 0) return entero;
    // A column of type 8 with scale -2 gives ftFloat; with scale -4 it gives ftBCD, precision 9
    // and size 4. Type 7 with any scale gives ftBCD with precision 4.
    if (flotante && scale <= 3) return ftFloat;
    OutPrecision = digitos;
    Size = scale;
    return ftBCD;
  };
  switch (FieldType) {
    case 7: return escalado(ftSmallint, 4, false);
    case 8: return escalado(ftInteger, 9, true);
    case 16: return escalado(ftLargeint, 18, true);
    case 10:
    case 27: return ftFloat;
    case 12: return ftDate;
    case 13: return ftTime;
    case 35: return ftDateTime;
    case 14:
    case 37:
    case 40: Size = Length; return ftString;
    // Every blob gets size 8; sub-type 1 gives a memo, 7 a graphic, any other a plain blob.
    case 261: Size = 8; return SubType == 1 ? ftMemo : (SubType == 7 ? ftGraphic : ftBlob);
    // Any other type gives ftUnknown with size and precision 0.
    default: return ftUnknown;
  }
}

}  // namespace ov
