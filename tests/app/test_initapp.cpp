// The start-up object: the command line, the folders and file names, the seeding of the per-user
// configuration, the restart arguments and the self-update against the demo database, with
// signed and unsigned builds and an injected starter.
#include "apptest.h"
#include "guitestsupport.h"

#include "app/unitinitapp.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelfileutils.h"
#include "framework/unitdlgabrirbd.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdmprincipal.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/gui/stdctrls.h"
#include "platform/signature.h"
#include "platform/streams.h"
#include "platform/xmlconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <map>

#include <sys/stat.h>
#include <utime.h>
#include <zlib.h>

namespace ov::test {
namespace {

// Switch letters are lower case only: "-d" and "-t" both give tlTrace and "-r" sets NoActualizar,
// while "-D" and "-R" are not switches. Any other argument is a file name, and a later one
// replaces an earlier one even with switches in between. So {"a.xml", "-r", "/x/b.xml"} ends with
// Fichero "/x/b.xml" and NoActualizar true, and "-D" alone becomes the file name.
TEST(ParsearArgumentos, SwitchesAndTheLastFileName) {
  struct Case {
    QStringList args;
    TTraceLevel trace;
    bool noActualizar;
    QString fichero;
  };
  const Case cases[] = {
      {{}, tlNone, false, ""},
      {{"-d"}, tlTrace, false, ""},
      {{"-t", "-r"}, tlTrace, true, ""},
      {{"-D"}, tlNone, false, "-D"},
      {{"-R", "a.xml"}, tlNone, false, "a.xml"},
      {{"a.xml", "-r", "/x/b.xml"}, tlNone, true, "/x/b.xml"},
  };
  // SCOPED_TRACE labels each failure with the joined arguments; the first case has an empty label.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const TArgumentos a = ParsearArgumentos(c.args);
    EXPECT_EQ(a.TraceLevel, c.trace);
    EXPECT_EQ(a.NoActualizar, c.noActualizar);
    EXPECT_EQ(a.Fichero, c.fichero);
  }
}

TEST(DecidirActualizar, TheStartFolderNeedsTheBuildOnlyWhenItsCopyIsOlder) {
  struct Case {
    bool desdeArranque, existeCopia;
    const char* versionCopia;
    bool actualizar;
  };
  const Case cases[] = {
      {true, true, "3.0.0.0", true},    // running from the start folder
      {false, false, "", true},         // no copy there
      {false, true, "1.0.0.0", true},   // an older copy
      {false, true, "2.0.0.0", false},  // as new
      {false, true, "2.0.0.1", false},  // newer
      {false, true, "", false},         // a copy without version is not comparable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionCopia);
    EXPECT_EQ(DecidirActualizar(c.desdeArranque, c.existeCopia, c.versionCopia, "2.0.0.0"), c.actualizar);
  }
}

// Builds start-up objects for a program file in the installation folder; carpetas_ supplies the
// installation, per-user and system folders the expectations are written against.
class InitAppTest : public ::testing::Test {
 protected:
  // Instalacion() is joined to the program name with no separator, so it is expected to end in a
  // path delimiter.
  QString Ejecutable() const { return carpetas_.Instalacion() + "ovanta"; }
  // Each call makes a fresh start-up object; the arguments default to none and the application
  // name to "Ovanta".
  std::unique_ptr<TInitApp> Init(const QStringList& args = {}, const QString& appName = "Ovanta") {
    return std::make_unique<TInitApp>(appName, Ejecutable(), args);
  }
  Carpetas carpetas_;
};

// The constructor registers itself as ObjetoArranque and creates the per-user folder. Names come
// from the executable: "ovanta" gives ovanta.xml and ovanta.log in the per-user folder, and the
// source ovanta.xml and the key ovanta.pub in the system folder. The start folder is the per-user
// folder itself, and an empty application name falls back to the program name.
TEST_F(InitAppTest, FoldersAndFileNames) {
  const auto init = Init();
  EXPECT_EQ(ObjetoArranque(), init.get());
  EXPECT_EQ(init->NombreApp, "Ovanta");
  EXPECT_EQ(init->CarpetaPrograma, carpetas_.Instalacion());
  EXPECT_EQ(init->NombrePrograma, "ovanta");
  EXPECT_EQ(init->CarpetaConfig, carpetas_.Usuario());
  EXPECT_TRUE(QDir(carpetas_.Usuario()).exists());
  EXPECT_EQ(init->CarpetaArranque, init->CarpetaConfig);
  EXPECT_EQ(init->CarpetaConfigSys, carpetas_.Sistema());
  EXPECT_EQ(init->CarpetaActual, IncludeTrailingPathDelimiter(QDir::currentPath()));
  EXPECT_EQ(init->XMLFileName, carpetas_.Usuario() + "ovanta.xml");
  EXPECT_EQ(init->XMLSourceFileName(), carpetas_.Sistema() + "ovanta.xml");
  EXPECT_EQ(init->TraceFileName, carpetas_.Usuario() + "ovanta.log");
  EXPECT_EQ(init->ClavePublicaFileName(), carpetas_.Sistema() + "ovanta.pub");
  EXPECT_EQ(Init({}, "")->NombreApp, "ovanta");
}

TEST_F(InitAppTest, AFileArgumentIsCopiedIntoThePerUserFolderUnderItsName) {
  // "-D" is not a switch, so it is a file name like the absolute path. The source is the expanded
  // argument, and the per-user copy keeps only its file name. The "-r" alongside does not change
  // either.
  for (const QString& arg : {QString("/otra/carpeta/empresa.xml"), QString("-D")}) {
    SCOPED_TRACE(arg.toStdString());
    const auto init = Init({"-r", arg});
    EXPECT_EQ(init->XMLSourceFileName(), ExpandFileName(arg));
    EXPECT_EQ(init->XMLFileName, carpetas_.Usuario() + ExtractFileName(arg));
  }
}

// The first start copies the system ovanta.xml into the per-user folder. The second start finds
// the user's edited file and leaves it as it is.
TEST_F(InitAppTest, CopyConfigSeedsButNeverOverwrites) {
  EscribirFichero(carpetas_.Sistema() + "ovanta.xml", "<CONFIG><A b=\"sistema\"/></CONFIG>");
  Init();
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "ovanta.xml"), "<CONFIG><A b=\"sistema\"/></CONFIG>");

  EscribirFichero(carpetas_.Usuario() + "ovanta.xml", "<CONFIG><A b=\"usuario\"/></CONFIG>");
  Init();
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "ovanta.xml"), "<CONFIG><A b=\"usuario\"/></CONFIG>");

  // A file named on the command line is seeded the same way, under its own name, into the per-user
  // folder.
  const QString dado = carpetas_.Instalacion() + "dado.xml";
  EscribirFichero(dado, "<CONFIG/>");
  const auto init = Init({dado});
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "dado.xml"), "<CONFIG/>");
  // The restarted instance gets the per-user file itself: nothing to copy.
  EXPECT_EQ(Init({init->XMLFileName})->XMLSourceFileName(), init->XMLFileName);
}

