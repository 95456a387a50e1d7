// Many workstations on one server: N client processes (--clients, 8) on a private loopback
// Firebird server, on a copy of the demo database, each doing a day of everyday document work
// (--documents per client, 200): open the header dataset of a delivery note, post a new header,
// post its lines one by one, edit the header, open its lines, and every tenth note a report over
// the day's lines. As the forms do, each client works in one read-write transaction that every
// post ends with a commit retaining. The day runs four times: with the transaction open the whole
// day (a form that is never closed and never stands idle), with a hard commit when a document is
// closed, with the idle form's hard commit in a pause after every tenth note, and in the program's
// own form (its datasets post and commit as a form's do, the program's event loop runs between two
// user actions, and the form's idle and age rules end its transaction; --age seconds, 1: the day is
// a working day compressed into a minute or so, so the age is compressed too); there each client holds
// what a workstation of the program holds: its main window, shown, and its data modules, beside the
// note's form. For each it prints the throughput, the errors seen and, from the database header
// (gstat -h, fbstat on Debian) while the clients are still attached, the gap between the oldest
// interesting transaction and the next one; and, sampled every quarter of a second during the whole
// day, the largest age of the oldest snapshot the clients hold, which the age rule bounds.
#include "benchprincipal.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformbase.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/make.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov;

constexpr int kLineas = 5;

// When a workstation's transaction ends with a hard commit.
enum class TCierre { Nunca, AlCerrarDocumento, EnPausa, Formulario };

const QStringList kCierres{QStringLiteral("retaining"), QStringLiteral("hard"), QStringLiteral("idle"),
                           QStringLiteral("forms")};

struct Jornada {
  int documentos = 0;
  int errores = 0;
  QString primerError;
};

// ---- one workstation ---------------------------------------------------------------------------

// A workstation's day: the documents, a report over every ten of them, and what follows an error.
class Puesto {
 public:
  Puesto(int numero, TCierre cierre) : numero_(numero), cierre_(cierre) {}
  virtual ~Puesto() = default;
  Puesto(const Puesto&) = delete;
  Puesto& operator=(const Puesto&) = delete;

  Jornada Dia(int documentos) {
    Jornada jornada;
    for (int i = 0; i < documentos; ++i) {
      try {
        Documento(Numero(i));
        if (i % 10 == 9) {
          Informe(Numero(i - 9), Numero(i));
          if (cierre_ == TCierre::EnPausa) Pausa();
        }
        ++jornada.documentos;
      } catch (const std::exception& e) {
        if (jornada.errores++ == 0) jornada.primerError = QString::fromUtf8(e.what());
        TrasError();
      }
    }
    return jornada;
  }

 protected:
  static constexpr const char* kInforme =
      "select c.NRO_ALBARAN, count(*), sum(l.CANTIDAD) from CAB_ALBARAN_VENTA c join LIN_ALBARAN_VENTA l "
      "on l.NRO_ALBARAN = c.NRO_ALBARAN where c.NRO_ALBARAN between :DESDE and :HASTA group by c.NRO_ALBARAN";

  virtual void Documento(int numero) = 0;
  virtual void Informe(int desde, int hasta) = 0;
  virtual void Pausa() {}
  virtual void TrasError() = 0;

  static void Consultar(TKelIBQuery& informe, int desde, int hasta) {
    informe.Close();
    informe.ParamByName(QStringLiteral("DESDE"))->SetValue(desde);
    informe.ParamByName(QStringLiteral("HASTA"))->SetValue(hasta);
    informe.Open();
    informe.Last();
    informe.Close();
  }
  QString RazonSocial(int numero) const { return QStringLiteral("Cliente %1 del puesto %2").arg(numero).arg(numero_); }
  static QString Revisada(int numero) { return QStringLiteral("Cliente revisado %1").arg(numero); }
  static QString Descripcion(int linea) { return QStringLiteral("Línea %1 del albarán").arg(linea); }
  TCierre Cierre() const { return cierre_; }

 private:
  // The notes of each run, workstation and day never meet.
  int Numero(int i) const { return 1000000 + int(cierre_) * 4000000 + numero_ * 100000 + i; }

