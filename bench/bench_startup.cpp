// Start-up of the program on a copy of the demo database (embedded engine), as whole processes on
// an X display, against two peers in the same run: the same build on a configuration whose
// database is missing, which stops at its first window (the credentials dialog: the toolkit and
// engine floor), and a bare Qt program that attaches to the same database and shows a window with
// a menu bar. Each start is timed from the spawn to the map of its window (a top-level window
// carrying the process's id).
//
// The start must not grow with the schema: on a copy with 1,000 more tables (of the demo's
// shapes) the program's start is counted again (its instructions under callgrind against the
// demo's), and the statements of its start and of the delivery-note form's first open are
// counted on both databases by the program run in a process of the bench's own (offscreen).
#include "benchprograma.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "testdatabase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMap>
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

// ---- a schema of 1,000 more tables ----------------------------------------------------------

// A column's type as the catalogue describes it (for a column of its own, not of a domain).
QString TipoDeColumna(const ov::TIBSQL& c) {
  const int tipo = int(c.Fields(3)->AsLong()), subtipo = int(c.Fields(4)->AsLong()), largo = int(c.Fields(6)->AsLong()),
            precision = int(c.Fields(7)->AsLong()), escala = -int(c.Fields(8)->AsLong());
  const QString juego = c.Fields(12)->IsNull() ? QString() : " character set " + c.Fields(12)->AsString().trimmed();
  const auto entero = [&](const char* nombre, int maximo) {
    if (escala == 0) return QString::fromLatin1(nombre);
    return QStringLiteral("numeric(%1, %2)").arg(precision > 0 ? precision : maximo).arg(escala);
  };
  switch (tipo) {
    case 7: return entero("smallint", 4);
    case 8: return entero("integer", 9);
    case 16: return entero("bigint", 18);
    case 10: return QStringLiteral("float");
    case 27: return QStringLiteral("double precision");
    case 12: return QStringLiteral("date");
    case 13: return QStringLiteral("time");
    case 35: return QStringLiteral("timestamp");
    case 23: return QStringLiteral("boolean");
    case 14: return QStringLiteral("char(%1)").arg(largo) + juego;
    case 37: return QStringLiteral("varchar(%1)").arg(largo) + juego;
    case 261: return QStringLiteral("blob sub_type %1").arg(subtipo) + (subtipo == 1 ? juego : QString());
    default: throw std::runtime_error("a column type the schema copy does not know: " + std::to_string(tipo));
  }
}

// The create statement of each table of the database (not views): its columns (their domains,
// or their types, defaults, computed sources and not-null flags) and its primary key; %1 stands
// for the table's name.
QStringList FormasDeTablas(ov::TIBDatabase& db) {
  ov::TIBTransaction transaccion;
  transaccion.SetDefaultDatabase(&db);
  transaccion.StartTransaction();
  ov::TIBSQL c;
  c.SetDatabase(&db);
  c.SetTransaction(&transaccion);
  QMap<QString, QStringList> columnas, claves;
  c.SetSQL(QStringLiteral(
      "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, rf.RDB$FIELD_SOURCE, f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
      "f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_PRECISION, f.RDB$FIELD_SCALE, rf.RDB$NULL_FLAG, "
      "rf.RDB$DEFAULT_SOURCE, f.RDB$COMPUTED_SOURCE, cs.RDB$CHARACTER_SET_NAME from RDB$RELATION_FIELDS rf join "
      "RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME join RDB$FIELDS f on f.RDB$FIELD_NAME = "
      "rf.RDB$FIELD_SOURCE left join RDB$CHARACTER_SETS cs on cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
      "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and r.RDB$VIEW_BLR is null and r.RDB$RELATION_TYPE = 0 order by "
      "rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION"));
  for (c.ExecQuery(); !c.Eof(); c.Next()) {
    const QString nombre = '"' + c.Fields(1)->AsString().trimmed() + '"';
    const QString dominio = c.Fields(2)->AsString().trimmed();
    QString columna;
    if (!c.Fields(11)->IsNull()) {
      columna = nombre + " computed by " + c.Fields(11)->AsString();
    } else {
      columna = nombre + ' ' + (dominio.startsWith(QLatin1String("RDB$")) ? TipoDeColumna(c) : '"' + dominio + '"');
      if (!c.Fields(10)->IsNull()) columna += ' ' + c.Fields(10)->AsString().trimmed();
      if (!c.Fields(9)->IsNull() && c.Fields(9)->AsLong() == 1) columna += QStringLiteral(" not null");
    }
    columnas[c.Fields(0)->AsString().trimmed()] << columna;
  }
  c.Close();
  c.SetSQL(QStringLiteral(
      "select rc.RDB$RELATION_NAME, s.RDB$FIELD_NAME from RDB$RELATION_CONSTRAINTS rc join RDB$INDEX_SEGMENTS s on "
      "s.RDB$INDEX_NAME = rc.RDB$INDEX_NAME where rc.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' order by "
      "rc.RDB$RELATION_NAME, s.RDB$FIELD_POSITION"));
  for (c.ExecQuery(); !c.Eof(); c.Next())
    claves[c.Fields(0)->AsString().trimmed()] << '"' + c.Fields(1)->AsString().trimmed() + '"';
  c.Close();
  transaccion.Commit();
  QStringList formas;
  for (auto t = columnas.cbegin(); t != columnas.cend(); ++t) {
    QStringList partes = t.value();
    if (claves.contains(t.key())) partes << "primary key (" + claves[t.key()].join(", ") + ')';
    formas << "create table %1 (" + partes.join(", ") + ')';
  }
  return formas;
}

