// Dialogs: filters, default extensions, the folder prompt, date popup placement and calendar
// colours, Spanish buttons of the real message box, and the hooks reaching the provider.
#include "guitestsupport.h"
#include "platform/apphooks.h"
#include "platform/fileutils.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "scripteddialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

using testing::CountNear;
using testing::ScriptedDialogs;

// The toolkit's "label|pattern|label|pattern" becomes Qt's "label (patterns);;label (patterns)". A
// ';' and the spaces after it become one space, "*.*" becomes "*", and a text without a '|'
// pattern gives an empty filter.
TEST(DialogsTest, FilterConversion) {
  struct Case {
    const char* toolkit;
    const char* qt;
  } cases[] = {
      {"Textos|*.txt", "Textos (*.txt)"},
      {"Hojas|*.xls;*.xlsx|Todos|*.*", "Hojas (*.xls *.xlsx);;Todos (*)"},
      {"Imágenes (bmp, png)|*.bmp; *.png", "Imágenes (bmp, png) (*.bmp *.png)"},
      {"", ""},
      {"Sin patrón", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(QtFileFilter(QString::fromUtf8(c.toolkit)), QString::fromUtf8(c.qt)) << c.toolkit;
}

// The extension is added only when the chosen name has none. A leading dot in DefaultExt is not
// doubled, "informe.txt" is kept, an empty DefaultExt adds nothing, and the dot in the folder
// "v1.2" does not count.
TEST(DialogsTest, SaveDialogAddsTheDefaultExtension) {
  struct Case {
    const char* chosen;
    const char* defaultExt;
    const char* fileName;
  } cases[] = {
      {"/tmp/informe", "csv", "/tmp/informe.csv"},           {"/tmp/informe", ".csv", "/tmp/informe.csv"},
      {"/tmp/informe.txt", "csv", "/tmp/informe.txt"},       {"/tmp/informe", "", "/tmp/informe"},
      {"/tmp/v1.2/informe", "csv", "/tmp/v1.2/informe.csv"},
  };
  for (const Case& c : cases) {
    // One scope per case, so each iteration's file answer is used exactly once.
    ScriptedDialogs::Scope dialogs;
    TSaveDialog dialog;
    dialog.Title = QStringLiteral("Exportar");
    dialog.Filter = QStringLiteral("CSV|*.csv|Todos|*.*");
    dialog.FilterIndex = 2;
    dialog.DefaultExt = QString::fromLatin1(c.defaultExt);
    dialogs->file.push_back([&](TFileRequest& request) {
      EXPECT_TRUE(request.save);
      EXPECT_EQ(request.title, QStringLiteral("Exportar"));
      EXPECT_EQ(request.filter, QStringLiteral("CSV (*.csv);;Todos (*)"));
      EXPECT_EQ(request.selectedFilter, QStringLiteral("Todos (*)"));
      request.files = {QString::fromLatin1(c.chosen)};
      request.selectedFilter = QStringLiteral("CSV (*.csv)");
      return true;
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, QString::fromLatin1(c.fileName)) << c.chosen;
    EXPECT_EQ(dialog.FilterIndex, 1);
  }
  ScriptedDialogs::Scope dialogs;
  // A cancelled open dialog returns false and keeps the earlier FileName.
  dialogs->file.push_back([](TFileRequest&) { return false; });
  TOpenDialog open;
  open.FileName = QStringLiteral("/tmp/antes.txt");
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, QStringLiteral("/tmp/antes.txt"));
}

TEST(DialogsTest, TheFolderChooserAsksBeforeCreatingAFolder) {
  QTemporaryDir dir;
  const QString missing = dir.filePath(QStringLiteral("nueva/carpeta"));
  // The same missing folder is asked about twice; mrNo comes first, so the folder does not yet
  // exist when mrYes is asked.
  for (const TModalResult answer : {mrNo, mrYes}) {
    ScriptedDialogs::Scope dialogs;
    dialogs->folder.push_back([&](QString& folder) {
      folder = missing;
      return true;
    });
    dialogs->message.push_back([&](const QString&, const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
      EXPECT_EQ(text, QStringLiteral("La carpeta \"%1\" no existe. ¿Desea crearla?").arg(missing));
      EXPECT_EQ(type, mtConfirmation);
      EXPECT_EQ(buttons, mbYesNo);
      return answer;
    });
    QString chosen = dir.path();
    // Declining gives false, creates nothing and keeps chosen. Accepting creates the nested
    // "nueva/carpeta" and returns it.
    EXPECT_EQ(SelectDirectory(QStringLiteral("Carpeta de exportación"), chosen), answer == mrYes);
    EXPECT_EQ(DirectoryExists(missing), answer == mrYes);
    EXPECT_EQ(chosen, answer == mrYes ? missing : dir.path());
  }
  ScriptedDialogs::Scope dialogs;  // an existing folder asks nothing
  dialogs->folder.push_back([&](QString& folder) {
    folder = dir.path();
    return true;
  });
  // chosen starts empty, and the provider's folder replaces it.
  QString chosen;
  EXPECT_TRUE(SelectDirectory(QStringLiteral("Carpeta"), chosen));
  EXPECT_EQ(chosen, dir.path());
}

TEST(DialogsTest, DatePopupPlacement) {
  const QRect monitor(0, 0, 800, 600);
  const QSize popup(220, 180);
  // On the 800x600 monitor with a 220x180 popup: below, y = 100+21 = 121. With no room, 500+21+180
  // passes 600, so the popup goes above at 500-180 = 320. At the right edge, 650+220 passes 800,
  // so the popup's right edge meets the control's at 770-220 = 550. In the last case 850-220 = 630
  // still overflows, so it is clamped to 800-220 = 580.
  struct Case {
    const char* what;
    QRect control;
    QPoint expected;
  } cases[] = {
      {"below", QRect(100, 100, 120, 21), QPoint(100, 121)},
      {"above without room below", QRect(100, 500, 120, 21), QPoint(100, 320)},
      {"shifted left at the right edge", QRect(650, 100, 120, 21), QPoint(550, 121)},
      {"clamped at the left", QRect(-30, 100, 10, 21), QPoint(0, 121)},
      {"shifted left then clamped at the right", QRect(750, 100, 100, 21), QPoint(580, 121)},
  };
  // The second monitor spans x 800 to 1600 and y 0 to 800. Below, 721+180 passes 800, so y =
  // 700-180 = 520. Then 1620-220 = 1400 still overflows 1600, so x = 1600-220 = 1380.
  for (const Case& c : cases) EXPECT_EQ(DatePopupPosition(c.control, popup, monitor), c.expected) << c.what;
  // On a second monitor at the right of the first one: its own edges count.
  EXPECT_EQ(DatePopupPosition(QRect(1500, 700, 120, 21), popup, QRect(800, 0, 800, 800)), QPoint(1380, 520));
}

// With a control, the request carries that control's global rectangle as under; without one, under
// is empty and the caption is passed on.
TEST(DialogsTest, ChooseDateUnderTheControlOrInTheDialog) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetBounds(0, 0, 300, 200);
  auto* edit = new TEdit(form.get(), form.get());
  edit->SetBounds(20, 30, 120, 21);
  edit->show();
  ASSERT_TRUE(testing::ShowAndActivate(form.get(), QPoint(100, 100)));
  ScriptedDialogs::Scope dialogs;
  dialogs->date.push_back([&](TDateRequest& request) {
    EXPECT_EQ(request.under, QRect(edit->mapToGlobal(QPoint(0, 0)), QSize(120, 21)));
    EXPECT_EQ(request.date, QDate(2026, 12, 14));
    request.date = QDate(2026, 12, 24);
    return true;
  });
  dialogs->date.push_back([&](TDateRequest& request) {
    EXPECT_TRUE(request.under.isEmpty());
    EXPECT_EQ(request.caption, QStringLiteral("Seleccionar fecha"));
    return false;
  });
  QDate date(2026, 12, 14);
  EXPECT_TRUE(ChooseDate(edit, QString(), date));
  EXPECT_EQ(date, QDate(2026, 12, 24));
  // A declined request leaves the date the first call set.
  EXPECT_FALSE(ChooseDate(nullptr, QStringLiteral("Seleccionar fecha"), date));
  EXPECT_EQ(date, QDate(2026, 12, 24));
}

TEST(DialogsTest, CalendarPaintsWeekendsRedAndOtherMonthsSilver) {
  std::unique_ptr<QWidget> holder(new QWidget);
  auto* calendar = static_cast<QCalendarWidget*>(NewDateCalendar(holder.get()));
  calendar->setSelectedDate(QDate(2026, 12, 14));  // December 2026 starts on a Tuesday
  calendar->resize(280, 220);
  holder->resize(280, 220);
  holder->show();
  EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
  const QImage shot = testing::SaveScreenshot(holder.get(), QStringLiteral("date-popup"));
  // Rows from y=60 down form the body. The weekend region is the last two sevenths of the width,
  // and the week region is the first five sevenths less 2 pixels at their boundary.
  const QRect body(0, 60, shot.width(), shot.height() - 60);
  const QRect weekendColumns(shot.width() * 5 / 7, 60, shot.width() * 2 / 7, shot.height() - 60);
  const QRect weekColumns(0, 60, shot.width() * 5 / 7 - 2, shot.height() - 60);
  EXPECT_GT(CountNear(shot, weekendColumns, QColor(255, 0, 0), 40), 20);
  EXPECT_EQ(CountNear(shot, weekColumns, QColor(255, 0, 0), 40), 0);
  EXPECT_GT(CountNear(shot, body, QColor(0xC0, 0xC0, 0xC0), 8), 20);  // 30 November, January days
}

// The file dialog's list: a folder's type and the modification date in Spanish.
TEST(DialogsTest, FileDialogListIsSpanish) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  QFileSystemModel model;
  const QModelIndex root = model.setRootPath(dir.path());
  // QFileSystemModel fills its rows asynchronously, so the test waits until the single "sub"
  // folder is listed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount(root) == 1; }));
  const QModelIndex sub = model.index(0, 0, root);
  // In QFileSystemModel, column 2 is the type and column 3 the modification date.
  EXPECT_EQ(model.data(sub.siblingAtColumn(2)).toString(), QStringLiteral("Carpeta"));
  const QString modified = model.data(sub.siblingAtColumn(3)).toString();
  // No English month abbreviation may appear in the date text.
  for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
    EXPECT_FALSE(modified.contains(QLatin1String(month))) << modified.toStdString();
}

