// The program as a process: two starts at the same moment leave one running; the signing
// command makes a key pair and a signature the update accepts.
#include "apptest.h"

#include "app/unitprograma.h"
#include "firebird/ibheader.h"
#include "firebird/ibintf.h"
#include "foundation/trace.h"
#include "platform/signature.h"
#include "platform/xmlconfig.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <cstdlib>

#include <signal.h>

#include <memory>

namespace ov::test {
namespace {

class ProgramaTest : public DemoAppSuite {
 protected:
  // The program's folders under home_, offscreen, with a development configuration (no update
  // check) on the database conexion (the suite's when null).
  QProcessEnvironment Entorno(const QString& conexion = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_DIRS", "XDG_RUNTIME_DIR"}) {
      const QString dir = home_.filePath(QString::fromLatin1(name).toLower());
      QDir().mkpath(dir);
      QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      env.insert(name, dir);
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(Carpeta());
    Configuracion(Carpeta() + "ovanta.xml", conexion);
    const auto xml = TXMLConfig::Open(Carpeta() + "ovanta.xml");
    xml->SetValue("DEBUG", "Desarrollando", "S");
    xml->Flush();
    return env;
  }
  QString Carpeta() const { return home_.filePath("xdg_data_home/ovanta/"); }
  // Whether the program ends within 20 s; one that does not has the stacks of its threads printed
  // (by gdb, when installed) before it is killed.
  static bool Termina(QProcess& programa) {
    if (programa.waitForFinished(20000)) return true;
    if (const QString gdb = QStandardPaths::findExecutable("gdb"); !gdb.isEmpty()) {
      QProcess pilas;
      pilas.setProcessChannelMode(QProcess::ForwardedChannels);
      pilas.start(gdb, {"-p", QString::number(programa.processId()), "-batch", "-ex", "thread apply all bt"});
      pilas.waitForFinished(60000);
    }
    programa.kill();
    programa.waitForFinished();
    return false;
  }

