// The application-wide data module: the XML configuration, the workstation and user of the
// process, the per-connection data modules with the current one, the application's idle and
// exception handlers and the questions about the active form, control and data source.
#pragma once

#include "foundation/trace.h"
#include "platform/apphooks.h"
#include "platform/datamodule.h"
#include "platform/gui/guiapplication.h"
#include "platform/stringlist.h"

#include <functional>
#include <vector>

namespace ov {

class ControlCore;
class TAction;
class TActionList;
class TDataSet;
class TDM;
class TDMPrincipal;
class TField;
class TForm;
class TXMLConfig;

// The start-up object of the run, which works out the installation's folders and file names;
// they are read from it by property name (NombreApp, CarpetaPrograma, NombrePrograma,
// CarpetaActual, CarpetaPersonal, CarpetaArranque, TraceFileName, XMLFileName, TraceLevel).
// Null while none is registered (or after it is gone).
QObject* ObjetoArranque();
void RegistrarArranque(QObject* Objeto);
// A text property of the start-up object; empty without one.
QString DatoArranque(const char* Nombre);

// The connection string used when the configuration names none: the demo database that the
// build makes beside the program's build folder (build/demo.fdb for build/src/app/ovanta),
// opened with the embedded engine.
QString ConexionPorDefecto(const QString& CarpetaPrograma);
// The database password of the configuration (BASE_DE_DATOS/Clave). It is stored protected with
// the per-user key kept beside the configuration file; an older plain value reads as it is, and a
// protected value that does not open (another user or machine) reads as empty. A plain value is
// written back protected at once.
QString LeerClave(TXMLConfig& Config);
// What to tell the user when the configuration holds a protected password that does not open on
// this account and machine; empty otherwise.
QString AvisoClaveIlegible(const TXMLConfig& Config);
void EscribirClave(TXMLConfig& Config, const QString& Clave);

// Makes the per-connection data module of one configured connection (its class).
using TClaseConexion = std::function<TDM*(TDMPrincipal* owner)>;

// A configured connection: its connection string and its data module (owned by the main data
// module; null only while it is being made). The company's short name is the module's.
struct TConexionConfigurada {
  QString Conexion;
  TDM* Modulo = nullptr;
};

class TDMPrincipal : public TDataModule {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TDMPrincipal(ComponentCore* owner = nullptr);
  // Writes the configuration back and releases the connection modules in line order (each
  // stops its listener and unregisters); the application's handlers go back to what they were.
  ~TDMPrincipal() override;

  // The start-up object (not owned) and what is copied from it.
  QObject* InitApp = nullptr;
  QString AppName;
  QString CarpetaPrograma, NombrePrograma, CarpetaActual, CarpetaPersonal, CarpetaArranque;
  QString TraceFileName, XMLFileName;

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
  QString Formulario;
  TTraceLevel NivelDebug = tlNone;
  bool Desarrollando = false;
  bool IgnorarMayusMinus = false;
  QString EmailFrom;
  QString ToMRU, CcMRU, BccMRU, AsuntoMRU;
  QString CarpetaExport;
  // The program that opens exported files, from this user's configuration only; empty: the
  // desktop's handler of the file's type.
  QString ProgramaHojaCalculo;
  // Seconds after which an idle form ends its transaction with a hard commit; 0: never.
  int SegundosInactividad = 300;
  // Seconds after which a form's transaction, busy or idle, ends with a hard commit as soon as
  // no record is being edited, so that it holds no old snapshot; 0: never.
  int SegundosMaxTransaccion = 300;
  // The company's mail server (not kept in the configuration).
  QString ServidorSMTP;
  TClaseConexion ClaseConexion;
  // Set by an action that did something; EjecutarAccion clears it before and answers it after.
  bool Handled = false;

  // The shared actions (owned by this module, listed in KelActions).
  TActionList* KelActions() const { return kelActions_; }
  // The shared action of that name; null when there is none.
  TAction* Accion(const QString& Nombre) const;

  // The configured connections in the configuration's order, each opened once.
  const std::vector<TConexionConfigurada>& Conexiones() const { return conexiones_; }
  int IndiceActual() const { return indiceActual_; }

