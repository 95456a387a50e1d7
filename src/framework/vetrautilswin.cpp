/*
 * Moves the keyboard focus by arrow direction or tab order, and finds the first control to focus,
 * either among the components owned by a control's form or among the child widgets of a container.
 * It also measures the size that a container's aligned children need and shifts label columns. It
 * creates edits with labels, memos or a grid for a dataset's fields, getting pages from
 * GetInsWinCtl and places from CalcularPosicion. The four directional moves share MoverFoco, which
 * scores every candidate with a distance callback and focuses the lowest score. The remaining
 * routines are separate helpers over the screen's forms, menus, fields and pictures.
 */
#include "framework/vetrautilswin.h"

#include "datasets/kelfields.h"
#include "dbservices/ibcache.h"
#include "firebird/ibcustomdataset.h"
#include "framework/kelactions.h"
#include "framework/keldbedit.h"
#include "framework/keldbgrid.h"
#include "framework/unitkelformbase.h"
#include "platform/classregistry.h"
#include "platform/datasource.h"
#include "platform/dbgui/dbctrls.h"
#include "platform/exceptions.h"
#include "platform/fields.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/forms.h"
#include "platform/gui/guiapplication.h"
#include "platform/gui/listview.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"
#include "platform/gui/pagecontrol.h"
#include "platform/gui/screen.h"
#include "platform/gui/stdctrls.h"
#include "platform/make.h"
#include "platform/streams.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace ov {

namespace {

// Horizontal step between columns in CalcularPosicion: column n puts its edits at x = (n + 1) *
// 129, so column 0 is at 129 and column 1 at 258. Dividing a column's x by the step gives the
// index of the next column.
constexpr int kPasoColumna = 129;
// Penalty added to a vertical distance when the candidate does not overlap the control
// horizontally, so it loses to any overlapping candidate less than 30000 pixels further away.
constexpr int kFueraDeEje = 30000;
// Largest difference in screen y (exclusive) at which a lateral move still treats a candidate as
// lying on the same row.
constexpr int kToleranciaFila = 10;
// Height added for the tab strip of a page control when its first page has no size yet to take the
// difference from.
constexpr int kAltoPestanas = 30;

ControlCore* ControlDe(ComponentCore* component) { return dynamic_cast<ControlCore*>(component); }

// Anything inheriting TGraphicControl counts as not windowed; such controls are never focus
// candidates and cannot serve as the parent in MoverFocoSiguiente.
bool EsVentana(const ControlCore* control) { return !InheritsFrom(control->Widget(), "TGraphicControl"); }

// A windowed control that can take the focus and stops on Tab.
bool Candidato(const ControlCore* control) {
  // The Qt focus policy must also include tab focus, so a widget with click-only focus is skipped
  // even when its TabStop is set.
  return EsVentana(control) && control->CanFocus() && control->TabStop() &&
         (control->Widget()->focusPolicy() & Qt::TabFocus);
}

// Global screen coordinates, so that controls under different parents compare on one set of axes.
QPoint Origen(const ControlCore* control) { return control->Widget()->mapToGlobal(QPoint(0, 0)); }

// Focuses the control and selects the whole text of an edit.
void Enfocar(ControlCore* control) {
  control->SetFocus();
  // Selecting the whole text lets typing replace the value after a move; other widgets only take
  // the focus.
  if (auto* line = qobject_cast<QLineEdit*>(control->Widget()))
    line->selectAll();
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(control->Widget()))
    memo->selectAll();
}

ComponentCore* ComponentOf(ControlCore* control) { return dynamic_cast<ComponentCore*>(control); }

// The candidates among the components of the control's form, in component order.
QList<ControlCore*> CandidatosDelForm(ControlCore* control) {
  QList<ControlCore*> result;
  // Candidates come from the form's Components list, that is by ownership and not by widget
  // parent, so controls in other panels or pages of the same form count too; without an owning
  // form the list is empty.
  TForm* form = GetFormPropietario(ComponentOf(control));
  if (!form) return result;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    ControlCore* c = ControlDe(form->Components(i));
    // The starting control is left out, so a move never refocuses it.
    if (c && c != control && Candidato(c)) result << c;
  }
  return result;
}

