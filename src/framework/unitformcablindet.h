// The generic data form: from a parameter string it builds one dataset for a table, view,
// procedure or statement, or one per row of a form definition (Z_FORM_TABLA), with their data
// sources and controls in three zones (header, lines, detail). Datasets are arranged in levels:
// each level opens with parameters from the current rows above and follows them, one timer per
// level. A list view shows the editing data source in a grid in place of the record view.
#pragma once

#include "framework/unitformchild.h"
#include "platform/dataset.h"
#include "platform/guards.h"

#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ov {

class TDataSource;
class TDBGrid;
class TDerechos;
class TField;
class TIBCustomDataSet;
class TIBTransaction;
class TKelDataSource;
class TKelComando;
class TKelIBDataSet;
class TPageControl;
struct TRel;
class TSplitter;
class TTabSheet;
class TTimer;

// "CAB", "LIN", "DET" give 0, 1, 2; anything else -1.
int ZonaDeNombre(const QString& Nombre);
// "REJILLA" gives 0 (grid), "FORMULARIO" 1 (record form); anything else -1.
int TipoFormDeNombre(const QString& Nombre);
// Whether the statement's first seven characters, trimmed and upper-cased, are "SELECT", or its
// first five "WITH" (a query with common table expressions).
bool EsSelect(const QString& SQL);
bool EsSelect(const TDataSet* DataSet);
// The statement of a dataset of the database kind; empty for others.
QString SentenciaDe(const TDataSet* DataSet);
// A query or dataset of the database kind with a statement, or a memory table.
bool TieneSQL(const TDataSet* DataSet);

// The handlers a dataset of the form's design had before the form took its events over.
struct TDSetSavedEvents {
  TDataSet* DataSet = nullptr;
  std::function<void(TDataSet*)> AfterDelete, AfterInsert, BeforePost, AfterScroll, AfterOpen;
  TNotifyEvent OnInicRegistro;
};

class TFormCabLinDet : public TFormChild {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(bool AutoRefreshDatasets READ AutoRefreshDatasets WRITE SetAutoRefreshDatasets)
  Q_PROPERTY(bool DetalleVisible READ GetDetalleVisible WRITE SetDetalleVisible)

 public:
  explicit TFormCabLinDet(ComponentCore* owner = nullptr);
  ~TFormCabLinDet() override;

  TPanel* PanelCab = nullptr;
  TPanel* PanelLin = nullptr;
  TPanel* PanelDet = nullptr;
  TPanel* PanelLista = nullptr;
  TSplitter* SplitterDet = nullptr;
  TPageControl* PCCab = nullptr;
  TPageControl* PCLin = nullptr;
  TPageControl* PCDet = nullptr;
  TPageControl* PCLista = nullptr;
  TDBGrid* GridLinGeneral = nullptr;
  TDBGrid* GridDetGeneral = nullptr;
  TDBGrid* GridLista = nullptr;
  TKelIBDataSet* Cab = nullptr;
  TKelIBDataSet* Lin = nullptr;
  TKelIBDataSet* Det = nullptr;
  TKelDataSource* DSCab = nullptr;
  TKelDataSource* DSLin = nullptr;
  TKelDataSource* DSDet = nullptr;

  // The datasets made by CrearDataset and their data sources (same index), in creation order.
  const std::vector<TDataSet*>& ListaDatasets() const { return listaDatasets_; }
  const std::vector<TKelDataSource*>& ListaDataSources() const { return listaDataSources_; }
  int MaxNivel() const { return maxNivel_; }
  bool AutoRefreshDatasets() const { return autoRefreshDatasets_; }
  void SetAutoRefreshDatasets(bool Value);
  bool ListaPermitida() const { return listaPermitida_; }
  void SetListaPermitida(bool Value) { listaPermitida_ = Value; }
  bool ListaInicial() const { return listaInicial_; }
  // False: the form opens in its record view, whatever the number of rows.
  void SetListaInicial(bool Value) { listaInicial_ = Value; }
  int AlturaOriginal() const { return alturaOriginal_; }
  int AnchoCab() const { return anchoCab_; }
  int AltoCab() const { return altoCab_; }
  const std::vector<std::unique_ptr<TControlsGuard>>& ListaSuspendidos() const { return listaSuspendidos_; }
  // The parsed parameter string (a stored command it names filled in).
  const TKelComando& Comando() const { return *comando_; }
  // The rights of the connection's user, read on the form's transaction once per table.
  TDerechos& Derechos();
  // Forms that edit what only an administrator writes open read-only for other users.
  virtual bool SoloAdministrador() const { return false; }

