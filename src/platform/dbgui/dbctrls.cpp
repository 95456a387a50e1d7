/*
 * Data-aware controls: a memo, an image and a label, each tied to one field through the callbacks
 * of its link_. Data and active changes reload the shown value from Field(). The memo writes back
 * through OnUpdateData, and the image writes in StorePicture once link_.Edit() succeeds. The
 * memo's loading_ flag, set while LoadText replaces the text, keeps that reload from counting as a
 * user change.
 */
#include "platform/dbgui/dbctrls.h"

#include "platform/dataset.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/guiapplication.h"

namespace ov {

// ---- memo ---------------------------------------------------------------------------------------

TDBMemo::TDBMemo(ComponentCore* owner, QWidget* parent) : TMemo(owner, parent), TDataControlLink(this) {
  link_.OnDataChange = [this](QObject*) { LoadText(); };
  link_.OnActiveChange = [this](QObject*) { LoadText(); };
  link_.OnEditingChange = [this](QObject*) { setReadOnly(!link_.CanModify()); };
  // When the link asks for the record's data, the whole memo text goes into the field as a string.
  link_.OnUpdateData = [this](QObject*) { Field()->SetAsString(Text()); };
  // Whatever changed the text (typing, cutting, pasting, an input method) is a change of the field.
  ConnectGuarded(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!loading_) link_.Modified();
  });
}

void TDBMemo::LoadText() {
  // Only a different value replaces the text: the caret stays where the user types.
  const QString value = Field() ? Field()->AsString() : QString();
  // loading_ wraps SetText so the textChanged handler does not mark the record modified for a
  // reload.
  loading_ = true;
  if (Text() != value) SetText(value);
  loading_ = false;
  setReadOnly(!link_.CanModify());
}

bool TDBMemo::BeginChange() { return Field() && link_.Edit(); }

void TDBMemo::KeyDown(int& key, TShiftState shift) {
  TMemo::KeyDown(key, shift);
  // Delete, backspace, return, ctrl+X, ctrl+V and shift+Insert edit the text, so the dataset must
  // enter edit first; if it cannot, the key is cleared and the memo stays unchanged.
  const bool changes = key == vk::Delete || key == vk::Back || key == vk::Return ||
                       ((key == 'X' || key == 'V') && shift == ssCtrl) || (key == vk::Insert && shift == ssShift);
  if (changes && !BeginChange()) key = 0;
  // Escape while the dataset is in an edit state drops the memo's pending changes.
  if (key == vk::Escape && Field() && IsEditState(Field()->DataSet()->State())) {
    link_.Reset();  // the field's value back in the memo
    key = 0;
  }
}

void TDBMemo::KeyPress(QChar& key) {
  TMemo::KeyPress(key);
  // Only characters from space upward need edit mode; control characters pass through untouched.
  if (!key.isNull() && key >= QLatin1Char(' ') && !BeginChange()) key = QChar();
}

void TDBMemo::DoExit() {
  // Leaving the control writes any pending text into the record.
  if (link_.Editing()) link_.UpdateRecord();
  TMemo::DoExit();
}

void TDBMemo::CutToClipboard() {
  if (!BeginChange()) return;
  TMemo::CutToClipboard();
  // Cut and paste post the record at once, while typed changes wait for exit or the link.
  Field()->DataSet()->Post();
}

void TDBMemo::PasteFromClipboard() {
  if (!BeginChange()) return;
  TMemo::PasteFromClipboard();
  Field()->DataSet()->Post();
}

// ---- image --------------------------------------------------------------------------------------

TDBImage::TDBImage(ComponentCore* owner, QWidget* parent) : TImage(owner, parent), TDataControlLink(this) {
  link_.OnDataChange = [this](QObject*) { LoadPicture(); };
  link_.OnActiveChange = [this](QObject*) { LoadPicture(); };
}

void TDBImage::LoadPicture() {
  TPicture picture;
  const QByteArray bytes = Field() ? Field()->AsBytes() : QByteArray();
  if (!bytes.isEmpty()) {
    try {
      picture.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic&) {
      picture.Clear();  // not a picture: nothing to show
    }
  }
  SetPicture(picture);
}

void TDBImage::StorePicture(const TPicture& picture) {
  if (!Field() || !link_.Edit()) return;
  TPicture bitmap;
  // The image is saved in bitmap form, so the field holds bitmap bytes; an empty picture stores
  // empty bytes instead.
  bitmap.SetImage(picture.Image(), gkBitmap);
  Field()->SetAsBytes(picture.Empty() ? QByteArray() : bitmap.SaveToBytes());
}

void TDBImage::LoadFromFile(const QString& fileName) {
  TPicture picture;
  picture.LoadFromFile(fileName);
  StorePicture(picture);
}

void TDBImage::CopyToClipboard() {
  if (!Picture().Empty()) Clipboard().SetPicture(Picture());
}

void TDBImage::CutToClipboard() {
  CopyToClipboard();
  // Storing an empty picture clears the field, but only if the link can enter edit.
  StorePicture(TPicture());
}

void TDBImage::PasteFromClipboard() {
  TPicture picture;
  if (Clipboard().GetPicture(picture)) StorePicture(picture);
}

// ---- text ---------------------------------------------------------------------------------------

TDBText::TDBText(ComponentCore* owner, QWidget* parent) : TLabel(owner, parent), TDataControlLink(this) {
  const auto show = [this](QObject*) { SetCaption(Field() ? Field()->DisplayText() : QString()); };
  link_.OnDataChange = show;
  link_.OnActiveChange = show;
}

}  // namespace ov
