/*
 * The activity-centre form comes wholly from the arguments TFormFicha's constructor is given.
 */
#include "app/unitformcentroactividad.h"

namespace ov {

TFormCentroActividad::TFormCentroActividad(ComponentCore* owner)
    : TFormFicha(owner, QStringLiteral("Centros de actividad"), QStringLiteral("OV_CENTRO_ACTIVIDAD"),
                 {"CODIGO", "NOMBRE", "COD_ALMACEN"}) {}

}  // namespace ov