  int numero_;
  TCierre cierre_;
};

// A workstation whose statements are written by hand, as a form's would be, on one transaction.
class PuestoSQL : public Puesto {
 public:
  PuestoSQL(const QString& conexion, const QString& clave, int numero, TCierre cierre) : Puesto(numero, cierre) {
    db_.SetDatabaseName(conexion);
    db_.Params().Assign(QStringList{"user_name=SYSDBA", "password=" + clave, "lc_ctype=WIN1252"});
    db_.SetLoginPrompt(false);
    db_.SetConnected(true);
    tr_.SetDefaultDatabase(&db_);
    tr_.Params().Assign(QStringList{"write", "read_committed", "rec_version", "nowait"});
    tr_.StartTransaction();
    cabecera_.SetDatabase(&db_);
    cabecera_.SetTransaction(&tr_);
    cabecera_.SQL()->SetText(QStringLiteral("select * from CAB_ALBARAN_VENTA where NRO_ALBARAN = :NRO_ALBARAN"));
    lineas_.SetDatabase(&db_);
    lineas_.SetTransaction(&tr_);
    lineas_.SQL()->SetText(
        QStringLiteral("select * from LIN_ALBARAN_VENTA where NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA"));
    informe_.SetDatabase(&db_);
    informe_.SetTransaction(&tr_);
    informe_.SQL()->SetText(QLatin1String(kInforme));
  }

  ~PuestoSQL() override {
    if (tr_.Active()) tr_.Commit();
    db_.SetConnected(false);
  }

 private:
  void TrasError() override {
    if (tr_.Active()) tr_.RollbackRetaining();
  }

  void Ejecutar(const QString& sql, const QVariantList& valores) {
    TIBSQL sentencia;
    sentencia.SetDatabase(&db_);
    sentencia.SetTransaction(&tr_);
    sentencia.SetSQL(sql);
    sentencia.Prepare();
    for (int i = 0; i < valores.size(); ++i) sentencia.Params()->Vars(i)->SetAsVariant(valores[i]);
    sentencia.ExecQuery();
    sentencia.Close();
  }

  // A post of the form: the row is written and the transaction commits retaining its context.
  void Grabar(const QString& sql, const QVariantList& valores) {
    Ejecutar(sql, valores);
    tr_.CommitRetaining();
  }

  void Documento(int numero) override {
    cabecera_.Close();
    cabecera_.ParamByName(QStringLiteral("NRO_ALBARAN"))->SetValue(numero);
    cabecera_.Open();
    Grabar(QStringLiteral("insert into CAB_ALBARAN_VENTA (NRO_ALBARAN, RAZON_SOCIAL) values (:N, :R)"),
           {numero, RazonSocial(numero)});
    for (int l = 1; l <= kLineas; ++l) {
      Grabar(QStringLiteral("insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION, CANTIDAD) "
                            "values (:N, :L, :D, :C)"),
             {numero, l * 10000, Descripcion(l), l});
    }
    Grabar(QStringLiteral("update CAB_ALBARAN_VENTA set RAZON_SOCIAL = :R where NRO_ALBARAN = :N"),
           {Revisada(numero), numero});
    lineas_.Close();
    lineas_.ParamByName(QStringLiteral("NRO_ALBARAN"))->SetValue(numero);
    lineas_.Open();
    lineas_.Last();
    if (lineas_.RecordCount() != kLineas) throw std::runtime_error("the lines of the note are not all there");
    // The document is closed: with a hard commit, the transaction starts again.
    if (Cierre() == TCierre::AlCerrarDocumento) {
      cabecera_.Close();
      lineas_.Close();
      tr_.Commit();
      tr_.StartTransaction();
    }
  }

  // The workstation stands idle longer than SegundosInactividad: its form commits and opens its
  // datasets again at their records.
  void Pausa() override {
    tr_.Commit();
    tr_.StartTransaction();
    cabecera_.Open();
    lineas_.Open();
    lineas_.Last();
  }

  void Informe(int desde, int hasta) override { Consultar(informe_, desde, hasta); }

  TIBDatabase db_;
  TIBTransaction tr_;
  TKelIBQuery cabecera_, lineas_, informe_;
};

