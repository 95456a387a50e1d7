/*
 * Wraps platform and Qt calls for executable versions, file times, folder probes, paths of loaded
 * libraries, free ports and checks for local addresses. Each function stands alone and keeps no
 * state between calls. IsFreePort and IsLocalIP write trace lines through Log.
 */
#include "foundation/kelfileutils.h"

#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/exeversion.h"
#include "platform/fileutils.h"
#include "platform/sysutils.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QStringList>
#include <QTcpSocket>
#include <QUdpSocket>

#include <dlfcn.h>
#include <link.h>

#include <memory>

namespace ov {

QString GetFileVersion(const QString& FileName) {
  const std::optional<ExeVersion> version = ReadExeVersion(FileName);
  if (!version) return QString();
  // The four parts of the version array are printed in order, separated by dots.
  return QStringLiteral("%1.%2.%3.%4").arg((*version)[0]).arg((*version)[1]).arg((*version)[2]).arg((*version)[3]);
}

int CompareVersions(const QString& A, const QString& B) {
  // The result stays -2 when either string is empty from the start, because the loop never runs.
  int result = -2;
  QString restA = A;
  QString restB = B;
  // Splits off the part before the first "." and keeps the rest after it.
  const auto takePart = [](QString& rest) {
    const qsizetype dot = rest.indexOf(QLatin1Char('.'));
    const QString part = dot < 0 ? rest : rest.left(dot);
    rest = dot < 0 ? QString() : rest.mid(dot + 1);
    return part;
  };
  // The loop ends as soon as either side runs out of parts, so "1.2" and "1.2.3" compare equal.
  // For "1.10" against "1.9", the parts 1 and 1 match, then 10 > 9 gives 1.
  while (!restA.isEmpty() && !restB.isEmpty()) {
    int a = 0;
    int b = 0;
    // One part that is not an integer ends the whole comparison, so "1.a" against "1.2" gives -2.
    if (!TryStrToInt(takePart(restA), a) || !TryStrToInt(takePart(restB), b)) return -2;
    if (a != b) return a < b ? -1 : 1;
    result = 0;
  }
  return result;
}

TDateTime FileDateTime(const QString& FileName) {
  TDateTime age = 0;
  // A file whose age cannot be read raises EConvertError instead of returning a zero time.
  if (!FileAge(FileName, age)) throw EConvertError(QStringLiteral("Invalid argument to date encode"));
  return age;
}

int GetLeadingNumber(const QString& FileName) {
  const QString name = ExtractFileName(FileName);
  const qsizetype underscore = name.indexOf(QLatin1Char('_'));
  int number = -1;
  // "/data/12_report.txt" gives 12. "report_12.txt" and "_x" give -1, because the text before the
  // first "_" is not an integer.
  if (underscore < 0 || !TryStrToInt(name.left(underscore), number)) return -1;
  return number;
}

bool DirIsWritable(const QString& Dir) {
  const QString folder = IncludeTrailingPathDelimiter(Dir);
  QString probe;
  // Takes the first name in vetratmp_0, vetratmp_1 and so on that does not exist yet.
  for (int n = 0;; ++n) {
    probe = folder + QStringLiteral("vetratmp_") + QString::number(n);
    if (!QFileInfo::exists(probe)) break;
  }
  QFile file(probe);
  // NewOnly: never truncate or later delete a file that appeared meanwhile.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  file.close();
  // The probe file is removed right away. Only the fact that it could be created is reported.
  file.remove();
  return true;
}

void ForceDirs(const QString& Path) {
  // An empty path is skipped, so nothing is created.
  if (!Path.isEmpty()) ForceDirectories(Path);
}

QString GetModuleFileNameStr(void* Handle) {
  link_map* map = nullptr;
  // dlinfo fills map with the link-map entry of the handle. A failed call or a missing name gives
  // an empty string.
  if (!Handle || dlinfo(Handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return QString();
  return QFile::decodeName(map->l_name);
}

bool IsFreePort(int Port, int Protocol) {
  std::unique_ptr<QAbstractSocket> socket;
  if (Protocol == kProtocolTcp) socket = std::make_unique<QTcpSocket>();
  if (Protocol == kProtocolUdp) socket = std::make_unique<QUdpSocket>();
  // A protocol other than the two constants leaves socket null, so it falls through to false here.
  if (!socket || Port < 1 || Port > 65535) return false;
  // Without address sharing: a UDP port another socket holds must not count as free.
  if (socket->bind(QHostAddress::AnyIPv4, quint16(Port), QAbstractSocket::DontShareAddress)) return true;
  Log(tlTrace, QStringLiteral("IsFreePort bind error for port %1 (%2): %3")
                   .arg(Port)
                   .arg(int(socket->error()))
                   .arg(socket->errorString()));
  return false;
}

namespace {

bool IsLoopbackText(const QString& host) { return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"); }

}  // namespace

bool IsLocalIP(const QString& Host) {
  Log(tlTrace, QStringLiteral("IsLocalIP (") + Host + QStringLiteral(")..."));
  // "localhost" in any case and the two loopback texts are answered without any lookup.
  if (Host.toLower() == QLatin1String("localhost") || IsLoopbackText(Host)) return true;
  // The addresses of this workstation's interfaces (resolving its own name may only give a
  // loopback alias such as 127.0.1.1).
  const QList<QHostAddress> localAddresses = QNetworkInterface::allAddresses();
  const QList<QHostAddress> hostAddresses =
      Host.isEmpty() ? QList<QHostAddress>() : QHostInfo::fromName(Host).addresses();
  // Only the first resolved address is compared with the interface addresses.
  const QHostAddress hostAddress = hostAddresses.isEmpty() ? QHostAddress() : hostAddresses.first();
  QStringList localTexts;
  for (const QHostAddress& address : localAddresses) localTexts << address.toString();
  Log(tlTrace, QStringLiteral("...IsLocalIP: Server-IP: ") + hostAddress.toString() + QStringLiteral(" / LocalName: ") +
                   QHostInfo::localHostName() + QStringLiteral(" = ") + localTexts.join(QLatin1Char(',')));
  if (hostAddress.isNull()) return false;
  if (hostAddress.isLoopback()) return true;
  for (const QHostAddress& address : localAddresses)
    if (address.isEqual(hostAddress, QHostAddress::TolerantConversion)) return true;
  return false;
}

}  // namespace ov
