#include "platform/xmlconfig.h"

#include "platform/exceptions.h"
#include "platform/fileutils.h"

#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

namespace ov {

namespace {

// Letters that every XML reader takes in a name: ASCII and Latin-1 letters ("ª", "µ" and "º"
// are not among them).
bool IsNameStart(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' ||
         (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7);
}
bool IsXmlNameChar(QChar c) { return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-'; }

// Whether an XML 1.0 document can hold the code at i (the others not even as a character
// reference).
bool IsXmlChar(const QString& text, qsizetype i) {
  const char16_t u = text[i].unicode();
  if (u < 0x20) return u == u'\t' || u == u'\n' || u == u'\r';
  if (QChar::isHighSurrogate(u)) return i + 1 < text.size() && text[i + 1].isLowSurrogate();
  if (QChar::isLowSurrogate(u)) return i > 0 && text[i - 1].isHighSurrogate();
  return u != 0xFFFE && u != 0xFFFF;
}

bool IsHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// "_xHHHH_" at i: the escape of one UTF-16 code.
bool IsEscape(const QString& text, qsizetype i) {
  if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_') return false;
  return IsHex(text[i + 2]) && IsHex(text[i + 3]) && IsHex(text[i + 4]) && IsHex(text[i + 5]);
}

// Text in a form XML can carry: every code that must not stand there becomes "_xHHHH_", and
// an underscore that would read as such an escape becomes "_x005F_". In a name, also every code
// that is not a name character at its place.
QString EncodeXml(const QString& text, bool name) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const bool allowed = name ? (i == 0 ? IsNameStart(c) : IsXmlNameChar(c)) : IsXmlChar(text, i);
    if (allowed && !IsEscape(text, i)) {
      result += c;
    } else {
      result += QStringLiteral("_x") + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0') + u'_';
    }
  }
  return result;
}

QString DecodeXml(const QString& text) {
  QString result;
  result.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsEscape(text, i)) {
      result += QChar(char16_t(text.mid(i + 2, 4).toUShort(nullptr, 16)));
      i += 6;
    } else {
      result += text[i];
    }
  }
  return result;
}

}  // namespace

QString XmlName(const QString& name) { return name.isEmpty() ? QStringLiteral("_") : EncodeXml(name, true); }

struct TXMLConfig::Impl {
  QString fileName;
  mutable QMutex mutex;
  QDomDocument doc;
  bool modified = false;
  QString loadError;            // why the file on disk could not be read
  bool keepUnreadable = false;  // its copy is still to be made before the file is replaced

  QString Backup() const { return fileName + QStringLiteral(".bak"); }

  void Load() {
    QFile file(fileName);
    if (!file.exists()) {
      doc.appendChild(doc.createElement(QStringLiteral("CONFIG")));
      return;
    }
    QString error;
    int line = 0, column = 0;
    if (!file.open(QIODevice::ReadOnly)) {
      loadError = QStringLiteral("no se puede abrir: ") + file.errorString();
    } else if (file.size() == 0) {
      loadError = QStringLiteral("está vacío");
    } else if (!doc.setContent(&file, &error, &line, &column)) {
      loadError = QStringLiteral("no es un XML válido (línea %1, columna %2)").arg(line).arg(column);
    } else if (doc.documentElement().isNull()) {
      loadError = QStringLiteral("no tiene elemento raíz");
    } else {
      return;
    }
    qWarning("Configuración ilegible (%s): %s; se usan los valores por defecto", qUtf8Printable(fileName),
             qUtf8Printable(loadError));
    doc = QDomDocument();
    doc.appendChild(doc.createElement(QStringLiteral("CONFIG")));
    keepUnreadable = true;
    KeepUnreadable();
  }

  // Copies the unreadable file beside it; false when that fails (the copy is then retried
  // before the first save, which fails without it).
  bool KeepUnreadable() {
    DeleteFile(Backup());
    if (!CopyFile(fileName, Backup(), true)) return false;
    keepUnreadable = false;
    return true;
  }

  // The section's element; created when create is set, else null when missing.
  QDomElement Section(const QString& path, bool create) {
    QDomElement node = doc.documentElement();
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
      const QString name = XmlName(part);
      QDomElement child = node.firstChildElement(name);
      if (child.isNull()) {
        if (!create) return child;
        child = node.appendChild(doc.createElement(name)).toElement();
      }
      node = child;
    }
    return node;
  }

  void Save() {
    if (keepUnreadable && !KeepUnreadable()) Fail(QStringLiteral("no se puede copiar a ") + Backup());
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) Fail(file.errorString());
    // Settings and credentials are the user's alone, whatever the umask.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) Fail(file.errorString());
    const QByteArray bytes = doc.toByteArray(2);
    if (file.write(bytes) != bytes.size() || !file.commit()) Fail(file.errorString());
    modified = false;
  }

  [[noreturn]] void Fail(const QString& reason) const {
    throw EWriteError(QStringLiteral("No se puede guardar la configuración en %1: %2").arg(fileName, reason));
  }
};

std::shared_ptr<TXMLConfig> TXMLConfig::Open(const QString& fileName) {
  static QMutex mutex;
  static QHash<QString, std::shared_ptr<TXMLConfig>> configs;
  const QString path = ExpandFileName(fileName);
  QMutexLocker lock(&mutex);
  std::shared_ptr<TXMLConfig>& config = configs[path];
  if (!config) config.reset(new TXMLConfig(path));
  return config;
}

TXMLConfig::TXMLConfig(const QString& fileName) : d_(std::make_unique<Impl>()) {
  d_->fileName = fileName;
  d_->Load();
}

TXMLConfig::~TXMLConfig() = default;

const QString& TXMLConfig::FileName() const { return d_->fileName; }

QString TXMLConfig::LoadError() const { return d_->loadError; }

QString TXMLConfig::BackupFileName() const { return d_->Backup(); }

QString TXMLConfig::RootName() const {
  QMutexLocker lock(&d_->mutex);
  return d_->doc.documentElement().tagName();
}

QString TXMLConfig::GetValue(const QString& section, const QString& key, const QString& def) const {
  QMutexLocker lock(&d_->mutex);
  const QDomElement node = d_->Section(section, false);
  const QString name = XmlName(key);
  return node.isNull() || !node.hasAttribute(name) ? def : DecodeXml(node.attribute(name));
}

void TXMLConfig::SetValue(const QString& section, const QString& key, const QString& value) {
  QMutexLocker lock(&d_->mutex);
  QDomElement node = d_->Section(section, true);
  const QString name = XmlName(key);
  const QString stored = EncodeXml(value, false);
  if (node.hasAttribute(name) && node.attribute(name) == stored) return;
  node.setAttribute(name, stored);
  d_->modified = true;
}

bool TXMLConfig::Modified() const {
  QMutexLocker lock(&d_->mutex);
  return d_->modified;
}

void TXMLConfig::Flush() {
  QMutexLocker lock(&d_->mutex);
  if (d_->modified) d_->Save();
}

}  // namespace ov
