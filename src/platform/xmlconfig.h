// XML configuration file: sections are elements under the root element, keys are their
// attributes. One document per file name is shared by the whole process, so every user of a
// file sees the others' changes and no update is lost.
#pragma once

#include <QString>

#include <memory>

namespace ov {

class TXMLConfig {
 public:
  // The process-wide configuration of the file (made absolute). A missing file starts with the
  // root "CONFIG"; a file that cannot be read reads as defaults and is copied to name + ".bak"
  // (at once, else before the first save replaces it).
  static std::shared_ptr<TXMLConfig> Open(const QString& fileName);
  ~TXMLConfig();
  TXMLConfig(const TXMLConfig&) = delete;
  TXMLConfig& operator=(const TXMLConfig&) = delete;

  const QString& FileName() const;
  // Why the file could not be read ("está vacío", "no es un XML válido (línea 1, columna 9)",
  // ...); empty when it was read or did not exist.
  QString LoadError() const;
  // Where an unreadable file is kept: FileName() + ".bak".
  QString BackupFileName() const;
  // The root element's name (an existing file keeps its own).
  QString RootName() const;

  // A section is an element under the root ("a/b" nests b in a); section and key names are
  // stored as XmlName gives them. A value is stored with what XML cannot carry escaped as
  // "_xHHHH_" and reads back as it was set. A missing section or key reads as def.
  QString GetValue(const QString& section, const QString& key, const QString& def) const;
  // Creates what is missing; the file is written by Flush.
  void SetValue(const QString& section, const QString& key, const QString& value);
  bool Modified() const;
  // Writes the document when modified, atomically: a failed save leaves the old file whole.
  // Raises EWriteError "No se puede guardar la configuración en <file>: <reason>".
  void Flush();

 private:
  struct Impl;
  explicit TXMLConfig(const QString& fileName);
  std::unique_ptr<Impl> d_;
};

// The name as an XML name: each character that is not an ASCII or Latin-1 letter, a digit, '_',
// '-' or '.' (or that may not start a name) becomes "_xHHHH_", its UTF-16 code in hex, and an
// underscore that would read as such an escape becomes "_x005F_", so two names never share one
// XML name. Ordinary names stay as they are; an empty name gives "_".
QString XmlName(const QString& name);

}  // namespace ov
