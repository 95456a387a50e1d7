// XML configuration file: sections, keys, defaults, sharing within the process and safe saves.
#include "platform/exceptions.h"
#include "platform/xmlconfig.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <string_view>

using namespace ov;
using namespace std::literals;

namespace {

QByteArray ReadBytes(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// The document is static, so it outlives the element returned from it. Each call replaces its
// content, so only the element from the latest call matches a file.
QDomElement RootOf(const QString& fileName) {
  static QDomDocument doc;
  doc.setContent(ReadBytes(fileName));
  return doc.documentElement();
}

// A fresh copy of the file, read as another process would.
std::shared_ptr<TXMLConfig> Reread(const QString& fileName) {
  // The counter gives each copy a new name (.copy1, .copy2, …). QFile::copy never meets an
  // existing target, and Open gets a path the process has not opened before. That gives a separate
  // instance read from disk, not the one shared with the writer.
  static int copies = 0;
  const QString copy = fileName + QStringLiteral(".copy%1").arg(++copies);
  QFile::copy(fileName, copy);
  return TXMLConfig::Open(copy);
}

class XmlConfigTest : public ::testing::Test {
 protected:
  // The QTemporaryDir member removes the directory and every file in it when the fixture is
  // destroyed, so each test starts empty.
  QString File(const QString& name) const { return dir_.filePath(name); }
  QTemporaryDir dir_;
};

// Sections become child elements of the root and keys become their attributes. Here the root is
// CONFIG because the file did not exist. Values, including non-ASCII text, reach disk only on
// Flush.
TEST_F(XmlConfigTest, ValuesRoundTripThroughTheFile) {
  const QString name = File(QStringLiteral("ovanta.xml"));
  auto config = TXMLConfig::Open(name);
  EXPECT_EQ(config->RootName(), QStringLiteral("CONFIG"));
  config->SetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Conexion"),
                   QStringLiteral("localhost:/db/ñandú.fdb"));
  config->SetValue(QStringLiteral("DEBUG"), QStringLiteral("Desarrollando"), QStringLiteral("S"));
  config->SetValue(QStringLiteral("FormClientes"), QStringLiteral("PanelDet.Height"), QStringLiteral("120"));
  EXPECT_FALSE(QFile::exists(name));  // written by Flush only
  config->Flush();
  // A successful Flush clears the modified flag.
  EXPECT_FALSE(config->Modified());

  const QDomElement root = RootOf(name);
  EXPECT_EQ(root.tagName(), QStringLiteral("CONFIG"));
  EXPECT_EQ(root.firstChildElement(QStringLiteral("DEBUG")).attribute(QStringLiteral("Desarrollando")),
            QStringLiteral("S"));
  EXPECT_EQ(root.firstChildElement(QStringLiteral("FormClientes")).attribute(QStringLiteral("PanelDet.Height")),
            QStringLiteral("120"));

  // Reading through a copy proves the values came from the file and not from the object that set
  // them.
  auto again = Reread(name);
  EXPECT_EQ(again->GetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Conexion"), QString()),
            QStringLiteral("localhost:/db/ñandú.fdb"));
  EXPECT_EQ(again->GetValue(QStringLiteral("FormClientes"), QStringLiteral("PanelDet.Height"), QString()),
            QStringLiteral("120"));
}

// GetValue returns the default only when the section or key is absent. An attribute that exists
// but is empty returns "".
TEST_F(XmlConfigTest, MissingSectionsAndKeysGiveTheDefault) {
  const QString name = File(QStringLiteral("defaults.xml"));
  WriteBytes(name, "<CONFIG><DEBUG NivelDebug=\"\"/></CONFIG>");
  auto config = TXMLConfig::Open(name);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"DEBUG", "NivelDebug", ""},       // present and empty: not the default
      {"DEBUG", "Desarrollando", "N"},   // key missing
      {"EMAIL", "Servidor", "N"},        // section missing
      {"DEBUG/Sub", "NivelDebug", "N"},  // nested section missing
  };
  for (const Case& c : cases) {
    // The streamed section/key names the failing case.
    EXPECT_EQ(config->GetValue(QString::fromUtf8(c.section), QString::fromUtf8(c.key), QStringLiteral("N")),
              QString::fromUtf8(c.expected))
        << c.section << "/" << c.key;
  }
  // Looking up a missing section or key must not add it to the document.
  EXPECT_FALSE(config->Modified());  // reading creates nothing
}

