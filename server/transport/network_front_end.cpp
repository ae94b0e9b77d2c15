#include "transport/network_front_end.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>
#include <unistd.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "transport/connection_slot.h"
#include "transport/front_end_shared.h"
#include "transport/http_session.h"
#include "transport/mailbox.h"
#include "transport/peer_key.h"
#include "transport/websocket_session.h"

namespace pondra::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {
constexpr std::size_t kCapMargin = 8;  // descriptors left free below the count that ran out
constexpr int kStatsSliceMs = 20;      // how far apart the slices of a round of stats pushes go
}  // namespace

// One io_context per I/O thread: a connection lives on one of them (dealt out in turn, then
// moved to its room's when it joins a room), so its handlers never run concurrently and need no
// strand, and the threads share no run queue.
// The listening socket and the timers live on the first.
struct NetworkFrontEnd::Impl {
  Impl(const ServerSettings& s, RoomService& r, HttpRouter& h, ServerMetrics& m)
      : settings(s),
        shared(s, r, h, m),
        ios(MakeContexts(s)),
        acceptor(*ios[0]),
        tick_timer(*ios[0]),
        stats_timer(*ios[0]),
        accept_retry_timer(*ios[0]) {
    for (auto& io : ios) mailboxes.push_back(std::make_unique<Mailbox>(*io));
    for (auto& mailbox : mailboxes) shared.homes.push_back(mailbox.get());
  }
  // Member order matters: `ios` are destroyed before `shared`, since handlers still queued in
  // them own sessions whose destructors use `shared`.

  static std::vector<std::unique_ptr<asio::io_context>> MakeContexts(const ServerSettings& s) {
    int count = s.threads > 0 ? s.threads : static_cast<int>(std::thread::hardware_concurrency());
    count = std::max(count, 2);
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < count; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    return contexts;
  }

  void Accept() {
    const std::size_t home = next_context++ % ios.size();
    acceptor.async_accept(*ios[home], [this, home](error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (ec) {
        OnAcceptError(ec);
        return;
      }
      error_code addr_ec;
      const auto remote = socket.remote_endpoint(addr_ec);
      const std::string address =
          addr_ec ? std::string("?") : PeerKey(remote.address().to_string(), settings.connections.ipv6_prefix_bits);
      Bump(shared.metrics.connections_total);
      const auto open = static_cast<std::size_t>(shared.metrics.connections_open.load(std::memory_order_relaxed));
      const std::size_t cap = shared.max_connections.load(std::memory_order_relaxed);
      if (cap > 0 && open >= cap && !shared.idle_http.ShedOldest()) {
        // Out of descriptors for connections and none idle to shed: this one goes at once.
        Bump(shared.metrics.connections_shed);
        LogShortOfDescriptors("a new connection was closed at once");
        socket.close(addr_ec);
      } else if (shared.limiter.Acquire(address)) {
        auto slot = std::make_shared<ConnectionSlot>(shared, address);
        socket.set_option(tcp::no_delay(true), addr_ec);
        ServeHttp(std::move(socket), shared, std::move(slot), *mailboxes[home]);
      } else {
        Bump(shared.metrics.connections_refused);
        socket.close(addr_ec);
      }
      Accept();
    });
  }

