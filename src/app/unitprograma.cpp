#include "app/unitprograma.h"

#include "app/unitdmprincipalov.h"
#include "app/unitformopciones.h"
#include "app/unitformprincipal.h"
#include "app/unitformprueba4.h"
#include "app/unitinitapp.h"
#include "foundation/trace.h"
#include "framework/unitdlgmensajes.h"
#include "framework/unitformcablindet.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/gui/guiapplication.h"
#include "platform/procstart.h"
#include "platform/signature.h"
#include "platform/singleinstance.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace ov {

void RegistrarClasesOvanta() {
  RegisterFormClass<TFormPrincipal>();
  RegisterFormClass<TFormPrueba4>();
  RegisterFormClass<TFormCabLinDet>();
  RegisterFormClass<TFormOpciones>();
  RegisterFormClass<TDlgMensajes>();
}

int EjecutarPrograma(TInitApp& Init) {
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
  Application()->CreateForm<TFormPrincipal>();
  Application()->CreateForm<TDMPrincipalOV>();
  Application()->Run();
  return 0;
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
  if (Argumentos.size() != 2) {
    Err << "Uso: ovanta --sign-build CLAVE EJECUTABLE\n";
    return 2;
  }
  const QString& clave = Argumentos[0];
  const QString& ejecutable = Argumentos[1];
  try {
    if (!FileExists(clave)) {
      const TSigningKeys claves = GenerateSigningKeys();
      if (!EscribirFichero(clave, claves.secretKey, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
          !EscribirFichero(clave + QStringLiteral(".pub"), claves.publicKey,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                               QFileDevice::ReadOther)) {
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
    Out << SignFile(ejecutable, QString::fromLatin1(fichero.readAll()).trimmed()) << "\n";
    return 0;
  } catch (...) {
    Err << ExceptionMessage(std::current_exception()) << "\n";
    return 1;
  }
}

}  // namespace ov
