// The keyboard model of the connected form base: real keys to the focused control of a shown
// form; each key goes to a shared action of the main data module, becomes Tab, or is left to
// the control.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "framework/kelappmenus.h"
#include "framework/unitformbase.h"
#include "platform/exceptions.h"
#include "platform/gui/actions.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/stdctrls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ov::test {

using namespace ov::testing;

namespace {

// The ovAncestors class info gives the ancestor names the framework sees for this control. The
// decision table shows that edits, memos, grids and buttons, declared this way, get different key
// handling.
class TEditPrueba : public ControlHost<QLineEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomEdit;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
 public:
  explicit TEditPrueba(ComponentCore* owner, QWidget* parent) : ControlHost<QLineEdit>(owner, parent) {}
};

class TMemoPrueba : public ControlHost<QPlainTextEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomMemo;TCustomEdit;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
 public:
  explicit TMemoPrueba(ComponentCore* owner, QWidget* parent) : ControlHost<QPlainTextEdit>(owner, parent) {}
};

class TBotonPrueba : public ControlHost<QPushButton> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TButtonControl;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
 public:
  explicit TBotonPrueba(ComponentCore* owner, QWidget* parent) : ControlHost<QPushButton>(owner, parent) {}
};

// Stands for the framework's data grid, which keeps its own navigation keys.
class TRejillaPrueba : public ControlHost<QWidget> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TKelDBGrid;TWinControl;TControl;TComponent")
  OV_COMPONENT_PROPERTIES
 public:
  // A plain QWidget takes no focus by default, so the policy is needed for SetFocus to put the
  // focus on the grid.
  explicit TRejillaPrueba(ComponentCore* owner, QWidget* parent) : ControlHost<QWidget>(owner, parent) {
    setFocusPolicy(Qt::StrongFocus);
  }
};

class TFormTeclas : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
  TEditPrueba* Edit1 = nullptr;
  TEditPrueba* Edit2 = nullptr;
  TMemoPrueba* Memo = nullptr;
  TRejillaPrueba* Rejilla = nullptr;
  TBotonPrueba* Boton = nullptr;

 protected:
  // place sets each control's name and a 200x24 box, then moves top down by 30; the controls land
  // at 10, 40, 70, 100 and 130. Edit2 follows Edit1, so there is a control for Enter to move to.
  void CreateComponents() override {
    TFormBase::CreateComponents();
    SetBounds(0, 0, 400, 300);
    int top = 10;
    const auto place = [&](auto* control, const char* name) {
      control->SetName(name);
      control->SetBounds(10, top, 200, 24);
      top += 30;
      return control;
    };
    Edit1 = place(new TEditPrueba(this, this), "Edit1");
    Edit2 = place(new TEditPrueba(this, this), "Edit2");
    Memo = place(new TMemoPrueba(this, this), "Memo");
    Rejilla = place(new TRejillaPrueba(this, this), "Rejilla");
    Boton = place(new TBotonPrueba(this, this), "Boton");
  }
};

// The shared actions the suite registers without shortcuts; the form is expected to run them by
// name from its key handling.
const char* const kAcciones[] = {"DBOjear",     "DBEscape",     "NavCtrlPgUp", "DBAnterior", "NavCtrlPgDown",
                                 "DBSiguiente", "NavIzquierda", "NavArriba",   "NavDerecha", "NavAbajo"};

class KeyboardTest : public PrincipalSuite<TFormTeclas> {
 protected:
  static void SetUpTestSuite() {
    DemoSuite::SetUpTestSuite();
    RegisterFormClass<TFormTeclas>();
    // The main form is a TFormTeclas too; each test works on a separate child form.
    principal_ = Application()->CreateForm<TFormTeclas>();
    CrearModulo();
    // The test's handlers stand in for the shared actions, which lose their shortcuts.
    for (int i = 0; i < dm_->KelActions()->ActionCount(); ++i) dm_->KelActions()->Actions(i)->SetShortCut(0);
    // Reuses an existing action of that name or makes a new one in the list. Its handler logs the
    // name, throws for "Falla", and otherwise sets dm_->Handled.
    const auto add = [](const QString& name, TShortCut shortCut) {
      TAction* action = dm_->Accion(name);
      if (!action) {
        action = Make<TAction>(dm_, name);
        action->SetActionList(dm_->KelActions());
      }
      action->SetShortCut(shortCut);
      action->OnExecute = [name](QObject*) {
        ejecutadas << name;
        if (name == "Falla") throw Exception("La acción falla");
        dm_->Handled = true;
      };
    };
    for (const char* name : kAcciones) add(name, 0);
    // vk::F1 + 2 is F3, the key the decision table expects to run "Insertar"; "Falla" gets F4.
    add("Insertar", vk::F1 + 2);
    add("Falla", ShortCut(vk::F1 + 3, 0));
  }
  void SetUp() override {
    ejecutadas.clear();
    // Each test gets a fresh child form, shown and active; TearDown deletes it and processes what
    // deleting posted.
    form_ = qobject_cast<TFormTeclas*>(CrearFormHijo(principal_, &TFormTeclas::staticMetaObject, 0, QString()));
    ASSERT_TRUE(ShowAndActivate(form_));
  }
  void TearDown() override {
    delete form_;
    ASSERT_TRUE(ProcessPosted());
    DemoSuite::TearDown();
  }

