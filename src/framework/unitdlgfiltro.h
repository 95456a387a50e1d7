// The filter dialog of one field: the filter text, whether case is ignored, and "Mostrar todo".
#pragma once

#include "framework/unitdlginput.h"

namespace ov {

class TBitBtn;
class TCheckBox;
class TDataSet;
class TEdit;
class TLabel;

class TDlgFiltro : public TDlgInput {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TDlgInput::TDlgInput;
  // Stores FILTROS_IGNORAR_MAYUS_MINUS when the case choice changed.
  ~TDlgFiltro() override;

  TLabel* LblFiltro = nullptr;
  TEdit* EdtFiltro = nullptr;
  TCheckBox* CBIgnorar = nullptr;
  TBitBtn* KelBitBtn1 = nullptr;  // "Mostrar todo": ends the dialog with mrYes
  bool IgnorarInicial = false;

  virtual bool IgnorarMayusMinus() const;
  virtual void SetIgnorarMayusMinus(bool Valor);
  bool MostrarIgnorar() const { return mostrarIgnorar_; }
  // Offers or hides the case choice; the dialog grows or shrinks by its 24 pixels.
  virtual void SetMostrarIgnorar(bool Valor);
  virtual void SetTitulo(const QString& Valor);
  virtual QString Titulo() const;
  virtual void SetEtiqueta(const QString& Valor);
  virtual QString Etiqueta() const;
  virtual void SetFiltro(const QString& Valor);
  virtual QString Filtro() const;

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;

 private:
  bool mostrarIgnorar_ = true;
};

// Shows the filter dialog for the field and answers its modal result (0 when the dataset has no
// such field). Filtro and IgnorarMayusMinus come back as the dialog left them, whatever the
// answer; case is ignored only where the choice was offered (text and memo fields of database
// and memory tables, with FILTROS_PUEDEN_IGNORAR_MAYUS_MINUS "S").
int EditarFiltro(TDataSet* DataSet, const QString& NombreCampo, QString& Filtro, bool& IgnorarMayusMinus);

}  // namespace ov
