// Windows under a real window manager: openbox on Xvfb, read back through the X server (the
// transient-for property and the stacking order), not through Qt. The outer test starts the
// server and the manager and runs the scene in another process of this suite on the xcb platform;
// it is skipped where the tools are missing.
#include "guitestsupport.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/menus.h"
#include "platform/gui/screen.h"
#include "platform/gui/xmlpropstorage.h"
#include "test_gui_controls.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ov {
namespace {

// The scene's screen size ("1366x768"), set by the outer test.
const char* const kScene = "OV_WM_SCENE";
// A panel of the window manager at the bottom: the work area is smaller than the screen.
constexpr int kPanel = 48;

QRect SceneScreen() {
  const QStringList size = qEnvironmentVariable(kScene).split(u'x');
  return size.size() == 2 ? QRect(0, 0, size[0].toInt(), size[1].toInt()) : QRect();
}

// A picture of the whole screen, named after the screen's size.
void Picture(const QString& name) {
  testing::SaveScreenshot(QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                          name + u'-' + qEnvironmentVariable(kScene));
}

// The output of a tool; empty when it fails.
QString Tool(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(5000) || process.exitCode() != 0) return {};
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Processes events until the condition holds (at most 60 s, or the time given: a bound for a
// condition that never comes, which a loaded machine's window manager reaches in seconds).
bool WaitFor(const std::function<bool()>& condition, int ms = 60000) {
  const QDeadlineTimer deadline(ms);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// The window ids an X property of a window (or of the root) lists.
QList<WId> Windows(const QStringList& xpropArguments) {
  QList<WId> ids;
  const QString text = Tool(QStringLiteral("xprop"), xpropArguments);
  const int hash = int(text.indexOf(u'#'));
  if (hash < 0) return ids;
  static const QRegularExpression number(QStringLiteral("0x[0-9a-fA-F]+"));
  for (const QRegularExpressionMatch& m : number.globalMatch(text.mid(hash)))
    ids << m.captured().toULongLong(nullptr, 16);
  return ids;
}

WId TransientFor(QWidget* window) {
  const QList<WId> ids =
      Windows({QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("WM_TRANSIENT_FOR")});
  return ids.isEmpty() ? 0 : ids.first();
}

// The managed windows from the bottom to the top.
QList<WId> Stacking() { return Windows({QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}); }

bool Above(QWidget* upper, QWidget* lower) {
  const QList<WId> stack = Stacking();
  const qsizetype up = stack.indexOf(upper->winId()), low = stack.indexOf(lower->winId());
  return up >= 0 && low >= 0 && up > low;
}

// The window's frame on the screen as the X server has it: its inside and the manager's frame
// around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
QRect FrameOnScreen(QWidget* window) {
  const QString info = Tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
  const auto value = [&info](const char* key) {
    const QRegularExpression re(QString::fromLatin1(key) + QStringLiteral(":\\s+(-?\\d+)"));
    return re.match(info).captured(1).toInt();
  };
  const QRect inside(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
  const QString extents =
      Tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), "_NET_FRAME_EXTENTS"});
  const QStringList e = extents.section(u'=', 1).split(u',');
  if (e.size() != 4) return inside;
  return inside.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                         e[3].trimmed().toInt());
}

