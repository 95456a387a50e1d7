/*
 * A test form with a memo on top and a two-tab page control below, where each tab holds a memo
 * that starts with its own name as text. Key preview sends every key to FormKeyDown, which changes
 * pages on Ctrl+PgDn and Ctrl+PgUp and reports the focused control's name.
 */
#include "app/unitformprueba4.h"

#include "platform/gui/pagecontrol.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"

namespace ov {

TFormPrueba4::TFormPrueba4(ComponentCore* owner) : TKelFormBase(owner) {}

// Each memo is named and shows its own name as text.
TMemo* TFormPrueba4::Memo(const QString& nombre, QWidget* padre) {
  auto* memo = Make<TMemo>(this, padre, nombre);
  memo->SetText(nombre);
  return memo;
}

void TFormPrueba4::CreateComponents() {
  TKelFormBase::CreateComponents();
  Nombrar(QStringLiteral("FormPrueba4"));
  SetCaption(QStringLiteral("Prueba"));
  SetBounds(0, 0, 434, 315);
  SetKeyPreview(true);
  OnKeyDown = [this](QObject* sender, int& key, TShiftState shift) { FormKeyDown(sender, key, shift); };

  TMemo* memo3 = Memo(QStringLiteral("Memo3"), this);
  memo3->SetHeight(150);
  memo3->SetAlign(alTop);
  pageControl2_ = Make<TPageControl>(this, this, QStringLiteral("PageControl2"));
  pageControl2_->SetHeight(165);
  pageControl2_->SetAlign(alBottom);
  for (int i = 1; i <= 2; ++i) {
    auto* page = Make<TTabSheet>(this, pageControl2_, QStringLiteral("TabSheet%1").arg(i));
    page->SetCaption(page->Name());
    page->SetPageControl(pageControl2_);
    Memo(QStringLiteral("Memo%1").arg(i), page)->SetAlign(alClient);
  }
  pageControl2_->SetActivePageIndex(0);
}

void TFormPrueba4::FormKeyDown(QObject*, int& Key, TShiftState Shift) {
  // Only Ctrl with neither Shift nor Alt counts as ctrl here.
  const bool ctrl = (Shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl;
  if (ctrl && (Key == vk::Next || Key == vk::Prior)) {
    pageControl2_->SelectNextPage(Key == vk::Next);
  } else if (!(Key == vk::F1 + 10 && (Shift & (ssShift | ssCtrl | ssAlt)) == 0)) {
    return;
  }
  if (ControlCore* activo = ActiveControl()) {
    if (ComponentCore* core = CoreOf(activo->Widget())) ShowMessage(QStringLiteral("Focus: ") + core->Name());
  }
}

}  // namespace ov
