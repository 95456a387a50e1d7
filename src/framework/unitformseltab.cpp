#include "framework/unitformseltab.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelibdataset.h"
#include "datasets/kelibquery.h"
#include "datasets/kelibtable.h"
#include "dbservices/ibfbtable.h"
#include "dbservices/keldbdataset.h"
#include "dbservices/keldblookup.h"
#include "dbservices/keldbmeta.h"
#include "firebird/ibcustomdataset.h"
#include "framework/kelactions.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/keldbtreeview.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/dataset.h"
#include "platform/datasource.h"
#include "platform/dateutils.h"
#include "platform/exceptions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"

#include <QDate>
#include <QRegularExpression>

#include <memory>

namespace ov {

namespace {

bool TieneDatosDeOjear(const TKelFieldSettings& campo) {
  return campo.OnSeleccion || !campo.OjearTabla().isEmpty() || !campo.OjearSQL().isEmpty();
}

// Shows the selection modally and frees it when its owner shows its children that way; otherwise
// it already shows itself.
void Mostrar(TForm* Form, TFormSelTab* sel) {
  if (!MuestraModal(Form)) return;
  std::unique_ptr<TFormSelTab> libre(sel);
  sel->ShowModal();
}

// An integer's selection is modal only over a modal form; over a borderless one it shows beside
// it (the selection did not show itself there).
void MostrarEntero(TForm* Form, TFormSelTab* sel) {
  if (Form->IsModal()) return Mostrar(Form, sel);
  if (!sel->isVisible()) sel->Show();
}

// The selection of a text or integer field over its lookup data, positioned on its value.
bool AbrirSeleccion(TForm* Form, TField* Campo, TKelOjearField& ojear, bool Filtrar) {
  TDataSet* dataSet = nullptr;
  TKelDataSource* fuente = nullptr;
  if (!ojear.Ojear(dataSet, fuente) || !dataSet || !fuente) return false;
  const bool entero = qobject_cast<TKelIntegerField*>(Campo) != nullptr;
  const bool enBase = qobject_cast<TIBCustomDataSet*>(dataSet) != nullptr;
  TField* clave = dataSet->FindField(ojear.OjearCampo());
  if (entero && clave) {
    if (enBase && !Campo->IsNull()) dataSet->Locate(clave->FieldName(), Campo->AsInteger(), 0);
    clave->SetVisible(true);
  }
  fuente->SetDataSet(dataSet);
  TFormSelTab* sel = TFormSelTab::CreateSel(Form, fuente);
  sel->GridSel->SetCampoRel(Campo);
  sel->SetCampo(Campo);
  const bool multiple = !entero && !ojear.OjearMultiSelDelim().isEmpty();
  if (enBase && multiple) sel->GridSel->SetOptions(sel->GridSel->Options() | dgMultiSelect);
  sel->SetFiltrar(Filtrar);
  if (!entero && enBase && !Campo->IsNull() && clave) {
    QString claveArbol, padre, etiqueta;
    bool plano = false, claveVisible = false;
    if (!ojear.OjearMultiMultiSelDelim().isEmpty())
      GetTreeViewFields(dataSet, claveArbol, padre, etiqueta, plano, claveVisible);
    const auto localizar = [&](const QString& texto) {
      return LocalizarValor(*dataSet, texto, ojear.OjearMultiMultiSelDelim(), padre, claveArbol, ojear.OjearCampo());
    };
    if (multiple) {
      for (const QString& pieza : Campo->AsString().split(ojear.OjearMultiSelDelim(), Qt::SkipEmptyParts))
        if (localizar(pieza)) sel->GridSel->SelectedRows().SetCurrentRowSelected(true);
    } else {
      localizar(Campo->AsString());
    }
  } else if (!entero && !multiple && !Campo->IsNull() && dataSet == ojear.OjearLista()) {
    // A list of values opens on the value the field has.
    dataSet->Locate(QStringLiteral("CODIGO"), Campo->AsString(), 0);
  }
  if (multiple && sel->SelKelDBTV->Visible()) {
    TKelDBTreeView* arbol = sel->SelKelDBTV;
    arbol->SincronizarSeleccion();
    // The tree has the keys: with nothing marked, the node they stand on is drawn chosen, as the
    // arrows leave each node they reach.
    if (TTreeNode* actual = arbol->Selected(); actual && arbol->SelectionCount() == 0) actual->setSelected(true);
  }
  if (entero)
    MostrarEntero(Form, sel);
  else
    Mostrar(Form, sel);
  return true;
}

// The long text of the field in the text box of the form's focused grid or data edit.
bool EditarTextoLargo(TForm* Form) {
  ControlCore* control = GetControlDatos(Form);
  QWidget* widget = control ? control->Widget() : nullptr;
  if (auto* grid = qobject_cast<TKelDBGrid*>(widget)) {
    grid->EditarCeldaEnCuadroTexto();
    return true;
  }
  if (auto* edit = qobject_cast<TKelDBEdit*>(widget)) {
    EditarCampoEnCuadroTexto(edit);
    return true;
  }
  return false;
}

// Writes a value into the field, its dataset put into edit state first when needed, and posts.
void Guardar(TField* Campo, const std::function<void()>& escribir) {
  TDataSet* dataSet = Campo->DataSet();
  if (dataSet && !IsEditState(dataSet->State())) dataSet->Edit();
  escribir();
  if (dataSet) dataSet->Post();
}

// A colour chosen in the colour dialog, stored as eight hexadecimal digits, or six (BBGGRR, in
// capitals) in a field of six characters.
bool ElegirColor(TField* Campo) {
  TColorDialog dialogo;
  TColor actual = 0;
  if (ColorDeCampo(*Campo, actual)) dialogo.Color = actual;
  if (dialogo.Execute()) {
    const unsigned color = unsigned(dialogo.Color);
    Guardar(Campo, [&] {
      Campo->SetAsString(Campo->Size() == 6 ? QString::asprintf("%06X", color & 0xFFFFFFu)
                                            : QString::asprintf("%.8x", color));
    });
  }
  return true;
}

// A picture file (bitmap, PNG, icon or JPEG) stored in the blob as a bitmap; other files are
// ignored.
bool CargarImagen(TField* Campo) {
  TOpenDialog dialogo;
  if (!dialogo.Execute() || TipoImagenPorExtension(dialogo.FileName) == gkNone) return true;
  TPicture imagen;
  imagen.LoadFromFile(dialogo.FileName);
  TPicture bitmap;
  bitmap.SetImage(imagen.Image(), gkBitmap);
  Guardar(Campo, [&] { Campo->SetAsBytes(bitmap.SaveToBytes()); });
  return true;
}

// A date chosen in the popup under the form's active control (the date dialog without one),
// starting at the field's date or today.
bool ElegirFecha(TForm* Form, TField* Campo) {
  ControlCore* activo = Form->ActiveControl();
  QWidget* control = activo && activo->Widget()->parentWidget() ? activo->Widget() : nullptr;
  QDate fecha = Campo->IsNull() ? QDate::currentDate() : DateTimeToQDate(Campo->AsDateTime());
  const bool elegida = ChooseDate(control, QStringLiteral("Seleccionar fecha"), fecha);
  if (elegida) Guardar(Campo, [&] { Campo->SetAsDateTime(QDateToDateTime(fecha)); });
  if (control && control->isVisible() && control->isEnabled()) control->setFocus();
  return true;
}

TKelOjearField* OjearDe(TField* Campo) {
  if (auto* texto = qobject_cast<TKelIBStringField*>(Campo)) return texto;
  if (auto* memo = qobject_cast<TKelMemoField*>(Campo)) return memo;
  if (auto* entero = qobject_cast<TKelIntegerField*>(Campo)) return entero;
  return nullptr;
}

}  // namespace

TFormSelTab::TFormSelTab(ComponentCore* AOwner, TDataSource* DataSource) : TFormSel(AOwner), fuente_(DataSource) {}

TFormSelTab::~TFormSelTab() {
  if (dataSetEnganchado_) {
    dataSetEnganchado_->AfterOpen = afterOpenAnterior_;
    dataSetEnganchado_->BeforePost = beforePostAnterior_;
  }
  if (fuente_) fuente_->OnStateChange = stateChangeAnterior_;
}

void TFormSelTab::CreateComponents() {
  TFormSel::CreateComponents();
  SetCaption(QStringLiteral("Selección"));
  PanelBottom->SetVisible(true);
  SelKelDBTV = Make<TKelDBTreeView>(this, PanelCenter, QStringLiteral("SelKelDBTV"));
  SelKelDBTV->SetAlign(alLeft);
  SelKelDBTV->SetWidth(308);
  SelKelDBTV->SetVisible(false);
  SelKelDBTV->SetJoinIdAndLabel(true);
  SelKelDBTV->SetIdAndLabelSeparator(QStringLiteral(" - "));
  SelKelDBTV->setIndentation(19);
  SelKelDBTV->SetItemHeight(18);
  SelSplitter = Make<TSplitter>(this, PanelCenter, QStringLiteral("SelSplitter"));
  SelSplitter->SetAlign(alLeft);
  SelSplitter->SetWidth(12);
  SelSplitter->SetLeft(308);
  SelSplitter->SetVisible(false);
  GridSel = Make<TKelDBGrid>(this, PanelCenter, QStringLiteral("GridSel"));
  GridSel->SetAlign(alClient);
  GridSel->SetOptions(dgEditing | dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs |
                      dgAlwaysShowEditor | dgAlwaysShowSelection | dgConfirmDelete | dgCancelOnExit);
  GridSel->SetFocusColor(clRed);
  GridSel->SetUsarCheckBox(false);
  GridSel->SetAutoSort(true);
  GridSel->OnDblClick = [this](QObject*) { BtnAceptar->Click(); };
  GridSel->SetDataSource(fuente_);
  GridSeleccion = GridSel;
}

void TFormSelTab::FormCreate(QObject* Sender) {
  TFormSel::FormCreate(Sender);
  GridSeleccion = GridSel;
  TDataSet* dataSet = fuente_ ? fuente_->DataSet() : nullptr;
  if (!dataSet) return;
  // Each table keeps its own window layout.
  if (qobject_cast<TIBCustomDataSet*>(dataSet) && XMLPropStorage())
    XMLPropStorage()->SetRootNodePath(Name() + GetTableName(dataSet).replace(QLatin1Char('$'), QLatin1Char('_')));
  stateChangeAnterior_ = fuente_->OnStateChange;
  fuente_->OnStateChange = [this](QObject* sender) { DSStateChange(sender); };
  dataSetEnganchado_ = dataSet;
  afterOpenAnterior_ = dataSet->AfterOpen;
  dataSet->AfterOpen = [this](TDataSet* d) { IBTabAfterOpen(d); };
  beforePostAnterior_ = dataSet->BeforePost;
  dataSet->BeforePost = [this](TDataSet* d) { DSBeforePost(d); };
  if (dataSet->Active()) IBTabAfterOpen(dataSet);
}

void TFormSelTab::DoAbrirDatasets() {
  TFormSel::DoAbrirDatasets();
  if (TDataSet* dataSet = GridSel->DataSet(); dataSet && !dataSet->Active()) dataSet->Open();
}

void TFormSelTab::DoShow() {
  TFormSel::DoShow();
  // The keys go to the rows from the first moment: the tree's when it shows, else the grid's.
  if (SelKelDBTV->Visible())
    SetActiveControl(SelKelDBTV);
  else
    SetActiveControl(GridSel);
  // The filter dialog opens once the form is on the screen.
  if (filtrar_) PostMessage(this, WM_ACCION_DIFERIDA);
}

void TFormSelTab::AccionDiferida(TMessage& Message) {
  TFormSel::AccionDiferida(Message);
  SetFiltrar(filtrar_);
}

void TFormSelTab::DSStateChange(QObject* Sender) {
  TDataSet* dataSet = fuente_ ? fuente_->DataSet() : nullptr;
  if (dataSet && dataSet->State() == dsInsert) GridSel->SetSelectedIndex(0);
  if (stateChangeAnterior_) stateChangeAnterior_(Sender);
}

namespace {

// The segments of the keys to the table that Z_FKS_VIRTUALES declares and the engine does not
// know; a segment whose detail side is a condition, not a column, is left out.
std::vector<TSegmentoClaveAjena> SegmentosVirtuales(TIBCustomDataSet& DataSet, const QString& Tabla) {
  static const QRegularExpression columna(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
  const TIBFBTable meta(DataSet.Database(), Tabla);
  std::vector<TSegmentoClaveAjena> segmentos;
  for (int i = 0; i < meta.VirtualDepFKCount(); ++i) {
    const TIBFBFK* clave = meta.GetVirtualDepFK(i);
    for (int j = 0; j < clave->Pairs().Count(); ++j) {
      const QString par = clave->Pairs()[j];
      const qsizetype igual = par.lastIndexOf(u'=');
      const QString detalle = par.left(igual);
      if (!columna.match(detalle).hasMatch()) continue;
      segmentos.push_back({.Restriccion = clave->Name(),
                           .Indice = {},
                           .Campo = detalle,
                           .Posicion = j,
                           .TablaRef = Tabla,
                           .CampoRef = par.mid(igual + 1),
                           .Tabla = clave->OtherTable()});
    }
  }
  return segmentos;
}

// A change of the code of a row that other rows use asks first, saying how many change with it;
// No stops the post. Rows that use it through keys the engine does not know would not change with
// it: then the change is refused.
void PreguntarCambioDeClave(TIBCustomDataSet& DataSet) {
  const QString tabla = GetTableName(&DataSet);
  QHash<QString, QString> antes;
  QStringList de, a;
  for (const QString& columna : ClavePrimaria(DataSet.Transaction(), tabla)) {
    TField* campo = DataSet.FindField(columna);
    if (!campo) return;
    antes.insert(columna, campo->OldValue().toString());
    if (campo->OldValue() == campo->Value()) continue;
    de << campo->OldValue().toString().trimmed();
    a << campo->AsString().trimmed();
  }
  if (de.isEmpty()) return;
  const QString codigos = QStringLiteral("El código '%1' ").arg(de.join(u'/'));
  if (const int sueltas = FilasQueLaUsan(DataSet.Transaction(), SegmentosVirtuales(DataSet, tabla), antes)) {
    const QString quienes =
        sueltas == 1 ? QStringLiteral("lo usa 1 fila de otras tablas que no cambiaría con él.")
                     : QStringLiteral("lo usan %1 filas de otras tablas que no cambiarían con él.").arg(sueltas);
    throw Exception(codigos + QStringLiteral("no puede pasar a ser '%1': ").arg(a.join(u'/')) + quienes);
  }
  const int filas = FilasQueLaUsan(DataSet.Transaction(), tabla, antes);
  if (filas == 0) return;
  const QString cambio = codigos + QStringLiteral("pasará a ser '%1' también ").arg(a.join(u'/'));
  const QString cuantas = filas == 1 ? QStringLiteral("en 1 fila de otras tablas que lo usa.")
                                     : QStringLiteral("en las %1 filas de otras tablas que lo usan.").arg(filas);
  if (MessageDlg(cambio + cuantas + QStringLiteral("\r¿Cambiar el código?"), mtConfirmation, mbYesNo) != mrYes) Abort();
}

}  // namespace

void TFormSelTab::DSBeforePost(TDataSet* DataSet) {
  auto* ib = qobject_cast<TIBCustomDataSet*>(DataSet);
  if (Campo() && ib && ib->State() == dsEdit) PreguntarCambioDeClave(*ib);
  if (beforePostAnterior_) beforePostAnterior_(DataSet);
}

void TFormSelTab::IBTabAfterOpen(TDataSet* DataSet) {
  CrearArbolCategorias(GridSel);
  InicializarRejilla(GridSel);
  if (afterOpenAnterior_) afterOpenAnterior_(DataSet);
}

TField* TFormSelTab::CampoDescripcion(TDataSet& DataSet) const {
  if (auto* rel = GridSel->CampoRel(); rel && IsPublishedProp(rel, QStringLiteral("OjearDescCampo")))
    if (TField* campo = DataSet.FindField(GetPropValue(rel, QStringLiteral("OjearDescCampo")).toString())) return campo;
  for (const char* nombre : {"RAZON_SOCIAL", "NOMBRE", "DESCRIPCION", "DENOMINACION"})
    if (TField* campo = DataSet.FindField(QString::fromLatin1(nombre))) return campo;
  return GridSel->GetCampoOjear();
}

void TFormSelTab::SetFiltrar(bool Valor) {
  filtrar_ = Valor;
  if (!isVisible() || !Valor) return;
  filtrar_ = false;
  auto* fuente = qobject_cast<TKelDataSource*>(GridSel->DataSource());
  TDataSet* dataSet = fuente ? fuente->DataSet() : nullptr;
  TField* campo = dataSet ? CampoDescripcion(*dataSet) : nullptr;
  if (!campo || !DMPrincipal()) return;
  // The column among the visible ones.
  int columna = campo->Index();
  for (int i = 0; i < campo->Index(); ++i)
    if (!dataSet->Fields().Fields(i)->Visible()) --columna;
  GridSel->SetSelectedIndex(columna);
  if (GridSel->CanFocus()) GridSel->SetFocus();
  FiltrarCampo(*DMPrincipal(), *fuente, campo);
}

void TFormSelTab::FormPonerTitulo(QObject* Sender) {
  TFormSel::FormPonerTitulo(Sender);
  QString titulo = QStringLiteral("Selección");
  TDataSet* dataSet = GridSel->DataSet();
  const bool conTitulo = qobject_cast<TKelIBDataSet*>(dataSet) || qobject_cast<TKelIBQuery*>(dataSet) ||
                         qobject_cast<TKelIBTable*>(dataSet);
  if (conTitulo && dataSet->Active()) {
    titulo = GetPropValue(dataSet, QStringLiteral("Titulo")).toString();
    if (titulo.isEmpty()) titulo = dataSet->Name();
  }
  if (TDM* dm = GetDM(); dm && !dm->NombreCorto().isEmpty())
    titulo = QLatin1Char('[') + dm->NombreCorto() + QStringLiteral("] ") + titulo;
  if (Caption() != titulo) SetCaption(titulo);
}

TFormSelTab* TFormSelTab::CreateSel(TForm* AOwner, TDataSource* DataSource) {
  auto* sel = PhasedFactory::Make<TFormSelTab>(AOwner, DataSource);
  if (AOwner) {
    if (auto* base = qobject_cast<TFormBase*>(AOwner); base && base->DMPrincipal())
      sel->SetDMPrincipal(base->DMPrincipal());
    sel->SetFormLlamador(AOwner);
    if (!MuestraModal(AOwner)) MostrarBloqueando(sel, AOwner);
  }
  return sel;
}

bool TFormSelTab::CloseQuery() {
  TDataSet* dataSet = GridSel->DataSet();
  if (Campo() && ModalResult() != mrCancel && dataSet && IsEditState(dataSet->State())) {
    try {
      dataSet->Post();
    } catch (...) {
      ReportCurrentException(this);
      return false;
    }
  }
  return TFormSel::CloseQuery();
}

QObject* TFormSelTab::GetDataSourceActivo() const { return GridSel->DataSource(); }

bool TFormSelTab::CancelDatasets() {
  TDataSet* dataSet = GridSel->DataSet();
  if (!dataSet || !IsEditState(dataSet->State())) return false;
  dataSet->Cancel();
  return true;
}

namespace {

// The form's data control may write the field: a grid by its own rule, another control unless
// it is read-only.
bool Escribible(TForm* Form, const TField* Campo) {
  ControlCore* control = GetControlDatos(Form);
  QWidget* widget = control ? control->Widget() : nullptr;
  if (auto* grid = qobject_cast<TKelDBGrid*>(widget)) return grid->PuedeEscribir(Campo);
  if (widget && IsPublishedProp(widget, QStringLiteral("ReadOnly")) &&
      GetPropValue(widget, QStringLiteral("ReadOnly")).toBool())
    return false;
  return Campo->CanModify();
}

}  // namespace

bool AbrirOjear(TForm* Form, TField* Campo, bool Filtrar) {
  if (!Form || !Campo) return false;
  // The choosers write what is chosen; a long text is shown read-only instead.
  const bool escribible = Escribible(Form, Campo);
  if (TKelOjearField* ojear = OjearDe(Campo)) {
    if (escribible && ojear->OnSeleccion) {
      Campo->SetTag(Filtrar ? -1 : 0);
      ojear->OnSeleccion(Campo);
      return true;
    }
    if (escribible && AbrirSeleccion(Form, Campo, *ojear, Filtrar)) return true;
    const bool entero = qobject_cast<TKelIntegerField*>(Campo);
    if (!entero && Campo->Size() >= 60) return EditarTextoLargo(Form);
    // A chooser whose choice could not be written says why instead.
    if (!escribible && TieneDatosDeOjear(*ojear)) ComprobarEscritura(Campo, true);
    return !entero && escribible && EsCampoColor(*Campo) && ElegirColor(Campo);
  }
  if (qobject_cast<TMemoField*>(Campo) || (Campo->IsBlob() && Campo->FieldName().contains(QLatin1String("SQL"))))
    return EditarTextoLargo(Form);
  if (!escribible) return false;
  if (Campo->IsBlob()) return CargarImagen(Campo);
  if (IsDateTimeType(Campo->DataType())) return ElegirFecha(Form, Campo);
  return false;
}

bool MostrarLista(TForm* Form) {
  auto* base = qobject_cast<TFormBase*>(Form);
  auto* fuente = base ? qobject_cast<TDataSource*>(base->GetDataSourceEdicion()) : nullptr;
  if (!fuente) return false;
  TFormSelTab* sel = TFormSelTab::CreateSel(Form, fuente);
  sel->GridSel->SetOptions(sel->GridSel->Options() | dgDisableInsert);
  if (auto* lista = qobject_cast<TMenuItem*>(ObjectOf(sel->FindComponent(QStringLiteral("Lista1")))))
    lista->SetEnabled(false);
  Mostrar(Form, sel);
  return true;
}

namespace {

TField* CampoDeOjear(QObject* Control) {
  auto* campo = qobject_cast<TField*>(Control);
  return campo ? campo : CampoDeControl(Control);
}

}  // namespace

bool CampoTieneOjear(QObject* Control) {
  TField* campo = CampoDeOjear(Control);
  if (!campo) return false;
  if (auto* texto = qobject_cast<TKelIBStringField*>(campo)) return TieneDatosDeOjear(*texto) || EsCampoColor(*texto);
  if (auto* entero = qobject_cast<TKelIntegerField*>(campo)) return TieneDatosDeOjear(*entero);
  return campo->IsBlob() || IsDateTimeType(campo->DataType());
}

int RespuestaTieneOjear(QObject* Control) {
  if (!CampoTieneOjear(Control)) return 0;
  TField* campo = CampoDeOjear(Control);
  if (auto* texto = qobject_cast<TKelIBStringField*>(campo); texto && TieneDatosDeOjear(*texto)) return 2;
  if (auto* entero = qobject_cast<TKelIntegerField*>(campo); entero && TieneDatosDeOjear(*entero)) return 2;
  return 1;
}

}  // namespace ov
