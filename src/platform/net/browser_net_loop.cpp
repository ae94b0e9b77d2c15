// The NetLoop in the browser. Nothing can block the page's thread, so PollFor and PollUntil
// run what is ready and return: waiting is the browser's, between frames.
#include "browser_net_loop.h"

namespace pondra::net {

NetLoop::NetLoop() : impl_(std::make_unique<Impl>()) {}
NetLoop::~NetLoop() = default;

std::size_t NetLoop::Poll() {
  // Only what was ready when the poll began: work queued by a handler waits for the next poll.
  std::size_t ran = 0;
  for (std::size_t n = impl_->ready.size(); n > 0 && !impl_->ready.empty(); --n, ++ran) {
    auto work = std::move(impl_->ready.front());
    impl_->ready.pop_front();
    work();
  }
  return ran;
}

std::size_t NetLoop::PollFor(std::chrono::milliseconds) { return Poll(); }

bool NetLoop::PollUntil(const std::function<bool()>& done, std::chrono::milliseconds) {
  Poll();
  return done();
}

}  // namespace pondra::net
