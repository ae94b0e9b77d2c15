#include "platform/core/routine_scheduler.h"

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/node.h"

namespace pondra {

RoutineScheduler::~RoutineScheduler() {
  for (auto& [id, e] : entries_)
    if (e->handle) e->handle.destroy();
}

RoutineHandle RoutineScheduler::Start(Routine routine, const Component* owner) {
  auto handle = routine.Release();
  if (!handle) return {};
  std::uint64_t id = nextId_++;
  auto entry = std::make_unique<Entry>();
  entry->handle = handle;
  entry->owner = owner;
  entry->localTime = time_;
  entries_.emplace(id, std::move(entry));
  Resume(id, time_);
  return RoutineHandle(this, id);
}

bool RoutineScheduler::OwnerGone(const Entry& e) const { return e.owner && e.owner->IsDestroyed(); }

std::string RoutineScheduler::Label(const Entry& e) const {
  return e.owner ? "of '" + e.owner->GetNode().Path() + "'" : "without owner";
}

void RoutineScheduler::Stop(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second->stopped = true;
  if (!it->second->running) Destroy(id);
}

bool RoutineScheduler::IsRunning(std::uint64_t id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && !it->second->stopped;
}

void RoutineScheduler::Destroy(std::uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  if (it->second->handle) it->second->handle.destroy();
  entries_.erase(it);
}

void RoutineScheduler::Resume(std::uint64_t id, double at) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& e = *it->second;
  if (e.stopped || OwnerGone(e)) {
    Destroy(id);
    return;
  }
  double frameTime = time_;
  e.localTime = at;
  time_ = at;
  e.running = true;
  e.handle.promise().wait = WaitKind::None;
  e.handle.resume();
  // The entry may not move: it is held by unique_ptr, and Start() of nested routines only adds.
  e.running = false;
  time_ = frameTime;
  auto& promise = e.handle.promise();
  if (promise.failure) {
    try {
      std::rethrow_exception(promise.failure);
    } catch (const std::exception& ex) {
      LogError("routine " + Label(e) + " failed: " + ex.what());
    } catch (...) {
      LogError("routine " + Label(e) + " failed with an unknown error");
    }
    Destroy(id);
    return;
  }
  if (e.handle.done() || e.stopped) {
    Destroy(id);
    return;
  }
  Park(id, e);
}

void RoutineScheduler::Park(std::uint64_t id, Entry& e) {
  auto& promise = e.handle.promise();
  std::uint64_t seq = nextSeq_++;
  e.waitSeq = seq;
  switch (promise.wait) {
    case WaitKind::Seconds:
      if (promise.seconds > 0) {
        timed_.push({e.localTime + promise.seconds, seq, id});
        break;
      }
      [[fallthrough]];
    case WaitKind::None:
    case WaitKind::NextFrame: nextFrame_.push_back({id, seq, frame_}); break;
    case WaitKind::EndOfFrame: endOfFrame_.emplace_back(id, seq); break;
    case WaitKind::Until: until_.push_back({id, seq, frame_}); break;
  }
}

void RoutineScheduler::RunFramePass(double frameTime) {
  // Waits issued during this frame (its Start and Update, or this pass) wait for the next one.
  std::uint64_t thisFrame = frame_;
  auto frameWaits = std::move(nextFrame_);
  nextFrame_.clear();
  for (auto& w : frameWaits) {
    if (w.frame >= thisFrame) {
      nextFrame_.push_back(w);
      continue;
    }
    auto it = entries_.find(w.id);
    if (it != entries_.end() && it->second->waitSeq == w.seq) Resume(w.id, frameTime);
  }
  auto conditions = std::move(until_);
  until_.clear();
  for (auto& w : conditions) {
    auto [id, seq, issued] = w;
    if (issued >= thisFrame) {
      until_.push_back(w);
      continue;
    }
    auto it = entries_.find(id);
    if (it == entries_.end() || it->second->waitSeq != seq) continue;
    Entry& e = *it->second;
    if (e.stopped || OwnerGone(e)) {
      Destroy(id);
      continue;
    }
    bool ready = false;
    try {
      ready = e.handle.promise().until ? e.handle.promise().until() : true;
    } catch (const std::exception& ex) {
      LogError("routine " + Label(e) + " condition failed: " + ex.what());
      Destroy(id);
      continue;
    }
    if (ready)
      Resume(id, frameTime);
    else
      until_.push_back(w);
  }
  while (!timed_.empty() && timed_.top().deadline <= frameTime + 1e-9) {
    Timed t = timed_.top();
    timed_.pop();
    auto it = entries_.find(t.id);
    if (it != entries_.end() && it->second->waitSeq == t.seq) Resume(t.id, t.deadline);
  }
}

void RoutineScheduler::RunEndOfFramePass() {
  auto waits = std::move(endOfFrame_);
  endOfFrame_.clear();
  double frameTime = time_;
  for (auto [id, seq] : waits) {
    auto it = entries_.find(id);
    if (it != entries_.end() && it->second->waitSeq == seq) Resume(id, frameTime);
  }
}

void RoutineHandle::Stop() {
  if (scheduler_ && id_) scheduler_->Stop(id_);
}

bool RoutineHandle::IsRunning() const { return scheduler_ && id_ && scheduler_->IsRunning(id_); }

}  // namespace pondra
