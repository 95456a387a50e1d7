// The program's start and its delivery-note form, run in a process of the bench's own: from the
// credentials of its configuration file (the update check included) to the main window shown,
// then the first and the second open of the form, each action measured. The process prints one
// line "CIFRAS <ms> <executed> <prepared> <round trips>" per action; the bench reads them back.
#pragma once

#include "app/unitdmprincipalov.h"
#include "app/unitformalbaranventa.h"
#include "app/unitformprincipal.h"
#include "app/unitinitapp.h"
#include "app/unitprograma.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibintf.h"
#include "framework/unitformchild.h"
#include "platform/gui/guiapplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace ov::bench {

// What an action cost: its wall time, the statements it sent and the round trips they took (0
// without a proxy to count them).
struct TAccion {
  double ms = 0;
  quint64 preparadas = 0, ejecutadas = 0, vueltas = 0;
  QString nombre;  // what was opened, where the action names it
};

// Measures an action: its time and the client binding's statement counters; vueltas, when given,
// counts round trips.
inline TAccion MedirAccion(const std::function<void()>& accion, const std::function<quint64()>& vueltas = {}) {
  const TIBStatementCounts antes = IBStatementCounts();
  const quint64 vueltasAntes = vueltas ? vueltas() : 0;
  QElapsedTimer reloj;
  reloj.start();
  accion();
  TAccion a;
  a.ms = double(reloj.nsecsElapsed()) / 1e6;
  a.preparadas = IBStatementCounts().Prepared - antes.Prepared;
  a.ejecutadas = IBStatementCounts().Executed - antes.Executed;
  a.vueltas = vueltas ? vueltas() - vueltasAntes : 0;
  return a;
}

// Until nothing more is posted.
inline void ProcesarPendientes() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// How an action of the program is measured: its name ("start", "first-open", "second-open") and
// the action.
using TMedirAccion = std::function<TAccion(const char* nombre, const std::function<void()>& accion)>;

// What runs after the delivery-note form on the main form, adding its actions.
using TDespues = std::function<void(TFormPrincipal* principal, std::vector<TAccion>& acciones)>;

// The program's start on the connection with the credentials given, and the first and the
// second open of the delivery-note form, then despues; in a process of its own (TApplication
// made), once.
inline std::vector<TAccion> ArrancarYAbrirAlbaranes(const QString& conexion, const QString& usuario,
                                                    const QString& clave, const TMedirAccion& medir,
                                                    const TDespues& despues = {}) {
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
  std::vector<TAccion> acciones{medir("start", [&] {
    if (init.CheckUpdate()) throw std::runtime_error("the update check started another build");
    principal = Application()->CreateForm<TFormPrincipal>();
    Application()->CreateForm<TDMPrincipalOV>();
    TIBDatabase::ReleaseKeptAttachment();
    principal->Show();
    ProcesarPendientes();
  })};
  for (const char* nombre : {"first-open", "second-open"}) {
    TForm* albaranes = nullptr;
    acciones.push_back(medir(nombre, [&] {
      albaranes = CrearFormHijo(principal, &TFormAlbaranVenta::staticMetaObject, 0, QString());
      ProcesarPendientes();
    }));
    delete albaranes;
    ProcesarPendientes();
  }
  if (despues) despues(principal, acciones);
  return acciones;
}

inline void ImprimirCifras(const std::vector<TAccion>& acciones) {
  for (const TAccion& a : acciones)
    std::printf("CIFRAS %.3f %llu %llu %llu %s\n", a.ms, (unsigned long long)a.ejecutadas,
                (unsigned long long)a.preparadas, (unsigned long long)a.vueltas, a.nombre.toUtf8().constData());
  std::fflush(stdout);
}

// Runs this program again with the arguments and reads the actions it printed (at least
// esperadas); its other lines go to otras.
inline std::vector<TAccion> CorrerParte(const QStringList& argumentos, size_t esperadas,
                                        QList<QByteArray>* otras = nullptr) {
  QProcess proceso;
  proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  proceso.start(QCoreApplication::applicationFilePath(), argumentos);
  if (!proceso.waitForFinished(600000) || proceso.exitCode() != 0)
    throw std::runtime_error("the part run in a process of its own failed: " + argumentos.join(' ').toStdString());
  std::vector<TAccion> acciones;
  if (otras) otras->clear();
  for (const QByteArray& linea : proceso.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> partes = linea.split(' ');
    if (partes.value(0) != "CIFRAS" || partes.size() < 5) {
      if (otras && !linea.isEmpty()) otras->append(linea);
      continue;
    }
    acciones.push_back({.ms = partes[1].toDouble(),
                        .preparadas = partes[3].toULongLong(),
                        .ejecutadas = partes[2].toULongLong(),
                        .vueltas = partes[4].toULongLong(),
                        .nombre = QString::fromUtf8(partes.mid(5).join(' '))});
  }
  if (acciones.size() < esperadas) throw std::runtime_error("the part run in a process of its own printed no figures");
  return acciones;
}

inline double Mediana(std::vector<double> valores) {
  std::sort(valores.begin(), valores.end());
  const size_t n = valores.size();
  return n % 2 ? valores[n / 2] : (valores[n / 2 - 1] + valores[n / 2]) / 2;
}

}  // namespace ov::bench
