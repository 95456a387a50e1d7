#include "framework/relevoteclado.h"

#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <vector>

namespace ov {

namespace {

constexpr int kEsperaMs = 2000;
constexpr char kNombre[] = "RelevoTeclado";

class TRelevo : public QObject {
 public:
  TRelevo(TForm* Actual, TForm* Siguiente, std::function<void()> Cerrar)
      : QObject(Actual), ventana_(Actual->windowHandle()), siguiente_(Siguiente), cerrar_(std::move(Cerrar)) {
    setObjectName(QLatin1String(kNombre));
    ventana_->installEventFilter(this);
    ConnectGuarded(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* ventana) {
      if (siguiente_ && ventana == siguiente_->windowHandle()) Terminar(true);
    });
    ConnectGuarded(Siguiente, &QObject::destroyed, this, [this] { Terminar(false); });
    auto* espera = new QTimer(this);
    espera->setSingleShot(true);
    ConnectGuarded(espera, &QTimer::timeout, this, [this] { Terminar(false); });
    espera->start(kEsperaMs);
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
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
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
    for (const auto& tecla : teclas_) {
      // A key may close the new window.
      if (!destino) break;
      QCoreApplication::sendEvent(destino, tecla.get());
    }
    cerrar_();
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
