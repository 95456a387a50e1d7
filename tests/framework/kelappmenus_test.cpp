// Database menus on the demo database: stored commands and references to them, menus merged by
// form name and class chain, the tree with its visibility, entries found or created on live
// forms, shortcuts bound and found, and the command of a created entry.
#include "errorof.h"
#include "frameworktest.h"
#include "guitestsupport.h"

#include "foundation/trace.h"
#include "framework/kelappmenus.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

namespace ov::test {

using namespace ov::testing;

namespace {

// A form designed with a main menu (entries Archivo with Abrir and Guardar Ctrl+G), a popup
// menu and two buttons.
class TFormMenus : public TForm {
  Q_OBJECT
 public:
  using TForm::TForm;
  // The designed components stay null until CreateComponents runs; the tests reach them only on
  // forms made through Form, after that has happened.
  TMainMenu* Menu = nullptr;
  TMenuItem *Archivo = nullptr, *Abrir = nullptr, *Guardar = nullptr;
  TButton *Boton = nullptr, *Oculto = nullptr;

 protected:
  // Component names match the database codes in upper case: MENUPRUEBA, ARCHIVO1, GUARDAR1,
  // BTNPRUEBA and BTNOCULTO. The Ctrl+G set on Guardar is the designed shortcut that the merge
  // lends to the GUARDAR1 definition. BtnOculto starts hidden, so a shortcut search on the shown
  // form passes over it.
  void CreateComponents() override {
    TForm::CreateComponents();
    Menu = Make<TMainMenu>(this, "MenuPrueba");
    SetMenu(Menu);
    Archivo = Entrada("Archivo1", "&Archivo", Menu->Items());
    Abrir = Entrada("Abrir1", "&Abrir", Archivo);
    Guardar = Entrada("Guardar1", "&Guardar", Archivo);
    Guardar->SetShortCut(TextToShortCut("Ctrl+G"));
    Boton = Make<TButton>(this, this, "BtnPrueba");
    Boton->SetCaption("Prueba");
    Oculto = Make<TButton>(this, this, "BtnOculto");
    Oculto->SetCaption("Oculto");
    Oculto->SetVisible(false);
  }
  // Each entry is created with the form as its owner and then hung under the given parent. Archivo
  // must therefore exist before Abrir and Guardar are added to it.
  TMenuItem* Entrada(const QString& name, const QString& caption, TMenuItem* parent) {
    auto* item = Make<TMenuItem>(this, name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }
};

// No Z_FORM row exists for this class or for the name the tests give it, so AplicarMenus finds no
// definitions and returns null.
class TFormVacio : public TForm {
  Q_OBJECT
 public:
  using TForm::TForm;
};

// A main form designed like the program's: its main menu with the fixed entries of the demo.
class TFormPrincipalDemo : public TForm {
  Q_OBJECT
 public:
  using TForm::TForm;

