// The data module of one database connection: opens the database, registers the connection,
// reads the company and listens for the commands of sibling programs on a UDP port.
#pragma once

#include "platform/datamodule.h"

#include <QHostAddress>
#include <QList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace ov {

class TDMPrincipal;
class TForm;
class TIBDatabase;
class TKelAppMenus;
class TIBTransaction;
class TKelDB;
class TVetraUDPListener;

class TDM : public TDataModule {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Members only: CreateDesigned runs the creation (the owner must be the TDMPrincipal).
  explicit TDM(ComponentCore* owner = nullptr);
  // Stops the listener (waiting for its thread), deletes the connection's registration row when
  // connected and releases the connection object. Errors are logged, never thrown.
  ~TDM() override;

  TIBDatabase* IBDBProd() const { return ibDBProd_; }
  TIBTransaction* IBTrProdRO() const { return ibTrProdRO_; }
  TIBTransaction* IBTrProdRW() const { return ibTrProdRW_; }
  TKelDB* KelDB() const { return kelDB_.get(); }
  TDMPrincipal* DMPrincipal() const { return dmPrincipal_; }
  TVetraUDPListener* Listener() const { return listener_; }

  int Puerto() const { return puerto_; }
  QString CodAplicacion() const { return codAplicacion_; }
  QString ConnectionStr() const { return connectionStr_; }
  QString UserName() const { return userName_; }
  QString RoleName() const { return roleName_; }
  int IdConexion() const { return idConexion_; }
  QString Nombre() const { return nombre_; }
  QString NombreCorto() const { return nombreCorto_; }
  QString CifNif() const { return cifNif_; }
  QString Telefono() const { return telefono_; }
  QString CorreoE() const { return correoE_; }
  int Simulacion() const { return simulacion_; }
  // Whether the user is an administrator (the database said so when the connection registered).
  bool Administrador() const { return administrador_; }
  // The spreadsheet program's path (setting EXCEL_PATH), read at its first use while connected:
  // nothing of the start needs it. Empty while never read.
  QString ExcelPath();
  // The database menus and commands of this connection.
  TKelAppMenus* Menus() const { return menus_.get(); }

  // Runs a command of the database menus for the form that owns Sender (the menu entry or
  // button): opens its report, grid or form, or clicks a component of an open form.
  virtual void EjecutarComando(QObject* Sender, const QString& Comando);
  // Records the form with its menus, entries and buttons in Z_FORM and Z_FORM_COMPONENT, once
  // per program version, when the user is an administrator (another user's program records and
  // reads nothing); errors are logged, never raised.
  void ProtocolizarFormulario(TForm* Form);

  // Writes the connection's SIMULACION (nothing when it holds that value already).
  virtual void SetSimulacion(int Valor);
  // Changes and stores the workstation's spreadsheet program.
  virtual void SetExcelPath(const QString& Ruta);
  // Connects and registers again, or unregisters and disconnects (unless a form other than the
  // main form still works with this module).
  virtual void SetConectado(bool Valor);
  virtual bool GetConectado() const;
  bool Conectado() const { return GetConectado(); }
  // The connection went away (an error said so): dialogs are made without the database until
  // Reconectar attaches it again.
  bool ConexionPerdida() const { return conexionPerdida_; }
  void SetConexionPerdida(bool Valor) { conexionPerdida_ = Valor; }
  // Attaches again after a lost connection and registers it: the forms of this connection get new
  // transactions, their datasets open again at the same records (found by their keys) and what
  // was typed and not yet posted is posted again, checked against the values the user read. The
  // old attachment is dropped without any commit. When the server is still gone it raises, and
  // the next call still knows what the forms showed. Answers the errors of the edits that could
  // not be posted (each stays as typed on its form, or is told in the error's text).
  std::vector<std::exception_ptr> Reconectar();
  // A text received from another program, with the address it came from; nothing here.
  virtual void MostrarAviso(QObject* Sender, const QString& Remitente, const QString& Mensaje,
                            const QHostAddress& Direccion);

 protected:
  void CreateComponents() override;
  void AfterConstruction() override;
  // The creation steps; descendants call the base first.
  virtual void DataModuleCreate();
  // The listener's hand-over (main thread) and its end notification.
  void ListenerCommand();
  void ListenerDestroyed();

 private:
  void CheckOwner();
  void SetDatabaseParams();
  // The application's code (raises when the database has none) and the listening ports offered.
  QList<int> ReadCodAplicacionYPuertos();
  void StartListener(const QList<int>& puertos);
  // Registers the connection (Z_SET_CONEXION on IBTrProdRW) with the main data module's
  // simulation mode, which Simulacion then holds.
  void Registrar();
  void ReadEmpresa();
  void CrearMenus();
  bool UsadoPorForms() const;
  struct EstadoDataSet;
  void GuardarEstados();
  void Restaurar(const EstadoDataSet& Estado);
  void DataModuleDestroy();

  TIBDatabase* ibDBProd_ = nullptr;
  TIBTransaction* ibTrProdRO_ = nullptr;
  TIBTransaction* ibTrProdRW_ = nullptr;
  std::unique_ptr<TKelDB> kelDB_;
  TDMPrincipal* dmPrincipal_ = nullptr;
  TVetraUDPListener* listener_ = nullptr;
  int puerto_ = -1;
  QString codAplicacion_, connectionStr_, userName_, roleName_, userPwd_;
  int idConexion_ = -1;
  QString nombre_, nombreCorto_, cifNif_, telefono_, correoE_;
  int simulacion_ = 0;
  bool administrador_ = false;
  std::optional<QString> excelPath_;
  std::unique_ptr<TKelAppMenus> menus_;
  bool conexionPerdida_ = false;
  std::vector<EstadoDataSet> estados_;  // what the forms showed when the connection went
};

}  // namespace ov
