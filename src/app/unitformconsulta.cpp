/*
 * Runs a report form whose level-1 datasets are the report's data. Each dataset with SQL
 * parameters gets a one-row memory table whose fields are shown as edits in the header. When a
 * code is set, the form finds or inserts the report's row in VW_TPV_INFORME_FR, using either an
 * explicit INFORME code or the stored command's id. Each dataset, as it opens, is wrapped in a
 * report dataset for the engine. The design is read lazily from PLANTILLA, edited in the designer,
 * and written back and committed on its own transaction. The flags disenoCargado_,
 * disenoModificado_ and disenoVacio_ record that state, and LimpiarInforme resets them.
 */
#include "app/unitformconsulta.h"

#include "datasets/keldatasource.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldb.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/kelderechos.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibquery.h"
#include "framework/kelactions.h"
#include "framework/kelappmenus.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/report/reportengine.h"
#include "platform/streams.h"
#include "platform/sysutils.h"

#include <QScopeGuard>
#include <QScopedValueRollback>

namespace ov {

namespace {

// Field names compared upper-cased, so a parameter called "sim" or "p_Sim" counts as the
// simulation flag too.
const QStringList kCamposSimulacion{"SIM", "P_SIM", "SIMULACION", "P_SIMULACION"};
const char* const kTituloInforme = "Informe";
const char* const kNombreParametros = "Parámetros";

bool EsCampoSimulacion(const TField* Campo) { return kCamposSimulacion.contains(Campo->FieldName().toUpper()); }

// "[" + the connection's short name + "] ", or nothing without one.
QString PrefijoEmpresa(const TFormConsulta* Form) {
  // A connection whose short name is "EMP" gives "[EMP] "; a form without a data module gives an
  // empty prefix.
  const QString corto = Form->GetDM() ? Form->GetDM()->NombreCorto() : QString();
  return corto.isEmpty() ? QString() : "[" + corto + "] ";
}

// The name the designer shows for the report's datasets: the parameters', or the dictionary's
// title of the data, else the form definition's, else the dataset's name.
QString NombreDeDatos(const TFormConsulta* Form, const TDataSet* DataSet) {
  // Level 0 holds the parameter tables, since CrearParametros creates each of them with level 0.
  if (Form->GetNivel(DataSet) == 0) return QString::fromUtf8(kNombreParametros);
  // For a dataset that is not of the database kind, the cast passes a null pointer here.
  const TDicInterno* dic = DicInternoOf(qobject_cast<const TIBCustomDataSet*>(DataSet));
  QString nombre = dic ? dic->Titulo() : QString();
  if (nombre.isEmpty()) nombre = Form->TituloForm();
  return nombre.isEmpty() ? DataSet->Name() : nombre;
}

// The report's files are exports like any other: the preview proposes the export folder.
void ProponerCarpetaExport(TFormConsulta* Form) {
  // Without a main data module, no folder is proposed.
  if (const TDMPrincipal* principal = Form->DMPrincipal()) Form->frReport41->SetExportFolder(principal->CarpetaExport);
}

// The first level-1 dataset of the database kind, or none.
TIBCustomDataSet* PrimerDatoBD(const TFormConsulta* Form) {
  // Datasets come in the order GetDatasetsNivel returns them; memory tables and other kinds at
  // level 1 are passed over.
  std::vector<TDataSet*> datos;
  Form->GetDatasetsNivel(1, datos);
  for (TDataSet* dataSet : datos)
    if (auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet)) return buffered;
  return nullptr;
}

// A value of the parameter string, else of the stored command the string names by its id.
QString Parametro(const TFormConsulta* Form, const QString& Nombre) {
  // IndexOfName rather than an empty value decides, so "INFORME=" in the form's own string
  // overrides the command's INFORME with an empty value.
  if (Form->Parametros().IndexOfName(Nombre) >= 0) return Form->Parametros().Values(Nombre);
  return Form->Comando().Parametros().Values(Nombre);
}

// An output option ("AUTO_PRELIMINAR", "AUTO_IMPRIMIR") is "S". Both are one choice: the parameter
// string's when it names either, else the stored command's.
bool EsSi(const TFormConsulta* Form, const char* Nombre) {
  const TStringList& propios = Form->Parametros();
  // With "AUTO_PRELIMINAR=N" in the form's string and "AUTO_IMPRIMIR=S" in the command, elegida is
  // true, so AUTO_IMPRIMIR is read from the form's string, is empty, and is not "S".
  const bool elegida = propios.IndexOfName(QStringLiteral("AUTO_PRELIMINAR")) >= 0 ||
                       propios.IndexOfName(QStringLiteral("AUTO_IMPRIMIR")) >= 0;
  return (elegida ? propios : Form->Comando().Parametros()).Values(QLatin1String(Nombre)) == QLatin1String("S");
}

// A query of the connection on the form's transaction, released at the end of the scope; the
// transaction is committed at the release only when the query had to start it. With Propia the
// query has a transaction of its own, so that what it writes is committed without the form's
// other pending work.
class TConsultaInforme {
 public:
  explicit TConsultaInforme(TFormBase* Form, bool Propia = false) {
    TDM* dm = Form->GetDM();
    // The throw comes before kelDB_ is set; a failed constructor runs no destructor, so
    // FreeRWQueryTr is never reached with a null connection.
    if (!dm || !dm->KelDB()) throw Exception(QStringLiteral("El formulario ") + Form->Name() + " no tiene conexión.");
    kelDB_ = dm->KelDB();
    TIBTransaction* transaccion = Propia ? nullptr : Form->IBT();
    query_ = kelDB_->GetRWQueryTr(transaccion);
  }
  // Copying is deleted below, so each query obtained in the constructor is handed back exactly
  // once.
  ~TConsultaInforme() { kelDB_->FreeRWQueryTr(query_); }
  TConsultaInforme(const TConsultaInforme&) = delete;
  TConsultaInforme& operator=(const TConsultaInforme&) = delete;