// The candidate with the smallest distance (ties: the smaller offset, then the first visited).
// distance answers false for a candidate that does not count.
bool MoverFoco(
    ControlCore* control,
    const std::function<bool(QPoint from, int width, QPoint to, int toWidth, int& d, int& offset)>& distance) {
  // Without a control or an owning form there is nothing to measure from.
  if (!control || !GetFormPropietario(ComponentOf(control))) return false;
  const QPoint from = Origen(control);
  ControlCore* best = nullptr;
  // Starting both at INT_MAX lets the first candidate that counts always become the best one.
  int bestD = INT_MAX, bestOffset = INT_MAX;
  for (ControlCore* c : CandidatosDelForm(control)) {
    int d = 0, offset = 0;
    if (!distance(from, control->Width(), Origen(c), c->Width(), d, offset)) continue;
    if (d < bestD || (d == bestD && offset < bestOffset)) {
      best = c;
      bestD = d;
      bestOffset = offset;
    }
  }
  // The focus is left where it was when no candidate counted.
  if (best) Enfocar(best);
  return best != nullptr;
}

bool MoverFocoVertical(ControlCore* control, int sign) {
  return MoverFoco(control, [sign](QPoint from, int width, QPoint to, int toWidth, int& d, int& offset) {
    // d is the signed distance in y in the direction of the move: moving down (sign 1) from y=100,
    // a control at y=140 scores 40, while one at y=60 scores -40 and is dropped.
    d = sign * (to.y() - from.y());
    if (d <= 0) return false;
    // Tests overlap of the ranges x..x+width: a control at x=300, when the starting one spans
    // 10..110, gets 30000 added.
    if (from.x() + width < to.x() || to.x() + toWidth < from.x()) d += kFueraDeEje;
    // Among equal distances, the candidate whose left edge is closest to the starting control's
    // left edge wins.
    offset = std::abs(to.x() - from.x());
    return true;
  });
}

bool MoverFocoLateral(ControlCore* control, int sign) {
  return MoverFoco(control, [sign](QPoint from, int, QPoint to, int, int& d, int& offset) {
    // Only candidates whose top is within 9 pixels of the control's top count as the same row; the
    // nearest in x in the move's direction then wins.
    offset = std::abs(to.y() - from.y());
    d = sign * (to.x() - from.x());
    return offset < kToleranciaFila && d > 0;
  });
}

// Lists only the direct child widgets that are controls, in Qt child order; a null parent gives an
// empty list.
QList<ControlCore*> Hijos(const QWidget* parent) {
  QList<ControlCore*> result;
  if (!parent) return result;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (ControlCore* c = widget ? dynamic_cast<ControlCore*>(widget) : nullptr) result << c;
  }
  return result;
}

// A page control and its pages get through the TabStop test in EnfocarPrimerControl, and pages
// count even when hidden in CalcularTamano.
bool EsPaginas(const ControlCore* c) { return qobject_cast<TPageControl*>(c->Widget()); }
bool EsPagina(const ControlCore* c) { return qobject_cast<TTabSheet*>(c->Widget()); }

}  // namespace

// Sign 1 picks controls with a larger screen y, and -1 picks those with a smaller one.
bool MoverFocoAbajo(ControlCore* Control) { return MoverFocoVertical(Control, 1); }
bool MoverFocoArriba(ControlCore* Control) { return MoverFocoVertical(Control, -1); }
// Sign 1 picks controls with a larger x (to the right), and -1 those to the left.
bool MoverFocoDerecha(ControlCore* Control) { return MoverFocoLateral(Control, 1); }
bool MoverFocoIzquierda(ControlCore* Control) { return MoverFocoLateral(Control, -1); }

// Any other key answers false without moving the focus.
bool MoverFocoFlecha(ControlCore* Control, int Key) {
  switch (Key) {
    case vk::Down: return MoverFocoAbajo(Control);
    case vk::Up: return MoverFocoArriba(Control);
    case vk::Right: return MoverFocoDerecha(Control);
    case vk::Left: return MoverFocoIzquierda(Control);
    default: return false;
  }
}

bool MoverFocoSiguiente(ControlCore* Control) {
  // Only siblings under the same windowed parent are searched, unlike the arrow moves, which scan
  // the whole form.
  ControlCore* parent = Control ? Control->ParentControl() : nullptr;
  if (!parent || !EsVentana(parent)) return false;
  ControlCore* best = nullptr;
  for (ControlCore* c : Hijos(parent->Widget())) {
    // The next stop is the smallest tab order strictly above the control's: with siblings at 0, 2
    // and 5 and the control at 2, the one at 5 is focused; from 5 nothing is found and false is
    // returned.
    if (c == Control || !Candidato(c) || c->TabOrder() <= Control->TabOrder()) continue;
    if (!best || c->TabOrder() < best->TabOrder()) best = c;
  }
  if (best) Enfocar(best);
  return best != nullptr;
}

