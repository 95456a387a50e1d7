/*
 * Extends the platform's data grid with the framework's editing rules. The constructor builds and
 * keeps its own cell editors, and EditorByStyle hands them out by column button style.
 * PrepararColumnas sets the column buttons each time the data link becomes active, with
 * LayoutChanged held back while it runs. Keys, cell moves and clicks lead into the posting helpers
 * (PostEnFila, PostFila, PostTecleado, PostCampo), which keep a refused row's values in rechazada_
 * and a posted new row in filaNueva_ until the row is left. Setting CampoRel turns Enter, typing
 * and Escape into choosing a row for the owner form.
 */
#include "framework/keldbgrid.h"

#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "dbservices/ibcache.h"
#include "dbservices/keldbdataset.h"
#include "firebird/ib.h"
#include "firebird/ibcustomdataset.h"
#include "firebird/ibdatabase.h"
#include "framework/keldbedit.h"
#include "framework/unitformbase.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/apphooks.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/guards.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/forms.h"
#include "platform/gui/screen.h"

#include <QApplication>
#include <QLineEdit>
#include <QScopedValueRollback>

namespace ov {

namespace {

// Background ColorDeFila gives a row whose NombreCampoRojo field reads "S"; kAzul is the same for
// NombreCampoAzul.
constexpr TColor kRojo = 0xCCCCFF;
constexpr TColor kAzul = 0xFFCCCC;

// The types whose values the copy of a dataset carries.
bool SeCopia(const TField* field) {
  switch (field->DataType()) {
    case ftString:
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftBytes:
    case ftVarBytes:
    case ftFixedChar:
    case ftWideString:
    // Every other type returns false, so CopiarAlPortapapeles leaves that column out even when it
    // is visible.
    case ftLargeint: return true;
    default: return false;
  }
}

}  // namespace

void TKelPickListCellEditor::mouseDoubleClickEvent(QMouseEvent* event) {
  // The pick list handles the double click first, and only then is it passed on through
  // GridDblClick.
  TPickListCellEditor::mouseDoubleClickEvent(event);
  GridDblClick();
}

// Ctrl+arrows belong to the framework's grid, not to the caret (Home and End move the caret in
// the text being edited; with Ctrl the platform's editor hands them to the grid); deleting in a
// cell that cannot change says why, and so does a paste the cell's length would cut.
void TKelStringCellEditor::KeyDown(int& key, TShiftState shift) {
  auto* grid = qobject_cast<TKelDBGrid*>(Grid());
  // Only Ctrl by itself counts: Ctrl+Shift+arrow stays with the text editor and selects text
  // there.
  const bool ctrlArrow = shift == ssCtrl && (key == vk::Left || key == vk::Right || key == vk::Up || key == vk::Down);
  if (ctrlArrow && grid) {
    GridKeyDown(key, shift);
    return;
  }
  // Zeroing the key stops the editor from deleting anything; ComprobarEscritura then tells the
  // user why.
  if ((key == vk::Delete || key == vk::Back) && grid && grid->EscrituraNegada(grid->SelectedField())) {
    key = 0;
    ComprobarEscritura(grid->SelectedField(), true);
    return;
  }
  // Without a grid there is no field, so every check below is skipped and the editor's own KeyDown
  // runs.
  const TField* field = grid ? grid->SelectedField() : nullptr;
  // The check does not consume Ctrl+V: TStringCellEditor still receives the key afterwards.
  if (key == 'V' && shift == ssCtrl && field && grid->PuedeEscribir(field) && grid->CanEditModify())
    ComprobarPegado(*this, maxLength(), field->DisplayName());
  TStringCellEditor::KeyDown(key, shift);
}

TKelDBGrid::TKelDBGrid(ComponentCore* owner, QWidget* parent)
    : TDBGrid(owner, parent),
      buttonEditor_(std::make_unique<TKelButtonCellEditor>(this)),
      stringEditor_(std::make_unique<TKelStringCellEditor>(this)),
      pickListEditor_(std::make_unique<TKelPickListCellEditor>(this)),
      compositeEditor_(std::make_unique<TKelCompositeCellEditor>(this)),
      dateEditor_(std::make_unique<TKelRxDBGridDateEditor>(this)),
      compositeString_(std::make_unique<TKelStringCellEditor>(this)),
      compositeButton_(std::make_unique<TKelButtonCellEditor>(this)) {
  buttonEditor_->setObjectName(QStringLiteral("KelButtonEditor"));
  stringEditor_->setObjectName(QStringLiteral("KelStringEditor"));
  pickListEditor_->setObjectName(QStringLiteral("KelPickListEditor"));
  compositeEditor_->setObjectName(QStringLiteral("KelButtonTextEditor"));
  dateEditor_->setObjectName(QStringLiteral("KelRxDBGridDateEditor"));
  // Ellipsis columns get the composite, which is built from the string part and the button part.
  compositeEditor_->AddEditor(compositeString_.get(), false, true);
  compositeEditor_->AddEditor(compositeButton_.get(), true, false);
  // The composite's two parts are kept as well, not only the five editors the styles hand out.
  for (TCellEditor* editor : std::initializer_list<TCellEditor*>{
           buttonEditor_.get(), stringEditor_.get(), pickListEditor_.get(), compositeEditor_.get(), dateEditor_.get(),
           compositeString_.get(), compositeButton_.get()})
    KeepEditor(editor->Widget());
  // dgTabs lets Tab move between cells, and KeyDown's Tab case depends on that.
  SetOptions(Options() | dgTabs);
  SetAutoSort(false);  // the forms that sort on a title click turn it on
}

bool TKelDBGrid::SortData(TField* field, bool descending) {
  auto* fuente = qobject_cast<TKelDataSource*>(DataSource());
  // A grid not bound to a TKelDataSource sorts as the platform grid does.
  if (!fuente) return TDBGrid::SortData(field, descending);
  // The rows are read again in the new order; the current record stays the current one.
  TDataSet* dataSet = fuente->DataSet();
  // The current record is captured before the reorder, because reading the rows again moves the
  // cursor.
  const TRegistroActual actual(dataSet);
  // OrdenarPor takes an ascending flag, so the descending request is inverted.
  fuente->OrdenarPor(field->FieldName(), !descending);
  // A dataset the reorder left closed has no record to return to.
  if (dataSet->Active()) actual.Volver(dataSet);
  return true;
}

bool TKelDBGrid::SortedOn(const TField* field, bool& descending) const {
  auto* fuente = qobject_cast<TKelDataSource*>(DataSource());
  if (!fuente) return TDBGrid::SortedOn(field, descending);
  // When the field is not the ordering, descending is left untouched and false is returned.
  bool ascendente = true;
  if (!fuente->Ordenado(field->FieldName(), ascendente)) return false;
  descending = !ascendente;
  return true;
}

TKelDBGrid::~TKelDBGrid() {
  // The composite's parts are freed before compositeEditor_, which was given them through
  // AddEditor, whatever order the members are declared in.
  compositeButton_.reset();
  compositeString_.reset();
}

void TKelDBGrid::CellClick(int col, int row, TMouseButton button) {
  // Clicks on the indicator or the titles do nothing at all, and OnCellClick does not fire for
  // them.
  if (col < FixedCols() || row < FixedRows()) return;
  // On an empty grid or a new row, the selection first leaves a skipped column.
  SaltarEnFilaNueva();
  TDBGrid::CellClick(col, row, button);
}

void TKelDBGrid::DoEditorHide() {
  QWidget* editor = Editor();
  QWidget* focus = QApplication::focusWidget();
  // The focus may be on a child of the editor, such as one of the composite's parts.
  const bool conFoco = editor && focus && (focus == editor || editor->isAncestorOf(focus));
  // This runs before the base hides the editor, while it is still possible to see where the focus
  // is.
  if (conFoco && CanFocus())
    if (TForm* form = ParentForm()) form->SetActiveControl(this);
  TDBGrid::DoEditorHide();
}

void TKelDBGrid::SetNombreCampoRojo(const QString& name) {
  nombreCampoRojo_ = name;
  // Repainting recolours the visible rows right away.
  viewport()->update();
}

void TKelDBGrid::SetNombreCampoAzul(const QString& name) {
  nombreCampoAzul_ = name;
  viewport()->update();
}

// campoRel_ is a QPointer, so a deleted field reads as null, and a non-field object gives null
// through qobject_cast.
TField* TKelDBGrid::CampoRel() const { return qobject_cast<TField*>(campoRel_.data()); }

void TKelDBGrid::SetCampoRel(TField* field) { campoRel_ = field; }

TFields* TKelDBGrid::GetFields() const {
  TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  return dataSet ? &dataSet->Fields() : nullptr;
}

int TKelDBGrid::GetFieldCount() const {
  const TFields* fields = GetFields();
  // With no data source or no dataset the count is 0, so loops over the fields do nothing.
  return fields ? fields->Count() : 0;
}

// ---- columns ----

void TKelDBGrid::PrepararColumnas() {
  if (!DataSource() || !DataSource()->DataSet()) return;
  // While the columns change, columnasListas_ is false, so the LayoutChanged calls that
  // SetButtonStyle may trigger are ignored; the old value comes back at scope exit, even on an
  // exception.
  const QScopedValueRollback listas(columnasListas_, false);
  TFields* fields = GetFields();
  for (int i = 0; i < GetFieldCount(); ++i) {
    TField* field = fields->Fields(i);
    // A column is found by its field: hidden fields have none.
    TColumn* column = Columns().ColumnOfField(field);
    qint64 answer = 0;
    // An answer of 1 gives the column a lookup button. An answer of 2 also turns on filtered
    // lookup for the whole grid, and nothing here turns it off again.
    if (EnviarFormPrincipal(WM_TIENE_OJEAR, field, qint64(0), &answer) && answer > 0 && column) {
      column->SetButtonStyle(cbsEllipsis);
      if (answer > 1) ojearFiltrado_ = true;
    }
    // The dictionary is read only when check boxes are enabled.
    const TCampo* campo = usarCheckBox_ ? GetCampoOfField(field) : nullptr;
    // A yes/no field that also has a lookup ends up with check boxes, because this style is set
    // last.
    if (campo && campo->Sino() && column) {
      column->SetButtonStyle(cbsCheckboxes);
      column->SetCheckValues(QStringLiteral("S"), QStringLiteral("N"));
    }
  }
  // The flag is set by hand so the single LayoutChanged below goes through, before the rollback at
  // scope end.
  columnasListas_ = true;
  LayoutChanged();
}

void TKelDBGrid::LinkActive(bool active) {
  TDBGrid::LinkActive(active);
  // Any change of the link, opening or closing, forgets the remembered new row; columns are
  // prepared only when the link opens.
  filaNueva_.Olvidar();
  if (active) PrepararColumnas();
}

void TKelDBGrid::LayoutChanged() {
  // Held back while PrepararColumnas runs, which calls it once itself at the end.
  if (columnasListas_) TDBGrid::LayoutChanged();
}

TCellEditor* TKelDBGrid::EditorByStyle(TColumnButtonStyle style) {
  switch (style) {
    case cbsAuto: {
      const TField* field = SelectedField();
      // Only date and date-time fields get the date editor; time fields use the string editor.
      if (field && (field->DataType() == ftDate || field->DataType() == ftDateTime)) return dateEditor_.get();
      return stringEditor_.get();
    }
    case cbsEllipsis: return compositeEditor_.get();
    case cbsPickList: return pickListEditor_.get();
    case cbsButton: return buttonEditor_.get();
    default: return TDBGrid::EditorByStyle(style);
  }
}

// ---- painting ----

TColor TKelDBGrid::ColorDeFila() const {
  TDataSet* dataSet = DataSet();
  if (!dataSet) return clNone;
  try {
    // When the red field exists, it alone decides: red "N" with blue "S" gives clNone.
    if (const TField* rojo = nombreCampoRojo_.isEmpty() ? nullptr : dataSet->FindField(nombreCampoRojo_))
      return rojo->AsString() == QLatin1String("S") ? kRojo : clNone;
    if (const TField* azul = nombreCampoAzul_.isEmpty() ? nullptr : dataSet->FindField(nombreCampoAzul_))
      return azul->AsString() == QLatin1String("S") ? kAzul : clNone;
  } catch (...) {  // painting never raises: a flag that cannot be read gives no colour
  }
  return clNone;
}

void TKelDBGrid::PrepareCanvas(int col, int row, TGridDrawState state) {
  TDBGrid::PrepareCanvas(col, row, state);
  // Fixed, selected and focused cells keep the base colours.
  if (state & (gdFixed | gdSelected | gdFocused)) return;
  // A colour kept as text shows as that colour, its text in black or white, whichever reads.
  const TColumn* column = Columns().Items(DataColOf(col));
  TColor muestra = 0;
  if (column && column->Field() && ColorDeCampo(*column->Field(), muestra)) {
    Canvas().SetBrushColor(muestra);
    TFont font = Canvas().Font();
    // A dark sample, for example grey level 40, gets white text; from 128 up the text is black.
    font.SetColor(qGray(ToQColor(muestra).rgb()) < 128 ? clWhite : clBlack);
    Canvas().SetFont(font);
    return;
  }
  // With no marker field named, the field lookups in ColorDeFila are skipped.
  if (nombreCampoRojo_.isEmpty() && nombreCampoAzul_.isEmpty()) return;
  const TColor color = ColorDeFila();
  if (color != clNone) Canvas().SetBrushColor(color);
}

// ---- focus ----

void TKelDBGrid::CreateWnd() {
  TDBGrid::CreateWnd();
  qint64 answer = 0;
  // A negative reply marks the form read-only. With no reply the flag keeps its value; DoEnter
  // applies it.
  if (EnviarFormPrincipal(WM_SOLO_LECTURA, qint64(0), qint64(0), &answer)) soloLecturaForm_ = answer < 0;
}

void TKelDBGrid::DoEnter() {
  TDBGrid::DoEnter();
  SaltarColumnaFija();
  // Read-only set here is not removed again by DoExit.
  if (soloLecturaForm_) SetReadOnly(true);
  // The option is added only when it was missing, and the flag records this so DoExit removes only
  // what was added here.
  if ((Options() & dgEditing) && !(Options() & dgAlwaysShowEditor)) {
    SetOptions(Options() | dgAlwaysShowEditor);
    alwaysShowEditorAnadido_ = true;
  }
}

void TKelDBGrid::DoExit() {
  if (alwaysShowEditorAnadido_) {
    alwaysShowEditorAnadido_ = false;
    SetOptions(Options() & ~dgAlwaysShowEditor);
  }
  TDBGrid::DoExit();
}

// ---- moving and posting ----

void TKelDBGrid::BeforeMoveSelection(int col, int row) {
  TDBGrid::BeforeMoveSelection(col, row);
  TDataSet* dataSet = DataSet();
  // Nothing is posted when the cell stays the same or there is no dataset.
  if ((col == Col() && row == Row()) || !dataSet) return;
  // A move inside the row goes through PostEnFila, where a refused value lets the move continue.
  if (row == Row()) return PostEnFila();
  // Leaving the row posts. If PostFila throws, the refused values and the remembered new row stay
  // as they were.
  PostFila();
  rechazada_.clear();
  filaNueva_.Olvidar();
}

namespace {

// The values of the record, blobs left out (they are read only when asked for).
QVariantList Valores(TDataSet* dataSet) {
  // PostEnFila compares this list with rechazada_ to tell an unchanged retry from a corrected row.
  QVariantList valores;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (TField* field = dataSet->Fields().Fields(i); !field->IsBlob()) valores << field->Value();
  return valores;
}

bool ValorRechazado(const EIBError& error) {
  // Only constraint violations are treated as refused values; PostEnFila lets any other error
  // propagate.
  switch (error.Category()) {
    case TIBErrorCategory::UniqueViolation:
    case TIBErrorCategory::ForeignKeyViolation:
    case TIBErrorCategory::CheckViolation: return true;
    default: return false;
  }
}

}  // namespace

void TKelDBGrid::PostEnFila() {
  TDataSet* dataSet = DataSet();
  if (!dataSet || !IsEditState(dataSet->State())) return;
  // The editor's text goes into the field first, so it is part of the values that are compared.
  UpdateData();
  const QVariantList valores = Valores(dataSet);
  // A refused row with the same values is not posted again and shows no second message. Change one
  // value and it is posted again.
  if (!rechazada_.isEmpty() && valores == rechazada_) return;
  try {
    PostFila();
    rechazada_.clear();
  } catch (const EIBError& error) {
    // Any other database error is not swallowed and goes up to the caller of the move.
    if (!ValorRechazado(error)) throw;
    rechazada_ = valores;
    // The error is shown without being raised, so the move within the row goes on.
    HandleException(std::current_exception());
  }
}

void TKelDBGrid::PostFila() {
  // A refused row was typed into, whatever the dataset remembers of it after the refusal.
  if (rechazada_.isEmpty()) return PostTecleado();
  UpdateData();
  PostCampo(SelectedField());
}

void TKelDBGrid::PostTecleado() {
  TDataSet* dataSet = DataSet();
  if (!dataSet || !IsEditState(dataSet->State())) return;
  // A new record with nothing typed (the editor's text counted) is not posted: it is dropped
  // when its row is left.
  UpdateData();
  // Modified is checked after UpdateData, so text still in the editor counts as typed.
  if (dataSet->State() == dsInsert && !dataSet->Modified()) return;
  PostCampo(SelectedField());
}

void TKelDBGrid::PostCampo(TField* field) {
  // A field whose DelayPost property is set is not posted here.
  if (!field || field->property("DelayPost").toBool()) return;
  TDataSet* dataSet = field->DataSet();
  if (!dataSet || !IsEditState(dataSet->State())) return;
  // The value in the editor goes in first.
  if (field == SelectedField()) UpdateData();
  // This is decided before the post. Only a new record of the grid's own dataset is remembered,
  // not one in another dataset.
  const bool nueva = dataSet == DataSet() && dataSet->State() == dsInsert;
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet)) {
    // The flag is read before Post and used to reopen the dataset after it.
    const bool insercionManual = ib->property("InsercionManual").toBool();
    TIBTransaction* transaction = ib->Transaction();
    ib->Post();
    // CommitRetaining commits the change and keeps the transaction open for the grid.
    if (transaction && transaction->Active()) transaction->CommitRetaining();
    if (insercionManual) ReopenDataSet(ib, true);
  } else {
    dataSet->Post();
  }
  // Remembered only after a post that succeeded, so Escape can ask whether the row stays stored.
  if (nueva) filaNueva_.Anotar(dataSet);
}