  // The configuration file (XMLFileName): read at creation, written back at destruction.
  virtual void ReadConfig();
  virtual void WriteConfig();
  // The DataSource of the data control in use (null when there is none).
  virtual QObject* GetDataSourceActivo() const;
  // Whether the data source has an active dataset.
  virtual bool DataSetActivo(QObject* DataSource) const;
  // The main form's active child form: none, as there are no MDI children.
  virtual TForm* GetFormActivo() const;
  virtual TForm* GetActiveForm() const;
  virtual ControlCore* GetControlActivo() const;
  // The data control in use of the active form.
  virtual ControlCore* GetControlDatosActivo() const;
  // The connection string of the line IndiceActual. Raises
  // "TDMPrincipal.GetConnectionStr error interno: Index fuera del rango (<i>)." out of range.
  virtual QString GetConnectionStr() const;
  // Gives every connected connection the spreadsheet program's path.
  virtual void EnviarATodas(const QString& Ruta);
  // Switches test mode (every other window must close first).
  virtual void SetModoPruebas(bool Valor);
  // The data module of the line IndiceActual; null out of range.
  virtual TDM* GetConexionActual() const;
  // Makes the connection of that line current: the previous one is disconnected (unless an open
  // form uses it), the new one connected, and the main form bound to it. Nothing for an index
  // out of range.
  virtual void SetConexionActual(int Indice);
  // Notificacion(Flag, Dato) on every open framework form, in the screen's order.
  virtual void NotificarForms(bool Flag, int Dato);
  // Runs the action; answers whether it did something.
  virtual bool EjecutarAccion(TAction* Accion);
  // The field of the data control in use (null when there is none).
  TField* GetCampoActivo() const;
  // Whether the control's field (or the field itself) has a lookup.
  virtual bool TieneOjear(QObject* Control) const;

  // The application's idle handler: the titles of the active form and of the main form.
  void AppPropsIdle(QObject* Sender, bool& Done);
  // The application's exception handler: shows the message in the program's message box, a
  // foreign-key violation translated through the connection whose statement failed. A lost
  // connection offers Reintentar (attach again, the forms as they were) and Salir.
  void AppPropsException(QObject* Sender, const std::exception_ptr& E);
  // Runs Accion; when it meets a lost connection, asks Reintentar / Salir as the handler does and,
  // once attached again, runs it again (a form that was opening opens). Any other failure, Salir
  // and a loss met while the question is open already reach the caller.
  void ReintentarSiSePierde(const std::function<void()>& Accion);
  TExceptionEvent OnException() const { return onException_; }
  // Installs the handler as the application's (AppPropsException when empty).
  void SetOnException(const TExceptionEvent& Value);

 protected:
  void CreateComponents() override;
  void AfterConstruction() override;

 private:
  void RestartTrace();
  void AbrirConexiones();
  // The line of the connection string Nombre, compared exactly; -1 when none.
  int IndiceConexion(const QString& Nombre) const;
  TDM* CrearConexion(const QString& conexion);
  void PrepararCarpetaExport();
  TDM* ConexionEn(int index) const;
  TDM* ConexionDe(const std::exception_ptr& error) const;
  // Tells an error of dm's connection; a lost connection asks Reintentar / Salir. Telling it may
  // need the server (the changed record's Recargar): an error met there is told in turn.
  void MostrarError(const std::exception_ptr& E, TDM* dm);
  // Asks Reintentar / Salir for the lost connection of dm; answers whether it is attached again
  // (Salir ends the program).
  bool RecuperarConexion(TDM& dm, const QString& texto);
  // Asks until dm is attached again (true, with the edits it could not post in fallos) or the user
  // chooses Salir (false).
  bool PreguntarYReconectar(TDM& dm, QString texto, std::vector<std::exception_ptr>& fallos);

  TActionList* kelActions_ = nullptr;
  std::vector<TConexionConfigurada> conexiones_;
  int indiceActual_ = -1;
  TExceptionEvent onException_;
  bool handlersInstalled_ = false;
  bool sinConfiguracion_ = false;
  bool recuperando_ = false;  // the lost connection's question is open, or the program ends
  TExceptionEvent savedException_;
  TIdleEvent savedIdle_;
  decltype(TAppHooks::MessageDlg) savedMessageDlg_;
};

}  // namespace ov