// Lets the window manager and the program handle what a tool sent.
void Settle() {
  const QDeadlineTimer deadline(300);
  while (!deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Shown, framed by the manager and drawn.
bool Managed(QWidget* window) {
  return WaitFor([window] { return window->isVisible() && window->frameGeometry() != window->geometry(); });
}

std::unique_ptr<TForm> Form(const QString& caption, const QRect& bounds) {
  std::unique_ptr<TForm> form(CreateDesigned<TForm>(nullptr));
  form->SetCaption(caption);
  form->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
  return form;
}

// A real click on the screen, through the X server.
void Click(QPoint global) {
  Tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                   QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
}

// The scene, run by the outer test in its own process on the xcb platform.
TEST(WindowManagerScene, WindowsBelongToTheirWindowCascadeAndFitTheWorkArea) {
  if (!qEnvironmentVariableIsSet(kScene)) GTEST_SKIP() << "runs inside WindowManagerTest";
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const QRect area = Screen()->WorkAreaRect();
  ASSERT_EQ(area, SceneScreen().adjusted(0, 0, 0, -kPanel));

  std::unique_ptr<TForm> main(Application()->CreateForm<TForm>());
  main->SetCaption(QStringLiteral("Principal"));
  main->SetBounds(0, 0, 760, 420);
  auto* menu = new TMainMenu(main.get());
  TMenuItem* file = NewItem(main.get(), QStringLiteral("&Archivo"));
  file->Add(NewItem(main.get(), QStringLiteral("Salir")));
  menu->Items()->Add(file);
  main->SetMenu(menu);
  main->Show();
  ASSERT_TRUE(Managed(main.get()));

  // Two windows asked for the same place: the second opens down and to the right.
  auto first = Form(QStringLiteral("Primera"), {300, 200, 400, 300});
  auto second = Form(QStringLiteral("Segunda"), {300, 200, 400, 300});
  auto* edit1 = Place<TTestEdit>(second.get(), second.get(), 10, 10, 100, 24);
  auto* edit2 = Place<TTestEdit>(second.get(), second.get(), 10, 40, 100, 24);
  first->Show();
  ASSERT_TRUE(Managed(first.get()));
  second->Show();
  ASSERT_TRUE(Managed(second.get()));
  EXPECT_NE(second->frameGeometry().topLeft(), first->frameGeometry().topLeft());
  EXPECT_EQ(second->frameGeometry().topLeft() - first->frameGeometry().topLeft(), QPoint(24, 24));
  for (TForm* form : {first.get(), second.get()}) {
    SCOPED_TRACE(form->Caption().toStdString());
    EXPECT_EQ(TransientFor(form), main->winId());
  }

  // A click on the main window's empty area brings it to the front, and its windows with it.
  Click(main->mapToGlobal(QPoint(30, main->height() - 30)));
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
  EXPECT_TRUE(WaitFor([&] { return Above(first.get(), main.get()) && Above(second.get(), main.get()); }))
      << "stacking from the bottom: "
      << Tool(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"}).toStdString();
  Picture(QStringLiteral("windowmanager-stacking"));

  // A dialog about the second window belongs to it; afterwards that window is in front with the
  // focus where it was.
  Click(second->mapToGlobal(QPoint(second->width() - 20, second->height() - 20)));
  ASSERT_TRUE(WaitFor([&] { return second->isActiveWindow(); }));
  edit2->SetFocus();
  ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == edit2; }));
  const auto dialog = [&](TForm* about) {
    std::unique_ptr<TForm> box(CreateDesigned<TForm>(nullptr));
    box->SetCaption(QStringLiteral("Mensaje"));
    box->SetBorderStyle(bsDialog);
    box->SetBounds(0, 0, 300, 150);
    box->SetPosition(poScreenCenter);
    testing::ModalDriver::Instance().Next([&, about](QWidget& shown) {
      EXPECT_TRUE(Managed(&shown));
      EXPECT_EQ(TransientFor(&shown), about->winId()) << about->Caption().toStdString();
      EXPECT_TRUE(WaitFor([&] { return Above(&shown, about); }));
      box->SetModalResult(mrOk);
    });
    box->ShowModal();
  };
  dialog(second.get());
  EXPECT_TRUE(WaitFor([&] { return second->isActiveWindow() && QApplication::focusWidget() == edit2; }));
  EXPECT_TRUE(Above(second.get(), first.get()));
  EXPECT_NE(QApplication::focusWidget(), edit1);

  // A message right after another dialog is about the same window, whichever the window manager
  // had active a moment before; the focus comes back to that window.
  {
    std::unique_ptr<TForm> earlier(CreateDesigned<TForm>(nullptr));
    earlier->SetBorderStyle(bsDialog);
    earlier->SetBounds(0, 0, 300, 150);
    testing::ModalDriver::Instance().Next([&](QWidget& shown) {
      EXPECT_TRUE(Managed(&shown));
      earlier->SetModalResult(mrOk);
    });
    earlier->ShowModal();
    dialog(second.get());
  }
  EXPECT_TRUE(WaitFor([&] { return second->isActiveWindow() && QApplication::focusWidget() == edit2; }));

  // A chooser keeps its form disabled while it shows: it belongs to that form, stays in front of
  // it after Alt+Tab and after a dialog over it, and takes the keyboard when the form is chosen.
  {
    std::unique_ptr<TForm> chooser(CreateDesigned<TForm>(second.get()));
    chooser->SetCaption(QStringLiteral("Selección"));
    chooser->SetBounds(340, 240, 360, 240);
    auto* grid = Place<TTestEdit>(chooser.get(), chooser.get(), 10, 10, 200, 24);
    chooser->SetActiveControl(grid);
    second->SetEnabled(false);
    chooser->Show();
    dialog(chooser.get());  // the filter dialog of a chooser opens as it shows
    ASSERT_TRUE(Managed(chooser.get()));
    EXPECT_EQ(TransientFor(chooser.get()), second->winId());
    EXPECT_TRUE(WaitFor([&] { return chooser->isActiveWindow() && Above(chooser.get(), second.get()); }));
    Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+Tab")});
    Settle();
    EXPECT_TRUE(WaitFor([&] { return chooser->isActiveWindow() && QApplication::focusWidget() == grid; }));
    EXPECT_TRUE(Above(chooser.get(), second.get()));
    Picture(QStringLiteral("windowmanager-seleccion"));
    // Closed, its form is enabled and in front again with its focus.
    chooser->Close();
    second->SetEnabled(true);
    second->Show();
    EXPECT_TRUE(WaitFor([&] { return second->isActiveWindow() && QApplication::focusWidget() == edit2; }));
  }

  // Closing the main window asks each window first, in front of it; a refusal keeps the program
  // open and closes nothing.
  {
    bool stored = false;
    first->OnClose = [&](QObject*, TCloseAction&) { stored = true; };
    auto document = Form(QStringLiteral("Documento"), {420, 120, 400, 300});
    document->OnCloseQuery = [&](QObject*, bool& canClose) {
      std::unique_ptr<TForm> question(CreateDesigned<TForm>(nullptr));
      question->SetBorderStyle(bsDialog);
      question->SetBounds(0, 0, 300, 150);
      question->SetPosition(poScreenCenter);
      testing::ModalDriver::Instance().Next([&](QWidget& shown) {
        EXPECT_TRUE(Managed(&shown));
        EXPECT_EQ(TransientFor(&shown), document->winId());
        EXPECT_TRUE(WaitFor([&] { return Above(&shown, document.get()); }));
        Picture(QStringLiteral("windowmanager-cerrar"));
        question->SetModalResult(mrCancel);
      });
      canClose = question->ShowModal() == mrOk;
    };
    document->Show();
    ASSERT_TRUE(Managed(document.get()));
    Click(main->mapToGlobal(QPoint(30, main->height() - 30)));
    ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
    Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
    EXPECT_TRUE(WaitFor([&] { return document->isActiveWindow(); }));
    Settle();
    EXPECT_FALSE(Application()->Terminated());
    EXPECT_FALSE(stored);
    for (TForm* form : {main.get(), first.get(), second.get(), document.get()}) EXPECT_TRUE(form->isVisible());
    first->OnClose = nullptr;
  }

  // A message over the main window leaves the keyboard with it: Alt+A opens its menu.
  Click(main->mapToGlobal(QPoint(30, main->height() - 30)));
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
  dialog(main.get());
  ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
  Tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+a")});
  EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();

  // A window taller than the work area opens inside it, title bar and frame included.
  auto tall = Form(QStringLiteral("Alta"), {0, 0, 760, 740});
  tall->SetPosition(poScreenCenter);
  tall->Show();
  ASSERT_TRUE(Managed(tall.get()));
  EXPECT_TRUE(area.contains(tall->frameGeometry())) << ::testing::PrintToString(tall->frameGeometry());

  // What a layout keeps: the frame's place of the normal window, also when it was maximised or
  // is hidden, so that the window comes back exactly there.
  const QRect normal = first->NormalBounds();
  EXPECT_EQ(normal.topLeft(), first->frameGeometry().topLeft());
  first->SetWindowState(wsMaximized);
  ASSERT_TRUE(WaitFor([&] { return first->geometry().width() > normal.width(); }));
  EXPECT_EQ(first->NormalBounds(), normal);
  first->SetWindowState(wsNormal);
  ASSERT_TRUE(WaitFor([&] { return first->BoundsRect() == normal; }));
  first->Hide();
  EXPECT_EQ(first->NormalBounds(), normal);
  first->SetBounds(normal.x(), normal.y(), normal.width(), normal.height());
  first->Show();
  ASSERT_TRUE(Managed(first.get()));
  EXPECT_TRUE(WaitFor([&] { return first->frameGeometry().topLeft() == normal.topLeft(); }))
      << ::testing::PrintToString(first->frameGeometry()) << " " << ::testing::PrintToString(normal);
}

