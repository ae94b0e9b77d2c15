#pragma once
// Private to the browser's transports: the page has one thread, and the browser delivers socket
// and fetch events between frames. They are queued here and run inside the next poll, so the
// game sees them exactly where it sees them on the desktop.
#include <deque>
#include <functional>

#include "net_loop.h"

namespace pondra::net {

struct NetLoop::Impl {
  std::deque<std::function<void()>> ready;
  void Post(std::function<void()> work) { ready.push_back(std::move(work)); }
};

}  // namespace pondra::net
