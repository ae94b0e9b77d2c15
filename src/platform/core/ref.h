#pragma once

#include <memory>

namespace pondra {

// A stored reference to a node or component that turns null once the object is destroyed
// (at the end of the frame of its destruction, like every engine object).
//
// A plain `Node*` or component pointer from a lookup is good for the frame it was taken in: the
// object it points to may be freed at the end of any frame. Whatever is kept from one frame to
// a later one (a member, a fixture, a test's local across RunFrames) is a Ref.
//
// Every object of a world lives and dies on the thread that ticks it, so Get only asks whether
// the object is still alive (a plain read of its reference count) and hands out the pointer kept
// beside the weak reference; it never takes a counted reference, which is dear and is read many
// times a frame.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : ptr_(p), raw_(p.get()) {}
  // From the pointer a lookup or a creation handed out, while its object is alive (null stays
  // null): `Ref<Node> window = world.Instantiate(...)` keeps it safely past the frame.
  Ref(T* object) {
    if (!object) return;
    if (auto owner = object->weak_from_this().lock()) {
      ptr_ = std::shared_ptr<T>(owner, object);
      raw_ = object;
    }
  }
  template <class U>
  Ref(const Ref<U>& other) : ptr_(other.Weak()), raw_(other.Weak().expired() ? nullptr : other.Unchecked()) {}

  T* Get() const {
    if (!raw_ || ptr_.expired() || raw_->IsDestroyed()) return nullptr;
    return raw_;
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const T* other) const { return Get() == other; }
  void Reset() {
    ptr_.reset();
    raw_ = nullptr;
  }
  const std::weak_ptr<T>& Weak() const { return ptr_; }
  // The kept pointer, alive or not: only for converting one reference into another.
  T* Unchecked() const { return raw_; }

 private:
  std::weak_ptr<T> ptr_;
  T* raw_ = nullptr;
};

}  // namespace pondra