  TIBQuery* operator->() const { return query_; }
  TIBQuery* Query() const { return query_; }
  void SetSQL(const QString& SQL) {
    // Closing first lets one TConsultaInforme run several statements in the same scope, as
    // BuscarOCrearInforme does with its lookup and then CodigosInforme.
    query_->Close();
    query_->SQL()->SetText(SQL);
  }

 private:
  TKelDB* kelDB_ = nullptr;
  TIBQuery* query_ = nullptr;
};

const QString kSinPermisoDiseno = QStringLiteral("No tiene permiso para guardar los diseños de los informes");
const QString kDisenoSinGuardar =
    QStringLiteral(": puede cambiar este diseño y probarlo, pero sus cambios no se guardarán.");

// The codes of the form INF______, highest first.
QStringList CodigosInforme(TIBQuery* Query) {
  // The pattern has six underscores, so only nine-character codes starting with INF match.
  // Descending text order can put non-numeric suffixes first, and SiguienteCodigoInforme skips
  // those.
  Query->SQL()->SetText(
      QStringLiteral("select CODIGO from VW_TPV_INFORME_FR where CODIGO like 'INF______' order by CODIGO desc "));
  Query->Open();
  QStringList codigos;
  for (; !Query->Eof(); Query->Next()) codigos << Query->FieldByName(QStringLiteral("CODIGO"))->AsString();
  Query->Close();
  return codigos;
}

}  // namespace

QString SiguienteCodigoInforme(const QStringList& Codigos) {
  int n = 0;
  for (const QString& codigo : Codigos) {
    int valor = 0;
    // mid(3) drops "INF"; for "INF000041" this converts "000041" to 41, and the loop stops at the
    // first code that converts.
    if (TryStrToInt(codigo.mid(3), valor)) {
      n = valor;
      break;
    }
  }
  // The width of 6 with '0' is only a minimum: n = 41 gives "INF000042", while n = 999999 gives
  // "INF1000000".
  return QStringLiteral("INF") + QStringLiteral("%1").arg(qint64(n) + 1, 6, 10, QLatin1Char('0'));
}

QString CodigoFormConsulta(const QString& Informe, const QString& NombreTabla, const TStringList& Tablas,
                           const TStringList& Procedimientos) {
  QString tabla = NombreTabla;
  // For "CLIENTES;ORDEN=NOMBRE" the first item is "CLIENTES". When that name is in Tablas, the
  // result is "NOMBRE_TABLA=CLIENTES;ORDEN=NOMBRE". A first item that already holds '=' is kept as
  // written.
  const QString primera = NombreTabla.section(QLatin1Char(';'), 0, 0).toUpper();
  if (!primera.contains(QLatin1Char('=')) && (Tablas.IndexOf(primera) >= 0 || Procedimientos.IndexOf(primera) >= 0))
    tabla = QStringLiteral("NOMBRE_TABLA=") + NombreTabla;
  return Informe.isEmpty() ? tabla : QStringLiteral("INFORME=") + ValorEscrito(Informe) + QLatin1Char(';') + tabla;
}

