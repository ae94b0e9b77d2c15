#pragma once

#include <memory>

#include "platform/core/node.h"
#include "platform/core/ref.h"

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

// The same, kept in `cache` once found on the board: the rules ask for the board's parts many
// times a roll, and the search by type is the dearer part. The class-wide fallback is not kept.
template <class T>
T* BoardComponent(const Node& from, Ref<T>& cache) {
  if (T* t = cache.Get()) return t;
  for (const Node* n = &from; n; n = n->Parent())
    if (T* t = n->GetComponent<T>()) {
      cache = Ref<T>(std::static_pointer_cast<T>(t->shared_from_this()));
      return t;
    }
  return T::Instance();
}

}  // namespace pondra
