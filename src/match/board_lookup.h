#pragma once

#include "platform/core/node.h"

namespace pondra {

// The component T of the board window that `from` belongs to: on `from` or its nearest ancestor
// carrying one; else the class-wide instance. Each board reaches its own parts this way, so a
// board being replaced never steers the new one.
template <class T>
T* BoardComponent(const Node& from) {
  for (const Node* n = &from; n; n = n->Parent())
    if (T* t = n->GetComponent<T>()) return t;
  return T::Instance();
}

}  // namespace pondra
