/*
 * Implements the standard controls, each a Qt widget adapted to the toolkit's properties and
 * events. Qt signals reach the toolkit handlers inside Guarded, either through ConnectNotify or
 * through lambdas that call Click. TLabel reruns Fit after every change that affects its text,
 * size or font. TEditButton keeps a sibling tool button placed and shown by re-checking it on the
 * edit's move, focus, parent, enable, resize and visibility changes. TMemoLines edits the memo's
 * QTextDocument through text cursors, treating each text block as one line.
 */
#include "platform/gui/stdctrls.h"

#include "platform/gui/forms.h"
#include "platform/stringlist.h"

#include <QEvent>
#include <QIcon>
#include <QPixmapCache>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>

namespace ov {

TColor WidgetColor(const QWidget* widget) { return FromQColor(widget->palette().color(widget->backgroundRole())); }

// autoFillBackground makes Qt paint the palette colour; it also turns TLabel::Transparent off,
// because that property reads !autoFillBackground().
void SetWidgetColor(QWidget* widget, TColor color) {
  QPalette palette = widget->palette();
  palette.setColor(widget->backgroundRole(), ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The font's colour comes from the palette's foreground role, so changing the font colour and
// changing the text colour are the same thing.
TFont WidgetFont(const QWidget* widget) {
  TFont font(widget->font());
  font.SetColor(FromQColor(widget->palette().color(widget->foregroundRole())));
  return font;
}

// Each '&' that has a character after it is dropped, and that character is kept as it is: "a&b"
// gives "ab", "&&" gives "&", and a lone trailing '&' stays.
QString StripAccelChars(const QString& caption) {
  QString result;
  result.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    result += caption[i];
  }
  return result;
}

// Any value other than taCenter and taRightJustify gives left alignment, and tlCenter gives
// vertical centring; for example, taCenter with tlBottom gives AlignHCenter|AlignBottom.
Qt::Alignment QtAlignment(TAlignment alignment, TTextLayout layout) {
  const Qt::Alignment horizontal = alignment == taCenter         ? Qt::AlignHCenter
                                   : alignment == taRightJustify ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
  const Qt::Alignment vertical = layout == tlTop      ? Qt::AlignTop
                                 : layout == tlBottom ? Qt::AlignBottom
                                                      : Qt::AlignVCenter;
  return horizontal | vertical;
}

namespace {

// The icon of a glyph. Equal glyphs share one pixmap: Qt keeps the sizes an icon was drawn at in
// its pixmap cache under the pixmap's key, so a pixmap made anew for every window added there
// again with each window shown.
QIcon GlyphIcon(const QImage& image) {
  if (image.isNull()) return QIcon();
  // The width, height and format go into the key along with the byte hash, so images of equal
  // bytes but a different shape get different keys.
  const QString key = QStringLiteral("ov_glyph_%1_%2x%3_%4")
                          .arg(qHashBits(image.constBits(), size_t(image.sizeInBytes())))
                          .arg(image.width())
                          .arg(image.height())
                          .arg(int(image.format()));
  QPixmap pixmap;
  // A miss, including one after the cache evicts the entry, rebuilds the pixmap and inserts it
  // again.
  if (!QPixmapCache::find(key, &pixmap)) {
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
  }
  return QIcon(pixmap);
}

// Connects a Qt signal to a handler member run guarded, with the control as sender.
template <typename C, typename Signal>
void ConnectNotify(C* control, Signal signal, TNotifyEvent C::*handler) {
  // The handler is read when the signal fires, so an OnChange assigned later still runs, and the
  // connection ends with the control because the control is also the receiver.
  QObject::connect(control, signal, control, [control, handler] {
    control->Guarded([control, handler] {
      if (control->*handler) (control->*handler)(control);
    });
  });
}

}  // namespace

// ---- label --------------------------------------------------------------------------------

TLabel::TLabel(ComponentCore* owner, QWidget* parent) : StdControl<QLabel>(owner, parent) {
  // Plain text keeps a caption from ever being read as rich text.
  setTextFormat(Qt::PlainText);
  setFocusPolicy(Qt::NoFocus);
  setAlignment(QtAlignment(alignment_, layout_));
  // designFont_ is the size OptimalFill shrinks from; keeping it separate means repeated fits
  // never compound the shrinking.
  designFont_ = WidgetFont(this);
}

void TLabel::SetCaption(const QString& caption) {
  caption_ = caption;
  // caption_ keeps the mnemonic marks so Caption() returns what was set; only the shown text is
  // stripped.
  setText(StripAccelChars(caption));
  Fit();
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  setAlignment(QtAlignment(alignment_, layout_));
}

void TLabel::SetLayout(TTextLayout layout) {
  layout_ = layout;
  setAlignment(QtAlignment(alignment_, layout_));
}

void TLabel::SetWordWrap(bool on) {
  setWordWrap(on);
  Fit();
}

void TLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  Fit();
}

void TLabel::SetOptimalFill(bool on) {
  optimalFill_ = on;
  // The shrunk font was applied only to the widget, so switching OptimalFill off puts the stored
  // design font back.
  if (!on) StdControl<QLabel>::SetFont(designFont_);
  Fit();
}

void TLabel::SetFont(const TFont& font) {
  // designFont_ is stored before Fit, so a following OptimalFill starts from this font and not
  // from an earlier shrunk one.
  designFont_ = font;
  StdControl<QLabel>::SetFont(font);
  Fit();
}

// With OptimalFill a resize refits the font to the new size; with AutoSize the label goes back to
// its text's size.
void TLabel::Resize() {
  Fit();
  StdControl<QLabel>::Resize();
}

// AutoSize takes the text's size; OptimalFill shrinks the font to the label instead.
void TLabel::Loaded() {
  // Fit does nothing while loading, so it runs here once, with every loaded property in place.
  StdControl<QLabel>::Loaded();
  Fit();
}

void TLabel::Fit() {
  // SetBounds, SetHeight and SetFont inside Fit can cause a Resize that calls Fit again; fitting_
  // stops that recursion.
  if (fitting_ || IsLoading()) return;
  fitting_ = true;
  const QString shown = text();
  // OptimalFill takes precedence, and AutoSize is ignored while it is on.
  if (optimalFill_) {
    TFont font = designFont_;
    // The loop lowers the size one point at a time, never below 4; for example, a design size of
    // 12 that first fits at 9 tries 12, 11, 10 and 9. Word-wrapped text is tested only by its
    // height at the label's width.
    const auto fits = [&] {
      const TCanvas canvas(font);
      return wordWrap() ? canvas.TextHeight(shown, Width(), tfWordBreak) <= Height()
                        : canvas.TextWidth(shown) <= Width() && canvas.TextHeight(shown) <= Height();
    };
    while (font.Size() > 4 && !fits()) font.SetSize(font.Size() - 1);
    StdControl<QLabel>::SetFont(font);
  } else if (autoSize_) {
    const TCanvas canvas(WidgetFont(this));
    // The margin applies on both sides; with margin() of 2, 4 pixels are added to each measured
    // dimension.
    const int margins = 2 * margin();
    if (wordWrap()) {
      // Only the height changes; the width stays, and the text wraps at the width less the
      // margins.
      SetHeight(canvas.TextHeight(shown, Width() - margins, tfWordBreak) + margins);
    } else {
      // The label draws its text in the box the widget's metrics give, a pixel wider at times.
      const QRect box = fontMetrics().boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop, shown);
      // The larger of the two widths is used, and the 1<<20 box is large enough that it never
      // limits the measured text.
      SetBounds(Left(), Top(), std::max(canvas.TextWidth(shown), box.width()) + margins,
                canvas.TextHeight(shown) + margins);
    }
  }
  fitting_ = false;
}

