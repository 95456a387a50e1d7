/*
 * Builds a fixed-layout login form and wires it into the data-access layer as its database and
 * server login prompts. The constructor places every widget at absolute positions through the
 * small Place helpers. DatabaseLogin and ServerLogin each fill in a dialog on the stack and hand
 * it to RunLogin, which shows it modally and copies the entered values back only when OK is
 * pressed. InstallIBLoginDialogs must be called before the layer can use either prompt.
 */
#include "firebird/dblogindlg.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "firebird/ibutils.h"

namespace ov {

namespace {

// Names and positions any widget and returns it with its own type, so the callers can keep
// configuring it.
template <typename W>
W* Place(W* widget, const char* name, int left, int top) {
  widget->setObjectName(QLatin1String(name));
  widget->move(left, top);
  return widget;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* label = Place(new QLabel(text, parent), name, left, top);
  label->adjustSize();
  return label;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* edit = Place(new QLineEdit(parent), name, left, top);
  edit->resize(width, height);
  return edit;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& text, int left, int top) {
  auto* button = Place(new QPushButton(text, parent), name, left, top);
  button->resize(75, 25);
  return button;
}

// Does nothing when there is no primary screen; otherwise moves the widget so its centre lands on
// the centre of the screen's usable area.
void CenterOnScreen(QWidget* widget) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    widget->move(screen->availableGeometry().center() - widget->rect().center());
}

// Shows the form modally; on OK takes the user name and password.
bool RunLogin(TIBLoginDlg& dialog, const QString& userName, QString& userOut, QString& passwordOut) {
  dialog.UserName->setText(userName);
  // Focus moves to the user name only when that field can be typed in and is blank; otherwise the
  // password field keeps the focus the constructor gave it.
  if (dialog.UserName->isEnabled() && userName.isEmpty()) dialog.UserName->setFocus();
  CenterOnScreen(&dialog);
  // On Cancel the output strings are left as they were.
  if (dialog.exec() != QDialog::Accepted) return false;
  userOut = dialog.UserName->text();
  passwordOut = dialog.Password->text();
  return true;
}

bool DatabaseLogin(const QString& databaseName, QString& userName, QString& password, bool userNameReadOnly) {
  TIBLoginDlg dialog(QApplication::activeWindow());
  dialog.DatabaseName->setText(databaseName);
  dialog.DatabaseName->adjustSize();
  // A read-only user name is shown but cannot be edited, so the passed-in name is what comes back.
  dialog.UserName->setEnabled(!userNameReadOnly);
  return RunLogin(dialog, userName, userName, password);
}

bool ServerLogin(const QString& serverName, QString& userName, QString& password) {
  TIBLoginDlg dialog;
  dialog.setWindowTitle(QStringLiteral("Firebird Server Login"));
  dialog.Label1->setText(QStringLiteral("Server Name: "));
  dialog.Label1->adjustSize();
  dialog.DatabaseName->setText(serverName);
  dialog.DatabaseName->adjustSize();
  return RunLogin(dialog, userName, userName, password);
}

}  // namespace

TIBLoginDlg::TIBLoginDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("IBLoginDlg"));
  setWindowTitle(QStringLiteral("Database Login"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
  setFixedSize(385, 230);
  Bevel1 = Place(new QFrame(this), "Bevel1", 15, 15);
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->resize(356, 169);
  Label1 = NewLabel(this, "Label1", QStringLiteral("Database:"), 32, 40);
  DatabaseName = NewLabel(this, "DatabaseName", QString(), 121, 42);
  Label2 = NewLabel(this, "Label2", QStringLiteral("User  Name:"), 34, 87);
  UserName = NewEdit(this, "UserName", 144, 87, 195, 27);
  Label3 = NewLabel(this, "Label3", QStringLiteral("Password:"), 35, 135);
  Password = NewEdit(this, "Password", 144, 129, 190, 27);
  Password->setEchoMode(QLineEdit::Password);
  Password->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  Button2 = NewButton(this, "Button2", QStringLiteral("OK"), 216, 192);
  // As the default button, OK is triggered by Enter from either edit field.
  Button2->setDefault(true);
  Button1 = NewButton(this, "Button1", QStringLiteral("Cancel"), 297, 192);
  connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
  Password->setFocus();
}

void InstallIBLoginDialogs() { SetLoginDialogHooks(&DatabaseLogin, &ServerLogin); }

}  // namespace ov
