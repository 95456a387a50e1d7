// The report form: a header/lines form whose level-1 datasets are the data of a report stored in
// VW_TPV_INFORME_FR, with one edit per parameter of those datasets in the header. The report is
// previewed, printed (and from the preview exported) through the report engine, and its design
// is edited in the engine's designer and saved back to the database.
#pragma once

#include "framework/unitformcablindet.h"

#include <vector>

namespace ov {

class TKelDataSource;
class TKelMemoryTable;
class TMenuItem;
class TReport;
class TReportDataSet;
class TStringList;

// The code of the next report made by the program: codes read in descending order, the first
// whose characters from the fourth on convert to an integer N gives "INF" + N + 1 with at least
// six digits; codes that do not convert are skipped; "INF000001" when none converts.
QString SiguienteCodigoInforme(const QStringList& Codigos);

// The parameter string of a report form: a first item that is the name of a table, view or
// procedure (compared upper-cased with the lists) becomes NOMBRE_TABLA=...; a report code goes in
// front as INFORME=....
QString CodigoFormConsulta(const QString& Informe, const QString& NombreTabla, const TStringList& Tablas,
                           const TStringList& Procedimientos);

class TFormConsulta : public TFormCabLinDet {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES

 public:
  static constexpr int kLongitudCodigo = 20;

  explicit TFormConsulta(ComponentCore* owner = nullptr);
  ~TFormConsulta() override;

  TReport* frReport41 = nullptr;
  TReportDataSet* frDBDataSet41 = nullptr;
  TMenuItem* NFormConsulta1 = nullptr;
  TMenuItem* Diseo1 = nullptr;

  const std::vector<TKelMemoryTable*>& TablasParametros() const { return tablasParametros_; }
  const std::vector<TKelDataSource*>& FuentesParametros() const { return fuentesParametros_; }
  const std::vector<TReportDataSet*>& DatasetsInforme() const { return datasetsInforme_; }
  const QString& CodigoInforme() const { return codigoInforme_; }
  bool Disenando() const { return disenando_; }
  bool DisenoCargado() const { return disenoCargado_; }
  bool DisenoModificado() const { return disenoModificado_; }
  bool DisenoVacio() const { return disenoVacio_; }

  void SetCode(const QString& Texto) override;
  void AccionDiferida(TMessage& Message) override;
  void DoAbrirDatasets() override;
  void DoAbrirDataset(TDataSet* DataSet) override;
  void IniciarSinc(TDataSet* DataSet) override;
  TDataSet* CrearDataset(const QString& SQL, const QString& TableName, const QString& Name, bool SoloLectura, int Zona,
                         int TipoForm, int Nivel, const QString& InsertSQL = QString(),
                         const QString& DeleteSQL = QString(), const QString& ModifySQL = QString(),
                         const QString& RefreshSQL = QString()) override;
  void LimpiarListas() override;
  // The current row's title of the report's data, else the header's.
  QString TituloDatos() override;

  // Reads the design of CodigoInforme (once until it is saved or the form gets another code).
  // A design in another format raises and leaves the report as it was.
  virtual void CargarDiseno();
  // Writes the design changed in the designer and commits it; a failure raises with the design
  // kept in the form (still modified).
  virtual void GuardarDiseno();
  virtual void CrearParametros(TDataSet* DataSet);
  // Raises for a code longer than the column.
  virtual void SetCodigoInforme(const QString& Valor);
  virtual void InsertarInforme();

  // Posts the parameters, reopens the data, then previews or prints as AUTO_PRELIMINAR and
  // AUTO_IMPRIMIR say.
  void BtnAceptarClick(QObject* Sender);
  // The designer on the report's design; afterwards the design counts as modified. A user who
  // may not store designs is told so first.
  void Diseo1Click(QObject* Sender);
  // Whether the user may store designs (change the reports' rows).
  bool PuedeGuardarDiseno();

  // Asks whether to save a design changed in the designer; a failed save keeps the form open. A
  // user who may not store designs is not asked.
  bool CloseQuery() override;

 protected:
  void CreateComponents() override;
  void FormCreate(QObject* Sender) override;
  void DoShow() override;
  // Each report keeps its own layout (their parameters differ).
  QString BaseDisposicion() const override { return QStringLiteral("FormConsulta"); }

 private:
  void LimpiarInforme();
  // The parameter edit typed into first: the leftmost, then topmost, of the header.
  ControlCore* PrimerParametro() const;
  void BuscarOCrearInforme();
  void ComprobarCodigo() const;
  bool LeerDiseno(QString& Plantilla);
  TKelDataSource* CrearFuenteParametros(TKelMemoryTable* Tabla);

  std::vector<TKelMemoryTable*> tablasParametros_;
  std::vector<TKelDataSource*> fuentesParametros_;
  std::vector<TReportDataSet*> datasetsInforme_;
  QString codigoInforme_;
  bool disenando_ = false;
  bool disenoCargado_ = false;
  bool disenoModificado_ = false;
  bool disenoVacio_ = true;
};

// Opens a report form for Owner's connection (modal: shown, then released when it closes).
TFormConsulta* GenFormConsulta(TForm* Owner, const QString& Informe, const QString& NombreTabla, bool Modal);

// Prints (Imprimir) or previews the form's report.
void ImprimirInforme(TFormConsulta* Form, bool Imprimir);

// Makes the report form and its printing routine known to the framework.
void RegistrarFormConsulta();

}  // namespace ov
