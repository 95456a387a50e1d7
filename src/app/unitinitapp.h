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

class TInitApp : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString NombreApp READ NombreApp)
  Q_PROPERTY(QString AppVersion READ AppVersion)
  Q_PROPERTY(QString CarpetaPrograma READ CarpetaPrograma)
  Q_PROPERTY(QString NombrePrograma READ NombrePrograma)
  Q_PROPERTY(QString CarpetaActual READ CarpetaActual)
  Q_PROPERTY(QString CarpetaPersonal READ CarpetaPersonal)
  Q_PROPERTY(QString CarpetaArranque READ CarpetaArranque)
  Q_PROPERTY(QString CarpetaConfigSys READ CarpetaConfigSys)
  Q_PROPERTY(QString CarpetaConfig READ CarpetaConfig)
  Q_PROPERTY(QString TraceFileName READ TraceFileName)
  Q_PROPERTY(QString XMLFileName READ XMLFileName)
  Q_PROPERTY(int TraceLevel READ TraceLevelValue)

 public:
  // The running program with the process's arguments.
  explicit TInitApp(const QString& AppName);
  // ProgramFile: the program file as started; Argumentos: its arguments without the program.
  TInitApp(const QString& AppName, const QString& ProgramFile, const QStringList& Argumentos);
  ~TInitApp() override;

  QString NombreApp() const { return nombreApp_; }
  QString AppVersion() const { return appVersion_; }
  QString CarpetaPrograma() const { return carpetaPrograma_; }
  QString NombrePrograma() const { return nombrePrograma_; }
  QString CarpetaActual() const { return carpetaActual_; }
  QString CarpetaPersonal() const { return carpetaPersonal_; }
  QString CarpetaArranque() const { return carpetaConfig_; }
  QString CarpetaConfigSys() const { return carpetaConfigSys_; }
  QString CarpetaConfig() const { return carpetaConfig_; }
  QString TraceFileName() const { return traceFileName_; }
  QString XMLFileName() const { return xmlFileName_; }
  QString XMLSourceFileName() const { return xmlSourceFileName_; }
  TTraceLevel TraceLevel() const { return traceLevel_; }
  int TraceLevelValue() const { return traceLevel_; }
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
  // True when a newer build has been started and this instance must end.
  bool CheckUpdate();

  // How CheckUpdate starts a program (default: StartProgram) and tests the connection.
  TArrancarPrograma Arrancar;
  TAbrirBaseDeDatos AbrirBaseDeDatos;

 private:
  void IniciarTrace(TTraceLevel Level, bool Rotar);
  bool ComprobarVersion(TIBTransaction& Transaction);
  void ActualizarEjecutable(TIBTransaction& Transaction, const QString& Firma, const QString& Clave,
                            QString& CopyName);
  void CopiarFicheros();
  bool ArrancarCopia(const QString& CopyName, const QString& Firma, const QString& ClavePublica);

  QString nombreApp_, appVersion_, carpetaPrograma_, nombrePrograma_, carpetaActual_, carpetaPersonal_,
      carpetaConfigSys_, carpetaConfig_, traceFileName_, xmlFileName_, xmlSourceFileName_;
  TTraceLevel traceLevel_ = tlNone;
  TTraceLevel traceLevelParam_ = tlNone;
  bool noActualizar_ = false;
  bool desarrollando_ = false;
  QString conexion_, usuario_, grupo_, clave_, ficherosCopiar_, carpetaFicheros_;
};

// The start-up object of the run (null when there is none).
TInitApp* InitApp();

}  // namespace ov
