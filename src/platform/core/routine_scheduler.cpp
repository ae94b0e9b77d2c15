/*
 * Runs coroutines on game time. Start takes over a routine's frame, gives it a slot and runs it at
 * once up to its first wait; Park files that wait by kind, and a later pass resumes it. Queue
 * records are matched to their entry by id and waitSeq, so outdated ones can stay queued until
 * they are skipped. HoldFrozen takes waits under paused nodes out of the queues into held_, and
 * ReleaseThawed puts them back, with deadlines moved by the time they stood still.
 */
#include "platform/core/routine_scheduler.h"

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/log.h"
#include "platform/core/node.h"
#include "platform/core/pause_table.h"

namespace pondra {

RoutineScheduler::~RoutineScheduler() {
  // Start released these frames from their Routine objects, so nothing else destroys them.
  for (auto& e : slots_)
    if (e->inUse && e->handle) e->handle.destroy();
}

// An id holds the generation in its upper 32 bits and the slot plus one in its lower 32.
// Generation 2 in slot 0 is 0x0000000200000001. The generation check keeps an old id from reaching
// a routine that later took the same slot.
RoutineScheduler::Entry* RoutineScheduler::Find(std::uint64_t id) const {
  std::uint64_t slot = (id & 0xFFFFFFFFu) - 1;
  if (id == 0 || slot >= slots_.size()) return nullptr;
  Entry* e = slots_[slot].get();
  return e->inUse && e->generation == static_cast<std::uint32_t>(id >> 32) ? e : nullptr;
}

// The first step runs before this returns, so the handle may belong to a routine that has already
// finished. An empty routine gives an empty handle.
RoutineHandle RoutineScheduler::Start(Routine routine, const Component* owner) {
  auto handle = routine.Release();
  if (!handle) return {};
  std::uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back(std::make_unique<Entry>());
  }
  Entry& entry = *slots_[slot];
  // The generation has to survive the reset of the entry, or ids of the slot's former routines
  // would match again.
  std::uint32_t generation = entry.generation + 1;
  entry = Entry{};
  entry.generation = generation;
  entry.inUse = true;
  entry.handle = handle;
  entry.owner = owner;
  // Started in a subtree that stands still: its clock reads the moment the subtree stopped.
  double at = time_;
  if (auto since = FrozenSince(entry)) at = std::min(at, *since);
  entry.localTime = at;
  ++live_;
  std::uint64_t id = (static_cast<std::uint64_t>(generation) << 32) | (slot + 1);
  Resume(id, at);
  return RoutineHandle(this, id);
}

bool RoutineScheduler::OwnerGone(const Entry& e) const { return e.owner && e.owner->IsDestroyed(); }

std::string RoutineScheduler::Label(const Entry& e) const {
  return e.owner ? "of '" + e.owner->GetNode().Path() + "'" : "without owner";
}

void RoutineScheduler::Stop(std::uint64_t id) {
  Entry* e = Find(id);
  if (!e) return;
  e->stopped = true;
  // A frame must not be destroyed while it is executing. A routine that stops itself is only
  // marked here, and Resume destroys it once control comes back.
  if (!e->running) Destroy(id);
}

bool RoutineScheduler::IsRunning(std::uint64_t id) const {
  Entry* e = Find(id);
  return e && !e->stopped;
}

void RoutineScheduler::Destroy(std::uint64_t id) {
  Entry* e = Find(id);
  if (!e) return;
  // The entry is emptied and its slot freed before the frame goes, so a nested Stop of this id
  // finds nothing and a nested Start may already reuse the slot.
  auto handle = std::exchange(e->handle, {});
  e->inUse = false;
  --live_;
  freeSlots_.push_back(static_cast<std::uint32_t>((id & 0xFFFFFFFFu) - 1));
  // Destroying the frame runs the routine's destructors, which may stop or start routines.
  if (handle) handle.destroy();
}

