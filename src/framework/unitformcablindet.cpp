/*
 * Builds a form's datasets at run time from a command and arranges them in three zones: header,
 * lines and detail, each with its own page control. The command is either a stored form definition
 * with one row per dataset, or one statement or table name with NIVEL, ZONA and TIPO_FORM
 * parameters. Each dataset has a level. A move on one level arms that level's timer, and when the
 * timer fires the next level opens with parameters read from fields of the levels above. The
 * run-time datasets and their data sources are kept in two lists that match by index, and each
 * source's tag -1 marks a dataset whose controls are not made yet. The form's dataset handlers
 * first call the handlers saved for that dataset.
 */
#include "framework/unitformcablindet.h"

#include "datasets/keldatasource.h"
#include "datasets/keldiccionario.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/ibcache.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldb.h"
#include "dbservices/keldbmeta.h"
#include "dbservices/keldbutils.h"
#include "dbservices/kelderechos.h"
#include "firebird/ibdatabase.h"
#include "firebird/ibsql.h"
#include "foundation/kelutils.h"
#include "foundation/trace.h"
#include "framework/kelactions.h"
#include "framework/kelappmenus.h"
#include "framework/keldbgrid.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdm.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/guards.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"
#include "platform/params.h"
#include "platform/timers.h"

#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>

