/*
 * Provides the application's dialogs on Qt widgets with Spanish texts: message boxes, text input,
 * file and folder pickers, and colour and date choosers. Every request goes through one
 * replaceable DialogProvider kept in a static slot. Dialogs() creates the Qt provider lazily, and
 * SetDialogProvider swaps in another and hands back the old one. The dialog components and the
 * free functions build a request, pass it to the provider and copy results back only on success.
 * InstallDialogHooks loads the Spanish Qt catalogue and routes the application's message and input
 * hooks to the provider.
 */
#include "platform/gui/dialogs.h"

#include "platform/fileutils.h"
#include "platform/gui/screen.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTextCharFormat>
#include <QTranslator>
#include <QVBoxLayout>

#include <algorithm>

namespace ov {

// ---- texts ----------------------------------------------------------------------------------

QString MessageCaption(TMsgDlgType type) {
  // Types without a fixed caption fall to the default branch and take the application's title.
  switch (type) {
    case mtWarning: return QStringLiteral("Advertencia");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Información");
    case mtConfirmation: return QStringLiteral("Confirmación");
    default: return ApplicationTitle();
  }
}

namespace {

// One row per button kind: its Spanish label, the modal result a click on it returns, and the role
// Qt uses to place it in the box.
struct ButtonInfo {
  TMsgDlgBtn button;
  const char* text;
  TModalResult result;
  QMessageBox::ButtonRole role;
};

// Message adds buttons in this table's order. That order decides which OK or Yes becomes the
// default when none is given, and which button is the last added and so the fallback for Escape.
const ButtonInfo buttons[] = {
    {mbYes, "Sí", mrYes, QMessageBox::YesRole},
    {mbNo, "No", mrNo, QMessageBox::NoRole},
    {mbOK, "Aceptar", mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancelar", mrCancel, QMessageBox::RejectRole},
    {mbAbort, "Abortar", mrAbort, QMessageBox::RejectRole},
    {mbRetry, "Reintentar", mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "Ignorar", mrIgnore, QMessageBox::AcceptRole},
    {mbAll, "Todos", mrAll, QMessageBox::YesRole},
    {mbNoToAll, "No a todo", mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, "Sí a todo", mrYesToAll, QMessageBox::YesRole},
    {mbHelp, "Ayuda", mrNone, QMessageBox::HelpRole},
    {mbClose, "Cerrar", mrClose, QMessageBox::RejectRole},
};

}  // namespace

// Searches the table linearly. A value that is not listed, or a combination of several buttons,
// gets an empty string.
QString ButtonText(TMsgDlgBtn button) {
  for (const ButtonInfo& info : buttons)
    if (info.button == button) return QString::fromUtf8(info.text);
  return QString();
}

// Estimates the width a window needs to show its title whole: the advance of the title in the bold
// application font plus a fixed allowance. For example, a title 200 pixels wide gives 320.
int TitleBarWidth(const QString& title) {
  constexpr int kFrame = 120;  // icon, close button and margins of common window managers
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + kFrame;
}

// ---- file names -----------------------------------------------------------------------------

QString QtFileFilter(const QString& filter) {
  // Reads description/pattern pairs two at a time and turns "Text|*.txt;*.log|All|*.*" into "Text
  // (*.txt *.log);;All (*)". A trailing description with no pattern part is dropped, and empty
  // patterns from doubled semicolons are skipped.
  const QStringList parts = filter.split(u'|');
  QStringList result;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    result << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(u' '));
  }
  return result.join(QStringLiteral(";;"));
}

// Adds the default extension only when the name has none. With "txt" or ".txt", "data" becomes
// "data.txt"; "data.csv" stays as it is. An empty name or an empty default returns the name
// unchanged.
QString WithDefaultExt(const QString& fileName, const QString& defaultExt) {
  if (fileName.isEmpty() || defaultExt.isEmpty() || !ExtractFileExt(fileName).isEmpty()) return fileName;
  return fileName + (defaultExt.startsWith(u'.') ? defaultExt : u'.' + defaultExt);
}

// ---- the calendar -----------------------------------------------------------------------------

namespace {

// A calendar with the Spanish locale, weeks starting on Monday, no week numbers and weekends in
// red.
class TDateCalendar : public QCalendarWidget {
 public:
  explicit TDateCalendar(QWidget* parent) : QCalendarWidget(parent) {
    setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(NoVerticalHeader);
    setGridVisible(false);
    QTextCharFormat weekend;
    weekend.setForeground(ToQColor(clRed));
    setWeekdayTextFormat(Qt::Saturday, weekend);
    setWeekdayTextFormat(Qt::Sunday, weekend);
  }

