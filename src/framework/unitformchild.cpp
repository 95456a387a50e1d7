/*
 * Builds the common frame of a child window: status bar, side panels, hidden Accept/Cancel bar and
 * a menu whose items are bound to the main data module's actions by the name stored in each item.
 * It also adds an optional classification panel above data grids whose classifying field names a
 * table (OjearTabla). The panel is a grid, or a tree, over that table, placed above the list.
 * Scrolling it restarts a 300 ms timer whose firing replaces the list's filters with those of the
 * chosen row. The filter table and its timer point at each other through TagObject: the table's
 * tag holds the timer, and the timer's tag holds the table only while an apply is pending.
 * filtrando_ keeps an apply, or the panel's set-up, from starting another. TMarcaClasificacion
 * clears the tree's marked group when the list's filters stop matching it.
 */
#include "framework/unitformchild.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibtable.h"
#include "dbservices/ibcache.h"
#include "dbservices/ibfbdefaultvalues.h"
#include "dbservices/keldbsettings.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/keldbgrid.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdlgbase.h"
#include "framework/unitdmprincipal.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"
#include "platform/timers.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <optional>

namespace ov {

namespace {

// Name of the stored setting, "S" or "N", that says whether this form shows classification panels;
// kept under ClaveRegistro().
const QString kMostrarArbol = QStringLiteral("MostrarArbolCategorias");

// The data source of a grid with an active database dataset, or null.
TIBCustomDataSet* DataSetDeRejilla(TDBGrid* grid) {
  TDataSource* source = grid ? grid->DataSource() : nullptr;
  auto* dataSet = source ? qobject_cast<TIBCustomDataSet*>(source->DataSet()) : nullptr;
  return dataSet && dataSet->Active() ? dataSet : nullptr;
}

// The dataset's classifying field: the dictionary's CampoFiltrar when the dataset has it.
TField* CampoClasificador(TDataSet* dataSet) {
  // Null unless the dataset's dictionary names a filter field and the dataset has that field;
  // without it no panel is made.
  auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet);
  const TDicInterno* dic = DicInternoOf(buffered);
  if (!dic || dic->CampoFiltrar().isEmpty()) return nullptr;
  return dataSet->FindField(dic->CampoFiltrar());
}

// Empty when the object is null or has no published property of that name, so a missing setting
// reads as an empty word list.
QString Propiedad(const QObject* object, const char* name) {
  return object && IsPublishedProp(object, name) ? GetPropValue(object, name).toString() : QString();
}

// Splits a ';'-separated setting into its words, counted from 1 as CountWords and ExtractWordN
// count them; "A;B" gives A and B.
QStringList Palabras(const QString& texto) {
  const TCharSet delims{';'};
  QStringList palabras;
  for (int i = 1; i <= CountWords(texto, delims, false); ++i) palabras << ExtractWordN(texto, i, delims, false);
  return palabras;
}

using TFiltrosFila = QList<std::pair<QString, QString>>;

// The filters that the classification row the filter dataset stands on puts on the grid's rows,
// field and value: each paired column, then the classifying field unless the row's key is empty.
// None when the lists of paired columns differ in length.
std::optional<TFiltrosFila> FiltrosDeLaFila(const TField* Clasificador, TDataSet* Filtro) {
  // OjearDatos names the list's columns and OjearExcluir the classification table's columns,
  // paired by position. With "EMPRESA" and "COD_EMP", a row whose COD_EMP is 3 gives EMPRESA=3.
  const QStringList datos = Palabras(Propiedad(Clasificador, "OjearDatos"));
  const QStringList excluir = Palabras(Propiedad(Clasificador, "OjearExcluir"));
  if (datos.size() != excluir.size()) return std::nullopt;
  TFiltrosFila filtros;
  for (int i = 0; i < datos.size(); ++i) filtros.append({datos[i], Filtro->FieldByName(excluir[i])->AsString()});
  // The row's own key, named by OjearCampo, filters the classifying field itself; an empty or null
  // key adds nothing, so the pairs alone select the rows.
  const TField* clave = Filtro->FindField(Propiedad(Clasificador, "OjearCampo"));
  if (clave && !clave->IsNull() && !clave->AsString().isEmpty())
    filtros.append({Clasificador->FieldName(), clave->AsString()});
  return filtros;
}

// A transaction of its own on the form's database: settings never commit the form's edits.
struct TransaccionPropia {
  // Same database, separate transaction: committing a setting leaves IBT()'s pending edits alone.
  // nowait makes a lock conflict fail at once instead of waiting.
  explicit TransaccionPropia(TIBTransaction* de) {
    tr.SetDefaultDatabase(de->DefaultDatabase());
    tr.Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
  }
  // Created without an owner; it goes when the struct leaves scope.
  TIBTransaction tr{nullptr};
};

}  // namespace