namespace ov {

// ---- names and statements ---------------------------------------------------------------------

int ZonaDeNombre(const QString& Nombre) {
  // The index in the list, compared case-sensitively: "CAB" gives 0, "LIN" 1, "DET" 2, and any
  // other text, empty included, gives -1.
  static const QStringList zonas{"CAB", "LIN", "DET"};
  return int(zonas.indexOf(Nombre));
}

// "REJILLA" gives 0 (a grid) and "FORMULARIO" gives 1 (a record form); anything else gives -1, and
// CrearDataset then picks the kind from the zone.
int TipoFormDeNombre(const QString& Nombre) {
  static const QStringList tipos{"REJILLA", "FORMULARIO"};
  return int(tipos.indexOf(Nombre));
}

// Only the first seven or five characters are looked at: "select * from T" cuts to "select ",
// which trims to "SELECT" and matches, while "selected" cuts to "selecte" and does not.
bool EsSelect(const QString& SQL) {
  // The statement's first characters, one more than the word, trimmed and upper-cased.
  const auto empieza = [&SQL](QLatin1String palabra) {
    // Space and every control character count as blank.
    auto blanco = [](QChar c) { return c.unicode() <= 32; };
    const QString texto = SQL.left(palabra.size() + 1);
    // Blanks are trimmed at both ends of the cut text only.
    qsizetype inicio = 0, fin = texto.size();
    while (inicio < fin && blanco(texto[inicio])) ++inicio;
    while (fin > inicio && blanco(texto[fin - 1])) --fin;
    return texto.mid(inicio, fin - inicio).toUpper() == palabra;
  };
  // A query with common table expressions begins with WITH.
  return empieza(QLatin1String("SELECT")) || empieza(QLatin1String("WITH"));
}

// Empty for any other kind of dataset, memory tables included.
QString SentenciaDe(const TDataSet* DataSet) {
  if (auto* query = qobject_cast<const TIBQuery*>(DataSet)) return query->SQL()->Text();
  // The lines of the select statement, joined with line breaks.
  if (auto* dataSet = qobject_cast<const TIBDataSet*>(DataSet)) return dataSet->SelectSQL().join(u'\n');
  return {};
}

bool EsSelect(const TDataSet* DataSet) { return EsSelect(SentenciaDe(DataSet)); }

// Used by GetDatasetsNivel and ContieneDatos to tell which datasets are the form's levels. A
// memory table always counts. A dataset whose statement is empty or only blanks does not count, so
// the designed Cab, Lin and Det stay out until they are given a statement.
bool TieneSQL(const TDataSet* DataSet) {
  if (qobject_cast<const TKelMemoryTable*>(DataSet)) return true;
  return !SentenciaDe(DataSet).trimmed().isEmpty();
}

// ---- the form ---------------------------------------------------------------------------------

namespace {

// A name of a component or of a layout node made from a table's name: "$" of the system tables
// and anything else but ASCII letters, digits and "_" become "_".
QString Identificador(const QString& nombre) {
  // "RDB$RELATIONS" becomes "RDB_RELATIONS" and "año" becomes "a_o". An empty name stays empty,
  // and CrearDataset then numbers one.
  QString result = nombre;
  for (QChar& c : result)
    if (c.unicode() > 127 || (!c.isLetterOrNumber() && c != u'_')) c = u'_';
  return result;
}

// A statement as one line, cut after 80 characters as the status bar cuts a value.
QString TituloDeSentencia(const QString& sql) {
  // Line breaks and runs of blanks collapse to one space, so a 100-character statement shows as
  // its first 80 characters followed by "[...]".
  QString titulo = sql.simplified();
  if (titulo.size() > 80) titulo = titulo.left(80) + QStringLiteral("[...]");
  return titulo;
}

// The size only sets the height of panels docked at the top or bottom; a client-aligned panel
// takes what is left, so its size is ignored.
TPanel* Panel(ComponentCore* owner, QWidget* parent, const QString& name, TAlign align, int size) {
  auto* panel = Make<TPanel>(owner, parent, name);
  panel->SetCaption(QString());
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(align);
  if (align == alTop || align == alBottom) panel->SetHeight(size);
  return panel;
}

// A page control filling the panel with one page "General".
TPageControl* Paginas(ComponentCore* owner, TPanel* panel, const QString& name, const QString& page, bool tab) {
  // A tab that is not visible leaves the single page showing without a tab strip.
  auto* pc = Make<TPageControl>(owner, panel, name);
  pc->SetAlign(alClient);
  TTabSheet* sheet = pc->AddPage(owner, QStringLiteral("General"));
  sheet->SetName(page);
  sheet->SetTabVisible(tab);
  return pc;
}

// Every grid the form makes sorts by its columns on its own and fills its parent.
TDBGrid* Rejilla(ComponentCore* owner, QWidget* parent, const QString& name, TDataSource* source) {
  auto* grid = Make<TKelDBGrid>(owner, parent, name);
  grid->SetAlign(alClient);
  grid->SetAutoSort(true);
  grid->SetDataSource(source);
  return grid;
}

}  // namespace

// The header panel's designed height, also the cap when lines share the room with a header grid.
constexpr int kAlturaCab = 216;

// When the form has no data module yet, the command gets no menus; ParsearCode builds it again
// from the command text.
TFormCabLinDet::TFormCabLinDet(ComponentCore* owner)
    : TFormChild(owner), comando_(std::make_unique<TKelComando>(GetDM() ? GetDM()->Menus() : nullptr)) {}

TFormCabLinDet::~TFormCabLinDet() = default;

// The base's teardown runs first, then the run-time timers, sources and datasets are freed.
void TFormCabLinDet::BeforeDestroy() {
  TFormChild::BeforeDestroy();
  LimpiarListas();
}

// The base's top and side panels are hidden, so everything the form shows sits in PanelCenter or
// in the list on PanelBase. The three designed datasets get levels 0, 1 and 2 on the form's
// transaction. PanelLin is made last and aligned to the client, so it takes what the header at the
// top, the detail and the splitter at the bottom leave.
void TFormCabLinDet::CreateComponents() {
  TFormChild::CreateComponents();
  SetWidth(769);
  SetHeight(474);
  PanelTop->SetVisible(false);
  PanelLeft->SetVisible(false);
  PanelRight->SetVisible(false);
  PanelCenter->setFrameShape(QFrame::NoFrame);
  // Each designed dataset gets a data source named "DS" plus its name, bound to it.
  auto dataSet = [this](const QString& name, int level, TKelIBDataSet*& ds, TKelDataSource*& source) {
    ds = Make<TKelIBDataSet>(this, name);
    ds->SetLevel(level);
    ds->SetTransaction(IBT());
    source = Make<TKelDataSource>(this, "DS" + name);
    source->SetDataSet(ds);
  };
  dataSet(QStringLiteral("Cab"), 0, Cab, DSCab);
  dataSet(QStringLiteral("Lin"), 1, Lin, DSLin);
  dataSet(QStringLiteral("Det"), 2, Det, DSDet);
  PanelCab = Panel(this, PanelCenter, QStringLiteral("PanelCab"), alTop, kAlturaCab);
  PCCab = Paginas(this, PanelCab, QStringLiteral("PCCab"), QStringLiteral("TSCabGeneral"), true);
  PCCab->SetMultiLine(true);
  // The detail panel and its splitter start hidden; InicializarInterfaz shows them once the detail
  // holds data controls.
  PanelDet = Panel(this, PanelCenter, QStringLiteral("PanelDet"), alBottom, 150);
  PanelDet->SetVisible(false);
  PCDet = Paginas(this, PanelDet, QStringLiteral("PCDet"), QStringLiteral("TSDetGeneral"), false);
  GridDetGeneral = Rejilla(this, PCDet->Pages(0), QStringLiteral("GridDetGeneral"), DSDet);
  SplitterDet = Make<TSplitter>(this, PanelCenter, QStringLiteral("SplitterDet"));
  SplitterDet->SetAlign(alBottom);
  SplitterDet->SetHeight(8);
  SplitterDet->SetVisible(false);
  PanelLin = Panel(this, PanelCenter, QStringLiteral("PanelLin"), alClient, 0);
  PanelLin->SetVisible(false);
  PCLin = Paginas(this, PanelLin, QStringLiteral("PCLin"), QStringLiteral("TSLinGeneral"), false);
  GridLinGeneral = Rejilla(this, PCLin->Pages(0), QStringLiteral("GridLinGeneral"), DSLin);
  // On a page change, focus goes to the first direct child of the new page that takes focus;
  // controls nested deeper are not searched.
  for (TPageControl* pc : {PCCab, PCLin, PCDet})
    pc->OnChange = [](QObject* sender) {
      if (auto* page = qobject_cast<TPageControl*>(sender); page && page->ActivePage())
        for (QObject* child : page->ActivePage()->children())
          if (auto* w = qobject_cast<QWidget*>(child); w && w->focusPolicy() != Qt::NoFocus) {
            w->setFocus();
            break;
          }
    };
  // The list sits on PanelBase, not on PanelCenter, so AbrirLista can hide the whole centre and
  // let the list fill the form.
  PanelLista = Panel(this, PanelBase, QStringLiteral("PanelLista"), alBottom, 200);
  PanelLista->SetVisible(false);
  PCLista = Paginas(this, PanelLista, QStringLiteral("PCLista"), QStringLiteral("TSLista"), false);
  // The list has no source until AbrirLista gives it the one being edited.
  GridLista = Rejilla(this, PCLista->Pages(0), QStringLiteral("GridLista"), nullptr);
  // The list only picks a row: it never starts a new record.
  GridLista->SetOptions(GridLista->Options() | dgAlwaysShowSelection | dgDisableInsert);
  GridLista->OnDblClick = [this](QObject* sender) { GridListaDblClick(sender); };
}

// Frees everything CrearDataset and IniciarSinc made. Timers go first, then the sources, then the
// datasets the sources point to. Clearing ejecutados_ lets each statement without rows run again
// under a new command.
void TFormCabLinDet::LimpiarListas() {
  for (TTimer* timer : listaTemporizadores_) delete timer;
  for (TKelDataSource* source : listaDataSources_) delete source;
  for (TDataSet* dataSet : listaDatasets_) delete dataSet;
  listaTemporizadores_.clear();
  listaDataSources_.clear();
  listaDatasets_.clear();
  ejecutados_.clear();
  comando_->Clear();
  tituloForm_.clear();
}

// The old run-time datasets are freed before the base parses the new text, and the command is then
// rebuilt from that same text.
void TFormCabLinDet::ParsearCode(const QString& Value) {
  LimpiarListas();
  TFormChild::ParsearCode(Value);
  comando_ = std::make_unique<TKelComando>(GetDM() ? GetDM()->Menus() : nullptr, Value);
}

// Only a form whose name, without a numeric suffix after "_", equals its layout base reads a
// layout; "Pedidos_2" counts as "Pedidos". Each form definition or table gets its own node under
// that base.
void TFormCabLinDet::NodoDisposicion(const QString& Nombre) {
  const QString base = BaseDisposicion();
  if (StripNumericSuffix(Name(), QStringLiteral("_")) != base) return;
  XMLPropStorage()->SetRootNodePath(base + Identificador(Nombre));
  XMLPropStorage()->Restore();
  // The height the layout gives, before the controls made for the datasets grow the form.
  if (alturaOriginal_ == 0) alturaOriginal_ = Height();
}

void TFormCabLinDet::XMLPropStorageRestoreProperties(QObject* Sender) {
  TFormChild::XMLPropStorageRestoreProperties(Sender);
  Log(tlTrace, QStringLiteral("TFormCabLinDet.XMLPropStorageRestoreProperties %1/%2 (L/T/W/H): %3/%4/%5/%6")
                   .arg(Name(), XMLPropStorage()->RootSection())
                   .arg(Left())
                   .arg(Top())
                   .arg(Width())
                   .arg(Height()));
  // The stored detail height wins over the current one, but it is never less than 10.
  PanelDet->SetHeight(std::max(10, LeerDisposicion(QStringLiteral("PanelDet.Height"), PanelDet->Height())));
}

void TFormCabLinDet::XMLPropStorageSaveProperties(QObject* Sender) {
  // A hidden detail keeps the height stored before, so a command without a detail does not
  // overwrite it.
  if (PanelDet->Visible()) GuardarDisposicion(QStringLiteral("PanelDet.Height"), std::max(10, PanelDet->Height()));
  TFormChild::XMLPropStorageSaveProperties(Sender);
}

// Two kinds of command exist. A form code loads its rows from the definition tables. Otherwise a
// statement or table name makes one dataset, with NIVEL, ZONA and TIPO_FORM taken from the
// command's parameters. A command with neither a statement nor a table opens nothing.
void TFormCabLinDet::SetCode(const QString& Value) {
  TFormChild::SetCode(Value);
  const QString form = comando_->Form();
  // The hourglass cursor stays for the whole of the loading and opening.
  TCursorScope cursor(crHourGlass);
  if (!form.isEmpty()) {
    NodoDisposicion(form);
    CargarFormTabla(form);
    DoAbrirDatasets();
    PonerTitulo();  // the title of construction had no dataset yet
    return;
  }
  const QString sql = comando_->SQL();
  const QString tabla = comando_->NombreTabla();
  if (sql.isEmpty() && tabla.isEmpty()) return;
  // The layout node is named after the table, or after the table found in the statement.
  NodoDisposicion(tabla.isEmpty() ? GetTableNameFromSQL(sql) : tabla);
  const TStringList& pares = comando_->Parametros();
  bool ok = false;
  int nivel = pares.Values(QStringLiteral("NIVEL")).toInt(&ok);
  // A missing or non-numeric NIVEL becomes -1, which CrearDataset turns into level 0.
  if (!ok) nivel = -1;
  // A statement stored in the database (a menu command) may have been written by anybody.
  const bool guardada = !sql.isEmpty() && comando_->IdComando() >= 0;
  TDataSet* dataSet =
      CrearDataset(sql, tabla, tabla, comando_->SoloLectura(), ZonaDeNombre(pares.Values(QStringLiteral("ZONA"))),
                   TipoFormDeNombre(pares.Values(QStringLiteral("TIPO_FORM"))), nivel);
  // Only a dataset that was actually made is checked, so a command whose statement is empty makes
  // no check.
  if (guardada && dataSet) ComprobarComandoGuardado(dataSet);
  DoAbrirDatasets();
  PonerTitulo();
}

void TFormCabLinDet::CargarFormTabla(const QString& CodForm) {
  // A definition is kept under its form's upper-case code, as the form is.
  const QString codigo = CodForm.toUpper();
  // The query runs on the form's transaction and starts it when it is not active, since a
  // statement needs a running one.
  TIBSQL consulta;
  consulta.SetDatabase(IBT()->DefaultDatabase());
  consulta.SetTransaction(IBT());
  if (!IBT()->Active()) IBT()->StartTransaction();
  // By level and code: the datasets are made in a stable order.
  consulta.SetSQL(QStringLiteral("select * from Z_FORM_TABLA where COD_FORM = :COD_FORM order by NIVEL, CODIGO"));
  consulta.ParamByName(QStringLiteral("COD_FORM"))->SetAsVariant(codigo);
  consulta.ExecQuery();
  // Each definition row makes one dataset. SOLO_LECTURA "S" marks it read-only, and a NIVEL that
  // is not a number reads as level 0.
  for (; !consulta.Eof(); consulta.Next()) {
    auto texto = [&](const char* columna) { return consulta.FieldByName(columna)->AsVariant().toString(); };
    CrearDataset(texto("SQL"), texto("NOMBRE_TABLA"), texto("CODIGO"), texto("SOLO_LECTURA") == QLatin1String("S"),
                 ZonaDeNombre(texto("COD_FORM_POSICION")), TipoFormDeNombre(texto("COD_FORM_TABLA_TIPO")),
                 texto("NIVEL").toInt(), texto("SQL_INSERT"), texto("SQL_DELETE"), texto("SQL_UPDATE"),
                 texto("SQL_REFRESH"));
  }
  consulta.Close();
  // The definition's own description titles the form.
  consulta.SetSQL(
      QStringLiteral("select DESCRIPCION from Z_FORM where CODIGO = :COD_FORM order by "
                     "iif(COD_APLICACION = :COD_APLICACION, 0, 1)"));
  consulta.ParamByName(QStringLiteral("COD_FORM"))->SetAsVariant(codigo);
  consulta.ParamByName(QStringLiteral("COD_APLICACION"))->SetAsVariant(GetDM() ? GetDM()->CodAplicacion() : QString());
  consulta.ExecQuery();
  tituloForm_ = consulta.Eof() ? QString() : consulta.FieldByName("DESCRIPCION")->AsVariant().toString().trimmed();
  consulta.Close();
}

// A relation counts as a view when its row in RDB$RELATIONS carries view BLR; the name is compared
// as given.
bool TFormCabLinDet::EsVista(const QString& Tabla) const {
  TIBSQL consulta;
  consulta.SetDatabase(IBT()->DefaultDatabase());
  consulta.SetTransaction(IBT());
  consulta.SetSQL(
      QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = :NOMBRE and RDB$VIEW_BLR is not null"));
  consulta.ParamByName(QStringLiteral("NOMBRE"))->SetAsVariant(Tabla);
  consulta.ExecQuery();
  const bool vista = !consulta.Eof();
  consulta.Close();
  return vista;
}

// The name is the identifier of Name, or the first free "DSet1", "DSet2" and so on. A dataset
// without a table is read-only, and for a SELECT without a table the table is found through the
// dictionary. With a table but no statement, a select ordered by the primary key is generated. A
// read-only dataset is a query; an editable one gets insert, modify, delete and refresh statements
// generated from the metadata unless they are given. Worked case: level 2 with zone -1 and type -1
// gives zone 2 and tag 0, which makes a grid.
TDataSet* TFormCabLinDet::CrearDataset(const QString& SQL, const QString& TableName, const QString& Name,
                                       bool SoloLectura, int Zona, int TipoForm, int Nivel, const QString& InsertSQL,
                                       const QString& DeleteSQL, const QString& ModifySQL, const QString& RefreshSQL) {
  if (SQL.isEmpty() && TableName.isEmpty()) return nullptr;
  QString nombre = Identificador(Name);
  // The loop ends at the first number whose name no component has.
  for (int i = 1; nombre.isEmpty(); ++i) {
    const QString candidato = QStringLiteral("DSet%1").arg(i);
    if (!FindComponent(candidato)) nombre = candidato;
  }
  QString tabla = TableName;
  QString sentencia = SQL;
  // Read-only either when asked or when no table is known, since no modifying statements can be
  // generated without one.
  bool soloLectura = SoloLectura || tabla.isEmpty();
  if (EsSelect(sentencia) && tabla.isEmpty()) {
    TKelIBQuery temporal;
    temporal.SetDatabase(IBT()->DefaultDatabase());
    temporal.SetTransaction(IBT());
    temporal.SQL()->SetText(sentencia);
    LeeDicInterno(&temporal, false);
    tabla = GetTableName(&temporal);
  }
  std::unique_ptr<TIBFBTable> meta;
  if (!tabla.isEmpty()) {
    meta = std::make_unique<TIBFBTable>(IBT()->DefaultDatabase(), tabla);
    // A relation the metadata reports with any kind other than 1, or a view, is read-only even
    // when the command allows editing.
    if (meta->Kind() != 1 || EsVista(tabla)) soloLectura = true;
    if (sentencia.isEmpty()) {
      QStringList claves;
      for (int i = 0; i < meta->PKFieldCount(); ++i) claves << QuoteName(meta->GetPKField(i));
      sentencia = meta->GenSelectSQL();
      if (!claves.isEmpty()) sentencia += " order by " + claves.join(QStringLiteral(", "));
    }
  }
  TDataSet* dataSet = nullptr;
  TKelIBDataSet* editable = nullptr;
  if (soloLectura) {
    auto* query = new TKelIBQuery(this);
    query->SQL()->SetText(sentencia);
    query->WriteTableName(tabla);
    dataSet = query;
  } else {
    editable = new TKelIBDataSet(this);
    editable->SetSelectSQL({sentencia});
    editable->WriteTableName(tabla);
    dataSet = editable;
  }
  auto* buffered = static_cast<TIBCustomDataSet*>(dataSet);
  dataSet->SetName(nombre);
  buffered->SetDatabase(IBT()->DefaultDatabase());
  buffered->SetTransaction(IBT());
  LeeDicInterno(buffered, false);
  TomarEventos(dataSet);
  // A negative level becomes 0.
  buffered->SetLevel(Nivel < 0 ? 0 : Nivel);
  const int nivel = buffered->Level();
  // A zone outside 0..2 follows the level: level 1 gives the lines, level 2 the detail, anything
  // else the header.
  buffered->SetZone(Zona >= 0 && Zona <= 2 ? Zona : nivel == 1 ? 1 : nivel == 2 ? 2 : 0);
  // The tag holds the form type that AbrirDatasetsNivel reads: 0 shows the dataset in a grid, 1 as
  // edits. Without a valid type, header datasets default to edits and all others to grids.
  dataSet->SetTag(TipoForm == 0 || TipoForm == 1 ? TipoForm : buffered->Zone() == 0 ? 1 : 0);
  if (editable && meta) {
    TStringList columnas;
    if (const TDicInterno* dic = DicInternoOf(editable))
      for (int i = 0; i < dic->SelectedFieldCount(); ++i) columnas.Add(dic->GetSelectedField(i)->FieldName);
    // Without dictionary columns the generated statements cover every column of the table.
    const TStringList* solo = columnas.Count() ? &columnas : nullptr;
    editable->SetInsertSQL({InsertSQL.isEmpty() ? meta->GetInsertSQL(solo) : InsertSQL});
    editable->SetModifySQL({ModifySQL.isEmpty() ? meta->GetModifySQL(solo) : ModifySQL});
    editable->SetDeleteSQL({DeleteSQL.isEmpty() ? meta->GetDeleteSQL() : DeleteSQL});
    editable->SetRefreshSQL({RefreshSQL.isEmpty() ? meta->GetRefreshSQL(solo) : RefreshSQL});
  }
  listaDatasets_.push_back(dataSet);
  auto* source = Make<TKelDataSource>(this, "DS" + nombre);
  // Only a SELECT binds the source, so a statement without rows never gets controls:
  // AbrirDatasetsNivel skips sources with no dataset.
  if (EsSelect(sentencia)) source->SetDataSet(dataSet);
  // -1 marks a source whose controls have not been made yet.
  source->SetTag(-1);
  listaDataSources_.push_back(source);
  // Both lists must stay index-aligned, because AbrirDatasetsNivel finds a dataset's source by the
  // dataset's position.
  if (listaDatasets_.size() != listaDataSources_.size())
    throw Exception("Error interno en UnitFormCabLinDet.CrearDataset");
  return dataSet;
}

// ---- saved events and the form's dataset handlers ---------------------------------------------

void TFormCabLinDet::Loaded() {
  // Handles the datasets of the form's design. Their own handlers are saved and their AfterPost is
  // wrapped, but, unlike TomarEventos, their other events are left as they are. Only
  // OnInicRegistro is routed through the form, so a designed dataset's init handler runs from
  // DataSetIR.
  TFormChild::Loaded();
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TDataSet*>(ObjectOf(Components(i)));
    if (!dataSet || (!qobject_cast<TIBCustomDataSet*>(dataSet) && !qobject_cast<TKelMemoryTable*>(dataSet))) continue;
    GuardarEventos(dataSet);
    TomarPost(dataSet);
    VigilarLineas(dataSet);
    if (auto* kel = qobject_cast<TKelIBDataSet*>(dataSet))
      kel->OnInicRegistro = [this](QObject* sender) { DataSetIR(sender); };
  }
}

// One entry per dataset; saving again overwrites the entry's handlers with the current ones.
void TFormCabLinDet::GuardarEventos(TDataSet* DataSet) {
  TDSetSavedEvents* entrada = nullptr;
  for (const auto& e : eventosGuardados_)
    if (e->DataSet == DataSet) entrada = e.get();
  if (!entrada) entrada = eventosGuardados_.emplace_back(std::make_unique<TDSetSavedEvents>()).get();
  entrada->DataSet = DataSet;
  entrada->AfterDelete = DataSet->AfterDelete;
  entrada->AfterInsert = DataSet->AfterInsert;
  entrada->BeforePost = DataSet->BeforePost;
  entrada->AfterScroll = DataSet->AfterScroll;
  entrada->AfterOpen = DataSet->AfterOpen;
  if (auto* kel = qobject_cast<TKelIBDataSet*>(DataSet)) entrada->OnInicRegistro = kel->OnInicRegistro;
}

// The codes are "AD", "AI", "BP", "AS", "AO" and "IR". The answer is true only when a saved
// handler ran, and only the first entry for the dataset is looked at.
bool TFormCabLinDet::LlamarEventoGuardado(TDataSet* DataSet, const char* Codigo) {
  for (const auto& e : eventosGuardados_) {
    if (e->DataSet != DataSet) continue;
    const QByteArray c(Codigo);
    const std::function<void(TDataSet*)>* handler = c == "AD"   ? &e->AfterDelete
                                                    : c == "AI" ? &e->AfterInsert
                                                    : c == "BP" ? &e->BeforePost
                                                    : c == "AS" ? &e->AfterScroll
                                                    : c == "AO" ? &e->AfterOpen
                                                                : nullptr;
    if (handler && *handler) {
      (*handler)(DataSet);
      return true;
    }
    if (c == "IR" && e->OnInicRegistro) {
      e->OnInicRegistro(DataSet);
      return true;
    }
    return false;
  }
  return false;
}

namespace {

// The form's after-scroll handler, known again by its type.
struct TScrollDelForm {
  TFormCabLinDet* Form;
  void operator()(TDataSet* DataSet) const { Form->DataSetAS(DataSet); }
};

}  // namespace

// False once AfterScroll was replaced by anything else, for example the empty handler FormAbierto
// puts in place while it reads a row.
bool TFormCabLinDet::ScrollDelForm(const TDataSet* DataSet) const {
  const auto* handler = DataSet->AfterScroll.target<TScrollDelForm>();
  return handler && handler->Form == this;
}

namespace {

// After a post: the dataset's own handler, then the form's word on a change of the menus, and
// the level below following a changed key.
struct TPostDelForm {
  TFormCabLinDet* Form;
  std::function<void(TDataSet*)> Anterior;
  void operator()(TDataSet* DataSet) const {
    if (Anterior) Anterior(DataSet);
    Form->AvisarCambioMenus(DataSet);
    Form->SeguirClave(DataSet);
  }
};

}  // namespace

void TFormCabLinDet::TomarPost(TDataSet* DataSet) {
  // The type check keeps the wrapper from wrapping itself when both Loaded and TomarEventos reach
  // the same dataset.
  if (!DataSet->AfterPost.target<TPostDelForm>()) DataSet->AfterPost = TPostDelForm{this, DataSet->AfterPost};
}

// True when any parameter of the lines takes a field of Registro that is in Registro's primary
// key, with the field name compared case-insensitively.
bool TFormCabLinDet::LeeClaveDe(TDataSet* Lineas, TIBCustomDataSet* Registro) {
  const int nivel = GetNivel(Lineas);
  const QStringList nombres = NombresParametros(Lineas);
  return std::any_of(nombres.begin(), nombres.end(), [&](const QString& nombre) {
    const TField* campo = CampoParametro(nombre, nivel);
    return campo && campo->DataSet() == Registro &&
           Registro->PrimaryKeyFields().contains(campo->FieldName(), Qt::CaseInsensitive);
  });
}

// After a post, a line dataset on the next level that reads by this record's key, is not being
// edited, and no longer matches the values it was opened with has had its key changed. That level
// is read again at once. Worked case: a line stood on row 3 of 5; reopening leaves it on row 1,
// and it returns to row 3 when at least 3 rows came back.
void TFormCabLinDet::SeguirClave(TDataSet* DataSet) {
  const int nivel = GetNivel(DataSet);
  auto* registro = qobject_cast<TIBCustomDataSet*>(DataSet);
  if (nivel < 0 || !registro) return;
  std::vector<TDataSet*> lineas;
  GetDatasetsNivel(nivel + 1, lineas);
  // A line being typed (one whose start stored its header) is not closed under the user.
  std::vector<std::pair<TDataSet*, int>> cambiadas;
  for (TDataSet* lin : lineas)
    if (lin->Active() && !IsEditState(lin->State()) && LeeClaveDe(lin, registro) && !AbiertoConParametros(lin))
      cambiadas.emplace_back(lin, lin->IsEmpty() ? 0 : lin->RecNo());
  if (cambiadas.empty()) return;
  // The rows read under the old values are gone: the level below is read again now, not when its
  // timer fires, so that a line edited meanwhile is stored under the new ones.
  IniciarSinc(DataSet);
  TTimer* timer = Temporizador(nivel);
  // No timer, or one that is not running, means IniciarSinc did not arm it (the list is shown, or
  // this is the last level), so nothing is reopened.
  if (!timer || !timer->Enabled()) return;
  TimSincTimer(timer);
  // The key the lines were found by changed with the header: they stay in their order.
  for (const auto& [lin, recNo] : cambiadas)
    if (recNo > 1 && lin->Active() && lin->RecNo() == 1 && recNo <= lin->RecordCount()) lin->SetRecNo(recNo);
}

// Warns at most once per form, after a post or delete on one of the menu definition tables.
void TFormCabLinDet::AvisarCambioMenus(TDataSet* DataSet) {
  if (avisoMenus_) return;
  const QString tabla = GetTableName(DataSet).toUpper();
  if (tabla != QLatin1String("Z_COMANDO") && tabla != QLatin1String("Z_FORM_COMPONENT") &&
      tabla != QLatin1String("Z_FORM"))
    return;
  avisoMenus_ = true;
  MessageDlg(QStringLiteral("Los menús cambiados se verán la próxima vez que se abra el programa."), mtInformation,
             mbOK);
}

// Used for datasets made at run time: the form's handlers replace whatever the dataset had. A
// saved handler is called only where GuardarEventos stored one.
void TFormCabLinDet::TomarEventos(TDataSet* DataSet) {
  TomarPost(DataSet);
  DataSet->AfterDelete = [this](TDataSet* d) { DataSetAD(d); };
  DataSet->AfterInsert = [this](TDataSet* d) { DataSetAI(d); };
  DataSet->BeforePost = [this](TDataSet* d) { DataSetBP(d); };
  DataSet->AfterScroll = TScrollDelForm{this};
  DataSet->AfterOpen = [this](TDataSet* d) { DataSetAO(d); };
  VigilarLineas(DataSet);
  if (auto* kel = qobject_cast<TKelIBDataSet*>(DataSet)) kel->OnInicRegistro = [this](QObject* s) { DataSetIR(s); };
}

// After a delete the record shown changed, so the levels below follow it.
void TFormCabLinDet::DataSetAD(TDataSet* DataSet) {
  LlamarEventoGuardado(DataSet, "AD");
  AvisarCambioMenus(DataSet);
  DataSetScrolled(DataSet);
}

// Inserting on the dataset the list shows closes the list, so the new record is typed in the form.
void TFormCabLinDet::DataSetAI(TDataSet* DataSet) {
  LlamarEventoGuardado(DataSet, "AI");
  if (GetDetalleVisible() && GridLista->DataSource() && GridLista->DataSource()->DataSet() == DataSet)
    CerrarLista(false);
}

void TFormCabLinDet::DataSetBP(TDataSet* DataSet) {
  LlamarEventoGuardado(DataSet, "BP");
  // A new record is about to be stored, so the levels below follow the key it now has.
  if (DataSet->State() == dsInsert) DataSetScrolled(DataSet);
}

void TFormCabLinDet::DataSetAS(TDataSet* DataSet) {
  RegistroNuevo().Olvidar(DataSet);
  LlamarEventoGuardado(DataSet, "AS");
  DataSetScrolled(DataSet);
}

void TFormCabLinDet::DataSetAO(TDataSet* DataSet) {
  RegistroNuevo().Olvidar(DataSet);
  LlamarEventoGuardado(DataSet, "AO");
}

// Before a line's new record is filled, headers still being inserted are posted so the line has a
// key to copy. A saved init handler replaces the default copying of the master key.
void TFormCabLinDet::DataSetIR(QObject* Sender) {
  auto* dataSet = qobject_cast<TKelIBDataSet*>(Sender);
  if (!dataSet) return;
  GuardarCabeceras(dataSet);
  if (!LlamarEventoGuardado(dataSet, "IR")) InicClavesMaestro(dataSet);
}

// Only a header on the level above that the lines read from and that is in insert is posted.
// Reassigning the parameters, without reopening, lets the lines be stored and read again under the
// new key.
void TFormCabLinDet::GuardarCabeceras(TDataSet* Lineas) {
  const int nivel = GetNivel(Lineas);
  if (nivel <= 0) return;
  std::vector<TDataSet*> cabeceras;
  GetDatasetsNivel(nivel - 1, cabeceras);
  bool guardada = false;
  for (TDataSet* cabecera : cabeceras) {
    if (cabecera->State() != dsInsert || !LeeDe(Lineas, cabecera)) continue;
    cabecera->Post();
    guardada = true;
  }
  // The lines are read again by the key the header took, now or since they were read without one.
  if (guardada || AbiertoSinValores(Lineas)) AsignarParametros(Lineas);
}

// ---- levels -----------------------------------------------------------------------------------

int TFormCabLinDet::GetNivel(const TDataSet* DataSet) const {
  // -1 for any dataset without a level: neither buffered nor a memory table.
  if (auto* buffered = qobject_cast<const TIBCustomDataSet*>(DataSet)) return buffered->Level();
  if (auto* memory = qobject_cast<const TKelMemoryTable*>(DataSet)) return memory->Level();
  return -1;
}

// Level -1 means every level. Only datasets with a statement, or memory tables, are listed, in
// component order. The list is cleared first, and its size is returned.
int TFormCabLinDet::GetDatasetsNivel(int Nivel, std::vector<TDataSet*>& Lista) const {
  Lista.clear();
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TDataSet*>(ObjectOf(Components(i)));
    if (dataSet && TieneSQL(dataSet) && (Nivel == -1 || GetNivel(dataSet) == Nivel)) Lista.push_back(dataSet);
  }
  return int(Lista.size());
}

