// Forms: top-level windows made only through the phased factory, with their own show, close
// and modal logic, the active control and the order of Enter and Exit.
#pragma once

#include "platform/apphooks.h"
#include "platform/datamodule.h"
#include "platform/gui/controls.h"

#include <QEvent>

#include <functional>

class QEventLoop;
class QMenuBar;

namespace ov {

class TMainMenu;
class TMenuItem;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// The buttons of the title bar; minimise and maximise need the system menu, a dialog shows
// neither and a tool window only the close button.
enum TBorderIcon : unsigned { biSystemMenu = 0x1, biMinimize = 0x2, biMaximize = 0x4, biHelp = 0x8 };
using TBorderIcons = unsigned;  // an or-combination of TBorderIcon
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter,
};
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };

using TCloseEvent = std::function<void(QObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(QObject* sender, bool& canClose)>;

class TForm : public TWinControl, public PhasedConstruction {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomForm;TScrollingWinControl")
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)

 public:
  // Members only: the factory (CreateForm, CreateDesigned, the class registry) runs the rest.
  explicit TForm(ComponentCore* owner = nullptr);
  ~TForm() override;

  QString Caption() const override;
  void SetCaption(const QString& caption) override;

  // Shows the form (OnShow first); brings it to the front when shown already.
  void Show();
  void Hide();
  // The design's Visible: while loading it is remembered and the factory shows the form at its
  // end; afterwards it shows or hides.
  void SetDesignVisible(bool visible);

  // Runs a modal loop until ModalResult is set and the close is not refused; answers it.
  TModalResult ShowModal();
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result);
  bool IsModal() const { return modalLoop_ != nullptr; }

  // CloseQuery, then OnClose decides: caNone keeps the form, caHide hides it, caFree hides it
  // and posts its release, caMinimize minimises it. A modal form gets mrCancel instead. Closing
  // the main form ends the program: unless it is ending already, every other form is closed
  // first (TScreen::CloseForms), and one that stays open keeps the program running.
  void Close();
  // The close once CloseQuery agreed: OnClose and the action.
  void CloseAgreed();
  // Asks OnCloseQuery; an exception refuses the close (and is reported).
  virtual bool CloseQuery();
  // Posts the form's release (deleteLater; deleting it first cancels it).
  void Release();

  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }
  ControlCore* ActiveControl() const;
  // Focuses the control (when the form is shown) or remembers it for the first show.
  void SetActiveControl(ControlCore* control);

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const { return position_; }
  void SetPosition(TPosition position) { position_ = position; }
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style) { formStyle_ = style; }

  TMainMenu* Menu() const;
  void SetMenu(TMainMenu* menu);
  // The menu bar that mirrors Menu (null without a menu).
  QMenuBar* MenuBar() const { return menuBar_; }
  QRect ClientRect() const override;
  // The top-left corner of the client area (below the menu bar) on the screen.
  QPoint ClientOrigin() const;

  // Stacking and input of the window; the form is the screen's active one from now on.
  void BringToFront();
  void SetTransientParent(TForm* parent);
  // The window's place and size when it is neither maximised nor minimised (what a layout
  // keeps): its frame's top-left corner and its client size, also while it is hidden.
  QRect NormalBounds() const;
  // Moves and, when it is larger, shrinks the window so that it lies, frame included, inside the
  // work area of the desktop.
  void KeepOnWorkArea();
  // The rectangle bounds (frame's top-left corner, client size) made to fit the work area.
  QRect FitOnWorkArea(const QRect& bounds) const;
  // Rebuilds Qt's focus chain from the TabOrder of the controls, depth first.
  void RebuildTabChain();
  // Clicks the first visible, enabled menu item with this shortcut; answers whether one was.
  bool ClickMenuShortCut(TShortCut shortCut);
  // The form's key preview (runs KeyDown); the key filter calls it.
  void PreviewKeyDown(int& key, TShiftState shift) { KeyDown(key, shift); }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // The focus moved to widget (in this form): Exit of the old control, then Enter of the new.
  void FocusMovedTo(QWidget* widget);

  void setVisible(bool visible) override;

 protected:
  void AfterConstruction() override;
  void FinishConstruction() override;
  // OnClose with the proposed action.
  virtual void DoClose(TCloseAction& action);
  virtual void DoShow();
  virtual void DoHide();
  void HandleMessage(TMessage& message) override;

  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ApplyPosition();
  void ApplyBorderStyle();
  // The window this one belongs to: a modal one to the form it is about, one that keeps its
  // owner form disabled to that form, any other to the main one.
  TForm* OwningWindow() const;
  // The shown form this disabled one waits for (it belongs to this one), or null.
  TForm* WaitingFor() const;
  // A new window that would lie exactly over another one moves down and right.
  void Cascade();
  // Keeps the frame of the normal window once it shows.
  void NoteFrame();
  void CloseModal();
  void LayoutMenuBar();

  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  bool keyPreview_ = false;
  bool designVisible_ = false;
  bool shownOnce_ = false;
  bool leaving_ = false;  // a control's exit runs, or the focus goes back to the control it refused
  QPointer<QWidget> activeControl_;
  TFormBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition position_ = poDesigned;
  TFormStyle formStyle_ = fsNormal;
  QPointer<QObject> menu_;
  QPointer<TForm> owningWindow_;
  // The frame of the window in its normal state (a maximised one may have less).
  QMargins normalFrame_;
  // Shown normal and placed without its frame: fitted again when the frame is first known.
  bool fitWithFrame_ = false;
  // Taken when the window hides: its client geometry then and its normal bounds.
  QRect hiddenGeometry_;
  QRect hiddenBounds_;
  QMenuBar* menuBar_ = nullptr;
};

// Sent to a form (and its event filters) before its first show, while the window manager knows
// nothing of the window yet: a stored layout is restored then, so that its place is the frame's.
QEvent::Type FormFirstShowEvent();

// Makes the events of TControl and TForm reachable by name (the application does it).
void RegisterFormEvents();

// Registers a form class so that the class registry makes it through the factory.
template <typename T>
void RegisterFormClass() {
  RegisterDesignedClass<T>();
}

}  // namespace ov
