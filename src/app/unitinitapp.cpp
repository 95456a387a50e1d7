/*
 * Prepares a program start and, when the database holds a newer signed build, replaces the running
 * program with it. The constructor works out the folders, parses the arguments, starts the trace
 * and copies the system configuration to the user's. CheckUpdate then reads that configuration and
 * tests the connection, possibly through the AbrirBaseDeDatos dialog, writing the chosen one back.
 * Unless developing or started with -r, it compares the program's version with its EJECUTABLES
 * row. When the database build is newer, signed and a public key exists, the copy in the start
 * folder (the user's config folder) is updated, companion files are copied under signature checks,
 * and that copy is started with -r. A true result means the copy was started.
 */
#include "app/unitinitapp.h"

#include "dbservices/keldbcopy.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "foundation/kelfileutils.h"
#include "framework/errorbd.h"
#include "framework/unitdlgabrirbd.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdmprincipal.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/fileutils.h"
#include "platform/folders.h"
#include "platform/guards.h"
#include "platform/gui/guiapplication.h"
#include "platform/procstart.h"
#include "platform/signature.h"
#include "platform/xmlconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace ov {

namespace {

const QString kInstalacion = QStringLiteral("INSTALACION");
const QString kBaseDeDatos = QStringLiteral("BASE_DE_DATOS");
const QString kDebug = QStringLiteral("DEBUG");

// An empty folder stays empty instead of becoming a lone delimiter.
QString ConDelimitador(const QString& folder) {
  return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder);
}

QString SinExtension(const QString& name) { return ChangeFileExt(name, QString()); }

// The words of a list separated by ";" (runs of ";" count as one).
QStringList Palabras(const QString& text) { return text.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

const QString kExtensionFirma = QStringLiteral(".firma");

QString LeerFichero(const QString& fileName) {
  QFile file(fileName);
  // A missing or unreadable file gives an empty string, which callers read as "no key" or "no
  // signature".
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QString();
}

// What the user reads of a failed update: a Spanish sentence first, the system's or the server's
// own text as details.
TMensajeErrorBD MensajeActualizacion(const std::exception_ptr& Error) {
  // File-copy errors are checked first so their own details are kept, then server errors, then
  // other Exceptions; anything else gets a generic sentence.
  if (const auto* e = ExceptionAs<EFileCopyError>(Error)) return {e->Message(), e->Details()};
  if (ExceptionAs<EIBError>(Error)) return MensajeErrorBD(Error, nullptr);
  if (ExceptionAs<Exception>(Error)) return {ExceptionMessage(Error), QString()};
  return {QStringLiteral("No se ha podido escribir el ejecutable nuevo."), ExceptionMessage(Error)};
}

// Why a companion is refused (its name leaves the start folder or names a file of the database
// engine), else empty.
QString NoSeCopia(const QString& Nombre) {
  // Backslashes are turned into slashes first, so "..\x", "a/../b", an absolute path and an empty
  // part (as in "a//b") are all refused.
  const QStringList partes = QString(Nombre).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
  if (QDir::isAbsolutePath(Nombre) || partes.contains(QStringLiteral("..")) || partes.contains(QString()))
    return QStringLiteral("el nombre sale de la carpeta de arranque.");
  if (IsEngineFile(Nombre)) return QStringLiteral("es un fichero del cliente de la base de datos.");
  return QString();
}

// Whether two files hold the same bytes; false when either cannot be read.
bool MismoContenido(const QString& a, const QString& b) {
  QFile fa(a), fb(b);
  // Different sizes end the check at once; otherwise the files are compared in 64 KiB blocks.
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size()) return false;
  while (!fa.atEnd())
    if (fa.read(65536) != fb.read(65536)) return false;
  return true;
}

// Whether the companion at source replaces the one at target, as the program replaces itself: a
// file that carries a version only a file of an older one (or of none); any other when its content
// is another (it is signed under the build it comes with, so it is that build's).
bool CompanionAReemplazar(const QString& source, const QString& versionOrigen, const QString& target) {
  // An unversioned file is replaced when its bytes differ, or when either side cannot be read. A
  // versioned one is replaced when the target has no version or an older one.
  if (versionOrigen.isEmpty()) return !MismoContenido(source, target);
  const QString versionDestino = GetFileVersion(target);
  return versionDestino.isEmpty() || CompareVersions(versionDestino, versionOrigen) == -1;
}

}  // namespace

