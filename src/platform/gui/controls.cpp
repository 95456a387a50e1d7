/*
 * Gives each QWidget-based control, through ControlCore, bounds, alignment, anchors, size
 * constraints, tab order and Delphi-style event handlers. Geometry changes go through
 * SetGeometryClamped, and SetBounds then records anchor distances and asks the parent to Realign.
 * Realign lays out visible children with AlignChildren, edge by edge, and a flag blocks reentry.
 * The Host* methods take Qt events together with a callback for the widget's own handling, run the
 * user handlers through Guarded, and decide whether that native handling still runs, possibly with
 * a rebuilt event. The code after each Guarded call relies on it returning even when a handler
 * raises.
 */
#include "platform/gui/controls.h"

#include "platform/classregistry.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace ov {

// Maximums apply first and minimums second, so the minimum wins when they conflict. With MinWidth
// 100, MaxWidth 50 and width 80, the result is 100. A maximum of 0 means no limit.
QSize TSizeConstraints::Apply(QSize size) const {
  if (MaxWidth > 0) size.setWidth(std::min(size.width(), MaxWidth));
  if (MaxHeight > 0) size.setHeight(std::min(size.height(), MaxHeight));
  size.setWidth(std::max(size.width(), MinWidth));
  size.setHeight(std::max(size.height(), MinHeight));
  return size;
}

// Returns the nearest control at or above widget, stopping at its window so it never reaches an
// owning window.
ControlCore* ControlOf(QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    if (auto* control = dynamic_cast<ControlCore*>(widget)) return control;
    if (widget->isWindow()) break;
  }
  return nullptr;
}

TForm* FormOf(QWidget* widget) { return widget ? dynamic_cast<TForm*>(widget->window()) : nullptr; }

bool IsCellEditor(const QWidget* widget) { return widget && widget->property("ovCellEditor").toBool(); }

void MarkCellEditor(QWidget* widget) { widget->setProperty("ovCellEditor", true); }

namespace {

template <typename F>
void RegisterCoreEvent(const QMetaObject* meta, const char* name, F ControlCore::*member) {
  // The setter's any_cast raises std::bad_any_cast when the value is not exactly F.
  RegisterEvent(
      meta, QString::fromLatin1(name),
      EventAccess{
          &typeid(F), [member](QObject* o) -> std::any { return dynamic_cast<ControlCore&>(*o).*member; },
          [member](QObject* o, const std::any& v) { dynamic_cast<ControlCore&>(*o).*member = std::any_cast<F>(v); }});
}

}  // namespace

void RegisterControlEvents(const QMetaObject* meta) {
  RegisterCoreEvent(meta, "OnEnter", &ControlCore::OnEnter);
  RegisterCoreEvent(meta, "OnExit", &ControlCore::OnExit);
  RegisterCoreEvent(meta, "OnClick", &ControlCore::OnClick);
  RegisterCoreEvent(meta, "OnDblClick", &ControlCore::OnDblClick);
  RegisterCoreEvent(meta, "OnResize", &ControlCore::OnResize);
  RegisterCoreEvent(meta, "OnPaint", &ControlCore::OnPaint);
  RegisterCoreEvent(meta, "OnKeyDown", &ControlCore::OnKeyDown);
  RegisterCoreEvent(meta, "OnKeyUp", &ControlCore::OnKeyUp);
  RegisterCoreEvent(meta, "OnKeyPress", &ControlCore::OnKeyPress);
  RegisterCoreEvent(meta, "OnMouseDown", &ControlCore::OnMouseDown);
  RegisterCoreEvent(meta, "OnMouseUp", &ControlCore::OnMouseUp);
  RegisterCoreEvent(meta, "OnMouseMove", &ControlCore::OnMouseMove);
}

// ---- ControlCore ----------------------------------------------------------------------------

ControlCore::ControlCore(QWidget* widget) : widget_(widget) { tabOrder_ = int(Siblings().size()); }

ControlCore::~ControlCore() = default;

