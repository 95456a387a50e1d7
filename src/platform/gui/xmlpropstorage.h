// Window layouts and other values of a form in the XML configuration file: the section is
// RootNodePath (the owner's Name when empty), the keys are property names, dotted for a
// component of the form ("PanelDet.Height"). The owner form's layout is restored on its first show
// and saved when it closes (hides), both only while Active and with a FileName.
#pragma once

#include "platform/component.h"

#include <memory>

namespace ov {

class TXMLConfig;

class TXMLPropStorage : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
  Q_PROPERTY(bool Active READ Active WRITE SetActive)
  Q_PROPERTY(QString RootNodePath READ RootNodePath WRITE SetRootNodePath)
  Q_PROPERTY(QString SessionProperties READ SessionProperties WRITE SetSessionProperties)

 public:
  explicit TXMLPropStorage(ComponentCore* owner = nullptr);
  ~TXMLPropStorage() override;

  QString FileName() const { return fileName_; }
  void SetFileName(const QString& fileName);
  bool Active() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  QString RootNodePath() const { return rootNodePath_; }
  void SetRootNodePath(const QString& path) { rootNodePath_ = path; }
  // The section in use: RootNodePath, or the owner's Name.
  QString RootSection() const;
  // Names separated by ';': properties of the owner form (Left, Top, Width, Height,
  // WindowState and its published ones) or "Component.Property".
  QString SessionProperties() const { return sessionProperties_; }
  void SetSessionProperties(const QString& names) { sessionProperties_ = names; }

  // Reads the session properties into the form, then OnRestoreProperties.
  void Restore();
  // Writes the session properties, OnSaveProperties, and saves the file.
  void Save();

  // Values of the root section (or of a section given): the default while inactive, without a
  // file, or when missing. Writes do nothing while inactive or without a file; outside Save
  // each write is saved at once.
  QString ReadString(const QString& key, const QString& def) const;
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  int ReadInteger(const QString& key, int def) const;
  void WriteString(const QString& key, const QString& value);
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& key, int value);

  TNotifyEvent OnRestoreProperties;
  TNotifyEvent OnSaveProperties;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Usable() const;
  void Flush();
  QString fileName_;
  bool active_ = true;
  QString rootNodePath_;
  QString sessionProperties_;
  std::shared_ptr<TXMLConfig> config_;
  bool restored_ = false;
  bool saving_ = false;
};

}  // namespace ov
