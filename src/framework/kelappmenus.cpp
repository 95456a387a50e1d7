/*
 * Loads the application's commands and the menu definitions of each form from the database,
 * through one read-only query, when a TKelAppMenus is built; commands are kept by id and menus by
 * upper-cased form code. TKelComando reads and writes the command text: an optional "G:"/"T:"
 * indicator, its own fields, and any other line as a parameter. When written, it keeps only what
 * differs from the stored command of its id and checks that the text reads back the same.
 * AplicarMenus merges the menus named by GetCadenaClases for a form, links them into a tree and
 * caches the result by form name. It then finds or creates menu entries under the form's menu
 * components and gives them shortcuts. Clicks on created entries reach OnComando with the command
 * text, and GetControlByShortCut finds the visible control bound to a shortcut.
 */
#include "framework/kelappmenus.h"

#include "dbservices/keldb.h"
#include "firebird/ibquery.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/sysutils.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace ov {

namespace {

// Selects the commands that belong to the current connection's application or to no application.
// The left join keeps a command that has no form type, and the rows come ordered by ID.
const char* const kSqlComandos =
    "select a.ID, a.COD_APLICACION, a.COD_FORM, a.COD_FORM_COMPONENT, a.COMANDO_CRUDO, a.NOMBRE_TABLA, a.SQL, "
    "a.SOLO_LECTURA, a.MOSTRAR_TODO, b.ES_INFORME, b.ES_CABLINDET from Z_COMANDO a join Z_CONEXION c on "
    "((a.COD_APLICACION = c.COD_APLICACION) or (a.COD_APLICACION is null)) and c.ID_CONEXION = CURRENT_CONNECTION "
    "left join Z_FORM_TIPO b on a.COD_FORM_TIPO = b.CODIGO order by a.ID ";
// LeerMenus reads the S_ columns of these rows. When S_COD_FORM changes between consecutive rows,
// it switches to the menu being filled.
const char* const kSqlMenus = "select * from Z_GET_MENUS(null) ";
// A dynamic property set on the entries that AnadirItem creates; EsMenuDinamico reads it.
const char* const kMenuDinamico = "ovMenuDinamico";
// Root items are at depth 0, so an item at depth 21 or more is discarded by DescartarBucles.
constexpr int kMaxProfundidad = 20;

// Reading a parameter string splits it at ";" outside quotes, trims each pair, splits it at its
// last "=" outside quotes, trims both sides and takes one pair of double quotes off the value (and
// off a name without "="). What reading gives back unchanged is written unchanged; the rest goes
// in double quotes.
bool ConComillasOSeparador(const QString& texto) {
  // True when the text has a ";", a double quote or a single quote, any of which reading would
  // treat specially.
  return std::any_of(texto.begin(), texto.end(),
                     [](QChar c) { return c == QLatin1Char(';') || c == QLatin1Char('"') || c == QLatin1Char('\''); });
}

// Whether the value reads back as written after "NAME=": not empty, no quote or ";", no blank at
// its ends nor around its last "=" (reading splits there) and something after that "=".
bool ValorLlano(const QString& valor) {
  // Example: " x" differs from its trimmed form, so it is quoted; an empty value is quoted too.
  if (valor.isEmpty() || Trim(valor) != valor || ConComillasOSeparador(valor)) return false;
  // Example: "b=c" is plain, because "b" and "c" are trimmed and not empty. "b=" and "b = c" are
  // quoted, because reading would split them differently.
  const qsizetype eq = valor.lastIndexOf(QLatin1Char('='));
  if (eq < 0) return true;
  const QString antes = valor.left(eq);
  const QString despues = valor.mid(eq + 1);
  return !despues.isEmpty() && Trim(antes) == antes && Trim(despues) == despues;
}

// The value in double quotes, its own doubled: reading takes all of it back.
QString Entrecomillado(const QString& valor) {
  // Example: ab"c becomes "ab""c".
  QString doblado = valor;
  return QLatin1Char('"') + doblado.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Whether the part reads back as the line: in the middle of the text (leaving the parts written
// after it alone), or as its last part.
bool SeLeeIgual(const QString& escrita, const QString& linea, bool ultima) {
  // The ";X" tail tests the part in the middle of a text. If a quote is left open, the X is
  // swallowed, so the reading gives no second item "X" and the test fails.
  TStringList leidas;
  StrToParamList(ultima ? escrita : escrita + QStringLiteral(";X"), &leidas);
  if (ultima) return leidas.Count() == 1 && leidas[0] == linea;
  return leidas.Count() == 2 && leidas[0] == linea && leidas[1] == QLatin1String("X");
}

[[noreturn]] void NoSeLeeriaIgual(const QString& lineas) {
  // Every failure to write a command text ends here, naming the lines that would not read back.
  throw Exception(QStringLiteral("El comando no puede escribirse de modo que se lea igual: ") + lineas);
}

// A line of the parameters as written. A name that reading would change goes in double quotes,
// and then its value too; else the line as it is. The first of them that reads back in the
// middle of the text; else one that reads back as the last part (a quote of its own stays open:
// Ultima says it must be written last). Raises when neither does.
QString LineaEscrita(const QString& linea, bool& Ultima) {
  // The name is everything before the first "=", so "a=b=c" has name "a" and value "b=c". The
  // value is then written through ValorEscrito.
  const qsizetype eq = linea.indexOf(QLatin1Char('='));
  const QString nombre = eq < 0 ? linea : linea.left(eq);
  const bool nombreLlano = Trim(nombre) == nombre && !ConComillasOSeparador(nombre);
  QString escrita;
  if (eq < 0)
    escrita = nombreLlano ? nombre : QLatin1Char('"') + nombre + QLatin1Char('"');
  else if (nombreLlano)
    escrita = nombre + QLatin1Char('=') + ValorEscrito(linea.mid(eq + 1));
  else
    escrita = QLatin1Char('"') + nombre + QStringLiteral("\"=") + Entrecomillado(linea.mid(eq + 1));
  // Four readings are tried in this order: the written form in the middle, the line as given in
  // the middle, the written form last, then the line as given last. Ultima becomes true only when
  // nothing reads back except in the last place.
  for (const bool ultima : {false, true}) {
    for (const QString& candidata : {escrita, linea}) {
      if (!SeLeeIgual(candidata, linea, ultima)) continue;
      Ultima = ultima;
      return candidata;
    }
  }
  // This is reached only when none of the four readings gives the line back.
  NoSeLeeriaIgual(linea);
}

// The comparison ignores case, so a line of the base command written in another case still counts
// as present and is not written again.
bool ContieneLinea(const TStringList& lista, const QString& linea) {
  for (const QString& otra : lista)
    if (otra.compare(linea, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// Reads the named column of the query's current row as text.
QString Texto(TIBQuery* query, const char* campo) { return query->FieldByName(QLatin1String(campo))->AsString(); }

// Main and popup menus, button controls and speed buttons: what menus and shortcuts hang on.
bool EsComponenteDeMenu(const QObject* object) {
  // The classes are matched by name, so subclasses of these count as menu components too.
  return qobject_cast<const TMenu*>(object) || InheritsFrom(object, "TButtonControl") ||
         InheritsFrom(object, "TSpeedButton") || InheritsFrom(object, "TKelSpeedButton");
}

// The entries of a menu or the sub-entries of an entry; null for anything else.
TMenuItem* EntradasDe(QObject* padre) {
  // For a menu, answers its root item; for a menu item, the item itself; any other object gives
  // null.
  if (auto* menu = qobject_cast<TMenu*>(padre)) return menu->Items();
  return qobject_cast<TMenuItem*>(padre);
}

// Depth first, the first entry whose upper-cased name is the code.
TMenuItem* BuscarPorNombre(TMenuItem* entradas, const QString& codigo) {
  // The code must be upper case already, since only the entry names are upper-cased. A match deep
  // inside an earlier entry is found before a later sibling.
  for (int i = 0; i < entradas->Count(); ++i) {
    TMenuItem* entrada = entradas->Items(i);
    if (entrada->Name().toUpper() == codigo) return entrada;
    if (TMenuItem* hallada = BuscarPorNombre(entrada, codigo)) return hallada;
  }
  return nullptr;
}

// Example: "&Archivo" becomes "Archivo", so captions compare without their accelerator marks.
QString SinAmpersand(QString texto) { return texto.remove(QLatin1Char('&')); }

}  // namespace

// The direct entries of each parent by caption without "&", the first of each caption, made when
// a parent is first searched and kept up to date while entries are created under it.
struct TKelAppMenus::TEtiquetas {
  // Keyed by the entry whose direct children are indexed.
  QHash<const TMenuItem*, QHash<QString, TMenuItem*>> porPadre;

  // The index is built on the first request for a parent. After that, only entries passed to
  // Anadir are added to it.
  QHash<QString, TMenuItem*>& De(TMenuItem* entradas) {
    const auto hallado = porPadre.find(entradas);
    if (hallado != porPadre.end()) return *hallado;
    QHash<QString, TMenuItem*>& indice = porPadre[entradas];
    for (int i = 0; i < entradas->Count(); ++i) Anadir(indice, entradas->Items(i));
    return indice;
  }
  // When several entries share a caption, the first one stays in the index.
  static void Anadir(QHash<QString, TMenuItem*>& indice, TMenuItem* entrada) {
    const QString etiqueta = SinAmpersand(entrada->Caption());
    if (!indice.contains(etiqueta)) indice.insert(etiqueta, entrada);
  }
};

namespace {

// Roots and the items under them are visible only while something under them can be chosen.
// The depth is bounded: deeper entries were dropped when the tree was linked.
bool CalcularVisible(TKelFormMenuItem* item) {
  // The loop visits every child even after a visible one is found, so each child's Visible is
  // recomputed. An item keeps Visible only when it was visible and it has a visible child, is
  // fixed or has a command. Example: a non-fixed entry with no command whose children are all
  // hidden becomes hidden.
  if (!item->Visible) return false;
  bool hijoVisible = false;
  for (int i = 0; i < item->GetHijosCount(); ++i)
    if (CalcularVisible(item->GetHijos(i))) hijoVisible = true;
  item->Visible = hijoVisible || item->EsFijo || item->Comando;
  return item->Visible;
}

// The depth of every item under its root, found by walking each chain of parents once: a root is
// at 0; kSinRaiz for a chain that ends in a parent the menu does not have (left unlinked),
// kBucle for an item in a cycle or under one.
constexpr int kRaiz = -1;
// All markers are negative. kRaiz is -1, so adding one for the root gives 0.
constexpr int kSinRaiz = -2;
constexpr int kBucle = -3;
// Marks the items on the chain being walked. Meeting one of them again means the chain has looped.
constexpr int kEnCurso = -4;

// Each item is written once as kEnCurso and then given its final value, so the whole walk stays
// linear in the number of items.
QHash<const TKelFormMenuItem*, int> Profundidades(const std::vector<std::unique_ptr<TKelFormMenuItem>>& items,
                                                  const QHash<QString, TKelFormMenuItem*>& porCodigo) {
  QHash<const TKelFormMenuItem*, int> profundidad;
  profundidad.reserve(qsizetype(items.size()));
  std::vector<const TKelFormMenuItem*> camino;
  for (const auto& item : items) {
    camino.clear();
    // If the chain reaches a code that porCodigo lacks, actual becomes null and the value stays
    // kSinRaiz.
    int arriba = kSinRaiz;
    for (const TKelFormMenuItem* actual = item.get(); actual;) {
      if (const auto hallada = profundidad.constFind(actual); hallada != profundidad.cend()) {
        // A value found from an earlier walk is reused. A kEnCurso found on the current chain
        // turns the whole chain into kBucle.
        arriba = *hallada == kEnCurso ? kBucle : *hallada;
        break;
      }
      profundidad.insert(actual, kEnCurso);
      camino.push_back(actual);
      if (actual->PerteneceA.isEmpty()) {
        arriba = kRaiz;
        break;
      }
      actual = porCodigo.value(actual->PerteneceA);
    }
    // The chain is walked back down from its top. Each step adds one when the top had a real
    // depth, while kSinRaiz and kBucle pass down unchanged. Example: C under B under A gives A=0,
    // B=1, C=2. A and B, each under the other, both get kBucle, and a later D under B gets kBucle
    // as well.
    for (auto it = camino.rbegin(); it != camino.rend(); ++it) {
      if (arriba >= kRaiz) ++arriba;
      profundidad[*it] = arriba;
    }
  }
  return profundidad;
}

}  // namespace

// Plain values are written as they are, and any other value goes in double quotes.
QString ValorEscrito(const QString& valor) { return ValorLlano(valor) ? valor : Entrecomillado(valor); }

// ---- TKelComando ------------------------------------------------------------------------------

TKelComando::TKelComando(TKelAppMenus* Menus) : menus_(Menus) {}

// Parses the text at construction, so a command built from a text starts from the stored command
// its ID_COMANDO names.
TKelComando::TKelComando(TKelAppMenus* Menus, const QString& Texto) : menus_(Menus) { Parsear(Texto); }

TKelComando::~TKelComando() = default;

// An idComando_ of -1 means the command refers to no stored command.
void TKelComando::Clear() {
  idComando_ = -1;
  app_.clear();
  form_.clear();
  comp_.clear();
  nombreTabla_.clear();
  sql_.clear();
  parametros_.Clear();
  formTipo_ = 0;
  soloLectura_ = mostrarTodo_ = false;
  Olvidar();
}

// menus_ is not copied, so the command keeps looking up stored commands in its own registry.
void TKelComando::Assign(const TKelComando& Source) {
  if (&Source == this) return;
  idComando_ = Source.idComando_;
  app_ = Source.app_;
  form_ = Source.form_;
  comp_ = Source.comp_;
  parametros_.Assign(Source.parametros_);
  formTipo_ = Source.formTipo_;
  nombreTabla_ = Source.nombreTabla_;
  sql_ = Source.sql_;
  soloLectura_ = Source.soloLectura_;
  mostrarTodo_ = Source.mostrarTodo_;
  Olvidar();
}

void TKelComando::Parsear(const QString& Texto) {
  QString texto = Texto;
  QString indicador;
  // A colon in the second place marks an indicator. Example: "T:CLIENTES" becomes
  // "NOMBRE_TABLA=CLIENTES" with type 2, and any other letter, such as "X:", raises.
  if (texto.indexOf(QLatin1Char(':')) == 1) {
    indicador = texto.left(2).toUpper();
    if (indicador != QLatin1String("T:") && indicador != QLatin1String("G:"))
      throw Exception(QStringLiteral("Indicador ") + indicador + QStringLiteral(" no soportado"));
    texto = texto.mid(2);
    // After an indicator a first item without "=" names the table.
    if (!texto.section(QLatin1Char(';'), 0, 0).contains(QLatin1Char('=')))
      texto.prepend(QStringLiteral("NOMBRE_TABLA="));
  }
  TStringList pares;
  StrToParamList(texto, &pares);

  bool ok = false;
  const int id = pares.Values(QStringLiteral("ID_COMANDO")).toInt(&ok);
  // When ID_COMANDO is a number of a stored command, parsing starts from a copy of it. The
  // indicator, read after the copy, overrides the stored type, and a FORM_TIPO in the text
  // overrides both.
  if (const TKelComando* guardado = ok && menus_ ? menus_->GetComando(id) : nullptr) Assign(*guardado);
  if (indicador == QLatin1String("G:"))
    formTipo_ = 1;
  else if (indicador == QLatin1String("T:"))
    formTipo_ = 2;

  for (const QString& par : pares) {
    // Here the name is split at the first "=". Names are matched case-sensitively, and any name
    // not listed below is kept whole as a parameter line.
    const qsizetype eq = par.indexOf(QLatin1Char('='));
    const QString nombre = eq < 0 ? par : par.left(eq);
    const QString valor = eq < 0 ? QString() : par.mid(eq + 1);
    if (nombre == QLatin1String("ID_COMANDO")) continue;
    if (nombre == QLatin1String("APP"))
      app_ = valor;
    else if (nombre == QLatin1String("FORM"))
      form_ = valor;
    else if (nombre == QLatin1String("COMP"))
      comp_ = valor;
    else if (nombre == QLatin1String("NOMBRE_TABLA"))
      nombreTabla_ = valor;
    else if (nombre == QLatin1String("SQL"))
      sql_ = valor;
    else if (nombre == QLatin1String("SOLO_LECTURA"))
      soloLectura_ = valor == QLatin1String("S");
    else if (nombre == QLatin1String("MOSTRAR_TODO"))
      mostrarTodo_ = valor == QLatin1String("S");
    else if (nombre == QLatin1String("FORM_TIPO")) {
      // A type that is not a number is ignored. A number keeps its low byte: 257 becomes 1.
      const int tipo = valor.toInt(&ok);
      if (ok) formTipo_ = quint8(tipo & 0xFF);
    } else {
      parametros_.Add(par);
    }
  }
}

QString TKelComando::ToString(bool ConIndicador) const {
  // Each form of the text (with and without indicator) is cached in textos_. An empty cached text
  // counts as not written yet.
  QString& texto = textos_[ConIndicador ? 1 : 0];
  if (texto.isEmpty()) texto = Escribir(ConIndicador);
  return texto;
}

namespace {

// Reading takes a text whose first colon is its second character for an indicator: an empty
// first part keeps such a text as it is.
QString SinIndicador(const QString& texto) {
  // Example: "c:x" becomes ";c:x", so the "c:" is not read as an indicator.
  return texto.indexOf(QLatin1Char(':')) == 1 ? QLatin1Char(';') + texto : texto;
}

}  // namespace

QString TKelComando::Escribir(bool ConIndicador) const {
  const TKelComando* base = menus_ && idComando_ >= 0 ? menus_->GetComando(idComando_) : nullptr;
  // The stored command itself is written as just its id.
  if (base == this) return QStringLiteral("ID_COMANDO=") + QString::number(idComando_);

  QString texto;
  const auto anadir = [&texto](const QString& parte) {
    if (!texto.isEmpty()) texto += QLatin1Char(';');
    texto += parte;
  };
  const auto anadirValor = [&](const char* nombre, const QString& valor, const QString& valorBase) {
    if (!valor.isEmpty() && (!base || valorBase != valor))
      anadir(QLatin1String(nombre) + QLatin1Char('=') + ValorEscrito(valor));
  };
  // With a base, only the fields that differ from it are written. Reading the text starts from a
  // copy of the base and then applies these fields.
  if (base) anadir(QStringLiteral("ID_COMANDO=") + QString::number(idComando_));
  anadirValor("APP", app_, base ? base->app_ : QString());
  anadirValor("FORM", form_, base ? base->form_ : QString());
  anadirValor("COMP", comp_, base ? base->comp_ : QString());
  // Whether the text starts with the indicator written; otherwise nothing may read as one.
  bool conIndicador = false;
  // Without ConIndicador, the type is written as FORM_TIPO=n. With it, types 1 and 2 are written
  // as the prefix "G:" or "T:" in front of everything added so far.
  if (formTipo_ != 0 && (!base || base->formTipo_ != formTipo_)) {
    conIndicador = ConIndicador && (formTipo_ == 1 || formTipo_ == 2);
    if (!ConIndicador)
      anadir(QStringLiteral("FORM_TIPO=") + QString::number(formTipo_));
    else if (formTipo_ == 1)
      texto.prepend(QStringLiteral("G:"));
    else if (formTipo_ == 2)
      texto.prepend(QStringLiteral("T:"));
  }
  anadirValor("NOMBRE_TABLA", nombreTabla_, base ? base->nombreTabla_ : QString());
  if (soloLectura_ && (!base || !base->soloLectura_)) anadir(QStringLiteral("SOLO_LECTURA=S"));
  if (mostrarTodo_ && (!base || !base->mostrarTodo_)) anadir(QStringLiteral("MOSTRAR_TODO=S"));
  // Only one parameter can take the last place. A second one that needs it raises, naming both
  // lines.
  QString ultima, lineaUltima;
  for (const QString& linea : parametros_) {
    if (linea.isEmpty() || (base && ContieneLinea(base->parametros_, linea))) continue;
    bool esUltima = false;
    const QString escrita = LineaEscrita(linea, esUltima);
    if (!esUltima) {
      anadir(escrita);
      continue;
    }
    if (!ultima.isEmpty()) NoSeLeeriaIgual(lineaUltima + QStringLiteral(", ") + linea);
    ultima = escrita;
    lineaUltima = linea;
  }
  // SQL goes after the parameters and before the one parameter that must come last.
  anadirValor("SQL", sql_, base ? base->sql_ : QString());
  if (!ultima.isEmpty()) anadir(ultima);
  if (!conIndicador) texto = SinIndicador(texto);
  // Parses the text back and raises when any parameter would be lost or changed.
  ComprobarLectura(texto);
  return texto;
}

// Every parameter of the command reads back from Texto as the forms read it: a line name=value
// as the value of its name (the first line of that name), any other line as itself. A line named
// as one of the command's own fields, in that spelling, reads back as the field: never as a
// parameter, even where a line of the same name in another case stands in for it.
void TKelComando::ComprobarLectura(const QString& Texto) const {
  // A parameter named exactly like one of these fields would be read as that field, so such a
  // parameter raises.
  static const QStringList camposPropios{"APP",          "FORM",         "COMP",      "NOMBRE_TABLA", "SQL",
                                         "SOLO_LECTURA", "MOSTRAR_TODO", "FORM_TIPO", "ID_COMANDO"};
  // Parsed through the same registry, so a parameter skipped because the base already has it comes
  // back through the copy of the base.
  const TKelComando leido(menus_, Texto);
  for (const QString& linea : parametros_) {
    const qsizetype eq = linea.indexOf(QLatin1Char('='));
    if (camposPropios.contains(eq < 0 ? linea : linea.left(eq))) NoSeLeeriaIgual(linea);
    // A line with "=" compares the value of the first line of its name in each list. A line
    // without "=" must be found whole.
    const bool igual = eq < 0 ? leido.parametros_.IndexOf(linea) >= 0
                              : leido.parametros_.IndexOfName(linea.left(eq)) >= 0 &&
                                    leido.parametros_.Values(linea.left(eq)) == parametros_.Values(linea.left(eq));
    if (!linea.isEmpty() && !igual) NoSeLeeriaIgual(linea);
  }
}

// ---- TKelFormMenuItem -------------------------------------------------------------------------

void TKelFormMenuItem::Assign(const TKelFormMenuItem& Source) {
  // hijos_ is not copied, so the links between items come only from EnlazarArbol.
  if (&Source == this) return;
  Codigo = Source.Codigo;
  Tipo = Source.Tipo;
  PerteneceA = Source.PerteneceA;
  Raiz = Source.Raiz;
  Orden = Source.Orden;
  Etiqueta = Source.Etiqueta;
  IdComando = Source.IdComando;
  Comando = Source.Comando;
  EsFijo = Source.EsFijo;
  Visible = Source.Visible;
  // The shortcut and where it comes from are copied only when the source has one, so an item keeps
  // its own shortcut over a source without any.
  if (Source.ShortCut != 0) {
    ShortCut = Source.ShortCut;
    ShortCutDelControl = Source.ShortCutDelControl;
  }
  controls_ = Source.controls_;
}

TKelFormMenuItem* TKelFormMenuItem::GetHijos(int Index) const {
  // An index out of range raises here, while TKelFormMenu::Items answers null in that case.
  if (Index < 0 || Index >= GetHijosCount())
    throw Exception(QStringLiteral("GetHijos index fuera del rango (%1)").arg(Index));
  return hijos_[size_t(Index)];
}

void TKelFormMenuItem::AddHijo(TKelFormMenuItem* Item) {
  // upper_bound keeps the children in Orden and puts a new child after the ones of equal Orden.
  const auto pos = std::upper_bound(hijos_.begin(), hijos_.end(), Item,
                                    [](const auto* a, const auto* b) { return a->Orden < b->Orden; });
  hijos_.insert(pos, Item);
}

QObject* TKelFormMenuItem::GetControls(int Index) const {
  if (Index < 0 || Index >= GetControlsCount())
    throw Exception(QStringLiteral("GetControls index fuera del rango (%1)").arg(Index));
  return controls_[size_t(Index)];
}

// ---- TKelFormMenu -----------------------------------------------------------------------------

TKelFormMenu::TKelFormMenu(TKelAppMenus* Menus) : menus_(Menus) {}

TKelFormMenu::~TKelFormMenu() = default;

TKelFormMenuItem* TKelFormMenu::Items(int Index) const {
  // Answers null for an index out of range.
  return Index >= 0 && Index < Count() ? items_[size_t(Index)].get() : nullptr;
}

void TKelFormMenu::SetItems(int Index, const TKelFormMenuItem& Item) {
  if (TKelFormMenuItem* item = Items(Index)) item->Assign(Item);
}

// Items are owned by items_ through unique_ptr, so the pointer stays valid while its item is kept,
// however the vector grows.
TKelFormMenuItem* TKelFormMenu::Add() { return items_.emplace_back(std::make_unique<TKelFormMenuItem>()).get(); }

TKelFormMenuItem* TKelFormMenu::GetItemByCode(const QString& Codigo) const {
  // The code is upper-cased before the search, so it matches the upper-cased codes LeerMenus
  // stores. The first item of that code is answered.
  const QString codigo = Codigo.toUpper();
  for (const auto& item : items_)
    if (item->Codigo == codigo) return item.get();
  return nullptr;
}

void TKelFormMenu::SetItemByCode(const QString& Codigo, const TKelFormMenuItem& Item) {
  // The codes are compared exactly, before the lookup, which ignores case. An item with no match
  // is appended.
  if (Item.Codigo != Codigo)
    throw Exception(QStringLiteral("Error interno en SetItemByCode: No coincide el código dado (") + Codigo +
                    QStringLiteral(") con el código del elemento (") + Item.Codigo + QStringLiteral(")"));
  TKelFormMenuItem* item = GetItemByCode(Codigo);
  (item ? item : Add())->Assign(Item);
}

// Only items whose code is not here already are appended. For a code that repeats, the copy that
// came first wins, including repeats within Otro. The shortcut list is rebuilt on its next use.
void TKelFormMenu::Combinar(const TKelFormMenu& Otro) {
  QSet<QString> codigos;
  codigos.reserve(qsizetype(items_.size() + Otro.items_.size()));
  for (const auto& item : items_) codigos.insert(item->Codigo);
  for (const auto& otro : Otro.items_) {
    if (codigos.contains(otro->Codigo)) continue;
    codigos.insert(otro->Codigo);
    Add()->Assign(*otro);
  }
  shortCuts_.clear();
  shortCutsBuilt_ = false;
}

// For a code that appears more than once, the first item is the parent.
void TKelFormMenu::EnlazarArbol() {
  QHash<QString, TKelFormMenuItem*> porCodigo;
  porCodigo.reserve(qsizetype(items_.size()));
  for (const auto& item : items_)
    if (!porCodigo.contains(item->Codigo)) porCodigo.insert(item->Codigo, item.get());
  // Looping and too-deep items are removed before linking. A removed item's children are removed
  // with it, since their depth comes from it.
  DescartarBucles(Profundidades(items_, porCodigo));

  for (const auto& item : items_) {
    TKelFormMenuItem* padre = item->PerteneceA.isEmpty() ? nullptr : porCodigo.value(item->PerteneceA);
    if (!padre) continue;
    padre->hijos_.push_back(item.get());
    // A hidden parent hides its children before visibility is computed from the roots.
    if (!padre->Visible) item->Visible = false;
  }
  // In Orden, those of equal Orden as they came: what AddHijo one by one gives.
  const auto porOrden = [](const TKelFormMenuItem* a, const TKelFormMenuItem* b) { return a->Orden < b->Orden; };
  // Children are pushed in items_ order, so the stable sort leaves those of equal Orden in that
  // order.
  for (const auto& padre : items_) std::stable_sort(padre->hijos_.begin(), padre->hijos_.end(), porOrden);
  // Items whose parent code is missing are not roots, so they keep the Visible they were read
  // with.
  for (const auto& item : items_)
    if (item->PerteneceA.isEmpty()) CalcularVisible(item.get());
}

// An item absent from Profundidad counts as depth 0. kSinRaiz items are kept, since -2 is below
// the limit.
void TKelFormMenu::DescartarBucles(const QHash<const TKelFormMenuItem*, int>& Profundidad) {
  QStringList descartados;
  std::erase_if(items_, [&](const auto& item) {
    const int profundidad = Profundidad.value(item.get());
    if (profundidad != kBucle && profundidad <= kMaxProfundidad) return false;
    descartados << item->Codigo;
    return true;
  });
  if (descartados.isEmpty()) return;
  // The shortcut list may point to removed items, so it is dropped and rebuilt on its next use.
  shortCuts_.clear();
  shortCutsBuilt_ = false;
  Log(tlWarning, QStringLiteral("Posiblemente hay un búcle en la definición de los menús: se descartan %1 entradas "
                                "(en un ciclo o a más de %2 niveles): %3")
                     .arg(descartados.size())
                     .arg(kMaxProfundidad)
                     .arg(descartados.join(QStringLiteral(", "))));
}

// The items are copied deeply but not linked, so the copy needs EnlazarArbol before it is used as
// a tree.
void TKelFormMenu::Assign(const TKelFormMenu& Source) {
  if (&Source == this) return;
  menus_ = Source.menus_;
  shortCuts_.clear();
  shortCutsBuilt_ = false;
  items_.clear();
  for (const auto& item : Source.items_) Add()->Assign(*item);
}

QObject* TKelFormMenu::GetControlByShortCut(TShortCut ShortCut, bool DelControl) {
  // The list holds the items that have both a shortcut and a control at the time it is built.
  // Combinar, Assign and DescartarBucles reset it.
  if (!shortCutsBuilt_) {
    for (const auto& item : items_)
      if (item->ShortCut != 0 && item->GetControlsCount() > 0) shortCuts_.push_back(item.get());
    shortCutsBuilt_ = true;
  }
  QObject* resultado = nullptr;
  // Every item is checked, so when several match, the latest one in the list with a visible
  // control is answered.
  for (TKelFormMenuItem* item : shortCuts_) {
    if (item->ShortCut != ShortCut || item->ShortCutDelControl != DelControl) continue;
    for (int i = 0; i < item->GetControlsCount(); ++i) {
      QObject* control = item->GetControls(i);
      if (control && ComponenteVisible(control)) {
        resultado = control;
        break;
      }
    }
  }
  return resultado;
}

// ---- TKelAppMenus -----------------------------------------------------------------------------

TKelAppMenus::TKelAppMenus(TKelDB* DB, const QString&) {
  // One read-only query serves both reads, and each reader closes it. On a failure it is closed
  // and handed back before the exception goes on.
  TIBQuery* query = DB->GetFreeROQuery();
  try {
    LeerComandos(query);
    LeerMenus(query);
  } catch (...) {
    query->Close();
    DB->FreeROQuery(query);
    throw;
  }
  DB->FreeROQuery(query);
}

TKelAppMenus::~TKelAppMenus() = default;

void TKelAppMenus::LeerComandos(TIBQuery* query) {
  query->SQL()->SetText(QLatin1String(kSqlComandos));
  query->Open();
  for (; !query->Eof(); query->Next()) {
    auto comando = std::make_unique<TKelComando>(this);
    // A later row of the same ID replaces the command read before it.
    comando->idComando_ = query->FieldByName("ID")->AsInteger();
    comando->app_ = Texto(query, "COD_APLICACION");
    comando->form_ = Texto(query, "COD_FORM");
    comando->comp_ = Texto(query, "COD_FORM_COMPONENT");
    StrToParamList(Texto(query, "COMANDO_CRUDO"), &comando->parametros_);
    // ES_INFORME is checked before ES_CABLINDET, so a form type with both set gives 1.
    if (Texto(query, "ES_INFORME") == QLatin1String("S"))
      comando->formTipo_ = 1;
    else if (Texto(query, "ES_CABLINDET") == QLatin1String("S"))
      comando->formTipo_ = 2;
    comando->nombreTabla_ = Texto(query, "NOMBRE_TABLA");
    comando->sql_ = Texto(query, "SQL");
    comando->soloLectura_ = Texto(query, "SOLO_LECTURA") == QLatin1String("S");
    comando->mostrarTodo_ = Texto(query, "MOSTRAR_TODO") == QLatin1String("S");
    // The id is taken before the move, because comando is empty once moved.
    const int id = comando->idComando_;
    comandos_[id] = std::move(comando);
  }
  query->Close();
}

void TKelAppMenus::LeerMenus(TIBQuery* query) {
  query->SQL()->SetText(QLatin1String(kSqlMenus));
  query->Open();
  QString codigoActual;
  TKelFormMenu* menuActual = nullptr;
  // The items of each menu by code: a later row of a code overwrites its item.
  std::map<const TKelFormMenu*, QHash<QString, TKelFormMenuItem*>> indices;
  QHash<QString, TKelFormMenuItem*>* indice = nullptr;
  for (; !query->Eof(); query->Next()) {
    const QString codForm = Texto(query, "S_COD_FORM");
    if (codForm != codigoActual) {
      // Each switch of form code adds a "CODE=class" line to clasesForm_ and picks or creates the
      // menu of that code.
      codigoActual = codForm.toUpper();
      clasesForm_.Add(codigoActual + QLatin1Char('=') + Texto(query, "S_NOMBRE_CLASE"));
      menuActual = GetFormMenu(codigoActual);
      if (!menuActual) menuActual = (formMenus_[codigoActual] = std::make_unique<TKelFormMenu>(this)).get();
      // indices is kept per menu, so a form code whose rows come back later still finds its items.
      indice = &indices[menuActual];
    }
    // Skips rows that come before any menu has been picked, such as rows whose form code is empty
    // from the start.
    if (!menuActual) continue;
    const QString codigo = Texto(query, "S_COD_FORM_COMP").toUpper();
    // The reference into the index makes a new code get a new item, while a repeated code reuses
    // its item and overwrites its fields.
    TKelFormMenuItem*& item = (*indice)[codigo];
    if (!item) item = menuActual->Add();
    item->Codigo = codigo;
    item->Tipo = Texto(query, "S_COD_FORM_COMP_TIPO").toUpper();
    item->PerteneceA = Texto(query, "S_PERTENECE_A").toUpper();
    item->Raiz = Texto(query, "S_RAIZ").toUpper();
    // The order is cut to 16 bits.
    item->Orden = qint16(query->FieldByName("S_ORDEN")->AsInteger());
    item->Etiqueta = Texto(query, "S_ETIQUETA");
    // A null command means none: no entry runs a command it was not given.
    TField* idComando = query->FieldByName("S_ID_COMANDO");
    item->IdComando = idComando->IsNull() ? -1 : idComando->AsInteger();
    item->Comando = idComando->IsNull() ? nullptr : GetComando(item->IdComando);
    item->EsFijo = Texto(query, "S_ES_FIJO") == QLatin1String("S");
    item->Visible = Texto(query, "S_VISIBLE") == QLatin1String("S");
    const QString atajo = Texto(query, "S_SHORTCUT");
    // A row with no shortcut text leaves the item's shortcut as it was.
    if (atajo.isEmpty()) continue;
    // A shortcut text that TextToShortCut cannot read gives 0, so it is logged and not assigned.
    if (const TShortCut shortCut = TextToShortCut(atajo)) {
      item->ShortCut = shortCut;
      item->ShortCutDelControl = false;
    } else {
      Log(tlWarning, QStringLiteral("Atajo de teclado desconocido \"%1\" en el menú %2 de %3.")
                         .arg(atajo, item->Codigo, codigoActual));
    }
  }
  query->Close();
}

TKelFormMenu* TKelAppMenus::GetFormMenu(const QString& Codigo) const {
  // The code is upper-cased to match the keys LeerMenus stores.
  const auto it = formMenus_.find(Codigo.toUpper());
  return it == formMenus_.end() ? nullptr : it->second.get();
}

TKelFormMenu* TKelAppMenus::GetMenuCombinado(const QString& Nombre) const {
  const auto it = menusCombinados_.find(Nombre.toUpper());
  return it == menusCombinados_.end() ? nullptr : it->second.get();
}

TKelComando* TKelAppMenus::GetComando(int Id) const {
  const auto it = comandos_.find(Id);
  return it == comandos_.end() ? nullptr : it->second.get();
}

// Cadena is split at ";". The first name that has a menu is copied, later ones are merged in, and
// names with no menu are skipped. Example: "FA;FB" gives FA's items followed by FB's items with
// new codes. The result is null when no name has a menu.
std::unique_ptr<TKelFormMenu> TKelAppMenus::CombinarMenus(const QString& Cadena) {
  std::unique_ptr<TKelFormMenu> resultado;
  const TCharSet separador{';'};
  for (int i = 1; i <= CountWords(Cadena, separador, false); ++i) {
    const TKelFormMenu* menu = GetFormMenu(ExtractWordN(Cadena, i, separador, false));
    if (!menu) continue;
    if (!resultado) {
      resultado = std::make_unique<TKelFormMenu>(this);
      resultado->Assign(*menu);
    } else {
      resultado->Combinar(*menu);
    }
  }
  if (resultado) resultado->EnlazarArbol();
  return resultado;
}

TKelFormMenu* TKelAppMenus::AplicarMenus(TForm* Form) {
  // Forms without a name get nothing, since the combination is cached by name.
  if (!Form || Form->Name().isEmpty()) return nullptr;
  const QString nombre = Form->Name().toUpper();
  TKelFormMenu* menu = GetMenuCombinado(nombre);
  if (menu) {
    // A cached combination has its controls cleared so they can be bound again to this form's
    // components.
    for (int i = 0; i < menu->Count(); ++i) menu->Items(i)->ClearControls();
  } else {
    // A null combination is stored too. GetMenuCombinado answers null for it, so it is rebuilt on
    // the next call.
    menu = (menusCombinados_[nombre] = CombinarMenus(GetCadenaClases(Form))).get();
  }
  if (!menu) return nullptr;

  QHash<QString, QObject*> indice;
  TEtiquetas etiquetas;
  // The form's menu components are indexed by upper-cased name, which matches the upper-cased item
  // codes.
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    QObject* componente = ObjectOf(Form->Components(i));
    if (componente && EsComponenteDeMenu(componente)) indice.insert(Form->Components(i)->Name().toUpper(), componente);
  }
  for (int i = 0; i < menu->Count(); ++i) {
    TKelFormMenuItem* item = menu->Items(i);
    // Only visible, fixed roots are bound to a component of the same code, and their children are
    // built under it.
    if (!item->PerteneceA.isEmpty() || !item->Visible || !item->EsFijo) continue;
    QObject* control = indice.value(item->Codigo);
    if (!control) continue;
    AsignarShortCut(item, control);
    for (int h = 0; h < item->GetHijosCount(); ++h) AnadirItem(Form, control, item->GetHijos(h), etiquetas);
  }
  return menu;
}

void TKelAppMenus::AnadirItem(TForm* Form, QObject* Padre, TKelFormMenuItem* Item, TEtiquetas& Etiquetas) {
  TMenuItem* entradas = EntradasDe(Padre);
  if (!entradas || !Item->Visible) return;
  // A fixed item is first looked for by name anywhere under the parent. If that fails, fixed and
  // non-fixed items are looked for by caption among the direct entries.
  TMenuItem* entrada = Item->EsFijo ? BuscarPorNombre(entradas, Item->Codigo) : nullptr;
  QHash<QString, TMenuItem*>& porEtiqueta = Etiquetas.De(entradas);
  if (!entrada) entrada = porEtiqueta.value(SinAmpersand(Item->Etiqueta));
  // Only a non-fixed item gets a new entry. A fixed item not found is skipped along with its
  // subtree.
  if (!entrada && !Item->EsFijo) {
    // The form owns the new entry, and ownership is handed over as the entry is added to the menu.
    auto nueva = std::make_unique<TMenuItem>(Form);
    nueva->SetName(Item->Codigo);
    nueva->SetCaption(Item->Etiqueta);
    nueva->setProperty(kMenuDinamico, true);
    // A click that comes after the menus object is destroyed does nothing.
    QPointer<TKelAppMenus> self(this);
    nueva->OnClick = [self](QObject* sender) {
      if (self) self->MenuClick(sender);
    };
    entrada = nueva.release();
    entradas->Add(entrada);
    TEtiquetas::Anadir(porEtiqueta, entrada);
  }
  if (!entrada) return;
  AsignarShortCut(Item, entrada);
  for (int h = 0; h < Item->GetHijosCount(); ++h) AnadirItem(Form, entrada, Item->GetHijos(h), Etiquetas);
}

void TKelAppMenus::AsignarShortCut(TKelFormMenuItem* Item, QObject* Control) {
  // With AsignarShortCuts off, the control is not even bound to the item, so GetControlByShortCut
  // does not find it.
  if (!AsignarShortCuts) return;
  const bool conShortCut = IsPublishedProp(Control, QStringLiteral("ShortCut"));
  // An item without a shortcut takes the one the control already has.
  if (Item->ShortCut == 0 && conShortCut) Item->ShortCut = GetPropValue(Control, QStringLiteral("ShortCut")).toInt();
  if (Item->ShortCut == 0) return;
  // A control with a ShortCut property gets the item's shortcut. Any other control with a Caption
  // gets the shortcut text added in parentheses.
  if (conShortCut) {
    SetPropValue(Control, QStringLiteral("ShortCut"), Item->ShortCut);
  } else if (const QString texto = ShortCutToText(Item->ShortCut);
             !texto.isEmpty() && IsPublishedProp(Control, QStringLiteral("Caption"))) {
    // Once, however many connections apply their menus to the same control.
    const QString sufijo = QStringLiteral(" (") + texto + QLatin1Char(')');
    const QString caption = GetPropValue(Control, QStringLiteral("Caption")).toString();
    if (!caption.endsWith(sufijo)) SetPropValue(Control, QStringLiteral("Caption"), caption + sufijo);
  }
  // Binding the control here is what GetControlByShortCut searches later.
  Item->AddControl(Control);
}

// Finds the item through the entry's owner form and the combined menu cached for it. OnComando
// runs only for an item that has a command.
void TKelAppMenus::MenuClick(QObject* Sender) {
  auto* entrada = qobject_cast<TMenuItem*>(Sender);
  if (!entrada) {
    Log(tlTrace, QStringLiteral("Tipo del objeto: ") + ClassNameOf(Sender));
    return;
  }
  auto* form = qobject_cast<TForm*>(ObjectOf(entrada->Owner()));
  if (!form || entrada->Name().isEmpty()) return;
  const TKelFormMenu* menu = GetMenuCombinado(form->Name());
  const TKelFormMenuItem* item = menu ? menu->GetItemByCode(entrada->Name()) : nullptr;
  if (item && item->Comando && OnComando) OnComando(entrada, item->Comando->Texto());
}

// True only for entries created by AnadirItem.
bool EsMenuDinamico(const QObject* Entry) { return Entry && Entry->property(kMenuDinamico).toBool(); }

// Checks for a menu entry's handler first, then a ControlCore's, then a published OnClick.
// Anything else gives an empty function.
std::function<void(QObject* Sender)> EventoClick(QObject* Component) {
  if (auto* entrada = qobject_cast<TMenuItem*>(Component)) return entrada->OnClick;
  if (auto* control = dynamic_cast<ControlCore*>(Component)) return control->OnClick;
  if (Component && IsPublishedEvent(Component, QStringLiteral("OnClick")))
    return GetNotifyEvent(Component, QStringLiteral("OnClick"));
  return {};
}

}  // namespace ov
