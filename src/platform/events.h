// Event handlers that belong to another object than the component holding the event (a form's
// handler on a data module's dataset): set with SetEvent, the handler is cleared when its context
// object is destroyed first, as a Qt connection with a context object is.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace ov {

// Sets event (a member of owner) to handler, which belongs to context. A later handler set on the
// event is left alone when context goes.
template <typename R, typename... Args, typename Handler>
void SetEvent(QObject* owner, std::function<R(Args...)>& event, const QObject* context, Handler handler) {
  struct Bound {
    std::shared_ptr<const QObject*> token;
    Handler handler;
    R operator()(Args... args) { return handler(std::forward<Args>(args)...); }
  };
  auto token = std::make_shared<const QObject*>(context);
  event = Bound{token, std::move(handler)};
  QObject::connect(context, &QObject::destroyed, owner, [&event, weak = std::weak_ptr<const QObject*>(token)] {
    const Bound* bound = event.template target<Bound>();
    if (bound && bound->token == weak.lock()) event = nullptr;
  });
}

}  // namespace ov