// A root element read from the file keeps its name. Setting a key that already exists changes the
// attribute in place, so the section element is not duplicated.
TEST_F(XmlConfigTest, AnExistingRootIsKept) {
  const QString name = File(QStringLiteral("root.xml"));
  WriteBytes(name, "<?xml version=\"1.0\"?><Ovanta><INTERFAZ Tema=\"claro\"/></Ovanta>");
  auto config = TXMLConfig::Open(name);
  EXPECT_EQ(config->RootName(), QStringLiteral("Ovanta"));
  EXPECT_EQ(config->GetValue(QStringLiteral("INTERFAZ"), QStringLiteral("Tema"), QString()), QStringLiteral("claro"));
  config->SetValue(QStringLiteral("INTERFAZ"), QStringLiteral("Tema"), QStringLiteral("oscuro"));
  config->Flush();
  const QDomElement root = RootOf(name);
  EXPECT_EQ(root.tagName(), QStringLiteral("Ovanta"));
  EXPECT_EQ(root.elementsByTagName(QStringLiteral("INTERFAZ")).size(), 1);
}

// Two paths to one file, one spelled with "/./", give the same object. Changes from both users
// therefore meet in one document. If the objects were separate, the later Flush would write a
// document without the other's FormA key.
TEST_F(XmlConfigTest, TwoUsersOfOneFileLoseNoUpdate) {
  const QString name = File(QStringLiteral("shared.xml"));
  auto startUp = TXMLConfig::Open(name);
  auto form = TXMLConfig::Open(dir_.path() + QStringLiteral("/./shared.xml"));
  EXPECT_EQ(startUp, form);
  startUp->SetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Usuario"), QStringLiteral("ANA"));
  form->SetValue(QStringLiteral("FormA"), QStringLiteral("Width"), QStringLiteral("640"));
  form->Flush();
  startUp->SetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Grupo"), QStringLiteral("VENTAS"));
  startUp->Flush();
  auto disk = Reread(name);
  EXPECT_EQ(disk->GetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Usuario"), QString()),
            QStringLiteral("ANA"));
  EXPECT_EQ(disk->GetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Grupo"), QString()),
            QStringLiteral("VENTAS"));
  EXPECT_EQ(disk->GetValue(QStringLiteral("FormA"), QStringLiteral("Width"), QString()), QStringLiteral("640"));
}

// The file size limit makes the write fail as a full disk would (root ignores permissions).
class FileSizeLimit {
 public:
  // SIGXFSZ is ignored so that writing past the limit fails with an error instead of ending the
  // process. The old limit and handler are saved and put back by the destructor.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

// A save that cannot be written throws EWriteError whose message starts with the Spanish text and
// the file name. The file keeps its old bytes, and the change stays pending.
TEST_F(XmlConfigTest, AFailedSaveLeavesTheOldFileAndRaises) {
  const QString name = File(QStringLiteral("full.xml"));
  auto config = TXMLConfig::Open(name);
  config->SetValue(QStringLiteral("DEBUG"), QStringLiteral("NivelDebug"), QStringLiteral("tlTrace"));
  config->Flush();
  const QByteArray before = ReadBytes(name);
  // With 4000 characters the new content is far larger than the old file plus the 100 bytes the
  // limit allows, so the write must cross the limit.
  config->SetValue(QStringLiteral("EMAIL"), QStringLiteral("Firma"), QString(4000, u'x'));
  {
    // The limit lasts only for this block, so the Flush further down has room again.
    FileSizeLimit limit(before.size() + 100);
    try {
      config->Flush();
      // This is reached only if Flush returns without throwing.
      ADD_FAILURE() << "the save did not fail";
    } catch (const EWriteError& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No se puede guardar la configuración en ") + name))
          << e.what();
    }
  }
  // The old file is byte-for-byte unchanged after the failed write.
  EXPECT_EQ(ReadBytes(name), before);
  EXPECT_TRUE(config->Modified());
  config->Flush();  // room again: the change was kept
  EXPECT_EQ(Reread(name)->GetValue(QStringLiteral("EMAIL"), QStringLiteral("Firma"), QString()).size(), 4000);
}

// A file that is not well-formed reads as empty: defaults are returned and the root is CONFIG. The
// broken bytes stay on disk until the first save. That save copies them to name.bak, and later
// saves leave that copy alone.
TEST_F(XmlConfigTest, AnUnreadableFileIsKeptBesideBeforeTheFirstSave) {
  const QString name = File(QStringLiteral("roto.xml"));
  // The unfinished "<roto" makes the document not well-formed.
  const QByteArray handEdited = "<CONFIG><BASE_DE_DATOS Conexion=\"srv:/db.fdb\"><roto";
  WriteBytes(name, handEdited);
  auto config = TXMLConfig::Open(name);
  EXPECT_EQ(config->GetValue(QStringLiteral("BASE_DE_DATOS"), QStringLiteral("Conexion"), QStringLiteral("def")),
            QStringLiteral("def"));
  EXPECT_EQ(config->RootName(), QStringLiteral("CONFIG"));
  EXPECT_EQ(ReadBytes(name), handEdited);  // reading changes nothing on disk
  config->SetValue(QStringLiteral("DEBUG"), QStringLiteral("Desarrollando"), QStringLiteral("N"));
  config->Flush();
  EXPECT_EQ(ReadBytes(name + QStringLiteral(".bak")), handEdited);
  EXPECT_EQ(RootOf(name).tagName(), QStringLiteral("CONFIG"));

  config->SetValue(QStringLiteral("DEBUG"), QStringLiteral("Desarrollando"), QStringLiteral("S"));
  config->Flush();  // later saves leave the kept copy alone
  EXPECT_EQ(ReadBytes(name + QStringLiteral(".bak")), handEdited);
}

// Characters that can stand in an XML name are kept, such as letters (accented ones too), '.', '-'
// and '_'. Any other character becomes _xHHHH_ with four upper-case hex digits of its code, for
// example '$' (U+0024) becomes _x0024_. A leading digit is escaped as well. The '_' of a literal
// "_x" becomes _x005F_, so "A_x0024_" cannot collide with the name of "A$". The empty name becomes
// "_".
TEST_F(XmlConfigTest, NamesBecomeXmlNamesThatNoOtherNameShares) {
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"BASE_DE_DATOS", "BASE_DE_DATOS"},
      {"PanelDet.Height", "PanelDet.Height"},
      {"Categoría-2", "Categoría-2"},
      {"Form$1", "Form_x0024_1"},
      {"1Form", "_x0031_Form"},
      {"Mi form", "Mi_x0020_form"},
      {"Nºª", "N_x00BA__x00AA_"},
      {"A_x0024_", "A_x005F_x0024_"},
      {"", "_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlName(QString::fromUtf8(c.name)), QString::fromUtf8(c.expected)) << c.name;
  }
}