// Follows the grid's data source: whenever its rows are read again (its filters applied), the
// classification tree above the grid is checked against them.
class TFormChild::TMarcaClasificacion : public TDataLink {
 public:
  // The outer link follows the list's data source. The inner one follows the tree's source and is
  // linked after the tree, so it is called after the tree has read its nodes.
  TMarcaClasificacion(TFormChild* Form, TKelDBTreeView* Arbol, TDataSource* Fuente)
      : form_(Form), arbol_(Arbol), lectura_(this) {
    SetDataSource(Fuente);
    lectura_.SetDataSource(Arbol->DataSource());
  }
  const TKelDBTreeView* Arbol() const { return arbol_; }
  // The row of the filter dataset whose filters were just applied is the marked one.
  void Marcar(TDataSet* Filtro) {
    // A group the user already marked is kept; otherwise the node whose key equals the filter
    // row's key field is marked.
    if (arbol_ && !arbol_->Selected())
      arbol_->SetSelected(arbol_->FindNode(Filtro->FieldByName(arbol_->KeyFieldName())->AsVariant()));
  }
  void Comprobar() {
    auto* fuente = qobject_cast<TKelDataSource*>(DataSource());
    // arbol_ is a QPointer and is null once the tree is destroyed, so checks stop with it.
    if (Active() && fuente && arbol_) form_->ComprobarMarca(fuente, arbol_);
  }

 protected:
  // Opening or closing the list, and every re-read of its rows (a filter applied), checks the mark
  // again.
  void ActiveChanged() override { Comprobar(); }
  void DataSetChanged() override { Comprobar(); }

 private:
  // The tree reads its nodes again when the classification table changes and stands on its current
  // row; linked after the tree, this checks that row's mark once the tree has read them. A change
  // the tree makes itself (a group clicked) is the user's choice, to be applied.
  class TLectura : public TDataLink {
   public:
    explicit TLectura(TMarcaClasificacion* Marca) : marca_(Marca) {}

   protected:
    void DataSetChanged() override {
      if (marca_->arbol_ && !marca_->arbol_->Ocupado()) marca_->Comprobar();
    }

   private:
    TMarcaClasificacion* marca_;
  };
  TFormChild* form_;
  // Every use tests it, because the tree can be destroyed before this link.
  QPointer<TKelDBTreeView> arbol_;
  TLectura lectura_;
};

TFormChild::TFormChild(ComponentCore* owner) : TFormBase(owner) {}

TFormChild::~TFormChild() {
  // The handler set in FormCreate captures this form; cleared here so the screen cannot call a
  // destroyed form.
  if (TScreen* screen = Screen()) screen->OnActiveFormChange = nullptr;
}

TMenuItem* TFormChild::Item(TMenuItem* menu, const QString& name, const QString& caption, const QString& shortCut,
                            const QString& accion) {
  // Owned by the form. A caption "-" makes a separator. accion goes into the "ovAccion" property,
  // which FormCreate uses to bind the item to the data module's action of that name.
  auto* item = Make<TMenuItem>(this, name);
  item->SetCaption(caption);
  if (!shortCut.isEmpty()) item->SetShortCut(TextToShortCut(shortCut));
  if (!accion.isEmpty()) item->setProperty("ovAccion", accion);
  menu->Add(item);
  return item;
}

