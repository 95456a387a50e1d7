#include "platform/gui/forms.h"

#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QWindow>

#include <algorithm>

namespace ov {

TForm::TForm(ComponentCore* owner) : TWinControl(owner, nullptr) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  if (TScreen* screen = Screen()) screen->AddForm(this);
}

TForm::~TForm() {
  if (modalLoop_) modalLoop_->exit();
  if (OnDestroy) Guard(nullptr, [this] { OnDestroy(this); });
  if (TScreen* screen = Screen()) screen->RemoveForm(this);
  BeforeDestruction();
}

QString TForm::Caption() const { return windowTitle(); }
void TForm::SetCaption(const QString& caption) { setWindowTitle(caption); }

void TForm::AfterConstruction() {
  if (OnCreate) OnCreate(this);
}

void TForm::FinishConstruction() {
  if (designVisible_) Show();
}

// ---- show and hide --------------------------------------------------------------------------

void TForm::Show() {
  if (isVisible()) {
    BringToFront();
    return;
  }
  setVisible(true);
}

void TForm::Hide() { setVisible(false); }

void TForm::SetDesignVisible(bool visible) {
  if (IsLoading())
    designVisible_ = visible;
  else
    setVisible(visible);
}

void TForm::setVisible(bool visible) {
  if (visible == isVisible()) {
    TWinControl::setVisible(visible);
    return;
  }
  if (!visible) {
    // The frame is known only while the window shows.
    hiddenBounds_ = NormalBounds();
    hiddenGeometry_ = geometry();
    TWinControl::setVisible(false);
    if (borderStyle_ == bsDialog) {
      // Sized freely again until it shows.
      setMinimumSize(0, 0);
      setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    DoHide();
    return;
  }
  if (IsLoading()) {
    designVisible_ = true;
    return;
  }
  DoShow();
  if (!shownOnce_) {
    // Placed before Qt makes the window: a place given then is the frame's (a window made
    // already would get its inside there).
    shownOnce_ = true;
    ApplyBorderStyle();  // the main form is known now
    const QRect fitted = FitOnWorkArea(BoundsRect());
    if (fitted.size() != size()) SetBounds(Left(), Top(), fitted.width(), fitted.height());
    ApplyPosition();
    QEvent firstShow(FormFirstShowEvent());
    QCoreApplication::sendEvent(this, &firstShow);
    Cascade();
    KeepOnWorkArea();
    fitWithFrame_ = normalFrame_.isNull() && WindowState() == wsNormal;
  }
  if (menuBar_) {
    if (TMainMenu* menu = Menu()) menu->Mirror();
    LayoutMenuBar();
  }
  RebuildTabChain();
  // A dialog border does not size: the window manager offers neither resizing nor maximising.
  if (borderStyle_ == bsDialog) setFixedSize(size());
  TWinControl::setVisible(true);
  if (QWidget* active = activeControl_) active->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TForm::ApplyPosition() {
  QRect area;
  const TScreen* screen = Screen();
  const auto formCenter = [](QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form->isVisible() ? form->frameGeometry() : QRect();
  };
  switch (position_) {
    case poScreenCenter:
      if (screen) area = screen->MonitorRectAt(screen->DesktopRect().topLeft());
      break;
    case poDesktopCenter:
      if (screen) area = screen->DesktopRect();
      break;
    case poMainFormCenter:
      if (Application()) area = formCenter(Application()->MainForm());
      break;
    case poOwnerFormCenter: area = formCenter(ObjectOf(Owner())); break;
    default: return;
  }
  if (area.isEmpty() && screen) area = screen->MonitorRectAt(screen->DesktopRect().topLeft());
  if (!area.isEmpty()) move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

// ---- modal ----------------------------------------------------------------------------------

void TForm::SetModalResult(TModalResult result) {
  modalResult_ = result;
  if (modalLoop_ && result != mrNone) modalLoop_->exit();
}

TModalResult TForm::ShowModal() {
  if (isVisible() || IsModal()) throw EInvalidOperation(QStringLiteral("Cannot make a visible window modal"));
  QPointer<TForm> self(this);
  QEventLoop loop;
  modalLoop_ = &loop;
  modalResult_ = mrNone;
  setWindowModality(Qt::ApplicationModal);
  const auto endModal = [&] {
    if (!self) return;
    modalLoop_ = nullptr;
    setWindowModality(Qt::NonModal);
  };
  try {
    Show();
    activateWindow();
    for (;;) {
      if (modalResult_ == mrNone) loop.exec();
      if (!self) return mrCancel;
      if (modalResult_ == mrNone || (Application() && Application()->Terminated())) {
        modalResult_ = mrCancel;  // the loop ended from outside (the program ends)
        break;
      }
      CloseModal();
      if (modalResult_ != mrNone) break;
    }
    // The window the dialog was about comes to the front with its focus, while the program
    // still holds the keyboard (a window manager may refuse it to a program that lost it).
    if (owningWindow_ && owningWindow_->isVisible()) owningWindow_->BringToFront();
    // Hidden while still modal: DoHide knows how the form was shown.
    Hide();
    endModal();
  } catch (...) {
    if (self) Hide();
    endModal();
    throw;
  }
  return modalResult_;
}

void TForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      DoClose(action);
    }
    if (action == caNone)
      modalResult_ = mrNone;
    else if (action == caFree)
      Release();
  } catch (...) {
    modalResult_ = mrNone;
    ReportCurrentException(this);
  }
}

