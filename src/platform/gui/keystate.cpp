/*
 * Reports whether Ctrl is held by asking Qt for the current keyboard modifiers.
 */
#include "platform/gui/keystate.h"

#include <QGuiApplication>

namespace ov {

bool QueryCtrlPressed() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }

}  // namespace ov