bool EnfocarPrimeroForm(ControlCore* Control) {
  TForm* form = Control ? GetFormPropietario(ComponentOf(Control)) : nullptr;
  if (!form) return false;
  ControlCore* choice = nullptr;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    ControlCore* c = ControlDe(form->Components(i));
    if (!c || !Candidato(c) || !c->Enabled() || c->TabOrder() < 0) continue;
    // A later control replaces the current choice only when its tab order is not higher and it
    // also sits higher on screen; otherwise the earlier choice stays.
    if (!choice || (c->TabOrder() <= choice->TabOrder() && Origen(c).y() < Origen(choice).y())) choice = c;
  }
  if (!choice) return false;
  // Once a choice exists the answer is true, even if focusing it threw.
  try {
    Enfocar(choice);
  } catch (...) {  // a control that refuses the focus leaves it where it was
  }
  return true;
}

bool EnfocarPrimerControl(ControlCore* Container) {
  if (!Container) return false;
  TForm* form = Container->ParentForm();
  // A container is entered only on a visible form and when it can focus; a page control or a page
  // qualifies even without TabStop.
  if (!form || !form->isVisible() || !Container->CanFocus() ||
      (!Container->TabStop() && !EsPaginas(Container) && !EsPagina(Container)))
    return false;
  bool focused = false;
  // For a page control, the first page is made active before it is searched, so the focus lands on
  // the page being shown.
  if (auto* pages = qobject_cast<TPageControl*>(Container->Widget())) {
    if (pages->PageCount() > 0) {
      pages->SetActivePage(pages->Pages(0));
      focused = EnfocarPrimerControl(pages->Pages(0));
    }
  } else {
    ControlCore* first = nullptr;
    for (ControlCore* c : Hijos(Container->Widget())) {
      if (!EsVentana(c) || !c->CanFocus() || !(c->TabStop() || EsPaginas(c) || EsPagina(c))) continue;
      // The leftmost child wins, then the topmost among equal lefts: children at (10,50) and
      // (10,20) give the one at top 20.
      if (!first || c->Left() < first->Left() || (c->Left() == first->Left() && c->Top() < first->Top())) first = c;
    }
    // The search recurses into the chosen child, so nested panels and pages lead down to a control
    // with no candidates of its own, which then focuses itself through the fallback below.
    if (first) focused = EnfocarPrimerControl(first);
  }
  // When nothing inside took the focus the container takes it; the answer is true whenever the
  // checks above passed.
  if (!focused) Container->SetFocus();
  return true;
}

