// The base of every window of the program: a record id and a parameter string, the form's own
// transaction with its commit policy, the datasets opened after construction, accept and
// cancel, the framework's window messages and the child forms made from a parameter string.
#pragma once

#include "framework/registronuevo.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/stringlist.h"

#include <functional>

Q_MOC_INCLUDE("firebird/ibdatabase.h")

namespace ov {

class TDataSet;
class TIBTransaction;

// The framework's window messages.
constexpr int WM_ACCION_DIFERIDA = WM_USER_FIRST;        // posted to itself; WParam chosen by the sender
constexpr int WM_CERRAR_FORM = WM_USER_FIRST + 1;        // posted: closes the form
constexpr int WM_OJEAR = WM_USER_FIRST + 2;              // sent to the main form: lookup
constexpr int WM_TIENE_OJEAR = WM_USER_FIRST + 3;        // sent to the main form: has a lookup?
constexpr int WM_AUTOARRANQUE = WM_USER_FIRST + 4;       // posted by the main form to itself
constexpr int WM_SOLO_LECTURA = WM_USER_FIRST + 5;       // sent to the main form: read-only?
constexpr int WM_FORM_NOTIFICACION = WM_USER_FIRST + 6;  // WParam a Boolean, LParam an integer
constexpr int WM_POST_DATASET = WM_USER_FIRST + 8;       // posted to the owner: LParam the dataset
constexpr int WM_FORM_ABIERTO = WM_USER_FIRST + 9;       // posted to itself after construction
constexpr int WM_ABRIR_FICHA = WM_USER_FIRST + 10;       // posted to the main form

using TAbrirDatasetsProc = std::function<void(QObject* Sender, bool& ContinuarAbrir)>;
using TAbrirDatasetProc = std::function<void(TDataSet* DataSet, bool& ContinuarAbrir)>;

class TKelFormBase : public TForm {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(int Id READ Id WRITE SetId)
  Q_PROPERTY(QString Code READ Code WRITE SetCode)
  Q_PROPERTY(bool AbrirDatasets READ AbrirDatasets WRITE SetAbrirDatasets)
  Q_PROPERTY(bool EsMDIChild READ EsMDIChild WRITE SetEsMDIChild)
  Q_PROPERTY(ov::TIBTransaction* IBTransaction READ IBTransaction WRITE SetIBTransaction)
  Q_PROPERTY(bool AutoCommit READ AutoCommit WRITE SetAutoCommit)

 public:
  // Takes the data module of the owner, else of the main form, when they are framework forms.
  explicit TKelFormBase(ComponentCore* owner = nullptr);
  ~TKelFormBase() override;

  int Id() const { return id_; }
  QString Code() const { return code_; }
  bool AbrirDatasets() const { return abrirDatasets_; }
  void SetAbrirDatasets(bool value) { abrirDatasets_ = value; }
  bool EsMDIChild() const { return esMDIChild_; }
  void SetEsMDIChild(bool value) { esMDIChild_ = value; }
  TIBTransaction* IBTransaction() const { return ibTransaction_; }
  bool AutoCommit() const { return autoCommit_; }
  void SetAutoCommit(bool value) { autoCommit_ = value; }
  // The parsed parameter string.
  const TStringList& Parametros() const { return parametros_; }
  QObject* DataModule() const { return dataModule_; }
  TForm* FormLlamador() const { return qobject_cast<TForm*>(formLlamador_.data()); }
  void SetFormLlamador(TForm* form) { formLlamador_ = form; }
  double Escala() const { return escala_; }

  TNotifyEvent OnBeforeClose;
  TNotifyEvent OnPonerTitulo;
  TAbrirDatasetsProc OnAbrirDatasets;
  TAbrirDatasetProc OnAbrirDataset;

