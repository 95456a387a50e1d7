// Platform dialogs: message and input boxes, open and save, folder, colour and date. Every
// dialog goes through the DialogProvider seam (tests put a scripted provider in its place);
// the Qt provider gives them Spanish texts.
#pragma once

#include "platform/apphooks.h"
#include "platform/component.h"
#include "platform/gui/graphics.h"

#include <QDate>
#include <QRect>
#include <QStringList>

#include <memory>

class QWidget;

namespace ov {

struct TFileRequest {
  bool save = false;
  bool multiple = false;
  bool overwritePrompt = false;
  QString title;
  QString initialDir;
  QString fileName;
  QString filter;          // Qt's form: "Desc (*.a *.b);;Todos (*)"
  QString selectedFilter;  // in and out
  QStringList files;       // out: the chosen files
};

struct TDateRequest {
  QString caption;
  QDate date;
  QRect under;  // the screen rectangle of the control to place a popup under; empty: a dialog
};

class DialogProvider {
 public:
  virtual ~DialogProvider();
  // defaultButton: the button Return and Space answer; 0 for OK or Yes.
  virtual TModalResult Message(const QString& caption, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons,
                               TMsgDlgButtons defaultButton) = 0;
  virtual bool Input(const QString& caption, const QString& prompt, QString& value) = 0;
  virtual bool File(TFileRequest& request) = 0;
  virtual bool Folder(const QString& title, QString& folder) = 0;
  virtual bool Color(TColor& color) = 0;
  virtual bool Date(TDateRequest& request) = 0;
};

// The provider in use (the Qt one unless replaced).
DialogProvider& Dialogs();
// Puts a provider in place (null: the Qt one again); answers the previous one.
std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider);

// Installs MessageDlg, ShowMessage and InputQuery into the application hooks and loads Qt's
// Spanish translation (without it Qt's own dialogs stay in English, and the log says so).
void InstallDialogHooks(TAppHooks& hooks);

// The caption of a message box of that type ("Confirmación", "Error" ...).
QString MessageCaption(TMsgDlgType type);
// The Spanish text of a button.
QString ButtonText(TMsgDlgBtn button);
// The width a dialog needs for the window manager to show its title whole: the title in bold and
// the frame's icon and button.
int TitleBarWidth(const QString& title);

// "Desc|*.a;*.b|Todos|*.*" -> "Desc (*.a *.b);;Todos (*)".
QString QtFileFilter(const QString& filter);
// The file name with the default extension ("txt" or ".txt") when it has none.
QString WithDefaultExt(const QString& fileName, const QString& defaultExt);

enum TOpenOption : unsigned { ofAllowMultiSelect = 0x1, ofOverwritePrompt = 0x2, ofFileMustExist = 0x4 };
using TOpenOptions = unsigned;

class TOpenDialog : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString Title MEMBER Title)
  Q_PROPERTY(QString Filter MEMBER Filter)
  Q_PROPERTY(int FilterIndex MEMBER FilterIndex)
  Q_PROPERTY(QString DefaultExt MEMBER DefaultExt)
  Q_PROPERTY(QString FileName MEMBER FileName)
  Q_PROPERTY(QString InitialDir MEMBER InitialDir)

 public:
  explicit TOpenDialog(ComponentCore* owner = nullptr);
  // Asks for the file(s); true when chosen (FileName, Files and FilterIndex then hold them).
  bool Execute();

  QString Title;
  QString Filter;       // the toolkit's "Desc|*.a;*.b|..."
  int FilterIndex = 1;  // 1-based
  QString DefaultExt;
  QString FileName;
  QStringList Files;
  QString InitialDir;
  TOpenOptions Options = 0;

 protected:
  bool save_ = false;
};

class TSaveDialog : public TOpenDialog {
  Q_OBJECT

 public:
  explicit TSaveDialog(ComponentCore* owner = nullptr);
};

class TColorDialog : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TColorDialog(ComponentCore* owner = nullptr);
  bool Execute();
  TColor Color = clBlack;
};

// Asks for a folder; a folder that does not exist is created only after the user agrees.
bool SelectDirectory(const QString& caption, QString& directory);

// The popup date dialog under a control (screen rectangle), on the monitor holding the point
// below its left edge: below the control, above it without room below, shifted left by its width
// less the control's at the monitor's right edge; then kept at 0 or more and inside the right edge.
QPoint DatePopupPosition(const QRect& control, const QSize& popup, const QRect& monitor);
// Chooses a date in the popup under the control, or in the date dialog with the caption when
// control is null. True when chosen.
bool ChooseDate(QWidget* control, const QString& caption, QDate& date);
// The calendar of the date dialogs: weeks from Monday, weekend days red, days of the other
// months silver.
QWidget* NewDateCalendar(QWidget* parent);

}  // namespace ov
