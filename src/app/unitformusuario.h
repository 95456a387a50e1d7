// The users: code and name, and below them the user's privilege groups.
#pragma once

#include "app/unitformficha.h"

#include <QString>

namespace ov {

// What a user made or deleted in the window still needs on the server, with its statements.
QString AvisoUsuarioNuevo(const QString& Codigo);
QString AvisoUsuarioBorrado(const QString& Codigo);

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

 private:
  QString nuevo_;    // the code of the user being made, until its row is posted
  QString borrado_;  // the code of the user being deleted, until the row is gone
};

}  // namespace ov