// The main window closed maximised comes back maximised within the work area, and
// un-maximised its whole frame, title bar included, is inside it. As the program's main form
// does, the layout is restored on the window's first show and saved when it closes.
TEST(WindowManagerScene, AMainWindowClosedMaximisedComesBackInsideTheWorkArea) {
  if (!qEnvironmentVariableIsSet(kScene)) GTEST_SKIP() << "runs inside WindowManagerTest";
  const QRect area = Screen()->WorkAreaRect();
  QTemporaryDir dir;
  // The form and its layout storage, which restores the layout on the first show and saves it
  // when the form hides.
  const auto open = [&] {
    std::unique_ptr<TForm> main(Application()->CreateForm<TForm>());
    main->SetCaption(QStringLiteral("Principal"));
    main->SetBounds(200, 150, 760, 420);
    auto* storage = new TXMLPropStorage(main.get());
    storage->SetFileName(dir.filePath(QStringLiteral("layout.xml")));
    storage->SetRootNodePath(QStringLiteral("Principal"));
    storage->SetSessionProperties(QStringLiteral("WindowState;Top;Width;Height;Left"));
    main->Show();
    EXPECT_TRUE(Managed(main.get()));
    return main;
  };
  const auto maximised = [&](TForm* main) {
    return main->WindowState() == wsMaximized && FrameOnScreen(main) == area && main->frameGeometry() == area;
  };
  // The first session ends maximised; the second starts and ends so, never normal.
  for (int session = 1; session <= 2; ++session) {
    SCOPED_TRACE(session);
    const std::unique_ptr<TForm> main = open();
    ASSERT_EQ(Application()->MainForm(), main.get());
    if (session == 1) main->SetWindowState(wsMaximized);
    ASSERT_TRUE(WaitFor([&] { return maximised(main.get()); }))
        << ::testing::PrintToString(FrameOnScreen(main.get())) << ::testing::PrintToString(main->frameGeometry());
    main->Hide();
  }
  const std::unique_ptr<TForm> main = open();
  EXPECT_TRUE(WaitFor([&] { return maximised(main.get()); }))
      << ::testing::PrintToString(FrameOnScreen(main.get())) << ::testing::PrintToString(main->frameGeometry());
  Picture(QStringLiteral("windowmanager-maximizada"));
  main->SetWindowState(wsNormal);
  ASSERT_TRUE(WaitFor([&] { return FrameOnScreen(main.get()).width() < area.width(); }));
  EXPECT_TRUE(WaitFor([&] { return main->frameGeometry().topLeft() == QPoint(200, 150); }))
      << ::testing::PrintToString(main->frameGeometry());
  EXPECT_TRUE(area.contains(FrameOnScreen(main.get()))) << ::testing::PrintToString(FrameOnScreen(main.get()));
  Picture(QStringLiteral("windowmanager-restaurada"));
}

