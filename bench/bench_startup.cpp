// Start-up of the program on a copy of the demo database (embedded engine), as whole processes on
// an X display, against two peers in the same run: the same build on a configuration whose
// database is missing, which stops at its first window (the credentials dialog: the toolkit and
// engine floor), and a bare Qt program that attaches to the same database and shows a window with
// a menu bar. Each start is timed from the spawn to the map of its window (a top-level window
// carrying the process's id).
#include "firebird/ibdatabase.h"
#include "testdatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int kEsperaVentanaMs = 60000;
constexpr int kEsperaFinMs = 15000;
constexpr int kEsperaCallgrindMs = 600000;

// ---- the peer: a bare Qt program on the same database -----------------------------------------

int Peer(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  ov::TIBDatabase db;
  db.SetDatabaseName(args.value(2));
  db.Params().Assign(QStringList{"user_name=" + args.value(3), "password=" + args.value(4), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Peer"));
  for (const char* menu :
       {"&Archivo", "&Configuración", "&Fichas", "F&ormularios", "&Informes", "&Herramientas", "A&yuda"})
    window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("Entrada"));
  window.addToolBar(QStringLiteral("Barra"))->addAction(QStringLiteral("Usuarios"));
  window.statusBar()->showMessage(args.value(3));
  window.resize(760, 420);
  window.show();
  // The bench closes the standard input when it has seen the window.
  QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&entrada, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  app.exec();
  db.SetConnected(false);
  return 0;
}

// ---- processes --------------------------------------------------------------------------------

struct Proceso {
  pid_t pid = -1;
  int entrada = -1;  // the write end of its standard input
};

// Starts a program with the bench's environment and the given overrides, its output discarded.
Proceso Lanzar(const std::string& programa, const std::vector<std::string>& args,
               const std::vector<std::string>& entorno) {
  std::vector<std::string> variables = entorno;
  for (char** e = environ; *e; ++e) {
    const std::string actual(*e);
    const std::string nombre = actual.substr(0, actual.find('='));
    const bool cambiada = std::any_of(entorno.begin(), entorno.end(), [&](const std::string& v) {
      return v.compare(0, nombre.size() + 1, nombre + "=") == 0;
    });
    if (!cambiada) variables.push_back(actual);
  }
  std::vector<char*> argv{const_cast<char*>(programa.c_str())}, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, tubo[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&acciones, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The child starts with no signal blocked and the default actions (the engine in this process
  // may have changed both).
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t ninguna, todas;
  sigemptyset(&ninguna);
  sigfillset(&todas);
  posix_spawnattr_setsigmask(&atributos, &ninguna);
  posix_spawnattr_setsigdefault(&atributos, &todas);
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  Proceso proceso;
  const int error = posix_spawn(&proceso.pid, programa.c_str(), &acciones, &atributos, argv.data(), envp.data());
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(tubo[0]);
  if (error != 0) {
    ::close(tubo[1]);
    throw std::runtime_error("posix_spawn " + programa + ": " + std::strerror(error));
  }
  proceso.entrada = tubo[1];
  return proceso;
}

bool EsperarFin(pid_t pid, int ms) {
  QElapsedTimer reloj;
  reloj.start();
  while (reloj.elapsed() < ms) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    ::usleep(5000);
  }
  return false;
}

// How a contestant is ended: the peer when its standard input closes (it detaches from the
// database), the program on SIGTERM (it closes its main form first), the program at its first
// window with SIGKILL (it holds nothing, and the engine it loaded keeps SIGTERM for itself).
enum class Fin { Entrada, Senal, Matar };

// Ends the process; SIGKILL when it has not ended in time.
void Terminar(Proceso& proceso, Fin fin) {
  ::close(proceso.entrada);
  if (fin != Fin::Entrada) ::kill(proceso.pid, fin == Fin::Senal ? SIGTERM : SIGKILL);
  if (!EsperarFin(proceso.pid, kEsperaFinMs)) {
    std::printf("  (process %d did not end: killed)\n", int(proceso.pid));
    ::kill(proceso.pid, SIGKILL);
    ::waitpid(proceso.pid, nullptr, 0);
  }
}

// ---- the X display ----------------------------------------------------------------------------

// Watches the top-level windows mapped on the display.
class Pantalla {
 public:
  Pantalla() : conexion_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(conexion_)) throw std::runtime_error("no X display (run it under xvfb-run -a)");
    raiz_ = xcb_setup_roots_iterator(xcb_get_setup(conexion_)).data->root;
    const uint32_t mascara = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(conexion_, raiz_, XCB_CW_EVENT_MASK, &mascara);
    pid_ = Atomo("_NET_WM_PID");
    nombre_ = Atomo("_NET_WM_NAME");
    utf8_ = Atomo("UTF8_STRING");
    xcb_flush(conexion_);
  }
  ~Pantalla() { xcb_disconnect(conexion_); }

  // Drops what happened before.
  void Vaciar() {
    xcb_flush(conexion_);
    while (xcb_generic_event_t* evento = xcb_poll_for_event(conexion_)) std::free(evento);
  }

  // Milliseconds of the clock when a window of the process whose title starts with the prefix is
  // mapped; -1 when none is within the time allowed.
  double Esperar(pid_t pid, const QString& prefijo, const QElapsedTimer& reloj, int esperaMs = kEsperaVentanaMs) {
    pollfd fd{xcb_get_file_descriptor(conexion_), POLLIN, 0};
    while (reloj.elapsed() < esperaMs) {
      xcb_generic_event_t* evento = xcb_poll_for_event(conexion_);
      if (!evento) {
        ::poll(&fd, 1, 100);
        continue;
      }
      const bool mapa = (evento->response_type & 0x7f) == XCB_MAP_NOTIFY;
      const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(evento);
      const xcb_window_t ventana = map->window;
      const bool valida = mapa && !map->override_redirect;
      std::free(evento);
      if (!valida) continue;
      const double ms = double(reloj.nsecsElapsed()) / 1e6;
      if (Cardinal(ventana, pid_) == uint32_t(pid) && Nombre(ventana).startsWith(prefijo)) return ms;
    }
    return -1;
  }

 private:
  xcb_atom_t Atomo(const char* nombre) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(conexion_, xcb_intern_atom(conexion_, 0, uint16_t(std::strlen(nombre)), nombre), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  }
  QByteArray Propiedad(xcb_window_t ventana, xcb_atom_t atomo, xcb_atom_t tipo) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(conexion_, xcb_get_property(conexion_, 0, ventana, atomo, tipo, 0, 64), nullptr),
        &std::free);
    if (!reply) return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
  }
  uint32_t Cardinal(xcb_window_t ventana, xcb_atom_t atomo) {
    const QByteArray valor = Propiedad(ventana, atomo, XCB_ATOM_CARDINAL);
    uint32_t n = 0;
    if (valor.size() >= 4) std::memcpy(&n, valor.constData(), 4);
    return n;
  }
  QString Nombre(xcb_window_t ventana) { return QString::fromUtf8(Propiedad(ventana, nombre_, utf8_)); }

  xcb_connection_t* conexion_;
  xcb_window_t raiz_ = 0;
  xcb_atom_t pid_ = XCB_ATOM_NONE, nombre_ = XCB_ATOM_NONE, utf8_ = XCB_ATOM_NONE;
};