void TFormChild::CreateComponents() {
  TFormBase::CreateComponents();
  SetCaption(QStringLiteral("FormChild"));
  StatusBar = Make<TStatusBar>(this, this, QStringLiteral("StatusBar"));
  StatusBar->SetAlign(alBottom);
  // Panel 0 shows the focused field and its value, panel 1 the filter notice (see
  // FormPonerTitulo).
  for (int width : {400, 100, 50}) StatusBar->AddPanel().SetWidth(width);
  PanelBase = NuevoPanel(this, this, QStringLiteral("PanelBase"), alClient, 0);
  PanelTop = NuevoPanel(this, PanelBase, QStringLiteral("PanelTop"), alTop, 57);
  PanelBottom = NuevoPanel(this, PanelBase, QStringLiteral("PanelBottom"), alBottom, 47);
  // The Accept/Cancel bar is hidden unless a descendant shows it.
  PanelBottom->SetVisible(false);
  NuevoPanel(this, PanelBottom, QStringLiteral("PanelBottomLeft"), alLeft, 10);
  TPanel* derecha = NuevoPanel(this, PanelBottom, QStringLiteral("PanelBottomRight"), alRight, 329);
  NuevoPanel(this, PanelBottom, QStringLiteral("PanelBottomCenter"), alClient, 0);
  BtnAceptar = NuevoBoton(this, derecha, QStringLiteral("BtnAceptar"), QStringLiteral("Acep&tar"), 136);
  BtnCancelar = NuevoBoton(this, derecha, QStringLiteral("BtnCancelar"), QStringLiteral("Cance&lar"), 232);
  BtnAceptar->OnClick = [this](QObject* sender) { Aceptar(sender); };
  BtnCancelar->OnClick = [this](QObject* sender) { Cancelar(sender); };
  PanelLeft = NuevoPanel(this, PanelBase, QStringLiteral("PanelLeft"), alLeft, 57);
  PanelRight = NuevoPanel(this, PanelBase, QStringLiteral("PanelRight"), alRight, 57);
  PanelCenter = NuevoPanel(this, PanelBase, QStringLiteral("PanelCenter"), alClient, 0);
  PanelCenter->setFrameShape(QFrame::Box);

  ChildMenu = Make<TMainMenu>(this, QStringLiteral("ChildMenu"));
  // Top-level items get a group index, which decides how they combine with the main window's menus
  // merged in FormCreate.
  auto menu = [this](const QString& name, const QString& caption, int group) {
    auto* item = Make<TMenuItem>(this, name);
    item->SetCaption(caption);
    item->SetGroupIndex(group);
    ChildMenu->Items()->Add(item);
    return item;
  };
  TMenuItem* archivo = menu(QStringLiteral("Archivo1"), QStringLiteral("&Archivo"), 0);
  Item(archivo, "Nuevo1", "Insertar", "F3", "DBInsertar");
  Nuevohijo1 = Item(archivo, "Nuevohijo1", "Insertar hijo", "Shift+F3", "DBInsertarHijo");
  Item(archivo, "Lista1", "Lista", "F5", "DBLista");
  Item(archivo, "Borrar2", "Borrar", "F4", "DBBorrar");
  Item(archivo, "Archivo1N1", "-", QString());
  Opciones1 = Item(archivo, "Opciones1", "&Opciones", QString());
  // Hidden until a grid's classifying field names a table (MostrarOpcionArbol).
  Opciones1->SetVisible(false);
  Arboldecategorias1 = Item(Opciones1, "Arboldecategorias1", QStringLiteral("Árbol de categorías"), QString());
  Arboldecategorias1->OnClick = [this](QObject* sender) { Arboldecategorias1Click(sender); };
  Archivo1N2 = Item(archivo, "Archivo1N2", "-", QString());
  Archivo1N2->SetVisible(false);
  Item(archivo, "Exportar1", "Exportar", QString(), "DBExportarExcel");
  Item(archivo, "Importar1", QString(), QString(), "DBImportarExcel");
  Item(archivo, "Preliminar1", "&Preliminar", QString(), "Preliminar");
  Item(archivo, "Imprimir1", "&Imprimir", QString(), "Imprimir");
  Item(archivo, "Archivo1N3", "-", QString());
  Item(archivo, "Cerrar1", "Cerrar", QString())->OnClick = [this](QObject*) { Close(); };
  TMenuItem* editar = menu(QStringLiteral("Editar1"), QStringLiteral("&Editar"), 1);
  Item(editar, "Copiar1", "Copiar", "Ctrl+C", "Copiar");
  Item(editar, "Cortar1", "Cortar", "Ctrl+X", "Cortar");
  Item(editar, "Pegar1", "Pegar", "Ctrl+V", "Pegar");
  Item(editar, "Editar1N1", "-", QString());
  Item(editar, "RelacionCampo", "Ojear", "F6", "DBOjear");
  Item(editar, "Ficha1", "Ficha", "Shift+F6", "DBFicha");
  Item(editar, "Editar1N2", "-", QString());
  Item(editar, "Filtrar1", "Filtrar", "F7", "DBFiltrar");
  Item(editar, "Mostrartodo1", "Mostrar todo", "Shift+Ctrl+F7", "DBMostrarTodo");
  Item(editar, "Ordenarasc1", "Ordenar asc.", "Shift+F8", "DBOrdenarASC");
  Item(editar, "Ordenardesc1", "Ordenar desc.", "Shift+Ctrl+F8", "DBOrdenarDESC");
  Item(editar, "Restablecerorden1", "Restablecer orden", QString(), "DBOrdenarCLEAR");
  Item(editar, "Editar1N3", "-", QString());
  Item(editar, "Copiaranterior1", "Copiar anterior", "F8", "DBCopiarAnterior");
  Item(editar, "Zoom1", "Info. registro", "Ctrl+F8", "DBInfoRegistro");
  Item(editar, "Totales1", "Totales", QString(), "DBTotales");
  // Calcular and Confirmar have no action; FormCreate hides the entries that have no click
  // handler, and the whole menu when none has one.
  Registro1 = menu(QStringLiteral("Registro1"), QStringLiteral("&Registro"), 1);
  Calcular1 = Item(Registro1, "Calcular1", "Calcular", "F10");
  Confirmar1 = Item(Registro1, "Confirmar1", "Confirmar", "F11");
  SetMenu(ChildMenu);
  OnPonerTitulo = [this](QObject* sender) { FormPonerTitulo(sender); };
}

