// Making a component, a control or a plain Qt widget and naming it in one step.
#pragma once

#include <QString>

#include <type_traits>

#include "platform/component.h"

namespace ov {

// Names what was made: a component's Name (which is also its objectName), else its objectName.
template <typename T>
T* Named(T* made, const QString& Name) {
  if constexpr (std::is_base_of_v<ComponentCore, T>)
    made->SetName(Name);
  else
    made->setObjectName(Name);
  return made;
}

// A control with its owner (which frees it) and its Qt parent (where it shows), named.
template <typename T, typename Owner, typename Parent>
T* Make(Owner* owner, Parent* parent, const QString& Name) {
  return Named(new T(owner, parent), Name);
}

// A non-visual component with its owner, or a plain Qt widget with its parent, named.
template <typename T, typename OwnerOrParent>
T* Make(OwnerOrParent* ownerOrParent, const QString& Name) {
  return Named(new T(ownerOrParent), Name);
}

}  // namespace ov
