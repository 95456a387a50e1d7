// The program: signs a build with --sign-build, else starts the application.
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "foundation/trace.h"
#include "platform/gui/guiapplication.h"
#include "platform/sysutils.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLocale>

#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace {

constexpr char kUso[] =
    "Uso: ovanta [FICHERO] [-d] [-t] [-r]\n"
    "     ovanta --sign-build CLAVE FICHERO [NOMBRE [VERSION]]\n"
    "     ovanta --help | --version\n";
constexpr char kAyuda[] =
    "\n"
    "Programa de gestión sobre una base de datos Firebird.\n"
    "\n"
    "  FICHERO      configuración XML que usar (se copia a la carpeta del usuario si allí falta)\n"
    "  -d, -t       activa la traza (ovanta.log en la carpeta del usuario)\n"
    "  -r           no busca una versión nueva en la base de datos\n"
    "  --sign-build CLAVE FICHERO [NOMBRE [VERSION]]\n"
    "               escribe la firma de FICHERO, con su nombre NOMBRE en la base de datos (el del fichero\n"
    "               si no se da) y su versión (VERSION, la de la versión del programa con la que va, si\n"
    "               el fichero no lleva versión), hecha con la clave secreta CLAVE (la crea si no existe)\n"
    "  --help       muestra esta ayuda\n"
    "  --version    muestra la versión\n";

// --help and --version answer on stdout without starting the application.
bool OpcionInformativa(const char* opcion) {
  if (std::strcmp(opcion, "--help") == 0) {
    std::fputs(kUso, stdout);
    std::fputs(kAyuda, stdout);
  } else if (std::strcmp(opcion, "--version") == 0)
    std::fputs("Ovanta " OV_VERSION "\n", stdout);
  else
    return false;
  return true;
}

// What the command line settles before any window: --help or --version anywhere on it answer
// (0); an option the program does not know (one beginning with "--") is a usage error (2). -1
// when the program goes on.
int OpcionesPrevias(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (OpcionInformativa(argv[i])) return 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--", 2) != 0) continue;
    std::fprintf(stderr, "ovanta: opción desconocida: %s\n", argv[i]);
    std::fputs(kUso, stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--sign-build") == 0) {
    QStringList argumentos;
    for (int i = 2; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout), err(stderr);
    return ov::FirmarEjecutable(argumentos, out, err);
  }
  if (const int salida = OpcionesPrevias(argc, argv); salida >= 0) return salida;
  ov::TApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("es.ovanta.ovanta"));
  QIcon icono;
  for (const int lado : {16, 32, 48, 64, 128, 256})
    icono.addFile(QStringLiteral(":/ovanta/ovanta-%1.png").arg(lado), QSize(lado, lado));
  QGuiApplication::setWindowIcon(icono);
  // Without a language of its own (C/POSIX) the machine gets Spanish dates and numbers.
  if (QLocale::system().language() == QLocale::C) {
    const QLocale espanol(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(espanol);
    ov::FormatSettings() = ov::TFormatSettings::FromLocale(espanol);
  }
  ov::TraceQtMessages();
  ov::RegistrarClasesOvanta();
  ov::TInitApp init(QStringLiteral("Ovanta"));
  return ov::EjecutarPrograma(init);
}
