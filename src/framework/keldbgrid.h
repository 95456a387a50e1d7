// The data grid of every list, lines and detail view of the framework: lookup buttons and check
// boxes from the dictionary, row colours from two marker fields, posting when the user leaves a
// cell, the framework's keys, the choice of a row for a selection form, and the services of
// the shared actions (previous value, copy of the dataset, a long text in the text box).
#pragma once

#include "framework/registronuevo.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/dbgui/dbgrideditors.h"

#include <QPointer>

#include <memory>

namespace ov {

class TFields;

class TKelButtonCellEditor : public TButtonCellEditor {
  Q_OBJECT
 public:
  using TButtonCellEditor::TButtonCellEditor;
};

class TKelPickListCellEditor : public TPickListCellEditor {
  Q_OBJECT
 public:
  using TPickListCellEditor::TPickListCellEditor;

 protected:
  // Like the other editors, a double click is the grid's.
  void mouseDoubleClickEvent(QMouseEvent* event) override;
};

class TKelCompositeCellEditor : public TCompositeCellEditor {
  Q_OBJECT
 public:
  using TCompositeCellEditor::TCompositeCellEditor;
};

// Home and End, alone or with Ctrl, go to the grid (Ctrl+End meets the large-table rule there).
class TKelStringCellEditor : public TStringCellEditor {
  Q_OBJECT
 public:
  using TStringCellEditor::TStringCellEditor;
  void KeyDown(int& key, TShiftState shift) override;
};

class TKelRxDBGridDateEditor : public TDateCellEditor {
  Q_OBJECT
 public:
  using TDateCellEditor::TDateCellEditor;
};

class TKelDBGrid : public TDBGrid {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString NombreCampoRojo READ NombreCampoRojo WRITE SetNombreCampoRojo)
  Q_PROPERTY(QString NombreCampoAzul READ NombreCampoAzul WRITE SetNombreCampoAzul)
  Q_PROPERTY(bool UsarCheckBox READ UsarCheckBox WRITE SetUsarCheckBox)
  Q_PROPERTY(ov::TField* CampoRel READ CampoRel WRITE SetCampoRel)

 public:
  explicit TKelDBGrid(ComponentCore* owner, QWidget* parent = nullptr);
  ~TKelDBGrid() override;

  // A row whose field of this name reads "S" is light red ($CCCCFF); it alone decides when it
  // exists. Otherwise the blue one ($FFCCCC).
  QString NombreCampoRojo() const { return nombreCampoRojo_; }
  void SetNombreCampoRojo(const QString& name);
  QString NombreCampoAzul() const { return nombreCampoAzul_; }
  void SetNombreCampoAzul(const QString& name);
  // The dictionary's yes/no fields as check boxes storing "S" and "N".
  bool UsarCheckBox() const { return usarCheckBox_; }
  void SetUsarCheckBox(bool on) { usarCheckBox_ = on; }
  // The field that receives the chosen row (selection forms).
  TField* CampoRel() const;
  void SetCampoRel(TField* field);
  bool OjearFiltrado() const { return ojearFiltrado_; }
  bool SoloLecturaForm() const { return soloLecturaForm_; }
  TGetCellPropsEvent OnGetSelectedProps;

  // Asks the main form which fields have a lookup and sets the columns' buttons.
  virtual void PrepararColumnas();
  // The field whose value a selection hands over: CampoRel's OjearCampo, else the first field.
  virtual TField* GetCampoOjear() const;
  // The selected cell can be edited now (the link is put into edit mode).
  virtual bool CampoEditable();
  // The grid may write the field in its selected column: neither the grid, its data link, the
  // column nor the field is read-only and the dataset can modify.
  bool PuedeEscribir(const TField* field) const;
  // The grid takes changes but not to this field: typing or deleting there says why, as the data
  // edit does (a grid read-only as a whole only shows rows and says nothing).
  bool EscrituraNegada(const TField* field) const;
  // A selection's row is changed only after F2: what is pasted or cut there changes nothing.
  bool CanEditModify() const override;
  // Posts the field's dataset (and commits a database dataset) unless the field delays it.
  virtual void PostCampo(TField* field);
  // The new row this grid posted and still shows, nothing edited since: asks whether it stays
  // stored and deletes it on Yes. False, and nothing asked, without such a row.
  bool PreguntarFilaNueva();
  // The dataset's fields (null without a dataset) and their count.
  virtual TFields* GetFields() const;
  virtual int GetFieldCount() const;
  // Asks the main form for the lookup of the selected field (filtered by the typed text).
  virtual void Ojear(bool filtrado);

