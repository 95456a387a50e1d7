// Every window the demo's menus open, and the dialogs they open, offscreen with the real fonts:
// no label's or button's text is wider than its room, no two visible controls of one parent
// overlap and no column title is cut. A failure names the window and the control. The menus are
// walked as the program builds them, so a new entry is checked without touching this test.
#include "guitestsupport.h"
#include "programasuite.h"

#include "app/unitformprincipal.h"
#include "app/unitformselplantilla.h"
#include "datasets/keldatasource.h"
#include "datasets/kelibdataset.h"
#include "framework/keldbedit.h"
#include "framework/unitdlgabrirbd.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitformcablindet.h"
#include "framework/vetrautilswin.h"
#include "platform/dbgui/dbgrid.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/timers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <set>

namespace ov::test {
namespace {

using ov::testing::ProcessPosted;

QString SinMnemonico(QString texto) {
  texto.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  texto.remove(QLatin1Char('&'));
  return texto.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

QString NombreDe(QWidget* w) {
  if (ComponentCore* core = CoreOf(w); core && !core->Name().isEmpty()) return core->Name();
  QString nombre = QString::fromLatin1(w->metaObject()->className());
  if (!w->objectName().isEmpty()) nombre += QLatin1Char(' ') + w->objectName();
  if (auto* boton = qobject_cast<QAbstractButton*>(w)) nombre += " \"" + boton->text() + "\"";
  if (auto* etiqueta = qobject_cast<QLabel*>(w)) nombre += " \"" + etiqueta->text().left(30) + "\"";
  return nombre;
}

QString Texto(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The part of the control its parent shows.
QRect Visible(QWidget* w) {
  QRect r = w->rect();
  if (QWidget* padre = w->parentWidget(); padre && !w->isWindow()) r &= QRect(-w->pos(), padre->size());
  return r;
}

// A label's text as the user must read it: a dot leader only fills the rest of its room.
QString TextoEtiqueta(const QLabel* etiqueta) {
  QString texto = etiqueta->text();
  if (auto* kel = qobject_cast<const TKelLabel*>(etiqueta)) texto = kel->TextoSinPuntos();
  if (etiqueta->buddy()) texto = SinMnemonico(texto);
  return texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The label's text, its width and height against the room it has; empty when it fits.
QString EtiquetaCortada(QLabel* etiqueta) {
  const QString texto = TextoEtiqueta(etiqueta);
  if (texto.trimmed().isEmpty() || Qt::mightBeRichText(texto)) return QString();
  const QFontMetrics fm(etiqueta->font());
  const int margen = 2 * etiqueta->margin() + std::max(0, etiqueta->indent());
  const QRect sala = Visible(etiqueta) & etiqueta->contentsRect();
  const int ancho = sala.width() - margen, alto = sala.height() - 2 * etiqueta->margin();
  const int flags = int(etiqueta->alignment()) | (etiqueta->wordWrap() ? Qt::TextWordWrap : 0);
  const QRect necesita =
      fm.boundingRect(QRect(0, 0, etiqueta->wordWrap() ? std::max(1, ancho) : 1 << 20, 1 << 20), flags, texto);
  // The descent of the last line may be clipped by a pixel or two without cutting a letter.
  if (necesita.width() <= ancho && necesita.height() <= alto + fm.descent()) return QString();
  return QStringLiteral("texto \"%1\" necesita %2x%3, tiene %4x%5")
      .arg(texto)
      .arg(necesita.width())
      .arg(necesita.height())
      .arg(ancho)
      .arg(alto);
}

QString BotonCortado(QAbstractButton* boton) {
  const QString texto = SinMnemonico(boton->text());
  if (texto.isEmpty()) return QString();
  if (auto* tool = qobject_cast<QToolButton*>(boton); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
    return QString();
  QStyleOptionButton opcion;
  opcion.initFrom(boton);
  opcion.rect = Visible(boton);
  opcion.text = boton->text();
  QStyle::SubElement contenido = QStyle::SE_PushButtonContents;
  int extra = 0;
  if (qobject_cast<QCheckBox*>(boton))
    contenido = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<QRadioButton*>(boton))
    contenido = QStyle::SE_RadioButtonContents;
  else if (!boton->icon().isNull())
    extra = boton->iconSize().width() + 4;
  const QRect sala = boton->style()->subElementRect(contenido, &opcion, boton);
  const int necesita = boton->fontMetrics().horizontalAdvance(texto) + extra;
  if (necesita <= sala.width()) return QString();
  return QStringLiteral("texto \"%1\" necesita %2, tiene %3").arg(texto).arg(necesita).arg(sala.width());
}

// A control the overlap check looks at among the children of parent: our controls, and on our
// controls the buttons they place beside themselves; any widget of a Qt dialog.
bool EsControl(QWidget* padre, QWidget* w) {
  if (w->isWindow() || !w->isVisible() || w->objectName().startsWith(QLatin1String("qt_"))) return false;
  if (ControlOf(padre) || dynamic_cast<ControlCore*>(padre))
    return dynamic_cast<ControlCore*>(w) || qobject_cast<QAbstractButton*>(w);
  return true;
}

// Frames, shapes and a picture that fills its parent are drawn behind other controls on purpose.
bool EsFondo(QWidget* w) {
  if (InheritsFrom(w, "TBevel") || InheritsFrom(w, "TShape")) return true;
  auto* control = dynamic_cast<ControlCore*>(w);
  return control && InheritsFrom(w, "TImage") && control->Align() == alClient;
}

// What does not fit in the window as it shows now.
void Revisar(QWidget* ventana, std::set<QString>& problemas) {
  QList<QWidget*> todos = ventana->findChildren<QWidget*>();
  todos.prepend(ventana);
  for (QWidget* w : todos) {
    if (!w->isVisible() || (w != ventana && w->window() != ventana)) continue;
    // Grids, lists and editors hold their own parts.
    if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) || IsCellEditor(w)) continue;
    QString problema;
    if (auto* etiqueta = qobject_cast<QLabel*>(w))
      problema = EtiquetaCortada(etiqueta);
    else if (auto* boton = qobject_cast<QAbstractButton*>(w))
      problema = BotonCortado(boton);
    // A note (a memo that only shows a text) shows its lines without scrolling.
    if (auto* nota = qobject_cast<TMemo*>(w); nota && nota->ReadOnly() && nota->verticalScrollBar()->maximum() > 0)
      problema = QStringLiteral("nota \"%1\" no cabe").arg(nota->Text().left(40));
    if (!problema.isEmpty()) problemas.insert(NombreDe(w) + ": " + problema);
    if (auto* rejilla = qobject_cast<TCustomGrid*>(w)) {
      // A grid shows its titles and at least one row.
      if (const int alto = (rejilla->FixedRows() + 1) * rejilla->DefaultRowHeight(); rejilla->height() < alto)
        problemas.insert(
            QStringLiteral("%1: alto %2, necesita %3 para una fila").arg(NombreDe(w)).arg(rejilla->height()).arg(alto));
      for (int fila = 0; fila < rejilla->FixedRows(); ++fila)
        for (int col = rejilla->FixedCols(); col < rejilla->ColCount(); ++col) {
          if (rejilla->isColumnHidden(col) || rejilla->ColWidths(col) <= 0) continue;
          const int necesita = rejilla->CellTextWidth(col, fila);
          if (necesita > rejilla->ColWidths(col))
            problemas.insert(QStringLiteral("%1: título \"%2\" necesita %3, tiene %4")
                                 .arg(NombreDe(w), rejilla->model()->index(fila, col).data().toString())
                                 .arg(necesita)
                                 .arg(rejilla->ColWidths(col)));
        }
    }
    if (qobject_cast<QAbstractScrollArea*>(w) && !dynamic_cast<ControlCore*>(w)) continue;
    QList<QWidget*> hijos;
    for (QWidget* hijo : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (EsControl(w, hijo) && !EsFondo(hijo)) hijos << hijo;
    for (int i = 0; i < hijos.size(); ++i)
      for (int j = i + 1; j < hijos.size(); ++j)
        if (hijos[i]->geometry().intersects(hijos[j]->geometry()))
          problemas.insert(QStringLiteral("%1 y %2 se solapan en %3 (%4 y %5)")
                               .arg(NombreDe(hijos[i]), NombreDe(hijos[j]), NombreDe(w), Texto(hijos[i]->geometry()),
                                    Texto(hijos[j]->geometry())));
  }
}

// Every page of every page control, and a generic form's list and record views.
std::vector<QString> RevisarVentana(QWidget* ventana) {
  std::set<QString> problemas;
  Revisar(ventana, problemas);
  for (TPageControl* paginas : ventana->findChildren<TPageControl*>()) {
    const int activa = paginas->ActivePageIndex();
    for (int i = 0; i < paginas->PageCount(); ++i) {
      paginas->SetActivePageIndex(i);
      ProcessPosted();
      Revisar(ventana, problemas);
    }
    paginas->SetActivePageIndex(activa);
  }
  if (auto* generico = qobject_cast<TFormCabLinDet*>(ventana)) {
    const bool detalle = generico->GetDetalleVisible();
    generico->SetDetalleVisible(!detalle);
    ProcessPosted();
    Revisar(ventana, problemas);
    generico->SetDetalleVisible(detalle);
    ProcessPosted();
  }
  return {problemas.begin(), problemas.end()};
}

class LayoutTest : public DemoProgramaSuite<TDMPrincipalPrueba> {
 protected:
  void SetUp() override {
    ov::testing::ModalDriver::Instance().SetOtherWindows([this](QWidget& w) {
      EnElEscritorio(&w);
      Anotar(&w);
      CerrarModal(w);
    });
  }

  static void CerrarModal(QWidget& w) {
    if (auto* form = qobject_cast<TForm*>(&w))
      form->SetModalResult(mrCancel);
    else
      w.close();
  }

  // The window where it opened lies wholly on the work area of the desktop.
  void EnElEscritorio(QWidget* w) {
    if (const QRect area = Screen()->WorkAreaRect(); !area.contains(w->frameGeometry()))
      problemas_ << QStringLiteral("%1 / %2: la ventana %3 sale del escritorio %4")
                        .arg(actual_, w->windowTitle(), Texto(w->frameGeometry()), Texto(area));
  }

  // Shows the window as the user meets it, checks it and keeps its picture for review.
  void Anotar(QWidget* w) {
    const QString nombre = actual_ + " / " + (w->windowTitle().isEmpty() ? NombreDe(w) : w->windowTitle());
    ++vistas_;
    ProcessPosted();
    for (const QString& p : RevisarVentana(w)) problemas_ << nombre + ": " + p;
    // The window manager cuts the title of a message box narrower than it (a message box sizes
    // itself to its text; the program's dialogs have their designed widths).
    if (qobject_cast<QMessageBox*>(w) && w->width() < TitleBarWidth(w->windowTitle()))
      problemas_ << QStringLiteral("%1: el título necesita %2, tiene %3")
                        .arg(nombre)
                        .arg(TitleBarWidth(w->windowTitle()))
                        .arg(w->width());
    QString archivo = actual_ + "-" + QString::fromLatin1(w->metaObject()->className());
    archivo.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
    ov::testing::SaveScreenshot(w, "layout-" + archivo.toLower());
  }

  // Runs an action under the name of a case; the forms it leaves open are shown, checked and freed.
  void Caso(const QString& nombre, const std::function<void()>& abrir,
            const std::function<void(TForm*)>& despues = nullptr) {
    SCOPED_TRACE(nombre.toStdString());
    actual_ = nombre;
    std::set<TForm*> antes;
    for (int i = 0; i < Screen()->FormCount(); ++i) antes.insert(Screen()->Forms(i));
    abrir();
    ProcessPosted();
    QList<QPointer<TForm>> nuevos;
    for (int i = 0; i < Screen()->FormCount(); ++i)
      if (!antes.count(Screen()->Forms(i))) nuevos << Screen()->Forms(i);
    for (const QPointer<TForm>& form : nuevos) {
      if (!form) continue;
      if (!form->isVisible()) form->Show();
      EnElEscritorio(form);
      ov::testing::ShowAndActivate(form);
      AbrirNiveles(form);
      Anotar(form);
      if (despues && form) despues(form);
    }
    for (const QPointer<TForm>& form : nuevos) delete form.data();
    ProcessPosted();
  }

  // A generic form's levels below its header open on a timer: opened now, the window is checked
  // as it stays, never while they open (a loaded machine would fire them in the middle).
  static void AbrirNiveles(TForm* form) {
    auto* generico = qobject_cast<TFormCabLinDet*>(form);
    for (int nivel = 0; generico && generico->Temporizador(nivel); ++nivel) {
      if (generico->Temporizador(nivel)->Enabled()) generico->Temporizador(nivel)->FireNow();
      ProcessPosted();
    }
  }

  // The entries of the menu tree that run something, as the user reaches them.
  static void Entradas(TMenuItem* item, QList<TMenuItem*>& hojas) {
    for (int i = 0; i < item->Count(); ++i) {
      TMenuItem* hijo = item->Items(i);
      if (!hijo->Visible() || hijo->Caption() == QLatin1String("-")) continue;
      if (hijo->Count() > 0)
        Entradas(hijo, hojas);
      else
        hojas << hijo;
    }
  }

  // Walks every menu entry and the dialogs of a generic form's list.
  void Recorrer();

  // A form made from a definition of two levels of grids carries the definition's title and, once
  // its lines opened, shows both grids at its opening size.
  void AmbosNiveles(TForm* form) {
    EXPECT_TRUE(form->Caption().contains(actual_)) << form->Caption().toStdString();
    auto* generico = qobject_cast<TFormCabLinDet*>(form);
    ASSERT_TRUE(generico);
    TTimer* lineas = generico->Temporizador(0);
    ASSERT_TRUE(lineas);
    lineas->FireNow();
    ProcessPosted();
    for (TPageControl* nivel : {generico->PCCab, generico->PCLin}) {
      const QList<TDBGrid*> rejillas = nivel->findChildren<TDBGrid*>();
      ASSERT_FALSE(rejillas.isEmpty()) << nivel->Name().toStdString();
      EXPECT_TRUE(rejillas.first()->isVisible()) << nivel->Name().toStdString();
      EXPECT_GE(rejillas.first()->height(), 4 * rejillas.first()->DefaultRowHeight()) << nivel->Name().toStdString();
    }
    Anotar(form);
  }

  QString actual_;
  QStringList problemas_;
  int vistas_ = 0;  // the windows checked so far
};

// The menu entries that end the program or switch the company are not windows.
const char* const kNoAbren[] = {"Salir1"};

TEST_F(LayoutTest, EveryWindowTheMenusOpenShowsItsTextsWholeAndNoControlsOverlap) { Recorrer(); }

// A laptop's screen of 1366x768 less a panel of 40 pixels: every window opens inside it.
TEST_F(LayoutTest, EveryWindowFitsASmallScreen) {
  Screen()->SetTestMonitors({QRect(0, 0, 1366, 728)});
  const auto real = qScopeGuard([] { Screen()->SetTestMonitors({}); });
  Recorrer();
}

void LayoutTest::Recorrer() {
  ASSERT_TRUE(ov::testing::ShowAndActivate(principal_));
  actual_ = QStringLiteral("Principal");
  Anotar(principal_);

  QList<TMenuItem*> entradas;
  Entradas(principal_->Menu()->Items(), entradas);
  ASSERT_GT(entradas.size(), 20);
  for (TMenuItem* entrada : entradas) {
    if (std::find(std::begin(kNoAbren), std::end(kNoAbren), entrada->Name()) != std::end(kNoAbren)) continue;
    if (entrada->Name().startsWith(QLatin1String("EMPRESA_"))) continue;
    int filas = 0;
    const QString caso = SinMnemonico(entrada->Caption());
    Caso(
        caso, [entrada] { entrada->Click(); },
        [this, &filas, &caso](TForm* form) {
          if (auto* sel = qobject_cast<TFormSelPlantilla*>(form)) filas = sel->DS->DataSet()->RecordCount();
          if (caso == QLatin1String("Recursos y estados")) AmbosNiveles(form);
        });
    // A chooser of templates or documents opens each of the rows it lists.
    for (int fila = 0; fila < filas; ++fila)
      Caso(caso + QStringLiteral(" %1").arg(fila + 1), [entrada, fila] {
        entrada->Click();
        ProcessPosted();
        auto* sel = qobject_cast<TFormSelPlantilla*>(BuscarFormPorClase(&TFormSelPlantilla::staticMetaObject));
        ASSERT_TRUE(sel);
        sel->DS->DataSet()->First();
        sel->DS->DataSet()->MoveBy(fila);
        sel->BtnAceptar->click();
      });
  }

  // The dialogs of a generic form's list: the filter of a column, the record and the export.
  QTemporaryDir exportar;
  dm_->CarpetaExport = exportar.path() + "/";
  auto* activos = qobject_cast<TMenuItem*>(ObjectOf(principal_->FindComponent(QStringLiteral("Activos1"))));
  ASSERT_TRUE(activos);
  Caso(
      QStringLiteral("Activos"), [activos] { activos->Click(); },
      [this](TForm* form) {
        auto* generico = qobject_cast<TFormCabLinDet*>(form);
        ASSERT_TRUE(generico);
        generico->SetDetalleVisible(true);
        for (const char* accion : {"DBFiltrar", "DBInfoRegistro", "DBExportarExcel"}) {
          // Each on the list's grid, as the user calls it there.
          ov::testing::ShowAndActivate(generico);
          generico->GridLista->SetFocus();
          ProcessPosted();
          const int antes = vistas_;
          Caso(QStringLiteral("Activos %1").arg(QLatin1String(accion)), [accion] {
            TAction* a = dm_->Accion(QLatin1String(accion));
            ASSERT_TRUE(a) << accion;
            dm_->EjecutarAccion(a);
          });
          EXPECT_GT(vistas_, antes) << accion << " no abrió ninguna ventana";
        }
      });
  // The credentials dialog as the start shows it when the database cannot be opened: the engine's
  // lines in its note.
  Caso(QStringLiteral("Abrir base de datos"), [] {
    QString conexion = QStringLiteral("/no/existe/ovanta.fdb"), usuario = QStringLiteral("ANA"), grupo,
            clave = QStringLiteral("x");
    AbrirBaseDeDatos(conexion, usuario, grupo, clave);
  });
  Caso(QStringLiteral("Pregunta"), [] { MessageDlg(QStringLiteral("¿Borrar?"), mtConfirmation, mbYesNo); });
  // The program's message box of an engine error, with its details button.
  Caso(QStringLiteral("Error"), [] {
    MostrarMensaje(
        QStringLiteral("Ya existe un registro de Productos con Código 'DESPL'."),
        QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint \"PK_PRODUCTO\" on table \"PRODUCTO\"\n"
                       "SQLCODE -803, código GDS 335544665"));
  });

  EXPECT_TRUE(problemas_.isEmpty()) << problemas_.size() << " problemas:\n"
                                    << problemas_.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace ov::test