  // A failed accept is tried again after a pause, not at once: at the descriptor limit the
  // listening socket stays readable, and retrying at once would spin. Out of descriptors, the
  // oldest idle connection is shed to make room; with none idle, the reserve descriptor takes the
  // waiting connection off the backlog and closes it.
  void OnAcceptError(const error_code& ec) {
    Bump(shared.metrics.accept_errors);
    if (uint64_t held_back = 0; shared.accept_error_log.Allow(held_back)) {
      spdlog::warn("accept failed: {} ({} connections open; {} more failures not logged)", ec.message(),
                   shared.metrics.connections_open.load(std::memory_order_relaxed), held_back);
    }
    const bool out_of_descriptors = ec == asio::error::no_descriptors || ec.value() == ENFILE;
    if (out_of_descriptors) {
      // The cap was too high for what else holds descriptors: from now on it stops a few short.
      const auto open = static_cast<std::size_t>(shared.metrics.connections_open.load(std::memory_order_relaxed));
      const std::size_t lowered = open > 2 * kCapMargin ? open - kCapMargin : std::max<std::size_t>(open / 2, 1);
      std::size_t cap = shared.max_connections.load(std::memory_order_relaxed);
      while ((cap == 0 || lowered < cap) && !shared.max_connections.compare_exchange_weak(cap, lowered)) {
      }
    }
    if (out_of_descriptors && !shared.idle_http.ShedOldest() && reserve_fd >= 0) {
      ::close(reserve_fd);
      const int taken = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (taken >= 0) {
        ::close(taken);
        Bump(shared.metrics.connections_shed);
      }
      reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    accept_retry_timer.expires_after(std::chrono::milliseconds(std::max(settings.connections.accept_retry_ms, 1)));
    accept_retry_timer.async_wait([this](error_code timer_ec) {
      if (!timer_ec && acceptor.is_open()) Accept();
    });
  }

  void LogShortOfDescriptors(const char* what) {
    if (uint64_t held_back = 0; shared.accept_error_log.Allow(held_back)) {
      spdlog::warn("out of descriptors for connections ({} open, {} allowed): {} ({} more not logged)",
                   shared.metrics.connections_open.load(std::memory_order_relaxed),
                   shared.max_connections.load(std::memory_order_relaxed), what, held_back);
    }
  }

  void ScheduleTick() {
    tick_timer.expires_after(std::chrono::milliseconds(settings.rooms.ttl_tick_ms));
    tick_timer.async_wait([this](error_code ec) {
      if (ec) return;
      shared.rooms.Tick(shared.NowMs());
      ScheduleTick();
    });
  }

  // Every client gets its push once an interval, each slice of them at its own moment: one
  // push to every connection at once would hold up the reports queued behind it.
  void ScheduleStats() {
    const int interval_ms = std::max(settings.rooms.stats_interval_ms, 1);
    const auto slices = static_cast<uint32_t>(std::max(interval_ms / kStatsSliceMs, 1));
    stats_timer.expires_after(std::chrono::milliseconds(interval_ms) / slices);
    stats_timer.async_wait([this, slices](error_code ec) {
      if (ec) return;
      shared.rooms.PushStats(shared.NowMs(), next_stats_slice++ % slices, slices);
      ScheduleStats();
    });
  }

  const ServerSettings& settings;
  FrontEndShared shared;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<std::unique_ptr<Mailbox>> mailboxes;  // one per context; before `ios` goes, after it stops
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::size_t next_context = 0;
  uint32_t next_stats_slice = 0;
  tcp::acceptor acceptor;
  asio::steady_timer tick_timer;
  asio::steady_timer stats_timer;
  asio::steady_timer accept_retry_timer;
  int reserve_fd = -1;  // a descriptor held back for taking connections off the backlog
  std::vector<std::thread> threads;
  bool running = false;
};

NetworkFrontEnd::NetworkFrontEnd(const ServerSettings& settings, RoomService& rooms, HttpRouter& router, ServerMetrics& metrics)
    : impl_(std::make_unique<Impl>(settings, rooms, router, metrics)) {}

NetworkFrontEnd::~NetworkFrontEnd() { Stop(); }

uint16_t NetworkFrontEnd::Start() {
  Impl& s = *impl_;
  const tcp::endpoint endpoint(asio::ip::make_address(s.settings.listen_address), s.settings.port);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  error_code ec;
  s.acceptor.bind(endpoint, ec);
  if (ec) {
    s.acceptor.close();
    throw std::system_error(ec.value() == EADDRINUSE ? std::make_error_code(std::errc::address_in_use)
                                                     : std::error_code(ec.value(), std::system_category()),
                            "bind " + s.settings.listen_address + ":" + std::to_string(s.settings.port));
  }
  s.acceptor.listen(asio::socket_base::max_listen_connections);
  // Connections may take the descriptors there are, less a reserve for everything else.
  if (rlimit limit{}; ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const auto reserve = static_cast<rlim_t>(std::max(s.settings.connections.descriptor_reserve, 0));
    s.shared.max_connections = limit.rlim_cur > 2 * reserve ? static_cast<std::size_t>(limit.rlim_cur - reserve)
                                                            : static_cast<std::size_t>(limit.rlim_cur / 2);
  }
  s.reserve_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  s.Accept();
  s.ScheduleTick();
  s.ScheduleStats();
  for (std::size_t i = 0; i < s.ios.size(); ++i) {
    s.work.push_back(asio::make_work_guard(*s.ios[i]));
    s.threads.emplace_back([mailbox = s.mailboxes[i].get(), pause = s.settings.io_turn_pause_us,
                            busy_pause = s.settings.io_busy_pause_us] { mailbox->RunTurns(pause, busy_pause); });
  }
  s.running = true;
  return s.acceptor.local_endpoint().port();
}

void NetworkFrontEnd::Stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  s.running = false;
  asio::post(*s.ios[0], [&s] {
    error_code ignored;
    s.acceptor.close(ignored);
    s.accept_retry_timer.cancel();
    s.tick_timer.cancel();
    s.stats_timer.cancel();
  });
  std::vector<std::shared_ptr<WebSocketSession>> sessions;
  {
    std::lock_guard lock(s.shared.sessions_mutex);
    for (auto& [id, weak] : s.shared.sessions) {
      if (auto session = weak.lock()) sessions.push_back(std::move(session));
    }
  }
  for (auto& session : sessions) session->Close(1001, "server shutting down");
  sessions.clear();
  // Give the close handshakes a moment; peers that do not answer are cut off below.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (s.shared.metrics.room_sessions_open.load() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  s.work.clear();
  for (auto& io : s.ios) io->stop();
  for (auto& t : s.threads) t.join();
  s.threads.clear();
  s.shared.rooms.ReleaseAll();  // the service's outboxes point into this io_context
  if (s.reserve_fd >= 0) ::close(s.reserve_fd);
  s.reserve_fd = -1;
}

}  // namespace pondra::server