bool TKelDBGrid::PreguntarFilaNueva() { return filaNueva_.Preguntar(DataSet()); }

// A row added past the last one waits for what is typed into it: a dataset that posts a new
// record at once (ClaveAuto) posts this one with the first value typed.
void TKelDBGrid::AppendRow() {
  // Where no row can be added, Down on the last one stays there and says nothing.
  if (auto* ib = qobject_cast<TIBCustomDataSet*>(DataSet()); ib && !ib->CanInsert()) return;
  // The platform's append runs inside AnadirSinPostar, so the new record is not posted as it is
  // created.
  AnadirSinPostar(DataSet(), [this] { TDBGrid::AppendRow(); });
  // The new row starts on the first column the user may type into.
  SaltarColumnaFija();
}

bool TKelDBGrid::GetDeltaMoveNext(bool inverse, int& deltaCol, int& deltaRow) {
  if (!TDBGrid::GetDeltaMoveNext(inverse, deltaCol, deltaRow)) return false;
  const int step = inverse ? -1 : 1;
  int delta = deltaCol;
  // Starting from the base step, the delta grows by one column at a time past skipped columns.
  // From Col 2 with a hidden column 3, the step becomes 2. If the edge is reached first, the base
  // step is kept.
  for (int col = Col() + delta; col >= 0 && col < ColCount(); col = Col() + delta) {
    if (!ColumnaSaltada(col)) {
      deltaCol = delta;
      break;
    }
    delta += step;
  }
  return true;
}