TArgumentos ParsearArgumentos(const QStringList& Argumentos) {
  TArgumentos result;
  for (const QString& argumento : Argumentos) {
    // Any other argument names the configuration file, the last one winning: "-d conf.xml" gives
    // tracing and conf.xml.
    if (argumento == QLatin1String("-d") || argumento == QLatin1String("-t")) {
      result.TraceLevel = tlTrace;
    } else if (argumento == QLatin1String("-r")) {
      result.NoActualizar = true;
    } else {
      result.Fichero = argumento;
    }
  }
  return result;
}

bool DecidirActualizar(bool DesdeCarpetaArranque, bool ExisteCopia, const QString& VersionCopia,
                       const QString& VersionBD) {
  // Running from the start folder, or having no copy there, always updates. Otherwise only a copy
  // older than the database's version is updated: copy 2.1 against 2.3 updates, while copy 2.3
  // does not.
  if (DesdeCarpetaArranque || !ExisteCopia) return true;
  return CompareVersions(VersionCopia, VersionBD) == -1;
}

TInitApp::TInitApp(const QString& AppName)
    : TInitApp(AppName, QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1)) {}

TInitApp::TInitApp(const QString& AppName, const QString& ProgramFile, const QStringList& Argumentos) {
  Arrancar = StartProgram;
  AbrirBaseDeDatos = ov::AbrirBaseDeDatos;
  NombreApp = AppName;
  const QString programa = ExpandFileName(ProgramFile);
  // The version is read from the executable file itself.
  AppVersion = GetFileVersion(programa);
  CarpetaPrograma = ExtractFilePath(programa);
  NombrePrograma = ExtractFileName(programa);
  if (NombreApp.isEmpty()) NombreApp = SinExtension(NombrePrograma);

  const QString carpeta = SinExtension(NombrePrograma);
  CarpetaActual = ConDelimitador(QDir::currentPath());
  CarpetaPersonal = UserProfileFolder();
  CarpetaConfigSys = SystemConfigFolder(carpeta);
  CarpetaConfig = UserConfigFolder(carpeta);
  // The start folder is the user's config folder, so the updated copy lives there.
  CarpetaArranque = CarpetaConfig;
  // What earlier runs left there (the trace, the configuration, copies) is the user's alone.
  CloseToOthers(CarpetaConfig);

  const TArgumentos argumentos = ParsearArgumentos(Argumentos);
  TraceLevel = argumentos.TraceLevel;
  noActualizar_ = argumentos.NoActualizar;
  traceLevelParam_ = TraceLevel;
  // With a named file, the source is that path and the working copy has the same name in the
  // user's config folder. Otherwise both use the program's name with ".xml", the source being in
  // the system config folder.
  if (!argumentos.Fichero.isEmpty()) {
    xmlSourceFileName_ = ExpandFileName(argumentos.Fichero);
    XMLFileName = CarpetaConfig + ExtractFileName(argumentos.Fichero);
  } else {
    const QString nombre = ChangeFileExt(NombrePrograma, QStringLiteral(".xml"));
    xmlSourceFileName_ = CarpetaConfigSys + nombre;
    XMLFileName = CarpetaConfig + nombre;
  }
  TraceFileName = ExtractFilePath(XMLFileName) + ChangeFileExt(NombrePrograma, QStringLiteral(".log"));
  // Older traces are kept aside only when tracing is on.
  IniciarTrace(TraceLevel, TraceLevel != tlNone);

  Log(tlTrace, (QStringList{ProgramFile} + Argumentos).join(QLatin1Char(' ')));
  const std::pair<const char*, const QString*> miembros[] = {{"AppVersion: ", &AppVersion},
                                                             {"CarpetaPrograma: ", &CarpetaPrograma},
                                                             {"NombrePrograma: ", &NombrePrograma},
                                                             {"CarpetaActual: ", &CarpetaActual},
                                                             {"CarpetaPersonal: ", &CarpetaPersonal},
                                                             {"CarpetaArranque: ", &CarpetaArranque},
                                                             {"CarpetaConfigSys: ", &CarpetaConfigSys},
                                                             {"CarpetaConfig: ", &CarpetaConfig},
                                                             {"TraceFileName: ", &TraceFileName},
                                                             {"XMLFileName: ", &XMLFileName}};
  Log(tlTrace, QStringLiteral("NombreApp: ") + AppName);
  // Logs each folder and name worked out above, by its label.
  for (const auto& [etiqueta, valor] : miembros) Log(tlTrace, QLatin1String(etiqueta) + *valor);
  CopyConfig();
  RegistrarArranque(this);
}

