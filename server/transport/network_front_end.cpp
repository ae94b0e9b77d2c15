#include "transport/network_front_end.h"

#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <cstring>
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
#include "wire/websocket_framing.h"

namespace pondra::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

class WsSession;
class Mailbox;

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
  std::vector<Mailbox*> homes;  // one per I/O thread; a room's connections move to homes[room % size]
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

// Sessions of one I/O thread that have reports waiting. Whoever hands a session its first
// report since the last flush enlists it here; only the first enlistment since the thread last
// looked posts a handler, so a burst of reports to many sessions of another thread costs that
// thread one wake-up, not one per session.
class Mailbox {
 public:
  explicit Mailbox(asio::io_context& io) : io_(io) {}
  void Enlist(std::shared_ptr<WsSession> session);
  asio::io_context& io() { return io_; }

 private:
  void Deliver();
  asio::io_context& io_;
  std::mutex mutex_;
  std::vector<std::shared_ptr<WsSession>> ready_;
  std::vector<std::shared_ptr<WsSession>> delivering_;  // the thread's own, keeps its capacity
  bool posted_ = false;
};

std::string PathOf(const std::string_view target) { return std::string(target.substr(0, target.find('?'))); }

class WsSession final : public ClientOutbox, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot, Mailbox& mailbox)
      : mailbox_(&mailbox),
        handshake_(std::make_unique<websocket::stream<beast::tcp_stream>>(std::move(socket))),
        socket_(handshake_->get_executor()),
        hello_timer_(handshake_->get_executor()),
        idle_timer_(handshake_->get_executor()),
        close_timer_(handshake_->get_executor()),
        shared_(shared),
        slot_(std::move(slot)),
        id_(shared.next_client.fetch_add(1)),
        limiter_(shared.settings.connections.messages_per_second),
        reader_(wire::FrameReader::From::Client, shared.settings.rooms.max_frame_bytes) {}

  void Run(http::request<http::string_body> request) {
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = kHandshakeTimeout;
    timeout.idle_timeout = websocket::stream_base::none();
    timeout.keep_alive_pings = false;
    handshake_->set_option(timeout);
    handshake_->set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "pondra-server"); }));
    handshake_->async_accept(request, [self = shared_from_this()](beast::error_code ec) { self->OnAccept(ec); });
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
  // On the session's thread, from within its read: the session moves to its room's thread once
  // this read is handled (MoveToRoomThread).
  void JoinedRoom(uint64_t room_key) override {
    room_key_ = room_key;
    room_joined_ = true;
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
  static constexpr std::chrono::seconds kHandshakeTimeout{10};  // opening, and closing handshake
  static constexpr std::size_t kMaxBatchBytes = 64 * 1024;
  static constexpr std::size_t kReadChunk = 2048;

  void OnAccept(beast::error_code ec) {
    if (ec) return;
    socket_ = beast::get_lowest_layer(*handshake_).release_socket();
    handshake_.reset();
    beast::error_code ignored;
    socket_.non_blocking(true, ignored);  // writes are tried at once, and waited for only when the socket is full
    accepted_ = true;
    last_heard_ = shared_.NowMs();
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
    ScheduleIdleCheck();
    DoRead();
  }

  // ---- reading ----

  void DoRead() {
    if (torn_down_ || stop_reading_) return;
    if (in_.size() - in_len_ < kReadChunk / 2) in_.resize(std::max(in_.size() * 2, in_len_ + kReadChunk));
    socket_.async_read_some(asio::buffer(in_.data() + in_len_, in_.size() - in_len_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, std::size_t n) {
    if (ec) {
      Teardown();
      return;
    }
    in_len_ += n;
    last_heard_ = shared_.NowMs();
    ping_outstanding_ = false;
    std::size_t pos = 0;
    std::size_t need = 0;  // bytes the frame at `pos` needs in all, when it is incomplete
    while (!stop_reading_) {
      const std::size_t consumed = ParseFrame(pos, need);
      if (consumed == 0) break;
      pos += consumed;
    }
    if (stop_reading_) return;
    if (pos > 0) {
      std::memmove(in_.data(), in_.data() + pos, in_len_ - pos);
      in_len_ -= pos;
    }
    if (need > in_.size()) in_.resize(need);
    if (in_len_ == 0 && in_.size() > 4 * kReadChunk) {
      in_.clear();
      in_.shrink_to_fit();
    }
    if (MoveToRoomThread()) return;
    DoRead();
  }

  // After a read that joined a room, with no read and no write in progress: the socket and the
  // timers go to the room's thread, so that the room's reports do not cross threads. Reports
  // handed over meanwhile stay in the inbox; a flush that the old thread still delivers sends
  // the session on to its new thread (Flush). True when the session moved and its reading
  // goes on there.
  bool MoveToRoomThread() {
    if (!room_joined_) return false;
    room_joined_ = false;
    Mailbox* home = mailbox_.load(std::memory_order_relaxed);
    Mailbox* target = shared_.homes.empty() ? home : shared_.homes[room_key_ % shared_.homes.size()];
    if (target == home || writing_ || closing_ || torn_down_ || stop_reading_ || write_failed_) return false;
    beast::error_code ec;
    const auto protocol = socket_.local_endpoint(ec).protocol();
    if (ec) return false;
    const auto fd = socket_.release(ec);
    if (ec) return false;
    socket_ = tcp::socket(target->io(), protocol, fd);
    socket_.non_blocking(true, ec);
    // Replacing a timer cancels its wait on the old thread; those handlers see the cancellation
    // and do nothing.
    hello_timer_ = asio::steady_timer(target->io());
    idle_timer_ = asio::steady_timer(target->io());
    close_timer_ = asio::steady_timer(target->io());
    // Last: from here on the new thread may flush the session.
    mailbox_.store(target, std::memory_order_release);
    asio::post(target->io(), [self = shared_from_this()] {
      self->ScheduleIdleCheck();
      self->DoRead();
    });
    return true;
  }

  // Handles the frame at in_[pos]; its length, or 0 when it is not complete yet (then `need`
  // says how much of the buffer it takes) or reading stopped.
  std::size_t ParseFrame(std::size_t pos, std::size_t& need) {
    using Kind = wire::FrameEvent::Kind;
    const wire::FrameEvent frame = reader_.Next(std::span<uint8_t>(in_.data() + pos, in_len_ - pos));
    switch (frame.kind) {
      case Kind::NeedMore:
        need = frame.need;
        return 0;
      case Kind::Fail:
        return Fail(frame.close_code);
      case Kind::Close:
        OnPeerClose(frame.close_code);
        break;
      case Kind::Ping:
        if (!close_queued_) {
          control_.push_back({wire::opcode::kPong, std::vector<uint8_t>(frame.payload.begin(), frame.payload.end())});
          StartWrite();
        }
        break;
      case Kind::Pong:  // being heard is all it is for
      case Kind::Fragment:
        break;
      case Kind::Message:
        OnMessage(frame.binary, frame.payload);
        break;
    }
    return frame.consumed;
  }

  // A broken frame: close with `code` at once and read no more.
  std::size_t Fail(int code) {
    stop_reading_ = true;
    abandon_after_close_ = true;
    BeginClose(code, "", false);
    return 0;
  }

  void OnMessage(bool binary, std::span<const uint8_t> message) {
    Bump(shared_.metrics.frames_in);
    if (closing_) return;  // draining until the close handshake ends
    const int64_t now = shared_.NowMs();
    if (!limiter_.Allow(now)) {
      Bump(shared_.metrics.rate_limited_closes);
      BeginClose(1008, "message rate limit", false);
      return;
    }
    heard_ = true;
    if (binary) {
      shared_.rooms.HandleFrame(id_, message, now);
    } else {
      shared_.rooms.RejectFrame(id_, "text frames are not part of the protocol");
    }
  }

  // A valid close frame (`code` 0 when it carried none): echo its code, then the connection ends.
  void OnPeerClose(uint16_t code) {
    stop_reading_ = true;
    peer_closed_ = true;
    if (!close_queued_) {
      closing_ = true;
      queue_.clear();
      close_code_ = code;
      close_reason_.clear();
      close_pending_ = true;
      StartWrite();
    } else if (close_written_) {
      Teardown();
    }
  }

  // ---- writing ----

  void PostFlush() { mailbox_.load(std::memory_order_acquire)->Enlist(shared_from_this()); }

 public:
  // On the session's thread: moves what the room service handed over into the write queue, in
  // the order it came, then a requested close (after those reports, so an error that explains
  // the close goes first).
  void Flush(Mailbox& from) {
    if (Mailbox* home = mailbox_.load(std::memory_order_acquire); home != &from) {
      home->Enlist(shared_from_this());  // the session moved on since this flush was enlisted
      return;
    }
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
    if (!closing_ && !torn_down_) {
      for (Frame& frame : draining_) queue_.push_back(std::move(frame));
    }
    draining_.clear();
    if (!closing_ && !torn_down_ && queue_.size() > shared_.settings.connections.max_queued_frames) {
      BeginClose(1008, "reader too slow", false);
      return;
    }
    if (close) {
      BeginClose(close_code, close_text, true);
    } else {
      StartWrite();
    }
  }

 private:
  // Several reports waiting become "batch" frames of up to kMaxBatchBytes, one report alone
  // its own frame.
  void AppendReports() {
    const bool batch = shared_.settings.batch_outgoing_frames;
    std::size_t i = 0;
    while (i < queue_.size()) {
      std::size_t count = 1;
      std::size_t bytes = queue_[i]->size();
      if (batch) {
        while (i + count < queue_.size() && count < 65535 && bytes + queue_[i + count]->size() <= kMaxBatchBytes) {
          bytes += queue_[i + count]->size();
          ++count;
        }
      }
      if (count == 1) {
        wire::AppendFrameHead(out_, wire::opcode::kBinary, bytes);
        out_.insert(out_.end(), queue_[i]->begin(), queue_[i]->end());
      } else {
        static constexpr uint8_t kBatchHead[] = {0xA2, 0x62, 'o', 'p', 0x65, 'b', 'a', 't', 'c', 'h',
                                                 0x64, 'm', 's', 'g', 's'};
        uint8_t array_head[3];
        std::size_t array_head_size = 0;
        if (count < 24) {
          array_head[array_head_size++] = static_cast<uint8_t>(0x80 | count);
        } else if (count < 256) {
          array_head[array_head_size++] = 0x98;
          array_head[array_head_size++] = static_cast<uint8_t>(count);
        } else {
          array_head[array_head_size++] = 0x99;
          array_head[array_head_size++] = static_cast<uint8_t>(count >> 8);
          array_head[array_head_size++] = static_cast<uint8_t>(count & 0xFF);
        }
        wire::AppendFrameHead(out_, wire::opcode::kBinary, sizeof kBatchHead + array_head_size + bytes);
        out_.insert(out_.end(), std::begin(kBatchHead), std::end(kBatchHead));
        out_.insert(out_.end(), array_head, array_head + array_head_size);
        for (std::size_t k = 0; k < count; ++k) out_.insert(out_.end(), queue_[i + k]->begin(), queue_[i + k]->end());
      }
      Bump(shared_.metrics.frames_out, count);
      i += count;
    }
    queue_.clear();
  }

  void AppendClose() {
    const std::vector<uint8_t> payload = wire::ClosePayload(static_cast<uint16_t>(close_code_), close_reason_);
    wire::AppendFrameHead(out_, wire::opcode::kClose, payload.size());
    out_.insert(out_.end(), payload.begin(), payload.end());
    close_pending_ = false;
    close_queued_ = true;
  }

  // Writes whatever waits, at once when the socket takes it; otherwise one asynchronous write,
  // behind which further reports queue up and then leave together.
  void StartWrite() {
    if (writing_ || torn_down_ || write_failed_) return;
    out_.clear();
    for (const auto& [opcode, payload] : control_) {
      wire::AppendFrameHead(out_, opcode, payload.size());
      out_.insert(out_.end(), payload.begin(), payload.end());
    }
    control_.clear();
    if (!close_queued_) AppendReports();
    if (close_pending_ && !close_queued_) AppendClose();
    if (out_.empty()) return;
    beast::error_code ec;
    const std::size_t written = socket_.write_some(asio::buffer(out_), ec);
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      write_failed_ = true;  // the read side sees the broken connection and ends the session
      out_.clear();
      return;
    }
    const std::size_t done = ec ? 0 : written;
    if (done == out_.size()) {
      AfterWrite();
      return;
    }
    writing_ = true;
    asio::async_write(socket_, asio::buffer(out_.data() + done, out_.size() - done),
                      [self = shared_from_this()](beast::error_code write_ec, std::size_t) { self->OnWrite(write_ec); });
  }

  void OnWrite(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      write_failed_ = true;
      out_.clear();
      return;
    }
    AfterWrite();
  }

  void AfterWrite() {
    if (out_.capacity() > 2 * kMaxBatchBytes) {
      out_.clear();
      out_.shrink_to_fit();
    }
    if (close_queued_ && !close_written_) {
      close_written_ = true;
      if (peer_closed_ || abandon_after_close_) {
        Teardown();
        return;
      }
      // Wait for the peer's close frame, but not for ever.
      close_timer_.expires_after(kHandshakeTimeout);
      close_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (!ec && self) self->Teardown();
      });
      return;
    }
    if (!queue_.empty() || !control_.empty() || close_pending_) StartWrite();
  }

  // Closes with `code`; `flush` lets already queued reports go first (an error report that
  // explains the close, say).
  void BeginClose(int code, const std::string& reason, bool flush) {
    if (closing_ || torn_down_) return;
    closing_ = true;
    close_code_ = code;
    close_reason_ = reason;
    if (!flush) queue_.clear();
    close_pending_ = true;
    StartWrite();
  }

  // ---- the idle timeout: a ping after half of it in silence, the end after all of it ----

  void ScheduleIdleCheck() {
    const int idle_ms = shared_.settings.connections.idle_timeout_ms;
    if (idle_ms <= 0) return;
    idle_timer_.expires_after(std::chrono::milliseconds(std::max(idle_ms / 4, 1)));
    idle_timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (!ec && self) self->OnIdleCheck();
    });
  }

  void OnIdleCheck() {
    if (torn_down_) return;
    const int idle_ms = shared_.settings.connections.idle_timeout_ms;
    const int64_t silent = shared_.NowMs() - last_heard_;
    if (silent >= idle_ms) {
      Teardown();
      return;
    }
    if (silent >= idle_ms / 2 && !ping_outstanding_ && !close_queued_) {
      ping_outstanding_ = true;
      control_.push_back({wire::opcode::kPing, {}});
      StartWrite();
    }
    ScheduleIdleCheck();
  }

  // Ends the connection; the room service has forgotten the client before the peer sees the end.
  void Teardown() {
    if (!accepted_) return;
    Finish();
    if (!torn_down_) {
      torn_down_ = true;
      beast::error_code ignored;
      socket_.shutdown(tcp::socket::shutdown_both, ignored);
      socket_.close(ignored);
      close_timer_.cancel();
      idle_timer_.cancel();
    }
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

  // The session's thread, as its mailbox: changed only on that thread, when the session moves to
  // its room's thread; read by whoever hands over a report.
  std::atomic<Mailbox*> mailbox_;
  uint64_t room_key_ = 0;
  bool room_joined_ = false;
  std::unique_ptr<websocket::stream<beast::tcp_stream>> handshake_;  // until the handshake is done
  tcp::socket socket_;
  asio::steady_timer hello_timer_;
  asio::steady_timer idle_timer_;
  asio::steady_timer close_timer_;
  Shared& shared_;
  std::shared_ptr<ConnectionSlot> slot_;
  const ClientId id_;
  RateLimiter limiter_;
  // Handed over by the room service, from any thread.
  std::mutex inbox_mutex_;  // guards the five members below
  std::vector<Frame> inbox_;
  bool flush_posted_ = false;
  bool close_requested_ = false;
  int requested_close_code_ = 0;
  std::string requested_close_reason_;
  // The session's thread only.
  bool close_taken_ = false;
  std::vector<Frame> draining_;  // keeps its capacity between flushes
  std::deque<Frame> queue_;      // reports waiting for the write in progress
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> control_;  // pings and pongs to send
  std::vector<uint8_t> out_;     // the bytes of the write in progress
  std::vector<uint8_t> in_;      // received bytes; [0, in_len_) not yet handled
  std::size_t in_len_ = 0;
  wire::FrameReader reader_;
  int64_t last_heard_ = 0;
  int close_code_ = 0;
  std::string close_reason_;
  bool accepted_ = false;
  bool heard_ = false;             // a first message came
  bool ping_outstanding_ = false;
  bool writing_ = false;
  bool write_failed_ = false;
  bool closing_ = false;           // no more reports go out
  bool close_pending_ = false;     // a close frame to send once the reports before it are out
  bool close_queued_ = false;      // the close frame is in a write
  bool close_written_ = false;
  bool peer_closed_ = false;
  bool stop_reading_ = false;
  bool abandon_after_close_ = false;  // a broken frame: end without waiting for the peer
  bool torn_down_ = false;
  bool finished_ = false;
};

