/*
 * Carries numbered messages as Qt events whose type is the message number. PostMessage queues a
 * heap event that Qt takes over and delivers later; SendMessage delivers a stack event at once and
 * reads back the Result a handler wrote into it.
 */
#include "platform/gui/messages.h"

#include <QCoreApplication>

namespace ov {

bool IsWindowMessage(int type) { return type >= WM_USER_FIRST && type <= WM_USER_LAST; }

TMessageEvent::TMessageEvent(const TMessage& message) : QEvent(QEvent::Type(message.Msg)), message_(message) {}

namespace {

TMessage MakeMessage(int msg, const TMessageParam& wParam, const TMessageParam& lParam) {
  TMessage message;
  message.Msg = msg;
  message.WParam = wParam;
  message.LParam = lParam;
  return message;
}

}  // namespace

void PostMessage(QObject* target, int msg, const TMessageParam& wParam, const TMessageParam& lParam) {
  if (!target) return;
  QCoreApplication::postEvent(target, new TMessageEvent(MakeMessage(msg, wParam, lParam)));
}

qint64 SendMessage(QObject* target, int msg, const TMessageParam& wParam, const TMessageParam& lParam) {
  if (!target) return 0;
  TMessageEvent event(MakeMessage(msg, wParam, lParam));
  QCoreApplication::sendEvent(target, &event);
  // Result stays 0 unless a handler sets it on the event's message.
  return event.Message().Result;
}

}  // namespace ov
