// The internal data dictionary: the table of tables (Z_DIC_TABLAS) in the header grid and the
// columns of the current table (Z_DIC_CAMPOS) in the lines. "Generar script" puts on the
// clipboard a script that repeats the hand-made settings in another database; "Abrir" shows the
// current table or procedure.
#pragma once

#include "framework/unitformcablindet.h"

namespace ov {

class TDBGrid;
class TSplitter;

class TFormDicInterno : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Only an administrator writes it.
  bool SoloAdministrador() const override { return true; }
  explicit TFormDicInterno(ComponentCore* owner = nullptr);

  TDBGrid* GridCab = nullptr;
  TSplitter* SplitterCab = nullptr;

  // The dictionary script: labels, lookups, help, descriptions and flags of every table, each
  // statement ended by ";" and CR LF, values as SQL literals, "COMMIT" at the end.
  QString ScriptDiccionario();
  // Puts the dictionary script on the clipboard.
  void Calcular1Click(QObject* Sender);
  // Opens the current table or view in a read-only grid, a procedure in the report form.
  void Confirmar1Click(QObject* Sender);

 protected:
  void CreateComponents() override;
  // The layout keeps the header's height too (at least 10).
  void XMLPropStorageRestoreProperties(QObject* Sender) override;
  void XMLPropStorageSaveProperties(QObject* Sender) override;
};

}  // namespace ov
