// The editor of form templates: the template, its lines (pages, data items and grids) and each
// line's allowed values. Confirming a template runs the DDL that the database generates for it
// (the document table's columns and the template's print procedure); a confirmed template
// opens its documents.
#pragma once

#include "framework/unitformcablindet.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace ov {

class TKelDBEdit;
class TKelDBMemo;

// The statements in the rows (S_ORDEN, S_MANDATO) of a DDL procedure: only rows marked "S"
// count; a line ending with the terminator ends a statement (the terminator dropped), "SET TERM"
// lines change the terminator and are not statements; a statement left open at the end is kept.
QStringList RecogerMandatos(const std::vector<std::pair<QString, QString>>& Filas);

class TFormFormPlantilla : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  // Only an administrator writes it.
  bool SoloAdministrador() const override { return true; }
  using TFormCabLinDet::TFormCabLinDet;

  TKelDBEdit* KelDBEdit2 = nullptr;
  TKelDBEdit* EditNombre = nullptr;
  TKelDBEdit* EditGrupoEstad = nullptr;
  TKelDBMemo* MemoDescripcion = nullptr;

  // Confirms the current template (its DDL runs first; any error leaves it unconfirmed) or
  // unconfirms it.
  void Confirmar1Click(QObject* Sender);
  // Opens the documents of the current template, when it is confirmed.
  void Calcular1Click(QObject* Sender);

 protected:
  void CreateComponents() override;
  void Loaded() override;
  void FormCreate(QObject* Sender) override;

 private:
  QStringList MandatosConfirmacion(const QString& Codigo, const QString& Nombre);
  void EjecutarMandatos(const QStringList& Mandatos);
  // The code of a confirmed template names its print procedure and its report: a post that
  // changes it is refused.
  void ComprobarCodigoConfirmado();
};

}  // namespace ov
