#include "framework/unitdlgfiltro.h"

#include "datasets/keldatasource.h"
#include "datasets/kelmemorytable.h"
#include "firebird/ibcustomdataset.h"
#include "foundation/kelutils.h"
#include "platform/fields.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"

#include <QPointer>

namespace ov {

namespace {

// The variable that holds the case choice between dialogs, as "S" or "N".
const char* const kIgnorar = "FILTROS_IGNORAR_MAYUS_MINUS";
// The height the dialog gains or loses when the check box is shown or hidden.
constexpr int kAltoIgnorar = 24;

void Fuente(QWidget* control, int pixeles, bool negrita = false) {
  QFont font = control->font();
  // A size of 0 keeps the current size and only sets the weight.
  if (pixeles) font.setPixelSize(pixeles);
  font.setBold(negrita);
  control->setFont(font);
}

bool EsTexto(const TField* campo) {
  switch (campo->DataType()) {
    case ftString:
    case ftFixedChar:
    // A string field declared with size 0 does not count as text; memo fields always do.
    case ftWideString: return campo->Size() > 0;
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo: return true;
    default: return false;
  }
}

}  // namespace

TDlgFiltro::~TDlgFiltro() {
  // Compared with the value read in FormCreate, so an unchanged choice writes nothing.
  if (CBIgnorar && CBIgnorar->Checked() != IgnorarInicial)
    SetVariable(QLatin1String(kIgnorar), CBIgnorar->Checked() ? QStringLiteral("S") : QStringLiteral("N"));
}

void TDlgFiltro::CreateComponents() {
  TDlgInput::CreateComponents();
  Nombrar("DlgFiltro");
  SetCaption(QStringLiteral("Introducir filtro"));
  SetHeight(165);
  SetPosition(poScreenCenter);
  // Centred every time: the height changes with the case check box.
  XMLPropStorage()->SetActive(false);
  // The memo stays unused; this dialog asks through its own controls.
  MemoMsg->SetVisible(false);
  LblFiltro = Make<TLabel>(this, PanelCenter, "LblFiltro");
  LblFiltro->SetCaption(QStringLiteral("Filtro:"));
  LblFiltro->setGeometry(16, 8, 400, 20);
  Fuente(LblFiltro, 16);
  EdtFiltro = Make<TEdit>(this, PanelCenter, "EdtFiltro");
  // The panel width minus 32 leaves a 16-pixel margin on each side, and the right anchor lets the
  // edit grow with the dialog.
  EdtFiltro->setGeometry(16, 30, PanelCenter->width() - 32, 26);
  EdtFiltro->SetAnchors(akLeft | akTop | akRight);
  Fuente(EdtFiltro, 16);
  // Nothing else on the screen says how a filter is written.
  EdtFiltro->setPlaceholderText(QStringLiteral("?texto contiene, texto empieza por"));
  EdtFiltro->SetHint(SintaxisFiltro());
  CBIgnorar = Make<TCheckBox>(this, PanelCenter, "CBIgnorar");
  CBIgnorar->SetCaption(QStringLiteral("Ignorar mayúsculas y minúsculas"));
  CBIgnorar->setGeometry(16, 62, 400, 20);
  KelBitBtn1 = Make<TBitBtn>(this, PanelBottom, "KelBitBtn1");
  KelBitBtn1->SetCaption(QStringLiteral("&Mostrar todo"));
  // ShowModal answers mrYes when this button ends the dialog.
  KelBitBtn1->SetModalResult(mrYes);
  KelBitBtn1->setGeometry(8, 8, 120, 31);
  Fuente(KelBitBtn1, 0, true);
  // The filter edit takes the focus each time the dialog shows.
  OnShow = [this](QObject*) { EdtFiltro->setFocus(); };
}

void TDlgFiltro::FormCreate(QObject* Sender) {
  TDlgInput::FormCreate(Sender);
  // Any value other than "S", including an unset variable, leaves the box unchecked.
  CBIgnorar->SetChecked(GetVariable(QLatin1String(kIgnorar)) == QLatin1String("S"));
  IgnorarInicial = CBIgnorar->Checked();
  // True matches the check box as built, visible within the 165-pixel height. SetMostrarIgnorar
  // relies on it to know whether to shrink or grow.
  mostrarIgnorar_ = true;
}

bool TDlgFiltro::IgnorarMayusMinus() const { return CBIgnorar->Checked(); }

void TDlgFiltro::SetIgnorarMayusMinus(bool Valor) {
  if (Valor != CBIgnorar->Checked()) CBIgnorar->SetChecked(Valor);
}

void TDlgFiltro::SetMostrarIgnorar(bool Valor) {
  // A repeated value returns here, so the height never changes twice. For example, 165 becomes 141
  // when hidden and 165 again when shown.
  if (Valor == mostrarIgnorar_) return;
  mostrarIgnorar_ = Valor;
  CBIgnorar->SetVisible(Valor);
  SetHeight(Height() + (Valor ? kAltoIgnorar : -kAltoIgnorar));
}

void TDlgFiltro::SetTitulo(const QString& Valor) {
  // The caption is set only when it differs; the same holds for the label and the filter below.
  if (Valor != Caption()) SetCaption(Valor);
}

QString TDlgFiltro::Titulo() const { return Caption(); }

void TDlgFiltro::SetEtiqueta(const QString& Valor) {
  if (Valor != LblFiltro->Caption()) LblFiltro->SetCaption(Valor);
}

QString TDlgFiltro::Etiqueta() const { return LblFiltro->Caption(); }

void TDlgFiltro::SetFiltro(const QString& Valor) {
  if (Valor != EdtFiltro->Text()) EdtFiltro->SetText(Valor);
}

QString TDlgFiltro::Filtro() const { return EdtFiltro->Text(); }

int EditarFiltro(TDataSet* DataSet, const QString& NombreCampo, QString& Filtro, bool& IgnorarMayusMinus) {
  // A null dataset or an unknown field name answers 0 without showing anything.
  TField* campo = DataSet ? DataSet->FindField(NombreCampo) : nullptr;
  if (!campo) return 0;
  // Owned by the application's main form when there is one.
  const TScopedDesigned<TDlgFiltro> dlg(Application() ? Application()->MainForm() : nullptr);
  dlg->SetTitulo(QStringLiteral("Filtro"));
  dlg->SetEtiqueta(campo->DisplayLabel());
  dlg->SetFiltro(Filtro);
  // Offered only for database or memory tables, only on text fields, and only when
  // FILTROS_PUEDEN_IGNORAR_MAYUS_MINUS is "S".
  const bool ofrecer = (qobject_cast<TIBCustomDataSet*>(DataSet) || qobject_cast<TKelMemoryTable*>(DataSet)) &&
                       EsTexto(campo) &&
                       GetVariable(QStringLiteral("FILTROS_PUEDEN_IGNORAR_MAYUS_MINUS")) == QLatin1String("S");
  dlg->SetMostrarIgnorar(ofrecer);
  // Set even when the box is hidden; the result is masked after the dialog.
  dlg->SetIgnorarMayusMinus(IgnorarMayusMinus);
  const int resultado = dlg->ShowModal();
  // When the choice was not offered, the answer is false whatever the box says.
  IgnorarMayusMinus = ofrecer && dlg->IgnorarMayusMinus();
  // Written back whatever ended the dialog, cancel included.
  Filtro = dlg->Filtro();
  return resultado;
}

}  // namespace ov
