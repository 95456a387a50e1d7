// The messages window: the last lines kept, closing only hides it, its place on the desktop.
#include "guitestsupport.h"

#include "framework/unitdlgmensajes.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {
namespace {

using namespace ov::testing;

TEST(DlgMensajesTest, KeepsTheLastLinesAndHidesWhenClosed) {
  Screen()->SetTestMonitors({QRect(0, 0, 1024, 768)});
  std::unique_ptr<TDlgMensajes> dlg(CreateDesigned<TDlgMensajes>(nullptr));
  Screen()->SetTestMonitors({});
  EXPECT_EQ(dlg->Caption(), "Mensajes");
  EXPECT_EQ(QRect(dlg->Left(), dlg->Top(), dlg->Width(), dlg->Height()).topLeft(), QPoint(0, 768 - 130 - 100));
  EXPECT_EQ(dlg->Height(), 130);
  for (int i = 1; i <= 150; ++i) dlg->AddMensaje(QStringLiteral("Mensaje %1").arg(i));
  TMemoLines& lines = dlg->MemoMsg->Lines();
  ASSERT_EQ(lines.Count(), 101);
  EXPECT_EQ(lines[0], "Mensaje 50");
  EXPECT_EQ(lines[100], "Mensaje 150");

  ASSERT_TRUE(ShowAndActivate(dlg.get()));
  dlg->Close();
  ProcessPosted();
  ASSERT_TRUE(dlg);  // hidden, not released
  EXPECT_FALSE(dlg->isVisible());
  dlg->AddMensaje(QStringLiteral("*** Empresa ***\nOtro"));
  dlg->Show();
  EXPECT_TRUE(dlg->isVisible());
  // 100 lines kept before the text, which adds two.
  ASSERT_EQ(lines.Count(), 102);
  EXPECT_EQ(lines[0], "Mensaje 51");
  EXPECT_EQ(lines[100], "*** Empresa ***");
  EXPECT_EQ(lines[101], "Otro");
}

}  // namespace
}  // namespace ov::test
