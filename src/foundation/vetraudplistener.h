// UDP command listener: a thread that receives one text command per datagram, parses it and
// hands it synchronously to a callback on the main thread. It never answers a sender.
#pragma once

#include "platform/threads.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace ov {

class TVetraUDPListener;

// One received command: "NAME" or "NAME:param;param;...".
class TVetraCommand {
 public:
  explicit TVetraCommand(TVetraUDPListener* Owner = nullptr) : owner_(Owner) {}

  void Clear();
  // Name: the text before the first ":" (all of it when there is none), ASCII upper-cased.
  // Params: the rest split at every ";"; a trailing ";" adds no empty parameter.
  void Parse(const QString& Text);

  TVetraUDPListener* Owner() const { return owner_; }
  const QString& Text() const { return text_; }
  const QString& Name() const { return name_; }
  const QStringList& Params() const { return params_; }
  // The address the datagram came from.
  const QHostAddress& Sender() const { return sender_; }
  void SetSender(const QHostAddress& sender) { sender_ = sender; }

 private:
  TVetraUDPListener* owner_;
  QHostAddress sender_;
  QString text_;
  QString name_;
  QStringList params_;
};

// Networks (address and prefix length) whose datagrams the listener accepts.
using TSenderAllowList = QList<QPair<QHostAddress, int>>;
// Loopback (127.0.0.0/8 and ::1) and the networks of the text: entries such as
// "192.168.1.0/24" or a single address, separated by ";", "," or blanks. An entry that is no
// network is logged and left out.
TSenderAllowList SenderAllowList(const QString& networks);
// SenderAllowList of the environment variable OVANTA_UDP_NETWORKS: loopback only without it.
TSenderAllowList DefaultSenderAllowList();
// Whether the sender lies in one of the networks (an IPv4-mapped IPv6 address counts as IPv4).
bool IsAllowedSender(const QHostAddress& sender, const TSenderAllowList& allowList);
// The address a listener with this allow list binds: 127.0.0.1 when it holds loopback networks
// only (no datagram from elsewhere would be accepted), else every local IPv4 address.
QHostAddress ListenAddress(const TSenderAllowList& allowList);

// The text with backslashes, control characters and the bidirectional-text controls escaped
// ("\\", "\r", "\n", "\t", "\xNN", "\uNNNN"), so that it stays on one trace line and reads
// in its own order.
QString EscapeForTrace(const QString& text);

// Datagrams of one sender address beyond kMaxPerSecond within a second are dropped, so that a
// flood cannot keep the main thread busy. Times are milliseconds of a monotonic clock; at most
// a few thousand senders are remembered.
class TSenderRateLimit {
 public:
  static constexpr int kMaxPerSecond = 20;
  // Accept, or Drop; DropFirst for the first drop of a sender's second (the one to log).
  enum TVerdict { Accept, DropFirst, Drop };

  TVerdict Check(const QHostAddress& sender, qint64 nowMs);

 private:
  static constexpr qsizetype kMaxSenders = 4096;
  struct TWindow {
    qint64 start = 0;
    int count = 0;
  };
  void Forget(qint64 nowMs);

  QHash<QString, TWindow> windows_;
};

// One listening thread on a UDP port of the address ListenAddress gives. It frees itself when it
// ends: after a bind failure at once, otherwise after Stop.
class TVetraUDPListener : public TThread {
 public:
  using TNotifyEvent = std::function<void(TVetraUDPListener* Sender)>;
  using TCommandEvent = std::function<void()>;

  // Starts the thread. OnCommand runs on the main thread for every accepted command while
  // the listener waits; OnDestroyed runs when the listener is being destroyed.
  TVetraUDPListener(int Port, TNotifyEvent OnDestroyed, TCommandEvent OnCommand,
                    TSenderAllowList AllowList = DefaultSenderAllowList());

  // The command being handed over; read it from OnCommand.
  const TVetraCommand& Command() const { return command_; }
  int Port() const { return port_; }

  // Main thread: asks the listener to stop and serves hand-overs until it has been destroyed
  // (at most about one receive time-out). Commands handed over after the request are dropped.
  static void Stop(TVetraUDPListener* listener);

  // Receive time-out of one wait and the pause after it.
  static constexpr int kReceiveTimeoutMs = 1000;
  static constexpr int kPauseMs = 10;

 protected:
  // Only the listener releases itself (when its thread has ended); owners call Stop.
  ~TVetraUDPListener() override;
  void Execute() override;

 private:
  QString ThreadTag() const;
  void HandleDatagram(const QByteArray& data, const QHostAddress& sender);

  int port_;
  TNotifyEvent onDestroyed_;
  TCommandEvent onCommand_;
  TSenderAllowList allowList_;
  TSenderRateLimit rateLimit_;
  TVetraCommand command_;
  // Expires when the listener is destroyed; Stop watches it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ov
