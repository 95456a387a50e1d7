// Small leaf controls of the GUI tests on ControlHost<W>, and a form that records what happens.
#pragma once

#include "platform/gui/forms.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ov {

class TTestEdit : public ControlHost<QLineEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomEdit;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES

 public:
  explicit TTestEdit(ComponentCore* owner, QWidget* parent = nullptr)
      : ControlHost<QLineEdit>(owner, parent) {}
};

class TTestMemo : public ControlHost<QPlainTextEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomEdit;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES

 public:
  explicit TTestMemo(ComponentCore* owner, QWidget* parent = nullptr)
      : ControlHost<QPlainTextEdit>(owner, parent) {
    setTabChangesFocus(true);
  }
};

class TTestCheckBox : public ControlHost<QCheckBox> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TButtonControl;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES

 public:
  explicit TTestCheckBox(ComponentCore* owner, QWidget* parent = nullptr)
      : ControlHost<QCheckBox>(owner, parent) {
    connect(this, &QCheckBox::clicked, this, [this] { Guarded([this] { Click(); }); });
  }
};

// A push button whose ModalResult is given to its form before its OnClick runs.
class TTestButton : public ControlHost<QPushButton> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TButtonControl;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES

 public:
  explicit TTestButton(ComponentCore* owner, QWidget* parent = nullptr)
      : ControlHost<QPushButton>(owner, parent) {
    connect(this, &QPushButton::clicked, this, [this] { Guarded([this] { Click(); }); });
  }
  TModalResult ModalResult = mrNone;

  void Click() override {
    if (ModalResult != mrNone)
      if (TForm* form = ParentForm()) form->SetModalResult(ModalResult);
    ControlCore::Click();
  }
};

// A container.
class TTestPanel : public TWinControl {
  Q_OBJECT

 public:
  explicit TTestPanel(ComponentCore* owner, QWidget* parent = nullptr)
      : TWinControl(owner, parent) {}
};

// A focusable control that handles the arrows itself (and leaves every other key).
class TTestArrows : public TCustomControl {
  Q_OBJECT

 public:
  explicit TTestArrows(ComponentCore* owner, QWidget* parent = nullptr)
      : TCustomControl(owner, parent) {}
  QStringList seen;

 protected:
  void KeyDown(int& key, TShiftState shift) override {
    if (key >= vk::Left && key <= vk::Down) {
      seen << ShortCutToText(ShortCut(key, shift));
      key = 0;
      return;
    }
    TCustomControl::KeyDown(key, shift);
  }
};

// Places a control in a parent at a rectangle.
template <typename T>
T* Place(ComponentCore* owner, QWidget* parent, int left, int top, int width, int height,
         const QString& name = QString()) {
  auto* control = new T(owner, parent);
  if (!name.isEmpty()) control->SetName(name);
  control->SetBounds(left, top, width, height);
  control->show();
  return control;
}

}  // namespace ov
