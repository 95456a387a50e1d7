// Screenshots for review: a form of aligned panels with a menu bar, and a modal form. Written to
// $OV_TEST_ARTIFACTS/gui/ (scripts/screenshots reruns them under Xvfb).
#include "guitestsupport.h"
#include "platform/gui/menus.h"
#include "test_gui_controls.h"

#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Makes a form-owned panel with a 4-pixel border, painted in `colour` through the palette's Window
// role. autoFillBackground is needed for that colour to be drawn. `size` sets both sides, but only
// the one across the align counts: 40 high for alTop, 120 wide for alLeft.
TTestPanel* ColouredPanel(TForm* form, TAlign align, int size, const QColor& colour, const QString& text) {
  auto* panel = new TTestPanel(form, form);
  panel->SetBounds(0, 0, size, size);
  panel->SetAlign(align);
  panel->SetBorderWidth(4);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setAutoFillBackground(true);
  // The label names the panel's align in the picture.
  auto* label = new QLabel(text, panel);
  label->move(8, 6);
  return panel;
}

void CheckPicture(const QImage& picture, const QWidget& window) {
  // The image is grabbed in device pixels, so the expected size scales the window size by
  // devicePixelRatio.
  EXPECT_EQ(picture.size(), window.size() * window.devicePixelRatio());
  EXPECT_TRUE(testing::HasSeveralColours(picture));
}

}  // namespace

TEST(ScreenshotTest, AlignedPanelsWithAMenuBar) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetCaption(QStringLiteral("Paneles alineados"));
  form->SetBounds(0, 0, 480, 320);
  auto* menu = new TMainMenu(form.get());
  // The & in each caption marks its accelerator letter. fromUtf8 keeps the accented caption
  // intact.
  for (const char* caption : {"&Archivo", "&Edición", "&Ver", "Ay&uda"}) {
    auto* item = new TMenuItem(form.get());
    item->SetCaption(QString::fromUtf8(caption));
    menu->Items()->Add(item);
  }
  form->SetMenu(menu);
  ColouredPanel(form.get(), alTop, 40, QColor(0x4a, 0x7d, 0xb8), QStringLiteral("alTop"));
  ColouredPanel(form.get(), alBottom, 28, QColor(0x88, 0x88, 0x88), QStringLiteral("alBottom"));
  ColouredPanel(form.get(), alLeft, 120, QColor(0xe8, 0xc5, 0x6a), QStringLiteral("alLeft"));
  // For alClient the size passed is irrelevant, because the panel gets whatever space is left.
  auto* client = ColouredPanel(form.get(), alClient, 10, QColor(0xf4, 0xf4, 0xf0), QStringLiteral("alClient"));
  auto* edit = Place<TTestEdit>(form.get(), client, 12, 40, 200, 24);
  edit->setText(QStringLiteral("Año, señal, camión"));
  ASSERT_TRUE(testing::ShowAndActivate(form.get()));
  const int menuHeight = form->MenuBar()->height();
  // The client starts right of the 120-wide left panel and below the menu plus the 40-high top
  // panel. Its width is 480-120=360. Its height subtracts the menu and 40+28=68 for the top and
  // bottom panels.
  EXPECT_EQ(client->BoundsRect(), QRect(120, menuHeight + 40, 360, 320 - menuHeight - 68));
  CheckPicture(testing::SaveScreenshot(form.get(), QStringLiteral("align-panels")), *form);
}

TEST(ScreenshotTest, ModalForm) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetCaption(QStringLiteral("Confirmación"));
  form->SetBounds(0, 0, 320, 140);
  form->SetBorderStyle(bsDialog);
  form->SetPosition(poScreenCenter);
  auto* label = new QLabel(QStringLiteral("¿Guardar los cambios del registro?"), form.get());
  label->move(20, 24);
  auto* yes = Place<TTestButton>(form.get(), form.get(), 60, 84, 90, 30);
  yes->setText(QStringLiteral("Sí"));
  yes->SetModalResult(mrYes);
  auto* no = Place<TTestButton>(form.get(), form.get(), 170, 84, 90, 30);
  no->setText(QStringLiteral("No"));
  no->SetModalResult(mrNo);
  // The callback has to be queued before ShowModal, which does not return until the modal loop
  // ends. Inside it the test saves the picture, then clicks No, whose ModalResult mrNo is the
  // value ShowModal must return.
  testing::ModalDriver::Instance().Next([&](QWidget& window) {
    CheckPicture(testing::SaveScreenshot(&window, QStringLiteral("modal-form")), window);
    QTest::mouseClick(no, Qt::LeftButton);
  });
  EXPECT_EQ(form->ShowModal(), mrNo);
}

}  // namespace ov