// ---- close ----------------------------------------------------------------------------------

bool TForm::CloseQuery() {
  bool canClose = true;
  if (!OnCloseQuery) return true;
  try {
    OnCloseQuery(this, canClose);
  } catch (...) {
    ReportCurrentException(this);
    return false;
  }
  return canClose;
}

void TForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

void TForm::Close() {
  if (IsModal()) {
    SetModalResult(mrCancel);
    return;
  }
  TApplication* application = Application();
  if (application && application->MainForm() == this && !application->Terminated() && !Screen()->CloseForms(this))
    return;
  if (CloseQuery()) CloseAgreed();
}

void TForm::CloseAgreed() {
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  if (action == caNone) return;
  if (Application() && Application()->MainForm() == this) {
    Application()->Terminate();
    return;
  }
  switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    default: Hide(); Release();
  }
}

void TForm::Release() { deleteLater(); }

void TForm::closeEvent(QCloseEvent* event) {
  // The window manager's close goes through Close, which hides or frees the form itself.
  event->ignore();
  Guarded([this] { Close(); });
}

// ---- window state ---------------------------------------------------------------------------

void TForm::SetBorderStyle(TFormBorderStyle style) {
  borderStyle_ = style;
  ApplyBorderStyle();
}

void TForm::SetBorderIcons(TBorderIcons icons) {
  borderIcons_ = icons;
  ApplyBorderStyle();
}

namespace {

// A window that belongs to another one is a dialog for the window manager: so it tells which
// one (transient for), and the manager keeps it above that window.
Qt::WindowFlags WindowFlagsOf(TFormBorderStyle style, TBorderIcons buttons, bool belongs) {
  if (style == bsNone) return Qt::Window | Qt::FramelessWindowHint;
  Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  const Qt::WindowFlags window = belongs ? Qt::Dialog : Qt::Window;
  switch (style) {
    case bsDialog:
      flags |= Qt::Dialog;
      buttons &= biSystemMenu | biHelp;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags |= Qt::Tool;
      buttons &= biSystemMenu;
      break;
    case bsSingle: flags |= window | Qt::MSWindowsFixedSizeDialogHint; break;
    default: flags |= window;
  }
  if (buttons & biSystemMenu) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (buttons & biMinimize) flags |= Qt::WindowMinimizeButtonHint;
    if (buttons & biMaximize) flags |= Qt::WindowMaximizeButtonHint;
    if (buttons & biHelp) flags |= Qt::WindowContextHelpButtonHint;
  }
  return flags;
}

// The program's main form, when it is another window than form.
TForm* OtherMainForm(const TForm* form) {
  TForm* main = Application() ? Application()->MainForm() : nullptr;
  return main != form ? main : nullptr;
}

