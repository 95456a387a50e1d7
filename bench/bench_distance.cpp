// The program at a distance: its start (from the credentials in the configuration to the main
// window) and the first open of the delivery-note form, offscreen, on a copy of the demo database
// on the loopback server reached through a proxy that delays every byte (5 ms each way by
// default), against a bare Qt + database peer on the same path: its one attach and a window for
// the start, one select for the form. Both sides are measured the same way, each round in a
// process of its own with a proxy of its own (a first attach in a new process), in interleaved
// rounds after the first start of the program's version on the database (which records its
// forms); the goals are judged on the medians. Each action prints its time, the statements it
// prepared and executed (the client binding's counters) and its round trips (the proxy's
// count); the second open of the form too. Then every entry of the menus is opened twice the
// same way, and the slowest first open of a form over the peer's select is judged too. With
// --detail the program's actions of the first round list the client library's calls and the
// round trips each kind of call waited for, and for the start and the first open of the form
// their calls to the server in order, with the text of each statement prepared.
#include "benchprograma.h"
#include "benchproxy.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "testdatabase.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using namespace ov;

using bench::TAccion;

void Imprimir(const char* que, const TAccion& a) {
  std::printf("%-58s %8.1f ms, %4llu statements executed, %4llu prepared, %4llu round trips\n", que, a.ms,
              (unsigned long long)a.ejecutadas, (unsigned long long)a.preparadas, (unsigned long long)a.vueltas);
}

// ---- The client library's calls and their round trips (--detail) ----

struct Llamada {
  const char* nombre;
  quint64 veces = 0, vueltas = 0, ns = 0;
};
std::vector<Llamada> llamadas;
const bench::TProxyRetardo* proxyContado = nullptr;

// A call that went to the server or waited for it, or prepared a statement (its text).
struct Paso {
  size_t llamada;
  quint64 vueltas;
  QByteArray sql;
};
std::vector<Paso> pasos;

template <auto Entrada, auto Otra>
constexpr bool Es() {
  if constexpr (std::is_same_v<decltype(Entrada), decltype(Otra)>)
    return Entrada == Otra;
  else
    return false;
}

template <auto Entrada>
constexpr bool EsFreeStatement() {
  return Es<Entrada, &TIBClientLibrary::isc_dsql_free_statement>();
}

// A call that asks the server something, whether or not it waited for the answer (but fetches,
// many of which are answered from the rows the client holds).
template <auto Entrada>
constexpr bool AlServidor() {
  using C = TIBClientLibrary;
  return Es<Entrada, &C::isc_attach_database>() || Es<Entrada, &C::isc_database_info>() ||
         Es<Entrada, &C::isc_start_multiple>() || Es<Entrada, &C::isc_commit_transaction>() ||
         Es<Entrada, &C::isc_commit_retaining>() || Es<Entrada, &C::isc_rollback_transaction>() ||
         Es<Entrada, &C::isc_rollback_retaining>() || Es<Entrada, &C::isc_dsql_execute>() ||
         Es<Entrada, &C::isc_dsql_execute2>() || EsFreeStatement<Entrada>();
}

// Puts itself in the entry-point table in place of an entry and counts its calls and the round
// trips the proxy saw during each.
template <auto Entrada, typename F>
struct Contador;
template <auto Entrada, typename R, typename... A>
struct Contador<Entrada, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static inline size_t indice = 0;
  static R Llamar(A... argumentos) {
    size_t i = indice;
    // Closing a cursor and dropping a statement apart.
    if constexpr (EsFreeStatement<Entrada>()) i += std::get<2>(std::tie(argumentos...)) == DSQL_close ? 1 : 0;
    const quint64 antes = proxyContado->Vueltas();
    QElapsedTimer reloj;
    reloj.start();
    QByteArray sql;
    if constexpr (Es<Entrada, &TIBClientLibrary::isc_dsql_prepare>() ||
                  Es<Entrada, &TIBClientLibrary::isc_dsql_execute_immediate>()) {
      const auto texto = std::tie(argumentos...);
      sql = std::get<3>(texto) ? QByteArray(std::get<4>(texto), std::get<3>(texto)) : QByteArray(std::get<4>(texto));
    }
    const auto anotar = qScopeGuard([antes, i, &reloj, &sql] {
      const quint64 vueltas = proxyContado->Vueltas() - antes;
      ++llamadas[i].veces;
      llamadas[i].vueltas += vueltas;
      llamadas[i].ns += quint64(reloj.nsecsElapsed());
      if (vueltas > 0 || !sql.isEmpty() || AlServidor<Entrada>()) pasos.push_back({i, vueltas, sql.simplified()});
    });
    return original(argumentos...);
  }
  static void Poner(const char* nombre) {
    original = IBClient.*Entrada;
    indice = llamadas.size();
    llamadas.push_back({nombre});
    if constexpr (EsFreeStatement<Entrada>()) {
      llamadas.back().nombre = "isc_dsql_free_statement/drop";
      llamadas.push_back({"isc_dsql_free_statement/close"});
    }
    IBClient.*Entrada = &Llamar;
  }
};