// ---- the contestants --------------------------------------------------------------------------

struct Contendiente {
  const char* nombre;
  std::string programa;
  std::vector<std::string> args;
  std::vector<std::string> entorno;
  QString titulo;  // the prefix of its window's title; empty: its first window
  Fin fin;
  std::vector<double> tiempos;
};

// A home, per-user, system-wide and runtime folder of its own.
std::vector<std::string> Carpetas(const QString& base) {
  for (const char* sub : {"home", "data", "config", "sys", "run"}) QDir().mkpath(base + "/" + sub);
  QFile::setPermissions(base + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const std::string b = base.toStdString();
  return {"HOME=" + b + "/home",           "XDG_DATA_HOME=" + b + "/data",  "XDG_CONFIG_HOME=" + b + "/config",
          "XDG_CONFIG_DIRS=" + b + "/sys", "XDG_RUNTIME_DIR=" + b + "/run", "QT_QPA_PLATFORM=xcb"};
}

// The program's per-user configuration in the folders of base.
void Configuracion(const QString& base, const QString& conexion, const ov::test::TestDatabase& db) {
  QDir().mkpath(base + "/data/ovanta");
  QFile file(base + "/data/ovanta/ovanta.xml");
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("configuration file");
  const QString escapada = conexion.toHtmlEscaped();
  file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <BASE_DE_DATOS Conexion=\"%1\" "
                            "Usuario=\"%2\" Clave=\"%3\"/>\n</CONFIG>\n")
                 .arg(escapada, db.User(), db.Password().toHtmlEscaped())
                 .toUtf8());
}

// The instructions of one start of a contestant under callgrind: from the spawn to its end, the
// window's map waited for as in the timed rounds; -1 when it could not be counted.
double Instrucciones(Pantalla& pantalla, const Contendiente& c, const QString& carpeta) {
  const std::string salida = (carpeta + "/callgrind." + QString::fromLatin1(c.nombre).remove(' ')).toStdString();
  std::vector<std::string> args{"--tool=callgrind", "--callgrind-out-file=" + salida, c.programa};
  args.insert(args.end(), c.args.begin(), c.args.end());
  pantalla.Vaciar();
  QElapsedTimer reloj;
  reloj.start();
  Proceso proceso = Lanzar("/usr/bin/valgrind", args, c.entorno);
  const double ms = pantalla.Esperar(proceso.pid, c.titulo, reloj, kEsperaCallgrindMs);
  Terminar(proceso, c.fin == Fin::Matar ? Fin::Senal : c.fin);
  if (ms < 0) return -1;
  QFile file(QString::fromStdString(salida));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (QByteArray linea = file.readLine(); !linea.isEmpty(); linea = file.readLine())
    if (linea.startsWith("summary:") || linea.startsWith("totals:"))
      return linea.mid(linea.indexOf(':') + 1).trimmed().toDouble();
  return -1;
}