// ---- the form ---------------------------------------------------------------------------------

TFormConsulta::TFormConsulta(ComponentCore* owner) : TFormCabLinDet(owner) {}

// Deletes the report datasets, parameter sources and parameter tables that the vectors hold.
TFormConsulta::~TFormConsulta() { LimpiarInforme(); }

void TFormConsulta::CreateComponents() {
  TFormCabLinDet::CreateComponents();
  Nombrar(QStringLiteral("FormConsulta"));
  SetCaption(QString::fromLatin1(kTituloInforme));
  frReport41 = Make<TReport>(this, QStringLiteral("frReport41"));
  frReport41->SetDefaultCopies(0);
  frDBDataSet41 = Make<TReportDataSet>(this, QStringLiteral("frDBDataSet41"));
  // The same "Parámetros" name that NombreDeDatos gives level-0 datasets.
  frDBDataSet41->SetUserName(QString::fromUtf8(kNombreParametros));
  // Editar1 is looked up among the components the base form created; without it, the design item
  // is created but added to no menu.
  auto* editar = qobject_cast<TMenuItem*>(ObjectOf(FindComponent(QStringLiteral("Editar1"))));
  NFormConsulta1 = Make<TMenuItem>(this, QStringLiteral("NFormConsulta1"));
  NFormConsulta1->SetCaption(QStringLiteral("-"));
  Diseo1 = Make<TMenuItem>(this, QStringLiteral("Diseo1"));
  Diseo1->SetCaption(QStringLiteral("Diseño"));
  Diseo1->OnClick = [this](QObject* sender) { Diseo1Click(sender); };
  if (editar) {
    editar->Add(NFormConsulta1);
    editar->Add(Diseo1);
  }
  PanelBottom->SetVisible(true);
  BtnAceptar->OnClick = [this](QObject* sender) { BtnAceptarClick(sender); };
}

void TFormConsulta::FormCreate(QObject* Sender) {
  TFormCabLinDet::FormCreate(Sender);
  SetListaPermitida(false);
}

void TFormConsulta::DoShow() {
  TFormCabLinDet::DoShow();
  // Before the window appears no control takes the focus: the first parameter becomes the one
  // the form activates, so what is typed as soon as it opens goes there.
  if (EnfocarPrimerControl(PCCab)) return;
  // Reached only when EnfocarPrimerControl found nothing to focus on the header.
  if (ControlCore* primero = PrimerParametro()) SetActiveControl(primero);
}

ControlCore* TFormConsulta::PrimerParametro() const {
  QWidget* primero = nullptr;
  QPoint lugar;
  // Positions are mapped into PCCab's coordinates, so edits in different nested panels compare
  // fairly. With edits at (10,40), (10,8) and (200,0), the one at (10,8) wins.
  for (auto* edit : PCCab->findChildren<TKelDBEdit*>()) {
    if (edit->isHidden()) continue;
    const QPoint p = edit->mapTo(PCCab, QPoint(0, 0));
    if (!primero || p.x() < lugar.x() || (p.x() == lugar.x() && p.y() < lugar.y())) {
      primero = edit;
      lugar = p;
    }
  }
  // Null when every parameter edit is hidden or there are none.
  return primero ? ControlOf(primero) : nullptr;
}

void TFormConsulta::LimpiarInforme() {
  // Each report dataset is deleted before the source it reads, and each source before its memory
  // table.
  for (TReportDataSet* dataSet : datasetsInforme_) delete dataSet;
  for (TKelDataSource* source : fuentesParametros_) delete source;
  for (TKelMemoryTable* tabla : tablasParametros_) delete tabla;
  datasetsInforme_.clear();
  fuentesParametros_.clear();
  tablasParametros_.clear();
  // CrearFuenteParametros points this dataset at the latest parameter source, which has just been
  // deleted.
  if (frDBDataSet41) frDBDataSet41->SetDataSource(nullptr);
  disenoCargado_ = disenoModificado_ = disenando_ = false;
  disenoVacio_ = true;
  // With the code cleared, ComprobarCodigo refuses design actions until a later SetCode sets a
  // code again.
  codigoInforme_.clear();
}

