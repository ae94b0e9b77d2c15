#pragma once
// Closed-loop HTTP/1.1 keep-alive load, cheap enough not to be the limit: plain sockets on one
// epoll per load thread, one request in flight per connection, answers parsed only as far as
// the status and Content-Length.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pondra::records_bench {

struct HttpLoadResult {
  std::vector<double> latencies_ms;  // of answers with the expected status
  long wrong = 0;                    // answers with another status, or connections lost
  double seconds = 0;
  double server_cpu = 0;  // the server's CPU seconds over the run
};

// The whole request (head and body) connection `connection` sends as its `n`th.
using MakeRequest = std::function<std::string(std::size_t connection, uint64_t n)>;

// `connections` connections to 127.0.0.1:`port` spread over `threads` load threads, all started
// together, for `seconds`; `server` is the process whose CPU is measured.
HttpLoadResult RunHttpLoad(int port, std::size_t connections, int threads, double seconds, pid_t server, const MakeRequest& make,
                           int expected_status = 200);

}  // namespace pondra::records_bench
