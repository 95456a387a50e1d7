// The connection's side of the database menus: the base name under which a form is recorded
// (TDM::ProtocolizarFormulario) and found by the commands (TDM::EjecutarComando).
#pragma once

#include <QString>

namespace ov {

class TForm;

// The form's name without a numeric suffix ("FormCabLinDet_2" -> "FormCabLinDet"), so that
// numbered copies of a form share one record.
QString NombreBaseForm(const TForm* Form);

}  // namespace ov
