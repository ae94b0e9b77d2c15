#pragma once
// HTTP connections waiting for a request, oldest first. When the server is out of descriptors
// for connections, the oldest of them is shed to make room for the new one: an idle connection
// costs a descriptor and serves no one, while the new one may be a /healthz or a player.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace pondra::server {

class IdleConnections {
 public:
  using Shed = std::function<void()>;  // ends the connection; called with no lock held

  uint64_t Add(Shed shed) {
    std::lock_guard lock(mutex_);
    const uint64_t ticket = next_++;
    waiting_.emplace(ticket, std::move(shed));
    return ticket;
  }
  void Remove(uint64_t ticket) {
    std::lock_guard lock(mutex_);
    waiting_.erase(ticket);
  }
  // Sheds the connection idle longest; false when none is idle.
  bool ShedOldest() {
    Shed shed;
    {
      std::lock_guard lock(mutex_);
      if (waiting_.empty()) return false;
      shed = std::move(waiting_.begin()->second);
      waiting_.erase(waiting_.begin());
    }
    shed();
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<uint64_t, Shed> waiting_;  // tickets grow, so the first is the oldest
  uint64_t next_ = 1;
};

}  // namespace pondra::server
