/*
 * Lays out and paints containers and bars: panels, splitters, the scroll box, images, status bars,
 * image lists, tool bars and the control bar. Most setters store the value and then either repaint
 * with update() or place children again. A splitter works across three mouse events: the press
 * finds the neighbour and its start size, each move sets a clamped size, and the release fires
 * OnMoved. Status panels keep a pointer back to their bar, which paints every panel itself.
 * TToolBar and TControlBar re-run Arrange when a child is polished or removed and on resize, and
 * an arranging_ flag makes a call made during arranging return at once.
 */
#include "platform/gui/extctrls.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

// The icons' resource lives in this static library: it is registered on first use (outside any
// namespace, as the registration function is global).
static void InitIcons() { Q_INIT_RESOURCE(icons); }

namespace ov {

// ---- panel ----------------------------------------------------------------------------------

TPanel::TPanel(ComponentCore* owner, QWidget* parent) : StdControl<QFrame>(owner, parent) {
  // UpdateFrame runs here so the default bevels (outer raised, inner none) take effect at
  // construction.
  SetColor(clBtnFace);
  UpdateFrame();
}

void TPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  UpdateFrame();
}

void TPanel::SetBevelInner(TBevelCut bevel) {
  bevelInner_ = bevel;
  UpdateFrame();
}

void TPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  update();
}

// Each bevel is one pixel of frame; the outer one gives the shadow.
void TPanel::UpdateFrame() {
  // The line width is the number of bevels set, 0 to 2, and only one shadow can show. The outer
  // bevel picks it and the inner one counts only when the outer is bvNone: outer raised with inner
  // lowered gives a raised panel of width 2.
  const int bevels = (bevelOuter_ != bvNone) + (bevelInner_ != bvNone);
  const TBevelCut cut = bevelOuter_ != bvNone ? bevelOuter_ : bevelInner_;
  setFrameShape(bevels ? QFrame::Panel : QFrame::NoFrame);
  setFrameShadow(cut == bvLowered ? QFrame::Sunken : QFrame::Raised);
  setLineWidth(bevels);
  // Realign runs after the frame settings, so it sees the new line width.
  Realign();
}

void TPanel::Paint() {
  if (!caption_.isEmpty()) {
    QPainter painter(this);
    // The caption sits 2 pixels in from each side of the contents, with accelerator characters
    // stripped. It is drawn before the base Paint.
    painter.drawText(contentsRect().adjusted(2, 0, -2, 0), int(QtAlignment(alignment_)), StripAccelChars(caption_));
  }
  StdControl<QFrame>::Paint();
}

// ---- splitter -------------------------------------------------------------------------------

TSplitter::TSplitter(ComponentCore* owner, QWidget* parent) : TGraphicControl(owner, parent) {
  // By default the splitter is a 5-pixel bar aligned left.
  SetAlign(alLeft);
  SetWidth(5);
  setCursor(Qt::SplitHCursor);
}

bool TSplitter::Vertical() const { return Align() == alLeft || Align() == alRight; }

