/*
 * Ties routines to the component that started them, so that they can be stopped together. Invoke
 * is built on StartRoutine, so a delayed action sits in both lists: by name for CancelInvoke, and
 * among the routines.
 */
#include "platform/core/component.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/core/node.h"
#include "platform/core/world.h"

namespace pondra {

Component::~Component() = default;

void Component::Configure(const nlohmann::json& /*params*/) {}

World& Component::GetWorld() const { return node_->GetWorld(); }

RoutineHandle Component::StartRoutine(Routine routine) {
  if (destroyed_) return {};
  // Finished routines are dropped from the list now and then, not on every start.
  if (routines_.size() >= pruneRoutinesAt_) {
    std::erase_if(routines_, [](const RoutineHandle& h) { return !h.IsRunning(); });
    // The next pruning waits until the list has doubled: 40 still running means 80, while 5 means
    // the minimum of 16.
    pruneRoutinesAt_ = std::max<std::size_t>(16, routines_.size() * 2);
  }
  RoutineHandle handle = GetWorld().Routines().Start(std::move(routine), this);
  if (handle.IsRunning()) routines_.push_back(handle);
  return handle;
}

void Component::StopAllRoutines() {
  // Walking a local list keeps the loop intact if stopping a routine changes routines_.
  auto routines = std::move(routines_);
  routines_.clear();
  for (auto& h : routines) h.Stop();
  for (auto& [name, h] : invokes_) h.Stop();
  invokes_.clear();
}

namespace {
// The action is taken by value so that the coroutine still owns it after the wait.
Routine InvokeAfter(double delay, std::function<void()> action) {
  co_await WaitForSeconds(delay);
  action();
}
}  // namespace

void Component::Invoke(const std::string& name, double delay, std::function<void()> action) {
  std::erase_if(invokes_, [](auto& entry) { return !entry.second.IsRunning(); });
  RoutineHandle h = StartRoutine(InvokeAfter(delay, std::move(action)));
  if (h.IsRunning()) invokes_.emplace_back(name, h);
}

void Component::CancelInvoke(const std::string& name) {
  // Several pending actions may share a name, and all of them are stopped.
  for (auto& [n, h] : invokes_)
    if (n == name) h.Stop();
  std::erase_if(invokes_, [&](auto& entry) { return entry.first == name; });
}

}  // namespace pondra