bool TKelDBGrid::ColumnaSaltada(int col) const {
  // A column of zero width counts as hidden.
  if (col < FixedCols() || ColWidths(col) <= 0) return true;
  const TColumn* column = Columns().Items(DataColOf(col));
  return EsClaveMaestro(column ? column->Field() : nullptr);
}

int TKelDBGrid::PrimeraColumnaEditable() const {
  for (int i = 0; i < Columns().Count(); ++i)
    if (!ColumnaSaltada(GridColOf(i))) return i;
  // Returns a column index, not a grid column; the fallback 0 may itself be a skipped column.
  return 0;
}

void TKelDBGrid::SaltarEnFilaNueva() {
  if (TDataSet* dataSet = DataSet(); dataSet && (dataSet->IsEmpty() || dataSet->State() == dsInsert))
    SaltarColumnaFija();
}

void TKelDBGrid::SaltarColumnaFija() {
  // Col() is a grid column and SetSelectedIndex takes a column index, hence
  // PrimeraColumnaEditable's index.
  if (Columns().Count() > 0 && ColumnaSaltada(Col())) SetSelectedIndex(PrimeraColumnaEditable());
}

void TKelDBGrid::DoEditButtonClick(int col, int row) {
  TColumn* column = Columns().Items(DataColOf(col));
  if (!column || column->ButtonStyle() != cbsEllipsis) {
    TDBGrid::DoEditButtonClick(col, row);
    return;
  }
  // The selection moves to the clicked cell first, so the lookup works on that cell.
  if (col != Col() || row != Row()) MoveTo(col, row);
  Ojear(false);
}