ControlCore* TSplitter::Neighbour() const {
  const QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  // Only visible direct siblings with the same Align are tried, and the first whose edge touches
  // the splitter wins. For alLeft a splitter at Left 100 matches a sibling at left 0 with width
  // 100. With any other Align there is no neighbour.
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* control = dynamic_cast<ControlCore*>(child);
    if (!control || control == this || control->Align() != Align() || !control->Visible()) continue;
    const QRect r = control->BoundsRect();
    const bool beside = Align() == alLeft     ? r.left() + r.width() == Left()
                        : Align() == alRight  ? r.left() == Left() + Width()
                        : Align() == alTop    ? r.top() + r.height() == Top()
                        : Align() == alBottom ? r.top() == Top() + Height()
                                              : false;
    if (beside) return control;
  }
  return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // A press with no neighbour leaves dragged_ null, so the moves and the release that follow do
    // nothing.
    if (ControlCore* neighbour = Neighbour()) {
      dragged_ = neighbour->Widget();
      pressAt_ = event->globalPosition().toPoint();
      startSize_ = Vertical() ? neighbour->Width() : neighbour->Height();
    }
  }
  TGraphicControl::mousePressEvent(event);
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  // dragged_ is a QPointer, so it reads null if the neighbour was destroyed during the drag.
  auto* neighbour = dynamic_cast<ControlCore*>(dragged_.data());
  if (neighbour && (event->buttons() & Qt::LeftButton)) {
    const QPoint delta = event->globalPosition().toPoint() - pressAt_;
    const int moved = Vertical() ? delta.x() : delta.y();
    // With a left or top splitter, moving right or down grows the neighbour; with a right or
    // bottom one it shrinks it.
    const int sign = Align() == alLeft || Align() == alTop ? 1 : -1;
    // Room: the neighbour and what the client side can give up, keeping MinSize on both.
    const QRect parentClient = ParentControl() ? ParentControl()->ClientRect() : parentWidget()->rect();
    const int total = Vertical() ? parentClient.width() : parentClient.height();
    // The splitter's own thickness and MinSize for the client side are taken from the parent's
    // client size. The bool multiplications pick Width or Height. std::max keeps maxSize at
    // MinSize or more, as std::clamp needs. Example: client 400, splitter 5, MinSize 30 gives 365;
    // a start of 100 moved +50 gives 150.
    const int maxSize = std::max(minSize_, total - Width() * Vertical() - Height() * !Vertical() - minSize_);
    const int size = std::clamp(startSize_ + sign * moved, minSize_, maxSize);
    Guarded([&] {
      if (Vertical())
        neighbour->SetWidth(size);
      else
        neighbour->SetHeight(size);
    });
  }
  TGraphicControl::mouseMoveEvent(event);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  // This is read before dragged_ is cleared, so OnMoved fires for any left-button release that
  // began on a neighbour, even one that did not move.
  const bool moved = dragged_ && event->button() == Qt::LeftButton;
  dragged_ = nullptr;
  if (moved)
    Guarded([this] {
      if (OnMoved) OnMoved(this);
    });
  TGraphicControl::mouseReleaseEvent(event);
}

void TSplitter::paintEvent(QPaintEvent* event) {
  // The cursor is set again on each paint because Align can change after construction.
  setCursor(Vertical() ? Qt::SplitHCursor : Qt::SplitVCursor);
  TGraphicControl::paintEvent(event);
}

// ---- scroll box -----------------------------------------------------------------------------

TScrollBox::TScrollBox(ComponentCore* owner, QWidget* parent)
    : StdControl<QScrollArea>(owner, parent), client_(new TWinControl(nullptr)) {
  // The client is not resized with the viewport but only by UpdateClient, so scroll bars appear
  // when children reach past the viewport.
  setWidgetResizable(false);
  setWidget(client_);
  client_->show();
}

void TScrollBox::UpdateClient() {
  // The client starts at the viewport's size, so it never gets smaller than the visible area. Each
  // shown child then widens it to its bottom-right corner, which is inclusive. Viewport 200x100
  // with a child ending at (250,80) gives 251x100.
  QRect needed(QPoint(0, 0), viewport()->size());
  for (QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden()) needed |= QRect(QPoint(0, 0), child->geometry().bottomRight());
  client_->resize(needed.size());
}

void TScrollBox::Resize() {
  // The client is fitted before the base resize.
  UpdateClient();
  StdControl<QScrollArea>::Resize();
}

// ---- image ----------------------------------------------------------------------------------

TImage::TImage(ComponentCore* owner, QWidget* parent) : TGraphicControl(owner, parent) {}

void TImage::SetPicture(const TPicture& picture) {
  picture_ = picture;
  update();
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  update();
}

void TImage::SetCenter(bool on) {
  center_ = on;
  update();
}

void TImage::SetProportional(bool on) {
  proportional_ = on;
  update();
}