void TFormConsulta::LimpiarListas() {
  TFormCabLinDet::LimpiarListas();
  // The base clears its lists first; the report objects built on them go afterwards.
  LimpiarInforme();
}

void TFormConsulta::SetCodigoInforme(const QString& Valor) {
  // With kLongitudCodigo at 20, a 21-character code throws and codigoInforme_ keeps its previous
  // value.
  if (Valor.size() > kLongitudCodigo)
    throw Exception(QStringLiteral("El código del informe no puede superar %1 carácteres (").arg(kLongitudCodigo) +
                    Valor + ")");
  if (Valor != codigoInforme_) codigoInforme_ = Valor;
}

void TFormConsulta::SetCode(const QString& Texto) {
  ParsearCode(Texto);
  TKelComando comando(GetDM() ? GetDM()->Menus() : nullptr);
  comando.Assign(Comando());
  // A command without a form of its own has its datasets opened at level 1, so they become the
  // report's data rather than the header.
  if (comando.Form().isEmpty()) comando.Parametros().SetValues(QStringLiteral("NIVEL"), QStringLiteral("1"));
  TFormCabLinDet::SetCode(comando.Texto());
  // A code longer than the column is refused before it reaches the database.
  SetCodigoInforme(Parametro(this, "INFORME"));
  // Without a stored command or an explicit code, no row is looked up, and codigoInforme_ stays
  // empty.
  if (Comando().IdComando() >= 0 || !codigoInforme_.isEmpty()) BuscarOCrearInforme();
  PonerTitulo();
}

void TFormConsulta::BuscarOCrearInforme() {
  bool encontrado = false;
  {
    // The braces release this query, and commit a transaction it had to start, before
    // InsertarInforme opens its own.
    TConsultaInforme consulta(this);
    if (!codigoInforme_.isEmpty()) {
      consulta.SetSQL(QStringLiteral("select CODIGO from VW_TPV_INFORME_FR where CODIGO = :COD_INFORME "));
      consulta->ParamByName(QStringLiteral("COD_INFORME"))->SetAsString(codigoInforme_);
      consulta->Open();
      // An explicit code with no row is inserted under that same code at the end.
      encontrado = !consulta->Eof();
      consulta->Close();
    } else {
      consulta.SetSQL(
          QStringLiteral("select max(CODIGO) as CODIGO from VW_TPV_INFORME_FR where ID_COMANDO = :ID_COMANDO "));
      consulta->ParamByName(QStringLiteral("ID_COMANDO"))->SetAsInteger(Comando().IdComando());
      consulta->Open();
      // The aggregate returns one row even when no report has this command id; an empty CODIGO
      // then means none was found.
      codigoInforme_ = consulta->FieldByName(QStringLiteral("CODIGO"))->AsString();
      encontrado = !codigoInforme_.isEmpty();
      consulta->Close();
      // The same query is reused; CodigosInforme sets new SQL on it after the Close above.
      if (codigoInforme_.isEmpty()) codigoInforme_ = SiguienteCodigoInforme(CodigosInforme(consulta.Query()));
    }
  }
  if (!encontrado) InsertarInforme();
}

void TFormConsulta::InsertarInforme() {
  TConsultaInforme consulta(this, true);
  consulta.SetSQL(QStringLiteral(
      "insert into VW_TPV_INFORME_FR (CODIGO, DESCRIPCION, ID_COMANDO) values (:CODIGO, :DESCRIPCION, :ID_COMANDO) "));
  const int id = Comando().IdComando();
  consulta->ParamByName(QStringLiteral("CODIGO"))->SetAsString(codigoInforme_);
  // Without a stored command, the row gets a generic description and a null ID_COMANDO.
  if (id < 0) {
    consulta->ParamByName(QStringLiteral("DESCRIPCION"))->SetAsString(QStringLiteral("Inf. FR"));
    consulta->ParamByName(QStringLiteral("ID_COMANDO"))->Clear();
  } else {
    consulta->ParamByName(QStringLiteral("DESCRIPCION"))
        ->SetAsString(QStringLiteral("Inf. FR para comando ") + QString::number(id));
    consulta->ParamByName(QStringLiteral("ID_COMANDO"))->SetAsInteger(id);
  }
  consulta->ExecSQL();
  // The row stays even when the form's other work is rolled back.
  consulta->Transaction()->Commit();
}

// ---- parameters -------------------------------------------------------------------------------

