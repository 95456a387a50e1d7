// The sales delivery notes: number and accrual date, and below them the lines; a new line takes
// the note's number and the next line number and is written at once.
#pragma once

#include "app/unitformficha.h"

namespace ov {

class TFormAlbaranVenta : public TFormFicha {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormAlbaranVenta(ComponentCore* owner = nullptr);

  // A new line's note number: the header's.
  void LinInicRegistro(QObject* Sender);

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
};

}  // namespace ov
