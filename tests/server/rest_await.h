#pragma once
// Runs one asynchronous REST call to completion by polling its loop (5 s at most).
#include <chrono>
#include <functional>
#include <optional>

#include "net_loop.h"

namespace pondra::testing {

template <typename Reply, typename Start>
Reply Await(net::NetLoop& loop, Start start) {
  std::optional<Reply> reply;
  start([&](Reply r) { reply = std::move(r); });
  loop.PollUntil([&] { return reply.has_value(); }, std::chrono::seconds(5));
  return reply.value_or(Reply{});
}

}  // namespace pondra::testing
