/*
 * Manages the users: each header row is a user in USUARIO, and the lines are that user's rows in
 * OV_USUARIO_PRIV, linked by its code. FormCreate adds handlers with Antes, so each runs before
 * whatever handler the dataset already had. Inserting a user records its code in BeforePost and
 * shows the server statements in AfterPost. Deleting one records it in BeforeDelete and shows the
 * statements in AfterDelete, because the program's table row alone grants or revokes nothing on
 * the server.
 */
#include "app/unitformusuario.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ibdatabase.h"
#include "platform/apphooks.h"
#include "platform/gui/extctrls.h"

namespace ov {

namespace {

// A handler run before the one the dataset had.
void Antes(TDataSetNotifyEvent& Evento, TDataSetNotifyEvent Nuevo) {
  // The previous handler is captured by value, and the new one runs first. Calling Antes again on
  // the same event nests another layer in front.
  Evento = [nuevo = std::move(Nuevo), anterior = Evento](TDataSet* DataSet) {
    nuevo(DataSet);
    if (anterior) anterior(DataSet);
  };
}

}  // namespace

QString AvisoUsuarioNuevo(const QString& Codigo) {
  // The quoted form goes into the SQL statements, while the plain code is used in the sentence.
  const QString nombre = QuoteIdentifier(Codigo, true);
  return QStringLiteral(
             "El usuario %1 está en la lista del programa, pero aún no puede entrar. Falta que el administrador "
             "de la base de datos, como SYSDBA (en isql-fb), le dé una cuenta del servidor y un rol:\n\n"
             "create user %2 password '...';\ngrant OVANTA_USUARIO to %2;\ncommit;\n\n"
             "Para un administrador, OVANTA_ADMIN en lugar de OVANTA_USUARIO. La contraseña es la que el "
             "usuario escribirá al entrar.")
      .arg(Codigo, nombre);
}

QString AvisoUsuarioBorrado(const QString& Codigo) {
  const QString nombre = QuoteIdentifier(Codigo, true);
  return QStringLiteral(
             "El usuario %1 ya no está en la lista del programa, pero aún puede entrar: lo que deja entrar es su "
             "rol y su cuenta del servidor. Para que no entre, el administrador de la base de datos, como SYSDBA "
             "(en isql-fb):\n\nrevoke OVANTA_USUARIO from %2;\nrevoke OVANTA_ADMIN from %2;\ncommit;\n\n"
             "y, si ya no va a usar la base de datos, drop user %2;")
      .arg(Codigo, nombre);
}

TFormUsuario::TFormUsuario(ComponentCore* owner)
    : TFormFicha(owner, QStringLiteral("Usuarios"), QStringLiteral("USUARIO"), {"CODIGO", "NOMBRE"}) {}

void TFormUsuario::CreateComponents() {
  TFormFicha::CreateComponents();
  PanelCab->SetHeight(96);
  PanelLin->SetHeight(230);
  // Lin follows DSCab, so its lines belong to the current user.
  Lin->SetDataSource(DSCab);
}

void TFormUsuario::FormCreate(QObject* Sender) {
  TFormFicha::FormCreate(Sender);
  SentenciasDeTabla(Lin, IBT()->DefaultDatabase(), QStringLiteral("OV_USUARIO_PRIV"),
                    QStringLiteral("COD_USUARIO = :CODIGO"));
  // Both columns are the key: the group of a row changes by its old key.
  Lin->SetModifySQL(
      {QStringLiteral("update OV_USUARIO_PRIV set COD_GRUPO_PRIV = :COD_GRUPO_PRIV "
                      "where COD_USUARIO = :OLD_COD_USUARIO and COD_GRUPO_PRIV = :OLD_COD_GRUPO_PRIV")});
  // A user's groups are the header's: its code is not typed into a line, and every line takes it.
  Antes(Lin->AfterOpen,
        [](TDataSet* DataSet) { DataSet->FieldByName(QStringLiteral("COD_USUARIO"))->SetReadOnly(true); });
  // Every line takes the header's code just before it posts, whatever the line held.
  Antes(Lin->BeforePost, [this](TDataSet* DataSet) {
    DataSet->FieldByName(QStringLiteral("COD_USUARIO"))
        ->SetValue(Cab->FieldByName(QStringLiteral("CODIGO"))->AsVariant());
  });
  // The row is the program's only: what the server still needs is said where a user is made or deleted.
  Antes(Cab->BeforePost, [this](TDataSet* DataSet) {
    // Only an insert records the code; an edit clears it, so no message follows.
    nuevo_ = DataSet->State() == dsInsert ? DataSet->FieldByName(QStringLiteral("CODIGO"))->AsString() : QString();
  });
  Antes(Cab->AfterPost, [this](TDataSet*) {
    // std::exchange empties nuevo_ before the dialog, so the message is shown once per new user.
    if (!nuevo_.isEmpty()) MessageDlg(AvisoUsuarioNuevo(std::exchange(nuevo_, QString())), mtInformation, mbOK);
  });
  // The code is kept before the row is gone. If the delete fails, AfterDelete does not run, and
  // the next BeforeDelete overwrites the code.
  Antes(Cab->BeforeDelete,
        [this](TDataSet* DataSet) { borrado_ = DataSet->FieldByName(QStringLiteral("CODIGO"))->AsString(); });
  Antes(Cab->AfterDelete, [this](TDataSet*) {
    if (!borrado_.isEmpty()) MessageDlg(AvisoUsuarioBorrado(std::exchange(borrado_, QString())), mtInformation, mbOK);
  });
}

}  // namespace ov
