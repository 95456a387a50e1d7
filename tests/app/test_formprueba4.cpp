// The developer's test form: the focused control's name on F11 and after a page switch, and the
// page switch wrapping at both ends.
#include "guitestsupport.h"
#include "testscopes.h"

#include "app/unitformprueba4.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace ov::testing;

TEST(FormPrueba4, F11AndPageSwitchesNameTheFocusedControl) {
  AppHooksScope hooks;
  QStringList mensajes;
  // The hook appends every message the form shows to mensajes, so each step can compare exactly
  // what its key produced.
  AppHooks().ShowMessage = [&](const QString& msg) { mensajes << msg; };
  std::unique_ptr<TFormPrueba4> form(CreateDesigned<TFormPrueba4>(nullptr));
  ASSERT_TRUE(ShowAndActivate(form.get()));
  auto* pages = qobject_cast<TPageControl*>(ObjectOf(form->FindComponent("PageControl2")));
  auto* memo1 = qobject_cast<TMemo*>(ObjectOf(form->FindComponent("Memo1")));
  EXPECT_EQ(memo1->toPlainText(), "Memo1");

  struct Step {
    const char* focus;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int page;
    QStringList mensajes;
  };
  // The steps run in order from page 1, each starting where the last left off: Ctrl+PageDown from
  // 1 expects 0 and Ctrl+PageUp from 0 expects 1.
  pages->SetActivePageIndex(1);
  const Step steps[] = {
      {"Memo2", Qt::Key_F11, Qt::NoModifier, 1, {"Focus: Memo2"}},
      {"Memo3", Qt::Key_PageDown, Qt::ControlModifier, 0, {"Focus: Memo3"}},
      {"Memo3", Qt::Key_PageUp, Qt::ControlModifier, 1, {"Focus: Memo3"}},
      {"Memo2", Qt::Key_F10, Qt::NoModifier, 1, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.key);
    form->SetActiveControl(ControlOf(qobject_cast<QWidget*>(ObjectOf(form->FindComponent(s.focus)))));
    ProcessPosted();
    // Cleared after the focus change is processed, so only the key's own messages are compared.
    mensajes.clear();
    KeyTo(form.get(), s.key, s.mods);
    // Work posted by the key runs before the page and messages are checked.
    ProcessPosted();
    EXPECT_EQ(pages->ActivePageIndex(), s.page);
    EXPECT_EQ(mensajes, s.mensajes);
  }
}

}  // namespace
}  // namespace ov::test
