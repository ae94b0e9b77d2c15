#pragma once
// HTTP connections waiting for a request, oldest first. When the server is out of descriptors
// for connections, the oldest of them is shed to make room for the new one: an idle connection
// costs a descriptor and serves no one, while the new one may be a /healthz or a player.
//
// A connection registers once for its whole life; between requests it only stamps itself idle
// or busy (one atomic store each), so a request takes no lock and allocates nothing here. The
// rare shed walks the registered connections for the oldest stamp.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pondra::server {

class IdleConnections {
 public:
  using Shed = std::function<void()>;  // ends the connection; called with no lock held

  // One connection's place in the list, from construction to destruction.
  class Registration {
   public:
    Registration(IdleConnections& owner, Shed shed) : owner_(owner), shed_(std::move(shed)) {
      std::lock_guard lock(owner_.mutex_);
      next_ = owner_.first_;
      if (next_) next_->prev_ = this;
      owner_.first_ = this;
    }
    ~Registration() {
      std::lock_guard lock(owner_.mutex_);
      if (prev_)
        prev_->next_ = next_;
      else
        owner_.first_ = next_;
      if (next_) next_->prev_ = prev_;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Waiting for a request from now on: may be shed.
    void MarkIdle() { idle_since_.store(owner_.clock_.fetch_add(1, std::memory_order_relaxed), std::memory_order_release); }
    // Serving a request (or handed on): never shed.
    void MarkBusy() { idle_since_.store(0, std::memory_order_relaxed); }

   private:
    friend class IdleConnections;
    IdleConnections& owner_;
    const Shed shed_;
    std::atomic<uint64_t> idle_since_{0};  // 0 while busy; else when it became idle (the order only)
    Registration* prev_ = nullptr;
    Registration* next_ = nullptr;
  };

  // Sheds the connection idle longest; false when none is idle.
  bool ShedOldest() {
    Shed shed;
    {
      std::lock_guard lock(mutex_);
      while (true) {
        Registration* oldest = nullptr;
        uint64_t oldest_since = 0;
        for (Registration* r = first_; r; r = r->next_) {
          const uint64_t since = r->idle_since_.load(std::memory_order_acquire);
          if (since != 0 && (!oldest || since < oldest_since)) {
            oldest = r;
            oldest_since = since;
          }
        }
        if (!oldest) return false;
        // A request may have arrived meanwhile: then that connection is busy, look again.
        if (oldest->idle_since_.compare_exchange_strong(oldest_since, 0, std::memory_order_acq_rel)) {
          shed = oldest->shed_;
          break;
        }
      }
    }
    shed();
    return true;
  }

 private:
  std::mutex mutex_;
  Registration* first_ = nullptr;
  std::atomic<uint64_t> clock_{1};
};

}  // namespace pondra::server