void TFormChild::FormCreate(QObject* Sender) {
  TFormBase::FormCreate(Sender);
  if (TScreen* screen = Screen())
    screen->OnActiveFormChange = [this](QObject* sender) { GuardarControlActivo(sender); };
  // Every child carries the main window's shared menus (group 4).
  if (TForm* principal = Application() ? Application()->MainForm() : nullptr)
    FusionarMenu(ChildMenu, principal->Menu(), 4);
  // "&Registro" shows only the entries a descendant gave a click handler.
  bool conAccion = false;
  for (int i = 0; i < Registro1->Count(); ++i) {
    TMenuItem* item = Registro1->Items(i);
    if (!item->Visible() || item->IsLine()) continue;
    if (item->OnClick)
      conAccion = true;
    else
      item->SetVisible(false);
  }
  Registro1->SetVisible(conAccion);
  // Without the data module, items keep no action.
  if (!DMPrincipal()) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(Components(i)));
    const QString accion = item ? item->property("ovAccion").toString() : QString();
    if (accion.isEmpty()) continue;
    // An unknown action name gives null, and that item stays unbound.
    if (TAction* action = DMPrincipal()->Accion(accion)) item->SetAction(action);
  }
}

void TFormChild::GuardarControlActivo(QObject*) {
  ControlCore* control = ActiveControl();
  QWidget* widget = control ? control->Widget() : nullptr;
  // Buttons are skipped so that clicking Accept or Cancel does not replace the remembered data
  // control.
  if (widget && !InheritsFrom(widget, QStringLiteral("TButtonControl"))) ultimoControl_ = widget;
}

void TFormChild::FormPonerTitulo(QObject*) {
  QString texto;
  // The field of this form's own control, also while another window is active.
  ControlCore* control = GetControlDatos(this);
  TField* campo = control ? GetCampoControl(control->Widget()) : nullptr;
  if (campo) {
    texto = campo->DisplayLabel() + ": " + TextoEstado(campo);
    // A label "Notas" with 100 characters of text becomes its first 80 characters plus "[...]".
    if (texto.size() > 80) texto = texto.left(80) + QStringLiteral("[...]");
  }
  // Each panel's text is written only when it changes.
  if (StatusBar->Panels(0).Text() != texto) StatusBar->Panels(0).SetText(texto);
  const QString filtro = ConFiltro() ? QStringLiteral("Filtro activo") : QString();
  if (StatusBar->Panels(1).Text() != filtro) StatusBar->Panels(1).SetText(filtro);
}

QString TFormChild::TextoEstado(TField* Campo) const {
  // Null shows "<nulo>"; a value that cannot be turned into text shows nothing.
  if (Campo->IsNull()) return QStringLiteral("<nulo>");
  try {
    return Campo->AsString();
  } catch (const std::exception&) {
    // The value is left out.
    return {};
  }
}

// True when any data source the form owns carries a user filter on an open dataset.
bool TFormChild::ConFiltro() const {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* fuente = qobject_cast<TKelDataSource*>(ObjectOf(Components(i)));
    if (fuente && fuente->FiltroDelUsuario() && fuente->DataSet() && fuente->DataSet()->Active()) return true;
  }
  return false;
}

QString TFormChild::ClaveRegistro() const {
  const QString cod = DMPrincipal() ? DMPrincipal()->CodAplicacion : QString();
  // Without the data module the application code is empty and the key starts at "\Formularios\".
  return cod + QStringLiteral("\\Formularios\\") + StripNumericSuffix(Name(), QStringLiteral("_"));
}

void TFormChild::Arboldecategorias1Click(QObject*) {
  // The new state is stored at once, in its own transaction.
  Arboldecategorias1->SetChecked(!Arboldecategorias1->Checked());
  TransaccionPropia propia(IBT());
  RegSetValue(1, ClaveRegistro(), kMostrarArbol, Arboldecategorias1->Checked() ? "S" : "N", &propia.tr);
}

void TFormChild::InicializarRejilla(TDBGrid* Rejilla) { Inicializar(Rejilla); }

void TFormChild::InicializarLista(TDBGrid* Rejilla) {
  // Inicializar returns the filter table only when the panel was just made and placed on the
  // list's current classification.
  TDataSet* nuevo = Inicializar(Rejilla);
  const auto* fuente = qobject_cast<TKelDataSource*>(Rejilla->DataSource());
  auto* timer = nuevo ? qobject_cast<TTimer*>(nuevo->TagObject()) : nullptr;
  // A group tree marks no group while the list shows every row; the panel's grid always stands on
  // a row, so a list beneath it alone shows that row's rows.
  const bool conArbol = std::any_of(marcas_.cbegin(), marcas_.cend(),
                                    [fuente](const auto& marca) { return marca->DataSource() == fuente; });
  // With no tree and no filters yet, the list is filtered at once to the current row's
  // classification, without waiting for the timer.
  if (!timer || !fuente || conArbol || fuente->Filtros().Count() > 0) return;
  timer->SetTagObject(nuevo);
  AplicarFiltroArbol(timer);
}

TDataSet* TFormChild::Inicializar(TDBGrid* Rejilla) {
  // Set-up opens the filter table and moves it; filtrando_ makes ReiniciarTemporizador ignore
  // those moves. The rollback restores it even when an exception leaves early.
  if (filtrando_) return nullptr;
  TDataSet* nuevo = nullptr;
  {
    const QScopedValueRollback filtrando(filtrando_, true);
    nuevo = PrepararRejilla(Rejilla);
  }
  // The panel stands on the classification of the current row; the tree marks it only when the
  // list shows that classification's rows.
  for (const auto& marca : marcas_)
    if (marca->DataSource() == Rejilla->DataSource()) marca->Comprobar();
  return nuevo;
}