// The main form receives 1 for a filtered lookup and 0 for a plain one.
void TKelDBGrid::Ojear(bool filtrado) { EnviarOjear(this, filtrado ? 1 : 0); }

TField* TKelDBGrid::GetCampoOjear() const {
  TDataSet* dataSet = DataSource() ? DataSource()->DataSet() : nullptr;
  if (!dataSet) return nullptr;
  // The property is read only when CampoRel publishes it. A name that matches no field falls back
  // to the first field.
  if (TField* rel = CampoRel(); rel && IsPublishedProp(rel, QStringLiteral("OjearCampo"))) {
    const QString name = rel->property("OjearCampo").toString();
    if (TField* field = name.isEmpty() ? nullptr : dataSet->FindField(name)) return field;
  }
  return dataSet->FieldCount() > 0 ? dataSet->Fields().Fields(0) : nullptr;
}

bool TKelDBGrid::PuedeEscribir(const TField* field) const {
  const TColumn* column = SelectedColumn();
  return field && column && !ReadOnly() && DataLink().Active() && !DataLink().ReadOnly() && !column->ReadOnly() &&
         field->CanModify() && CanEditData();
}

bool TKelDBGrid::CanEditModify() const {
  const TDataSet* dataSet = DataSet();
  // True without CampoRel or a dataset. In a selection it is true only once the dataset leaves
  // browse, as F2 makes it do.
  return !CampoRel() || !dataSet || dataSet->State() != dsBrowse;
}