namespace {

// Whether the container holds data edits (a record form), not only grids.
bool ContieneEdits(QWidget* Contenedor) {
  // The check is by class name, so descendants of the data edit count too.
  for (QObject* hijo : Contenedor->findChildren<QWidget*>())
    if (InheritsFrom(hijo, QStringLiteral("TKelDBEdit"))) return true;
  return false;
}

}  // namespace

// Searched recursively. A grid counts through its data source and any other control through
// FuenteDeControl. The dataset behind it must have a statement or not be a buffered dataset, so
// the empty designed Cab, Lin and Det do not count.
bool TFormCabLinDet::ContieneDatos(QWidget* Contenedor) const {
  for (QObject* child : Contenedor->children()) {
    auto* grid = qobject_cast<TDBGrid*>(child);
    if (TDataSource* source = grid ? grid->DataSource() : FuenteDeControl(child)) {
      TDataSet* dataSet = source->DataSet();
      if (dataSet && (TieneSQL(dataSet) || !qobject_cast<TIBCustomDataSet*>(dataSet))) return true;
    }
    if (auto* w = qobject_cast<QWidget*>(child); w && ContieneDatos(w)) return true;
  }
  return false;
}

void TFormCabLinDet::DoAbrirDatasets() {
  // Every level shows at once what its user may not change.
  std::vector<TDataSet*> todos;
  // Rights are applied to every level before any of them opens, because AplicarDerechos leaves an
  // open dataset alone.
  GetDatasetsNivel(-1, todos);
  // Rights are read at once, unless the form's writes go for a user who is no administrator.
  if (!SoloAdministrador() || Derechos().Administrador()) Derechos().LeerDe(todos);
  for (TDataSet* dataSet : todos) AplicarDerechos(dataSet);
  interfazPendiente_ = true;
  // Resetting the limit lets IniciarSinc arm timers on every level again, until an empty level
  // lowers it.
  maxNivel_ = 100;
  if (PanelCab->Visible()) {
    // A visible header with no level-0 dataset goes straight to the lines.
    if (AbrirDatasetsNivel(0) == 0) AbrirDatasetsNivel(1);
  } else {
    AbrirDatasetsNivel(1);
  }
}