TDataSet* TFormChild::PrepararRejilla(TDBGrid* Rejilla) {
  // Returns the filter table only when the panel was created by this call and could be placed;
  // otherwise null.
  TIBCustomDataSet* dataSet = DataSetDeRejilla(Rejilla);
  if (!dataSet) return nullptr;
  TField* clasificador = CampoClasificador(dataSet);
  const QString tabla = Propiedad(clasificador, "OjearTabla");
  if (!tabla.isEmpty()) MostrarOpcionArbol();
  const bool mostrar = !tabla.isEmpty() && Arboldecategorias1->Checked();
  QWidget* parent = Rejilla->parentWidget();
  const QString nombrePanel = QStringLiteral("PanelFiltro") + Rejilla->Name();
  const QString nombreSplitter = QStringLiteral("SplitterFiltro") + Rejilla->Name();
  TPanel* panel = nullptr;
  TSplitter* splitter = nullptr;
  // Panels and splitters are searched for by name among the grid parent's direct children, and
  // only when that parent is a panel or tab sheet.
  if (qobject_cast<TPanel*>(parent) || qobject_cast<TTabSheet*>(parent)) {
    panel = parent->findChild<TPanel*>(nombrePanel, Qt::FindDirectChildrenOnly);
    splitter = parent->findChild<TSplitter*>(nombreSplitter, Qt::FindDirectChildrenOnly);
  }
  // With the option off or no classification table, existing panels and splitters are hidden, not
  // destroyed.
  if (!mostrar) {
    if (panel) panel->SetVisible(false);
    if (splitter) splitter->SetVisible(false);
    return nullptr;
  }
  const bool nuevo = !panel;
  if (nuevo) panel = CrearPanelFiltro(Rejilla, nombrePanel, tabla);
  const auto* filtroGrid = panel->findChild<TDBGrid*>(QStringLiteral("GridFiltro") + Rejilla->Name());
  TDataSet* filtro = filtroGrid && filtroGrid->DataSource() ? filtroGrid->DataSource()->DataSet() : nullptr;
  // The panel, new or not, is moved to the current row's classification.
  const bool situado = filtro && filtro->Active() && SituarFiltro(dataSet, clasificador, filtro);
  if (!splitter) {
    splitter = Make<TSplitter>(Rejilla->Owner(), parent, nombreSplitter);
    splitter->SetAlign(alTop);
    splitter->SetHeight(6);
    // Placed at the panel's bottom edge so that top alignment puts the splitter right under the
    // panel.
    splitter->SetTop(panel->Top() + panel->Height());
  }
  panel->SetVisible(true);
  splitter->SetVisible(true);
  return nuevo && situado ? filtro : nullptr;
}

void TFormChild::MostrarOpcionArbol() {
  // Runs once per form: after the first call Opciones1 is visible.
  if (Opciones1->Visible()) return;
  Opciones1->SetVisible(true);
  Archivo1N2->SetVisible(true);
  TransaccionPropia propia(IBT());
  QVariant valor;
  const bool guardado = RegGetValueKept(1, ClaveRegistro(), kMostrarArbol, valor, &propia.tr);
  // No stored value means checked; a stored "N" unchecks.
  Arboldecategorias1->SetChecked(!guardado || valor.toString() == QLatin1String("S"));
}

