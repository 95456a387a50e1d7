#include "app/unitdmprincipalov.h"

#include "app/unitdmov.h"

namespace ov {

TDMPrincipalOV::TDMPrincipalOV(ComponentCore* owner) : TDMPrincipal(owner) {
  // The installation's code of this program (its menus and forms are stored under it).
  CodAplicacion = QStringLiteral("OVANTA");
  ClaseConexion = [](TDMPrincipal* principal) -> TDM* { return CreateDesigned<TDMOV>(principal); };
}

}  // namespace ov
