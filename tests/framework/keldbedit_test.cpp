// The data edit on a shown form over a memory table: keys, typing and posting when it is left,
// protection of filled fields, the lookup button and read-only answers of the main form, and
// the labels that follow it.
#include "guitestsupport.h"

#include "frameworktest.h"

#include "datasets/kelibtable.h"
#include "dbservices/keldb.h"
#include "firebird/ibdatabase.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "framework/unitkelformbase.h"
#include "framework/vetrautilswin.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/messages.h"
#include "platform/memdataset.h"
#include "platform/sysutils.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {

// A memory table that publishes what the edit reads by name from the program's datasets.
class TTablaPublicada : public TMemoryData {
  Q_OBJECT
  Q_PROPERTY(bool DelayPost MEMBER DelayPost)
  Q_PROPERTY(bool PProtegerNoNulo MEMBER PProtegerNoNulo)
  Q_PROPERTY(QString CampoCausante MEMBER CampoCausante)

 public:
  using TMemoryData::TMemoryData;
  // Read by name by the edits: when true, moving the focus to another edit of the same dataset
  // leaves the record in edit state, and it is posted only when the focus goes to a control with
  // no data source.
  bool DelayPost = false;
  // Read by name: when true, an edit whose field already holds a value is read-only and drawn in
  // clInactiveBorder while it has the focus; a null field stays editable.
  bool PProtegerNoNulo = false;
  // After a post caused by leaving an edit, it holds the field name of that edit, e.g. "NOMBRE"
  // after typing in nombre_ and pressing Down.
  QString CampoCausante;
  // Registered by name in SetUpTestSuite so that the edit can find it; with it assigned, PgDn
  // calls it with the table as sender and the record does not move.
  TNotifyEvent OnSiguiente;
  TNotifyEvent OnAnterior;
};

// Answers the data controls' questions as a test sets them, and records what it was sent.
class TPrincipalPrueba : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  // One message seen by the main form: its id, the object carried in WParam and the integer in
  // LParam. For WM_OJEAR the tests expect l to be 0 from the button and 1 from the filtered lookup
  // asked by Space.
  struct Recibido {
    int msg;
    QObject* w;
    qint64 l;
  };
  QList<Recibido> recibidos;
  // The answer to WM_TIENE_OJEAR: 0 means no lookup, 1 means a lookup and 2 means a list of rows,
  // which lets Space ask for the filtered lookup.
  int tieneOjear = 0;
  // The answer to WM_SOLO_LECTURA; any nonzero value, -1 in the test, makes the edit read-only.
  int soloLectura = 0;

  // Counts the recorded messages with that id; the tests compare the counts taken before and after
  // a key or click.
  int Contar(int msg) const {
    return int(std::count_if(recibidos.begin(), recibidos.end(), [msg](const Recibido& r) { return r.msg == msg; }));
  }

 protected:
  // Every message is recorded before it is answered, including those passed on to TForm. The two
  // questions are answered from the fields and never reach the base class.
  void HandleMessage(TMessage& message) override {
    recibidos << Recibido{message.Msg, message.WParam.Object(), message.LParam.Int()};
    if (message.Msg == WM_TIENE_OJEAR)
      message.Result = tieneOjear;
    else if (message.Msg == WM_SOLO_LECTURA)
      message.Result = soloLectura;
    else
      TForm::HandleMessage(message);
  }
};