// A call of variable arguments (isc_event_block, local) is left as it is.
template <auto Entrada, typename R, typename... A>
struct Contador<Entrada, R (*)(A..., ...)> {
  static void Poner(const char*) {}
};

void ContarLlamadas(const bench::TProxyRetardo& proxy) {
  CheckIBLoaded();
  proxyContado = &proxy;
#define OV_CONTAR(name) Contador<&TIBClientLibrary::name, decltype(IBClient.name)>::Poner(#name);
  OV_IB_REQUIRED_ENTRIES(OV_CONTAR)
  OV_IB_NEWER_ENTRIES(OV_CONTAR)
#undef OV_CONTAR
}

// The calls made since antes: a line "DETALLE <action> <call> <times> <round trips> <ms>" each;
// for the start and the first open, the steps since desde too: "PASO <action> <call> <round trips>
// <statement>" each.
void ImprimirLlamadas(const char* accion, const std::vector<Llamada>& antes, size_t desde) {
  for (size_t i = 0; i < llamadas.size(); ++i) {
    const quint64 veces = llamadas[i].veces - antes[i].veces, vueltas = llamadas[i].vueltas - antes[i].vueltas;
    if (veces > 0)
      std::printf("DETALLE %s %s %llu %llu %.1f\n", accion, llamadas[i].nombre, (unsigned long long)veces,
                  (unsigned long long)vueltas, double(llamadas[i].ns - antes[i].ns) / 1e6);
  }
  if (std::strcmp(accion, "start") != 0 && std::strcmp(accion, "first-open") != 0) return;
  for (size_t p = desde; p < pasos.size(); ++p)
    std::printf("PASO %s %s %llu %s\n", accion, llamadas[pasos[p].llamada].nombre, (unsigned long long)pasos[p].vueltas,
                pasos[p].sql.constData());
}

// The peer's start: one attach and a main window with a menu bar, a tool bar and a status bar.
void PeerArranque(TIBDatabase& db, const QString& conexion, const QString& usuario, const QString& clave) {
  db.SetDatabaseName(conexion);
  db.Params().Assign(QStringList{"user_name=" + usuario, "password=" + clave, "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  QMainWindow window;
  for (const char* menu :
       {"&Archivo", "&Configuración", "&Fichas", "F&ormularios", "&Informes", "&Herramientas", "A&yuda"})
    window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("Entrada"));
  window.addToolBar(QStringLiteral("Barra"))->addAction(QStringLiteral("Usuarios"));
  window.statusBar()->showMessage(usuario);
  window.resize(760, 420);
  window.show();
  bench::ProcesarPendientes();
}

// The peer's form: one select of the delivery notes, every row fetched.
void PeerSelect(TIBDatabase& db) {
  TIBTransaction transaccion;
  transaccion.SetDefaultDatabase(&db);
  transaccion.StartTransaction();
  TIBSQL select;
  select.SetDatabase(&db);
  select.SetTransaction(&transaccion);
  select.SetSQL(QStringLiteral("select * from CAB_ALBARAN_VENTA"));
  for (select.ExecQuery(); !select.Eof(); select.Next()) {
  }
  select.Close();
  transaccion.Commit();
}

// The peer's part, in a process of its own with its own proxy to the server: its attach with
// the main window, and its select; one line "CIFRAS" each.
void Peer(const bench::TProxyRetardo& proxy, const QString& ruta, const QString& usuario, const QString& clave) {
  const QString conexion = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Puerto()).arg(ruta);
  const auto vueltas = [&proxy] { return proxy.Vueltas(); };
  TIBDatabase db;
  const TAccion arranque = bench::MedirAccion([&] { PeerArranque(db, conexion, usuario, clave); }, vueltas);
  const TAccion select = bench::MedirAccion([&] { PeerSelect(db); }, vueltas);
  db.SetConnected(false);
  bench::ImprimirCifras({arranque, select});
}

