// Containers and bars: panels, splitters, scroll boxes, images, status bars, tool bars, the
// control bar and image lists.
#pragma once

#include "platform/gui/stdctrls.h"

#include <QFrame>
#include <QScrollArea>

#include <vector>

namespace ov {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public StdControl<QFrame> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomPanel;TCustomControl;TWinControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES

 public:
  explicit TPanel(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;
  TBevelCut BevelOuter() const { return bevelOuter_; }
  void SetBevelOuter(TBevelCut bevel);
  TBevelCut BevelInner() const { return bevelInner_; }
  void SetBevelInner(TBevelCut bevel);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

 protected:
  void Paint() override;

 private:
  void UpdateFrame();
  QString caption_;
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
  TAlignment alignment_ = taCenter;
};

// A sibling among aligned controls: dragging it resizes the neighbour aligned like it on its
// left (alLeft), right (alRight), top (alTop) or bottom (alBottom); the others realign.
class TSplitter : public TGraphicControl {
  Q_OBJECT
  Q_PROPERTY(int MinSize READ MinSize WRITE SetMinSize)

 public:
  explicit TSplitter(ComponentCore* owner, QWidget* parent = nullptr);

  int MinSize() const { return minSize_; }
  void SetMinSize(int size) { minSize_ = size; }
  // The control it resizes (null when none is beside it).
  ControlCore* Neighbour() const;

  TNotifyEvent OnMoved;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool Vertical() const;  // a bar between left and right
  QPointer<QWidget> dragged_;
  QPoint pressAt_;
  int startSize_ = 0;
  int minSize_ = 30;
};

// Scrolls its children: they are placed in Client(), which grows to hold them.
class TScrollBox : public StdControl<QScrollArea> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TScrollingWinControl;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES

 public:
  explicit TScrollBox(ComponentCore* owner, QWidget* parent = nullptr);
  // The parent of the scrolled controls.
  TWinControl* Client() const { return client_; }
  // Fits the client to the children (runs on resize; call after placing controls).
  void UpdateClient();

 protected:
  void Resize() override;

 private:
  TWinControl* client_;
};

class TImage : public TGraphicControl {
  Q_OBJECT
  Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)
  Q_PROPERTY(bool Center READ Center WRITE SetCenter)
  Q_PROPERTY(bool Proportional READ Proportional WRITE SetProportional)

 public:
  explicit TImage(ComponentCore* owner, QWidget* parent = nullptr);

  TPicture& Picture() { return picture_; }
  void SetPicture(const TPicture& picture);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  bool Center() const { return center_; }
  void SetCenter(bool on);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool on);
  // Where the picture is drawn.
  QRect DestRect() const;

 protected:
  void Paint() override;

 private:
  TPicture picture_;
  bool stretch_ = false;
  bool center_ = false;
  bool proportional_ = false;
};

class TStatusBar;

class TStatusPanel {
 public:
  QString Text() const { return text_; }
  void SetText(const QString& text);
  int Width() const { return width_; }
  void SetWidth(int width);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

 private:
  friend class TStatusBar;
  explicit TStatusPanel(TStatusBar* bar) : bar_(bar) {}
  TStatusBar* bar_;
  QString text_;
  int width_ = 50;
  TAlignment alignment_ = taLeftJustify;
};

// Panels of text at the bottom of a form (own paint); the last panel takes the rest.
class TStatusBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(bool SimplePanel READ SimplePanel WRITE SetSimplePanel)
  Q_PROPERTY(QString SimpleText READ SimpleText WRITE SetSimpleText)

 public:
  explicit TStatusBar(ComponentCore* owner, QWidget* parent = nullptr);
  ~TStatusBar() override;

  int PanelCount() const { return int(panels_.size()); }
  TStatusPanel& Panels(int index);
  TStatusPanel& AddPanel();
  void ClearPanels();
  bool SimplePanel() const { return simplePanel_; }
  void SetSimplePanel(bool on);
  QString SimpleText() const { return simpleText_; }
  void SetSimpleText(const QString& text);
  // The rectangle of a panel.
  QRect PanelRect(int index) const;

 protected:
  void Paint() override;

 private:
  std::vector<std::unique_ptr<TStatusPanel>> panels_;
  bool simplePanel_ = false;
  QString simpleText_;
};

// Pictures of one size for menus, buttons, trees and grids.
class TImageList : public TComponent {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(int Width READ Width WRITE SetWidth)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  explicit TImageList(ComponentCore* owner = nullptr);

  int Width() const { return width_; }
  void SetWidth(int width) { width_ = width; }
  int Height() const { return height_; }
  void SetHeight(int height) { height_ = height; }
  int Count() const { return int(images_.size()); }
  // Adds the picture scaled to the list's size; answers its index.
  int Add(const QImage& image);
  // Adds a picture of the program's own icons (":/ov/icons/<name>.png"); raises
  // EInvalidGraphic for an unknown name.
  int AddResource(const QString& name);
  void Delete(int index);
  void Clear() { images_.clear(); }
  QImage Image(int index) const;
  // A null icon for an index outside the list.
  QIcon Icon(int index) const;
  void Draw(QPainter& painter, int x, int y, int index) const;

 private:
  std::vector<QImage> images_;
  int width_ = 16;
  int height_ = 16;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;

class TToolButton : public StdControl<QToolButton> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TGraphicControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES
  Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)

 public:
  explicit TToolButton(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int index);
  TToolButtonStyle Style() const { return style_; }
  void SetStyle(TToolButtonStyle style);
  bool Down() const { return isChecked(); }
  void SetDown(bool down) { setChecked(down); }
  // Takes the picture and the caption's display from the tool bar.
  void UpdateLook();

 private:
  TToolBar* Bar() const;
  QString caption_;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = tbsButton;
};

// A row of tool buttons (and other controls) from left to right, in order of Left.
class TToolBar : public TWinControl {
  Q_OBJECT
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
  Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
  Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)

 public:
  explicit TToolBar(ComponentCore* owner, QWidget* parent = nullptr);

  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images);
  // 0: each button as wide as it needs.
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int width);
  // 0: as high as the tallest button needs.
  int ButtonHeight() const { return buttonHeight_; }
  void SetButtonHeight(int height);
  // The height the buttons take: ButtonHeight, or what they need when it is 0.
  int ButtonRowHeight() const;
  bool ShowCaptions() const { return showCaptions_; }
  void SetShowCaptions(bool on);
  // Places the buttons again.
  void Arrange();

 protected:
  void childEvent(QChildEvent* event) override;
  void Resize() override;

 private:
  QPointer<TImageList> images_;
  int buttonWidth_ = 23;
  int buttonHeight_ = 22;
  bool showCaptions_ = false;
  bool arranging_ = false;
};

// A raised container for tool bars: one tool bar per row, in order of Top, each row RowSize
// high; with AutoSize the bar is as high as its rows.
class TControlBar : public TPanel {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomControlBar;TCustomPanel;TCustomControl;TWinControl;TControl;TComponent")
  Q_PROPERTY(int RowSize READ RowSize WRITE SetRowSize)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

 public:
  explicit TControlBar(ComponentCore* owner, QWidget* parent = nullptr);

  int RowSize() const { return rowSize_; }
  void SetRowSize(int size);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  // Places the tool bars in their rows again.
  void Arrange();

 protected:
  void childEvent(QChildEvent* event) override;
  void Resize() override;

 private:
  int rowSize_ = 26;
  bool autoSize_ = false;
  bool arranging_ = false;
};

}  // namespace ov
