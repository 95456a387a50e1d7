// UDP command listener: a thread that receives one text command per datagram, parses it and
// hands it synchronously to a callback on the main thread. It never answers a sender.
#pragma once

#include "platform/threads.h"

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
  void SetSender(const QHostAddress& Sender) { sender_ = Sender; }

 private:
  TVetraUDPListener* owner_;
  QHostAddress sender_;
  QString text_;
  QString name_;
  QStringList params_;
};

// Networks (address and prefix length) whose datagrams the listener accepts.
using TSenderAllowList = QList<QPair<QHostAddress, int>>;
// Loopback, the private IPv4 ranges, link-local (IPv4 and IPv6) and IPv6 unique-local.
TSenderAllowList DefaultSenderAllowList();
// Whether the sender lies in one of the networks (an IPv4-mapped IPv6 address counts as IPv4).
bool IsAllowedSender(const QHostAddress& Sender, const TSenderAllowList& AllowList);

// The text with backslashes and control characters escaped ("\\", "\r", "\n", "\t", "\xNN",
// "\uNNNN"), so that it stays on one trace line.
QString EscapeForTrace(const QString& Text);

// One listening thread on a UDP port of all local IPv4 addresses. It frees itself when it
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
  static void Stop(TVetraUDPListener* Listener);

  // Receive time-out of one wait and the pause after it.
  static constexpr int kReceiveTimeoutMs = 1000;
  static constexpr int kPauseMs = 10;

 protected:
  // Only the listener releases itself (when its thread has ended); owners call Stop.
  ~TVetraUDPListener() override;
  void Execute() override;

 private:
  QString ThreadTag() const;
  void HandleDatagram(const QByteArray& Data, const QHostAddress& Sender);

  int port_;
  TNotifyEvent onDestroyed_;
  TCommandEvent onCommand_;
  TSenderAllowList allowList_;
  TVetraCommand command_;
  // Expires when the listener is destroyed; Stop watches it.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ov
