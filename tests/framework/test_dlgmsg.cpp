// The framework's dialogs without any connection: the message box's keys and buttons, its
// texts, a long message that scrolls, the input dialog's Enter, and a picture for review.
#include "frameworktest.h"
#include "guitestsupport.h"

#include "datasets/kelmemorytable.h"
#include "framework/unitdlgabrirbd.h"
#include "framework/unitdlginput.h"
#include "framework/unitdlgmensajes.h"
#include "framework/unitdlgmsg.h"
#include "framework/unitdlgoutput.h"
#include "framework/unitdlgselventana.h"
#include "framework/unitkeldlgsimpletextbox.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/screen.h"

#include <QScrollBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov::test {

using namespace ov::testing;

namespace {

// A bare form without a connection, used as the suite's main form.
class TFormSinConexion : public TFormBase {
  Q_OBJECT
 public:
  using TFormBase::TFormBase;
};

class DlgMsgTest : public ::testing::Test {
 protected:
  // Created once for the suite and deleted in TearDownTestSuite; the tests that show it hide it
  // again.
  static void SetUpTestSuite() { principal_ = Application()->CreateForm<TFormSinConexion>(); }
  static void TearDownTestSuite() { delete principal_; }
  // Posted events are processed after each test, so closed boxes and their deferred work are gone
  // before the next one.
  void TearDown() override { ASSERT_TRUE(ProcessPosted()); }

  // Presses the key (with the modifiers) in the open message box.
  static ModalDriver::Step Tecla(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // key and mods are captured by value because the step runs later, when the box is shown.
    return [key, mods](QWidget& window) { KeyTo(&window, key, mods); };
  }

  static inline TFormSinConexion* principal_ = nullptr;
};

}  // namespace

