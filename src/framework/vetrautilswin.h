// Routines shared by the framework's forms, actions and data controls: focus moves by direction
// and tab order, the first control of a container or form, the size a container needs, the
// place of generated fields, forms by class and owner, unique component names.
#pragma once

#include <QSize>
#include <QString>

class QMetaObject;
class QObject;
class QWidget;

namespace ov {

class ComponentCore;
class ControlCore;
class TDataSource;
class TForm;

// Focus the nearest focus candidate below, above, to the right or to the left (in the same
// row) of the control, among the components of its form; false when none.
bool MoverFocoAbajo(ControlCore* Control);
bool MoverFocoArriba(ControlCore* Control);
bool MoverFocoDerecha(ControlCore* Control);
bool MoverFocoIzquierda(ControlCore* Control);
// Focus the sibling with the next higher tab order (no wrap-around).
bool MoverFocoSiguiente(ControlCore* Control);
// Focus the first candidate of the control's form (by tab order, then the highest on screen).
bool EnfocarPrimeroForm(ControlCore* Control);
// Focus the first control inside a container (the leftmost, then the topmost, recursively).
bool EnfocarPrimerControl(ControlCore* Container);
// The size a control needs for its visible children; with MantenerTamano false the control's
// own size stands where its alignment fixes it.
QSize CalcularTamano(ControlCore* Control, bool MantenerTamano);

// The place of the next generated field in a container.
struct TPosicionCampo {
  int X = 0, Y = 0, Alto = 0, Columna = 0;
  int AnchoNecesario = 0, AltoNecesario = 0;
};
// Column -1 fills the columns in order, starting a new one below AltoMax; a column of 0 or more
// places the field in that column.
TPosicionCampo CalcularPosicion(QWidget* Contenedor, int AnchoLabel, int AnchoCampo, int Alto, int Columna,
                                int AltoMax, int HuecoX, int HuecoY);

// Edits with their labels for every visible field of the open dataset, in the container or in
// its pages; answers the width and height the container lacks.
QSize CrearCamposFromDataset(TDataSource* DataSource, QWidget* Contenedor, int AltoMax);

// The open form of exactly that class (null when none).
TForm* BuscarFormPorClase(const QMetaObject* Clase);
// The first form in the owner chain of a component.
TForm* GetFormPropietario(ComponentCore* Component);
// A free name for the component among its owner's: the class name without its first letter and
// the smallest free number from 0; empty without component or owner.
QString NombreUnico(ComponentCore* Component);

}  // namespace ov