void RoutineScheduler::Resume(std::uint64_t id, double at) {
  Entry* found = Find(id);
  if (!found) return;
  Entry& e = *found;
  if (e.stopped || OwnerGone(e)) {
    Destroy(id);
    return;
  }
  double frameTime = time_;
  e.localTime = at;
  // While the routine runs, the scheduler's clock shows the routine's own time, so routines it
  // starts begin at that moment too. A wait due at 1.0 but served in a frame at 1.016 still counts
  // from 1.0. The frame time is put back afterwards.
  time_ = at;
  e.running = true;
  e.handle.promise().wait = WaitKind::None;
  e.handle.resume();
  // The entry may not move: it is held by unique_ptr, and Start() of nested routines only adds.
  e.running = false;
  time_ = frameTime;
  auto& promise = e.handle.promise();
  // The promise stores an exception instead of letting it escape resume, so a failing routine is
  // logged and ended without disturbing the others in the pass.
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
  // A fresh number for every wait makes earlier queue records of this routine stale. It must be
  // set before HoldIfFrozen, which copies it into the held record.
  e.waitSeq = seq;
  switch (promise.wait) {
    case WaitKind::Seconds:
      if (promise.seconds > 0) {
        // Counted from the time the routine was resumed at, not the frame's: resumed at 1.0 with a
        // wait of 0.5, it is due at 1.5.
        double deadline = e.localTime + promise.seconds;
        if (!HoldIfFrozen(id, e, WaitKind::Seconds, deadline, 0)) PushTimed(deadline, seq, id);
        break;
      }
      [[fallthrough]];
    case WaitKind::None:
    case WaitKind::NextFrame:
      if (!HoldIfFrozen(id, e, WaitKind::NextFrame, 0, frame_)) nextFrame_.push_back({id, seq, frame_});
      break;
    case WaitKind::EndOfFrame:
      if (!HoldIfFrozen(id, e, WaitKind::EndOfFrame, 0, frame_)) endOfFrame_.emplace_back(id, seq);
      break;
    case WaitKind::Until:
      if (!HoldIfFrozen(id, e, WaitKind::Until, 0, frame_)) until_.push_back({id, seq, frame_});
      break;
  }
}

// Routines without an owner have no place in the tree, so a pause does not stop them.
std::optional<double> RoutineScheduler::FrozenSince(const Entry& e) const {
  if (!pauses_ || !pauses_->AnyFrozen() || !e.owner || e.owner->IsDestroyed()) return std::nullopt;
  return pauses_->FrozenSince(e.owner->GetNode());
}

// True means the wait now sits in held_, and the caller must not queue or resume it as well.
bool RoutineScheduler::HoldIfFrozen(std::uint64_t id, const Entry& e, WaitKind kind, double deadline, std::uint64_t frame) {
  if (!pauses_ || !pauses_->AnyFrozen()) return false;
  auto since = FrozenSince(e);
  if (!since) return false;
  // A timed wait that had come due by the moment of the pause still runs.
  if (kind == WaitKind::Seconds && deadline <= *since + 1e-9) return false;
  held_.push_back({id, e.waitSeq, kind, deadline, frame, *since});
  return true;
}

void RoutineScheduler::HoldFrozen() {
  if (!pauses_ || !pauses_->AnyFrozen()) return;
  // The heap is rebuilt by pushing back what stays, since taking entries out of its middle would
  // break its order.
  auto timed = std::move(timed_);
  timed_.clear();
  for (const Timed& t : timed) {
    Entry* e = Find(t.id);
    if (!e || e->waitSeq != t.seq) continue;  // a stale wait: its routine has moved on or ended
    if (!HoldIfFrozen(t.id, *e, WaitKind::Seconds, t.deadline, 0)) PushTimed(t.deadline, t.seq, t.id);
  }
  auto holdFrameWaits = [this](std::vector<FrameWait>& waits, WaitKind kind) {
    std::erase_if(waits, [&](const FrameWait& w) {
      Entry* e = Find(w.id);
      // Stale records give false and stay in the list; the pass that reaches them skips them.
      return e && e->waitSeq == w.seq && HoldIfFrozen(w.id, *e, kind, 0, w.frame);
    });
  };
  holdFrameWaits(nextFrame_, WaitKind::NextFrame);
  holdFrameWaits(until_, WaitKind::Until);
  std::erase_if(endOfFrame_, [&](const std::pair<std::uint64_t, std::uint64_t>& w) {
    Entry* e = Find(w.first);
    return e && e->waitSeq == w.second && HoldIfFrozen(w.first, *e, WaitKind::EndOfFrame, 0, frame_);
  });
}

void RoutineScheduler::ReleaseThawed(double now) {
  // Emptied first, because waits that are still frozen are pushed back into the same list during
  // the loop.
  auto held = std::move(held_);
  held_.clear();
  for (const Held& h : held) {
    Entry* e = Find(h.id);
    if (!e || e->waitSeq != h.seq) continue;  // stopped while it stood still
    if (FrozenSince(*e)) {
      held_.push_back(h);  // still under a paused subtree
      continue;
    }
    switch (h.kind) {
      // The time left at the pause is preserved: due at 5, paused at 3 and released at 10, the
      // wait becomes due at 12.
      case WaitKind::Seconds: PushTimed(h.deadline + (now - h.since), h.seq, h.id); break;
      case WaitKind::EndOfFrame: endOfFrame_.emplace_back(h.id, h.seq); break;
      case WaitKind::Until: until_.push_back({h.id, h.seq, h.frame}); break;
      default: nextFrame_.push_back({h.id, h.seq, h.frame}); break;
    }
  }
}

