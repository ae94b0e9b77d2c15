// libFuzzer target: a peer's bytes into the WebSocket frame reader. The first byte says which end
// sent them (a client masks its frames); the rest is read frame by frame as a connection would.
// Every frame must be judged without reading past the bytes, every message must obey the limits
// the reader promises, and a message written again as a client writes it must read the same.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "wire/utf8.h"
#include "wire/websocket_framing.h"

namespace {

using pondra::wire::FrameEvent;
using pondra::wire::FrameReader;
constexpr std::size_t kMaxMessage = 1024;

void CheckRoundTrip(bool binary, std::span<const uint8_t> payload) {
  const std::vector<uint8_t> copy(payload.begin(), payload.end());
  std::vector<uint8_t> frame;
  const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
  pondra::wire::AppendMaskedFrame(frame, binary ? pondra::wire::opcode::kBinary : pondra::wire::opcode::kText, copy, mask);
  FrameReader again(FrameReader::From::Client, kMaxMessage);
  const FrameEvent e = again.Next(frame);
  if (e.kind != FrameEvent::Kind::Message || e.binary != binary || e.consumed != frame.size()) __builtin_trap();
  if (!std::equal(e.payload.begin(), e.payload.end(), copy.begin(), copy.end())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto from = (data[0] & 1) ? FrameReader::From::Client : FrameReader::From::Server;
  std::vector<uint8_t> bytes(data + 1, data + size);
  FrameReader reader(from, kMaxMessage);
  std::size_t at = 0;
  for (int frames = 0; frames < 1000; ++frames) {
    const std::span<uint8_t> rest(bytes.data() + at, bytes.size() - at);
    const FrameEvent e = reader.Next(rest);
    if (e.consumed > rest.size()) __builtin_trap();
    switch (e.kind) {
      case FrameEvent::Kind::NeedMore:
        if (e.consumed != 0 || (e.need != 0 && e.need <= rest.size())) __builtin_trap();
        return 0;
      case FrameEvent::Kind::Fail: {
        if (!pondra::wire::IsValidCloseCode(e.close_code) || !reader.failed()) __builtin_trap();
        const FrameEvent after = reader.Next(rest);  // a failed reader stays failed, the same way
        if (after.kind != FrameEvent::Kind::Fail || after.close_code != e.close_code) __builtin_trap();
        return 0;
      }
      case FrameEvent::Kind::Message:
        if (e.payload.size() > kMaxMessage) __builtin_trap();
        if (!e.binary && !pondra::wire::Utf8Length({reinterpret_cast<const char*>(e.payload.data()), e.payload.size()}))
          __builtin_trap();
        if (from == FrameReader::From::Client) CheckRoundTrip(e.binary, e.payload);
        break;
      case FrameEvent::Kind::Ping:
      case FrameEvent::Kind::Pong:
        if (e.payload.size() > 125) __builtin_trap();
        break;
      case FrameEvent::Kind::Close:
        if (e.close_code != 0 && !pondra::wire::IsValidCloseCode(e.close_code)) __builtin_trap();
        return 0;
      case FrameEvent::Kind::Fragment: break;
    }
    if (e.consumed == 0) __builtin_trap();  // a judged frame takes its bytes, or reading would never end
    at += e.consumed;
  }
  return 0;
}