// The entries of the menu tree that run something, as the user reaches them, but for the one that
// ends the program and those that switch the company.
void Entradas(TMenuItem* item, QList<TMenuItem*>& hojas) {
  for (int i = 0; i < item->Count(); ++i) {
    TMenuItem* hijo = item->Items(i);
    if (!hijo->Visible() || hijo->Caption() == QLatin1String("-")) continue;
    if (hijo->Count() > 0)
      Entradas(hijo, hojas);
    else if (hijo->Name() != QLatin1String("Salir1") && !hijo->Name().startsWith(QLatin1String("EMPRESA_")))
      hojas << hijo;
  }
}

// Cancels a modal window once it shows (its own event loop runs the timer).
void CancelarModal() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return;
  if (auto* form = qobject_cast<TForm*>(modal))
    form->SetModalResult(mrCancel);
  else if (auto* dialogo = qobject_cast<QDialog*>(modal))
    dialogo->reject();
  else
    modal->close();
}

// Every entry of the main form's menus opened twice (a modal window cancelled once it shows), the
// windows it opened freed after each; an action named by the entry's caption each.
void AbrirLasEntradas(TFormPrincipal* principal, std::vector<TAccion>& acciones, const bench::TMedirAccion& medir) {
  QList<TMenuItem*> entradas;
  Entradas(principal->Menu()->Items(), entradas);
  QTimer cancelar;
  cancelar.setInterval(1);
  QObject::connect(&cancelar, &QTimer::timeout, &CancelarModal);
  for (TMenuItem* entrada : entradas) {
    const QString nombre = entrada->Caption().remove(QLatin1Char('&'));
    for (const char* vez : {"first-open", "second-open"}) {
      const QByteArray accion = QByteArray(vez) + ':' + entrada->Name().toUtf8();
      std::set<TForm*> antes;
      for (int i = 0; i < Screen()->FormCount(); ++i) antes.insert(Screen()->Forms(i));
      cancelar.start();
      acciones.push_back(medir(accion.constData(), [&] {
        entrada->Click();
        bench::ProcesarPendientes();
      }));
      cancelar.stop();
      acciones.back().nombre = nombre;
      QList<QPointer<TForm>> nuevos;
      for (int i = 0; i < Screen()->FormCount(); ++i)
        if (!antes.count(Screen()->Forms(i))) nuevos << Screen()->Forms(i);
      for (const QPointer<TForm>& form : nuevos) delete form.data();
      bench::ProcesarPendientes();
    }
  }
}

// The program's part, in a process of its own with its own proxy to the server: the start, the
// first and the second open of the delivery-note form, then the first and second open of each
// entry of the menus; one line "CIFRAS" each (and the "DETALLE" lines when detalle).
void Programa(const bench::TProxyRetardo& proxy, const QString& ruta, const QString& usuario, const QString& clave,
              bool detalle) {
  if (detalle) ContarLlamadas(proxy);
  const auto medir = [&](const char* nombre, const std::function<void()>& accion) {
    const std::vector<Llamada> antes = llamadas;
    const size_t desde = pasos.size();
    const TAccion a = bench::MedirAccion(accion, [&proxy] { return proxy.Vueltas(); });
    if (detalle) ImprimirLlamadas(nombre, antes, desde);
    return a;
  };
  bench::ImprimirCifras(bench::ArrancarYAbrirAlbaranes(QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Puerto()).arg(ruta),
                                                       usuario, clave, medir,
                                                       [&](TFormPrincipal* principal, std::vector<TAccion>& acciones) {
                                                         AbrirLasEntradas(principal, acciones, medir);
                                                       }));
}

