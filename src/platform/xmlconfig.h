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

  // A section is an element under the root ("a/b" nests b in a); names that are not valid XML
  // names are sanitised (SanitizedXmlName). A missing section or key reads as def.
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

// The name with each character that XML does not allow there replaced by '_' (also a leading
// digit, '-' or '.'); an empty name gives "_".
QString SanitizedXmlName(const QString& name);

}  // namespace ov