  // Services of the shared actions.
  void RepetirValorAnterior();
  void CopiarAlPortapapeles();
  void EditarCeldaEnCuadroTexto();

  // The first data column the user may type into (0 when there is none).
  int PrimeraColumnaEditable() const;
  // The chosen row goes into CampoRel and the owner form ends the selection.
  void SeleccionarFila();
  // In a selection, a character typed on a row not being edited finds the first row whose value
  // in the selected column begins with what was typed there since the last move (any case).
  bool BuscarAlTeclear(QChar key);

 protected:
  void CreateWnd() override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;
  void BeforeMoveSelection(int col, int row) override;
  // OnCellClick for data cells only (not the indicator or the titles).
  void CellClick(int col, int row, TMouseButton button) override;
  // The form's active control becomes the grid when the editor had the focus.
  void DoEditorHide() override;
  void DoEditButtonClick(int col, int row) override;
  bool GetDeltaMoveNext(bool inverse, int& deltaCol, int& deltaRow) override;
  void AppendRow() override;
  TCellEditor* EditorByStyle(TColumnButtonStyle style) override;
  void LinkActive(bool active) override;
  void LayoutChanged() override;
  void PrepareCanvas(int col, int row, TGridDrawState state) override;
  // The ordering of a TKelDataSource: the one the sort actions change too.
  bool SortData(TField* field, bool descending) override;
  bool SortedOn(const TField* field, bool& descending) const override;

 private:
  void Enter(int& key, TShiftState shift);
  // The current row's pending change is posted, unless it is a new record with nothing typed.
  void PostTecleado();
  // The current row's pending change is posted: a refused one whatever is typed in it.
  void PostFila();
  // Moving within the row: a value the database refuses says why and lets the move go on, so
  // the cell can be reached and corrected; the row is not left until it posts. The refused
  // values are not posted again until one of them changes.
  void PostEnFila();
  TColor ColorDeFila() const;
  // A fixed or hidden column, or one holding the master's key: the keyboard passes over it.
  bool ColumnaSaltada(int col) const;
  // The selection standing on such a column goes to the first column the user may type into;
  // SaltarEnFilaNueva does so on an empty grid or a new row only.
  void SaltarColumnaFija();
  void SaltarEnFilaNueva();

  QString nombreCampoRojo_;
  QString nombreCampoAzul_;
  bool ojearFiltrado_ = false;
  bool usarCheckBox_ = false;
  bool soloLecturaForm_ = false;
  bool columnasListas_ = true;
  QPointer<QObject> campoRel_;
  bool alwaysShowEditorAnadido_ = false;
  // The new record this grid posted while it stayed in its row.
  TRegistroNuevo filaNueva_;
  // The record the typed search stands on: typing on it goes on with the same search.
  TBookmark buscada_;
  // The values of the row whose post was refused, while the cursor stays in it.
  QVariantList rechazada_;
  std::unique_ptr<TKelButtonCellEditor> buttonEditor_;
  std::unique_ptr<TKelStringCellEditor> stringEditor_;
  std::unique_ptr<TKelPickListCellEditor> pickListEditor_;
  std::unique_ptr<TKelCompositeCellEditor> compositeEditor_;
  std::unique_ptr<TKelRxDBGridDateEditor> dateEditor_;
  // The composite's parts, freed before it.
  std::unique_ptr<TKelStringCellEditor> compositeString_;
  std::unique_ptr<TKelButtonCellEditor> compositeButton_;
};

}  // namespace ov
