#include "transport/websocket_session.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>

#include <spdlog/spdlog.h>

#include "transport/connection_slot.h"
#include "transport/mailbox.h"
#include "wire/batch_head.h"

namespace pondra::server {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

namespace {

constexpr std::chrono::seconds kCloseTimeout{10};  // how long the peer's close may take
constexpr std::size_t kMaxBatchBytes = 64 * 1024;
// One write copies at most this much of the queue: the rest waits as the shared reports
// themselves, not as a copy per connection.
constexpr std::size_t kMaxWriteBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 2048;

}  // namespace

WebSocketSession::WebSocketSession(tcp::socket socket, FrontEndShared& shared, std::shared_ptr<ConnectionSlot> slot,
                                   Mailbox& mailbox)
    : mailbox_(&mailbox),
      socket_(std::move(socket)),
      hello_timer_(socket_.get_executor()),
      idle_timer_(socket_.get_executor()),
      close_timer_(socket_.get_executor()),
      frame_timer_(socket_.get_executor()),
      shared_(shared),
      slot_(std::move(slot)),
      id_(shared.next_client.fetch_add(1)),
      limiter_(shared.settings.connections.messages_per_second),
      reader_(wire::FrameReader::From::Client, shared.settings.rooms.max_frame_bytes) {}

void WebSocketSession::Start() {
  error_code ignored;
  socket_.non_blocking(true, ignored);  // writes are tried at once, and waited for only when the socket is full
  DrainingRead::Prepare(socket_);
  last_heard_ = shared_.NowMs();
  shared_.metrics.room_sessions_open.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard lock(shared_.sessions_mutex);
    shared_.sessions[id_] = weak_from_this();
  }
  shared_.rooms.Open(id_, shared_from_this(), slot_->address());
  hello_timer_.expires_after(std::chrono::milliseconds(shared_.settings.connections.hello_timeout_ms));
  hello_timer_.async_wait([weak = weak_from_this()](const error_code& timer_ec) {
    auto self = weak.lock();
    if (!timer_ec && self && !self->heard_) self->BeginClose(1008, "no hello in time", false);
  });
  ScheduleIdleCheck();
  DoRead();
}

void WebSocketSession::Send(Frame frame) {
  bool post = false;
  {
    std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(frame));
    post = !flush_posted_;
    flush_posted_ = true;
  }
  if (post) PostFlush();
}

void WebSocketSession::JoinedRoom(uint64_t room_key) {
  room_key_ = room_key;
  room_joined_ = true;
}

