#pragma once
// WebSocket framing (RFC 6455) without a socket: reads a peer's frames out of a byte buffer and
// writes frames, for either end of a connection. The reader owns every rule of the framing a
// peer can break (reserved bits and opcodes, masking, control frames, fragments, close codes and
// reasons, UTF-8 of text) and says which close code answers a broken frame; what the messages
// mean is the caller's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pondra::wire {

namespace opcode {
inline constexpr uint8_t kContinuation = 0x0;
inline constexpr uint8_t kText = 0x1;
inline constexpr uint8_t kBinary = 0x2;
inline constexpr uint8_t kClose = 0x8;
inline constexpr uint8_t kPing = 0x9;
inline constexpr uint8_t kPong = 0xA;
}  // namespace opcode

namespace close_code {
inline constexpr uint16_t kNormal = 1000;
inline constexpr uint16_t kGoingAway = 1001;
inline constexpr uint16_t kProtocolError = 1002;
inline constexpr uint16_t kInvalidData = 1007;  // text that is not UTF-8
inline constexpr uint16_t kPolicy = 1008;
inline constexpr uint16_t kTooBig = 1009;
}  // namespace close_code

// A code a peer may put in a close frame: 1000-1003, 1007-1014 and 3000-4999. 1005 and 1006
// only stand for "no code" and "no close frame" locally; they never travel.
bool IsValidCloseCode(uint16_t code);

struct FrameEvent {
  enum class Kind {
    NeedMore,  // the frame at the start of the buffer is not complete
    Fragment,  // a part of a fragmented message, kept until its last part
    Message,   // a whole text or binary message
    Ping,
    Pong,
    Close,  // a valid close frame
    Fail,   // a broken frame: close with `close_code` and read no more
  };
  Kind kind = Kind::NeedMore;
  std::size_t consumed = 0;          // bytes of the buffer this frame took (0 for NeedMore, Fail)
  std::size_t need = 0;              // NeedMore: the bytes the whole frame takes, once its head is in
  bool binary = false;               // Message
  std::span<const uint8_t> payload;  // Message, Ping, Pong: valid until the buffer or reader changes
  uint16_t close_code = 0;           // Close: the peer's code, 0 when it sent none; Fail: the answer
  std::string_view close_reason;     // Close
};

class FrameReader {
 public:
  enum class From { Client, Server };  // a client masks every frame it sends, a server none

  FrameReader(From from, std::size_t max_message_bytes) : from_(from), max_message_bytes_(max_message_bytes) {}

  // Reads the frame at the start of `buffer`, unmasking its payload in place. After a Fail every
  // call fails the same way.
  FrameEvent Next(std::span<uint8_t> buffer);
  bool failed() const { return failed_code_ != 0; }
  bool InMessage() const { return fragmenting_; }  // a fragmented message has begun and not ended

 private:
  FrameEvent Fail(uint16_t code);

  From from_;
  std::size_t max_message_bytes_;
  std::vector<uint8_t> fragments_;  // a fragmented message so far
  bool fragmenting_ = false;
  bool fragment_binary_ = false;
  uint16_t failed_code_ = 0;
};

// The head of a final frame sent unmasked (server to client).
void AppendFrameHead(std::vector<uint8_t>& out, uint8_t opcode, std::size_t length);
// A final frame masked with `mask` (client to server).
void AppendMaskedFrame(std::vector<uint8_t>& out, uint8_t opcode, std::span<const uint8_t> payload, const uint8_t (&mask)[4]);
// A close frame's payload: empty for code 0, else the code and as much of `reason` as fits in
// a control frame, cut between characters.
std::vector<uint8_t> ClosePayload(uint16_t code, std::string_view reason);

}  // namespace pondra::wire
