#include "transport/network_front_end.h"

#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "config/server_settings.h"
#include "http/http_router.h"
#include "metrics/server_metrics.h"
#include "rooms/room_service.h"
#include "transport/rate_limiter.h"

namespace pondra::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

class WsSession;

// Per-address connection counts; a slot is held for as long as its connection lives.
class AddressLimiter {
 public:
  explicit AddressLimiter(int max_per_address) : max_(max_per_address) {}
  bool Acquire(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& count = counts_[address];
    if (max_ > 0 && count >= max_) return false;
    ++count;
    return true;
  }
  void Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (--counts_[address] <= 0) counts_.erase(address);
  }

 private:
  int max_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> counts_;
};

// State every connection shares.
struct Shared {
  Shared(const ServerSettings& s, RoomService& r, HttpRouter& h, ServerMetrics& m)
      : settings(s), rooms(r), router(h), metrics(m), limiter(s.connections.max_connections_per_address) {}

  int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  }

  const ServerSettings& settings;
  RoomService& rooms;
  HttpRouter& router;
  ServerMetrics& metrics;
  AddressLimiter limiter;
  const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::atomic<ClientId> next_client{1};
  std::mutex sessions_mutex;
  std::unordered_map<ClientId, std::weak_ptr<WsSession>> sessions;
};

