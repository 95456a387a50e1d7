/*
 * Runs a thread that binds a UDP socket, receives datagrams until asked to stop, and passes each
 * one from an allowed sender, within its rate limit, to the main thread. Each datagram is parsed
 * into the listener's single TVetraCommand, which OnCommand reads during a Synchronize hand-over.
 * Stop requests termination and keeps serving hand-overs until the destructor resets alive_. The
 * free functions build the allow list, choose the bind address from it and escape datagram text
 * for the trace.
 */
#include "foundation/vetraudplistener.h"

#include "foundation/trace.h"
#include "platform/exceptions.h"
#include "platform/sysutils.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <utility>

namespace ov {

// The owner is kept; every other field is emptied so nothing of the previous datagram remains.
void TVetraCommand::Clear() {
  sender_.clear();
  text_.clear();
  name_.clear();
  params_.clear();
}

// "ra:1;2" gives name "RA" and params "1", "2"; "X:a;;b" keeps the empty middle parameter; "X:"
// gives no parameters.
void TVetraCommand::Parse(const QString& Text) {
  text_ = Text;
  params_.clear();
  const qsizetype colon = Text.indexOf(QLatin1Char(':'));
  name_ = UpperCase(colon < 0 ? Text : Text.left(colon));
  if (colon < 0) return;
  qsizetype start = colon + 1;
  while (start < Text.size()) {
    qsizetype semicolon = Text.indexOf(QLatin1Char(';'), start);
    if (semicolon < 0) semicolon = Text.size();
    params_.append(Text.mid(start, semicolon - start));
    start = semicolon + 1;
  }
}

// Windows are fixed, not sliding: each starts at a sender's first datagram and lasts 1000 ms. With
// kMaxPerSecond 20, the 21st datagram in a window is DropFirst, later ones Drop, and the first one
// 1000 ms after the start opens a new window.
TSenderRateLimit::TVerdict TSenderRateLimit::Check(const QHostAddress& sender, qint64 nowMs) {
  // Forget runs before the new key is inserted, so the map never holds more than kMaxSenders
  // entries.
  if (windows_.size() >= kMaxSenders) Forget(nowMs);
  TWindow& window = windows_[sender.toString()];
  if (window.count == 0 || nowMs - window.start >= 1000) window = {nowMs, 0};
  ++window.count;
  if (window.count <= kMaxPerSecond) return Accept;
  return window.count == kMaxPerSecond + 1 ? DropFirst : Drop;
}

// Drops the windows that have ended; all of them when that is not enough.
void TSenderRateLimit::Forget(qint64 nowMs) {
  windows_.removeIf([nowMs](const auto& entry) { return nowMs - entry.value().start >= 1000; });
  if (windows_.size() >= kMaxSenders) windows_.clear();
}

TSenderAllowList SenderAllowList(const QString& networks) {
  TSenderAllowList list;
  for (const char* network : {"127.0.0.0/8", "::1/128"}) list.append(QHostAddress::parseSubnet(QLatin1String(network)));
  static const QRegularExpression separators(QStringLiteral("[;,\\s]+"));
  for (const QString& entry : networks.split(separators, Qt::SkipEmptyParts)) {
    const QPair<QHostAddress, int> network = QHostAddress::parseSubnet(entry);
    if (network.first.isNull()) {
      Log(tlWarning, QStringLiteral("UDP: not a network in OVANTA_UDP_NETWORKS, left out: ") + EscapeForTrace(entry));
      continue;
    }
    list.append(network);
  }
  return list;
}

TSenderAllowList DefaultSenderAllowList() { return SenderAllowList(qEnvironmentVariable("OVANTA_UDP_NETWORKS")); }

bool IsAllowedSender(const QHostAddress& sender, const TSenderAllowList& allowList) {
  bool isIPv4 = false;
  const quint32 ipv4 = sender.toIPv4Address(&isIPv4);
  const QHostAddress address = isIPv4 ? QHostAddress(ipv4) : sender;
  for (const auto& network : allowList)
    if (address.isInSubnet(network)) return true;
  return false;
}

QHostAddress ListenAddress(const TSenderAllowList& allowList) {
  const QPair<QHostAddress, int> loopback = QHostAddress::parseSubnet(QStringLiteral("127.0.0.0/8"));
  const bool soloLoopback = std::all_of(allowList.begin(), allowList.end(), [&loopback](const auto& network) {
    if (network.first.protocol() == QAbstractSocket::IPv4Protocol)
      return network.second >= loopback.second && network.first.isInSubnet(loopback);
    return network.second == 128 && network.first == QHostAddress(QHostAddress::LocalHostIPv6);
  });
  return QHostAddress(soloLoopback ? QHostAddress::LocalHost : QHostAddress::AnyIPv4);
}

QString EscapeForTrace(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar ch : text) {
    const char16_t c = ch.unicode();
    if (c == u'\\')
      out += QLatin1String("\\\\");
    else if (c == u'\r')
      out += QLatin1String("\\r");
    else if (c == u'\n')
      out += QLatin1String("\\n");
    else if (c == u'\t')
      out += QLatin1String("\\t");
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
      out += QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0'));
    else if (c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
      out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
    else
      out += ch;
  }
  return out;
}

TVetraUDPListener::TVetraUDPListener(int Port, TNotifyEvent OnDestroyed, TCommandEvent OnCommand,
                                     TSenderAllowList AllowList)
    : TThread(true),
      port_(Port),
      onDestroyed_(std::move(OnDestroyed)),
      onCommand_(std::move(OnCommand)),
      allowList_(std::move(AllowList)),
      command_(this) {
  SetFreeOnTerminate(true);
  Start();
}

TVetraUDPListener::~TVetraUDPListener() {
  Log(tlWarning, ThreadTag() + QStringLiteral("Destroying listener..."));
  if (onDestroyed_) {
    // Nothing may escape the destructor, so a failing OnDestroyed is only logged.
    try {
      onDestroyed_(this);
    } catch (...) {
      Log(tlError,
          ThreadTag() + QStringLiteral("Exception: ") + EscapeForTrace(ExceptionMessage(std::current_exception())));
    }
  }
  Log(tlWarning, ThreadTag() + QStringLiteral("...Listener destroyed"));
  // alive_ is reset only after OnDestroyed has run, so Stop cannot return before the callback.
  alive_.reset();
  WakeMainThread();
}

void TVetraUDPListener::Stop(TVetraUDPListener* listener) {
  if (!listener) return;
  // The weak pointer is taken before Terminate, since after it the listener may free itself at any
  // moment and must not be touched again.
  const std::weak_ptr<int> alive = listener->alive_;
  listener->Terminate();
  // The listener may be blocked in Synchronize; it reaches its end, and its destructor, only once
  // that hand-over is served.
  ServeHandOversUntil([&alive] { return alive.expired(); });
}

QString TVetraUDPListener::ThreadTag() const {
  return QStringLiteral("UDP/") + QString::number(ThreadID()) + QStringLiteral(": ");
}

void TVetraUDPListener::Execute() {
  Log(tlWarning, ThreadTag() + QStringLiteral("***** Listener started *****"));
  try {
    // The socket lives on this thread only.
    QUdpSocket socket;
    // An out-of-range port is refused before any bind; the exception ends Execute, and with it the
    // thread.
    if (port_ < 1 || port_ > 65535 ||
        !socket.bind(ListenAddress(allowList_), quint16(port_), QAbstractSocket::DontShareAddress))
      throw Exception(QStringLiteral("Bind error (%1): %2").arg(int(socket.error())).arg(socket.errorString()));
    while (!Terminated()) {
      // Each wait lasts at most kReceiveTimeoutMs, so Terminated is checked about once a second,
      // which bounds how long Stop waits.
      if (!socket.waitForReadyRead(kReceiveTimeoutMs) || !socket.hasPendingDatagrams()) {
        QThread::msleep(kPauseMs);
        continue;
      }
      const QNetworkDatagram datagram = socket.receiveDatagram();
      if (datagram.isValid())
        HandleDatagram(datagram.data(), datagram.senderAddress());
      else
        QThread::msleep(kPauseMs);
    }
    socket.close();
  } catch (...) {
    Log(tlError,
        ThreadTag() + QStringLiteral("Exception: ") + EscapeForTrace(ExceptionMessage(std::current_exception())));
  }
  Log(tlWarning, ThreadTag() + QStringLiteral("***** Listener finished *****"));
}

// The allow list is checked before the rate limit, so senders outside it take no entry in the
// rate-limit map.
void TVetraUDPListener::HandleDatagram(const QByteArray& data, const QHostAddress& sender) {
  const QString prefix = QStringLiteral("UDP/") + sender.toString() + QStringLiteral(": ");
  if (!IsAllowedSender(sender, allowList_)) {
    Log(tlWarning, prefix + QStringLiteral("sender outside the allowed networks, datagram dropped"));
    return;
  }
  switch (rateLimit_.Check(sender, QDeadlineTimer::current().deadline())) {
    case TSenderRateLimit::Accept: break;
    case TSenderRateLimit::DropFirst:
      // Only the first drop of a window is logged, so a flood does not also flood the trace.
      Log(tlWarning, prefix + QStringLiteral("too many datagrams, dropped for the rest of the second"));
      return;
    case TSenderRateLimit::Drop: return;
  }
  try {
    command_.Clear();
    command_.Parse(QString::fromUtf8(data));
    command_.SetSender(sender);
    // An RA command needs exactly two parameters; otherwise the error is logged and nothing is
    // handed over.
    if (command_.Name() == QLatin1String("RA") && command_.Params().size() != 2)
      throw Exception(QStringLiteral("Recibido ") + command_.Text() + QStringLiteral(" - Nº de parámetros erróneo."));
    if (onCommand_) {
      // A command handed over after the stop request is dropped.
      Synchronize([this] {
        if (!Terminated()) onCommand_();
      });
    }
  } catch (...) {
    Log(tlError, prefix + EscapeForTrace(ExceptionMessage(std::current_exception())));
  }
}

}  // namespace ov