  QTemporaryDir home_;
};

TEST_F(ProgramaTest, OfTwoSimultaneousStartsOneRuns) {
  const QProcessEnvironment env = Entorno();

  std::unique_ptr<QProcess> procesos[2];
  for (auto& p : procesos) {
    p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  }
  for (auto& p : procesos) p->start(OV_OVANTA, {});
  for (auto& p : procesos) ASSERT_TRUE(p->waitForStarted());
  QElapsedTimer timer;
  timer.start();
  int terminados = 0;
  while (timer.elapsed() < 20000 && terminados == 0) {
    for (auto& p : procesos) p->waitForFinished(50);
    terminados = int(procesos[0]->state() == QProcess::NotRunning) + int(procesos[1]->state() == QProcess::NotRunning);
  }
  ASSERT_EQ(terminados, 1);
  // The other one stays up: it runs its loop.
  QProcess* vivo = procesos[0]->state() == QProcess::NotRunning ? procesos[1].get() : procesos[0].get();
  QProcess* terminado = vivo == procesos[0].get() ? procesos[1].get() : procesos[0].get();
  EXPECT_FALSE(vivo->waitForFinished(1500));
  EXPECT_EQ(terminado->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(terminado->exitCode(), 0);
  vivo->kill();
  vivo->waitForFinished();
}

// What the command line settles needs no display: the help and the version anywhere on it, an
// option the program does not know as a Spanish usage error (status 2).
TEST_F(ProgramaTest, TheCommandLineIsAnsweredWithoutADisplay) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
  const struct {
    QStringList argumentos;
    int salida;
    const char* salidaEstandar;
    const char* errores;
  } casos[] = {
      {{"--otra"}, 2, "", "ovanta: opción desconocida: --otra\nUso: ovanta [FICHERO]"},
      {{"-d", "empresa.xml", "--depurar"}, 2, "", "ovanta: opción desconocida: --depurar\nUso: "},
      {{"-d", "--help"}, 0, "Uso: ovanta [FICHERO] [-d] [-t] [-r]", ""},
      {{"-r", "--version"}, 0, "Ovanta ", ""},
  };
  for (const auto& c : casos) {
    const QString linea = c.argumentos.join(' ');
    QProcess programa;
    programa.setProcessEnvironment(env);
    programa.start(OV_OVANTA, c.argumentos);
    ASSERT_TRUE(programa.waitForFinished(20000)) << linea.toStdString();
    EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit) << linea.toStdString();
    EXPECT_EQ(programa.exitCode(), c.salida) << linea.toStdString();
    const QString salida = QString::fromUtf8(programa.readAllStandardOutput());
    const QString errores = QString::fromUtf8(programa.readAllStandardError());
    const QString esperada = QString::fromUtf8(c.salidaEstandar), esperados = QString::fromUtf8(c.errores);
    EXPECT_EQ(salida.left(esperada.size()), esperada) << linea.toStdString();
    EXPECT_EQ(errores.left(esperados.size()), esperados) << linea.toStdString();
    if (esperada.isEmpty()) {
      EXPECT_EQ(salida, QString()) << linea.toStdString();
    }
  }
}

// A database that cannot be opened stops the start with an error dialog; SIGTERM ends the
// program while that dialog is open.
TEST_F(ProgramaTest, TermEndsTheProgramInTheStartUpErrorDialog) {
  QProcess programa;
  programa.setProcessEnvironment(Entorno(home_.filePath("no-existe.fdb")));
  programa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  programa.start(OV_OVANTA, {"-d"});
  ASSERT_TRUE(programa.waitForStarted());
  // The error is traced just before its dialog opens.
  QElapsedTimer timer;
  timer.start();
  while (!LeerFichero(Carpeta() + "ovanta.log").contains("Error al arrancar: ") && timer.elapsed() < 20000 &&
         !programa.waitForFinished(50)) {
  }
  ASSERT_TRUE(LeerFichero(Carpeta() + "ovanta.log").contains("Error al arrancar: "));
  ASSERT_EQ(programa.state(), QProcess::Running) << "the program did not wait in its dialog";
  ::kill(pid_t(programa.processId()), SIGTERM);
  ASSERT_TRUE(Termina(programa)) << "SIGTERM did not end the program";
  EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(programa.exitCode(), 1);
}

// A newer build in the database whose update fails shows its error; SIGTERM while that message
// is open ends the program, and nothing is copied or started after it.
TEST_F(ProgramaTest, TermInTheUpdateErrorMessageStartsNothing) {
  QProcess programa;
  programa.setProcessEnvironment(Entorno());
  {
    const auto xml = TXMLConfig::Open(Carpeta() + "ovanta.xml");
    xml->SetValue("DEBUG", "Desarrollando", "N");
    xml->Flush();
  }
  const QString sistema = home_.filePath("xdg_config_dirs/ovanta/");
  QDir().mkpath(sistema);
  EscribirFichero(sistema + "ovanta.pub", GenerateSigningKeys().publicKey.toLatin1());
  // A build that is no compressed program, under a signature of nobody.
  Exec({"delete from EJECUTABLES",
        "insert into EJECUTABLES (EJEC_NOMBRE, EJEC_VERSION, EJEC_FECHA, EJEC_BINARY, EJEC_FIRMA) values "
        "('OVANTA', '999.0.0.0', current_timestamp, 'no es un programa', 'firma')"});
  struct Limpiar {
    ~Limpiar() { Exec({"delete from EJECUTABLES"}); }
  } limpiar;
  programa.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  programa.start(OV_OVANTA, {"-d"});
  ASSERT_TRUE(programa.waitForStarted());
  // The error is traced just before its message opens.
  QElapsedTimer timer;
  timer.start();
  while (!LeerFichero(Carpeta() + "ovanta.log").contains("Error al actualizar el ejecutable") &&
         timer.elapsed() < 20000 && !programa.waitForFinished(50)) {
  }
  ASSERT_TRUE(LeerFichero(Carpeta() + "ovanta.log").contains("Error al actualizar el ejecutable"));
  ASSERT_EQ(programa.state(), QProcess::Running) << "the program did not wait in its message";
  ::kill(pid_t(programa.processId()), SIGTERM);
  ASSERT_TRUE(Termina(programa)) << "SIGTERM did not end the program";
  EXPECT_EQ(programa.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(programa.exitCode(), 0);
  const QByteArray log = LeerFichero(Carpeta() + "ovanta.log");
  EXPECT_FALSE(log.contains("Arrancando: ")) << log.toStdString();
  // Not even the copy of the running program that a start would run.
  EXPECT_FALSE(QFile::exists(Carpeta() + "ovanta"));
}

TEST(FirmarEjecutable, MakesAKeyPairOnceAndSignsBuildsTheUpdateAccepts) {
  QTemporaryDir dir;
  const QString build = dir.filePath("ovanta");
  EscribirFichero(build, "build");
  QString out, err;
  QTextStream o(&out), e(&err);
  ASSERT_EQ(FirmarEjecutable({dir.filePath("clave"), build}, o, e), 0) << err.toStdString();
  EXPECT_EQ(QFile::permissions(dir.filePath("clave")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
  const QString publica = QString::fromLatin1(LeerFichero(dir.filePath("clave.pub"))).trimmed();
  EXPECT_EQ(VerifyFileSignature(build, "ovanta", "", out.trimmed(), publica), "");
  EXPECT_NE(VerifyFileSignature(build, "ovanta", "1.0.0.0", out.trimmed(), publica), "");

  out.clear();  // the name of the stored row
  ASSERT_EQ(FirmarEjecutable({dir.filePath("clave"), build, "OVANTA.BIN"}, o, e), 0);
  EXPECT_EQ(VerifyFileSignature(build, "ovanta.bin", "", out.trimmed(), publica), "");
  EXPECT_NE(VerifyFileSignature(build, "ovanta", "", out.trimmed(), publica), "");

  out.clear();
  ASSERT_EQ(FirmarEjecutable({dir.filePath("clave"), build}, o, e), 0);
  EXPECT_EQ(QString::fromLatin1(LeerFichero(dir.filePath("clave.pub"))).trimmed(), publica);
  EscribirFichero(build, "otra");
  EXPECT_NE(VerifyFileSignature(build, "ovanta", "", out.trimmed(), publica), "");

  out.clear();  // a companion without version, for the build it goes with
  ASSERT_EQ(FirmarEjecutable({dir.filePath("clave"), build, "", "2.0.0.0"}, o, e), 0);
  EXPECT_EQ(VerifyFileSignature(build, "ovanta", "2.0.0.0", out.trimmed(), publica), "");
  EXPECT_NE(VerifyFileSignature(build, "ovanta", "", out.trimmed(), publica), "");
  // A file that carries a version signs under no other.
  if (Programa(dir.filePath("con-version"), "1.0.0.0")) {
    EXPECT_EQ(FirmarEjecutable({dir.filePath("clave"), dir.filePath("con-version"), "", "2.0.0.0"}, o, e), 2);
  }

  EXPECT_EQ(FirmarEjecutable({dir.filePath("clave")}, o, e), 2);
  EXPECT_EQ(FirmarEjecutable({dir.filePath("clave"), dir.filePath("no-existe")}, o, e), 1);
}

// The end runs in the event loop, which writes the trace the handler itself could not.
TEST(FinPorSenal, TermAndIntRunTheEndInTheLoopAndThePreviousHandlersComeBack) {
  QTemporaryDir dir;
  const QString traza = dir.filePath("traza.log");
  InitTrace(tlTrace, traza, QString(), -1, false, false);
  struct sigaction antes {};
  sigaction(SIGTERM, nullptr, &antes);
  int finales = 0;
  {
    TFinPorSenal fin([&finales] { ++finales; });
    std::raise(SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(finales, 1, 3000);
    std::raise(SIGINT);
    QTRY_COMPARE_WITH_TIMEOUT(finales, 2, 3000);
  }
  InitTrace(tlNone, QString(), QString(), -1, false, false);
  struct sigaction despues {};
  sigaction(SIGTERM, nullptr, &despues);
  EXPECT_EQ(despues.sa_handler, antes.sa_handler);
  EXPECT_EQ(LeerFichero(traza).count("Señal de terminación recibida, cerrar."), 2);
}

TEST(FinPorSenal, ATraceThatCannotBeWrittenDoesNotStopTheEnd) {
  QTemporaryDir dir;
  const QString fichero = dir.filePath("fichero");
  EscribirFichero(fichero, "x");
  InitTrace(tlAll, fichero + "/traza.log", QString(), -1, false, false);
  int finales = 0;
  {
    TFinPorSenal fin([&finales] { ++finales; });
    std::raise(SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(finales, 1, 3000);
  }
  InitTrace(tlNone, QString(), QString(), -1, false, false);
}

// The client library asks about its shutdown on a signal from a thread of its own, which on a
// loaded machine runs only once the program has ended its handling: its shutdown then would run
// under the program's exit (a crash or a hang). A signal the program took is refused then too.
TEST(FinPorSenalDeathTest, TheLibraryAskingLateAboutATakenSignalIsRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto preguntaTardia = [] {
    {
      TFinPorSenal fin([] {});
      std::raise(SIGTERM);
    }
    const auto shutdown = reinterpret_cast<int (*)(unsigned int, int)>(GetProcAddr("fb_shutdown"));
    std::_Exit(shutdown(0, fb_shutrsn_signal) == 0 ? 1 : 0);
  };
  EXPECT_EXIT(preguntaTardia(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ov::test
