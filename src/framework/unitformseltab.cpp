#include "framework/unitformseltab.h"

#include "datasets/kelfields.h"
#include "framework/kelactions.h"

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

}  // namespace ov
