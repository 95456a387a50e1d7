/*
 * Turns the output dialog into the export result. The message gets a larger font, the accept
 * button stands alone at the right, and buttons to send, open and move the file are added.
 * BtnAbrirClick opens Fichero either with a configured spreadsheet program or with the desktop's
 * handler for the file, then accepts. BtnCambiarClick moves the file and keeps the message,
 * Fichero and the principal data module's export folder in step. Cerrar ends the dialog by posting
 * a message rather than closing it directly.
 */
#include "framework/unitdlgexportresultado.h"

#include "foundation/trace.h"
#include "framework/kelactions.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "platform/exceptions.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/procstart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace ov {

namespace {

// A bottom-panel button 31 high at top 8, 97 wide unless given a width, in bold. No click handler
// is attached here.
TBitBtn* Boton(TDlgExportResultado* dlg, const char* nombre, const QString& caption, int x, int ancho = 97) {
  auto* boton = Make<TBitBtn>(dlg, dlg->PanelBottom, QLatin1String(nombre));
  boton->SetCaption(caption);
  boton->SetBounds(x, 8, ancho, 31);
  QFont font = boton->font();
  font.setBold(true);
  boton->setFont(font);
  return boton;
}

}  // namespace

void TDlgExportResultado::CreateComponents() {
  TDlgOutput::CreateComponents();
  Nombrar("DlgExportResultado");
  SetCaption(QStringLiteral("Exportar"));
  SetBounds(Left(), Top(), 606, 390);
  SetBorderStyle(bsSizeable);
  // The file's path reads whole at the message box's size, not at the output dialog's.
  TFont fuente = LblMsg->Font();
  fuente.SetHeight(16);
  LblMsg->SetFont(fuente);
  // Only the accept button answers this dialog.
  BtnCancelar->SetVisible(false);
  // Placed in the design's width: the bottom panel takes it only when the dialog is shown.
  BtnAceptar->SetAnchors(akTop | akLeft);
  BtnAceptar->SetBounds(504, 8, BtnAceptar->Width(), BtnAceptar->Height());
  // BtnEnviar gets no click handler in this file.
  BtnEnviar = Boton(this, "BtnEnviar", QStringLiteral("&Enviar"), 16);
  BtnAbrir = Boton(this, "BtnAbrir", QStringLiteral("A&brir"), 120);
  BtnAbrir->OnClick = [this](QObject* sender) { BtnAbrirClick(sender); };
  // 137 wide, so it ends at 433, left of the accept button at 504.
  BtnCambiar = Boton(this, "BtnCambiar", QStringLiteral("&Cambiar carpeta"), 296, 137);
  BtnCambiar->OnClick = [this](QObject* sender) { BtnCambiarClick(sender); };
}

void TDlgExportResultado::BtnAbrirClick(QObject* Sender) {
  // Never a program named in the database: any user may write there.
  const TDMPrincipal* principal = GetDM() ? GetDM()->DMPrincipal() : nullptr;
  // An empty program name when there is no data module or no principal module.
  const QString programa = principal ? principal->ProgramaHojaCalculo : QString();
  const QString carpeta = QFileInfo(Fichero).path();
  Log(tlTrace, QStringLiteral("Ejecutar Excel:     ") + programa + QStringLiteral("  con el parametro: ") + Fichero +
                   QStringLiteral("  y en la carpeta:  ") + carpeta);
  // With no program set, the file opens through the desktop's associated application. Otherwise
  // the program is started with the file as its argument, in the file's folder.
  const bool abierto = programa.isEmpty() ? QDesktopServices::openUrl(QUrl::fromLocalFile(Fichero))
                                          : StartProgram(programa, {Fichero}, carpeta) == kStartOk;
  // On failure the exception leaves the dialog open, because Aceptar is not reached.
  if (!abierto) throw Exception(QStringLiteral("No se puede averiguar el acceso al programa de hoja de cálculo"));
  Aceptar(Sender);
}

void TDlgExportResultado::BtnCambiarClick(QObject*) {
  QString carpeta = QFileInfo(Fichero).path();
  // A cancelled folder choice changes nothing.
  if (!Dialogs().Folder(QStringLiteral("Cambiar carpeta"), carpeta)) return;
  const QString nuevo = MoverFichero(Fichero, carpeta);
  // An unchanged path means nothing was moved, for example when the same folder was chosen.
  if (nuevo == Fichero) return;
  QString mensaje = LblMsg->Caption();
  // Only the first occurrence of the old path in the message is replaced. If the path is not
  // found, the message stays as it is.
  if (const qsizetype pos = mensaje.indexOf(Fichero); pos >= 0) mensaje.replace(pos, Fichero.size(), nuevo);
  LblMsg->SetCaption(mensaje);
  Fichero = nuevo;
  // The folder is remembered for later exports only after a real move.
  if (TDM* dm = GetDM(); dm && dm->DMPrincipal()) dm->DMPrincipal()->CarpetaExport = carpeta;
}

// Posted, so the form closes after the current event has been handled.
void TDlgExportResultado::Cerrar() { PostMessage(this, WM_CERRAR_FORM); }

}  // namespace ov
