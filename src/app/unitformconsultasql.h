// The SQL console: a statement, a table or procedure name, or a name after "T:" (grid) or "G:"
// (report) is typed and accepted. What returns rows opens in a new form; anything else runs after
// a confirmation and is committed.
#pragma once

#include "framework/unitformcablindet.h"

namespace ov {

class TLabel;
class TMemo;

class TFormConsultaSQL : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormConsultaSQL(ComponentCore* owner = nullptr);

  TLabel* LblSql = nullptr;
  TMemo* MemoSql = nullptr;

  // Interprets and runs the memo's text. Errors reach the caller with nothing committed and the
  // text left in the memo; the engine's start with "Error en la instrucción:". A statement that
  // changes rows tells how many.
  void BtnAceptarClick(QObject* Sender);

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
  // The memo takes what is typed at once.
  void DoShow() override;

 private:
  void Interpretar();
};

}  // namespace ov
