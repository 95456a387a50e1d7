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

bool IsNameStart(QChar c) { return c.isLetter() || c == u'_'; }
bool IsNameChar(QChar c) {
  return IsNameStart(c) || c.isDigit() || c == u'.' || c == u'-';
}

}  // namespace

QString SanitizedXmlName(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("_");
  QString result = name;
  for (qsizetype i = 0; i < result.size(); ++i) {
    if (!(i == 0 ? IsNameStart(result[i]) : IsNameChar(result[i]))) result[i] = u'_';
  }
  return result;
}

struct TXMLConfig::Impl {
  QString fileName;
  mutable QMutex mutex;
  QDomDocument doc;
  bool modified = false;
  QString loadError;             // why the file on disk could not be read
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
    qWarning("Configuración ilegible (%s): %s; se usan los valores por defecto",
             qUtf8Printable(fileName), qUtf8Printable(loadError));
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
      const QString name = SanitizedXmlName(part);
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
    const QByteArray bytes = doc.toByteArray(2);
    if (file.write(bytes) != bytes.size() || !file.commit()) Fail(file.errorString());
    modified = false;
  }

  [[noreturn]] void Fail(const QString& reason) const {
    throw EWriteError(QStringLiteral("No se puede guardar la configuración en %1: %2")
                          .arg(fileName, reason));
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

QString TXMLConfig::GetValue(const QString& section, const QString& key,
                             const QString& def) const {
  QMutexLocker lock(&d_->mutex);
  const QDomElement node = d_->Section(section, false);
  const QString name = SanitizedXmlName(key);
  return node.isNull() || !node.hasAttribute(name) ? def : node.attribute(name);
}

void TXMLConfig::SetValue(const QString& section, const QString& key, const QString& value) {
  QMutexLocker lock(&d_->mutex);
  QDomElement node = d_->Section(section, true);
  const QString name = SanitizedXmlName(key);
  if (node.hasAttribute(name) && node.attribute(name) == value) return;
  node.setAttribute(name, value);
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
