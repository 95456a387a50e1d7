// The data memo: its lookup button asked of the main form, the main form's read-only answer,
// typing refused without direct input, the keys that move the focus and a drag that ends unseen.
#include "guitestsupport.h"

#include "framework/keldbmemo.h"
#include "framework/unitkelformbase.h"
#include "platform/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/messages.h"
#include "platform/memdataset.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ov::test {

class TPrincipalMemo : public TForm {
  Q_OBJECT

 public:
  using TForm::TForm;
  int tieneOjear = 0;
  int soloLectura = 0;
  int ojear = 0;
  qint64 filtrado = -1;  // LParam of the last lookup asked

 protected:
  void HandleMessage(TMessage& message) override {
    if (message.Msg == WM_TIENE_OJEAR)
      message.Result = tieneOjear;
    else if (message.Msg == WM_SOLO_LECTURA)
      message.Result = soloLectura;
    else if (message.Msg == WM_OJEAR) {
      ++ojear;
      filtrado = message.LParam.Int();
    } else
      TForm::HandleMessage(message);
  }
};

namespace {

using namespace ov::testing;

class KelDBMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    principal_ = Application()->CreateForm<TPrincipalMemo>();
    tabla_.FieldDefs().Add(QStringLiteral("NOTAS"), ftMemo);
    tabla_.FieldDefs().Add(QStringLiteral("NOMBRE"), ftString, 10);
    tabla_.Open();
    tabla_.AppendRecord({"uno", "a"});
    fuente_.SetDataSet(&tabla_);
    form_.reset(CreateDesigned<TForm>(nullptr));
    form_->SetBounds(0, 0, 400, 200);
    memo_ = new TKelDBMemo(form_.get(), form_.get());
    memo_->SetBounds(10, 10, 200, 60);
    memo_->SetDataSource(&fuente_);
    memo_->SetDataField(QStringLiteral("NOTAS"));
    abajo_ = new TEdit(form_.get(), form_.get());
    abajo_->SetBounds(10, 100, 100, 20);
  }
  void TearDown() override {
    form_.reset();
    delete principal_;
  }
  void Mostrar() {
    ASSERT_TRUE(ShowAndActivate(form_.get()));
    abajo_->SetFocus();
  }

  TPrincipalMemo* principal_ = nullptr;
  TMemoryData tabla_;
  TDataSource fuente_;
  std::unique_ptr<TForm> form_;
  TKelDBMemo* memo_ = nullptr;
  TEdit* abajo_ = nullptr;
};

TEST_F(KelDBMemoTest, TheButtonShowsOnlyWhileFocusedOnAFieldWithALookup) {
  Mostrar();
  memo_->SetFocus();
  EXPECT_FALSE(memo_->Button()->isVisible());  // no lookup
  abajo_->SetFocus();
  principal_->tieneOjear = 1;
  memo_->SetFocus();
  EXPECT_TRUE(memo_->Button()->isVisible());
  EXPECT_EQ(memo_->Button()->Left(), memo_->Left() + memo_->Width());
  QTest::mouseClick(memo_->Button(), Qt::LeftButton);
  EXPECT_EQ(principal_->ojear, 1);
  abajo_->SetFocus();  // ButtonOnlyWhenFocused is off, yet the cached answer is gone
  EXPECT_FALSE(memo_->Button()->isVisible());
}

TEST_F(KelDBMemoTest, ReadOnlyByTheMainFormAndWithoutDirectInput) {
  principal_->tieneOjear = 1;
  principal_->soloLectura = -1;
  Mostrar();
  memo_->SetFocus();
  EXPECT_TRUE(memo_->SoloLecturaForm());
  EXPECT_TRUE(memo_->ReadOnly());
  EXPECT_FALSE(memo_->Button()->isEnabled());
  QTest::mouseClick(memo_->Button(), Qt::LeftButton);
  EXPECT_EQ(principal_->ojear, 0);

  memo_->SetReadOnly(false);
  memo_->SetDirectInput(false);
  KeysTo(form_.get(), "x");
  EXPECT_EQ(memo_->Text(), "uno");
  EXPECT_FALSE(memo_->ReadOnly());
  EXPECT_TRUE(memo_->Button()->isEnabled());
}

// Space asks for the filtered lookup only on the answer 2 and an empty or wholly selected text.
TEST_F(KelDBMemoTest, SpaceAsksForTheFilteredLookup) {
  Mostrar();
  principal_->tieneOjear = 2;
  memo_->SetFocus();
  memo_->selectAll();
  KeyTo(form_.get(), Qt::Key_Space);
  EXPECT_EQ(principal_->ojear, 1);
  EXPECT_EQ(principal_->filtrado, 1);
  EXPECT_EQ(memo_->Text(), "uno");
  EXPECT_EQ(memo_->SelText(), "uno");
  QTextCursor fin = memo_->textCursor();
  fin.movePosition(QTextCursor::End);
  memo_->setTextCursor(fin);
  KeyTo(form_.get(), Qt::Key_Space);
  EXPECT_EQ(principal_->ojear, 1);
  EXPECT_EQ(memo_->Text(), "uno ");
  abajo_->SetFocus();
  principal_->tieneOjear = 1;
  memo_->SetFocus();
  memo_->selectAll();
  KeyTo(form_.get(), Qt::Key_Space);
  EXPECT_EQ(principal_->ojear, 1);
  EXPECT_EQ(memo_->Text(), " ");
}

TEST_F(KelDBMemoTest, KeysMoveTheFocus) {
  Mostrar();
  memo_->SetFocus();
  KeyTo(form_.get(), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), abajo_);
  memo_->SetFocus();
  KeyTo(form_.get(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), abajo_);
}

// A selection dragged out of the memo whose button is released where the memo cannot see it (a
// box came up meanwhile, as when the field left refuses its value) ends at the next tick of the
// scroll that follows the drag: the memo rests.
TEST_F(KelDBMemoTest, ADragWhoseReleaseWentElsewhereEndsAndTheMemoRests) {
  tabla_.Edit();
  tabla_.FieldByName("NOTAS")->SetAsString(QStringLiteral("uno\ndos\ntres\ncuatro\ncinco\nseis\nsiete"));
  tabla_.Post();
  Mostrar();
  QWidget* viewport = memo_->viewport();
  const auto enviar = [viewport](QEvent::Type type, QPoint at) {
    QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  };
  // The ticks of the memo's timers.
  struct Ticks : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Timer) ++n;
      return false;
    }
    int n = 0;
  } ticks;
  memo_->installEventFilter(&ticks);
  enviar(QEvent::MouseButtonPress, QPoint(5, 5));
  enviar(QEvent::MouseMove, QPoint(5, viewport->height() + 40));
  // The release goes to the window's frame, not to the memo: no button is held any more.
  QTest::mouseRelease(memo_->window(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks.n > 0; }, 10000));
  const int primeros = ticks.n;
  QTest::qWait(600);
  EXPECT_EQ(ticks.n, primeros);
}

}  // namespace
}  // namespace ov::test

#include "keldbmemo_test.moc"
