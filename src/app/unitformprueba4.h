// The developer's test form: the name of the focused control and pages switched from the keyboard.
#pragma once

#include "framework/unitkelformbase.h"

namespace ov {

class TMemo;
class TPageControl;

class TFormPrueba4 : public TKelFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormPrueba4(ComponentCore* owner = nullptr);

  // Ctrl+PgDn and Ctrl+PgUp select the next and previous page (wrapping); after them and on F11
  // a message names the active control. The key goes on in every case.
  void FormKeyDown(QObject* Sender, int& Key, TShiftState Shift);

 protected:
  void CreateComponents() override;

 private:
  TMemo* Memo(const QString& nombre, QWidget* padre);

  TPageControl* pageControl2_ = nullptr;
};

}  // namespace ov
