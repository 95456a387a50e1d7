#include "app/unitprograma.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformactivo.h"
#include "app/unitformalbaranventa.h"
#include "app/unitformcentroactividad.h"
#include "app/unitformconsulta.h"
#include "app/unitformconsultasql.h"
#include "app/unitformdicdatos.h"
#include "app/unitformdicinterno.h"
#include "app/unitformform.h"
#include "app/unitformformplantilla.h"
#include "app/unitformopciones.h"
#include "app/unitformprincipal.h"
#include "app/unitformprueba4.h"
#include "app/unitformselplantilla.h"
#include "app/unitformturno.h"
#include "app/unitformusuario.h"
#include "app/unitinitapp.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "foundation/kelfileutils.h"
#include "foundation/trace.h"
#include "framework/errorbd.h"
#include "framework/unitdlgmensajes.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformcablindet.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/gui/guiapplication.h"
#include "platform/procstart.h"
#include "platform/signature.h"
#include "platform/singleinstance.h"

#include <QFile>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTextStream>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace ov {

void RegistrarClasesOvanta() {
  RegisterFormClass<TFormPrincipal>();
  RegisterFormClass<TFormPrueba4>();
  RegisterFormClass<TFormCabLinDet>();
  RegisterFormClass<TFormOpciones>();
  RegisterFormClass<TFormConsultaSQL>();
  RegistrarFormConsulta();
  RegisterFormClass<TFormDicInterno>();
  RegisterFormClass<TFormDicDatos>();
  RegisterFormClass<TDlgMensajes>();
  RegisterFormClass<TFormForm>();
  RegisterFormClass<TFormFormPlantilla>();
  RegisterFormClass<TFormSelPlantilla>();
  RegisterFormClass<TFormTurno>();
  RegisterFormClass<TFormActivo>();
  RegisterFormClass<TFormCentroActividad>();
  RegisterFormClass<TFormUsuario>();
  RegisterFormClass<TFormAlbaranVenta>();
}

namespace {

constexpr int kSenales[] = {SIGTERM, SIGINT};
int pipeSenales[2] = {-1, -1};
struct sigaction anteriores[2];
// A signal reached the handler while it was in place.
std::atomic<bool> senalRecibida{false};

void AlRecibirSenal(int) {
  const int error = errno;
  senalRecibida = true;
  const char byte = 1;
  [[maybe_unused]] const ssize_t escritos = ::write(pipeSenales[1], &byte, 1);
  errno = error;
}

}  // namespace

TFinPorSenal::TFinPorSenal(std::function<void()> Terminar) : terminar_(std::move(Terminar)) {
  if (::pipe2(pipeSenales, O_CLOEXEC | O_NONBLOCK) != 0)
    throw Exception(QStringLiteral("No se puede crear el canal de señales"));
  notifier_ = std::make_unique<QSocketNotifier>(pipeSenales[0], QSocketNotifier::Read);
  ConnectGuarded(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
    char bytes[16];
    while (::read(pipeSenales[0], bytes, sizeof bytes) > 0) {
    }
    Log(tlTrace, QStringLiteral("Señal de terminación recibida, cerrar."));
    terminar_();
  });
  senalRecibida = false;
  struct sigaction accion {};
  accion.sa_handler = AlRecibirSenal;
  sigemptyset(&accion.sa_mask);
  accion.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) sigaction(kSenales[i], &accion, &anteriores[i]);
  // The client library would close the connections under the program from its own handler.
  SetIBShutdownOnSignal(false);
}

TFinPorSenal::~TFinPorSenal() {
  for (int i = 0; i < 2; ++i) sigaction(kSenales[i], &anteriores[i], nullptr);
  // The client library asks about its shutdown on a signal from a thread of its own, which may
  // run only now, while the program ends: a signal the program took stays refused.
  if (!senalRecibida) SetIBShutdownOnSignal(true);
  notifier_.reset();
  for (int& fd : pipeSenales) {
    ::close(fd);
    fd = -1;
  }
}

