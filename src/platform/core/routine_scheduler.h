#pragma once

#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/routine.h"

namespace pondra {

class Component;

// Runs the routines of one world. Timed waits resume in deadline order at their exact deadline,
// even several times within one long frame; the world's clock reads the deadline meanwhile.
class RoutineScheduler {
 public:
  using Clock = std::function<double()>;
  using ClockSetter = std::function<void(double)>;
  using FrameCounter = std::function<std::uint64_t()>;
  RoutineScheduler(Clock now, ClockSetter setNow, FrameCounter frame);
  ~RoutineScheduler();

  RoutineHandle Start(Routine routine, std::weak_ptr<Component> owner, std::string label);
  void Stop(std::uint64_t id);
  bool IsRunning(std::uint64_t id) const;

  // The routine pass of a frame at time `frameTime`: frame waits and conditions, then every timed
  // wait whose deadline has come.
  void RunFramePass(double frameTime);
  void RunEndOfFramePass();
  std::size_t LiveCount() const { return entries_.size(); }

 private:
  struct Entry {
    Routine::Handle handle;
    std::weak_ptr<Component> owner;
    bool hasOwner = false;
    std::string label;
    double localTime = 0;   // game time at which it last resumed
    std::uint64_t waitSeq = 0;
    bool running = false;
    bool stopped = false;
  };
  struct Timed {
    double deadline;
    std::uint64_t seq;
    std::uint64_t id;
    bool operator>(const Timed& o) const { return deadline != o.deadline ? deadline > o.deadline : seq > o.seq; }
  };

  void Resume(std::uint64_t id, double at);
  void Park(std::uint64_t id, Entry& e);
  void Destroy(std::uint64_t id);
  bool OwnerGone(const Entry& e) const;

  Clock now_;
  ClockSetter setNow_;
  FrameCounter frame_;
  std::uint64_t nextId_ = 1;
  std::uint64_t nextSeq_ = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<Entry>> entries_;
  std::priority_queue<Timed, std::vector<Timed>, std::greater<Timed>> timed_;
  struct FrameWait {
    std::uint64_t id;
    std::uint64_t seq;
    std::uint64_t frame;  // the frame it was issued in (or after): it resumes in a later one
  };
  std::vector<FrameWait> nextFrame_;
  std::vector<FrameWait> until_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> endOfFrame_;
};

}  // namespace pondra
