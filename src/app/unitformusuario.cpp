#include "app/unitformusuario.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "firebird/ibdatabase.h"
#include "platform/gui/extctrls.h"

namespace ov {

TFormUsuario::TFormUsuario(ComponentCore* owner)
    : TFormFicha(owner, QStringLiteral("Usuarios"), QStringLiteral("USUARIO"), {"CODIGO", "NOMBRE"}) {}

void TFormUsuario::CreateComponents() {
  TFormFicha::CreateComponents();
  PanelCab->SetHeight(96);
  PanelLin->SetHeight(230);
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
}

}  // namespace ov