// Zone 1 goes to the lines, zone 2 to the detail, and zone 0 or anything else to the header.
TPageControl* TFormCabLinDet::ContenedorDeZona(int Zona) const { return Zona == 1 ? PCLin : Zona == 2 ? PCDet : PCCab; }

// OnAbrirDataset may keep a dataset closed. Then every run-time dataset of the level whose source
// still has tag -1 gets its controls once, the form grows by what they need, and the base's
// opening step runs again now that the controls exist. Worked case: level 2 turns out empty, so
// the limit becomes 2 and IniciarSinc no longer arms level 1's timer, while level 0's still opens
// level 1.
int TFormCabLinDet::AbrirDatasetsNivel(int Nivel) {
  TCursorScope cursor(crHourGlass);
  std::vector<TDataSet*> lista;
  GetDatasetsNivel(Nivel, lista);
  for (TDataSet* dataSet : lista) {
    bool continuar = true;
    // The dataset goes unopened when the handler clears continuar.
    if (OnAbrirDataset) OnAbrirDataset(dataSet, continuar);
    if (continuar) DoAbrirDataset(dataSet);
  }
  for (TDataSet* dataSet : lista) {
    const auto it = std::find(listaDatasets_.begin(), listaDatasets_.end(), dataSet);
    if (it == listaDatasets_.end()) continue;
    TKelDataSource* source = listaDataSources_[size_t(it - listaDatasets_.begin())];
    if (source->Tag() != -1 || source->DataSet() != dataSet) continue;
    source->SetTag(0);
    auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet);
    TPageControl* contenedor = ContenedorDeZona(buffered ? buffered->Zone() : 0);
    int anchoExtra = 0, altoExtra = 0;
    // Controls made after the first layout (a level opened by its timer) lay the frame out again.
    interfazPendiente_ = true;
    CrearCamposFromDS(source, contenedor, dataSet->Tag() == 0, anchoExtra, altoExtra);
    // Extra width always grows the form; extra height grows it only when the controls went into
    // the header.
    if (anchoExtra != 0 || (altoExtra != 0 && contenedor == PCCab)) {
      SetWidth(Width() + anchoExtra);
      SetHeight(Height() + altoExtra);
      PanelCab->SetHeight(PanelCab->Height() + altoExtra);
    }
    TFormChild::DoAbrirDataset(dataSet);
  }
  // The controls just made post when the user leaves them, as those of the form's design do.
  EnlazarSalidasDeDatos();
  if (!lista.empty())
    InicializarInterfaz();
  else
    maxNivel_ = Nivel;
  return int(lista.size());
}

