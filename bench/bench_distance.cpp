// The program at a distance: its start (from the credentials in the configuration to the main
// window) and the first open of the delivery-note form, offscreen, on a copy of
// the demo database on the loopback server reached through a proxy that delays every byte (5 ms
// each way by default), against a bare Qt + database peer on the same path: its one attach and a
// window for the start, one select for the form. The program runs in a process of its own with a
// proxy of its own, twice: the first start of its version on a database records its forms, the
// second is measured. Each action prints its time, the statements it prepared and executed (the
// client binding's counters) and its round trips (the proxy's count); the second open of the form
// too. With --detail the program's actions list the client library's calls and the round trips
// each kind of call waited for.
#include "app/unitdmprincipalov.h"
#include "app/unitformalbaranventa.h"
#include "app/unitformprincipal.h"
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "benchproxy.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "firebird/ibsql.h"
#include "framework/unitformchild.h"
#include "platform/gui/guiapplication.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using namespace ov;

// What an action cost: its wall time, the statements it sent and the round trips they took.
struct Accion {
  double ms = 0;
  quint64 preparadas = 0, ejecutadas = 0, vueltas = 0;
};

Accion Medir(const bench::TProxyRetardo& proxy, const std::function<void()>& accion) {
  const TIBStatementCounts antes = IBStatementCounts();
  const quint64 vueltas = proxy.Vueltas();
  QElapsedTimer reloj;
  reloj.start();
  accion();
  Accion a;
  a.ms = double(reloj.nsecsElapsed()) / 1e6;
  a.preparadas = IBStatementCounts().Prepared - antes.Prepared;
  a.ejecutadas = IBStatementCounts().Executed - antes.Executed;
  a.vueltas = proxy.Vueltas() - vueltas;
  return a;
}