// Whatever the umask and wherever the runtime folder lies, the per-user folder and what the
// program writes there are the user's alone; what earlier runs left open is closed at start.
TEST_F(InitAppTest, ThePerUserFolderAndItsFilesAreClosedToOthers) {
  // The runtime folder is pointed at a private 0700 temporary folder, and the umask is set to 0 so
  // it masks no permission bits. Any mode narrower than 0777/0666 then has to come from the
  // program itself.
  QTemporaryDir runtime;
  ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
  const QByteArray runtimeAntes = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
  const mode_t umaskAntes = ::umask(0);
  // The destructor undoes the environment, the umask and the trace on every exit, including an
  // ASSERT that leaves the test early.
  struct Restaurar {
    QByteArray runtime;
    mode_t mascara;
    ~Restaurar() {
      ::umask(mascara);
      qputenv("XDG_RUNTIME_DIR", runtime);
      // Turns off the trace that Init({"-t"}) started, so later tests do not write to this test's
      // log.
      InitTrace(tlNone, QString(), QString(), -1, false, false);
    }
  } restaurar{runtimeAntes, umaskAntes};
  EscribirFichero(carpetas_.Sistema() + "ovanta.xml", "<CONFIG/>");

  // Two passes: a fresh folder, and a folder an earlier run left world-writable (0777 folders,
  // 0666 files, one level of subfolder). Both must end owner-only, so the start narrows existing
  // entries recursively and does not only create new ones.
  for (const bool previa : {false, true}) {
    SCOPED_TRACE(previa ? "left open by an earlier run" : "fresh");
    // Each pass starts without the per-user folder, so the fresh pass really creates it.
    QDir(carpetas_.Usuario()).removeRecursively();
    if (previa) {
      ASSERT_TRUE(QDir().mkpath(carpetas_.Usuario() + "sub"));
      for (const char* fichero : {"ovanta.log", "ovanta.xml", "sub/d.txt"}) {
        // The contents do not matter here, even for the log; only the modes are checked
        // afterwards.
        EscribirFichero(carpetas_.Usuario() + fichero, "<CONFIG/>");
        ASSERT_EQ(::chmod(QFile::encodeName(carpetas_.Usuario() + fichero).constData(), 0666), 0);
      }
      for (const char* carpeta : {"", "sub"})
        ASSERT_EQ(::chmod(QFile::encodeName(carpetas_.Usuario() + carpeta).constData(), 0777), 0);
    }
    // "-t" turns the trace on. Logging one line makes the program write the trace file, and the
    // Flush makes it write the XML file, so both modes come from the program's own writes.
    const auto init = Init({"-t"});
    Log(tlError, "una línea");
    const auto config = TXMLConfig::Open(init->XMLFileName);
    config->SetValue("BASE_DE_DATOS", "Usuario", "ANA");
    config->Flush();
    EXPECT_EQ(ov::testing::PermissionBits(carpetas_.Usuario()), 0700u);
    EXPECT_EQ(ov::testing::PermissionBits(init->TraceFileName), 0600u);
    EXPECT_EQ(ov::testing::PermissionBits(init->XMLFileName), 0600u);
    if (previa) {
      EXPECT_EQ(ov::testing::PermissionBits(carpetas_.Usuario() + "sub"), 0700u);
      EXPECT_EQ(ov::testing::PermissionBits(carpetas_.Usuario() + "sub/d.txt"), 0600u);
    }
  }
}