namespace {

using namespace ov::testing;

class KelDBEditTest : public ::testing::Test {
 protected:
  // The static flag keeps the two event registrations to a single one per process, even if the
  // suite is set up more than once.
  static void SetUpTestSuite() {
    static bool registrado = false;
    if (!registrado) {
      RegisterEvent<TTablaPublicada, TNotifyEvent>(QStringLiteral("OnSiguiente"), &TTablaPublicada::OnSiguiente);
      RegisterEvent<TTablaPublicada, TNotifyEvent>(QStringLiteral("OnAnterior"), &TTablaPublicada::OnAnterior);
      registrado = true;
    }
  }
  void SetUp() override {
    // The main form has to exist first and be the application's MainForm, because the edits send
    // their questions to that form.
    principal_ = Application()->CreateForm<TPrincipalPrueba>();
    ASSERT_EQ(Application()->MainForm(), principal_);
    // Three records. The second has a null IMPORTE, which the protection test relies on, and the
    // lengths of the names (4, 6 and 5) are the selection lengths the key cases expect.
    tabla_.FieldDefs().Add(QStringLiteral("CODIGO"), ftInteger);
    tabla_.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 20);
    tabla_.FieldDefs().Add(QStringLiteral("IMPORTE"), ftFloat);
    tabla_.Open();
    tabla_.AppendRecord({1, "Peña", 1.5});
    tabla_.AppendRecord({2, "Ibáñez", QVariant()});
    tabla_.AppendRecord({3, "Muñoz", 3.0});
    tabla_.First();
    // The display label, not the field name, appears in the paste and read-only messages and in
    // the label captions.
    tabla_.FieldByName("NOMBRE")->SetDisplayLabel(QStringLiteral("Razón social"));
    fuente_.SetDataSet(&tabla_);
    // The edits and otro_ are owned and parented by form_, so they are destroyed when form_ is
    // reset.
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 560, 130);
    // The geometry drives the arrow keys: codigo_ lies below nombre_, importe_ to its right and
    // otro_ lower still; nothing lies above nombre_ or to its left.
    nombre_ = Crear("NOMBRE", 150, 10);
    codigo_ = Crear("CODIGO", 150, 40);
    importe_ = Crear("IMPORTE", 420, 10);
    // A plain edit with no data source; moving the focus to it counts as leaving the record.
    otro_ = new TEdit(form_.get(), form_.get());
    otro_->SetBounds(150, 100, 100, 20);
  }
  void TearDown() override {
    // The form and its edits go first, while the data source and table members they point to still
    // exist; the main form goes after.
    form_.reset();
    delete principal_;
  }
  // The tab order is taken from the component count just after construction, so it follows the
  // order of creation: nombre_, then codigo_, then importe_.
  TKelDBEdit* Crear(const char* campo, int left, int top) {
    auto* edit = new TKelDBEdit(form_.get(), form_.get());
    edit->SetBounds(left, top, 100, 20);
    edit->SetDataSource(&fuente_);
    edit->SetDataField(campo);
    edit->SetTabOrder(form_->ComponentCount());
    return edit;
  }
  // Selecting all makes typed text replace the field's text and gives the full-selection start
  // that several cases expect.
  void Mostrar(TKelDBEdit* foco) {
    ASSERT_TRUE(ShowAndActivate(form_.get()));
    foco->SetFocus();
    foco->selectAll();
  }
  QWidget* Foco() const { return QApplication::focusWidget(); }
  QString Campo(const char* name) const { return tabla_.FieldByName(name)->AsString(); }

 public:
  TPrincipalPrueba* principal_ = nullptr;
  TTablaPublicada tabla_;
  TDataSource fuente_;
  std::unique_ptr<TForm> form_;
  TKelDBEdit* nombre_ = nullptr;
  TKelDBEdit* codigo_ = nullptr;
  TKelDBEdit* importe_ = nullptr;
  TEdit* otro_ = nullptr;
};

// Each case starts on record 1 with nombre_ holding "Peña" wholly selected, applies its
// preparation, sends one key, then checks the focus, the current record and the selection in the
// focused edit.
TEST_F(KelDBEditTest, KeysMoveTheFocusAndTheRecord) {
  struct Caso {
    const char* nombre;
    std::function<void(KelDBEditTest&)> preparar;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    std::function<QWidget*(KelDBEditTest&)> foco;
    int codigo;               // the current record afterwards
    int selStart, selLength;  // in the edit that has the focus
  };
  using T = KelDBEditTest;
  const auto nombre = [](T& t) -> QWidget* { return t.nombre_; };
  const auto nada = [](T&) {};
  // The caret goes between the second and third characters of "Peña" with nothing selected, so
  // Right only moves it to 3 and F2 moves it to the end at 4.
  const auto enMedio = [](T& t) { t.nombre_->setCursorPosition(2); };
  // Worked example: PgDn with all selected moves to record 2 and selects all of "Ibáñez", giving 0
  // and 6. Right with all selected goes to importe_, which holds "1.5", giving 0 and 3.
  const Caso casos[] = {
      {"Down: the control below", nada, Qt::Key_Down, {}, [](T& t) -> QWidget* { return t.codigo_; }, 1, 0, 1},
      {"Enter: the next in tab order", nada, Qt::Key_Return, {}, [](T& t) -> QWidget* { return t.codigo_; }, 1, 0, 1},
      {"Up: nothing above", nada, Qt::Key_Up, {}, nombre, 1, 0, 4},
      {"Right in the middle moves the caret", enMedio, Qt::Key_Right, {}, nombre, 1, 3, 0},
      {"Right with all selected: the control on the right",
       nada,
       Qt::Key_Right,
       {},
       [](T& t) -> QWidget* { return t.importe_; },
       1,
       0,
       3},
      {"Left at the start: nothing on the left",
       [](T& t) { t.nombre_->setCursorPosition(0); },
       Qt::Key_Left,
       {},
       nombre,
       1,
       0,
       0},
      {"PgDn: the next record, all selected", nada, Qt::Key_PageDown, {}, nombre, 2, 0, 6},
      {"PgUp at the first record", nada, Qt::Key_PageUp, {}, nombre, 1, 0, 4},
      {"Ctrl+PgDn outside a page control: nothing", enMedio, Qt::Key_PageDown, Qt::ControlModifier, nombre, 1, 2, 0},
      {"F2 in the middle: to the end", enMedio, Qt::Key_F2, {}, nombre, 1, 4, 0},
      {"F2 at the end: all selected", [](T& t) { t.nombre_->setCursorPosition(4); }, Qt::Key_F2, {}, nombre, 1, 0, 4},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Going back to the first record and showing the form again keeps the record and selection of
    // one case from leaking into the next.
    tabla_.First();
    Mostrar(nombre_);
    c.preparar(*this);
    KeyTo(form_.get(), c.key, c.mods);
    EXPECT_EQ(Foco(), c.foco(*this));
    EXPECT_EQ(tabla_.FieldByName("CODIGO")->AsInteger(), c.codigo);
    // The selection is only checked when the focus ends on an edit.
    if (auto* edit = qobject_cast<TEdit*>(Foco())) {
      EXPECT_EQ(edit->SelStart(), c.selStart);
      EXPECT_EQ(edit->SelLength(), c.selLength);
    }
  }
}