// A top-level window has no parent control, and neither does a child of a widget that is not a
// control.
ControlCore* ControlCore::ParentControl() const {
  if (widget_->isWindow()) return nullptr;
  return dynamic_cast<ControlCore*>(widget_->parentWidget());
}

void ControlCore::SetParent(QWidget* parent) {
  if (parent == widget_->parentWidget()) return;
  const bool hidden = widget_->isHidden();
  widget_->setParent(parent);
  // Qt hides a widget that changes parent; a control keeps its Visible.
  if (!hidden) widget_->show();
}

int ControlCore::Left() const { return widget_->x(); }
int ControlCore::Top() const { return widget_->y(); }
int ControlCore::Width() const { return widget_->width(); }
int ControlCore::Height() const { return widget_->height(); }
// Each single-edge setter goes through SetBounds, so it is clamped, re-anchored and realigned the
// same way.
void ControlCore::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void ControlCore::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void ControlCore::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void ControlCore::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
QRect ControlCore::BoundsRect() const { return QRect(Left(), Top(), Width(), Height()); }

// Only the size is constrained, and the position is taken as given.
void ControlCore::SetGeometryClamped(const QRect& rect) {
  const QSize size = constraints_.Apply(rect.size());
  const bool resized = size != widget_->size();
  if (widget_->isWindow()) {
    widget_->move(rect.topLeft());
    // A window the user may not size (a dialog's border) keeps the size the program gives it.
    if (widget_->minimumSize() == widget_->maximumSize())
      widget_->setFixedSize(size);
    else
      widget_->resize(size);
  } else {
    widget_->setGeometry(QRect(rect.topLeft(), size));
  }
  // Qt holds back the resize event of a hidden widget until it shows; the children are aligned
  // at once all the same.
  if (resized && !widget_->isVisible()) Realign();
}

// Anchor distances are retaken from the new bounds, so later parent resizes keep this place. An
// aligned control asks its parent to realign, which may override the bounds just set.
void ControlCore::SetBounds(int left, int top, int width, int height) {
  SetGeometryClamped(QRect(left, top, width, height));
  TakeAnchorDistances();
  if (align_ != alNone) ChildChanged();
}

void ControlCore::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  ChildChanged();
}

void ControlCore::SetAnchors(TAnchors anchors) {
  anchors_ = anchors;
  TakeAnchorDistances();
}

// Applies the new limits to the current bounds at once.
void ControlCore::SetConstraints(const TSizeConstraints& constraints) {
  constraints_ = constraints;
  SetGeometryClamped(BoundsRect());
  ChildChanged();
}

void ControlCore::SetBorderWidth(int width) {
  borderWidth_ = width;
  Realign();
}