// The explicit size keeps an embedded NUL and unpaired surrogates that a NUL-terminated read would
// cut or lose.
QString Utf16(std::u16string_view text) { return QString::fromUtf16(text.data(), text.size()); }

// Values and names that XML cannot carry as they are: the file stays readable and each value
// reads back as it was set, under its own name.
TEST_F(XmlConfigTest, AnyValueAndNameSurviveASaveAndAReload) {
  const QString name = File(QStringLiteral("raros.xml"));
  struct Case {
    QString section, key, value;
  } cases[] = {
      {"BASE_DE_DATOS", "Conexion", "srv:/db.fdb"},
      {"BASE_DE_DATOS", "Clave",
       Utf16(u"a\x01"
             u"b\x1B"
             u"c\x7F\x85\0d"sv)},
      {"EMAIL", "Firma", "línea 1\r\nlínea 2\ttab <&\"'>"},
      {"EMAIL", "Raros", Utf16(u"\uFFFE\uFFFF\xD800 suelto \U0001F600 \xDC00"sv)},
      {"EMAIL", "Parece", "_x0041_ y _x_ y _x12_"},
      {"Año ª", "Nº", "primero"},
      {"FormµA/Sub", "Máx.µ", "anidado"},
      {"Form$1", "Top left", "uno"},
      {"Form_x0024_1", "Top_x0020_left", "otro"},
      {"Form_1", "Top_left", "y otro"},
      {"1", "-", "cifra y guion"},
  };
  {
    // The config is released at the end of this block; Reread below works on a copy.
    auto config = TXMLConfig::Open(name);
    for (const Case& c : cases) config->SetValue(c.section, c.key, c.value);
    config->Flush();
  }
  QDomDocument doc;
  QString error;
  // The saved file must parse as XML even with control characters, noncharacters and lone
  // surrogates in the values.
  ASSERT_TRUE(doc.setContent(ReadBytes(name), &error)) << error.toStdString();
  auto again = Reread(name);
  for (const Case& c : cases) {
    EXPECT_EQ(again->GetValue(c.section, c.key, QStringLiteral("def")), c.value)
        << c.section.toStdString() << "/" << c.key.toStdString();
  }
  // Opening and reading a well-formed file creates no .bak beside it.
  EXPECT_FALSE(QFile::exists(again->FileName() + QStringLiteral(".bak")));
  // Setting a value equal to the stored one does not mark the config modified.
  again->SetValue(cases[1].section, cases[1].key, cases[1].value);
  EXPECT_FALSE(again->Modified());  // the same value again changes nothing
}

}  // namespace