namespace {

int Ejecutar(TInitApp& Init) {
  // The attachment kept by the start's checks is taken by the first data module; one it did not
  // take is not held any longer.
  const auto soltar = qScopeGuard([] { TIBDatabase::ReleaseKeptAttachment(); });
  TSingleInstance instancia(Init.NombreApp);
  if (instancia.AnotherInstanceRuns()) {
    Log(tlTrace, QStringLiteral("Ya estamos funcionando, cerrar."));
    return 0;
  }
  // The new build takes the instance over.
  Init.Arrancar = [&instancia](const QString& programa, const QStringList& argumentos, const QString& carpeta) {
    instancia.Release();
    return StartProgram(programa, argumentos, carpeta);
  };
  if (Init.CheckUpdate()) {
    Log(tlTrace, QStringLiteral("Cerrar, porque hemos arrancado otra instancia del programa."));
    return 0;
  }
  // A signal in a dialog of the check: the program ends before its forms.
  if (Application()->Terminated()) return 0;
  Application()->CreateForm<TFormPrincipal>();
  Application()->CreateForm<TDMPrincipalOV>();
  TIBDatabase::ReleaseKeptAttachment();
  Application()->Run();
  return 0;
}

}  // namespace

int EjecutarPrograma(TInitApp& Init) {
  // A signal ends the program at any point, asking nothing: the loops end, so an open dialog
  // answers Cancel, and no later error is shown; the main form closes, so its layout is saved.
  TFinPorSenal fin([] {
    Application()->Terminate();
    if (TForm* principal = Application()->MainForm()) principal->Close();
  });
  try {
    return Ejecutar(Init);
  } catch (...) {
    if (Application()->Terminated()) return 1;
    const std::exception_ptr error = std::current_exception();
    Log(tlError, QStringLiteral("Error al arrancar: ") + ExceptionMessage(error));
    if (const auto* rechazo = ExceptionAs<EArranqueRechazado>(error))
      MostrarMensaje(rechazo->Message(), rechazo->Detalles());
    else
      Application()->ShowException(nullptr, error);
    return 1;
  }
}

namespace {

bool EscribirFichero(const QString& fileName, const QString& texto, QFileDevice::Permissions permisos) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(texto.toLatin1() + '\n');
  return file.setPermissions(permisos) && file.commit();
}

}  // namespace

int FirmarEjecutable(const QStringList& Argumentos, QTextStream& Out, QTextStream& Err) {
  if (Argumentos.size() < 2 || Argumentos.size() > 4) {
    Err << "Uso: ovanta --sign-build CLAVE FICHERO [NOMBRE [VERSION]]\n";
    return 2;
  }
  const QString& clave = Argumentos[0];
  const QString& ejecutable = Argumentos[1];
  const QString nombre =
      Argumentos.size() > 2 && !Argumentos[2].isEmpty() ? Argumentos[2] : ExtractFileName(ejecutable);
  // A file signs under the version it carries; one without, under the version of the build it goes
  // with.
  QString version = GetFileVersion(ejecutable);
  if (Argumentos.size() > 3) {
    if (!version.isEmpty() && version != Argumentos[3]) {
      Err << "El fichero " << ejecutable << " lleva la versión " << version << ", no la " << Argumentos[3] << "\n";
      return 2;
    }
    version = Argumentos[3];
  }
  try {
    if (!FileExists(clave)) {
      const TSigningKeys claves = GenerateSigningKeys();
      if (!EscribirFichero(clave, claves.secretKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
          !EscribirFichero(
              clave + QStringLiteral(".pub"), claves.publicKey,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther)) {
        Err << "No se puede escribir la clave " << clave << "\n";
        return 1;
      }
      Err << "Claves nuevas: " << clave << " (secreta) y " << clave << ".pub (pública)\n";
    }
    QFile fichero(clave);
    if (!fichero.open(QIODevice::ReadOnly)) {
      Err << "No se puede leer la clave " << clave << "\n";
      return 1;
    }
    Out << SignFile(ejecutable, nombre, version, QString::fromLatin1(fichero.readAll()).trimmed()) << "\n";
    Err << "Firmado " << nombre << (version.isEmpty() ? QStringLiteral(" (sin versión)") : " " + version) << "\n";
    return 0;
  } catch (...) {
    Err << ExceptionMessage(std::current_exception()) << "\n";
    return 1;
  }
}

}  // namespace ov
