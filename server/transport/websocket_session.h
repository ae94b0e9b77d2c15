#pragma once
// One room-service connection after its WebSocket handshake: the session reads frames with
// pondra_wire's framing and hands every message to the room service, and writes the reports the
// service hands it (several waiting as one batch frame) with non-blocking sends. Keep-alive
// pings, the idle timeout and the close handshake are its own. Private to the transport.
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rooms/client_outbox.h"
#include "transport/draining_read.h"
#include "transport/front_end_shared.h"
#include "transport/rate_limiter.h"
#include "wire/websocket_framing.h"

namespace pondra::server {

class ConnectionSlot;
class Mailbox;

class WebSocketSession final : public ClientOutbox, public std::enable_shared_from_this<WebSocketSession> {
 public:
  // `socket` has completed the handshake; the session lives on `mailbox`'s thread.
  WebSocketSession(boost::asio::ip::tcp::socket socket, FrontEndShared& shared, std::shared_ptr<ConnectionSlot> slot,
                   Mailbox& mailbox);
  void Start();

  // ClientOutbox: called from any thread, with a room service lock held. Reports wait in
  // `inbox_`; the first one since the last flush posts one flush to the session's thread, which
  // takes all that came meanwhile, so a busy connection costs one handler per write, not one
  // per report.
  void Send(Frame frame) override;
  // On the session's thread, from within its read: the session moves to its room's thread once
  // this read is handled (MoveToRoomThread).
  void JoinedRoom(uint64_t room_key) override;
  void Close(int code, std::string reason) override;
  bool HasOwnThread() const override { return true; }
  void RunOnOwnThread(std::function<void(int64_t now_ms)> task) override;

  // On the session's thread, from its mailbox: moves what the room service handed over into the
  // write queue, in the order it came, then a requested close (after those reports, so an error
  // that explains the close goes first).
  void Flush(Mailbox& from);
  // On the session's thread, at the end of its turn: writes what Flush queued (with anything
  // else waiting), unless a write is in progress already.
  void WriteQueued();

 private:
  // Where the session is in closing. Reports go out only while kOpen.
  enum class CloseStage : uint8_t {
    kOpen,
    kCloseDue,          // our close frame leaves after the reports queued before it
    kCloseDueLast,      // the same, and the peer is done (its close came, or its framing broke):
                        // nothing more is read, and the connection ends once ours is out
    kCloseSending,      // our close frame is in a write
    kCloseSendingLast,  // the same, the peer done
    kAwaitingPeer,      // ours is out: the peer's close ends the connection, or the close timer
    kLingering,         // ours is out after a "last" close: the room service has forgotten the
                        // client and our side is shut; the socket stays open (read a little, for
                        // its end) until the peer closes or the close timer, so that the peer can
                        // read our close before a reset
    kTornDown,          // the socket is closed and the room service has forgotten the client
  };
  bool CloseDue() const { return stage_ == CloseStage::kCloseDue || stage_ == CloseStage::kCloseDueLast; }
  bool CloseSent() const {  // our close frame is in a write or out
    return stage_ == CloseStage::kCloseSending || stage_ == CloseStage::kCloseSendingLast ||
           stage_ == CloseStage::kAwaitingPeer || stage_ == CloseStage::kLingering || stage_ == CloseStage::kTornDown;
  }
  bool ReadingOver() const {
    return stage_ == CloseStage::kCloseDueLast || stage_ == CloseStage::kCloseSendingLast || stage_ == CloseStage::kLingering ||
           stage_ == CloseStage::kTornDown;
  }

  bool CountFrame();  // the rate limit; false (and closing) when the frame is one too many
  void StopReadingFlood();
  void CloseSlowReader(const char* why, bool stalled);
  void DropQueue();
  void DoRead();
  void OnRead(const boost::system::error_code& ec, std::size_t n);
  bool HandleInput(std::size_t n);
  bool MoveToRoomThread();
  std::size_t HandleFrame(std::size_t pos, std::size_t& need);
  void OnMessage(bool binary, std::span<const uint8_t> message);
  void OnPeerDone(uint16_t code, bool echo);
  void PostFlush();
  void AppendReports();
  void AppendClose();
  void StartWrite();
  void OnWrite(const boost::system::error_code& ec);
  void AfterWrite();
  void BeginClose(int code, const std::string& reason, bool flush, bool last = false);
  void ArmCloseTimer();
  void NoteUnfinishedFrame(bool consumed_some);
  void ArmFrameTimer(int64_t after_ms);
  void OnFrameTimer();
  void ScheduleIdleCheck();
  void OnIdleCheck();
  void Linger();
  void LingerRead();
  void ForgetClient();
  void Teardown();

  // The session's thread, as its mailbox: changed only on that thread, when the session moves to
  // its room's thread; read by whoever hands over a report.
  std::atomic<Mailbox*> mailbox_;
  uint64_t room_key_ = 0;
  bool room_joined_ = false;
  boost::asio::ip::tcp::socket socket_;
  DrainingRead read_;  // the read in progress
  boost::asio::steady_timer hello_timer_;
  boost::asio::steady_timer idle_timer_;
  boost::asio::steady_timer close_timer_;
  boost::asio::steady_timer frame_timer_;  // armed while a frame or fragmented message is unfinished
  FrontEndShared& shared_;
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
  std::vector<Frame> draining_;        // keeps its capacity between flushes
  std::deque<Frame> queue_;            // reports waiting for the write in progress
  std::size_t queued_bytes_ = 0;       // of the reports in `queue_`
  bool ping_due_ = false;              // a keep-alive ping to send
  bool pong_due_ = false;              // a pong to send: one answers every ping that came before it
  std::vector<uint8_t> pong_payload_;  // of the latest ping
  std::vector<uint8_t> out_;           // the bytes of the write in progress
  int64_t write_started_ms_ = 0;       // when the write in progress had to wait for the socket
  std::vector<uint8_t> in_;            // received bytes; [0, in_len_) not yet handled
  std::size_t in_len_ = 0;
  wire::FrameReader reader_;
  int64_t last_heard_ = 0;
  // When the oldest unfinished frame (or fragmented message) began; -1 when none is.
  int64_t unfinished_since_ms_ = -1;
  bool frame_timer_armed_ = false;
  bool message_completed_ = false;  // in the input being handled
  int close_code_ = 0;
  std::string close_reason_;
  CloseStage stage_ = CloseStage::kOpen;
  bool peer_closed_ = false;  // the peer's close came: once ours is out, the connection ends at once
  bool heard_ = false;        // a first message came
  bool ping_outstanding_ = false;
  bool writing_ = false;
  bool write_due_ = false;  // enlisted to write at the end of its thread's turn
  bool write_failed_ = false;
};

}  // namespace pondra::server
