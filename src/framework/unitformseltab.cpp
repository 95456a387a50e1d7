#include "framework/unitformseltab.h"

#include "datasets/kelfields.h"
#include "framework/kelactions.h"
#include "platform/dataset.h"

namespace ov {

namespace {

bool TieneDatosDeOjear(const TKelFieldSettings& campo) {
  return campo.OnSeleccion || !campo.OjearTabla().isEmpty() || !campo.OjearSQL().isEmpty();
}

}  // namespace

bool CampoTieneOjear(QObject* Control) {
  auto* campo = qobject_cast<TField*>(Control);
  if (!campo) campo = CampoDeControl(Control);
  if (!campo) return false;
  if (auto* texto = qobject_cast<TKelIBStringField*>(campo))
    return TieneDatosDeOjear(*texto) ||
           (texto->Size() == 8 && texto->FieldName().startsWith(QLatin1String("COLOR")));
  if (auto* entero = qobject_cast<TKelIntegerField*>(campo)) return TieneDatosDeOjear(*entero);
  return campo->IsBlob() || IsDateTimeType(campo->DataType());
}

bool LocalizarValor(TDataSet& DataSet, const QString& Texto, const QString& Delimitador, const QString& CampoPadre,
                    const QString& CampoClave, const QString& OjearCampo) {
  if (Delimitador.isEmpty() || OjearCampo.isEmpty() || CampoClave.isEmpty())
    return DataSet.Locate(OjearCampo, Texto, 0);
  const QString campos = CampoPadre + QLatin1Char(';') + OjearCampo;
  QVariant clave;
  for (const QString& pieza : Texto.split(Delimitador)) {
    if (!DataSet.Locate(campos, QVariantList{clave, pieza}, 0)) return false;
    clave = DataSet.FieldByName(CampoClave)->AsVariant();
  }
  return true;
}

QString RutaDeFila(TDataSet& DataSet, const QString& Campo, const QString& Delimitador, const QString& CampoPadre,
                   const QString& CampoClave) {
  const TBookmark fila = DataSet.GetBookmark();
  QStringList piezas{DataSet.FieldByName(Campo)->AsString()};
  // A stored cycle of parents ends the path where it repeats.
  QVariantList vistos{DataSet.FieldByName(CampoClave)->AsVariant()};
  for (QVariant padre = DataSet.FieldByName(CampoPadre)->AsVariant();
       !padre.isNull() && !vistos.contains(padre) && DataSet.Locate(CampoClave, padre, 0);
       padre = DataSet.FieldByName(CampoPadre)->AsVariant()) {
    vistos << padre;
    piezas.prepend(DataSet.FieldByName(Campo)->AsString());
  }
  DataSet.GotoBookmark(fila);
  return piezas.join(Delimitador);
}

}  // namespace ov