void WebSocketSession::Close(int code, std::string reason) {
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

// A task handed over while the session moves to its room's thread follows it there.
void WebSocketSession::RunOnOwnThread(std::function<void(int64_t now_ms)> task) {
  Mailbox* home = mailbox_.load(std::memory_order_acquire);
  asio::post(home->io(), [self = shared_from_this(), home, task = std::move(task)]() mutable {
    if (self->mailbox_.load(std::memory_order_acquire) != home) return self->RunOnOwnThread(std::move(task));
    task(self->shared_.NowMs());
  });
}

// ---- reading ----

void WebSocketSession::DoRead() {
  if (ReadingOver()) return;
  if (in_.size() - in_len_ < kReadChunk / 2) in_.resize(std::max(in_.size() * 2, in_len_ + kReadChunk));
  read_.Start(socket_, in_.data() + in_len_, in_.size() - in_len_, shared_from_this(), this,
              [](void* self, const error_code& ec, std::size_t n) { static_cast<WebSocketSession*>(self)->OnRead(ec, n); });
}

void WebSocketSession::OnRead(const error_code& ec, std::size_t n) {
  if (ec) {
    Teardown();
    return;
  }
  if (HandleInput(n)) DoRead();
}

// The `n` bytes just received: every complete frame goes to the room service. False when
// reading stopped or the session moved to another thread (its reading goes on there).
bool WebSocketSession::HandleInput(std::size_t n) {
  in_len_ += n;
  last_heard_ = shared_.NowMs();
  ping_outstanding_ = false;
  message_completed_ = false;
  std::size_t pos = 0;
  std::size_t need = 0;  // bytes the frame at `pos` needs in all, when it is incomplete
  while (!ReadingOver()) {
    const std::size_t consumed = HandleFrame(pos, need);
    if (consumed == 0) break;
    pos += consumed;
  }
  if (ReadingOver()) return false;
  if (pos > 0) {
    std::memmove(in_.data(), in_.data() + pos, in_len_ - pos);
    in_len_ -= pos;
  }
  NoteUnfinishedFrame(pos > 0);
  if (need > in_.size()) in_.resize(need);
  if (in_len_ == 0 && in_.size() > 4 * kReadChunk) {
    in_.clear();
    in_.shrink_to_fit();
  }
  return !MoveToRoomThread();
}

// After a read that joined a room, with no read and no write in progress: the socket and the
// timers go to the room's thread, so that the room's reports do not cross threads. Reports
// handed over meanwhile stay in the inbox; a flush that the old thread still delivers sends
// the session on to its new thread (Flush). True when the session moved and its reading
// goes on there.
bool WebSocketSession::MoveToRoomThread() {
  if (!room_joined_) return false;
  room_joined_ = false;
  Mailbox* home = mailbox_.load(std::memory_order_relaxed);
  Mailbox* target = shared_.homes.empty() ? home : shared_.homes[room_key_ % shared_.homes.size()];
  if (target == home || writing_ || write_due_ || stage_ != CloseStage::kOpen || write_failed_) return false;
  error_code ec;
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
  frame_timer_ = asio::steady_timer(target->io());
  frame_timer_armed_ = false;
  // Last: from here on the new thread may flush the session.
  mailbox_.store(target, std::memory_order_release);
  asio::post(target->io(), [self = shared_from_this()] {
    self->ScheduleIdleCheck();
    if (self->unfinished_since_ms_ >= 0) {
      self->ArmFrameTimer(self->shared_.settings.connections.frame_timeout_ms -
                          (self->shared_.NowMs() - self->unfinished_since_ms_));
    }
    self->DoRead();
  });
  return true;
}

// Handles the frame at in_[pos]; its length, or 0 when it is not complete yet (then `need`
// says how much of the buffer it takes) or reading stopped.
std::size_t WebSocketSession::HandleFrame(std::size_t pos, std::size_t& need) {
  using Kind = wire::FrameEvent::Kind;
  const wire::FrameEvent frame = reader_.Next(std::span<uint8_t>(in_.data() + pos, in_len_ - pos));
  if (frame.kind == Kind::Ping || frame.kind == Kind::Pong || frame.kind == Kind::Fragment || frame.kind == Kind::Message) {
    if (frame.kind == Kind::Message) Bump(shared_.metrics.frames_in);
    if (!CountFrame()) return frame.consumed;
  }
  switch (frame.kind) {
    case Kind::NeedMore: need = frame.need; return 0;
    case Kind::Fail: OnPeerDone(frame.close_code, false); return 0;
    case Kind::Close: OnPeerDone(frame.close_code, true); break;
    case Kind::Ping:
      if (!CloseSent()) {
        pong_due_ = true;
        pong_payload_.assign(frame.payload.begin(), frame.payload.end());
        StartWrite();
      }
      break;
    case Kind::Pong:  // being heard is all it is for
    case Kind::Fragment: break;
    case Kind::Message:
      message_completed_ = true;
      OnMessage(frame.binary, frame.payload);
      break;
  }
  return frame.consumed;
}

// A frame begun must be whole within the frame time limit, and so must a fragmented message:
// a peer that trickles a byte now and then is never silent, but must not hold its connection
// for ever. `consumed_some`: frames were taken from the input just handled, so bytes left over
// began in it (unless they continue a fragmented message begun earlier).
void WebSocketSession::NoteUnfinishedFrame(bool consumed_some) {
  const int limit_ms = shared_.settings.connections.frame_timeout_ms;
  if (limit_ms <= 0) return;
  const bool unfinished = in_len_ > 0 || reader_.InMessage();
  if (!unfinished) {
    unfinished_since_ms_ = -1;
    return;
  }
  const bool earlier_message_goes_on = reader_.InMessage() && !message_completed_ && unfinished_since_ms_ >= 0;
  if (unfinished_since_ms_ < 0 || (consumed_some && !earlier_message_goes_on)) unfinished_since_ms_ = last_heard_;
  if (!frame_timer_armed_) ArmFrameTimer(limit_ms - (shared_.NowMs() - unfinished_since_ms_));
}

void WebSocketSession::ArmFrameTimer(int64_t after_ms) {
  frame_timer_armed_ = true;
  frame_timer_.expires_after(std::chrono::milliseconds(std::max<int64_t>(after_ms, 1)));
  frame_timer_.async_wait([weak = weak_from_this()](const error_code& ec) {
    auto self = weak.lock();
    if (!ec && self) self->OnFrameTimer();
  });
}

void WebSocketSession::OnFrameTimer() {
  frame_timer_armed_ = false;
  if (stage_ != CloseStage::kOpen || unfinished_since_ms_ < 0) return;
  const int64_t left_ms = shared_.settings.connections.frame_timeout_ms - (shared_.NowMs() - unfinished_since_ms_);
  if (left_ms > 0) return ArmFrameTimer(left_ms);  // a newer frame is the unfinished one now
  Bump(shared_.metrics.frame_timeout_closes);
  if (uint64_t held_back = 0; shared_.frame_timeout_log.Allow(held_back)) {
    spdlog::warn("room connection {} closed: a frame not whole within {} ms ({} more such closes not logged)", id_,
                 shared_.settings.connections.frame_timeout_ms, held_back);
  }
  // Nothing more of it is read: the connection ends once the close is out.
  BeginClose(1008, "frame too slow", false, true);
}

// Every frame counts, control frames and empty fragments as much as messages: each costs a
// handler. A peer that goes on past the limit after the close began is read no more.
bool WebSocketSession::CountFrame() {
  if (limiter_.Allow(shared_.NowMs())) return true;
  if (stage_ != CloseStage::kOpen) {
    StopReadingFlood();
    return false;
  }
  Bump(shared_.metrics.rate_limited_closes);
  if (uint64_t held_back = 0; shared_.rate_limit_log.Allow(held_back)) {
    spdlog::warn("room connection {} closed: over {} frames a second ({} more such closes not logged)", id_,
                 shared_.settings.connections.messages_per_second, held_back);
  }
  BeginClose(1008, "message rate limit", false);
  return false;
}

// Its frames would cost as much to drop as to handle: the connection ends once our close is out.
void WebSocketSession::StopReadingFlood() {
  switch (stage_) {
    case CloseStage::kCloseDue: stage_ = CloseStage::kCloseDueLast; break;
    case CloseStage::kCloseSending: stage_ = CloseStage::kCloseSendingLast; break;
    case CloseStage::kAwaitingPeer: Linger(); break;
    default: break;
  }
}

void WebSocketSession::OnMessage(bool binary, std::span<const uint8_t> message) {
  if (stage_ != CloseStage::kOpen) return;  // draining until the close handshake ends
  heard_ = true;
  if (binary) {
    shared_.rooms.HandleFrame(id_, message, shared_.NowMs());
  } else {
    shared_.rooms.RejectFrame(id_, "text frames are not part of the protocol");
  }
}

// The peer sends nothing more that is read: its close came (`echo`: answer with its code, 0 when
// it carried none, even in place of a close of ours not yet sent), or its framing broke (close
// with `code` unless a close of ours is due already, and do not wait for its close). The
// connection ends once our close is out.
void WebSocketSession::OnPeerDone(uint16_t code, bool echo) {
  switch (stage_) {
    case CloseStage::kOpen:
    case CloseStage::kCloseDue:
    case CloseStage::kCloseDueLast:
      peer_closed_ = peer_closed_ || echo;
      if (stage_ == CloseStage::kOpen || echo) {
        DropQueue();
        close_code_ = code;
        close_reason_.clear();
      }
      stage_ = CloseStage::kCloseDueLast;
      StartWrite();
      break;
    case CloseStage::kCloseSending: stage_ = CloseStage::kCloseSendingLast; break;
    case CloseStage::kAwaitingPeer: Teardown(); break;
    default: break;
  }
}

// ---- writing ----

void WebSocketSession::PostFlush() { mailbox_.load(std::memory_order_acquire)->Enlist(shared_from_this()); }

void WebSocketSession::Flush(Mailbox& from) {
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
  if (stage_ == CloseStage::kOpen) {
    std::size_t added = 0;
    for (Frame& frame : draining_) {
      added += frame->size();
      queue_.push_back(std::move(frame));
    }
    queued_bytes_ += added;
    shared_.metrics.queued_report_bytes.fetch_add(static_cast<int64_t>(added), std::memory_order_relaxed);
  }
  draining_.clear();
  const auto& limits = shared_.settings.connections;
  if (stage_ == CloseStage::kOpen && (queue_.size() > limits.max_queued_frames || queued_bytes_ > limits.max_queued_bytes)) {
    CloseSlowReader("its queue is over the limit", false);
    return;
  }
  if (close) {
    BeginClose(close_code, close_text, true);
  } else if (!write_due_) {
    write_due_ = true;
    from.WriteAtTurnEnd(shared_from_this());
  }
}

void WebSocketSession::WriteQueued() {
  write_due_ = false;
  StartWrite();
}

// Several reports waiting become "batch" frames of up to kMaxBatchBytes, one report alone its
// own frame, until the write holds kMaxWriteBytes; the rest waits for the next write.
void WebSocketSession::AppendReports() {
  const bool batch = shared_.settings.batch_outgoing_frames;
  std::size_t taken = 0;
  std::size_t taken_bytes = 0;
  while (taken < queue_.size() && out_.size() < kMaxWriteBytes) {
    std::size_t count = 1;
    std::size_t bytes = queue_[taken]->size();
    if (batch) {
      while (taken + count < queue_.size() && count < wire::kMaxBatchReports &&
             bytes + queue_[taken + count]->size() <= kMaxBatchBytes) {
        bytes += queue_[taken + count]->size();
        ++count;
      }
    }
    if (count == 1) {
      wire::AppendFrameHead(out_, wire::opcode::kBinary, bytes);
    } else {
      wire::AppendFrameHead(out_, wire::opcode::kBinary, wire::BatchHeadSize(count) + bytes);
      wire::AppendBatchHead(out_, count);
    }
    for (std::size_t k = 0; k < count; ++k) {
      out_.insert(out_.end(), queue_[taken + k]->begin(), queue_[taken + k]->end());
    }
    Bump(shared_.metrics.frames_out, count);
    taken += count;
    taken_bytes += bytes;
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(taken));
  queued_bytes_ -= taken_bytes;
  shared_.metrics.queued_report_bytes.fetch_sub(static_cast<int64_t>(taken_bytes), std::memory_order_relaxed);
}

void WebSocketSession::DropQueue() {
  queue_.clear();
  shared_.metrics.queued_report_bytes.fetch_sub(static_cast<int64_t>(queued_bytes_), std::memory_order_relaxed);
  queued_bytes_ = 0;
}

// A reader that does not keep up: its queue passed the limit (its backlog goes, and a close
// follows the write in progress), or a write made no progress for the idle timeout (`stalled`:
// the connection ends, as a close would never get out).
void WebSocketSession::CloseSlowReader(const char* why, bool stalled) {
  Bump(shared_.metrics.slow_reader_closes);
  if (uint64_t held_back = 0; shared_.slow_reader_log.Allow(held_back)) {
    spdlog::warn(
        "room connection {} closed as too slow a reader: {} ({} reports, {} bytes waiting; {} more such "
        "closes not logged)",
        id_, why, queue_.size(), queued_bytes_, held_back);
  }
  if (stalled) {
    Teardown();
  } else {
    BeginClose(1008, "reader too slow", false);
  }
}

void WebSocketSession::AppendClose() {
  const std::vector<uint8_t> payload = wire::ClosePayload(static_cast<uint16_t>(close_code_), close_reason_);
  wire::AppendFrameHead(out_, wire::opcode::kClose, payload.size());
  out_.insert(out_.end(), payload.begin(), payload.end());
  stage_ = stage_ == CloseStage::kCloseDueLast ? CloseStage::kCloseSendingLast : CloseStage::kCloseSending;
}

// Writes whatever waits, at once when the socket takes it; otherwise one asynchronous write,
// behind which further reports queue up and then leave together.
void WebSocketSession::StartWrite() {
  if (writing_ || stage_ == CloseStage::kTornDown || write_failed_) return;
  out_.clear();
  if (ping_due_) {
    wire::AppendFrameHead(out_, wire::opcode::kPing, 0);
    ping_due_ = false;
  }
  if (pong_due_) {
    wire::AppendFrameHead(out_, wire::opcode::kPong, pong_payload_.size());
    out_.insert(out_.end(), pong_payload_.begin(), pong_payload_.end());
    pong_due_ = false;
  }
  if (!CloseSent()) AppendReports();
  if (CloseDue()) AppendClose();
  if (out_.empty()) return;
  error_code ec;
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
  write_started_ms_ = shared_.NowMs();
  asio::async_write(socket_, asio::buffer(out_.data() + done, out_.size() - done),
                    [self = shared_from_this()](const error_code& write_ec, std::size_t) { self->OnWrite(write_ec); });
}

void WebSocketSession::OnWrite(const error_code& ec) {
  writing_ = false;
  if (ec) {
    write_failed_ = true;
    out_.clear();
    return;
  }
  AfterWrite();
}

void WebSocketSession::AfterWrite() {
  if (out_.capacity() > 2 * kMaxBatchBytes) {
    out_.clear();
    out_.shrink_to_fit();
  }
  if (stage_ == CloseStage::kCloseSendingLast) {
    if (peer_closed_) {
      Teardown();  // the close handshake is complete: nothing more comes
    } else {
      Linger();
    }
    return;
  }
  if (stage_ == CloseStage::kCloseSending) {
    stage_ = CloseStage::kAwaitingPeer;
    ArmCloseTimer();  // wait for the peer's close frame, but not for ever
    return;
  }
  if (!queue_.empty() || ping_due_ || pong_due_ || CloseDue()) StartWrite();
}

// Closes with `code`; `flush` lets already queued reports go first (an error report that
// explains the close, say); `last`: nothing more is read, and the connection ends once the close
// is out, without waiting for the peer's.
void WebSocketSession::BeginClose(int code, const std::string& reason, bool flush, bool last) {
  if (stage_ != CloseStage::kOpen) return;
  stage_ = last ? CloseStage::kCloseDueLast : CloseStage::kCloseDue;
  close_code_ = code;
  close_reason_ = reason;
  if (!flush) DropQueue();
  StartWrite();
  // A close stuck behind a write the peer does not take ends the connection all the same.
  if (stage_ != CloseStage::kTornDown && stage_ != CloseStage::kAwaitingPeer) ArmCloseTimer();
}

// Our close, and the peer's answer to it, each get the close timeout (or the idle timeout when
// that is shorter).
void WebSocketSession::ArmCloseTimer() {
  const int idle_ms = shared_.settings.connections.idle_timeout_ms;
  const std::chrono::milliseconds timeout =
      idle_ms > 0 ? std::min<std::chrono::milliseconds>(kCloseTimeout, std::chrono::milliseconds(idle_ms))
                  : std::chrono::milliseconds(kCloseTimeout);
  close_timer_.expires_after(timeout);
  close_timer_.async_wait([weak = weak_from_this()](const error_code& ec) {
    auto self = weak.lock();
    if (!ec && self) self->Teardown();
  });
}

// ---- the idle timeout: a ping after half of it in silence, the end after all of it ----

void WebSocketSession::ScheduleIdleCheck() {
  const int idle_ms = shared_.settings.connections.idle_timeout_ms;
  if (idle_ms <= 0) return;
  idle_timer_.expires_after(std::chrono::milliseconds(std::max(idle_ms / 4, 1)));
  idle_timer_.async_wait([weak = weak_from_this()](const error_code& ec) {
    auto self = weak.lock();
    if (!ec && self) self->OnIdleCheck();
  });
}

void WebSocketSession::OnIdleCheck() {
  if (stage_ == CloseStage::kTornDown) return;
  const int idle_ms = shared_.settings.connections.idle_timeout_ms;
  const int64_t now = shared_.NowMs();
  const int64_t silent = now - last_heard_;
  if (silent >= idle_ms) {
    Teardown();
    return;
  }
  // A peer that sends but never reads is not silent, but its writes stop.
  if (writing_ && now - write_started_ms_ >= idle_ms) {
    CloseSlowReader("a write made no progress", true);
    return;
  }
  if (silent >= idle_ms / 2 && !ping_outstanding_ && !CloseSent()) {
    ping_outstanding_ = true;
    ping_due_ = true;
    StartWrite();
  }
  ScheduleIdleCheck();
}

// After a close that reads no more (a broken frame, a flood, a slow reader, the peer's own
// close): the client is forgotten at once and our side shut, so the peer reads our close and
// then the end; closing the socket at once could reset the connection (unread bytes) before
// the peer read the close.
void WebSocketSession::Linger() {
  stage_ = CloseStage::kLingering;
  ForgetClient();
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_send, ignored);
  ArmCloseTimer();
  LingerRead();
}

