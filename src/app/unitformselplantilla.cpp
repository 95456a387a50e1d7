#include "app/unitformselplantilla.h"

#include "app/unitformform.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibquery.h"
#include "framework/kelappmenus.h"
#include "framework/keldbgrid.h"
#include "framework/relevoteclado.h"
#include "platform/apphooks.h"
#include "platform/fields.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"
#include "platform/make.h"

#include <QMenuBar>

namespace ov {

namespace {

// The open window of a document, standing on it: the one showing that template's document number.
TFormForm* DocumentoAbierto(const QString& Plantilla, const QString& NroDoc) {
  TScreen* screen = Screen();
  for (int i = 0; screen && i < screen->FormCount(); ++i) {
    auto* form = qobject_cast<TFormForm*>(screen->Forms(i));
    if (form && form->isVisible() && form->CodigoPlantilla() == Plantilla && form->SituarEnDocumento(NroDoc))
      return form;
  }
  return nullptr;
}

}  // namespace

void TFormSelPlantilla::CreateComponents() {
  TFormSelTab::CreateComponents();
  Nombrar(QStringLiteral("FormSelPlantilla"));
  SetCaption(QStringLiteral("Seleccionar tipo de formulario"));
  auto query = [this](const QString& nombre, const QString& sql) {
    auto* q = Make<TKelIBQuery>(this, nombre);
    q->SQL()->SetText(sql);
    q->SetTransaction(IBT());
    q->AfterOpen = [this](TDataSet* d) { IBTabAfterOpen(d); };
    return q;
  };
  IBQSelPlantilla = query(QStringLiteral("IBQSelPlantilla"),
                          QStringLiteral("select S_COD_PLANTILLA, S_NOM_PLANTILLA, S_GRUPO_ESTAD_PLANTILLA "
                                         "from OV_SEL_FORM_CREAR order by S_COD_PLANTILLA"));
  IBQSelDocumento = query(
      QStringLiteral("IBQSelDocumento"),
      QStringLiteral("select S_NRO_DOC, S_COD_PLANTILLA, S_NOM_PLANTILLA, S_GRUPO_ESTAD, S_COD_ACTIVO, S_NOM_ACTIVO, "
                     "S_COD_CENTRO_ACTIVIDAD, S_NOM_CENTRO_ACTIVIDAD, S_COD_RECURSO, S_NOM_RECURSO, S_CONFIRMADO, "
                     "S_REGISTRADO from OV_SEL_FORM_LEER order by S_COD_PLANTILLA, S_NRO_DOC"));
  DS = Make<TKelDataSource>(this, QStringLiteral("DS"));
  GridSel->SetDataSource(DS);
}

void TFormSelPlantilla::FormCreate(QObject* Sender) {
  TFormSelTab::FormCreate(Sender);
  if (QMenuBar* barra = MenuBar()) {
    barra->hide();
    Realign();
  }
}

void TFormSelPlantilla::Mostrar(TKelIBQuery* Query) {
  DS->SetDataSet(Query);
  Query->Open();
  // Enter chooses at once.
  SetActiveControl(GridSel);
}

void TFormSelPlantilla::ModoCrear() { Mostrar(IBQSelPlantilla); }

void TFormSelPlantilla::ModoLeer() { Mostrar(IBQSelDocumento); }

void TFormSelPlantilla::Aceptar(QObject* Sender) {
  TDataSet* dataSet = DS->DataSet();
  if (RelevandoTeclado(this) || !dataSet || !dataSet->Active()) return;
  if (dataSet->IsEmpty()) {
    if (dataSet == IBQSelPlantilla)
      MessageDlg(QStringLiteral("No hay ninguna plantilla confirmada de la que crear un formulario. Un administrador "
                                "la crea en Configuración > Plantillas de formularios (F3 para una nueva) y la "
                                "confirma con F11."),
                 mtInformation, mbOK);
    return;
  }
  TKelComando comando;
  const QString plantilla = dataSet->FieldByName(QStringLiteral("S_COD_PLANTILLA"))->AsString();
  comando.Parametros().Add("COD_FORM_PLANTILLA=" + plantilla);
  TForm* documento = nullptr;
  bool abrir = true;
  if (dataSet == IBQSelPlantilla) {
    comando.Parametros().Add(QStringLiteral("SOLO_INSERTAR=S"));
  } else {
    const QString nroDoc = dataSet->FieldByName(QStringLiteral("S_NRO_DOC"))->AsString();
    abrir = !nroDoc.isEmpty();
    comando.Parametros().Add("NRO_DOC=" + nroDoc);
    // A document already open comes to the front: never two windows on one record.
    if ((documento = abrir ? DocumentoAbierto(plantilla, nroDoc) : nullptr)) documento->Show();
  }
  if (abrir && !documento)
    documento = CrearFormHijo(Application()->MainForm(), &TFormForm::staticMetaObject, 0, comando.Texto());
  // Keys typed at once after the choice belong to the document, which stays in front of a window
  // the chooser's close shows again.
  if (documento && !IsModal()) {
    // The window the chooser was chosen in becomes the document's: the chooser's close brings it
    // forward no more (it would take the keys typed meanwhile), and the document's gives it back.
    auto* kel = qobject_cast<TKelFormBase*>(documento);
    if (TForm* llamador = FormLlamador(); llamador && kel) {
      kel->SetFormLlamador(llamador);
      SetFormLlamador(nullptr);
    }
    RelevarTeclado(this, documento, [this, documento = QPointer<TForm>(documento)] {
      TFormSelTab::Aceptar(nullptr);
      if (documento && documento->isVisible()) documento->BringToFront();
    });
  } else {
    TFormSelTab::Aceptar(Sender);
  }
}

}  // namespace ov