TPanel* TFormChild::CrearPanelFiltro(TDBGrid* Rejilla, const QString& Nombre, const QString& Tabla) {
  QWidget* parent = Rejilla->parentWidget();
  auto* panel = Make<TPanel>(Rejilla->Owner(), parent, Nombre);
  panel->SetAlign(alTop);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption(QString());
  // The classification table is only chosen from, never typed into.
  auto* filtroGrid = Make<TKelDBGrid>(Rejilla->Owner(), panel, QStringLiteral("GridFiltro") + Rejilla->Name());
  filtroGrid->SetAlign(alClient);
  filtroGrid->SetOptions(filtroGrid->Options() & ~dgAlwaysShowSelection);
  filtroGrid->SetReadOnly(true);
  // Without a stored height the panel shows the titles and four rows, taking no more than half
  // of the grid's room unless that would hide the first row.
  const int fila = filtroGrid->DefaultRowHeight(), marco = 2 * filtroGrid->frameWidth();
  // With rows of 20 and a frame of 4, the panel is min(104, half the parent) but at least 44: a
  // 300-high parent gives 104, a 60-high one 44. A stored height then replaces it.
  panel->SetHeight(std::max(2 * fila + marco, std::min(5 * fila + marco, parent->height() / 2)));
  panel->SetHeight(AlturaPanelFiltro(panel));
  // Scrolling through rows only restarts the timer, so the list is filtered once, 300 ms after the
  // user stops.
  auto* timer = new TTimer(Rejilla->Owner());
  timer->SetEnabled(false);
  timer->SetInterval(300);
  timer->OnTimer = [this, timer](QObject*) { AplicarFiltroArbol(timer); };
  // Owned by the list's data source: AplicarFiltroArbol and ListaDelPanel reach the list through
  // the filter table's owner. It is opened before AfterScroll is set, so the open does not start
  // the timer.
  auto* filtro = new TKelIBTable(Rejilla->DataSource());
  filtro->SetDatabase(IBT()->DefaultDatabase());
  filtro->SetTransaction(IBT());
  filtro->SetTableName(Tabla);
  filtro->Open();
  filtro->AfterScroll = [this](TDataSet* d) { ReiniciarTemporizador(d); };
  filtro->SetTagObject(timer);
  auto* fuente = new TKelDataSource(Rejilla->DataSource());
  fuente->SetDataSet(filtro);
  filtroGrid->SetDataSource(fuente);
  // Leaving the panel applies the classification chosen in it at once: what the user does next in the
  // list acts on the rows the panel chose, not on those it showed for 300 ms more.
  const auto aplicarAlSalir = [this, timer](ControlCore* control) {
    // The handler already set is kept and runs first.
    control->OnExit = [this, timer, antes = control->OnExit](QObject* sender) {
      if (antes) antes(sender);
      if (timer->Enabled()) AplicarFiltroArbol(timer);
    };
  };
  aplicarAlSalir(filtroGrid);
  // When the classification table is itself tree-shaped, a tree shows it; TMarcaClasificacion then
  // links that tree to the list.
  if (TKelDBTreeView* tree = CrearArbolCategorias(filtroGrid)) {
    tree->SetReadOnly(true);
    aplicarAlSalir(tree);
    marcas_.push_back(std::make_unique<TMarcaClasificacion>(this, tree, Rejilla->DataSource()));
  }
  return panel;
}

bool TFormChild::SituarFiltro(TDataSet* DataSet, TField* Clasificador, TDataSet* Filtro) {
  // The keys are the OjearExcluir columns plus OjearCampo. The first values come from the list's
  // OjearDatos columns, and the last from the classifying field. Keys missing from the filter
  // table are not compared.
  const QStringList claves = Palabras(Propiedad(Clasificador, "OjearExcluir")) << Propiedad(Clasificador, "OjearCampo");
  const QStringList datos = Palabras(Propiedad(Clasificador, "OjearDatos"));
  QVariantList valores;
  bool distinto = false;
  for (int i = 0; i < claves.size(); ++i) {
    const TField* origen = i < datos.size() ? DataSet->FindField(datos[i]) : Clasificador;
    const TField* destino = Filtro->FindField(claves[i]);
    valores << (origen ? origen->AsVariant() : QVariant());
    if (destino && destino->AsVariant() != valores.last()) distinto = true;
  }
  // Already on the right row: nothing moves and the position counts as found.
  if (!distinto) return true;
  // One key searches by a single value and several by a list. With keys COD_EMP;COD the search is
  // the list [EMPRESA, classifier value].
  const QVariant buscar = valores.size() == 1 ? valores[0] : QVariant(valores);
  return Filtro->Locate(claves.join(u';'), buscar, {});
}

int TFormChild::AnchoArbol(const TKelDBTreeView* Arbol) const {
  // The stored width falls back to the current one; zero or less becomes 10.
  const int ancho = LeerDisposicion(Arbol->Name() + QStringLiteral(".Width"), Arbol->Width());
  return ancho > 0 ? ancho : 10;
}

int TFormChild::AlturaPanelFiltro(const TPanel* Panel) const {
  const int alto = LeerDisposicion(Panel->Name() + QStringLiteral(".Height"), Panel->Height());
  return alto < 1 ? 10 : alto;
}

void TFormChild::XMLPropStorageRestoreProperties(QObject* Sender) {
  Log(tlTrace, QStringLiteral("TFormChild.XMLPropStorageRestoreProperties %1/%2 (L/T/W/H): %3/%4/%5/%6")
                   .arg(Name(), XMLPropStorage()->RootSection())
                   .arg(Left())
                   .arg(Top())
                   .arg(Width())
                   .arg(Height()));
  // Tree widths come from the layout before the base class restores the rest.
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* arbol = qobject_cast<TKelDBTreeView*>(ObjectOf(Components(i)))) arbol->SetWidth(AnchoArbol(arbol));
  TFormBase::XMLPropStorageRestoreProperties(Sender);
}

void TFormChild::XMLPropStorageSaveProperties(QObject* Sender) {
  TFormBase::XMLPropStorageSaveProperties(Sender);
  // Only visible trees and filter panels are saved; hidden ones keep the size stored earlier.
  for (int i = 0; i < ComponentCount(); ++i) {
    QObject* objeto = ObjectOf(Components(i));
    if (auto* arbol = qobject_cast<TKelDBTreeView*>(objeto); arbol && arbol->Visible())
      GuardarDisposicion(arbol->Name() + QStringLiteral(".Width"), arbol->Width());
    else if (auto* panel = qobject_cast<TPanel*>(objeto);
             panel && panel->Visible() && panel->Name().startsWith(QLatin1String("PanelFiltro")))
      GuardarDisposicion(panel->Name() + QStringLiteral(".Height"), panel->Height());
  }
}