// A few reads a second, their bytes dropped, until the peer's end: a flood that goes on costs
// next to nothing. The wait holds the session: nothing else does now, and its end would close
// the socket with unread bytes, a reset that could still destroy our close at the peer.
void WebSocketSession::LingerRead() {
  idle_timer_.expires_after(std::chrono::milliseconds(50));
  idle_timer_.async_wait([self = shared_from_this()](const error_code& timer_ec) {
    if (timer_ec || self->stage_ != CloseStage::kLingering) return;
    uint8_t dropped[16 * 1024];  // not in_: a read started before the close may still fill that
    for (int i = 0; i < 4; ++i) {
      error_code ec;
      const std::size_t n = self->socket_.read_some(asio::buffer(dropped, sizeof dropped), ec);
      if (ec == asio::error::would_block || ec == asio::error::try_again) break;
      if (ec || n == 0) {
        self->Teardown();
        return;
      }
    }
    self->LingerRead();
  });
}

void WebSocketSession::ForgetClient() {
  DropQueue();
  hello_timer_.cancel();
  shared_.rooms.Disconnect(id_, shared_.NowMs());
  shared_.metrics.room_sessions_open.fetch_sub(1, std::memory_order_relaxed);
  std::lock_guard lock(shared_.sessions_mutex);
  shared_.sessions.erase(id_);
}

// Ends the connection; the room service has forgotten the client before the peer sees the end.
void WebSocketSession::Teardown() {
  if (stage_ == CloseStage::kTornDown) return;
  if (stage_ != CloseStage::kLingering) ForgetClient();
  stage_ = CloseStage::kTornDown;
  error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  close_timer_.cancel();
  idle_timer_.cancel();
  frame_timer_.cancel();
}

}  // namespace pondra::server
