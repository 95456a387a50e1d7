// The screen: the forms (most recently active first), the active form and control, the
// cursor and the desktop and monitor rectangles.
#pragma once

#include "platform/apphooks.h"
#include "platform/component.h"

#include <QList>
#include <QRect>

#include <optional>

namespace ov {

class ControlCore;
class TForm;

class TScreen : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TScreen(ComponentCore* owner = nullptr);
  ~TScreen() override;

  // New forms are appended; an activated form moves to the front; hidden forms stay listed.
  int FormCount() const { return int(forms_.size()); }
  TForm* Forms(int index) const;
  // The form activated last (null when it is gone).
  TForm* ActiveForm() const;
  // The active form's active control.
  ControlCore* ActiveControl() const;
  // Closes every shown form but except, as the user closing each one alone would, the front one
  // first: first every form's close query (its question or refusal), each form brought to the
  // front for it; only when none refuses are they closed. Answers whether all of them closed.
  bool CloseForms(const TForm* except);
  // One settable notice, run when the active form changes.
  TNotifyEvent OnActiveFormChange;

  // The cursor: crDefault means no override cursor; any other value is the one override
  // cursor of the application (set, changed, restored).
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

  // The whole desktop (every monitor), and the work area of the monitor holding a point.
  QRect DesktopRect() const;
  QRect MonitorRectAt(const QPoint& point) const;
  // The desktop less the panels of the window manager (every monitor's work area): where windows go.
  QRect WorkAreaRect() const;
  // Tests fix the rectangles: the desktop and the monitors (their work areas too); an empty list
  // restores the real ones.
  void SetTestMonitors(const QList<QRect>& monitors);

  // Called by the forms.
  void AddForm(TForm* form);
  void RemoveForm(TForm* form);
  void FormActivated(TForm* form);

 private:
  QList<TForm*> forms_;
  QPointer<QObject> activeForm_;
  TCursor cursor_ = crDefault;
  QList<QRect> testMonitors_;
};

// The application's screen (null before the application exists).
TScreen* Screen();

}  // namespace ov