// The delivery note in a form of the program: its header and its lines on the form's transaction,
// posted and committed by the datasets as a form's are.
class TFormAlbaranPuesto : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TKelIBDataSet* Cab = nullptr;
  TKelIBDataSet* Lin = nullptr;
  int Numero = 0;

  // The header and lines of a note, as a form opens them for it.
  void Abrir(TKelIBDataSet* dataSet, int numero) {
    Numero = numero;
    dataSet->Close();
    AbrirTrasCommit(dataSet);
  }
  void AbrirTrasCommit(TDataSet* DataSet) override {
    qobject_cast<TKelIBDataSet*>(DataSet)->Params()->ByName(QStringLiteral("NRO_ALBARAN"))->SetAsInt64(Numero);
    DataSet->Open();
  }

 protected:
  void CreateComponents() override {
    TFormBase::CreateComponents();
    Cab = Make<TKelIBDataSet>(this, QStringLiteral("Cab"));
    Cab->SetTransaction(IBT());
    Cab->SetSelectSQL({"select NRO_ALBARAN, RAZON_SOCIAL from CAB_ALBARAN_VENTA where NRO_ALBARAN = :NRO_ALBARAN"});
    Cab->SetInsertSQL(
        {"insert into CAB_ALBARAN_VENTA (NRO_ALBARAN, RAZON_SOCIAL) values (:NRO_ALBARAN, :RAZON_SOCIAL)"});
    Cab->SetModifySQL(
        {"update CAB_ALBARAN_VENTA set RAZON_SOCIAL = :RAZON_SOCIAL where NRO_ALBARAN = :OLD_NRO_ALBARAN"});
    Cab->PrimaryKeyFields() = QStringList{"NRO_ALBARAN"};
    // The dictionary numbers both; a new record waits for its fields (the note's number is the bench's).
    Cab->SetPostSoloAlCambiar(true);
    Lin = Make<TKelIBDataSet>(this, QStringLiteral("Lin"));
    Lin->SetTransaction(IBT());
    Lin->SetSelectSQL(
        {"select NRO_ALBARAN, NRO_LINEA, DESCRIPCION, CANTIDAD from LIN_ALBARAN_VENTA "
         "where NRO_ALBARAN = :NRO_ALBARAN order by NRO_LINEA"});
    Lin->SetInsertSQL(
        {"insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION, CANTIDAD) "
         "values (:NRO_ALBARAN, :NRO_LINEA, :DESCRIPCION, :CANTIDAD)"});
    Lin->PrimaryKeyFields() = QStringList{"NRO_ALBARAN", "NRO_LINEA"};
    Lin->SetPostSoloAlCambiar(true);
  }
};

// A workstation in the program: its main data module and the note's form, configured with the age.
class PuestoForm : public Puesto {
 public:
  PuestoForm(const QString& conexion, const QString& clave, int numero, int edad)
      : Puesto(numero, TCierre::Formulario), principal_([&](TDMPrincipal& dm) {
          dm.Conexion = conexion;
          dm.Usuario = QStringLiteral("SYSDBA");
          dm.Clave = clave;
          dm.SegundosMaxTransaccion = edad;
        }) {
    // An error of the form's timers counts as the day's; the program would show it.
    principal_.DM()->SetOnException([this](QObject*, const std::exception_ptr& error) { errorTimer_ = error; });
    // The main window stands open all day, as the program's does.
    principal_.Form()->Show();
    form_ = Application()->CreateForm<TFormAlbaranPuesto>();
    informe_.SetDatabase(form_->IBT()->DefaultDatabase());
    informe_.SetTransaction(form_->IBT());
    informe_.SQL()->SetText(QLatin1String(kInforme));
  }

  ~PuestoForm() override { delete form_; }

 private:
  // Between two actions of the user the program's event loop runs, its timers among them.
  void Entre() {
    QCoreApplication::processEvents();
    if (errorTimer_) std::rethrow_exception(std::exchange(errorTimer_, nullptr));
  }
  static void Poner(TKelIBDataSet* dataSet, const char* campo, const QVariant& valor) {
    dataSet->FieldByName(QLatin1String(campo))->SetValue(valor);
  }