// The restart arguments are "-r" and the per-user configuration, plus "-d" only when the trace was
// asked for on the command line.
TEST_F(InitAppTest, RestartArgumentsCarryTheTraceSwitchOnlyFromTheCommandLine) {
  EXPECT_EQ(Init()->ArgumentosReinicio(), (QStringList{"-r", carpetas_.Usuario() + "ovanta.xml"}));
  EXPECT_EQ(Init({"-t"})->ArgumentosReinicio(), (QStringList{"-r", carpetas_.Usuario() + "ovanta.xml", "-d"}));
  // With "-r" the check returns false without updating. The trace level then comes from the
  // configuration's NivelDebug, but that source does not add "-d" to the restart.
  const auto init = Init({"-r"});
  const auto config = TXMLConfig::Open(init->XMLFileName);
  config->SetValue("DEBUG", "NivelDebug", "trace");
  config->Flush();
  EXPECT_FALSE(init->CheckUpdate());
  EXPECT_EQ(init->TraceLevel, tlTrace);
  EXPECT_EQ(init->ArgumentosReinicio(), (QStringList{"-r", carpetas_.Usuario() + "ovanta.xml"}));
  InitTrace(tlNone, QString(), QString(), -1, false, false);
}

// zlib compress2 at best compression: the buffer is sized by compressBound, the worst case, and
// then cut to the length compress2 writes back through size.
QByteArray Comprimir(const QByteArray& data) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
            uLong(data.size()), Z_BEST_COMPRESSION);
  out.resize(qsizetype(size));
  return out;
}

// One recorded call of the injected starter: program, arguments and working folder.
struct Arranque {
  QString programa;
  QStringList argumentos;
  QString carpeta;
};

// What follows the reason in the message of a failed update.
const QString kSigue =
    "\n\nEl programa sigue con la versión que tiene. Si el error se repite al arrancar, avise al administrador.";

// The self-update on the demo database: the running program is version 1, the database holds a
// signed build of version 2.
class CheckUpdateTest : public DemoAppSuite {
 protected:
  void SetUp() override {
    if (!Programa(Ejecutable(), "1.0.0.0") || !Programa(temp_.filePath("nueva"), "2.0.0.0"))
      GTEST_SKIP() << "objcopy cannot stamp a test program here";
    nueva_ = LeerFichero(temp_.filePath("nueva"));
    QDir().mkpath(carpetas_.Usuario());
    claves_ = GenerateSigningKeys();
    EscribirFichero(carpetas_.Sistema() + "ovanta.pub", claves_.publicKey.toLatin1());
    Exec({"delete from EJECUTABLES", "delete from Z_CONTROL_VERSION where NOMBRE = 'NO_EXISTE'"});
    Guardar("2.0.0.0", SignFile(temp_.filePath("nueva"), "ovanta", "2.0.0.0", claves_.secretKey));
  }
  // The next message box: its text is recorded and it is accepted.
  void EsperarMensaje() {
    // Must be called before the code that shows the box: it queues a handler for the next TDlgMsg,
    // which records the text and the "Detalles" memo and closes it with mrOk.
    ov::testing::ModalDriver::Instance().NextForm<TDlgMsg>([this](TDlgMsg& dlg) {
      mensajes_ << dlg.LblMsg->Caption();
      detalles_ << dlg.MemoDetalles->Text();
      dlg.SetModalResult(mrOk);
    });
  }
  // The next credentials dialog: its message is recorded, the suite's database and the password
  // are typed in and accepted.
  void EsperarCredenciales(const QString& clave) {
    // Fills the dialog's MTCab row inside Edit/Post with the suite's connection string and user
    // and the given password, records the dialog's message, and accepts.
    ov::testing::ModalDriver::Instance().NextForm<TDlgAbrirBD>([this, clave](TDlgAbrirBD& dlg) {
      mensajes_ << dlg.MemoMsg->Text();
      TKelMemoryTable& tabla = *dlg.MTCab;
      tabla.Edit();
      tabla.FieldByName("Connection")->SetAsString(database_->ConnectionString());
      tabla.FieldByName("Usuario")->SetAsString(database_->User());
      tabla.FieldByName("Clave")->SetAsString(clave);
      tabla.Post();
      dlg.SetModalResult(mrOk);
    });
  }

  QString Ejecutable() const { return carpetas_.Instalacion() + "ovanta"; }
  // The start folder equals the per-user folder, so the copy that is started lives there.
  QString Copia() const { return carpetas_.Usuario() + "ovanta"; }

  // The program's row of EJECUTABLES holding the new build.
  void Guardar(const QString& version, const QString& firma, const QString& dependeDeVersion = QString()) {
    // Uses a connection of its own with the login prompt off and commits, so the check sees the
    // row. "update or insert ... matching (EJEC_NOMBRE)" keeps a single OVANTA row, and each call
    // replaces it. The binary is always the compressed current nueva_, so a test changes nueva_
    // before calling.
    TIBDatabase db;
    db.SetDatabaseName(database_->Path());
    db.Params().Add("user_name=" + database_->User());
    db.Params().Add("password=" + database_->Password());
    db.Params().Add("lc_ctype=WIN1252");
    db.SetLoginPrompt(false);
    db.SetConnected(true);
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
    TIBSQL insert;
    insert.SetDatabase(&db);
    insert.SetTransaction(&tr);
    insert.SetSQL(
        "update or insert into EJECUTABLES (EJEC_NOMBRE, EJEC_VERSION, EJEC_FECHA, EJEC_BINARY, EJEC_FIRMA, "
        "DEPENDE_DE_VERSION) values ('OVANTA', :V, current_timestamp, :B, :F, :D) matching (EJEC_NOMBRE)");
    insert.ParamByName("V")->SetAsString(version);
    TMemoryStream bytes(Comprimir(nueva_));
    insert.ParamByName("B")->LoadFromStream(bytes);
    // An empty signature or dependency is stored as NULL and not as an empty string.
    if (firma.isEmpty())
      insert.ParamByName("F")->Clear();
    else
      insert.ParamByName("F")->SetAsString(firma);
    if (dependeDeVersion.isEmpty())
      insert.ParamByName("D")->Clear();
    else
      insert.ParamByName("D")->SetAsString(dependeDeVersion);
    insert.ExecQuery();
    tr.Commit();
  }

