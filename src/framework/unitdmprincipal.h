// The application-wide data module: the configuration values, the workstation and user of the
// process, and the per-connection data modules with the current one.
#pragma once

#include "platform/datamodule.h"
#include "platform/stringlist.h"

#include <functional>

namespace ov {

class TAction;
class TActionList;
class TDM;
class TDMPrincipal;

// Makes the per-connection data module of one configured connection (its class).
using TClaseConexion = std::function<TDM*(TDMPrincipal* owner)>;

class TDMPrincipal : public TDataModule {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TDMPrincipal(ComponentCore* owner = nullptr);
  // Releases the connection modules in line order (each stops its listener and unregisters).
  ~TDMPrincipal() override;

  QString AppName;
  QString CodAplicacion = QStringLiteral("TABLET");
  bool ModoPruebas = false;
  // The environment's HostName (the machine's host name when unset) and USER.
  QString HostName;
  QString UsuarioSO;
  // Configuration values.
  QString Conexion;
  QString Usuario;
  QString Grupo;
  QString Clave;
  QString EmailFrom;
  // The company's mail server (not kept in the configuration).
  QString ServidorSMTP;
  TClaseConexion ClaseConexion;
  // Set by an action that did something; EjecutarAccion clears it before and answers it after.
  bool Handled = false;

  // The shared actions (owned by this module, listed in KelActions).
  TActionList* KelActions() const { return kelActions_; }
  // The shared action of that name; null when there is none.
  TAction* Accion(const QString& Nombre) const;
  // Notificacion(Flag, Dato) on every open framework form, in the screen's order.
  virtual void NotificarForms(bool Flag, int Dato);
  // Runs the action; answers whether it did something.
  virtual bool EjecutarAccion(TAction* Accion);

  // One line per connection: the connection string, "=" and the company's short name, with the
  // connection's data module (owned) as the line's object.
  const TStringList& Conexiones() const { return conexiones_; }
  int IndiceActual() const { return indiceActual_; }

  // The connection string of the line IndiceActual. Raises
  // "TDMPrincipal.GetConnectionStr error interno: Index fuera del rango (<i>)." out of range.
  virtual QString GetConnectionStr() const;
  // The data module of the line IndiceActual; null out of range.
  virtual TDM* GetConexionActual() const;
  // Makes the connection of that line current: the previous one is disconnected (unless an open
  // form uses it), the new one connected, and the main form bound to it. Nothing for an index
  // out of range.
  virtual void SetConexionActual(int Indice);

 protected:
  void CreateComponents() override;
  void AfterConstruction() override;
  // Reads the configuration values (the XML configuration file).
  virtual void ReadConfig() {}

 private:
  void AbrirConexiones();
  TDM* ConexionEn(int index) const;

  TActionList* kelActions_ = nullptr;
  TStringList conexiones_;
  int indiceActual_ = -1;
};

}  // namespace ov
