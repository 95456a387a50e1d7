#include "platform/gui/xmlpropstorage.h"

#include "platform/classregistry.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/xmlconfig.h"

#include <QEvent>
#include <QScopedValueRollback>

#include <algorithm>

namespace ov {

namespace {

// A session property's read and write on the form: the geometry and window state of the
// control core, or a published property of the form or one of its components.
struct SessionValue {
  TForm* form;
  QObject* object = nullptr;
  QString property;

  SessionValue(TForm* f, const QString& name) : form(f) {
    const int dot = int(name.indexOf(u'.'));
    if (dot < 0) {
      object = form;
      property = name;
    } else if (ComponentCore* component = form->FindComponent(name.left(dot))) {
      object = ObjectOf(component);
      property = name.mid(dot + 1);
    }
  }

  bool Geometry() const { return object == form; }

  QString Read() const {
    if (Geometry()) {
      if (property == QLatin1String("Left")) return QString::number(form->Left());
      if (property == QLatin1String("Top")) return QString::number(form->Top());
      if (property == QLatin1String("Width")) return QString::number(form->Width());
      if (property == QLatin1String("Height")) return QString::number(form->Height());
      if (property == QLatin1String("WindowState")) return QString::number(int(form->WindowState()));
    }
    auto* control = dynamic_cast<ControlCore*>(object);
    if (control && property == QLatin1String("Width")) return QString::number(control->Width());
    if (control && property == QLatin1String("Height")) return QString::number(control->Height());
    return object && IsPublishedProp(object, property) ? GetPropValue(object, property).toString() : QString();
  }

  void Write(const QString& value) const {
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    auto* control = dynamic_cast<ControlCore*>(object);
    if (control && isNumber) {
      if (Geometry() && property == QLatin1String("WindowState")) {
        form->SetWindowState(TWindowState(number));
        return;
      }
      if (property == QLatin1String("Left")) return control->SetLeft(number);
      if (property == QLatin1String("Top")) return control->SetTop(number);
      // A size that is not positive is damaged: the designed one stays.
      if (property == QLatin1String("Width")) return number > 0 ? control->SetWidth(number) : void();
      if (property == QLatin1String("Height")) return number > 0 ? control->SetHeight(number) : void();
    }
    if (Geometry() && !isNumber) return;  // a damaged value: the designed geometry stays
    if (object) SetPropIfPublished(object, property, value);
  }
};

// A window too small to see gets at least this (its title and frame show).
constexpr QSize kMinimoVisible(120, 60);

// The form's place and size as a layout keeps them (those of its normal state when maximised).
QRect Geometria(const TForm* form) { return form->NormalBounds(); }

// The form's rectangle made to show: at least a size that can be seen, and wholly, frame
// included, in the work area of the desktop.
QRect EnElEscritorio(const TForm* form, const QRect& rect) {
  return form->FitOnWorkArea(QRect(rect.topLeft(), rect.size().expandedTo(kMinimoVisible)));
}

// What is stored for a geometry property: the value that shows on the desktop.
QString ValorGuardado(const SessionValue& value, const QRect& rect) {
  if (value.Geometry()) {
    if (value.property == QLatin1String("Left")) return QString::number(rect.left());
    if (value.property == QLatin1String("Top")) return QString::number(rect.top());
    if (value.property == QLatin1String("Width")) return QString::number(rect.width());
    if (value.property == QLatin1String("Height")) return QString::number(rect.height());
  }
  return value.Read();
}

}  // namespace

TXMLPropStorage::TXMLPropStorage(ComponentCore* owner) : TComponent(owner) {
  if (QObject* form = qobject_cast<TForm*>(ObjectOf(owner))) form->installEventFilter(this);
}

TXMLPropStorage::~TXMLPropStorage() = default;

void TXMLPropStorage::SetFileName(const QString& fileName) {
  fileName_ = fileName;
  config_ = fileName.isEmpty() ? nullptr : TXMLConfig::Open(fileName);
}

QString TXMLPropStorage::RootSection() const {
  if (!rootNodePath_.isEmpty()) return rootNodePath_;
  return Owner() ? Owner()->Name() : QString();
}

bool TXMLPropStorage::Usable() const { return active_ && config_; }

void TXMLPropStorage::Restore() {
  if (!Usable()) return;
  auto* form = qobject_cast<TForm*>(ObjectOf(Owner()));
  if (form) {
    const QString section = RootSection();
    QString estado;
    for (const QString& name : sessionProperties_.split(u';', Qt::SkipEmptyParts)) {
      const QString stored = config_->GetValue(section, name.trimmed(), QString());
      if (name.trimmed() == QLatin1String("WindowState"))
        estado = stored;  // once the normal place is set
      else if (!stored.isEmpty())
        SessionValue(form, name.trimmed()).Write(stored);
    }
    // A damaged or foreign file, or another screen, never puts the window off the work area or
    // makes it empty.
    if (form->WindowState() == wsNormal) {
      const QRect visible = EnElEscritorio(form, form->BoundsRect());
      if (visible != form->BoundsRect())
        form->SetBounds(visible.left(), visible.top(), visible.width(), visible.height());
    }
    if (!estado.isEmpty()) SessionValue(form, QStringLiteral("WindowState")).Write(estado);
  }
  if (OnRestoreProperties) OnRestoreProperties(this);
}

void TXMLPropStorage::Save() {
  if (!Usable()) return;
  {
    // The handler's writes are saved once, below.
    const QScopedValueRollback batch(saving_, true);
    if (auto* form = qobject_cast<TForm*>(ObjectOf(Owner()))) {
      const QString section = RootSection();
      const QRect visible = EnElEscritorio(form, Geometria(form));
      for (const QString& name : sessionProperties_.split(u';', Qt::SkipEmptyParts))
        config_->SetValue(section, name.trimmed(), ValorGuardado(SessionValue(form, name.trimmed()), visible));
    }
    if (OnSaveProperties) OnSaveProperties(this);
  }
  config_->Flush();
}

QString TXMLPropStorage::ReadString(const QString& key, const QString& def) const {
  return ReadString(RootSection(), key, def);
}

QString TXMLPropStorage::ReadString(const QString& section, const QString& key, const QString& def) const {
  return Usable() ? config_->GetValue(section, key, def) : def;
}

int TXMLPropStorage::ReadInteger(const QString& key, int def) const {
  bool ok = false;
  const int value = ReadString(key, QString()).toInt(&ok);
  return ok ? value : def;
}

void TXMLPropStorage::WriteString(const QString& key, const QString& value) { WriteString(RootSection(), key, value); }

void TXMLPropStorage::WriteString(const QString& section, const QString& key, const QString& value) {
  if (!Usable()) return;
  config_->SetValue(section, key, value);
  Flush();
}

void TXMLPropStorage::WriteInteger(const QString& key, int value) { WriteString(key, QString::number(value)); }

void TXMLPropStorage::Flush() {
  if (!saving_) config_->Flush();
}

// The owner form's first show restores its layout (before the window is made); hiding it (a close that was not refused)
// saves it.
bool TXMLPropStorage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == FormFirstShowEvent() && !restored_) {
    restored_ = true;
    Guard(this, [this] { Restore(); });
  } else if (event->type() == QEvent::Hide && restored_ && !event->spontaneous()) {
    Guard(this, [this] { Save(); });
  }
  return TComponent::eventFilter(watched, event);
}

}  // namespace ov
