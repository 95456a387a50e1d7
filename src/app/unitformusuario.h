// The users: code and name, and below them the user's privilege groups.
#pragma once

#include "app/unitformficha.h"

namespace ov {

class TFormUsuario : public TFormFicha {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Only an administrator writes it.
  bool SoloAdministrador() const override { return true; }
  explicit TFormUsuario(ComponentCore* owner = nullptr);

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
};

}  // namespace ov
