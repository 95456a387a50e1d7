/*
 * Wraps the application's QClipboard for text and pictures. Clipboard() hands out one TClipboard,
 * created on first use, and each call reads or writes the system clipboard directly.
 */
#include "platform/gui/clipboard.h"

#include "platform/gui/graphics.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace ov {

namespace {
QClipboard& System() { return *QGuiApplication::clipboard(); }
}  // namespace

QString TClipboard::AsText() const { return System().text(); }

void TClipboard::SetAsText(const QString& text) { System().setText(text); }

void TClipboard::Clear() { System().clear(); }

bool TClipboard::HasText() const {
  const QMimeData* data = System().mimeData();
  // mimeData may be null, which counts as no text.
  return data && data->hasText();
}

bool TClipboard::HasPicture() const {
  const QMimeData* data = System().mimeData();
  return data && data->hasImage();
}

bool TClipboard::GetPicture(TPicture& picture) const {
  const QImage image = System().image();
  // An empty clipboard leaves picture unchanged and answers false.
  if (image.isNull()) return false;
  // The image is always stored as a bitmap.
  picture.SetImage(image, gkBitmap);
  return true;
}

void TClipboard::SetPicture(const TPicture& picture) { System().setImage(picture.Image()); }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace ov