 protected:
  // Only days of the shown month get Qt's normal painting, with selection and highlight. Days of
  // neighbouring months are drawn by hand in grey on the base colour. save/restore keeps the pen
  // change from reaching later cells.
  void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
    if (date.month() == monthShown() && date.year() == yearShown()) {
      QCalendarWidget::paintCell(painter, rect, date);
      return;
    }
    painter->save();
    painter->fillRect(rect, palette().color(QPalette::Base));
    painter->setPen(ToQColor(clSilver));
    painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
    painter->restore();
  }
};

// Prefers the application's screen object. Without one, it uses Qt's screen under the point, then
// the primary screen, and gives an empty rect when there is no screen at all.
QRect MonitorAt(const QPoint& point) {
  if (TScreen* screen = Screen()) return screen->MonitorRectAt(point);
  const QScreen* qscreen = QGuiApplication::screenAt(point);
  if (!qscreen) qscreen = QGuiApplication::primaryScreen();
  return qscreen ? qscreen->geometry() : QRect();
}

// ---- the Qt provider --------------------------------------------------------------------------

class QtDialogProvider : public DialogProvider {
 public:
  TModalResult Message(const QString& caption, const QString& text, TMsgDlgType type, TMsgDlgButtons wanted,
                       TMsgDlgButtons defaultButton) override {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(type == mtWarning        ? QMessageBox::Warning
                : type == mtError        ? QMessageBox::Critical
                : type == mtInformation  ? QMessageBox::Information
                : type == mtConfirmation ? QMessageBox::Question
                                         : QMessageBox::NoIcon);
    // An empty button set becomes OK alone, so the box can still be closed.
    if (!wanted) wanted = mbOK;
    QAbstractButton* escape = nullptr;
    QPushButton* byDefault = nullptr;
    // Keeps each added button paired with its result, so the button clicked during exec maps back
    // to a TModalResult.
    std::vector<std::pair<QAbstractButton*, TModalResult>> results;
    for (const ButtonInfo& info : buttons) {
      if (!(wanted & info.button)) continue;
      QPushButton* button = box.addButton(QString::fromUtf8(info.text), info.role);
      results.emplace_back(button, info.result);
      // When a default is given, the button equal to it becomes the default; a combined value
      // matches no button. When none is given, the first OK or Yes in table order becomes the
      // default.
      if (defaultButton ? info.button == defaultButton : !byDefault && (info.button == mbOK || info.button == mbYes))
        byDefault = button;
      // Cancel always takes Escape. No takes it only while nothing has yet, and since No comes
      // before Cancel in the table, a later Cancel replaces it. So mbYesNo escapes to No.
      if (info.button == mbCancel || (!escape && info.button == mbNo)) escape = button;
    }
    if (byDefault) box.setDefaultButton(byDefault);
    // A box narrower than its title gets the title cut by the window manager.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addItem(new QSpacerItem(TitleBarWidth(caption), 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                    grid->rowCount(), 0, 1, grid->columnCount());
    // Without Cancel or No, Escape presses the last button added; for mbOK alone that is OK.
    box.setEscapeButton(escape ? escape : results.back().first);
    box.exec();
    // If the clicked button is not one of those added, the result is mrCancel.
    for (const auto& [button, result] : results)
      if (box.clickedButton() == button) return result;
    return mrCancel;
  }

  // value is overwritten only on accept; on cancel it keeps the caller's text and the result is
  // false.
  bool Input(const QString& caption, const QString& prompt, QString& value) override {
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    dialog.setOkButtonText(ButtonText(mbOK));
    dialog.setCancelButtonText(ButtonText(mbCancel));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.textValue();
    return true;
  }

  // Uses Qt's own widget dialog rather than the platform's, so the installed translators apply to
  // it. Save mode accepts any name; open mode accepts one existing file, or several when multiple
  // is set.
  bool File(TFileRequest& request) override {
    QFileDialog dialog(QApplication::activeWindow(), request.title, request.initialDir, request.filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save       ? QFileDialog::AnyFile
                       : request.multiple ? QFileDialog::ExistingFiles
                                          : QFileDialog::ExistingFile);
    // The overwrite confirmation appears only when the request asks for it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    if (!request.selectedFilter.isEmpty()) dialog.selectNameFilter(request.selectedFilter);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted) return false;
    request.files = dialog.selectedFiles();
    request.selectedFilter = dialog.selectedNameFilter();
    // files and selectedFilter are written even when the list is empty, but success also needs at
    // least one file.
    return !request.files.isEmpty();
  }

