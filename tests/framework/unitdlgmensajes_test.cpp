// The messages window: the last lines kept, closing only hides it, its place on the desktop and
// its layout kept in the configuration file.
#include "guitestsupport.h"

#include "framework/unitdlgmensajes.h"
#include "framework/unitdmprincipal.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/xmlconfig.h"

#include <QTemporaryDir>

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
  EXPECT_EQ(dlg->BoundsRect(), QRect(0, 768 - 130 - 100, 1024, 130));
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

TEST(DlgMensajesTest, KeepsItsPlaceAndItsLayout) {
  QTemporaryDir carpeta;
  QObject arranque;
  arranque.setProperty("XMLFileName", carpeta.filePath("ovanta.xml"));
  RegistrarArranque(&arranque);
  Screen()->SetTestMonitors({QRect(0, 0, 1024, 768)});
  std::unique_ptr<TDlgMensajes> dlg(CreateDesigned<TDlgMensajes>(nullptr));
  dlg->Show();  // shown where it was placed, not centred, frame included in the monitor
  ASSERT_TRUE(ProcessPosted());
  EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(dlg->frameGeometry())) << ::testing::PrintToString(dlg->frameGeometry());
  EXPECT_EQ(dlg->frameGeometry().width(), 1024);
  EXPECT_EQ(dlg->Height(), 130);
  EXPECT_NEAR(dlg->Top(), 538, 2);
  dlg->SetBounds(20, 400, 700, 180);
  dlg->Close();
  ASSERT_TRUE(ProcessPosted());
  const auto config = TXMLConfig::Open(carpeta.filePath("ovanta.xml"));
  for (const auto& [clave, valor] :
       {std::pair{"Left", "20"}, {"Top", "400"}, {"Width", "700"}, {"Height", "180"}, {"WindowState", "0"}})
    EXPECT_EQ(config->GetValue("DlgMensajes", clave, ""), valor) << clave;

  dlg.reset(CreateDesigned<TDlgMensajes>(nullptr));  // the next run of the program
  dlg->Show();
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(dlg->BoundsRect(), QRect(20, 400, 700, 180));
  dlg->AddMensaje(QStringLiteral("10:42 192.168.1.20: *** Empresa ***"));
  dlg->AddMensaje(QStringLiteral("Copia de seguridad terminada."));
  EXPECT_TRUE(HasSeveralColours(SaveScreenshot(dlg.get(), QStringLiteral("mensajes"))));
  Screen()->SetTestMonitors({});
  dlg.reset();
  RegistrarArranque(nullptr);
}

}  // namespace
}  // namespace ov::test
