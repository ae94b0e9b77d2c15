#pragma once

#include <memory>

namespace pondra {

// A stored reference to a node or component that turns null once the object is destroyed
// (at the end of the frame of its destruction, like every engine object).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : ptr_(p) {}
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.Weak()) {}

  T* Get() const {
    auto p = ptr_.lock();
    if (!p || p->IsDestroyed()) return nullptr;
    return p.get();
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() { ptr_.reset(); }
  const std::weak_ptr<T>& Weak() const { return ptr_; }

 private:
  std::weak_ptr<T> ptr_;
};

}  // namespace pondra