  // Starts in the given folder and changes it only on accept with a selection.
  bool Folder(const QString& title, QString& folder) override {
    QFileDialog dialog(QApplication::activeWindow(), title, folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    folder = dialog.selectedFiles().front();
    return true;
  }

  // An invalid QColor means the user cancelled, and color stays as it was.
  bool Color(TColor& color) override {
    const QColor chosen = QColorDialog::getColor(ToQColor(color), QApplication::activeWindow());
    if (!chosen.isValid()) return false;
    color = FromQColor(chosen);
    return true;
  }

  // Works in two modes. With request.under empty it shows a titled dialog with OK and Cancel;
  // otherwise it shows a frameless popup placed against that global rect. An invalid date
  // preselects today.
  bool Date(TDateRequest& request) override {
    QDialog dialog(QApplication::activeWindow());
    auto* calendar = static_cast<QCalendarWidget*>(NewDateCalendar(&dialog));
    calendar->setSelectedDate(request.date.isValid() ? request.date : QDate::currentDate());
    auto* layout = new QVBoxLayout(&dialog);
    // Only the left margin differs: 9 in the titled dialog and 1 in the popup.
    layout->setContentsMargins(request.under.isEmpty() ? 9 : 1, 1, 1, 1);
    layout->addWidget(calendar);
    if (request.under.isEmpty()) {
      dialog.setWindowTitle(request.caption);
      auto* box = new QDialogButtonBox(&dialog);
      box->addButton(ButtonText(mbOK), QDialogButtonBox::AcceptRole);
      box->addButton(ButtonText(mbCancel), QDialogButtonBox::RejectRole);
      QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
      QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
      layout->addWidget(box);
    } else {
      dialog.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
      // The popup is sized before it is placed, so DatePopupPosition gets its real size.
      dialog.adjustSize();
      const QPoint below = request.under.bottomLeft() + QPoint(0, 1);
      dialog.move(DatePopupPosition(request.under, dialog.size(), MonitorAt(below)));
    }
    // In both modes, activating a day accepts the dialog, which is why the popup needs no buttons.
    QObject::connect(calendar, &QCalendarWidget::activated, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) return false;
    request.date = calendar->selectedDate();
    return true;
  }
};

// A function-local static, so the slot exists whenever it is first used, regardless of static
// initialisation order.
std::unique_ptr<DialogProvider>& Provider() {
  static std::unique_ptr<DialogProvider> provider;
  return provider;
}

}  // namespace

QWidget* NewDateCalendar(QWidget* parent) { return new TDateCalendar(parent); }

DialogProvider::~DialogProvider() = default;

// Creates the Qt provider whenever the slot is empty, including after SetDialogProvider(nullptr).
DialogProvider& Dialogs() {
  std::unique_ptr<DialogProvider>& provider = Provider();
  if (!provider) provider = std::make_unique<QtDialogProvider>();
  return *provider;
}

// The caller receives ownership of the previous provider, which may be null if Dialogs() was never
// called.
std::unique_ptr<DialogProvider> SetDialogProvider(std::unique_ptr<DialogProvider> provider) {
  std::swap(Provider(), provider);
  return provider;
}

// ---- hooks ----------------------------------------------------------------------------------

namespace {

// Words of Qt's file dialog that Qt's Spanish catalogue lacks (the file type column).
class TMissingQtWords : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char*, int) const override {
    static const std::pair<const char*, const char*> words[] = {{"Folder", "Carpeta"},
                                                                {"Drive", "Unidad"},
                                                                {"Shortcut", "Acceso directo"},
                                                                {"Unknown", "Desconocido"},
                                                                {"File Folder", "Carpeta"}};
    // Answers only the file icon provider's context. Any other text gets an empty string, which
    // means no translation, so other translators or the English text apply.
    if (qstrcmp(context, "QAbstractFileIconProvider") != 0) return QString();
    for (const auto& [english, spanish] : words)
      if (qstrcmp(sourceText, english) == 0) return QString::fromUtf8(spanish);
    return QString();
  }
};

// Once the Qt catalogue has loaded, later calls return at once. A failed load leaves the guard
// unset, so a later call installs the word table again and retries.
void LoadSpanishTranslation() {
  static QTranslator* translator = nullptr;
  if (translator) return;
  QCoreApplication::installTranslator(new TMissingQtWords(qApp));
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* loaded = new QTranslator(qApp);
  // On failure it warns, deletes the unused translator and leaves Qt's dialogs in English, while
  // the word table stays installed.
  if (!loaded->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
    qWarning("Sin traducción de Qt al español en %s: los diálogos de Qt quedan en inglés", qUtf8Printable(folder));
    delete loaded;
    return;
  }
  QCoreApplication::installTranslator(loaded);
  translator = loaded;
}

}  // namespace

