// Form layouts in the XML configuration: restored on the first show, saved on close, dotted keys
// of components, the restore handler's last word and sanitised section names.
#include "guitestsupport.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/xmlpropstorage.h"
#include "platform/make.h"
#include "platform/xmlconfig.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ov {

namespace {

// Each test has its own temporary directory, so layout files never reach another test.
class XmlPropStorageTest : public ::testing::Test {
 protected:
  // A form "FormClientes" with a detail panel and a layout storage on the file.
  struct Fixture {
    std::unique_ptr<TForm> form;
    TPanel* panel;
    TXMLPropStorage* storage;
  };
  // The form is 300x200 at (30, 30) with a 50-pixel bottom panel; "PanelDet.Height" names the
  // panel's Height, so the storage reads and writes a component's property under a dotted key.
  Fixture NewForm(const QString& file) {
    Fixture f;
    f.form.reset(CreateDesigned<TForm>(nullptr));
    f.form->SetName(QStringLiteral("FormClientes"));
    f.form->SetBounds(30, 30, 300, 200);
    f.panel = Make<TPanel>(f.form.get(), f.form.get(), QStringLiteral("PanelDet"));
    f.panel->SetAlign(alBottom);
    f.panel->SetHeight(50);
    f.panel->show();
    f.storage = new TXMLPropStorage(f.form.get());
    f.storage->SetSessionProperties(QStringLiteral("WindowState;Top;Width;Height;Left;PanelDet.Height"));
    f.storage->SetFileName(file);
    return f;
  }
  QString File(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

TEST_F(XmlPropStorageTest, ALayoutSavedOnCloseComesBackOnTheNextFirstShow) {
  const QString file = File(QStringLiteral("layout.xml"));
  {
    // This scope ends the first form before a second one opens on the same file.
    Fixture f = NewForm(file);
    ASSERT_TRUE(testing::ShowAndActivate(f.form.get(), QPoint(50, 60)));
    f.form->SetBounds(120, 80, 333, 222);
    f.panel->SetHeight(77);
    // Closing saves the layout; the posted events must run before the file exists.
    f.form->Close();
    testing::ProcessPosted();
    EXPECT_TRUE(QFile::exists(file));
  }
  Fixture again = NewForm(file);
  int restored = 0;
  again.storage->OnRestoreProperties = [&](QObject*) { ++restored; };
  // Nothing is restored before the first show, so the designed width still holds.
  EXPECT_EQ(again.form->Width(), 300);  // nothing before the first show
  again.form->Show();
  testing::ProcessPosted();
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(again.form->Width(), 333);
  EXPECT_EQ(again.form->Height(), 222);
  EXPECT_EQ(again.form->Left(), 120);
  EXPECT_EQ(again.form->Top(), 80);
  EXPECT_EQ(again.panel->Height(), 77);
  again.form->Hide();
  // Only the first show restores, so the count stays 1.
  again.form->Show();  // a later show restores nothing
  EXPECT_EQ(restored, 1);
}

TEST_F(XmlPropStorageTest, TheRestoreHandlerTurnsAMinimisedStateToNormal) {
  const QString file = File(QStringLiteral("min.xml"));
  {
    auto config = TXMLConfig::Open(file);
    config->SetValue(QStringLiteral("FormClientes"), QStringLiteral("WindowState"), QString::number(wsMinimized));
    config->SetValue(QStringLiteral("FormClientes"), QStringLiteral("Width"), QStringLiteral("280"));
  }
  Fixture f = NewForm(file);
  TWindowState seen = wsNormal;
  // The handler runs after the stored values are applied: it sees the minimised state and turns it
  // to normal, while the stored width of 280 still comes back.
  f.storage->OnRestoreProperties = [&](QObject*) {
    seen = f.form->WindowState();
    if (seen == wsMinimized) f.form->SetWindowState(wsNormal);
  };
  f.form->Show();
  testing::ProcessPosted();
  EXPECT_EQ(seen, wsMinimized);
  EXPECT_EQ(f.form->WindowState(), wsNormal);
  EXPECT_EQ(f.form->Width(), 280);
}

TEST_F(XmlPropStorageTest, DottedKeysSectionsAndTheActiveSwitch) {
  const QString file = File(QStringLiteral("keys.xml"));
  Fixture f = NewForm(file);
  // The '$' cannot appear in an XML element name, so the section is written as
  // TFormCabLinDet_x0024_2, with the character's code in hex.
  f.storage->SetRootNodePath(QStringLiteral("TFormCabLinDet$2"));
  EXPECT_EQ(f.storage->ReadInteger(QStringLiteral("PanelDet.Height"), 10), 10);
  // The write reaches the file at once, so the raw file can be read back right after it.
  f.storage->WriteInteger(QStringLiteral("PanelDet.Height"), 140);  // saved at once
  // A write with its own section goes to its own element under the root, not under the root path.
  f.storage->WriteString(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Usuario"), QStringLiteral("ANA"));

  QDomDocument doc;
  QFile raw(file);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  ASSERT_TRUE(bool(doc.setContent(&raw)));
  const QDomElement root = doc.documentElement();
  EXPECT_EQ(root.tagName(), QStringLiteral("CONFIG"));
  EXPECT_EQ(
      root.firstChildElement(QStringLiteral("TFormCabLinDet_x0024_2")).attribute(QStringLiteral("PanelDet.Height")),
      QStringLiteral("140"));
  EXPECT_EQ(root.firstChildElement(QStringLiteral("BASE_DE_DATOS")).attribute(QStringLiteral("Usuario")),
            QStringLiteral("ANA"));
  EXPECT_EQ(f.storage->ReadInteger(QStringLiteral("PanelDet.Height"), 10), 140);

  // While inactive, reads return the default and writes are dropped, so the 99 never replaces the
  // 140.
  f.storage->SetActive(false);  // inactive: defaults and no writes
  EXPECT_EQ(f.storage->ReadInteger(QStringLiteral("PanelDet.Height"), 10), 10);
  f.storage->WriteInteger(QStringLiteral("PanelDet.Height"), 99);
  f.storage->SetActive(true);
  EXPECT_EQ(f.storage->ReadInteger(QStringLiteral("PanelDet.Height"), 10), 140);
  // A key that is absent from its section returns the default given.
  EXPECT_EQ(f.storage->ReadString(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Grupo"), QStringLiteral("def")),
            QStringLiteral("def"));
}

// A size that is not positive (a damaged file) leaves the designed one, which is what is saved
// back; the other values of the layout still come back.
TEST_F(XmlPropStorageTest, AStoredSizeThatIsNotPositiveTakesTheDesignedSize) {
  // Zero, negative and the smallest int all count as not positive.
  for (const char* size : {"-5", "0", "-2147483648"}) {
    SCOPED_TRACE(size);
    const QString file = File(QStringLiteral("size%1.xml").arg(size));
    {
      auto config = TXMLConfig::Open(file);
      for (const char* key : {"Width", "Height", "PanelDet.Height"})
        config->SetValue(QStringLiteral("FormClientes"), QString::fromLatin1(key), QString::fromLatin1(size));
      // A valid Left beside the bad sizes must still be restored.
      config->SetValue(QStringLiteral("FormClientes"), QStringLiteral("Left"), QStringLiteral("70"));
      // The values are flushed, so they are in the file before the form reads it.
      config->Flush();
    }
    Fixture f = NewForm(file);
    f.form->Show();
    testing::ProcessPosted();
    EXPECT_EQ(f.form->Width(), 300);
    EXPECT_EQ(f.form->Height(), 200);
    EXPECT_EQ(f.form->Left(), 70);
    EXPECT_EQ(f.panel->Height(), 50);
    f.form->Close();
    testing::ProcessPosted();
    auto saved = TXMLConfig::Open(file);
    // The designed sizes, not the bad values, are written back on close.
    EXPECT_EQ(saved->GetValue(QStringLiteral("FormClientes"), QStringLiteral("Width"), QString()), "300");
    EXPECT_EQ(saved->GetValue(QStringLiteral("FormClientes"), QStringLiteral("Height"), QString()), "200");
    EXPECT_EQ(saved->GetValue(QStringLiteral("FormClientes"), QStringLiteral("PanelDet.Height"), QString()), "50");
  }
}

TEST_F(XmlPropStorageTest, WithoutAFileNothingIsRestoredOrSaved) {
  // With an empty file name, neither handler is called on show or on close, and every read returns
  // its default.
  Fixture f = NewForm(QString());
  int calls = 0;
  f.storage->OnRestoreProperties = [&](QObject*) { ++calls; };
  f.storage->OnSaveProperties = [&](QObject*) { ++calls; };
  ASSERT_TRUE(testing::ShowAndActivate(f.form.get()));
  f.form->Close();
  testing::ProcessPosted();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.storage->ReadString(QStringLiteral("Width"), QStringLiteral("x")), QStringLiteral("x"));
}

}  // namespace

}  // namespace ov
