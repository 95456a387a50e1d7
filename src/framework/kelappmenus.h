// Commands and menus defined in the database: the stored commands (Z_COMANDO), the menu entries
// and buttons of each form (Z_GET_MENUS), merged by form name and class chain, and applied to a
// form: designed menus and buttons get their shortcuts, entries defined only in the database are
// created and run their command through OnComando.
#pragma once

#include "platform/gui/keyboard.h"
#include "platform/stringlist.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace ov {

class TForm;
class TKelAppMenus;
class TKelDB;

// The value as a parameter string holds it after "NAME=": unchanged when reading gives it back
// so, else in double quotes with its own doubled.
QString ValorEscrito(const QString& valor);

// One command: what to open (a report, a table as a grid, a header/lines form, a registered form)
// or which component of an open form to click, with the parameters the opened form reads. Its
// text is a parameter string ("G:" or "T:" in front for a report or a grid); a text may refer to
// a stored command by ID_COMANDO, and the text written back holds only what differs from it.
class TKelComando {
 public:
  explicit TKelComando(TKelAppMenus* Menus = nullptr);
  // Reads the text; raises "Indicador X: no soportado" for an indicator other than G: and T:.
  TKelComando(TKelAppMenus* Menus, const QString& Texto);
  virtual ~TKelComando();

  // Copies everything but Menus.
  virtual void Assign(const TKelComando& Source);
  void Clear();

  TKelAppMenus* Menus() const { return menus_; }
  int IdComando() const { return idComando_; }
  QString App() const { return app_; }
  void SetApp(const QString& Value) { Cambiar(app_, Value); }
  QString Form() const { return form_; }
  void SetForm(const QString& Value) { Cambiar(form_, Value); }
  QString Comp() const { return comp_; }
  void SetComp(const QString& Value) { Cambiar(comp_, Value); }
  // 0 none, 1 a report ("G:"), 2 a table shown as a grid ("T:").
  quint8 FormTipo() const { return formTipo_; }
  void SetFormTipo(quint8 Value) { Cambiar(formTipo_, Value); }
  QString NombreTabla() const { return nombreTabla_; }
  void SetNombreTabla(const QString& Value) { Cambiar(nombreTabla_, Value); }
  QString SQL() const { return sql_; }
  void SetSQL(const QString& Value) { Cambiar(sql_, Value); }
  bool SoloLectura() const { return soloLectura_; }
  void SetSoloLectura(bool Value) { Cambiar(soloLectura_, Value); }
  bool MostrarTodo() const { return mostrarTodo_; }
  void SetMostrarTodo(bool Value) { Cambiar(mostrarTodo_, Value); }
  // Every other pair of the command (NAME=VALUE or a bare NAME), in the order read. Editing the
  // lines keeps the text already written: edit them before the text is first asked for.
  TStringList& Parametros() { return parametros_; }
  const TStringList& Parametros() const { return parametros_; }

  // The command as a parameter string: "ID_COMANDO=n" for a stored command written by itself,
  // else the id of its stored command (when Menus has it) and what differs from it. What reading
  // would change (";", quotes, outer blanks, an empty value) is written in double quotes, the
  // rest unchanged, so that reading the text back gives the same command. The first text
  // written (of each form) is kept and answered until a setter changes a value, Assign or Clear.
  QString ToString(bool ConIndicador) const;
  QString Texto() const { return ToString(false); }
  QString TextoConIndicador() const { return ToString(true); }

 private:
  friend class TKelAppMenus;
  void Parsear(const QString& Texto);
  QString Escribir(bool ConIndicador) const;
  // Raises when a parameter would not read back from Texto.
  void ComprobarLectura(const QString& Texto) const;
  void Olvidar() {
    textos_[0].clear();
    textos_[1].clear();
  }
  template <typename T>
  void Cambiar(T& campo, const T& valor) {
    if (campo == valor) return;
    campo = valor;
    Olvidar();
  }

  TKelAppMenus* menus_;
  int idComando_ = -1;
  QString app_, form_, comp_;
  TStringList parametros_;
  quint8 formTipo_ = 0;
  QString nombreTabla_, sql_;
  bool soloLectura_ = false, mostrarTodo_ = false;
  mutable QString textos_[2];  // the texts written, without and with indicator; empty when none
};

// One entry of a form's menu definition (a row of Z_GET_MENUS).
class TKelFormMenuItem {
 public:
  TKelFormMenuItem() = default;
  TKelFormMenuItem(const TKelFormMenuItem&) = delete;
  TKelFormMenuItem& operator=(const TKelFormMenuItem&) = delete;

  // Copies the definition (the shortcut only when the source has one) and the bound controls;
  // the children are not copied.
  void Assign(const TKelFormMenuItem& Source);

  QString Codigo;  // the component's name for an entry designed into the form
  QString Tipo;
  QString PerteneceA;  // Codigo of the parent; empty for a root
  QString Raiz;
  qint16 Orden = 0;
  QString Etiqueta;
  TShortCut ShortCut = 0;
  bool ShortCutDelControl = true;  // false when the shortcut came from the database
  int IdComando = -1;
  TKelComando* Comando = nullptr;  // the stored command, not owned
  bool EsFijo = false;             // designed into the form: searched, never created
  bool Visible = false;