double Mejor(const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); }
double Mediana(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return Peer(argc, argv);
  int rondas = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rondas = std::max(1, std::atoi(argv[i + 1]));
  QCoreApplication app(argc, argv);
  try {
    Pantalla pantalla;
    auto database = ov::test::TestDatabase::Create("bench_startup", {.contents = ov::test::DatabaseContents::Demo});
    QTemporaryDir dir;
    const QString a = dir.filePath("ovanta"), f = dir.filePath("floor"), q = dir.filePath("qt");
    Configuracion(a, database->Path(), *database);
    Configuracion(f, dir.filePath("missing.fdb"), *database);
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::vector<Contendiente> contendientes{
        {"ovanta", OV_OVANTA, {}, Carpetas(a), QStringLiteral("Ovanta"), Fin::Senal, {}},
        {"floor", OV_OVANTA, {}, Carpetas(f), QString(), Fin::Matar, {}},
        {"Qt + database",
         self,
         {"--peer", database->Path().toStdString(), database->User().toStdString(), database->Password().toStdString()},
         Carpetas(q),
         QString(),
         Fin::Entrada,
         {}}};

    std::printf(
        "ovanta: the program to its main form with the demo menus (demo database, embedded engine)\n"
        "floor: the same build on a configuration whose database is missing, to its first window\n"
        "Qt + database: a bare Qt program attaching to the same database and showing a window\n"
        "Spawn to window map, %d rounds after one warm-up start each:\n",
        rondas);
    for (int ronda = 0; ronda <= rondas; ++ronda) {
      std::printf(ronda == 0 ? "warm-up:" : "round %d:", ronda);
      for (Contendiente& c : contendientes) {
        pantalla.Vaciar();
        QElapsedTimer reloj;
        reloj.start();
        Proceso proceso = Lanzar(c.programa, c.args, c.entorno);
        const double ms = pantalla.Esperar(proceso.pid, c.titulo, reloj);
        Terminar(proceso, c.fin);
        if (ms < 0) {
          std::printf("\n%s showed no window within %d s\n", c.nombre, kEsperaVentanaMs / 1000);
          return 1;
        }
        std::printf("  %s %.1f ms", c.nombre, ms);
        std::fflush(stdout);
        if (ronda > 0) c.tiempos.push_back(ms);
      }
      std::printf("\n");
    }
    for (const Contendiente& c : contendientes)
      std::printf("%-14s best %8.1f ms, median %8.1f ms\n", c.nombre, Mejor(c.tiempos), Mediana(c.tiempos));
    const double programa = Mejor(contendientes[0].tiempos);
    const double suelo = Mejor(contendientes[1].tiempos);
    const double qt = Mejor(contendientes[2].tiempos);
    const bool cumplido = programa - qt <= 500;
    std::printf("ovanta - Qt + database: %.1f ms (goal: at most 500 ms)%s\n", programa - qt,
                cumplido ? "" : "  MISSED");
    std::printf("ovanta - floor: %.1f ms\n", programa - suelo);
    std::printf("ovanta / floor: %.2f\n", programa / suelo);
    std::printf("ovanta / Qt + database: %.2f\n", programa / qt);
    // The instructions of one start of each under callgrind, to its end.
    bool instrucciones = true;
    if (qEnvironmentVariable("OV_BENCH_CALLGRIND") == QLatin1String("0") || !QFile::exists("/usr/bin/valgrind")) {
      std::printf("instructions: not counted (no valgrind, or OV_BENCH_CALLGRIND=0)\n");
    } else {
      std::printf("counting the instructions of one start of each under callgrind...\n");
      std::fflush(stdout);
      const double deOvanta = Instrucciones(pantalla, contendientes[0], dir.path());
      const double deQt = Instrucciones(pantalla, contendientes[2], dir.path());
      if (deOvanta <= 0 || deQt <= 0) {
        std::printf("instructions: a start under callgrind showed no window or left no count\n");
      } else {
        instrucciones = deOvanta <= 2.5 * deQt;
        std::printf("instructions, spawn to end: ovanta %.0f, Qt + database %.0f, ratio %.2f (goal: at most 2.5)%s\n",
                    deOvanta, deQt, deOvanta / deQt, instrucciones ? "" : "  MISSED");
      }
    }
    return cumplido && instrucciones ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
}