// ---- edit ---------------------------------------------------------------------------------

TEdit::TEdit(ComponentCore* owner, QWidget* parent) : StdControl<QLineEdit>(owner, parent) {
  // Calling SetMaxLength(0) maps "no limit" to Qt's 32767 from construction onwards.
  SetMaxLength(0);
  // Qt emits textChanged for setText as well as for typing, so OnChange runs on both.
  ConnectNotify(this, &QLineEdit::textChanged, &TEdit::OnChange);
}

void TEdit::SetMaxLength(int length) {
  // A negative length is treated as 0.
  maxLength_ = std::max(0, length);
  setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

void TEdit::SetPasswordChar(QChar c) {
  passwordChar_ = c;
  // Only whether the character is null matters here; Qt draws its own echo character in Password
  // mode.
  setEchoMode(c.isNull() ? Normal : Password);
}

void TEdit::SetCharCase(TEditCharCase charCase) {
  charCase_ = charCase;
  // The existing text is converted once here; later typed characters are converted in KeyPress.
  if (charCase == ecUpperCase) setText(text().toUpper());
  if (charCase == ecLowerCase) setText(text().toLower());
}

// With no selection this is the cursor position, and SelLength is then 0.
int TEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

void TEdit::SetSelStart(int start) { setCursorPosition(start); }

int TEdit::SelLength() const { return int(selectedText().size()); }

// The selection starts at SelStart: after SetSelStart(3), SetSelLength(2) selects positions 3 to
// 5.
void TEdit::SetSelLength(int length) { setSelection(SelStart(), length); }

void TEdit::KeyPress(QChar& key) {
  // The character is changed in place before the base KeyPress receives it.
  if (charCase_ == ecUpperCase) key = key.toUpper();
  if (charCase_ == ecLowerCase) key = key.toLower();
  StdControl<QLineEdit>::KeyPress(key);
}

void TEdit::DoEnter() {
  if (autoSelect_) selectAll();
  StdControl<QLineEdit>::DoEnter();
}

// ---- mask edit ----------------------------------------------------------------------------

QString QtInputMask(const QString& editMask) {
  // Only the mask (field 0) and the blank character (field 2) are used; the save-literals field is
  // not read.
  const QStringList parts = editMask.split(u';');
  const QString mask = parts.value(0);
  QString result;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    const QChar c = mask[i];
    // The two digit codes swap meanings between the formats: the toolkit's required 0 becomes Qt's
    // 9, and its optional 9 becomes Qt's 0.
    switch (c.unicode()) {
      case '0': result += u'9'; break;
      case '9': result += u'0'; break;
      case 'L': result += u'A'; break;
      case 'l': result += u'a'; break;
      case 'A': result += u'N'; break;
      case 'a': result += u'n'; break;
      case 'C': result += u'X'; break;
      case 'c': result += u'x'; break;
      case '#': result += u'#'; break;
      case '!': break;
      case '>': result += u'>'; break;
      // The pair "<>" becomes Qt's '!', which turns case conversion off; a single '<' stays lower
      // case.
      case '<':
        if (i + 1 < mask.size() && mask[i + 1] == u'>') {
          result += u'!';
          ++i;
        } else {
          result += u'<';
        }
        break;
      case '\\':
        // The escaped character is kept with its backslash; a backslash at the very end is
        // dropped.
        if (i + 1 < mask.size()) result += QStringLiteral("\\") + mask[++i];
        break;
      default:
        // A literal; Qt's own mask letters are escaped.
        if (QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\").contains(c)) result += u'\\';
        result += c;
    }
  }
  // For example, "00/00;1;_" gives "99/99;_". An empty mask gives an empty string, which turns
  // Qt's mask off.
  if (!result.isEmpty()) result += u';' + (parts.size() > 2 && !parts[2].isEmpty() ? parts[2][0] : QChar(u'_'));
  return result;
}

TMaskEdit::TMaskEdit(ComponentCore* owner, QWidget* parent) : TEdit(owner, parent) {}

void TMaskEdit::SetEditMask(const QString& mask) {
  editMask_ = mask;
  setInputMask(QtInputMask(mask));
}

// ---- edit with a button -------------------------------------------------------------------

TEditButton::TEditButton(ComponentCore* owner, QWidget* parent)
    : TMaskEdit(owner, parent), button_(new QToolButton(parent)) {
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::NoFocus);
  // The click goes through the virtual DoButtonClick, so subclasses can replace what it does.
  connect(button_, &QToolButton::clicked, this, [this] { Guarded([this] { DoButtonClick(); }); });
  UpdateButton();
}