bool TKelDBGrid::CampoEditable() {
  TColumn* column = SelectedColumn();
  TField* field = column ? column->Field() : nullptr;
  // A blob can be edited only through an OnSetText handler.
  if (!PuedeEscribir(field) || (field->IsBlob() && !field->OnSetText)) return false;
  DataLink().Edit();
  // The result comes from the link's state, since Edit may not enter edit mode.
  return DataLink().Editing();
}

// ---- keys ----

void TKelDBGrid::KeyDown(int& key, TShiftState shift) {
  TDataSet* dataSet = DataSet();
  const bool editando = dataSet && IsEditState(dataSet->State());
  switch (key) {
    case vk::Escape:
      // While editing, the base handles Escape; otherwise a new row is asked about first, and only
      // then is the owner form closed.
      if (editando) {
        TDBGrid::KeyDown(key, shift);
      } else if (PreguntarFilaNueva()) {
        key = 0;
      } else if (auto* form = qobject_cast<TForm*>(ObjectOf(Owner()))) {
        key = 0;
        form->Close();
      }
      return;
    case vk::Insert:
      // As F3: the new record waits for what is typed into it, also where one is posted at once.
      if (dataSet && shift == 0) {
        AnadirSinPostar(dataSet, [&] { TDBGrid::KeyDown(key, shift); });
        return;
      }
      break;
    case vk::Delete:
      if (TField* field = SelectedField()) {
        // A lookup column clears its key field instead. If that field is not found, PuedeEscribir
        // and EscrituraNegada are both false and nothing is said.
        if (field->Lookup()) field = dataSet->FindField(field->KeyFields());
        key = 0;
        if (!PuedeEscribir(field)) {
          if (EscrituraNegada(field)) ComprobarEscritura(field, true);
          return;
        }
        // Delete on a row not being edited puts the dataset into edit, then empties the field.
        if (!editando) dataSet->Edit();
        field->Clear();
      }
      return;
    case vk::Back:
      if (EscrituraNegada(SelectedField())) {
        key = 0;
        ComprobarEscritura(SelectedField(), true);
        return;
      }
      break;
    case vk::Tab: {
      // The move posts; a Tab that finds no cell to go to posts where it is.
      const int col = Col(), row = Row();
      TDBGrid::KeyDown(key, shift);
      // When Tab found no cell to move to, BeforeMoveSelection did not post, so the post is done
      // here.
      if (Col() == col && Row() == row) PostEnFila();
      return;
    }
    case vk::Return: Enter(key, shift); return;
    case vk::F1 + 1:
      // In a selection, F2 is the way to change the row: what is typed then edits it.
      if (CampoRel() && shift == 0) CampoEditable();
      break;
    case vk::Down:
    case vk::Up:
    case vk::Right:
    case vk::Left:
      if (shift == ssCtrl) {
        PostTecleado();
        // The typed change is posted first, then MoverFocoFlecha gets the arrow while the grid
        // receives key 0.
        MoverFocoFlecha(this, std::exchange(key, 0));
        return;
      }
      break;
    case vk::End:
      if (shift == ssCtrl && dataSet && dataSet->property("GranTabla").toBool()) {
        key = 0;
        MessageDlg(QStringLiteral("La tabla es demasiado grande.\rUtilice filtros y AvPág en lugar de Ctrl+Fin"),
                   mtInformation, mbOK);
        return;
      }
      break;
    case vk::Home:
      if (shift == 0) {
        key = 0;
        for (int i = 0; i < Columns().Count(); ++i) {
          // Home goes to the first column of nonzero width, even one that ColumnaSaltada would
          // skip.
          if (ColWidths(GridColOf(i)) > 0) {
            if (i != SelectedIndex()) {
              // Called directly so the post within the row runs as it does for any other move.
              BeforeMoveSelection(GridColOf(i), Row());
              SetSelectedIndex(i);
            }
            break;
          }
        }
        return;
      }
      break;
    default: break;
  }
  TDBGrid::KeyDown(key, shift);
}