void Imprimir(const char* que, const Accion& a) {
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

template <auto Entrada>
constexpr bool EsFreeStatement() {
  if constexpr (std::is_same_v<decltype(Entrada), decltype(&TIBClientLibrary::isc_dsql_free_statement)>)
    return Entrada == &TIBClientLibrary::isc_dsql_free_statement;
  else
    return false;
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
    const auto anotar = qScopeGuard([antes, i, &reloj] {
      ++llamadas[i].veces;
      llamadas[i].vueltas += proxyContado->Vueltas() - antes;
      llamadas[i].ns += quint64(reloj.nsecsElapsed());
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

// The calls made since antes: a line "DETALLE <action> <call> <times> <round trips> <ms>" each.
void ImprimirLlamadas(const char* accion, const std::vector<Llamada>& antes) {
  for (size_t i = 0; i < llamadas.size(); ++i) {
    const quint64 veces = llamadas[i].veces - antes[i].veces, vueltas = llamadas[i].vueltas - antes[i].vueltas;
    if (veces > 0)
      std::printf("DETALLE %s %s %llu %llu %.1f\n", accion, llamadas[i].nombre, (unsigned long long)veces,
                  (unsigned long long)vueltas, double(llamadas[i].ns - antes[i].ns) / 1e6);
  }
}

// Until nothing more is posted.
void Procesar() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// The peer's start: one attach and a main window with a menu bar, a tool bar and a status bar.
void PeerArranque(TIBDatabase& db, const QString& conexion, const test::TestDatabase& base) {
  db.SetDatabaseName(conexion);
  db.Params().Assign(QStringList{"user_name=" + base.User(), "password=" + base.Password(), "lc_ctype=WIN1252"});
  db.SetLoginPrompt(false);
  db.SetConnected(true);
  QMainWindow window;
  for (const char* menu :
       {"&Archivo", "&Configuración", "&Fichas", "F&ormularios", "&Informes", "&Herramientas", "A&yuda"})
    window.menuBar()->addMenu(QString::fromUtf8(menu))->addAction(QStringLiteral("Entrada"));
  window.addToolBar(QStringLiteral("Barra"))->addAction(QStringLiteral("Usuarios"));
  window.statusBar()->showMessage(base.User());
  window.resize(760, 420);
  window.show();
  Procesar();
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

// The program's part, in a process of its own with its own proxy to the server: the start, the
// first and the second open of the delivery-note form; prints one line "CIFRAS" with time,
// executed, prepared and round trips of each (and the "DETALLE" lines when detalle).
int Programa(const bench::TProxyRetardo& proxy, const QString& ruta, const QString& usuario, const QString& clave,
             bool detalle) {
  const QString conexion = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Puerto()).arg(ruta);
  if (detalle) ContarLlamadas(proxy);
  RegistrarClasesOvanta();
  // The program's own file, so that its version is the one the database records its forms for.
  TInitApp init(QStringLiteral("Ovanta"), QStringLiteral(OV_OVANTA), {});
  QDir().mkpath(QFileInfo(init.XMLFileName).absolutePath());
  QFile config(init.XMLFileName);
  if (!config.open(QIODevice::WriteOnly)) throw std::runtime_error("configuration file");
  config.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CONFIG>\n  <BASE_DE_DATOS Conexion=\"%1\" "
                              "Usuario=\"%2\" Clave=\"%3\"/>\n</CONFIG>\n")
                   .arg(conexion.toHtmlEscaped(), usuario, clave.toHtmlEscaped())
                   .toUtf8());
  config.close();
  init.ReadConfig();

  TFormPrincipal* principal = nullptr;
  std::vector<Llamada> antes = llamadas;
  const Accion arranque = Medir(proxy, [&] {
    if (init.CheckUpdate()) throw std::runtime_error("the update check started another build");
    principal = Application()->CreateForm<TFormPrincipal>();
    Application()->CreateForm<TDMPrincipalOV>();
    TIBDatabase::ReleaseKeptAttachment();
    principal->Show();
    Procesar();
  });
  if (detalle) ImprimirLlamadas("start", antes);
  const auto abrir = [&](const char* nombre) {
    TForm* albaranes = nullptr;
    antes = llamadas;
    const Accion a = Medir(proxy, [&] {
      albaranes = CrearFormHijo(principal, &TFormAlbaranVenta::staticMetaObject, 0, QString());
      Procesar();
    });
    if (detalle) ImprimirLlamadas(nombre, antes);
    delete albaranes;
    Procesar();
    return a;
  };
  const Accion primera = abrir("first-open");
  const Accion segunda = abrir("second-open");
  for (const Accion& a : {arranque, primera, segunda})
    std::printf("CIFRAS %.3f %llu %llu %llu\n", a.ms, (unsigned long long)a.ejecutadas,
                (unsigned long long)a.preparadas, (unsigned long long)a.vueltas);
  std::fflush(stdout);
  return 0;
}

// Runs the program's part in a process of its own and reads its figures; its "DETALLE" lines go
// to detalles.
std::vector<Accion> CorrerPrograma(int retardoMs, const test::TestDatabase& base, bool detalle,
                                   QList<QByteArray>& detalles) {
  QProcess proceso;
  proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList argumentos{QStringLiteral("--programa"),
                         QString::number(test::FirebirdServer::Port()),
                         QString::number(retardoMs),
                         base.Path(),
                         base.User(),
                         base.Password()};
  if (detalle) argumentos.append(QStringLiteral("--detail"));
  proceso.start(QCoreApplication::applicationFilePath(), argumentos);
  if (!proceso.waitForFinished(600000) || proceso.exitCode() != 0)
    throw std::runtime_error("the program's part failed");
  std::vector<Accion> acciones;
  detalles.clear();
  for (const QByteArray& linea : proceso.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.value(0) == "DETALLE") detalles.append(linea);
    if (partes.value(0) != "CIFRAS" || partes.size() < 5) continue;
    acciones.push_back({.ms = partes[1].toDouble(),
                        .preparadas = partes[3].toULongLong(),
                        .ejecutadas = partes[2].toULongLong(),
                        .vueltas = partes[4].toULongLong()});
  }
  if (acciones.size() != 3) throw std::runtime_error("the program's part printed no figures");
  return acciones;
}

// The "DETALLE" lines as a table: per action, each call with its count, the round trips the proxy
// saw during it and the time spent in it.
void ImprimirDetalles(const QList<QByteArray>& detalles) {
  QByteArray accion;
  for (const QByteArray& linea : detalles) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.size() < 6) continue;
    if (partes[1] != accion) {
      accion = partes[1];
      std::printf("client library calls, %s:\n", accion.constData());
    }
    std::printf("  %-30s %6llu calls %6llu round trips %8.1f ms\n", partes[2].constData(), partes[3].toULongLong(),
                partes[4].toULongLong(), partes[5].toDouble());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 6 && std::strcmp(argv[1], "--programa") == 0) {
    // The proxy outlives the application, whose connections close at its end.
    bench::TProxyRetardo proxy(std::atoi(argv[2]), std::chrono::milliseconds(std::atoi(argv[3])));
    TApplication app(argc, argv);
    try {
      return Programa(proxy, QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]),
                      QString::fromLocal8Bit(argv[6]), argc > 7 && std::strcmp(argv[7], "--detail") == 0);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_distance (program): %s\n", e.what());
      return 1;
    }
  }
  int retardoMs = 5;
  bool detalle = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--delay") == 0 && i + 1 < argc) retardoMs = std::max(0, std::atoi(argv[i + 1]));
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
    bench::TProxyRetardo proxy(test::FirebirdServer::Port(), std::chrono::milliseconds(retardoMs));
    const QString conexion = QStringLiteral("127.0.0.1/%1:%2").arg(proxy.Puerto()).arg(base->Path());
    std::printf("Demo database on the loopback server through a proxy delaying %d ms each way\n", retardoMs);

    // The peer: its attach and its select, best of three.
    Accion peerArranque, peerSelect;
    peerArranque.ms = peerSelect.ms = 1e12;
    for (int i = 0; i < 3; ++i) {
      TIBDatabase db;
      const Accion a = Medir(proxy, [&] { PeerArranque(db, conexion, *base); });
      const Accion s = Medir(proxy, [&] { PeerSelect(db); });
      if (a.ms < peerArranque.ms) peerArranque = a;
      if (s.ms < peerSelect.ms) peerSelect = s;
      db.SetConnected(false);
    }
    // The first start of this version on the database records its forms; the second is measured.
    QList<QByteArray> detalles;
    const std::vector<Accion> instalacion = CorrerPrograma(retardoMs, *base, false, detalles);
    const std::vector<Accion> programa = CorrerPrograma(retardoMs, *base, detalle, detalles);
    const Accion& arranque = programa[0];
    const Accion& primera = programa[1];
    const Accion& segunda = programa[2];

    Imprimir("Qt + database: attach and main window (best of 3)", peerArranque);
    Imprimir("ovanta, first start of its version on the database", instalacion[0]);
    Imprimir("  and its first open of the delivery-note form", instalacion[1]);
    Imprimir("ovanta: start, credentials to main window", arranque);
    Imprimir("Qt + database: one select of the delivery notes (best of 3)", peerSelect);
    Imprimir("ovanta: delivery-note form, first open", primera);
    Imprimir("ovanta: delivery-note form, second open", segunda);
    ImprimirDetalles(detalles);
    const double difArranque = arranque.ms - peerArranque.ms;
    const double difForm = primera.ms - peerSelect.ms;
    const bool metArranque = difArranque <= 500, metForm = difForm <= 400;
    std::printf("start: ovanta - peer %.1f ms (goal at %d ms: at most 500 ms)  %s\n", difArranque, retardoMs,
                metArranque ? "met" : "MISSED");
    std::printf("delivery-note form, first open: ovanta - peer %.1f ms (goal at %d ms: at most 400 ms)  %s\n", difForm,
                retardoMs, metForm ? "met" : "MISSED");
    std::printf(
        "statements executed: start %llu (goal: at most 30), form first open %llu (goal: at most 40), second "
        "open %llu (goal: at most 5 beyond its data)\n",
        (unsigned long long)arranque.ejecutadas, (unsigned long long)primera.ejecutadas,
        (unsigned long long)segunda.ejecutadas);
    return metArranque && metForm ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_distance: %s\n", e.what());
    return 1;
  }
}
