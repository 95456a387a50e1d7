// Many workstations on one server: N client processes (--clients, 8) on a private loopback
// Firebird server, on a copy of the demo database, each doing a day of everyday document work
// (--documents per client, 200): open the header dataset of a delivery note, post a new header,
// post its lines one by one, edit the header, open its lines, and every tenth note a report over
// the day's lines. As the forms do, each client works in one read-write transaction that every
// post ends with a commit retaining. The day runs three times: with the transaction open the whole
// day (a form that is never closed and never stands idle), with a hard commit when a document is
// closed, and with the idle form's hard commit in a pause after every tenth note. For each it prints the throughput,
// the errors seen and, from the database header (gstat -h, fbstat on Debian) while the clients are still attached, the
// gap between the oldest interesting transaction and the next one.
#include "datasets/kelibquery.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "testdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ov;

constexpr int kLineas = 5;

// When a workstation's transaction ends with a hard commit.
enum class TCierre { Nunca, AlCerrarDocumento, EnPausa };

const QStringList kCierres{QStringLiteral("retaining"), QStringLiteral("hard"), QStringLiteral("idle")};

struct Jornada {
  int documentos = 0;
  int errores = 0;
  QString primerError;
};

// ---- one workstation ---------------------------------------------------------------------------

class Puesto {
 public:
  Puesto(const QString& conexion, const QString& clave, int numero, TCierre cierre) : numero_(numero), cierre_(cierre) {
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
    informe_.SQL()->SetText(QStringLiteral(
        "select c.NRO_ALBARAN, count(*), sum(l.CANTIDAD) from CAB_ALBARAN_VENTA c join LIN_ALBARAN_VENTA l "
        "on l.NRO_ALBARAN = c.NRO_ALBARAN where c.NRO_ALBARAN between :DESDE and :HASTA group by c.NRO_ALBARAN"));
  }

  ~Puesto() {
    if (tr_.Active()) tr_.Commit();
    db_.SetConnected(false);
  }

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
        if (tr_.Active()) tr_.RollbackRetaining();
      }
    }
    return jornada;
  }

 private:
  // The notes of each run, workstation and day never meet.
  int Numero(int i) const { return 1000000 + int(cierre_) * 4000000 + numero_ * 100000 + i; }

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

  void Documento(int numero) {
    cabecera_.Close();
    cabecera_.ParamByName(QStringLiteral("NRO_ALBARAN"))->SetValue(numero);
    cabecera_.Open();
    Grabar(QStringLiteral("insert into CAB_ALBARAN_VENTA (NRO_ALBARAN, RAZON_SOCIAL) values (:N, :R)"),
           {numero, QStringLiteral("Cliente %1 del puesto %2").arg(numero).arg(numero_)});
    for (int l = 1; l <= kLineas; ++l) {
      Grabar(QStringLiteral("insert into LIN_ALBARAN_VENTA (NRO_ALBARAN, NRO_LINEA, DESCRIPCION, CANTIDAD) "
                            "values (:N, :L, :D, :C)"),
             {numero, l * 10000, QStringLiteral("Línea %1 del albarán").arg(l), l});
    }
    Grabar(QStringLiteral("update CAB_ALBARAN_VENTA set RAZON_SOCIAL = :R where NRO_ALBARAN = :N"),
           {QStringLiteral("Cliente revisado %1").arg(numero), numero});
    lineas_.Close();
    lineas_.ParamByName(QStringLiteral("NRO_ALBARAN"))->SetValue(numero);
    lineas_.Open();
    lineas_.Last();
    if (lineas_.RecordCount() != kLineas) throw std::runtime_error("the lines of the note are not all there");
    // The document is closed: with a hard commit, the transaction starts again.
    if (cierre_ == TCierre::AlCerrarDocumento) {
      cabecera_.Close();
      lineas_.Close();
      tr_.Commit();
      tr_.StartTransaction();
    }
  }

  // The workstation stands idle longer than SegundosInactividad: its form commits and opens its
  // datasets again at their records.
  void Pausa() {
    tr_.Commit();
    tr_.StartTransaction();
    cabecera_.Open();
    lineas_.Open();
    lineas_.Last();
  }

  void Informe(int desde, int hasta) {
    informe_.Close();
    informe_.ParamByName(QStringLiteral("DESDE"))->SetValue(desde);
    informe_.ParamByName(QStringLiteral("HASTA"))->SetValue(hasta);
    informe_.Open();
    informe_.Last();
    informe_.Close();
  }

  int numero_;
  TCierre cierre_;
  TIBDatabase db_;
  TIBTransaction tr_;
  TKelIBQuery cabecera_, lineas_, informe_;
};

// The client process: its day, a line with its figures, then it stays attached until its
// standard input closes.
int Cliente(const QStringList& args) {
  const int numero = args.value(3).toInt();
  const int documentos = args.value(4).toInt();
  const auto cierre = TCierre(std::max(0, int(kCierres.indexOf(args.value(5)))));
  try {
    Puesto puesto(args.value(1), args.value(2), numero, cierre);
    QElapsedTimer reloj;
    reloj.start();
    const Jornada jornada = puesto.Dia(documentos);
    const double segundos = double(reloj.nsecsElapsed()) / 1e9;
    std::printf("HECHO %d %d %.3f %s\n", jornada.documentos, jornada.errores, segundos,
                jornada.primerError.simplified().toUtf8().constData());
    std::fflush(stdout);
    std::string linea;
    std::getline(std::cin, linea);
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
};

Resultado Correr(const QString& conexion, const QString& path, int clientes, int documentos, TCierre cierre) {
  Resultado r;
  r.antes = LeerCabecera(path);
  std::vector<std::unique_ptr<QProcess>> procesos;
  QElapsedTimer reloj;
  reloj.start();
  for (int c = 0; c < clientes; ++c) {
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--client"), conexion, test::FirebirdServer::Password(), QString::number(c),
              QString::number(documentos), kCierres[int(cierre)]});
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
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.value(1) == QLatin1String("--client")) return Cliente(args.mid(1));
  int clientes = 8, documentos = 200;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--clients") == 0) clientes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--documents") == 0) documentos = std::clamp(std::atoi(argv[i + 1]), 10, 99990);
  }
  try {
    auto database = test::TestDatabase::Create(QStringLiteral("bench_workstations"),
                                               {.contents = test::DatabaseContents::Demo, .server = true});
    std::printf("%d workstations on a loopback server, %d delivery notes each (%d lines, a report every 10)\n",
                clientes, documentos, kLineas);
    const auto dia = [&](TCierre cierre, const char* titulo) {
      const Resultado r = Correr(database->ConnectionString(), database->Path(), clientes, documentos, cierre);
      Imprimir(titulo, r, clientes);
      return r;
    };
    const Resultado retaining =
        dia(TCierre::Nunca, "With one transaction per workstation open all day, commit retaining at each post");
    const Resultado hard = dia(TCierre::AlCerrarDocumento, "With a hard commit when a document is closed");
    const Resultado idle = dia(TCierre::EnPausa, "With the idle form's hard commit in a pause after every tenth note");
    const auto gap = [](const Resultado& r) { return (long long)(r.durante.next - r.durante.oit); };
    std::printf(
        "The gap at the end of the day grows with the day's work when the transactions stay open: %s "
        "(%lld against %lld with the hard commit and %lld with the idle commit)\n",
        gap(retaining) > 10 * gap(hard) ? "yes" : "no", gap(retaining), gap(hard), gap(idle));
    return retaining.errores + hard.errores + idle.errores == 0 ? 0 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_workstations: %s\n", e.what());
    return 1;
  }
}
