#include <cstdlib>
#include <new>
#include <vector>

#include "platform/core/routine.h"

namespace pondra {

namespace {
constexpr std::size_t kGranule = 64;
constexpr std::size_t kClasses = 32;  // frames up to 2 KiB are pooled; larger ones use the heap

// Freed frames by size class, per thread (every world runs its routines on its own thread).
struct FramePool {
  std::vector<void*> free[kClasses];
  ~FramePool() {
    for (auto& list : free)
      for (void* p : list) ::operator delete(p);
  }
};
thread_local FramePool pool;

std::size_t ClassOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }
}  // namespace

void* AllocateRoutineFrame(std::size_t size) {
  std::size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size);
  auto& list = pool.free[c];
  if (!list.empty()) {
    void* p = list.back();
    list.pop_back();
    return p;
  }
  return ::operator new(c* kGranule);
}

void FreeRoutineFrame(void* frame, std::size_t size) noexcept {
  std::size_t c = ClassOf(size);
  if (c >= kClasses || pool.free[c].size() >= 4096) {
    ::operator delete(frame);
    return;
  }
  try {
    pool.free[c].push_back(frame);
  } catch (...) {
    ::operator delete(frame);
  }
}

}  // namespace pondra