// With the caret in the middle and OnSiguiente assigned, PgDn calls the event once and clears
// nothing. The record stays on 1 and the selection stays empty.
TEST_F(KelDBEditTest, PgDnRunsTheDatasetsEventInsteadOfMoving) {
  int llamadas = 0;
  tabla_.OnSiguiente = [&](QObject* sender) {
    EXPECT_EQ(sender, &tabla_);
    ++llamadas;
  };
  Mostrar(nombre_);
  nombre_->setCursorPosition(2);
  KeyTo(form_.get(), Qt::Key_PageDown);
  EXPECT_EQ(llamadas, 1);
  EXPECT_EQ(Campo("CODIGO"), "1");
  EXPECT_EQ(nombre_->SelLength(), 0);
}

TEST_F(KelDBEditTest, TypingEditsAndLeavingPosts) {
  Mostrar(nombre_);
  // In browse state the edit is read-only, and the first typed key puts the dataset into edit
  // state.
  EXPECT_TRUE(nombre_->isReadOnly());  // until typing puts the record into edit mode
  KeysTo(form_.get(), "Pérez");
  EXPECT_EQ(tabla_.State(), dsEdit);
  EXPECT_EQ(nombre_->text(), "Pérez");
  KeyTo(form_.get(), Qt::Key_Down);
  EXPECT_EQ(Foco(), codigo_);
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(Campo("NOMBRE"), "Pérez");
  EXPECT_EQ(tabla_.CampoCausante, "NOMBRE");

  // Esc while editing cancels the record; in browse state it closes the owner form.
  KeysTo(form_.get(), "7");
  EXPECT_EQ(tabla_.State(), dsEdit);
  KeyTo(form_.get(), Qt::Key_Escape);
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(Campo("CODIGO"), "1");
  EXPECT_EQ(codigo_->text(), "1");
  EXPECT_TRUE(form_->isVisible());
  KeyTo(form_.get(), Qt::Key_Escape);
  EXPECT_FALSE(form_->isVisible());
}

// A text longer than the edit shows from its start while the edit has no focus: the record's
// text, and again after a move.
TEST_F(KelDBEditTest, ALongTextShowsItsStartWithoutTheFocus) {
  // The focus is on codigo_, so nombre_ has none. The ASSERT makes sure the text really is wider
  // than the edit, or the caret check would prove nothing.
  Mostrar(codigo_);
  tabla_.Edit();
  tabla_.FieldByName("NOMBRE")->SetAsString(QStringLiteral("Construcciones Martí"));
  tabla_.Post();
  ASSERT_GT(nombre_->fontMetrics().horizontalAdvance(nombre_->text()), nombre_->width());
  EXPECT_EQ(nombre_->cursorPosition(), 0);
  tabla_.Next();
  tabla_.Prior();
  EXPECT_EQ(nombre_->cursorPosition(), 0);
  // An edit bound to the field while the record holds the long text.
  EXPECT_EQ(Crear("NOMBRE", 150, 70)->cursorPosition(), 0);
}

