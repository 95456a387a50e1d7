// The start-up object: the installation's folders and file names, the command-line switches,
// the trace log, the per-user configuration file and the self-update from table EJECUTABLES.
#pragma once

#include "foundation/trace.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace ov {

class TIBTransaction;

// Starts a program (arguments as a list) in a working folder; a result below 32 is a failure.
using TArrancarPrograma =
    std::function<int(const QString& Programa, const QStringList& Argumentos, const QString& Carpeta)>;
// Tests a connection, possibly letting the user change the four values; false when cancelled.
using TAbrirBaseDeDatos = std::function<bool(QString& Conexion, QString& Usuario, QString& Grupo, QString& Clave)>;

// The command line: "-d"/"-t" trace, "-r" no update check, anything else (the last one) the
// configuration file. Switches are compared exactly.
struct TArgumentos {
  TTraceLevel TraceLevel = tlNone;
  bool NoActualizar = false;
  QString Fichero;
};
TArgumentos ParsearArgumentos(const QStringList& Argumentos);

// Whether the start folder needs the database's build (the running build being older): always
// when the program runs from the start folder or the start folder has no copy, else when the
// copy's version is older than the database's.
bool DecidirActualizar(bool DesdeCarpetaArranque, bool ExisteCopia, const QString& VersionCopia,
                       const QString& VersionBD);

// The start-up object: lives for the whole run. It registers itself with the framework, which
// reads its folders and file names by property name.
class TInitApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString NombreApp MEMBER NombreApp)
  Q_PROPERTY(QString AppVersion MEMBER AppVersion)
  Q_PROPERTY(QString CarpetaPrograma MEMBER CarpetaPrograma)
  Q_PROPERTY(QString NombrePrograma MEMBER NombrePrograma)
  Q_PROPERTY(QString CarpetaActual MEMBER CarpetaActual)
  Q_PROPERTY(QString CarpetaPersonal MEMBER CarpetaPersonal)
  Q_PROPERTY(QString CarpetaArranque MEMBER CarpetaArranque)
  Q_PROPERTY(QString CarpetaConfigSys MEMBER CarpetaConfigSys)
  Q_PROPERTY(QString CarpetaConfig MEMBER CarpetaConfig)
  Q_PROPERTY(QString TraceFileName MEMBER TraceFileName)
  Q_PROPERTY(QString XMLFileName MEMBER XMLFileName)
  Q_PROPERTY(int TraceLevel READ TraceLevelValue)

 public:
  // The running program with the process's arguments.
  explicit TInitApp(const QString& AppName);
  // ProgramFile: the program file as started; Argumentos: its arguments without the program.
  TInitApp(const QString& AppName, const QString& ProgramFile, const QStringList& Argumentos);

  QString NombreApp;
  QString AppVersion;
  QString CarpetaPrograma;
  QString NombrePrograma;
  QString CarpetaActual;
  QString CarpetaPersonal;
  QString CarpetaArranque;
  QString CarpetaConfigSys;
  QString CarpetaConfig;
  QString TraceFileName;
  QString XMLFileName;
  // The level the trace runs at.
  TTraceLevel TraceLevel = tlNone;
  int TraceLevelValue() const { return TraceLevel; }

  QString XMLSourceFileName() const { return xmlSourceFileName_; }
  bool Desarrollando() const { return desarrollando_; }
  QString Conexion() const { return conexion_; }
  QString Usuario() const { return usuario_; }
  QString Grupo() const { return grupo_; }
  QString Clave() const { return clave_; }
  // The public key that a build must be signed with: CarpetaConfigSys + the program's name + ".pub".
  QString ClavePublicaFileName() const;
  // The arguments of the restarted program: "-r", the configuration file, "-d" when the command
  // line asked for tracing.
  QStringList ArgumentosReinicio() const;

  // Seeds XMLFileName from XMLSourceFileName when it is missing (never overwrites it).
  void CopyConfig();
  void ReadConfig();
  void WriteConfig();
  // True when a newer build has been started and this instance must end. After the application
  // was terminated (a signal in one of its dialogs) nothing is copied or started.
  bool CheckUpdate();

  // How CheckUpdate starts a program (default: StartProgram) and tests the connection (default:
  // AbrirBaseDeDatos, whose credentials dialog shows when Ctrl is held or the attach fails).
  TArrancarPrograma Arrancar;
  TAbrirBaseDeDatos AbrirBaseDeDatos;

 private:
  // The build of EJECUTABLES that is newer than the running one, with its signature and the key
  // it must be signed with.
  struct TEjecutableBD {
    QString version, firma, clavePublica;
  };
  void IniciarTrace(TTraceLevel Level, bool Rotar);
  // Tells the user that the configuration file could not be read and where its copy is.
  bool AvisarConfiguracionIlegible();
  // Tests the first connection (with the credentials dialog when needed), writes the values back
  // and answers the tested connection string.
  QString ProbarConexion();
  bool ComprobarVersion(TIBTransaction& Transaction);
  // Empty when the file is the build: signed for the program's name and the build's version, and
  // carrying that version itself; otherwise why not.
  QString ComprobarEjecutable(const QString& Fichero, const TEjecutableBD& Build) const;
  void ActualizarEjecutable(TIBTransaction& Transaction, const TEjecutableBD& Build, QString& CopyName);
  // The companion files of FicherosCopiar, each with its signature beside it in CarpetaFicheros
  // (the file's name + ".firma") over its name, its version (the one it carries, else the build's)
  // and its content; a file that cannot be copied or is refused is logged and skipped.
  void CopiarFicheros(const TEjecutableBD& Build);
  bool ArrancarCopia(const QString& CopyName, const TEjecutableBD& Build);

  QString xmlSourceFileName_;
  TTraceLevel traceLevelParam_ = tlNone;
  bool noActualizar_ = false;
  bool desarrollando_ = false;
  QString conexion_, usuario_, grupo_, clave_, ficherosCopiar_, carpetaFicheros_;
};

}  // namespace ov
