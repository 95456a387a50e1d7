// The system clipboard: text and pictures.
#pragma once

#include <QString>

namespace ov {

class TPicture;

class TClipboard {
 public:
  QString AsText() const;
  void SetAsText(const QString& text);
  void Clear();
  bool HasText() const;
  bool HasPicture() const;
  // The clipboard's picture (a bitmap); answers false when it holds none.
  bool GetPicture(TPicture& picture) const;
  void SetPicture(const TPicture& picture);
};

// The application's clipboard.
TClipboard& Clipboard();

}  // namespace ov
