/*
 * Keeps the start-up object and the program's configuration, and runs the main data module that
 * owns one connection module per configured database. The configuration lives in an XML file, with
 * the password stored protected through a key file beside it; ReadConfig fills the module's fields
 * at construction and WriteConfig puts them all back at destruction. AfterConstruction installs
 * idle, exception and message-box handlers, saving the previous ones, which the destructor
 * restores. Errors are routed to the connection whose database raised them. A lost connection asks
 * the user to retry, reconnects and re-shows the failed edits, or drops the lost connections and
 * ends the program.
 */
#include "framework/unitdmprincipal.h"

#include "dbservices/keldb.h"
#include "firebird/ib.h"
#include "firebird/ibdatabase.h"
#include "foundation/kelutils.h"
#include "framework/errorbd.h"
#include "framework/kelactions.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitformbase.h"
#include "framework/unitformseltab.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/folders.h"
#include "platform/gui/actions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/make.h"
#include "platform/secretstore.h"
#include "platform/xmlconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QScopeGuard>

namespace ov {

namespace {

// Function-local static set by RegistrarArranque; as a QPointer it reads null once the start-up
// object is destroyed.
QPointer<QObject>& Arranque() {
  static QPointer<QObject> arranque;
  return arranque;
}

// Null without an application or when the main form is not a TFormBase.
TFormBase* MainFormBase() { return Application() ? qobject_cast<TFormBase*>(Application()->MainForm()) : nullptr; }

// The per-user key beside the configuration file: <folder>/<file name>.key.
QString FicheroDeClave(const TXMLConfig& config) {
  const QFileInfo file(config.FileName());
  return file.absoluteDir().filePath(file.completeBaseName() + QStringLiteral(".key"));
}

// A new store is built on each call from the configuration's file name, so it follows the file the
// configuration was opened from.
TSecretStore ClaveStore(const TXMLConfig& config) { return TSecretStore(FicheroDeClave(config)); }

const char* const kSeccionBD = "BASE_DE_DATOS";

QString SiNo(bool value) { return value ? QStringLiteral("S") : QStringLiteral("N"); }

}  // namespace

// ---- start-up object ---------------------------------------------------------------------------

QObject* ObjetoArranque() { return Arranque(); }

void RegistrarArranque(QObject* Objeto) { Arranque() = Objeto; }

// Reads a Qt property of the start-up object by name; empty without a start-up object or when the
// property is unset.
QString DatoArranque(const char* Nombre) { return Arranque() ? Arranque()->property(Nombre).toString() : QString(); }

// Two folders above the program folder, resolved by cleanPath: "/opt/app/bin" gives
// "/opt/demo.fdb".
QString ConexionPorDefecto(const QString& CarpetaPrograma) {
  return QDir::cleanPath(CarpetaPrograma + QStringLiteral("/../../demo.fdb"));
}

// Only sets the value; the caller flushes the configuration.
void EscribirClave(TXMLConfig& Config, const QString& Clave) {
  Config.SetValue(kSeccionBD, "Clave", ClaveStore(Config).Protect(Clave));
}

QString LeerClave(TXMLConfig& Config) {
  const QString guardada = Config.GetValue(kSeccionBD, "Clave", QString());
  // The stored value is unprotected before the clear-text check below, so that text is what gets
  // written back protected.
  const QString clave = ClaveStore(Config).Unprotect(guardada);
  // A password written in clear (by hand, or by an installation) is protected at once.
  if (!guardada.isEmpty() && !TSecretStore::IsProtected(guardada)) {
    // A failure to rewrite is only logged: the password read is still returned and the start goes
    // on.
    try {
      EscribirClave(Config, clave);
      Config.Flush();
    } catch (...) {
      Log(tlError, "No se puede proteger la clave: " + ExceptionMessage(std::current_exception()));
    }
  }
  return clave;
}

QString AvisoClaveIlegible(const TXMLConfig& Config) {
  const QString guardada = Config.GetValue(kSeccionBD, "Clave", QString());
  // A message only when the stored value is protected yet unprotects to nothing in this account;
  // otherwise empty.
  if (!TSecretStore::IsProtected(guardada) || !ClaveStore(Config).Unprotect(guardada).isEmpty()) return QString();
  return QStringLiteral(
             "La clave guardada en el fichero de configuración %1 no se puede leer en esta cuenta de este equipo: "
             "se guardó protegida con el fichero de clave %2 de otra cuenta o de otro equipo, o ese fichero falta "
             "(una configuración copiada sin él). Escriba la clave de nuevo.")
      .arg(Config.FileName(), FicheroDeClave(Config));
}

namespace {

// The lower layers' messages in the program's own box: one with only an accept button, or a
// question answered yes or no; a message with other buttons keeps the platform's box.
TModalResult MensajeDelPrograma(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int help,
                                TMsgDlgButtons porDefecto, const decltype(TAppHooks::MessageDlg)& plataforma) {
  // Only an accept button, or none, goes to the program's own box, which always answers mrOk.
  if (buttons == mbOK || buttons == 0) {
    MostrarMensaje(msg);
    return mrOk;
  }
  // Yes is the default answer unless the caller made No the default.
  if (buttons == mbYesNo) return PreguntaSiNo(msg, porDefecto != mbNo) ? mrYes : mrNo;
  // Any other set of buttons goes to the hook saved before this one; mrCancel when there was none.
  return plataforma ? plataforma(msg, type, buttons, help, porDefecto) : mrCancel;
}

}  // namespace

// ---- main data module ---------------------------------------------------------------------------

TDMPrincipal::TDMPrincipal(ComponentCore* owner) : TDataModule(owner) {
  // Every connection module is made through this factory, by default a designed TDM owned by this
  // module; CrearConexion calls it.
  ClaseConexion = [](TDMPrincipal* owner) { return CreateDesigned<TDM>(owner); };
}

TDMPrincipal::~TDMPrincipal() {
  // The handlers are put back only when AfterConstruction installed them, so a module built
  // without an application leaves them alone.
  if (handlersInstalled_ && Application()) {
    Application()->OnIdle = savedIdle_;
    Application()->OnException = savedException_;
    AppHooks().MessageDlg = savedMessageDlg_;
  }
  GuardedCall([this] { WriteConfig(); });
  // Each connection module waits for its listener thread, so no pause is needed after them.
  for (const TConexionConfigurada& conexion : conexiones_) delete conexion.Modulo;
  conexiones_.clear();
  BeforeDestruction();
}

void TDMPrincipal::CreateComponents() {
  TDataModule::CreateComponents();
  // The action list exists before CrearKelActions(this) runs.
  kelActions_ = Make<TActionList>(this, "KelActions");
  CrearKelActions(this);
}

// The order matters: start-up data gives the folders and file names ReadConfig uses, ReadConfig
// gives the trace level RestartTrace needs, and connections open only once the configured Conexion
// is known.
void TDMPrincipal::AfterConstruction() {
  InitApp = ObjetoArranque();
  if (InitApp) {
    AppName = DatoArranque("NombreApp");
    CarpetaPrograma = DatoArranque("CarpetaPrograma");
    NombrePrograma = DatoArranque("NombrePrograma");
    CarpetaActual = DatoArranque("CarpetaActual");
    CarpetaPersonal = DatoArranque("CarpetaPersonal");
    CarpetaArranque = DatoArranque("CarpetaArranque");
    TraceFileName = DatoArranque("TraceFileName");
    XMLFileName = DatoArranque("XMLFileName");
  }
  ReadConfig();
  RestartTrace();
  // The HostName environment variable wins over the machine's own host name.
  HostName = qEnvironmentVariable("HostName", QHostInfo::localHostName());
  UsuarioSO = qEnvironmentVariable("USER");
  AbrirConexiones();
  if (!conexiones_.empty()) SetConexionActual(0);
  SetVariable("FILTROS_PUEDEN_IGNORAR_MAYUS_MINUS", "S");
  SetVariable("OJEAR_FILTRAR", "S");
  if (Application()) {
    // The previous handlers are saved before being replaced, for the destructor to restore.
    savedIdle_ = Application()->OnIdle;
    savedException_ = Application()->OnException;
    handlersInstalled_ = true;
    Application()->OnIdle = [this](QObject* sender, bool& done) { AppPropsIdle(sender, done); };
    // A null handler installs AppPropsException as the application's exception handler.
    SetOnException(nullptr);
    savedMessageDlg_ = AppHooks().MessageDlg;
    AppHooks().MessageDlg = [this](const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int help,
                                   TMsgDlgButtons porDefecto) {
      // The saved platform hook is passed along for messages whose buttons the program's box does
      // not handle.
      return MensajeDelPrograma(msg, type, buttons, help, porDefecto, savedMessageDlg_);
    };
  }
  if (TFormBase* main = MainFormBase()) main->SetDMPrincipal(this);
  TDataModule::AfterConstruction();
}

void TDMPrincipal::RestartTrace() {
  // The trace is restarted only when a level is set, differs from the start-up object's
  // TraceLevel, and there is a trace file.
  if (NivelDebug == tlNone || !InitApp || NivelDebug == TTraceLevel(InitApp->property("TraceLevel").toInt()) ||
      TraceFileName.isEmpty())
    return;
  // The previous trace file is kept through BackupFile before InitTrace starts a new one at
  // NivelDebug.
  BackupFile(TraceFileName, ".old%", 10, false);
  InitTrace(NivelDebug, TraceFileName, QString(), -1, false, false);
}

void TDMPrincipal::ReadConfig() {
  const QString conexionPorDefecto = ConexionPorDefecto(CarpetaPrograma);
  // Without a configuration file name, only the default connection and the export folder are set;
  // the other fields keep their values.
  if (XMLFileName.isEmpty()) {
    Conexion = conexionPorDefecto;
    PrepararCarpetaExport();
    return;
  }
  // Recorded before Open so CrearConexion can tell a first start that has no file yet.
  sinConfiguracion_ = !QFileInfo::exists(XMLFileName);
  const auto config = TXMLConfig::Open(XMLFileName);
  const auto valor = [&config](const char* section, const char* key, const QString& def = QString()) {
    return config->GetValue(section, key, def);
  };
  Conexion = valor(kSeccionBD, "Conexion", conexionPorDefecto);
  Usuario = valor(kSeccionBD, "Usuario");
  Grupo = valor(kSeccionBD, "Grupo");
  Clave = LeerClave(*config);
  Formulario = valor("AUTOSTART", "Formulario");
  // The "n/a" default means the key is absent, and NivelDebug then keeps its current level.
  if (const QString nivel = valor("DEBUG", "NivelDebug", "n/a"); nivel != QLatin1String("n/a"))
    NivelDebug = TraceLevelFromName(nivel);
  // Flags are true only for "S"; any other text, an empty one included, reads as false.
  Desarrollando = valor("DEBUG", "Desarrollando", "N") == QLatin1String("S");
  IgnorarMayusMinus = valor("INTERFAZ", "IgnorarMayusMinus", "N") == QLatin1String("S");
  EmailFrom = valor("EMAIL", "From");
  ToMRU = valor("EMAIL", "ToMRU");
  CcMRU = valor("EMAIL", "CcMRU");
  BccMRU = valor("EMAIL", "BccMRU");
  AsuntoMRU = valor("EMAIL", "AsuntoMRU");
  CarpetaExport = valor("CARPETA", "Export");
  ProgramaHojaCalculo = valor("CARPETA", "ProgramaHojaCalculo");
  const auto segundos = [&valor](const char* key) {
    bool numero = false;
    const int leido = valor(kSeccionBD, key).toInt(&numero);
    // A non-number or a negative value gives 300: "-5" and "abc" both read as 300, while "60"
    // stays 60.
    return numero && leido >= 0 ? leido : 300;
  };
  SegundosInactividad = segundos("SegundosInactividad");
  SegundosMaxTransaccion = segundos("SegundosMaxTransaccion");
  PrepararCarpetaExport();
}

void TDMPrincipal::PrepararCarpetaExport() {
  // Nothing to build without a personal folder and an application name.
  if (CarpetaPersonal.isEmpty() && AppName.isEmpty()) return;
  // Joined without a separator, so CarpetaPersonal is expected to end in one.
  const QString base = CarpetaPersonal + AppName;
  const QString export_ = IncludeTrailingPathDelimiter(base) + QStringLiteral("Export");
  // The program's own export folder is the user's alone (another local user neither reads nor
  // replaces an export), also when an earlier start made it open to others.
  if (!CarpetaExport.isEmpty() && CarpetaExport != export_) return;
  const bool hecha = MakePrivateFolder(export_);
  // When no folder was configured, it falls back to the base folder if the private folder could
  // not be made.
  if (CarpetaExport.isEmpty()) CarpetaExport = hecha ? export_ : base;
}

// Writes back every value ReadConfig reads, protecting the password again, then flushes once.
void TDMPrincipal::WriteConfig() {
  if (XMLFileName.isEmpty()) return;
  const auto config = TXMLConfig::Open(XMLFileName);
  const auto poner = [&config](const char* section, const char* key, const QString& value) {
    config->SetValue(section, key, value);
  };
  poner(kSeccionBD, "Conexion", Conexion);
  poner(kSeccionBD, "Usuario", Usuario);
  poner(kSeccionBD, "Grupo", Grupo);
  EscribirClave(*config, Clave);
  poner("AUTOSTART", "Formulario", Formulario);
  poner("DEBUG", "NivelDebug", TraceLevelName(NivelDebug));
  poner("DEBUG", "Desarrollando", SiNo(Desarrollando));
  poner("INTERFAZ", "IgnorarMayusMinus", SiNo(IgnorarMayusMinus));
  poner("EMAIL", "From", EmailFrom);
  poner("EMAIL", "ToMRU", ToMRU);
  poner("EMAIL", "CcMRU", CcMRU);
  poner("EMAIL", "BccMRU", BccMRU);
  poner("EMAIL", "AsuntoMRU", AsuntoMRU);
  poner("CARPETA", "Export", CarpetaExport);
  poner("CARPETA", "ProgramaHojaCalculo", ProgramaHojaCalculo);
  poner(kSeccionBD, "SegundosInactividad", QString::number(SegundosInactividad));
  poner(kSeccionBD, "SegundosMaxTransaccion", QString::number(SegundosMaxTransaccion));
  config->Flush();
}

TAction* TDMPrincipal::Accion(const QString& Nombre) const {
  // Null when no component has that name or it is not an action.
  return qobject_cast<TAction*>(ObjectOf(FindComponent(Nombre)));
}

// Only forms deriving from TFormBase receive the notification.
void TDMPrincipal::NotificarForms(bool Flag, int Dato) {
  TScreen* screen = Screen();
  for (int i = 0; screen && i < screen->FormCount(); ++i)
    if (auto* form = qobject_cast<TFormBase*>(screen->Forms(i))) form->Notificacion(Flag, Dato);
}

bool TDMPrincipal::TieneOjear(QObject* Control) const { return CampoTieneOjear(Control); }

bool TDMPrincipal::EjecutarAccion(TAction* Accion) {
  // Handled is cleared before the action runs, so the result is whatever the action's handlers set
  // during Execute.
  Handled = false;
  Accion->Execute();
  return Handled;
}

int TDMPrincipal::IndiceConexion(const QString& Nombre) const {
  // Exact, case-sensitive match; -1 when not listed.
  for (int i = 0; i < int(conexiones_.size()); ++i)
    if (conexiones_[i].Conexion == Nombre) return i;
  return -1;
}

void TDMPrincipal::AbrirConexiones() {
  // Names are separated by ';' and empty ones are dropped: "a.fdb;b.fdb;a.fdb" makes two modules
  // and leaves indiceActual_ at 0.
  for (const QString& word : Conexion.split(';', Qt::SkipEmptyParts)) {
    indiceActual_ = -1;
    // Connection strings name files: "X" and "x" are two connections, a repeated one is skipped.
    const int existing = IndiceConexion(word);
    if (existing >= 0) {
      indiceActual_ = existing;
      continue;
    }
    // The entry is pushed and made current before the module is created, so GetConnectionStr
    // answers this name while CrearConexion runs.
    indiceActual_ = int(conexiones_.size());
    conexiones_.push_back({word});
    TDM* dm = CrearConexion(word);
    conexiones_[indiceActual_].Modulo = dm;
  }
}

// On a first start without configuration file, a failed connection says where to name the
// database (the file is written complete when the module goes).
TDM* TDMPrincipal::CrearConexion(const QString& conexion) {
  // With a configuration file, creation errors propagate unchanged.
  if (!sinConfiguracion_) return ClaseConexion(this);
  try {
    return ClaseConexion(this);
  } catch (...) {
    const TMensajeErrorBD mensaje = MensajeErrorBD(std::current_exception(), nullptr);
    // The database error's text and details are kept, and the file and keys to edit are added.
    throw EArranqueRechazado(
        QStringLiteral("No se puede abrir la base de datos \"%1\". %2\nRevise el fichero de configuración %3: "
                       "la base de datos se indica en el valor Conexion de la sección BASE_DE_DATOS, "
                       "con Usuario y Clave.")
            .arg(conexion, mensaje.Texto, XMLFileName),
        mensaje.Detalles);
  }
}

QString TDMPrincipal::GetConnectionStr() const {
  // Throws when no connection is current, for example with an empty Conexion.
  if (indiceActual_ < 0 || indiceActual_ >= int(conexiones_.size()))
    throw Exception(
        QStringLiteral("TDMPrincipal.GetConnectionStr error interno: Index fuera del rango (%1).").arg(indiceActual_));
  return conexiones_[indiceActual_].Conexion;
}

TDM* TDMPrincipal::ConexionEn(int index) const {
  return index >= 0 && index < int(conexiones_.size()) ? conexiones_[index].Modulo : nullptr;
}

TDM* TDMPrincipal::GetConexionActual() const { return ConexionEn(indiceActual_); }

void TDMPrincipal::SetConexionActual(int Indice) {
  TDM* nueva = ConexionEn(Indice);
  // An index with no module is ignored and the current connection stays.
  if (!nueva) return;
  // The previous module is disconnected only when it is a different one; the new one is always
  // connected and given to the main form.
  if (TDM* anterior = ConexionEn(indiceActual_); anterior && indiceActual_ != Indice) anterior->SetConectado(false);
  indiceActual_ = Indice;
  nueva->SetConectado(true);
  if (TFormBase* main = MainFormBase()) main->SetDataModule(nueva);
}

void TDMPrincipal::EnviarATodas(const QString& Ruta) {
  // Modules that are not connected do not receive the path.
  for (const TConexionConfigurada& conexion : conexiones_)
    if (TDM* dm = conexion.Modulo; dm && dm->Conectado()) dm->SetExcelPath(Ruta);
}

void TDMPrincipal::SetModoPruebas(bool Valor) {
  if (Valor == ModoPruebas) return;
  // The mode changes only after every secondary form closes; otherwise it throws and ModoPruebas
  // keeps its value.
  if (!CerrarFormsSecundarios())
    throw Exception(
        QStringLiteral("Antes de cambiar el modo de prueba hay que cerrar todas las ventanas de la aplicación."));
  for (const TConexionConfigurada& conexion : conexiones_)
    if (TDM* dm = conexion.Modulo; dm && dm->Conectado()) dm->SetSimulacion(Valor ? 3 : 1);
  ModoPruebas = Valor;
}

// ---- the active form, control and data source -------------------------------------------------

TForm* TDMPrincipal::GetFormActivo() const {
  TForm* main = Application() ? Application()->MainForm() : nullptr;
  TScreen* screen = Screen();
  // Only an MDI main form has an active child; otherwise null.
  if (!main || !screen || main->FormStyle() != fsMDIForm) return nullptr;
  // The screen lists the most recently activated form first.
  for (int i = 0; i < screen->FormCount(); ++i)
    if (TForm* form = screen->Forms(i); form->FormStyle() == fsMDIChild && form->isVisible()) return form;
  return nullptr;
}

TForm* TDMPrincipal::GetActiveForm() const { return Screen() ? Screen()->ActiveForm() : nullptr; }

ControlCore* TDMPrincipal::GetControlActivo() const {
  TForm* form = GetActiveForm();
  return form ? form->ActiveControl() : nullptr;
}

ControlCore* TDMPrincipal::GetControlDatosActivo() const { return GetControlDatos(GetActiveForm()); }

QObject* TDMPrincipal::GetDataSourceActivo() const {
  ControlCore* control = GetControlDatosActivo();
  // A null control gives DataSourceDe a null widget.
  return DataSourceDe(control ? control->Widget() : nullptr);
}

bool TDMPrincipal::DataSetActivo(QObject* DataSource) const {
  auto* source = qobject_cast<TDataSource*>(DataSource);
  // False for anything that is not a TDataSource, or that has no dataset or an inactive one.
  return source && source->DataSet() && source->DataSet()->Active();
}

TField* TDMPrincipal::GetCampoActivo() const {
  ControlCore* control = GetControlDatosActivo();
  return control ? GetCampoControl(control->Widget()) : nullptr;
}

// ---- application handlers ---------------------------------------------------------------------

void TDMPrincipal::AppPropsIdle(QObject*, bool&) {
  // Called when the application is idle: refreshes the active form's title, and the main form's
  // too when it is another form.
  auto* activa = qobject_cast<TKelFormBase*>(GetActiveForm());
  if (!activa) return;
  activa->PonerTitulo();
  auto* main = qobject_cast<TKelFormBase*>(Application()->MainForm());
  if (main && main != activa) main->PonerTitulo();
}

TDM* TDMPrincipal::ConexionDe(const std::exception_ptr& error) const {
  // Only engine errors name a database; for any other error, or no match, the current connection
  // is answered, which may be null.
  const auto* engineError = ExceptionAs<EIBError>(error);
  QObject* database = engineError ? engineError->Database() : nullptr;
  for (const TConexionConfigurada& conexion : conexiones_)
    if (TDM* dm = conexion.Modulo; database && dm && dm->IBDBProd() == database) return dm;
  return GetConexionActual();
}

void TDMPrincipal::AppPropsException(QObject*, const std::exception_ptr& E) {
  // The hourglass is cleared so the error box is not shown under a busy cursor.
  if (ScreenCursor() == crHourGlass) SetScreenCursor(crDefault);
  MostrarError(E, ConexionDe(E));
}

void TDMPrincipal::MostrarError(const std::exception_ptr& E, TDM* dm) {
  const TMensajeErrorBD mensaje = MensajeErrorBD(E, dm);
  if (!mensaje.Detalles.isEmpty()) Log(tlError, mensaje.Texto + QStringLiteral("\nDetalles: ") + mensaje.Detalles);
  // A lost connection is not shown as an error: it starts the retry question, or is only logged
  // while that question is already open.
  if (dm && ConexionPerdida(mensaje.Categoria)) {
    // The errors of the other forms and timers while the question is open say nothing new.
    if (recuperando_)
      Log(tlWarning, mensaje.Texto + " " + mensaje.Detalles);
    else
      RecuperarConexion(*dm, mensaje.Texto);
    return;
  }
  Log(tlTrace, QStringLiteral("Mostrar excepción"));
  try {
    // The error box itself may throw; that error is shown in turn, resolved to its own connection.
    MostrarErrorBD(E, mensaje, dm);
  } catch (...) {
    // The answer needed the server (Recargar): what it met is told in turn.
    const std::exception_ptr error = std::current_exception();
    MostrarError(error, ConexionDe(error));
    return;
  }
  Log(tlTrace, QStringLiteral("Excepción mostrada"));
}

void TDMPrincipal::ReintentarSiSePierde(const std::function<void()>& Accion) {
  // After a successful reconnect the whole action runs again, so it must be one that can be
  // repeated.
  for (;;) {
    try {
      Accion();
      return;
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      TDM* dm = ConexionDe(error);
      const TMensajeErrorBD mensaje = MensajeErrorBD(error, dm);
      // Rethrown unchanged while a recovery is already open, without a module, or when the error
      // is not a lost connection.
      if (recuperando_ || !dm || !ConexionPerdida(mensaje.Categoria)) throw;
      Log(tlWarning, mensaje.Texto + " " + mensaje.Detalles);
      if (!RecuperarConexion(*dm, mensaje.Texto)) throw;
    }
  }
}

bool TDMPrincipal::RecuperarConexion(TDM& dm, const QString& texto) {
  std::vector<std::exception_ptr> fallos;
  // The failed edits returned by the reconnect are collected in fallos.
  if (!PreguntarYReconectar(dm, texto, fallos)) {
    // Salir: nothing more is tried on the lost connection, so that the forms close without
    // messages; what was not committed is lost with it.
    Log(tlWarning, QStringLiteral("Salir tras perder la conexión: el programa termina"));
    // Only modules marked as lost are dropped; the others close normally as the program
    // terminates.
    for (const TConexionConfigurada& configurada : conexiones_)
      if (TDM* conexion = configurada.Modulo; conexion && conexion->ConexionPerdida())
        conexion->IBDBProd()->DropConnection();
    if (Application()) Application()->Terminate();
    return false;
  }
  // Attached again; each edit that could not be posted is told as it would be without the loss.
  for (const std::exception_ptr& fallo : fallos) MostrarError(fallo, &dm);
  return true;
}

bool TDMPrincipal::PreguntarYReconectar(TDM& dm, QString texto, std::vector<std::exception_ptr>& fallos) {
  recuperando_ = true;
  // The guard clears recuperando_ on every return path except the exit path below.
  auto fin = qScopeGuard([this] { recuperando_ = false; });
  dm.SetConexionPerdida(true);
  // Each retry uses the latest lost-connection text; refusing to retry means leaving the program.
  while (PreguntaReintentar(texto)) {
    try {
      fallos = dm.Reconectar();
    } catch (...) {
      const TMensajeErrorBD mensaje = MensajeErrorBD(std::current_exception(), &dm);
      Log(tlWarning, "Reintentar: " + mensaje.Texto + " " + mensaje.Detalles);
      if (ConexionPerdida(mensaje.Categoria)) {
        // A retry that loses the connection again only changes the text and asks once more.
        texto = mensaje.Texto;
        continue;
      }
      // Any other error while reconnecting counts as attached and is shown after the question,
      // with the failed edits.
      fallos.push_back(std::current_exception());
    }
    return true;
  }
  // The program ends: the errors met meanwhile are not asked about again.
  fin.dismiss();
  return false;
}

void TDMPrincipal::SetOnException(const TExceptionEvent& Value) {
  // A null handler means AppPropsException; the chosen one is kept and also given to the
  // application when there is one.
  onException_ =
      Value ? Value : [this](QObject* sender, const std::exception_ptr& error) { AppPropsException(sender, error); };
  if (Application()) Application()->OnException = onException_;
}

}  // namespace ov