  // Stores and parses a parameter string that differs from Code (an empty one keeps the list).
  virtual void ParsearCode(const QString& Value);
  virtual void SetCode(const QString& Value);
  virtual void SetId(int Value);
  // Post (cancel) every dataset of the form's data sources that is editing or inserting;
  // true when one was.
  virtual bool PostDatasets();
  virtual bool CancelDatasets();
  // The DataSource of the active control (and its dataset); null when there is none.
  virtual QObject* GetDataSourceActivo() const;
  virtual TDataSet* GetDataSetActivo() const;
  // The dataset component named CAB (any letter case).
  virtual TDataSet* GetCab() const;
  virtual void AccionDiferida(TMessage& Message);
  virtual void FormAbierto();
  virtual void DataControlExit(QObject* Sender);
  // Gives DataControlExit to every data control of the form that has no exit handler yet (those
  // made while loading, and those a form makes later from its datasets).
  void EnlazarSalidasDeDatos();
  // The new record a data control of the form stored when it was left, while it stays current:
  // Escape asks whether it stays stored.
  TRegistroNuevo& RegistroNuevo() { return registroNuevo_; }
  virtual void SetEscala(double NuevaEscala);
  // Moves the components on the current transaction to Value (unless loading).
  virtual void SetIBTransaction(TIBTransaction* Value);
  virtual void SetDataModule(QObject* Value);
  virtual void DoAbrirDatasets();
  virtual void DoAbrirDataset(TDataSet* DataSet);
  virtual void PonerTitulo();
  // Posts and commits, then ends the form with mrOk (a failed post keeps it open).
  virtual void Aceptar(QObject* Sender);
  // Drops pending edits; with none, rolls back and ends the form with mrCancel.
  virtual void Cancelar(QObject* Sender);

 protected:
  // The design every form starts from: its caption, size and colour; the font is the
  // desktop's, at the size the user chose.
  void CreateComponents() override;
  // Whether the form works with its database: its transaction starts when the database is
  // connected. A dialog shown while the connection is gone answers false.
  virtual bool UsaBaseDeDatos() const { return true; }
  // Names the form base, or base_1, base_2 ... when its owner holds that name already (the
  // name of a form class made more than once).
  void Nombrar(const QString& base);
  void Loaded() override;
  void AfterConstruction() override;
  // Posts what is pending and ends the form's transaction (rollback of the rest) with AutoCommit,
  // while the whole form still exists; errors go to the application's handler.
  void BeforeDestroy() override;
  void DoClose(TCloseAction& Action) override;
  void DoShow() override;
  void DoHide() override;
  void HandleMessage(TMessage& Message) override;

 private:
  // Cerrar posts as Post does, but drops a new record nothing was typed in.
  enum class TFinDatasets { Post, Cancelar, Cerrar };
  bool EndDatasets(TFinDatasets fin);
  void StartTransactionIfConnected();
  void EndTransaction();

  int id_ = 0;
  QString code_;
  bool abrirDatasets_ = true;
  bool esMDIChild_ = false;
  TIBTransaction* ibTransaction_ = nullptr;
  bool autoCommit_ = true;
  TStringList parametros_;
  QPointer<QObject> dataModule_;
  QPointer<QObject> formLlamador_;
  double escala_ = 1.0;
  TRegistroNuevo registroNuevo_;
};

// The form is shown modally, or has no border: it shows its children modally itself.
bool MuestraModal(const TForm* form);

// The object in the published DataSource property of a control; null without one.
QObject* DataSourceDe(QObject* Control);

// The form's name followed by ";[<class>]" for its class and each ancestor down to TForm.
QString GetCadenaClases(const TForm* Form);

// Makes a form of a registered class for Creador (owned by the application when Creador is the
// main form), sets Id, Code and FormLlamador, and shows it unless Creador shows it modally
// itself. A failure frees the new form and reaches the caller.
TForm* CrearFormHijo(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo);
// The same, keeping Creador disabled until the new form closes.
TForm* CrearFormHijoBloqueando(TForm* Creador, const QMetaObject* Clase, int Id, const QString& Codigo);
// Shows Form while its creator stays disabled (until Form closes, TKelFormBase::DoClose).
void MostrarBloqueando(TForm* Form, TForm* Creador);
// The window a menu entry of Propietario was chosen in: every window carries the main window's
// entries, so for one of those it is the active framework form; else Propietario.
TForm* FormDeLaEleccion(TForm* Propietario);

}  // namespace ov