QSize CalcularTamano(ControlCore* Control, bool MantenerTamano) {
  // Hidden controls take no room, except pages, which count whether shown or not.
  if (!Control || (!Control->Visible() && !EsPagina(Control))) return {0, 0};
  int w = 0, h = 0;
  // Children are measured only for a windowed, aligned control; an alNone or graphic control goes
  // on with 0 x 0 to the sizes kept below.
  if (EsVentana(Control) && Control->Align() != alNone) {
    // Accumulators per alignment: client area (cw, ch), side strips (lrw, lrh), top and bottom
    // strips (tbw, tbh) and free controls (fw, fh).
    int cw = 0, ch = 0, lrw = 0, lrh = 0, tbw = 0, tbh = 0, fw = 0, fh = 0;
    QList<ControlCore*> children;
    // Grids and tree views are not sized from their child widgets, so they keep only the size
    // taken below.
    auto* pages = qobject_cast<TPageControl*>(Control->Widget());
    if (pages) {
      for (int i = 0; i < pages->PageCount(); ++i) children << pages->Pages(i);
    } else if (!InheritsFrom(Control->Widget(), "TCustomGrid") && !InheritsFrom(Control->Widget(), "TCustomTreeView")) {
      children = Hijos(Control->Widget());
    }
    for (ControlCore* child : children) {
      if (!child->Visible() && !EsPagina(child)) continue;
      // Children are measured with MantenerTamano false, so a child's own height or width stands
      // on the axis that its alignment does not stretch.
      const QSize size = CalcularTamano(child, false);
      // A page always counts as filling the client area of its page control.
      switch (EsPagina(child) ? alClient : child->Align()) {
        case alClient:
          cw = std::max(cw, size.width());
          ch = std::max(ch, size.height());
          break;
        case alLeft:
        case alRight:
          lrw += child->Width();
          lrh = std::max(lrh, size.height());
          break;
        case alTop:
        case alBottom:
          tbw = std::max(tbw, size.width());
          tbh += child->Height();
          break;
        case alNone:
          fw = std::max(fw, child->Left() + size.width());
          fh = std::max(fh, child->Top() + size.height());
          break;
      }
    }
    // Side strips sit beside the client area, while top and bottom strips span it: a 100 wide left
    // panel, a client area needing 300 and a 250 wide top bar give w = 400, unless free controls
    // reach further.
    w = std::max({lrw + cw, tbw, fw});
    // Top and bottom strips stack above and below the taller of the client area and the side
    // strips.
    h = std::max(tbh + std::max(ch, lrh), fh);
    if (pages && pages->PageCount() > 0) {
      TTabSheet* page = pages->Pages(0);
      if (page->Width() > 0 && page->Height() > 0) {
        // A page's need is turned into the page control's need by adding the difference between
        // the control and its page: a 400 high control whose 370 high pages need 500 reports 530.
        if (w > 0) w = Control->Width() + w - page->Width();
        if (h > 0) h = Control->Height() + h - page->Height();
      } else if (h > 0) {
        h += kAltoPestanas;
      }
    }
  }
  // Only a TKelDBEdit adds its button width to the width it reports.
  auto* edit = InheritsFrom(Control->Widget(), "TKelDBEdit") ? qobject_cast<TEditButton*>(Control->Widget()) : nullptr;
  const int extra = edit ? edit->ButtonWidth() : 0;
  // Without MantenerTamano, the current height stands for alNone, alTop and alBottom, and the
  // current width plus any button stands for alNone, alLeft and alRight; alClient keeps the
  // measured size on both axes.
  if (!MantenerTamano) {
    const TAlign align = Control->Align();
    if (align == alNone || align == alTop || align == alBottom) h = Control->Height();
    if (align == alNone || align == alLeft || align == alRight) w = Control->Width() + extra;
  }
  const TSizeConstraints& limits = Control->Constraints();
  // Constraints can only raise the size; a minimum width that is set also gets the button width
  // added.
  w = std::max(w, limits.MinWidth + (limits.MinWidth > 0 ? extra : 0));
  h = std::max(h, limits.MinHeight);
  return {w, h};
}