void TKelDBGrid::Enter(int& key, TShiftState shift) {
  TDataSet* dataSet = DataSet();
  // In a selection, Enter on the first column picks the row, unless a new record is being
  // inserted.
  if (CampoRel() && SelectedIndex() == 0 && dataSet && dataSet->State() != dsInsert) {
    key = 0;
    SeleccionarFila();
    return;
  }
  PostTecleado();
  TField* field = SelectedField();
  // A field without Salto swallows Enter and the selection stays put.
  if (!field || !IsPublishedProp(field, QStringLiteral("Salto"))) {
    key = 0;
    return;
  }
  const int salto = field->property("Salto").toInt();
  if (salto > 0) {
    key = 0;
    // Salto n moves n-1 columns to the right, capped at the last column: from index 2, Salto 3
    // goes to 4, and Salto 1 stays.
    const int target = std::min(SelectedIndex() + salto - 1, Columns().Count() - 1);
    if (target != SelectedIndex()) {
      BeforeMoveSelection(GridColOf(target), Row());
      SetSelectedIndex(target);
    }
  } else if (salto == -1) {
    key = 0;
    const int index = SelectedIndex();
    int down = vk::Down;
    TDBGrid::KeyDown(down, 0);
    SetSelectedIndex(index - 1);
  } else {
    // Any other Salto acts as a forward Tab; Shift is removed so Shift+Enter does not go
    // backwards.
    key = vk::Tab;
    TDBGrid::KeyDown(key, shift & ~ssShift);
  }
}