TEST_F(DlgMsgTest, QuestionKeys) {
  struct Case {
    const char* name;
    ModalDriver::Step step;
    bool answer;
  };
  // S and N answer in either case and Enter answers the default, Si. Enter on the focused cancel
  // button answers No. Ctrl+S answers nothing, so the box stays visible until Esc. Closing the
  // window counts as No.
  const Case cases[] = {
      {"S", Tecla(Qt::Key_S, Qt::ShiftModifier), true},
      {"s", Tecla(Qt::Key_S), true},
      {"N", Tecla(Qt::Key_N, Qt::ShiftModifier), false},
      {"n", Tecla(Qt::Key_N), false},
      {"Esc", Tecla(Qt::Key_Escape), false},
      {"Enter", Tecla(Qt::Key_Return), true},
      {"Enter on the cancel button",
       [](QWidget& window) {
         auto& dlg = static_cast<TDlgMsg&>(window);
         dlg.BtnCancelar->SetFocus();
         KeyTo(&window, Qt::Key_Return);
       },
       false},
      {"Ctrl+S is no answer",
       [](QWidget& window) {
         KeyTo(&window, Qt::Key_S, Qt::ControlModifier);
         EXPECT_TRUE(window.isVisible());
         KeyTo(&window, Qt::Key_Escape);
       },
       false},
      {"the Si button", [](QWidget& window) { static_cast<TDlgMsg&>(window).BtnAceptar->click(); }, true},
      {"the No button", [](QWidget& window) { static_cast<TDlgMsg&>(window).BtnCancelar->click(); }, false},
      {"window close", [](QWidget& window) { window.close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Next queues the step for the next modal window, and PreguntaSiNo blocks until that step ends
    // the box.
    ModalDriver::Instance().Next(c.step);
    EXPECT_EQ(PreguntaSiNo(QStringLiteral("¿Borrar el registro?")), c.answer);
    ASSERT_TRUE(ProcessPosted());
  }
}

// A question whose default is No: Enter and Space typed on into it answer No; Si takes its letter,
// a click or Enter on its own button.
TEST_F(DlgMsgTest, AQuestionWhoseDefaultIsNoTakesEnterAndSpaceAsNo) {
  const struct {
    const char* name;
    ModalDriver::Step step;
    bool answer;
  } cases[] = {
      {"Enter", Tecla(Qt::Key_Return), false},
      {"Space", Tecla(Qt::Key_Space), false},
      {"s", Tecla(Qt::Key_S), true},
      {"Esc", Tecla(Qt::Key_Escape), false},
      {"Enter on the Si button",
       [](QWidget& window) {
         static_cast<TDlgMsg&>(window).BtnAceptar->SetFocus();
         KeyTo(&window, Qt::Key_Return);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModalDriver::Instance().Next(c.step);
    // The second argument false makes No the default, so Enter and Space answer false while the
    // letter s still answers true.
    EXPECT_EQ(PreguntaSiNo(QStringLiteral("¿Eliminarla?"), false), c.answer);
    ASSERT_TRUE(ProcessPosted());
  }
}

// A question with captions of its own answers to their marked letters, not to S and N.
TEST_F(DlgMsgTest, TheKeysOfAQuestionAreTheLettersOfItsCaptions) {
  // The keys are pressed in order and the box is checked to be visible before each one, so a key
  // that answers too early makes that check fail.
  const auto teclas = [](std::initializer_list<Qt::Key> keys) -> ModalDriver::Step {
    const std::vector<Qt::Key> lista(keys);
    return [lista](QWidget& window) {
      for (Qt::Key key : lista) {
        EXPECT_TRUE(window.isVisible()) << "answered before the key " << key;
        KeyTo(&window, key);
      }
    };
  };
  const struct {
    const char* name;
    ModalDriver::Step step;
    bool answer;
  } cases[] = {
      {"R", teclas({Qt::Key_R}), true},
      {"Shift+R", Tecla(Qt::Key_R, Qt::ShiftModifier), true},
      {"L", teclas({Qt::Key_L}), false},
      {"Esc", teclas({Qt::Key_Escape}), false},
      {"S is no answer", teclas({Qt::Key_S, Qt::Key_L}), false},
      {"N is no answer", teclas({Qt::Key_N, Qt::Key_R}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModalDriver::Instance().Next(c.step);
    // The & in each caption marks its letter, here R for Recargar and L for Cancelar. S and N
    // answer nothing, so in those cases the following key gives the answer.
    EXPECT_EQ(PreguntaOpciones(QStringLiteral("¿Recargar el registro?"), QStringLiteral("&Recargar"),
                               QStringLiteral("Cance&lar")),
              c.answer);
    ASSERT_TRUE(ProcessPosted());
  }
}

TEST_F(DlgMsgTest, TextsOfTheQuestionAndTheMessage) {
  // visto becomes null once the box is destroyed, which the check after PreguntaSiNo relies on.
  QPointer<TDlgMsg> visto;
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    visto = &dlg;
    EXPECT_EQ(dlg.Caption(), "Mensaje");
    EXPECT_EQ(dlg.LblMsg->Caption(), "¿Continuar con la operación?");
    EXPECT_EQ(dlg.BtnAceptar->Caption(), "Si");
    EXPECT_EQ(dlg.BtnCancelar->Caption(), "No");
    EXPECT_TRUE(dlg.BtnCancelar->isVisible());
    EXPECT_FALSE(dlg.SoloAceptar());
    dlg.BtnAceptar->click();
  });
  EXPECT_TRUE(PreguntaSiNo(QStringLiteral("¿Continuar con la operación?")));
  EXPECT_TRUE(visto.isNull());  // released at once

  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.LblMsg->Caption(), "Operación terminada");
    EXPECT_EQ(dlg.BtnAceptar->Caption(), "Acep&tar");
    EXPECT_FALSE(dlg.BtnCancelar->isVisible());
    EXPECT_TRUE(dlg.SoloAceptar());
    // A message asks nothing: the letters of a word typed on leave it open, Return closes it.
    for (const Qt::Key tecla : {Qt::Key_N, Qt::Key_S, Qt::Key_O}) KeyTo(&dlg, tecla);
    // mrNone after N, S and O means none of those letters closed the message.
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    KeyTo(&dlg, Qt::Key_Return);
  });
  MostrarMensaje(QStringLiteral("Operación terminada"));
}

// Questions with captions of their own: every button holds its text and none covers another.
TEST_F(DlgMsgTest, TheButtonsOfAQuestionHoldTheirCaptions) {
  const struct {
    const char* name;
    std::function<bool()> preguntar;
  } casos[] = {
      {"Si/No", [] { return PreguntaSiNo(QStringLiteral("¿Seguir?")); }},
      {"Recargar/Cancelar",
       [] {
         return PreguntaOpciones(QStringLiteral("¿Recargar?"), QStringLiteral("&Recargar"),
                                 QStringLiteral("Cance&lar"));
       }},
      {"Reintentar/Salir", [] { return PreguntaReintentar(QStringLiteral("Se ha perdido la conexión.")); }},
  };
  for (const auto& c : casos) {
    // For each kind of question, every button is at least as wide as its size hint, the accept
    // button ends before cancel begins, and accept does not start left of 0.
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      for (TBitBtn* boton : {dlg.BtnAceptar, dlg.BtnCancelar})
        EXPECT_GE(boton->Width(), boton->sizeHint().width()) << c.name << " " << boton->Caption().toStdString();
      EXPECT_LE(dlg.BtnAceptar->Left() + dlg.BtnAceptar->Width(), dlg.BtnCancelar->Left()) << c.name;
      EXPECT_GE(dlg.BtnAceptar->Left(), 0) << c.name;
      dlg.BtnAceptar->click();
    });
    EXPECT_TRUE(c.preguntar()) << c.name;
    ASSERT_TRUE(ProcessPosted());
  }
}