// A main window placed low before any frame was known (its stored place, fitted without the frame)
// is fitted again once the window manager framed it: its status bar shows.
TEST(WindowManagerScene, AMainWindowPlacedBeforeItsFrameWasKnownFitsWithIt) {
  if (!qEnvironmentVariableIsSet(kScene)) GTEST_SKIP() << "runs inside WindowManagerTest";
  const QRect area = Screen()->WorkAreaRect();
  const std::unique_ptr<TForm> main(Application()->CreateForm<TForm>());
  ASSERT_EQ(Application()->MainForm(), main.get());
  main->SetCaption(QStringLiteral("Principal"));
  main->SetBounds(area.left() + 100, area.bottom() + 1 - 420, 600, 420);
  main->Show();
  EXPECT_TRUE(Managed(main.get()));
  EXPECT_TRUE(WaitFor([&] { return area.contains(FrameOnScreen(main.get())); }))
      << ::testing::PrintToString(FrameOnScreen(main.get())) << ::testing::PrintToString(area);
}

// Starts Xvfb and openbox on a free display of the size and runs the scene there.
void RunScene(const QSize& size) {
  QTemporaryDir dir;
  QFile rc(dir.filePath(QStringLiteral("rc.xml")));
  ASSERT_TRUE(rc.open(QIODevice::WriteOnly));
  rc.write(QStringLiteral("<?xml version=\"1.0\"?><openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                          "<margins><top>0</top><bottom>%1</bottom><left>0</left><right>0</right></margins>"
                          "<keyboard><keybind key=\"A-Tab\"><action name=\"NextWindow\"/></keybind>"
                          "<keybind key=\"A-F4\"><action name=\"Close\"/></keybind></keyboard>"
                          "</openbox_config>")
               .arg(kPanel)
               .toUtf8());
  rc.close();
  QProcess server, manager;
  const auto stop = qScopeGuard([&] {
    for (QProcess* p : {&manager, &server}) {
      p->terminate();
      if (!p->waitForFinished(3000)) p->kill();
    }
  });
  const QString sizeText = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
  // The server takes a free display and writes its number when it is ready.
  server.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                sizeText + QStringLiteral("x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
  ASSERT_TRUE(server.waitForStarted());
  // A loaded machine may take a while to start the server.
  ASSERT_TRUE(WaitFor([&] { return server.canReadLine(); }, 60000));
  const QString name = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), name);
  manager.setProcessEnvironment(environment);
  manager.start(QStringLiteral("openbox"), {QStringLiteral("--config-file"), rc.fileName()});
  ASSERT_TRUE(manager.waitForStarted());
  // Each try reads the work area whole: a slow xprop is waited for, never started again over itself.
  ASSERT_TRUE(WaitFor(
      [&] {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
        probe.waitForFinished(30000);
        return QString::fromLocal8Bit(probe.readAllStandardOutput()).contains(QString::number(size.height() - kPanel));
      },
      120000))
      << "openbox " << (manager.state() == QProcess::Running ? "runs" : "ended");

  QProcess scene;
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QLatin1String(kScene), sizeText);
  scene.setProcessEnvironment(environment);
  scene.setProcessChannelMode(QProcess::MergedChannels);
  scene.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WindowManagerScene.*"), QStringLiteral("--gtest_brief=1")});
  // The scene ends by itself, however long a loaded machine takes; the test's own limit bounds it.
  ASSERT_TRUE(scene.waitForFinished(-1));
  EXPECT_EQ(scene.exitCode(), 0) << scene.readAll().toStdString();
}

TEST(WindowManagerTest, WindowsBelongToTheirWindowCascadeAndFitTheWorkArea) {
  for (const char* tool : {"Xvfb", "openbox", "xprop", "xdotool", "xwininfo"})
    if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
      GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
  for (const QSize size : {QSize(1366, 768), QSize(1920, 1080)}) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
    RunScene(size);
  }
}

}  // namespace
}  // namespace ov