  void SetCode(const QString& Value) override;
  void ParsearCode(const QString& Value) override;
  void DoAbrirDatasets() override;
  void DoAbrirDataset(TDataSet* DataSet) override;
  void FormAbierto() override;
  // The active control's data source; without one, a data source of the level-0 datasets.
  QObject* GetDataSourceEdicion() const override;
  // Sets the title once, to the connection's prefix and TituloDatos().
  void FormPonerTitulo(QObject* Sender) override;
  // The title of the form's data: the current header record's, else the statement's when it
  // names no table; empty leaves the title as it is.
  virtual QString TituloDatos();
  // Posts the record of the field the control edits when the user leaves it.
  void DataControlExit(QObject* Sender) override;
  void Aceptar(QObject* Sender) override;
  void Cancelar(QObject* Sender) override;
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                     bool& AnularTecla) override;

  virtual void IniciarSinc(TDataSet* DataSet);
  // The form name whose forms keep one layout per definition or table.
  virtual QString BaseDisposicion() const { return QStringLiteral("FormCabLinDet"); }
  virtual bool ContieneDatos(QWidget* Contenedor) const;
  virtual void InicializarInterfaz();
  bool FocoEnDatos() const;
  virtual int GetNivel(const TDataSet* DataSet) const;
  virtual int AbrirDatasetsNivel(int Nivel);
  virtual int GetDatasetsNivel(int Nivel, std::vector<TDataSet*>& Lista) const;
  virtual TDataSet* CrearDataset(const QString& SQL, const QString& TableName, const QString& Name, bool SoloLectura,
                                 int Zona, int TipoForm, int Nivel, const QString& InsertSQL = QString(),
                                 const QString& DeleteSQL = QString(), const QString& ModifySQL = QString(),
                                 const QString& RefreshSQL = QString());
  virtual void CargarFormTabla(const QString& CodForm);
  virtual void AsignarParametros(TDataSet* DataSet);
  virtual void InicClavesMaestro(TDataSet* DataSet);
  virtual void LimpiarListas();
  virtual void SetDetalleVisible(bool Value);
  virtual bool GetDetalleVisible() const;
  virtual void CrearCamposFromDS(TDataSource* DataSource, QWidget* Contenedor, bool EnRejilla, int& AnchoExtra,
                                 int& AltoExtra);
  virtual void DataSetAD(TDataSet* DataSet);
  // Once per window, after a change of the rows the menus are made from: they show at the next
  // start of the program.
  void AvisarCambioMenus(TDataSet* DataSet);
  // After a post of DataSet that changed the key the level below reads its rows by (the user
  // renamed the header), that level is read again at once, each dataset kept on its row.
  void SeguirClave(TDataSet* DataSet);
  virtual void DataSetAI(TDataSet* DataSet);
  virtual void DataSetAS(TDataSet* DataSet);
  virtual void DataSetAO(TDataSet* DataSet);
  virtual void DataSetIR(QObject* Sender);
  // A new header of the level above that Lineas reads its rows by, still waiting for what is typed
  // into it, is stored first: a line stored takes its key.
  void GuardarCabeceras(TDataSet* Lineas);
  virtual void DataSetBP(TDataSet* DataSet);

  // The value of a statement parameter for a dataset of level Nivel: a field of the levels
  // above, or "DATASET.FIELD"; null when none gives one.
  QVariant ValorParametro(const QString& Nombre, int Nivel) const;
  // The field that value is read from; none when none gives one.
  TField* CampoParametro(const QString& Nombre, int Nivel) const;
  void DataSetScrolled(TDataSet* DataSet);
  void TimSincTimer(TTimer* Timer);
  // Shows the editing data source in the list grid; false when it cannot.
  bool AbrirLista();
  void AnchoParaCab();
  void CerrarLista(bool Aceptar);
  void GridListaDblClick(QObject* Sender);
  // The synchronisation timer of a level (null before its first move).
  TTimer* Temporizador(int Nivel) const;

  // With the parameters of the levels above.
  void AbrirTrasCommit(TDataSet* DataSet) override;

  // The description of the form definition the form was made from; empty without one.
  const QString& TituloForm() const { return tituloForm_; }

 protected:
  // The generated datasets go after what they hold was posted.
  void BeforeDestroy() override;
  void CreateComponents() override;
  void Loaded() override;
  // The detail panel's height, after the steps of the child form; saved before them.
  void XMLPropStorageRestoreProperties(QObject* Sender) override;
  void XMLPropStorageSaveProperties(QObject* Sender) override;

 private:
  TDataSource* DataSourceCabecera() const;
  TPageControl* ContenedorDeZona(int Zona) const;
  bool EsVista(const QString& Tabla) const;
  // A dataset keeps only the write statements its user may run (none on a form for
  // administrators opened by another user), so that it opens read-only without them.
  void AplicarDerechos(TDataSet* DataSet);
  // The statement of a stored command is one SELECT; a read-only command runs it in a read-only
  // transaction of the form.
  void ComprobarComandoGuardado(TDataSet* DataSet);
  void EjecutarSentencia(TDataSet* DataSet);
  void ReabrirManteniendo(TDataSet* DataSet);
  void GuardarEventos(TDataSet* DataSet);
  bool LlamarEventoGuardado(TDataSet* DataSet, const char* Codigo);
  void TomarEventos(TDataSet* DataSet);
  // The form's after-post step, run after the dataset's own handler.
  void TomarPost(TDataSet* DataSet);
  // The names of the parameters of the statement of DataSet, in their order.
  QStringList NombresParametros(TDataSet* DataSet);
  // The values the levels above give the parameters of the statement of DataSet, in their order.
  QVariantList ValoresParametros(TDataSet* DataSet);
  // A delete of a record of DataSet is refused when the rows of the level below that show the
  // record's lines (they were opened for it) are no longer what the database holds.
  void VigilarLineas(TDataSet* DataSet);
  std::vector<TIBCustomDataSet*> LineasDelRegistro(const TDataSet* DataSet);
  // Whether a parameter of the statement of Lineas reads a field of Registro: rows read whatever
  // record Registro stands on are not its lines.
  bool LeeDe(TDataSet* Lineas, const TDataSet* Registro);
  // Whether a parameter of the statement of Lineas reads a key field of Registro.
  bool LeeClaveDe(TDataSet* Lineas, TIBCustomDataSet* Registro);
  // Whether the form's values of the parameters of DataSet are those it was opened with (a
  // statement without parameters takes nothing from the levels above).
  bool AbiertoConParametros(TDataSet* DataSet);
  // Whether DataSet was opened with no value for any of its parameters (under a header without a key).
  static bool AbiertoSinValores(const TDataSet* DataSet);
  // Whether the dataset's after-scroll handler is this form's.
  bool ScrollDelForm(const TDataSet* DataSet) const;
  TDataSet* BuscarMaestro(int Nivel, const QString& Tabla) const;
  // The first foreign key of DataSet whose columns all pass Valida and whose table a dataset of the
  // level above shows: its null columns get that dataset's values. False when there is none.
  bool CopiarClaveMaestro(TKelIBDataSet* DataSet, const std::function<bool(const TRel&)>& Valida);
  // The master of the first foreign-key group Valida accepts, its entries [Inicio, Fin).
  TDataSet* GrupoMaestro(TKelIBDataSet* DataSet, const std::function<bool(const TRel&)>& Valida, size_t& Inicio,
                         size_t& Fin) const;
  // The columns of a lower level's key that hold its master's key are the program's: read-only for the user.
  void MarcarClaveMaestro(TDataSet* DataSet);
  // The generic form keeps one layout per form definition or table: the layout's node becomes
  // BaseDisposicion() + Nombre and the layout is read again from it.
  void NodoDisposicion(const QString& Nombre);

  std::unique_ptr<TKelComando> comando_;
  std::unique_ptr<TDerechos> derechos_;
  TIBTransaction* lectura_ = nullptr;
  std::vector<TDataSet*> listaDatasets_;
  std::vector<TKelDataSource*> listaDataSources_;
  std::vector<TTimer*> listaTemporizadores_;
  // Datasets whose display AutoRefreshDatasets switched off suspended (not owned).
  std::vector<std::unique_ptr<TControlsGuard>> listaSuspendidos_;
  std::vector<std::unique_ptr<TDSetSavedEvents>> eventosGuardados_;
  // Statements without rows already run for the current parameter string.
  std::set<const TDataSet*> ejecutados_;
  int maxNivel_ = 100;
  bool autoRefreshDatasets_ = true;
  bool interfazPendiente_ = false;
  int alturaOriginal_ = 0;
  // The description of the form definition the form was made from (its title).
  QString tituloForm_;
  // The size the header's controls need (-1 before the first layout).
  int anchoCab_ = -1;
  int altoCab_ = -1;
  bool listaPermitida_ = true;
  bool listaInicial_ = true;
  bool avisoMenus_ = false;
};

}  // namespace ov
