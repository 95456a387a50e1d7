// The chooser of the main menu's "Crear formulario" and "Ver formularios": the templates from
// which a new document can be made, or the existing documents; accepting a row opens the
// document form.
#pragma once

#include "framework/unitformseltab.h"

namespace ov {

class TKelDataSource;
class TKelIBQuery;

class TFormSelPlantilla : public TFormSelTab {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  using TFormSelTab::TFormSelTab;

  TKelDataSource* DS = nullptr;
  TKelIBQuery* IBQSelPlantilla = nullptr;
  TKelIBQuery* IBQSelDocumento = nullptr;

  // The templates for a new document.
  Q_INVOKABLE void ModoCrear();
  // The existing documents.
  Q_INVOKABLE void ModoLeer();
  // Opens the document form of the current row as a child of the main form, then closes the
  // chooser; with no row it closes nothing, and an empty list of templates says how to make one.
  void Aceptar(QObject* Sender) override;

 protected:
  void CreateComponents() override;
  // A chooser opened from the main window: its keys stay, its menu bar is not shown.
  void FormCreate(QObject* Sender) override;

 private:
  void Mostrar(TKelIBQuery* Query);
};

}  // namespace ov
