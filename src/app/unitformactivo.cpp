/*
 * The assets form comes wholly from the arguments TFormFicha's constructor is given.
 */
#include "app/unitformactivo.h"

namespace ov {

TFormActivo::TFormActivo(ComponentCore* owner)
    : TFormFicha(owner, QStringLiteral("Activos"), QStringLiteral("OV_ACTIVO"),
                 {"CODIGO", "NOMBRE", "COD_CENTRO_ACTIVIDAD"}) {}

}  // namespace ov