QRect TImage::DestRect() const {
  QSize size = picture_.Image().size();
  const QSize area = this->size();
  // Stretch fills the area, keeping the aspect when Proportional is on. Proportional alone only
  // shrinks a picture larger than the area, and otherwise the natural size is used at the top
  // left. A 400x200 picture in 100x100 with Proportional becomes 100x50.
  if (stretch_ || (proportional_ && (size.width() > area.width() || size.height() > area.height())))
    size = proportional_ ? size.scaled(area, Qt::KeepAspectRatio) : area;
  QRect rect(QPoint(0, 0), size);
  if (center_) rect.moveCenter(this->rect().center());
  return rect;
}

void TImage::Paint() {
  // An empty picture draws nothing, but the base Paint still runs.
  if (!picture_.Empty()) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(DestRect(), picture_.Image());
  }
  TGraphicControl::Paint();
}

// ---- status bar -----------------------------------------------------------------------------

void TStatusPanel::SetText(const QString& text) {
  // The whole bar is repainted because the bar, not the panel, draws the panels.
  text_ = text;
  bar_->update();
}

void TStatusPanel::SetWidth(int width) {
  width_ = width;
  bar_->update();
}

void TStatusPanel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  bar_->update();
}

TStatusBar::TStatusBar(ComponentCore* owner, QWidget* parent) : TWinControl(owner, parent) {
  SetHeight(23);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

TStatusPanel& TStatusBar::Panels(int index) {
  CheckListIndex(index, PanelCount());
  return *panels_[size_t(index)];
}

TStatusPanel& TStatusBar::AddPanel() {
  // The bar owns its panels; references from AddPanel or Panels stay valid until ClearPanels
  // destroys them.
  panels_.emplace_back(new TStatusPanel(this));
  update();
  return *panels_.back();
}

void TStatusBar::ClearPanels() {
  panels_.clear();
  update();
}

void TStatusBar::SetSimplePanel(bool on) {
  simplePanel_ = on;
  update();
}

void TStatusBar::SetSimpleText(const QString& text) {
  simpleText_ = text;
  update();
}

QRect TStatusBar::PanelRect(int index) const {
  CheckListIndex(index, PanelCount());
  int left = 0;
  // A panel's left edge is the sum of the widths before it. The last panel takes the rest, never
  // less than 0: widths 50 and 80 on a 300-wide bar give the second panel left 50 and width 250.
  for (int i = 0; i < index; ++i) left += panels_[size_t(i)]->Width();
  const int width = index + 1 == PanelCount() ? std::max(0, this->width() - left) : panels_[size_t(index)]->Width();
  return QRect(left, 0, width, height());
}

void TStatusBar::Paint() {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  const auto panel = [&](const QRect& r, const QString& text, TAlignment alignment) {
    QStyleOptionFrame frame;
    frame.initFrom(this);
    // Each panel gets a sunken 1-pixel frame inset from its rectangle, and its text sits 3 pixels
    // in from the frame.
    frame.rect = r.adjusted(1, 2, -1, -1);
    frame.lineWidth = 1;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    painter.drawText(frame.rect.adjusted(3, 0, -3, 0), int(QtAlignment(alignment)), text);
  };
  if (simplePanel_) {
    // The simple panel covers the whole bar and ignores the panel list.
    panel(rect(), simpleText_, taLeftJustify);
  } else {
    for (int i = 0; i < PanelCount(); ++i)
      panel(PanelRect(i), panels_[size_t(i)]->Text(), panels_[size_t(i)]->Alignment());
  }
  // The painter is ended before the base Paint, since a widget takes only one active painter at a
  // time.
  painter.end();
  TWinControl::Paint();
}

// ---- image list -----------------------------------------------------------------------------

TImageList::TImageList(ComponentCore* owner) : TComponent(owner) {}

int TImageList::Add(const QImage& image) {
  // The picture is scaled to fit width_ by height_ keeping its aspect, so 32x16 becomes 16x8 at
  // the default size. Changing Width or Height later leaves stored pictures as they are.
  images_.push_back(image.scaled(width_, height_, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

int TImageList::AddResource(const QString& name) {
  // Initialising this function-local static registers the icon resource once, on the first call.
  static const bool registered = (InitIcons(), true);
  Q_UNUSED(registered);
  const QImage image(QStringLiteral(":/ov/icons/%1.png").arg(name));
  if (image.isNull()) throw EInvalidGraphic(QStringLiteral("No existe el icono \"%1\"").arg(name));
  return Add(image);
}

void TImageList::Delete(int index) {
  CheckListIndex(index, Count());
  images_.erase(images_.begin() + index);
}

// An index outside the list gives a null image, so Icon returns a null icon and Draw draws
// nothing.
QImage TImageList::Image(int index) const { return index >= 0 && index < Count() ? images_[size_t(index)] : QImage(); }

QIcon TImageList::Icon(int index) const {
  const QImage image = Image(index);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void TImageList::Draw(QPainter& painter, int x, int y, int index) const {
  const QImage image = Image(index);
  if (!image.isNull()) painter.drawImage(x, y, image);
}

// ---- tool bar -------------------------------------------------------------------------------

TToolButton::TToolButton(ComponentCore* owner, QWidget* parent) : StdControl<QToolButton>(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(true);
  // Tool buttons take no focus, and a click runs Click through Guarded.
  connect(this, &QToolButton::clicked, this, [this] { Guarded([this] { Click(); }); });
  UpdateLook();
}

TToolBar* TToolButton::Bar() const { return qobject_cast<TToolBar*>(parentWidget()); }

void TToolButton::SetCaption(const QString& caption) {
  caption_ = caption;
  UpdateLook();
}

void TToolButton::SetImageIndex(int index) {
  imageIndex_ = index;
  UpdateLook();
}

void TToolButton::SetStyle(TToolButtonStyle style) {
  style_ = style;
  // Only tbsCheck buttons are checkable, and separators and dividers are disabled. The bar is
  // arranged again because separators get a fixed width.
  setCheckable(style == tbsCheck);
  setEnabled(style != tbsSeparator && style != tbsDivider);
  UpdateLook();
  if (TToolBar* bar = Bar()) bar->Arrange();
}

void TToolButton::UpdateLook() {
  const TToolBar* bar = Bar();
  const bool separator = style_ == tbsSeparator || style_ == tbsDivider;
  // An icon appears only on a bar with an image list and for a non-separator; the default
  // ImageIndex of -1 gives a null icon.
  const QIcon icon = bar && bar->Images() && !separator ? bar->Images()->Icon(imageIndex_) : QIcon();
  setIcon(icon);
  // Text shows when there is no icon or the bar shows captions. That picks text-only,
  // text-under-icon or icon-only, and a hidden caption becomes the tooltip.
  const bool captions = !separator && (icon.isNull() || (bar && bar->ShowCaptions()));
  setText(captions ? caption_ : QString());
  setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly
                     : captions    ? Qt::ToolButtonTextUnderIcon
                                   : Qt::ToolButtonIconOnly);
  if (!caption_.isEmpty() && !captions) setToolTip(StripAccelChars(caption_));
}

TToolBar::TToolBar(ComponentCore* owner, QWidget* parent) : TWinControl(owner, parent) {
  SetAlign(alTop);
  // The bar is 4 pixels taller than the default button height.
  SetHeight(buttonHeight_ + 4);
}

void TToolBar::SetImages(TImageList* images) {
  images_ = images;
  Arrange();
}

void TToolBar::SetButtonWidth(int width) {
  buttonWidth_ = width;
  Arrange();
}

void TToolBar::SetButtonHeight(int height) {
  buttonHeight_ = height;
  Arrange();
}

void TToolBar::SetShowCaptions(bool on) {
  showCaptions_ = on;
  Arrange();
}

void TToolBar::Arrange() {
  // A call made while arranging returns at once, so the placement below does not start again.
  if (arranging_) return;
  arranging_ = true;
  QList<ControlCore*> controls;
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (auto* control = dynamic_cast<ControlCore*>(child); control && control->Visible()) controls << control;
  // Controls are sorted by Left, keeping their child order for equal Left. The placement then
  // rewrites Left, so the order holds on later calls.
  std::stable_sort(controls.begin(), controls.end(),
                   [](ControlCore* a, ControlCore* b) { return a->Left() < b->Left(); });
  // Looks are updated first, so the sizeHint widths below match the current icon and text.
  for (ControlCore* control : controls)
    if (auto* button = dynamic_cast<TToolButton*>(control)) button->UpdateLook();
  const int height = ButtonRowHeight();
  int left = ClientRect().left();
  for (ControlCore* control : controls) {
    int width = control->Width();
    if (auto* button = dynamic_cast<TToolButton*>(control)) {
      const bool separator = button->Style() == tbsSeparator || button->Style() == tbsDivider;
      // Separators are 8 wide. Buttons are at least ButtonWidth, or wider by sizeHint when
      // ButtonWidth is 0 or captions show: width 23 with a hint of 60 gives 60. Other controls
      // keep their width and height.
      const int needed = buttonWidth_ == 0 || showCaptions_ ? button->sizeHint().width() : 0;
      width = separator ? 8 : std::max(buttonWidth_, needed);
      control->SetBounds(left, ClientRect().top(), width, height);
    } else {
      control->SetBounds(left, ClientRect().top(), width, control->Height());
    }
    left += width;
  }
  arranging_ = false;
}

int TToolBar::ButtonRowHeight() const {
  // With ButtonHeight 0 the row takes the tallest visible non-separator button's hint, or 0 when
  // there is none.
  if (buttonHeight_ > 0) return buttonHeight_;
  int height = 0;
  for (const TToolButton* button : findChildren<TToolButton*>(Qt::FindDirectChildrenOnly))
    if (button->Visible() && button->Style() != tbsSeparator && button->Style() != tbsDivider)
      height = std::max(height, button->sizeHint().height());
  return height;
}

void TToolBar::childEvent(QChildEvent* event) {
  TWinControl::childEvent(event);
  // New children are handled at ChildPolished rather than ChildAdded, by which point the child is
  // fully constructed and the ControlCore casts in Arrange can succeed.
  if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved) Arrange();
}

void TToolBar::Resize() {
  Arrange();
  TWinControl::Resize();
}

TControlBar::TControlBar(ComponentCore* owner, QWidget* parent) : TPanel(owner, parent) {}

void TControlBar::SetRowSize(int size) {
  // The row size is kept at 1 or more.
  rowSize_ = std::max(1, size);
  Arrange();
}

void TControlBar::SetAutoSize(bool on) {
  autoSize_ = on;
  Arrange();
}

void TControlBar::Arrange() {
  if (arranging_) return;
  arranging_ = true;
  QList<TToolBar*> bars;
  for (TToolBar* bar : findChildren<TToolBar*>(Qt::FindDirectChildrenOnly))
    if (bar->Visible()) bars << bar;
  std::stable_sort(bars.begin(), bars.end(), [](TToolBar* a, TToolBar* b) { return a->Top() < b->Top(); });
  const QRect client = ClientRect();
  // With AutoSize the height is the frame part (Height less the client height) plus one row per
  // bar: height 60, client 56, two bars and RowSize 26 give 4 + 52 = 56.
  if (autoSize_) SetHeight(Height() - client.height() + int(bars.size()) * rowSize_);
  int top = ClientRect().top();
  for (TToolBar* bar : bars) {
    // Alignment is cleared so the bar keeps these bounds. Each bar is centred vertically in its
    // row and inset 2 pixels on each side.
    bar->SetAlign(alNone);
    bar->SetBounds(client.left() + 2, top + std::max(0, (rowSize_ - bar->Height()) / 2), client.width() - 4,
                   bar->Height());
    top += rowSize_;
  }
  arranging_ = false;
}

void TControlBar::childEvent(QChildEvent* event) {
  TPanel::childEvent(event);
  if (event->type() == QEvent::ChildPolished || event->type() == QEvent::ChildRemoved) Arrange();
}

void TControlBar::Resize() {
  // The base Resize runs before the bars are arranged.
  TPanel::Resize();
  Arrange();
}

}  // namespace ov