// For example, with 100x50 contents and BorderWidth 4, the result is 92x42 at (4,4).
QRect ControlCore::ClientRect() const {
  return widget_->contentsRect().adjusted(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
}

// The distances to the parent's right and bottom edges that the anchors keep.
void ControlCore::TakeAnchorDistances() {
  // With parent width 300, Left 10 and Width 100, anchorRight_ is 190.
  const QWidget* parent = widget_->parentWidget();
  if (!parent || widget_->isWindow()) return;
  anchorRight_ = parent->width() - (Left() + Width());
  anchorBottom_ = parent->height() - (Top() + Height());
}

// Continuing that example with the parent widened to 400: with akLeft and akRight, width becomes
// 400-190-10 = 200; with only akRight, left becomes 400-190-100 = 110.
void ControlCore::ApplyAnchors(const QRect&) {
  const QWidget* parent = widget_->parentWidget();
  int left = Left(), top = Top(), width = Width(), height = Height();
  if (anchors_ & akRight) {
    if (anchors_ & akLeft)
      width = parent->width() - anchorRight_ - left;
    else
      left = parent->width() - anchorRight_ - width;
  }
  if (anchors_ & akBottom) {
    if (anchors_ & akTop)
      height = parent->height() - anchorBottom_ - top;
    else
      top = parent->height() - anchorBottom_ - height;
  }
  // Sizes driven below zero by a shrinking parent are clamped to 0.
  SetGeometryClamped(QRect(left, top, std::max(width, 0), std::max(height, 0)));
}

QList<ControlCore*> ControlCore::ChildControls(const QWidget* skip) const {
  QList<ControlCore*> children;
  for (QObject* child : widget_->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Windows parented to this widget, such as dialogs, are not laid out as children.
    if (!widget || widget == skip || widget->isWindow()) continue;
    if (auto* control = dynamic_cast<ControlCore*>(widget)) children << control;
  }
  return children;
}

QList<ControlCore*> ControlCore::Siblings() const {
  QList<ControlCore*> siblings;  // skips this widget, which may still be under construction
  if (ControlCore* parent = ParentControl()) siblings = parent->ChildControls(widget_);
  return siblings;
}

// An aligned child changed its size, alignment or visibility.
void ControlCore::ChildChanged() {
  if (ControlCore* parent = ParentControl()) parent->Realign();
}

void ControlCore::Realign() {
  // While a design loads, the children keep their designed places; Loaded aligns them. A
  // control on its way out aligns nothing.
  const ComponentCore* core = dynamic_cast<ComponentCore*>(widget_);
  // Children resized here can trigger their own Realign and ChildChanged back into this one, and
  // aligning_ cuts that loop.
  if (aligning_ || (core && (core->IsLoading() || core->IsDestroying()))) return;
  aligning_ = true;
  try {
    AlignChildren();
  } catch (...) {
    // Clears the flag before rethrowing, so a later Realign still runs.
    aligning_ = false;
    throw;
  }
  aligning_ = false;
}

void ControlCore::AlignChildren() {
  QRect rest = ClientRect();
  // Indexed by align_, so every align value must lie between 0 and alClient.
  QList<ControlCore*> byAlign[alClient + 1];
  for (ControlCore* c : ChildControls())
    if (c->Visible() || c->align_ == alNone) byAlign[c->align_] << c;
  const auto byTop = [](ControlCore* a, ControlCore* b) { return a->Top() < b->Top(); };
  const auto byLeft = [](ControlCore* a, ControlCore* b) { return a->Left() < b->Left(); };
  // Top children stack in their current top-to-bottom order. Bottom children are sorted lowest
  // first, so the lowest sits at the edge.
  std::stable_sort(byAlign[alTop].begin(), byAlign[alTop].end(), byTop);
  std::stable_sort(byAlign[alBottom].begin(), byAlign[alBottom].end(),
                   [&](ControlCore* a, ControlCore* b) { return byTop(b, a); });
  std::stable_sort(byAlign[alLeft].begin(), byAlign[alLeft].end(), byLeft);
  std::stable_sort(byAlign[alRight].begin(), byAlign[alRight].end(),
                   [&](ControlCore* a, ControlCore* b) { return byLeft(b, a); });
  for (ControlCore* c : byAlign[alTop]) {
    c->SetGeometryClamped(QRect(rest.left(), rest.top(), rest.width(), c->Height()));
    // Reads the height after clamping, so constraints decide how much space is taken.
    rest.setTop(rest.top() + c->Height());
  }
  for (ControlCore* c : byAlign[alBottom]) {
    // The height is clamped first because it fixes the top edge. QRect::bottom is top+height-1,
    // hence the +1: with rest from 0 to 99 and height 20, the child starts at 80 and rest ends at
    // 79.
    const int height = c->constraints_.Apply(QSize(rest.width(), c->Height())).height();
    c->SetGeometryClamped(QRect(rest.left(), rest.bottom() + 1 - height, rest.width(), height));
    rest.setBottom(rest.bottom() - height);
  }
  for (ControlCore* c : byAlign[alLeft]) {
    c->SetGeometryClamped(QRect(rest.left(), rest.top(), c->Width(), rest.height()));
    rest.setLeft(rest.left() + c->Width());
  }
  for (ControlCore* c : byAlign[alRight]) {
    const int width = c->constraints_.Apply(QSize(c->Width(), rest.height())).width();
    c->SetGeometryClamped(QRect(rest.right() + 1 - width, rest.top(), width, rest.height()));
    rest.setRight(rest.right() - width);
  }
  // Each client-aligned child gets the same remaining rectangle.
  for (ControlCore* c : byAlign[alClient]) c->SetGeometryClamped(rest);
  for (ControlCore* c : byAlign[alNone]) c->ApplyAnchors(rest);
}

bool ControlCore::Visible() const {
  // A child not hidden on purpose shows with its parent.
  return widget_->isWindow() ? widget_->isVisible() : widget_->isVisibleTo(widget_->parentWidget());
}
void ControlCore::SetVisible(bool visible) { widget_->setVisible(visible); }
bool ControlCore::Showing() const { return widget_->isVisible(); }
bool ControlCore::Enabled() const { return widget_->isEnabled(); }
void ControlCore::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }
bool ControlCore::CanFocus() const { return widget_->isVisible() && widget_->isEnabled(); }
void ControlCore::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }
// Counts only when this control, and not a nested control, holds the keyboard focus right now.
bool ControlCore::Focused() const {
  QWidget* focus = widget_->focusWidget();
  return focus && focus->hasFocus() && ControlOf(focus) == this;
}