// Holds one connection's place in the per-address count and the open-connections gauge.
class ConnectionSlot {
 public:
  ConnectionSlot(Shared& shared, std::string address) : shared_(shared), address_(std::move(address)) {
    shared_.metrics.connections_open.fetch_add(1, std::memory_order_relaxed);
  }
  ~ConnectionSlot() {
    shared_.limiter.Release(address_);
    shared_.metrics.connections_open.fetch_sub(1, std::memory_order_relaxed);
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

 private:
  Shared& shared_;
  std::string address_;
};

std::string PathOf(const std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

// Appends the head of a CBOR array of `count` items.
void PutArrayHead(std::vector<uint8_t>& out, std::size_t count) {
  if (count < 24) {
    out.push_back(static_cast<uint8_t>(0x80 | count));
  } else if (count < 256) {
    out.insert(out.end(), {0x98, static_cast<uint8_t>(count)});
  } else {
    out.insert(out.end(), {0x99, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count & 0xFF)});
  }
}

class WsSession final : public ClientOutbox, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot)
      : ws_(std::move(socket)),
        hello_timer_(ws_.get_executor()),
        shared_(shared),
        slot_(std::move(slot)),
        id_(shared.next_client.fetch_add(1)),
        limiter_(shared.settings.connections.messages_per_second) {}

  void Run(http::request<http::string_body> request) {
    const auto& limits = shared_.settings.connections;
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = std::chrono::seconds(10);
    timeout.idle_timeout = std::chrono::milliseconds(limits.idle_timeout_ms);
    timeout.keep_alive_pings = true;  // a live but quiet peer answers pings and stays
    ws_.set_option(timeout);
    ws_.read_message_max(shared_.settings.rooms.max_frame_bytes);
    ws_.binary(true);
    ws_.auto_fragment(false);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "pondra-server"); }));
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
  }

  // ClientOutbox: called from any thread, with a room service lock held. Reports wait in
  // `inbox_`; the first one since the last flush posts one flush to the session's thread, which
  // takes all that came meanwhile, so a busy connection costs one handler per write, not one
  // per report.
  void Send(Frame frame) override {
    bool post = false;
    {
      std::lock_guard lock(inbox_mutex_);
      inbox_.push_back(std::move(frame));
      post = !flush_posted_;
      flush_posted_ = true;
    }
    if (post) PostFlush();
  }
  void Close(int code, std::string reason) override {
    bool post = false;
    {
      std::lock_guard lock(inbox_mutex_);
      if (close_requested_) return;
      close_requested_ = true;
      requested_close_code_ = code;
      requested_close_reason_ = std::move(reason);
      post = !flush_posted_;
      flush_posted_ = true;
    }
    if (post) PostFlush();
  }

 private:
  void OnAccept(beast::error_code ec) {
    if (ec) return;
    accepted_ = true;
    shared_.metrics.room_sessions_open.fetch_add(1, std::memory_order_relaxed);
    {
      std::lock_guard lock(shared_.sessions_mutex);
      shared_.sessions[id_] = weak_from_this();
    }
    shared_.rooms.Open(id_, shared_from_this());
    hello_timer_.expires_after(std::chrono::milliseconds(shared_.settings.connections.hello_timeout_ms));
    hello_timer_.async_wait([weak = weak_from_this()](beast::error_code timer_ec) {
      auto self = weak.lock();
      if (!timer_ec && self && !self->heard_) self->BeginClose(1008, "no hello in time", false);
    });
    DoRead();
  }

  void DoRead() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec) {
      Finish();
      return;
    }
    Bump(shared_.metrics.frames_in);
    const int64_t now = shared_.NowMs();
    if (closing_) {
      buffer_.consume(buffer_.size());  // draining until the close handshake ends
    } else if (!limiter_.Allow(now)) {
      Bump(shared_.metrics.rate_limited_closes);
      BeginClose(1008, "message rate limit", false);
    } else {
      heard_ = true;
      if (ws_.got_binary()) {
        const auto data = buffer_.cdata();
        shared_.rooms.HandleFrame(id_, {static_cast<const uint8_t*>(data.data()), data.size()}, now);
      } else {
        shared_.rooms.RejectFrame(id_, "text frames are not part of the protocol");
      }
    }
    buffer_.consume(buffer_.size());
    DoRead();
  }

  void Finish() {
    if (finished_ || !accepted_) return;
    finished_ = true;
    hello_timer_.cancel();
    shared_.rooms.Disconnect(id_, shared_.NowMs());
    shared_.metrics.room_sessions_open.fetch_sub(1, std::memory_order_relaxed);
    std::lock_guard lock(shared_.sessions_mutex);
    shared_.sessions.erase(id_);
  }

  void PostFlush() {
    asio::post(ws_.get_executor(), [self = shared_from_this()] { self->Flush(); });
  }

  // On the session's thread: moves what the room service handed over into the write queue, in
  // the order it came, then a requested close (after those reports, so an error that explains
  // the close goes first).
  void Flush() {
    bool close = false;
    int close_code = 0;
    std::string close_text;
    {
      std::lock_guard lock(inbox_mutex_);
      inbox_.swap(draining_);
      flush_posted_ = false;
      if (close_requested_ && !close_taken_) {
        close_taken_ = true;
        close = true;
        close_code = requested_close_code_;
        close_text = requested_close_reason_;
      }
    }
    if (!closing_ && !finished_) {
      for (Frame& frame : draining_) queue_.push_back(std::move(frame));
    }
    draining_.clear();
    if (!closing_ && !finished_ && queue_.size() > shared_.settings.connections.max_queued_frames) {
      BeginClose(1008, "reader too slow", false);
      return;
    }
    if (close) {
      BeginClose(close_code, close_text, true);
    } else if (!writing_ && !queue_.empty() && !closing_ && !finished_) {
      DoWrite();
    }
  }

  void DoWrite() {
    writing_ = true;
    std::size_t frames = 1;
    if (shared_.settings.batch_outgoing_frames && queue_.size() > 1) {
      // Several reports waiting: send them as one "batch" frame to save a write per report.
      static constexpr uint8_t kBatchHead[] = {0xA2, 0x62, 'o', 'p', 0x65, 'b', 'a', 't', 'c', 'h',
                                               0x64, 'm', 's', 'g', 's'};
      static constexpr std::size_t kMaxBatchBytes = 64 * 1024;
      std::size_t bytes = 0;
      frames = 0;
      while (frames < queue_.size() && frames < 65535 && (frames == 0 || bytes + queue_[frames]->size() <= kMaxBatchBytes)) {
        bytes += queue_[frames]->size();
        ++frames;
      }
      batch_.clear();
      batch_.insert(batch_.end(), std::begin(kBatchHead), std::end(kBatchHead));
      PutArrayHead(batch_, frames);
      for (std::size_t i = 0; i < frames; ++i) {
        batch_.insert(batch_.end(), queue_.front()->begin(), queue_.front()->end());
        queue_.pop_front();
      }
      Bump(shared_.metrics.frames_out, frames);
      ws_.async_write(asio::buffer(batch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
        self->OnWrite(ec);
      });
      return;
    }
    in_flight_ = std::move(queue_.front());
    queue_.pop_front();
    Bump(shared_.metrics.frames_out);
    ws_.async_write(asio::buffer(*in_flight_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->OnWrite(ec);
    });
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    in_flight_.reset();
    if (ec) return;  // the read side sees the failure and finishes the session
    if (!queue_.empty()) {
      DoWrite();
    } else if (close_pending_) {
      SendClose();
    }
  }

  // Closes with `code`; `flush` lets already queued reports go first (an error report that
  // explains the close, say).
  void BeginClose(int code, const std::string& reason, bool flush) {
    if (closing_ || finished_) return;
    closing_ = true;
    close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (!flush) queue_.clear();
    if (writing_ || !queue_.empty()) {
      close_pending_ = true;
      if (!writing_) DoWrite();
    } else {
      SendClose();
    }
  }

  void SendClose() {
    close_pending_ = false;
    ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) {});
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer hello_timer_;
  Shared& shared_;
  std::shared_ptr<ConnectionSlot> slot_;
  const ClientId id_;
  RateLimiter limiter_;
  beast::flat_buffer buffer_;
  std::mutex inbox_mutex_;  // guards the five members below
  std::vector<Frame> inbox_;
  bool flush_posted_ = false;
  bool close_requested_ = false;
  int requested_close_code_ = 0;
  std::string requested_close_reason_;
  bool close_taken_ = false;        // the session's thread only
  std::vector<Frame> draining_;     // the session's thread only; keeps its capacity
  std::deque<Frame> queue_;
  Frame in_flight_;
  std::vector<uint8_t> batch_;
  websocket::close_reason close_reason_;
  bool accepted_ = false;
  bool heard_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool close_pending_ = false;
  bool finished_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot)
      : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)) {}

  void Run() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->DoRead(); });
  }

 private:
  void DoRead() {
    parser_.emplace();
    parser_->body_limit(shared_.settings.connections.max_http_body_bytes);
    parser_->header_limit(8 * 1024);
    stream_.expires_after(std::chrono::milliseconds(shared_.settings.connections.idle_timeout_ms));
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) {
      Write({413, "application/json", "{\"error\":\"body too large\"}"}, false, 11, "?", "?");
      return;
    }
    if (ec) {
      beast::error_code ignored;
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    auto request = parser_->release();
    if (websocket::is_upgrade(request)) {
      stream_.expires_never();
      if (PathOf(request.target()) == "/rooms") {
        std::make_shared<WsSession>(stream_.release_socket(), shared_, slot_)->Run(std::move(request));
      } else {
        Write({404, "application/json", "{\"error\":\"no WebSocket service here\"}"}, false, request.version(), "GET",
              PathOf(request.target()));
      }
      return;
    }
    HttpRequest plain;
    plain.method = std::string(request.method_string());
    plain.target = std::string(request.target());
    plain.authorization = std::string(request[http::field::authorization]);
    plain.body = std::move(request.body());
    const bool keep_alive = request.keep_alive();
    const unsigned version = request.version();
    shared_.router.Handle(plain, [self = shared_from_this(), keep_alive, version, method = plain.method,
                                  path = PathOf(plain.target)](HttpResponse response) {
      asio::post(self->stream_.get_executor(), [self, response = std::move(response), keep_alive, version, method, path] {
        self->Write(response, keep_alive, version, method, path);
      });
    });
  }

  void Write(const HttpResponse& answer, bool keep_alive, unsigned version, const std::string& method,
             const std::string& path) {
    // The path only: a query may carry a token, and tokens are never logged.
    spdlog::debug("http {} {} -> {}", method, path, answer.status);
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(answer.status), version);
    response->set(http::field::server, "pondra-server");
    response->set(http::field::content_type, answer.content_type);
    response->set(http::field::cache_control, "no-store");
    response->keep_alive(keep_alive);
    response->body() = answer.body;
    response->prepare_payload();
    http::async_write(stream_, *response, [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
      if (ec) return;
      if (!response->keep_alive()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      self->DoRead();
    });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Shared& shared_;
  std::shared_ptr<ConnectionSlot> slot_;
};

}  // namespace