// The "DETALLE" lines as a table: per action, each call with its count, the round trips the proxy
// saw during it and the time spent in it; then the "PASO" lines in order.
void ImprimirDetalles(const QList<QByteArray>& detalles) {
  QByteArray accion;
  for (const QByteArray& linea : detalles) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.size() < 6 || partes[0] != "DETALLE") continue;
    if (partes[1] != accion) {
      accion = partes[1];
      std::printf("client library calls, %s:\n", accion.constData());
    }
    std::printf("  %-30s %6llu calls %6llu round trips %8.1f ms\n", partes[2].constData(), partes[3].toULongLong(),
                partes[4].toULongLong(), partes[5].toDouble());
  }
  accion.clear();
  for (const QByteArray& linea : detalles) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.size() < 4 || partes[0] != "PASO") continue;
    if (partes[1] != accion) {
      accion = partes[1];
      std::printf("calls to the server (fetches that waited), round trips and statements, in order, %s:\n",
                  accion.constData());
    }
    std::printf("  %-30s %3llu  %s\n", partes[2].constData(), partes[3].toULongLong(),
                partes.mid(4).join(' ').left(150).constData());
  }
}

// One side's figures over the rounds.
struct Lado {
  std::vector<std::vector<TAccion>> rondas;
  std::vector<double> Tiempos(size_t accion) const {
    std::vector<double> t;
    for (const auto& ronda : rondas) t.push_back(ronda[accion].ms);
    return t;
  }
};