  // Children ordered by Orden (equal orders keep the order of addition). An index out of range
  // raises "GetHijos index fuera del rango (i)".
  TKelFormMenuItem* GetHijos(int Index) const;
  int GetHijosCount() const { return int(hijos_.size()); }
  void AddHijo(TKelFormMenuItem* Item);
  // The controls that carry the shortcut; raises "GetControls index fuera del rango (i)".
  QObject* GetControls(int Index) const;
  int GetControlsCount() const { return int(controls_.size()); }
  void AddControl(QObject* Control) { controls_.emplace_back(Control); }
  void ClearControls() { controls_.clear(); }

 private:
  friend class TKelFormMenu;  // links the whole tree at once
  std::vector<TKelFormMenuItem*> hijos_;
  std::vector<QPointer<QObject>> controls_;
};

// The menu definition of one form code, or the merged menu of a form.
class TKelFormMenu {
 public:
  explicit TKelFormMenu(TKelAppMenus* Menus);
  ~TKelFormMenu();
  TKelFormMenu(const TKelFormMenu&) = delete;
  TKelFormMenu& operator=(const TKelFormMenu&) = delete;

  TKelAppMenus* Menus() const { return menus_; }
  int Count() const { return int(items_.size()); }
  // Null outside 0 .. Count()-1.
  TKelFormMenuItem* Items(int Index) const;
  void SetItems(int Index, const TKelFormMenuItem& Item);
  TKelFormMenuItem* Add();
  // The first item whose Codigo is the upper-cased code; null when none.
  TKelFormMenuItem* GetItemByCode(const QString& Codigo) const;
  // Assigns Item into the item of that code (appended when none); raises when Item's code is
  // another one.
  void SetItemByCode(const QString& Codigo, const TKelFormMenuItem& Item);
  // Appends copies of the other menu's items whose codes this menu does not have.
  void Combinar(const TKelFormMenu& Otro);
  // Links children to parents and hides what has nothing visible to offer. Entries in a cycle of
  // parents or more than 20 levels under their root are dropped, and the trace says which.
  void EnlazarArbol();
  // Takes Menus and copies of every item.
  void Assign(const TKelFormMenu& Source);
  // The visible control of the last item with that shortcut whose shortcut came from the
  // control (DelControl) or from the database (not DelControl); null when none.
  QObject* GetControlByShortCut(TShortCut ShortCut, bool DelControl);

 private:
  void DescartarBucles(const QHash<const TKelFormMenuItem*, int>& Profundidad);

  TKelAppMenus* menus_;
  std::vector<std::unique_ptr<TKelFormMenuItem>> items_;
  std::vector<TKelFormMenuItem*> shortCuts_;
  bool shortCutsBuilt_ = false;
};

using TComandoEvent = std::function<void(QObject* Sender, const QString& Comando)>;

// The stored commands and menu definitions of one connection.
class TKelAppMenus : public QObject {
  Q_OBJECT

 public:
  // Reads Z_COMANDO (the commands of the current connection's application and those without
  // one) and Z_GET_MENUS; query errors propagate. CodAplicacion is not used: the connection
  // decides.
  TKelAppMenus(TKelDB* DB, const QString& CodAplicacion);
  ~TKelAppMenus() override;

  virtual void MenuClick(QObject* Sender);
  virtual TKelFormMenu* GetFormMenu(const QString& Codigo) const;
  virtual TKelFormMenu* GetMenuCombinado(const QString& Nombre) const;
  virtual TKelComando* GetComando(int Id) const;
  // The merged menu of a chain "Name;[TClass];[TBase]..." (the own name wins over the classes);
  // null when nothing is defined for any of them.
  std::unique_ptr<TKelFormMenu> CombinarMenus(const QString& Cadena);
  // Applies the form's merged menu and returns it (kept by this object); null for a form
  // without name or without definitions.
  TKelFormMenu* AplicarMenus(TForm* Form);

  int ComandoCount() const { return int(comandos_.size()); }
  // Lines CODE=CLASS, one per form code of Z_GET_MENUS.
  const TStringList& ClasesForm() const { return clasesForm_; }

  TComandoEvent OnComando;
  // Applying menus assigns shortcuts and registers the controls that carry them.
  bool AsignarShortCuts = false;

 private:
  void LeerComandos(class TIBQuery* Query);
  void LeerMenus(class TIBQuery* Query);
  struct TEtiquetas;
  void AnadirItem(TForm* Form, QObject* Padre, TKelFormMenuItem* Item, TEtiquetas& Etiquetas);
  void AsignarShortCut(TKelFormMenuItem* Item, QObject* Control);

  std::map<QString, std::unique_ptr<TKelFormMenu>> formMenus_;
  std::map<QString, std::unique_ptr<TKelFormMenu>> menusCombinados_;
  std::map<int, std::unique_ptr<TKelComando>> comandos_;
  TStringList clasesForm_;
};

// True for a menu entry created from a database definition (not designed into its form).
bool EsMenuDinamico(const QObject* Entry);
// The click handler of a component (a menu entry, a control, or a published OnClick); empty when
// it has none assigned.
std::function<void(QObject* Sender)> EventoClick(QObject* Component);

}  // namespace ov
