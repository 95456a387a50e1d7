// The program: signs a build with --sign-build, else starts the application.
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "platform/gui/guiapplication.h"
#include "platform/sysutils.h"

#include <QLocale>

#include <QTextStream>

#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--sign-build") == 0) {
    QStringList argumentos;
    for (int i = 2; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout), err(stderr);
    return ov::FirmarEjecutable(argumentos, out, err);
  }
  ov::TApplication app(argc, argv);
  // Without a language of its own (C/POSIX) the machine gets Spanish dates and numbers.
  if (QLocale::system().language() == QLocale::C) {
    const QLocale espanol(QLocale::Spanish, QLocale::Spain);
    QLocale::setDefault(espanol);
    ov::FormatSettings() = ov::TFormatSettings::FromLocale(espanol);
  }
  ov::RegistrarClasesOvanta();
  ov::TInitApp init(QStringLiteral("Ovanta"));
  return ov::EjecutarPrograma(init);
}