// A plain binary heap, written out: the library's queue copied each new entry through memory
// in a way that stalled the processor, and timed waits are pushed a dozen times a roll.
void RoutineScheduler::PushTimed(double deadline, std::uint64_t seq, std::uint64_t id) {
  Timed t{deadline, seq, id};
  std::size_t i = timed_.size();
  timed_.push_back(t);
  // Later parents move down into the gap until the new entry fits. Pushing 1 onto deadlines 2, 5
  // moves the 2 down and gives 1, 5, 2.
  while (i > 0) {
    std::size_t parent = (i - 1) / 2;
    if (!(timed_[parent] > t)) break;
    timed_[i] = timed_[parent];
    i = parent;
  }
  timed_[i] = t;
}

// Needs a non-empty heap. The last entry fills the gap at the root, and the smaller child moves up
// for as long as that entry is later than it.
void RoutineScheduler::PopTimed() {
  Timed last = timed_.back();
  timed_.pop_back();
  std::size_t n = timed_.size();
  if (n == 0) return;
  std::size_t i = 0;
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && timed_[child] > timed_[child + 1]) ++child;
    if (!(last > timed_[child])) break;
    timed_[i] = timed_[child];
    i = child;
  }
  timed_[i] = last;
}

// Serves next-frame waits first, then conditions, then timed waits in the heap's order. A routine
// resumed by one stage can be served again by a later one if it parks on a timed wait that is
// already due.
void RoutineScheduler::RunFramePass(double frameTime) {
  // Waits issued during this frame (its Start and Update, or this pass) wait for the next one.
  std::uint64_t thisFrame = frame_;
  // Taken out before the loop, since resumed routines park new waits in nextFrame_ while it runs.
  auto frameWaits = std::move(nextFrame_);
  nextFrame_.clear();
  for (auto& w : frameWaits) {
    if (w.frame >= thisFrame) {
      nextFrame_.push_back(w);
      continue;
    }
    Entry* e = Find(w.id);
    if (e && e->waitSeq == w.seq && !HoldIfFrozen(w.id, *e, WaitKind::NextFrame, 0, w.frame)) Resume(w.id, frameTime);
  }
  auto conditions = std::move(until_);
  until_.clear();
  for (auto& w : conditions) {
    auto [id, seq, issued] = w;
    if (issued >= thisFrame) {
      until_.push_back(w);
      continue;
    }
    Entry* found = Find(id);
    if (!found || found->waitSeq != seq) continue;
    Entry& e = *found;
    if (e.stopped || OwnerGone(e)) {
      Destroy(id);
      continue;
    }
    if (HoldIfFrozen(id, e, WaitKind::Until, 0, issued)) continue;
    bool ready = false;
    try {
      // An empty condition counts as fulfilled. One that throws a standard exception ends its
      // routine.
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
  // The top is read again each round, so a chain of short waits catches up within one frame: waits
  // of 0.01 from time 0 resume five times in a frame at 0.05. The small margin absorbs rounding in
  // summed deadlines.
  while (!timed_.empty() && timed_.front().deadline <= frameTime + 1e-9) {
    Timed t = timed_.front();
    // Removed before the resume, which may push new deadlines and change the top.
    PopTimed();
    Entry* e = Find(t.id);
    if (e && e->waitSeq == t.seq && !HoldIfFrozen(t.id, *e, WaitKind::Seconds, t.deadline, 0)) Resume(t.id, t.deadline);
  }
}

void RoutineScheduler::RunEndOfFramePass() {
  // Unlike the frame pass, this serves waits issued in the current frame. A routine that waits for
  // the end of the frame again lands in the emptied list and runs in the next such pass.
  auto waits = std::move(endOfFrame_);
  endOfFrame_.clear();
  double frameTime = time_;
  for (auto [id, seq] : waits) {
    Entry* e = Find(id);
    if (e && e->waitSeq == seq && !HoldIfFrozen(id, *e, WaitKind::EndOfFrame, 0, frame_)) Resume(id, frameTime);
  }
}

// Does nothing for an empty handle or one whose routine has ended, as Find rejects an unused slot
// and a different generation.
void RoutineHandle::Stop() {
  if (scheduler_ && id_) scheduler_->Stop(id_);
}

bool RoutineHandle::IsRunning() const { return scheduler_ && id_ && scheduler_->IsRunning(id_); }

}  // namespace pondra
