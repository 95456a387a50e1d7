// The document form of a form template: the template's lines make a tree of pages, data items
// and grids; from it the form generates its statements on OV_TABLA_DATOS (one header row per
// document, one row per grid line), its datasets and its edit controls, numbers new documents,
// confirms them and opens their report.
#pragma once

#include "framework/unitformcablindet.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

namespace ov {

class TDBText;
class TField;
class TIBQuery;
class TKelDB;
class TKelDBEdit;
class TKelLabel;

// A query of the connection on the form's transaction, released at the end of the scope. The
// transaction is started first, so releasing the query never commits it under the datasets.
class TConsultaForm {
 public:
  explicit TConsultaForm(TFormBase& form);
  ~TConsultaForm();
  TConsultaForm(const TConsultaForm&) = delete;
  TConsultaForm& operator=(const TConsultaForm&) = delete;
  TIBQuery* operator->() const { return query_; }
  TIBQuery* get() const { return query_; }

 private:
  TKelDB* kelDB_ = nullptr;
  TIBQuery* query_ = nullptr;
};

// One line of the template: the root (line -1, "General"), a group (page), a data item or a grid.
class TFormArbol {
 public:
  TFormArbol() = default;
  // Frees the subtree and the controls made for the node that are still alive.
  ~TFormArbol();
  TFormArbol(const TFormArbol&) = delete;
  TFormArbol& operator=(const TFormArbol&) = delete;

  int NroLinea = -1;
  QString CodDicDato;
  QString Tipo;
  bool MultiSelect = false;
  QString ProcValidar;
  QString ProcOjear;
  QString Nombre;
  QString Descripcion;
  bool Lectura = true;
  bool Escritura = true;
  int RejillaLineas = 0;
  int Columna = 0;
  int Anchura = 0;
  int Altura = 0;
  QString SqlOjear;
  QString SqlValidar;
  QString DelimMultiMulti;
  TFormArbol* Padre = nullptr;
  std::vector<std::unique_ptr<TFormArbol>> Hijos;
  bool Modificado = false;
  // Made for the node; their owner is the form.
  QPointer<QWidget> Control;
  QPointer<QWidget> Etiqueta;
  QPointer<QWidget> Rejilla;
  QPointer<QWidget> Pagina;
  // The header dataset on the root, the grid's on a grid node (not owned).
  QPointer<TDataSet> DataSet;
  // One entry per field of DataSet: null for the fixed SYS_ columns, then the data nodes.
  std::vector<TFormArbol*> SeqList;

  bool EsDato() const { return !CodDicDato.isEmpty(); }
  bool EsRejilla() const { return RejillaLineas > 0; }
  // A new last child.
  TFormArbol* AnadirHijo();
};

// The node after N in a depth-first walk of T's subtree (parents before children); with
// SinRejillas the walk does not enter the children of grid nodes. Null at the end.
TFormArbol* SiguienteNodo(TFormArbol* N, TFormArbol* T, bool SinRejillas);

// The input names of a lookup or validation procedure's statement as the document's columns:
// :P_SYS_NRO_DOC, :P_NRO_DOC, :NRO_DOC -> :SYS_NRO_DOC, the same for GRID and LINEA, and
// :P_NOMBRE_CAMPO -> :NOMBRE_CAMPO; each the first whole name found, in any letter case.
QString RenombrarParametros(const QString& SQL);

// A data item code is a column name: a letter, then letters, digits, "_" or "$", at most 31
// characters. Raises naming the line otherwise.
void ComprobarCodigoDato(const TFormArbol& Nodo);

// The generated statements of one dataset.
struct TSentenciasForm {
  QString Select, Insert, Delete, Update, Refresh;
};
// The header's: the data nodes of Raiz outside the grids; Filtro is appended to the select's
// condition.
TSentenciasForm SentenciasCabecera(const TFormArbol& Raiz, const QString& Plantilla, const QString& Filtro);
// A grid's: the data nodes below Rejilla.
TSentenciasForm SentenciasRejilla(const TFormArbol& Rejilla, const QString& Plantilla);

class TFormForm : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormForm(ComponentCore* owner = nullptr);
  ~TFormForm() override;

