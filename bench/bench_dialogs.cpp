// The memory a modal window keeps once it is closed, offscreen: the message box of Ayuda > Acerca de,
// the window list of Ayuda > Lista de ventanas and the users' form, each opened and closed N times
// (--times, 200) after a warm-up, against a bare Qt dialog shown modally and closed as often, in the
// same run. Prints the heap's bytes in use (mallinfo2) kept per opening; the goal is a flat line:
// at most the peer's per opening plus 256 bytes.
#include "app/unitdmprincipalov.h"
#include "app/unitformusuario.h"
#include "benchprincipal.h"
#include "framework/unitdlgselventana.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/datamodule.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using namespace ov;

constexpr int kCalentar = 20;
constexpr double kHolgura = 256;

// Closes every modal window as soon as it shows, as a user's Escape would.
class Cerrador : public QObject {
 public:
  Cerrador() {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, [] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* form = qobject_cast<TForm*>(modal))
        form->SetModalResult(mrCancel);
      else
        modal->close();
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

void Procesar() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// The heap's bytes in use kept per opening, after a warm-up.
double BytesPorApertura(const std::function<void()>& abrir, int veces) {
  for (int i = 0; i < kCalentar; ++i) abrir();
  Procesar();
  const size_t antes = mallinfo2().uordblks;
  for (int i = 0; i < veces; ++i) abrir();
  Procesar();
  return (double(mallinfo2().uordblks) - double(antes)) / veces;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  int veces = 200;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--times") == 0) veces = std::atoi(argv[i + 1]);
  auto database =
      test::TestDatabase::Create(QStringLiteral("bench_dialogs"), {.contents = test::DatabaseContents::Demo});
  RegisterFormClass<TFormUsuario>();
  const bench::Principal<TDMPrincipalOV> principal(*database);
  principal.Form()->Show();
  const Cerrador cerrador;

  const double par = BytesPorApertura(
      [] {
        QDialog dialogo;
        dialogo.exec();
      },
      veces);
  struct Caso {
    const char* nombre;
    std::function<void()> abrir;
  } casos[] = {
      {"Acerca de (a message box)",
       [] { MessageDlg(QStringLiteral("Ovanta\nVersión de prueba"), mtInformation, mbOK); }},
      {"Lista de ventanas",
       [&] {
         const TScopedDesigned<TDlgSelVentana> dlg(principal.Form());
         dlg->ShowModal();
       }},
      {"Usuarios (opened and closed)",
       [&] {
         QPointer<TForm> form = CrearFormHijo(principal.Form(), &TFormUsuario::staticMetaObject, 0, QString());
         Procesar();
         if (form) form->Close();
         Procesar();
       }},
  };
  std::printf("Bytes kept per opening, %d openings after %d of warm-up:\n", veces, kCalentar);
  std::printf("  bare Qt dialog (the peer): %.0f\n", par);
  bool todos = true;
  for (const Caso& c : casos) {
    const double bytes = BytesPorApertura(c.abrir, veces);
    const bool plano = bytes <= par + kHolgura;
    todos = todos && plano;
    std::printf("  %s: %.0f (goal: at most %.0f)  %s\n", c.nombre, bytes, par + kHolgura, plano ? "met" : "MISSED");
  }
  return todos ? 0 : 1;
}
