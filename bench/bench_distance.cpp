// The program at a distance: its start (from the credentials in the configuration to the main
// window) and the first open of the delivery-note form, offscreen, on a copy of
// the demo database on the loopback server reached through a proxy that delays every byte (5 ms
// each way by default), against a bare Qt + database peer on the same path: its one attach and a
// window for the start, one select for the form. The program runs in a process of its own, twice:
// the first start of its version on a database records its forms, the second is measured. Each
// action prints its time and the statements it prepared and executed (the client binding's
// counters); the second open of the form too.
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
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace ov;

// What an action cost: its wall time and the statements it sent.
struct Accion {
  double ms = 0;
  quint64 preparadas = 0, ejecutadas = 0;
};

Accion Medir(const std::function<void()>& accion) {
  const TIBStatementCounts antes = IBStatementCounts();
  QElapsedTimer reloj;
  reloj.start();
  accion();
  Accion a;
  a.ms = double(reloj.nsecsElapsed()) / 1e6;
  a.preparadas = IBStatementCounts().Prepared - antes.Prepared;
  a.ejecutadas = IBStatementCounts().Executed - antes.Executed;
  return a;
}

void Imprimir(const char* que, const Accion& a) {
  std::printf("%-58s %8.1f ms, %4llu statements executed, %4llu prepared\n", que, a.ms,
              (unsigned long long)a.ejecutadas, (unsigned long long)a.preparadas);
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

// The program's part, in a process of its own: the start, the first and the second open of the
// delivery-note form; prints one line "CIFRAS" with time, executed and prepared of each.
int Programa(const QString& conexion, const QString& usuario, const QString& clave) {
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
  const Accion arranque = Medir([&] {
    if (init.CheckUpdate()) throw std::runtime_error("the update check started another build");
    principal = Application()->CreateForm<TFormPrincipal>();
    Application()->CreateForm<TDMPrincipalOV>();
    TIBDatabase::ReleaseKeptAttachment();
    principal->Show();
    Procesar();
  });
  const auto abrir = [principal] {
    TForm* albaranes = nullptr;
    const Accion a = Medir([&] {
      albaranes = CrearFormHijo(principal, &TFormAlbaranVenta::staticMetaObject, 0, QString());
      Procesar();
    });
    delete albaranes;
    Procesar();
    return a;
  };
  const Accion primera = abrir();
  const Accion segunda = abrir();
  for (const Accion& a : {arranque, primera, segunda})
    std::printf("CIFRAS %.3f %llu %llu\n", a.ms, (unsigned long long)a.ejecutadas, (unsigned long long)a.preparadas);
  std::fflush(stdout);
  return 0;
}

// Runs the program's part in a process of its own and reads its figures.
std::vector<Accion> CorrerPrograma(const QString& conexion, const test::TestDatabase& base) {
  QProcess proceso;
  proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proceso.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--programa"), conexion, base.User(), base.Password()});
  if (!proceso.waitForFinished(600000) || proceso.exitCode() != 0)
    throw std::runtime_error("the program's part failed");
  std::vector<Accion> acciones;
  for (const QByteArray& linea : proceso.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.value(0) != "CIFRAS" || partes.size() < 4) continue;
    acciones.push_back(
        {.ms = partes[1].toDouble(), .preparadas = partes[3].toULongLong(), .ejecutadas = partes[2].toULongLong()});
  }
  if (acciones.size() != 3) throw std::runtime_error("the program's part printed no figures");
  return acciones;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 4 && std::strcmp(argv[1], "--programa") == 0) {
    TApplication app(argc, argv);
    try {
      return Programa(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                      QString::fromLocal8Bit(argv[4]));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_distance (program): %s\n", e.what());
      return 1;
    }
  }
  int retardoMs = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--delay") == 0) retardoMs = std::max(0, std::atoi(argv[i + 1]));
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
      const Accion a = Medir([&] { PeerArranque(db, conexion, *base); });
      const Accion s = Medir([&] { PeerSelect(db); });
      if (a.ms < peerArranque.ms) peerArranque = a;
      if (s.ms < peerSelect.ms) peerSelect = s;
      db.SetConnected(false);
    }
    // The first start of this version on the database records its forms; the second is measured.
    const std::vector<Accion> instalacion = CorrerPrograma(conexion, *base);
    const std::vector<Accion> programa = CorrerPrograma(conexion, *base);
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
