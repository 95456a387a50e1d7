// Standard controls: labels, edits (plain, masked, with a button), memos, check boxes and
// buttons. Each is a Qt widget carrying the control core; Color and Font come from StdControl.
#pragma once

#include "platform/apphooks.h"
#include "platform/gui/controls.h"
#include "platform/gui/graphics.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace ov {

class TStringList;

// The background colour and the font of a control.
TColor WidgetColor(const QWidget* widget);
void SetWidgetColor(QWidget* widget, TColor color);
TFont WidgetFont(const QWidget* widget);

template <typename W>
class StdControl : public ControlHost<W> {
 public:
  using ControlHost<W>::ControlHost;
  TColor Color() const { return WidgetColor(this); }
  void SetColor(TColor color) { SetWidgetColor(this, color); }
  TFont Font() const { return WidgetFont(this); }
  virtual void SetFont(const TFont& font) { font.ApplyTo(this); }
};

#define OV_STD_CONTROL_PROPERTIES                           \
  OV_CONTROL_PROPERTIES                                     \
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption) \
  Q_PROPERTY(int Color READ Color WRITE SetColor)

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// The caption without its mnemonic marks ("&Aceptar" -> "Aceptar", "&&" -> "&").
QString StripAccelChars(const QString& caption);
// Qt's alignment of a text.
Qt::Alignment QtAlignment(TAlignment alignment, TTextLayout layout = tlCenter);

// ---- label --------------------------------------------------------------------------------------

class TLabel : public StdControl<QLabel> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomLabel;TGraphicControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
  Q_PROPERTY(bool OptimalFill READ OptimalFill WRITE SetOptimalFill)

 public:
  explicit TLabel(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return caption_; }
  void SetCaption(const QString& caption) override;
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return wordWrap(); }
  void SetWordWrap(bool on);
  // On: the label takes the size of its text (word-wrapped: the height at its width); off: the
  // text is clipped to the label.
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool on) { setAutoFillBackground(!on); }
  // Shrinks the font until the caption fits the label.
  bool OptimalFill() const { return optimalFill_; }
  void SetOptimalFill(bool on);
  void SetFont(const TFont& font) override;
  // The control that a click or the mnemonic focuses.
  void SetFocusControl(QWidget* control) { setBuddy(control); }

 protected:
  void Resize() override;
  void Loaded() override;
  bool ClicksOnRelease() const override { return true; }

 private:
  void Fit();
  QString caption_;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool autoSize_ = true;
  bool optimalFill_ = false;
  bool fitting_ = false;
  TFont designFont_;
};

// ---- edits ----------------------------------------------------------------------------------

class TEdit : public StdControl<QLineEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomEdit;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

 public:
  explicit TEdit(ComponentCore* owner, QWidget* parent = nullptr);

  QString Text() const { return text(); }
  void SetText(const QString& text) { setText(text); }
  QString Caption() const override { return text(); }
  void SetCaption(const QString& caption) override { setText(caption); }
  // 0: no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length);
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }
  // A character other than 0 hides the text.
  QChar PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(QChar c);
  TEditCharCase CharCase() const { return charCase_; }
  void SetCharCase(TEditCharCase charCase);
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool on) { autoSelect_ = on; }
  bool Modified() const { return isModified(); }
  void SetModified(bool on) { setModified(on); }

  int SelStart() const;
  void SetSelStart(int start);
  int SelLength() const;
  void SetSelLength(int length);
  QString SelText() const { return selectedText(); }
  void SetSelText(const QString& text) { insert(text); }
  void SelectAll() { selectAll(); }
  void ClearSelection() { deselect(); }

  TNotifyEvent OnChange;

 protected:
  void KeyPress(QChar& key) override;
  void DoEnter() override;

 private:
  int maxLength_ = 0;
  QChar passwordChar_;
  TEditCharCase charCase_ = ecNormal;
  bool autoSelect_ = true;
};

// An edit with the toolkit's mask: "mask;save literals;blank" with 0 digit, 9 optional digit,
// L/l letter, A/a letter or digit, C/c any character, # digit or sign, > upper case, < lower
// case, <> no case, \ literal, ! trims (ignored here); other characters are literals.
class TMaskEdit : public TEdit {
  Q_OBJECT
  Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)

 public:
  explicit TMaskEdit(ComponentCore* owner, QWidget* parent = nullptr);

  QString EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask);
  // The text with the literals (always) and the blanks of the unfilled places.
  QString EditText() const { return displayText(); }

 private:
  QString editMask_;
};

// Qt's input mask for a mask of the toolkit.
QString QtInputMask(const QString& editMask);

// The edit is the control; its "..." button is a sibling at its right edge, outside Width.
class TEditButton : public TMaskEdit {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomEditButton;TCustomEdit;TWinControl;TControl;TComponent")
  Q_PROPERTY(bool ButtonOnlyWhenFocused READ ButtonOnlyWhenFocused WRITE SetButtonOnlyWhenFocused)
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)

 public:
  explicit TEditButton(ComponentCore* owner, QWidget* parent = nullptr);
  ~TEditButton() override;

  QToolButton* Button() const { return button_; }
  bool ButtonOnlyWhenFocused() const { return onlyWhenFocused_; }
  void SetButtonOnlyWhenFocused(bool on);
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int width);
  QString ButtonHint() const;
  void SetButtonHint(const QString& hint);
  void SetGlyph(const TPicture& glyph);
  // Shows or hides the button as the focus and the options say.
  void UpdateButton();

  TNotifyEvent OnButtonClick;

  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void Resize() override;
  // Whether the button shows (by default: the edit shown and, with ButtonOnlyWhenFocused,
  // focused) and whether it is enabled (the edit's enabled state).
  virtual bool CalcButtonVisible();
  virtual bool CalcButtonEnabled();
  // A click of the button: OnButtonClick.
  virtual void DoButtonClick();

 private:
  QPointer<QToolButton> button_;
  bool onlyWhenFocused_ = false;
  int buttonWidth_ = 23;
};