// The button's parent is the edit's parent, so the edit deletes it itself; the QPointer is null if
// that parent has already deleted it.
TEditButton::~TEditButton() { delete button_.data(); }

void TEditButton::SetButtonOnlyWhenFocused(bool on) {
  onlyWhenFocused_ = on;
  UpdateButton();
}

void TEditButton::SetButtonWidth(int width) {
  buttonWidth_ = width;
  UpdateButton();
}

QString TEditButton::ButtonHint() const { return button_->toolTip(); }

void TEditButton::SetButtonHint(const QString& hint) { button_->setToolTip(hint); }

void TEditButton::SetGlyph(const TPicture& glyph) {
  button_->setIcon(GlyphIcon(glyph.Image()));
  button_->setText(glyph.Empty() ? QStringLiteral("...") : QString());
}

void TEditButton::UpdateButton() {
  if (!button_) return;
  // When the edit moves to a new parent, the button follows so that it stays a sibling.
  if (button_->parentWidget() != parentWidget()) button_->setParent(parentWidget());
  // The button sits just right of the edit at the same height, outside the edit's own width.
  button_->setGeometry(x() + width(), y(), buttonWidth_, height());
  const bool shown = CalcButtonVisible();
  // Without a parent the button stays hidden, since a parentless widget would show as a window of
  // its own.
  button_->setVisible(shown && parentWidget());
  button_->setEnabled(CalcButtonEnabled());
  // Raising keeps siblings created later from covering the button.
  if (shown) button_->raise();
}