TEST_F(DlgMsgTest, ABoxShownWithoutAnActiveFormIsCentredOnTheScreen) {
  // Precondition: no form is active. The box then has no owner and is centred within 2 pixels of
  // the monitor at (0,0).
  ASSERT_EQ(Screen()->ActiveForm(), nullptr);
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    EXPECT_EQ(dlg.Owner(), nullptr);
    const QRect screen = Screen()->MonitorRectAt(QPoint(0, 0));
    EXPECT_NEAR(dlg.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(dlg.frameGeometry().center().y(), screen.center().y(), 2);
    dlg.BtnAceptar->click();
  });
  MostrarMensaje("Hola");
}

// A box belongs to the window it is about, the active one (not the main window), which is in
// front again afterwards.
TEST_F(DlgMsgTest, ABoxBelongsToTheActiveWindow) {
  ASSERT_TRUE(ShowAndActivate(principal_));
  std::unique_ptr<TForm> hija(CreateDesigned<TForm>(nullptr));
  hija->SetBounds(0, 0, 300, 200);
  ASSERT_TRUE(ShowAndActivate(hija.get(), QPoint(200, 100)));
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    ASSERT_TRUE(dlg.windowHandle());
    // The box's window is transient for hija's window, not for principal_'s, even though
    // principal_ was shown first.
    EXPECT_EQ(dlg.windowHandle()->transientParent(), hija->windowHandle());
    dlg.BtnAceptar->click();
  });
  MostrarMensaje(QStringLiteral("Hola"));
  ASSERT_TRUE(ProcessPosted());
  EXPECT_EQ(Screen()->ActiveForm(), hija.get());
  // The suite's shared form is hidden again after this test.
  principal_->Hide();
}

// Each box opens at the same place and size, whatever an earlier one showed (its details) or
// where it was moved; the layout file keeps nothing of it.
TEST_F(DlgMsgTest, EveryBoxOpensAtTheSamePlaceAndSize) {
  // disposicion reads the layout file, so the last check can see that no DlgMsg height was saved
  // there.
  FicheroDisposicion disposicion;
  QList<QRect> vistas;
  // Each of the three boxes opens its details, is moved by (15,-20) and is accepted. Only the
  // geometry recorded at opening is compared, so the second and third must match the first.
  for (int vez = 0; vez < 3; ++vez) {
    ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
      vistas << dlg.frameGeometry();
      dlg.BtnDetalles->click();
      dlg.move(dlg.pos() + QPoint(15, -20));
      dlg.BtnAceptar->click();
    });
    MostrarMensaje(QStringLiteral("No se puede guardar."), QStringLiteral("lock conflict on no wait transaction"));
    ASSERT_TRUE(ProcessPosted());
  }
  ASSERT_EQ(vistas.size(), 3);
  EXPECT_EQ(vistas[1], vistas[0]);
  EXPECT_EQ(vistas[2], vistas[0]);
  EXPECT_TRUE(disposicion.Valor(QStringLiteral("DlgMsg"), QStringLiteral("Height")).isEmpty());
}

// Ctrl+C copies what the box says (its details too, shown or not) and leaves it open; a box
// without details copies no "Detalles".
TEST_F(DlgMsgTest, CtrlCCopiesTheTextOfTheBox) {
  const struct {
    const char* detalles;
    const char* copiado;
  } casos[] = {
      {"", "Mensaje\n\nNo se puede guardar."},
      {"lock conflict on no wait transaction",
       "Mensaje\n\nNo se puede guardar.\n\nDetalles:\nlock conflict on no wait transaction"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.detalles);
    // The clipboard is cleared first, so a copy left from the previous case cannot match. The
    // expected text is the caption, a blank line and the message, then a blank line, "Detalles:"
    // and the details when there are any.
    Clipboard().Clear();
    ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
      KeyTo(&dlg, Qt::Key_C, Qt::ControlModifier);
      EXPECT_TRUE(dlg.isVisible());
      dlg.BtnAceptar->click();
    });
    MostrarMensaje(QStringLiteral("No se puede guardar."), QString::fromUtf8(c.detalles));
    ASSERT_TRUE(ProcessPosted());
    EXPECT_EQ(Clipboard().AsText(), QString::fromUtf8(c.copiado));
  }
}