// With a comma as decimal separator, a typed "." is taken as the decimal point and "x" is refused.
// The settings are put back before the integer field is tried, where "a" is refused and Up posts
// 12.
TEST_F(KelDBEditTest, CharactersTheFieldRefuses) {
  const TFormatSettings antes = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  FormatSettings().ThousandSeparator = u'.';
  Mostrar(importe_);
  KeysTo(form_.get(), "2.5x");
  EXPECT_EQ(importe_->text(), "2.5");  // the keypad's dot, read as the decimal point
  codigo_->SetFocus();
  EXPECT_EQ(tabla_.FieldByName("IMPORTE")->AsFloat(), 2.5);
  FormatSettings() = antes;
  codigo_->selectAll();
  KeysTo(form_.get(), "1a2");
  EXPECT_EQ(codigo_->text(), "12");
  KeyTo(form_.get(), Qt::Key_Up);
  EXPECT_EQ(Campo("CODIGO"), "12");
}

// "1-2-3" is not a number, so leaving fails. One error is reported, the focus comes back with all
// five characters selected, the record stays in edit state and the stored 1.5 is untouched.
TEST_F(KelDBEditTest, AValueTheFieldRefusesKeepsTheFocusAndTheText) {
  Mostrar(importe_);
  KeysTo(form_.get(), "1-2-3");
  KeyTo(form_.get(), Qt::Key_Left, Qt::ControlModifier);  // stays: no key handling
  otro_->SetFocus();
  // Posted events are run before the reports are taken, since the refusal is only reported once
  // they have run.
  ProcessPosted();
  const auto reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Foco(), importe_);
  EXPECT_EQ(importe_->text(), "1-2-3");
  EXPECT_EQ(importe_->SelLength(), 5);
  EXPECT_EQ(tabla_.State(), dsEdit);
  EXPECT_EQ(Campo("IMPORTE"), "1.5");
}

// A paste longer than the room the field leaves is refused whole, never cut by the edit; one that
// fits goes in.
TEST_F(KelDBEditTest, APasteLongerThanTheFieldIsRefusedNotCut) {
  // "Peña" is wholly selected, so the paste would replace it with 35 characters against a room of
  // 20. That is the 35 in the message, and the text stays "Peña".
  Mostrar(nombre_);
  Clipboard().SetAsText(QStringLiteral("Construcciones y Reformas del Norte"));
  KeyTo(form_.get(), Qt::Key_V, Qt::ControlModifier);
  ProcessPosted();
  const auto reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, QString::fromUtf8("El texto pegado no cabe en Razón social: admite como mucho 20 "
                                                  "caracteres y quedaría con 35. Acórtelo antes de pegarlo."));
  EXPECT_EQ(nombre_->text(), QString::fromUtf8("Peña"));
  EXPECT_EQ(Foco(), nombre_);
  // 18 characters fit in 20, so this paste goes in and is posted when the focus moves to codigo_.
  Clipboard().SetAsText(QStringLiteral("Reformas del Norte"));
  nombre_->selectAll();
  KeyTo(form_.get(), Qt::Key_V, Qt::ControlModifier);
  codigo_->SetFocus();
  EXPECT_EQ(Campo("NOMBRE"), "Reformas del Norte");
}

// Leaving a refused value for another edit of the same record, by Tab or a click: the focus
// comes back, the edit gone to runs no exit, and the record is not posted without the value.
TEST_F(KelDBEditTest, ARefusedValueLeftForAnotherEditOfTheRecordPostsNothing) {
  const struct {
    const char* salida;
    bool clic;
  } casos[] = {{"Tab", false}, {"a click", true}};
  // Both exits are tried in turn: Tab reaches importe_ through the tab order and a click reaches
  // it directly.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.salida);
    Mostrar(codigo_);
    KeysTo(form_.get(), "1-2");
    int salidas = 0;
    importe_->OnExit = [&](QObject*) { ++salidas; };
    int entradas = 0;
    {
      // The focus-ins counted in this scope are checked below to be at most 50, which catches the
      // focus bouncing between the two edits.
      FocusInBound tope(form_.get(), 50);
      if (c.clic)
        QTest::mouseClick(importe_, Qt::LeftButton, {}, importe_->rect().center());
      else
        KeyTo(form_.get(), Qt::Key_Tab);
      ProcessPosted();
      entradas = tope.FocusIns();
    }
    form_->setEnabled(true);
    EXPECT_LE(entradas, 50);
    EXPECT_EQ(TakeExceptionReports().size(), 1u);
    EXPECT_EQ(Foco(), codigo_);
    EXPECT_EQ(codigo_->SelLength(), 3);
    EXPECT_EQ(salidas, 0);
    EXPECT_EQ(tabla_.State(), dsEdit);
    EXPECT_EQ(Campo("CODIGO"), "1");
    // Clearing the handler and cancelling the record lets the next case start in browse state with
    // CODIGO back at "1".
    importe_->OnExit = nullptr;
    tabla_.Cancel();
  }
}