bool TEditButton::CalcButtonVisible() { return !isHidden() && (!onlyWhenFocused_ || hasFocus()); }

bool TEditButton::CalcButtonEnabled() { return isEnabled(); }

void TEditButton::DoButtonClick() {
  if (OnButtonClick) OnButtonClick(this);
}

void TEditButton::setVisible(bool visible) {
  TMaskEdit::setVisible(visible);
  UpdateButton();
}

bool TEditButton::event(QEvent* event) {
  // The base class handles the event first, so the geometry and focus are already updated when
  // UpdateButton reads them.
  const bool result = TMaskEdit::event(event);
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ParentChange:
    case QEvent::EnabledChange: UpdateButton(); break;
    default: break;
  }
  return result;
}

void TEditButton::Resize() {
  UpdateButton();
  TMaskEdit::Resize();
}

// ---- memo ---------------------------------------------------------------------------------

void TMemo::PasteFromClipboard() {
  if (canPaste()) paste();
}

void TMemo::keyPressEvent(QKeyEvent* e) {
  // The paste shortcut is accepted, so the key does not pass to the parent widget.
  if (e->matches(QKeySequence::Paste) && !canPaste()) {
    e->accept();
    return;
  }
  StdControl<QPlainTextEdit>::keyPressEvent(e);
}

TMemo::TMemo(ComponentCore* owner, QWidget* parent) : StdControl<QPlainTextEdit>(owner, parent), lines_(this) {
  // Tab moves the focus by default, which means WantTabs starts off.
  setTabChangesFocus(true);
  ConnectNotify(this, &QPlainTextEdit::textChanged, &TMemo::OnChange);
}