void TFormChild::ReiniciarTemporizador(TDataSet* DataSet) {
  auto* timer = qobject_cast<TTimer*>(DataSet->TagObject());
  // Moves made during an apply, or while the tree reads its nodes, start nothing.
  if (!timer || filtrando_ || ArbolLeyendo(DataSet)) return;
  timer->SetTagObject(DataSet);
  // Disabling and enabling again restarts the interval, so each move within 300 ms postpones the
  // apply.
  timer->SetEnabled(false);
  timer->SetEnabled(true);
}

// The group tree reading its nodes chooses no group: filtering after it would read the list again
// under what is being typed into it.
bool TFormChild::ArbolLeyendo(const TDataSet* Filtro) const {
  return std::any_of(marcas_.cbegin(), marcas_.cend(), [Filtro](const auto& marca) {
    const TKelDBTreeView* arbol = marca->Arbol();
    return arbol && arbol->Loading() && arbol->DataSource() && arbol->DataSource()->DataSet() == Filtro;
  });
}

void TFormChild::AplicarFiltroArbol(TTimer* Timer) {
  // Both tags are cleared while applying, so moves during the reopen find no timer. The guard
  // gives the table its timer back, and the timer waits without a target until the next move.
  Timer->SetEnabled(false);
  auto* filtro = qobject_cast<TDataSet*>(Timer->TagObject());
  if (!filtro) return;
  filtro->SetTagObject(nullptr);
  Timer->SetTagObject(nullptr);
  auto restaurar = qScopeGuard([filtro, Timer] { filtro->SetTagObject(Timer); });
  auto* fuente = qobject_cast<TKelDataSource*>(ObjectOf(filtro->Owner()));
  TField* clasificador = fuente ? CampoClasificador(fuente->DataSet()) : nullptr;
  // The filter table's owner is the list's data source (see CrearPanelFiltro).
  if (!clasificador) return;
  // Read first: applying a filter reopens the dataset, which makes its fields anew.
  const std::optional<TFiltrosFila> filtros = FiltrosDeLaFila(clasificador, filtro);
  // Paired-column lists of different lengths leave the list's filters as they are.
  if (!filtros) return;
  filtrando_ = true;
  auto fin = qScopeGuard([this] { filtrando_ = false; });
  // The reopen keeps the record the user stands on while the filter still shows it.
  const TRegistroActual registro(fuente->DataSet());
  // The classification values select exactly their own rows, whatever characters they hold.
  fuente->BorrarFiltros();
  for (const auto& [campo, valor] : *filtros) fuente->AddFiltroValor(campo, valor);
  registro.Volver(fuente->DataSet());
  // The tree marks the group that was just applied when nothing is marked.
  for (const auto& marca : marcas_)
    if (marca->DataSource() == fuente) marca->Marcar(filtro);
}

TKelDataSource* TFormChild::ListaDelPanel(const TDataSource* Fuente) {
  // The panel's classification table belongs to the list's data source.
  const TDataSet* filtro = Fuente ? Fuente->DataSet() : nullptr;
  return filtro ? qobject_cast<TKelDataSource*>(ObjectOf(filtro->Owner())) : nullptr;
}

void TFormChild::ComprobarMarca(TKelDataSource* Fuente, TKelDBTreeView* Arbol) {
  TDataSet* filtro = Arbol->DataSource() ? Arbol->DataSource()->DataSet() : nullptr;
  const TField* clasificador = CampoClasificador(Fuente->DataSet());
  // Nothing is checked during an apply, without a marked group or with the classification table
  // closed.
  if (filtrando_ || !Arbol->Selected() || !filtro || !filtro->Active() || !clasificador) return;
  const std::optional<TFiltrosFila> filtros = FiltrosDeLaFila(clasificador, filtro);
  const TStringList& puestos = Fuente->Filtros();
  const auto puesto = [&puestos](const std::pair<QString, QString>& f) {
    const int i = puestos.IndexOfName(f.first);
    return i >= 0 && puestos.ValueFromIndex(i) == f.second;
  };
  // If the marked row gives EMPRESA=3 but the list filters EMPRESA=4, or not at all, the mark is
  // cleared. A row whose paired lists differ keeps it.
  if (filtros && !std::all_of(filtros->cbegin(), filtros->cend(), puesto)) Arbol->SetSelected(nullptr);
}

void TFormChild::DoAbrirDataset(TDataSet* DataSet) {
  // Once the dataset is open, every grid showing it may gain a category tree.
  TFormBase::DoAbrirDataset(DataSet);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* grid = qobject_cast<TDBGrid*>(ObjectOf(Components(i)));
    if (grid && grid->DataSource() && grid->DataSource()->DataSet() == DataSet) CrearArbolCategorias(grid);
  }
}

