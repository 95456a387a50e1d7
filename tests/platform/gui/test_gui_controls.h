// Controls of the GUI tests: the standard ones, a container and a control that handles the arrows.
#pragma once

#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

namespace ov {

// The standard controls under the names the tests use.
using TTestEdit = TEdit;
using TTestMemo = TMemo;
using TTestCheckBox = TCheckBox;
using TTestButton = TButton;

// A container.
class TTestPanel : public TWinControl {
  Q_OBJECT

 public:
  explicit TTestPanel(ComponentCore* owner, QWidget* parent = nullptr) : TWinControl(owner, parent) {}
};

// A focusable control that handles the arrows itself (and leaves every other key).
class TTestArrows : public TCustomControl {
  Q_OBJECT

 public:
  explicit TTestArrows(ComponentCore* owner, QWidget* parent = nullptr) : TCustomControl(owner, parent) {}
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

// A menu item with a caption and a shortcut's text.
inline TMenuItem* NewItem(ComponentCore* owner, const QString& caption, const QString& shortCut = {}) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  item->SetShortCut(TextToShortCut(shortCut));
  return item;
}

}  // namespace ov