TEST_F(KelDBEditTest, DelayPostWaitsWhileTheFocusStaysOnTheRecord) {
  tabla_.DelayPost = true;
  Mostrar(nombre_);
  KeysTo(form_.get(), "X");
  // codigo_ is bound to the same dataset, so with DelayPost the record stays in edit state.
  codigo_->SetFocus();  // same dataset: no post
  EXPECT_EQ(tabla_.State(), dsEdit);
  otro_->SetFocus();  // no data source: posts
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(Campo("NOMBRE"), "X");
}

TEST_F(KelDBEditTest, ProtectsFilledFieldsWhileItHasTheFocus) {
  tabla_.PProtegerNoNulo = true;
  // Record 2 has NOMBRE filled and IMPORTE null, so nombre_ is protected while importe_ is not.
  tabla_.Next();  // IMPORTE is null here
  Mostrar(nombre_);
  EXPECT_TRUE(nombre_->ReadOnly());
  EXPECT_TRUE(nombre_->ProtegidoNoNulo());
  EXPECT_EQ(nombre_->Color(), ColorToRGB(clInactiveBorder));
  importe_->SetFocus();
  EXPECT_FALSE(nombre_->ReadOnly());
  EXPECT_EQ(nombre_->Color(), ColorToRGB(clWindow));
  EXPECT_FALSE(importe_->ReadOnly());  // null: editable
  KeysTo(form_.get(), "4");
  EXPECT_EQ(importe_->text(), "4");
  // With protection off, returning to nombre_ finds it editable. Leaving importe_ has already
  // posted the "4".
  tabla_.PProtegerNoNulo = false;
  nombre_->SetFocus();
  EXPECT_FALSE(nombre_->ReadOnly());
  EXPECT_EQ(Campo("IMPORTE"), "4");
}

