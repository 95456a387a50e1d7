// A window that opens another and then closes: the window system keeps sending the keys to it
// until the new one has the keyboard, so it stays until then and keeps what is typed meanwhile
// for the new one.
#pragma once

#include <functional>

namespace ov {

class TForm;

// Cerrar runs (closing Actual) once Siguiente's window has the keyboard; the keys Actual gets
// before go to Siguiente then, in their order. When Siguiente closes or hides first, another
// window takes the keyboard or Actual is clicked, Cerrar runs then and the keys go nowhere: the
// user is told so.
void RelevarTeclado(TForm* Actual, TForm* Siguiente, std::function<void()> Cerrar);
// Whether Actual is handing the keyboard over.
bool RelevandoTeclado(const TForm* Actual);

}  // namespace ov