// Adds tablas tables to the database, each of the shape of one of its own in turn.
void AnadirTablas(const QString& ruta, const QString& usuario, const QString& clave, int tablas) {
  ov::TIBDatabase db;
  db.SetDatabaseName(ruta);
  db.Params().Assign(QStringList{"user_name=" + usuario, "password=" + clave, "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  const QStringList formas = FormasDeTablas(db);
  ov::TIBTransaction transaccion;
  transaccion.SetDefaultDatabase(&db);
  ov::TIBSQL ddl;
  ddl.SetDatabase(&db);
  ddl.SetTransaction(&transaccion);
  for (int i = 0; i < tablas; ++i) {
    if (!transaccion.Active()) transaccion.StartTransaction();
    ddl.SetSQL(formas[i % formas.size()].arg(QStringLiteral("T%1_FORMA").arg(i, 4, 10, QLatin1Char('0'))));
    ddl.ExecQuery();
    if (i % 100 == 99 || i == tablas - 1) transaccion.Commit();
  }
  db.SetConnected(false);
}

// The program's start and the delivery-note form's two opens on the database, in a process of
// its own: the first run of this version records its forms, the second is printed.
std::vector<ov::bench::TAccion> SentenciasDelPrograma(const ov::test::TestDatabase& db, const QString& ruta) {
  const QStringList argumentos{QStringLiteral("--sentencias"), ruta, db.User(), db.Password()};
  ov::bench::CorrerParte(argumentos, 3);
  return ov::bench::CorrerParte(argumentos, 3);
}

double Mejor(const std::vector<double>& t) { return *std::min_element(t.begin(), t.end()); }

}  // namespace

// The statements of the program's start and of the delivery-note form's opens on a database: one
// line "CIFRAS" each.
int Sentencias(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ov::TApplication app(argc, argv);
  try {
    const auto medir = [](const char*, const std::function<void()>& accion) { return ov::bench::MedirAccion(accion); };
    ov::bench::ImprimirCifras(ov::bench::ArrancarYAbrirAlbaranes(
        QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), medir));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup (statements): %s\n", e.what());
    return 1;
  }
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--peer") == 0) return Peer(argc, argv);
  if (argc > 4 && std::strcmp(argv[1], "--sentencias") == 0) return Sentencias(argc, argv);
  int rondas = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rondas = std::max(1, std::atoi(argv[i + 1]));
  QCoreApplication app(argc, argv);
  try {
    Pantalla pantalla;
    auto database = ov::test::TestDatabase::Create("bench_startup", {.contents = ov::test::DatabaseContents::Demo});
    QTemporaryDir dir;
    // The demo's copy with 1,000 more tables.
    const QString grande = dir.filePath("grande.fdb");
    if (!QFile::copy(database->Path(), grande)) throw std::runtime_error("copy of the demo database");
    QFile::setPermissions(grande, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    AnadirTablas(grande, database->User(), database->Password(), 1000);
    // This process's own folders, for the program's runs that count statements.
    for (const std::string& variable : Carpetas(dir.filePath("bench"))) {
      const auto igual = variable.find('=');
      qputenv(variable.substr(0, igual).c_str(), QByteArray::fromStdString(variable.substr(igual + 1)));
    }
    const QString a = dir.filePath("ovanta"), f = dir.filePath("floor"), q = dir.filePath("qt"),
                  g = dir.filePath("grande");
    Configuracion(a, database->Path(), *database);
    Configuracion(f, dir.filePath("missing.fdb"), *database);
    Configuracion(g, grande, *database);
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
      std::printf("%-14s best %8.1f ms, median %8.1f ms\n", c.nombre, Mejor(c.tiempos), ov::bench::Mediana(c.tiempos));
    const double programa = Mejor(contendientes[0].tiempos);
    const double suelo = Mejor(contendientes[1].tiempos);
    const double qt = Mejor(contendientes[2].tiempos);
    const bool cumplido = programa - qt <= 500;
    std::printf("ovanta - Qt + database: %.1f ms (goal: at most 500 ms)%s\n", programa - qt,
                cumplido ? "" : "  MISSED");
    std::printf("ovanta - floor: %.1f ms\n", programa - suelo);
    std::printf("ovanta / floor: %.2f\n", programa / suelo);
    std::printf("ovanta / Qt + database: %.2f\n", programa / qt);
    // Statements on the demo and on the schema with 1,000 more tables.
    const std::vector<ov::bench::TAccion> enDemo = SentenciasDelPrograma(*database, database->Path());
    const std::vector<ov::bench::TAccion> enGrande = SentenciasDelPrograma(*database, grande);
    for (const auto& [nombre, acciones] : {std::pair{"demo", &enDemo}, std::pair{"schema +1000 tables", &enGrande}})
      std::printf("statements executed on the %s: start %llu, delivery-note form first open %llu, second open %llu\n",
                  nombre, (unsigned long long)(*acciones)[0].ejecutadas, (unsigned long long)(*acciones)[1].ejecutadas,
                  (unsigned long long)(*acciones)[2].ejecutadas);
    const bool sentencias = enGrande[0].ejecutadas <= 30 && enGrande[1].ejecutadas <= 40;
    std::printf("schema +1000 tables: start at most 30 statements, form first open at most 40  %s\n",
                sentencias ? "met" : "MISSED");
    // The instructions of one start of each under callgrind, to its end.
    bool instrucciones = true;
    if (qEnvironmentVariable("OV_BENCH_CALLGRIND") == QLatin1String("0") || !QFile::exists("/usr/bin/valgrind")) {
      std::printf("instructions: not counted (no valgrind, or OV_BENCH_CALLGRIND=0)\n");
    } else {
      std::printf("counting the instructions of one start of each under callgrind...\n");
      std::fflush(stdout);
      const double deOvanta = Instrucciones(pantalla, contendientes[0], dir.path());
      const double deQt = Instrucciones(pantalla, contendientes[2], dir.path());
      const Contendiente conGrande{"ovanta +1000",           OV_OVANTA,  {}, Carpetas(g),
                                   QStringLiteral("Ovanta"), Fin::Senal, {}};
      const double deGrande = Instrucciones(pantalla, conGrande, dir.path());
      if (deOvanta <= 0 || deQt <= 0 || deGrande <= 0) {
        std::printf("instructions: a start under callgrind showed no window or left no count\n");
        instrucciones = false;
      } else {
        const double razon = deGrande / deOvanta;
        instrucciones = deOvanta <= 2.5 * deQt && razon <= 1.2;
        std::printf("instructions, spawn to end: ovanta %.0f, Qt + database %.0f, ratio %.2f (goal: at most 2.5)%s\n",
                    deOvanta, deQt, deOvanta / deQt, deOvanta <= 2.5 * deQt ? "" : "  MISSED");
        std::printf("schema +1000 tables: %.2f x the demo's start instructions (%.0f; goal: at most 1.2)%s\n", razon,
                    deGrande, razon <= 1.2 ? "" : "  MISSED");
      }
    }
    return cumplido && instrucciones && sentencias ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup: %s\n", e.what());
    return 1;
  }
}