// The button shows only on the focused edit, and only while the main form answers nonzero. The
// edit keeps that answer in RespuestaOjear, and it drops back to 0 once the edit loses the focus.
TEST_F(KelDBEditTest, TheLookupButtonShowsWhileFocusedOnAFieldWithALookup) {
  principal_->tieneOjear = 1;
  Mostrar(codigo_);
  EXPECT_EQ(codigo_->RespuestaOjear(), 1);
  EXPECT_TRUE(codigo_->Button()->isVisible());
  EXPECT_FALSE(nombre_->Button()->isVisible());
  ASSERT_GT(principal_->Contar(WM_TIENE_OJEAR), 0);
  // The last WM_TIENE_OJEAR, searched from the end, must have been asked about codigo_, the edit
  // that has just received the focus.
  EXPECT_EQ(std::find_if(principal_->recibidos.rbegin(), principal_->recibidos.rend(),
                         [](const auto& r) { return r.msg == WM_TIENE_OJEAR; })
                ->w,
            codigo_);
  QTest::mouseClick(codigo_->Button(), Qt::LeftButton);
  ASSERT_EQ(principal_->Contar(WM_OJEAR), 1);
  EXPECT_EQ(principal_->recibidos.last().w, codigo_);
  EXPECT_EQ(principal_->recibidos.last().l, 0);

  nombre_->SetFocus();
  EXPECT_EQ(codigo_->RespuestaOjear(), 0);
  EXPECT_FALSE(codigo_->Button()->isVisible());

  principal_->tieneOjear = 0;
  codigo_->SetFocus();
  EXPECT_FALSE(codigo_->Button()->isVisible());

  // With OnButtonClick assigned, a click on the button runs the handler instead of sending
  // WM_OJEAR, so that count stays at 1.
  int clicks = 0;
  principal_->tieneOjear = 1;
  nombre_->SetFocus();
  nombre_->OnButtonClick = [&](QObject*) { ++clicks; };
  QTest::mouseClick(nombre_->Button(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(principal_->Contar(WM_OJEAR), 1);
  // The labels are added only so that the screenshot shows them beside the edits.
  for (TKelDBEdit* edit : {nombre_, codigo_, importe_}) {
    auto* label = new TKelLabel(form_.get(), form_.get());
    label->SetKelDBEdit(edit);
    label->SetDBEditCaption(QStringLiteral("FieldName"));
    label->show();
  }
  const QImage picture = SaveScreenshot(form_.get(), QStringLiteral("keldbedit"));
  EXPECT_TRUE(HasSeveralColours(picture));
}

// Space asks for the lookup filtered by the typed text when the main form answers 2 (a list of
// rows) and the text is empty or wholly selected; otherwise it is typed.
TEST_F(KelDBEditTest, SpaceAsksForTheFilteredLookup) {
  const struct {
    const char* caso;
    int respuesta;
    const char* texto;
    bool todoSeleccionado;
    bool filtrada;
    const char* queda;
  } casos[] = {
      {"list, all selected", 2, "Peña", true, true, "Peña"},
      {"list, empty", 2, "", false, true, ""},
      {"list, caret at the end", 2, "Peña", false, false, "Peña "},
      {"other lookup", 1, "Peña", true, false, " "},
      {"no lookup", 0, "", false, false, " "},
  };
  // Each case sets NOMBRE through the table and posts it, so nombre_ shows the text. Cancel first
  // drops anything left pending by the previous case.
  Mostrar(codigo_);
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    principal_->tieneOjear = c.respuesta;
    tabla_.Cancel();
    tabla_.Edit();
    tabla_.FieldByName("NOMBRE")->SetAsString(c.texto);
    tabla_.Post();
    nombre_->SetFocus();
    if (c.todoSeleccionado)
      nombre_->selectAll();
    else
      nombre_->SetSelStart(int(nombre_->text().size()));
    const int antes = principal_->Contar(WM_OJEAR);
    KeyTo(form_.get(), Qt::Key_Space);
    // Worked example: answer 2 with "Peña" wholly selected sends one WM_OJEAR with l = 1 and
    // leaves the text selected and unchanged. With the caret at the end, a space is typed instead,
    // giving "Peña ".
    EXPECT_EQ(principal_->Contar(WM_OJEAR) - antes, c.filtrada ? 1 : 0);
    if (c.filtrada) {
      EXPECT_EQ(principal_->recibidos.last().w, nombre_);
      EXPECT_EQ(principal_->recibidos.last().l, 1);
      EXPECT_EQ(nombre_->SelLength(), nombre_->text().size());
    }
    EXPECT_EQ(nombre_->text(), c.queda);
    codigo_->SetFocus();
  }
}

// The dialog opens with its caret at 4, the edit's caret at the end of "Peña". Typing " Ruiz" and
// pressing Enter returns 9 characters with the caret at 9, leaving the record in edit state until
// codigo_ takes the focus.
TEST_F(KelDBEditTest, ALongTextEditedInTheTextBox) {
  Mostrar(nombre_);
  nombre_->setCursorPosition(4);
  ModalDriver::Instance().NextForm<TKelDlgSimpleTextBox>([](TKelDlgSimpleTextBox& dlg) {
    EXPECT_EQ(dlg.TextBox->textCursor().position(), 4);
    KeysTo(&dlg, " Ruiz");
    KeyTo(&dlg, Qt::Key_Return);
  });
  EditarCampoEnCuadroTexto(nombre_);
  EXPECT_EQ(nombre_->text(), "Peña Ruiz");
  EXPECT_EQ(nombre_->cursorPosition(), 9);
  EXPECT_EQ(tabla_.State(), dsEdit);
  ASSERT_TRUE(ShowAndActivate(form_.get()));  // the window manager gives the form back its activation
  EXPECT_EQ(nombre_->text(), "Peña Ruiz");
  codigo_->SetFocus();
  EXPECT_EQ(Campo("NOMBRE"), "Peña Ruiz");
}

TEST_F(KelDBEditTest, TheMainFormMakesItReadOnly) {
  // A nonzero answer, here -1, marks the edit as read-only for this form, so typed keys change
  // neither the text nor the dataset state.
  principal_->soloLectura = -1;
  Mostrar(nombre_);
  EXPECT_TRUE(nombre_->SoloLecturaForm());
  EXPECT_TRUE(nombre_->ReadOnly());
  KeysTo(form_.get(), "Z");
  EXPECT_EQ(tabla_.State(), dsBrowse);
  EXPECT_EQ(nombre_->text(), "Peña");
  // Typing says why it changes nothing.
  ProcessPosted();
  const auto informes = TakeExceptionReports();
  ASSERT_EQ(informes.size(), 1u);
  EXPECT_EQ(informes[0].message, QString::fromUtf8("En esta ventana no se puede modificar el campo 'Razón social'."));
}

// Worked numbers: with nombre_ at (150,10) the label sits at left 150-123 = 27 and top 16, 120 by
// 14. After the label is moved by hand to (60,0) while the edit is at (200,10), the offsets are
// 60-200 = -140 and 0-10 = -10. When the edit then moves to top 50, the label goes to (60,40).
TEST_F(KelDBEditTest, LabelsFollowTheEdit) {
  Mostrar(codigo_);
  auto* label = new TKelLabel(form_.get(), form_.get());
  label->show();
  label->SetKelDBEdit(nombre_);
  label->SetDBEditCaption(QStringLiteral("FieldName"));
  EXPECT_TRUE(label->EsLabelMio());
  EXPECT_EQ(QRect(label->Left(), label->Top(), label->Width(), label->Height()), QRect(150 - 123, 16, 120, 14));
  EXPECT_EQ(label->Caption(), QStringLiteral("Razón social.  .  .  .  .  .  .  .  .  .  .  .  .  .  ."));
  EXPECT_EQ(nombre_->KelLabels().Count(), 1);

  nombre_->SetLeft(200);
  EXPECT_EQ(label->Left(), 200 - 123);
  label->SetBounds(60, 0, 120, 14);  // moved by hand: new offsets
  EXPECT_EQ(QPoint(label->OffsetX(), label->OffsetY()), QPoint(-140, -10));
  nombre_->SetTop(50);
  EXPECT_EQ(QPoint(label->Left(), label->Top()), QPoint(60, 40));

  // The two characters backslash and n in a caption value become a CR LF line break in the label.
  nombre_->LabelCaptions().SetValues(QStringLiteral("FieldName"), QStringLiteral("Uno\\nDos"));
  EXPECT_EQ(label->Caption(), QStringLiteral("Uno\r\nDos.  .  .  .  .  .  .  .  .  .  .  .  .  .  ."));
  // Deleting the label also removes it from the edit's list of labels.
  delete label;
  EXPECT_EQ(nombre_->KelLabels().Count(), 0);
}

// The dot leader follows the caption; a caption ending in a full stop keeps the leader's step
// instead of doubling the dot.
TEST_F(KelDBEditTest, TheDotLeaderFollowsTheCaption) {
  // Worked example: "Nombre" gets a "." added and then the "  ." steps. "Fichero de config."
  // already ends in a full stop, so the steps follow it directly. TextoSinPuntos gives back the
  // caption without the leader.
  Mostrar(codigo_);
  auto* label = new TKelLabel(form_.get(), form_.get());
  label->SetKelDBEdit(nombre_);
  const struct {
    const char* caption;
    const char* shown;
  } casos[] = {
      {"Fichero de config.", "Fichero de config.  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ."},
      {"Nombre", "Nombre.  .  .  .  .  .  .  .  .  .  .  .  .  .  ."},
      {"Pedido ...", "Pedido ...  .  .  .  .  .  .  .  .  .  .  .  .  .  .  ."},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.caption);
    nombre_->LabelCaptions().SetValues(QStringLiteral("FieldName"), QString::fromUtf8(caso.caption));
    label->SetDBEditCaption(QStringLiteral("FieldName"));
    EXPECT_EQ(label->Caption(), QString::fromUtf8(caso.shown));
    EXPECT_EQ(label->TextoSinPuntos(), QString::fromUtf8(caso.caption));
  }
  delete label;
}

