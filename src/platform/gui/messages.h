// Window messages: numbered messages sent to or posted for a form or control.
#pragma once

#include <QEvent>
#include <QPointer>

namespace ov {

// The framework's messages are numbered from 5120 to 5130 (Qt's user event range).
constexpr int WM_USER_FIRST = 5120;
constexpr int WM_USER_LAST = 5130;
bool IsWindowMessage(int type);

// A message parameter: an integer or a reference to an object (which clears itself when the
// object is deleted), never a pointer held in an integer.
class TMessageParam {
 public:
  TMessageParam(qint64 value = 0) : value_(value) {}   // NOLINT: integers convert
  TMessageParam(QObject* object) : object_(object) {}  // NOLINT: objects convert
  qint64 Int() const { return value_; }
  QObject* Object() const { return object_.data(); }

 private:
  qint64 value_ = 0;
  QPointer<QObject> object_;
};

struct TMessage {
  int Msg = 0;
  TMessageParam WParam;
  TMessageParam LParam;
  qint64 Result = 0;
};

// The event that carries a message; its type is the message number.
class TMessageEvent : public QEvent {
 public:
  explicit TMessageEvent(const TMessage& message);
  TMessage& Message() { return message_; }

 private:
  TMessage message_;
};

// Runs after the current event; dropped when the target is deleted meanwhile.
void PostMessage(QObject* target, int msg, const TMessageParam& wParam = {}, const TMessageParam& lParam = {});
// Runs now and answers the handler's Result (0 for a missing target).
qint64 SendMessage(QObject* target, int msg, const TMessageParam& wParam = {}, const TMessageParam& lParam = {});

}  // namespace ov
