// The database credentials: an attach is tried with the given connection, user, role and
// password, and the dialog lets the user correct them until it works or is cancelled.
#pragma once

#include "framework/unitdlginput.h"

namespace ov {

class TKelDBEdit;

class TDlgAbrirBD : public TDlgInput {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgInput::TDlgInput;

  TKelDBEdit* KelDBEdit1 = nullptr;  // connection
  TKelDBEdit* KelDBEdit2 = nullptr;  // user
  TKelDBEdit* KelDBEdit3 = nullptr;  // role
  TKelDBEdit* KelDBEdit4 = nullptr;  // password, hidden

  // The note takes the height of its lines and the connection edit takes the focus.
  void KelFormBaseShow(QObject* Sender);

 protected:
  void CreateComponents() override;

 private:
  void AjustarNota();
};

class TIBDatabase;

// The parameters of the program's connections: user, role, password and WIN1252 text.
void ParametrosConexion(TIBDatabase& Database, const QString& Usuario, const QString& Grupo, const QString& Clave);

// True when the database was attached with the final values, which the arguments receive; the
// attachment is kept (TIBDatabase::KeepAttachment) for the program's connection that follows.
// False when the user cancelled (the arguments hold the last attempt). The dialog shows when
// Ctrl is held, data are missing or the attach fails.
bool AbrirBaseDeDatos(QString& Conexion, QString& Usuario, QString& Grupo, QString& Clave);

}  // namespace ov