// On the demo database: captions from the dictionary, a key violation as the user reads it, and
// an edit form generated for a master table.
class KelDBEditBaseTest : public DemoSuite {
 protected:
  // The table is bound to the connection's read-write transaction but is not opened here, so each
  // test can change the dictionary before opening it.
  void SetUp() override {
    kelDB_ = std::make_unique<TKelDB>(database_->Path(), database_->User(), QString(), database_->Password());
    tabla_ = std::make_unique<TKelIBTable>();
    tabla_->SetDatabase(kelDB_->Connection());
    tabla_->SetTransaction(kelDB_->RWTransaction());
    tabla_->SetTableName(QStringLiteral("OV_ACTIVO"));
    fuente_.SetDataSet(tabla_.get());
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 420, 110);
  }
  void TearDown() override {
    // The form and its controls go first, then the table, then the connection it uses, and last
    // the suite's own teardown.
    form_.reset();
    tabla_.reset();
    kelDB_.reset();
    DemoSuite::TearDown();
  }

  std::unique_ptr<TKelDB> kelDB_;
  std::unique_ptr<TKelIBTable> tabla_;
  TDataSource fuente_;
  std::unique_ptr<TForm> form_;
};

TEST_F(KelDBEditBaseTest, CaptionsFromTheDictionary) {
  // The dictionary description holds a "name=value" line and then a free line. The edit's caption
  // list shows them under "Etiqueta" and "DESC2", while "DESC3", added before binding, is still
  // listed.
  Exec(
      {"update Z_DIC_CAMPOS set DESCRIPCION = 'Etiqueta=Nombre del activo' || ascii_char(10) || 'Texto libre' "
       "where NOMBRE_TABLA = 'OV_ACTIVO' and NOMBRE_CAMPO = 'NOMBRE'"});
  tabla_->Open();
  auto* edit = new TKelDBEdit(form_.get(), form_.get());
  edit->LabelCaptions().Add(QStringLiteral("DESC3"));
  edit->SetDataSource(&fuente_);
  edit->SetDataField(QStringLiteral("NOMBRE"));
  EXPECT_EQ(edit->LabelCaptions().Values("Etiqueta"), "Nombre del activo");
  EXPECT_EQ(edit->LabelCaptions().Values("DESC2"), "Texto libre");
  EXPECT_EQ(edit->LabelCaptions().Values("FieldName"), "Nombre");
  EXPECT_TRUE(edit->LabelCaptions().IndexOf("DESC3=") >= 0);
  auto* label = new TKelLabel(form_.get(), form_.get());
  label->SetKelDBEdit(edit);
  label->SetDBEditCaption(QStringLiteral("Etiqueta"));
  EXPECT_EQ(label->Caption(), QStringLiteral("Nombre del activo.  .  .  .  .  .  .  .  .  .  .  .  .  .  ."));
}

