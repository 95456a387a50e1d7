// A child form that hands a chosen row to the field that asked for it.
#pragma once

#include "framework/unitformchild.h"

#include <QPointer>

namespace ov {

class TDBGrid;
class TField;

class TFormSel : public TFormChild {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TFormChild::TFormChild;

  // The grid whose selected rows make a multiple choice.
  TDBGrid* GridSeleccion = nullptr;

  TField* Campo() const;
  // With a field the choice is taken when the form closes; without one closing writes nothing.
  void SetCampo(TField* Value);
  // The before-close handler: unless cancelled, the current row's value (or the selected rows'
  // values joined by the field's multi-select delimiter) goes into Campo, whose dataset is put
  // into edit first and posted by the owner form. Raises when the row is marked NO_F6 or when
  // Campo's dataset cannot be edited; nothing is written then.
  void TomarSeleccion(QObject* Sender);
  // Enter on the first visible column of a grid (not while inserting) accepts the form.
  void ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm, bool& ProcesarMenuBD,
                     bool& AnularTecla) override;

 protected:
  void CreateComponents() override;

 private:
  QPointer<TField> campo_;
};

}  // namespace ov