void AjustarEtiquetas(QWidget* Contenedor) {
  constexpr int kHueco = 6;
  // A label beside its edit follows it; the columns are the lefts of such edits.
  const auto propia = [Contenedor](const TKelLabel* label) {
    // The label and its edit must both be direct children of the container, so labels tied to
    // edits elsewhere are left alone.
    return label && label->KelDBEdit() && label->KelDBEdit()->parentWidget() == Contenedor &&
           label->parentWidget() == Contenedor;
  };
  std::map<int, std::vector<TKelLabel*>> columnas;
  // Only visible labels with a negative OffsetX are grouped. The map is keyed by the edits' lefts,
  // so columns are handled from left to right.
  for (TKelLabel* label : Contenedor->findChildren<TKelLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (propia(label) && label->OffsetX() < 0 && label->Visible())
      columnas[label->KelDBEdit()->Left()].push_back(label);
  // A control's right edge, with the button an edit puts beside itself.
  const auto derecha = [](ControlCore* c) {
    auto* edit = qobject_cast<TEditButton*>(c->Widget());
    return c->Left() + c->Width() + (edit ? edit->ButtonWidth() : 0);
  };
  int desplazado = 0;
  for (const auto& [left, labels] : columnas) {
    // desplazado carries the total shift of the earlier columns, because moving a column also
    // moves everything right of it.
    const int x = left + desplazado;
    int texto = 0, invadido = 0;
    for (const TKelLabel* label : labels) {
      // The extra width a label's text needs beyond its width, capped by its distance to the edit:
      // a 150 wide text in a 120 wide label placed 123 left of its edit needs 30.
      texto = std::max(texto, label->AnchoTexto() - std::min(label->Width(), -label->OffsetX()));
      // What stands left of the column on the label's line reaches into it.
      for (ControlCore* c : Hijos(Contenedor)) {
        // Controls at or right of the column, hidden controls and labels tied to this container's
        // edits cannot reach into the labels.
        if (c->Left() >= x || !c->Visible() || propia(qobject_cast<TKelLabel*>(c->Widget()))) continue;
        // On vertical overlap with the label, the intrusion is how far the control's right edge
        // plus kHueco passes the label's left edge.
        if (c->Top() < label->Top() + label->Height() && c->Top() + c->Height() > label->Top())
          invadido = std::max(invadido, derecha(c) + kHueco - label->Left());
      }
    }
    texto = std::max(texto, 0);
    // A column moves by the text shortfall plus any intrusion; a column needing neither is
    // skipped.
    const int falta = texto + std::max(invadido, 0);
    if (falta <= 0) continue;
    // Everything at or right of the column moves, including its edits; tied labels are skipped
    // here and repositioned through Posicionar at the end.
    for (ControlCore* c : Hijos(Contenedor))
      if (c->Left() >= x && !propia(qobject_cast<TKelLabel*>(c->Widget()))) c->SetLeft(c->Left() + falta);
    for (TKelLabel* label : labels) {
      // Only the text shortfall widens the labels; the intrusion is taken up by the move alone.
      label->SetOffsetX(label->OffsetX() - texto);
      label->SetWidth(label->Width() + texto);
    }
    desplazado += falta;
  }
  // When no column moved, the labels need no repositioning.
  if (desplazado == 0) return;
  for (TKelLabel* label : Contenedor->findChildren<TKelLabel*>(QString(), Qt::FindDirectChildrenOnly))
    if (propia(label)) label->Posicionar();
}

TPosicionCampo CalcularPosicion(QWidget* Contenedor, int AnchoLabel, int AnchoCampo, int Alto, int Columna, int AltoMax,
                                int HuecoX, int HuecoY) {
  TPosicionCampo r;
  r.Alto = Alto;
  // Column -1 starts the search at x -1, so the loop below finds the rightmost column in use; a
  // given column fixes x at (Columna + 1) * kPasoColumna.
  r.Columna = Columna == -1 ? 0 : Columna;
  r.X = Columna == -1 ? -1 : (Columna + 1) * kPasoColumna;
  r.Y = -1;
  // With -1, the wrap test in the loop never passes for a positive height, so a given column is
  // never left.
  const int wrap = Columna == -1 ? AltoMax : -1;
  const QList<ControlCore*> children = Hijos(Contenedor);
  ControlCore* last = nullptr;
  for (ControlCore* k : children) {
    // The needed width and height take in every child plus the gaps.
    r.AltoNecesario = std::max(r.AltoNecesario, k->Top() + k->Height() + HuecoY);
    r.AnchoNecesario = std::max(r.AnchoNecesario, k->Left() + k->Width() + HuecoX);
    // In automatic mode the child with the largest left wins, and among equal lefts the lowest
    // top, so last ends as the bottom control of the rightmost column.
    if (Columna == -1 && k->Left() > r.X) {
      r.X = k->Left();
      r.Y = k->Top();
      last = k;
    } else if (k->Left() == r.X && k->Top() > r.Y) {
      r.Y = k->Top();
      last = k;
    }
  }
  // An empty column starts at the top gap; otherwise the field goes below the last control found.
  if (!last) {
    r.X = (r.Columna + 1) * kPasoColumna;
    r.Y = HuecoY;
  } else {
    r.Y = last->Top() + last->Height() + HuecoY;
  }
  for (;;) {
    // A field that fits within AltoMax at all, but would end below it, restarts at the top of the
    // next column: with AltoMax 300, HuecoY 4 and Alto 20, a field at y 280 ends at 304 and moves
    // to y 4.
    if (2 * HuecoY + Alto < wrap && r.Y + Alto + HuecoY > wrap) {
      r.Y = HuecoY;
      r.Columna = r.X / kPasoColumna;
      r.X = (r.Columna + 1) * kPasoColumna;
      continue;
    }
    // The area includes the label's width left of x, so a field also moves down when its label
    // would overlap something.
    const QRect area(QPoint(r.X - AnchoLabel, r.Y), QPoint(r.X + AnchoCampo, r.Y + Alto));
    const ControlCore* overlap = nullptr;
    for (ControlCore* k : children) {
      const QRect rect(QPoint(k->Left(), k->Top()), QPoint(k->Left() + k->Width(), k->Top() + k->Height()));
      if (rect.intersects(area)) {
        overlap = k;
        break;
      }
    }
    if (!overlap) break;
    // On overlap the field tries again just below the overlapping control, and the loop ends at
    // the first free spot.
    r.Y = overlap->Top() + overlap->Height() + HuecoY;
  }
  r.AltoNecesario = std::max(r.AltoNecesario, r.Y + Alto + HuecoY);
  r.AnchoNecesario = std::max(r.AnchoNecesario, r.X + AnchoCampo + HuecoX);
  return r;
}

namespace {

constexpr int kAnchoLabel = 123;
constexpr int kAnchoLabelCreado = 120;

bool EsMemo(const TField* field) {
  return field && (field->DataType() == ftMemo || field->DataType() == ftWideMemo || field->DataType() == ftFmtMemo);
}

// The page or panel where a field goes: in a page control, the page of the field's group (a memo
// gets one of its own), made when missing.
QWidget* GetInsWinCtl(QWidget* contenedor, const TField* field, QString grupo) {
  // A page or a panel is used as it is; any other container that is not a page control raises.
  if (qobject_cast<TTabSheet*>(contenedor) || InheritsFrom(contenedor, "TCustomPanel")) return contenedor;
  auto* pages = qobject_cast<TPageControl*>(contenedor);
  if (!pages)
    throw Exception(QStringLiteral("No se puede usar controles de tipo ") + ClassNameChain(contenedor).value(0) +
                    QStringLiteral(" en la función GetInsWinCtl"));
  // A memo without a group gets a group named after its display label, or after its field name
  // when the label is empty.
  if (grupo.isEmpty() && EsMemo(field))
    grupo = field->DisplayLabel().isEmpty() ? field->FieldName() : field->DisplayLabel();
  ComponentCore* owner = pages->Owner();
  if (!grupo.isEmpty()) {
    for (int i = 0; i < pages->PageCount(); ++i)
      if (pages->Pages(i)->Caption() == grupo) return pages->Pages(i);
    // The group's page is looked up by caption and, when missing, added under the page control's
    // owner.
    return pages->AddPage(owner, grupo);
  }
  // Fields without a group go on the first page; an empty page control gets a "General" page with
  // its tab hidden.
  if (pages->PageCount() > 0) return pages->Pages(0);
  TTabSheet* page = pages->AddPage(owner, QStringLiteral("General"));
  page->SetTabVisible(false);
  return page;
}

// The font size of the container or of its nearest parent that has one (0: none).
int TamanoFuente(QWidget* contenedor) {
  for (QWidget* w = contenedor; w; w = w->parentWidget())
    if (dynamic_cast<ControlCore*>(w)) return WidgetFont(w).Size();
  return 0;
}

}  // namespace

QSize CrearCamposFromDataset(TDataSource* DataSource, QWidget* Contenedor, bool Grid, int AltoMax) {
  TDataSet* dataSet = DataSource ? DataSource->DataSet() : nullptr;
  // A missing or closed dataset raises before anything is created.
  if (!dataSet || !dataSet->Active())
    throw Exception(
        QStringLiteral("Solo se puede crear los campos de introducida desde un dataset abierto "
                       "(VetraUtilsWin.CrearCamposFromDataset)"));
  const auto* ib = qobject_cast<TIBCustomDataSet*>(dataSet);
  // Only an IB dataset supplies the dictionary that gives groups and widths; other datasets get
  // the defaults.
  const TDicInterno* dic = ib ? ib->Dictionary() : nullptr;
  auto* core = dynamic_cast<ComponentCore*>(Contenedor);
  // New controls are owned by the container's owner, not by the container.
  ComponentCore* owner = core ? core->Owner() : nullptr;
  QSize extra(0, 0);
  if (Grid) {
    QWidget* page = GetInsWinCtl(Contenedor, nullptr, dic ? dic->NombreGrupo() : QString());
    // An existing grid on that page is reused and only gets the new data source.
    TKelDBGrid* grid = page->findChild<TKelDBGrid*>(QString(), Qt::FindDirectChildrenOnly);
    if (!grid) {
      grid = new TKelDBGrid(owner, page);
      grid->SetAlign(alClient);
      grid->SetName(NombreUnico(grid));
      grid->SetOptions(grid->Options() | dgAlwaysShowEditor);
      // A click on a title sorts the rows, as in every other list of rows.
      grid->SetAutoSort(true);
      grid->SetVisible(true);
    }
    grid->SetDataSource(DataSource);
    return extra;
  }
  const int fuente = TamanoFuente(Contenedor);
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields().Fields(i);
    if (!field->Visible()) continue;
    const TCampo* campo = dic ? dic->FindCampo(field->FieldName()) : nullptr;
    QWidget* page = GetInsWinCtl(Contenedor, field, campo ? campo->NombreGrupo() : QString());
    if (EsMemo(field)) {
      auto* memo = new TDBMemo(owner, page);
      memo->SetDataSource(DataSource);
      memo->SetDataField(field->FieldName());
      memo->SetAlign(alClient);
      memo->SetVisible(true);
      continue;
    }
    // Sizes follow the font: size 8 gives an edit 120 wide and 20 high, the same as the defaults
    // without a font; a dictionary width replaces the width.
    int ancho = fuente > 0 ? fuente * 15 : 120;
    const int alto = fuente > 0 ? fuente + 12 : 20;
    if (campo && campo->Anchura() > 0) ancho = campo->Anchura();
    // Each edit goes after those already on the page, with 123 left for its label and gaps of 6
    // across and 4 down.
    const TPosicionCampo p = CalcularPosicion(page, kAnchoLabel, ancho, alto, -1, AltoMax, 6, 4);
    auto* edit = new TKelDBEdit(owner, page);
    edit->SetDataSource(DataSource);
    edit->SetDataField(field->FieldName());
    edit->SetColumna(p.Columna);
    edit->SetBounds(p.X, p.Y, ancho, alto);
    const QRect client = dynamic_cast<ControlCore*>(page)->ClientRect();
    // The shortfall is the largest need beyond the page's client area over all fields; it starts
    // at 0 x 0, so it never goes negative.
    extra = extra.expandedTo(QSize(p.AnchoNecesario - client.width(), p.AltoNecesario - client.height()));
    edit->SetVisible(true);
    auto* label = new TKelLabel(owner, page);
    label->SetWidth(kAnchoLabelCreado);
    label->SetKelDBEdit(edit);
    label->SetDBEditCaption(QStringLiteral("FieldName"));
    // The label font is fixed at size 8, whatever the container's font.
    TFont font = label->Font();
    font.SetSize(8);
    label->SetFont(font);
    label->SetVisible(true);
  }
  return extra;
}

