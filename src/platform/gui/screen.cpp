/*
 * Tracks the application's forms, most recently activated first, and the active form, and wraps
 * screen geometry and the override cursor. Forms register through AddForm and RemoveForm, and
 * FormActivated moves a form to the front. CloseForms asks the shown non-modal forms in rounds,
 * first whether each may close, then closes them with a cancel result. Monitor queries answer from
 * a list of test rectangles when one is set, otherwise from Qt's screens.
 */
#include "platform/gui/screen.h"

#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"

#include <QGuiApplication>
#include <QScreen>

namespace ov {

TScreen* Screen() { return Application() ? Application()->Screen() : nullptr; }

TScreen::TScreen(ComponentCore* owner) : TComponent(owner) {}

TScreen::~TScreen() { BeforeDestruction(); }

TForm* TScreen::Forms(int index) const {
  CheckListIndex(index, FormCount());
  return forms_[index];
}

TForm* TScreen::ActiveForm() const { return qobject_cast<TForm*>(activeForm_.data()); }

ControlCore* TScreen::ActiveControl() const {
  TForm* form = ActiveForm();
  return form ? form->ActiveControl() : nullptr;
}

bool TScreen::CloseForms(const TForm* except) {
  // A form's close may show another one again (the creator of a closed form): each round asks
  // the forms shown then; none is asked twice.
  QList<QPointer<TForm>> asked;
  for (;;) {
    QList<QPointer<TForm>> round;
    for (TForm* form : std::as_const(forms_))
      if (form != except && form->isVisible() && !form->IsModal() && !asked.contains(form)) round << form;
    if (round.isEmpty()) return true;
    for (const QPointer<TForm>& form : std::as_const(round)) {
      // Guarded pointers skip forms deleted or hidden by an earlier form's CloseQuery.
      if (!form || !form->isVisible()) continue;
      form->BringToFront();
      // A refusal, or the application terminating meanwhile, stops the whole close with false.
      if (!form->CloseQuery() || (Application() && Application()->Terminated())) return false;
    }
    // The program's end chooses nothing: each form closes with the cancel result.
    for (const QPointer<TForm>& form : std::as_const(round)) {
      if (!form || !form->isVisible()) continue;
      asked << form;
      // The form's result from before mrCancel is captured here for putting back.
      TEndGuard result("putting back a form's result", [&form, was = form->ModalResult()] {
        if (form) form->SetModalResult(was);
      });
      form->SetModalResult(mrCancel);
      try {
        form->CloseAgreed();
      } catch (...) {
        if (form) form->BringToFront();
        ReportCurrentException(form);
        return false;
      }
      result.End();
      // A form still on screen and not minimized after CloseAgreed counts as refusing.
      if (form && form->isVisible() && form->WindowState() != wsMinimized) return false;
    }
  }
}

namespace {

Qt::CursorShape ShapeOf(TCursor cursor) {
  switch (cursor) {
    case crHourGlass: return Qt::WaitCursor;
    case crSQLWait: return Qt::BusyCursor;
    // Cursors with no mapping show the arrow.
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

void TScreen::SetCursor(TCursor cursor) {
  if (cursor == cursor_) return;
  // Qt keeps a stack of override cursors: the first non-default cursor pushes one, later ones
  // replace the top, and going back to default pops it, so at most one entry is ever this
  // screen's.
  const bool overridden = cursor_ != crDefault;
  cursor_ = cursor;
  if (cursor == crDefault)
    QGuiApplication::restoreOverrideCursor();
  else if (overridden)
    QGuiApplication::changeOverrideCursor(QCursor(ShapeOf(cursor)));
  else
    QGuiApplication::setOverrideCursor(QCursor(ShapeOf(cursor)));
}

QRect TScreen::DesktopRect() const {
  if (!testMonitors_.isEmpty()) {
    // With test monitors set, the desktop is their bounding rectangle, e.g. 0,0 1920x1080 and
    // 1920,0 1280x1024 give 0,0 3200x1080.
    QRect desktop;
    for (const QRect& monitor : testMonitors_) desktop |= monitor;
    return desktop;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect();
}

QRect TScreen::WorkAreaRect() const {
  // With test monitors the work area equals the whole desktop; nothing is taken off.
  if (!testMonitors_.isEmpty()) return DesktopRect();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableVirtualGeometry() : QRect();
}

QRect TScreen::MonitorRectAt(const QPoint& point) const {
  if (!testMonitors_.isEmpty()) {
    for (const QRect& monitor : testMonitors_)
      if (monitor.contains(point)) return monitor;
    // A point on no test monitor falls back to the first one.
    return testMonitors_.first();
  }
  const QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // The work area of the screen under the point, or of the primary screen when the point is on
  // none.
  return screen ? screen->availableGeometry() : QRect();
}

void TScreen::SetTestMonitors(const QList<QRect>& monitors) { testMonitors_ = monitors; }

void TScreen::AddForm(TForm* form) { forms_.append(form); }

void TScreen::RemoveForm(TForm* form) {
  forms_.removeAll(form);
  // Clearing the active form keeps ActiveForm from answering a form that has left the list.
  if (activeForm_ == form) activeForm_ = nullptr;
}

void TScreen::FormActivated(TForm* form) {
  // removeAll first keeps each form in the list once.
  forms_.removeAll(form);
  forms_.prepend(form);
  // The order is updated on every activation, but OnActiveFormChange fires only when the active
  // form really changes.
  if (activeForm_ == form) return;
  activeForm_ = form;
  if (OnActiveFormChange) OnActiveFormChange(this);
}

}  // namespace ov
