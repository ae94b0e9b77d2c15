#pragma once
// Private to the two Boost translation units of this library (websocket and HTTP).
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "net_loop.h"

namespace pondra::net {

struct NetLoop::Impl {
  boost::asio::io_context io{1};  // one thread: the poller's
  // An idle io_context stops; the guard keeps it ready between frames.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
};

}  // namespace pondra::net
