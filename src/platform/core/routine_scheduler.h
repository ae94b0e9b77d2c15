#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/routine.h"

namespace pondra {

class Component;
class PauseTable;

// Runs the routines of one world. Timed waits resume in deadline order at their exact deadline,
// even several times within one long frame; the world's clock (`time`) reads the deadline
// meanwhile. `frame` is the world's frame counter.
class RoutineScheduler {
 public:
  RoutineScheduler(double& time, const std::uint64_t& frame) : time_(time), frame_(frame) {}
  ~RoutineScheduler();

  // The world's paused subtrees: a routine whose owner stands in one does not resume (its waits
  // are held), and one started there counts its time from the moment the subtree stopped.
  void UsePauses(const PauseTable* pauses) { pauses_ = pauses; }
  // A subtree has just been paused: its waits that had not come due by the pause are held.
  void HoldFrozen();
  // A subtree has just resumed at game time `now`: the held waits of routines that now run again
  // go on with the time they had left (deadlines move on by the time they stood still).
  void ReleaseThawed(double now);

  // `owner` (may be null) stops all its routines before it is freed (Component::StopAllRoutines),
  // so a routine never outlives it; a destroyed owner's routines never resume.
  RoutineHandle Start(Routine routine, const Component* owner);
  void Stop(std::uint64_t id);
  bool IsRunning(std::uint64_t id) const;

  // The routine pass of a frame at time `frameTime`: frame waits and conditions, then every timed
  // wait whose deadline has come.
  void RunFramePass(double frameTime);
  void RunEndOfFramePass();
  std::size_t LiveCount() const { return live_; }

 private:
  struct Entry {
    Routine::Handle handle;
    const Component* owner = nullptr;
    double localTime = 0;  // game time at which it last resumed
    std::uint64_t waitSeq = 0;
    bool running = false;
    bool stopped = false;
    bool inUse = false;
    std::uint32_t generation = 0;
  };
  struct Timed {
    double deadline;
    std::uint64_t seq;
    std::uint64_t id;
    bool operator>(const Timed& o) const { return deadline != o.deadline ? deadline > o.deadline : seq > o.seq; }
  };

  struct Held {
    std::uint64_t id;
    std::uint64_t seq;
    WaitKind kind;
    double deadline;      // timed waits: in the routine's own (stopped) time
    std::uint64_t frame;  // frame waits: the frame they were issued in
    double since;         // when its clock stopped
  };
  // When the owner of `e` stands still, the time its clock stopped.
  std::optional<double> FrozenSince(const Entry& e) const;
  // Holds the wait unless the routine runs; true when held.
  bool HoldIfFrozen(std::uint64_t id, const Entry& e, WaitKind kind, double deadline, std::uint64_t frame);

  void Resume(std::uint64_t id, double at);
  void Park(std::uint64_t id, Entry& e);
  void Destroy(std::uint64_t id);
  bool OwnerGone(const Entry& e) const;
  std::string Label(const Entry& e) const;

  double& time_;
  const std::uint64_t& frame_;
  std::uint64_t nextSeq_ = 1;
  // Routines by slot; an id is the slot number and the slot's generation, so a stale id (of a
  // routine that ended, its slot since reused) finds nothing. Entries never move.
  Entry* Find(std::uint64_t id) const;
  std::vector<std::unique_ptr<Entry>> slots_;
  std::vector<std::uint32_t> freeSlots_;
  std::size_t live_ = 0;
  // Timed waits as a binary heap, earliest (deadline, then order of issue) at the front.
  std::vector<Timed> timed_;
  void PushTimed(double deadline, std::uint64_t seq, std::uint64_t id);
  void PopTimed();
  struct FrameWait {
    std::uint64_t id;
    std::uint64_t seq;
    std::uint64_t frame;  // the frame it was issued in (or after): it resumes in a later one
  };
  std::vector<FrameWait> nextFrame_;
  std::vector<FrameWait> until_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> endOfFrame_;
  const PauseTable* pauses_ = nullptr;
  std::vector<Held> held_;
};

}  // namespace pondra
