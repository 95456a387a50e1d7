// The data memo with a lookup button at its side, following the data edit's rules: the button
// shows while the memo has the focus and its field has a lookup, the main form may make it
// read-only, and the framework's keys move the record, the page and the focus.
#pragma once

#include "platform/dbgui/dbctrls.h"
#include "platform/gui/graphics.h"
#include "platform/gui/stdctrls.h"

#include <QPointer>

namespace ov {

class TKelDBMemo : public TDBMemo {
  Q_OBJECT
  OV_COMPONENT_PROPERTIES
  Q_PROPERTY(bool ButtonOnlyWhenFocused READ ButtonOnlyWhenFocused WRITE SetButtonOnlyWhenFocused)
  Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
  Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
  Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
  Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
  Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
  Q_PROPERTY(QImage Glyph READ GlyphImagen WRITE SetGlyphImagen)
  Q_PROPERTY(int NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
  Q_PROPERTY(QObject* Button READ Button)

 public:
  explicit TKelDBMemo(ComponentCore* owner, QWidget* parent = nullptr);
  ~TKelDBMemo() override;

  // The lookup button (null once removed).
  TSpeedButton* Button() const;
  bool ButtonOnlyWhenFocused() const { return buttonOnlyWhenFocused_; }
  void SetButtonOnlyWhenFocused(bool on);
  // Off: the memo refuses typing (ReadOnly still reads false and the button stays enabled).
  bool DirectInput() const { return directInput_; }
  void SetDirectInput(bool on);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  bool Flat() const;
  void SetFlat(bool on);
  int ButtonWidth() const;
  void SetButtonWidth(int width);
  QString ButtonHint() const;
  void SetButtonHint(const QString& hint);
  // The button's picture (none: the button shows "..."); it holds NumGlyphs states side by
  // side, of which the first is shown.
  const TPicture& Glyph() const { return glyph_; }
  void SetGlyph(const TPicture& glyph);
  QImage GlyphImagen() const { return glyph_.Image(); }
  void SetGlyphImagen(const QImage& imagen);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  bool SoloLecturaForm() const { return soloLecturaForm_; }
  int RespuestaOjear() const { return respuestaOjear_; }

  // Replaces the lookup request when assigned.
  TNotifyEvent OnButtonClick;

  virtual bool CalcularBotonVisible();
  virtual bool CalcularBotonHabilitado();
  // The picture a descendant's button starts with, and its name; none here.
  virtual TPicture GlyphPorDefecto() const { return {}; }
  virtual QString NombreGlyphPorDefecto() const { return {}; }
  // Beside the memo: on its right, or on its left for right-to-left reading.
  virtual void ColocarBoton();
  virtual void PulsarBoton();

 protected:
  void Loaded() override;
  bool event(QEvent* event) override;
  void KeyDown(int& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;

 private:
  // The button placed, shown when CalcularBotonVisible answers so, and enabled.
  void ActualizarBotonVisible();
  void MostrarGlyph();
  void AplicarSoloLectura();

  QPointer<QObject> button_;
  bool buttonOnlyWhenFocused_ = false;
  bool directInput_ = true;
  bool readOnly_ = false;
  bool soloLecturaForm_ = false;
  int respuestaOjear_ = 0;
  TPicture glyph_;
  int numGlyphs_ = 1;
  bool windowCreated_ = false;
};

}  // namespace ov
