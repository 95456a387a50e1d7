// The program: signs a build with --sign-build, else starts the application.
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"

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
  ov::RegistrarClasesOvanta();
  ov::TInitApp init(QStringLiteral("Ovanta"));
  try {
    return ov::EjecutarPrograma(init);
  } catch (...) {
    app.ShowException(nullptr, std::current_exception());
    return 1;
  }
}
