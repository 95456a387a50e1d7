#include "app/unitdmprincipalov.h"

#include "app/unitdmov.h"

namespace ov {

TDMPrincipalOV::TDMPrincipalOV(ComponentCore* owner) : TDMPrincipal(owner) {
  ClaseConexion = [](TDMPrincipal* principal) -> TDM* { return CreateDesigned<TDMOV>(principal); };
}

}  // namespace ov