// ---- memo ---------------------------------------------------------------------------------

class TMemo;

// The memo's text as a list of lines: adding a text with a line break adds two lines.
class TMemoLines {
 public:
  explicit TMemoLines(TMemo* memo) : memo_(memo) {}
  int Count() const;
  QString Strings(int index) const;
  QString operator[](int index) const { return Strings(index); }
  void SetStrings(int index, const QString& line);
  int Add(const QString& text);
  void Insert(int index, const QString& text);
  void Delete(int index);
  void Clear();
  int IndexOf(const QString& line) const;
  // Every line followed by a line break.
  QString Text() const;
  void SetText(const QString& text);
  void Assign(const TStringList& lines);
  void AssignTo(TStringList& lines) const;
  QStringList ToQStringList() const;

 private:
  void Replace(int first, int count, const QString& text);
  TMemo* memo_;
};

class TMemo : public StdControl<QPlainTextEdit> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomMemo;TCustomEdit;TWinControl;TControl;TComponent")
  OV_CONTROL_PROPERTIES
  Q_PROPERTY(QString Text READ Text WRITE SetText)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool WantTabs READ WantTabs WRITE SetWantTabs)
  Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
  Q_PROPERTY(int Color READ Color WRITE SetColor)

 public:
  explicit TMemo(ComponentCore* owner, QWidget* parent = nullptr);

  TMemoLines& Lines() { return lines_; }
  QString Text() const { return toPlainText(); }
  void SetText(const QString& text) { setPlainText(text); }
  QString Caption() const override { return Text(); }
  void SetCaption(const QString& caption) override { SetText(caption); }
  bool ReadOnly() const { return isReadOnly(); }
  void SetReadOnly(bool on) { setReadOnly(on); }
  // Off: Tab moves the focus.
  bool WantTabs() const { return !tabChangesFocus(); }
  void SetWantTabs(bool on) { setTabChangesFocus(!on); }
  bool WordWrap() const { return lineWrapMode() != NoWrap; }
  void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
  QString SelText() const;
  void SelectAll() { selectAll(); }
  void CopyToClipboard() { copy(); }
  void CutToClipboard() { cut(); }
  // Paste with nothing on the clipboard does nothing (the text control would read no data).
  void PasteFromClipboard();

  TNotifyEvent OnChange;

 private:
  TMemoLines lines_;

 protected:
  // Ctrl+V and Shift+Insert with nothing on the clipboard do nothing, as PasteFromClipboard.
  void keyPressEvent(QKeyEvent* e) override;
};

// ---- buttons --------------------------------------------------------------------------------

class TCheckBox : public StdControl<QCheckBox> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomCheckBox;TButtonControl;TWinControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES
  Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
  Q_PROPERTY(bool AllowGrayed READ AllowGrayed WRITE SetAllowGrayed)

 public:
  explicit TCheckBox(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return text(); }
  void SetCaption(const QString& caption) override { setText(caption); }
  bool Checked() const { return isChecked(); }
  // Setting runs OnClick and OnChange when the state changes, as a click would.
  void SetChecked(bool on);
  TCheckBoxState State() const;
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return isTristate(); }
  void SetAllowGrayed(bool on) { setTristate(on); }

  TNotifyEvent OnChange;

 private:
  bool settingState_ = false;
};

// A push button: its ModalResult goes to the form before OnClick. Outside QDialog Qt gives it no
// default-button behaviour; Default and Cancel are kept for the form's keys.
class TButton : public StdControl<QPushButton> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TCustomButton;TButtonControl;TWinControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES
  Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
  Q_PROPERTY(bool Default READ Default WRITE SetDefault)
  Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)

 public:
  explicit TButton(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return text(); }
  void SetCaption(const QString& caption) override { setText(caption); }
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult result) { modalResult_ = result; }
  bool Default() const { return default_; }
  void SetDefault(bool on) { default_ = on; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; }
  void Click() override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TModalResult modalResult_ = mrNone;
  bool default_ = false;
  bool cancel_ = false;
};

// A button with a picture.
class TBitBtn : public TButton {
  Q_OBJECT

 public:
  explicit TBitBtn(ComponentCore* owner, QWidget* parent = nullptr);
  void SetGlyph(const TPicture& glyph);
};

// A flat button that takes no focus; with a GroupIndex it stays down, one of its group at a time.
class TSpeedButton : public StdControl<QToolButton> {
  Q_OBJECT
  Q_CLASSINFO("ovAncestors", "TGraphicControl;TControl;TComponent")
  OV_STD_CONTROL_PROPERTIES
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(bool Down READ Down WRITE SetDown)
  Q_PROPERTY(int GroupIndex READ GroupIndex WRITE SetGroupIndex)

 public:
  explicit TSpeedButton(ComponentCore* owner, QWidget* parent = nullptr);

  QString Caption() const override { return text(); }
  void SetCaption(const QString& caption) override { setText(caption); }
  bool Flat() const { return autoRaise(); }
  void SetFlat(bool on) { setAutoRaise(on); }
  bool Down() const { return isChecked(); }
  void SetDown(bool down);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int index);
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool on) { allowAllUp_ = on; }
  void SetGlyph(const TPicture& glyph);
  void Click() override;

 protected:
  void nextCheckState() override {}  // Click decides

 private:
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
};

}  // namespace ov