// A statement that returns no rows runs once per command. After it runs, the user chooses:
// committing keeps the work and closes the form, declining rolls it back and keeps the form open.
void TFormCabLinDet::EjecutarSentencia(TDataSet* DataSet) {
  // A statement without rows runs once for the form, not again on every move above it.
  if (!ejecutados_.insert(DataSet).second) return;
  auto* query = static_cast<TIBQuery*>(DataSet);
  AsignarParametros(DataSet);
  query->ExecSQL();
  const QString texto = QStringLiteral("¡Instrucción ejecutada!\r\n(") + query->SQL()->Text().trimmed() + ")" + "\r\n" +
                        QStringLiteral("¿Quiere guardar los cambios?");
  if (PreguntaSiNo(texto)) {
    query->Transaction()->CommitRetaining();
    Close();
  } else {
    query->Transaction()->RollbackRetaining();
  }
}

void TFormCabLinDet::ReabrirManteniendo(TDataSet* DataSet) {
  // A new or edited record under the same header rows stays: the rows it would read again are
  // those shown, and closing would drop what is being typed.
  if (IsEditState(DataSet->State()) && AbiertoConParametros(DataSet)) return;
  // The guard is held over the close and the reopen, and Enable runs once the record is found
  // again.
  TControlsGuard controls(DataSet);
  const TRegistroActual registro(DataSet);
  DataSet->Close();
  AsignarParametros(DataSet);
  DataSet->Open();
  // The current record is found again by its key, or by its number when the dataset has no key.
  registro.Volver(DataSet);
  // A command that asks to show everything makes every field visible, hidden ones included.
  if (comando_->MostrarTodo())
    for (int i = 0; i < DataSet->FieldCount(); ++i) DataSet->Fields().Fields(i)->SetVisible(true);
  controls.Enable();
}

// Gives the parameters from the levels above before the dataset reopens after a commit.
void TFormCabLinDet::AbrirTrasCommit(TDataSet* DataSet) {
  AsignarParametros(DataSet);
  DataSet->Open();
}

TDerechos& TFormCabLinDet::Derechos() {
  // Made on first use, on the form's transaction.
  if (!derechos_) derechos_ = std::make_unique<TDerechos>(IBT());
  return *derechos_;
}

// Only a closed buffered dataset that can modify is touched. On a form whose writes are for
// administrators only, a user who is not an administrator loses every modifying statement;
// otherwise only those the user has no right to are removed.
void TFormCabLinDet::AplicarDerechos(TDataSet* DataSet) {
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet);
  if (!dataSet || dataSet->Active() || !dataSet->CanModify()) return;
  if (SoloAdministrador() && !Derechos().Administrador())
    TDerechos::QuitarSentencias(dataSet);
  else
    Derechos().QuitarSentenciasSinDerecho(dataSet);
}

// A read-only menu command gets its own read transaction, made once and shared by the form. Rights
// are applied before the check, and ComprobarSelect is given the message for a statement that is
// not a SELECT.
void TFormCabLinDet::ComprobarComandoGuardado(TDataSet* DataSet) {
  auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet);
  if (!dataSet) return;
  if (comando_->SoloLectura()) {
    if (!lectura_) lectura_ = CrearTransaccionLectura(this, IBT()->DefaultDatabase());
    dataSet->SetTransaction(lectura_);
  }
  // Checking the statement prepares the dataset's own: only those the user may run.
  AplicarDerechos(dataSet);
  ComprobarSelect(dataSet, QStringLiteral("La consulta del comando de menú no es una SELECT."));
}

void TFormCabLinDet::DoAbrirDataset(TDataSet* DataSet) {
  if (TieneSQL(DataSet)) {
    AplicarDerechos(DataSet);
    // A query whose statement is not a SELECT is run rather than opened.
    if (qobject_cast<TIBQuery*>(DataSet) && !EsSelect(DataSet)) {
      EjecutarSentencia(DataSet);
    } else {
      ReabrirManteniendo(DataSet);
      // Reopening comes first because marking the master key, and arming the timer that opens the
      // next level, both act on the dataset as it now stands.
      MarcarClaveMaestro(DataSet);
      IniciarSinc(DataSet);
    }
  }
  TFormChild::DoAbrirDataset(DataSet);
}

namespace {

// The values a dataset was opened with, as the form gave them.
const char* const kParametrosAbiertos = "ovParametrosAbiertos";

// A null value and empty text both clear the parameter; the number 0 counts as a value.
bool SinValor(const QVariant& Valor) { return Valor.isNull() || Valor.toString().isEmpty(); }

}  // namespace

// Parameters are known only after preparing. A closed query is prepared here, an open one already
// was, and a buffered dataset is prepared every time.
QStringList TFormCabLinDet::NombresParametros(TDataSet* DataSet) {
  QStringList nombres;
  if (auto* query = qobject_cast<TIBQuery*>(DataSet)) {
    if (!query->Active()) query->Prepare();  // an open query is prepared already
    for (int i = 0; i < query->Params().Count(); ++i) nombres << query->Params().Items(i)->Name();
  } else if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet)) {
    dataSet->Prepare();
    TIBSQLDA* params = dataSet->Params();
    for (int i = 0; params && i < params->Count(); ++i) nombres << params->Vars(i)->Name();
  }
  return nombres;
}