// One io_context per I/O thread: a connection lives on one of them (dealt out in turn), so its
// handlers never run concurrently and need no strand, and the threads share no run queue.
// The listening socket and the timers live on the first.
struct NetworkFrontEnd::Impl {
  Impl(const ServerSettings& s, RoomService& r, HttpRouter& h, ServerMetrics& m)
      : settings(s), shared(s, r, h, m), ios(MakeContexts(s)), acceptor(*ios[0]), tick_timer(*ios[0]),
        stats_timer(*ios[0]) {}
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
    asio::io_context& home = *ios[next_context++ % ios.size()];
    acceptor.async_accept(home, [this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) {
        beast::error_code addr_ec;
        const auto remote = socket.remote_endpoint(addr_ec);
        const std::string address = addr_ec ? std::string("?") : remote.address().to_string();
        Bump(shared.metrics.connections_total);
        if (shared.limiter.Acquire(address)) {
          auto slot = std::make_shared<ConnectionSlot>(shared, address);
          socket.set_option(tcp::no_delay(true), addr_ec);
          std::make_shared<HttpSession>(std::move(socket), shared, std::move(slot))->Run();
        } else {
          Bump(shared.metrics.connections_refused);
          socket.close(addr_ec);
        }
      }
      Accept();
    });
  }

  void ScheduleTick() {
    tick_timer.expires_after(std::chrono::milliseconds(settings.rooms.ttl_tick_ms));
    tick_timer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      shared.rooms.Tick(shared.NowMs());
      ScheduleTick();
    });
  }

  void ScheduleStats() {
    stats_timer.expires_after(std::chrono::milliseconds(settings.rooms.stats_interval_ms));
    stats_timer.async_wait([this](beast::error_code ec) {
      if (ec) return;
      shared.rooms.PushStats(shared.NowMs());
      ScheduleStats();
    });
  }

  const ServerSettings& settings;
  Shared shared;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::size_t next_context = 0;
  tcp::acceptor acceptor;
  asio::steady_timer tick_timer;
  asio::steady_timer stats_timer;
  std::vector<std::thread> threads;
  bool running = false;
};

