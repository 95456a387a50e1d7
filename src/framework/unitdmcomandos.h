// The connection's side of the database menus: the program version that forms are recorded
// for (TDM::ProtocolizarFormulario), and the base name and code of a form.
#pragma once

#include <QString>

namespace ov {

class TForm;

// The version of the running program (its file version unless set).
QString VersionPrograma();
void SetVersionPrograma(const QString& Version);

// The form's name without a numeric suffix ("FormCabLinDet_2" -> "FormCabLinDet"), so that
// numbered copies of a form share one record.
QString NombreBaseForm(const TForm* Form);

}  // namespace ov