// Each hook calls Dialogs() when it runs, so a provider swapped in later is still used. MessageDlg
// ignores its int argument.
void InstallDialogHooks(TAppHooks& hooks) {
  LoadSpanishTranslation();
  hooks.MessageDlg = [](const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgButtons byDefault) {
    return Dialogs().Message(MessageCaption(type), msg, type, buttons, byDefault);
  };
  // Shows the message under the application's title with no icon and OK only.
  hooks.ShowMessage = [](const QString& msg) { Dialogs().Message(ApplicationTitle(), msg, mtCustom, mbOK, 0); };
  hooks.InputQuery = [](const QString& caption, const QString& prompt, QString& value) {
    return Dialogs().Input(caption, prompt, value);
  };
}

// ---- components -------------------------------------------------------------------------------

TOpenDialog::TOpenDialog(ComponentCore* owner) : TComponent(owner) {}

// Maps the options onto a file request, taking the initial folder from FileName when InitialDir is
// empty. Nothing changes on cancel. On success each file gets DefaultExt, FileName becomes the
// first file, and FilterIndex changes only when the chosen filter is found.
bool TOpenDialog::Execute() {
  TFileRequest request;
  request.save = save_;
  request.multiple = Options & ofAllowMultiSelect;
  request.overwritePrompt = Options & ofOverwritePrompt;
  request.title = Title;
  request.initialDir = InitialDir.isEmpty() ? ExtractFileDir(FileName) : InitialDir;
  request.fileName = FileName;
  request.filter = QtFileFilter(Filter);
  const QStringList filters = request.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
  // FilterIndex counts from 1: with "A (*.a);;B (*.b)", a value of 2 preselects "B (*.b)". A value
  // of 0 or one past the end gives an empty string, and no filter is preselected.
  request.selectedFilter = filters.value(FilterIndex - 1);
  if (!Dialogs().File(request)) return false;
  Files.clear();
  for (const QString& file : request.files) Files << WithDefaultExt(file, DefaultExt);
  FileName = Files.value(0);
  const int index = int(filters.indexOf(request.selectedFilter));
  if (index >= 0) FilterIndex = index + 1;
  return true;
}

// Differs from the open dialog only in save_, which Execute turns into save mode.
TSaveDialog::TSaveDialog(ComponentCore* owner) : TOpenDialog(owner) { save_ = true; }

TColorDialog::TColorDialog(ComponentCore* owner) : TComponent(owner) {}

// Color is edited in place and left untouched on cancel.
bool TColorDialog::Execute() { return Dialogs().Color(Color); }

// When the chosen folder does not exist, the user is asked whether to create it. directory stays
// unchanged if the user declines or creation fails.
bool SelectDirectory(const QString& caption, QString& directory) {
  QString chosen = directory;
  if (!Dialogs().Folder(caption, chosen)) return false;
  if (!DirectoryExists(chosen)) {
    const QString question = QStringLiteral("La carpeta \"%1\" no existe. ¿Desea crearla?").arg(chosen);
    if (Dialogs().Message(MessageCaption(mtConfirmation), question, mtConfirmation, mbYesNo, 0) != mrYes) return false;
    if (!ForceDirectories(chosen)) {
      Dialogs().Message(MessageCaption(mtError), QStringLiteral("No se puede crear la carpeta \"%1\"").arg(chosen),
                        mtError, mbOK, 0);
      return false;
    }
  }
  directory = chosen;
  return true;
}

// QRect's right and bottom are inclusive, hence the +1s. Example: for a control at y 700 with
// height 20, a popup 200 high and a monitor whose bottom is 767, y starts at 720; 920 exceeds 768,
// so the popup opens above at y 500. x shifts left to align right edges when it overflows, then is
// clamped to no less than 0 and to keep the right edge on the monitor.
QPoint DatePopupPosition(const QRect& control, const QSize& popup, const QRect& monitor) {
  int x = control.left();
  int y = control.bottom() + 1;
  if (y + popup.height() > monitor.bottom() + 1) y = control.top() - popup.height();
  if (x + popup.width() > monitor.right() + 1) x -= popup.width() - control.width();
  x = std::max(0, x);
  x = std::min(x, monitor.right() + 1 - popup.width());
  return QPoint(x, y);
}

// With a control, the popup opens against the control's rect in global coordinates; without one, a
// titled dialog is shown. date changes only on accept.
bool ChooseDate(QWidget* control, const QString& caption, QDate& date) {
  TDateRequest request;
  request.caption = caption;
  request.date = date;
  if (control) request.under = QRect(control->mapToGlobal(QPoint(0, 0)), control->size());
  if (!Dialogs().Date(request)) return false;
  date = request.date;
  return true;
}

}  // namespace ov