  void Documento(int numero) override {
    form_->Abrir(form_->Cab, numero);
    form_->Cab->Insert();
    Poner(form_->Cab, "NRO_ALBARAN", numero);
    Poner(form_->Cab, "RAZON_SOCIAL", RazonSocial(numero));
    form_->Cab->Post();
    Entre();
    form_->Abrir(form_->Lin, numero);
    for (int l = 1; l <= kLineas; ++l) {
      form_->Lin->Append();
      Poner(form_->Lin, "NRO_ALBARAN", numero);
      Poner(form_->Lin, "NRO_LINEA", l * 10000);
      Poner(form_->Lin, "DESCRIPCION", Descripcion(l));
      Poner(form_->Lin, "CANTIDAD", l);
      form_->Lin->Post();
      Entre();
    }
    form_->Cab->Edit();
    Poner(form_->Cab, "RAZON_SOCIAL", Revisada(numero));
    form_->Cab->Post();
    Entre();
    form_->Abrir(form_->Lin, numero);
    form_->Lin->Last();
    if (form_->Lin->RecordCount() != kLineas) throw std::runtime_error("the lines of the note are not all there");
  }

  void Informe(int desde, int hasta) override {
    Consultar(informe_, desde, hasta);
    Entre();
  }

  void TrasError() override { form_->CancelDatasets(); }

  bench::Principal<TDMPrincipal> principal_;
  TFormAlbaranPuesto* form_ = nullptr;
  TKelIBQuery informe_;
  std::exception_ptr errorTimer_;
};

// After the day the workstation stays attached, its event loop running (a form's timers), until
// its standard input closes.
void Esperar() {
  QEventLoop loop;
  QSocketNotifier entrada(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&entrada, &QSocketNotifier::activated, &loop, [&loop] {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) loop.quit();
  });
  loop.exec();
}

// The sampling process: every quarter of a second, from a connection of its own, the age of the
// oldest snapshot the other connections' transactions hold (a read-committed read holds none);
// when its standard input closes it prints the largest age seen, in milliseconds.
int Muestreo(const QStringList& args) {
  try {
    TIBDatabase db;
    db.SetDatabaseName(args.value(1));
    db.Params().Assign(QStringList{"user_name=SYSDBA", "password=" + args.value(2), "lc_ctype=WIN1252"});
    db.SetLoginPrompt(false);
    db.SetConnected(true);
    TIBTransaction tr;
    tr.SetDefaultDatabase(&db);
    tr.Params().Assign(QStringList{"read", "read_committed", "rec_version", "nowait"});
    TIBSQL edad;
    edad.SetDatabase(&db);
    edad.SetTransaction(&tr);
    edad.SetSQL(
        QStringLiteral("select coalesce(max(datediff(millisecond from t.MON$TIMESTAMP to current_timestamp)), 0) "
                       "from MON$TRANSACTIONS t join MON$ATTACHMENTS a on a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
                       "where a.MON$SYSTEM_FLAG = 0 and a.MON$ATTACHMENT_ID <> current_connection "
                       "and not (t.MON$READ_ONLY = 1 and t.MON$ISOLATION_MODE in (2, 3))"));
    qint64 maximo = 0;
    QTimer reloj;
    reloj.setInterval(250);
    std::exception_ptr error;
    QObject::connect(&reloj, &QTimer::timeout, [&] {
      try {
        tr.StartTransaction();  // the monitoring tables' snapshot is the transaction's
        edad.ExecQuery();
        maximo = std::max(maximo, edad.Fields(0)->AsInt64());
        edad.Close();
        tr.Commit();
      } catch (...) {
        error = std::current_exception();
        QCoreApplication::exit(1);
      }
    });
    reloj.start();
    Esperar();
    if (error) std::rethrow_exception(error);
    std::printf("MAXIMO %lld\n", (long long)maximo);
    std::fflush(stdout);
    return 0;
  } catch (const std::exception& e) {
    std::printf("FALLO %s\n", e.what());
    return 1;
  }
}

