#include "framework/unitformchild.h"

#include "datasets/kelibtable.h"
#include "dbservices/ibfbdefaultvalues.h"
#include "dbservices/keldbsettings.h"
#include "dbservices/keldbutils.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "framework/kelactions.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdmprincipal.h"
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

namespace ov {

namespace {

const QString kMostrarArbol = QStringLiteral("MostrarArbolCategorias");

TPanel* NuevoPanel(ComponentCore* owner, QWidget* parent, const QString& name, TAlign align, int size) {
  auto* panel = new TPanel(owner, parent);
  panel->SetName(name);
  panel->SetCaption(QString());
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(align);
  if (align == alTop || align == alBottom) panel->SetHeight(size);
  else if (align == alLeft || align == alRight) panel->SetWidth(size);
  return panel;
}

TBitBtn* NuevoBoton(ComponentCore* owner, QWidget* parent, const QString& name, const QString& caption, int left) {
  auto* boton = new TBitBtn(owner, parent);
  boton->SetName(name);
  boton->SetCaption(caption);
  boton->SetBounds(left, 8, 89, 31);
  boton->SetAnchors(akTop | akRight);
  QFont font = boton->font();
  font.setBold(true);
  font.setPixelSize(13);
  boton->setFont(font);
  return boton;
}

// The data source of a grid with an active database dataset, or null.
TIBCustomDataSet* DataSetDeRejilla(TDBGrid* grid) {
  TDataSource* source = grid ? grid->DataSource() : nullptr;
  auto* dataSet = source ? qobject_cast<TIBCustomDataSet*>(source->DataSet()) : nullptr;
  return dataSet && dataSet->Active() ? dataSet : nullptr;
}

}  // namespace

TFormChild::TFormChild(ComponentCore* owner) : TFormBase(owner) {}

TFormChild::~TFormChild() {
  if (TScreen* screen = Screen()) screen->OnActiveFormChange = nullptr;
}

TMenuItem* TFormChild::Item(TMenuItem* menu, const QString& name, const QString& caption, const QString& shortCut,
                            const QString& accion) {
  auto* item = new TMenuItem(this);
  item->SetName(name);
  item->SetCaption(caption);
  if (!shortCut.isEmpty()) item->SetShortCut(TextToShortCut(shortCut));
  if (!accion.isEmpty()) item->setProperty("ovAccion", accion);
  menu->Add(item);
  return item;
}

void TFormChild::CreateComponents() {
  TFormBase::CreateComponents();
  SetCaption(QStringLiteral("FormChild"));
  StatusBar = new TStatusBar(this, this);
  StatusBar->SetName(QStringLiteral("StatusBar"));
  StatusBar->SetAlign(alBottom);
  for (int width : {400, 100, 50}) StatusBar->AddPanel().SetWidth(width);
  PanelBase = NuevoPanel(this, this, QStringLiteral("PanelBase"), alClient, 0);
  PanelTop = NuevoPanel(this, PanelBase, QStringLiteral("PanelTop"), alTop, 57);
  PanelBottom = NuevoPanel(this, PanelBase, QStringLiteral("PanelBottom"), alBottom, 47);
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

  ChildMenu = new TMainMenu(this);
  ChildMenu->SetName(QStringLiteral("ChildMenu"));
  auto menu = [this](const QString& name, const QString& caption, int group) {
    auto* item = new TMenuItem(this);
    item->SetName(name);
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
  Registro1 = menu(QStringLiteral("Registro1"), QStringLiteral("&Registro"), 1);
  Calcular1 = Item(Registro1, "Calcular1", "Calcular", "F10");
  Confirmar1 = Item(Registro1, "Confirmar1", "Confirmar", "F11");
  SetMenu(ChildMenu);
  OnPonerTitulo = [this](QObject* sender) { FormPonerTitulo(sender); };
}

void TFormChild::FormCreate(QObject* Sender) {
  TFormBase::FormCreate(Sender);
  if (TScreen* screen = Screen()) screen->OnActiveFormChange = [this](QObject* sender) { GuardarControlActivo(sender); };
  // "&Registro" shows only the entries a descendant gave a click handler.
  bool conAccion = false;
  for (int i = 0; i < Registro1->Count(); ++i) {
    TMenuItem* item = Registro1->Items(i);
    if (!item->Visible() || item->IsLine()) continue;
    if (item->OnClick) conAccion = true;
    else item->SetVisible(false);
  }
  Registro1->SetVisible(conAccion);
  if (!DMPrincipal()) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* item = qobject_cast<TMenuItem*>(ObjectOf(Components(i)));
    const QString accion = item ? item->property("ovAccion").toString() : QString();
    if (accion.isEmpty()) continue;
    if (TAction* action = DMPrincipal()->Accion(accion)) item->SetAction(action);
  }
}

void TFormChild::GuardarControlActivo(QObject*) {
  ControlCore* control = ActiveControl();
  QWidget* widget = control ? control->Widget() : nullptr;
  if (widget && !InheritsFrom(widget, QStringLiteral("TButtonControl"))) ultimoControl_ = widget;
}

void TFormChild::FormPonerTitulo(QObject*) {
  QString texto;
  TForm* activa = Screen() ? Screen()->ActiveForm() : nullptr;
  ControlCore* control = activa ? activa->ActiveControl() : nullptr;
  TField* campo = control ? CampoDeControl(control->Widget()) : nullptr;
  if (campo) {
    texto = campo->DisplayLabel() + ": ";
    if (campo->IsNull()) {
      texto += QStringLiteral("<nulo>");
    } else {
      try {
        texto += campo->AsString();
      } catch (const std::exception&) {
        // The value is left out.
      }
    }
    if (texto.size() > 80) texto = texto.left(80) + QStringLiteral("[...]");
  }
  if (StatusBar->Panels(0).Text() != texto) StatusBar->Panels(0).SetText(texto);
}

QString TFormChild::ClaveRegistro() const {
  const QString cod = DMPrincipal() ? DMPrincipal()->CodAplicacion : QString();
  return cod + QStringLiteral("\\Formularios\\") + StripNumericSuffix(Name(), QStringLiteral("_"));
}

void TFormChild::Arboldecategorias1Click(QObject*) {
  Arboldecategorias1->SetChecked(!Arboldecategorias1->Checked());
  // A transaction of its own: the form's pending edits are not committed with the setting.
  TIBTransaction propia(nullptr);
  propia.SetDefaultDatabase(IBT()->DefaultDatabase());
  propia.Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
  RegSetValue(1, ClaveRegistro(), kMostrarArbol, Arboldecategorias1->Checked() ? "S" : "N", &propia);
}

void TFormChild::DoAbrirDataset(TDataSet* DataSet) {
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
    bool plainForm = true, keyVisible = true;
    if (!dataSet || !GetTreeViewFields(dataSet, keyField, refField, labelField, plainForm, keyVisible)) return nullptr;
    QWidget* parent = Rejilla->parentWidget();
    if (!qobject_cast<TPanel*>(parent) && !qobject_cast<TTabSheet*>(parent)) return nullptr;
    for (QObject* child : parent->children()) {
      if (auto* t = qobject_cast<TKelDBTreeView*>(child)) tree = t;
      else if (auto* s = qobject_cast<TSplitter*>(child); s && s->Name() != nombreSplitterFiltro) splitter = s;
    }
    if (!tree) {
      tree = new TKelDBTreeView(Rejilla->Owner(), parent);
      tree->SetName(QStringLiteral("TV") + Rejilla->Name());
      tree->SetAlign(alLeft);
      tree->SetWidth(std::max(10, tree->Width()));
    }
    tree->SetVisible(true);
    tree->SetJoinIdAndLabel(!plainForm);
    tree->SetReadOnly(Rejilla->property("ReadOnly").toBool());
    if (!splitter) {
      splitter = new TSplitter(Rejilla->Owner(), parent);
      splitter->SetAlign(alLeft);
      splitter->SetWidth(8);
      splitter->SetLeft(tree->Left() + tree->Width());
    }
    splitter->SetVisible(true);
    tree->OnDragDrop = [tree](QObject*, QObject*, int x, int y, TShiftState shift) {
      const TShiftState s = shift & (ssShift | ssCtrl | ssAlt);
      if (s == ssCtrl) tree->MoveNode(x, y, true);
      else if (s == 0) tree->MoveNode(x, y, false);
    };
    tree->OnDragOver = [tree](QObject*, QObject* source, int, int, bool& accept) { accept = source == tree; };
    tree->OnEnter = [this](QObject*) { Nuevohijo1->SetVisible(true); };
    tree->OnExit = [this](QObject*) { Nuevohijo1->SetVisible(false); };
    tree->DefaultValues()->Clear();
    if (auto* table = qobject_cast<TKelIBTable*>(dataSet)) {
      const QStringList campos = table->ExcluirCampos().split(u';');
      for (int i = 0; i < table->NroExcluir() && i < campos.size(); ++i) {
        TIBFBDefaultValue* valor = tree->DefaultValues()->Add();
        valor->SetFieldName(campos[i]);
        valor->SetFieldValue(table->ValorExcluido(campos[i]));
      }
    }
    if (refField.size() == 1) tree->SetNodeSeparator(refField[0]);
    else tree->SetRefFieldName(refField);
    tree->SetKeyFieldName(keyField);
    if (labelField.isEmpty()) {
      for (const char* name : {"NOMBRE", "RAZON_SOCIAL", "DESCRIPCION"})
        if (dataSet->FindField(name)) {
          labelField = name;
          break;
        }
    }
    tree->SetLabelFieldName(labelField);
    tree->SetDataSource(Rejilla->DataSource());
    Rejilla->SetVisible(keyVisible);
    splitter->SetVisible(keyVisible);
    if (!keyVisible) tree->SetAlign(alClient);
    hecho = true;
  } catch (const std::exception& e) {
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
