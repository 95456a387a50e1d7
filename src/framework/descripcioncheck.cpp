/*
 * Turns the source of a SQL CHECK constraint into a Spanish sentence about one column, or nothing
 * when the condition is not one of the recognised forms. DescribirCheck strips "check(...)",
 * Reglas splits the condition at "or" and "and" outside literals and parentheses, and Regla
 * matches each part against the known forms, comparison last; every part must name the same
 * column. The forms are regular expressions in which %1 and %2 stand for a column and a value.
 * NombresDeCheck separately lists every name the source contains.
 */
#include "framework/descripcioncheck.h"

#include <QRegularExpression>

#include <utility>

namespace ov {

namespace {

// Keywords match in any case, and ".*" spans line breaks in a constraint written over several
// lines.
constexpr auto kOpciones = QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption;

// A column, quoted or not, and a value as SQL writes them.
const QString kColumna = QStringLiteral(R"(("(?:[^"]|"")+"|[A-Za-z][\w$]*))");
// A number such as -3 or 2.5 is a value; 1e3 and .5 are not.
const QString kValor = QStringLiteral(R"(('(?:[^']|'')*'|[-+]?\d+(?:\.\d+)?))");

// The whole of Texto matched by Patron (with %1 for a column and %2 for a value).
QRegularExpressionMatch Encaja(const QString& patron, const QString& texto) {
  // The column and value patterns each bring one capture group, so groups number in order: in
  // "%1\s*(op)\s*%2" the column is 1, the operator 2 and the value 3.
  const QRegularExpression re(
      u'^' + QString(patron).replace(QLatin1String("%1"), kColumna).replace(QLatin1String("%2"), kValor) + u'$',
      kOpciones);
  return re.match(texto.trimmed());
}

// A quoted "Cod""X" gives Cod"X with its case kept; an unquoted estado gives ESTADO.
QString NombreColumna(const QString& escrito) {
  return escrito.startsWith(u'"')
             ? escrito.mid(1, escrito.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""))
             : escrito.toUpper();
}

// "a, b o c".
QString Alternativas(QStringList partes) {
  // Every caller passes at least one part; 'A', 'B', 'C' gives "'A', 'B' o 'C'".
  const QString ultima = partes.takeLast();
  return partes.isEmpty() ? ultima : partes.join(QStringLiteral(", ")) + QStringLiteral(" o ") + ultima;
}

// Texto without the parentheses that enclose all of it.
QString SinParentesis(QString texto) {
  // "((a > 1))" loses both pairs; "(a > 1) and (b < 2)" is kept whole, since the depth returns to
  // zero before the last character. The scan stops short of that last ')' and ignores parentheses
  // inside quotes.
  for (texto = texto.trimmed(); texto.startsWith(u'(') && texto.endsWith(u')');
       texto = texto.mid(1).chopped(1).trimmed()) {
    int nivel = 0;
    bool comilla = false;
    for (qsizetype i = 0; i < texto.size() - 1; ++i) {
      if (texto[i] == u'\'') comilla = !comilla;
      if (comilla) continue;
      nivel += texto[i] == u'(' ? 1 : texto[i] == u')' ? -1 : 0;
      if (nivel == 0) return texto;  // the first parenthesis closes before the end
    }
  }
  return texto;
}

bool Identificador(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Whether the word at i of Texto is Palabra, in any case.
bool Palabra(const QString& texto, qsizetype i, const QString& palabra) {
  // A character must follow the word and must not continue an identifier, so "order" is not "or",
  // and a word that ends the text never matches.
  const qsizetype fin = i + palabra.size();
  return fin < texto.size() && !Identificador(texto[fin]) &&
         QStringView(texto).mid(i, palabra.size()).compare(palabra, Qt::CaseInsensitive) == 0;
}

// Texto cut at each Palabra ("and", "or") outside literals and parentheses; the "and" of a
// "between … and …" does not cut.
QStringList Partir(const QString& texto, const QString& palabra) {
  QStringList partes;
  qsizetype desde = 0;
  int nivel = 0;
  bool comilla = false, doble = false, pendiente = false;
  for (qsizetype i = 0; i < texto.size(); ++i) {
    const QChar c = texto[i];
    if (c == u'\'' && !doble) comilla = !comilla;
    if (c == u'"' && !comilla) doble = !doble;
    if (comilla || doble) continue;
    nivel += c == u'(' ? 1 : c == u')' ? -1 : 0;
    // The word must start a token at depth zero with no identifier character just before it, so
    // the "or" inside "color" is skipped.
    if (nivel != 0 || (i > 0 && Identificador(texto[i - 1]))) continue;
    if (Palabra(texto, i, QStringLiteral("between"))) pendiente = true;
    if (!Palabra(texto, i, palabra)) continue;
    // "a between 1 and 5 and b > 0" is cut only at the second "and", giving "a between 1 and 5"
    // and "b > 0".
    if (palabra == QLatin1String("and") && pendiente) {
      pendiente = false;
      continue;
    }
    partes << texto.mid(desde, i - desde).trimmed();
    desde = i + palabra.size();
  }
  partes << texto.mid(desde).trimmed();
  return partes;
}

// The singular and plural names of what one element of a pattern matches.
struct TNombre {
  QString uno, varios;
};

// A range of a bracket class: "cifras", "letras mayúsculas de la A a la F".
TNombre NombreRango(QChar desde, QChar hasta) {
  // '0'-'9' gives "cifras"; 'A'-'F' "letras mayúsculas de la A a la F"; a mixed range such as
  // 'a'-'Z' falls through to "caracteres de 'a' a 'Z'".
  if (desde == u'0' && hasta == u'9') return {QStringLiteral("cifra"), QStringLiteral("cifras")};
  if (desde.isDigit() && hasta.isDigit())
    return {QStringLiteral("cifra del %1 al %2").arg(desde).arg(hasta),
            QStringLiteral("cifras del %1 al %2").arg(desde).arg(hasta)};
  if (desde.isLetter() && hasta.isLetter() && desde.isUpper() == hasta.isUpper()) {
    const QString caso = desde.isUpper() ? QStringLiteral("mayúscula") : QStringLiteral("minúscula");
    const QString tramo = QStringLiteral(" de la %1 a la %2").arg(desde).arg(hasta);
    return {QStringLiteral("letra ") + caso + tramo, QStringLiteral("letras ") + caso + u's' + tramo};
  }
  const QString tramo = QStringLiteral(" de '%1' a '%2'").arg(desde).arg(hasta);
  return {QStringLiteral("carácter") + tramo, QStringLiteral("caracteres") + tramo};
}

// The bracket class of Patron that starts at i (after '['); i is left after its ']'.
std::optional<TNombre> Clase(const QString& patron, qsizetype& i, QChar escape) {
  QStringList uno, varios;
  // A negated or nested class anywhere inside gives nothing; the escape character takes the next
  // character literally.
  while (i < patron.size() && patron[i] != u']') {
    if (patron[i] == u'^' || patron[i] == u'[') return std::nullopt;
    QChar c = patron[i++];
    if (c == escape && i < patron.size()) c = patron[i++];
    // A '-' just before ']' is no range, so "[a-]" holds 'a' and '-'.
    if (i + 1 < patron.size() && patron[i] == u'-' && patron[i + 1] != u']') {
      const TNombre rango = NombreRango(c, patron[i + 1]);
      uno << rango.uno;
      varios << rango.varios;
      i += 2;
    } else {
      uno << u'\'' + QString(c) + u'\'';
      varios << uno.back();
    }
  }
  // An unclosed class or an empty "[]" gives nothing.
  if (i >= patron.size() || uno.isEmpty()) return std::nullopt;
  ++i;
  return TNombre{Alternativas(uno), Alternativas(varios)};
}

// How many of an element the quantifier at i asks for, before its names; i is left after it.
QString Cantidad(const QString& patron, qsizetype& i, const TNombre& nombre) {
  // "{2}" gives "2 cifras", "{1}" "1 cifra", "{2,}" "al menos 2 cifras", "{0,3}" "hasta 3 cifras",
  // "{2,4}" "de 2 a 4 cifras"; no quantifier means "1 cifra".
  static const QRegularExpression llaves(QStringLiteral(R"(\{(\d+)(,(\d*))?\})"));
  const QChar q = i < patron.size() ? patron[i] : QChar();
  if (q == u'*' || q == u'+' || q == u'?') ++i;
  if (q == u'*') return QStringLiteral("cualquier número de ") + nombre.varios;
  if (q == u'+') return QStringLiteral("1 o más ") + nombre.varios;
  if (q == u'?') return QStringLiteral("hasta 1 ") + nombre.uno;
  const auto m =
      llaves.match(patron, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
  if (!m.hasMatch()) return QStringLiteral("1 ") + nombre.uno;
  i = m.capturedEnd();
  const QString n = m.captured(1), hasta = m.captured(3);
  const auto cuantos = [&nombre](const QString& k) {
    return k + u' ' + (k == QLatin1String("1") ? nombre.uno : nombre.varios);
  };
  if (m.capturedStart(2) < 0) return cuantos(n);
  if (hasta.isEmpty()) return QStringLiteral("al menos ") + cuantos(n);
  if (n == QLatin1String("0")) return QStringLiteral("hasta ") + cuantos(hasta);
  return QStringLiteral("de %1 a %2 ").arg(n, hasta) + nombre.varios;
}

// A SIMILAR TO pattern of characters, classes and quantifiers, one element after another; nothing
// for alternatives, groups or negated classes.
std::optional<QString> DescribirPatron(const QString& patron, QChar escape) {
  // "[A-Z]{3}[0-9]+" gives "3 letras mayúsculas de la A a la Z, después 1 o más cifras".
  static const QString especiales = QStringLiteral("()|*+?{}^]");
  QStringList elementos;
  for (qsizetype i = 0; i < patron.size();) {
    const QChar c = patron[i++];
    std::optional<TNombre> nombre;
    if (c == u'[') {
      nombre = Clase(patron, i, escape);
    } else if (c == u'%') {
      elementos << QStringLiteral("cualquier texto");
      continue;
    } else if (c == u'_') {
      nombre = TNombre{QStringLiteral("carácter cualquiera"), QStringLiteral("caracteres cualesquiera")};
    } else if (c == escape && i < patron.size()) {
      nombre = TNombre{u'\'' + QString(patron[i]) + u'\'', u'\'' + QString(patron[i]) + u'\''};
      ++i;
    } else if (!especiales.contains(c)) {
      nombre = TNombre{u'\'' + QString(c) + u'\'', u'\'' + QString(c) + u'\''};
    }
    // A class that Clase rejects, or a special character such as '(', '|' or a quantifier with
    // nothing before it, makes the whole pattern undescribable.
    if (!nombre) return std::nullopt;
    elementos << Cantidad(patron, i, *nombre);
  }
  if (elementos.isEmpty()) return std::nullopt;
  return elementos.join(QStringLiteral(", después "));
}

// The values of a list "'A', 'B'" as written.
std::optional<QStringList> Valores(const QString& texto) {
  // Each value must be followed by a comma or the end; "'A', 'B'" gives 'A' and 'B' with their
  // quotes. The anchored match makes any other text between values a failure.
  static const QRegularExpression valor(QStringLiteral(R"(\s*)") + kValor + QStringLiteral(R"(\s*(,|$))"));
  QStringList valores;
  for (qsizetype desde = 0; desde < texto.size();) {
    const auto v =
        valor.match(texto, desde, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!v.hasMatch() || v.capturedLength() == 0) return std::nullopt;
    valores << v.captured(1);
    desde = v.capturedEnd();
  }
  if (valores.isEmpty()) return std::nullopt;
  return valores;
}

struct TRegla {
  QString columna;
  QString frase;      // after "debe"
  QStringList lista;  // the values of a list, for "solo admite"
};

// A comparison with a value.
std::optional<TRegla> Comparacion(const QString& texto) {
  static const std::pair<const char*, const char*> operadores[] = {{">=", "ser mayor o igual que "},
                                                                   {"<=", "ser menor o igual que "},
                                                                   {"<>", "ser distinto de "},
                                                                   {"!=", "ser distinto de "},
                                                                   {">", "ser mayor que "},
                                                                   {"<", "ser menor que "},
                                                                   {"=", "ser "}};
  const auto m = Encaja(QStringLiteral(R"(%1\s*(>=|<=|<>|!=|>|<|=)\s*%2)"), texto);
  if (!m.hasMatch()) return std::nullopt;
  // "importe >= 0" gives IMPORTE and "ser mayor o igual que 0".
  for (const auto& [operador, frase] : operadores)
    if (m.captured(2) == QLatin1String(operador))
      return TRegla{NombreColumna(m.captured(1)), QString::fromUtf8(frase) + m.captured(3), {}};
  return std::nullopt;
}

// One condition on one column.
std::optional<TRegla> Regla(const QString& condicion) {
  const QString texto = SinParentesis(condicion);
  // Forms are tried in this order and the first that matches the whole text wins, a plain
  // comparison last. Here the column is group 1 and the list inside the parentheses group 2.
  if (const auto m = Encaja(QStringLiteral(R"(%1\s+in\s*\((.*)\))"), texto); m.hasMatch()) {
    const auto valores = Valores(m.captured(2));
    if (!valores) return std::nullopt;
    return TRegla{NombreColumna(m.captured(1)), QStringLiteral("ser ") + Alternativas(*valores), *valores};
  }
  // Both columns must give the same name once normalised: "codigo = upper(codigo)" gives "estar en
  // mayúsculas".
  if (const auto m = Encaja(QStringLiteral(R"(%1\s*=\s*upper\s*\(\s*%1\s*\))"), texto);
      m.hasMatch() && NombreColumna(m.captured(1)) == NombreColumna(m.captured(2)))
    return TRegla{NombreColumna(m.captured(1)), QStringLiteral("estar en mayúsculas"), {}};
  if (const auto m = Encaja(QStringLiteral(R"(%1\s+similar\s+to\s+'((?:[^']|'')*)'(?:\s+escape\s+'(.)')?)"), texto);
      m.hasMatch()) {
    const QString escape = m.captured(3);
    // The pattern's doubled quotes are undoubled before it is described; without an ESCAPE clause
    // the escape is a null QChar.
    const auto patron = DescribirPatron(m.captured(2).replace(QLatin1String("''"), QLatin1String("'")),
                                        escape.isEmpty() ? QChar() : escape[0]);
    if (!patron) return std::nullopt;
    return TRegla{NombreColumna(m.captured(1)), QStringLiteral("tener ") + *patron, {}};
  }
  // Group 2 holds "not " when present and group 3 the value; "with" is optional.
  if (const auto m = Encaja(QStringLiteral(R"(%1\s+(not\s+)?starting\s+(?:with\s+)?%2)"), texto); m.hasMatch())
    return TRegla{
        NombreColumna(m.captured(1)),
        (m.captured(2).isEmpty() ? QStringLiteral("empezar por ") : QStringLiteral("no empezar por ")) + m.captured(3),
        {}};
  if (const auto m = Encaja(QStringLiteral(R"(%1\s+between\s+%2\s+and\s+(%2))"), texto); m.hasMatch())
    return TRegla{
        // The added parentheses make group 3, and the second value's own group is 4, so both hold
        // the same text.
        NombreColumna(m.captured(1)), QStringLiteral("estar entre %1 y %2").arg(m.captured(2), m.captured(4)), {}};
  if (const auto m = Encaja(QStringLiteral(R"(%1\s+is\s+not\s+null)"), texto); m.hasMatch())
    return TRegla{NombreColumna(m.captured(1)), QStringLiteral("tener un valor"), {}};
  return Comparacion(texto);
}

// The rules of a condition joined by "and"; "X is null or …" leaves the rest, since a refused
// value is not null.
std::optional<QList<TRegla>> Reglas(const QString& condicion) {
  // "estado is null or estado in ('A', 'B')" drops the null test and describes the rest; two other
  // alternatives, or only null tests, give nothing.
  QStringList alternativas = Partir(SinParentesis(condicion), QStringLiteral("or"));
  if (alternativas.size() > 1) {
    alternativas.removeIf(
        [](const QString& a) { return Encaja(QStringLiteral(R"(%1\s+is\s+null)"), SinParentesis(a)).hasMatch(); });
    if (alternativas.size() != 1) return std::nullopt;
    return Reglas(alternativas[0]);
  }
  QList<TRegla> reglas;
  for (const QString& parte : Partir(alternativas[0], QStringLiteral("and"))) {
    auto regla = Regla(parte);
    // "a > 0 and b > 0" gives nothing, since every rule must be on the first one's column.
    if (!regla || (!reglas.isEmpty() && regla->columna != reglas[0].columna)) return std::nullopt;
    reglas << *regla;
  }
  return reglas;
}

}  // namespace

// "check (importe >= 0 and importe <= 100)" gives IMPORTE and "debe ser mayor o igual que 0 y ser
// menor o igual que 100".
std::optional<TReglaCheck> DescribirCheck(const QString& Fuente) {
  const auto m = Encaja(QStringLiteral(R"(check\s*\((.*)\))"), Fuente);
  if (!m.hasMatch()) return std::nullopt;
  const auto reglas = Reglas(m.captured(1));
  if (!reglas || reglas->isEmpty()) return std::nullopt;
  const TRegla& primera = reglas->first();
  // A lone IN list reads "solo admite 'A' o 'B'"; joined with other rules it uses its "ser …"
  // phrase.
  if (reglas->size() == 1 && !primera.lista.isEmpty())
    return TReglaCheck{primera.columna, QStringLiteral("solo admite ") + Alternativas(primera.lista)};
  QStringList frases;
  for (const TRegla& regla : *reglas) frases << regla.frase;
  const QString ultima = frases.takeLast();
  return TReglaCheck{
      primera.columna,
      QStringLiteral("debe ") +
          (frases.isEmpty() ? ultima : frases.join(QStringLiteral(", ")) + QStringLiteral(" y ") + ultima)};
}

QStringList NombresDeCheck(const QString& Fuente) {
  static const QRegularExpression literal(QStringLiteral("'(?:[^']|'')*'"));
  static const QRegularExpression nombre(QStringLiteral(R"re("((?:[^"]|"")+)"|\b([A-Za-z][\w$]*))re"));
  QStringList nombres;
  // Literals are blanked first so words inside strings are not taken; keywords are words too, so
  // "check (estado in ('A'))" gives CHECK, ESTADO and IN, each name once in first-seen order.
  for (auto it = nombre.globalMatch(QString(Fuente).replace(literal, QStringLiteral(" "))); it.hasNext();) {
    const auto m = it.next();
    const QString n = m.capturedStart(1) >= 0 ? NombreColumna(m.captured(0)) : m.captured(2).toUpper();
    if (!nombres.contains(n)) nombres << n;
  }
  return nombres;
}

}  // namespace ov