NetworkFrontEnd::NetworkFrontEnd(const ServerSettings& settings, RoomService& rooms, HttpRouter& router,
                                 ServerMetrics& metrics)
    : impl_(std::make_unique<Impl>(settings, rooms, router, metrics)) {}

NetworkFrontEnd::~NetworkFrontEnd() { Stop(); }

uint16_t NetworkFrontEnd::Start() {
  Impl& s = *impl_;
  const tcp::endpoint endpoint(asio::ip::make_address(s.settings.listen_address), s.settings.port);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  beast::error_code ec;
  s.acceptor.bind(endpoint, ec);
  if (ec) {
    s.acceptor.close();
    throw std::system_error(ec.value() == EADDRINUSE ? std::make_error_code(std::errc::address_in_use)
                                                     : std::error_code(ec.value(), std::system_category()),
                            "bind " + s.settings.listen_address + ":" + std::to_string(s.settings.port));
  }
  s.acceptor.listen(asio::socket_base::max_listen_connections);
  s.Accept();
  s.ScheduleTick();
  s.ScheduleStats();
  for (auto& io : s.ios) {
    s.work.push_back(asio::make_work_guard(*io));
    s.threads.emplace_back([context = io.get()] { context->run(); });
  }
  s.running = true;
  return s.acceptor.local_endpoint().port();
}

void NetworkFrontEnd::Stop() {
  Impl& s = *impl_;
  if (!s.running) return;
  s.running = false;
  asio::post(*s.ios[0], [&s] {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.tick_timer.cancel();
    s.stats_timer.cancel();
  });
  std::vector<std::shared_ptr<WsSession>> sessions;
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
}

}  // namespace pondra::server