TDataSet* TFormConsulta::CrearDataset(const QString& SQL, const QString& TableName, const QString& Name,
                                      bool SoloLectura, int Zona, int TipoForm, int Nivel, const QString& InsertSQL,
                                      const QString& DeleteSQL, const QString& ModifySQL, const QString& RefreshSQL) {
  TDataSet* dataSet = TFormCabLinDet::CrearDataset(SQL, TableName, Name, SoloLectura, Zona, TipoForm, Nivel, InsertSQL,
                                                   DeleteSQL, ModifySQL, RefreshSQL);
  // CrearParametros itself returns early for datasets that have no parameters.
  if (dataSet) CrearParametros(dataSet);
  return dataSet;
}

TKelDataSource* TFormConsulta::CrearFuenteParametros(TKelMemoryTable* Tabla) {
  // The source is named after its table, so "MTCab0" gets "DSMTCab0".
  auto* fuente = Make<TKelDataSource>(this, QStringLiteral("DS") + Tabla->Name());
  fuente->SetDataSet(Tabla);
  fuentesParametros_.push_back(fuente);
  frDBDataSet41->SetDataSource(fuente);
  return fuente;
}

void TFormConsulta::CrearParametros(TDataSet* DataSet) {
  auto* buffered = qobject_cast<TIBCustomDataSet*>(DataSet);
  // Only database datasets with a non-empty statement can carry SQL parameters.
  if (!buffered || SentenciaDe(DataSet).trimmed().isEmpty()) return;
  int parametros = 0;
  if (auto* query = qobject_cast<TIBQuery*>(DataSet)) {
    // Preparing fills the parameter list, and the count below is read from it.
    query->Prepare();
    parametros = query->Params().Count();
  } else {
    buffered->Prepare();
    // A null parameter list counts as zero parameters.
    parametros = buffered->Params() ? buffered->Params()->Count() : 0;
  }
  if (parametros == 0) return;

  // The form owns the table, and tablasParametros_ lets LimpiarInforme delete it explicitly.
  auto* tabla = new TKelMemoryTable(this);
  tabla->SetIBTransaction(IBT());
  tabla->SetLevel(0);
  // Names follow the vector's size: "MTCab0", then "MTCab1". After LimpiarInforme they restart at
  // 0.
  tabla->SetName(QStringLiteral("MTCab") + QString::number(tablasParametros_.size()));
  tablasParametros_.push_back(tabla);
  TKelDataSource* fuente = CrearFuenteParametros(tabla);
  CreateMemoryTableFromDataSet(tabla, buffered, true);
  tabla->Open();
  // One row is inserted and posted so the header edits have a record to write into.
  tabla->Insert();
  // Only the first simulation field found is hidden and set, from the data module's value or 0
  // without one.
  for (const QString& nombre : kCamposSimulacion) {
    if (TField* campo = tabla->FindField(nombre)) {
      campo->SetVisible(false);
      campo->SetAsInteger(GetDM() ? GetDM()->Simulacion() : 0);
      break;
    }
  }
  tabla->Post();
  // The returned size is how much the new edits exceed the header. An extra height of 60 grows
  // both the form and PanelCab by 60.
  const QSize extra = CrearCamposFromDataset(fuente, PCCab, false, 240);
  if (extra.height() > 0) {
    SetHeight(Height() + extra.height());
    PanelCab->SetHeight(PanelCab->Height() + extra.height());
  }
  if (extra.width() > 0) SetWidth(Width() + extra.width());
}

void TFormConsulta::DoAbrirDatasets() {
  std::vector<TDataSet*> cabecera, datos;
  // Runs only when no level-0 dataset is registered but data is: the parameter tables are rebuilt
  // from scratch and the header is shown.
  if (GetDatasetsNivel(0, cabecera) == 0 && GetDatasetsNivel(1, datos) > 0) {
    LimpiarInforme();
    for (TDataSet* dataSet : datos) CrearParametros(dataSet);
    PanelCab->SetVisible(true);
  }
  TFormCabLinDet::DoAbrirDatasets();
}

