/*
 * Builds the main window and routes its actions. CreateComponents makes the image lists first,
 * then the menu and tool bar that use them, then the status bar. Menu entries created with
 * AbreForm go through MenuClick, which looks up each entry's class and parameters by item name in
 * a static table; tool buttons click those same entries. Once the form is open, FormAbierto adds
 * one radio entry per connection and posts the auto-start message. AddMensaje and MostrarMensajes
 * share ultimoAviso_ and avisoPendiente_ to limit how often the messages window pops up.
 * HandleMessage answers the controls' lookup requests, and AbrirFicha opens record forms through a
 * second table.
 */
#include "app/unitformprincipal.h"

#include "datasets/keldatasource.h"
#include "datasets/kelfields.h"
#include "datasets/kelmemorytable.h"
#include "dbservices/keldb.h"
#include "foundation/kelfileutils.h"
#include "framework/relevoteclado.h"
#include "framework/unitdlgmensajes.h"
#include "framework/unitdlgselventana.h"
#include "framework/unitdm.h"
#include "framework/unitdmprincipal.h"
#include "framework/unitformseltab.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "platform/gui/actions.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"

#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QPointer>
#include <QTimer>

#include <cmath>
#include <memory>

namespace ov {

namespace {

const QString kTitulo = QStringLiteral("Ovanta");
// The messages window pops up at most once in this many milliseconds.
constexpr qint64 kIntervaloAvisos = 1000;

// The form each entry opens: its class and parameter string.
struct FormDeEntrada {
  // In kFormsDeEntradas this is the menu item's object name; in kFichas it is the looked-up
  // table's name. Buscar compares both kinds against a QString.
  const char* entrada;
  const char* clase;
  // Passed unchanged to CrearFormHijo as the new form's parameter string; most entries leave it
  // empty.
  const char* parametros;
};

// Keyed by the item name that CrearMenu gives each entry, so a row only takes effect for an item
// built with AbreForm true. Crearformulario1 and Verformularios1 share a class, and MenuClick
// tells them apart by name once the form exists.
constexpr FormDeEntrada kFormsDeEntradas[] = {
    {"Opciones1", "TFormOpciones", ""},
    {"Usuarios1", "TFormUsuario", ""},
    {"GruposDeDatos1", "TFormCabLinDet", "NOMBRE_TABLA=OV_GRUPO_ESTAD_DIC_DATO;TIPO_FORM=REJILLA"},
    {"DicDatos1", "TFormDicDatos", ""},
    {"Plantillasdeformularios1", "TFormFormPlantilla", ""},
    {"Centrosdeactividad1", "TFormCentroActividad", ""},
    {"Activos1", "TFormActivo", ""},
    {"AlbaranesDeVenta1", "TFormAlbaranVenta", ""},
    {"Turnos1", "TFormTurno", ""},
    {"Crearformulario1", "TFormSelPlantilla", ""},
    {"Verformularios1", "TFormSelPlantilla", ""},
    {"Diccionario1", "TFormDicInterno", ""},
    {"Consultas1", "TFormConsultaSQL", ""},
    {"Prueba1", "TFormPrueba4", ""},
};

// The record form of each looked-up table.
constexpr FormDeEntrada kFichas[] = {
    {"OV_CENTRO_ACTIVIDAD", "TFormCentroActividad", ""},
    {"OV_ACTIVO", "TFormActivo", ""},
    {"OV_FORM_PLANTILLA_CAB", "TFormFormPlantilla", ""},
    {"CAB_ALBARAN_VENTA", "TFormAlbaranVenta", ""},
};

// The row of a table by its first column (exact comparison); null when none.
template <std::size_t N>
const FormDeEntrada* Buscar(const FormDeEntrada (&tabla)[N], const QString& nombre) {
  // Linear scan where the first match wins, so a duplicate key further down a table is never
  // reached.
  for (const FormDeEntrada& f : tabla)
    if (nombre == QLatin1String(f.entrada)) return &f;
  return nullptr;
}

// Gives the main form another data module for the scope of the object.
class DataModuleScope {
 public:
  // The current module is saved before the switch so the destructor can put it back. A null module
  // or the one already set leaves cambiado_ false, so nothing is restored later.
  DataModuleScope(TFormBase& form, QObject* otro) : form_(form), propio_(form.DataModule()) {
    if (otro && otro != propio_) {
      form_.SetDataModule(otro);
      cambiado_ = true;
    }
  }
  // Skipped when no switch was made or when the original module has been destroyed, because
  // propio_ is a QPointer and turns null in that case; the restore runs through GuardedCall since
  // this is a destructor.
  ~DataModuleScope() {
    if (cambiado_ && propio_) GuardedCall([this] { form_.SetDataModule(propio_); });
  }
  // Copying is forbidden: two copies would each restore the module.
  DataModuleScope(const DataModuleScope&) = delete;
  DataModuleScope& operator=(const DataModuleScope&) = delete;

