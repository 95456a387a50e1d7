// The program's main window: the fixed menu and tool bar, the companies as radio entries, the
// title and status bar, the about box, the messages window and the lookup requests of the
// framework's controls.
#pragma once

#include "framework/unitformbase.h"

#include <functional>

namespace ov {

class TDlgMensajes;
class TField;
class TImageList;
class TMainMenu;
class TMenuItem;
class TStatusBar;
class TToolBar;

// The filters that the record form's header gets from a lookup field: for each name of
// OjearExcluir at position k whose value k (of the fields named in OjearDatos) exists and is not
// empty, the name and "=" + the value.
QList<QPair<QString, QString>> FiltrosFicha(const QString& OjearExcluir, const QStringList& Valores);

class TFormPrincipal : public TFormBase {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  explicit TFormPrincipal(ComponentCore* owner = nullptr);

  // The auto-start form named in the configuration (set once the form has opened).
  QString FormularioAutoArranque;

  // Adds a text to the messages window, which pops up without taking the focus from the active
  // window; within a second of the last pop-up it pops up once, when that second ends.
  void AddMensaje(const QString& Texto);
  // The clock of the pop-ups, in milliseconds.
  std::function<qint64()> Reloj;
  // Opens the record form of the table that Campo looks up, filtered on Campo's value; false.
  bool AbrirFicha(TForm* Form, TField* Campo);

  // Once open: the saved layout, the company entries, the auto-start form and the title.
  void FormAbierto() override;
  // The main form ignores the cancel action and Esc.
  void Cancelar(QObject*) override {}
  virtual void EmpresaClick(QObject* Sender);

  void FormPonerTitulo(QObject* Sender);
  // Saves the layout and ends its storage (nothing more is saved when the window hides).
  void FormClose(QObject* Sender, TCloseAction& Action);
  // Closes the main form (its layout is saved) and ends the program through the shared action.
  void Salir1Click(QObject* Sender);
  void AcercaDe1Click(QObject* Sender);
  // Brings the chosen window of the window list to the front.
  void Listadeventanas1Click(QObject* Sender);
  // Shows the messages window.
  void Mensajes1Click(QObject* Sender);
  void MenuClick(QObject* Sender);

  // The text of the about box for the current connection.
  QString TextoAcercaDe() const;

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
  void HandleMessage(TMessage& Message) override;

 private:
  TMenuItem* Entrada(TMenuItem* Padre, const QString& Nombre, const QString& Caption, bool AbreForm = false);
  void CrearEmpresas();
  // The window's parts: the image lists, the main menu, the tool bar.
  void CrearIconos();
  void CrearMenu();
  void CrearBarraHerramientas();
  // The open messages window, else a new one.
  TDlgMensajes* VentanaMensajes();
  void MostrarMensajes();

  TStatusBar* statusBar_ = nullptr;
  TToolBar* toolBar1_ = nullptr;
  TImageList* i16x16_ = nullptr;
  TImageList* i24x24_ = nullptr;
  TMainMenu* mainMenu_ = nullptr;
  TMenuItem* archivo1_ = nullptr;
  TMenuItem* archivoN2_ = nullptr;
  qint64 ultimoAviso_ = -1;
  bool avisoPendiente_ = false;
};

}  // namespace ov