// The values come in the same order as the names, each read from a field on a level above.
QVariantList TFormCabLinDet::ValoresParametros(TDataSet* DataSet) {
  const int nivel = GetNivel(DataSet);
  QVariantList valores;
  for (const QString& nombre : NombresParametros(DataSet)) valores << ValorParametro(nombre, nivel);
  return valores;
}

// Parameters are set by index, which relies on ValoresParametros returning them in the order the
// dataset lists them. The values are then stored as the ones the dataset was opened with.
void TFormCabLinDet::AsignarParametros(TDataSet* DataSet) {
  const QVariantList valores = ValoresParametros(DataSet);
  if (auto* query = qobject_cast<TIBQuery*>(DataSet)) {
    for (int i = 0; i < valores.size(); ++i) {
      TParam* param = query->Params().Items(i);
      if (SinValor(valores[i]))
        param->Clear();
      else
        param->SetValue(valores[i]);
    }
  } else if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet)) {
    for (int i = 0; i < valores.size(); ++i) {
      TIBSQLVAR* param = dataSet->Params()->Vars(i);
      if (SinValor(valores[i]))
        param->Clear();
      else
        param->SetAsVariant(valores[i]);
    }
  }
  DataSet->setProperty(kParametrosAbiertos, valores);
}

// False for a dataset never given values, or for one without parameters. Worked case: lines opened
// with [7] answer false once the header moves to a record whose key is 8.
bool TFormCabLinDet::AbiertoConParametros(TDataSet* DataSet) {
  const QVariantList abiertos = DataSet->property(kParametrosAbiertos).toList();
  return !abiertos.isEmpty() && abiertos == ValoresParametros(DataSet);
}

// True when every value the dataset was opened with was empty, as it is for lines under a header
// still being inserted.
bool TFormCabLinDet::AbiertoSinValores(const TDataSet* DataSet) {
  const QVariantList abiertos = DataSet->property(kParametrosAbiertos).toList();
  return !abiertos.isEmpty() && std::all_of(abiertos.begin(), abiertos.end(), SinValor);
}

// Lets the dataset ask the form which line datasets hold the rows of a record it deletes.
void TFormCabLinDet::VigilarLineas(TDataSet* DataSet) {
  if (auto* dataSet = qobject_cast<TIBCustomDataSet*>(DataSet))
    dataSet->RowsDeletedWithRecord = [this, dataSet] { return LineasDelRegistro(dataSet); };
}

// The line datasets of the next level that are open, read from this record and still show its
// rows, because they match the values they were opened with.
std::vector<TIBCustomDataSet*> TFormCabLinDet::LineasDelRegistro(const TDataSet* DataSet) {
  std::vector<TDataSet*> nivel;
  GetDatasetsNivel(GetNivel(DataSet) + 1, nivel);
  std::vector<TIBCustomDataSet*> lineas;
  for (TDataSet* dataSet : nivel)
    if (auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet);
        buffered && buffered->Active() && LeeDe(buffered, DataSet) && AbiertoConParametros(buffered))
      lineas.push_back(buffered);
  return lineas;
}

// True when any parameter of the lines is a field of Registro, at any place in the key.
bool TFormCabLinDet::LeeDe(TDataSet* Lineas, const TDataSet* Registro) {
  const int nivel = GetNivel(Lineas);
  const QStringList nombres = NombresParametros(Lineas);
  return std::any_of(nombres.begin(), nombres.end(), [&](const QString& nombre) {
    const TField* campo = CampoParametro(nombre, nivel);
    return campo && campo->DataSet() == Registro;
  });
}

// A quoted name is unquoted first. "CAB.ID" names a component, compared case-insensitively, and
// reads its field ID at any level, but only while that dataset is open. A plain name reads the
// first open dataset, in component order, whose level lies between 0 and one below Nivel and which
// has a field of that name.
TField* TFormCabLinDet::CampoParametro(const QString& Nombre, int Nivel) const {
  QString nombre = Nombre;
  if (nombre.startsWith(u'"')) nombre = nombre.mid(1, nombre.size() - 2);
  const qsizetype punto = nombre.indexOf(u'.');
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TDataSet*>(ObjectOf(Components(i)));
    if (!dataSet) continue;
    if (punto < 0) {
      const int nivel = GetNivel(dataSet);
      TField* campo = dataSet->Active() && nivel >= 0 && nivel < Nivel ? dataSet->FindField(nombre) : nullptr;
      if (campo) return campo;
    } else if (Components(i)->Name().toUpper() == nombre.left(punto).toUpper()) {
      return dataSet->Active() ? dataSet->FindField(nombre.mid(punto + 1)) : nullptr;
    }
  }
  return nullptr;
}

QVariant TFormCabLinDet::ValorParametro(const QString& Nombre, int Nivel) const {
  const TField* campo = CampoParametro(Nombre, Nivel);
  // A field that is missing or null gives an invalid value, which clears the parameter.
  return campo && !campo->IsNull() ? campo->AsVariant() : QVariant();
}

// The first open dataset on the level whose table matches, case-insensitively.
TDataSet* TFormCabLinDet::BuscarMaestro(int Nivel, const QString& Tabla) const {
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* dataSet = qobject_cast<TDataSet*>(ObjectOf(Components(i)));
    if (dataSet && dataSet->Active() && GetNivel(dataSet) == Nivel &&
        GetTableName(dataSet).compare(Tabla, Qt::CaseInsensitive) == 0)
      return dataSet;
  }
  return nullptr;
}

// First tried is a foreign key whose every column is part of the dataset's own primary key. Only
// without one is a key chosen whose referenced columns are parameters of the statement.
void TFormCabLinDet::InicClavesMaestro(TDataSet* DataSet) {
  auto* dataSet = qobject_cast<TKelIBDataSet*>(DataSet);
  if (!dataSet) return;
  const QStringList& pk = dataSet->PrimaryKeyFields();
  if (CopiarClaveMaestro(dataSet, [&](const TRel& r) { return pk.contains(r.FieldName); })) return;
  // A row whose master's key is not in its own key stays among the rows read by that key only when
  // it gets it: a key the statement reads the rows by (one of its parameters).
  const QStringList parametros = NombresParametros(dataSet);
  CopiarClaveMaestro(dataSet, [&](const TRel& r) { return parametros.contains(r.RefFieldName, Qt::CaseInsensitive); });
}

// Only empty fields are filled, so values already set on the new record are kept.
bool TFormCabLinDet::CopiarClaveMaestro(TKelIBDataSet* DataSet, const std::function<bool(const TRel&)>& Valida) {
  size_t inicio = 0, fin = 0;
  TDataSet* maestro = GrupoMaestro(DataSet, Valida, inicio, fin);
  if (!maestro) return false;
  const std::vector<TRel>& claves = DataSet->ClavesAjenas();
  for (size_t j = inicio; j < fin; ++j) {
    TField* campo = DataSet->FindField(claves[j].FieldName);
    TField* origen = maestro->FindField(claves[j].RefFieldName);
    if (campo && origen && campo->IsNull()) campo->SetValue(origen->AsVariant());
  }
  return true;
}

// Foreign key columns come grouped by consecutive index name, each group being one key. Worked
// case: [FK1:A, FK1:B, FK2:C] forms the groups [0,2) and [2,3). A group needs an index name and a
// referenced table, every column must pass Valida, and the master must be open on the level above.
// Inicio and Fin describe the group returned.
TDataSet* TFormCabLinDet::GrupoMaestro(TKelIBDataSet* DataSet, const std::function<bool(const TRel&)>& Valida,
                                       size_t& Inicio, size_t& Fin) const {
  const std::vector<TRel>& claves = DataSet->ClavesAjenas();
  for (size_t i = 0; i < claves.size(); i = Fin) {
    Fin = i;
    while (Fin < claves.size() && claves[Fin].IndexName == claves[i].IndexName) ++Fin;
    bool valido = !claves[i].IndexName.isEmpty() && !claves[i].RefTableName.isEmpty();
    for (size_t j = i; valido && j < Fin; ++j) valido = Valida(claves[j]);
    Inicio = i;
    if (TDataSet* maestro = valido ? BuscarMaestro(DataSet->Level() - 1, claves[i].RefTableName) : nullptr)
      return maestro;
  }
  return nullptr;
}

void TFormCabLinDet::MarcarClaveMaestro(TDataSet* DataSet) {
  auto* dataSet = qobject_cast<TKelIBDataSet*>(DataSet);
  // Level 0 has no master, so only lower levels are marked.
  if (!dataSet || dataSet->Level() <= 0) return;
  const QStringList& pk = dataSet->PrimaryKeyFields();
  size_t inicio = 0, fin = 0;
  if (!GrupoMaestro(
          dataSet, [&](const TRel& r) { return pk.contains(r.FieldName); }, inicio, fin))
    return;
  QStringList campos;
  for (size_t j = inicio; j < fin; ++j) campos << dataSet->ClavesAjenas()[j].FieldName;
  // Marks as master key only those columns of the first foreign key that lies wholly in the
  // primary key.
  dataSet->SetClavesMaestro(campos);
}

// ---- synchronisation --------------------------------------------------------------------------