TForm* BuscarFormPorClase(const QMetaObject* Clase) {
  TScreen* screen = Screen();
  // The metaobject must match exactly, so a form of a subclass does not count.
  for (int i = 0; screen && i < screen->FormCount(); ++i)
    if (screen->Forms(i)->metaObject() == Clase) return screen->Forms(i);
  return nullptr;
}

TForm* GetFormPropietario(ComponentCore* Component) {
  // Walks the Owner chain, not the widget parents, starting with the component itself.
  for (ComponentCore* c = Component; c; c = c->Owner())
    if (auto* form = qobject_cast<TForm*>(ObjectOf(c))) return form;
  return nullptr;
}

ControlCore* GetControlDatos(TForm* Form) {
  if (!Form && Screen()) Form = Screen()->ActiveForm();
  ControlCore* control = Form ? Form->ActiveControl() : nullptr;
  if (!control) return nullptr;
  // A grid's cell editor stands for its grid.
  for (QWidget* w = control->Widget()->parentWidget(); w; w = w->parentWidget())
    if (auto* grid = qobject_cast<TCustomGrid*>(w)) {
      if (auto* core = dynamic_cast<ControlCore*>(grid)) control = core;
      break;
    }
  // A page control stands for its active page.
  if (auto* pages = qobject_cast<TPageControl*>(control->Widget()); pages && pages->ActivePage())
    control = pages->ActivePage();
  if (EsPagina(control) || InheritsFrom(control->Widget(), "TCustomPanel")) {
    // A page or panel gives its first visible alClient child in child order; without one, the page
    // or panel itself is returned.
    for (ControlCore* child : Hijos(control->Widget()))
      if (child->Align() == alClient && child->Visible()) return child;
  }
  return control;
}