  // Static, because the action handlers made in the static SetUpTestSuite have no test instance to
  // write to.
  static inline QStringList ejecutadas;
  TFormTeclas* form_ = nullptr;
};

}  // namespace

TEST_F(KeyboardTest, DecisionTable) {
  enum Foco { Edit, Memo, Rejilla, Boton };
  // One row per key: where the focus is, the edit's text and caret, the key and its modifiers,
  // then the action expected to run and whether the focus must move.
  struct Case {
    const char* name;
    Foco foco;
    QString texto;  // of the edit; the caret goes to position caret, with sel characters selected
    int caret;
    int sel;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    const char* accion;  // "" for none
    bool tab;            // the focus moved on
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  const Case cases[] = {
      {"Enter in an edit moves on", Edit, "", 0, 0, Qt::Key_Return, none, "", true},
      {"Ctrl+Enter looks up", Edit, "", 0, 0, Qt::Key_Return, ctrl, "DBOjear", false},
      {"Shift+Enter is left", Edit, "", 0, 0, Qt::Key_Return, shift, "", false},
      {"Esc", Edit, "abc", 1, 0, Qt::Key_Escape, none, "DBEscape", false},
      {"PgUp", Edit, "", 0, 0, Qt::Key_PageUp, none, "DBAnterior", false},
      {"Shift+PgUp is left", Edit, "", 0, 0, Qt::Key_PageUp, shift, "", false},
      {"Ctrl+PgUp", Edit, "", 0, 0, Qt::Key_PageUp, ctrl, "NavCtrlPgUp", false},
      {"Shift+Ctrl+PgDn", Edit, "", 0, 0, Qt::Key_PageDown, ctrl | shift, "NavCtrlPgDown", false},
      {"PgDn", Edit, "", 0, 0, Qt::Key_PageDown, none, "DBSiguiente", false},
      {"Up", Edit, "abc", 1, 0, Qt::Key_Up, none, "NavArriba", false},
      {"Down", Edit, "abc", 1, 0, Qt::Key_Down, none, "NavAbajo", false},
      {"Left inside the text moves the caret", Edit, "abc", 2, 0, Qt::Key_Left, none, "", false},
      {"Left on a wholly selected text", Edit, "abc", 0, 3, Qt::Key_Left, none, "NavIzquierda", false},
      {"Right at the end of a text moves nothing", Edit, "abc", 3, 0, Qt::Key_Right, none, "", false},
      {"Right in an empty edit", Edit, "", 0, 0, Qt::Key_Right, none, "NavDerecha", false},
      {"a shared action's shortcut", Edit, "", 0, 0, Qt::Key_F3, none, "Insertar", false},
      {"Enter in a memo is left", Memo, "", 0, 0, Qt::Key_Return, none, "", false},
      {"Up in a memo is left", Memo, "", 0, 0, Qt::Key_Up, none, "", false},
      {"Esc in a memo", Memo, "", 0, 0, Qt::Key_Escape, none, "DBEscape", false},
      {"Down in a grid is left", Rejilla, "", 0, 0, Qt::Key_Down, none, "", false},
      {"Ctrl+Enter in a grid is left", Rejilla, "", 0, 0, Qt::Key_Return, ctrl, "", false},
      {"Ctrl+PgUp in a grid", Rejilla, "", 0, 0, Qt::Key_PageUp, ctrl, "NavCtrlPgUp", false},
      {"Enter on a button is left", Boton, "", 0, 0, Qt::Key_Return, none, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControlCore* foco = c.foco == Edit      ? static_cast<ControlCore*>(form_->Edit1)
                        : c.foco == Memo    ? static_cast<ControlCore*>(form_->Memo)
                        : c.foco == Rejilla ? static_cast<ControlCore*>(form_->Rejilla)
                                            : form_->Boton;
    // Edit1's text and caret are set on every row, even when another control takes the focus. For
    // example, "abc" with caret 0 and sel 3 selects the whole text; with sel 0 only the caret is
    // placed.
    form_->Edit1->setText(c.texto);
    form_->Edit1->setSelection(c.caret, c.sel);
    if (!c.sel) form_->Edit1->setCursorPosition(c.caret);
    foco->SetFocus();
    ASSERT_TRUE(ProcessPosted());
    // Cleared after focusing, so only the key below counts.
    ejecutadas.clear();
    KeyTo(form_, c.key, c.mods);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(ejecutadas.join(","), QString(c.accion));
    // A row expecting a move to the next control passes only if the active control changed.
    EXPECT_EQ(form_->ActiveControl() != foco, c.tab);
  }
}

TEST_F(KeyboardTest, AFailingActionSwallowsTheKeyAndIsReportedOnce) {
  form_->Edit1->SetFocus();
  form_->Edit1->setText("");
  KeyTo(form_, Qt::Key_F4);
  ASSERT_TRUE(ProcessPosted());
  // The failing action still counts as run once, and the key goes no further.
  EXPECT_EQ(ejecutadas, QStringList({"Falla"}));
  const auto reports = TakeExceptionReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, "La acción falla");
}

TEST_F(KeyboardTest, DatabaseMenuShortcuts) {
  int clics = 0;
  const auto boton = [&](const char* name, int left, bool conClic) {
    auto* b = Make<TSpeedButton>(form_, form_, name);
    b->SetBounds(left, 250, 30, 24);
    // Each button's group index is its left position, so every button is alone in its group;
    // AllowAllUp lets a second press raise it.
    b->SetGroupIndex(left);
    b->SetAllowAllUp(true);
    if (conClic) b->OnClick = [&clics](QObject*) { ++clics; };
    b->show();
    return b;
  };
  TSpeedButton* filtro = boton("BtnFiltro", 10, true);
  TSpeedButton* marca = boton("BtnMarca", 50, false);
  TKelFormMenu menu(nullptr);
  const auto item = [&](TShortCut atajo, bool delControl, QObject* control) {
    TKelFormMenuItem* i = menu.Add();
    i->ShortCut = atajo;
    i->ShortCutDelControl = delControl;
    i->Visible = true;
    i->AddControl(control);
  };
  item(ShortCut(vk::F1 + 8, 0), true, filtro);  // F9, the button's own shortcut
  item(ShortCut(vk::F1 + 9, 0), false, marca);  // F10, given by the database; no click handler
  // Down is also a menu shortcut, marked as the control's own, for the filter button; the rows
  // show that an edit gives Down to the menu while a memo keeps it.
  item(ShortCut(vk::Down, 0), true, filtro);
  form_->SetFormMenu(&menu);
  struct Case {
    const char* name;
    ControlCore* foco;
    Qt::Key key;
    int clics;
    bool filtroDown, marcaDown;
    const char* accion;
  };
  // The rows run in order on the same buttons, so each expected state builds on the previous row:
  // filtro goes down, up and down again, and marca stays down after F10.
  const Case cases[] = {
      {"F9 clicks and toggles the button", form_->Edit1, Qt::Key_F9, 1, true, false, ""},
      {"F9 again", form_->Edit1, Qt::Key_F9, 1, false, false, ""},
      {"F10 only toggles a button without click", form_->Edit1, Qt::Key_F10, 0, false, true, ""},
      {"Down in an edit is the menu's", form_->Edit1, Qt::Key_Down, 1, true, true, ""},
      {"Down in a memo stays the memo's", form_->Memo, Qt::Key_Down, 0, true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.foco->SetFocus();
    ASSERT_TRUE(ProcessPosted());
    ejecutadas.clear();
    clics = 0;
    KeyTo(form_, c.key);
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(clics, c.clics);
    EXPECT_EQ(filtro->Down(), c.filtroDown);
    EXPECT_EQ(marca->Down(), c.marcaDown);
    EXPECT_EQ(ejecutadas.join(","), QString(c.accion));
  }
  // The menu is a local object, so the form is detached from it before the menu is destroyed.
  form_->SetFormMenu(nullptr);
}

}  // namespace ov::test

#include "platform/make.h"
#include "test_keyboard.moc"