 protected:
  // The bar's order matters to TheDemoMainMenu. Index 1 is Configuración, 4 is Informes and 5 is
  // Herramientas.
  void CreateComponents() override {
    TForm::CreateComponents();
    SetCaption("Ovanta");
    auto* menu = Make<TMainMenu>(this, "MainMenu");
    SetMenu(menu);
    const QStringList entradas{
        "Archivo1=&Archivo",   "Configuracion1=&Configuración", "Fichas1=&Fichas", "Formularios1=F&ormularios",
        "Informes1=&Informes", "Herramientas1=&Herramientas",   "Ayuda1=A&yuda"};
    for (const QString& e : entradas) {
      // section('=', 0, 0) keeps the text before the first '=' as the name. For example,
      // "Fichas1=&Fichas" gives the name Fichas1 and the caption &Fichas.
      auto* item = Make<TMenuItem>(this, e.section('=', 0, 0));
      item->SetCaption(e.section('=', 1));
      menu->Items()->Add(item);
    }
    // The fixed size gives the screenshots a known frame.
    resize(640, 360);
  }
};

// Fila builds one Z_FORM_COMPONENT insert. The first arg call fills %1 to %5, the second fills %6,
// and the third fills %7 to %9. Empty texts and a zero command become SQL null, and values go
// between quotes unescaped. For example, Fila("F", "X", "", true, "", 0) gives ('OVANTA', 'F',
// 'X', null, 'S', null, 0, 'S', null, null).
QString Fila(const QString& form, const QString& codigo, const QString& padre, bool fijo, const QString& etiqueta,
             int orden, bool visible = true, const QString& atajo = QString(), int comando = 0) {
  const auto texto = [](const QString& v) { return v.isEmpty() ? QStringLiteral("null") : "'" + v + "'"; };
  return QStringLiteral(
             "insert into Z_FORM_COMPONENT (COD_APLICACION, COD_FORM, CODIGO, PERTENECE_A, ES_FIJO, ETIQUETA, ORDEN, "
             "VISIBLE, SHORTCUT, ID_COMANDO) values ('OVANTA', '%1', '%2', %3, '%4', %5, %6, '%7', %8, %9)")
      .arg(form, codigo, texto(padre), fijo ? "S" : "N", texto(etiqueta))
      .arg(orden)
      .arg(visible ? "S" : "N", texto(atajo), comando ? QString::number(comando) : QStringLiteral("null"));
}

class KelAppMenusTest : public DemoSuite {
 protected:
  // The suite stores three sets of definitions. [TFORMMENUS] holds rows for the class chain,
  // FORMMENUS holds rows for the form name, and FORMPROFUNDA holds a deep chain plus a cycle. Both
  // shortcut rows use Shift+F2 in different letter case, so two controls share one shortcut.
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormMenus>();
    RegisterFormClass<TFormVacio>();
    RegisterFormClass<TFormPrincipalDemo>();
    QStringList sql{
        "insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', '[TFORMMENUS]', 'N')",
        "insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', 'FORMMENUS', 'N')",
        "insert into Z_FORM (COD_APLICACION, CODIGO, ES_FIJO) values ('OVANTA', 'FORMPROFUNDA', 'N')",
        Fila("[TFORMMENUS]", "MENUPRUEBA", "", true, "", 0),
        Fila("[TFORMMENUS]", "ARCHIVO1", "MENUPRUEBA", true, "Archivo", 0),
        Fila("[TFORMMENUS]", "MNUCLASE", "ARCHIVO1", false, "De la clase", 10, true, "", 3),
        Fila("[TFORMMENUS]", "MNUREEMPLAZO", "ARCHIVO1", false, "Clase", 20, true, "", 4),
        Fila("[TFORMMENUS]", "MNUA", "ARCHIVO1", false, "A", 30, true, "", 5),
        Fila("[TFORMMENUS]", "BTNPRUEBA", "", true, "", 0, true, "shift+f2"),
        Fila("[TFORMMENUS]", "BTNOCULTO", "", true, "", 0, true, "Shift+F2"),
        Fila("FORMMENUS", "MNUREEMPLAZO", "ARCHIVO1", false, "Propia", 20, true, "", 6),
        Fila("FORMMENUS", "MNUIGUAL", "ARCHIVO1", false, "Abrir", 25, true, "", 7),
        Fila("FORMMENUS", "MNUB", "ARCHIVO1", false, "B", 30, true, "", 8),
        Fila("FORMMENUS", "MNUSUB", "ARCHIVO1", false, "Submenú", 40),
        Fila("FORMMENUS", "MNUSUBHIJO", "MNUSUB", false, "Hijo", 10, true, "", 9),
        Fila("FORMMENUS", "MNUOCULTO", "ARCHIVO1", false, "Oculto", 50, false),
        Fila("FORMMENUS", "MNUHIJOOCULTO", "MNUOCULTO", false, "Hijo de oculto", 10, true, "", 9),
        Fila("FORMMENUS", "MNUSINCOMANDO", "ARCHIVO1", false, "Sin comando", 60),
        Fila("FORMMENUS", "GUARDAR1", "ARCHIVO1", true, "Guardar", 70),
        Fila("FORMMENUS", "MNUATAJO", "ARCHIVO1", false, "Con atajo", 80, true, "Ctrl+F7", 10),
        Fila("FORMMENUS", "MNUMALO", "ARCHIVO1", false, "Atajo desconocido", 90, true, "Ctrl+Banana", 11),
        Fila("FORMMENUS", "MNURAIZ", "", false, "Raíz no fija", 0, true, "", 3),
        Fila("FORMPROFUNDA", "N0", "", true, "", 0),
    };
    // Each Ni hangs from N(i-1), so N22 sits 22 levels below the root N0. The depth test expects
    // N21 and N22 to be dropped.
    for (int i = 1; i <= 22; ++i)
      sql << Fila("FORMPROFUNDA", QStringLiteral("N%1").arg(i), QStringLiteral("N%1").arg(i - 1), false, "x", 0, true,
                  "", 3);
    // CICLO1 and CICLO2 name each other as parent, and BAJOCICLO hangs from the cycle. None of the
    // three ever reaches a root.
    sql << Fila("FORMPROFUNDA", "CICLO1", "CICLO2", false, "x", 0, true, "", 3)
        << Fila("FORMPROFUNDA", "CICLO2", "CICLO1", false, "x", 0, true, "", 3)
        << Fila("FORMPROFUNDA", "BAJOCICLO", "CICLO2", false, "x", 0, true, "", 3);
    // The rows go in once for the whole suite, before the main data module is created, so every
    // test reads the same definitions.
    Exec(sql);
    Configurar(QString(), "OVANTA");
    // release hands the module to dm_. TearDownTestSuite deletes it before the base suite tears
    // down.
    dm_ = CrearPrincipal().release();
    TestDMPrincipal::Configure = nullptr;
  }
  static void TearDownTestSuite() {
    delete dm_;
    DemoSuite::TearDownTestSuite();
  }
  void TearDown() override {
    // Events posted by the forms are handled here, and must succeed, before the base teardown
    // runs.
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // Each call reads a fresh TKelAppMenus for OVANTA from the current connection, so tests share no
  // merged menus. Passing false turns off AsignarShortCuts.
  static std::unique_ptr<TKelAppMenus> Menus(bool atajos = true) {
    auto menus = std::make_unique<TKelAppMenus>(dm_->GetConexionActual()->KelDB(), "OVANTA");
    menus->AsignarShortCuts = atajos;
    return menus;
  }
  // The form is built with no owner and then named. The merge matches definitions by this name, so
  // an empty name gets nothing.
  template <typename T>
  static std::unique_ptr<T> Form(const QString& name) {
    std::unique_ptr<T> form(CreateDesigned<T>(nullptr));
    form->SetName(name);
    return form;
  }
  // The captions of the entries under an entry, with their shortcut when they have one.
  static QStringList Entradas(const TMenuItem* padre) {
    QStringList captions;
    for (int i = 0; i < padre->Count(); ++i) {
      const TMenuItem* e = padre->Items(i);
      // The shortcut is shown in brackets only when it is non-zero. For example, Guardar reads
      // "&Guardar [Ctrl+G]".
      captions << e->Caption() + (e->ShortCut() ? " [" + ShortCutToText(e->ShortCut()) + "]" : QString());
    }
    return captions;
  }

  // dm_ lives for the whole suite and is shared by every test.
  static inline TDMPrincipal* dm_ = nullptr;
};

TEST_F(KelAppMenusTest, LoadsTheCommandsOfTheConnectionsApplication) {
  auto menus = Menus();
  // The stored command with id 19 belongs to another application, so it is left out of the 18 and
  // GetComando(19) gives null.
  EXPECT_EQ(menus->ComandoCount(), 18);  // the TABLET command is not ours
  EXPECT_EQ(menus->GetComando(19), nullptr);
  const TKelComando* informe = menus->GetComando(1);
  ASSERT_NE(informe, nullptr);
  EXPECT_EQ(informe->FormTipo(), 1);
  EXPECT_EQ(informe->NombreTabla(), "VW_INF_ACTIVOS_CENTRO");
  EXPECT_TRUE(informe->SoloLectura());
  const TKelComando* todas = menus->GetComando(14);  // a command without application
  ASSERT_NE(todas, nullptr);
  EXPECT_EQ(todas->FormTipo(), 2);
  EXPECT_TRUE(todas->MostrarTodo());
  EXPECT_EQ(menus->GetComando(16)->Comp(), "USUARIOS1");
  EXPECT_EQ(menus->GetComando(17)->SQL(),
            "select NRO_ALBARAN, FECHA_DEVENGO, RAZON_SOCIAL, COD_TERCERO from "
            "CAB_ALBARAN_VENTA where CONFIRMADO = 'N' order by NRO_ALBARAN");
  // ClasesForm maps a form name to the name of its form class.
  EXPECT_EQ(menus->ClasesForm().Values("FORMPRINCIPAL"), "TFormPrincipal");
  EXPECT_EQ(menus->ClasesForm().Values("FORM_RECURSOS"), "TFormCabLinDet");
}

TEST_F(KelAppMenusTest, TextsReferToStoredCommands) {
  auto menus = Menus();
  // A stored command written by itself is its id.
  EXPECT_EQ(menus->GetComando(12)->Texto(), "ID_COMANDO=12");
  // A text holding only an id takes its fields from stored command 12, which is where NombreTabla
  // Z_COMANDO comes from.
  TKelComando copia(menus.get(), "ID_COMANDO=12");
  EXPECT_EQ(copia.IdComando(), 12);
  EXPECT_EQ(copia.NombreTabla(), "Z_COMANDO");
  // An added parameter is written after the id, separated by ';'.
  copia.Parametros().Add("TIPO_FORM=REJILLA");
  EXPECT_EQ(copia.Texto(), "ID_COMANDO=12;TIPO_FORM=REJILLA");
  TKelComando leido(menus.get(), copia.Texto());
  EXPECT_EQ(leido.NombreTabla(), "Z_COMANDO");
  EXPECT_EQ(leido.Parametros().ToQStringList(), QStringList{"TIPO_FORM=REJILLA"});

  // A flag cleared or a field emptied in the copy is not written: it comes back from the base.
  TKelComando soloLectura(menus.get(), "ID_COMANDO=1");
  soloLectura.SetSoloLectura(false);
  soloLectura.SetNombreTabla(QString());
  EXPECT_EQ(soloLectura.Texto(), "ID_COMANDO=1");
  EXPECT_EQ(soloLectura.TextoConIndicador(), "ID_COMANDO=1");
  // FORM_TIPO=2 is written as the indicator T: instead of a key. NOMBRE_TABLA differs from the
  // stored command, so it is written.
  TKelComando otraTabla(menus.get(), "ID_COMANDO=1;NOMBRE_TABLA=OTRA;FORM_TIPO=2");
  EXPECT_EQ(otraTabla.TextoConIndicador(), "T:ID_COMANDO=1;NOMBRE_TABLA=OTRA");

  // A lower-case key still resolves the reference and stays as a parameter.
  TKelComando minusculas(menus.get(), "id_comando=3");
  EXPECT_EQ(minusculas.IdComando(), 3);
  EXPECT_EQ(minusculas.Parametros().ToQStringList(), QStringList{"id_comando=3"});

  // A non-numeric id, the other application's id 19 and the unknown id 999 all leave no base. The
  // id becomes -1 and the text is empty.
  for (const char* texto : {"ID_COMANDO=doce", "ID_COMANDO=19", "ID_COMANDO=999"}) {
    TKelComando sinBase(menus.get(), texto);
    EXPECT_EQ(sinBase.IdComando(), -1) << texto;
    EXPECT_EQ(sinBase.Texto(), "") << texto;
  }
}

TEST_F(KelAppMenusTest, MergesByNameAndClassAndBuildsEntriesOnTheForm) {
  auto menus = Menus();
  auto form = Form<TFormMenus>("FormMenus");
  // The returned menu is kept as the merged menu for the form. It is found again by name in any
  // letter case.
  TKelFormMenu* menu = menus->AplicarMenus(form.get());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menus->GetMenuCombinado("formmenus"), menu);
  // The form's own definition replaces the class one of the same code.
  EXPECT_EQ(menu->GetItemByCode("mnureemplazo")->Etiqueta, "Propia");
  // Found by caption (Abrir), created (the rest), hidden or refused (Oculto, Sin comando, Raíz).
  EXPECT_EQ(Entradas(form->Archivo), QStringList({"&Abrir", "&Guardar [Ctrl+G]", "De la clase", "Propia", "B", "A",
                                                  "Submenú", "Con atajo [Ctrl+F7]", "Atajo desconocido"}));
  // Index 6 counts from Abrir at 0 in the list above. Items(7) is Con atajo and Items(2) is De la
  // clase, which the later tests rely on.
  const TMenuItem* sub = form->Archivo->Items(6);
  EXPECT_EQ(Entradas(sub), QStringList{"Hijo"});
  // Entries created from definitions are dynamic, and designed ones such as Abrir are not.
  EXPECT_TRUE(EsMenuDinamico(sub));
  EXPECT_FALSE(EsMenuDinamico(form->Abrir));
  // A visible child under a hidden entry is still marked invisible.
  EXPECT_FALSE(menu->GetItemByCode("MNUHIJOOCULTO")->Visible);
  // An entry with neither a command nor children is hidden, and its IdComando is -1.
  EXPECT_FALSE(menu->GetItemByCode("MNUSINCOMANDO")->Visible);
  EXPECT_EQ(menu->GetItemByCode("MNUSINCOMANDO")->IdComando, -1);
  // The designed shortcut is lent to the definition; the database one goes into a caption.
  EXPECT_EQ(menu->GetItemByCode("GUARDAR1")->ShortCut, TextToShortCut("Ctrl+G"));
  EXPECT_TRUE(menu->GetItemByCode("GUARDAR1")->ShortCutDelControl);
  // The database shortcut of BTNPRUEBA is appended to the button's caption in parentheses.
  EXPECT_EQ(form->Boton->Caption(), "Prueba (Shift+F2)");
  // Ctrl+Banana cannot be parsed, so the shortcut stays 0 while the entry is still built.
  EXPECT_EQ(menu->GetItemByCode("MNUMALO")->ShortCut, 0);
}

TEST_F(KelAppMenusTest, ATraceThatCannotBeWrittenDoesNotStopTheBuild) {
  // The unknown shortcut of MNUMALO is traced while the menu is read.
  InitTrace(tlAll, QDir(QDir::tempPath()).filePath("no-existe/ni-esta/traza.log"), QString(), -1, false, false);
  auto menus = Menus();
  auto form = Form<TFormMenus>("FormMenus");
  const TKelFormMenu* menu = menus->AplicarMenus(form.get());
  // Tracing is switched off before the asserts, so a failed assert cannot leave it on for later
  // tests.
  InitTrace(tlNone, QString(), QString(), -1, false, false);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetItemByCode("MNUMALO")->Etiqueta, "Atajo desconocido");
  // The failed trace writes change nothing: the same 9 entries as in the merge test are built.
  EXPECT_EQ(Entradas(form->Archivo).size(), 9);
}

TEST_F(KelAppMenusTest, ShortcutsAreFoundOnVisibleControls) {
  auto menus = Menus();
  auto form = Form<TFormMenus>("FormMenus");
  TKelFormMenu* menu = menus->AplicarMenus(form.get());
  ASSERT_NE(menu, nullptr);
  // Nothing is visible on a form that is not shown.
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Shift+F2"), false), nullptr);
  ASSERT_TRUE(ShowAndActivate(form.get()));
  // The later definition's button is hidden: the earlier one's is taken.
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Shift+F2"), false), form->Boton);
  // With true, the button's Shift+F2 is not found, while the Ctrl+G of the menu entry Guardar is
  // found on the next line.
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Shift+F2"), true), nullptr);
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Ctrl+G"), true), form->Guardar);
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Ctrl+F7"), false), form->Archivo->Items(7));
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Ctrl+F8"), false), nullptr);
  // Hiding the button after it was shown takes its shortcut out of the search.
  form->Boton->SetVisible(false);
  EXPECT_EQ(menu->GetControlByShortCut(TextToShortCut("Shift+F2"), false), nullptr);

  // With AsignarShortCuts off, the caption keeps no shortcut text and no control answers Shift+F2.
  auto sinAtajos = Menus(false);
  auto otro = Form<TFormMenus>("FormMenus");
  TKelFormMenu* sin = sinAtajos->AplicarMenus(otro.get());
  EXPECT_EQ(otro->Boton->Caption(), "Prueba");
  EXPECT_EQ(sin->GetControlByShortCut(TextToShortCut("Shift+F2"), false), nullptr);
}

TEST_F(KelAppMenusTest, ASecondConnectionAppendsTheShortcutTextOnce) {
  auto form = Form<TFormMenus>("FormMenus");
  auto una = Menus();
  auto otra = Menus();
  una->AplicarMenus(form.get());
  // Both connections apply their menus to one form, and the caption must not get " (Shift+F2)"
  // twice.
  otra->AplicarMenus(form.get());
  EXPECT_EQ(form->Boton->Caption(), "Prueba (Shift+F2)");
}

TEST_F(KelAppMenusTest, ACreatedEntryRunsItsCommand) {
  auto menus = Menus();
  QStringList recibidos;
  // OnComando receives the clicked entry as sender along with the command text. The lambda records
  // its name and the command.
  menus->OnComando = [&recibidos](QObject* sender, const QString& comando) {
    recibidos << qobject_cast<TMenuItem*>(sender)->Name() + " " + comando;
  };
  auto form = Form<TFormMenus>("FormMenus");
  menus->AplicarMenus(form.get());
  // Items(2) is MNUCLASE with command 3. The submenu at 6 has no command and records nothing,
  // while its child MNUSUBHIJO carries command 9.
  form->Archivo->Items(2)->Click();
  form->Archivo->Items(6)->Click();  // a submenu without command
  form->Archivo->Items(6)->Items(0)->Click();
  menus->MenuClick(form->Boton);  // not a menu entry: nothing
  EXPECT_EQ(recibidos, QStringList({"MNUCLASE ID_COMANDO=3", "MNUSUBHIJO ID_COMANDO=9"}));
}

TEST_F(KelAppMenusTest, AFormWithoutDefinitionsGetsNothing) {
  auto menus = Menus();
  auto form = Form<TFormVacio>("FormVacio");
  // Neither a form without definitions nor an unnamed form gets a menu.
  EXPECT_EQ(menus->AplicarMenus(form.get()), nullptr);
  auto sinNombre = Form<TFormMenus>("");
  EXPECT_EQ(menus->AplicarMenus(sinNombre.get()), nullptr);
}

TEST_F(KelAppMenusTest, EntriesNestedTooDeepOrInACycleAreDroppedAndTraced) {
  QTemporaryDir dir;
  const QString traza = dir.filePath("traza.log");
  InitTrace(tlAll, traza, QString(), -1, false, false);
  auto menus = Menus();
  // CombinarMenus merges the definitions for a form name without needing a live form.
  const auto menu = menus->CombinarMenus("FORMPROFUNDA");
  InitTrace(tlNone, QString(), QString(), -1, false, false);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(menu->GetItemByCode("N20"), nullptr);
  EXPECT_TRUE(menu->GetItemByCode("N20")->Visible);
  // The chain is kept down to N20, 20 levels below N0. N20 ends up with no children because N21
  // was dropped.
  EXPECT_EQ(menu->GetItemByCode("N19")->GetHijosCount(), 1);
  EXPECT_EQ(menu->GetItemByCode("N20")->GetHijosCount(), 0);
  for (const char* descartado : {"N21", "N22", "CICLO1", "CICLO2", "BAJOCICLO"})
    EXPECT_EQ(menu->GetItemByCode(descartado), nullptr) << descartado;
  QFile fichero(traza);
  ASSERT_TRUE(fichero.open(QIODevice::ReadOnly));
  const QString texto = QString::fromUtf8(fichero.readAll());
  // The five dropped codes appear in sorted order in the single trace line, together with their
  // count and the 20-level limit.
  EXPECT_TRUE(
      texto.contains("Posiblemente hay un búcle en la definición de los menús: se descartan 5 entradas (en "
                     "un ciclo o a más de 20 niveles): BAJOCICLO, CICLO1, CICLO2, N21, N22"))
      << texto.toStdString();
}

// Each row: the entries as code:parent:order (in collection order), then the entries left and
// the children of the first one in the order the tree gives them.
TEST(KelFormMenuTree, LinkingDropsCyclesAndDeepChainsAndKeepsTheOrderOfChildren) {
  // cadena builds a root R followed by P1 to Pn, each under the previous one. For example,
  // cadena(2) gives R::0, P1:R:0 and P2:P1:0.
  const auto cadena = [](int niveles) {
    QStringList filas{"R::0"};
    for (int i = 1; i <= niveles; ++i)
      filas << QStringLiteral("P%1:%2:0").arg(i).arg(i == 1 ? "R" : "P" + QString::number(i - 1));
    return filas;
  };
  struct Caso {
    const char* nombre;
    QStringList filas;
    int quedan;
    QStringList hijosDeLaPrimera;
  };
  // Children sort by order, and C and D, both at 5, keep their collection order. An unknown parent
  // keeps X and Y, but neither under R. A self-parent drops S and T. The cycle drops A, B, C and
  // D, leaving R and E. With 21 levels, P21 is dropped, so 21 entries remain.
  const std::vector<Caso> casos{
      {"orden de hermanos", {"R::0", "C:R:5", "A:R:-3", "D:R:5", "B:R:1"}, 5, {"A", "B", "C", "D"}},
      {"padre desconocido", {"R::0", "X:NADIE:0", "Y:X:0"}, 3, {}},
      {"a sí mismo", {"R::0", "S:S:0", "T:S:0"}, 1, {}},
      {"ciclo con cola", {"R::0", "A:B:0", "B:C:0", "C:A:0", "D:A:0", "E:R:0"}, 2, {"E"}},
      {"20 niveles", cadena(20), 21, {"P1"}},
      {"21 niveles", cadena(21), 21, {"P1"}},
  };
  for (const Caso& caso : casos) {
    TKelFormMenu menu(nullptr);
    for (const QString& fila : caso.filas) {
      TKelFormMenuItem* item = menu.Add();
      item->Codigo = fila.section(':', 0, 0);
      item->PerteneceA = fila.section(':', 1, 1);
      item->Orden = qint16(fila.section(':', 2, 2).toInt());
      // Every row is fixed and visible, so only linking decides which entries remain.
      item->EsFijo = true;
      item->Visible = true;
    }
    // EnlazarArbol links each entry to its parent and removes those that cannot reach a root
    // within the limit.
    menu.EnlazarArbol();
    EXPECT_EQ(menu.Count(), caso.quedan) << caso.nombre;
    QStringList hijos;
    for (int i = 0; i < menu.Items(0)->GetHijosCount(); ++i) hijos << menu.Items(0)->GetHijos(i)->Codigo;
    EXPECT_EQ(hijos, caso.hijosDeLaPrimera) << caso.nombre;
  }
}

TEST_F(KelAppMenusTest, TreeOrderAndItemErrors) {
  TKelFormMenu menu(nullptr);
  TKelFormMenuItem* padre = menu.Add();
  // AddHijo places each child by its order. For example, -3, 1, 5, 5 gives A, B, C, D, with C
  // ahead of D because C was added first.
  for (auto [codigo, orden] : std::vector<std::pair<QString, int>>{{"C", 5}, {"A", -3}, {"D", 5}, {"B", 1}}) {
    TKelFormMenuItem* hijo = menu.Add();
    hijo->Codigo = codigo;
    hijo->Orden = qint16(orden);
    padre->AddHijo(hijo);
  }
  QStringList orden;
  for (int i = 0; i < padre->GetHijosCount(); ++i) orden << padre->GetHijos(i)->Codigo;
  EXPECT_EQ(orden, QStringList({"A", "B", "C", "D"}));
  // Index 4 is one past the four children, and an entry with no controls rejects index 0.
  EXPECT_EQ(ErrorOf([&] { padre->GetHijos(4); }), "GetHijos index fuera del rango (4)");
  EXPECT_EQ(ErrorOf([&] { padre->GetControls(0); }), "GetControls index fuera del rango (0)");
  TKelFormMenuItem otro;
  otro.Codigo = "X";
  // SetItemByCode refuses an item whose code differs from the one given. With the matching code it
  // stores the item, and the lookup ignores letter case.
  EXPECT_EQ(ErrorOf([&] { menu.SetItemByCode("Y", otro); }),
            "Error interno en SetItemByCode: No coincide el código dado (Y) con el código del elemento (X)");
  menu.SetItemByCode("X", otro);
  EXPECT_NE(menu.GetItemByCode("x"), nullptr);
  // Items with an index equal to Count gives null instead of raising an error.
  EXPECT_EQ(menu.Items(menu.Count()), nullptr);
}

TEST_F(KelAppMenusTest, TheDemoMainMenu) {
  auto menus = Menus();
  auto form = Form<TFormPrincipalDemo>("FormPrincipal");
  ASSERT_NE(menus->AplicarMenus(form.get()), nullptr);
  const TMenuItem* items = form->Menu()->Items();
  EXPECT_EQ(Entradas(items->Items(4)), QStringList({"Activos por centro [Shift+Ctrl+A]", "Albaranes entre fechas",
                                                    "Albaranes pendientes", "Consultas SQL"}));
  // Of the Herramientas definitions, only the Usuarios entry remains, since hidden and empty ones
  // are left out.
  EXPECT_EQ(Entradas(items->Items(5)), QStringList{"Usuarios (clic en el menú)"});  // hidden and empty left out
  EXPECT_EQ(Entradas(items->Items(1)), QStringList({"Menús", "Granularidades de agenda", "Grupos de privilegios",
                                                    "Tipos de dato", "Procedimientos de datos", "Conexiones activas"}));

  // A picture of the form with its Informes menu open, for review.
  ASSERT_TRUE(ShowAndActivate(form.get()));
  form->Menu()->Mirror();
  // Action 4 of the bar is Informes, matching items->Items(4) above.
  QMenu* informes = form->MenuBar()->actions().at(4)->menu();
  ASSERT_NE(informes, nullptr);
  // The popup opens at the left edge of the Informes title and at the bar's bottom edge, mapped to
  // global coordinates.
  informes->popup(form->mapToGlobal(
      QPoint(form->MenuBar()->actionGeometry(form->MenuBar()->actions().at(4)).left(), form->MenuBar()->height())));
  // Posted events run so the popup is drawn before the screenshots are taken.
  ASSERT_TRUE(ProcessPosted());
  // HasSeveralColours makes sure each picture is not one flat colour.
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(form.get(), "menus-principal")));
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(informes, "menus-principal-informes")));
  // The popup is hidden so it does not outlive the test.
  informes->hide();
}

}  // namespace

}  // namespace ov::test

#include "kelappmenus_test.moc"
#include "platform/make.h"
