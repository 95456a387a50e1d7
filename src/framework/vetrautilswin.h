// Routines shared by the framework's forms, actions and data controls: focus moves by direction
// and tab order, the first control of a container or form, the size a container needs, the
// place of generated fields, forms by class and owner, closing secondary forms, unique component
// names, merging menus, and the kinds of picture of files, streams and the clipboard.
#pragma once

#include "platform/gui/graphics.h"

#include <QSize>
#include <QString>

#include <memory>

class QMetaObject;
class QObject;
class QWidget;

namespace ov {

class ComponentCore;
class ControlCore;
class TDataSource;
class TField;
class TForm;
class TMenu;
class TStream;

// Focus the nearest focus candidate below, above, to the right or to the left (in the same
// row) of the control, among the components of its form; false when none.
bool MoverFocoAbajo(ControlCore* Control);
bool MoverFocoArriba(ControlCore* Control);
bool MoverFocoDerecha(ControlCore* Control);
bool MoverFocoIzquierda(ControlCore* Control);
// The same in the direction of an arrow key (vk::Down, vk::Up, vk::Right, vk::Left).
bool MoverFocoFlecha(ControlCore* Control, int Key);
// Focus the sibling with the next higher tab order (no wrap-around).
bool MoverFocoSiguiente(ControlCore* Control);
// Focus the first candidate of the control's form (by tab order, then the highest on screen).
bool EnfocarPrimeroForm(ControlCore* Control);
// Focus the first control inside a container (the leftmost, then the topmost, recursively).
bool EnfocarPrimerControl(ControlCore* Container);
// The size a control needs for its visible children; with MantenerTamano false the control's
// own size stands where its alignment fixes it.
QSize CalcularTamano(ControlCore* Control, bool MantenerTamano);

// Widens the labels beside the container's edits to their texts: where a column of labels lacks
// room, or a control left of it reaches into its labels, the column's edits and everything right
// of them move right by what is missing.
void AjustarEtiquetas(QWidget* Contenedor);

// The place of the next generated field in a container.
struct TPosicionCampo {
  int X = 0, Y = 0, Alto = 0, Columna = 0;
  int AnchoNecesario = 0, AltoNecesario = 0;
};
// Column -1 fills the columns in order, starting a new one below AltoMax; a column of 0 or more
// places the field in that column.
TPosicionCampo CalcularPosicion(QWidget* Contenedor, int AnchoLabel, int AnchoCampo, int Alto, int Columna, int AltoMax,
                                int HuecoX, int HuecoY);

// Edits with their labels for every visible field of the open dataset (or, with Grid, one data
// grid), in the container or in its pages; answers the width and height the container lacks.
QSize CrearCamposFromDataset(TDataSource* DataSource, QWidget* Contenedor, bool Grid, int AltoMax);

// The open form of exactly that class (null when none).
TForm* BuscarFormPorClase(const QMetaObject* Clase);
// The first form in the owner chain of a component.
TForm* GetFormPropietario(ComponentCore* Component);
// Closes every visible form but the application's main form (posting WM_CERRAR_FORM to the
// framework's forms); answers whether none stays open.
bool CerrarFormsSecundarios();
// The data control in use on the form (the screen's active form when null): a grid for its cell
// editor, and in a panel or page its visible child that fills it.
ControlCore* GetControlDatos(TForm* Form);
// The field that a data control edits: a data edit's or other data control's field, a data
// grid's selected field; null for anything else.
TField* GetCampoControl(QObject* Control);
// The colour of a colour field (EsCampoColor); false for any other field and for a value that is
// not such a colour.
bool ColorDeCampo(const TField& Campo, TColor& Color);
// A control counts as shown when it and its parents are; anything else (or null) always does.
bool ComponenteVisible(const QObject* Component);
// A free name for the component among its owner's: the class name without its first letter and
// the smallest free number from 0; empty without component or owner.
QString NombreUnico(ComponentCore* Component);

// Copies the consecutive top-level items of group Grupo of Origen (from its first one) into
// Destino, before Destino's first top-level item of a higher group (else at the end). Each copy,
// owned by Destino, takes the name, caption, click handler, visibility, enablement, shortcut and
// copies of the sub-items, not the group. Nothing without both menus.
void FusionarMenu(TMenu* Destino, TMenu* Origen, int Grupo);

// The kind of picture of a file: by its extension (.BMP .PNG .ICO .JPG .JPEG), else by its first
// bytes (an unreadable file raises).
TGraphicKind TipoImagenPorExtension(const QString& Fichero);
// The kind of picture by the stream's first bytes ("BM", the PNG signature, FF D8; GIF and
// anything else gkNone); the stream is left at its start.
TGraphicKind TipoImagenPorFirma(TStream& Stream);
// A new empty picture of that kind; null for gkNone.
std::unique_ptr<TPicture> CrearImagen(TGraphicKind Tipo);
// The clipboard's picture into Destino; false (Destino unchanged) when it holds none.
bool PegarDesdePortapapeles(TPicture& Destino);

}  // namespace ov
