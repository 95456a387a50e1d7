/*
 * Filters and orders the rows of the dataset attached to a TKelDataSource. Each field's filter
 * text is kept twice at the same index: in filtros_ under the field's name, with data 0, 1 (ignore
 * case) or kValorExacto, and in filtrosInternos_ under the column expression the server knows.
 * Condicion builds a clause from every filter, and AplicarFiltros hands it on by dataset kind: as
 * filter text for tables, as a marked block spliced into the WHERE of query statements, or as raw
 * filters for memory tables. A linked twin source gets each filter change too. The sort order
 * lives in orden_ and is applied in the same three ways, and a failure is shown to the user, after
 * which the filters or the order are cleared.
 */
#include "datasets/keldatasource.h"

#include <QRegularExpression>

#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelibtable.h"
#include "datasets/kelmemorytable.h"
#include "datasets/sqlclauses.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "platform/apphooks.h"
#include "platform/exceptions.h"
#include "platform/guards.h"

namespace ov {

namespace {

// The same text is thrown for every malformed filter and opens the message built by
// TextoFiltroIncorrecto.
const QString kFiltroIncorrecto = QStringLiteral("Filtro incorrecto");

[[noreturn]] void FiltroIncorrecto() { throw Exception(kFiltroIncorrecto); }

// Doubles each single quote and wraps the value in quotes, so O'Hara becomes 'O''Hara'.
QString Literal(const QString& Valor) {
  QString texto = Valor;
  texto.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + texto + QLatin1Char('\'');
}

// An optional sign, digits and at most one point.
const QString& Numero(const QString& Valor) {
  // Accepts "12", "-3.", ".5" and "+1.25"; refuses "1e3", "1.2.3" and the empty text. The value is
  // returned unchanged, so only text that passed this check reaches the statement.
  static const QRegularExpression numero(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
  if (!numero.match(Valor).hasMatch()) FiltroIncorrecto();
  return Valor;
}

bool EsOperador(QChar c) { return c == u'<' || c == u'=' || c == u'>'; }
bool EsPatron(QChar c) { return c == u'?' || c == u'¿'; }
bool EsUnion(QChar c) { return c == u'&' || c == u'|'; }

// More terms than any filter typed by hand; a longer text is refused instead of building a
// statement the server would reject anyway.
constexpr qsizetype kMaxTerminos = 1000;

// Lists and ranges in the scanner's terms: "," is "|", "*" is "&", lo..hi is ">=lo&<=hi",
// ..hi is "<=hi" and lo.. is ">=lo".
QString Reescribir(QString Texto) {
  // A comma is rewritten in values too, so "a,b" is always a list of two terms, never one value
  // that holds a comma.
  Texto.replace(QLatin1Char(','), QLatin1Char('|'));
  Texto.replace(QLatin1Char('*'), QLatin1Char('&'));
  qsizetype puntos;
  qsizetype rangos = 0;
  // Each pass rewrites the first ".." and carries the rest of the text inside hi, so the loop ends
  // when no ".." is left; rangos caps the number of passes. Trace: "1..5|9" gives inicio 0, lo "1"
  // and hi "5|9", so the text becomes ">=1&<=5|9".
  while ((puntos = Texto.indexOf(QStringLiteral(".."))) >= 0) {
    if (++rangos > kMaxTerminos) FiltroIncorrecto();
    // Walks back to the last "&" or "|" so that lo is only this term's value.
    qsizetype inicio = puntos;
    while (inicio > 0 && !EsUnion(Texto[inicio - 1])) --inicio;
    const QString lo = Texto.mid(inicio, puntos - inicio);
    const QString hi = Texto.mid(puntos + 2);
    QString rango;
    if (lo.isEmpty()) {
      rango = QStringLiteral("<=") + hi;
    } else if (hi.isEmpty() || EsUnion(hi[0])) {
      rango = QStringLiteral(">=") + lo + hi;
    } else {
      rango = QStringLiteral(">=") + lo + QStringLiteral("&<=") + hi;
    }
    Texto = Texto.left(inicio) + rango;
  }
  return Texto;
}

// One term of the filter: how it joins the previous term, its comparison or pattern, and its
// value.
struct TTermino {
  QChar Union;  // null for the first term
  QString Prefijo;
  QString Valor;
};

// A term: an optional prefix (a run of "<", "=", ">", or one "?" or "¿"; a leading blank is "?")
// and its value, up to the next "&" or "|". A text that starts with "&" or "|" has no first term.
QList<TTermino> Terminos(const QString& Texto) {
  // A "&" or "|" at the start would leave the first term without a value.
  if (!Texto.isEmpty() && EsUnion(Texto[0])) FiltroIncorrecto();
  QList<TTermino> terminos;
  qsizetype i = 0;
  // Runs at least once, so even an empty text yields one term. Trace: "a&?b" gives {"", "", "a"}
  // and then {'&', "?", "b"}. A trailing "|" adds a last term whose value is empty.
  do {
    // Stops the scan after kMaxTerminos terms.
    if (terminos.size() == kMaxTerminos) FiltroIncorrecto();
    TTermino termino;
    // At this point Texto[i] is the "&" or "|" that ended the previous value.
    if (i > 0) termino.Union = Texto[i++];
    if (i < Texto.size() && (EsPatron(Texto[i]) || Texto[i] == u' ')) {
      // A leading blank means "contains", the same as "?".
      termino.Prefijo = Texto[i] == u' ' ? QStringLiteral("?") : QString(Texto[i]);
      ++i;
    } else {
      while (i < Texto.size() && EsOperador(Texto[i])) termino.Prefijo += Texto[i++];
    }
    const qsizetype inicio = i;
    while (i < Texto.size() && !EsUnion(Texto[i])) ++i;
    termino.Valor = Texto.mid(inicio, i - inicio);
    terminos << termino;
  } while (i < Texto.size());
  return terminos;
}

// Turns one term into the text that follows the column expression. "''" means NULL only in the
// last term and only for a server column: "''" gives " IS NULL" and "<>''" gives " IS NOT NULL".
QString Termino(const TColumnaFiltro& Columna, const TTermino& T, bool Ultimo) {
  const QString& p = T.Prefijo;
  if (Columna.Servidor && Ultimo && T.Valor == QStringLiteral("''")) {
    if (p.isEmpty() || p == u"=") return QStringLiteral(" IS NULL");
    if (p == u"<>") return QStringLiteral(" IS NOT NULL");
  }
  // A date literal is converted only for server columns; other datasets get the text as typed.
  const bool fecha = Columna.Servidor && Columna.Clase == TClaseFiltro::Fecha;
  // A date-kind literal in ISO form when it is a day/month/year date.
  auto literal = [fecha](const QString& valor) {
    return fecha ? ConvertQuotedDates(Literal(valor), true) : Literal(valor);
  };
  // "?ab" gives " LIKE '%ab%'".
  if (p == u"?") return QStringLiteral(" LIKE ") + literal(u'%' + T.Valor + u'%');
  if (p == u"¿") return QStringLiteral(" NOT LIKE ") + literal(u'%' + T.Valor + u'%');
  // A term with no prefix depends on the column's kind: "ab" on text gives " LIKE 'ab%'", "5" on a
  // number gives "=5", and a date gives "=" with its literal.
  if (p.isEmpty()) {
    switch (Columna.Clase) {
      case TClaseFiltro::Texto: return QStringLiteral(" LIKE ") + literal(T.Valor + u'%');
      case TClaseFiltro::Numero: return u'=' + Numero(T.Valor);
      case TClaseFiltro::Fecha: return u'=' + literal(T.Valor);
    }
  }
  // A run of operators the scanner accepted, such as "=>" or "<<", is refused here.
  static const QStringList operadores{"<", "=", ">", "<>", "<=", ">="};
  if (!operadores.contains(p)) FiltroIncorrecto();
  // "<10" on a number gives "<10". On text, "<>x" gives "<>'x'".
  return p + (Columna.Clase == TClaseFiltro::Numero ? Numero(T.Valor) : literal(T.Valor));
}

// A filter whose name matches no field is treated as text.
TClaseFiltro ClaseDeCampo(const TField* Field) {
  if (!Field) return TClaseFiltro::Texto;
  switch (Field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftBoolean:
    case ftFloat:
    case ftCurrency:
    case ftBCD: return TClaseFiltro::Numero;
    case ftDate:
    case ftTime:
    case ftDateTime: return TClaseFiltro::Fecha;
    default: return TClaseFiltro::Texto;
  }
}

// Code string fields are never compared without case.
bool EsCodigo(const TField* Field) {
  const auto* campo = dynamic_cast<const TKelIBStringField*>(Field);
  return campo && campo->Codigo();
}

// Memo types need the blob cast in ExpresionSinMayusculas.
bool EsMemo(const TField* Field) {
  const TFieldType tipo = Field->DataType();
  return tipo == ftMemo || tipo == ftFmtMemo || tipo == ftWideMemo;
}

// The column compared without case and accents.
QString ExpresionSinMayusculas(const QString& Columna, const TField* Field) {
  // Memos are cast to a text blob and sized string fields to VARCHAR of the field's size, both
  // with a case- and accent-insensitive collation. Any other field is compared as the bare column.
  if (EsMemo(Field)) {
    return QStringLiteral("CAST(%1 AS BLOB SUBTYPE TEXT CHARACTER SET ISO8859_1) COLLATE ES_ES_CI_AI").arg(Columna);
  }
  if (dynamic_cast<const TStringField*>(Field) && Field->Size() > 0) {
    return QStringLiteral("CAST(%1 AS VARCHAR(%2) CHARACTER SET ISO8859_1) COLLATE ES_ES_CI_AI")
        .arg(Columna)
        .arg(Field->Size());
  }
  return Columna;
}

// The filters' block follows its keyword ("WHERE" or "AND") as this mark, the condition and "))":
// a condition of the statement's own never starts with a comment of this text.
const QString kBloque = QStringLiteral(" /*filtros*/((");

// The block of the filters in a statement: from the blank before its keyword to the blank after
// the block; not found when there is none.
TSqlClause BloqueFiltros(const QString& Sentencia) {
  // Checks whether the block mark follows the WHERE itself, then each AND after it in turn, and
  // stops at the first one that it follows.
  const TSqlClause where = FindClause(Sentencia, u"WHERE");
  if (!where.Found()) return {};
  TSqlClause palabra = where;
  for (;;) {
    if (QStringView(Sentencia).mid(palabra.End).startsWith(kBloque)) {
      // kBloque ends in "((", so this position is its first "("; the matching ")" closes the whole
      // "((condition))".
      const qsizetype cierre = ClosingParenthesis(Sentencia, palabra.End + kBloque.size() - 2);
      if (cierre < 0) return {};
      qsizetype inicio = palabra.Start;
      // One blank on each side is taken too. Empalmar writes " AND" + kBloque + condition + ")) ",
      // so removing the range leaves the statement as it was before the splice.
      if (inicio > 0 && Sentencia[inicio - 1] == u' ') --inicio;
      qsizetype fin = cierre + 1;
      if (fin < Sentencia.size() && Sentencia[fin] == u' ') ++fin;
      return {inicio, fin};
    }
    const TSqlClause siguiente = FindClause(QStringView(Sentencia).mid(palabra.End), u"AND");
    if (!siguiente.Found()) return {};
    // The AND was found in a view starting at palabra.End, so its positions are moved back into
    // the whole statement.
    palabra = {palabra.End + siguiente.Start, palabra.End + siguiente.End};
  }
}

// The statement's own condition between parentheses when it has an OR of its own, so that the
// filters' AND applies to all of it: "(" + the marker after WHERE, ")" at its end. Answers where
// the condition now ends.
const QString kParentesis = QStringLiteral("(/*filtros*/");

qsizetype PonerParentesis(QString& Sentencia, qsizetype Fin) {
  const TSqlClause where = FindClause(Sentencia, u"WHERE");
  // With no WHERE before Fin there is nothing to wrap, and Fin is answered unchanged.
  if (!where.Found() || where.End > Fin) return Fin;
  qsizetype inicio = where.End;
  while (inicio < Fin && Sentencia[inicio].isSpace()) ++inicio;
  qsizetype fin = Fin;
  while (fin > inicio && Sentencia[fin - 1].isSpace()) --fin;
  // A condition in which FindClause finds no OR is left without parentheses.
  if (!FindClause(QStringView(Sentencia).mid(inicio, fin - inicio), u"OR").Found()) return Fin;
  // The ")" goes in first, at the later position, so that inicio still points to the condition's
  // start for the second insert.
  Sentencia.insert(fin, QLatin1Char(')'));
  Sentencia.insert(inicio, kParentesis);
  return Fin + kParentesis.size() + 1;
}

// Takes out the parentheses PonerParentesis wrote, whose ")" stands before the blanks before Fin.
void QuitarParentesis(QString& Sentencia, qsizetype Fin) {
  // Called with Fin set to where the removed block began, which is where the wrapped condition
  // ends.
  const TSqlClause where = FindClause(Sentencia, u"WHERE");
  if (!where.Found() || where.End > Fin) return;
  qsizetype inicio = where.End;
  while (inicio < Fin && Sentencia[inicio].isSpace()) ++inicio;
  qsizetype cierre = Fin;
  while (cierre > inicio && Sentencia[cierre - 1].isSpace()) --cierre;
  // Only a condition that starts with the marker and ends in ")" before the blanks is unwrapped;
  // any other statement is left untouched.
  if (!Sentencia.mid(inicio).startsWith(kParentesis) || cierre == 0 || Sentencia[cierre - 1] != u')') return;
  // The ")" is removed first so that inicio stays valid for removing the marker.
  Sentencia.remove(cierre - 1, 1);
  Sentencia.remove(inicio, kParentesis.size());
}

// The start of the clause, or the statement's end when it has none, so that qMin in Empalmar picks
// whichever comes first.
qsizetype InicioClausula(const QString& Sentencia, QStringView Palabras) {
  const TSqlClause clausula = FindClause(Sentencia, Palabras);
  return clausula.Found() ? clausula.Start : Sentencia.size();
}

// Shows the message of a failure the user caused and writes its cause to the trace.
void Avisar(const QString& Mensaje, const std::exception& Error) {
  // The trace gets the exception's text; the user sees only Mensaje.
  Log(tlError, Mensaje + QStringLiteral(": ") + QString::fromUtf8(Error.what()));
  MessageDlg(Mensaje, mtError, mbOK);
}

}  // namespace

// Trace for a text column X: "a,?b" is rewritten to "a|?b" and gives "X LIKE 'a%' or X LIKE
// '%b%'". An empty text gives an empty condition, which Condicion leaves out.
QString ConstruirCondicion(const TColumnaFiltro& columna, const QString& texto) {
  if (texto.isEmpty()) return {};
  const QList<TTermino> terminos = Terminos(Reescribir(texto));
  QString condicion;
  for (qsizetype i = 0; i < terminos.size(); ++i) {
    const TTermino& t = terminos[i];
    if (i > 0) condicion += t.Union == u'&' ? QStringLiteral(" and ") : QStringLiteral(" or ");
    condicion += columna.Expresion + Termino(columna, t, i == terminos.size() - 1);
  }
  return condicion;
}

TKelDataSource::TKelDataSource(ComponentCore* owner) : TDataSource(owner) {}

// Unlinks the twin so that it no longer points here.
TKelDataSource::~TKelDataSource() { SetDataSourceGemelo(nullptr); }

// Filters

void TKelDataSource::AddFiltro(const QString& NombreCampo, const QString& Filtro, bool IgnorarMayus, bool DesdeGemelo) {
  // The twin gets the change with DesdeGemelo set, so it neither echoes it back nor reapplies it;
  // only this source applies.
  if (gemelo_ && !DesdeGemelo) gemelo_->AddFiltro(NombreCampo, Filtro, IgnorarMayus, true);
  const QString interno = NombreInterno(NombreCampo);
  // Logged only when the two names differ by more than case.
  if (interno.toUpper() != NombreCampo.toUpper()) {
    Log(tlInfo, QStringLiteral("TKelDataSource.AddFiltro: NombreCampo ") + NombreCampo +
                    QStringLiteral(" se trata internamente como ") + interno);
  }
  // A filled filter replaces an existing one or is appended; an empty one deletes the existing one
  // or does nothing. Emptiness is judged after variables are expanded, but the text is stored
  // unexpanded. Both lists change at the same index.
  const int i = filtros_.IndexOfName(NombreCampo);
  const bool vacio = ExpandVariables(Filtro).isEmpty();
  if (i >= 0 && !vacio) {
    filtros_.SetStrings(i, NombreCampo + u'=' + Filtro);
    filtrosInternos_.SetStrings(i, interno + u'=' + Filtro);
    filtros_.SetData(i, IgnorarMayus ? 1 : 0);
  } else if (i >= 0) {
    filtros_.Delete(i);
    filtrosInternos_.Delete(i);
  } else if (!vacio) {
    filtros_.AddData(NombreCampo + u'=' + Filtro, IgnorarMayus ? 1 : 0);
    filtrosInternos_.Add(interno + u'=' + Filtro);
  }
  if (!DesdeGemelo && DataSet()) AplicarOBorrar();
}

namespace {
// The mark of a filter given as an exact value (its data; 1 marks an insensitive one).
constexpr qint64 kValorExacto = 2;
}  // namespace

// Exact-value filters are stored even when the value is empty, because an empty value selects the
// rows without one. The old entry is deleted and the new one appended, so both lists keep matching
// indexes. The filters are applied once, after both sources are updated.
void TKelDataSource::AddFiltroValor(const QString& nombreCampo, const QString& valor) {
  for (TKelDataSource* fuente : {this, gemelo_.data()}) {
    if (!fuente) continue;
    const int i = fuente->filtros_.IndexOfName(nombreCampo);
    if (i >= 0) {
      fuente->filtros_.Delete(i);
      fuente->filtrosInternos_.Delete(i);
    }
    fuente->filtros_.AddData(nombreCampo + u'=' + valor, kValorExacto);
    fuente->filtrosInternos_.Add(fuente->NombreInterno(nombreCampo) + u'=' + valor);
  }
  if (DataSet()) AplicarOBorrar();
}

// The "name=filter" text is recorded as a default in both sources, so FiltroDelUsuario does not
// count it while its text stays the same.
void TKelDataSource::AddFiltroDelPrograma(const QString& NombreCampo, const QString& Filtro) {
  for (TKelDataSource* fuente : {this, gemelo_.data()})
    if (fuente) fuente->filtrosDefecto_ << NombreCampo + u'=' + Filtro;
  AddFiltro(NombreCampo, Filtro, false, false);
}

// With DesdeGemelo set the lists are only emptied, without reapplying.
void TKelDataSource::BorrarFiltros(bool DesdeGemelo) {
  if (gemelo_ && !DesdeGemelo) gemelo_->BorrarFiltros(true);
  filtros_.Clear();
  filtrosInternos_.Clear();
  if (!DesdeGemelo) AplicarFiltros();
}

// Compares the whole "name=filter" line with the defaults, so an edited default counts as the
// user's own.
bool TKelDataSource::FiltroDelUsuario() const {
  for (int i = 0; i < filtros_.Count(); ++i)
    if (filtros_.Data(i) != kValorExacto && !filtrosDefecto_.contains(filtros_[i])) return true;
  return false;
}

// Answers the text as stored, before variables are expanded, or an empty string when the field has
// no filter.
QString TKelDataSource::GetFiltro(const QString& NombreCampo) const {
  const int i = filtros_.IndexOfName(NombreCampo);
  return i < 0 ? QString() : filtros_.ValueFromIndex(i);
}

QString SintaxisFiltro() {
  return QStringLiteral(
      "Escriba texto (empieza por), ?texto (contiene), ¿texto (no contiene), =texto (igual), <>texto (distinto), "
      "10..20 (entre), a,b (uno u otro), '' (vacío).");
}

// Lists every filter with its field's display label, not only the one that failed, and so must be
// built before the filters are cleared.
QString TKelDataSource::TextoFiltroIncorrecto() const {
  QStringList filtros;
  for (int i = 0; i < filtros_.Count(); ++i) {
    const TField* campo = DataSet() ? DataSet()->FindField(filtros_.Names(i)) : nullptr;
    filtros << (campo ? campo->DisplayLabel() : filtros_.Names(i)) + QStringLiteral(": «") +
                   filtros_.ValueFromIndex(i) + QStringLiteral("»");
  }
  return kFiltroIncorrecto +
         (filtros.isEmpty() ? QString() : QStringLiteral(" para ") + filtros.join(QStringLiteral(", "))) +
         QStringLiteral(".\n") + SintaxisFiltro();
}

void TKelDataSource::AplicarOBorrar() {
  const bool activo = DataSet()->Active();
  // Taken before applying, so that the cursor can go back to this record after a failure.
  const TRecordKey registro = CurrentRecordKey(DataSet());
  try {
    AplicarFiltros();
  } catch (const std::exception& error) {
    // The filters are gone while the box says so.
    const QString texto = TextoFiltroIncorrecto();
    if (gemelo_) gemelo_->BorrarFiltros(true);
    // Both sources are cleared without applying, the message is shown, and then the unfiltered
    // state is applied once.
    BorrarFiltros(true);
    Avisar(texto, error);
    AplicarFiltros();
    // Open again without filters when the failed application left it closed, on the record
    // that was current.
    if (activo && DataSet() && !DataSet()->Active()) DataSet()->Open();
    GotoRecordKey(DataSet(), registro);
  }
}

// Keeps the link both ways. Trace for A.SetDataSourceGemelo(B): A points to B and copies B's
// filters, then B.SetDataSourceGemelo(A) drops B's old twin and points to A. A already points to
// B, so nothing is copied back, and the first check ends the recursion.
void TKelDataSource::SetDataSourceGemelo(TKelDataSource* Value) {
  if (Value == gemelo_) return;
  TKelDataSource* anterior = gemelo_;
  gemelo_ = Value;
  if (anterior && anterior->gemelo_ == this) anterior->SetDataSourceGemelo(nullptr);
  if (Value && Value->gemelo_ != this) {
    CopiarFiltros(Value);
    Value->SetDataSourceGemelo(this);
  }
}

// Texts and column names are copied, but every entry gets data 0, so copied filters lose the
// ignore-case and exact-value marks.
void TKelDataSource::CopiarFiltros(TKelDataSource* Origen) {
  filtros_.Clear();
  filtrosInternos_.Clear();
  filtrosDefecto_ = Origen->filtrosDefecto_;
  for (int i = 0; i < Origen->filtros_.Count(); ++i) {
    filtros_.AddData(Origen->filtros_[i], 0);
    filtrosInternos_.Add(Origen->filtrosInternos_[i]);
  }
  // When both sources share one dataset, nothing is reapplied here.
  if (DataSet() && DataSet() != Origen->DataSet()) AplicarOBorrar();
}

// Datasets without a field dictionary use the name as given. An unknown field, or one outside the
// dictionary's selected fields, gets its quoted name. A field selected from another column answers
// alias or table, ".", and that column: a field CLI selected as NOMBRE from alias C gives
// QuoteName("C") + "." + QuoteName("NOMBRE").
QString TKelDataSource::NombreInterno(const QString& NombreCampo) const {
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet());
  if (!dataSet) return NombreCampo;
  const TField* campo = dataSet->FindField(NombreCampo);
  TDicInterno* dic = DicInternoOf(dataSet);
  if (!campo || !dic || campo->FieldNo() < 1 || campo->FieldNo() > dic->SelectedFieldCount()) {
    return QuoteName(NombreCampo);
  }
  const TVetraFieldDesc* entrada = dic->GetSelectedField(campo->FieldNo() - 1);
  const bool varias = dic->SelectedTableCount() > 1;
  // With a single table, a field named like its source column needs no qualifier.
  if (entrada->SourceField.isEmpty() || (!varias && entrada->SourceField == campo->FieldName())) {
    return QuoteName(campo->FieldName());
  }
  const QString columna = QuoteName(entrada->SourceField);
  if (!entrada->TableAlias.isEmpty()) return QuoteName(entrada->TableAlias) + u'.' + columna;
  if (!entrada->TableName.isEmpty()) return QuoteName(entrada->TableName) + u'.' + columna;
  return columna;
}

QString TKelDataSource::ConstruirFiltro(int i) const {
  const TField* campo = DataSet() ? DataSet()->FindField(filtros_.Names(i)) : nullptr;
  const QString columna = filtrosInternos_.Names(i);
  TColumnaFiltro filtro;
  // Only the server datasets take SQL; other datasets get filter text with bracketed names.
  filtro.Servidor = qobject_cast<TIBCustomDataSet*>(DataSet()) != nullptr;
  filtro.Clase = ClaseDeCampo(campo);
  const bool exacto = filtros_.Data(i) == kValorExacto;
  if (!filtro.Servidor) {
    filtro.Expresion = u'[' + columna + u']';
  } else if (filtros_.Data(i) && !exacto && campo && !EsCodigo(campo)) {
    filtro.Expresion = ExpresionSinMayusculas(columna, campo);
  } else {
    filtro.Expresion = columna;
  }
  if (exacto) {
    const QString valor = filtros_.ValueFromIndex(i);
    // An empty value selects the rows without one.
    if (valor.isEmpty() && filtro.Servidor) {
      const QString nulo = filtro.Expresion + QStringLiteral(" IS NULL");
      return filtro.Clase == TClaseFiltro::Texto
                 ? nulo + QStringLiteral(" OR ") + filtro.Expresion + QStringLiteral("=''")
                 : nulo;
    }
    // Exact values are not variable-expanded, and numbers still have to pass the check in Numero.
    if (filtro.Clase == TClaseFiltro::Numero) return filtro.Expresion + u'=' + Numero(valor);
    const bool fecha = filtro.Servidor && filtro.Clase == TClaseFiltro::Fecha;
    return filtro.Expresion + u'=' + (fecha ? ConvertQuotedDates(Literal(valor), true) : Literal(valor));
  }
  return ConstruirCondicion(filtro, ExpandVariables(filtros_.ValueFromIndex(i)));
}

// Example: filters on A and B give "(A LIKE 'x%') AND (B=5)". A filter whose condition is empty
// adds nothing.
QString TKelDataSource::Condicion() const {
  QStringList partes;
  for (int i = 0; i < filtros_.Count(); ++i) {
    const QString parte = ConstruirFiltro(i);
    if (!parte.isEmpty()) partes << u'(' + parte + u')';
  }
  return partes.join(QStringLiteral(" AND "));
}

// Removes the block from an earlier splice, together with any parentheses added for it, and then
// splices the new condition, so the same statement can be filtered again and again.
QString TKelDataSource::ReemplazarWhere(const QString& Sentencia, const QString& Condicion) {
  QString sentencia = Sentencia;
  const TSqlClause bloque = BloqueFiltros(sentencia);
  if (bloque.Found()) {
    sentencia.remove(bloque.Start, bloque.End - bloque.Start);
    // The two parts the block joined stay apart by one blank.
    if (bloque.Start > 0 && bloque.Start < sentencia.size() && !sentencia[bloque.Start - 1].isSpace() &&
        !sentencia[bloque.Start].isSpace()) {
      sentencia.insert(bloque.Start, u' ');
    }
    // The statement's own condition ends where the removed block began.
    QuitarParentesis(sentencia, bloque.Start);
  }
  return Empalmar(sentencia, Condicion);
}

// The condition goes before GROUP BY or ORDER BY, whichever comes first, or else at the end. It
// follows an AND when the statement already has a WHERE and a new WHERE otherwise, and it sits
// inside the block that BloqueFiltros later finds.
QString TKelDataSource::Empalmar(const QString& sentencia, const QString& condicion) {
  if (condicion.isEmpty()) return sentencia;
  QString resultado = sentencia;
  const bool hayWhere = FindClause(resultado, u"WHERE").Found();
  qsizetype fin = qMin(InicioClausula(resultado, u"GROUP BY"), InicioClausula(resultado, u"ORDER BY"));
  // The insertion point moves past the "(" and ")" that PonerParentesis adds.
  if (hayWhere) fin = PonerParentesis(resultado, fin);
  return resultado.left(fin) + (hayWhere ? QStringLiteral(" AND") : QStringLiteral(" WHERE")) + kBloque + condicion +
         QStringLiteral(")) ") + resultado.mid(fin);
}

// Does nothing without a dataset.
void TKelDataSource::AplicarFiltros() {
  TDataSet* dataSet = DataSet();
  if (!dataSet) return;
  const QString condicion = Condicion();
  for (TField* campo : dataSet->Fields().List()) {
    // Every string field's default value is cleared, and ValoresPorDefecto sets the defaults again
    // from the filters now in force.
    if (auto* texto = dynamic_cast<TKelIBStringField*>(campo)) texto->SetValorPorDefecto(QString());
  }
  if (qobject_cast<TKelIBTable*>(dataSet)) {
    AplicarTabla(condicion);
  } else if (qobject_cast<TKelIBQuery*>(dataSet) || qobject_cast<TKelIBDataSet*>(dataSet)) {
    AplicarSentencia(condicion);
  } else {
    AplicarOtro(condicion);
  }
  // Runs after each branch, since AplicarSentencia always leaves the dataset marked as filtered.
  if (condicion.isEmpty()) dataSet->SetFiltered(false);
  ValoresPorDefecto();
}

// Setting the filter needs the table closed. On failure the table is reopened if it was open
// before, and the error goes on to the caller.
void TKelDataSource::AplicarTabla(const QString& condicion) {
  auto* tabla = qobject_cast<TKelIBTable*>(DataSet());
  const bool abierta = tabla->Active();
  try {
    tabla->Close();
    tabla->SetFiltered(false);
    tabla->SetFilterText(condicion);
    tabla->SetFiltered(!condicion.isEmpty());
  } catch (...) {
    if (abierta) tabla->Open();
    throw;
  }
  if (abierta) tabla->Open();
}

void TKelDataSource::AplicarSentencia(const QString& condicion) {
  auto* query = qobject_cast<TKelIBQuery*>(DataSet());
  auto* dataSet = qobject_cast<TKelIBDataSet*>(DataSet());
  // AplicarFiltros sends only these two kinds here, so one of the two pointers is set.
  TDicDataSetState& estado = query ? static_cast<TDicDataSetState&>(*query) : *dataSet;
  const auto lineasActuales = [query, dataSet] { return query ? query->SQL()->ToQStringList() : dataSet->SelectSQL(); };
  // The filters go into the statement as written, never into one that already holds them.
  if (lineasActuales() != estado.SentenciaFiltrada()) estado.SetSentenciaBase(lineasActuales());
  QString sentencia = estado.SentenciaBase().join(u'\n');
  QString orden;
  const TSqlClause clausula = FindClause(sentencia, u"ORDER BY");
  if (clausula.Found()) {
    // The statement's own ORDER BY is taken off before splicing, and is put back only when no
    // current order was chosen.
    orden = sentencia.mid(clausula.Start).trimmed();
    sentencia.truncate(clausula.Start);
  }
  while (!sentencia.isEmpty() && sentencia.back().isSpace()) sentencia.chop(1);
  QStringList lineas = Empalmar(sentencia, condicion).split(u'\n');
  const QString& ordenActual = query ? query->OrdenActual() : dataSet->OrdenActual();
  if (!ordenActual.isEmpty()) {
    lineas << ordenActual;
  } else if (!orden.isEmpty()) {
    lineas << orden;
  }
  if (query) {
    if (query->Active()) query->First();
    TControlsGuard controls(query);
    query->Close();
    query->SetSQL(lineas);
    // Recorded after the SQL is set, so that the check at the top recognises this statement next
    // time.
    estado.SetSentenciaFiltrada(lineasActuales());
    query->Open();
    query->SetFiltered(true);
    controls.Enable();
    return;
  }
  // The parameter values are saved before closing and given back before each open.
  dataSet->GuardarParametros();
  dataSet->Close();
  TControlsGuard controls(dataSet);
  dataSet->SetSelectSQL(lineas);
  estado.SetSentenciaFiltrada(lineasActuales());
  try {
    dataSet->RestaurarParametros();
    dataSet->Open();
  } catch (const std::exception&) {
    // Once more on a statement prepared afresh, with the same parameter values.
    dataSet->Close();
    dataSet->SetSelectSQL(lineas);
    dataSet->RestaurarParametros();
    dataSet->Open();
  }
  dataSet->SetFiltered(true);
  controls.Enable();
}

// With no condition nothing is changed here, and AplicarFiltros then turns Filtered off.
void TKelDataSource::AplicarOtro(const QString& condicion) {
  TDataSet* dataSet = DataSet();
  if (condicion.isEmpty()) return;
  if (auto* memoria = qobject_cast<TKelMemoryTable*>(dataSet)) {
    TStringList filtros;
    for (int i = 0; i < filtros_.Count(); ++i) {
      // A memory table gets the raw "name=filter" lines rather than the condition; any non-zero
      // data, exact values included, adds the ignore-case marker.
      filtros.AddObject(filtros_[i], filtros_.Data(i) ? FiltroIgnorarMayus() : nullptr);
    }
    memoria->SetFiltros(filtros);
  } else {
    dataSet->SetFilterText(condicion);
  }
  dataSet->SetFiltered(true);
}

// A filter that selects one value (no range, list, comparison or pattern) is the value of the
// field in new records.
void TKelDataSource::ValoresPorDefecto() {
  // Only string fields with a filter get a default. Any of ". < > & | , * ? ¿", an "=" after the
  // first character, "''" or a leading blank leaves the field without one. "=ABC" gives "ABC", and
  // "abc" on a code field gives "ABC".
  static const QRegularExpression varios(QStringLiteral(R"([.<>&|,*?¿])"));
  for (TField* campo : DataSet()->Fields().List()) {
    auto* texto = dynamic_cast<TKelIBStringField*>(campo);
    const int i = texto ? filtros_.IndexOfName(campo->FieldName()) : -1;
    if (i < 0) continue;
    QString valor = ExpandVariables(filtros_.ValueFromIndex(i));
    if (texto->Codigo()) valor = valor.toUpper();
    if (valor.contains(varios) || valor.indexOf(u'=', 1) >= 0 || valor == u"''" || valor.startsWith(u' ')) {
      continue;
    }
    texto->SetValorPorDefecto(valor.startsWith(u'=') ? valor.mid(1) : valor);
  }
}

void TKelDataSource::StateChanged() {
  TDataSet* dataSet = DataSet();
  // Defaults are taken once for each dataset the first time it reaches browse state.
  if (dataSet && dataSet->State() == dsBrowse && dataSet != dataSetDefectos_) TomarFiltrosPorDefecto();
  TDataSource::StateChanged();
}

void TKelDataSource::TomarFiltrosPorDefecto() {
  TDataSet* dataSet = DataSet();
  // Set first, because AddFiltro reopens the dataset, which comes back through StateChanged in
  // browse state and must not take the defaults again.
  dataSetDefectos_ = dataSet;
  if (gemelo_) {
    // A twin's filters take the place of the dataset's own defaults.
    CopiarFiltros(gemelo_);
    return;
  }
  const auto* query = qobject_cast<TKelIBQuery*>(dataSet);
  const auto* kel = dynamic_cast<TKelIBDataSet*>(dataSet);
  if (!query && !kel) return;
  // Read first: every filter added reopens the dataset.
  QList<std::pair<QString, QString>> defectos;
  for (const TField* campo : dataSet->Fields().List()) {
    const QString filtro =
        query ? query->GetFiltroPorDefecto(campo->FieldName()) : kel->GetFiltroPorDefecto(campo->FieldName());
    if (!filtro.isEmpty()) defectos.append({campo->FieldName(), filtro});
  }
  // The list of defaults is replaced, while filters already set for other fields stay.
  filtrosDefecto_.clear();
  for (const auto& [campo, filtro] : defectos) filtrosDefecto_ << campo + u'=' + filtro;
  for (const auto& [campo, filtro] : defectos) AddFiltro(campo, filtro, false, false);
}

// Ordering

void TKelDataSource::ComprobarOrdenLibre() const {
  // Refuses a change of order for a TKelIBDataSet that has a CampoInc, no IncGenerador and an
  // insert statement.
  const auto* lineas = qobject_cast<TKelIBDataSet*>(DataSet());
  if (lineas && !lineas->CampoInc().isEmpty() && !lineas->IncGenerador() &&
      !lineas->InsertSQL().join(QString()).trimmed().isEmpty()) {
    throw Exception(QStringLiteral("Esta rejilla tiene una ordenación fija, no se puede cambiar."));
  }
}

// Clicking a field adds it after the fields already in the order, and clicking it again takes it
// out.
void TKelDataSource::CambiarOrden(const QString& NombreCampo, bool Ascendente) {
  ComprobarOrdenLibre();
  const int i = orden_.IndexOf(NombreCampo);
  if (i < 0) {
    orden_.AddData(NombreCampo, Ascendente ? 1 : 0);
  } else {
    orden_.Delete(i);  // whatever direction was asked
  }
  AplicarOrdenCambiado();
}

// Replaces the whole order with this one field.
void TKelDataSource::OrdenarPor(const QString& NombreCampo, bool Ascendente) {
  ComprobarOrdenLibre();
  orden_.Clear();
  orden_.AddData(NombreCampo, Ascendente ? 1 : 0);
  AplicarOrdenCambiado();
}

// Ascendente is left as it was when the field is not in the order.
bool TKelDataSource::Ordenado(const QString& NombreCampo, bool& Ascendente) const {
  const int i = orden_.IndexOf(NombreCampo);
  if (i >= 0) Ascendente = orden_.Data(i) != 0;
  return i >= 0;
}

// On failure the message is shown and the default order is applied again.
void TKelDataSource::AplicarOrdenCambiado() {
  try {
    AplicarOrden();
  } catch (const std::exception& error) {
    Avisar(QStringLiteral("No se puede establecer la ordenación"), error);
    BorrarOrden();
  }
}

void TKelDataSource::BorrarOrden() {
  orden_.Clear();
  AplicarOrden();
}

// A table gets index field names, a query gets an ORDER BY that AplicarFiltros appends to the
// statement, and a memory table is sorted in place.
void TKelDataSource::AplicarOrden() {
  TDataSet* dataSet = DataSet();
  if (auto* tabla = qobject_cast<TKelIBTable*>(dataSet)) {
    // A table's ordering takes no directions.
    if (orden_.IsEmpty()) {
      tabla->SetIndexFieldNames(QString());
      // indiceAnterior_ is overwritten only while the table has an index name, so the named index
      // survives repeated field orders and comes back when the order is cleared.
      if (!indiceAnterior_.isEmpty()) tabla->SetIndexName(indiceAnterior_);
    } else {
      if (!tabla->IndexName().isEmpty()) indiceAnterior_ = tabla->IndexName();
      QStringList campos;
      for (int i = 0; i < orden_.Count(); ++i) campos << orden_[i];
      if (!tabla->ExcluirCampos().isEmpty()) campos.prepend(tabla->ExcluirCampos());
      tabla->SetIndexFieldNames(campos.join(u';'));
    }
    if (tabla->Active()) tabla->Refresh();
    return;
  }
  auto* query = qobject_cast<TKelIBQuery*>(dataSet);
  auto* kel = qobject_cast<TKelIBDataSet*>(dataSet);
  if (query || kel) {
    QString clausula;
    if (!orden_.IsEmpty()) {
      QStringList campos;
      for (int i = 0; i < orden_.Count(); ++i) {
        // Columns use their server names, and data 0 means descending.
        campos << NombreInterno(orden_[i]) + (orden_.Data(i) ? QString() : QStringLiteral(" DESC"));
      }
      clausula = QStringLiteral("order by ") + campos.join(u',');
    } else {
      // An empty order brings back the statement's own ORDER BY.
      const QString& original = query ? query->OrdenOriginal() : kel->OrdenOriginal();
      if (!original.isEmpty()) clausula = QStringLiteral("order by ") + original;
    }
    if (query) {
      query->SetOrdenActual(clausula);
    } else {
      kel->SetOrdenActual(clausula);
    }
    AplicarFiltros();
    return;
  }
  if (auto* memoria = qobject_cast<TKelMemoryTable*>(dataSet)) {
    QStringList campos;
    QList<bool> ascendentes;
    for (int i = 0; i < orden_.Count(); ++i) {
      campos << orden_[i];
      ascendentes << (orden_.Data(i) != 0);
    }
    memoria->SortOnFields(campos.join(u';'), true, ascendentes);
  }
}

// Automatic post

void TKelDataSource::AutoPostCampo(TField* Field) {
  // Posts a record that is being edited or inserted once this field has changed.
  TDataSet* dataSet = Field ? Field->DataSet() : nullptr;
  if (!dataSet || (dataSet->State() != dsEdit && dataSet->State() != dsInsert)) return;
  QString campoControl;
  bool enlazado = false;
  QObject* control = ActiveControl();
  if (control && ActiveForm() && ObjectOf(dataSet->Owner()) == ActiveForm()) {
    campoControl = ControlField(control);
    const auto* fuente = qobject_cast<TDataSource*>(control->property("DataSource").value<QObject*>());
    enlazado = fuente && fuente->DataSet() == dataSet;
  }
  // The focused control on the dataset's own form is still editing this very field, so posting
  // waits.
  if (!campoControl.isEmpty() && campoControl == Field->FieldName()) return;
  bool retrasar = Field->property("DelayPost").toBool();
  if (const auto* kel = qobject_cast<TKelIBDataSet*>(dataSet); !retrasar && kel) retrasar = kel->DelayPost();
  // A control bound to this dataset delays the post when the field or the dataset asks for it.
  if (enlazado && retrasar) return;
  const bool forzar = Field->property("ForzarPostAlInsertar").toBool();
  // A new record posts for a value typed: not for a field left empty, nor one that holds what the
  // record was made with.
  if (dataSet->State() == dsInsert && !forzar && (Field->IsNull() || !dataSet->Modified())) return;
  try {
    dataSet->Post();
    // Server datasets commit with the transaction kept open, so the grid stays on its rows.
    if (auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet)) ib->Transaction()->CommitRetaining();
  } catch (EIBInterBaseError& error) {
    // For SQL code -803 the message is replaced with one that names this field and its value, and
    // the error is thrown again.
    if (error.SQLCode() == -803) {
      error.SetMessage(QStringLiteral("Clave no válida\rProbablemente ") + Field->FieldName() + QStringLiteral(": ") +
                       Field->AsString() + QStringLiteral(" ya exista"));
    }
    throw;
  }
}

}  // namespace ov
