// The connected form base: its own transaction on the connection of its data module, the
// framework's notification and post messages, and the form's place on the screen.
#pragma once

#include "framework/unitkelformbase.h"

#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <utility>
#include <vector>

namespace ov {

class TDM;
class TKelFormMenu;
class TDMPrincipal;
class TIBCustomDataSet;
class TTimer;
class TXMLPropStorage;

// The current record of a dataset, found again once the dataset was closed and opened: by its
// primary key values (a row gone meanwhile leaves the first row), without a key by its number.
// A bookmark does not outlive closing the dataset.
class TRegistroActual {
 public:
  explicit TRegistroActual(TDataSet* DataSet);
  void Volver(TDataSet* DataSet) const;

 private:
  QStringList claves_;
  QVariantList valores_;
  int recNo_ = 0;
};

class TFormBase : public TKelFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Takes the main data module from the main form when that is a TFormBase.
  explicit TFormBase(ComponentCore* owner = nullptr);

  // The form's transaction component ("write", "read_committed", "rec_version", "nowait").
  TIBTransaction* IBT() const { return ibt_; }
  // The form's layout in the installation's XML configuration file, under the form's name.
  TXMLPropStorage* XMLPropStorage() const { return xmlPropStorage_; }
  TDMPrincipal* DMPrincipal() const;
  // The merged database menu of the form (kept by its connection's menus); null without one.
  TKelFormMenu* FormMenu() const { return formMenu_; }
  void SetFormMenu(TKelFormMenu* Menu) { formMenu_ = Menu; }
  // Stores the main data module; the form's idle and age rules start once it has its connection too.
  void SetDMPrincipal(TDMPrincipal* dm);

  // The data source being edited: the DataSource of the active control, unless it is a grid or
  // a data tree view (null then, and without an active control).
  virtual QObject* GetDataSourceEdicion() const;
  // The data module when it is a TDM, else null.
  virtual TDM* GetDM() const;
  virtual void Notificacion(bool Flag, int Dato);
  // Stores the data module; raises unless it is a TDM, else binds IBT and the datasets on IBT
  // to its database, and starts the idle and age rules once the main data module is known.
  void SetDataModule(QObject* Value) override;
  // Decides for one key whether the form may act on it (ProcesarForm, copied to ProcesarMenuBD)
  // from the kind of the data control in use: edit boxes, memos, grids and trees keep their
  // own navigation keys.
  virtual void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                             bool& AnularTecla);
  // The idle timer's step: the form's transaction ends with a hard commit when no server call
  // ran since the previous step, no dataset on it is being edited or holds pending changes and
  // no other window waits modally; a new transaction starts and the open datasets return to their records. Answers
  // whether it committed.
  bool CommitInactivo();
  // The age timer's step: once the form's transaction began on the server longer ago than
  // SegundosMaxTransaccion, it ends as the idle commit ends it, at the first step where no
  // record is being edited. Answers whether it committed.
  bool CommitPorEdad();
  // While the idle or the age rule ends the transaction and opens the datasets again: their closing
  // is not the user's.
  bool CommitAutomatico() const { return commitAutomatico_; }
  // Opens again the datasets an idle commit closed when the connection was lost, at their records.
  void ReabrirCerrados();
  // Makes again, where they stood, the new records nothing was typed into that such a commit set
  // aside when the connection was lost; once the datasets are back at their records.
  void RehacerNuevos();
  // Opens again a dataset whose transaction ended (an idle commit, a lost connection);
  // descendants set its parameters first.
  virtual void AbrirTrasCommit(TDataSet* DataSet);
  // The fields that find a record of the dataset again once the connection is back: its primary
  // key; descendants whose rows are found otherwise name their own.
  virtual QStringList ClavesDelRegistro(TIBCustomDataSet* DataSet) const;

 protected:
  void CreateComponents() override;
  void HandleMessage(TMessage& Message) override;
  // The create event: binds the form to its data module (a form other than the main form
  // needs one) and centres it on the screen.
  virtual void FormCreate(QObject* Sender);
  // Whether the form needs a data module to be created (dialogs work without one).
  virtual bool NecesitaDataModule() const { return true; }
  // Every key of the form before the focused control: the database menu's shortcuts, the shared
  // actions with its shortcut (forms without a main menu), then the fixed keys. A key handled
  // here never reaches the control.
  void FormKeyDown(QObject* Sender, int& Key, TShiftState Shift);
  // After the layout was restored: a form never opens minimised. Descendants restore the sizes
  // of their panels, then run this step.
  virtual void XMLPropStorageRestoreProperties(QObject* Sender);
  // While the layout is saved: descendants store the sizes of their panels.
  virtual void XMLPropStorageSaveProperties(QObject* Sender);
  // An integer of the form's layout (the storage made active for the read); Def when the storage
  // has no file or the key is missing or no integer.
  int LeerDisposicion(const QString& Clave, int Def) const;
  // Stores an integer in the form's layout (the storage made active for the write); nothing
  // without a file.
  void GuardarDisposicion(const QString& Clave, int Valor);

 private:
  bool TeclaFija(ControlCore* Control, int& Key, TShiftState Shift);
  bool PulsarMenuBD(TShortCut ShortCut, bool DelControl);
  bool Ejecutar(const QString& Accion);
  using TRegistroDataSet = std::pair<QPointer<TIBCustomDataSet>, TRegistroActual>;
  // A new record nothing was typed into, cancelled for a hard commit: at the end, or before the
  // record the cursor stands on (placed by hand between two lines when InsercionManual was set).
  struct TNuevoIntacto {
    QPointer<TIBCustomDataSet> dataSet;
    bool alFinal = false;
    bool insercionManual = false;
  };
  // The hard commit of the idle and the age rule: nothing while a dataset on the transaction is
  // being edited or holds pending changes, or another window waits modally.
  bool CommitDuro();
  void Reabrir(const std::vector<TRegistroDataSet>& DataSets);
  void RehacerNuevos(const std::vector<TNuevoIntacto>& Nuevos);
  void ArmarTemporizadores();

  TIBTransaction* ibt_ = nullptr;
  TXMLPropStorage* xmlPropStorage_ = nullptr;
  // Freed before the forms it outlives at the program's end.
  QPointer<TDMPrincipal> dmPrincipal_;
  TKelFormMenu* formMenu_ = nullptr;
  TTimer* timerInactividad_ = nullptr;
  TTimer* timerEdad_ = nullptr;
  bool commitAutomatico_ = false;
  std::vector<TRegistroDataSet> cerrados_;
  std::vector<TNuevoIntacto> nuevos_;
};

// A memo, plain or data-aware: Enter there is a line break.
bool EsMemo(const QWidget* widget);
// A new record nothing was typed into (what the controls hold but did not write yet counts).
bool NuevoIntacto(TDataSet* DataSet);

}  // namespace ov