// The client process: its day, a line with its figures, then it waits.
int Cliente(const QStringList& args) {
  const int numero = args.value(3).toInt();
  const int documentos = args.value(4).toInt();
  const auto cierre = TCierre(std::max(0, int(kCierres.indexOf(args.value(5)))));
  try {
    std::unique_ptr<Puesto> puesto;
    if (cierre == TCierre::Formulario)
      puesto = std::make_unique<PuestoForm>(args.value(1), args.value(2), numero, args.value(6).toInt());
    else
      puesto = std::make_unique<PuestoSQL>(args.value(1), args.value(2), numero, cierre);
    QElapsedTimer reloj;
    reloj.start();
    const Jornada jornada = puesto->Dia(documentos);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    std::printf("HECHO %d %d %.3f %s\n", jornada.documentos, jornada.errores, segundos,
                jornada.primerError.simplified().toUtf8().constData());
    std::fflush(stdout);
    Esperar();
    return 0;
  } catch (const std::exception& e) {
    std::printf("FALLO %s\n", e.what());
    return 1;
  }
}

// ---- the run -----------------------------------------------------------------------------------

struct Cabecera {
  qint64 oit = -1, oat = -1, ost = -1, next = -1;
};

Cabecera LeerCabecera(const QString& path) {
  QProcess gstat;
  // Debian installs gstat as fbstat.
  gstat.start(QStringLiteral("fbstat"), {QStringLiteral("-h"), path});
  gstat.waitForFinished(60000);
  const QString out = QString::fromLocal8Bit(gstat.readAllStandardOutput());
  const auto valor = [&out](const char* nombre) {
    const auto m = QRegularExpression(QString::fromLatin1(nombre) + QStringLiteral("\\s+(\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
  };
  return {valor("Oldest transaction"), valor("Oldest active"), valor("Oldest snapshot"), valor("Next transaction")};
}

struct Resultado {
  int documentos = 0, errores = 0;
  double segundos = 0;
  Cabecera antes, durante, despues;
  double edadMaxima = -1;  // seconds, the largest age of the oldest snapshot during the day
};

// The sampling process for the day.
std::unique_ptr<QProcess> EmpezarMuestreo(const QString& conexion) {
  auto p = std::make_unique<QProcess>();
  p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p->start(QCoreApplication::applicationFilePath(),
           {QStringLiteral("--sample"), conexion, test::FirebirdServer::Password()});
  return p;
}

// The largest age the sampling process saw, in seconds; -1 when it failed.
double TerminarMuestreo(QProcess& p) {
  p.closeWriteChannel();
  p.waitForFinished(30000);
  const QStringList partes = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
  if (partes.value(0) != QLatin1String("MAXIMO")) {
    std::printf("  the sampling failed: %s\n", partes.join(QLatin1Char(' ')).toUtf8().constData());
    return -1;
  }
  return partes.value(1).toDouble() / 1000;
}

Resultado Correr(const QString& conexion, const QString& path, int clientes, int documentos, TCierre cierre, int edad) {
  Resultado r;
  r.antes = LeerCabecera(path);
  const std::unique_ptr<QProcess> muestreo = EmpezarMuestreo(conexion);
  std::vector<std::unique_ptr<QProcess>> procesos;
  QElapsedTimer reloj;
  reloj.start();
  for (int c = 0; c < clientes; ++c) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--client"), conexion, test::FirebirdServer::Password(), QString::number(c),
              QString::number(documentos), kCierres[int(cierre)], QString::number(edad)});
    procesos.push_back(std::move(p));
  }
  for (auto& p : procesos) {
    while (!p->canReadLine() && p->state() != QProcess::NotRunning) p->waitForReadyRead(1000);
    const QString linea = QString::fromUtf8(p->readLine()).trimmed();
    const QStringList partes = linea.split(QLatin1Char(' '));
    if (partes.value(0) != QLatin1String("HECHO")) {
      std::printf("  a client failed: %s\n", linea.toUtf8().constData());
      ++r.errores;
      continue;
    }
    r.documentos += partes.value(1).toInt();
    r.errores += partes.value(2).toInt();
    if (partes.value(2).toInt() > 0)
      std::printf("  client errors: %s\n", partes.mid(4).join(QLatin1Char(' ')).toUtf8().constData());
  }
  r.segundos = double(reloj.nsecsElapsed()) / 1e9;
  r.edadMaxima = TerminarMuestreo(*muestreo);
  // At the end of the day, every workstation still attached with its forms open.
  r.durante = LeerCabecera(path);
  for (auto& p : procesos) {
    p->closeWriteChannel();
    p->waitForFinished(30000);
  }
  r.despues = LeerCabecera(path);
  return r;
}

