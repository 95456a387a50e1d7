/*
 * Asks for a database's credentials until a connection succeeds or the user cancels.
 * AbrirBaseDeDatos tries the values it was given. On failure, on missing values or with Ctrl held,
 * it shows TDlgAbrirBD with the reason in its note. The dialog's four edits are bound to a one-row
 * memory table built by CreateComponents, so the values typed there are read back from that row
 * and tried again.
 */
#include "framework/unitdlgabrirbd.h"

#include "datasets/kelmemorytable.h"
#include "firebird/ibdatabase.h"
#include "framework/errorbd.h"
#include "framework/keldbedit.h"
#include "platform/apphooks.h"
#include "platform/datasource.h"
#include "platform/exceptions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

#include <QTextDocument>

#include <memory>

namespace ov {

namespace {

struct Campo {
  const char* nombre;
  int tamano;
  int ancho;
};
// Field name, string size and edit width, in the order Conexion, Usuario, Grupo, Clave;
// AbrirBaseDeDatos fills and reads the fields by this index.
const Campo kCampos[] = {{"Connection", 254, 347}, {"Usuario", 60, 185}, {"Grupo", 60, 185}, {"Clave", 60, 185}};

}  // namespace

void TDlgAbrirBD::CreateComponents() {
  TDlgInput::CreateComponents();
  Nombrar("DlgAbrirBD");
  SetCaption(QStringLiteral("Abrir base de datos"));
  SetBounds(Left(), Top(), 492, 302);
  SetPosition(poScreenCenter);
  OnShow = [this](QObject* sender) { KelFormBaseShow(sender); };
  OnAbrirDatasets = nullptr;  // AbrirBaseDeDatos fills the table
  PanelTop->SetHeight(1);
  PanelLeft->SetWidth(1);
  PanelRight->SetWidth(1);
  BtnAceptar->SetModalResult(mrOk);
  BtnCancelar->SetModalResult(mrCancel);
  MemoMsg->SetTabStop(false);

  TKelDBEdit** edits[] = {&KelDBEdit1, &KelDBEdit2, &KelDBEdit3, &KelDBEdit4};
  int top = 8;
  // Each edit sits 28 pixels under the previous one: tops 8, 36, 64 and 92.
  for (int i = 0; i < 4; ++i) {
    const Campo& c = kCampos[i];
    MTCab->FieldDefs().Add(QString::fromLatin1(c.nombre), ftString, c.tamano);
    auto* edit = Make<TKelDBEdit>(this, PanelCenter, QStringLiteral("KelDBEdit%1").arg(i + 1));
    edit->SetBounds(129, top, c.ancho, 21);
    edit->SetTabOrder(i);
    edit->SetDataSource(DSCab);
    edit->SetDataField(QString::fromLatin1(c.nombre));
    // The edit's own label: 123 pixels to its left, with the dot leader.
    auto* label = Make<TKelLabel>(this, PanelCenter, QStringLiteral("KelLabel%1").arg(i + 1));
    label->SetBounds(129 - 123, top + 6, 120, 15);
    label->SetKelDBEdit(edit);
    label->SetEsLabelMio(true);
    label->SetOffsetX(-123);
    label->SetOffsetY(6);
    label->SetDBEditCaption(QStringLiteral("FieldName"));
    *edits[i] = edit;
    top += 28;
  }
  KelDBEdit4->SetPasswordChar(u'*');
}

void TDlgAbrirBD::KelFormBaseShow(QObject*) {
  AjustarNota();
  SetActiveControl(KelDBEdit1);
}

// The note under the edits shows its lines whole, up to a few (a longer one scrolls); the window
// grows by what the note adds.
void TDlgAbrirBD::AjustarNota() {
  constexpr int kLineasMax = 6;
  const QFontMetrics metrics(MemoMsg->font());
  const int margen = 2 * int(MemoMsg->document()->documentMargin());
  const int ancho = std::max(1, MemoMsg->viewport()->width() - margen);
  // Height of the note's text wrapped to the viewport's width; the tall rectangle only leaves room
  // for any length.
  const int texto = metrics.boundingRect(QRect(0, 0, ancho, 1 << 20), Qt::TextWordWrap, MemoMsg->Text()).height();
  const int marco = MemoMsg->height() - MemoMsg->viewport()->height() + margen;
  // With a line spacing of 15 and a frame of 10, a 200-pixel text is capped at 90, so necesario is
  // 100.
  const int necesario = std::min(texto, kLineasMax * metrics.lineSpacing()) + marco;
  // A note that already fits keeps its height, and the window keeps its size.
  if (necesario <= MemoMsg->Height()) return;
  SetHeight(Height() + necesario - MemoMsg->Height());
  MemoMsg->SetHeight(necesario);
}

namespace {

// Connects with the values and keeps the attachment for the connection that follows; when it
// fails, the error's sentence, with the server's own text under "Detalles:".
QString ProbarConexion(TIBDatabase& database, const QString& conexion, const QString& usuario, const QString& grupo,
                       const QString& clave) {
  try {
    database.SetLoginPrompt(false);
    database.SetDatabaseName(conexion);
    ParametrosConexion(database, usuario, grupo, clave);
    database.SetConnected(true);
    database.KeepAttachment();
    return {};
  } catch (...) {
    const TMensajeErrorBD mensaje = MensajeErrorBD(std::current_exception(), nullptr);
    return mensaje.Detalles.isEmpty() ? mensaje.Texto
                                      : mensaje.Texto + QStringLiteral("\r\n\r\nDetalles:\r\n") + mensaje.Detalles;
  }
}

}  // namespace

void ParametrosConexion(TIBDatabase& Database, const QString& Usuario, const QString& Grupo, const QString& Clave) {
  TStringList& params = Database.Params();
  // Cleared first so that a role from an earlier attempt does not carry over.
  params.Clear();
  params.SetValues(QStringLiteral("user_name"), Usuario);
  // An empty Grupo connects without a role.
  if (!Grupo.isEmpty()) params.SetValues(QStringLiteral("sql_role_name"), Grupo);
  params.SetValues(QStringLiteral("password"), Clave);
  params.SetValues(QStringLiteral("lc_ctype"), QStringLiteral("WIN1252"));
}

bool AbrirBaseDeDatos(QString& Conexion, QString& Usuario, QString& Grupo, QString& Clave) {
  TIBDatabase database;
  // Each pass tries the values or asks once; it ends only on a connection (true) or on Cancel
  // (false).
  for (;;) {
    QString mensaje;
    // Ctrl held skips the attempt even with complete values, so the user can change them.
    if (IsCtrlPressed()) {
      mensaje = QStringLiteral("Se ha presionado la tecla <Ctrl>. Mostrar dialogo para meter los credenciales.");
    } else if (!Conexion.isEmpty() && !Usuario.isEmpty() && !Clave.isEmpty()) {
      const QString error = ProbarConexion(database, Conexion, Usuario, Grupo, Clave);
      // ProbarConexion answers a null string only on success.
      if (error.isNull()) return true;
      mensaje = QStringLiteral("Error al abrir la base de datos.\r\n") + error;
    } else {
      mensaje = QStringLiteral("Faltan datos obligatorios para acceder a la base de datos.");
    }
    const TScopedDesigned<TDlgAbrirBD> dlg(nullptr);
    dlg->MemoMsg->SetText(mensaje);
    TKelMemoryTable* tabla = dlg->MTCab;
    tabla->Open();
    // The field is named Connection but its label reads Conexión; ActualizarLabelCaptions then
    // refreshes the labels.
    tabla->FieldByName(QStringLiteral("Connection"))->SetDisplayLabel(QStringLiteral("Conexión"));
    dlg->KelDBEdit1->ActualizarLabelCaptions();
    // The current values go into the table's one row, so the edits show them for the user to
    // change.
    tabla->Insert();
    const QString* valores[] = {&Conexion, &Usuario, &Grupo, &Clave};
    for (int i = 0; i < 4; ++i) tabla->Fields().Fields(i)->SetAsString(*valores[i]);
    tabla->Post();
    if (dlg->ShowModal() == mrCancel) return false;
    QString* salida[] = {&Conexion, &Usuario, &Grupo, &Clave};
    // The edited values replace the caller's and are tried on the next pass.
    for (int i = 0; i < 4; ++i) *salida[i] = tabla->Fields().Fields(i)->AsString();
  }
}

}  // namespace ov