void TFormCabLinDet::DataSetScrolled(TDataSet* DataSet) {
  // While switched off, a move changes nothing below it.
  if (!autoRefreshDatasets_) return;
  IniciarSinc(DataSet);
  // A new record has no rows below it yet: the level below shows so at once, and what is typed
  // there goes to no row of the record shown before. Rows being typed there (a line that stores
  // its new header) are not read again under it.
  const int nivel = GetNivel(DataSet);
  TTimer* timer = Temporizador(nivel);
  std::vector<TDataSet*> debajo;
  GetDatasetsNivel(nivel + 1, debajo);
  const bool editando =
      std::any_of(debajo.begin(), debajo.end(), [](const TDataSet* d) { return IsEditState(d->State()); });
  // During an insert the timer is not waited for, and the level below opens at once unless a
  // dataset there is being edited.
  if (DataSet->State() == dsInsert && timer && timer->Enabled() && !editando) TimSincTimer(timer);
}

TTimer* TFormCabLinDet::Temporizador(int Nivel) const {
  // Timers are indexed by level, and a level without one gives null.
  return Nivel >= 0 && size_t(Nivel) < listaTemporizadores_.size() ? listaTemporizadores_[size_t(Nivel)] : nullptr;
}

void TFormCabLinDet::IniciarSinc(TDataSet* DataSet) {
  const int nivel = GetNivel(DataSet);
  // Nothing is armed while the list is shown, or for the last level found (the maxNivel_ an empty
  // level set).
  if (GetDetalleVisible() || nivel < 0 || nivel + 1 >= maxNivel_) return;
  // Timers are made on demand for every level up to this one. Each tag holds its level, and each
  // interval is 300 ms.
  while (listaTemporizadores_.size() <= size_t(nivel)) {
    auto* timer = new TTimer(nullptr);
    timer->SetEnabled(false);
    timer->SetInterval(300);
    timer->SetTag(qint64(listaTemporizadores_.size()));
    timer->OnTimer = [this, timer](QObject*) { TimSincTimer(timer); };
    listaTemporizadores_.push_back(timer);
  }
  // A running timer keeps running: a burst of moves opens the next level once.
  listaTemporizadores_[size_t(nivel)]->SetEnabled(true);
}

void TFormCabLinDet::TimSincTimer(TTimer* Timer) {
  // The timer stops first, so it fires once per burst, and the level under its own opens.
  Timer->SetEnabled(false);
  AbrirDatasetsNivel(int(Timer->Tag()) + 1);
}

// Switched off, the datasets that follow the form's moves stop showing them until it is switched
// on again (a run of moves made by code repaints nothing); switched on, they show again and the
// levels below follow the header.
void TFormCabLinDet::SetAutoRefreshDatasets(bool Value) {
  // Setting the same value again does nothing, so guards are never stacked twice for one dataset.
  if (Value == autoRefreshDatasets_) return;
  autoRefreshDatasets_ = Value;
  if (!Value) {
    std::vector<TDataSet*> todos;
    GetDatasetsNivel(-1, todos);
    for (TDataSet* dataSet : todos) {
      // Only open datasets still driven by the form's scroll handler are suspended.
      if (!dataSet->Active() || !ScrollDelForm(dataSet)) continue;
      // The guard is kept until the refresh is switched on again.
      listaSuspendidos_.push_back(std::make_unique<TControlsGuard>(dataSet));
    }
    return;
  }
  // The list is emptied before the guards are enabled, so a later call never enables them twice.
  for (const auto& suspendido : std::exchange(listaSuspendidos_, {})) suspendido->Enable();
  std::vector<TDataSet*> cabeceras;
  GetDatasetsNivel(0, cabeceras);
  // One scroll per open header brings the levels below back in line with the current records.
  for (TDataSet* dataSet : cabeceras)
    if (dataSet->Active() && ScrollDelForm(dataSet)) DataSetScrolled(dataSet);
}

// ---- controls and the frame -------------------------------------------------------------------

void TFormCabLinDet::CrearCamposFromDS(TDataSource* DataSource, QWidget* Contenedor, bool EnRejilla, int& AnchoExtra,
                                       int& AltoExtra) {
  // The 240 is passed on as it is. Negative extras become 0, so making controls never shrinks the
  // form.
  const QSize extra = CrearCamposFromDataset(DataSource, Contenedor, EnRejilla, 240);
  AnchoExtra = std::max(0, extra.width());
  AltoExtra = std::max(0, extra.height());
  // Edits made outside a grid need the frame laid out again.
  if (!EnRejilla) interfazPendiente_ = true;
}

// The form is widened until the header shows every edit it measured, as far as the work area lets
// a window on screen.
void TFormCabLinDet::AnchoParaCab() {
  // The header gets 6 px of slack. Worked case: a panel 500 wide and edits needing 520 widen the
  // form by 26.
  if (anchoCab_ <= 0 || PanelCab->Width() >= anchoCab_ + 6) return;
  SetWidth(Width() + anchoCab_ + 6 - PanelCab->Width());
  // A form not yet shown is not moved on screen.
  if (isVisible()) KeepOnWorkArea();
}

void TFormCabLinDet::InicializarInterfaz() {
  // The layout runs once for each batch of new controls: the flag is cleared first and set again
  // when more are made.
  if (!interfazPendiente_) return;
  interfazPendiente_ = false;
  Log(tlTrace, QStringLiteral("TFormCabLinDet.InicializarInterfaz %1 (L/T/W/H): %2/%3/%4/%5")
                   .arg(Name())
                   .arg(Left())
                   .arg(Top())
                   .arg(Width())
                   .arg(Height()));
  // Labels take the width of their texts before the sizes below are measured.
  for (const TPageControl* paginas : {PCCab, PCLin, PCDet})
    for (int i = 0; i < paginas->PageCount(); ++i) AjustarEtiquetas(paginas->Pages(i));
  // The lines and the detail appear only once they hold data controls.
  if (!PanelLin->Visible() && ContieneDatos(PanelLin)) PanelLin->SetVisible(true);
  if (!PanelDet->Visible() && ContieneDatos(PanelDet)) {
    PanelDet->SetVisible(true);
    SplitterDet->SetVisible(true);
    PanelDet->SetHeight(std::max(1, PanelDet->Height()));
  }
  if (alturaOriginal_ == 0) alturaOriginal_ = Height();
  // A header without data hides when the lines show, so the lines take the whole form.
  if (PanelCab->Visible() && PanelLin->Visible() && !ContieneDatos(PanelCab)) PanelCab->SetVisible(false);
  if (PanelCab->Visible()) {
    // The header's edits decide its size; a header shown as a grid keeps the designed one.
    const bool llenaba = PanelCab->Align() == alClient;
    PanelCab->SetAlign(alTop);
    // Only a header with edits is measured; a header of grids leaves both sizes at -1.
    const QSize necesario = ContieneEdits(PanelCab) ? CalcularTamano(PCCab->ActivePage(), true) : QSize();
    // The room the page control's tabs and borders take around the page.
    const int marco = PCCab->Height() - PCCab->ActivePage()->Height();
    anchoCab_ = necesario.width() > 0 ? necesario.width() : -1;
    altoCab_ = necesario.height() > 0 ? necesario.height() + marco : -1;
    // The minimum size holds only while the frame is laid out.
    auto libre = qScopeGuard([this] { PanelCab->SetConstraints({}); });
    TSizeConstraints limites;
    if (altoCab_ > 0) limites.MinHeight = altoCab_ + 6;
    if (anchoCab_ > 0) limites.MinWidth = anchoCab_ + 6;
    PanelCab->SetConstraints(limites);
    const int alturaCab = PanelCab->Height();
    // With lines shown, the header is set to exactly what its edits need, so the lines get the
    // rest.
    if (altoCab_ > 0 && (PanelCab->Height() < altoCab_ + 6 || PanelLin->Visible())) PanelCab->SetHeight(altoCab_ + 6);
    AnchoParaCab();
    // Alongside lines, a window that is not maximised returns to the height the layout or design
    // gave it.
    if (PanelLin->Visible() && WindowState() != wsMaximized) SetHeight(alturaOriginal_);
    // Lines that open after a header grid filled the form share the room with it.
    if (llenaba && PanelLin->Visible() && altoCab_ <= 0)
      PanelCab->SetHeight(std::max(1, std::min(kAlturaCab, PanelCenter->Height() / 2)));
    if (!PanelLin->Visible()) {
      PanelCab->SetAlign(alClient);
      // A header shown alone fills the form, which grows by what the edits need beyond the
      // header's earlier height. Worked case: a need of 300 over 216 grows it by 90.
      if (WindowState() != wsMaximized && altoCab_ > 0) SetHeight(Height() + altoCab_ + 6 - alturaCab);
    }
    // Focus moves only when it is not already on a usable data control.
    if (!FocoEnDatos()) EnfocarPrimerControl(PCCab);
  } else if (PanelDet->Visible() && !FocoEnDatos()) {
    EnfocarPrimerControl(PCDet);
  }
}

// A level opened later by its timer lays the frame out again while the user types: the focus stays
// on the data control the keys took it to.
bool TFormCabLinDet::FocoEnDatos() const {
  // The active control counts only while it is visible, enabled and inside PanelCenter.
  const ControlCore* activo = ActiveControl();
  const QWidget* widget = activo ? activo->Widget() : nullptr;
  return widget && widget->isVisible() && widget->isEnabled() && PanelCenter->isAncestorOf(widget);
}