  TKelDBEdit* CtrlSYS_NRO_DOC = nullptr;
  TKelDBEdit* CtrlSYS_COD_PLANTILLA = nullptr;
  TKelDBEdit* CtrlSYS_COD_ACTIVO = nullptr;
  TKelDBEdit* CtrlSYS_COD_RECURSO = nullptr;
  TKelDBEdit* CtrlSYS_COD_CENTRO_ACTIVIDAD = nullptr;
  TDBText* CtrlSYS_NOM_ACTIVO = nullptr;
  TDBText* CtrlSYS_NOM_RECURSO = nullptr;
  TDBText* CtrlSYS_NOM_CENTRO_ACTIVIDAD = nullptr;

  // The template tree; null before SetCode.
  TFormArbol* Arbol() const { return arbol_.get(); }
  // The template code of the parameter string.
  QString CodigoPlantilla() const;
  // Whether the window shows that document: the one it was opened on, or one it made. A window that
  // made several stands on the one asked for, unless the current one is being typed into.
  bool SituarEnDocumento(const QString& NroDoc);

  void SetCode(const QString& Value) override;
  // Reads the child lines of Padre, recursively; with null, the whole tree from a new root.
  void CrearArbol(TFormArbol* Padre);
  void DataSetAO(TDataSet* DataSet) override;
  void CrearCamposFromDS(TDataSource* DataSource, QWidget* Contenedor, bool EnRejilla, int& AnchoExtra,
                         int& AltoExtra) override;
  void DataSetIR(QObject* Sender) override;
  // The grids, opened after the header, get room below it.
  void InicializarInterfaz() override;
  // Refuses with "Tiene que confirmar el documento antes de cerrarlo." a new document left
  // unconfirmed.
  virtual void ComprobarConfirmacion();
  // Opens the report of the current document.
  virtual void ImprimirDocumento(bool Imprimir);
  void Confirmar1Click(QObject* Sender);
  // A form that only inserts reads again the documents it made.
  void AbrirTrasCommit(TDataSet* DataSet) override;
  // A document by its number, a line of a grid by the document's and its own.
  QStringList ClavesDelRegistro(TIBCustomDataSet* DataSet) const override;
  // "Formularios - " + the template and the document's number, "(nuevo)" before it has one, and
  // " (2)", " (3)"... while another document window bears the same.
  QString TituloDatos() override;

 protected:
  void CreateComponents() override;
  // The close of an unconfirmed new document is refused (and the refusal shown).
  bool CloseQuery() override;
  // A form being freed closes its datasets without asking for the confirmation.
  void BeforeDestroy() override;

 private:
  TFormArbol* NodoDeDataSet(const TDataSet* DataSet) const;
  void PrepararSentencias(TFormArbol& Nodo, TIBQuery* Cuenta, bool ConJerarquia);
  void ValidarCampos(TDataSet* DataSet);
  // The message of the node's validation statement for the dataset's current record: empty while
  // the value is valid.
  QString MensajeValidacion(TDataSet* DataSet, const TFormArbol& Parte, const TFormArbol& Dato, TField* Campo);
  // Refuses with its message the first stored value the validation statements find invalid.
  void ComprobarValores();
  // The field's page shown and its control, or its grid's column, focused.
  void EnfocarDato(const TFormArbol& Dato, TField* Campo);
  QWidget* GetInsWinCtl(QWidget* Contenedor, TField* Campo, TFormArbol* Grupo);

  bool SoloInsertar() const;

  std::unique_ptr<TFormArbol> arbol_;
  bool liberando_ = false;
  QString filtroDocumentos_;  // the header select's condition on the document number and its order
  QStringList documentos_;    // the numbers of the documents a form that only inserts made
  QString titulo_;            // the last title given
};

}  // namespace ov