// The user does not size a box (the window manager offers neither resizing nor maximising); it
// grows by itself for its details.
TEST_F(DlgMsgTest, ABoxHasAFixedSizeThatGrowsWithItsDetails) {
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    // Minimum and maximum both equal the size, so the box cannot be resized. After the details
    // open, the height grows and the maximum follows it.
    EXPECT_EQ(dlg.minimumSize(), dlg.size());
    EXPECT_EQ(dlg.maximumSize(), dlg.size());
    const int alto = dlg.height();
    dlg.BtnDetalles->click();
    EXPECT_GT(dlg.height(), alto);
    EXPECT_EQ(dlg.maximumSize(), dlg.size());
    dlg.BtnAceptar->click();
  });
  MostrarMensaje(QStringLiteral("No se puede guardar."), QStringLiteral("lock conflict on no wait transaction"));
}

TEST_F(DlgMsgTest, ALongMessageScrollsInsteadOfBeingCut) {
  QStringList lineas;
  // Forty lines are enough to pass the box's height, so the label has to scroll.
  for (int i = 1; i <= 40; ++i) lineas << QStringLiteral("Línea %1 del informe de errores de la importación").arg(i);
  const QString mensaje = lineas.join('\n');
  ModalDriver::Instance().NextForm<TDlgMsg>([&](TDlgMsg& dlg) {
    // The queued events are handled before measuring, so the label and the scroll area have their
    // final sizes.
    ASSERT_TRUE(ProcessPosted());
    const TCanvas canvas(dlg.LblMsg->Font());
    // The label is at least as tall as the message wrapped at its width, and only the vertical
    // scroll bar is shown, with a range above 0.
    EXPECT_GE(dlg.LblMsg->Height(), canvas.TextHeight(mensaje, dlg.LblMsg->Width(), tfWordBreak | tfCenter));
    EXPECT_TRUE(dlg.SBCenter->verticalScrollBar()->isVisible());
    EXPECT_GT(dlg.SBCenter->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(dlg.SBCenter->horizontalScrollBar()->isVisible());
    SaveScreenshot(&dlg, "mensaje-largo");
    dlg.BtnAceptar->click();
  });
  MostrarMensaje(mensaje);
}

TEST_F(DlgMsgTest, Screenshot) {
  ModalDriver::Instance().NextForm<TDlgMsg>([](TDlgMsg& dlg) {
    ASSERT_TRUE(ProcessPosted());
    // The picture has the dialog's size and more than one colour, so it is not a blank capture.
    const QImage picture = SaveScreenshot(&dlg, "pregunta-si-no");
    EXPECT_EQ(picture.size(), dlg.size());
    EXPECT_TRUE(HasSeveralColours(picture));
    dlg.BtnCancelar->click();
  });
  EXPECT_FALSE(PreguntaSiNo(QStringLiteral(
      "¿Desea guardar los cambios del albarán número 1234 antes de cerrar la ventana? Si contesta que no, "
      "se perderán las modificaciones.")));
}

TEST_F(DlgMsgTest, TitleBarButtonsAndWindowColour) {
  // kBotones masks the title-bar button hints. Only TDlgMensajes keeps a system menu and close
  // button; every other dialog has no buttons but still has a title.
  constexpr Qt::WindowFlags kBotones = Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                                       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                       Qt::WindowContextHelpButtonHint;
  const struct {
    const char* clase;
    std::function<TForm*()> crear;
    Qt::WindowFlags botones;
  } casos[] = {
      {"TDlgMsg", [] { return CreateDesigned<TDlgMsg>(nullptr); }, {}},
      {"TDlgInput", [] { return CreateDesigned<TDlgInput>(nullptr); }, {}},
      {"TDlgOutput", [] { return CreateDesigned<TDlgOutput>(nullptr); }, {}},
      {"TDlgSelVentana", [] { return CreateDesigned<TDlgSelVentana>(nullptr); }, {}},
      {"TDlgAbrirBD", [] { return CreateDesigned<TDlgAbrirBD>(nullptr); }, {}},
      {"TDlgMensajes", [] { return CreateDesigned<TDlgMensajes>(nullptr); },
       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.clase);
    std::unique_ptr<TForm> form(caso.crear());
    auto* dlg = qobject_cast<TDlgBase*>(form.get());
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->BorderIcons(), caso.botones ? TBorderIcons(biSystemMenu) : TBorderIcons(0));
    EXPECT_EQ(dlg->windowFlags() & kBotones, caso.botones);
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowTitleHint);
    // The background uses the palette's Base colour, the centre panel uses the dialog's widget
    // colour and the bottom panel uses the button face.
    EXPECT_EQ(dlg->palette().color(dlg->backgroundRole()), dlg->palette().color(QPalette::Base));
    EXPECT_EQ(dlg->PanelCenter->Color(), WidgetColor(dlg));
    EXPECT_EQ(dlg->PanelBottom->Color(), ColorToRGB(clBtnFace));
  }
  // The simple text box has no frame at all, so it has no title-bar buttons.
  std::unique_ptr<TKelDlgSimpleTextBox> caja(CreateDesigned<TKelDlgSimpleTextBox>(nullptr));
  EXPECT_EQ(caja->BorderIcons(), TBorderIcons(0));
  EXPECT_TRUE(caja->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(caja->windowFlags() & kBotones);
}

