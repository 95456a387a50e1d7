// The data edit of every generated and designed form: an edit with a lookup button bound to one
// field, with the framework's keys, posting when it is left, and labels whose captions come
// from the field's dictionary entry and which follow the edit.
#pragma once

#include "platform/exceptions.h"
#include "platform/gui/stdctrls.h"
#include "platform/stringlist.h"

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

Q_MOC_INCLUDE("platform/datasource.h")

namespace ov {

class TDataSet;
class TDataSource;
class TField;
class TFieldDataLink;
class TKelDBEdit;
class TKelLabel;

class TKelLabelItem {
 public:
  virtual ~TKelLabelItem() = default;
  TKelLabel* KelLabel() const;
  virtual void SetKelLabel(TKelLabel* label);

 private:
  QPointer<QObject> kelLabel_;
};

// The labels attached to one edit.
class TKelLabelItems {
 public:
  explicit TKelLabelItems(TKelDBEdit* owner) : owner_(owner) {}
  TKelDBEdit* GetOwner() const { return owner_; }
  TKelLabelItem* Add();
  int Count() const { return int(items_.size()); }
  TKelLabelItem* Items(int index) const;
  // Assigns the given item's label to the stored one.
  void SetItems(int index, const TKelLabelItem* item);
  void Delete(int index);
  // The index of the item holding the label; -1 when none.
  int IndexOf(const TKelLabel* label) const;

 private:
  TKelDBEdit* owner_;
  std::vector<std::unique_ptr<TKelLabelItem>> items_;
};

class TKelDBEdit : public TEditButton {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool CustomEditMask READ CustomEditMask WRITE SetCustomEditMask)
  Q_PROPERTY(int Columna READ Columna WRITE SetColumna)
  Q_PROPERTY(int AnchoEstandar READ AnchoEstandar WRITE SetAnchoEstandar)
  Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)

 public:
  explicit TKelDBEdit(ComponentCore* owner, QWidget* parent = nullptr);
  ~TKelDBEdit() override;

  TDataSource* DataSource() const;
  virtual void SetDataSource(TDataSource* source);
  QString DataField() const;
  virtual void SetDataField(const QString& name);
  // The bound field (null when unbound).
  virtual TField* GetField() const;
  TFieldDataLink* DataLink() const { return dataLink_.get(); }
  // The data link's read-only flag.
  bool ReadOnly() const;
  void SetReadOnly(bool on);
  bool CustomEditMask() const { return customEditMask_; }
  void SetCustomEditMask(bool on) { customEditMask_ = on; }
  // Designer-time column and standard width (ignored at run time; AnchoEstandar reads 0).
  int Columna() const { return columna_; }
  virtual void SetColumna(int columna);
  int AnchoEstandar() const { return 0; }
  virtual void SetAnchoEstandar(int code);
  int ShortCut() const { return shortCut_; }
  void SetShortCut(int shortCut) { shortCut_ = shortCut; }
  TKelLabelItems& KelLabels() { return kelLabels_; }
  // name=value lines that give the captions of the attached labels.
  TStringList& LabelCaptions() { return labelCaptions_; }
  virtual void SetLabelCaptions(const TStringList& captions);

  bool SoloLecturaForm() const { return soloLecturaForm_; }
  bool ProtegidoNoNulo() const { return protegidoNoNulo_; }
  // The main form's answer on the lookup: -1 not asked, 0 none, above 0 the field has one.
  int RespuestaOjear() const { return respuestaOjear_; }
  // The message of the failed field update kept for the next exit; empty when none.
  QString MensajeError() const { return errorCampo_ ? ExceptionMessage(errorCampo_) : QString(); }

  // Posts the bound dataset unless DelayPost keeps the focus on the same record.
  virtual void PostCampo();
  virtual void ActualizarLabels();
  virtual void ActualizarLabelCaptions();

 protected:
  void Loaded() override;
  bool event(QEvent* event) override;
  void DoEnter() override;
  void DoExit() override;
  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;
  bool CalcButtonVisible() override;
  void DoButtonClick() override;

 private:
  void DataChange();
  void EditingChange();
  void UpdateData();
  void ActiveChange();
  void FocusIn();
  void FocusOut();
  void WindowCreated();
  void ResetMaxLength();
  void LabelsFromDictionary();
  void ApplyReadOnly();
  void ShowFieldText();
  // A colour kept as text shows as a swatch on the button beside the edit.
  void MostrarColor();
  bool UTF8KeyAccepted(QChar key);

  std::unique_ptr<TFieldDataLink> dataLink_;
  bool customEditMask_ = false;
  bool soloLecturaForm_ = false;
  int columna_ = 0;
  TKelLabelItems kelLabels_;
  bool protegidoNoNulo_ = false;
  int respuestaOjear_ = 0;
  int shortCut_ = 0;
  TStringList labelCaptions_;
  std::exception_ptr errorCampo_;  // raised again, as it is, by the next exit
  bool codigoAceptado_ = false;    // a code its lookup accepted since the edit was entered
  bool readOnly_ = false;          // the link's flag as the edit was told
  bool windowCreated_ = false;
};

