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

 protected:
  void CreateComponents() override;
  void HandleMessage(TMessage& Message) override;
  // The create event: binds the form to its data module (a form other than the main form
  // needs one) and centres it on the screen.
  virtual void FormCreate(QObject* Sender);

 private:
  TIBTransaction* ibt_ = nullptr;
  TDMPrincipal* dmPrincipal_ = nullptr;
};

}  // namespace ov