void TKelDBGrid::KeyPress(QChar& key) {
  SaltarEnFilaNueva();
  TColumn* column = SelectedColumn();
  // A space in an empty or fully selected lookup cell opens the filtered lookup instead of being
  // typed.
  if (key == u' ' && column && column->ButtonStyle() == cbsEllipsis && ojearFiltrado_) {
    QWidget* editor = EditorMode() ? Editor() : nullptr;
    // The editor's line edit may be its focus proxy, as in the composite.
    auto* line = qobject_cast<QLineEdit*>(editor && editor->focusProxy() ? editor->focusProxy() : editor);
    if (line && (line->text().isEmpty() || line->selectedText().size() == line->text().size())) {
      key = QChar();
      Ojear(true);
      return;
    }
  }
  // Control characters below 32 skip the search and the write check.
  if (key.unicode() >= 32 && BuscarAlTeclear(key)) {
    key = QChar();
    return;
  }
  if (key.unicode() >= 32 && EscrituraNegada(SelectedField())) {
    key = QChar();
    ComprobarEscritura(SelectedField(), true);
    return;
  }
  TDBGrid::KeyPress(key);
}

bool TKelDBGrid::EscrituraNegada(const TField* field) const {
  return field && !ReadOnly() && DataLink().Active() && !PuedeEscribir(field);
}

// ---- services ----

bool TKelDBGrid::BuscarAlTeclear(QChar key) {
  TDataSet* dataSet = DataSet();
  TField* field = SelectedField();
  if (!CampoRel() || !field || !dataSet || dataSet->State() != dsBrowse) return false;
  // A space on a check box column is left to toggle the box.
  if (key == u' ' && SelectedColumn()->ButtonStyle() == cbsCheckboxes) return false;
  TGridSearch& busqueda = LastSearch();
  const bool sigue =
      busqueda.FieldName == field->FieldName() && !buscada_.isEmpty() && dataSet->GetBookmark() == buscada_;
  const QString texto = (sigue ? busqueda.Text : QString()) + key;
  // A text no row begins with leaves the row and the search as they were.
  if (dataSet->Locate(field->FieldName(), texto, loPartialKey | loCaseInsensitive)) {
    busqueda = {field->FieldName(), texto, true, false};
    buscada_ = dataSet->GetBookmark();
  }
  // Returns true even when nothing matched, so the key is consumed and never typed in a selection.
  return true;
}

void TKelDBGrid::SeleccionarFila() {
  TDataSet* dataSet = DataSet();
  TField* seleccionado = GetCampoOjear();
  TField* rel = CampoRel();
  // Without a target field, a field to hand over, or with a read-only target, the form is only
  // ended.
  if (rel && seleccionado && !rel->ReadOnly()) {
    // NO_F6 is looked up first; S_NO_F6 is used only when it is missing.
    TField* bloqueo = dataSet->FindField(QStringLiteral("NO_F6"));
    if (!bloqueo) bloqueo = dataSet->FindField(QStringLiteral("S_NO_F6"));
    if (bloqueo && bloqueo->AsString() == QLatin1String("S"))
      throw Exception(QStringLiteral(
          "Este elemento no puede seleccionarse, pruebe con otro o consulte con el administrador de su sistema "
          "o con el servicio técnico"));
    // A pending edit of the grid's dataset is posted before its value is copied.
    if (IsEditState(dataSet->State())) PostCampo(seleccionado);
    TDataSet* destino = rel->DataSet();
    try {
      destino->Edit();
      // Edit is tried a second time when the first call did not enter edit mode.
      if (!IsEditState(destino->State())) destino->Edit();
    } catch (...) {  // a target that cannot edit refuses the value written below, with its own message
    }
    TNotifyEvent seleccionOk;
    if (IsPublishedEvent(rel, QStringLiteral("OnSeleccionOk")))
      seleccionOk = GetNotifyEvent(rel, QStringLiteral("OnSeleccionOk"));
    // An OnSeleccionOk handler replaces the plain copy of the value.
    if (seleccionOk)
      seleccionOk(rel);
    else
      rel->SetValue(seleccionado->Value());
    PostCampo(rel);
  }
  auto* form = qobject_cast<TForm*>(ObjectOf(Owner()));
  // A TKelFormBase accepts through Aceptar; any other modal form returns mrOk, and a non-modal one
  // closes.
  if (auto* kel = qobject_cast<TKelFormBase*>(form))
    kel->Aceptar(this);
  else if (form && form->IsModal())
    form->SetModalResult(mrOk);
  else if (form)
    form->Close();
}

