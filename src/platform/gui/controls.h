// Controls: Qt widgets that carry the component core. ControlHost<W> routes the widget's Qt
// overrides into the non-template ControlCore, which holds the control's state (bounds, align,
// anchors, constraints, tab order) and its events. The owner (who frees the control) stays
// apart from the Qt parent (where it is shown).
#pragma once

#include "platform/component.h"
#include "platform/gui/keyboard.h"

#include <QWidget>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

namespace ov {

class ControlCore;
class TForm;
class TPopupMenu;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAnchorKind : unsigned { akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8 };
using TAnchors = unsigned;  // an or-combination of TAnchorKind
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Size limits; 0 means no limit.
struct TSizeConstraints {
  int MinWidth = 0, MinHeight = 0, MaxWidth = 0, MaxHeight = 0;
  QSize Apply(QSize size) const;
};

using TKeyEvent = std::function<void(QObject* sender, int& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;
using TMouseEvent = std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

struct TMessage;

// The nearest control at or above a widget (an inner editor maps to its control); null for
// none. The window's form counts as a control.
ControlCore* ControlOf(QWidget* widget);
// The form whose window holds the widget; null outside our forms.
TForm* FormOf(QWidget* widget);
// A widget that edits a cell of a grid (it maps to the grid, which handles its keys itself).
bool IsCellEditor(const QWidget* widget);
void MarkCellEditor(QWidget* widget);

class ControlCore {
 public:
  explicit ControlCore(QWidget* widget);
  ControlCore(const ControlCore&) = delete;
  ControlCore& operator=(const ControlCore&) = delete;
  virtual ~ControlCore();

  QWidget* Widget() const { return widget_; }
  // The control of the visual parent (null for a window or a parent that is no control).
  ControlCore* ParentControl() const;
  void SetParent(QWidget* parent);

  // Bounds relative to the parent (for a window: its position and client size).
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  void SetBounds(int left, int top, int width, int height);
  QRect BoundsRect() const;

  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return anchors_; }
  void SetAnchors(TAnchors anchors);
  const TSizeConstraints& Constraints() const { return constraints_; }
  void SetConstraints(const TSizeConstraints& constraints);
  // Space kept free inside the control's edges for its aligned children.
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int width);
  // The rectangle where the children are aligned, in the control's coordinates.
  virtual QRect ClientRect() const;
  // Aligns the children now (also runs when the control resizes and when an aligned child
  // changes).
  void Realign();

  bool Visible() const;
  void SetVisible(bool visible);
  // Visible up to the window and the window shown.
  bool Showing() const;
  bool Enabled() const;
  void SetEnabled(bool enabled);
  // Showing and enabled up the chain.
  bool CanFocus() const;
  void SetFocus();
  bool Focused() const;

  // Position among the siblings for Tab; setting it renumbers them.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool tabStop);

  virtual QString Caption() const;
  virtual void SetCaption(const QString& caption);
  QString Hint() const;
  void SetHint(const QString& hint);
  TPopupMenu* PopupMenu() const;
  void SetPopupMenu(TPopupMenu* menu);

  // The form holding the control.
  TForm* ParentForm() const;

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnPaint;

  // Runs Click as a user's click would (OnClick, guarded by the caller).
  virtual void Click();
  // Enter and exit of the focus between controls of a form (the form calls them in order).
  virtual void DoEnter();
  virtual void DoExit();
  // Window messages sent or posted to the control.
  virtual void HandleMessage(TMessage& message);

  // ---- called by ControlHost's overrides ----
  // Answers true when the event was handled here (result in handled).
  bool HostEvent(QEvent* event, bool& handled);
  void HostKeyPress(QKeyEvent* event, const std::function<void(QKeyEvent*)>& native);
  void HostKeyRelease(QKeyEvent* event, const std::function<void(QKeyEvent*)>& native);
  void HostMouse(QMouseEvent* event, const std::function<void(QMouseEvent*)>& native);
  // Composed text (dead keys of a Spanish keyboard) passes KeyPress like typed text.
  void HostInputMethod(QInputMethodEvent* event, const std::function<void(QInputMethodEvent*)>& native);
  void HostResized();
  void HostVisibilityChanged();
  void HostPaint(const std::function<void()>& native);
  // Runs fn guarded: an exception goes to the application's report.
  void Guarded(const std::function<void()>& fn);

 protected:
  // Key hooks: KeyDown runs OnKeyDown (a key set to 0 is discarded: the native widget never
  // sees it); KeyPress runs OnKeyPress on each typed character (0 discards, another character
  // replaces it). An override that handles a key sets it to 0 and skips the base.
  virtual void KeyDown(int& key, TShiftState shift);
  virtual void KeyUp(int& key, TShiftState shift);
  virtual void KeyPress(QChar& key);
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Resize();
  // After the native painting; runs OnPaint.
  virtual void Paint();
  // A click on a control that emits no click of its own (own paint, containers).
  virtual bool ClicksOnRelease() const { return false; }

