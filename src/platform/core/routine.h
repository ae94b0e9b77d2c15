#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include "platform/core/coroutine_shim.h"

namespace pondra {

class RoutineScheduler;

// Routine frames come from per-size free lists: a match starts and ends thousands of short
// routines, and the general allocator was a good part of their cost.
void* AllocateRoutineFrame(std::size_t size);
void FreeRoutineFrame(void* frame, std::size_t size) noexcept;

// What a suspended routine waits for.
enum class WaitKind { None, Seconds, NextFrame, EndOfFrame, Until };

// The return type of every timed routine:
//   Routine Blink() { co_await WaitForSeconds(0.5); ... }
// A routine only runs once handed to Component::StartRoutine (or RoutineScheduler::Start).
class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double seconds = 0;
    std::function<bool()> until;
    std::exception_ptr failure;

    static void* operator new(std::size_t size) { return AllocateRoutineFrame(size); }
    static void operator delete(void* frame, std::size_t size) noexcept { FreeRoutineFrame(frame, size); }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { failure = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() { return std::exchange(handle_, {}); }
  explicit operator bool() const { return static_cast<bool>(handle_); }

 private:
  Handle handle_;
};

namespace detail {
struct WaitAwaiter {
  WaitKind kind;
  double seconds = 0;
  std::function<bool()> until;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = kind;
    h.promise().seconds = seconds;
    h.promise().until = std::move(until);
  }
  void await_resume() const noexcept {}
};
}  // namespace detail

// Resumes at exactly (time the routine last resumed) + seconds of game time, so chained waits
// never drift with the frame step. Zero or less resumes on the next frame.
inline detail::WaitAwaiter WaitForSeconds(double seconds) { return {WaitKind::Seconds, seconds, {}}; }
inline detail::WaitAwaiter WaitNextFrame() { return {WaitKind::NextFrame, 0, {}}; }
// Resumes after this frame has been drawn (screenshots read the finished frame then).
inline detail::WaitAwaiter WaitForEndOfFrame() { return {WaitKind::EndOfFrame, 0, {}}; }
// Checked once per frame in the routine pass; resumes as soon as the condition holds.
inline detail::WaitAwaiter WaitUntil(std::function<bool()> condition) { return {WaitKind::Until, 0, std::move(condition)}; }

// A handle to a started routine. Stop is idempotent; a routine stopping itself finishes the
// current step and never resumes.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  RoutineHandle(RoutineScheduler* scheduler, std::uint64_t id) : scheduler_(scheduler), id_(id) {}
  void Stop();
  bool IsRunning() const;
  explicit operator bool() const { return id_ != 0; }
  std::uint64_t Id() const { return id_; }

 private:
  RoutineScheduler* scheduler_ = nullptr;
  std::uint64_t id_ = 0;
};

}  // namespace pondra
