// The base of the data forms: a fixed frame (five panels, accept and cancel buttons, a status
// bar showing the focused field), a main menu bound to the shared actions, and two aids for a
// grid whose table is classified: a filter panel with the classification table above it and a
// category tree beside it when the table is tree-shaped.
#pragma once

#include "framework/unitformbase.h"

#include <memory>
#include <vector>

namespace ov {

class TBitBtn;
class TDataSet;
class TDataSource;
class TDBGrid;
class TField;
class TKelDataSource;
class TKelDBTreeView;
class TMainMenu;
class TMenuItem;
class TPanel;
class TStatusBar;
class TTimer;

class TFormChild : public TFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormChild(ComponentCore* owner = nullptr);
  ~TFormChild() override;

  TPanel* PanelBase = nullptr;
  TPanel* PanelTop = nullptr;
  TPanel* PanelLeft = nullptr;
  TPanel* PanelCenter = nullptr;
  TPanel* PanelRight = nullptr;
  TPanel* PanelBottom = nullptr;
  TBitBtn* BtnAceptar = nullptr;
  TBitBtn* BtnCancelar = nullptr;
  TStatusBar* StatusBar = nullptr;
  TMainMenu* ChildMenu = nullptr;
  TMenuItem* Nuevohijo1 = nullptr;
  TMenuItem* Opciones1 = nullptr;
  TMenuItem* Archivo1N2 = nullptr;
  TMenuItem* Arboldecategorias1 = nullptr;
  TMenuItem* Registro1 = nullptr;
  TMenuItem* Calcular1 = nullptr;
  TMenuItem* Confirmar1 = nullptr;

  QWidget* UltimoControl() const { return ultimoControl_; }

  // The category tree beside the grid, made or reused; null when the table is not tree-shaped.
  virtual TKelDBTreeView* CrearArbolCategorias(TDBGrid* Rejilla);
  // Builds, re-synchronises or hides the filter panel above the grid.
  virtual void InicializarRejilla(TDBGrid* Rejilla);
  // The same for a list the user opens: a panel made now, without a group tree, for a list that
  // nothing filters yet also filters it, as a choice in the panel does, so the list shows the rows
  // of the classification the panel stands on.
  void InicializarLista(TDBGrid* Rejilla);
  virtual void GuardarControlActivo(QObject* Sender);
  void DoAbrirDataset(TDataSet* DataSet) override;

  // The key under which the form's settings are stored.
  QString ClaveRegistro() const;
  // Toggles "Árbol de categorías" and stores the choice (in a transaction of its own).
  void Arboldecategorias1Click(QObject* Sender);
  // The filter panel's choice as filters of the grid's data source.
  void AplicarFiltroArbol(TTimer* Timer);
  // The data source of the list whose rows a filter panel chooses, when Fuente is the panel's
  // (that of its grid and tree); null for any other data source.
  static TKelDataSource* ListaDelPanel(const TDataSource* Fuente);
  // True while the filter panel is built or its choice applied.
  bool Filtrando() const { return filtrando_; }
  // The status bar's text: the focused field's label and value, and whether a filter is on.
  virtual void FormPonerTitulo(QObject* Sender);
  // The value of the focused field as the status bar shows it.
  virtual QString TextoEstado(TField* Campo) const;
  // A data source of the form shows rows under a filter the user set (the status bar says so).
  bool ConFiltro() const;

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
  // The widths of the category trees (then the base step); saved with the heights of the
  // filter panels.
  void XMLPropStorageRestoreProperties(QObject* Sender) override;
  void XMLPropStorageSaveProperties(QObject* Sender) override;

 private:
  class TMarcaClasificacion;

  void ReiniciarTemporizador(TDataSet* DataSet);
  bool ArbolLeyendo(const TDataSet* Filtro) const;
  // InicializarRejilla's steps; answers the classification table of a panel made now when it
  // stands on the classification of the grid's current record.
  TDataSet* Inicializar(TDBGrid* Rejilla);
  // Inicializar's steps, while Filtrando.
  TDataSet* PrepararRejilla(TDBGrid* Rejilla);
  // The classification tree keeps its marked row only while the grid's data source holds that
  // row's filters: once the user took them away, no row is marked and any row is chosen again.
  void ComprobarMarca(TKelDataSource* Fuente, TKelDBTreeView* Arbol);
  // The menu entry for the category tree, shown with its stored choice the first time a grid has one.
  void MostrarOpcionArbol();
  // The filter panel above a grid: its grid on the classification table, the tree and the timer.
  TPanel* CrearPanelFiltro(TDBGrid* Rejilla, const QString& Nombre, const QString& Tabla);
  // The filter grid follows the classification of the grid's current record; answers whether it
  // stands on it.
  bool SituarFiltro(TDataSet* DataSet, TField* Clasificador, TDataSet* Filtro);
  // A tree's width and a filter panel's height as the layout stored them.
  int AnchoArbol(const TKelDBTreeView* Arbol) const;
  int AlturaPanelFiltro(const TPanel* Panel) const;
  TMenuItem* Item(TMenuItem* menu, const QString& name, const QString& caption, const QString& shortCut,
                  const QString& accion = QString());
  QPointer<QWidget> ultimoControl_;
  bool filtrando_ = false;
  std::vector<std::unique_ptr<TMarcaClasificacion>> marcas_;
};

}  // namespace ov
