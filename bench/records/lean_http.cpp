#include "lean_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "server_process.h"

namespace pondra::records_bench {
namespace {

using Clock = std::chrono::steady_clock;

// `index` is the connection's number across all threads, the one `make` receives, not its place in
// the worker's vector. `in` keeps the bytes of an answer that is still incomplete between reads.
struct Connection {
  int fd = -1;
  std::size_t index = 0;
  uint64_t sent_count = 0;
  Clock::time_point sent_at;
  std::string in;
};

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The socket is blocking, so a full send buffer makes this wait. MSG_NOSIGNAL turns a closed
    // peer into an error return; without it SIGPIPE would end the whole process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The length of the first complete answer in `in` and its status; 0 while incomplete.
std::size_t CompleteAnswer(const std::string& in, int* status) {
  const std::size_t head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos) return 0;
  if (in.size() < 12) return 0;
  *status = std::atoi(in.c_str() + 9);  // "HTTP/1.1 200"
  std::size_t length = 0;
  // Walks the header lines, each starting 2 bytes after a CRLF, up to the blank line. For
  // "HTTP/1.1 200 OK", "Content-Length: 5" and a 5-byte body, head_end is 34 and the total 34 + 4
  // + 5 = 43. Without the header the body counts as empty.
  for (std::size_t line = in.find("\r\n"); line < head_end; line = in.find("\r\n", line + 2)) {
    if (strncasecmp(in.c_str() + line + 2, "content-length:", 15) == 0) {
      length = std::strtoul(in.c_str() + line + 17, nullptr, 10);
      break;
    }
  }
  const std::size_t total = head_end + 4 + length;
  return in.size() >= total ? total : 0;
}

}  // namespace

HttpLoadResult RunHttpLoad(int port, std::size_t connections, int threads, double seconds, pid_t server, const MakeRequest& make,
                           int expected_status) {
  HttpLoadResult result;
  std::mutex mutex;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      std::vector<Connection> mine;
      long wrong = 0;
      for (std::size_t c = static_cast<std::size_t>(t); c < connections; c += static_cast<std::size_t>(threads)) {
        Connection conn;
        conn.fd = Connect(port);
        conn.index = c;
        if (conn.fd >= 0) {
          mine.push_back(std::move(conn));
        } else {
          ++wrong;  // could not connect
        }
      }
      const int epoll = ::epoll_create1(0);
      for (std::size_t i = 0; i < mine.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, mine[i].fd, &event);
      }
      std::vector<double> latencies;
      latencies.reserve(1 << 20);
      ++ready;
      while (!go) std::this_thread::yield();  // a tool, not a test: every thread starts together
      auto send_next = [&](Connection& conn) {
        conn.sent_at = Clock::now();
        if (!SendAll(conn.fd, make(conn.index, conn.sent_count++))) {
          ++wrong;
          ::close(conn.fd);
          conn.fd = -1;
        }
      };
      for (auto& conn : mine) send_next(conn);
      epoll_event events[64];
      char buffer[65536];
      while (!stop.load(std::memory_order_relaxed)) {
        const int n = ::epoll_wait(epoll, events, 64, 100);
        for (int e = 0; e < n; ++e) {
          Connection& conn = mine[events[e].data.u64];
          if (conn.fd < 0) continue;
          const ssize_t got = ::recv(conn.fd, buffer, sizeof buffer, MSG_DONTWAIT);
          if (got <= 0) {
            if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
              ++wrong;
              ::epoll_ctl(epoll, EPOLL_CTL_DEL, conn.fd, nullptr);
              ::close(conn.fd);
              conn.fd = -1;
            }
            continue;
          }
          conn.in.append(buffer, static_cast<std::size_t>(got));
          int status = 0;
          const std::size_t length = CompleteAnswer(conn.in, &status);
          if (length == 0) continue;
          conn.in.erase(0, length);
          if (status == expected_status) {
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - conn.sent_at).count());
          } else {
            ++wrong;
          }
          if (!stop.load(std::memory_order_relaxed)) send_next(conn);
        }
      }
      for (auto& conn : mine) {
        if (conn.fd >= 0) ::close(conn.fd);
      }
      ::close(epoll);
      std::lock_guard lock(mutex);
      result.latencies_ms.insert(result.latencies_ms.end(), latencies.begin(), latencies.end());
      result.wrong += wrong;
    });
  }
  while (ready < threads) std::this_thread::yield();
  const double cpu0 = loadgen::CpuSeconds(server);
  const auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));  // a tool, not a test
  stop = true;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.server_cpu = loadgen::CpuSeconds(server) - cpu0;
  for (auto& w : workers) w.join();
  return result;
}

}  // namespace pondra::records_bench