TKelDBTreeView* TFormChild::CrearArbolCategorias(TDBGrid* Rejilla) {
  TKelDBTreeView* tree = nullptr;
  TSplitter* splitter = nullptr;
  const QString nombreSplitterFiltro = QStringLiteral("SplitterFiltro") + Rejilla->Name();
  bool hecho = false;
  try {
    TIBCustomDataSet* dataSet = DataSetDeRejilla(Rejilla);
    QString keyField, refField, labelField;
    bool conRejilla = true, unirIdYEtiqueta = true;
    // GetTreeViewFields decides whether the rows form a tree and gives its key, parent and label
    // fields.
    if (!dataSet || !GetTreeViewFields(dataSet, keyField, refField, labelField, conRejilla, unirIdYEtiqueta))
      return nullptr;
    QWidget* parent = Rejilla->parentWidget();
    if (!qobject_cast<TPanel*>(parent) && !qobject_cast<TTabSheet*>(parent)) return nullptr;
    // An existing tree is reused, and so is a splitter other than the filter panel's; among
    // several, the last child found wins.
    for (QObject* child : parent->children()) {
      if (auto* t = qobject_cast<TKelDBTreeView*>(child))
        tree = t;
      else if (auto* s = qobject_cast<TSplitter*>(child); s && s->Name() != nombreSplitterFiltro)
        splitter = s;
    }
    if (!tree) {
      tree = Make<TKelDBTreeView>(Rejilla->Owner(), parent, QStringLiteral("TV") + Rejilla->Name());
      tree->SetAlign(alLeft);
      tree->SetWidth(AnchoArbol(tree));
    }
    tree->SetVisible(true);
    tree->SetJoinIdAndLabel(unirIdYEtiqueta);
    tree->SetReadOnly(Rejilla->property("ReadOnly").toBool());
    if (!splitter) {
      splitter = new TSplitter(Rejilla->Owner(), parent);
      splitter->SetAlign(alLeft);
      splitter->SetWidth(8);
      splitter->SetLeft(tree->Left() + tree->Width());
    }
    splitter->SetVisible(true);
    // Ctrl-drag calls MoveNode with true, a plain drag with false; other modifier combinations do
    // nothing.
    tree->OnDragDrop = [tree](QObject*, QObject*, int x, int y, TShiftState shift) {
      const TShiftState s = shift & (ssShift | ssCtrl | ssAlt);
      if (s == ssCtrl)
        tree->MoveNode(x, y, true);
      else if (s == 0)
        tree->MoveNode(x, y, false);
    };
    // Only drags that start in this tree are accepted.
    tree->OnDragOver = [tree](QObject*, QObject* source, int, int, bool& accept) { accept = source == tree; };
    // "Insertar hijo" is shown only while the tree has focus.
    tree->OnEnter = [this](QObject*) { Nuevohijo1->SetVisible(true); };
    tree->OnExit = [this](QObject*) { Nuevohijo1->SetVisible(false); };
    // Nodes inserted from the tree get the table's excluded fields with their fixed values. Only
    // the first NroExcluir names are used.
    tree->DefaultValues()->Clear();
    if (auto* table = qobject_cast<TKelIBTable*>(dataSet)) {
      const QStringList campos = Palabras(table->ExcluirCampos());
      for (int i = 0; i < table->NroExcluir() && i < campos.size(); ++i) {
        TIBFBDefaultValue* valor = tree->DefaultValues()->Add();
        valor->SetFieldName(campos[i]);
        valor->SetFieldValue(table->ValorExcluido(campos[i]));
      }
    }
    // A single character is taken as the node separator within the key; anything longer names the
    // parent-reference field.
    if (refField.size() == 1)
      tree->SetNodeSeparator(refField[0]);
    else
      tree->SetRefFieldName(refField);
    tree->SetKeyFieldName(keyField);
    // Without a label field, the first of NOMBRE, RAZON_SOCIAL and DESCRIPCION the dataset has is
    // used.
    if (labelField.isEmpty()) {
      for (const char* name : {"NOMBRE", "RAZON_SOCIAL", "DESCRIPCION"})
        if (dataSet->FindField(name)) {
          labelField = name;
          break;
        }
    }
    tree->SetLabelFieldName(labelField);
    tree->SetDataSource(Rejilla->DataSource());
    // When the grid is not wanted it is hidden with its splitter, and the tree fills the parent.
    Rejilla->SetVisible(conRejilla);
    splitter->SetVisible(conRejilla);
    tree->SetAlign(conRejilla ? alLeft : alClient);
    hecho = true;
  } catch (const std::exception& e) {
    // The error is shown; the tree is then unlinked and hidden with its splitter, and null is
    // returned.
    ShowMessage(e.what());
  }
  if (!hecho) {
    if (tree) {
      tree->SetDataSource(nullptr);
      tree->SetVisible(false);
    }
    if (splitter) splitter->SetVisible(false);
    return nullptr;
  }
  return tree;
}

}  // namespace ov