class TKelLabel : public TLabel {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(ov::TKelDBEdit* KelDBEdit READ KelDBEdit WRITE SetKelDBEdit)
  Q_PROPERTY(QString DBEditCaption READ DBEditCaption WRITE SetDBEditCaption)
  Q_PROPERTY(int OffsetX READ OffsetX WRITE SetOffsetX)
  Q_PROPERTY(int OffsetY READ OffsetY WRITE SetOffsetY)
  Q_PROPERTY(bool EsLabelMio READ EsLabelMio WRITE SetEsLabelMio)

 public:
  explicit TKelLabel(ComponentCore* owner, QWidget* parent = nullptr);
  ~TKelLabel() override;

  TKelDBEdit* KelDBEdit() const { return edit_; }
  // Leaves the old edit's labels and joins the new one's; on the same parent the label becomes
  // the edit's standard label.
  virtual void SetKelDBEdit(TKelDBEdit* edit);
  int OffsetX() const { return offsetX_; }
  virtual void SetOffsetX(int offset);
  int OffsetY() const { return offsetY_; }
  virtual void SetOffsetY(int offset);
  // The key of its caption in the edit's LabelCaptions.
  QString DBEditCaption() const { return dbEditCaption_; }
  virtual void SetDBEditCaption(const QString& key);
  // The edit's own standard label: standard geometry and a dot leader.
  bool EsLabelMio() const { return esLabelMio_; }
  virtual void SetEsLabelMio(bool on);
  // Moves to the edit's place plus the offsets.
  virtual void Posicionar();
  // The caption from the edit's LabelCaptions.
  virtual void RellenarPuntos();
  // The caption without its dot leader (which only fills the room left), and the width it needs
  // to show whole.
  QString TextoSinPuntos() const;
  int AnchoTexto() const;

 protected:
  void Loaded() override;
  void Resize() override;
  bool event(QEvent* event) override;

 private:
  void Geometria();
  void TomarOffsets();

  QPointer<TKelDBEdit> edit_;
  QString dbEditCaption_;
  int offsetX_ = 0;
  int offsetY_ = 0;
  bool esLabelMio_ = false;
  bool posicionando_ = false;
};

class TMessageParam;

// Sends a message to the application's main form; false (and no answer) when there is none.
bool EnviarFormPrincipal(int Msg, const TMessageParam& WParam, const TMessageParam& LParam,
                         qint64* Respuesta = nullptr);
// Asks the main form for the lookup of the control's field: Valor 0 plain, 1 filtered by the
// typed text.
void EnviarOjear(QObject* Control, int Valor);

// The text of a data control as its keys see it (in characters).
struct TEstadoTexto {
  int longitud = 0, selStart = 0, selLength = 0, cursor = 0;
};
// The framework's keys of a data control with text (the data edit and the data memo): record and
// page moves, focus moves, Esc, F2 and F3. Answers true for those (the control's own handling of
// the key is then skipped; a key set to 0 is discarded), false for the others.
bool TeclaDeControlDeDatos(ControlCore* control, TDataSet* dataSet, int& key, TShiftState shift,
                           const TEstadoTexto& texto, const std::function<void()>& seleccionarTodo,
                           const std::function<void(int)>& ponerCursor);

// Raises why the user's typing cannot change the field, as a refused change is told: the
// dataset takes no change (without the right, or in this window), the field is protected or
// read-only, or the control is read-only (ControlSoloLectura). Nothing when it can change.
void ComprobarEscritura(TField* Campo, bool ControlSoloLectura);

// Raises in Spanish when the clipboard's text (its last line ends left out) does not fit in the
// room the edit's Limite (0: none) leaves beside its text outside the selection: the native edit
// would cut it. Nombre names the field in the message.
void ComprobarPegado(const QLineEdit& Edit, int Limite, const QString& Nombre);

// A fixed or variable (wide) string field.
bool EsCampoTexto(const TField* Field);
// A long text edited in the text box goes into a memo or blob field: cleared when empty, the
// field and a database dataset's record marked modified.
void AsignarTextoLargo(TField* Field, const QString& Texto);

// 137 * Columna + 129 for a column of 0 or more, else Left.
int LeftDeColumna(int Columna, int Left);
// Edits the text of the edit's field (string, memo or blob) in the text box.
void EditarCampoEnCuadroTexto(TKelDBEdit* Edit);
// The edit's own label: 120 wide, 3 to the left of the edit and 6 lower, showing the field's
// label with its dots; made on the edit's parent.
TKelLabel* CrearLabelPropio(ComponentCore* Owner, TKelDBEdit* Edit);

}  // namespace ov