TField* GetCampoControl(QObject* Control) {
  if (auto* edit = qobject_cast<TKelDBEdit*>(Control)) return edit->GetField();
  if (auto* grid = qobject_cast<TDBGrid*>(Control)) return grid->SelectedField();
  // TKelDBEdit and TDBGrid are checked first; everything else goes to CampoDeControl.
  return CampoDeControl(Control);
}

bool ColorDeCampo(const TField& Campo, TColor& Color) {
  if (!EsCampoColor(Campo) || Campo.IsNull()) return false;
  bool leido = false;
  // The trimmed text is read as hexadecimal: " FF0000 " gives 0xFF0000; text that is not hex, or a
  // value above 0xFFFFFF, answers false and leaves Color unchanged.
  const uint valor = Campo.AsString().trimmed().toUInt(&leido, 16);
  if (!leido || valor > 0xFFFFFFu) return false;
  Color = TColor(valor);
  return true;
}

bool CerrarFormsSecundarios() {
  TScreen* screen = Screen();
  TForm* main = Application() ? Application()->MainForm() : nullptr;
  // The screen's list is scanned again after each close, since processing messages changes it.
  for (;;) {
    const int antes = screen ? screen->FormCount() : 0;
    TForm* abierta = nullptr;
    for (int i = 0; i < antes && !abierta; ++i)
      if (TForm* form = screen->Forms(i); form->isVisible() && form != main) abierta = form;
    if (!abierta) return true;
    // Forms of the framework get WM_CERRAR_FORM posted, while others are closed directly;
    // ProcessMessages then lets the close take effect.
    if (qobject_cast<TKelFormBase*>(abierta))
      PostMessage(abierta, WM_CERRAR_FORM);
    else
      abierta->Close();
    Application()->ProcessMessages();
    // An unchanged form count means the chosen form stayed open, so the routine stops with false
    // instead of trying it again.
    if (screen->FormCount() == antes) return false;
  }
}

