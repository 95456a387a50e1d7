// Activos by keyboard: a new asset typed into the record view and left with Escape, for the suites
// of each user.
#pragma once

#include "guitestsupport.h"

#include "framework/unitdlgmsg.h"
#include "framework/unitformcablindet.h"

#include <QTest>

namespace ov::test {

// In Activos shown in its list: F3 (a new asset in the record view), `codigo`, Tab (leaving the
// code stores the asset), `nombre` when given, and Escape, a question answered by its Sí or No
// button or by Return. The questions' texts.
enum class Respuesta { kSi, kNo, kReturn };
inline QStringList EscapeEnActivoNuevo(TFormCabLinDet* form, const QString& codigo, const QString& nombre,
                                       Respuesta respuesta) {
  using namespace ov::testing;
  KeyTo(form, Qt::Key_F3);
  ProcessPosted();
  KeysTo(form, codigo);
  KeyTo(form, Qt::Key_Tab);
  ProcessPosted();
  if (!nombre.isEmpty()) KeysTo(form, nombre);
  QStringList preguntas;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    preguntas << dlg.LblMsg->Caption();
    switch (respuesta) {
      case Respuesta::kSi: dlg.BtnAceptar->click(); break;
      case Respuesta::kNo: dlg.BtnCancelar->click(); break;
      case Respuesta::kReturn: KeyTo(&dlg, Qt::Key_Return); break;
    }
  });
  KeyTo(form, Qt::Key_Escape);
  ProcessPosted();
  return preguntas;
}

}  // namespace ov::test