void TFormConsulta::DoAbrirDataset(TDataSet* DataSet) {
  // Finds the form's data source on this dataset and makes one report dataset per source.
  // Reopening a dataset makes no duplicate.
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* fuente = qobject_cast<TDataSource*>(ObjectOf(Components(i)));
    if (!fuente || fuente->DataSet() != DataSet) continue;
    const bool existe = std::any_of(datasetsInforme_.begin(), datasetsInforme_.end(),
                                    [fuente](TReportDataSet* fr) { return fr->DataSource() == fuente; });
    if (!existe) {
      auto* fr = Make<TReportDataSet>(this, QStringLiteral("fr") + fuente->Name());
      fr->SetDataSource(fuente);
      fr->SetUserName(NombreDeDatos(this, DataSet));
      datasetsInforme_.push_back(fr);
      // The first level-1 dataset opened becomes the report's main dataset, and later ones leave
      // it as it is.
      if (GetNivel(DataSet) == 1 && !frReport41->MainDataSet()) frReport41->SetMainDataSet(fr);
    }
    break;
  }
  TFormCabLinDet::DoAbrirDataset(DataSet);
  auto* tabla = qobject_cast<TKelMemoryTable*>(DataSet);
  // Only the parameter tables (level 0) are filled from the parameter strings.
  if (!tabla || GetNivel(DataSet) != 0) return;
  if (tabla->IsEmpty())
    tabla->Insert();
  else
    tabla->Edit();
  bool falta = false;
  for (int i = 0; i < tabla->FieldCount(); ++i) {
    TField* campo = tabla->Fields().Fields(i);
    // With fields DESDE, HASTA and a hidden SIM, and a string giving DESDE and HASTA, nothing is
    // missing, so the report is accepted automatically. Without HASTA, the form waits for the
    // user.
    const QString valor = Parametro(this, campo->FieldName());
    if (!valor.isEmpty())
      campo->SetAsString(valor);
    else if (EsCampoSimulacion(campo) && !campo->Visible())
      campo->SetAsInteger(GetDM() ? GetDM()->Simulacion() : 0);
    else
      falta = true;
  }
  if (tabla->State() == dsInsert || tabla->State() == dsEdit) tabla->Post();
  // Posted rather than called, so the acceptance runs after the current opening returns;
  // AccionDiferida clicks BtnAceptar for WParam 1.
  if (!falta) PostMessage(this, WM_ACCION_DIFERIDA, 1);
}

void TFormConsulta::IniciarSinc(TDataSet* DataSet) {
  // Parameter tables are left out of the base form's synchronisation.
  if (GetNivel(DataSet) != 0) TFormCabLinDet::IniciarSinc(DataSet);
}

void TFormConsulta::AccionDiferida(TMessage& Message) {
  TFormCabLinDet::AccionDiferida(Message);
  if (Message.WParam.Int() == 1) BtnAceptar->click();
}

void TFormConsulta::BtnAceptarClick(QObject*) {
  // Parameters are posted first so the level-1 queries reopened next read the typed values.
  PostDatasets();
  AbrirDatasetsNivel(1);
  // When both options are "S", the preview wins over printing.
  if (EsSi(this, "AUTO_PRELIMINAR"))
    ImprimirInforme(this, false);
  else if (EsSi(this, "AUTO_IMPRIMIR"))
    ImprimirInforme(this, true);
}

QString TFormConsulta::TituloDatos() {
  TIBCustomDataSet* datos = PrimerDatoBD(this);
  const QString titulo = datos ? GetRecordCaption(datos) : QString();
  // Falls back to the base form's title when there is no database dataset or its caption is empty.
  return titulo.isEmpty() ? TFormCabLinDet::TituloDatos() : titulo;
}

// ---- designs ----------------------------------------------------------------------------------

void TFormConsulta::ComprobarCodigo() const {
  if (codigoInforme_.isEmpty())
    throw Exception(QStringLiteral("No se ha definido el nombre del informe para el formulario ") + Name());
}

bool TFormConsulta::LeerDiseno(QString& Plantilla) {
  TConsultaInforme consulta(this);
  consulta.SetSQL(QStringLiteral("select PLANTILLA from VW_TPV_INFORME_FR where CODIGO = :COD_INFORME "));
  consulta->ParamByName(QStringLiteral("COD_INFORME"))->SetAsString(codigoInforme_);
  consulta->Open();
  const bool existe = !consulta->Eof();
  // The field exists even when no row came back, because the query is open.
  TField* campo = consulta->FieldByName(QStringLiteral("PLANTILLA"));
  // A row with a null PLANTILLA counts as empty, as a missing row does.
  disenoVacio_ = !existe || campo->IsNull();
  Plantilla = existe ? campo->AsString() : QString();
  consulta->Close();
  return existe;
}