  // Runs the check of a program file with a recording starter.
  bool Check(const QString& programa, const QStringList& args = {}) {
    // The starter is replaced by a recorder returning 33, so no process is launched. The database
    // opener is wrapped so pruebas_ counts connection tests. The init-capture copies the original
    // opener before the assignment replaces it, so the wrapper delegates to it and not to itself.
    TInitApp init("Ovanta", programa, args);
    Configuracion(init.XMLFileName);
    init.Arrancar = [this](const QString& p, const QStringList& a, const QString& c) {
      arranques_.push_back({p, a, c});
      return 33;
    };
    init.AbrirBaseDeDatos = [this, probar = init.AbrirBaseDeDatos](QString& c, QString& u, QString& g, QString& k) {
      ++pruebas_;
      return probar(c, u, g, k);
    };
    return init.CheckUpdate();
  }

  Carpetas carpetas_;
  // Holds the stamped new build and, in some tests, an old one.
  QTemporaryDir temp_;
  // Bytes of the build Guardar stores and the tests compare the copy with.
  QByteArray nueva_;
  // Key pair made in SetUp; its public half is the system ovanta.pub.
  TSigningKeys claves_;
  // Texts of the message boxes and credentials dialogs, in the order shown.
  QStringList mensajes_;
  QStringList detalles_;  // what each message box keeps under "Detalles"
  std::vector<Arranque> arranques_;
  // Number of connection tests made through the wrapped opener in Check.
  int pruebas_ = 0;
};

