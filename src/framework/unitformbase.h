// The connected form base: its own transaction on the connection of its data module, the
// framework's notification and post messages, and the form's place on the screen.
#pragma once

#include "framework/unitkelformbase.h"

namespace ov {

class TDM;
class TDMPrincipal;

class TFormBase : public TKelFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Takes the main data module from the main form when that is a TFormBase.
  explicit TFormBase(ComponentCore* owner = nullptr);

  // The form's transaction component ("write", "read_committed", "rec_version", "nowait").
  TIBTransaction* IBT() const { return ibt_; }
  TDMPrincipal* DMPrincipal() const { return dmPrincipal_; }
  void SetDMPrincipal(TDMPrincipal* dm) { dmPrincipal_ = dm; }

  // The data module when it is a TDM, else null.
  virtual TDM* GetDM() const;
  virtual void Notificacion(bool Flag, int Dato);
  // Stores the data module; raises unless it is a TDM, else binds IBT and the datasets on IBT
  // to its database.
  void SetDataModule(QObject* Value) override;
  // Decides for one key whether the form may act on it (ProcesarForm, copied to ProcesarMenuBD)
  // from the kind of the data control in use: edit boxes, memos, grids and trees keep their
  // own navigation keys.
  virtual void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                             bool& ProcesarMenuBD, bool& AnularTecla);

 protected:
  void CreateComponents() override;
  void HandleMessage(TMessage& Message) override;
  // The create event: binds the form to its data module (a form other than the main form
  // needs one) and centres it on the screen.
  virtual void FormCreate(QObject* Sender);
  // Whether the form needs a data module to be created (dialogs work without one).
  virtual bool NecesitaDataModule() const { return true; }
  // Every key of the form before the focused control: the shared actions with its shortcut
  // (forms without a main menu), then the fixed keys. A key handled here never reaches the control.
  void FormKeyDown(QObject* Sender, int& Key, TShiftState Shift);

 private:
  bool TeclaFija(ControlCore* Control, int& Key, TShiftState Shift);
  bool Ejecutar(const QString& Accion);

  TIBTransaction* ibt_ = nullptr;
  TDMPrincipal* dmPrincipal_ = nullptr;
};

// A memo, plain or data-aware: Enter there is a line break.
bool EsMemo(const QWidget* widget);

}  // namespace ov
