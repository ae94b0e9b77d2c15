#pragma once
// The event loop every network object of the game runs on. Nothing runs by itself: the owner
// polls it (the game once per frame), and every callback of every client fires inside that
// poll, on the polling thread. No Boost in this header.
#include <chrono>
#include <functional>
#include <memory>

namespace pondra::net {

class NetLoop {
 public:
  NetLoop();
  ~NetLoop();
  NetLoop(const NetLoop&) = delete;
  NetLoop& operator=(const NetLoop&) = delete;

  // Runs whatever is ready and returns at once; the frame loop calls this every frame.
  std::size_t Poll();
  // Waits up to `timeout` for the next thing to do (socket I/O, a timer) and runs it; for
  // tools and tests, never for the frame loop.
  std::size_t PollFor(std::chrono::milliseconds timeout);
  // Polls until `done()` holds or `timeout` passes; true if it holds. For tools and tests.
  bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace pondra::net