// The answer tells whether the list panel is shown.
bool TFormCabLinDet::GetDetalleVisible() const { return PanelLista->Visible(); }

void TFormCabLinDet::SetDetalleVisible(bool Value) {
  if (Value == GetDetalleVisible()) return;
  if (Value)
    AbrirLista();
  else
    CerrarLista(false);
}

// Answers listaPermitida_, also when no list opens for want of a data source, so Aceptar then does
// nothing. Answers false when another data grid already shows the source, and the caller then acts
// as without a list. Any attempt clears listaInicial_, so FormAbierto opens the list at most once.
bool TFormCabLinDet::AbrirLista() {
  bool respuesta = listaPermitida_;
  if (!respuesta || GetDetalleVisible()) return respuesta;
  auto* source = qobject_cast<TDataSource*>(GetDataSourceEdicion());
  if (!source || !source->DataSet()) return respuesta;
  listaInicial_ = false;
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* grid = qobject_cast<TDBGrid*>(ObjectOf(Components(i)));
    if (grid && grid != GridLista && InheritsFrom(grid, QStringLiteral("TKelDBGrid")) && grid->DataSource() == source)
      return false;
  }
  PanelCenter->SetVisible(false);
  PanelLista->SetAlign(alClient);
  PanelLista->SetVisible(true);
  GridLista->SetDataSource(source);
  if (GridLista->isVisible()) GridLista->setFocus();
  InicializarLista(GridLista);
  return respuesta;
}

void TFormCabLinDet::CerrarLista(bool Aceptar) {
  // The dataset is read before the list hides, so its levels below can follow the row picked.
  TDataSet* dataSet = GridLista->DataSource() ? GridLista->DataSource()->DataSet() : nullptr;
  PanelLista->SetVisible(false);
  PanelCenter->SetVisible(true);
  // The header's edits were measured while the list stood in front of them.
  AnchoParaCab();
  // Accepting hands over to the form's Aceptar with the list already hidden.
  if (Aceptar) {
    this->Aceptar(this);
    return;
  }
  if (PanelCab->Visible())
    EnfocarPrimerControl(PCCab);
  else if (PanelDet->Visible())
    EnfocarPrimerControl(PCDet);
  // The levels below follow the row picked in the list.
  if (dataSet) IniciarSinc(dataSet);
}

void TFormCabLinDet::GridListaDblClick(QObject*) {
  TDataSet* dataSet = GridLista->DataSource() ? GridLista->DataSource()->DataSet() : nullptr;
  // A double click on an empty list, or on one without a dataset, closes it and accepts; on a row
  // it closes the list and shows that row.
  CerrarLista(!dataSet || dataSet->IsEmpty());
}

QObject* TFormCabLinDet::GetDataSourceEdicion() const {
  // Without an active data control, the header's source is used.
  if (QObject* source = TFormChild::GetDataSourceEdicion()) return source;
  return DataSourceCabecera();
}

// A data source of the level-0 datasets: the first one found, unless DSCab serves a later one.
TDataSource* TFormCabLinDet::DataSourceCabecera() const {
  std::vector<TDataSet*> cabeceras;
  GetDatasetsNivel(0, cabeceras);
  TDataSource* tomada = nullptr;
  for (TDataSet* dataSet : cabeceras)
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* source = qobject_cast<TDataSource*>(ObjectOf(Components(i))); source && source->DataSet() == dataSet) {
        // DSCab wins over any other source bound to a header dataset.
        if (!tomada || source == DSCab) tomada = source;
        break;
      }
  return tomada;
}

namespace {

// A form without a stored height that opened in its list grows until the list shows its first
// rows, within the screen.
void AmpliarParaLista(TForm& Form, const TDBGrid& Lista) {
  constexpr int kFilasLista = 8;
  if (Form.WindowState() != wsNormal) return;
  // Worked case: one fixed row of 20 px gives 9 × 20 = 180, plus both frame borders and the
  // horizontal scroll bar.
  const int alto = (kFilasLista + Lista.FixedRows()) * Lista.DefaultRowHeight() + 2 * Lista.frameWidth() +
                   Lista.horizontalScrollBar()->sizeHint().height();
  const int falta = alto - Lista.height();
  if (falta <= 0) return;
  int maximo = Form.Height() + falta;
  if (const QScreen* pantalla = Form.screen())
    maximo = pantalla->availableGeometry().height() - (Form.frameGeometry().height() - Form.height());
  // The form only grows, and never beyond the screen's available height.
  Form.SetHeight(std::max(Form.Height(), std::min(Form.Height() + falta, maximo)));
}

}  // namespace

// The list opens on its own only when it is allowed, was never tried, and the open dataset being
// edited has more than one row.
void TFormCabLinDet::FormAbierto() {
  TFormChild::FormAbierto();
  auto* source = qobject_cast<TDataSource*>(GetDataSourceEdicion());
  TDataSet* dataSet = source ? source->DataSet() : nullptr;
  if (!listaInicial_ || !listaPermitida_ || !dataSet || !dataSet->Active()) return;
  {
    // AfterScroll is empty for the two moves and restored at the end of the block.
    const QScopedValueRollback sinScroll(dataSet->AfterScroll, TDataSetNotifyEvent());
    const auto leerSegunda = [dataSet] {
      dataSet->Next();
      dataSet->Prior();
    };
    // Reading the second row is the opening's, not a move of the user's: it commits nothing.
    if (auto* dic = dynamic_cast<TKelDicDataSet*>(dataSet))
      dic->HoldingCommit(leerSegunda);
    else
      leerSegunda();
  }
  // The form grows for the list only when the layout stored no height.
  if (dataSet->RecordCount() > 1 && AbrirLista() && GetDetalleVisible() &&
      LeerDisposicion(QStringLiteral("Height"), 0) <= 0)
    AmpliarParaLista(*this, *GridLista);
}

QString TFormCabLinDet::TituloDatos() {
  std::vector<TDataSet*> cabeceras;
  GetDatasetsNivel(0, cabeceras);
  QString titulo;
  // Only the first buffered header titles the form, with the definition's description passed
  // along.
  for (TDataSet* dataSet : cabeceras) {
    if (auto* buffered = qobject_cast<TIBCustomDataSet*>(dataSet)) {
      titulo = GetRecordCaption(buffered, tituloForm_);
      break;
    }
  }
  // A statement on no table (a WITH query, a count) is titled by its text.
  if (titulo.isEmpty() && comando_->NombreTabla().isEmpty()) titulo = TituloDeSentencia(comando_->SQL());
  return titulo;
}

void TFormCabLinDet::FormPonerTitulo(QObject* Sender) {
  TFormChild::FormPonerTitulo(Sender);
  // A data module's short name prefixes the caption in brackets.
  const QString corto = GetDM() ? GetDM()->NombreCorto() : QString();
  const QString prefijo = corto.isEmpty() ? QString() : "[" + corto + "] ";
  const QString titulo = TituloDatos();
  if (!titulo.isEmpty())
    SetCaption(prefijo + titulo);
  else if (!Caption().startsWith(prefijo))
    SetCaption(prefijo + Caption());
}

void TFormCabLinDet::DataControlExit(QObject* Sender) {
  // Leaving a data control posts its field at once, when the control has one.
  if (TField* campo = GetCampoControl(Sender)) TKelDataSource::AutoPostCampo(campo);
}

void TFormCabLinDet::Aceptar(QObject* Sender) {
  // With the list shown, Enter on a row closes the list to show that row; an empty list keeps it
  // open.
  if (GetDetalleVisible()) {
    TDataSet* dataSet = GridLista->DataSource() ? GridLista->DataSource()->DataSet() : nullptr;
    if (dataSet && !dataSet->IsEmpty()) CerrarLista(false);
    return;
  }
  // Otherwise the list opens, and only when it cannot does the base accept.
  if (!AbrirLista()) TFormChild::Aceptar(Sender);
}

void TFormCabLinDet::Cancelar(QObject* Sender) {
  // Pending edits are cancelled first. Only then does the list open, and last the base's Aceptar
  // runs.
  if (CancelDatasets()) return;
  if (!GetDetalleVisible() && AbrirLista()) return;
  TFormChild::Aceptar(Sender);
}

void TFormCabLinDet::ProcesarTecla(ControlCore* Control, int Key, TShiftState Shift, bool& ProcesarForm,
                                   bool& ProcesarMenuBD, bool& AnularTecla) {
  // Page Up and Page Down without Shift, Ctrl or Alt, while the list is hidden, go only to the
  // database menu, and the control never sees them.
  if (!GetDetalleVisible() && (Key == vk::Prior || Key == vk::Next) && (Shift & (ssShift | ssCtrl | ssAlt)) == 0) {
    ProcesarForm = false;
    AnularTecla = true;
    ProcesarMenuBD = true;
  }
  // The base decides only for keys not already annulled, including any the caller passed in
  // annulled.
  if (!AnularTecla) TFormChild::ProcesarTecla(Control, Key, Shift, ProcesarForm, ProcesarMenuBD, AnularTecla);
}

}  // namespace ov
