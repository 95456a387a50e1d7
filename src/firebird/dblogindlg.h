#pragma once
// The login dialogs of the data-access layer (GUI target ov_firebird_gui).

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ov {

// Login form: the database (or server) name, user name and password, OK and Cancel.
class TIBLoginDlg : public QDialog {
 public:
  explicit TIBLoginDlg(QWidget* parent = nullptr);

  QFrame* Bevel1;
  QLabel* Label1;
  QLabel* DatabaseName;
  QLabel* Label2;
  QLineEdit* UserName;
  QLabel* Label3;
  QLineEdit* Password;
  QPushButton* Button2;
  QPushButton* Button1;
};

// Installs the two dialogs as the login hooks of the data-access layer (ibutils.h).
void InstallIBLoginDialogs();

}  // namespace ov