// The verified build replaces the missing copy, is made executable and is started once. The
// starter gets the restart arguments and the per-user folder as working folder. No dialog is shown
// and no *.tmp file, hidden or not, is left.
TEST_F(CheckUpdateTest, ANewerSignedBuildIsWrittenToTheStartFolderAndStarted) {
  EXPECT_TRUE(Check(Ejecutable()));
  EXPECT_EQ(LeerFichero(Copia()), nueva_);
  EXPECT_TRUE(QFileInfo(Copia()).isExecutable());
  ASSERT_EQ(arranques_.size(), 1u);
  EXPECT_EQ(arranques_[0].programa, Copia());
  EXPECT_EQ(arranques_[0].argumentos, (QStringList{"-r", carpetas_.Usuario() + "ovanta.xml"}));
  EXPECT_EQ(arranques_[0].carpeta, carpetas_.Usuario());
  EXPECT_TRUE(mensajes_.isEmpty());
  EXPECT_EQ(QDir(carpetas_.Usuario()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

// The copy already holds the build's bytes and is dated 2020. Its date still matches afterwards
// within one second (1/SecsPerDay of a TDateTime day), so it was verified and started without
// being rewritten; "-t" adds "-d" to the restart.
TEST_F(CheckUpdateTest, AnAsNewCopyIsVerifiedAndStartedWithoutWriting) {
  EscribirFichero(Copia(), nueva_);
  QFile::setPermissions(Copia(), QFile::permissions(Copia()) | QFileDevice::ExeOwner);
  const TDateTime antes = EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  ASSERT_TRUE(FileSetDate(Copia(), antes));
  EXPECT_TRUE(Check(Ejecutable(), {"-t"}));
  TDateTime fecha = 0;
  ASSERT_TRUE(FileAge(Copia(), fecha));
  EXPECT_NEAR(fecha, antes, 1.0 / SecsPerDay);
  ASSERT_EQ(arranques_.size(), 1u);
  EXPECT_EQ(arranques_[0].argumentos, (QStringList{"-r", carpetas_.Usuario() + "ovanta.xml", "-d"}));
  InitTrace(tlNone, QString(), QString(), -1, false, false);
}

// One extra byte makes the copy differ from the signed build, so it is not started; no message box
// is queued for this case.
TEST_F(CheckUpdateTest, AnAsNewCopyThatFailsItsCheckIsNotStarted) {
  EscribirFichero(Copia(), nueva_ + "x");
  EXPECT_FALSE(Check(Ejecutable()));
  EXPECT_TRUE(arranques_.empty());
}

TEST_F(CheckUpdateTest, ABadSignatureDeletesTheBuildAndTheRunningProgramGoesOn) {
  // Signed with a freshly generated secret key, so the signature does not match the public key in
  // ovanta.pub.
  Guardar("2.0.0.0", SignFile(temp_.filePath("nueva"), "ovanta", "2.0.0.0", GenerateSigningKeys().secretKey));
  const TDateTime compilado = EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  ASSERT_TRUE(FileSetDate(Ejecutable(), compilado));
  EsperarMensaje();
  EXPECT_FALSE(Check(Ejecutable()));
  EXPECT_TRUE(arranques_.empty());
  EXPECT_NE(LeerFichero(Copia()), nueva_);
  // The recovery copy of the running program keeps its date.
  TDateTime fecha = 0;
  ASSERT_TRUE(FileAge(Copia(), fecha));
  EXPECT_NEAR(fecha, compilado, 1.0 / SecsPerDay);
  EXPECT_EQ(mensajes_,
            QStringList{"Error al actualizar el ejecutable: La firma del ejecutable no es válida." + kSigue});
  EXPECT_EQ(QDir(carpetas_.Usuario()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

// A build is installed only under the program's name and the version it carries itself, which
// is above the running one: an old build stored under a higher version is refused.
TEST_F(CheckUpdateTest, OnlyABuildSignedUnderItsOwnNameAndVersionIsInstalled) {
  ASSERT_TRUE(Programa(temp_.filePath("vieja"), "0.5.0.0"));
  const QByteArray vieja = LeerFichero(temp_.filePath("vieja")), nueva = nueva_;
  const QString firmaNoValida = "Error al actualizar el ejecutable: La firma del ejecutable no es válida." + kSigue;
  struct Case {
    const char* what;
    QString fichero, version, nombreFirmado, versionFirmada, mensaje;
    bool arrancada;
  };
  const Case cases[] = {
      {"the build as signed", "nueva", "2.0.0.0", "ovanta", "2.0.0.0", "", true},
      {"the name in capitals", "nueva", "2.0.0.0", "OVANTA", "2.0.0.0", "", true},
      {"an old build stored as newer", "vieja", "3.0.0.0", "ovanta", "0.5.0.0", firmaNoValida, false},
      {"an old build signed as newer", "vieja", "3.0.0.0", "ovanta", "3.0.0.0",
       "Error al actualizar el ejecutable: La versión del ejecutable (0.5.0.0) no es la de la base de datos "
       "(3.0.0.0)." +
           kSigue,
       false},
      {"another program's build", "nueva", "2.0.0.0", "otro", "2.0.0.0", firmaNoValida, false},
      {"an older build", "vieja", "0.5.0.0", "ovanta", "0.5.0.0", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(Copia());
    arranques_.clear();
    mensajes_.clear();
    nueva_ = c.fichero == "nueva" ? nueva : vieja;
    Guardar(c.version, SignFile(temp_.filePath(c.fichero), c.nombreFirmado, c.versionFirmada, claves_.secretKey));
    if (!c.mensaje.isEmpty()) EsperarMensaje();
    EXPECT_EQ(Check(Ejecutable()), c.arrancada);
    EXPECT_EQ(arranques_.size(), c.arrancada ? 1u : 0u);
    EXPECT_EQ(LeerFichero(Copia()) == nueva_, c.arrancada);
    EXPECT_EQ(mensajes_, c.mensaje.isEmpty() ? QStringList() : QStringList{c.mensaje});
  }
}

// A build that cannot be written where the copy goes (a folder holds the program's name there) is
// told in Spanish, with what to do; the system's own text waits under "Detalles".
TEST_F(CheckUpdateTest, AFileThatCannotBeWrittenIsToldInSpanishWithTheSystemsTextUnderDetails) {
  // mkpath of a subfolder turns the copy's own path into a folder, so writing the file there fails
  // with EISDIR.
  ASSERT_TRUE(QDir().mkpath(Copia() + "/ocupada"));
  // Dated long before the build, so the build is to be written there.
  const utimbuf antes{1577836800, 1577836800};  // 2020-01-01
  // The folder's old date makes the copy look older than the build.
  ASSERT_EQ(::utime(QFile::encodeName(Copia()).constData(), &antes), 0);
  EsperarMensaje();
  // Nor can the running program be copied there to start again.
  EXPECT_THROW(Check(Ejecutable()), Exception);
  EXPECT_EQ(mensajes_,
            QStringList{"Error al actualizar el ejecutable: No se puede escribir el fichero " + Copia() +
                        ": compruebe que queda sitio en el disco y que se puede escribir en su carpeta." + kSigue})
      << mensajes_.join('\n').toStdString();
  // The system's text, as strerror gives it for EISDIR and prefixed by the path, is what waits
  // under "Detalles".
  EXPECT_EQ(detalles_, QStringList{Copia() + ": " + QString::fromLocal8Bit(std::strerror(EISDIR))})
      << detalles_.join('\n').toStdString();
  EXPECT_TRUE(arranques_.empty());
  EXPECT_EQ(QDir(carpetas_.Usuario()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

// Without ovanta.pub nothing is written. With the key back but an unsigned row (NULL signature)
// nothing is written, started or said either.
TEST_F(CheckUpdateTest, WithoutKeyOrSignatureNothingIsUpdated) {
  QFile::remove(carpetas_.Sistema() + "ovanta.pub");
  EXPECT_FALSE(Check(Ejecutable()));
  EXPECT_FALSE(QFile::exists(Copia()));

  EscribirFichero(carpetas_.Sistema() + "ovanta.pub", claves_.publicKey.toLatin1());
  Guardar("2.0.0.0", QString());
  EXPECT_FALSE(Check(Ejecutable()));
  EXPECT_FALSE(QFile::exists(Copia()));
  EXPECT_TRUE(arranques_.empty());
  EXPECT_TRUE(mensajes_.isEmpty());
}

// The copy is the running program itself. It is moved to ovanta.old, replacing what was there,
// before the build is written under its name and started from the start folder.
TEST_F(CheckUpdateTest, RunningFromTheStartFolderRenamesItselfFirst) {
  ASSERT_TRUE(Programa(Copia(), "1.0.0.0"));
  const QByteArray vieja = LeerFichero(Copia());
  EscribirFichero(carpetas_.Usuario() + "ovanta.old", "anterior");
  EXPECT_TRUE(Check(Copia()));
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "ovanta.old"), vieja);
  EXPECT_EQ(LeerFichero(Copia()), nueva_);
  ASSERT_EQ(arranques_.size(), 1u);
  EXPECT_EQ(arranques_[0].programa, Copia());
}

// pruebas counts the connection tests. Same version, the non-comparable "1.0.a.0" and a dependency
// on the NO_EXISTE revision are each refused after one test, and "-r" skips even the test. The
// stored signature "firma" is never checked because no case gets that far.
TEST_F(CheckUpdateTest, BuildsThatDoNotApplyAreLeftAlone) {
  struct Case {
    const char* what;
    const char* version;
    const char* dependeDeVersion;
    QStringList args;
    int pruebas;
  };
  const Case cases[] = {
      {"same version", "1.0.0.0", "", {}, 1},
      {"not comparable", "1.0.a.0", "", {}, 1},
      {"needs a missing schema revision", "2.0.0.0", "NO_EXISTE", {}, 1},
      {"-r", "2.0.0.0", "", {"-r"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pruebas_ = 0;
    Guardar(c.version, "firma", c.dependeDeVersion);
    EXPECT_FALSE(Check(Ejecutable(), c.args));
    EXPECT_EQ(pruebas_, c.pruebas);
    EXPECT_FALSE(QFile::exists(Copia()));
    EXPECT_TRUE(arranques_.empty());
  }
}

// An opener that reports failure makes CheckUpdate throw, and it does not return false.
TEST_F(CheckUpdateTest, ACancelledConnectionTestStopsTheStart) {
  TInitApp init("Ovanta", Ejecutable(), {});
  Configuracion(init.XMLFileName);
  init.AbrirBaseDeDatos = [](QString&, QString&, QString&, QString&) { return false; };
  try {
    init.CheckUpdate();
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "No se puede conectar con la base de datos");
  }
}

TEST_F(CheckUpdateTest, TheTestedConnectionReplacesTheFirstEntryAndThePasswordIsStoredProtected) {
  TInitApp init("Ovanta", Ejecutable(), {"-t"});
  Configuracion(init.XMLFileName, ";;viejo;otra");
  init.AbrirBaseDeDatos = [](QString& c, QString&, QString&, QString&) {
    EXPECT_EQ(c, "viejo");
    c = database_->ConnectionString();
    return true;
  };
  Guardar("1.0.0.0", QString());
  EXPECT_FALSE(init.CheckUpdate());
  const QString xml = QString::fromUtf8(LeerFichero(init.XMLFileName));
  EXPECT_TRUE(xml.contains("Conexion=\";;" + database_->ConnectionString() + ";otra\"")) << xml.toStdString();
  EXPECT_FALSE(xml.contains(database_->Password()));
  EXPECT_EQ(init.Clave(), database_->Password());
  InitTrace(tlNone, QString(), QString(), -1, false, false);
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// Companions come from the shared folder only when they carry a signature for their name and
// are none of the database engine's files; a copy can be read by all and run by none.
TEST_F(CheckUpdateTest, CompanionFilesSignedForTheBuildReplaceOtherContent) {
  const QString origen = carpetas_.Instalacion() + "datos/";
  QDir().mkpath(origen + "sub");
  QDir().mkpath(origen + "plugins");
  const TDateTime viejo = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0), nuevo = EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
  // Writes a source file with execute and other-write bits, so the copy's owner-only read/write
  // shows the modes are not carried over. It sets its date and, when firmadoComo is given, writes
  // "<name>.firma" signed for that name under the build's version 2.0.0.0.
  const auto fuente = [&](const QString& nombre, const QByteArray& texto, TDateTime fecha, const QString& firmadoComo) {
    EscribirFichero(origen + nombre, texto);
    QFile::setPermissions(origen + nombre, QFile::permissions(origen + nombre) | QFileDevice::ExeOwner |
                                               QFileDevice::ExeOther | QFileDevice::WriteOther);
    ASSERT_TRUE(FileSetDate(origen + nombre, fecha));
    if (!firmadoComo.isEmpty())
      EscribirFichero(origen + nombre + ".firma",
                      SignFile(origen + nombre, firmadoComo, "2.0.0.0", claves_.secretKey).toLatin1());
  };
  fuente("a.txt", "a nuevo", nuevo, "a.txt");
  EscribirFichero(carpetas_.Usuario() + "a.txt", "a viejo");
  ASSERT_TRUE(FileSetDate(carpetas_.Usuario() + "a.txt", viejo));
  fuente("b.txt", "b origen", viejo, "b.txt");
  EscribirFichero(carpetas_.Usuario() + "b.txt", "b destino");
  ASSERT_TRUE(FileSetDate(carpetas_.Usuario() + "b.txt", viejo));
  // Signed as "d.txt" though listed as "sub/d.txt": the signed name is the file name without its
  // folder.
  fuente("sub/d.txt", "d", nuevo, "d.txt");
  fuente("sin-firma.txt", "x", nuevo, "");
  // Signed for "a.txt", so the signature does not fit this file and the installed file stays.
  fuente("otra-firma.txt", "x", nuevo, "a.txt");
  EscribirFichero(carpetas_.Usuario() + "otra-firma.txt", "se queda");
  ASSERT_TRUE(FileSetDate(carpetas_.Usuario() + "otra-firma.txt", viejo));
  fuente("libfbclient.so.2", "cliente", nuevo, "libfbclient.so.2");
  fuente("firebird.conf", "conf", nuevo, "firebird.conf");
  fuente("plugins/libEngine13.so", "motor", nuevo, "libEngine13.so");
  // Lies outside CarpetaFicheros; the list reaches it only through "../fuera.txt".
  EscribirFichero(carpetas_.Instalacion() + "fuera.txt", "fuera");

  TInitApp init("Ovanta", Ejecutable(), {});
  Configuracion(init.XMLFileName);
  const auto config = TXMLConfig::Open(init.XMLFileName);
  // The empty entry between ";;" is skipped. "c.txt" has no source, and "sin-firma.txt" has no
  // signature file. The three engine files are refused although validly signed.
  config->SetValue("INSTALACION", "FicherosCopiar",
                   "a.txt;;b.txt;c.txt;sub/d.txt;sin-firma.txt;otra-firma.txt;libfbclient.so.2;firebird.conf;"
                   "plugins/libEngine13.so;../fuera.txt");
  config->SetValue("INSTALACION", "CarpetaFicheros", origen);
  config->Flush();
  init.Arrancar = [](const QString&, const QStringList&, const QString&) { return 33; };
  EXPECT_TRUE(init.CheckUpdate());
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "a.txt"), "a nuevo");
  // Qt's user bits mirror the owner bits for the current owner, so the copy is read/write for its
  // owner only.
  EXPECT_EQ(QFile::permissions(carpetas_.Usuario() + "a.txt"),
            QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::WriteOwner | QFileDevice::WriteUser);
  // Older by date, but signed for this build: the date does not decide.
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "b.txt"), "b origen");
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "sub/d.txt"), "d");
  EXPECT_EQ(LeerFichero(carpetas_.Usuario() + "otra-firma.txt"), "se queda");
  // Refused entries leave nothing behind, not even the "plugins" subfolder.
  for (const char* refused : {"c.txt", "sin-firma.txt", "libfbclient.so.2", "firebird.conf", "plugins", "../fuera.txt"})
    EXPECT_FALSE(QFileInfo::exists(carpetas_.Usuario() + refused)) << refused;
  EXPECT_EQ(QDir(carpetas_.Usuario()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden), QStringList());
}

// A companion is signed under the version it carries, else under the build's, and replaces only
// a file of an older version (or of other content, for one without version): an older companion,
// however new its date and valid its signature for its own build, never replaces a newer one.
TEST_F(CheckUpdateTest, AnOlderSignedCompanionDoesNotReplaceANewerOne) {
  // Each installed file is dated viejo plus one TDateTime day. Only the listed versions and
  // signatures decide, not the dates, whichever of the two is newer.
  const QString origen = carpetas_.Instalacion() + "datos/";
  QDir().mkpath(origen);
  const TDateTime viejo = EncodeDateTime(2020, 1, 1, 0, 0, 0, 0), nuevo = EncodeDateTime(2024, 1, 1, 0, 0, 0, 0);
  struct Caso {
    const char* nombre;
    const char* destino;      // version stamped on the file in the start folder; "" a text file
    const char* fuente;       // the same for the companion offered
    TDateTime fecha;          // the offered companion's date (the start folder's is viejo + 1 day)
    const char* firmadoComo;  // the version it is signed under
    bool reemplaza;
  };
  const Caso casos[] = {
      {"vieja.so", "1.2.0.0", "1.1.0.0", nuevo, "1.1.0.0", false},
      {"viejasinversion.so", "1.2.0.0", "1.1.0.0", nuevo, "", false},
      {"nueva.so", "1.2.0.0", "1.3.0.0", viejo, "1.3.0.0", true},
      {"sinversion.so", "", "1.3.0.0", viejo, "1.3.0.0", true},
      {"firmadasinversion.so", "1.2.0.0", "1.3.0.0", nuevo, "", false},
      {"deotrabuild.txt", "", "", nuevo, "1.0.0.0", false},
      {"sinversionbuild.txt", "", "", nuevo, "", false},
      {"deestabuild.txt", "", "", viejo, "2.0.0.0", true},
  };
  QStringList lista;
  std::map<QString, QByteArray> instalados;
  for (const Caso& c : casos) {
    const QString fuente = origen + c.nombre, destino = carpetas_.Usuario() + c.nombre;
    // An empty version means a text file whose content names it, so each offered file differs from
    // the installed "instalado".
    if (*c.fuente)
      ASSERT_TRUE(Programa(fuente, c.fuente));
    else
      EscribirFichero(fuente, QByteArray("ofrecido ") + c.nombre);
    if (*c.destino)
      ASSERT_TRUE(Programa(destino, c.destino));
    else
      EscribirFichero(destino, "instalado");
    ASSERT_TRUE(FileSetDate(fuente, c.fecha));
    ASSERT_TRUE(FileSetDate(destino, viejo + 1));
    EscribirFichero(fuente + ".firma", SignFile(fuente, c.nombre, c.firmadoComo, claves_.secretKey).toLatin1());
    // The installed bytes are kept before the check so a refusal can be told from a replacement.
    instalados[c.nombre] = LeerFichero(destino);
    lista << c.nombre;
  }
  TInitApp init("Ovanta", Ejecutable(), {});
  Configuracion(init.XMLFileName);
  const auto config = TXMLConfig::Open(init.XMLFileName);
  config->SetValue("INSTALACION", "FicherosCopiar", lista.join(';'));
  config->SetValue("INSTALACION", "CarpetaFicheros", origen);
  config->Flush();
  init.Arrancar = [](const QString&, const QStringList&, const QString&) { return 33; };
  EXPECT_TRUE(init.CheckUpdate());
  for (const Caso& c : casos) {
    EXPECT_EQ(LeerFichero(carpetas_.Usuario() + c.nombre),
              c.reemplaza ? LeerFichero(origen + c.nombre) : instalados[c.nombre])
        << c.nombre;
  }
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// A damaged configuration is kept as .bak, the user is told where, and the credentials dialog
// asks for the database instead of the default one being opened (also with "-r", which skips
// the connection test of a readable file).
TEST_F(CheckUpdateTest, AnUnreadableConfigurationIsKeptAndSaidAndTheCredentialsAreAskedFor) {
  // The truncated file and the file with a mismatched closing tag are reported with their line and
  // column, and an empty file is reported as empty. The second case adds "-r" to show the damaged
  // file is caught even when the connection test is skipped.
  struct Case {
    const char* fichero;
    QByteArray bytes;
    QStringList args;
    const char* motivo;
  };
  const Case cases[] = {
      {"truncado.xml",
       "<CONFIG><BASE_DE_DATOS Conexion=\"srv:/db.fdb\" Usuario=\"ANA\"",
       {},
       "no es un XML válido (línea 1, columna 59)"},
      {"invalido.xml", "<CONFIG><BASE_DE_DATOS></DEBUG></CONFIG>", {"-r"}, "no es un XML válido (línea 1, columna 31)"},
      {"vacio.xml", "", {}, "está vacío"},
  };
  Guardar("1.0.0.0", QString());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fichero);
    mensajes_.clear();
    // The configuration is named by a relative file name and is written after construction, so the
    // damaged bytes are the per-user file the check reads.
    TInitApp init("Ovanta", Ejecutable(), QStringList{c.fichero} + c.args);
    EscribirFichero(init.XMLFileName, c.bytes);
    // Queued in the order they appear: the message box first, then the credentials dialog.
    EsperarMensaje();
    EsperarCredenciales(database_->Password());
    EXPECT_FALSE(init.CheckUpdate());
    const QString copia = init.XMLFileName + ".bak";
    EXPECT_EQ(LeerFichero(copia), c.bytes);
    ASSERT_EQ(mensajes_.size(), 2);
    EXPECT_EQ(mensajes_[0], "No se puede leer el fichero de configuración " + init.XMLFileName + ": " +
                                QString::fromUtf8(c.motivo) + ".\nSe ha guardado una copia en " + copia +
                                ".\nSe empieza con la configuración por defecto: indique la base de datos, el "
                                "usuario y la clave.");
    EXPECT_EQ(mensajes_[1], "Faltan datos obligatorios para acceder a la base de datos.");
    // What was typed is the new configuration.
    EXPECT_EQ(init.Conexion(), database_->ConnectionString());
    EXPECT_EQ(TXMLConfig::Open(init.XMLFileName)->GetValue("BASE_DE_DATOS", "Usuario", ""), database_->User());
  }
}

// At the first start (no configuration) the password typed in the credentials dialog is on disk
// protected as soon as the connection has been made.
TEST_F(CheckUpdateTest, ThePasswordTypedAtTheFirstStartIsWrittenProtected) {
  // Before the check there is no configuration, so the credentials dialog is the only source of
  // the password.
  Guardar("1.0.0.0", QString());
  TInitApp init("Ovanta", Ejecutable(), {});
  ASSERT_FALSE(QFile::exists(init.XMLFileName));
  const QString clave = database_->Password();
  EsperarCredenciales(clave);
  EXPECT_FALSE(init.CheckUpdate());
  EXPECT_EQ(init.Clave(), clave);
  const QByteArray xml = LeerFichero(init.XMLFileName);
  EXPECT_TRUE(xml.contains("Clave=")) << xml.toStdString();
  // The "Clave" attribute is written but does not hold the password in plain text, and LeerClave
  // still reads it back.
  EXPECT_FALSE(xml.contains(clave.toUtf8())) << xml.toStdString();
  EXPECT_EQ(LeerClave(*TXMLConfig::Open(init.XMLFileName)), clave);
}

// A configuration copied without its key file: the stored password cannot be read on this account,
// and the user is told so before the credentials dialog asks for it again.
TEST_F(CheckUpdateTest, AStoredPasswordThisAccountCannotReadIsToldBeforeTheDialog) {
  Guardar("1.0.0.0", QString());
  TInitApp init("Ovanta", Ejecutable(), {});
  {
    const auto xml = TXMLConfig::Open(init.XMLFileName);
    xml->SetValue("BASE_DE_DATOS", "Conexion", database_->ConnectionString());
    xml->SetValue("BASE_DE_DATOS", "Usuario", database_->User());
    EscribirClave(*xml, database_->Password());
    xml->Flush();
  }
  const QFileInfo fichero(init.XMLFileName);
  // The key file sits next to the configuration with its complete base name: ovanta.xml gives
  // ovanta.key. Removing it leaves the stored password unreadable on this account.
  const QString clave = fichero.absoluteDir().filePath(fichero.completeBaseName() + ".key");
  ASSERT_TRUE(QFile::remove(clave));
  EsperarMensaje();
  EsperarCredenciales(database_->Password());
  EXPECT_FALSE(init.CheckUpdate());
  ASSERT_EQ(mensajes_.size(), 2);
  EXPECT_EQ(mensajes_[0], "La clave guardada en el fichero de configuración " + init.XMLFileName +
                              " no se puede leer en esta cuenta de este equipo: se guardó protegida con el fichero "
                              "de clave " +
                              clave +
                              " de otra cuenta o de otro equipo, o ese fichero falta (una configuración copiada sin "
                              "él). Escriba la clave de nuevo.");
  EXPECT_EQ(mensajes_[1], "Faltan datos obligatorios para acceder a la base de datos.");
  // After the dialog the password is stored again under a key this account can read.
  EXPECT_EQ(LeerClave(*TXMLConfig::Open(init.XMLFileName)), database_->Password());
}

}  // namespace
}  // namespace ov::test