// The frame the window manager puts around a shown window (none yet before it manages it).
QMargins FrameOf(const QWidget* w) {
  const QRect inner = w->geometry(), outer = w->frameGeometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

}  // namespace

void TForm::ApplyBorderStyle() {
  const Qt::WindowFlags flags = WindowFlagsOf(borderStyle_, borderIcons_, OtherMainForm(this) != nullptr);
  if (flags == windowFlags()) return;
  const bool shown = isVisible();
  const Qt::WindowModality modality = windowModality();
  setWindowFlags(flags);
  setWindowModality(modality);
  if (shown) QWidget::setVisible(true);
}

TWindowState TForm::WindowState() const {
  if (windowState() & Qt::WindowMinimized) return wsMinimized;
  if (windowState() & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TForm::SetWindowState(TWindowState state) {
  static const Qt::WindowState states[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
  setWindowState(states[state]);
}

void TForm::BringToFront() {
  raise();
  activateWindow();
  // The window manager activates it later: what comes meanwhile (a message box) is about it.
  if (TScreen* screen = Screen(); screen && isVisible()) screen->FormActivated(this);
}

QRect TForm::NormalBounds() const {
  if (!isVisible()) return hiddenBounds_.isValid() && geometry() == hiddenGeometry_ ? hiddenBounds_ : BoundsRect();
  const QRect normal = normalGeometry();
  if (WindowState() == wsNormal || !normal.isValid()) return BoundsRect();
  return QRect(normal.topLeft() - QPoint(normalFrame_.left(), normalFrame_.top()), normal.size());
}

QRect TForm::FitOnWorkArea(const QRect& bounds) const {
  const QRect area = Screen() ? Screen()->WorkAreaRect() : QRect();
  if (area.isEmpty()) return bounds;
  // Before the window manager frames this window, the main window's frame tells its size.
  QMargins frame = isVisible() ? FrameOf(this) : QMargins();
  if (TForm* main = OtherMainForm(this); frame.isNull() && main && main->isVisible()) frame = FrameOf(main);
  const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
  const QSize size = bounds.size().boundedTo(QSize(area.width() - frameWidth, area.height() - frameHeight));
  const int left = std::clamp(bounds.left(), area.left(), area.right() + 1 - size.width() - frameWidth);
  const int top = std::clamp(bounds.top(), area.top(), area.bottom() + 1 - size.height() - frameHeight);
  return {QPoint(left, top), size};
}

void TForm::KeepOnWorkArea() {
  if (WindowState() != wsNormal) return;
  const QRect fitted = FitOnWorkArea(BoundsRect());
  if (fitted != BoundsRect()) SetBounds(fitted.left(), fitted.top(), fitted.width(), fitted.height());
}

void TForm::NoteFrame() {
  if (!isVisible() || WindowState() != wsNormal || frameGeometry() == geometry()) return;
  normalFrame_ = FrameOf(this);
  if (std::exchange(fitWithFrame_, false)) KeepOnWorkArea();
}

TForm* TForm::OwningWindow() const {
  TForm* main = OtherMainForm(this);
  const auto shown = [this](QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form != this && form->isVisible() ? form : nullptr;
  };
  if (windowModality() == Qt::NonModal) {
    TForm* owner = shown(ObjectOf(Owner()));
    return owner && !owner->isEnabled() ? owner : main;
  }
  TForm* about = shown(Screen() ? Screen()->ActiveForm() : nullptr);
  if (!about) about = shown(ObjectOf(Owner()));
  // A disabled form waits for another window: the dialog is about that one.
  for (int step = 0; about && about->WaitingFor() && step < Screen()->FormCount(); ++step) about = about->WaitingFor();
  return about ? about : main;
}

TForm* TForm::WaitingFor() const {
  TScreen* screen = Screen();
  if (!screen || isEnabled()) return nullptr;
  for (int i = 0; i < screen->FormCount(); ++i)
    if (TForm* form = screen->Forms(i); form != this && form->isVisible() && !form->IsModal() &&
                                        form->owningWindow_ == this && ObjectOf(form->Owner()) == this)
      return form;
  return nullptr;
}

void TForm::Cascade() {
  constexpr int kStep = 24;
  TScreen* screen = Screen();
  if (!screen || IsModal() || !OtherMainForm(this) || WindowState() != wsNormal) return;
  if (position_ != poDesigned && position_ != poDefault && position_ != poDefaultPosOnly) return;
  const auto taken = [this, screen](const QPoint& place) {
    for (int i = 0; i < screen->FormCount(); ++i)
      if (TForm* form = screen->Forms(i);
          form != this && form->isVisible() && form->Left() == place.x() && form->Top() == place.y())
        return true;
    return false;
  };
  const QRect area = screen->WorkAreaRect();
  QPoint place(Left(), Top());
  // Past the corner of the work area the steps start again at its top-left corner.
  for (int step = 0; step < 200 && taken(place); ++step) {
    place += QPoint(kStep, kStep);
    if (!area.isEmpty() && (place.x() + width() > area.right() || place.y() + height() > area.bottom()))
      place = area.topLeft() + QPoint(kStep, kStep) * (step % 8);
  }
  if (place != QPoint(Left(), Top())) SetBounds(place.x(), place.y(), Width(), Height());
}

void TForm::SetTransientParent(TForm* parent) {
  if (!windowHandle()) create();
  if (parent && !parent->windowHandle()) parent->create();
  windowHandle()->setTransientParent(parent ? parent->windowHandle() : nullptr);
}

// ---- menu -----------------------------------------------------------------------------------

TMainMenu* TForm::Menu() const { return qobject_cast<TMainMenu*>(menu_.data()); }

void TForm::SetMenu(TMainMenu* menu) {
  if (TMainMenu* old = Menu()) old->SetMenuBar(nullptr);
  menu_ = menu;
  if (!menu) {
    delete menuBar_;
    menuBar_ = nullptr;
  } else {
    if (!menuBar_) {
      menuBar_ = new QMenuBar(this);
      menuBar_->setNativeMenuBar(false);
    }
    menu->SetMenuBar(menuBar_);
    menu->Mirror();
    menuBar_->show();
  }
  LayoutMenuBar();
  Realign();
}

void TForm::LayoutMenuBar() {
  if (menuBar_) menuBar_->setGeometry(0, 0, width(), menuBar_->sizeHint().height());
}

QRect TForm::ClientRect() const {
  QRect rect = TWinControl::ClientRect();
  if (menuBar_ && !menuBar_->isHidden()) rect.setTop(rect.top() + menuBar_->height());
  return rect;
}

QPoint TForm::ClientOrigin() const {
  return mapToGlobal(QPoint(0, menuBar_ && !menuBar_->isHidden() ? menuBar_->height() : 0));
}

bool TForm::ClickMenuShortCut(TShortCut shortCut) {
  TMainMenu* menu = Menu();
  TMenuItem* item = menu && shortCut ? menu->Items()->FindShortCut(shortCut) : nullptr;
  if (!item) return false;
  item->Click();
  return true;
}

// ---- focus ----------------------------------------------------------------------------------

ControlCore* TForm::ActiveControl() const { return dynamic_cast<ControlCore*>(activeControl_.data()); }

void TForm::SetActiveControl(ControlCore* control) {
  if (control && isVisible())
    control->SetFocus();
  else
    activeControl_ = control ? control->Widget() : nullptr;
}

void TForm::FocusMovedTo(QWidget* widget) {
  // The focus moving while the form frees its controls, or while it is disabled (the focus
  // leaves its controls one by one), fires nothing and keeps the active control; so does the
  // focus moving while a control's exit runs (a refused value takes the focus back): one move,
  // one exit.
  if (leaving_ || IsDestroying() || !isEnabled()) return;
  ControlCore* control = ControlOf(widget);
  ControlCore* old = ActiveControl();
  if (!control || control == this || control == old) return;
  // The control left sees the one the user went to as the active control.
  activeControl_ = control->Widget();
  if (old) {
    try {
      const QScopedValueRollback leaving(leaving_, true);
      old->DoExit();
    } catch (...) {
      // The focus goes back before the message shows; the new control gets no Enter.
      activeControl_ = old->Widget();
      {
        const QScopedValueRollback leaving(leaving_, true);
        old->Widget()->setFocus(Qt::OtherFocusReason);
      }
      ReportCurrentException(old->Widget());
      return;
    }
  }
  control->DoEnter();
}

void TForm::RebuildTabChain() {
  QList<QWidget*> chain;
  const std::function<void(ControlCore*)> collect = [&](ControlCore* container) {
    QList<ControlCore*> children = container->ChildControls();
    std::stable_sort(children.begin(), children.end(),
                     [](ControlCore* a, ControlCore* b) { return a->TabOrder() < b->TabOrder(); });
    for (ControlCore* child : children) {
      chain << child->Widget();
      collect(child);
    }
  };
  collect(this);
  for (int i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

QEvent::Type FormFirstShowEvent() {
  static const auto type = QEvent::Type(QEvent::registerEventType());
  return type;
}

void RegisterFormEvents() {
  RegisterControlEvents(&TControl::staticMetaObject);
  RegisterEvent<TForm>(QStringLiteral("OnCreate"), &TForm::OnCreate);
  RegisterEvent<TForm>(QStringLiteral("OnDestroy"), &TForm::OnDestroy);
  RegisterEvent<TForm>(QStringLiteral("OnShow"), &TForm::OnShow);
  RegisterEvent<TForm>(QStringLiteral("OnHide"), &TForm::OnHide);
  RegisterEvent<TForm>(QStringLiteral("OnActivate"), &TForm::OnActivate);
  RegisterEvent<TForm>(QStringLiteral("OnDeactivate"), &TForm::OnDeactivate);
  RegisterEvent<TForm>(QStringLiteral("OnClose"), &TForm::OnClose);
  RegisterEvent<TForm>(QStringLiteral("OnCloseQuery"), &TForm::OnCloseQuery);
}

// ---- events ---------------------------------------------------------------------------------

void TForm::HandleMessage(TMessage&) {}

bool TForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      if (normalFrame_.isNull()) NoteFrame();
      // Another window belongs to the main one (it stays above it and is minimised with it), a
      // modal one to the window it is about.
      if (!isWindow() || !windowHandle()) break;
      owningWindow_ = OwningWindow();
      if (owningWindow_ && owningWindow_->windowHandle())
        windowHandle()->setTransientParent(owningWindow_->windowHandle());
      break;
    case QEvent::WindowActivate:
      // A disabled form gives the keyboard to the window it waits for.
      if (TForm* waited = WaitingFor()) {
        waited->BringToFront();
        break;
      }
      if (TScreen* screen = Screen()) screen->FormActivated(this);
      if (OnActivate) Guarded([this] { OnActivate(this); });
      break;
    case QEvent::WindowDeactivate:
      if (OnDeactivate) Guarded([this] { OnDeactivate(this); });
      break;
    case QEvent::Resize: LayoutMenuBar(); [[fallthrough]];
    case QEvent::Move: NoteFrame(); break;
    case QEvent::EnabledChange:
      // Enabled again: the focus goes back to the active control when the form is next active.
      if (QWidget* active = activeControl_;
          active && isEnabled() && isVisible() && active->isEnabled() && active->isVisibleTo(this))
        active->setFocus(Qt::OtherFocusReason);
      break;
    default: break;
  }
  return TWinControl::event(event);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  bool handled = true;  // a raising handler consumes the key
  Guarded([&] {
    int key = KeyCodeOf(*event);
    // Nothing has the focus: the form's own KeyDown (unless its preview ran already).
    if (!keyPreview_ && !QApplication::focusWidget() && key != 0) {
      KeyDown(key, ShiftStateOf(*event));
      if (key == 0) return;
    }
    // Keys that the focused control did not take: the menu shortcuts, then, outside a modal
    // dialog, the main form's (its window list works from every window).
    const TShortCut shortCut = ShortCut(key, ShiftStateOf(*event));
    handled = ClickMenuShortCut(shortCut);
    if (TForm* main = OtherMainForm(this); !handled && main && !QApplication::activeModalWidget())
      handled = main->ClickMenuShortCut(shortCut);
  });
  event->setAccepted(handled);
}

}  // namespace ov