// The first record's CODIGO is typed into the second record, so leaving the edit violates the key.
// The message names the field and the value, the focus and text stay, and the record is cancelled
// at the end.
TEST_F(KelDBEditBaseTest, AKeyViolationNamesTheFieldAndTheValue) {
  tabla_->Open();
  const QString primero = tabla_->FieldByName("CODIGO")->AsString();
  tabla_->Next();
  auto* codigo = new TKelDBEdit(form_.get(), form_.get());
  codigo->SetBounds(130, 10, 120, 20);
  codigo->SetDataSource(&fuente_);
  codigo->SetDataField(QStringLiteral("CODIGO"));
  auto* otro = new TEdit(form_.get(), form_.get());
  otro->SetBounds(130, 40, 120, 20);
  ASSERT_TRUE(ShowAndActivate(form_.get()));
  codigo->SetFocus();
  codigo->selectAll();
  KeysTo(form_.get(), primero);
  otro->SetFocus();
  ProcessPosted();
  const auto reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message,
            QStringLiteral("Clave no válida\rProbablemente CODIGO: ") + primero + QStringLiteral(" ya exista"));
  EXPECT_EQ(QApplication::focusWidget(), codigo);
  EXPECT_EQ(codigo->text(), primero);
  EXPECT_EQ(tabla_->State(), dsEdit);
  tabla_->Cancel();
}

TEST_F(KelDBEditBaseTest, AnEditFormForAMasterTable) {
  tabla_->Open();
  auto* panel = new TPanel(form_.get(), form_.get());
  panel->SetAlign(alClient);
  // With false, the fields become labels and edits on the panel. Each caption is cut at its first
  // '.', dropping the dot leader before the comparison.
  CrearCamposFromDataset(&fuente_, panel, false, 240);
  QStringList captions;
  for (QObject* child : panel->children())
    if (auto* label = qobject_cast<TKelLabel*>(child)) captions << label->Caption().section(u'.', 0, 0);
  EXPECT_EQ(captions, QStringList({"Código", "Nombre", "Centro de actividad"}));
  ASSERT_TRUE(ShowAndActivate(form_.get()));
  const QImage picture = SaveScreenshot(form_.get(), QStringLiteral("campos_ov_activo"));
  EXPECT_EQ(picture.size(), form_->size());
  EXPECT_TRUE(HasSeveralColours(picture));
}

TEST_F(KelDBEditBaseTest, AGridFormForAMasterTable) {
  tabla_->Open();
  auto* panel = new TPanel(form_.get(), form_.get());
  panel->SetAlign(alClient);
  // With true, a single grid is made, named KelDBGrid0 and owned by the form rather than the
  // panel. A second call reuses it instead of adding another.
  CrearCamposFromDataset(&fuente_, panel, true, 240);
  auto* grid = panel->findChild<TKelDBGrid*>();
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->Name(), "KelDBGrid0");
  EXPECT_EQ(grid->Owner(), form_.get());
  EXPECT_TRUE(grid->Options() & dgAlwaysShowEditor);
  CrearCamposFromDataset(&fuente_, panel, true, 240);  // the grid there serves again
  EXPECT_EQ(panel->findChildren<TKelDBGrid*>().size(), 1);
  form_->SetBounds(0, 0, 420, 160);
  ASSERT_TRUE(ShowAndActivate(form_.get()));
  ASSERT_EQ(grid->Columns().Count(), 3);
  EXPECT_EQ(grid->Columns()[2]->Title(), "Centro de actividad");
  const QImage picture = SaveScreenshot(form_.get(), QStringLiteral("rejilla_ov_activo"));
  EXPECT_TRUE(HasSeveralColours(picture));
}

// Column -1 returns the second argument unchanged (57), while columns 0 and 2 with a second
// argument of 5 give 129 and 403.
TEST(LeftDeColumnaTest, ColumnsOfDesignedEdits) {
  EXPECT_EQ(LeftDeColumna(0, 5), 129);
  EXPECT_EQ(LeftDeColumna(2, 5), 403);
  EXPECT_EQ(LeftDeColumna(-1, 57), 57);
}

}  // namespace
}  // namespace ov::test

#include "keldbedit_test.moc"