void TFormConsulta::CargarDiseno() {
  ComprobarCodigo();
  // Once loaded, the design is not read again until LimpiarInforme resets the flag.
  if (disenoCargado_) return;
  TCursorScope cursor(crHourGlass);
  QString plantilla;
  // A missing row is inserted so that a later save's update has a row to change.
  if (!LeerDiseno(plantilla)) InsertarInforme();
  // An empty design leaves the engine's current report as it is.
  if (!disenoVacio_) {
    TStringStream stream(plantilla);
    frReport41->LoadFromStream(stream);
  }
  disenoCargado_ = true;
  disenoModificado_ = false;
}

bool TFormConsulta::PuedeGuardarDiseno() { return TDerechos(IBT()).Puede(QStringLiteral("VW_TPV_INFORME_FR"), 'U'); }

void TFormConsulta::Diseo1Click(QObject*) {
  // disenando_ is true only while this runs, and is restored even when the designer throws.
  const QScopedValueRollback disenando(disenando_, true);
  // Once modified, the design in memory is kept rather than reloaded over the user's changes.
  if (!disenoModificado_) CargarDiseno();
  // The designer still opens; only saving is barred.
  if (!PuedeGuardarDiseno()) MessageDlg(kSinPermisoDiseno + kDisenoSinGuardar, mtInformation, mbOK);
  ProponerCarpetaExport(this);
  frReport41->DesignReport();
  // Counts as modified even when nothing was changed, so CloseQuery asks after any use of the
  // designer.
  disenoModificado_ = true;
  disenoVacio_ = false;
}

void TFormConsulta::GuardarDiseno() {
  if (!disenoModificado_) return;
  ComprobarCodigo();
  if (!PuedeGuardarDiseno()) throw Exception(kSinPermisoDiseno + u'.');
  TCursorScope cursor(crHourGlass);
  QString anterior;
  // The read only checks that the row exists; a missing one is inserted so the update below
  // changes a row.
  if (!LeerDiseno(anterior)) InsertarInforme();
  TStringStream stream;
  frReport41->SaveToStream(stream);
  {
    TConsultaInforme consulta(this, true);
    consulta.SetSQL(QStringLiteral("update VW_TPV_INFORME_FR set PLANTILLA = :PLANTILLA where CODIGO = :COD_INFORME "));
    consulta->ParamByName(QStringLiteral("PLANTILLA"))->SetAsString(stream.DataString());
    consulta->ParamByName(QStringLiteral("COD_INFORME"))->SetAsString(codigoInforme_);
    consulta->ExecSQL();
    // Committed here: a failure reaches the user instead of a silent rollback at the close.
    consulta->Transaction()->Commit();
  }
  disenoVacio_ = false;
  // Cleared only after the commit, so a failure keeps the design marked as modified.
  disenoModificado_ = false;
}

bool TFormConsulta::CloseQuery() {
  // When the base form refuses to close, no question is asked.
  if (!TFormCabLinDet::CloseQuery()) return false;
  if (!disenoModificado_ || !PuedeGuardarDiseno()) return true;
  try {
    if (PreguntaSiNo(QStringLiteral("Ha cambiado el diseño del informe, ¿lo quiere guardar?"))) GuardarDiseno();
  } catch (...) {
    ReportCurrentException(this);
    return false;
  }
  return true;
}

// ---- opening and printing ---------------------------------------------------------------------

TFormConsulta* GenFormConsulta(TForm* Owner, const QString& Informe, const QString& NombreTabla, bool Modal) {
  auto* base = qobject_cast<TFormBase*>(Owner);
  TDM* dm = base ? base->GetDM() : nullptr;
  if (!dm)
    throw Exception(
        QStringLiteral("unitformconsulta.GenFormConsulta error interno: No se puede averiguar el "
                       "datamodule."));
  TKelDB* db = dm->KelDB();
  // The code is built from the connection's table and procedure lists before the form exists.
  const QString codigo = CodigoFormConsulta(Informe, NombreTabla, *db->TableList(), *db->ProcedureList());
  auto* form = qobject_cast<TFormConsulta*>(CreateComponent(QStringLiteral("TFormConsulta"), Owner));
  // The unique_ptr deletes the form if SetCode or Show throws. In the modal case it also deletes
  // the form once ShowModal returns.
  std::unique_ptr<TFormConsulta> propia(form);
  form->SetCode(codigo);
  if (!Modal) {
    form->Show();
    return propia.release();
  }
  form->ShowModal();
  return nullptr;
}