// The cursor marks line breaks with U+2029; they are given back as '\n'.
QString TMemo::SelText() const { return textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'); }

int TMemoLines::Count() const {
  const QTextDocument* doc = memo_->document();
  // An empty document still has one block, but it counts as zero lines.
  return doc->isEmpty() ? 0 : doc->blockCount();
}

QString TMemoLines::Strings(int index) const {
  CheckListIndex(index, Count());
  return memo_->document()->findBlockByNumber(index).text();
}

// Replaces count lines from first with text (lines joined by '\n'; count 0 inserts).
void TMemoLines::Replace(int first, int count, const QString& text) {
  QTextDocument* doc = memo_->document();
  QTextCursor cursor(doc);
  const int total = Count();
  // An empty memo takes the text as it is, so the first Add gets no leading break.
  if (total == 0) {
    cursor.insertText(text);
    return;
  }
  if (first >= total) {  // after the last line
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n") + text);
    return;
  }
  cursor.setPosition(doc->findBlockByNumber(first).position());
  if (count == 0) {
    // The break after the inserted text pushes the existing line at first down by one.
    cursor.insertText(text + QStringLiteral("\n"));
    return;
  }
  const QTextBlock last = doc->findBlockByNumber(first + count - 1);
  // A block's length includes its separator, hence the -1: the selection runs from the start of
  // line first to the end of line first+count-1 and leaves the break after it.
  cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
  cursor.insertText(text);
}

void TMemoLines::SetStrings(int index, const QString& line) {
  CheckListIndex(index, Count());
  Replace(index, 1, line);
}

int TMemoLines::Add(const QString& text) {
  const int index = Count();
  // CRLF becomes '\n' so that each break yields exactly one block.
  Replace(index, 0, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  return index;
}

void TMemoLines::Insert(int index, const QString& text) {
  // Count itself is accepted and inserts at the end; only indexes outside 0..Count are passed to
  // CheckListIndex.
  if (index < 0 || index > Count()) CheckListIndex(index, Count());
  Replace(index, 0, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TMemoLines::Delete(int index) {
  const int total = Count();
  CheckListIndex(index, total);
  QTextDocument* doc = memo_->document();
  QTextCursor cursor(doc);
  const QTextBlock block = doc->findBlockByNumber(index);
  // When the line is not the last one, the line and the break after it are removed; the last line
  // takes the break before it; a lone line clears the document.
  if (index + 1 < total) {  // the line and its break
    cursor.setPosition(block.position());
    cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
  } else if (index > 0) {  // the last line and the break before it
    cursor.setPosition(block.position() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  } else {
    cursor.select(QTextCursor::Document);
  }
  cursor.removeSelectedText();
}

void TMemoLines::Clear() { memo_->clear(); }

int TMemoLines::IndexOf(const QString& line) const { return int(ToQStringList().indexOf(line)); }

QString TMemoLines::Text() const {
  TStringList lines;
  AssignTo(lines);
  return lines.Text();
}

void TMemoLines::SetText(const QString& text) {
  TStringList lines;
  lines.SetText(text);
  Assign(lines);
}

// The lines are joined without a trailing break, so each string becomes one block.
void TMemoLines::Assign(const TStringList& lines) { memo_->setPlainText(lines.ToQStringList().join(u'\n')); }

void TMemoLines::AssignTo(TStringList& lines) const { lines.Assign(ToQStringList()); }

QStringList TMemoLines::ToQStringList() const {
  return Count() == 0 ? QStringList() : memo_->toPlainText().split(u'\n');
}

// ---- buttons --------------------------------------------------------------------------------

TCheckBox::TCheckBox(ComponentCore* owner, QWidget* parent) : StdControl<QCheckBox>(owner, parent) {
  // Qt emits stateChanged for setChecked and setCheckState too, which is why setting the state
  // runs Click and then OnChange.
  connect(this, &QCheckBox::stateChanged, this, [this] {
    Guarded([this] {
      Click();
      if (OnChange) OnChange(this);
    });
  });
}

void TCheckBox::SetChecked(bool on) { setChecked(on); }

TCheckBoxState TCheckBox::State() const {
  switch (checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
  }
}

void TCheckBox::SetState(TCheckBoxState state) {
  setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

TButton::TButton(ComponentCore* owner, QWidget* parent) : StdControl<QPushButton>(owner, parent) {
  // With autoDefault off, focusing the button does not make it a default button.
  setAutoDefault(false);
  connect(this, &QPushButton::clicked, this, [this] { Guarded([this] { Click(); }); });
}

void TButton::Click() {
  // The modal result reaches the parent form before the base Click runs.
  if (modalResult_ != mrNone)
    if (TForm* form = ParentForm()) form->SetModalResult(modalResult_);
  StdControl<QPushButton>::Click();
}

void TButton::keyPressEvent(QKeyEvent* e) {
  HostKeyPress(e, [this](QKeyEvent* k) {
    // Enter clicks the focused button, as Space does.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && (k->modifiers() & ~Qt::KeypadModifier) == 0) {
      k->accept();
      click();
      return;
    }
    QPushButton::keyPressEvent(k);
  });
}

TBitBtn::TBitBtn(ComponentCore* owner, QWidget* parent) : TButton(owner, parent) {}

void TBitBtn::SetGlyph(const TPicture& glyph) { setIcon(GlyphIcon(glyph.Image())); }

TSpeedButton::TSpeedButton(ComponentCore* owner, QWidget* parent) : StdControl<QToolButton>(owner, parent) {
  setFocusPolicy(Qt::NoFocus);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(this, &QToolButton::clicked, this, [this] { Guarded([this] { Click(); }); });
}

void TSpeedButton::SetDown(bool down) {
  // An ungrouped button can be released but never held down.
  if (groupIndex_ == 0 && down) return;  // only grouped buttons stay down
  setChecked(down);
  if (!down || !parentWidget()) return;
  // setChecked does not emit clicked, so siblings released here do not run their Click.
  for (TSpeedButton* other : parentWidget()->findChildren<TSpeedButton*>(Qt::FindDirectChildrenOnly))
    if (other != this && other->groupIndex_ == groupIndex_) other->setChecked(false);
}

void TSpeedButton::SetGroupIndex(int index) {
  groupIndex_ = index;
  setCheckable(index != 0);
}

void TSpeedButton::SetGlyph(const TPicture& glyph) { setIcon(GlyphIcon(glyph.Image())); }

void TSpeedButton::Click() {
  // An up button goes down; a down button goes up only with AllowAllUp, otherwise it stays down.
  // Qt does not toggle the button itself, because nextCheckState does nothing.
  if (groupIndex_ != 0) SetDown(!Down() || !allowAllUp_);
  StdControl<QToolButton>::Click();
}

}  // namespace ov
