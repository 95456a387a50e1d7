// Data-aware base controls: a memo, an image and a text, each following one field of a data
// source.
#pragma once

#include "platform/datasource.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/stdctrls.h"

namespace ov {

// The field link of a data control: the data source and the field's name.
class TDataControlLink {
 public:
  explicit TDataControlLink(QObject* control) { link_.SetControl(control); }
  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  QString DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  // The field while the dataset is open.
  TField* Field() const { return link_.Field(); }
  TFieldDataLink& DataLink() { return link_; }

 protected:
  TFieldDataLink link_;
};

// A memo over a text or memo field: typing, cutting and pasting put the dataset into edit state;
// the text reaches the field when the record posts or the memo is left.
class TDBMemo : public TMemo, public TDataControlLink {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomMemo;TCustomEdit;TWinControl;TControl;TComponent")
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

 public:
  explicit TDBMemo(ComponentCore* owner, QWidget* parent = nullptr);

  // Edit, cut or paste, and post.
  void CutToClipboard();
  void PasteFromClipboard();

 protected:
  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;
  void DoExit() override;

 private:
  void LoadText();
  // The dataset goes into edit state before a change; false when it cannot.
  bool BeginChange();
  bool loading_ = false;
};

// A picture kept in a graphic blob field; pictures given to it are stored as BMP bytes.
class TDBImage : public TImage, public TDataControlLink {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

 public:
  explicit TDBImage(ComponentCore* owner, QWidget* parent = nullptr);

  // Puts the dataset into edit state and the picture into the field.
  void StorePicture(const TPicture& picture);
  void LoadFromFile(const QString& fileName);
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();

 private:
  void LoadPicture();
};

// The field's display text.
class TDBText : public TLabel, public TDataControlLink {
  Q_OBJECT
  Q_PROPERTY(ov::TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

 public:
  explicit TDBText(ComponentCore* owner, QWidget* parent = nullptr);
};

}  // namespace ov