namespace {

// The report's title: the dictionary's title of its data, else the form definition's, else the
// form's own; never a row's keys, since a report is about all its rows.
QString TituloInforme(const TFormConsulta* Form) {
  const TIBCustomDataSet* datos = PrimerDatoBD(Form);
  const TDicInterno* dic = datos ? DicInternoOf(datos) : nullptr;
  QString titulo = dic ? dic->Titulo() : QString();
  if (titulo.isEmpty()) titulo = Form->TituloForm();
  if (titulo.isEmpty()) titulo = QString::fromLatin1(kTituloInforme);
  // With no dictionary title, a form title of "Ventas" and a short name of "EMP", the result is
  // "[EMP] Ventas".
  return PrefijoEmpresa(Form) + titulo;
}

// A report without rows because parameters were left empty says which, instead of printing empty.
void ComprobarParametros(const TFormConsulta* Form) {
  std::vector<TDataSet*> datos;
  Form->GetDatasetsNivel(1, datos);
  // Any active level-1 dataset with rows means there is no need to check.
  for (TDataSet* dataSet : datos)
    if (dataSet->Active() && !dataSet->IsEmpty()) return;
  QStringList vacios;
  // Only visible null fields are named, so the hidden simulation field never appears in the
  // message.
  for (TKelMemoryTable* tabla : Form->TablasParametros())
    for (TField* campo : tabla->Fields().List())
      if (campo->Visible() && campo->IsNull()) vacios << campo->DisplayLabel();
  // With every parameter filled but still no rows, nothing is raised and the empty report goes on.
  if (!vacios.isEmpty())
    throw Exception(QStringLiteral("No hay datos para el informe: falta indicar ") + vacios.join(QStringLiteral(", ")) +
                    QStringLiteral("."));
}

// Prepares the form's report under its title; false when it was not prepared. The title is the
// prepared report's only: the design keeps its own.
bool Preparar(TFormConsulta* Form) {
  TReport* informe = Form->frReport41;
  const QString disenado = informe->Title();
  // The guard restores the designed title on every exit, including a throw from Prepare.
  const auto restaurar = qScopeGuard([&] { informe->SetTitle(disenado); });
  informe->SetTitle(TituloInforme(Form));
  ProponerCarpetaExport(Form);
  return informe->Prepare();
}

}  // namespace

void ImprimirInforme(TFormConsulta* Form, bool Imprimir) {
  std::vector<TDataSet*> datos;
  // Only the first level-1 dataset's state decides whether the data is opened.
  if (Form->GetDatasetsNivel(1, datos) > 0 && !datos.front()->Active()) Form->AbrirDatasetsNivel(1);
  // A design changed in the designer is used as it is, not reloaded from the database.
  if (!Form->DisenoModificado()) Form->CargarDiseno();
  if (Form->DisenoVacio()) throw Exception(QStringLiteral("No se ha definido ningún diseño para el informe actual."));
  ComprobarParametros(Form);
  // When preparing fails, nothing is shown or printed.
  if (!Preparar(Form)) return;
  TReport* informe = Form->frReport41;
  if (!Imprimir) {
    informe->ShowPreparedReport();
  } else {
    const QString impresora = Parametro(Form, "IMPRESORA");
    // The IMPRESORA printer is tried only in AUTO_IMPRIMIR mode. An empty name, another mode or a
    // failed PrintOnPrinter falls back to the print dialog.
    if (!EsSi(Form, "AUTO_IMPRIMIR") || impresora.isEmpty() || !informe->PrintOnPrinter(impresora))
      informe->PrintWithDialog();
  }
  // Automatic runs end by calling the form's Aceptar after the output.
  if (EsSi(Form, "AUTO_IMPRIMIR") || EsSi(Form, "AUTO_PRELIMINAR")) Form->Aceptar(Form);
}

void RegistrarFormConsulta() {
  RegisterFormClass<TFormConsulta>();
  RegistrarImprimirInforme([](TForm* Form, bool Preliminar) {
    // The framework's hook passes a preview flag, which is inverted into Imprimir; forms of other
    // classes are ignored.
    if (auto* consulta = qobject_cast<TFormConsulta*>(Form)) ImprimirInforme(consulta, !Preliminar);
  });
}

}  // namespace ov