bool ComponenteVisible(const QObject* Component) {
  // A list item has no widget of its own, so its list view decides.
  if (auto* item = qobject_cast<const TListItem*>(Component)) return ComponenteVisible(item->ListView());
  // Only explicit hiding counts, checked up the parent chain; an object that is not a widget
  // answers true.
  for (auto* widget = qobject_cast<const QWidget*>(Component); widget; widget = widget->parentWidget())
    if (widget->isHidden()) return false;
  return true;
}

QString NombreUnico(ComponentCore* Component) {
  if (!Component || !Component->Owner()) return {};
  // Drops the class name's first letter: a TKelDBGrid becomes KelDBGrid0, or KelDBGrid1 when that
  // name is taken.
  const QString base = Component->ClassName().mid(1);
  for (int n = 0;; ++n) {
    const QString name = base + QString::number(n);
    if (!Component->Owner()->FindComponent(name)) return name;
  }
}

namespace {

TMenuItem* CopiarMenuItem(const TMenuItem& Item, ComponentCore* Duenio) {
  // The copy is owned by Duenio and keeps the original's name.
  auto* copia = Make<TMenuItem>(Duenio, Item.Name());
  copia->SetAction(Item.Action());
  copia->SetCaption(Item.Caption());
  // The handler runs for the original entry: handlers of database menus read their entry and its form.
  if (Item.OnClick)
    copia->OnClick = [original = QPointer<TMenuItem>(const_cast<TMenuItem*>(&Item))](QObject*) {
      // The original is held through a QPointer, so once it is destroyed the copy's handler does
      // nothing.
      if (original && original->OnClick) original->OnClick(original);
    };
  copia->SetVisible(Item.Visible());
  copia->SetEnabled(Item.Enabled());
  copia->SetShortCut(Item.ShortCut());
  // Sub-items are copied recursively with the same owner.
  for (int i = 0; i < Item.Count(); ++i) copia->Add(CopiarMenuItem(*Item.Items(i), Duenio));
  return copia;
}

}  // namespace

void FusionarMenu(TMenu* Destino, TMenu* Origen, int Grupo) {
  if (!Destino || !Origen) return;
  TMenuItem* destino = Destino->Items();
  // The insertion point comes after every leading item whose group is not above Grupo.
  int i = 0;
  while (i < destino->Count() && destino->Items(i)->GroupIndex() <= Grupo) ++i;
  const TMenuItem* origen = Origen->Items();
  // Only the first run of Grupo items in Origen is copied; items of that group after another group
  // are not.
  int j = 0;
  while (j < origen->Count() && origen->Items(j)->GroupIndex() != Grupo) ++j;
  // i advances with each insert, so the copies keep Origen's order.
  for (; j < origen->Count() && origen->Items(j)->GroupIndex() == Grupo; ++j)
    destino->Insert(i++, CopiarMenuItem(*origen->Items(j), Destino));
}

TGraphicKind TipoImagenPorExtension(const QString& Fichero) { return GraphicKindOfFile(Fichero); }

TGraphicKind TipoImagenPorFirma(TStream& Stream) {
  // Reads up to 8 bytes from the start; a shorter stream gives a shorter header.
  Stream.SetPosition(0);
  QByteArray cabecera(8, '\0');
  cabecera.truncate(int(Stream.Read(cabecera.data(), cabecera.size())));
  // The position goes back to 0, so the picture can then be loaded from the start.
  Stream.SetPosition(0);
  return GraphicKindBySignature(cabecera);
}

std::unique_ptr<TPicture> CrearImagen(TGraphicKind Tipo) {
  return Tipo == gkNone ? nullptr : std::make_unique<TPicture>();
}

bool PegarDesdePortapapeles(TPicture& Destino) { return Clipboard().GetPicture(Destino); }

}  // namespace ov