// The window colour shows in the centre, the button face at the bottom.
TEST_F(DlgMsgTest, ColoursOfAShownDialog) {
  std::unique_ptr<TDlgOutput> dlg(CreateDesigned<TDlgOutput>(nullptr));
  ASSERT_TRUE(ShowAndActivate(dlg.get()));
  const QImage picture = SaveScreenshot(dlg.get(), "dlg-output");
  // Each sample point lies 3 pixels inside its panel. The centre shows Base, the bottom shows
  // Button, and the two must differ.
  const QPoint centro = dlg->PanelCenter->mapTo(dlg.get(), QPoint(3, 3));
  const QPoint abajo = dlg->PanelBottom->mapTo(dlg.get(), QPoint(3, 3));
  EXPECT_EQ(picture.pixelColor(centro), dlg->palette().color(QPalette::Base));
  EXPECT_EQ(picture.pixelColor(abajo), dlg->palette().color(QPalette::Button));
  EXPECT_NE(picture.pixelColor(centro), picture.pixelColor(abajo));
}

TEST_F(DlgMsgTest, EnterInTheMemoOfAnInputDialogIsALineBreak) {
  auto* dlg = CreateDesigned<TDlgInput>(principal_);
  // The QPointer becomes null if the owner principal_ destroys the dialog first, and then the
  // delete at the end does nothing.
  QPointer<TDlgInput> guard(dlg);
  EXPECT_EQ(dlg->Caption(), "Introducir datos");
  EXPECT_EQ(dlg->BtnAceptar->Caption(), "Acep&tar");
  EXPECT_EQ(dlg->BtnCancelar->Caption(), "Cance&lar");
  ModalDriver::Instance().NextForm<TDlgInput>([](TDlgInput& d) {
    d.MemoMsg->SetFocus();
    KeyTo(&d, Qt::Key_A);
    KeyTo(&d, Qt::Key_Return);
    KeyTo(&d, Qt::Key_B);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.MemoMsg->Text(), "a\nb");
    d.BtnAceptar->SetFocus();  // anywhere else Enter accepts
    KeyTo(&d, Qt::Key_Return);
  });
  // The step accepts with Enter on the button, so ShowModal returns mrOk.
  EXPECT_EQ(dlg->ShowModal(), mrOk);
  delete guard.data();
}

TEST_F(DlgMsgTest, TheInputTableOpensWhenItHasFields) {
  // The subclass adds a field definition to MTCab at the end of CreateComponents, and that is
  // enough for the table to come up active; without fields it stays closed.
  class TDlgConCampos : public TDlgInput {
   public:
    using TDlgInput::TDlgInput;

   protected:
    void CreateComponents() override {
      TDlgInput::CreateComponents();
      MTCab->FieldDefs().Add("VALOR", ftString, 20);
    }
  };
  std::unique_ptr<TDlgInput> sinCampos(CreateDesigned<TDlgInput>(principal_));
  EXPECT_FALSE(sinCampos->MTCab->Active());
  std::unique_ptr<TDlgInput> conCampos(CreateDesigned<TDlgConCampos>(principal_));
  EXPECT_TRUE(conCampos->MTCab->Active());
}

}  // namespace ov::test

#include "test_dlgmsg.moc"