 private:
  friend class TForm;
  void ChildChanged();
  // KeyPress on each character of a typed text: answers false when every one was discarded
  // (changed: some were replaced or discarded).
  bool PassKeyPress(QString& text, bool& changed);
  void TakeAnchorDistances();
  void ApplyAnchors(const QRect& parentClient);
  QList<ControlCore*> ChildControls(const QWidget* skip = nullptr) const;
  QList<ControlCore*> Siblings() const;
  void AlignChildren();
  void SetGeometryClamped(const QRect& rect);

  QWidget* widget_;
  TAlign align_ = alNone;
  TAnchors anchors_ = akLeft | akTop;
  int anchorRight_ = 0, anchorBottom_ = 0;
  TSizeConstraints constraints_;
  int borderWidth_ = 0;
  int tabOrder_ = -1;
  bool tabStop_ = true;
  bool aligning_ = false;
  QString caption_;
  QPointer<QObject> popupMenu_;
};

// The published state of a control (inside a leaf class, after Q_OBJECT).
#define OV_CONTROL_PROPERTIES                              \
  OV_COMPONENT_PROPERTIES                                  \
  Q_PROPERTY(int Left READ Left WRITE SetLeft)             \
  Q_PROPERTY(int Top READ Top WRITE SetTop)                \
  Q_PROPERTY(int Width READ Width WRITE SetWidth)          \
  Q_PROPERTY(int Height READ Height WRITE SetHeight)       \
  Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)   \
  Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)   \
  Q_PROPERTY(int TabOrder READ TabOrder WRITE SetTabOrder) \
  Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)   \
  Q_PROPERTY(QString Hint READ Hint WRITE SetHint)

// Makes the control events (OnClick, OnEnter, OnKeyDown ...) reachable by name on a control
// class and its descendants (TControl's are registered with the application).
void RegisterControlEvents(const QMetaObject* meta);

// Carries the component core and the control core on the Qt widget W. W's constructor takes
// the visual parent (and its own arguments); the owner is separate.
template <typename W>
class ControlHost : public ComponentHost<W>, public ControlCore {
 public:
  template <typename... Args>
  explicit ControlHost(ComponentCore* owner, Args&&... args)
      : ComponentHost<W>(owner, std::forward<Args>(args)...), ControlCore(this) {}
  ~ControlHost() override { this->BeforeDestruction(); }

 protected:
  // The children of a loaded design are aligned in the order of their designed places.
  void Loaded() override {
    ComponentHost<W>::Loaded();
    Realign();
  }

 public:
  void setVisible(bool visible) override {
    W::setVisible(visible);
    HostVisibilityChanged();
  }

 protected:
  bool event(QEvent* e) override {
    bool handled = false;
    if (HostEvent(e, handled)) return handled;
    return W::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    HostKeyPress(e, [this](QKeyEvent* k) { W::keyPressEvent(k); });
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    HostKeyRelease(e, [this](QKeyEvent* k) { W::keyReleaseEvent(k); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    HostMouse(e, [this](QMouseEvent* m) { W::mousePressEvent(m); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    HostMouse(e, [this](QMouseEvent* m) { W::mouseReleaseEvent(m); });
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    HostMouse(e, [this](QMouseEvent* m) { W::mouseMoveEvent(m); });
  }
  void inputMethodEvent(QInputMethodEvent* e) override {
    HostInputMethod(e, [this](QInputMethodEvent* i) { W::inputMethodEvent(i); });
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    HostMouse(e, [this](QMouseEvent* m) { W::mouseDoubleClickEvent(m); });
  }
  void resizeEvent(QResizeEvent* e) override {
    W::resizeEvent(e);
    HostResized();
  }
  void paintEvent(QPaintEvent* e) override {
    HostPaint([this, e] { W::paintEvent(e); });
  }
};

// Bases of the controls whose Qt class is a plain QWidget.
class TControl : public ControlHost<QWidget> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TComponent")
  OV_CONTROL_PROPERTIES

 public:
  explicit TControl(ComponentCore* owner, QWidget* parent = nullptr);
};

// A control that can hold others (a container); takes no focus of its own.
class TWinControl : public TControl {
  Q_OBJECT

 public:
  explicit TWinControl(ComponentCore* owner, QWidget* parent = nullptr);
};

// A focusable control that paints itself.
class TCustomControl : public TWinControl {
  Q_OBJECT

 public:
  explicit TCustomControl(ComponentCore* owner, QWidget* parent = nullptr);

 protected:
  bool ClicksOnRelease() const override { return true; }
};

// A control without focus that only paints (labels, images).
class TGraphicControl : public TControl {
  Q_OBJECT

 public:
  explicit TGraphicControl(ComponentCore* owner, QWidget* parent = nullptr);

 protected:
  bool ClicksOnRelease() const override { return true; }
};

}  // namespace ov
