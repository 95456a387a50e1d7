#include "framework/relevoteclado.h"

#include "platform/apphooks.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QWindow>

#include <memory>
#include <vector>

namespace ov {

namespace {

constexpr char kNombre[] = "RelevoTeclado";
constexpr char kPerdidas[] =
    "Lo que escribió mientras se abría la ventana no ha llegado a ninguna: la ventana se cerró o se eligió otra antes. "
    "Escríbalo de nuevo.";

class TRelevo : public QObject {
 public:
  TRelevo(TForm* Actual, TForm* Siguiente, std::function<void()> Cerrar)
      : QObject(Actual), ventana_(Actual->windowHandle()), siguiente_(Siguiente), cerrar_(std::move(Cerrar)) {
    setObjectName(QLatin1String(kNombre));
    ventana_->installEventFilter(this);
    // It waits for the keyboard to reach Siguiente, or to go to another window.
    ConnectGuarded(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* ventana) {
      if (siguiente_ && ventana == siguiente_->windowHandle())
        Terminar(true);
      else if (ventana && ventana != ventana_)
        Terminar(false);
    });
    ConnectGuarded(Siguiente, &QObject::destroyed, this, [this] { Terminar(false); });
    ConnectGuarded(Siguiente->windowHandle(), &QWindow::visibleChanged, this, [this](bool visible) {
      if (!visible) Terminar(false);
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != ventana_) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        const auto* tecla = static_cast<QKeyEvent*>(event);
        // The release of the key that chose keeps to Actual.
        if (tecla->type() == QEvent::KeyPress)
          pulsadas_.insert(tecla->key());
        else if (!pulsadas_.contains(tecla->key()))
          return true;
        teclas_.push_back(std::make_unique<QKeyEvent>(tecla->type(), tecla->key(), tecla->modifiers(), tecla->text(),
                                                      tecla->isAutoRepeat(), tecla->count()));
        return true;
      }
      // A click on Actual while it waits: the user wants no other window.
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        QMetaObject::invokeMethod(
            this, [this] { Terminar(false); }, Qt::QueuedConnection);
        return true;
      case QEvent::MouseButtonRelease:
      case QEvent::Wheel: return true;
      default: return false;
    }
  }

 private:
  // Once: the kept keys go to Siguiente when it has the keyboard, then Actual closes.
  void Terminar(bool Entregar) {
    if (terminado_) return;
    terminado_ = true;
    setObjectName(QString());
    if (ventana_) ventana_->removeEventFilter(this);
    deleteLater();
    QPointer<QWindow> destino = Entregar && siguiente_ ? siguiente_->windowHandle() : nullptr;
    bool perdidas = false;
    for (const auto& tecla : teclas_) {
      // A key may close the new window.
      if (destino)
        QCoreApplication::sendEvent(destino, tecla.get());
      else
        perdidas = perdidas || tecla->type() == QEvent::KeyPress;
    }
    cerrar_();
    // Keys that reached no window are never lost without a word; the box comes after the close.
    if (perdidas)
      QMetaObject::invokeMethod(
          qApp, [] { ShowMessage(QString::fromUtf8(kPerdidas)); }, Qt::QueuedConnection);
  }

  QPointer<QWindow> ventana_;
  QPointer<TForm> siguiente_;
  std::function<void()> cerrar_;
  std::vector<std::unique_ptr<QKeyEvent>> teclas_;
  QSet<int> pulsadas_;
  bool terminado_ = false;
};

}  // namespace

void RelevarTeclado(TForm* Actual, TForm* Siguiente, std::function<void()> Cerrar) {
  QWindow* ventana = Siguiente ? Siguiente->windowHandle() : nullptr;
  if (!ventana || !Actual->windowHandle() || QGuiApplication::focusWindow() == ventana) {
    Cerrar();
    return;
  }
  new TRelevo(Actual, Siguiente, std::move(Cerrar));
}

bool RelevandoTeclado(const TForm* Actual) {
  return Actual->findChild<QObject*>(QLatin1String(kNombre), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace ov