// Sorts the others by order, inserts this one at the clamped index and renumbers from 0. With A0,
// B1, C2 and order 1, the result is A0, this 1, B2, C3.
void ControlCore::SetTabOrder(int order) {
  QList<ControlCore*> siblings = Siblings();
  std::stable_sort(siblings.begin(), siblings.end(),
                   [](ControlCore* a, ControlCore* b) { return a->tabOrder_ < b->tabOrder_; });
  order = std::clamp(order, 0, int(siblings.size()));
  siblings.insert(order, this);
  for (int i = 0; i < siblings.size(); ++i) siblings[i]->tabOrder_ = i;
}

void ControlCore::SetTabStop(bool tabStop) {
  tabStop_ = tabStop;
  // Controls that take no focus stay that way. Otherwise, without a tab stop the control still
  // takes focus by click but not by Tab.
  if (widget_->focusPolicy() != Qt::NoFocus) widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

QString ControlCore::Caption() const { return caption_; }
void ControlCore::SetCaption(const QString& caption) { caption_ = caption; }
QString ControlCore::Hint() const { return widget_->toolTip(); }
void ControlCore::SetHint(const QString& hint) { widget_->setToolTip(hint); }
// Null when the stored object is not a TPopupMenu.
TPopupMenu* ControlCore::PopupMenu() const { return qobject_cast<TPopupMenu*>(popupMenu_); }
void ControlCore::SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }
TForm* ControlCore::ParentForm() const { return FormOf(widget_); }

void ControlCore::Click() {
  if (OnClick) OnClick(widget_);
}

void ControlCore::DoEnter() {
  if (OnEnter) OnEnter(widget_);
}

void ControlCore::DoExit() {
  if (OnExit) OnExit(widget_);
}

void ControlCore::HandleMessage(TMessage&) {}

void ControlCore::KeyDown(int& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(widget_, key, shift);
}

void ControlCore::KeyUp(int& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(widget_, key, shift);
}

void ControlCore::KeyPress(QChar& key) {
  if (OnKeyPress) OnKeyPress(widget_, key);
}

void ControlCore::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseDown) OnMouseDown(widget_, button, shift, x, y);
}

void ControlCore::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  if (OnMouseUp) OnMouseUp(widget_, button, shift, x, y);
}

void ControlCore::Resize() {
  if (OnResize) OnResize(widget_);
}

void ControlCore::Paint() {
  if (OnPaint) OnPaint(widget_);
}

void ControlCore::Guarded(const std::function<void()>& fn) { Guard(widget_, fn); }

// ---- Qt entry points ------------------------------------------------------------------------