 private:
  TFormBase& form_;
  QPointer<QObject> propio_;
  bool cambiado_ = false;
};

// Whether the picture stands out from the window's background: the mean difference of grey
// between its pixels and the background, each pixel weighed by its opacity (a white page with a
// thin grey outline, on a light tool bar, stays under the limit).
bool Legible(const QImage& imagen) {
  // The grey of the palette's window colour is the reference every pixel is compared against.
  const int fondo = qGray(QApplication::palette().color(QPalette::Window).rgb());
  double diferencia = 0, peso = 0;
  for (int y = 0; y < imagen.height(); ++y) {
    for (int x = 0; x < imagen.width(); ++x) {
      const QRgb pixel = imagen.pixel(x, y);
      // Opacity runs from 0 to 1, so fully transparent pixels add nothing to either sum.
      const double opacidad = qAlpha(pixel) / 255.0;
      diferencia += opacidad * std::abs(qGray(pixel) - fondo);
      peso += opacidad;
    }
  }
  // Worked example: an opaque icon whose pixels average grey 200 on a background of 230 gives 30,
  // so it is rejected. A fully transparent image has weight 0 and is also rejected, and the caller
  // then falls back to its own resource.
  return peso > 0 && diferencia / peso >= 40;
}

// The icon theme's icon of that name (the Adwaita theme when the desktop's has none), else our
// own icon, also where the theme's would hardly show.
void AnadirIconoTema(TImageList& lista, const QString& nombre, const QString& propio) {
  // The fallback theme is changed only when it is unset or is hicolor, so a fallback chosen
  // elsewhere is kept; the setting is process-wide.
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  const QIcon icono = QIcon::fromTheme(nombre);
  // The icon is rendered at the list's own size, so legibility is judged on the pixels that will
  // actually be shown.
  const QImage imagen = icono.isNull() ? QImage() : icono.pixmap(lista.Width(), lista.Height()).toImage();
  if (imagen.isNull() || !Legible(imagen))
    lista.AddResource(propio);
  else
    lista.Add(imagen);
}

}  // namespace

// Reloj defaults to wall-clock milliseconds. It is a public std::function, so the throttling in
// AddMensaje follows whatever clock is put there.
TFormPrincipal::TFormPrincipal(ComponentCore* owner)
    : TFormBase(owner), Reloj([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

// Each item is owned by this form and named, so FindComponent and MenuClick can find it by Nombre.
// Only items with AbreForm get the MenuClick handler; the others need their own OnClick.
TMenuItem* TFormPrincipal::Entrada(TMenuItem* Padre, const QString& Nombre, const QString& Caption, bool AbreForm) {
  auto* item = Make<TMenuItem>(this, Nombre);
  item->SetCaption(Caption);
  if (AbreForm) item->OnClick = [this](QObject* sender) { MenuClick(sender); };
  Padre->Add(item);
  return item;
}

void TFormPrincipal::CreateComponents() {
  TFormBase::CreateComponents();
  SetName(QStringLiteral("FormPrincipal"));
  SetCaption(kTitulo);
  TSizeConstraints limites;
  limites.MinHeight = 93;
  SetConstraints(limites);
  SetBounds(0, 0, 760, 420);
  OnPonerTitulo = [this](QObject* sender) { FormPonerTitulo(sender); };
  OnClose = [this](QObject* sender, TCloseAction& action) { FormClose(sender, action); };
  // The layout storage stays active: the stored layout is restored when the form first shows,
  // before its window is made (a window manager loses the maximised state's geometry given to a
  // window that shows already).
  CrearIconos();
  // CrearIconos has already filled i24x24_, which both the menu and the tool bar take as their
  // image list.
  CrearMenu();
  CrearBarraHerramientas();
  statusBar_ = Make<TStatusBar>(this, this, QStringLiteral("StatusBar"));
  statusBar_->SetAlign(alBottom);
  // Panel 0 gets the user name and panel 1 the test-mode text in FormPonerTitulo; panel 2 is not
  // written in this file.
  for (int ancho : {100, 100, 50}) statusBar_->AddPanel().SetWidth(ancho);
}

void TFormPrincipal::CrearIconos() {
  // This list keeps its default size; only the 24-pixel list gets explicit dimensions.
  i16x16_ = Make<TImageList>(this, QStringLiteral("I16x16"));
  i24x24_ = Make<TImageList>(this, QStringLiteral("I24x24"));
  i24x24_->SetWidth(24);
  i24x24_->SetHeight(24);
  // Templates, users, the data dictionary and the SQL console, in the order of the image indexes.
  const std::pair<const char*, const char*> iconos[] = {{"text-x-generic-template", "carpeta"},
                                                        {"system-users", "nuevo"},
                                                        {"accessories-dictionary", "buscar"},
                                                        {"utilities-terminal", "filtro"}};
  // Every pair is added to both lists in the same order, so index i means the same picture in
  // each. The SetImageIndex values 0 to 3 in the menu and the tool bar depend on this order.
  for (const auto& [tema, propio] : iconos) {
    AnadirIconoTema(*i16x16_, QLatin1String(tema), QLatin1String(propio));
    AnadirIconoTema(*i24x24_, QLatin1String(tema), QLatin1String(propio));
  }
}

void TFormPrincipal::CrearMenu() {
  mainMenu_ = Make<TMainMenu>(this, QStringLiteral("MainMenu"));
  mainMenu_->SetImages(i24x24_);
  TMenuItem* raiz = mainMenu_->Items();
  // archivo1_ is kept because CrearEmpresas inserts the company entries into this submenu.
  archivo1_ = Entrada(raiz, QStringLiteral("Archivo1"), QStringLiteral("&Archivo"));
  Entrada(archivo1_, QStringLiteral("Opciones1"), QStringLiteral("&Opciones"), true);
  Entrada(archivo1_, QStringLiteral("ArchivoN1"), QStringLiteral("-"));
  // This hidden separator marks where the company entries go. CrearEmpresas shows it and inserts
  // the entries at its position, above it.
  archivoN2_ = Entrada(archivo1_, QStringLiteral("ArchivoN2"), QStringLiteral("-"));
  archivoN2_->SetVisible(false);
  TMenuItem* salir = Entrada(archivo1_, QStringLiteral("Salir1"), QStringLiteral("Salir"));
  salir->SetHint(QStringLiteral("Salir"));
  salir->OnClick = [this](QObject* sender) { Salir1Click(sender); };

  TMenuItem* configuracion = Entrada(raiz, QStringLiteral("Configuracion1"), QStringLiteral("&Configuración"));
  configuracion->SetGroupIndex(4);
  Entrada(configuracion, QStringLiteral("Usuarios1"), QStringLiteral("&Usuarios"), true)->SetImageIndex(1);
  Entrada(configuracion, QStringLiteral("GruposDeDatos1"), QStringLiteral("&Grupos de datos"), true);
  Entrada(configuracion, QStringLiteral("DicDatos1"), QStringLiteral("&Diccionario de datos"), true)->SetImageIndex(2);
  Entrada(configuracion, QStringLiteral("Plantillasdeformularios1"), QStringLiteral("&Plantillas de formularios"), true)
      ->SetImageIndex(0);

  TMenuItem* fichas = Entrada(raiz, QStringLiteral("Fichas1"), QStringLiteral("&Fichas"));
  fichas->SetGroupIndex(4);
  Entrada(fichas, QStringLiteral("Centrosdeactividad1"), QStringLiteral("&Centros de actividad"), true);
  Entrada(fichas, QStringLiteral("Activos1"), QStringLiteral("&Activos"), true);
  Entrada(fichas, QStringLiteral("AlbaranesDeVenta1"), QStringLiteral("Albaranes de venta"), true)->SetVisible(false);
  Entrada(fichas, QStringLiteral("FichasN1"), QStringLiteral("-"));
  Entrada(fichas, QStringLiteral("Turnos1"), QStringLiteral("Turnos"), true);

  TMenuItem* formularios = Entrada(raiz, QStringLiteral("Formularios1"), QStringLiteral("F&ormularios"));
  formularios->SetGroupIndex(4);
  Entrada(formularios, QStringLiteral("Crearformulario1"), QStringLiteral("Crear formulario"), true);
  Entrada(formularios, QStringLiteral("Verformularios1"), QStringLiteral("Ver formularios"), true);

  Entrada(raiz, QStringLiteral("Informes1"), QStringLiteral("&Informes"))->SetGroupIndex(4);

  TMenuItem* herramientas = Entrada(raiz, QStringLiteral("Herramientas1"), QStringLiteral("&Herramientas"));
  herramientas->SetGroupIndex(5);
  Entrada(herramientas, QStringLiteral("Diccionario1"), QStringLiteral("&Diccionario"), true);
  Entrada(herramientas, QStringLiteral("Consultas1"), QStringLiteral("&Consultas"), true)->SetImageIndex(3);

  TMenuItem* ayuda = Entrada(raiz, QStringLiteral("Ayuda1"), QStringLiteral("A&yuda"));
  ayuda->SetGroupIndex(5);
  // Not created with AbreForm: the about box is not a form in the table, so the entry gets its own
  // handler.
  Entrada(ayuda, QStringLiteral("AcercaDe1"), QStringLiteral("&Acerca de"))->OnClick = [this](QObject* sender) {
    AcercaDe1Click(sender);
  };
  Entrada(ayuda, QStringLiteral("AyudaN1"), QStringLiteral("-"));
  TMenuItem* lista = Entrada(ayuda, QStringLiteral("Listadeventanas1"), QStringLiteral("Lista de ventanas"));
  lista->SetShortCut(TextToShortCut(QStringLiteral("Ctrl+O")));
  lista->OnClick = [this](QObject* sender) { Listadeventanas1Click(sender); };
  Entrada(ayuda, QStringLiteral("Mensajes1"), QStringLiteral("Mensajes"))->OnClick = [this](QObject* sender) {
    Mensajes1Click(sender);
  };
  Entrada(ayuda, QStringLiteral("Prueba1"), QStringLiteral("Prueba"), true)->SetVisible(false);
  SetMenu(mainMenu_);
}

void TFormPrincipal::CrearBarraHerramientas() {
  toolBar1_ = Make<TToolBar>(this, this, QStringLiteral("ToolBar1"));
  toolBar1_->SetAlign(alTop);
  toolBar1_->SetHeight(34);
  toolBar1_->SetButtonWidth(32);
  toolBar1_->SetButtonHeight(32);
  toolBar1_->SetImages(i24x24_);
  struct Boton {
    const char* nombre;
    const char* caption;
    int imagen;
    const char* entrada;
  };
  const Boton botones[] = {{"ToolButton1", "&Usuarios", 1, "Usuarios1"},
                           {"ToolButton2", "&Diccionario de datos", 2, "DicDatos1"},
                           {"ToolButton3", "&Plantillas de formularios", 0, "Plantillasdeformularios1"},
                           {"ToolButton4", "", -1, nullptr},
                           {"ToolButton5", "&Consultas", 3, "Consultas1"}};
  // Each slot advances the position by 40, separators included.
  int left = 0;
  for (const Boton& b : botones) {
    auto* boton = Make<TToolButton>(this, toolBar1_, QLatin1String(b.nombre));
    boton->SetLeft(left);
    left += 40;
    // An empty caption marks a separator. The continue skips the hint, image and handler for it.
    if (!b.caption[0]) {
      boton->SetStyle(tbsSeparator);
      continue;
    }
    boton->SetCaption(QString::fromUtf8(b.caption));
    // The hint is the caption without its accelerator mark; for example, "&Usuarios" becomes
    // "Usuarios".
    boton->SetHint(boton->Caption().remove(QLatin1Char('&')));
    boton->SetImageIndex(b.imagen);
    if (b.entrada) {
      const QString entrada = QLatin1String(b.entrada);
      // The menu item is looked up by name at click time and clicked, so the button takes the same
      // MenuClick path as the menu. If no item has that name, nothing happens.
      boton->OnClick = [this, entrada](QObject*) {
        if (auto* item = qobject_cast<TMenuItem*>(ObjectOf(FindComponent(entrada)))) item->Click();
      };
    }
  }
}

void TFormPrincipal::FormCreate(QObject* Sender) {
  TFormBase::FormCreate(Sender);
  // Empty from creation; only FormAbierto fills it, from the main data module.
  FormularioAutoArranque.clear();
}

void TFormPrincipal::FormAbierto() {
  TFormBase::FormAbierto();
  // Runs once the form has opened, because it reads the main data module's connections.
  CrearEmpresas();
  if (TDMPrincipal* dm = DMPrincipal(); dm && !dm->Formulario.isEmpty()) {
    FormularioAutoArranque = dm->Formulario;
    // Posted instead of handled at once, so it is processed after FormAbierto returns.
    PostMessage(this, WM_AUTOARRANQUE);
  }
  // The idle step puts the title of the active window only: the main form may not be it (no
  // window manager, or another program in front).
  PonerTitulo();
}

void TFormPrincipal::FormClose(QObject*, TCloseAction&) {
  // Saving first and then deactivating means the layout is written here once, and a later hide
  // writes nothing more.
  XMLPropStorage()->Save();
  XMLPropStorage()->SetActive(false);
}

void TFormPrincipal::CrearEmpresas() {
  TDMPrincipal* dm = DMPrincipal();
  // With no data module or with at most one connection, no company entries are made and the
  // separator stays hidden.
  if (!dm || dm->Conexiones().size() <= 1) return;
  // The position is taken once, before the loop; every entry is inserted at it.
  const int p = archivo1_->IndexOf(archivoN2_);
  archivoN2_->SetVisible(true);
  for (int i = 0; i < int(dm->Conexiones().size()); ++i) {
    auto* item = Make<TMenuItem>(this, QStringLiteral("EMPRESA_") + QString::number(i));
    item->SetCaption(dm->Conexiones()[i].Modulo->NombreCorto());
    // The tag holds the connection's index, which EmpresaClick passes to SetConexionActual.
    item->SetTag(i);
    item->SetGroupIndex(9);
    item->SetRadioItem(true);
    item->OnClick = [this](QObject* sender) { EmpresaClick(sender); };
    archivo1_->Insert(p, item);
    // Only the entry of the connection currently in use starts checked.
    if (i == dm->IndiceActual()) item->SetChecked(true);
  }
}

// Senders that are not menu items are ignored. The entry is checked before the connection is
// switched.
void TFormPrincipal::EmpresaClick(QObject* Sender) {
  auto* item = qobject_cast<TMenuItem*>(Sender);
  if (!item) return;
  item->SetChecked(true);
  if (TDMPrincipal* dm = DMPrincipal()) dm->SetConexionActual(int(item->Tag()));
}

// Returns early without a main data module, leaving the title and panels as they were. Each value
// is compared before it is set, so unchanged text is not rewritten.
void TFormPrincipal::FormPonerTitulo(QObject*) {
  TDMPrincipal* dm = DMPrincipal();
  if (!dm) return;
  QString titulo = kTitulo;
  if (TDM* actual = GetDM(); actual && !actual->NombreCorto().isEmpty())
    titulo += QStringLiteral(" - ") + actual->NombreCorto();
  if (Caption() != titulo) SetCaption(titulo);
  if (statusBar_->Panels(0).Text() != dm->Usuario) statusBar_->Panels(0).SetText(dm->Usuario);
  // Panel 1 is cleared when test mode is off.
  const QString modo = dm->ModoPruebas ? QStringLiteral("MODO DE PRUEBAS") : QString();
  if (statusBar_->Panels(1).Text() != modo) statusBar_->Panels(1).SetText(modo);
}

// Each value stays "desconocido" when there is no data module or database. A type other than the
// two named ones keeps that word, and the full name is appended in parentheses either way.
QString TFormPrincipal::TextoAcercaDe() const {
  QString tipo = QStringLiteral("desconocido");
  QString version = QStringLiteral("desconocido");
  QString aviso;
  if (TDM* dm = GetDM(); dm && dm->KelDB()) {
    TKelDB* db = dm->KelDB();
    const TDBTYPE clase = db->DBType();
    if (clase == DBTYPE_IB) tipo = QStringLiteral("Interbase");
    if (clase == DBTYPE_FB) tipo = QStringLiteral("Firebird");
    tipo += QStringLiteral(" (") + db->DBFullName() + QLatin1Char(')');
    version = db->DBVersion();
    if (!db->VetraControlIsActive()) aviso = QStringLiteral("(VetraControl NO está funcionando)");
  }
  // Lines are separated by CRLF. The fourth line is empty while the control check reports active.
  return QStringLiteral("Versión: %1\r\n\r\nBase de datos: %2 versión %3\r\n%4")
      .arg(GetFileVersion(ParamStr0()), tipo, version, aviso);
}

void TFormPrincipal::Salir1Click(QObject*) { Close(); }

void TFormPrincipal::AcercaDe1Click(QObject*) { MessageDlg(TextoAcercaDe(), mtInformation, mbOK); }

// Nothing happens when the dialog is cancelled or its table is closed or empty. Windows are
// matched by object name; the first match is shown and raised, and no match does nothing.
void TFormPrincipal::Listadeventanas1Click(QObject*) {
  const TScopedDesigned<TDlgSelVentana> dlg(this);
  if (dlg->ShowModal() != mrOk || !dlg->MTCab->Active() || dlg->MTCab->IsEmpty()) return;
  const QString nombre = dlg->MTCab->FieldByName(QStringLiteral("VENTANA_NOMBRE"))->AsString();
  TScreen* screen = Screen();
  for (int i = 0; screen && i < screen->FormCount(); ++i)
    if (TForm* form = screen->Forms(i); form->Name() == nombre) {
      form->Show();
      form->BringToFront();
      return;
    }
}

// An existing window is found by class, so every caller shares one messages window. The exception
// is thrown when the form found or created is not a TDlgMensajes.
TDlgMensajes* TFormPrincipal::VentanaMensajes() {
  TForm* form = BuscarFormPorClase(&TDlgMensajes::staticMetaObject);
  if (!form) form = CrearFormHijo(this, &TDlgMensajes::staticMetaObject, 0, QString());
  auto* mensajes = qobject_cast<TDlgMensajes*>(form);
  if (!mensajes) throw Exception(QStringLiteral("No se puede crear el formulario."));
  return mensajes;
}

void TFormPrincipal::Mensajes1Click(QObject*) {
  TDlgMensajes* mensajes = VentanaMensajes();
  mensajes->Show();
  mensajes->BringToFront();
}

// Worked example with kIntervaloAvisos at 1000: the first text shows at once because ultimoAviso_
// starts at -1. After a pop-up at 5000, a text at 5300 gets espera 700, sets the flag and starts a
// 700 ms timer. A text at 5600 finds the flag set and only adds its line. At 6000 the timer pops
// the window up.
void TFormPrincipal::AddMensaje(const QString& Texto) {
  TDlgMensajes* mensajes = VentanaMensajes();
  mensajes->AddMensaje(Texto);
  const qint64 ahora = Reloj();
  const qint64 espera = ultimoAviso_ + kIntervaloAvisos - ahora;
  if (ultimoAviso_ < 0 || espera <= 0) {
    MostrarMensajes();
  } else if (!avisoPendiente_) {
    // Further texts in the same second only add lines; the window pops up once when it ends.
    avisoPendiente_ = true;
    // This form is the timer's context object, so Qt drops the call if the form is destroyed
    // first.
    QTimer::singleShot(int(espera), this, [this] { MostrarMensajes(); });
  }
}

void TFormPrincipal::MostrarMensajes() {
  // The flag is cleared before anything else, so a text arriving after this pop-up can schedule
  // the next one.
  avisoPendiente_ = false;
  ultimoAviso_ = Reloj();
  TDMPrincipal* dm = DMPrincipal();
  // The form active before the pop-up is held in a QPointer and shown again afterwards, so it
  // stays in front of the messages window. It is skipped if it has been destroyed or is the
  // messages window itself.
  QPointer<TForm> anterior = dm ? dm->GetActiveForm() : nullptr;
  TDlgMensajes* mensajes = VentanaMensajes();
  mensajes->Show();
  if (anterior && anterior != mensajes) anterior->Show();
}

// The owner's module is switched in before the table lookup, so names missing from the table still
// pass through the scope and return with nothing opened. Items this form creates have itself as
// owner, and those make no switch.
void TFormPrincipal::MenuClick(QObject* Sender) {
  auto* item = qobject_cast<TMenuItem*>(Sender);
  if (!item) return;
  const FormDeEntrada* entrada = Buscar(kFormsDeEntradas, item->Name());
  auto* propietario = qobject_cast<TKelFormBase*>(ObjectOf(item->Owner()));
  DataModuleScope scope(*this, propietario && propietario != this ? propietario->DataModule() : nullptr);
  if (!entrada) return;
  // Closed, the new form gives the keyboard back to the window the entry was chosen in, never to
  // the main window.
  const QPointer<TForm> ventana = FormDeLaEleccion(this);
  const auto abrir = [&] {
    // The unique_ptr deletes the new form if a later step throws; release keeps the form alive
    // once every step has run.
    std::unique_ptr<TForm> form(
        CrearFormHijo(this, FindClass(QLatin1String(entrada->clase)), 0, QLatin1String(entrada->parametros)));
    // The slot is invoked by name. Qt returns false without acting when the form has no such
    // method.
    if (item->Name() == QLatin1String("Crearformulario1")) QMetaObject::invokeMethod(form.get(), "ModoCrear");
    if (item->Name() == QLatin1String("Verformularios1")) QMetaObject::invokeMethod(form.get(), "ModoLeer");
    // The caller recorded is the window the entry was chosen in, or null when that window is the
    // main form.
    if (auto* kel = qobject_cast<TKelFormBase*>(form.get()))
      kel->SetFormLlamador(ventana != this ? ventana.data() : nullptr);
    // Keys typed at once after the choice belong to the new window, not to the one left.
    if (ventana && form->isVisible() && !form->IsModal()) RelevarTeclado(ventana, form.get(), [] {});
    form.release();
  };
  // A chooser whose rows could not be read is made again with them once attached again.
  if (TDMPrincipal* dm = DMPrincipal())
    dm->ReintentarSiSePierde(abrir);
  else
    abrir();
}

// Worked example: OjearExcluir "A;B;C" with values ["1", "", "3"] gives (A, "=1") and (C, "=3").
// Empty segments are dropped before positions are counted, and names beyond the last value get no
// filter.
QList<QPair<QString, QString>> FiltrosFicha(const QString& OjearExcluir, const QStringList& Valores) {
  QList<QPair<QString, QString>> filtros;
  const QStringList nombres = OjearExcluir.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (int k = 0; k < nombres.size(); ++k)
    if (k < Valores.size() && !Valores[k].isEmpty()) filtros.append({nombres[k], QLatin1Char('=') + Valores[k]});
  return filtros;
}

// Only the two field types that carry lookup settings are handled. One value is gathered for each
// name in OjearDatos, an empty string when the field is missing, so positions stay aligned with
// OjearExcluir. Returns false on every path.
bool TFormPrincipal::AbrirFicha(TForm* Form, TField* Campo) {
  TKelFieldSettings* ojear = dynamic_cast<TKelIBStringField*>(Campo);
  if (!ojear) ojear = dynamic_cast<TKelIntegerField*>(Campo);
  if (!ojear) return false;
  QStringList valores;
  for (const QString& nombre : ojear->OjearDatos().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    TField* dato = Campo->DataSet() ? Campo->DataSet()->FindField(nombre) : nullptr;
    valores << (dato ? dato->AsString() : QString());
  }
  const FormDeEntrada* ficha = Buscar(kFichas, ojear->OjearTabla());
  if (!ficha) return false;
  auto* form = qobject_cast<TKelFormBase*>(CrearFormHijo(this, FindClass(QLatin1String(ficha->clase)), 0, QString()));
  TDataSet* cab = form && InheritsFrom(form, QStringLiteral("TFormCabLinDet")) ? form->GetCab() : nullptr;
  auto* dsCab = form ? qobject_cast<TKelDataSource*>(ObjectOf(form->FindComponent(QStringLiteral("DSCab")))) : nullptr;
  // Without an open header dataset and a DSCab source, it returns before any filter is added.
  if (!cab || !cab->Active() || !dsCab) return false;
  // Closed, it gives the keyboard back to the window it was opened from.
  form->SetFormLlamador(Form);
  for (const auto& [nombre, filtro] : FiltrosFicha(ojear->OjearExcluir(), valores))
    if (cab->FindField(nombre)) dsCab->AddFiltroDelPrograma(nombre, filtro);
  // The last filter is the looked-up field itself, set to Campo's value as it is, without the "="
  // prefix that FiltrosFicha adds.
  dsCab->AddFiltroDelPrograma(ojear->OjearCampo(), Campo->AsString());
  return false;
}

void TFormPrincipal::HandleMessage(TMessage& Message) {
  TDMPrincipal* dm = DMPrincipal();
  switch (Message.Msg) {
    case WM_OJEAR:
      if (dm) {
        // A nonzero LParam selects the filtering lookup action instead of the plain one.
        const QString accion = Message.LParam.Int() != 0 ? QStringLiteral("DBOjearFiltrar") : QStringLiteral("DBOjear");
        if (TAction* a = dm->Accion(accion)) dm->EjecutarAccion(a);
      }
      // The result is 1 even when there is no data module and no action runs.
      Message.Result = 1;
      return;
    case WM_TIENE_OJEAR:
      // The answer is 0 when there is no data module or the control has no lookup; otherwise
      // RespuestaTieneOjear decides it.
      Message.Result = dm && dm->TieneOjear(Message.WParam.Object()) ? RespuestaTieneOjear(Message.WParam.Object()) : 0;
      return;
    case WM_ABRIR_FICHA:
      if (dm) {
        TField* campo = dm->GetCampoActivo();
        auto* form = qobject_cast<TFormBase*>(dm->GetActiveForm());
        // Without an active form or an active field, it returns and leaves the result untouched.
        if (!form || !campo) return;
        // A code typed and not yet left is the one opened; one that names nothing is refused here.
        if (TDataSet* dataSet = campo->DataSet(); dataSet && IsEditState(dataSet->State())) dataSet->UpdateRecord();
        AbrirFicha(form, campo);
      }
      return;
    case WM_AUTOARRANQUE:
    // Both messages are answered 0 here and never reach the base handler.
    case WM_SOLO_LECTURA: Message.Result = 0; return;
    // Every other message goes to the base form's handler.
    default: TFormBase::HandleMessage(Message);
  }
}

}  // namespace ov