void Mailbox::Enlist(std::shared_ptr<WsSession> session) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    ready_.push_back(std::move(session));
    post = !posted_;
    posted_ = true;
  }
  if (post) asio::post(io_, [this] { Deliver(); });
}

void Mailbox::Deliver() {
  {
    std::lock_guard lock(mutex_);
    delivering_.swap(ready_);
    posted_ = false;
  }
  for (auto& session : delivering_) session->Flush(*this);
  delivering_.clear();
}


class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, Shared& shared, std::shared_ptr<ConnectionSlot> slot, Mailbox& mailbox)
      : stream_(std::move(socket)), shared_(shared), slot_(std::move(slot)), mailbox_(mailbox) {}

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
        std::make_shared<WsSession>(stream_.release_socket(), shared_, slot_, mailbox_)->Run(std::move(request));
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
  Mailbox& mailbox_;
};

}  // namespace

// One io_context per I/O thread: a connection lives on one of them (dealt out in turn, then
// moved to its room's when it joins a room), so its handlers never run concurrently and need no
// strand, and the threads share no run queue.
// The listening socket and the timers live on the first.
struct NetworkFrontEnd::Impl {
  Impl(const ServerSettings& s, RoomService& r, HttpRouter& h, ServerMetrics& m)
      : settings(s), shared(s, r, h, m), ios(MakeContexts(s)), acceptor(*ios[0]), tick_timer(*ios[0]),
        stats_timer(*ios[0]) {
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
    acceptor.async_accept(*ios[home], [this, home](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
      if (!ec) {
        beast::error_code addr_ec;
        const auto remote = socket.remote_endpoint(addr_ec);
        const std::string address = addr_ec ? std::string("?") : remote.address().to_string();
        Bump(shared.metrics.connections_total);
        if (shared.limiter.Acquire(address)) {
          auto slot = std::make_shared<ConnectionSlot>(shared, address);
          socket.set_option(tcp::no_delay(true), addr_ec);
          std::make_shared<HttpSession>(std::move(socket), shared, std::move(slot), *mailboxes[home])->Run();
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
  std::vector<std::unique_ptr<Mailbox>> mailboxes;  // one per context; before `ios` goes, after it stops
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