bool ControlCore::HostEvent(QEvent* event, bool& handled) {
  const int type = event->type();
  // Window-message events go only to HandleMessage and never reach Qt's own handling.
  if (IsWindowMessage(type)) {
    Guarded([&] { HandleMessage(static_cast<TMessageEvent*>(event)->Message()); });
    handled = true;
    return true;
  }
  switch (type) {
    case QEvent::ParentChange: {
      // After a move to another parent, the control goes after its new siblings in tab order and
      // takes its anchor distances from the new parent.
      QList<ControlCore*> siblings = Siblings();
      tabOrder_ = 0;
      for (ControlCore* c : siblings) tabOrder_ = std::max(tabOrder_, c->tabOrder_ + 1);
      TakeAnchorDistances();
      ChildChanged();
      // Returning false leaves the event to Qt's normal processing.
      return false;
    }
    case QEvent::ContextMenu:
      if (TPopupMenu* menu = PopupMenu()) {
        const QPoint pos = static_cast<QContextMenuEvent*>(event)->globalPos();
        Guarded([&] {
          menu->SetPopupComponent(widget_);
          menu->Popup(pos);
        });
        handled = true;
        return true;
      }
      return false;
    default: return false;
  }
}

void ControlCore::HostKeyPress(QKeyEvent* event, const std::function<void(QKeyEvent*)>& native) {
  // A key that a child left comes up the parents: it belongs to the focused control only.
  if (ControlOf(QApplication::focusWidget()) != this) {
    event->ignore();
    return;
  }
  const int code = KeyCodeOf(*event);
  int key = code;
  QString text = event->text();
  bool discarded = false;
  bool changed = false;
  Guarded([&] {
    // Set first, so the flag stays true if a handler raises, and the key is then swallowed.
    discarded = true;  // a raising handler consumes the key
    // Keys without a code of their own (letters of other keyboards) only type their text.
    if (code != 0) {
      KeyDown(key, ShiftStateOf(*event));
      // KeyDown may set key to 0 to swallow the key before any text is typed.
      if (key == 0) return;
    }
    // Discarded when every typed character was removed.
    discarded = !PassKeyPress(text, changed);
  });
  if (discarded) {
    event->accept();
    return;
  }
  // Nothing changed, so Qt gets the original event untouched.
  if (key == code && !changed) {
    native(event);
    return;
  }
  // Rebuilt with the new key and the filtered text, and its acceptance is copied back so
  // propagation to the parent follows what the widget did. For example, OnKeyPress turning 'a'
  // into 'A' yields a rebuilt event with text "A".
  QKeyEvent rebuilt(QEvent::KeyPress, key == code ? event->key() : QtKeyOf(key), event->modifiers(), text,
                    event->isAutoRepeat(), ushort(event->count()));
  native(&rebuilt);
  event->setAccepted(rebuilt.isAccepted());
}

// Runs OnKeyPress per character, and a null result drops it. For "ab" with 'b' nulled, text
// becomes "a", changed is true and the answer is true. Empty text, as for arrow keys, answers
// true, so such keys are not discarded.
bool ControlCore::PassKeyPress(QString& text, bool& changed) {
  QString passed;
  for (QChar c : text) {
    const QChar typed = c;
    KeyPress(c);
    if (c.isNull()) continue;  // discarded
    changed = changed || c != typed;
    passed += c;
  }
  changed = changed || passed.size() != text.size();
  const bool any = text.isEmpty() || !passed.isEmpty();
  text = passed;
  return any;
}

void ControlCore::HostInputMethod(QInputMethodEvent* event, const std::function<void(QInputMethodEvent*)>& native) {
  QString text = event->commitString();
  // Pre-edit updates with no committed text pass through unfiltered.
  if (text.isEmpty()) {
    native(event);
    return;
  }
  bool changed = false;
  bool raised = true;
  Guarded([&] {
    PassKeyPress(text, changed);
    raised = false;
  });
  if (raised) {  // a raising handler consumes the text
    event->accept();
    return;
  }
  if (!changed) {
    native(event);
    return;
  }
  // Keeps the pre-edit text, attributes and replacement range, and swaps in only the filtered
  // commit string.
  QInputMethodEvent rebuilt(event->preeditString(), event->attributes());
  rebuilt.setCommitString(text, event->replacementStart(), event->replacementLength());
  native(&rebuilt);
  event->setAccepted(rebuilt.isAccepted());
}