void TKelDBGrid::RepetirValorAnterior() {
  TDataSet* dataSet = DataSet();
  TField* field = SelectedField();
  if (!PuedeEscribir(field) || dataSet->IsEmpty()) return;
  if (dataSet->State() == dsInsert)
    throw Exception(QStringLiteral("No se puede repetir un dato cuando se está insertando una fila."));
  QVariant valor;
  bool tomado = false;
  {
    TWalkGuard recorrido(dataSet);
    dataSet->Prior();
    // On the first row, Prior hits Bof and nothing is copied.
    if (!dataSet->Bof()) {
      valor = field->Value();
      tomado = true;
    }
    recorrido.End();
  }
  // The value is written only after the walk's End, on the row the user is on.
  if (!tomado) return;
  if (!IsEditState(dataSet->State())) dataSet->Edit();
  field->SetValue(valor);
}

void TKelDBGrid::CopiarAlPortapapeles() {
  TDataSet* dataSet = DataSet();
  // Only runs in browse, so an unposted edit is never walked away from.
  if (!dataSet || dataSet->State() != dsBrowse) return;
  QList<TField*> campos;
  for (int i = 0; i < dataSet->FieldCount(); ++i)
    if (TField* f = dataSet->Fields().Fields(i); f->Visible() && SeCopia(f)) campos << f;
  QString text;
  {
    TCursorScope reloj(crHourGlass);
    TWalkGuard recorrido(dataSet);
    // Each name and each value is followed by a tab, the last one included, and each line ends in
    // CR LF.
    for (TField* f : campos) text += f->DisplayName() + u'\t';
    text += QStringLiteral("\r\n");
    for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
      for (TField* f : campos) text += f->AsString() + u'\t';
      text += QStringLiteral("\r\n");
    }
    recorrido.End();
  }
  // The clipboard is set once the walk is over and the cursor is restored.
  Clipboard().SetAsText(text);
}

void TKelDBGrid::EditarCeldaEnCuadroTexto() {
  TField* field = SelectedField();
  if (!field || !(EsCampoTexto(field) || field->IsBlob())) return;
  // A read-only grid makes the field itself read-only, and that stays after the box closes.
  if (ReadOnly()) field->SetReadOnly(true);
  QPoint origin = viewport()->mapToGlobal(QPoint(0, 0));
  const QRect cell = CellRect(Col(), Row());
  // The box opens at the cell's top-left corner, in screen coordinates.
  origin += cell.topLeft();
  const bool texto = EsCampoTexto(field);
  auto* line = qobject_cast<QLineEdit*>(EditorMode() && Editor()->focusProxy() ? Editor()->focusProxy()
                                        : EditorMode()                         ? Editor()
                                                                               : nullptr);
  // A text field starts from the editor's unposted text and caret; any other field starts from its
  // stored string.
  QString text = texto && line ? line->text() : field->AsString();
  int selStart = texto && line ? line->cursorPosition() : 0;
  const QString before = text;
  const bool soloLectura = !PuedeEscribir(field);
  // Only text fields pass a length limit. A read-only field is still shown, but nothing is written
  // back.
  if (MostrarCuadroTexto(origin.x(), origin.y(), text, texto ? field->Size() : 0, selStart, soloLectura) != mrOk ||
      text == before || soloLectura)
    return;
  TDataSet* dataSet = field->DataSet();
  if (!IsEditState(dataSet->State())) dataSet->Edit();
  if (texto) {
    // The editor gets the new text and caret too, so it shows what the field now holds.
    if (line) {
      line->setText(text);
      line->setCursorPosition(selStart);
    }
    field->SetAsString(text);
    return;
  }
  // A blob gets the text through AsignarTextoLargo rather than SetAsString.
  AsignarTextoLargo(field, text);
}

}  // namespace ov