void TInitApp::IniciarTrace(TTraceLevel Level, bool Rotar) {
  // The previous trace file is rotated out before a new one starts.
  if (Rotar) BackupFile(TraceFileName, QStringLiteral(".old%"), 10, false);
  InitTrace(Level, TraceFileName, QString(), -1, false, false);
}

void TInitApp::CopyConfig() {
  // Copies only once: never when both names match, when the source is missing, or when the user's
  // copy exists, so the user's edits are kept.
  if (XMLFileName == xmlSourceFileName_ || !FileExists(xmlSourceFileName_) || FileExists(XMLFileName)) return;
  if (CopyFile(xmlSourceFileName_, XMLFileName, true))
    QFile::setPermissions(XMLFileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString TInitApp::ClavePublicaFileName() const {
  return CarpetaConfigSys + ChangeFileExt(NombrePrograma, QStringLiteral(".pub"));
}

QStringList TInitApp::ArgumentosReinicio() const {
  QStringList argumentos{QStringLiteral("-r"), XMLFileName};
  // -r is always passed so the restarted copy does not update again; -d is passed only when this
  // start was traced.
  if (traceLevelParam_ != tlNone) argumentos << QStringLiteral("-d");
  return argumentos;
}

void TInitApp::ReadConfig() {
  const auto config = TXMLConfig::Open(XMLFileName);
  ficherosCopiar_ = config->GetValue(kInstalacion, QStringLiteral("FicherosCopiar"), QString());
  carpetaFicheros_ = ConDelimitador(config->GetValue(kInstalacion, QStringLiteral("CarpetaFicheros"), QString()));
  // Companion files default to the program's own folder.
  if (carpetaFicheros_.isEmpty()) carpetaFicheros_ = CarpetaPrograma;
  conexion_ = config->GetValue(kBaseDeDatos, QStringLiteral("Conexion"), ConexionPorDefecto(CarpetaPrograma));
  usuario_ = config->GetValue(kBaseDeDatos, QStringLiteral("Usuario"), QString());
  grupo_ = config->GetValue(kBaseDeDatos, QStringLiteral("Grupo"), QString());
  clave_ = LeerClave(*config);
  desarrollando_ = config->GetValue(kDebug, QStringLiteral("Desarrollando"), QStringLiteral("N")) == QLatin1String("S");
  const QString nivel = config->GetValue(kDebug, QStringLiteral("NivelDebug"), QStringLiteral("n/a"));
  // The "n/a" default keeps the level set by the command line.
  if (nivel != QLatin1String("n/a")) TraceLevel = TraceLevelFromName(nivel);
}

void TInitApp::WriteConfig() {
  const auto config = TXMLConfig::Open(XMLFileName);
  config->SetValue(kBaseDeDatos, QStringLiteral("Conexion"), conexion_);
  config->SetValue(kBaseDeDatos, QStringLiteral("Usuario"), usuario_);
  config->SetValue(kBaseDeDatos, QStringLiteral("Grupo"), grupo_);
  EscribirClave(*config, clave_);
  config->SetValue(kDebug, QStringLiteral("Desarrollando"), desarrollando_ ? QStringLiteral("S") : QStringLiteral("N"));
  config->Flush();
}

bool TInitApp::CheckUpdate() {
  ReadConfig();
  // The trace is restarted when the configuration asks for a level other than the command line's.
  if (TraceLevel != tlNone && TraceLevel != traceLevelParam_) IniciarTrace(TraceLevel, true);
  // An unreadable file leaves only defaults: the user names the database before anything opens it.
  const bool ilegible = AvisarConfiguracionIlegible();
  // The key warning is shown only when the file itself could be read.
  if (const QString aviso = AvisoClaveIlegible(*TXMLConfig::Open(XMLFileName)); !ilegible && !aviso.isEmpty())
    MostrarMensaje(aviso);
  // With a readable file, developing or -r skips even the connection test. With an unreadable one,
  // the user must still choose a database first.
  if (!ilegible && (desarrollando_ || noActualizar_)) return false;
  const QString conexion = ProbarConexion();
  if (desarrollando_ || noActualizar_) return false;

  // On the attachment the check of the credentials kept, which the program's connection takes next.
  TIBDatabase db;
  // No login prompt: the credentials come from the configuration.
  db.SetLoginPrompt(false);
  db.SetDatabaseName(conexion);
  ParametrosConexion(db, usuario_, grupo_, clave_);
  db.SetConnected(true);
  // The check only reads: in the database's read-only read-committed transaction, which the
  // attachment keeps open for the program's connection.
  TTransactionGuard<TIBTransaction> lectura(db.InternalTransaction());
  bool result = false;
  try {
    // Any exception from the version check goes to ArranqueRechazado, with the group and the
    // configuration file.
    result = ComprobarVersion(*db.InternalTransaction());
  } catch (...) {
    ArranqueRechazado(db, grupo_, XMLFileName);
  }
  lectura.Commit();
  if (!result) db.KeepAttachment();
  return result;
}

bool TInitApp::AvisarConfiguracionIlegible() {
  const auto config = TXMLConfig::Open(XMLFileName);
  if (config->LoadError().isEmpty()) return false;
  const QString copia = config->BackupFileName();
  MostrarMensaje(QStringLiteral("No se puede leer el fichero de configuración %1: %2.\n%3\nSe empieza con la "
                                "configuración por defecto: indique la base de datos, el usuario y la clave.")
                     .arg(XMLFileName, config->LoadError(),
                          FileExists(copia) ? QStringLiteral("Se ha guardado una copia en %1.").arg(copia)
                                            : QStringLiteral("No se ha podido guardar una copia en %1.").arg(copia)));
  return true;
}

QString TInitApp::ProbarConexion() {
  // The setting is a ";" list, and the first non-empty entry is tried. An empty setting gets an
  // extra empty entry, so "" becomes ["", ""], and the chosen connection "x" is saved as ";x".
  QStringList conexiones = conexion_.split(QLatin1Char(';'));
  const int primera =
      int(std::find_if(conexiones.cbegin(), conexiones.cend(), [](const QString& c) { return !c.isEmpty(); }) -
          conexiones.cbegin());
  if (primera == conexiones.size()) conexiones << QString();
  QString conexion = conexiones[primera];
  // The dialog may change the connection; the changed one replaces the tried entry and is saved.
  if (!AbrirBaseDeDatos(conexion, usuario_, grupo_, clave_))
    throw Exception(QStringLiteral("No se puede conectar con la base de datos"));
  conexiones[primera] = conexion;
  conexion_ = conexiones.join(QLatin1Char(';'));
  WriteConfig();
  return conexion;
}

bool TInitApp::ComprobarVersion(TIBTransaction& Transaction) {
  QString copyName = NombrePrograma;
  TIBQuery query;
  query.SetDatabase(Transaction.DefaultDatabase());
  query.SetTransaction(&Transaction);
  // Rows that depend on a version count only when that version is present in Z_CONTROL_VERSION.
  query.SQL()->SetText(QStringLiteral(
      "select a.EJEC_NOMBRE, a.EJEC_VERSION, a.EJEC_FIRMA from EJECUTABLES a left join Z_CONTROL_VERSION b "
      "on a.DEPENDE_DE_VERSION = b.NOMBRE where upper(a.EJEC_NOMBRE) = :ejecNombre and "
      "((a.DEPENDE_DE_VERSION is null) or (b.NOMBRE is not null)) "));
  // The name is compared in upper case on both sides.
  query.ParamByName(QStringLiteral("ejecNombre"))->SetAsString(NombrePrograma.toUpper());
  query.Open();
  // Only the first matching row is read.
  const bool hayFila = !query.Eof();
  const QString versionBD = hayFila ? query.FieldByName(QStringLiteral("EJEC_VERSION"))->AsString() : QString();
  const QString firma = hayFila ? query.FieldByName(QStringLiteral("EJEC_FIRMA"))->AsString().trimmed() : QString();
  query.Close();

  // With no row, or when this program's version is not older than the database's, nothing is
  // updated.
  if (!hayFila || CompareVersions(AppVersion, versionBD) != -1) {
    Log(tlTrace, QStringLiteral("Actualizar: No tenemos que hacer nada, seguimos funcionando."));
    return false;
  }
  Log(tlTrace, QStringLiteral("La versión en la base de datos es más nueva que la mía."));
  const TEjecutableBD build{versionBD, firma, LeerFichero(ClavePublicaFileName())};
  // An update needs both the public key file and a signature in the row.
  if (build.clavePublica.isEmpty() || firma.isEmpty()) {
    Log(tlWarning, build.clavePublica.isEmpty()
                       ? QStringLiteral("No se actualiza: falta la clave pública ") + ClavePublicaFileName()
                       : QStringLiteral("No se actualiza: la versión de la base de datos no está firmada."));
    return false;
  }

  // Folders are compared without regard to case.
  const bool desdeArranque = CarpetaArranque.compare(CarpetaPrograma, Qt::CaseInsensitive) == 0;
  const QString copia = CarpetaArranque + NombrePrograma;
  const bool existeCopia = FileExists(copia);
  const bool actualizar = DecidirActualizar(desdeArranque, existeCopia, GetFileVersion(copia), versionBD);
  if (!desdeArranque && existeCopia) {
    Log(tlTrace, actualizar ? QStringLiteral("La versión en la base de datos es más nueva que la de la carpeta de "
                                             "arranque (") +
                                  CarpetaArranque + QStringLiteral(").")
                            : QStringLiteral("El ejecutable de la carpeta de arranque (") + CarpetaArranque +
                                  QStringLiteral(") es actual."));
  }
  // A failed update is logged and shown, but the start still goes on to ArrancarCopia, which
  // verifies the copy before starting it.
  if (actualizar) {
    try {
      ActualizarEjecutable(Transaction, build, copyName);
    } catch (...) {
      const TMensajeErrorBD mensaje = MensajeActualizacion(std::current_exception());
      const QString texto = QStringLiteral("Error al actualizar el ejecutable: ") + mensaje.Texto;
      Log(tlError, mensaje.Detalles.isEmpty() ? texto : texto + QStringLiteral("\nDetalles: ") + mensaje.Detalles);
      MostrarMensaje(texto + QStringLiteral("\n\nEl programa sigue con la versión que tiene. Si el error se repite "
                                            "al arrancar, avise al administrador."),
                     mensaje.Detalles);
    }
  }
  // copyName is the ".old" name when the program ran from the start folder, and the program's own
  // name otherwise.
  return ArrancarCopia(copyName, build);
}

QString TInitApp::ComprobarEjecutable(const QString& Fichero, const TEjecutableBD& Build) const {
  // The signature is checked first, then that the file carries the database's version.
  const QString error = VerifyFileSignature(Fichero, NombrePrograma, Build.version, Build.firma, Build.clavePublica);
  if (!error.isEmpty()) return error;
  // The signed version is the one the build carries, so an older build is never taken for a newer one.
  const QString propia = GetFileVersion(Fichero);
  if (propia != Build.version)
    return QStringLiteral("La versión del ejecutable (%1) no es la de la base de datos (%2).")
        .arg(propia, Build.version);
  return QString();
}

void TInitApp::ActualizarEjecutable(TIBTransaction& Transaction, const TEjecutableBD& Build, QString& CopyName) {
  const QString arranque = CarpetaArranque;
  // When running from the start folder, the running program is renamed, for example prog.exe to
  // prog.old.exe, to free its name. A leftover .old file is deleted first, and failures throw
  // before anything else changes.
  if (arranque.compare(CarpetaPrograma, Qt::CaseInsensitive) == 0) {
    const QString viejo = SinExtension(NombrePrograma) + QStringLiteral(".old") + ExtractFileExt(NombrePrograma);
    if (FileExists(arranque + viejo) && !DeleteFile(arranque + viejo))
      throw Exception(QStringLiteral("No se puede borrar el programa ") + arranque + viejo);
    if (!RenameFile(arranque + NombrePrograma, arranque + viejo))
      throw Exception(QStringLiteral("No se puede renombrar el programa ") + arranque + NombrePrograma +
                      QLatin1Char('.'));
    // ArrancarCopia copies this renamed file back if the new one never arrives.
    CopyName = viejo;
  } else if (!DirectoryExists(ExcludeTrailingPathDelimiter(arranque))) {
    ForceDirs(ExcludeTrailingPathDelimiter(arranque));
  }
  // Each file UpdateFileFromDB hands to the callback is checked; a bad signature or version throws
  // out of ActualizarEjecutable.
  UpdateFileFromDB(NombrePrograma, QString(), arranque, &Transaction, false, true, {}, [&](const QString& fichero) {
    const QString error = ComprobarEjecutable(fichero, Build);
    if (!error.isEmpty()) throw Exception(error);
  });
  // Companion files are copied only after the executable's update went through.
  CopiarFicheros(Build);
}

void TInitApp::CopiarFicheros(const TEjecutableBD& Build) {
  for (const QString& w : Palabras(ficherosCopiar_)) {
    const QString source = carpetaFicheros_ + w;
    const QString target = CarpetaArranque + w;
    // A missing source file is skipped without a log line.
    if (!FileExists(source)) continue;
    // Signed under the version the file carries, else under the build's.
    const QString versionOrigen = GetFileVersion(source);
    const bool existe = FileExists(target);
    // An existing file that is the same, or as new, is left alone.
    if (existe && !CompanionAReemplazar(source, versionOrigen, target)) continue;
    // A file without its own version is signed under the build's version.
    const QString version = versionOrigen.isEmpty() ? Build.version : versionOrigen;
    try {
      // A refused name throws into the per-file catch, so one bad file does not stop the others.
      const QString motivo = NoSeCopia(w);
      if (!motivo.isEmpty()) throw Exception(motivo);
      ForceDirs(ExtractFileDir(target));
      if (existe) {
        Log(tlWarning, QStringLiteral("El fichero ") + w +
                           QStringLiteral(" ya existe en el destino. Se borra antes de copiarlo."));
      }
      // Replaced only once the copy carries a valid signature: the user's alone, run by no one.
      const QString firma = LeerFichero(source + kExtensionFirma);
      // The copy is made with 0600 permissions. The callback checks it by bare file name, version,
      // the ".firma" signature and the public key, and throws if they do not match.
      CopyFileChecked(source, target, Now(), 0600, [&](const QString& copia) {
        const QString error = VerifyFileSignature(copia, ExtractFileName(w), version, firma, Build.clavePublica);
        if (!error.isEmpty()) throw Exception(error);
      });
      Log(tlInfo, QStringLiteral("Fichero copiado: ") + source + QStringLiteral("->") + target);
    } catch (...) {
      // The error is logged, and the loop goes on with the next file.
      Log(tlError, QStringLiteral("No se copia el fichero ") + w + QStringLiteral(": ") +
                       ExceptionMessage(std::current_exception()));
    }
  }
}

bool TInitApp::ArrancarCopia(const QString& CopyName, const TEjecutableBD& Build) {
  // A signal while a message was open ends the program: nothing is copied or started.
  if (Application() && Application()->Terminated()) {
    Log(tlTrace, QStringLiteral("No se arranca la copia: el programa termina."));
    return false;
  }
  const QString destino = CarpetaArranque + NombrePrograma;
  // Copies a program only when the start folder has none. After a rename, if the download then
  // failed, this copies the ".old" file back under the program's name.
  if (!FileExists(destino)) {
    const QString origen = CarpetaPrograma + CopyName;
    if (!CopyFile(origen, destino, true))
      throw Exception(QStringLiteral("No se puede copia el programa ") + origen + QStringLiteral(" a ") + destino +
                      QLatin1Char('.'));
    // The copy is the user's alone and keeps the build's date, which later starts compare.
    QFile::setPermissions(destino, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TDateTime fecha = 0;
    // The date is copied only when the source's date can be read.
    if (FileAge(origen, fecha)) FileSetDate(destino, fecha);
  }
  // The file is checked even when it was already there, and an unverified file is never started.
  const QString error = ComprobarEjecutable(destino, Build);
  if (!error.isEmpty()) {
    Log(tlError, QStringLiteral("No se arranca ") + destino + QStringLiteral(": ") + error);
    return false;
  }
  const QStringList argumentos = ArgumentosReinicio();
  QString mostrado = QStringLiteral("-r \"") + XMLFileName + QLatin1Char('"');
  // More than the two fixed arguments means -d was added.
  if (argumentos.size() > 2) mostrado += QStringLiteral(" -d");
  Log(tlTrace, QStringLiteral("Arrancando: ") + destino + QLatin1Char(' ') + mostrado);
  const int resultado = Arrancar(destino, argumentos, CarpetaArranque);
  // A result below 32 is treated as a failed start.
  if (resultado < 32) {
    throw Exception(QStringLiteral("Error al arrancar la aplicación actualizada (") + QString::number(resultado) +
                    QStringLiteral(")."));
  }
  return true;
}

}  // namespace ov