void ControlCore::HostKeyRelease(QKeyEvent* event, const std::function<void(QKeyEvent*)>& native) {
  if (ControlOf(QApplication::focusWidget()) != this) {
    event->ignore();
    return;
  }
  const int code = KeyCodeOf(*event);
  int key = code;
  if (code != 0) Guarded([&] { KeyUp(key, ShiftStateOf(*event)); });
  // KeyUp may set key to 0 to accept the release without native handling.
  if (code != 0 && key == 0)
    event->accept();
  else
    native(event);
}

namespace {

TMouseButton ButtonOf(Qt::MouseButton button) {
  if (button == Qt::RightButton) return mbRight;
  if (button == Qt::MiddleButton) return mbMiddle;
  // Buttons other than right and middle are reported as the left button.
  return mbLeft;
}

TShiftState MouseShift(const QMouseEvent& event) {
  TShiftState shift = ShiftStateOfModifiers(int(event.modifiers()));
  // On a release, the released button is already gone from buttons() and so is not in the shift
  // state.
  if (event.buttons() & Qt::LeftButton) shift |= ssLeft;
  if (event.buttons() & Qt::RightButton) shift |= ssRight;
  if (event.buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

}  // namespace

void ControlCore::HostMouse(QMouseEvent* event, const std::function<void(QMouseEvent*)>& native) {
  // The widget's own handling runs first. A separate Guarded call still runs the user handlers if
  // it raises.
  Guarded([&] { native(event); });
  const QPoint pos = event->position().toPoint();
  const TMouseButton button = ButtonOf(event->button());
  const TShiftState shift = MouseShift(*event);
  Guarded([&] {
    switch (event->type()) {
      case QEvent::MouseButtonPress: MouseDown(button, shift, pos.x(), pos.y()); break;
      case QEvent::MouseButtonRelease:
        MouseUp(button, shift, pos.x(), pos.y());
        // A click needs the release inside the widget, so dragging out of it cancels the click.
        if (ClicksOnRelease() && button == mbLeft && widget_->rect().contains(pos)) Click();
        break;
      case QEvent::MouseMove:
        if (OnMouseMove) OnMouseMove(widget_, shift, pos.x(), pos.y());
        break;
      case QEvent::MouseButtonDblClick:
        if (OnDblClick) OnDblClick(widget_);
        break;
      default: break;
    }
  });
}

void ControlCore::HostResized() {
  Guarded([this] {
    // Children are aligned before OnResize, so the handler sees the final layout.
    Realign();
    Resize();
  });
}

void ControlCore::HostVisibilityChanged() {
  Guarded([this] { ChildChanged(); });
}

void ControlCore::HostPaint(const std::function<void()>& native) {
  Guarded([&] {
    // OnPaint runs after native painting and so draws on top of it.
    native();
    Paint();
  });
}

// ---- bases ----------------------------------------------------------------------------------

TControl::TControl(ComponentCore* owner, QWidget* parent) : ControlHost<QWidget>(owner, parent) {}

TWinControl::TWinControl(ComponentCore* owner, QWidget* parent) : TControl(owner, parent) {}

TCustomControl::TCustomControl(ComponentCore* owner, QWidget* parent) : TWinControl(owner, parent) {
  // Takes focus by both Tab and click.
  setFocusPolicy(Qt::StrongFocus);
}

TGraphicControl::TGraphicControl(ComponentCore* owner, QWidget* parent) : TControl(owner, parent) {
  // Never takes focus, and SetTabStop leaves that unchanged.
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace ov