// The median of the differences of the program's action and the peer's, round by round.
double MedianaDiferencia(const Lado& programa, size_t accion, const Lado& peer, size_t accionPeer) {
  std::vector<double> d;
  for (size_t i = 0; i < programa.rondas.size(); ++i)
    d.push_back(programa.rondas[i][accion].ms - peer.rondas[i][accionPeer].ms);
  return bench::Mediana(d);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const bool programa = argc > 6 && std::strcmp(argv[1], "--programa") == 0;
  if (programa || (argc > 6 && std::strcmp(argv[1], "--peer") == 0)) {
    // The proxy outlives the application, whose connections close at its end.
    bench::TProxyRetardo proxy(std::atoi(argv[2]), std::chrono::milliseconds(std::atoi(argv[3])));
    TApplication app(argc, argv);
    try {
      const QString ruta = QString::fromLocal8Bit(argv[4]), usuario = QString::fromLocal8Bit(argv[5]),
                    clave = QString::fromLocal8Bit(argv[6]);
      if (programa)
        Programa(proxy, ruta, usuario, clave, argc > 7 && std::strcmp(argv[7], "--detail") == 0);
      else
        Peer(proxy, ruta, usuario, clave);
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_distance (%s): %s\n", argv[1], e.what());
      return 1;
    }
  }
  int retardoMs = 5;
  int rondas = 5;
  bool detalle = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) retardoMs = std::max(0, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rondas = std::max(5, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--detail") == 0) detalle = true;
  }
  // A home and per-user folders of its own, for this process and the program's.
  QTemporaryDir carpeta;
  for (const char* sub : {"home", "data", "config", "sys", "run"}) QDir().mkpath(carpeta.filePath(sub));
  QFile::setPermissions(carpeta.filePath("run"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  qputenv("HOME", QFile::encodeName(carpeta.filePath("home")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(carpeta.filePath("data")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(carpeta.filePath("config")));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(carpeta.filePath("sys")));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(carpeta.filePath("run")));
  TApplication app(argc, argv);
  try {
    auto base = test::TestDatabase::Create(QStringLiteral("bench_distance"),
                                           {.contents = test::DatabaseContents::Demo, .server = true});
    std::printf(
        "Demo database on the loopback server through a proxy delaying %d ms each way; each side in a process of "
        "its own, %d rounds\n",
        retardoMs, rondas);
    const auto parte = [&](const char* modo, bool conDetalle) {
      QStringList argumentos{QLatin1String(modo),
                             QString::number(test::FirebirdServer::Port()),
                             QString::number(retardoMs),
                             base->Path(),
                             base->User(),
                             base->Password()};
      if (conDetalle) argumentos.append(QStringLiteral("--detail"));
      return argumentos;
    };
    // The first start of this version on the database records its forms; the rounds are measured.
    const std::vector<TAccion> instalacion = bench::CorrerParte(parte("--programa", false), 3);
    const size_t acciones = instalacion.size();
    Imprimir("ovanta, first start of its version on the database", instalacion[0]);
    Imprimir("  and its first open of the delivery-note form", instalacion[1]);
    Lado peer, ovanta;
    QList<QByteArray> detalles;
    for (int ronda = 1; ronda <= rondas; ++ronda) {
      peer.rondas.push_back(bench::CorrerParte(parte("--peer", false), 2));
      ovanta.rondas.push_back(
          bench::CorrerParte(parte("--programa", detalle && ronda == 1), acciones, ronda == 1 ? &detalles : nullptr));
      std::printf("round %d:\n", ronda);
      Imprimir("  Qt + database: attach and main window", peer.rondas.back()[0]);
      Imprimir("  ovanta: start, credentials to main window", ovanta.rondas.back()[0]);
      Imprimir("  Qt + database: one select of the delivery notes", peer.rondas.back()[1]);
      Imprimir("  ovanta: delivery-note form, first open", ovanta.rondas.back()[1]);
      Imprimir("  ovanta: delivery-note form, second open", ovanta.rondas.back()[2]);
      std::fflush(stdout);
    }
    ImprimirDetalles(detalles);
    std::printf(
        "medians of %d rounds: Qt + database attach and window %.1f ms, ovanta start %.1f ms; Qt + database "
        "select %.1f ms, ovanta form first open %.1f ms, second open %.1f ms\n",
        rondas, bench::Mediana(peer.Tiempos(0)), bench::Mediana(ovanta.Tiempos(0)), bench::Mediana(peer.Tiempos(1)),
        bench::Mediana(ovanta.Tiempos(1)), bench::Mediana(ovanta.Tiempos(2)));
    const double difArranque = MedianaDiferencia(ovanta, 0, peer, 0);
    const double difForm = MedianaDiferencia(ovanta, 1, peer, 1);
    const bool metArranque = difArranque <= 340, metForm = difForm <= 400;
    std::printf("start: ovanta - peer, median %.1f ms (goal at %d ms: at most 340 ms)  %s\n", difArranque, retardoMs,
                metArranque ? "met" : "MISSED");
    std::printf("delivery-note form, first open: ovanta - peer, median %.1f ms (goal at %d ms: at most 400 ms)  %s\n",
                difForm, retardoMs, metForm ? "met" : "MISSED");
    // Every form the menus reach, beside the delivery-note form: figures of the first round,
    // medians of the rounds, and the slowest first open over the peer's select.
    const std::vector<TAccion>& una = ovanta.rondas.front();
    std::printf("forms the menus reach (first round's statements and round trips, median times):\n");
    double lenta = MedianaDiferencia(ovanta, 1, peer, 1);
    QString nombreLenta = QStringLiteral("Albaranes de venta");
    for (size_t i = 3; i + 1 < una.size(); i += 2) {
      const double diferencia = MedianaDiferencia(ovanta, i, peer, 1);
      std::printf(
          "  %-40s first %4llu statements %4llu round trips %7.1f ms (- peer %7.1f ms); second %4llu statements "
          "%4llu round trips %7.1f ms\n",
          una[i].nombre.toUtf8().constData(), (unsigned long long)una[i].ejecutadas, (unsigned long long)una[i].vueltas,
          bench::Mediana(ovanta.Tiempos(i)), diferencia, (unsigned long long)una[i + 1].ejecutadas,
          (unsigned long long)una[i + 1].vueltas, bench::Mediana(ovanta.Tiempos(i + 1)));
      if (diferencia > lenta) {
        lenta = diferencia;
        nombreLenta = una[i].nombre;
      }
    }
    const bool metLenta = lenta <= 400;
    std::printf("slowest form first open - peer: %.1f ms (%s) (goal at %d ms: at most 400 ms)  %s\n", lenta,
                nombreLenta.toUtf8().constData(), retardoMs, metLenta ? "met" : "MISSED");
    std::printf(
        "statements executed: start %llu (goal: at most 30), form first open %llu (goal: at most 40), second "
        "open %llu (goal: at most 5 beyond its data)\n",
        (unsigned long long)una[0].ejecutadas, (unsigned long long)una[1].ejecutadas,
        (unsigned long long)una[2].ejecutadas);
    return metArranque && metForm && metLenta ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_distance: %s\n", e.what());
    return 1;
  }
}