void Imprimir(const char* titulo, const Resultado& r, int clientes) {
  std::printf("%s\n", titulo);
  std::printf("  %d documents in %.2f s by %d clients: %.1f documents/s, %.1f posts/s; errors: %d\n", r.documentos,
              r.segundos, clientes, r.documentos / r.segundos, r.documentos * (kLineas + 2) / r.segundos, r.errores);
  const auto linea = [](const char* cuando, const Cabecera& h) {
    std::printf("  %-34s OIT %lld, OAT %lld, OST %lld, next %lld: next - OIT = %lld\n", cuando, (long long)h.oit,
                (long long)h.oat, (long long)h.ost, (long long)h.next, (long long)(h.next - h.oit));
  };
  linea("before the day:", r.antes);
  linea("end of the day, clients attached:", r.durante);
  linea("after the clients detached:", r.despues);
}

}  // namespace

int main(int argc, char** argv) {
  // The forms of the program run offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.value(1) == QLatin1String("--client")) return Cliente(args.mid(1));
  if (args.value(1) == QLatin1String("--sample")) return Muestreo(args.mid(1));
  int clientes = 8, documentos = 200, edad = 1;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--clients") == 0) clientes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--documents") == 0) documentos = std::clamp(std::atoi(argv[i + 1]), 10, 99990);
    if (std::strcmp(argv[i], "--age") == 0) edad = std::max(1, std::atoi(argv[i + 1]));
  }
  try {
    auto database = test::TestDatabase::Create(QStringLiteral("bench_workstations"),
                                               {.contents = test::DatabaseContents::Demo, .server = true});
    std::printf("%d workstations on a loopback server, %d delivery notes each (%d lines, a report every 10)\n",
                clientes, documentos, kLineas);
    const auto dia = [&](TCierre cierre, const char* titulo) {
      const Resultado r = Correr(database->ConnectionString(), database->Path(), clientes, documentos, cierre, edad);
      Imprimir(titulo, r, clientes);
      return r;
    };
    const Resultado retaining =
        dia(TCierre::Nunca, "With one transaction per workstation open all day, commit retaining at each post");
    const Resultado hard = dia(TCierre::AlCerrarDocumento, "With a hard commit when a document is closed");
    const Resultado idle = dia(TCierre::EnPausa, "With the idle form's hard commit in a pause after every tenth note");
    const std::string titulo = "In the program's form, its transaction ended by the age rule at " +
                               std::to_string(edad) + " s (SegundosMaxTransaccion)";
    const Resultado forms = dia(TCierre::Formulario, titulo.c_str());
    const auto gap = [](const Resultado& r) { return (long long)(r.durante.next - r.durante.oit); };
    std::printf(
        "The gap at the end of the day grows with the day's work when the transactions stay open: %s "
        "(%lld against %lld with the hard commit and %lld with the idle commit)\n",
        gap(retaining) > 10 * gap(hard) ? "yes" : "no", gap(retaining), gap(hard), gap(idle));
    std::printf("forms-mode oldest-snapshot gap: %lld (with one transaction open all day it is %lld)\n",
                (long long)(forms.durante.next - forms.durante.ost),
                (long long)(retaining.durante.next - retaining.durante.ost));
    std::printf("forms-mode oldest-snapshot age: max %.1f s (age limit %d s)\n", forms.edadMaxima, edad);
    std::printf("(goal with 8 clients: at most %d s; with one transaction open all day it is %.1f s)\n", edad + 2,
                retaining.edadMaxima);
    const bool objetivo = clientes != 8 || (forms.edadMaxima >= 0 && forms.edadMaxima <= edad + 2);
    return retaining.errores + hard.errores + idle.errores + forms.errores == 0 && objetivo ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_workstations: %s\n", e.what());
    return 1;
  }
}

#include "bench_workstations.moc"