// Return answers the box's default button: Yes unless the caller names another.
TEST(DialogsTest, ReturnAnswersTheDefaultButton) {
  // TMsgDlgButtons(0) names no default button, so Return answers Yes; naming mbNo makes Return
  // answer No.
  for (const auto& [porDefecto, respuesta] :
       {std::pair{TMsgDlgButtons(0), mrYes}, std::pair{TMsgDlgButtons(mbNo), mrNo}}) {
    // Queued before MessageDlg, since the box is modal and the step has to run while it is open.
    testing::ModalDriver::Instance().Next([](QWidget& window) { QTest::keyClick(&window, Qt::Key_Return); });
    EXPECT_EQ(MessageDlg(QStringLiteral("¿Eliminar registro?"), mtConfirmation, mbYesNoCancel, 0, porDefecto),
              respuesta);
  }
}

TEST(DialogsTest, MessageBoxesHaveSpanishButtons) {
  QStringList seen;
  // The step checks the title, the text and every button label, then clicks No.
  testing::ModalDriver::Instance().Next([&](QWidget& window) {
    auto* box = qobject_cast<QMessageBox*>(&window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirmación"));
    EXPECT_EQ(box->text(), QStringLiteral("¿Eliminar registro?"));
    for (QAbstractButton* button : box->buttons()) seen << button->text();
    for (QAbstractButton* button : box->buttons())
      if (button->text() == QStringLiteral("No")) button->click();
  });
  EXPECT_EQ(MessageDlg(QStringLiteral("¿Eliminar registro?"), mtConfirmation, mbYesNoCancel), mrNo);
  // Sorted, so the labels are compared whatever order the box shows them in.
  seen.sort();
  EXPECT_EQ(seen, (QStringList{"Cancelar", "No", "Sí"}));

  testing::ModalDriver::Instance().Next([&](QWidget& window) {
    QStringList texts;
    for (QAbstractButton* button : static_cast<QMessageBox&>(window).buttons()) texts << button->text();
    texts.sort();
    EXPECT_EQ(texts, (QStringList{"Abortar", "Ignorar", "Reintentar"}));
    // Escape on the abort, retry and ignore box must answer mrIgnore.
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  EXPECT_EQ(MessageDlg(QStringLiteral("Fallo de disco"), mtError, mbAbort | mbRetry | mbIgnore), mrIgnore);
  // Each of these other button kinds must have a non-empty label.
  for (const TMsgDlgBtn b : {mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose, mbOK})
    EXPECT_FALSE(ButtonText(b).isEmpty());
  EXPECT_EQ(ButtonText(mbYesToAll), QStringLiteral("Sí a todo"));
}

TEST(DialogsTest, AnUnscriptedDialogFailsTheTestAndAnswersAsACancel) {
  TModalResult answer = mrNone;
  QString value = QStringLiteral("antes");
  bool accepted = true;
  // CaptureFailures collects the failures raised inside, and the scope ends inside the lambda, so
  // the leftover check is captured too.
  const QStringList failures = testing::CaptureFailures([&] {
    ScriptedDialogs::Scope dialogs;
    answer = MessageDlg(QStringLiteral("¿Eliminar registro?"), mtConfirmation, mbYesNo);
    accepted = InputQuery(QStringLiteral("Usuario"), QStringLiteral("Nombre:"), value);
  });
  // The unscripted message answered mrCancel; the unscripted input answered false and left value
  // untouched.
  EXPECT_EQ(answer, mrCancel);
  EXPECT_FALSE(accepted);
  EXPECT_EQ(value, QStringLiteral("antes"));
  ASSERT_EQ(failures.size(), 2);
  EXPECT_TRUE(failures[0].contains(QStringLiteral("unscripted message dialog: ¿Eliminar registro?")));
  EXPECT_TRUE(failures[1].contains(QStringLiteral("unscripted input dialog: Nombre:")));

  // One armed colour answer, never used: the end of the Scope reports exactly one failure.
  const QStringList unused = testing::CaptureFailures([] {
    ScriptedDialogs::Scope dialogs;
    dialogs->color.push_back([](TColor&) { return true; });
  });
  ASSERT_EQ(unused.size(), 1);
  EXPECT_TRUE(unused[0].contains(QStringLiteral("left unused")));
}

TEST(DialogsTest, LowerLayersReachTheProviderThroughTheHooks) {
  ScriptedDialogs::Scope dialogs;
  dialogs->message.push_back([](const QString& caption, const QString& text, TMsgDlgType, TMsgDlgButtons) {
    EXPECT_EQ(caption, QStringLiteral("Advertencia"));
    EXPECT_EQ(text, QStringLiteral("Stock insuficiente"));
    return mrOk;
  });
  dialogs->input.push_back([](const QString& caption, const QString& prompt, QString& value) {
    EXPECT_EQ(caption, QStringLiteral("Usuario"));
    EXPECT_EQ(prompt, QStringLiteral("Nombre:"));
    EXPECT_EQ(value, QStringLiteral("SYSDBA"));
    value = QStringLiteral("ANA");
    return true;
  });
  EXPECT_EQ(MessageDlg(QStringLiteral("Stock insuficiente"), mtWarning, mbOK), mrOk);
  QString value = QStringLiteral("SYSDBA");
  EXPECT_TRUE(InputQuery(QStringLiteral("Usuario"), QStringLiteral("Nombre:"), value));
  EXPECT_EQ(value, QStringLiteral("ANA"));

  // Without the hooks the headless defaults answer and the provider is not asked.
  const TAppHooks installed = AppHooks();
  // The hooks were copied just before being cleared and are restored at the end; no ASSERT lies in
  // between, so the restore is reached.
  AppHooks().MessageDlg = nullptr;
  AppHooks().InputQuery = nullptr;
  // Nothing else is armed, so a provider call here would fail as unscripted. The headless defaults
  // answer Cancel and false instead.
  EXPECT_EQ(MessageDlg(QStringLiteral("¿Guardar?"), mtConfirmation, mbYesNoCancel), mrCancel);
  EXPECT_FALSE(InputQuery(QStringLiteral("Usuario"), QStringLiteral("Nombre:"), value));
  AppHooks() = installed;
}

}  // namespace

}  // namespace ov
